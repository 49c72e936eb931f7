/*
 * line_marks.cpp: marks and figures of words of numbers that the recogniser read as something else.
 *
 *   word_marks_by_depth, word_plain_figures, word_item_codes, word_postcodes, zone_bracket_pairs,
 *   line_figure_slashes, line_percent_rings, word_figure_stops
 *
 * Notes (numbered across line_marks.cpp and the files beside it; line_marks_tools.h holds the
 * helpers they share);
 * the marks ending and starting words are in line_end_marks.cpp and line_start_marks.cpp, marks
 * joined into letters in line_joined_marks.cpp, letters inside numbers in line_figure_words.cpp
 *  1. At 150 and 200 dpi a comma is a blot of 3 or 4 pixels by 6 to 8, and the recogniser often
 *     reads it as a full stop ("14,020" read "14.020"). A full stop sits on the baseline and is
 *     about as tall as it is wide; a comma is half as tall again as it is wide and hangs below
 *     the baseline. The baseline of a word is the median bottom of its characters that stand on
 *     it (digits, capitals and small letters without descenders, or several of them read as one
 *     character), two of them at least; a word with fewer ("group," holds g, p and "ou") takes the
 *     median baseline of the other words of its line that have one.
 *  2. A "." becomes "," when the shape offers "," among its first eight alternatives, its height
 *     is at least 3/2 of its width and 5 pixels, and it reaches below the baseline by a quarter
 *     of its height and 2 pixels at least. A mark twice as tall as it is wide that hangs so is a
 *     comma whatever its alternatives: the recogniser, which sees it alone, offers no comma for
 *     some faces (a blot 5 by 10 at 300 dpi, read ".", then "9", "!"). At 150 dpi a comma may be
 *     only 3 pixels by 4 and reach one pixel below the baseline, where a full stop of the same
 *     face is 3 by 2 and ends on it: a "." 4 pixels tall and narrower, that reaches below the
 *     baseline and offers "," among its first four alternatives, or the short stroke first (see
 *     below; "dwellings," read "dwellings."), is a comma too (a full stop of
 *     3 by 4 pixels in another face offers it seventh, if at all; taller marks keep the rule
 *     above, since a heavy full stop of 4 by 6 at 200 dpi offers "," third). A comma between
 *     figures may offer no comma at all and be only half as tall again as wide ("7,006" read
 *     "7.006", a blot of 4 by 7 hanging 3 pixels): such a "." that hangs is a comma when a full
 *     stop on the baseline of a word on its line (its baseline a pixel apart at most) ends
 *     kLineStopDrop pixels higher and is shorter, or when its first reading is the short stroke,
 *     the shape the recogniser gives commas of many faces (a full stop reads as a dot). So is a
 *     "." ending a word after a letter below such a stop of its line ("Friday," read "Friday." at
 *     150 dpi, a blot of 4 by 5 hanging 2 pixels where the line's stops are 2 by 3): when it hangs
 *     as above, or reaches below the baseline at all, 5 pixels tall and taller than wide.
 *     An apostrophe stands at the top of the letters. A "'" or "`" that lies wholly in the lower
 *     half of its word (its top below the middle between the baseline and the median top of the
 *     word's letters standing on it) was printed on the baseline: it becomes "," when it hangs
 *     like a comma as above, else "." when the shape offers "." ("320.00" read "320'00" at 150
 *     dpi). A "+" no taller than half as much again as its width, nor wider so, that lies wholly
 *     below that middle, no taller than the middle stands above the baseline and not hanging
 *     below it (a comma of light print read "+" hangs) is a full stop whatever its alternatives:
 *     the arms of a plus sign reach far above it, and at 300 dpi
 *     the recogniser reads the round dots of a leader "+" (a table of contents read "sidecap + +
 *     + + 40"). A plus sign set low in a row whose baseline came out high ("+4.2%", 13 pixels
 *     tall against a middle 10 above the baseline) stays. Nothing else is changed.
 *  3. Small figures touch and read as rare characters: "64" as "ó4", "08" as "ö8", "00" as the
 *     ligature "œ" ("320.00" read "320.œ"). In a word of figures (every other character digits or
 *     the marks numbers carry: . , % / - : + and brackets; a digit somewhere in it) a character
 *     holding a code outside ASCII takes its first alternative made of such codes with a digit,
 *     scoring within kNearScore of its first reading; "œ" or "Œ" without one becomes "00", or "0,"
 *     when it is a figure and the comma of a thousands group touching: figures before it, exactly
 *     three one-figure characters after it ending the word, and narrower than 3/2 of their median
 *     width ("20,000" read "2œ000"). A word whose characters holding Greek or Cyrillic letters
 *     outnumber those holding digits is a word of letters with a misread figure ("μούσμουλ9"),
 *     not a number: its letters stay.
 *  4. Item codes of a price list ("A-1042", "B-2210", "D-0015") and exhibit marks of a filing
 *     ("JEM-1"): one to three capitals, a hyphen and one digit or more. The post-processor reads
 *     such a word as one class, letters or digits, and turns the "B" into "8" or the "1" into
 *     "l". A word of three to eight characters (marks that end a sentence or clause left aside)
 *     with a hyphen after its first, second or third that is no such code now becomes one when
 *     every character that does not fit its part (a capital before the hyphen, a digit after it)
 *     has a first reading of the recogniser that does; those characters take it. An accented
 *     capital before the hyphen is its plain capital (a speck under a C reads "Ç"). Figures read
 *     together as one character ("00") fit after the hyphen as they stand, and nowhere else.
 *  5. Brackets. A round bracket is often read square or curly, above all beside figures
 *     ("(Monday ... 17.00)" read "{Monday ... 17.00]"), one side of a pair or both. Office text
 *     pairs a bracket with one of its own kind, so the brackets of each zone are paired in
 *     reading order (a closing bracket with the last open one, across lines); a pair of two
 *     kinds is made round, each side that is not round taking "(" or ")" when its shape offers
 *     it among its first eight alternatives; but when one side's shape puts the round bracket
 *     kNearScore or more behind its own reading (or does not offer it) and the other side's shape
 *     rates that side's kind as well as its own reading, the tie says nothing and the pair takes
 *     the kind of the side that is sure of it ("(First ... 1994.]" read for "[First ... 1994.]",
 *     the "(" tied with "[", the "]" offering ")" far behind). A square pair is made round when
 *     both its sides offer the round side at a score as good as their own reading's: the shapes
 *     of a round and a square bracket are often tied ("(:0 [:0 {:0"), and running text sets
 *     round ones far more often ("(or" read "[or" throughout a page). Curly pairs stay: light
 *     print ties a brace with a round bracket too, and braces come in runs where they are set at
 *     all (code). Other pairs of one kind and unpaired brackets stay. TeX's texts set braces
 *     around a control word's arguments ("\begin{document}", "\setlength{\parindent}{0pt}"), and print that lost its
 *     hairlines reads a brace's point away, round ("\begin(document)", "\end{document)"): a pair
 *     opening right after a control word (a backslash and letters, a star after them or not) or
 *     after a closing brace, around one word (no space or line end inside it: a closing brace
 *     read as a letter leaves the group open, and its opening side would pair with a round
 *     bracket further on, "\color(navy!75Y etc.)"), neither side square (an option stands in
 *     square brackets: "\usepackage[utf8]"), is made curly, each side that is not curly taking
 *     "{" or "}" when its shape offers it among its first eight alternatives.
 *     The stream is read as in line_case.h: characters below 0x8000, zone tags 0x96xx, tags
 *     0x9FFF to 0xAFFE with their payload words skipped.
 *  6. Postcodes of an address ("S1 4HG", "LS2 7HB"): an outward code of one or two capitals and
 *     one or two digits (or a digit and a capital), then an inward code of a digit and two
 *     capitals. The post-processor reads the outward code as one class and turns "S1" into "51".
 *     A word of two to four characters followed on its line by an inward code becomes an outward
 *     code when every character fits one of its forms either as it stands or by the recogniser's
 *     first reading (a small letter read taking its capital); of the forms that fit, the one the
 *     first readings agree with most is taken, and a character takes its first reading where
 *     that fits and it does not. The inward code is mended the same way.
 *  7. Slashes between figures ("2026/27", "3/4"). A slash leans over its neighbours' boxes; the
 *     recogniser may read it as a bracket or a bar and the word gap, measured between boxes,
 *     put a space before or after it ("2026 [27"). A bracket or bar with figures on both sides
 *     (a word of digits ending just before it, across at most one space, and digits after it up
 *     to the next space, with no bracket to close it) becomes "/" when its shape offers "/"
 *     among its first eight alternatives, and the spaces beside it leave the stream. A bracket
 *     that opens a group of figures ("2026 (27)") is closed later in its word and stays.
 *  8. A figure and the full stop after it touch and read as one letter: "1." as "t", so that
 *     "1.1" comes back "tI", "+1.1%" "+tl%" and "1.8" "tB" (the figures after it read as the
 *     letters they look like, which the dictionary may then make a word of: "lb"). A "t" is
 *     shorter than a figure and narrow; a "1." is as tall as the figure after it and wider by the
 *     stop. A word of signs ("+", "-") or none, a "t" (or a character the recogniser read first
 *     as "t" and the post-processor made another letter of), then characters that are figures or that
 *     the recogniser read first as a figure alone, then percent signs or none, whose "t" has the
 *     top and bottom of the character after it (within a tenth of its height, a pixel at least)
 *     and is at least 4/3 of its width or 3/4 of its own height wide, is read with "1." for the
 *     "t" and those figures.
 * 19. A percent sign cut in two. The lower ring of a "%" after a figure is sometimes cut off and
 *     read as a letter or figure of its own ("(20%0)."): a "0", "o" or "O" straight after such a
 *     "%" (no space between) that starts inside its box, right of its middle, whose top lies
 *     below the upper quarter of the "%", whose bottom is within 2 pixels of its bottom and that
 *     reaches no further right than half its width past it, is that ring: it leaves the stream.
 */
