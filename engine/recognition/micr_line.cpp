/*
 * micr_line.cpp: the pieces of a magnetic-ink line made into whole characters.
 *
 *   micr_font_of_mode, micr_font_of_type, micr_pitch, micr_is_symbol, micr_text_allowed, micr_line_clean,
 *   micr_pieces_tidy
 *   PitchGrid, cmc7_fit_grid, cmc7_join_cells   (the CMC-7 line's pitch grid)
 *   cmc7_erase_off_band                         (specks over and under CMC-7 print)
 *   cmc7_cut_gaps                               (the gaps between CMC-7 characters and the rows
 *                                                above and below them cleared)
 *   e13b_erase_loose_low                        (specks and streaks off E-13B characters)
 *
 * Notes
 *  1. Sizes in pixels from the resolution. E-13B: module m = 0.013 inch; the lowest stroke of any
 *     character is 3 m high (the transit symbol's squares), so a component lower than 2 m is a
 *     speck or a streak, and no character has a row run longer than 7 m. A character is at most
 *     7 m wide and its strokes at most 2 m apart (the transit symbol), whereas two characters side
 *     by side span at least 13.6 m (the pitch is 9.6 m): pieces are joined while together they
 *     span at most 8.5 m (room for heavy ink and skew) and stand at most 2.5 m + 1 pixel apart.
 *     CMC-7 (digits 2.85 mm high, at most 1.98 mm wide, 0.7 mm apart; the widest symbol 2.3 mm;
 *     the intervals between the bars of a character are narrower): no component is erased for
 *     its height, since thin ink breaks the bars into dots that still carry the character; runs
 *     longer than 2.4 mm are streaks; pieces are joined while they span at most 2.4 mm and stand
 *     at most 0.45 mm apart.
 *  2. The joining is the fixed-pitch grouping of the line pieces with a step that lets a group
 *     grow to the largest span (one and a half steps): narrow groups form first, so the strokes of
 *     one character join before a stroke could join a neighbour.
 *  3. Cleaning works on a byte copy of the line (leftmost pixel in bit 7 of byte 0), where the
 *     component finder of the imaging library erases the low components as they close.
 *  4. From about 200 dpi an E-13B stroke is at least 2.5 pixels thick, thin ink included,
 *     whereas a signature or pen line across the print is one or two: the line is opened with the
 *     2 x 2 square (a pixel stays only inside a 2 x 2 block of ink), which takes such lines off the
 *     characters they cross; their loose remains are then low components or long runs.
 *  5. CMC-7 in thin ink falls apart into bars and dots with gaps wider than those between two
 *     characters, so gaps alone cannot join a character. Its characters are all 1.98 mm wide on
 *     one pitch (2.68 mm, within 5 % for the print's scale), so the line's grid is fitted
 *     instead: of the pitches and origins tried (steps of 0.25 % and a quarter pixel) the one
 *     whose gaps between cells hold the least ink (the pieces' row borders counted column by
 *     column); then neighbouring pieces whose middles fall in one cell, together at most a pitch
 *     wide, are joined. A line of fewer than three pieces or three pitches keeps its pieces.
 *     Only the pieces that reach into the cell's band (the character's height holding most ink)
 *     are joined.
 *  6. A speck or a loose piece of streak over or under a CMC-7 character would be joined into
 *     it by the line's pieces (they carry ink down to the line's foot). Components lower than
 *     0.8 mm are erased when they lie wholly above or below the band of the taller components
 *     within one and a half pitches, and that band is at least 2.4 mm high (a character's); dots
 *     of thin ink inside the band stay.
 *  7. Bold ink and pen strokes bridge the 0.7 mm between two CMC-7 characters. The line's grid
 *     is fitted on the columns' ink as in note 5 (the runs of inked columns standing for the
 *     pieces), and the middle 0.15 mm (at least a column) of every gap between its cells is
 *     cleared, so that each character is a piece of its own.
 *  8. After the grid's joining every CMC-7 character of the line is a piece at least half its
 *     height (1.4 mm) high, thin ink included; a lower piece is a speck in a gap or a piece of
 *     streak beside the print, and is left out of the line's pieces (before the joining by gaps
 *     could hang it on a character).
 *  9. A signature across CMC-7 print hangs its loops on the characters above and below them.
 *     Every character of the line has the same height (2.85 mm for digits, less for symbols),
 *     so in each cell of the grid the rows of that height (and 4 %, and a row each side) that
 *     hold the most ink are the character's, and the ink above and below them is cleared.
 * 10. Starved toner breaks an E-13B stroke into pieces lower than the smallest stroke (a bar of a
 *     2, the side of a 0), which are still the character's. A low component stays when it is a
 *     piece of a stroke (a bar: at least 0.75 module thick and a module long, half its box ink,
 *     1.5 square modules of ink)
 *     inside a taller one's character (within a module beside its columns, and within the
 *     9-module height of a character that holds it, and half a module); specks, streaks and the
 *     remains of a pen line (thin, sparse) go, as does anything off the print.
 */
