/*
 * shortlist_readings.cpp: readings of a shape with a short list.
 *
 *   shortlist_text_kind, text_variant_product, shortlist_reading_count, shortlist_reading_text
 *
 * Notes
 *  1. The readings are numbered alternative by alternative in short-list order: the first
 *     alternative's spellings come first. Inside one alternative the spelling is numbered in
 *     mixed radix over its codes, the first code varying fastest.
 *  2. A code of a variant group counts as many spellings as its group has members of the
 *     requested kind, or one when that is fewer than two; it is spelled as the member of that
 *     kind, and a code whose group has no member of the kind stays as it is.
 *  3. With a kind requested, a string without grouped codes counts only when it is of that kind.
 */
#include "engine/postproc/shortlist_readings.h"

#include <algorithm>

#include "engine/postproc/line_util.h"

using namespace lineutil;

namespace {

int code_kind(PpSession *s, uint16_t c) {
  const uint16_t t[2] = {c, 0};
  return shortlist_text_kind(s, t);
}

// The members of a code's group of the requested kind, in slot order; answers their number.
int members_of_kind(PpSession *s, uint16_t code, int kind, uint16_t *out) {
  uint16_t m[VARIANT_MEMBERS_MAX];
  const int n = code_group_members(s, code, m);
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (kind == 0 || code_kind(s, m[i]) == kind) out[k++] = m[i];
  return k;
}

bool has_grouped_code(PpSession *s, const uint16_t *t, int *kinds) {
  bool any = false;
  for (; t != nullptr && *t != 0; ++t) {
    const int g = code_group_kind(s, *t);
    if (g != 0) {
      any = true;
      if (kinds != nullptr) *kinds |= g;
    }
  }
  return any;
}

// The readings one alternative's string stands for (note 3).
int alternative_product(PpSession *s, const uint16_t *t, int kind, int *kinds) {
  const bool grouped = has_grouped_code(s, t, kinds);
  if (kind != 0 && !grouped && shortlist_text_kind(s, t) != kind) return 0;
  return text_variant_product(s, t, kind);
}

// The alternatives a reading may belong to: the short list, or the selected alternative.
int owners(const CandidateList *l, int *out) {
  const int c = std::max(cand_count(l), 1);
  const int n = cand_shortlist_len(l);
  if (n == 0) {
    out[0] = std::clamp(cand_selected(l), 0, c - 1);
    return 1;
  }
  for (int i = 0; i < n; ++i) out[i] = std::clamp(cand_shortlist_at(l, i), 0, c - 1);
  return n;
}

}  // namespace

extern "C" {

int shortlist_text_kind(PpSession *s, const uint16_t *t) {
  bool letter = false, digit = false;
  for (; t != nullptr && *t != 0; ++t) {
    const int a = attr_of(s, *t);
    if ((a & 0x20) != 0) digit = true;
    else if ((a & 0x1C) != 0) letter = true;
    else if ((a & 0x02) == 0) return 0x8000;
  }
  return digit ? 32 : letter ? 28 : 0;
}

int text_variant_product(PpSession *s, const uint16_t *t, int kind) {
  if (t == nullptr || t[0] == 0) return 1;  // one code of value 0: no group
  int product = 1;
  for (; *t != 0; ++t) {
    uint16_t m[VARIANT_MEMBERS_MAX];
    const int k = members_of_kind(s, *t, kind, m);
    product = variant_count_product(product, k > 1 ? k : 1);
  }
  return product;
}

int shortlist_reading_count(PpSession *s, CandidateList *l, int *total, int *has_groups, int kind) {
  int sum = 0, kinds = 0;
  if (l != nullptr) {
    int alts[CAND_SHORTLIST_MAX];
    const int n = owners(l, alts);
    for (int i = 0; i < n; ++i)
      sum = std::min(sum + alternative_product(s, cand_alt_string_quiet(s, l, alts[i]), kind, &kinds),
                     static_cast<int>(VARIANT_COUNT_MAX));
  }
  if (total != nullptr) *total = sum;
  if (has_groups != nullptr) *has_groups = kinds;
  return sum;
}

int shortlist_reading_text(PpSession *s, CandidateList *l, VariantRequest *q) {
  if (q == nullptr || q->out == nullptr || q->room <= 0) return 1;
  q->out[0] = 0;
  q->alternative = -1;
  q->value = 0;
  q->taken = 0;
  if (l == nullptr) return 1;
  // 1. The owner (note 1).
  int alts[CAND_SHORTLIST_MAX];
  const int n = owners(l, alts);
  int owner = alts[0];
  int rest = std::max(q->n, 0);
  for (int i = 0; i < n; ++i) {
    const uint16_t *t = cand_alt_string_quiet(s, l, alts[i]);
    owner = alts[i];
    if (q->kind != 0 && !has_grouped_code(s, t, nullptr) && shortlist_text_kind(s, t) != q->kind) continue;
    const int p = text_variant_product(s, t, q->kind);
    if (rest < p) break;
    rest -= p;
  }
  // 2. The spelling (note 2).
  const uint16_t *t = cand_alt_string_quiet(s, l, owner);
  int at = 0;
  for (; t != nullptr && *t != 0 && at < q->room - 1; ++t) {
    uint16_t m[VARIANT_MEMBERS_MAX];
    const int k = members_of_kind(s, *t, q->kind, m);
    if (k == 0) {
      q->out[at++] = *t;
      continue;
    }
    q->out[at++] = m[rest % k];
    rest /= k;
  }
  q->out[at] = 0;
  q->alternative = owner;
  q->value = cand_w432(l, owner);
  q->taken = 1;
  return 1;
}

}  // extern "C"
