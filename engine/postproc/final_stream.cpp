/*
 * final_stream.cpp: the page's final code stream.
 *
 *   pp_emit_text, pp_emit_indexed, pp_emit_inline, pp_emit_copy, pp_unify_char_text,
 *   ustr_unify_variants, pp_unify_code, pp_stream_length
 *
 * Notes
 *  1. The output block is first sized as the encoding's own estimate asks. Words are written
 *     through a cursor that checks the room left before every word and grows the block (by half
 *     again, at least by what the item needs) when a page holds more than the estimate: more
 *     spaces than the session counted, long character texts, many run toggles. A stream of more
 *     than 65,535 words cannot be counted in word 0 and fails like a block that cannot grow.
 *  2. The walk over the layout stream ends at its count; a payload item whose words would reach
 *     past that end is not copied.
 *  3. Two style runs are followed while characters are written in the indexed encoding: the first
 *     (attribute 0x10, toggle 0x8005) and the second (attribute 0x20, toggle 0x8004). A character
 *     opens or closes them; a zone tag closes both; toggles of the input only mark them closed and
 *     are kept when output option 16 (0x8005) or 17 (0x8004) asks, in which case the run's own
 *     toggles are not written.
 */
#include "engine/postproc/final_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/ustr.h"

namespace {

constexpr uint16_t kSpace = 0x81FE;
constexpr uint16_t kLineEnd = 0x8100;
constexpr uint16_t kFirstRun = 0x8005;
constexpr uint16_t kSecondRun = 0x8004;
constexpr uint16_t kCancelled = 0x8010;
constexpr uint16_t kStyleLine = 0x800C;
constexpr size_t kMaxBody = 0xFFFF;  // words after the header that word 0 can count

bool is_payload(uint16_t d) { return d >= 0x9FFF && d <= 0xAFFE; }
bool is_space_run(uint16_t d) { return (d & 0xFF00) == 0x9500; }

// The output block and a cursor into it (note 1).
struct Output {
  PpHostTable *t = nullptr;
  MemBlock *block = nullptr;
  uint16_t *w = nullptr;
  size_t capacity = 0;  // words in the block, header included
  size_t at = 2;
  bool grew = false;

  bool open(size_t bytes) {
    if (t->realloc_2(block, bytes) != bytes) return false;
    w = static_cast<uint16_t *>(t->lock_2(block));
    if (w == nullptr) return false;
    capacity = bytes / 2;
    std::memset(w + 2, 0, (capacity - 2) * 2);
    return true;
  }
  bool room(size_t n) {
    if (at - 2 + n > kMaxBody) return false;
    if (at + n <= capacity) return true;
    const size_t words = std::min(std::max(capacity + capacity / 2, at + n) + 64, kMaxBody + 2);
    t->unlock_2(block);
    const bool ok = t->realloc_2(block, 2 * words) == 2 * words;
    w = static_cast<uint16_t *>(t->lock_2(block));
    if (!ok || w == nullptr) return false;
    std::memset(w + capacity, 0, (words - capacity) * 2);
    capacity = words;
    grew = true;
    return true;
  }
  bool put(uint16_t word) {
    if (!room(1)) return false;
    w[at++] = word;
    return true;
  }
  void finish() { w[0] = static_cast<uint16_t>(at - 2); }
  uint16_t capacity_word() const { return static_cast<uint16_t>(std::min(capacity - 2, kMaxBody)); }
  void close() {
    if (w != nullptr) t->unlock_2(block);
    w = nullptr;
  }
};

// The layout stream, locked for one encoder.
struct Input {
  PpHostTable *t = nullptr;
  MemBlock *block = nullptr;
  const uint16_t *s = nullptr;
  bool lock(PpHostTable *table, PpSessionRecord *r) {
    t = table;
    block = r->input_stream;
    if (block == nullptr || *block == nullptr) return false;
    s = static_cast<const uint16_t *>(t->lock(block));
    return s != nullptr;
  }
  void unlock() {
    if (s != nullptr) t->unlock(block);
    s = nullptr;
  }
};

// The text of a character after the variant codes are replaced, stored back (an empty text as
// the reject string) with its attribute; 0 or -1 after a report.
int store_unified(PpSessionRecord *r, int character, const uint16_t *text, uint16_t attr) {
  uint16_t unified[PP_CHAR_TEXT];
  ustr_unify_variants(nullptr, text, unified, nullptr);
  if (unified[0] == 0) {
    unified[0] = CODE_REJECT;
    unified[1] = 0;
  }
  if (pp_char_write(r->result_tables, character, unified, attr) != 0) {
    pp_error(0xA218);
    return -1;
  }
  return 0;
}

int fail(Input &in, Output &out, int code) {
  out.close();
  in.unlock();
  pp_error(code);
  return -1;
}

}  // namespace

