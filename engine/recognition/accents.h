/*
 * accents.h: recognition of accented letters by decomposition.
 *
 *   Entry:        classify_accented
 *   Split:        accent_split
 *   Marks:        accent_mark_type, accent_compose
 *   Penalties:    accent_shape_penalty, accent_placement_penalty
 *
 * Most accented letters have no reference shapes of their own. An image is cut at its thinnest
 * row in the upper band into an upper part (the accent) and a body; the body is classified as a
 * whole character, the upper part against the accent-mark groups (group kind 4), and the two are
 * composed through one table per accent type into accented codes. A composed code is scored from
 * the body's score, the accent's score, the accent's shape (its elongation against the range of
 * its type) and its placement over the letter (the ranges of the data set's common table).
 *
 * Accent types and their marks (the codes of the accent groups' shapes):
 *   0 acute "'", 1 grave "`", 2 circumflex "^", 3 diaeresis ":", 4 tilde "~", 5 ring "o",
 *   6 caron or breve "v", 7 dot ".", 8 macron "-", 9 double acute '"', 10 tonos "|".
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_ACCENTS_H
#define QUILLORA_ENGINE_RECOGNITION_ACCENTS_H

#include <stdint.h>

#include "engine/recognition/classifier.h"
#include "engine/recognition/ocr_data.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ACCENT_TYPES = 11 };

/*
 * Classifies an image as an accented letter (the grid is the body's; accents use 9 x 12). The
 * result starts empty and stays empty when the image has no usable split or its body reads
 * nothing. Errors through engine_error: 84 a pass over the groups failed, 88 a part of the image
 * holds no black, 89 an accent candidate is not one of the marks, 373 the image does not fit the
 * working bitmaps; -1 without a report when a placement penalty cannot be computed.
 */
int classify_accented(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width,
                      const uint32_t *bitmap, int h, int w, ClassifierResult *result);

/*
 * classify_accented, also telling whether the mark read best composes no allowed letter with the
 * body read best (*uncovered): the letter may be one the composition tables cannot make (a breve
 * over i, o or u, a comma over g), which the whole-character groups hold whole.
 */
int classify_accented_checked(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width,
                              const uint32_t *bitmap, int h, int w, ClassifierResult *result, bool *uncovered);

/*
 * The split of an image: the upper part is rows 0 .. s - 1, the body rows t .. h - 1; m is the
 * weight of the thinnest row of the band h/8 .. 3h/8 (its black count, doubled when it holds more
 * than one run). Images of at most 7 rows are not split (s = t = 0, m = w). Answers 0, or -1 for
 * bad arguments or an image larger than CLASSIFIER_WORK_WORDS words.
 */
int accent_split(const uint32_t *bitmap, int h, int w, int *s, int *t, int *m);

/* The type of a mark string (one code of the mark list), or -1. */
int accent_mark_type(const uint16_t *codes);

/* The accented code of `base` under a mark of `type`; code 0 when the type's table has no entry
 * for the base. Answers 0, or -1 for a type outside 0 .. 10. */
int accent_compose(int base, int type, int *code);

/*
 * The shape penalty of an accent ah rows high and aw columns wide: its elongation c is
 * 16 aw / ah - 16 when aw > ah, else 16 - 16 ah / aw; the penalty is half the distance of c
 * outside the type's range. Answers the penalty, or -1 for a type outside 0 .. 10 or an empty
 * accent.
 */
int accent_shape_penalty(int type, int ah, int aw);

/*
 * The placement penalty of an accent spanning columns left .. right - 1 of an image w wide over
 * the letter `code`: the distances by which 32 left / w, 32 right / w and 32 (right - left) / w
 * fall outside the code's ranges in the common table. Answers 0, or -1 (penalty 0) when the code
 * is 1,280 or more, w is 0 or the set has no common table.
 */
int accent_placement_penalty(const OcrData *data, int code, int left, int right, int w, int *penalty);

#ifdef __cplusplus
}
#endif

#endif
