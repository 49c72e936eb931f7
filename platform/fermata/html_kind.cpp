/*
 * html_kind.cpp: HTML documents (target kind 22): one self-contained file, pictures as data URIs.
 *
 *   kTrailer, kStyle        the document's end and its fixed style sheet
 *   utf8, escaped_word      the words' codes as escaped UTF-8
 *   base64, png_of_bilevel  picture data: JPEG as it comes, the uncoded bilevel block as PNG
 *   line_words, text_zone   a line's words with their styles; a text zone's paragraphs
 *   html_points, zone_points  the sizes of a zone's lines for the reader's face
 *   placed_lines            a placed zone with kept lines, a block a line
 *   table_zone              a table zone as a grid of rows and cells
 *   picture                 a graphic zone
 *   write_html_page
 *
 * Notes
 *  1. Layout flags: 0x0002 places every zone absolutely at its box (CSS pixels = page pixels x
 *     96 / resolution); 0x0008 keeps bold, italic, underline and fixed pitch; 0x1000 keeps line
 *     ends (<br>), else lines are joined into paragraphs. A blank line starts a new paragraph.
 *  2. A page is appended only to a file that ends with the trailer: the trailer is cut, a page
 *     break, the page and the trailer are written. Any other file is left whole
 *     (FORMAT_ERROR_APPEND).
 *  3. The uncoded bilevel block holds bottom-up rows, 1 = black; PNG rows go top-down with
 *     0 = black, so rows are reversed and bits inverted.
 *  4. Tables: one <tr> per row of the grid, a cell at the top-left place of its span with
 *     colspan and rowspan, a place that no cell covers an empty <td>; borders from the cell's
 *     flags; the cell's lines joined by <br>. Placed tables give their columns' widths. Cells
 *     that do not fit the grid, and tables without a grid, keep their words as paragraphs after
 *     the table.
 *  5. One face for a zone: its words are in the fixed-pitch face when the zone is
 *     (zone_fixed_pitch), never word by word.
 *  6. Placed pages ask for paper of the page's size without margins (@page); placed zones
 *     stand where their print stood: a text zone's block starts at the left edge
 *     of its words (the engine's zone may reach the page's edge); a placed table gives its
 *     width, its columns' widths and its rows' heights, as attributes too, so that readers that
 *     size tables by their content keep the grid's size.
 *  7. Formatting (0x0008) gives a text zone's paragraphs the font size of their first lines
 *     (line_font_points), so that titles stay large, but no more than the zone's line spacing
 *     allows (1.2 times the size, the usual spacing of print), since sizes measured from the
 *     print's height run large.
 *     The size is the smaller of line_font_points and the one of the capitals, digits and
 *     ascender letters alone (html_points). A first line without such letters (a reject or a
 *     dash left of a speck above the paragraph) tells no size: the paragraph's first line with
 *     one gives it (a speck read as "~" set a paragraph of body text at 4 points). Kept lines (0x1000) are set at the distance of the
 *     zone's baselines (line-height).
 *  8. A placed table (0x0002) is written as one positioned block a cell at page coordinates,
 *     with the borders its flags name and its text where the cell's print stood: readers of
 *     HTML documents size a <table> by its content, which would move its rows.
 *  9. A placed text zone with kept lines (0x0002 and 0x1000) is written a positioned block a
 *     line: the block starts at the line's left edge and 0.9 of the size (the face's ascent)
 *     above its baseline, so each line stands where its print stood whatever line spacing the
 *     reader gives the face (office readers take no line-height inside positioned blocks and
 *     set the face's own spacing). Blocks are opaque there, so a line's block must not reach
 *     into the next line's: the lines of zones with stacked lines name a wide face whose
 *     spacing (1.16 of the size) fits the size's limit of the line spacing / 1.2
 *     (kPlacedFaces); other readers' serif faces (Times and its like) are narrower and as
 *     close set. A zone of one line (a title) keeps the page's face.
 */
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fermata/format_job.h"
#include "platform/fermata/writer_callbacks.h"

