// libfermata's entry points driven in-process over a synthetic page: the page model, RTF read
// back by pandoc, appended pages, a foreign file left whole, PDF through the real libpdfsmith.so
// checked by qpdf and poppler, the page image under the text, tables as HTML grids and as PDF
// rules, title bookmarks, and the refusals with their reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "platform/fermata/format_api.h"
#include "platform/fermata/page_model.h"
#include "platform/imaging/region_encode.h"
#include "tests/support/temp_folder.h"

namespace {

// The synthetic page: characters of 300-dpi print, 34 pixels apart, a blank 10 pixels wide,
// lines 60 pixels apart.
struct TestChar {
  uint16_t code;
  int16_t box[4];
};
std::vector<TestChar> g_chars;
std::vector<int> g_reports;

int read_one(int index, uint16_t *codes) {
  if (index < 0 || index >= static_cast<int>(g_chars.size())) return -1;
  codes[0] = g_chars[index].code;
  codes[1] = 0;
  return 1;
}
int read_box(int index, int16_t *box) {
  if (index < 0 || index >= static_cast<int>(g_chars.size())) return -1;
  for (int k = 0; k < 4; ++k) box[k] = g_chars[index].box[k];
  return 1;
}
int report(int module, int severity, int code) {
  EXPECT_EQ(module, FORMAT_REPORT_MODULE);
  EXPECT_EQ(severity, FORMAT_REPORT_SEVERITY);
  g_reports.push_back(code);
  return 0;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// A stream of one text zone with the lines given (words separated by blanks), an optional bold
// toggle around the second word of the first line, and an optional graphic zone.
std::vector<uint16_t> make_page(const std::vector<std::string> &lines, bool graphic = false) {
  g_chars.clear();
  // Payload words carry their value in the low 15 bits, bit 15 set, as the engine writes them.
  std::vector<uint16_t> words = {0x9600, 0x9B00, 0xA204, 0x8064, 0x8064, 0x8000 | 2300,
                                 static_cast<uint16_t>(0x8000 | (100 + 60 * lines.size()))};
  int y = 100;
  for (size_t l = 0; l < lines.size(); ++l) {
    int x = 100, word = 0;
    for (char c : lines[l]) {
      if (c == ' ') {
        words.push_back(0x9501);
        if (l == 0 && word == 0) words.push_back(0x8004);
        if (l == 0 && word == 1) words.push_back(0x8004);
        ++word;
        x += 10;
        continue;
      }
      const int16_t top = static_cast<int16_t>(is_upper(c) ? y : y + 12);
      g_chars.push_back({static_cast<uint16_t>(static_cast<unsigned char>(c)),
                         {static_cast<int16_t>(x), top, static_cast<int16_t>(x + 30), static_cast<int16_t>(y + 40)}});
      words.push_back(static_cast<uint16_t>(g_chars.size() - 1));
      x += 34;
    }
    if (l == 0 && word == 1) words.push_back(0x8004);
    words.push_back(0x8100);
    y += 60;
  }
  if (graphic) {
    for (uint16_t w : {0x9601, 0x9B01, 0xA204, 0x8000 | 400, 0x8000 | 1200, 0x8000 | 1000, 0x8000 | 1600, 0xA306,
                       0x8000 | 400, 0x8000 | 999, 0x8000 | 1200, 0x8000 | 999, 0x8000 | 400, 0x8000 | 1599})
      words.push_back(w);
  }
  std::vector<uint16_t> stream = {static_cast<uint16_t>(words.size()), static_cast<uint16_t>(words.size())};
  stream.insert(stream.end(), words.begin(), words.end());
  return stream;
}

// A word of characters 30 pixels wide, 34 apart, `height` high above the baseline at y.
void add_word(std::vector<uint16_t> &words, const std::string &text, int x, int y, int height) {
  for (char c : text) {
    g_chars.push_back({static_cast<uint16_t>(static_cast<unsigned char>(c)),
                       {static_cast<int16_t>(x), static_cast<int16_t>(y - height), static_cast<int16_t>(x + 30),
                        static_cast<int16_t>(y)}});
    words.push_back(static_cast<uint16_t>(g_chars.size() - 1));
    x += 34;
  }
}

std::vector<uint16_t> as_stream(const std::vector<uint16_t> &words) {
  std::vector<uint16_t> stream = {static_cast<uint16_t>(words.size()), static_cast<uint16_t>(words.size())};
  stream.insert(stream.end(), words.begin(), words.end());
  return stream;
}

// A table cell of the stream: its grid lines, border flags and one word (or none).
struct TestCell {
  uint16_t left, right, top, bottom, borders;
  const char *word;
};

// A page of a title line in large print, a text line, and a table zone at (300, 800) with
// column lines 0, 500, 1000 and row lines 0, 150, 300 (pixels from the zone's corner) holding
// the cells given, in that order; a cell ends its row when the next starts a lower row.
std::vector<uint16_t> make_table_page(const std::vector<TestCell> &cells) {
  g_chars.clear();
  std::vector<uint16_t> w = {0x9600, 0x9B00, 0xA204, 0x8000 | 300, 0x8000 | 200, 0x8000 | 2200, 0x8000 | 600};
  add_word(w, "Harbour", 300, 300, 90);
  w.push_back(0x9501);
  add_word(w, "Report", 600, 300, 90);
  w.push_back(0x8100);
  add_word(w, "Boats", 300, 500, 40);
  w.push_back(0x9501);
  add_word(w, "land", 520, 500, 40);
  w.push_back(0x8100);
  for (uint16_t v : {0x9601, 0x9B02, 0xA204, 0x8000 | 300, 0x8000 | 800, 0x8000 | 1305, 0x8000 | 1105, 0xA504, 0x8003, 0x8000, 0x81F4, 0x83E8, 0xA604,
                     0x8003, 0x8000, 0x8096, 0x812C})
    w.push_back(v);
  for (size_t k = 0; k < cells.size(); ++k) {
    const TestCell &c = cells[k];
    for (uint16_t v : {static_cast<uint16_t>(0xA705), static_cast<uint16_t>(0x8000 | c.left),
                       static_cast<uint16_t>(0x8000 | c.right), static_cast<uint16_t>(0x8000 | c.top),
                       static_cast<uint16_t>(0x8000 | c.bottom), static_cast<uint16_t>(0x8000 | c.borders)})
      w.push_back(v);
    if (c.word != nullptr) add_word(w, c.word, 300 + 500 * c.left + 60, 800 + 150 * c.top + 110, 40);
    w.push_back(0x8101);
    const bool row_end = k + 1 == cells.size() || cells[k + 1].top != c.top;
    w.push_back(row_end ? 0x8100 : 0x9501);
  }
  return as_stream(w);
}

const std::vector<TestCell> kRuledTable = {
    {0, 1, 0, 1, 15, "Boats"}, {1, 2, 0, 1, 15, "Twelve"}, {0, 1, 1, 2, 15, "Crates"}, {1, 2, 1, 2, 15, "Ninety"}};

// The page image: a 2480 x 3508 bilevel page with a few black bars, Group 4 through the
// region encoder.
Bitmap g_page;
RegionImage g_image;
int page_image(intptr_t, int32_t *kind, void **data, int32_t *size, int32_t *height, int32_t *width,
               int32_t reduction) {
  const int32_t w = g_page.width - 1, h = g_page.height - 1;
  const int32_t points[] = {0, 0, w, 0, w, h, 0, h, 0, 0};
  if (region_encode(&g_image, &g_page, points, 5, 1, reduction, 200, 300) != IMAGING_OK) return -1;
  *kind = g_image.kind;
  *data = g_image.data;
  *size = g_image.size;
  *height = g_image.height;
  *width = g_image.width;
  return 1;
}
bool g_group4 = true;  // window images coded with Group 4 (PDF) or uncoded (the others)
int window_image(intptr_t, int count, const int16_t *segments, int32_t *kind, void **data, int32_t *size,
                 int32_t *height, int32_t *width) {
  std::vector<int32_t> points(2 * (2 * static_cast<size_t>(count) + 1));
  region_outline_from_segments(count, segments, points.data());
  if (region_encode(&g_image, &g_page, points.data(), 2 * count + 1, g_group4 ? 1 : 0, 1, 200, 300) != IMAGING_OK)
    return -1;
  *kind = g_image.kind;
  *data = g_image.data;
  *size = g_image.size;
  *height = g_image.height;
  *width = g_image.width;
  return 1;
}

std::string run(const std::string &command, int *status = nullptr) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  const int s = pclose(p);
  if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::string words_of(const std::string &text) {
  std::istringstream in(text);
  std::string w, all;
  while (in >> w) all += (all.empty() ? "" : " ") + w;
  return all;
}

class Fermata : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quillora_test::make_temp_folder("fermata_test");
    ASSERT_FALSE(dir_.empty());
    g_reports.clear();
    g_group4 = true;
    bitmap_init(&g_page);
    ASSERT_EQ(bitmap_create(&g_page, 2480, 3508, 1), IMAGING_OK);
    for (int y = 1200; y < 1600; ++y)
      for (int x = 400; x < 1000; x += 2) g_page.data[static_cast<size_t>(y) * g_page.bytes_per_line + x / 8] |= 0x80 >> (x % 8);
  }
  void TearDown() override {
    region_image_free(&g_image);
    bitmap_free_image(&g_page);
    quillora_test::remove_temp_folder(dir_);
  }

