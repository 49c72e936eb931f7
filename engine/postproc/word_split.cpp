/*
 * word_split.cpp: splitting a line entry that reads as one unknown word into sub-lines.
 *
 *   line_split_words, line_split_try, subline_verify, line_prev_right_edge, line_next_left_edge,
 *   line_measure_gaps, gaps_moments, split_forbidden, line_margin_check, sublines_alloc,
 *   sublines_free, line_split_validate
 *
 * Notes
 *  1. Gaps: each cell's gap runs from its right edge to the next character's left edge (for the
 *     last cell, the first character of the next entry). The line's leading and trailing gaps
 *     to its neighbouring entries are the page's word spacing around it; they are 0 at a line
 *     start or end and where there is no such character.
 *  2. The gap histogram has one count per code: a cell's first code counts at its gap, every
 *     further code (and every code of the last cell but one) at gap 0. A line that was read as
 *     one word although a space is missing has many small gaps and a few large ones: the
 *     histogram is heavy at its low end. The moments weigh the bins by their distance from the
 *     low end (left) and from the high end (right); only a histogram whose right moment wins is
 *     cut at its widest gaps.
 *  3. Attempts, in order: the widest gaps (when the histogram has a hole below them, or its
 *     median lies well below them); the split positions the dictionary finds (checked by letter
 *     patterns and gaps); the letter pairs that stand for ligatures or a lost space (f before a
 *     capital, "wY", f, t, y before j, t, y). The first attempt whose pieces are kept ends the
 *     split. A line that the dictionary knows as one word ("often", "everything") is not cut at
 *     its letter pairs, although both halves may be words. A failed attempt reloads the line and measures its gaps again, so that the next
 *     attempt starts from the line as it was.
 *  4. Every piece is searched in the dictionary as a word of its own; a piece that fails is split
 *     again in the same way (it has fewer cells than its line, so this ends). The pieces are kept
 *     when every piece is a word (unless the split was made at wide gaps), or when enough of
 *     them look like words by their gaps and their first and last codes.
 *  5. The pieces are verified in the session's second line record (the first without a
 *     dictionary); what is kept of each piece is taken when it is loaded, before a nested split
 *     reuses that record.
 *  6. The session's splitting flag is set while the passes run and put back as it was after
 *     them, so that a nested split leaves it set for its caller.
 *  7. A split that is not kept gives the line's characters back to the result table without the
 *     space mark (attribute 0x100); a character without text reads as the reject code.
 */
#include "engine/postproc/word_split.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_dictionary.h"
#include "engine/postproc/cell_geometry.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_context.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

constexpr int kGapBins = 1024;
constexpr int kGapClamp = 500;
constexpr int kEdgeClamp = 510;
constexpr uint16_t kReject = 31;
constexpr uint16_t kInternalI = 1;

bool lexicon_on(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && (r->flags & PPF_LEXICON) != 0;
}

// The work of one split: the histogram and what its shape said.
struct SplitWork {
  uint16_t bins[kGapBins];
  int largest;
  bool right_heavy;
  bool whole_word;  // the dictionary knows the line as one word
};

// ---- the layout stream ----

bool counted_toggle(uint16_t code) { return code == 0x8001 || code == 0x800C || code == 0x800D; }

// The characters of an entry's stretch (as the line load reads them): fn(character, position).
template <typename Fn>
int walk_entry(PpSession *s, const LineEntry *e, Fn fn) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr || e == nullptr) return -1;
  const uint16_t *base = r->input + 2;
  const uint16_t *end = base + r->input[0];
  const uint16_t *p = base + std::min<int>(e->start, r->input[0]);
  int counted = 0;
  while (p < end && counted < e->items) {
    const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
    if (code >= 0x8000) {
      if (counted > 0 && counted_toggle(code)) ++counted;
      continue;
    }
    ++counted;
    if (!fn(code)) break;
  }
  return static_cast<int>(p - base);  // the position after the stretch
}

int char_box(PpSession *s, int n, int16_t box[4]) {
  const PpSessionRecord *r = rec_of(s);
  box[0] = box[1] = box[2] = box[3] = 0;
  if (r == nullptr || n < 0) return -1;
  return pp_services()->char_box(r->result_tables, n, box);
}

// The last character before stream position pos, -1 none: found from the line table's row
// that holds the position (rows begin at a character).
int char_before(PpSession *s, int pos) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr || r->line_table == nullptr || pos <= 0) return -1;
  const LineEntry *rows = r->line_table;
  int lo = 0, hi = r->line_count;  // the first row whose start is at or beyond pos
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (rows[mid].start < pos) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return -1;
  const uint16_t *base = r->input + 2;
  const uint16_t *end = base + std::min<int>(pos, r->input[0]);
  const uint16_t *p = base + std::min<int>(rows[lo - 1].start, r->input[0]);
  int last = -1;
  while (p < end) {
    const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
    if (code < 0x8000) last = code;
  }
  return last;
}

