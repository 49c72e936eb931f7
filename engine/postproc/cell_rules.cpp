/*
 * cell_rules.cpp: the cell rule pipeline and the write-back of texts to a line's cells.
 *
 *   cell_apply_rules, line_count_stem_codes, line_rules_finish, line_mixed_case_repair,
 *   cells_split_composites, cells_scatter_text, cells_distribute_text, cell_set_code,
 *   cells_replace_first, cells_replace_supported, ustr_keep_allowed, rec_text_strip_marks
 *
 * Notes
 *  1. The pipeline edits a work text, a copy of the line text. A rule that proposes a change
 *     answers how many codes from the text's start go back to the cells; they are handed out to
 *     the cells' code positions one by one (the scatter), so no cell changes its length. Rules
 *     that remove codes change the cells through the pattern replacement instead, which deletes
 *     positions in the cells themselves. The first rule in order that answers more than 0 ends
 *     the pipeline, except those that go on (marked below).
 *  2. Order: preparatory rules of the script and the dictionary type; the strokes; the words by
 *     length; the short words; degree and chemical formulae; the article; Greek; addresses;
 *     look-alike digits; stroke words; digit runs; the pair rules of the confusion set; the
 *     slash decision.
 *  3. Pair rules: the work text is searched for codes of the confusion set (those of
 *     "-'<>°(),?.o9I0" that the page allows) from its start; each code found is overwritten by
 *     "a" so the search moves on. The line text follows the removals as a working copy.
 */
#include "engine/postproc/cell_rules.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_load.h"
#include "engine/postproc/case_resolution.h"
#include "engine/postproc/char_codes.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/lookalike_choice.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/script_rules.h"
#include "engine/postproc/stroke_slash_rules.h"
#include "engine/postproc/word_patterns.h"

using namespace charcodes;
using namespace lineutil;

namespace {

constexpr uint16_t kConfusion[] = {'-', '\'', '<', '>', kDegreeSign, '(', ')', ',', '?', '.', 'o', '9', 'I', '0', 0};
// Must not be one of the codes in kConfusion, or the search in pair_rules would find the same
// position again without end.
constexpr uint16_t kPlaceholder = 'a';

// State handed from one rule group to the next. work is edited freely and reaches the cells only
// through scatter, so a change that is not scattered stays invisible to the line. Because scatter
// starts at the first code each time, a later scatter also hands out earlier edits that lie within
// its count.
struct Pipeline {
  PpSession *s;
  LineRecord *rec;
  LineEntry *entry;
  uint16_t work[PP_LINE_TEXT];
  uint16_t confusion[16];
  // Length of work when take_n last ran, not a live value. The length tests of the groups read it,
  // so a step that may alter the length has to take it again.
  int n = 0;

