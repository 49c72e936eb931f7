/*
 * line_stats.cpp: line styles from scores and line values, and bullet marks.
 *
 *   line_collect_scores, line_score_verdict, line_majority_tallied, line_mean_b428,
 *   block_value_stats, page_line_value_classes, page_lines_style, page_bullets,
 *   line_count_flagged
 *
 * Notes
 *  1. Score range: the seventh bounds pair of the session (low, high = T). A line's mean second
 *     score c above 2T/3 is style A, below T/3 plain; in between the counts of well and poorly
 *     scored cells and codes decide, and last the shapes' tallies.
 *  2. Line values: the histogram of the page's line values usually has one cluster of ordinary
 *     lines; a wide empty gap above the page mean separates the lines of the second style.
 *  3. Bullets: a one-item line starting a text line whose character is ".", "*" or the bullet
 *     sign is a bullet; the mark stays only where three or more bullets stand at nearly the same
 *     left edge.
 */
#include "engine/postproc/line_stats.h"

#include <cstring>

#include "engine/postproc/char_codes.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

// Bounds the recursion of lines_style into side tables; an entry met at this depth is scored as an
// ordinary line even when it names a side slot.
constexpr int kMaxSubLineDepth = PP_SIDE_SLOTS;

// Without a session record the range falls back to 0 to 255, so the thresholds derived from it
// still divide sensibly.
int range_high(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? r->bounds[6][1] : 255;
}
int range_low(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? r->bounds[6][0] : 0;
}

// True for a text of symbols without a letter, or of digits alone; null and empty texts answer
// false. line_collect_scores leaves such cells out of the mean and the counts.
bool symbols_or_digits(PpSession *s, const uint16_t *t) {
  if (t == nullptr || t[0] == 0) return false;
  return (ustr_has_letter(s, t) == 0 && ustr_has_symbol(s, t) != 0) || ustr_all_digits(s, t) != 0;
}

// While this holds, page_line_value_classes and page_lines_style return at once and leave the
// style bits and page measures as they are.
bool type137(PpSession *s) { return lex_has_dictionary_type(s, 137) != 0; }

// The first character of an entry's stretch reads exactly ".", "*" or the bullet sign (a period's
// cell that the line passes found of a bullet's size).
bool first_is_bullet(PpSession *s, LineEntry *e, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  // Overwrites the record's cells, so a caller must load the line again before relying on them. A
  // failed character read below counts as no bullet.
  line_load_cells(s, e, line);
  if (cells_of(line) == 0) return false;
  uint16_t t[PP_CHAR_TEXT];
  uint16_t a = 0;
  if (pp_char_read(r->result_tables, line->cells[0].code, t, &a) != 0) return false;
  return text_is(t, {46}) || text_is(t, {42}) || text_is(t, {charcodes::kBullet});
}

// Walks a table of entries, going down into side tables, and stops at the first result whose low
// 16 bits are negative. Otherwise it answers the result of the last line handled, or 0 when there
// was none. Only one-item entries that begin a text line have their bullet bit set or cleared
// here.
int lines_style(PpSession *s, LineEntry *entries, int count, LineRecord *line, int depth) {
  PpSessionRecord *r = rec_of(s);
  int result = 0;
  for (int i = 0; i < count; ++i) {
    LineEntry &e = entries[i];
    if (e.items == 0) continue;
    if (e.items == 1 && (e.layout_flags & LINE_BEGINS_TEXT_LINE) != 0) {
      if (first_is_bullet(s, &e, line)) e.style_flags |= LINE_STYLE_BULLET;
      else e.style_flags &= ~static_cast<uint32_t>(LINE_STYLE_BULLET);
    }
    // sub_slot counts from 1, and 0 means no side table. An entry with a valid slot stands for the
    // lines in it and is not scored itself, even when the slot is empty.
    if (e.sub_slot >= 1 && e.sub_slot <= PP_SIDE_SLOTS && r->side != nullptr && depth < kMaxSubLineDepth) {
      SideSlot &slot = r->side[e.sub_slot - 1];
      if (slot.count > 0 && slot.entries != nullptr) {
        auto *sub = static_cast<LineEntry *>(s->module->table.lock(&slot.entries));
        if (sub != nullptr) {
          // The nested call reuses the same line record. That works because nothing of the outer
          // entry's cells is needed after it returns.
          result = lines_style(s, sub, slot.count, line, depth + 1);
          s->module->table.unlock(&slot.entries);
        }
      }
    } else {
      line_load_cells(s, &e, line);
      // The scores settle the 0x6000 bits of the entry first, so that line_copy_style is called
      // with the line's new style.
      line_collect_scores(s, &e, line);
      result = line_copy_style(s, &e);
    }
    if (static_cast<int16_t>(result) < 0) return result;
  }
  return result;
}

