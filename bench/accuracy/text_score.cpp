// text_score.cpp: the page benches' scores (see text_score.h).
//
//   folded, words_of, number_of, TextFigures, score_page
#include "bench/accuracy/text_score.h"

#include <algorithm>
#include <map>

#include "tests/engine_e2e/page_reader.h"

namespace text_score {

// Scores a reading against its truth on folded text, so layout blanks and typographic variants
// cost no errors. score_page folds both texts, takes edit distances over characters and over words
// in order, then matches words and numbers in any order through counts of what the reading holds.
// TextFigures keeps raw counts, which add sums over pages, and percentages are worked out from
// them on request.
std::u32string folded(std::u32string_view text) {
  std::u32string out;
  auto put = [&out](char32_t c) {
    if (c == U' ') {
      if (!out.empty() && out.back() != U' ') out += U' ';
    } else {
      out += c;
    }
  };
  for (char32_t c : text) {
    switch (c) {
      case U'\n': case U'\r': case U'\t': case U'\f': case 0xA0: put(U' '); break;
      case 0xAD: break;
      case 0xFB00: put(U'f'), put(U'f'); break;
      case 0xFB01: put(U'f'), put(U'i'); break;
      case 0xFB02: put(U'f'), put(U'l'); break;
      case 0xFB03: put(U'f'), put(U'f'), put(U'i'); break;
      case 0xFB04: put(U'f'), put(U'f'), put(U'l'); break;
      case 0x2018: case 0x2019: case 0x201A: case 0x2032: put(U'\''); break;
      case 0x201C: case 0x201D: case 0x201E: case 0x2033: put(U'"'); break;
      case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: put(U'-'); break;
      default: put(c);
    }
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

std::vector<std::u32string> words_of(const std::u32string &text) {
  std::vector<std::u32string> words;
  std::u32string w;
  for (char32_t c : text) {
    if (c == U' ') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

std::u32string number_of(const std::u32string &word) {
  // An empty result means the word holds no digit, and score_page relies on that. With a digit
  // present the trimming loops stop there at the latest, so something is left: "(1,204)" gives
  // "1,204", and "4.2%." gives "4.2%" because the percent sign is not trimmed.
  if (std::none_of(word.begin(), word.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) return {};
  size_t a = 0, b = word.size();
  while (a < b && std::u32string_view(U"([{\"'").find(word[a]) != std::u32string_view::npos) ++a;
  while (b > a && std::u32string_view(U".,;:)]}\"'").find(word[b - 1]) != std::u32string_view::npos) --b;
  return word.substr(a, b - a);
}

void TextFigures::add(const TextFigures &o) {
  // Summing counts makes longer pages weigh more: 10 errors in 100 characters plus none in 300
  // give 97.5 %, not the mean of 90 and 100.
  chars += o.chars, char_errors += o.char_errors, words += o.words, word_errors += o.word_errors;
  bag_found += o.bag_found, numbers += o.numbers, numbers_found += o.numbers_found;
  pages += o.pages, lost += o.lost, seconds += o.seconds;
}

// The zero test is needed because pc gives 100 for a zero length, which would become a score of 0
// here.
double TextFigures::char_pc() const { return chars == 0 ? 100.0 : 100.0 - pc(std::min(char_errors, chars), chars); }
double TextFigures::word_pc() const { return words == 0 ? 100.0 : 100.0 - pc(std::min(word_errors, words), words); }

TextFigures score_page(const std::u32string &truth, const std::u32string &reading, double seconds) {
  const std::u32string t = folded(truth), r = folded(reading);
  TextFigures s;
  s.pages = 1;
  s.seconds = seconds;
  s.lost = r.empty() ? 1 : 0;
  s.chars = t.size();
  s.char_errors = quillora_e2e::edit_distance(t, r);
  const auto tw = words_of(t), rw = words_of(r);
  s.words = tw.size();
  s.word_errors = quillora_e2e::edit_distance(tw, rw);
  std::map<std::u32string, int> pool, numbers;
  for (const auto &w : rw) {
    ++pool[w];
    const std::u32string n = number_of(w);
    if (!n.empty()) ++numbers[n];
  }
  for (const auto &w : tw) {
    // Looking up an absent word adds it with a count of 0, so it matches nothing.
    if (pool[w] > 0) --pool[w], ++s.bag_found;
    const std::u32string n = number_of(w);
    if (n.empty()) continue;
    ++s.numbers;
    if (numbers[n] > 0) --numbers[n], ++s.numbers_found;
  }
  return s;
}

}  // namespace text_score
