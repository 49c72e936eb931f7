/*
 * page_model.h: the page the formatting library writes, read from the program's code stream.
 *
 *   PageWord, PageLine, PageZone, PageModel   zones in stream order, their lines and words
 *   PageReaders                               the program's per-character readers
 *   read_page_model                           build the model; 0, or FORMAT_ERROR_STREAM when a
 *                                             payload runs past the stream (nothing past it is
 *                                             read)
 *   PageCell, table_places                    a table cell; the cells placed in their grid
 *   line_font_points, line_baseline           a line's font size (points) and baseline (pixels)
 *   zone_fixed_pitch                          whether a zone's text takes the fixed-pitch face
 *   zone_print_box                            the box of a zone's words
 *   CODE_REJECT                               the code of a rejected character
 *
 * The stream: word 0 the count n, word 1 a second count, then n words. Words below 0x8000 are
 * character indexes (codes and box from the readers); tags: 0x96nn a new zone, 0x9Bnn its kind
 * (0 text, 1 graphic, 2 table), 0xA204 its box (left, top, right, bottom), 0xA3nn its outline
 * edges (x1, x2, y triples), 0xA5nn and 0xA6nn a table's column and row lines (their count,
 * then the positions from the zone's left and top), 0xA705 a cell (left and right column line,
 * top and bottom row line, border flags) whose lines follow; other 0xAnnn payloads of nn words
 * skipped; 0x8100 and 0x8101 end a line; 0x95nn, 0x81FE, 0x81F9 and 0x9300 separate words; 0x81FF a rejected character; 0x8001
 * underline, 0x8004 bold, 0x8005 italic, 0x800D large bold, 0x800C fixed pitch switch a style.
 */
#ifndef QUILLORA_PLATFORM_FERMATA_PAGE_MODEL_H
#define QUILLORA_PLATFORM_FERMATA_PAGE_MODEL_H

#include <cstdint>
#include <vector>

#include "platform/fermata/format_api.h"

constexpr uint16_t CODE_REJECT = 31;

enum PageStyle : uint8_t { STYLE_UNDERLINE = 1, STYLE_ITALIC = 2, STYLE_BOLD = 4, STYLE_FIXED = 8 };

struct PageBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // pixels; right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
  void add(const PageBox &b);
};

struct PageChar {
  uint16_t code = CODE_REJECT;  // the first code (a ligature's others follow as own chars)
  PageBox box;
  bool has_box = false;
};

struct PageWord {
  std::vector<PageChar> chars;
  PageBox box;
  uint8_t style = 0;  // at the first character
};

struct PageLine {
  std::vector<PageWord> words;
  int32_t blank_lines_before = 0;
};

enum PageBorder : uint8_t { BORDER_LEFT = 1, BORDER_RIGHT = 2, BORDER_TOP = 4, BORDER_BOTTOM = 8 };

struct PageCell {
  int32_t left_column = 0, right_column = 0;  // indexes of the zone's column lines
  int32_t top_row = 0, bottom_row = 0;        // indexes of its row lines
  uint8_t borders = 0;                        // PageBorder bits
  int32_t first_line = 0, line_count = 0;     // the zone's lines that the cell holds
};

struct PageZone {
  int32_t kind = 0;  // 0 text, 1 graphic, 2 table
  PageBox box;
  std::vector<int16_t> segments;  // x1, x2, y triples
  std::vector<PageLine> lines;
  std::vector<int32_t> columns, rows;  // a table's grid lines, pixels from the box's left and top
  std::vector<PageCell> cells;         // in stream order
};

struct PageModel {
  std::vector<PageZone> zones;
  int32_t characters = 0;
};

struct PageReaders {
  FormatReadOneFn read_one = nullptr;
  FormatReadBoxFn read_box = nullptr;
};

int read_page_model(const uint16_t *stream, const PageReaders &readers, PageModel *model);
// The cells of a table zone placed in its grid: places[row * columns + column] holds the index
// of the cell whose span covers that place, or -1. A cell whose lines lie outside the grid, span
// nothing or overlap an earlier cell is left out (answered in *left_out). Answers false when the
// zone has no grid of at least one row and column, or no cell fits it.
bool table_places(const PageZone &zone, std::vector<int32_t> *places, std::vector<int32_t> *left_out);
double line_font_points(const PageLine &line, int32_t resolution);
// Whether a character stands at the capitals' height: Latin, Greek and Cyrillic capitals, figures
// and the Latin small letters with ascenders.
bool char_ascends(uint16_t c);
// Whether line_font_points measures the size by the character: char_ascends, or a small letter
// of the x-height.
bool char_tells_size(uint16_t c);
// Whether the zone is written in the fixed-pitch face: more than half of its characters carry
// the fixed-pitch mark (one face for all the zone's text).
bool zone_fixed_pitch(const PageZone &zone);
// The box of the zone's words (empty when it has none).
PageBox zone_print_box(const PageZone &zone);
int32_t line_baseline(const PageLine &line);

#endif
