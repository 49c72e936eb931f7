/*
 * line_dictionary_words.cpp: non-words that one or two edits of touching or broken print make
 * dictionary words, and words whose short stems are letters broken in light print.
 *
 *   line_dictionary_words, in named steps: line_measures (with stem_heights), dict_word,
 *   join_hook_end, short_stem_edits (with short_cell, stem_before_m, open_o_before_m, and_cut_late,
 *   bowl_before_stem, i_and_open_o_before_m, poor_m, contraction_end, reads_within, small_after_first),
 *   read_rings_as_o, w_halves_edit, join_split_word, mend_word (with edit_unbacked) or weak_letter_edit,
 *   apply_word_edits, drop_entries;
 *   line_broken_capitals (with broken_m_edit)
 *
 * Notes (numbered across line_case.cpp and the files beside it; line_case_tools.h and
 * line_word_tools.h hold the helpers they share)
 *  5. Touching and broken print also reads as plain letters that make no word: "ll" as B, H or u, "th"
 *     as the ffi ligature, "rn" as m, "w" as vv or vY, "d" as cl, an e broken open as c; heavy print an i as
 *     f, an r as t or x, a t as i, "ul" as "id" or "vd", "ci" as d, "ic" as k, u as o, "il" as an
 *     accented u ("stfll", "evety", "oldex", "lefi", "carefvd", "redpe", "whkh", "adolts", "stûl");
 *     broken print an l as f ("sofd"), "ry" as a stroke and ÿ ("veIÿ"), "n't" as n and a stroke or with
 *     its apostrophe read l ("didnI", "didnlt"), "ct" as d ("distrid"), an r whose arm ran into a speck
 *     over it as an accented i ("fìee"); light print an r whose arm was lost as l ("vely"), an h
 *     whose arch lost its join as a stem and, with the i or e after it, ff or w ("Tlffs", "tlw"), an M
 *     whose thin diagonal broke as NI, INI, INl or IAI ("NIetric"), an m whose last arch lost its join as n
 *     and l ("exanlple"), an r run into the m after it with that m as nn ("fonnat"), the five stems
 *     of a u or an a and the m after it grouped as m and n, of an m and the a after it as n and m
 *     ("docmnents", "smne", "nmjor"), an l and an a whose bowl lost its joins as h and v
 *     ("chvss"), "nal" and "ial" as m or U with two dots and ff ("optiomff", "materÜff"), "ad" as
 *     m and l ("lomled"), an n or r broken to a bare stem under a speck of its arch or arm as T,
 *     an m as T and n ("generatioT", "degTee", "froTn"), an i run into the arm of the y before it
 *     as d ("specifydng"), "con" as e, c and m ("ecmtinually"), a t as T ("byTe"); print
 *     thresholded at a low resolution an o broken at its top and foot as a slashed o, small or
 *     capital ("Øf", "fØr", "dØ"): on thresholded pages at 120 dpi words went from 18.73 to
 *     19.26 %, words in any order from 29.33 to 29.87 %.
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
 *     free, "Btde" tittle and little): those ties are decided by note 18. Last of all, small print
 *     at low resolution runs an i's foot into the l after it and reads the two as u ("whue" for
 *     "while", "pues" for "piles"); but a u is far more often a u, or another letter read
 *     for one, so this last confusion costs as much as a letter read for another on top of its
 *     rarity: it makes a word only where no other edit of the same count does ("pul" is "put",
 *     "ou" is "on"), and only as the word's one edit, also where it reads an accented u's plain
 *     letter.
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
 *     A broken M makes no word the dictionary holds when it starts a name ("IAlittelbach",
 *     "INIonotype"); see note 22.
 * 16. The end of an f's hook. A cut at an f's stem in light print may leave the end of its hook
 *     a character of its own, read as a mark and written as a quote after the word ('of"'). A
 *     word whose last character is a mark right after an f (touching it or a pixel apart), its
 *     top at the f's top (within an eighth of the f's height) and no taller than a quarter of
 *     the f, where the word before the mark is one the dictionary holds, loses the mark to the
 *     f, which takes its box. A closing quote stands taller, an apostrophe too. The thin right
 *     arm of a v, w or y goes the same way and leaves its serif at the letter's top ("by'"),
 *     up to a third of its height: a quote after such a letter starts above the x-height.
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
 * 20. Letters broken in light print. Light print loses the hairlines of a face with thin joins:
 *     the arch of an n or the foot of a u goes, and its two stems read as "ll", the three of an m
 *     as "lll", or with a speck of the arch left between them as H; an a whose bowl lost its join
 *     reads "Fl". The word that comes out is often one the dictionary holds ("in" read "ill",
 *     "an" read "all", "any" read "ally"), so note 5 never looks at it, or mends it the wrong way
 *     ("iH" by the H read for "ll" to "ill"). The cells tell: an l, I, 1 or | rises to the
 *     ascender line, an F or H to the capital height, and these stand no higher than the small
 *     letters beside them (their tops within a third of the way from the x-height to the line's
 *     tall letters, their heights no more; in print large enough, kSlantSlack, the small letters'
 *     band may also be carried to a cell's foot, as near the baseline: a slanted line's words
 *     stand higher or lower than the letters around them). In any word, held or not, each run of such short
 *     cells is read again: two stems as n or u, three as m, an H as n or u, an F and a stem as a,
 *     and, at a higher cost and once in a run, one stem alone as i (its dot lost) or r (its arm
 *     lost). An h or b whose stem parted from its arch or bowl leaves the stem a tall l or I and
 *     the rest, read together with the next letter, an m no higher than the small letters
 *     ("clmracters", "Imve"): in a word the dictionary does not hold, such a pair is also read as
 *     h or b and the letter after (a, e, o, r, u). An o broken open at its right leaves its left
 *     side a c or e no wider than three fifths of the x-height (a whole one is four fifths),
 *     touching (a quarter of the x-height apart at most) an m made of the rest and the n or u
 *     after it ("cm" for "on", a word the dictionary holds; "cemtact", "shemld"): in any word
 *     such a pair is also read "on" and "ou"; an e broken open so, "en" ("cmcodiHg"). In a word with such broken letters, a c or e whose
 *     readings hold the other letter within kSwapMargin of their first is also read as that
 *     letter at cost 1 ("seetioll" is "section"), but only beside a letter made of broken stems,
 *     never alone or beside one stem read alone ("docI" is no "doer"); an F and a t, both no
 *     higher than the small letters, are an a broken apart ("Ft"). A d whose bowl parted from its
 *     stem leaves the stem a tall l or I a quarter of the x-height or less after the bowl, read a
 *     narrow c or e, or with the n before it m ("turneel", "imlicate"); an a or u whose bowl or
 *     foot lost its join reads with the r after it as an m the recogniser reads kPoorM or worse
 *     ("keybomd", "wmning"): in a word the dictionary does not hold, such a pair is also read d
 *     or nd, such an m ar or ur, and a v read so badly, an e broken at its eye, e ("vvrsioll"). An i touching an o broken open at its right reads, with the o's
 *     left side, as a u with two dots as tall as the tall letters, touching an m made of the rest
 *     and the n after it ("decisÜm"): in such a word the pair is also read "ion". A ring read as a
 *     degree sign between letters of a word, standing on the baseline as high as the small
 *     letters, is an o ("implementati°11"): a word mended here has an o there. A speck read as an
 *     apostrophe inside such a word, not before the end of a contraction ("n't", "'s"), is read
 *     as no letter ("c'aH" is "can"), or after a short stem as the arm of an r ("l'aHge"). An "and" cut one stem late reads "mul": the a with the
 *     n's first stem an m, the n's other stem with the d's bowl a u, the d's stem a tall l just
 *     after it; in a word the dictionary does not hold, m, u and such a stem are also read "and"
 *     (note 5 made "rout" of it by two rarer edits). A W broken at its middle reads as a
 *     backslash and a y, v or second backslash, touching and both of the tall letters' height
 *     ("\ye", whose core "ye" the dictionary holds): such a pair at a word's start is read W
 *     when the word so read is held. A capital after the word's first letter
 *     counts as small when the dictionary is asked ("allY", its y read as the capital, is
 *     "anY"): the passes of case after this one give it its case. Of the dictionary words that
 *     come out, the one of least cost is taken when it is the only one,
 *     else the one the word values rank above the others. A line without a measure of both
 *     heights (fewer than three small letters or two tall ones, or heights too near: light print
 *     breaks the tall letters too) takes the middle tall height of the page's measured lines
 *     whose x-height is its own (within a tenth), when two at least are; else it is left alone.
 * 21. A letter cut off by a gap. Light print that loses the arm of a t widens the gap after its
 *     stem to a third of a word space, and the line's word gaps then open a word there: "the"
 *     read "t he", "that" "t hat". Note 17 joins only halves the dictionary does not hold, and
 *     "he" is a word. A first half the dictionary does not hold also joins a held second half
 *     when the two together make a held word and the space between them is less than half the
 *     line's middle space (the box gaps between the words of the line, three at least); a t
 *     alone, whose lost arm widens the gap by itself, joins across any space narrower than the
 *     middle one. A small letter standing alone counts as no word, but for a and i (the
 *     dictionary holds every letter).
 * 22. A broken M starting a word. Light print breaks an M's thin diagonal, and its stems and the
 *     rest read NI, INI, INl, IAI or IAl; where the M starts a name ("IAlittelbach",
 *     "INIonotype") no edit makes a word the dictionary holds. A word that starts with such a
 *     group followed by small letters only, two at least, is read with an M there whatever the
 *     dictionary says: no English word starts so, and a word of capitals ("INITIAL") has no small
 *     letter after the group. This runs as a pass of its own (line_broken_capitals) before the
 *     dictionary's: a line of names holds many words the dictionary lacks, and the pass that
 *     puts dictionary words gives back its changes on such a line (line_passes.cpp note 3),
 *     while this change rests on the readings alone. The word it makes is then mended by note 5
 *     like any other ("INlaleolm" becomes "Maleolm", then "Malcolm").
 */
