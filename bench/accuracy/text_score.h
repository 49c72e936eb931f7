// text_score.h: how the page benches score a reading against its truth, one way for all of them
// (accuracy_bench's office set, realdocs_bench).
//
//   folded       the text compared: runs of blanks made one space, ligatures spelled out, curly
//                quotes and dashes made plain, soft hyphens dropped
//   words_of     the words of a folded text (split at spaces)
//   number_of    the number a word holds (brackets and closing punctuation taken off), or empty
//   TextFigures  characters, words, words in any order and numbers found, summed over pages
//   score_page   the figures of one page
//
// Words in any order: the share of the truth's words found in the reading, each word of the
// reading used once; reading order counts only in the character and word figures. Numbers: the
// truth's words holding a digit, found the same way.
#ifndef QUILLORA_BENCH_ACCURACY_TEXT_SCORE_H
#define QUILLORA_BENCH_ACCURACY_TEXT_SCORE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text_score {

std::u32string folded(std::u32string_view text);
std::vector<std::u32string> words_of(const std::u32string &text);
std::u32string number_of(const std::u32string &word);

struct TextFigures {
  size_t chars = 0, char_errors = 0, words = 0, word_errors = 0, bag_found = 0, numbers = 0, numbers_found = 0;
  int pages = 0, lost = 0;
  double seconds = 0;
  void add(const TextFigures &o);
  static double pc(size_t n, size_t d) { return d == 0 ? 100.0 : 100.0 * double(n) / double(d); }
  // Errors past the length (a reading longer than its truth) count as 0 %, never below.
  double char_pc() const;
  double word_pc() const;
  double bag_pc() const { return pc(bag_found, words); }
};

// The figures of one page (pages 1); lost when the folded reading is empty.
TextFigures score_page(const std::u32string &truth, const std::u32string &reading, double seconds = 0);

}  // namespace text_score

#endif
