// The error reporter: texts and detail lines, the report level against "errpath", rows that may
// repeat, ignored rows, the generic box, the program's own per-page notice (recorded, not shown),
// and message library texts that do not fit the severity argument.
#include "app/foundation/error_report.h"

#include "app/foundation/message_box.h"
#include "app/foundation/tests/foundation_test_support.h"

namespace {

// Sends module, severity and code triples to the reporter and checks the boxes that the fixture
// recorded. The tests turn on the report level: an ordinary message raises it and so holds back
// later ones, until `report_level_reset` opens the gate again. Each expected text ends with a line
// break, four spaces and the triple in lower-case hexadecimal, so decimal code 32 shows as 20.
class ErrorReportTest : public FoundationTest {};

TEST_F(ErrorReportTest, FirstSpecificMessageShowsAndClosesTheGate) {
  EXPECT_EQ(report_error(0x1500, 0xC0, 32), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not Enough Memory   \r\n    1500:c0:20");
  EXPECT_EQ(boxes[0].caption, "<none>");
  EXPECT_EQ(boxes[0].flags, static_cast<uint32_t>(MB_ICONWARNING | MB_OK));
  EXPECT_EQ(report_level(), 1u);

  // The level is now 1 and the profile has no "errpath", which acts like a limit of 0, so both
  // reports are dropped.
  report_error(0x1500, 0xC0, 33);
  report_error(0x7777, 1, 2);  // not even the generic box
  EXPECT_EQ(boxes.size(), 1u);

  report_level_reset();  // next scan or recognition run
  report_error(0x1A00, 0xC0, 413);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Wrong dictionary file (.dus)\r\n    1a00:c0:19d");
}

TEST_F(ErrorReportTest, RowsThatMayRepeatLeaveTheLevel) {
  for (int i = 0; i < 3; ++i) report_error(0x1500, 0xC0, 36);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, "Warning : Global Handle locked \r\n    1500:c0:24");
  // Three boxes have appeared and the level is still 0, so these rows neither use up the gate nor
  // close it for others.
  EXPECT_EQ(report_level(), 0u);
  report_error(0x1A00, 0xC0, 341);
  report_error(0x1A00, 0xC0, 577);
  EXPECT_EQ(boxes.size(), 5u);
  EXPECT_EQ(report_level(), 0u);
}

TEST_F(ErrorReportTest, IgnoredAndGenericReports) {
  struct Case {
    uint32_t module, severity, code;
  } ignored[] = {{0x1300, 0xC0, 4148}, {0x1500, 16, 124}, {0x1500, 10, 137}, {0x1500, 0xC0, 165},
                 {0x1600, 0xC0, 1290}, {0x1800, 0xC0, 13}, {0x1800, 0xC0, 99}};
  // Whether a row is ignored depends on the severity too: code 124 is silent at severity 16, but
  // at severity 1 it brings up the generic box below.
  for (const Case &c : ignored) report_error(c.module, c.severity, c.code);
  EXPECT_TRUE(boxes.empty());

  report_error(0x1500, 1, 124);  // the other severities get the generic box
  report_error(0x4242, 0xC0, 7);
  report_error(0x1500, 0xC0, 0x3004);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Internal LYN error\r\n    1500:1:7c");
  EXPECT_EQ(boxes[1].text, "Internal LYN error\r\n    4242:c0:7");
  EXPECT_EQ(boxes[2].text, "Internal LYN error\r\n    1500:c0:3004");
  // Generic boxes leave the level alone, which is why all three appear without a reset between
  // them.
  EXPECT_EQ(report_level(), 0u);
}

TEST_F(ErrorReportTest, SeverityFillsThePlaceholder) {
  // The severity doubles as the number in the text: 5 becomes "remain 5 block", and appears again
  // in the detail line.
  report_error(0x1500, 5, 97);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Warning : remain 5 block allocated\r\n    1500:5:61");
  report_level_reset();
  report_error(0x1000, 0xC0, 43267);
  EXPECT_EQ(boxes[1].text,
            "Problem with linguistic data-base\r(check menu Language)\r\n    1000:c0:a903");
}

TEST_F(ErrorReportTest, ErrpathSetsHowManyGetThrough) {
  set_profile("errpath", "2");
  for (uint32_t code : {32u, 33u, 38u, 39u, 40u}) report_error(0x1500, 0xC0, code);
  // A message passes while the level is not above "errpath". With 2, levels 0, 1 and 2 pass and
  // raise the level to 3, so the last two of the five codes are dropped.
  EXPECT_EQ(boxes.size(), 3u);
  EXPECT_EQ(report_level(), 3u);

  set_profile("errpath", "-1");  // every message
  report_error(0x1500, 0xC0, 41);
  EXPECT_EQ(boxes.size(), 4u);
  set_profile("errpath", "0");  // read at every report
  report_error(0x1500, 0xC0, 41);
  EXPECT_EQ(boxes.size(), 4u);
}

TEST_F(ErrorReportTest, PerPageNoticeIsRecordedNotShown) {
  ErrorTriple last{};
  EXPECT_EQ(report_last_recorded(&last), 0);
  // The count runs on for the whole process, so it is compared with its value at the start and not
  // with 0.
  unsigned before = report_recorded_count();
  for (int page = 0; page < 3; ++page) report_error(0x1500, 0x10, 0x3002);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(report_level(), 0u);
  EXPECT_EQ(report_recorded_count(), before + 3);
  ASSERT_EQ(report_last_recorded(&last), 1);
  EXPECT_EQ(last.module, 0x1500u);
  EXPECT_EQ(last.severity, 0x10u);
  EXPECT_EQ(last.code, 0x3002u);
  // The first real message of the run is still shown.
  report_error(0x1500, 0xC0, 32);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ErrorReportTest, CallbacksForwardToTheReporter) {
  EXPECT_EQ(engine_report_error(0x1500, 0xC0, 50), 0);
  // Held back by the level that the first call raised, yet the answer is still 0. The return value
  // does not tell whether a box appeared.
  EXPECT_EQ(report_error_cb(0x1300, 0xC0, 6178), 0);
  report_level_reset();
  EXPECT_EQ(report_error_cb(0x1300, 0xC0, 6178), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Asian OCR: DIC file read error\r\n    1500:c0:32");
  EXPECT_EQ(boxes[1].text, "Unsupported graphic file format\r\n    1300:c0:1822");
}

TEST_F(ErrorReportTest, LibraryTextsAreFormattedSafely) {
  // 7426 is 0x1D02, the text number that the raw-number test below shows for the same report.
  write_library("frn", "7426\t%s%s%n %i %x!\n7436\tReste %d blocs\n");
  use_interface_language(3);
  report_error(0x1500, 0xC0, 32);
  ASSERT_EQ(boxes.size(), 1u);
  // The severity 0xC0 goes into the first integer placeholder as 192. The string, `%n` and second
  // number placeholders stay as plain characters, as there is no argument for them.
  EXPECT_EQ(boxes[0].text, "%s%s%n 192 %x!\r\n    1500:c0:20");
  report_level_reset();
  report_error(0x1500, 7, 97);
  EXPECT_EQ(boxes[1].text, "Reste 7 blocs\r\n    1500:7:61");
}

TEST_F(ErrorReportTest, RawNumberModeShowsTheNumbers) {
  use_interface_language(0);
  report_error(0x1500, 0xC0, 32);
  report_level_reset();
  report_error(0x9999, 1, 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "x1d02x\r\n    1500:c0:20");
  // A triple without a row of its own uses the generic text, number 0x1D00.
  EXPECT_EQ(boxes[1].text, "x1d00x\r\n    9999:1:1");
}

}  // namespace
