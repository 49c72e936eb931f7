/*
 * lookalike_choice.cpp: letter or digit form of a look-alike cell, from its neighbours.
 *
 *   cell_choose_by_context, alt_ambiguity_class, alt_single_class, cell_choose_look_alike,
 *   cell_choose_by_neighbours, cell_refine_i, cell_in_hyphen_word, cell_before_hyphen_word,
 *   cell_unit_context, text_unit_class, stem_bands_measure, stem_height_class, bullet_fits_band,
 *   line_settle_stems
 *
 * Notes
 *  1. Families: the code that names the ambiguity of the cell's reading. Family 1 (the dotless
 *     stroke) chooses among "I", "l" and "1"; 49 and 108 ("1", "l") between "l" and "1"; 79 and
 *     48 ("O", "0") and 111 ("o", "0") between the round letter and the digit; 90 and 50 ("Z",
 *     "2"); 83 and 53 ("S", "5"); 2 ("g", "9").
 *  2. The neighbours decide through the context walk of the line: a digit on the side read gives
 *     the digit form, a letter the letter form. Reading both sides, a digit form needs digits on
 *     both; reading one side, a digit before the cell is enough.
 *  3. The alphabet-run test: a stroke between the letters g, h and j, k stands for "i" ("I"); one
 *     between j, k and m, n for "l" (lists of letters written out in order).
 *  4. A letter stroke is refined by the letters around it: among capitals it is "I", after a
 *     letter and before a small letter it is "l".
 *  5. Stem heights. In light print an f loses its hook and a t its bar, and the recogniser then
 *     reads f, t and l alike (scores 0 apart). The height of the stem still tells them: an f's
 *     and an l's top reach the ascender line, a t's stops between it and the x-height line (at
 *     300 dpi in a 10 point face the ascender line lies about 8 pixels over the x-height line;
 *     an f's top 1-2 pixels under it, a t's 5-6). The lines are measured from the boxes of the
 *     neighbouring characters on the same baseline whose texts are letters of known height, as
 *     medians, so that a broken or misread neighbour does not move them. A stem within a quarter
 *     of the band of the ascender line is tall; one at least half the band under it and a
 *     quarter of the band over the x-height line is short; anything between is left alone. The
 *     written letter is changed only to a reading of the cell's shape that scores within
 *     kStemMargin of its best, so that a cell the recogniser reads surely keeps its letter. A
 *     brace written for a tall stem standing on the baseline (a brace reaches under it) becomes
 *     the f the shape offers. A comma or apostrophe written for a short stem that stands on the
 *     baseline (no mark is that tall and that low) becomes the t the shape offers within
 *     kMarkMargin: the mark's own reading is wrong there whatever its score.
 *  6. Small print. A "0" whose top lies on the x-height line (within a quarter of the band) and
 *     which stands on the baseline, in a word whose other characters are letters, is an "o": a
 *     lining zero is as tall as the capitals. The shape may have lost the o from its readings at
 *     that size, so the letter is written whether the shape offers it or not. Then a "1" in a
 *     word of letters whose stem does not reach the ascender line becomes the t the shape
 *     offers within kStemMargin: at 7 points a t's top and a figure's lie too close to tell the
 *     two by height alone, but no figure one stands inside a word of letters.
 *  7. Figures at the small letters' height. A figure from 3 to 9 whose top lies on the x-height
 *     line (within a quarter of the band) and which stands on the baseline is no figure: lining
 *     figures are as tall as the capitals, and of the old-style ones 6 and 8 rise to the
 *     ascender line and 3, 4, 5, 7 and 9 reach under the baseline. Nor is a dollar sign there,
 *     whose stroke rises over the capitals and reaches under the baseline. In a word with no
 *     other figure (or standing alone) such a cell is written as the best small letter without
 *     ascender or descender its shape offers within kFigureMargin of its best ("Critic8" is
 *     "Critics", "within 8 month" "within a month"); the figure's own reading is wrong there
 *     whatever its score. With no such letter near, the cell keeps its figure. Figures beside it
 *     leave it a letter only when they stand at least half the band taller, as lining figures do
 *     ("18806" is "1880s"); beside figures of its own height it may be one of a number.
 *  8. Bullets. The recogniser has no shape of the bullet sign and reads its round blot as a
 *     period; a period, though, is a quarter of the small letters' height or less and sits on
 *     the baseline, while a bullet is half of it or more and is centred in their band. So a cell
 *     written "." that is at least half as tall as the band of the small letters around it, at
 *     most a quarter taller, about as wide as tall, and whose middle lies within a sixth of the
 *     band of the band's middle, and which stands alone as a word at the start of its line, is
 *     written as the bullet when the page allows it. (In small worn print a comma's blot can be
 *     half the band tall; it stands low. In worn print at 150 dpi a blot inside a word, or an
 *     "a" filled in, can be as large as a bullet; a bullet in a list begins the line.) The band is measured from the small letters whose
 *     boxes reach over the cell's middle row (a bullet need not stand on the baseline, so the
 *     neighbours are not chosen by their bottom).
 */