#include "engine/interface/line_marks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_marks_tools.h"

using namespace line_marks_tools;

namespace {

constexpr int kSmallCommaAlternatives = 4;  // note 2: a small comma's shape offers "," among its first four

bool figure_code(uint16_t c) {
  return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '%' || c == '/' || c == '-' || c == ':' || c == '+' ||
         c == '(' || c == ')' || c == '[' || c == ']';
}

// What a text holds (note 3): codes outside ASCII, codes that are not figures, digits.
struct TextKinds {
  bool rare = false, other = false, digit = false;
};

TextKinds kinds_of(const uint16_t *t) {
  TextKinds k;
  for (int i = 0; i < CHAR_TEXT_SLOTS && t[i] != 0; ++i) {
    if (t[i] >= 0x80) k.rare = true;
    else if (!figure_code(t[i])) k.other = true;
    if (t[i] >= '0' && t[i] <= '9') k.digit = true;
  }
  return k;
}


// Note 3: the figure reading of a rare character; false when it has none.
bool figure_reading(CharAlternative alternative, void *context, int n, uint16_t *out) {
  uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
  int first = 0, score = 0;
  if (alternative(context, n, 0, codes, &first) != 0) return false;
  for (int k = 1; k < kAlternatives; ++k) {
    std::fill(codes, codes + CHAR_TEXT_SLOTS + 1, 0);
    if (alternative(context, n, k, codes, &score) != 0) break;
    codes[CHAR_TEXT_SLOTS - 1] = 0;
    const TextKinds t = kinds_of(codes);
    if (codes[0] == 0 || t.rare || t.other || !t.digit || score > first + kNearScore) continue;
    std::copy(codes, codes + CHAR_TEXT_SLOTS, out);
    return true;
  }
  return false;
}


// Note 4: one to three capitals, a hyphen, one digit or more.
bool item_code(const std::vector<uint16_t> &t) {
  size_t i = 0;
  while (i < t.size() && capital(t[i])) ++i;
  if (i < 1 || i > 3 || i >= t.size() || t[i] != '-') return false;
  const size_t digits = t.size() - i - 1;
  return digits >= 1 && std::all_of(t.begin() + static_cast<long>(i) + 1, t.end(), digit);
}

// Note 4: the plain capital of an accented one ("Ç" C), 0 for any other code.
uint16_t plain_capital(uint16_t c) {
  static constexpr char kPlain[] = "AAAAAA-CEEEEIIIIDNOOOOO-OUUUUY";  // 0xC0 to 0xDD; "-" none
  return c >= 0xC0 && c <= 0xDD && kPlain[c - 0xC0] != '-' ? static_cast<uint16_t>(kPlain[c - 0xC0]) : 0;
}


// Note 5: which side a bracket is on (0 none, 1 opening, 2 closing).
int bracket_side(uint16_t c) {
  if (c == '(' || c == '[' || c == '{') return 1;
  if (c == ')' || c == ']' || c == '}') return 2;
  return 0;
}

uint16_t bracket_kind(uint16_t c) { return c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : c; }

// Note 5: whether the bracket at stream entry `at` opens a TeX group: it follows, in its word, a
// control word (a backslash and letters, a star after them or not: "\begin{", "\section*{") or a
// group's closing brace ("}{").
bool opens_tex_group(RecordPool *chars, const uint16_t *stream, size_t at) {
  auto code_at = [&](size_t i) -> uint16_t {
    const uint16_t w = stream[i];
    if (w >= 0x8000 || !char_result_live(chars, w)) return 0;
    return single_code(static_cast<const CharResult *>(pool_record(chars, w)));
  };
  if (at == 0) return false;
  size_t i = at - 1;
  if (code_at(i) == '}') return true;
  if (code_at(i) == '*' && i > 0) --i;
  size_t letters = 0;
  for (; i > 0 && ascii_letter(code_at(i)); --i) ++letters;
  return letters > 0 && code_at(i) == '\\';
}

// The scores character n's first alternatives give its own reading and `round`, each alone (-1
// where not offered).
void own_and_round_scores(CharAlternative alternative, void *context, int n, uint16_t own, uint16_t round,
                          int *own_score, int *round_score) {
  *own_score = -1, *round_score = -1;
  for (int k = 0; k < kAlternatives; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) break;
    if (codes[1] != 0) continue;
    if (codes[0] == own && *own_score < 0) *own_score = score;
    if (codes[0] == round && *round_score < 0) *round_score = score;
  }
}

