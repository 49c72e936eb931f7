// make_seeds.cpp: writes the seed corpus of legacy_documents_fuzz into a folder: for each of the
// DisplayWrite, Word for DOS, MultiMate and DCA formats a document of one and of two pages, made by
// the format's own header and body writers, behind the fuzz target's format byte.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/output/legacy/legacy_writers.h"
#include "app/output/output_code_tables.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: legacy_documents_fuzz_seeds <folder>\n");
    return 2;
  }
  using Header = int (*)(void *, const char *);
  using Body = int (*)(uint8_t *, uint8_t *, void *, uint8_t, const uint8_t *, int, GlobalMem);
  struct Format {
    int selector;
    Header header;
    Body body;
  } formats[] = {{0, write_header_displaywrite, write_body_displaywrite},
                 {1, write_header_fmt2, write_body_word_dos},
                 {2, write_header_multimate, write_body_multimate},
                 {3, write_header_dca, write_body_dca}};
  uint8_t table[WRITER_TABLE_SIZE];
  if (load_writer_char_table(table, WRITER_TABLE_ANSI, 0) == nullptr) return 1;
  // "Ab cd" and "ef" in a justified paragraph with an indent, then a standalone line.
  const uint8_t kText[] = {253, 40, 60, 253, 7, 253, 32, 2, 1, 28, 254, 29, 30, 0, 31, 32, 0, 253, 7, 33, 0};
  for (const Format &f : formats) {
    FILE *doc = std::tmpfile();
    if (doc == nullptr) return 1;
    for (int pages = 1; pages <= 2; ++pages) {
      std::vector<uint8_t> text(2 + sizeof kText), work(20002, 0);
      text[0] = sizeof kText;
      std::memcpy(text.data() + 2, kText, sizeof kText);
      work[0] = 0x20;
      work[1] = 0x4E;
      if (f.header(doc, "seed.doc") != 0 || f.body(text.data(), work.data(), doc, '~', table, 1, nullptr) != 0) {
        return 1;
      }
      std::fflush(doc);
      std::fseek(doc, 0, SEEK_END);
      std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(doc)) + 1);
      bytes[0] = static_cast<uint8_t>(f.selector);
      std::fseek(doc, 0, SEEK_SET);
      if (std::fread(bytes.data() + 1, 1, bytes.size() - 1, doc) != bytes.size() - 1) return 1;
      const std::string name = std::string(argv[1]) + "/doc" + std::to_string(f.selector) + "-" + std::to_string(pages);
      FILE *out = std::fopen(name.c_str(), "wb");
      if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        return 1;
      }
    }
    std::fclose(doc);
  }
  return 0;
}
