// The path search of one degraded word: a lattice of 12 stretches in which every stretch and every
// merge of two or three reads as eight letters of either case, scored against eight geometry
// records for all letters, searched twice as a word's segmentation does (the span's best score, then the
// word's reading). "Scored" computes every case choice; "Remembered" keeps the word's case
// choices in the path search's memo. The rate is searches per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/host_services.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/ocr_test_data.h"
#include "engine/recognition/word_path.h"

namespace {

constexpr int kStretches = 12;
constexpr int kRows = 70;

constexpr int kGeometryRecords = 8;  // fonts of the data set

// Geometry of every letter in kGeometryRecords records of three tables after the six common ones:
// ascenders, x-height letters, descenders and capitals, a little different in every record.
OcrData *letters_geometry() {
  ocrpack::Container c;
  c.tables = 6 + 3 * kGeometryRecords;
  c.trailer = ocrtest::zero_trailer(c.tables);
  auto geometry = [&](int record, int code, int e1, int e2, int w) {
    const int v[3] = {e1, e2, w};
    for (int k = 0; k < 3; ++k)
      c.trailer[static_cast<size_t>(6 + 3 * record + k) * 1280 + code] = static_cast<uint8_t>(static_cast<int8_t>(v[k]));
  };
  const std::string ascenders = "bdfhklt", descenders = "gjpqy";
  for (int r = 0; r < kGeometryRecords; ++r)
    for (int code = 'a'; code <= 'z'; ++code) {
      const bool up = ascenders.find(static_cast<char>(code)) != std::string::npos;
      const bool down = descenders.find(static_cast<char>(code)) != std::string::npos;
      geometry(r, code, (up ? 66 : 42) + r, down ? 18 + r / 2 : 0, 40);
      geometry(r, code - 'a' + 'A', 62 + r, 0, 50);
    }
  return ocrtest::load(c);
}

// A cell's eight readings: letters picked from its position, both cases, rising scores.
std::vector<lattice::Reading> readings(int at, int span) {
  std::vector<lattice::Reading> out;
  for (int k = 0; k < 8; ++k) {
    const char16_t letter = static_cast<char16_t>('a' + (at * 7 + span * 5 + k * 3) % 26);
    out.emplace_back(std::u16string(1, k % 3 == 2 ? static_cast<char16_t>(letter - 'a' + 'A') : letter),
                     20 + 15 * k + 10 * span);
  }
  return out;
}

void run(benchmark::State &state, bool remembered) {
  static uint8_t allowed[1280] = {};
  for (int c = 33; c < 127; ++c) allowed[c] = 1;
  OcrData *data = letters_geometry();
  if (data == nullptr || ocrdata_prepare(data, allowed) != 0 || ocrdata_lock(data) != 0) {
    state.SkipWithError("no recognition data");
    return;
  }
  const MemCallbacks mem = engine_mem_callbacks();
  lattice::Lattice l(mem, kRows);
  std::vector<int> columns;
  for (int i = 0; i <= kStretches; ++i) columns.push_back(10 * i);
  const std::vector<int> cut = l.add_cuts(columns, 0);
  for (int i = 0; i < kStretches; ++i)
    for (int span = 1; span <= 3 && i + span <= kStretches; ++span)
      l.add_cell(cut[i], cut[i + span], readings(i, span), (i * 13) % 25, 65);
  int score = 0;
  for (auto _ : state) {
    if (remembered) path_case_memo_open();
    for (int pass = 0; pass < 2; ++pass) {
      if (span_best_score(&mem, data, l.cuts, cut[0], l.cells, &score) != 0) {
        state.SkipWithError("the search failed");
        break;
      }
    }
    if (remembered) path_case_memo_close();
    benchmark::DoNotOptimize(score);
  }
  ocrdata_unlock(data);
  ocrdata_free(data);
  state.counters["searches/s"] = benchmark::Counter(2.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_WordPathScored(benchmark::State &state) { run(state, false); }
void BM_WordPathRemembered(benchmark::State &state) { run(state, true); }
BENCHMARK(BM_WordPathScored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordPathRemembered)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