// Note 5: whether character n's alternatives offer `round` alone at a score no worse than the one
// they give its own reading.
bool round_ties(RecordPool *chars, CharAlternative alternative, void *context, int n, uint16_t round) {
  const uint16_t own = single_code(static_cast<const CharResult *>(pool_record(chars, n)));
  int own_score, round_score;
  own_and_round_scores(alternative, context, n, own, round, &own_score, &round_score);
  return own_score >= 0 && round_score >= 0 && round_score <= own_score;
}

// Note 5: whether character n's first alternatives put `round` alone kNearScore or more behind
// its own reading, or do not offer it.
bool round_far(RecordPool *chars, CharAlternative alternative, void *context, int n, uint16_t round) {
  const uint16_t own = single_code(static_cast<const CharResult *>(pool_record(chars, n)));
  if (own == round) return false;
  int own_score, round_score;
  own_and_round_scores(alternative, context, n, own, round, &own_score, &round_score);
  return own_score >= 0 && (round_score < 0 || round_score - own_score >= kNearScore);
}

uint16_t closing_of(uint16_t opening) { return opening == '(' ? ')' : opening == '[' ? ']' : '}'; }

}  // namespace

extern "C" int zone_bracket_pairs(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                                  void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> open;       // the zone's open brackets, by character number
  std::vector<bool> group;     // whether each opens a TeX group
  std::vector<size_t> spaced;  // the spaces and line ends of the stream up to each one
  size_t spaces = 0;
  auto take_kind = [&](int n, uint16_t kind) {
    static_cast<CharResult *>(pool_record(chars, n))->text[0] = kind;
    ++changed;
  };
  auto make_round = [&](int n, uint16_t round) {
    CharResult *c = static_cast<CharResult *>(pool_record(chars, n));
    if (c->text[0] == round || !offers_code(alternative, context, n, round)) return;
    c->text[0] = round;
    ++changed;
  };
  for (size_t i = 0; i < count; ++i) {
    const uint16_t w = stream[i];
    if ((w & 0xFF00) == 0x9600) open.clear(), group.clear(), spaced.clear();
    if (w >= 0x9FFF && w <= 0xAFFE) i += w & 0xFF;
    if (stream_space(w) || w == 0x8100 || w == 0x8101) ++spaces;
    if (w >= 0x8000 || !char_result_live(chars, w)) continue;
    const uint16_t code = single_code(static_cast<const CharResult *>(pool_record(chars, w)));
    const int side = bracket_side(code);
    if (side == 1) open.push_back(w), group.push_back(opens_tex_group(chars, stream, i)), spaced.push_back(spaces);
    if (side != 2 || open.empty()) continue;
    const int opener = open.back();
    const bool tex = group.back() && spaced.back() == spaces;
    open.pop_back();
    group.pop_back();
    spaced.pop_back();
    const uint16_t opened = bracket_kind(single_code(static_cast<const CharResult *>(pool_record(chars, opener))));
    if (tex && opened != '[' && bracket_kind(code) != '[') {
      // A TeX group's braces, read round on one side or both, around one word.
      make_round(opener, '{');
      make_round(w, '}');
      continue;
    }
    if (opened == bracket_kind(code)) {
      if (bracket_kind(code) == '[' && round_ties(chars, alternative, context, opener, '(') &&
          round_ties(chars, alternative, context, w, ')'))
        make_round(opener, '('), make_round(w, ')');
      continue;
    }
    // A side whose shape puts the round bracket far behind its own reading keeps its kind, and
    // a partner that rates that kind as well as its own reading takes it.
    const uint16_t closed = bracket_kind(code);
    if (round_far(chars, alternative, context, w, ')') && round_ties(chars, alternative, context, opener, closed)) {
      take_kind(opener, closed);
      continue;
    }
    if (round_far(chars, alternative, context, opener, '(') &&
        round_ties(chars, alternative, context, w, closing_of(opened))) {
      take_kind(w, closing_of(opened));
      continue;
    }
    make_round(opener, '(');
    make_round(w, ')');
  }
  return changed;
}

