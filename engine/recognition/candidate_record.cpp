/*
 * candidate_record.cpp: the result of recognising one character image.
 *
 *   candidates_clear, candidates_string, candidates_merge, candidates_put_first
 */
#include "engine/recognition/candidate_record.h"

#include <algorithm>
#include <cstring>

namespace {

// Length of a string that starts at slot `at`, bounded by the used slots; -1 when it does not
// end inside them.
int bounded_length(const uint16_t *codes, int at) {
  for (int i = at; i < CANDIDATE_USED_SLOTS; ++i)
    if (codes[i] == 0) return i - at;
  return -1;
}

bool same_string(const uint16_t *a, const uint16_t *b) {
  if (a == nullptr || b == nullptr) return false;
  for (int i = 0; i < CANDIDATE_USED_SLOTS; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

struct Pick {
  const CandidateRecord *from;
  int k;
  int score;
  int order;  // a before b, lower index first
};

}  // namespace

extern "C" {

void candidates_clear(CandidateRecord *c) {
  if (c == nullptr) return;
  const int32_t run = c->run;
  std::memset(c, 0, sizeof *c);
  c->score[0] = CANDIDATE_NO_SCORE;
  c->run = run;
}

const uint16_t *candidates_string(const CandidateRecord *c, int k) {
  if (c == nullptr || k < 0 || k >= c->count || k >= CANDIDATES_MAX) return nullptr;
  const int at = c->string_index[k];
  if (at < 0 || at >= CANDIDATE_USED_SLOTS || bounded_length(c->codes, at) < 0) return nullptr;
  return c->codes + at;
}

int candidates_merge(const CandidateRecord *a, const CandidateRecord *b, CandidateRecord *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return -1;
  const int na = std::clamp<int>(a->count, 0, CANDIDATES_MAX);
  const int nb = std::clamp<int>(b->count, 0, CANDIDATES_MAX);
  int score_a[CANDIDATES_MAX], score_b[CANDIDATES_MAX];
  for (int k = 0; k < na; ++k) score_a[k] = a->score[k];
  for (int k = 0; k < nb; ++k) score_b[k] = b->score[k];

  // 1. Of two equal strings only the better keeps its score.
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      if (same_string(candidates_string(a, i), candidates_string(b, j))) {
        if (b->score[j] < a->score[i]) score_a[i] = CANDIDATE_NO_SCORE;
        else score_b[j] = CANDIDATE_NO_SCORE;
      }

  // 2. Order by score; stable, so equal scores keep a before b and the lower index first.
  Pick picks[2 * CANDIDATES_MAX];
  int n = 0;
  for (int k = 0; k < na; ++k) picks[n] = {a, k, score_a[k], n}, ++n;
  for (int k = 0; k < nb; ++k) picks[n] = {b, k, score_b[k], n}, ++n;
  std::stable_sort(picks, picks + n, [](const Pick &x, const Pick &y) { return x.score < y.score; });
  n = std::min(n, static_cast<int>(CANDIDATES_MAX));
  while (n > 0 && picks[n - 1].score >= CANDIDATE_NO_SCORE) --n;

  // 3. Copy while the code slots can take the string.
  CandidateRecord merged;
  std::memset(&merged, 0, sizeof merged);
  merged.run = a->run;
  int at = 0;
  for (int i = 0; i < n; ++i) {
    const Pick &p = picks[i];
    const uint16_t *s = candidates_string(p.from, p.k);
    if (s == nullptr) continue;
    const int len = bounded_length(s, 0) + 1;
    if (len <= 0 || at + len > CANDIDATE_USED_SLOTS) break;
    const int c = merged.count;
    std::memcpy(merged.codes + at, s, static_cast<size_t>(len) * sizeof(uint16_t));
    merged.string_index[c] = at;
    merged.score[c] = p.score;
    merged.margin_a[c] = p.from->margin_a[p.k];
    merged.margin_b[c] = p.from->margin_b[p.k];
    merged.body_height[c] = p.from->body_height[p.k];
    merged.count = c + 1;
    at += len;
  }
  if (merged.count == 0) merged.score[0] = CANDIDATE_NO_SCORE;
  *out = merged;
  return 0;
}

void candidates_put_first(CandidateRecord *c, int k) {
  if (c == nullptr || k <= 0 || k >= c->count || k >= CANDIDATES_MAX) return;
  const int32_t top = c->score[0];
  auto rotate = [k](int32_t *a) { std::rotate(a, a + k, a + k + 1); };
  rotate(c->string_index);
  rotate(c->score);
  rotate(c->margin_a);
  rotate(c->margin_b);
  rotate(c->body_height);
  c->score[0] = top;
}

}  // extern "C"
