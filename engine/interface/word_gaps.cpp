/*
 * word_gaps.cpp: the characters of a line measured and cut into words by their gaps.
 *
 *   line_measure_characters, line_estimate_pitch, line_gap_threshold, small_print_gap_threshold,
 *   line_letter_gap, char_gap_allowance, line_cut_words, line_build_words, dictionary_joins,
 *   capital_joins
 *
 * Notes (numbered across page_pipeline.cpp and the files beside it; page_pipeline_tools.h holds
 * the helpers they share)
 *  5. Words: a character starts a new word when the line's word-gap threshold is below its gap
 *     less an allowance for narrow characters ("1", "l", dotless i), whose gaps look wider than
 *     they are. A dash is a short bar at mid-height: the gap measure, which grows both inks until
 *     they touch, reaches a "7" or a "T" beside it only where their strokes come down, so a
 *     dash and its neighbour are as far apart as their boxes ("E-7781" read "E- 7781"). Fixed-pitch lines take 3/4 of the character width as threshold; proportional
 *     lines read it from the histogram of their gaps (the class where the gaps inside words end).
 *  7. The gaps inside words gather at the highest class of the histogram and fall off after it,
 *     not always evenly (a few wider gaps after r, f or a round letter make a dip and a rise in
 *     the slope); the words end at the first empty class after the highest that has at least half
 *     the line's gaps below it. In heavy print touching letters and cells of several letters fill
 *     class 0, which may then be the highest, and the classes just above it hold few gaps: an
 *     empty one among them ends nothing ("first play sold out" was cut into single letters).
 *     Only when no such class is empty does the turn fall where the slope rises again.
 * 10. Light or broken print scatters the gaps inside words (a letter broken in two leaves a gap
 *     of half a letter), so that no class between them and the word gaps stays empty and the turn
 *     of note 7 falls beyond every word gap: a long line reads as one word. When a line of 20 gaps
 *     or more would open a word at fewer than one gap in 12, the threshold is taken instead where
 *     the gaps from the highest class on part best into two groups (least spread within them),
 *     provided the upper group lies well apart from the lower; a line of even gaps keeps note 7's.
 * 11. A narrow character's allowance must not close a plain word gap: with tabular figures a
 *     "1" stands in as wide a cell as any digit, but at 150 dpi in many faces its foot fills that
 *     cell, so the allowance can take a word space of 7 pixels down to the threshold ("0161 496"
 *     read as one word). A gap three times the line's middle gap is a word gap as it stands.
 * 13. Small print's word spaces are only a few pixels (8-point text at 200 dpi: 4 or 5 pixels
 *     between words, 0 or 1 within them), so the class just after the turning one of note 7 holds
 *     word gaps, not the gaps of broken letters as at ordinary sizes: in a small-print zone the
 *     threshold is taken one class lower whenever that still lies above the highest class
 *     ("harbour town had" was read as one word).
 * 14. The gap measure grows both inks until they touch, so a letter that reaches over its
 *     neighbour (the arm of f, the tail of j, g or y) shortens a word space: "of the", "in just"
 *     and "roof and" came out one pixel short of the threshold, in the class just past the empty
 *     one. A gap of exactly the threshold (less the narrow allowance) therefore opens a word when
 *     the characters on both sides and their far neighbours are letters and few gaps lie there
 *     (at most half as many as above it), and one of the two letters beside the gap is one whose
 *     arm, bar, ear or tail reaches past its stem (f g j r t y F J P T V W Y: "it is", "sTATE").
 *     Between letters of plain stems and bowls nothing shortened the gap, and light print that
 *     lost a stem's hairline leaves a gap that wide inside a word ("adults" read "adu lts").
 *     A long arm takes more off: "of the" in a 9-point face came out at 6 against a threshold of
 *     8, its word spaces 10 to 14. So a smaller gap beside such a letter, above half the
 *     threshold, opens a word too when the reach of its letters, measured on the page (how far
 *     the arm or bar stands out past the letter's ink in the lower half of the core band), makes
 *     it up to the line's middle word space. Inside a word the arm nearly meets the next letter
 *     ("often", "after"): the gap is small and the stems lie nearer than a word space.
 *     Figures and marks keep the threshold: a "1" in a figure cell or a full stop after a letter
 *     stands that far off inside a word ("1880s", "day.").
 *     Small print, whose threshold note 13 already lowers, and thresholds from note 10's two
 *     groups, are left as they are.
 * 15. Small print read doubled comes back with its letters in cells of two to five (touching
 *     letters at 8 points and 200 dpi) and gaps halved to 0-2 pixels inside words and 3-6 between
 *     them, with no empty class in between on many lines: a whole line came out as one word.
 *     Counted by cells, such a line has too few gaps for note 10 and too few measured characters
 *     for the histogram ("small sum." took 2e/3, 7 pixels, against a word space of 4). In small
 *     print both counts take letters: a cell counts as many characters as its text has codes, so
 *     a long line without words is parted by note 10's two groups. At ordinary sizes the counts
 *     stay by cells (counting letters there lowered the 300 dpi pages).
 * 16. Kerned capitals. A T, V, W or Y reaches out over its top, and the face sets the small letter
 *     after it in under the arms ("We", "Ya"): the gap measure meets the arm's end above a wedge
 *     of white and comes out as wide as a word space on a short line whose histogram turns low
 *     (a table's row: "North Yard" read "North Y ard" at a threshold of 4, the Y and a 5 apart).
 *     A gap after such a letter (one character, whatever case the recogniser gave it, standing a
 *     quarter of its height above the letter after it, which is a small letter) opens no word
 *     when, less the reach of the arms beside the small letter's rows (note 14's measure over
 *     those rows only), it lies at or below the threshold. Over a word space the small letter
 *     stands beyond the arms' reach; after a T its bar lies above the small letter and reaches
 *     nothing.
 * 17. Typewriter faces. Every character of such a face fills a cell of one width, so a full stop
 *     inside a word ("lppl.txt", "tug99.pdf") stands half a cell of white from the letters on
 *     both sides: more than the line's gaps inside words, and the word came out as two
 *     ("lppl. txt"). A full stop of a proportional face stands close to the letter before it,
 *     and a typewriter face ends a sentence with two cells of white. So a character read "."
 *     between two letters or figures (each at least twice as tall as the stop, and the stop's top
 *     below the middle of the character before it) opens no word, nor does the character after
 *     it, when both its gaps lie above the threshold, are alike (the smaller at least 2/3 of the
 *     larger) and come to at most 3/4 of the line's middle word space, measured over its other
 *     gaps above the threshold (two of them at least).
 * 20. Thresholded print (small_print.cpp note 19) has lost its hairlines, and a letter broken
 *     where one was leaves a gap as wide as a narrow word space, so that at 120 dpi the gaps inside
 *     words and between them meet at the line's threshold; so does broken print (small_print.cpp
 *     note 18: print thresholded at 150 dpi and enlarged twice). In a zone of either a gap a
 *     little above the threshold (less the narrow allowance, and not one of note 11's wide gaps:
 *     a pixel above in print read with the thresholded shapes, three in broken print at 300 dpi,
 *     page_pipeline.cpp) is doubtful, and the dictionary settles it: it opens no word when the
 *     dictionary holds the two words on its sides joined but not both of them apart ("pac kage"),
 *     nor when it holds none of the three (text without letters counts as not held): a misread
 *     word broken in two then stays one misread word, not two, in the text. Between two words the dictionary holds,
 *     or beside one it holds whose join it does not, the gap opens a word as before. Looked at from
 *     left to right, a word joined so is the word before the next gap. On the thresholded pages at
 *     120 dpi characters went from 44.86 to 45.27 %, words from 14.56 to 17.31 %, words in any
 *     order from 28.01 to 28.06 %; at 150 dpi from 68.15 to 68.84, 41.39 to 45.88 and 51.15 to
 *     52.32 % (doubting one, two, four or six pixels there: 51.84, 52.07, 52.27 and 52.27 % in
 *     any order). Taking the 120-dpi threshold a pixel higher throughout read 45.30, 17.96 and
 *     27.89 % (short words joined: "be", "of", "the"); doubtful gaps up to two pixels
 *     above the threshold 45.33, 18.29 and 27.86 %; the dictionary's joins alone 44.88, 14.72 and
 *     28.06 %. Opening the gaps one pixel under the threshold between two dictionary words whose
 *     join is none changed no text, and the threshold of the pieces in line reading (0.8 to 1.3
 *     times its own) read no more words in any order.
 * 21. Leaders. The dots that lead a table of contents' titles to their page numbers stand about
 *     a word space apart, and on a line of a short title and a long leader their gaps are most
 *     of the line's: the histogram of note 7 peaks at them and turns beyond them, so that the
 *     title's word spaces fell under the threshold ("2.1 New Bibliography Styles . . . . 5" read
 *     "NewBibliographystyles......"). A gap between two specks (cells at most half the line's
 *     letter width wide and high) of a run of four or more is left out of the histogram; it is
 *     still cut by the threshold that the other gaps give. Two or three specks (an ellipsis, a
 *     stop beside a comma) keep their gaps: leaving them out too gained nothing and moved the
 *     threshold of short table lines. Holding a leader's dots together as one word instead read
 *     worse: a run of touching dots is read again as other marks.
 * 22. A capital's right side often stands further from the next letter than letters inside a word
 *     do (the open side of N, J, U or T), and on clean print at 96 to 300 dpi that gap alone meets
 *     the line's threshold: "N ews", "J une", "N ew". So may the gap before an apostrophe ("isn 't").
 *     On a proportional line read with a dictionary, a gap after a lone capital other than A, I
 *     and O that starts a word, or before an apostrophe between letters, opens no word when the
 *     dictionary holds the two sides joined, unless it is one of note 11's wide gaps. The splits
 *     measured on the development pages stood 1 to 7 pixels over the threshold, all under three
 *     middle gaps; the lone capitals that stood apart rightly ("E or", "B version") join into no
 *     word the dictionary holds. Words on the development pages went from 76.78 to 76.82 %,
 *     in any order from 81.42 to 81.44 % (96 dpi: 90.27 to 90.44 %).
 * 23. Worn print at 200 dpi and more. A scan that wore a letter's hairline or the arm of a t away
 *     leaves a gap inside a word a few pixels over the line's threshold ("accent ed", "direct ly",
 *     "ot her", "Writ ing"), where the line is neither thresholded nor broken print. There too a
 *     gap up to three pixels over the threshold (less the narrow allowance, and under note 11's
 *     wide gaps) opens no word when the dictionary holds the two sides joined and not both of them
 *     apart; unlike note 20 a gap between words the dictionary holds none of stays open: on clean
 *     and heavy print such words are names, figures and codes, and joining them read the degraded
 *     pages' 8-point heavy print at 79.2 % of the words against 89.0 %. On the magazine scans
 *     (zones given) words went from 94.92 to 95.04 %, characters from 98.00 to 98.02 %; through the
 *     program on the development pages words from 76.82 to 76.94 % (in any order 81.44 to
 *     81.51 %), on the table pages 82.89 to 82.92 %; the degraded and office pages read as before.
 *     Below 200 dpi a pixel is a larger share of a word space: without that bound the engine's own
 *     reading of the grey table pages at 150 dpi lost words (57.18 to 57.10 %), so lines read at
 *     such a resolution keep their gaps as measured.
 */