  // One page through the entry points in the program's order; Write's answer.
  int format(const std::vector<uint16_t> &stream, int kind, const std::string &output, int append, int flags,
             int graphics = 0, int charset = 0, const std::string &folder = QUILLORA_BINARY_DIR "/pdf/",
             int resolution = 300) {
    const int job = Format_InitAPI();
    EXPECT_GE(job, 1);
    auto set = [&](int n, intptr_t v) { EXPECT_EQ(Format_API_SetParam(job, n, v), 0); };
    set(100, 0);
    set(1, reinterpret_cast<intptr_t>(stream.data()));
    set(2, reinterpret_cast<intptr_t>(output.c_str()));
    set(3, kind);
    set(4, flags);
    set(5, 2480 * resolution / 300);
    set(6, 3508 * resolution / 300);
    set(7, resolution);
    set(25, resolution);
    set(8, reinterpret_cast<intptr_t>(folder.c_str()));
    set(9, 0);
    set(10, append);
    set(12, 0x409);
    set(26, charset);
    set(13, graphics);
    set(24, reinterpret_cast<intptr_t>(page_image));
    set(15, reinterpret_cast<intptr_t>(window_image));
    set(16, reinterpret_cast<intptr_t>(report));
    set(20, reinterpret_cast<intptr_t>(read_one));
    set(21, reinterpret_cast<intptr_t>(read_box));
    Format_API_Process(job);
    const int written = Format_API_Write(job);
    EXPECT_EQ(Format_CloseAPI(job), 0);
    return written;
  }

