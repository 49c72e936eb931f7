// The layout RTF writer's output: document frame and appending, paper, character escapes,
// styles, tabs and leaders, line breaks and soft hyphens, font sizes, pictures, frames (of
// stepped zones too), options and failures.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/output/rtf/tests/rtf_test_page.h"
#include "platform/fermata/rtf/rtf_writer_internal.h"

namespace {

using rtftest::count_of;
using rtftest::FakePage;
using rtftest::PageImage;
using rtftest::RtfFile;
using rtftest::WriteOptions;

class RtfWriter : public ::testing::Test {
 protected:
  void SetUp() override { rtftest::FailingHeap::reset(-1); }
  void TearDown() override { EXPECT_EQ(rtftest::FailingHeap::live(), 0); }
};

const char kHeaderStart[] =
    "{\\rtf1\\ansi \\deff4\\deflang1033{\\fonttbl{\\f4\\froman\\fcharset0\\fprq2 Times New "
    "Roman;}";
const char kDocumentEnd[] = "{\\pard\\par}}";

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The text of an RTF piece without its control words and groups' braces.
std::string plain_text(const std::string &rtf) {
  std::string out;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '{' || rtf[i] == '}') continue;
    if (rtf[i] != '\\') {
      out += rtf[i];
      continue;
    }
    ++i;
    while (i < rtf.size() && (std::isalnum(static_cast<unsigned char>(rtf[i])) || rtf[i] == '-'))
      ++i;
    if (i < rtf.size() && rtf[i] != ' ') --i;
  }
  return out;
}

FakePage one_line(const std::string &text) {
  return rtftest::text_zone(100, 100, 2000, 300, {text});
}

// The text between the zone's frame opening and the paragraph end.
std::string body(const std::string &rtf) {
  const size_t a = rtf.find("\\absw");
  size_t start = rtf.find(' ', a) + 1;
  if (rtf.compare(start, 12, "\\dxfrtext72 ") == 0) start += 12;
  if (rtf.compare(start, 11, "\\charscalex") == 0) start = rtf.find(' ', start) + 1;  // the width scale
  return rtf.substr(start, rtf.find("\\par ", start) - start);
}

TEST_F(RtfWriter, FirstPageWritesTheHeaderAndASecondPageIsAppended) {
  RtfFile f;
  EXPECT_GT(f.write(one_line("First page")), 0);
  std::string rtf = f.text();
  EXPECT_EQ(rtf.rfind(kHeaderStart, 0), 0u);
  EXPECT_TRUE(ends_with(rtf, kDocumentEnd));
  EXPECT_NE(rtf.find("\\margl720\\margt720 \\pard\\plain \\nowidctlpar\\widctlpar\\adjustright"
                     "\\fs20\\linex0\\pard\\plain "),
            std::string::npos);
  EXPECT_EQ(count_of(rtf, "\\fprq2 "), 8);
  EXPECT_EQ(count_of(rtf, "\\colortbl") + count_of(rtf, "\\stylesheet") + count_of(rtf, "\\info"),
            0);

  EXPECT_GT(f.write(one_line("Second page")), 0);
  rtf = f.text();
  EXPECT_EQ(count_of(rtf, "{\\rtf1"), 1);
  EXPECT_EQ(count_of(rtf, "\\page\\sect"), 1);
  EXPECT_NE(rtf.find("{\\pard\\par}\\page\\sect\\paperw12240\\paperh15840 \\margl720\\margt720"
                     "\\pard\\fs20 { \\par}\\pard"),
            std::string::npos);
  EXPECT_TRUE(ends_with(rtf, kDocumentEnd));
  EXPECT_LT(rtf.find("First page"), rtf.find("Second page"));
  // On disk every line ends in CR LF.
  const std::string bytes = f.bytes();
  EXPECT_EQ(count_of(bytes, "\n"), count_of(bytes, "\r\n"));
  EXPECT_GT(count_of(bytes, "\r\n"), 0);
}

TEST_F(RtfWriter, LanguageZeroWritesNoDefaultLanguage) {
  RtfFile f;
  WriteOptions o;
  o.options = {{11, 0}};
  f.write(one_line("x"), PageImage(), o);
  EXPECT_EQ(f.text().rfind("{\\rtf1\\ansi \\deff4{\\fonttbl{\\f4", 0), 0u);
  RtfFile g;
  o.options = {{11, 1049}};
  g.write(one_line("x"), PageImage(), o);
  EXPECT_EQ(g.text().rfind("{\\rtf1\\ansi \\deff4\\deflang1049{\\fonttbl", 0), 0u);
}

TEST_F(RtfWriter, PaperFollowsThePaddedPageImage) {
  struct Case {
    int stride, height, resolution;
    const char *paper;
    bool landscape;
  } cases[] = {
      {320, 3300, 300, "\\paperw12240\\paperh15840 ", false},   // 2,550 x 3,300: Letter
      {312, 3508, 300, "\\paperw11909\\paperh16834 ", false},   // 2,480 x 3,508: A4
      {413, 2550, 300, "\\paperw15840\\paperh12240 ", true},    // Letter turned
      {439, 2480, 300, "\\paperw16834\\paperh11909 ", true},    // A4 turned
      {320, 3300, 0, "\\paperw12240\\paperh15840 ", false},     // 0 dpi counts as 300
      {500, 5000, 300, "\\paperw16834\\paperh23818 ", false},   // larger: A3
      {100, 1000, 300, "\\paperw12240\\paperh15840 ", false},   // small: Letter
      {100, 1150, 100, "\\paperw11909\\paperh16834 ", false},   // 8 x 11.5 in: A4
      {100, 1140, 100, "\\paperw11909\\paperh16834 ", false},   // 16,416 twips long: A4
      {50, 400, 300, "\\paperw15840\\paperh12240 ", true},      // square counts as landscape
  };
  for (const Case &c : cases) {
    RtfFile f;
    PageImage image;
    image.stride = c.stride;
    image.height = c.height;
    WriteOptions o;
    o.resolution = c.resolution;
    f.write(one_line("x"), image, o);
    const std::string rtf = f.text();
    EXPECT_NE(rtf.find(c.paper), std::string::npos) << c.stride << " x " << c.height;
    EXPECT_EQ(count_of(rtf, "\\lndscpsxn "), c.landscape ? 1 : 0) << c.stride;
  }
}

