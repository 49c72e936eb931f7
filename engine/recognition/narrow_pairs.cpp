/*
 * narrow_pairs.cpp: two touching narrow letters read as one letter, mended by the word.
 *
 *   line_small_band, narrow_pair_suspect, path_split_narrow_pairs
 *
 * Notes
 *  1. The band of the small letters is where a line's ink is densest: every letter has ink
 *     there, while only the ascenders and capitals reach above it and only the descenders below.
 *     Rows holding a quarter of the fullest row's ink or more belong to it; the longest run of
 *     such rows is the band (a run of ascender rows of a line of capitals is shorter).
 *  2. A letter of x-height only (a c e m n o r s u v w x z) whose ink reaches a third of the
 *     band above or below it is out of place: an "ll" or "il" that reads u, n or o. Such a cell is
 *     cut along its NARROW_PAIR_CUTS cheapest paths of least ink (cut_paths.h), and the parts of
 *     each cut are recognised like any cell. The parts' readings of letters scoring
 *     NARROW_PIECE_SCORE or better together, one of them a narrow small letter (f i j l r t), are
 *     tried in place of the cell's text, cheapest pair first (a capital W reaches the ascender
 *     line too, and its halves read "E" and "w"); the first that makes the word a dictionary
 *     word, printed small after its first letter (or all capitals), is taken. So "I" and "1",
 *     which a stroke reads as well as "l", never come into a word of small letters.
 *  3. The word's own text need not be a non-word: "will" with its "ll" read "n" is "win", a
 *     word, but the geometry says the "n" is two letters; only a dictionary word made of parts
 *     that read well replaces it.
 *  4. Cuts that are not taken leave the lattice as it was: their cells and the cuts are unlinked.
 *  5. A touching "rn" reads as m, at x-height like the m itself, and the page's shape base then
 *     knows the pair as an m, so that segmentation never cuts it. An m is cut the same way when
 *     the word is no dictionary word ("moming"); the parts must then make one. Where no cut shows
 *     the pair (the r's arm runs into the n), the m is read "rn" whole when that makes the word,
 *     as the shape base already offers "rn" beside every m it stores.
 *  6. A cell over cuts of its own (a piece segmentation cut and then merged again, as it does with
 *     every m) first brings the chains of cells over those cuts that the lattice holds (note 10);
 *     new cuts are made only when none of them makes a word, which keeps the pass's cost to a few
 *     cells.
 *  7. The dictionary is asked about the word's core, without the marks before and after it: a stop
 *     or a quote around it is no part of the word ("moming." is "morning."). A core of anything
 *     but letters (an apostrophe inside) is no word: a figure read as a letter ("1.5" read "1+s")
 *     must not make one.
 *  8. A capital read after a small letter in a word the dictionary does not hold is tried the
 *     same way: touching narrow letters read as B, H, D or U ("wiB" for "will", "wIB" too).
 *  9. A stroke read as a capital I after a small letter is an l or an i nearly always: in heavy
 *     print the l's serifs spread to both sides. Where the word is no dictionary word, the first
 *     such I of a cell is read l, then i, when that makes one: the cell gains the reading as a
 *     variant, put first at its best score, the I behind it one worse ("stilI" is "still"). A cut
 *     pair's word may need it in one other cell ("wI" and a cut "ll" make "will").
 * 10. The path's refinement merges the cells of a whole piece into one cell whose readings are
 *     only the best few combinations of its cells' ("viII" or "vi11" for "vill", "tfll" for
 *     "till"), and touching narrow letters also read as a letter that reaches the ascender line
 *     by right ("Bshing" for "Fishing", "0" or "d" for "ll", "fl" for "il"). In a word the
 *     dictionary does not hold, a cell read as letters or figures, other than one stroke (a
 *     narrow letter, I, 1), whose ink reaches a third of the band above it, is a suspect too (a
 *     tall cell). Its bottom is not asked: many letters hang below the line, and a pair of narrow
 *     letters seldom does. Tall cells come after the cells of notes 2, 5 and 8, and only once
 *     the dictionary's own choice among the path cells' readings (path_choose_dictionary_word)
 *     made no word. Every suspect's chains over its own cuts (up to NARROW_CHAIN_CELLS cells,
 *     NARROW_CHAINS chains) are tried before new cuts: one reading of each cell, together
 *     scoring NARROW_PIECE_SCORE or better with a narrow small letter among them, cheapest first,
 *     up to NARROW_PAIR_LOOKUPS look-ups. A tall cell's chain must read each cell within
 *     NARROW_CHAIN_MARGIN of its best, and must mend narrow letters: cut the cell into more
 *     letters, or, where the texts differ (accents and case aside), read a narrow letter there.
 *     A tall "tb" read "th", or "ìn" read "in", is left to the later choices, which decide such
 *     words with the whole line in view; taking them here changed the cells the shape base
 *     learns, and like shapes elsewhere on the page read wrong.
 * 11. Beside a tall cell, one stroke read 1, I, a bracket, a bar, a backslash or the bare stroke
 *     code stands for an l as readily as for what it read: the classifier tells these apart by
 *     little more than chance. In a tall cell's chain such a stroke's l (or its I, read l) costs
 *     the stroke's best score, and one such stroke of the word outside the chain may read l
 *     when that makes the word ("stfl|" is "still"). Only tall cells use it: in a word of small
 *     print "an" became "all".
 * 12. A tall cell of several letters whose chains and cuts make no word ("tBe" of "litBe") is
 *     read again through the chain of its cells that spells its own text (t, B, e): the pass runs
 *     once more over that path, where the cells of notes 2, 5 and 8 among them are tried with
 *     their own chains and cuts ("B" after "t" cut into "tl"). Tall cells are not tried there:
 *     the finer path let broad letters make other words ("The" read "Tile"). When the second
 *     pass makes no word, the path goes through the tall cell again.
 * 13. Heavy print joins broad letters too ("nin" read "nht", "tw" read "hv", "ft" read "1l"),
 *     where neither the narrow letters above nor the dictionary's edits reach the word. When
 *     nothing above made the word, a path cell of letters at least BROAD_MIN_WIDTH hundredths of
 *     the character height wide whose best reading scores worse than BROAD_POOR_SCORE is a broad
 *     cell (BROAD_CELLS a word, the worst a letter first; not in a word with a figure elsewhere).
 *     A cell read only as accented letters or ligatures ("bu" read "œ", "er" read "Î") is one too,
 *     but each of its parts must read at BROAD_MARKED_PART or better: one letter with a speck reads
 *     as an accented letter as well, and its strokes read poorly as letters ("h" read "Ë" and cut
 *     into "il" made "the" "tile"); a wider one holds several letters (note 17).
 *     The chains over its own cuts are read first; only when none makes the word is it cut again:
 *     along its cheapest path of least ink, passing over paths the cell holds, and straight down
 *     at the BROAD_COLUMN_CUTS thinnest columns of its ink (a join at the serifs above and below
 *     leaves the paths no column cheap enough to end a cut, while a column through the join holds
 *     least ink; in small or light print the thinnest column may fall inside a letter, at a
 *     hairline, and the join then lies at one of the next thinnest). Every
 *     new cut meets the cell's other cuts within a letter's width in a new cell, so that a letter
 *     between an old cut and a new one is read. A chain is read one letter reading a part, each
 *     at most BROAD_PART_SCORE and within BROAD_PART_MARGIN of the part's best, together cheaper a
 *     letter than the whole cell; the cheapest a letter that makes a dictionary word is taken.
 *     A cell no letter fits reads its parts more loosely: each part at most BROAD_PART_SHARE
 *     hundredths of the whole cell's score, where that is more, up to BROAD_PART_MOST ("Fi" read
 *     "B" at 118, its i reading 84). A letter may also lie across the cut between two path cells
 *     ("tw" read "h" and "v"): each broad cell is read again as one span with a neighbour of
 *     letters that does not read surely (worse than BROAD_SPAN_SURE), the two at most
 *     BROAD_SPAN_WIDTH hundredths of the character height wide; new cells across the span's middle
 *     cut may be a little wider than a letter (BROAD_SPAN_JOIN), as a w is. A span's parts must
 *     read better a letter than its two cells together. The two cells may hold one letter between
 *     them (an "m" cut into a poor "n" and "v"): the cell across the whole span is read as a chain
 *     of one, and made when the lattice lacks it. A cell narrower than a broad one reading
 *     one letter worse than BROAD_NARROW_WORST is read in a span with each neighbour in the same
 *     way (BROAD_CELLS such cells a word, the worst first), though never alone, first through
 *     the cells the lattice holds ("ct" as the "d" of "done"), then through cuts of the neighbour
 *     only (note 15).
 *     A broad cell of several letters reading well (BROAD_POOR_SCORE or better) may hold other
 *     letters still: heavy print joins "im" into a "bn" at 11, "rmi" into "mú" at 19. Its parts
 *     cannot read better a letter than such a whole, so they must read surely instead, each at
 *     BROAD_MARKED_PART or better, and a part wider than BROAD_STROKE_WIDTH hundredths of the
 *     character height reads no i, l, I or j (the stem and bowl of an h cut apart read "il",
 *     making "The" "Tile"). Only a cell scoring BROAD_WELL_CUT_SCORE or worse and at least
 *     BROAD_SPAN_JOIN hundredths of the character height wide is cut anew: one reading better
 *     holds the letters it reads (a "tb" at 1 is a th the shape base knows), and a narrower one is
 *     no wider than the two letters it reads, so new cuts through either make no word; only the
 *     chains the lattice holds over them are read.
 *     It is cut at up to BROAD_WELL_COLUMN_CUTS thin columns (the join of
 *     "im" lies at the i's side, not at the thinnest column), and its new cells may be as wide as
 *     BROAD_SPAN_JOIN (a heavy m is wider than the character height). Such cells come after the
 *     poorly read ones, and not in a word holding bare strokes, which the look-up passes over as
 *     marks ("fu" and two strokes cut into "hi" made "full" "hill"). When the first word its
 *     parts make is one the cell reads itself ("tb" offering "th"), the word is left to the
 *     dictionary's later choice: no cut is taken, the cell keeps its shape in the shape base, and
 *     no other cell of the word is tried (a cut "ur" read "ut" made "hour" "bout").
 *     In heavy print an i's gap to its dot fills and the i reads f: a part read f may stand for
 *     an i, at the f's score. Another cell of the word read as accented letters ("ttí") may read
 *     its letters without the accents where such a reading lies within BROAD_PLAIN_MARGIN of its
 *     best; that reading is put first when the word needs it.
 *     The new cells and cuts the chain taken does not pass leave the lattice. The parts taken read
 *     as the word needs them, not as their images alone would, so they are marked apart: the
 *     shape base gives them shapes that no later look-up finds and no similar shape shares
 *     readings with (on a worn 150 dpi page the parts of "Digttal" read "Digital" otherwise
 *     taught it shapes that read a later "Welding" wrong).
 * 14. A cut through the middle letter of "the" leaves "t" with the h's stem reading "d" poorly
 *     and the h's bowl with the e reading "\u00E6" far off any shape. A broad cell read as a
 *     ligature (\u00E6, \u0153, ff, fi ...) scoring worse than BROAD_LOST_SCORE is no letter with a
 *     speck: a span with it reads its parts as loosely as a cell read as marks, but each no worse than
 *     BROAD_LOST_SCORE (the h's stem and bowl read "il" at 78 and 8 made "the" "tile"). Where both
 *     cells of a span read poorly (worse than BROAD_POOR_SCORE), the span may be up to
 *     BROAD_POOR_SPAN_WIDTH hundredths of the character height wide: the two cells hold three
 *     letters between them. Two such cells that read three letters or more together ("bou" of
 *     "bought" read "bc" and "m", 261 hundredths wide) may span BROAD_THREE_SPAN_WIDTH, as three
 *     cells may (note 19).
 * 15. A letter broken in two may have its first part joined to the letter before it: the "h" of
 *     "month." broke between its stem and its leg, and the stem, touching the t's foot, made a
 *     "d" that reads well ("mondt."). The leg is a narrow cell reading poorly, read in a span with
 *     its neighbour (note 13), but no cut the lattice holds lies between the t and the stem. Where
 *     the neighbour is as wide as a broad cell, it is cut straight down at its BROAD_COLUMN_CUTS
 *     thinnest columns (as a broad cell is), and each new cut gets only two cells, from the
 *     span's first cut to it and from it to the span's last cut: the part beside the narrow
 *     cell is read with it ("h"), the other part alone ("t"). New cells between every two cuts
 *     of the span, as a broad cell gets them, cost several times the readings and mended no
 *     more words.
 * 16. A part whose best reading is one letter may read worse than the parts' limit of note 13, up
 *     to BROAD_LETTER_MOST where BROAD_PART_SHARE hundredths of the whole cell's score reach it
 *     (the parts' limit is otherwise the same): in heavy or rough print one letter of a touching
 *     run reads poorly even when cut right ("free" read "kee" as one cell, its r reading 104
 *     alone). The chain must still read
 *     cheaper a letter than the whole cell and make a dictionary word. A part read as several
 *     letters, or as a letter behind its best, keeps the limit: the stem of a T cut off read "E"
 *     and the rest "ffi" at 98, and "The" became "Effie".
 * 17. A cell read only as accented letters or ligatures keeps the sure parts of note 13 while it
 *     is no wider than one letter (BROAD_SPAN_JOIN hundredths of the character height, as a new
 *     cell across a span's cut): there the accent is a speck or a broken stroke of the letter.
 *     Wider, it holds several letters that the classifier read as one it has no better shape for
 *     (light print's "al" of "also" read "\u00E5" at 136, its a reading 57 and its l 0 apart), and
 *     its parts read as loosely as those of any poorly read broad cell. Small print keeps the sure
 *     parts for every such cell: there a cut taken ("co" of a "copies" read "\u0153") changed the
 *     shapes the page's shape base learned, and a later word read worse.
 * 18. A word read as a short word the dictionary holds only as a letter, an abbreviation or a name
 *     ("fm" for "for", "Mat" for "Mill") is no dictionary word to the pass: where the languages
 *     carry word values, a word of at most three letters that no value table holds
 *     (lex_lookup_rare_short) is tried as any other word no dictionary holds, and a cut or chain
 *     making a word the dictionary holds replaces it. A rare short word read right stays unless
 *     such a word is made. Small print keeps its own test of such words (line_recognition.cpp
 *     note 5): its letters break apart so readily that cuts made other words ("of" read "ot").
 * 19. A letter broken at its join may leave a stroke in the cell on either side of a very poor
 *     broad cell: the y of "stayed" lost its right arm to the "ed" read "w" at 208, so that
 *     neither span of two cells holds "ed". A broad cell reading worse than BROAD_SPAN_WORST, not
 *     read as accented letters, is read in a span with both its neighbours when neither reads
 *     surely (BROAD_SPAN_SURE) and the three are at most BROAD_THREE_SPAN_WIDTH hundredths of the
 *     character height wide, after the spans of two; new cells may lie across either cut between
 *     its cells, and its parts must read better a letter than its three cells together.
 * 20. Light print breaks a letter of x-height at its joins into upright strokes: the "u" of
 *     "harbour" read "l" and "L", neither reaching above the small letters. Two neighbouring path
 *     cells each read as one upright stroke (l, I, 1, L, i, a bar or the bare stroke code) whose
 *     tops lie with the small letters' tops (within a sixth of the band above the band, and within
 *     an eighth of the word's own surely read small letters' height above their median top) are
 *     read as one cell, the lattice's own or a new one, before the broad cells of note 13; its
 *     reading as one small letter of x-height, at BROAD_LETTER_MOST or better, is taken when it
 *     makes the word a dictionary word, the cell kept apart as note 13's parts are. A stroke
 *     reaching the ascenders is an l, I or 1 as read ("call" is not "can"); a band alone may take
 *     in the ascenders of a line of tall letters, so the word's own letters decide where it has
 *     them.
 * 21. Small print's touching letters read as one letter that no shape fits may still spell a word
 *     the dictionary holds: the "ve" of "very" read "w" at 192 made "wry", the "ev" of "every"
 *     read "fi" at 205 made "fiery", and no step above looks at a held word's cells. In small
 *     print a held word whose path holds a cell reading BROAD_HELD_LOST_SCORE or worse goes to
 *     note 13 too, with only such cells as its broad cells (and their spans with a neighbour):
 *     cells of letters reading poorly but near a shape, and cells reading well, stay out, as the
 *     word already reads as one the dictionary holds. Such a cell is read only through the chains
 *     the lattice holds over its own cuts, not cut anew: new cuts through the many whole words of
 *     small print that read this poorly and right ("thousands" at 189) cost 1.4 % of a small
 *     page and made no word. A chain is taken only when it makes another held word, on note 13's
 *     terms ("from" on a worn office page at 200 dpi; "very" and "every" stay wrong, as no chain
 *     through their cells reads a v and an e). Ordinary print keeps its held words: there a cell
 *     that far off any shape is seldom read into a word.
 * 22. A part of a broken letter may read best as an accented letter: the u of "bought" and of
 *     "quay", its right stem apart from its bowl, read "\u00FB" at 36 and 12 across the span of
 *     note 13, its plain u far behind (184). An accent stands above the small letters (a cedilla
 *     below them); a part whose ink stays at the small letters' height, as note 20 measures it,
 *     holds none. In note 13's chains such a part read best as an accented small letter (not an
 *     i's: a stroke without its dot is no i) reads its plain letter at the accented letter's
 *     score, in place of the plain letter's own reading; a chain taken puts that letter first.
 *     A part reaching above the small letters keeps its accent.
 * 23. Two narrow letters touching at their feet ("it" of "its", "il" of "Mill") are two upright
 *     strokes side by side, and the classifier reads them as a double quote ('"' at 21, "fl" at
 *     34), which no step above takes for letters: the word reads '"s', a quote and "s". A quote
 *     mark stands above the small letters. A cell read best as a double quote (or two single
 *     quotes) whose ink reaches a third of the band above it, like a tall cell's, and comes down
 *     to within a quarter of the band of its foot is a tall cell of note 10: its chains and cuts
 *     are read, and a chain that makes the word a dictionary word replaces it.
 * 24. Light print's e reads c first with e close behind (the shape base ties the two:
 *     word_segmentation.cpp note 10), and a word of several such e's needs more than the one
 *     other cell that note 13's close next reading changes: "theatre" read "t", "hc", "w", "c",
 *     its "atr" found under the w but the word spelt "thcatrc". A broad cell's parts are
 *     therefore looked up once more in the word with every other cell read by its reading that
 *     spells its best with an e for a c, within BROAD_PLAIN_MARGIN of it (as accents are set
 *     aside), all at once; the readings taken are put first. Only c gives way to e: any other
 *     cell's close next reading, taken so, turned the h of "hall" into a b ("ball").
 * 25. Light print may break one word in two places: "comedy" read "mmedM", its touching "co" one
 *     cell reading m at 212 and its y, the tail broken off, M at 104 with y 25 behind. The broad
 *     cell's parts read "co", but "comedM" is no word, and the dictionary's later choice filled the
 *     m with another word ("remedy"). A single broad cell's word is therefore looked up again, as
 *     a span's is (note 13), with one other cell read by its second reading, one letter, when that
 *     cell reads poorly itself (worse than BROAD_POOR_SCORE) and the reading lies within
 *     WORD_CHOICE_MARGIN of its best, as far as the dictionary's later choice reaches. A cell
 *     read surely keeps its letter: with every cell's close reading, the well read h of "hall"
 *     (b 7 behind) and the broad "afl" read "an" made "ban".
 * 26. An apostrophe touching nothing may still fall inside a broad cell ("It'" read "ff" at 90),
 *     and the classifier reads the small raised mark as a letter (t at 0). The last part of a
 *     broad cell's chain, narrow, with its ink wholly above the small letters' band and a letter
 *     after it in the word, is read as the apostrophe. Such a word is looked up past an opening
 *     quote of any form ("\u00ABIt's"), which the plain marks' core leaves in; other words keep
 *     the plain core, since with every word looked up so the quoted "We" at a line's end read
 *     "Wc'".
 * 27. A word the dictionary holds is replaced by another held word only on its own shapes' say:
 *     the chain's parts must read surely, at BROAD_MARKED_PART a letter or better, not merely make
 *     another word the dictionary holds ("win" read "will" from a poor cut).
 */