  void scatter(int k) { cells_scatter_text(rec->cells, cells_of(rec), work, k); }
  void take_n() { n = ustr_len(work); }
  // Walks from the start so that a position behind the terminator answers 0 instead of a stale
  // code. Rules can therefore look ahead in a short text without checking its length first.
  uint16_t at(int k) const {
    for (int i = 0; i < k; ++i)
      if (work[i] == 0) return 0;
    return k < PP_LINE_TEXT ? work[k] : 0;
  }
  int layout() const { return entry != nullptr ? static_cast<int>(entry->layout_flags) : 0; }
  int language() const { return rec_of(s) != nullptr ? rec_of(s)->language : 0; }
};

bool is_end(PpSession *s, uint16_t c) { return c == 0 || code_is_symbol(s, c) != 0; }

// A position past the last cell answers 0, so callers may ask for cell 0 of an empty line.
int kind_of_cell(const LineRecord *rec, int i) {
  return rec != nullptr && i < cells_of(rec) ? cell_kind(rec->cells[i]) : 0;
}

// The line text loses k codes after position at (the working copy of note 3).
void record_remove(LineRecord *rec, int at, uint16_t code, int k) {
  uint16_t *t = rec->line_text;
  const int n = ustr_len(t);
  if (at < 0 || at >= n) return;
  t[at] = code;
  // The tail is what remains after the code at the position and the k dropped ones; one more is
  // moved for the terminator. With ",,b", position 0 and k = 1, the length is 3 and the tail 1, so
  // "b" and the terminator move down and the text becomes "\"b". Both limits keep the move inside
  // the text when fewer than k codes follow.
  const int tail = std::max(n - at - 1 - k, 0);
  std::memmove(t + at + 1, t + at + 1 + std::min(k, n - at - 1), static_cast<size_t>(tail + 1) * sizeof(uint16_t));
}

// Pair rules of the confusion set (note 3).
void pair_rules(Pipeline &p) {
  PpSession *s = p.s;
  uint16_t *w = p.work;
  // Codes already taken out of the line text. The work text keeps its length while the line text
  // shrinks, so a hit at i in the work text stands at i - removed in the line text.
  int removed = 0;
  for (;;) {
    const uint16_t *hit = ustr_pbrk(w, p.confusion);
    if (hit == nullptr) break;
    const int i = static_cast<int>(hit - w);
    const uint16_t c = w[i];
    w[i] = kPlaceholder;
    const uint16_t x = p.at(i + 1), y = x != 0 ? p.at(i + 2) : 0, z = y != 0 ? p.at(i + 3) : 0;
    const int cells = cells_of(p.rec);
    // Stays 0 for pairs exchanged code for code, such as "9e" to "ge" or "-I" to "-l". Those
    // change the cells alone; the line text is shortened only for a positive count.
    int drop = 0;
    uint16_t code = 0;
    switch (c) {
      case '9':
        if (x == 'e') cells_replace_first(p.rec, cells, '9', 'e', 0, 'g', 'e', 0);
        break;
      case ',':
        // Two commas become a quotation mark only before a letter, a symbol, the end of the text,
        // or another comma or period. Before a digit the pair is left alone.
        if (x == ',' && (is_letter(s, y) || is_end(s, y) || y == ',' || y == '.') && allowed(s, '"')) {
          cells_replace_first(p.rec, cells, ',', ',', 0, '"', 0, 0);
          code = '"';
          drop = 1;
        }
        break;
      case '-':
        if (x == 'I' && y == 'i' && (p.layout() & 0x500) == 0 && allowed(s, 'l'))
          cells_replace_first(p.rec, cells, '-', 'I', 0, '-', 'l', 0);
        break;
      case '\'':
        if (x == '\'' && allowed(s, '"')) {
          if (y == '\'' && is_end(s, z)) {
            cells_replace_first(p.rec, cells, '\'', '\'', '\'', '\'', '"', 0);
            drop = 2;
          } else {
            cells_replace_first(p.rec, cells, '\'', '\'', 0, '"', 0, 0);
            drop = 1;
          }
          code = '"';
        }
        break;
      case '>':
      case ')':
      case '<':
      case '(': {
        const bool closing = c == '>' || c == ')';
        const uint16_t angle = closing ? '>' : '<', paren = closing ? ')' : '(';
        const uint16_t guillemet = closing ? kRightGuillemet : kLeftGuillemet;
        if ((x != angle && x != paren) || !allowed(s, guillemet)) break;
        // One angle bracket in the pair is enough to change it outright. Two parentheses may be
        // genuine, so each of them changes only when its cell's candidate list also offers the
        // angle bracket.
        if (c == angle || x == angle) cells_replace_first(p.rec, cells, c, x, 0, guillemet, 0, 0);
        else cells_replace_supported(s, p.rec, cells, paren, paren, guillemet, 0, angle);
        code = guillemet;
        drop = 1;
        break;
      }
      case '?':
      case '.':
        if (((c == '?' && x == '.') || (c == '.' && x == '?')) && allowed(s, '?')) {
          cells_replace_first(p.rec, cells, c, x, 0, '?', 0, 0);
          code = '?';
          drop = 1;
        }
        break;
      case 'o':
        if (x == '/' && (y == 'o' || y == kDegreeSign) && allowed(s, '%')) {
          cells_replace_first(p.rec, cells, 'o', '/', y, '%', 0, 0);
          code = '%';
          drop = 2;
        }
        break;
      case kDegreeSign:
        if (allowed(s, '%') && ((x == '/' && (y == '0' || y == 'O' || y == 'o' || y == kDegreeSign)) || (x == 'I' && y == 'o'))) {
          cells_replace_first(p.rec, cells, kDegreeSign, x, y, '%', 0, 0);
          code = '%';
          drop = 2;
        }
        break;
      case '0': {
        const LineEntry *prev = p.entry != nullptr ? entry_next(s, p.entry, -1) : nullptr;
        // "0/0" is read as a percent sign only when it is the whole text, and only after an
        // earlier entry that has items. Inside a longer text the zeros may belong to a number.
        if (p.n == 3 && p.entry != nullptr && p.entry->number > 0 && prev != nullptr && prev->items != 0 &&
            x == '/' && y == '0' && allowed(s, '%')) {
          cells_replace_first(p.rec, cells, '0', '/', '0', '%', 0, 0);
          code = '%';
          drop = 2;
        }
        break;
      }
      default: break;
    }
    if (drop > 0) {
      record_remove(p.rec, i - removed, code, drop);
      // The codes swallowed by the replacement are blanked too, otherwise the second comma of ",,"
      // would be found as a new hit. In ",,x,," the first pair is handled at 0 and leaves removed
      // at 1; the second is found at 3 and edited at 2 in the line text.
      for (int k = 1; k <= drop && w[i + k] != 0; ++k) w[i + k] = kPlaceholder;
      removed += drop;
    }
  }
}

// Step 14: the article.
bool article_rule(Pipeline &p) {
  PpSession *s = p.s;
  const int lang = p.language();
  if ((lang != 1 && lang != 6) || p.n != 3 || cells_of(p.rec) == 0) return false;
  LineCell &first = p.rec->cells[0];
  if (cell_kind(first) == 3 || (p.layout() & 0x10) != 0) return false;
  const uint16_t a = p.work[0], b = p.work[1], c = p.work[2];
  // "7" needs no score test but a particular setting of the layout bits 0x6000; a stroke needs a
  // selected score of at most 1. Either way "h" and "e" must follow, in one case: "lhe" can become
  // "the" and "LHE" "THE", while "lHe" is left alone.
  const bool seven = a == '7' && (p.layout() & 0x6000) == 0x2000;
  const bool stroke = a == CODE_DOTLESS_I || lower_of(s, a) == 'l' || allowed_lower(s, a) == 'I';
  if (!(seven || (first.selected_score <= 1 && stroke))) return false;
  if (lower_of(s, b) != 'h' || lower_of(s, c) != 'e') return false;
  const LineEntry *prev = p.entry != nullptr ? entry_next(s, p.entry, -1) : nullptr;
  const bool sentence = (p.layout() & static_cast<int>(LINE_FIRST_OF_BLOCK)) != 0 ||
                        (prev != nullptr && (prev->decision_flags & 0x20) != 0);
  const bool small = is_lower(s, b) && is_lower(s, c);
  if (sentence && small && allowed(s, 'T')) {
    p.rec->line_text[0] = 'T';
    p.work[0] = 'T';
    return true;
  }
  if (small && allowed(s, 't')) {
    if (first.text[0] != 0) first.text[0] = 't';
    return true;
  }
  if (is_upper(s, b) && is_upper(s, c) && allowed(s, 'T')) {
    if (first.text[0] != 0) first.text[0] = 'T';
    return true;
  }
  return false;
}

bool in_set(uint16_t c, std::initializer_list<uint16_t> set) {
  for (uint16_t m : set)
    if (c == m) return true;
  return false;
}

// Step 16: internet addresses from position b.
bool address_rules(Pipeline &p) {
  PpSession *s = p.s;
  int b = 0;
  while (b < 3 && p.work[b] != 0 && code_is_symbol(s, p.work[b]) != 0) ++b;
  // Up to three leading symbols are stepped over, so an address in quotation marks or brackets is
  // still recognised. Positions below count from b, but scatter counts from the start of the text,
  // which is why b is added to its argument.
  uint16_t *w = p.work + b;
  auto at = [&](int k) { return p.at(b + k); };
  if (p.n > 6 && at(0) == 'h' && at(1) == 't' && at(2) == 't' && (at(3) == 'P' || at(3) == 'p') && at(4) == ':' &&
      in_set(at(5), {'/', '1', 'I', 'J', 'j', 'l'}) && at(5) != 0 && in_set(at(6), {'/', '1', 'I', 'J', 'j', 'l'}) &&
      at(6) != 0 && allowed(s, '/')) {
    w[5] = w[6] = '/';
    p.scatter(b + 7);
    // This answer ends the pipeline before its closing slash decision, so that decision has to be
    // made here.
    cells_decide_slash(s, p.rec, p.entry);
    rule_slash_run(s, p.rec);
    return true;
  }
  if (p.n > 5 && at(0) == 'f' && at(1) == 't' && (at(2) == 'p' || at(2) == 'P') && at(3) == ':' &&
      in_set(at(4), {'1', 'I', 'l'}) && at(4) != 0 && in_set(at(5), {'1', 'I', 'l'}) && at(5) != 0 &&
      allowed(s, '/')) {
    w[4] = w[5] = '/';
    p.scatter(b + 6);
    cells_decide_slash(s, p.rec, p.entry);
    return true;
  }
  return false;
}

// The codes of the first count cells' texts in one run, with the cell and position of each code.
struct CellCodes {
  uint16_t text[CELL_RULES_CONCAT_MAX + 1];
  uint8_t cell_of[CELL_RULES_CONCAT_MAX], pos_of[CELL_RULES_CONCAT_MAX];
  // -> the number of codes, -1 when they do not fit
  int gather(const LineRecord *rec, int count) {
    int n = 0;
    for (int i = 0; i < count && i < cells_of(rec); ++i) {
      const LineCell &c = rec->cells[i];
      if (is_separator(c)) continue;
      for (int k = 0; c.text[k] != 0 && k < PP_CELL_TEXT; ++k) {
        // Overflow is refused rather than cut off, because a pattern matched on part of the codes
        // could edit the wrong place. The callers take -1 as "change nothing". The run has no
        // terminator; its length is the returned count.
        if (n >= CELL_RULES_CONCAT_MAX - 1) return -1;
        text[n] = c.text[k];
        cell_of[n] = static_cast<uint8_t>(i);
        pos_of[n] = static_cast<uint8_t>(k);
        ++n;
      }
    }
    return n;
  }
};

// Negative so that it differs from 0, which is a real answer: the pipeline has ended. A group
// returning 0 by mistake would silently switch off the groups behind it.
constexpr int kGoOn = -1;  // a group of rules did not end the pipeline

// 2. The preparatory rules of the script and the dictionary type -> kGoOn, or the pipeline's answer.
int rules_preparatory(Pipeline &p) {
  PpSession *s = p.s;
  LineRecord *rec = p.rec;
  rule_degree_slash(s, rec);
  line_build_text(rec);
  rec_bracket_balance(s, rec, p.entry);
  rule_137_apostrophe(s, rec);
  rule_cyrillic_fixed_word(s, rec);
  if (rule_cyrillic_three(s, rec) != 0) return 0;
  // The digit rule depends on the bracket rule having answered; it does not run by itself.
  if (rule_137_bracket(s, rec) != 0) rule_137_digit(s, rec);
  rule_cyrillic_capital_be(s, rec);
  rule_cyrillic_yery(s, rec, p.entry);
  rule_137_hex(s, rec);
  // The one place where the pipeline answers 1; its other exits give 0.
  if (rule_137_semicolon(s, rec, p.entry) != 0) return 1;
  return kGoOn;
}

// 3 to 9. The strokes: a fixed word of strokes, "8" and "g" at the line's start, a line of stems,
// and the stroke rules that rewrite the work text.
int rules_strokes(Pipeline &p) {
  PpSession *s = p.s;
  LineRecord *rec = p.rec;
  LineEntry *entry = p.entry;
  const int cells = cells_of(rec);
  // 3, 4.
  ustr_copy_max(p.work, rec->line_text, PP_LINE_TEXT);
  // The work text is copied afresh before this, since the preparatory rules act on the record and
  // not on the work text. The length tests further on start from this value.
  p.take_n();
  if (rule_fixed_word_stroke(s, rec, nullptr) != 0) return 0;
  // 5.
  const int k0 = kind_of_cell(rec, 0);
  if (cells > 0 && (k0 == 4 || k0 == 7 || k0 == 8) && rec->cells[0].text[0] != 0) {
    // The answer is stored without a test, in the cell and in the work text alike, so the rule
    // must return the old code when it changes nothing. Updating the work text at once lets the
    // "g" rule see the result of the "8" rule.
    uint16_t code = static_cast<uint16_t>(rule_eight_to_b(s, p.work, entry));
    rec->cells[0].text[0] = code;
    p.work[0] = code;
    code = static_cast<uint16_t>(rule_g_to_nine(s, p.work, rec, entry));
    rec->cells[0].text[0] = code;
    p.work[0] = code;
  }
  // 6, 7.
  if ((entry->layout_flags & 0x100) == 0 && (entry->decision_flags & 0x200) == 0 && rec->loaded_stem_count > 0 &&
      cells < 5) {
    // This shortens the line text only. The work text was copied earlier and keeps its surrounding
    // marks for the rules below.
    rec_text_strip_marks(s, rec);
    if (text_is(rec->line_text, {'I'})) entry->decision_flags |= 0x200;
  }
  // Also applies when the flag was set on an earlier run: once the entry is known to be a lone
  // "I", its cells are all counted as stems.
  if ((entry->decision_flags & 0x200) != 0) rec->stem_count = rec->cell_count;
  // 8.
  int k;
  if ((k = rule_apostrophe_i(s, p.work)) > 0 || (k = rule_stroke_pairs(s, rec, p.work)) > 0 ||
      (k = rule_strict_strokes(s, rec, entry, p.work)) > 0) {
    p.scatter(k);
    return 0;
  }
  // 9.
  if (rule_stroke_unification(s, rec, entry, p.work) != 0) {
    // The line text is rebuilt before the apostrophe rule so that the rule does not work on the
    // text from before the unification.
    line_build_text(rec);
    rule_137_apostrophe(s, rec);
    entry->layout_flags |= 0x01;
    return 0;
  }
  return kGoOn;
}

// 10. Texts of one, two and three codes.
int rules_by_length(Pipeline &p) {
  PpSession *s = p.s;
  LineRecord *rec = p.rec;
  const int cells = cells_of(rec);
  if (p.n == 1 && rule_single_stroke(s, rec, p.entry) != 0) return 0;
  if (p.n == 2) {
    if (rule_two_strokes(s, p.work) > 0) {
      p.scatter(2);
      return 0;
    }
    // The count test must come before the look at the second cell: two codes may both stand in a
    // single cell.
    if (rec_of(s)->option15 == 0 && cells > 1 && cell_link_kind(rec->cells[1]) == 1 && rule_numero(s, p.work) > 0) {
      p.scatter(2);
      return 0;
    }
    if (rule_double_comma(s, p.work) > 0) {
      if (cells > 0) {
        // Tells whether the commas stood in two cells or one. With "," and "," the first cell
        // becomes the quotation mark and the second is emptied and given kind 9. With ",," in one
        // cell, setting the text already drops the second comma and the next cell must not be
        // touched.
        const bool single = ustr_len(rec->cells[0].text) == 1;
        text_set1(rec->cells[0].text, '"');
        if (single && cells > 1) {
          rec->cells[1].text[0] = 0;
          cell_set_kind(rec->cells[1], 9);
        }
      }
      return 0;
    }
    if (rule_one_apostrophe(s, p.work) > 0) {
      if (cells > 0 && rec->cells[0].text[0] != 0) rec->cells[0].text[0] = 'l';
      return 0;
    }
  }
  if (p.n == 3 && rule_three_strokes(s, p.work) > 0) {
    p.scatter(3);
    return 0;
  }
  return kGoOn;
}

// 11, 12. The An rule (its change stays in the work text), then the short words ("as" and "to"
// go on).
int rules_short_words(Pipeline &p) {
  PpSession *s = p.s;
  LineRecord *rec = p.rec;
  rule_an(s, p.work);
  if ((p.entry->layout_flags & 0x10) != 0) return kGoOn;
  int k;
  if ((k = rule_if(s, p.work)) > 0 || (k = rule_yi(s, rec, p.work)) > 0 || (k = rule_in(s, p.work)) > 0 ||
      (k = rule_all_slashes(s, p.work)) > 0 || (k = rule_i_ll(s, rec, p.work)) > 0 || (k = rule_it(s, p.work)) > 0) {
    p.scatter(k);
    return 0;
  }
  // Scattered at once although the pipeline goes on, because no later rule is certain to hand
  // these codes out.
  if ((k = rule_as(s, p.work)) > 0) p.scatter(k);
  if ((k = rule_is(s, p.work)) > 0) {
    p.scatter(k);
    return 0;
  }
  if ((k = rule_to(s, p.work)) > 0) p.scatter(k);
  if ((k = rule_al(s, rec, p.work)) > 0 || (k = rule_oj(s, p.work)) > 0 || (k = rule_j_in(s, p.work)) > 0 ||
      (k = rule_but(s, p.work)) > 0 || (k = rule_a_i_l(s, p.work)) > 0 || (k = rule_its(s, p.work)) > 0 ||
      (k = rule_was(s, p.work)) > 0) {
    p.scatter(k);
    return 0;
  }
  return kGoOn;
}

// 13, 14. Degree and chemical formulae, and the article.
int rules_formulae_and_article(Pipeline &p) {
  PpSession *s = p.s;
  LineRecord *rec = p.rec;
  int k;
  if ((k = rule_degree(s, rec, p.work)) > 0 || (k = rule_co2(s, rec, p.work)) > 0 || (k = rule_of(s, rec, p.work)) > 0 ||
      (k = rule_o2(s, rec, p.work)) > 0) {
    p.scatter(k);
    return 0;
  }
  if (article_rule(p)) return 0;
  return kGoOn;
}

// 15 to 18. Greek words read as digits, addresses, "call" read with digits, and "OS/2".
int rules_words_and_names(Pipeline &p) {
  PpSession *s = p.s;
  // 15. Greek.
  if (p.language() == 17) {
    if (p.n == 2 && p.work[0] == '0' && p.work[1] == '1' && allowed(s, kGreekCapitalOmicron) &&
        allowed(s, kGreekCapitalIota)) {
      p.work[0] = kGreekCapitalOmicron;
      p.work[1] = kGreekCapitalIota;
      p.scatter(2);
      return 0;
    }
    if (p.n == 3 && (p.work[0] == '1' || p.work[0] == 'l') && (p.work[1] == '8' || p.work[1] == 'B') &&
        p.work[2] == 'M' && allowed(s, 'I') && allowed(s, 'B')) {
      p.work[0] = 'I';
      p.work[1] = 'B';
      // Two codes suffice, as the third was required to be "M" already.
      p.scatter(2);
      return 0;
    }
  }
  // 16.
  if (address_rules(p)) return 0;
  // 17.
  if (p.n > 6 && (p.work[0] == 'c' || p.work[0] == 'C') && p.work[1] == 'a') {
    // Two cases, tried in order. "ca1111x" becomes "call11x", with the fifth code settled as the
    // digit. "caI12ab" fails the first test because of its "2" and becomes "call2ab" through the
    // second, which leaves the digit as it is but does not accept "1" as the third code.
    uint16_t *w = p.work;
    if (in_set(w[2], {'l', '1', 'I'}) && in_set(w[3], {'l', '1'}) && in_set(w[4], {'l', '1'}) && allowed(s, '1') &&
        allowed(s, 'l')) {
      w[2] = 'l';
      w[3] = 'l';
      w[4] = '1';
      p.scatter(5);
      return 0;
    }
    if (in_set(w[2], {'l', 'I'}) && in_set(w[3], {'l', '1'}) && is_digit(s, w[4]) && allowed(s, 'l')) {
      w[2] = w[3] = 'l';
      p.scatter(5);
      return 0;
    }
  }
  // 18.
  if (in_set(p.at(0), {'0', 'O'}) && in_set(p.at(1), {'5', 'S'}) && p.at(2) == '/' && in_set(p.at(3), {'2', 'Z'}) &&
      allowed(s, 'O') && allowed(s, 'S')) {
    // Only the letters are settled here, so "05/2" becomes "OS/2" and the pipeline goes on with
    // the corrected text.
    p.work[0] = 'O';
    p.work[1] = 'S';
    p.scatter(2);
    p.take_n();
  }
  return kGoOn;
}

// 19. Look-alike digits, each going on.
void rules_lookalike_digits(Pipeline &p) {
  PpSession *s = p.s;
  if (rule_megabyte1(s, p.work) > 0) p.scatter(2);
  if (rule_megabyte2(s, p.work) > 0) p.scatter(2);
  if (rule_megabyte3(s, p.work) > 0) p.scatter(3);
  if (rule_terminal1(s, p.work) > 0) p.scatter(5);
  if (rule_terminal2(s, p.work) > 0) p.scatter(5);
  if ((p.entry->layout_flags & 0x6000) == 0x2000 && rule_os2(s, p.work) > 0) p.scatter(4);
  if (rule_ps2(s, p.work) > 0) {
    p.scatter(4);
    p.take_n();
  }
}

// 20, 21. Words of strokes, and a run of digits read as "l" and "g".
int rules_stroke_words_and_digits(Pipeline &p) {
  PpSession *s = p.s;
  // 20.
  if (rule_iisp(s, p.work) > 0) {
    p.scatter(2);
    return 0;
  }
  if (rule_iiicx(s, p.work) > 0) {
    p.scatter(3);
    return 0;
  }
  if (rule_iip(s, p.work) > 0) {
    p.scatter(2);
    return 0;
  }
  if (p.n == 3 && rule_ils(s, p.work) > 0) {
    p.scatter(3);
    return 0;
  }
  if (rule_109(s, p.work) > 0) {
    p.scatter(3);
    p.take_n();
  }
  // 21.
  if ((p.at(0) == '1' || p.at(0) == 'l') && (p.at(1) == 'g' || p.at(1) == '9') && allowed(s, '1') && allowed(s, '9') &&
      allowed(s, '5')) {
    // Repairs the first four codes at most, and each place has its own look-alikes: "lg9S" becomes
    // "1995" and "199l" becomes "1991". An "S" in third place stays. The shorter counts keep the
    // scatter from reaching past a text of two or three codes.
    uint16_t *w = p.work;
    w[0] = '1';
    w[1] = '9';
    int count = 2;
    if (p.at(2) != 0) {
      if (w[2] == 'g') w[2] = '9';
      count = 3;
      if (p.at(3) != 0) {
        if (w[3] == 'l') w[3] = '1';
        else if (w[3] == 'g') w[3] = '9';
        else if (w[3] == 'S') w[3] = '5';
        count = 4;
      }
    }
    p.scatter(count);
    p.take_n();
  }
  return kGoOn;
}

}  // namespace

