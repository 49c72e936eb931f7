/*
 * group_scoring.cpp: cost vector, reference-tree walk, masked distances, votes and the confidence
 * tables of the group scorer.
 *
 *   confidence_table, confidence_to_score, group_costs, plane_mismatch, group_vote,
 *   group_candidates, group_score
 *
 * Notes
 *  1. The vote area: GROUP_VOTES accumulators per class, the walk's list (room for every leaf or
 *     shape) and one distance per listed shape. Each thread keeps one area and grows it when a
 *     group needs more; only the accumulators are cleared per call, since the walk writes its list
 *     and the distances are written before they are read (a large group's list is tens of
 *     kilobytes, and clearing it for every image cost more than the votes).
 *  2. Distances. Every listed shape is first compared unshifted; the running cutoff falls to 16
 *     above the best distance found, so far shapes are abandoned after a few rows. Groups that are
 *     not much taller than wide (2W > H and 2H > W) then try the eight one-pixel offsets, each
 *     costing one point; when one beats the best distance, every shape is compared again at that
 *     offset and keeps the smaller distance. In normal print the tree cost of a shape counts four
 *     times; in degraded print it is ignored.
 *  3. Votes. A shape closer than the cutoff adds the table entry 8 x distance to the accumulators
 *     its class byte names. The sums saturate at the largest 32-bit value instead of wrapping, so
 *     that a class with very many exact matches cannot fall back to a small vote.
 *  4. The confidence tables are computed once in double precision; every entry lies more than
 *     0.001 away from an integer, so the truncation is the same everywhere.
 *  5. Recent answers. Line recognition hands the same normalised image to a group many times
 *     (every "e" of a font at one size looks alike once normalised, and the cut search reads a
 *     cell again), so each thread keeps its recent answers: the group's serial, the sizes, the
 *     two settings the scorer reads, the room and the image rows are the key, compared whole.
 *     A group takes a new serial whenever its tree's enabled nodes or its shapes change, so an
 *     answer never outlives what it was computed from.
 *  6. Where the processor has 512-bit vectors (with their bit count, or without it: then the bits
 *     are counted a byte at a time by table, wide_count.h), the distances of note 2 are
 *     counted 16 rows at a time and whole, at every offset in one pass over the listed shapes,
 *     and then chosen by the same rules: a whole count below a limit is the count that stops at
 *     the limit, and one at or above it is "too far" either way, so the votes are the same. The
 *     pass reads each shape's rows once instead of up to ten times; on degraded print, where a
 *     group lists some hundreds of shapes, the distances took a third of the time of a page.
 *     Summing a vector's lanes costs about as much as counting it, so the eight offsets are summed
 *     together: two offsets share each lane, one in its upper 16 bits (a whole count is at most
 *     2,048), and the four pairs are folded into the four 128-bit pieces of one vector, where each
 *     offset's least distance over the shapes is kept without leaving the vector.
 *     Each shape's eight offset distances are also stored (four words a shape, in a store the
 *     thread keeps), so that the second pass, which gives every shape its distance at the best
 *     offset, reads them instead of comparing every shape again.
 *  7. Offsets move the image, not the reference. The mismatch at an offset compares image row
 *     r + image_row with reference row r + ref_row (r = 0 .. H - 2), each moved a column right
 *     where the offset says so. The same pairs meet when the reference stays and the image is
 *     moved by image_row - ref_row rows, with only reference rows ref_row .. H - 2 + ref_row kept;
 *     and moving the reference a column right counts the same bits as moving the image a column
 *     left (the reference's moved rows have an empty first column, so the image's left shift
 *     loses no bit that was counted). The image's nine moved copies are made once a call; every
 *     shape is then read as it is stored, two loads a piece instead of eight loads and shifts.
 *  8. The listed shapes come in the walk's order and lie scattered over the shape table, far more
 *     of it than the cache holds; each shape's comparisons are long enough that the processor
 *     looks only a shape or two ahead, so pass 1 waited for every shape's rows from memory, and
 *     the check of the listed shapes before it waited for every shape's head. Both now fetch
 *     what they read some shapes ahead of the one they are at: on degraded print the distances
 *     and votes take under half the time they did. The 512-bit pass fetches each shape from its
 *     head, and the check of the classes then follows the distances, reading heads already in
 *     the cache: the separate wait for the heads goes (the distances and the check together
 *     took about 5 % fewer of the program's samples on real pages). A walk of normal print lists
 *     some tens of shapes, so the first shapes' rows, which no earlier turn fetched, are fetched
 *     together before the first comparison, and each turn fetches sixteen shapes ahead: on the
 *     real pages the 512-bit distances of groups of 17 to 32 rows took about 9 % fewer cycles a
 *     call, those of up to 16 rows about 6 %, than with no early fetch and eight ahead (timed
 *     call by call beside it, with the same distances).
 *  9. What the vote waits on is the listed shapes themselves, not their bytes. A packed copy of
 *     every group's classes and rows (aligned 16-row pieces, four lines a shape where a record
 *     touches five; about 10.5 MB more for the English data), with a first pass over 16 rows that
 *     left about half the shapes of the taller groups at their first two lines, gave the same
 *     share of the engine's time on the page sets (18.3 % and 18.6 % before and after): the wait
 *     for each shape's head moved from the check of the list into the distance loop. The records
 *     are therefore read as they are; the time follows the number of shapes the walk lists.
 *     Two more layouts gave no more. A copy in the order the walk lists the leaves (first child
 *     before next, every node taken), each record its rows and head on four whole lines, built
 *     into the data's image, so that the shapes a walk lists come in rising places with siblings
 *     side by side: on two pages of small print in two columns the vote's share of the samples
 *     went from 9.5 % to 9.1 % (four runs each on a shared machine, the same distances), for a
 *     library 40 MB larger (16-bit rows for the groups up to 16 wide would have halved their
 *     lines, but every group the pages read has rows with bits past column 15). And each group's
 *     shape table copied into 2 MB pages, so that the listed shapes take no page walks: no change.
 * 10. Processors without the 512-bit vectors but with the 256-bit ones (most desktop processors)
 *     count the distances as note 6 does, eight rows a vector, each byte's bits by table and the
 *     bytes summed by the sum of absolute differences: every shape is read once and counted whole
 *     at the nine offsets, its eight offset distances kept (eight words a shape) for pass 2, and the
 *     distances are then chosen by the same rules, so the votes are those of the other forms. The
 *     row-by-row counts stopped early at the cutoff but read each shape up to ten times; on the
 *     degraded distances bench (400 shapes a walk) the 256-bit form takes about a fifth less time.
 * 11. A walk lists some tens to hundreds of shapes, and those that vote name a few dozen of a
 *     group's up to 500 classes. So the accumulators are kept zero between images: the vote notes
 *     the classes it adds to as bits, only theirs are read for the candidates, in class order as
 *     group_candidates reads them all (a class without votes is passed over either way), and only
 *     theirs are cleared afterwards. Clearing and reading every class's accumulators took a few
 *     thousand instructions an image, over 1.5 % of a thresholded page's instructions.
 */
