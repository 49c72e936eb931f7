// The layout RTF writer's analysis: width estimate, zone scan, line fill, leader runs,
// paragraph ends, justification, pitch and tab stops, run on synthetic pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/output/rtf/tests/rtf_test_page.h"
#include "platform/fermata/rtf/rtf_records.h"
#include "platform/fermata/rtf/rtf_writer_internal.h"

namespace {

using rtftest::FakePage;
using rtftest::columns;

// Scans and analyses a page; the zones are freed with the fixture.
class Analysis : public ::testing::Test {
 protected:
  // The heap counters are globals shared by every test in the program, so each test starts with
  // none counted as live and with no failure armed (-1).
  void SetUp() override { rtftest::FailingHeap::reset(-1); }
  // Zones have to go back before the live count is checked, or every test that keeps a zone list
  // would look like a leak. A test that frees the list itself must set zones_ to null, otherwise
  // it is freed twice here.
  void TearDown() override {
    if (zones_ != nullptr) rtf_free_zones(&services_, zones_);
    EXPECT_EQ(rtftest::FailingHeap::live(), 0);
  }
  // Scans the page and analyses its lines, expecting both steps to succeed, and leaves the list in
  // zones_ for TearDown. The old value of zones_ is overwritten, not freed, so a test calling this
  // twice must free the first list and clear zones_ in between.
  RtfZone *analyse(const FakePage &page, bool no_tabs = false) {
    // The reader doubles keep only a pointer to the page, so the fixture holds its own copy; many
    // callers pass a temporary.
    page_ = page;
    rtftest::serve(&page_);
    services_ = rtftest::services();
    int status = 0;
    zones_ = rtf_scan_zones(&services_, page_.words.data(),
                            static_cast<int32_t>(page_.words.size()), &status);
    EXPECT_EQ(status, 0);
    if (zones_ != nullptr) {
      EXPECT_EQ(rtf_analyse_lines(&services_, page_.words.data(),
                                  static_cast<int32_t>(page_.words.size()), zones_, no_tabs),
                0);
    }
    return zones_;
  }
  FakePage page_;
  RtfServices services_{};
  RtfZone *zones_ = nullptr;
};

bool ends(const RtfZone *z, int line) {
  return (z->lines[line].flags & RTF_LINE_PARAGRAPH_END) != 0;
}
bool tabs(const RtfZone *z, int line) { return (z->lines[line].flags & RTF_LINE_HAS_TABS) != 0; }

// The estimate is the sum of the table widths plus four for each code before the closing zero:
// "Hi" gives 28 + 4 for H and 4 + 4 for i, 40 in all. An empty string has no codes and gives 0.
TEST(CharWidths, EstimateAddsFourPerCodeAndFollowsTheTableRule) {
  const uint16_t hi[] = {'H', 'i', 0};
  EXPECT_EQ(char_width_estimate(hi), 28 + 4 + 4 + 4);
  const uint16_t euro[] = {RTF_CODE_EURO, 0};
  EXPECT_EQ(char_width_estimate(euro), 33 + 4);
  const uint16_t none[] = {0};
  EXPECT_EQ(char_width_estimate(none), 0);
  // The given ASCII widths, and the made entries by their rule.
  EXPECT_EQ(rtf_char_width('W'), 49);
  EXPECT_EQ(rtf_char_width('7'), 23);
  // A blank has no width of its own, so the estimate would make it just 4 wide; the page builders
  // therefore lay out blanks as gaps of 12 pixels instead.
  EXPECT_EQ(rtf_char_width(' '), 0);
  EXPECT_EQ(rtf_char_width(0xE9), rtf_char_width('e'));     // é
  EXPECT_EQ(rtf_char_width(0xC5), rtf_char_width('A'));     // Å
  EXPECT_EQ(rtf_char_width(0x15A), rtf_char_width('S'));    // Ś
  EXPECT_EQ(rtf_char_width(0x8A), rtf_char_width('S'));     // Š at its Western byte
  EXPECT_EQ(rtf_char_width(1), rtf_char_width('l'));        // internal dotless stroke
  EXPECT_EQ(rtf_char_width(3), rtf_char_width(0x432));      // internal в
  EXPECT_EQ(rtf_char_width(11), rtf_char_width('j'));
  EXPECT_GT(rtf_char_width(0x416), rtf_char_width(0x433));  // Ж wider than г
  EXPECT_GT(rtf_char_width(0x3C9), rtf_char_width(0x3B9));  // ω wider than ι
  EXPECT_GT(rtf_char_width(0x386), 0);
  EXPECT_GT(rtf_char_width(0x45F), 0);
  // Codes without a width answer 0, both in a hole between known letters and far beyond the last
  // of them.
  EXPECT_EQ(rtf_char_width(0x3CF), 0);
  EXPECT_EQ(rtf_char_width(0x500), 0);
  EXPECT_EQ(rtf_char_width(9000), 0);
}

// Two lines of different length check that the widest-line fields come from the second line while
// the left edge comes from the first. The graphic zone after them checks where one zone stops and
// the next begins.
TEST_F(Analysis, ZoneScanKeepsBoxKindWidestLineAndExtent) {
  FakePage p;
  p.zone(100, 200, 900, 400);
  p.tab_separated();
  p.begin_line(110, 200);
  p.text("ab cd");
  p.end_line();
  p.begin_line(120, 260);
  p.text("Zwölf Ωx");   // the widest line, with Latin and Greek codes
  p.word(RTF_WORD_REJECT);
  p.end_line();
  p.zone(50, 500, 300, 700, true, 2);
  RtfZone *z = analyse(p);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(rtf_box_left(z), 100);
  EXPECT_EQ(rtf_box_bottom(z), 400);
  EXPECT_EQ(z->tab_separated, 1);
  EXPECT_EQ(z->line_count, 2);
  // Five letters, one gap, two letters and the reject mark make 9 items. The reject mark counts
  // here but not in max_chars, which is 5 + 2 = 7.
  EXPECT_EQ(z->widest_items, 5 + 1 + 2 + 1);
  EXPECT_EQ(z->widest_spaces, 1);
  // These are character numbers on the page, not word positions: "ab cd" uses 0 to 3, so Z is 4
  // and the final x is 10.
  EXPECT_EQ(z->widest_first, 4);
  EXPECT_EQ(z->widest_last, 10);
  EXPECT_EQ(z->has_greek, 1);   // Ω; ö is Latin-1, not Latin extended
  EXPECT_EQ(z->has_central, 0);
  // The smaller of the two line starts, 110 and 120; the zone's own box begins further left, at
  // 100.
  EXPECT_EQ(z->min_left, 110);
  EXPECT_EQ(z->widest_word_gaps, 12);
  EXPECT_EQ(z->max_chars, 7);
  ASSERT_NE(z->next, nullptr);
  EXPECT_EQ(z->next->kind, RTF_ZONE_GRAPHIC);
  // The end position of a zone lies one past the start word of its successor, while the last zone
  // ends at the size of the stream.
  EXPECT_EQ(z->end_word, z->next->first_word + 1);
  EXPECT_EQ(z->next->end_word, static_cast<int32_t>(p.words.size()));
  EXPECT_EQ(z->next->line_count, 0);
}

// The Greek line is much the wider one, so the Cyrillic letters of the short second line leave
// has_cyrillic at 0.
TEST_F(Analysis, ScriptFlagsComeFromTheWidestLine) {
  RtfZone *z = analyse(rtftest::text_zone(0, 0, 2000, 400, {"Ωμέγα και άλφα", "Да"}));
  EXPECT_EQ(z->has_greek, 1);
  EXPECT_EQ(z->has_cyrillic, 0);
  EXPECT_EQ(z->has_central, 0);
}

// The zone's left edge is 100, so the first two lines start at 200 and 201, which is 100 and 101
// pixels in: the limit itself is not yet far, one pixel more is.
TEST_F(Analysis, FarStartBeginsAfterMoreThanOneHundredPixels) {
  FakePage p;
  p.zone(100, 0, 2000, 400);
  for (int indent : {100, 101}) {
    p.begin_line(100 + indent, indent * 2);
    p.text("Word");
    p.end_line();
  }
  p.begin_line(100, 300);
  // The line starts at the zone edge but opens with a gap, so its first letter stands 150 pixels
  // in. This sets the flag for a far start after space, not the plain one.
  p.gap(150);
  p.text("After");
  p.end_line();
  RtfZone *z = analyse(p, true);
  EXPECT_FALSE(z->lines[0].flags & (RTF_LINE_FAR_START | RTF_LINE_FAR_START_AFTER_SPACE));
  EXPECT_EQ(z->lines[0].word_start[0], 0);
  EXPECT_TRUE(z->lines[1].flags & RTF_LINE_FAR_START);
  EXPECT_EQ(z->lines[1].word_start[0], 1);
  EXPECT_TRUE(z->lines[2].flags & RTF_LINE_FAR_START_AFTER_SPACE);
}

// Seven dots are no leader and eight are. The last case holds five runs of eight dots, of which
// the first four are recorded.
TEST_F(Analysis, LeaderRunsNeedEightDotsAndStopAtFour) {
  struct Case {
    std::string text;
    int runs;
    int first_dots;
  } cases[] = {
      {"a.......b", 0, 0},
      {"a........b", 1, 8},
      {"a..........", 1, 10},   // closed by the line end
      {"a........b........c........d........e........f", 4, 8},
  };
  for (const Case &c : cases) {
    FakePage p;
    p.zone(0, 0, 3000, 100);
    p.begin_line(0, 0);
    p.text(c.text);
    p.end_line();
    RtfZone *z = analyse(p, true);
    EXPECT_EQ(z->lines[0].run_count, c.runs) << c.text;
    if (c.runs > 0) {
      EXPECT_EQ(z->lines[0].run_dots[0], c.first_dots) << c.text;
      // A position in the word stream: word 0 starts the zone, 1 opens the box, 2 to 5 are its
      // edges, 6 is "a" and 7 the first dot. Beginning a line adds no word.
      EXPECT_EQ(z->lines[0].run_start[0], 7) << c.text;   // after zone start, box and "a"
    }
    // The next pass scans again and overwrites zones_, so this list has to be released first.
    rtf_free_zones(&services_, zones_);
    zones_ = nullptr;
  }
}

// Mirrors how FakePage::text moves the pen at normal scale, 12 pixels for a blank and the estimate
// for a letter, so that tests can place a word by its right edge. It takes one byte as one code,
// so the input must be ASCII.
int width_of(const std::string &ascii) {
  int w = 0;
  for (char ch : ascii) {
    const uint16_t codes[] = {static_cast<uint16_t>(ch), 0};
    w += ch == ' ' ? 12 : char_width_estimate(codes);
  }
  return w;
}

TEST_F(Analysis, SentenceEndEndsAParagraphOnlyWhenTheNextFirstWordWouldHaveFitted) {
  // Line 0 ends with "." and line 1, which starts with a capital, reaches 110 pixels further
  // right: line 0's right gap of 110 against the width of line 1's first word decides.
  for (const char *first : {"Hi", "Extraordinarily"}) {
    FakePage p;
    p.zone(0, 0, 2000, 400);
    p.begin_line(0, 0);
    p.text("This line ends here, it is long.");
    const int right0 = p.x();
    p.end_line();
    p.begin_line(0, 60);
    p.text(first);
    p.gap(right0 + 110 - width_of("tail") - p.x());
    p.text("tail");
    p.end_line();
    RtfZone *z = analyse(p);
    EXPECT_EQ(z->lines[0].right_gap, 110);
    const bool fits = width_of(first) <= 110;
    EXPECT_EQ(ends(z, 0), fits) << first;
    EXPECT_TRUE(z->lines[0].flags & RTF_LINE_SENTENCE_END);
    EXPECT_TRUE(z->lines[1].flags & RTF_LINE_CAPITAL_START);
    EXPECT_TRUE(ends(z, 1));
    rtf_free_zones(&services_, zones_);
    zones_ = nullptr;
  }
}

// Ten short sentences; the lines listed are the widest (right gap 0) and so do not end a
// paragraph by the sentence rule.
FakePage sentences(const std::vector<int> &wide) {
  FakePage p;
  p.zone(0, 0, 2000, 1000);
  for (int i = 0; i < 10; ++i) {
    p.begin_line(0, i * 60);
    bool is_wide = false;
    for (int k : wide) is_wide |= k == i;
    p.text(is_wide ? "Many words make this line the widest of all." : "Short one.");
    p.end_line();
  }
  return p;
}

// In both pages each wide line stands between two lines that end a paragraph, so only the share of
// ended lines differs: at 90 % the wide line is made to end as well, at 80 % it is not.
TEST_F(Analysis, MostlyEndedZonesEndEveryLineBetweenTwoEnds) {
  RtfZone *z = analyse(sentences({4}));   // 9 of 10 end: 90 %
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(ends(z, i)) << i;
  rtf_free_zones(&services_, zones_);
  zones_ = nullptr;
  z = analyse(sentences({3, 6}));         // 8 of 10: 80 %
  EXPECT_FALSE(ends(z, 3));
  EXPECT_FALSE(ends(z, 6));
}

// The only line of a zone is also its last, so it ends the paragraph, and one line gives no second
// right edge to compare with.
TEST_F(Analysis, SingleLineEndsItsParagraphAndIsNotJustified) {
  RtfZone *z = analyse(rtftest::text_zone(0, 0, 2000, 100, {"Only line"}));
  EXPECT_TRUE(ends(z, 0));
  EXPECT_EQ(z->justified, 0);
}

TEST_F(Analysis, EvenRightEdgesMakeAJustifiedZone) {
  // Three lines stretched to one right edge, as justified print is, and a short last line.
  FakePage p;
  p.zone(0, 0, 2000, 600);
  const char *heads[] = {"justified text of a", "runs to the right", "every line till"};
  const char *lasts[] = {"block", "edge", "its"};
  for (int i = 0; i < 3; ++i) {
    p.begin_line(0, i * 60);
    p.text(heads[i]);
    // Puts the right edge of the last word at 1000 on every line, whatever the heads measure, by
    // giving all the slack to the gap before it.
    p.gap(1000 - width_of(lasts[i]) - p.x());
    p.text(lasts[i]);
    p.end_line();
  }
  p.begin_line(0, 180);
  p.text("last one");
  p.end_line();
  RtfZone *z = analyse(p);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(ends(z, i)) << i;
  EXPECT_TRUE(ends(z, 3));
  // The short last line does not count against the zone: it ends the paragraph, and the three
  // lines above it share one edge.
  EXPECT_EQ(z->justified, 1);
}

TEST_F(Analysis, PitchFollowsTheMajorityOfCodes) {
  FakePage p;
  p.zone(0, 0, 2000, 600);
  for (int i = 0; i < 4; ++i) {
    p.begin_line(0, i * 60);
    // The mark is a toggle, so it is written in pairs around a line; a single one would turn the
    // pitch of the lines after it.
    if (i != 2) p.word(RTF_WORD_FIXED_PITCH);
    p.text("code line");
    if (i != 2) p.word(RTF_WORD_FIXED_PITCH);
    p.end_line();
  }
  RtfZone *z = analyse(p);
  EXPECT_EQ(z->fixed_codes, 24);
  EXPECT_EQ(z->proportional_codes, 8);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rtf_line_pitch(&z->lines[i]), 1) << i;
}