extern "C" int word_item_codes(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  std::vector<uint16_t> now, code;
  std::vector<bool> together;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    while (!members.empty() &&
           closing_mark(single_code(static_cast<const CharResult *>(pool_record(chars, members.back()))))) {
      members.pop_back();
    }
    if (members.size() < 3 || members.size() > 8) continue;
    now.clear();
    together.clear();
    for (int m : members) {
      // Figures read together ("0015" as "00", "1", "5") stand for one figure, kept as read.
      const CharResult *c = static_cast<const CharResult *>(pool_record(chars, m));
      bool figures = c->text[0] != 0;
      for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) figures = figures && digit(c->text[k]);
      together.push_back(single_code(c) == 0);
      now.push_back(single_code(c) != 0 ? single_code(c) : figures ? uint16_t{'0'} : uint16_t{0});
    }
    const size_t hyphen = std::find(now.begin(), now.end(), uint16_t{'-'}) - now.begin();
    if (hyphen < 1 || hyphen > 3 || hyphen + 1 >= now.size() || item_code(now)) continue;
    // Note 4: each character as it stands when it fits its part, else its first reading.
    code = now;
    bool fits = true;
    for (size_t i = 0; i < members.size() && fits; ++i) {
      if (i == hyphen) continue;
      auto wanted = [&](uint16_t c) { return i < hyphen ? capital(c) : digit(c); };
      if (wanted(now[i])) continue;
      if (together[i]) {
        fits = false;
        break;
      }
      if (i < hyphen && plain_capital(now[i]) != 0) {
        code[i] = plain_capital(now[i]);
        continue;
      }
      uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
      int score = 0;
      fits = alternative(context, members[i], 0, codes, &score) == 0 && codes[1] == 0 && wanted(codes[0]);
      if (fits) code[i] = codes[0];
    }
    if (!fits || !item_code(code)) continue;
    for (size_t i = 0; i < members.size(); ++i) {
      if (now[i] == code[i]) continue;
      static_cast<CharResult *>(pool_record(chars, members[i]))->text[0] = code[i];
      ++changed;
    }
  }
  return changed;
}

