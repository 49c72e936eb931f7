/*
 * candidate_record.h: the result of recognising one character image.
 *
 *   CandidateRecord      at most 8 candidates: code strings, scores and the classifier's values
 *   candidates_clear     an empty record (no candidate, first score 255)
 *   candidates_string    the code string of candidate k
 *   candidates_merge     two records merged into one, ordered by score
 *   candidates_put_first candidate k made the first, at the record's best score
 *
 * The candidates' 0-terminated code strings stand one after the other from slot 0 of the code
 * slots; only the first 64 slots are used. Scores run from 0 (best) to 255 (none); the first
 * score is 255 when there is no candidate. margin_a, margin_b and body_height are the
 * classifier's further values of each candidate; run is the widest run of touching pieces of the
 * character's cell (halved with the image).
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_CANDIDATE_RECORD_H
#define QUILLORA_ENGINE_RECOGNITION_CANDIDATE_RECORD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CANDIDATES_MAX = 8,
  CANDIDATE_CODE_SLOTS = 192,
  CANDIDATE_USED_SLOTS = 64,
  CANDIDATE_NO_SCORE = 255
};

typedef struct CandidateRecord {
  int32_t count;                              /* 0 to 8 */
  uint16_t codes[CANDIDATE_CODE_SLOTS];       /* the strings, from slot 0 */
  int32_t string_index[CANDIDATES_MAX];       /* slot of each candidate's string */
  int32_t score[CANDIDATES_MAX];
  int32_t margin_a[CANDIDATES_MAX];
  int32_t margin_b[CANDIDATES_MAX];
  int32_t body_height[CANDIDATES_MAX];
  int32_t run;
} CandidateRecord;

#ifdef __cplusplus
static_assert(sizeof(CandidateRecord) == 552, "CandidateRecord keeps its layout");
#endif

/* No candidate: count 0, first score 255, code slots cleared; the run value is kept. */
void candidates_clear(CandidateRecord *c);

/* The string of candidate k (NULL when k is not below the count or the string's index lies
 * outside the used slots). */
const uint16_t *candidates_string(const CandidateRecord *c, int k);

/*
 * Merges a and b into out (out may be a or b):
 *  1. of every pair of equal strings (one of a, one of b) the worse gets score 255 (a's when b's
 *     score is smaller, else b's);
 *  2. all candidates of a, then of b, are ordered by score (equal scores keep a before b and the
 *     lower index first); at most 8 are kept and candidates of score 255 at the end are dropped;
 *  3. they are copied in that order while the 64 used slots can take the string with its
 *     terminator; each keeps its score and further values.
 * out's run value is a's. Answers 0, or -1 for a NULL argument.
 */
int candidates_merge(const CandidateRecord *a, const CandidateRecord *b, CandidateRecord *out);

/* Candidate k (1 to count - 1) moves to the front with its string index and values, the ones
 * before it moving back one place; it takes the first score the record had, keeping its own
 * further values. Nothing happens for another k. */
void candidates_put_first(CandidateRecord *c, int k);

#ifdef __cplusplus
}
#endif

#endif
