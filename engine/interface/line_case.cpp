/*
 * line_case.cpp: the case of letters alike in both cases, decided from the line's heights.
 *
 *   line_marked_letter_case, line_case_by_height, line_plain_letters, line_dictionary_words, line_letter_readings,
 *   line_alternative_words, line_small_initials, line_page_words, line_end_hyphens,
 *   line_marks_by_position
 *
 * Notes
 *  1. c o s u v w x z differ from their capitals only in size, and the post-processor's rules,
 *     which compare a cell with its word's references, leave some wrong inside words of small
 *     letters ("WeStem", "fOUr"). This last pass measures each line of the final stream: its
 *     x-height is the median height of the letters a e m n r, its capital height the median of
 *     the ascender letters and the capitals without a twin. Both need two letters at least, and
 *     the capital height must stand clear of the x-height (a fifth of it, 2 pixels at least). In
 *     heavy and small print letters touch and few stand alone: a line with fewer than two of a
 *     height measures it on the characters that hold such letters, those of x-height letters and
 *     small twins for the x-height ("ve"), those holding an ascender and no descender for the
 *     capital height ("the", "bottom").
 *  2. A twin no taller than the x-height and 3/10 of the distance to the capital height is
 *     small, one at least 7/10 of the way is a capital; between the two nothing is decided. A
 *     capital twin measured small becomes small when its word holds another small letter; a
 *     small twin measured capital becomes a capital when it starts its word or every other
 *     letter of the word is a capital. Inside a sentence (after a word that ends in a small
 *     letter or a comma) a capital twin rarely starts a word of small letters: there it becomes
 *     small when it stands below the middle of the two heights ("the Still water"); at a
 *     sentence's start (the page's first word, or after a word that ends in a full stop, "!" or
 *     "?") a small twin starting a word becomes a capital when it stands above it ("3. check" for
 *     "3. Check"). A p descends below the baseline: a word's first letter read p that stands on
 *     it (within a tenth of the x-height, a pixel at least, of the baseline of note 10) and reaches
 *     above the middle of the two heights is P ("please" for "Please").
 *     A character that holds a touching pair ("ti") counts with all its letters.
 *     Words of one letter are left as they are. A word starts at its first letter: an opening quote or bracket before
 *     it ("'we" for '"We') is left out of the word.
 *     A capital twin read together with other letters in one character ("Sc", "Us", "Ots") is
 *     small, in a word holding a small letter, when the character stands no higher than a small
 *     letter would: by its height as above when every letter in it is of x-height shape, else by
 *     its top, which lies no more than 3/10 of the distance to the capital height above the top
 *     of the small letters near it (as note 10 measures them). Such a character is never made a
 *     capital: its height is that of its tallest letter.
 *     In a word of capitals ("COURT" read "cOURT", "MARsH") a small twin is a capital when it is
 *     as tall as the word's capitals without a twin (their median, within 3/20): every other
 *     letter of the word a capital or a twin, two capitals without a twin among them at least.
 *     The word measures itself, so that a line of capitals, which has no x-height, is decided too.
 *     A figure 0 stands as tall as a capital: zeros between two small letters of a word (one
 *     character or several), no taller than the 3/10 above, are o ("sm00th").
 *     "Th" set tight touches and reads as m; but an m reaches no higher than the x-height and
 *     an M is about as wide as it is tall. A word's first character read as m, as tall as a
 *     capital (7/10 of the way, as above) and 23/20 of its height wide or more, is read as Th
 *     when another letter of the word is small.
 *  3. The stream is read as the page reader reads it: character numbers below 0x8000; line ends
 *     0x8100 and 0x8101 and zone tags 0x96xx end a line; spaces 0x81FE, 0x81F9, 0x9300 and the
 *     runs 0x95xx end a word; tags 0x9FFF to 0xAFFE carry as many payload words as their low
 *     byte, which are skipped.
 *  4. Touching letters often read as one rare character with a good score (an accented capital,
 *     a ligature, an inverted mark, the euro sign: "wÜh", "didnÅ"). Inside a word whose other
 *     characters are plain letters (ASCII, one small at least), or rare characters fewer than
 *     the plain ones ("fìÑflng"), a character holding a rare code is refused: its first
 *     alternative that is plain letters, scoring within kNearScore of the first reading,
 *     replaces it. A rare character with no such alternative stays.
 *  5. Touching and broken print also reads as plain letters that make no word: "ll" as B, H or u, "th"
 *     as the ffi ligature, "rn" as m, "w" as vv, "d" as cl, an e broken open as c; heavy print an i as
 *     f, an r as t or x, a t as i, "ul" as "id" or "vd", "ci" as d, "ic" as k, u as o, "il" as an
 *     accented u ("stfll", "evety", "oldex", "lefi", "carefvd", "redpe", "whkh", "adolts", "stûl");
 *     broken print an l as f ("sofd"), "ry" as a stroke and ÿ ("veIÿ"), "n't" as n and a stroke or with
 *     its apostrophe read l ("didnI", "didnlt"), "ct" as d ("distrid"), an r whose arm ran into a speck
 *     over it as an accented i ("fìee"); light print an r whose arm was lost as l ("vely").
 *     A word the dictionary does not hold (its core, without leading and trailing marks, with a small
 *     letter; of one letter only when that is accented) is tried with one edit of kConfusions (what
 *     such print is read as, and what it may have been), an accented letter made plain or a capital
 *     after the first letter made small,
 *     then with two; the dictionary word that comes out at the fewer edits is taken when it is the only
 *     one, or the only one whose edits change the fewest letters for others of the same count (a pair
 *     read as one letter, or one letter read as two, is likelier in such print than one letter read for
 *     another: "tumed" is "turned", not "fumed"); a word only the rarer confusions make yields to one
 *     the common ones make at the same count. Among the rarer ones are the ligatures oe and ae read for
 *     two touching small letters ("fœr" for "four"), the letters ffi and ffl of a ligature read for
 *     "in" or "on" (only where they begin and end with characters: inside one character's longer
 *     reading they are no ligature, and small print's "little" read "bffle" became "bone"), "ro"
 *     or "ur" read as m, which rn read so outweighs ("moming" is "morning", not "rooming"), an e whose eye has filled in read a ("simpla") and an r
 *     read as a bare stem, and li read as B. A plain i read for r (an arm that has run into the
 *     stem's top) and li read as B make some rarer word as often as the right one ("fiee" flee and
 *     free, "Btde" tittle and little): those ties are decided by note 18.
 *     Two edits that each put a letter for another make some word by chance where the image holds
 *     neither ("wodc" made "wade" for "work"): they are tried together only when each letter put in
 *     a character the recogniser reads surely (its first reading within kSureReading) is among that
 *     character's readings within kBackedMargin of its first, at its place in a reading as long as
 *     the character's text. One such edit alone, pairs and accents need no reading (heavy print's
 *     f for i is rarely among the readings: "stfll"). A capital made small needs none either, unless
 *     the character is that capital alone, read kWeakScore or worse, without the small letter among
 *     its readings: such a reading tells nothing of the letter ("aDd", D read 208 behind "fl" at 104,
 *     is "and" as much as "add"; note 12 then reads it by the page's words). The
 *     characters an edit covers become one, the first, with their whole new text and their joint box;
 *     the others leave the stream. A word no edit mends may hold a letter the recogniser reads very
 *     badly (kWeakScore or worse, a character of that one letter: light print's a read "m:192" in
 *     "hemrt"): any other small letter may stand there, when of all such letters exactly one
 *     makes a dictionary word.
 *  6. Letters made figures. In small print the post-processor's letter and digit classes turn a
 *     short word the recogniser read as letters into figures when a line holds figures ("of"
 *     read "o" and a stroke, made "01"). A word of two or three characters, each one digit,
 *     with a word of plain letters beside it on its line (before or after it: "of" stands
 *     between a figure and a word as often as between words, "51 of the"), whose every
 *     character the recogniser read
 *     first as a letter or as the stroke that may be "l", "I" or "1", takes for each character
 *     its first letter among its first three alternatives, when the word they make is in the
 *     dictionary; a real figure ("10 people") is read first as a digit and stays.
 *  7. Readings the dictionary confirms. A character's alternatives sometimes hold the right
 *     reading a little behind a wrong one ("cosl" with "t" near "l", "W¥ather" with "e" near
 *     "¥"). A word whose core (as note 5 takes it, but with any code inside) the dictionary
 *     does not hold is tried with each alternative of its characters that scores within
 *     kAlternativeMargin of the character's own reading and is made of codes of words; one
 *     character changed, else two (among kPairReadings readings at most, which bounds a word's
 *     dictionary look-ups to a few hundred). Each change costs kReadingCost and what its score
 *     falls behind, and must leave the word's leading and trailing marks as they were; the
 *     dictionary word of least cost is taken when every other word costs kReadingCost more at
 *     least. Words of fewer than kAlternativeWord codes are left, since too many of them make
 *     another word by chance, unless they were read with a code no plain word holds where it
 *     stands (a code beyond ASCII, a figure among letters, a capital after a small letter), down
 *     to kAlternativeOddWord (the dictionary takes many pairs of letters). Words read with an
 *     apostrophe are left too, since the dictionary takes any word before "'s" ("It's" would
 *     become "Lt's"). This runs after the passes of notes 5 and 6, so that a pair read as one
 *     letter is mended as a pair first.
 *  8. Capitals inside a sentence. A plain stroke scores the same as l, I, L and 1, and the
 *     post-processor sometimes settles such a shape on the capital at a word's start inside a
 *     sentence ("didn't Lose", "a Local theatre"), or on a capital the recogniser put well
 *     behind a small letter ("Io" for "to", t scoring 0 and I 42). A word whose first character
 *     reads a capital (not one of the twins of note 2, which their height decides), followed by
 *     small letters only (and trailing marks), after a word that ends in a small letter or a
 *     comma, takes the best-scoring small letter among the character's alternatives that makes
 *     a dictionary word: for words of three letters or more one scoring no worse than the
 *     capital (the capital's own small letter, or l for I and L, first among equals), for words
 *     of two letters one scoring kSmallAhead better ("Io" is a word too). Only a character less
 *     than half as wide as tall is taken for a stroke: a printed L scores as well as l in some
 *     faces ("Estates Ltd"), but is wider. A name keeps its capital: its letter's small
 *     alternatives score worse, or it is wider. A stroke read I or L that starts a word of three
 *     letters or more is l when that makes a word, however its l scores or when none is among its
 *     readings ("and Leave", L 0 and l 72; "at Least", no l): a printed L is wider, and words of
 *     a capital I make no word with l ("Italy", "Ian"). Inside a line, a stroke that starts a word
 *     of two letters is i when that makes a word ("Ls", "It" for "is", "it"), else l when that
 *     does ("Io" for "lo", which note 12 makes "to" on a page of "to"), unless the words on either
 *     side start with a capital too (a title, "Notes In Brief"; but "in October"). A stroke read I
 *     or L together with the letters after it in one character ("Le" of "Left", "In") cannot be
 *     measured; inside a line it becomes the small letter above when the character's readings
 *     hold it as l or i (the letters after it as read) within kAlternativeMargin of its own.
 *     Every capital reaches above the x-height: one that is no stroke and whose top lies no more
 *     than 3/10 of the distance to the capital height above the top of the small letters near it
 *     (note 10) takes the best small letter among its readings within kAlternativeMargin of its
 *     own that makes a word ("to Test" for "to rest", r and T scoring alike). A word of capitals
 *     inside a sentence every one of which stands so is no word of capitals either ("and POUT"):
 *     its twins become small and every other capital its best small letter among those readings,
 *     when that makes a word.
 *  9. Line-end hyphens. A hyphen that splits a word at a line's end is a short bar and is
 *     sometimes read as another mark ("igno'" for "igno-"), more so in a zone read alone, where
 *     the post-processor sees fewer hyphens. The last character of a line's last word, one mark
 *     (not a letter or figure) after a small letter, becomes "-" when the next line starts with a
 *     small letter and the mark lies as a hyphen does: its middle within the middle three fifths
 *     between the line's x-height and its baseline (the medians of the letters of note 1), and
 *     its box no taller than wide. An apostrophe stands higher, a comma or a full stop on the
 *     baseline or below it. The x-height and baseline are measured near the mark (note 10).
 * 10. Marks at word ends. In worn print the recogniser's shapes of the small marks are damaged: a
 *     full stop reads "+", "^", "-" or a letter, a comma whose tail wore away reads ".", a full
 *     stop ",", a ";" ":". Where a mark stands decides: a full stop sits on the baseline and is
 *     about as wide as tall, a comma's tail goes below it, a "+", "-" or "^" lies above it. The
 *     band of the small letters is measured near the mark, as the medians of the tops and bottoms
 *     of the kBandLetters letters of note 1 nearest to it (two at least), so that a page set at a
 *     slant keeps its baseline along the line; for the marks their tops and bottoms are carried
 *     to the mark along the page's slant (the median over its longer lines of the least-squares
 *     line through the bottoms of their letters without descenders and figures): at a line's end
 *     they all stand on one side of it, and on a page turned by a third of a degree a paragraph's
 *     last full stop ended two pixels below them, where a comma hangs ("it." read "it,"); a short
 *     line's own fit is too loose ("nights." read "nights,"). A line of heavy print, whose letters
 *     touch and read together, may hold fewer: then characters holding only such letters ("rn",
 *     "ea") count. Round
 *     letters (o c s) reach below the baseline and would hide a worn comma's tail; only a line
 *     that holds fewer still (a paragraph's last line, "nights,") takes them, and u v w x z, to
 *     measure its marks. The character
 *     that ends a word (before closing quotes and brackets only) after a letter or figure of its
 *     word, or alone after a word across one space, is a mark on the baseline when it is no figure
 *     (a small figure low after letters is a subscript: "CO2"), small (no taller than 2/3 of the
 *     x-height, no wider than half of it), its top lies in the lower half of the band and its
 *     bottom reaches the baseline (within an eighth of the x-height, a pixel at least). It hangs
 *     when its bottom lies below the baseline by a tenth of the x-height, 2 pixels at least: then
 *     it is ",". One that ends on the baseline or above it is "."; a "," there stays when it is
 *     taller than wide, as a comma's tail makes it. A mark one pixel deep keeps "." or "," (but see
 *     note 11), save a "," before a word on its line that starts with a capital: a sentence ends
 *     there, and a full stop's round bottom reaches a pixel deep as a worn comma's does ("novel.
 *     Some" read "novel, Some"); another reading becomes "." when no more than a pixel taller
 *     than wide, else ",". A ":" or ";" (top within a quarter of the x-height of the band's top,
 *     no taller than 3/2 of the x-height) is ";" when it hangs so and ":" when it ends on the
 *     baseline or above; one whose top lies in the lower half of the band has no upper dot and is
 *     judged as the other marks. A stop or comma read together with the letters before it ("wn." for
 *     "wn,"), ending its word, whose other codes all stand on the baseline, is "," when the
 *     character hangs so and "." when it ends on the baseline or above.
 * 11. In light toner a comma's tail may wear down to a pixel below the baseline, where a full
 *     stop's round bottom also reaches; but the comma's head is still larger than the page's
 *     full stops. The page's marks of note 10 that end on the baseline or above are its full
 *     stops (kPageStops at least); their median height, width and area, each measured in the
 *     x-height of its own line, tell a "." one pixel deep: it is "," when it is a pixel taller
 *     and a pixel wider than those and 13/10 of that area or more. Grown light print turns it
 *     round: its full stops become marks of 3 by 5 pixels, taller than wide, that the recogniser
 *     reads ",", and a comma's tail may end a pixel below the baseline. A page that holds
 *     kPageStops full stops and as many commas that hang (note 10) tells each "." or "," that
 *     does not hang by its height and depth below the baseline: it takes the class whose
 *     medians (in its line's x-height) it lies nearer to, the sum of both differences in pixels,
 *     when nearer by kClassMargin at least; else the rules above hold. Last, the page's marks of
 *     one shape are one mark: one that does not hang takes the reading the others of its shape
 *     were given when kShapeMarks of them at least, and three in four, agree on it. A line's own
 *     marks outweigh the page's: a "." that ends below the baseline is "," when a full stop of
 *     the same line (one that does not hang) ends kLineStopDrop pixels higher and is shorter; a
 *     comma's head reaches lower than the stops beside it even when its tail wore away, and the
 *     recogniser may have put it among the stops' shape.
 * 12. Words the page explains. The commonest words of a language are short, and a short word
 *     misread is often another word or one the other passes leave ("lo" for "to", "iI" for "it",
 *     "8" for "a", "und" for "and"). The dictionary cannot tell "to" from "lo"; the page can: it
 *     holds the same short words again and again, most of them read right. The pass counts the
 *     page's words (cores of letters only, as printed, whatever their case) and takes a word of
 *     kPageShortWord codes at most, of as many characters at most, between words of letters on
 *     its line (one at least), through every mix of its characters' readings: the character's own
 *     text, or an alternative of letters within kAlternativeMargin of the character's own score
 *     (kFigureMargin for a word of figures; none behind it for a word the dictionary holds),
 *     costing what it falls behind. A mix is offered when its core, with the word's marks as
 *     read, holds a small letter and is a dictionary word as printed; it is taken
 *       - when the page holds it kPageSeen times or more (two more for a word of one letter,
 *         since a page of junk holds many stray letters) and more often than the word as read
 *         (which counts only when the dictionary holds it);
 *       - else, for a word the dictionary does not hold, when its readings score within
 *         kShortNear of their own ("iI" for "it"; "wc" for "we", an e whose top hairline was
 *         lost in light print, read c a point ahead of e).
 *     The first kind comes before the second, then the mix of least cost, then the word the page
 *     holds most; two words alike on all three leave the word as read. A word read with such a
 *     code also offers each mix with one confusion of note 5 inside one character ("Tbe" for
 *     "The"), costing kReadingCost more (twice for the rarer ones). When no mix makes a word, a
 *     word the dictionary does not hold offers each of its letters read worse than kWeakScore, or
 *     standing where no plain word holds it (a capital after a small letter, a letter beyond
 *     ASCII), as any small letter, costing kWeakCost. Both only for words the page holds. A word
 *     of figures never becomes a capital alone ("Figure 1" stays). Nor does a word of figures
 *     become letters before a percent sign ("at 8% a year") or after a word that ends in a figure
 *     or a figure and a comma, across lines too (a list: "Certificates 7,", then "8 and 9").
 * 13. A capital starting a word inside a sentence (after a word that ends in a small letter or a
 *     comma, across lines), followed by small letters only, becomes small when the page holds the
 *     word starting small, holds it nowhere else with a capital, and the character's small
 *     letter lies within kAlternativeMargin of its reading ("the Leave" beside "leave"). The
 *     twins of note 2 are left to their height: S and s score alike, and a lost full stop would
 *     make a sentence's first word small. A title keeps its capitals: a word after a word of its
 *     line that starts with a capital too is left ("The River Valley Project" on a page that
 *     writes "the project" below it: the words before "Project" end in small letters, so it
 *     stands as if inside a sentence). A word starting a line is still decided across the line
 *     end ("the\nLeave").
 * 14. Names. The dictionary takes a word whatever its case, names too ("Barbour", "Hilda"), and a
 *     name read with a small initial ("barbour" for "harbour", which the American list lacks;
 *     "hilda" for "hitds") would make a small word of it inside a sentence. The dictionary's
 *     answer 2 (line_case.h) marks such a word: a word read so counts as held and is left as
 *     read, but no pass makes one.
 * 15. An e read c. Light print loses an e's top hairline and the post-processor may write c for
 *     a cell the recogniser reads better as e, where the c still makes some word the dictionary
 *     takes ('"Wc didn't' for '"We didn't': the dictionary holds "WC" in any case). A word the
 *     dictionary holds takes e for each of its c's whose character reads e strictly ahead of c,
 *     when the word that makes is held too and the page holds it (kPageSeenE times at least),
 *     whatever its neighbours.
 * 16. The end of an f's hook. A cut at an f's stem in light print may leave the end of its hook
 *     a character of its own, read as a mark and written as a quote after the word ('of"'). A
 *     word whose last character is a mark right after an f (touching it or a pixel apart), its
 *     top at the f's top (within an eighth of the f's height) and no taller than a quarter of
 *     the f, where the word before the mark is one the dictionary holds, loses the mark to the
 *     f, which takes its box. A closing quote stands taller, an apostrophe too.
 * 17. A word split by a gap. Uneven spacing may open a gap inside a word as wide as the spaces of
 *     its line ("twel ve"), and each half then reads as a word of its own that the dictionary does
 *     not hold. Before note 5 mends the first half, a word the dictionary does not hold, with no
 *     mark after it, is joined to the next word of its line (one space apart) when that word has
 *     no mark before it and the dictionary does not hold it either, and the two together make a
 *     word the dictionary holds; the space leaves the stream.
 * 18. Words tied by note 5. Where several dictionary words come out of a word at the least cost,
 *     the one the language's word values (how common a word is: WordValue) rank above every other
 *     is taken; a word the values do not know counts as rarer than any they know. Without values,
 *     or with two words alike in value, the word stays as read. Words of fewer than kValuedWord
 *     codes are left to the page's words (note 12): "iI" for "a" in small print ties "it" with
 *     "ii", and the page reads it right.
 * 19. Letters with a mark above. The top of a small letter's mark (ü, é, й, ό) stands near the
 *     capitals' height, so a case decided from the top of the ink reads it as a capital ("fÜr",
 *     "большоЙ"). Its body, the ink below the blank rows that part it from the mark, tells the case:
 *     a body no taller than a small letter (three tenths of the way from the x-height to the
 *     capitals' height at most, half the x-height at least) is a small letter's. Where no blank row
 *     parts mark and body (heavy print joins them), the letter keeps its reading. A line with too
 *     few letters of either height takes the page's; a page without two capitals takes the
 *     capitals' height as 3/2 of the x-height.
 */