#include "engine/recognition/micr_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/recognition/line_pieces.h"
#include "engine/recognition/segmentation_records.h"
#include "imaging/components.h"

namespace {

LinePiece *piece_at(RecordPool *pool, int n) { return static_cast<LinePiece *>(pool_record(pool, n)); }

struct MicrSizes {
  int min_height, max_span, max_gap;
};

// Note 1.
MicrSizes micr_sizes(MicrFont font, int resolution) {
  if (font == MICR_E13B) {
    const double m = 0.013 * resolution;
    return {static_cast<int>(std::lround(2 * m)), static_cast<int>(std::lround(8.5 * m)),
            static_cast<int>(std::lround(2.5 * m)) + 1};
  }
  const double mm = resolution / 25.4;
  return {0, static_cast<int>(std::lround(2.4 * mm)),
          static_cast<int>(std::lround(0.45 * mm))};
}

// Note 5. The pitch grid of a CMC-7 line: answers false when the line has too few pieces to
// place one.
struct PitchGrid {
  double origin = 0, pitch = 0, width = 0;
  int cell(double x) const { return static_cast<int>(std::floor((x - origin + (pitch - width) / 2) / pitch)); }
};

// `ink` holds the ink of the columns first .. first + ink.size() - 1, `count` the pieces or
// components that make it.
bool cmc7_fit_grid(const std::vector<int> &ink, int first, int count, int resolution, PitchGrid *grid) {
  const double nominal = 2.68 / 25.4 * resolution;
  const int last = first + static_cast<int>(ink.size()) - 1;
  if (count < 3 || first < 0 || last - first < 3 * nominal) return false;
  std::vector<long> sum(ink.size() + 1, 0);
  for (size_t i = 0; i < ink.size(); ++i) sum[i + 1] = sum[i] + ink[i];
  auto between = [&](double a, double b) {
    const int i = std::clamp(static_cast<int>(std::lround(a)) - first, 0, static_cast<int>(ink.size()));
    const int j = std::clamp(static_cast<int>(std::lround(b)) - first, 0, static_cast<int>(ink.size()));
    return j > i ? sum[static_cast<size_t>(j)] - sum[static_cast<size_t>(i)] : 0L;
  };
  long best = -1;
  for (double f = 0.95; f <= 1.05; f += 0.0025) {
    const double pitch = nominal * f, width = pitch * 1.98 / 2.68;
    for (double o = first - pitch; o < first; o += 0.25) {
      long cost = 0;
      for (double x = o; x < last && (best < 0 || cost < best); x += pitch) cost += between(x + width, x + pitch);
      if (best < 0 || cost < best) {
        best = cost;
        *grid = PitchGrid{o + pitch, pitch, width};
      }
    }
  }
  return best >= 0;
}

bool cmc7_fit_grid(RecordPool *pieces, int rows, int resolution, PitchGrid *grid) {
  int first = -1, last = -1, count = 0;
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    const LinePiece *lp = piece_at(pieces, p);
    if (first == -1) first = lp->left;
    last = std::max(last, static_cast<int>(lp->right));
    ++count;
  }
  if (first < 0) return false;
  // The ink of every column, from the pieces' row borders.
  std::vector<int> ink(static_cast<size_t>(last - first + 1), 0);
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    LinePiece *lp = piece_at(pieces, p);
    const int16_t *lb = piece_left_border(lp), *rb = piece_right_border(lp, rows);
    for (int r = std::max(0, static_cast<int>(lp->top)); r < lp->bottom && r < rows; ++r)
      for (int x = std::max(first, static_cast<int>(lb[r])); x < rb[r] && x <= last; ++x) ++ink[static_cast<size_t>(x - first)];
  }
  return cmc7_fit_grid(ink, first, count, resolution, grid);
}

