// The growable array: capacity rules, element access and removal, copies of elements that are not
// relocatable bytewise, the exception's text and the text cursor over two sequences.
#include "pdf/flat_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "pdf/format_pdf.h"

namespace {

// Gives the text of an EXFlatBuffer, or an empty string when nothing was raised. Other exceptions
// pass through and fail the test. The text is copied into the result before the exception object
// goes away.
std::string raised(const std::function<void()> &f) {
  try {
    f();
  } catch (const EXFlatBuffer &e) {
    return e.what();
  }
  return "";
}

TEST(FlatBuffer, CapacityGrowsInPowersOfTwoAndAlwaysLeavesAFreeSlot) {
  FlatBuffer<int> b;
  EXPECT_EQ(b.capacity(), 8u);
  EXPECT_EQ(b.count(), 0u);
  EXPECT_EQ(b.relocated(), 1u);
  struct Step {
    int appended;
    uint32_t capacity;
  };
  int v = 0;
  // The same buffer keeps filling from step to step. The eighth element would use the last of 8
  // slots, so the block doubles to 16; the sixteenth takes it to 32 in the same way. Each value
  // equals its index, which the last loop uses to show that growth kept the order.
  for (Step step : {Step{7, 8}, Step{8, 16}, Step{15, 16}, Step{16, 32}, Step{33, 64}}) {
    while (static_cast<int>(b.count()) < step.appended) b.InsertItem(v++);
    EXPECT_EQ(b.capacity(), step.capacity) << step.appended << " elements";
    EXPECT_LT(b.count(), b.capacity());
  }
  for (uint32_t i = 0; i < b.count(); ++i) EXPECT_EQ(b.SeeItem(i), static_cast<int>(i));
}

TEST(FlatBuffer, SetSizeFollowsTheBlockRules) {
  FlatBuffer<int> b;
  ASSERT_EQ(b.ReleaseAll(), 1);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.SetSize(5), 1);  // without a block: exactly the size asked for
  EXPECT_EQ(b.capacity(), 5u);
  int five[5] = {1, 2, 3, 4, 5};
  // Five elements would fit exactly into 5 slots, but one slot has to stay free, so the capacity
  // moves to 8.
  EXPECT_EQ(b.AddItem(five, 5), 1);
  EXPECT_EQ(b.capacity(), 8u);

  FlatBuffer<int> c;
  for (int i = 0; i < 9; ++i) c.InsertItem(i);
  ASSERT_EQ(c.capacity(), 16u);
  // 9 elements less 6 leaves 3, and the smallest power of two that holds them with a free slot is
  // 4.
  ASSERT_EQ(c.KillLastItems(6), 1);
  EXPECT_EQ(c.SetSize(4), 1);  // shrinks to a power of two holding the 3 elements
  EXPECT_EQ(c.capacity(), 4u);
  EXPECT_EQ(c.SeeItem(2), 2);
  EXPECT_EQ(c.SetSize(1), 1);  // never below the elements
  EXPECT_EQ(c.capacity(), 4u);
  // With 4-byte integers this would be 4 GiB in one block. The refusal must leave both capacity
  // and count as they were.
  EXPECT_EQ(c.SetSize(0x40000000u), 0);  // beyond what one block may hold: unchanged
  EXPECT_EQ(c.capacity(), 4u);
  EXPECT_EQ(c.count(), 3u);
}

