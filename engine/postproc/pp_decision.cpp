/*
 * pp_decision.cpp: loading and rebuilding the decision tables of a session.
 *
 *   pp_decision_load, pp_decision_block1, pp_decision_blocks23, pp_rule_record_read,
 *   pp_allowed_rebuild, pp_geometry_build, pp_geometry_free, pp_geometry_lock,
 *   pp_geometry_unlock, pp_geometry_code, pp_group_count
 *
 * Notes
 *  1. Layout of the data: block 1 (30,932 bytes) holds two magics, the parameter rows, the
 *     language tables and the per-code tables; block 2 (5,540 bytes) a magic, the confusion and
 *     variant indexes, the 414-byte rule record and the word count n of block 3; block 3 holds n
 *     words and a closing magic. Indexes are word indexes into block 3; 0 means "no group".
 *  2. Confusion group: word 0 = priority << 8 | member count m; m offset slots; a zero word; the
 *     m members (member j at offset m + 2 + j). Variant group: word 0 = kind (bit 15 = active),
 *     word 1 = m (at most 6), words 2..7 offset slots, members from word 8. The slots list the
 *     members allowed on the current page; bit 15 of a confusion index entry marks a group with
 *     no allowed member.
 *  3. Geometry tables: per record of the recognition data 2,560 bytes, the expected top value of
 *     each code (bytes 0..1,279) and its bottom value (1,280..2,559) on a 0..16 scale, 255 = none.
 *     Table 2 takes the record's values at the code itself, table 1 at its geometry code (a
 *     same-shape accented letter reads its base letter).
 */
#include "engine/postproc/pp_decision.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_services.h"

