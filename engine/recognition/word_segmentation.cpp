/*
 * word_segmentation.cpp: the segmentation lattice of a word and the delivery of its characters.
 *
 *   segment_word, segment_span, segment_span_pitch
 *   merge_pass_pieces, merge_pass_piece_groups, merge_pass_rule_pairs, repair_cut_cells,
 *   drop_swallowed_marks, word_read_whole, word_high_marks, word_decimal_points, word_low_commas,
 *   drop_cells_over_marks,
 *   word_fold_low_marks, merge_read_whole_letter, merge_join_whole_letter
 *   cell_span_width, cell_image_cut, cell_make, cell_link_head, cell_recognise, cell_is_noise,
 *   cut_span_max_run,
 *   cell_add_rn_variant, cut_ordinals, deliver_word, rare_latin_letter, line_weighs_stems,
 *   path_weigh_light_stems
 *
 * Notes
 *  1. A span (one piece between two cuts) first gets one cell of the whole piece. Specks become a
 *     noise cell. A piece the shape base knows, or one the classifier reads well, stands; any other
 *     piece wide enough is split: by known shapes first, else along cut paths of least ink, cell
 *     by cell from the left, until every part reads well or no further path is found. The parts
 *     are then merged again two to five at a time, so that the lattice holds every reasonable
 *     grouping; a span that still reads poorly gets one more cut between every two of its cuts.
 *  2. With a fixed pitch a span of n pitches gets three straight cuts around each expected
 *     character boundary (the pitch ± the tolerance) and cells between all of them; merges of two
 *     to four stretches within the pitch's tolerance complete the lattice.
 *  3. Cell images are cut between the two cuts' row profiles, trimmed of specks and stray bottom
 *     marks and cropped to their ink. A stretch without ink (a blank between two straight cuts)
 *     gives an unrecognised cell instead of failing the word.
 *  4. A cut's cell chain lists the newest cell first; cells are only added and unlinked. Record
 *     addresses are taken again after every pool_take, which may move a pool.
 *  5. A suspect piece (a letter that touching letters are often read as: d, k, x, m, a letter
 *     with a mark, a ligature) is cut once even when it reads well, and the walk then goes on
 *     with the right part. When the left part still reads poorly it holds more than one letter
 *     (three letters touch, or a broken letter touches the next), so it is cut again, as any
 *     part that reads poorly is, before the walk moves on; otherwise the pair's second letter
 *     and the third stayed one cell ("long" read "[frog").
 *  6. A full stop or comma after a letter is a piece of its own, apart from the letter by white,
 *     and the merge passes make a cell of the two. In worn print the mark's own shape reads
 *     poorly ("+" first, "." behind it), and the merged cell, which the classifier reads as the
 *     letter alone, then beats the letter and the mark on the word's path: the mark is lost
 *     ("coast. The" read "coast The"). A cell over whole pieces whose last piece B is such a mark
 *     is dropped when the cell A before B reads the merged cell's best text, or a plain text where
 *     the merged cell reads a character beyond ASCII ("l." read "£"), at no worse a score (the
 *     mark added nothing the letter did not read as already). B is such a mark when it is
 *     no noise cell, offers "." or "," among its first kMarkReadings readings, is no taller and
 *     no wider than half of A's height, its top lies at or below A's middle and its bottom
 *     reaches A's bottom (within an eighth of A's height, a pixel at least), and B ends the word:
 *     whatever follows it lies above A's middle (closing quotes). Inside a word such a piece is
 *     more often a fragment of a broken letter.
 *  7. Light print that lost its hairlines falls into strokes and brackets that only make a letter
 *     again when thickened ("harbour" read "har[\()ILr"). A merge of pieces (the extra merge
 *     passes) that reads poorly, is no wider than the line's letters are tall and holds a piece
 *     that reads as such a fragment is read once more from its image thickened by a pixel all
 *     round; when that reads better, its readings join the cell's. A merge of two or three pieces
 *     that are the two arcs of a bowl (with at most a speck between), or strokes that read only as
 *     brackets and slashes, or the bow of a c or e with the ends of its arcs beside it, gains the
 *     letter the whole reads at the strokes' score from the merge rules (rule_bowl_from_arcs,
 *     rule_letter_from_strokes, rule_open_letter_from_stroke).
 *  8. The repair walks of neighbouring cuts ask for some cells twice. A cell that read nothing
 *     was dropped the first time; it is not read again: asked as a walk's first cell, which is
 *     kept whatever it reads, it comes back with the record of its first reading.
 *  9. A word whose pieces each read well whole as a plain letter, and whose letters spell a word
 *     the dictionary holds, has no broken letter for the word's merge passes to join: they would
 *     only read pairs and triples of sound letters, and such a merge, read as one letter at a good
 *     score, now and then beat the letters on the word's path in clean print. The passes are left
 *     out for such a word (word_read_whole). A letter mark, a figure or a suspect letter (note 5)
 *     keeps them, since specks, broken strokes and touching pairs read as those. So does a letter
 *     that reaches the ascender line (b d f h k l t) read from a cell less than 3/4 as tall as the
 *     word's tallest such cell (an i, a capital): in heavy worn print an n breaks into two
 *     strokes of x-height that each read l, and "ill" for "in" is held, so the n was never
 *     joined again ("in" read "ill" 48 times on the worn scan set).
 *     A word that is such a word but for a suspect letter read as one code at NOISE_SCORE or
 *     better, or marks before or after its letters (. , ; : ! ? ' " ( )), keeps only the merges
 *     that hold such a piece: the touching pair a suspect letter may be, the letter a stop joins,
 *     are all the passes could mend there; the merges between its sound letters would only read
 *     pairs and triples of sound letters again, as above. Print read in pieces
 *     (light, thresholded, broken) and print under kMarkedMergeHeight pixels keep every merge:
 *     there sound-looking pieces are often parts of one letter.
 * 10. The shape base keeps, of a reading two like shapes share, the better score, so light e's and
 *     c's that look alike end with c and e tied in their shapes, c first ("c:0 e:0"), whatever a
 *     cell's own readings said: the e the classifier put first, or the one its eye's ink showed
 *     (look_alikes.h), comes out c ("vcly"). A delivered cell whose own best reading holds an e
 *     where the shape it joined or made reads c first, and is otherwise the same, still teaches the
 *     base as before, but is handed on as a shape of its own kept apart, holding its own readings,
 *     which later shapes neither find nor change. Only e gains: c is the classifier's first
 *     reading of a light e, so a cell's own c says nothing the base does not.
 * 11. An apostrophe is a short stroke standing above the small letters, apart from the letters
 *     beside it. Alone the classifier reads its shape as a letter ("t", "f", a stroke, "."; "It's"
 *     read with "t" and "f" first), and the search, whose geometry prices such a letter so high on
 *     the line, took a cell joining it to the letters around it instead ("It's" read "It\",
 *     "1£s", "ms"). A whole piece of the word (apart by white on both sides) is such a mark when it
 *     starts at least a quarter of the band above the small letters' top and ends within a quarter
 *     of the band below it, is at least 2/5 of the band tall and no wider than tall, follows a piece
 *     that is no such mark and precedes none (two strokes side by side are a double quote, which
 *     its joined cell reads; an opening quote is left to the line's quote passes), and offers a
 *     mark or a stroke among its readings. The band is the median top and bottom of the word's
 *     pieces read well as a, c, e, m, n, o, r, s, u, v, w, x or z; a word without one has no mark.
 *     The piece's cell then reads "'" first at its best score, and once the merges are done every
 *     cell that joins it to the pieces beside it leaves the lattice, so that the path goes through
 *     the mark's own cell. The hook of an f broken off at its top is shorter (a third of the band).
 * 12. A mark over a small letter stands clear above the small letters' band. In light print a
 *     letter's bowl or bar breaks, and the classifier reads the gap as the space under a mark and
 *     the piece above it as the mark ("ä" for a broken a, "ë" for an e). Once a word's cells are
 *     read, its band is the median top and bottom of its cells read well as a, c, e, m, n, o, r,
 *     s, u, v, w, x or z, at least two of them and one not shaped like its capital (a, e, m, n,
 *     r: a word of capitals reads C, O, S, ... small). A cell whose ink starts less than a sixth
 *     of the band above its top, read first as a Latin small letter with a mark over it no worse
 *     than kLowMarkWorst, reads its marked letters as their plain letters (candidates_fold_marks):
 *     a word step can then make the dictionary word. Worse readings are left as they are: they
 *     seldom make a word, and the letters the page's shape base learns from them would move.
 * 13. The word's merge passes read their cells with the direct groups, which hold letters of one
 *     piece and the few letters printed in pieces (i, j, %, ;), not letters broken apart. Light
 *     print breaks a u, n, a, c, e, o or s at the thin joint of its bowl or arch ("volunteers"
 *     read "solcmteers": the u's two pieces read nothing, its stem joined the n as "m"), and such
 *     a merge came back without a reading and left the lattice. A merge no wider than the line's
 *     letters are tall that the direct groups cannot read at all is read by the whole-letter
 *     groups instead (without the shape base, as every merge of the passes), and kept when that
 *     reads first a small letter of bowls and arches (a c e m n o r s u, marked or not). A v, w,
 *     x or z read so is left out: half a broken w reads v, and the path then took "vv".
 * 14. The direct groups also read such a merge poorly when they hold something near it: a broken
 *     e read as a marked letter at 90, a broken o read "0" at 120. A merge of note 13's width
 *     they read at kPoorMerge or worse is read by the whole-letter groups too, and their
 *     readings join the cell's when the first is a plain small letter of bowls and arches
 *     (a c e m n o r s u, no mark) scoring under kWholeMargin percent of the direct one. A merge
 *     over a stretch that reads surely as a letter on its own (NOISE_SCORE or better) is left as
 *     the direct groups read it: there the whole reading joins a sound letter to the fragment
 *     beside it, as r (at 0) and the stem of an a read n at 30 ("General" read "Genend"). Only a
 *     whole reading of another letter at kWholeSure or better, and surer than the stretch's,
 *     joins there: an eroded e whose left part reads c at 21 on its own reads e at 2 whole. A
 *     whole reading of the stretch's own letter joins too: it takes no letter from the word, it
 *     only lets a speck or broken stroke beside the letter go with it (an s read at 0 and the
 *     fleck beside it, which the direct groups read "g" at 120, read s at 25 whole).
 * 15. A cut of least ink through a stroke joining two letters crosses it at its thinnest column,
 *     often beside the upright the stroke grows from, so that an r touching the next letter with
 *     its arm keeps only its stem ("rk" read "dc", the r's stem alone "t"). Where the left part of a
 *     cut, at least half as tall as the cell cut, reads as an upright alone or a t, the right part
 *     does not read well, and the stroke the cut crossed is an arm running on into the side of an
 *     upright (cut_map_find_stroke_end), the cut before that upright is made too, once the walk is
 *     done (the walk inserts its own cuts next to the cut it stands at), with cells to the cuts
 *     beside it; the span's merges then join it to the rest, and the path search weighs both. Made
 *     for every arm whatever its parts read, such cuts split T's bar, t's foot and m's arches, and
 *     the shape base carried the odd readings on ("The" read "Effie", "timber" "tbnber").
 * 16. A whole piece read well as one plain letter stands uncut, except a capital K or X: in light
 *     print a small letter's stem falls apart from its arch, and the arch and the other stem run
 *     into the letter beside them, which together read "K" at 37 ("not": the n's stem apart, its
 *     arch and right stem joined to the o's left half). Such a piece is cut as a suspect is (once,
 *     and the walk goes on with its right part), and the path search weighs the parts against the
 *     whole. In small print, read at twice its size, a d is cut the same way: two touching
 *     letters often read d there ("the" read "dye", "they" "Urey"). Cutting every suspect
 *     letter so at every size (d, k, x too) broke right words ("school" read "schml"), as did k or
 *     x in small print ("out" read "0UT").
 * 17. Note 14's whole reading joins only as a plain letter, yet reading an image in full also
 *     tries it as a letter with a mark split off above, which costs more than half of the whole
 *     reading in light print. The merge is read first without that step; where that reading
 *     joins no plain letter, the merge is left as the direct groups read it. Only a merge it joins
 *     is read in full (the whole groups' part of it is a repeat that the groups answer from their
 *     recent answers), and the full reading decides and joins as before.
 * 18. A mark over a letter stands above the line's band of small letters (line_small_band). A
 *     cell whose ink starts inside the band holds no letter with a mark above it, so it is read
 *     without the mark passes (the accent pre-pass and decomposition): touching letters cut
 *     apart, and their merges, mostly lie in the band and read weakly, which sent each of them to
 *     the decomposition, whose marked readings of fragments ("\u00EB" for a broken e, "\u20AC"
 *     for a cut "la") then competed on the word's path. Small print keeps the mark passes for
 *     every cell: there the same rule lost words of 6-point print. In worn print an i's cell can
 *     start inside the measured band (its dot at the band's top, or worn away), and read without
 *     the mark passes it comes out "\u00BF"; a plain reading whose best candidate is beyond ASCII
 *     is therefore read again with the mark passes, which settle it as before (a worn "March" read
 *     "INIarch" without this).
 * 19. A decimal point between figures is a piece of its own, apart from both by white, yet a
 *     figure and the point beside it merged read as a letter at a good score ("1." as "t" or "l",
 *     "1.7" as "D", "11." as "m"), which the path then took ("1.8" read "lb", "1.71" "DI"). Note
 *     6 drops such a merge only where the mark ends the word. Inside a word, a whole piece that
 *     stands as a full stop or comma after the piece before it (as note 6 measures it) between two
 *     whole pieces that each offer a figure alone among their first kMarkReadings readings, one of
 *     them reading it first, and that stand as tall as each other (tops and bottoms within an
 *     eighth of the first one's height), is a decimal point: as with note 11's apostrophes, every
 *     cell that joins it to the pieces beside it leaves the lattice, and the stop or comma it
 *     offers goes first at its best score (a worn point reads "+" first: "1.8" read "1+8"). A
 *     broken letter's fragment stands between letters, not between figures.
 * 20. A comma after a letter is a piece of its own, apart from it by white. In a sans face the
 *     classifier reads the comma's shape alone as a letter or stroke ("f", "I", "1", "'") and never
 *     as a comma, and the path took a cell joining it to the letters before it, read poorly as one
 *     letter ("it," read "k," or "K", "r," read as a c with a cedilla). The word's last whole
 *     piece is such a comma when the whole piece before it stands on the baseline (its foot within
 *     an eighth of the line's small-letter band of the band's bottom, a pixel at least: the tail of
 *     a letter's broken descender hangs as far as the letter does) and the piece starts in the
 *     band's lower half at least an eighth of the band above that foot, hangs an eighth of the
 *     band below it (2 pixels at least each), is no wider than half the band, no taller than 3/4
 *     of it and no taller than half the piece before it (a broken n's stem where the band is
 *     measured off, on a line a raised figure starts). That foot is the baseline where the word
 *     stands: on a page scanned askew the line's band lies a pixel or two off at the word. A piece
 *     read first as a full stop, colon or semicolon is left to the line's mark passes, which weigh
 *     its depth. Its cell then reads "," first at its best score, and every cell joining it to the
 *     pieces before it leaves the lattice (drop_cells_over_marks), as for note 11's apostrophes.
 * 21. Light print at its own size (LINE_MODE_LIGHT: a light scan of a thin serif face whose
 *     hairlines are lost) breaks an n, u or m into its stems, each read as a bar ("l", "I", "1",
 *     "|" or the stroke code) at the best score, while the cell joining them reads the letter a few
 *     dozen points behind ("n" 36, "H" 36 against "l" 0 and "l" 0); the pieces' heights agree with
 *     each other, so the path took "ll" and "environment" read "envirolllnent". A bar stands as
 *     tall as an ascender, a stem of a small letter only as tall as the word's small letters. So
 *     before the path search, the band of the word's small letters is taken from its cells read
 *     surely (kLightSureScore or better) as a letter without ascender or descender (the median
 *     first and last ink rows of those cells), and a cell whose ink stays within that band
 *     (kLightBandSlack of it either way, two rows at least) has its readings of a bar, an H, a t
 *     or an f (letters that reach above the band) weighed by kLightStemCost; a word without such
 *     a letter is left as it is. On the light scans of the 300-dpi set characters went from 91.23
 *     to 92.88 % and the set from 97.29 to 97.68 %, words 94.01 to 94.10 % (a third of the light
 *     pages' word errors changed, a few more mended than made: broken letters now read as small
 *     letters, which the dictionary sometimes takes for another word). Costs of 30 to 60 raised
 *     the set's characters to 97.47 to 97.63 % (bars and H alone), words 93.89 to 94.05 %;
 *     weighing the ascender letters b, d, h and k too read the same, quote marks lost 0.2 points
 *     of words, and every code that is no small letter 0.9 (capitals of a word read surely as
 *     small letters set the band); reading the weighed lattice only as one more image of a word
 *     the dictionary does not hold lost words (93.89 %).
 *     Print thresholded at a low resolution (LINE_MODE_THRESHOLDED) breaks its small letters into
 *     stems the same way, and its stems are weighed alike: on the thresholded pages at 120 dpi
 *     characters went from 47.68 to 48.41 %, words from 19.51 to 19.84 %, words in any order from
 *     30.09 to 30.53 %. Its cells seldom read surely enough to set the band; the line's band of
 *     densest ink (line_small_band) in its place, with quote marks and stops on cells of most of
 *     the band's height weighed too, read more characters (49.41 %) but fewer words in any order
 *     (29.97 %). Broken print of broad stems and smooth small print read at its own resolution
 *     (LINE_MODE_BROKEN_STEMS: a page of half the resolution enlarged twice, a page thresholded
 *     at 200 dpi; small_print.cpp notes 18 and 9) are weighed alike (line_weighs_stems).
 */
