// Connected components: 8-connectivity, boxes and pixel counts against a flood-fill reference,
// erasing by callback, the order and limit of the result, the program's despeckle form, and the
// failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "imaging/components.h"
#include "imaging/tests/test_support.h"

using imaging_test::Bitmap;
using imaging_test::ErrorLog;
using imaging_test::Heap;

namespace {

struct Found {
  int left, right, top, bottom, pixels;
  bool operator<(const Found &o) const {
    return std::tie(left, right, top, bottom, pixels) < std::tie(o.left, o.right, o.top, o.bottom, o.pixels);
  }
  bool operator==(const Found &o) const {
    return std::tie(left, right, top, bottom, pixels) == std::tie(o.left, o.right, o.top, o.bottom, o.pixels);
  }
};

// Flood fill over the rectangle: every 8-connected component of `colour`.
std::vector<Found> reference(const Bitmap &b, int colour, int x0, int x1, int y0, int y1) {
  std::vector<char> seen(static_cast<size_t>(b.width) * b.height, 0);
  std::vector<Found> out;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (b.get(x, y) != static_cast<bool>(colour == 0) || seen[y * b.width + x]) continue;
      Found f{x, x + 1, y, y + 1, 0};
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[y * b.width + x] = 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        ++f.pixels;
        f.left = std::min(f.left, cx);
        f.right = std::max(f.right, cx + 1);
        f.top = std::min(f.top, cy);
        f.bottom = std::max(f.bottom, cy + 1);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1) continue;
            if (b.get(nx, ny) != static_cast<bool>(colour == 0) || seen[ny * b.width + nx]) continue;
            seen[ny * b.width + nx] = 1;
            stack.push_back({nx, ny});
          }
        }
      }
      out.push_back(f);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Callback that records the final answer's inputs and erases components of at most `erase_max`
// pixels (erase_max < 0: never).
struct Spy {
  int erase_max = -1;
  static int answer(void *user, int, int, int, int, int pixels) {
    const auto *s = static_cast<const Spy *>(user);
    return pixels <= s->erase_max ? COMPONENT_ERASE : COMPONENT_RECORD;
  }
};

// Boxes of a result pool in pool order; pixel counts are not kept in boxes, so -1.
std::vector<Found> boxes_of(RecordPool *pool) {
  std::vector<Found> out;
  for (int i = pool_first(pool); i >= 0; i = pool_next(pool, i)) {
    const auto *b = static_cast<const ComponentBox *>(pool_record(pool, i));
    out.push_back({b->left, b->right, b->top, b->bottom, -1});
  }
  return out;
}

std::vector<Found> run_finder(Bitmap &b, int colour, int x0, int x1, int y0, int y1, int erase_max = -1) {
  Spy spy{erase_max};
  RecordPool *pool = find_components(Heap::ops(), b.bytes.data(), b.stride, x0, x1, y0, y1, colour,
                                     &Spy::answer, &spy);
  EXPECT_NE(pool, nullptr);
  if (pool == nullptr) return {};
  auto out = boxes_of(pool);
  pool_destroy(pool);
  return out;
}

std::vector<Found> without_counts(std::vector<Found> v) {
  for (auto &f : v) f.pixels = -1;
  std::sort(v.begin(), v.end());
  return v;
}

