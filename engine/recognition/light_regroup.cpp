/*
 * light_regroup.cpp: the stems of light print, and the pieces of thresholded print, grouped again
 * into the letters of a word.
 *
 *   path_regroup_light_stems, path_regroup_light_word (notes 12 and 15), path_regroup_broken_letters,
 *   path_regroup_thresholded_letters (all through regroup, with their terms: broken print's, note
 *   7, and thresholded print's, notes 6, 9, 13, 14 and 18, with valued_word), may_spell_word,
 *   small_letter_band and rises_above_band (note 10), path_read_band_word (note 11),
 *   path_choose_valued_light_word (note 16), path_respell_light_letter (note 17)
 *
 * Notes
 *  1. Light print at its own size (LINE_MODE_LIGHT) loses the hairlines that join the stems of
 *     u, n, m and h and close the bowls of a, o, c and e, so that a word falls into a row of
 *     uprights and arcs. The lattice holds cells over every few of them, and the path search
 *     often groups them wrongly while it keeps their number: "um" read "mn" ("documents" read
 *     "docmnents"), "om" read "mn", "ion" read "hm", "con" read "mm". The readings of the right
 *     grouping are in the lattice, a few points behind, but the beam dropped them or the
 *     dictionary's weight could not reach them (word_path.cpp note 10).
 *  2. A word whose chosen reading the dictionary does not hold (or that holds marks or figures
 *     among its letters, "e(meeming", "we1cmne") is therefore searched once more, over its runs of
 *     stems only: the stretches of the chosen path whose cells read as stems, arches and bowls
 *     (kStemReadings, a 0 among them) or as letters with marks (marked_letters), or, between two
 *     other cells, as the brackets, slashes and quotes a broken bowl reads as (kBowlPieces), or as
 *     the figures, marks and signs of note 8.
 *     Outside the runs the path's own cells keep their best readings; inside a run any cell of the
 *     lattice between the run's cuts may come in, read as letters made of stems and bowls
 *     (kStemLetters) within kRegroupReach of its best, or the chosen path's own cell as read or as
 *     such a letter, an l or a d (kOwnLetters: "we1cmne"). The texts are tried cheapest first (the
 *     sum of the readings' scores), and the first that groups the stems otherwise (at least one
 *     cell not of the chosen path), spells no capital after a small letter and whose core of
 *     kRegroupShortest letters or more the dictionary holds, within `margin` of the chosen path's
 *     own sum (kRegroupPerLetter more for each letter of the chosen text beyond
 *     kRegroupPlainLetters: a long word pays for more broken letters), becomes the word's path, its
 *     readings first in their cells. Short words are left as read: "mm", "mid", "one" and "Mom" are
 *     held and were made of "can", "and" and "our".
 *  3. Broken to its stems an n and a u are the same two uprights, and the classifier reads the
 *     cell of a u whose cup is lost as n only ("argument" read "argmnent", no u among the cell's
 *     readings); likewise a c and an e whose bar is lost. A one-letter reading of n, u, c or e
 *     therefore stands for its twin as well, at its own score (stem_twin). A u taken for an n
 *     is written into the cell's first reading; a c for an e (or an e for a c) is left as read,
 *     to the passes that tell them apart by their ink (look_alikes.h): put first, the twin
 *     turned c's into e's over the rest of a page through the shapes it taught.
 *  4. Cells read otherwise than the chosen path read them were read as the word needs them, not
 *     as their images alone say: they are kept apart in the shape base (CharCell.apart).
 *  5. The search is bounded (kRegroupStates texts expanded, kRegroupLookups look-ups) and its
 *     order fixed (cost, then the place reached, then the order the texts were made in), so that a
 *     word reads the same every time. A text is kept as its steps and a hash of its codes (a text
 *     reached again at the same place is passed over), and spelled only at the word's end.
 *  On the six light scans of the 300-dpi set words went from 91.88 to 92.41 % (characters 96.51 to
 *  96.72 %; the marked letters 92.31 to 92.41 %); margins of 40 to 120 read 92.11 to 92.18 %
 *  (before the 0 and the l came in). Own cells read as any letter mended "welcome" but made
 *  "turned" "fumed"; the d mended two words, and "between" read "betvceen" through the shapes of
 *  another. The wider margin of long words read 92.29 % at 5 a letter (as at 10 and 15, where
 *  "characters" became "ammeters"). Searched inside each image's segmentation, with c and e put
 *  first as the word needed, the set read 91.92 %.
 *  6. Print thresholded at a low resolution (a 120-dpi page cut to two levels, LINE_MODE_THRESHOLDED)
 *     loses every hairline and most joins: not only n, u and m fall into stems, but the t's bar, the
 *     h's shoulder, the bowls of a, e and o, so that the pieces of a word read as bars and marks at
 *     scores near 0 ("the" read "!'.e", "caption" "avtu\u00F81") while the cells over whole letters
 *     read them 50 to 150 points behind. Such a word is searched as light print's is, on wider terms
 *     (kThresholdedTerms): its whole path is one run, whatever its cells read; a cell may read as any
 *     small letter (kBrokenLetters); a core of three letters is asked about (two, note 13); and
 *     the margin is wider (line_recognition.cpp note 9). On the ten thresholded pages at 120 dpi,
 *     with the stems weighed as in light print (word_segmentation.cpp note 21), characters went from
 *     47.68 to 49.10 %, words from 19.51 to 20.30 %, words in any order from 30.09 to 31.16 % (each
 *     alone: 48.15, 19.89 and 30.65 % regrouped, 48.41, 19.84 and 30.53 % weighed). Letters of
 *     stems and bowls only, as in light print, read 48.61, 19.84 and 30.65 %; cores of two letters
 *     30.78 % in any order (the dictionary holds nearly every pair); margins of 120, 300 and 400 read
 *     30.45, 31.21 and 30.68 %, a wider reach behind a cell's best reading (160) 30.75 %.
 *  7. Broken print (a 150-dpi page thresholded hard and enlarged twice, read at its own size with
 *     the small-print search, LINE_MODE_BROKEN) falls into the same pieces, and a word of it that
 *     the dictionary does not hold is searched on the same terms as thresholded print's, within a
 *     margin of 60 (line_recognition.cpp note 9). On the ten thresholded pages at 150 dpi
 *     characters went from 68.90 to 69.31 %, words from 46.18 to 46.51 %, words in any order from
 *     52.55 to 52.70 %; the development, table and 120- and 200-dpi pages read as before, the
 *     magazine scans (one page of which has zones of broken print) as before, that page's
 *     characters 88.14 to 88.19 %. A margin of 200 read 69.77, 47.02 and 53.06 % at 150 dpi (100:
 *     69.34 and 46.74 %), but from 80 up that scan page lost words ("as" read "FI.S": the shapes
 *     of a regrouped word taught others); weighing the stems too, as thresholded print's
 *     (word_segmentation.cpp note 21), read 71.93, 47.83 and 54.48 % at 150 dpi, but broke that
 *     scan's a into "cl" ("mandatory" read "numcledory"): its words went from 74.26 to 69.97 %.
 *     Only broken print of broad stems (a page enlarged twice) is weighed so now (small_print.cpp
 *     note 18); that scan's thin stems are not.
 *     The zone measures of small_print.cpp note 18 put that page's zones among the 150-dpi ones.
 *  8. On real light scans (300 dpi, thin serif faces) a broken letter reads as more than stems and
 *     brackets: as a figure, a sign or a mark ("inter6\u00E6e", "direcl\u00B0!'y", "\u0153ccfived"
 *     for "received"). A cell whose reading holds no letter but those of stems, arches and bowls
 *     (no_other_letter) therefore belongs to a run between two other cells, and at the word's ends
 *     too unless it reads as ASCII marks only (those are the word's own). An n whose arch is lost
 *     at the end of a word reads as two stems, the left one, its serif a T's bar, as a T and a
 *     backslash alike, the right one as a backslash ("generatio\\", "Addiso\\"): the cells that
 *     close a word after a small letter and read as a backslash at their best (backslash_at_best)
 *     join a run as well. A word of as many figures as letters is a number and stays as read
 *     (regrouped, "1090's" read "looms").
 *     On the 18 magazine scans words went from 95.53 to 95.60 % (characters 98.14 to 98.17 %; the
 *     six light pages 87.52 to 87.78 %, 94.54 to 94.67 %): "received", "incompatible",
 *     "interface", "directory" and "Addison" among them, while three words read before broke
 *     through the shapes the page learned otherwise ("explicitly" read "explieffly"). Every cell of
 *     the word in a run, as thresholded print's, read 95.61 % but lets stems stand for surely read
 *     letters; any small letter in a run read 86.24 % of the light pages' words.
 *  9. A long word of thresholded print breaks into twice as many pieces as it has letters, and
 *     each whole letter reads 50 to 150 points behind its pieces: a fixed margin reaches the
 *     words of three or four letters only. Its margin therefore grows by kThresholdedPerCell for
 *     each cell of the chosen path beyond kMarginCells. So widened, the texts within the margin
 *     grow as the product of each place's readings, and the bounded search spent itself on
 *     texts no dictionary holds; a text is therefore searched on only while its letters begin a
 *     dictionary word (the language session's look-up confirms all but the last code of a
 *     word's beginning, all codes of a whole word), or make a whole word followed by marks
 *     (may_spell_word; a capital after a small letter is no beginning either). Pruned so, the
 *     searches of a 120-dpi page took 0 to 87 steps a word, and ended when the lattice had no
 *     dictionary word left to give, not at their bounds. On the ten thresholded pages at 120 dpi
 *     characters went from 49.09 to 49.15 %, words from 20.30 to 20.32 %, words in any order
 *     from 31.16 to 31.24 % (pruned without the wider margin: 49.11, 20.27 and 31.16 %). A base
 *     margin of 300 read 49.08, 20.35 and 31.26 %, 120 with 45 a cell 49.11, 20.35 and 31.24 %,
 *     60 a cell the same as 30; a reach behind a cell's best of 200 read 49.04, 19.89 and
 *     30.96 %, of 60 48.94, 20.15 and 30.88 %. Grouping again the other images' readings too
 *     when the first reading's stays no word (line_recognition.cpp note 5) read 48.97, 20.63 and
 *     31.11 % (from the first other image only 49.02, 20.68 and 31.26 %): words made for
 *     characters lost. Broken print (note 7) keeps its fixed margin and unpruned search.
 *     With the search this narrow, a word's first code may also be a capital letter (a word
 *     opening a sentence, a heading's words, "Introduction"; a capital after a small letter still
 *     spells nothing): characters went on to 49.22 %, words to 20.38 %, words in any order to
 *     31.26 %.
 * 10. Any small letter may stand for a thresholded word's pieces (note 6), and two bars read as an
 *     n or a u often spell a dictionary word that the letters they were do not ("will" read
 *     "win"). The bars of "ll" rise to the ascenders, an n's stems stay within the band of the
 *     small letters. Thresholded and broken print therefore measure that
 *     band in the word's lattice (the median top and bottom of the cells read surely, within
 *     kBandSureScore, as one letter of a, c, e, m, n, o, r, s, u, v, w, x or z: kBandLetters), and
 *     a reading of such letters only, other than the path's own first one, is not taken over a
 *     cell whose ink rises more than a third of the band's height above the band's top; a word
 *     with no surely read small letter is searched as before. On the thresholded pages
 *     characters went from 87.44 to 87.51 % at 200 dpi, words from 74.52 to 74.68 %, words in
 *     any order from 79.24 to 79.40 % (150 dpi: 73.06, 50.55 and 57.02 % to 73.09, 50.55 and
 *     57.04 %; 120 dpi: 49.16, 20.32 and 31.18 % to 49.18, 20.40 and 31.21 %); the other sets
 *     read as before. Holding a tall letter (b, d, h, k, l) to ink that rises above the band as
 *     well ("in" read "ill"), and, with no band, to ink near the word's tallest, read 74.68 % of
 *     words at 200 dpi but lost 120-dpi words (20.20 %).
 * 11. Thresholded at 200 dpi, an a of a serif face loses the hairlines of its bowl and its hook:
 *     the bowl's left side under the hook's head reads as an i, the stem as a t, and "it" is a
 *     dictionary word that no regrouping looks at ("consists of a series" read "consists of it
 *     series"). An i's dot and a t's top rise above the small letters; an a's pieces do not. A
 *     word of thresholded or broken print whose chosen cells read a letter that rises (b, d, f,
 *     h, i, k, l, t: kRisingLetters) while its ink is no taller than 93 % of the line's typical
 *     character height (kBandWordOf in kBandWordParts: line building's height is a tenth to a
 *     third more than the x-height; an a stood at 79 to 93 % of it, words with a t or an l at
 *     100 % and more) is therefore searched again (path_read_band_word) as note 6 searches, its
 *     readings band letters only (kBandLetters, the path's own cells' as well), any dictionary
 *     word of one letter or more within the margin taking its place. A word holding a figure is
 *     a number and stays. On the thresholded pages at 200 dpi words went from 74.68 to 74.88 %,
 *     words in any order from 79.40 to 79.60 % (characters 87.51 to 87.52 %); at 150 dpi
 *     characters 73.09 to 73.10 %, at 120 dpi 49.18 to 49.17 %, words as before. At 95 % of the
 *     height 150-dpi pages lost half a point of words ("i" with a mark read as "a").
 * 12. On the lightest scans a word loses more than the joins of its stems: an o falls into two
 *     arcs, a c into an arc and its ball, an a into a bowl and a stem, and the pieces of two
 *     letters read as one ("co" as "m", "la" as "h": "consequence" read "mmsDquenee", "command"
 *     "emummu1", "available" "ayaihffde"). The runs of note 2 cannot mend such a word: a piece read
 *     as a capital or a letter outside the stems and bowls ("D", "y", "h") stands fixed between
 *     them, and the b's and l's the word needs are not among the run's letters. Yet the lattice
 *     holds the right cells, and read as the word's letters they often cost less than the chosen
 *     path's readings ("available" 488 against 499, "computer" 137 against 215). A word of light
 *     print that note 2's search leaves as read is therefore searched once more
 *     (path_regroup_light_word) over the whole word, as broken print's (note 7), any small letter
 *     in any cell, only texts that begin a dictionary word searched on (note 9), small letters not
 *     read over ink rising above their band (note 10), and with a margin below the chosen path's
 *     cost (line_recognition.cpp note 9): the found text must cost at least 20 less than the
 *     chosen one (15 for a word of seven letters, and so on, as note 2's margin grows). A text
 *     more than one code longer than the chosen one is not taken: its extra letters come from
 *     cells split finer than the ink's letters ("Ism?" read "Issues" for "Issue",
 *     "spec?y" "specific"). On the 18 magazine scans words went from 95.77 to 95.84 % (466 word
 *     errors to 458), characters 98.22 to 98.27 %; the heavier scans of the same pages read as
 *     before. A margin of 0 mended more words but took a dearer reading ("prevdous1y'" for
 *     "previously'") whose shapes cost its page five points of words; -40 read 95.80 %; any
 *     length 95.82 %; every cell kept apart from the shape base 95.77 %.
 * 13. The short words of thresholded print ("of", "to", "in", "be", "or") break as the long ones
 *     do, and a misread one often comes out as a letter, an abbreviation or a name the dictionary
 *     holds ("fl", "m", "ft", "wt"). Where the dictionary carries word values, a word of thresholded
 *     print of up to three letters that no table values (lexicon_drop_rare_short) therefore counts
 *     as no word, both as read and as regrouped, and cores of two letters are asked about
 *     (kThresholdedShortest). On the ten thresholded pages at 120 dpi characters went from 49.18
 *     to 49.49 %, words from 20.43 to 20.65 %, words in any order from 31.24 to 31.39 %; the 150-
 *     and 200-dpi pages, the development, table and scan sets read as before. Cores of two letters
 *     without the values read 49.08, 20.27 and 30.98 % (the lists hold nearly every pair), the
 *     values alone 49.29, 20.58 and 31.16 %, cores of one letter too 49.51, 20.63 and 31.39 %.
 * 14. The word values cover the commoner words only (about the first few thousand: "little" and
 *     "report" but not "flee" or "heartily"), and a word regrouped from thresholded pieces is a
 *     guess among the many the lattice spells, most of them rare words ("fill", "finis", "wilt").
 *     A regrouped word of up to eight letters (as long as the values go) is therefore taken only
 *     where a table values it (valued_word, lex_lookup_unvalued); longer words, and the word as
 *     read, are held by the dictionary alone (a word read as one no table values and searched
 *     again read no better: 49.48, 20.65 and 31.39 %). On the ten thresholded pages at 120 dpi
 *     characters went from 49.49 to 49.61 %, words from 20.65 to 20.93 %, words in any order from
 *     31.39 to 31.72 %; the 150- and 200-dpi pages, the development, table and scan sets read as
 *     before.
 * 15. The commonest short words break as the long ones do: the u of "you" loses its cup, and its
 *     two stems read as backslashes at no cost ("yo\\", later "yot,", "Yot\\"), while the cell
 *     over both reads u some 80 points behind. No margin below the chosen path's cost reaches it,
 *     and words of three letters were left out of note 12's search, where "yon" won. A word of
 *     light print is therefore spelled again down to three letters (kLightWordShortest), a word of
 *     up to three letters counting as a word only where a table values it, as read and as found
 *     (lexicon_drop_rare_short: "yon", "Mon" are no words). Where the chosen text has at most four
 *     codes and closes in the stems of a broken n or u (the backslashes of note 8) after a small
 *     letter, a text reaching kShortWordReach behind its cost is taken too, if it keeps the letters
 *     before the stems and its core is a valued word of three letters. On the 18 magazine scans
 *     word errors went from 458 to 456 (words 95.84 to 95.86 %, "you" twice on one light page;
 *     characters 98.27 %); the other sets read as before. Any short chosen text reaching 90 behind
 *     (no stems asked for, any letters) took "Mom", "Its", "yes", "lid", "bye" and lost words
 *     (95.79 %); keeping all the found cells apart from the shape base as well read 95.74 %.
 * 16. A broken letter also turns a word into another dictionary word: the c of "cases" loses its
 *     ball and reads e, and "eases" is held. Where one of the chosen path's cells of a light word
 *     that the dictionary holds (three to eight small letters, as far as the word values go)
 *     reads another letter within a small reach of its best (line_recognition.cpp note 9), or is
 *     an n, u, c or e standing for its twin (note 3), and the word so spelled is held and ranked
 *     above the word as read by the word values, that letter is put first in its cell and the
 *     cell kept apart (path_choose_valued_light_word). Only the one word the values rank highest
 *     is taken; two words of that value leave the word as read, and words with capitals (names)
 *     are not weighed. The values come in three steps only (the commonest words, the common ones,
 *     the rest), so pairs of common words ("had" and "bad", "case" and "ease", "but" and "bet")
 *     are not told apart. On the 18 magazine scans word errors went from 456 to 455 (95.86 to
 *     95.87 %, "cases" on a light page), characters 98.27 % as before.
 * 17. Some broken letters read as a letter no reading of their cell corrects: the l of "style"
 *     with a speck beside its stem reads d alone ("styde"), a y whose tail is lost reads v. A light
 *     word of five or more small letters that the dictionary does not hold, once the searches
 *     above leave it as read, is therefore spelled with one of its one-letter cells read as a
 *     letter it looks like when broken (kBrokenLookAlikes, the letter read and the one meant), and
 *     where exactly one dictionary word is so spelled it is taken, the letter first in its cell
 *     (put first where the cell reads it, else written over the cell's first reading) and the cell
 *     kept apart (path_respell_light_letter). Shorter words have too many neighbours. On the 18
 *     magazine scans word errors went from 455 to 454 (95.88 %, "style"), characters 98.27 %; the
 *     bowls (c, e and o read for one another) and n and u as well took 457: as in note 3, a page's
 *     c's and e's are better left to the passes that weigh their ink, and an l read as a d lost
 *     "kernel" elsewhere on its page.
 * 18. At 120 dpi the threshold breaks an o's thin sides, and the classifier reads the two arcs
 *     as a slashed o (\u00D8, \u00F8), an o with marks, a degree sign or a zero, and an l's lone
 *     bar as a one or a capital I, with no plain letter among the cell's readings ("look" read
 *     "I\u00D8\u00D8k", "on" "\u00D8u"): of the 288 slashed o's the ten 120-dpi pages read, 64
 *     stood for an o alone, none for a slashed o. The path search never asks the dictionary about
 *     the plain letter, and note 2 left a word of the path's own cells as read. In thresholded
 *     print's search such a one-code reading therefore stands for its plain letter as well
 *     (thresholded_twin), at its own score, as stem_twin's letters do, and a text that reads the
 *     path's own cells with such a letter counts as a grouping of its own; the letter found is
 *     written into its cell. A word of as many figures as letters stays a number (note 8). On
 *     the ten thresholded pages at 120 dpi characters went from 49.95 to 50.60 %, words from
 *     21.64 to 22.79 %, words in any order from 32.78 to 34.61 % (the o's alone 50.20, 22.30 and
 *     33.87 %, with the zero 50.37, 22.35 and 34.15 %, and the one 50.53, 22.68 and 34.41 %);
 *     the 150- and 200-dpi pages and the development, table, scan, degraded and office pages
 *     read as before. A u with marks read as an i and a euro sign as a c as well read 50.31,
 *     22.28 and 33.87 % (with the o's only); a bar or an exclamation mark as an l too 34.64 %.
 */
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "engine/lexicon/ytr_format.h"
#include "engine/recognition/candidate_record.h"
#include "engine/recognition/segmentation_records.h"
#include "engine/recognition/word_path.h"
#include "engine/recognition/word_segmentation.h"

