// Support for the tests of segmentation and the path search: candidate records and word lattices
// (cut and cell pools) built by hand.
#ifndef QUILLORA_ENGINE_RECOGNITION_TESTS_LATTICE_SUPPORT_H
#define QUILLORA_ENGINE_RECOGNITION_TESTS_LATTICE_SUPPORT_H

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/recognition/segmentation_records.h"
#include "imaging/record_pool.h"

namespace lattice {

using Reading = std::pair<std::u16string, int>;  // text, score

// Candidates in the given order (the caller gives them by score), body heights `height`.
inline CandidateRecord candidates(const std::vector<Reading> &readings, int height = 10) {
  CandidateRecord c;
  std::memset(&c, 0, sizeof c);
  candidates_clear(&c);
  int used = 0;
  for (const auto &[text, score] : readings) {
    const int k = c.count++;
    c.string_index[k] = used;
    for (char16_t ch : text) c.codes[used++] = static_cast<uint16_t>(ch);
    c.codes[used++] = 0;
    c.score[k] = score;
    c.body_height[k] = height;
  }
  return c;
}

inline std::u16string text_of(const CandidateRecord &c, int k) {
  std::u16string s;
  const uint16_t *p = candidates_string(&c, k);
  while (p != nullptr && *p != 0) s += static_cast<char16_t>(*p++);
  return s;
}

inline std::vector<Reading> readings_of(const CandidateRecord &c) {
  std::vector<Reading> out;
  for (int k = 0; k < c.count; ++k) out.emplace_back(text_of(c, k), c.score[k]);
  return out;
}

// A word's cut and cell pools.
struct Lattice {
  Lattice(const MemCallbacks &m, int row_count) : mem(m), rows(row_count) {
    cuts = pool_create(&mem, 8, cut_record_size(rows));
    cells = pool_create(&mem, 8, sizeof(CharCell));
  }
  ~Lattice() {
    if (cuts != nullptr) pool_destroy(cuts);
    if (cells != nullptr) pool_destroy(cells);
  }
  Lattice(const Lattice &) = delete;
  Lattice &operator=(const Lattice &) = delete;

  CutRecord *cut(int n) { return static_cast<CutRecord *>(pool_record(cuts, n)); }
  CharCell *cell(int n) { return static_cast<CharCell *>(pool_record(cells, n)); }

  // A cut appended at the end, with a clean profile.
  int add_cut(int left_edge, int right_edge, int gap = 1) {
    const int c = pool_take(cuts, POOL_APPEND);
    CutRecord *k = cut(c);
    std::memset(reinterpret_cast<char *>(k) + sizeof(PoolLinks), 0, cut_record_size(rows) - sizeof(PoolLinks));
    k->left_edge = static_cast<int16_t>(left_edge);
    k->right_edge = static_cast<int16_t>(right_edge);
    k->gap = static_cast<int16_t>(gap);
    k->path_next = -1;
    k->first_cell = -1;
    return c;
  }
  // Cuts at the given columns (clean gaps between pieces), the first with gap 0.
  std::vector<int> add_cuts(const std::vector<int> &columns, int gap = 1) {
    std::vector<int> out;
    for (size_t i = 0; i < columns.size(); ++i) out.push_back(add_cut(columns[i], columns[i], i == 0 ? 0 : gap));
    return out;
  }
  // A cell from cut a to cut b with these readings, linked at the head of a's chain.
  int add_cell(int a, int b, const std::vector<Reading> &readings, int top = 0, int bottom = 10) {
    const int c = pool_take(cells, POOL_APPEND);
    CharCell *x = cell(c);
    std::memset(reinterpret_cast<char *>(x) + sizeof(PoolLinks), 0, sizeof(CharCell) - sizeof(PoolLinks));
    x->top = static_cast<int16_t>(top);
    x->bottom = static_cast<int16_t>(bottom);
    x->left_cut = static_cast<int16_t>(a);
    x->right_cut = static_cast<int16_t>(b);
    x->shape = -1;
    x->path_cells = -1;
    x->candidates = candidates(readings, bottom - top);
    x->score = static_cast<int16_t>(readings.empty() ? 255 : readings.front().second);
    x->next_at_cut = cut(a)->first_cell;
    cut(a)->first_cell = static_cast<int16_t>(c);
    ++cut(a)->cell_count;
    return c;
  }
  // A chosen path of cells side by side, ten columns each, one for each list of readings; their
  // numbers.
  std::vector<int> add_path(const std::vector<std::vector<Reading>> &readings) {
    std::vector<int> columns;
    for (size_t i = 0; i <= readings.size(); ++i) columns.push_back(10 * static_cast<int>(i));
    const std::vector<int> c = add_cuts(columns);
    std::vector<int> out;
    for (size_t i = 0; i < readings.size(); ++i) {
      out.push_back(add_cell(c[i], c[i + 1], readings[i]));
      cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
    }
    return out;
  }
  // The chosen path: the cuts from the first along path_next.
  std::vector<int> path() {
    std::vector<int> out;
    for (int c = pool_first(cuts); c != -1 && out.size() < 1000; c = cut(c)->path_next) out.push_back(c);
    return out;
  }

  MemCallbacks mem;
  int rows;
  RecordPool *cuts = nullptr, *cells = nullptr;
};

}  // namespace lattice

#endif
