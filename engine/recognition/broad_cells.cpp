/*
 * broad_cells.cpp: broad cells of a word the dictionary does not hold, whose letters read poorly,
 * mended by cutting them again.
 *
 *   broad_cells, in named steps: word_read_by, broad_suspects, broad_span, near_cells, cut_narrow_span,
 *   cut_span, span_readings, choose_reading, drop_new_cuts, take_chain; span_may_make_word
 *
 * Notes (numbered across narrow_pairs.cpp and this file; narrow_pairs_tools.h holds the helpers
 * both share)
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
 * 19. A letter broken at its join may leave a stroke in the cell on either side of a very poor
 *     broad cell: the y of "stayed" lost its right arm to the "ed" read "w" at 208, so that
 *     neither span of two cells holds "ed". A broad cell reading worse than BROAD_SPAN_WORST, not
 *     read as accented letters, is read in a span with both its neighbours when neither reads
 *     surely (BROAD_SPAN_SURE) and the three are at most BROAD_THREE_SPAN_WIDTH hundredths of the
 *     character height wide, after the spans of two; new cells may lie across either cut between
 *     its cells, and its parts must read better a letter than its three cells together.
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
 *     Print thresholded at a low resolution (LINE_MODE_THRESHOLDED) is not cut anew either: its
 *     letters are broken into strokes, and nearly every word has broad cells that read poorly;
 *     on thresholded pages at 120 dpi new cuts changed a word 9 times in 2,685, for 3 % of the
 *     processor time, and the text read without them was as good (with the second readings of
 *     line_recognition.cpp note 5: characters 44.88 to 44.85 %, words 14.49 to 14.51 %).
 * 22. A part of a broken letter may read best as an accented letter: the u of "bought" and of
 *     "quay", its right stem apart from its bowl, read "\u00FB" at 36 and 12 across the span of
 *     note 13, its plain u far behind (184). An accent stands above the small letters (a cedilla
 *     below them); a part whose ink stays at the small letters' height, as note 20 measures it,
 *     holds none. In note 13's chains such a part read best as an accented small letter (not an
 *     i's: a stroke without its dot is no i) reads its plain letter at the accented letter's
 *     score, in place of the plain letter's own reading; a chain taken puts that letter first.
 *     A part reaching above the small letters keeps its accent.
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
 * 28. The dictionary only looks at a word's core of ASCII letters and inner apostrophes, small
 *     after its first letter or all capitals (dictionary_core), and a span's chains only ever read
 *     letters (an apostrophe before a letter among them). Where a code that stays inside the core
 *     whatever the span reads is a figure, a mark or a letter beyond ASCII, or where a capital
 *     after the core's first code stands beside a small letter, no reading of the span makes a
 *     word, with the word as read, its other cells' accents set aside, their c's read e, or any
 *     near cell read by its second reading (span_may_make_word). Such a span is not read: on the
 *     real-document pages a quarter of the broad cells stood in such words ("dLsc\\St.\\"), and
 *     cutting them anew and reading their parts cost a fifth of the pass.
 */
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
#include "engine/recognition/narrow_pairs_tools.h"
#include "engine/recognition/pass_counts.h"

using namespace narrow_pairs_tools;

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

// Note 22: the letter an accented small letter stands for when its ink has no room for an accent
// ("u" for a "\u00FB" read from a broken u), 0 for any other code. The i's accents are left out
// (the shared table gives them the dotless i): a stroke without its dot is no i. The table holds
// no c cedilla, whose mark hangs below the small letters as an accent stands above them.
char16_t plain_of_accented(char16_t x) {
  if (x == 0x00E7) return u'c';
  const int base = x >= 0xE0 && x <= 0xFF ? accent_base(x) : 0;
  return base >= 'a' && base <= 'z' ? static_cast<char16_t>(base) : 0;
}

// Note 13: a cell, or a span of path cells read as one, that may hold letters read poorly.
struct Suspect {
  size_t step, last;
  int per_letter;
  bool marked;  // the cell reads only accented letters or ligatures
  bool well;    // the cell reads well as several letters
  bool sure = false;    // a span with a neighbour that reads well: its parts must read well too
  bool narrow = false;  // a span with a narrow cell reading poorly: new cuts in its neighbour only
  bool lost = false;    // a span with a cell read as marks that no reading fits (note 14)
  size_t seed = 0;      // the narrow cell of a narrow span (note 15)
};