#include "engine/recognition/narrow_pairs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/bit_count.h"
#include "engine/recognition/candidate_record.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/line_recognition.h"
#include "engine/recognition/segmentation_steps.h"
#include "engine/recognition/word_path.h"

namespace {

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}


constexpr char kSmallOnly[] = "acemnorsuvwxz";

bool small_letter(int c) { return c >= 'a' && c <= 'z'; }
bool capital_letter(int c) { return c >= 'A' && c <= 'Z'; }
bool plain_letter(int c) { return small_letter(c) || capital_letter(c); }

// Whether r and n may be read (a language without them keeps its m).
bool rn_allowed() {
  uint16_t r[2] = {'r', 0}, n[2] = {'n', 0};
  return ustr_make_allowed(r) == 1 && ustr_make_allowed(n) == 1 && r[0] == 'r' && n[0] == 'n';
}

// Note 2: a small letter narrow enough to touch its neighbour and read as one letter with it.
bool narrow_letter(const std::u16string &t) {
  return t.size() == 1 && t[0] < 0x80 && std::strchr("fijlrt", static_cast<char>(t[0])) != nullptr;
}

// Note 10: a reading that may stand for touching narrow letters: letters (accented ones too) or
// figures, and not one stroke (a narrow letter, I or 1), which holds no pair.
bool pair_lookalike(const std::u16string &t) {
  if (t.empty()) return false;
  for (char16_t x : t)
    if (!plain_letter(x) && !(x >= '0' && x <= '9') && !(x >= 0xC0 && x <= 0x17F && x != 0xD7 && x != 0xF7))
      return false;
  return t.size() > 1 || (!narrow_letter(t) && t[0] != 'I' && t[0] != '1');
}

// A letter's base letter, small: accents and case set aside.
char16_t folded(char16_t x) {
  static const char16_t kBase[] = u"aaaaaaaceeeeiiiidnooooo/ouuuuyts";  // U+00C0 .. U+00DF
  if (x >= 'A' && x <= 'Z') return static_cast<char16_t>(x - 'A' + 'a');
  if (x >= 0xC0 && x <= 0xDF) return kBase[x - 0xC0];
  if (x >= 0xE0 && x <= 0xFE) return kBase[x - 0xE0];
  if (x == 0xFF) return 'y';
  return x;
}