extern "C" {

// Hands the first n codes to the code positions of the cells, skipping separators. A cell of kind
// 11 uses up its codes but keeps its own, so the cells after it stay in step. With cells "l" and
// "he", the text "the" and n = 1, only the first cell changes. The text must match the cells
// position for position; a code removed from one side alone shifts everything behind it. Answers
// how many codes were used up.
int cells_scatter_text(LineCell *cells, int count, const uint16_t *text, int n) {
  if (cells == nullptr || text == nullptr) return 0;
  int handed = 0;
  for (int i = 0; i < count && i < PP_LINE_CELLS && handed < n; ++i) {
    LineCell &c = cells[i];
    if (is_separator(c)) continue;
    const bool keep = cell_kind(c) == 11;
    for (int k = 0; c.text[k] != 0 && handed < n && k < PP_CELL_TEXT - 1; ++k) {
      if (text[handed] == 0) return handed;
      if (!keep) c.text[k] = text[handed];
      ++handed;
    }
  }
  return handed;
}

// Like the scatter, but takes the whole line text and has no separator test: a separator cell that
// holds text uses up codes as well.
void cells_distribute_text(PpSession *, LineRecord *rec) {
  if (rec == nullptr) return;
  const uint16_t *t = rec->line_text;
  int p = 0;
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    const bool keep = cell_kind(c) == 11;
    for (int k = 0; c.text[k] != 0 && k < PP_CELL_TEXT - 1 && t[p] != 0; ++k, ++p)
      if (!keep) c.text[k] = t[p];
  }
}