// The first character at or after stream position pos, -1 none.
int char_from(PpSession *s, int pos) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr || pos < 0) return -1;
  const uint16_t *base = r->input + 2;
  const uint16_t *end = base + r->input[0];
  const uint16_t *p = base + std::min<int>(pos, r->input[0]);
  while (p < end) {
    const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
    if (code < 0x8000) return code;
    if (code == 0x81FC) break;
  }
  return -1;
}

// ---- cells and texts ----

const uint16_t *cell_text(const LineRecord *line, int i) {
  static const uint16_t kEmpty[1] = {0};
  return i >= 0 && i < cells_of(line) ? line->cells[i].text : kEmpty;
}
uint16_t first_code(const LineRecord *line, int i) { return cell_text(line, i)[0]; }
uint16_t last_code(const LineRecord *line, int i) {
  const uint16_t *t = cell_text(line, i);
  const int n = ustr_len(t);
  return n > 0 ? t[n - 1] : 0;
}
bool marked(const LineRecord *line, int i) {
  return i >= 0 && i < cells_of(line) && (line->cells[i].flags2 & SPLIT_MARKS) == SPLIT_MARK;
}
void clear_split_bits(LineRecord *line) {
  for (int i = 0; i < cells_of(line); ++i) line->cells[i].flags2 &= ~SPLIT_MARKS;
}
int count_marks(const LineRecord *line) {
  int marks = 0;
  for (int i = 0; i + 1 < cells_of(line); ++i) marks += marked(line, i) ? 1 : 0;
  return marks;
}
bool one_of(uint16_t c, std::initializer_list<uint16_t> set) {
  for (uint16_t x : set)
    if (c == x) return true;
  return false;
}

// The word-end marks, linking-letter bits and first start masks the walks leave on the cells.
void clear_walk_marks(PpSession *s, LineRecord *line) {
  LexState *st = lex_state(s);
  for (int k = 0; k < PP_LINE_CELLS; ++k) {
    if (st != nullptr) st->word_end[k] = 0;
    line->cells[k].flags3 &= ~0x8u;
    line->cells[k].start_mask[0] = 0;
  }
}

// The line loaded afresh with its readings (and its dictionary cells with a dictionary).
int reload_line(PpSession *s, LineEntry *entry, LineRecord *line) {
  line_load_cells(s, entry, line);
  line_read_boxes(s, line);
  line_load_best(s, line);
  if (!lexicon_on(s)) return 1;
  if (line_load_lexcells(s, line, 0) == 0) return 0;
  line_set_trial_lengths(s, line, 0, 0xC000);
  return 1;
}

void clamp_gaps(LineRecord *line) {
  for (int i = 0; i + 1 < cells_of(line); ++i)
    line->cells[i].split_gap = std::clamp<int32_t>(line->cells[i].split_gap, 0, kGapClamp);
}

// ---- the gap histogram ----

// Adds one count per code of a cell: the first at gap g, the others at 0 (note 2).
void add_codes(uint16_t *bins, int g, int codes) {
  if (codes <= 0) return;
  bins[g] = add_sat16(bins[g], 1);
  bins[0] = add_sat16(bins[0], codes - 1);
}

// The bins from the first non-empty one at or below the largest gap G (from 0 when that leaves
// fewer than three bins); answers the ratio and fills the moments.
int histogram_moments(const uint16_t *bins, int largest, uint32_t moments[4]) {
  int c = 0;
  while (c <= largest && bins[c] == 0) ++c;
  if (c > largest || largest - c <= 2) c = 0;
  return gaps_moments(bins + c, largest - c + 1, moments);
}

// Note 2: the distribution is heavy at its low end.
bool skew_allows(const uint16_t *bins, int largest, SplitWork *work) {
  uint32_t m[4];
  histogram_moments(bins, largest, m);
  if (work != nullptr) work->right_heavy = m[0] < m[1] && m[2] < m[3];
  if (m[0] == 0 && m[1] == 0) return false;
  if (m[0] > m[1]) return false;
  if (m[0] == m[1] && m[2] >= m[3]) return false;
  return true;
}

// ---- marking ----

int mark_letter_pairs(PpSession *s, LineRecord *line) {
  const int n = cells_of(line);
  int marks = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const uint16_t a = last_code(line, i), b = first_code(line, i + 1);
    const bool wanted = (a == 'w' && b == 'Y') || (a == 'f' && is_upper(s, b)) ||
                        (one_of(a, {'f', 't', 'y'}) && one_of(b, {'j', 't', 'y'}) && a != b);
    if (!wanted || split_forbidden(s, line, i) != 0) continue;
    if (i > 0 && (line->cells[i - 1].flags2 & SPLIT_MARK) != 0) return 0;
    line->cells[i].flags2 = (line->cells[i].flags2 | SPLIT_MARK) & ~SPLIT_MARK2;
    ++marks;
  }
  return marks + 1;
}

