/*
 * page_model.cpp: the page read from the code stream (see page_model.h).
 *
 *   PageBox::add, Reader (the walk over the stream), read_page_model, table_places,
 *   line_font_points, zone_print_box, zone_fixed_pitch, line_baseline
 *
 * Notes
 *  1. The stream carries no block size: word 0 is trusted and words 2 .. n + 1 only are read; a
 *     payload that runs past them ends the page with FORMAT_ERROR_STREAM.
 *  2. Font size: the median over the line's characters of height / 0.69 for capitals, digits
 *     and letters with ascenders, height / 0.48 for x-height letters; 0.8 of the line's height
 *     when no character qualifies. Points = pixels x 72 / resolution, to half a point, 4 to 96.
 *  3. Baseline: the median bottom of the characters without descenders (the line's lowest
 *     bottom when there are none).
 *  4. Tables: a cell tag closes the line and word before it; the cell's lines are those made
 *     until the next cell tag or the zone's end. The line ends after a cell (its own 0x8101,
 *     then 0x8100 at a row's end) count for no blank lines of the next cell.
 *  5. A table's grid: column lines 0 .. c, row lines 0 .. r make c x r places. Cells come from
 *     the stream and are checked before use: a span outside the grid, an empty span or a place
 *     taken by an earlier cell leaves the cell out of the grid (its lines are still the page's).
 *  6. One face for a zone: the fixed-pitch mark is the engine's guess per run of characters, and
 *     short runs (a table cell, a figure) are often marked by chance; a zone is written in the
 *     fixed-pitch face only when more than half of its characters carry the mark.
 *  7. A line's size is measured on letters whose height in the face is known: capitals and
 *     figures (about 0.69 of the size) and x-height small letters (about 0.48), of the Latin,
 *     Greek and Cyrillic alphabets, so that Greek and Russian lines are not sized from their
 *     whole ink (marks above, descenders) and set too small.
 */
#include "platform/fermata/page_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

void PageBox::add(const PageBox &b) {
  if (b.empty()) return;
  if (empty()) {
    *this = b;
    return;
  }
  left = std::min(left, b.left);
  top = std::min(top, b.top);
  right = std::max(right, b.right);
  bottom = std::max(bottom, b.bottom);
}

namespace {

class Reader {
 public:
  Reader(const PageReaders &readers, PageModel *model) : readers_(readers), model_(model) {}

  int run(const uint16_t *stream) {
    const int32_t n = stream[0];
    const uint16_t *words = stream + 2;
    int32_t pending_line_ends = 0;
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t w = words[i];
      if (w < 0x8000) {
        const int32_t blanks = pending_line_ends - 1;
        pending_line_ends = 0;
        PageLine &l = line();
        if (blanks > 0 && l.words.empty()) l.blank_lines_before = blanks;
        add_character(w);
        continue;
      }
      if ((w >> 12) == 0xA) {  // note 1
        const int32_t length = w & 0xFF;
        if (i + length >= n) return FORMAT_ERROR_STREAM;
        if ((w >> 8) == 0xA7) pending_line_ends = 0;  // note 4
        payload(w, words + i + 1, length);
        i += length;
        continue;
      }
      const int hi = w >> 8;
      if (hi == 0x96) {
        model_->zones.emplace_back();
        word_open_ = false;
        line_open_ = false;
        pending_line_ends = 0;
      } else if (hi == 0x9B) {
        zone().kind = w & 0xFF;
      } else if (w == 0x8100 || w == 0x8101) {
        ++pending_line_ends;
        word_open_ = false;
        line_open_ = false;
      } else if (hi == 0x95 || w == 0x81FE || w == 0x81F9 || w == 0x9300) {
        word_open_ = false;
      } else if (w == 0x81FF) {
        add_code(CODE_REJECT, PageBox{}, false);
      } else if (w == 0x8001) {
        style_ ^= STYLE_UNDERLINE;
      } else if (w == 0x8004 || w == 0x800D) {
        style_ ^= STYLE_BOLD;
      } else if (w == 0x8005) {
        style_ ^= STYLE_ITALIC;
      } else if (w == 0x800C) {
        style_ ^= STYLE_FIXED;
      }
    }
    count_cell_lines();
    return 0;
  }

