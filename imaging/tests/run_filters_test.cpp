// Run filters: every member against a pixel-by-pixel reference of its definition on random
// bitmaps and rectangles, the documented edge cases, and the memory failure path.
#include <gtest/gtest.h>

#include <functional>

#include "imaging/run_filters.h"
#include "imaging/tests/test_support.h"

using imaging_test::Bitmap;
using imaging_test::ErrorLog;
using imaging_test::Heap;

namespace {

struct Rect {
  int x0, x1, y0, y1;
};

// A line of pixels inside the rectangle: a row, a column or a diagonal, as (x, y) pairs.
using Line = std::vector<std::pair<int, int>>;

std::vector<Line> rows_of(const Rect &r) {
  std::vector<Line> out;
  for (int y = r.y0; y < r.y1; ++y) {
    Line l;
    for (int x = r.x0; x < r.x1; ++x) l.push_back({x, y});
    out.push_back(l);
  }
  return out;
}

std::vector<Line> columns_of(const Rect &r) {
  std::vector<Line> out;
  for (int x = r.x0; x < r.x1; ++x) {
    Line l;
    for (int y = r.y0; y < r.y1; ++y) l.push_back({x, y});
    out.push_back(l);
  }
  return out;
}

// Diagonals in top-to-bottom order: rising x + y = c, falling x - y = c.
std::vector<Line> diagonals_of(const Rect &r, bool rising) {
  std::vector<Line> out;
  const int lo = rising ? r.x0 + r.y0 : r.x0 - (r.y1 - 1);
  const int hi = rising ? (r.x1 - 1) + (r.y1 - 1) : (r.x1 - 1) - r.y0;
  for (int c = lo; c <= hi; ++c) {
    Line l;
    for (int y = r.y0; y < r.y1; ++y) {
      const int x = rising ? c - y : c + y;
      if (x >= r.x0 && x < r.x1) l.push_back({x, y});
    }
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

// Black runs of a line as [start, end) indexes into it, measured on the original image.
std::vector<std::pair<int, int>> black_runs(const Bitmap &b, const Line &l) {
  std::vector<std::pair<int, int>> runs;
  for (size_t i = 0; i < l.size();) {
    if (!b.get(l[i].first, l[i].second)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < l.size() && b.get(l[j].first, l[j].second)) ++j;
    runs.push_back({static_cast<int>(i), static_cast<int>(j)});
    i = j;
  }
  return runs;
}

enum class Op { kGapFill, kDilate, kErode, kDropShort, kDropLong };

Bitmap reference(const Bitmap &in, const std::vector<Line> &lines, Op op, int n) {
  Bitmap out = in;
  for (const Line &l : lines) {
    const auto runs = black_runs(in, l);
    auto paint = [&](int from, int to, bool v) {
      for (int i = from; i < to; ++i) out.set(l[i].first, l[i].second, v);
    };
    const int len = static_cast<int>(l.size());
    for (size_t k = 0; k < runs.size(); ++k) {
      const auto [s, e] = runs[k];
      switch (op) {
        case Op::kGapFill:
          if (k + 1 < runs.size() && runs[k + 1].first - e < n) paint(e, runs[k + 1].first, true);
          break;
        case Op::kDilate:
          paint(s - n > 0 ? s - n : 0, e + n < len ? e + n : len, true);
          break;
        case Op::kErode:
          if (e - s > 2 * n) {
            paint(s, s + n, false);
            paint(e - n, e, false);
          } else {
            paint(s, e, false);
          }
          break;
        case Op::kDropShort:
          if (e - s < n) paint(s, e, false);
          break;
        case Op::kDropLong:
          if (e - s > n) paint(s, e, false);
          break;
      }
    }
  }
  return out;
}

struct Member {
  const char *name;
  RunFilter filter;
  Op op;
  int walk;  // 0 rows, 1 columns, 2 rising, 3 falling
};

const Member kMembers[] = {
    {"smear_rows", smear_rows, Op::kGapFill, 0},
    {"smear_columns", smear_columns, Op::kGapFill, 1},
    {"smear_diagonal_rising", smear_diagonal_rising, Op::kGapFill, 2},
    {"smear_diagonal_falling", smear_diagonal_falling, Op::kGapFill, 3},
    {"smear_runs_horizontal", smear_runs_horizontal, Op::kDilate, 0},
    {"smear_runs_vertical", smear_runs_vertical, Op::kDilate, 1},
    {"erode_rows", erode_rows, Op::kErode, 0},
    {"erode_columns", erode_columns, Op::kErode, 1},
    {"remove_short_runs_rows", remove_short_runs_rows, Op::kDropShort, 0},
    {"remove_short_runs_columns", remove_short_runs_columns, Op::kDropShort, 1},
    {"remove_long_runs_rows", remove_long_runs_rows, Op::kDropLong, 0},
    {"remove_long_runs_columns", remove_long_runs_columns, Op::kDropLong, 1},
};

std::vector<Line> lines_for(int walk, const Rect &r) {
  switch (walk) {
    case 0: return rows_of(r);
    case 1: return columns_of(r);
    case 2: return diagonals_of(r, true);
    default: return diagonals_of(r, false);
  }
}

TEST(RunFilters, EveryMemberMatchesItsDefinitionOnRandomImages) {
  std::mt19937 rng(2024);
  Heap::reset();
  for (const Member &m : kMembers) {
    for (int iter = 0; iter < 60; ++iter) {
      Bitmap b(70, 40);
      b.randomize(rng, iter % 3 == 0 ? 0.15 : (iter % 3 == 1 ? 0.5 : 0.8));
      Rect r{static_cast<int>(rng() % 20), 0, static_cast<int>(rng() % 10), 0};
      r.x1 = r.x0 + 1 + static_cast<int>(rng() % (70 - r.x0));
      r.y1 = r.y0 + 1 + static_cast<int>(rng() % (40 - r.y0));
      const int n = static_cast<int>(rng() % 7);
      const Bitmap expect = reference(b, lines_for(m.walk, r), m.op, n);
      ASSERT_EQ(m.filter(Heap::ops(), n, b.bytes.data(), b.stride, r.x0, r.x1, r.y0, r.y1), 0);
      ASSERT_TRUE(b.same_pixels(expect))
          << m.name << " n=" << n << " rect " << r.x0 << ".." << r.x1 << " x " << r.y0 << ".." << r.y1;
    }
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(RunFilters, DocumentedEdgeCases) {
  Heap::reset();
  {  // n = 1 fills nothing: no gap is shorter than one pixel
    Bitmap b = Bitmap::parse({"#.#.##..#"});
    const Bitmap before = b;
    smear_rows(Heap::ops(), 1, b.bytes.data(), b.stride, 0, 9, 0, 1);
    EXPECT_EQ(b.text(), before.text());
  }
  {  // a white gap starting at the rectangle's first row is never filled
    Bitmap b = Bitmap::parse({".", "#", ".", "#"});
    smear_columns(Heap::ops(), 5, b.bytes.data(), b.stride, 0, 1, 0, 4);
    EXPECT_EQ(b.text(), (std::vector<std::string>{".", "#", "#", "#"}));
  }
  {  // erosion by 2: a run of 4 disappears, a run of 5 keeps its middle pixel
    Bitmap b = Bitmap::parse({"####.#####"});
    erode_rows(Heap::ops(), 2, b.bytes.data(), b.stride, 0, 10, 0, 1);
    EXPECT_EQ(b.text()[0], ".......#..");
  }
  {  // dilation clips at the rectangle: a run touching x0 grows only to the right
    Bitmap b = Bitmap::parse({"..##......"});
    smear_runs_horizontal(Heap::ops(), 3, b.bytes.data(), b.stride, 2, 8, 0, 1);
    EXPECT_EQ(b.text()[0], "..#####...");
    Bitmap c = Bitmap::parse({"......##.."});
    smear_runs_horizontal(Heap::ops(), 3, c.bytes.data(), c.stride, 2, 8, 0, 1);
    EXPECT_EQ(c.text()[0], "...#####..");  // and at x1 only to the left
  }
  {  // pixels outside the rectangle are never touched
    Bitmap b = Bitmap::parse({"#.#", "...", "#.#"});
    smear_columns(Heap::ops(), 9, b.bytes.data(), b.stride, 1, 2, 0, 3);
    smear_rows(Heap::ops(), 9, b.bytes.data(), b.stride, 0, 3, 1, 2);
    EXPECT_EQ(b.text(), (std::vector<std::string>{"#.#", "...", "#.#"}));
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(RunFilters, FailWithoutTouchingTheImage) {
  Bitmap b(64, 8);
  std::mt19937 rng(5);
  b.randomize(rng, 0.4);
  const Bitmap before = b;
  for (const Member &m : kMembers) {
    Heap::reset();
    ErrorLog log;
    Heap::fail_at = 1;
    EXPECT_EQ(m.filter(Heap::ops(), 3, b.bytes.data(), b.stride, 0, 64, 0, 8), -1) << m.name;
    EXPECT_EQ(log.entries(), (std::vector<ErrorLog::Triple>{{0x1AA0, 0xC0, 145}})) << m.name;
    EXPECT_EQ(b.text(), before.text()) << m.name;
    // Bad arguments and empty rectangles: no allocation, no report.
    Heap::reset();
    ErrorLog quiet;
    EXPECT_EQ(m.filter(Heap::ops(), 3, b.bytes.data(), b.stride, 5, 5, 0, 8), 0) << m.name;
    EXPECT_EQ(m.filter(Heap::ops(), -1, b.bytes.data(), b.stride, 0, 8, 0, 8), -1) << m.name;
    EXPECT_EQ(m.filter(Heap::ops(), 3, b.bytes.data(), b.stride, 0, 65, 0, 8), -1) << m.name;
    EXPECT_EQ(m.filter(nullptr, 3, b.bytes.data(), b.stride, 0, 8, 0, 8), -1) << m.name;
    EXPECT_EQ(Heap::calls, 0);
    EXPECT_TRUE(quiet.entries().empty());
  }
  Heap::reset();
}

}  // namespace