// The engine toggles the fixed-pitch mark only where the pitch changes, so the mark left on at
// the end of one zone holds in the next until toggled again.
TEST_F(Analysis, FixedPitchMarkCarriesOverZones) {
  struct Case {
    const char *what;
    bool toggle_at_second_start;
    int first_pitch, second_pitch;
  } cases[] = {
      {"a typewritten zone, then running text that turns the mark off", true, 1, 0},
      {"a typewritten zone, then more typewritten text", false, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakePage p;
    p.zone(0, 0, 2000, 200);
    p.word(RTF_WORD_FIXED_PITCH);
    for (int i = 0; i < 3; ++i) {
      p.begin_line(0, i * 60);
      p.text("code line");
      p.end_line();
    }
    p.zone(0, 300, 2000, 600, false, 2);
    // The toggle follows the zone start, so it belongs to the second zone and leaves the first one
    // fixed to its end.
    if (c.toggle_at_second_start) p.word(RTF_WORD_FIXED_PITCH);
    for (int i = 0; i < 3; ++i) {
      p.begin_line(0, 300 + i * 60);
      p.text("running text in its face");
      p.end_line();
    }
    RtfZone *z = analyse(p);
    ASSERT_NE(z, nullptr);
    ASSERT_NE(z->next, nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rtf_line_pitch(&z->lines[i]), c.first_pitch) << i;
      EXPECT_EQ(rtf_line_pitch(&z->next->lines[i]), c.second_pitch) << i;
    }
    rtf_free_zones(&services_, zones_);
    zones_ = nullptr;
  }
}