#include "engine/recognition/word_segmentation.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/figure_groups.h"
#include "engine/recognition/line_recognition.h"
#include "engine/recognition/look_alikes.h"
#include "engine/recognition/merge_rules.h"
#include "engine/recognition/narrow_pairs.h"
#include "engine/recognition/segmentation_counts.h"
#include "engine/recognition/segmentation_steps.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/word_path.h"

namespace {

// The path search's mode for a line of these settings: small print (or broken print) and, within
// it, print thresholded at a low resolution.
int path_mode_of(int flags) {
  if ((flags & LINE_MODE_SMALL_PRINT) == 0) return 0;
  return PATH_MODE_SMALL_PRINT | ((flags & LINE_MODE_THRESHOLDED) != 0 ? PATH_MODE_THRESHOLDED : 0);
}

using namespace segmentation_counts;  // diagnostic builds only: every hook is empty otherwise

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

int prev_of(RecordPool *pool, int n) { return static_cast<const PoolLinks *>(pool_record(pool, n))->prev; }

void link_tail(RecordPool *cuts, RecordPool *cells, int cut, int cell) {
  CutRecord *k = cut_at(cuts, cut);
  cell_at(cells, cell)->next_at_cut = -1;
  ++k->cell_count;
  if (k->first_cell == -1) {
    k->first_cell = static_cast<int16_t>(cell);
    return;
  }
  int c = k->first_cell;
  while (cell_at(cells, c)->next_at_cut != -1) c = cell_at(cells, c)->next_at_cut;
  cell_at(cells, c)->next_at_cut = static_cast<int16_t>(cell);
}

// The k-th cut after h, provided none of the cuts passed on the way is the end cut; -1 otherwise.
int kth_after(RecordPool *cuts, int h, int k, int end) {
  int m = h;
  for (int i = 1; i <= k; ++i) {
    if (m == end) return -1;
    m = pool_next(cuts, m);
    if (m == -1) return -1;
  }
  return m;
}

int string_length(const uint16_t *s) {
  int n = 0;
  while (s != nullptr && s[n] != 0) ++n;
  return n;
}

bool allowed_string(std::initializer_list<uint16_t> codes) {
  uint16_t s[8] = {};
  int n = 0;
  for (uint16_t c : codes) s[n++] = c;
  return ustr_make_allowed(s) == 1;
}

// The best candidate's single code, 0 when it has none or several (or the cell has no candidate).
int single_best_code(const CharCell *cell) {
  if (cell->candidates.count <= 0) return 0;
  const uint16_t *s = candidates_string(&cell->candidates, 0);
  return s != nullptr && s[0] != 0 && s[1] == 0 ? s[0] : 0;
}

// A Latin letter with a mark, a ligature or the euro sign: in print these are rare, and a pair of
// touching letters often reads as one of them with a good score ("it" as Ü, "al" as å, "et" as
// €). Such a piece is still cut, so that the word's path may choose the pair instead.
bool rare_latin_letter(int c) {
  return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0xFB00 && c <= 0xFB06) || c == 0x20AC;
}

bool is_suspect(const CharCell *cell) {
  const int c = single_best_code(cell);
  if (rare_latin_letter(c)) return true;
  switch (c) {
    case 0x152: case 0x153: case 'd': case 'k': case 'K': case 'X': case 'x': case 0x39E: case 0x3BE:
    case 0x425: case 0x445: case 0x42B: case 0x44B: case 0x42E: case 0x44E: case 0x42A: case 0x44A:
      return true;
    case 'm':
      return !allowed_string({0x131});
    default:
      return false;
  }
}

// A cell that reads well: one code (or none) scoring 56 or less, not a suspect.
bool reads_well(const CharCell *cell) {
  if (cell->candidates.count <= 0) return false;
  const uint16_t *s = candidates_string(&cell->candidates, 0);
  if (s == nullptr || (s[0] != 0 && s[1] != 0)) return false;
  return cell->candidates.score[0] <= NOISE_SCORE && !is_suspect(cell);
}

bool reads_poorly(const CharCell *cell) {
  if (cell->candidates.count <= 0 || cell->score > 55) return true;
  const uint16_t *s = candidates_string(&cell->candidates, 0);
  return s == nullptr || (s[0] != 0 && s[1] != 0);
}

// Note 15: a cell read first as an upright stroke alone.
bool lone_upright(const CharCell *cell) {
  switch (single_best_code(cell)) {
    case 1: case 'I': case 'l': case '1': case '|': case '!': case '[': case ']': case '\\':
      return true;
    default:
      return false;
  }
}

// Note 15: whether a cut's parts ask for the cut at the stroke's end: the left part, at least half
// as tall as the cell cut, reads as an upright alone or a t, and the right part does not read well.
bool stroke_end_wanted(const CharCell *left, const CharCell *right, int ink_height) {
  if (2 * (left->bottom - left->top) < ink_height || reads_well(right)) return false;
  return lone_upright(left) || single_best_code(left) == 't';
}

constexpr int kWordMarks = 8;  // note 11: apostrophes a word keeps apart at most
constexpr int kLowMarkWorst = 160;  // note 12

// Unlinks every cell from first_cut on for which drop(cut, cell) holds; answers the number unlinked.
template <typename Drop>
int unlink_cells_if(RecordPool *cuts, RecordPool *cells, int first_cut, Drop drop) {
  int dropped = 0;
  for (int h = first_cut; h != -1; h = pool_next(cuts, h)) {
    int before = -1;
    for (int x = cut_at(cuts, h)->first_cell; x != -1;) {
      const int next = cell_at(cells, x)->next_at_cut;
      if (drop(h, x)) {
        if (before == -1) cut_at(cuts, h)->first_cell = static_cast<int16_t>(next);
        else cell_at(cells, before)->next_at_cut = static_cast<int16_t>(next);
        --cut_at(cuts, h)->cell_count;
        pool_unlink(cells, x);
        ++dropped;
      } else {
        before = x;
      }
      x = next;
    }
  }
  return dropped;
}

// Note 11: a reading that says a stroke may be a mark rather than a letter.
bool mark_like(int c) {
  return c == '\'' || c == '`' || c == CODE_STROKE || c == ',' || c == '.' || c == '!' || c == '|' || c == 'l' ||
         c == 'I' || c == '1' || c == 0x2018 || c == 0x2019 || c == 0xB4;
}

// Note 11: the small letters whose tops and bottoms give the word's band.
bool band_letter(int c) {
  return c == 'a' || c == 'c' || c == 'e' || c == 'm' || c == 'n' || c == 'o' || c == 'r' || c == 's' || c == 'u' ||
         c == 'v' || c == 'w' || c == 'x' || c == 'z';
}

// Notes 11 and 12: the band of a word's small letters from the tops and bottoms of its cells read
// well as band letters: the median top and the height down to the median bottom. False when there
// are none or the band has no height. Reorders the vectors.
bool median_band(std::vector<int> *tops, std::vector<int> *bottoms, int *top, int *height) {
  if (tops->empty() || bottoms->empty()) return false;
  std::nth_element(tops->begin(), tops->begin() + tops->size() / 2, tops->end());
  std::nth_element(bottoms->begin(), bottoms->begin() + bottoms->size() / 2, bottoms->end());
  *top = (*tops)[tops->size() / 2];
  *height = (*bottoms)[bottoms->size() / 2] - *top;
  return *height > 0;
}

int insert_straight_cut(RecordPool *cuts, int before, int column, int rows) {
  const int c = pool_take(cuts, before);
  if (c < 0) return -1;
  CutRecord *k = cut_at(cuts, c);
  std::memset(reinterpret_cast<unsigned char *>(k) + sizeof(PoolLinks), 0, cut_record_size(rows) - sizeof(PoolLinks));
  k->left_edge = k->right_edge = static_cast<int16_t>(column);
  k->path_next = -1;
  k->first_cell = -1;
  return c;
}

// The row limits of the cell from cut k to cut r over the ink rows top .. top + n - 1, relative
// to column `origin`, clamped to 0 .. width.
void cell_limits(RecordPool *cuts, int k, int r, int rows, int top, int n, int origin, int width, int16_t *left,
                 int16_t *right, int *lowest, int *highest) {
  CutRecord *kc = cut_at(cuts, k), *rc = cut_at(cuts, r);
  const uint8_t *after = cut_after(kc, rows), *before = cut_before(rc);
  *lowest = width;
  *highest = 0;
  for (int i = 0; i < n; ++i) {
    const int row = top + i;
    const int a = std::clamp(kc->right_edge + after[row] - origin, 0, width);
    const int b = std::clamp(rc->left_edge - before[row] - origin, 0, width);
    left[i] = static_cast<int16_t>(a);
    right[i] = static_cast<int16_t>(b);
    *lowest = std::min(*lowest, a);
    *highest = std::max(*highest, b);
  }
}