// Note 5. Joins the neighbouring pieces whose middles fall in one cell of the grid and that
// reach into the cell's band of print (the rows of a character's height holding most ink).
void cmc7_join_cells(RecordPool *pieces, int rows, int resolution, const PitchGrid &grid) {
  const int height = static_cast<int>(std::lround(2.85 * 1.08 / 25.4 * resolution)) + 2;
  std::vector<int> members, ink(static_cast<size_t>(rows) + 1);
  for (int p = pool_first(pieces); p != -1;) {
    const LinePiece *a = piece_at(pieces, p);
    const int cell = grid.cell((a->left + a->right) / 2.0);
    members.assign(1, p);
    int next = pool_next(pieces, p);
    for (; next != -1; next = pool_next(pieces, next)) {
      const LinePiece *b = piece_at(pieces, next);
      if (grid.cell((b->left + b->right) / 2.0) != cell) break;
      members.push_back(next);
    }
    if (members.size() > 1) {
      std::fill(ink.begin(), ink.end(), 0);
      for (int m : members) {
        LinePiece *lp = piece_at(pieces, m);
        const int16_t *lb = piece_left_border(lp), *rb = piece_right_border(lp, rows);
        for (int r = std::max(0, static_cast<int>(lp->top)); r < lp->bottom && r < rows; ++r) ink[static_cast<size_t>(r)] += std::max(0, rb[r] - lb[r]);
      }
      int best = 0, top = 0, sum = 0;
      for (int r = 0; r < rows; ++r) {
        sum += ink[static_cast<size_t>(r)] - (r >= height ? ink[static_cast<size_t>(r - height)] : 0);
        if (sum > best) best = sum, top = std::max(0, r - height + 1);
      }
      int into = -1;
      for (int m : members) {
        const LinePiece *lp = piece_at(pieces, m);
        if (lp->bottom <= top || lp->top >= top + height) continue;
        if (into == -1) into = m;
        else if (piece_at(pieces, into)->right - piece_at(pieces, into)->left <= grid.pitch &&
                 std::max(lp->right, piece_at(pieces, into)->right) - std::min(lp->left, piece_at(pieces, into)->left) <= grid.pitch)
          pieces_join(pieces, into, m, rows);
      }
    }
    p = next;
  }
}

int record_all(void *, int, int, int, int, int) { return COMPONENT_RECORD; }