TEST_F(RtfWriter, CharactersAreEscapedByTheCodeTable) {
  struct Case {
    std::vector<uint16_t> codes;
    const char *table;
    bool raw;
    const char *written;
  } cases[] = {
      {{233}, "UCOD2LAT", false, "\\u233\\'e9"},
      {{233}, "UCOD2LAT", true, "\\uc0\\u233 "},
      {{'{'}, "UCOD2LAT", false, "\\{"},
      {{'}'}, "UCOD2LAT", false, "\\}"},
      {{'\\'}, "UCOD2LAT", false, "\\\\"},
      {{}, "UCOD2LAT", false, "~"},
      {{8364}, "UCOD2LAT", false, "\\u8364\\'7e"},
      {{8364}, "UCOD2LAT", true, "\\uc0\\u8364 "},
      {{2000}, "UCOD2LAT", false, "~"},
      {{31}, "UCOD2LAT", false, "~"},
      {{'f', 'i'}, "UCOD2LAT", false, "fi"},
      {{1}, "UCOD2LAT", false, "l"},                 // internal codes: their letters
      {{11}, "UCOD2LAT", false, "j"},
      {{0x3A9}, "UCOD2LAT", false, "\\u937\\'7e"},   // no byte in the code page
      {{0x3A9}, "UCOD2LAT", true, "\\uc0\\u937 "},
      {{945}, "UCOD2GRK", false, "\\u945\\'e1"},
      {{1078}, "UCOD2CYR", false, "\\u1078\\'e6"},
      {{0x10D}, "UCOD2EAS", false, "\\u269\\'e8"},
      {{0x95}, "UCOD2LAT", false, "\\u8226\\'95"},   // the bullet sign: its Unicode character
      {{0x95}, "UCOD2LAT", true, "\\uc0\\u8226 "},
  };
  for (const Case &c : cases) {
    FakePage p;
    p.zone(100, 100, 2000, 300);
    p.begin_line(100, 100);
    p.text("Q");
    p.character(c.codes, 30);
    p.text("Q");
    p.end_line();
    WriteOptions o;
    o.table = c.table;
    if (c.raw) o.options = {{10, 1}};
    RtfFile f;
    f.write(p, PageImage(), o);
    EXPECT_EQ(body(f.text()), std::string("Q") + c.written + "Q") << c.written;
  }
}

TEST_F(RtfWriter, ScriptsChooseTheParagraphFontAndSwitchInsideIt) {
  struct Case {
    const char *text;
    const char *table;
    const char *font;
    const char *body;
  } cases[] = {
      {"Ωx", "UCOD2GRK", "\\fs24 \\f21 ", "\\u937\\'d9x"},
      {"Жx", "UCOD2CYR", "\\fs24 \\f23 ", "\\u1046\\'c6x"},
      {"čx", "UCOD2EAS", "\\fs24 \\f22 ", "\\u269\\'e8x"},
      // Two scripts in the widest line: the regular font, switched by each character; a Latin
      // character never switches back.
      {"xΩЖy", "UCOD2LAT", "\\fs24 \\f4 ", "x\\f21 \\u937\\'7e\\f23 \\u1046\\'7ey"},
  };
  for (const Case &c : cases) {
    WriteOptions o;
    o.table = c.table;
    RtfFile f;
    f.write(one_line(c.text), PageImage(), o);
    EXPECT_NE(f.text().find(std::string(c.font) + "\\pard"), std::string::npos) << c.text;
    EXPECT_EQ(body(f.text()), c.body) << c.text;
  }
}

TEST_F(RtfWriter, StyleMarksBecomeCharacterFormatting) {
  FakePage p;
  p.zone(100, 100, 2000, 300);
  p.begin_line(100, 100);
  p.text("plain ");
  p.word(RTF_WORD_BOLD);
  p.text("bold");
  p.word(RTF_WORD_BOLD);
  p.word(RTF_WORD_ITALIC);
  p.text(" italic");
  p.word(RTF_WORD_UNDERLINE);
  p.text(" under");
  p.end_line();
  p.zone(100, 400, 2000, 600);
  p.begin_line(100, 400);
  p.text("next zone");
  p.word(RTF_WORD_ITALIC);
  p.word(RTF_WORD_UNDERLINE);
  p.end_line();
  RtfFile f;
  f.write(p);
  const std::string rtf = f.text();
  EXPECT_NE(rtf.find("\\fs24 \\f4 "), std::string::npos);
  EXPECT_NE(rtf.find("plain \\fs22 \\b bold\\fs24 \\b0 \\i  italic\\ul  under"),
            std::string::npos);
  // Styles on at a zone change are closed before it and opened again after it.
  EXPECT_NE(rtf.find("\\ul0 \\i0 \\fs24 \\f4 \\pard"), std::string::npos);
  EXPECT_NE(rtf.find("\\absw10392 \\i \\ul next zone\\i0 \\ul0 "), std::string::npos);

  WriteOptions plain;
  plain.options = {{9, 0}};
  RtfFile g;
  g.write(p, PageImage(), plain);
  EXPECT_EQ(count_of(g.text(), "\\b"), 0);
  EXPECT_EQ(count_of(g.text(), "\\i"), 0);
  EXPECT_EQ(count_of(g.text(), "\\ul"), 0);
  WriteOptions no_bold;
  no_bold.options = {{4, 0}};
  RtfFile h;
  h.write(p, PageImage(), no_bold);
  EXPECT_EQ(count_of(h.text(), "\\b"), 0);
  EXPECT_EQ(count_of(h.text(), "\\i "), 2);
}