// Shape-split of a new part: its image cut again into the span's buffers.
int split_part(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int part, uint32_t *image,
               int ink_height_of_whole) {
  CharCell *c = cell_at(cells, part);
  int width = 0, origin = 0;
  const int left = c->left_cut, right = c->right_cut;
  if (!reads_poorly(c) || !(ctx->settings->flags & LINE_MODE_SPLIT)) return 0;
  if (cell_image_cut(ctx->mem, nullptr, ctx->image, ctx->rows, ctx->words_per_row, cuts, left, right, nullptr, image,
                     &width, &origin) != 0)
    return 0;
  if (width <= 12 || 2 * width < ink_height_of_whole) return 0;
  if (split_by_shapes(ctx->base, ctx->settings, image, ctx->rows, width, cuts, left, cells) < 0)
    return fail(LR_ERR_SHAPE_SPLIT);
  return 0;
}

// Step 1 to 3 of a span: the whole piece's cell, its image, and the noise test. Answers 1 when
// the span is done (a noise cell), 0 to go on, -1 after reporting.
int span_start(const SegmentContext *ctx, RecordPool *cuts, int f, int g, RecordPool *cells, uint32_t *image,
               uint8_t *grey, int *cell, int *width, int *origin) {
  *cell = cell_make(cells, f, g);
  if (*cell < 0) return -1;
  cell_link_head(cuts, cells, f, *cell);
  const int rc = cell_image_cut(ctx->mem, ctx->grey, ctx->image, ctx->rows, ctx->words_per_row, cuts, f, g, grey,
                                image, width, origin);
  if (rc != 0) return fail(LR_ERR_CELL_IMAGE);
  const int speck_limit = std::clamp((ctx->char_height - 8) / 2, 4, 8);
  if (*width > CELL_NOISE_WIDTH || image_is_specks(image, ctx->rows, *width, 2, speck_limit - 1)) {
    int top = 0, bottom = 0;
    if (image_rows_extent(image, ctx->rows, *width, &top, &bottom) != 0) return fail(LR_ERR_EMPTY);
    CharCell *c = cell_at(cells, *cell);
    candidates_clear(&c->candidates);
    c->candidates.count = 1;
    c->candidates.string_index[0] = 0;
    c->candidates.score[0] = NOISE_SCORE;
    c->candidates.body_height[0] = bottom - top;
    c->score = NOISE_SCORE;
    c->top = static_cast<int16_t>(top);
    c->bottom = static_cast<int16_t>(bottom);
    return 1;
  }
  return 0;
}

// Recognises a cell already cut into `image` (width pixels) in place.
int recognise_cut_cell(const SegmentContext *ctx, RecordPool *cells, int cell, const uint8_t *grey,
                       const uint32_t *image, int width, int run, int direct) {
  CharCell *c = cell_at(cells, cell);
  {
    const RecognitionClock clock;
    ClassifierSettings plain{};
    const ClassifierSettings *settings = ctx->settings;
    if (cell_reads_plain(ctx, image, width, direct)) {
      plain = *settings;
      plain.flags = static_cast<uint16_t>(plain.flags & ~CLASSIFIER_FLAG_ACCENTS);
      settings = &plain;
    }
    if (recognise_cell(ctx->mem, ctx->base, ctx->data, settings, direct, grey, image, ctx->rows, width, run, c) != 0)
      return fail(LR_ERR_RECOGNISE);
    if (settings == &plain && !plain_reading_stands(&c->candidates) &&
        recognise_cell(ctx->mem, ctx->base, ctx->data, ctx->settings, direct, grey, image, ctx->rows, width, run, c) != 0)
      return fail(LR_ERR_RECOGNISE);
  }
  count_recognition(cells, cell, width, direct);
  if (c->candidates.count == 0) c->candidates.body_height[0] = c->bottom - c->top;
  return 0;
}

// Steps 9 of a span: the merge passes of two to five stretches.
int span_merges(const SegmentContext *ctx, RecordPool *cuts, int f, int g, RecordPool *cells, int *merge_max) {
  *merge_max = (7 * ctx->char_height + 2) / 4;
  const int codes[3] = {LR_ERR_MERGE2, LR_ERR_MERGE3, LR_ERR_MERGE4};
  for (int k = 2; k <= 4; ++k)
    if (merge_pass_pieces(ctx, k, 0, *merge_max, 0, cuts, f, g, cells) != 0) return fail(codes[k - 2]);
  if (merge_pass_pieces(ctx, 5, 0, std::min(*merge_max, static_cast<int>(MERGE_MAX_WIDTH)), 0, cuts, f, g, cells) != 0)
    return fail(LR_ERR_MERGE4);
  return 0;
}

constexpr int kMarkReadings = 4;  // note 6

// Note 6: whether the cell from cut k to cut m is a full stop or comma standing after cell a.
bool mark_after(RecordPool *cuts, const CharCell *a, const CharCell *b, int k, int m) {
  if (cell_is_noise(b) || b->candidates.count <= 0) return false;
  bool offers = false;
  for (int j = 0; j < b->candidates.count && j < kMarkReadings && !offers; ++j) {
    const uint16_t *t = candidates_string(&b->candidates, j);
    offers = t != nullptr && (t[0] == '.' || t[0] == ',') && t[1] == 0;
  }
  const int ah = a->bottom - a->top, bh = b->bottom - b->top;
  const int bw = cut_at(cuts, m)->left_edge - cut_at(cuts, k)->right_edge;
  return offers && ah > 0 && 2 * bh <= ah && 2 * bw <= ah && 2 * b->top >= a->top + a->bottom &&
         b->bottom >= a->bottom - std::max(1, ah / 8);
}

// Note 6: the best text of a cell (empty without candidates).
std::u16string best_text(const CharCell *c) {
  if (c->candidates.count <= 0) return {};
  const uint16_t *t = candidates_string(&c->candidates, 0);
  std::u16string s;
  for (int i = 0; t != nullptr && t[i] != 0; ++i) s += static_cast<char16_t>(t[i]);
  return s;
}

// Note 6: whether cell x (from cut h) swallows a mark after its letter.
bool swallows_mark(RecordPool *cuts, RecordPool *cells, int h, int x) {
  const CharCell *merged = cell_at(cells, x);
  const int m = merged->right_cut;
  // The last whole-piece boundary inside the cell.
  int k = -1;
  for (int c = pool_next(cuts, h); c != -1 && c != m; c = pool_next(cuts, c))
    if (cut_at(cuts, c)->gap > 0) k = c;
  if (k == -1) return false;
  const std::u16string text = best_text(merged);
  if (text.empty()) return false;
  const CharCell *a = nullptr, *b = nullptr;
  for (int c = cut_at(cuts, h)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut)
    if (cell_at(cells, c)->right_cut == k && (a == nullptr || cell_at(cells, c)->score < a->score)) a = cell_at(cells, c);
  for (int c = cut_at(cuts, k)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut)
    if (cell_at(cells, c)->right_cut == m && (b == nullptr || cell_at(cells, c)->score < b->score)) b = cell_at(cells, c);
  // The merged cell reads A's own text, or a rare character where A reads a plain one.
  const std::u16string own = best_text(a != nullptr ? a : merged);
  auto rare = [](const std::u16string &t) {
    return std::any_of(t.begin(), t.end(), [](char16_t c) { return c >= 0x80; });
  };
  const bool nothing_added = own == text || (rare(text) && !own.empty() && !rare(own));
  if (a == nullptr || b == nullptr || !nothing_added || a->score > merged->score || !mark_after(cuts, a, b, k, m))
    return false;
  // The mark ends the word: what follows it stands above A's middle (closing quotes).
  for (int c = m; c != -1; c = pool_next(cuts, c))
    for (int y = cut_at(cuts, c)->first_cell; y != -1; y = cell_at(cells, y)->next_at_cut)
      if (2 * cell_at(cells, y)->bottom > a->top + a->bottom) return false;
  return true;
}

// Note 7: the merged cell read again from its image thickened by a pixel all round.
int reread_thickened(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int run) {
  CharCell *c = cell_at(cells, cell);
  const int left = c->left_cut, right = c->right_cut;
  const size_t words = static_cast<size_t>(ctx->rows) * image_words(cell_span_width(cuts, left, right));
  ServiceBuffer<uint32_t> image(ctx->mem, words), thick(ctx->mem, words);
  if (!image.ok() || !thick.ok()) return fail(LR_ERR_MEMORY);
  int w = 0, origin = 0;
  const int rc = cell_image_cut(ctx->mem, nullptr, ctx->image, ctx->rows, ctx->words_per_row, cuts, left, right,
                                nullptr, image.get(), &w, &origin);
  if (rc < 0) return fail(LR_ERR_CELL_IMAGE);
  if (rc == 1 || w == 0) return 0;
  image_dilate3(image.get(), thick.get(), ctx->rows, w);
  CharCell again = *c;
  const StepScope step(STEP_THICK);
  {
    const RecognitionClock clock;
    if (recognise_cell(ctx->mem, ctx->base, ctx->data, ctx->settings, 1, nullptr, thick.get(), ctx->rows, w, run,
                       &again) != 0)
      return fail(LR_ERR_RECOGNISE);
  }
  count_recognition(cells, cell, w, 1, again.candidates.count > 0 && again.score < c->score);
  if (again.candidates.count <= 0 || again.score >= c->score) return 0;
  candidates_merge(&c->candidates, &again.candidates, &c->candidates);
  c->score = static_cast<int16_t>(c->candidates.score[0]);
  return 0;
}

// Note 13: a small letter of bowls and arches, marked or not.
bool bowl_letter(const uint16_t *text) {
  if (text == nullptr || text[0] == 0 || text[1] != 0) return false;
  const int base = text[0] >= 0xC0 && text[0] < 0x250 ? accent_base(text[0]) : text[0];
  return base > 0 && base < 0x80 && std::strchr("acemnorsu", base) != nullptr;
}

constexpr int kPoorMerge = 60;    // note 14
constexpr int kWholeMargin = 70;  // note 14, per cent
constexpr int kWholeSure = 5;     // note 14

// Note 14: whether a stretch between two neighbouring cuts from h to m reads surely as a letter
// other than `letter` that a whole reading of `letter` at `score` does not outweigh.
bool swallows_sure_letter(RecordPool *cuts, RecordPool *cells, int h, int m, int letter, int score) {
  for (int p = h; p != -1 && p != m; p = pool_next(cuts, p)) {
    const int q = pool_next(cuts, p);
    for (int x = cut_at(cuts, p)->first_cell; x != -1; x = cell_at(cells, x)->next_at_cut) {
      const CharCell *part = cell_at(cells, x);
      const int code = single_best_code(part);
      if (part->right_cut == q && part->score <= NOISE_SCORE && code < 0x80 &&
          ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) &&
          code != letter && (score > kWholeSure || part->score <= score))
        return true;
    }
  }
  return false;
}

// Note 14: whether a whole reading could join over the stretches from h to m at all. A stretch
// read surely at 0 refuses every whole reading but one of its own letter, and only a letter of
// bowls and arches joins: a stretch at 0 read otherwise, or two at 0 read as different letters,
// refuse them all, and the merge need not be read whole.
bool whole_letter_may_join(RecordPool *cuts, RecordPool *cells, int h, int m) {
  int only = 0;
  for (int p = h; p != -1 && p != m; p = pool_next(cuts, p)) {
    const int q = pool_next(cuts, p);
    for (int x = cut_at(cuts, p)->first_cell; x != -1; x = cell_at(cells, x)->next_at_cut) {
      const CharCell *part = cell_at(cells, x);
      const int code = single_best_code(part);
      if (part->right_cut != q || part->score > 0 || code >= 0x80 ||
          !((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')))
        continue;
      const uint16_t letter[2] = {static_cast<uint16_t>(code), 0};
      if (!bowl_letter(letter) || (only != 0 && only != code)) return false;
      only = code;
    }
  }
  return true;
}

// Note 13: the cell read by the whole-letter groups, without the shape base (as every merge of the
// passes), the mark passes tried or not (note 17): 1 when the first reading is a small letter
// of bowls and arches, else 0 with the readings cleared; -1 after reporting.
int read_whole_letter(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int run, bool marks) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || cell < 0) return -1;
  const UnmarkedContext unmarked(ctx);
  SegmentContext whole = marks ? *ctx : unmarked.context;
  whole.base = nullptr;  // the merge passes never ask the shape base
  int w = 0;
  if (cell_recognise(&whole, cuts, cells, cell, 0, run, &w) < 0) return -1;
  CharCell *c = cell_at(cells, cell);
  if (c->candidates.count > 0 && bowl_letter(candidates_string(&c->candidates, 0))) return 1;
  candidates_clear(&c->candidates);
  c->score = CANDIDATE_NO_SCORE;
  return 0;
}

// Whether `shape_first` is `own` with a c where `own` holds an e, in one place or more, and
// otherwise the same (note 10).
bool c_for_e(const uint16_t *own, const uint16_t *shape_first) {
  if (own == nullptr || shape_first == nullptr) return false;
  int n = 0, changed = 0;
  for (; own[n] != 0 && shape_first[n] != 0; ++n) {
    if (own[n] == shape_first[n]) continue;
    if (own[n] != 'e' || shape_first[n] != 'c') return false;
    ++changed;
  }
  return own[n] == 0 && shape_first[n] == 0 && changed > 0;
}

// Note 21: the weight of a bar's reading on a stem within the band of small letters, the score a
// small letter sets the band at or better, and the band's slack (in eighths of it).
constexpr int kLightStemCost = 45;

constexpr int kLightSureScore = 32;

constexpr int kLightBandSlack = 8;

// Note 21: whether a reading holds a bar (the stroke code 1, l, I, 1, |), an H, a t or an f.
bool reads_bar(const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if (*t == 1 || (*t < 128 && std::strchr("lI1|Htf", static_cast<char>(*t)) != nullptr)) return true;
  return false;
}

// Note 21: whether a cell reads surely as a small letter without ascender or descender.
bool sure_small_letter(const CharCell *cell) {
  const uint16_t *t = candidates_string(&cell->candidates, 0);
  return t != nullptr && t[0] != 0 && t[0] < 128 && t[1] == 0 && cell->candidates.score[0] <= kLightSureScore &&
         std::strchr("acemnorsuvwxz", static_cast<char>(t[0])) != nullptr;
}

}  // namespace

