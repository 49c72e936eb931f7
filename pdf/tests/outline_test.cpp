// The outline tree: linking of children, counts, placement of bookmarks by level, and the offsets
// that serialising reports for every item.
#include <gtest/gtest.h>

#include <string>

#include "pdf/pdf_document.h"

namespace {

PDFOutlineItem item(int32_t number, const std::string &title) {
  PDFOutlineItem i;
  i.object.number = number;
  i.add_title(title);
  return i;
}

int32_t place(PDFOutlines &root, int32_t level, const std::string &title, int32_t number) {
  PDFDestination d;
  d.set_page(4, 0);
  d.fit();
  return pdf_add_outline_at_level(root, level, title, d, number);
}

TEST(Outlines, RootWithoutChildrenHasOnlyItsType) {
  PDFOutlines root;
  root.object.number = 10;
  int64_t offset = 100;
  const std::string text = root.to_text(offset);
  EXPECT_EQ(text, "10 0 obj\n<< \n/Type /Outlines\n>>\nendobj");
  EXPECT_EQ(offset, static_cast<int64_t>(100 + text.size() + 1));
  ASSERT_EQ(root.end_offsets.count(), 1u);
  EXPECT_EQ(root.written_refs.count(), 0u);
}

TEST(Outlines, CountsAndLinks) {
  PDFOutlineItem parent = item(2, "parent");
  for (int i = 0; i < 2; ++i) {
    PDFOutlineItem child = item(3 + 2 * i, "child");
    child.append_child(item(4 + 2 * i, "grandchild"));
    parent.append_child(child);
  }
  EXPECT_EQ(parent.descendant_count(), 4);
  EXPECT_EQ(parent.children.SeeItem(0).descendant_count(), 1);

  PDFOutlines root;
  root.object.number = 1;
  root.append_child(parent);
  int64_t offset = 0;
  std::string text = root.to_text(offset);
  // The second child links back to the first and both name their parent.
  EXPECT_NE(text.find("5 0 obj\n<< \n/Title (child)\n/Prev 3 0 R\n/Parent 2 0 R\n"),
            std::string::npos);
  EXPECT_NE(text.find("3 0 obj\n<< \n/Title (child)\n/Parent 2 0 R\n/Next 5 0 R\n"),
            std::string::npos);
  EXPECT_NE(text.find("/First 3 0 R\n/Last 5 0 R\n/Count 4\n"), std::string::npos);
  EXPECT_NE(text.find("<< \n/Type /Outlines\n/First 2 0 R\n/Last 2 0 R\n/Count 5\n>>"),
            std::string::npos);

  // Every item is reported in the order written, starting where the previous one ended.
  ASSERT_EQ(root.written_refs.count(), 5u);
  ASSERT_EQ(root.end_offsets.count(), 6u);
  for (uint32_t i = 0; i < 5; ++i) {
    int32_t number = root.written_refs.SeeItem(i).number;
    std::string head = std::to_string(number) + " 0 obj\n";
    EXPECT_EQ(text.compare(root.end_offsets.SeeItem(i), head.size(), head), 0) << number;
  }
  EXPECT_EQ(root.end_offsets.SeeLastItem(), static_cast<int64_t>(text.size() + 1));
  EXPECT_EQ(offset, static_cast<int64_t>(text.size() + 1));
}

TEST(Outlines, PlacementByLevel) {
  {
    PDFOutlines root;  // a first bookmark of level 2 goes to the root, the next below it
    place(root, 2, "a", 2);
    place(root, 2, "b", 3);
    ASSERT_EQ(root.children.count(), 1u);
    EXPECT_EQ(root.children.SeeItem(0).children.count(), 1u);
  }
  {
    PDFOutlines root;
    place(root, 0, "top", 2);
    place(root, 1, "one", 3);
    place(root, 1, "two", 4);
    place(root, 0, "next", 5);
    ASSERT_EQ(root.children.count(), 2u);
    EXPECT_EQ(root.children.SeeItem(0).children.count(), 2u);
    EXPECT_EQ(root.descendant_count(), 4);
  }
  {
    PDFOutlines root;
    place(root, 0, "t(x)", 2);
    int64_t offset = 0;
    EXPECT_NE(root.to_text(offset).find("/Title (t\\(x\\))"), std::string::npos);
  }
}

TEST(Outlines, VerbatimItemKeepsItsTextAndIsNeverDescendedInto) {
  const std::string old_text = "7 0 obj\n<< /Title (old) /Parent 5 0 R /Next 8 0 R >>\nendobj";
  PDFOutlines root;
  root.object.number = 5;
  PDFOutlineItem old;
  old.object.number = 7;
  old.set_verbatim_text(old_text);
  root.append_child(old);
  root.set_count(3);
  root.first_child = PDFReference(6, 0);
  place(root, 1, "new", 12);  // not below the old item: its children would not be written
  ASSERT_EQ(root.children.count(), 2u);
  EXPECT_EQ(root.descendant_count(), 4);

  int64_t offset = 1000;
  std::string text = root.to_text(offset);
  EXPECT_NE(text.find("\n" + old_text + "\n12 0 obj\n"), std::string::npos);
  EXPECT_NE(text.find("/First 6 0 R\n/Last 12 0 R\n/Count 4\n"), std::string::npos);
  EXPECT_NE(text.find("/Prev 7 0 R\n/Parent 5 0 R\n"), std::string::npos);
  ASSERT_EQ(root.written_refs.count(), 2u);
  // The new item starts right after the verbatim text and its line feed.
  EXPECT_EQ(root.end_offsets.SeeItem(1) - root.end_offsets.SeeItem(0),
            static_cast<int64_t>(old_text.size() + 1));
}

}  // namespace