// A table of contents: title, leader dots (touching, or standing apart as words of their own),
// page number at one right edge.
FakePage contents(int dots, bool spaced = false) {
  FakePage p;
  p.zone(100, 100, 1500, 500);
  const char *titles[] = {"Introduction", "Methods", "Results"};
  for (int i = 0; i < 3; ++i) {
    p.begin_line(100, 100 + 60 * i);
    p.text(titles[i]);
    p.gap(12);
    std::string leader;
    for (int d = 0; d < dots; ++d) leader += spaced && d > 0 ? " ." : ".";
    p.text(leader);
    p.gap(12);
    p.text(std::to_string(10 * i + 5));
    p.end_line();
  }
  return p;
}

TEST_F(RtfWriter, LeaderDotsBecomeOneTabAgainstADottedStop) {
  for (const bool spaced : {false, true}) {
    SCOPED_TRACE(spaced);
    RtfFile f;
    f.write(contents(10, spaced));
    const std::string rtf = f.text();
    EXPECT_EQ(count_of(rtf, "\\tldot\\tx"), 3) << rtf;
    EXPECT_EQ(count_of(rtf, "\\tx"), 3) << rtf;
    EXPECT_NE(rtf.find("Introduction \\tab  5"), std::string::npos) << rtf;
    EXPECT_EQ(count_of(rtf, "."), 0);
  }

  RtfFile g;
  g.write(contents(7));
  EXPECT_EQ(count_of(g.text(), "\\tldot"), 0);
  EXPECT_EQ(count_of(g.text(), "......."), 3);
}

// The stops are measured from where the paragraph's frame begins, the print's left edge: a zone
// whose box reaches left of its print (an engine zone as wide as the page) keeps the same stops,
// and its rows start without a tab. Measured from the box, the table was set as much further
// right as the box reached left, and its last column ran off the paper.
TEST_F(RtfWriter, RightAlignedColumnsGetRightTabStops) {
  for (const int indent : {0, 600}) {
    SCOPED_TRACE(indent);
    FakePage p;
    p.zone(0, 100, 3000, 500);
    const char *rows[4][4] = {{"Apples", "1.5", "7", "22.25"},
                              {"Pears", "22.75", "333", "1.5"},
                              {"Figs", "333.25", "4444", "333.0"},
                              {"Plums", "4444.0", "55555", "4444.75"}};
    const int xs[] = {0, 900, 1400, 1900};
    for (int r = 0; r < 4; ++r) {
      p.begin_line(indent, 100 + 60 * r);
      p.text(rows[r][0]);
      for (int c = 1; c < 4; ++c) {
        int w = 0;
        for (const char *s = rows[r][c]; *s; ++s) {
          const uint16_t codes[] = {static_cast<uint16_t>(*s), 0};
          w += char_width_estimate(codes);
        }
        p.gap(indent + xs[c] - w - p.x());
        p.text(rows[r][c]);
      }
      p.end_line();
    }
    RtfFile f;
    f.write(p);
    const std::string rtf = f.text();
    // Each line declares its three right tabs (at 900, 1400, 1900 pixels: 4320, 6720, 9120 twips).
    EXPECT_EQ(count_of(rtf, "\\tqr\\tx4320 \\tqr\\tx6720 \\tqr\\tx9120 "), 4) << rtf;
    EXPECT_NE(rtf.find("Apples\\tab 1.5\\tab 7\\tab 22.25"), std::string::npos);
    EXPECT_EQ(count_of(rtf, "\\tab Apples"), 0) << rtf;
  }
}

// Six columns on three lines: five left tabs on each line.
FakePage six_columns() {
  FakePage p;
  p.zone(0, 100, 3000, 400);
  for (int r = 0; r < 3; ++r) {
    p.begin_line(0, 100 + 60 * r);
    for (int c = 0; c < 6; ++c) {
      if (c > 0) p.gap(400 * c - p.x());
      p.text(std::string(1, static_cast<char>('a' + c)) + std::to_string(r));
    }
    p.end_line();
  }
  return p;
}

TEST_F(RtfWriter, ColumnsAreTabsAndPlainFlowKeepsOnlyTheFirstLinesStops) {
  RtfFile f;
  f.write(six_columns());
  const std::string stops = "\\tx1920 \\tx3840 \\tx5760 \\tx7680 \\tx9600 ";
  EXPECT_EQ(count_of(f.text(), stops), 3);
  EXPECT_NE(f.text().find("a0\\tab b0\\tab c0\\tab d0\\tab e0\\tab f0\\par"), std::string::npos);
  WriteOptions plain;
  plain.options = {{9, 0}};
  RtfFile g;
  g.write(six_columns(), PageImage(), plain);
  const std::string rtf = g.text();
  EXPECT_EQ(count_of(rtf, stops), 1);
  EXPECT_EQ(count_of(rtf, "\\tab"), 0);
  EXPECT_NE(rtf.find("\\fs24 \\f4 " + stops + "a0 b0 c0 d0 e0 f0\\par"), std::string::npos);
  EXPECT_TRUE(ends_with(rtf, "f2\\par \n\\par {\\pard\\par}}"));
}

TEST_F(RtfWriter, TabSeparatedZonesEndLinesWithATab) {
  FakePage p = rtftest::text_zone(100, 100, 2000, 400, {"cell one", "cell two"});
  p.words.insert(p.words.begin() + 6, 0x8201);
  RtfFile f;
  f.write(p);
  // The tab comes first, then the space that joins the lines of the paragraph.
  EXPECT_EQ(body(f.text()), "cell one\\tab  cell two\\tab ");
}

