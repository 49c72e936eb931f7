/*
 * bracket_group_passes.cpp: the page passes over the line table that look across rows.
 *
 *   page_pass_brackets, brackets_pair_rows, row_fix_open_brace, row_fix_close_brace,
 *   rows_small_caps, row_max_letter_height, row_first_two_heights, row_small_caps_check,
 *   row_to_capitals, page_pass_line_groups, line_group_collect, line_group_row_gaps,
 *   line_group_measure, line_group_decide, line_group_check, line_group_join,
 *   line_group_join_search, span_has_table_tags, span_cancel_spaces, row_mean_char_width
 *
 * Notes
 *  1. Brackets: the cell rules mark a row that opens a bracket without closing it, or closes one
 *     it did not open. A later closing row of the other kind makes the pair disagree; the brace
 *     of the pair becomes the parenthesis when its shape reads the parenthesis better, or no
 *     worse than 48 score points (96 when the parenthesis reading is doubtful, second score
 *     above 128).
 *  2. Small capitals: a short row (1 to 3 items) whose cells all leave the case open, whose first
 *     letter is clearly taller than the second, and whose height stands apart from the
 *     all-capital rows around it, is a word set in small capitals when every letter after the
 *     second is clearly shorter than the first and about as tall as the second. Its letters
 *     after the first become capitals. Not done for the alternative output (option 15), which
 *     keeps the case as read.
 *  3. Line groups: the rows of one text line (at most 128) are a group. The gaps between
 *     characters of each row give the group's usual letter gap M and its spread V; rows that
 *     follow each other with a gap below M + V / 2 are one word cut apart, and are joined when
 *     the dictionary reads the joined text. When the largest letter gap equals M (every row a
 *     single character, or all letters evenly spaced) the whole group is tried as one
 *     letter-spaced word, and kept apart when its characters are narrower than the widest gap
 *     between its rows. Groups of fewer than three rows are left as they are.
 *  4. A joined span is at most 26 items and holds no table tag. Its spaces become the cancelled
 *     word 0x8010 in the layout stream; the last row takes the span, the first row's begin and
 *     block-start marks and its decision flags, and is marked to be run again; the other rows
 *     keep their fields with an item count of 0, which every later pass skips.
 *  5. The item count of a joined row is counted as the line load counts items (characters, and
 *     style toggles after the first counted item) from the first row's start to the end of the
 *     last row, so that loading the joined row stops exactly at the last row's end.
 */
#include "engine/postproc/bracket_group_passes.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_stats.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

constexpr uint16_t kRejectText[2] = {CODE_REJECT, 0};
constexpr uint16_t kCancelled = 0x8010;
constexpr uint32_t kAllMarked = 0x80000;
constexpr uint32_t kAllCapitals = 0x100000;
constexpr uint32_t kStyleA = 0x2000, kStyleMask = 0x6000;
constexpr uint32_t kPending = 0x100 | 0x400;
constexpr uint32_t kSearched = 0x08;
constexpr uint32_t kRerun = 0x40000000, kAddress = 0x80000000;

// Style bits 4-5 of a row: 1 it opens a bracket without its partner, 2 it closes one; bits 6-7
// the bracket's kind.
int bracket_state(const LineEntry &e) { return static_cast<int>((e.style_flags >> 4) & 3); }
int bracket_kind(const LineEntry &e) { return static_cast<int>((e.style_flags >> 6) & 3); }

CandidateList *shape_list(PpSession *s, uint16_t n) {
  const PpSessionRecord *r = rec_of(s);
  const int shape = r != nullptr ? pp_services()->char_shape(r->result_tables, n) : -1;
  return shape >= 0 ? cand_get(shape) : nullptr;
}

bool read_char(PpSession *s, uint16_t n, uint16_t *text, uint16_t *attr) {
  if (pp_char_read(rec_of(s)->result_tables, n, text, attr) == 0) return true;
  pp_error(0xA279);
  return false;
}

bool store_char(PpSession *s, uint16_t n, const uint16_t *text, uint16_t attr) {
  if (pp_char_write(rec_of(s)->result_tables, n, text[0] != 0 ? text : kRejectText, attr) == 0) return true;
  pp_error(0xA278);
  return false;
}

