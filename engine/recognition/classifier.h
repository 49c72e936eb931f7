/*
 * classifier.h: the statistical character classifier.
 *
 *   Records:        ClassifierResult, ClassifierSettings, classifier_result_clear
 *   Classifying:    classify_char, classify_by_groups, classify_wide
 *   Size tests:     group_fits, group_fits_degraded, upper_band_has_gap
 *   Result lists:   classifier_result_merge, classifier_result_sort, classifier_result_keep_allowed,
 *                   classifier_add_lookalike
 *
 * The classifier turns one character image into at most eight candidate code strings, each with
 * a score from 0 (certain) to 255 (no match), by comparing the image with the reference shape
 * groups of a recognition-data set (ocr_data.h). Each group holds the shapes of one size (H x W)
 * and one kind (the group flags without their two low bits): 0 whole characters, 4 accent marks,
 * 8 wide shapes, 32 the groups of line recognition's direct pass. An image is normalised to every
 * group of the wanted kind whose size suits it, scored against the group (group_scoring.h), and
 * the groups' candidates are merged. Accented letters are decomposed (accents.h).
 *
 * Images are bitmaps of h rows of (w + 31) / 32 32-bit words, bit 31 the leftmost pixel, 1 black.
 * The classifier works in fixed areas of CLASSIFIER_WORK_WORDS words: an image larger than that is
 * refused (CLASSIFIER_ERR_WORK_AREA) instead of being written past them. The data set must be
 * locked (ocrdata_lock) while it is used.
 *
 * Every operation answers 0, or -1 after reporting (MOD_OCRDATA, SEV_ERROR, code) through
 * engine_error; the result must then not be used. An image that fits no group, or whose groups
 * give nothing, is no failure: the result is empty (count 0, first score 255).
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_CLASSIFIER_H
#define QUILLORA_ENGINE_RECOGNITION_CLASSIFIER_H

#include <stdint.h>

#include "engine/recognition/ocr_data.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CLASSIFIER_MAX = 8,             /* candidates of a result */
  CLASSIFIER_CODE_SLOTS = 64,     /* code slots of a result: the strings with their terminators */
  CLASSIFIER_NO_SCORE = 255,
  CLASSIFIER_SURE = 56,           /* a best score at or below this needs no second opinion */
  CLASSIFIER_WORK_WORDS = 512,    /* the classifier's working bitmaps */

  /* Group kinds (the group flags without bits 0 and 1). */
  GROUP_KIND_WHOLE = 0,
  GROUP_KIND_ACCENT = 4,
  GROUP_KIND_WIDE = 8,
  GROUP_KIND_DIRECT = 32,

  /* Flags of the settings that the classifier reads. */
  CLASSIFIER_FLAG_ACCENTS = 0x10, /* try the accent decomposition */
  CLASSIFIER_FLAG_THIN = 0x20     /* thin bold strokes and straighten the slant first */
};

/* Error codes (module MOD_OCRDATA). */
enum ClassifierError {
  CLASSIFIER_ERR_NORMALISE = 3,    /* an image could not be normalised to a group */
  CLASSIFIER_ERR_SCORE = 4,        /* group scoring failed */
  CLASSIFIER_ERR_NO_SHAPE = 20,    /* a reference tree listed a shape the group does not have */
  CLASSIFIER_ERR_PASS = 84,        /* a pass over the groups or the wide path failed */
  CLASSIFIER_ERR_ACCENT = 85,      /* the accent decomposition failed */
  CLASSIFIER_ERR_EMPTY_PART = 88,  /* a part of an accented image holds no black */
  CLASSIFIER_ERR_MARK = 89,        /* an accent candidate is not one of the accent marks */
  CLASSIFIER_ERR_WORK_AREA = 373   /* the image does not fit the working bitmaps */
};

/* One classification: candidates best first, their strings back to back in `codes`. */
typedef struct ClassifierResult {
  int32_t count;                          /* 0 .. 8 */
  uint16_t codes[CLASSIFIER_CODE_SLOTS];  /* 0-terminated strings from slot 0 */
  int32_t slot[CLASSIFIER_MAX];           /* first slot of each candidate's string */
  int32_t score[CLASSIFIER_MAX];          /* 0 best .. 255; score[0] is 255 when count is 0 */
  int32_t margin_a[CLASSIFIER_MAX];       /* half the score difference of the first two votes */
  int32_t margin_b[CLASSIFIER_MAX];       /* the same for the other two votes */
  int32_t body_height[CLASSIFIER_MAX];    /* the image height, or an accented letter's body */
  int32_t reserved;                       /* 0; line recognition copies it */
} ClassifierResult;