#include "engine/recognition/group_scoring.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <new>

#include "engine/interface/engine_error.h"
#include "engine/recognition/bit_planes.h"
#include "engine/recognition/wide_count.h"

namespace {

struct ConfidenceTables {
  uint32_t normal[CONFIDENCE_ENTRIES];
  uint32_t degraded[CONFIDENCE_ENTRIES];
  ConfidenceTables() {
    for (int k = 0; k < CONFIDENCE_ENTRIES; ++k) {
      const double base = 1000000.0 / (1.0 + k / 4.0);
      normal[k] = static_cast<uint32_t>(std::floor(base * std::exp(-static_cast<double>(k) * k / 8192.0)));
      degraded[k] = static_cast<uint32_t>(std::floor(base * std::exp(-static_cast<double>(k) * k / 32768.0)));
    }
  }
};

const ConfidenceTables &tables() {
  static const ConfidenceTables t;
  return t;
}

// Bit counts of the bytes 0..255: a row's mismatch is counted a byte at a time.
struct ByteCounts {
  uint8_t n[256];
  constexpr ByteCounts() : n() {
    for (int i = 0; i < 256; ++i) n[i] = static_cast<uint8_t>((i & 1) + (i >> 1 & 1) + (i >> 2 & 1) + (i >> 3 & 1) +
                                                              (i >> 4 & 1) + (i >> 5 & 1) + (i >> 6 & 1) + (i >> 7 & 1));
  }
};
constexpr ByteCounts kByteCounts;

inline int bits_set(uint32_t x) {
  return kByteCounts.n[x & 0xFF] + kByteCounts.n[(x >> 8) & 0xFF] + kByteCounts.n[(x >> 16) & 0xFF] +
         kByteCounts.n[x >> 24];
}

// Which image row meets which reference row, and which of the two is moved one column right,
// for each offset of plane_mismatch.
struct OffsetStep {
  int image_row, ref_row, image_shift, ref_shift;
  explicit OffsetStep(int offset)
      : image_row(offset == OFFSET_UP || offset == OFFSET_UP_RIGHT || offset == OFFSET_UP_LEFT ? 1 : 0),
        ref_row(offset == OFFSET_DOWN || offset == OFFSET_DOWN_RIGHT || offset == OFFSET_DOWN_LEFT ? 1 : 0),
        image_shift(offset == OFFSET_RIGHT || offset == OFFSET_DOWN_RIGHT || offset == OFFSET_UP_RIGHT ? 1 : 0),
        ref_shift(offset == OFFSET_LEFT || offset == OFFSET_DOWN_LEFT || offset == OFFSET_UP_LEFT ? 1 : 0) {}
};

// The masked mismatch of plane_mismatch, summed row by row until it reaches `limit`; with
// kInstruction the rows' bits are counted by the processor (inlined into callers compiled for
// it), else by table.
template <bool kInstruction>
__attribute__((always_inline)) inline int mismatch_rows(const uint32_t *image, const uint32_t *reference, int H,
                                                        const OffsetStep &o, int limit) {
  const uint32_t *i0 = image + o.image_row, *i1 = image + H + o.image_row;
  const uint32_t *r0 = reference + o.ref_row, *r1 = reference + H + o.ref_row;
  int sum = 0;
  for (int r = 0; r + 1 < H && sum < limit; ++r) {
    const uint32_t x = ((i0[r] >> o.image_shift) ^ (r0[r] >> o.ref_shift)) & (i1[r] >> o.image_shift) &
                       (r1[r] >> o.ref_shift);
    if constexpr (kInstruction) sum += __builtin_popcount(x);
    else sum += bits_set(x);
  }
  return sum;
}

// Whether the processor counts bits itself (nearly all do); then the distance loops run in their
// copy compiled for that instruction, with the same sums at a fraction of the time.
const bool kCountsInHardware = __builtin_cpu_supports("popcnt");

__attribute__((target("popcnt"))) int mismatch_rows_popcnt(const uint32_t *image, const uint32_t *reference, int H,
                                                          const OffsetStep &o, int limit) {
  return mismatch_rows<true>(image, reference, H, o, limit);
}

// Note 2: the distance of every listed shape (walk as group_tree_walk lists them) to the image
// planes, into `distances`; answers the vote cutoff.
template <bool kInstruction>
__attribute__((always_inline)) inline int vote_distances(const uint32_t *planes, int H, int W, const int32_t *walk,
                                                         int weight, const uint8_t *table_base, size_t record_size,
                                                         int32_t *distances) {
  const int listed = walk[0];
  auto reference = [&](int i) {
    return reinterpret_cast<const uint32_t *>(table_base + static_cast<size_t>(walk[1 + 2 * i]) * record_size +
                                              OCR_SHAPE_HEAD);
  };
  const OffsetStep unshifted(OFFSET_NONE);
  int best = GROUP_MAX_DISTANCE, cutoff = GROUP_MAX_DISTANCE;
  for (int i = 0; i < listed; ++i) {
    const int penalty = weight * walk[2 + 2 * i];
    const int d = mismatch_rows<kInstruction>(planes, reference(i), H, unshifted, cutoff - penalty) + penalty;
    distances[i] = d;
    if (d < best) best = d;
    if (d + 16 < cutoff) cutoff = d + 16;
  }
  // Offset search.
  if (2 * W > H && 2 * H > W) {
    int best_offset = OFFSET_NONE;
    for (int offset = OFFSET_DOWN; offset <= OFFSET_UP_LEFT; ++offset) {
      const OffsetStep step(offset);
      for (int i = 0; i < listed; ++i) {
        const int penalty = weight * walk[2 + 2 * i] + 1;
        const int e = mismatch_rows<kInstruction>(planes, reference(i), H, step, best - penalty) + penalty;
        if (e < best) {
          best = e;
          best_offset = offset;
        }
      }
    }
    if (best_offset != OFFSET_NONE) {
      const OffsetStep best_step(best_offset);
      cutoff = std::min(cutoff, best + 16);
      for (int i = 0; i < listed; ++i) {
        const int penalty = weight * walk[2 + 2 * i] + 1;
        const int e = mismatch_rows<kInstruction>(planes, reference(i), H, best_step, cutoff - penalty) + penalty;
        distances[i] = std::min(distances[i], e);
      }
    }
  }
  return cutoff;
}

__attribute__((target("popcnt"))) int vote_distances_popcnt(const uint32_t *planes, int H, int W, const int32_t *walk,
                                                           int weight, const uint8_t *table_base, size_t record_size,
                                                           int32_t *distances) {
  return vote_distances<true>(planes, H, W, walk, weight, table_base, record_size, distances);
}

// Note 6: the distances of vote_distances with 16 rows a vector, every count whole. The
// reference is read as it is (K pieces of 16 of its H rows, `masks` keeping each piece to its
// rows, so no row outside a plane is read); the image is moved instead (note 7).

// Note 7: the image's two planes as plane_mismatch meets the unmoved reference at `offset`: row j
// holds image row j + image_row - ref_row, where j is one of the compared reference rows
// (ref_row .. H - 2 + ref_row), else nothing; a column moved right when the image moves right,
// left when the reference would. Rows up to 16 K are written.
void image_at_offset(const uint32_t *planes, int H, int offset, int rows, uint32_t out[2][64]) {
  const OffsetStep o(offset);
  // The compared rows j (ref_row .. H - 2 + ref_row, below `rows`), each moved as the offset says,
  // in one loop without a branch a row; the others are empty.
  const int from = std::min(o.ref_row, rows), to = std::max(from, std::min(rows, H - 1 + o.ref_row));
  for (int plane = 0; plane < 2; ++plane) {
    const uint32_t *src = planes + plane * H + o.image_row - o.ref_row;
    uint32_t *dst = out[plane];
    std::fill(dst, dst + from, 0u);
    if (o.image_shift != 0) {
      for (int j = from; j < to; ++j) dst[j] = src[j] >> 1;
    } else if (o.ref_shift != 0) {
      for (int j = from; j < to; ++j) dst[j] = src[j] << 1;
    } else {
      std::copy(src + from, src + to, dst + from);
    }
    std::fill(dst + to, dst + rows, 0u);
  }
}

// The masked mismatch of a moved image (its planes `image[0]`, `image[1]`) against a reference,
// counted whole per lane: a lane holds at most 32 K, at most 128. Without the processor's count
// the K pieces' byte counts (at most 8 K, 32, a byte) are added before a lane's bytes are.
template <int K, bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i offset_counts(const __m512i image[2][K],
                                                                                  const __m512i ref[2][K]) {
  __m512i sum = _mm512_setzero_si512();
  for (int k = 0; k < K; ++k) {
    // (image ^ reference) & image second plane, then & the reference's second plane.
    const __m512i x =
        _mm512_and_si512(_mm512_ternarylogic_epi32(image[0][k], ref[0][k], image[1][k], 0x28), ref[1][k]);
    if constexpr (kInstruction) sum = _mm512_add_epi32(sum, wide_count_epi32<true>(x));
    else sum = _mm512_add_epi8(sum, wide_byte_counts(x));
  }
  if constexpr (kInstruction) return sum;
  else return wide_bytes_by_epi32(sum);
}

// The sum of the 16 lanes (zero-masked halves: gcc 12 warns of the plain forms' undefined source).
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline int lane_sum(__m512i sum) {
  const __m256i half =
      _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xF, sum, 0), _mm512_maskz_extracti64x4_epi64(0xF, sum, 1));
  __m128i q = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0x4E));
  q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0xB1));
  return _mm_cvtsi128_si32(q);
}