CutImage::CutImage(const SegmentContext *ctx, RecordPool *cuts, int k, int e)
    : image(ctx->mem, static_cast<size_t>(ctx->rows) * image_words(cell_span_width(cuts, k, e))) {
  min_part = cut_min_part(ctx->char_height);
  if (image.get() == nullptr) {
    ready = fail(LR_ERR_MEMORY);
    return;
  }
  const int rc = cell_image_cut(ctx->mem, nullptr, ctx->image, ctx->rows, ctx->words_per_row, cuts, k, e, nullptr,
                                image.get(), &width, &origin);
  if (rc < 0) ready = fail(LR_ERR_CELL_IMAGE);
  if (rc != 0 || image_rows_extent(image.get(), ctx->rows, width, &top, &bottom) != 0) return;
  ready = width > 2 * min_part && bottom > top && bottom - top <= LINE_MAX_ROWS ? 1 : 0;
}

std::vector<int> CutImage::column_ink() const {
  const uint32_t *bits = image.get();
  const int words = image_words(width);
  std::vector<int> ink(static_cast<size_t>(width), 0);
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x) ink[static_cast<size_t>(x)] += (bits[static_cast<size_t>(y) * words + x / 32] >> (31 - x % 32)) & 1;
  return ink;
}

int cut_right_of(RecordPool *cuts, int k, int e, int x) {
  for (int m = pool_next(cuts, k); m != -1 && m != e; m = pool_next(cuts, m))
    if (cut_at(cuts, m)->left_edge > x) return m;
  return e;
}

extern "C" {

int cell_reads_plain(const SegmentContext *ctx, const uint32_t *image, int width, int direct) {
  if (ctx == nullptr || image == nullptr || direct || ctx->settings == nullptr) return 0;
  const uint16_t flags = ctx->settings->flags;
  if ((flags & CLASSIFIER_FLAG_ACCENTS) == 0 || (flags & LINE_MODE_SMALL_PRINT) != 0) return 0;
  int top = 0, bottom = 0;
  if (ctx->band_bottom <= ctx->band_top || width <= 0 || image_rows_extent(image, ctx->rows, width, &top, &bottom) != 0)
    return 0;
  return top >= ctx->band_top;
}

int plain_reading_stands(const CandidateRecord *candidates) {
  if (candidates == nullptr || candidates->count <= 0) return 1;
  const int slot = candidates->string_index[0];
  return slot < 0 || slot >= CANDIDATE_CODE_SLOTS || candidates->codes[slot] < 0x80;
}

int cell_span_width(RecordPool *cuts, int left_cut, int right_cut) {
  if (cuts == nullptr) return 1;
  return std::max(1, cut_at(cuts, right_cut)->left_edge - cut_at(cuts, left_cut)->right_edge);
}

void cell_link_head(RecordPool *cuts, RecordPool *cells, int cut, int cell) {
  CutRecord *k = cut_at(cuts, cut);
  cell_at(cells, cell)->next_at_cut = k->first_cell;
  k->first_cell = static_cast<int16_t>(cell);
  ++k->cell_count;
}

int cell_make(RecordPool *cells, int left_cut, int right_cut) {
  const int c = pool_take(cells, POOL_APPEND);
  if (c < 0) return fail(LR_ERR_RECORD);
  CharCell *cell = cell_at(cells, c);
  std::memset(reinterpret_cast<unsigned char *>(cell) + sizeof(PoolLinks), 0, sizeof(CharCell) - sizeof(PoolLinks));
  cell->left_cut = static_cast<int16_t>(left_cut);
  cell->right_cut = static_cast<int16_t>(right_cut);
  cell->score = CANDIDATE_NO_SCORE;
  cell->shape = -1;
  cell->next_at_cut = -1;
  cell->path_cells = -1;
  candidates_clear(&cell->candidates);
  cell->candidates.run = 0;
  return c;
}

int cell_is_noise(const CharCell *cell) {
  if (cell == nullptr || cell->candidates.count != 1 || cell->candidates.score[0] != NOISE_SCORE) return 0;
  const uint16_t *s = candidates_string(&cell->candidates, 0);
  return s != nullptr && s[0] == 0 ? 1 : 0;
}

int cell_wants_split(const CharCell *cell, int width, int mode) {
  if (cell == nullptr) return 0;
  const int ink_height = cell->bottom - cell->top;
  const int h = cell->candidates.body_height[0];
  if (cell->shape != -1 || !(mode & LINE_MODE_SPLIT) || width <= 9 || (width <= 12 && h == ink_height)) return 0;
  if (2 * width < h) return 0;
  const int code = single_best_code(cell);
  if (cell->candidates.count > 0 && cell->candidates.score[0] < NOISE_SCORE && code != 0) {
    if (code == 0x152 || code == 0x153 || rare_latin_letter(code)) return 1;
    if (code == 'K' || code == 'X') return 1;  // note 16
    if (code == 'd' && (mode & LINE_MODE_SMALL_PRINT)) return 1;  // note 16
    return code == 'm' ? 1 : 0;
  }
  return 1;
}

int cell_image_cut(const MemCallbacks *services, const uint8_t *grey, const uint32_t *line_image, int rows,
                   int words_per_row, RecordPool *cuts, int left_cut, int right_cut, uint8_t *grey_out,
                   uint32_t *image_out, int *width, int *origin) {
  if (services == nullptr || line_image == nullptr || cuts == nullptr || image_out == nullptr || width == nullptr ||
      origin == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || words_per_row <= 0 || (grey != nullptr && grey_out == nullptr))
    return -1;
  *width = 0;
  *origin = 0;
  CutRecord *l = cut_at(cuts, left_cut), *r = cut_at(cuts, right_cut);
  const int line_width = 32 * words_per_row;
  const int base = std::clamp<int>(l->right_edge, 0, line_width), end = std::clamp<int>(r->left_edge, 0, line_width);
  if (end <= base) return 1;
  int16_t left[LINE_MAX_ROWS], right[LINE_MAX_ROWS];
  const uint8_t *after = cut_after(l, rows), *before = cut_before(r);
  int o = end;
  for (int i = 0; i < rows; ++i) {
    left[i] = static_cast<int16_t>(std::clamp(base + after[i], base, end));
    right[i] = static_cast<int16_t>(std::clamp(end - before[i], base, end));
    if (right[i] > left[i]) o = std::min<int>(o, left[i]);
  }
  int w = 0;
  if (rows_between_profiles(left, right, line_image, rows, words_per_row, image_out, &w) != 0) return -1;
  if (w == 0) return 1;
  if (grey != nullptr) {
    int gw = 0;
    if (grey_between_profiles(left, right, grey, rows, line_width, grey_out, &gw) != 0) return -1;
  }
  speck_trim(image_out, rows, w, 2, 8);
  const int gaps[4] = {2, 3, 4, 5}, limits[4] = {4, 6, 8, 10};
  bottom_trims(image_out, rows, w, gaps, limits, 4);
  int c0 = 0, c1 = 0;
  if (image_columns_extent(image_out, rows, w, &c0, &c1) != 0) return 1;
  if (c0 > 0 || c1 < w) {
    int nw = 0;
    rows_column_range(c0, c1, image_out, rows, image_words(w), image_out, &nw);
    if (grey != nullptr) grey_column_range(c0, c1, grey_out, rows, w, grey_out, &nw);
    o += c0;
    w = c1 - c0;
  }
  *width = w;
  *origin = o;
  return 0;
}

int cell_split_at_path(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int before, int end,
                       int top, int bottom, int origin, const int16_t *cut_left, const int16_t *cut_right, int *cut,
                       int *left, int *right) {
  const int m = cut_insert_from_path(top, bottom, ctx->rows, origin, cuts, before, cut_left, cut_right);
  if (m < 0) return fail(LR_ERR_CUT_INSERT);
  cut_at(cuts, m)->gap = 0;
  *cut = m;
  int width = 0;
  const int a = cell_make(cells, k, m);
  if (a < 0 || cell_recognise(ctx, cuts, cells, a, 0, cut_span_max_run(cuts, k, m), &width) < 0) return -1;
  cell_link_head(cuts, cells, k, a);
  *left = a;
  const int b = cell_make(cells, m, end);
  if (b < 0 || cell_recognise(ctx, cuts, cells, b, 0, cut_span_max_run(cuts, m, end), &width) < 0) return -1;
  cell_link_head(cuts, cells, m, b);
  *right = b;
  return 0;
}

int cell_recognise(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int direct, int run,
                   int *width) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || width == nullptr) return -1;
  *width = 0;
  const int left = cell_at(cells, cell)->left_cut, right = cell_at(cells, cell)->right_cut;
  const int span = cell_span_width(cuts, left, right);
  ServiceBuffer<uint32_t> image(ctx->mem, static_cast<size_t>(ctx->rows) * image_words(span));
  ServiceBuffer<uint8_t> grey(ctx->mem, ctx->grey != nullptr ? static_cast<size_t>(ctx->rows) * span : 0);
  if (!image.ok() || !grey.ok()) return fail(LR_ERR_MEMORY);
  int w = 0, origin = 0;
  const int rc = cell_image_cut(ctx->mem, ctx->grey, ctx->image, ctx->rows, ctx->words_per_row, cuts, left, right,
                                ctx->grey != nullptr ? grey.get() : nullptr, image.get(), &w, &origin);
  if (rc < 0) return fail(LR_ERR_CELL_IMAGE);
  if (rc == 1) {
    CharCell *c = cell_at(cells, cell);
    c->top = c->bottom = 0;
    return 1;  // note 3: a blank stretch
  }
  *width = w;
  return recognise_cut_cell(ctx, cells, cell, ctx->grey != nullptr ? grey.get() : nullptr, image.get(), w, run,
                            direct);
}

int cut_span_max_run(RecordPool *cuts, int from, int to) {
  if (cuts == nullptr || from < 0) return 0;
  int start = cut_at(cuts, from)->right_edge, best = 0;
  for (int c = pool_next(cuts, from); c != -1; c = pool_next(cuts, c)) {
    const CutRecord *k = cut_at(cuts, c);
    best = std::max(best, k->left_edge - start);
    if (c == to) break;
    if (k->gap > 0) start = k->right_edge;
  }
  return best;
}

void cut_ordinals(RecordPool *cuts, int16_t *ordinals) {
  if (cuts == nullptr || ordinals == nullptr) return;
  for (int i = 0; i < pool_high_water(cuts); ++i) ordinals[i] = -1;
  int k = 0;
  for (int c = pool_first(cuts); c != -1; c = pool_next(cuts, c)) ordinals[c] = static_cast<int16_t>(k++);
}

int cell_add_rn_variant(CandidateRecord *candidates, const uint16_t *from, const uint16_t *to) {
  if (candidates == nullptr || from == nullptr || to == nullptr) return 0;
  const int lf = string_length(from), lt = string_length(to);
  if (lf == 0) return 0;
  CandidateRecord variants;
  candidates_clear(&variants);
  int used = 0;
  auto known = [](const CandidateRecord *c, const uint16_t *s) {
    for (int k = 0; k < c->count; ++k) {
      const uint16_t *t = candidates_string(c, k);
      if (t == nullptr) continue;
      int i = 0;
      while (s[i] != 0 && s[i] == t[i]) ++i;
      if (s[i] == t[i]) return true;
    }
    return false;
  };
  for (int k = 0; k < candidates->count && variants.count < CANDIDATES_MAX; ++k) {
    const uint16_t *s = candidates_string(candidates, k);
    if (s == nullptr) continue;
    const int ls = string_length(s);
    int at = -1;
    for (int i = 0; i + lf <= ls; ++i)
      if (std::equal(from, from + lf, s + i)) {
        at = i;
        break;
      }
    if (at < 0) continue;
    uint16_t v[CANDIDATE_USED_SLOTS + 1];
    const int lv = ls - lf + lt;
    if (lv > CANDIDATE_USED_SLOTS - 1) continue;
    std::copy(s, s + at, v);
    std::copy(to, to + lt, v + at);
    std::copy(s + at + lf, s + ls, v + at + lt);
    v[lv] = 0;
    if (known(candidates, v) || known(&variants, v)) continue;
    if (used + lv + 1 > CANDIDATE_USED_SLOTS) break;
    const int n = variants.count++;
    std::copy(v, v + lv + 1, variants.codes + used);
    variants.string_index[n] = used;
    variants.score[n] = candidates->score[k] + 1;
    variants.margin_a[n] = candidates->margin_a[k];
    variants.margin_b[n] = candidates->margin_b[k];
    variants.body_height[n] = candidates->body_height[k];
    used += lv + 1;
  }
  if (variants.count > 0) candidates_merge(candidates, &variants, candidates);
  return variants.count;
}

