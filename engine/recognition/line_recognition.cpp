/*
 * line_recognition.cpp: recognition of one text line, and of one character image.
 *
 *   line_settings_for_font, recognise_line, recognise_line_two, line_run, line_run_two
 *   words_from_pieces, words_gap_and_width, typical_height, word_gap_threshold
 *   word_rethreshold, words_drop_light_pieces
 *   recognise_cell, recognise_image, micr_candidate_again, image_open2, classify_image,
 *   classify_memo_begin, classify_memo_end, classifier_to_candidates,
 *   candidates_add_e_for_c, candidates_fold_marks
 *
 * Notes
 *  1. The word-gap threshold reads the gaps between pieces as a histogram of 64 bins scaled so
 *     that half the typical character height falls in the lower bins. Each bin is scored by how
 *     deep a valley of empty bins it lies in (a valley's bins score high near its ends that face
 *     large gaps), then favoured near half the height and near the valley found among coarse
 *     classes of the histogram, and finally weighed by the average word length in characters that
 *     the bin would give as a threshold. The best bin wins.
 *  2. Grey words are re-thresholded: the threshold that best separates the pixels the line image
 *     calls black from those it calls white maps to 128, the black mean to 0 and the white mean
 *     to 255; a piece whose pixels all come out at 128 or lighter is dropped as a shadow.
 *  3. A character image is recognised at most at 120 rows and 256 words with four spare rows:
 *     larger images are halved (the widest run of touching pieces with them), images of up to 47
 *     rows that are too wide are left unrecognised, and images beyond 8,192 words are refused.
 *  4. E-13B strokes are at least a module (0.013 inch) thick, a pen or signature line through
 *     them thinner: a character the classifier does not read surely is classified again after an
 *     opening by the 2 x 2 square (which takes such lines off) and the better first score wins.
 *  5. Small print read doubled loses whole letters to its growth, and which growth reads a word
 *     right differs from word to word on one page. With a second image of the line, grown
 *     otherwise, a word whose chosen path does not spell a dictionary word (a word of letters the
 *     dictionary does not hold, or one with marks or accented letters inside it) is read again
 *     from the second image when exactly one word there spans the same columns, each end within
 *     three pixels; the second reading is delivered when it spells a dictionary word, the first
 *     otherwise. The second image's lattice asks the shape base but adds nothing to it, and a
 *     second reading delivered enters it kept apart, so that shapes of the other growth are not
 *     handed on to the cells of the first. Numbers and words without letters are not read again,
 *     nor a word that would be a dictionary word with its look-alikes read as letters (0 as o, the
 *     bars 1, | and I as l, a marked small letter plain): the later passes settle those by the
 *     word. A second reading that only leaves out codes of the first (a letter, a mark, a
 *     stray sign) is not taken: the first reading's room holds more than it reads. A line may
 *     come with more than one other image: a word no earlier image reads as a dictionary word is
 *     read from the next, on the same terms. Images grown otherwise may each read a different
 *     dictionary word ("now" read "Sw" first, "flow" by one other image and "now" by a later one):
 *     a word found more than kNearHeldWord codes from the first reading's letters is read from the
 *     later images too, and of the words found the one whose letters lie nearest the first
 *     reading's is taken, the earlier image's on a tie (marks at the ends are the later passes'
 *     to settle). A word found nearer is taken at once, as no later one could be much nearer.
 *     From the images after the first other one a reading is not taken either when it has more
 *     marks before or after its letters than the first reading ('sh"' for "sfflL", where the
 *     first reading's later passes find "still"),
 *     and they read only words up to six character heights wide: a wider word seldom becomes a
 *     dictionary word when read a third time, and it costs most to read. From the third other
 *     image on, only words up to four character heights wide are read (the words it mends are
 *     short, and it meets the hardest words, which cost most). Light print (LINE_MODE_LIGHT)
 *     reads words up to seven character heights wide from its second other image, the line as
 *     it stands (small_print.cpp note 12): its hairlines lost, a long word the grown image
 *     misreads keeps its a's and r's apart there ("characters" read "chamcters" grown,
 *     "essentially" "essentbffly"); on the six light scans of the 300-dpi set words went from
 *     86.39 to 86.77 % (six heights and eight read 86.39 and 86.65 %), characters from 94.23
 *     to 94.38 %, at the same reading time. A first reading of more than
 *     kLongestRereadCodes codes between its end marks is not read again at all: on pages of
 *     real documents no other image made one of them a dictionary word.
 *     Where the dictionary has word values, a word of up to three letters that no value table
 *     holds (the pronoun I aside) counts as no word, read first or again: the lists hold every
 *     letter and many abbreviations and names ("m", "d", "K", "fl", "wt", "bot", "hem"), and a
 *     misread small word often comes out as one ("on" read "m", "is" "K", "but" "bot"). A first
 *     reading with marks at an end is left to the later passes, which settle it by its marks
 *     (";t" there becomes "it.", where the other image read "ft.").
 *     The caller may bound the width of the words read from the first other image too, in
 *     character heights: a line read at its own size from a copy with its broken strokes bridged
 *     (small_print.cpp note 12) reads again only its short words, which are most of the words that
 *     copy mends, while each long word costs a whole reading more. Such a first image is held to
 *     the later images' terms on marks as well: its joined tops read a stroke before a word as a
 *     mark ("=We" for '"We', "\a" for "had"), where the later passes settle the first reading.
 *     A line of print thresholded at a low resolution (LINE_MODE_THRESHOLDED) reads again only
 *     its words under four character heights wide (line_thresholded_rereads), from every
 *     image, and takes the
 *     first dictionary word an image reads: there nearly every word reads as no word first, the
 *     words the other images mend are short, and a wide word read again cost most and was
 *     seldom mended (small_print.cpp note 19). There a first reading the dictionary holds is
 *     read again as well when it is a word of up to eight letters that no word-value table values
 *     (line_reread_unvalued): the values hold the commoner words only, and a thresholded word's
 *     pieces spell rare ones ("finis" for "this"; light_regroup.cpp note 14).
 *     On the thresholded pages at 120 dpi characters went from 49.61 to 49.67 %, words from
 *     20.93 to 21.14 %, words in any order from 31.72 to 31.97 %; regrouping such a word's
 *     pieces as well (light_regroup.cpp note 14) added nothing.
 *     The bound was three and a half heights until such print read its words from bridged
 *     doublings as well (small_print.cpp note 19), which mend some longer words: at four heights
 *     characters went from 49.86 to 49.95 %, words from 21.54 to 21.64 %, words in any order
 *     from 32.71 to 32.78 %, at a processor time per page that could not be told apart (1.40
 *     and 1.48 s both ways in two runs); four and a half and five heights read 32.78 and
 *     32.86 % in any order but took a fifth more time on the clock of a busy machine,
 *     three heights 32.25 %.
 *  6. A cell the shape base knows takes the readings of the shape it matches, which carry the
 *     word choice of the characters that made it. A shape made by one delivered character of the
 *     page and read no better than SHAPE_SURE_SCORE holds one reading of a broken or badly cut
 *     letter, and it decided every later cell it matched, so that what a word read depended on
 *     which words came before it. Such a cell is also read by the classifier, and its own
 *     readings join the shape's at the better score of each ("dawn," read "dawL,": the w's
 *     shape, made once from a broken w, carried "L" and "I" on). A shape seen twice or read
 *     surely is taken as it is: its readings are the page's, and the classifier is spared.
 *  7. An E-13B character that neither reading reads at all (worn print: spread or starved toner,
 *     rough edges, a neighbour almost touching) is read once more against the fourteen codes'
 *     shapes on the module grid (micr_read_again); a code clearly nearer than any other is its
 *     one candidate, scored above the sure readings, and a speck or a shape between two codes
 *     stays unread. The direct pass over joined pieces is left alone.
 *  8. The passes of a word (cuts, merges, narrow pairs, repairs) and the readings of a line's
 *     other images ask the classifier for the same image again and again (3 to 10 in 100 of a
 *     page's classifications: the same stretch cut by two passes, a letter printed the same way
 *     twice). The classifier's answer depends on nothing but the image (its rows, width and bits,
 *     padding bits included), the settings, the direct flag, the recognition data and the
 *     allowed codes, and for E-13B print on the run (note 7), all of which are the key; so during a page run (classify_memo_begin to
 *     classify_memo_end) an image asked again on the same key gets the candidates its first
 *     classification gave, and the text read is the same as without the store. The store keeps at
 *     most kMemoMost answers (about 15 MB); past that, images are classified without being kept.
 *  9. In light print a word that neither image reads as a dictionary word has its stems grouped
 *     again (path_regroup_light_stems, light_regroup.cpp), and where that finds no word, its whole
 *     word spelled again at a cost at least kLightWordMargin below the chosen path's
 *     (path_regroup_light_word, light_regroup.cpp note 12); a light word the dictionary holds as read
 *     takes a letter read within kLightValuedReach of one of its cells' best where that spells a
 *     word the word values rank higher (path_choose_valued_light_word, light_regroup.cpp note 16),
 *     and one it does not hold the one dictionary word a look-alike letter of one of its cells
 *     spells (path_respell_light_letter, light_regroup.cpp note 17).
 *     All this is done once the image it is delivered from is
 *     chosen, not inside each image's segmentation: a word regrouped from the first image would
 *     not be read from the others, and the cells it then delivers to the shape base changed the
 *     page's other words (the light scans' words 91.92 % so, against 92.17 % with the same
 *     search done here). A word of print thresholded at a low resolution that no image read as a
 *     dictionary word is grouped again here too, over the whole word and within
 *     kBrokenRegroupMargin and more for each of its cells (path_regroup_thresholded_letters,
 *     light_regroup.cpp notes 6 and 9); so is a word
 *     of broken print (LINE_MODE_BROKEN), within the narrower kBrokenPrintRegroupMargin
 *     (path_regroup_broken_letters, light_regroup.cpp note 7).
 */