// Code 0 deletes the position. The cell itself is never taken out of the line, so cell indexes
// held by callers stay valid. A position at or behind the end of the text is ignored.
void cell_set_code(LineCell *cell, uint16_t code, int position) {
  if (cell == nullptr || position < 0 || position >= PP_CELL_TEXT - 1) return;
  const int n = ustr_len(cell->text);
  if (position >= n) return;
  if (code != 0) {
    cell->text[position] = code;
    return;
  }
  if (n >= 2) {
    // The count n - position includes the terminator: deleting position 0 of "ab" moves two codes,
    // "b" and the 0.
    std::memmove(cell->text + position, cell->text + position + 1,
                 static_cast<size_t>(n - position) * sizeof(uint16_t));
    return;
  }
  cell->text[0] = 0;
  // A cell that loses its last code gets 9 in the low four bits of its decision; the higher bits
  // are kept.
  cell->decision = (cell->decision & ~0x6u) | 0x9u;
}

// Replaces the leftmost match, which may run across several cells. A p3 of 0 means a pattern of
// two codes, and then r3 is not used. A replacement of 0 deletes its position. Answers 1 for a
// change, 0 for none.
int cells_replace_first(LineRecord *rec, int count, uint16_t p1, uint16_t p2, uint16_t p3, uint16_t r1, uint16_t r2,
                        uint16_t r3) {
  if (rec == nullptr) return 0;
  CellCodes codes;
  const int n = codes.gather(rec, count);
  if (n < 0) return 0;  // a text this long is left as it stands
  const uint16_t *text = codes.text;
  const uint8_t *cell_of = codes.cell_of, *pos_of = codes.pos_of;
  const int len = p3 != 0 ? 3 : 2;
  const uint16_t pattern[3] = {p1, p2, p3}, repl[3] = {r1, r2, r3};
  for (int at = 0; at + len <= n; ++at) {
    bool match = true;
    for (int k = 0; k < len && match; ++k) match = text[at + k] == pattern[k];
    if (!match) continue;
    // Runs from right to left because the positions were noted before any deletion. With "o/o" in
    // one cell, going forwards would delete the "/" first, find position 2 beyond the shortened
    // text and leave "%o".
    for (int k = len - 1; k >= 0; --k) cell_set_code(&rec->cells[cell_of[at + k]], repl[k], pos_of[at + k]);
    return 1;
  }
  return 0;
}

