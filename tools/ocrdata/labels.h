/*
 * labels.h: what the recognition data holds for each script, and what each shape is called.
 *
 *   Codes         a code string (at most three 16-bit codes)
 *   notation_of   the record text of a code string; empty when it cannot be stored
 *   canon_code    the code the classifier should answer for a rendered code (twins and
 *                 look-alikes followed until nothing changes, "0" kept)
 *   SourceGlyph, repertoire   the characters rendered for a resource: the code point drawn and the
 *                 code string it stands for
 *   AccentPlan, accent_plan   how an accented code is composed at run time: the bodies whose canon
 *                 label composes to it, and the accent types that do it
 *   mark_code     the code of the mark of an accent type (' ` ^ : ~ o v . - " |)
 *   unicode_of    the code point whose outline gives a code's geometry (0: none)
 *
 * The labels follow the engine's own tables (case twins, equivalences, composition), so that the
 * classifier's answers survive the page's allowed characters: a capital with a small twin of the
 * same shape is stored as the small letter, a look-alike of another script as the code it looks
 * like; the post-processor then decides case and script.
 */
#ifndef QUILLORA_TOOLS_OCRDATA_LABELS_H
#define QUILLORA_TOOLS_OCRDATA_LABELS_H

#include <cstdint>
#include <string>
#include <vector>

namespace ocrdata {

using Codes = std::vector<uint16_t>;

enum Resource { RES_LATIN, RES_GREEK, RES_CYRILLIC, RES_E13B, RES_CMC7, RES_COUNT };
const char *resource_name(int resource);

// The record text of a code string: the engine's notation, checked to parse back to the same
// codes. Empty when the string cannot be stored (too long, a code without a form, 0 codes).
std::string notation_of(const Codes &codes);

// Twins and look-alikes followed to their end (never for the digit 0).
uint16_t canon_code(uint16_t code);
Codes canon(const Codes &codes);

// Codes that a plain bar stands for when it is drawn as one: I, l, dotless i, Greek Iota,
// Cyrillic I.
bool is_bar_code(uint16_t code);
// The cursive forms of Cyrillic: в г д и й п т and their internal codes 3 .. 9; 0 for others.
uint16_t cursive_code(uint16_t code);

struct SourceGlyph {
  unsigned code_point = 0;   // what is rendered
  Codes codes;               // what it stands for (before canon)
};

// The characters rendered for LATIN, GREEK or CYRILLIC, in a fixed order. Only characters whose
// string can be stored are listed.
std::vector<SourceGlyph> repertoire(int resource);

// The allowed characters of a script's pages for measuring: a 1,280-byte table.
std::vector<uint8_t> allowed_table(int resource);

struct AccentPlan {
  bool composed = false;     // the code is made from a body and a mark at run time
  uint16_t base = 0;         // the body's letter (before canon)
  std::vector<int> types;    // accent types that compose canon(base) to the code
};

// How `code` is composed at run time: the base letter of its decomposition (dotless i for the
// forms of i, the dotless j for those of j, else the composition tables' base in the code's
// script) and the accent types with accent_compose(canon(base), type) equal to the code or to a
// code the code stands for. `body_is_bar`: the body is drawn as a plain bar (its label is then
// the stroke code 1).
AccentPlan accent_plan(uint16_t code, bool body_is_bar);

// The label of the body of an accented code (canon of its base, or 1 for a plain bar).
uint16_t body_label(uint16_t base, bool body_is_bar);

uint16_t mark_code(int type);

// The code point of a code for geometry: the code itself below 1,280 for printable codes, U+2116
// for 1,024; 0 for the engine's internal codes.
unsigned unicode_of(uint16_t code);

}  // namespace ocrdata

#endif
