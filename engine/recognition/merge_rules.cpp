/*
 * merge_rules.cpp: rules for characters that fall apart into pieces.
 *
 *   rule_merge_pair, rule_merge_triple, rule_rewrite_pair, rule_merge_pair_cyrillic_greek
 *   candidate_find, candidate_find2, rule_group_has_fragment, rule_bowl_from_arcs,
 *   rule_letter_from_strokes, rule_open_letter_from_stroke, rule_double_bowl
 *
 * Notes
 *  1. The cases of an acceptance rule are tried in order; the first case whose target is allowed
 *     and whose pieces read as the case says decides: the group is accepted when the pieces sit as
 *     the case requires, else it is not, and no later case is tried.
 *  2. Readings that a rule writes carry the score and the classifier's two margins of the piece
 *     reading they come from; their height value is the height the rule names. A cell written by a
 *     rule keeps the first two codes of its best reading in `codes`.
 *  3. The two-piece cell that a building rule writes is the cell right behind A in A's chain when
 *     that one spans both pieces; when there is no cell behind A a new one is made over both
 *     pieces and linked behind A, so that A stays the newest cell of its cut. Any other cell
 *     behind A leaves the pair alone. The double bowl's cell is linked behind A the same way.
 */
#include "engine/recognition/merge_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <tuple>

#include "engine/interface/engine_error.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/segmentation_records.h"
#include "engine/recognition/word_segmentation.h"

