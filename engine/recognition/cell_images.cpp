/*
 * cell_images.cpp: bitmap operations on the images of character cells.
 *
 *   image_rows_extent, image_columns_extent, rows_column_range, rows_between_profiles,
 *   grey_column_range, grey_between_profiles, image_halve, grey_halve, image_is_light,
 *   image_dilate3, image_close_horizontal, image_is_specks, speck_trim, bottom_trim, bottom_trims
 *
 * Notes
 *  1. Pixels are moved a word at a time: bits32 reads the 32 pixels from any column of a row, in
 *     normal or in reversed word order, with white outside the row.
 *  2. Halving compresses a byte of eight pixels into four (each the OR of a pair) by a table; the
 *     output is written behind the input rows it was read from, so halving in place is safe.
 *  3. The cleaning steps work on groups of ink rows: a group ends where at least `gap` (or, for
 *     the speck test, more than `gap`) blank rows follow.
 */
#include "engine/recognition/cell_images.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/recognition/bit_count.h"

namespace {

constexpr int kMaxRowWords = 1024;  // widest row the row-wise operations take

inline uint32_t width_mask(int width) {
  return width % 32 == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (width % 32));
}

// Note 1: the 32 pixels from column pos of a row of `words` words.
inline uint32_t bits32(const uint32_t *row, int words, int pos, bool reversed) {
  auto word = [&](int w) -> uint32_t {
    if (w < 0 || w >= words) return 0;
    return reversed ? row[words - 1 - w] : row[w];
  };
  const int w = pos >= 0 ? pos / 32 : -((-pos + 31) / 32);
  const int b = pos - 32 * w;
  uint32_t v = word(w) << b;
  if (b != 0) v |= word(w + 1) >> (32 - b);
  return v;
}

// Pixels [from, to) of a 32-pixel word that starts at column `base`, as a mask.
inline uint32_t span_mask(int base, int from, int to) {
  const int a = std::max(from - base, 0), b = std::min(to - base, 32);
  if (b <= a) return 0;
  const uint32_t high = a == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> a);
  const uint32_t low = b == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> b);
  return high & low;
}

// Note 2: a byte of pixels into a nibble of pairs.
constexpr std::array<uint8_t, 256> make_pairs() {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    for (int k = 0; k < 4; ++k)
      if ((v >> (6 - 2 * k)) & 3) n |= 8 >> k;
    t[v] = static_cast<uint8_t>(n);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kPairs = make_pairs();

inline uint32_t pairs16(uint32_t w) {
  return static_cast<uint32_t>(kPairs[w >> 24]) << 12 | static_cast<uint32_t>(kPairs[(w >> 16) & 0xFF]) << 8 |
         static_cast<uint32_t>(kPairs[(w >> 8) & 0xFF]) << 4 | kPairs[w & 0xFF];
}

int row_count(const uint32_t *row, int words, int width) {
  int n = 0;
  for (int w = 0; w < words; ++w) {
    const uint32_t v = w == words - 1 ? row[w] & width_mask(width) : row[w];
    n += bit_count32(v);
  }
  return n;
}

// Pixels move one column right (x - 1 into x) or left (x + 1 into x) across words.
void shift_right1(const uint32_t *in, uint32_t *out, int words) {
  for (int j = words - 1; j >= 0; --j) out[j] = (in[j] >> 1) | (j > 0 ? in[j - 1] << 31 : 0);
}
void shift_left1(const uint32_t *in, uint32_t *out, int words) {
  for (int j = 0; j < words; ++j) out[j] = (in[j] << 1) | (j + 1 < words ? in[j + 1] >> 31 : 0);
}

struct Group {
  int first, end, count;  // ink rows first .. end - 1 (blank rows inside included), black pixels
};

// Note 3: groups of ink rows; a blank run of at least `separation` rows ends a group.
int row_groups(const int *counts, int rows, int separation, Group *groups) {
  int n = 0, blank = 0;
  for (int r = 0; r < rows; ++r) {
    if (counts[r] == 0) {
      ++blank;
      continue;
    }
    if (n == 0 || blank >= separation) groups[n++] = Group{r, r + 1, counts[r]};
    else {
      groups[n - 1].end = r + 1;
      groups[n - 1].count += counts[r];
    }
    blank = 0;
  }
  return n;
}

// Whether a row holds ink within the width.
inline bool row_has_ink(const uint32_t *row, int words, int width) {
  uint32_t any = 0;
  for (int w = 0; w + 1 < words; ++w) any |= row[w];
  return (any | (row[words - 1] & width_mask(width))) != 0;
}

// The ink rows of an image as counts of 1: enough for the groups' bounds, and each group's count
// is then its number of ink rows.
void ink_rows(const uint32_t *image, int rows, int words, int width, int *marks) {
  for (int r = 0; r < rows; ++r) marks[r] = row_has_ink(image + static_cast<size_t>(r) * words, words, width) ? 1 : 0;
}

// The black pixels of a group's rows, counted only until they pass `cap` (then some value above it):
// the trims weigh a few groups at the ends against small limits.
int group_pixels(const uint32_t *image, int words, int width, const Group &g, int cap) {
  int n = 0;
  for (int r = g.first; r < g.end && n <= cap; ++r) n += row_count(image + static_cast<size_t>(r) * words, words, width);
  return n;
}

void clear_rows(uint32_t *image, int words, int first, int end) {
  if (end > first) std::memset(image + static_cast<size_t>(first) * words, 0, sizeof(uint32_t) * words * (end - first));
}

}  // namespace