#include "engine/interface/line_case.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/line_marks.h"
#include "engine/interface/session.h"
#include "engine/interface/char_text.h"

namespace {

constexpr int kSpace = -1;

bool is_small_twin(uint16_t c) {
  return c == 'c' || c == 'o' || c == 's' || c == 'u' || c == 'v' || c == 'w' || c == 'x' || c == 'z';
}
bool is_capital_twin(uint16_t c) { return c >= 'A' && c <= 'Z' && is_small_twin(static_cast<uint16_t>(c + 32)); }
bool is_small_letter(uint16_t c) { return c >= 'a' && c <= 'z'; }
bool is_capital_letter(uint16_t c) { return c >= 'A' && c <= 'Z'; }
bool x_height_letter(uint16_t c) { return c == 'a' || c == 'e' || c == 'm' || c == 'n' || c == 'r'; }
bool tall_letter(uint16_t c) {
  return c == 'b' || c == 'd' || c == 'f' || c == 'h' || c == 'k' || c == 'l' || c == 't' ||
         (is_capital_letter(c) && !is_capital_twin(c) && c != 'J' && c != 'Q');
}

CharResult *char_at(RecordPool *chars, int n) {
  return char_result_live(chars, n) ? static_cast<CharResult *>(pool_record(chars, n)) : nullptr;
}

// A plain letter that reaches no higher than the x-height and no lower than the baseline when
// small: the letters of note 1's x-height and the twins.
bool x_height_shape(uint16_t c) { return x_height_letter(c) || is_small_twin(c) || is_capital_twin(c); }

// Whether every code of a character is a letter of `kind` (one code at least).
template <typename Kind>
bool codes_all(const CharResult *c, Kind kind) {
  int k = 0;
  for (; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
    if (!kind(c->text[k])) return false;
  return k > 0;
}

// Note 1: a line's x-height and capital height; false when it has no measure. A line of heavy
// or small print whose letters touch may hold fewer than two single letters of a height: then
// the characters that hold such letters count too, those of x-height letters and small twins
// (one x-height letter at least) for the x-height, those holding a tall letter and no letter
// that descends for the capital height.
bool line_heights(RecordPool *chars, const std::vector<int> &items, int *xh, int *cap) {
  std::vector<int> small, tall;
  std::vector<const CharResult *> cells;
  for (int n : items)
    if (const CharResult *c = n == kSpace ? nullptr : char_at(chars, n)) cells.push_back(c);
  for (const CharResult *c : cells) {
    const uint16_t code = single_code(c);
    if (x_height_letter(code)) small.push_back(c->bottom - c->top);
    else if (tall_letter(code)) tall.push_back(c->bottom - c->top);
  }
  if (small.size() < 2) {
    small.clear();
    for (const CharResult *c : cells)
      if (codes_all(c, [](uint16_t k) { return x_height_letter(k) || is_small_twin(k); }) &&
          std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, x_height_letter))
        small.push_back(c->bottom - c->top);
  }
  if (tall.size() < 2) {
    tall.clear();
    for (const CharResult *c : cells)
      if (codes_all(c, [](uint16_t k) { return (is_small_letter(k) || is_capital_letter(k)) && on_baseline(k); }) &&
          std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, tall_letter))
        tall.push_back(c->bottom - c->top);
  }
  if (small.size() < 2 || tall.size() < 2) return false;
  *xh = median(small), *cap = median(tall);
  return *cap - *xh >= std::max(2, *xh / 5);
}

bool band_near(RecordPool *chars, const std::vector<int> &items, int at, int *top, int *base, bool round = false,
               double slope = 0.0);

// Whether a word ending in code c ends its sentence; with no word before (0), the page starts one.
bool starts_sentence_after(uint16_t c) { return c == 0 || c == '.' || c == '!' || c == '?'; }

// Note 2's heights between a line's x-height and capital height: a twin no taller than the low
// one is small, one at least as tall as the high one a capital.
int low_height(int xh, int cap) { return xh + 3 * (cap - xh) / 10; }
int high_height(int xh, int cap) { return xh + (7 * (cap - xh) + 9) / 10; }

// Whether character n (one of the line's items) stands no higher than a small letter would: its
// top at most 3/10 of the distance to the capital height above the top of the small letters near
// it (note 10).
bool top_at_x_height(RecordPool *chars, const std::vector<int> &items, int n, int xh, int cap) {
  int top = 0, base = 0;
  return band_near(chars, items, n, &top, &base) && char_at(chars, n)->top >= top - (low_height(xh, cap) - xh);
}

// Note 2 over one line's items (character numbers, kSpace between words).
// *before is the last code of the word before the line (0 for none); it receives that of the
// line's last word.
int decide_line(RecordPool *chars, const std::vector<int> &items, uint16_t *before) {
  const uint16_t line_before = *before;
  for (int n : items)
    if (const CharResult *c = n == kSpace ? nullptr : char_at(chars, n))
      if (const uint16_t last = last_code(c)) *before = last;
  int xh = 0, cap = 0;
  if (!line_heights(chars, items, &xh, &cap)) return 0;
  const int low = low_height(xh, cap), high = high_height(xh, cap);
  const int middle = xh + (cap - xh) / 2;
  int changed = 0;
  size_t start = 0;
  uint16_t word_before = line_before;  // the last code of the word before
  while (start < items.size()) {
    size_t end = start;
    while (end < items.size() && items[end] != kSpace) ++end;
    std::vector<CharResult *> word;
    std::vector<int> numbers;  // their character numbers
    for (size_t i = start; i < end; ++i)
      if (CharResult *c = char_at(chars, items[i])) word.push_back(c), numbers.push_back(items[i]);
    start = end + 1;
    const bool in_sentence = is_small_letter(word_before) || word_before == ',';
    const bool sentence_start = starts_sentence_after(word_before);
    for (const CharResult *c : word)
      if (const uint16_t last = last_code(c)) word_before = last;
    // The word starts at its first letter: an opening quote or bracket may stand before it.
    size_t lead = 0;
    while (lead < word.size() && !is_small_letter(word[lead]->text[0]) && !is_capital_letter(word[lead]->text[0]))
      ++lead;
    // A figure 0 stands as tall as a capital: a run of zeros between small letters, no taller
    // than they are, is o ("sm00th").
    auto low_zeros = [&](const CharResult *z) {
      return z->bottom - z->top <= low && codes_all(z, [](uint16_t k) { return k == '0'; });
    };
    for (size_t i = lead + 1; i < word.size(); ++i) {
      size_t run = i;
      while (run < word.size() && low_zeros(word[run])) ++run;
      if (run == i || run == word.size() || !is_small_letter(last_code(word[i - 1])) ||
          !is_small_letter(word[run]->text[0]))
        continue;
      for (; i < run; ++i)
        for (int k = 0; k < CHAR_TEXT_SLOTS && word[i]->text[k] != 0; ++k) word[i]->text[k] = 'o', ++changed;
    }
    auto small_letters = [](const CharResult *c) {
      int n = 0;
      for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) n += is_small_letter(c->text[k]);
      return n;
    };
    // A capital C or O is wider than a small o or e of its own word: one narrower than such a
    // letter beside it is the small twin, however much ink or noise lifts its top.
    auto narrow_round = [&](size_t i) {
      const uint16_t code = single_code(word[i]);
      if (code != 'C' && code != 'O') return false;
      const int width = word[i]->right - word[i]->left;
      for (size_t j = lead; j < word.size(); ++j) {
        const uint16_t round = single_code(word[j]);
        if (j != i && (round == 'o' || round == 'e') && width < word[j]->right - word[j]->left) return true;
      }
      return false;
    };
    for (size_t i = lead; i < word.size(); ++i) {
      CharResult *c = word[i];
      const uint16_t code = single_code(c);
      const int h = c->bottom - c->top;
      // The small letters of the others, every code: a character may hold a touching pair ("ti").
      int smalls = 0;
      for (size_t j = lead; j < word.size(); ++j) smalls += j != i ? small_letters(word[j]) : 0;
      const bool other_small = smalls > 0, others_capital = smalls == 0;
      if (code == 0) {
        // A character of touching letters: a capital twin in it is small when the whole
        // character stands no higher than a small twin would, by its height when every letter in
        // it is of x-height shape ("Sc" for "sc"), by its top when it holds a taller letter
        // ("Ots" for "ots": a capital would reach above the x-height letters around it).
        if (smalls + small_letters(c) == 0 || !std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, is_capital_twin) ||
            !codes_all(c, [](uint16_t k) { return is_small_letter(k) || is_capital_letter(k); }))
          continue;
        const bool small_shape =
            codes_all(c, x_height_shape)
                ? h <= low || (i == lead && is_capital_twin(c->text[0]) && in_sentence && h < middle)
                : top_at_x_height(chars, items, numbers[i], xh, cap);
        for (int k = 0; small_shape && k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
          if (is_capital_twin(c->text[k])) c->text[k] = static_cast<uint16_t>(c->text[k] + 32), ++changed;
        continue;
      }
      if (word.size() < lead + 2) continue;
      int top = 0, base = 0;
      if (code == 'm' && i == lead && h >= high && 20 * (c->right - c->left) >= 23 * h && other_small) {
        // Note 2: a word's first letter read as m but as tall as a capital and wider than an M.
        c->text[0] = 'T';
        c->text[1] = 'h';
        ++changed;
      } else if (is_capital_twin(code) && other_small &&
                 (h <= low || (i == lead && in_sentence && (h < middle || (h < high && narrow_round(i)))))) {
        c->text[0] = static_cast<uint16_t>(code + 32);
        ++changed;
      } else if (code == 'p' && i == lead && h >= middle && band_near(chars, items, numbers[i], &top, &base) &&
                 c->bottom - base <= std::max(1, xh / 10)) {
        // A p descends below the baseline; one as tall as a capital that stands on it is P.
        c->text[0] = 'P';
        ++changed;
      } else if (is_small_twin(code) &&
                 ((h >= high && (i == lead || others_capital)) || (i == lead && sentence_start && h >= middle))) {
        c->text[0] = static_cast<uint16_t>(code - 32);
        ++changed;
      }
    }
  }
  return changed;
}