TEST(FindComponents, ShapesFromTheDefinition) {
  Heap::reset();
  {  // touching only at a corner: one component
    Bitmap b = Bitmap::parse({"#.", ".#"});
    EXPECT_EQ(run_finder(b, 0, 0, 2, 0, 2), (std::vector<Found>{{0, 2, 0, 2, -1}}));
  }
  {  // a U whose arms meet only in a lower row; the box's top is the higher arm's
    Bitmap b = Bitmap::parse({"....#", "#...#", "#...#", "#####"});
    EXPECT_EQ(run_finder(b, 0, 0, 5, 0, 4), (std::vector<Found>{{0, 5, 0, 4, -1}}));
  }
  {  // one pixel: box (x, x + 1, y, y + 1)
    Bitmap b(16, 5);
    b.set(9, 3);
    EXPECT_EQ(run_finder(b, 0, 0, 16, 0, 5), (std::vector<Found>{{9, 10, 3, 4, -1}}));
  }
  {  // an empty rectangle gives an empty list
    Bitmap b(16, 5);
    b.fill_rect(0, 0, 16, 5);
    EXPECT_TRUE(run_finder(b, 0, 4, 4, 0, 5).empty());
    EXPECT_TRUE(run_finder(b, 1, 0, 16, 0, 5).empty());
  }
  {  // a component touching the last row is finished by the final closing step
    Bitmap b(8, 3);
    b.fill_rect(2, 1, 5, 3);
    EXPECT_EQ(run_finder(b, 0, 0, 8, 0, 3), (std::vector<Found>{{2, 5, 1, 3, -1}}));
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(FindComponents, MatchesFloodFillOnRandomImages) {
  Heap::reset();
  std::mt19937 rng(99);
  for (int iter = 0; iter < 60; ++iter) {
    Bitmap b(90, 50);
    b.randomize(rng, iter % 2 ? 0.3 : 0.55);  // dense images force many merges
    const int colour = iter % 3 == 0 ? 1 : 0;
    const int x0 = static_cast<int>(rng() % 10), x1 = 80 + static_cast<int>(rng() % 11);
    const int y0 = static_cast<int>(rng() % 5), y1 = 45 + static_cast<int>(rng() % 6);
    const auto expect = without_counts(reference(b, colour, x0, x1, y0, y1));
    auto got = run_finder(b, colour, x0, x1, y0, y1);
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, expect) << "iteration " << iter;
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(FindComponents, CallbackSeesFinalPixelCounts) {
  Heap::reset();
  std::mt19937 rng(4);
  Bitmap b(70, 40);
  b.randomize(rng, 0.45);
  const auto expect = reference(b, 0, 0, 70, 0, 40);
  std::vector<Found> finals;
  struct Ctx {
    std::vector<Found> *all;
  } ctx{&finals};
  auto cb = [](void *user, int l, int r, int t, int bo, int px) -> int {
    static_cast<Ctx *>(user)->all->push_back({l, r, t, bo, px});
    return COMPONENT_IGNORE;  // neither erase nor record: runs stay to the end
  };
  RecordPool *pool = find_components(Heap::ops(), b.bytes.data(), b.stride, 0, 70, 0, 40, 0, cb, &ctx);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool_count(pool), 0);
  pool_destroy(pool);
  // Every complete component was reported with its exact box and count.
  for (const Found &f : expect) {
    EXPECT_NE(std::find(finals.begin(), finals.end(), f), finals.end());
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(FindComponents, EraseUpToNKeepsNPlusOne) {
  Heap::reset();
  for (int n : {1, 3, 6}) {
    Bitmap b(40, 12);
    for (int i = 0; i < n; ++i) b.set(5 + i, 3);           // speck of n pixels
    for (int i = 0; i <= n; ++i) b.set(20 + i, 7);         // n + 1 pixels
    const auto found = run_finder(b, 0, 0, 40, 0, 12, n);
    EXPECT_EQ(found, (std::vector<Found>{{20, 21 + n, 7, 8, -1}})) << n;
    for (int i = 0; i < n; ++i) EXPECT_FALSE(b.get(5 + i, 3));
    EXPECT_EQ(b.count(), n + 1);
  }
  {  // white components are erased by setting their pixels
    Bitmap b(16, 6);
    b.fill_rect(0, 0, 16, 6);
    b.set(4, 2, false);
    b.fill_rect(8, 1, 12, 5, false);
    const auto found = run_finder(b, 1, 0, 16, 0, 6, 2);
    EXPECT_EQ(found, (std::vector<Found>{{8, 12, 1, 5, -1}}));
    EXPECT_TRUE(b.get(4, 2));
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(FindComponents, ResultListsMostRecentlyFinishedFirst) {
  Heap::reset();
  Bitmap b(20, 10);
  b.fill_rect(1, 0, 3, 2);  // finished after row 1
  b.fill_rect(6, 0, 8, 6);  // finished after row 5
  b.fill_rect(12, 3, 14, 4);  // finished after row 3
  EXPECT_EQ(run_finder(b, 0, 0, 20, 0, 10),
            (std::vector<Found>{{6, 8, 0, 6, -1}, {12, 14, 3, 4, -1}, {1, 3, 0, 2, -1}}));
  EXPECT_EQ(Heap::live, 0);
}

TEST(FindComponents, RecordsAtMostTheBoxLimit) {
  Heap::reset();
  Bitmap b(400, 400);
  for (int y = 0; y < 400; y += 2) {
    for (int x = 0; x < 400; x += 2) b.set(x, y);  // 40,000 isolated pixels
  }
  Spy spy;
  RecordPool *pool = find_components(Heap::ops(), b.bytes.data(), b.stride, 0, 400, 0, 400, 0,
                                     &Spy::answer, &spy);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool_count(pool), COMPONENT_BOX_LIMIT);
  for (int i = pool_first(pool); i >= 0; i = pool_next(pool, i)) {
    const auto *box = static_cast<const ComponentBox *>(pool_record(pool, i));
    ASSERT_EQ(box->right - box->left, 1);  // every listed box is a real, filled one
    ASSERT_TRUE(b.get(box->left, box->top));
  }
  pool_destroy(pool);
  EXPECT_EQ(Heap::live, 0);
}

TEST(EraseSmallComponents, DespecklesTheWholeImage) {
  Heap::reset();
  std::mt19937 rng(17);
  Bitmap b(120, 60);
  b.randomize(rng, 0.12);
  b.fill_rect(30, 20, 60, 30);  // one large component that stays
  // Expected: the pixels of the flood-fill components larger than 3 pixels.
  Bitmap expect(120, 60);
  {
    std::vector<int> label(120 * 60, -1);
    int next = 0;
    std::vector<int> sizes;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 120; ++x) {
        if (!b.get(x, y) || label[y * 120 + x] >= 0) continue;
        std::vector<std::pair<int, int>> st{{x, y}};
        label[y * 120 + x] = next;
        int size = 0;
        while (!st.empty()) {
          auto [cx, cy] = st.back();
          st.pop_back();
          ++size;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = cx + dx, ny = cy + dy;
              if (nx < 0 || nx >= 120 || ny < 0 || ny >= 60 || !b.get(nx, ny) || label[ny * 120 + nx] >= 0) continue;
              label[ny * 120 + nx] = next;
              st.push_back({nx, ny});
            }
          }
        }
        sizes.push_back(size);
        ++next;
      }
    }
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 120; ++x) {
        if (label[y * 120 + x] >= 0 && sizes[label[y * 120 + x]] > 3) expect.set(x, y);
      }
    }
  }
  ImageRecord image{b.bytes.data(), 60, 120, static_cast<uint16_t>(b.stride), 300, 0};
  ASSERT_EQ(erase_small_components(Heap::ops(), 3, 0, &image), 0);
  EXPECT_TRUE(b.same_pixels(expect));
  EXPECT_EQ(Heap::live, 0);
}