// Each of the two codes is judged by its own cell's candidate list, so one may change while the
// other stays; the answer is the number changed, 0 to 2. Only the first match is tried, even when
// nothing there is supported.
int cells_replace_supported(PpSession *s, LineRecord *rec, int count, uint16_t p1, uint16_t p2, uint16_t r1,
                            uint16_t r2, uint16_t guard) {
  if (rec == nullptr || lex_has_dictionary_type(s, 137) != 0) return 0;
  CellCodes codes;
  const int n = codes.gather(rec, count);
  if (n < 0) return 0;  // a text this long is left as it stands
  const uint16_t *text = codes.text;
  const uint8_t *cell_of = codes.cell_of, *pos_of = codes.pos_of;
  const uint16_t repl[2] = {r1, r2};
  for (int at = 0; at + 2 <= n; ++at) {
    if (text[at] != p1 || text[at + 1] != p2) continue;
    int changed = 0;
    for (int k = 1; k >= 0; --k) {
      LineCell &c = rec->cells[cell_of[at + k]];
      CandidateList *l = list_of(c);
      if (l == nullptr || cand_find_code(s, l, guard) == 0) continue;
      cell_set_code(&c, repl[k], pos_of[at + k]);
      ++changed;
    }
    return changed;
  }
  return 0;
}

