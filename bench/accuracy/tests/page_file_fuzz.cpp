// Fuzz target (libFuzzer): a page image file of any content is checked and every page of it read
// (at most four), or refused with a reason; nothing may read or write outside a buffer, and a
// page that is read keeps within the size limits. Seeds: the files of tests/seeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/accuracy/page_file.h"
#include "tests/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = quillora_test::fuzz_input_file("page-file-fuzz", data, size);
  if (path.empty()) return 0;
  page_file::PageFile file;
  std::string why;
  if (!page_file::open_page_file(path, &file, &why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  for (int i = 0; i < file.pages && i < 4; ++i) {
    quillora_e2e::BilevelImage image;
    std::vector<std::string> notes;
    why.clear();
    if (!page_file::read_page(file, i, &image, &why, &notes)) {
      if (why.empty()) std::abort();
      continue;
    }
    if (static_cast<long long>(image.width()) * image.height() > page_file::kMaxPagePixels) std::abort();
  }
  return 0;
}