// Note 10: whether a tall cell's text `cell` read as `parts` mends touching narrow letters: the
// parts hold more letters (a cut), or where the two differ (accents and case aside) the parts
// read a narrow small letter. A tall cell read again with other broad letters ("tb" as "th") or
// without its accents is left to the dictionary's later choices.
bool narrow_mend(const std::u16string &cell, const std::u16string &parts) {
  if (parts.size() != cell.size()) return parts.size() > cell.size();
  bool differs = false;
  for (size_t x = 0; x < cell.size(); ++x) {
    if (folded(cell[x]) == folded(parts[x])) continue;
    if (!narrow_letter(parts.substr(x, 1))) return false;
    differs = true;
  }
  return differs;
}

// Note 2: ink reaching a third of the band's height above or below it.
bool reaches_out(int top, int bottom, int band_top, int band_bottom) {
  const int band = band_bottom - band_top;
  if (band <= 0 || bottom <= top) return false;
  const int reach = (band + 2) / 3;
  return band_top - top >= reach || bottom - band_bottom >= reach;
}

// Note 23: a cell whose best reading is a double quote, which two strokes side by side read as.
bool quote_strokes(const CharCell *c) {
  if (c->candidates.count <= 0) return false;
  const uint16_t *s = candidates_string(&c->candidates, 0);
  if (s == nullptr || s[0] == 0) return false;
  const bool one = s[1] == 0 && (s[0] == '"' || s[0] == 0x201C || s[0] == 0x201D || s[0] == 0x201E);
  const bool two = s[1] != 0 && s[2] == 0 && (s[0] == '\'' || s[0] == 0x2019) && s[0] == s[1];
  return one || two;
}

// Note 23: ink from a third of the band above it down to the band's foot: no quote mark, which
// stands above the small letters, but two tall strokes standing on the line.
bool on_the_line(const CharCell *c, int band_top, int band_bottom) {
  const int band = band_bottom - band_top;
  if (band <= 0) return false;
  return band_top - c->top >= (band + 2) / 3 && band_bottom - c->bottom <= (band + 3) / 4;
}

// The one code of a cell's best reading, 0 when it has none or several.
int single_code(const CharCell *c) {
  if (c->candidates.count <= 0) return 0;
  const uint16_t *s = candidates_string(&c->candidates, 0);
  return s != nullptr && s[0] != 0 && s[1] == 0 ? s[0] : 0;
}

std::u16string text_of(const CharCell *c, int k) {
  std::u16string t;
  const uint16_t *s = candidates_string(&c->candidates, k);
  for (int i = 0; s != nullptr && s[i] != 0; ++i) t += static_cast<char16_t>(s[i]);
  return t;
}

// Note 9: where the first capital I of w[from, to) lies when it follows a small letter, else npos.
size_t inner_i(const std::u16string &w, size_t from, size_t to) {
  const int at = narrow_inner_i(reinterpret_cast<const uint16_t *>(w.data()), static_cast<int>(w.size()),
                                static_cast<int>(std::min(from, w.size())), static_cast<int>(std::min(to, w.size())));
  return at < 0 ? std::u16string::npos : static_cast<size_t>(at);
}

constexpr char16_t kInnerIReadings[] = {'l', 'i'};

// A cell of the chosen path and where its text lies in the word's text.
struct Step {
  int from, to, cell;
  size_t at, length;
};

// A part's readings that may stand in a word: plain letters scoring NARROW_PIECE_SCORE or better.
std::vector<int> part_readings(const CharCell *c) {
  std::vector<int> out;
  for (int k = 0; k < c->candidates.count; ++k) {
    if (c->candidates.score[k] > NARROW_PIECE_SCORE) continue;
    const std::u16string t = text_of(c, k);
    if (!t.empty() && std::all_of(t.begin(), t.end(), [](char16_t x) { return plain_letter(x); })) out.push_back(k);
  }
  return out;
}

// Puts reading k of a cell first, at the cell's best score (the others keep their order).
void put_first(CharCell *c, int k) {
  if (k <= 0) return;
  candidates_put_first(&c->candidates, k);
  c->score = static_cast<int16_t>(c->candidates.score[0]);
}

// Note 9: the cell reads its first I as `to`, the variant put first. Whether it could.
bool read_inner_i(CharCell *c, char16_t to) {
  static const uint16_t kI[] = {'I', 0};
  const uint16_t rep[] = {static_cast<uint16_t>(to), 0};
  std::u16string want = text_of(c, 0);
  const size_t at = want.find(u'I');
  if (at == std::u16string::npos) return false;
  want[at] = to;
  cell_add_rn_variant(&c->candidates, kI, rep);
  for (int k = 1; k < c->candidates.count; ++k)
    if (text_of(c, k) == want) {
      put_first(c, k);
      // The I behind it scores worse, so that no later merge of equal scores brings it back.
      if (c->candidates.count > 1 && c->candidates.score[1] <= c->candidates.score[0])
        c->candidates.score[1] = std::min(254, c->candidates.score[0] + 1);
      return true;
    }
  return false;
}

// Note 4: takes a cell out of the chain of its left cut, where it is the newest.
void unlink_newest(RecordPool *cuts, RecordPool *cells, int cut, int cell) {
  CutRecord *k = cut_at(cuts, cut);
  if (k->first_cell == cell) {
    k->first_cell = cell_at(cells, cell)->next_at_cut;
    --k->cell_count;
  } else {
    // A cell kept since stands before it (note 13): the chain skips it.
    for (int x = k->first_cell; x != -1; x = cell_at(cells, x)->next_at_cut) {
      CharCell *c = cell_at(cells, x);
      if (c->next_at_cut != cell) continue;
      c->next_at_cut = cell_at(cells, cell)->next_at_cut;
      --k->cell_count;
      break;
    }
  }
  pool_unlink(cells, cell);
}

struct Split {
  int cut = -1, left = -1, right = -1, from = -1;
};

// The chains read only plain-letter readings of the new parts, so the parts are first read without
// the mark passes (the accent decomposition, most of a part's cost), through an UnmarkedContext.
// Only a part that could join a chain, its unmarked best scoring `most` or better, is read again
// in full before the chains are read, so that the cells a chain takes, and every reading the
// chains weigh, are what a full reading gives.
int read_part_in_full(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int most) {
  if (cell < 0) return 0;
  const CharCell *c = cell_at(cells, cell);
  if (c->candidates.count <= 0 || c->candidates.score[0] > most) return 0;
  int width = 0;
  return cell_recognise(ctx, cuts, cells, cell, 0, cut_span_max_run(cuts, c->left_cut, c->right_cut), &width) < 0
             ? -1
             : 0;
}

int read_parts_in_full(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells,
                       const std::vector<Split> &splits, size_t from, int most) {
  for (size_t x = from; x < splits.size(); ++x)
    if (read_part_in_full(ctx, cuts, cells, splits[x].left, most) != 0 ||
        read_part_in_full(ctx, cuts, cells, splits[x].right, most) != 0)
      return -1;
  return 0;
}

// The cell from cut k to cut e split along a cut path (columns of its image, one pair a mapped
// row); the new cut goes before the first cut of the cell that lies right of it. Both parts are
// recognised and the split is added to *out. 0, or -1 after reporting.
int split_along(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int e, const CutImage &cell,
                const int16_t *cut_left, const int16_t *cut_right, std::vector<Split> *out) {
  int left_max = 0;
  for (int i = 0; i < cell.bottom - cell.top; ++i) left_max = std::max<int>(left_max, cut_left[i]);
  const int before = cut_right_of(cuts, k, e, cell.origin + left_max);
  Split x;
  x.from = k;
  if (cell_split_at_path(ctx, cuts, cells, k, before, e, cell.top, cell.bottom, cell.origin, cut_left, cut_right,
                         &x.cut, &x.left, &x.right) != 0)
    return -1;
  out->push_back(x);
  return 0;
}

// Note 2: the cell from cut k to cut e cut along its NARROW_PAIR_CUTS cheapest paths, both parts
// of each cut recognised; the splits are added to *out. Answers 0, or -1 after reporting.
int split_cell(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int e, std::vector<Split> *out,
               int tries = NARROW_PAIR_CUTS, int known_tries = 0) {
  const CutImage cell(ctx, cuts, k, e);
  if (cell.ready <= 0) return cell.ready;
  const uint32_t *image = cell.image.get();
  const int width = cell.width, origin = cell.origin, top = cell.top, bottom = cell.bottom, min_part = cell.min_part;
  const int ink_rows = bottom - top;
  const ScopedCutMap held(ctx->mem, cut_map_build(ctx->mem, ctx->slant,
                                                  image + static_cast<size_t>(top) * image_words(width), ink_rows,
                                                  width, ctx->char_height, min_part));
  CutMap *map = held.get();
  if (map == nullptr) return fail(LR_ERR_CUT_MAP);
  int16_t left[LINE_MAX_ROWS], right[LINE_MAX_ROWS], cut_left[LINE_MAX_ROWS], cut_right[LINE_MAX_ROWS];
  for (int i = 0; i < ink_rows; ++i) {
    left[i] = 0;
    right[i] = static_cast<int16_t>(width);
  }
  for (int tried = 0, made = 0; tried < tries + known_tries && made < tries; ++tried) {
    int le = 0, re = 0;
    if (cut_map_find(map, 0, left, width, right, &le, cut_left, &re, cut_right) != 1) break;
    // A cut that falls on a cut the cell holds already adds nothing.
    int left_max = 0;
    for (int i = 0; i < ink_rows; ++i) left_max = std::max<int>(left_max, cut_left[i]);
    bool known = false;
    for (int m = pool_next(cuts, k); m != -1 && m != e && !known; m = pool_next(cuts, m))
      known = std::abs(cut_at(cuts, m)->left_edge - (origin + left_max)) <= 1;
    if (known) continue;
    if (split_along(ctx, cuts, cells, k, e, cell, cut_left, cut_right, out) != 0) return -1;
    ++made;
  }
  return 0;
}

// Note 10: a chain of cells from a suspect cell's left cut to its right cut, over cuts inside it.
using Chain = std::vector<int>;

// Note 10: the chains the lattice holds from cut k to cut e, the cell `self` (from k to e) not
// among them: at least `fewest` cells (two, or one across a span of two path cells), at most
// NARROW_CHAIN_CELLS, `limit` in all, found in the order of the cuts and of each cut's cells.
void lattice_chains(RecordPool *cuts, RecordPool *cells, int k, int e, int self, std::vector<Chain> *out,
                    size_t limit = NARROW_CHAINS, size_t fewest = 2) {
  std::vector<int> inside;  // the cuts after k up to e, in order
  for (int m = pool_next(cuts, k); m != -1; m = pool_next(cuts, m)) {
    inside.push_back(m);
    if (m == e) break;
  }
  if (inside.empty() || inside.back() != e) return;
  Chain chain;
  auto walk = [&](auto &&self_walk, int from) -> void {
    for (int c = cut_at(cuts, from)->first_cell; c != -1 && out->size() < limit;
         c = cell_at(cells, c)->next_at_cut) {
      const CharCell *cell = cell_at(cells, c);
      if (c == self || cell_is_noise(cell) || cell->candidates.count <= 0) continue;
      const int to = cell->right_cut;
      if (std::find(inside.begin(), inside.end(), to) == inside.end()) continue;
      chain.push_back(c);
      if (to == e) {
        if (chain.size() >= fewest) out->push_back(chain);
      } else if (chain.size() < NARROW_CHAIN_CELLS) {
        self_walk(self_walk, to);
      }
      chain.pop_back();
    }
  };
  walk(walk, k);
}