extern "C" {

int image_rows_extent(const uint32_t *bits, int rows, int width, int *top, int *bottom) {
  if (bits == nullptr || top == nullptr || bottom == nullptr || rows < 0 || width < 0) return -1;
  const int words = image_words(width);
  if (words == 0) return -1;
  // The first ink row from the top, then the last from the bottom.
  const auto ink = [&](int r) { return row_has_ink(bits + static_cast<size_t>(r) * words, words, width); };
  int first = 0;
  while (first < rows && !ink(first)) ++first;
  if (first == rows) return -1;
  int last = rows - 1;
  while (last > first && !ink(last)) --last;
  *top = first;
  *bottom = last + 1;
  return 0;
}

int image_columns_extent(const uint32_t *bits, int rows, int width, int *left, int *right) {
  if (bits == nullptr || left == nullptr || right == nullptr || rows < 0 || width < 0) return -1;
  const int words = image_words(width);
  int first = width, end = 0;
  for (int w = 0; w < words; ++w) {
    uint32_t any = 0;
    for (int r = 0; r < rows; ++r) any |= bits[static_cast<size_t>(r) * words + w];
    if (w == words - 1) any &= width_mask(width);
    if (any == 0) continue;
    first = std::min(first, 32 * w + __builtin_clz(any));
    end = std::max(end, 32 * w + 32 - __builtin_ctz(any));
  }
  if (end <= first) return -1;
  *left = first;
  *right = end;
  return 0;
}

int rows_column_range(int first, int last, const uint32_t *bits, int rows, int row_words, uint32_t *destination,
                      int *width) {
  if (bits == nullptr || destination == nullptr || width == nullptr || rows < 0 || row_words <= 0 || first < 0 ||
      last < first || last > 32 * row_words)
    return -1;
  const int w = last - first, out_words = image_words(w);
  for (int r = 0; r < rows; ++r) {
    const uint32_t *src = bits + static_cast<size_t>(r) * row_words;
    uint32_t *dst = destination + static_cast<size_t>(r) * out_words;
    for (int j = 0; j < out_words; ++j) dst[j] = bits32(src, row_words, first + 32 * j, false);
    if (out_words > 0) dst[out_words - 1] &= width_mask(w);
  }
  *width = w;
  return 0;
}

int rows_between_profiles(const int16_t *left, const int16_t *right, const uint32_t *bits, int rows, int row_words,
                          uint32_t *destination, int *width) {
  if (left == nullptr || right == nullptr || bits == nullptr || destination == nullptr || width == nullptr ||
      rows < 0 || row_words <= 0)
    return -1;
  const int limit = 32 * row_words;
  int origin = limit, end = 0;
  for (int r = 0; r < rows; ++r) {
    const int a = std::max<int>(left[r], 0), b = std::min<int>(right[r], limit);
    if (b <= a) continue;
    origin = std::min(origin, a);
    end = std::max(end, b);
  }
  if (end <= origin) {
    *width = 0;
    return 0;
  }
  const int w = end - origin, out_words = image_words(w);
  // Output word j takes the same two line words (note 1) in every row: which ones and the shift
  // are found once per word, and each row masks its own span.
  for (int j = 0; j < out_words; ++j) {
    const int base = origin + 32 * j, k = base / 32, shift = base % 32;
    const int first = k < row_words ? row_words - 1 - k : -1;
    const int second = shift != 0 && k + 1 < row_words ? row_words - 2 - k : -1;
    for (int r = 0; r < rows; ++r) {
      const uint32_t *src = bits + static_cast<size_t>(r) * row_words;
      const int a = std::max<int>(left[r], 0), b = std::min<int>(right[r], limit);
      uint32_t v = first >= 0 ? src[first] << shift : 0u;
      if (second >= 0) v |= src[second] >> (32 - shift);
      destination[static_cast<size_t>(r) * out_words + j] = v & span_mask(base, a, b);
    }
  }
  *width = w;
  return 0;
}

int grey_column_range(int first, int last, const uint8_t *grey, int rows, int row_length, uint8_t *destination,
                      int *width) {
  if (grey == nullptr || destination == nullptr || width == nullptr || rows < 0 || first < 0 || last < first ||
      last > row_length)
    return -1;
  const int w = last - first;
  for (int r = 0; r < rows; ++r)
    std::memmove(destination + static_cast<size_t>(r) * w, grey + static_cast<size_t>(r) * row_length + first,
                 static_cast<size_t>(w));
  *width = w;
  return 0;
}

int grey_between_profiles(const int16_t *left, const int16_t *right, const uint8_t *grey, int rows, int row_length,
                          uint8_t *destination, int *width) {
  if (left == nullptr || right == nullptr || grey == nullptr || destination == nullptr || width == nullptr ||
      rows < 0 || row_length <= 0)
    return -1;
  int origin = row_length, end = 0;
  for (int r = 0; r < rows; ++r) {
    const int a = std::max<int>(left[r], 0), b = std::min<int>(right[r], row_length);
    if (b <= a) continue;
    origin = std::min(origin, a);
    end = std::max(end, b);
  }
  if (end <= origin) {
    *width = 0;
    return 0;
  }
  const int w = end - origin;
  for (int r = 0; r < rows; ++r) {
    uint8_t *dst = destination + static_cast<size_t>(r) * w;
    std::memset(dst, 255, static_cast<size_t>(w));
    const int a = std::max<int>(left[r], 0), b = std::min<int>(right[r], row_length);
    if (b > a) std::memcpy(dst + (a - origin), grey + static_cast<size_t>(r) * row_length + a, static_cast<size_t>(b - a));
  }
  *width = w;
  return 0;
}

int image_halve(const uint32_t *image, int rows, int width, uint32_t *out) {
  if (image == nullptr || out == nullptr || rows < 0 || width < 0) return -1;
  const int in_words = image_words(width), out_rows = (rows + 1) / 2, out_width = (width + 1) / 2;
  const int out_words = image_words(out_width);
  const uint32_t last_mask = width_mask(width);
  for (int r = 0; r < out_rows; ++r) {
    const uint32_t *a = image + static_cast<size_t>(2 * r) * in_words;
    const uint32_t *b = 2 * r + 1 < rows ? a + in_words : nullptr;
    for (int j = 0; j < out_words; ++j) {
      uint32_t v[2] = {0, 0};
      for (int k = 0; k < 2; ++k) {
        const int w = 2 * j + k;
        if (w >= in_words) continue;
        uint32_t x = a[w] | (b != nullptr ? b[w] : 0);
        if (w == in_words - 1) x &= last_mask;
        v[k] = x;
      }
      out[static_cast<size_t>(r) * out_words + j] = pairs16(v[0]) << 16 | pairs16(v[1]);
    }
    if (out_words > 0) out[static_cast<size_t>(r) * out_words + out_words - 1] &= width_mask(out_width);
  }
  return 0;
}

int grey_halve(const uint8_t *grey, int rows, int width, uint8_t *out) {
  if (grey == nullptr || out == nullptr || rows < 0 || width < 0) return -1;
  const int out_rows = (rows + 1) / 2, out_width = (width + 1) / 2;
  for (int r = 0; r < out_rows; ++r) {
    const uint8_t *a = grey + static_cast<size_t>(2 * r) * width;
    const bool two_rows = 2 * r + 1 < rows;
    const uint8_t *b = two_rows ? a + width : nullptr;
    for (int c = 0; c < out_width; ++c) {
      const bool two_cols = 2 * c + 1 < width;
      int v;
      if (two_rows && two_cols) v = (a[2 * c] + a[2 * c + 1] + b[2 * c] + b[2 * c + 1]) >> 2;
      else if (two_rows) v = (a[2 * c] + b[2 * c]) >> 1;
      else if (two_cols) v = (a[2 * c] + a[2 * c + 1]) >> 1;
      else v = a[2 * c];
      out[static_cast<size_t>(r) * out_width + c] = static_cast<uint8_t>(v);
    }
  }
  return 0;
}

int image_is_light(const uint32_t *image, int rows, int width) {
  if (image == nullptr || rows < 0 || width < 0) return 0;
  const int words = image_words(width);
  long black = 0;
  for (int r = 0; r < rows; ++r) black += row_count(image + static_cast<size_t>(r) * words, words, width);
  return static_cast<long>(rows) * width >= 2 * black ? 1 : 0;
}

int image_dilate3(const uint32_t *image, uint32_t *out, int rows, int width) {
  if (image == nullptr || out == nullptr || image == out || rows < 0 || width < 0) return -1;
  const int words = image_words(width);
  if (words > kMaxRowWords) return -1;
  uint32_t spread[3][kMaxRowWords], a[kMaxRowWords], b[kMaxRowWords];
  // spread[k]: row r - 1 + k widened by one column each way.
  auto widen = [&](int r, uint32_t *dst) {
    if (r < 0 || r >= rows) {
      std::memset(dst, 0, sizeof(uint32_t) * words);
      return;
    }
    const uint32_t *row = image + static_cast<size_t>(r) * words;
    shift_right1(row, a, words);
    shift_left1(row, b, words);
    for (int j = 0; j < words; ++j) dst[j] = row[j] | a[j] | b[j];
  };
  widen(-1, spread[0]);
  widen(0, spread[1]);
  for (int r = 0; r < rows; ++r) {
    widen(r + 1, spread[(r + 2) % 3]);
    uint32_t *dst = out + static_cast<size_t>(r) * words;
    for (int j = 0; j < words; ++j) dst[j] = spread[r % 3][j] | spread[(r + 1) % 3][j] | spread[(r + 2) % 3][j];
    if (words > 0) dst[words - 1] &= width_mask(width);
  }
  return 0;
}

int image_close_horizontal(const uint32_t *image, uint32_t *out, int n, int rows, int width) {
  if (image == nullptr || out == nullptr || rows < 0 || width < 0 || n < 0 || n > 31) return -1;
  const int words = image_words(width);
  if (words + 1 > kMaxRowWords) return -1;
  const int room = words + 1;  // one spare word, so runs may grow past the width and shrink back
  uint32_t row[kMaxRowWords], a[kMaxRowWords], b[kMaxRowWords];
  for (int r = 0; r < rows; ++r) {
    const uint32_t *src = image + static_cast<size_t>(r) * words;
    for (int j = 0; j < words; ++j) row[j] = src[j];
    if (words > 0) row[words - 1] &= width_mask(width);
    row[words] = 0;
    // A lone pixel first becomes two.
    shift_right1(row, a, room);
    shift_left1(row, b, room);
    for (int j = 0; j < room; ++j) {
      const uint32_t lone = row[j] & ~a[j] & ~b[j];
      b[j] = lone;
    }
    shift_right1(b, a, room);
    for (int j = 0; j < room; ++j) row[j] |= a[j];
    for (int k = 0; k < n; ++k) {
      shift_right1(row, a, room);
      for (int j = 0; j < room; ++j) row[j] |= a[j];
    }
    for (int k = 0; k < n; ++k) {
      shift_left1(row, a, room);
      for (int j = 0; j < room; ++j) row[j] &= a[j];
    }
    uint32_t *dst = out + static_cast<size_t>(r) * words;
    for (int j = 0; j < words; ++j) dst[j] = row[j];
    if (words > 0) dst[words - 1] &= width_mask(width);
  }
  return 0;
}

int image_is_specks(const uint32_t *image, int rows, int width, int gap, int limit) {
  if (image == nullptr || rows < 0 || width < 0) return 0;
  const int words = image_words(width);
  int group = 0, blank = 0;
  bool started = false;
  for (int r = 0; r < rows; ++r) {
    const int c = row_count(image + static_cast<size_t>(r) * words, words, width);
    if (c == 0) {
      ++blank;
      continue;
    }
    if (!started || blank > gap) group = 0;
    started = true;
    blank = 0;
    group += c;
    if (group > limit) return 0;
  }
  return 1;
}

int speck_trim(uint32_t *image, int rows, int width, int gap, int divisor) {
  if (image == nullptr || rows <= 0 || width <= 0 || divisor <= 0 || rows > 4096) return 0;
  const int words = image_words(width);
  int marks[4096];
  Group groups[2048];
  ink_rows(image, rows, words, width, marks);
  const int n = row_groups(marks, rows, gap, groups);
  if (n < 2) return 0;
  const int c = (groups[n - 1].end - groups[0].first) / divisor;
  // Groups are weighed from each end while their pixels keep within c.
  const auto within = [&](int acc, const Group &g, int *sum) {
    *sum = group_pixels(image, words, width, g, c - acc);
    return acc + *sum <= c;
  };
  int top = 0, acc = 0, sum = 0;
  while (top < n && within(acc, groups[top], &sum)) {
    acc += sum;
    ++top;
  }
  if (top == n) return 0;  // the whole ink is made of such groups
  int bottom = n, acc2 = 0;
  while (bottom - 1 > top && within(acc2, groups[bottom - 1], &sum)) {
    acc2 += sum;
    --bottom;
  }
  int cleared = 0;
  if (top > 0) {
    clear_rows(image, words, groups[0].first, groups[top - 1].end);
    cleared += groups[top - 1].end - groups[0].first;
  }
  if (bottom < n) {
    clear_rows(image, words, groups[bottom].first, groups[n - 1].end);
    cleared += groups[n - 1].end - groups[bottom].first;
  }
  return cleared;
}

}  // extern "C"

