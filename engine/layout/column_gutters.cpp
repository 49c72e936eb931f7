/*
 * column_gutters.cpp: the column gutter between two pieces of text side by side.
 *
 *   layout_column_gutter
 *   GutterIndex (the question asked many times over one component store)
 *
 * Notes
 *  1. The gap between the two boxes is the start of the band. The band is followed upwards and
 *     downwards through the components that reach into it, nearest first: a component that enters
 *     from the left narrows it from the left (the ragged ends of a left-aligned column; a letter
 *     less than a character size inside counts too, as the next letter of a word that entered),
 *     one that enters from the right narrows it from the right; the band ends at a component that lies
 *     inside it or spans it, or when it has become narrower than three quarters of the character
 *     size. A tall thin component inside it (a rule drawn between the columns) does not end it.
 *  2. The band is a gutter when it runs over at least six character sizes (about three text rows)
 *     and text lies close to both of its sides on at least four rows of one character size each
 *     (text ending on its left, text starting on its right), and on at least half of those rows
 *     that text runs on away from the band for 12 character sizes with no gap as wide as a
 *     character: lines of columns. Word gaps fail the first test: the rows above and below have
 *     their own word gaps elsewhere. The columns of a table without rules fail the last: its
 *     cells are short, and its rows are read across as lines.
 *  3. Only components of more than 8 pixels that are not noise take part; the band is followed
 *     at most 16 character sizes up and down.
 *  4. A gutter is wider than the word spaces beside it. In light print the letters lose their
 *     edges and the word spaces grow to three quarters of the character size, so that the word
 *     spaces of two or three lines that happen to stand one under another (below a pull quote,
 *     at a paragraph's end) pass the tests above and cut the lines in two. The band must be at
 *     least one and a half times the upper quartile of the gaps in the text beside it that lie
 *     between a quarter of the size and the size (when three or more were seen): the quartile,
 *     since the breaks inside light letters fill the lower half of those gaps. Three, since the
 *     text within reach of a river of long words holds few word spaces: three lines of German
 *     at 200 dpi beside a band of word spaces showed three, one side none at all (its lines
 *     began with one long word), and the band cut both paragraphs of the page into zones that
 *     broke every line.
 *  5. Justified lines of a narrow column (a newspaper's) stretch their word spaces past the
 *     character size, so that no line beside the gutter ran on for 12 sizes and two columns were
 *     read as one, line across line. Beside a band of two character sizes or more, wider than any
 *     word space of ordinary print, a line runs on across gaps below three quarters of the band's
 *     width (one and a half sizes at least, three at most). A band narrower than that keeps the
 *     stricter rule: a row of word spaces lined up is not a gutter.
 *  6. The band's width in notes 4 and 5 is the gap between the two boxes when that gap is two
 *     character sizes or more (wider than any word space of ordinary print): a heading set across
 *     the columns above them may have a word space of its own in the gutter, so that the band
 *     followed through it is no wider than that space, while the lines asked about stand a whole
 *     gutter apart. A narrower gap may be one stretched word space of a justified line, so the
 *     band lined up with it is measured.
 *  7. Block finding asks about thousands of pairs of an area, many of them again after every
 *     join, and each question looked at every component of the area twice. GutterIndex gathers
 *     the components that take part once per pass, by top row (the few taller than kShortHeight
 *     apart) and again in strips of 64 columns, so that a question reads only those on its rows
 *     (for the band itself, only those in its columns), and it remembers its answers until the
 *     store changes. The components entering the band are marked by their places in the store
 *     and read out in the store's order before they are sorted nearest first, so that components
 *     at the same distance are met in the order a walk of the store meets them: that order
 *     decides where the band ends when two of them stand at the same row.
 */
#include "engine/layout/column_gutters.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/layout/layout_records.h"

using layout_internal::GutterIndex;
using layout_internal::WorkArray;

// A piece of the text beside the band on one row of one character size.
struct GutterIndex::Piece {
  int16_t near, far;  // edges toward and away from the band
  int8_t row;
};