 private:
  PageZone &zone() {
    if (model_->zones.empty()) model_->zones.emplace_back();
    return model_->zones.back();
  }
  PageLine &line() {
    PageZone &z = zone();
    if (!line_open_ || z.lines.empty()) {
      z.lines.emplace_back();
      line_open_ = true;
      word_open_ = false;
    }
    return z.lines.back();
  }
  PageWord &word() {
    PageLine &l = line();
    if (!word_open_ || l.words.empty()) {
      l.words.emplace_back();
      l.words.back().style = style_;
      word_open_ = true;
    }
    return l.words.back();
  }

  // Note 4: each cell holds the lines up to the next cell's first.
  void count_cell_lines() {
    for (PageZone &z : model_->zones)
      for (size_t k = 0; k < z.cells.size(); ++k) {
        const int32_t end = k + 1 < z.cells.size() ? z.cells[k + 1].first_line : static_cast<int32_t>(z.lines.size());
        z.cells[k].line_count = end - z.cells[k].first_line;
      }
  }

  static void grid_lines(const uint16_t *p, int32_t length, std::vector<int32_t> &lines) {
    lines.clear();
    if (length < 1) return;
    const int32_t count = std::min<int32_t>(p[0] & 0x7FFF, length - 1);
    for (int32_t k = 1; k <= count; ++k) lines.push_back(p[k] & 0x7FFF);
  }

  void payload(uint16_t tag, const uint16_t *p, int32_t length) {
    if ((tag >> 8) == 0xA5) {
      grid_lines(p, length, zone().columns);
    } else if ((tag >> 8) == 0xA6) {
      grid_lines(p, length, zone().rows);
    } else if (tag == 0xA705) {
      PageZone &z = zone();
      PageCell c;
      c.left_column = p[0] & 0x7FFF;
      c.right_column = p[1] & 0x7FFF;
      c.top_row = p[2] & 0x7FFF;
      c.bottom_row = p[3] & 0x7FFF;
      c.borders = static_cast<uint8_t>(p[4] & 0xF);
      c.first_line = static_cast<int32_t>(z.lines.size());
      z.cells.push_back(c);
      line_open_ = false;
      word_open_ = false;
    } else if (tag == 0xA204 && length == 4) {
      // Payload words carry their value in the low 15 bits (bit 15 marks them as payload).
      zone().box = PageBox{p[0] & 0x7FFF, p[1] & 0x7FFF, p[2] & 0x7FFF, p[3] & 0x7FFF};
    } else if ((tag >> 8) == 0xA3) {
      PageZone &z = zone();
      for (int32_t k = 0; k + 3 <= length; k += 3) {
        for (int j = 0; j < 3; ++j) z.segments.push_back(static_cast<int16_t>(p[k + j] & 0x7FFF));
      }
    }
  }

  void add_code(uint16_t code, const PageBox &box, bool has_box) {
    PageWord &wd = word();
    PageChar c;
    c.code = code;
    c.box = box;
    c.has_box = has_box;
    wd.chars.push_back(c);
    if (has_box) wd.box.add(box);
    ++model_->characters;
  }

  void add_character(uint16_t index) {
    uint16_t codes[32] = {};
    int16_t raw[4] = {};
    PageBox box;
    bool has_box = false;
    if (readers_.read_box != nullptr && readers_.read_box(index, raw) >= 0) {
      box = PageBox{raw[0], raw[1], raw[2], raw[3]};
      has_box = !box.empty();
    }
    const int shape = readers_.read_one != nullptr ? readers_.read_one(index, codes) : -1;
    if (shape < 0 || codes[0] == 0) {
      add_code(CODE_REJECT, box, has_box);
      return;
    }
    for (int k = 0; k < 15 && codes[k] != 0; ++k) add_code(codes[k], box, has_box && k == 0);
  }

  const PageReaders &readers_;
  PageModel *model_;
  bool line_open_ = false;
  bool word_open_ = false;
  uint8_t style_ = 0;
};

// One of the letters in `set`: codes above 127 are never in it (strchr would take their low byte,
// and finds the terminator for a code whose low byte is 0).
bool in_ascii_set(uint16_t c, const char *set) { return c < 128 && c != 0 && std::strchr(set, c) != nullptr; }

// Note 7: x-height small letters of the Greek and Cyrillic alphabets (no ascender, descender or
// mark above), besides the Latin ones.
bool greek_or_cyrillic_x_height(uint16_t c) {
  static const char16_t kSmall[] = u"αεικνοπστυω"
                                   u"авгежзиклмнопстхчшъыьэюя";
  return c != 0 && std::char_traits<char16_t>::find(kSmall, std::size(kSmall) - 1, c) != nullptr;
}

