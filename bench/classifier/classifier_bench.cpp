// The classifier's speed on a large group. A 30 x 24 group of 3,000 reference shapes (drawn
// letters and marks of many sizes, stroke weights and slants, normalised as the classifier does)
// is packed with a flat tree (every shape compared) and with a clustered tree (the walk prunes);
// 2,000 character images drawn the same way with other seeds, some of them with noise, are
// classified with classify_char. Reported: images per second (items_per_second), the share of
// images with candidates, of first candidates equal to the flat tree's, and of right readings.
// The scorer keeps recent answers, so after the first pass these mostly measure its look-up; the
// distance benchmark lists 400 shapes for each image and calls group_vote, which keeps nothing,
// as degraded print does when its walk lists some hundreds of shapes. The walk benchmarks time the
// tree walk alone, by cost vector and by position masks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/host_services.h"
#include "engine/interface/lyn832.h"
#include "engine/recognition/bit_planes.h"
#include "engine/recognition/classifier.h"
#include "engine/recognition/glyph_normalize.h"
#include "engine/recognition/group_scoring.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/tests/classifier_test_data.h"

namespace {

constexpr int kShapes = 3000;
constexpr int kImages = 2000;
constexpr char kGlyphs[] = {'o', 'c', 'e', 'n', 'l', '^', 'v', '#', ':', '`'};

int quiet_errors(int, int, int) { return 0; }

// A drawn character of random size, stroke and slant that the 30 x 24 group takes.
ctest::Image random_glyph(std::mt19937 &rng, char *label) {
  std::uniform_real_distribution<double> stroke(0.1, 0.3), slant(-0.3, 0.3);
  for (;;) {
    const char g = kGlyphs[rng() % sizeof kGlyphs];
    const int h = 24 + static_cast<int>(rng() % 25), w = 14 + static_cast<int>(rng() % 27);
    ctest::Image im = ctest::glyph(g, h, w, stroke(rng), slant(rng));
    ShapeGroup group{};
    group.height = 30;
    group.width = 24;
    if (im.h < 8 || !group_fits(im.h, im.w, 30, 24, &group) || 10 * im.w > 21 * im.h) continue;
    *label = g;
    return im;
  }
}

struct Data {
  OcrData *flat = nullptr, *clustered = nullptr;
  std::vector<ctest::Image> images;
  std::vector<uint16_t> flat_best;  // the flat tree's first code for every image (0: none)
  std::vector<uint16_t> labels;     // what every image shows
};

ClassifierResult classify(OcrData *set, const ctest::Image &im) {
  ClassifierSettings s{};
  s.flags = 0x0D;
  s.budget = 2;
  s.resolution = 300;
  ClassifierResult r;
  classifier_result_clear(&r);
  classify_char(set, &s, 30, 24, im.data(), im.h, im.w, &r);
  return r;
}

uint16_t best_code(const ClassifierResult &r) { return r.count > 0 ? r.codes[r.slot[0]] : 0; }

OcrData *load(const ocrpack::Container &c, const char *name) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ocrpack::pack(c, bytes, nullptr, &error)) {
    std::fprintf(stderr, "pack: %s\n", error.c_str());
    return nullptr;
  }
  resource_register("OCR", name, bytes.data(), bytes.size());
  OcrData *set = ocrdata_load(name, host_open, host_close, host_read);
  resource_unregister("OCR", name);
  if (set != nullptr) ocrdata_lock(set);
  return set;
}

Data &data() {
  static Data d = [] {
    Data out;
    lyn7_init(nullptr, "", nullptr, quiet_errors, nullptr);
    std::mt19937 rng(2024);
    ocrpack::Section section;
    for (int i = 0; i < kShapes; ++i) {
      char label = 0;
      const ctest::Image im = random_glyph(rng, &label);
      std::string text(1, label);
      if (label == '#') text = "X";
      section.shapes.push_back(ctest::reference(text, im, 30, 24, static_cast<uint8_t>(1 + rng() % 3)));
    }
    ocrpack::Container c;
    c.tables = 9;
    c.trailer = std::vector<uint8_t>(9 * 1280, 0);
    c.sections.push_back(section);
    out.flat = load(c, "BENCHFLAT");
    c.sections[0].trees.push_back(ctest::clustered_tree(section.shapes, 30, 24));
    out.clustered = load(c, "BENCHTREE");
    std::mt19937 other(7);
    for (int i = 0; i < kImages; ++i) {
      char label = 0;
      ctest::Image im = random_glyph(other, &label);
      out.labels.push_back(label == '#' ? 'X' : label);
      if (i % 4 == 0)
        for (int k = 0; k < 5; ++k) {
          const int r = static_cast<int>(other() % im.h), col = static_cast<int>(other() % im.w);
          im.set(r, col, !im.at(r, col));
        }
      out.images.push_back(im);
    }
    if (out.flat != nullptr)
      for (const ctest::Image &im : out.images) out.flat_best.push_back(best_code(classify(out.flat, im)));
    return out;
  }();
  return d;
}

void classify_all(benchmark::State &state, OcrData *set) {
  if (set == nullptr) {
    state.SkipWithError("the data did not load");
    return;
  }
  const auto &images = data().images;
  const auto &flat_best = data().flat_best;
  const auto &labels = data().labels;
  long found = 0, agree = 0, right = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < images.size(); ++i) {
      const ClassifierResult r = classify(set, images[i]);
      found += r.count > 0;
      agree += i < flat_best.size() && best_code(r) == flat_best[i];
      right += best_code(r) == labels[i];
      benchmark::DoNotOptimize(r);
    }
  }
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(images.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(images.size()));
  state.counters["with_candidates"] = benchmark::Counter(static_cast<double>(found) / total);
  state.counters["top1_as_flat"] = benchmark::Counter(static_cast<double>(agree) / total);
  state.counters["top1_right"] = benchmark::Counter(static_cast<double>(right) / total);
}