// Walks a row's characters with their texts read: fn(n, text, attribute) answers true to go on.
// False after a read failure (reported).
template <typename Fn>
bool for_each_read_char(PpSession *s, LineEntry *row, Fn fn) {
  bool ok = true;
  for_each_char(s, row, [&](uint16_t n) {
    uint16_t text[PP_CHAR_TEXT] = {0};
    uint16_t attr = 0;
    if (!read_char(s, n, text, &attr)) {
      ok = false;
      return false;
    }
    return fn(n, text, attr);
  });
  return ok;
}

// The brace of a row turned into its parenthesis (note 1): the first character whose text holds
// the brace and whose shape reads the parenthesis decides. 1 changed, 0 not, -1 failure.
int row_fix_brace(PpSession *s, LineEntry *row, uint16_t brace, uint16_t paren) {
  if (rec_of(s) == nullptr || row == nullptr) return 0;
  int result = 0;
  const bool read = for_each_read_char(s, row, [&](uint16_t n, uint16_t *text, uint16_t attr) {
    uint16_t *at = const_cast<uint16_t *>(ustr_chr(text, brace));
    if (at == nullptr) return true;
    CandidateList *l = shape_list(s, n);
    const int kp = l != nullptr ? cand_find_code(s, l, paren) : 0;
    if (kp == 0) return true;
    const int kb = cand_find_code(s, l, brace);
    if (kb == 0) return false;
    const int s1 = cand_score(l, kp - 1), s2 = cand_score2(l, kp - 1), sb = cand_score(l, kb - 1);
    const int limit = s2 > 128 ? 96 : 48;
    if (s1 < sb || iabs(s1 - sb) < limit) {
      *at = paren;
      result = store_char(s, n, text, attr) ? 1 : -1;
    }
    return false;
  });
  return read ? result : -1;
}

// Walks a row's characters whose texts are all letters: fn(code, height, text, attribute)
// answers true to go on. False after a read failure (reported).
template <typename Fn>
bool for_each_letter_char(PpSession *s, LineEntry *row, Fn fn) {
  return for_each_read_char(s, row, [&](uint16_t n, uint16_t *text, uint16_t attr) {
    if (text[0] == 0 || ustr_all_letters(s, text) == 0) return true;
    return fn(n, cand_height(shape_list(s, n)), text, attr);
  });
}

// (smaller x 128 + larger / 2) / larger; 128 when both are 0.
int height_ratio(int x, int y) {
  const int small = std::min(x, y), large = std::max(x, y);
  return large > 0 ? (small * 128 + large / 2) / large : 128;
}

int scaled(int x, int base) { return base > 0 ? (x * 128 + base / 2) / base : 0; }

// Items of the stream positions [start, end) as the line load counts them (note 5).
int span_items(const PpSessionRecord *r, int start, int end) {
  const uint16_t *begin = r->input + 2;
  const uint16_t *stop = begin + std::min<int>(end, r->input[0]);
  const uint16_t *p = begin + std::min<int>(start, r->input[0]);
  int counted = 0;
  while (p < stop) {
    const uint16_t code = pp_stream_step_to(&p, stop, 1, 0, nullptr);
    if (code < 0x8000 || (counted > 0 && (code == 0x8001 || code == 0x800C || code == 0x800D))) ++counted;
  }
  return counted;
}

int largest_row_gap(const LineGroupWork *w) {
  int g = 0;
  for (int i = 1; i < w->group_size; ++i) g = std::max<int>(g, w->row_gap[i]);
  return g;
}

}  // namespace

