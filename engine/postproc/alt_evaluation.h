/*
 * alt_evaluation.h: the evaluation of a shape's alternatives: one row per alternative with its
 * score, the dictionary evidence of the page, tests on its text and a combined score that ranks
 * the alternatives.
 *
 *   AltEval, AltEvalTable          the rows of one evaluation
 *   ALTA_*, ALTB_*                 the text tests of a row (flags_a, flags_b)
 *   alteval_collect, alteval_normalise, alteval_rank    the three steps, always in this order
 *   alteval_evaluate               the three steps on a zeroed table
 *   alteval_dict_value, alteval_combine, alteval_support_share
 *   alteval_fill                   one row from the list's alternative i
 *   tuning words: tune_*           the session's words read by name
 *   shape_stats_fill               the per-shape statistics table after a run
 *
 * Contracts:
 *   - Scores follow the post-processor's convention: 0 best, 255 worst or none; evidence a list
 *     lacks is -1 in its row.
 *   - The table lives on the caller's stack and is zeroed by the caller (alteval_evaluate does
 *     it); at most 8 rows are filled. alteval_collect leaves the list's selection and short-list
 *     length as it found them.
 *   - The session's record and tables are locked, and the run's rows exist (without them the
 *     row words read 0).
 */
#ifndef QUILLORA_ENGINE_POSTPROC_ALT_EVALUATION_H
#define QUILLORA_ENGINE_POSTPROC_ALT_EVALUATION_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AltEval {
  int32_t alt;
  int32_t tally25;
  int32_t score;
  int32_t mean;
  int32_t support;
  int32_t tally16;
  int32_t stat0;
  int32_t stat8;
  int32_t combined;
  int32_t dict_value;
  int32_t has_variants;
  int32_t text_class;
  int32_t score_copy;
  int16_t stat32;
  int16_t stat24;
  uint16_t tally8;
  int16_t tally37;
  uint32_t flags_a;
  uint32_t flags_b;
  int32_t length;
  int32_t hits;
  int16_t tally54;
  int16_t tally55;
  int16_t tally56;
  int16_t tally45;
  int16_t support_share;
} AltEval;

typedef struct AltEvalTable {
  AltEval rows[CAND_MAX_ALTERNATIVES];
} AltEvalTable;

/* flags_a */
enum {
  ALTA_WORD = 0x00000002,
  ALTA_OPENING = 0x00000004,
  ALTA_CLOSING = 0x00000008,
  ALTA_DIGITS = 0x00000010,
  ALTA_SYMBOLS = 0x00000020,
  ALTA_IS_SLASH = 0x00000040,
  ALTA_NON_ALNUM = 0x00000080,
  ALTA_HAS_SLASH = 0x00000100,
  ALTA_EXCLAMATION = 0x00000200,
  ALTA_HAS_UPPER = 0x00000400,
  ALTA_CURRENCY = 0x00000800,
  ALTA_ENDS_HYPHEN = 0x00001000,
  ALTA_FULL_STOP = 0x00002000,
  ALTA_COMMA = 0x00004000,
  ALTA_APOSTROPHE = 0x00008000,
  ALTA_TWO_COMMAS = 0x00010000,
  ALTA_QUOTE = 0x00020000,
  ALTA_GUILLEMETS = 0x00040000,
  ALTA_STROKES = 0x00100000,
  ALTA_SEL_STEM = 0x00200000,
  ALTA_I_OR_i = 0x00400000,
  ALTA_SEL_ONE = 0x00800000,
  ALTA_LETTERS = 0x01000000,
  ALTA_B_LIKE = 0x02000000,
  ALTA_ZE = 0x04000000,
  ALTA_GREATER = 0x08000000,
  ALTA_LESS = 0x10000000,
  ALTA_LPAREN = 0x20000000,
  ALTA_RPAREN = 0x40000000,
  ALTA_RBRACE = 0x80000000u
};

/* flags_b */
enum {
  ALTB_LBRACE = 0x00000001,
  ALTB_LBRACKET = 0x00000002,
  ALTB_RBRACKET = 0x00000004,
  ALTB_GUILLEMET_TALLY = 0x00000008,
  ALTB_o = 0x00000010,
  ALTB_D = 0x00000020,
  ALTB_n = 0x00000040,
  ALTB_s = 0x00000080,
  ALTB_ALPHA = 0x00000100,
  ALTB_a = 0x00000200,
  ALTB_BETA = 0x00000400,
  ALTB_OMICRON_TONOS = 0x00000800,
  ALTB_m = 0x00001000,
  ALTB_e = 0x00002000,
  ALTB_DOTLESS_I = 0x00008000,
  ALTB_NOT_LATIN = 0x00010000,
  ALTB_UPPER = 0x00020000,
  ALTB_LOWER = 0x00040000,
  ALTB_ALLOWED = 0x00080000
};

/* The tuning words of the session (parameter rows A and B of the decision data). */
int tune_w_score(PpSession *s);
int tune_w_mean(PpSession *s);
int tune_w_support(PpSession *s);
int tune_w_stat(PpSession *s);
int tune_t_value_gap(PpSession *s);
int tune_t_value_low(PpSession *s);
int tune_t_value_score(PpSession *s);
int tune_t_mean_max(PpSession *s);
int tune_t_score_gap(PpSession *s);
int tune_t_score_gap_wide(PpSession *s);
int tune_t_symbol_gap(PpSession *s);
int tune_t_score_near(PpSession *s);
int tune_t_score_far(PpSession *s);
int tune_t_value_slack(PpSession *s);

int alteval_collect(PpSession *s, CandidateList *l, AltEvalTable *table);
void alteval_normalise(PpSession *s, CandidateList *l, AltEvalTable *table);
int alteval_rank(PpSession *s, CandidateList *l, AltEvalTable *table);
/* Zeroes the table and runs the three steps; answers the number of rows (the list's count, at
 * most 8). */
int alteval_evaluate(PpSession *s, CandidateList *l, AltEvalTable *table);
void alteval_fill(PpSession *s, CandidateList *l, AltEval *row, int i);
int alteval_dict_value(PpSession *s, CandidateList *l, int i, int *out);
int alteval_combine(PpSession *s, int score, int mean, int support, int stat0, int share);
int alteval_support_share(PpSession *s, CandidateList *l);

/* 1 when every code of a non-empty text is a stroke look-alike: internal 1, "1", "I", "l". */
int ustr_all_strokes(const uint16_t *text);

/* The post-run statistics table: for every shape its rows in ranked order, words 0..7 the
 * combined scores and 8..15 the alternative numbers. Answers 0 (nothing when there is no table). */
int shape_stats_fill(PpSession *s);

#ifdef __cplusplus
}
#endif

#endif