// Note 6. Erases the components of a CMC-7 line that lie wholly above or below the band of the
// tall components near them. Answers 0, or -1 when the components could not be found.
int cmc7_erase_off_band(const MemCallbacks *services, unsigned char *bytes, int stride, int rows, int first,
                        int width, int resolution) {
  RecordPool *found = find_components(services, bytes, stride, first, first + width, 0, rows, 0, record_all, nullptr);
  if (found == nullptr) return -1;
  std::vector<ComponentBox> boxes;
  for (int b = pool_first(found); b != -1; b = pool_next(found, b)) boxes.push_back(*static_cast<ComponentBox *>(pool_record(found, b)));
  pool_destroy(found);
  const double mm = resolution / 25.4;
  const int tall = static_cast<int>(std::lround(0.8 * mm)), reach = static_cast<int>(std::lround(1.5 * 2.68 * mm));
  const int band = static_cast<int>(std::lround(2.4 * mm));
  for (const ComponentBox &b : boxes) {
    if (b.bottom - b.top >= tall) continue;
    int top = rows, bottom = 0;
    for (const ComponentBox &t : boxes)
      if (t.bottom - t.top >= tall && std::abs((t.left + t.right) - (b.left + b.right)) <= 2 * reach)
        top = std::min(top, static_cast<int>(t.top)), bottom = std::max(bottom, static_cast<int>(t.bottom));
    if (bottom - top < band || (b.bottom > top && b.top < bottom)) continue;
    for (int r = b.top; r < b.bottom; ++r)
      for (int x = b.left; x < b.right; ++x) bytes[static_cast<size_t>(r) * stride + x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
  }
  return 0;
}

// Notes 7 and 9. Clears the middle columns of the gaps between the cells of a CMC-7 line's grid,
// fitted on the columns' ink, and in each cell the rows above and below its character.
void cmc7_cut_gaps(unsigned char *bytes, int stride, int rows, int first, int width, int resolution) {
  auto at = [&](int r, int x) { return (bytes[static_cast<size_t>(r) * stride + x / 8] >> (7 - x % 8)) & 1; };
  std::vector<int> ink(static_cast<size_t>(width), 0);
  int lo = -1, hi = -1, runs = 0;
  for (int x = first; x < first + width; ++x) {
    for (int r = 0; r < rows; ++r) ink[static_cast<size_t>(x - first)] += at(r, x);
    if (ink[static_cast<size_t>(x - first)] > 0) {
      if (lo == -1) lo = x;
      if (hi != x - 1) ++runs;
      hi = x;
    }
  }
  PitchGrid grid;
  if (lo == -1) return;
  const std::vector<int> used(ink.begin() + (lo - first), ink.begin() + (hi - first) + 1);
  if (!cmc7_fit_grid(used, lo, runs, resolution, &grid)) return;
  const double cut = std::max(1.0, 0.15 / 25.4 * resolution);
  for (double x = grid.origin - grid.pitch; x < first + width; x += grid.pitch) {
    const double middle = x + grid.width + (grid.pitch - grid.width) / 2;
    const int from = static_cast<int>(std::lround(middle - cut / 2)), to = from + static_cast<int>(std::lround(cut));
    for (int c = std::max(first, from); c < to && c < first + width; ++c)
      for (int r = 0; r < rows; ++r) bytes[static_cast<size_t>(r) * stride + c / 8] &= static_cast<unsigned char>(~(0x80u >> (c % 8)));
  }
  {
    // Note 9.
    const int height = static_cast<int>(std::lround(2.85 * 1.04 / 25.4 * resolution)) + 1;
    std::vector<int> row_ink(static_cast<size_t>(rows));
    for (double x = grid.origin - grid.pitch; x < first + width; x += grid.pitch) {
      const double half_gap = (grid.pitch - grid.width) / 2;
      const int from = std::max(first, static_cast<int>(std::lround(x - half_gap)));
      const int to = std::min(first + width, static_cast<int>(std::lround(x - half_gap + grid.pitch)));
      if (to <= from) continue;
      std::fill(row_ink.begin(), row_ink.end(), 0);
      for (int r = 0; r < rows; ++r)
        for (int c = from; c < to; ++c) row_ink[static_cast<size_t>(r)] += at(r, c);
      int best = 0, top = 0, sum = 0;
      for (int r = 0; r < rows; ++r) {
        sum += row_ink[static_cast<size_t>(r)] - (r >= height ? row_ink[static_cast<size_t>(r - height)] : 0);
        if (sum > best) best = sum, top = std::max(0, r - height + 1);
      }
      if (best == 0) continue;
      for (int r = 0; r < rows; ++r) {
        if (r >= top - 1 && r < top + height + 1) continue;
        for (int c = from; c < to; ++c) bytes[static_cast<size_t>(r) * stride + c / 8] &= static_cast<unsigned char>(~(0x80u >> (c % 8)));
      }
    }
  }
}

// Note 10. Erases the components of an E-13B line lower than `min_height` save the bars of a worn
// stroke inside a taller component's character (its columns and a module, a character's height
// about its rows). Answers 0, or -1 when the components could not be found.
int e13b_erase_loose_low(const MemCallbacks *services, unsigned char *bytes, int stride, int rows, int first, int width,
                         int resolution, int min_height) {
  if (min_height <= 0) return 0;
  RecordPool *found = find_components(services, bytes, stride, first, first + width, 0, rows, 0, record_all, nullptr);
  if (found == nullptr) return -1;
  std::vector<ComponentBox> boxes;
  for (int b = pool_first(found); b != -1; b = pool_next(found, b)) boxes.push_back(*static_cast<ComponentBox *>(pool_record(found, b)));
  pool_destroy(found);
  const double module = 0.013 * resolution;
  const int reach = static_cast<int>(std::lround(module)), above = static_cast<int>(std::lround(0.5 * module));
  const int high = static_cast<int>(std::lround(9 * module));  // a character's height
  const double bar = std::max(1.0, 0.75 * module), length = std::max(2.0, module);
  for (const ComponentBox &b : boxes) {
    if (b.bottom - b.top >= min_height) continue;
    // A piece of a stroke is a bar: dense, a module long and a module and a half of ink at least.
    const int w = b.right - b.left, h = b.bottom - b.top;
    long ink = 0;
    for (int r = b.top; r < b.bottom; ++r)
      for (int x = b.left; x < b.right; ++x) ink += (bytes[static_cast<size_t>(r) * stride + x / 8] >> (7 - x % 8)) & 1;
    const bool stroke = std::min(w, h) >= bar && std::max(w, h) >= length && 2 * ink >= static_cast<long>(w) * h &&
                        ink >= 1.5 * module * module;
    bool inside = false;
    for (const ComponentBox &t : boxes)
      if (stroke && t.bottom - t.top >= min_height && b.left < t.right + reach && b.right > t.left - reach &&
          b.top >= t.bottom - high - above && b.bottom <= t.top + high + above) {
        inside = true;
        break;
      }
    if (inside) continue;
    for (int r = b.top; r < b.bottom; ++r)
      for (int x = b.left; x < b.right; ++x) bytes[static_cast<size_t>(r) * stride + x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
  }
  return 0;
}

int erase_low(void *user, int, int, int top, int bottom, int) {
  return bottom - top < *static_cast<const int *>(user) ? COMPONENT_ERASE : COMPONENT_RECORD;
}

}  // namespace

extern "C" {

MicrFont micr_font_of_mode(int mode) {
  if (mode == 137) return MICR_E13B;
  if (mode == 65) return MICR_CMC7;
  return MICR_NONE;
}

MicrFont micr_font_of_type(int font_type) {
  if (font_type == 12) return MICR_E13B;
  if (font_type == 15) return MICR_CMC7;
  return MICR_NONE;
}

int micr_pitch(MicrFont font, int resolution) {
  if (font == MICR_E13B) return static_cast<int>(std::lround(0.125 * resolution));
  if (font == MICR_CMC7) return static_cast<int>(std::lround(2.68 / 25.4 * resolution));
  return 0;
}

int micr_is_symbol(MicrFont font, uint16_t code) {
  if (font == MICR_NONE || code == 0 || code >= 128) return 0;
  return std::strchr(font == MICR_E13B ? "ABCD" : "[]{|}", code) != nullptr ? 1 : 0;
}

int micr_text_allowed(MicrFont font, const uint16_t *text) {
  if (text == nullptr) return 0;
  if (font == MICR_NONE) return 1;
  for (const uint16_t *c = text; *c != 0; ++c) {
    const bool allowed = (*c >= '0' && *c <= '9') || *c == 31 || micr_is_symbol(font, *c) != 0;
    if (!allowed) return 0;
  }
  return 1;
}

int micr_line_clean(const MemCallbacks *services, uint32_t *line_image, int rows, int words_per_row,
                    int first_column, int width, int resolution, MicrFont font) {
  if (services == nullptr || line_image == nullptr || rows < 0 || words_per_row <= 0 || first_column < 0 ||
      width < 0 || first_column + width > 32 * words_per_row || resolution < 0)
    return -1;
  if (font == MICR_NONE || resolution == 0 || rows == 0 || width == 0) return 0;
  const MicrSizes size = micr_sizes(font, resolution);
  const int stride = 4 * words_per_row;
  auto *bytes = static_cast<unsigned char *>(handle_alloc(services, static_cast<size_t>(rows) * stride));
  if (bytes == nullptr) return -1;
  // Note 3: the words of a row stand right to left, the leftmost pixel of a word in bit 31.
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < stride; ++k)
      bytes[static_cast<size_t>(r) * stride + k] =
          static_cast<unsigned char>(line_image[static_cast<size_t>(r) * words_per_row + words_per_row - 1 - k / 4] >>
                                     (24 - 8 * (k % 4)));
  auto pixel = [&](int r, int x) { return (bytes[static_cast<size_t>(r) * stride + x / 8] >> (7 - x % 8)) & 1; };
  for (int r = 0; r < rows; ++r) {
    for (int x = first_column; x < first_column + width;) {
      if (!pixel(r, x)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < first_column + width && pixel(r, end)) ++end;
      if (end - x > size.max_span)
        for (int c = x; c < end; ++c) bytes[static_cast<size_t>(r) * stride + c / 8] &= static_cast<unsigned char>(~(0x80u >> (c % 8)));
      x = end;
    }
  }
  // Note 4: strokes thinner than two pixels (a signature, a pen line) opened away.
  if (font == MICR_E13B && 0.013 * resolution >= 2.5) {
    const size_t n = static_cast<size_t>(rows) * stride;
    auto *core = static_cast<unsigned char *>(handle_alloc(services, n));
    if (core == nullptr) {
      handle_free(services, bytes);
      return -1;
    }
    std::memset(core, 0, n);
    auto set = [&](unsigned char *b, int r, int x) { b[static_cast<size_t>(r) * stride + x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8)); };
    auto get = [&](const unsigned char *b, int r, int x) {
      return r >= 0 && r < rows && x >= first_column && x < first_column + width &&
             ((b[static_cast<size_t>(r) * stride + x / 8] >> (7 - x % 8)) & 1) != 0;
    };
    for (int r = 0; r + 1 < rows; ++r)
      for (int x = first_column; x + 1 < first_column + width; ++x)
        if (get(bytes, r, x) && get(bytes, r, x + 1) && get(bytes, r + 1, x) && get(bytes, r + 1, x + 1)) set(core, r, x);
    for (int r = 0; r < rows; ++r)
      for (int x = first_column; x < first_column + width; ++x)
        if (get(bytes, r, x) && !get(core, r, x) && !get(core, r, x - 1) && !get(core, r - 1, x) && !get(core, r - 1, x - 1))
          bytes[static_cast<size_t>(r) * stride + x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
    handle_free(services, core);
  }
  if (font == MICR_CMC7) cmc7_cut_gaps(bytes, stride, rows, first_column, width, resolution);
  if (font == MICR_CMC7 && cmc7_erase_off_band(services, bytes, stride, rows, first_column, width, resolution) != 0) {
    handle_free(services, bytes);
    return -1;
  }
  int min_height = size.min_height;
  if (font == MICR_E13B) {
    if (e13b_erase_loose_low(services, bytes, stride, rows, first_column, width, resolution, min_height) != 0) {
      handle_free(services, bytes);
      return -1;
    }
  } else {
    RecordPool *boxes =
        min_height > 0 ? find_components(services, bytes, stride, first_column, first_column + width, 0, rows, 0,
                                         erase_low, &min_height)
                       : nullptr;
    if (min_height > 0 && boxes == nullptr) {
      handle_free(services, bytes);
      return -1;
    }
    if (boxes != nullptr) pool_destroy(boxes);
  }
  for (int r = 0; r < rows; ++r)
    for (int w = 0; w < words_per_row; ++w) {
      uint32_t v = 0;
      for (int b = 0; b < 4; ++b) v = v << 8 | bytes[static_cast<size_t>(r) * stride + 4 * w + b];
      line_image[static_cast<size_t>(r) * words_per_row + words_per_row - 1 - w] = v;
    }
  handle_free(services, bytes);
  return 0;
}

int micr_pieces_tidy(RecordPool *pieces, int rows, int resolution, MicrFont font) {
  if (pieces == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || resolution < 0) return -1;
  if (font == MICR_NONE || resolution == 0) return pool_count(pieces);
  const MicrSizes size = micr_sizes(font, resolution);
  PitchGrid grid;
  const bool gridded = font == MICR_CMC7 && cmc7_fit_grid(pieces, rows, resolution, &grid);
  if (gridded) {
    cmc7_join_cells(pieces, rows, resolution, grid);
    // Note 8.
    const int low = static_cast<int>(std::lround(1.4 / 25.4 * resolution));
    for (int p = pool_first(pieces); p != -1;) {
      const int next = pool_next(pieces, p);
      const LinePiece *lp = piece_at(pieces, p);
      if (lp->bottom - lp->top < low) pool_unlink(pieces, p);
      p = next;
    }
  }
  // Note 2.
  if (pieces_merge_for_pitch(pieces, rows, (2 * size.max_span + 2) / 3, size.max_gap) != 0) return -1;
  int prev = -1;
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    LinePiece *lp = piece_at(pieces, p);
    lp->gap = prev == -1 ? 0 : static_cast<int16_t>(piece_gap(rows, piece_at(pieces, prev), lp));
    prev = p;
  }
  return pool_count(pieces);
}

}  // extern "C"