int line_weighs_stems(int flags) {
  return (flags & (LINE_MODE_LIGHT | LINE_MODE_THRESHOLDED | LINE_MODE_BROKEN_STEMS)) != 0 ? 1 : 0;
}

int path_weigh_light_stems(RecordPool *cells) {
  if (cells == nullptr) return -1;
  std::vector<int> tops, bottoms;
  for (int c = pool_first(cells); c != -1; c = pool_next(cells, c)) {
    const CharCell *cell = cell_at(cells, c);
    if (!sure_small_letter(cell)) continue;
    tops.push_back(cell->top);
    bottoms.push_back(cell->bottom);
  }
  if (tops.empty()) return 0;
  std::nth_element(tops.begin(), tops.begin() + tops.size() / 2, tops.end());
  std::nth_element(bottoms.begin(), bottoms.begin() + bottoms.size() / 2, bottoms.end());
  const int top = tops[tops.size() / 2], bottom = bottoms[bottoms.size() / 2];
  const int slack = std::max(2, (bottom - top) / kLightBandSlack);
  int weighed = 0;
  for (int c = pool_first(cells); c != -1; c = pool_next(cells, c)) {
    CharCell *cell = cell_at(cells, c);
    if (cell->top < top - slack || cell->bottom > bottom + slack) continue;
    CandidateRecord &r = cell->candidates;
    bool any = false;
    for (int k = 0; k < r.count; ++k) {
      if (r.score[k] >= CANDIDATE_NO_SCORE || !reads_bar(candidates_string(&r, k))) continue;
      r.score[k] = std::min(r.score[k] + kLightStemCost, CANDIDATE_NO_SCORE - 1);
      any = true;
    }
    if (!any) continue;
    // Ordered by score again, the first reading the best.
    CandidateRecord none;
    std::memset(&none, 0, sizeof none);
    candidates_clear(&none);
    if (candidates_merge(&r, &none, &r) != 0) return -1;
    cell->score = static_cast<int16_t>(r.count > 0 ? r.score[0] : CANDIDATE_NO_SCORE);
    ++weighed;
  }
  return weighed;
}

// Note 9: the least character height (pixels) at which a word's sure pieces are left out of its
// merge passes.
constexpr int kMarkedMergeHeight = 18;

int segment_word(const MemCallbacks *services, ShapeBase *base, OcrData *data, PpSession *lexicon,
                 const ClassifierSettings *settings, const uint8_t *grey, const uint32_t *image, int rows,
                 int words_per_row, const LineWord *word, RecordPool *cuts, RecordPool **cells) {
  if (cells != nullptr) *cells = nullptr;
  if (services == nullptr || settings == nullptr || image == nullptr || word == nullptr || cuts == nullptr ||
      cells == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || words_per_row <= 0)
    return -1;
  SegmentContext ctx{services, base, data, lexicon, settings, grey, image, rows, words_per_row,
                     word->char_height, word->max_width, word->slant, 0, 0, nullptr, 0};
  if (line_small_band(image, rows, words_per_row, &ctx.band_top, &ctx.band_bottom) != 0)
    ctx.band_top = ctx.band_bottom = 0;  // note 18: unmeasured, every cell may hold a mark
  RecordPool *pool = pool_create(services, LINE_POOL_GROWTH, sizeof(CharCell));
  if (pool == nullptr) return fail(LR_ERR_POOL);
  // The path searches of this word remember their case choices (word_path.cpp, note 7).
  struct CaseMemoWindow {
    CaseMemoWindow() { path_case_memo_open(); }
    ~CaseMemoWindow() { path_case_memo_close(); }
  } case_memo;
  auto failed = [&](int code) {
    pool_destroy(pool);
    return fail(code);
  };
  count_word_open(cuts);
  // Spans in order; the cuts a span inserts are passed over.
  for (int f = pool_first(cuts); f != -1;) {
    const int g = pool_next(cuts, f);
    if (g == -1) break;
    if (settings->pitch_value != 0) {
      if (segment_span_pitch(&ctx, cuts, f, pool) != 0) return failed(LR_ERR_SPAN_PITCH);
    } else if (segment_span(&ctx, cuts, f, pool) != 0) {
      return failed(LR_ERR_SPAN);
    }
    f = g;
  }
  // Note 11: apostrophes standing high between letters, kept apart from them after the merges.
  int16_t marks[2 * kWordMarks];
  int mark_count = settings->pitch_value == 0 ? word_high_marks(cuts, pool, marks, kWordMarks) : 0;
  if (mark_count < 0) return failed(LR_ERR_PATH);
  // Note 19: decimal points between figures, kept apart from them the same way.
  const int points =
      settings->pitch_value == 0 ? word_decimal_points(cuts, pool, marks + 2 * mark_count, kWordMarks - mark_count) : 0;
  if (points < 0) return failed(LR_ERR_PATH);
  mark_count += points;
  // Note 20: a comma hanging below the baseline at the word's end, kept apart the same way.
  const int commas =
      settings->pitch_value == 0 ? word_low_commas(&ctx, cuts, pool, marks + 2 * mark_count, kWordMarks - mark_count) : 0;
  if (commas < 0) return failed(LR_ERR_PATH);
  mark_count += commas;
  const int first = pool_first(cuts);
  if (pool_count(cuts) == 1) {
    pool_unlink(cuts, first);
    count_word_close(cuts, pool, ctx.char_height, ctx.max_width);
    *cells = pool;
    return 0;
  }
  if (merge_pass_rule_pairs(&ctx, cuts, first, -1, pool) != 0) return failed(LR_ERR_RULE_PAIRS);
  // Note 9: print read in pieces (light, thresholded, broken) and small print keep every merge of
  // a word they do not read whole.
  const bool marks_pieces =
      (settings->flags & (LINE_MODE_LIGHT | LINE_MODE_THRESHOLDED | LINE_MODE_BROKEN | LINE_MODE_BROKEN_STEMS)) == 0 &&
      ctx.char_height >= kMarkedMergeHeight;
  std::vector<uint8_t> around(marks_pieces ? static_cast<size_t>(pool_high_water(cuts)) + 1 : 0, 0);
  const int read_whole = (settings->flags & LINE_MODE_MERGES)
                             ? word_read_whole(lexicon, cuts, first, pool, marks_pieces ? around.data() : nullptr,
                                               static_cast<int>(around.size()))
                             : 1;
  if (read_whole < 0) return failed(LR_ERR_PATH);
  if (read_whole == 0 || read_whole == 2) {  // note 9
    if (read_whole == 2) {
      ctx.merge_around = around.data();
      ctx.merge_around_size = static_cast<int>(around.size());
    }
    const StepScope step(STEP_WORD_MERGE);
    if (merge_pass_pieces(&ctx, 2, 0, ctx.max_width, 1, cuts, first, -1, pool) != 0) return failed(LR_ERR_MERGE2);
    if (merge_pass_pieces(&ctx, 3, 0, ctx.max_width, 1, cuts, first, -1, pool) != 0) return failed(LR_ERR_MERGE3);
    if (merge_pass_pieces(&ctx, 4, 0, ctx.max_width, 1, cuts, first, -1, pool) != 0) return failed(LR_ERR_MERGE4);
    const StepScope groups(STEP_GROUP_MERGE);
    if (merge_pass_piece_groups(&ctx, 0, ctx.max_width, 1, cuts, first, -1, pool) != 0)
      return failed(LR_ERR_MERGE_GROUPS);
    ctx.merge_around = nullptr;
  }
  if (drop_swallowed_marks(cuts, first, pool) < 0) return failed(LR_ERR_MERGE_GROUPS);
  if (drop_cells_over_marks(cuts, pool, marks, mark_count) < 0) return failed(LR_ERR_PATH);
  if (word_fold_low_marks(cuts, pool) < 0) return failed(LR_ERR_PATH);
  int best = 0;
  if (line_weighs_stems(settings->flags) != 0 && path_weigh_light_stems(pool) < 0)
    return failed(LR_ERR_PATH);
  const int mode = path_mode_of(settings->flags);
  if (word_choose_path_mode(services, data, lexicon, cuts, first, pool, mode, &best) != 0) return failed(LR_ERR_PATH);
  count_word_searched(cuts, pool);
  if (mode != 0) path_prefer_whole_letters(cuts, pool, mode);
  if (path_enrich_cells(services, data, cuts, pool) != 0) return failed(LR_ERR_ENRICH);
  if (path_merge_cells(services, data, cuts, pool) != 0) return failed(LR_ERR_PATH_MERGE);
  if (mode != 0) path_weigh_symbol_cells(cuts, pool, mode);
  if ((settings->flags & LINE_MODE_SPLIT) && settings->pitch_value == 0) {
    const StepScope step(STEP_NARROW);
    if (path_split_narrow_pairs(&ctx, cuts, pool) < 0) return failed(LR_ERR_PATH);
  }
  if (path_settle_look_alikes(&ctx, cuts, pool) < 0) return failed(LR_ERR_PATH);
  if (lexicon != nullptr &&
      path_choose_dictionary_word(lexicon, cuts, pool, mode, WORD_CHOICE_MARGIN, WORD_CHOICE_SHORT_MARGIN) < 0)
    return failed(LR_ERR_PATH);
  if (settings->pitch_value == 0 && path_read_figure_groups(&ctx, cuts, pool) < 0) return failed(LR_ERR_PATH);
  count_word_close(cuts, pool, ctx.char_height, ctx.max_width);
  *cells = pool;
  return 0;
}

namespace {

constexpr size_t kStrokeEnds = 4;  // note 15: cuts at strokes' ends a span takes at most

// Note 15: a cut at a stroke's end put among the span's cuts by its columns (none when one stands
// there already), with cells to the cuts beside it.
int insert_stroke_end(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int f, int g, int top,
                      int bottom, int origin, const int16_t *cut_left, const int16_t *cut_right) {
  int left_max = cut_left[0], right_min = cut_right[0];
  for (int i = 1; i < bottom - top; ++i) {
    left_max = std::max<int>(left_max, cut_left[i]);
    right_min = std::min<int>(right_min, cut_right[i]);
  }
  const int le = origin + left_max, re = origin + right_min;
  int before = g;
  for (int c = pool_next(cuts, f); c != -1 && c != g; c = pool_next(cuts, c)) {
    const CutRecord *k = cut_at(cuts, c);
    if (std::abs(k->left_edge - le) <= 1 && std::abs(k->right_edge - re) <= 1) return 0;
    if (k->left_edge > le) {
      before = c;
      break;
    }
  }
  const int prev = prev_of(cuts, before);
  if (prev < 0 || cut_at(cuts, prev)->right_edge >= re || cut_at(cuts, before)->left_edge <= le) return 0;
  int m = -1, a = -1, b = -1;
  return cell_split_at_path(ctx, cuts, cells, prev, before, before, top, bottom, origin, cut_left, cut_right, &m, &a,
                            &b);
}

}  // namespace