// The word with its cells read by `pick`'s reading where it names one (*picks, 0 where the cell
// keeps its own).
std::u16string word_read_by(RecordPool *cells, const std::vector<Step> &steps, const std::u16string &text,
                            int (*pick)(const CharCell *), std::vector<int> &picks) {
  std::u16string made = text;
  picks.assign(steps.size(), 0);
  for (size_t i = 0; i < steps.size(); ++i) {
    const CharCell *c = cell_at(cells, steps[i].cell);
    picks[i] = pick(c);
    if (picks[i] > 0) made.replace(steps[i].at, steps[i].length, text_of(c, picks[i]));
  }
  return made;
}

// Notes 13 to 15, 19 and 21: the cells and spans of the word on `steps` that may hold letters read
// poorly, in the order they are tried: the poorest broad cells, spans of a broad or narrow poor
// cell with a neighbour of letters, spans of three about a very poor cell, then cells reading
// well as several letters. A held word (note 21) offers only cells no reading fits.
std::vector<Suspect> broad_suspects(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells,
                                    const std::vector<Step> &steps, const std::u16string &text, int min_width,
                                    bool held) {
  std::vector<Suspect> suspects, well;
  std::vector<Suspect> narrow_poor;  // narrower cells reading one letter poorly: read in spans only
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
  return suspects;
}

// Note 13: a suspect read as one span: its step over the path (a span of two has no cell of its
// own), its cell's or cells' cost and letters, and how well its parts must read.
struct BroadSpan {
  Step s;
  int whole_cost = 0;
  int whole_letters = 0;
  int part_limit = 0;    // the worst score of a part's reading
  int letter_limit = 0;  // the worst score of a part read as one letter, its own best reading
  int stroke_width = 0;  // the widest part that may read a stroke letter
  std::u16string own;    // the text the span reads now
};

// Notes 13, 16 and 17: the span of suspect u and the limits of its parts' readings.
BroadSpan broad_span(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, const std::vector<Step> &steps,
                     const std::u16string &text, const Suspect &u) {
  BroadSpan span;
  Step &s = span.s;
  s = steps[u.step];
  span.whole_cost = cell_at(cells, s.cell)->candidates.score[0];
  if (u.last != u.step) {
    s.to = steps[u.last].to;
    s.cell = -1;
    s.length = steps[u.last].at + steps[u.last].length - s.at;
    for (size_t j = u.step + 1; j <= u.last; ++j) span.whole_cost += cell_at(cells, steps[j].cell)->candidates.score[0];
  }
  span.whole_letters = static_cast<int>(s.length);
  // A part of a cell no letter fits may read a little worse; a part of a cell read as accented
  // letters or ligatures must read surely (poor parts there are strokes of one letter), and so
  // must a part of a cell reading well, which no part can read better a letter than. The parts
  // of a span with a neighbour reading well must read well too.
  const int loose =
      std::min<int>(BROAD_PART_MOST, std::max<int>(BROAD_PART_SCORE, span.whole_cost * BROAD_PART_SHARE / 100));
  // Note 17: a cell read as accented letters that is wider than one letter holds several.
  const size_t marked_cell = u.last != u.step ? u.seed : u.step;
  const bool small_print = ctx->settings != nullptr && (ctx->settings->flags & LINE_MODE_SMALL_PRINT) != 0;
  const bool several = cell_span_width(cuts, steps[marked_cell].from, steps[marked_cell].to) * 100 >
                       ctx->char_height * BROAD_SPAN_JOIN;
  const bool strict = u.marked && (!several || small_print);
  span.part_limit = strict || u.well ? BROAD_MARKED_PART
                    : u.sure         ? BROAD_SURE_PART
                    : u.lost         ? std::min<int>(loose, BROAD_LOST_SCORE)
                                     : loose;
  // Note 16: a part read as one letter, its own best reading, may read worse still.
  const bool plain_limit = !strict && !u.well && !u.sure && !u.lost;
  span.letter_limit =
      plain_limit
          ? std::min<int>(BROAD_LETTER_MOST, std::max<int>(BROAD_PART_SCORE, span.whole_cost * BROAD_PART_SHARE / 100))
          : span.part_limit;
  span.own = text.substr(s.at, s.length);
  span.stroke_width = ctx->char_height * BROAD_STROKE_WIDTH / 100;
  return span;
}