// Note 11: whether a cell's best reading is one stroke other than an l: 1, I, a bracket, a bar, a
// backslash, or the classifier's code for a bare stroke (1).
bool stroke_cell(const CharCell *c) {
  static const std::u16string kStrokes = u"\u00011I|[]{}!\\\u00A1";
  const std::u16string best = text_of(c, 0);
  return best.size() == 1 && kStrokes.find(best[0]) != std::u16string::npos;
}

// Note 11: the reading of a stroke cell that stands for an l: its l, else its I; -1 for none.
int stroke_l(const CharCell *c) {
  if (!stroke_cell(c)) return -1;
  int capital = -1;
  for (int k = 1; k < c->candidates.count; ++k) {
    const std::u16string t = text_of(c, k);
    if (t == u"l") return k;
    if (t == u"I" && capital < 0) capital = k;
  }
  return capital;
}

// Note 11: what reading k of a chain's cell costs, and the text it stands for: a stroke cell's l
// (or I read l) costs the stroke's best score.
int reading_cost(const CharCell *c, int k) {
  return k > 0 && k == stroke_l(c) ? c->candidates.score[0] : c->candidates.score[k];
}
std::u16string reading_text(const CharCell *c, int k) { return k > 0 && k == stroke_l(c) ? u"l" : text_of(c, k); }

// Note 11: a stroke cell reads l: its l reading put first, or an l made of its I.
bool read_stroke_l(CharCell *c) {
  const int k = stroke_l(c);
  if (k <= 0) return false;
  if (text_of(c, k) == u"l") {
    put_first(c, k);
    return true;
  }
  static const uint16_t kI[] = {'I', 0}, kL[] = {'l', 0};
  cell_add_rn_variant(&c->candidates, kI, kL);
  for (int j = 1; j < c->candidates.count; ++j)
    if (text_of(c, j) == u"l") {
      put_first(c, j);
      return true;
    }
  return false;
}

// Note 2: a way of reading a chain: one reading of each of its cells, the sum of their scores.
struct Option {
  int cost;
  size_t chain;
  std::vector<int> reading;
};

// Note 2: the readings of a chain's cells together scoring NARROW_PIECE_SCORE or better, one of
// them a narrow small letter, each within `margin` of its cell's best, added to *out (chain
// `index`), NARROW_CHAIN_READINGS at most.
void chain_options(RecordPool *cells, const Chain &chain, size_t index, int margin, bool strokes,
                   std::vector<Option> *out) {
  std::vector<std::vector<int>> readings;
  for (int c : chain) {
    const CharCell *cell = cell_at(cells, c);
    std::vector<int> r = part_readings(cell);
    // A stroke's l (note 11) may score worse than a part's readings, or be an I.
    const int l = strokes ? stroke_l(cell) : -1;
    if (l > 0 && std::find(r.begin(), r.end(), l) == r.end()) r.push_back(l);
    if (r.empty()) return;
    readings.push_back(r);
  }
  std::vector<int> pick;
  int found = 0;
  auto walk = [&](auto &&self, size_t q, int cost, bool narrow) -> void {
    if (q == chain.size()) {
      if (narrow && found < NARROW_CHAIN_READINGS) {
        out->push_back({cost, index, pick});
        ++found;
      }
      return;
    }
    const CharCell *c = cell_at(cells, chain[q]);
    for (int k : readings[q]) {
      if (found >= NARROW_CHAIN_READINGS) return;
      const int at = strokes ? reading_cost(c, k) : c->candidates.score[k];
      if (cost + at > NARROW_PIECE_SCORE || at - c->candidates.score[0] > margin) continue;
      pick.push_back(k);
      self(self, q + 1, cost + at, narrow || narrow_letter(strokes ? reading_text(c, k) : text_of(c, k)));
      pick.pop_back();
    }
  };
  walk(walk, 0, 0, false);
}

void undo_split(RecordPool *cuts, RecordPool *cells, int k, const Split &s) {
  unlink_newest(cuts, cells, s.cut, s.right);
  unlink_newest(cuts, cells, s.from >= 0 ? s.from : k, s.left);
  pool_unlink(cuts, s.cut);
}

}  // namespace

extern "C" {

int line_small_band(const uint32_t *image, int rows, int words_per_row, int *top, int *bottom) {
  if (image == nullptr || top == nullptr || bottom == nullptr || rows <= 0 || words_per_row <= 0) return -1;
  std::vector<int> ink(rows, 0);
  int fullest = 0;
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = image + static_cast<size_t>(y) * words_per_row;
    for (int i = 0; i < words_per_row; ++i) ink[y] += bit_count32(row[i]);
    fullest = std::max(fullest, ink[y]);
  }
  if (fullest == 0) return -1;
  int best = 0, best_start = 0;
  for (int y = 0; y < rows;) {
    if (4 * ink[y] < fullest) {
      ++y;
      continue;
    }
    const int start = y;
    while (y < rows && 4 * ink[y] >= fullest) ++y;
    if (y - start > best) {
      best = y - start;
      best_start = start;
    }
  }
  *top = best_start;
  *bottom = best_start + best;
  return 0;
}

int narrow_inner_i(const uint16_t *text, int length, int from, int to) {
  if (text == nullptr || length < 0) return -1;
  for (int x = std::max(from, 1); x < std::min(to, length); ++x)
    if (text[x] == 'I') return small_letter(text[x - 1]) ? x : -1;
  return -1;
}

int narrow_pair_suspect(int code, int top, int bottom, int band_top, int band_bottom) {
  if (code <= 0 || code > 0x7F || std::strchr(kSmallOnly, code) == nullptr) return 0;
  return reaches_out(top, bottom, band_top, band_bottom) ? 1 : 0;
}

}  // extern "C"