#include "engine/postproc/lookalike_choice.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/cand.h"
#include "engine/postproc/cell_dispatch.h"
#include "engine/postproc/char_codes.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_context.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/word_variants.h"

using namespace lineutil;

namespace {

bool one_code(const uint16_t *t) { return t != nullptr && t[0] != 0 && t[1] == 0; }

// The short-list entry whose string is the one code c: its alternative, -1 when none.
int shortlist_find(PpSession *s, CandidateList *l, uint16_t c) {
  for (int i = 0; i < cand_shortlist_len(l); ++i) {
    const int k = cand_shortlist_at(l, i);
    if (k < cand_count(l) && text_is(cand_alt_string_quiet(s, l, k), {c})) return k;
  }
  return -1;
}

// A choice through cell_set_choice, only of an allowed code.
bool choose(PpSession *s, LineRecord *line, CandidateList *l, uint16_t code, int kind = 0) {
  if (!allowed(s, code)) return false;
  return cell_set_choice(s, line, l, code, kind) != 0;
}

// A proposal: the cell's decided code, applied by the line's later rules.
void propose(LineRecord *line, uint16_t code) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return;
  c->decided_code = code;
  line->decided_mark = 1;
}

int family_of(uint16_t c) {
  switch (c) {
    case CODE_DOTLESS_I: return 1;
    case 49: return 49;
    case 79: case 111: return 79;
    case 108: return 108;
    default: return 0;
  }
}

uint16_t last_code(const uint16_t *t) {
  const int n = ustr_len(t);
  return n > 0 ? t[n - 1] : 0;
}

// The differences of top, bottom offset and height to the previous neighbour, in size units.
void cell_offsets_from_prev(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  const LineCell *p = line->previous_cell;
  const int u = tol_of(s);
  if (c == nullptr || p == nullptr || is_separator(*p) || u == 0) return;
  c->expected_top_step = static_cast<int16_t>((c->top_relative - p->top_relative) / u);
  c->expected_bottom_step = static_cast<int16_t>((c->bottom_offset - p->bottom_offset) / u);
  c->prev_height_step = static_cast<int16_t>((c->cell_height - p->cell_height) / u);
}

// The cells' texts on one side of the current cell, each read from the cell nearest to it outward.
void side_text(LineRecord *line, int direction, uint16_t *out, int room) {
  int at = 0;
  const int cur = line->cur;
  for (int d = 1; d <= 4 && at < room - 1; ++d) {
    const LineCell *c = cell_at(line, cur + direction * d);
    if (c == nullptr) break;
    if (is_separator(*c)) continue;
    const int n = ustr_len(c->text);
    for (int i = 0; i < n && at < room - 1; ++i) out[at++] = direction < 0 ? c->text[n - 1 - i] : c->text[i];
  }
  out[at] = 0;
}

// The steps that follow a letter form set for families 49 and 108.
void after_letter_form(PpSession *s, CandidateList *l, LineRecord *line, int family) {
  const PpSessionRecord *r = rec_of(s);
  const uint16_t before = line->back_code, after = line->forward_code;
  // 1.
  if (before != 0 && after != 0 && is_upper(s, before) && is_upper(s, after) &&
      (allowed(s, 73) || allowed(s, 921) || allowed(s, 1030))) {
    for (uint16_t c : {uint16_t{73}, uint16_t{921}, uint16_t{1030}}) choose(s, line, l, c);
    return;
  }
  // 2, 3.
  if (before != 0 && after != 0 && pp_language_group(s) == 0) {
    choose(s, line, l, 108);
    return;
  }
  if (line->previous_cell != nullptr && before != 0) return;
  // 4.
  if (cell_before_hyphen_word(s, l, line, family) && is_digit(s, static_cast<uint16_t>(family)) &&
      allowed(s, line->digit_form)) {
    propose(line, line->digit_form);
    return;
  }
  // 5.
  const int lang = r->language;
  if (lang == 1 || lang == 2 || lang == 3 || lang == 6) {
    const uint16_t a = allowed_lower(s, after);
    switch (a) {
      case 'b': case 'd': case 'f': case 'g': case 'h': case 'j': case 'm': case 'n': case 'p': case 's': case 't':
      case 'v':
        choose(s, line, l, 73, 1);
        break;
      default: break;
    }
  }
}