// Packs the text in place and keeps its order. The write position never passes the read position,
// so no code is overwritten before it is read.
void ustr_keep_allowed(PpSession *s, uint16_t *t) {
  if (t == nullptr) return;
  int to = 0;
  for (int i = 0; t[i] != 0; ++i)
    if (allowed(s, t[i])) t[to++] = t[i];
  t[to] = 0;
}

void rec_text_strip_marks(PpSession *s, LineRecord *rec) {
  if (rec == nullptr) return;
  uint16_t *t = rec->line_text;
  const int n = ustr_len(t);
  if (n == 0 || n >= 64 || ustr_chr(t, CODE_REJECT) != nullptr) return;
  // Both ends stop at one remaining code, so the text never becomes empty: "I--" gives "I", and
  // "---" gives "-".
  int from = 0, to = n;
  while (to - from > 1 && code_is_opening_mark(s, t[from]) != 0) ++from;
  while (to - from > 1 && (code_is_closing_mark(s, t[to - 1]) != 0 || t[to - 1] == '-')) --to;
  std::memmove(t, t + from, static_cast<size_t>(to - from) * sizeof(uint16_t));
  t[to - from] = 0;
}

// The count holds only if the line is made of stems throughout. Candidate strings of one and two
// dotless i give 3, but a single other string, or a list of class 5 or 33, makes the result 0.
// Cells without a list are passed over. The result is also stored in the record, replacing the
// earlier stem count.
int line_count_stem_codes(PpSession *s, LineRecord *rec) {
  if (rec == nullptr) return 0;
  int count = 0;
  for (int i = 0; i < cells_of(rec); ++i) {
    CandidateList *l = list_of(rec->cells[i]);
    if (l == nullptr) continue;
    const int klass = cand_class(l);
    if (klass == 5 || klass == 33) {
      count = 0;
      break;
    }
    const uint16_t *t = cand_string(s, l);
    const int len = ustr_len(t);
    bool stems = len >= 1 && len <= 3;
    for (int k = 0; k < len && stems; ++k) stems = t[k] == CODE_DOTLESS_I;
    if (!stems) {
      count = 0;
      break;
    }
    count += len;
  }
  rec->stem_count = count;
  return count;
}

