/*
 * candidate_list.h: the CandidateList, the 572-byte head of every shape of the shape base.
 *
 * All characters of one shape share its list: the recogniser's alternatives with their scores,
 * and the counters and choices the post-processor keeps for them. Shape files store the head
 * whole, so its byte layout is fixed (16-bit words little-endian, as on the host; checked below).
 *
 * The code area holds the alternatives' code strings back to back, each 0-terminated; the
 * post-processor uses its first 64 words and keeps word 63 at 0. An empty list holds {31, 0}.
 * Scores: 0 best, 255 none. Sizes and values are stored divided by 2 to the scale shift.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CANDIDATE_LIST_H
#define QUILLORA_ENGINE_POSTPROC_CANDIDATE_LIST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CAND_MAX_ALTERNATIVES = 8,
  CAND_CODE_AREA_WORDS = 192, /* bytes 4..387 */
  CAND_USED_CODE_WORDS = 64,  /* the part of the code area the post-processor uses */
  CAND_SHORTLIST_MAX = 4,
  CAND_LIST_SIZE = 572
};

/* Change flags (byte 3). */
enum {
  CAND_FLAG_STAT_ADDED = 0x02, /* the first statistic of an alternative was added to */
  CAND_FLAG_SUM_ADDED = 0x08,  /* a sum word was added to */
  CAND_FLAG_SUPPORT = 0x10     /* a support word was changed */
};

typedef struct CandidateList {
  uint8_t klass;                       /* 0: class */
  uint8_t count;                       /* 1: number of alternatives, at most 8 */
  uint8_t selected;                    /* 2: selected alternative */
  uint8_t flags;                       /* 3: change flags */
  uint16_t codes[CAND_CODE_AREA_WORDS]; /* 4: code area */
  uint8_t score[8];                    /* 388 */
  uint8_t score2[8];                   /* 396 */
  uint8_t third[8];                    /* 404 */
  uint8_t value[8];                    /* 412: stored divided by 2 to the scale shift */
  uint8_t scale_shift;                 /* 420 */
  uint8_t run_byte;                    /* 421: low byte of the recogniser's run value */
  uint16_t height;                     /* 422 */
  uint16_t width;                      /* 424 */
  uint16_t image_length;               /* 426: bytes of the bitmap behind the head */
  uint8_t b428;                        /* 428: the creator's byte, read by the line value */
  uint8_t pad429;
  uint16_t occurrences;                /* 430 */
  uint16_t w432[8];                    /* 432: dictionary hit count */
  uint16_t w448[8];                    /* 448: dictionary value sum */
  uint8_t mark[8];                     /* 464: mark byte (76 = none for the variants) */
  uint16_t entry_id;                   /* 472: index in the shape base, 0xFFFF unseen */
  uint16_t w474[8];                    /* 474: word credits */
  uint8_t b490[8];                     /* 490 */
  uint16_t w498[8];                    /* 498: number credits */
  uint8_t b514[8];                     /* 514 */
  uint16_t w522[8];                    /* 522: read by the look-alike rules */
  uint8_t b538[8];                     /* 538 */
  uint16_t w546[8];                    /* 546: support words */
  uint8_t pad562[2];
  uint8_t shortlist_len;               /* 564: at most 4 */
  uint8_t shortlist[4];                /* 565 */
  uint8_t saved_selection;             /* 569 */
  uint8_t variant_result;              /* 570: 255 none */
  uint8_t pad571;
} CandidateList;

#ifdef __cplusplus
}
#define CAND_CHECK_OFFSET(field, at) static_assert(offsetof(CandidateList, field) == (at), #field)
#else
#define CAND_CHECK_OFFSET(field, at) _Static_assert(offsetof(CandidateList, field) == (at), #field)
#endif

CAND_CHECK_OFFSET(codes, 4);
CAND_CHECK_OFFSET(score, 388);
CAND_CHECK_OFFSET(score2, 396);
CAND_CHECK_OFFSET(third, 404);
CAND_CHECK_OFFSET(value, 412);
CAND_CHECK_OFFSET(scale_shift, 420);
CAND_CHECK_OFFSET(height, 422);
CAND_CHECK_OFFSET(width, 424);
CAND_CHECK_OFFSET(b428, 428);
CAND_CHECK_OFFSET(occurrences, 430);
CAND_CHECK_OFFSET(w432, 432);
CAND_CHECK_OFFSET(w448, 448);
CAND_CHECK_OFFSET(mark, 464);
CAND_CHECK_OFFSET(entry_id, 472);
CAND_CHECK_OFFSET(w474, 474);
CAND_CHECK_OFFSET(b490, 490);
CAND_CHECK_OFFSET(w498, 498);
CAND_CHECK_OFFSET(b514, 514);
CAND_CHECK_OFFSET(w522, 522);
CAND_CHECK_OFFSET(b538, 538);
CAND_CHECK_OFFSET(w546, 546);
CAND_CHECK_OFFSET(shortlist_len, 564);
CAND_CHECK_OFFSET(shortlist, 565);
CAND_CHECK_OFFSET(saved_selection, 569);
CAND_CHECK_OFFSET(variant_result, 570);
#undef CAND_CHECK_OFFSET

#ifdef __cplusplus
static_assert(sizeof(CandidateList) == CAND_LIST_SIZE, "CandidateList is 572 bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the list's words are little-endian");
#else
_Static_assert(sizeof(CandidateList) == CAND_LIST_SIZE, "CandidateList is 572 bytes");
#endif

#endif