namespace {

using Piece = GutterIndex::Piece;
using Entry = GutterIndex::Entry;

// Component k of the pool, read in place (a record begins with its links).
const AreaComponent *at(const RecordPool *components, int k) {
  return reinterpret_cast<const AreaComponent *>(components->storage + static_cast<size_t>(k) * components->record_size);
}

bool takes_part(const AreaComponent *c) { return c->pixel_count > 8 && c->component_class != COMPONENT_NOISE; }

// Components of more rows than this are kept apart from the index by rows (note 7).
constexpr int kShortHeight = 128;
// The index by columns holds strips of 64 columns.
constexpr int kStripShift = 6;
int strip_of(int x) { return std::max(x, 0) >> kStripShift; }
int strip_last(const Entry &e) { return strip_of(std::max<int>(e.left, e.right - 1)); }

bool tall_thin(const Entry &c, int size) {
  const int h = c.bottom - c.top, w = c.right - c.left;
  return h >= 3 * size && 8 * w < h;
}

// Follows the band [*a, *c) through the components of `order` (nearest first); answers the row
// where it ends (the nearest edge of the component that ends it), or `open_end` when none does.
int follow(const WorkArray<Entry> &order, bool up, int size, int least, int open_end, int *a, int *c) {
  for (size_t i = 0; i < order.size(); ++i) {
    const Entry &k = order[i];
    if (k.right <= *a || k.left >= *c) continue;
    int na = *a, nc = *c;
    const int slack = size;  // a letter of a word that enters the band
    if (k.left <= *a + slack && k.right < *c) na = k.right;
    else if (k.right >= *c - slack && k.left > *a) nc = k.left;
    else if (k.left > *a && k.right < *c && tall_thin(k, size)) continue;
    else return up ? k.bottom : k.top;
    if (nc - na < least) return up ? k.bottom : k.top;
    *a = na;
    *c = nc;
  }
  return open_end;
}

// The text beside the band [a, c) over [top, bottom), on its left side (left true) or its right
// side, by rows of one character size (at most 64): `rows` marks the rows that hold text ending
// (or starting) near the band, `prose` those where that text runs on for at least 12 character
// sizes away from the band with no gap of a character size, or of one and a half beside a band
// of two sizes or more (note 5): a line of a column, not a cell.
struct SideText {
  uint64_t rows = 0, prose = 0;
};

// The word spaces of the text beside a band: gaps between neighbouring pieces of one row wider
// than a quarter of the character size and narrower than the size (note 4).
class WordGaps {
 public:
  static constexpr size_t kLeastGaps = 3;
  explicit WordGaps(WorkArray<int16_t> *gaps) : gaps_(*gaps) { gaps_.clear(); }
  bool add(int gap, int size) { return 4 * gap <= size || gap >= size || gaps_.push(static_cast<int16_t>(gap)); }
  // The upper quartile, or 0 when fewer than kLeastGaps were seen.
  int upper_quartile() {
    if (gaps_.size() < kLeastGaps) return 0;
    auto mid = gaps_.begin() + 3 * gaps_.size() / 4;
    std::nth_element(gaps_.begin(), mid, gaps_.end());
    return *mid;
  }

 private:
  WorkArray<int16_t> &gaps_;
};

constexpr int kSideReach = 8, kRunLeast = 12;  // in character sizes (note 2)

// Adds the pieces of component x to the text beside the band [a, c) over [top, bottom), on its
// left and on its right. The order in which components are added does not matter: side_text
// orders the pieces of a row, and pieces as near the band as each other give the same answer in
// either order.
bool side_pieces(const Entry &x, int size, int a, int c, int top, int bottom, WorkArray<Piece> *left,
                 WorkArray<Piece> *right) {
  const int reach = kSideReach * size, run_least = kRunLeast * size;
  if (x.bottom <= top || x.top >= bottom) return true;
  const bool on_left = !(x.right > a || x.right <= a - reach - run_least);
  const bool on_right = !(x.left < c || x.left >= c + reach + run_least);
  if (!on_left && !on_right) return true;
  const int from = (std::max<int>(x.top, top) - top) / size, to = (std::min<int>(x.bottom, bottom) - 1 - top) / size;
  for (int r = from; r <= to && r < 64; ++r) {
    if (on_left && !left->push(Piece{x.right, x.left, static_cast<int8_t>(r)})) return false;
    if (on_right && !right->push(Piece{x.left, x.right, static_cast<int8_t>(r)})) return false;
  }
  return true;
}

// `found`: the pieces of one side as side_pieces found them; `pieces`: work space.
bool side_text(const WorkArray<Piece> &found, WorkArray<Piece> &pieces, int size, int a, int c, int width, bool left,
               SideText *out, WordGaps *gaps) {
  const int reach = kSideReach * size, run_least = kRunLeast * size;
  // Note 5: the widest gap a line of a column runs on across; width is the gutter's (note 6).
  const int line_gap = width >= 2 * size ? std::max(3 * size / 2, std::min(3 * width / 4, 3 * size)) : size;
  // Each row from the piece nearest the band outward: the pieces counted out by row (0 to 63),
  // then each row sorted.
  int first[65] = {};
  for (size_t i = 0; i < found.size(); ++i) ++first[found[i].row + 1];
  for (int r = 0; r < 64; ++r) first[r + 1] += first[r];
  if (!pieces.resize(found.size())) return false;
  int place[64];
  std::copy(first, first + 64, place);
  for (size_t i = 0; i < found.size(); ++i) pieces[static_cast<size_t>(place[found[i].row]++)] = found[i];
  for (int r = 0; r < 64; ++r) {
    std::sort(pieces.begin() + first[r], pieces.begin() + first[r + 1],
              [&](const Piece &p, const Piece &q) { return left ? p.near > q.near : p.near < q.near; });
  }
  for (size_t i = 0; i < pieces.size();) {
    const int row = pieces[i].row;
    const int start = pieces[i].near;
    int end = pieces[i].far;
    const bool near_band = left ? start > a - reach : start < c + reach;
    size_t j = i;
    for (; j < pieces.size() && pieces[j].row == row; ++j) {
      const Piece &p = pieces[j];
      if (left ? p.near <= end - line_gap : p.near >= end + line_gap) break;
      if (j > i && !gaps->add(left ? end - p.near : p.near - end, size)) return false;
      end = left ? std::min<int>(end, p.far) : std::max<int>(end, p.far);
    }
    while (j < pieces.size() && pieces[j].row == row) ++j;
    if (near_band) {
      out->rows |= uint64_t{1} << row;
      if ((left ? start - end : end - start) >= run_least) out->prose |= uint64_t{1} << row;
    }
    i = j;
  }
  return true;
}

}  // namespace

