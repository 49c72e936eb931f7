/*
 * shape_blocks.h (private to the shape base and its files): scoped access to the blocks of a
 * shape-base page.
 *
 *   ShapeBlockRef   a block of a locked BlockTable, locked for the life of the reference
 *   ShapePageRef    the table of a page, opened for the life of the reference
 *
 * Each reference locks only what was unlocked and undoes only its own lock, so that a helper
 * never unlocks what its caller (allblock, shape_get) holds locked.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_BLOCKS_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_BLOCKS_H

#include "engine/recognition/shape_base.h"

class ShapeBlockRef {
 public:
  ShapeBlockRef(BlockTable *t, int i) : t_(t), i_(i) {
    const BlockSlot *s = blocktable_slot(t, i);
    if (s == nullptr) return;
    mine_ = s->state == BLOCK_UNLOCKED;
    p_ = blocktable_lock(t, i);
    if (p_ == nullptr) mine_ = false;
  }
  ~ShapeBlockRef() {
    if (mine_) blocktable_unlock(t_, i_);
  }
  ShapeBlockRef(const ShapeBlockRef &) = delete;
  ShapeBlockRef &operator=(const ShapeBlockRef &) = delete;
  template <class T>
  T *as() const {
    return static_cast<T *>(p_);
  }
  uint32_t size() const { return blocktable_size(t_, i_); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  BlockTable *t_;
  int i_;
  void *p_ = nullptr;
  bool mine_ = false;
};

class ShapePageRef {
 public:
  ShapePageRef(ShapeTableSlot *pages, int i) {
    if (pages == nullptr || i < 0 || i >= SHAPE_PAGES) return;
    slot_ = &pages[i];
    if (slot_->address != nullptr) {
      t_ = slot_->address;
    } else if (slot_->table != nullptr) {
      t_ = blocktable_open(&slot_->table);
      mine_ = t_ != nullptr;
    }
  }
  ~ShapePageRef() {
    if (mine_) blocktable_close(&slot_->table);
  }
  ShapePageRef(const ShapePageRef &) = delete;
  ShapePageRef &operator=(const ShapePageRef &) = delete;
  BlockTable *table() const { return t_; }
  explicit operator bool() const { return t_ != nullptr; }

 private:
  ShapeTableSlot *slot_ = nullptr;
  BlockTable *t_ = nullptr;
  bool mine_ = false;
};

#endif