int mark_wide_gaps(PpSession *s, LineRecord *line, int threshold) {
  int marks = 0;
  for (int i = 0; i + 1 < cells_of(line); ++i) {
    if (line->cells[i].split_gap < threshold - 2 || split_forbidden(s, line, i) != 0) continue;
    line->cells[i].flags2 = (line->cells[i].flags2 | SPLIT_MARK) & ~SPLIT_MARK2;
    ++marks;
  }
  return marks + 1;
}

// The capital test of the dictionary split: the first cells' readings.
bool capital_test(PpSession *s, LineRecord *line) {
  const int n = std::min(4, cells_of(line));
  const uint16_t *first[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int k = 0; k < n; ++k) {
    const LexCell *cell = is_separator(line->cells[k]) ? nullptr : lexcell_of(s, line->cells[k].entry);
    if (cell == nullptr || cell->trial_len == 0) return false;
    first[k] = cell->alt[cell->trial[0] & 7].codes;
  }
  if (n == 0) return false;
  auto code = [&](int k) -> uint16_t { return k < n ? first[k][0] : 0; };
  if (!is_upper(s, code(0))) return true;
  for (int k = 1; k < n; ++k)
    if (is_upper(s, code(k))) return true;
  const PpSessionRecord *r = rec_of(s);
  if (r->language != 1 && r->language != 6) return false;
  const bool i_first = code(0) == 'I' || code(0) == kInternalI;
  if (i_first && code(1) == 't' && (code(2) == 'w' || code(2) == 'j')) return true;
  return i_first && code(1) == 'f' && code(2) == 'y';
}

int split_by_dictionary(PpSession *s, LineEntry *entry, LineRecord *line, SplitWork *work) {
  // 1.
  if (!capital_test(s, line)) {
    line->verification = static_cast<int16_t>(add_sat16(static_cast<uint16_t>(line->verification), 1));
    return 0;
  }
  // 2.
  clear_walk_marks(s, line);
  wordstore_clear(s);
  const int found = static_cast<int16_t>(lex_search_dictionary_call(s, entry, line, 0, 0xD000, 0, 0));
  if (found < 0) return found;
  if (found > 0) {
    if (work != nullptr) work->whole_word = true;
    return 0;
  }
  if (line_split_search(s, entry, line, 0) == 0) return 0;
  // 3.
  line->verification = static_cast<int16_t>(add_sat16(static_cast<uint16_t>(line->verification), 1));
  line->split_entry = entry->number;
  return line_split_validate(s, entry, line);
}

// ---- sub-lines ----

SideSlot *slot_of(PpSession *s, const LineEntry *entry) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->side == nullptr || entry == nullptr) return nullptr;
  if (entry->sub_slot == 0 || entry->sub_slot > PP_SIDE_SLOTS) return nullptr;
  return &r->side[entry->sub_slot - 1];
}

// What the verification keeps of one piece (note 5).
struct PieceInfo {
  int cells;
  uint8_t start_kind, end_kind;
};

// The codes of the loaded piece, in order.
int piece_codes(const LineRecord *line, uint16_t *out, int room) {
  int n = 0;
  for (int i = 0; i < cells_of(line); ++i)
    for (const uint16_t *t = line->cells[i].text; *t != 0 && n + 1 < room; ++t) out[n++] = *t;
  out[n] = 0;
  return n;
}

uint8_t start_kind_of(PpSession *s, const uint16_t *t, int n) {
  if (n == 0) return 0;
  const uint16_t a = t[0], b = n > 1 ? t[1] : 0;
  if (a == '"' || (a == '\'' && b == '\'') || is_open_bracket(s, a) != 0) return 255;
  if (is_upper(s, a) && b != 0 && is_lower(s, b)) return 255;
  if (is_upper(s, a) && b == 0) return 127;
  if (is_digit(s, a) && (b == 0 || is_digit(s, b))) return 255;
  return 0;
}

uint8_t end_kind_of(PpSession *s, const uint16_t *t, int n) {
  if (n == 0) return 0;
  const uint16_t z = t[n - 1], y = n > 1 ? t[n - 2] : 0;
  if (z == '"' || z == '\'' || is_close_bracket(s, z) != 0) return 255;
  if (is_digit(s, z) && (y == 0 || is_digit(s, y))) return 255;
  return 0;
}