TEST_F(RtfWriter, LinesOfAParagraphAreJoinedOrBrokenAndSplitWordsKeepASoftHyphen) {
  FakePage p = rtftest::text_zone(100, 100, 2000, 400, {"a paragraph that runs over exam-", "ple lines"});
  RtfFile f;
  f.write(p);
  EXPECT_EQ(body(f.text()), "a paragraph that runs over exam\\-ple lines");
  WriteOptions keep;
  keep.options = {{1, 0}};
  RtfFile g;
  g.write(p, PageImage(), keep);
  EXPECT_EQ(body(g.text()), "a paragraph that runs over exam-\\line ple lines");

  FakePage q = rtftest::text_zone(100, 100, 2000, 400, {"one line of a paragraph", "and its end"});
  RtfFile h;
  h.write(q, PageImage(), keep);
  EXPECT_EQ(body(h.text()), "one line of a paragraph \\line and its end");
  RtfFile k;
  k.write(q);
  EXPECT_EQ(body(k.text()), "one line of a paragraph and its end");
}

TEST_F(RtfWriter, FontSizesSnapToTheTable) {
  const int cases[][2] = {{30, 28}, {28, 24}, {144, 96}, {200, 144}, {27, 27},
                          {3, 4},   {16, 16}, {33, 32},  {145, 144}, {29, 28}};
  for (const auto &c : cases) EXPECT_EQ(rtf_snap_size(c[0]), c[1]) << c[0];
}

TEST_F(RtfWriter, NearSizesOfAPageAreHarmonised) {
  struct Case {
    std::vector<std::pair<int, int>> zones;   // size, lines
    std::vector<int> sizes;
  } cases[] = {
      {{{20, 6}, {22, 5}}, {20, 20}},
      {{{22, 5}}, {22}},                        // a single zone keeps its size
      {{{20, 6}, {48, 2}}, {20, 48}},           // far apart sizes stay apart
      {{{20, 6}, {21, 9}, {24, 4}}, {20, 20, 20}},
  };
  for (const Case &c : cases) {
    std::vector<RtfZone> zones(c.zones.size());
    for (size_t i = 0; i < zones.size(); ++i) {
      zones[i] = RtfZone{};
      zones[i].font_size = c.zones[i].first;
      zones[i].line_count = c.zones[i].second;
      if (i > 0) zones[i - 1].next = &zones[i];
    }
    rtf_harmonise_sizes(zones.data());
    for (size_t i = 0; i < zones.size(); ++i) {
      EXPECT_EQ(zones[i].font_size, c.sizes[i]) << c.zones.size() << " zones, zone " << i;
    }
  }
}

TEST_F(RtfWriter, ZoneSizeFollowsTheWidestLine) {
  // Characters at twice the estimate are twice as large: 24 becomes 48 half-points, which
  // snaps to the size below it, 44.
  for (double scale : {1.0, 2.0}) {
    FakePage p;
    p.zone(100, 100, 3000, 1000);
    for (int i = 0; i < 3; ++i) {
      p.begin_line(100, 100 + i * static_cast<int>(80 * scale));
      p.text("Some words on a line", scale);
      p.end_line();
    }
    RtfFile f;
    f.write(p);
    EXPECT_NE(f.text().find(scale == 1.0 ? "\\fs24 \\f4 " : "\\fs44 \\f4 "), std::string::npos)
        << scale;
  }
}

// A page image with a pattern: byte (row + column) & 0xFF.
PageImage patterned(int stride, int height) {
  PageImage image;
  image.stride = stride;
  image.height = height;
  image.rows.resize(static_cast<size_t>(stride) * height);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < stride; ++c) image.rows[r * stride + c] = static_cast<unsigned char>(r + c);
  }
  return image;
}

