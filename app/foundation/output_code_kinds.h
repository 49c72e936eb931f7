/*
 * output_code_kinds.h: the output codes' destination bits and run modes, and which codes go to the
 * clipboard (one home for the rule, used by the page road and by delivery).
 *
 *   OUTPUT_FILE_NAME_SIZE       room for an output file name
 *   OUTPUT_MODE_NEW, OUTPUT_MODE_APPEND
 *                               5569 new output (the file is created or emptied), 5570 append
 *   OUTPUT_DEST_MASK, OUTPUT_DEST_WORD, OUTPUT_DEST_EXCEL, OUTPUT_DEST_WORDPAD
 *                               the send-to destination bits of an output code
 *   output_code_to_clipboard    the low part of the code (destination bits cleared) is 15, 17 or
 *                               46: delivery puts the run's text on the clipboard. This includes
 *                               Excel (302 = 0x100 + 46), which pastes from the clipboard.
 *   output_code_in_text_block   the whole code is 15, 17, 46 or 302: the pages are written into
 *                               the run's OutputTextBlock, not into a file, so the run has no file
 *                               to choose and its destination shows as "<Clipboard>".
 */
#ifndef QUILLORA_APP_FOUNDATION_OUTPUT_CODE_KINDS_H
#define QUILLORA_APP_FOUNDATION_OUTPUT_CODE_KINDS_H

#include <stdint.h>

enum {
  OUTPUT_FILE_NAME_SIZE = 144,
  OUTPUT_MODE_NEW = 5569,
  OUTPUT_MODE_APPEND = 5570,
  OUTPUT_DEST_MASK = 0x780,
  OUTPUT_DEST_WORD = 0x80,
  OUTPUT_DEST_EXCEL = 0x100,
  OUTPUT_DEST_WORDPAD = 0x180
};

static inline int output_code_to_clipboard(int32_t code) {
  const int32_t low = code & ~OUTPUT_DEST_MASK;
  return low == 15 || low == 17 || low == 46;
}

static inline int output_code_in_text_block(int32_t code) {
  return code == 15 || code == 17 || code == 46 || code == (OUTPUT_DEST_EXCEL + 46);
}

#endif
