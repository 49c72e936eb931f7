// Whole-page imaging passes on a 300-dpi A4 page (2480 x 3508 pixels): grey to bilevel, connected
// components, quarter turn and skew estimate. The page is drawn in code: 66 lines of letter-like
// shapes (stroked boxes and bars of letter size) on a lightly textured background, the lines
// rising 5 pixels per 512.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/binarize.h"
#include "imaging/components.h"
#include "imaging/analysis_context.h"
#include "imaging/record_pool.h"
#include "imaging/rotate.h"
#include "imaging/shear.h"
#include "imaging/structure_views.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kTilt = 5;

size_t heap_alloc(MemBlock *b, size_t n) {
  *b = std::malloc(n);
  return *b != nullptr ? n : 0;
}
int heap_free(MemBlock *b) {
  std::free(*b);
  *b = nullptr;
  return 0;
}
// On failure *b is left alone, so the old block stays valid and still belongs to the caller.
size_t heap_realloc(MemBlock *b, size_t n) {
  void *p = std::realloc(*b, n);
  if (p == nullptr) return 0;
  *b = p;
  return n;
}
// Heap blocks do not move, so locking just hands out the pointer and unlocking has nothing to do.
void *heap_lock(MemBlock *b) { return *b; }
int heap_unlock(MemBlock *) { return 0; }
const MemCallbacks kOps{heap_alloc, heap_free, heap_realloc, heap_lock, heap_unlock};

// binarize_page takes this plain pair instead of kOps, so the bits it returns are released with
// std::free.
void *plain_alloc(size_t n) { return std::malloc(n); }
int plain_free(void *p) {
  std::free(p);
  return 0;
}

// Draws the page in the constructor and serves it row by row through read. The current row is kept
// in the object, so only one pass over it can run at a time.
struct GreyPage {
  std::vector<unsigned char> px;
  int row = 0;
  GreyPage() : px(static_cast<size_t>(kWidth) * kHeight) {
    std::mt19937 rng(1);
    // Paper is 215 to 239 and ink 20 to 59, so the two never overlap in value.
    for (auto &v : px) v = static_cast<unsigned char>(215 + rng() % 25);
    // Fills a rectangle whose right and bottom edges are excluded, without clipping. The loops
    // below stay inside the page: no shape reaches past column 2312 or row 3320.
    auto ink = [&](int x0, int y0, int x1, int y1) {
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) px[static_cast<size_t>(y) * kWidth + x] = static_cast<unsigned char>(20 + rng() % 40);
      }
    };
    for (int line = 0; line < 66; ++line) {
      int x = 150;
      while (x < kWidth - 200) {
        const int w = 18 + static_cast<int>(rng() % 16);
        const int h = 30 + static_cast<int>(rng() % 12);
        // The top rises with x: at x = 150 the lift is 750 / 512 = 1 pixel, at x = 2000 it is 19.
        // Shapes less than 36 pixels high are set 6 pixels lower.
        const int top = 160 + 48 * line - x * kTilt / 512 + (h < 36 ? 6 : 0);
        if (rng() % 3 == 0) {
          ink(x, top, x + 4, top + h);  // a bar
        } else {                        // a stroked box, three pixels thick
          ink(x, top, x + w, top + 3);
          ink(x, top + h - 3, x + w, top + h);
          ink(x, top, x + 3, top + h);
          ink(x + w - 3, top, x + w, top + h);
        }
        // With w = 20 the next shape starts 26 pixels on, or 48 at a word gap; a bar advances by w
        // as well, though it is only 4 wide.
        x += w + 6 + (rng() % 9 == 0 ? 22 : 0);  // letter gap, sometimes a word gap
      }
    }
  }
  static int read(void *source, int next, unsigned char *out) {
    auto *p = static_cast<GreyPage *>(source);
    // Zero starts a new pass at the top; without it a second conversion would go on from where the
    // last one ended.
    p->row = next ? p->row + 1 : 0;
    std::memcpy(out, &p->px[static_cast<size_t>(p->row) * kWidth], kWidth);
    return 0;
  }
};

GreyPage &grey_page() {
  static GreyPage page;
  return page;
}

