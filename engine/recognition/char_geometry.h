/*
 * char_geometry.h: checks of a reading against the expected extents of its codes.
 *
 *   Case twins:  case_twin, twin_kind, ustr_small_twin, ustr_capital_twin
 *   Geometry:    geom_ratio, geom_aspect_check, geom_min_distance, geom_distance,
 *                geom_pair_score, geom_best_pair_score, geom_choose_case
 *
 * The recognition data carries CharGeometry records (ocr_data.h): per code two vertical extents
 * E1 and E2 (their sum is the code's height) and a width W. For a code string s, E1(s) and E2(s)
 * are the largest E1 and E2 of its codes and W(s) the sum of their widths; a record "has no
 * extents" for s when E1(s) + E2(s) <= 0. A string with a code of 1,280 or more has no geometry.
 *
 * Case twins are capitals whose small form has the same shape (C c, O o, Κ κ, С с ...): the
 * capital's entry holds the small code, the small letter's entry minus the capital's code; the
 * digit 0 has the small twin o and İ the small twin i, without the way back. The twin kind is 2
 * where the small form has a descender (P p, Y y, Р р ...), 0 for twins that differ otherwise, 1
 * for the other codes of the table and for i, 0 for codes without a twin.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_CHAR_GEOMETRY_H
#define QUILLORA_ENGINE_RECOGNITION_CHAR_GEOMETRY_H

#include <stdint.h>

#include "engine/recognition/ocr_data.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GEOM_MAX_CODES = 64 };  /* longest string the twin and case functions rewrite */

int case_twin(int code);   /* the signed entry of the case-twin table, 0 for none */
int twin_kind(int code);

/* out := the string with every code replaced by its small (capital) twin; 0 when a code has none,
 * when a string of two or more codes mixes kinds 1 and 2, or when the result is not allowed. */
int ustr_small_twin(const uint16_t *codes, uint16_t *out);
int ustr_capital_twin(const uint16_t *codes, uint16_t *out);

/* ratio := W(s) x 128 / (E1(s) + E2(s)) in record r; 0, 1 when the record has no extents for the
 * string, -1 for a bad record or code. */
int geom_ratio(const OcrData *set, int r, const uint16_t *codes, int *ratio);

/* The aspect check of a reading measured h high and w wide: penalty 0 when its width-to-height
 * ratio is plausible for the string in some record. For data of version 1 the penalty is the
 * magnetic-ink distance (geom_min_distance). Answers 0, or -1 (penalty 0) for bad arguments. */
int geom_aspect_check(const OcrData *set, const uint16_t *codes, int unit, int flag, int h, int w, int *penalty);
int geom_min_distance(const OcrData *set, const uint16_t *codes, int unit, int flag, int h, int w, int *distance);
/* The magnetic-ink distance in record r; 0, or 1 with d = 0 when the record has no extents. */
int geom_distance(const OcrData *set, int r, const uint16_t *codes, int unit, int flag, int h, int w, int *d);

/* Scores of the pair s, t (a = the two images' combined height, m1 and m2 the differences of
 * their tops and bottoms); 0, 1 when record r has no extents, -1 for a bad code or a <= 0. */
int geom_pair_score(const OcrData *set, int r, const uint16_t *s, const uint16_t *t, int a, int m1, int m2,
                    int *score1, int *score2);
int geom_best_pair_score(const OcrData *set, const uint16_t *s, const uint16_t *t, int a, int m1, int m2,
                         int *score);
/* Chooses the case of s and t (each changed in place when its flag allows) by geometry; the final
 * score is left in *score. Answers 0 or -1. */
int geom_choose_case(const OcrData *set, int change_s, int change_t, uint16_t *s, uint16_t *t, int a, int m1,
                     int m2, int *score);

#ifdef __cplusplus
}
#endif

#endif
