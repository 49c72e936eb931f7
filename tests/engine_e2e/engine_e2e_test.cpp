// The engine end to end, as the program drives it: pages of print in faces the recognition data
// was not made from, at 10 to 12 points and 300 dpi, handed to liblyn832 through its exported
// entries only, and the text that comes back compared with what was printed.
//
// The accuracy floors are set a little below what the engine reaches today, so that a change that
// loses accuracy anywhere between the page image and the final code stream fails here;
// bench/accuracy measures the figures themselves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/interface/lyn832.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/engine_data_folder.h"

namespace {

using quillora_e2e::BilevelImage;
using quillora_e2e::EngineReader;
using quillora_e2e::PageResult;
using quillora_e2e::TextPage;

const char kFonts[] = "/usr/share/fonts/";

const char kText[] =
    "The committee met on Tuesday morning to review the annual budget. After a short discussion "
    "of the figures, the members agreed that the library should receive an additional grant for "
    "new books and repairs to the reading room.\n\n"
    "Several people raised questions about the old bridge near the river. The engineer explained "
    "that the inspection in March had found cracks in two of the columns, and that the repair "
    "would take about six weeks.";

class EngineEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new quillora_test::EngineDataFolder(QUILLORA_DATA_DIR);
    reader_ = new EngineReader;
    std::string why;
    ASSERT_TRUE(reader_->open(folder_->path(), 1, &why)) << why;
  }
  static void TearDownTestSuite() {
    delete reader_;
    delete folder_;
    reader_ = nullptr;
    folder_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(reader_, nullptr);
    ASSERT_TRUE(reader_->is_open());
    reader_->clear_reports();
  }

  static TextPage page(const std::string &font, double points, std::string_view text = kText) {
    return quillora_e2e::render_page(std::string(kFonts) + font, points, 300, text, 1500, 120);
  }

  // Reads the page and checks what every page must give: no error report, a code stream, and
  // one reader result per character with a box on the page.
  static PageResult read_checked(TextPage &p, bool auto_zones) {
    PageResult r = reader_->read(p.image, auto_zones);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(reader_->reports().empty()) << "first report: " << reader_->reports().front().code;
    EXPECT_GT(r.progress_calls, 0);
    EXPECT_FALSE(r.chars.empty());
    for (const auto &c : r.chars) {
      EXPECT_FALSE(c.codes.empty());
      EXPECT_GE(c.alternatives, 0);
      EXPECT_TRUE(c.box[0] >= 0 && c.box[0] < c.box[2] && c.box[2] <= p.image.width() && c.box[1] >= 0 &&
                  c.box[1] < c.box[3] && c.box[3] <= p.image.height())
          << c.box[0] << " " << c.box[1] << " " << c.box[2] << " " << c.box[3];
    }
    return r;
  }

  static quillora_test::EngineDataFolder *folder_;
  static EngineReader *reader_;
};

quillora_test::EngineDataFolder *EngineEndToEnd::folder_ = nullptr;
EngineReader *EngineEndToEnd::reader_ = nullptr;

struct PageCase {
  const char *font;
  double points;
  double floor;  // character accuracy the page must reach
};

TEST_F(EngineEndToEnd, CleanPagesOfUnseenFacesReadInOrder) {
  const PageCase cases[] = {
      {"opentype/linux-libertine/LinLibertine_R.otf", 11, 0.99},
      {"opentype/linux-libertine/LinBiolinum_R.otf", 10, 0.99},
      {"truetype/gentiumplus/GentiumPlus-Regular.ttf", 12, 0.985},
      {"truetype/charis/CharisSIL-Regular.ttf", 11, 0.99},
      {"truetype/paratype/PTS55F.ttf", 12, 0.97},
  };
  for (const PageCase &c : cases) {
    SCOPED_TRACE(c.font);
    TextPage p = page(c.font, c.points);
    ASSERT_GT(p.image.width(), 0) << "font missing";
    const PageResult r = read_checked(p, false);
    const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(p.truth), r.text);
    EXPECT_GE(s.char_accuracy(), c.floor) << quillora_e2e::utf8_from_utf32(r.text);
    EXPECT_EQ(r.zones, 1);
    // The lines come back as they were printed: as many, top to bottom.
    const auto lines = [](std::u32string_view t) { return std::count(t.begin(), t.end(), U'\n'); };
    EXPECT_EQ(lines(quillora_e2e::normalise_text(r.text)),
              lines(quillora_e2e::normalise_text(quillora_e2e::utf32_from_utf8(p.truth))));
    for (size_t i = 1; i < r.chars.size(); ++i) EXPECT_LE(r.chars[i - 1].box[1], r.chars[i].box[3]);
  }
}