// Note 25: the steps of the word's other cells whose second reading, one letter, lies close behind
// their best (within the word choice's margin for a single cell, BROAD_NEAR_MARGIN for a span): the
// letter beside a cut-away one may read poorly itself ("r" read "c"). A single cell's word looks
// only at cells that read poorly.
std::vector<size_t> near_cells(RecordPool *cells, const std::vector<Step> &steps, const Suspect &u,
                               const std::vector<int> &plain_pick) {
  std::vector<size_t> near;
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
  return near;
}

// The new cuts and cells of a span cut again: each new cut (Split) and each new cell between cuts
// (its left cut and its cell).
struct NewCuts {
  std::vector<Split> splits;
  std::vector<std::pair<int, int>> joins;
};

// Note 15: a narrow cell's span cuts only its neighbour, when that is as wide as a broad cell, and
// reads only the two cells each new cut makes. Answers 1 with new cuts, 0 with none, -1 after
// reporting.
int cut_narrow_span(const SegmentContext *parts, RecordPool *cuts, RecordPool *cells, const std::vector<Step> &steps,
                    const Suspect &u, const Step &s, int min_width, NewCuts *made) {
  const size_t other = u.seed == u.step ? u.last : u.step;
  if (cell_span_width(cuts, steps[other].from, steps[other].to) < min_width) return 0;
  if (split_columns(parts, cuts, cells, s.from, s.to, steps[other].from, steps[other].to, BROAD_COLUMN_CUTS,
                    &made->splits) != 0)
    return -1;
  return made->splits.empty() ? 0 : 1;
}

// Note 13: the span's image cut again along paths of least ink and at its valley columns; each new
// cut meets the cuts of the span within a letter's width of it (across a cut between a span's
// cells too), so that a letter between an old cut and a new one has its cell. A cell reading surely
// as its letters, or no wider than two letters, holds them: new cuts through it make no word.
// Answers 1 with new cuts, 0 with none, -1 after reporting.
int cut_span(const SegmentContext *ctx, const SegmentContext *parts, RecordPool *cuts, RecordPool *cells,
             const std::vector<Step> &steps, const Suspect &u, const BroadSpan &span, NewCuts *made) {
  const Step &s = span.s;
  if (u.well && (span.whole_cost < BROAD_WELL_CUT_SCORE ||
                 cell_span_width(cuts, s.from, s.to) * 100 < ctx->char_height * BROAD_SPAN_JOIN))
    return 0;
  if (split_cell(parts, cuts, cells, s.from, s.to, &made->splits, BROAD_PATH_CUTS, BROAD_KNOWN_CUTS) != 0) return -1;
  const int columns = u.well ? BROAD_WELL_COLUMN_CUTS : BROAD_COLUMN_CUTS;
  if (split_columns(parts, cuts, cells, s.from, s.to, s.from, s.to, columns, &made->splits) != 0) return -1;
  if (made->splits.empty()) return 0;
  std::vector<int> inside;
  for (int m = s.from; m != -1; m = pool_next(cuts, m)) {
    inside.push_back(m);
    if (m == s.to) break;
  }
  auto fresh = [&](int m) {
    return std::any_of(made->splits.begin(), made->splits.end(), [&](const Split &x) { return x.cut == m; });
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
      if (c < 0 || cell_recognise(parts, cuts, cells, c, 0, cut_span_max_run(cuts, l, r), &got) < 0) return -1;
      cell_link_head(cuts, cells, l, c);
      made->joins.push_back({l, c});
    }
  return 1;
}

// Note 13: one reading of each part of a chain, what it costs, and how each part reads (a
// reading's index, kApostrophePick, or -1 - k for reading k read as its plain letter or an i).
struct PartsReading {
  int cost;
  size_t chain;
  std::u16string parts;
  std::vector<int> pick;
};