TEST(FlatBuffer, AddItemEdgeCases) {
  FlatBuffer<int> b;
  // A null source is accepted when there is nothing to copy and refused, without raising, when the
  // count is positive.
  EXPECT_EQ(b.AddItem(nullptr, 0), 1);
  EXPECT_EQ(b.AddItem(nullptr, 3), 0);
  EXPECT_EQ(b.count(), 0u);
  int one = 7;
  b.InsertItem(one);
  // Source and target are the same buffer, so the count doubles each time, from 1 to 2 to 4. An
  // append that reread the source's count while adding would not stop there.
  b.InsertBuffer(b);  // its own elements
  b.InsertBuffer(b);
  ASSERT_EQ(b.count(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(b.SeeItem(i), 7);
}

TEST(FlatBuffer, AccessAndRemovalErrors) {
  FlatBuffer<int> b;
  EXPECT_EQ(raised([&] { b.SeeItem(0); }), "SeeItem function");
  EXPECT_EQ(raised([&] { b.SeeLastItem(); }), "See last item function");
  b.InsertItem(1);
  EXPECT_EQ(raised([&] { b.SeeItem(1); }), "SeeItem function");
  EXPECT_EQ(b.KillLastItem(), 1);
  // The flag follows the latest operation: removing from an empty buffer sets it, and the next
  // successful insertion clears it.
  EXPECT_EQ(b.failed(), 0u);
  EXPECT_EQ(b.KillLastItem(), 0);
  EXPECT_EQ(b.failed(), 1u);
  EXPECT_EQ(b.KillLastItems(2), 0);
  b.InsertItem(2);
  EXPECT_EQ(b.failed(), 0u);
  // Both releases answer 1; relocated() tells them apart, with 1 when there was a block to give up
  // and 0 when there was none.
  ASSERT_EQ(b.ReleaseAll(), 1);
  EXPECT_EQ(b.capacity(), 0u);
  EXPECT_EQ(b.relocated(), 1u);
  EXPECT_EQ(b.ReleaseAll(), 1);
  EXPECT_EQ(b.relocated(), 0u);
  EXPECT_EQ(raised([&] { b.SeeItem(0); }), "SeeItem function");
  b.InsertItem(3);  // a buffer without a block allocates one again
  EXPECT_EQ(b.SeeItem(0), 3);
}

TEST(FlatBuffer, CopiesKeepCapacityAndAssignmentNeverShrinks) {
  FlatBuffer<std::string> src;
  for (int i = 0; i < 20; ++i) src.InsertItem("item " + std::to_string(i));
  ASSERT_EQ(src.capacity(), 32u);
  // Leaves 3 elements in a block of 32, so that a copy sized by its elements would show a smaller
  // capacity.
  ASSERT_EQ(src.KillLastItems(17), 1);
  FlatBuffer<std::string> copy(src);
  EXPECT_EQ(copy.capacity(), 32u);
  ASSERT_EQ(copy.count(), 3u);
  EXPECT_EQ(copy.SeeItem(2), "item 2");

  FlatBuffer<std::string> big;
  for (int i = 0; i < 20; ++i) big.InsertItem(std::string(40, 'x'));
  FlatBuffer<std::string> two;
  two.InsertItem("a");
  two.InsertItem("b");
  // The source has a capacity of 8, yet the target keeps its 32 and only its count drops to 2.
  big = two;
  EXPECT_EQ(big.count(), 2u);
  EXPECT_EQ(big.capacity(), 32u);
  EXPECT_EQ(big.SeeItem(1), "b");
  big = big;
  EXPECT_EQ(big.count(), 2u);

  FlatBuffer<std::string> empty;
  empty.ReleaseAll();
  FlatBuffer<std::string> empty_copy(empty);
  // A source without a block gives a copy without one, not the 8 slots of a default buffer.
  EXPECT_EQ(empty_copy.data(), nullptr);
  EXPECT_EQ(empty_copy.count(), 0u);
}

// Short strings live inside the string object; moving the block bytewise would leave them
// pointing into freed memory. Growth must move them properly (checked under AddressSanitizer).
TEST(FlatBuffer, StringsSurviveEveryGrowth) {
  FlatBuffer<std::string> b;
  // Odd entries are short and even ones have 50 characters, so strings kept inside the object and
  // strings on the heap both go through each growth up to 512 slots.
  for (int i = 0; i < 300; ++i) b.InsertItem(i % 2 ? "s" + std::to_string(i) : std::string(50, 'a' + i % 26));
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(b.SeeItem(i), i % 2 ? "s" + std::to_string(i) : std::string(50, 'a' + i % 26));
  FlatBuffer<FlatBuffer<std::string>> nested;
  // Twenty buffers make the outer block grow twice, from 8 to 16 to 32, so whole buffers have to
  // survive relocation as well.
  for (int i = 0; i < 20; ++i) nested.InsertItem(b);
  EXPECT_EQ(nested.SeeItem(19).SeeItem(299), "s299");
}

struct Fragile {
  Fragile() = default;
  Fragile(const Fragile &other) : value(other.value) {
    // Only copy construction fails, and only for the value 13; the defaulted assignment does not
    // throw.
    if (other.value == 13) throw std::runtime_error("copy");
  }
  Fragile &operator=(const Fragile &) = default;
  int value = 0;
};

TEST(FlatBuffer, FailedElementCopyLeavesTheCountAlone) {
  FlatBuffer<Fragile> b;
  Fragile items[3];
  items[0].value = 1;
  items[1].value = 13;
  items[2].value = 3;
  // The first element copies and the second throws. The runtime_error must arrive as an
  // EXFlatBuffer, and the element already copied must not be counted.
  EXPECT_EQ(raised([&] { b.AddItem(items, 3); }), "AddItem internal function");
  EXPECT_EQ(b.count(), 0u);
  EXPECT_EQ(b.AddItem(items, 1), 1);
  EXPECT_EQ(b.count(), 1u);
}

TEST(FlatBuffer, ExceptionText) {
  EXPECT_STREQ(EXFlatBuffer(nullptr, 0).what(), "Internal buffer exception");
  EXFlatBuffer e("Destructor", 0);
  EXFlatBuffer copy = e;
  EXPECT_STREQ(copy.what(), "Destructor");
  EXPECT_EQ(copy.code(), 0);
  try {
    // Throwing copies the object again, and catching it as std::exception shows that the text is
    // reached through the base class.
    throw e;
  } catch (const std::exception &caught) {
    EXPECT_STREQ(caught.what(), "Destructor");
  }
}

// Walks a list of items it does not own; the test's local items must outlive it. first() rewinds,
// and next() steps before it reads, so a walk has to begin with first().
class ItemSequence final : public FormatPDFTextSequence {
 public:
  explicit ItemSequence(std::vector<const FormatPDFTextItem *> items) : items_(std::move(items)) {}
  const FormatPDFTextItem *first() override {
    pos_ = 0;
    return items_.empty() ? nullptr : items_[0];
  }
  const FormatPDFTextItem *next() override {
    return ++pos_ < items_.size() ? items_[pos_] : nullptr;
  }

 private:
  std::vector<const FormatPDFTextItem *> items_;
  size_t pos_ = 0;
};

TEST(FormatPDFTextCursor, WalksBothSequencesSkippingEmptyOnes) {
  FormatPDFTextItem a1{}, b1{}, b2{};
  ItemSequence empty({}), first({&a1}), second({&b1, &b2});

  FormatPDFTextCursor none;
  EXPECT_EQ(none.first(), nullptr);

  FormatPDFTextCursor c;
  c.sequences[0] = &empty;
  c.sequences[1] = &second;
  c.sequence_count = 2;
  EXPECT_EQ(c.first(), &b1);
  EXPECT_EQ(c.next(), &b2);
  EXPECT_EQ(c.next(), nullptr);

  // The cursor is reused after reaching its end. first() must start over, and the second sequence
  // must be rewound too, or b1 would not come again.
  c.sequences[0] = &first;
  EXPECT_EQ(c.first(), &a1);
  EXPECT_EQ(c.next(), &b1);
  EXPECT_EQ(c.next(), &b2);
  EXPECT_EQ(c.next(), nullptr);

  // A negative count behaves like no sequences at all.
  c.sequence_count = -1;
  EXPECT_EQ(c.first(), nullptr);
}

}  // namespace