extern "C" {

uint16_t pp_unify_code(uint16_t c) {
  static const uint16_t kCyrillic[] = {1074, 1075, 1076, 1080, 1081, 1087, 1090, 1107};  // codes 3..10
  if (c >= 3 && c <= 10) return kCyrillic[c - 3];
  switch (c) {
    case 12: return 8364;
    case 976: return 946;
    case 981: return 966;
    case 1016: return 951;
    case 1017: return 942;
    case 1018: return 967;
    default: return c;
  }
}

void ustr_unify_variants(PpSession *, const uint16_t *source, uint16_t *destination, uint16_t *changed) {
  if (destination == nullptr) return;
  bool replaced = false;
  int i = 0;
  if (source != nullptr) {
    for (; source[i] != 0; ++i) {
      destination[i] = pp_unify_code(source[i]);
      replaced = replaced || destination[i] != source[i];
    }
  }
  destination[i] = 0;
  if (changed == nullptr) return;
  if (replaced) ustr_copy(changed, destination);
  else changed[0] = 0;
}

int pp_unify_char_text(PpSession *s, int character) {
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return -1;
  uint16_t text[PP_CHAR_TEXT];
  uint16_t attr = 0;
  int result = -1;
  if (pp_char_read(r->result_tables, character, text, &attr) != 0) pp_error(0xA219);
  else result = store_unified(r, character, text, attr);
  pp_record_unlock(s);
  return result;
}

int pp_stream_length(PpSession *s) {
  const PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  return r != nullptr && r->input != nullptr ? r->input[0] : 0;
}

int pp_emit_indexed(PpHostTable *t, PpSession *s, int line_count) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (t == nullptr || r == nullptr || r->output_block == nullptr || line_count < 0) return -1;
  Input in;
  Output out;
  out.t = t;
  out.block = r->output_block;
  if (!in.lock(t, r)) return fail(in, out, 0x7010);
  if (!pp_stream_usable(in.s)) return fail(in, out, 0x7010);
  const size_t w1 = in.s[1];
  const size_t n = static_cast<size_t>(line_count);
  if (!out.open(2 * (w1 + 4 * n + r->spaced_chars + 4))) return fail(in, out, 0xA704);

  const bool keep_first = r->option16 != 0, keep_second = r->option17 != 0;
  bool first_open = false, second_open = false;  // note 3
  bool ok = true;
  const uint16_t *end = in.s + 2 + in.s[0];
  for (const uint16_t *p = in.s + 2; p < end && ok; ++p) {
    const uint16_t d = *p;
    if (d < 0x8000) {
      uint16_t text[PP_CHAR_TEXT];
      uint16_t a = 0;
      if (pp_char_read(r->result_tables, d, text, &a) != 0) return fail(in, out, 0xA705);
      if ((a & 0x40) != 0) continue;
      const bool first = (a & 0x10) != 0, second = (a & 0x20) != 0;
      if (first != first_open) {
        if (!keep_first) ok = out.put(kFirstRun);
        first_open = first;
      }
      if (second != second_open) {
        if (!keep_second) ok = ok && out.put(kSecondRun);
        second_open = second;
      }
      store_unified(r, d, text, a);
      ok = ok && out.put(d);
      if ((a & 0x100) != 0) {
        const uint16_t next = p + 1 < end ? p[1] : 0;
        if (next != kSpace && next != kLineEnd && !is_space_run(next)) ok = ok && out.put(kSpace);
      }
    } else if (d == kSecondRun) {
      second_open = false;
      if (keep_second) ok = out.put(d);
    } else if (d == kFirstRun) {
      first_open = false;
      if (keep_first) ok = out.put(d);
    } else if (d == kStyleLine) {
      if (r->cyrillic_option == 0) ok = out.put(d);
    } else if (d == kCancelled) {
      continue;
    } else if (d < 0x9000) {
      ok = out.put(d);
    } else if (d < 0x9FFF) {
      if ((d & 0xFF00) == 0x9600) {
        if (first_open && !keep_first) ok = out.put(kFirstRun);
        if (second_open && !keep_second) ok = ok && out.put(kSecondRun);
        first_open = second_open = false;
      }
      ok = ok && out.put(d);
    } else if (is_payload(d)) {
      const size_t words = d & 0xFF;
      if (static_cast<size_t>(end - p) <= words) break;  // note 2
      ok = out.room(words + 1);
      for (size_t k = 0; ok && k <= words; ++k) out.put(p[k]);
      p += words;
    }
    // words from 0xAFFF are not part of the final stream
  }
  if (!ok) return fail(in, out, 0xA704);
  out.finish();
  const size_t w1_out = w1 + 4 * n + 4;
  out.w[1] = out.grew ? out.capacity_word() : static_cast<uint16_t>(w1_out);
  out.close();
  in.unlock();
  return line_count;
}