// One pixel of erosion or dilation, or salt-and-pepper noise, as a poor scan gives them.
TEST_F(EngineEndToEnd, DamagedPagesStillRead) {
  struct Damage {
    const char *name;
    void (*apply)(quillora_e2e::BilevelImage &);
    double floor;
  };
  const Damage damages[] = {
      {"eroded", [](quillora_e2e::BilevelImage &i) { quillora_e2e::erode(i); }, 0.66},
      {"dilated", [](quillora_e2e::BilevelImage &i) { quillora_e2e::dilate(i); }, 0.955},
      {"noisy", [](quillora_e2e::BilevelImage &i) { quillora_e2e::add_noise(i, 0.002, 7); }, 0.955},
  };
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.name);
    TextPage p = page("truetype/paratype/PTF55F.ttf", 12);
    d.apply(p.image);
    const PageResult r = read_checked(p, false);
    const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(p.truth), r.text);
    EXPECT_GE(s.char_accuracy(), d.floor) << quillora_e2e::utf8_from_utf32(r.text);
  }
}

// Small print (an x-height of 10 pixels or less: 8 points at 200 dpi, 6 points at 300) is read at
// twice its size, whatever the resolution; read at its own size its strokes merge.
// Touching small print (every stroke grown by a pixel to the right, as heavy toner grows it, so
// that the letters touch) is cut apart: a piece read as a letter that touching pairs are often
// read as is cut, and what is left of it on the left is cut again while it reads poorly
// (8-point Gentium at 200 dpi: 98.85 % when it was not).
TEST_F(EngineEndToEnd, SmallPrintReadsAtAnyResolution) {
  struct Small {
    const char *font;
    double points;
    int dpi;
    bool touching;
    double floor;
  };
  const Small cases[] = {
      {"opentype/linux-libertine/LinLibertine_R.otf", 8, 200, false, 0.94},
      {"truetype/charis/CharisSIL-Regular.ttf", 8, 200, false, 0.985},
      {"truetype/gentiumplus/GentiumPlus-Regular.ttf", 6, 300, false, 0.98},
      {"opentype/linux-libertine/LinLibertine_R.otf", 8, 200, true, 0.965},
      {"truetype/charis/CharisSIL-Regular.ttf", 8, 200, true, 0.975},
      {"truetype/gentiumplus/GentiumPlus-Regular.ttf", 8, 200, true, 0.99},
      {"truetype/dejavu/DejaVuSerifCondensed.ttf", 7, 200, true, 0.99},
      {"opentype/linux-libertine/LinLibertine_R.otf", 6, 300, true, 0.995},
      {"truetype/charis/CharisSIL-Regular.ttf", 6, 300, true, 0.99},
  };
  for (const Small &c : cases) {
    SCOPED_TRACE(std::string(c.font) + (c.touching ? ", touching" : ""));
    TextPage p = quillora_e2e::render_page(std::string(kFonts) + c.font, c.points, c.dpi, kText, c.dpi * 5, c.dpi / 2);
    ASSERT_GT(p.image.width(), 0) << "font missing";
    if (c.touching) {
      const quillora_test::BilevelImage drawn = p.image;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 1; x < drawn.width(); ++x)
          if (drawn.pixel(x - 1, y)) p.image.set(x, y);
    }
    const PageResult r = read_checked(p, false);
    const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(p.truth), r.text);
    EXPECT_GE(s.char_accuracy(), c.floor) << quillora_e2e::utf8_from_utf32(r.text);
  }
}