std::vector<unsigned char> picture_bytes(const std::string &rtf) {
  const size_t start = rtf.find("\\blipupi309 ") + 12;
  const size_t end = rtf.find('}', start);
  std::vector<unsigned char> out;
  std::string hex;
  for (size_t i = start; i < end; ++i) {
    if (rtf[i] != '\n') hex += rtf[i];
  }
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

uint32_t le32(const std::vector<unsigned char> &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(RtfWriter, GraphicZoneIsAMetafilePicture) {
  FakePage p;
  p.zone(35, 100, 130, 110, true);   // x0 32, W 96, H 10
  PageImage image = patterned(40, 200);
  RtfFile f;
  f.write(p, image);
  const std::string rtf = f.text();
  EXPECT_NE(rtf.find("{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0"
                     "\\piccropb0\n\\picw2438\\pich254\\picwgoal460\\pichgoal48\\wmetafile8"
                     "\\bliptag-1234\\blipupi309 "),
            std::string::npos);
  // At 168, 480 twips on the page: 720 twips left of and above the margins.
  EXPECT_NE(rtf.find("\\fs20 \\f14 \\pard\\pvmrg\\phmrg\\posx-552\\posy-240 \\adjustright {\\pict"),
            std::string::npos);
  const std::vector<unsigned char> b = picture_bytes(rtf);
  ASSERT_EQ(b.size(), 264u);         // 132 words
  EXPECT_EQ(le32(b, 6), 132u);        // file size in words
  EXPECT_EQ(le32(b, 12), 98u);        // largest record
  EXPECT_EQ(le32(b, 54), 98u);        // the bitmap record's size
  EXPECT_EQ(le32(b, 82 + 20), 120u);  // image bytes
  // Rows bottom up: row 109 first, bytes 4 to 15, inverted.
  const size_t bits = 82 + 40 + 8;
  EXPECT_EQ(b[bits], 255 - ((109 + 4) & 0xFF));
  EXPECT_EQ(b[bits + 11], 255 - ((109 + 15) & 0xFF));
  EXPECT_EQ(b[bits + 12], 255 - ((108 + 4) & 0xFF));
  EXPECT_EQ(b[bits + 119], 255 - ((100 + 15) & 0xFF));
}

TEST_F(RtfWriter, PictureOutsideThePageImageIsWhiteThere) {
  FakePage p;
  p.zone(64, 190, 400, 230, true);   // past the right edge (stride 40 = 320 pixels) and bottom
  PageImage image = patterned(40, 200);
  RtfFile f;
  f.write(p, image);
  const std::vector<unsigned char> b = picture_bytes(f.text());
  const int width_bytes = (((400 + 15) / 32) * 32 - 64) / 8;   // 40
  const size_t bits = 82 + 40 + 8;
  ASSERT_GE(b.size(), bits + 40u * width_bytes);
  // The first 30 rows written (229 down to 200) lie below the image: white (palette entry 1).
  for (int i = 0; i < 30 * width_bytes; ++i) ASSERT_EQ(b[bits + i], 255) << i;
  // Row 199: bytes 8 to 39 from the image, then white.
  const size_t row = bits + 30 * width_bytes;
  EXPECT_EQ(b[row], 255 - ((199 + 8) & 0xFF));
  EXPECT_EQ(b[row + 31], 255 - ((199 + 39) & 0xFF));
  for (int i = 32; i < width_bytes; ++i) EXPECT_EQ(b[row + i], 255) << i;
}

TEST_F(RtfWriter, PicturesNeedTheOptionAndAPageImage) {
  FakePage p;
  p.zone(35, 100, 130, 110, true);
  p.zone(100, 300, 2000, 400);
  p.begin_line(100, 300);
  p.text("text");
  p.end_line();
  WriteOptions off;
  off.options = {{12, 0}};
  RtfFile f;
  f.write(p, patterned(40, 500), off);
  EXPECT_EQ(count_of(f.text(), "\\pict"), 0);
  EXPECT_NE(f.text().find("text\\par"), std::string::npos);
  RtfFile g;
  g.write(p);   // no page image
  EXPECT_EQ(count_of(g.text(), "\\pict"), 0);
}

TEST_F(RtfWriter, WithoutFramesZonesAreParagraphsOneAfterAnother) {
  FakePage p;
  for (int i = 0; i < 3; ++i) {
    p.zone(100, 100 + 200 * i, 2000, 200 + 200 * i);
    p.begin_line(100, 100 + 200 * i);
    p.text("zone " + std::to_string(i));
    p.end_line();
  }
  WriteOptions o;
  o.options = {{8, 0}};
  RtfFile f;
  f.write(p, PageImage(), o);
  f.write(p, PageImage(), o);
  const std::string rtf = f.text();
  EXPECT_EQ(count_of(rtf, "\\pvmrg"), 0);
  EXPECT_NE(rtf.find("zone 0\\par \n\\par \\pard \\fs24 \\f4 zone 1"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("zone 2\\par \n\\par {\\pard\\par}"), std::string::npos);
  EXPECT_EQ(count_of(rtf, "\\page\\paperw"), 1);
  EXPECT_EQ(count_of(rtf, "\\sect"), 0);
}

// The tab stops in force where text first appears: a reader keeps every \\tx of the paragraphs
// before it until a \\pard.
std::set<int> stops_in_force(const std::string &rtf, const std::string &text) {
  std::set<int> stops;
  const size_t end = rtf.find(text);
  for (size_t i = rtf.find('\\'); i < end; i = rtf.find('\\', i + 1)) {
    if (rtf.compare(i, 5, "\\pard") == 0) stops.clear();
    else if (rtf.compare(i, 3, "\\tx") == 0) stops.insert(std::atoi(rtf.c_str() + i + 3));
  }
  return stops;
}

// Without frames nothing else starts a paragraph afresh: each one must, or the stops and
// spacing of the table before it stay in force and a second table's columns land on the
// first one's stops.
TEST_F(RtfWriter, WithoutFramesEachParagraphStartsFromTheDefaults) {
  FakePage p;
  const int xs[2][4] = {{0, 900, 1400, 1900}, {0, 700, 1300, 2100}};
  for (int z = 0; z < 2; ++z) {
    p.zone(0, 400 * z, 3000, 400 * z + 300);
    for (int r = 0; r < 3; ++r) {
      p.begin_line(0, 400 * z + 60 * r);
      for (int c = 0; c < 4; ++c) {
        if (c > 0) p.gap(xs[z][c] - p.x());
        p.text(std::string(1, static_cast<char>('a' + 4 * z + c)) + std::to_string(r));
      }
      p.end_line();
    }
  }
  WriteOptions o;
  o.options = {{8, 0}};
  RtfFile f;
  f.write(p, PageImage(), o);
  const std::string rtf = f.text();
  EXPECT_EQ(stops_in_force(rtf, "a0\\tab"), (std::set<int>{4320, 6720, 9120})) << rtf;
  EXPECT_EQ(stops_in_force(rtf, "e0\\tab"), (std::set<int>{3360, 6240, 10080})) << rtf;
}

TEST_F(RtfWriter, FramesStandAtTheirPlaceOnThePaper) {
  // \posx and \posy count from the margins (720 twips): a zone at 480, 480 twips on the page
  // is at -240, -240, with raw frames or without; a frame of 9,120 twips gets a tenth and a
  // quarter inch more (10,392) for a wider face.
  for (int raw : {0, 1}) {
    WriteOptions o;
    o.options = {{10, raw}};
    RtfFile f;
    f.write(one_line("x"), PageImage(), o);
    EXPECT_NE(f.text().find(raw ? "\\pard\\pvmrg\\phmrg\\posx-240\\posy-240 \\absw10392 \\dxfrtext72 x"
                                : "\\pard\\pvmrg\\phmrg\\posx-240\\posy-240 \\absw10392 x"),
              std::string::npos)
        << f.text();
  }
  // Zones near the paper's edge move by the margins as any other, and a frame ends at the
  // paper's right edge.
  FakePage p;
  p.zone(2300, 3200, 2600, 3290);  // 11,040 to 12,480 twips on Letter paper (12,240)
  p.begin_line(2300, 3200);
  p.text("x");
  p.end_line();
  RtfFile g;
  g.write(p);
  EXPECT_NE(g.text().find("\\posx10320\\posy14640 \\absw1200 "), std::string::npos) << g.text();
  // A text zone reaching across the page: its frame starts at its print's left edge and, with
  // room for a wider face, ends at the paper's edge.
  FakePage wide;
  wide.zone(0, 300, 2480, 400);
  wide.begin_line(250, 300);
  wide.text("wide");
  wide.end_line();
  RtfFile h;
  h.write(wide);
  EXPECT_NE(h.text().find("\\posx480\\posy720 \\absw11040 "), std::string::npos) << h.text();
  // Beside a picture right of its print, the frame ends where the picture begins (frames are
  // opaque; a line that is no justified paragraph keeps the whole room): the print at 250
  // pixels, the picture at 1,350: 5,280 twips.
  FakePage beside;
  beside.zone(0, 300, 2480, 400);
  beside.begin_line(250, 300);
  beside.text("beside");
  beside.end_line();
  beside.zone(1350, 300, 2000, 600, true);
  RtfFile k;
  k.write(beside, patterned(320, 3300));
  EXPECT_NE(k.text().find("\\posx480\\posy720 \\absw5280 "), std::string::npos) << k.text();
  // Beside a text zone whose box reaches back under this print but whose print (and frame)
  // begins at 1,400 pixels, the frame ends at that frame: 5,520 twips, never over its text.
  FakePage columns;
  columns.zone(0, 300, 2480, 400);
  columns.begin_line(250, 300);
  columns.text("left");
  columns.end_line();
  columns.zone(300, 300, 2480, 400);
  columns.begin_line(1400, 300);
  columns.text("right");
  columns.end_line();
  RtfFile c;
  c.write(columns);
  EXPECT_NE(c.text().find("\\posx480\\posy720 \\absw5520 "), std::string::npos) << c.text();
}

// Two columns whose zones meet in the gutter: the left one a justified paragraph whose lines
// all end at print_right (its print from 250 pixels), the right one's print from 1,200 pixels
// (5,760 twips; the room left of it is 4,560 twips).
FakePage justified_beside_column(int print_right) {
  FakePage p;
  p.zone(200, 300, 1180, 600);
  const char *heads[] = {"justified text of a", "runs to the right", "every line till"};
  for (int i = 0; i < 3; ++i) {
    p.begin_line(250, 300 + 60 * i);
    p.text(heads[i]);
    p.gap(print_right - 20 - p.x());
    p.character({'d'}, 20);
    p.end_line();
  }
  p.begin_line(250, 480);
  p.text("last one");
  p.end_line();
  p.zone(1150, 300, 2400, 600);
  p.begin_line(1200, 300);
  p.text("right column");
  p.end_line();
  return p;
}

TEST_F(RtfWriter, JustifiedColumnKeepsAGutterBeforeTheColumnBesideIt) {
  // A justified paragraph fills its frame: ending at the next column's frame, its lines touch
  // that column's. Its frame ends a tenth of an inch (144 twips) before, where its print
  // leaves that room, else at its print; lines kept as they stand are not justified and keep
  // the whole room (they would wrap in less where the face sets them wider).
  struct Case {
    int print_right;
    bool keep_lines;
    const char *frame;
  } cases[] = {
      {1100, false, "\\posx480\\posy720 \\absw4416 "},  // 4,560 - 144
      {1180, false, "\\posx480\\posy720 \\absw4464 "},  // the print: 930 pixels
      {1100, true, "\\posx480\\posy720 \\absw4560 "},
  };
  for (const Case &c : cases) {
    WriteOptions o;
    if (c.keep_lines) o.options = {{1, 0}};
    RtfFile f;
    f.write(justified_beside_column(c.print_right), PageImage(), o);
    const std::string rtf = f.text();
    EXPECT_NE(rtf.find(c.frame), std::string::npos) << c.print_right << c.keep_lines << rtf;
    EXPECT_EQ(rtf.find("\\qj ") != std::string::npos, !c.keep_lines) << rtf;
  }
}

// A text zone holding a paragraph across the page above one beside a picture (an L-shaped
// outline: the left edge steps right at row 450), with two lines in each part starting at
// upper_x and lower_x.
FakePage stepped_zone(const std::vector<std::vector<int>> &outline, int upper_x, int lower_x,
                      const std::string &lower = "lower part words here") {
  FakePage p;
  p.zone(0, 300, 2480, 700);
  p.outline(outline);
  const int xs[] = {upper_x, upper_x, lower_x, lower_x};
  const char *texts[] = {"upper part across the page words and more words",
                         "upper part across the page words and more words", lower.c_str(),
                         lower.c_str()};
  for (int i = 0; i < 4; ++i) {
    p.begin_line(xs[i], 300 + 60 * i + (i >= 2 ? 40 : 0));
    p.text(texts[i]);
    p.end_line();
  }
  p.zone(200, 460, 950, 700, true);
  return p;
}

// The distinct frame places of a document (a frame's paragraphs repeat its place).
std::set<std::string> frame_places(const std::string &rtf) {
  std::set<std::string> places;
  for (size_t at = rtf.find("\\posx"); at != std::string::npos; at = rtf.find("\\posx", at + 1))
    places.insert(rtf.substr(at, rtf.find(' ', at) - at));
  return places;
}

TEST_F(RtfWriter, StepsOfAZoneOutlineGetAFrameForEachPart) {
  const std::vector<std::vector<int>> l_shape = {{2480, 0, 300}, {0, 1000, 450}, {1000, 2480, 700}};
  const std::vector<std::vector<int>> rectangle = {{2480, 0, 300}, {0, 2480, 700}};
  // The lower part's frame stands right of the picture, from its print (1,100 pixels: 5,280
  // twips less the margin) and from its first line (row 460: 2,208 twips less the margin);
  // the upper part keeps the zone's place.
  RtfFile f;
  f.write(stepped_zone(l_shape, 250, 1100), patterned(320, 3300));
  const std::string rtf = f.text();
  EXPECT_NE(rtf.find("\\posx480\\posy720 "), std::string::npos) << rtf;
  const size_t lower_frame = rtf.find("\\posx4560\\posy1488 ");
  ASSERT_NE(lower_frame, std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("lower part"), rtf.find("lower part", lower_frame)) << rtf;
  EXPECT_LT(rtf.find("upper part"), lower_frame) << rtf;
  // One frame, as before, for a rectangle, and for an outline whose step is no more than an
  // indent (the print moves 60 pixels); also when the print moves but the outline does not.
  struct Case {
    const char *what;
    std::vector<std::vector<int>> outline;
    int lower_x;
  };
  const Case one_frame[] = {{"rectangle", rectangle, 1100},
                            {"indent", {{2480, 0, 300}, {0, 60, 450}, {60, 2480, 700}}, 310},
                            {"outline steps less than the print", {{2480, 0, 300}, {0, 60, 450}, {60, 2480, 700}}, 1100}};
  for (const Case &c : one_frame) {
    RtfFile g;
    g.write(stepped_zone(c.outline, 250, c.lower_x), patterned(320, 3300));
    EXPECT_EQ(frame_places(g.text()).size(), 2u) << c.what << "\n" << g.text();  // text and picture
  }
  // Steps on the right: a column of full lines below the upper part, narrower on the right
  // (a picture right of it), is a part of its own.
  RtfFile r;
  r.write(stepped_zone({{2480, 0, 300}, {2480, 1300, 450}, {0, 1300, 700}}, 250, 250,
                       "lower part words"),
          patterned(320, 3300));
  EXPECT_EQ(frame_places(r.text()).size(), 3u) << r.text();
  // A paragraph's short last line, where the outline steps in on the right around it, stays
  // in the zone's one frame with the paragraph after it.
  FakePage column;
  column.zone(0, 300, 1400, 640);
  column.outline({{1400, 0, 300}, {1400, 600, 420}, {600, 1400, 480}, {0, 1400, 640}});
  const char *lines[] = {"a column of words as wide as the column is",
                         "a column of words as wide as the column is", "last words.",
                         "The next paragraph of words in the column is", "a column of words as wide as the column is"};
  for (int i = 0; i < 5; ++i) {
    column.begin_line(100, 300 + 60 * i);
    column.text(lines[i]);
    column.end_line();
  }
  RtfFile c;
  c.write(column);
  EXPECT_EQ(frame_places(c.text()).size(), 1u) << c.text();
}

TEST_F(RtfWriter, RefusedPagesWriteNothing) {
  RtfFile f;
  FakePage damaged = one_line("text");
  damaged.word(0xA410);   // a payload of 16 words past the end
  EXPECT_EQ(f.write(damaged), -1);
  EXPECT_EQ(f.bytes(), "");
  FakePage no_zone;
  no_zone.begin_line(0, 0);
  no_zone.text("loose");
  no_zone.end_line();
  EXPECT_EQ(f.write(no_zone), 0);
  EXPECT_EQ(f.bytes(), "");
  EXPECT_EQ(rtf_write_page(nullptr, nullptr, 1), -1);
  rtf_set_option(nullptr, 1, 0);
  rtf_close(nullptr);
}

TEST_F(RtfWriter, LackOfMemoryNeverLeavesAPartialPage) {
  FakePage page = contents(10);
  RtfFile whole;
  ASSERT_GT(whole.write(page), 0);
  const std::string expected = whole.bytes();
  int refused = 0;
  for (int fail_at = 0; fail_at < 80; ++fail_at) {
    RtfFile f;
    rtftest::FailingHeap::reset(fail_at);
    const int result = f.write(page);
    rtftest::FailingHeap::reset(-1);
    if (result == -200) continue;   // the writer itself could not be made
    if (result < 0) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(f.bytes(), "") << fail_at;
      refused++;
    } else {
      EXPECT_EQ(f.bytes(), expected) << fail_at;
    }
  }
  EXPECT_GT(refused, 5);
}

TEST_F(RtfWriter, OpenFailsCleanlyAndOptionsSetTheirBits) {
  rtftest::FailingHeap::reset(0);
  RtfFile f;
  PageImage image = patterned(40, 10);
  EXPECT_EQ(f.write(one_line("x"), image), -200);
  rtftest::FailingHeap::reset(1);   // context made, row buffer refused
  EXPECT_EQ(f.write(one_line("x"), image), -200);
  rtftest::FailingHeap::reset(-1);
  EXPECT_EQ(rtf_open(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, 126, 300, nullptr, 0, 0),
            nullptr);

  struct Case {
    int option, value;
    uint32_t set, cleared;
  } cases[] = {
      {1, 0, RTF_FLAG_KEEP_LINES, 0x001},       {1, 1, 0, RTF_FLAG_KEEP_LINES},
      {2, 0, RTF_FLAG_NO_TABS, 0},              {3, 0, RTF_FLAG_NO_TABS, 0},
      {2, 1, 0, RTF_FLAG_NO_TABS},              {4, 0, RTF_FLAG_NO_BOLD, 0},
      {5, 0, RTF_FLAG_NO_ITALIC, 0},            {6, 0, RTF_FLAG_NO_UNDERLINE, 0},
      {8, 0, RTF_FLAG_NO_FRAMES, 0},            {9, 0, RTF_FLAG_PLAIN_FLOW, 0},
      {10, 3, RTF_FLAG_RAW_FRAMES, 0},          {10, 2, 0, RTF_FLAG_RAW_FRAMES},
      {12, 0, 0, RTF_FLAG_PICTURES},            {12, 1, RTF_FLAG_PICTURES, 0},
  };
  for (const Case &c : cases) {
    void *handle = reinterpret_cast<void *>(1);
    LayoutRtfWriter *w = rtf_open(
        [](int, int) -> void * { return reinterpret_cast<void *>(1); },
        [](void *) { return 0; }, nullptr, [](void *, const void *, long n) { return n; },
        [](void *, long, int) { return 0; }, [](void *) -> long { return 0; },
        rtftest::FailingHeap::alloc, rtftest::FailingHeap::free, rtftest::read_one,
        rtftest::read_coordinates, rtftest::code_table("UCOD2LAT"), 126, 300, nullptr, 320, 10);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->output, handle);
    EXPECT_EQ(w->flags, static_cast<uint32_t>(RTF_FLAG_PICTURES));
    EXPECT_EQ(w->lcid, 1033);
    EXPECT_EQ(w->page_width, 2560);
    EXPECT_EQ(std::string(w->hex_table[0], 2), "ff");
    EXPECT_EQ(std::string(w->hex_table[0x1e], 2), "e1");
    w->flags = c.cleared | 0x001;
    rtf_set_option(w, c.option, c.value);
    EXPECT_EQ(w->flags & (c.set | c.cleared), c.set) << c.option << "=" << c.value;
    rtf_set_option(w, 7, 0);
    rtf_set_option(w, 99, 0);
    EXPECT_EQ(w->flags & (c.set | c.cleared), c.set);
    rtf_close(w);
  }
}

TEST_F(RtfWriter, APageOfSixtyFiveThousandWordsIsWrittenWhole) {
  FakePage p;
  p.zone(0, 0, 2400, 3000);
  int lines = 0;
  while (p.words.size() < 65500) {
    p.begin_line(0, (lines % 60) * 50);
    p.text("w" + std::to_string(lines) + " tail");
    p.end_line();
    ++lines;
    if (p.chars.size() > 30000) p.chars.resize(1);   // indexes stay below 0x8000
  }
  p.chars.clear();
  p.words.clear();
  // Rebuild with shared characters: one "x" character referenced by every word.
  p.zone(0, 0, 2400, 3000);
  p.begin_line(0, 0);
  p.text("x");
  const uint16_t x = p.words.back();
  p.words.pop_back();
  while (p.words.size() < 65530) {
    p.words.push_back(x);
    p.words.push_back(0x9501);
    p.words.push_back(x);
    p.words.push_back(0x8100);
  }
  p.begin_line(0, 100);
  p.text("END");
  p.end_line();
  ASSERT_LE(p.words.size(), 65535u);
  RtfFile f;
  const int items = f.write(p);
  const int pairs = (static_cast<int>(p.words.size()) - 10) / 4;
  EXPECT_EQ(items, 1 + pairs * 3 + 3 + 1 + 1) << p.words.size();
  const std::string rtf = f.text();
  // The lines are one paragraph: every "x" written, joined by spaces, the last word after them.
  EXPECT_TRUE(ends_with(rtf, " x x END\\par \n{\\pard\\par}}")) << rtf.substr(rtf.size() - 100);
  EXPECT_EQ(count_of(plain_text(rtf.substr(rtf.find("\\pard\\plain \\nowid"))), "x"),
            2 * pairs);
}

}  // namespace