int segment_span(const SegmentContext *ctx, RecordPool *cuts, int f, RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || f < 0) return -1;
  const int g = pool_next(cuts, f);
  if (g == -1) return -1;
  const int rows = ctx->rows;
  // 1. Buffers for the widest image of the span.
  const int span = cell_span_width(cuts, f, g);
  ServiceBuffer<uint32_t> image(ctx->mem, static_cast<size_t>(rows) * image_words(span));
  ServiceBuffer<uint32_t> part(ctx->mem, static_cast<size_t>(rows) * image_words(span));
  ServiceBuffer<uint8_t> grey(ctx->mem, ctx->grey != nullptr ? static_cast<size_t>(rows) * span : 0);
  if (!image.ok() || !part.ok() || !grey.ok()) return fail(LR_ERR_MEMORY);
  uint8_t *grey_image = ctx->grey != nullptr ? grey.get() : nullptr;
  const StepScope whole(STEP_WHOLE);
  // 2, 3. The whole piece, or a noise cell.
  int cell = -1, width = 0, origin = 0;
  const int started = span_start(ctx, cuts, f, g, cells, image.get(), grey_image, &cell, &width, &origin);
  if (started != 0) return started > 0 ? 0 : -1;
  // 4. Recognised with the shape base first.
  if (recognise_cut_cell(ctx, cells, cell, grey_image, image.get(), width, cut_span_max_run(cuts, f, g), 0) != 0)
    return -1;
  // 5. Whether the piece is split.
  if (!cell_wants_split(cell_at(cells, cell), width, ctx->settings->flags)) return 0;
  // 6. Known shapes.
  const int by_shapes = split_by_shapes(ctx->base, ctx->settings, image.get(), rows, width, cuts, f, cells);
  if (by_shapes < 0) return fail(LR_ERR_SHAPE_SPLIT);
  int merge_max = 0;
  if (by_shapes == 1) {
    const StepScope step(STEP_SPAN_MERGE);
    return span_merges(ctx, cuts, f, g, cells, &merge_max);
  }
  // 7. Cut paths.
  int top = 0, bottom = 0;
  if (image_rows_extent(image.get(), rows, width, &top, &bottom) != 0) return fail(LR_ERR_EMPTY);
  CutRecord *fc = cut_at(cuts, f);
  if (fc->hint_row >= bottom) fc->hint_column = fc->hint_row = 0;
  const int min_part = cut_min_part(ctx->char_height);
  if (width <= 2 * min_part) return 0;
  const int words = image_words(width);
  const int ink_rows = bottom - top;
  const ScopedCutMap held(ctx->mem, cut_map_build(ctx->mem, ctx->slant, image.get() + static_cast<size_t>(top) * words,
                                                  ink_rows, width, ctx->char_height, min_part));
  CutMap *map = held.get();
  if (map == nullptr) return fail(LR_ERR_CUT_MAP);
  int16_t left[LINE_MAX_ROWS], right[LINE_MAX_ROWS], cut_left[LINE_MAX_ROWS], cut_right[LINE_MAX_ROWS];
  int steps = 0;
  const int step_limit = 4 * width + 64;
  std::vector<int16_t> stroke_ends;  // note 15: sides of the cuts at strokes' ends, ink_rows each
  const StepScope cut_step(STEP_CUT);
  for (int k = f; k != g && k != -1 && steps < step_limit; ++steps) {
    const int n = cut_at(cuts, k)->first_cell;
    if (n == -1 || reads_well(cell_at(cells, n))) {
      k = pool_next(cuts, k);
      continue;
    }
    const bool suspect = is_suspect(cell_at(cells, n));
    const int n_right = cell_at(cells, n)->right_cut;
    const int n_ink = cell_at(cells, n)->bottom - cell_at(cells, n)->top;
    int lowest = 0, highest = 0;
    cell_limits(cuts, k, n_right, rows, top, ink_rows, origin, width, left, right, &lowest, &highest);
    CutRecord *kc = cut_at(cuts, k);
    bool found = false, by_map = false;
    if (kc->hint_column != 0 || kc->hint_row != 0) {
      // The hint: rows above it go wholly to the left part, then straight down its column.
      const int column = std::clamp(kc->hint_column - origin, 0, width);
      for (int i = 0; i < ink_rows; ++i) {
        const bool above = top + i < kc->hint_row;
        cut_left[i] = cut_right[i] = above ? right[i] : static_cast<int16_t>(column);
      }
      kc->hint_column = kc->hint_row = 0;
      found = true;
    } else {
      int le = 0, re = 0;
      found = by_map = cut_map_find(map, lowest, left, highest, right, &le, cut_left, &re, cut_right) == 1;
    }
    if (!found) {
      k = pool_next(cuts, k);
      continue;
    }
    int new_cut = -1, a = -1, b = -1;
    if (cell_split_at_path(ctx, cuts, cells, k, pool_next(cuts, k), n_right, top, bottom, origin, cut_left, cut_right,
                           &new_cut, &a, &b) != 0)
      return -1;
    // Note 15: the stroke the cut crossed may end at the next upright; that cut is made after the walk.
    if (by_map && stroke_ends.size() < kStrokeEnds * 2 * static_cast<size_t>(ink_rows) &&
        stroke_end_wanted(cell_at(cells, a), cell_at(cells, b), n_ink)) {
      int le = 0, re = 0;
      if (cut_map_find_stroke_end(map, lowest, left, highest, right, &le, cut_left, &re, cut_right) == 1) {
        stroke_ends.insert(stroke_ends.end(), cut_left, cut_left + ink_rows);
        stroke_ends.insert(stroke_ends.end(), cut_right, cut_right + ink_rows);
      }
    }
    if (split_part(ctx, cuts, cells, a, part.get(), n_ink) != 0) return -1;
    if (split_part(ctx, cuts, cells, b, part.get(), n_ink) != 0) return -1;
    // Note 5: the walk leaves a cut suspect for its right part once the left part reads well.
    if (suspect && reads_well(cell_at(cells, cut_at(cuts, k)->first_cell))) k = new_cut;
  }
  for (size_t at = 0; at + 2 * ink_rows <= stroke_ends.size(); at += 2 * ink_rows)
    if (insert_stroke_end(ctx, cuts, cells, f, g, top, bottom, origin, stroke_ends.data() + at,
                          stroke_ends.data() + at + ink_rows) != 0)
      return -1;
  // 9. Merges.
  const StepScope merge_step(STEP_SPAN_MERGE);
  if (span_merges(ctx, cuts, f, g, cells, &merge_max) != 0) return -1;
  // 10. A span that still reads poorly gets one more cut between every two of its cuts.
  if (width <= 12) return 0;
  int best = 0;
  const int mode = path_mode_of(ctx->settings->flags);
  if (span_best_score_mode(ctx->mem, ctx->data, cuts, f, cells, mode, &best) != 0) return fail(LR_ERR_SPAN_SCORE);
  if (best <= 95) return 0;
  int inserted = 0;
  for (int k = f; k != g && k != -1;) {
    const int k2 = pool_next(cuts, k);
    if (k2 == -1) break;
    int lowest = 0, highest = 0, le = 0, re = 0;
    cell_limits(cuts, k, k2, rows, top, ink_rows, origin, width, left, right, &lowest, &highest);
    if (highest > lowest && cut_map_find(map, lowest, left, highest, right, &le, cut_left, &re, cut_right) == 1) {
      const int new_cut = cut_insert_from_path(top, bottom, rows, origin, cuts, k2, cut_left, cut_right);
      if (new_cut < 0) return fail(LR_ERR_CUT_INSERT);
      cut_at(cuts, new_cut)->gap = 0;
      ++inserted;
    }
    k = k2;
  }
  const StepScope repair_step(STEP_REPAIR);
  if (inserted > 0 && repair_cut_cells(ctx, merge_max, cuts, f, g, cells) != 0) return fail(LR_ERR_REPAIR);
  return 0;
}

int segment_span_pitch(const SegmentContext *ctx, RecordPool *cuts, int f, RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || f < 0) return -1;
  const int g = pool_next(cuts, f);
  if (g == -1) return -1;
  const int rows = ctx->rows, pitch = ctx->settings->pitch_value;
  if (pitch <= 0) return -1;
  const int span = cell_span_width(cuts, f, g);
  ServiceBuffer<uint32_t> image(ctx->mem, static_cast<size_t>(rows) * image_words(span));
  ServiceBuffer<uint8_t> grey(ctx->mem, ctx->grey != nullptr ? static_cast<size_t>(rows) * span : 0);
  if (!image.ok() || !grey.ok()) return fail(LR_ERR_MEMORY);
  uint8_t *grey_image = ctx->grey != nullptr ? grey.get() : nullptr;
  const StepScope step(STEP_PITCH);
  int cell = -1, width = 0, origin = 0;
  const int started = span_start(ctx, cuts, f, g, cells, image.get(), grey_image, &cell, &width, &origin);
  if (started != 0) return started > 0 ? 0 : -1;
  // 2. Characters expected in the span.
  const int n = (width + pitch / 2) / pitch;
  if (n <= 1) return recognise_cut_cell(ctx, cells, cell, grey_image, image.get(), width, cut_span_max_run(cuts, f, g), 0);
  // 3. Ink, the split switch, known shapes.
  int top = 0, bottom = 0;
  if (image_rows_extent(image.get(), rows, width, &top, &bottom) != 0) return fail(LR_ERR_EMPTY);
  if (!(ctx->settings->flags & LINE_MODE_SPLIT)) {
    CharCell *c = cell_at(cells, cell);
    c->top = static_cast<int16_t>(top);
    c->bottom = static_cast<int16_t>(bottom);
    return 0;
  }
  const int by_shapes = split_by_shapes(ctx->base, ctx->settings, image.get(), rows, width, cuts, f, cells);
  if (by_shapes < 0) return fail(LR_ERR_SHAPE_SPLIT);
  if (by_shapes == 1) return 0;
  // 4, 5. Note 2: straight cuts around the expected boundaries.
  int tolerance = std::abs(pitch - (width + n / 2) / n);
  tolerance = std::max(tolerance, 2);
  const int w_min = width / n - tolerance, w_max = (width + n - 1) / n + tolerance;
  for (int j = 1; j < n; ++j) {
    const int x = (j * width + n / 2) / n;
    for (int d : {-tolerance, 0, tolerance}) {
      if (insert_straight_cut(cuts, g, origin + x + d, rows) < 0) return fail(LR_ERR_RECORD);
    }
  }
  // 6. A cell over every stretch.
  for (int k = f; k != g && k != -1;) {
    const int next = pool_next(cuts, k);
    const int c = cell_make(cells, k, next);
    if (c < 0) return -1;
    const int left = k, right = next;
    const int cut_width = cell_span_width(cuts, left, right);
    ServiceBuffer<uint32_t> part(ctx->mem, static_cast<size_t>(rows) * image_words(cut_width));
    ServiceBuffer<uint8_t> part_grey(ctx->mem, ctx->grey != nullptr ? static_cast<size_t>(rows) * cut_width : 0);
    if (!part.ok() || !part_grey.ok()) return fail(LR_ERR_MEMORY);
    int w = 0, o = 0;
    const int rc = cell_image_cut(ctx->mem, ctx->grey, ctx->image, rows, ctx->words_per_row, cuts, left, right,
                                  ctx->grey != nullptr ? part_grey.get() : nullptr, part.get(), &w, &o);
    if (rc < 0) return fail(LR_ERR_CELL_IMAGE);
    CharCell *cp = cell_at(cells, c);
    if (rc == 1 || w < w_min) {
      int t = 0, b = 0;
      if (rc == 0 && image_rows_extent(part.get(), rows, w, &t, &b) == 0) {
        cp->top = static_cast<int16_t>(t);
        cp->bottom = static_cast<int16_t>(b);
      }
    } else if (recognise_cut_cell(ctx, cells, c, ctx->grey != nullptr ? part_grey.get() : nullptr, part.get(), w,
                                  cut_span_max_run(cuts, left, right), 0) != 0) {
      return -1;
    }
    cell_link_head(cuts, cells, k, c);
    k = next;
  }
  // 7. Merges within the pitch's tolerance.
  const int codes[3] = {LR_ERR_MERGE2, LR_ERR_MERGE3, LR_ERR_MERGE4};
  for (int k = 2; k <= 4; ++k)
    if (merge_pass_pieces(ctx, k, w_min, w_max, 0, cuts, f, g, cells) != 0) return fail(codes[k - 2]);
  return 0;
}

int merge_read_whole_letter(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int run) {
  return read_whole_letter(ctx, cuts, cells, cell, run, true);
}

int merge_join_whole_letter(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int run) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || cell < 0) return -1;
  const CharCell direct = *cell_at(cells, cell);
  if (!whole_letter_may_join(cuts, cells, direct.left_cut, direct.right_cut)) return 0;
  // Whether a whole reading (marks tried or not) joins the direct one; *whole and *score get it.
  auto joins_with = [&](bool marks, CandidateRecord *whole, int *score) -> int {
    const int read = read_whole_letter(ctx, cuts, cells, cell, run, marks);
    if (read < 0) return -1;
    CharCell *c = cell_at(cells, cell);
    *whole = c->candidates;
    *score = c->score;
    *c = direct;
    const uint16_t *first = read == 1 ? candidates_string(whole, 0) : nullptr;
    return first != nullptr && first[0] < 0x80 && bowl_letter(first) &&
                   100 * *score < kWholeMargin * static_cast<int>(direct.score) &&
                   !swallows_sure_letter(cuts, cells, direct.left_cut, direct.right_cut, first[0], *score)
               ? 1
               : 0;
  };
  CandidateRecord whole;
  int score = 0;
  // Note 17: the reading without the mark passes first; only a merge it joins is read in full.
  const int plain = joins_with(false, &whole, &score);
  if (plain < 0) return -1;
  if (plain == 0) return 0;
  const int joins = joins_with(true, &whole, &score);
  if (joins < 0) return -1;
  if (joins == 0) return 0;
  CharCell *c = cell_at(cells, cell);
  candidates_merge(&c->candidates, &whole, &c->candidates);
  c->score = static_cast<int16_t>(c->candidates.score[0]);
  return 1;
}

namespace {

// Note 9: whether the merge passes read the stretch from cut h to cut m: always, unless the word
// marked the pieces still to be joined, when only a stretch holding one of them is read.
bool stretch_merged(const SegmentContext *ctx, RecordPool *cuts, int h, int m) {
  if (ctx->merge_around == nullptr) return true;
  for (int k = h; k != m && k != -1; k = pool_next(cuts, k))
    if (k < ctx->merge_around_size && ctx->merge_around[k] != 0) return true;
  return false;
}

}  // namespace