// Print whose edges a scanner's noise has pitted: a third of the ink pixels on the left and right
// edges of the strokes (by a fixed pattern) are lost. Such a page is read with its ink grown back,
// near clean print (93 % as it stands).
TEST_F(EngineEndToEnd, RoughEdgedPrintReadsNearClean) {
  TextPage p = quillora_e2e::render_page("/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf",
                                         10, 300, kText, 1500, 120);
  ASSERT_GT(p.image.width(), 0) << "font missing";
  const quillora_test::BilevelImage clean = p.image;
  for (int y = 0; y < clean.height(); ++y)
    for (int x = 0; x < clean.width(); ++x) {
      if (!clean.pixel(x, y)) continue;
      const bool edge = !clean.pixel(x - 1, y) || !clean.pixel(x + 1, y);
      if (edge && ((x * 7 + y * 13) * 2654435761u >> 28) % 3 == 0) p.image.set(x, y, false);
    }
  const PageResult r = read_checked(p, false);
  const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(p.truth), r.text);
  EXPECT_GE(s.char_accuracy(), 0.97) << quillora_e2e::utf8_from_utf32(r.text);
}

// Two columns side by side: do_zones finds them, and the left column is read before the right.
TEST_F(EngineEndToEnd, FoundZonesAreReadInColumnOrder) {
  const std::string font = std::string(kFonts) + "opentype/linux-libertine/LinLibertine_R.otf";
  const char left[] = "The engineer explained that the inspection had found cracks in two of the columns.";
  const char right[] = "Volunteers are asked to contact the office before the end of May this year.";
  TextPage a = quillora_e2e::render_page(font, 11, 300, left, 800, 0);
  TextPage b = quillora_e2e::render_page(font, 11, 300, right, 800, 0);
  ASSERT_GT(a.image.width(), 0);
  const int margin = 150, gap = 200;
  quillora_e2e::BilevelImage page(2 * margin + a.image.width() + gap + b.image.width(),
                                  2 * margin + std::max(a.image.height(), b.image.height()), 300);
  for (int y = 0; y < a.image.height(); ++y)
    for (int x = 0; x < a.image.width(); ++x)
      if (a.image.pixel(x, y)) page.set(margin + x, margin + y);
  for (int y = 0; y < b.image.height(); ++y)
    for (int x = 0; x < b.image.width(); ++x)
      if (b.image.pixel(x, y)) page.set(margin + a.image.width() + gap + x, margin + y);

  TextPage p{page, a.truth + "\n" + b.truth};
  const PageResult r = read_checked(p, true);
  EXPECT_GE(r.zones, 2);
  const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(p.truth), r.text);
  EXPECT_GE(s.char_accuracy(), 0.965) << quillora_e2e::utf8_from_utf32(r.text);
}

// Speckled print in two columns with a larger pull quote between two paragraphs: every text zone
// the engine finds is read as it would be were the same zone given. Read on the lines the zoning
// cut over the whole page, the quote's second line lost its first letter to a line of its own and
// words of the paragraphs read otherwise.
TEST_F(EngineEndToEnd, FoundZonesReadAsTheSameZonesGiven) {
  const std::string font = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrebonum-regular.otf";
  struct Block {
    const char *text;
    double points;
    int x, y;
  };
  const Block blocks[] = {
      {"Few people remember that the railway once ran along the whole coast. The line was built in the "
       "1880s to carry coal and timber, and for fifty years it also brought thousands of summer visitors.",
       10, 210, 210},
      {"\"We didn't lose the road because we were poor.\"", 16, 310, 560},
      {"Doctors advise that adults should walk at least thirty minutes a day. Regular exercise lowers the "
       "risk of heart disease and helps to control weight.",
       10, 210, 760},
      {"In the spring of 1987 the school on Mill Street was closed, and its 214 pupils were sent to four "
       "other schools in the district. The building stood empty for almost twelve years.",
       10, 1300, 830},
  };
  quillora_e2e::BilevelImage page(2550, 1300, 300);
  for (const Block &b : blocks) {
    TextPage t = quillora_e2e::render_page(font, b.points, 300, b.text, b.points > 12 ? 850 : 1030, 0);
    ASSERT_GT(t.image.width(), 0);
    for (int y = 0; y < t.image.height(); ++y)
      for (int x = 0; x < t.image.width(); ++x)
        if (t.image.pixel(x, y)) page.set(b.x + x, b.y + y);
  }
  quillora_e2e::add_noise(page, 0.002, 7);
  const quillora_e2e::BilevelImage drawn = page;
  const PageResult found = reader_->read(page, true);
  ASSERT_EQ(found.status, 0);
  std::vector<quillora_e2e::ZoneBox> boxes;
  for (const auto &z : found.found)
    if (z.kind == 0) boxes.push_back({z.left, z.top, z.right - z.left + 1, z.bottom - z.top + 1});
  ASSERT_GE(boxes.size(), 3u);
  page = drawn;
  const PageResult given = reader_->read(page, boxes);
  ASSERT_EQ(given.status, 0);
  EXPECT_EQ(quillora_e2e::utf8_from_utf32(found.text), quillora_e2e::utf8_from_utf32(given.text));
}