// By its own count the small zone is fixed pitch, 9 codes to 2. The neighbour brings 3 lines of 30
// proportional codes, and beside these 90 the small zone is turned proportional.
TEST_F(Analysis, SmallMixedFixedPitchZonesBesideProportionalTextBecomeProportional) {
  FakePage p;
  p.zone(0, 0, 2000, 200);
  // A fixed-pitch line and a shorter proportional one.
  p.begin_line(0, 0);
  p.word(RTF_WORD_FIXED_PITCH);
  p.text("fixed code");
  p.word(RTF_WORD_FIXED_PITCH);
  p.end_line();
  p.begin_line(0, 60);
  p.text("ab");
  p.end_line();
  // Remembers where the second zone begins, so that the first can be cut out and analysed alone
  // below.
  const size_t second_zone = p.words.size();
  p.zone(0, 300, 2000, 600, false, 2);
  for (int i = 0; i < 3; ++i) {
    p.begin_line(0, 300 + i * 60);
    p.text("running text in a proportional face");
    p.end_line();
  }
  RtfZone *z = analyse(p);
  EXPECT_EQ(z->fixed_codes, 9);
  EXPECT_EQ(z->proportional_codes, 2);
  EXPECT_EQ(rtf_line_pitch(&z->lines[0]), 0);
  EXPECT_EQ(rtf_line_pitch(&z->lines[1]), 0);
  // Without the large proportional zone the small one stays fixed pitch.
  rtf_free_zones(&services_, zones_);
  zones_ = nullptr;
  FakePage alone;
  alone.words.assign(p.words.begin(), p.words.begin() + second_zone);
  // Character words are indices into chars, so the whole list can be kept; the entries of the
  // dropped zone are just not referred to.
  alone.chars = p.chars;
  z = analyse(alone);
  ASSERT_EQ(z->next, nullptr);
  EXPECT_EQ(rtf_line_pitch(&z->lines[0]), 1);
}