extern "C" {

/* ---- brackets and small capitals ---- */

int row_fix_open_brace(PpSession *s, LineEntry *row) { return row_fix_brace(s, row, 123, 40); }
int row_fix_close_brace(PpSession *s, LineEntry *row) { return row_fix_brace(s, row, 125, 41); }

int brackets_pair_rows(PpSession *s, LineEntry *rows, int count) {
  if (rec_of(s) == nullptr || rows == nullptr) return 0;
  int fixed = 0;
  LineEntry *open = nullptr;
  for (int i = 0; i < count; ++i) {
    LineEntry &e = rows[i];
    if (e.items == 0) continue;
    if (bracket_state(e) == 1) {
      open = &e;
      continue;
    }
    if (bracket_state(e) != 2 || open == nullptr) continue;
    const int a = bracket_kind(*open), b = bracket_kind(e);
    int result = 0;
    if (a == b) {
      open = nullptr;
    } else if (a == 2 && b == 1) {
      result = row_fix_open_brace(s, open);
      open = nullptr;
    } else if (a == 1 && b == 2) {
      result = row_fix_close_brace(s, &e);
      open = nullptr;
    }
    if (result < 0) return -1;
    fixed += result;
  }
  return fixed;
}

int row_first_two_heights(PpSession *s, LineEntry *row, int *first, int *second) {
  int found = 0, h[2] = {0, 0};
  if (rec_of(s) != nullptr && row != nullptr &&
      !for_each_letter_char(s, row, [&](uint16_t, int height, uint16_t *, uint16_t) {
        h[found++] = height;
        return found < 2;
      }))
    return -1;
  if (first != nullptr) *first = h[0];
  if (second != nullptr) *second = h[1];
  return found;
}

int row_max_letter_height(PpSession *s, LineEntry *row) {
  int largest = 0;
  if (rec_of(s) == nullptr || row == nullptr || row->items == 0) return 0;
  if (!for_each_letter_char(s, row, [&](uint16_t, int height, uint16_t *, uint16_t) {
        largest = std::max(largest, height);
        return true;
      }))
    return -1;
  return largest;
}

int row_small_caps_check(PpSession *s, LineEntry *row) {
  if (rec_of(s) == nullptr || row == nullptr) return 0;
  const int t = tol_of(s);
  int k = 0, e = 0, f = 0;
  bool fits = true;
  if (!for_each_letter_char(s, row, [&](uint16_t, int g, uint16_t *, uint16_t) {
        if (k == 0) e = g;
        else if (k == 1) f = g;
        else fits = scaled(g, e) < 128 - t && iabs(scaled(g, f) - 128) < t;
        ++k;
        return fits && (k > 2 || g != 0);
      }))
    return -1;
  return fits && k >= 2 && e != 0 && f != 0 ? 1 : 0;
}

int row_to_capitals(PpSession *s, LineEntry *row) {
  if (rec_of(s) == nullptr || row == nullptr) return 0;
  bool first_letter = true;
  int stored = 0;
  bool written = true;
  const bool read = for_each_read_char(s, row, [&](uint16_t n, uint16_t *text, uint16_t attr) {
    bool changed = false;
    for (uint16_t *p = text; *p != 0; ++p) {
      if (!is_letter(s, *p)) continue;
      if (first_letter) {
        first_letter = false;
        continue;
      }
      const uint16_t upper = allowed_upper(s, *p);
      changed = changed || upper != *p;
      *p = upper;
    }
    if (changed) {
      if (!store_char(s, n, text, attr)) {
        written = false;
        return false;
      }
      ++stored;
    }
    return true;
  });
  return read && written ? stored : -1;
}

int rows_small_caps(PpSession *s, LineEntry *rows, int count) {
  if (rec_of(s) == nullptr || rows == nullptr) return 0;
  const int t = tol_of(s);
  int changed = 0;
  for (int i = 0; i < count; ++i) {
    LineEntry &row = rows[i];
    if (row.items < 1 || row.items > 3 || (row.layout_flags & kAllMarked) == 0 ||
        (row.layout_flags & (kAllCapitals | LINE_LAST_OF_BLOCK)) != 0)
      continue;
    // 1. The first letter clearly taller than the second.
    int a = 0, b = 0;
    if (row_first_two_heights(s, &row, &a, &b) < 0) return -1;
    if (a == 0 || b == 0 || scaled(b, a) >= 128 - t) continue;
    // 2, 3. The all-capital rows around it.
    int p = 0;
    if ((row.layout_flags & LINE_FIRST_OF_BLOCK) == 0 && i > 0) {
      const LineEntry &previous = rows[i - 1];
      if ((previous.layout_flags & LINE_FIRST_OF_BLOCK) != 0) continue;
      if ((previous.layout_flags & kAllCapitals) != 0 && (p = row_max_letter_height(s, &rows[i - 1])) < 0) return -1;
    }
    const int own = row_max_letter_height(s, &row);
    if (own < 0) return -1;
    LineEntry *next = i + 1 < count ? &rows[i + 1] : nullptr;
    int n = 0;
    if (next != nullptr && (next->layout_flags & kAllCapitals) != 0 && (n = row_max_letter_height(s, next)) < 0)
      return -1;
    // 4. Its height against theirs.
    bool apply = false;
    if (p == 0) {
      if (next == nullptr || (next->layout_flags & LINE_LAST_OF_BLOCK) != 0 ||
          (next->layout_flags & kAllCapitals) == 0 || own == 0 || n == 0)
        continue;
      apply = 128 - height_ratio(own, n) > t;
    } else if (own == 0) {
      continue;
    } else if (n == 0) {
      apply = 128 - height_ratio(own, p) > t;
    } else {
      apply = 128 - height_ratio(own, p) > t && 128 - height_ratio(own, n) > t;
    }
    if (!apply) continue;
    // 5. The letters' heights, then the capitals.
    const int check = row_small_caps_check(s, &row);
    if (check < 0) return -1;
    if (check == 0) continue;
    const int stored = row_to_capitals(s, &row);
    if (stored < 0) return -1;
    changed += stored > 0 ? 1 : 0;
  }
  return changed;
}

int page_pass_brackets(PpSession *s, int row_count) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->line_table == nullptr) return -1;
  LineRecord *rec = pp_line_record(s, 0);
  if (rec == nullptr) return -1;
  std::memset(static_cast<void *>(rec), 0, sizeof *rec);
  const int count = std::clamp<int>(row_count, 0, r->line_count);
  int result = brackets_pair_rows(s, r->line_table, count);
  if (result >= 0 && r->option15 == 0) {
    const int capitals = rows_small_caps(s, r->line_table, count);
    result = capitals < 0 ? -1 : result + capitals;
  }
  pp_line_record_unlock(s, 0);
  return result;
}