int merge_pass_pieces(const SegmentContext *ctx, int k, int min_width, int max_width, int rule_mode,
                      RecordPool *cuts, int first_cut, int end_cut, RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || k < 2 || k > 5 || first_cut < 0) return -1;
  for (int h = first_cut; h != -1 && h != end_cut; h = pool_next(cuts, h)) {
    const int m = kth_after(cuts, h, k, end_cut);
    if (m == -1) break;
    const int width = cut_at(cuts, m)->left_edge - cut_at(cuts, h)->right_edge;
    if (width < min_width || width > max_width) continue;
    if (cell_to(cuts, cells, h, m) != -1 || !stretch_merged(ctx, cuts, h, m)) continue;
    int direct = 0, run = width;
    if (rule_mode == 1) {
      int accepted = 0;
      if (k == 2) accepted = rule_merge_pair(cuts, h, cells);
      else if (k == 3) accepted = rule_merge_triple(cuts, h, cells);
      if (accepted < 0) return -1;
      run = cut_span_max_run(cuts, h, m);
      if (accepted == 0) {
        if (run >= width) continue;  // the stretch is one whole piece already
        direct = 1;
      }
    }
    const int c = cell_make(cells, h, m);
    if (c < 0) return -1;
    int w = 0;
    if (cell_recognise(ctx, cuts, cells, c, direct, run, &w) < 0) return -1;
    if (rule_mode == 1 && direct == 1 && width <= ctx->char_height) {
      const CharCell *read = cell_at(cells, c);
      if (read->candidates.count == 0) {
        if (merge_read_whole_letter(ctx, cuts, cells, c, run) < 0) return -1;
      } else if (read->score >= kPoorMerge && merge_join_whole_letter(ctx, cuts, cells, c, run) < 0) {
        return -1;
      }
    }
    if (rule_mode == 1 && direct == 1 && width <= ctx->char_height && reads_poorly(cell_at(cells, c))) {
      const int fragment = rule_group_has_fragment(cuts, h, m, cells);
      if (fragment < 0 || (fragment == 1 && reread_thickened(ctx, cuts, cells, c, run) < 0)) return -1;
    }
    if (rule_mode == 1 && k == 2 && cell_at(cells, c)->candidates.count > 0 &&
        rule_rewrite_pair(cuts, h, cells, c) < 0)
      return -1;
    if (rule_mode == 1 && k <= 3 && cell_at(cells, c)->candidates.count > 0 &&
        (rule_bowl_from_arcs(cuts, h, m, cells, c) < 0 || rule_letter_from_strokes(cuts, h, m, cells, c) < 0 ||
         rule_open_letter_from_stroke(cuts, h, m, cells, c) < 0))
      return -1;
    if (cell_at(cells, c)->score >= CANDIDATE_NO_SCORE) pool_unlink(cells, c);
    else cell_link_head(cuts, cells, h, c);
  }
  return 0;
}

int merge_pass_piece_groups(const SegmentContext *ctx, int min_width, int max_width, int rule_mode,
                            RecordPool *cuts, int first_cut, int end_cut, RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || first_cut < 0) return -1;
  // Whole pieces: from one boundary cut (the first, and every cut with a positive gap) to the next.
  int b0 = first_cut, parts0 = -1;
  int b1 = -1, parts1 = 0;
  int parts = 0;
  for (int c = pool_next(cuts, first_cut); c != -1; c = pool_next(cuts, c)) {
    ++parts;
    const bool last = c == end_cut || pool_next(cuts, c) == -1;
    if (!last && cut_at(cuts, c)->gap <= 0) continue;
    // A whole piece ends at c.
    if (b1 == -1) {
      b1 = c;
      parts0 = parts;
    } else {
      parts1 = parts;
      const int s = b0, e = c;
      if (parts0 + parts1 > 4) {
        const int width = cut_at(cuts, e)->left_edge - cut_at(cuts, s)->right_edge;
        if (width >= min_width && width <= max_width && cut_at(cuts, s)->first_cell != -1 &&
            cell_to(cuts, cells, s, e) == -1 && stretch_merged(ctx, cuts, s, e)) {
          const int cell = cell_make(cells, s, e);
          if (cell < 0) return -1;
          int w = 0;
          if (cell_recognise(ctx, cuts, cells, cell, rule_mode == 1 ? 1 : 0, width, &w) < 0) return -1;
          if (cell_at(cells, cell)->score >= CANDIDATE_NO_SCORE) pool_unlink(cells, cell);
          else link_tail(cuts, cells, s, cell);
        }
      }
      b0 = b1;
      parts0 = parts1;
      b1 = c;
    }
    parts = 0;
    if (last) break;
  }
  return 0;
}

int merge_pass_rule_pairs(const SegmentContext *ctx, RecordPool *cuts, int first_cut, int end_cut,
                          RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || first_cut < 0) return -1;
  for (int h = first_cut; h != -1 && h != end_cut; h = pool_next(cuts, h)) {
    if (kth_after(cuts, h, 2, end_cut) == -1) break;
    if (rule_merge_pair_cyrillic_greek(cuts, h, cells) < 0) return -1;
    if (kth_after(cuts, h, 3, end_cut) != -1 && rule_double_bowl(cuts, h, cells) < 0) return -1;
  }
  return 0;
}

namespace {

// Puts the one-character reading `code` first in `r`, at the score and with the classifier's
// values of the reading that stood first; the other readings follow it.
void put_first_at_best(CandidateRecord *r, uint16_t code) {
  CandidateRecord first;
  candidates_clear(&first);
  first.count = 1;
  first.codes[0] = code;
  first.string_index[0] = 0;
  first.score[0] = r->score[0];
  first.margin_a[0] = r->margin_a[0];
  first.margin_b[0] = r->margin_b[0];
  first.body_height[0] = r->body_height[0];
  first.run = r->run;
  candidates_merge(&first, r, r);
}

// The whole pieces of the word into `spans`, left to right, as their boundary cuts (a cut with a
// gap, and the next such cut or the last one): the cell that spans them is the piece read whole.
void whole_pieces(RecordPool *cuts, std::vector<std::pair<int, int>> *spans) {
  spans->clear();
  const int first = pool_first(cuts);
  for (int k = first; k != -1; k = pool_next(cuts, k)) {
    if (k != first && cut_at(cuts, k)->gap <= 0) continue;
    int e = pool_next(cuts, k);
    while (e != -1 && pool_next(cuts, e) != -1 && cut_at(cuts, e)->gap <= 0) e = pool_next(cuts, e);
    if (e == -1) break;
    spans->emplace_back(k, e);
  }
}

}  // namespace

int word_high_marks(RecordPool *cuts, RecordPool *cells, int16_t *marks, int max_marks) {
  if (cuts == nullptr || cells == nullptr || marks == nullptr || max_marks < 0) return -1;
  struct Piece {
    int cell, top, bottom, width, left, right;
  };
  std::vector<Piece> pieces;
  std::vector<int> tops, bottoms;
  std::vector<std::pair<int, int>> spans;
  whole_pieces(cuts, &spans);
  for (const auto &[k, e] : spans) {
    const int c = cell_to(cuts, cells, k, e);
    if (c == -1) continue;
    const CharCell *cell = cell_at(cells, c);
    const int width = cut_at(cuts, e)->left_edge - cut_at(cuts, k)->right_edge;
    pieces.push_back({c, cell->top, cell->bottom, width, k, e});
    if (reads_well(cell) && band_letter(single_best_code(cell))) {
      tops.push_back(cell->top);
      bottoms.push_back(cell->bottom);
    }
  }
  int x_top = 0, x = 0;
  if (!median_band(&tops, &bottoms, &x_top, &x)) return 0;
  auto high = [&](const Piece &m) {
    const int height = m.bottom - m.top;
    return 4 * (x_top - m.top) >= x && 4 * (m.bottom - x_top) <= x && 5 * height >= 2 * x && m.width <= height;
  };
  int found = 0;
  for (size_t i = 1; i < pieces.size() && found < max_marks; ++i) {
    const Piece &m = pieces[i];
    if (!high(m) || high(pieces[i - 1]) || (i + 1 < pieces.size() && high(pieces[i + 1]))) continue;
    CharCell *cell = cell_at(cells, m.cell);
    CandidateRecord &r = cell->candidates;
    bool offered = false;
    for (int k = 0; k < r.count && !offered; ++k) {
      const uint16_t *t = candidates_string(&r, k);
      offered = t != nullptr && t[0] != 0 && t[1] == 0 && mark_like(t[0]);
    }
    if (!offered) continue;
    marks[2 * found] = static_cast<int16_t>(m.left);
    marks[2 * found + 1] = static_cast<int16_t>(m.right);
    ++found;
    const uint16_t *best = candidates_string(&r, 0);
    if (best != nullptr && best[0] == '\'' && best[1] == 0) continue;
    // The apostrophe goes first at the cell's best score, with the classifier's values of it.
    put_first_at_best(&r, '\'');
    cell->score = static_cast<int16_t>(r.score[0]);
  }
  return found;
}

// Note 20.
int word_low_commas(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int16_t *marks, int max_marks) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || (marks == nullptr && max_marks > 0) || max_marks < 0)
    return -1;
  const int x = ctx->band_bottom - ctx->band_top;
  if (ctx->band_bottom == 0 || x <= 0 || max_marks == 0) return 0;
  std::vector<std::pair<int, int>> spans;
  whole_pieces(cuts, &spans);
  if (spans.size() < 2) return 0;
  const auto [k, e] = spans.back();
  const int c = cell_to(cuts, cells, k, e);
  if (c == -1) return 0;
  CharCell *cell = cell_at(cells, c);
  if (cell_is_noise(cell) || cell->candidates.count <= 0) return 0;
  // A stop, colon or semicolon read so is left to the line's mark passes, which weigh its depth.
  const uint16_t *read = candidates_string(&cell->candidates, 0);
  if (read == nullptr || read[0] == '.' || read[0] == ':' || read[0] == ';') return 0;
  const int width = cut_at(cuts, e)->left_edge - cut_at(cuts, k)->right_edge, height = cell->bottom - cell->top;
  // The piece before it stands on the baseline (a letter's broken descender hangs with its letter);
  // its foot is the baseline where the word stands (on a page scanned askew the line's band lies
  // a pixel or two off at the word).
  const int before = cell_to(cuts, cells, spans[spans.size() - 2].first, k);
  if (before == -1) return 0;
  const CharCell *letter = cell_at(cells, before);
  const int base = letter->bottom;
  if (std::abs(base - ctx->band_bottom) > std::max(1, x / 8) || 2 * height > letter->bottom - letter->top) return 0;
  // A comma's head sits on the baseline in the band's lower half, its tail hangs below it.
  const bool comma = 2 * (cell->top - ctx->band_top) >= x && base - cell->top >= std::max(2, x / 8) &&
                     cell->bottom - base >= std::max(2, x / 8) && 2 * width <= x && 4 * height <= 3 * x &&
                     width >= 2 && height >= 3;
  if (!comma) return 0;
  marks[0] = static_cast<int16_t>(k);
  marks[1] = static_cast<int16_t>(e);
  if (read[0] != ',' || read[1] != 0) {
    put_first_at_best(&cell->candidates, ',');
    cell->score = static_cast<int16_t>(cell->candidates.score[0]);
  }
  return 1;
}

namespace {
// Note 19: whether a cell offers a figure alone among its first readings.
bool offers_figure(const CharCell *cell, int readings) {
  for (int j = 0; j < cell->candidates.count && j < readings; ++j) {
    const uint16_t *t = candidates_string(&cell->candidates, j);
    if (t != nullptr && t[0] >= '0' && t[0] <= '9' && t[1] == 0) return true;
  }
  return false;
}
}  // namespace

// Note 19.
int word_decimal_points(RecordPool *cuts, RecordPool *cells, int16_t *marks, int max_marks) {
  if (cuts == nullptr || cells == nullptr || (marks == nullptr && max_marks > 0) || max_marks < 0) return -1;
  struct Piece {
    int cell, left, right;
  };
  std::vector<Piece> pieces;
  std::vector<std::pair<int, int>> spans;
  whole_pieces(cuts, &spans);
  for (const auto &[k, e] : spans) pieces.push_back({cell_to(cuts, cells, k, e), k, e});
  int found = 0;
  for (size_t i = 1; i + 1 < pieces.size() && found < max_marks; ++i) {
    const Piece &a = pieces[i - 1], &m = pieces[i], &b = pieces[i + 1];
    if (a.cell == -1 || m.cell == -1 || b.cell == -1) continue;
    const CharCell *before = cell_at(cells, a.cell), *after = cell_at(cells, b.cell);
    CharCell *mark = cell_at(cells, m.cell);
    const int ab = single_best_code(before), bb = single_best_code(after);
    const bool figures = (ab >= '0' && ab <= '9') || (bb >= '0' && bb <= '9');
    if (!figures || !offers_figure(before, kMarkReadings) || !offers_figure(after, kMarkReadings) ||
        !mark_after(cuts, before, mark, m.left, m.right))
      continue;
    // The figure after it stands as tall as the figure before it, within an eighth of its height.
    const int height = before->bottom - before->top, slack = std::max(1, height / 8);
    if (std::abs(after->bottom - before->bottom) > slack || std::abs(after->top - before->top) > slack) continue;
    marks[2 * found] = static_cast<int16_t>(m.left);
    marks[2 * found + 1] = static_cast<int16_t>(m.right);
    ++found;
    // A worn point reads another mark first ("+"): the stop or comma it offers goes first.
    CandidateRecord &r = mark->candidates;
    uint16_t point = 0;
    for (int j = 0; j < r.count && j < kMarkReadings && point == 0; ++j) {
      const uint16_t *t = candidates_string(&r, j);
      if (t != nullptr && (t[0] == '.' || t[0] == ',') && t[1] == 0) point = t[0];
    }
    const uint16_t *best = candidates_string(&r, 0);
    if (best == nullptr || (best[0] == point && best[1] == 0)) continue;
    put_first_at_best(&r, point);
    mark->score = static_cast<int16_t>(r.score[0]);
  }
  return found;
}

