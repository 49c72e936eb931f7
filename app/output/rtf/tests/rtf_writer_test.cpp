// The layout RTF writer's output: document frame, paper, characters, styles, tabs, leaders,
// font sizes, pictures, options and failures.
#include <gtest/gtest.h>

#include <string>

#include "app/output/rtf/rtf_writer_internal.h"
#include "app/output/rtf/tests/rtf_test_page.h"

namespace {

using rtftest::FakePage;
using rtftest::RtfFile;

FakePage two_line_page() {
  FakePage p;
  p.zone(100, 100, 1400, 300);
  p.begin_line(100, 100);
  p.text("Hello world");
  p.end_line();
  p.begin_line(100, 160);
  p.text("Second line.");
  p.end_line();
  return p;
}

TEST(RtfWriterSmoke, Prints) {
  rtftest::FailingHeap::reset(-1);
  RtfFile f;
  FakePage p = two_line_page();
  EXPECT_GT(f.write(p), 0);
  std::printf("%s\n", f.text().c_str());
  EXPECT_EQ(rtftest::FailingHeap::live(), 0);
}

}  // namespace
