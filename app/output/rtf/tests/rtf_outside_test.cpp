// The layout RTF writer's files read by outside programs: pandoc and LibreOffice give back the
// words in order and the letters of Greek and Russian pages, LibreOffice's PDF has the chosen
// paper (pdfinfo), and its ODT holds the graphic zone as one picture of the zone's size.
// The programs are installed by scripts/install-deps.sh (scripts/deps/rtf.list); a missing one
// fails the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/output/rtf/tests/rtf_test_page.h"

namespace {

using rtftest::FakePage;
using rtftest::PageImage;
using rtftest::RtfFile;
using rtftest::run_command;
using rtftest::WriteOptions;

class OutsideReaders : public ::testing::Test {
 protected:
  void SetUp() override { rtftest::FailingHeap::reset(-1); }

  static std::string pandoc_plain(const RtfFile &f) {
    std::string out;
    EXPECT_EQ(run_command("pandoc -f rtf -t plain --wrap=none '" + f.path() + "' 2>&1", &out), 0)
        << out;
    return out;
  }

  // Converts the file with LibreOffice into the format, in the file's folder, with a profile of
  // its own (other LibreOffice runs on the machine keep theirs); the converted file's path.
  static std::string soffice(const RtfFile &f, const std::string &format) {
    std::string out;
    const std::string command = "timeout 300 soffice -env:UserInstallation=file://" + f.dir() +
                                "/profile --headless --convert-to " + format + " --outdir '" +
                                f.dir() + "' '" + f.path() + "' 2>&1";
    EXPECT_EQ(run_command(command, &out), 0) << out;
    std::string ext = format.substr(0, format.find(':'));
    return f.dir() + "/page." + ext;
  }
};

// Words without the line breaks and blanks between them; soft hyphens (U+00AD), which the
// readers keep inside a joined word, and a byte-order mark are dropped.
std::string squeeze(std::string text) {
  for (size_t p; (p = text.find("\xC2\xAD")) != std::string::npos;) text.erase(p, 2);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

// Two columns of text, the first with a word split by a hyphen at a line end.
FakePage two_zone_page() {
  FakePage p;
  p.zone(150, 200, 1200, 500);
  const char *left[] = {"The first column begins with a", "sentence that needs a hyphen-",
                        "ated word and ends here."};
  for (int i = 0; i < 3; ++i) {
    p.begin_line(150, 200 + 60 * i);
    p.text(left[i]);
    p.end_line();
  }
  p.zone(1300, 200, 2400, 500, false, 2);
  const char *right[] = {"The second column follows", "the first one on the page."};
  for (int i = 0; i < 2; ++i) {
    p.begin_line(1300, 200 + 60 * i);
    p.text(right[i]);
    p.end_line();
  }
  return p;
}

const char kTwoZoneWords[] =
    "The first column begins with a sentence that needs a hyphenated word and ends here. The "
    "second column follows the first one on the page.";

TEST_F(OutsideReaders, PandocAndLibreOfficeReadTheWordsInOrder) {
  RtfFile f;
  ASSERT_GT(f.write(two_zone_page()), 0);
  EXPECT_EQ(squeeze(pandoc_plain(f)), kTwoZoneWords);
  // LibreOffice's text filter writes one of several frames anchored at one paragraph; the
  // flowing and plain layouts (frames off) are read whole.
  for (int option : {8, 9}) {
    WriteOptions o;
    o.options = {{option, 0}};
    RtfFile g;
    ASSERT_GT(g.write(two_zone_page(), PageImage(), o), 0);
    EXPECT_EQ(squeeze(pandoc_plain(g)), kTwoZoneWords) << option;
    EXPECT_EQ(squeeze(quillora_test::slurp(soffice(g, "txt:Text"))), kTwoZoneWords) << option;
  }
  // With frames, LibreOffice keeps both zones, each in a frame of its own.
  const std::string odt = soffice(f, "odt");
  std::string content;
  ASSERT_EQ(run_command("unzip -p '" + odt + "' content.xml", &content), 0);
  EXPECT_EQ(rtftest::count_of(content, "<draw:text-box"), 2);
  EXPECT_NE(content.find("The second column follows the first one on the page."),
            std::string::npos);
  EXPECT_NE(content.find("ated word and ends here."), std::string::npos);
}

// The driver gives the writer the language's code page as option 10; for Greek (1253) and
// Cyrillic (1251) its low bit asks for raw frames, whose \u escapes carry no fallback byte: the
// blank or figure after a letter must still be read.
TEST_F(OutsideReaders, GreekAndRussianPagesKeepTheirLetters) {
  struct Case {
    const char *table;
    int code_page;  // option 10; 0 leaves it unset
    const char *text;
    const char *font;
  } cases[] = {
      {"UCOD2GRK", 0, "Καλημέρα κόσμε, ώρα για δουλειά.", "\\f21 "},
      {"UCOD2CYR", 0, "Съешь же ещё этих мягких булок.", "\\f23 "},
      {"UCOD2GRK", 1253, "Πρώτο 31 Δεύτερο 35 πλοία.", "\\f21 "},
      {"UCOD2CYR", 1251, "Первый 31 второй 35 судов.", "\\f23 "},
  };
  for (const Case &c : cases) {
    FakePage p = rtftest::text_zone(150, 200, 2000, 400, {c.text});
    WriteOptions o;
    o.table = c.table;
    if (c.code_page != 0) o.options = {{10, c.code_page}};
    RtfFile f;
    ASSERT_GT(f.write(p, PageImage(), o), 0);
    EXPECT_NE(f.text().find(c.font), std::string::npos);
    EXPECT_EQ(squeeze(pandoc_plain(f)), c.text) << c.code_page;
    if (c.code_page != 0) EXPECT_EQ(squeeze(quillora_test::slurp(soffice(f, "txt:Text"))), c.text);
  }
}

TEST_F(OutsideReaders, EscapedSignsReadBack) {
  FakePage p = rtftest::text_zone(150, 200, 2000, 400, {"café {braces} back\\slash"});
  RtfFile f;
  ASSERT_GT(f.write(p), 0);
  EXPECT_NE(f.text().find("caf\\u233\\'e9 \\{braces\\} back\\\\slash"), std::string::npos);
  EXPECT_EQ(squeeze(pandoc_plain(f)), "café {braces} back\\slash");
}

TEST_F(OutsideReaders, LibreOfficePrintsOnTheChosenPaper) {
  struct Case {
    int stride, height;
    const char *size;
  } cases[] = {
      {320, 3300, "612 x 792"},
      {312, 3508, "595 x 842"},
      {439, 2480, "842 x 595"},
  };
  for (const Case &c : cases) {
    FakePage p = rtftest::text_zone(150, 200, 1000, 400, {"Paper"});
    PageImage image;
    image.stride = c.stride;
    image.height = c.height;
    RtfFile f;
    ASSERT_GT(f.write(p, image), 0);
    const std::string pdf = soffice(f, "pdf");
    std::string info;
    ASSERT_EQ(run_command("pdfinfo '" + pdf + "' 2>&1", &info), 0) << info;
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h), 2) << info;
    EXPECT_EQ(std::to_string(std::lround(w)) + " x " + std::to_string(std::lround(h)), c.size)
        << info;
  }
}

