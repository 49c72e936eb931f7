/*
 * ustr.h: 16-bit code strings of the post-processor.
 *
 * A code string is an array of unsigned 16-bit codes ended by 0. Every operation accepts null
 * pointers and answers as stated:
 *   ustr_len(s)             codes before the terminator (0 for null)
 *   ustr_copy(d, s)         copies s with its terminator; d, or null (nothing copied) for a null
 *   ustr_copy_n(d, s, n)    copies exactly n codes (n = 0 copies 1), adds no terminator; d or null
 *   ustr_ncmp(a, b, n)      0 when the first n codes are equal (a terminator common to both ends
 *                           the compare); else -1 or 1 by the first differing byte in memory order
 *                           (low byte first); 1 for a null pointer
 *   ustr_chr(s, c)          the first occurrence of c; null when absent, for c = 0 and for null s
 *   ustr_cat(d, s)          appends s with its terminator; the appended copy, or null
 *   ustr_str(s, sub)        the first occurrence of sub; null when absent, for an empty sub, for null
 *   ustr_pbrk(s, set)       the first code of s that occurs in set; null when none or for null
 *   ustr_cspan(s, set)      index of the first code of s in set; len(s) when none or set is null;
 *                           0 for a null s
 *   ustr_cmp(a, b)          0 when equal (same codes, same length), 1 otherwise or for null
 *   ustr_cmp_folded(ss,a,b) the same after folding every code through the session's lower-case
 *                           map where the lower-case form is allowed on the page
 * Bounded forms for fixed buffers of `room` codes (terminator included): the copy is cut at a code
 * boundary and always terminated.
 *   ustr_copy_max(d, s, room), ustr_cat_max(d, s, room) -> d or null
 */
#ifndef QUILLORA_ENGINE_POSTPROC_USTR_H
#define QUILLORA_ENGINE_POSTPROC_USTR_H

#include <stddef.h>
#include <stdint.h>

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CODE_DOTLESS_I = 1, CODE_DOTLESS_J = 11, CODE_REJECT = 31 };

int ustr_len(const uint16_t *s);
uint16_t *ustr_copy(uint16_t *dst, const uint16_t *src);
uint16_t *ustr_copy_n(uint16_t *dst, const uint16_t *src, int n);
int ustr_ncmp(const uint16_t *a, const uint16_t *b, int n);
const uint16_t *ustr_chr(const uint16_t *s, uint16_t code);
uint16_t *ustr_cat(uint16_t *dst, const uint16_t *src);
const uint16_t *ustr_str(const uint16_t *s, const uint16_t *sub);
const uint16_t *ustr_pbrk(const uint16_t *s, const uint16_t *set);
int ustr_cspan(const uint16_t *s, const uint16_t *set);
int ustr_cmp(const uint16_t *a, const uint16_t *b);
int ustr_cmp_folded(PpSession *session, const uint16_t *a, const uint16_t *b);

uint16_t *ustr_copy_max(uint16_t *dst, const uint16_t *src, int room);
uint16_t *ustr_cat_max(uint16_t *dst, const uint16_t *src, int room);

/* The folded form of a code: its lower-case form when that is allowed, else the code. The
 * session's record and tables must be locked. */
uint16_t pp_fold_code(PpSession *session, uint16_t code);

#ifdef __cplusplus
}
#endif

#endif