namespace {

// A ruled 3 x 2 table zone at (300, 800): column lines 0, 500, 900, 1400 and row lines 0, 150,
// 300 from the zone's corner; each cell holds one word, 60 pixels right of its column line.
FakePage ruled_table(bool grid) {
  FakePage p;
  p.zone(300, 800, 1405, 1105);
  p.word(0x9B02);
  if (grid) {
    for (uint16_t w : {0xA505, 0x8004, 0x8000, 0x81F4, 0x8384, 0x8578}) p.word(w);
    for (uint16_t w : {0xA604, 0x8003, 0x8000, 0x8096, 0x812C}) p.word(w);
  }
  const char *cells[2][3] = {{"Quarter", "Vessels", "Tonnage"}, {"First", "31", "18,200"}};
  const int xs[3] = {0, 500, 900};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (uint16_t w : {0xA705, 0x8000 | c, 0x8000 | (c + 1), 0x8000 | r, 0x8000 | (r + 1), 0x800F}) p.word(static_cast<uint16_t>(w));
      p.begin_line(300 + xs[c] + 60, 800 + 150 * r + 70);
      p.text(cells[r][c]);
      p.word(0x8101);
      if (c < 2) p.word(0x9501);
    }
    p.end_line();
  }
  return p;
}

}  // namespace