// The mismatches at the eight offsets (images 1 .. 8), summed together: offsets 2j + 1 and
// 2j + 2 ride in the lower and upper 16 bits of each lane of 128-bit piece j, which ends with the
// two whole counts in every one of its lanes. A whole count is at most 16 x 128 = 2,048, so neither
// half carries into the other.
template <int K, bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i offset_mismatches(
    const __m512i image[OFFSET_UP_LEFT + 1][2][K], const __m512i ref[2][K]) {
  __m512i pair[4];
  for (int j = 0; j < 4; ++j)
    pair[j] = _mm512_add_epi32(
        offset_counts<K, kInstruction>(image[2 * j + 1], ref),
        _mm512_maskz_slli_epi32(0xFFFF, (offset_counts<K, kInstruction>(image[2 * j + 2], ref)), 16));
  // Halves of pairs 0 and 1, then of 2 and 3, added (the zero-masked forms, as above): 256-bit half
  // h of p01 holds pair h, of p23 pair 2 + h.
  const __m512i p01 = _mm512_add_epi32(_mm512_maskz_shuffle_i64x2(0xFF, pair[0], pair[1], 0x44),
                                       _mm512_maskz_shuffle_i64x2(0xFF, pair[0], pair[1], 0xEE));
  const __m512i p23 = _mm512_add_epi32(_mm512_maskz_shuffle_i64x2(0xFF, pair[2], pair[3], 0x44),
                                       _mm512_maskz_shuffle_i64x2(0xFF, pair[2], pair[3], 0xEE));
  // Quarters: piece j holds pair j.
  __m512i q = _mm512_add_epi32(_mm512_maskz_shuffle_i64x2(0xFF, p01, p23, 0x88),
                               _mm512_maskz_shuffle_i64x2(0xFF, p01, p23, 0xDD));
  q = _mm512_add_epi32(q, _mm512_maskz_shuffle_epi32(0xFFFF, q, _MM_PERM_BADC));
  return _mm512_add_epi32(q, _mm512_maskz_shuffle_epi32(0xFFFF, q, _MM_PERM_CDAB));
}

template <int K>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline void load_planes(const uint32_t *rows, int H,
                                                                             const __mmask16 *masks,
                                                                             __m512i out[2][K]) {
  for (int k = 0; k < K; ++k) {
    out[0][k] = _mm512_maskz_loadu_epi32(masks[k], rows + 16 * k);
    out[1][k] = _mm512_maskz_loadu_epi32(masks[k], rows + H + 16 * k);
  }
}

// Note 6: this thread's store of the offset distances of pass 1, four words a listed shape, at
// least `shapes` long; null when no memory (pass 2 then counts again).
uint32_t *offset_store(int shapes) {
  thread_local std::unique_ptr<uint32_t[]> store;
  thread_local size_t held = 0;
  const size_t need = 4 * static_cast<size_t>(shapes);
  if (need > held) {
    store.reset(new (std::nothrow) uint32_t[need]);
    held = store != nullptr ? need : 0;
  }
  return store.get();
}

// Note 8: how many listed shapes ahead of the one checked a head is fetched.
constexpr int kHeadsAhead = 16;

// Note 8: how many shapes ahead of the one compared the rows are fetched (the first ones before
// the first comparison), and the fetch of a shape's two planes (2 x H row words) into the cache.
constexpr int kFetchAhead = 16;

inline void fetch_rows(const uint32_t *rows, int H) {
  const auto from = reinterpret_cast<uintptr_t>(rows) & ~static_cast<uintptr_t>(63);
  const auto to = reinterpret_cast<uintptr_t>(rows + 2 * H);
  for (uintptr_t line = from; line < to; line += 64) _mm_prefetch(reinterpret_cast<const char *>(line), _MM_HINT_T0);
}