// Note 2: the small twins of the words of capitals of one line's items made capitals.
int capital_words(RecordPool *chars, const std::vector<int> &items) {
  int changed = 0;
  for (size_t start = 0; start < items.size();) {
    size_t end = start;
    while (end < items.size() && items[end] != kSpace) ++end;
    std::vector<CharResult *> word;
    for (size_t i = start; i < end; ++i)
      if (CharResult *c = char_at(chars, items[i])) word.push_back(c);
    start = end + 1;
    std::vector<int> capitals;
    bool plain = true;
    for (const CharResult *c : word)
      for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) {
        const uint16_t x = c->text[k];
        plain = plain && !(is_small_letter(x) && !is_small_twin(x));
        if (is_capital_letter(x) && !is_capital_twin(x) && single_code(c) == x) capitals.push_back(c->bottom - c->top);
      }
    if (!plain || capitals.size() < 2) continue;
    const int tall = median(capitals);
    for (CharResult *c : word) {
      const uint16_t code = single_code(c);
      if (is_small_twin(code) && 20 * (c->bottom - c->top) >= 17 * tall)
        c->text[0] = static_cast<uint16_t>(code - 32), ++changed;
    }
  }
  return changed;
}

// Characters a plain word does not hold: everything outside ASCII.
bool rare_code(uint16_t c) { return c >= 0x80; }
bool rare_text(const uint16_t *t) {
  for (int k = 0; k < CHAR_TEXT_SLOTS && t[k] != 0; ++k)
    if (rare_code(t[k])) return true;
  return false;
}

bool plain_letters(const uint16_t *t) {
  if (t[0] == 0) return false;
  for (int i = 0; i < CHAR_TEXT_SLOTS && t[i] != 0; ++i)
    if (!is_small_letter(t[i]) && !is_capital_letter(t[i])) return false;
  return true;
}

constexpr int kNearScore = 64;

// Walks the stream's lines (note 3): fn(items, at) for each, with kSpace between words; at[i] is
// the stream position of items[i].
template <typename Fn>
void for_each_line(const uint16_t *stream, size_t count, Fn fn) {
  std::vector<int> line;
  walk_stream_lines(stream, count, [&](const std::vector<size_t> &at) {
    line.clear();
    for (size_t i : at) line.push_back(stream[i] < 0x8000 ? stream[i] : kSpace);
    fn(line, at);
  });
}

constexpr double kMaxBandSlope = 0.05;  // a page's slant at most (about 3 degrees)

// The slant of a line's baseline in pixels down per pixel right: the least-squares line through
// the bottoms of its characters that stand on the baseline (letters without descenders, figures);
// *span receives how far apart the outermost of them stand (0 with fewer than four).
double band_slope(RecordPool *chars, const std::vector<int> &items, int *span) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  int left = INT_MAX, right = INT_MIN;
  for (int i : items) {
    const CharResult *c = i == kSpace ? nullptr : char_at(chars, i);
    if (c == nullptr || !on_baseline(single_code(c))) continue;
    const double cx = (c->left + c->right) / 2.0, cy = c->bottom;
    n += 1, sx += cx, sy += cy, sxx += cx * cx, sxy += cx * cy;
    left = std::min<int>(left, c->left), right = std::max<int>(right, c->right);
  }
  const double spread = n * sxx - sx * sx;
  *span = 0;
  if (n < 4 || spread <= 0) return 0.0;
  *span = right - left;
  return (n * sxy - sx * sy) / spread;
}

// Note 10: the page's slant, the median of its lines' slants (band_slope) over the lines whose
// baseline characters span at least half the widest such span; 0 beyond kMaxBandSlope. A scanned
// page is turned as a whole, and a short line's own fit (a paragraph's last) is too loose to use.
double page_slope(const uint16_t *stream, size_t count, RecordPool *chars) {
  std::vector<std::pair<int, double>> lines;  // (span, slope)
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    int span = 0;
    const double slope = band_slope(chars, items, &span);
    if (span > 0) lines.emplace_back(span, slope);
  });
  int widest = 0;
  for (const auto &l : lines) widest = std::max(widest, l.first);
  std::vector<double> slopes;
  for (const auto &l : lines)
    if (2 * l.first >= widest) slopes.push_back(l.second);
  if (slopes.empty()) return 0.0;
  std::nth_element(slopes.begin(), slopes.begin() + static_cast<long>(slopes.size() / 2), slopes.end());
  const double slope = slopes[slopes.size() / 2];
  return std::abs(slope) <= kMaxBandSlope ? slope : 0.0;
}

// Notes 9 and 10: the top and bottom of the small letters' band near character `at`, the medians
// of the kBandLetters letters of note 1 nearest to it (itself left out), or, on a line with fewer
// than two, of the characters whose codes are all such letters; false when there are fewer than
// two of those either. With `round`, a line that has still fewer (a paragraph's last line,
// "nights.") takes the characters made of any small letters without ascenders or descenders, the
// round ones too: they overshoot the band by a pixel, which leaves a mark's place plain. The
// letters are measured where the mark stands, along the slant `slope` (page_slope).
constexpr size_t kBandLetters = 8;
constexpr size_t kPageStops = 3;  // note 11: full stops a page needs to compare a mark with
constexpr double kClassMargin = 2.0;  // note 11: pixels a mark must lie nearer one class
constexpr int kShapeMarks = 2;        // note 11: marks of one shape that tell another its reading
constexpr int kLineStopDrop = 2;      // pixels a comma ends below a full stop of its own line
bool band_near(RecordPool *chars, const std::vector<int> &items, int at, int *top, int *base, bool round,
               double slope) {
  const CharResult *mark = char_at(chars, at);
  if (mark == nullptr) return false;
  const int x = (mark->left + mark->right) / 2;
  auto small_round = [](uint16_t k) {
    return x_height_letter(k) || k == 'c' || k == 'o' || k == 's' || k == 'u' || k == 'v' || k == 'w' || k == 'x' ||
           k == 'z';
  };
  auto band_letters = [](const CharResult *c, auto letter) {
    int k = 0;
    for (; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
      if (!letter(c->text[k])) return false;
    return k > 0;
  };
  std::vector<std::pair<int, const CharResult *>> near;  // (distance, letter)
  for (int pass = 0; pass < (round ? 3 : 2) && near.size() < 2; ++pass) {
    near.clear();
    for (int n : items) {
      const CharResult *c = n == kSpace || n == at ? nullptr : char_at(chars, n);
      if (c != nullptr && (pass == 0   ? x_height_letter(single_code(c))
                           : pass == 1 ? band_letters(c, x_height_letter)
                                       : band_letters(c, small_round)))
        near.emplace_back(std::abs((c->left + c->right) / 2 - x), c);
    }
  }
  if (near.size() < 2) return false;
  const size_t k = std::min(near.size(), kBandLetters);
  std::partial_sort(near.begin(), near.begin() + static_cast<long>(k), near.end(),
                    [](const auto &a, const auto &b) { return a.first < b.first; });
  // Each letter's top and bottom are carried to the mark along the slant `slope` (note 10): at a
  // line's end the nearest letters all stand on one side of the mark.
  std::vector<int> tops, bottoms;
  for (size_t i = 0; i < k; ++i) {
    const CharResult *c = near[i].second;
    const int shift = static_cast<int>(std::lround(slope * (x - (c->left + c->right) / 2)));
    tops.push_back(c->top + shift), bottoms.push_back(c->bottom + shift);
  }
  *top = median(tops);
  *base = median(bottoms);
  return *base > *top;
}

}  // namespace

extern "C" int line_plain_letters(RecordPool *chars, const uint16_t *stream, size_t count,
                                  CharAlternative alternative, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    size_t start = 0;
    while (start < items.size()) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      for (size_t i = start; i < end; ++i) {
        CharResult *c = char_at(chars, items[i]);
        if (c == nullptr || !rare_text(c->text)) continue;
        // The rest of the word: plain letters, a small one among them, and rare characters
        // fewer than the plain ones.
        bool plain = true, small = false;
        size_t rare = 0;
        for (size_t j = start; j < end && plain; ++j) {
          if (j == i) continue;
          const CharResult *o = char_at(chars, items[j]);
          const bool other_rare = o != nullptr && rare_text(o->text);
          rare += other_rare;
          plain = o != nullptr && (plain_letters(o->text) || other_rare);
          small = small || (o != nullptr && is_small_letter(o->text[0]));
        }
        if (!plain || !small || end - start < 2 || 2 * rare >= end - start - 1) continue;
        uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
        int first = 0, score = 0;
        if (alternative(context, items[i], 0, codes, &first) != 0) continue;
        for (int k = 0; k < 8; ++k) {
          if (alternative(context, items[i], k, codes, &score) != 0) break;
          codes[CHAR_TEXT_SLOTS - 1] = 0;
          if (!plain_letters(codes) || score > first + kNearScore) continue;
          for (int m = 0; m < CHAR_TEXT_SLOTS; ++m) c->text[m] = codes[m];
          ++changed;
          break;
        }
      }
      start = end + 1;
    }
  });
  return changed;
}

extern "C" int line_case_by_height(RecordPool *chars, const uint16_t *stream, size_t count) {
  if (chars == nullptr || stream == nullptr) return -1;
  int changed = 0;
  uint16_t before = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    changed += capital_words(chars, items);
    changed += decide_line(chars, items, &before);
  });
  return changed;
}

