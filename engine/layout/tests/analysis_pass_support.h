// Support for the tests of the picture, white-on-black, rule-line and block passes: a fixture that
// frees the pools and images a test makes before the leak check, record builders, and measures of
// bilevel images.
#ifndef QUILLORA_ENGINE_LAYOUT_TESTS_ANALYSIS_PASS_SUPPORT_H
#define QUILLORA_ENGINE_LAYOUT_TESTS_ANALYSIS_PASS_SUPPORT_H

#include <vector>

#include "engine/layout/layout_records.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {

class PassTest : public LayoutTest {
 protected:
  void TearDown() override {
    for (RecordPool *p : pools_) {
      if (p != nullptr) pool_destroy(p);
    }
    for (RecordPool32 *p : runs_) {
      if (p != nullptr) pool32_destroy(p);
    }
    for (ImageRecord *img : images_) {
      if (img != nullptr) handle_free(Heap::ops(), img);
    }
    pools_.clear();
    runs_.clear();
    images_.clear();
    LayoutTest::TearDown();
  }
  // Pools and images handed to the fixture are freed after the test.
  RecordPool *keep(RecordPool *p) {
    pools_.push_back(p);
    return p;
  }
  RecordPool32 *keep(RecordPool32 *p) {
    runs_.push_back(p);
    return p;
  }
  ImageRecord *keep(ImageRecord *img) {
    images_.push_back(img);
    return img;
  }
  // Frees a kept pool or image now (for tests that check what a pass hands out, run after run).
  void drop(RecordPool *p) {
    for (RecordPool *&q : pools_) {
      if (q == p && q != nullptr) {
        pool_destroy(q);
        q = nullptr;
      }
    }
  }
  void drop(ImageRecord *img) {
    for (ImageRecord *&q : images_) {
      if (q == img && q != nullptr) {
        handle_free(Heap::ops(), q);
        q = nullptr;
      }
    }
  }
  RecordPool *components() { return keep(pool_create(Heap::ops(), COMPONENT_STORE_GROWTH, sizeof(AreaComponent))); }
  RecordPool *blocks() { return keep(pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(LayoutComponent))); }
  RecordPool *rules() { return keep(pool_create(Heap::ops(), RULE_STORE_GROWTH, sizeof(RuleLine))); }

  std::vector<RecordPool *> pools_;
  std::vector<RecordPool32 *> runs_;
  std::vector<ImageRecord *> images_;
};

inline AreaComponent *comp_at(const RecordPool *p, int i) { return static_cast<AreaComponent *>(pool_record(p, i)); }
inline LayoutComponent *block_at(const RecordPool *p, int i) {
  return static_cast<LayoutComponent *>(pool_record(p, i));
}
inline RuleLine *rule_at(const RecordPool *p, int i) { return static_cast<RuleLine *>(pool_record(p, i)); }

// A block record of the given type and box at the end of the pool, without members.
int add_block(RecordPool *blocks, int left, int right, int top, int bottom, int type);
// Appends component c to block b's member chain with its measures (owner = b).
void add_member(RecordPool *blocks, int b, RecordPool *components, int c);
// Appends member block m to compound block b (parent = b).
void add_sub_block(RecordPool *blocks, int b, int m);
// A rule record at the end of the store.
int add_rule(RecordPool *rules, int start, int end, int side_low, int side_high, int frame);

// Black pixels of an image inside a box (clipped).
int black_in(const ImageRecord *img, const PixelBox &box);
int black_in(const ImageRecord *img);
// The components of a store with the given class, in store order.
std::vector<int> of_class(const RecordPool *components, int component_class);
// The member chain of a block.
std::vector<int> block_members(const RecordPool *blocks, int b, const RecordPool *components);

}  // namespace layout_test

#endif
