/*
 * flat_buffer.h: the growable array of the PDF plug-in and its exception.
 *
 *   EXFlatBuffer          exception raised by the containers and the PDF objects built on them
 *   FlatBuffer<T>         growable array: data, capacity, count, failed, relocated
 *   FlatBuffer::SetSize, AddItem, InsertItem, InsertBuffer, AddNewItems, SeeItem, SeeLastItem,
 *   KillItem, KillLastItem, KillLastItems, ReleaseAll
 *
 * Contract
 *  - The layout (data address, then six 32-bit words: capacity, count, reserved, failed,
 *    reserved, relocated) is shared with the formatting library, which keeps the sequences of
 *    its document record (images, tables, titles) in buffers of this form and hands them to the
 *    plug-in. Both sides include this header.
 *  - Elements occupy slots 0 .. count-1 of one heap block; after every append at least one slot is
 *    free. New blocks are zero-filled. Capacity grows in powers of two; only SetSize shrinks.
 *  - Elements are moved to a new block by their own move or copy constructor, so any copyable
 *    type (std::string, records of strings, nested buffers) may be stored. Element types that are
 *    trivially copyable are moved with the block by reallocation.
 *  - Failures raise EXFlatBuffer with the text of the failing operation and code 0, or answer 0
 *    where the operation answers a success flag. Destructors never raise.
 *  - One block never exceeds 2^31 - 1 bytes (the plug-in's files and counts are 32-bit).
 *
 * Notes
 *  1. AddItem copy-constructs the new elements in their slots. When one construction fails, the
 *     elements already placed by that call are destroyed again and count keeps its old value.
 *  2. Appending elements that live in the buffer itself (InsertBuffer of itself) first copies them
 *     aside, since growing the block would move them.
 */
#ifndef QUILLORA_PDF_FLAT_BUFFER_H
#define QUILLORA_PDF_FLAT_BUFFER_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__GNUC__)
#define PDFSMITH_API __attribute__((visibility("default")))
#else
#define PDFSMITH_API
#endif

// Exception of the containers: an operation text (static, not owned) and a code (always 0 here).
class PDFSMITH_API EXFlatBuffer : public std::exception {
 public:
  EXFlatBuffer(const char *operation, int32_t code) noexcept : code_(code), text_(operation) {}
  EXFlatBuffer(const EXFlatBuffer &) noexcept = default;
  EXFlatBuffer &operator=(const EXFlatBuffer &) noexcept = default;
  ~EXFlatBuffer() override = default;
  const char *what() const noexcept override {
    return text_ != nullptr ? text_ : "Internal buffer exception";
  }
  int32_t code() const noexcept { return code_; }
  const char *operation() const noexcept { return text_; }

 private:
  int32_t code_;
  const char *text_;
};

template <typename T>
class FlatBuffer {
 public:
  using value_type = T;
  static constexpr uint32_t kDefaultSlots = 8;
  static constexpr size_t kMaxBlockBytes = 0x7FFFFFFFu;

  FlatBuffer() {
    data_ = static_cast<T *>(allocate_zeroed(kDefaultSlots));
    if (data_ == nullptr) throw EXFlatBuffer("Default constructor", 0);
    capacity_ = kDefaultSlots;
    relocated_ = 1;
  }

  FlatBuffer(const FlatBuffer &source) {
    if (source.data_ != nullptr) {
      uint32_t slots = source.capacity_ != 0 ? source.capacity_ : kDefaultSlots;
      data_ = static_cast<T *>(allocate_zeroed(slots));
      if (data_ == nullptr) throw EXFlatBuffer("Copy constructor", 0);
      capacity_ = slots;
      relocated_ = 1;
      int added = 0;
      try {
        added = AddItem(source.data_, source.count_);
      } catch (...) {
        std::free(data_);
        throw;
      }
      if (added == 0) {
        std::free(data_);
        throw EXFlatBuffer("Copy constructor", 0);
      }
    }
    failed_ = source.failed_;
    relocated_ = source.relocated_;
  }