/* ---- line groups ---- */

void line_group_collect(PpSession *s, LineGroupWork *w) {
  PpSessionRecord *r = rec_of(s);
  if (w == nullptr) return;
  w->group_size = 0;
  if (r == nullptr || r->line_table == nullptr) return;
  const PpServices *svc = pp_services();
  for (; w->cursor < w->row_total; ++w->cursor) {
    LineEntry &row = r->line_table[w->cursor];
    if (row.items != 0) {
      const int k = w->group_size++;
      w->rows[k] = static_cast<uint16_t>(w->cursor);
      int chars = 0, previous_right = 0, largest = 0, sum = 0;
      int gaps[PP_LINE_CELLS];
      int gap_count = 0;
      for_each_char(s, &row, [&](uint16_t n) {
        int16_t box[4] = {0, 0, 0, 0};
        if (svc->char_box(r->result_tables, n, box) < 0) std::memset(box, 0, sizeof box);
        if (chars == 0) {
          w->first_chars[k] = n;
          w->left[k] = box[0];
        } else if (gap_count < PP_LINE_CELLS) {
          const int gap = std::max(0, box[0] - previous_right);
          gaps[gap_count++] = gap;
          largest = std::max(largest, gap);
          sum += gap;
        }
        w->last_chars[k] = n;
        w->right[k] = box[2];
        previous_right = box[2];
        ++chars;
        return true;
      });
      if (gap_count == 0) {
        w->largest_gap[k] = w->mean_gap[k] = w->spread[k] = -1;
      } else {
        const int mean = (sum + gap_count / 2) / gap_count;
        int squares = 0;
        for (int j = 0; j < gap_count; ++j) squares += (mean - gaps[j]) * (mean - gaps[j]);
        w->largest_gap[k] = static_cast<int16_t>(std::min(largest, 0x7FFF));
        w->mean_gap[k] = static_cast<int16_t>(std::min(mean, 0x7FFF));
        w->spread[k] = static_cast<int16_t>(std::min((squares + gap_count / 2) / gap_count, 0x7FFF));
      }
      w->row_gap[k] = 0;
    }
    if ((row.layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) != 0 || w->group_size == LINE_GROUP_ROWS) break;
  }
}