namespace {

// Note 5: what touching or broken print is read as, and what it may have been.
struct Confusion {
  const char16_t *read, *printed;
};
constexpr Confusion kConfusions[] = {
    {u"vv", u"w"},  {u"VV", u"W"},  {u"m", u"rn"},  {u"rn", u"m"},  {u"B", u"ll"},  {u"H", u"ll"},
    {u"D", u"ll"},  {u"U", u"ll"},  {u"u", u"ll"},  {u"m", u"ll"},  {u"m", u"ill"}, {u"b", u"h"},
    {u"h", u"b"},   {u"ffi", u"th"}, {u"ff", u"ll"}, {u"ff", u"rr"}, {u"ff", u"tt"}, {u"ff", u"in"},
    {u"fl", u"ll"}, {u"fl", u"ti"}, {u"fi", u"ti"}, {u"cl", u"d"},  {u"d", u"cl"},  {u"d", u"il"},
    {u"d", u"tl"},  {u"M", u"nd"},  {u"h", u"ft"},  {u"h", u"li"},  {u"R", u"ft"},
    {u"c", u"e"},   {u"e", u"c"},   {u"t", u"l"},   {u"l", u"t"},   {u"I", u"l"},   {u"l", u"I"},
    {u"1", u"l"},   {u"I", u"t"},   {u"T", u"f"},   {u"f", u"t"},   {u"t", u"f"},   {u"i", u"l"},   {u"l", u"i"},
    // Heavy print: an i whose dot has run into its stem read f, an r whose arm has closed read t,
    // a u run into the l after it read as a stroke or v before a d; a c touching an i read d
    // (the c first) or k (the i first); a u closed at the top read o; an r whose arm touches the
    // next letter read x; a t whose bar is lost read i.
    {u"f", u"i"},   {u"t", u"r"},   {u"vd", u"ul"}, {u"id", u"ul"}, {u"d", u"ci"},  {u"k", u"ic"},
    {u"o", u"u"},   {u"x", u"r"},   {u"i", u"t"},
    // An r touching the y after it read as a stroke and a y with two dots (its arm); n't run
    // together read n and a stroke, or its apostrophe read l; a broken l read f; a c touching
    // the t after it read d.
    {u"I\u00FF", u"ry"}, {u"nI", u"n't"}, {u"lt", u"'t"}, {u"f", u"l"}, {u"d", u"ct"},
    // Heavy print: an r whose arm has run into a speck over its stem read as an i with an accent.
    {u"\u00EC", u"r"}, {u"\u00ED", u"r"}, {u"\u00EE", u"r"},
    {u"i", u"r"},   {u"O", u"o"},   {u"0", u"o"},   {u"n", u"u"},   {u"u", u"n"},   {u"y", u"v"},   {u"v", u"y"},
    {u"s", u"a"},   {u"a", u"s"},   {u"o", u"a"},   {u"a", u"o"},   {u"\u0153", u"re"}, {u"\u0153", u"ce"},
    {u"\u0153", u"oe"}, {u"\u00E6", u"ae"}, {u"\u00E6", u"se"}, {u"\uFB00", u"ll"}, {u"\uFB01", u"ti"},
    {u"\uFB02", u"ll"}, {u"\uFB03", u"th"}, {u"T", u"'t"}, {u"15", u"th"}, {u"txf", u"nd"},
    {u"1b", u"Th"}, {u"1h", u"Th"}, {u"1\u00F1", u"Th"},
    {u"Ix", u"b"},  {u"d", u"ri"},  {u"ff", u"rt"},
    // The rarer ones: a word they make yields to one the others make at the same cost.
    {u"d", u"ti"},  {u"d", u"ol"},  {u"n", u"ll"},  {u"K", u"ll"},  {u"m", u"or"},  {u"H", u"il"},
    {u"B", u"il"},  {u"B", u"li"},  {u"fi", u"h"},  {u"ffi", u"in"}, {u"ff", u"ir"}, {u"ffl", u"in"}, {u"ffl", u"on"},
    {u"ff", u"ti"}, {u"B", u"ti"}, {u"6", u"ti"}, {u"n", u"rt"}, {u"\u00DB", u"il"}, {u"\u00DC", u"il"},
    {u"\u00FB", u"il"}, {u"\u00FC", u"il"}, {u"m", u"ro"}, {u"m", u"ur"},
    {u"a", u"e"},  // an e whose eye has filled in
    {u"\u0153", u"ou"}, {u"\u0153", u"oo"}, {u"\u0153", u"co"}, {u"\u0153", u"ca"}, {u"\u0153", u"cc"},
    {u"\u0153", u"ee"}, {u"\u0153", u"ec"}, {u"\u00E6", u"or"}, {u"\u00E6", u"ha"}, {u"\u00E6", u"am"},
    {u"\u00E6", u"ee"}, {u"\u00E6", u"re"}, {u"\u00E6", u"ar"},
    {u"ur", u"ar"},  // light print: an a whose top hairline was lost, touching the r after it
    {u"l", u"r"},    // light print: an r whose arm was lost, a bare stem
    // Small print at low resolution: an r touching the e after it read m; two l run together at
    // top and foot read as a tall 0.
    {u"m", u"re"},  {u"0", u"ll"},
};
constexpr size_t kRareConfusions = 41;  // the last entries of kConfusions
constexpr size_t kMendMaxWord = CHAR_TEXT_SLOTS - 1;
// Note 18: shorter words are left to the page's words (note 12).
constexpr size_t kValuedWord = 3;
// Note 5: a character read this well or better backs only the letters its readings hold this
// near its first, among its first kBackingReadings readings.
constexpr int kSureReading = 20;
constexpr int kBackedMargin = 30;
constexpr int kBackingReadings = 8;

bool word_code(uint16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 0xC0 && c <= 0x24F) ||
         (c >= 0xFB00 && c <= 0xFB04);
}

// The dictionary takes words whatever their case; a word as printed is small, capitalised or
// all capitals.
bool printed_case(const std::u16string &w) {
  size_t capitals = 0, letters = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (is_capital_letter(w[i])) {
      if (i > 0 && capitals < i) return false;
      ++capitals;
    }
    letters += is_capital_letter(w[i]) || is_small_letter(w[i]);
  }
  return capitals <= 1 || capitals == letters;
}

// A plain letter for an accented Latin small or capital one, else 0.
uint16_t plain_of(uint16_t c) {
  static const char kSmall[] = "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // 0xE0 .. 0xFF
  if (c >= 0xE0 && c <= 0xFF && c != 0xE6 && c != 0xF0 && c != 0xF7 && c != 0xF8 && c != 0xFE)
    return static_cast<uint16_t>(kSmall[c - 0xE0]);
  if (c >= 0xC0 && c <= 0xDD && c != 0xC6 && c != 0xD0 && c != 0xD7 && c != 0xD8)
    return static_cast<uint16_t>(kSmall[c - 0xC0] - 32);
  return 0;
}

// The core of a word's text between its leading and trailing marks (*from its start), when the
// dictionary may be asked about it: codes of words only (an apostrophe inside), a small letter
// among them, of one letter only when that is accented. Empty otherwise.
// The bounds [*a, *b) of a word's text between its leading and trailing marks.
void core_bounds(const std::u16string &text, size_t *a, size_t *b) {
  *a = 0, *b = text.size();
  while (*a < *b && !word_code(text[*a])) ++*a;
  while (*b > *a && !word_code(text[*b - 1])) --*b;
}

std::u16string word_core(const std::u16string &text, size_t *from) {
  size_t a = 0, b = 0;
  core_bounds(text, &a, &b);
  bool plain = b - a >= 1 && b - a <= kMendMaxWord, small = false;
  for (size_t k = a; plain && k < b; ++k) {
    plain = word_code(text[k]) || (text[k] == '\'' && k > a);
    small = small || is_small_letter(text[k]) || is_small_letter(plain_of(text[k]));
  }
  if (b - a == 1 && plain_of(text[a]) == 0) plain = false;
  *from = a;
  return plain && small ? text.substr(a, b - a) : std::u16string();
}

// Whether the dictionary holds a core as printed: 1 it does, 0 it does not, -1 it cannot tell,
// 2 only capitalised while the core starts small (WordCheck): a reading to leave, not to make.
// A word of at most kMendMaxWord codes as the dictionary callbacks take it, 0-terminated.
std::array<uint16_t, CHAR_TEXT_SLOTS> callback_codes(const std::u16string &word) {
  std::array<uint16_t, CHAR_TEXT_SLOTS> codes{};
  std::copy(word.begin(), word.begin() + static_cast<long>(std::min(word.size(), kMendMaxWord)), codes.begin());
  return codes;
}

int dictionary_holds(const std::u16string &core, WordCheck check, void *context) {
  if (core.empty() || core.size() > kMendMaxWord) return 0;
  const int held = check(context, callback_codes(core).data());
  return held >= 1 && !printed_case(core) ? 0 : held;
}

struct Edit {
  size_t at, length;
  std::u16string to;
  bool rare = false;       // one of the rarer confusions
  bool confusion = false;  // from kConfusions, not an accent or a capital made plain or small
  bool small = false;      // a capital inside the word made small
};

// An edit of kConfusions that puts letters for as many others.
bool substitutes(const Edit &e) { return e.confusion && e.length == e.to.size(); }

std::u16string apply_edits(const std::u16string &word, const std::vector<Edit> &edits) {
  std::u16string out;
  size_t i = 0;
  for (const Edit &e : edits) {
    out.append(word, i, e.at - i);
    out += e.to;
    i = e.at + e.length;
  }
  out.append(word, i, std::u16string::npos);
  return out;
}

// The single edits of note 5 that apply to the word.
std::vector<Edit> word_edits(const std::u16string &word) {
  std::vector<Edit> edits;
  constexpr size_t kCount = sizeof kConfusions / sizeof kConfusions[0];
  for (size_t at = 0; at < word.size(); ++at) {
    for (size_t k = 0; k < kCount; ++k) {
      const std::u16string_view read(kConfusions[k].read);
      if (word.compare(at, read.size(), read) == 0)
        edits.push_back({at, read.size(), kConfusions[k].printed, k + kRareConfusions >= kCount, true});
    }
    if (const uint16_t p = plain_of(word[at])) {
      edits.push_back({at, 1, std::u16string(1, static_cast<char16_t>(p))});
      // An accented letter may be the plain one read for another with a speck over it ("lefÌ":
      // a t whose cell holds the end of the f's hook): its plain letter's confusions apply, as
      // rarer ones, so that the plain letter itself comes first ("Óctober", not "october").
      for (size_t k = 0; k < kCount; ++k) {
        const std::u16string_view read(kConfusions[k].read);
        if (read.size() == 1 && read[0] == p) edits.push_back({at, 1, kConfusions[k].printed, true, true});
      }
    }
    // A capital inside the word read for its small letter.
    if (at > 0 && is_capital_letter(word[at]))
      edits.push_back({at, 1, std::u16string(1, static_cast<char16_t>(word[at] + 32)), false, false, true});
  }
  return edits;
}

// Note 5: the one dictionary word that one edit, else two, makes of the word; empty when none or
// several do. Two edits that each put a letter for another are not tried together when the
// image refuses one of them (unbacked).
template <typename Unbacked, typename Inside>
std::vector<Edit> mend_word(const std::u16string &word, WordCheck check, WordValue value, void *context,
                            Unbacked unbacked, Inside inside) {
  std::vector<Edit> singles = word_edits(word);
  // A rarer confusion that reads two letters as the three codes of a ligature (ffl for "on")
  // stands for touching letters read as that one character; inside a longer reading of one
  // character those codes are no such ligature ("bffle", one character, is not "bone").
  singles.erase(std::remove_if(singles.begin(), singles.end(),
                               [&](const Edit &e) { return e.rare && e.length > e.to.size() && inside(e); }),
                singles.end());
  auto is_word = [&](const std::u16string &w) { return dictionary_holds(w, check, context) == 1; };
  // Each single edit's answer, asked once: -1 not yet, 0 backed, 1 refused.
  std::vector<int> refused(singles.size(), -1);
  auto refuses = [&](size_t k) {
    if (refused[k] < 0) refused[k] = unbacked(singles[k]) ? 1 : 0;
    return refused[k] == 1;
  };
  // re read as m is taken only as the word's one edit: with a second it makes words of any m
  // ("fmmd" furred, "mmcdy" remedy).
  auto alone_only = [&](const Edit &e) {
    return e.confusion && e.to == u"re" && word.compare(e.at, e.length, u"m") == 0;
  };
  // A letter read for another costs 2, a pair read as one letter or one letter read as two 0;
  // a rarer confusion 1 more.
  auto cost = [](const std::vector<Edit> &edits) {
    int c = 0;
    for (const Edit &e : edits) c += (e.length == e.to.size() ? 2 : 0) + (e.rare ? 1 : 0);
    return c;
  };
  for (int depth = 1; depth <= 2; ++depth) {
    // Each word found, with the edits of least cost that make it.
    std::vector<std::pair<std::u16string, std::vector<Edit>>> found;
    for (size_t a = 0; a < singles.size(); ++a) {
      if (singles[a].small && refuses(a)) continue;
      for (size_t b = depth == 1 ? a : a + 1; b < singles.size(); ++b) {
        std::vector<Edit> edits{singles[a]};
        if (depth == 2) {
          if (singles[b].at < singles[a].at + singles[a].length) continue;
          if (substitutes(singles[a]) && substitutes(singles[b]) && (refuses(a) || refuses(b))) continue;
          if (singles[b].small && refuses(b)) continue;
          if (alone_only(singles[a]) || alone_only(singles[b])) continue;
          edits.push_back(singles[b]);
        }
        const std::u16string w = apply_edits(word, edits);
        if (is_word(w)) {
          auto f = std::find_if(found.begin(), found.end(), [&](const auto &x) { return x.first == w; });
          if (f == found.end()) found.emplace_back(w, edits);
          else if (cost(edits) < cost(f->second)) f->second = edits;
        }
        if (depth == 1) break;
      }
    }
    if (found.empty()) continue;
    int least = cost(found[0].second), at_least = 0;
    size_t best = 0;
    for (size_t k = 0; k < found.size(); ++k) {
      const int c = cost(found[k].second);
      if (c < least) least = c, best = k, at_least = 0;
      at_least += c == least;
    }
    if (at_least == 1) return found[best].second;
    // Note 18: of the words tied at the least cost, the one clearly commoner than the others.
    if (value == nullptr || word.size() < kValuedWord) return {};
    int top = 0, second = 0;
    for (size_t k = 0; k < found.size(); ++k) {
      if (cost(found[k].second) != least) continue;
      const int v = std::max(value(context, callback_codes(found[k].first).data()), 0);
      if (v > top) second = top, top = v, best = k;
      else second = std::max(second, v);
    }
    return top > second ? found[best].second : std::vector<Edit>{};
  }
  return {};
}

// Notes 5 and 12: a letter the recogniser reads this badly (its own score) may have been another.
constexpr int kWeakScore = 160;

// Note 5, last: the edit that puts another small letter for one read worse than kWeakScore, one
// character of one letter, when exactly one dictionary word comes out of all such edits.
std::vector<Edit> weak_letter_edit(const std::u16string &core, size_t a, const std::u16string &text,
                                   const std::vector<size_t> &owner, const std::vector<int> &items, WordCheck check,
                                   void *context, CharAlternative alternative) {
  std::vector<Edit> found;
  std::u16string word;
  for (size_t k = a; k < a + core.size(); ++k) {
    const size_t i = owner[k];
    const bool alone = (k == 0 || owner[k - 1] != i) && (k + 1 == owner.size() || owner[k + 1] != i);
    if (!alone || !is_small_letter(text[k])) continue;
    // Its own reading's score, else its first one's.
    std::u16string reading;
    int own = -1, score = 0;
    for (int r = 0; r < kBackingReadings && alternative_text(alternative, context, items[i], r, &reading, &score);
         ++r) {
      if (own < 0) own = score;
      if (reading == text.substr(k, 1)) {
        own = score;
        break;
      }
    }
    if (own < kWeakScore) continue;
    for (char16_t l = 'a'; l <= 'z'; ++l) {
      if (l == text[k]) continue;
      std::u16string w = core;
      w[k - a] = l;
      if (dictionary_holds(w, check, context) != 1 || w == word) continue;
      if (!word.empty()) return {};
      word = w;
      found = {Edit{k - a, 1, std::u16string(1, l)}};
    }
  }
  return found;
}

// Note 16: whether the word of items [start, end) ends in the cut-off end of its f's hook: a
// mark after a last f that the dictionary's word ends in, touching it or a pixel apart, its top at
// the f's top (within an eighth of the f's height) and no taller than a quarter of it.
bool hook_end(RecordPool *chars, const std::vector<int> &items, size_t start, size_t end, WordCheck check,
              void *context) {
  if (end < start + 2) return false;
  const CharResult *f = char_at(chars, items[end - 2]), *mark = char_at(chars, items[end - 1]);
  if (f == nullptr || mark == nullptr || mark->text[0] == 0 || mark->text[1] != 0 || word_code(mark->text[0]))
    return false;
  if (last_code(f) != 'f') return false;
  const int height = f->bottom - f->top;
  if (mark->left - f->right > 1 || 8 * std::abs(mark->top - f->top) > height ||
      4 * (mark->bottom - mark->top) > height)
    return false;
  std::u16string word;
  for (size_t i = start; i + 1 < end; ++i) {
    const CharResult *c = char_at(chars, items[i]);
    if (c == nullptr) return false;
    word += text_of(c);
  }
  size_t a = 0;
  const std::u16string core = word_core(word, &a);
  return !core.empty() && a + core.size() == word.size() && dictionary_holds(core, check, context) == 1;
}

}  // namespace