// The alphabet-run test and its choice (note 3); true when it chose.
bool unit_choice(PpSession *s, CandidateList *l, LineRecord *line) {
  const int unit = cell_unit_context(s, line);
  if (unit == UNIT_L && line->next_cell != nullptr && allowed(s, 108)) {
    choose(s, line, l, 108);
    return true;
  }
  if (unit == UNIT_I && allowed(s, 73)) {
    choose(s, line, l, 73);
    return true;
  }
  return false;
}

// Note 5: how far behind the shape's best reading a letter may score and still be written for
// its stem's height (for a mark's cell, kMarkMargin); how many characters on each side give the
// line's bands.
constexpr int kStemMargin = 4;
constexpr int kStemReach = 24;
constexpr int kMarkMargin = 12;

bool tall_letter(uint16_t c) { return c == 'b' || c == 'd' || c == 'h' || c == 'k'; }
bool small_letter(uint16_t c) { return c != 0 && c < 128 && std::strchr("acemnorsuvwxz", c) != nullptr; }

int median(int *v, int n) {
  std::nth_element(v, v + n / 2, v + n);
  return v[n / 2];
}

int alternatives_of(const CandidateList *l) { return std::min(cand_count(l), static_cast<int>(CAND_MAX_ALTERNATIVES)); }

int best_score(const CandidateList *l) {
  int best = -1;
  for (int k = 0; k < alternatives_of(l); ++k) best = best < 0 ? cand_score(l, k) : std::min(best, cand_score(l, k));
  return best;
}

// The first alternative of the shape, in its order, whose text is one of the codes and which
// scores within margin of the shape's best: its index, -1 when none.
int near_alternative(PpSession *s, CandidateList *l, std::initializer_list<uint16_t> codes, int margin = kStemMargin) {
  const int n = alternatives_of(l), best = best_score(l);
  for (int k = 0; k < n; ++k) {
    const uint16_t *t = cand_alt_string_quiet(s, l, k);
    if (!one_code(t) || cand_score(l, k) - best > margin) continue;
    for (const uint16_t c : codes)
      if (t[0] == c) return k;
  }
  return -1;
}

// The one-code characters around a cell in the result tables, with their boxes; their count.
int neighbours_near(PpSession *s, const LineCell &cell, StemNeighbour (&near)[2 * kStemReach]) {
  const PpSessionRecord *r = rec_of(s);
  int count = 0;
  for (int k = cell.code - kStemReach; k <= cell.code + kStemReach; ++k) {
    if (k < 0 || k == cell.code) continue;
    StemNeighbour &nb = near[count];
    uint16_t text[PP_CHAR_TEXT];
    uint16_t attr = 0;
    if (pp_services()->char_box(r->result_tables, k, nb.box) < 0) continue;
    if (pp_char_read(r->result_tables, k, text, &attr) != 0 || !one_code(text)) continue;
    nb.code = text[0];
    ++count;
  }
  return count;
}

// The bands near a cell, from the characters around it in the result tables.
bool bands_near(PpSession *s, const LineCell &cell, StemBands *bands) {
  StemNeighbour near[2 * kStemReach];
  const int count = neighbours_near(s, cell, near);
  return stem_bands_measure(near, count, cell.box[3], cell.box[3] - cell.box[1], bands) != 0;
}