void line_group_row_gaps(LineGroupWork *w) {
  if (w == nullptr || w->group_size < 3) return;
  for (int i = 1; i < w->group_size; ++i)
    w->row_gap[i] =
        static_cast<int16_t>(std::clamp(w->left[i] - w->right[i - 1], 0, static_cast<int>(LINE_GROUP_GAP_MAX)));
}

void line_group_measure(LineGroupWork *w) {
  if (w == nullptr) return;
  int gaps = 0, spreads = 0, n = 0, largest = 0;
  for (int i = 0; i < w->group_size; ++i) {
    if (w->mean_gap[i] < 0) continue;
    gaps += w->mean_gap[i];
    spreads += w->spread[i];
    largest = std::max<int>(largest, w->largest_gap[i]);
    ++n;
  }
  w->group_mean_gap = n > 0 ? (gaps + n / 2) / n : 0;
  w->group_mean_spread = n > 0 ? (spreads + n / 2) / n : 0;
  w->group_largest_gap = largest;
  for (int i = 0; i < w->group_size; ++i) {
    if (w->mean_gap[i] < 0) w->mean_gap[i] = static_cast<int16_t>(w->group_mean_gap);
    if (w->spread[i] < 0) w->spread[i] = static_cast<int16_t>(w->group_mean_spread);
  }
}

int line_group_check(PpSession *s, LineGroupWork *w, LineRecord *rec, int first, int last) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || w == nullptr || rec == nullptr) return -1;
  for (int i = first; i <= last; ++i) {
    LineEntry *row = &r->line_table[w->rows[i]];
    if (line_load_cells(s, row, rec) < 0 || line_collect_scores(s, row, rec) < 0) return -1;
  }
  int answer = 0;
  for (int i = first; i <= last; ++i) {
    LineEntry &row = r->line_table[w->rows[i]];
    if ((row.layout_flags & kStyleMask) != kStyleA) continue;
    row.layout_flags &= ~kStyleMask;
    if ((row.layout_flags & 0x100u) != 0) answer = 1;
  }
  return answer;
}

int line_group_join_search(PpSession *s, LineEntry *t, LineRecord *rec) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || t == nullptr || rec == nullptr) return -1;
  line_clear(rec);
  t->working = -1;
  t->layout_flags = (t->layout_flags | kSearched) & ~kPending;
  if ((r->flags & PPF_LEXICON) == 0) return 0;
  line_load_cells(s, t, rec);
  const int hits = lex_search_line(s, t, rec, 0, 0xC080, 0, 0);
  t->layout_flags &= ~kPending;
  return hits;
}

int span_has_table_tags(PpSession *s, int start, int end) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr) return 0;
  const uint16_t *begin = r->input + 2;
  const uint16_t *stop = begin + std::clamp<int>(end, 0, r->input[0]);
  for (const uint16_t *p = begin + std::clamp<int>(start, 0, r->input[0]); p < stop;) {
    const int high = pp_stream_step_to(&p, stop, 1, 0, nullptr) >> 8;
    if (high == 0xA5 || high == 0xA6 || high == 0xA7) return 1;
  }
  return 0;
}

int span_cancel_spaces(PpSession *s, int start, int end) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr) return 0;
  uint16_t *begin = r->input + 2;
  const uint16_t *stop = begin + std::clamp<int>(end, 0, r->input[0]);
  int cancelled = 0;
  for (const uint16_t *p = begin + std::clamp<int>(start, 0, r->input[0]); p < stop;) {
    const ptrdiff_t at = p - begin;
    const uint16_t code = pp_stream_step_to(&p, stop, 1, 0, nullptr);
    if (code == 0x81FE || (code & 0xFF00) == 0x9500) {
      begin[at] = kCancelled;
      ++cancelled;
    }
  }
  return cancelled;
}

int row_mean_char_width(PpSession *s, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || rec == nullptr) return 0;
  const PpServices *svc = pp_services();
  int widths[PP_LINE_CELLS];
  int n = 0, sum = 0;
  for (int i = 0; i < cells_of(rec); ++i) {
    int16_t box[4] = {0, 0, 0, 0};
    if (svc->char_box(r->result_tables, rec->cells[i].code, box) < 0) continue;
    widths[n] = std::max(0, box[2] - box[0]);
    sum += widths[n++];
  }
  if (n == 0) return 0;
  const int mean = (sum + n / 2) / n;
  int squares = 0;
  for (int i = 0; i < n; ++i) squares += (widths[i] - mean) * (widths[i] - mean);
  return mean + (squares + n / 2) / n / 2;
}