// The longest run of empty bins from `from` up to bin 254 that ends at a used bin.
void longest_gap(const int *h, int from, int *length, int *last) {
  *length = 0;
  *last = -1;
  // Only a used bin closes a run, so empty bins reaching up to 254 without one never count. With
  // bins 10 and 18 used and from = 11, the run 11 to 17 gives length 7 and last 17. Of equal runs
  // the lowest wins; with no run the answer is 0 and -1.
  int run = 0;
  for (int b = std::max(from, 0); b <= 254; ++b) {
    if (h[b] == 0) {
      ++run;
      continue;
    }
    if (run > *length) {
      *length = run;
      *last = b - 1;
    }
    run = 0;
  }
}

// Compares the whole two-bit field, so an entry that also has 0x10000 set is not style B.
bool style_b(const LineEntry &e) { return (e.layout_flags & 0x18000u) == 0x8000u; }

}  // namespace

extern "C" {

// Cells without a shape do not vote. A shape counts as tallied when its tally exceeds a third of
// its occurrences, in whole numbers, and more than half of the cells must be: 2 of 3 pass, 2 of 4
// do not.
int line_majority_tallied(PpSession *s, LineRecord *line) {
  int cells = 0, tallied = 0;
  for (int i = 0; i < cells_of(line); ++i) {
    CandidateList *l = list_of(line->cells[i]);
    if (l == nullptr) continue;
    ++cells;
    if (tally_w0_selected(s, l) > cand_occurrences(l) / 3) ++tallied;
  }
  return cells > 0 && (tallied * 2 > cells || (cells == 1 && tallied == 1)) ? 1 : 0;
}

// The tests run from clear to doubtful, and the first that decides wins. With t = 255, m is 128: a
// mean from 171 up is style A, one below 85 plain, and 85 to 170 goes on to the counts.
int line_score_verdict(PpSession *s, LineRecord *line, const ScoreCounts *k, int c) {  // note 1
  const int t = range_high(s);
  const int m = (t + 1) / 2;
  if (c > 2 * t / 3) return 1;
  if (c < t / 3) return 0;
  if (k->low > 0 && k->high == 0 && c < m) return 0;
  if (k->low == 0 && k->high > 0 && c > m) return 1;
  // Needs at least three cells and a mean above the middle; shorter or lower lines go straight to
  // the tallies.
  if (k->cells > 2 && c > m) {
    if (k->u == 0 && k->v == 0) return 0;
    // Parameter 23 weighs u against v in 128ths: at 128 u must reach v, at 64 it must be twice v.
    // If this fails with both counts present, the mean must exceed the middle by more than 16,
    // else the tallies decide.
    if (k->u * param_a(s, 23) >= k->v * 128) return 1;
    if (k->u > 0 && k->v > 0) {
      if (c > m + 16) return 1;
    } else {
      return 0;
    }
  }
  return line_majority_tallied(s, line);
}

// Gathers the scores of the line's chosen alternatives, reduces them to a mean and writes the
// verdict into the entry's 0x6000 bits. The answer is 0 in every case, so callers learn the style
// from the entry.
int line_collect_scores(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (entry == nullptr || line == nullptr || rec_of(s) == nullptr) return 0;
  const int t = range_high(s), low = range_low(s);
  ScoreCounts k{};
  int minimum = 0x7FFF, maximum = -1, sum = 0;
  for (int i = 0; i < cells_of(line); ++i) {
    LineCell &cell = line->cells[i];
    CandidateList *l = list_of(cell);
    if (l == nullptr) continue;
    const uint16_t *text = cand_text(s, l);
    if (symbols_or_digits(s, text)) continue;
    // A reject ends the gathering, but the cells before it still count toward the verdict.
    if (text_has(text, CODE_REJECT)) break;
    const int e = cand_score2(l, cell.chosen_alternative);
    cell.score2 = static_cast<uint8_t>(e);
    line->per_cell_a[i] = static_cast<int16_t>(e);
    if (e > 2 * t / 3) ++k.high;
    else if (e < t / 3) ++k.low;
    else ++k.middle;
    // u and v count codes, not cells: a cell reading two letters adds two here but only one to the
    // mean. A score of exactly 128 goes to neither.
    for (const uint16_t *c = text; c != nullptr && *c != 0; ++c) {
      if (e > 128) ++k.u;
      if (e < 128) ++k.v;
      if (e >= 65 && e <= 191) ++k.w;
    }
    minimum = std::min(minimum, e);
    maximum = std::max(maximum, e);
    sum += e;
    ++k.cells;
  }
  bool style = false;
  if (k.cells > 0) {
    int c = sum / k.cells;
    // A mean near the middle says little, so the extremes may replace it. With t = 255 this covers
    // means 112 to 142: a top score of 255, with the lowest not at low + 16, moves c to 255 and
    // makes the line style A.
    if (t / 2 - 16 < c && c < t / 2 + 16) {
      if (maximum != t && minimum == low + 16) c = low;
      else if (maximum == t && minimum != low + 16) c = t;
    }
    style = line_score_verdict(s, line, &k, c) != 0;
  }
  // The field is rewritten on each run, so an earlier style does not survive; a line with no
  // counted cell ends up plain.
  if (style) entry->layout_flags = (entry->layout_flags | 0x2000u) & ~0x4000u;
  else entry->layout_flags &= ~0x6000u;
  return 0;
}

// Commas and cells without a shape are left out. The mean is rounded up, so values 10 and 11 give
// 11; an empty line gives 0.
int line_mean_b428(PpSession *s, LineRecord *line) {
  int count = 0, sum = 0;
  for (int i = 0; i < cells_of(line); ++i) {
    const LineCell &c = line->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr || text_is(c.text, {44})) continue;
    ++count;
    sum += cand_b428(l);
  }
  (void)s;
  return count > 0 ? (sum + count - 1) / count : 0;
}

