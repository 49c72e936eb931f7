/*
 * line_util.h: small private helpers shared by the line decisions (not a public interface).
 *
 *   record and cells:   rec_of, cells_of, cell_at, cur_cell, is_separator, list_of
 *   code tables:        attr_of, class_of, form_of, lower_of, upper_of, twin_of, allowed,
 *                       allowed_lower, allowed_upper, is_letter, is_digit, is_lower, is_upper
 *   parameters:         param_a, param_b, tol_of
 *   arithmetic:         add_sat16, iabs, sign_of
 *   texts:              text_is, text_set1, text_copy, text_has
 *   stream:             for_each_char
 *
 * Every helper accepts a session whose record is not locked (or a null session) and answers the
 * neutral value then (0, false, the code itself); none reports an error.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_UTIL_H
#define QUILLORA_ENGINE_POSTPROC_LINE_UTIL_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_session.h"
#include "engine/postproc/ustr.h"

namespace lineutil {

inline PpSessionRecord *rec_of(PpSession *s) { return s != nullptr ? s->record : nullptr; }
inline int cells_of(const LineRecord *r) { return r != nullptr ? std::clamp<int>(r->cell_count, 0, PP_LINE_CELLS) : 0; }
inline LineCell *cell_at(LineRecord *r, int i) { return r != nullptr && i >= 0 && i < cells_of(r) ? &r->cells[i] : nullptr; }
inline LineCell *cur_cell(LineRecord *r) { return r != nullptr ? cell_at(r, r->cur) : nullptr; }
inline bool is_separator(const LineCell &c) { return c.entry == PP_NO_ENTRY; }
inline CandidateList *list_of(const LineCell &c) { return is_separator(c) ? nullptr : cand_get(c.entry); }

inline int attr_of(PpSession *s, uint16_t c) { return pp_code_attr(s, c); }
inline int class_of(PpSession *s, uint16_t c) { return pp_code_class(s, c); }
inline int form_of(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->form != nullptr && c < PP_CODES ? r->form[c] : 0;
}
inline uint16_t lower_of(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->codes != nullptr && c < PP_CODES ? r->codes->lower[c] : c;
}
inline uint16_t upper_of(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->codes != nullptr && c < PP_CODES ? r->codes->upper[c] : c;
}
inline uint16_t twin_of(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->codes != nullptr && c < PP_CODES ? r->codes->twin[c] : 0;
}
inline bool allowed(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->allowed != nullptr && c < PP_CODES && r->allowed[c] != 0;
}
// The code's lower-case (upper-case) form when that form is allowed, else the code itself.
inline uint16_t allowed_lower(PpSession *s, uint16_t c) {
  const uint16_t m = lower_of(s, c);
  return m != 0 && allowed(s, m) ? m : c;
}
inline uint16_t allowed_upper(PpSession *s, uint16_t c) {
  const uint16_t m = upper_of(s, c);
  return m != 0 && allowed(s, m) ? m : c;
}
// A non-zero size twin that is allowed, else 0.
inline uint16_t allowed_twin(PpSession *s, uint16_t c) {
  const uint16_t t = twin_of(s, c);
  return t != 0 && allowed(s, t) ? t : 0;
}
inline bool is_letter(PpSession *s, uint16_t c) { return (attr_of(s, c) & 0x1C) != 0; }
inline bool is_digit(PpSession *s, uint16_t c) { return (attr_of(s, c) & 0x20) != 0; }
inline bool is_lower(PpSession *s, uint16_t c) { return (attr_of(s, c) & 0x04) != 0; }
inline bool is_upper(PpSession *s, uint16_t c) { return (attr_of(s, c) & 0x08) != 0; }

inline int param_a(PpSession *s, int i) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && i >= 0 && i < 32 ? r->param_a[i] : 0;
}
inline int param_b(PpSession *s, int i) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && i >= 0 && i < 32 ? r->param_b[i] : 0;
}
// The size tolerance (parameter A[1]).
inline int tol_of(PpSession *s) { return param_a(s, 1); }

inline uint16_t add_sat16(uint16_t v, int add) {
  const int sum = v + add;
  return sum >= 0xFFFF ? v : static_cast<uint16_t>(std::max(sum, 0));
}
inline int iabs(int v) { return v < 0 ? -v : v; }
inline int sign_of(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The text is exactly the codes given.
inline bool text_is(const uint16_t *t, std::initializer_list<uint16_t> codes) {
  if (t == nullptr) return false;
  size_t i = 0;
  for (uint16_t c : codes) {
    if (t[i] != c) return false;
    ++i;
  }
  return t[i] == 0;
}
inline bool text_has(const uint16_t *t, uint16_t c) { return ustr_chr(t, c) != nullptr; }
// A one-code text into a cell text buffer.
inline void text_set1(uint16_t *t, uint16_t c) {
  t[0] = c;
  t[1] = 0;
}
inline void text_copy(uint16_t *dst, const uint16_t *src) { ustr_copy_max(dst, src, PP_CELL_TEXT); }

// Cell decision word fields.
inline int cell_top_class(const LineCell &c) { return static_cast<int>((c.decision >> 14) & 0xFF); }
inline int cell_bottom_class(const LineCell &c) { return static_cast<int>((c.decision >> 22) & 0xFF); }
inline void cell_put_classes(LineCell &c, int top, int bottom) {
  c.decision = (c.decision & ~(0xFFu << 14) & ~(0xFFu << 22)) | (static_cast<uint32_t>(top & 0xFF) << 14) |
               (static_cast<uint32_t>(bottom & 0xFF) << 22);
}
inline bool cell_twin(const LineCell &c) { return (c.decision & (1u << 30)) != 0; }
inline bool cell_anchor(const LineCell &c) { return (c.decision & (1u << 31)) != 0; }
inline bool cell_fixed(const LineCell &c) { return (c.flags & 0x02) != 0; }
inline int cell_kind(const LineCell &c) { return static_cast<int>(c.decision & 0xF); }
inline void cell_set_kind(LineCell &c, int k) { c.decision = (c.decision & ~0xFu) | (static_cast<uint32_t>(k) & 0xF); }
inline int cell_link_kind(const LineCell &c) { return static_cast<int>((c.flags2 >> 18) & 3); }
inline int cell_case_state(const LineCell &c) { return static_cast<int>((c.flags2 >> 22) & 3); }
inline void cell_set_case_state(LineCell &c, int v) {
  c.flags2 = (c.flags2 & ~(3u << 22)) | (static_cast<uint32_t>(v & 3) << 22);
}
// Kinds 1 and 2 become 3, kinds 7 and 8 become 4: the cell's reading is settled.
inline void cell_kind_settle(LineCell &c) {
  const int k = cell_kind(c);
  if (k == 1 || k == 2) cell_set_kind(c, 3);
  else if (k == 7 || k == 8) cell_set_kind(c, 4);
}

// The geometry index of a line entry (the session's own tables when it has none).
inline int entry_geometry(PpSession *s, const LineEntry *e) {
  const PpSessionRecord *r = rec_of(s);
  if (e != nullptr) return e->geometry;
  return r != nullptr ? r->geometry_count : 0;
}

// The characters of an entry's stretch of the locked layout stream, counted as the line table
// counted its items (the style toggles after the first character count too). fn(code) answers
// true to go on. Answers false without a locked stream.
template <typename Fn>
bool for_each_char(PpSession *s, const LineEntry *e, Fn fn) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr || e == nullptr) return false;
  const uint16_t *end = r->input + 2 + r->input[0];
  const uint16_t *p = r->input + 2 + std::min<int>(e->start, r->input[0]);
  int counted = 0;
  while (p < end && counted < e->items) {
    const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
    if (code >= 0x8000) {
      if (counted > 0 && (code == 0x8001 || code == 0x800C || code == 0x800D)) ++counted;
      continue;
    }
    ++counted;
    if (!fn(code)) break;
  }
  return true;
}

}  // namespace lineutil

#endif
