// shape_find over a page of one font: a few thousand characters drawn from some dozens of
// glyphs, each copy with a little scanning noise on its stroke edges, so that shapes recur. Every
// character is looked up; a character without a shape is entered as a new one (shape_add), as
// line recognition does. The rate is characters per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/interface/host_services.h"
#include "engine/recognition/shape_tree.h"

namespace {

struct Character {
  int rows, width;
  std::vector<uint32_t> bits;
  int glyph;
};

uint32_t g_state = 12345;
int next(int n) {
  g_state = g_state * 1103515245u + 12345u;
  return static_cast<int>((g_state >> 8) % static_cast<uint32_t>(n));
}

void set(Character &c, int y, int x) {
  if (y < 2 || y >= c.rows - 2 || x < 0 || x >= c.width) return;
  c.bits[y * ((c.width + 31) / 32) + x / 32] |= 1u << (31 - x % 32);
}

bool ink(const Character &c, int y, int x) {
  if (y < 0 || y >= c.rows || x < 0 || x >= c.width) return false;
  return (c.bits[y * ((c.width + 31) / 32) + x / 32] >> (31 - x % 32)) & 1u;
}

// A glyph of three thick strokes in a box of the font's size (x-height or cap-height letters).
Character make_glyph(int id) {
  Character c;
  const int height = id % 3 == 0 ? 30 : 22;
  c.width = 14 + id % 9;
  c.rows = height + 4;
  c.bits.assign(static_cast<size_t>(c.rows) * ((c.width + 31) / 32), 0);
  c.glyph = id;
  for (int s = 0; s < 3; ++s) {
    const int x0 = next(c.width), y0 = next(height), x1 = next(c.width), y1 = next(height);
    const int steps = 2 * (std::abs(x1 - x0) + std::abs(y1 - y0)) + 1;
    for (int k = 0; k <= steps; ++k)
      for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
          set(c, 2 + std::clamp(y0 + (y1 - y0) * k / steps + a, 0, height - 1),
              std::clamp(x0 + (x1 - x0) * k / steps + b, 0, c.width - 1));
  }
  return c;
}

// A printed copy: one in three copies gets an ink pixel added at a stroke edge.
Character print(const Character &g) {
  Character c = g;
  if (next(3) != 0) return c;
  for (int tries = 0; tries < 50; ++tries) {
    const int y = 2 + next(c.rows - 4), x = next(c.width);
    if (!ink(c, y, x) && (ink(c, y, x - 1) || ink(c, y, x + 1))) {
      set(c, y, x);
      break;
    }
  }
  return c;
}

std::vector<Character> make_page(int glyphs, int characters) {
  std::vector<Character> font;
  for (int i = 0; i < glyphs; ++i) font.push_back(make_glyph(i));
  std::vector<Character> page;
  for (int i = 0; i < characters; ++i) page.push_back(print(font[next(glyphs)]));
  return page;
}

CandidateRecord reading(int glyph) {
  CandidateRecord c{};
  c.count = 1;
  c.codes[0] = static_cast<uint16_t>('A' + glyph % 26);
  c.score[0] = 20;
  c.run = 12;
  return c;
}

void BM_ShapeFindPage(benchmark::State &state) {
  const int characters = static_cast<int>(state.range(0));
  const std::vector<Character> page = make_page(70, characters);
  const MemCallbacks mem = engine_mem_callbacks();
  ShapeBase *base = shapebase_create(&mem);
  long shapes = 0;
  for (auto _ : state) {
    shapebase_clear(base);
    shapebase_page_open(base, nullptr);
    for (const Character &c : page) {
      CandidateRecord cell{};
      cell.score[0] = 255;
      cell.run = 12;
      int shape = -1;
      shape_find(base, c.bits.data(), c.rows, c.width, 0, &cell, &shape);
      if (shape < 0) {
        cell = reading(c.glyph);
        shape_add(base, c.bits.data(), c.rows, c.width, 0, &cell, &shape);
      }
    }
    int n = 0;
    directory_count(base, &n);
    shapes = n;
    shapebase_page_close(base, nullptr);
  }
  shapebase_destroy(&mem, base);
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(characters) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
  state.counters["shapes"] = static_cast<double>(shapes);
}
BENCHMARK(BM_ShapeFindPage)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