TEST(FindComponents, FailuresReportTheirTrailAndReleaseEverything) {
  // Over 4,000 dots (the box pool grows) and ten bars open from the first row to the last (their
  // runs fill the run pool past its first block when they are kept).
  Bitmap image(400, 100);
  for (int y = 0; y < 100; y += 3) {
    for (int x = 0; x < 400; x += 3) image.set(x, y);
  }
  for (int k = 0; k < 10; ++k) image.fill_rect(4 + 39 * k, 0, 5 + 39 * k, 100);
  // Keeping every run makes the run pools grow while linking; recording every box makes the box
  // pool grow while closing. Each allocation of a good run is failed in turn.
  const ComponentCallback keep_runs = [](void *, int, int, int, int, int) -> int { return COMPONENT_IGNORE; };
  const ComponentCallback record = [](void *, int, int, int, int, int) -> int { return COMPONENT_RECORD; };
  for (ComponentCallback cb : {keep_runs, record}) {
    Heap::reset();
    RecordPool *ok = find_components(Heap::ops(), image.bytes.data(), image.stride, 0, 400, 0, 100,
                                     0, cb, nullptr);
    ASSERT_NE(ok, nullptr);
    pool_destroy(ok);
    const int total = Heap::calls;
    ASSERT_GT(total, 9);
    std::vector<std::vector<int>> trails;
    for (int k = 1; k <= total; ++k) {
      Bitmap b = image;
      Heap::reset();
      Heap::fail_at = k;
      ErrorLog log;
      RecordPool *pool = find_components(Heap::ops(), b.bytes.data(), b.stride, 0, 400, 0, 100, 0,
                                         cb, nullptr);
      Heap::fail_at = 0;
      EXPECT_EQ(pool, nullptr) << "failing allocation " << k;
      if (pool != nullptr) pool_destroy(pool);
      EXPECT_EQ(Heap::live, 0) << "failing allocation " << k;
      for (const auto &t : log.entries()) {
        EXPECT_EQ(std::get<0>(t), 0x1AA0);
        EXPECT_EQ(std::get<1>(t), 0xC0);
      }
      trails.push_back(log.codes());
    }
    EXPECT_EQ(trails[0], std::vector<int>{145});           // the work buffer
    for (int k = 2; k <= 9; ++k) EXPECT_EQ(trails[k - 1], std::vector<int>{33}) << k;  // four pools
    const std::vector<int> growth = cb == keep_runs ? std::vector<int>{34, 16} : std::vector<int>{34, 9};
    EXPECT_NE(std::find(trails.begin() + 9, trails.end(), growth), trails.end());
    for (size_t i = 9; i < trails.size(); ++i) {
      EXPECT_TRUE(trails[i] == (std::vector<int>{34, 16}) || trails[i] == (std::vector<int>{34, 9}));
    }
  }
  Heap::reset();
  EXPECT_EQ(find_components(Heap::ops(), image.bytes.data(), image.stride, 0, 417, 0, 100, 0, record,
                            nullptr), nullptr);
  EXPECT_EQ(find_components(Heap::ops(), image.bytes.data(), image.stride, 0, 400, 0, 100, 0, nullptr,
                            nullptr), nullptr);
  EXPECT_EQ(Heap::calls, 0);
}

}  // namespace