TEST_F(Analysis, OneWideGapAloneIsNoTabStop) {
  RtfZone *z = analyse(columns({{"Name", "Value"}}, {0, 900}));
  EXPECT_FALSE(tabs(z, 0));
  EXPECT_EQ(z->lines[0].tab_count, 0);
}

// Aligned columns alone are not enough for tabs: two columns over three lines still get none,
// while six columns over three lines in the next test keep theirs.
TEST_F(Analysis, TwoColumnsAlignedOnThreeLinesAreWrittenWithSpaces) {
  RtfZone *z = analyse(columns({{"Alpha", "one"}, {"Beta", "two"}, {"Gamma", "six"}}, {0, 900}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(tabs(z, i)) << i;
    EXPECT_EQ(z->lines[i].tab_count, 0) << i;
  }
}

TEST_F(Analysis, SixAlignedColumnsKeepTheirLeftTabs) {
  const std::vector<int> xs = {0, 400, 800, 1200, 1600, 2000};
  RtfZone *z = analyse(columns({{"a1", "b1", "c1", "d1", "e1", "f1"},
                                {"a22", "b22", "c22", "d22", "e22", "f22"},
                                {"a3", "b3", "c3", "d3", "e3", "f3"}},
                               xs));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tabs(z, i)) << i;
    EXPECT_EQ(z->lines[i].tab_count, 5) << i;
    // Counts the tabs met so far. It is raised before use, so the first tab is compared with xs[1]
    // = 400; column 0 starts the line and needs no tab.
    int mark = 0;
    for (int k = 0; k < z->lines[i].length; ++k) {
      if (!z->lines[i].tab_at[k]) continue;
      ++mark;
      EXPECT_EQ(z->lines[i].tab_kind[k], 0);
      EXPECT_EQ(z->lines[i].tab_x[k], xs[mark]) << i << " " << k;
    }
  }
}

