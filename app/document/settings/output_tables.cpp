/*
 * output_tables.cpp: the output-file and send-to tables and the queries on them.
 *
 *   output_file_table, output_send_table, output_file_table_count, output_send_table_count
 *   single_page_output
 *   format_allows_graphics, format_allows_graphics_for
 *
 * Notes
 *  1. The extensions are stored as the tables give them, padded with a blank to four
 *     characters (".wp "); whoever offers one to the user cuts it at the first blank.
 *  2. format_allows_graphics looks at the retain-formatting and recreate-source modes only: the
 *     body-text mode never carries graphics. A mode's code counts after the language filter, so
 *     a format the language forbids allows no graphics; 0 (no format) allows none either.
 */
#include "app/document/settings/output_tables.h"

#include "app/document/settings/neighbours.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/text_format_rule.h"

extern "C" const OutputTableEntry output_file_table[OUTPUT_FILE_TABLE_COUNT] = {
    {4784, ".txt", 27, 0, 0, 1, 0, 0},    // ASCII
    {4793, ".txt", 14, 0, 0, 1, 0, 0},    // ANSI
    {4792, ".rtf", 30, 29, 28, 1, 3, 3},  // Rich Text Format
    {4810, ".doc", 2, 0, 0, 1, 0, 0},     // Microsoft Word 2.x
    {4811, ".rtf", 30, 29, 28, 1, 3, 3},  // Microsoft Word 4.0, 6.0, 7.0, 97, 2000, 2002
    {4817, ".doc", 45, 44, 43, 1, 3, 3},  // Microsoft Word 97, 2000, 2002
    {4823, ".txt", 52, 0, 0, 1, 0, 0},    // Unicode
    {4824, ".pdf", 0, 0, 53, 0, 0, 14},   // PDF Text
    {4825, ".pdf", 0, 0, 54, 0, 0, 14},   // PDF Image-Text
    {4800, ".csv", 47, 0, 0, 0, 0, 0},    // Microsoft Excel
    {4819, ".txt", 48, 0, 0, 0, 0, 0},    // Microsoft Excel tab.
    {4818, ".htm", 36, 35, 0, 1, 3, 0},   // Microsoft Excel (HTML)
    {4792, ".rtf", 26, 0, 0, 1, 0, 0},    // Rich Text Format (Far-Eastern and right to left)
    {4811, ".rtf", 26, 0, 0, 1, 0, 0},    // Microsoft Word 4.0 ... (the same)
    {4815, ".rtf", 26, 0, 0, 1, 0, 0},    // WordPerfect 5, 6, 8.x, 9 (the same)
    {4820, ".rtf", 51, 50, 0, 1, 3, 0},   // Lotus WordPro (AmiPro)
    {4821, ".wps", 30, 29, 0, 1, 1, 0},   // Microsoft Works 4.5
    {4822, ".rtf", 30, 29, 0, 1, 1, 0},   // Sun StarOffice 5.x
    {4788, ".wp ", 4, 0, 0, 1, 0, 0},     // WordPerfect 4.2
    {4815, ".rtf", 42, 41, 0, 1, 3, 0},   // WordPerfect 5, 6, 8.x, 9
    {4812, ".htm", 36, 35, 0, 1, 1, 0},   // HTML
    {4790, ".ws2", 6, 0, 0, 1, 0, 0},     // WordStar 2000
    {4785, ".dw ", 1, 0, 0, 1, 0, 0},     // DisplayWrite
    {4787, ".mm ", 3, 0, 0, 1, 0, 0},     // MultiMate
    {4789, ".ws ", 5, 0, 0, 1, 0, 0},     // WordStar
    {4791, ".dca", 7, 0, 0, 1, 0, 0},     // DCA
};

extern "C" const OutputTableEntry output_send_table[OUTPUT_SEND_TABLE_COUNT] = {
    {6593, ".rtf", 158, 157, 156, 1, 3, 3},  // Microsoft Word 97 / Word 2000 / Word 2002
    {6597, nullptr, 302, 0, 0, 0, 0, 0},     // Microsoft Excel
    {6598, ".rtf", 414, 413, 0, 1, 1, 0},    // WordPad
    {6594, nullptr, 15, 0, 0, 1, 0, 0},      // Clipboard
    {6595, nullptr, 46, 0, 0, 0, 0, 0},      // Clipboard Microsoft Excel
};

extern "C" int output_file_table_count(void) { return OUTPUT_FILE_TABLE_COUNT; }
extern "C" int output_send_table_count(void) { return OUTPUT_SEND_TABLE_COUNT; }

extern "C" int single_page_output(OutputFormatCode code) {
  if (document_page_count() > 1) return 0;
  if (code == -1) code = current_settings()->output_format_code;
  return code == 43 || code == 44 || code == 45 ? 0 : 1;
}

namespace {

bool table_allows_graphics(const OutputTableEntry *table, int count, OutputFormatCode code,
                           int language) {
  for (int i = 0; i < count; ++i) {
    const OutputTableEntry &e = table[i];
    const OutputFormatCode retain =
        format_allowed_for_language(e.code_retain_formatting, language) ? e.code_retain_formatting : 0;
    const OutputFormatCode recreate =
        format_allowed_for_language(e.code_recreate_source, language) ? e.code_recreate_source : 0;
    if ((e.options_retain_formatting & OUTPUT_OPTION_GRAPHICS) != 0 && retain == code) return true;
    if ((e.options_recreate_source & OUTPUT_OPTION_GRAPHICS) != 0 && recreate == code) return true;
  }
  return false;
}

}  // namespace

extern "C" int format_allows_graphics_for(OutputFormatCode code, int language) {
  if (code == 0) return 0;  // note 2
  return table_allows_graphics(output_send_table, OUTPUT_SEND_TABLE_COUNT, code, language) ||
         table_allows_graphics(output_file_table, OUTPUT_FILE_TABLE_COUNT, code, language);
}

extern "C" int format_allows_graphics(OutputFormatCode code) {
  return format_allows_graphics_for(code, current_settings()->language);
}
