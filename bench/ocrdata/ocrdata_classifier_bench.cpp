// The classifier's speed on the generated LATIN data: letters, digits and signs of the held-out
// faces (fonts the data was not made from) at 22 to 58 pixels an em, classified with classify_char
// as line recognition asks (mode 0x1D, budget 2, grid 30 x 24). Reported: images per second
// (items_per_second), the share read right (top1), and the reference shapes the tree walks list
// per image (the distance stage's work). The load benchmark times what a program's start pays for
// the script: the LATIN data loaded (records decoded, trees read and ordered), locked and prepared
// for English.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/ocr_data.h"
#include "tools/ocrdata/evaluate.h"
#include "tools/ocrdata/labels.h"

namespace {

int quiet(int, int, int) { return 0; }

struct Data {
  OcrData *set = nullptr;
  std::vector<uint8_t> allowed;
  std::vector<ocrdata::TestImage> images;
  double compared = 0;
};

Data &data() {
  static Data d = [] {
    Data out;
    engine_set_error_handler(quiet);
    std::vector<ocrdata::FaceInfo> faces;
    if (!ocrdata::load_manifest(std::string(QUILLORA_SOURCE_DIR) + "/tools/ocrdata/fonts.tsv", faces, nullptr)) return out;
    out.set = ocrdata_load("LATIN", host_open, host_close, host_read);
    if (out.set == nullptr || ocrdata_lock(out.set) != 0) return out;
    out.allowed = ocrdata::allowed_table(ocrdata::RES_LATIN);
    if (!ocrdata::prepare_for(out.set, out.allowed)) return out;
    out.images = ocrdata::held_out_images(ocrdata::RES_LATIN, faces, {22, 30, 42, 50, 58}, 7);
    long listed = 0;
    for (const auto &t : out.images) listed += ocrdata::compared_shapes(out.set, t.image);
    out.compared = out.images.empty() ? 0.0 : static_cast<double>(listed) / static_cast<double>(out.images.size());
    return out;
  }();
  return d;
}

void BM_ClassifyLatinHeldOut(benchmark::State &state) {
  Data &d = data();
  if (d.set == nullptr || d.images.empty()) {
    state.SkipWithError("the LATIN data or the held-out fonts are missing");
    return;
  }
  long right = 0, total = 0;
  for (auto _ : state) {
    for (const auto &t : d.images) {
      const ClassifierResult r = ocrdata::classify(d.set, t.image);
      right += r.count > 0 && ocrdata::reads_as(r.codes[r.slot[0]], t.truth) && r.codes[r.slot[0] + 1] == 0;
      ++total;
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(total);
  state.counters["top1"] = benchmark::Counter(total > 0 ? static_cast<double>(right) / total : 0.0);
  state.counters["shapes_listed"] = benchmark::Counter(d.compared);
}

BENCHMARK(BM_ClassifyLatinHeldOut)->Unit(benchmark::kMillisecond);

void BM_LoadLatin(benchmark::State &state) {
  engine_set_error_handler(quiet);
  std::vector<uint8_t> allowed = ocrdata::allowed_table(ocrdata::RES_LATIN);
  long shapes = 0;
  for (auto _ : state) {
    OcrData *set = ocrdata_load("LATIN", host_open, host_close, host_read);
    if (set == nullptr || ocrdata_lock(set) != 0 || !ocrdata::prepare_for(set, allowed)) {
      if (set != nullptr) ocrdata_free(set);
      state.SkipWithError("the LATIN data could not be loaded");
      return;
    }
    shapes = 0;
    for (int g = 0; g < ocrdata_group_count(set); ++g) shapes += group_shape_count(ocrdata_group(set, g)->data);
    ocrdata_free(set);
  }
  state.counters["shapes"] = benchmark::Counter(static_cast<double>(shapes));
}

BENCHMARK(BM_LoadLatin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