namespace {

// Note 13: the valleys of the column profile of a cell's image (the columns holding least ink,
// each the middle of its run), as columns of the image, `count` of them at most, the thinnest
// first; none within min_part columns of the cell's sides or of a cut the cell (from k to e) holds.
std::vector<int> valley_columns(const CutImage &cell, RecordPool *cuts, int k, int e, int count) {
  const int width = cell.width, origin = cell.origin, min_part = cell.min_part;
  const std::vector<int> ink = cell.column_ink();
  std::vector<int> held;  // the cuts inside the cell, as columns of its image
  for (int m = pool_next(cuts, k); m != -1 && m != e; m = pool_next(cuts, m)) held.push_back(cut_at(cuts, m)->left_edge - origin);
  std::vector<std::pair<int, int>> valleys;  // ink, column
  for (int x = min_part; x < width - min_part;) {
    int end = x;
    while (end + 1 < width - min_part && ink[end + 1] == ink[x]) ++end;
    const bool low_left = ink[x - 1] > ink[x], low_right = end + 1 < width && ink[end + 1] > ink[x];
    const int middle = (x + end + 1) / 2;
    if (low_left && low_right &&
        std::none_of(held.begin(), held.end(), [&](int c) { return std::abs(c - middle) < min_part; }))
      valleys.push_back({ink[x], middle});
    x = end + 1;
  }
  std::stable_sort(valleys.begin(), valleys.end(),
                   [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
  std::vector<int> columns;
  for (int v = 0; v < count && v < static_cast<int>(valleys.size()); ++v) columns.push_back(valleys[v].second);
  return columns;
}

// Notes 13 and 15: the cell from cut a to cut b cut straight down at its `count` thinnest valleys
// (valley_columns), each new cut with the two cells from cut k to it and from it to cut e: the
// cell's own parts (k = a, e = b), or, for the neighbour of a narrow cell in the span from k to e,
// the part beside the narrow cell read with it. Heavy print joins letters at their serifs above
// and below, where the paths of least ink find no column cheap enough to end a cut. The splits
// are added to *out. 0, or -1 after reporting.
int split_columns(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int e, int a, int b,
                  int count, std::vector<Split> *out) {
  const CutImage cell(ctx, cuts, a, b);
  if (cell.ready <= 0) return cell.ready;
  const int ink_rows = cell.bottom - cell.top;
  int16_t cut_left[LINE_MAX_ROWS], cut_right[LINE_MAX_ROWS];
  for (const int column : valley_columns(cell, cuts, a, b, count)) {
    for (int i = 0; i < ink_rows; ++i) cut_left[i] = cut_right[i] = static_cast<int16_t>(column);
    if (split_along(ctx, cuts, cells, k, e, cell, cut_left, cut_right, out) != 0) return -1;
  }
  return 0;
}

// A broad cell's part taken as the word's apostrophe (note 26), among the parts' picks.
constexpr int kApostrophePick = -1000;

// Notes 13 and 22: a part read `from` reads the letter `to` instead, at the cell's best score
// (an f as i, an accented letter as its plain letter).
void read_as(CharCell *c, const std::u16string &from, char16_t to) {
  std::vector<uint16_t> key(from.begin(), from.end());
  key.push_back(0);
  const uint16_t rep[] = {static_cast<uint16_t>(to), 0};
  cell_add_rn_variant(&c->candidates, key.data(), rep);
  for (int k = 1; k < c->candidates.count; ++k)
    if (text_of(c, k) == std::u16string(1, to)) {
      put_first(c, k);
      // Readings tying it score one worse, so that no later merge of equal scores brings the old
      // reading back.
      for (int j = 1; j < c->candidates.count; ++j)
        if (c->candidates.score[j] <= c->candidates.score[0])
          c->candidates.score[j] = std::min(254, c->candidates.score[0] + 1);
      return;
    }
}

// Note 13: the reading of another cell of the word that spells its best reading's letters without
// their accents, within BROAD_PLAIN_MARGIN of it ("tti" behind "ttí"): 0 for a cell read without
// accents, -1 for none.
int plain_reading(const CharCell *c) {
  const std::u16string best = text_of(c, 0);
  if (std::none_of(best.begin(), best.end(), [](char16_t z) { return z >= 0xC0; })) return 0;
  for (int k = 1; k < c->candidates.count; ++k) {
    if (c->candidates.score[k] - c->candidates.score[0] > BROAD_PLAIN_MARGIN) break;
    const std::u16string t = text_of(c, k);
    if (t.size() != best.size()) continue;
    bool same = true;
    for (size_t x = 0; x < t.size() && same; ++x)
      same = t[x] == best[x] || (best[x] >= 0xC0 && plain_letter(t[x]) && folded(t[x]) == folded(best[x]) &&
                                 capital_letter(t[x]) == (best[x] < 0xE0));
    if (same) return k;
  }
  return -1;
}

// Note 24: the reading of a cell that spells its best reading with an e for one or more of its
// c's, within BROAD_PLAIN_MARGIN of it; 0 when there is none.
int e_for_c_reading(const CharCell *c) {
  const std::u16string best = text_of(c, 0);
  if (best.find(u'c') == std::u16string::npos) return 0;
  for (int k = 1; k < c->candidates.count; ++k) {
    if (c->candidates.score[k] - c->candidates.score[0] > BROAD_PLAIN_MARGIN) break;
    const std::u16string t = text_of(c, k);
    if (t.size() != best.size() || t == best) continue;
    bool same = true;
    for (size_t x = 0; x < t.size() && same; ++x) same = t[x] == best[x] || (best[x] == u'c' && t[x] == u'e');
    if (same) return k;
  }
  return 0;
}

// Note 13: a cell no reading fits, read as marks or stray letters ("ev" read "~" at 232,
// "oo" read "cX¥" at 111): heavy print joined letters the classifier does not know joined. It is
// a broad cell like one read as letters; a figure in its reading keeps it out (a number's cells).
bool lost_cell(const CharCell *c) {
  if (c->candidates.count <= 0 || c->candidates.score[0] <= BROAD_LOST_SCORE) return false;
  const std::u16string t = text_of(c, 0);
  return std::none_of(t.begin(), t.end(), [](char16_t z) { return z >= '0' && z <= '9'; });
}

// Note 14: a cell read as a ligature that no reading fits (worse than BROAD_LOST_SCORE): beside a
// cell of letters, the cut between them ran through a letter ("the" cut inside its h read "d" and
// "\u00E6"). Its strokes are no single letter's with a speck, so a span with it reads its parts
// more loosely than such a letter's, each part no worse than a lost cell (the h's stem and bowl
// read "il" at 78 and 8 made "the" "tile"). A single accented letter keeps its strict parts unless it
// is wider than one letter (note 17).
bool lost_mark(const CharCell *c) {
  if (c->candidates.count <= 0 || c->candidates.score[0] <= BROAD_LOST_SCORE) return false;
  const std::u16string t = text_of(c, 0);
  return std::any_of(t.begin(), t.end(), [](char16_t z) {
    return z == 0xC6 || z == 0xE6 || z == 0x152 || z == 0x153 || (z >= 0xFB00 && z <= 0xFB04);
  });
}

// Note 14: the widest span of a broad cell and its neighbour, in hundredths of the character
// height: a little wider when both read poorly, where a cut inside the middle letter leaves two
// cells that each read nothing well, three letters between them ("the"); wider still when the two
// read three letters or more ("bou" of "bought" read "bc" and "m").
int span_width(const CharCell *broad, const CharCell *other) {
  const bool poor = broad->candidates.count > 0 && broad->candidates.score[0] > BROAD_POOR_SCORE &&
                    other->candidates.count > 0 && other->candidates.score[0] > BROAD_POOR_SCORE;
  // Two that read three letters or more together may be as wide as a span of three cells.
  if (poor && text_of(broad, 0).size() + text_of(other, 0).size() >= 3) return BROAD_THREE_SPAN_WIDTH;
  return poor ? static_cast<int>(BROAD_POOR_SPAN_WIDTH) : static_cast<int>(BROAD_SPAN_WIDTH);
}

// Notes 20 and 22: where a word's small letters of x-height stand. A cell's ink stays at their
// height when its top lies no more than a sixth of the line's band of small letters above the
// band's top and its foot as little below the band (an l, an I or a 1 reaches the ascenders, in
// some faces little more than a third of the band above it), and, where the word holds small
// letters of x-height read surely, its top no more than an eighth of their height above the
// median of their tops: a line of tall letters may take their ascenders into its band.
struct SmallLetters {
  int band_top = 0, band_bottom = 0;
  int reach = 0;
  bool measured = false;
  int small_top = 0, slack = 0;
  bool band() const { return band_bottom > band_top; }
  bool holds(const CharCell *c) const {
    return band() && band_top - c->top < reach && c->bottom - band_bottom < reach &&
           (!measured || c->top >= small_top - slack);
  }
};

// The small letters' height of the word on `steps`, in the line's band band_top .. band_bottom
// (equal for a line without one: no cell then stays at it).
SmallLetters small_letters(RecordPool *cells, const std::vector<Step> &steps, int band_top, int band_bottom) {
  SmallLetters small;
  small.band_top = band_top;
  small.band_bottom = band_bottom;
  if (!small.band()) return small;
  small.reach = (band_bottom - band_top + 3) / 6;
  std::vector<int> tops, heights;
  for (const Step &st : steps) {
    const CharCell *c = cell_at(cells, st.cell);
    const int code = single_code(c);
    if (code == 0 || code >= 0x80 || std::strchr(kSmallOnly, code) == nullptr ||
        c->candidates.score[0] > BROAD_POOR_SCORE)
      continue;
    tops.push_back(c->top);
    heights.push_back(c->bottom - c->top);
  }
  small.measured = !tops.empty();
  if (!small.measured) return small;
  std::sort(tops.begin(), tops.end());
  std::sort(heights.begin(), heights.end());
  small.small_top = tops[tops.size() / 2];
  small.slack = std::max(1, heights[heights.size() / 2] / 8);
  return small;
}

// Note 22: the letter an accented small letter stands for when its ink has no room for an accent
// ("u" for a "\u00FB" read from a broken u), 0 for any other code. The i's accents are left out
// (the shared table gives them the dotless i): a stroke without its dot is no i. The table holds
// no c cedilla, whose mark hangs below the small letters as an accent stands above them.
char16_t plain_of_accented(char16_t x) {
  if (x == 0x00E7) return u'c';
  const int base = x >= 0xE0 && x <= 0xFF ? accent_base(x) : 0;
  return base >= 'a' && base <= 'z' ? static_cast<char16_t>(base) : 0;
}

// Note 13: a broad cell of a word the dictionary does not hold: letters read poorly, one letter
// or several in one cell. The chains the lattice holds over its cuts are read first; when none
// makes a word, its image is cut again and the new cuts meet the old ones. A chain is taken when
// its parts read better a letter than the whole cell and the word they make is a dictionary word.
// Answers 1 when the path changed, 0, or -1 after reporting.
template <class IsWord>
int broad_cells(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, const std::vector<Step> &steps,
                const std::u16string &text, const SmallLetters &small, IsWord &&is_word, bool held = false) {
  const int min_width = (ctx->char_height * BROAD_MIN_WIDTH + 50) / 100;
  const UnmarkedContext parts_ctx(ctx);
  struct Suspect {
    size_t step, last;
    int per_letter;
    bool marked;  // the cell reads only accented letters or ligatures
    bool well;    // the cell reads well as several letters
    bool sure = false;  // a span with a neighbour that reads well: its parts must read well too
    bool narrow = false;  // a span with a narrow cell reading poorly: new cuts in its neighbour only
    bool lost = false;  // a span with a cell read as marks that no reading fits (note 14)
    size_t seed = 0;    // the narrow cell of a narrow span (note 15)
  };
  std::vector<Suspect> suspects, well;
  std::vector<Suspect> narrow_poor;  // narrower cells reading one letter poorly: read in spans only
  // The word with its other cells read by `pick`'s reading where it names one (`picks`, 0 where the
  // cell keeps its own).
  auto word_read_by = [&](int (*pick)(const CharCell *), std::vector<int> &picks) {
    std::u16string made = text;
    picks.assign(steps.size(), 0);
    for (size_t i = 0; i < steps.size(); ++i) {
      const CharCell *c = cell_at(cells, steps[i].cell);
      picks[i] = pick(c);
      if (picks[i] > 0) made.replace(steps[i].at, steps[i].length, text_of(c, picks[i]));
    }
    return made;
  };
  std::vector<int> plain_pick, e_pick;
  // The word with its other cells' accents set aside where a near reading has none.
  const std::u16string plain = word_read_by(plain_reading, plain_pick);
  // Note 24: the word with its other cells' c's read e where a reading close behind has them so.
  const std::u16string e_text = word_read_by(e_for_c_reading, e_pick);
  for (size_t i = 0; i < steps.size(); ++i) {
    const CharCell *c = cell_at(cells, steps[i].cell);
    const std::u16string t = text_of(c, 0);
    // Note 21: in a word the dictionary holds, only cells no reading fits.
    if (held && c->candidates.score[0] < BROAD_HELD_LOST_SCORE) continue;
    if (!held && c->candidates.score[0] > BROAD_NARROW_WORST && t.size() == 1 && plain_letter(t[0]) &&
        cell_span_width(cuts, steps[i].from, steps[i].to) < min_width)
      narrow_poor.push_back({i, i, c->candidates.score[0], false, false});
    // Letters, accented ones and ligatures among them ("bu" read "œ"); not figures alone.
    if (!pair_lookalike(t) || std::none_of(t.begin(), t.end(), [](char16_t z) { return plain_letter(z) || z >= 0xC0; }))
      if (!lost_cell(c)) continue;  // unless no reading fits it
    // A figure elsewhere makes the word a number or a code, which no cut makes a word.
    const std::u16string rest = text.substr(0, steps[i].at) + text.substr(steps[i].at + steps[i].length);
    if (std::any_of(rest.begin(), rest.end(), [](char16_t z) { return z >= '0' && z <= '9'; })) continue;
    if (cell_span_width(cuts, steps[i].from, steps[i].to) < min_width) continue;
    const bool marked = std::none_of(t.begin(), t.end(), [](char16_t z) { return plain_letter(z); });
    if (c->candidates.score[0] > BROAD_POOR_SCORE)
      suspects.push_back({i, i, c->candidates.score[0] / static_cast<int>(t.size()), marked, false});
    else if (!held && t.size() > 1 && std::none_of(rest.begin(), rest.end(), [](char16_t z) { return z < 0x20; }))
      well.push_back({i, i, c->candidates.score[0] / static_cast<int>(t.size()), marked, true});
  }
  std::stable_sort(suspects.begin(), suspects.end(),
                   [](const Suspect &a, const Suspect &b) { return a.per_letter > b.per_letter; });
  if (suspects.size() > BROAD_CELLS) suspects.resize(BROAD_CELLS);
  // A letter split between two path cells: each broad cell with a neighbour of letters that does
  // not read surely, the two read as one span.
  auto letters = [&](size_t j) {
    const std::u16string t = text_of(cell_at(cells, steps[j].cell), 0);
    return pair_lookalike(t) || (t.size() == 1 && plain_letter(t[0]));
  };
  const size_t singles = suspects.size();
  std::stable_sort(narrow_poor.begin(), narrow_poor.end(),
                   [](const Suspect &a, const Suspect &b) { return a.per_letter > b.per_letter; });
  if (narrow_poor.size() > BROAD_CELLS) narrow_poor.resize(BROAD_CELLS);
  std::vector<Suspect> seeds(suspects.begin(), suspects.end());
  seeds.insert(seeds.end(), narrow_poor.begin(), narrow_poor.end());
  for (size_t n = 0; n < seeds.size(); ++n) {
    const size_t i = seeds[n].step;
    for (const size_t j : {i + 1, i - 1}) {  // i - 1 wraps past the end at the first cell
      if (j >= steps.size() || !letters(j)) continue;
      // A neighbour reading well is read with a very poor cell only: a letter cut too narrow still
      // reads well, and the part it lost makes the next cell read nothing ("e" + "ar" as "c" + "m").
      const bool sure = cell_at(cells, steps[j].cell)->candidates.score[0] <= BROAD_SPAN_SURE;
      if (sure && cell_at(cells, steps[i].cell)->candidates.score[0] <= BROAD_SPAN_WORST) continue;
      const size_t a = std::min(i, j), b = std::max(i, j);
      const CharCell *broad = cell_at(cells, steps[i].cell), *other = cell_at(cells, steps[j].cell);
      if (cell_span_width(cuts, steps[a].from, steps[b].to) > ctx->char_height * span_width(broad, other) / 100)
        continue;
      if (std::none_of(suspects.begin() + singles, suspects.end(), [&](const Suspect &x) { return x.step == a; }))
        suspects.push_back({a, b, 0, seeds[n].marked && !lost_mark(broad), false, sure, n >= singles,
                            seeds[n].marked && lost_mark(broad), i});
    }
  }
  // Note 19: a very poor broad cell with both its neighbours, neither reading surely: a letter
  // broken at its join may leave a stroke in the poor cell ("stayed" read "staywf", the y's
  // right arm in the "ed" cell). A held word (note 21) keeps to its spans of two.
  for (size_t n = 0; n < singles && !held; ++n) {
    const size_t i = seeds[n].step;
    if (i == 0 || i + 1 >= steps.size() || !letters(i - 1) || !letters(i + 1)) continue;
    const CharCell *broad = cell_at(cells, steps[i].cell);
    if (broad->candidates.score[0] <= BROAD_SPAN_WORST || seeds[n].marked) continue;
    if (cell_at(cells, steps[i - 1].cell)->candidates.score[0] <= BROAD_SPAN_SURE ||
        cell_at(cells, steps[i + 1].cell)->candidates.score[0] <= BROAD_SPAN_SURE)
      continue;
    if (cell_span_width(cuts, steps[i - 1].from, steps[i + 1].to) > ctx->char_height * BROAD_THREE_SPAN_WIDTH / 100)
      continue;
    suspects.push_back({i - 1, i + 1, 0, false, false, false, false, false, i});
  }
  // Cells reading well as several letters come last, one word's worth at most.
  if (well.size() > BROAD_CELLS) well.resize(BROAD_CELLS);
  suspects.insert(suspects.end(), well.begin(), well.end());
  struct Reading {
    int cost;
    size_t chain;
    std::u16string parts;
    std::vector<int> pick;
  };
  for (const Suspect &u : suspects) {
    // The cells from u.step to u.last read as one span; a span of two has no cell of its own.
    Step s = steps[u.step];
    int whole_cost = cell_at(cells, s.cell)->candidates.score[0];
    if (u.last != u.step) {
      s.to = steps[u.last].to;
      s.cell = -1;
      s.length = steps[u.last].at + steps[u.last].length - s.at;
      for (size_t j = u.step + 1; j <= u.last; ++j) whole_cost += cell_at(cells, steps[j].cell)->candidates.score[0];
    }
    const int whole_letters = static_cast<int>(s.length);
    // A part of a cell no letter fits may read a little worse; a part of a cell read as accented
    // letters or ligatures must read surely (poor parts there are strokes of one letter), and so
    // must a part of a cell reading well, which no part can read better a letter than. The parts
    // of a span with a neighbour reading well must read well too.
    const int loose =
        std::min<int>(BROAD_PART_MOST, std::max<int>(BROAD_PART_SCORE, whole_cost * BROAD_PART_SHARE / 100));
    // Note 17: a cell read as accented letters that is wider than one letter holds several.
    const size_t marked_cell = u.last != u.step ? u.seed : u.step;
    const bool small_print = ctx->settings != nullptr && (ctx->settings->flags & LINE_MODE_SMALL_PRINT) != 0;
    const bool several = cell_span_width(cuts, steps[marked_cell].from, steps[marked_cell].to) * 100 >
                         ctx->char_height * BROAD_SPAN_JOIN;
    const bool strict = u.marked && (!several || small_print);
    const int part_limit = strict || u.well ? BROAD_MARKED_PART
                           : u.sure           ? BROAD_SURE_PART
                           : u.lost           ? std::min<int>(loose, BROAD_LOST_SCORE)
                                              : loose;
    // Note 16: a part read as one letter, its own best reading, may read worse still.
    const bool plain_limit = !strict && !u.well && !u.sure && !u.lost;
    const int letter_limit =
        plain_limit
            ? std::min<int>(BROAD_LETTER_MOST, std::max<int>(BROAD_PART_SCORE, whole_cost * BROAD_PART_SHARE / 100))
            : part_limit;
    const std::u16string own = text.substr(s.at, s.length);
    const int stroke_width = ctx->char_height * BROAD_STROKE_WIDTH / 100;
    // Letters a cell reading well offers itself are the dictionary's later choice ("tb" read "th").
    auto offered = [&](const std::u16string &parts) {
      if (!u.well) return false;
      const CharCell *c = cell_at(cells, s.cell);
      for (int k = 0; k < c->candidates.count; ++k)
        if (text_of(c, k) == parts) return true;
      return false;
    };
    std::vector<Split> splits;
    std::vector<std::pair<int, int>> joins;  // the left cut and the cell of each new cell between cuts
    std::vector<Chain> chains;
    std::vector<Reading> options;
    int taken = -1;
    bool unaccented = false;  // the word taken reads the other cells without their accents
    bool e_for_c = false;     // the word taken reads the other cells' c's as e (note 24)
    bool leave = false;       // the cell's own readings make the word: the word is left as it is
    // A span's word is looked up again with one other cell read by its second reading, a letter
    // close behind its best: the letter beside a cut-away one may read poorly itself ("r" read "c").
    // Note 25: a single broad cell's word with another cell that reads poorly itself, by a second
    // reading within the word choice's margin.
    std::vector<size_t> near;  // the steps of those cells
    size_t near_taken = 0;     // 1 + the index in near of the cell the word taken reads again
    const bool single = u.last == u.step;
    for (size_t i = 0; i < steps.size(); ++i) {
      const CharCell *c = cell_at(cells, steps[i].cell);
      if ((i >= u.step && i <= u.last) || c->candidates.count < 2 || plain_pick[i] != 0) continue;
      if (single && c->candidates.score[0] <= BROAD_POOR_SCORE) continue;
      const int margin = single ? int(WORD_CHOICE_MARGIN) : int(BROAD_NEAR_MARGIN);
      const std::u16string t = text_of(c, 1);
      if (c->candidates.score[1] - c->candidates.score[0] <= margin && t.size() == 1 && steps[i].length == 1 &&
          plain_letter(t[0]))
        near.push_back(i);
    }
    // Note 19: a held word's cells only through the chains the lattice holds.
    for (int stage = 0; stage < (held ? 1 : 2) && taken < 0 && !leave; ++stage) {
      if (stage == 1 && u.narrow) {
        // Note 15: a narrow cell's span cuts only its neighbour, when that is as wide as a broad
        // cell, and reads only the two cells each new cut makes.
        const size_t other = u.seed == u.step ? u.last : u.step;
        if (cell_span_width(cuts, steps[other].from, steps[other].to) < min_width) break;
        if (split_columns(&parts_ctx.context, cuts, cells, s.from, s.to, steps[other].from, steps[other].to,
                          BROAD_COLUMN_CUTS, &splits) != 0)
          return -1;
        if (splits.empty()) break;
      } else if (stage == 1) {
        // A cell reading surely as its letters, or no wider than two letters, holds them: new
        // cuts through it make no word.
        if (u.well && (whole_cost < BROAD_WELL_CUT_SCORE ||
                       cell_span_width(cuts, s.from, s.to) * 100 < ctx->char_height * BROAD_SPAN_JOIN))
          break;
        if (split_cell(&parts_ctx.context, cuts, cells, s.from, s.to, &splits, BROAD_PATH_CUTS, BROAD_KNOWN_CUTS) != 0)
          return -1;
        const int columns = u.well ? BROAD_WELL_COLUMN_CUTS : BROAD_COLUMN_CUTS;
        if (split_columns(&parts_ctx.context, cuts, cells, s.from, s.to, s.from, s.to, columns, &splits) != 0)
          return -1;
        if (splits.empty()) break;
        // Each new cut meets the cuts of the cell within a letter's width of it, so that a letter
        // between an old cut and a new one has its cell.
        std::vector<int> inside;
        for (int m = s.from; m != -1; m = pool_next(cuts, m)) {
          inside.push_back(m);
          if (m == s.to) break;
        }
        auto fresh = [&](int m) {
          return std::any_of(splits.begin(), splits.end(), [&](const Split &x) { return x.cut == m; });
        };
        auto has_cell = [&](int a, int b) {
          for (int c = cut_at(cuts, a)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut)
            if (cell_at(cells, c)->right_cut == b) return true;
          return false;
        };
        const int min_part = cut_min_part(ctx->char_height);
        // The path's cuts inside a span, between its cells.
        std::vector<size_t> middles;
        for (size_t j = u.step; j < u.last; ++j)
          middles.push_back(static_cast<size_t>(std::find(inside.begin(), inside.end(), steps[j].to) - inside.begin()));
        for (size_t a = 0; a < inside.size(); ++a)
          for (size_t b = a + 1; b < inside.size(); ++b) {
            const int l = inside[a], r = inside[b];
            // In a span, a letter may lie across a cut between its cells.
            const bool across = std::any_of(middles.begin(), middles.end(), [&](size_t m) { return a < m && b > m; });
            if (!(fresh(l) || fresh(r) || across) || (l == s.from && r == s.to && u.last == u.step)) continue;
            const int w = cell_span_width(cuts, l, r);
            const int widest = across || u.well ? ctx->char_height * BROAD_SPAN_JOIN / 100 : ctx->char_height;
            if (w > widest || w < 2 * min_part || has_cell(l, r)) continue;
            const int c = cell_make(cells, l, r);
            int got = 0;
            if (c < 0 || cell_recognise(&parts_ctx.context, cuts, cells, c, 0, cut_span_max_run(cuts, l, r), &got) < 0)
              return -1;
            cell_link_head(cuts, cells, l, c);
            joins.push_back({l, c});
          }
      }
      // The new parts that could join a chain, read in full.
      if (stage == 1) {
        if (read_parts_in_full(ctx, cuts, cells, splits, 0, letter_limit) != 0) return -1;
        for (const auto &j : joins)
          if (read_part_in_full(ctx, cuts, cells, j.second, letter_limit) != 0) return -1;
      }
      chains.clear();
      // A span's two cells may hold one letter: the cell across the whole span is a chain too.
      lattice_chains(cuts, cells, s.from, s.to, s.cell, &chains, BROAD_CHAINS, u.last != u.step ? 1 : 2);
      // One reading of each part: plain letters, each at most BROAD_PART_SCORE and within
      // BROAD_PART_MARGIN of the part's best, together cheaper a letter than the whole cell.
      options.clear();
      // A letter follows the span in the word: its last part may be an apostrophe (note 26).
      const bool letter_after = s.at + s.length < text.size() && plain_letter(text[s.at + s.length]);
      for (size_t x = 0; x < chains.size(); ++x) {
        const Chain &chain = chains[x];
        std::vector<int> pick;
        auto walk = [&](auto &&self, size_t q, int cost, const std::u16string &parts) -> void {
          if (options.size() >= BROAD_READINGS) return;
          if (q == chain.size()) {
            // A cut reads at most one letter fewer than the cell's reading ("ffl" for "ol").
            if ((u.well || cost * whole_letters < whole_cost * static_cast<int>(parts.size())) && parts != own &&
                parts.size() + 1 >= own.size())
              options.push_back({cost, x, parts, pick});
            return;
          }
          const CharCell *c = cell_at(cells, chain[q]);
          // A part of a cell reading well that is wider than one stroke is no stroke letter: the
          // stem and bowl of an h cut apart read "il".
          const bool wide = u.well && cell_span_width(cuts, c->left_cut, c->right_cut) > stroke_width;
          // Note 26: a narrow part between letters whose ink lies wholly above the small letters'
          // band is the word's apostrophe ("It's" with the mark read as a small t), whatever shape the
          // classifier gave it.
          if (q > 0 && q + 1 == chain.size() && letter_after && small.band() &&
              c->bottom < small.band_top && cell_span_width(cuts, c->left_cut, c->right_cut) <= stroke_width &&
              c->candidates.count > 0 && c->candidates.score[0] <= part_limit && text_of(c, 0) != u"'") {
            pick.push_back(kApostrophePick);
            self(self, q + 1, cost + c->candidates.score[0], parts + u'\'');
            pick.pop_back();
          }
          // Note 22: a part read best as an accented small letter whose ink stays at the small
          // letters' height reads its plain letter at that score, in place of the plain letter's
          // own reading behind it.
          const std::u16string best = text_of(c, 0);
          const char16_t plain_best = best.size() == 1 && small.holds(c) ? plain_of_accented(best[0]) : 0;
          for (int k = 0; k < c->candidates.count; ++k) {
            const int at = c->candidates.score[k];
            if (at > letter_limit || at - c->candidates.score[0] > BROAD_PART_MARGIN) continue;
            const std::u16string t = text_of(c, k);
            if (at > part_limit && (k > 0 || t.size() != 1)) continue;
            if (k == 0 && plain_best != 0) {
              pick.push_back(-1);
              self(self, q + 1, cost + at, parts + plain_best);
              pick.pop_back();
              continue;
            }
            if (plain_best != 0 && t.size() == 1 && t[0] == plain_best) continue;
            if (t.empty() || !std::all_of(t.begin(), t.end(), [](char16_t z) { return plain_letter(z); })) continue;
            if (wide && (t == u"i" || t == u"l" || t == u"I" || t == u"j")) continue;
            pick.push_back(k);
            self(self, q + 1, cost + at, parts + t);
            pick.pop_back();
            // Heavy print fills an i's gap to its dot: a part read f stands for an i as well.
            if (t == u"f") {
              pick.push_back(-1 - k);
              self(self, q + 1, cost + at, parts + u"i");
              pick.pop_back();
            }
          }
        };
        walk(walk, 0, 0, std::u16string());
      }
      // Cheapest a letter first.
      std::stable_sort(options.begin(), options.end(), [](const Reading &a, const Reading &b) {
        return a.cost * static_cast<int>(b.parts.size()) < b.cost * static_cast<int>(a.parts.size());
      });
      for (size_t p = 0; p < options.size() && p < NARROW_PAIR_LOOKUPS && taken < 0; ++p) {
        // Note 27: a held word gives way to another only for parts that read surely.
        if (held && options[p].cost > BROAD_MARKED_PART * static_cast<int>(options[p].parts.size())) continue;
        // The word as read around the parts, then with its other cells' accents set aside, then
        // with their c's read e (note 24).
        for (const std::u16string *around : {&text, &plain, &e_text}) {
          if (around != &text && *around == text) continue;
          const int found = is_word(around->substr(0, s.at) + options[p].parts + around->substr(s.at + s.length), true,
                                    options[p].parts.find(u'\'') != std::u16string::npos);
          if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
          if (found == 1) {
            taken = static_cast<int>(p);
            unaccented = around == &plain;
            e_for_c = around == &e_text;
            break;
          }
        }
        for (size_t v = 0; v < near.size() && taken < 0; ++v) {
          std::u16string word = text;
          word.replace(steps[near[v]].at, 1, text_of(cell_at(cells, steps[near[v]].cell), 1));
          const int found = is_word(word.substr(0, s.at) + options[p].parts + word.substr(s.at + s.length));
          if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
          if (found == 1) {
            taken = static_cast<int>(p);
            near_taken = v + 1;
          }
        }
        // The word the cell's own readings make is the dictionary's later choice: no cut.
        if (taken >= 0 && offered(options[taken].parts)) {
          taken = -1;
          leave = true;
          break;
        }
      }
    }
    // The new cells and cuts the chain taken does not pass leave the lattice, newest first.
    std::vector<int> on_chain;  // the cuts the chain passes
    if (taken >= 0) {
      on_chain.push_back(s.from);
      for (int c : chains[options[taken].chain]) on_chain.push_back(cell_at(cells, c)->right_cut);
    }
    auto passed = [&](int m) { return std::find(on_chain.begin(), on_chain.end(), m) != on_chain.end(); };
    for (size_t x = joins.size(); x-- > 0;) {
      const int l = joins[x].first, c = joins[x].second, r = cell_at(cells, c)->right_cut;
      if (!passed(l) || !passed(r)) unlink_newest(cuts, cells, l, c);
    }
    for (size_t x = splits.size(); x-- > 0;)
      if (!passed(splits[x].cut)) undo_split(cuts, cells, splits[x].from, splits[x]);
    if (leave) return 0;
    if (taken < 0) continue;
    const Chain &chain = chains[options[taken].chain];
    // The parts read as the word needs them, not as their images alone would: the shape base is
    // not to teach those readings to other cells.
    for (size_t q = 0; q < chain.size(); ++q) {
      CharCell *part = cell_at(cells, chain[q]);
      const int pick = options[taken].pick[q];
      if (pick >= 0) {
        put_first(part, pick);
      } else if (pick == kApostrophePick) {
        read_as(part, text_of(part, 0), u'\'');
      } else {
        const std::u16string t = text_of(part, -1 - pick);
        read_as(part, t, t == u"f" ? u'i' : plain_of_accented(t[0]));
      }
      part->apart = 1;
      cut_at(cuts, part->left_cut)->path_next = part->right_cut;
    }
    if (near_taken > 0) put_first(cell_at(cells, steps[near[near_taken - 1]].cell), 1);
    for (size_t i = 0; unaccented && i < steps.size(); ++i)
      if ((i < u.step || i > u.last) && plain_pick[i] > 0) put_first(cell_at(cells, steps[i].cell), plain_pick[i]);
    for (size_t i = 0; e_for_c && i < steps.size(); ++i)
      if ((i < u.step || i > u.last) && e_pick[i] > 0) put_first(cell_at(cells, steps[i].cell), e_pick[i]);
    return 1;
  }
  return 0;
}

// Note 20: whether a cell reads one upright stroke: l, I, 1, L, i, a bar or the bare stroke code.
bool upright_stroke(const CharCell *c) {
  static const std::u16string kStrokes = u"\u0001lI1Li|!\u00A1";
  const std::u16string best = text_of(c, 0);
  return best.size() == 1 && kStrokes.find(best[0]) != std::u16string::npos;
}

// Note 20: two neighbouring path cells each read as an upright stroke standing at the small
// letters' height are the halves of one broken letter ("u" of "harbour" read "lL"): the cell
// across both is read, and its reading as a small letter of x-height that makes the word a
// dictionary word is taken. Answers 1 when the path changed, 0, or -1 after reporting.
template <class IsWord>
int join_strokes(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, const std::vector<Step> &steps,
                 const std::u16string &text, const SmallLetters &small, IsWord &&is_word) {
  if (!small.band()) return 0;
  auto low_stroke = [&](const CharCell *c) { return upright_stroke(c) && small.holds(c); };
  const UnmarkedContext parts_ctx(ctx);
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    const CharCell *a = cell_at(cells, steps[i].cell), *b = cell_at(cells, steps[i + 1].cell);
    if (!low_stroke(a) || !low_stroke(b)) continue;
    const int from = steps[i].from, to = steps[i + 1].to;
    if (cell_span_width(cuts, from, to) > ctx->char_height) continue;
    int joined = -1;
    bool made = false;
    for (int c = cut_at(cuts, from)->first_cell; c != -1 && joined < 0; c = cell_at(cells, c)->next_at_cut)
      if (cell_at(cells, c)->right_cut == to && !cell_is_noise(cell_at(cells, c))) joined = c;
    if (joined < 0) {
      joined = cell_make(cells, from, to);
      int got = 0;
      if (joined < 0 ||
          cell_recognise(&parts_ctx.context, cuts, cells, joined, 0, cut_span_max_run(cuts, from, to), &got) < 0)
        return -1;
      cell_link_head(cuts, cells, from, joined);
      if (read_part_in_full(ctx, cuts, cells, joined, BROAD_LETTER_MOST) != 0) return -1;
      made = true;
    }
    CharCell *c = cell_at(cells, joined);
    int taken = -1;
    for (int k = 0; k < c->candidates.count && taken < 0; ++k) {
      if (c->candidates.score[k] > BROAD_LETTER_MOST) break;
      const std::u16string t = text_of(c, k);
      if (t.size() != 1 || t[0] >= 0x80 || std::strchr(kSmallOnly, static_cast<char>(t[0])) == nullptr) continue;
      const size_t at = steps[i].at, length = steps[i].length + steps[i + 1].length;
      const int found = is_word(text.substr(0, at) + t + text.substr(at + length));
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) taken = k;
    }
    if (taken < 0) {
      if (made) unlink_newest(cuts, cells, from, joined);
      continue;
    }
    put_first(c, taken);
    c->apart = 1;
    cut_at(cuts, from)->path_next = to;
    return 1;
  }
  return 0;
}

// The pass of path_split_narrow_pairs; `depth` 1 inside a tall cell's own chain (note 12).
int split_pass(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int depth) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr) return -1;
  if (ctx->lexicon == nullptr || ctx->image == nullptr) return 0;
  const UnmarkedContext parts_ctx(ctx);
  const LexiconCalls *lex = word_path_lexicon();
  // The chosen path, its text and the suspect cells.
  std::vector<Step> steps;
  std::u16string text;
  int guard = pool_count(cuts);
  for (int k = pool_first(cuts); k != -1 && guard-- >= 0;) {
    const int e = cut_at(cuts, k)->path_next;
    if (e == -1) break;
    const int cell = cell_to(cuts, cells, k, e);
    if (cell == -1) return 0;
    const CharCell *c = cell_at(cells, cell);
    if (!cell_is_noise(c)) {
      if (c->candidates.count <= 0) return 0;
      const std::u16string t = text_of(c, 0);
      steps.push_back({k, e, cell, text.size(), t.size()});
      text += t;
    }
    k = e;
  }
  if (steps.empty() || text.size() >= WORD_CHOICE_MAX_CODES) return 0;
  if (!std::any_of(text.begin(), text.end(), [](char16_t x) { return small_letter(x); })) return 0;
  // `made` for a word made of other readings: one the dictionary holds only capitalised is not
  // made with a small initial ("barbour" of "Barbour"), as in the dictionary's word choice.
  auto is_word = [&](const std::u16string &whole, bool made = true, bool quoted = false) {
    // Note 7: the word's core, without its leading and trailing marks. Note 26: a word made with
    // an apostrophe is looked up past an opening quote of any form too ("\u00ABIt's").
    size_t from = 0;
    while (quoted && from < whole.size() &&
           (whole[from] == 0xAB || whole[from] == 0x2018 || whole[from] == 0x201C || whole[from] == 0x201E))
      ++from;
    const std::u16string w = dictionary_core(whole.substr(from));
    return w.empty() ? 0 : lexicon_holds_text(lex, ctx->lexicon, w, made ? 1 : 0);
  };
  // Whether the word's own text is a dictionary word: 1, 0, -1 after a failed look-up. Note 18:
  // a short word the word values call rare is none, outside small print.
  auto word_known = [&]() {
    const int held = is_word(text, false);
    const bool small_print = ctx->settings != nullptr && (ctx->settings->flags & LINE_MODE_SMALL_PRINT) != 0;
    return held != 1 || small_print ? held : lexicon_drop_rare_short(lex, ctx->lexicon, dictionary_core(text), held);
  };
  int band_top = 0, band_bottom = 0;
  bool band = false;
  int known = -2;  // whether the word's own text is a dictionary word; -2 not asked yet
  // The cells of notes 2, 5 and 8 first, then those of note 10 (tall readings), each kind in the
  // word's order.
  std::vector<size_t> suspects, tall_suspects;
  for (size_t i = 0; i < steps.size() && suspects.size() < NARROW_PAIR_CELLS; ++i) {
    const CharCell *c = cell_at(cells, steps[i].cell);
    const int code = single_code(c);
    // Note 8: a capital after a small letter, where touching narrow letters often read B, H or U.
    // Note 9: or after an inner I ("wIB").
    const size_t at = steps[i].at;
    const bool inner_capital = capital_letter(code) && at > 0 &&
                               (small_letter(text[at - 1]) ||
                                (text[at - 1] == 'I' && inner_i(text, 0, at) != std::u16string::npos));
    const bool small_only = code != 0 && code < 0x80 && std::strchr(kSmallOnly, code) != nullptr;
    // Note 10: any other reading of letters or figures that is not one stroke; such a cell is
    // suspect when its ink reaches the ascenders (its bottom is not asked: descenders are many).
    const bool tall = !small_only && !inner_capital && pair_lookalike(text_of(c, 0));
    // Note 23: two strokes read as a double quote.
    const bool quoted = !small_only && !inner_capital && !tall && quote_strokes(c);
    if (!small_only && !inner_capital && !tall && !quoted) continue;
    if (!band) {
      if (line_small_band(ctx->image, ctx->rows, ctx->words_per_row, &band_top, &band_bottom) != 0) return 0;
      band = true;
    }
    bool suspect = small_only && narrow_pair_suspect(code, c->top, c->bottom, band_top, band_bottom) == 1;
    const bool tall_reach = (tall && reaches_out(c->top, band_bottom, band_top, band_bottom)) ||
                            (quoted && on_the_line(c, band_top, band_bottom));
    if (!suspect && (code == 'm' || inner_capital || tall_reach)) {
      // Notes 5, 8 and 10: in a word the dictionary does not hold.
      if (known == -2) {
        if (lex->ready(ctx->lexicon) != 1) return 0;
        known = word_known();
        if (known < 0) return fail(LR_ERR_DICT_LOOKUP);
      }
      suspect = known == 0;
    }
    if (suspect) (tall || quoted ? tall_suspects : suspects).push_back(i);
  }
  // Note 12: inside a tall cell's own chain only the cells of notes 2, 5 and 8 are tried.
  if (depth > 0) tall_suspects.clear();
  if (tall_suspects.size() > NARROW_PAIR_CELLS) tall_suspects.resize(NARROW_PAIR_CELLS);
  const size_t tall_from = suspects.size();
  suspects.insert(suspects.end(), tall_suspects.begin(), tall_suspects.end());
  if (lex->ready(ctx->lexicon) != 1) return 0;
  for (size_t n = 0; n < suspects.size(); ++n) {
    const size_t i = suspects[n];
    const Step &s = steps[i];
    const bool tall_cell = n >= tall_from;
    if (n == tall_from) {
      // Note 10: the cells' own readings first, as the dictionary's choice takes them.
      const int mode = ctx->settings != nullptr && (ctx->settings->flags & LINE_MODE_SMALL_PRINT) != 0
                           ? PATH_MODE_SMALL_PRINT
                           : 0;
      const int chose = path_choose_dictionary_word(ctx->lexicon, cuts, cells, mode, WORD_CHOICE_MARGIN,
                                                    WORD_CHOICE_SHORT_MARGIN);
      if (chose != 0) return chose < 0 ? fail(LR_ERR_DICT_LOOKUP) : 1;
    }
    // Note 6: the chains the lattice holds already, and new cuts.
    std::vector<Chain> chains;
    lattice_chains(cuts, cells, s.from, s.to, s.cell, &chains);
    std::vector<Split> splits;
    // Note 2: the parts' readings, cheapest first; the index of the reading taken among `options`,
    // -1 for none, -2 after a failed look-up.
    std::vector<Option> options;
    // Note 9: the step whose inner I the word taken needs read otherwise, and that reading.
    size_t other = steps.size();
    char16_t other_reading = 0;
    auto word_with = [&](const std::u16string &parts) {
      const std::u16string w = text.substr(0, s.at) + parts + text.substr(s.at + s.length);
      int found = is_word(w);
      for (size_t j = 0; found == 0 && j < steps.size(); ++j) {
        if (j == i) continue;
        const size_t from = j < i ? steps[j].at : steps[j].at + parts.size() - s.length;
        if (tall_cell && stroke_l(cell_at(cells, steps[j].cell)) > 0) {
          // Note 11: a stroke beside the parts read l.
          found = is_word(w.substr(0, from) + u"l" + w.substr(from + steps[j].length));
          if (found != 0) {
            other = j;
            other_reading = 0;
            break;
          }
        }
        const size_t x = inner_i(w, from, from + steps[j].length);
        if (x == std::u16string::npos) continue;
        for (char16_t r : kInnerIReadings) {
          std::u16string v = w;
          v[x] = r;
          found = is_word(v);
          if (found != 0) {
            other = j;
            other_reading = r;
            break;
          }
        }
      }
      return found;
    };
    auto choose = [&](size_t first) {
      options.clear();
      // Note 10: a tall cell's chain reads its cells nearly as they read best.
      const int margin = tall_cell ? NARROW_CHAIN_MARGIN : NARROW_PIECE_SCORE;
      for (size_t x = first; x < chains.size(); ++x) chain_options(cells, chains[x], x, margin, tall_cell, &options);
      std::stable_sort(options.begin(), options.end(),
                       [](const Option &x, const Option &y) { return x.cost < y.cost; });
      for (size_t p = 0; p < options.size() && p < NARROW_PAIR_LOOKUPS; ++p) {
        std::u16string parts;
        const Chain &chain = chains[options[p].chain];
        for (size_t q = 0; q < chain.size(); ++q) {
          const CharCell *part = cell_at(cells, chain[q]);
          parts += tall_cell ? reading_text(part, options[p].reading[q]) : text_of(part, options[p].reading[q]);
        }
        if (tall_cell && !narrow_mend(text.substr(s.at, s.length), parts)) continue;
        const int found = word_with(parts);
        if (found != 0) return found < 0 ? -2 : static_cast<int>(p);
      }
      return -1;
    };
    // The lattice's own chains first; new cuts only when they make no word.
    const size_t held = chains.size();
    int taken = choose(0);
    if (taken == -1) {
      if (split_cell(&parts_ctx.context, cuts, cells, s.from, s.to, &splits) != 0 ||
          read_parts_in_full(ctx, cuts, cells, splits, 0, NARROW_PIECE_SCORE) != 0)
        return -1;
      for (const Split &x : splits) chains.push_back({x.left, x.right});
      if (!splits.empty()) taken = choose(held);
    }
    if (taken == -2) return fail(LR_ERR_DICT_LOOKUP);
    // Note 5: an m read as a whole "rn" where no cut shows the pair.
    if (taken < 0 && single_code(cell_at(cells, s.cell)) == 'm' && rn_allowed()) {
      const int found = is_word(text.substr(0, s.at) + u"rn" + text.substr(s.at + s.length));
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) {
        static const uint16_t kM[] = {'m', 0}, kRn[] = {'r', 'n', 0};
        CharCell *c = cell_at(cells, s.cell);
        cell_add_rn_variant(&c->candidates, kM, kRn);
        int rn = -1;
        for (int k = 0; k < c->candidates.count && rn < 0; ++k)
          if (text_of(c, k) == u"rn") rn = k;
        if (rn > 0) {
          for (size_t x = splits.size(); x-- > 0;) undo_split(cuts, cells, s.from, splits[x]);
          put_first(c, rn);
          return 1;
        }
      }
    }
    // Note 4: the new cuts not taken leave the lattice, newest first.
    const size_t kept = taken < 0 ? chains.size() : options[taken].chain;
    for (size_t x = splits.size(); x-- > 0;)
      if (held + x != kept) undo_split(cuts, cells, s.from, splits[x]);
    // Note 12: a tall cell of several letters whose chains and cuts made no word is read again
    // through the chain that spells its own text, where each of its cells is a suspect itself.
    if (taken < 0 && tall_cell && depth == 0 && s.length > 1) {
      const std::u16string own = text.substr(s.at, s.length);
      for (size_t x = 0; x < held; ++x) {
        std::u16string spelt;
        for (int c : chains[x]) spelt += text_of(cell_at(cells, c), 0);
        if (spelt != own) continue;
        std::vector<int16_t> saved;
        for (int c : chains[x]) {
          CutRecord *k = cut_at(cuts, cell_at(cells, c)->left_cut);
          saved.push_back(k->path_next);
          k->path_next = cell_at(cells, c)->right_cut;
        }
        const int again = split_pass(ctx, cuts, cells, depth + 1);
        if (again != 0) return again;
        for (size_t q = 0; q < saved.size(); ++q)
          cut_at(cuts, cell_at(cells, chains[x][q])->left_cut)->path_next = saved[q];
        break;
      }
    }
    if (taken < 0) continue;
    // The path goes through the chain taken, each part's reading first.
    const Chain &chain = chains[kept];
    for (size_t q = 0; q < chain.size(); ++q) {
      CharCell *part = cell_at(cells, chain[q]);
      const int k = options[taken].reading[q];
      if (!tall_cell || k != stroke_l(part) || !read_stroke_l(part)) put_first(part, k);
      cut_at(cuts, part->left_cut)->path_next = part->right_cut;
    }
    if (other < steps.size() && other_reading == 0) read_stroke_l(cell_at(cells, steps[other].cell));
    else if (other < steps.size()) read_inner_i(cell_at(cells, steps[other].cell), other_reading);
    return 1;
  }
  // Note 9: an inner I read l or i where that alone makes the word.
  for (const Step &s : steps) {
    const size_t x = inner_i(text, s.at, s.at + s.length);
    if (x == std::u16string::npos) continue;
    if (known == -2) {
      known = word_known();
      if (known < 0) return fail(LR_ERR_DICT_LOOKUP);
    }
    if (known != 0) return 0;
    for (char16_t r : kInnerIReadings) {
      std::u16string v = text;
      v[x] = r;
      const int found = is_word(v);
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) return read_inner_i(cell_at(cells, s.cell), r) ? 1 : 0;
    }
  }
  if (depth > 0) return 0;
  if (known == -2) {
    known = word_known();
    if (known < 0) return fail(LR_ERR_DICT_LOOKUP);
  }
  // Note 21: small print's held words with a cell no reading fits.
  const bool small_print = ctx->settings != nullptr && (ctx->settings->flags & LINE_MODE_SMALL_PRINT) != 0;
  if (known != 0 && !(known == 1 && small_print)) return 0;
  if (!band && line_small_band(ctx->image, ctx->rows, ctx->words_per_row, &band_top, &band_bottom) != 0)
    band_top = band_bottom = 0;
  const SmallLetters small = small_letters(cells, steps, band_top, band_bottom);
  if (known == 1) return broad_cells(ctx, cuts, cells, steps, text, small, is_word, true);
  // Note 20: two strokes at the small letters' height read as one letter.
  const int joined = join_strokes(ctx, cuts, cells, steps, text, small, is_word);
  if (joined != 0) return joined;
  return broad_cells(ctx, cuts, cells, steps, text, small, is_word);
}

}  // namespace

extern "C" int path_split_narrow_pairs(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells) {
  return split_pass(ctx, cuts, cells, 0);
}
