/*
 * alt_rows.h: the reading of a ranked evaluation table shared by the alternative choice and the
 * candidate sets (private to those two).
 *
 *   AltRows      the table with its list: T, S, U (first three rows), F (the row of
 *                alternative 0), the text of a row or an alternative, score gaps, code tests
 *
 * A missing row (a list of fewer alternatives) reads as a row of score 255 with no evidence
 * (mean, support and statistics -1) and an empty text, so that no rule ever reads outside the
 * table.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_ALT_ROWS_H
#define QUILLORA_ENGINE_POSTPROC_ALT_ROWS_H

#include <algorithm>
#include <cstdlib>

#include "engine/postproc/alt_evaluation.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/ustr.h"

namespace altrows {

struct AltRows {
  PpSession *s;
  CandidateList *l;
  AltEvalTable *table;
  int n;

  const AltEval &row(int i) const {
    static const AltEval kNone = [] {
      AltEval e{};
      e.alt = 0x7F;
      e.score = e.score_copy = e.combined = 255;
      e.mean = e.support = e.stat0 = e.stat8 = -1;
      e.length = 1;
      return e;
    }();
    return i >= 0 && i < n ? table->rows[i] : kNone;
  }
  const AltEval &T() const { return row(0); }
  const AltEval &S() const { return row(1); }
  const AltEval &U() const { return row(2); }
  // The position of the row of alternative k, -1 when none.
  int pos_of(int k) const {
    for (int i = 0; i < n; ++i)
      if (table->rows[i].alt == k) return i;
    return -1;
  }
  const AltEval &F() const { return row(pos_of(0)); }
  const uint16_t *text_of(int k) const {
    static const uint16_t kEmpty[] = {0};
    if (k < 0 || k >= n) return kEmpty;
    const uint16_t *t = cand_alt_string_quiet(s, l, k);
    return t != nullptr ? t : kEmpty;
  }
  const uint16_t *text(const AltEval &e) const { return text_of(e.alt); }
  static int gap(const AltEval &a, const AltEval &b) { return std::abs(a.score - b.score); }
  bool has_mean(const AltEval &e) const { return e.mean != -1; }
  bool mean_below_255(const AltEval &e) const { return e.mean >= 0 && e.mean < 255; }
  uint16_t fold(uint16_t c) const { return pp_fold_code(s, c); }
  uint16_t first(const AltEval &e) const { return text(e)[0]; }
  uint16_t first_of(int k) const { return text_of(k)[0]; }
  bool is(const AltEval &e, uint16_t c) const { return lineutil::text_is(text(e), {c}); }
  bool is_of(int k, uint16_t c) const { return lineutil::text_is(text_of(k), {c}); }
  bool upper(uint16_t c) const { return (lineutil::attr_of(s, c) & 0x08) != 0; }
};

}  // namespace altrows

#endif