namespace {

// Note 6: a character's code for a class of a postcode form ('A' capital, '9' digit), from its
// text or its first reading (0 when neither fits); `first` tells which.
uint16_t postcode_fit(uint16_t now, uint16_t first_reading, char form, bool *first) {
  auto fit = [form](uint16_t c) -> uint16_t {
    if (form == '9') return digit(c) ? c : 0;
    if (capital(c)) return c;
    return c >= 'a' && c <= 'z' ? static_cast<uint16_t>(c - 32) : 0;
  };
  *first = false;
  const uint16_t a = fit(now), b = fit(first_reading);
  if (a != 0 && (now == a || b == 0)) return a;
  *first = b != 0;
  return b;
}

// Note 6: mends the characters `members` to the best-agreeing of `forms`; false when none fits.
bool mend_postcode_part(RecordPool *chars, const std::vector<int> &members, const std::vector<const char *> &forms,
                        CharAlternative alternative, void *context, int *changed) {
  std::vector<uint16_t> now, first;
  for (int m : members) {
    const CharResult *c = static_cast<const CharResult *>(pool_record(chars, m));
    if (single_code(c) == 0) return false;
    now.push_back(c->text[0]);
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    first.push_back(alternative(context, m, 0, codes, &score) == 0 && codes[1] == 0 ? codes[0] : 0);
  }
  const char *best = nullptr;
  int best_agree = -1;
  for (const char *form : forms) {
    if (std::char_traits<char>::length(form) != members.size()) continue;
    int agree = 0;
    bool fits = true;
    for (size_t i = 0; i < members.size() && fits; ++i) {
      bool by_first = false;
      fits = postcode_fit(now[i], first[i], form[i], &by_first) != 0;
      bool unused = false;
      agree += postcode_fit(first[i], 0, form[i], &unused) != 0 ? 1 : 0;
    }
    if (fits && agree > best_agree) best = form, best_agree = agree;
  }
  if (best == nullptr) return false;
  for (size_t i = 0; i < members.size(); ++i) {
    bool by_first = false;
    const uint16_t code = postcode_fit(now[i], first[i], best[i], &by_first);
    if (code == now[i]) continue;
    static_cast<CharResult *>(pool_record(chars, members[i]))->text[0] = code;
    ++*changed;
  }
  return true;
}

}  // namespace

extern "C" int word_postcodes(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  static const std::vector<const char *> kOutward = {"A9", "A99", "AA9", "AA99", "A9A", "AA9A"};
  static const std::vector<const char *> kInward = {"9AA"};
  int changed = 0;
  std::vector<int> outward, inward;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    const int next = static_cast<const WordRecord *>(pool_record(words, w))->next_word;
    if (next < 0 || !word_live(words, next)) continue;
    word_members(words, chars, w, outward);
    word_members(words, chars, next, inward);
    if (outward.size() < 2 || outward.size() > 4 || inward.size() != 3) continue;
    // Both parts must fit before either is changed: mend copies first.
    int trial = 0;
    std::vector<uint16_t> saved;
    for (int m : outward) saved.push_back(static_cast<const CharResult *>(pool_record(chars, m))->text[0]);
    for (int m : inward) saved.push_back(static_cast<const CharResult *>(pool_record(chars, m))->text[0]);
    if (mend_postcode_part(chars, inward, kInward, alternative, context, &trial) &&
        mend_postcode_part(chars, outward, kOutward, alternative, context, &trial)) {
      changed += trial;
      continue;
    }
    size_t k = 0;
    for (int m : outward) static_cast<CharResult *>(pool_record(chars, m))->text[0] = saved[k++];
    for (int m : inward) static_cast<CharResult *>(pool_record(chars, m))->text[0] = saved[k++];
  }
  return changed;
}

namespace {

// Note 3: whether the ligature at members[i] is a figure and the comma after it: figures stand
// before it, exactly three one-figure characters end the word after it, and it is narrower than
// 3/2 of their median width (two figures side by side are twice as wide).
bool group_comma(RecordPool *chars, const std::vector<int> &members, size_t i) {
  auto figure = [&](size_t k) {
    const uint16_t c = single_code(static_cast<const CharResult *>(pool_record(chars, members[k])));
    return c >= '0' && c <= '9';
  };
  if (i == 0 || members.size() != i + 4 || !figure(i - 1)) return false;
  std::vector<int> widths;
  for (size_t k = 0; k < members.size(); ++k) {
    const CharResult *c = static_cast<const CharResult *>(pool_record(chars, members[k]));
    if (k > i && !figure(k)) return false;
    if (k != i && figure(k)) widths.push_back(c->right - c->left);
  }
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  const CharResult *c = static_cast<const CharResult *>(pool_record(chars, members[i]));
  return 2 * (c->right - c->left) < 3 * widths[widths.size() / 2];
}

}  // namespace