// A table zone with a grid is written as rows: one paragraph a row at the row lines' spacing,
// each cell after the first behind a tab at its column's stop; without a grid, as lines.
TEST_F(RtfWriter, RuledTablesAreTabAlignedRows) {
  RtfFile f;
  f.write(ruled_table(true));
  const std::string rtf = f.text();
  // Row spacing 150 pixels = 720 twips; stops at 500 and 900 pixels from the first column.
  EXPECT_NE(rtf.find("\\sl-720\\slmult0 \\tx2400 \\tx4320 "), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Quarter\\tab Vessels\\tab Tonnage\\par\n\\sl-720\\slmult0 First\\tab 31\\tab 18,200\\par"),
            std::string::npos)
      << rtf;
  EXPECT_EQ(count_of(rtf, "\\line "), 0);

  RtfFile g;
  g.write(ruled_table(false));
  const std::string lines = g.text();
  EXPECT_EQ(count_of(lines, "\\tab"), 0) << lines;
  EXPECT_NE(lines.find("Quarter Vessels Tonnage"), std::string::npos) << lines;
}

// Print wider than the document's face at the zone's size is scaled to keep its line length;
// lines shorter than an inch and a half are not scaled.
TEST_F(RtfWriter, WidePrintIsScaledToKeepItsLineLength) {
  for (const char *text : {"The committee met on Tuesday morning to review the accounts", "Short line"}) {
    const double width = 1.1;
    FakePage p;
    p.zone(100, 100, 2400, 220);  // two lines 60 pixels apart: the spacing caps the size
    for (int l = 0; l < 2; ++l) {
      p.begin_line(100, 100 + 60 * l);
      p.text(text, width);
      p.end_line();
    }
    RtfFile f;
    f.write(p);
    const std::string rtf = f.text();
    const size_t at = rtf.find("\\charscalex");
    if (std::string(text) == "Short line") {
      EXPECT_EQ(at, std::string::npos) << rtf;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << rtf;
    const int scale = std::atoi(rtf.c_str() + at + 11);
    EXPECT_GE(scale, 115) << rtf;  // 1.1 x 1.13, within the size's rounding
    EXPECT_LE(scale, 140) << rtf;
  }
}
