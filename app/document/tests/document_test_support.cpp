// Test support for the page document (see document_test_support.h).
#include "app/document/tests/document_test_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"

// Puts the shared document into a known empty state around each test and builds its inputs: pages,
// a patterned working raster and files on disk. The helpers write straight into the global
// document state, so they need the clearing done here first. A page added becomes the current one,
// which later calls then act on.
void DocumentTest::SetUp() {
  FoundationTest::SetUp();
  run_state().automation_busy = 0;
  run_state().dpe_error_code = 0;
  document_clear();
}

void DocumentTest::TearDown() {
  document_clear();
  // Page numbers -1 to 11 are swept, so files named for page 12 or above would stay behind.
  for (int32_t n = -1; n < 12; ++n)
    for (auto namer : {temp_name_image, temp_name_working, temp_name_layout})
      std::remove(name_of(namer, n).c_str());
  document_bind_engine(nullptr, nullptr);
  FoundationTest::TearDown();
}

int32_t DocumentTest::add_page() {
  const int32_t n = page_list_append();
  EXPECT_GE(n, 0);
  document_state().page_list.pages[n].requested_resolution = 300;
  document_state().page_list.current_page = n;
  return n;
}

void DocumentTest::make_working_raster(int32_t width, int32_t height, unsigned seed) {
  if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
  // Rows are padded to whole 32-bit words: width 33 gives (64 / 32) * 4 = 8 bytes.
  document_state().working_raster = raster_create(300, width, height, ((width + 31) / 32) * 4);
  ASSERT_NE(document_state().working_raster, nullptr);
  unsigned state = seed + 1;
  for (int32_t y = 0; y < height; ++y) {
    unsigned char *row = raster_row(document_state().working_raster, y);
    for (int32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      // Blocks 23 wide fill 20 of every 31 rows, leaving 11 blank like line spacing; rows 5, 102
      // and so on are solid.
      const bool ink = ((x / 23 + y / 31 + seed) % 4 == 0 && (y % 31) < 20) || y % 97 == 5 ||
                       ((state >> 16) & 255) == 0;
      // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
      if (ink) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
  }
}

std::string DocumentTest::name_of(int (*namer)(char *, int32_t), int32_t page) {
  char buffer[TEMP_NAME_CAPACITY];
  return namer(buffer, page) > 0 ? std::string(buffer) : std::string();
}

void put_file(const std::string &path, const std::string &text) {
  // The temporary stream closes when the statement ends, so the text can be read back on return.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string run_output(const std::string &command, int *status) {
  return quillora_test::command_output(command + " 2>&1", status);
}