// With a block, covers its rows, cut off at the table's end, and stores into the block; with null,
// covers the whole page and stores into page_measures. Lines of value 0 are left out, and if no
// others exist both results are 0.
void block_value_stats(PpSession *s, LineBlock *block, LineEntry *entries) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entries == nullptr) return;
  const int first = block != nullptr ? block->first_row : 0;
  const int last = block != nullptr ? std::min<int>(block->first_row + block->row_count, r->line_count) : r->line_count;
  long sum = 0;
  int k = 0;
  for (int i = first; i < last; ++i) {
    if (entries[i].line_value == 0) continue;
    sum += entries[i].line_value;
    ++k;
  }
  int mean = 0, variance = 0;
  if (k > 0) {
    // Adding half the count rounds to the nearest whole number: values 3 and 4 give (7 + 1) / 2 =
    // 4.
    mean = static_cast<int>((sum + k / 2) / k);
    long squares = 0;
    for (int i = first; i < last; ++i) {
      if (entries[i].line_value == 0) continue;
      const long d = entries[i].line_value - mean;
      squares += d * d;
    }
    variance = static_cast<int>((squares + k / 2) / k);
    if (variance == 0 && mean <= 1) variance = 1;
  }
  if (block != nullptr) {
    block->value_mean = static_cast<uint16_t>(mean);
    block->value_variance = static_cast<uint16_t>(variance);
  } else {
    r->page_measures[0] = static_cast<uint16_t>(mean);
    r->page_measures[1] = static_cast<uint16_t>(variance);
  }
}

