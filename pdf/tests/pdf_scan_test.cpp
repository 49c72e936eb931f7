// The scanner over text read back from old files: tokens, values, keys at the top level of a
// dictionary, object headers and ends, and the numbers and references of object texts.
#include "pdf/pdf_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/pdf_writer.h"

namespace {

// Feeds literal object texts to the scanner and compares the offsets, numbers and flags it
// answers. An object's dictionary is located first, and the offset of its opening is then handed
// to the key search and to the search for its end. Positions are byte offsets into the text, and
// npos, false or the number -1 stand for a refusal. The tests share no state.
TEST(PdfScan, KeysAreFoundOnlyAtTheTopLevelInKeyPosition) {
  const std::string text =
      "1 0 obj\n<< /Type /Pages /ViewerPreferences << /Pages 9 0 R >> /Names [(/Pages) <2F50>]"
      " % /Pages 8 0 R\n /Pages 3 0 R /Count 2 >>\nendobj";
  size_t open = pdf_object_dictionary(text);
  ASSERT_NE(open, std::string::npos);
  PDFDictEntry e;
  ASSERT_TRUE(pdf_dictionary_find(text, open, "/Pages", &e));
  EXPECT_EQ(text.compare(e.value, 5, "3 0 R"), 0);
  EXPECT_EQ(e.value_end, e.value + 5);
  EXPECT_EQ(pdf_read_ref_at(text, e.value).number, 3);
  // A key matches as a whole name, so /Page is not found in /Pages.
  EXPECT_FALSE(pdf_dictionary_find(text, open, "/Page", &e));
  EXPECT_FALSE(pdf_dictionary_find(text, open, "/FitWindow", &e));
  size_t close = pdf_dictionary_close(text, open);
  ASSERT_NE(close, std::string::npos);
  // The answer is the offset of the closing >> itself, not the one after it.
  EXPECT_EQ(text.compare(close, 9, ">>\nendobj"), 0);
}

TEST(PdfScan, DamagedTextIsRefusedWithinItsBounds) {
  // The first three leave a string, an array and a hex string open, so a later >> or endobj cannot
  // count as the end. The others have no dictionary or no valid header.
  for (const char *bad : {"1 0 obj\n<< /Title (unterminated >>\nendobj", "1 0 obj\n<< /A [1 2 >>",
                          "1 0 obj\n<< /A <00", "1 0 obj /A 1", "x 0 obj << >>", ""}) {
    std::string text = bad;
    size_t open = pdf_object_dictionary(text);
    PDFDictEntry e;
    // Either call may be the one that refuses.
    if (open != std::string::npos) {
      EXPECT_EQ(pdf_dictionary_close(text, open), std::string::npos) << bad;
      EXPECT_FALSE(pdf_dictionary_find(text, open, "/Z", &e)) << bad;
    }
  }
}

TEST(PdfScan, ObjectHeadersAndEnds) {
  int64_t n = 0, g = 0;
  EXPECT_TRUE(pdf_object_header("  12 3 obj<<>>endobj", &n, &g));
  EXPECT_EQ(n, 12);
  EXPECT_EQ(g, 3);
  EXPECT_FALSE(pdf_object_header("12 obj", &n, &g));
  bool stream = false;
  std::string text = "5 0 obj\n<< /Title (endobj) >>\nendobj\ntrailing";
  // The end lies just past endobj, before its line end, and the endobj inside the title string is
  // skipped.
  EXPECT_EQ(pdf_object_end(text, &stream), text.find("trailing") - 1);
  EXPECT_EQ(pdf_object_end("5 0 obj\n<< /T (endobj", &stream), std::string::npos);
  EXPECT_FALSE(stream);
  // A stream also gives npos, so the flag is what tells it from damaged text.
  EXPECT_EQ(pdf_object_end("5 0 obj\n<< /Length 3 >>\nstream\nendobj", &stream), std::string::npos);
  EXPECT_TRUE(stream);
}

TEST(PdfScan, NumbersAndReferences) {
  struct IntCase {
    const char *text;
    size_t pos;
    int64_t value;
  };
  // Position 5 is just past /Size. Text without digits and a position past the end give 0, and
  // reading stops after 15 digits.
  for (IntCase c : {IntCase{"/Size 12\n", 5, 12}, IntCase{"/Size\n  -7 ", 5, -7},
                    IntCase{"/Size abc", 5, 0}, IntCase{"12", 9, 0},
                    IntCase{"1234567890123456789", 0, 123456789012345}})
    EXPECT_EQ(pdf_read_int_at(c.text, c.pos), c.value) << c.text;
  struct RefCase {
    const char *text;
    int32_t number;
    uint16_t generation;
  };
  // Object number 0 is refused, and so is generation 99999, which does not fit 16 bits.
  for (RefCase c : {RefCase{" 9 0 R", 9, 0}, RefCase{"\n12 3 R>>", 12, 3}, RefCase{"9 0 obj", -1, 0},
                    RefCase{"9 R", -1, 0}, RefCase{"0 0 R", -1, 0}, RefCase{"9 99999 R", -1, 0},
                    RefCase{"", -1, 0}}) {
    PDFReference r = pdf_read_ref_at(c.text, 0);
    EXPECT_EQ(r.number, c.number) << c.text;
    if (c.number > 0) {
      EXPECT_EQ(r.generation, c.generation) << c.text;
    }
  }
}

}  // namespace