template <int K, bool kInstruction>
QUILLORA_WIDE_TARGET int vote_distances_wide_k(const uint32_t *planes, int H, int W, const int32_t *walk, int weight,
                                               const uint8_t *table_base, size_t record_size, int32_t *distances) {
  const int listed = walk[0];
  auto reference = [&](int i) {
    return reinterpret_cast<const uint32_t *>(table_base + static_cast<size_t>(walk[1 + 2 * i]) * record_size +
                                              OCR_SHAPE_HEAD);
  };
  __mmask16 masks[K];
  for (int k = 0; k < K; ++k) {
    const int rows = std::min(16, H - 16 * k);
    masks[k] = rows >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << rows) - 1);
  }
  const bool search = 2 * W > H && 2 * H > W;
  const int offsets = search ? OFFSET_UP_LEFT + 1 : 1;
  __m512i image[OFFSET_UP_LEFT + 1][2][K];
  for (int o = 0; o < offsets; ++o) {
    uint32_t rows[2][64] = {};
    image_at_offset(planes, H, o, std::min(H, 16 * K), rows);
    for (int k = 0; k < K; ++k) {
      image[o][0][k] = _mm512_loadu_si512(rows[0] + 16 * k);
      image[o][1][k] = _mm512_loadu_si512(rows[1] + 16 * k);
    }
  }
  // Pass 1: the unshifted distances and, when searched, each offset's least distance, kept in
  // the halves of the lanes as offset_mismatches leaves them (a distance stays below 65,536: at
  // most 2,048 plus a tree cost of 4 x 255 and 1).
  static_assert(OFFSET_UP_LEFT == 8, "eight offsets in four pairs");
  int best = GROUP_MAX_DISTANCE;
  __m512i least = _mm512_set1_epi32(-1);
  // Each shape's eight offset distances (lanes 0, 4, 8 and 12 of its pairs) are kept for pass 2.
  // The zero-masked forms below take every lane; the plain ones leave GCC 12 warning of an
  // uninitialised operand inside its intrinsics.
  uint32_t *kept = search ? offset_store(listed) : nullptr;
  const __m512i pick = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 8, 4, 0);
  for (int i = 0; i < kFetchAhead && i < listed; ++i) fetch_rows(reference(i) - OCR_SHAPE_HEAD / 4, H + 3);
  for (int i = 0; i < listed; ++i) {
    if (i + kFetchAhead < listed) fetch_rows(reference(i + kFetchAhead) - OCR_SHAPE_HEAD / 4, H + 3);
    __m512i ref[2][K];
    load_planes<K>(reference(i), H, masks, ref);
    const int penalty = weight * walk[2 + 2 * i];
    const int d = lane_sum(offset_counts<K, kInstruction>(image[OFFSET_NONE], ref)) + penalty;
    distances[i] = d;
    best = std::min(best, d);
    if (search) {
      const __m512i moved =
          _mm512_add_epi32(offset_mismatches<K, kInstruction>(image, ref), _mm512_set1_epi32((penalty + 1) * 0x10001));
      least = _mm512_min_epu16(least, moved);
      if (kept != nullptr)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(kept + 4 * static_cast<size_t>(i)),
                         _mm512_maskz_extracti32x4_epi32(0xF, _mm512_maskz_permutexvar_epi32(0xFFFF, pick, moved), 0));
    }
  }
  int cutoff = std::min(static_cast<int>(GROUP_MAX_DISTANCE), best + 16);
  if (!search) return cutoff;
  alignas(64) uint32_t lanes[16];
  _mm512_store_si512(lanes, least);
  int best_offset = OFFSET_NONE;
  for (int o = OFFSET_DOWN; o <= OFFSET_UP_LEFT; ++o) {
    const uint32_t pair = lanes[4 * ((o - 1) / 2)];
    const int distance = static_cast<int>((o - 1) % 2 == 0 ? pair & 0xFFFF : pair >> 16);
    if (distance < best) {
      best = distance;
      best_offset = o;
    }
  }
  if (best_offset == OFFSET_NONE) return cutoff;
  // Pass 2: every shape keeps the smaller of its unshifted distance and its distance at the offset.
  cutoff = std::min(cutoff, best + 16);
  if (kept != nullptr) {
    const int word = (best_offset - 1) / 2, shift = (best_offset - 1) % 2 == 0 ? 0 : 16;
    for (int i = 0; i < listed; ++i) {
      const int e = static_cast<int>((kept[4 * static_cast<size_t>(i) + word] >> shift) & 0xFFFF);
      distances[i] = std::min(distances[i], e);
    }
    return cutoff;
  }
  for (int i = 0; i < listed; ++i) {
    __m512i ref[2][K];
    load_planes<K>(reference(i), H, masks, ref);
    const int e = lane_sum(offset_counts<K, kInstruction>(image[best_offset], ref)) + weight * walk[2 + 2 * i] + 1;
    distances[i] = std::min(distances[i], e);
  }
  return cutoff;
}

template <bool kInstruction>
QUILLORA_WIDE_TARGET int vote_distances_wide(const uint32_t *planes, int H, int W, const int32_t *walk, int weight,
                                             const uint8_t *table_base, size_t record_size, int32_t *distances) {
  // K pieces of 16 rows.
  switch ((H + 15) / 16) {
    case 1:
      return vote_distances_wide_k<1, kInstruction>(planes, H, W, walk, weight, table_base, record_size, distances);
    case 2:
      return vote_distances_wide_k<2, kInstruction>(planes, H, W, walk, weight, table_base, record_size, distances);
    case 3:
      return vote_distances_wide_k<3, kInstruction>(planes, H, W, walk, weight, table_base, record_size, distances);
    default:
      return vote_distances_wide_k<4, kInstruction>(planes, H, W, walk, weight, table_base, record_size, distances);
  }
}

// Note 10: the distances of vote_distances_wide_k on 256-bit vectors, eight rows a vector, for
// processors without the 512-bit ones. The image's nine moved copies are made once (note 7); every
// shape's rows are read once, counted whole at every offset, and its eight offset distances kept
// for pass 2, so the distances chosen and the votes are those of the other forms.
#define QUILLORA_HALF_TARGET __attribute__((target("avx2")))

// The bit count of every byte of x (0 to 8 each), by the halves of each byte in a 16-entry table.
QUILLORA_HALF_TARGET __attribute__((always_inline)) inline __m256i half_byte_counts(__m256i x) {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                         2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_and_si256(x, low);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), low);
  return _mm256_add_epi8(_mm256_shuffle_epi8(table, lo), _mm256_shuffle_epi8(table, hi));
}

// The masked mismatch of a moved image against a reference as byte counts (a byte at most 8 K,
// at most 64), summed into the four 64-bit lanes.
template <int K>
QUILLORA_HALF_TARGET __attribute__((always_inline)) inline __m256i half_offset_counts(const __m256i image[2][K],
                                                                                    const __m256i ref[2][K]) {
  __m256i bytes = _mm256_setzero_si256();
  for (int k = 0; k < K; ++k) {
    const __m256i x = _mm256_and_si256(
        _mm256_and_si256(_mm256_xor_si256(image[0][k], ref[0][k]), image[1][k]), ref[1][k]);
    bytes = _mm256_add_epi8(bytes, half_byte_counts(x));
  }
  return _mm256_sad_epu8(bytes, _mm256_setzero_si256());
}