// Expects the page mean in page_measures[0] and replaces it with the threshold, so
// block_value_stats with a null block must run before each call.
int page_line_value_classes(PpSession *s) {  // note 2
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->line_table == nullptr || type137(s)) return 0;
  LineEntry *table = r->line_table;
  const int n = r->line_count;
  // 1.
  int h[256] = {0};
  for (int i = 0; i < n; ++i)
    if (table[i].items > 0 && word_is_marked(s, &table[i]) == 0) ++h[table[i].line_value];
  // 2.
  int b = std::min<int>(r->page_measures[0], 255);
  while (b > 0 && h[b] == 0) --b;
  while (b < 255 && h[b] != 0) ++b;
  // b has moved past the cluster at or below the mean to an empty bin. With bins 20 to 24 used, a
  // mean of 22 and the next used bin at 40, b is 25, the gap is 15 long and t is 39.
  int g = 0, t = -1;
  longest_gap(h, b, &g, &t);
  // 3.
  int threshold = 255, companion = 255;
  // A gap of 11 or more bins is enough alone. One of 8 to 10 counts only if a second gap of at
  // least 7 lies above it, and then the upper gap gives the threshold. Otherwise both values stay
  // 255, meaning none.
  if (g > 10) {
    threshold = t;
    companion = 0;
  } else if (g > 7) {
    int g2 = 0, t2 = -1;
    longest_gap(h, t, &g2, &t2);
    if (g2 >= 7) {
      threshold = t2;
      companion = 0;
    }
  }
  r->page_measures[0] = static_cast<uint16_t>(threshold);
  r->page_measures[1] = static_cast<uint16_t>(companion);
  // 4.
  if (companion != 255) {
    // The threshold is itself an empty bin, the last of its gap, so >= takes in just the lines
    // above the gap.
    for (int i = 0; i < n; ++i)
      if (table[i].items > 0 && word_is_marked(s, &table[i]) == 0 && table[i].line_value >= threshold)
        table[i].layout_flags |= 0x8000u;
  }
  // 5. Short lines between or beside lines of the second style.
  for (int i = 0; i < n; ++i) {
    LineEntry &e = table[i];
    if (e.items == 0 || e.items > 2 || style_b(e) || word_is_marked(s, &e) != 0) continue;
    const bool last = (e.layout_flags & (LINE_LAST_OF_BLOCK | LINE_ENDS_TEXT_LINE)) != 0;
    const bool first = (e.layout_flags & (LINE_FIRST_OF_BLOCK | LINE_BEGINS_TEXT_LINE)) != 0;
    const bool prev_b = i > 0 && style_b(table[i - 1]);
    const bool next_b = i + 1 < n && style_b(table[i + 1]);
    // A piece inside a text line needs style B on both sides; one that ends a line or block looks
    // only back, and one that begins it only ahead. An entry that does both keeps its style.
    if (!first && !last && i > 0) {
      if (prev_b && next_b) e.layout_flags |= 0x8000u;
    } else if (last && !first) {
      if (prev_b) e.layout_flags |= 0x8000u;
    } else if (first && !last && i > 0) {
      if (next_b) e.layout_flags |= 0x8000u;
    }
  }
  return 0;
}

int page_lines_style(PpSession *s) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->line_table == nullptr || type137(s)) return 0;
  LineRecord *line = pp_line_record(s, 0);
  if (line == nullptr) return -1;
  const int result = lines_style(s, r->line_table, r->line_count, line, 0);
  pp_line_record_unlock(s, 0);
  return static_cast<int16_t>(result);
}

