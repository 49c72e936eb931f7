/*
 * gen_decision.cpp: writes the engine's decision tables, or prints a written file for review.
 *
 *   gen_decision OUTPUT        write the resource (CTL "DECISION") to OUTPUT
 *   gen_decision --dump FILE   print FILE readably: parameters, languages, one row per code
 *                              with a value, the rule record and the groups
 *
 * The dump reads the file itself, not the generator's tables, so that it shows exactly what the
 * engine will load; it refuses a file whose sizes or magics are wrong.
 */
#include <unicode/uclean.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/decision/decision_tables.h"

using namespace decision;

namespace {

// Exit status 2 marks a wrong command line; a run that starts but fails returns 1.
int usage() {
  std::fprintf(stderr, "usage: gen_decision OUTPUT | gen_decision --dump FILE\n");
  return 2;
}

// The tables are complete before the output is opened, so a failure to make them leaves an
// existing file at path untouched.
int write_blob(const char *path) {
  static DecisionTables tables;  // large: keep it off the stack
  std::string error;
  if (!decision_tables_make(tables, error)) {
    std::fprintf(stderr, "gen_decision: %s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> blob = decision_blob(tables);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(blob.data()), static_cast<std::streamsize>(blob.size()));
  // Closing flushes what is still buffered, so the test below covers a failed open, write or flush
  // alike. A partly written file is then removed.
  out.close();
  if (!out) {
    std::fprintf(stderr, "gen_decision: cannot write %s\n", path);
    std::remove(path);
    return 1;
  }
  return 0;
}

// Holds a reference, so the vector must outlive the reader. w() and byte() do not check the
// offset: callers establish the file's size first.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t> &b) : b_(b) {}
  // Words are stored high byte first: the bytes 0x04 0x10 give 1040.
  uint16_t w(size_t at) const { return static_cast<uint16_t>(b_[at] << 8 | b_[at + 1]); }
  uint8_t byte(size_t at) const { return b_[at]; }
  bool magic(size_t at, uint8_t last) const {
    return at + 4 <= b_.size() && b_[at] == 0x5A && b_[at + 1] == 0x7D && b_[at + 2] == 0xE0 &&
           b_[at + 3] == last;
  }

 private:
  const std::vector<uint8_t> &b_;
};

// The code as UTF-8, or its number in angle brackets for the engine's internal and invisible codes.
std::string glyph(int c) {
  // Codes 768 to 879 are combining marks, which would attach to the character printed before them;
  // 173 is the soft hyphen.
  if (c < 33 || (c >= 127 && c < 161) || c == 173 || (c >= 768 && c < 880)) return "<" + std::to_string(c) + ">";
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else {
    // Two bytes hold codes up to 0x7FF. For 233 (0xE9) the upper bits give 0xC3 and the low six
    // give 0xA9.
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Reads at most n words and stops at the first 0, so a string that fills its field needs no
// terminator.
std::string codes(const Reader &r, size_t at, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    const int c = r.w(at + 2 * i);
    if (c == 0) break;
    s += glyph(c);
  }
  return s;
}

int dump(const char *path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gen_decision: cannot read %s\n", path);
    return 1;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Reader r(b);
  // The four bytes past the start of block 3 are room for the closing magic of an empty block.
  if (b.size() < static_cast<size_t>(OFF_BLOCK3) + 4 || !r.magic(OFF_MAGIC1, 0x3F) ||
      !r.magic(OFF_MAGIC2, 0x3F) || !r.magic(OFF_MAGIC4, 0x4F)) {
    std::fprintf(stderr, "gen_decision: %s is not a decision table file (size or magic)\n", path);
    return 1;
  }
  const size_t n = r.w(OFF_BLOCK3_COUNT);
  // Block 3 is n two-byte words followed by its closing magic. Once this holds, any word index
  // below n lies inside the file, which the group loops below rely on.
  if (b.size() < OFF_BLOCK3 + 2 * n + 4 || !r.magic(OFF_BLOCK3 + 2 * n, 0x4F)) {
    std::fprintf(stderr, "gen_decision: %s: block 3 of %zu words is cut short or unclosed\n", path, n);
    return 1;
  }
  std::printf("decision tables %s: %zu bytes, block 3 of %zu words\n\n", path, b.size(), n);

  std::printf("parameters A:");
  for (int i = 0; i < 32; ++i) std::printf(" %u", r.w(OFF_PARAM_A + 2 * i));
  std::printf("\nparameters B:");
  for (int i = 0; i < 32; ++i) std::printf(" %u", r.w(OFF_PARAM_B + 2 * i));
  std::printf("\n\nlanguages (index code group):\n");
  for (int i = 0; i < kLanguages; ++i) {
    const char *code = reinterpret_cast<const char *>(&b[OFF_LANG_CODES + 4 * i]);
    const int group = r.w(OFF_GROUPS + 2 * i);
    // A slot is skipped only when both parts are empty, so a group number without a language code
    // still shows.
    if (code[0] == 0 && group == 0) continue;
    // The precision stops after three characters, so the four-byte entry needs no terminating 0.
    std::printf("  %3d %.3s %d\n", i, code, group);
  }

  std::printf("\ncode glyph  attr  lower upper  twin  base  form  class  mark top/x bottom/x byte\n");
  for (int c = 0; c < kCodes; ++c) {
    const uint16_t attr = r.w(OFF_ATTR + 2 * c), form = r.w(OFF_FORM + 2 * c);
    const uint8_t top = r.byte(OFF_TOP + c), bottom = r.byte(OFF_BOTTOM + c);
    // These four fields alone decide whether a code gets a row; 255 means no position class.
    if (attr == 0 && form == 0 && top == 255 && bottom == 255) continue;
    // The class is the form without bit 0x1000, and bit 0x20 counts only in the two code ranges
    // tested below. A form of 0x1021 gives class 0x0021 at code 65 but 0x0001 at code 500.
    uint16_t cls = form & ~0x1000;
    if (!(c < 384 || (c >= 1025 && c < 1120))) cls &= ~0x20;
    // Top and bottom pack two numbers, the low four bits printed first: 0x23 shows as 3/2. The
    // value 255 is tested apart, or it would show as 15/15.
    std::printf("%4d %-6s 0x%02X  %5u %5u %5u %5u 0x%04X 0x%04X %3u  %2u/%u  %2u/%u  0x%02X\n", c,
                glyph(c).c_str(), attr, r.w(OFF_LOWER + 2 * c), r.w(OFF_UPPER + 2 * c),
                r.w(OFF_TWIN + 2 * c), r.w(OFF_BASE + 2 * c), form, cls, r.byte(OFF_MARK + c),
                top == 255 ? 255 : top & 15, top == 255 ? 0 : top >> 4,
                bottom == 255 ? 255 : bottom & 15, bottom == 255 ? 0 : bottom >> 4,
                r.byte(OFF_BYTE_OF_CODE + c));
  }

  const int rules = r.w(OFF_RULES);
  std::printf("\nrules: %d\n", rules);
  // The record has room for ten rules: ten kind words at 4, then three lists of ten 12-byte
  // strings at 24, 144 and 264. The bound keeps a larger count from running one list into the
  // next.
  for (int i = 0; i < rules && i < 10; ++i)
    std::printf("  kind %u: %s -> %s | %s\n", r.w(OFF_RULES + 4 + 2 * i) & 15,
                codes(r, OFF_RULES + 24 + 12 * i, 6).c_str(),
                codes(r, OFF_RULES + 144 + 12 * i, 6).c_str(),
                codes(r, OFF_RULES + 264 + 12 * i, 6).c_str());

  std::printf("\nconfusion groups (source [priority]: members):\n");
  for (int c = 0; c < kCodes; ++c) {
    // The top bit is not part of the index, and index 0 means that the code has no group.
    const size_t x = r.w(OFF_CONFUSION_INDEX + 2 * c) & 0x7FFF;
    if (x == 0) continue;
    if (x >= n) {
      std::printf("  %s: index %zu outside block 3\n", glyph(c).c_str(), x);
      continue;
    }
    // The head word has the priority in its high byte and the member count m in its low byte.
    // Members start m + 2 words after the head: with x = 100 and m = 3 they are words 105 to 107.
    const int head = r.w(OFF_BLOCK3 + 2 * x), m = head & 0xFF;
    std::printf("  %s [%d]:", glyph(c).c_str(), head >> 8);
    for (int j = 0; j < m && x + m + 2 + j < n; ++j)
      std::printf(" %s", glyph(r.w(OFF_BLOCK3 + 2 * (x + m + 2 + j))).c_str());
    std::printf("\n");
  }
  std::printf("\nvariant groups (code (kind): members):\n");
  for (int c = 0; c < kCodes; ++c) {
    const size_t x = r.w(OFF_VARIANT_INDEX + 2 * c);
    if (x == 0) continue;
    // Both the kind word and the count word after it must lie inside the block before they are
    // read.
    if (x + 2 > n) {
      std::printf("  %s: index %zu outside block 3\n", glyph(c).c_str(), x);
      continue;
    }
    const int m = r.w(OFF_BLOCK3 + 2 * (x + 1));
    // Members start eight words after the kind word: for x = 200 the count is word 201 and the
    // first member word 208. The loop also stops at the end of the block, whatever the count says.
    std::printf("  %s (%d):", glyph(c).c_str(), r.w(OFF_BLOCK3 + 2 * x) & 15);
    for (int j = 0; j < m && x + 8 + j < n; ++j)
      std::printf(" %s", glyph(r.w(OFF_BLOCK3 + 2 * (x + 8 + j))).c_str());
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int result;
  // A lone --dump falls through to the usage text instead of creating an output file of that name.
  if (argc == 2 && std::strcmp(argv[1], "--dump") != 0) {
    result = write_blob(argv[1]);
  } else if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    result = dump(argv[2]);
  } else {
    result = usage();
  }
  // Frees ICU's global data, so it must follow the last use of ICU; the branches store their
  // result rather than return, so that each one passes here.
  u_cleanup();
  return result;
}