namespace {

enum : uint16_t {
  CODE_APOSTROPHE = 0x27,
  CODE_QUOTE = 0x22,
  CODE_LEFT_GUILLEMET = 0xAB,
  CODE_RIGHT_GUILLEMET = 0xBB,
  CODE_I_DIAERESIS = 0xEF,
  CODE_YERY_CAPITAL = 0x42B,
  CODE_YERY = 0x44B,
  CODE_SOFT_SIGN_CAPITAL = 0x42C,
  CODE_SOFT_SIGN = 0x44C,
  CODE_BYELORUSSIAN_I = 0x406
};

constexpr int kGroupWords = 256;  // words of the largest group image a rule looks at
constexpr int kHookMargin = 32;   // an f's stem reads f at most this far behind its best reading
constexpr int kPoorScore = 55;    // a piece whose best reading scores worse reads poorly
constexpr int kArcMargin = 32;    // an arc reads as a bracket at most this far behind its best reading
constexpr int kBowlScore = 128;   // the whole of a broken letter reads it at least this well
constexpr int kOpenLetterScore = 224;  // the whole of a c or e broken off its bow reads it at least this well
constexpr int kMaxPieces = 3;     // pieces of a broken letter the rules look at

// The shapes the strokes of a letter that lost its hairlines read as.
constexpr uint16_t kStrokes[] = {'[', ']', '(', ')', '{', '}', '/', '\\', '|'};

bool is_stroke(uint16_t code) { return std::find(std::begin(kStrokes), std::end(kStrokes), code) != std::end(kStrokes); }

// Small print loses still more of a letter: a whole arc or stem that is left reads best as a mark
// that stands a third of a letter tall at most (an apostrophe, a backquote, a comma). A piece
// that reads so and stands at least three fourths of the `height` of the letter around it is one
// of that letter's strokes.
bool reads_tall_mark(const CharCell *c, int height) {
  const uint16_t *t = c->candidates.count > 0 ? candidates_string(&c->candidates, 0) : nullptr;
  if (t == nullptr || t[1] != 0 || (t[0] != '\'' && t[0] != '`' && t[0] != ',')) return false;
  return 4 * (c->bottom - c->top) >= 3 * height;
}


// The pieces after a cut: their cuts, the newest cell of each piece's left cut, and the measures.
struct Group {
  int cut[4];
  int cell[3];
  int span, height;
};

// 1 with the group of k pieces after `cut`; 0 when a piece has no cell or the group's image would
// be too large; -1 when the cuts run out.
int load_group(RecordPool *cuts, RecordPool *cells, int cut, int k, Group *g) {
  if (cuts == nullptr || cells == nullptr || cut < 0) return -1;
  g->cut[0] = cut;
  for (int i = 1; i <= k; ++i) {
    g->cut[i] = pool_next(cuts, g->cut[i - 1]);
    if (g->cut[i] < 0) return -1;
  }
  int top = 1 << 30, bottom = -(1 << 30);
  for (int i = 0; i < k; ++i) {
    g->cell[i] = cut_at(cuts, g->cut[i])->first_cell;
    if (g->cell[i] < 0) return 0;
    const CharCell *c = cell_at(cells, g->cell[i]);
    top = std::min<int>(top, c->top);
    bottom = std::max<int>(bottom, c->bottom);
  }
  g->span = cut_at(cuts, g->cut[k])->left_edge - cut_at(cuts, g->cut[0])->right_edge;
  g->height = bottom - top;
  const int words = std::max(0, (g->span + 31) / 32);
  return words * (g->height + 4) > kGroupWords ? 0 : 1;
}

int ink_height(const CharCell *c) { return c->bottom - c->top; }

// Whether `code` is allowed, possibly as an allowed look-alike (*out).
bool allowed(uint16_t code, uint16_t *out = nullptr) {
  uint16_t s[2] = {code, 0};
  if (ustr_make_allowed(s) != 1) return false;
  if (out != nullptr) *out = s[0];
  return true;
}

bool has(const CharCell *c, uint16_t code, int *index = nullptr) {
  int k = 0;
  const int found = candidate_find(&c->candidates, code, &k);
  if (found && index != nullptr) *index = k;
  return found != 0;
}

bool has2(const CharCell *c, uint16_t a, uint16_t b, int *index = nullptr) {
  int k = 0;
  const int found = candidate_find2(&c->candidates, a, b, &k);
  if (found && index != nullptr) *index = k;
  return found != 0;
}

// The first of `codes` that the cell has (*index its candidate), or 0.
uint16_t first_of(const CharCell *c, std::initializer_list<uint16_t> codes, int *index) {
  for (uint16_t code : codes)
    if (has(c, code, index)) return code;
  return 0;
}

// The best score of the cell's readings among `codes`, when it lies within kArcMargin of the
// cell's best; CANDIDATE_NO_SCORE otherwise.
int reads_within_margin(const CharCell *c, std::initializer_list<uint16_t> codes) {
  int best = CANDIDATE_NO_SCORE, k = 0;
  for (uint16_t code : codes)
    if (has(c, code, &k)) best = std::min<int>(best, c->candidates.score[k]);
  return c->candidates.count > 0 && best <= c->candidates.score[0] + kArcMargin ? best : CANDIDATE_NO_SCORE;
}

// The score of the cell as an arc of a letter `height` rows tall: its reading among `codes` within
// kArcMargin of its best, or its best reading when that is a tall mark; CANDIDATE_NO_SCORE when
// neither.
int reads_as_arc(const CharCell *c, std::initializer_list<uint16_t> codes, int height) {
  const int s = reads_within_margin(c, codes);
  return s < CANDIDATE_NO_SCORE || !reads_tall_mark(c, height) ? s : c->candidates.score[0];
}

// The pieces of the stretch from `cut` to `end` (each read by the cell of its left cut that ends
// at the next cut) and the stretch's width. False when a piece has no such cell, or when the
// stretch holds fewer than two or more than kMaxPieces pieces.
struct Stretch {
  const CharCell *piece[kMaxPieces];
  int count, span;
  int top, bottom;  // set by load_letter_stretch
};
bool load_stretch(RecordPool *cuts, RecordPool *cells, int cut, int end, Stretch *s) {
  s->count = 0;
  for (int k = cut; k != end;) {
    const int next = pool_next(cuts, k);
    if (next < 0 || s->count == kMaxPieces) return false;
    const int x = cell_to(cuts, cells, k, next);
    if (x < 0) return false;
    s->piece[s->count++] = cell_at(cells, x);
    k = next;
  }
  s->span = cut_at(cuts, end)->left_edge - cut_at(cuts, cut)->right_edge;
  return s->count >= 2;
}

// The stretch as the pieces of one broken letter: their ink rows (noise aside) in top .. bottom.
// False when load_stretch fails, or the stretch has no ink or is wider than five fourths of its
// height.
bool load_letter_stretch(RecordPool *cuts, RecordPool *cells, int cut, int end, Stretch *s) {
  if (!load_stretch(cuts, cells, cut, end, s)) return false;
  s->top = 1 << 30;
  s->bottom = -(1 << 30);
  for (int i = 0; i < s->count; ++i)
    if (!cell_is_noise(s->piece[i])) {
      s->top = std::min<int>(s->top, s->piece[i]->top);
      s->bottom = std::max<int>(s->bottom, s->piece[i]->bottom);
    }
  const int height = s->bottom - s->top;
  return height > 0 && 4 * s->span <= 5 * height;
}

// A speck beside the strokes of a broken letter `height` rows tall: a noise cell or a piece no
// taller than a fourth of it.
bool is_speck(const CharCell *c, int height) { return cell_is_noise(c) || 4 * (c->bottom - c->top) <= height; }

// Appends a reading; false when the code area is full.
bool add_reading(CandidateRecord *r, const uint16_t *codes, int n, int score, int margin_a, int margin_b,
                 int height) {
  if (r->count >= CANDIDATES_MAX) return false;
  int used = 0;
  for (int k = 0; k < r->count; ++k) {
    const uint16_t *s = candidates_string(r, k);
    int len = 0;
    while (s != nullptr && s[len] != 0) ++len;
    used = std::max(used, r->string_index[k] + len + 1);
  }
  if (used + n + 1 > CANDIDATE_USED_SLOTS) return false;
  const int k = r->count++;
  std::copy(codes, codes + n, r->codes + used);
  r->codes[used + n] = 0;
  r->string_index[k] = used;
  r->score[k] = score;
  r->margin_a[k] = margin_a;
  r->margin_b[k] = margin_b;
  r->body_height[k] = height;
  return true;
}

CandidateRecord empty_record() {
  CandidateRecord r;
  std::memset(&r, 0, sizeof r);
  candidates_clear(&r);
  return r;
}

// Note 2: the cell's score and codes from its best reading.
void cell_take_best(CharCell *c) {
  std::memset(c->codes, 0, sizeof c->codes);
  if (c->candidates.count <= 0) {
    c->score = CANDIDATE_NO_SCORE;
    return;
  }
  c->score = static_cast<int16_t>(c->candidates.score[0]);
  const uint16_t *s = candidates_string(&c->candidates, 0);
  if (s != nullptr && s[0] != 0) {
    c->codes[0] = s[0];
    c->codes[1] = s[1];
  }
}

// A new cell from `cut` to `end` over ink rows top .. bottom, linked right behind the head of
// cut's chain (which stays the newest cell of its cut); -1 after a failure (reported).
int cell_behind_head(RecordPool *cuts, RecordPool *cells, int cut, int end, int top, int bottom) {
  const int c = pool_take(cells, POOL_APPEND);
  if (c < 0) {
    engine_error(MOD_SHAPES, SEV_ERROR, LR_ERR_RECORD);
    return -1;
  }
  CharCell *cell = cell_at(cells, c);
  std::memset(reinterpret_cast<unsigned char *>(cell) + sizeof(PoolLinks), 0, sizeof(CharCell) - sizeof(PoolLinks));
  cell->top = static_cast<int16_t>(top);
  cell->bottom = static_cast<int16_t>(bottom);
  cell->left_cut = static_cast<int16_t>(cut);
  cell->right_cut = static_cast<int16_t>(end);
  cell->shape = -1;
  cell->path_cells = -1;
  candidates_clear(&cell->candidates);
  cell->score = CANDIDATE_NO_SCORE;
  CharCell *head = cell_at(cells, cut_at(cuts, cut)->first_cell);
  cell->next_at_cut = head->next_at_cut;
  head->next_at_cut = static_cast<int16_t>(c);
  ++cut_at(cuts, cut)->cell_count;
  return c;
}

// Note 3: the two-piece cell of the pair; -1 when the cell behind A ends elsewhere, -2 after a
// failure (reported).
int pair_cell(RecordPool *cuts, RecordPool *cells, const Group &g) {
  const int behind = cell_at(cells, g.cell[0])->next_at_cut;
  if (behind >= 0) return cell_at(cells, behind)->right_cut == g.cut[2] ? behind : -1;
  const CharCell *ca = cell_at(cells, g.cell[0]), *cb = cell_at(cells, g.cell[1]);
  const int c = cell_behind_head(cuts, cells, g.cut[0], g.cut[2], std::min(ca->top, cb->top),
                                 std::max(ca->bottom, cb->bottom));
  return c < 0 ? -2 : c;
}

// The building rules' end: the pair cell gets `readings` whole.
int write_pair_cell(RecordPool *cuts, RecordPool *cells, const Group &g, const CandidateRecord &readings) {
  const int c = pair_cell(cuts, cells, g);
  if (c == -2) return -1;
  if (c < 0) return 0;
  CharCell *cell = cell_at(cells, c);
  const int32_t run = cell->candidates.run;
  cell->candidates = readings;
  cell->candidates.run = run;
  cell_take_best(cell);
  return 1;
}

// rule_rewrite_pair's end: readings merged into the recognised pair cell.
int merge_into_cell(RecordPool *cells, int merged, const CandidateRecord &readings) {
  CharCell *m = cell_at(cells, merged);
  if (candidates_merge(&m->candidates, &readings, &m->candidates) != 0) return 0;
  cell_take_best(m);
  return 1;
}

}  // namespace