extern "C" int word_plain_figures(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    bool rare = false, digit = false, other = false;
    size_t script = 0, digits = 0;  // characters holding Greek or Cyrillic letters, and digits
    for (int m : members) {
      const uint16_t *t = static_cast<const CharResult *>(pool_record(chars, m))->text;
      const TextKinds k = kinds_of(t);
      rare = rare || k.rare, digit = digit || k.digit, other = other || k.other;
      digits += k.digit;
      bool letters = false;
      for (int i = 0; i < CHAR_TEXT_SLOTS && t[i] != 0; ++i) letters = letters || (t[i] >= 0x370 && t[i] <= 0x4FF);
      script += letters;
    }
    if (!rare || !digit || other || script > digits) continue;
    for (size_t i = 0; i < members.size(); ++i) {
      CharResult *c = static_cast<CharResult *>(pool_record(chars, members[i]));
      if (!kinds_of(c->text).rare) continue;
      uint16_t codes[CHAR_TEXT_SLOTS] = {};
      if (!figure_reading(alternative, context, members[i], codes)) {
        if ((c->text[0] != 0x153 && c->text[0] != 0x152) || c->text[1] != 0) continue;
        codes[0] = '0';
        codes[1] = group_comma(chars, members, i) ? ',' : '0';
      }
      std::copy(codes, codes + CHAR_TEXT_SLOTS, c->text);
      ++changed;
    }
  }
  return changed;
}

namespace {

// Note 2: the baseline and the middle of the characters standing on it among a word's members;
// false with fewer than two of them.
bool word_baseline(RecordPool *chars, const std::vector<int> &members, int *baseline, int *middle) {
  std::vector<int> bottoms, tops;
  for (int m : members) {
    const CharResult *c = static_cast<const CharResult *>(pool_record(chars, m));
    if (stands_on_baseline(c)) bottoms.push_back(c->bottom), tops.push_back(c->top);
  }
  if (bottoms.size() < 2) return false;
  *baseline = median(bottoms);
  *middle = (*baseline + median(tops)) / 2;
  return true;
}

constexpr uint16_t kStroke = 1;   // note 2: the recogniser's code of a short stroke, a comma's shape among others
constexpr int kLineStopDrop = 2;  // note 2: how much lower than its line's full stops a comma ends

// Note 2: a full stop standing on its word's baseline.
struct BaselineStop {
  int baseline, bottom, height;
};

// The fewest lone marks in a row of a line that make a leader (an ellipsis has three).
constexpr size_t kLeaderMarks = 4;

// A leader's dots read "+": in a row of at least kLeaderMarks words of one mark each, read "." or
// "+", a "+" no more than a pixel wider or taller than one of the row's full stops is a full
// stop. A plus sign's arms make it several times a full stop's size, so a blot of the stops' size
// is one of them, wherever it stands: on a line set at a slant the dots of a long leader rise or
// fall from the baseline of the line's words, past the middle that tells a low blot (above).
int leader_pluses(RecordPool *words, RecordPool *chars) {
  const int count = pool_high_water(words);
  std::vector<bool> follows(static_cast<size_t>(count), false);
  for (int w = 0; w < count; ++w) {
    if (!word_live(words, w)) continue;
    const int next = static_cast<const WordRecord *>(pool_record(words, w))->next_word;
    if (next >= 0 && next < count) follows[static_cast<size_t>(next)] = true;
  }
  // The mark of a word of one character read "." or "+"; -1 for any other word.
  auto lone_mark = [&](int w) {
    if (!word_live(words, w)) return -1;
    const int n = static_cast<const WordRecord *>(pool_record(words, w))->first_char;
    if (n < 0 || !char_result_live(chars, n)) return -1;
    const CharResult *c = static_cast<const CharResult *>(pool_record(chars, n));
    if (c->next_char >= 0 && char_result_live(chars, c->next_char)) return -1;
    const uint16_t code = single_code(c);
    return code == '.' || code == '+' ? n : -1;
  };
  int changed = 0;
  std::vector<int> row;
  auto settle = [&] {
    if (row.size() >= kLeaderMarks) {
      std::vector<const CharResult *> stops;
      for (int n : row) {
        const CharResult *c = static_cast<const CharResult *>(pool_record(chars, n));
        if (single_code(c) == '.') stops.push_back(c);
      }
      for (int n : row) {
        CharResult *c = static_cast<CharResult *>(pool_record(chars, n));
        if (single_code(c) != '+') continue;
        const int w = c->right - c->left, h = c->bottom - c->top;
        const bool stop_size = std::any_of(stops.begin(), stops.end(), [&](const CharResult *s) {
          return std::abs(s->right - s->left - w) <= 1 && std::abs(s->bottom - s->top - h) <= 1;
        });
        if (w > 0 && h > 0 && stop_size) {
          c->text[0] = '.';
          ++changed;
        }
      }
    }
    row.clear();
  };
  for (int first = 0; first < count; ++first) {
    if (!word_live(words, first) || follows[static_cast<size_t>(first)]) continue;
    int w = first;
    for (int steps = 0; w >= 0 && w < count && steps < count; ++steps) {
      const int n = lone_mark(w);
      if (n < 0) settle();
      else row.push_back(n);
      w = static_cast<const WordRecord *>(pool_record(words, w))->next_word;
    }
    settle();
  }
  return changed;
}

}  // namespace

