/*
 * output_tables.h: the output formats the user can choose, in two constant tables.
 *
 * The output-file table (26 entries) names the formats written to a file; the send-to table (5
 * entries) the destinations Word, Excel, WordPad and the two clipboard forms. An entry maps a
 * layout mode (create body text, retain formatting, recreate the source document) to an
 * `OutputFormatCode` (0 = the entry does not offer the mode) and says which options each mode
 * allows. Entries share names and codes, so an entry is found by the pair (name, code).
 *
 *   OutputTableEntry              one entry
 *   output_file_table, output_send_table   the tables, read by index
 *   output_file_table_count       26
 *   output_send_table_count       5
 *   single_page_output            whether the output goes straight to its destination
 *   format_allows_graphics        whether some retain or recreate mode allowed for the current
 *                                 recognition language produces the code with graphics
 *   format_allows_graphics_for    the same for a given language
 */
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_OUTPUT_TABLES_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_OUTPUT_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Low part 0 to 54 selects the writer; the bits 0x780 a send-to destination. */
typedef int32_t OutputFormatCode;

enum OutputOption {
  OUTPUT_OPTION_MERGE_LINES = 1,  /* check box 6164 */
  OUTPUT_OPTION_GRAPHICS = 2,     /* 6165 */
  OUTPUT_OPTION_THUMBNAILS = 4,   /* 6166 */
  OUTPUT_OPTION_BOOKMARKS = 8     /* 6167 */
};

typedef struct OutputTableEntry {
  uint32_t name_text;            /* TextId of the display name; key of the chosen entry */
  const char *extension;         /* ".txt"; padded with a blank to 4 characters; NULL for none */
  OutputFormatCode code_body_text;          /* layout mode 5569 */
  OutputFormatCode code_retain_formatting;  /* 5570 */
  OutputFormatCode code_recreate_source;    /* 5571 */
  uint32_t options_body_text;
  uint32_t options_retain_formatting;
  uint32_t options_recreate_source;
} OutputTableEntry;

enum { OUTPUT_FILE_TABLE_COUNT = 26, OUTPUT_SEND_TABLE_COUNT = 5 };

extern const OutputTableEntry output_file_table[OUTPUT_FILE_TABLE_COUNT];
extern const OutputTableEntry output_send_table[OUTPUT_SEND_TABLE_COUNT];

int output_file_table_count(void);
int output_send_table_count(void);

/* False when the document has more than one page, and for the codes 43, 44 and 45; true
 * otherwise. A code of -1 stands for the current settings' output format code. */
int single_page_output(OutputFormatCode code);

int format_allows_graphics(OutputFormatCode code);
int format_allows_graphics_for(OutputFormatCode code, int language);

#ifdef __cplusplus
}
#endif

#endif