// Every image normalised to the group with its second plane (degraded print), and a walk listing
// 400 shapes spread over the group, tree cost 0; the distances counted in the form of the
// argument (GROUP_COUNTS_*), where the processor has it.
void BM_GroupDistancesDegraded(benchmark::State &state) {
  struct BestCounts {
    ~BestCounts() { group_vote_counts(-1); }
  } best_counts;
  if (group_vote_counts(static_cast<int>(state.range(0))) < 0) {
    state.SkipWithError("this processor lacks the form");
    return;
  }
  OcrData *set = data().flat;
  ShapeGroup *group = set != nullptr && ocrdata_group_count(set) > 0 ? ocrdata_group(set, 0) : nullptr;
  if (group == nullptr || group->data == nullptr) {
    state.SkipWithError("the data did not load");
    return;
  }
  const int H = group->height, W = group->width, listed = 400;
  std::vector<std::vector<uint32_t>> planes;
  for (const ctest::Image &im : data().images) {
    std::vector<uint32_t> p(4 * H, 0);
    if (normalise_to_group(im.data(), im.h, im.w, p.data(), H, W) != 0 ||
        plane_second_degraded(p.data(), H, W, p.data() + H) != 0) {
      state.SkipWithError("an image did not normalise");
      return;
    }
    planes.push_back(std::move(p));
  }
  std::vector<int32_t> walk(1 + 2 * listed, 0);
  walk[0] = listed;
  for (int i = 0; i < listed; ++i) walk[1 + 2 * i] = (i * 7) % kShapes;
  std::vector<uint32_t> votes(GROUP_VOTES * static_cast<size_t>(group_string_count(group->data)));
  std::vector<int32_t> distances(listed);
  const uint32_t *table = confidence_table(1);
  for (auto _ : state) {
    for (const std::vector<uint32_t> &p : planes) {
      std::fill(votes.begin(), votes.end(), 0u);
      group_vote(group->data, p.data(), H, W, walk.data(), table, 1, votes.data(), distances.data());
      benchmark::DoNotOptimize(distances.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(planes.size()));
}

// Every image's four planes against the clustered tree, walked with group_costs' vector or with
// the position masks (the classifier's choice where the processor has them), at the budget of
// normal print (2) and of degraded print (5); the listed leaves are the same.
void tree_walks(benchmark::State &state, bool masks) {
  OcrData *set = data().clustered;
  ShapeGroup *group = set != nullptr && ocrdata_group_count(set) > 0 ? ocrdata_group(set, 0) : nullptr;
  GroupTree *tree = group != nullptr && group->data != nullptr ? group_tree(group->data) : nullptr;
  if (tree == nullptr) {
    state.SkipWithError("the data did not load");
    return;
  }
  if (masks && tree->walk_mask_vectors == 0) {
    state.SkipWithError("no position masks on this processor");
    return;
  }
  const int H = group->height, W = group->width, budget = static_cast<int>(state.range(0));
  std::vector<std::vector<uint32_t>> planes;
  for (const ctest::Image &im : data().images) {
    std::vector<uint32_t> p(4 * H, 0);
    if (normalise_to_group(im.data(), im.h, im.w, p.data(), H, W) != 0 ||
        plane_solid_3x3(p.data(), H, W, p.data() + 2 * H) != 0 ||
        plane_solid_pairs(p.data(), H, W, p.data() + 3 * H) != 0) {
      state.SkipWithError("an image did not normalise");
      return;
    }
    planes.push_back(std::move(p));
  }
  std::vector<int32_t> costs(2 * static_cast<size_t>(H) * W), walk(1 + 2 * static_cast<size_t>(tree->leaf_count));
  long listed = 0;
  for (auto _ : state) {
    for (const std::vector<uint32_t> &p : planes) {
      if (masks) {
        listed += group_tree_walk_planes(tree, p.data(), H, W, budget, walk.data());
      } else {
        group_costs(p.data(), H, W, costs.data());
        listed += group_tree_walk(tree, costs.data(), budget, walk.data());
      }
      benchmark::DoNotOptimize(walk.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(planes.size()));
  const double walks = static_cast<double>(state.iterations()) * static_cast<double>(planes.size());
  state.counters["listed"] = benchmark::Counter(static_cast<double>(listed) / walks);
}

void BM_TreeWalkByCosts(benchmark::State &state) { tree_walks(state, false); }
void BM_TreeWalkByMasks(benchmark::State &state) { tree_walks(state, true); }

void BM_ClassifyFlatTree(benchmark::State &state) { classify_all(state, data().flat); }
void BM_ClassifyClusteredTree(benchmark::State &state) { classify_all(state, data().clustered); }

BENCHMARK(BM_ClassifyFlatTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyClusteredTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupDistancesDegraded)
    ->Arg(GROUP_COUNTS_TABLE)
    ->Arg(GROUP_COUNTS_WORD_INSTRUCTION)
    ->Arg(GROUP_COUNTS_HALF_WIDE)
    ->Arg(GROUP_COUNTS_WIDE_BYTES)
    ->Arg(GROUP_COUNTS_WIDE_INSTRUCTION)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeWalkByCosts)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeWalkByMasks)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