namespace {

const char kTrailer[] = "</body>\n</html>\n";
const char kStyle[] =
    "body{font-family:serif}div.page{margin:1em 0}p{margin:0 0 .6em 0}span.mono{font-family:monospace}"
    "hr.page-break{page-break-after:always}table.grid{border-collapse:collapse;margin:0 0 .6em 0}"
    "table.grid td{vertical-align:top;padding:2px 4px}";

// Note 9: the lines of placed zones with stacked lines name wide faces of known line spacing
// (1.16 of the size), which a line's block of the line spacing holds.
const char kPlacedFaces[] =
    "p.stacked{font-family:\"DejaVu Serif\",serif}p.stacked span.mono{font-family:\"DejaVu Sans Mono\",monospace}";

void utf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string escaped_word(const PageWord &word) {
  std::string out;
  for (const PageChar &c : word.chars) {
    switch (c.code) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c.code == CODE_REJECT || c.code < 32 || (c.code >= 1280 && c.code != 8364)) out.push_back('~');
        else utf8(out, writer_unicode_of(c.code));
    }
  }
  return out;
}

std::string base64(const uint8_t *data, size_t n) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    const uint32_t v = data[i] << 16 | (i + 1 < n ? data[i + 1] << 8 : 0) | (i + 2 < n ? data[i + 2] : 0);
    out.push_back(k[v >> 18]);
    out.push_back(k[(v >> 12) & 63]);
    out.push_back(i + 1 < n ? k[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < n ? k[v & 63] : '=');
  }
  return out;
}

void png_append(png_structp png, png_bytep data, png_size_t n) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Note 3.
bool png_of_bilevel(const uint8_t *block, int32_t size, int32_t width, int32_t height, std::vector<uint8_t> &out) {
  const int32_t stride = ((width + 7) / 8 + 3) & ~3;
  if (width <= 0 || height <= 0 || static_cast<int64_t>(stride) * height > size) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, png_append, nullptr);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *source = block + static_cast<size_t>(height - 1 - y) * stride;
    for (int32_t i = 0; i < stride; ++i) row[i] = static_cast<uint8_t>(~source[i]);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

int32_t css(int32_t pixels, int32_t resolution) { return static_cast<int32_t>(static_cast<int64_t>(pixels) * 96 / resolution); }

std::string box_style(const PageBox &b, int32_t resolution) {
  char s[160];
  std::snprintf(s, sizeof s, "position:absolute;left:%dpx;top:%dpx;width:%dpx;height:%dpx", css(b.left, resolution),
                css(b.top, resolution), css(b.right - b.left, resolution), css(b.bottom - b.top, resolution));
  return s;
}

// Note 5.
void line_words(const FormatJob &job, const PageZone &zone, const PageLine &line, std::string &out) {
  const bool formatting = (job.flags & 0x0008) != 0, mono = formatting && zone_fixed_pitch(zone);
  for (size_t k = 0; k < line.words.size(); ++k) {
    const PageWord &w = line.words[k];
    if (k > 0) out.push_back(' ');
    std::string word = escaped_word(w);
    if (formatting) {
      if (mono) word = "<span class=\"mono\">" + word + "</span>";
      if (w.style & STYLE_UNDERLINE) word = "<u>" + word + "</u>";
      if (w.style & STYLE_ITALIC) word = "<i>" + word + "</i>";
      if (w.style & STYLE_BOLD) word = "<b>" + word + "</b>";
    }
    out += word;
  }
}

// A table cell's lines, each after a line break but the first.
void cell_lines(const FormatJob &job, const PageZone &zone, const PageCell &cell, std::string &out) {
  bool first = true;
  for (int32_t i = cell.first_line; i < cell.first_line + cell.line_count; ++i) {
    const PageLine &line = zone.lines[static_cast<size_t>(i)];
    if (line.words.empty()) continue;
    if (!first) out += "<br>";
    first = false;
    line_words(job, zone, line, out);
  }
}

// Note 7: the distance of the baselines of the zone's neighbouring lines (the median; a blank
// line between them leaves the pair out), or 0.
int32_t zone_line_pitch(const PageZone &zone) {
  std::vector<int32_t> steps;
  for (size_t i = 1; i < zone.lines.size(); ++i) {
    const PageLine &a = zone.lines[i - 1], &b = zone.lines[i];
    if (a.words.empty() || b.words.empty() || b.blank_lines_before > 0) continue;
    const int32_t step = line_baseline(b) - line_baseline(a);
    if (step > 0) steps.push_back(step);
  }
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
  return steps[steps.size() / 2];
}