// Note 8, for one cell: true when a period's cell has the size and place of a bullet.
bool settled_bullet(PpSession *s, const LineRecord *line, int i) {
  const LineCell &cell = line->cells[i];
  if (is_separator(cell) || !text_is(cell.text, {'.'}) || !allowed(s, charcodes::kBullet)) return false;
  for (int k : {i - 1, i + 1})
    if (k >= 0 && k < cells_of(line) && !is_separator(line->cells[k])) return false;
  // It begins its line: the character before it does not stand left of it on the same line.
  int16_t before[4];
  if (cell.code > 0 && pp_services()->char_box(rec_of(s)->result_tables, cell.code - 1, before) >= 0 &&
      before[0] < cell.box[0] && before[3] > cell.box[1] && before[1] < cell.box[3])
    return false;
  StemNeighbour near[2 * kStemReach];
  const int count = neighbours_near(s, cell, near);
  return bullet_fits_band(near, count, cell.box) != 0;
}

// Note 6: whether the other cells of the word around cell i are all letters (and there is one).
// With the bands, a "1" whose shape reads t as well and whose stem rises over the x-height line
// counts as a letter.
bool word_of_letters(PpSession *s, const LineRecord *line, int i, const StemBands *bands = nullptr) {
  int letters = 0;
  for (int step : {-1, 1})
    for (int k = i + step; k >= 0 && k < cells_of(line) && !is_separator(line->cells[k]); k += step) {
      const LineCell &c = line->cells[k];
      const bool t_stem = bands != nullptr && text_is(c.text, {'1'}) && list_of(c) != nullptr &&
                          4 * (bands->x_height - c.box[1]) >= bands->x_height - bands->ascender &&
                          near_alternative(s, list_of(c), {'t'}) >= 0;
      if (!t_stem && !ustr_all_letters(s, c.text)) return false;
      ++letters;
    }
  return letters > 0;
}

// Note 6, for one cell: true when a "0" stands at the small letters' height in a word of letters.
bool settled_round(PpSession *s, const LineRecord *line, int i) {
  const LineCell &cell = line->cells[i];
  if (is_separator(cell) || !text_is(cell.text, {'0'}) || !allowed(s, 'o')) return false;
  StemBands bands{};
  if (!bands_near(s, cell, &bands)) return false;
  const int band = bands.x_height - bands.ascender;
  if (4 * iabs(cell.box[1] - bands.x_height) >= band || iabs(cell.box[3] - bands.baseline) > 1) return false;
  return word_of_letters(s, line, i, &bands);
}

// Note 7: how far behind the shape's best reading a small letter may score and still be written for
// a figure at the small letters' height.
constexpr int kFigureMargin = 48;

// Note 7, for one cell: the small letter's alternative, -1 when the cell keeps its text.
int settled_figure(PpSession *s, const LineRecord *line, int i) {
  const LineCell &cell = line->cells[i];
  CandidateList *l = list_of(cell);
  if (l == nullptr || !one_code(cell.text)) return -1;
  if ((cell.text[0] < '3' || cell.text[0] > '9') && cell.text[0] != '$') return -1;
  StemBands bands{};
  if (!bands_near(s, cell, &bands)) return -1;
  const int band = bands.x_height - bands.ascender;
  if (4 * iabs(cell.box[1] - bands.x_height) >= band || iabs(cell.box[3] - bands.baseline) > 1) return -1;
  for (int step : {-1, 1})
    for (int k = i + step; k >= 0 && k < cells_of(line) && !is_separator(line->cells[k]); k += step) {
      const LineCell &other = line->cells[k];
      if (ustr_all_letters(s, other.text)) continue;
      // Lining figures, at least half the band taller than the cell: "1880s".
      if (ustr_all_digits(s, other.text) && 2 * (cell.box[1] - other.box[1]) >= band) continue;
      return -1;
    }
  const int n = alternatives_of(l), best = best_score(l);
  int found = -1;
  for (int k = 0; k < n; ++k) {
    const uint16_t *t = cand_alt_string_quiet(s, l, k);
    if (!one_code(t) || !small_letter(t[0]) || cand_score(l, k) - best > kFigureMargin) continue;
    if (found < 0 || cand_score(l, k) < cand_score(l, found)) found = k;
  }
  return found;
}

