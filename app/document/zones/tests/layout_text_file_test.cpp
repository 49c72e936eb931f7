// Tests of the layout text file: the writer's bytes, the reader's tolerance of outside input,
// and that a failed write leaves the previous file.
#include <gtest/gtest.h>

#include <string>
#include <vector>


#include "app/document/document_state.h"
#include "app/document/zones/layout_text_file.h"
#include "app/document/zones/tests/zones_test_support.h"

namespace {

using Poly = std::vector<int16_t>;

// Drives the text format in both directions: windows added in memory are written and compared byte
// for byte, and handwritten or previously written text is read back into the global zone set. This
// example fixes the shape of a file: a heading with the window count, then per window a line with
// type, pair count and order, followed by its coordinate pairs, with CR LF line ends. The reader
// drops windows it cannot use and still answers 0, so most reading tests look at the window count
// and at the zone set's consistency as well as the answer. The line splitter is also tested alone,
// without a zone set.
const char kExample[] =
    "WDW ASCII 2\r\n"
    " TEXT 2 1\r\n"
    "  100 200\r\n"
    "  900 400\r\n"
    " GRAPHIC 2 2\r\n"
    "  100 450\r\n"
    "  900 800\r\n";

// The fixture's helpers share one input file, in.wdw, which each read_text call overwrites. A seed
// name also keeps the text as a seed.
class LayoutTextFileTest : public ZonesTest {
 protected:
  std::string path(const char *name) { return dir_ + "/" + name; }
  // Reads text as a layout file; answers read_layout_file's answer.
  int32_t read_text(const std::string &text, const char *seed = nullptr) {
    write_file(path("in.wdw"), text);
    if (seed != nullptr) keep_seed("text", seed, text);
    return read_layout_file(path("in.wdw").c_str());
  }
  // Leftover temporary files of a target name.
  int32_t leftovers(const char *name) {
    int32_t count = 0;
    // The dot after the name keeps the target itself from being counted, and a comparison adds 1
    // or 0.
    for (const std::string &f : files_in_dir()) count += f.rfind(std::string(name) + ".", 0) == 0;
    return count;
  }
};

TEST_F(LayoutTextFileTest, WritesTheExampleByteForByte) {
  ASSERT_EQ(add(0, {100, 200, 900, 400}, 1), 0);
  ASSERT_EQ(add(1, {100, 450, 900, 800}, 2), 1);
  // Taken so that the check after the write has a snapshot to see freed.
  ASSERT_EQ(layout_snapshot(nullptr), 0);
  ASSERT_EQ(wdw_write(path("page.wdw").c_str()), 0);
  EXPECT_EQ(file_bytes(path("page.wdw")), kExample);
  EXPECT_EQ(document_state().zone_set.snapshot, nullptr);  // the undo snapshot is freed after a save
  EXPECT_EQ(leftovers("page.wdw"), 0);
  keep_seed("text", "example.wdw", kExample);
}

TEST_F(LayoutTextFileTest, WritesByReadingOrder) {
  ASSERT_EQ(add(0, {0, 0, 10, 10}, 3), 0);
  ASSERT_EQ(add(2, {20, 0, 30, 10}, -1), 1);
  ASSERT_EQ(add(1, {40, 0, 50, 10, 45, 20}, 1), 2);
  layout()->windows[1].order = -1;  // adding a negative order clears them all: set it after
  layout()->windows[0].order = 3;
  layout()->windows[2].order = 1;
  // Ascending order puts window 1 (-1) first, then window 2 (1), then window 0 (3). The orders are
  // written as they stand, the negative one too. Window 2 has six values and so a pair count of 3.
  ASSERT_EQ(wdw_write(path("o.wdw").c_str()), 0);
  EXPECT_EQ(file_bytes(path("o.wdw")),
            "WDW ASCII 3\r\n TABLE 2 -1\r\n  20 0\r\n  30 10\r\n GRAPHIC 3 1\r\n  40 0\r\n"
            "  50 10\r\n  45 20\r\n TEXT 2 3\r\n  0 0\r\n  10 10\r\n");
  keep_seed("text", "orders.wdw", file_bytes(path("o.wdw")));
  // No windows still gives a valid file, the heading alone with a count of 0.
  ASSERT_EQ(reset_zones(), 0);
  ASSERT_EQ(wdw_write(path("empty.wdw").c_str()), 0);
  EXPECT_EQ(file_bytes(path("empty.wdw")), "WDW ASCII 0\r\n");
}

TEST_F(LayoutTextFileTest, ReadsBackWhatItWrote) {
  ASSERT_EQ(add(0, {100, 200, 900, 400}, 1), 0);
  ASSERT_EQ(add(1, {0, 500, 300, 700, 100, 900}, 2), 1);
  ASSERT_EQ(add(2, {50, 1000, 600, 1100}, 3), 2);
  // A copy, not a pointer: the reset and the read below change the layout in place.
  const Layout before = *layout();
  ASSERT_EQ(wdw_write(path("rt.wdw").c_str()), 0);
  ASSERT_EQ(reset_zones(), 0);
  ASSERT_EQ(read_layout_file(path("rt.wdw").c_str()), 0);
  ASSERT_EQ(layout()->window_count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(layout()->windows[i].type, before.windows[i].type) << i;
    EXPECT_EQ(layout()->windows[i].order, before.windows[i].order) << i;
    // The text holds no engine zone, so windows that were read carry -1.
    EXPECT_EQ(layout()->windows[i].engine_zone, -1) << i;
  }
  EXPECT_EQ(std::vector<int16_t>(layout()->coordinates, layout()->coordinates + 14),
            std::vector<int16_t>(before.coordinates, before.coordinates + 14));
  EXPECT_TRUE(zone_set_consistent(layout()));
}

TEST_F(LayoutTextFileTest, ReadsLowerCaseCommasAndLineFeeds) {
  std::snprintf(document_state().zone_set.block->types[0].display_name, 9, "Body");
  ASSERT_EQ(add(0, {0, 0, 10, 10}, 1), 0);
  // A file with no windows still replaces the layout: the window added above is gone, while the
  // renamed type shows that the type table stays.
  EXPECT_EQ(read_text("wdw ascii 0\n", "lower-empty.wdw"), 0);
  EXPECT_EQ(layout()->window_count, 0);
  EXPECT_STREQ(document_state().zone_set.block->types[0].display_name, "Body");  // types kept
  EXPECT_EQ(read_text("wdw ascii 1\n text,2\n 100,200\n900,400\n", "commas.wdw"), 0);
  ASSERT_EQ(layout()->window_count, 1);
  EXPECT_EQ(layout()->windows[0].order, 0);  // no order given
  EXPECT_EQ(coords_of(0), (Poly{100, 200, 900, 400}));
  // A rectangle given right to left is turned.
  EXPECT_EQ(read_text("WDW ASCII 1\r\n GRAPHIC 2 4\r\n  900 200\r\n  100 400\r\n"), 0);
  EXPECT_EQ(coords_of(0), (Poly{100, 200, 900, 400}));
  EXPECT_EQ(layout()->windows[0].order, 1);  // above the window count: count + 1
}

TEST_F(LayoutTextFileTest, MergesOverlappingWindowsAndClearsOrders) {
  EXPECT_EQ(read_text("WDW ASCII 3\r\n TEXT 2 1\r\n  100 100\r\n  500 300\r\n"
                      " GRAPHIC 2 2\r\n  0 600\r\n  50 650\r\n"
                      " TEXT 2 3\r\n  400 200\r\n  800 500\r\n",
                      "overlap.wdw"),
            0);
  // The two TEXT windows overlap in x 400 to 500 and y 200 to 300 and become one. The merged
  // window stands after the GRAPHIC one, although its first part came first in the file.
  ASSERT_EQ(layout()->window_count, 2);
  EXPECT_EQ(layout()->windows[0].type, 1);
  // Values alternate x and y, and each corner differs from the next in one of them. The union runs
  // (100,100), (500,100), (500,200), (800,200), (800,500), (400,500), (400,300), (100,300), so
  // eight values describe eight corners.
  EXPECT_EQ(coords_of(1), (Poly{100, 100, 500, 200, 800, 500, 400, 300}));
  // Merging clears the order of the untouched GRAPHIC window as well, not just that of the merged
  // one.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(layout()->windows[i].order, 0) << i;
  EXPECT_TRUE(zone_set_consistent(layout()));
}

TEST_F(LayoutTextFileTest, SpecialTextWindowsCarryTheirParameter) {
  // A special-text type with one parameter record, and the name area's prefix and separator.
  WindowType &special = document_state().zone_set.block->types[document_state().zone_set.table_counts[0]++];
  std::snprintf(special.display_name, sizeof special.display_name, "Field");
  special.kind = TYPE_KIND_TEXT;
  special.subtype = SUBTYPE_SPECIAL_TEXT;
  std::snprintf(reinterpret_cast<char *>(document_state().zone_set.block->parameters[2]), ZONE_PARAMETER_SIZE, "code");
  // Makes records 0 to 2 count as in use, so the reference to record 2 below is valid.
  document_state().zone_set.table_counts[1] = 3;
  set_window_type_reference(special.parameters[0], zone_tables[1].base + 2 * ZONE_PARAMETER_SIZE);
  std::snprintf(document_state().zone_set.name_area + LAYOUT_NAME_SPECIAL_PREFIX, 9, "<qv ");
  std::snprintf(document_state().zone_set.name_area + LAYOUT_NAME_SPECIAL_SEPARATOR, 9, "=");
  ASSERT_EQ(find_zone_class(ZONE_CLASS_SPECIAL), 3);
  // The value is found by the text before it: prefix "<qv ", parameter name "code", separator "=".
  // What follows up to the blank, A17, is written as the fourth field.
  ASSERT_EQ(add(3, {10, 20, 30, 40}, 1, "<qv code=A17 x>", "</qv>"), 0);
  ASSERT_EQ(wdw_write(path("qv.wdw").c_str()), 0);
  EXPECT_EQ(file_bytes(path("qv.wdw")), "WDW ASCII 1\r\n QV 2 1 A17 \r\n  10 20\r\n  30 40\r\n");
  keep_seed("text", "qv.wdw", file_bytes(path("qv.wdw")));
  ASSERT_EQ(read_layout_file(path("qv.wdw").c_str()), 0);
  ASSERT_EQ(layout()->window_count, 1);
  // The markup is rebuilt from prefix, name, separator and value alone. The " x>" of the original
  // start and the whole end markup are not in the file, so they do not come back.
  EXPECT_STREQ(layout()->markup + layout()->windows[0].start_markup, "<qv code=A17");
  EXPECT_STREQ(layout()->markup + layout()->windows[0].end_markup, "");
  // Without its parameter field the line is skipped.
  EXPECT_EQ(read_text("WDW ASCII 1\r\n QV 2 1\r\n  10 20\r\n  30 40\r\n"), 0);
  EXPECT_EQ(layout()->window_count, 0);
}

TEST_F(LayoutTextFileTest, DropsWindowsThatDoNotParseOrFit) {
  struct Case {
    const char *name;
    std::string text;
    int32_t windows;
  };
  // The windows column counts survivors. In zero-pairs the first TEXT line is refused, its two
  // coordinate lines are passed over, and the next TEXT line is still read, giving 1. The value
  // 40000 is above the 16-bit limit of 32,767 and drops its window instead of wrapping round. In
  // words, "a b" becomes 0,0, which with 10,10 still makes a usable rectangle.
  const Case cases[] = {
      {"zero-pairs", "WDW ASCII 1\n TEXT 0 1\n  1 2\n  3 4\n TEXT 2 1\n 5 5\n 9 9\n", 1},
      {"negative-pairs", "WDW ASCII 1\n TEXT -2 1\n  1 2\n  3 4\n", 0},
      {"one-pair", "WDW ASCII 1\n TEXT 1 1\n  1 2\n", 0},
      {"too-many-pairs", "WDW ASCII 1\n TEXT 513 1\n  1 2\n  3 4\n", 0},
      // More pairs than follow: the next window line is read as a pair, the end drops it.
      {"short", "WDW ASCII 2\n TEXT 6 1\n  0 0\n  10 10\n TEXT 2 2\n  20 20\n  30 30\n", 0},
      // A line with one field ends the coordinates; the window is dropped, reading goes on.
      {"cut", "WDW ASCII 2\n TEXT 3 1\n  0 0\n  10\n TEXT 2 2\n  20 20\n  30 30\n", 1},
      {"16-bit", "WDW ASCII 1\n TEXT 2 1\n  0 0\n  40000 10\n", 0},
      {"huge", "WDW ASCII 1\n TEXT 2 1\n  0 0\n  99999999999999999999 10\n", 0},
      {"order-16-bit", "WDW ASCII 1\n TEXT 2 70000\n  0 0\n  10 10\n", 0},
      {"qv-default-types", "WDW ASCII 1\n QV 2 1 x\n  0 0\n  10 10\n", 0},
      {"unknown", "WDW ASCII 1\n CHART 2 1\n  0 0\n  10 10\n", 0},
      {"empty-polygon", "WDW ASCII 1\n TEXT 2 1\n  0 0\n  0 10\n", 0},
      {"words", "WDW ASCII 1\n TEXT 2 1\n  a b\n  10 10\n", 1},  // a word counts as 0
      {"long-line", "WDW ASCII 1\n TEXT 2 1\n  0 0" + std::string(300, ' ') + "\n  10 10\n", 0},
  };
  for (const Case &c : cases) {
    // Starts each case from an empty layout, so no window of the previous case can be counted.
    ASSERT_EQ(reset_zones(), 0);
    EXPECT_EQ(read_text(c.text, (std::string(c.name) + ".wdw").c_str()), 0) << c.name;
    EXPECT_EQ(layout()->window_count, c.windows) << c.name;
    EXPECT_TRUE(zone_set_consistent(layout())) << c.name;
  }
}

TEST_F(LayoutTextFileTest, TooManyWindowsStopAtTheLayoutsRoom) {
  std::string text = "WDW ASCII 300\n";
  for (int i = 0; i < 300; ++i) {
    // Squares 20 wide stand 30 apart, 20 to a row. The gap of 10 keeps them from being merged,
    // which would lower the count and hide the limit.
    const int x = (i % 20) * 30, y = (i / 20) * 30;
    text += " GRAPHIC 2 " + std::to_string(i + 1) + "\n  " + std::to_string(x) + " " +
            std::to_string(y) + "\n  " + std::to_string(x + 20) + " " + std::to_string(y + 20) + "\n";
  }
  EXPECT_EQ(read_text(text, "many.wdw"), 0);
  EXPECT_EQ(layout()->window_count, 250);
  // 250 rectangles of four values each. The other 50 windows are left out without an error answer.
  EXPECT_EQ(layout()->coordinates_used, 1000);
  EXPECT_TRUE(zone_set_consistent(layout()));
}

TEST_F(LayoutTextFileTest, AnswersOfTheReader) {
  ASSERT_EQ(add(0, {0, 0, 10, 10}, 1), 0);
  // A wrong heading is refused before the layout is touched, unlike the missing file and the empty
  // or null path below, which empty it.
  EXPECT_EQ(read_text("WDX ASCII 1\n TEXT 2 1\n  0 0\n  5 5\n"), -1);
  EXPECT_EQ(layout()->window_count, 1);  // untouched
  EXPECT_EQ(read_text(""), -1);
  EXPECT_EQ(read_layout_file(path("missing.wdw").c_str()), -3);
  EXPECT_EQ(layout()->window_count, 0);  // reset to the defaults
  // The layout is empty after the missing file, so a window is needed to show that an empty path
  // resets it too.
  ASSERT_EQ(add(0, {0, 0, 10, 10}, 1), 0);
  EXPECT_EQ(read_layout_file(""), -5);
  EXPECT_EQ(read_layout_file(nullptr), -5);
  EXPECT_EQ(layout()->window_count, 0);
  // No zone set yet: the reader makes one with the default types.
  free_zone_set();
  write_file(path("in.wdw"), kExample);
  EXPECT_EQ(read_layout_file(path("in.wdw").c_str()), 0);
  ASSERT_NE(layout(), nullptr);
  EXPECT_EQ(layout()->window_count, 2);
}

// A null argument means that the field is not wanted, and the answer is the number of fields
// taken. Blanks and commas separate alike, and several in a row count as one separator.
TEST(TokenizeLayoutLine, TakesTheRequestedFields) {
  struct Case {
    const char *line;
    int32_t fields;
    const char *keyword;
    int32_t first, second;
    const char *extra;
  };
  // Numbers are read as far as their digits go: "12abc" gives 12, "x7" gives 0, and values beyond
  // 32 bits stop at the nearest limit. With " TEXT 2" the answer is 2 and the second number keeps
  // the 0 set before the call.
  const Case cases[] = {
      {" TEXT 2 1\r\n", 3, "TEXT", 2, 1, ""},
      {"TEXT,2,,1", 3, "TEXT", 2, 1, ""},
      {"  QV 2 1 abc \n", 4, "QV", 2, 1, "abc"},
      {" TEXT 2", 2, "TEXT", 2, 0, ""},
      {"\r\n", 0, "", 0, 0, ""},
      {" GRAPHIC x7 -3", 3, "GRAPHIC", 0, -3, ""},
      {" T 12abc +4", 3, "T", 12, 4, ""},
      {" T -99999999999 99999999999", 3, "T", INT32_MIN, INT32_MAX, ""},
  };
  for (const Case &c : cases) {
    char keyword[LAYOUT_LINE_SIZE] = "", extra[LAYOUT_LINE_SIZE] = "";
    int32_t first = 0, second = 0;
    EXPECT_EQ(tokenize_layout_line(c.line, keyword, &first, &second, nullptr, nullptr, nullptr, extra),
              c.fields)
        << c.line;
    EXPECT_STREQ(keyword, c.keyword) << c.line;
    EXPECT_EQ(first, c.first) << c.line;
    EXPECT_EQ(second, c.second) << c.line;
    EXPECT_STREQ(extra, c.extra) << c.line;
  }
  // Only requested fields are taken: two numbers from a coordinate line.
  int32_t x = 0, y = 0;
  // With no keyword requested, the first field goes straight to the first number. This is how a
  // coordinate line is taken.
  EXPECT_EQ(tokenize_layout_line("  100 200\n", nullptr, &x, &y, nullptr, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  // A field longer than a line is cut to the line's room.
  const std::string long_field(500, 'k');
  char keyword[LAYOUT_LINE_SIZE];
  EXPECT_EQ(tokenize_layout_line(long_field.c_str(), keyword, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
            1);
  // One place of the buffer is left for the closing zero, so LAYOUT_LINE_SIZE - 1 characters
  // remain of the 500.
  EXPECT_EQ(std::string(keyword), std::string(LAYOUT_LINE_SIZE - 1, 'k'));
}

TEST_F(LayoutTextFileTest, FailedWritesLeaveThePreviousFile) {
  ASSERT_EQ(add(0, {100, 200, 900, 400}, 1), 0);
  ASSERT_EQ(wdw_write(path("keep.wdw").c_str()), 0);
  ASSERT_EQ(add(1, {0, 500, 50, 550}, 2), 1);
  ASSERT_EQ(wdw_write(path("keep.wdw").c_str()), 0);  // over an existing file: replaced
  const std::string before = file_bytes(path("keep.wdw"));
  // Proves that the second write really replaced the file, so that "before" is the two-window
  // version.
  EXPECT_NE(before.find(" GRAPHIC 2 2\r\n"), std::string::npos);
  EXPECT_EQ(wdw_write((dir_ + "/no-such-folder/x.wdw").c_str()), -1);
  EXPECT_EQ(wdw_write(""), -1);
  // A full disk: files may not grow beyond 20 bytes while the layout is written.
  for (int i = 0; i < 20; ++i) {
    const int16_t x = static_cast<int16_t>(1000 + i * 10);
    // Windows 5 wide at steps of 10 do not touch, so none is merged. The casts are needed because
    // x + 5 is an int, which may not be narrowed inside braces.
    ASSERT_GE(add(1, {x, 0, static_cast<int16_t>(x + 5), 5}), 0);
  }
  // The heading for 22 windows takes 14 bytes, so the limit of 20 is passed within the first
  // window.
  const int32_t answer = with_file_size_limit(20, [&] { return wdw_write(path("keep.wdw").c_str()); });
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(file_bytes(path("keep.wdw")), before);
  // The failed write must also remove its temporary file, not just spare the target.
  EXPECT_EQ(leftovers("keep.wdw"), 0);
}

}  // namespace