#include "engine/interface/page_pipeline.h"

#include <algorithm>
#include <string>
#include <cstring>
#include <vector>

#include "engine/interface/char_text.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/language_select.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/zone_measure.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/pitch.h"
#include "engine/layout/run_params.h"
#include "engine/layout/zone_segment.h"
#include "engine/recognition/dictionary_word.h"
#include "engine/recognition/line_scale.h"
#include "engine/recognition/micr_line.h"
#include "engine/recognition/shape_base.h"
#include "imaging/components.h"
#include "imaging/shear.h"
#include "engine/interface/page_pipeline_tools.h"

using namespace page_pipeline_tools;

namespace {

// A hyphen or dash, which the recogniser may first read as a low line.
bool dash(uint16_t code) { return code == '-' || code == '_' || code == 0x2013; }

int height_of(const CharResult *c) { return c->bottom - c->top; }

int text_length(const CharResult *c) {
  int n = 0;
  while (n < CHAR_TEXT_SLOTS && c->text[n] != 0) ++n;
  return n;
}

// The word-gap test of note 5: a character opens a word when the threshold is below its gap less
// the allowance for narrow characters. A gap of at least three times the line's middle gap and
// above the threshold opens a word whatever its letters (note 11).
struct WordGaps {
  int threshold, middle;
  std::vector<int> letter_opens;  // characters that open a word by note 14
  std::vector<int> kerned;        // characters that open none by note 16
  std::vector<int> held;          // characters that open none by note 17
  std::vector<int> joined;        // characters that open none by note 20
};

int opens_by_gap(void *context, const CharResult *previous, const CharResult *current, int c) {
  const WordGaps *g = static_cast<const WordGaps *>(context);
  if (std::find(g->held.begin(), g->held.end(), c) != g->held.end()) return 0;
  if (std::find(g->joined.begin(), g->joined.end(), c) != g->joined.end()) return 0;
  if (g->middle > 0 && current->gap >= 3 * g->middle && current->gap > g->threshold) return 1;
  if (std::find(g->letter_opens.begin(), g->letter_opens.end(), c) != g->letter_opens.end()) return 1;
  if (std::find(g->kerned.begin(), g->kerned.end(), c) != g->kerned.end()) return 0;
  const int allowance = char_gap_allowance(previous, current);
  return g->threshold < std::max(0, current->gap - allowance) ? 1 : 0;
}

// The middle of a line's gaps between characters (the first character's gap left out); 0 for a
// line of fewer than four gaps.
int line_middle_gap(PipelineRun *run, int line) {
  std::vector<int> gaps;
  bool first = true;
  for_each_char(run->lines, run->characters, line, [&](int c) {
    if (!first) gaps.push_back(rec<CharResult>(run->characters, c)->gap);
    first = false;
  });
  if (gaps.size() < 4) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return std::max(0, gaps[gaps.size() / 2]);
}

// A letter of any script the engine reads (the dotless stroke too); every code of the text.
bool letter_code(uint16_t c) {
  if (c == kCodeDotlessI || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return (c >= 0x386 && c <= 0x3FF && c != 0x387) || (c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x4FF);
}

bool all_letters(const CharResult *c) {
  if (c->text[0] == 0) return false;
  for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
    if (!letter_code(c->text[k])) return false;
  return true;
}

// Note 14: a letter whose arm, bar, ear or tail reaches past its stem towards a neighbour.
bool reaches_past_stem(uint16_t c) {
  for (const char *p = "fgjrtyFJPTVWY"; *p != 0; ++p)
    if (c == static_cast<uint16_t>(*p)) return true;
  return false;
}

// The outermost ink column of a character's box on one side (right when `rightwards`), over rows
// top .. bottom - 1; -1 when those rows hold no ink.
int outer_ink_column(const ImageRecord *page, const CharResult *c, int top, int bottom, bool rightwards) {
  const int left = std::max<int>(0, c->left), right = std::min<int>(page->width, c->right);
  top = std::max(top, std::max<int>(0, c->top));
  bottom = std::min(bottom, std::min<int>(page->height, c->bottom));
  int best = -1;
  for (int y = top; y < bottom; ++y) {
    if (rightwards) {
      for (int x = right - 1; x > best && x >= left; --x)
        if (layout_internal::image_pixel_at(page, x, y)) {
          best = x;
          break;
        }
    } else {
      for (int x = left; x < right && (best == -1 || x < best); ++x)
        if (layout_internal::image_pixel_at(page, x, y)) {
          best = x;
          break;
        }
    }
  }
  return best;
}

// Notes 14 and 16: how far a letter's ink reaches past its stems towards the gap on its right (or
// its left): the columns between its outermost ink over rows top .. bottom - 1 (the line's, or
// those of the letter across the gap) and its outermost ink in the lower half of the core band,
// where stems and bowls stand. 0 when the page or the band gives no measure.
int reach_past_stem(const PipelineRun *run, const TextLine *l, const CharResult *c, int top, int bottom,
                    bool rightwards) {
  const ImageRecord *page = run->page;
  if (page == nullptr || page->rows == nullptr || l->core_bottom - l->core_top < 4) return 0;
  const int whole = outer_ink_column(page, c, top, bottom, rightwards);
  const int stems = outer_ink_column(page, c, (l->core_top + l->core_bottom) / 2, l->core_bottom, rightwards);
  if (whole < 0 || stems < 0) return 0;
  return std::max(0, rightwards ? whole - stems : stems - whole);
}

// The middle of a line's word spaces: its gaps (less the narrow allowance) above `threshold`; 0
// for none.
int middle_word_space(const std::vector<int> &gaps, int threshold) {
  std::vector<int> spaces;
  for (size_t i = 1; i < gaps.size(); ++i)
    if (gaps[i] > threshold) spaces.push_back(gaps[i]);
  if (spaces.empty()) return 0;
  std::nth_element(spaces.begin(), spaces.begin() + spaces.size() / 2, spaces.end());
  return spaces[spaces.size() / 2];
}

// Note 14: the characters that stand between two letters, each of those with a letter on its far
// side within its word, one of the two beside the gap reaching past its stem, and whose gap (less
// the narrow allowance) is exactly the letter gap, or lies above half of it and opens up to the
// line's middle word space once the arms are taken off (the reach of the letters that have them).
std::vector<int> letter_gap_opens(PipelineRun *run, int line, int letter_gap) {
  std::vector<int> opens;
  if (letter_gap <= 0) return opens;
  std::vector<int> chain;
  for_each_char(run->lines, run->characters, line, [&](int c) { chain.push_back(c); });
  auto at = [&](size_t i) { return rec<CharResult>(run->characters, chain[i]); };
  std::vector<int> gaps(chain.size(), 0);
  for (size_t i = 1; i < chain.size(); ++i) gaps[i] = at(i)->gap - char_gap_allowance(at(i - 1), at(i));
  const TextLine *l = rec<TextLine>(run->lines, line);
  int space = -1;  // measured when first needed
  for (size_t i = 2; i + 1 < chain.size(); ++i) {
    if (gaps[i] > letter_gap || 2 * gaps[i] <= letter_gap) continue;
    if (gaps[i - 1] > letter_gap || gaps[i + 1] > letter_gap) continue;
    const CharResult *before = at(i - 1);
    const int n = std::min<int>(text_length(before), CHAR_TEXT_SLOTS);
    const bool left_reaches = n > 0 && reaches_past_stem(before->text[n - 1]);
    const bool right_reaches = reaches_past_stem(at(i)->text[0]);
    if (!left_reaches && !right_reaches) continue;
    if (!(all_letters(at(i - 2)) && all_letters(at(i - 1)) && all_letters(at(i)) && all_letters(at(i + 1))))
      continue;
    if (gaps[i] < letter_gap) {
      if (space == -1) space = middle_word_space(gaps, letter_gap);
      int reach = 0;
      if (left_reaches) reach += reach_past_stem(run, l, before, l->top, l->bottom, true);
      if (right_reaches) reach += reach_past_stem(run, l, at(i), l->top, l->bottom, false);
      if (space == 0 || gaps[i] + reach < space) continue;
    }
    opens.push_back(chain[i]);
  }
  return opens;
}

// Note 16: a capital whose arms reach out over its top (T V W Y, whatever case the recogniser gave
// it) with a small letter kerned in under them.
bool arms_over(uint16_t c) {
  for (const char *p = "TVWYvwy"; *p != 0; ++p)
    if (c == static_cast<uint16_t>(*p)) return true;
  return false;
}

// Note 16: the characters after such a capital whose gap (less the narrow allowance) lies above
// the threshold only by the reach of its arms beside them.
std::vector<int> kerned_closes(PipelineRun *run, int line, int threshold) {
  std::vector<int> closes;
  std::vector<int> chain;
  for_each_char(run->lines, run->characters, line, [&](int c) { chain.push_back(c); });
  auto at = [&](size_t i) { return rec<CharResult>(run->characters, chain[i]); };
  const TextLine *l = rec<TextLine>(run->lines, line);
  for (size_t i = 1; i < chain.size(); ++i) {
    const CharResult *before = at(i - 1), *c = at(i);
    if (text_length(before) != 1 || !arms_over(before->text[0]) || !all_letters(c)) continue;
    const int gap = std::max(0, c->gap - char_gap_allowance(before, c));
    const int height = before->bottom - before->top;
    // The capital stands a quarter of its height above the small letter.
    if (gap <= threshold || 4 * (c->top - before->top) < height || c->bottom - c->top <= 0) continue;
    const int reach = reach_past_stem(run, l, before, std::max<int>(l->top, c->top), std::min<int>(l->bottom, c->bottom), true);
    if (gap - reach <= threshold) closes.push_back(chain[i]);
  }
  return closes;
}

// Note 17: a letter or figure beside a typewriter face's full stop.
bool letter_or_figure(const CharResult *c) {
  const int n = text_length(c);
  if (n == 0) return false;
  for (int k = 0; k < n; ++k)
    if (!letter_code(c->text[k]) && !(c->text[k] >= '0' && c->text[k] <= '9')) return false;
  return true;
}

// Note 17: the characters that open no word beside a full stop inside a word of a typewriter
// face: the stop and the character after it.
std::vector<int> typewriter_stop_holds(PipelineRun *run, int line, int threshold) {
  std::vector<int> holds;
  std::vector<int> chain;
  for_each_char(run->lines, run->characters, line, [&](int c) { chain.push_back(c); });
  auto at = [&](size_t i) { return rec<CharResult>(run->characters, chain[i]); };
  auto stop = [&](size_t i) { return text_length(at(i)) == 1 && at(i)->text[0] == '.'; };
  std::vector<int> spaces;
  for (size_t i = 1; i < chain.size(); ++i)
    if (at(i)->gap > threshold && !stop(i) && !stop(i - 1)) spaces.push_back(at(i)->gap);
  if (spaces.size() < 2) return holds;
  std::nth_element(spaces.begin(), spaces.begin() + spaces.size() / 2, spaces.end());
  const int space = spaces[spaces.size() / 2];
  for (size_t i = 1; i + 1 < chain.size(); ++i) {
    if (!stop(i)) continue;
    const CharResult *a = at(i - 1), *d = at(i), *b = at(i + 1);
    const int h = height_of(d);
    if (h <= 0 || height_of(a) < 2 * h || height_of(b) < 2 * h || 2 * d->top < a->top + a->bottom) continue;
    if (!letter_or_figure(a) || !letter_or_figure(b)) continue;
    const int lo = std::min(d->gap, b->gap), hi = std::max(d->gap, b->gap);
    if (lo <= threshold || 4 * hi > 3 * space || 3 * lo < 2 * hi) continue;
    holds.push_back(chain[i]);
    holds.push_back(chain[i + 1]);
  }
  return holds;
}

// Note 21: the fewest dots in a row that make a leader (an ellipsis has three).
constexpr size_t kLeaderDots = 4;

// Note 21: a dot of a leader: a cell at most half a letter's width wide and high, whatever the
// recogniser made of it.
bool speck(const CharResult *c, int letter_width) {
  const int w = c->right - c->left, h = height_of(c);
  return w > 0 && h > 0 && 2 * w <= letter_width && 2 * h <= letter_width;
}

// Note 10: a line of at least kFewWordsGaps gaps where fewer than one gap in kFewWordsRatio opens
// a word (English words average under six letters) has its threshold from the two gap groups.
constexpr int kFewWordsGaps = 20;

constexpr int kFewWordsRatio = 12;

// The class that best parts the gap histogram's classes above `from` from those at or below it
// (the split of least spread within the two groups); 0 when there is nothing to part or the
// upper group's mean is not at least twice the lower's and two classes more.
int two_group_split(const int *histogram, int from) {
  int64_t n = 0, sum = 0;
  for (int k = from; k < 64; ++k) n += histogram[k], sum += static_cast<int64_t>(k) * histogram[k];
  if (n < 2) return 0;
  int64_t n0 = 0, sum0 = 0;
  double best = -1, lower = 0, upper = 0;
  int split = 0;
  for (int k = from; k < 63; ++k) {
    n0 += histogram[k];
    sum0 += static_cast<int64_t>(k) * histogram[k];
    const int64_t n1 = n - n0;
    if (n0 == 0 || n1 == 0) continue;
    const double m0 = static_cast<double>(sum0) / n0, m1 = static_cast<double>(sum - sum0) / n1;
    const double between = static_cast<double>(n0) * n1 * (m1 - m0) * (m1 - m0);
    if (between > best) best = between, split = k, lower = m0, upper = m1;
  }
  // Two groups only when the upper lies well apart: not a run of even gaps parted in its middle.
  return upper >= 2 * lower + 2 ? split : 0;
}

// The word-gap threshold of note 7; in a small-print zone one class lower (note 13) and with the
// letters of several-letter cells counted (note 15). `letters_at`
// (may be null) receives the gap at which a letter between letters opens a word (note 14), 0 when
// that rule does not apply to the line.
int gap_threshold(RecordPool *lines, RecordPool *characters, int line, bool small_print, int *letters_at) {
  if (letters_at != nullptr) *letters_at = 0;
  if (!live(lines, line) || characters == nullptr) return -1;
  int chars = 0, measured = 0;
  int64_t widths = 0, codes = 0;
  for_each_char(lines, characters, line, [&](int c) {
    const CharResult *cr = rec<CharResult>(characters, c);
    const int n = std::max(1, text_length(cr));
    ++chars;
    if (cr->right - cr->left > 8 * n) {
      widths += cr->right - cr->left;
      codes += n;
      ++measured;
    }
  });
  if (chars == 0) return -1;
  if (measured == 0) return 12;
  const int e = static_cast<int>(widths / codes);
  // Note 15: in small print a cell of several letters counts as that many measured characters.
  if ((small_print ? codes : measured) < 5) return 2 * e / 3;
  const int u = std::max(1, (e + 63) / 64);
  int histogram[64] = {};
  // Note 21: the characters in runs of kLeaderDots specks or more (a leader's dots).
  std::vector<bool> dots;
  for_each_char(lines, characters, line, [&](int c) { dots.push_back(speck(rec<CharResult>(characters, c), e)); });
  for (size_t i = 0; i < dots.size();) {
    size_t j = i;
    while (j < dots.size() && dots[j]) ++j;
    if (j - i < kLeaderDots)
      for (size_t k = i; k < j; ++k) dots[k] = false;
    i = j + 1;
  }
  size_t index = 0;
  for_each_char(lines, characters, line, [&](int c) {
    const CharResult *cr = rec<CharResult>(characters, c);
    const int n = std::max(1, text_length(cr));
    if (cr->right - cr->left > 8 * n && n > 1) histogram[0] += n - 1;
    const size_t i = index++;
    if (i == 0) return;
    // Note 21: the gaps between a leader's dots say nothing of the words' spacing.
    if (dots[i - 1] && dots[i]) return;
    const int k = std::clamp((cr->gap + u - 1) / u, 0, 63);
    ++histogram[k];
  });
  // Note 7: the turning class between the gaps inside words and the gaps between them.
  int peak = 0;
  for (int k = 1; k < 64; ++k)
    if (histogram[k] > histogram[peak]) peak = k;
  // The first empty class after the highest that has at least half the line's gaps below it: an
  // empty class among the few gaps above a peak of touching letters (class 0) ends nothing.
  int total = 0;
  for (int k = 0; k < 64; ++k) total += histogram[k];
  int below = 0;
  for (int k = 0; k <= peak; ++k) below += histogram[k];
  int empty = peak + 1;
  for (;;) {
    while (empty < 64 && histogram[empty] != 0) below += histogram[empty++];
    if (empty >= 64 || 2 * below >= total) break;
    ++empty;
  }
  int turn = empty;
  if (empty >= 64) {
    // No empty class: the first class after the peak that is lower than the class after it.
    turn = peak + 1;
    while (turn < 63 && histogram[turn] >= histogram[turn + 1]) ++turn;
  }
  // Note 13: in small print the class after the turning one already holds word gaps.
  const bool lowered = small_print && turn > peak + 1;
  if (lowered) --turn;
  const int threshold = u * std::min(turn, 63) + 1;
  // Note 14: the gap just past the empty class opens a word between letters when few gaps lie
  // there against the word gaps beyond it.
  if (letters_at != nullptr && empty < 63 && !lowered) {
    int at = 0, beyond = 0;
    bool first_char = true;
    for_each_char(lines, characters, line, [&](int c) {
      const int g = first_char ? 0 : rec<CharResult>(characters, c)->gap;
      first_char = false;
      at += g == threshold ? 1 : 0;
      beyond += g > threshold ? 1 : 0;
    });
    if (at > 0 && 2 * at <= beyond) *letters_at = threshold;
  }
  // Note 10: a threshold that leaves a long line almost without words is taken from the two
  // groups that the gaps fall into.
  int gaps = 0, opened = 0;
  for (int k = 1; k < 64; ++k) {
    gaps += histogram[k];
    if (u * k > threshold) opened += histogram[k];
  }
  // Note 15: in small print the letters are counted, whether they stand apart or in one cell.
  if (small_print) gaps = total;
  if (gaps < kFewWordsGaps || opened * kFewWordsRatio >= gaps) return threshold;
  const int split = two_group_split(histogram, peak);
  if (!(split > peak && u * split < threshold)) return threshold;
  if (letters_at != nullptr) *letters_at = 0;
  return u * split;
}

// Whether the dictionary holds a word's text: 1, 0, or -1 without a dictionary.
int word_held(PipelineRun *run, const std::u16string &text) {
  const std::vector<uint16_t> codes(text.begin(), text.end());
  return dictionary_holds_reading(params_of(run)->language_session, codes.data(), static_cast<int>(codes.size()));
}

// Note 20: the characters whose doubtful gap (at most `doubtful` above the threshold, less the
// narrow allowance) opens no word: the dictionary holds the two words on its sides joined and not
// both of them apart, or (unless `held_only`, note 23) holds none of the three. Answers none
// without a dictionary.
std::vector<int> dictionary_joins(PipelineRun *run, int line, WordGaps *g, int doubtful, bool held_only) {
  std::vector<int> joins, chain;
  for_each_char(run->lines, run->characters, line, [&](int c) { chain.push_back(c); });
  auto at = [&](size_t i) { return rec<CharResult>(run->characters, chain[i]); };
  std::vector<char> opens(chain.size(), 1);
  for (size_t i = 1; i < chain.size(); ++i) opens[i] = opens_by_gap(g, at(i - 1), at(i), chain[i]) != 0;
  auto text_of = [&](size_t from, size_t to) {
    std::u16string t;
    for (size_t i = from; i < to; ++i)
      for (int k = 0; k < CHAR_TEXT_SLOTS && at(i)->text[k] != 0; ++k) t += static_cast<char16_t>(at(i)->text[k]);
    return t;
  };
  size_t start = 0;  // the first character of the word before the gap looked at
  for (size_t i = 1; i < chain.size(); ++i) {
    if (!opens[i]) continue;
    const int over = at(i)->gap - char_gap_allowance(at(i - 1), at(i)) - g->threshold;
    if (over > doubtful || (g->middle > 0 && at(i)->gap >= 3 * g->middle)) {
      start = i;
      continue;
    }
    size_t end = i + 1;
    while (end < chain.size() && !opens[end]) ++end;
    const std::u16string left = text_of(start, i), right = text_of(i, end);
    const int whole = word_held(run, left + right), first = word_held(run, left), second = word_held(run, right);
    if (whole < 0 || first < 0 || second < 0) return {};
    if ((whole == 1 && first + second < 2) || (!held_only && whole + first + second == 0)) {
      joins.push_back(chain[i]);
      opens[i] = 0;
      continue;  // the joined word is the word before the next gap
    }
    start = i;
  }
  return joins;
}

// Whether a character's text is a single capital letter that is no word of its own.
bool lone_capital(const CharResult *c) {
  const uint16_t q = c->text[0];
  return text_length(c) == 1 && q >= 'B' && q <= 'Z' && q != 'I' && q != 'O';
}

bool apostrophe(uint16_t q) { return q == '\'' || q == 0x2019; }

bool letter(uint16_t q) { return (q >= 'a' && q <= 'z') || (q >= 'A' && q <= 'Z') || q >= 0xC0; }

// Note 22: the characters whose gap after a lone capital starting a word, or before an
// apostrophe between letters, opens no word: the gap is under note 11's wide gaps and the
// dictionary holds the two sides joined. Answers none without a dictionary.
std::vector<int> capital_joins(PipelineRun *run, int line, WordGaps *g) {
  std::vector<int> joins, chain;
  if (g->middle <= 0) return joins;
  for_each_char(run->lines, run->characters, line, [&](int c) { chain.push_back(c); });
  auto at = [&](size_t i) { return rec<CharResult>(run->characters, chain[i]); };
  auto text_of = [&](size_t from, size_t to) {
    std::u16string t;
    for (size_t i = from; i < to; ++i)
      for (int k = 0; k < CHAR_TEXT_SLOTS && at(i)->text[k] != 0; ++k) t += static_cast<char16_t>(at(i)->text[k]);
    return t;
  };
  std::vector<char> opens(chain.size(), 1);
  for (size_t i = 1; i < chain.size(); ++i) opens[i] = opens_by_gap(g, at(i - 1), at(i), chain[i]) != 0;
  size_t start = 0;  // the first character of the word before the gap looked at
  for (size_t i = 1; i < chain.size(); ++i) {
    if (!opens[i]) continue;
    size_t end = i + 1;
    while (end < chain.size() && !opens[end]) ++end;
    // Most gaps follow no lone capital and come before no apostrophe: their words are not
    // spelt out for the dictionary.
    uint16_t first = 0;
    for (size_t k = i; k < end && first == 0; ++k) first = at(k)->text[0];
    if (!(i == start + 1 && lone_capital(at(start))) && !apostrophe(first)) {
      start = i;
      continue;
    }
    const std::u16string left = text_of(start, i), right = text_of(i, end);
    const bool capital = i == start + 1 && lone_capital(at(start)) && !right.empty() && letter(right[0]);
    const bool elided = !left.empty() && letter(left.back()) && right.size() >= 2 && apostrophe(right[0]) &&
                        letter(right[1]);
    if ((capital || elided) && at(i)->gap < 3 * g->middle) {
      const int whole = word_held(run, left + right);
      if (whole < 0) return {};
      if (whole == 1) {
        joins.push_back(chain[i]);
        opens[i] = 0;
        continue;  // the joined word is the word before the next gap
      }
    }
    start = i;
  }
  return joins;
}

}  // namespace

namespace page_pipeline_tools {

// Builds the words of a line from its character chain with the threshold; with `doubtful`
// above 0, a gap of at most that much above the threshold is settled by the dictionary (note 20;
// with `held_only`, only joined into a word it holds, note 23); with `capitals`, a lone capital or
// an apostrophe split off its word is joined back (note 22).
int line_build_words(PipelineRun *run, int line, int threshold, int letter_gap, int doubtful, bool held_only,
                     bool capitals) {
  WordGaps g{threshold, line_middle_gap(run, line), letter_gap_opens(run, line, letter_gap),
             kerned_closes(run, line, threshold), typewriter_stop_holds(run, line, threshold), {}};
  if (doubtful > 0) g.joined = dictionary_joins(run, line, &g, doubtful, held_only);
  if (capitals) {
    const std::vector<int> more = capital_joins(run, line, &g);
    g.joined.insert(g.joined.end(), more.begin(), more.end());
  }
  return line_cut_words(run, line, opens_by_gap, &g);
}

}  // namespace page_pipeline_tools

int line_cut_words(PipelineRun *run, int line, WordOpens opens, void *context) {
  if (run == nullptr || opens == nullptr || !live(run->lines, line)) return -1;
  RecordPool *chars = run->characters, *words = run->words;
  int first_word = -1, word = -1, count = 0, previous = -1;
  int steps = steps_of(chars);
  for (int c = rec<TextLine>(run->lines, line)->first_member; c != -1 && steps-- > 0 && live(chars, c);) {
    CharResult *cr = rec<CharResult>(chars, c);
    const int next = cr->next_char;
    const bool open = previous == -1 || opens(context, rec<CharResult>(chars, previous), cr, c) != 0;
    if (open) {
      const int w = pool_take(words, POOL_APPEND);
      if (w < 0) return fail(PIPE_ERR_RECORD);
      cr = rec<CharResult>(chars, c);
      WordRecord *wr = rec<WordRecord>(words, w);
      const int16_t lp = wr->prev, ln = wr->next;
      *wr = WordRecord{lp, ln, cr->left, cr->right, cr->top, cr->bottom, static_cast<int16_t>(line),
                       static_cast<int16_t>(c), -1, 1};
      if (word != -1) rec<WordRecord>(words, word)->next_word = static_cast<int16_t>(w);
      else first_word = w;
      if (previous != -1) rec<CharResult>(chars, previous)->next_char = -1;
      word = w;
      ++count;
    } else {
      WordRecord *wr = rec<WordRecord>(words, word);
      wr->left = std::min(wr->left, cr->left);
      wr->right = std::max(wr->right, cr->right);
      wr->top = std::min(wr->top, cr->top);
      wr->bottom = std::max(wr->bottom, cr->bottom);
      ++wr->char_count;
    }
    cr->word = static_cast<int16_t>(word);
    previous = c;
    c = next;
  }
  TextLine *l = rec<TextLine>(run->lines, line);
  l->first_member = static_cast<int16_t>(first_word);
  l->member_count = static_cast<int16_t>(count);
  return 0;
}

int line_measure_characters(RecordPool *lines, RecordPool *characters, int line, int skew) {
  if (!live(lines, line) || characters == nullptr) return 0;
  int n = 0, largest = 0;
  int64_t sum = 0;
  for_each_char(lines, characters, line, [&](int c) {
    const int h = height_of(rec<CharResult>(characters, c));
    sum += h;
    largest = std::max(largest, h);
    ++n;
  });
  if (n == 0) return 0;
  // Mean height, then the mean of those above half of it, then of those within half and twice it.
  auto mean_where = [&](auto keep, int fallback) {
    int64_t s = 0;
    int k = 0;
    for_each_char(lines, characters, line, [&](int c) {
      const int h = height_of(rec<CharResult>(characters, c));
      if (keep(h)) {
        s += h;
        ++k;
      }
    });
    return k > 0 ? static_cast<int>(s / k) : fallback;
  };
  const int h1 = static_cast<int>(sum / n);
  const int h2 = mean_where([&](int h) { return 2 * h > h1; }, h1);
  auto typical = [&](int h) { return 2 * h > h2 && h < 2 * h2; };
  int k = 0;
  for_each_char(lines, characters, line, [&](int c) { k += typical(height_of(rec<CharResult>(characters, c))) ? 1 : 0; });
  const int h3 = mean_where(typical, h2);
  int64_t middles = 0;
  int counted = 0;
  for_each_char(lines, characters, line, [&](int c) {
    const CharResult *cr = rec<CharResult>(characters, c);
    if (k > 0 && !typical(height_of(cr))) return;
    const int s = mul_div512(skew, (cr->left + cr->right) / 2);
    middles += (cr->top + cr->bottom + 2 * s) / 2;
    ++counted;
  });
  TextLine *l = rec<TextLine>(lines, line);
  l->typical_height = static_cast<int16_t>(h3);
  l->largest_height = static_cast<int16_t>(largest);
  l->middle = static_cast<int16_t>(middles / counted);
  return n;
}

int char_gap_allowance(const CharResult *previous, const CharResult *current) {
  if (previous == nullptr || current == nullptr) return 0;
  const uint16_t p = single_code(previous), q = single_code(current);
  if (narrow(p) && narrow(q)) return 96 * height_of(previous) / 256;
  if (narrow(p) && (q == '-' || q == '.' || q == '0' || (q >= '2' && q <= '9'))) return 48 * height_of(previous) / 256;
  if (narrow(q) && ((p >= '0' && p <= '9') || p == '$' || p == '-' || p == '.')) return 48 * height_of(current) / 256;
  // Note 5: beside a dash, the gap between the two boxes.
  if (dash(p) || dash(q)) return std::max(0, current->gap - std::max(0, current->left - previous->right));
  return 0;
}

int line_estimate_pitch(PipelineRun *run, int line, int *pitch) {
  if (run == nullptr || pitch == nullptr || !live(run->lines, line)) return -1;
  struct CellBox {
    int16_t prev, next;
    int16_t left, right, top, bottom;
  };
  RecordPool *cells = pool_create(ops_of(run), 32, sizeof(CellBox));
  if (cells == nullptr) return fail(PIPE_ERR_STORE);
  bool ok = true;
  int64_t sum = 0;
  int n = 0;
  for_each_char(run->lines, run->characters, line, [&](int c) {
    const CharResult *cr = rec<CharResult>(run->characters, c);
    const int w = cr->right - cr->left, h = height_of(cr);
    if (!ok || (w <= 1 && h <= 1)) return;
    const int k = pool_take(cells, POOL_APPEND);
    if (k < 0) {
      ok = false;
      return;
    }
    CellBox *b = rec<CellBox>(cells, k);
    b->left = cr->left;
    b->right = cr->right;
    b->top = cr->top;
    b->bottom = cr->bottom;
    sum += w;
    ++n;
  });
  if (!ok) {
    pool_destroy(cells);
    return fail(PIPE_ERR_RECORD);
  }
  if (n == 0) {
    pool_destroy(cells);
    *pitch = 0;
    return 1;
  }
  int h = static_cast<int>(sum / n);
  int64_t near_sum = 0;
  int k = 0;
  for (int b = pool_first(cells); b != -1; b = pool_next(cells, b)) {
    const int w = rec<CellBox>(cells, b)->right - rec<CellBox>(cells, b)->left;
    if (h < 2 * w && w < 2 * h) {
      near_sum += w;
      ++k;
    }
  }
  if (k > 0) h = static_cast<int>(near_sum / k);
  const TextLine *l = rec<TextLine>(run->lines, line);
  const int line_height = l->bottom - l->top;
  int answer = 1;
  *pitch = 3 * h / 2;
  if (3 * line_height >= 2 * h || k > 7) {
    int fitted = *pitch;
    int32_t error = INT32_MAX;
    pitch_fit(1, cells, h, &fitted, &error);
    *pitch = fitted;
    answer = static_cast<int64_t>(error) < 4LL * fitted * fitted ? 0 : 1;
  } else {
    *pitch = line_height;
  }
  pool_destroy(cells);
  return answer;
}

int line_gap_threshold(RecordPool *lines, RecordPool *characters, int line) {
  return gap_threshold(lines, characters, line, false, nullptr);
}

int small_print_gap_threshold(RecordPool *lines, RecordPool *characters, int line) {
  return gap_threshold(lines, characters, line, true, nullptr);
}

int line_letter_gap(RecordPool *lines, RecordPool *characters, int line, int small_print) {
  int at = 0;
  gap_threshold(lines, characters, line, small_print != 0, &at);
  return at;
}
