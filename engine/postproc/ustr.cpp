/*
 * ustr.cpp: 16-bit code strings.
 *
 *   ustr_len, ustr_copy, ustr_copy_n, ustr_ncmp, ustr_chr, ustr_cat, ustr_str, ustr_pbrk,
 *   ustr_cspan, ustr_cmp, ustr_cmp_folded, ustr_copy_max, ustr_cat_max, pp_fold_code
 */
#include "engine/postproc/ustr.h"

#include "engine/postproc/pp_session.h"

extern "C" {

int ustr_len(const uint16_t *s) {
  if (s == nullptr) return 0;
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

uint16_t *ustr_copy(uint16_t *dst, const uint16_t *src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  int i = 0;
  // The test reads the code just stored, so the terminator is copied before the loop ends and an
  // empty source still writes its 0.
  do {
    dst[i] = src[i];
  } while (src[i++] != 0);
  return dst;
}

uint16_t *ustr_copy_n(uint16_t *dst, const uint16_t *src, int n) {
  if (dst == nullptr || src == nullptr) return nullptr;
  // A negative n also becomes 1, so dst needs room for at least one code whatever n is.
  if (n < 1) n = 1;
  // A 0 in src does not end this loop, so src must hold n readable codes.
  for (int i = 0; i < n; ++i) dst[i] = src[i];
  return dst;
}

int ustr_ncmp(const uint16_t *a, const uint16_t *b, int n) {
  if (a == nullptr || b == nullptr) return 1;
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      // The first differing byte in memory order: the low byte of a code comes first.
      const int la = a[i] & 0xFF, lb = b[i] & 0xFF;
      // 0x0201 against 0x0102 gives -1: the low bytes 1 and 2 decide, although the first code is
      // the larger number.
      if (la != lb) return la < lb ? -1 : 1;
      return (a[i] >> 8) < (b[i] >> 8) ? -1 : 1;
    }
    if (a[i] == 0) break;  // both strings end here
  }
  return 0;
}

const uint16_t *ustr_chr(const uint16_t *s, uint16_t code) {
  if (s == nullptr || code == 0) return nullptr;
  for (; *s != 0; ++s)
    if (*s == code) return s;
  return nullptr;
}

uint16_t *ustr_cat(uint16_t *dst, const uint16_t *src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  // src must not be dst itself: the copy would overwrite the very terminator it has to find.
  uint16_t *end = dst + ustr_len(dst);
  ustr_copy(end, src);
  return end;
}

const uint16_t *ustr_str(const uint16_t *s, const uint16_t *sub) {
  if (s == nullptr || sub == nullptr || sub[0] == 0) return nullptr;
  const int n = ustr_len(sub);
  // The search resumes one code after a failed start, so overlapping starts are tried: "aab" in
  // "aaab" fails at 0 and matches at 1. Near the end of s its terminator differs from the code of
  // sub, which stops the compare in time.
  for (const uint16_t *at = ustr_chr(s, sub[0]); at != nullptr; at = ustr_chr(at + 1, sub[0]))
    if (ustr_ncmp(at, sub, n) == 0) return at;
  return nullptr;
}

const uint16_t *ustr_pbrk(const uint16_t *s, const uint16_t *set) {
  if (s == nullptr || set == nullptr) return nullptr;
  for (; *s != 0; ++s)
    if (ustr_chr(set, *s) != nullptr) return s;
  return nullptr;
}

int ustr_cspan(const uint16_t *s, const uint16_t *set) {
  if (s == nullptr) return 0;
  if (set == nullptr) return ustr_len(s);
  int i = 0;
  while (s[i] != 0 && ustr_chr(set, s[i]) == nullptr) ++i;
  return i;
}

int ustr_cmp(const uint16_t *a, const uint16_t *b) {
  if (a == nullptr || b == nullptr) return 1;
  int i = 0;
  // When b is the shorter, its 0 differs from a[i] and the loop returns before reading past it.
  for (; a[i] != 0; ++i)
    if (a[i] != b[i]) return 1;
  return b[i] == 0 ? 0 : 1;
}

uint16_t pp_fold_code(PpSession *session, uint16_t code) {
  const PpSessionRecord *r = session != nullptr ? session->record : nullptr;
  if (r == nullptr || r->codes == nullptr || r->allowed == nullptr || code >= PP_CODES) return code;
  const uint16_t f = r->codes->lower[code];
  // The mapped code is range-checked too, because it indexes the allowed table.
  return f < PP_CODES && r->allowed[f] != 0 ? f : code;
}

int ustr_cmp_folded(PpSession *session, const uint16_t *a, const uint16_t *b) {
  if (a == nullptr || b == nullptr) return 1;
  // Without the record there is no map to fold by, so the codes are compared exactly; no tables
  // are locked yet.
  if (pp_record_lock(session) == nullptr) return ustr_cmp(a, b);
  pp_tables_lock(session);
  int result = 0;
  int i = 0;
  for (; a[i] != 0; ++i) {
    if (b[i] == 0 || pp_fold_code(session, a[i]) != pp_fold_code(session, b[i])) {
      result = 1;
      // Leaves by break, not return, so that both unlocks below still run.
      break;
    }
  }
  if (result == 0 && b[i] != 0) result = 1;
  pp_tables_unlock(session);
  pp_record_unlock(session);
  return result;
}

uint16_t *ustr_copy_max(uint16_t *dst, const uint16_t *src, int room) {
  if (dst == nullptr || src == nullptr || room < 1) return nullptr;
  int i = 0;
  // With room 4, "abcde" becomes "abc" and the terminator.
  for (; i < room - 1 && src[i] != 0; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

uint16_t *ustr_cat_max(uint16_t *dst, const uint16_t *src, int room) {
  if (dst == nullptr || src == nullptr || room < 1) return nullptr;
  // The scan stops at room - 1 even if dst has no terminator by then; the copy below then has room
  // 1 and only writes a 0 in the last place.
  int n = 0;
  while (n < room - 1 && dst[n] != 0) ++n;
  ustr_copy_max(dst + n, src, room - n);
  return dst;
}

}  // extern "C"