// Note 5, for one cell: the changed letter's alternative, -1 when the cell keeps its text.
int settled_stem(PpSession *s, const LineRecord *line, int i) {
  const LineCell &cell = line->cells[i];
  CandidateList *l = list_of(cell);
  if (l == nullptr || !one_code(cell.text)) return -1;
  const uint16_t written = cell.text[0];
  const bool mark = written == ',' || written == '\'';
  if (written != 'f' && written != 'l' && written != 't' && written != '{' && written != '1' && !mark) return -1;
  if (written == '1' && !word_of_letters(s, line, i)) return -1;
  StemBands bands{};
  if (!bands_near(s, cell, &bands)) return -1;
  const int shown = stem_height_class(&bands, cell.box[1]);
  if (written == '1') return shown != STEM_TALL ? near_alternative(s, l, {'t'}) : -1;
  if (shown == STEM_SHORT && (written == 'f' || written == 'l')) return near_alternative(s, l, {'t'});
  if (shown == STEM_TALL && written == 't') return near_alternative(s, l, {'f', 'l'});
  if (shown == STEM_TALL && written == '{' && cell.box[3] <= bands.baseline + 1) return near_alternative(s, l, {'f'});
  if (shown == STEM_SHORT && mark && iabs(cell.box[3] - bands.baseline) <= 1) return near_alternative(s, l, {'t'}, kMarkMargin);
  return -1;
}

}  // namespace

extern "C" {

int stem_bands_measure(const StemNeighbour *neighbours, int count, int bottom, int height, StemBands *out) {
  if (neighbours == nullptr || out == nullptr || count <= 0) return 0;
  const int reach = std::max(2, height / 6);
  int tall[2 * kStemReach], small_tops[2 * kStemReach], small_bottoms[2 * kStemReach];
  int nt = 0, ns = 0;
  for (int k = 0; k < count && k < 2 * kStemReach; ++k) {
    const StemNeighbour &nb = neighbours[k];
    if (iabs(nb.box[3] - bottom) > reach) continue;
    if (tall_letter(nb.code)) tall[nt++] = nb.box[1];
    if (small_letter(nb.code)) {
      small_tops[ns] = nb.box[1];
      small_bottoms[ns++] = nb.box[3];
    }
  }
  if (nt < 2 || ns < 3) return 0;
  const StemBands b{median(tall, nt), median(small_tops, ns), median(small_bottoms, ns)};
  if (b.x_height - b.ascender < 4) return 0;
  *out = b;
  return 1;
}

int bullet_fits_band(const StemNeighbour *neighbours, int count, const int16_t box[4]) {  // note 8
  if (neighbours == nullptr || box == nullptr || count <= 0) return 0;
  const int middle = (box[1] + box[3]) / 2;
  int tops[2 * kStemReach], bottoms[2 * kStemReach];
  int n = 0;
  for (int k = 0; k < count && k < 2 * kStemReach; ++k) {
    const StemNeighbour &nb = neighbours[k];
    if (!small_letter(nb.code) || nb.box[1] > middle || nb.box[3] < middle) continue;
    tops[n] = nb.box[1];
    bottoms[n++] = nb.box[3];
  }
  if (n < 3) return 0;
  const int x_height = median(tops, n), baseline = median(bottoms, n), band = baseline - x_height;
  const int h = box[3] - box[1], w = box[2] - box[0];
  if (band < 6 || 2 * h < band || 4 * h > 5 * band) return 0;
  if (4 * w < 3 * h || 4 * h < 3 * w) return 0;
  // Its middle within a sixth of the band of the band's middle (both doubled here).
  return 6 * iabs(box[1] + box[3] - x_height - baseline) <= 2 * band ? 1 : 0;
}

int stem_height_class(const StemBands *bands, int top) {
  if (bands == nullptr) return STEM_UNKNOWN;
  const int band = bands->x_height - bands->ascender, below = top - bands->ascender;
  if (band < 4) return STEM_UNKNOWN;
  if (4 * below <= band) return STEM_TALL;
  if (2 * below >= band && 4 * (bands->x_height - top) >= band) return STEM_SHORT;
  return STEM_UNKNOWN;
}

int line_settle_stems(PpSession *s, LineRecord *line) {
  if (rec_of(s) == nullptr || line == nullptr) return 0;
  int changed = 0;
  // The rounds first, so that a stem read "1" beside a zero finds a word of letters.
  for (int i = 0; i < cells_of(line); ++i)
    if (settled_round(s, line, i)) {
      text_set1(line->cells[i].text, 'o');
      ++changed;
    }
  for (int i = 0; i < cells_of(line); ++i)
    if (settled_bullet(s, line, i)) {
      text_set1(line->cells[i].text, charcodes::kBullet);
      ++changed;
    }
  for (int i = 0; i < cells_of(line); ++i) {
    LineCell &cell = line->cells[i];
    if (is_separator(cell)) continue;
    int k = settled_figure(s, line, i);
    if (k < 0) k = settled_stem(s, line, i);
    const uint16_t *t = k >= 0 ? cand_alt_string_quiet(s, list_of(cell), k) : nullptr;
    if (t == nullptr || !allowed(s, t[0])) continue;
    text_set1(cell.text, t[0]);
    cell.chosen_alternative = static_cast<uint16_t>(k);
    ++changed;
  }
  return changed;
}

int text_unit_class(const uint16_t *t) {
  int state = 0;
  for (; t != nullptr && *t != 0; ++t) {
    const uint16_t c = *t;
    if (c == 34 || c == 39 || c == 44 || c == 45 || c == 46) continue;
    const uint16_t f = c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c + 32) : c;
    if (state == 0 && f == 'h') state = 1;
    else if (state == 1 && f == 'g') return UNIT_I;
    else if (state == 0 && f == 'k') state = 2;
    else if (state == 2 && f == 'j') return UNIT_L;
    else if (state == 0 && f == 'j') state = 4;
    else if (state == 4 && f == 'k') return UNIT_I;
    else if (state == 0 && f == 'm') state = 3;
    else if (state == 3 && f == 'n') return UNIT_L;
    else return UNIT_NONE;
  }
  return UNIT_NONE;
}