int verify_piece(PpSession *s, LineEntry *sub, LineRecord *scratch, PieceInfo *info) {
  line_load_cells(s, sub, scratch);
  line_read_boxes(s, scratch);
  line_load_best(s, scratch);
  if (info != nullptr) {
    uint16_t codes[PP_LINE_TEXT];
    const int n = piece_codes(scratch, codes, PP_LINE_TEXT);
    info->cells = cells_of(scratch);
    info->start_kind = start_kind_of(s, codes, n);
    info->end_kind = end_kind_of(s, codes, n);
  }
  if (cells_of(scratch) == 0) return 0;
  clear_walk_marks(s, scratch);
  wordstore_clear(s);
  const int found = static_cast<int16_t>(lex_search_dictionary_call(s, sub, scratch, 0, 0xD000, 0, 0));
  if (found != 0) return found;
  return line_split_words(s, sub, scratch);
}

// The gap moments of a piece: the left edges of its characters and of the next piece's first.
void piece_moments(PpSession *s, const LineEntry *sub, const LineEntry *next, SublineStats *st) {
  const PpSessionRecord *r = rec_of(s);
  uint16_t bins[kEdgeClamp + 1];
  std::memset(bins, 0, sizeof bins);
  int previous_left = 0, previous_codes = 0, largest = 0;
  bool have = false;
  auto step = [&](uint16_t n) {
    int16_t box[4];
    char_box(s, n, box);
    const int shape = pp_services()->char_shape(r->result_tables, n);
    CandidateList *l = shape < 0 ? nullptr : cand_get(shape);
    const int codes = l == nullptr ? 0 : ustr_len(cand_text(s, l));
    if (have) {
      const int d = std::clamp(box[0] - previous_left, 0, kEdgeClamp);
      add_codes(bins, d, previous_codes);
      largest = std::max(largest, d);
    }
    previous_left = box[0];
    previous_codes = codes;
    have = true;
    return true;
  };
  walk_entry(s, sub, step);
  if (next != nullptr) {
    const int n = char_from(s, next->start);
    if (n >= 0) step(static_cast<uint16_t>(n));
  }
  st->ratio = static_cast<uint16_t>(histogram_moments(bins, largest, st->moments));
}

int count_good(const SublineStats *st, int count, bool flag, int mode) {
  int I = 0, J = 0, N = 0, S = 0;
  for (int j = 0; j < count; ++j) {
    const SublineStats &p = st[j];
    const int b = p.cells;
    const bool left_heavy = p.moments[0] >= p.moments[1];
    if (mode == SPLIT_WIDE_GAPS && left_heavy) {
      if (flag || b < 2) return 0;
      ++I;
    }
    if (p.result != 0) {
      ++J;
      ++N;
    } else if (mode != SPLIT_WIDE_GAPS || !left_heavy) {
      if (b > 3) {
        if (p.start_kind == 255 && j != 0) ++N;
        else if (p.end_kind == 255 && j != count - 1) ++N;
      } else if (flag) {
        return 0;
      }
    }
    if (b < 2) ++S;
  }
  if (flag && J < 3) return 0;
  if (J < S || (I != 0 && (J <= 1 || I >= J))) return 0;
  return N;
}

// Note 7.
void give_back_characters(PpSession *s, LineEntry *entry) {
  const PpSessionRecord *r = rec_of(s);
  const PpServices *svc = pp_services();
  walk_entry(s, entry, [&](uint16_t n) {
    uint16_t text[16] = {0};
    uint16_t attr = 0;
    if (svc->char_text_attr(r->result_tables, n, text, &attr) < 0) return true;
    text[15] = 0;
    if (text[0] == 0) {
      text[0] = kReject;
      text[1] = 0;
    }
    svc->char_set_text_attr(r->result_tables, n, text, static_cast<uint16_t>(attr & ~0x100u));
    return true;
  });
}

