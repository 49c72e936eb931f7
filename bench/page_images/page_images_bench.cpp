// Page images at 300 dpi A4 (2480 x 3508): loading a Group 4 TIFF, an 8-bit grey TIFF (LZW) and a
// colour JPEG; writing and reading the "mlt" working image of a page; saving and loading the
// "cmp" page file of a colour page. The pages look like scanned ones: lines of word-sized blocks,
// rules, a photograph-like gradient and noise. Counter: the file's size in bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/working_image.h"
#include "platform/imaging/bitmap.h"

namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;

// The folder is made on the first call and its path kept for the whole run. mkdtemp writes the
// final name into tmpl, which therefore has to be a writable array; when it fails, /tmp itself is
// used.
const std::string &folder() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/page-images-bench-XXXXXX";
    return std::string(mkdtemp(tmpl) != nullptr ? tmpl : "/tmp");
  }();
  return path;
}

// Text lines are 50 rows apart with ink in the first 28. Blocks 37 pixels wide stand for words,
// one block in five is a blank, and the blanks shift from line to line. The last term thins the
// ink to a pattern: at y = 0, x = 37 gives 259 % 11 = 6 and stays white, x = 38 gives 266 % 11 = 2
// and is ink.
bool is_ink(int32_t x, int32_t y) {
  const int32_t line = y / 50, in_line = y % 50;
  if (y > 2600 && y < 3300 && x > 300 && x < 2100) return false;  // the photograph
  return in_line < 28 && ((x / 37 + line * 3) % 5 != 0) && ((x * 7 + y * 3) % 11 < 6);
}

// A page of the given depth, drawn once.
const Bitmap &page(int32_t bits) {
  // One slot for each depth: 0 for 1 bit, 1 for 8 bits, 2 for any other value. The allocated field
  // tells whether a slot has been drawn, and the returned reference stays valid until the program
  // ends.
  static Bitmap pages[3];
  const int index = bits == 1 ? 0 : bits == 8 ? 1 : 2;
  Bitmap &b = pages[index];
  if (b.allocated) return b;
  bitmap_init(&b);
  bitmap_create(&b, kWidth, kHeight, bits);
  b.x_res = b.y_res = 300;
  // The seed depends on the depth alone, so every run draws the same noise and the file sizes can
  // be compared between runs.
  std::mt19937 rng(static_cast<unsigned>(bits));
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t *row = b.data + static_cast<size_t>(y) * b.bytes_per_line;
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool photo = y > 2600 && y < 3300 && x > 300 && x < 2100;
      const int noise = static_cast<int>(rng() % 9) - 4;
      int value = is_ink(x, y) ? 30 : 235;
      // A ramp across the width plus a slower one downwards, wrapped at 256: x = 1200, y = 2900
      // gives 127 + 50 = 177, while x = 2000, y = 3200 gives 240 + 100 = 340, which wraps to 84.
      if (photo) value = ((x - 300) * 255 / 1800 + (y - 2600) / 6) % 256;
      // The noise is -4 to 4, so a photograph value near 0 or 255 could leave the byte range and
      // wrap in the casts below without this clamp.
      value = std::clamp(value + noise, 0, 255);
      if (bits == 1) {
        // Only dark pixels set a bit, the leftmost pixel in the highest one. Light pixels write
        // nothing, so the row has to start as zeros.
        if (value < 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else if (bits == 8) {
        row[x] = static_cast<uint8_t>(value);
      } else {
        // Outside the photograph the three bytes are equal, so the page is grey there; only the
        // photograph has colour.
        row[3 * x] = static_cast<uint8_t>(value);
        row[3 * x + 1] = static_cast<uint8_t>(photo ? 255 - value : value);
        row[3 * x + 2] = static_cast<uint8_t>(photo ? value / 2 + 60 : value);
      }
    }
  }
  return b;
}

// Gives -1 when the file cannot be examined, and the file_bytes counter then shows -1.
int64_t file_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The file is written once before the loop, so only loading and freeing are measured. A failed
// save ends the benchmark before any pass.
void load_file(benchmark::State &state, int32_t bits, int32_t format, const char *name) {
  const std::string path = folder() + "/" + name;
  if (imaging_save(path.c_str(), &page(bits), format, 29) != IMAGING_OK) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    Bitmap b;
    // Initialised before the load, so that bitmap_free_image also gets a defined bitmap when the
    // load fails.
    bitmap_init(&b);
    if (imaging_load(path.c_str(), &b, 0, 0, nullptr) != IMAGING_OK) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(b.data);
    bitmap_free_image(&b);
  }
  state.counters["file_bytes"] = static_cast<double>(file_size(path));
}

void BM_LoadGroup4Tiff(benchmark::State &state) {
  load_file(state, 1, IMAGING_FORMAT_TIFF_BILEVEL, "g4.tif");
}
void BM_LoadGreyTiff(benchmark::State &state) { load_file(state, 8, IMAGING_FORMAT_TIFF, "grey.tif"); }
void BM_LoadColourJpeg(benchmark::State &state) {
  load_file(state, 24, IMAGING_FORMAT_JPEG, "colour.jpg");
}

// The working raster of a page from the bilevel page.
void make_working_page() {
  // Clearing the document first drops the pages of an earlier benchmark, so the callers can name
  // the new page's working image by index 0.
  document_clear();
  const int32_t n = page_list_append();
  document_state().page_list.current_page = n;
  document_state().page_list.pages[n].requested_resolution = 300;
  const Bitmap &b = page(1);
  // The raster is created with the bitmap's own row length, since raster_put_row is given a
  // pointer to each row and no length.
  document_state().working_raster = raster_create(300, kWidth, kHeight, b.bytes_per_line);
  for (int32_t y = 0; y < kHeight; ++y)
    raster_put_row(document_state().working_raster, y, b.data + static_cast<size_t>(y) * b.bytes_per_line);
}

void BM_WorkingImageWrite(benchmark::State &state) {
  make_working_page();
  for (auto _ : state)
    if (save_working_image() != 0) state.SkipWithError("save failed");
  char name[TEMP_NAME_CAPACITY];
  temp_name_working(name, 0);
  state.counters["file_bytes"] = static_cast<double>(file_size(name));
}

void BM_WorkingImageRead(benchmark::State &state) {
  make_working_page();
  // Saved once outside the measured loop, so that there is a file for load_working_image to read.
  save_working_image();
  for (auto _ : state)
    if (load_working_image(0) != 0) state.SkipWithError("load failed");
}

// Saving and loading are measured together, and each pass writes to the same path.
void BM_PageFileRoundTripColour(benchmark::State &state) {
  const std::string path = folder() + "/page.cmp";
  for (auto _ : state) {
    if (imaging_save(path.c_str(), &page(24), IMAGING_FORMAT_PAGE_FILE, 0) != IMAGING_OK)
      state.SkipWithError("save failed");
    Bitmap b;
    bitmap_init(&b);
    if (imaging_load(path.c_str(), &b, 0, 0, nullptr) != IMAGING_OK) state.SkipWithError("load failed");
    bitmap_free_image(&b);
  }
  state.counters["file_bytes"] = static_cast<double>(file_size(path));
}

BENCHMARK(BM_LoadGroup4Tiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGreyTiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadColourJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkingImageWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkingImageRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFileRoundTripColour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