int cell_unit_context(PpSession *, LineRecord *line) {
  if (line == nullptr || line->cur < 3) return UNIT_NONE;
  uint16_t before[4 * PP_CELL_TEXT], after[4 * PP_CELL_TEXT];
  side_text(line, -1, before, 4 * PP_CELL_TEXT);
  side_text(line, 1, after, 4 * PP_CELL_TEXT);
  const int a = text_unit_class(before), b = text_unit_class(after);
  if (a == UNIT_L && b == UNIT_L) return UNIT_L;
  if (a == UNIT_I && b == UNIT_I) return UNIT_I;
  return UNIT_NONE;
}

int cell_in_hyphen_word(PpSession *s, CandidateList *l, LineRecord *line, int family) {
  const LineCell *p = line->previous_cell, *n = line->next_cell;
  if (p == nullptr || n == nullptr || last_code(p->text) != 45) return 0;
  const uint16_t first = n->text[0];
  if (first == 'O' || first == 'l' || first == 'o' || first == 0 || !ustr_all_letters(s, n->text)) return 0;
  if (family == 1) return cand_w498_selected(l) < cand_w474_selected(l) || cand_w498_selected(l) < cand_w522_selected(l);
  const int letter = shortlist_find(s, l, line->letter_form), digit = shortlist_find(s, l, line->digit_form);
  return letter >= 0 && digit >= 0 && cand_mean(l, digit) < cand_mean(l, letter) ? 1 : 0;
}

int cell_before_hyphen_word(PpSession *s, CandidateList *l, LineRecord *line, int family) {
  const LineCell *n = line->next_cell;
  if (line->previous_cell != nullptr || n == nullptr || n->text[0] != 45) return 0;
  bool letters_follow = n->text[1] != 0 && ustr_all_letters(s, n->text + 1);
  if (n->text[1] == 0) {
    const LineCell *after = cell_at(line, static_cast<int>(n - line->cells) + 1);
    letters_follow = after != nullptr && !is_separator(*after) && after->text[0] != 0 && ustr_all_letters(s, after->text);
  }
  if (!letters_follow) return 0;
  if (family == 1) return cand_w474_selected(l) < cand_w498_selected(l) ? 1 : 0;
  const int letter = shortlist_find(s, l, line->letter_form), digit = shortlist_find(s, l, line->digit_form);
  return letter >= 0 && digit >= 0 && cand_mean(l, letter) < cand_mean(l, digit) ? 1 : 0;
}

