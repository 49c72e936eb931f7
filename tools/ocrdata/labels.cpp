/*
 * labels.cpp: repertoires and labels of the recognition data.
 *
 *   resource_name, notation_of, canon_code, canon, is_bar_code, cursive_code, repertoire,
 *   allowed_table, accent_plan, body_label, mark_code, unicode_of
 *
 * Notes
 *  1. Everything here is read from the engine's own tables (case twins, equivalences, accent
 *     composition, mark list, text notation) through their functions, so the labels agree with
 *     what the classifier and the post-processor expect.
 *  2. An accented code's composition is found by inverting the composition tables: every
 *     (base, type) whose accent_compose gives the code, or gives a code that the code stands for
 *     in the equivalence table (Cyrillic Ё stands for Ë). The body is labelled as the classifier
 *     would answer for it: the base's canon, or the stroke code for a plain bar.
 */
#include "tools/ocrdata/labels.h"

#include <algorithm>
#include <map>

#include "engine/recognition/accents.h"
#include "engine/recognition/char_geometry.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/text_notation.h"

namespace ocrdata {
namespace {

constexpr uint16_t kDotlessI = 305, kDotlessJ = 11, kStroke = 1;

// (look-alike -> code) of the equivalence table, first pair of each look-alike.
const std::map<uint16_t, uint16_t> &equivalence_of() {
  static const std::map<uint16_t, uint16_t> m = [] {
    std::map<uint16_t, uint16_t> out;
    int count = 0;
    const CodePair *t = char_table(TABLE_EQUIVALENCES, &count);
    for (int i = 0; i < count; ++i) out.emplace(t[i].first, t[i].second);
    return out;
  }();
  return m;
}

// Note 2: (target -> list of (base, type)).
const std::map<uint16_t, std::vector<std::pair<uint16_t, int>>> &composition_inverse() {
  static const auto m = [] {
    std::map<uint16_t, std::vector<std::pair<uint16_t, int>>> out;
    for (int type = 0; type < ACCENT_TYPES; ++type)
      for (int base = 1; base < CODE_TABLE_SIZE; ++base) {
        int code = 0;
        if (accent_compose(base, type, &code) == 0 && code != 0) out[static_cast<uint16_t>(code)].push_back({static_cast<uint16_t>(base), type});
      }
    return out;
  }();
  return m;
}

int script_of(uint16_t c) {
  if (c >= 880 && c < 1024) return 2;
  if ((c >= 1024 && c < 1152) || (c >= 3 && c <= 10)) return 3;
  return 1;
}

void add_range(std::vector<SourceGlyph> &out, unsigned first, unsigned last) {
  for (unsigned c = first; c <= last; ++c) out.push_back({c, {static_cast<uint16_t>(c)}});
}

}  // namespace

const char *resource_name(int resource) {
  static const char *const names[RES_COUNT] = {"LATIN", "GREEK", "CYRILLIC", "E13B", "CMC7"};
  return resource >= 0 && resource < RES_COUNT ? names[resource] : "";
}

std::string notation_of(const Codes &codes) {
  if (codes.empty() || codes.size() > NOTATION_MAX_CODES) return {};
  uint16_t buf[NOTATION_MAX_CODES + 1] = {0, 0, 0, 0};
  std::copy(codes.begin(), codes.end(), buf);
  char text[NOTATION_TEXT_BYTES + 1];
  if (notation_format(buf, text, sizeof text) < 0) return {};
  uint16_t back[NOTATION_MAX_CODES + 1];
  const int n = notation_parse(text, NOTATION_TEXT_BYTES, back, NOTATION_MAX_CODES + 1);
  if (n != static_cast<int>(codes.size()) || !std::equal(codes.begin(), codes.end(), back)) return {};
  return text;
}

uint16_t canon_code(uint16_t code) {
  for (int step = 0; step < 16 && code != '0'; ++step) {
    const int twin = case_twin(code);
    if (twin > 0) {
      code = static_cast<uint16_t>(twin);
      continue;
    }
    const auto it = equivalence_of().find(code);
    if (it == equivalence_of().end()) break;
    code = it->second;
  }
  return code;
}

Codes canon(const Codes &codes) {
  Codes out;
  for (uint16_t c : codes) out.push_back(canon_code(c));
  return out;
}

bool is_bar_code(uint16_t code) { return code == 'I' || code == 'l' || code == kDotlessI || code == 921 || code == 1030; }

uint16_t cursive_code(uint16_t code) {
  switch (code) {
    case 1074: return 3;  // в
    case 1075: return 4;  // г
    case 1076: return 5;  // д
    case 1080: return 6;  // и
    case 1081: return 7;  // й
    case 1087: return 8;  // п
    case 1090: return 9;  // т
    default: return 0;
  }
}

std::vector<SourceGlyph> repertoire(int resource) {
  std::vector<SourceGlyph> out;
  add_range(out, 0x21, 0x7E);
  auto one = [&](unsigned cp, std::initializer_list<uint16_t> codes) { out.push_back({cp, Codes(codes)}); };
  // Ligature glyphs read as their letters; typographic marks as the plain marks they look like.
  auto common = [&] {
    one(0xFB00, {'f', 'f'});
    one(0xFB01, {'f', 'i'});
    one(0xFB02, {'f', 'l'});
    one(0xFB03, {'f', 'f', 'i'});
    one(0xFB04, {'f', 'f', 'l'});
    one(0x2018, {'\''});
    one(0x2019, {'\''});
    one(0x201A, {','});
    one(0x2013, {'-'});
    one(0x2014, {'-'});
    one(0x20AC, {12});  // the euro sign's internal code
  };
  if (resource == RES_LATIN) {
    for (unsigned c : {161u, 163u, 165u, 167u, 170u, 171u, 176u, 186u, 187u, 191u}) one(c, {static_cast<uint16_t>(c)});
    for (unsigned c = 0xC0; c <= 0xFF; ++c)
      if (c != 0xD7 && c != 0xF7) one(c, {static_cast<uint16_t>(c)});
    for (unsigned c = 0x100; c <= 0x17F; ++c) {
      if (c == 312 || c == 329 || c == 383) continue;
      one(c, {static_cast<uint16_t>(c == 272 ? 208 : c)});  // Đ is drawn like Ð and read as it
    }
    one(0x237, {kDotlessJ});
    common();
  } else if (resource == RES_GREEK) {
    for (unsigned c : {171u, 187u, 176u, 167u, 163u}) one(c, {static_cast<uint16_t>(c)});
    common();
    one(0x37E, {';'});
    for (unsigned c = 0x386; c <= 0x3CE; ++c) one(c, {static_cast<uint16_t>(c)});
    one(0x3D0, {976});
    one(0x3D5, {981});
  } else if (resource == RES_CYRILLIC) {
    for (unsigned c : {171u, 187u, 176u, 167u}) one(c, {static_cast<uint16_t>(c)});
    common();
    one(0x2116, {1024});
    for (unsigned c = 0x401; c <= 0x45F; ++c)
      if (c != 0x40D && c != 0x450 && c != 0x45D) one(c, {static_cast<uint16_t>(c)});
  }
  std::vector<SourceGlyph> storable;
  for (const SourceGlyph &g : out)
    if (!notation_of(g.codes).empty()) storable.push_back(g);
  return storable;
}

std::vector<uint8_t> allowed_table(int resource) {
  std::vector<uint8_t> t(CODE_TABLE_SIZE, 0);
  for (const SourceGlyph &g : repertoire(resource))
    for (uint16_t c : g.codes)
      if (c < CODE_TABLE_SIZE) t[c] = 1;
  if (resource == RES_E13B || resource == RES_CMC7)
    for (int c = 33; c <= 126; ++c) t[c] = 1;
  return t;
}

uint16_t body_label(uint16_t base, bool body_is_bar) {
  if (body_is_bar && (is_bar_code(base) || base == kStroke)) return kStroke;
  return canon_code(base);
}

AccentPlan accent_plan(uint16_t code, bool body_is_bar) {
  AccentPlan plan;
  const auto &inverse = composition_inverse();
  // The targets the code may come from: itself, and the code it stands for.
  std::vector<uint16_t> targets{code};
  const auto eq = equivalence_of().find(code);
  if (eq != equivalence_of().end()) targets.push_back(eq->second);
  std::vector<std::pair<uint16_t, int>> entries;
  for (uint16_t t : targets) {
    const auto it = inverse.find(t);
    if (it != inverse.end()) entries.insert(entries.end(), it->second.begin(), it->second.end());
  }
  if (entries.empty()) return plan;
  // The base: dotless i, then the dotless j, then a letter of the code's own script, then any
  // letter that is not an internal code.
  auto has = [&](uint16_t b) {
    return std::any_of(entries.begin(), entries.end(), [&](const auto &e) { return e.first == b; });
  };
  uint16_t base = 0;
  if (has(kDotlessI)) base = kDotlessI;
  else if (has(kDotlessJ)) base = kDotlessJ;
  for (const auto &e : entries)
    if (base == 0 && e.first > 32 && script_of(e.first) == script_of(code) && e.first != 976 && e.first < 1016) base = e.first;
  for (const auto &e : entries)
    if (base == 0 && e.first > 32) base = e.first;
  if (base == 0) return plan;
  plan.base = base;
  const uint16_t body = body_label(base, body_is_bar);
  for (int type = 0; type < ACCENT_TYPES; ++type) {
    int composed = 0;
    if (accent_compose(body, type, &composed) != 0 || composed == 0) continue;
    bool ok = composed == code;
    const auto back = equivalence_of().find(code);
    ok = ok || (back != equivalence_of().end() && back->second == composed);
    if (ok) plan.types.push_back(type);
  }
  plan.composed = !plan.types.empty();
  return plan;
}

uint16_t mark_code(int type) {
  for (uint16_t c = 33; c <= 126; ++c) {
    const uint16_t s[2] = {c, 0};
    if (accent_mark_type(s) == type) return c;
  }
  return 0;
}

unsigned unicode_of(uint16_t code) {
  if (code == 1024) return 0x2116;
  if (code < 33 || (code >= 127 && code < 160) || code == 976 || code == 981 || (code >= 1016 && code <= 1018))
    return code == 976 || code == 981 ? code : 0;
  return code;
}

}  // namespace ocrdata