// Note 12.
int word_fold_low_marks(RecordPool *cuts, RecordPool *cells) {
  if (cuts == nullptr || cells == nullptr) return -1;
  std::vector<int> tops, bottoms;
  bool small = false;
  for (int k = pool_first(cuts); k != -1; k = pool_next(cuts, k))
    for (int c = cut_at(cuts, k)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut) {
      const CharCell *cell = cell_at(cells, c);
      const int b = single_best_code(cell);
      if (!reads_well(cell) || !band_letter(b)) continue;
      tops.push_back(cell->top);
      bottoms.push_back(cell->bottom);
      // c, o, s, u, v, w, x and z look like their capitals: a word of capitals may read them small.
      if (b == 'a' || b == 'e' || b == 'm' || b == 'n' || b == 'r') small = true;
    }
  int x_top = 0, x = 0;
  if (tops.size() < 2 || !small || !median_band(&tops, &bottoms, &x_top, &x)) return 0;
  int folded = 0;
  for (int k = pool_first(cuts); k != -1; k = pool_next(cuts, k))
    for (int c = cut_at(cuts, k)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut) {
      CharCell *cell = cell_at(cells, c);
      if (cell->candidates.count <= 0 || 6 * (x_top - cell->top) >= x || cell->candidates.score[0] > kLowMarkWorst)
        continue;
      const int n = candidates_fold_marks(&cell->candidates, cell->bottom - cell->top);
      if (n <= 0) continue;
      cell->score = static_cast<int16_t>(cell->candidates.score[0]);
      ++folded;
    }
  return folded;
}

int drop_cells_over_marks(RecordPool *cuts, RecordPool *cells, const int16_t *marks, int count) {
  if (cuts == nullptr || cells == nullptr || (marks == nullptr && count > 0)) return -1;
  if (count <= 0) return 0;
  std::vector<int16_t> order(static_cast<size_t>(pool_high_water(cuts)) + 1, -1);
  cut_ordinals(cuts, order.data());
  return unlink_cells_if(cuts, cells, pool_first(cuts), [&](int h, int x) {
    const int a = order[h], b = order[cell_at(cells, x)->right_cut];
    for (int m = 0; m < count; ++m) {
      const int k = order[marks[2 * m]], e = order[marks[2 * m + 1]];
      if (a <= k && e <= b && (a != k || b != e)) return true;
    }
    return false;
  });
}

int drop_swallowed_marks(RecordPool *cuts, int first_cut, RecordPool *cells) {
  if (cuts == nullptr || cells == nullptr || first_cut < 0) return -1;
  return unlink_cells_if(cuts, cells, first_cut, [&](int h, int x) { return swallows_mark(cuts, cells, h, x); });
}

int word_read_whole(PpSession *lexicon, RecordPool *cuts, int first_cut, RecordPool *cells, uint8_t *around,
                    int around_size) {
  if (lexicon == nullptr || cuts == nullptr || cells == nullptr || first_cut < 0) return 0;
  const LexiconCalls *lex = word_path_lexicon();
  uint16_t word[WORD_CHOICE_MAX_CODES + 1] = {};
  int length = 0;
  auto letter = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto ascender = [](int c) { return c == 'b' || c == 'd' || c == 'f' || c == 'h' || c == 'k' || c == 'l' || c == 't'; };
  auto end_mark = [](int c) { return c > 0 && c < 0x80 && std::strchr(".,;:!?'\"()", c) != nullptr; };
  int tallest = 0, shortest_ascender = INT_MAX;  // heights of the cells that reach the ascender line
  bool marked = false, after_letters = false;     // a piece marked in `around`; a mark after the letters
  for (int k = first_cut; k != -1;) {
    const int e = pool_next(cuts, k);
    if (e == -1) break;
    const CutRecord *kc = cut_at(cuts, k);
    if (kc->cell_count != 1 || kc->first_cell == -1 || length == WORD_CHOICE_MAX_CODES) return 0;
    const CharCell *c = cell_at(cells, kc->first_cell);
    if (c->right_cut != e) return 0;
    const bool markable = around != nullptr && k < around_size;
    const int code = single_best_code(c);
    bool suspect_letter = false;
    if (!reads_well(c)) {
      // Note 9: a suspect letter read surely keeps the merges over its own piece only.
      if (!markable || !is_suspect(c) || code <= 0 || c->candidates.score[0] > NOISE_SCORE) return 0;
      suspect_letter = true;
    }
    const bool inner_apostrophe = code == '\'' && length > 0 && pool_next(cuts, e) != -1;
    if (!suspect_letter && !letter(code) && !inner_apostrophe && markable && end_mark(code)) {
      // Note 9: a mark before or after the letters, kept with the merges over its piece.
      after_letters = after_letters || length > 0;
      around[k] = 1;
      marked = true;
      k = e;
      continue;
    }
    if (after_letters || (!letter(code) && !inner_apostrophe)) return 0;
    if (suspect_letter) {
      around[k] = 1;
      marked = true;
    }
    word[length++] = static_cast<uint16_t>(code);
    const int height = c->bottom - c->top;
    if (ascender(code) || code == 'i' || (code >= 'A' && code <= 'Z')) tallest = std::max(tallest, height);
    if (ascender(code)) shortest_ascender = std::min(shortest_ascender, height);
    k = e;
  }
  if (length == 0) return 0;
  if (shortest_ascender != INT_MAX && 4 * shortest_ascender < 3 * tallest) return 0;  // note 9: a short "l"
  const int ready = lex->ready(lexicon);
  if (ready < 0) return fail(LR_ERR_DICT_STATE);
  if (ready != 1) return 0;
  const int held = lexicon_holds_word(lex, lexicon, word, length, 0);
  if (held < 0) return fail(LR_ERR_DICT_LOOKUP);
  return held == 1 && marked ? 2 : held;
}

int repair_cut_cells(const SegmentContext *ctx, int max_width, RecordPool *cuts, int first_cut, int end_cut,
                     RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr || first_cut < 0) return -1;
  // Note 8: the cells read without a reading and dropped, kept to be linked again unread.
  std::vector<CharCell> dropped;
  // One cell from `from` to `to`: recognised when narrow enough, kept when first or recognised.
  auto make = [&](int from, int to, bool first) -> int {
    if (cell_to(cuts, cells, from, to) != -1) return 0;
    const auto seen = std::find_if(dropped.begin(), dropped.end(),
                                   [&](const CharCell &d) { return d.left_cut == from && d.right_cut == to; });
    if (seen != dropped.end() && !first) return 0;
    const int width = cut_at(cuts, to)->left_edge - cut_at(cuts, from)->right_edge;
    const int c = cell_make(cells, from, to);
    if (c < 0) return -1;
    if (seen != dropped.end()) {
      const size_t links = sizeof(PoolLinks);
      std::memcpy(reinterpret_cast<unsigned char *>(cell_at(cells, c)) + links,
                  reinterpret_cast<const unsigned char *>(&*seen) + links, sizeof(CharCell) - links);
    } else if (width <= max_width) {
      int w = 0;
      if (cell_recognise(ctx, cuts, cells, c, 0, cut_span_max_run(cuts, from, to), &w) < 0) return -1;
    }
    if (first || cell_at(cells, c)->score < CANDIDATE_NO_SCORE) {
      cell_link_head(cuts, cells, from, c);
    } else {
      dropped.push_back(*cell_at(cells, c));
      pool_unlink(cells, c);
    }
    return 0;
  };
  for (int g = pool_next(cuts, first_cut); g != -1 && g != end_cut; g = pool_next(cuts, g)) {
    if (cut_at(cuts, g)->first_cell != -1) continue;
    // Cells ending at g, walking back to the span's start.
    int made = 0;
    for (int p = prev_of(cuts, g); p != -1 && made < REPAIR_WALK; p = prev_of(cuts, p)) {
      const int width = cut_at(cuts, g)->left_edge - cut_at(cuts, p)->right_edge;
      if (made > 0 && width > max_width) break;
      if (make(p, g, made == 0) < 0) return -1;
      ++made;
      if (p == first_cut) break;
    }
    // Cells starting at g, walking on to the span's end.
    made = 0;
    for (int q = pool_next(cuts, g); q != -1 && made < REPAIR_WALK; q = pool_next(cuts, q)) {
      const int width = cut_at(cuts, q)->left_edge - cut_at(cuts, g)->right_edge;
      if (made > 0 && width > max_width) break;
      if (make(g, q, made == 0) < 0) return -1;
      ++made;
      if (q == end_cut) break;
    }
  }
  return 0;
}

int deliver_word(const MemCallbacks *services, CharCallback callback, void *context, ShapeBase *base,
                 const uint32_t *line_image, int rows, int words_per_row, RecordPool *cuts, RecordPool *cells) {
  if (services == nullptr || line_image == nullptr || cuts == nullptr || cells == nullptr || rows <= 0 ||
      rows > LINE_MAX_ROWS || words_per_row <= 0)
    return -1;
  static const uint16_t kRn[] = {'r', 'n', 0}, kM[] = {'m', 0};
  int guard = pool_count(cuts);
  for (int cur = pool_first(cuts); cur != -1 && guard-- >= 0;) {
    const int e = cut_at(cuts, cur)->path_next;
    if (e == -1) return 0;
    int cell = -1;
    for (int c = cut_at(cuts, cur)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut)
      if (cell_at(cells, c)->right_cut == e) {
        cell = c;
        break;
      }
    if (cell == -1) return -1;  // the path names no cell: the word fails
    if (cell_is_noise(cell_at(cells, cell))) {
      cur = e;
      continue;
    }
    // The image of the cell's ink rows between two blank rows above and two below.
    const int span = cell_span_width(cuts, cur, e);
    ServiceBuffer<uint32_t> image(services, static_cast<size_t>(rows + 4) * image_words(span));
    if (!image.ok()) return fail(LR_ERR_MEMORY);
    int width = 0, origin = 0;
    const int rc =
        cell_image_cut(services, nullptr, line_image, rows, words_per_row, cuts, cur, e, nullptr, image.get(), &width, &origin);
    if (rc < 0) return fail(LR_ERR_CELL_IMAGE);
    if (rc == 1) return fail(LR_ERR_EMPTY);
    CharCell *c = cell_at(cells, cell);
    const int top = std::clamp<int>(c->top, 0, rows), bottom = std::clamp<int>(c->bottom, top, rows);
    int h = bottom - top, w = width, words = image_words(width);
    int t = 0, b = 0;
    if (h <= 0 || image_rows_extent(image.get() + static_cast<size_t>(top) * words, h, width, &t, &b) != 0)
      return fail(LR_ERR_EMPTY);
    uint32_t *rows_of_cell = image.get() + static_cast<size_t>(top) * words;
    int run = cut_span_max_run(cuts, cur, e), halvings = 0;
    while (h > RECOGNISE_MAX_ROWS || image_words(w) * (h + 4) > CELL_IMAGE_MAX_WORDS) {
      image_halve(rows_of_cell, h, w, rows_of_cell);
      h = (h + 1) / 2;
      w = (w + 1) / 2;
      run = (run + 1) / 2;
      ++halvings;
    }
    words = image_words(w);
    // Frame it: the rows move down by two in the same buffer (it has four spare rows).
    uint32_t *framed = image.get();
    std::memmove(framed + 2 * static_cast<size_t>(words), rows_of_cell, sizeof(uint32_t) * h * words);
    std::memset(framed, 0, sizeof(uint32_t) * 2 * words);
    std::memset(framed + static_cast<size_t>(h + 2) * words, 0, sizeof(uint32_t) * 2 * words);
    c->candidates.run = run;
    int shape = -1;
    if (base != nullptr) {
      CandidateRecord own = c->candidates;  // the cell's readings before the base shares its own
      if (shape_find(base, framed, h + 4, w, halvings, &c->candidates, &shape) != 0) return fail(LR_ERR_SHAPE_FIND);
      if (shape == -1) {
        if (allowed_string({'r', 'n'}) && allowed_string({'m'})) cell_add_rn_variant(&c->candidates, kRn, kM);
        const auto add = c->apart != 0 ? shape_add_apart : shape_add;
        if (add(base, framed, h + 4, w, halvings, &c->candidates, &shape) < 0) return fail(LR_ERR_SHAPE_ADD);
      }
      // An e the shape reads as c: the cell goes on as its own shape, kept apart (note 10).
      uint16_t shape_first[CANDIDATE_USED_SLOTS];
      if (shape >= 0 && shape_get_codes(base, shape, shape_first, CANDIDATE_USED_SLOTS) == 0 &&
          c_for_e(candidates_string(&own, 0), shape_first)) {
        int kept = -1;
        if (shape_add_apart(base, framed, h + 4, w, halvings, &own, &kept) < 0) return fail(LR_ERR_SHAPE_ADD);
        if (kept >= 0) shape = kept;
      }
    }
    if (callback != nullptr) {
      const CutRecord *from = cut_at(cuts, cur), *to = cut_at(cuts, e);
      if (callback(context, from->right_edge, c->top, to->left_edge, c->bottom, shape, from->gap, 0) < 0)
        return fail(LR_ERR_CALLBACK);
    }
    cur = e;
  }
  return 0;
}

}  // extern "C"