#include "engine/recognition/line_recognition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/line_pieces.h"
#include "engine/recognition/micr_line.h"
#include "engine/recognition/micr_shapes.h"
#include "engine/recognition/pass_counts.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/word_path.h"
#include "engine/recognition/word_segmentation.h"

namespace {

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

struct FontSettings {
  int mode, budget, degraded, union_mode;
};

FontSettings font_settings(int font_type) {
  switch (font_type) {
    case 1: return {3, 2, 0, 1};
    case 8: return {33, 5, 1, 1};
    case 9: return {45, 4, 1, 0};
    case 10:
    case 11: return {1, 2, 0, 2};
    case 12: return {137, 2, 0, 4};
    case 15: return {65, 4, 0, 3};
    case 16: return {29, 2, 0, 6};
    default: return {29, 2, 0, 0};
  }
}

LinePiece *piece_at(RecordPool *pool, int n) { return static_cast<LinePiece *>(pool_record(pool, n)); }
LineWord *word_at(RecordPool *pool, int n) { return static_cast<LineWord *>(pool_record(pool, n)); }

int ceil_div(int a, int b) { return (a + b - 1) / b; }

// Note 1, steps 6 and 9: +20 at the bin, two thirds less at each step away from it.
void favour(int *A, int bin) {
  if (bin < 0 || bin > 63) return;
  A[bin] += 20;
  for (int v = 13, k = bin + 1; v > 0 && k <= 63; v = v * 2 / 3, ++k) A[k] += v;
  for (int v = 13, k = bin - 1; v > 0 && k >= 1; v = v * 2 / 3, --k) A[k] += v;
}

constexpr int kClassOf[64] = {0,  2,  5,  7,  8,  9,  10, 11, 12, 12, 13, 14, 14, 15, 15, 15,
                              16, 16, 16, 17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19, 19,
                              20, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 21, 22, 22, 22,
                              22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23};
constexpr int kWordLengthWeight[32] = {0, 7,  16, 17, 18, 18, 17, 17, 16, 15, 14, 13, 11, 10, 9, 8,
                                       7, 5,  5,  4,  3,  2,  2,  1,  1,  1,  1,  0,  0,  0,  0, 0};

bool single_code(const CandidateRecord *c, int k, uint16_t code) {
  const uint16_t *s = candidates_string(c, k);
  return s != nullptr && s[0] == code && s[1] == 0;
}

// The image between two blank rows above and two below, handed to the shape base: 0, 1 when the
// shape found is unproven (note 6), -1 on failure.
int shape_lookup_image(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
                       CandidateRecord *candidates, int *shape) {
  const int words = image_words(width);
  uint32_t framed[CELL_IMAGE_MAX_WORDS];
  if ((rows + 4) * words > CELL_IMAGE_MAX_WORDS) {
    *shape = -1;
    return 0;
  }
  std::memset(framed, 0, sizeof(uint32_t) * (rows + 4) * words);
  std::memcpy(framed + 2 * words, image, sizeof(uint32_t) * rows * words);
  int unproven = 0;
  if (shape_find_weighed(base, framed, rows + 4, width, halvings, candidates, shape, &unproven) != 0)
    return fail(LR_ERR_SHAPE_FIND);
  return unproven;
}

// Note 5: the text of a word's chosen path (noise cells left out); false when a cell of the path
// has no reading or there is no path.
bool path_text(RecordPool *cuts, RecordPool *cells, std::u16string *text) {
  std::vector<int> path;
  if (cuts == nullptr || cells == nullptr || !chosen_path_cells(cuts, cells, &path)) return false;
  for (const int c : path) {
    const CharCell *cell = cell_at(cells, c);
    if (cell_is_noise(cell)) continue;
    if (cell->candidates.count <= 0) return false;
    for (const uint16_t *t = candidates_string(&cell->candidates, 0); t != nullptr && *t != 0; ++t) *text += *t;
  }
  return true;
}

bool plain_letter(char16_t x) { return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'); }
bool plain_figure(char16_t x) { return x >= '0' && x <= '9'; }

// Note 5: whether a text is a dictionary word: 1 held, 0 not held (a word of letters, or one
// misread with marks or accents inside it, or a short word the word values call rare), 2 not to
// be asked (no dictionary, no letters, a number, an empty text), -1 after a failed look-up.
// Leading and trailing marks are left out. `made` (a reading of another image) refuses words held
// only capitalised read with a small initial, as the word path's choice does; a first reading
// (`made` 0) with marks at an end is not called rare, as the later passes settle it by its marks.
int text_word_held(PpSession *lexicon, const std::u16string &text, int made) {
  if (lexicon == nullptr) return 2;
  const std::u16string core = text_core(text);
  if (core.empty() || core.size() > WORD_CHOICE_MAX_CODES) return 2;
  const auto letters = std::count_if(core.begin(), core.end(), plain_letter);
  const auto figures = std::count_if(core.begin(), core.end(), plain_figure);
  if (letters == 0 || 2 * figures > letters + figures) return 2;
  const std::u16string word = dictionary_core(core);
  if (word.empty()) return 0;
  const LexiconCalls *lex = word_path_lexicon();
  const int ready = lex->ready(lexicon);
  if (ready < 0) return -1;
  if (ready != 1) return 2;
  const int held = lexicon_holds_text(lex, lexicon, word, made);
  if (made == 0 && core.size() != text.size()) return held;
  return lexicon_drop_rare_short(lex, lexicon, word, held);
}

// Note 5: the text with the look-alikes the later passes settle by the word read as one letter
// each: figure 0 as o, the bars 1, | and I as l, a marked small letter as its plain letter.
std::u16string look_alikes_folded(const std::u16string &text) {
  // Latin-1's small letters 0xe0-0xff by their plain letters ('.' none).
  static const char kPlain[] = "aaaaaaaceeeeiiii.nooooo.ouuuuy.y";
  std::u16string out;
  for (const char16_t x : text) {
    char16_t y = x;
    if (x == '0') y = 'o';
    else if (x == '1' || x == '|' || x == 'I') y = 'l';
    else if (x >= 0xe0 && x <= 0xff && kPlain[x - 0xe0] != '.') y = static_cast<char16_t>(kPlain[x - 0xe0]);
    out += y;
  }
  return out;
}

// Note 5: whether `part` is `whole` with some of its codes left out.
bool codes_left_out(const std::u16string &part, const std::u16string &whole) {
  if (part.size() >= whole.size()) return false;
  size_t i = 0;
  for (const char16_t x : whole)
    if (i < part.size() && part[i] == x) ++i;
  return i == part.size();
}

// Note 5: whether `again` has more marks before or after its letters than `first` ('sh"' for
// "sfflL": the dictionary holds "sh", but the mark stands where the first reading has letters).
bool marks_added(const std::u16string &first, const std::u16string &again) {
  auto ends = [](const std::u16string &t, size_t *lead, size_t *trail) {
    const std::u16string core = text_core(t);
    *lead = core.empty() ? t.size() : t.find(core);
    *trail = t.size() - *lead - core.size();
  };
  size_t lead1 = 0, trail1 = 0, lead2 = 0, trail2 = 0;
  ends(first, &lead1, &trail1);
  ends(again, &lead2, &trail2);
  return lead2 > lead1 || trail2 > trail1;
}

// Note 5: a dictionary word another image reads this many codes or fewer from the first reading
// is taken without asking the later images.
constexpr int kNearHeldWord = 2;

// Note 5: the number of codes to put, leave out or change to make `a` of `b`.
int codes_apart(const std::u16string &a, const std::u16string &b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// Note 5: the most codes between its end marks of a first reading that is read again.
constexpr size_t kLongestRereadCodes = 11;

// Note 5: whether a first reading not held is short enough to be read from the other images.
bool worth_reading_again(const std::u16string &text) {
  return text_core(text).size() <= kLongestRereadCodes;
}

// Note 9: how much more the readings of a word regrouped from light print's stems may cost.
constexpr int kLightRegroupMargin = 60;
// Note 9: and the margin of its whole word spelled again (light_regroup.cpp note 12), below the
// chosen path's cost.
constexpr int kLightWordMargin = -20;
// Note 9: how far behind a light word's letter a commoner word's letter may be read.
constexpr int kLightValuedReach = 30;
// Note 9: how much more the readings of a word of thresholded print regrouped may cost (its
// pieces read as bars and marks at scores near 0, its whole letters 50 to 150 behind).
constexpr int kBrokenRegroupMargin = 200;
// Note 9: and that of a word of broken print (light_regroup.cpp note 7: real scans are read so
// too, and a wider margin cost them words).
constexpr int kBrokenPrintRegroupMargin = 60;

// Note 5: the widest word, in character heights, read again from the images after the first other
// one.
constexpr int kLaterImageWidest = 6;
// Note 5: the widest word, in character heights, read again from the third other image and after.
constexpr int kLastImagesWidest = 4;
// Note 5: where the line's characters stand kMidHeightLow to kMidHeightHigh pixels high (body
// print at 200 dpi, doubled), the images after the first other one read words up to
// kMidLaterImageWidest heights wide: there a wider word the first other image did not make a word
// is not made one by a later image, and each such reading costs as much as the first.
constexpr int kMidHeightLow = 32, kMidHeightHigh = 41, kMidLaterImageWidest = 5;

// Note 5: on a line of print thresholded at a low resolution, the widest word every other image
// reads again, in half character heights.
constexpr int kThresholdedWidestHalves = 8;

// Note 5: the widest word, in character heights, that light print reads again from its second
// other image (the line as it stands).
constexpr int kLightLaterImageWidest = 7;

}  // namespace

int line_reread_unvalued(PpSession *lexicon, const uint16_t *text, int length, int flags) {
  if ((flags & LINE_MODE_THRESHOLDED) == 0 || lexicon == nullptr || text == nullptr || length <= 0) return 0;
  const std::u16string word = dictionary_core(text_core(std::u16string(text, text + length)));
  const LexiconCalls *lex = word_path_lexicon();
  if (word.empty() || word.size() > WORD_CHOICE_MAX_CODES || lex->unvalued == nullptr) return 0;
  uint16_t codes[WORD_CHOICE_MAX_CODES + 1] = {};
  std::copy(word.begin(), word.end(), codes);
  return lex->unvalued(lexicon, codes);
}

int line_thresholded_rereads(int width, int char_height) {
  return char_height > 0 && 2 * width < kThresholdedWidestHalves * char_height ? 1 : 0;
}

int line_reread_widest(int k, int char_height, int flags) {
  if (k > 1) return kLastImagesWidest;
  if (k == 1 && (flags & LINE_MODE_LIGHT) != 0) return kLightLaterImageWidest;
  if (char_height >= kMidHeightLow && char_height <= kMidHeightHigh) return kMidLaterImageWidest;
  return kLaterImageWidest;
}

namespace {

// Note 5: the word of `words` that spans the same columns as `word` (each end within a few pixels,
// no other word of `words` reaching into it), -1 when there is none.
int same_span_word(RecordPool *words, const LineWord *word) {
  if (words == nullptr) return -1;
  constexpr int kEndSlack = 3;
  int found = -1;
  for (int w = pool_first(words); w != -1; w = pool_next(words, w)) {
    const LineWord *o = word_at(words, w);
    if (o->right <= word->left || o->left >= word->right) continue;
    if (found != -1 || std::abs(o->left - word->left) > kEndSlack || std::abs(o->right - word->right) > kEndSlack)
      return -1;
    found = w;
  }
  return found;
}

}  // namespace

extern "C" {

int line_settings_for_font(const RecognitionParams *params, ClassifierSettings *settings, int *union_mode) {
  if (params == nullptr || settings == nullptr || union_mode == nullptr) return -1;
  const FontSettings f = font_settings(params->font_type);
  std::memset(settings, 0, sizeof *settings);
  const bool light = params->small_print == RECOGNISE_LIGHT_PRINT;
  int mode = f.mode | (params->small_print != 0 && !light ? LINE_MODE_SMALL_PRINT : 0);
  if (light) mode |= LINE_MODE_LIGHT;
  if (params->small_print == 2) mode |= LINE_MODE_THICKEN;
  if (params->thresholded != 0) mode |= LINE_MODE_THRESHOLDED;
  if ((params->broken_print & RECOGNISE_BROKEN_PIECES) != 0) mode |= LINE_MODE_BROKEN;
  if ((params->broken_print & RECOGNISE_BROKEN_STEMS) != 0) mode |= LINE_MODE_BROKEN_STEMS;
  settings->flags = static_cast<uint16_t>(mode);
  settings->group_kind = GROUP_KIND_WHOLE;
  settings->budget = static_cast<uint16_t>(params->small_print == 2 ? std::max<int>(f.budget, SMALL_PRINT_BUDGET)
                                                                     : f.budget);
  settings->degraded = static_cast<uint16_t>(f.degraded);
  settings->resolution = static_cast<uint16_t>(std::clamp(params->resolution, 0, 65535));
  settings->pitch_kind = static_cast<uint16_t>(params->pitch_kind);
  int pitch = 0;
  if (params->pitch_value > 0 && params->resolution > 0) pitch = params->resolution / params->pitch_value;
  settings->pitch_value = static_cast<int16_t>(std::clamp(pitch, 0, 32767));
  settings->font_value = static_cast<uint16_t>(params->reserved);
  *union_mode = f.union_mode;
  return 0;
}

int recognise_line(const MemCallbacks *mem, CharCallback callback, void *callback_data, RecognitionParams *params,
                   unsigned char *grey, uint32_t *bits, int rows, int words_per_row, int x_offset, int width) {
  ClassifierSettings settings;
  int union_mode = 0;
  if (mem == nullptr || params == nullptr || bits == nullptr ||
      line_settings_for_font(params, &settings, &union_mode) != 0)
    return fail(LR_ERR_LINE);
  if (line_run(mem, callback, callback_data, params->shape_base, params->ocr_data, params->language_session,
               &settings, union_mode, grey, bits, rows, words_per_row, x_offset, width) != 0)
    return fail(LR_ERR_LINE);
  return 0;
}

int recognise_line_two(const MemCallbacks *mem, CharCallback callback, void *callback_data, RecognitionParams *params,
                       uint32_t *bits, RecognitionParams *const *other_params, const uint32_t *const *other_bits,
                       int others, int widest, int rows, int words_per_row, int x_offset, int width) {
  ClassifierSettings settings, other[LINE_OTHER_IMAGES];
  ClassifierSettings *other_settings[LINE_OTHER_IMAGES];
  int union_mode = 0, other_union = 0;
  if (mem == nullptr || params == nullptr || bits == nullptr || others < 0 || others > LINE_OTHER_IMAGES ||
      (others > 0 && (other_params == nullptr || other_bits == nullptr)) ||
      line_settings_for_font(params, &settings, &union_mode) != 0)
    return fail(LR_ERR_LINE);
  for (int k = 0; k < others; ++k) {
    if (other_params[k] == nullptr || other_bits[k] == nullptr ||
        line_settings_for_font(other_params[k], &other[k], &other_union) != 0)
      return fail(LR_ERR_LINE);
    other_settings[k] = &other[k];
  }
  if (line_run_two(mem, callback, callback_data, params->shape_base, params->ocr_data, params->language_session,
                   &settings, union_mode, nullptr, bits, other_settings, other_bits, others, widest, rows,
                   words_per_row, x_offset, width) != 0)
    return fail(LR_ERR_LINE);
  return 0;
}

int line_run(const MemCallbacks *mem, CharCallback callback, void *callback_data, ShapeBase *base, OcrData *data,
             PpSession *lexicon, ClassifierSettings *settings, int union_mode, uint8_t *grey, const uint32_t *bits,
             int rows, int words_per_row, int x_offset, int width) {
  return line_run_two(mem, callback, callback_data, base, data, lexicon, settings, union_mode, grey, bits, nullptr,
                      nullptr, 0, 0, rows, words_per_row, x_offset, width);
}

int line_run_two(const MemCallbacks *mem, CharCallback callback, void *callback_data, ShapeBase *base, OcrData *data,
                 PpSession *lexicon, ClassifierSettings *settings, int union_mode, uint8_t *grey, const uint32_t *bits,
                 ClassifierSettings *const *other_settings, const uint32_t *const *other_bits, int others,
                 int widest, int rows, int words_per_row, int x_offset, int width) {
  if (mem == nullptr || settings == nullptr || bits == nullptr || rows < 0 || words_per_row <= 0 || x_offset < 0 ||
      width < 0 || x_offset + width > 32 * words_per_row || others < 0 || others > LINE_OTHER_IMAGES ||
      (others > 0 && (other_settings == nullptr || other_bits == nullptr)))
    return -1;
  if (rows == 0 || width == 0 || rows > LINE_MAX_ROWS) return 0;  // such a line has no pieces
  RecordPool *pieces = pool_create(mem, LINE_POOL_GROWTH, line_piece_record_size(rows));
  if (pieces == nullptr) return fail(LR_ERR_POOL);
  RecordPool *words = nullptr, *other_pieces[LINE_OTHER_IMAGES] = {}, *other_words[LINE_OTHER_IMAGES] = {};
  uint32_t *micr_copy = nullptr;
  auto finish = [&](int code) {
    if (words != nullptr) pool_destroy(words);
    for (int k = 0; k < LINE_OTHER_IMAGES; ++k) {
      if (other_words[k] != nullptr) pool_destroy(other_words[k]);
      if (other_pieces[k] != nullptr) pool_destroy(other_pieces[k]);
    }
    if (micr_copy != nullptr) handle_free(mem, micr_copy);
    pool_destroy(pieces);
    return code == 0 ? 0 : fail(code);
  };
  // Magnetic-ink print is read from a copy without its specks and streaks, its characters'
  // strokes joined into one piece each (so the pitch grouping has nothing left to join).
  const MicrFont micr = micr_font_of_mode(settings->flags);
  if (micr != MICR_NONE) {
    const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(rows) * words_per_row;
    micr_copy = static_cast<uint32_t *>(handle_alloc(mem, bytes));
    if (micr_copy == nullptr) return finish(LR_ERR_POOL);
    std::memcpy(micr_copy, bits, bytes);
    if (micr_line_clean(mem, micr_copy, rows, words_per_row, x_offset, width, settings->resolution, micr) != 0)
      return finish(LR_ERR_PIECES);
    bits = micr_copy;
  }
  // The pieces and words of one image of the line.
  auto pieces_and_words = [&](const uint32_t *image, const ClassifierSettings *s, RecordPool *into,
                              RecordPool **made) -> int {
    if (line_pieces(mem, union_mode, image, rows, words_per_row, x_offset, width, into) != 0) return LR_ERR_PIECES;
    if (micr_pieces_tidy(into, rows, s->resolution, micr) < 0) return LR_ERR_PIECES;
    if ((s->flags & LINE_MODE_SMALL_PRINT) != 0 && pieces_drop_pixel_specks(into, rows) < 0) return LR_ERR_PIECES;
    if (micr == MICR_NONE && s->pitch_value == 0 && pieces_give_top_fragments(into, image, rows, words_per_row) < 0)
      return LR_ERR_PIECES;
    if (micr == MICR_NONE && s->pitch_value == 0 && pieces_gap_past_tails(into, rows) < 0) return LR_ERR_PIECES;
    if (pool_count(into) == 0) return 0;
    *made = pool_create(mem, LINE_POOL_GROWTH, sizeof(LineWord));
    if (*made == nullptr) return LR_ERR_POOL;
    if (words_from_pieces(into, rows, *made, s->pitch_value, micr != MICR_NONE ? 0 : union_mode) != 0)
      return LR_ERR_WORDS;
    return 0;
  };
  int code = pieces_and_words(bits, settings, pieces, &words);
  if (code != 0 || words == nullptr) return finish(code);
  if (grey != nullptr || micr != MICR_NONE) others = 0;
  for (int k = 0; k < others; ++k)
    if (other_bits[k] == nullptr || other_settings[k] == nullptr) return finish(LR_ERR_LINE);
  // Note 5: an other image's pieces and words, made when a word is first to be read from it (most
  // lines have no word that the dictionary does not hold); null when the image has no pieces.
  bool other_made[LINE_OTHER_IMAGES] = {};
  auto words_of_other = [&](int k, RecordPool **made) -> int {
    if (!other_made[k]) {
      other_made[k] = true;
      other_pieces[k] = pool_create(mem, LINE_POOL_GROWTH, line_piece_record_size(rows));
      if (other_pieces[k] == nullptr) return LR_ERR_POOL;
      if (const int c = pieces_and_words(other_bits[k], other_settings[k], other_pieces[k], &other_words[k]); c != 0)
        return c;
    }
    *made = other_words[k];
    return 0;
  };

  if (grey != nullptr) {
    // Spans from the middle of one word gap to the next, each re-thresholded on its own.
    const int row_length = 32 * words_per_row;
    int start = 0;
    for (int w = pool_first(words); w != -1; w = pool_next(words, w)) {
      const int next = pool_next(words, w);
      const int end = next == -1 ? row_length : (word_at(words, w)->right + word_at(words, next)->left) / 2;
      if (end > start) word_rethreshold(grey, rows, row_length, start, end, bits, words_per_row);
      start = std::max(start, end);
    }
    words_drop_light_pieces(words, pieces, rows, grey, row_length);
  }

  // One word of one image read: its slant, first cuts and lattice (not yet delivered).
  struct Reading {
    RecordPool *cuts = nullptr, *cells = nullptr;
    void clear() {
      if (cells != nullptr) pool_destroy(cells);
      if (cuts != nullptr) pool_destroy(cuts);
      cuts = cells = nullptr;
    }
  };
  auto read_word = [&](RecordPool *in, int w, RecordPool *of, const uint32_t *image, ClassifierSettings *s,
                       uint8_t *g, Reading *r) -> int {
    LineWord word = *word_at(in, w);
    const int slant = word_slant(mem, image, rows, words_per_row, word.left, word.right);
    if (slant < 0) return LR_ERR_SLANT;
    word_at(in, w)->slant = word.slant = static_cast<int16_t>(slant);
    if (word_make_cuts(mem, image, rows, words_per_row, &word, of, &r->cuts) != 0) return LR_ERR_CUTS;
    if (segment_word(mem, base, data, lexicon, s, g, image, rows, words_per_row, &word, r->cuts, &r->cells) != 0)
      return LR_ERR_SEGMENT;
    return 0;
  };
  for (int w = pool_first(words); w != -1; w = pool_next(words, w)) {
    Reading first, again;
    code = read_word(words, w, pieces, bits, settings, grey, &first);
    const uint32_t *delivered = bits;
    Reading *taken = &first;
    const ClassifierSettings *taken_settings = settings;
    if (code == 0 && others > 0) {
      // Note 5: a word the dictionary does not hold, read again from the other images in turn. A
      // word that only its look-alikes keep from the dictionary is left to the later passes.
      std::u16string text;
      int held = path_text(first.cuts, first.cells, &text) ? text_word_held(lexicon, text, 0) : 2;
      if (held == 0) {
        const int folded = text_word_held(lexicon, look_alikes_folded(text), 0);
        if (folded != 0) held = folded == 1 ? 2 : folded;
      }
      // Note 5: thresholded print's held word that no value table values is read again.
      if (held == 1) {
        const std::vector<uint16_t> codes(text.begin(), text.end());
        const int unvalued =
            line_reread_unvalued(lexicon, codes.data(), static_cast<int>(codes.size()), settings->flags);
        held = unvalued < 0 ? -1 : unvalued == 1 ? 0 : held;
      }
      if (held < 0) code = LR_ERR_DICT_LOOKUP;
      if (held == 0 && !worth_reading_again(text)) held = 2;
      // Note 5: thresholded print reads only its narrower words again and takes the first
      // dictionary word found.
      const bool thresholded = (settings->flags & LINE_MODE_THRESHOLDED) != 0;
      const LineWord *first_word = word_at(words, w);
      if (held == 0 && thresholded &&
          line_thresholded_rereads(first_word->right - first_word->left, first_word->char_height) == 0)
        held = 2;
      Reading candidate;
      int nearest = 0;
      const bool read_on = !thresholded;  // past a dictionary word found, for a nearer one
      for (int k = 0; k < others && code == 0 && held == 0 && (taken == &first || (read_on && nearest > kNearHeldWord));
           ++k) {
        // Note 5: a wide word is read from the first other image only.
        const LineWord *lw = word_at(words, w);
        if (k > 0 && lw->right - lw->left > line_reread_widest(k, lw->char_height, settings->flags) * lw->char_height)
          continue;
        if (k == 0 && widest > 0 && lw->right - lw->left > widest * lw->char_height) continue;
        RecordPool *of_other = nullptr;
        if ((code = words_of_other(k, &of_other)) != 0) break;
        const int other = of_other != nullptr ? same_span_word(of_other, word_at(words, w)) : -1;
        if (other < 0) continue;
        candidate.clear();
        pass_counts::PassClock clock(k == 0 ? pass_counts::PASS_REREAD_FIRST : pass_counts::PASS_REREAD_LATER);
        if ((code = read_word(other_words[k], other, other_pieces[k], other_bits[k], other_settings[k], nullptr,
                              &candidate)) != 0)
          break;
        std::u16string again_text;
        int now =
            path_text(candidate.cuts, candidate.cells, &again_text) ? text_word_held(lexicon, again_text, 1) : 2;
        // A reading that only leaves out codes of the first tells nothing new. From the later
        // images, and from a first one bounded in width, nor does one that the dictionary holds
        // only once marks it adds at an end are left out.
        const bool far_image = k > 0 || widest > 0;
        if (now == 1 && (codes_left_out(text_core(again_text), text) || (far_image && marks_added(text, again_text))))
          now = 0;
        if (now < 0) code = LR_ERR_DICT_LOOKUP;
        else if (now == 1) {
          // Of the images' dictionary words, the one whose letters lie nearest the first
          // reading's (marks at the ends are the later passes' to settle).
          const int apart = codes_apart(text_core(text), text_core(again_text));
          if (taken == &first || apart < nearest) {
            std::swap(again, candidate);
            nearest = apart;
            taken = &again;
            delivered = other_bits[k];
            taken_settings = other_settings[k];
            clock.changed();
          }
        }
      }
      candidate.clear();
      if (taken == &again) {
        // Its shapes are kept apart: read at another growth, they are not to be handed on to
        // the page's other cells.
        std::vector<int> path;
        chosen_path_cells(again.cuts, again.cells, &path);
        for (const int c : path) cell_at(again.cells, c)->apart = 1;
      }
    }
    // Note 9: light print's word that no image read as a dictionary word, its stems grouped again.
    // A word its stems left as read is spelled again over the whole word, where its letters cost
    // clearly less than the chosen path's.
    if (code == 0 && lexicon != nullptr && (taken_settings->flags & LINE_MODE_LIGHT) != 0) {
      const int regrouped = path_regroup_light_stems(lexicon, taken->cuts, taken->cells, kLightRegroupMargin);
      const int whole =
          regrouped == 0 ? path_regroup_light_word(lexicon, taken->cuts, taken->cells, kLightWordMargin) : 0;
      // A dictionary word as read, one of its letters weighed against a commoner word's; a word
      // no dictionary holds, one of its letters read as a letter it looks like when broken.
      if (regrouped < 0 || whole < 0 ||
          (regrouped == 0 && whole == 0 &&
           (path_choose_valued_light_word(lexicon, taken->cuts, taken->cells, kLightValuedReach) < 0 ||
            path_respell_light_letter(lexicon, taken->cuts, taken->cells) < 0)))
        code = LR_ERR_SEGMENT;
    }
    // Note 9: so is a word of thresholded print, or of broken print, its letters grouped again
    // over the whole word.
    if (code == 0 && lexicon != nullptr && (taken_settings->flags & LINE_MODE_THRESHOLDED) != 0 &&
        path_regroup_thresholded_letters(lexicon, taken->cuts, taken->cells, kBrokenRegroupMargin) < 0)
      code = LR_ERR_SEGMENT;
    else if (code == 0 && lexicon != nullptr &&
             (taken_settings->flags & (LINE_MODE_THRESHOLDED | LINE_MODE_BROKEN)) == LINE_MODE_BROKEN &&
             path_regroup_broken_letters(lexicon, taken->cuts, taken->cells, kBrokenPrintRegroupMargin) < 0)
      code = LR_ERR_SEGMENT;
    // Note 9: a word of thresholded or broken print no taller than its small letters that reads a
    // letter rising above them (light_regroup.cpp note 11).
    if (code == 0 && lexicon != nullptr && (taken_settings->flags & (LINE_MODE_THRESHOLDED | LINE_MODE_BROKEN)) != 0 &&
        path_read_band_word(lexicon, taken->cuts, taken->cells, word_at(words, w)->char_height,
                            kBrokenRegroupMargin) < 0)
      code = LR_ERR_SEGMENT;
    if (code == 0 && deliver_word(mem, callback, callback_data, base, delivered, rows, words_per_row, taken->cuts,
                                  taken->cells) != 0)
      code = LR_ERR_DELIVER;
    first.clear();
    again.clear();
    if (code != 0) return finish(code);
  }
  return finish(0);
}

int words_gap_and_width(RecordPool *pieces, int pitch, int *height, int *threshold, int *largest_width) {
  if (pieces == nullptr || height == nullptr || threshold == nullptr || largest_width == nullptr) return -1;
  if (pitch > 0) {
    *height = pitch;
    *threshold = 3 * pitch / 4;
    *largest_width = pitch;
  } else {
    *height = typical_height(pieces);
    *threshold = word_gap_threshold(pieces, *height);
    *largest_width = std::min((7 * *height + 2) / 4, 45);
  }
  return 0;
}

int words_from_pieces(RecordPool *pieces, int rows, RecordPool *words, int pitch, int union_mode) {
  if (pieces == nullptr || words == nullptr || rows <= 0) return -1;
  if (pitch > 0 && pieces_merge_for_pitch(pieces, rows, pitch, union_mode != 0 ? 3 : 0) != 0) return -1;
  int height = 0, threshold = 0, largest = 0;
  words_gap_and_width(pieces, pitch, &height, &threshold, &largest);
  int current = -1, prev = -1;
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    LinePiece *lp = piece_at(pieces, p);
    lp->next_in_word = -1;
    const bool opens =
        current == -1 || (lp->gap > threshold && lp->left >= piece_at(pieces, prev)->right);
    if (opens) {
      const int w = pool_take(words, POOL_APPEND);
      if (w < 0) return fail(LR_ERR_RECORD);
      LineWord *word = word_at(words, w);
      lp = piece_at(pieces, p);
      word->left = lp->left;
      word->right = lp->right;
      word->top = lp->top;
      word->bottom = lp->bottom;
      word->gap = current == -1 ? 0 : lp->gap;
      word->char_height = static_cast<int16_t>(height);
      word->max_width = static_cast<int16_t>(largest);
      word->slant = 0;
      word->first_piece = static_cast<int16_t>(p);
      word->piece_count = 1;
      current = w;
    } else {
      LineWord *word = word_at(words, current);
      piece_at(pieces, prev)->next_in_word = static_cast<int16_t>(p);
      ++word->piece_count;
      word->right = lp->right;
      word->top = std::min(word->top, lp->top);
      word->bottom = std::max(word->bottom, lp->bottom);
    }
    piece_at(pieces, p)->word = static_cast<int16_t>(current);
    prev = p;
  }
  return 0;
}

int typical_height(RecordPool *pieces) {
  if (pieces == nullptr) return 16;
  auto mean = [&](auto keep, int fallback) {
    long sum = 0;
    int n = 0;
    for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
      const LinePiece *lp = piece_at(pieces, p);
      if (!keep(lp)) continue;
      sum += lp->bottom - lp->top;
      ++n;
    }
    return n > 0 ? static_cast<int>(sum / n) : fallback;
  };
  const int h0 = mean([](const LinePiece *lp) { return lp->right - lp->left > 4 || lp->bottom - lp->top > 4; }, 0);
  const int h1 = mean([&](const LinePiece *lp) { return lp->bottom - lp->top > h0 / 2; }, h0);
  const int h2 = mean(
      [&](const LinePiece *lp) {
        const int h = lp->bottom - lp->top;
        return h1 / 2 < h && h < 2 * h1;
      },
      h1);
  return std::max(h2, 16);
}

int word_gap_threshold(RecordPool *pieces, int a) {
  if (pieces == nullptr || a <= 0) return 12;
  int H[64] = {}, D[64], A[64] = {}, B[64] = {}, C[24] = {};
  // 1. Wide pieces count as several characters without gaps.
  int n = 0;
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    const LinePiece *lp = piece_at(pieces, p);
    const int e = ceil_div(std::max(lp->right - lp->left, 0), a);
    n += e;
    H[0] += std::max(e - 1, 0);
  }
  if (n == 0) return 12;
  if (n < 5) return 2 * a / 3;
  // 2. The gaps, in bins of f pixels.
  const int f = ceil_div(a, 64), m = (a / f) / 2;
  for (int p = pool_next(pieces, pool_first(pieces)); p != -1; p = pool_next(pieces, p)) {
    const int gap = std::max<int>(piece_at(pieces, p)->gap, 0);
    ++H[std::min(63, ceil_div(gap, f))];
  }
  ++H[63];
  // 3. Single empty bins between filled ones count as filled.
  std::copy(H, H + 64, D);
  for (int i = 1; i <= 62; ++i)
    if (H[i] == 0 && H[i - 1] > 0 && H[i + 1] > 0) D[i] = 1;
  int k0 = 3;
  if (D[0] + D[1] + D[2] > n / 2) {
    k0 = 2;
    if (D[0] + D[1] > n / 2) {
      k0 = 1;
      if (D[0] > n / 2) k0 = 0;
    }
  }
  // 4. Valley scores.
  const int step = 512 / (m + 2);
  enum { kBefore, kPeak, kRun } state = kBefore;
  int acc = 0;
  for (int bin = k0; bin < 64; ++bin) {
    const bool filled = D[bin] != 0;
    if (state == kBefore) {
      if (filled) state = kPeak;
    } else if (state == kPeak) {
      if (!filled) {
        acc = 512;
        B[bin] = 512 / (bin + 2);
        state = kRun;
      } else if (H[bin] == 0) {
        A[bin] = 512 / (2 * bin + 8);
      }
    } else if (!filled) {
      acc += step;
      B[bin] = acc / (bin + 2);
    } else {
      acc = 512;
      for (int t = bin - 1; t >= k0; --t) {
        const int v = acc / (t + 2);
        if (!(v < B[t])) break;
        B[t] = v;
        acc += step;
      }
      state = kPeak;
    }
  }
  // 5. Scaled to 1 .. 33.
  for (int i = 0; i < 64; ++i) A[i] += B[i];
  int M = 1;
  for (int i = k0; i < 64; ++i) M = std::max(M, A[i]);
  for (int i = k0; i < 64; ++i) A[i] = 32 * A[i] / M + 1;
  // 6. Half the character height.
  favour(A, m);
  // 7. Coarse classes.
  for (int i = 0; i < 64; ++i) C[kClassOf[i]] += H[i];
  C[1] = C[0];
  C[3] = C[2];
  C[4] = C[2];
  C[6] = C[5];
  // 8. A valley among the classes.
  int valley = -1, prev = 0;
  for (int i = kClassOf[std::min(k0 + 1, 63)]; i <= 22; ++i) {
    if (i < 2) continue;
    const int d = C[i] + C[i + 1] - C[i - 2] - C[i - 1];
    if (prev != 0 && (d + 2 * C[i - 1] < 0 || i - prev > 3)) {
      int c = i - 1;
      for (int j = i; j <= std::min(i + 2, 23); ++j) {
        if (C[j] > C[c]) break;
        if (C[j] < C[c]) c = j;
      }
      valley = c;
      break;
    }
    if (d < 0) prev = i;
  }
  int bin = m;
  if (valley > 0) {
    bin = -1;
    for (int k = k0; k < 64; ++k)
      if (kClassOf[k] == valley) {
        bin = k;
        break;
      }
    if (bin < 0) {
      int k = k0;
      while (k < 64 && kClassOf[k] <= valley) ++k;
      bin = std::max(k - 1, 0);
    }
  }
  // 9. Favour that bin.
  favour(A, bin);
  // 10. The average word length each threshold would give.
  if (n > 5) {
    int W[64];
    W[63] = n;
    int tail = H[63];
    for (int j = 62; j >= 0; --j) {
      W[j] = tail == 0 ? n : n / tail;
      tail += H[j];
    }
    for (int j = 62; j >= 1; --j) {
      const int u = (W[j - 1] + W[j] + W[j + 1]) / 3;
      A[j] = u >= 32 ? 0 : kWordLengthWeight[u] * A[j] / 18;
    }
  }
  // 11. The first bin with the best score.
  int best = -1;
  for (int j = k0; j < 64; ++j)
    if (A[j] > 0 && (best < 0 || A[j] > A[best])) best = j;
  if (best < 0) best = m;  // every score fell to 0: half the character height
  return (best - 1) * f + 1;
}