// The sum of the four 64-bit lanes.
QUILLORA_HALF_TARGET __attribute__((always_inline)) inline int half_lane_sum(__m256i sum) {
  const __m128i q = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  return static_cast<int>(_mm_cvtsi128_si64(_mm_add_epi64(q, _mm_unpackhi_epi64(q, q))));
}

// The whole mismatches at the eight offsets (images 1 .. 8): 32-bit lane m holds offset m + 1.
// Offsets 2j + 1 and 2j + 2 share the 64-bit lanes of pair j, in their lower and upper halves (a
// whole count is at most 64 x 32 = 2,048), and the four pairs' lanes are then added across.
template <int K>
QUILLORA_HALF_TARGET __attribute__((always_inline)) inline __m256i half_offset_mismatches(
    const __m256i image[OFFSET_UP_LEFT + 1][2][K], const __m256i ref[2][K]) {
  __m256i pair[4];
  for (int j = 0; j < 4; ++j)
    pair[j] = _mm256_add_epi64(half_offset_counts<K>(image[2 * j + 1], ref),
                               _mm256_slli_epi64(half_offset_counts<K>(image[2 * j + 2], ref), 32));
  // Lanes 0 and 1 added, and 2 and 3: pairs 0 and 1 side by side in each 128-bit half, then 2 and 3.
  const __m256i a = _mm256_add_epi64(_mm256_unpacklo_epi64(pair[0], pair[1]), _mm256_unpackhi_epi64(pair[0], pair[1]));
  const __m256i b = _mm256_add_epi64(_mm256_unpacklo_epi64(pair[2], pair[3]), _mm256_unpackhi_epi64(pair[2], pair[3]));
  return _mm256_add_epi64(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
}

template <int K>
QUILLORA_HALF_TARGET __attribute__((always_inline)) inline void half_load_planes(const uint32_t *rows, int H,
                                                                                const __m256i *masks,
                                                                                __m256i out[2][K]) {
  for (int k = 0; k < K; ++k) {
    out[0][k] = _mm256_maskload_epi32(reinterpret_cast<const int *>(rows + 8 * k), masks[k]);
    out[1][k] = _mm256_maskload_epi32(reinterpret_cast<const int *>(rows + H + 8 * k), masks[k]);
  }
}

template <int K>
QUILLORA_HALF_TARGET int vote_distances_half_k(const uint32_t *planes, int H, int W, const int32_t *walk, int weight,
                                               const uint8_t *table_base, size_t record_size, int32_t *distances) {
  const int listed = walk[0];
  auto reference = [&](int i) {
    return reinterpret_cast<const uint32_t *>(table_base + static_cast<size_t>(walk[1 + 2 * i]) * record_size +
                                              OCR_SHAPE_HEAD);
  };
  // Each piece's rows of a plane (the masked-off rows are not read).
  __m256i masks[K];
  for (int k = 0; k < K; ++k) {
    const int rows = std::min(8, H - 8 * k);
    masks[k] = _mm256_cmpgt_epi32(_mm256_set1_epi32(rows), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  const bool search = 2 * W > H && 2 * H > W;
  const int offsets = search ? OFFSET_UP_LEFT + 1 : 1;
  __m256i image[OFFSET_UP_LEFT + 1][2][K];
  for (int o = 0; o < offsets; ++o) {
    uint32_t rows[2][64] = {};
    image_at_offset(planes, H, o, std::min(H, 8 * K), rows);
    for (int k = 0; k < K; ++k) {
      image[o][0][k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[0] + 8 * k));
      image[o][1][k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[1] + 8 * k));
    }
  }
  // Pass 1, as in vote_distances_wide_k; each shape's eight offset distances kept for pass 2.
  static_assert(OFFSET_UP_LEFT == 8, "eight offsets in four pairs");
  int best = GROUP_MAX_DISTANCE;
  __m256i least = _mm256_set1_epi32(-1);
  uint32_t *kept = search ? offset_store(2 * listed) : nullptr;
  for (int i = 0; i < kFetchAhead && i < listed; ++i) fetch_rows(reference(i) - OCR_SHAPE_HEAD / 4, H + 3);
  for (int i = 0; i < listed; ++i) {
    if (i + kFetchAhead < listed) fetch_rows(reference(i + kFetchAhead) - OCR_SHAPE_HEAD / 4, H + 3);
    __m256i ref[2][K];
    half_load_planes<K>(reference(i), H, masks, ref);
    const int penalty = weight * walk[2 + 2 * i];
    const int d = half_lane_sum(half_offset_counts<K>(image[OFFSET_NONE], ref)) + penalty;
    distances[i] = d;
    best = std::min(best, d);
    if (search) {
      const __m256i moved = _mm256_add_epi32(half_offset_mismatches<K>(image, ref), _mm256_set1_epi32(penalty + 1));
      least = _mm256_min_epu32(least, moved);
      if (kept != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i *>(kept + 8 * static_cast<size_t>(i)), moved);
    }
  }
  int cutoff = std::min(static_cast<int>(GROUP_MAX_DISTANCE), best + 16);
  if (!search) return cutoff;
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), least);
  int best_offset = OFFSET_NONE;
  for (int o = OFFSET_DOWN; o <= OFFSET_UP_LEFT; ++o) {
    const int distance = static_cast<int>(lanes[o - 1]);
    if (distance < best) {
      best = distance;
      best_offset = o;
    }
  }
  if (best_offset == OFFSET_NONE) return cutoff;
  // Pass 2: every shape keeps the smaller of its unshifted distance and its distance at the offset.
  cutoff = std::min(cutoff, best + 16);
  if (kept != nullptr) {
    for (int i = 0; i < listed; ++i)
      distances[i] = std::min(distances[i], static_cast<int>(kept[8 * static_cast<size_t>(i) + best_offset - 1]));
    return cutoff;
  }
  for (int i = 0; i < listed; ++i) {
    __m256i ref[2][K];
    half_load_planes<K>(reference(i), H, masks, ref);
    const int e = half_lane_sum(half_offset_counts<K>(image[best_offset], ref)) + weight * walk[2 + 2 * i] + 1;
    distances[i] = std::min(distances[i], e);
  }
  return cutoff;
}