  ~FlatBuffer() {
    if (data_ == nullptr) {
      relocated_ = 0;
      return;
    }
    while (count_ > 0) KillLastItem();
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    relocated_ = 1;
  }

  // Identity operator: the elements of the source replace this buffer's; the block is kept and
  // only grows. Assigning a buffer to itself changes nothing.
  FlatBuffer &operator=(const FlatBuffer &source) {
    if (&source == this) return *this;
    if (KillLastItems(count_) == 0) throw EXFlatBuffer("Identity operator", 0);
    if (source.count_ > 0 && AddItem(source.data_, source.count_) == 0)
      throw EXFlatBuffer("Identity operator", 0);
    failed_ = source.failed_;
    relocated_ = source.relocated_;
    return *this;
  }

  T *data() const noexcept { return data_; }
  uint32_t capacity() const noexcept { return capacity_; }
  uint32_t count() const noexcept { return count_; }
  uint32_t failed() const noexcept { return failed_; }
  uint32_t relocated() const noexcept { return relocated_; }

  // Sets the number of slots: exactly size (8 for 0) without a block, otherwise the smallest
  // power of two that holds size and the elements. Answers 1, or 0 when allocation fails.
  int SetSize(uint32_t size) {
    if (data_ == nullptr) {
      uint32_t slots = size != 0 ? size : kDefaultSlots;
      T *block = static_cast<T *>(allocate_zeroed(slots));
      if (block == nullptr) return 0;
      data_ = block;
      capacity_ = slots;
      relocated_ = 1;
      return 1;
    }
    uint32_t need = size > count_ ? size : count_;
    uint64_t target = 1;
    while (target < need) target <<= 1;
    if (target == capacity_) return 1;
    if (target > UINT32_MAX) return 0;
    return resize_block(static_cast<uint32_t>(target));
  }

  // Appends copies of n elements of an array. Answers 1 (also for n 0, whatever the array), 0
  // when the array is missing or the block cannot grow; raises "AddItem internal function" when
  // an element cannot be constructed.
  int AddItem(const T *items, uint32_t n) {
    if (n == 0) return 1;
    if (items == nullptr) return 0;
    if (data_ != nullptr && items >= data_ && items < data_ + count_) {
      FlatBuffer aside(*this);  // note 2
      return AddItem(aside.data_ + (items - data_), n);
    }
    uint64_t total = static_cast<uint64_t>(count_) + n;
    if (total >= capacity_) {
      uint64_t slots = 1;
      while (slots <= total) slots <<= 1;
      if (slots > UINT32_MAX) return 0;
      if (data_ == nullptr) {
        T *block = static_cast<T *>(allocate_zeroed(static_cast<uint32_t>(slots)));
        if (block == nullptr) return 0;
        data_ = block;
        capacity_ = static_cast<uint32_t>(slots);
        relocated_ = 1;
      } else if (resize_block(static_cast<uint32_t>(slots)) == 0) {
        return 0;
      }
    }
    uint32_t placed = 0;
    try {
      for (; placed < n; ++placed) new (data_ + count_ + placed) T(items[placed]);
    } catch (...) {
      while (placed > 0) data_[count_ + --placed].~T();
      throw EXFlatBuffer("AddItem internal function", 0);
    }
    count_ += n;
    failed_ = 0;
    return 1;
  }

  FlatBuffer &InsertItem(T item) {
    if (AddItem(&item, 1) == 0) throw EXFlatBuffer("Insert item operator", 0);
    return *this;
  }

  FlatBuffer &InsertBuffer(const FlatBuffer &other) {
    if (AddItem(other.data_, other.count_) == 0) throw EXFlatBuffer("Insert buffer operator", 0);
    return *this;
  }

