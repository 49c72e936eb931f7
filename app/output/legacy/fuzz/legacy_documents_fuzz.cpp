// Fuzz target: existing documents of any content through the readers that the DisplayWrite,
// Word for DOS, MultiMate and DCA writers run before they append a page. The first byte picks
// the format; a document that passes its reader is then given a page, in a scratch file, so the
// writer's own use of what the reader let through is exercised as well.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/output/legacy/legacy_writers.h"
#include "app/output/output_code_tables.h"

namespace {

std::vector<uint8_t> page_text() {
  // Width escape, a justified paragraph of two lines with a hyphen join, a standalone line.
  static const uint8_t kText[] = {253, 40, 60, 253, 7, 253, 32, 2, 1, 2, 254, 3, 250, 4, 0,
                                  5, 6, 254, 255, 0, 253, 7, 27, 28, 0};
  std::vector<uint8_t> block(2 + sizeof kText);
  block[0] = sizeof kText;
  block[1] = 0;
  std::memcpy(block.data() + 2, kText, sizeof kText);
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const int kCodes[4] = {1, 2, 3, 7};
  const int code = kCodes[data[0] % 4];
  const uint8_t *doc = data + 1;
  const size_t n = size - 1;
  if (legacy_check_existing(code, doc, n) != 0) return 0;
  FILE *f = std::tmpfile();
  if (f == nullptr) return 0;
  if (n > 0) std::fwrite(doc, 1, n, f);
  std::fflush(f);
  uint8_t table[WRITER_TABLE_SIZE];
  for (int i = 0; i < 256; ++i) table[i] = table[256 + i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> text = page_text();
  std::vector<uint8_t> work(20002, 0);
  work[0] = 0x20;
  work[1] = 0x4E;
  switch (code) {
    case 1: write_body_displaywrite(text.data(), work.data(), f, '~', table, 1, nullptr); break;
    case 2: write_body_word_dos(text.data(), work.data(), f, '~', table, 1, nullptr); break;
    case 3: write_body_multimate(text.data(), work.data(), f, '~', table, 1, nullptr); break;
    default: write_body_dca(text.data(), work.data(), f, '~', table, 1, nullptr); break;
  }
  std::fclose(f);
  return 0;
}