// A table ruled on every side, under a line of text, read with the zones the engine finds: the
// table's frame is analysed again inside, and the zone made from it must keep the cells that
// analysis built. Zoned without them, recognition segmented the zone a second time, the first
// cells stayed in the stores unreached, and do_ocr refused the whole page (report 9).
TEST_F(EngineEndToEnd, RuledTableFoundByZoningKeepsItsCellsAndThePage) {
  const std::string font = std::string(kFonts) + "truetype/paratype/PTS55F.ttf";
  const char *const cells[4][3] = {{"Item", "Code", "Price"},
                                   {"Desk lamp", "A-1042", "24.50"},
                                   {"Office chair", "B-2210", "149.00"},
                                   {"Stapler", "E-7781", "8.44"}};
  const char heading[] = "The following prices apply from the first of January to all orders.";
  TextPage top = quillora_e2e::render_page(font, 11, 300, heading, 1800, 0);
  ASSERT_GT(top.image.width(), 0);
  const int margin = 150, cell_w = 600, cell_h = 110, rule = 4, table_top = margin + top.image.height() + 120;
  quillora_e2e::BilevelImage page(2 * margin + 3 * cell_w + rule, table_top + 4 * cell_h + rule + margin, 300);
  auto paste = [&](const quillora_e2e::BilevelImage &from, int x0, int y0) {
    for (int y = 0; y < from.height(); ++y)
      for (int x = 0; x < from.width(); ++x)
        if (from.pixel(x, y)) page.set(x0 + x, y0 + y);
  };
  paste(top.image, margin, margin);
  std::string truth = top.truth;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      TextPage t = quillora_e2e::render_page(font, 11, 300, cells[r][c], cell_w - 60, 0);
      ASSERT_GT(t.image.width(), 0);
      const quillora_test::PixelBox ink = t.image.ink_box();
      paste(t.image, margin + c * cell_w + 30, table_top + r * cell_h + (cell_h - ink.height()) / 2 - ink.top);
      truth += std::string("\n") + cells[r][c];
    }
  }
  for (int r = 0; r <= 4; ++r) page.fill({margin, margin + 3 * cell_w + rule, table_top + r * cell_h, table_top + r * cell_h + rule});
  for (int c = 0; c <= 3; ++c) page.fill({margin + c * cell_w, margin + c * cell_w + rule, table_top, table_top + 4 * cell_h + rule});

  TextPage p{page, truth};
  const PageResult r = read_checked(p, true);
  ASSERT_EQ(r.status, 0);
  bool table = false;
  for (size_t i = 0; i + 1 < r.stream.size(); ++i) table = table || r.stream[i] == 0x9B02;
  EXPECT_TRUE(table) << "no table zone was found";
  const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(p.truth), r.text);
  EXPECT_GE(s.char_accuracy(), 0.9) << quillora_e2e::utf8_from_utf32(r.text);
}