namespace layout_internal {

GutterIndex::GutterIndex(const MemCallbacks *ops, RecordPool *components)
    : ops_(ops),
      components_(components),
      by_top_(ops),
      tall_(ops),
      by_column_(ops),
      column_start_(ops),
      by_rank_(ops),
      above_marks_(ops),
      below_marks_(ops),
      above_(ops),
      below_(ops),
      left_pieces_(ops),
      right_pieces_(ops),
      row_pieces_(ops),
      gaps_(ops),
      answers_(ops) {}

GutterIndex::~GutterIndex() = default;

bool GutterIndex::current() const {
  return built_ && components_->storage == storage_ && components_->count == count_ &&
         components_->first == first_ && components_->last == last_ && components_->high_water == high_water_;
}

bool GutterIndex::build() {
  built_ = false;
  by_top_.clear();
  tall_.clear();
  by_rank_.clear();
  answers_.clear();
  answer_count_ = 0;
  int32_t rank = 0;
  for (int k = components_->first; k >= 0; k = at(components_, k)->next) {
    const AreaComponent *x = at(components_, k);
    if (!takes_part(x)) continue;
    const Entry e{x->left, x->right, x->top, x->bottom, static_cast<int16_t>(k), 0, rank++};
    if (!(x->bottom - x->top <= kShortHeight ? by_top_.push(e) : tall_.push(e)) || !by_rank_.push(e)) return false;
  }
  const size_t words = (by_rank_.size() + 63) / 64;
  if (!above_marks_.resize(words) || !below_marks_.resize(words)) return false;
  std::fill(above_marks_.begin(), above_marks_.end(), 0);
  std::fill(below_marks_.begin(), below_marks_.end(), 0);
  std::sort(by_top_.begin(), by_top_.end(), [](const Entry &p, const Entry &q) {
    return p.top != q.top ? p.top < q.top : p.rank < q.rank;
  });
  // Each component again in every strip of kStripWidth columns it covers, the strips kept by top row.
  int strips = 1;
  for (const Entry &e : by_top_) strips = std::max(strips, strip_of(e.right) + 1);
  if (!column_start_.resize(static_cast<size_t>(strips) + 1)) return false;
  std::fill(column_start_.begin(), column_start_.end(), 0);
  for (const Entry &e : by_top_) {
    for (int k = strip_of(e.left), last = strip_last(e); k <= last; ++k) ++column_start_[static_cast<size_t>(k) + 1];
  }
  for (int k = 0; k < strips; ++k) column_start_[static_cast<size_t>(k) + 1] += column_start_[static_cast<size_t>(k)];
  if (!by_column_.resize(static_cast<size_t>(column_start_[static_cast<size_t>(strips)]))) return false;
  WorkArray<int32_t> fill(ops_);
  if (!fill.resize(static_cast<size_t>(strips))) return false;
  std::copy(column_start_.begin(), column_start_.begin() + strips, fill.begin());
  for (const Entry &e : by_top_) {
    for (int k = strip_of(e.left), last = strip_last(e); k <= last; ++k) by_column_[static_cast<size_t>(fill[k]++)] = e;
  }
  storage_ = components_->storage;
  count_ = components_->count;
  first_ = components_->first;
  last_ = components_->last;
  high_water_ = components_->high_water;
  built_ = true;
  return true;
}

// Every component that takes part and may reach into the columns [x0, x1) on the rows [from, to)
// (and some that do not: the callers test the box themselves); a component may be met twice, once
// for each strip of columns it covers.
template <typename Visit>
void GutterIndex::visit_columns(int x0, int x1, int from, int to, Visit visit) {
  const int strips = static_cast<int>(column_start_.size()) - 1;
  const int k0 = std::min(strip_of(x0), strips - 1), k1 = std::min(strip_of(std::max(x0, x1 - 1)), strips - 1);
  for (int k = k0; k <= k1; ++k) {
    const Entry *begin = by_column_.begin() + column_start_[static_cast<size_t>(k)];
    const Entry *end = by_column_.begin() + column_start_[static_cast<size_t>(k) + 1];
    const Entry *e = std::lower_bound(begin, end, from - kShortHeight, [](const Entry &x, int row) { return x.top < row; });
    for (; e != end && e->top < to; ++e) {
      if (!visit(*e)) return;
    }
  }
  for (const Entry *t = tall_.begin(); t != tall_.end(); ++t) {
    if (t->top < to && t->bottom > from && !visit(*t)) return;
  }
}

// Every component that takes part and may reach into the rows [from, to) (and some that do not:
// the callers test the rows themselves).
template <typename Visit>
void GutterIndex::visit_rows(int from, int to, Visit visit) {
  const Entry *begin = by_top_.begin(), *end = by_top_.end();
  const Entry *e = std::lower_bound(begin, end, from - kShortHeight,
                                    [](const Entry &x, int row) { return x.top < row; });
  for (; e != end && e->top < to; ++e) {
    if (!visit(*e)) return;
  }
  for (const Entry *t = tall_.begin(); t != tall_.end(); ++t) {
    if (t->top < to && t->bottom > from && !visit(*t)) return;
  }
}

namespace {

size_t hash_key(const int32_t (&key)[9]) {
  uint64_t h = 0x9e3779b97f4a7c15u;
  for (int32_t v : key) h = (h ^ static_cast<uint32_t>(v)) * 0x100000001b3u;
  return static_cast<size_t>(h ^ (h >> 29));
}

}  // namespace

// The answer given before for this key, or -1.
int GutterIndex::remembered(const int32_t (&key)[9]) const {
  const size_t n = answers_.size();
  if (n == 0) return -1;
  for (size_t i = hash_key(key) & (n - 1);; i = (i + 1) & (n - 1)) {
    const Answer &x = answers_[i];
    if (!x.used) return -1;
    if (std::memcmp(x.key, key, sizeof(key)) == 0) return x.value;
  }
}

// Keeps an answer (none when memory is short: the question is then asked again).
void GutterIndex::remember(const int32_t (&key)[9], int value) {
  if (2 * (answer_count_ + 1) > answers_.size()) {
    WorkArray<Answer> old(ops_);
    old.swap(answers_);
    if (!answers_.resize(std::max<size_t>(64, 2 * old.size()))) {
      answers_.clear();
      answer_count_ = 0;
      return;
    }
    answer_count_ = 0;
    for (const Answer &x : old) {
      if (x.used) remember(x.key, x.value);
    }
  }
  const size_t n = answers_.size();
  for (size_t i = hash_key(key) & (n - 1);; i = (i + 1) & (n - 1)) {
    Answer &x = answers_[i];
    if (!x.used) {
      std::memcpy(x.key, key, sizeof(key));
      x.used = 1;
      x.value = static_cast<int8_t>(value);
      ++answer_count_;
      return;
    }
  }
}

int GutterIndex::gutter(int size, GutterBox a, GutterBox b) {
  if (ops_ == nullptr || components_ == nullptr || components_->storage == nullptr || size <= 0) return 0;
  const GutterBox &l = a.right <= b.left ? a : b;
  const GutterBox &r = a.right <= b.left ? b : a;
  if (l.right > r.left) return 0;
  const int row0 = std::max(l.top, r.top), row1 = std::min(l.bottom, r.bottom);
  if (row0 >= row1) return 0;
  const int least = std::max(3, size * 3 / 4);
  const int x0 = l.right, x1 = r.left;
  if (x1 - x0 < least) return 0;
  if (!current() && !build()) return 0;
  const int32_t key[9] = {size, l.left, l.right, l.top, l.bottom, r.left, r.right, r.top, r.bottom};
  int answer = remembered(key);
  if (answer < 0) {
    answer = ask(size, l, r);
    if (answer < 0) return 0;  // work memory failed: not remembered
    remember(key, answer);
  }
  return answer;
}

// The question itself, for the left box l and the right box r: 1 or 0, -1 when work memory
// cannot be had.
int GutterIndex::ask(int size, const GutterBox &l, const GutterBox &r) {
  const int row0 = std::max(l.top, r.top), row1 = std::min(l.bottom, r.bottom);
  const int least = std::max(3, size * 3 / 4);
  const int x0 = l.right, x1 = r.left;

  // Note 1: the components reaching into the gap's columns, above (and on the shared rows) and
  // below, each list nearest first. Note 7: each is marked by its place in the store, read out
  // in the store's order, and then sorted by distance.
  const int reach = 16 * size;
  size_t low = above_marks_.size(), high = 0;
  visit_columns(x0, x1, row0 - reach, row1 + reach, [&](const Entry &x) {
    if (x.right <= x0 || x.left >= x1) return true;
    const size_t word = static_cast<size_t>(x.rank) >> 6;
    const uint64_t bit = uint64_t{1} << (x.rank & 63);
    if (x.top < row1 && x.bottom > row0 - reach) above_marks_[word] |= bit;
    else if (x.top >= row1 && x.top < row1 + reach) below_marks_[word] |= bit;
    else return true;
    low = std::min(low, word);
    high = std::max(high, word + 1);
    return true;
  });
  above_.clear();
  below_.clear();
  bool ok = above_.reserve(by_rank_.size()) && below_.reserve(by_rank_.size());
  for (size_t w = low; w < high; ++w) {
    for (uint64_t m = above_marks_[w]; m != 0; m &= m - 1) above_.push(by_rank_[64 * w + std::countr_zero(m)]);
    for (uint64_t m = below_marks_[w]; m != 0; m &= m - 1) below_.push(by_rank_[64 * w + std::countr_zero(m)]);
    above_marks_[w] = below_marks_[w] = 0;
  }
  if (!ok) return -1;
  std::sort(above_.begin(), above_.end(), [](const Entry &p, const Entry &q) { return p.bottom > q.bottom; });
  std::sort(below_.begin(), below_.end(), [](const Entry &p, const Entry &q) { return p.top < q.top; });
  int ua = x0, uc = x1, da = x0, dc = x1;
  const int top = follow(above_, true, size, least, row0 - reach, &ua, &uc);
  const int bottom = follow(below_, false, size, least, row1 + reach, &da, &dc);
  const int ba = std::max(ua, da), bc = std::min(uc, dc);
  if (bc - ba < least || top >= row0 || bottom - top < 6 * size) return 0;

  // Note 2: lines of text on both sides.
  SideText left, right;
  WordGaps gaps(&gaps_);
  const int width = x1 - x0 >= 2 * size ? x1 - x0 : bc - ba;  // note 6
  left_pieces_.clear();
  right_pieces_.clear();
  visit_rows(top, bottom, [&](const Entry &x) {
    ok = side_pieces(x, size, ba, bc, top, bottom, &left_pieces_, &right_pieces_);
    return ok;
  });
  if (!ok || !side_text(left_pieces_, row_pieces_, size, ba, bc, width, true, &left, &gaps) ||
      !side_text(right_pieces_, row_pieces_, size, ba, bc, width, false, &right, &gaps)) {
    return -1;
  }
  auto column = [](const SideText &t) {
    const int rows = std::popcount(t.rows);
    return rows >= 4 && 2 * std::popcount(t.prose) >= rows;
  };
  // Note 4: a band no wider than one and a half word spaces is a river of word spaces (note 6).
  if (2 * width < 3 * gaps.upper_quartile()) return 0;
  return column(left) && column(right) ? 1 : 0;
}

}  // namespace layout_internal

extern "C" int layout_column_gutter(const MemCallbacks *ops, RecordPool *components, int size, GutterBox a,
                                    GutterBox b) {
  if (ops == nullptr || components == nullptr || components->storage == nullptr || size <= 0) return 0;
  GutterIndex index(ops, components);
  return index.gutter(size, a, b);
}