namespace {

constexpr int kRegroupReach = 100;    // note 2: a cell's reading at most this far behind its best
constexpr int kRegroupStates = 4000;  // note 5: texts expanded at most
constexpr int kRegroupLookups = 256;  // note 5: and look-ups
constexpr int kRegroupShortest = 4;   // note 2: shorter words are left as read
constexpr int kRegroupPlainLetters = 6;  // note 2: a word of more letters than this...
constexpr int kRegroupPerLetter = 5;     // ...has a margin this much wider for each letter more
constexpr int kLightWordShortest = 3;    // note 15: the shortest word a light word is spelled as
constexpr int kShortWordReach = 90;      // note 15: the reach of a short light word's valued words...
constexpr size_t kShortChosenCodes = 4;  // ...where the chosen text has at most this many codes
constexpr size_t kShortValuedLetters = 3;  // note 15: the words of that reach

// Note 2: what the chosen path's cells of a run read as: uprights, arches and bowls (an o read as
// the figure 0 among them).
constexpr const char *kStemReadings = "acdefhijlmnortuvwyI01|!";
// Note 2: what broken bowls and stems read as inside a word.
constexpr const char *kBowlPieces = "()[]{}/\\'\"`";
// Note 2: the letters the chosen path's own cells of a run may read as: the stems and bowls, an l
// (a bar the path read "1" or "I") and a d (a bowl and a stem the path read "a").
constexpr const char *kOwnLetters = "acdehilmnoru";
// Note 2: the letters a run's readings may spell.
constexpr const char *kStemLetters = "acehimnoru";
// Note 10: the small letters that fill the band between the x-height and the base line, and the
// score a cell's one letter of them is read within to measure the band.
constexpr const char *kBandLetters = "acemnorsuvwxz";
constexpr int kBandSureScore = 32;
// Note 11: the letters whose ink rises above the band (a stem, a dot or a t's top), and the
// tallest ink of a word within the band, kBandWordOf in kBandWordParts of the line's typical
// character height.
constexpr const char *kRisingLetters = "bdfhiklt";
constexpr int kBandWordParts = 100, kBandWordOf = 93;
// Note 6: the letters a word of thresholded print may spell, and the shortest core asked about.
constexpr const char *kBrokenLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr int kBrokenShortest = 3;
// Note 13: the shortest core a word of thresholded print is asked about, its short words held to
// the dictionary's word values.
constexpr int kThresholdedShortest = 2;
// Note 9: the margin of a word of thresholded print grows by this much for each cell of its chosen
// path beyond kMarginCells.
constexpr int kThresholdedPerCell = 30;
constexpr int kMarginCells = 4;
// Note 16: the words of light print whose letters are weighed by their values: as long as the
// values go, and no shorter than three letters.
constexpr size_t kValuedShortest = 3;
constexpr size_t kValuedLongest = YTR_VALUE_LOOKED_UP;
// Note 17: the shortest word of light print respelled by one look-alike letter, and the letters
// a broken letter of light print reads as (read, meant): an l with a speck beside its stem read
// d; b and h, their bowl and shoulder broken; a y whose tail is lost read v, and a v read y; an
// i and an l, their dot and top run together or apart; an l whose top serif reads as a bar, t;
// a t whose foot is lost, r.
constexpr size_t kRespellShortest = 5;
struct LookAlike {
  uint16_t read, meant;
};
constexpr LookAlike kBrokenLookAlikes[] = {{'d', 'l'}, {'h', 'b'}, {'b', 'h'}, {'v', 'y'},
                                           {'y', 'v'}, {'i', 'l'}, {'l', 'i'}, {'t', 'l'}, {'r', 't'}};

bool all_of_set(const uint16_t *t, const char *set) {
  if (t == nullptr || *t == 0) return false;
  for (; *t != 0; ++t)
    if (*t == 0 || *t >= 128 || std::strchr(set, static_cast<char>(*t)) == nullptr) return false;
  return true;
}

// Note 2: a reading of Latin-1 letters with marks only (0xC0 to 0xFF, not the signs of times and
// division), what the broken arches of "in" or "io" read as ("conta\u00DCffng", "vers\u00FFm").
bool marked_letters(const uint16_t *t) {
  if (t == nullptr || *t == 0) return false;
  for (; *t != 0; ++t)
    if (*t < 0xC0 || *t > 0xFF || *t == 0xD7 || *t == 0xF7) return false;
  return true;
}

const uint16_t *reading(const CharCell *cell, int k) {
  static const uint16_t kEmpty[1] = {0};
  const uint16_t *s = candidates_string(&cell->candidates, k);
  return s != nullptr ? s : kEmpty;
}

// Note 8: a reading that holds no letter of the alphabet but stems, arches and bowls: figures,
// marks, and Latin-1's signs and marked letters ("inter6\u00E6e", "\u0153ccfived").
bool no_other_letter(const uint16_t *t) {
  if (t == nullptr || *t == 0) return false;
  for (; *t != 0; ++t)
    if (*t < 128 && std::isalpha(*t) != 0 && std::strchr(kStemReadings, static_cast<char>(*t)) == nullptr)
      return false;
  return true;
}

// Note 8: a reading of ASCII marks only (no letter, no figure): at a word's end, its own mark.
bool ascii_marks(const uint16_t *t) {
  if (t == nullptr || *t == 0) return false;
  for (; *t != 0; ++t)
    if (*t >= 128 || std::isalnum(*t) != 0) return false;
  return true;
}

// Note 8: whether a cell reads as a backslash at its best score (alone or tied with another
// reading: the left stem of a broken n, its serif a T's bar, reads T and \ alike).
bool backslash_at_best(const CharCell *cell) {
  const CandidateRecord &r = cell->candidates;
  if (cell_is_noise(cell) || r.count <= 0) return false;
  for (int j = 0; j < r.count && r.score[j] == r.score[0]; ++j) {
    const uint16_t *t = reading(cell, j);
    if (t[0] == '\\' && t[1] == 0) return true;
  }
  return false;
}

std::u16string text_of(const uint16_t *t) {
  std::u16string s;
  for (; *t != 0; ++t) s += static_cast<char16_t>(*t);
  return s;
}

// Capitals and small letters of Latin-1, their marked letters among them ("a\u00DCgemeingut" is
// no word: an \u00DC is what two broken bars of "ll" read as).
bool latin_capital(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool latin_small(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7); }

bool capital_after_small(const std::u16string &t) {
  for (size_t i = 1; i < t.size(); ++i)
    if (latin_capital(t[i]) && latin_small(t[i - 1])) return true;
  return false;
}

// Note 3: the letter a one-letter reading stands for as well in light print: an n and a u are two
// stems whose arch or cup is lost, a c and an e a bowl whose bar is lost. 0 for another reading.
uint16_t stem_twin(const uint16_t *t) {
  if (t == nullptr || t[0] == 0 || t[1] != 0) return 0;
  switch (t[0]) {
    case 'n': return 'u';
    case 'u': return 'n';
    case 'c': return 'e';
    case 'e': return 'c';
    default: return 0;
  }
}

// Note 18: the plain letter a one-code reading of thresholded print stands for as well: an o whose
// sides the threshold broke reads as a slashed or marked o, a degree sign or a zero, an l's bar as
// a one or a capital I. 0 for another reading.
uint16_t thresholded_twin(const uint16_t *t) {
  if (t == nullptr || t[0] == 0 || t[1] != 0) return 0;
  switch (t[0]) {
    case '0':
    case 0x00B0:  // degree sign
    case 0x00D2: case 0x00D3: case 0x00D4: case 0x00D5: case 0x00D6: case 0x00D8:
    case 0x00F2: case 0x00F3: case 0x00F4: case 0x00F5: case 0x00F6: case 0x00F8:
      return 'o';
    case '1': case 'I':
      return 'l';
    default: return 0;
  }
}

// A step of a searched text: the cell taken, its reading and, when the text takes that reading's
// twin (stem_twin, thresholded_twin), the twin's code.
struct Step {
  int cell;
  int k;
  uint16_t twin;
};

// A searched text: its cost, the place reached, its length, a hash of its codes and its last step
// (an index into the search's steps, each holding the one before it; -1 for none). The text
// itself is spelled from its steps only where it reaches the word's end.
struct State {
  int cost;
  int at;  // position of the cut reached, in the cuts' order
  int length;
  uint64_t hash;
  int last;
  bool operator>(const State &o) const {
    if (cost != o.cost) return cost > o.cost;
    if (at != o.at) return at < o.at;
    return last > o.last;
  }
};

// FNV-1a over a text's codes, continued from `h`.
uint64_t hash_codes(uint64_t h, const uint16_t *t) {
  for (; *t != 0; ++t) h = (h ^ *t) * 0x100000001B3ull;
  return h;
}

struct Taken {
  Step step;
  int before;
};

// An open-addressed table of 64-bit keys (the hashes of searched texts), each with a value. The
// search asks it for every text it reaches; a node-based table paid an allocation for each.
class KeyTable {
 public:
  // The value held for `key`, null when the key is not held.
  int *find(uint64_t key) {
    if (keys_.empty()) return nullptr;
    for (size_t i = slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (!used_[i]) return nullptr;
      if (keys_[i] == key) return &values_[i];
    }
  }
  // Holds `key` with `value` unless it is held already; answers its value's place and whether
  // it was new.
  std::pair<int *, bool> insert(uint64_t key, int value) {
    if (2 * (count_ + 1) > keys_.size()) grow();
    size_t i = slot(key);
    for (; used_[i]; i = (i + 1) & (keys_.size() - 1))
      if (keys_[i] == key) return {&values_[i], false};
    used_[i] = 1;
    keys_[i] = key;
    values_[i] = value;
    ++count_;
    return {&values_[i], true};
  }