// Notes 13, 16, 22 and 26: the readings of the chains over the span, one reading of each part:
// plain letters, each within the span's limits and BROAD_PART_MARGIN of the part's best, together
// cheaper a letter than the whole cell (any, for a cell reading well), other than the span's own
// text and at most one letter shorter; cheapest a letter first, BROAD_READINGS at most.
std::vector<PartsReading> span_readings(RecordPool *cuts, RecordPool *cells, const std::vector<Chain> &chains,
                                        const Suspect &u, const BroadSpan &span, const std::u16string &text,
                                        const SmallLetters &small) {
  const Step &s = span.s;
  std::vector<PartsReading> options;
  // A letter follows the span in the word: its last part may be an apostrophe (note 26).
  const bool letter_after = s.at + s.length < text.size() && plain_letter(text[s.at + s.length]);
  for (size_t x = 0; x < chains.size(); ++x) {
    const Chain &chain = chains[x];
    std::vector<int> pick;
    auto walk = [&](auto &&self, size_t q, int cost, const std::u16string &parts) -> void {
      if (options.size() >= BROAD_READINGS) return;
      if (q == chain.size()) {
        // A cut reads at most one letter fewer than the cell's reading ("ffl" for "ol").
        if ((u.well || cost * span.whole_letters < span.whole_cost * static_cast<int>(parts.size())) &&
            parts != span.own && parts.size() + 1 >= span.own.size())
          options.push_back({cost, x, parts, pick});
        return;
      }
      const CharCell *c = cell_at(cells, chain[q]);
      // A part of a cell reading well that is wider than one stroke is no stroke letter: the
      // stem and bowl of an h cut apart read "il".
      const bool wide = u.well && cell_span_width(cuts, c->left_cut, c->right_cut) > span.stroke_width;
      // Note 26: a narrow part between letters whose ink lies wholly above the small letters'
      // band is the word's apostrophe ("It's" with the mark read as a small t), whatever shape the
      // classifier gave it.
      if (q > 0 && q + 1 == chain.size() && letter_after && small.band() && c->bottom < small.band_top &&
          cell_span_width(cuts, c->left_cut, c->right_cut) <= span.stroke_width && c->candidates.count > 0 &&
          c->candidates.score[0] <= span.part_limit && text_of(c, 0) != u"'") {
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
        if (at > span.letter_limit || at - c->candidates.score[0] > BROAD_PART_MARGIN) continue;
        const std::u16string t = text_of(c, k);
        if (at > span.part_limit && (k > 0 || t.size() != 1)) continue;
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
  std::stable_sort(options.begin(), options.end(), [](const PartsReading &a, const PartsReading &b) {
    return a.cost * static_cast<int>(b.parts.size()) < b.cost * static_cast<int>(a.parts.size());
  });
  return options;
}

// The word a span's readings make: the reading taken (-1 none), whether the word taken reads the
// other cells without their accents or their c's as e (note 24), which near cell it reads again
// (1 + its index in the near cells, 0 none), and whether the cell's own readings make the word.
struct BroadChoice {
  int taken = -1;
  bool unaccented = false;
  bool e_for_c = false;
  size_t near_taken = 0;
  bool leave = false;
};

// Notes 13, 24, 25 and 27: the first of the span's readings (NARROW_PAIR_LOOKUPS at most) that makes
// a dictionary word, with the word as read around the parts, then with its other cells' accents
// set aside (`plain`), then with their c's read e (`e_text`), then with one near cell read by its
// second reading. A word the cell's own readings make (a cell reading well) is left to the
// dictionary's later choice. Answers 0, or -1 after reporting a failed lookup.
template <class IsWord>
int choose_reading(RecordPool *cells, const std::vector<Step> &steps, const std::u16string &text,
                   const std::u16string &plain, const std::u16string &e_text, const std::vector<PartsReading> &options,
                   const std::vector<size_t> &near, const Suspect &u, const Step &s, bool held, IsWord &is_word,
                   BroadChoice *choice) {
  // Letters a cell reading well offers itself are the dictionary's later choice ("tb" read "th").
  auto offered = [&](const std::u16string &parts) {
    if (!u.well) return false;
    const CharCell *c = cell_at(cells, s.cell);
    for (int k = 0; k < c->candidates.count; ++k)
      if (text_of(c, k) == parts) return true;
    return false;
  };
  for (size_t p = 0; p < options.size() && p < NARROW_PAIR_LOOKUPS && choice->taken < 0; ++p) {
    // Note 27: a held word gives way to another only for parts that read surely.
    if (held && options[p].cost > BROAD_MARKED_PART * static_cast<int>(options[p].parts.size())) continue;
    for (const std::u16string *around : {&text, &plain, &e_text}) {
      if (around != &text && *around == text) continue;
      const int found = is_word(around->substr(0, s.at) + options[p].parts + around->substr(s.at + s.length), true,
                                options[p].parts.find(u'\'') != std::u16string::npos);
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) {
        choice->taken = static_cast<int>(p);
        choice->unaccented = around == &plain;
        choice->e_for_c = around == &e_text;
        break;
      }
    }
    for (size_t v = 0; v < near.size() && choice->taken < 0; ++v) {
      std::u16string word = text;
      word.replace(steps[near[v]].at, 1, text_of(cell_at(cells, steps[near[v]].cell), 1));
      const int found = is_word(word.substr(0, s.at) + options[p].parts + word.substr(s.at + s.length));
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) {
        choice->taken = static_cast<int>(p);
        choice->near_taken = v + 1;
      }
    }
    // The word the cell's own readings make is the dictionary's later choice: no cut.
    if (choice->taken >= 0 && offered(options[choice->taken].parts)) {
      choice->taken = -1;
      choice->leave = true;
      break;
    }
  }
  return 0;
}

// The new cells and cuts that `on_chain` (the cuts of the chain taken; empty for none) does not
// pass leave the lattice, newest first.
void drop_new_cuts(RecordPool *cuts, RecordPool *cells, const NewCuts &made, const std::vector<int> &on_chain) {
  auto passed = [&](int m) { return std::find(on_chain.begin(), on_chain.end(), m) != on_chain.end(); };
  for (size_t x = made.joins.size(); x-- > 0;) {
    const int l = made.joins[x].first, c = made.joins[x].second, r = cell_at(cells, c)->right_cut;
    if (!passed(l) || !passed(r)) unlink_newest(cuts, cells, l, c);
  }
  for (size_t x = made.splits.size(); x-- > 0;)
    if (!passed(made.splits[x].cut)) undo_split(cuts, cells, made.splits[x].from, made.splits[x]);
}

// The chain taken becomes the path: its parts read as the word needs them, not as their images
// alone would (the shape base is not to teach those readings to other cells), and the word's
// other cells take the readings the word was found with.
void take_chain(RecordPool *cuts, RecordPool *cells, const std::vector<Step> &steps, const Chain &chain,
                const PartsReading &reading, const BroadChoice &choice, const std::vector<size_t> &near,
                const Suspect &u, const std::vector<int> &plain_pick, const std::vector<int> &e_pick) {
  for (size_t q = 0; q < chain.size(); ++q) {
    CharCell *part = cell_at(cells, chain[q]);
    const int pick = reading.pick[q];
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
  if (choice.near_taken > 0) put_first(cell_at(cells, steps[near[choice.near_taken - 1]].cell), 1);
  for (size_t i = 0; choice.unaccented && i < steps.size(); ++i)
    if ((i < u.step || i > u.last) && plain_pick[i] > 0) put_first(cell_at(cells, steps[i].cell), plain_pick[i]);
  for (size_t i = 0; choice.e_for_c && i < steps.size(); ++i)
    if ((i < u.step || i > u.last) && e_pick[i] > 0) put_first(cell_at(cells, steps[i].cell), e_pick[i]);
}

}  // namespace

namespace narrow_pairs_tools {

bool span_may_make_word(const std::u16string &around, size_t at, size_t length) {
  if (at > around.size()) return true;
  // The span's letters stand as one code that is neither a mark nor a letter of either case.
  const std::u16string probe =
      around.substr(0, at) + kAnyLetter + around.substr(std::min(around.size(), at + length));
  size_t from = 0;  // past an opening quote of any form (note 26)
  while (from < probe.size() &&
         (probe[from] == 0xAB || probe[from] == 0x2018 || probe[from] == 0x201C || probe[from] == 0x201E))
    ++from;
  for (const size_t start : {size_t{0}, from}) {
    const std::u16string core = text_core(probe.substr(start));
    bool sound = true, small = false, inner_capital = false;
    for (size_t i = 0; i < core.size() && sound; ++i) {
      const char16_t x = core[i];
      if (x == kAnyLetter) continue;
      sound = plain_letter(x) || (x == '\'' && i > 0 && i + 1 < core.size());
      small = small || small_letter(x);
      inner_capital = inner_capital || (i > 0 && capital_letter(x));
    }
    if (sound && !(small && inner_capital)) return true;
  }
  return false;
}

// Note 13: a broad cell of a word the dictionary does not hold: letters read poorly, one letter
// or several in one cell. The chains the lattice holds over its cuts are read first; when none
// makes a word, its image is cut again and the new cuts meet the old ones. A chain is taken when
// its parts read better a letter than the whole cell and the word they make is a dictionary word.
// Answers 1 when the path changed, 0, or -1 after reporting.
int broad_cells(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, const std::vector<Step> &steps,
                const std::u16string &text, const SmallLetters &small, const PathWords &is_word, bool held) {
  const int min_width = (ctx->char_height * BROAD_MIN_WIDTH + 50) / 100;
  const UnmarkedContext parts_ctx(ctx);
  const bool thresholded = ctx->settings != nullptr && (ctx->settings->flags & LINE_MODE_THRESHOLDED) != 0;
  std::vector<int> plain_pick, e_pick;
  // The word with its other cells' accents set aside where a near reading has none.
  const std::u16string plain = word_read_by(cells, steps, text, plain_reading, plain_pick);
  // Note 24: the word with its other cells' c's read e where a reading close behind has them so.
  const std::u16string e_text = word_read_by(cells, steps, text, e_for_c_reading, e_pick);
  for (const Suspect &u : broad_suspects(ctx, cuts, cells, steps, text, min_width, held)) {
    const BroadSpan span = broad_span(ctx, cuts, cells, steps, text, u);
    const Step &s = span.s;
    const std::vector<size_t> near = near_cells(cells, steps, u, plain_pick);
    // Note 28: a span no reading of which makes a word is not read.
    bool may = span_may_make_word(text, s.at, s.length) || span_may_make_word(plain, s.at, s.length) ||
               span_may_make_word(e_text, s.at, s.length);
    for (size_t v = 0; v < near.size() && !may; ++v) {
      std::u16string word = text;
      word.replace(steps[near[v]].at, 1, text_of(cell_at(cells, steps[near[v]].cell), 1));
      may = span_may_make_word(word, s.at, s.length);
    }
    if (!may) {
      const pass_counts::PassClock passed_over(pass_counts::PASS_BROAD_NO_WORD);
      continue;
    }
    NewCuts made;
    std::vector<Chain> chains;
    std::vector<PartsReading> options;
    BroadChoice choice;
    // Note 21: a held word's cells, and the cells of print thresholded at a low resolution, only
    // through the chains the lattice holds.
    const bool lattice_only = held || thresholded;
    for (int stage = 0; stage < (lattice_only ? 1 : 2) && choice.taken < 0 && !choice.leave; ++stage) {
      pass_counts::PassClock clock(stage == 0 ? pass_counts::PASS_BROAD_LATTICE : pass_counts::PASS_BROAD_NEW_CUTS);
      if (stage == 1) {
        const int cut = u.narrow ? cut_narrow_span(&parts_ctx.context, cuts, cells, steps, u, s, min_width, &made)
                                 : cut_span(ctx, &parts_ctx.context, cuts, cells, steps, u, span, &made);
        if (cut < 0) return -1;
        if (cut == 0) break;
        // The new parts that could join a chain, read in full.
        if (read_parts_in_full(ctx, cuts, cells, made.splits, 0, span.letter_limit) != 0) return -1;
        for (const auto &j : made.joins)
          if (read_part_in_full(ctx, cuts, cells, j.second, span.letter_limit) != 0) return -1;
      }
      chains.clear();
      // A span's two cells may hold one letter: the cell across the whole span is a chain too.
      lattice_chains(cuts, cells, s.from, s.to, s.cell, &chains, BROAD_CHAINS, u.last != u.step ? 1 : 2);
      options = span_readings(cuts, cells, chains, u, span, text, small);
      if (choose_reading(cells, steps, text, plain, e_text, options, near, u, s, held, is_word, &choice) != 0)
        return -1;
      clock.changed(choice.taken >= 0);
    }
    std::vector<int> on_chain;  // the cuts the chain taken passes
    if (choice.taken >= 0) {
      on_chain.push_back(s.from);
      for (int c : chains[options[choice.taken].chain]) on_chain.push_back(cell_at(cells, c)->right_cut);
    }
    drop_new_cuts(cuts, cells, made, on_chain);
    if (choice.leave) return 0;
    if (choice.taken < 0) continue;
    take_chain(cuts, cells, steps, chains[options[choice.taken].chain], options[choice.taken], choice, near, u,
               plain_pick, e_pick);
    return 1;
  }
  return 0;
}

}  // namespace narrow_pairs_tools
