// Safe formatting of interface texts: conversions that match their argument are formatted like
// printf; any other conversion is copied as it stands; output is cut and terminated.
#include "app/foundation/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextFormat, MatchingAndMismatchedConversions) {
  char out[128];
  struct Case {
    std::string got, want;
  } cases[] = {
      {(format_text(out, sizeof out, "File %s is not valid", "a.tif"), out), "File a.tif is not valid"},
      {(format_text(out, sizeof out, "%i characters in %s", 12, "Word"), out), "12 characters in Word"},
      {(format_text(out, sizeof out, "%s windows", 7), out), "%s windows"},        // wrong type
      {(format_text(out, sizeof out, "%d of %d", 1), out), "1 of %d"},             // too few
      {(format_text(out, sizeof out, "a%nb%pc%f", 1, 2, 3), out), "a%nb%pc%f"},    // never formatted
      {(format_text(out, sizeof out, "100%% %x %X %u %c", 255, 255, 7, 'A'), out), "100% ff FF 7 A"},
      {(format_text(out, sizeof out, "[%5d|%-4s|%.2s|%05i]", 42, "ab", "xyz", -3), out),
       "[   42|ab  |xy|-0003]"},
      {(format_text(out, sizeof out, "%ld %lld %hd", 1, 2, 3), out), "1 2 3"},
      {(format_text(out, sizeof out, "%9999d", 1), out), "%9999d"},               // absurd width
      {(format_text(out, sizeof out, "end %"), out), "end %"},
      {(format_text(out, sizeof out, "%s", static_cast<const char *>(nullptr)), out), "(null)"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(TextFormat, OutputIsCutAndTerminated) {
  char out[8];
  EXPECT_EQ(format_text(out, sizeof out, "Loading %s", "a-long-name.tif"), 7);
  EXPECT_STREQ(out, "Loading");
  std::string big(3000, 'x');
  char wide[4000];
  EXPECT_EQ(format_text(wide, sizeof wide, "<%s>", big.c_str()), 3002);
  EXPECT_EQ(std::string(wide), "<" + big + ">");
  EXPECT_EQ(format_text(out, 0, "x"), 0);
  EXPECT_EQ(format_text_args(out, sizeof out, nullptr, nullptr, 0), 0);
  EXPECT_STREQ(out, "");
}

}  // namespace
