// Text-mode file callbacks: line feeds stored as CR LF, seek and tell on the stored bytes, the
// bound file handed to the open callback once.
#include <gtest/gtest.h>

#include <string>

#include "app/output/rtf/tests/rtf_test_page.h"
#include "platform/fermata/text_file.h"

namespace {

TEST(TextFile, LineFeedsAreStoredAsCrLfAndTellCountsStoredBytes) {
  rtftest::RtfFile f;
  void *h = text_file_open(f.path().c_str(), 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(text_file_write(h, "a\nb\n\nc}", 7), 7);
  ASSERT_EQ(text_file_seek(h, 0, 2), 0);
  EXPECT_EQ(text_file_tell(h), 10);
  // Appending overwrites the final byte, as a writer does with the closing brace.
  ASSERT_EQ(text_file_seek(h, -1, 2), 0);
  EXPECT_EQ(text_file_tell(h), 9);
  EXPECT_EQ(text_file_write(h, "d\n}", 3), 3);
  EXPECT_EQ(text_file_close(h), 0);
  EXPECT_EQ(f.bytes(), "a\r\nb\r\n\r\ncd\r\n}");
}

TEST(TextFile, OpenKeepsOrEmptiesAndBindHandsTheFileOverOnce) {
  rtftest::RtfFile f;
  void *h = text_file_open(f.path().c_str(), 0);   // created when missing
  ASSERT_NE(h, nullptr);
  text_file_write(h, "xyz", 3);
  text_file_close(h);
  h = text_file_open(f.path().c_str(), 0);
  text_file_seek(h, 0, 2);
  EXPECT_EQ(text_file_tell(h), 3);
  char buf[4] = {};
  text_file_seek(h, 0, 0);
  EXPECT_EQ(text_file_read(h, buf, 3), 3);
  EXPECT_STREQ(buf, "xyz");
  text_file_bind(h);
  EXPECT_EQ(text_file_take(0, 0), h);
  EXPECT_EQ(text_file_take(0, 0), nullptr);
  text_file_close(h);
  h = text_file_open(f.path().c_str(), 1);
  text_file_seek(h, 0, 2);
  EXPECT_EQ(text_file_tell(h), 0);
  text_file_close(h);

  EXPECT_EQ(text_file_open("", 0), nullptr);
  EXPECT_EQ(text_file_open("/nonexistent-dir/x.rtf", 0), nullptr);
  EXPECT_EQ(text_file_close(nullptr), -1);
  EXPECT_EQ(text_file_write(nullptr, "a", 1), -1);
  EXPECT_EQ(text_file_seek(nullptr, 0, 2), -1);
  EXPECT_EQ(text_file_tell(nullptr), -1);
}

}  // namespace