/* The line settings that line recognition builds and the classifier reads; the classifier writes
 * the group kind and, per group, the group bits, group field and group byte. */
typedef struct ClassifierSettings {
  uint16_t flags;         /* recognition mode: CLASSIFIER_FLAG_ACCENTS, CLASSIFIER_FLAG_THIN ... */
  uint16_t group_bits;    /* written per group: its flags' two low bits */
  uint16_t group_kind;    /* the kind of groups to consult */
  uint16_t group_field;   /* written per group: the group entry's 16-bit field */
  uint16_t budget;        /* search budget of the reference-tree walk: 2, 4 or 5 */
  uint16_t zero1;
  uint16_t degraded;      /* non-zero for degraded print */
  uint16_t resolution;    /* unit of the aspect check */
  uint16_t pitch_kind;    /* not read here */
  int16_t pitch_value;    /* > 0: an image wider than 1.5 times it gets no candidates */
  uint16_t font_value;    /* the value after the font type: flag of the aspect check */
  uint16_t group_byte;    /* written per group: its group byte */
  uint32_t zero2;
} ClassifierSettings;

#ifdef __cplusplus
static_assert(sizeof(ClassifierResult) == 296, "ClassifierResult keeps its layout");
static_assert(sizeof(ClassifierSettings) == 28, "ClassifierSettings keeps its layout");
#endif

/* Empties a result: every field 0, the first score 255. */
void classifier_result_clear(ClassifierResult *result);

/*
 * Classifies one image (h rows, w columns) against the groups of `data`. Line recognition passes
 * grid 30 x 24. Wide images (10w > 21h) go to the wide groups; others to the whole-character
 * groups and, with CLASSIFIER_FLAG_ACCENTS, the accent decomposition; their candidates finally
 * keep only allowed strings (classifier_result_keep_allowed). Errors: 84 a pass failed, 85 the
 * accent decomposition failed, 373 the image does not fit the working bitmaps.
 */
int classify_char(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width, const uint32_t *bitmap,
                  int h, int w, ClassifierResult *result);

/* One pass over the groups of the settings' group kind that suit the image; the result is
 * emptied first. Errors: 3 normalisation, 4 group scoring. */
int classify_by_groups(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width,
                       const uint32_t *bitmap, int h, int w, ClassifierResult *result);

/* The wide-image path: the image is read as one wide shape or as a row of equal pieces. A piece
 * that reads nothing, reads "m" or differs from the first leaves the result empty (no failure).
 * Error 84; 373 the image does not fit the working bitmaps. */
int classify_wide(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width, const uint32_t *bitmap,
                  int h, int w, ClassifierResult *result);

/* Size tests of an image h x w for a group H x W under the grid: 1 or 0. */
int group_fits(int h, int w, int grid_height, int grid_width, const ShapeGroup *group);
int group_fits_degraded(int h, int w, int grid_height, int grid_width, const ShapeGroup *group);

/* 1 when some row from h/8 up to (not including) 3h/8 holds no black, or that range is empty. */
int upper_band_has_gap(const uint32_t *bitmap, int h, int w);

/*
 * Merges a and b into out (out may be a or b): of equal strings the worse-scored gets 255 (b's on
 * equal scores); all candidates ordered by score (a's before b's on equal scores); the first 8
 * kept, trailing 255s dropped, strings copied while they fit the 64 code slots. out's reserved
 * value is untouched. Answers 0, or -1 for NULL arguments.
 */
int classifier_result_merge(const ClassifierResult *a, const ClassifierResult *b, ClassifierResult *out);

/* Orders by rising score (ties keep their order); candidates scored 255 or more vanish. */
int classifier_result_sort(ClassifierResult *result);

/* Puts every string through ustr_make_allowed (codes may be replaced by allowed look-alikes) and
 * removes the candidates that fail. */
int classifier_result_keep_allowed(ClassifierResult *result);

/* Every candidate containing `code_string` gains a candidate with `replacement` in place of its
 * first occurrence, scored one worse, unless the result already has that string. */
int classifier_add_lookalike(ClassifierResult *result, const uint16_t *code_string, const uint16_t *replacement);

#ifdef __cplusplus
}
#endif

#endif
