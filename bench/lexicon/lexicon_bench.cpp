// Dictionary speed: a session's English dictionary loaded from the build's data folder, and
// lex_lookup_word over the words the generator kept (every 16th, mixed with misses).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/interface/lyn832.h"
#include "engine/interface/pp_binding.h"
#include "engine/lexicon/lex_lookup.h"

namespace {

const std::string kData = std::string(QUILLORA_BINARY_DIR) + "/data/";

std::vector<std::vector<uint16_t>> kept_words(const char *code, int every) {
  std::ifstream in(std::string(QUILLORA_BINARY_DIR) + "/tools/ytr/kept/" + code + ".kept");
  std::vector<std::vector<uint16_t>> words;
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n % every != 0) continue;
    std::vector<uint16_t> w;
    // Without a tab find returns npos, and npos + 1 wraps to 0, so the whole line is taken.
    for (size_t i = line.find('\t') + 1; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      // Bytes of 0x80 and above are left out, so in UTF-8 text an accented letter vanishes: "café"
      // becomes "caf".
      if (c < 0x80) w.push_back(c);
    }
    w.push_back(0);
    words.push_back(w);
  }
  return words;
}

// The session is opened once outside the loop; an iteration times creating and freeing the
// language.
void BM_LoadEnglish(benchmark::State &state) {
  EngineSession *s = lyn7_init(nullptr, kData.c_str(), nullptr, nullptr, nullptr);
  for (auto _ : state) {
    PpSession *ls = pp_language_create(s, 1);
    benchmark::DoNotOptimize(ls);
    pp_language_free(s, ls);
  }
  lyn7_upset();
}
BENCHMARK(BM_LoadEnglish)->Unit(benchmark::kMillisecond);

void BM_LookupEnglish(benchmark::State &state) {
  EngineSession *s = lyn7_init(nullptr, kData.c_str(), nullptr, nullptr, nullptr);
  PpSession *ls = pp_language_create(s, 1);
  const auto words = kept_words("eng", 16);
  size_t i = 0, found = 0;
  for (auto _ : state) {
    uint8_t score = 0;
    const auto &w = words[i++ % words.size()];
    // A total over all iterations, so it grows with their number; divided by the iterations it
    // gives the share of hits.
    found += lex_lookup_word(ls, w.data(), &score) > 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["found"] = static_cast<double>(found);
  // The language goes first, since freeing it takes the session.
  pp_language_free(s, ls);
  lyn7_upset();
}
BENCHMARK(BM_LookupEnglish);

}  // namespace

BENCHMARK_MAIN();