namespace {

// Runs of consecutive ink rows [first, end) of an image, from its row marks (ink_rows).
struct InkRun {
  int first, end;
};

int ink_runs(const int *marks, int rows, InkRun *runs) {
  int n = 0;
  for (int r = 0; r < rows;) {
    if (marks[r] == 0) {
      ++r;
      continue;
    }
    const int first = r;
    while (r < rows && marks[r] != 0) ++r;
    runs[n++] = InkRun{first, r};
  }
  return n;
}

// Note 3: the groups row_groups makes of the ink rows, from their runs; a separation of at least
// one row, so that the rows of a run stay together.
int run_groups(const InkRun *runs, int count, int separation, Group *groups) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const InkRun &run = runs[i];
    if (n == 0 || run.first - groups[n - 1].end >= separation) {
      groups[n++] = Group{run.first, run.end, run.end - run.first};
    } else {
      groups[n - 1].end = run.end;
      groups[n - 1].count += run.end - run.first;
    }
  }
  return n;
}

// bottom_trim over the image's ink runs, which it keeps up to date: the rows it clears hold no
// run after it.
int bottom_trim_runs(uint32_t *image, int words, int width, int gap, int limit, InkRun *runs, int *run_count) {
  Group groups[2048];
  const int n = run_groups(runs, *run_count, gap, groups);
  if (n < 2) return 0;
  // Groups of at most `limit` pixels are passed over from the bottom, counting their ink rows.
  int k = n, passed = 0;
  while (k - 1 > 0 && group_pixels(image, words, width, groups[k - 1], limit) <= limit) {
    --k;
    passed += groups[k].count;
  }
  if (k == n) return 0;
  // The topmost gap passed over begins right after group k - 1.
  const int gap_start = groups[k - 1].end;
  if (gap_start - groups[0].first < 4 * passed) return 0;
  clear_rows(image, words, gap_start, groups[n - 1].end);
  while (*run_count > 0 && runs[*run_count - 1].first >= gap_start) --*run_count;
  return groups[n - 1].end - gap_start;
}

}  // namespace

extern "C" {

int bottom_trim(uint32_t *image, int rows, int width, int gap, int limit) {
  return bottom_trims(image, rows, width, &gap, &limit, 1);
}

int bottom_trims(uint32_t *image, int rows, int width, const int *gaps, const int *limits, int count) {
  if (image == nullptr || rows <= 0 || width <= 0 || rows > 4096 || gaps == nullptr || limits == nullptr) return 0;
  for (int k = 0; k < count; ++k)
    if (gaps[k] < 1) return -1;
  const int words = image_words(width);
  int marks[4096];
  ink_rows(image, rows, words, width, marks);
  InkRun runs[2048];  // at most every other row starts a run
  int run_count = ink_runs(marks, rows, runs);
  int cleared = 0;
  for (int k = 0; k < count; ++k) cleared += bottom_trim_runs(image, words, width, gaps[k], limits[k], runs, &run_count);
  return cleared;
}

}  // extern "C"
