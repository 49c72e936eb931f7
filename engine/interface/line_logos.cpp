/*
 * line_logos.cpp: the TeX and LaTeX logos, found by their cells' shapes and places.
 *
 *   line_tex_logos, in named steps: tex_cell (with first_score, TexShape), la_cells, epsilon_after
 *
 * Notes (numbered across line_marks.cpp and the files beside it; line_marks_tools.h holds the
 * helpers they share)
 * 24. The TeX logos. TeX's texts print their own name as a logo: a T, an E lowered by half the
 *     x-height under the T's arm, and an X drawn under the E's arms; LaTeX puts before it an L with
 *     a small A raised into its corner, and LaTeX2e a 2 with a small epsilon below the line after
 *     it. The letters touch or overlap, so the recogniser gets a T, E and X as one wide cell and
 *     the L and A as one (or two) more, and reads them as rare strings ("D1§J(", "I4m:;x"). Text
 *     taken from such pages writes the logos "TEX", "LATEX" and "LATEX 2 ε", and so they are read.
 *     A TEX cell is one the recogniser reads poorly (its first reading kPoorReading or worse), as
 *     wide as 2 to 2.8 times its capital height (its top to the foot of the X: the lowest
 *     ink in its right fifth), that height a third to nine tenths more than the line's x-height,
 *     reaching below that foot by a sixth to a half of it, with the ink below the foot (the E's)
 *     only in the middle three fifths, and the T's arm and the X's top both at its top rows.
 *     The T may be a cell apart, read T, and worn print may break the E into pieces: up to
 *     kTexCells cells in a row, the first read T or poorly, one at least read poorly, make a
 *     TEX cell when their joint box is one. One or two cells right before it in its word (no
 *     space between) are the L and A when together they stand from its top to its foot (within
 *     a sixth of the height), are as wide as 0.8 to 1.35 times that height, and one of them is
 *     read poorly (kPoorPart or worse): the cells become one LATEX cell, else the TEX cell alone
 *     reads TEX (after "pdf", "Lua", or before "book", never inside a word with letters both
 *     sides: worn small print's rare strings make a TEX shape by chance). After a LATEX cell and a space, a word of a 2 and one
 *     small cell (or two: a worn epsilon breaks; a space may already set it apart from the 2) is
 *     LaTeX2e when the small cell stands a third of the height lower than the 2, reaching below
 *     its foot by a tenth to a half of the height, and no wider than 0.8 of it: the small cell
 *     reads ε, set apart from the 2 by a space where the merged cells left room in the stream.
 *     The pass runs after the word passes over figures, which would read the ε back as a 6.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_case.h"
#include "engine/interface/line_marks.h"
#include "engine/interface/line_marks_tools.h"

using namespace line_marks_tools;

namespace {

constexpr int kPoorReading = 120;  // a TEX cell's first reading scores this or worse
constexpr int kPoorPart = 100;     // and one cell of the L and A
constexpr size_t kTexCells = 4;    // the cells a TEX may be read as
constexpr uint16_t kEpsilon = 949;
constexpr uint16_t kWordSpace = 0x81FE;

bool ink_at(const PageInk &page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  return (page.bits[static_cast<size_t>(y) * static_cast<size_t>(page.bytes_per_row) + static_cast<size_t>(x / 8)] &
          (0x80u >> (x % 8))) != 0;
}

bool ink_in(const PageInk &page, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (ink_at(page, x, y)) return true;
  return false;
}

// A Latin letter, plain or accented.
bool word_letter(uint16_t c) { return ascii_letter(c) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7); }

int first_score(CharAlternative alternative, void *context, int n) {
  uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
  int score = 255;
  if (alternative(context, n, 0, codes, &score) != 0) return 255;
  return score;
}

// Note 24: a TEX cell's foot (the X's, the row of its lowest ink in the right fifth) and height.
struct TexShape {
  int foot = 0, height = 0;
};

struct Box {
  int left, top, right, bottom;
};

Box box_of(const CharResult *c) { return Box{c->left, c->top, c->right, c->bottom}; }

Box joint(const Box &a, const CharResult *c) {
  return Box{std::min<int>(a.left, c->left), std::min<int>(a.top, c->top), std::max<int>(a.right, c->right),
             std::max<int>(a.bottom, c->bottom)};
}

bool tex_cell(const PageInk &page, const Box *c, int x_height, TexShape *shape) {
  const int w = c->right - c->left, fifth = w / 5;
  if (fifth < 2 || c->bottom - c->top < 8) return false;
  int foot = -1;
  for (int y = c->bottom - 1; y >= c->top && foot < 0; --y)
    if (ink_in(page, c->right - fifth, y, c->right, y + 1)) foot = y;
  if (foot < 0) return false;
  const int height = foot - c->top + 1, drop = c->bottom - 1 - foot;
  if (10 * height < 13 * x_height || 10 * height > 19 * x_height) return false;
  if (6 * drop < height || 2 * drop > height || w < 2 * height || 10 * w > 28 * height) return false;
  // The E's foot alone below the X's, in the middle three fifths.
  if (ink_in(page, c->left, foot + 2, c->left + fifth, c->bottom) ||
      ink_in(page, c->right - fifth, foot + 2, c->right, c->bottom))
    return false;
  int e_rows = 0;
  for (int y = foot + 2; y < c->bottom; ++y) e_rows += ink_in(page, c->left + fifth, y, c->right - fifth, y + 1);
  if (2 * e_rows < drop - 1) return false;
  // The T's arm and the X's top at the cell's top.
  const int top_rows = std::max(2, height / 8);
  if (!ink_in(page, c->left, c->top, c->left + fifth, c->top + top_rows) ||
      !ink_in(page, c->right - fifth, c->top, c->right, c->top + top_rows))
    return false;
  shape->foot = foot, shape->height = height;
  return true;
}

// Note 24: the line positions (one or two, before `k`) of the L and A of a TEX cell; empty when
// there are none.
template <typename CharOf>
std::vector<size_t> la_cells(const std::vector<size_t> &line, size_t k, CharOf char_of, const Box *tex,
                             const TexShape &shape, CharAlternative alternative, void *context,
                             const uint16_t *stream) {
  int left = tex->left, right = 0, top = tex->bottom, bottom = 0;
  bool poor = false;
  std::vector<size_t> cells;
  for (size_t j = k; j > 0 && cells.size() < 2;) {
    --j;
    const CharResult *c = char_of(line[j]);
    if (c == nullptr) return {};
    left = std::min<int>(left, c->left), right = std::max<int>(right, c->right);
    top = std::min<int>(top, c->top), bottom = std::max<int>(bottom, c->bottom);
    poor = poor || first_score(alternative, context, stream[line[j]]) >= kPoorPart;
    cells.insert(cells.begin(), j);
    const int h = shape.height, width = right - left;
    if (6 * std::abs(top - tex->top) > h || 6 * std::abs(bottom - 1 - shape.foot) > h) continue;
    if (poor && 10 * width >= 8 * h && 20 * width <= 27 * h) return cells;
  }
  return {};
}

// Note 24: how many cells (one or two: a worn epsilon breaks) after the 2 at line position `k`
// (after a LATEX cell and a space) make a small epsilon below the line, from line position *at
// (right after the 2, or after a space that already sets it apart); 0 when they do not.
template <typename CharOf>
size_t epsilon_after(const std::vector<size_t> &line, size_t k, CharOf char_of, const uint16_t *stream, int height,
                     size_t *at) {
  const CharResult *two = k < line.size() ? char_of(line[k]) : nullptr;
  if (two == nullptr || single_code(two) != '2') return 0;
  *at = k + 1 < line.size() && stream_space(stream[line[k + 1]]) ? k + 2 : k + 1;
  Box e{};
  for (size_t n = 0; n < 2 && *at + n < line.size(); ++n) {
    const CharResult *c = char_of(line[*at + n]);
    if (c == nullptr) return 0;
    e = n == 0 ? box_of(c) : joint(e, c);
    if (*at + n + 1 < line.size() && !stream_space(stream[line[*at + n + 1]])) continue;
    const int drop = e.bottom - two->bottom;
    const bool small = 3 * (e.top - two->top) >= height && 10 * drop >= height && 2 * drop <= height &&
                       10 * (e.right - e.left) <= 8 * height;
    return small ? n + 1 : 0;
  }
  return 0;
}

}  // namespace

extern "C" int line_tex_logos(RecordPool *chars, uint16_t *stream, size_t *count, const PageInk *page,
                              CharAlternative alternative, void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || page == nullptr || alternative == nullptr)
    return -1;
  if (page->bits == nullptr) return 0;
  auto char_of = [&](size_t i) { return stream_char(chars, stream, i); };
  std::vector<bool> gone(*count, false);
  std::vector<size_t> spaced;  // the positions of ε cells that a space goes before
  int changed = 0;
  walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) {
    Band band;
    if (!small_band(line, char_of, &band)) return;
    for (size_t k = 0; k < line.size(); ++k) {
      // The T, E and X: one cell, or up to kTexCells read apart (a T alone, worn print's pieces),
      // one of them at least read poorly; the first of several reads T or poorly.
      TexShape shape;
      Box tex{};
      size_t last = line.size();
      bool poor = false;
      for (size_t j = k; j < line.size() && j < k + kTexCells && last == line.size(); ++j) {
        const CharResult *o = char_of(line[j]);
        if (o == nullptr) break;
        tex = j == k ? box_of(o) : joint(tex, o);
        poor = poor || first_score(alternative, context, stream[line[j]]) >= kPoorReading;
        if (j == k && !poor && single_code(o) != 'T') break;
        if (poor && tex_cell(*page, &tex, band.x, &shape)) last = j;
      }
      if (last == line.size()) continue;
      size_t first = k;
      k = last;
      const std::vector<size_t> la = la_cells(line, first, char_of, &tex, shape, alternative, context, stream);
      if (!la.empty()) first = la.front();
      // A TEX alone inside a word, letters on both sides, is no logo.
      const CharResult *before = first > 0 ? char_of(line[first - 1]) : nullptr;
      const CharResult *after = k + 1 < line.size() ? char_of(line[k + 1]) : nullptr;
      if (la.empty() && before != nullptr && after != nullptr && word_letter(after->text[0])) continue;
      ++changed;
      CharResult *head = char_of(line[first]);
      for (size_t j = first + 1; j <= k; ++j) {
        const CharResult *o = char_of(line[j]);
        head->left = std::min(head->left, o->left), head->right = std::max(head->right, o->right);
        head->top = std::min(head->top, o->top), head->bottom = std::max(head->bottom, o->bottom);
        gone[line[j]] = true;
      }
      if (la.empty()) {
        set_text(head, u"TEX");
        continue;
      }
      set_text(head, u"LATEX");
      size_t at = 0;
      const size_t epsilon = k + 2 < line.size() && stream_space(stream[line[k + 1]])
                                 ? epsilon_after(line, k + 2, char_of, stream, shape.height, &at)
                                 : 0;
      if (epsilon > 0) {
        CharResult *e = char_of(line[at]);
        for (size_t j = 1; j < epsilon; ++j) {
          const CharResult *o = char_of(line[at + j]);
          e->left = std::min(e->left, o->left), e->right = std::max(e->right, o->right);
          e->top = std::min(e->top, o->top), e->bottom = std::max(e->bottom, o->bottom);
          gone[line[at + j]] = true;
        }
        const uint16_t text[] = {kEpsilon, 0};
        std::copy(text, text + 2, e->text);
        if (at == k + 3) spaced.push_back(line[at]);
      }
    }
  });
  // The merged cells leave the stream; each ε takes one of their places for its space, which
  // keeps the stream no longer than it was.
  std::vector<uint16_t> out;
  out.reserve(*count);
  size_t s = 0, freed = 0;
  for (size_t i = 0; i < *count; ++i) {
    if (gone[i]) {
      ++freed;
      continue;
    }
    if (s < spaced.size() && spaced[s] == i) {
      if (freed > 0) out.push_back(kWordSpace), --freed;
      ++s;
    }
    out.push_back(stream[i]);
  }
  std::copy(out.begin(), out.end(), stream);
  *count = out.size();
  return changed;
}
