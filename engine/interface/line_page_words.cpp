/*
 * line_page_words.cpp: short words and capitals that the page's other words explain.
 *
 *   line_page_words
 *
 * Notes (numbered across line_case.cpp and the files beside it; line_case_tools.h and
 * line_word_tools.h hold the helpers they share)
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
 *     make a sentence's first word small. A title keeps its capitals: a word after or before a
 *     word of its line that starts with a capital too is left ("Grant of Patent License" beside
 *     "patent claims"; "The River Valley Project" on a page that
 *     writes "the project" below it: the words before "Project" end in small letters, so it
 *     stands as if inside a sentence). A word starting a line is still decided across the line
 *     end ("the\nLeave"), unless the line before ended a quarter of its own width short of it: a
 *     heading ends so without a stop ("Optional arguments", then "In contrast").
 * 15. An e read c. Light print loses an e's top hairline and the post-processor may write c for
 *     a cell the recogniser reads better as e, where the c still makes some word the dictionary
 *     takes ('"Wc didn't' for '"We didn't': the dictionary holds "WC" in any case). A word the
 *     dictionary holds takes e for each of its c's whose character reads e strictly ahead of c,
 *     when the word that makes is held too and the page holds it (kPageSeenE times at least),
 *     whatever its neighbours.
 * 30. Figures of a numbered list. A list numbered "0.", "1.", "2." sets each label at a line's
 *     start before a sentence, and a 0 reads O as well, a 1 I or l ("O. This License", "I. You
 *     may copy"). Where the page holds two such labels of figures or more (a line's first word of
 *     up to three figures and a full stop), a line's first word of one O, o, I or l and a full
 *     stop, before a word starting with a capital, is the figure when the character's readings
 *     hold it within kFigureMargin of its own.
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

// Note 30: whether a word is a list label of figures ("2.", "12.").
bool figure_label(const std::u16string &text) {
  return text.size() >= 2 && text.size() <= 4 && text.back() == u'.' &&
         std::all_of(text.begin(), text.end() - 1, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Note 30: a line's first word read as a letter and a full stop where the page numbers its list
// with figures, made the figure; answers 1 when it is.
int label_figure(RecordPool *chars, const std::vector<PageWord> &words, CharAlternative alternative, void *context) {
  if (words.size() < 2 || words[0].items.empty()) return 0;
  const std::u16string text = joined(words[0].texts), next = joined(words[1].texts);
  if (text.size() != 2 || text[1] != u'.' || next.empty() || !is_capital_letter(next[0])) return 0;
  const char16_t figure = text[0] == u'O' || text[0] == u'o' ? u'0' : text[0] == u'I' || text[0] == u'l' ? u'1' : 0;
  if (figure == 0) return 0;
  const int n = words[0].items[0];
  const std::u16string own = words[0].texts[0];
  int own_score = 0;
  const auto alts = char_alternatives(n, own, alternative, context, &own_score);
  std::u16string wanted = own;
  wanted[0] = figure;
  for (const auto &[t, score] : alts)
    if (t.size() == 1 && t[0] == figure && score <= own_score + kFigureMargin) {
      set_text(char_at(chars, n), wanted);
      return 1;
    }
  return 0;
}

}  // namespace

extern "C" int line_page_words(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                               WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr || check == nullptr) return -1;
  PageCounts counts;
  std::vector<std::vector<PageWord>> lines = page_words(chars, stream, count, &counts);
  int changed = 0;
  // Note 30: the page's list labels of figures.
  size_t figure_labels = 0;
  for (const std::vector<PageWord> &words : lines)
    if (!words.empty() && figure_label(joined(words[0].texts))) ++figure_labels;
  if (figure_labels >= 2)
    for (std::vector<PageWord> &words : lines)
      if (label_figure(chars, words, alternative, context) != 0) {
        words[0].texts[0] = text_of(char_at(chars, words[0].items[0]));
        ++changed;
      }
  uint16_t last = 0;         // the last code of the word before, across lines
  std::u16string last_word;  // and that word
  // Each line's left and right ends (none for a line without characters).
  std::vector<std::pair<int, int>> ends;
  for (const std::vector<PageWord> &words : lines) {
    std::pair<int, int> e{-1, -1};
    for (const PageWord &w : words)
      for (int n : w.items)
        if (const CharResult *c = char_at(chars, n))
          e = e.first < 0 ? std::pair<int, int>{c->left, c->right}
                          : std::pair<int, int>{std::min<int>(e.first, c->left), std::max<int>(e.second, c->right)};
    ends.push_back(e);
  }
  std::pair<int, int> previous{-1, -1};  // the ends of the last line with characters
  for (size_t li = 0; li < lines.size(); ++li) {
    std::vector<PageWord> &words = lines[li];
    // A line after one that ended a quarter of its width short, with no stop, starts after a
    // heading ("Optional arguments", then "In contrast").
    const bool after_short = previous.first >= 0 && ends[li].first >= 0 &&
                             4 * (ends[li].second - previous.second) > ends[li].second - ends[li].first;
    if (ends[li].first >= 0) previous = ends[li];
    for (size_t n = 0; n < words.size(); ++n) {
      PageWord &w = words[n];
      const uint16_t before = n == 0 && after_short ? 0 : last;
      const std::u16string text = joined(w.texts), before_word = last_word;
      if (!text.empty()) last = text.back(), last_word = text;
      // A title keeps its capitals: the word before or after it on its line starts with a capital
      // too ("The River Valley Project" beside "the project"; "Grant of Patent License" beside
      // "patent claims").
      auto capitalised = [](const PageWord *p) {
        return p != nullptr && p->b > p->a && is_capital_letter(joined(p->texts)[p->a]);
      };
      const bool title = capitalised(n > 0 ? &words[n - 1] : nullptr) ||
                         capitalised(n + 1 < words.size() ? &words[n + 1] : nullptr);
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