// The bilevel page: the grey page converted once.
struct BilevelPage {
  unsigned char *bits = nullptr;
  int stride = (kWidth + 31) / 32 * 4;
  BilevelPage() {
    unsigned char scale = 0;
    // The third argument is the one BM_BinarizePage varies as smoothing; here it is on.
    binarize_page(0, 0, 1, 0, plain_alloc, plain_free, GreyPage::read, &grey_page(), BINARIZE_GREY,
                  kHeight, kWidth, &bits, &scale);
  }
  ~BilevelPage() { std::free(bits); }
  // The record points at this page's bits and owns nothing, so it is good only as long as the page
  // lives.
  ImageRecord record() const {
    return ImageRecord{bits, kHeight, kWidth, static_cast<uint16_t>(stride), 300, 0};
  }
};

BilevelPage &bilevel_page() {
  static BilevelPage page;
  return page;
}

// Accepts whatever component it is asked about, without a size or shape test.
int record_all(void *, int, int, int, int, int) { return COMPONENT_RECORD; }

void BM_BinarizePage(benchmark::State &state) {
  GreyPage &page = grey_page();
  for (auto _ : state) {
    unsigned char *bits = nullptr;
    unsigned char scale = 0;
    if (binarize_page(0, 0, static_cast<int>(state.range(0)), 0, plain_alloc, plain_free,
                      GreyPage::read, &page, BINARIZE_GREY, kHeight, kWidth, &bits, &scale) != 0) {
      state.SkipWithError("binarize_page failed");
      break;
    }
    benchmark::DoNotOptimize(bits);
    std::free(bits);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}
BENCHMARK(BM_BinarizePage)->Arg(0)->Arg(1)->ArgName("smoothing")->Unit(benchmark::kMillisecond);

void BM_FindComponents(benchmark::State &state) {
  BilevelPage &page = bilevel_page();
  int64_t found = 0;
  for (auto _ : state) {
    RecordPool *boxes = find_components(&kOps, page.bits, page.stride, 0, kWidth, 0, kHeight, 0,
                                        record_all, nullptr);
    if (boxes == nullptr) {
      state.SkipWithError("find_components failed");
      break;
    }
    found = pool_count(boxes);
    pool_destroy(boxes);
  }
  state.counters["components"] = static_cast<double>(found);
}
BENCHMARK(BM_FindComponents)->Unit(benchmark::kMillisecond);

void BM_ImageRotate90(benchmark::State &state) {
  const ImageRecord src = bilevel_page().record();
  for (auto _ : state) {
    ImageRecord *turned = image_rotate_90(&kOps, &src);
    benchmark::DoNotOptimize(turned);
    handle_free(&kOps, turned);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.stride) * src.height);
}
BENCHMARK(BM_ImageRotate90)->Unit(benchmark::kMillisecond);

// Components are found and converted once before the loop, so that the estimate alone is timed.
void BM_SkewEstimate(benchmark::State &state) {
  BilevelPage &page = bilevel_page();
  RecordPool *boxes = find_components(&kOps, page.bits, page.stride, 0, kWidth, 0, kHeight, 0,
                                      record_all, nullptr);
  RecordPool *store = pool_create(&kOps, 1024, sizeof(imaging_views::ComponentView));
  for (int i = pool_first(boxes); i >= 0; i = pool_next(boxes, i)) {
    const ComponentBox b = *static_cast<ComponentBox *>(pool_record(boxes, i));
    const int k = pool_take(store, POOL_APPEND);
    auto *c = static_cast<imaging_views::ComponentView *>(pool_record(store, k));
    // The new record already carries its pool links, and clearing the whole record would wipe
    // them; they are saved here and put back so that the store can still be walked.
    const PoolLinks links{c->prev, c->next};
    std::memset(static_cast<void *>(c), 0, sizeof *c);
    c->prev = links.prev;
    c->next = links.next;
    c->left = b.left;
    c->right = b.right;
    c->top = b.top;
    c->bottom = b.bottom;
    // The box does not tell how much of it is ink, so half its area is used: 20 by 30 pixels give
    // 300.
    c->pixel_count = (b.right - b.left) * (b.bottom - b.top) / 2;
  }
  pool_destroy(boxes);
  AnalysisSettings settings{};
  settings.max_char_size = 256;
  const AnalysisContext context{&kOps, nullptr, &settings};
  int slope = 0;
  for (auto _ : state) {
    if (skew_estimate(&context, store, 0, kWidth, 0, kHeight, &slope) != 0) {
      state.SkipWithError("skew_estimate failed");
      break;
    }
  }
  state.counters["slope"] = slope;
  state.counters["components"] = pool_count(store);
  pool_destroy(store);
}
BENCHMARK(BM_SkewEstimate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