int word_rethreshold(uint8_t *grey, int rows, int row_length, int first_column, int end_column,
                     const uint32_t *bits, int words_per_row) {
  if (grey == nullptr || bits == nullptr || rows < 0 || row_length <= 0 || words_per_row <= 0) return -1;
  const int first = std::max(first_column, 0);
  const int end = std::min({end_column, row_length, 32 * words_per_row});
  if (end <= first) return 0;
  long hb[256] = {}, hw[256] = {};
  long nb = 0, nw = 0, sb = 0, sw = 0;
  int black_max = -1, white_min = 256;
  for (int r = 0; r < rows; ++r) {
    const uint8_t *g = grey + static_cast<size_t>(r) * row_length;
    const uint32_t *row = bits + static_cast<size_t>(r) * words_per_row;
    for (int x = first; x < end; ++x) {
      const int v = g[x];
      if (v == 255) continue;
      if (line_pixel(row, words_per_row, x)) {
        ++hb[v];
        ++nb;
        sb += v;
        black_max = std::max(black_max, v);
      } else {
        ++hw[v];
        ++nw;
        sw += v;
        white_min = std::min(white_min, v);
      }
    }
  }
  // Note 2.
  int c = (white_min + black_max) / 2;
  if (white_min < black_max) {
    long best = nb;
    long black_at_least = nb, white_at_most = 0;
    for (int v = 0; v < 256; ++v) {
      white_at_most += hw[v];
      const long err = black_at_least + white_at_most;
      if (err < best) {
        best = err;
        c = v;
      }
      black_at_least -= hb[v];
    }
  }
  c = std::clamp(c, 0, 255);
  const int bm = nb > 0 ? static_cast<int>(sb / nb) : 0;
  const int wm = nw > 0 ? static_cast<int>(sw / nw) : 255;
  for (int r = 0; r < rows; ++r) {
    uint8_t *g = grey + static_cast<size_t>(r) * row_length;
    const uint32_t *row = bits + static_cast<size_t>(r) * words_per_row;
    for (int x = first; x < end; ++x) {
      int v = g[x];
      const bool black = line_pixel(row, words_per_row, x) != 0;
      if ((black && v > c) || (!black && v < c)) v = c;
      if (v <= bm) v = 0;
      else if (v >= wm) v = 255;
      else if (v < c) v = 128 * (v - bm) / (c - bm);
      else v = 128 + 128 * (v - c) / (wm - c);
      g[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  return 0;
}

int words_drop_light_pieces(RecordPool *words, RecordPool *pieces, int rows, const uint8_t *grey, int row_length) {
  if (words == nullptr || pieces == nullptr || grey == nullptr || rows <= 0 || row_length <= 0) return 0;
  int dropped = 0;
  auto light = [&](LinePiece *lp) {
    const int16_t *lb = piece_left_border(lp), *rb = piece_right_border(lp, rows);
    for (int i = 0; i < rows; ++i) {
      const int a = std::max<int>(lb[i], 0), b = std::min<int>(rb[i], row_length);
      for (int x = a; x < b; ++x)
        if (grey[static_cast<size_t>(i) * row_length + x] < 128) return false;
    }
    return true;
  };
  for (int w = pool_first(words); w != -1;) {
    const int next_word = pool_next(words, w);
    LineWord *word = word_at(words, w);
    int prev = -1, p = word->first_piece;
    const int count = word->piece_count;
    for (int k = 0; k < count && p != -1; ++k) {
      LinePiece *lp = piece_at(pieces, p);
      const int next = lp->next_in_word;
      if (light(lp)) {
        if (prev == -1) {
          word->first_piece = static_cast<int16_t>(next);
        } else {
          piece_at(pieces, prev)->next_in_word = static_cast<int16_t>(next);
          if (next != -1) {
            LinePiece *np = piece_at(pieces, next);
            np->gap = static_cast<int16_t>(std::max<int>(np->gap, np->left - piece_at(pieces, prev)->right));
          }
        }
        --word->piece_count;
        pool_unlink(pieces, p);
        ++dropped;
      } else {
        prev = p;
      }
      p = next;
    }
    if (word->piece_count <= 0) pool_unlink(words, w);
    w = next_word;
  }
  return dropped;
}

int recognise_cell(const MemCallbacks *mem, ShapeBase *base, OcrData *data, const ClassifierSettings *settings,
                   int direct, const uint8_t *grey, const uint32_t *image, int rows, int width, int run,
                   CharCell *cell) {
  if (cell == nullptr) return -1;
  cell->shape = -1;
  candidates_clear(&cell->candidates);
  cell->candidates.run = run;
  cell->score = CANDIDATE_NO_SCORE;
  cell->top = 0;
  cell->bottom = static_cast<int16_t>(rows);
  if (width == 0) return 0;
  int shape = -1, top = 0, bottom = rows;
  if (recognise_image(mem, base, data, settings, direct, grey, image, rows, width, run, &shape, &cell->candidates,
                      &top, &bottom) != 0)
    return -1;
  cell->shape = static_cast<int16_t>(shape);
  cell->top = static_cast<int16_t>(top);
  cell->bottom = static_cast<int16_t>(bottom);
  cell->score = static_cast<int16_t>(cell->candidates.count > 0 ? cell->candidates.score[0] : CANDIDATE_NO_SCORE);
  return 0;
}

int recognise_image(const MemCallbacks *mem, ShapeBase *base, OcrData *data, const ClassifierSettings *settings,
                    int direct, const uint8_t *grey, const uint32_t *bits, int rows, int width, int run, int *shape,
                    CandidateRecord *candidates, int *top, int *bottom) {
  if (mem == nullptr || settings == nullptr || bits == nullptr || shape == nullptr || candidates == nullptr ||
      top == nullptr || bottom == nullptr || rows < 0 || width < 0)
    return -1;
  *shape = -1;
  candidates_clear(candidates);
  candidates->run = run;
  if (width == 0) return 0;
  int t = 0, b = 0;
  if (image_rows_extent(bits, rows, width, &t, &b) != 0) return fail(LR_ERR_EMPTY);
  *top = t;
  *bottom = b;
  // Note 3.
  int h = b - t, w = width, words = image_words(width);
  if (static_cast<long>(h + 4) * words > RECOGNISE_LIMIT_WORDS) return -1;
  if (h <= RECOGNISE_SMALL_ROWS && (h + 4) * words > CELL_IMAGE_MAX_WORDS) return 0;
  const uint32_t *image = bits + static_cast<size_t>(t) * words;
  const uint8_t *g = grey != nullptr ? grey + static_cast<size_t>(t) * width : nullptr;
  uint32_t *halved = nullptr;
  uint8_t *halved_grey = nullptr;
  int halvings = 0;
  auto release = [&] {
    if (halved != nullptr) handle_free(mem, halved);
    if (halved_grey != nullptr) handle_free(mem, halved_grey);
  };
  if (h > RECOGNISE_MAX_ROWS || (h + 4) * words > CELL_IMAGE_MAX_WORDS) {
    const int h2 = (h + 1) / 2, w2 = (w + 1) / 2;
    halved = static_cast<uint32_t *>(handle_alloc(mem, sizeof(uint32_t) * h2 * static_cast<size_t>(image_words(w2))));
    if (g != nullptr) halved_grey = static_cast<uint8_t *>(handle_alloc(mem, static_cast<size_t>(h2) * w2));
    if (halved == nullptr || (g != nullptr && halved_grey == nullptr)) {
      release();
      return fail(LR_ERR_MEMORY);
    }
    image_halve(image, h, w, halved);
    if (g != nullptr) grey_halve(g, h, w, halved_grey);
    h = h2;
    w = w2;
    halvings = 1;
    run = (run + 1) / 2;
    while (h > RECOGNISE_MAX_ROWS || (h + 4) * image_words(w) > CELL_IMAGE_MAX_WORDS) {
      image_halve(halved, h, w, halved);
      if (halved_grey != nullptr) grey_halve(halved_grey, h, w, halved_grey);
      h = (h + 1) / 2;
      w = (w + 1) / 2;
      ++halvings;
      run = (run + 1) / 2;
    }
    image = halved;
    g = halved_grey;
  }
  candidates->run = run;
  int unproven = 0;
  if (!direct && base != nullptr) {
    unproven = shape_lookup_image(base, image, h, w, halvings, candidates, shape);
    if (unproven < 0) {
      release();
      return fail(LR_ERR_LOOKUP);
    }
  }
  if (candidates->count == 0 || unproven == 1) {
    // Note 6: an unproven shape's readings join the cell's own.
    CandidateRecord shape_readings = *candidates;
    if (classify_image(data, settings, run, direct, g, image, h, w, candidates) != 0) {
      release();
      return fail(LR_ERR_CLASSIFY);
    }
    candidates_add_e_for_c(candidates);
    if (unproven == 1) candidates_merge(&shape_readings, candidates, candidates);
  }
  release();
  return 0;
}

// Note 7. An E-13B character the classifier left unread, read again against the fourteen codes'
// shapes: one candidate when a code is clearly nearest, its score above the sure ones.
static void micr_candidate_again(const uint32_t *image, int rows, int width, int resolution, int run,
                                 CandidateRecord *candidates) {
  int mismatch = 0, margin = 0;
  const char code = micr_read_again(image, rows, width, resolution, &mismatch, &margin);
  if (code == 0) return;
  candidates_clear(candidates);
  candidates->run = run;
  candidates->count = 1;
  candidates->codes[0] = static_cast<uint16_t>(code);
  candidates->codes[1] = 0;
  candidates->string_index[0] = 0;
  candidates->score[0] = std::min(CANDIDATE_NO_SCORE - 1, NOISE_SCORE + 1 + mismatch / 2);
  candidates->body_height[0] = rows;
}

// The image (rows of image_words(width) words, normal order) opened by the 2 x 2 square: a pixel
// stays when it lies in a 2 x 2 block of ink. False when nothing stays.
static bool image_open2(const uint32_t *image, uint32_t *out, int rows, int width) {
  const int words = image_words(width);
  auto get = [&](int r, int x) {
    return r >= 0 && r < rows && x >= 0 && x < width && ((image[static_cast<size_t>(r) * words + x / 32] >> (31 - x % 32)) & 1u) != 0;
  };
  auto core = [&](int r, int x) { return get(r, x) && get(r, x + 1) && get(r + 1, x) && get(r + 1, x + 1); };
  std::memset(out, 0, sizeof(uint32_t) * static_cast<size_t>(rows) * words);
  bool any = false;
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width; ++x)
      if (get(r, x) && (core(r, x) || core(r, x - 1) || core(r - 1, x) || core(r - 1, x - 1))) {
        out[static_cast<size_t>(r) * words + x / 32] |= 0x80000000u >> (x % 32);
        any = true;
      }
  return any;
}

namespace {

// Note 8: the classifications of a page run, by key.
constexpr size_t kMemoMost = 16384;
struct ClassifyMemo {
  std::unordered_map<std::string, CandidateRecord> answers;
};
thread_local ClassifyMemo *t_memo = nullptr;
thread_local int t_memo_depth = 0;

void key_add(std::string *key, const void *bytes, size_t size) {
  key->append(static_cast<const char *>(bytes), size);
}

// Everything the classifier's answer depends on (note 8). The run the cell was cut with reaches
// the answer only through an E-13B character read again on the module grid (note 7); elsewhere
// the classifier gives the answer's run, so the key leaves it out.
void memo_key(const OcrData *data, const ClassifierSettings *settings, int run, int direct, const uint32_t *bits,
              int rows, int width, std::string *key) {
  const uint8_t *allowed = allowed_current();
  if (micr_font_of_mode(settings->flags) != MICR_E13B) run = 0;
  key->clear();
  key_add(key, &data, sizeof data);
  key_add(key, &allowed, sizeof allowed);
  key_add(key, settings, sizeof *settings);
  key_add(key, &run, sizeof run);
  key_add(key, &direct, sizeof direct);
  key_add(key, &rows, sizeof rows);
  key_add(key, &width, sizeof width);
  key_add(key, bits, sizeof(uint32_t) * static_cast<size_t>(rows) * image_words(width));
}

int classify_image_fresh(OcrData *data, const ClassifierSettings *settings, int run, int direct, const uint32_t *bits,
                         int rows, int width, CandidateRecord *candidates);

}  // namespace

void classify_memo_begin(void) {
  if (t_memo_depth++ > 0) return;
  t_memo = new (std::nothrow) ClassifyMemo;  // without it, images are classified as they come
}

void classify_memo_end(void) {
  if (t_memo_depth <= 0 || --t_memo_depth > 0) return;
  delete t_memo;
  t_memo = nullptr;
}

int classify_image(OcrData *data, const ClassifierSettings *settings, int run, int direct, const uint8_t *grey,
                   const uint32_t *bits, int rows, int width, CandidateRecord *candidates) {
  (void)grey;
  if (settings == nullptr || bits == nullptr || candidates == nullptr || rows < 0 || width < 0) return -1;
  if (t_memo == nullptr) return classify_image_fresh(data, settings, run, direct, bits, rows, width, candidates);
  try {
    std::string key;
    memo_key(data, settings, run, direct, bits, rows, width, &key);
    const auto found = t_memo->answers.find(key);
    if (found != t_memo->answers.end()) {
      *candidates = found->second;
      return 0;
    }
    const int r = classify_image_fresh(data, settings, run, direct, bits, rows, width, candidates);
    if (r == 0 && t_memo->answers.size() < kMemoMost) t_memo->answers.emplace(std::move(key), *candidates);
    return r;
  } catch (const std::bad_alloc &) {
    // Without memory for the store the image is classified as it comes.
    return classify_image_fresh(data, settings, run, direct, bits, rows, width, candidates);
  }
}

namespace {

int classify_image_fresh(OcrData *data, const ClassifierSettings *settings, int run, int direct, const uint32_t *bits,
                         int rows, int width, CandidateRecord *candidates) {
  ClassifierSettings s = *settings;
  if (direct) {
    s.flags = static_cast<uint16_t>(s.flags & ~CLASSIFIER_FLAG_ACCENTS);
    s.group_kind = GROUP_KIND_DIRECT;
  }
  const int words = image_words(width);
  if (static_cast<long>(rows) * words > CLASSIFIER_WORK_WORDS) return fail(LR_ERR_CLASSIFY_IMAGE);
  uint32_t closed[CLASSIFIER_WORK_WORDS], thick[CLASSIFIER_WORK_WORDS];
  const uint32_t *image = bits;
  if (s.flags & LINE_MODE_CLOSE) {
    image_close_horizontal(bits, closed, CLOSE_GAP, rows, width);
    image = closed;
  }
  candidates_clear(candidates);
  candidates->run = run;
  if (classifier_to_candidates(data, &s, direct, image, rows, width, candidates) != 0)
    return fail(LR_ERR_CLASSIFY_IMAGE);
  const bool sure = candidates->count > 0 && candidates->score[0] < NOISE_SCORE &&
                    candidates_string(candidates, 0) != nullptr && candidates_string(candidates, 0)[0] != 0 &&
                    candidates_string(candidates, 0)[1] == 0;
  if (!sure && micr_font_of_mode(settings->flags) == MICR_E13B) {
    // Note 4.
    uint32_t opened[CLASSIFIER_WORK_WORDS];
    if (image_open2(image, opened, rows, width)) {
      CandidateRecord second;
      candidates_clear(&second);
      second.run = run;
      if (classifier_to_candidates(data, &s, direct, opened, rows, width, &second) != 0) return fail(LR_ERR_CLASSIFY_IMAGE);
      if (second.count > 0 && (candidates->count == 0 || second.score[0] < candidates->score[0])) *candidates = second;
    }
    // Note 7.
    if (!direct && candidates->count == 0) micr_candidate_again(image, rows, width, s.resolution, run, candidates);
    return 0;
  }
  if (sure || !(s.flags & LINE_MODE_THICKEN) || !image_is_light(image, rows, width)) return 0;
  image_dilate3(image, thick, rows, width);
  CandidateRecord second;
  candidates_clear(&second);
  if (classifier_to_candidates(data, &s, direct, thick, rows, width, &second) != 0)
    return fail(LR_ERR_CLASSIFY_IMAGE);
  if (candidates->count == 0) *candidates = second;
  else if (second.count > 0) candidates_merge(candidates, &second, candidates);
  return 0;
}

}  // namespace

int classifier_to_candidates(OcrData *data, ClassifierSettings *settings, int direct, const uint32_t *bits, int rows,
                             int width, CandidateRecord *candidates) {
  if (settings == nullptr || bits == nullptr || candidates == nullptr) return -1;
  ClassifierResult r;
  classifier_result_clear(&r);
  if (data == nullptr) {
    // Without recognition data there is nothing to compare with: the image stays unread.
    candidates_clear(candidates);
    candidates->run = 0;
    return 0;
  }
  if (direct) {
    if (classify_by_groups(data, settings, CLASSIFY_GRID_HEIGHT, CLASSIFY_GRID_WIDTH, bits, rows, width, &r) != 0 ||
        classifier_result_keep_allowed(&r) != 0)
      return fail(LR_ERR_CLASSIFIER_DIRECT);
  } else if (classify_char(data, settings, CLASSIFY_GRID_HEIGHT, CLASSIFY_GRID_WIDTH, bits, rows, width, &r) != 0) {
    return fail(LR_ERR_CLASSIFIER);
  }
  std::memset(candidates->codes, 0, sizeof candidates->codes);
  candidates->count = std::clamp<int32_t>(r.count, 0, CANDIDATES_MAX);
  std::memcpy(candidates->codes, r.codes, sizeof r.codes);
  for (int k = 0; k < CANDIDATES_MAX; ++k) {
    candidates->string_index[k] = r.slot[k];
    candidates->score[k] = r.score[k];
    candidates->margin_a[k] = r.margin_a[k];
    candidates->margin_b[k] = r.margin_b[k];
    candidates->body_height[k] = r.body_height[k];
  }
  if (candidates->count == 0) candidates->score[0] = CANDIDATE_NO_SCORE;
  candidates->run = r.reserved;
  return 0;
}

int candidates_add_e_for_c(CandidateRecord *candidates) {
  if (candidates == nullptr) return 0;
  int kc = -1, ke = -1;
  for (int k = 0; k < candidates->count; ++k) {
    if (kc < 0 && single_code(candidates, k, 'c')) kc = k;
    if (ke < 0 && single_code(candidates, k, 'e')) ke = k;
  }
  if (kc < 0) return 0;
  const int score = candidates->score[kc] + 1;
  if (ke >= 0) {
    if (candidates->score[ke] <= candidates->score[kc]) return 0;
    candidates->score[ke] = score;
    CandidateRecord none;
    candidates_clear(&none);
    candidates_merge(candidates, &none, candidates);  // keeps the order by score
    return 1;
  }
  CandidateRecord e;
  candidates_clear(&e);
  e.count = 1;
  e.codes[0] = 'e';
  e.string_index[0] = 0;
  e.score[0] = score;
  e.margin_a[0] = candidates->margin_a[kc];
  e.margin_b[0] = candidates->margin_b[kc];
  e.body_height[0] = candidates->body_height[kc];
  candidates_merge(candidates, &e, candidates);
  return 1;
}

int candidates_fold_marks(CandidateRecord *record, int height) {
  if (record == nullptr) return -1;
  // Latin letters only: the Cyrillic short u has y for its base too.
  auto latin_base = [](int c) { return c >= 0xC0 && c < 0x250 ? accent_base(c) : 0; };
  auto small_in_band = [](int c) {
    return c == 'a' || c == 'c' || c == 'e' || c == 'm' || c == 'n' || c == 'o' || c == 'r' || c == 's' ||
           c == 'u' || c == 'v' || c == 'w' || c == 'x' || c == 'y' || c == 'z';
  };
  const uint16_t *first = candidates_string(record, 0);
  if (first == nullptr || first[0] == 0 || first[1] != 0 || !small_in_band(latin_base(first[0]))) return 0;
  // The readings in score order, each string once: the first (best) reading of a letter stands.
  CandidateRecord plain;
  candidates_clear(&plain);
  plain.run = record->run;
  int changed = 0, at = 0;
  for (int k = 0; k < record->count && plain.count < CANDIDATES_MAX; ++k) {
    const uint16_t *t = candidates_string(record, k);
    if (t == nullptr) continue;
    uint16_t folded[2] = {0, 0};
    const bool fold = t[0] != 0 && t[1] == 0 && small_in_band(latin_base(t[0]));
    if (fold) {
      folded[0] = static_cast<uint16_t>(latin_base(t[0]));
      t = folded;
      ++changed;
    }
    int len = 0;
    while (t[len] != 0) ++len;
    bool seen = false;
    for (int j = 0; j < plain.count && !seen; ++j) {
      const uint16_t *u = candidates_string(&plain, j);
      seen = std::equal(t, t + len + 1, u);
    }
    if (seen) continue;
    if (at + len + 1 > CANDIDATE_USED_SLOTS) break;
    std::copy(t, t + len + 1, plain.codes + at);
    const int n = plain.count++;
    plain.string_index[n] = at;
    plain.score[n] = record->score[k];
    plain.margin_a[n] = record->margin_a[k];
    plain.margin_b[n] = record->margin_b[k];
    plain.body_height[n] = fold ? height : record->body_height[k];
    at += len + 1;
  }
  if (plain.count == 0) plain.score[0] = CANDIDATE_NO_SCORE;
  *record = plain;
  return changed;
}

}  // extern "C"