#include "engine/interface/line_case.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_case_tools.h"
#include "engine/interface/line_marks.h"
#include "engine/interface/line_word_tools.h"
#include "engine/interface/session.h"

using namespace line_case_tools;

namespace {

// Note 18: shorter words are left to the page's words (note 12).
constexpr size_t kValuedWord = 3;

// Note 5: a character read this well or better backs only the letters its readings hold this
// near its first, among its first kBackingReadings readings.
constexpr int kSureReading = 20;

constexpr int kBackedMargin = 30;

constexpr int kBackingReadings = 8;

// Note 21: a line's spaces are measured when it has this many; a space narrower than the middle
// one by this factor is no word space.
constexpr size_t kMeasuredSpaces = 3;

constexpr int kNarrowSpace = 2;

// Note 20: a short cell's top is measured from its own foot where a third of the way from the
// x-height to the tall letters is this many pixels or more.
constexpr int kSlantSlack = 3;

// Note 20: a line without its own measure takes the page's from this many lines of its x-height.
constexpr size_t kPageMeasures = 2;

// Note 20: the right single quote, which a speck inside a word may be read as.
constexpr char16_t kRightQuote = 0x2019;

// Note 20: whether the codes after an apostrophe end a contraction ("n't", "'s", "'ll").
bool contraction_end(const std::u16string &rest) {
  for (const char16_t *end : {u"t", u"s", u"d", u"m", u"ll", u"re", u"ve", u"T", u"S", u"D", u"M", u"LL", u"RE", u"VE"})
    if (rest == end) return true;
  return false;
}

// Note 20: the degree sign, which an o of light print may be read as.
constexpr char16_t kDegree = 0xB0;

// Note 20: an m read this badly or worse may be an a broken open and the r after it.
constexpr int kPoorM = 80;

// Note 20: a c or e in a word of broken stems is read as the other when its readings hold it this
// near their first.
constexpr int kSwapMargin = 40;

// Note 20: at most this many readings of a word's short cells are tried.
constexpr size_t kShortReadings = 256;

// An edit of kConfusions that puts letters for as many others.
bool substitutes(const Edit &e) { return e.confusion && e.length == e.to.size(); }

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
  // ("fmmd" furred, "mmcdy" remedy); so are the last confusions, which with a second make words
  // of any garbled reading ("aua" ails).
  auto alone_only = [&](const Edit &e) {
    return e.last || (e.confusion && e.to == u"re" && word.compare(e.at, e.length, u"m") == 0);
  };
  // A letter read for another costs 2, a pair read as one letter or one letter read as two 0;
  // a rarer confusion 1 more, one of the last 2 more again.
  auto cost = [](const std::vector<Edit> &edits) {
    int c = 0;
    for (const Edit &e : edits) c += (e.length == e.to.size() ? 2 : 0) + (e.rare ? 1 : 0) + (e.last ? 2 : 0);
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

// Note 22: the edit that reads a broken M at the start of a capitalised word ("IAlittelbach"),
// else none.
std::vector<Edit> broken_m_edit(const std::u16string &core) {
  for (const char16_t *group : {u"INI", u"INl", u"IAI", u"IAl", u"NI"}) {
    const std::u16string_view g(group);
    if (core.compare(0, g.size(), g) != 0 || core.size() < g.size() + 2) continue;
    if (!std::all_of(core.begin() + static_cast<long>(g.size()), core.end(),
                     [](char16_t c) { return is_small_letter(c); }))
      return {};
    Edit e{0, g.size(), u"M"};
    e.confusion = true;
    return {e};
  }
  return {};
}

// Note 16: whether the word of items [start, end) ends in the cut-off end of its f's hook (or of
// the arm of a v, w or y): a mark after that last letter of a word the dictionary holds, touching
// it or a pixel apart, its top at the letter's top (within an eighth of its height) and no taller
// than a quarter of an f (a third of a v, w or y).
bool hook_end(RecordPool *chars, const std::vector<int> &items, size_t start, size_t end, WordCheck check,
              void *context) {
  if (end < start + 2) return false;
  const CharResult *f = char_at(chars, items[end - 2]), *mark = char_at(chars, items[end - 1]);
  if (f == nullptr || mark == nullptr || mark->text[0] == 0 || mark->text[1] != 0 || word_code(mark->text[0]))
    return false;
  const uint16_t letter = last_code(f);
  if (letter != 'f' && letter != 'v' && letter != 'w' && letter != 'y') return false;
  const int height = f->bottom - f->top;
  // The end of an arm of v, w or y stands at the x-height, where no quote does.
  const int most = letter == 'f' ? 4 : 3;
  if (mark->left - f->right > 1 || 8 * std::abs(mark->top - f->top) > height ||
      most * (mark->bottom - mark->top) > height)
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

// A word of a line's items [start, end): its codes, each with the item it belongs to, and
// whether every item names a character.
struct DictWord {
  size_t start = 0, end = 0;
  std::u16string text;
  std::vector<size_t> owner;
  bool whole = true;
};

DictWord dict_word(RecordPool *chars, const std::vector<int> &items, size_t start) {
  DictWord w;
  w.start = start;
  w.end = start;
  while (w.end < items.size() && items[w.end] != kSpace) ++w.end;
  for (size_t i = start; i < w.end && w.whole; ++i) {
    const CharResult *c = char_at(chars, items[i]);
    if (c == nullptr) w.whole = false;
    for (int k = 0; w.whole && k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
      w.text += static_cast<char16_t>(c->text[k]), w.owner.push_back(i);
  }
  return w;
}

// Note 20: a line's x-height and the height of its tall letters (b d f h k and the capitals that
// are neither stems nor twins of small letters, H left out: a broken n reads so), each the median
// of the characters read as one such letter; false without three small letters and two tall
// ones, or with heights too near. *small receives the x-height of a line with three small
// letters, 0 otherwise.
bool stem_heights(RecordPool *chars, const std::vector<int> &items, int *xh, int *tall, int *small_height) {
  std::vector<int> small, high;
  for (int n : items) {
    const CharResult *c = n == kSpace ? nullptr : char_at(chars, n);
    const uint16_t code = c != nullptr ? single_code(c) : 0;
    if (code == 0) continue;
    if (x_height_letter(code) || code == 'c' || code == 'o' || code == 's' || code == 'u' || code == 'v' ||
        code == 'w' || code == 'x' || code == 'z')
      small.push_back(c->bottom - c->top);
    else if (code == 'b' || code == 'd' || code == 'f' || code == 'h' || code == 'k' ||
             (is_capital_letter(code) && !is_capital_twin(code) && code != 'H' && code != 'I' && code != 'J' &&
              code != 'Q'))
      high.push_back(c->bottom - c->top);
  }
  *small_height = small.size() >= 3 ? median(small) : 0;
  if (small.size() < 3 || high.size() < 2) return false;
  *xh = median(small), *tall = median(high);
  return *tall - *xh >= std::max(3, *xh / 4);
}

// Note 20: a line's measure: its x-height and tall letters' height, or none (0).
struct StemMeasure {
  int xh = 0, tall = 0;
};

// Note 20: each line's measure; a line without one of its own whose small letters stand as high
// as those of at least kPageMeasures measured lines (within a tenth, a pixel at least) takes
// the middle tall height of those lines.
std::vector<StemMeasure> line_measures(RecordPool *chars, const uint16_t *stream, size_t count) {
  std::vector<StemMeasure> measures;
  std::vector<int> smalls;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    StemMeasure m;
    int small = 0;
    if (!stem_heights(chars, items, &m.xh, &m.tall, &small)) m = StemMeasure{};
    measures.push_back(m);
    smalls.push_back(small);
  });
  std::vector<StemMeasure> measured;
  for (const StemMeasure &m : measures)
    if (m.xh > 0) measured.push_back(m);
  for (size_t k = 0; k < measures.size(); ++k) {
    const int xh = smalls[k];
    if (measures[k].xh > 0 || xh == 0) continue;
    std::vector<int> talls;
    for (const StemMeasure &m : measured)
      if (std::abs(m.xh - xh) <= std::max(1, xh / 10)) talls.push_back(m.tall);
    if (talls.size() >= kPageMeasures) measures[k] = StemMeasure{xh, median(talls)};
  }
  return measures;
}

// Note 20: whether a character read as a stem, F or H (or, `t_too`, t) stands no higher than the
// small letters beside it.
bool short_cell(RecordPool *chars, const std::vector<int> &items, int n, int xh, int tall, bool t_too = false) {
  const CharResult *c = char_at(chars, n);
  const uint16_t code = c != nullptr ? single_code(c) : 0;
  if (code != 'l' && code != 'I' && code != '1' && code != '|' && code != 'F' && code != 'H' && !(t_too && code == 't'))
    return false;
  const int slack = (tall - xh) / 3;
  int top = 0, base = 0;
  // Print large enough to tell (kSlantSlack) also carries the band to the cell's own foot: on a
  // slanted line the letters near it stand a pixel or more higher or lower than those around.
  if (c->bottom - c->top > xh + slack || !band_near(chars, items, n, &top, &base)) return false;
  return c->top >= top - slack || (slack >= kSlantSlack && std::abs(c->bottom - base) <= slack &&
                                   c->top >= top + (c->bottom - base) - slack);
}

// Note 20: whether a character read as a stem rises to the line's tall letters and the one after
// it, read m, stands no higher than the small letters: an h or b whose stem parted from its arch
// or bowl, the rest read together with the next letter as m.
bool stem_before_m(RecordPool *chars, const std::vector<int> &items, int n, int next, int xh, int tall) {
  const CharResult *c = char_at(chars, n), *m = char_at(chars, next);
  if (c == nullptr || m == nullptr || single_code(m) != 'm') return false;
  const uint16_t code = single_code(c);
  if (code != 'l' && code != 'I' && code != '1' && code != '|') return false;
  const int slack = (tall - xh) / 3;
  int top = 0, base = 0;
  return c->bottom - c->top >= tall - slack && m->bottom - m->top <= xh + slack &&
         band_near(chars, items, next, &top, &base) && m->top >= top - slack;
}

// Note 20: whether a character read c or e, narrower than three fifths of the x-height, touches an
// m after it (a gap of at most a quarter of the x-height, 2 pixels at least), both no higher than
// the small letters: an o or e broken open at its right, its left side read c or e and the rest
// read with the n or u after it as m. A whole c or e is four fifths of the x-height wide.
bool open_o_before_m(RecordPool *chars, const std::vector<int> &items, int n, int next, int xh, int tall) {
  const CharResult *c = char_at(chars, n), *m = char_at(chars, next);
  if (c == nullptr || m == nullptr || (single_code(c) != 'c' && single_code(c) != 'e') || single_code(m) != 'm')
    return false;
  const int slack = (tall - xh) / 3;
  int top = 0, base = 0;
  return 5 * (c->right - c->left) <= 3 * xh && m->left - c->right <= std::max(2, xh / 4) &&
         m->left >= c->right - 1 && c->bottom - c->top <= xh + slack && m->bottom - m->top <= xh + slack &&
         band_near(chars, items, next, &top, &base) && m->top >= top - slack && c->top >= top - slack;
}

// Note 20: whether the characters at n, n + 1 and n + 2 read m, u and a stem, the m and the u no
// higher than the small letters and the stem rising to the tall letters a small gap (at most a
// quarter of the x-height) after the u: an "and" cut one stem late, the a with the n's first stem
// read m, the n's other stem with the d's bowl read u, and the d's stem left alone.
bool and_cut_late(RecordPool *chars, const std::vector<int> &items, int n, int n1, int n2, int xh, int tall) {
  const CharResult *m = char_at(chars, n), *u = char_at(chars, n1), *l = char_at(chars, n2);
  if (m == nullptr || u == nullptr || l == nullptr || single_code(m) != 'm' || single_code(u) != 'u') return false;
  const uint16_t code = single_code(l);
  if (code != 'l' && code != 'I' && code != '1' && code != '|') return false;
  const int slack = (tall - xh) / 3;
  int top = 0, base = 0;
  return m->bottom - m->top <= xh + slack && u->bottom - u->top <= xh + slack && l->bottom - l->top >= tall - slack &&
         l->left - u->right <= xh / 4 && band_near(chars, items, n, &top, &base) && m->top >= top - slack &&
         u->top >= top - slack;
}

// Note 20: whether the character at n, read c or e no wider than three fifths of the x-height,
// or read m, stands no higher than the small letters and touches (a gap of at most a quarter of
// the x-height) a stem after it that rises to the tall letters: a d whose bowl parted from its
// stem, the bowl read alone or with the n before it as m.
bool bowl_before_stem(RecordPool *chars, const std::vector<int> &items, int n, int next, int xh, int tall) {
  const CharResult *b = char_at(chars, n), *l = char_at(chars, next);
  if (b == nullptr || l == nullptr) return false;
  const uint16_t code = single_code(b), stem = single_code(l);
  if (stem != 'l' && stem != 'I' && stem != '1' && stem != '|') return false;
  if (!(code == 'm' || ((code == 'c' || code == 'e') && 5 * (b->right - b->left) <= 3 * xh))) return false;
  const int slack = (tall - xh) / 3;
  int top = 0, base = 0;
  return b->bottom - b->top <= xh + slack && l->bottom - l->top >= tall - slack && l->left - b->right <= xh / 4 &&
         l->left >= b->right - 1 && band_near(chars, items, n, &top, &base) && b->top >= top - slack;
}

// Note 20: whether the character at n, read as an accented u and rising to the tall letters,
// touches (a quarter of the x-height apart at most) an m after it no higher than the small
// letters: an i touching an o broken open at its right, the i with the o's left side read as a u
// with marks (its dot the marks), the rest of the o with the n after it read m ("decisÜm").
bool i_and_open_o_before_m(RecordPool *chars, const std::vector<int> &items, int n, int next, int xh, int tall) {
  const CharResult *u = char_at(chars, n), *m = char_at(chars, next);
  if (u == nullptr || m == nullptr || single_code(m) != 'm') return false;
  const uint16_t code = single_code(u);
  if (plain_of(code) != 'u' && plain_of(code) != 'U') return false;
  const int slack = (tall - xh) / 3;
  int top = 0, base = 0;
  return u->bottom - u->top >= tall - slack && m->bottom - m->top <= xh + slack && m->left - u->right <= xh / 4 &&
         m->left >= u->right - 1 && band_near(chars, items, next, &top, &base) && m->top >= top - slack;
}

// Note 20: whether the character at n, read `letter` alone (m or v), reads so no better than
// kPoorM and stands no higher than the small letters: an a or u whose bowl or foot lost its join,
// read together with the r after it as m; an e broken at its eye read v.
bool poor_m(RecordPool *chars, const std::vector<int> &items, int n, int xh, int tall, CharAlternative alternative,
            void *context, char16_t letter = 'm') {
  const CharResult *m = char_at(chars, n);
  if (m == nullptr || single_code(m) != letter) return false;
  std::u16string reading;
  int score = 0, own = -1;
  for (int k = 0; k < kBackingReadings && alternative_text(alternative, context, n, k, &reading, &score); ++k)
    if (reading == std::u16string(1, letter)) {
      own = score;
      break;
    }
  const int slack = (tall - xh) / 3;
  int top = 0, base = 0;
  return own >= kPoorM && m->bottom - m->top <= xh + slack && band_near(chars, items, n, &top, &base) &&
         m->top >= top - slack;
}

// Note 20: a ring read as a degree sign inside a word, standing on the baseline as high as the
// small letters beside it, is an o: its text in the word (not yet its character's) is o.
void read_rings_as_o(RecordPool *chars, const std::vector<int> &items, int xh, int tall, DictWord *w) {
  const int slack = (tall - xh) / 3;
  for (size_t k = 1; k + 1 < w->text.size(); ++k) {
    if (w->text[k] != kDegree || w->owner[k - 1] == w->owner[k] || w->owner[k + 1] == w->owner[k] ||
        !word_code(w->text[k - 1]) || !word_code(w->text[k + 1]))
      continue;
    const int n = items[w->owner[k]];
    const CharResult *c = char_at(chars, n);
    int top = 0, base = 0;
    if (c != nullptr && band_near(chars, items, n, &top, &base) && std::abs(c->top - top) <= slack &&
        std::abs(c->bottom - base) <= slack)
      w->text[k] = 'o';
  }
}

// Note 20: the edit that reads a word's first two characters as W, when they are its left half
// read as a backslash and its right half read y, v or a backslash, each alone, both rising to the
// tall letters and touching (a gap of at most 2 pixels), and the word so read is one the
// dictionary holds ("\ye" is "We"); empty otherwise.
std::vector<Edit> w_halves_edit(RecordPool *chars, const std::vector<int> &items, const DictWord &w, int xh, int tall,
                                WordCheck check, void *context) {
  if (!w.whole || w.text.size() < 3 || w.text[0] != '\\' || w.owner[0] == w.owner[1] ||
      (w.owner.size() > 2 && w.owner[1] == w.owner[2]))
    return {};
  const char16_t second = w.text[1];
  if (second != 'y' && second != 'v' && second != '\\') return {};
  const CharResult *l = char_at(chars, items[w.owner[0]]), *r = char_at(chars, items[w.owner[1]]);
  const int slack = (tall - xh) / 3;
  if (l == nullptr || r == nullptr || l->bottom - l->top < tall - slack || r->bottom - r->top < tall - slack ||
      r->left - l->right > 2 || r->left < l->right - 2 || std::abs(r->top - l->top) > slack ||
      std::abs(r->bottom - l->bottom) > slack)
    return {};
  const std::u16string word = u"W" + w.text.substr(2);
  size_t from = 0;
  const std::u16string core = word_core(word, &from);
  if (from != 0 || dictionary_holds(core, check, context) != 1) return {};
  return {Edit{0, 2, u"W"}};
}

// Note 20: whether character n reads `text` within `margin` of its first reading, among its
// first kBackingReadings.
bool reads_within(CharAlternative alternative, void *context, int n, const std::u16string &text, int margin) {
  std::u16string reading;
  int first = -1, score = 0;
  for (int k = 0; k < kBackingReadings && alternative_text(alternative, context, n, k, &reading, &score); ++k) {
    if (first < 0) first = score;
    if (reading == text) return score <= first + margin;
  }
  return false;
}

// Note 20: the readings of an h or b parted from its arch or bowl, with the next letter read m.
constexpr const char16_t *kStemAndM[] = {u"ha", u"he", u"ho", u"hr", u"hu", u"ba", u"be", u"bo", u"bu"};

// Note 20: the readings of a run of short cells (their codes `run`, one each): every way to part
// it into two stems (n, u), three (m), an F and a stem (a), an H (n, u: the stems of an n or u
// with a speck between) and, at cost 1 and once in the run, one stem (i, r); none when it cannot
// be parted. At most kShortReadings.
void short_run_readings(const std::u16string &run, size_t from, std::u16string text, int cost,
                        std::vector<std::pair<std::u16string, int>> *out) {
  if (out->size() >= kShortReadings) return;
  if (from == run.size()) {
    out->emplace_back(text, cost);
    return;
  }
  auto stem = [&](size_t k) { return k < run.size() && run[k] != 'F' && run[k] != 'H'; };
  if (run[from] == 'H') {
    short_run_readings(run, from + 1, text + u"n", cost, out);
    short_run_readings(run, from + 1, text + u"u", cost, out);
    return;
  }
  if (run[from] == 'F') {
    if (stem(from + 1)) short_run_readings(run, from + 2, text + u"a", cost, out);
    return;
  }
  if (stem(from + 1)) {
    short_run_readings(run, from + 2, text + u"n", cost, out);
    short_run_readings(run, from + 2, text + u"u", cost, out);
    if (stem(from + 2)) short_run_readings(run, from + 3, text + u"m", cost, out);
  }
  // A run loses at most one dot or arm: more would make every long run a word at random, and the
  // readings of a long run and another would pass kShortReadings ("docllllleHts").
  if (cost > 0) return;
  short_run_readings(run, from + 1, text + u"i", cost + 1, out);
  short_run_readings(run, from + 1, text + u"r", cost + 1, out);
}

// Note 20: the word with its capitals after the first letter made small: a letter with a tail
// read as its capital ("allY") is no reason to leave the stems before it as read, and the case
// passes after this one give the letter its case.
std::u16string small_after_first(std::u16string word) {
  for (size_t k = 1; k < word.size(); ++k)
    if (is_capital_letter(word[k])) word[k] = static_cast<char16_t>(word[k] + ('a' - 'A'));
  return word;
}

// Note 20: the edits that read the word's runs of short cells as the one dictionary word of least
// cost; empty when the word has no short cell or no such word, or several tie.
std::vector<Edit> short_stem_edits(RecordPool *chars, const std::vector<int> &items, const DictWord &w, size_t a,
                                   const std::u16string &core, int xh, int tall, WordCheck check, WordValue value,
                                   CharAlternative alternative, void *context) {
  // The runs of short cells, each with its readings; a swap of c and e only goes with others.
  struct Run {
    size_t at, length;
    std::vector<std::pair<std::u16string, int>> readings;
    bool swap = false;
  };
  std::vector<Run> runs;
  auto alone = [&](size_t k) {
    const size_t i = w.owner[a + k];
    return (a + k == 0 || w.owner[a + k - 1] != i) && (a + k + 1 == w.owner.size() || w.owner[a + k + 1] != i);
  };
  // A tall stem and an m are read again only in a word the dictionary does not hold.
  const bool held = dictionary_holds(core, check, context) != 0;
  for (size_t k = 0; k < core.size(); ++k) {
    if (!alone(k)) continue;
    if (!held && k + 1 < core.size() && alone(k + 1) &&
        stem_before_m(chars, items, items[w.owner[a + k]], items[w.owner[a + k + 1]], xh, tall)) {
      Run pair{k, 2, {}};
      pair.readings.emplace_back(core.substr(k, 2), 0);  // left as read
      for (const char16_t *to : kStemAndM) pair.readings.emplace_back(to, 0);
      runs.push_back(pair);
      ++k;
      continue;
    }
    if (!held && k + 2 < core.size() && alone(k + 1) && alone(k + 2) &&
        and_cut_late(chars, items, items[w.owner[a + k]], items[w.owner[a + k + 1]], items[w.owner[a + k + 2]], xh,
                     tall)) {
      runs.push_back(Run{k, 3, {{core.substr(k, 3), 0}, {u"and", 0}}});
      k += 2;
      continue;
    }
    // A stem before a short m is an h's or b's (above) rather than a d's.
    if (!held && k + 1 < core.size() && alone(k + 1) &&
        bowl_before_stem(chars, items, items[w.owner[a + k]], items[w.owner[a + k + 1]], xh, tall) &&
        !(k + 2 < core.size() && alone(k + 2) &&
          stem_before_m(chars, items, items[w.owner[a + k + 1]], items[w.owner[a + k + 2]], xh, tall))) {
      runs.push_back(Run{k, 2, {{core.substr(k, 2), 0}, {core[k] == 'm' ? u"nd" : u"d", 0}}});
      ++k;
      continue;
    }
    if (!held && k + 1 < core.size() && alone(k + 1) &&
        i_and_open_o_before_m(chars, items, items[w.owner[a + k]], items[w.owner[a + k + 1]], xh, tall)) {
      runs.push_back(Run{k, 2, {{core.substr(k, 2), 0}, {u"ion", 0}}});
      ++k;
      continue;
    }
    if (!held && poor_m(chars, items, items[w.owner[a + k]], xh, tall, alternative, context)) {
      runs.push_back(Run{k, 1, {{u"m", 0}, {u"ar", 0}, {u"ur", 0}}});
      continue;
    }
    if (!held && poor_m(chars, items, items[w.owner[a + k]], xh, tall, alternative, context, 'v')) {
      runs.push_back(Run{k, 1, {{u"v", 0}, {u"e", 0}}});
      continue;
    }
    if (k + 1 < core.size() && alone(k + 1) &&
        open_o_before_m(chars, items, items[w.owner[a + k]], items[w.owner[a + k + 1]], xh, tall)) {
      runs.push_back(Run{k, 2, {{core.substr(k, 2), 0}, {u"on", 0}, {u"ou", 0}, {u"en", 0}}});
      ++k;
      continue;
    }
    if (core[k] == 'F' && k + 1 < core.size() && core[k + 1] == 't' && alone(k + 1) &&
        short_cell(chars, items, items[w.owner[a + k]], xh, tall) &&
        short_cell(chars, items, items[w.owner[a + k + 1]], xh, tall, true)) {
      runs.push_back(Run{k, 2, {{core.substr(k, 2), 0}, {u"a", 0}}});
      ++k;
      continue;
    }
    // A speck read as an apostrophe inside a word, not before a contraction's end: after a short
    // stem an r's arm, else no letter.
    if (!held && k + 2 < core.size() && (core[k + 1] == '\'' || core[k + 1] == kRightQuote) && alone(k + 1) &&
        (is_small_letter(core[k]) || is_capital_letter(core[k])) && core[k] != 'F' && core[k] != 'H' &&
        !contraction_end(core.substr(k + 2))) {
      const bool stem = short_cell(chars, items, items[w.owner[a + k]], xh, tall);
      runs.push_back(Run{k, 2, {{core.substr(k, 2), 0}, {stem ? std::u16string(u"r") : core.substr(k, 1), 0}}});
      ++k;
      continue;
    }
    if (!short_cell(chars, items, items[w.owner[a + k]], xh, tall)) continue;
    if (!runs.empty() && runs.back().readings.empty() && runs.back().at + runs.back().length == k)
      ++runs.back().length;
    else runs.push_back(Run{k, 1, {}});
  }
  if (runs.empty()) return {};
  // A c or e outside the runs whose readings hold the other letter near its first.
  for (size_t k = 0, r = 0; k < core.size(); ++k) {
    while (r < runs.size() && runs[r].at + runs[r].length <= k) ++r;
    if ((r < runs.size() && runs[r].at <= k) || !alone(k) || (core[k] != 'c' && core[k] != 'e')) continue;
    const std::u16string other = core[k] == 'c' ? u"e" : u"c";
    if (reads_within(alternative, context, items[w.owner[a + k]], other, kSwapMargin))
      runs.insert(runs.begin() + static_cast<long>(r), Run{k, 1, {{core.substr(k, 1), 0}, {other, 1}}, true});
  }
  size_t combinations = 1;
  for (Run &r : runs) {
    if (r.readings.empty()) short_run_readings(core.substr(r.at, r.length), 0, u"", 0, &r.readings);
    if (r.readings.empty()) r.readings.emplace_back(core.substr(r.at, r.length), 0);  // left as read
    combinations *= r.readings.size();
    if (combinations > kShortReadings) return {};
  }
  std::vector<std::pair<std::vector<Edit>, int>> found;  // edits and cost of each word found
  std::vector<std::u16string> words;
  for (size_t m = 0; m < combinations; ++m) {
    std::vector<Edit> edits;
    int cost = 0;
    size_t rest = m;
    // A swap goes only with a letter made of broken stems, not alone or with a stem read alone.
    bool swapped = false, broken = false;
    for (const Run &r : runs) {
      const auto &[to, c] = r.readings[rest % r.readings.size()];
      rest /= r.readings.size();
      cost += c;
      if (to == core.substr(r.at, r.length)) continue;
      edits.push_back(Edit{r.at, r.length, to});
      swapped = swapped || r.swap;
      broken = broken || (!r.swap && c == 0);
    }
    if (edits.empty() || (swapped && !broken)) continue;
    const std::u16string word = small_after_first(apply_edits(core, edits));
    if (std::find(words.begin(), words.end(), word) != words.end() || dictionary_holds(word, check, context) != 1)
      continue;
    words.push_back(word);
    found.emplace_back(edits, cost);
  }
  if (found.empty()) return {};
  int least = found[0].second;
  for (const auto &f : found) least = std::min(least, f.second);
  int best = -1, top = -1, second = -1, tied = 0;
  for (size_t k = 0; k < found.size(); ++k) {
    if (found[k].second != least) continue;
    ++tied;
    const int v = value != nullptr ? std::max(value(context, callback_codes(words[k]).data()), 0) : 0;
    if (v > top) second = top, top = v, best = static_cast<int>(k);
    else second = std::max(second, v);
  }
  if (tied > 1 && top <= second) return {};
  return found[static_cast<size_t>(best)].first;
}

// Note 16: the end of an f's hook cut off and read as a mark joins the f again; the mark's entry
// goes to *dropped. Answers 1 when it does.
int join_hook_end(RecordPool *chars, const std::vector<int> &items, const std::vector<size_t> &at, const DictWord &w,
                  WordCheck check, void *context, std::vector<size_t> *dropped) {
  if (!w.whole || !hook_end(chars, items, w.start, w.end, check, context)) return 0;
  CharResult *f = char_at(chars, items[w.end - 2]);
  const CharResult *mark = char_at(chars, items[w.end - 1]);
  f->right = std::max(f->right, mark->right);
  f->top = std::min(f->top, mark->top);
  dropped->push_back(at[w.end - 1]);
  return 1;
}

// Note 21: the box gap of the space at items[k] (between the characters beside it); -1 when a
// side is no character.
int space_width(RecordPool *chars, const std::vector<int> &items, size_t k) {
  if (k == 0 || k + 1 >= items.size() || items[k] != kSpace) return -1;
  const CharResult *before = char_at(chars, items[k - 1]), *after = char_at(chars, items[k + 1]);
  return before != nullptr && after != nullptr ? after->left - before->right : -1;
}

// Note 21: the middle width of a line's spaces; 0 with fewer than kMeasuredSpaces of them.
int line_space_width(RecordPool *chars, const std::vector<int> &items) {
  std::vector<int> widths;
  for (size_t k = 0; k < items.size(); ++k)
    if (const int g = space_width(chars, items, k); g >= 0) widths.push_back(g);
  return widths.size() < kMeasuredSpaces ? 0 : median(widths);
}

// Note 21: whether the space at items[k] is narrower than the line's middle space by `factor`.
bool narrow_space(RecordPool *chars, const std::vector<int> &items, size_t k, int line_space, int factor) {
  const int g = space_width(chars, items, k);
  return line_space > 0 && g >= 0 && factor * g < line_space;
}

// Note 17: a word split by a wide gap between two of its letters, whose core (`core`, from `a` in
// its text) and the next word's are no words and together one the dictionary holds: the space
// between leaves the line's items and the stream (*dropped). Answers 1 when it joins them.
int join_split_word(RecordPool *chars, std::vector<int> &items, std::vector<size_t> &at, const DictWord &w,
                    const std::u16string &core, size_t a, int line_space, WordCheck check, void *context,
                    std::vector<size_t> *dropped) {
  const size_t next = w.end + 1;
  if (a + core.size() != w.text.size() || next >= items.size()) return 0;
  size_t after = next;
  std::u16string rest;
  for (; after < items.size() && items[after] != kSpace; ++after) {
    const CharResult *c = char_at(chars, items[after]);
    if (c == nullptr) break;
    rest += text_of(c);
  }
  size_t b = 0;
  const std::u16string rest_core = after > next ? word_core(rest, &b) : std::u16string();
  if (rest_core.empty() || b != 0 || dictionary_holds(core + rest_core, check, context) != 1) return 0;
  // Note 21: a held second half joins only across a space far narrower than the line's others;
  // after a t alone, whose lost arm widens the gap by itself, one narrower than the middle one.
  if (dictionary_holds(rest_core, check, context) != 0 &&
      !(core == u"t" ? narrow_space(chars, items, w.end, line_space, 1)
                     : narrow_space(chars, items, w.end, line_space, kNarrowSpace)))
    return 0;
  dropped->push_back(at[w.end]);
  items.erase(items.begin() + static_cast<long>(w.end));
  at.erase(at.begin() + static_cast<long>(w.end));
  return 1;
}

// Note 5: whether an edit puts a letter for one the recogniser reads surely (its first reading
// within kSureReading) that is not among that character's readings within kBackedMargin of the
// first, at the same place in a reading as long as the character's text. A capital made small
// that the recogniser reads very badly alone tells nothing of its letter, unless the small letter
// is among its readings. `a` is where the word's core starts in its text.
bool edit_unbacked(RecordPool *chars, const std::vector<int> &items, const DictWord &w, size_t a, const Edit &e,
                   CharAlternative alternative, void *context) {
  if (e.length != 1 || e.to.size() != 1) return false;
  const size_t p = a + e.at;
  const std::vector<size_t> &owner = w.owner;
  if (e.small) {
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
}

// Note 5: each edit rewrites the characters its codes lie in: the first takes their whole new
// text, the others leave the stream (*dropped) and give their boxes to it. From the last edit
// back, so that positions hold. Edits never share a code, but one may end in the character the
// next starts in ("httIe", one character, is "little" by two edits): the later edit has
// rewritten only codes past it. Answers 1 when the edits fit the characters' texts.
int apply_word_edits(RecordPool *chars, const std::vector<int> &items, const std::vector<size_t> &at,
                     const DictWord &w, size_t a, const std::vector<Edit> &edits, std::vector<size_t> *dropped) {
  const std::vector<size_t> &owner = w.owner;
  const size_t start = w.start;
  std::vector<std::u16string> texts(w.end - start);
  for (size_t k = 0; k < w.text.size(); ++k) texts[owner[k] - start] += w.text[k];
  std::vector<bool> gone(w.end - start, false);
  bool fits = !edits.empty();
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
  if (!fits) return 0;
  CharResult *head = nullptr;
  for (size_t k = 0; k < texts.size(); ++k) {
    CharResult *c = char_at(chars, items[start + k]);
    if (gone[k]) {
      head->left = std::min(head->left, c->left);
      head->right = std::max(head->right, c->right);
      head->top = std::min(head->top, c->top);
      head->bottom = std::max(head->bottom, c->bottom);
      dropped->push_back(at[start + k]);
      continue;
    }
    head = c;
    set_text(c, texts[k]);
  }
  return 1;
}

// The stream without the entries of `dropped` (sorted here); answers its new length.
size_t drop_entries(uint16_t *stream, size_t count, std::vector<size_t> &dropped) {
  std::sort(dropped.begin(), dropped.end());
  size_t out = 0, d = 0;
  for (size_t i = 0; i < count; ++i) {
    if (d < dropped.size() && dropped[d] == i) {
      ++d;
      continue;
    }
    stream[out++] = stream[i];
  }
  return out;
}

}  // namespace

extern "C" int line_dictionary_words(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                                     WordCheck check, WordValue value, void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr || check == nullptr)
    return -1;
  int changed = 0;
  std::vector<size_t> dropped;
  const std::vector<StemMeasure> measures = line_measures(chars, stream, *count);
  size_t line = 0;
  for_each_line(stream, *count, [&](const std::vector<int> &line_items, const std::vector<size_t> &line_at) {
    // Copies: a word split by a gap is joined by taking the space out (note 17).
    std::vector<int> items = line_items;
    std::vector<size_t> at = line_at;
    const int xh = measures[line].xh, tall = measures[line].tall;
    const bool measured = xh > 0;
    ++line;
    const int line_space = line_space_width(chars, items);
    size_t start = 0;
    while (start < items.size()) {
      DictWord w = dict_word(chars, items, start);
      const size_t next = w.end + 1;
      if (join_hook_end(chars, items, at, w, check, context, &dropped) > 0) {
        ++changed;
        start = next;
        continue;
      }
      if (measured && apply_word_edits(chars, items, at, w, 0, w_halves_edit(chars, items, w, xh, tall, check, context),
                                       &dropped) > 0) {
        ++changed;
        start = next;
        continue;
      }
      if (measured) read_rings_as_o(chars, items, xh, tall, &w);
      size_t a = 0;
      const std::u16string core = w.whole ? word_core(w.text, &a) : std::u16string();
      if (measured && !core.empty()) {
        const std::vector<Edit> stems =
            short_stem_edits(chars, items, w, a, core, xh, tall, check, value, alternative, context);
        if (apply_word_edits(chars, items, at, w, a, stems, &dropped) > 0) {
          ++changed;
          start = next;
          continue;
        }
      }
      // Note 21: a small letter alone that is no word may be a word's first letter cut off.
      if (core.empty() && w.whole && w.text.size() == 1 && is_small_letter(w.text[0]) && w.text != u"a" &&
          w.text != u"i" &&
          join_split_word(chars, items, at, w, w.text, 0, line_space, check, context, &dropped) > 0) {
        ++changed;
        continue;
      }
      if (core.empty() || dictionary_holds(core, check, context) != 0) {
        start = next;
        continue;
      }
      if (join_split_word(chars, items, at, w, core, a, line_space, check, context, &dropped) > 0) {
        ++changed;
        continue;  // the joined word, which the dictionary holds, is left as it is
      }
      auto unbacked = [&](const Edit &e) { return edit_unbacked(chars, items, w, a, e, alternative, context); };
      // An edit whose codes begin or end inside a character's reading.
      auto inside = [&](const Edit &e) {
        const size_t p = a + e.at, q = p + e.length;
        return (p > 0 && w.owner[p - 1] == w.owner[p]) || (q < w.owner.size() && w.owner[q] == w.owner[q - 1]);
      };
      std::vector<Edit> edits = mend_word(core, check, value, context, unbacked, inside);
      if (edits.empty()) edits = weak_letter_edit(core, a, w.text, w.owner, items, check, context, alternative);
      changed += apply_word_edits(chars, items, at, w, a, edits, &dropped);
      start = next;
    }
  });
  // The characters merged into others leave the stream.
  *count = drop_entries(stream, *count, dropped);
  return changed;
}

extern "C" int line_broken_capitals(RecordPool *chars, uint16_t *stream, size_t *count) {
  if (chars == nullptr || stream == nullptr || count == nullptr) return -1;
  int changed = 0;
  std::vector<size_t> dropped;
  for_each_line(stream, *count, [&](const std::vector<int> &items, const std::vector<size_t> &at) {
    for (size_t start = 0; start < items.size();) {
      const DictWord w = dict_word(chars, items, start);
      size_t a = 0;
      const std::u16string core = w.whole ? word_core(w.text, &a) : std::u16string();
      if (!core.empty()) changed += apply_word_edits(chars, items, at, w, a, broken_m_edit(core), &dropped);
      start = w.end + 1;
    }
  });
  *count = drop_entries(stream, *count, dropped);
  return changed;
}