extern "C" int line_dictionary_words(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                                     WordCheck check, WordValue value, void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr || check == nullptr)
    return -1;
  int changed = 0;
  std::vector<size_t> dropped;
  for_each_line(stream, *count, [&](const std::vector<int> &line_items, const std::vector<size_t> &line_at) {
    // Copies: a word split by a gap is joined by taking the space out (note 17).
    std::vector<int> items = line_items;
    std::vector<size_t> at = line_at;
    size_t start = 0;
    while (start < items.size()) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      // The word's codes, each with the character it belongs to.
      std::u16string text;
      std::vector<size_t> owner;
      bool whole = true;
      for (size_t i = start; i < end && whole; ++i) {
        const CharResult *c = char_at(chars, items[i]);
        if (c == nullptr) whole = false;
        for (int k = 0; whole && k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
          text += static_cast<char16_t>(c->text[k]), owner.push_back(i);
      }
      const size_t next = end + 1;
      // Note 16: the end of an f's hook cut off and read as a mark joins the f again.
      if (whole && hook_end(chars, items, start, end, check, context)) {
        CharResult *f = char_at(chars, items[end - 2]);
        const CharResult *mark = char_at(chars, items[end - 1]);
        f->right = std::max(f->right, mark->right);
        f->top = std::min(f->top, mark->top);
        dropped.push_back(at[end - 1]);
        ++changed;
        start = next;
        continue;
      }
      size_t a = 0;
      const std::u16string core = whole ? word_core(text, &a) : std::u16string();
      if (core.empty() || dictionary_holds(core, check, context) != 0) {
        start = next;
        continue;
      }
      // Note 17: a word split by a wide gap between two of its letters.
      if (a + core.size() == text.size() && next < items.size()) {
        size_t after = next;
        std::u16string rest;
        for (; after < items.size() && items[after] != kSpace; ++after) {
          const CharResult *c = char_at(chars, items[after]);
          if (c == nullptr) break;
          rest += text_of(c);
        }
        size_t b = 0;
        const std::u16string rest_core = after > next ? word_core(rest, &b) : std::u16string();
        if (!rest_core.empty() && b == 0 && dictionary_holds(rest_core, check, context) == 0 &&
            dictionary_holds(core + rest_core, check, context) == 1) {
          dropped.push_back(at[end]);
          items.erase(items.begin() + static_cast<long>(end));
          at.erase(at.begin() + static_cast<long>(end));
          ++changed;
          continue;  // the joined word, which the dictionary holds, is left as it is
        }
      }
      // Note 5: a letter put for one the recogniser reads surely (its first reading within
      // kSureReading) must be among that character's readings within kBackedMargin of the first,
      // at the same place in a reading as long as the character's text.
      auto unbacked = [&](const Edit &e) {
        if (e.length != 1 || e.to.size() != 1) return false;
        const size_t p = a + e.at;
        if (e.small) {
          // A capital read alone that the recogniser reads very badly tells nothing of its letter,
          // unless the small letter is among its readings.
          const int n = items[owner[p]];
          const std::u16string own = text_of(char_at(chars, n));
          if (own.size() != 1) return false;
          std::u16string reading;
          int score = 0, first = -1, own_score = -1;
          bool small_read = false;
          for (int k = 0; k < kBackingReadings && alternative_text(alternative, context, n, k, &reading, &score); ++k) {
            if (first < 0) first = score;
            if (reading == own && own_score < 0) own_score = score;
            small_read = small_read || reading == e.to;
          }
          return !small_read && (own_score < 0 ? first : own_score) >= kWeakScore;
        }
        size_t place = 0, length = 0;
        for (size_t k = 0; k < owner.size(); ++k) {
          place += k < p && owner[k] == owner[p];
          length += owner[k] == owner[p];
        }
        const int n = items[owner[p]];
        std::u16string reading;
        int first = 0, score = 0;
        if (!alternative_text(alternative, context, n, 0, &reading, &first) || first > kSureReading) return false;
        for (int k = 0; k < kBackingReadings && alternative_text(alternative, context, n, k, &reading, &score); ++k)
          if (score <= first + kBackedMargin && reading.size() == length && reading[place] == e.to[0]) return false;
        return true;
      };
      // An edit whose codes begin or end inside a character's reading.
      auto inside = [&](const Edit &e) {
        const size_t p = a + e.at, q = p + e.length;
        return (p > 0 && owner[p - 1] == owner[p]) || (q < owner.size() && owner[q] == owner[q - 1]);
      };
      std::vector<Edit> edits = mend_word(core, check, value, context, unbacked, inside);
      if (edits.empty()) edits = weak_letter_edit(core, a, text, owner, items, check, context, alternative);
      // Each edit rewrites the characters its codes lie in: the first takes their whole new text,
      // the others leave the stream. From the last edit back, so that positions hold.
      std::vector<std::u16string> texts(end - start);
      for (size_t k = 0; k < text.size(); ++k) texts[owner[k] - start] += text[k];
      std::vector<bool> gone(end - start, false);
      bool fits = !edits.empty();
      // Edits never share a code, but one may end in the character the next starts in ("httIe",
      // one character, is "little" by two edits): the later edit has rewritten only codes past it.
      for (auto e = edits.rbegin(); fits && e != edits.rend(); ++e) {
        const size_t p = a + e->at, q = a + e->at + e->length - 1;
        const size_t first = owner[p] - start, last = owner[q] - start;
        size_t p_off = 0, q_off = 0;
        for (size_t k = 0; k < p; ++k) p_off += owner[k] == owner[p];
        for (size_t k = 0; k < q; ++k) q_off += owner[k] == owner[q];
        std::u16string merged = texts[first].substr(0, p_off) + e->to + texts[last].substr(q_off + 1);
        fits = fits && merged.size() < CHAR_TEXT_SLOTS;
        texts[first] = merged;
        for (size_t k = first + 1; k <= last; ++k) gone[k] = true;
      }
      if (fits) {
        CharResult *head = nullptr;
        for (size_t k = 0; k < texts.size(); ++k) {
          CharResult *c = char_at(chars, items[start + k]);
          if (gone[k]) {
            head->left = std::min(head->left, c->left);
            head->right = std::max(head->right, c->right);
            head->top = std::min(head->top, c->top);
            head->bottom = std::max(head->bottom, c->bottom);
            dropped.push_back(at[start + k]);
            continue;
          }
          head = c;
          set_text(c, texts[k]);
        }
        ++changed;
      }
      start = next;
    }
  });
  // The characters merged into others leave the stream.
  std::sort(dropped.begin(), dropped.end());
  size_t out = 0, d = 0;
  for (size_t i = 0; i < *count; ++i) {
    if (d < dropped.size() && dropped[d] == i) {
      ++d;
      continue;
    }
    stream[out++] = stream[i];
  }
  *count = out;
  return changed;
}

extern "C" int line_letter_readings(RecordPool *chars, const uint16_t *stream, size_t count,
                                    CharAlternative alternative, WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr || check == nullptr) return -1;
  constexpr int kLetterAlternatives = 3;
  constexpr uint16_t kStroke = 1;  // the recogniser's stroke, "l", "I" or "1"
  int changed = 0;
  auto is_letter = [](uint16_t c) { return is_small_letter(c) || is_capital_letter(c); };
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    // The line's words as ranges of items.
    std::vector<std::pair<size_t, size_t>> words;
    for (size_t start = 0; start <= items.size();) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      if (end > start) words.emplace_back(start, end);
      start = end + 1;
    }
    auto all_of_word = [&](size_t w, auto test) {
      for (size_t i = words[w].first; i < words[w].second; ++i) {
        const CharResult *c = char_at(chars, items[i]);
        if (c == nullptr || !test(c)) return false;
      }
      return true;
    };
    auto plain_word = [&](const CharResult *c) { return plain_letters(c->text); };
    auto one_digit = [](const CharResult *c) { return c->text[0] >= '0' && c->text[0] <= '9' && c->text[1] == 0; };
    for (size_t w = 0; w < words.size(); ++w) {
      const size_t n = words[w].second - words[w].first;
      const bool before = w > 0, after = w + 1 < words.size();
      const bool plain_before = before && all_of_word(w - 1, plain_word);
      const bool plain_after = after && all_of_word(w + 1, plain_word);
      if (n < 2 || n > 3 || !(plain_before || plain_after) || !all_of_word(w, one_digit)) continue;
      // Note 6: the recogniser's letters.
      uint16_t letters[4] = {};
      bool read_as_letters = true;
      for (size_t i = 0; i < n && read_as_letters; ++i) {
        const int ch = items[words[w].first + i];
        uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
        int score = 0;
        read_as_letters = alternative(context, ch, 0, codes, &score) == 0 && codes[1] == 0 &&
                          (is_letter(codes[0]) || codes[0] == kStroke);
        for (int k = 0; read_as_letters && letters[i] == 0 && k < kLetterAlternatives; ++k) {
          std::fill(codes, codes + CHAR_TEXT_SLOTS + 1, 0);
          if (alternative(context, ch, k, codes, &score) != 0) break;
          if (codes[1] == 0 && is_letter(codes[0])) letters[i] = codes[0];
        }
        read_as_letters = read_as_letters && letters[i] != 0;
      }
      if (!read_as_letters) continue;
      const std::u16string word(letters, letters + n);
      if (!printed_case(word) || check(context, letters) != 1) continue;
      for (size_t i = 0; i < n; ++i) char_at(chars, items[words[w].first + i])->text[0] = letters[i];
      ++changed;
    }
  });
  return changed;
}

namespace {

// Note 7: a reading of one character of a word other than its own, and what taking it costs.
struct Reading {
  size_t at;  // the character's place in the word
  std::u16string text;
  int cost;
};

constexpr int kAlternativeMargin = 48;
constexpr size_t kAlternativeWord = 4;  // shorter words too often make another word by chance
constexpr size_t kAlternativeOddWord = 3;  // when read with a code no plain word holds there
constexpr size_t kPairReadings = 24;       // pairs are tried among this many readings at most

// Note 7: a code no plain word holds where it stands: a code beyond ASCII, a figure among letters
// or a capital after a small letter.
bool odd_reading(const std::u16string &core) {
  bool letters = false, figures = false;
  for (size_t k = 0; k < core.size(); ++k) {
    const char16_t c = core[k];
    if (c >= 0x80 || (k > 0 && is_capital_letter(c) && is_small_letter(core[k - 1]))) return true;
    letters = letters || is_small_letter(c) || is_capital_letter(c);
    figures = figures || (c >= '0' && c <= '9');
  }
  return letters && figures;
}
constexpr int kReadingCost = 8;

// Note 7: the core of a word as read, between its leading and trailing marks (*marks receives
// the word without its core): as word_core, but any code may stand inside ("W¥ather").
// Empty when it has no small letter or is too long.
std::u16string joined(const std::vector<std::u16string> &parts) {
  std::u16string text;
  for (const std::u16string &p : parts) text += p;
  return text;
}

std::u16string read_core(const std::vector<std::u16string> &parts, std::u16string *marks) {
  const std::u16string text = joined(parts);
  size_t a = 0, b = 0;
  core_bounds(text, &a, &b);
  const std::u16string core = text.substr(a, b - a);
  *marks = text.substr(0, a) + text.substr(b);
  const bool small = std::any_of(core.begin(), core.end(), [](char16_t c) { return is_small_letter(c); });
  return small && core.size() <= kMendMaxWord ? core : std::u16string();
}

// The first eight alternatives of character n with their scores; *own_score receives the score of
// the one whose text is `own` (the first's when none is).
std::vector<std::pair<std::u16string, int>> char_alternatives(int n, const std::u16string &own,
                                                              CharAlternative alternative, void *context,
                                                              int *own_score) {
  std::vector<std::pair<std::u16string, int>> alts;
  for (int k = 0; k < 8; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) break;
    codes[CHAR_TEXT_SLOTS - 1] = 0;
    std::u16string t;
    for (int m = 0; codes[m] != 0; ++m) t += static_cast<char16_t>(codes[m]);
    alts.emplace_back(t, score);
  }
  *own_score = alts.empty() ? 0 : alts[0].second;
  for (const auto &[t, score] : alts)
    if (t == own) {
      *own_score = score;
      break;
    }
  return alts;
}

// Note 7: the readings of character n other than its own text, near it in score.
void near_readings(int n, size_t at, const std::u16string &own, CharAlternative alternative, void *context,
                   std::vector<Reading> *out) {
  int own_score = 0;
  const auto alts = char_alternatives(n, own, alternative, context, &own_score);
  for (const auto &[t, score] : alts) {
    if (t.empty() || t == own || score > own_score + kAlternativeMargin) continue;
    bool wordlike = true;
    for (char16_t c : t) wordlike = wordlike && (word_code(c) || c == '\'');
    if (!wordlike) continue;
    const std::u16string &text = t;  // clang 14 cannot capture a structured binding in a lambda
    if (std::any_of(out->begin(), out->end(), [&](const Reading &r) { return r.at == at && r.text == text; }))
      continue;
    out->push_back({at, t, std::max(0, score - own_score) + kReadingCost});
  }
}

}  // namespace