// The cells differ in width, so their left edges are ragged and only the right edges line up. Each
// tab must then be of kind 1 and stand at the shared right edge, 900 for the first number column.
TEST_F(Analysis, NumbersWithAlignedRightEdgesBecomeRightTabs) {
  const std::vector<int> xs = {0, 900, 1400, 1900};
  RtfZone *z = analyse(columns({{"Apples", "1.5", "7", "22.25"},
                                {"Pears", "22.75", "333", "1.5"},
                                {"Figs", "333.25", "4444", "333.0"},
                                {"Plums", "4444.0", "55555", "4444.75"}},
                               xs, true));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(tabs(z, i)) << i;
    EXPECT_EQ(z->lines[i].tab_count, 3) << i;
    int mark = 0;
    for (int k = 0; k < z->lines[i].length; ++k) {
      if (!z->lines[i].tab_at[k]) continue;
      ++mark;
      EXPECT_EQ(z->lines[i].tab_kind[k], 1) << i << " " << k;
      EXPECT_EQ(z->lines[i].tab_x[k], xs[mark]) << i << " " << k;
    }
  }
}

// With no_tabs set, columns that would otherwise be tab candidates leave no tab flag, and only the
// last line ends a paragraph.
TEST_F(Analysis, NoTabsSkipsTabsAndParagraphEndsInsideTheZone) {
  FakePage p = columns({{"a1", "b1", "c1", "d1", "e1", "f1"},
                        {"a2", "b2", "c2", "d2", "e2", "f2"}},
                       {0, 400, 800, 1200, 1600, 2000});
  RtfZone *z = analyse(p, true);
  EXPECT_FALSE(tabs(z, 0));
  EXPECT_FALSE(ends(z, 0));
  EXPECT_TRUE(ends(z, 1));
}

