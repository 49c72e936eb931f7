/*
 * ytr_writer.h: writing language data files "<code>.ytr".
 *
 *   SectionWord, build_section    the node words of one section from its words
 *   decode_section                every word a section spells, with its end mark
 *   FileSpec, write_file          a whole file: header, pairs, table, bitmap, enciphered
 *                                 sections, trailer, word values and trigram section
 *   text_form                     the same words as a dictionary text form ("%%" and patterns)
 *
 * Sections: a minimal automaton of labelled nodes (code, end mark, ordered children), the root
 * standing for the section's code; nodes are shared only when code, mark and children agree, and
 * the root is never shared. Encoding: depth first from the root, each node once; node word =
 * code | count << 11 | mark << 14, count 1-7 when that many child words follow, else 0 and a
 * 0-ended child list; children in ascending code.
 */
#ifndef QUILLORA_TOOLS_YTR_YTR_WRITER_H
#define QUILLORA_TOOLS_YTR_YTR_WRITER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ytr {

using Codes = std::vector<uint16_t>;

struct SectionWord {
  Codes codes;       // codes[0] is the section's code
  uint8_t mark = 2;  // 2 a word ends; 3 a word ends subject to the word-end check
};

// The node words of one section (empty when words is empty). Duplicate words keep the first mark.
std::vector<uint16_t> build_section(std::vector<SectionWord> words);

// Every word of a section with its mark, in depth-first order; false when the words are damaged
// (an index outside the section, a list without its end, a cycle).
bool decode_section(const std::vector<uint16_t> &words, std::vector<SectionWord> &out);

struct Pair {
  uint16_t x = 0, y = 0;
  uint8_t v1 = 0, v2 = 0;
};

struct Trigram {
  uint16_t c[3] = {0, 0, 0};
  uint8_t score = 0;
  uint32_t mask = 0;
};

struct FileSpec {
  uint16_t language = 0;
  uint8_t options = 0;
  uint8_t flag = 0;
  uint16_t type = 0;
  uint8_t cyrillic = 0;
  uint8_t greek = 0;
  std::vector<Pair> pairs;                       // sorted by the writer
  std::vector<uint8_t> table;                    // 1,792 bytes (zeros when shorter)
  std::map<int, std::vector<uint16_t>> sections; // code -> node words
  bool word_values = false;
  std::vector<uint16_t> values;                  // w words (records of 10)
  bool word_list = false;
  std::vector<Trigram> trigrams;                 // bucketed and sorted by the writer
  bool trailer = true;                           // write the trailer byte
};

// The file's bytes; key and start block of the cipher (8 bytes each).
std::vector<uint8_t> write_file(const FileSpec &spec, const uint8_t key[8], const uint8_t start[8]);

// Enciphers a run of bytes as one restarted cipher-feedback run.
void encipher_run(std::vector<uint8_t> &bytes, size_t from, size_t length, const uint8_t key[8],
                  const uint8_t start[8]);

// A dictionary text form of the words (codes below 256 only; others are left out): header
// "%%", option byte, option digit, newline, then one word per line, special characters escaped.
std::string text_form(const std::vector<Codes> &words, uint8_t options);

}  // namespace ytr

#endif