int cell_apply_rules(PpSession *s, LineRecord *rec, LineEntry *entry) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || rec == nullptr || entry == nullptr) return 0;
  Pipeline p{s, rec, entry, {0}, {0}};
  const int cells = cells_of(rec);
  // 1.
  if (cells < PP_LINE_CELLS) rec->cells[cells].text[0] = 0;
  // The set is cut down to the allowed codes once per run, so pair_rules never stops at a code the
  // page excludes. The replacement codes are not covered by this and are tested in the rules
  // themselves.
  ustr_copy(p.confusion, kConfusion);
  ustr_keep_allowed(s, p.confusion);
  ustr_copy_max(p.work, rec->line_text, PP_LINE_TEXT);
  // 2 to 18: the groups in their order (note 2); the first that ends the pipeline answers.
  static int (*const kGroups[])(Pipeline &) = {rules_preparatory,          rules_strokes,
                                               rules_by_length,            rules_short_words,
                                               rules_formulae_and_article, rules_words_and_names};
  // Everything after this loop, including the pair rules and the slash decision, is reached only
  // when no group has ended the pipeline.
  for (auto group : kGroups)
    if (const int answer = group(p); answer != kGoOn) return answer;
  // 19 to 21.
  rules_lookalike_digits(p);
  if (const int answer = rules_stroke_words_and_digits(p); answer != kGoOn) return answer;
  // 22, 23.
  pair_rules(p);
  // Comes last so that it sees the cells after the pair rules have turned slashes into percent
  // signs.
  cells_decide_slash(s, rec, entry);
  return 0;
}