QUILLORA_HALF_TARGET int vote_distances_half(const uint32_t *planes, int H, int W, const int32_t *walk, int weight,
                                             const uint8_t *table_base, size_t record_size, int32_t *distances) {
  // K pieces of 8 rows (H is at most OCR_MAX_HEIGHT = 64).
  switch ((H + 7) / 8) {
    case 1: return vote_distances_half_k<1>(planes, H, W, walk, weight, table_base, record_size, distances);
    case 2: return vote_distances_half_k<2>(planes, H, W, walk, weight, table_base, record_size, distances);
    case 3: return vote_distances_half_k<3>(planes, H, W, walk, weight, table_base, record_size, distances);
    case 4: return vote_distances_half_k<4>(planes, H, W, walk, weight, table_base, record_size, distances);
    case 5: return vote_distances_half_k<5>(planes, H, W, walk, weight, table_base, record_size, distances);
    case 6: return vote_distances_half_k<6>(planes, H, W, walk, weight, table_base, record_size, distances);
    case 7: return vote_distances_half_k<7>(planes, H, W, walk, weight, table_base, record_size, distances);
    default: return vote_distances_half_k<8>(planes, H, W, walk, weight, table_base, record_size, distances);
  }
}

// Whether the processor (and its system) has the 256-bit integer vectors.
const bool kHalfVectors = __builtin_cpu_supports("avx2");

// The distance counts group_vote uses (GROUP_COUNTS_*): the best this processor has, unless a
// caller chose another one it has.
const int kBestCounts = wide_count_instruction() ? GROUP_COUNTS_WIDE_INSTRUCTION
                        : wide_vectors()         ? GROUP_COUNTS_WIDE_BYTES
                        : kHalfVectors           ? GROUP_COUNTS_HALF_WIDE
                        : kCountsInHardware      ? GROUP_COUNTS_WORD_INSTRUCTION
                                                 : GROUP_COUNTS_TABLE;
int g_counts = kBestCounts;

inline uint32_t add_saturating(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

// Note 5: the recent answers of one thread, one per slot by the key's hash.
struct RecentKey {
  uint64_t serial;
  uint32_t sizes;   // H, W, room, degraded
  uint32_t budget;
  uint32_t rows[OCR_MAX_HEIGHT];
};

struct RecentAnswer {
  RecentKey key;  // rows past the key's height are not kept
  ClassifierResult result;
};

// About 600 KB of answers, which stay near the processor: four times as many slots kept a tenth
// more answers on real pages and lost more time to cache misses than those answers saved.
constexpr int kRecentSlots = 1024;

int key_rows(const RecentKey &k) { return static_cast<int>(k.sizes & 0xFF); }

// The bytes of a key that hold something: its rows past its height are left out.
size_t key_bytes(const RecentKey &k) { return offsetof(RecentKey, rows) + sizeof(uint32_t) * key_rows(k); }

bool same_key(const RecentKey &a, const RecentKey &b) {
  return a.serial == b.serial && a.sizes == b.sizes && a.budget == b.budget &&
         std::memcmp(a.rows, b.rows, sizeof(uint32_t) * key_rows(a)) == 0;
}

// The answers and, apart from them, each slot's tag: its key's hash, 0 while the slot is empty.
// A look-up reads the small tag table first and touches the large answer slot only when the tags
// agree, so that the common miss costs no wait for a distant cache line.
struct RecentTable {
  std::unique_ptr<uint64_t[]> tags;
  std::unique_ptr<RecentAnswer[]> slots;
};

uint64_t key_hash(const RecentKey &k) {
  uint64_t h = k.serial * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(k.sizes) << 32 | k.budget);
  for (int r = 0; r < key_rows(k); ++r) h = (h ^ k.rows[r]) * 0x100000001B3ull;
  h ^= h >> 29;
  return h | 1;  // never the empty tag; the low bit is not part of the slot number
}

RecentTable *recent_table() {
  thread_local RecentTable table;
  if (table.slots == nullptr) {
    table.tags.reset(new (std::nothrow) uint64_t[kRecentSlots]());
    table.slots.reset(table.tags != nullptr ? new (std::nothrow) RecentAnswer[kRecentSlots] : nullptr);
    if (table.slots == nullptr) return nullptr;  // no memory for it: every image is scored
  }
  return &table;
}

int score_group(GroupData *group, const ClassifierSettings *settings, const uint32_t *image, int H, int W, int room,
                ClassifierResult *result);