// Note 7: a line's size for the reader's face. Besides line_font_points, the capitals, digits and
// letters with ascenders alone (about 0.72 of the size in most faces): x-height letters run
// tall against the size in sans faces and in bold, which would set titles too large and wide.
double html_points(const PageLine &line, int32_t resolution) {
  const double points = line_font_points(line, resolution);
  std::vector<double> tall;
  for (const PageWord &w : line.words)
    for (const PageChar &c : w.chars) {
      if (c.has_box && char_ascends(c.code) && c.box.bottom > c.box.top) tall.push_back((c.box.bottom - c.box.top) / 0.72);
    }
  if (tall.empty()) return points;
  std::nth_element(tall.begin(), tall.begin() + static_cast<std::ptrdiff_t>(tall.size() / 2), tall.end());
  const double by_tall = std::round(tall[tall.size() / 2] * 72.0 / resolution * 2.0) / 2.0;
  return std::clamp(std::min(points, by_tall), 4.0, 96.0);
}

// Note 7: the line of the paragraph starting at line `first` that gives its size: its first line
// with a letter or figure that tells the size; the first line when none has one.
size_t paragraph_measure_line(const PageZone &zone, size_t first) {
  for (size_t i = first; i < zone.lines.size(); ++i) {
    const PageLine &line = zone.lines[i];
    if (i > first && line.blank_lines_before > 0) break;
    for (const PageWord &w : line.words)
      for (const PageChar &c : w.chars)
        if (c.has_box && char_tells_size(c.code)) return i;
  }
  return first;
}

// Note 7: the size of each paragraph of the zone (its first line's, at most the line spacing /
// 1.2), a line by line; 0 for lines without words and without formatting.
std::vector<double> zone_points(const FormatJob &job, const PageZone &zone, int32_t resolution) {
  std::vector<double> sizes(zone.lines.size(), 0.0);
  if ((job.flags & 0x0008) == 0 || zone.kind != 0) return sizes;
  const int32_t pitch = (job.flags & 0x1000) != 0 ? zone_line_pitch(zone) : 0;
  double points = 0;
  bool open = false;
  for (size_t i = 0; i < zone.lines.size(); ++i) {
    const PageLine &line = zone.lines[i];
    if (line.words.empty()) continue;
    if (!open || line.blank_lines_before > 0) {
      points = html_points(zone.lines[paragraph_measure_line(zone, i)], resolution);
      if (pitch > 0) points = std::min(points, std::max(4.0, std::round(pitch * 72.0 / resolution / 1.2 * 2) / 2));
      open = true;
    }
    sizes[i] = points;
  }
  return sizes;
}

// Note 9: a placed zone with kept lines, a positioned block a line, its baseline where the
// print's stood.
void placed_lines(const FormatJob &job, const PageZone &zone, const PageBox &block, int32_t resolution, std::string &out) {
  const std::vector<double> sizes = zone_points(job, zone, resolution);
  const int32_t pitch = zone_line_pitch(zone);
  for (size_t i = 0; i < zone.lines.size(); ++i) {
    const PageLine &line = zone.lines[i];
    if (line.words.empty()) continue;
    const double points = sizes[i] > 0 ? sizes[i] : 12.0;
    const int32_t size = static_cast<int32_t>(points * resolution / 72.0);
    PageBox print;
    for (const PageWord &w : line.words) print.add(w.box);
    PageBox box = block;
    if (!print.empty() && print.left > box.left && print.left < box.right) box.left = print.left;
    box.top = std::max(line_baseline(line) - size * 9 / 10, 0);
    box.bottom = box.top + std::max(pitch, size * 5 / 4);
    out += "<div style=\"" + box_style(box, resolution) + "\">";
    out += pitch > 0 ? "<p class=\"stacked\"" : "<p";
    if (sizes[i] > 0) {
      char style[48];
      std::snprintf(style, sizeof style, " style=\"font-size:%.1fpt\"", points);
      out += style;
    }
    out += ">";
    line_words(job, zone, line, out);
    out += "</p></div>\n";
  }
}