TEST_F(OutsideReaders, LibreOfficeHoldsTheGraphicZoneAsOnePicture) {
  FakePage p;
  p.zone(35, 100, 130, 110, true);   // 96 x 10 pixels
  p.zone(150, 300, 1000, 400, false, 2);
  p.begin_line(150, 300);
  p.text("Caption");
  p.end_line();
  PageImage image;
  image.stride = 40;
  image.height = 500;
  image.rows.assign(40 * 500, 0);
  for (int r = 100; r < 110; ++r) image.rows[r * 40 + 5] = 0xF0;
  RtfFile f;
  ASSERT_GT(f.write(p, image), 0);
  const std::string odt = soffice(f, "odt");
  // One image frame, its graphic our metafile (LibreOffice adds a PNG rendering of it).
  std::string content;
  ASSERT_EQ(run_command("unzip -p '" + odt + "' content.xml", &content), 0);
  EXPECT_EQ(rtftest::count_of(content, "draw:name=\"Image"), 1) << content;
  EXPECT_EQ(rtftest::count_of(content, "image/x-wmf"), 1);
  EXPECT_NE(content.find("svg:width=\"0.3193in\" svg:height=\"0.0335in\""), std::string::npos);
  std::string list;
  ASSERT_EQ(run_command("unzip -Z1 '" + odt + "' 'Pictures/*.png' 2>&1", &list), 0) << list;
  ASSERT_EQ(rtftest::count_of(list, "\n"), 1) << list;
  const std::string png = list.substr(0, list.find('\n'));
  std::string size;
  ASSERT_EQ(run_command("cd '" + f.dir() + "' && unzip -o -q '" + odt + "' '" + png +
                            "' && identify -format '%w x %h' '" + png + "' 2>&1",
                        &size),
            0)
      << size;
  EXPECT_EQ(size, "96 x 10");
}

}  // namespace