extern "C" int line_alternative_words(RecordPool *chars, const uint16_t *stream, size_t count,
                                      CharAlternative alternative, WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr || check == nullptr) return -1;
  int changed = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    for (size_t start = 0; start < items.size();) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      std::vector<CharResult *> word;
      std::vector<std::u16string> texts;
      for (size_t i = start; i < end; ++i) {
        CharResult *c = char_at(chars, items[i]);
        if (c == nullptr) break;
        word.push_back(c);
        texts.push_back(text_of(c));
      }
      const bool whole = !word.empty() && word.size() == end - start;
      std::u16string marks;
      const std::u16string core = whole ? read_core(texts, &marks) : std::u16string();
      // A reading's core, when its marks are those of the word as read.
      auto core_of = [&marks](const std::vector<std::u16string> &parts) {
        const std::u16string text = joined(parts);
        size_t from = 0;
        std::u16string w = word_core(text, &from);
        return text.substr(0, from) + text.substr(from + w.size()) == marks ? w : std::u16string();
      };
      std::vector<Reading> readings;
      const size_t shortest = odd_reading(core) ? kAlternativeOddWord : kAlternativeWord;
      if (!core.empty() && core.size() >= shortest && core.find(u'\'') == std::u16string::npos &&
          dictionary_holds(core, check, context) == 0)
        for (size_t i = 0; i < word.size(); ++i) near_readings(items[start + i], i, texts[i], alternative, context, &readings);
      // The dictionary words the readings make, one reading changed and else two, at least cost.
      // least: the cost of the best word; rival: that of the best other word.
      int least = -1, rival = -1;
      std::u16string best_word;
      std::vector<const Reading *> best;
      auto consider = [&](std::vector<const Reading *> taken) {
        std::vector<std::u16string> parts = texts;
        int cost = 0;
        for (const Reading *r : taken) parts[r->at] = r->text, cost += r->cost;
        if (rival >= 0 && cost >= rival) return;
        const std::u16string w = core_of(parts);
        if (w.size() < shortest || dictionary_holds(w, check, context) != 1) return;
        if (least >= 0 && w == best_word) {
          if (cost < least) least = cost, best = std::move(taken);
        } else if (least < 0 || cost < least) {
          rival = least, least = cost, best_word = w, best = std::move(taken);
        } else {
          rival = cost;
        }
      };
      for (const Reading &r : readings) consider({&r});
      const bool single = least >= 0 || readings.size() > kPairReadings;
      for (size_t p = 0; !single && p < readings.size(); ++p)
        for (size_t q = p + 1; q < readings.size(); ++q)
          if (readings[q].at != readings[p].at) consider({&readings[p], &readings[q]});
      if (least >= 0 && (rival < 0 || rival >= least + kReadingCost)) {
        for (const Reading *r : best) {
          set_text(word[r->at], r->text);
        }
        ++changed;
      }
      start = end + 1;
    }
  });
  return changed;
}

constexpr int kSmallAhead = 16;

namespace {

// Note 8: the small letter a stroke read I or L starts a word with inside a sentence, or 0: l when
// that makes a word; for a word of two letters i first ("Ls" is "is", though "ls" is listed).
uint16_t stroke_small(const std::u16string &core, WordCheck check, void *context) {
  std::u16string w = core;
  for (const char16_t small : core.size() == 2 ? std::u16string(u"il") : std::u16string(u"l")) {
    w[0] = small;
    if (dictionary_holds(w, check, context) == 1) return small;
  }
  return 0;
}

// Note 8: the small letters among character n's readings within kAlternativeMargin of its own,
// best first.
std::u16string near_small_letters(int n, const CharResult *c, CharAlternative alternative, void *context) {
  int own = 0;
  auto alts = char_alternatives(n, text_of(c), alternative, context, &own);
  std::stable_sort(alts.begin(), alts.end(), [](const auto &x, const auto &y) { return x.second < y.second; });
  std::u16string smalls;
  for (const auto &[t, score] : alts)
    if (t.size() == 1 && is_small_letter(t[0]) && score <= own + kAlternativeMargin) smalls += t[0];
  return smalls;
}

// Whether the word before leaves its sentence open: it ends in a small letter or a comma, or in
// closing quotes or brackets after a letter or figure ("fl11'" for a worn "The"). A sentence
// ending at such a mark has its stop before it.
bool sentence_goes_on(const std::u16string &word) {
  if (word.empty()) return false;
  if (is_small_letter(word.back()) || word.back() == u',') return true;
  auto closing = [](char16_t c) { return c == u'\'' || c == u'"' || c == u')' || c == 0x2019 || c == 0x201D; };
  size_t end = word.size();
  while (end > 0 && closing(word[end - 1])) --end;
  return end > 0 && end < word.size() &&
         (is_small_letter(word[end - 1]) || is_capital_letter(word[end - 1]) ||
          (word[end - 1] >= u'0' && word[end - 1] <= u'9'));
}

}  // namespace

extern "C" int line_small_initials(RecordPool *chars, const uint16_t *stream, size_t count,
                                   CharAlternative alternative, WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr || check == nullptr) return -1;
  int changed = 0;
  std::u16string before;  // the word before, across lines
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    int xh = 0, cap = 0;
    const bool measured = line_heights(chars, items, &xh, &cap);
    // Whether the top of the character at items[i] lies with the small letters' tops near it.
    auto at_x_height = [&](size_t i) { return measured && top_at_x_height(chars, items, items[i], xh, cap); };
    uint16_t previous_first = 0;  // the first code of the word before on the line
    // The median width of the line's single x-height letters but m, 0 with fewer than two.
    std::vector<int> widths;
    for (int n : items)
      if (const CharResult *c = n == kSpace ? nullptr : char_at(chars, n))
        if (x_height_letter(single_code(c)) && single_code(c) != 'm') widths.push_back(c->right - c->left);
    const int letter_width = widths.size() < 2 ? 0 : median(widths);
    for (size_t start = 0; start < items.size();) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      std::u16string text;
      bool whole = end > start;
      for (size_t i = start; i < end && whole; ++i) {
        const CharResult *c = char_at(chars, items[i]);
        whole = c != nullptr;
        if (whole) text += text_of(c);
      }
      CharResult *first = whole ? char_at(chars, items[start]) : nullptr;
      size_t from = 0;
      const std::u16string core = first != nullptr ? word_core(text, &from) : std::u16string();
      const uint16_t capital = core.empty() || from != 0 ? 0 : core[0];
      bool small_rest = core.size() >= 2 && is_capital_letter(capital) && !is_capital_twin(capital);
      for (size_t k = 1; small_rest && k < core.size(); ++k) small_rest = is_small_letter(core[k]);
      const bool in_sentence = sentence_goes_on(before);
      // Inside a line: a capital at a line's start may follow a heading that ends without a stop.
      const bool inside_line = start > 0;
      // Title case: the words on either side on the line start with a capital too ("Notes In
      // Brief"; but "in October").
      const CharResult *next = end + 1 < items.size() ? char_at(chars, items[end + 1]) : nullptr;
      const bool title = next != nullptr && is_capital_letter(next->text[0]) && is_capital_letter(previous_first);
      if (small_rest && in_sentence && single_code(first) != 0) {
        // A stroke's box is less than half as wide as tall; a printed L or T is wider.
        const bool stroke = 2 * (first->right - first->left) < first->bottom - first->top;
        // The capital's score and the small letters among the alternatives, best first (the
        // capital's own small letter, or l for I and L, first among equals).
        const uint16_t twin = static_cast<uint16_t>(capital + 32);
        int own = -1;
        std::vector<std::pair<int, uint16_t>> smalls;  // (score, code)
        for (int k = 0; stroke && k < 8; ++k) {
          uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
          int score = 0;
          if (alternative(context, items[start], k, codes, &score) != 0) break;
          if (codes[1] != 0) continue;
          if (codes[0] == capital && own < 0) own = score;
          if (is_small_letter(codes[0])) smalls.emplace_back(score, codes[0]);
        }
        auto first_among_equals = [&](uint16_t c) {
          return c == twin || (c == 'l' && (capital == 'I' || capital == 'L')) ? 0 : 1;
        };
        std::stable_sort(smalls.begin(), smalls.end(), [&](const auto &x, const auto &y) {
          return x.first != y.first ? x.first < y.first : first_among_equals(x.second) < first_among_equals(y.second);
        });
        // Words of two letters want the small letter clearly ahead ("Io" read for "to").
        const int ahead = core.size() >= 3 ? 0 : kSmallAhead;
        bool taken = false;
        for (const auto &[score, code] : smalls) {
          std::u16string w = core;
          w[0] = static_cast<char16_t>(code);
          if (own < 0 || score + ahead > own || dictionary_holds(w, check, context) != 1) continue;
          first->text[0] = code;
          ++changed;
          taken = true;
          break;
        }
        // Note 8: a stroke read I or L that starts a word of three letters or more is l; one that
        // starts a word of two inside a line i or l, whichever makes a word.
        if (!taken && stroke && (capital == 'I' || capital == 'L') && (core.size() >= 3 || (inside_line && !title)))
          if (const uint16_t small = stroke_small(core, check, context))
            first->text[0] = small, ++changed, taken = true;
        // A capital whose top lies with the small letters' tops is none ("Test" for "rest"): every
        // capital reaches above the x-height. It takes the best small letter among its readings
        // within kAlternativeMargin of its own that makes a word.
        if (!taken && !stroke && at_x_height(start)) {
          for (const char16_t small : near_small_letters(items[start], first, alternative, context)) {
            std::u16string w = core;
            w[0] = small;
            if (dictionary_holds(w, check, context) != 1) continue;
            first->text[0] = small;
            ++changed;
            break;
          }
        }
      } else if (small_rest && in_sentence && inside_line && !title && first->text[1] != 0) {
        const std::u16string own_text = text_of(first);
        int own = 0;
        auto alts = char_alternatives(items[start], own_text, alternative, context, &own);
        // Near readings that change only the first letter, to a small one.
        auto near_small_first = [&](const std::pair<std::u16string, int> &a) {
          return a.first.size() == own_text.size() && is_small_letter(a.first[0]) &&
                 a.first.substr(1) == own_text.substr(1) && a.second <= own + kAlternativeMargin;
        };
        // Note 8: a stroke read I or L together with the letters after it ("Le" of "Left", "In"):
        // the character's readings must hold it as a small stroke too (l or i, the letters after
        // it as read), near its own.
        const uint16_t small = capital == 'I' || capital == 'L' ? stroke_small(core, check, context) : 0;
        if (small != 0 && std::any_of(alts.begin(), alts.end(), [&](const auto &a) {
              return near_small_first(a) && (a.first[0] == u'l' || a.first[0] == u'i');
            })) {
          first->text[0] = small;
          ++changed;
        } else if (measured && first->bottom - first->top < high_height(xh, cap)) {
          // A character standing well short of the capitals' height holds no capital ("Lo" for
          // "to"): its first letter takes the best near small reading that makes a word.
          std::stable_sort(alts.begin(), alts.end(), [](const auto &x, const auto &y) { return x.second < y.second; });
          for (const auto &a : alts) {
            std::u16string w = core;
            w[0] = a.first[0];
            if (!near_small_first(a) || dictionary_holds(w, check, context) != 1) continue;
            first->text[0] = a.first[0];
            ++changed;
            break;
          }
        }
      }
      // A word of capitals (and trailing marks) standing wholly at the x-height is none ("and
      // POUT" for "and pour"): its twins are small, every other capital its best small letter
      // among its near readings; taken when that makes a word.
      size_t capitals = 0;
      while (whole && start + capitals < end && is_capital_letter(single_code(char_at(chars, items[start + capitals]))))
        ++capitals;
      const bool marks_after = std::none_of(text.begin() + static_cast<long>(std::min(capitals, text.size())),
                                            text.end(), word_code);
      if (in_sentence && capitals >= 2 && marks_after) {
        std::u16string smalls;
        for (size_t i = start; i < start + capitals; ++i) {
          const CharResult *c = char_at(chars, items[i]);
          const uint16_t code = single_code(c);
          const std::u16string near =
              is_capital_twin(code) ? std::u16string(1, static_cast<char16_t>(code + 32))
                                    : near_small_letters(items[i], c, alternative, context);
          if (near.empty() || !at_x_height(i)) break;
          smalls += near[0];
        }
        if (smalls.size() == capitals && dictionary_holds(smalls, check, context) == 1) {
          for (size_t i = 0; i < capitals; ++i) char_at(chars, items[start + i])->text[0] = smalls[i];
          ++changed;
        }
      }
      // A small t is narrower than the x-height letters, a capital T wider: a word's first t
      // starting a sentence and a quarter wider than the line's letters is T ("the" for "The").
      const bool sentence_start = starts_sentence_after(before.empty() ? 0 : before.back());
      if (sentence_start && letter_width > 0 && core.size() >= 2 && capital == 't' && single_code(first) == 't' &&
          4 * (first->right - first->left) > 5 * letter_width) {
        first->text[0] = 'T';
        ++changed;
      }
      // A sentence's first word read with a small i or l ("it's" after an opening quote, "lt's")
      // whose character also reads I near its first reading is capitalised, when the dictionary
      // holds the word so: a sentence starts with a capital, the reading I holds no dot, and a
      // plain stroke reads l and I alike (the dictionary holds "lt's" too).
      if (sentence_start && core.size() >= 2 && (core[0] == 'i' || core[0] == 'l')) {
        size_t pos = 0, i = start;
        for (; i < end && pos < from; ++i) pos += text_of(char_at(chars, items[i])).size();
        // The dictionary is asked for the word before an apostrophe ("It" of "It's").
        std::u16string capitalised = core.substr(0, core.find(u'\''));
        capitalised[0] = u'I';
        if (i < end && pos == from && dictionary_holds(capitalised, check, context) == 1) {
          CharResult *head = char_at(chars, items[i]);
          std::u16string wanted = text_of(head);
          if (!wanted.empty()) wanted[0] = u'I';
          int best = -1, score = 0;
          std::u16string reading;
          for (int k = 0; !wanted.empty() && k < 8 && alternative_text(alternative, context, items[i], k, &reading, &score);
               ++k) {
            if (k == 0) best = score;
            if (reading == wanted && score <= best + kAlternativeMargin) {
              head->text[0] = 'I';
              ++changed;
              break;
            }
          }
        }
      }
      previous_first = text.empty() ? 0 : text[0];
      if (!text.empty()) before = text;
      start = end + 1;
    }
  });
  return changed;
}

namespace {

// Note 12: a word of the page as the pass reads it.
struct PageWord {
  std::vector<int> items;             // its characters' numbers (none: a word the pass cannot read)
  std::vector<std::u16string> texts;  // their texts
  size_t a = 0, b = 0;                // the bounds of its core in the joined texts
  bool letters = false;               // its core is letters only
};

bool letter_code(char16_t c) { return is_small_letter(c) || is_capital_letter(c) || (c >= 0xC0 && c <= 0x24F); }
bool has_small_letter(const std::u16string &w) {
  return std::any_of(w.begin(), w.end(), [](char16_t c) { return is_small_letter(c); });
}

// A word's key in the page's counts: its core, ASCII capitals made small.
std::u16string page_key(const std::u16string &core) {
  std::u16string k = core;
  for (char16_t &c : k)
    if (is_capital_letter(c)) c = static_cast<char16_t>(c + 32);
  return k;
}

// Note 12: how often the page holds each core of letters, in all and starting with a small letter.
struct PageCounts {
  struct Entry {
    int all = 0, small = 0;
  };
  std::unordered_map<std::u16string, Entry> entries;
  void add(const std::u16string &core) {
    Entry &e = entries[page_key(core)];
    ++e.all;
    e.small += is_small_letter(core[0]);
  }
  Entry find(const std::u16string &core) const {
    auto f = entries.find(page_key(core));
    return f != entries.end() ? f->second : Entry{};
  }
  int all(const std::u16string &core) const { return find(core).all; }
  int small(const std::u16string &core) const { return find(core).small; }
};

// The page's words line by line, and their counts.
std::vector<std::vector<PageWord>> page_words(RecordPool *chars, const uint16_t *stream, size_t count,
                                              PageCounts *counts) {
  std::vector<std::vector<PageWord>> lines;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    std::vector<PageWord> words;
    for (size_t start = 0; start < items.size();) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      PageWord w;
      bool whole = end > start;
      for (size_t i = start; i < end && whole; ++i) {
        const CharResult *c = char_at(chars, items[i]);
        whole = c != nullptr;
        if (whole) w.items.push_back(items[i]), w.texts.push_back(text_of(c));
      }
      if (!whole) w = PageWord{};
      const std::u16string text = joined(w.texts);
      core_bounds(text, &w.a, &w.b);
      w.letters = w.b > w.a && std::all_of(text.begin() + static_cast<long>(w.a),
                                           text.begin() + static_cast<long>(w.b), letter_code);
      if (w.letters && printed_case(text.substr(w.a, w.b - w.a))) counts->add(text.substr(w.a, w.b - w.a));
      if (end > start) words.push_back(std::move(w));
      start = end + 1;
    }
    lines.push_back(std::move(words));
  });
  return lines;
}