// The paragraphs of lines [first, first + count) of the zone.
void text_lines(const FormatJob &job, const PageZone &zone, size_t first, size_t count, std::string &out) {
  const bool keep_lines = (job.flags & 0x1000) != 0;
  const int32_t resolution = job.resolution > 0 ? job.resolution : 300;
  const std::vector<double> sizes = zone_points(job, zone, resolution);
  const int32_t pitch = keep_lines ? zone_line_pitch(zone) : 0;
  bool open = false;
  for (size_t i = first; i < first + count && i < zone.lines.size(); ++i) {
    const PageLine &line = zone.lines[i];
    if (line.words.empty()) continue;
    if (open && line.blank_lines_before > 0) {
      out += "</p>\n";
      open = false;
    }
    if (!open) {
      // Note 7: with formatting, the paragraph's size is its first line's.
      if (sizes[i] > 0) {
        char style[80];
        if (pitch > 0)
          std::snprintf(style, sizeof style, "<p style=\"font-size:%.1fpt;line-height:%dpx\">", sizes[i],
                        css(pitch, resolution));
        else
          std::snprintf(style, sizeof style, "<p style=\"font-size:%.1fpt\">", sizes[i]);
        out += style;
      } else {
        out += "<p>";
      }
      open = true;
    } else {
      out += keep_lines ? "<br>\n" : " ";
    }
    line_words(job, zone, line, out);
  }
  if (open) out += "</p>\n";
}

void text_zone(const FormatJob &job, const PageZone &zone, std::string &out) {
  text_lines(job, zone, 0, zone.lines.size(), out);
}

std::string cell_style(uint8_t borders) {
  std::string style;
  if (borders & BORDER_LEFT) style += "border-left:1px solid #000;";
  if (borders & BORDER_RIGHT) style += "border-right:1px solid #000;";
  if (borders & BORDER_TOP) style += "border-top:1px solid #000;";
  if (borders & BORDER_BOTTOM) style += "border-bottom:1px solid #000;";
  return style;
}

// Note 8: a placed table as one positioned block a cell, at page coordinates, its text (a
// paragraph with margins) where the cell's print stood. Answers false (nothing written) for a table without a grid or with
// lines before its first cell, which go the way of note 4.
bool placed_cells(const FormatJob &job, const PageZone &zone, int32_t resolution, std::string &out) {
  std::vector<int32_t> places, left_out;
  if (!table_places(zone, &places, &left_out) || zone.cells.empty() || zone.cells[0].first_line > 0) return false;
  const size_t columns = zone.columns.size() - 1;
  for (size_t k = 0; k < places.size(); ++k) {
    const int32_t owner = places[k];
    if (owner < 0) continue;
    const PageCell &cell = zone.cells[static_cast<size_t>(owner)];
    if (static_cast<size_t>(cell.top_row) != k / columns || static_cast<size_t>(cell.left_column) != k % columns) continue;
    PageBox box{zone.box.left + zone.columns[static_cast<size_t>(cell.left_column)],
                zone.box.top + zone.rows[static_cast<size_t>(cell.top_row)],
                zone.box.left + zone.columns[static_cast<size_t>(cell.right_column)],
                zone.box.top + zone.rows[static_cast<size_t>(cell.bottom_row)]};
    PageBox print;
    double points = 0;
    for (int32_t i = cell.first_line; i < cell.first_line + cell.line_count; ++i) {
      const PageLine &line = zone.lines[static_cast<size_t>(i)];
      for (const PageWord &w : line.words) print.add(w.box);
      if (points == 0 && !line.words.empty()) points = line_font_points(line, resolution);
    }
    if (points == 0) points = 12;
    // The text's first line box starts about a quarter of its size above the print's top.
    const int32_t above = static_cast<int32_t>(points * resolution / 72.0 * 0.25);
    const int32_t pad_left = print.empty() ? 0 : std::max(print.left - box.left, 0);
    const int32_t pad_top = print.empty() ? 0 : std::max(print.top - box.top - above, 0);
    char style[320];
    std::snprintf(style, sizeof style,
                  "<div style=\"position:absolute;left:%dpx;top:%dpx;width:%dpx;height:%dpx;%s\">"
                  "<p style=\"margin:%dpx 0 0 %dpx;font-size:%.1fpt\">",
                  css(box.left, resolution), css(box.top, resolution), css(box.right - box.left, resolution),
                  css(box.bottom - box.top, resolution), cell_style(cell.borders).c_str(), css(pad_top, resolution),
                  css(pad_left, resolution), points);
    out += style;
    cell_lines(job, zone, cell, out);
    out += "</p></div>\n";
  }
  return true;
}

