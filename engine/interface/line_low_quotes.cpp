/*
 * line_low_quotes.cpp: a quote mark inside a word standing no higher than the small letters, and
 * an a broken into two short strokes, are broken letters.
 *
 *   line_low_quotes, in named steps: quote_code, low_quote, letter_for_quote (note 28);
 *   short_strokes, broken_a (note 29)
 *
 * Notes (numbered across line_case.cpp and the files beside it)
 * 28. Low quotes. Print that lost its hairlines (a page thresholded after it was worn) breaks an
 *     e, o, s, a or n into two short arcs or an arc and a speck, which the recogniser reads as a
 *     quote or an apostrophe ("Th\"" for "The", "slid\"" for "slide", "t\"" for "to"). A quote
 *     mark stands with its top at the capital height; these stand with their top at the small
 *     letters' (top_at_x_height: no more than 3/10 of the way from the x-height to the capitals
 *     above the small letters near it), or are as tall as they and reach below the middle of
 *     their band, where a quote's foot never does (the upper part of an e whose lower arc was
 *     lost stands a few pixels high). Such a character, of one quote code alone, inside a word
 *     or at its end with a letter beside it, is tried as each small letter. A line without a
 *     measure of both heights (line_heights; broken print leaves many such) takes the middle
 *     heights of the page's measured lines, when kPageLines have theirs. A word held as read with
 *     the quote inside it ("it's") stays, and so does a held word ending in an f, v, w or y
 *     before the quote: the mark is the end of its hook or arm (note 16, "by'"). The letter taken
 *     is the one that makes a dictionary word when it is the only one, else the only one of
 *     those among the character's first readings, else the one the language's word values rank
 *     clearly above the others (words of kValuedWord codes or more, the values asked of the word
 *     in small letters as well; shorter words stay as read). A quote at the capital height and a
 *     word no letter mends are left as read.
 * 29. A broken a. The same print breaks an a at its bowl's joins: the bowl and the stem read as
 *     i and i, t or l, one character or two, each no higher than the small letters (a whole i
 *     keeps its dot above them, a t its top: top_at_x_height), "hiis" or "hits" for "has". In a
 *     word with other letters such a pair is read as a when that makes a word the dictionary
 *     holds (one pair a word, before the quotes of note 28); two characters become the first,
 *     with their joint box, and the second leaves the stream. A pair alone is left: a's word
 *     is as likely an n whose arch was lost, whose two stems read the same (note 20).
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_case.h"
#include "engine/interface/line_case_tools.h"
#include "engine/interface/line_word_tools.h"

using namespace line_case_tools;

namespace {

// Note 28: words shorter than this are left to the page's words when several letters tie.
constexpr size_t kValuedWord = 3;

// Note 28: a line without its own heights takes the middle ones of the page's lines when this many
// have theirs.
constexpr size_t kPageLines = 2;

// Note 28: readings of the quote's character looked at for the letter.
constexpr int kQuoteReadings = 8;

// Note 28: the codes a broken letter is read as: straight and curly quotes and apostrophes, the
// grave accent.
bool quote_code(uint16_t c) {
  return c == '"' || c == '\'' || c == '`' || c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D;
}

// Note 28: whether item k of the line is a quote standing at the small letters' height, or
// reaching below the middle of their band.
bool low_quote(RecordPool *chars, const std::vector<int> &items, size_t k, int xh, int cap) {
  if (items[k] == kSpace) return false;
  const CharResult *c = char_at(chars, items[k]);
  if (c == nullptr || !quote_code(single_code(c))) return false;
  int top = 0, base = 0;
  if (!band_near(chars, items, items[k], &top, &base)) return false;
  return top_at_x_height(chars, items, items[k], xh, cap) || 2 * c->bottom >= top + base;
}

// Note 28: the small letter the quote at `at` of the word's characters stands for, or 0.
uint16_t letter_for_quote(RecordPool *chars, const std::vector<int> &word, size_t at, CharAlternative alternative,
                          WordCheck check, WordValue value, void *context) {
  std::vector<std::u16string> parts;
  for (int n : word) parts.push_back(text_of(char_at(chars, n)));
  // A word held with the quote inside it ("it's") stays; one ending in it is measured without.
  size_t from = 0, quote = 0;
  for (size_t i = 0; i < at; ++i) quote += parts[i].size();
  const std::u16string as_read = word_core(joined(parts), &from);
  if (quote >= from && quote < from + as_read.size() && dictionary_holds(as_read, check, context) == 1) return 0;
  // The end of an f's hook or of the arm of a v, w or y cut off after a held word ("by'").
  const uint16_t before = at > 0 ? last_code(char_at(chars, word[at - 1])) : 0;
  if ((before == 'f' || before == 'v' || before == 'w' || before == 'y') && quote >= from + as_read.size() &&
      dictionary_holds(as_read, check, context) == 1)
    return 0;
  std::vector<std::pair<uint16_t, std::u16string>> found;
  for (char16_t l = 'a'; l <= 'z'; ++l) {
    parts[at] = std::u16string(1, l);
    const std::u16string core = word_core(joined(parts), &from);
    if (!core.empty() && dictionary_holds(core, check, context) == 1) found.emplace_back(l, core);
  }
  if (found.size() == 1) return found[0].first;
  if (found.empty()) return 0;
  // Of several, those the character's own readings hold.
  std::vector<std::pair<uint16_t, std::u16string>> read;
  for (int r = 0; r < kQuoteReadings; ++r) {
    std::u16string reading;
    int score = 0;
    if (!alternative_text(alternative, context, word[at], r, &reading, &score)) break;
    for (const auto &f : found)
      if (reading.size() == 1 && reading[0] == f.first &&
          std::none_of(read.begin(), read.end(), [&](const auto &x) { return x.first == f.first; }))
        read.push_back(f);
  }
  if (read.size() == 1) return read[0].first;
  if (!read.empty()) found = read;
  if (value == nullptr || found[0].second.size() < kValuedWord) return 0;
  int top = 0, second = 0;
  uint16_t best = 0;
  for (const auto &[letter, core] : found) {
    std::u16string small = core;  // the values are those of words as written in running text
    for (char16_t &c : small)
      if (is_capital_letter(c)) c = static_cast<char16_t>(c + 32);
    const int v =
        std::max({value(context, callback_codes(small).data()), value(context, callback_codes(core).data()), 0});
    if (v > top) second = top, top = v, best = letter;
    else second = std::max(second, v);
  }
  return top > second ? best : 0;
}

// Note 29: whether character n reads only small letters without ascenders, i and l among them,
// and stands no higher than the small letters near it.
bool short_strokes(RecordPool *chars, const std::vector<int> &items, int n, int xh, int cap) {
  const CharResult *c = char_at(chars, n);
  if (c == nullptr || c->text[0] == 0) return false;
  for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
    if (c->text[k] != 'i' && c->text[k] != 't' && c->text[k] != 'l') return false;
  return top_at_x_height(chars, items, n, xh, cap);
}

// Note 29: an a broken apart read "ii", "it" or "il" (one character or two), each part no higher
// than the small letters: the characters of the word [start, end) of the line to rewrite, the
// first made "a" and the second (if any) leaving the stream, when the word so read is held.
int broken_a(RecordPool *chars, const std::vector<int> &items, const std::vector<size_t> &at, size_t start,
             size_t end, int xh, int cap, WordCheck check, void *context, std::vector<size_t> *dropped) {
  std::vector<std::u16string> parts;
  for (size_t i = start; i < end; ++i) parts.push_back(text_of(char_at(chars, items[i])));
  auto pair_read = [](const std::u16string &t) { return t == u"ii" || t == u"it" || t == u"il"; };
  for (size_t i = start; i < end; ++i) {
    const std::u16string &t = parts[i - start];
    size_t width = 0;
    if (pair_read(t) && short_strokes(chars, items, items[i], xh, cap)) width = 1;
    else if (t == u"i" && i + 1 < end && (parts[i + 1 - start] == u"i" || parts[i + 1 - start] == u"t" ||
                                          parts[i + 1 - start] == u"l") &&
             short_strokes(chars, items, items[i], xh, cap) && short_strokes(chars, items, items[i + 1], xh, cap))
      width = 2;
    if (width == 0) continue;
    std::vector<std::u16string> mended = parts;
    mended[i - start] = u"a";
    if (width == 2) mended[i + 1 - start].clear();
    size_t from = 0;
    const std::u16string core = word_core(joined(mended), &from);
    if (core.empty() || dictionary_holds(core, check, context) != 1) continue;
    CharResult *a = char_at(chars, items[i]);
    a->text[0] = 'a';
    a->text[1] = 0;
    if (width == 2) {
      const CharResult *b = char_at(chars, items[i + 1]);
      a->right = std::max(a->right, b->right);
      a->top = std::min(a->top, b->top);
      a->bottom = std::max(a->bottom, b->bottom);
      dropped->push_back(at[i + 1]);
    }
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" int line_low_quotes(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                               WordCheck check, WordValue value, void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr || check == nullptr)
    return -1;
  int changed = 0;
  std::vector<size_t> dropped;
  // Each line's heights, and the middle ones of the measured lines for those without their own.
  std::vector<std::pair<int, int>> heights;
  std::vector<int> xhs, caps;
  for_each_line(stream, *count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    int xh = 0, cap = 0;
    if (!line_heights(chars, items, &xh, &cap)) xh = cap = 0;
    heights.emplace_back(xh, cap);
    if (xh > 0) xhs.push_back(xh), caps.push_back(cap);
  });
  const bool page_measured = xhs.size() >= kPageLines;
  const int page_xh = page_measured ? median(xhs) : 0, page_cap = page_measured ? median(caps) : 0;
  size_t line = 0;
  for_each_line(stream, *count, [&](const std::vector<int> &items, const std::vector<size_t> &at) {
    int xh = heights[line].first, cap = heights[line].second;
    ++line;
    if (xh == 0) xh = page_xh, cap = page_cap;
    if (xh == 0 || cap - xh < std::max(2, xh / 5)) return;
    size_t start = 0;
    while (start < items.size()) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      std::vector<int> word(items.begin() + static_cast<long>(start), items.begin() + static_cast<long>(end));
      bool whole = true;
      for (int n : word) whole = whole && char_at(chars, n) != nullptr;
      if (whole) changed += broken_a(chars, items, at, start, end, xh, cap, check, context, &dropped);
      for (size_t k = 0; whole && k < word.size(); ++k) {
        if (!low_quote(chars, items, start + k, xh, cap)) continue;
        // A letter beside it, inside the word.
        auto letter_at = [&](size_t i) { return i < word.size() && plain_letters(char_at(chars, word[i])->text); };
        if (!(k > 0 && letter_at(k - 1)) && !letter_at(k + 1)) continue;
        const uint16_t l = letter_for_quote(chars, word, k, alternative, check, value, context);
        if (l == 0) continue;
        CharResult *c = char_at(chars, word[k]);
        c->text[0] = l;
        c->text[1] = 0;
        ++changed;
      }
      start = end + 1;
    }
  });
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