constexpr size_t kPageShortWord = 3;  // the longest core the pass rewrites, in codes
constexpr int kPageSeen = 2;          // how often the page must hold a word to offer it
constexpr int kFigureMargin = 16;     // how near a letter must score to a figure it replaces
constexpr int kWeakCost = 2 * kAlternativeMargin;
constexpr int kPageSeenE = 1;         // how often the page must hold a word an e for c makes
constexpr int kShortNear = 4;         // a reading this near its own makes a short non-word a word

// Note 12: a character's readings, its own text first (cost 0), then its alternatives that are
// letters within `margin` of its own score, each costing what it falls behind.
std::vector<std::pair<std::u16string, int>> letter_readings(int n, const std::u16string &own_text, int margin,
                                                            CharAlternative alternative, void *context,
                                                            int *own_score = nullptr) {
  std::vector<std::pair<std::u16string, int>> out{{own_text, 0}};
  int own = 0;
  const auto alts = char_alternatives(n, own_text, alternative, context, &own);
  if (own_score != nullptr) *own_score = own;
  for (const auto &[t, score] : alts) {
    const std::u16string &alt = t;  // clang 14 cannot capture a structured binding in a lambda
    if (t.empty() || score > own + margin || !std::all_of(t.begin(), t.end(), letter_code) ||
        std::any_of(out.begin(), out.end(), [&](const auto &o) { return o.first == alt; }))
      continue;
    out.emplace_back(t, std::max(0, score - own));
  }
  return out;
}

// Note 12: the texts a short word takes, or none.
std::vector<std::u16string> short_word_mend(const PageWord &w, const PageCounts &counts, CharAlternative alternative,
                                            WordCheck check, void *context) {
  const std::u16string text = joined(w.texts), core = text.substr(w.a, w.b - w.a);
  const std::u16string marks = text.substr(0, w.a) + text.substr(w.b);
  const bool held = w.letters && dictionary_holds(core, check, context) >= 1;
  const bool figures = std::none_of(core.begin(), core.end(), letter_code);
  // A word the dictionary holds yields only to a word the page holds more often.
  const int own_seen = held ? counts.all(core) : 0;
  const int margin = held ? 0 : figures ? kFigureMargin : kAlternativeMargin;
  std::vector<std::vector<std::pair<std::u16string, int>>> options;
  std::vector<int> own_scores(w.items.size(), 0);
  for (size_t i = 0; i < w.items.size(); ++i)
    options.push_back(letter_readings(w.items[i], w.texts[i], margin, alternative, context, &own_scores[i]));
  // The words the readings make, ranked by tier, then cost, then how often the page holds them;
  // a tie between two words leaves the word as read.
  int best_tier = 2, best_cost = -1, best_seen = 0;
  bool tie = false;
  std::u16string best_word;
  std::vector<std::u16string> best;
  auto offer = [&](const std::vector<std::u16string> &parts, int cost, bool page_only) {
    const std::u16string t = joined(parts);
    size_t a = 0, b = 0;
    core_bounds(t, &a, &b);
    const std::u16string c = t.substr(a, b - a);
    if (b == a || t.substr(0, a) + t.substr(b) != marks || !std::all_of(c.begin(), c.end(), letter_code) ||
        !has_small_letter(c) || !printed_case(c))
      return;
    const int times = counts.all(c);
    // A word the page holds too seldom is taken only for a word the dictionary does not hold,
    // at readings that score (nearly) as well as their own.
    const int seen_enough = kPageSeen + (c.size() == 1 ? 2 : 0);
    const int tier = times >= seen_enough && times > own_seen                 ? 0
                     : !page_only && !held && !figures && cost <= kShortNear ? 1
                                                                             : 2;
    const bool better = best_cost < 0 || tier < best_tier ||
                        (tier == best_tier && (cost < best_cost || (cost == best_cost && times >= best_seen)));
    if (tier == 2 || !better || dictionary_holds(c, check, context) != 1) return;
    if (tier == best_tier && cost == best_cost && times == best_seen) {
      tie = tie || c != best_word;
    } else {
      tie = false;
      best_tier = tier, best_cost = cost, best_seen = times, best = parts, best_word = c;
    }
  };
  // Every mix of readings (at most 9^3); for a word read with codes no plain word holds there,
  // each with one confusion of touching or broken print (note 5) inside one character too.
  const bool odd = odd_reading(core);
  std::vector<size_t> pick(w.items.size(), 0);
  for (;;) {
    std::vector<std::u16string> parts(w.items.size());
    int cost = 0;
    bool same = true;
    for (size_t i = 0; i < parts.size(); ++i)
      parts[i] = options[i][pick[i]].first, cost += options[i][pick[i]].second, same = same && pick[i] == 0;
    if (!same) offer(parts, cost, false);
    for (size_t i = 0; !held && !figures && odd && i < parts.size(); ++i) {
      for (const Edit &e : word_edits(parts[i])) {
        std::vector<std::u16string> edited = parts;
        edited[i] = apply_edits(parts[i], {e});
        if (edited[i].size() < CHAR_TEXT_SLOTS) offer(edited, cost + kReadingCost + (e.rare ? kReadingCost : 0), true);
      }
    }
    size_t i = 0;
    while (i < pick.size() && ++pick[i] == options[i].size()) pick[i++] = 0;
    if (i == pick.size()) break;
  }
  // A letter the recogniser reads badly, or where no plain word holds it, may have been any
  // letter: one such letter of a word the dictionary does not hold, made a word the page holds.
  for (size_t i = 0; best_cost < 0 && !held && !figures && i < w.texts.size(); ++i) {
    const char16_t own = w.texts[i].size() == 1 ? w.texts[i][0] : 0;
    // A capital after a small letter, or a letter beyond ASCII, is as doubtful.
    const bool odd_letter = own >= 0x80 || (i > 0 && is_capital_letter(own) && !w.texts[i - 1].empty() &&
                                            is_small_letter(w.texts[i - 1].back()));
    if ((own_scores[i] < kWeakScore && !odd_letter) || own == 0 || !letter_code(own)) continue;
    for (char16_t l = 'a'; l <= 'z'; ++l) {
      std::vector<std::u16string> parts = w.texts;
      parts[i] = std::u16string(1, l);
      if (parts[i] != w.texts[i]) offer(parts, kWeakCost, true);
    }
  }
  if (best_cost < 0 || tie) return {};
  return best;
}

// Note 13: the small letter a capital starting a word inside a sentence takes, or 0.
uint16_t page_small_initial(const PageWord &w, uint16_t before, const PageCounts &counts,
                            CharAlternative alternative, void *context) {
  if (w.items.empty() || w.a != 0 || w.b < 2 || w.texts[0].size() != 1 || !(is_small_letter(before) || before == ','))
    return 0;
  const std::u16string text = joined(w.texts), core = text.substr(0, w.b);
  const char16_t capital = core[0];
  if (!is_capital_letter(capital) || is_capital_twin(capital) || !std::all_of(core.begin() + 1, core.end(), [](char16_t c) { return is_small_letter(c); }))
    return 0;
  if (counts.small(core) < 1 || counts.all(core) - counts.small(core) != 1) return 0;
  const auto small = static_cast<char16_t>(capital + 32);
  const auto readings = letter_readings(w.items[0], w.texts[0], kAlternativeMargin, alternative, context);
  for (const auto &[t, cost] : readings)
    if (t.size() == 1 && t[0] == small) return small;
  return 0;
}

// Note 15: the texts of a word the dictionary holds whose c's the recogniser reads better as e,
// when that makes a word the page holds too; none otherwise.
std::vector<std::u16string> page_e_for_c(const PageWord &w, const PageCounts &counts, CharAlternative alternative,
                                         WordCheck check, void *context) {
  if (!w.letters || w.b == w.a) return {};
  std::vector<std::u16string> texts = w.texts;
  bool changed = false;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != u"c") continue;
    int own = 0;
    const auto alts = char_alternatives(w.items[i], texts[i], alternative, context, &own);
    const bool e_ahead =
        std::any_of(alts.begin(), alts.end(), [&](const auto &a) { return a.first == u"e" && a.second < own; });
    if (e_ahead) texts[i] = u"e", changed = true;
  }
  if (!changed) return {};
  const std::u16string text = joined(w.texts), core = text.substr(w.a, w.b - w.a);
  const std::u16string mended = joined(texts).substr(w.a, w.b - w.a);
  if (dictionary_holds(core, check, context) != 1 || dictionary_holds(mended, check, context) != 1 ||
      counts.all(mended) < kPageSeenE)
    return {};
  return texts;
}

// Note 12: a word of figures that stays one: a rate ("8%"), or a figure of a list after another
// ("Certificates 7, 8 and 9", where the word before ends the line above).
bool figure_stays(const std::u16string &text, const PageWord &w, const std::u16string &before_word) {
  auto figure = [](char16_t c) { return c >= '0' && c <= '9'; };
  if (!std::all_of(text.begin() + static_cast<long>(w.a), text.begin() + static_cast<long>(w.b), figure)) return false;
  if (text.find(u'%', w.b) != std::u16string::npos) return true;
  std::u16string b = before_word;
  if (!b.empty() && b.back() == ',') b.pop_back();
  return !b.empty() && figure(b.back());
}

}  // namespace

extern "C" int line_page_words(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                               WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr || check == nullptr) return -1;
  PageCounts counts;
  std::vector<std::vector<PageWord>> lines = page_words(chars, stream, count, &counts);
  int changed = 0;
  uint16_t last = 0;         // the last code of the word before, across lines
  std::u16string last_word;  // and that word
  for (std::vector<PageWord> &words : lines) {
    for (size_t n = 0; n < words.size(); ++n) {
      PageWord &w = words[n];
      const uint16_t before = last;
      const std::u16string text = joined(w.texts), before_word = last_word;
      if (!text.empty()) last = text.back(), last_word = text;
      // A title keeps its capitals: the word before on its line starts with a capital too ("The
      // River Valley Project" beside "the project").
      const PageWord *previous = n > 0 ? &words[n - 1] : nullptr;
      const bool title = previous != nullptr && previous->b > previous->a &&
                         is_capital_letter(joined(previous->texts)[previous->a]);
      if (const uint16_t small = title ? 0 : page_small_initial(w, before, counts, alternative, context)) {
        set_text(char_at(chars, w.items[0]), std::u16string(1, static_cast<char16_t>(small)));
        ++changed;
        continue;
      }
      if (const auto e_texts = page_e_for_c(w, counts, alternative, check, context); !e_texts.empty()) {
        for (size_t i = 0; i < e_texts.size(); ++i)
          if (e_texts[i] != w.texts[i]) set_text(char_at(chars, w.items[i]), e_texts[i]), w.texts[i] = e_texts[i];
        ++changed;
        continue;
      }
      if (w.items.empty() || w.b == w.a || w.b - w.a > kPageShortWord || w.items.size() > kPageShortWord) continue;
      // Between words of letters: one neighbour at least, and every neighbour such a word.
      const bool left = n > 0, right = n + 1 < words.size();
      if ((!left && !right) || (left && !words[n - 1].letters) || (right && !words[n + 1].letters)) continue;
      if (figure_stays(text, w, before_word)) continue;
      const std::vector<std::u16string> texts = short_word_mend(w, counts, alternative, check, context);
      if (texts.empty()) continue;
      for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] != w.texts[i]) set_text(char_at(chars, w.items[i]), texts[i]), w.texts[i] = texts[i];
      ++changed;
    }
  }
  return changed;
}

extern "C" int line_end_hyphens(RecordPool *chars, const uint16_t *stream, size_t count) {
  if (chars == nullptr || stream == nullptr) return -1;
  std::vector<std::vector<int>> lines;
  for_each_line(stream, count, [&](std::vector<int> items, const std::vector<size_t> &) {
    while (!items.empty() && items.back() == kSpace) items.pop_back();
    if (!items.empty()) lines.push_back(std::move(items));
  });
  int changed = 0;
  for (size_t l = 0; l + 1 < lines.size(); ++l) {
    const std::vector<int> &items = lines[l];
    CharResult *mark = char_at(chars, items.back());
    const CharResult *before = items.size() >= 2 && items[items.size() - 2] != kSpace
                                   ? char_at(chars, items[items.size() - 2]) : nullptr;
    const int next_first = lines[l + 1].front();
    const CharResult *next = next_first == kSpace ? nullptr : char_at(chars, next_first);
    if (mark == nullptr || before == nullptr || next == nullptr) continue;
    const uint16_t m = single_code(mark);
    const std::u16string last = text_of(before);
    if (m == 0 || m == '-' || word_code(m) || last.empty() || !is_small_letter(last.back()) ||
        !is_small_letter(next->text[0])) {
      continue;
    }
    int top = 0, base = 0;
    if (!band_near(chars, items, items.back(), &top, &base)) continue;
    const int x = base - top;
    const int middle2 = mark->top + mark->bottom;  // twice the mark's middle
    if (x <= 0 || 5 * middle2 < 2 * (5 * top + x) || 5 * middle2 > 2 * (5 * base - x) ||
        mark->bottom - mark->top > mark->right - mark->left) {
      continue;
    }
    mark->text[0] = '-';
    mark->text[1] = 0;
    ++changed;
  }
  return changed;
}