  int format_at(const std::vector<uint16_t> &stream, int kind, const std::string &output, int flags, int resolution) {
    return format(stream, kind, output, 0, flags, 0, 0, QUILLORA_BINARY_DIR "/pdf/", resolution);
  }

  std::string dir_;
};

// A line of one word at 300 dpi, baseline 140: capitals and figures 40 pixels tall, x-height
// letters 28, letters with a mark above 45, descenders reaching 12 below the baseline.
PageLine sized_line(std::u16string_view text) {
  PageLine line;
  PageWord word;
  int32_t x = 0;
  for (char16_t c : text) {
    PageChar ch;
    ch.code = c;
    ch.has_box = true;
    const std::u16string_view capitals = u"ABCDEHKMNOPTXΑΒΓΔΕΗΘΛΜΝΞΟΠΣΤΥΦΩКМНОПРСТФШЭЮЯ0123";
    const std::u16string_view marked = u"άέήίόύώёй";
    const std::u16string_view descending = u"pqyγημρςφχψрдуфц";
    int32_t top = 112, bottom = 140;
    if (capitals.find(c) != std::u16string_view::npos) top = 100;
    if (marked.find(c) != std::u16string_view::npos) top = 95;
    if (descending.find(c) != std::u16string_view::npos) bottom = 152;
    ch.box = PageBox{x, top, x + 20, bottom};
    x += 22;
    word.chars.push_back(ch);
    word.box.add(ch.box);
  }
  line.words.push_back(word);
  return line;
}

// Lines of every script with the same print are given the same size, whatever share of their
// letters carry marks or descend.
TEST(FermataPageModel, LineSizeIsTheSameInLatinGreekAndCyrillic) {
  const char16_t *lines[] = {u"HARBOUR committee report", u"Η επιτροπή συνεδρίασε την Τρίτη",
                             u"Отчёт комиссии порта Первый", u"Σύσκεψη ώρα καθώς άνοιξη"};
  for (size_t i = 0; i < std::size(lines); ++i)
    EXPECT_NEAR(line_font_points(sized_line(lines[i]), 300), 14.0, 0.6) << "line " << i;
}

TEST(FermataPageModel, ZonesLinesWordsStylesAndADamagedStream) {
  const std::vector<uint16_t> stream = make_page({"Quick brown fox", "jumps"}, true);
  PageModel model;
  ASSERT_EQ(read_page_model(stream.data(), PageReaders{read_one, read_box}, &model), 0);
  ASSERT_EQ(model.zones.size(), 2u);
  EXPECT_EQ(model.zones[0].kind, 0);
  EXPECT_EQ(model.zones[0].box.right, 2300);
  ASSERT_EQ(model.zones[0].lines.size(), 2u);
  ASSERT_EQ(model.zones[0].lines[0].words.size(), 3u);
  EXPECT_EQ(model.zones[0].lines[0].words[0].style, 0);
  EXPECT_EQ(model.zones[0].lines[0].words[1].style, STYLE_BOLD);
  EXPECT_EQ(model.zones[0].lines[0].words[2].style, 0);
  EXPECT_EQ(model.characters, 18);
  EXPECT_EQ(model.zones[1].kind, 1);
  EXPECT_EQ(model.zones[1].segments, (std::vector<int16_t>{400, 999, 1200, 999, 400, 1599}));
  EXPECT_EQ(line_baseline(model.zones[0].lines[0]), 140);
  // Capitals 40 pixels, x-height letters 28 at 300 dpi: about 14 points.
  EXPECT_NEAR(line_font_points(model.zones[0].lines[0], 300), 14.0, 0.6);
  // A payload that claims more words than the stream holds.
  const uint16_t cut[] = {4, 4, 0x9600, 0xA204, 1, 2, 0xFFFF, 0xFFFF};
  EXPECT_EQ(read_page_model(cut, PageReaders{read_one, read_box}, &model), FORMAT_ERROR_STREAM);
}

