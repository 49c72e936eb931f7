/*
 * micr_shapes.h: the E-13B characters on their module grid, and a rejected character read again
 * among them.
 *
 *   micr_e13b_codes     the fourteen codes: 0-9, A (transit), B (amount), C (on-us), D (dash)
 *   micr_e13b_width     a character's width in modules
 *   micr_e13b_rows      the modules a character spans from the top of the 9-module cell
 *   micr_e13b_covers    whether a point of the cell (in modules) is ink
 *   micr_read_again     the code an image of one E-13B character is nearest, with a clear margin
 *
 * E-13B print is drawn on a grid of 0.013-inch modules: every character stands in a cell 9
 * modules high and 4 to 7 wide, and every stroke is an axis-aligned rectangle on that grid (the
 * 0's rounded outline, the rounded ends of the amount symbol and the 7's diagonal aside). The
 * data builder draws its reference shapes from this table, and line recognition reads an E-13B
 * character the classifier rejects once more against it.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_MICR_SHAPES_H
#define QUILLORA_ENGINE_RECOGNITION_MICR_SHAPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "0123456789ABCD", 0-terminated. */
const char *micr_e13b_codes(void);

/* The width of `code` in modules; 0 for a code that is not E-13B's. */
double micr_e13b_width(char code);

/* The rows `code` spans, in modules from the top of its cell (0 .. 9): 1 with *top and *bottom
 * set, 0 for a code that is not E-13B's or NULL pointers. */
int micr_e13b_rows(char code, double *top, double *bottom);

/* 1 when the point (x, y) of `code`'s cell, in modules from its top left corner, is ink, else 0. */
int micr_e13b_covers(char code, double x, double y);

/* Reads an image of one E-13B character (rows of (width + 31) / 32 32-bit words, the leftmost
 * pixel of a word in bit 31) at `resolution` dpi once more, against the fourteen codes only: the
 * image is set in each code's cell as its ink box allows and compared with it both ways, pixels
 * counting as matched within a tolerance that grows with the module. Answers the code whose
 * shape is clearly nearer than any other's, with *mismatch (0 a perfect match .. 1000) and
 * *margin (the next code's mismatch minus it); 0 when no code is clearly nearest, when the ink is
 * no character (a speck, a piece lower than any stroke, a box that fits no code's size at this
 * resolution) or for bad arguments. */
char micr_read_again(const uint32_t *image, int rows, int width, int resolution, int *mismatch, int *margin);

#ifdef __cplusplus
}
#endif

#endif