int verify_all(PpSession *s, LineEntry *entry, LineRecord *line, int count, int mode, int a) {
  SideSlot *slot = slot_of(s, entry);
  if (slot == nullptr || slot->entries == nullptr || slot->extra == nullptr) return 0;
  PpModule *m = s->module;
  auto *subs = static_cast<LineEntry *>(m->table.lock(&slot->entries));
  auto *stats = static_cast<SublineStats *>(m->table.lock(&slot->extra));
  const int scratch_index = lexicon_on(s) ? 1 : 0;
  LineRecord *scratch = pp_line_record(s, scratch_index);
  int result = 0, verified = 0;
  count = std::min(count, static_cast<int>(slot->count));
  // The margins are the line's own: taken before a nested split measures its pieces (note 5).
  const int g = line_margin_check(s, entry, line, a);
  if (subs != nullptr && stats != nullptr && scratch != nullptr) {
    // 1.
    for (int j = 0; j < count; ++j) {
      PieceInfo info{0, 0, 0};
      result = verify_piece(s, &subs[j], scratch, &info);
      if (result < 0) break;
      stats[j].result = stats[j].result2 = static_cast<int16_t>(result);
      stats[j].cells = static_cast<uint16_t>(info.cells);
      stats[j].start_kind = j == 0 ? 255 : info.start_kind;
      stats[j].end_kind = j == count - 1 ? 255 : info.end_kind;
      if (result != 0) ++verified;
    }
    if (result >= 0) {
      // 2.
      for (int j = 0; j + 1 < count; ++j) piece_moments(s, &subs[j], &subs[j + 1], &stats[j]);
      if (count > 1) {
        std::memcpy(stats[count - 1].moments, stats[count - 2].moments, sizeof stats[0].moments);
        stats[count - 1].ratio = stats[count - 2].ratio;
      }
      // 3, 4.
      if (mode != SPLIT_WIDE_GAPS && verified == count && count > 0) {
        // every piece is a word: result stays the last piece's
      } else {
        const int good = count_good(stats, count, g == 0, mode);
        if (good == count || (count >= 3 && good >= count / 2)) {
          result = 1;
        } else {
          give_back_characters(s, entry);
          result = 0;
        }
      }
    }
  }
  if (scratch != nullptr) pp_line_record_unlock(s, scratch_index);
  if (stats != nullptr) m->table.unlock(&slot->extra);
  if (subs != nullptr) m->table.unlock(&slot->entries);
  return result;
}

int sublines_try(PpSession *s, LineEntry *entry, LineRecord *line, int mode, int a) {
  const int pieces = count_marks(line) + 1;
  if (sublines_alloc(s, entry, pieces) <= 0) return 0;
  const int written = line_fill_sublines(s, entry, line);
  SideSlot *slot = slot_of(s, entry);
  if (slot != nullptr && written > 0 && written < slot->count) slot->count = written;
  const int result = written > 1 ? verify_all(s, entry, line, written, mode, a) : 0;
  if (result > 0) return result;
  sublines_free(s, entry);
  return result < 0 ? result : 0;
}

int split_passes(PpSession *s, LineEntry *entry, LineRecord *line) {
  SplitWork work{};
  const int n = cells_of(line);
  // 1. Note 2.
  int largest = 0;
  for (int i = 0; i + 1 < n; ++i) {
    LineCell &c = line->cells[i];
    c.split_gap = std::clamp<int32_t>(c.split_gap, 0, kGapClamp);
    add_codes(work.bins, c.split_gap, ustr_len(c.text));
    largest = std::max<int>(largest, c.split_gap);
  }
  if (n > 0) work.bins[0] = add_sat16(work.bins[0], std::max(0, ustr_len(line->cells[n - 1].text) - 1));
  work.largest = largest;
  // 2, 3.
  if (skew_allows(work.bins, largest, &work)) {
    bool hole = false;
    for (int i = 0; i < largest - 2 && !hole; ++i)
      hole = work.bins[i] != 0 && work.bins[i + 1] == 0 && work.bins[i + 2] == 0;
    int margin = 0;
    if (line->lead_gap > 0 && line->trail_gap > 0) margin = std::min(line->lead_gap, line->trail_gap);
    else margin = std::max(line->lead_gap, line->trail_gap);
    const bool hole_try = hole && (margin == 0 || largest >= margin / 2);
    int total = 0;
    for (int i = 0; i <= largest; ++i) total += work.bins[i];
    int median = 0;
    for (int sum = 0; median <= largest; ++median) {
      sum += work.bins[median];
      if (2 * sum > total) break;
    }
    const bool median_try = median < largest - 3 && largest > 3;
    const bool edge_try = largest > 3 && (work.bins[largest - 1] == 0 || work.bins[largest - 2] == 0);
    // The three conditions ask for the same attempt; it is made once.
    if (hole_try || median_try || edge_try) {
      const int r = line_split_try(s, entry, line, largest, largest + 2, &work, SPLIT_WIDE_GAPS);
      if (r != 0) return r;
    }
  }
  // 4.
  if (lexicon_on(s)) {
    line_load_best(s, line);
    const int r = line_split_try(s, entry, line, 0, 0, &work, SPLIT_DICTIONARY);
    if (r != 0) return r;
    line_load_best(s, line);
    line_clear_marks(line);
    line_decide_all(s, entry, line);
  }
  // 5. Note 3: a word the dictionary knows whole is not cut at its letter pairs.
  if (work.whole_word) return 0;
  return line_split_try(s, entry, line, 0, 0, &work, SPLIT_LETTER_PAIRS);
}

// ---- English and French split patterns ----

// The first codes of the line from its first letter, each with the mark after it.
struct PatternText {
  uint16_t x[6];
  bool mark_after[6];
  int cell_of[6];
  int n;
};