// Works on the bullet bits that lines_style left in the line table and does not look into side
// tables. Answers the number of chains found, or -1 when the work block cannot be had.
int page_bullets(PpSession *s) {  // note 3
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->line_table == nullptr) return 0;
  r->bullet_count = 0;
  const int n = r->line_count;
  int bullets = 0;
  for (int i = 0; i < n; ++i)
    if (r->line_table[i].items > 0 && (r->line_table[i].style_flags & LINE_STYLE_BULLET) != 0) ++bullets;
  if (bullets < 3) return 0;
  struct Bullet {
    int32_t line;
    int32_t left;
    int32_t link;
    int16_t chained;
    int16_t reached;
  };
  MemBlock handle = nullptr;
  auto *records = static_cast<Bullet *>(pp_block_new(s->module, &handle, sizeof(Bullet) * static_cast<size_t>(bullets)));
  if (records == nullptr) return -1;
  LineRecord *line = pp_line_record(s, 0);
  bool failed = line == nullptr;
  int k = 0;
  for (int i = 0; i < n && k < bullets; ++i) {
    LineEntry &e = r->line_table[i];
    if (e.items == 0 || (e.style_flags & LINE_STYLE_BULLET) == 0) continue;
    Bullet &b = records[k++];
    b = Bullet{i, 0, -1, 0, 0};
    if (line == nullptr) continue;
    if (line_load_cells(s, &e, line) <= 0) {
      failed = true;
      continue;
    }
    // The box is read only after the geometry is loaded, as loading the cells is a separate step.
    line_load_geometry(s, &e, line);
    b.left = line->cells[0].box[0];
  }
  if (line != nullptr) pp_line_record_unlock(s, 0);
  // Each bullet links to the nearest later one whose left edge is less than 6 away. Lefts 100,
  // 300, 102 link the first to the third. The tolerance holds between neighbours, so 100, 105, 110
  // still form one chain.
  for (int i = 0; i < k; ++i)
    for (int j = i + 1; j < k; ++j)
      if (iabs(records[j].left - records[i].left) < 6) {
        records[i].link = j;
        break;
      }
  // Chains: walks from records no earlier walk reached (links only point forward).
  int chains = 0;
  for (int i = 0; i < k; ++i) {
    if (records[i].reached != 0) continue;
    int length = 0;
    // Links lead only to higher indexes, so the walk ends; the length test is a further bound. Two
    // chains may share a tail: with lefts 100, 106, 103 the first two both link to the third, and
    // it counts in both walks.
    for (int j = i; j >= 0 && length <= k; j = records[j].link) {
      ++length;
      records[j].reached = 1;
    }
    if (length < 3) continue;
    ++chains;
    int steps = 0;
    // The length is known only after the first walk, so a second one marks the members.
    for (int j = i; j >= 0 && steps <= k; j = records[j].link, ++steps) records[j].chained = 1;
  }
  if (chains > 0 || failed) {
    for (int i = 0; i < k; ++i) {
      if (records[i].chained != 0) continue;
      if (records[i].line >= n) {
        r->bullet_count = add_sat16(r->bullet_count, 1);
        continue;
      }
      r->line_table[records[i].line].style_flags &= ~static_cast<uint32_t>(LINE_STYLE_BULLET);
    }
  }
  pp_block_release(s->module, &handle);
  return chains;
}

void line_count_flagged(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (entry == nullptr || (entry->style_flags & LINE_STYLE_COUNTED) == 0) return;
  // A shape is counted once for each cell it stands in, so a letter that occurs three times in the
  // line adds three.
  for (int i = 0; i < cells_of(line); ++i) {
    CandidateList *l = list_of(line->cells[i]);
    if (l != nullptr) altrow_w124_add(s, l, 1);
  }
}

}  // extern "C"