namespace {

const uint8_t kMagic1[4] = {0x5A, 0x7D, 0xE0, 0x3F};
const uint8_t kMagic2[4] = {0x5A, 0x7D, 0xE0, 0x4F};

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void words_from(uint16_t *out, const uint8_t *in, int count) {
  for (int i = 0; i < count; ++i) out[i] = be16(in + 2 * i);
}

// A temporary block through the module's services, unlocked and freed on every path.
struct TempBlock {
  PpModule *module;
  MemBlock handle = nullptr;
  uint8_t *data = nullptr;
  TempBlock(PpModule *m, size_t size) : module(m) {
    data = static_cast<uint8_t *>(pp_block_new(m, &handle, size));
  }
  ~TempBlock() { pp_block_release(module, &handle); }
  TempBlock(const TempBlock &) = delete;
  TempBlock &operator=(const TempBlock &) = delete;
};

bool read_exact(PpModule *m, void *buffer, long offset, long count) {
  if (m->table.decision_read == nullptr) return false;
  return m->table.decision_read(buffer, offset, count, 0) == count;
}

// A code string is allowed when it is not empty and every code up to its end is allowed.
bool string_allowed(const uint8_t *allowed, const uint16_t *s, int room) {
  if (s[0] == 0) return false;
  for (int i = 0; i < room && s[i] != 0; ++i)
    if (s[i] >= PP_CODES || allowed[s[i]] == 0) return false;
  return true;
}

bool code_allowed(const uint8_t *allowed, unsigned code) { return code < PP_CODES && allowed[code] != 0; }

// Checks that every group an index names lies inside block 3 (note 2).
bool groups_fit(const uint16_t *confusion, const uint16_t *variant, const uint16_t *block3, uint32_t n) {
  for (int k = 0; k < PP_CODES; ++k) {
    const uint32_t e = confusion[k] & 0x7FFF;
    if (e != 0) {
      if (e >= n) return false;
      const uint32_t m = block3[e] & 0xFF;
      if (e + 2 + 2 * m > n) return false;
    }
    const uint32_t v = variant[k];
    if (v != 0) {
      if (v + 8 > n) return false;
      const uint32_t m = block3[v + 1];
      if (m > 6 || v + 8 + m > n) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" {

const uint8_t *pp_rule_record_read(PpRuleRecord *rules, const uint8_t *source) {
  if (rules == nullptr || source == nullptr) return source;
  std::memset(static_cast<void *>(rules), 0, sizeof *rules);
  const uint16_t r = be16(source);
  rules->active = r;
  rules->count = r;
  for (int i = 0; i < PP_RULES_MAX; ++i) rules->kind[i] = be16(source + 4 + 2 * i);
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < PP_RULES_MAX; ++i)
      for (int k = 0; k < PP_RULE_CODES; ++k)
        rules->strings[t][i][k] = be16(source + 24 + 120 * t + 12 * i + 2 * k);
  return source + 384;
}

int pp_decision_block1(PpModule *module, PpSessionRecord *rec) {
  if (module == nullptr || rec == nullptr || rec->codes == nullptr || rec->form == nullptr) return -1;
  TempBlock temp(module, DEC_BLOCK1_SIZE);
  if (temp.data == nullptr) return -1;
  const uint8_t *b = temp.data;
  if (!read_exact(module, temp.data, 0, DEC_BLOCK1_SIZE)) {
    pp_error(0xAA02);
    return -1;
  }
  if (std::memcmp(b, kMagic1, 4) != 0) {
    pp_error(0xAA03);
    return -1;
  }
  if (std::memcmp(b + DEC_MAGIC2_AT, kMagic1, 4) != 0) {
    pp_error(0xAA04);
    return -1;
  }
  words_from(rec->param_a, b + 4, 32);
  words_from(rec->param_b, b + 68, 32);
  words_from(rec->groups, b + 132, PP_LANGUAGES);
  for (int i = 0; i < PP_LANGUAGES; ++i) {
    std::memcpy(rec->lang_codes[i], b + 1156 + 4 * i, 3);
    rec->lang_codes[i][3] = 0;
  }
  PpCodeTables *c = rec->codes;
  words_from(rec->form, b + 3204, PP_CODES);
  words_from(c->lower, b + 5764, PP_CODES);
  words_from(c->upper, b + 8324, PP_CODES);
  words_from(c->attr, b + 10884, PP_CODES);
  std::memcpy(c->byte_of_code, b + 13444, PP_CODES);
  std::memcpy(c->top, b + 14728, PP_CODES);
  std::memcpy(c->bottom, b + 16008, PP_CODES);
  words_from(c->twin, b + 17288, PP_CODES);
  words_from(c->base, b + 19848, PP_CODES);
  words_from(c->code_of_byte, b + 22408, 256);
  std::memcpy(c->name_records, b + 22920, sizeof c->name_records);
  std::memcpy(c->two_values, b + 29640, sizeof c->two_values);
  std::memcpy(c->mark, b + 29652, PP_CODES);
  return 0;
}

int pp_decision_blocks23(PpModule *module, PpSessionRecord *rec) {
  if (module == nullptr || rec == nullptr || rec->rules == nullptr || rec->confusion_index == nullptr ||
      rec->variant_index == nullptr)
    return -1;
  uint32_t n = 0;
  {
    TempBlock temp(module, DEC_BLOCK2_SIZE);
    if (temp.data == nullptr) return -1;
    if (!read_exact(module, temp.data, DEC_BLOCK2_AT, DEC_BLOCK2_SIZE)) {
      pp_error(0xAA30);
      return -1;
    }
    if (std::memcmp(temp.data, kMagic2, 4) != 0) {
      pp_error(0xAA33);
      return -1;
    }
    words_from(rec->confusion_index, temp.data + 4, PP_CODES);
    words_from(rec->variant_index, temp.data + 4 + 2 * PP_CODES, PP_CODES);
    pp_rule_record_read(rec->rules, temp.data + (DEC_RULES_AT - DEC_BLOCK2_AT));
    n = be16(temp.data + (DEC_BLOCK3_COUNT_AT - DEC_BLOCK2_AT));
  }
  if (rec->rules->count > PP_RULES_MAX) return -1;  // more rules than the record holds

  const long size = 2 * static_cast<long>(n) + 4;
  TempBlock temp(module, static_cast<size_t>(size));
  if (temp.data == nullptr) return -1;
  if (!read_exact(module, temp.data, DEC_BLOCK3_AT, size)) {
    pp_error(0xAA30);
    return -1;
  }
  if (std::memcmp(temp.data + 2 * n, kMagic2, 4) != 0) {
    pp_error(0xAA34);
    return -1;
  }
  rec->block3 = static_cast<uint16_t *>(pp_block_new(module, &rec->block3_handle, static_cast<size_t>(size)));
  if (rec->block3 == nullptr) return -1;
  words_from(rec->block3, temp.data, static_cast<int>(n));
  rec->block3_words = n;
  if (!groups_fit(rec->confusion_index, rec->variant_index, rec->block3, n)) return -1;
  return 0;
}

int pp_decision_load(PpSession *session, int *destroyed, const uint8_t *allowed) {
  if (destroyed != nullptr) *destroyed = 0;
  PpSessionRecord *rec = session != nullptr ? session->record : nullptr;
  if (rec == nullptr) return -1;
  PpModule *m = session->module;
  const auto fail = [&](int code) {
    if (code != 0) pp_error(code);
    pp_session_destroy(session);
    if (destroyed != nullptr) *destroyed = 1;
    return -1;
  };

  session->table_locks = 1;  // the tables are locked while they are loaded
  rec->allowed = static_cast<uint8_t *>(pp_block_new(m, &rec->allowed_handle, PP_CODES));
  rec->codes = static_cast<PpCodeTables *>(pp_block_new(m, &rec->codes_handle, sizeof(PpCodeTables)));
  rec->form = static_cast<uint16_t *>(pp_block_new(m, &rec->form_handle, 2 * PP_CODES));
  rec->rules = static_cast<PpRuleRecord *>(pp_block_new(m, &rec->rules_handle, sizeof(PpRuleRecord)));
  if (rec->allowed == nullptr || rec->codes == nullptr || rec->form == nullptr || rec->rules == nullptr)
    return fail(0);
  if (allowed != nullptr) std::memcpy(rec->allowed, allowed, PP_CODES);

  if (pp_decision_block1(m, rec) != 0) return fail(0xAA00);

  rec->confusion_index = static_cast<uint16_t *>(pp_block_new(m, &rec->confusion_handle, 2 * PP_CODES));
  rec->variant_index = static_cast<uint16_t *>(pp_block_new(m, &rec->variant_handle, 2 * PP_CODES));
  if (rec->confusion_index == nullptr || rec->variant_index == nullptr) return fail(0);
  if (pp_decision_blocks23(m, rec) != 0) return fail(0xAA2F);

  if (allowed != nullptr) pp_allowed_rebuild(rec->allowed, rec, rec->rules);
  return 0;
}

void pp_allowed_rebuild(const uint8_t *allowed, PpSessionRecord *rec, PpRuleRecord *rules) {
  if (allowed == nullptr || rec == nullptr) return;
  // 1. Rules: active while the source and at least one reading are allowed.
  if (rules != nullptr) {
    int active = 0;
    const int count = std::min<int>(rules->count, PP_RULES_MAX);
    for (int i = 0; i < count; ++i) {
      const uint16_t kind = rules->kind[i] & 0x0F;
      rules->kind[i] = kind | 0x8000;
      for (int t = 0; t < 3; ++t) rules->allowed[t][i] = 0;
      const bool source = string_allowed(allowed, rules->strings[0][i], PP_RULE_CODES);
      const bool first = string_allowed(allowed, rules->strings[1][i], PP_RULE_CODES);
      const bool second = string_allowed(allowed, rules->strings[2][i], PP_RULE_CODES);
      if (source) rules->allowed[0][i] = 1;
      if (first) rules->allowed[1][i] = 1;
      if (second) rules->allowed[2][i] = 1;
      if (source && (first || second)) {
        ++active;
      } else {
        rules->kind[i] = kind;
      }
    }
    rules->active = static_cast<uint16_t>(active);
  }
  uint16_t *b3 = rec->block3;
  if (b3 == nullptr || rec->variant_index == nullptr || rec->confusion_index == nullptr) return;
  // Groups were checked at load, but damaged data may let groups overlap, so that rewriting one
  // group's slots changes another's member count: every group is checked again before it is used.
  const uint32_t n = rec->block3_words;

  // 2. Variant groups: the slots name the allowed members.
  for (int k = 0; k < PP_CODES; ++k) {
    const uint32_t v = rec->variant_index[k];
    if (v == 0 || v + 8 > n || b3[v + 1] > 6 || v + 8 + b3[v + 1] > n) continue;
    uint16_t *g = b3 + v;
    const uint16_t kind = g[0] & 0x0F;
    g[0] = kind | 0x8000;
    if (kind == 0) continue;
    if (k != 1 && k != 2 && allowed[k] == 0) {
      g[0] = kind;
      continue;
    }
    const int m = g[1];
    for (int j = 0; j < 6; ++j) g[2 + j] = static_cast<uint16_t>(j < m ? 8 + j : 0);
    uint16_t collected[6];
    int c = 0;
    for (int j = 0; j < m; ++j)
      if (code_allowed(allowed, g[8 + j])) collected[c++] = static_cast<uint16_t>(8 + j);
    if (c >= 1 && !(c == 1 && g[collected[0]] == k)) {
      for (int j = 0; j < 6; ++j) g[2 + j] = j < c ? collected[j] : 0;
    } else {
      g[0] = kind;
    }
  }

  // 3. Confusion groups: the slots name the allowed members; bit 15 marks a group without one.
  for (int k = 0; k < PP_CODES; ++k) {
    rec->confusion_index[k] &= 0x7FFF;
    const uint32_t e = rec->confusion_index[k];
    if (e == 0) continue;
    if (e >= n || e + 2 + 2 * static_cast<uint32_t>(b3[e] & 0xFF) > n) {
      rec->confusion_index[k] |= 0x8000;
      continue;
    }
    uint16_t *g = b3 + e;
    const int m = g[0] & 0xFF;
    int c = 0;
    for (int j = 0; j < m; ++j)
      if (code_allowed(allowed, g[m + 2 + j])) g[1 + c++] = static_cast<uint16_t>(m + 2 + j);
    for (int j = c; j < m; ++j) g[1 + j] = 0;
    if (c == 0) rec->confusion_index[k] |= 0x8000;
  }

  // 4. The stroke (1) and the g reading (2): an empty second slot takes the first slot's member.
  for (int code = 1; code <= 2; ++code) {
    const uint32_t v = rec->variant_index[code];
    if (v == 0 || v + 8 > n || b3[v + 1] > 6 || v + 8 + b3[v + 1] > n) continue;
    uint16_t *g = b3 + v;
    const bool active = (g[0] & 0x8000) != 0;
    const int kind = g[0] & 0x0F;
    if (!active || (code == 1 ? kind != 1 : kind == 0)) continue;
    const int m = g[1];
    if (m == 0) continue;
    const auto names_code = [&](uint16_t slot) { return slot >= 8 && slot < 8 + m && g[slot] != 0; };
    if (!names_code(g[3]) && names_code(g[2])) g[3] = g[2];
  }
}

int pp_group_count(const PpSessionRecord *rec) {
  if (rec == nullptr) return 0;
  int highest = 0;
  for (int i = 0; i < 32; ++i) highest = std::max<int>(highest, rec->groups[i]);
  return highest;
}

int pp_geometry_code(const PpSessionRecord *rec, int code) {
  if (rec == nullptr || rec->codes == nullptr || rec->form == nullptr || code < 0 || code >= PP_CODES)
    return code;
  const int base = rec->codes->base[code];
  if (base == 0 || base >= PP_CODES || (rec->form[code] & 0x1000) == 0) return code;
  int cls = rec->form[code] & ~0x1000;
  if (!(code < 384 || (code >= 1025 && code < 1120))) cls &= ~0x20;
  return cls == 0x20 ? base : code;
}

void pp_geometry_free(PpSession *session) {
  PpSessionRecord *rec = session != nullptr ? session->record : nullptr;
  if (rec == nullptr) return;
  for (int t = 0; t < 2; ++t) {
    pp_block_release(session->module, &rec->geometry_handle[t]);
    rec->geometry[t] = nullptr;
  }
  rec->geometry_count = 0;
}

void pp_geometry_lock(PpSession *session) {
  PpSessionRecord *rec = session != nullptr ? session->record : nullptr;
  if (rec == nullptr) return;
  for (int t = 0; t < 2; ++t)
    if (rec->geometry_handle[t] != nullptr)
      rec->geometry[t] = static_cast<uint8_t *>(session->module->table.lock(&rec->geometry_handle[t]));
}

void pp_geometry_unlock(PpSession *session) {
  PpSessionRecord *rec = session != nullptr ? session->record : nullptr;
  if (rec == nullptr) return;
  for (int t = 0; t < 2; ++t)
    if (rec->geometry_handle[t] != nullptr) session->module->table.unlock(&rec->geometry_handle[t]);
}

int pp_geometry_build(PpSession *session) {
  PpSessionRecord *rec = session != nullptr ? session->record : nullptr;
  if (rec == nullptr || rec->codes == nullptr || rec->form == nullptr || rec->allowed == nullptr) return -1;
  rec->geometry_count = 0;
  const PpServices *svc = pp_services();
  int g = 0;
  if (rec->ocr_data == nullptr || svc->geom_count(rec->ocr_data, &g) != 0 || g <= 0) return 0;
  const size_t size = static_cast<size_t>(g) * PP_GEOMETRY_BYTES;
  for (int t = 0; t < 2; ++t) {
    rec->geometry[t] = static_cast<uint8_t *>(pp_block_new(session->module, &rec->geometry_handle[t], size));
    if (rec->geometry[t] == nullptr) {
      pp_geometry_free(session);
      return -1;
    }
  }
  int geometry_code[PP_CODES];
  for (int j = 0; j < PP_CODES; ++j) geometry_code[j] = pp_geometry_code(rec, j);
  // A value outside the 0..16 scale (a code taller than every base of the record) is kept on the
  // byte scale below the "no value" mark.
  const auto scaled = [](int extent, int value, int s) {
    return static_cast<uint8_t>(std::clamp(((extent - value) * 16 + s / 2) / s, 0, 254));
  };
  for (int k = 0; k < g; ++k) {
    uint8_t *t1 = rec->geometry[0] + static_cast<size_t>(k) * PP_GEOMETRY_BYTES;
    uint8_t *t2 = rec->geometry[1] + static_cast<size_t>(k) * PP_GEOMETRY_BYTES;
    std::memset(t1, 255, PP_GEOMETRY_BYTES);
    std::memset(t2, 255, PP_GEOMETRY_BYTES);
    const int8_t *record = svc->geom_record(rec->ocr_data, k);
    if (record != nullptr) {
      const int8_t *top = record, *bottom = record + PP_CODES, *present = record + 2 * PP_CODES;
      int b = 0, h = 0;
      for (int j = 0; j < PP_CODES; ++j) {
        b = std::max<int>(b, top[geometry_code[j]]);
        h = std::max<int>(h, bottom[geometry_code[j]]);
      }
      if (b != 0 && h != 0) {
        const int s = b + h;
        for (int j = 0; j < PP_CODES; ++j) {
          if (present[j] == 0) continue;
          if (k == 4 && ((j >= 256 && j <= 383 && rec->allowed[279] != 0) || (j >= 912 && j <= 975)))
            continue;
          t2[j] = scaled(b, top[j], s);
          t2[PP_CODES + j] = scaled(h, bottom[j], s);
          t1[j] = scaled(b, top[geometry_code[j]], s);
          t1[PP_CODES + j] = scaled(h, bottom[geometry_code[j]], s);
        }
      }
    }
    for (uint8_t *t : {t1, t2})
      if (t[1076] == t[1044]) t[1076] = 255;
  }
  rec->geometry_count = g;
  pp_geometry_unlock(session);  // parked until a run locks them
  return 0;
}

}  // extern "C"