PatternText pattern_text(PpSession *s, const LineRecord *line) {
  PatternText p{};
  bool started = false;
  for (int i = 0; i < std::min(5, cells_of(line)) && p.n < 6; ++i) {
    const uint16_t *t = line->cells[i].text;
    const int len = ustr_len(t);
    for (int k = 0; k < len && p.n < 6; ++k) {
      if (!started && !is_letter(s, t[k]) && t[k] != kInternalI) continue;
      started = true;
      p.x[p.n] = t[k];
      p.mark_after[p.n] = k == len - 1 && marked(line, i);
      p.cell_of[p.n] = i;
      ++p.n;
    }
  }
  return p;
}

// 1 accept, 0 reject, -1 a mark removed (the validation fails).
int english_patterns(PpSession *s, LineRecord *line) {
  PatternText p = pattern_text(s, line);
  auto x = [&](int i) -> uint16_t { return i < p.n ? p.x[i] : 0; };
  auto mark = [&](int i) { return i < p.n && p.mark_after[i]; };
  const bool o_first = p.n > 0 && lower_of(s, x(0)) == 'o';
  const bool i_first = x(0) == 'I' || x(0) == kInternalI;
  if (o_first && x(1) == 'f' && mark(1)) {
    if (x(2) == 0 || x(2) == 'f' || (x(2) == 't' && (x(3) == 'e' || x(3) == 't'))) return 0;
    return 1;
  }
  if (i_first && x(1) == 't' && mark(1)) return one_of(x(2), {0, 'j', 'w'}) ? 1 : 0;
  if ((i_first || x(0) == 'i') && x(1) == 'f' && mark(1)) {
    if (one_of(x(2), {0, 'w', 'y'})) return 1;
    if (one_of(x(2), {kInternalI, 'I', 'l'})) return one_of(x(3), {0, '\''}) ? 1 : 0;
    return 0;
  }
  if (i_first && x(1) == 'j' && mark(0)) return 1;
  if (o_first && x(1) == 'f' && x(2) == 't' && x(3) == 'h' && mark(2)) {
    line->cells[p.cell_of[2]].flags2 &= ~SPLIT_MARKS;
    return -1;
  }
  if (x(0) == 'm' && x(1) == 'y' && mark(1)) return one_of(x(2), {0, 'w', 'y'}) ? 1 : 0;
  return 0;
}

// A mark between a cell ending in e, s, d or n and a cell beginning with j.
int french_patterns(LineRecord *line) {
  for (int i = 0; i + 1 < cells_of(line); ++i)
    if (marked(line, i) && one_of(last_code(line, i), {'e', 's', 'd', 'n'}) && first_code(line, i + 1) == 'j')
      return 1;
  return 0;
}

int16_t char_value_of(PpSession *s, const LineRecord *line, int i, bool line_value) {
  const PpSessionRecord *r = rec_of(s);
  int16_t v = 0;
  if (i < 0 || i >= cells_of(line)) return 0;
  const PpServices *svc = pp_services();
  if (line_value) svc->char_line_value(r->result_tables, line->cells[i].code, &v);
  else svc->char_value(r->result_tables, line->cells[i].code, &v);
  return v;
}

bool value_test(PpSession *s, const LineRecord *line, int k) {
  const int n = cells_of(line);
  const int v = char_value_of(s, line, k + 1, false), V = char_value_of(s, line, k + 1, true);
  if (v + 1 < V) return false;
  if (V < v) return true;
  if (iabs(line->cells[k].split_gap) <= 1) return false;
  if (k >= 2 && !marked(line, k - 1) && !marked(line, k + 1) && k + 1 < n - 3 && char_value_of(s, line, k, false) < v &&
      char_value_of(s, line, k + 2, false) < v)
    return true;
  return false;
}

}  // namespace

extern "C" {

int gaps_moments(const uint16_t *v, int n, uint32_t moments[4]) {
  uint64_t sum = 0, left = 0, right = 0, left_sq = 0, right_sq = 0;
  for (int k = 0; k < n; ++k) {
    const uint64_t i = static_cast<uint64_t>(k) + 1, j = static_cast<uint64_t>(n - k), x = v[k];
    sum += x;
    left += i * i * x;
    right += j * j * x;
    left_sq += i * x * x;
    right_sq += j * x * x;
  }
  const uint64_t nn = static_cast<uint64_t>(n > 0 ? n : 0);
  const uint64_t d1 = nn * nn * sum, d2 = nn * sum * sum;
  auto scale = [](uint64_t x, uint64_t d) -> uint32_t {
    const uint64_t q = d == 0 ? x : (x * 128 + d / 2) / d;
    return static_cast<uint32_t>(std::min<uint64_t>(q, 0xFFFFFFFFu));
  };
  moments[0] = scale(left, d1);
  moments[1] = scale(right, d1);
  moments[2] = scale(left_sq, d2);
  moments[3] = scale(right_sq, d2);
  if (moments[1] < moments[0]) return 255;
  if (moments[1] == 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(moments[0]) * 255 + moments[1] / 2) / moments[1]);
}

