// Line recognition over a line of body text: pieces, words, segmentation lattices, recognition of
// every cell and the word path search. The data holds the text's letters rendered alone with the
// same font at the same size, normalised to the whole-character groups. "Classifier" reads every
// character with the classifier (no shape base); "ShapeBase" keeps one shape base page for all
// iterations, so that from the second line on the characters are known shapes. The rate is
// characters per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/host_services.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/recognition/classifier.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/tests/classifier_test_data.h"
#include "engine/recognition/tests/ocr_test_data.h"
#include "engine/recognition/tests/rendered_glyph.h"
#include "tests/support/render_text.h"

namespace {

constexpr int kPixels = 36;
const char kText[] = "The quick brown fox jumps over the lazy dog and reads 1234567890 again";

// One section of whole-character groups, the text's letters in every group that takes them.
OcrData *letters_data() {
  quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
  if (!r.ok()) return nullptr;
  const std::vector<std::pair<int, int>> sizes = {{30, 24}, {30, 32}, {30, 16}, {30, 12}, {10, 16}, {10, 8}, {10, 4}};
  std::map<std::pair<int, int>, std::vector<ocrpack::Shape>> groups;
  std::vector<std::pair<int, int>> order;
  std::set<char> seen;
  for (const char *p = kText; *p != 0; ++p) {
    if (*p == ' ' || !seen.insert(*p).second) continue;
    const ctest::Image im = ctest::rendered_glyph(r, std::string(1, *p));
    for (const auto &[H, W] : sizes) {
      ShapeGroup g{};
      g.height = static_cast<int16_t>(H);
      g.width = static_cast<int16_t>(W);
      if (!group_fits(im.h, im.w, 30, 24, &g) || im.h > 4 * H || im.w > 4 * W) continue;
      if (groups.find({H, W}) == groups.end()) order.emplace_back(H, W);
      groups[{H, W}].push_back(ctest::shape_of_rows(std::string(1, *p), ctest::normalised(im, H, W), H, W, 3));
    }
  }
  ocrpack::Container c;
  ocrpack::Section s;
  for (const auto &key : order)
    for (const auto &shape : groups[key]) s.shapes.push_back(shape);
  c.sections.push_back(std::move(s));
  c.tables = 9;
  c.trailer = ocrtest::zero_trailer(9);
  return ocrtest::load(c);
}

struct Line {
  int rows = 0, words = 0, width = 0, characters = 0;
  std::vector<uint32_t> bits;
};

Line rendered_line() {
  const quillora_test::BilevelImage im = quillora_test::render_text_line(quillora_test::font_file(), kPixels, kText);
  Line l;
  l.rows = im.height();
  l.width = im.width();
  l.words = (im.width() + 31) / 32;
  l.bits.assign(static_cast<size_t>(l.rows) * l.words, 0);
  for (int y = 0; y < l.rows; ++y)
    for (int x = 0; x < l.width; ++x)
      if (im.pixel(x, y)) l.bits[static_cast<size_t>(y) * l.words + (l.words - 1 - x / 32)] |= 0x80000000u >> (x % 32);
  for (const char *p = kText; *p != 0; ++p) l.characters += *p != ' ';
  return l;
}

int count(void *context, int, int, int, int, int, int, int) {
  ++*static_cast<int *>(context);
  return 0;
}

void run(benchmark::State &state, bool with_base) {
  static uint8_t allowed[1280] = {};
  for (int c = 33; c < 127; ++c) allowed[c] = 1;
  OcrData *data = letters_data();
  if (data == nullptr || ocrdata_prepare(data, allowed) != 0 || ocrdata_lock(data) != 0) {
    state.SkipWithError("no recognition data (font missing?)");
    return;
  }
  const Line line = rendered_line();
  const MemCallbacks mem = engine_mem_callbacks();
  ShapeBase *base = with_base ? shapebase_create(&mem) : nullptr;
  if (base != nullptr) shapebase_page_open(base, nullptr);
  RecognitionParams params{};
  params.ocr_data = data;
  params.allowed = allowed;
  params.resolution = 300;
  params.pitch_kind = PITCH_KIND_PROPORTIONAL;
  params.shape_base = base;
  int delivered = 0;
  std::vector<uint32_t> bits = line.bits;
  for (auto _ : state) {
    delivered = 0;
    recognise_line(&mem, count, &delivered, &params, nullptr, bits.data(), line.rows, line.words, 0, line.width);
  }
  if (base != nullptr) {
    shapebase_page_close(base, nullptr);
    shapebase_destroy(&mem, base);
  }
  ocrdata_unlock(data);
  ocrdata_free(data);
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(line.characters) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["delivered"] = delivered;
}

void BM_LineClassifier(benchmark::State &state) { run(state, false); }
void BM_LineShapeBase(benchmark::State &state) { run(state, true); }
BENCHMARK(BM_LineClassifier)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineShapeBase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