int cell_choose_by_neighbours(PpSession *s, LineRecord *line, int both_sides) {  // note 2
  LineCell *c = cur_cell(line);
  if (c == nullptr) return NEIGHBOURS_UNDECIDED;
  CandidateList *l = list_of(*c);
  const int cur = line->cur;
  const bool next = line->next_cell != nullptr;
  auto letter = [&]() {
    if (!allowed(s, line->letter_form)) return NEIGHBOURS_UNDECIDED;
    choose(s, line, l, line->letter_form);
    return NEIGHBOURS_LETTER;
  };
  auto letter_after = [&]() {
    if (!next) return letter();
    const int f = line_match_forward(s, line, cur);
    if (f == 1) return NEIGHBOURS_UNDECIDED;
    return letter();
  };
  if (line->previous_cell != nullptr) {
    const int b = line_match_back(s, line, cur);
    if (b == 1) {
      if (both_sides != 0 && next) {
        if (line_match_forward(s, line, cur) != 1) return NEIGHBOURS_UNDECIDED;
        if (allowed(s, line->digit_form)) {
          propose(line, line->digit_form);
          return NEIGHBOURS_DIGIT;
        }
        return letter_after();
      }
      const LineCell *p = line->previous_cell;
      if ((p->flags2 & 0xC0000u) != 0 && c->text[0] == 'O') {
        propose(line, 'O');
        return NEIGHBOURS_UNDECIDED;
      }
      if (cell_in_hyphen_word(s, l, line, line->family) && allowed(s, line->letter_form)) {
        propose(line, line->letter_form);
        return NEIGHBOURS_UNDECIDED;
      }
      if (allowed(s, line->digit_form)) {
        propose(line, line->digit_form);
        return NEIGHBOURS_DIGIT;
      }
      return NEIGHBOURS_UNDECIDED;
    }
    if (b == 8) return letter_after();
    return NEIGHBOURS_UNDECIDED;
  }
  if (!next) return NEIGHBOURS_UNDECIDED;
  const int f = line_match_forward(s, line, cur);
  if (f == 1) {
    if (!allowed(s, line->digit_form)) return NEIGHBOURS_UNDECIDED;
    propose(line, line->digit_form);
    return NEIGHBOURS_DIGIT;
  }
  if (f == 8) return letter();
  return NEIGHBOURS_UNDECIDED;
}

int cell_refine_i(PpSession *s, LineRecord *line) {  // note 4
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(line);
  if (r == nullptr || c == nullptr) return 0;
  CandidateList *l = list_of(*c);
  const uint16_t saved_code = c->decided_code;
  const int16_t saved_mark = line->decided_mark;
  c->decided_code = 0;
  line->decided_mark = 0;
  auto restore = [&]() {
    c->decided_code = saved_code;
    line->decided_mark = saved_mark;
  };
  const bool weak = (r->flags & PPF_FALLBACK_LEXICON) != 0;
  const uint16_t before = line->back_code, after = line->forward_code;
  const bool prev_hyphen = line->previous_cell != nullptr && ustr_ends_with_hyphen(s, line->previous_cell->text);
  if (after == 0) {
    // Without the weak-dictionary flag only a capital before decides; the proposal stays cleared.
    if (is_upper(s, before)) choose(s, line, l, 73, 1);
    else if (weak && is_lower(s, before)) choose(s, line, l, 108, 1);
    else if (weak) restore();
    return 0;
  }
  if (before != 0 && (line->cur == 0 || !prev_hyphen)) {
    if (is_upper(s, before) && is_upper(s, after)) {
      choose(s, line, l, 73);
    } else if ((is_lower(s, before) || is_upper(s, before)) && is_lower(s, after)) {
      const LineCell *n = line->next_cell;
      if (allowed(s, 108) && n != nullptr && (is_letter(s, n->text[0]) || is_digit(s, n->text[0]))) choose(s, line, l, 108);
    } else if (weak) {
      restore();
    }
    return 0;
  }
  if (is_upper(s, after)) choose(s, line, l, 73);
  else if (weak || prev_hyphen) restore();
  return 0;
}

int alt_ambiguity_class(PpSession *s, CandidateList *l, LineRecord *line, const uint16_t *text) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || cand_has_variants(s, l) == 0) return 0;
  int family = 0;
  bool first = true;
  for (int i = 0; text != nullptr && text[i] != 0 && i < PP_CELL_TEXT; ++i) {
    const int f = family_of(text[i]);
    if (f == 0) continue;
    if (family != 0 && f != family) return 0;
    family = f;
    c->replace_marks[i] = 1;
    if (first) line->entry_cursor = static_cast<int16_t>(i + 1);
    else line->entry_cursor2 = static_cast<int16_t>(i);
    first = false;
  }
  return family;
}

