// window_images_bench: the whole page through the region encoder (A4 at 300 dpi: bilevel to
// Group 4, colour to JPEG at the default quality factor), and one searchable-PDF page (kind 26)
// through the formatting library's entry points and libpdfsmith.so, with a line of 40 words and
// no recognition.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fermata/format_api.h"
#include "platform/imaging/region_encode.h"

namespace {

// Times two paths over the same synthetic page: encoding the full page as an image, and writing a
// searchable PDF through the formatting interface. Both take their bitmap from page_of, which
// draws it once per depth and keeps it. In the PDF path the formatter is given a hand-built word
// stream and three callbacks that supply the page image, the character codes and the character
// boxes.
constexpr int kWidth = 2480, kHeight = 3508;

// A page with text-like marks: short black runs on every third row band.
void draw(Bitmap *page) {
  // The fixed seed repeats the same marks on every run with the same C library, which keeps
  // encoded sizes comparable.
  std::srand(3);
  for (int y = 200; y < kHeight - 200; ++y) {
    // Bands are 20 rows high: y = 200 is band 10 and is skipped, while rows 240 to 259 are band 12
    // and are drawn.
    if ((y / 20) % 3 != 0) continue;
    uint8_t *row = page->data + static_cast<size_t>(y) * page->bytes_per_line;
    for (int x = 200; x < kWidth - 200; x += 1 + std::rand() % 9) {
      if (page->bits_per_pixel == 1) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      else for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(std::rand());
    }
  }
}

// The depth is the index into the static array, so it must lie in 0..24. The bitmap stays owned
// here; callers must not free it.
Bitmap *page_of(int bits) {
  static Bitmap pages[25];
  Bitmap &b = pages[bits];
  if (!b.allocated) {
    bitmap_init(&b);
    bitmap_create(&b, kWidth, kHeight, bits);
    if (bits == 24) std::fill(b.data, b.data + static_cast<size_t>(b.bytes_per_line) * kHeight, 0xFF);
    draw(&b);
  }
  return &b;
}

// Five x, y pairs, the last repeating the first to close the outline; the corners are the last
// pixels, 2479 and 3507.
const int32_t kPoints[] = {0, 0, kWidth - 1, 0, kWidth - 1, kHeight - 1, 0, kHeight - 1, 0, 0};

void BM_FullPageImage(benchmark::State &state) {
  Bitmap *page = page_of(static_cast<int>(state.range(0)));
  RegionImage image = {};
  for (auto _ : state) {
    if (region_encode(&image, page, kPoints, 5, 1, 1, REGION_DEFAULT_QUALITY, 300) != IMAGING_OK)
      state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(image.data);
  }
  state.counters["bytes"] = image.size;
  region_image_free(&image);
}
BENCHMARK(BM_FullPageImage)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

RegionImage g_image;
// Hands out a pointer into g_image rather than a copy, so g_image has to stay alive while the job
// uses it; the benchmark frees it only after its loop.
int page_image(intptr_t, int32_t *kind, void **data, int32_t *size, int32_t *height, int32_t *width,
               int32_t reduction) {
  region_encode(&g_image, page_of(1), kPoints, 5, 1, reduction, REGION_DEFAULT_QUALITY, 300);
  *kind = g_image.kind;
  *data = g_image.data;
  *size = g_image.size;
  *height = g_image.height;
  *width = g_image.width;
  return 1;
}
int read_one(int index, uint16_t *codes) {
  codes[0] = static_cast<uint16_t>('a' + index % 26);
  codes[1] = 0;
  return 1;
}
// Boxes are 20 wide at a pitch of 25, so the last one, index 79, spans 2175 to 2195 and stays on
// the page.
int read_box(int index, int16_t *box) {
  box[0] = static_cast<int16_t>(200 + index * 25);
  box[1] = 300;
  box[2] = static_cast<int16_t>(box[0] + 20);
  box[3] = 340;
  return 1;
}

void BM_SearchablePdfPage(benchmark::State &state) {
  std::vector<uint16_t> words = {0x9600, 0x9B00, 0xA204, 200, 300, 2300, 340};
  // Indices 0 to 79 go in with 0x9501 after each odd one, making 40 pairs.
  for (int i = 0; i < 80; ++i) {
    words.push_back(static_cast<uint16_t>(i));
    if (i % 2 == 1) words.push_back(0x9501);
  }
  words.push_back(0x8100);
  // The length goes in front twice, so it can be written only once the words are complete: 7 + 80
  // + 40 + 1 = 128.
  std::vector<uint16_t> stream = {static_cast<uint16_t>(words.size()), static_cast<uint16_t>(words.size())};
  stream.insert(stream.end(), words.begin(), words.end());
  const std::string out = std::string(QUILLORA_BINARY_DIR) + "/bench_searchable.pdf";
  const std::string folder = std::string(QUILLORA_BINARY_DIR) + "/pdf/";
  for (auto _ : state) {
    const int job = Format_InitAPI();
    Format_API_SetParam(job, 100, 0);
    // Parameters carry bare addresses as integers, so stream, out and folder are declared outside
    // the loop and outlive every job.
    Format_API_SetParam(job, 1, reinterpret_cast<intptr_t>(stream.data()));
    Format_API_SetParam(job, 2, reinterpret_cast<intptr_t>(out.c_str()));
    Format_API_SetParam(job, 3, 26);
    Format_API_SetParam(job, 4, 0x117FE);
    Format_API_SetParam(job, 5, kWidth);
    Format_API_SetParam(job, 6, kHeight);
    Format_API_SetParam(job, 7, 300);
    Format_API_SetParam(job, 8, reinterpret_cast<intptr_t>(folder.c_str()));
    Format_API_SetParam(job, 24, reinterpret_cast<intptr_t>(page_image));
    Format_API_SetParam(job, 20, reinterpret_cast<intptr_t>(read_one));
    Format_API_SetParam(job, 21, reinterpret_cast<intptr_t>(read_box));
    Format_API_Process(job);
    // SkipWithError does not leave the loop body, so the job is still closed after a failed write.
    if (Format_API_Write(job) < 0) state.SkipWithError("write failed");
    Format_CloseAPI(job);
  }
  std::remove(out.c_str());
  region_image_free(&g_image);
}
BENCHMARK(BM_SearchablePdfPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