int pp_emit_inline(PpHostTable *t, PpSession *s, int line_count) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (t == nullptr || r == nullptr || r->output_block == nullptr) return -1;
  Input in;
  Output out;
  out.t = t;
  out.block = r->output_block;
  if (!in.lock(t, r)) return fail(in, out, 0x7010);
  if (!pp_stream_usable(in.s)) return fail(in, out, 0x7010);
  const size_t w0 = in.s[0], w1 = in.s[1];
  if (!out.open(2 * (w1 + w0 + 64 * static_cast<size_t>(r->line_count)) + 8)) return fail(in, out, 0xA704);

  bool ok = true;
  const uint16_t *end = in.s + 2 + w0;
  for (const uint16_t *p = in.s + 2; p < end && ok; ++p) {
    const uint16_t d = *p;
    if (d < 0x8000) {
      uint16_t text[PP_CHAR_TEXT];
      uint16_t a = 0;
      if (pp_char_read(r->result_tables, d, text, &a) != 0) return fail(in, out, 0xA705);
      if ((a & 0x40) != 0) continue;
      for (int k = 0; ok && text[k] != 0; ++k) ok = out.put(pp_unify_code(text[k]));
      if ((a & 0x100) != 0) ok = ok && out.put(kSpace);
    } else if (d == kFirstRun || d == kSecondRun) {
      const bool keep = d == kFirstRun ? r->option16 != 0 : r->option17 != 0;
      if (keep) ok = out.room(2) && out.put(0xF001) && out.put(d);
    } else if (d == kCancelled) {
      continue;
    } else if (d < 0x9FFF) {
      ok = out.room(2) && out.put(0xF001) && out.put(d);
    } else if (is_payload(d)) {
      const size_t words = d & 0xFF;
      if (static_cast<size_t>(end - p) <= words) break;  // note 2
      ok = out.room(words + 2) && out.put(static_cast<uint16_t>(0xF000 | words));
      for (size_t k = 0; ok && k <= words; ++k) out.put(p[k]);
      p += words;
    }
  }
  if (!ok) return fail(in, out, 0xA704);
  out.finish();
  out.w[1] = out.capacity_word();
  out.close();
  in.unlock();
  return line_count;
}

int pp_emit_text(PpSession *s, int line_count) {
  if (s == nullptr || s->module == nullptr) return 0;
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return -1;
  PpHostTable *t = &s->module->table;
  const int result = r->option15 != 0 ? pp_emit_inline(t, s, line_count) : pp_emit_indexed(t, s, line_count);
  pp_record_unlock(s);
  return result;
}

int pp_emit_copy(PpSession *s) {
  if (s == nullptr || s->module == nullptr) return 0;
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return -1;
  PpHostTable *t = &s->module->table;
  Input in;
  Output out;
  out.t = t;
  out.block = r->output_block;
  int result = 0;
  if (out.block == nullptr || !in.lock(t, r) || !pp_stream_usable(in.s)) {
    result = fail(in, out, 0x7010);
  } else {
    const size_t w1 = in.s[1];
    if (!out.open(2 * w1 + 8)) {
      result = fail(in, out, 0xA704);
    } else {
      out.w[0] = in.s[0];
      out.w[1] = static_cast<uint16_t>(w1 + 8);
      std::memcpy(out.w + 2, in.s + 2, 2 * w1);
      out.close();
      in.unlock();
    }
  }
  pp_record_unlock(s);
  return result;
}

}  // extern "C"
