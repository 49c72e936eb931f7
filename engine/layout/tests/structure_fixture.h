// A fixture for the passes of the block structure: component, block, cell and line pools and the
// two rule stores in the counting heap, blocks made from components, rows of letter boxes, rule
// records, and the walks of a table's cells.
#ifndef QUILLORA_ENGINE_LAYOUT_TESTS_STRUCTURE_FIXTURE_H
#define QUILLORA_ENGINE_LAYOUT_TESTS_STRUCTURE_FIXTURE_H

#include <algorithm>
#include <vector>

#include "engine/layout/layout_records.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {

class StructureTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    make_pools();
  }
  void TearDown() override {
    free_pools();
    LayoutTest::TearDown();
  }
  void make_pools() {
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
    blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
    cells_ = pool_create(Heap::ops(), 16, sizeof(LayoutBlock));
    lines_ = pool_create(Heap::ops(), 16, sizeof(TextLine));
    hrules_ = pool_create(Heap::ops(), RULE_STORE_GROWTH, sizeof(RuleLine));
    vrules_ = pool_create(Heap::ops(), RULE_STORE_GROWTH, sizeof(RuleLine));
  }
  void free_pools() {
    for (RecordPool **p : {&comps_, &blocks_, &cells_, &lines_, &hrules_, &vrules_}) {
      if (*p != nullptr) pool_destroy(*p);
      *p = nullptr;
    }
  }

  AreaComponent *c(int i) { return static_cast<AreaComponent *>(pool_record(comps_, i)); }
  LayoutComponent *b(int i) { return static_cast<LayoutComponent *>(pool_record(blocks_, i)); }
  LayoutBlock *cell(int i) { return static_cast<LayoutBlock *>(pool_record(cells_, i)); }
  TextLine *l(int i) { return static_cast<TextLine *>(pool_record(lines_, i)); }
  RuleLine *rule(RecordPool *rules, int i) { return static_cast<RuleLine *>(pool_record(rules, i)); }

  // A block of `type` holding the given components, its box their union.
  int make_block(const std::vector<int> &members, int type = BLOCK_TEXT, int size = 30) {
    const int k = pool_take(blocks_, POOL_APPEND);
    clear_record(b(k));
    LayoutComponent *blk = b(k);
    blk->left = blk->top = 32767;
    blk->right = blk->bottom = -32768;
    blk->type = static_cast<int16_t>(type);
    blk->size = static_cast<int16_t>(size);
    for (int m : members) {
      AreaComponent *a = c(m);
      blk->left = std::min(blk->left, a->left);
      blk->right = std::max(blk->right, a->right);
      blk->top = std::min(blk->top, a->top);
      blk->bottom = std::max(blk->bottom, a->bottom);
      blk->sum_runs += a->run_count;
      a->owner = static_cast<int16_t>(k);
      a->next_member = -1;
      if (blk->last_member >= 0) c(blk->last_member)->next_member = static_cast<int16_t>(m);
      else blk->first_member = static_cast<int16_t>(m);
      blk->last_member = static_cast<int16_t>(m);
      ++blk->member_count;
    }
    return k;
  }
  // A row of n letter boxes from x, w wide with gaps of 6, over the rows top .. bottom.
  std::vector<int> letters(int n, int x, int top, int bottom, int w = 20) {
    std::vector<int> out;
    for (int k = 0; k < n; ++k) out.push_back(add_component(comps_, x + (w + 6) * k, x + (w + 6) * k + w, top, bottom));
    return out;
  }
  static std::vector<int> join(std::vector<int> a, const std::vector<int> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // A rule record: from start to end along it, side_low .. side_high across, position their middle.
  int add_rule(RecordPool *rules, int start, int end, int side_low, int side_high, int owner = -1) {
    const int k = pool_take(rules, POOL_APPEND);
    RuleLine *r = rule(rules, k);
    r->start = static_cast<int16_t>(start);
    r->end = static_cast<int16_t>(end);
    r->side_low = static_cast<int16_t>(side_low);
    r->side_high = static_cast<int16_t>(side_high);
    r->position = static_cast<int16_t>((side_low + side_high) / 2);
    r->frame = static_cast<int16_t>(owner);
    return k;
  }
  // The lines of a block (its member chain after line building).
  std::vector<int> block_lines(int block) { return line_chain(lines_, b(block)->first_member); }
  // The cells of a kept table, in its order.
  std::vector<int> table_cells(int table) {
    std::vector<int> out;
    for (int k = b(table)->first_member; k >= 0 && out.size() < 10000; k = cell(k)->next_cell) out.push_back(k);
    return out;
  }

  RecordPool *comps_ = nullptr, *blocks_ = nullptr, *cells_ = nullptr, *lines_ = nullptr;
  RecordPool *hrules_ = nullptr, *vrules_ = nullptr;
};

}  // namespace layout_test

#endif