int line_group_join(PpSession *s, LineGroupWork *w, LineRecord *rec, int first, int last) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr || w == nullptr || rec == nullptr || first >= last) return 0;
  LineEntry *head = &r->line_table[w->rows[first]];
  LineEntry *tail = &r->line_table[w->rows[last]];
  const int start = head->start, end = entry_end_position(r, tail);
  if (end <= start) return 0;
  const int items = span_items(r, start, end);
  if (items > LINE_GROUP_SPAN_MAX || span_has_table_tags(s, start, end) != 0) return 0;
  LineEntry t = *head;
  t.words = nullptr;
  t.word_count = 0;
  t.items = static_cast<uint16_t>(items);
  int result = line_group_join_search(s, &t, rec);
  lines_free_words(s, &t, 1);
  if (result <= 0) return result;
  if (w->all_rows != 0) {
    result = row_mean_char_width(s, rec);
    if (result < largest_row_gap(w)) return 0;
    if (result <= 0) return result;
  }
  if ((rec->search_marks & 0x10) != 0) return result;
  // Note 4.
  span_cancel_spaces(s, start, end);
  tail->start = static_cast<uint16_t>(start);
  tail->items = static_cast<uint16_t>(items);
  const uint32_t begin_bits = LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK;
  tail->layout_flags = (tail->layout_flags & ~begin_bits) | (head->layout_flags & begin_bits);
  tail->decision_flags = (head->decision_flags & ~kAddress) | (tail->decision_flags & kAddress);
  for (int i = first; i <= last; ++i) {
    LineEntry *row = &r->line_table[w->rows[i]];
    lines_free_words(s, row, 1);
    if (i == last) continue;
    row->items = 0;
    row->layout_flags &= ~static_cast<uint32_t>(LINE_BEGINS_TEXT_LINE);
  }
  tail->decision_flags |= kRerun;
  return result;
}

int line_group_decide(PpSession *s, LineGroupWork *w, LineRecord *rec) {
  if (w == nullptr) return 0;
  const int n = w->group_size;
  int threshold = w->group_mean_gap + w->group_mean_spread / 2;
  if (threshold == 0) threshold = 1;
  int result = 0;
  w->all_rows = 0;
  for (int d = 0; d < n;) {
    int e = d;
    if (w->group_largest_gap == w->group_mean_gap) {
      e = n - 1;
      w->all_rows = 1;
    } else {
      while (e + 1 < n && w->row_gap[e + 1] < threshold) ++e;
    }
    if (e > d) {
      const int check = line_group_check(s, w, rec, d, e);
      if (check < 0) return -1;
      if (check == 0) {
        result = line_group_join(s, w, rec, d, e);
        if (result < 0) return result;
      }
    }
    d = e + 1;
  }
  return result;
}

int page_pass_line_groups(PpSession *s, int row_count) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->line_table == nullptr) return -1;
  MemBlock handle = nullptr;
  auto *w = static_cast<LineGroupWork *>(pp_block_new(s->module, &handle, sizeof(LineGroupWork)));
  if (w == nullptr) {
    pp_error(0xB000);
    return -1;
  }
  std::memset(static_cast<void *>(w), 0, sizeof *w);
  LineRecord *rec = pp_line_record(s, 0);
  if (rec == nullptr) {
    pp_block_release(s->module, &handle);
    return -1;
  }
  w->row_total = std::clamp<int>(row_count, 0, r->line_count);
  int result = 0;
  for (w->cursor = 0; w->cursor < w->row_total; ++w->cursor) {
    line_group_collect(s, w);
    if (w->group_size < 3) continue;  // note 3
    line_group_row_gaps(w);
    line_group_measure(w);
    const int joined = line_group_decide(s, w, rec);
    if (joined < 0) {
      pp_error(0xB001);
      result = joined;
      break;
    }
    if (joined != 0) result = joined;
  }
  pp_line_record_unlock(s, 0);
  pp_block_release(s->module, &handle);
  return result;
}

}  // extern "C"