// Note 4.
void table_zone(const FormatJob &job, const PageZone &zone, int32_t resolution, std::string &out) {
  std::vector<int32_t> places, left_out;
  if (!table_places(zone, &places, &left_out)) {
    text_zone(job, zone, out);
    return;
  }
  const size_t columns = zone.columns.size() - 1, rows = zone.rows.size() - 1;
  if (!zone.cells.empty()) text_lines(job, zone, 0, static_cast<size_t>(zone.cells[0].first_line), out);
  const bool placed = (job.flags & 0x0002) != 0;
  if (placed) {
    // Note 6: the grid's sizes as attributes as well, which readers of HTML documents honour.
    char head[96];
    std::snprintf(head, sizeof head, "<table class=\"grid\" width=\"%d\">\n",
                  css(std::max(zone.columns.back() - zone.columns.front(), 0), resolution));
    out += head;
    out += "<colgroup>";
    for (size_t c = 0; c < columns; ++c) {
      char col[80];
      const int32_t width = css(std::max(zone.columns[c + 1] - zone.columns[c], 0), resolution);
      std::snprintf(col, sizeof col, "<col width=\"%d\" style=\"width:%dpx\">", width, width);
      out += col;
    }
    out += "</colgroup>\n";
  } else {
    out += "<table class=\"grid\">\n";
  }
  for (size_t r = 0; r < rows; ++r) {
    if (placed) {
      char row[48];
      std::snprintf(row, sizeof row, "<tr style=\"height:%dpx\">",
                    css(std::max(zone.rows[r + 1] - zone.rows[r], 0), resolution));
      out += row;
    } else {
      out += "<tr>";
    }
    for (size_t c = 0; c < columns; ++c) {
      const int32_t owner = places[r * columns + c];
      if (owner < 0) {
        out += "<td></td>";
        continue;
      }
      const PageCell &cell = zone.cells[static_cast<size_t>(owner)];
      if (static_cast<size_t>(cell.top_row) != r || static_cast<size_t>(cell.left_column) != c) continue;
      out += "<td";
      char span[64];
      if (cell.right_column - cell.left_column > 1) {
        std::snprintf(span, sizeof span, " colspan=\"%d\"", cell.right_column - cell.left_column);
        out += span;
      }
      if (placed) {
        std::snprintf(span, sizeof span, " height=\"%d\"",
                      css(std::max(zone.rows[static_cast<size_t>(cell.bottom_row)] - zone.rows[static_cast<size_t>(cell.top_row)], 0),
                          resolution));
        out += span;
      }
      if (cell.bottom_row - cell.top_row > 1) {
        std::snprintf(span, sizeof span, " rowspan=\"%d\"", cell.bottom_row - cell.top_row);
        out += span;
      }
      const std::string style = cell_style(cell.borders);
      if (!style.empty()) out += " style=\"" + style + "\"";
      out += ">";
      cell_lines(job, zone, cell, out);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
  for (int32_t k : left_out) {
    const PageCell &cell = zone.cells[static_cast<size_t>(k)];
    text_lines(job, zone, static_cast<size_t>(cell.first_line), static_cast<size_t>(cell.line_count), out);
  }
}

void picture(const FormatJob &job, const PageZone &zone, int32_t resolution, std::string &out) {
  if (job.window_image == nullptr || zone.segments.size() < 3 || zone.box.empty()) return;
  int32_t kind = 0, size = 0, height = 0, width = 0;
  void *data = nullptr;
  job.window_image(0, static_cast<int>(zone.segments.size() / 3), zone.segments.data(), &kind, &data, &size, &height,
                   &width);
  const std::string uri = picture_data_uri(kind, data, size, width, height);
  if (uri.empty()) return;
  char style[96];
  std::snprintf(style, sizeof style, "width:%dpx;height:%dpx", css(zone.box.right - zone.box.left, resolution),
                css(zone.box.bottom - zone.box.top, resolution));
  out += "<p><img src=\"" + uri + "\" style=\"" + style + "\" alt=\"\"></p>\n";
}

std::string read_all(const std::string &path) {
  std::string bytes;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

std::string base_name(const std::string &path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::string picture_data_uri(int32_t kind, const void *data, int32_t size, int32_t width, int32_t height) {
  if (data == nullptr || size <= 0) return std::string();
  if (kind != 0) return "data:image/jpeg;base64," + base64(static_cast<const uint8_t *>(data), static_cast<size_t>(size));
  std::vector<uint8_t> png;
  if (!png_of_bilevel(static_cast<const uint8_t *>(data), size, width, height, png)) return std::string();
  return "data:image/png;base64," + base64(png.data(), png.size());
}

int write_html_page(FormatJob &job) {
  if (job.output.empty()) {
    job_report(job, FORMAT_ERROR_OUTPUT);
    return -1;
  }
  const int32_t resolution = job.resolution > 0 ? job.resolution : 300;
  std::string document = job.append != 0 ? read_all(job.output) : std::string();
  std::string out;
  if (!document.empty()) {  // note 2
    const size_t n = sizeof kTrailer - 1;
    if (document.size() < n || document.compare(document.size() - n, n, kTrailer) != 0) {
      job_report(job, FORMAT_ERROR_APPEND);
      return -1;
    }
    document.resize(document.size() - n);
    out = document + "<hr class=\"page-break\">\n";
  } else {
    std::string title;
    PageWord name;
    for (char c : base_name(job.output)) name.chars.push_back(PageChar{static_cast<uint8_t>(c), {}, false});
    title = escaped_word(name);
    // Note 6: a placed page asks for paper of its size, without margins.
    char paper[256] = "";
    if ((job.flags & 0x0002) != 0)
      std::snprintf(paper, sizeof paper, "@page{size:%.1fmm %.1fmm;margin:0}%s", job.width * 25.4 / resolution,
                    job.height * 25.4 / resolution, kPlacedFaces);
    out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title><style>" + kStyle +
          paper + "</style></head><body>\n";
  }
  const bool placed = (job.flags & 0x0002) != 0;
  if (job.progress != nullptr) job.progress(1, static_cast<int>(job.model.zones.size()) + 1);
  if (placed) {
    char style[128];
    std::snprintf(style, sizeof style, " style=\"position:relative;width:%dpx;height:%dpx\"", css(job.width, resolution),
                  css(job.height, resolution));
    out += std::string("<div class=\"page\"") + style + ">\n";
  } else {
    out += "<div class=\"page\">\n";
  }
  int step = 1;
  for (const PageZone &zone : job.model.zones) {
    if (job.progress != nullptr) job.progress(++step, static_cast<int>(job.model.zones.size()) + 1);
    std::string body;
    if (zone.kind == 1) {
      if (job.graphics != 0) picture(job, zone, resolution, body);
    } else if (zone.kind == 2) {
      if (placed && placed_cells(job, zone, resolution, out)) continue;  // note 8
      table_zone(job, zone, resolution, body);
    } else if (!placed || (job.flags & 0x1000) == 0) {
      text_zone(job, zone, body);
    }
    const bool line_blocks = placed && zone.kind == 0 && (job.flags & 0x1000) != 0;
    if (body.empty() && !line_blocks) continue;
    // Note 6: a text zone's block starts at its print's left edge.
    PageBox block = zone.box;
    if (zone.kind == 0) {
      const PageBox print = zone_print_box(zone);
      if (!print.empty() && print.left > block.left && print.left < block.right) block.left = print.left;
      // Room for the reader's face: a tenth and a quarter inch more, on the page.
      const int32_t resolution_px = resolution / 4;
      block.right = std::min(block.right + (block.right - block.left) / 10 + resolution_px, std::max(job.width, block.right));
    }
    if (line_blocks) {  // note 9
      placed_lines(job, zone, block, resolution, out);
      continue;
    }
    out += placed && !block.empty() ? "<div style=\"" + box_style(block, resolution) + "\">\n" + body + "</div>\n"
                                    : body;
  }
  out += "</div>\n";
  out += kTrailer;
  // A new file's bytes replace the old ones only when all were written.
  const std::string temporary = job.output + ".part";
  FILE *f = std::fopen(temporary.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), job.output.c_str()) != 0) {
    std::remove(temporary.c_str());
    job_report(job, FORMAT_ERROR_OUTPUT);
    return -1;
  }
  return job.model.characters;
}