// The result readers answer only between prep and free: after free every reader says "none".
TEST_F(EngineEndToEnd, ReadersEndWithFreeCoords) {
  TextPage p = page("opentype/linux-libertine/LinLibertine_R.otf", 11, "Short text for the readers.");
  const PageResult r = read_checked(p, false);
  ASSERT_FALSE(r.stream.empty());
  unsigned short codes[16] = {0};
  short box[4] = {0};
  EXPECT_EQ(lyn7_read_one(0, codes), -1);
  EXPECT_EQ(lyn7_read_coordinates(0, box), -1);
  EXPECT_EQ(lyn7_read_nbr_alternatives(0), -1);
}

// A line whose cells all read as look-alike strokes holds more paths through the dictionary than
// the word search can walk; the search stops at its step limit, and the page is read. (Its walk
// once ran for many minutes on this page.)
TEST_F(EngineEndToEnd, StrokesReadAsLookAlikesEndTheirWordSearch) {
  BilevelImage page = quillora_e2e::striped_page();
  const PageResult r = reader_->read(page, false);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.stream.empty());
}

// Cheque lines: one zone over a line of magnetic-ink print in its font's language (93 E-13B,
// 104 CMC-7), read whole, symbols included. The fonts come from outside the project
// (QUILLORA_MICR_FONTS): GnuMICR for E-13B, CMC7.ttf for CMC-7.
struct MicrCase {
  int language;
  const char *font;
  double points;  // the size at which the font's characters have their printed height
  int dpi;
  const char *text;
  // Wear of a real cheque: 1 specks over and under the characters; 2 thin ink (a fifth of the
  // pixels of the print, scattered, cleared).
  int wear = 0;
};

void wear_line(BilevelImage &line, int wear) {
  int top = line.height(), bottom = 0;
  for (int y = 0; y < line.height(); ++y)
    for (int x = 0; x < line.width(); ++x)
      if (line.pixel(x, y)) top = std::min(top, y), bottom = std::max(bottom, y + 1);
  if (wear == 1) {
    for (int x = 7; x + 2 < line.width(); x += 53) {
      const int y = x % 2 == 0 ? top - 4 : bottom + 3;
      for (int dy = 0; dy < 2; ++dy) line.set(x, y + dy, true), line.set(x + 1, y + dy, true);
    }
  } else if (wear == 2) {
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < line.width(); ++x)
        if ((7 * x + 3 * y) % 5 == 0) line.set(x, y, false);
  }
}

TEST(MicrEndToEnd, ChequeLinesReadWholeAsOneZone) {
  const MicrCase cases[] = {
      {93, "GnuMICR.pfb", 12, 300, "A021000021A 1234567890C 0042"},
      {93, "GnuMICR.pfb", 12, 200, "A021000021A 1234567890C 0042"},
      {93, "GnuMICR.pfb", 12, 300, "B0000012500B"},
      {104, "CMC7.ttf", 10.1, 300, "1234567[ 0987654321] 567890123456{"},
      {104, "CMC7.ttf", 10.1, 300, "3141592} 2718281828|"},
      {104, "CMC7.ttf", 10.1, 300, "1234567[ 0987654321] 567890123456{", 1},
      {104, "CMC7.ttf", 10.1, 300, "1234567[ 0987654321] 567890123456{", 2},
      {104, "CMC7.ttf", 10.1, 200, "3141592} 2718281828|"},
  };
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  for (const MicrCase &c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.dpi) + " dpi, wear " + std::to_string(c.wear) + ": " + c.text);
    EngineReader reader;
    std::string why;
    ASSERT_TRUE(reader.open(folder.path(), c.language, &why)) << why;
    const std::string font = std::string(QUILLORA_MICR_FONTS) + "/" + c.font;
    const BilevelImage drawn =
        quillora_test::render_text_line(font, quillora_test::pixel_size_for(c.points, c.dpi), c.text, 24);
    ASSERT_GT(drawn.width(), 0) << "the font " << font << " does not open";
    BilevelImage line(drawn.width(), drawn.height(), c.dpi);  // the same print at the line's resolution
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) line.set(x, y, drawn.pixel(x, y));
    wear_line(line, c.wear);
    const PageResult r = reader.read(line, {{0, 0, line.width(), line.height()}});
    EXPECT_EQ(r.status, 0);
    std::string text;
    for (char32_t ch : r.text) text += ch == U'\n' ? ' ' : static_cast<char>(ch < 128 ? ch : '?');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