extern "C" {

int candidate_find(const CandidateRecord *candidates, int code, int *index) {
  if (candidates == nullptr) return 0;
  for (int k = 0; k < candidates->count && k < CANDIDATES_MAX; ++k) {
    const uint16_t *s = candidates_string(candidates, k);
    if (s != nullptr && s[0] == code && code != 0 && s[1] == 0) {
      if (index != nullptr) *index = k;
      return 1;
    }
  }
  return 0;
}

int candidate_find2(const CandidateRecord *candidates, int code1, int code2, int *index) {
  if (candidates == nullptr || code1 == 0 || code2 == 0) return 0;
  for (int k = 0; k < candidates->count && k < CANDIDATES_MAX; ++k) {
    const uint16_t *s = candidates_string(candidates, k);
    if (s != nullptr && s[0] == code1 && s[1] == code2 && s[2] == 0) {
      if (index != nullptr) *index = k;
      return 1;
    }
  }
  return 0;
}

int rule_group_has_fragment(RecordPool *cuts, int cut, int end, RecordPool *cells) {
  if (cuts == nullptr || cells == nullptr || cut < 0) return -1;
  for (int k = cut; k != end;) {
    const int next = pool_next(cuts, k);
    if (next < 0) return 0;
    for (int x = cut_at(cuts, k)->first_cell; x >= 0; x = cell_at(cells, x)->next_at_cut) {
      const CharCell *c = cell_at(cells, x);
      if (c->right_cut != next) continue;
      const uint16_t *s = c->candidates.count > 0 ? candidates_string(&c->candidates, 0) : nullptr;
      if (s == nullptr || s[0] == 0 || s[1] != 0 || c->candidates.score[0] > kPoorScore) return 1;
      if (is_stroke(s[0])) return 1;
      break;
    }
    k = next;
  }
  return 0;
}

int rule_merge_pair(RecordPool *cuts, int cut, RecordPool *cells) {
  Group g;
  const int loaded = load_group(cuts, cells, cut, 2, &g);
  if (loaded <= 0) return loaded;
  const CharCell *a = cell_at(cells, g.cell[0]), *b = cell_at(cells, g.cell[1]);
  const int h = g.height, span = g.span;
  // Note 1.
  if (allowed('%')) {
    if (has(a, 'o') && has2(b, '/', 'o'))
      return 2 * h >= span && 8 * std::abs(b->top - a->top) <= h && 4 * (b->bottom - a->bottom) >= h;
    if (has2(a, 'o', '/') && has(b, 'o'))
      return 2 * h >= span && 8 * std::abs(b->bottom - a->bottom) <= h && 4 * (b->top - a->top) >= h;
  }
  if (allowed('i') && (has(a, CODE_STROKE) || has(a, 'l')) && has(b, '.')) {
    const CutRecord *middle = cut_at(cuts, g.cut[1]);
    return h >= span && b->bottom <= a->top && middle->left_edge >= middle->right_edge && 4 * ink_height(b) <= h;
  }
  if (allowed(CODE_I_DIAERESIS)) {
    if (has(a, 'i') && has(b, '.'))
      return h >= span && 8 * std::abs(b->top - a->top) <= h && 4 * ink_height(b) <= h;
    if (has(a, '.') && has(b, 'i'))
      return h >= span && 8 * std::abs(a->top - b->top) <= h && 4 * ink_height(a) <= h;
  }
  int j = 0;
  if ((allowed(CODE_YERY_CAPITAL) || allowed(CODE_YERY)) &&
      first_of(a, {CODE_SOFT_SIGN, CODE_SOFT_SIGN_CAPITAL, 'b'}, &j) != 0) {
    const int ah = ink_height(a);
    return 2 * h >= span && 8 * std::abs(b->bottom - a->bottom) <= ah && 8 * std::abs(b->top - a->top) <= ah;
  }
  if (allowed(':') && has(a, '.') && has(b, '.')) return span < h && b->bottom < a->top;
  if (allowed(';') && has(a, ',') && has(b, '.')) return span < h && b->bottom < a->top;
  return 0;
}

int rule_merge_triple(RecordPool *cuts, int cut, RecordPool *cells) {
  Group g;
  const int loaded = load_group(cuts, cells, cut, 3, &g);
  if (loaded <= 0) return loaded;
  const CharCell *a = cell_at(cells, g.cell[0]), *b = cell_at(cells, g.cell[1]), *c = cell_at(cells, g.cell[2]);
  const int h = g.height, span = g.span;
  if (allowed('%') && has(a, 'o') && has(b, '/') && has(c, 'o'))
    return 2 * h >= span && 8 * std::abs(b->top - a->top) <= h && 4 * (b->bottom - a->bottom) >= h &&
           8 * std::abs(c->bottom - b->bottom) <= h && 4 * (c->top - b->top) >= h;
  if (allowed(CODE_I_DIAERESIS) && has(a, '.') && has(b, CODE_STROKE) && has(c, '.'))
    return h >= span && b->top >= a->bottom && 4 * ink_height(a) <= h && b->top >= c->bottom &&
           4 * ink_height(c) <= h;
  return 0;
}

int rule_rewrite_pair(RecordPool *cuts, int cut, RecordPool *cells, int merged_cell) {
  if (merged_cell < 0) return -1;
  Group g;
  const int loaded = load_group(cuts, cells, cut, 2, &g);
  if (loaded <= 0) return loaded;
  const CharCell *a = cell_at(cells, g.cell[0]), *b = cell_at(cells, g.cell[1]);
  // 1. Two aligned single marks.
  const bool aligned = std::abs(a->top - b->top) <= 2 && std::abs(a->bottom - b->bottom) <= 2 &&
                       std::abs((b->top - a->top) + (a->bottom - b->bottom)) <= 2;
  if (aligned) {
    struct Mark {
      uint16_t target, mark;
    };
    static const Mark kMarks[] = {
        {CODE_QUOTE, CODE_APOSTROPHE}, {CODE_LEFT_GUILLEMET, '<'}, {CODE_RIGHT_GUILLEMET, '>'}};
    for (const Mark &m : kMarks) {
      int ia = 0, ib = 0;
      if (!allowed(m.target) || !has(a, m.mark, &ia) || !has(b, m.mark, &ib)) continue;
      const int sa = a->candidates.score[ia], sb = b->candidates.score[ib];
      const int kept = (256 - sa) * (256 - sb) / 256;  // the chance that both marks are right
      const int score = kept == 0 ? CANDIDATE_NO_SCORE : 256 - kept;
      const uint16_t pair[2] = {m.mark, m.mark};
      CandidateRecord reading = empty_record();
      add_reading(&reading, pair, 2, score, 0, 0, g.height);
      return merge_into_cell(cells, merged_cell, reading);
    }
  }
  // 2. An f whose hook broke off (light print loses the hairline that joins it): a stem that reads
  //    f about as well as its best reading (a t before an apostrophe reads f far behind t), and a
  //    speck no more than a third of its height level with its top.
  const int ah = ink_height(a);
  CandidateRecord readings = empty_record();
  int jf = 0;
  if (allowed('f') && has(a, 'f', &jf) && a->candidates.score[jf] <= a->candidates.score[0] + kHookMargin &&
      3 * ink_height(b) <= ah && 8 * std::abs(b->top - a->top) <= ah &&
      first_of(b, {'.', CODE_APOSTROPHE, CODE_QUOTE, ',', '`', '+'}, nullptr) != 0) {
    const uint16_t f = 'f';
    add_reading(&readings, &f, 1, a->candidates.score[jf], a->candidates.margin_a[jf], a->candidates.margin_b[jf], ah);
  }
  // 3. A letter with an apostrophe high at its right.
  const auto placed_high = [&](const CharCell *mark) {
    return ah >= 8 * (mark->top - a->top) && a->bottom >= 2 * mark->bottom;
  };
  bool apostrophe = has(b, CODE_APOSTROPHE) && placed_high(b);
  const int after = cut_at(cuts, g.cut[2])->first_cell;
  if (apostrophe && after >= 0) {
    const CharCell *c = cell_at(cells, after);
    if (has(c, CODE_APOSTROPHE) && (ah >= 8 * (c->top - a->top) || a->bottom >= 2 * c->bottom)) apostrophe = false;
  }
  struct Target {
    uint16_t code;
    uint16_t bases[2];
  };
  static const Target kTargets[] = {{0x10F, {'d', 0}}, {0x165, {'t', 0}}, {0x13E, {'l', CODE_STROKE}}};
  for (const Target &t : kTargets) {
    uint16_t code = 0;
    if (!apostrophe || !allowed(t.code, &code)) continue;
    int j = -1;
    for (uint16_t base : t.bases)
      if (base != 0 && has(a, base, &j)) break;
    if (j < 0) continue;
    add_reading(&readings, &code, 1, a->candidates.score[j], a->candidates.margin_a[j], a->candidates.margin_b[j], ah);
  }
  if (readings.count == 0) return 0;
  return merge_into_cell(cells, merged_cell, readings);
}

int rule_bowl_from_arcs(RecordPool *cuts, int cut, int end, RecordPool *cells, int merged_cell) {
  if (cuts == nullptr || cells == nullptr || cut < 0 || end < 0 || merged_cell < 0) return -1;
  uint16_t o = 0;
  Stretch st;
  if (!allowed('o', &o) || !load_stretch(cuts, cells, cut, end, &st)) return 0;
  const CharCell *l = st.piece[0], *r = st.piece[st.count - 1], *m = cell_at(cells, merged_cell);
  const int height = std::max(l->bottom, r->bottom) - std::min(l->top, r->top);
  if (height <= 0 || 4 * st.span > 5 * height || 8 * std::abs(l->top - r->top) > height ||
      8 * std::abs(l->bottom - r->bottom) > height)
    return 0;
  for (int i = 1; i + 1 < st.count; ++i)
    if (!is_speck(st.piece[i], height)) return 0;
  const int sl = reads_as_arc(l, {'(', '[', '{', 'c'}, height);
  const int sr = reads_as_arc(r, {')', ']', '}'}, height);
  int ko = -1;
  for (uint16_t code : {'o', '0', 'O'}) {
    int k = 0;
    if (has(m, code, &k) && (ko < 0 || m->candidates.score[k] < m->candidates.score[ko])) ko = k;
  }
  if (sl >= CANDIDATE_NO_SCORE || sr >= CANDIDATE_NO_SCORE || ko < 0 || m->candidates.score[ko] > kBowlScore)
    return 0;
  CandidateRecord reading = empty_record();
  add_reading(&reading, &o, 1, std::max(sl, sr), m->candidates.margin_a[ko], m->candidates.margin_b[ko], height);
  return merge_into_cell(cells, merged_cell, reading);
}

int rule_double_bowl(RecordPool *cuts, int cut, RecordPool *cells) {
  if (cuts == nullptr || cells == nullptr || cut < 0) return -1;
  int end = cut;
  for (int i = 0; i < 3 && end >= 0; ++i) end = pool_next(cuts, end);
  if (end < 0) return -1;
  uint16_t o = 0;
  Stretch st;
  if (!allowed('o', &o) || !load_stretch(cuts, cells, cut, end, &st) || st.count != 3 ||
      cell_to(cuts, cells, cut, end) >= 0)
    return 0;
  const CharCell *l = st.piece[0], *x = st.piece[1], *r = st.piece[2];
  const int top = std::min({l->top, x->top, r->top}), bottom = std::max({l->bottom, x->bottom, r->bottom});
  const int height = bottom - top;
  if (height <= 0 || 2 * st.span < 3 * height || 2 * st.span > 5 * height) return 0;
  for (const CharCell *c : {l, x, r})
    if (8 * (c->top - top) > height || 8 * (bottom - c->bottom) > height) return 0;
  const int sl = reads_within_margin(l, {'(', '[', '{'});
  const int sx = reads_within_margin(x, {'x', 'X'});
  const int sr = reads_within_margin(r, {')', ']', '}'});
  if (sl >= CANDIDATE_NO_SCORE || sx >= CANDIDATE_NO_SCORE || sr >= CANDIDATE_NO_SCORE) return 0;
  const int c = cell_behind_head(cuts, cells, cut, end, top, bottom);
  if (c < 0) return -1;
  const uint16_t oo[2] = {o, o};
  CharCell *cell = cell_at(cells, c);
  add_reading(&cell->candidates, oo, 2, std::max({sl, sx, sr}), 0, 0, height);
  cell_take_best(cell);
  return 1;
}

int rule_letter_from_strokes(RecordPool *cuts, int cut, int end, RecordPool *cells, int merged_cell) {
  if (cuts == nullptr || cells == nullptr || cut < 0 || end < 0 || merged_cell < 0) return -1;
  Stretch st;
  if (!load_letter_stretch(cuts, cells, cut, end, &st)) return 0;
  const int top = st.top, bottom = st.bottom, height = bottom - top;
  // Every piece but specks reads best as one stroke, and the strokes stand on one line.
  int strokes = 0, worst = 0, lowest = bottom, highest = top;
  for (int i = 0; i < st.count; ++i) {
    const CharCell *c = st.piece[i];
    if (is_speck(c, height)) continue;
    const uint16_t *t = c->candidates.count > 0 ? candidates_string(&c->candidates, 0) : nullptr;
    if (t == nullptr || t[0] == 0 || t[1] != 0 || !(is_stroke(t[0]) || reads_tall_mark(c, height))) return 0;
    ++strokes;
    worst = std::max<int>(worst, c->candidates.score[0]);
    lowest = std::min<int>(lowest, c->bottom);
    highest = std::max<int>(highest, c->bottom);
  }
  if (strokes < 2 || 8 * (highest - lowest) > height) return 0;
  // The whole's best reading that is a letter.
  const CharCell *m = cell_at(cells, merged_cell);
  for (int k = 0; k < m->candidates.count && k < CANDIDATES_MAX; ++k) {
    const uint16_t *t = candidates_string(&m->candidates, k);
    if (t == nullptr || t[0] == 0 || t[1] != 0) continue;
    const uint16_t code = t[0];
    if (!((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'))) continue;
    if (m->candidates.score[k] > kBowlScore || m->candidates.score[k] <= worst) return 0;
    CandidateRecord reading = empty_record();
    add_reading(&reading, &code, 1, worst, m->candidates.margin_a[k], m->candidates.margin_b[k], height);
    return merge_into_cell(cells, merged_cell, reading);
  }
  return 0;
}

int rule_open_letter_from_stroke(RecordPool *cuts, int cut, int end, RecordPool *cells, int merged_cell) {
  if (cuts == nullptr || cells == nullptr || cut < 0 || end < 0 || merged_cell < 0) return -1;
  Stretch st;
  if (!load_letter_stretch(cuts, cells, cut, end, &st)) return 0;
  const int height = st.bottom - st.top;
  // The left stroke: the bow, most of the letter's height, read as a left bracket, slash or mark.
  const CharCell *bow = st.piece[0];
  const uint16_t *t = bow->candidates.count > 0 ? candidates_string(&bow->candidates, 0) : nullptr;
  if (t == nullptr || t[0] == 0 || t[1] != 0 || 4 * (bow->bottom - bow->top) < 3 * height) return 0;
  const bool left_stroke = t[0] == '(' || t[0] == '[' || t[0] == '{' || t[0] == '\\' || t[0] == '|';
  if (!left_stroke && !reads_tall_mark(bow, height)) return 0;
  // Beside it only the ends of the letter's arcs: pieces no taller than half of it.
  int worst = bow->candidates.score[0], ends = 0;
  for (int i = 1; i < st.count; ++i) {
    const CharCell *c = st.piece[i];
    if (cell_is_noise(c)) continue;
    if (2 * (c->bottom - c->top) > height || c->candidates.count <= 0) return 0;
    worst = std::max<int>(worst, c->candidates.score[0]);
    ++ends;
  }
  if (ends == 0) return 0;
  // c and e, as the whole reads them, both raised, keeping their order.
  const CharCell *m = cell_at(cells, merged_cell);
  int kc = -1, ke = -1;
  const bool hc = has(m, 'c', &kc), he = has(m, 'e', &ke);
  if (!hc && !he) return 0;
  const int sc = hc ? m->candidates.score[kc] : CANDIDATE_NO_SCORE;
  const int se = he ? m->candidates.score[ke] : CANDIDATE_NO_SCORE;
  const int best = std::min(sc, se);
  if (best > kOpenLetterScore || best <= worst) return 0;
  CandidateRecord readings = empty_record();
  for (const auto &[code, k, score] : {std::tuple<uint16_t, int, int>{'c', kc, sc}, {'e', ke, se}}) {
    uint16_t allowed_code = 0;
    if (k < 0 || score - best > kArcMargin || !allowed(code, &allowed_code)) continue;
    add_reading(&readings, &allowed_code, 1, worst + score - best, m->candidates.margin_a[k], m->candidates.margin_b[k],
                height);
  }
  if (readings.count == 0) return 0;
  return merge_into_cell(cells, merged_cell, readings);
}

int rule_merge_pair_cyrillic_greek(RecordPool *cuts, int cut, RecordPool *cells) {
  Group g;
  const int loaded = load_group(cuts, cells, cut, 2, &g);
  if (loaded <= 0) return loaded;
  const CharCell *a = cell_at(cells, g.cell[0]), *b = cell_at(cells, g.cell[1]);
  const int h = g.height, span = g.span;
  // 1. The yery: a soft sign and a stroke.
  int j = 0;
  if ((allowed(CODE_YERY_CAPITAL) || allowed(CODE_YERY)) &&
      first_of(a, {CODE_SOFT_SIGN, CODE_SOFT_SIGN_CAPITAL, 'b'}, &j) != 0) {
    const int ah = ink_height(a);
    if (2 * h >= span && 8 * std::abs(b->top - a->top) <= ah && 8 * std::abs(b->bottom - a->bottom) <= ah) {
      if (!allowed('I') && !allowed(CODE_BYELORUSSIAN_I) && !allowed(CODE_STROKE) && !allowed('l')) return 0;
      if (first_of(b, {'I', CODE_BYELORUSSIAN_I, CODE_STROKE, 'l'}, nullptr) != 0) {
        uint16_t target = 0;
        if (!allowed(CODE_YERY, &target)) allowed(CODE_YERY_CAPITAL, &target);
        CandidateRecord reading = empty_record();
        add_reading(&reading, &target, 1, a->candidates.score[j], a->candidates.margin_a[j],
                    a->candidates.margin_b[j], h);
        const int written = write_pair_cell(cuts, cells, g, reading);
        if (written != 1) return written;
        // The stroke alone no longer reads as sure as the yery.
        CharCell *stroke = cell_at(cells, g.cell[1]);
        for (int k = 0; k < stroke->candidates.count && stroke->candidates.score[k] == 0; ++k)
          stroke->candidates.score[k] = 1;
        if (stroke->candidates.count > 0) stroke->score = static_cast<int16_t>(stroke->candidates.score[0]);
        return 1;
      }
    }
  }
  // 2. A Greek capital with tonos: an apostrophe before the letter.
  const int bh = ink_height(b);
  const auto placed = [&](const CharCell *mark) { return bh >= 8 * (mark->top - b->top) && b->bottom >= 2 * mark->bottom; };
  if (!has(a, CODE_APOSTROPHE) || !placed(a)) return 0;
  const int before = static_cast<const PoolLinks *>(pool_record(cuts, cut))->prev;
  if (before >= 0) {
    const int p = cut_at(cuts, before)->first_cell;
    if (p >= 0 && has(cell_at(cells, p), CODE_APOSTROPHE) && !placed(cell_at(cells, p))) return 0;
  }
  struct Target {
    uint16_t code;
    uint16_t bases[4];
  };
  static const Target kTargets[] = {
      {0x386, {0x391, 'A', 0, 0}},         {0x388, {0x395, 'E', 0, 0}},
      {0x389, {0x397, 'H', 0, 0}},         {0x38A, {0x399, CODE_STROKE, 'I', 'l'}},
      {0x38C, {0x39F, 0x3BF, 'O', 'o'}},   {0x38E, {0x3A5, 'Y', 'y', 0}},
      {0x38F, {0x3A9, 0, 0, 0}}};
  CandidateRecord readings = empty_record();
  for (const Target &t : kTargets) {
    uint16_t code = 0;
    if (!allowed(t.code, &code)) continue;
    int k = -1;
    for (uint16_t base : t.bases)
      if (base != 0 && has(b, base, &k)) break;
    if (k < 0) continue;
    add_reading(&readings, &code, 1, b->candidates.score[k], b->candidates.margin_a[k], b->candidates.margin_b[k], bh);
  }
  if (readings.count == 0) return 0;
  return write_pair_cell(cuts, cells, g, readings);
}

}  // extern "C"