extern "C" int word_marks_by_depth(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  // Note 2: the page's full stops on their words' baselines, each with its word's baseline; the
  // words with a baseline, measured once for both passes.
  std::vector<BaselineStop> stops;
  struct Measured {
    int word, baseline, middle;
  };
  std::vector<Measured> measured;
  std::vector<int> unmeasured;
  for (int w = 0; w < pool_high_water(words); ++w) {
    int baseline = 0, middle = 0;
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    if (!word_baseline(chars, members, &baseline, &middle)) {
      unmeasured.push_back(w);
      continue;
    }
    measured.push_back({w, baseline, middle});
    for (int m : members) {
      const CharResult *c = static_cast<const CharResult *>(pool_record(chars, m));
      if (single_code(c) == '.' && c->bottom <= baseline) stops.push_back({baseline, c->bottom, c->bottom - c->top});
    }
  }
  // A word with too few characters on its baseline ("group." holds g, p and "ou") takes the
  // medians of the other words of its line.
  const auto line_of = [&](int w) { return static_cast<const WordRecord *>(pool_record(words, w))->line; };
  const size_t own = measured.size();
  for (int w : unmeasured) {
    std::vector<int> baselines, middles;
    for (size_t i = 0; i < own; ++i)
      if (line_of(measured[i].word) == line_of(w))
        baselines.push_back(measured[i].baseline), middles.push_back(measured[i].middle);
    if (!baselines.empty()) measured.push_back({w, median(baselines), median(middles)});
  }
  for (const Measured &word : measured) {
    word_members(words, chars, word.word, members);
    const int baseline = word.baseline, middle = word.middle;
    for (size_t i = 0; i < members.size(); ++i) {
      const int m = members[i];
      CharResult *c = static_cast<CharResult *>(pool_record(chars, m));
      const uint16_t code = single_code(c);
      const bool stop = code == '.', raised = code == '\'' || code == '`';
      // A small blot read "+" that lies wholly below the middle of its word and ends on its
      // baseline (the dots of a leader at 300 dpi: "7.14 sidecap + + + + 40"); a plus sign's arms
      // reach far above it, one set low in its word (a row's cells measured unevenly) is still
      // taller than that half, and a comma hangs below the baseline.
      const int w = c->right - c->left, h = c->bottom - c->top;
      const bool low_plus = code == '+' && c->top > middle && w > 0 && h > 0 && 2 * h <= 3 * w && 2 * w <= 3 * h &&
                            h <= baseline - middle && c->bottom <= baseline + 1;
      if (low_plus) {
        c->text[0] = '.';
        ++changed;
        continue;
      }
      if (!stop && !(raised && c->top > middle)) continue;
      // Note 2: how the mark hangs below the baseline.
      const int width = c->right - c->left, height = c->bottom - c->top, depth = c->bottom - baseline;
      const bool hangs = height >= 5 && 2 * height >= 3 * width && depth >= std::max(2, height / 4);
      const bool small_hangs = height == 4 && width < height && depth >= 1;
      // Between two figures, below a full stop of its line that is shorter.
      auto figure_at = [&](size_t k) {
        const uint16_t f = single_code(static_cast<const CharResult *>(pool_record(chars, members[k])));
        return f >= '0' && f <= '9';
      };
      const bool in_number = i > 0 && i + 1 < members.size() && figure_at(i - 1) && figure_at(i + 1);
      const bool after_letter =
          i > 0 && i + 1 == members.size() &&
          ascii_letter(last_code(static_cast<const CharResult *>(pool_record(chars, members[i - 1]))));
      const bool below_stops =
          (in_number || after_letter) && std::any_of(stops.begin(), stops.end(), [&](const BaselineStop &s) {
            return std::abs(s.baseline - baseline) <= 1 && s.bottom + kLineStopDrop <= c->bottom && s.height < height;
          });
      uint16_t to = 0;
      if (hangs && 2 * width <= height) to = ',';
      else if (hangs && offers_code(alternative, context, m, ',')) to = ',';
      else if (small_hangs && (offers_code(alternative, context, m, ',', kSmallCommaAlternatives) ||
                               offers_code(alternative, context, m, kStroke, 1)))
        to = ',';
      else if (stop && hangs && (below_stops || (in_number && offers_code(alternative, context, m, kStroke, 1))))
        to = ',';
      else if (stop && after_letter && below_stops && height >= 5 && height > width && depth >= 1)
        to = ',';
      else if (raised && offers_code(alternative, context, m, '.')) to = '.';
      if (to == 0 || to == code) continue;
      c->text[0] = to;
      ++changed;
    }
  }
  return changed + leader_pluses(words, chars);
}

// Note 7.
extern "C" int line_figure_slashes(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                                   void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr) return -1;
  auto code_at = [&](size_t i) -> uint16_t {
    if (i >= *count || stream[i] >= 0x8000 || !char_result_live(chars, stream[i])) return 0;
    return single_code(static_cast<const CharResult *>(pool_record(chars, stream[i])));
  };
  auto slash_like = [](uint16_t c) { return bracket_side(c) != 0 || c == '|'; };
  std::vector<bool> gone(*count, false);
  int changed = 0;
  for (size_t i = 0; i < *count; ++i) {
    const uint16_t w = stream[i];
    if (w >= 0x9FFF && w <= 0xAFFE) i += w & 0xFF;
    if (w >= 0x8000 || !slash_like(code_at(i))) continue;
    // Figures before: digits ending at i - 1, or at i - 2 across one space.
    size_t before = i;
    if (before > 0 && stream_space(stream[before - 1])) --before;
    if (before == 0 || !digit(code_at(before - 1))) continue;
    bool figures = true;
    for (size_t k = before; k-- > 0 && stream[k] < 0x8000;) figures = figures && digit(code_at(k));
    // Figures after, up to the next space or line end, across at most one space.
    size_t after = i + 1;
    if (after < *count && stream_space(stream[after])) ++after;
    if (after >= *count || !digit(code_at(after))) continue;
    for (size_t k = after; k < *count && stream[k] < 0x8000; ++k) figures = figures && digit(code_at(k));
    if (!figures || !offers_code(alternative, context, w, '/')) continue;
    CharResult *c = static_cast<CharResult *>(pool_record(chars, w));
    c->text[0] = '/';
    c->text[1] = 0;
    if (before < i) gone[before] = true;
    if (after > i + 1) gone[i + 1] = true;
    ++changed;
  }
  *count = drop_gone(stream, *count, gone);
  return changed;
}