// The table zone of make_table_page read into its grid: which place each cell takes, which are
// left out, and the lines each cell holds.
TEST(FermataPageModel, TableCellsTakeTheirPlacesInTheGrid) {
  struct Case {
    const char *what;
    std::vector<TestCell> cells;
    std::vector<int32_t> places, left_out;
    std::vector<int32_t> cell_lines;
  };
  const Case cases[] = {
      {"ruled 2 x 2", kRuledTable, {0, 1, 2, 3}, {}, {1, 1, 1, 1}},
      {"a header across both columns, an empty cell",
       {{0, 2, 0, 1, 15, "Boats"}, {0, 1, 1, 2, 15, "Crates"}, {1, 2, 1, 2, 0, nullptr}},
       {0, 0, 1, 2},
       {},
       {1, 1, 0}},
      {"a cell down both rows; a place nobody covers",
       {{0, 1, 0, 2, 3, "Boats"}, {1, 2, 0, 1, 0, "Twelve"}},
       {0, 1, 0, -1},
       {},
       {1, 1}},
      {"past the grid, empty and overlapping cells are left out",
       {{0, 1, 0, 1, 15, "Boats"}, {1, 3, 0, 1, 15, "Twelve"}, {1, 1, 1, 2, 0, "Crates"}, {0, 2, 0, 2, 0, "Ninety"}},
       {0, -1, -1, -1},
       {1, 2, 3},
       {1, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    const std::vector<uint16_t> stream = make_table_page(c.cells);
    PageModel model;
    ASSERT_EQ(read_page_model(stream.data(), PageReaders{read_one, read_box}, &model), 0) << c.what;
    ASSERT_EQ(model.zones.size(), 2u) << c.what;
    const PageZone &table = model.zones[1];
    EXPECT_EQ(table.kind, 2) << c.what;
    EXPECT_EQ(table.columns, (std::vector<int32_t>{0, 500, 1000})) << c.what;
    EXPECT_EQ(table.rows, (std::vector<int32_t>{0, 150, 300})) << c.what;
    std::vector<int32_t> places, left_out, lines;
    EXPECT_EQ(table_places(table, &places, &left_out), true) << c.what;
    EXPECT_EQ(places, c.places) << c.what;
    EXPECT_EQ(left_out, c.left_out) << c.what;
    for (const PageCell &cell : table.cells) {
      lines.push_back(cell.line_count);
      // A cell's lines hold its own word only, and no blank lines come from the line ends
      // of the cell before it.
      for (int32_t i = cell.first_line; i < cell.first_line + cell.line_count; ++i)
        EXPECT_EQ(table.lines[static_cast<size_t>(i)].blank_lines_before, 0) << c.what;
    }
    EXPECT_EQ(lines, c.cell_lines) << c.what;
  }
  // A zone without a grid keeps all its cells out of one.
  const uint16_t gridless[] = {9, 9, 0x9600, 0x9B02, 0xA705, 0x8000, 0x8001, 0x8000, 0x8001, 0x800F, 0};
  g_chars = {{'x', {0, 0, 30, 40}}};
  PageModel model;
  ASSERT_EQ(read_page_model(gridless, PageReaders{read_one, read_box}, &model), 0);
  std::vector<int32_t> places, left_out;
  EXPECT_FALSE(table_places(model.zones[0], &places, &left_out));
  EXPECT_EQ(left_out, std::vector<int32_t>{0});
}

TEST_F(Fermata, RtfReadsBackAndAppendsIntoOneDocument) {
  const std::string out = dir_ + "/page.rtf";
  EXPECT_EQ(format(make_page({"Quick brown fox", "jumps over"}), FORMAT_KIND_RTF, out, 0, 0x117FE), 22);
  EXPECT_EQ(words_of(run("pandoc -f rtf -t plain '" + out + "'")), "Quick brown fox jumps over");
  EXPECT_EQ(format(make_page({"Second page"}), FORMAT_KIND_RTF, out, 1, 0x1000), 10);
  EXPECT_EQ(words_of(run("pandoc -f rtf -t plain '" + out + "'")), "Quick brown fox jumps over Second page");
  EXPECT_TRUE(g_reports.empty());
  // Appending to a file that is not an RTF document leaves it whole.
  const std::string foreign = dir_ + "/notes.rtf";
  std::ofstream(foreign) << "my notes}";
  EXPECT_LT(format(make_page({"Lost"}), FORMAT_KIND_RTF, foreign, 1, 0x1000), 0);
  EXPECT_EQ(run("cat '" + foreign + "'"), "my notes}");
  EXPECT_EQ(g_reports, (std::vector<int>{FORMAT_ERROR_APPEND}));
}

TEST_F(Fermata, PdfTextAndImageTextThroughThePlugIn) {
  const std::string text = dir_ + "/text.pdf";
  EXPECT_EQ(format(make_page({"Quick brown fox", "jumps over"}, true), FORMAT_KIND_PDF_TEXT, text, 0, 0x117FE, 1), 22);
  EXPECT_EQ(format(make_page({"Second page"}), FORMAT_KIND_PDF_TEXT, text, 1, 0x117FE), 10);
  int status = 0;
  run("qpdf --check '" + text + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(words_of(run("pdftotext '" + text + "' -")), "Quick brown fox jumps over Second page");
  const std::string info = words_of(run("pdfinfo '" + text + "'"));
  EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size: 595 x 841 pts"), std::string::npos) << info;
  const std::string pictures = run("pdfimages -list '" + text + "'");
  EXPECT_NE(pictures.find("ccitt"), std::string::npos) << pictures;  // the graphic window

  const std::string image = dir_ + "/image.pdf";
  EXPECT_EQ(format(make_page({"Quick brown fox"}), FORMAT_KIND_PDF_IMAGE_TEXT, image, 0, 0x117FE), 13);
  run("qpdf --check '" + image + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(words_of(run("pdftotext '" + image + "' -")), "Quick brown fox");
  const std::string list = words_of(run("pdfimages -list '" + image + "'"));
  EXPECT_NE(list.find("image 2480 3508 gray 1 1 ccitt"), std::string::npos) << list;
  EXPECT_TRUE(g_reports.empty());
}

// Print set at 12 points whose letters run tall (caps 42 and small letters 30 pixels high at 300
// dpi, as scans and bold print measure), so that their height tells about 15 points: set at that
// size, the face's words would run into each other. The text under the page image and the text
// of a text PDF keep a blank between every two words for a reader that finds blanks by the gaps
// between the words' glyphs.
TEST_F(Fermata, PdfWordsStayApartWhenThePrintRunsTall) {
  // The words' letters at 12 points (50 pixels to the size): advances in pixels.
  const std::string letters = "Quickbrownfxjmps";
  const int advances[] = {36, 25, 14, 22, 25, 25, 17, 25, 36, 25, 17, 25, 14, 39, 25, 19};
  std::vector<uint16_t> w = {0x9600, 0x9B00, 0xA204, 0x8000 | 300, 0x8000 | 200, 0x8000 | 2200, 0x8000 | 600};
  g_chars.clear();
  int x = 300;
  for (const std::string word : {"Quick", "brown", "fox", "jumps"}) {
    if (x > 300) w.push_back(0x9501), x += 12;
    for (char c : word) {
      const int advance = advances[letters.find(c)];
      const bool tall = c == 'Q' || c == 'k' || c == 'b' || c == 'f';
      g_chars.push_back({static_cast<uint16_t>(c),
                         {static_cast<int16_t>(x), static_cast<int16_t>(tall ? 358 : 370),
                          static_cast<int16_t>(x + advance - 2), 400}});
      w.push_back(static_cast<uint16_t>(g_chars.size() - 1));
      x += advance;
    }
  }
  w.push_back(0x8100);
  for (int kind : {FORMAT_KIND_PDF_IMAGE_TEXT, FORMAT_KIND_PDF_TEXT}) {
    const std::string out = dir_ + "/tall" + std::to_string(kind) + ".pdf";
    ASSERT_GT(format(as_stream(w), kind, out, 0, 0x117FE), 0) << kind;
    EXPECT_EQ(words_of(run("pdftotext '" + out + "' -")), "Quick brown fox jumps") << kind;
  }
}

// Tables in HTML are grids: each row's cells with their spans and words, a place without a
// cell empty, borders where the flags say; cells outside the grid keep their words after it.
TEST_F(Fermata, HtmlTablesAreGridsOfRowsAndCells) {
  struct Case {
    const char *what;
    std::vector<TestCell> cells;
    const char *rows;  // per row "|"-separated cells "text colspan rowspan"
    const char *after;
  };
  const Case cases[] = {
      {"ruled 2 x 2", kRuledTable, "Boats 1 1|Twelve 1 1/Crates 1 1|Ninety 1 1/", ""},
      {"a header across both columns",
       {{0, 2, 0, 1, 15, "Boats"}, {0, 1, 1, 2, 15, "Crates"}, {1, 2, 1, 2, 0, nullptr}},
       "Boats 2 1/Crates 1 1| 1 1/",
       ""},
      {"a cell down both rows, a place nobody covers",
       {{0, 1, 0, 2, 3, "Boats"}, {1, 2, 0, 1, 0, "Twelve"}},
       "Boats 1 2|Twelve 1 1/ 1 1/",
       ""},
      {"a cell past the grid", {{0, 2, 0, 2, 15, "Boats"}, {2, 3, 0, 1, 15, "Ninety"}}, "Boats 2 2//", "Ninety"},
  };
  const std::string parse =
      "python3 - '%s' <<'PY'\n"
      "import html.parser, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(); self.stack = []; self.rows = ''; self.cell = None; self.after = []\n"
      "        self.bad = 0; self.done = False; self.borders = []\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        a = dict(attrs)\n"
      "        if tag not in ('br', 'meta', 'hr', 'col'): self.stack.append(tag)\n"
      "        if tag == 'td': self.cell = [[], a.get('colspan', '1'), a.get('rowspan', '1')]; self.borders.append(a.get('style', ''))\n"
      "    def handle_endtag(self, tag):\n"
      "        if not self.stack or self.stack.pop() != tag: self.bad += 1\n"
      "        if tag == 'td':\n"
      "            if not self.rows.endswith('/') and self.rows: self.rows += '|'\n"
      "            self.rows += ' '.join(''.join(self.cell[0]).split()) + ' ' + self.cell[1] + ' ' + self.cell[2]; self.cell = None\n"
      "        elif tag == 'tr': self.rows += '/'\n"
      "        elif tag == 'table': self.done = True\n"
      "    def handle_data(self, data):\n"
      "        if self.cell is not None: self.cell[0].append(data)\n"
      "        elif self.done and self.stack and self.stack[-1] == 'p': self.after.append(data)\n"
      "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
      "print(p.bad, len(p.stack)); print(p.rows); print(' '.join(''.join(p.after).split())); print(p.borders[0])\n"
      "PY";
  for (const Case &c : cases) {
    const std::string out = dir_ + "/table.htm";
    std::remove(out.c_str());
    EXPECT_GT(format(make_table_page(c.cells), FORMAT_KIND_HTML, out, 0, 0x11678), 0) << c.what;
    char command[4096];
    std::snprintf(command, sizeof command, parse.c_str(), out.c_str());
    const std::string got = run(command);
    const std::string first_border = c.cells[0].borders == 15 ? "border-left:1px solid #000;border-right:1px solid "
                                                                "#000;border-top:1px solid #000;border-bottom:1px "
                                                                "solid #000;"
                                                              : "border-left:1px solid #000;border-right:1px solid #000;";
    EXPECT_EQ(got, std::string("0 0\n") + c.rows + "\n" + c.after + "\n" + first_border + "\n") << c.what;
  }
  // pandoc reads the grid as a table of two rows, the page's words in order.
  const std::string out = dir_ + "/ruled.htm";
  EXPECT_GT(format(make_table_page(kRuledTable), FORMAT_KIND_HTML, out, 0, 0x11678), 0);
  EXPECT_EQ(words_of(run("pandoc -f html -t plain '" + out + "'")).find("Harbour Report Boats land"), 0u);
  const std::string markdown = words_of(run("pandoc -f html -t gfm '" + out + "'"));
  EXPECT_NE(markdown.find("| Boats | Twelve | | Crates | Ninety |"), std::string::npos) << markdown;
  // Placed (recreate), each cell is a block at its place on the page, in CSS pixels (x 96 / 300):
  // the zone at (300, 800), column lines 0, 500, 1000, row lines 0, 150, 300.
  const std::string placed = dir_ + "/placed.htm";
  EXPECT_GT(format(make_table_page(kRuledTable), FORMAT_KIND_HTML, placed, 0, 0x117FE), 0);
  const std::string page = run("cat '" + placed + "'");
  for (const char *at : {"left:96px;top:256px;width:160px;height:48px;", "left:256px;top:256px;width:160px;height:48px;",
                         "left:96px;top:304px;width:160px;height:48px;", "left:256px;top:304px;width:160px;height:48px;"})
    EXPECT_NE(page.find(std::string("position:absolute;") + at), std::string::npos) << at << "\n" << page;
  EXPECT_EQ(words_of(run("pandoc -f html -t plain '" + placed + "'")), "Harbour Report Boats land Boats Twelve Crates Ninety");
  EXPECT_TRUE(g_reports.empty());
}

// Tables and titles reach the plug-in: the rules of the grid drawn where its lines are (mode 25),
// the title and table bookmarks naming the large line and the table, at 300 and 200 dpi.
TEST_F(Fermata, PdfTablesAreRuledAndTitlesAreBookmarked) {
  for (int resolution : {300, 200}) {
    SCOPED_TRACE(resolution);
    const std::string out = dir_ + "/table" + std::to_string(resolution) + ".pdf";
    // The second row's right cell has no borders but those it shares; the left one all four.
    const std::vector<TestCell> cells = {
        {0, 1, 0, 1, 15, "Boats"}, {1, 2, 0, 1, 15, "Twelve"}, {0, 1, 1, 2, 15, "Crates"}, {1, 2, 1, 2, 0, "Ninety"}};
    EXPECT_GT(format_at(make_table_page(cells), FORMAT_KIND_PDF_TEXT, out, 0x117FE | 0x3C0000, resolution), 0);
    int status = 0;
    run("qpdf --check '" + out + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(words_of(run("pdftotext '" + out + "' -")), "Harbour Report Boats land Boats Twelve Crates Ninety");
    const std::string outline = run(
        "qpdf --json --json-key=outlines '" + out + "' | python3 -c \"import json, sys\n"
        "def walk(items, depth):\n"
        "    for i in items:\n"
        "        print('  ' * depth + i['title']); walk(i['kids'], depth + 1)\n"
        "walk(json.load(sys.stdin)['outlines'], 0)\"");
    EXPECT_NE(outline.find("  Titles\n    Harbour Report\n"), std::string::npos) << outline;
    EXPECT_NE(outline.find("  Tables\n    Table 1\n"), std::string::npos) << outline;
    EXPECT_EQ(outline.find("Boats land"), std::string::npos) << outline;  // body print is no title
    // The page drawn at 100 dpi, page pixels / 3 at 300 dpi (/ 2 at 200): the grid's lines are
    // dark where a bordered cell has them and white along the borderless cell's open sides.
    const std::string pgm = dir_ + "/page";
    run("pdftoppm -r 100 -gray -singlefile '" + out + "' '" + pgm + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string probe = run(
        "python3 - '" + pgm + ".pgm' " + std::to_string(resolution) + " <<'PY'\n"
        "import sys\n"
        "data = open(sys.argv[1], 'rb').read().split(b'\\n', 3)\n"
        "w, h = map(int, data[1].split()); pixels = data[3]; scale = int(sys.argv[2]) / 100\n"
        "def dark(x, y):  # page pixels; the darkest of the 3 x 3 around\n"
        "    X, Y = int(x / scale), int(y / scale)\n"
        "    return min(pixels[(Y + j) * w + X + i] for i in (-1, 0, 1) for j in (-1, 0, 1)) < 160\n"
        "L, T = 300, 800\n"
        "print(dark(L, T + 75), dark(L + 250, T), dark(L + 500, T + 75), dark(L + 1000, T + 75),\n"
        "      dark(L + 250, T + 300), dark(L + 1000, T + 225), dark(L + 750, T + 300), dark(L + 980, T + 170))\n"
        "PY");
    EXPECT_EQ(probe, "True True True True True False False False\n");
  }
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(Fermata, RefusalsReportAndWriteNothing) {
  const std::string out = dir_ + "/refused.pdf";
  EXPECT_LT(format(make_page({"Greek"}), FORMAT_KIND_PDF_TEXT, out, 0, 0, 0, 161), 0);
  EXPECT_LT(format(make_page({"Nowhere"}), FORMAT_KIND_PDF_TEXT, out, 0, 0, 0, 0, "relative/"), 0);
  EXPECT_LT(format(make_page({"Nowhere"}), FORMAT_KIND_PDF_TEXT, out, 0, 0, 0, 0, dir_ + "/"), 0);
  EXPECT_EQ(g_reports, (std::vector<int>{FORMAT_ERROR_LANGUAGE, FORMAT_ERROR_PDFSMITH, FORMAT_ERROR_PDFSMITH}));
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  g_reports.clear();
  const uint16_t cut[] = {4, 4, 0x9600, 0xA204, 1, 2};
  const std::vector<uint16_t> damaged(cut, cut + 6);
  EXPECT_LT(format(damaged, FORMAT_KIND_RTF, dir_ + "/damaged.rtf", 0, 0), 0);
  EXPECT_EQ(g_reports, (std::vector<int>{FORMAT_ERROR_STREAM}));
  EXPECT_EQ(Format_API_SetParam(9999, 1, 0), -1);
  EXPECT_EQ(Format_API_Write(9999), -1);
  EXPECT_EQ(Format_FmtmsmCheck(), 0);
}

// Placed with kept lines, each line is its own positioned block, one line spacing below the
// last (office readers keep no line-height in positioned blocks), in a size whose line fits the
// spacing: 60 pixels at 300 dpi are 19 CSS pixels and 14.4 points, room for 12 points at 1.2.
TEST_F(Fermata, HtmlPlacedKeptLinesStandEachAtItsBaseline) {
  const std::string out = dir_ + "/placed.htm";
  ASSERT_GT(format(make_page({"Quick brown fox", "jumps over", "the lazy dog"}), FORMAT_KIND_HTML, out, 0, 0x117FE), 0);
  const std::string blocks = run(
      "python3 - '" + out + "' <<'PY'\n"
      "import re, sys\n"
      "s = open(sys.argv[1], encoding='utf-8').read()\n"
      "for top, p, words in re.findall(r'<div style=\"position:absolute;left:\\d+px;top:(\\d+)px[^\"]*\">"
      "<p([^>]*)>(.*?)</p></div>', s):\n"
      "    size = re.search(r'font-size:([0-9.]+)pt', p)\n"
      "    print(top, 'stacked' in p, size and float(size.group(1)) <= 12.0, re.sub('<[^>]*>', '', words))\n"
      "PY");
  std::vector<int> tops;
  std::string rest;
  std::istringstream lines(blocks);
  for (std::string line; std::getline(lines, line);) {
    tops.push_back(std::atoi(line.c_str()));
    rest += line.substr(line.find(' ') + 1) + "\n";
  }
  EXPECT_EQ(rest, "True True Quick brown fox\nTrue True jumps over\nTrue True the lazy dog\n") << blocks;
  ASSERT_EQ(tops.size(), 3u) << blocks;
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], 19, 1) << blocks;
  EXPECT_EQ(run("grep -c '<br>' '" + out + "'"), "0\n");
}

// A paragraph whose first line is a speck read as "~" (no letter tells its size) is set at the
// size of its print, as the same paragraph without the speck, in flowing and in placed zones.
TEST_F(Fermata, HtmlParagraphSizeComesFromItsPrintNotASpeckAboveIt) {
  const std::string sizes_of = "grep -o 'font-size:[0-9.]*pt' '";
  for (int flags : {0x1008, 0x117FE}) {
    const std::string plain = dir_ + "/plain.htm", speck = dir_ + "/speck.htm";
    ASSERT_GT(format(make_page({"Quick brown fox", "jumps over"}), FORMAT_KIND_HTML, plain, 0, flags), 0);
    ASSERT_GT(format(make_page({"~", "Quick brown fox", "jumps over"}), FORMAT_KIND_HTML, speck, 0, flags), 0);
    const std::string expected = run(sizes_of + plain + "' | sort -u");
    ASSERT_FALSE(expected.empty()) << flags;
    EXPECT_EQ(run(sizes_of + speck + "' | sort -u"), expected) << flags;
  }
}

TEST_F(Fermata, HtmlParsesWithItsWordsPicturesAndOneEnd) {
  const std::string out = dir_ + "/page.htm";
  g_group4 = false;
  // Retain mode with a picture: bold survives, the picture decodes at the zone's size.
  EXPECT_EQ(format(make_page({"Quick brown fox", "jumps <over>"}, true), FORMAT_KIND_HTML, out, 0, 0x11678, 1), 24);
  // The bullet sign's code (the code pages' bullet byte) is written as the Unicode bullet.
  EXPECT_EQ(format(make_page({"\x95 Second page"}), FORMAT_KIND_HTML, out, 1, 0x1000), 11);
  const std::string check = run(
      "python3 - '" + out + "' <<'PY'\n"
      "import base64, html.parser, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(); self.stack = []; self.text = []; self.images = []; self.bad = 0\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag == 'img': self.images.append(dict(attrs)['src'])\n"
      "        elif tag not in ('br', 'meta', 'hr'): self.stack.append(tag)\n"
      "    def handle_endtag(self, tag):\n"
      "        if not self.stack or self.stack.pop() != tag: self.bad += 1\n"
      "    def handle_data(self, data):\n"
      "        if self.stack and self.stack[-1] not in ('style', 'title'): self.text.append(data)\n"
      "p = P(); s = open(sys.argv[1], encoding='utf-8').read(); p.feed(s); p.close()\n"
      "for i, src in enumerate(p.images):\n"
      "    open(sys.argv[1] + '.%d' % i, 'wb').write(base64.b64decode(src.split(',', 1)[1]))\n"
      "print(p.bad, len(p.stack), s.count('</html>'), len(p.images), '<b>brown</b>' in s, ' '.join(''.join(p.text).split()))\n"
      "PY");
  EXPECT_EQ(check, "0 0 1 1 True Quick brown fox jumps <over> \u2022 Second page\n");
  EXPECT_EQ(run("identify -format '%w %h %m' '" + out + ".0'"), "600 400 PNG");
  EXPECT_TRUE(g_reports.empty());
  // A foreign file is left whole.
  const std::string foreign = dir_ + "/notes.htm";
  std::ofstream(foreign) << "<p>mine</p>";
  EXPECT_LT(format(make_page({"Lost"}), FORMAT_KIND_HTML, foreign, 1, 0x1000), 0);
  EXPECT_EQ(run("cat '" + foreign + "'"), "<p>mine</p>");
}

}  // namespace
