/*
 * line_backslashes.cpp: backslashes read as letters, found in the page's ink.
 *
 *   line_backslashes
 *
 * Notes (numbered across line_marks.cpp and the files beside it; line_marks_tools.h holds the
 * helpers they share)
 * 23. Backslashes. TeX's and programs' texts set a backslash before every control word
 *     ("\toprule", "\NewDocumentCommand"). Its stroke reaches from above the capitals to below
 *     the baseline, and the recogniser reads it as N, Ñ, A or x as well as a backslash, at the
 *     same score or a little behind; the page's choice by position and by the language's letter
 *     counts then takes the letter for every backslash of the page ("Ntoprule"). The ink tells
 *     them apart: a backslash is one stroke, a run of ink in each row, whose foot stands right of
 *     its top; every letter it is read as has two strokes side by side in most rows (the stems
 *     of N, the legs of A, the arms of x). A character of one code whose readings hold a lone
 *     backslash, kBackslashRows rows tall at least, half as tall again as it is wide, taller by
 *     an eighth than the letters or figures beside it (one at least; a mark beside it tells
 *     nothing: the halves of a broken y read "\" and "/") and reaching below their feet, whose
 *     rows of ink hold one run in all but an eighth of them (a serif or a joint of worn print),
 *     and whose ink in its bottom quarter stands right of the ink in its top quarter by a fifth
 *     of its height, is read as a backslash.
 *     An italic letter leans the other way (its foot left of its top); the spine of a small s in
 *     small print and the first stroke of a w broken in two lean as a backslash does, but stand
 *     no taller than their neighbours ("\York" for "work" on eroded pages), and the first stroke
 *     of a broken V or W beside small letters stands on their baseline.
 *     A small letter that hangs below the baseline (g, j, p, q, y) has its feet below the
 *     backslash's, yet a control word often starts with one ("\gnat", "\parskip" read "Ngnat",
 *     "Nparskip"), and the letter may be read together with the next ones ("gn"). Beside such a
 *     letter the backslash shows itself by its top instead: it reaches up to the capitals, a
 *     quarter of the letter's height or more above the letter's top (the x-height), where a
 *     broken V's or W's stroke beside it is hardly taller than the letter. It is still taller
 *     than the letter by an eighth.
 */
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_case.h"
#include "engine/interface/line_marks.h"
#include "engine/interface/line_marks_tools.h"

using namespace line_marks_tools;

namespace {

constexpr int kBackslashRows = 8;
constexpr int kReadings = 8;  // the readings looked through for a backslash

bool ink_at(const PageInk &page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  return (page.bits[static_cast<size_t>(y) * static_cast<size_t>(page.bytes_per_row) + static_cast<size_t>(x / 8)] &
          (0x80u >> (x % 8))) != 0;
}

// Whether a lone backslash is among the character's readings.
bool read_as_backslash(CharAlternative alternative, void *context, int n) {
  for (int k = 0; k < kReadings; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) return false;
    if (codes[0] == '\\' && codes[1] == 0) return true;
  }
  return false;
}

// Note 23: one leaning stroke in the box.
bool one_leaning_stroke(const PageInk &page, const CharResult *c) {
  const int height = c->bottom - c->top;
  if (height < kBackslashRows || c->right <= c->left || 2 * height < 3 * (c->right - c->left)) return false;
  int rows = 0, doubled = 0;
  long top_sum = 0, top_n = 0, foot_sum = 0, foot_n = 0;
  const int quarter = height / 4;
  for (int y = c->top; y < c->bottom; ++y) {
    int runs = 0;
    bool inside = false;
    for (int x = c->left; x < c->right; ++x) {
      const bool ink = ink_at(page, x, y);
      runs += ink && !inside;
      inside = ink;
      if (!ink) continue;
      if (y < c->top + quarter) top_sum += x, ++top_n;
      if (y >= c->bottom - quarter) foot_sum += x, ++foot_n;
    }
    rows += runs > 0;
    doubled += runs > 1;
  }
  if (rows < kBackslashRows || 8 * doubled > rows || top_n == 0 || foot_n == 0) return false;
  return 5 * (foot_sum * top_n - top_sum * foot_n) >= static_cast<long>(height) * top_n * foot_n;
}

// Note 23: a letter or figure beside the character in the stream, or null.
const CharResult *letter_beside(RecordPool *chars, const uint16_t *stream, size_t count, size_t i) {
  const CharResult *o = i < count ? stream_char(chars, stream, i) : nullptr;
  return o != nullptr && (ascii_letter(o->text[0]) || digit(o->text[0])) ? o : nullptr;
}

// Note 23: a small letter that hangs below the baseline.
bool hangs_below(uint16_t c) { return c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y'; }

// Note 23: taller by an eighth than the letters or figures beside it in the stream (one at
// least), and reaching below their feet, or, beside a letter hanging below the baseline, above
// its top by a quarter of its height.
bool taller_than_beside(RecordPool *chars, const uint16_t *stream, size_t count, size_t i) {
  const CharResult *c = stream_char(chars, stream, i);
  const CharResult *before = i > 0 ? letter_beside(chars, stream, count, i - 1) : nullptr;
  const CharResult *after = letter_beside(chars, stream, count, i + 1);
  if (before == nullptr && after == nullptr) return false;
  const int height = c->bottom - c->top;
  for (const CharResult *o : {before, after}) {
    if (o == nullptr) continue;
    const int beside = o->bottom - o->top;
    if (8 * height < 9 * beside) return false;
    // The letter touching the backslash decides, alone or read together with others ("gn").
    const uint16_t touching = o == after ? o->text[0] : last_code(o);
    if (hangs_below(touching) ? 4 * (o->top - c->top) < beside : c->bottom <= o->bottom) return false;
  }
  return true;
}

}  // namespace

extern "C" int line_backslashes(RecordPool *chars, const uint16_t *stream, size_t count, const PageInk *page,
                                CharAlternative alternative, void *context) {
  if (chars == nullptr || stream == nullptr || page == nullptr || alternative == nullptr) return -1;
  if (page->bits == nullptr) return 0;
  int changed = 0;
  for (size_t i = 0; i < count; ++i) {
    CharResult *c = stream_char(chars, stream, i);
    if (c == nullptr || c->text[0] == 0 || c->text[0] == '\\' || c->text[1] != 0) continue;
    if (!taller_than_beside(chars, stream, count, i)) continue;
    if (!read_as_backslash(alternative, context, stream[i]) || !one_leaning_stroke(*page, c)) continue;
    c->text[0] = '\\';
    ++changed;
  }
  return changed;
}