 private:
  size_t slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void grow() {
    std::vector<uint64_t> keys;
    std::vector<int> values;
    std::vector<uint8_t> used;
    keys.swap(keys_);
    values.swap(values_);
    used.swap(used_);
    const size_t size = keys.empty() ? 256 : 2 * keys.size();
    shift_ = 64;
    for (size_t n = size; n > 1; n /= 2) --shift_;
    keys_.assign(size, 0);
    values_.assign(size, 0);
    used_.assign(size, 0);
    count_ = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (used[i]) insert(keys[i], values[i]);
  }
  std::vector<uint64_t> keys_;
  std::vector<int> values_;
  std::vector<uint8_t> used_;
  size_t count_ = 0;
  int shift_ = 64;
};

// A step a run offers from a cut: the cell to `to`, its reading k (or the reading's twin), and
// whether only a text still empty may take it (a capital opening the word, note 9).
struct Offer {
  int cell;
  int k;
  int to;
  uint16_t twin;
  bool initial_only;
};

// What a search regroups (notes 2 and 6): over the runs of stems only, or over the whole word; the
// letters the runs' readings may spell; the shortest core the dictionary is asked about.
struct RegroupTerms {
  bool whole_word;
  const char *letters;
  int shortest;
  bool prefixes;       // note 9: texts the dictionary cannot lead on from are dropped as they grow
  int per_cell;        // note 9: margin added for each cell of the chosen path beyond kMarginCells
  bool capital_first;  // note 9: a capital letter may open the word
  bool heights;        // note 10: small letters are not read over ink rising above their band
  bool band_word;      // note 11: a held word within the line's band, read again as band letters
  int longer_most;     // note 12: codes a found text may hold beyond the chosen text's, -1 any
  bool valued_short;   // note 13: a word of up to three letters counts only where a table values it
  bool rare_short_out;  // note 15: a word of up to three letters counts only where a table values it,
                        // longer words by the dictionary alone
  int short_reach;      // note 15: how far behind a short chosen text a valued word of three letters
                        // may cost (0: within the margin only)
};

constexpr RegroupTerms kLightTerms{false, kStemLetters, kRegroupShortest, false, 0, false, false, false, -1, false,
                                   false, 0};
constexpr RegroupTerms kBrokenTerms{true, kBrokenLetters, kBrokenShortest, false, 0, false, true, false, -1, false,
                                    false, 0};
constexpr RegroupTerms kThresholdedTerms{true, kBrokenLetters, kThresholdedShortest, true, kThresholdedPerCell, true,
                                         true, false, -1, true, false, 0};
// Note 11: a word within the band, spelled again of band letters only, down to one letter.
constexpr RegroupTerms kBandTerms{true, kBandLetters, 1, false, 0, false, false, true, -1, false, false, 0};
// Note 12: a word of light print that its runs of stems could not mend, spelled again over the
// whole word of any small letters, no more than one code longer than read; words of three letters
// too, held to the word values (note 15).
constexpr RegroupTerms kLightWordTerms{true, kBrokenLetters, kLightWordShortest, true, 0, false, true, false, 1, false,
                                       true, kShortWordReach};

// Note 10: the band of the word's small letters, from the cells of its lattice read surely as one
// letter without ascender or descender: the median top and bottom. False where none reads so.
bool small_letter_band(RecordPool *cells, int *top, int *bottom) {
  std::vector<int> tops, bottoms;
  for (int c = pool_first(cells); c != -1; c = pool_next(cells, c)) {
    const CharCell *cell = cell_at(cells, c);
    const CandidateRecord &r = cell->candidates;
    if (cell_is_noise(cell) || r.count <= 0 || r.score[0] > kBandSureScore) continue;
    const uint16_t *t = reading(cell, 0);
    if (t[0] == 0 || t[1] != 0 || t[0] >= 128 || std::strchr(kBandLetters, static_cast<char>(t[0])) == nullptr)
      continue;
    tops.push_back(cell->top);
    bottoms.push_back(cell->bottom);
  }
  if (tops.empty()) return false;
  std::nth_element(tops.begin(), tops.begin() + tops.size() / 2, tops.end());
  std::nth_element(bottoms.begin(), bottoms.begin() + bottoms.size() / 2, bottoms.end());
  *top = tops[tops.size() / 2];
  *bottom = bottoms[bottoms.size() / 2];
  return *bottom > *top;
}

// Note 10: whether a reading of small letters of the band only is denied by its cell's ink, which
// rises more than a third of the band's height above the band's top (the two bars of "ll" read as
// an n, "will" read "win").
bool rises_above_band(const CharCell *cell, const uint16_t *t, int band_top, int band_bottom) {
  return all_of_set(t, kBandLetters) && 3 * (band_top - cell->top) > band_bottom - band_top;
}

bool plain_mark(char16_t x) {
  return x < 0x80 && !((x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z') || (x >= '0' && x <= '9'));
}
bool ascii_letter(char16_t x) { return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'); }

// Note 9: whether a text begun in a word may still end as a word the dictionary holds: after its
// leading marks, letters (an apostrophe inside them) that begin a dictionary word, or a whole
// dictionary word followed by marks only. 1 it may, 0 it may not, -1 after a failed look-up.
int may_spell_word(const LexiconCalls *calls, PpSession *lexicon, const std::u16string &text) {
  size_t a = 0;
  while (a < text.size() && plain_mark(text[a])) ++a;
  size_t b = a;
  while (b < text.size() && (ascii_letter(text[b]) || (text[b] == '\'' && b > a))) ++b;
  if (b == a) return b == text.size() ? 1 : 0;  // marks only so far, or a figure or symbol first
  for (size_t i = b; i < text.size(); ++i)
    if (!plain_mark(text[i])) return 0;
  if (b - a > WORD_CHOICE_MAX_CODES) return 0;
  uint16_t codes[WORD_CHOICE_MAX_CODES + 1] = {};
  std::copy(text.begin() + a, text.begin() + b, codes);
  uint8_t score = 255;
  const int matched = calls->lookup(lexicon, codes, &score);
  if (matched < 0) return -1;
  // The look-up confirms a whole word's codes, one fewer of a word's beginning.
  const int letters = static_cast<int>(b - a);
  return matched >= (b == text.size() ? letters - 1 : letters) ? 1 : 0;
}

// Notes 13 and 14: a held word (`held` 1) of up to eight letters that no word-value table values
// counted as not held: 1, 0, or -1 after a failed look-up.
int valued_word(const LexiconCalls *calls, PpSession *lexicon, const std::u16string &word, int held) {
  held = lexicon_drop_rare_short(calls, lexicon, word, held);
  if (held != 1 || calls->unvalued == nullptr || word.size() > WORD_CHOICE_MAX_CODES) return held;
  uint16_t codes[WORD_CHOICE_MAX_CODES + 1] = {};
  std::copy(word.begin(), word.end(), codes);
  const int unvalued = calls->unvalued(lexicon, codes);
  return unvalued < 0 ? -1 : unvalued == 1 ? 0 : 1;
}

// plain_twins: note 18, thresholded print's broken letters stand for their plain ones too.
int regroup(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int margin, const RegroupTerms &terms,
            bool plain_twins = false) {
  if (lexicon == nullptr || cuts == nullptr || cells == nullptr) return -1;
  const LexiconCalls *calls = word_path_lexicon();
  if (calls->ready(lexicon) != 1) return 0;
  std::vector<int> path;
  if (!chosen_path_cells(cuts, cells, &path) || path.empty()) return 0;
  // The cuts in their order, and the position of each.
  std::vector<int> order;
  for (int k = pool_first(cuts); k != -1; k = pool_next(cuts, k)) order.push_back(k);
  std::vector<int> positions;
  for (size_t i = 0; i < order.size(); ++i) {
    if (static_cast<size_t>(order[i]) >= positions.size()) positions.resize(order[i] + 1, -1);
    positions[order[i]] = static_cast<int>(i);
  }
  auto position = [&](int cut) {
    return cut >= 0 && static_cast<size_t>(cut) < positions.size() ? positions[cut] : -1;
  };
  // The chosen text and its cost.
  std::u16string chosen;
  int chosen_cost = 0;
  for (const int c : path) {
    const CharCell *cell = cell_at(cells, c);
    if (cell->candidates.count <= 0) return 0;
    chosen_cost += cell->candidates.score[0];
    if (!cell_is_noise(cell)) chosen += text_of(reading(cell, 0));
  }
  // A text of letters the dictionary holds stands; so does one without a letter. Marks and figures
  // inside a word are often the pieces of a broken letter ("e(meeming", "we1cmne").
  const auto letter = [](char16_t x) { return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'); };
  if (std::none_of(chosen.begin(), chosen.end(), letter)) return 0;
  // Note 8: nor does one of as many figures as letters ("1090's" is a year, not a broken word).
  const auto figure = [](char16_t x) { return x >= '0' && x <= '9'; };
  if (std::count_if(chosen.begin(), chosen.end(), figure) >= std::count_if(chosen.begin(), chosen.end(), letter))
    return 0;
  if (const std::u16string core = dictionary_core(chosen); !core.empty() && !terms.band_word) {
    int held = lexicon_holds_text(calls, lexicon, core, 0);
    if (terms.valued_short || terms.rare_short_out) held = lexicon_drop_rare_short(calls, lexicon, core, held);
    if (held != 0) return held < 0 ? -1 : 0;
  }
  // Note 2: the runs of stems (from and to positions of their cuts); run_end[p] is the end of the
  // run that the cut at p lies in (before its end), -1 outside one.
  std::vector<int> run_end(order.size(), -1);
  bool any = false;
  // Note 2: a cell of the path that reads as stems, arches and bowls: a bracket, slash or quote
  // only between two other cells (at an end it is the word's own mark).
  // Note 8: the cells that close the word and read as a backslash at their best, from `tail` on
  // (none: path.size()); after a small letter they are the stems of a broken n.
  size_t tail = path.size();
  while (tail > 0 && backslash_at_best(cell_at(cells, path[tail - 1]))) --tail;
  if (tail == 0 || !std::any_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(tail), [&](int c) {
        const uint16_t *t = reading(cell_at(cells, c), 0);
        return t[0] >= 'a' && t[0] <= 'z' && t[1] == 0;
      }))
    tail = path.size();
  auto stem_cell = [&](size_t i) {
    const CharCell *cell = cell_at(cells, path[i]);
    if (cell_is_noise(cell)) return false;
    if (terms.whole_word) return true;
    const uint16_t *t = reading(cell, 0);
    const bool inside = i > 0 && i + 1 < path.size();
    return all_of_set(t, kStemReadings) || marked_letters(t) || (inside && all_of_set(t, kBowlPieces)) ||
           (no_other_letter(t) && (inside || !ascii_marks(t))) || i >= tail;
  };
  for (size_t i = 0; i < path.size();) {
    if (!stem_cell(i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < path.size() && stem_cell(j)) ++j;
    const int from = position(cell_at(cells, path[i])->left_cut);
    const int to = position(cell_at(cells, path[j - 1])->right_cut);
    if (from < 0 || to <= from) return 0;
    for (int p = from; p < to; ++p) run_end[p] = to;
    any = true;
    i = j;
  }
  if (!any) return 0;
  // Note 2: a long word's margin grows with its letters.
  const int letters = static_cast<int>(std::count_if(chosen.begin(), chosen.end(), letter));
  if (letters > kRegroupPlainLetters) margin += kRegroupPerLetter * (letters - kRegroupPlainLetters);
  // Note 9: a word of thresholded print pays for each piece its letters broke into.
  if (terms.per_cell > 0) {
    const int cells_read = static_cast<int>(
        std::count_if(path.begin(), path.end(), [&](int c) { return !cell_is_noise(cell_at(cells, c)); }));
    if (cells_read > kMarginCells) margin += terms.per_cell * (cells_read - kMarginCells);
  }
  // Note 15: a short text closing in the stems of a broken n or u (read as backslashes) has its
  // valued words of three letters searched further behind it, the letters before the stems kept.
  std::u16string kept;
  for (size_t i = 0; i < tail; ++i)
    if (!cell_is_noise(cell_at(cells, path[i]))) kept += text_of(reading(cell_at(cells, path[i]), 0));
  const bool short_reach = terms.short_reach > margin && tail < path.size() && chosen.size() <= kShortChosenCodes;
  const int bound = short_reach ? terms.short_reach : margin;
  // Note 10: the band of the word's small letters, where the terms weigh heights and it is measured.
  int band_top = 0, band_bottom = 0;
  const bool heights = terms.heights && small_letter_band(cells, &band_top, &band_bottom);
  const int last = static_cast<int>(order.size()) - 1;
  std::priority_queue<State, std::vector<State>, std::greater<State>> open;
  KeyTable seen;  // the texts reached, hashed with their places
  std::vector<Taken> taken;  // every step of the search, each with the one before it
  open.push(State{0, position(pool_first(cuts)), 0, 0xCBF29CE484222325ull, -1});
  std::vector<int> on_path(order.size(), -1);  // the chosen path's cell leaving each cut
  for (const int c : path) on_path[position(cell_at(cells, c)->left_cut)] = c;
  int lookups = 0;
  // Note 9: the texts found to lead on to a dictionary word or not, by their hashes.
  KeyTable leads;
  std::vector<Step> steps;  // the steps of a text that reached the word's end
  // The steps inside a run from each cut, listed when a text first reaches it.
  std::vector<std::vector<Offer>> offers(order.size());
  std::vector<bool> listed(order.size(), false);
  bool failed = false;
  for (int expanded = 0; !open.empty() && !failed && expanded < kRegroupStates && lookups < kRegroupLookups;
       ++expanded) {
    const State s = open.top();
    open.pop();
    if (s.cost > chosen_cost + bound) break;
    if (!seen.insert(s.hash ^ (static_cast<uint64_t>(s.at) * 0x9E3779B97F4A7C15ull), 0).second) continue;
    if (s.at == last) {
      steps.clear();
      for (int t = s.last; t >= 0; t = taken[t].before) steps.push_back(taken[t].step);
      std::u16string text;
      text.reserve(static_cast<size_t>(s.length));
      for (size_t i = steps.size(); i-- > 0;) {
        const CharCell *cell = cell_at(cells, steps[i].cell);
        if (steps[i].twin != 0) text += static_cast<char16_t>(steps[i].twin);
        else if (!cell_is_noise(cell))
          for (const uint16_t *x = reading(cell, steps[i].k); *x != 0; ++x) text += static_cast<char16_t>(*x);
      }
      if (text == chosen || capital_after_small(text)) continue;
      // Note 12: a text much longer than the chosen one adds letters the ink does not hold.
      if (terms.longer_most >= 0 && text.size() > chosen.size() + static_cast<size_t>(terms.longer_most)) continue;
      // Note 2: a grouping of its own, not the path's cells read otherwise; note 18: or the
      // path's cells with a broken letter read as its plain one, which the path search never saw.
      if (std::all_of(steps.begin(), steps.end(), [&](const Step &st) {
            const bool plain = plain_twins && st.twin != 0 &&
                               st.twin == thresholded_twin(reading(cell_at(cells, st.cell), st.k));
            return on_path[position(cell_at(cells, st.cell)->left_cut)] == st.cell && !plain;
          }))
        continue;
      const std::u16string core = dictionary_core(text);
      if (static_cast<int>(core.size()) < terms.shortest) continue;
      // Note 15: behind the margin only a short word that keeps the letters before the stems.
      if (s.cost > chosen_cost + margin &&
          (core.size() > kShortValuedLetters || text.compare(0, kept.size(), kept) != 0))
        continue;
      ++lookups;
      int found = lexicon_holds_text(calls, lexicon, core, 1);
      if (terms.valued_short) found = valued_word(calls, lexicon, core, found);
      else if (terms.rare_short_out) found = lexicon_drop_rare_short(calls, lexicon, core, found);
      if (found < 0) return -1;
      if (found == 0) continue;
      // The new path, its readings first in their cells.
      for (const int k : order) cut_at(cuts, k)->path_next = -1;
      for (const Step &st : steps) {
        CharCell *cell = cell_at(cells, st.cell);
        cut_at(cuts, cell->left_cut)->path_next = cell->right_cut;
        const bool own = on_path[position(cell->left_cut)] == st.cell && st.k == 0 && st.twin == 0;
        CandidateRecord &r = cell->candidates;
        // A c for an e (or an e for a c) is left to the passes that tell them apart by their ink.
        if (st.twin == 'c' || st.twin == 'e') continue;
        if (st.k != 0) candidates_put_first(&r, st.k);
        if (st.twin != 0) {
          // A u for an n (or an n for a u), a plain letter for a broken one's reading: the first
          // reading's one letter written as its twin.
          uint16_t *first = const_cast<uint16_t *>(candidates_string(&r, 0));
          if (first != nullptr) first[0] = st.twin;
        }
        if (!own) cell->apart = 1;
      }
      return 1;
    }
    const int k = order[s.at];
    auto extend = [&](int c, int r, int to, uint16_t twin) {
      const CharCell *cell = cell_at(cells, c);
      const uint16_t single[2] = {twin, 0};  // the twin, or no code for a noise cell
      const uint16_t *t = twin != 0 || cell_is_noise(cell) ? single : reading(cell, r);
      int length = s.length;
      for (const uint16_t *x = t; *x != 0; ++x) ++length;
      const State next{s.cost + cell->candidates.score[r], to, length, hash_codes(s.hash, t),
                       static_cast<int>(taken.size())};
      if (next.cost > chosen_cost + bound || next.length > WORD_CHOICE_MAX_CODES) return;
      if (terms.prefixes && *t != 0) {
        int *known = leads.find(next.hash);
        if (known == nullptr) {
          std::u16string text = text_of(t);
          for (int at = s.last; at >= 0; at = taken[at].before) {
            const Step &st = taken[at].step;
            if (st.twin != 0) text.insert(text.begin(), static_cast<char16_t>(st.twin));
            else if (!cell_is_noise(cell_at(cells, st.cell)))
              text.insert(0, text_of(reading(cell_at(cells, st.cell), st.k)));
          }
          const int may = capital_after_small(text) ? 0 : may_spell_word(calls, lexicon, text);
          if (may < 0) failed = true;
          known = leads.insert(next.hash, may).first;
        }
        if (*known != 1) return;
      }
      taken.push_back(Taken{Step{c, r, twin}, s.last});
      open.push(next);
    };
    const int end = run_end[s.at];
    if (end < 0) {
      // Outside a run the path's own cell, as read.
      const int c = on_path[s.at];
      if (c < 0) continue;
      extend(c, 0, position(cell_at(cells, c)->right_cut), 0);
      continue;
    }
    // The steps a run offers at a cut depend on the cut alone (but for a capital opening the
    // word, note 9): they are listed once, when a text first reaches the cut.
    if (!listed[s.at]) {
      listed[s.at] = true;
      std::vector<Offer> &list = offers[s.at];
      for (int c = cut_at(cuts, k)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut) {
        const CharCell *cell = cell_at(cells, c);
        if (cell_to(cuts, cells, k, cell->right_cut) != c) continue;  // an older cell of the same stretch
        const int to = position(cell->right_cut);
        if (to <= s.at || to > end) continue;
        const bool own = c == on_path[s.at];
        if (cell_is_noise(cell)) {
          list.push_back(Offer{c, 0, to, 0, false});
          continue;
        }
        const CandidateRecord &r = cell->candidates;
        for (int j = 0; j < r.count; ++j) {
          if (r.score[j] >= CANDIDATE_NO_SCORE || r.score[j] - r.score[0] > kRegroupReach) continue;
          const uint16_t *t = reading(cell, j);
          // Note 9: a word's first code may be a capital.
          const bool capital = terms.capital_first && t[0] >= 'A' && t[0] <= 'Z' && t[1] == 0;
          // Note 10: any reading but the path's own first one.
          if (heights && !(own && j == 0) && rises_above_band(cell, t, band_top, band_bottom)) continue;
          // Note 11: a word within the band takes band letters only, its path's own cells' too.
          if (terms.band_word && !all_of_set(t, terms.letters)) continue;
          if ((own && (j == 0 || all_of_set(t, kOwnLetters))) || all_of_set(t, terms.letters))
            list.push_back(Offer{c, j, to, 0, false});
          else if (capital)
            list.push_back(Offer{c, j, to, 0, true});
          if (const uint16_t twin = stem_twin(t); twin != 0) list.push_back(Offer{c, j, to, twin, false});
          if (const uint16_t twin = plain_twins ? thresholded_twin(t) : 0; twin != 0)
            list.push_back(Offer{c, j, to, twin, false});
        }
      }
    }
    for (const Offer &o : offers[s.at])
      if (!o.initial_only || s.length == 0) extend(o.cell, o.k, o.to, o.twin);
  }
  return failed ? -1 : 0;
}

}  // namespace

extern "C" int path_regroup_light_stems(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int margin) {
  return regroup(lexicon, cuts, cells, margin, kLightTerms);
}

extern "C" int path_regroup_light_word(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int margin) {
  return regroup(lexicon, cuts, cells, margin, kLightWordTerms);
}

extern "C" int path_regroup_broken_letters(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int margin) {
  return regroup(lexicon, cuts, cells, margin, kBrokenTerms);
}

extern "C" int path_regroup_thresholded_letters(PpSession *lexicon, RecordPool *cuts, RecordPool *cells,
                                                int margin) {
  return regroup(lexicon, cuts, cells, margin, kThresholdedTerms, true);
}

extern "C" int path_read_band_word(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int char_height,
                                   int margin) {
  if (lexicon == nullptr || cuts == nullptr || cells == nullptr) return -1;
  if (char_height <= 0) return 0;
  std::vector<int> path;
  if (!chosen_path_cells(cuts, cells, &path) || path.size() < 2) return 0;
  // Note 11: the path's ink no taller than the band, one of its cells read as a letter rising
  // above it.
  int top = -1, bottom = -1;
  bool rising = false;
  for (const int c : path) {
    const CharCell *cell = cell_at(cells, c);
    if (cell_is_noise(cell)) continue;
    top = top < 0 ? cell->top : std::min<int>(top, cell->top);
    bottom = std::max<int>(bottom, cell->bottom);
    const uint16_t *t = reading(cell, 0);
    for (; *t != 0; ++t) {
      if (*t >= '0' && *t <= '9') return 0;  // a number's figures
      if (*t < 128 && std::strchr(kRisingLetters, static_cast<char>(*t)) != nullptr) rising = true;
    }
  }
  if (!rising || top < 0) return 0;
  const bool low = kBandWordParts * (bottom - top) <= kBandWordOf * char_height;
  return low ? regroup(lexicon, cuts, cells, margin, kBandTerms) : 0;
}

namespace {

// A letter of a light word: a cell of the chosen path read as one code, and its place in the
// word's core.
struct CoreLetter {
  int cell;
  size_t at;
};

// The core of the chosen path's text (dictionary_core) where it is `shortest` to `longest` small
// letters, and its letters; false where there is no such core, or a cell of the path has no
// reading.
bool small_letter_core(RecordPool *cuts, RecordPool *cells, size_t shortest, size_t longest, std::u16string *core,
                       std::vector<CoreLetter> *letters) {
  std::vector<int> path;
  if (!chosen_path_cells(cuts, cells, &path) || path.empty()) return false;
  // The chosen text, and where each cell's reading begins in it.
  std::u16string chosen;
  std::vector<size_t> at(path.size(), 0);
  for (size_t i = 0; i < path.size(); ++i) {
    const CharCell *cell = cell_at(cells, path[i]);
    if (cell->candidates.count <= 0) return false;
    at[i] = chosen.size();
    if (!cell_is_noise(cell)) chosen += text_of(reading(cell, 0));
  }
  *core = dictionary_core(chosen);
  if (core->size() < shortest || core->size() > longest) return false;
  if (!std::all_of(core->begin(), core->end(), [](char16_t x) { return x >= 'a' && x <= 'z'; })) return false;
  const size_t lead = chosen.find(*core);
  letters->clear();
  for (size_t i = 0; i < path.size(); ++i) {
    const CharCell *cell = cell_at(cells, path[i]);
    if (cell_is_noise(cell) || at[i] < lead || at[i] >= lead + core->size()) continue;
    const uint16_t *first = reading(cell, 0);
    if (first[0] == 0 || first[1] != 0) continue;
    letters->push_back(CoreLetter{path[i], at[i] - lead});
  }
  return true;
}

// A one-letter cell made to read `code`: its reading k put first, or (k 0) its first reading
// written over; kept apart, as read for the word rather than for its image alone (note 4).
void put_letter_first(CharCell *cell, int k, uint16_t code) {
  CandidateRecord &r = cell->candidates;
  if (k != 0) candidates_put_first(&r, k);
  else if (uint16_t *first = const_cast<uint16_t *>(candidates_string(&r, 0)); first != nullptr) first[0] = code;
  cell->apart = 1;
}

}  // namespace

extern "C" int path_choose_valued_light_word(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int reach) {
  if (lexicon == nullptr || cuts == nullptr || cells == nullptr) return -1;
  const LexiconCalls *calls = word_path_lexicon();
  if (calls->value == nullptr || calls->ready(lexicon) != 1) return 0;
  // Note 16: a word of small letters as long as the values go, held by the dictionary.
  std::u16string core;
  std::vector<CoreLetter> letters;
  if (!small_letter_core(cuts, cells, kValuedShortest, kValuedLongest, &core, &letters)) return 0;
  const int held = lexicon_holds_text(calls, lexicon, core, 0);
  if (held != 1) return held < 0 ? -1 : 0;
  auto value_of = [&](const std::u16string &word) {
    uint16_t codes[WORD_CHOICE_MAX_CODES + 1] = {};
    std::copy(word.begin(), word.end(), codes);
    return calls->value(lexicon, codes);
  };
  const int own = value_of(core);
  if (own < 0) return -1;
  // The other letters of one cell read as one small letter of the core, within `reach` of its
  // best reading or its stems' twin: the commonest word they spell, where the values rank it
  // above the word as read and no other word of the same value competes.
  int best = own, ties = 0, best_cell = -1, best_k = -1;
  uint16_t best_code = 0;
  std::u16string best_word;
  for (const CoreLetter &letter : letters) {
    const CharCell *cell = cell_at(cells, letter.cell);
    const uint16_t *first = reading(cell, 0);
    const CandidateRecord &r = cell->candidates;
    for (int k = 0; k < r.count; ++k) {
      if (r.score[k] >= CANDIDATE_NO_SCORE || r.score[k] - r.score[0] > reach) continue;
      const uint16_t *t = reading(cell, k);
      // The best reading itself stands for its twin only (note 3).
      const uint16_t code = k == 0 ? stem_twin(t) : t[1] == 0 ? t[0] : 0;
      if (code < 'a' || code > 'z' || code == first[0]) continue;
      std::u16string word = core;
      word[letter.at] = static_cast<char16_t>(code);
      const int found = lexicon_holds_text(calls, lexicon, word, 1);
      if (found < 0) return -1;
      if (found == 0) continue;
      const int value = value_of(word);
      if (value < 0) return -1;
      if (value > best) {
        best = value;
        ties = 0;
        best_cell = letter.cell;
        best_k = k;
        best_code = code;
        best_word = word;
      } else if (value == best && best_cell >= 0 && word != best_word) {
        ++ties;
      }
    }
  }
  if (best_cell < 0 || ties > 0) return 0;
  put_letter_first(cell_at(cells, best_cell), best_k, best_code);
  return 1;
}

extern "C" int path_respell_light_letter(PpSession *lexicon, RecordPool *cuts, RecordPool *cells) {
  if (lexicon == nullptr || cuts == nullptr || cells == nullptr) return -1;
  const LexiconCalls *calls = word_path_lexicon();
  if (calls->ready(lexicon) != 1) return 0;
  // Note 17: a word of small letters long enough to have few neighbours, not held as read.
  std::u16string core;
  std::vector<CoreLetter> letters;
  if (!small_letter_core(cuts, cells, kRespellShortest, std::u16string::npos, &core, &letters)) return 0;
  const int held = lexicon_holds_text(calls, lexicon, core, 0);
  if (held != 0) return held < 0 ? -1 : 0;
  // Note 17: every word one look-alike letter away; taken only where there is exactly one.
  int found_cell = -1;
  uint16_t found_code = 0;
  std::u16string found_word;
  for (const CoreLetter &letter : letters) {
    const uint16_t read = reading(cell_at(cells, letter.cell), 0)[0];
    for (const LookAlike &a : kBrokenLookAlikes) {
      if (a.read != read) continue;
      std::u16string word = core;
      word[letter.at] = static_cast<char16_t>(a.meant);
      const int found = lexicon_holds_text(calls, lexicon, word, 1);
      if (found < 0) return -1;
      if (found == 0 || word == found_word) continue;
      if (found_cell >= 0) return 0;  // two words as near: the word stays as read
      found_cell = letter.cell;
      found_code = a.meant;
      found_word = word;
    }
  }
  if (found_cell < 0) return 0;
  CharCell *cell = cell_at(cells, found_cell);
  int k = 1;
  while (k < cell->candidates.count && !(reading(cell, k)[0] == found_code && reading(cell, k)[1] == 0)) ++k;
  put_letter_first(cell, k < cell->candidates.count ? k : 0, found_code);
  return 1;
}