int line_rules_finish(PpSession *s, LineRecord *rec, LineEntry *entry, int store) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || rec == nullptr || entry == nullptr) return 0;
  if ((r->flags & PPF_RULES_RERUN) != 0) {
    cell_apply_rules(s, rec, entry);
    // Both flags are set or cleared afresh, since the rerun may have changed the texts they were
    // derived from.
    if (line_all_marked(s, rec) != 0) entry->layout_flags |= 0x80000;
    else entry->layout_flags &= ~0x80000u;
    if (word_letters_or_marks(s, rec) != 0) entry->layout_flags |= 0x100000;
    else entry->layout_flags &= ~0x100000u;
  }
  if ((entry->layout_flags & 0x100) != 0) rule_i_to_small_i(s, rec);
  line_settle_stems(s, rec);
  // Must follow the two steps above and precede the storing, so that the line text agrees with the
  // final cells.
  line_build_text(rec);
  // The whole line is stored as one run.
  rec->word_start = 0;
  // The end is exclusive: it is the cell count, not the index of the last cell.
  rec->word_end = cells_of(rec);
  const int stored = run_store_results(s, entry, rec, nullptr, store);
  return stored < 0 ? -1 : 0;
}

void line_mixed_case_repair(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (rec == nullptr || entry == nullptr) return;
  line_class_codes(s, entry, rec);
  line_resolve_classes(s, entry, rec, 0);
  // The flag is tested after the classes have been resolved, so the rules run again according to
  // the state that step leaves behind.
  if ((entry->decision_flags & 0x80000000u) != 0) cell_apply_rules(s, rec, entry);
}

// Spreads a joined sign over the empty cells behind it, so that each shape has a text again. The
// filled cells take over the kind of the first. Only the last code of a cell is split: "5%" before
// two empty cells becomes "5°", "/" and "o".
void cells_split_composites(PpSession *s, LineRecord *rec) {
  const int n = cells_of(rec);
  for (int i = 0; i + 1 < n; ++i) {
    LineCell &c = rec->cells[i], &next = rec->cells[i + 1];
    const int len = ustr_len(c.text);
    // Without an empty cell behind it there is nowhere to put the second part, and the sign stays
    // whole.
    if (len == 0 || next.text[0] != 0) continue;
    uint16_t &q = c.text[len - 1];
    const int kind = cell_kind(c);
    switch (q) {
      case '"':
        q = '\'';
        text_set1(next.text, '\'');
        cell_set_kind(next, kind);
        break;
      case kLeftGuillemet:
      case kRightGuillemet:
        q = q == kLeftGuillemet ? '<' : '>';
        text_set1(next.text, q);
        cell_set_kind(next, kind);
        break;
      case '%': {
        if (i + 2 < n && rec->cells[i + 2].text[0] == 0) {
          q = kDegreeSign;
          text_set1(next.text, '/');
          text_set1(rec->cells[i + 2].text, 'o');
          cell_set_kind(next, kind);
          cell_set_kind(rec->cells[i + 2], kind);
          break;
        }
        // Three codes have to share two cells here. A shape whose own candidate string has two or
        // more codes takes "°/" if there is room, leaving "o" to the next cell; otherwise it takes
        // "°" and the next cell "/o".
        CandidateList *l = list_of(c);
        if (ustr_len(cand_string(s, l)) >= 2 && len + 1 < PP_CELL_TEXT) {
          q = kDegreeSign;
          c.text[len] = '/';
          c.text[len + 1] = 0;
          text_set1(next.text, 'o');
        } else {
          q = kDegreeSign;
          next.text[0] = '/';
          next.text[1] = 'o';
          next.text[2] = 0;
        }
        cell_set_kind(next, kind);
        break;
      }
      default: break;
    }
  }
}

}  // extern "C"