// Note 19.
extern "C" int line_percent_rings(RecordPool *chars, uint16_t *stream, size_t *count) {
  if (chars == nullptr || stream == nullptr || count == nullptr) return -1;
  auto char_at = [&](size_t i) -> const CharResult * {
    if (i >= *count || stream[i] >= 0x8000 || !char_result_live(chars, stream[i])) return nullptr;
    return static_cast<const CharResult *>(pool_record(chars, stream[i]));
  };
  std::vector<bool> gone(*count, false);
  int changed = 0;
  for (size_t i = 1; i + 1 < *count; ++i) {
    const uint16_t w = stream[i];
    if (w >= 0x9FFF && w <= 0xAFFE) {
      i += w & 0xFF;  // a tag's payload words
      continue;
    }
    const CharResult *p = char_at(i), *before = char_at(i - 1), *ring = char_at(i + 1);
    if (p == nullptr || before == nullptr || ring == nullptr || single_code(p) != '%' || !digit(single_code(before)))
      continue;
    const uint16_t r = single_code(ring);
    if (r != '0' && r != 'o' && r != 'O') continue;
    const int width = p->right - p->left, height = p->bottom - p->top;
    if (ring->left >= p->right || 2 * (ring->left - p->left) <= width || 4 * (ring->top - p->top) <= height ||
        ring->bottom > p->bottom + 2 || 2 * (ring->right - p->right) > width)
      continue;
    gone[i + 1] = true;
    ++changed;
  }
  *count = drop_gone(stream, *count, gone);
  return changed;
}

// Note 8: the figure a character following a "1." stands for: its own text when that is a figure,
// else the recogniser's first reading when that is a figure alone; 0 when neither.
namespace {
uint16_t figure_after_stop(CharAlternative alternative, void *context, int n, const CharResult *c) {
  if (digit(single_code(c))) return single_code(c);
  uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
  int score = 0;
  if (alternative(context, n, 0, codes, &score) != 0) return 0;
  return digit(codes[0]) && codes[1] == 0 ? codes[0] : 0;
}
}  // namespace

// Note 8.
extern "C" int word_figure_stops(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  std::vector<uint16_t> figures;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    // Signs before the "t", the "t", figures after it, percent signs after them.
    size_t t = 0;
    while (t < members.size()) {
      const uint16_t sign = single_code(static_cast<const CharResult *>(pool_record(chars, members[t])));
      if (sign != '+' && sign != '-') break;
      ++t;
    }
    size_t end = members.size();
    while (end > t + 2 &&
           single_code(static_cast<const CharResult *>(pool_record(chars, members[end - 1]))) == '%')
      --end;
    if (end < t + 2) continue;
    CharResult *a = static_cast<CharResult *>(pool_record(chars, members[t]));
    CharResult *b = static_cast<CharResult *>(pool_record(chars, members[t + 1]));
    if (single_code(a) != 't') {
      // A "t" the post-processor made a capital or a stroke at a word's start ("L8", "lB").
      uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
      int score = 0;
      if (alternative(context, members[t], 0, codes, &score) != 0 || codes[0] != 't' || codes[1] != 0) continue;
    }
    figures.clear();
    for (size_t i = t + 1; i < end; ++i) {
      const uint16_t f =
          figure_after_stop(alternative, context, members[i], static_cast<const CharResult *>(pool_record(chars, members[i])));
      if (f == 0) break;
      figures.push_back(f);
    }
    if (figures.size() != end - t - 1) continue;
    const int height = b->bottom - b->top, slack = std::max(1, height / 10);
    const int width = a->right - a->left, own_height = a->bottom - a->top;
    if (std::abs(a->top - b->top) > slack || std::abs(a->bottom - b->bottom) > slack ||
        (3 * width < 4 * (b->right - b->left) && 4 * width < 3 * own_height))
      continue;
    std::fill(a->text, a->text + CHAR_TEXT_SLOTS, 0);
    a->text[0] = '1';
    a->text[1] = '.';
    for (size_t i = t + 1; i < end; ++i) {
      CharResult *c = static_cast<CharResult *>(pool_record(chars, members[i]));
      if (single_code(c) == figures[i - t - 1]) continue;
      std::fill(c->text, c->text + CHAR_TEXT_SLOTS, 0);
      c->text[0] = figures[i - t - 1];
    }
    ++changed;
  }
  return changed;
}