  // Appends n default elements; answers 1 or 0.
  int AddNewItems(uint32_t n) {
    if (n == 0) return 1;
    if (n > kMaxBlockBytes / sizeof(T)) return 0;
    T *temp = static_cast<T *>(std::calloc(n, sizeof(T)));
    if (temp == nullptr) return 0;
    uint32_t built = 0;
    int answer = 0;
    try {
      for (; built < n; ++built) new (temp + built) T();
      answer = AddItem(temp, n);
    } catch (...) {
      while (built > 0) temp[--built].~T();
      std::free(temp);
      throw;
    }
    while (built > 0) temp[--built].~T();
    std::free(temp);
    return answer;
  }

  T &SeeItem(uint32_t index) const {
    if (data_ == nullptr || index >= count_) throw EXFlatBuffer("SeeItem function", 0);
    return data_[index];
  }

  T &SeeLastItem() const {
    if (count_ == 0) throw EXFlatBuffer("See last item function", 0);
    return SeeItem(count_ - 1);
  }

  int KillLastItem() noexcept {
    if (data_ == nullptr || count_ == 0) {
      failed_ = 1;
      return 0;
    }
    --count_;
    KillItem(count_);
    failed_ = 0;
    return 1;
  }

  int KillLastItems(uint32_t n) noexcept {
    for (uint32_t i = 0; i < n; ++i)
      if (KillLastItem() == 0) return 0;
    return 1;
  }

  int ReleaseAll() noexcept {
    if (data_ == nullptr) {
      relocated_ = 0;
      return 1;
    }
    if (KillLastItems(count_) == 0) return 0;
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    relocated_ = 1;
    return 1;
  }

 private:
  // Destroys the element of a slot in place; count is not changed (the caller has already
  // taken the slot out of the counted range).
  void KillItem(uint32_t index) noexcept {
    if (data_ != nullptr && index < capacity_) data_[index].~T();
  }

  static void *allocate_zeroed(uint32_t slots) {
    if (slots == 0 || slots > kMaxBlockBytes / sizeof(T)) return nullptr;
    return std::calloc(slots, sizeof(T));
  }

  // Gives the block exactly `slots` slots (never fewer than count). Answers 1, or 0 with the
  // buffer unchanged.
  int resize_block(uint32_t slots) {
    if (slots < count_ || slots > kMaxBlockBytes / sizeof(T)) return 0;
    if constexpr (std::is_trivially_copyable_v<T>) {
      void *block = std::realloc(data_, static_cast<size_t>(slots) * sizeof(T));
      if (block == nullptr) return 0;
      if (slots > capacity_)
        std::memset(static_cast<char *>(block) + static_cast<size_t>(capacity_) * sizeof(T), 0,
                    static_cast<size_t>(slots - capacity_) * sizeof(T));
      relocated_ = block != data_ ? 1 : 0;
      data_ = static_cast<T *>(block);
    } else {
      T *block = static_cast<T *>(allocate_zeroed(slots));
      if (block == nullptr) return 0;
      uint32_t moved = 0;
      try {
        for (; moved < count_; ++moved) new (block + moved) T(std::move_if_noexcept(data_[moved]));
      } catch (...) {
        while (moved > 0) block[--moved].~T();
        std::free(block);
        return 0;
      }
      for (uint32_t i = 0; i < count_; ++i) data_[i].~T();
      std::free(data_);
      data_ = block;
      relocated_ = 1;
    }
    capacity_ = slots;
    return 1;
  }

  T *data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t reserved0_ = 0;
  uint32_t failed_ = 0;
  uint32_t reserved1_ = 0;
  uint32_t relocated_ = 0;
};

static_assert(sizeof(FlatBuffer<int>) == sizeof(void *) + 6 * sizeof(uint32_t),
              "FlatBuffer layout: data address and six 32-bit words");
static_assert(std::is_standard_layout_v<FlatBuffer<int>>);

#endif