// Note 1: this thread's vote area, at least `bytes` long (not cleared); null when no memory.
uint8_t *vote_area(size_t bytes) {
  thread_local std::unique_ptr<uint64_t[]> area;
  thread_local size_t words = 0;
  const size_t need = (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
  if (need > words) {
    area.reset(new (std::nothrow) uint64_t[need]);
    words = area != nullptr ? need : 0;
  }
  return reinterpret_cast<uint8_t *>(area.get());
}

// Note 11: this thread's accumulators (GROUP_VOTES a class) and the bits of the classes a vote
// named, for at least `classes` classes; zero between calls (made zero, and cleared after each
// use where they were written). Null when no memory.
struct VoteClasses {
  std::unique_ptr<uint32_t[]> accumulators;
  std::unique_ptr<uint64_t[]> named;
  size_t classes = 0;
};

VoteClasses *vote_classes(int classes) {
  thread_local VoteClasses v;
  const size_t need = static_cast<size_t>(std::max(classes, static_cast<int>(OCR_MAX_STRINGS)));
  if (need > v.classes) {
    v.accumulators.reset(new (std::nothrow) uint32_t[GROUP_VOTES * need]());
    v.named.reset(new (std::nothrow) uint64_t[(need + 63) / 64]());
    v.classes = v.accumulators != nullptr && v.named != nullptr ? need : 0;
    if (v.classes == 0) return nullptr;
  }
  return &v;
}

int wlen(const uint16_t *s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// The candidates of group_candidates from the accumulators of the classes each_class(n, take)
// hands to take in ascending order (all of those below n that have votes among them).
template <typename EachClass>
int candidates_of_votes(const GroupData *group, const uint32_t *accumulators, const uint32_t *table, int room,
                        ClassifierResult *result, const EachClass &each_class) {
  classifier_result_clear(result);
  const int classes = group_string_count(group);
  if (classes <= 0 || room <= 0) return 0;
  auto best_vote = [&](int c) {
    return std::max(accumulators[GROUP_VOTES * c], accumulators[GROUP_VOTES * c + 1]);
  };
  // The classes with votes, most votes first and equal votes in class order, of which only the
  // first `most` are wanted: each class goes in behind the kept ones with as many votes or more.
  const int most = std::min(room, static_cast<int>(CLASSIFIER_MAX));
  int order[CLASSIFIER_MAX];
  uint32_t order_votes[CLASSIFIER_MAX];
  int listed = 0, kept = 0;
  each_class(std::min(classes, static_cast<int>(OCR_MAX_STRINGS)), [&](int c) {
    const uint32_t v = best_vote(c);
    if (v == 0) return;
    ++listed;
    if (kept == most && order_votes[kept - 1] >= v) return;
    int at = kept < most ? kept : most - 1;
    while (at > 0 && order_votes[at - 1] < v) {
      order[at] = order[at - 1];
      order_votes[at] = order_votes[at - 1];
      --at;
    }
    order[at] = c;
    order_votes[at] = v;
    if (kept < most) ++kept;
  });
  if (listed == 0) return 0;
  const int take = std::min(listed, most);
  const int cutoff = confidence_to_score(best_vote(order[0]), table) + 128;
  int slot = 0, count = 0;
  for (int k = 0; k < take; ++k) {
    const int c = order[k];
    const int s = confidence_to_score(best_vote(c), table);
    if (s >= cutoff) continue;
    const uint16_t *text = group_string(group, c);
    const int length = wlen(text);
    if (slot + length + 1 > CLASSIFIER_CODE_SLOTS) break;
    std::memcpy(result->codes + slot, text, sizeof(uint16_t) * (length + 1));
    const uint32_t *acc = accumulators + GROUP_VOTES * c;
    result->slot[count] = slot;
    result->score[count] = s;
    result->margin_a[count] = (confidence_to_score(acc[0], table) - confidence_to_score(acc[1], table)) / 2;
    result->margin_b[count] = (confidence_to_score(acc[2], table) - confidence_to_score(acc[3], table)) / 2;
    result->body_height[count] = 0;
    slot += length + 1;
    ++count;
  }
  result->count = count;
  if (count == 0) result->score[0] = CLASSIFIER_NO_SCORE;
  return count;
}

// group_vote, noting as bits in `named` (when not null) the class of every shape that votes.
int vote_noting(GroupData *group, const uint32_t *planes, int H, int W, const int32_t *walk, const uint32_t *table,
                int degraded, uint32_t *accumulators, int32_t *distances, uint64_t *named) {
  if (group == nullptr || planes == nullptr || walk == nullptr || table == nullptr || accumulators == nullptr ||
      distances == nullptr || H <= 0)
    return -1;
  const int listed = walk[0];
  const int classes = group_string_count(group);
  const int weight = degraded != 0 ? 0 : 4;
  // Every listed shape must be one of the group's, with a class of its string table; the shapes
  // are then read straight from the shape table (their second planes made first).
  group_shapes_ready(group);
  const VArray *shapes = group->shapes;
  const int shape_count = shapes != nullptr ? shapes->count : 0;
  const uint8_t *table_base = shapes != nullptr ? shapes->data : nullptr;
  const size_t record_size = shapes != nullptr ? static_cast<size_t>(shapes->record_size) : 0;
  auto entry = [&](int i) {
    return reinterpret_cast<const ShapeEntry *>(table_base + static_cast<size_t>(walk[1 + 2 * i]) * record_size);
  };
  for (int i = 0; i < listed; ++i) {
    const int n = walk[1 + 2 * i];
    if (n < 0 || n >= shape_count) {
      engine_error(MOD_OCRDATA, SEV_ERROR, CLASSIFIER_ERR_NO_SHAPE);
      return -1;
    }
  }
  if (listed <= 0) return 0;
  // Note 8: the 512-bit counts fetch each shape whole, head and rows, so their check of the
  // classes comes after the distances and finds the heads in the cache; the row-by-row counts
  // check first, fetching the heads ahead. Either way a shape without a class fails the vote
  // before any vote is added.
  const bool wide = g_counts == GROUP_COUNTS_WIDE_INSTRUCTION || g_counts == GROUP_COUNTS_WIDE_BYTES ||
                    g_counts == GROUP_COUNTS_HALF_WIDE;
  auto check_classes = [&] {
    for (int i = 0; i < listed; ++i) {
      if (!wide && i + kHeadsAhead < listed)
        _mm_prefetch(reinterpret_cast<const char *>(entry(i + kHeadsAhead)), _MM_HINT_T0);
      if (entry(i)->string_index < 0 || entry(i)->string_index >= classes) {
        engine_error(MOD_OCRDATA, SEV_ERROR, CLASSIFIER_ERR_NO_SHAPE);
        return false;
      }
    }
    return true;
  };
  if (!wide && !check_classes()) return -1;

  // Note 2.
  int cutoff;
  switch (g_counts) {
    case GROUP_COUNTS_WIDE_INSTRUCTION:
      cutoff = vote_distances_wide<true>(planes, H, W, walk, weight, table_base, record_size, distances);
      break;
    case GROUP_COUNTS_WIDE_BYTES:
      cutoff = vote_distances_wide<false>(planes, H, W, walk, weight, table_base, record_size, distances);
      break;
    case GROUP_COUNTS_HALF_WIDE:
      cutoff = vote_distances_half(planes, H, W, walk, weight, table_base, record_size, distances);
      break;
    case GROUP_COUNTS_WORD_INSTRUCTION:
      cutoff = vote_distances_popcnt(planes, H, W, walk, weight, table_base, record_size, distances);
      break;
    default:
      cutoff = vote_distances<false>(planes, H, W, walk, weight, table_base, record_size, distances);
  }
  if (wide && !check_classes()) return -1;
  // Note 3: votes.
  for (int i = 0; i < listed; ++i) {
    const int d = distances[i];
    if (d >= cutoff) continue;
    const ShapeEntry *e = entry(i);
    int f = e->class_byte;
    if ((f & 3) == 0) f = 3;
    const uint32_t vote = table[8 * d];
    uint32_t *acc = accumulators + GROUP_VOTES * e->string_index;
    if (named != nullptr) named[e->string_index >> 6] |= 1ull << (e->string_index & 63);
    for (int k = 0; k < GROUP_VOTES; ++k)
      if ((f & (1 << k)) != 0) acc[k] = add_saturating(acc[k], vote);
  }
  return 0;
}

}  // namespace

extern "C" {

const uint32_t *confidence_table(int degraded) { return degraded != 0 ? tables().degraded : tables().normal; }

int confidence_to_score(uint32_t vote, const uint32_t *t) {
  if (t == nullptr) return CLASSIFIER_NO_SCORE;
  if (vote > t[0]) return 0;
  if (vote < t[CONFIDENCE_ENTRIES - 1]) return CLASSIFIER_NO_SCORE;
  // Halving search of the falling table; afterwards t[high] > vote > t[low] with low = high + 1.
  int low = 0, high = CONFIDENCE_ENTRIES - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (t[mid] == vote) return mid;
    if (t[mid] > vote) low = mid + 1;
    else high = mid - 1;
  }
  return t[high] - vote < vote - t[low] ? high : low;
}

int group_costs(const uint32_t *planes, int H, int W, int32_t *costs) {
  if (planes == nullptr || costs == nullptr || H <= 0 || W <= 0 || W > 32) return -1;
  const uint32_t *p0 = planes, *p2 = planes + 2 * H, *p3 = planes + 3 * H;
  const int area = H * W;
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const uint32_t bit = 0x80000000u >> c;
      const int cost = (p2[r] & bit) != 0 ? 4 : (p3[r] & bit) != 0 ? 1 : 0;
      const bool black = (p0[r] & bit) != 0;
      costs[r * W + c] = black ? 0 : cost;
      costs[area + r * W + c] = black ? cost : 0;
    }
  }
  return 0;
}

