/*
 * alt_flags.cpp: the per-alternative flags and position words of every shape, set once when the
 * run's per-shape tables are built.
 *
 *   cell_flag_alternatives, alt_position_words, lexcell_position_word
 *
 * Notes
 *  1. A position word holds what the cell decision gives for one alternative standing alone in a
 *     cell under one geometry index: the top class in bits 9-16 and the bottom class in bits
 *     17-24, the cell marks in bits 0-7 (the inverse of cell_take_position_word), bit 8 when
 *     the source cannot place the alternative (a class undefined), bit 25 when the tops of its
 *     codes agree and bit 26 for a "t". The word passes read them to choose the line's geometry
 *     source and to score each alternative against the measured steps of its neighbours.
 *  2. Flag bit 0 of an alternative: its shape offers "." but not "'" (the cell decision then
 *     treats a lone "." as no size twin); bit 1: the text holds "j" or "J"; for a text of one
 *     code, 0x800000 for the code classes 8 and 64, 0x1000000 for class 16, and with either
 *     0x400000 when the code's form word has bit 0x1000 (the bit the class leaves out).
 *  3. The words are kept for the first LEX_POSITION_WORDS geometry indexes; a higher index
 *     reads 0 (classes 0, nothing excluded).
 */
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/ustr.h"

using namespace lineutil;

namespace {

// Alternative flags of a one-code text by the code's class: 8 or 64, 16, and the class bit 0x10.
constexpr uint32_t kClassPunct = 0x800000, kClassSign = 0x1000000, kClassMark = 0x400000;

bool text_holds(const uint16_t *t, uint16_t c) {
  for (int k = 0; t != nullptr && k < PP_CELL_TEXT && t[k] != 0; ++k)
    if (t[k] == c) return true;
  return false;
}

bool shape_offers(PpSession *s, CandidateList *l, uint16_t code) {
  for (int k = 0; k < cand_count(l); ++k) {
    const uint16_t *t = cand_alt_string_quiet(s, l, k);
    if (t != nullptr && t[0] == code && t[1] == 0) return true;
  }
  return false;
}

uint32_t pack_cell(const LineCell &c) {
  const uint32_t top = (c.decision >> 14) & 0xFF, bottom = (c.decision >> 22) & 0xFF;
  uint32_t w = (top << 9) | (bottom << 17);
  if ((c.flags & 0x10) != 0) w |= 0x01;
  if ((c.flags3 & 0x4) != 0) w |= 0x02;
  if ((c.flags & 0x2) != 0) w |= 0x04;
  if ((c.decision & (1u << 31)) != 0) w |= 0x08;
  if ((c.decision & (1u << 30)) != 0) w |= 0x10;
  if ((c.flags & 0x4) != 0) w |= 0x20;
  if ((c.flags & 0x8) != 0) w |= 0x40;
  if ((c.flags2 & (1u << 29)) != 0) w |= 0x80;
  if (top == 0xFF || bottom == 0xFF || (c.flags3 & 0x4) != 0) w |= 0x100;
  if ((c.flags4 & 0x10) != 0) w |= 1u << 26;
  return w;
}

}  // namespace

extern "C" {

void alt_position_words(PpSession *s, LineRecord *rec, LexCell *cell, int alternative, int dot) {
  if (s == nullptr || rec == nullptr || cell == nullptr || alternative < 0 || alternative >= LEX_CELL_ALTERNATIVES) return;
  const PpSessionRecord *r = rec_of(s);
  const int n = r != nullptr && r->geometry_count > 0 ? r->geometry_count : 0;
  const int16_t saved = rec->cur;
  rec->cur = 0;
  for (int g = 0; g <= n && g < LEX_POSITION_WORDS; ++g) {
    LineCell &c = rec->cells[0];
    c.decision = 0;
    c.flags = c.flags3 = c.flags4 = 0;
    cell_decide(s, rec, g, dot);
    uint32_t w = pack_cell(c);
    if (text_tops_consistent_g(s, c.text, g) != 0) w |= 1u << 25;
    cell->position[alternative][g] = w;
  }
  rec->cur = saved;
}

void cell_flag_alternatives(PpSession *s, CandidateList *l, LexCell *cell, LineRecord *rec) {
  if (s == nullptr || l == nullptr || cell == nullptr || rec == nullptr) return;
  const int count = cand_count(l) < LEX_CELL_ALTERNATIVES ? cand_count(l) : LEX_CELL_ALTERNATIVES;
  const int dot = shape_offers(s, l, 46) && !shape_offers(s, l, 39) ? 1 : 0;
  const int selected = cand_selected(l);
  LineCell &c = rec->cells[0];
  std::memset(&c, 0, sizeof c);
  c.entry = l->entry_id;
  rec->cell_count = 1;
  for (int i = 0; i < count; ++i) {
    const uint16_t *t = cand_alt_string_quiet(s, l, i);
    if (t == nullptr) continue;
    ustr_copy_max(c.text, t, PP_CELL_TEXT);
    c.chosen_alternative = static_cast<uint16_t>(i);
    cand_set_selected(l, 6, i);
    LexAlternative &a = cell->alt[i];
    a.flags = dot != 0 ? a.flags | 0x1u : a.flags & ~0x1u;
    a.flags = text_holds(c.text, 106) || text_holds(c.text, 74) ? a.flags | 0x2u : a.flags & ~0x2u;
    if (c.text[0] != 0 && c.text[1] == 0) {
      const int klass = pp_code_class(s, c.text[0]);
      if (klass == 8 || klass == 64) a.flags = (a.flags | kClassPunct) & ~kClassSign;
      if (klass == 16) a.flags = (a.flags | kClassSign) & ~kClassPunct;
      if ((klass == 8 || klass == 64 || klass == 16) && (lineutil::form_of(s, c.text[0]) & 0x1000) != 0) a.flags |= kClassMark;
    }
    alt_position_words(s, rec, cell, i, dot);
  }
  cand_set_selected(l, 6, selected);
  rec->cell_count = 0;
}

uint32_t lexcell_position_word(const LexCell *cell, int alternative, int geometry) {
  if (cell == nullptr || alternative < 0 || alternative >= LEX_CELL_ALTERNATIVES || geometry < 0) return 0;
  if (geometry >= LEX_POSITION_WORDS) return 0;
  return cell->position[alternative][geometry];
}

}  // extern "C"