int line_prev_right_edge(PpSession *s, const LineEntry *entry) {
  if (entry == nullptr) return 0;
  const int n = char_before(s, entry->start);
  int16_t box[4];
  return n >= 0 && char_box(s, n, box) >= 0 ? box[2] : 0;
}

int line_next_left_edge(PpSession *s, const LineEntry *entry) {
  if (entry == nullptr) return 0;
  const int after = walk_entry(s, entry, [](uint16_t) { return true; });
  const int n = after < 0 ? -1 : char_from(s, after);
  int16_t box[4];
  return n >= 0 && char_box(s, n, box) >= 0 ? box[0] : 0;
}

void line_measure_gaps(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (entry == nullptr || line == nullptr) return;
  const int n = cells_of(line);
  line->lead_gap = line->trail_gap = 0;
  if (n == 0) return;
  const int prev = (entry->layout_flags & 0x6000000u) != 0 ? 0 : line_prev_right_edge(s, entry);
  const int next = line_next_left_edge(s, entry);
  if (prev != 0) line->lead_gap = std::max(0, line->cells[0].box[0] - prev);
  if (next != 0 && (entry->layout_flags & 0x9000000u) == 0)
    line->trail_gap = std::max(0, next - line->cells[n - 1].box[2]);
  for (int i = 0; i + 1 < n; ++i) line->cells[i].split_gap = line->cells[i + 1].box[0] - line->cells[i].box[2];
  line->cells[n - 1].split_gap = next != 0 ? next - line->cells[n - 1].box[2] : 0;
}

int split_forbidden(PpSession *s, LineRecord *line, int i) {
  const int n = cells_of(line);
  if (i < 0 || i >= n) return 1;
  uint16_t z = last_code(line, i);
  if (z == '\'') {
    if (!lexicon_on(s) || i < 2) return 1;
    const int16_t cur = line->cur;
    line->cur = static_cast<int16_t>(i);
    cell_try_comma_apostrophe(s, line);
    line->cur = cur;
    z = last_code(line, i);
    if (z == '\'') return 1;
  }
  if (one_of(z, {'(', '-', '/', '[', '{'})) return 1;
  if (i == n - 1) return 0;
  const uint16_t b = first_code(line, i + 1);
  if (is_digit(s, z) && is_digit(s, b)) return 1;
  return one_of(b, {')', ',', '-', '.', '/', ':', ';', ']', '}'}) ? 1 : 0;
}

int line_margin_check(PpSession *s, LineEntry *entry, LineRecord *line, int a) {
  if (line == nullptr) return 0;
  const int lead = line->lead_gap, trail = line->trail_gap;
  if (lead == 0 && trail == 0) return a;
  const int d = lead != 0 && trail != 0 ? std::min(lead, trail) : std::max(lead, trail);
  int w = 0;
  walk_entry(s, entry, [&](uint16_t n) {
    int16_t box[4];
    if (char_box(s, n, box) >= 0) w = std::max(w, box[2] - box[0]);
    return true;
  });
  if (a + 2 * w < d || d / 2 < a) return a;
  return 0;
}

int sublines_alloc(PpSession *s, LineEntry *entry, int count) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->side == nullptr || entry == nullptr || count <= 1) return 0;
  if (entry->sub_slot != 0) sublines_free(s, entry);
  int k = 0;
  while (k < PP_SIDE_SLOTS && (r->side[k].count != 0 || r->side[k].entries != nullptr)) ++k;
  if (k == PP_SIDE_SLOTS) return 0;
  SideSlot &slot = r->side[k];
  PpModule *m = s->module;
  if (pp_block_new(m, &slot.entries, static_cast<size_t>(count) * sizeof(LineEntry)) == nullptr) return 0;
  if (pp_block_new(m, &slot.extra, static_cast<size_t>(count) * sizeof(SublineStats)) == nullptr) {
    pp_block_release(m, &slot.entries);
    return 0;
  }
  m->table.unlock(&slot.entries);
  m->table.unlock(&slot.extra);
  slot.count = count;
  entry->sub_slot = static_cast<uint16_t>(k + 1);
  return count;
}