int plane_mismatch(const uint32_t *image, const uint32_t *reference, int H, int offset, int limit, int *count) {
  if (count != nullptr) *count = 0;
  if (image == nullptr || reference == nullptr || H <= 0 || offset < OFFSET_NONE || offset > OFFSET_UP_LEFT) return -1;
  const OffsetStep step(offset);
  const int sum = kCountsInHardware ? mismatch_rows_popcnt(image, reference, H, step, limit)
                                    : mismatch_rows<false>(image, reference, H, step, limit);
  if (count != nullptr) *count = sum;
  return sum;
}

int group_vote(GroupData *group, const uint32_t *planes, int H, int W, const int32_t *walk, const uint32_t *table,
               int degraded, uint32_t *accumulators, int32_t *distances) {
  return vote_noting(group, planes, H, W, walk, table, degraded, accumulators, distances, nullptr);
}

int group_vote_counts(int counts) {
  if (counts == -1) counts = kBestCounts;
  const bool had = counts == GROUP_COUNTS_TABLE || (counts == GROUP_COUNTS_WORD_INSTRUCTION && kCountsInHardware) ||
                   (counts == GROUP_COUNTS_WIDE_BYTES && wide_vectors()) ||
                   (counts == GROUP_COUNTS_WIDE_INSTRUCTION && wide_count_instruction()) ||
                   (counts == GROUP_COUNTS_HALF_WIDE && kHalfVectors);
  if (!had) return -1;
  g_counts = counts;
  return counts;
}

int group_candidates(const GroupData *group, const uint32_t *accumulators, const uint32_t *table, int room,
                     ClassifierResult *result) {
  if (group == nullptr || accumulators == nullptr || table == nullptr || result == nullptr) return -1;
  return candidates_of_votes(group, accumulators, table, room, result, [](int classes, const auto &take) {
    for (int c = 0; c < classes; ++c) take(c);
  });
}

int group_score(GroupData *group, const ClassifierSettings *settings, const uint32_t *image, int H, int W,
                ClassifierResult *result) {
  if (group == nullptr || settings == nullptr || image == nullptr || result == nullptr || H < 2 ||
      H > OCR_MAX_HEIGHT || W < 1 || W > OCR_MAX_WIDTH)
    return -1;
  const int room = result->count;
  const uint32_t keep = W == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> W);
  // Only the key's rows up to H are written and read.
  RecentKey key;
  key.serial = group->serial;
  key.sizes = static_cast<uint32_t>(H) | static_cast<uint32_t>(W) << 8 | static_cast<uint32_t>(room & 0xFF) << 16 |
              static_cast<uint32_t>(settings->degraded != 0) << 24;
  key.budget = static_cast<uint32_t>(settings->budget);
  for (int r = 0; r < H; ++r) key.rows[r] = image[r] & keep;
  RecentTable *table = room >= 0 && room <= 0xFF ? recent_table() : nullptr;
  uint64_t tag = 0;
  size_t at = 0;
  if (table != nullptr) {
    tag = key_hash(key);
    at = static_cast<size_t>((tag >> 1) % kRecentSlots);
    if (table->tags[at] == tag && same_key(table->slots[at].key, key)) {
      *result = table->slots[at].result;
      return 0;
    }
  }
  const int answer = score_group(group, settings, key.rows, H, W, room, result);
  if (answer == 0 && table != nullptr) {
    RecentAnswer &slot = table->slots[at];
    std::memcpy(static_cast<void *>(&slot.key), &key, key_bytes(key));
    slot.result = *result;
    table->tags[at] = tag;
  }
  return answer;
}

}  // extern "C"

namespace {

int score_group(GroupData *group, const ClassifierSettings *settings, const uint32_t *image, int H, int W, int room,
                ClassifierResult *result) {
  classifier_result_clear(result);
  GroupTree *tree = group_tree(group);
  const int classes = group_string_count(group);
  const int shapes = group_shape_count(group);
  if (tree == nullptr || classes <= 0 || shapes <= 0) return 0;

  // Note 1: the vote area; note 11: the accumulators, zero on arrival.
  const int listed_room = std::max(shapes, tree->leaf_count);
  const size_t bytes = sizeof(int32_t) * (1 + 2 * static_cast<size_t>(listed_room)) +
                       sizeof(int32_t) * static_cast<size_t>(listed_room);
  uint8_t *area = vote_area(bytes);
  VoteClasses *votes = vote_classes(classes);
  if (area == nullptr || votes == nullptr) return -1;
  uint32_t *accumulators = votes->accumulators.get();
  int32_t *walk = reinterpret_cast<int32_t *>(area);
  int32_t *distances = walk + 1 + 2 * listed_room;

  // The four planes (the image rows come masked to W) and the cost vector.
  uint32_t planes[4 * OCR_MAX_HEIGHT] = {};
  for (int r = 0; r < H; ++r) planes[r] = image[r];
  int32_t costs[2 * OCR_MAX_HEIGHT * OCR_MAX_WIDTH];
  const int degraded = settings->degraded != 0;
  int answer = 0;
  int listed = -1;
  if (plane_solid_3x3(planes, H, W, planes + 2 * H) == 0 && plane_solid_pairs(planes, H, W, planes + 3 * H) == 0) {
    // The vote takes minima and sums over the list, so the leaves may come in any order.
    listed = group_tree_walk_planes_any_order(tree, planes, H, W, settings->budget, walk);
    if (listed == TREE_WALK_NO_MASKS)
      listed = group_costs(planes, H, W, costs) != 0 ? -1 : group_tree_walk(tree, costs, settings->budget, walk);
  }
  if (listed < 0) {
    answer = -1;
  } else if (walk[0] > 0) {
    const int second = degraded ? plane_second_degraded(planes, H, W, planes + H) : plane_second(planes, H, W, planes + H);
    if (second != 0 ||
        vote_noting(group, planes, H, W, walk, confidence_table(degraded), degraded, accumulators, distances,
                    votes->named.get()) != 0)
      answer = -1;
  }
  if (answer == 0 && walk[0] > 0) {
    // Note 11: the candidates of the classes that got votes (noted as bits by the vote), and
    // their accumulators cleared for the next call.
    uint64_t *named = votes->named.get();
    const int words = (classes + 63) / 64;
    candidates_of_votes(group, accumulators, confidence_table(degraded), room, result,
                        [named, words](int below, const auto &take) {
                          for (int w = 0; w < words; ++w)
                            for (uint64_t x = named[w]; x != 0; x &= x - 1) {
                              const int c = 64 * w + __builtin_ctzll(x);
                              if (c < below) take(c);
                            }
                        });
    for (int w = 0; w < words; ++w) {
      for (uint64_t x = named[w]; x != 0; x &= x - 1)
        std::memset(accumulators + GROUP_VOTES * (64 * w + __builtin_ctzll(x)), 0, sizeof(uint32_t) * GROUP_VOTES);
      named[w] = 0;
    }
  }
  return answer;
}

}  // namespace
