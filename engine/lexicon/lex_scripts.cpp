/*
 * lex_scripts.cpp: text_to_script, line_to_script, line_class_script, line_try_script.
 *
 * Greek and Cyrillic text often comes out of the recogniser as Latin look-alikes (A for alpha,
 * P for er); a line whose class says it is Greek or Cyrillic is rewritten code by code. The
 * rewriting works in a buffer of 1,024 codes and copies back only a complete rewrite.
 */
#include "engine/lexicon/lex_scripts.h"

#include <cstring>

#include "engine/postproc/line_text.h"
#include "engine/recognition/char_tables.h"

extern "C" {

int text_to_script(PpSession *, int script, uint16_t *text) {
  if (text == nullptr || (script != 2 && script != 3)) return 0;
  int n = 0;
  while (text[n] != 0) {
    if (++n >= TEXT_SCRIPT_ROOM) return 0;  // longer than the buffer: left as it is
  }
  uint16_t buffer[TEXT_SCRIPT_ROOM];
  if (ustr_to_script(script, text, buffer) == 0) return 0;
  std::memcpy(text, buffer, sizeof(uint16_t) * (static_cast<size_t>(n) + 1));
  return 1;
}

int line_to_script(PpSession *s, int script, LineRecord *line) {
  if (line == nullptr) return 0;
  text_to_script(s, script, line->line_text);
  int rewritten = 0;
  const int n = line->cell_count < PP_LINE_CELLS ? line->cell_count : PP_LINE_CELLS;
  for (int k = 0; k < n; ++k) {
    uint16_t *t = line->cells[k].text;
    if (t[0] == 0) continue;
    uint16_t before[PP_CELL_TEXT];
    std::memcpy(before, t, sizeof before);
    if (text_to_script(s, script, t) != 0 && std::memcmp(before, t, sizeof before) != 0) ++rewritten;
  }
  return rewritten;
}

int line_class_script(int klass) {
  switch (klass) {
    case 2: case 3: return 2;
    case 4: case 5: return 3;
    default: return 1;
  }
}

int line_try_script(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (s == nullptr || s->record == nullptr || entry == nullptr || line == nullptr) return 0;
  if ((s->record->flags & PPF_FALLBACK_LEXICON) == 0) return 0;
  const int script = line_class_script(static_cast<int>((entry->decision_flags >> 22) & 7));
  if (script == 1) return 0;
  line_save(s, line, LINE_SAVE_SECOND);
  if (line_to_script(s, script, line) != 0) return 1;
  line_restore(s, line, LINE_SAVE_SECOND);
  return 0;
}

}  // extern "C"