bool x_height(uint16_t c) { return in_ascii_set(c, "acemnorsuvwxz") || greek_or_cyrillic_x_height(c); }
bool descends(uint16_t c) { return in_ascii_set(c, "gjpqyQ,;"); }

}  // namespace

// Note 7: capitals (Latin, Greek, Cyrillic), figures and the Latin small letters with ascenders.
bool char_ascends(uint16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || in_ascii_set(c, "bdfhklt") ||
         (c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F);
}

bool char_tells_size(uint16_t c) { return char_ascends(c) || x_height(c); }

namespace {

template <typename T>
T median(std::vector<T> &v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace

int read_page_model(const uint16_t *stream, const PageReaders &readers, PageModel *model) {
  if (stream == nullptr || model == nullptr) return FORMAT_ERROR_STREAM;
  *model = PageModel{};
  Reader reader(readers, model);
  return reader.run(stream);
}

// Note 5.
bool table_places(const PageZone &zone, std::vector<int32_t> *places, std::vector<int32_t> *left_out) {
  if (places == nullptr || left_out == nullptr) return false;
  places->clear();
  left_out->clear();
  if (zone.columns.size() < 2 || zone.rows.size() < 2) {
    for (size_t k = 0; k < zone.cells.size(); ++k) left_out->push_back(static_cast<int32_t>(k));
    return false;
  }
  const int32_t columns = static_cast<int32_t>(zone.columns.size()) - 1, rows = static_cast<int32_t>(zone.rows.size()) - 1;
  places->assign(static_cast<size_t>(columns) * rows, -1);
  bool any = false;
  for (size_t k = 0; k < zone.cells.size(); ++k) {
    const PageCell &c = zone.cells[k];
    bool fits = c.left_column < c.right_column && c.right_column <= columns && c.top_row < c.bottom_row &&
                c.bottom_row <= rows;
    for (int32_t r = c.top_row; fits && r < c.bottom_row; ++r)
      for (int32_t col = c.left_column; fits && col < c.right_column; ++col)
        fits = (*places)[static_cast<size_t>(r) * columns + col] < 0;
    if (!fits) {
      left_out->push_back(static_cast<int32_t>(k));
      continue;
    }
    for (int32_t r = c.top_row; r < c.bottom_row; ++r)
      for (int32_t col = c.left_column; col < c.right_column; ++col)
        (*places)[static_cast<size_t>(r) * columns + col] = static_cast<int32_t>(k);
    any = true;
  }
  if (!any) places->clear();
  return any;
}

// Note 2.
double line_font_points(const PageLine &line, int32_t resolution) {
  if (resolution <= 0) resolution = 300;
  std::vector<double> sizes;
  PageBox all;
  for (const PageWord &w : line.words)
    for (const PageChar &c : w.chars) {
      if (!c.has_box) continue;
      all.add(c.box);
      const double h = c.box.bottom - c.box.top;
      if (char_ascends(c.code)) sizes.push_back(h / 0.69);
      else if (x_height(c.code)) sizes.push_back(h / 0.48);
    }
  const double pixels = sizes.empty() ? 0.8 * (all.bottom - all.top) : median(sizes);
  const double points = std::round(pixels * 72.0 / resolution * 2.0) / 2.0;
  return std::clamp(points, 4.0, 96.0);
}

PageBox zone_print_box(const PageZone &zone) {
  PageBox box;
  for (const PageLine &line : zone.lines)
    for (const PageWord &w : line.words) box.add(w.box);
  return box;
}

// Note 6.
bool zone_fixed_pitch(const PageZone &zone) {
  size_t fixed = 0, all = 0;
  for (const PageLine &line : zone.lines)
    for (const PageWord &w : line.words) {
      all += w.chars.size();
      if (w.style & STYLE_FIXED) fixed += w.chars.size();
    }
  return 2 * fixed > all;
}

// Note 3.
int32_t line_baseline(const PageLine &line) {
  std::vector<int32_t> bottoms;
  int32_t lowest = 0;
  for (const PageWord &w : line.words)
    for (const PageChar &c : w.chars) {
      if (!c.has_box) continue;
      lowest = std::max(lowest, c.box.bottom);
      if (!descends(c.code)) bottoms.push_back(c.box.bottom);
    }
  return bottoms.empty() ? lowest : median(bottoms);
}