void sublines_free(PpSession *s, LineEntry *entry) {
  SideSlot *slot = slot_of(s, entry);
  if (entry != nullptr) entry->sub_slot = 0;
  if (slot == nullptr) return;
  PpModule *m = s->module;
  if (slot->entries != nullptr && slot->count > 0) {
    auto *subs = static_cast<LineEntry *>(m->table.lock(&slot->entries));
    if (subs != nullptr) {
      const SideSlot *self = slot;
      for (int k = 0; k < slot->count; ++k) {
        if (subs[k].sub_slot != 0 && slot_of(s, &subs[k]) != self) sublines_free(s, &subs[k]);
        if (subs[k].word_count > 0 && subs[k].words != nullptr) m->table.free(&subs[k].words);
      }
      m->table.unlock(&slot->entries);
    }
  }
  if (slot->entries != nullptr) m->table.free(&slot->entries);
  if (slot->extra != nullptr) m->table.free(&slot->extra);
  *slot = SideSlot{};
}

int line_split_validate(PpSession *s, LineEntry *entry, LineRecord *line) {
  const int n = cells_of(line);
  // 1.
  int L = 0;
  long sum = 0;
  for (int i = 0; i + 1 < n; ++i) {
    L += ustr_len(line->cells[i].text);
    sum += iabs(line->cells[i].split_gap);
  }
  if (L <= 1 || n < 2) return 0;
  const int k = n - 1;
  const int mean = static_cast<int>((sum + L / 2) / L);
  long sq = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const long d = mean - iabs(line->cells[i].split_gap);
    sq += d * d;
  }
  int spread = static_cast<int>((sq + k / 2) / k);
  if (mean < 2 && spread == 0) spread = 1;
  // 2.
  const int language = rec_of(s)->language;
  if (language == 1 || language == 6 || language == 3) {
    line_load_best(s, line);
    const int verdict = language == 3 ? french_patterns(line) : english_patterns(s, line);
    if (verdict > 0) return count_marks(line) + 1;
    if (verdict < 0) return 0;
  }
  // 3.
  int marks = 0;
  for (int i = 0; i + 1 < n; ++i) {
    if (!marked(line, i)) continue;
    ++marks;
    if (split_forbidden(s, line, i) != 0) return 0;
    const int e = iabs(line->cells[i].split_gap);
    if (mean + spread < e) continue;
    if ((entry->layout_flags & 0x6000u) != 0) {
      if ((e == 0 && mean != 0) || n < 9) return 0;
    } else if (n > 15) {
      if ((n < 25 || marks < 4 || e != mean + spread) && !value_test(s, line, i)) return 0;
    } else if (!value_test(s, line, i) || (spread < mean && e != mean + spread)) {
      return 0;
    }
  }
  // 4.
  return count_marks(line) + 1;
}

int line_split_try(PpSession *s, LineEntry *entry, LineRecord *line, int a, int threshold, void *work, int mode) {
  if (s == nullptr || entry == nullptr || line == nullptr) return 0;
  // 1.
  int pieces = 0;
  if (mode == SPLIT_LETTER_PAIRS) {
    pieces = mark_letter_pairs(s, line);
  } else if (mode == SPLIT_WIDE_GAPS) {
    pieces = mark_wide_gaps(s, line, threshold);
  } else {
    pieces = split_by_dictionary(s, entry, line, static_cast<SplitWork *>(work));
    if (pieces < 0) return pieces;
  }
  // 2.
  if (pieces >= 2) {
    const int r = sublines_try(s, entry, line, mode, a);
    if (r != 0) return r;
  }
  // 3. Note 3.
  reload_line(s, entry, line);
  line_measure_gaps(s, entry, line);
  clamp_gaps(line);
  clear_split_bits(line);
  return 0;
}

int subline_verify(PpSession *s, LineEntry *sub, LineRecord *scratch) {
  if (s == nullptr || sub == nullptr || scratch == nullptr) return -1;
  return verify_piece(s, sub, scratch, nullptr);
}

int line_split_words(PpSession *s, LineEntry *entry, LineRecord *line) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || line == nullptr) return 0;
  // 1.
  const WordDictionary *d = lex_current(s);
  const int n = cells_of(line);
  if (d != nullptr && d->type == 137) return 0;
  if (n <= 1) return 0;
  if (r->option15 != 0 && n <= 13 && last_code(line, n - 1) == '-') return 0;
  if ((entry->decision_flags & 0x80000000u) != 0 || (entry->layout_flags & 0x500u) != 0) return 0;
  // 2.
  if (lexicon_on(s) && reload_line(s, entry, line) == 0) return 0;
  if (cells_of(line) <= 1) return 0;
  // 3.
  line_clear_marks(line);
  clear_split_bits(line);
  line_measure_gaps(s, entry, line);
  // 4. Note 6.
  const int32_t was = r->splitting;
  r->splitting = 1;
  const int result = split_passes(s, entry, line);
  r->splitting = was;
  return result;
}

}  // extern "C"