int alt_single_class(PpSession *s, CandidateList *l, const uint16_t *text) {
  if (!one_code(text)) return 0;
  const uint16_t code = text[0];
  if (cand_shortlist_len(l) >= 2 && code != CODE_DOTLESS_I) {
    const uint16_t *a = cand_alt_string_quiet(s, l, cand_shortlist_at(l, 0));
    const uint16_t *b = cand_alt_string_quiet(s, l, cand_shortlist_at(l, 1));
    if ((text_is(a, {'I'}) && text_is(b, {'l'})) || (text_is(a, {'l'}) && text_is(b, {'I'}))) return 1;
  }
  return code;
}

void cell_choose_look_alike(PpSession *s, CandidateList *l, LineRecord *line, int family) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || l == nullptr) return;
  // Preparation.
  if (family == 73) {
    const int k = shortlist_find(s, l, 108);
    if (k >= 0 && cand_score(l, k) < 10) family = 1;
  } else if (family == 108 && shortlist_find(s, l, 49) < 0) {
    const int stem = shortlist_find(s, l, CODE_DOTLESS_I);
    if ((stem >= 0 && cand_w498(l, stem) == 0) || shortlist_find(s, l, 73) >= 0) family = 1;
  }
  line->family = static_cast<uint16_t>(family);
  auto forms = [line](uint16_t letter, uint16_t digit) {
    line->letter_form = letter;
    line->digit_form = digit;
  };
  switch (family) {
    case 1: {
      if (unit_choice(s, l, line)) break;
      forms(73, 49);
      const int a = cell_choose_by_neighbours(s, line, 1);
      if (a == NEIGHBOURS_DIGIT) choose(s, line, l, 49);
      else if (a == NEIGHBOURS_LETTER) cell_refine_i(s, line);
      break;
    }
    case 2:
      forms(103, 57);
      cell_choose_by_neighbours(s, line, 1);
      break;
    case 49: case 108:
      if (cand_has_variants(s, l) == 0) break;
      if (unit_choice(s, l, line)) break;
      forms(108, 49);
      if (cell_choose_by_neighbours(s, line, 0) == NEIGHBOURS_LETTER) after_letter_form(s, l, line, family);
      break;
    case 50: case 90: {
      static const uint16_t kZ[] = {90, 0}, k2[] = {50, 0};
      if (cand_class(l) != 2 || !cand_has_both_folded(s, l, kZ, k2)) break;
      forms(90, 50);
      cell_choose_by_neighbours(s, line, 1);
      break;
    }
    case 53: case 83: {
      static const uint16_t k5[] = {53, 0}, kS[] = {83, 0};
      const int k = cand_class(l);
      if (k == 3 || k == 5 || k == 6 || k == 131 || !cand_has_both_folded(s, l, k5, kS)) break;
      forms(83, 53);
      cell_choose_by_neighbours(s, line, 1);
      break;
    }
    case 111:
      if (altrow_w24_selected(s, l) >= altrow_w32_selected(s, l)) {
        forms(111, 48);
        cell_choose_by_neighbours(s, line, 0);
        break;
      }
      [[fallthrough]];
    case 48: case 79:
      forms(79, 48);
      cell_choose_by_neighbours(s, line, 0);
      break;
    default: break;
  }
}

int cell_choose_by_context(PpSession *s, CandidateList *l, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || l == nullptr || rec_of(s) == nullptr) return 0;
  // 1.
  c->decided_code = 0;
  line->back_code = line->forward_code = 0;
  line->entry_cursor = 0;
  line->entry_cursor2 = -1;
  uint16_t text[PP_CELL_TEXT];
  ustr_copy_max(text, cand_selected_string(s, l), PP_CELL_TEXT);
  // 2, 3.
  if (cell_link_neighbours(s, line) == 0) return 0;
  cell_offsets_from_prev(s, line);
  // 4.
  const int n = ustr_len(text);
  int family = 0;
  if (n >= 2) {
    family = alt_ambiguity_class(s, l, line, text);
  } else if (n == 1) {
    family = alt_single_class(s, l, text);
    c->replace_marks[0] = 1;
  }
  if (family == 0) return 0;
  // 5.
  cell_choose_look_alike(s, l, line, family);
  line->family = 0;
  return 0;
}

}  // extern "C"
