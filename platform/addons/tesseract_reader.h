/*
 * tesseract_reader.h: what both add-ons share: one page image through Tesseract, read line by
 * line, with progress and a stop asked for by the caller, and UTF-8 text turned into a Windows
 * code page.
 *
 *   TessLine                one recognised line: its UTF-8 text and whether it ends a paragraph
 *   tesseract_read          reads a 1-bit image (rows top-down, bit 1 = white, most significant
 *                           bit first) with a model ("ara", "heb"); 0 and the lines, -1 when the
 *                           model cannot be loaded, -2 when stopped
 *   utf8_to_code_page       UTF-8 text in a code page ("CP1256", "CP1255"); characters the code
 *                           page lacks become the reject byte
 *   code_page_byte_to_utf8  one byte of a code page as UTF-8 (empty when the page lacks it)
 */
#ifndef QUILLORA_PLATFORM_ADDONS_TESSERACT_READER_H
#define QUILLORA_PLATFORM_ADDONS_TESSERACT_READER_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

struct TessLine {
  std::string text;
  bool paragraph_end = false;
};

int tesseract_read(const char *model, const uint8_t *rows, int width, int height, int bytes_per_row,
                   int resolution, const std::function<bool(int)> &stop, std::vector<TessLine> &lines);
std::string utf8_to_code_page(const std::string &utf8, const char *code_page, char reject);
std::string code_page_byte_to_utf8(unsigned char byte, const char *code_page);

#endif