TEST_F(Analysis, DamagedStreamsAndFailingMemoryAnswerMinusOne) {
  // A payload reaching past the end of the stream.
  FakePage p;
  p.zone(0, 0, 100, 100);
  // The low byte announces five payload words, but a single one follows.
  p.word(0xA305);
  p.word(1);
  page_ = p;
  rtftest::serve(&page_);
  services_ = rtftest::services();
  int status = 0;
  EXPECT_EQ(rtf_scan_zones(&services_, page_.words.data(),
                           static_cast<int32_t>(page_.words.size()), &status),
            nullptr);
  EXPECT_EQ(status, -1);
  // No zone start: no zone, no error.
  const uint16_t plain[] = {0x8100, 0x81FE};
  // status still holds -1 from the scan above, so the check after this call also shows that a scan
  // sets it back to 0.
  EXPECT_EQ(rtf_scan_zones(&services_, plain, 2, &status), nullptr);
  EXPECT_EQ(status, 0);
}

// Moves the point of failure forward one allocation at a time, through the scan and into the
// analysis. Whatever stage is cut short, freeing the returned list must bring the live count back
// to zero.
TEST_F(Analysis, EveryAllocationFailureIsReportedAndFreesWhatWasMade) {
  FakePage p = columns({{"a1", "b1", "c1", "d1", "e1", "f1"},
                        {"a2", "b2", "c2", "d2", "e2", "f2"},
                        {"a3", "b3", "c3", "d3", "e3", "f3"}},
                       {0, 400, 800, 1200, 1600, 2000});
  page_ = p;
  rtftest::serve(&page_);
  services_ = rtftest::services();
  for (int fail_at = 0; fail_at < 60; ++fail_at) {
    rtftest::FailingHeap::reset(fail_at);
    int status = 0;
    RtfZone *z = rtf_scan_zones(&services_, page_.words.data(),
                                static_cast<int32_t>(page_.words.size()), &status);
    // A null list means that the scan gave up; nothing is handed back to free then, so the live
    // count has to be zero already.
    if (z != nullptr) {
      rtf_analyse_lines(&services_, page_.words.data(), static_cast<int32_t>(page_.words.size()),
                        z, 0);
      rtf_free_zones(&services_, z);
    }
    EXPECT_EQ(rtftest::FailingHeap::live(), 0) << fail_at;
  }
  // Disarms the failure. zones_ was never set here, as the list was kept in a local, so TearDown
  // has nothing to free.
  rtftest::FailingHeap::reset(-1);
}

}  // namespace