extern "C" int line_marks_by_position(RecordPool *chars, const uint16_t *stream, size_t count) {
  if (chars == nullptr || stream == nullptr) return -1;
  const double slope = page_slope(stream, count, chars);
  auto closing = [](uint16_t c) { return c == '"' || c == '\'' || c == 0x2019 || c == 0x201D || c == ')'; };
  // The small marks on the baseline at word ends, measured against the band near each.
  struct Mark {
    CharResult *c;
    int x, w, h, depth;
    bool hangs;
    int line;  // the line's number on the page
    bool before_capital;  // the next word on the line starts with a capital
  };
  std::vector<Mark> marks;
  int line = -1;
  int changed = 0;
  auto rewrite = [&](CharResult *c, uint16_t to) {
    if (to == 0 || to == c->text[0]) return;
    c->text[0] = to;
    ++changed;
  };
  // Note 10: a stop or comma read together with the letters before it ("wn." for "wn,") that
  // ends its word: the character's bottom is the mark's when its letters stand on the baseline.
  auto joined_mark = [&](RecordPool *pool, const std::vector<int> &items, size_t i) {
    CharResult *c = char_at(pool, items[i]);
    int n = 0;
    while (n < CHAR_TEXT_SLOTS && c->text[n] != 0) ++n;
    if (n < 2 || n == CHAR_TEXT_SLOTS || (c->text[n - 1] != '.' && c->text[n - 1] != ',')) return;
    for (int k = 0; k + 1 < n; ++k)
      if (!on_baseline(c->text[k])) return;
    if (i + 1 < items.size() && items[i + 1] != kSpace) return;
    int top = 0, base = 0;
    if (!band_near(pool, items, items[i], &top, &base, true, slope)) return;
    const int x = base - top, depth = c->bottom - base;
    uint16_t to = 0;
    if (hangs_below(depth, x)) to = ',';
    else if (depth <= 0) to = '.';
    if (to == 0 || to == c->text[n - 1]) return;
    c->text[n - 1] = to;
    ++changed;
  };
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    ++line;
    for (size_t i = 1; i < items.size(); ++i) {
      CharResult *c = items[i] == kSpace ? nullptr : char_at(chars, items[i]);
      if (c != nullptr && single_code(c) == 0) {
        joined_mark(chars, items, i);
        continue;
      }
      const uint16_t m = c != nullptr ? single_code(c) : 0;
      if (m == 0) continue;
      // Note 10: the word's end (closing quotes and brackets after it), a letter or figure before.
      size_t j = i + 1;
      while (j < items.size() && items[j] != kSpace && char_at(chars, items[j]) != nullptr &&
             closing(single_code(char_at(chars, items[j]))))
        ++j;
      if (j < items.size() && items[j] != kSpace) continue;
      // The character before: in the mark's word, or ending the word before it.
      const int b = items[i - 1] != kSpace ? items[i - 1] : i >= 2 ? items[i - 2] : kSpace;
      const CharResult *before = b == kSpace ? nullptr : char_at(chars, b);
      if (before == nullptr || !word_code(last_code(before))) continue;
      int top = 0, base = 0;
      if (!band_near(chars, items, items[i], &top, &base, true, slope)) continue;
      const int x = base - top, w = c->right - c->left, h = c->bottom - c->top, depth = c->bottom - base;
      const bool hangs = hangs_below(depth, x);
      // A colon's or semicolon's upper dot stands in the band's upper half: one read so that lies
      // wholly in its lower half is a single mark, judged as the others are ("fourteen;" for a
      // comma).
      if ((m == ':' || m == ';') && 2 * (c->top - top) < x) {
        if (4 * (c->top - top) <= x && 2 * h <= 3 * x) rewrite(c, hangs ? ';' : depth <= 0 ? ':' : m);
      } else if ((m < '0' || m > '9') && 3 * h <= 2 * x && 2 * w <= x && 2 * (c->top - top) >= x &&
                 c->bottom >= base - std::max(1, x / 8)) {
        const CharResult *after =
            j + 1 < items.size() && items[j + 1] != kSpace ? char_at(chars, items[j + 1]) : nullptr;
        marks.push_back({c, x, w, h, depth, hangs, line, after != nullptr && is_capital_letter(after->text[0])});
      }
    }
  });
  // Note 11: the full stops of the page that end on the baseline or above, by size, and its
  // commas that hang, by height and depth.
  std::vector<double> stop_heights, stop_widths, stop_areas, stop_depths, comma_heights, comma_depths;
  for (const Mark &k : marks) {
    if (k.hangs) {
      comma_heights.push_back(static_cast<double>(k.h) / k.x);
      comma_depths.push_back(static_cast<double>(k.depth) / k.x);
    }
    if (k.depth > 0) continue;
    stop_heights.push_back(static_cast<double>(k.h) / k.x);
    stop_widths.push_back(static_cast<double>(k.w) / k.x);
    stop_areas.push_back(static_cast<double>(k.w * k.h) / (k.x * k.x));
    stop_depths.push_back(static_cast<double>(k.depth) / k.x);
  }
  const bool stops_known = stop_heights.size() >= kPageStops;
  const double stop_height = stops_known ? median(stop_heights) : 0;
  const double stop_width = stops_known ? median(stop_widths) : 0;
  const double stop_area = stops_known ? median(stop_areas) : 0;
  const double stop_depth = stops_known ? median(stop_depths) : 0;
  const bool commas_known = stops_known && comma_heights.size() >= kPageStops;
  const double comma_height = commas_known ? median(comma_heights) : 0;
  const double comma_depth = commas_known ? median(comma_depths) : 0;
  // Note 11: a stop or comma that does not hang takes the class of the page's marks it is nearer to.
  auto nearer_class = [&](const Mark &k) -> uint16_t {
    if (!commas_known) return 0;
    const double to_stop = std::abs(k.h - stop_height * k.x) + std::abs(k.depth - stop_depth * k.x);
    const double to_comma = std::abs(k.h - comma_height * k.x) + std::abs(k.depth - comma_depth * k.x);
    if (to_stop + kClassMargin <= to_comma) return '.';
    if (to_comma + kClassMargin <= to_stop) return ',';
    return 0;
  };
  std::vector<uint16_t> read(marks.size(), 0);
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark &k = marks[i];
    const uint16_t m = single_code(k.c);
    uint16_t to = 0;
    if (k.hangs) to = ',';
    else if (const uint16_t near = nearer_class(k); near != 0 && (m == '.' || m == ',')) to = near;
    else if (k.depth <= 0) to = m == ',' && k.h > k.w ? ',' : '.';
    else if (m == '.' && stops_known && k.h >= stop_height * k.x + 1 && k.w >= stop_width * k.x + 1 &&
             10 * k.w * k.h >= 13 * stop_area * k.x * k.x)
      to = ',';  // note 11: larger than the page's full stops
    else if (m == ',' && k.before_capital) to = '.';  // no comma's depth, and a sentence follows
    else if (m == '.' || m == ',') to = m;
    else to = k.h <= k.w + 1 ? '.' : ',';
    read[i] = to;
  }
  // Note 11: the page's marks of one shape are one mark. A mark that does not hang takes the
  // reading its shape's other marks took, when kShapeMarks of them at least, and all but a
  // quarter, agree on it ("closed," whose tail wore to the baseline, beside its shape's commas).
  std::map<int, std::pair<int, int>> by_shape;  // shape: (stops, commas)
  for (size_t i = 0; i < marks.size(); ++i)
    if (marks[i].c->shape >= 0 && (read[i] == '.' || read[i] == ','))
      (read[i] == '.' ? by_shape[marks[i].c->shape].first : by_shape[marks[i].c->shape].second) += 1;
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark &k = marks[i];
    if (k.hangs || k.c->shape < 0 || (read[i] != '.' && read[i] != ',')) continue;
    auto [stops, commas] = by_shape[k.c->shape];
    (read[i] == '.' ? stops : commas) -= 1;  // the others
    const int others = stops + commas;
    const int agree = read[i] == '.' ? commas : stops;
    if (agree >= kShapeMarks && 4 * agree >= 3 * others) read[i] = read[i] == '.' ? ',' : '.';
  }
  // Note 11: a comma reaches lower than the full stops of its own line, even when its tail wore
  // away. A "." below the baseline is "," when a full stop of the same line ends kLineStopDrop
  // pixels higher and is shorter (a comma one pixel deep and six tall beside a stop one pixel
  // above the baseline and four tall). This decides after the shape step: the recogniser may
  // have put such a comma among the stops' shape.
  const std::vector<uint16_t> settled = read;
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark &k = marks[i];
    if (settled[i] != '.' || k.hangs || k.depth < 1) continue;
    for (size_t j = 0; j < marks.size(); ++j)
      if (j != i && marks[j].line == k.line && settled[j] == '.' && !marks[j].hangs &&
          marks[j].depth <= k.depth - kLineStopDrop && marks[j].h < k.h) {
        read[i] = ',';
        break;
      }
  }
  for (size_t i = 0; i < marks.size(); ++i) rewrite(marks[i].c, read[i]);
  return changed;
}

// Note 19: the case of a letter with a mark above, by its body's height.
namespace {

constexpr int kCapitalShare = 150;  // a capital's height in hundredths of the x-height, unmeasured

// The small letter of a capital whose mark stands above it, or 0.
uint16_t marked_small_of(uint16_t c) {
  if ((c >= 0xC0 && c <= 0xC5) || (c >= 0xC8 && c <= 0xCF) || (c >= 0xD1 && c <= 0xD6) || (c >= 0xD9 && c <= 0xDD))
    return static_cast<uint16_t>(c + 0x20);
  static const uint16_t kNextIsSmall[] = {0x100, 0x102, 0x106, 0x108, 0x10A, 0x10C, 0x112, 0x114, 0x116, 0x11A,
                                          0x11C, 0x11E, 0x120, 0x128, 0x12A, 0x12C, 0x134, 0x143, 0x147, 0x14C,
                                          0x14E, 0x150, 0x154, 0x158, 0x15A, 0x15C, 0x160, 0x168, 0x16A, 0x16C,
                                          0x16E, 0x170, 0x174, 0x176, 0x179, 0x17B, 0x17D};
  for (uint16_t k : kNextIsSmall)
    if (c == k) return static_cast<uint16_t>(c + 1);
  static const uint16_t kPairs[][2] = {{0x178, 0xFF},   {1049, 1081}, {1025, 1105}, {1031, 1111}, {1038, 1118},
                                       {1027, 1107},   {1036, 1116}, {902, 940},   {904, 941},   {905, 942},
                                       {906, 943},     {908, 972},   {910, 973},   {911, 974},   {938, 970},
                                       {939, 971}};
  for (const auto &p : kPairs)
    if (c == p[0]) return p[1];
  return 0;
}

// Small letters of the Latin, Cyrillic and Greek scripts that stand between the baseline and the
// x-height, and capitals that stand between the baseline and the capital height.
bool x_height_small(uint16_t c) {
  if (c < 128) return x_height_letter(c) || is_small_twin(c);
  if (c >= 1072 && c <= 1103)
    return c != 1073 && c != 1076 && c != 1081 && c != 1088 && c != 1091 && c != 1092 && c != 1094 && c != 1097;
  return c == 945 || c == 949 || c == 953 || c == 954 || c == 957 || c == 959 || c == 960 || c == 963 ||
         c == 964 || c == 965 || c == 969;
}
bool plain_capital(uint16_t c) {
  if (c < 128) return is_capital_letter(c) && c != 'J' && c != 'Q';
  if (c >= 1040 && c <= 1071) return c != 1044 && c != 1049 && c != 1062 && c != 1065;
  return c >= 913 && c <= 937 && c != 930;
}

// The heights of the single letters of the two kinds in `cells`.
void letter_heights(RecordPool *chars, const std::vector<int> &items, std::vector<int> *small,
                    std::vector<int> *tall) {
  for (int n : items)
    if (const CharResult *c = n == kSpace ? nullptr : char_at(chars, n)) {
      const uint16_t code = single_code(c);
      if (x_height_small(code)) small->push_back(c->bottom - c->top);
      else if (plain_capital(code)) tall->push_back(c->bottom - c->top);
    }
}

bool ink_in(const PageInk &page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  return (page.bits[static_cast<size_t>(y) * static_cast<size_t>(page.bytes_per_row) + static_cast<size_t>(x / 8)] &
          (0x80u >> (x % 8))) != 0;
}

// The height of a character's body: from its bottom up to the first row of its box without ink,
// with ink above it again (the mark); -1 when no such row parts them.
int body_height(const PageInk &page, const CharResult *c) {
  if (c->left < 0 || c->top < 0 || c->right > page.width || c->bottom > page.height || c->bottom - c->top < 4)
    return -1;
  for (int y = c->bottom - 1; y > c->top; --y) {
    bool blank = true;
    for (int x = c->left; blank && x < c->right; ++x) blank = !ink_in(page, x, y);
    if (!blank) continue;
    for (int above = y - 1; above >= c->top; --above)
      for (int x = c->left; x < c->right; ++x)
        if (ink_in(page, x, above)) return c->bottom - y - 1;
    return -1;
  }
  return -1;
}

}  // namespace

extern "C" int line_marked_letter_case(RecordPool *chars, const uint16_t *stream, size_t count, const struct PageInk *page,
                                       const uint8_t *allowed) {
  if (chars == nullptr || stream == nullptr || page == nullptr || page->bits == nullptr) return -1;
  // The page's heights stand in for a line too short to have its own.
  std::vector<int> page_small, page_tall;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    letter_heights(chars, items, &page_small, &page_tall);
  });
  // Without two capitals the capitals' height is taken as the x-height's 3/2 (kCapitalShare).
  const auto measures = [](std::vector<int> &small, std::vector<int> &tall, int *xh, int *cap) {
    if (small.size() < 2) return false;
    *xh = median(small);
    *cap = tall.size() >= 2 ? median(tall) : *xh * kCapitalShare / 100;
    return *cap - *xh >= std::max(2, *xh / 5);
  };
  int page_xh = 0, page_cap = 0;
  const bool page_measured = measures(page_small, page_tall, &page_xh, &page_cap);
  int changed = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    std::vector<int> small, tall;
    letter_heights(chars, items, &small, &tall);
    int xh = 0, cap = 0;
    if (small.size() + tall.size() < 4 || !measures(small, tall, &xh, &cap)) {
      if (!page_measured) return;
      xh = page_xh, cap = page_cap;
    }
    for (int n : items) {
      CharResult *c = n == kSpace ? nullptr : char_at(chars, n);
      const uint16_t code = c != nullptr ? single_code(c) : 0;
      const uint16_t small_code = code != 0 ? marked_small_of(code) : 0;
      if (small_code == 0 || (allowed != nullptr && (small_code >= ALLOWED_TABLE_SIZE || allowed[small_code] == 0)))
        continue;
      const int body = body_height(*page, c);
      // A body no taller than three tenths of the way from the x-height to the capitals' height.
      if (body < 0 || body > low_height(xh, cap) || body < xh / 2) continue;
      c->text[0] = small_code;
      ++changed;
    }
  });
  return changed;
}
