// New files written through Format_CreatePDF: the byte layout and numbering, the three modes with
// Group 4 and JPEG page images, the standard and code-page fonts, outlines, thumbnails, the
// content stream's details, refusals, and failures that must leave the files as they were.
// Every file is checked with qpdf and poppler's tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "pdf/format_pdf.h"
#include "pdf/pdf_services.h"
#include "pdf/pdf_state.h"
#include "pdf/tests/pdf_test_support.h"

// Writes small pages through the plug-in and examines the results both byte by byte and through
// outside tools. A typical test fills a TestPage, writes it into a fresh folder, has the file
// validated, and then compares object texts, decompressed content and what the tools extract.
// Exact object numbers are expected in many places, so a change in the order in which objects are
// written shows up here. The failure tests also count the folder's entries to prove that no
// temporary file stays behind. The pointer makes the page fixture call the function linked into
// this program.
int (*pdf_create_entry)(FormatPDFDocument *, FormatPDFParams *) = Format_CreatePDF;

namespace {

// Two independent checks: qpdf must exit with 0, which it does not do even for warnings, and each
// in-use cross-reference entry must point at its object. Failures are recorded without ending the
// calling test.
void expect_valid(const std::string &path) {
  int status = 0;
  std::string out = run_command("qpdf --check '" + path + "'", &status);
  EXPECT_EQ(status, 0) << out;
  PdfStructure st = check_structure(read_file(path));
  EXPECT_TRUE(st.ok) << st.error;
}

std::string pdfinfo(const std::string &path) { return run_command("pdfinfo '" + path + "'"); }

// Takes the text after the first "name:" up to the line end, without the padding: "Pages:   1"
// gives "1". A missing name gives an empty string. Callers compare just the start where the tool
// may add text such as a paper name.
std::string field(const std::string &info, const std::string &name) {
  size_t p = info.find(name + ":");
  if (p == std::string::npos) return "";
  size_t start = info.find_first_not_of(' ', p + name.size() + 1);
  return info.substr(start, info.find('\n', start) - start);
}

// Rows of `pdfimages -list`: page, type, width, height, color, comp, bpc, enc.
std::vector<std::vector<std::string>> image_rows(const std::string &path) {
  std::vector<std::vector<std::string>> rows;
  std::string out = run_command("pdfimages -list '" + path + "'");
  std::istringstream in(out);
  std::string line;
  // Counts lines in order to skip the two heading lines of the listing.
  int n = 0;
  while (std::getline(in, line))
    if (++n > 2) {
      std::vector<std::string> w = words(line);
      // The second column, the image number, is left out, so in a row index 2 is the width, 3 the
      // height, 4 the colour and 7 the encoding.
      if (w.size() >= 9) rows.push_back({w[0], w[2], w[3], w[4], w[5], w[6], w[7], w[8]});
    }
  return rows;
}

// The outline tree as poppler reads it: items in order, "<outline>" opening each level.
std::string outline_xml(const std::string &path) {
  std::string xml = run_command("pdftohtml -xml -i -q -stdout '" + path + "'");
  // The page text in front is cut off, so that words on the page cannot be taken for outline
  // items. Without an outline the result is empty.
  size_t start = xml.find("<outline>");
  return start == std::string::npos ? "" : xml.substr(start);
}

// True when the texts occur in this order.
bool in_order(const std::string &text, const std::vector<std::string> &parts) {
  size_t pos = 0;
  for (const std::string &p : parts) {
    pos = text.find(p, pos);
    if (pos == std::string::npos) return false;
    // Searching goes on behind the match, so a part listed twice, like "<outline>", must occur
    // twice.
    pos += p.size();
  }
  return true;
}

// The parentheses and the backslash are there because PDF strings need them escaped.
void fill_page(TestPage &page) {
  page.line("The quick brown fox", 400);
  page.line("jumps over (the) lazy dog", 460);
  page.line("back\\slash line", 520);
}

// The words of fill_page in reading order; the two must be changed together.
const std::vector<std::string> kPageWords = {"The", "quick", "brown", "fox", "jumps", "over",
                                             "(the)", "lazy", "dog", "back\\slash", "line"};

TEST(PdfWriterNewFile, TextPageLayoutNumberingAndTools) {
  std::string dir = test_folder("new-text");
  std::string path = dir + "/text page.pdf";
  TestPage page;
  fill_page(page);
  ASSERT_EQ(page.write(path, PDF_MODE_TEXT), 1);

  std::string bytes = read_file(path);
  // Two lines of nine bytes each, 18 in all, so the first object starts at offset 18 as checked
  // below.
  const char header[] = "%PDF-1.3\n%v 0.2.1\n";
  EXPECT_EQ(bytes.compare(0, 18, header), 0);
  EXPECT_EQ(bytes.compare(bytes.size() - 6, 6, "\n%%EOF"), 0);  // no line end after %%EOF

  PdfStructure st = check_structure(bytes);
  ASSERT_TRUE(st.ok) << st.error;
  // A new file has a single section; further ones come from updates.
  ASSERT_EQ(st.sections.size(), 1u);
  const PdfSection &sec = st.sections[0];
  EXPECT_NE(bytes.find("xref\n0 " + std::to_string(sec.size) + "\n0000000000 65535 f \n"),
            std::string::npos);
  // 1 Info, 2 viewer preferences, 3 page tree, 4 page, 5 content, 6 font resources, 7 the one
  // standard font, 8 the catalog.
  ASSERT_EQ(sec.in_use.size(), 8u);
  EXPECT_EQ(sec.in_use[0].second, 18);
  // The size is the highest object number plus one, as the free entry 0 counts too.
  EXPECT_EQ(sec.size, 9);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sec.in_use[i].first, i + 1);
  // The comparison stops at the start of the date, which differs from run to run.
  EXPECT_NE(object_text(bytes, 1).find("/Producer (V.E.L.A. Autoformatting < PDF v0.2.1 >)\n"
                                       "/Creator (V.E.L.A.)\n/CreationDate (D:"),
            std::string::npos);
  EXPECT_NE(object_text(bytes, 2).find("/FitWindow true"), std::string::npos);
  EXPECT_NE(object_text(bytes, 3).find("/Kids [4 0 R]\n/Count 1\n"), std::string::npos);
  // 2480 pixels at 300 dpi are 595.2 points and 3508 are 841.92; the box holds both cut down to
  // whole points.
  EXPECT_NE(object_text(bytes, 4).find("/MediaBox [0 0 595 841]\n/Resources << \n/ProcSet [ /PDF "
                                       "/Text]\n/Font 6 0 R\n>>\n/Contents 5 0 R\n>>"),
            std::string::npos);
  EXPECT_NE(object_text(bytes, 7).find("/BaseFont /Times-Roman"), std::string::npos);
  EXPECT_NE(object_text(bytes, 8).find("/Type /Catalog\n/Pages 3 0 R\n/ViewerPreferences 2 0 R\n"
                                       "/OpenAction [4 0 R /Fit]\n>>"),
            std::string::npos);
  EXPECT_NE(sec.trailer.find("/Root 8 0 R\n/Size 9\n/Info 1 0 R\n>>"), std::string::npos);
  EXPECT_EQ(sec.trailer.find("/Prev"), std::string::npos);

  expect_valid(path);
  std::string info = pdfinfo(path);
  EXPECT_EQ(field(info, "Pages"), "1");
  EXPECT_EQ(field(info, "Page size").rfind("595 x 841 pts", 0), 0u) << info;
  EXPECT_EQ(words(pdftotext(path)), kPageWords);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no leftovers
}

// Runs both modes that carry a page image with both encodings. The JPEG is much smaller than the
// page in pixels, so the listed size must come from the image and not from the page.
TEST(PdfWriterNewFile, PageImageModes) {
  struct Case {
    int32_t mode;
    bool jpeg;
    const char *color, *enc;
  };
  for (Case c : {Case{PDF_MODE_IMAGE_TEXT, false, "gray", "ccitt"},
                 Case{PDF_MODE_IMAGE_TEXT, true, "rgb", "jpeg"},
                 Case{PDF_MODE_IMAGE, false, "gray", "ccitt"},
                 Case{PDF_MODE_IMAGE, true, "rgb", "jpeg"}}) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.jpeg ? " jpeg" : " g4"));
    std::string path = test_folder("image-mode") + "/page.pdf";
    ImageSource source = c.jpeg ? jpeg_source(640, 480) : g4_source(2480, 3508);
    TestPage page;
    fill_page(page);
    page.params.image_callback = image_callback;
    // The callback gets this address back as its user value, so the source is declared outside the
    // page and outlives the write.
    page.params.user_data = reinterpret_cast<intptr_t>(&source);
    ASSERT_EQ(page.write(path, c.mode), 1);
    // Without the thumbnail flag the image is asked for once.
    EXPECT_EQ(source.calls, 1);
    expect_valid(path);

    auto rows = image_rows(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], std::to_string(source.full_width));
    EXPECT_EQ(rows[0][3], std::to_string(source.full_height));
    EXPECT_EQ(rows[0][4], c.color);
    EXPECT_EQ(rows[0][7], c.enc);

    std::string bytes = read_file(path);
    std::vector<std::string> content = content_streams(bytes);
    ASSERT_EQ(content.size(), 1u);
    if (c.mode == PDF_MODE_IMAGE_TEXT) {
      EXPECT_EQ(words(pdftotext(path)), kPageWords);  // the invisible text
      // Text rendering mode 3 neither fills nor strokes, so the words can be searched and
      // extracted without being seen.
      EXPECT_NE(content[0].find("BT 3 Tr "), std::string::npos);
      EXPECT_NE(object_text(bytes, 7).find("/Subtype /Image\n/Name /Im1\n"), std::string::npos);
    } else {
      // With the image alone there is no text, no font and no font resources, and the image moves
      // up from object 7 to 6.
      EXPECT_TRUE(words(pdftotext(path)).empty());
      EXPECT_EQ(content[0].find("BT"), std::string::npos);
      EXPECT_EQ(bytes.find("/Font"), std::string::npos);
      EXPECT_NE(object_text(bytes, 6).find("/Subtype /Image\n/Name /Im1\n"), std::string::npos);
      EXPECT_NE(object_text(bytes, 4).find("/ProcSet [ " + std::string(c.jpeg ? "/ImageC" : "/ImageB") + "]"),
                std::string::npos);
    }
    // The image is painted last, after any text.
    EXPECT_EQ(content[0].substr(content[0].size() - 10), " /Im1 Do Q");
  }
}

// Each case writes single-byte text and expects the tools to read it back as the right Unicode,
// which fails if the encoding written with the font is wrong.
TEST(PdfWriterNewFile, CodePageEncodings) {
  struct Case {
    uint8_t language;
    uint16_t charset;
    std::string bytes, utf8, base_font;
  };
  // The language can select an encoding as well as the charset: language 26 with charset 0 gives
  // the same letters as charset 238. The d of the second case is written as \x64 because a plain d
  // after \xf3 would be read as part of that escape.
  const Case cases[] = {
      {0, 0, "caf\xe9 na\xefve", "café naïve", "/BaseFont /Times-Roman"},
      {0, 238, "\x8a\x9a \xa3\xf3\x64\x9f", "Šš Łódź", "/BaseFont /MinionWeb\n"},
      {26, 0, "\x8a\x9a", "Šš", "/BaseFont /MinionWeb\n"},
      {0, 204, "\xcf\xf0\xe8\xe2\xe5\xf2 \xb9", "Привет №", "/BaseFont /MinionCyr-Regular"},
      {0, 186, "\xc0\xfeuolas", "Ąžuolas", "/BaseFont /MinionWeb\n"},
      {0, 162, "\xddstanbul \xf0\xfc\xfe", "İstanbul ğüş", "/BaseFont /MinionWeb\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string path = test_folder("code-pages") + "/page.pdf";
    TestPage page;
    std::istringstream in(c.bytes);
    std::string w;
    uint16_t x = 300;
    std::vector<std::string> parts;
    while (in >> w) parts.push_back(w);
    // Words are 200 wide at steps of 250, which leaves a gap of 50 for the tool to see as a space.
    for (size_t i = 0; i < parts.size(); ++i, x += 250)
      page.word(parts[i], 500, x, x + 200, i + 1 == parts.size());
    // A bold word brings a second font into the file, whose text must come back too.
    page.word("Bold", 600, 300, 500, true, 1, 12, PDF_STYLE_BOLD);
    page.params.language = c.language;
    page.params.charset = c.charset;
    ASSERT_EQ(page.write(path, PDF_MODE_TEXT), 1);
    expect_valid(path);
    std::vector<std::string> expected = words(c.utf8);
    expected.push_back("Bold");
    EXPECT_EQ(words(pdftotext(path)), expected);
    std::string bytes = read_file(path);
    EXPECT_NE(bytes.find(c.base_font), std::string::npos);
    // The first case stays with the standard fonts, which bring none of these objects.
    if (c.charset != 0 || c.language != 0) {
      // Each code-page font brings its encoding, descriptor and widths as the next objects.
      size_t font = bytes.find("/FirstChar 32\n");
      ASSERT_NE(font, std::string::npos);
      EXPECT_NE(bytes.find("/Type /Encoding\n/BaseEncoding /WinAnsiEncoding\n/Differences ["),
                std::string::npos);
      EXPECT_NE(bytes.find("/Type /FontDescriptor"), std::string::npos);
      std::vector<std::string> content = content_streams(bytes);
      ASSERT_EQ(content.size(), 1u);
      // Compares two truths: the horizontal scaling operator must be absent for charset 204 and
      // present for the other code-page cases.
      EXPECT_EQ(c.charset == 204, content[0].find(" Tz ") == std::string::npos);
    }
  }
}

// Checks the content stream's operators literally, so a change of number format, spacing or
// drawing order fails here even if the page looks the same.
TEST(PdfWriterNewFile, StandardFontsScalingBaselinesUnderlinesAndTables) {
  std::string path = test_folder("content") + "/page.pdf";
  TestPage page(200);  // 200 dpi: 300-dpi units are 1.5 pixels
  page.word("Narrow", 400, 300, 600, false, 2, 12);
  // The baseline is five units lower than that of the word before, yet the check below expects
  // both words at 400.
  page.word("sans", 405, 650, 800, true, 0, 12, PDF_STYLE_BOLD | PDF_STYLE_ITALIC);
  page.word("Serif", 500, 300, 500, false, 1, 12, PDF_STYLE_UNDERLINE);
  page.word("under", 500, 560, 760, false, 1, 12, PDF_STYLE_UNDERLINE);
  page.word("lined", 500, 820, 1000, true, 1, 12, PDF_STYLE_UNDERLINE);
  page.word("Fixed", 600, 300, 500, true, 3, 10, PDF_STYLE_ITALIC);
  FormatPDFCellRecord cell{};
  cell.top_width = cell.right_width = cell.bottom_width = cell.left_width = 4;
  cell.top_present = cell.right_present = cell.bottom_present = cell.left_present = 1;
  cell.suppress = 2;  // no right side
  // Cell positions count from the table's corner: with the table at 300, a right edge of 400 is
  // drawn at 700.
  cell.left = 0;
  cell.top = 0;
  cell.right = 400;
  cell.bottom = 100;
  // The same cell with 0xFFFF as its left edge, which marks it as not placed.
  FormatPDFCellRecord unplaced = cell;
  unplaced.left = 0xFFFF;
  FormatPDFCellRecord cells[2] = {cell, unplaced};
  FormatPDFTableRecord table{cells, 2, 300, 1000, 700, 1100, 1, 2};
  page.doc.tables.InsertItem(table);
  ASSERT_EQ(page.write(path, PDF_MODE_TEXT), 1);
  expect_valid(path);
  // 2480 pixels at 200 dpi are 892.8 points and 3508 are 1262.88, both cut down.
  EXPECT_EQ(field(pdfinfo(path), "Page size").rfind("892 x 1262 pts", 0), 0u);
  EXPECT_EQ(words(pdftotext(path)),
            (std::vector<std::string>{"Narrow", "sans", "Serif", "under", "lined", "Fixed"}));

  std::string bytes = read_file(path);
  for (const char *font : {"/Helvetica\n", "/Helvetica-BoldOblique", "/Times-Roman", "/Courier-Oblique"})
    EXPECT_NE(bytes.find(std::string("/BaseFont ") + font), std::string::npos) << font;
  std::vector<std::string> content = content_streams(bytes);
  ASSERT_EQ(content.size(), 1u);
  const std::string &c = content[0];
  // Heights are subtracted from this because PDF counts y upwards: a baseline of 400 from the top
  // becomes 4862.
  const int H300 = 5262;  // 3508 pixels at 200 dpi
  // The factor 0.24 is 72 / 300 and turns 300-dpi units into points. The text matrix multiplies by
  // 4.16667, which is 300 / 72, so that the font size still counts in points.
  EXPECT_TRUE(in_order(c, {"q 0.24 0 0 0.24 0 0 cm BT 0 Tr ", "/F1 12 Tf 77 Tz ",
                           "4.16667 0 0 4.16667 300 " + std::to_string(H300 - 400) + " Tm (Narrow) Tj ",
                           "/F4 12 Tf 95 Tz ",
                           // the second word keeps the line's baseline
                           "4.16667 0 0 4.16667 650 " + std::to_string(H300 - 400) + " Tm (sans) Tj "}))
      << c;
  // The first and last occurrence are the same, so this scaling is written exactly once.
  EXPECT_EQ(c.find("77 Tz"), c.rfind("77 Tz"));
  // Underlines: one run over three consecutive words, continued from the first word's right edge.
  int uh = H300 - 500 - 4 - 2;
  // The height works out as 4756. The second and third line both start at 500, so the gaps between
  // the words are underlined as well.
  EXPECT_TRUE(in_order(c, {"ET Q q 0.24 0 0 0.24 0 0 cm 0 J [] 0 d 4 w ",
                           "300 " + std::to_string(uh) + " m 500 " + std::to_string(uh) + " l S ",
                           "500 " + std::to_string(uh) + " m 760 " + std::to_string(uh) + " l S ",
                           "500 " + std::to_string(uh) + " m 1000 " + std::to_string(uh) + " l S "}))
      << c;
  // Table: origin at the table's top in 300-dpi units; the right side is suppressed, so the top
  // is stroked and the bottom starts a new path; the unplaced cell draws nothing.
  int y0 = H300 - 1000;
  // These are 4262 and 4162, the table's top and the cell's bottom 100 units below it.
  std::string top = std::to_string(y0), bottom = std::to_string(y0 - 100);
  EXPECT_TRUE(in_order(c, {"2 w 300 " + top + " m 700 " + top + " l S 700 " + bottom + " m 300 " +
                               bottom + " l 300 " + top + " l S Q"}))
      << c;
  // The last graphics state saved is restored at the end.
  EXPECT_EQ(c.substr(c.size() - 2), " Q");
}

// Writes to one path three times: a text page with all groups, an image page that must have no
// outline, and a page with a code-page encoding. Each later file replaces the one before.
TEST(PdfWriterNewFile, OutlinesWithGroups) {
  // The outline's top item is the file name without its extension, so the parentheses test the
  // escaping there.
  std::string path = test_folder("outlines") + "/Report (final).pdf";
  TestPage page;
  fill_page(page);
  std::vector<uint8_t> jpeg = make_jpeg(200, 100);
  FormatPDFImageRecord image{};
  // At 300 dpi 300 and 900 become 72 and 216 points. From a page height of 841 the top at 240
  // points leaves 601 and the bottom at 312 leaves 529, the numbers in the destination checked
  // below.
  image.left = 300;
  image.top = 1000;
  image.right = 900;
  image.bottom = 1300;
  image.colour = 1;
  // The record points at the JPEG's bytes, so the vector must last through each write that uses
  // the record.
  image.data = jpeg.data();
  image.placement_width = 600;
  image.placement_height = 300;
  // The length counts bits, not bytes.
  image.length_bits = static_cast<int32_t>(jpeg.size() * 8);
  image.pixel_width = 200;
  image.pixel_height = 100;
  page.doc.images.InsertItem(image);
  // The same record twice, to get two items numbered 1 and 2.
  page.doc.images.InsertItem(image);
  FormatPDFTitleRecord title;
  title.text = "Head (1)";
  title.left = 300;
  title.top = 300;
  title.right = 1200;
  title.bottom = 360;
  page.doc.titles.InsertItem(title);
  FormatPDFTableRecord table{nullptr, 0, 300, 1500, 1200, 1800, 0, 0};
  page.doc.tables.InsertItem(table);
  page.params.images_present = 1;
  const uint32_t all = PDF_FLAG_BOOKMARKS | PDF_FLAG_GROUP_IMAGES | PDF_FLAG_GROUP_TABLES |
                       PDF_FLAG_GROUP_TITLES;
  ASSERT_EQ(page.write(path, PDF_MODE_TEXT, all), 1);
  // The page's parameters start as zero, so these values were stored there by the call.
  EXPECT_EQ(page.params.bookmarks, 1);
  EXPECT_EQ(page.params.group_titles, 1);
  expect_valid(path);
  EXPECT_EQ(words(pdftotext(path)), kPageWords);
  auto rows = image_rows(path);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], "200");
  EXPECT_EQ(rows[0][7], "jpeg");
  std::string json = outline_xml(path);
  // The nested "<outline>" parts check the levels: each group opens a list below the file's item
  // and closes it before the next group begins.
  EXPECT_TRUE(in_order(json, {">Report (final)</item>", "<outline>", ">Images</item>", "<outline>",
                              ">Image 1</item>", ">Image 2</item>", "</outline>", ">Titles</item>",
                              "<outline>", ">Head (1)</item>", "</outline>", ">Tables</item>",
                              "<outline>", ">Table 1</item>", "</outline>", "</outline>"}))
      << json;
  std::string bytes = read_file(path);
  EXPECT_NE(bytes.find("/Title (Report \\(final\\))"), std::string::npos);
  EXPECT_NE(bytes.find("/PageMode /UseOutlines"), std::string::npos);
  // Image 1: 300..900 x 1000..1300 pixels at 300 dpi.
  EXPECT_NE(bytes.find("/Dest [4 0 R /FitR 72 529 216 601]"), std::string::npos);

  // Mode 27 keeps no groups and, without a page item or bookmarks, writes no outlines at all.
  ImageSource source = g4_source(800, 600);
  TestPage image_page;
  image_page.doc.images.InsertItem(image);
  image_page.doc.titles.InsertItem(title);
  image_page.params.image_callback = image_callback;
  image_page.params.user_data = reinterpret_cast<intptr_t>(&source);
  // The flags are the same as before, so the mode alone accounts for the missing outline.
  ASSERT_EQ(image_page.write(path, PDF_MODE_IMAGE, all), 1);
  expect_valid(path);
  bytes = read_file(path);
  EXPECT_EQ(bytes.find("/Outlines"), std::string::npos);
  EXPECT_EQ(bytes.find("/Title"), std::string::npos);

  // A code-page encoding drops the Titles group.
  TestPage cyr;
  fill_page(cyr);
  cyr.doc.titles.InsertItem(title);
  // This language selects a code-page encoding just as a charset does.
  cyr.params.language = 25;
  ASSERT_EQ(cyr.write(path, PDF_MODE_TEXT, all), 1);
  expect_valid(path);
  json = outline_xml(path);
  // The file's own item stays, so it is the group that was dropped and not the whole outline.
  EXPECT_NE(json.find(">Report (final)</item>"), std::string::npos);
  EXPECT_EQ(json.find("Titles"), std::string::npos);
}

TEST(PdfWriterNewFile, Thumbnails) {
  std::string path = test_folder("thumbnails") + "/page.pdf";
  {
    ImageSource source = g4_source(1600, 800);
    TestPage page;
    fill_page(page);
    page.params.image_callback = image_callback;
    page.params.user_data = reinterpret_cast<intptr_t>(&source);
    ASSERT_EQ(page.write(path, PDF_MODE_IMAGE_TEXT, PDF_FLAG_THUMBNAILS), 1);
    // One call for the page image and one for the thumbnail.
    EXPECT_EQ(source.calls, 2);
    expect_valid(path);
    std::string bytes = read_file(path);
    // The thumbnail is object 7, so the page image that follows becomes object 8.
    EXPECT_NE(object_text(bytes, 4).find("/Thumb 7 0 R"), std::string::npos);
    std::string thumb = object_text(bytes, 7);
    // An eighth of 1600 x 800, the size that the callback reports for reduction 8.
    EXPECT_NE(thumb.find("/Width 200\n/Height 100\n/BitsPerComponent 1\n/ColorSpace "
                         "/DeviceGray\n/Filter /CCITTFaxDecode\n"),
              std::string::npos);
    EXPECT_NE(object_text(bytes, 4).find("/Im1 8 0 R"), std::string::npos);
    // The tool lists the images among a page's resources, and the thumbnail is not one of them.
    EXPECT_EQ(image_rows(path).size(), 1u);
  }
  {
    // A text page with no images of its own: the thumbnail is described by its own encoding.
    ImageSource source = jpeg_source(1600, 800);
    TestPage page;
    fill_page(page);
    page.params.image_callback = image_callback;
    page.params.user_data = reinterpret_cast<intptr_t>(&source);
    // Text mode draws no page image, so the callback is needed here for the thumbnail alone.
    ASSERT_EQ(page.write(path, PDF_MODE_TEXT, PDF_FLAG_THUMBNAILS), 1);
    expect_valid(path);
    std::string thumb = object_text(read_file(path), 7);
    EXPECT_NE(thumb.find("/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Filter /DCTDecode\n"),
              std::string::npos);
  }
}

// The source reports the same colour code for grey and colour JPEGs, so the grey must be
// recognised in some other way than by that code.
TEST(PdfWriterNewFile, GreyJpegPageIsDeclaredGrey) {
  std::string path = test_folder("grey_jpeg") + "/page.pdf";
  ImageSource source = jpeg_source(800, 600, 1);
  TestPage page;
  fill_page(page);
  page.params.image_callback = image_callback;
  page.params.user_data = reinterpret_cast<intptr_t>(&source);
  // Thumbnails are switched on so that the search for /DeviceRGB covers both images.
  ASSERT_EQ(page.write(path, PDF_MODE_IMAGE_TEXT, PDF_FLAG_THUMBNAILS), 1);
  expect_valid(path);
  const std::string bytes = read_file(path);
  EXPECT_EQ(bytes.find("/DeviceRGB"), std::string::npos);
  // Runs of blanks are squeezed to one, so that a row can be matched without knowing the column
  // widths.
  const std::string list = run_command("pdfimages -list '" + path + "' | tr -s ' '");
  EXPECT_NE(list.find(" 800 600 gray 1 8 jpeg "), std::string::npos) << list;
  EXPECT_EQ(list.find("rgb"), std::string::npos) << list;
}

TEST(PdfWriterNewFile, ShortAndEmptyPagesAreWritten) {
  std::string path = test_folder("short") + "/page.pdf";
  // No words at all: the sequence answers null at once, and a valid file must still result.
  TestPage empty;
  ASSERT_EQ(empty.write(path, PDF_MODE_TEXT), 1);
  expect_valid(path);
  TestPage one;
  one.word("x", 400, 300, 320, true);
  ASSERT_EQ(one.write(path, PDF_MODE_TEXT), 1);
  expect_valid(path);
  EXPECT_EQ(words(pdftotext(path)), std::vector<std::string>{"x"});
}

// Covers unsupported modes and a language, null arguments, a missing callback and a missing path,
// each with its own answer. The folder must be empty at the end.
TEST(PdfWriterNewFile, RefusedCallsWriteNothing) {
  std::string dir = test_folder("refused");
  std::string path = dir + "/page.pdf";
  struct Case {
    int32_t mode;
    uint8_t language;
  };
  for (Case c : {Case{24, 0}, Case{28, 0}, Case{PDF_MODE_TEXT, 8}}) {
    // Bookmarks live in state shared by the whole plug-in. One is added before the call to show
    // that even a refused call clears them, so they cannot get into the next file.
    pdf_bookmark_add("kept?", 0, 0);
    TestPage page;
    fill_page(page);
    page.params.language = c.language;
    EXPECT_EQ(page.write(path, c.mode), PDF_ERR_REFUSED);
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(pdf_plugin_state().bookmarks.count(), 0u);
  }
  EXPECT_EQ(Format_CreatePDF(nullptr, nullptr), PDF_ERR_REFUSED);
  TestPage no_callback;
  EXPECT_EQ(no_callback.write(path, PDF_MODE_IMAGE), PDF_ERR_IMAGE);
  TestPage no_path;
  // Calls the entry directly, because the fixture's write would set a path. The cursor and mode
  // must then be set by hand.
  no_path.params.text_items = &no_path.cursor;
  no_path.params.mode = PDF_MODE_TEXT;
  EXPECT_EQ(Format_CreatePDF(&no_path.doc, &no_path.params), PDF_ERR_OPEN);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);
}

// Delivers one good item and throws when asked for the next, so the error strikes in the middle of
// a page. The item is borrowed from the page and must outlive the sequence.
class ThrowingSequence final : public FormatPDFTextSequence {
 public:
  explicit ThrowingSequence(const FormatPDFTextItem *item) : item_(item) {}
  const FormatPDFTextItem *first() override { return item_; }
  const FormatPDFTextItem *next() override { throw EXFlatBuffer("SeeItem function", 0); }

 private:
  const FormatPDFTextItem *item_;
};

// Three faults raised inside the run, by an exception, a null font and an image without data, must
// come back as error codes. The file already at the path must survive each of them.
TEST(PdfWriterNewFile, FailuresInsideTheRunAreAnsweredAndLeaveTheOldFile) {
  std::string dir = test_folder("inner-failures");
  std::string path = dir + "/page.pdf";
  write_file(path, "previous contents");

  TestPage page;
  fill_page(page);
  // Points into the page's vector of items, so no word may be added to the page after this.
  ThrowingSequence throwing(&page.sequence.items[0]);
  // Replaces the page's own sequence, which write would otherwise read.
  page.cursor.sequences[0] = &throwing;
  EXPECT_EQ(page.write(path, PDF_MODE_TEXT), PDF_ERR_PAGES);

  TestPage no_font;
  // The returned reference is used at once to take the font away from the stored item.
  no_font.word("x", 400, 300, 320, true).font = nullptr;
  EXPECT_EQ(no_font.write(path, PDF_MODE_TEXT), PDF_ERR_PAGES);

  ImageSource broken;
  broken.full_width = broken.full_height = 8;
  broken.thumb_width = broken.thumb_height = 1;
  TestPage lying;
  lying.params.image_callback = [](intptr_t, int32_t *colour, void **data, int32_t *size,
                                   int32_t *h, int32_t *w, int32_t) -> int32_t {
    *colour = 0;
    *data = nullptr;
    *size = 100;  // bytes promised, none given
    *h = *w = 8;
    return 1;
  };
  EXPECT_EQ(lying.write(path, PDF_MODE_IMAGE), PDF_ERR_IMAGE);

  EXPECT_EQ(read_file(path), "previous contents");
  // One entry means the old file and nothing beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// Services whose writes fail once a budget of bytes is spent, or whose close reports a failure.
struct FailingServices {
  // Static, because the service table holds plain function pointers that have no object to keep a
  // budget in.
  static inline int64_t budget = 0;
  static inline bool fail_close = false;
  // A write that exceeds the budget stores the part that fits and returns its short count, as on a
  // full disk. With 5 bytes left, a write of 18 stores 5, and later writes store nothing until the
  // budget is set again.
  static size_t write(void *file, const void *data, size_t size) {
    if (static_cast<int64_t>(size) > budget) {
      size_t part = static_cast<size_t>(budget > 0 ? budget : 0);
      budget = 0;
      return pdf_posix_services()->write(file, data, part);
    }
    budget -= static_cast<int64_t>(size);
    return pdf_posix_services()->write(file, data, size);
  }
  // The real close runs first, so the file handle is released even when a failure is reported. The
  // failure is limited to closes that commit.
  static int close(void *file, int commit) {
    int r = pdf_posix_services()->close(file, commit);
    return fail_close && commit ? -1 : r;
  }
  // Starts from a copy of the working table, so the services not replaced keep functioning.
  static PDFServices table() {
    PDFServices s = *pdf_posix_services();
    s.write = write;
    s.close = close;
    return s;
  }
};

// Makes the write break off in each part of the file in turn. The earlier good file serves both as
// the target to protect and as the measure of where the parts begin.
TEST(PdfWriterNewFile, WriteFailuresNeverDamageTheTarget) {
  std::string dir = test_folder("write-failures");
  std::string path = dir + "/page.pdf";
  TestPage good;
  fill_page(good);
  ASSERT_EQ(good.write(path, PDF_MODE_TEXT), 1);
  const std::string before = read_file(path);
  const int64_t size = static_cast<int64_t>(before.size());
  // The line feed in front keeps the search from matching inside "startxref"; adding 1 steps over
  // it to the x.
  size_t xref_at = before.rfind("\nxref\n") + 1;
  size_t trailer_at = before.rfind("trailer\n");

  PDFServices failing = FailingServices::table();
  // The table is a local variable, so the services are set back before the test ends.
  pdf_set_services(&failing);
  struct Case {
    int64_t budget;
    bool fail_close;
    int expected;
  };
  // The budgets end inside the 18-byte header, among the objects, ten bytes into the table and ten
  // bytes into the trailer. The last is more than the whole file, so only the close can fail. This
  // works because each case writes the same page as the good file.
  for (Case c : {Case{5, false, PDF_ERR_HEADER}, Case{400, false, PDF_ERR_PAGES},
                 Case{static_cast<int64_t>(xref_at) + 10, false, PDF_ERR_XREF},
                 Case{static_cast<int64_t>(trailer_at) + 10, false, PDF_ERR_TRAILER},
                 Case{size + 1000, true, PDF_ERR_TRAILER}}) {
    // Set anew for each case, since the writes use it up.
    FailingServices::budget = c.budget;
    FailingServices::fail_close = c.fail_close;
    TestPage page;
    fill_page(page);
    EXPECT_EQ(page.write(path, PDF_MODE_TEXT), c.expected) << c.budget;
    EXPECT_EQ(read_file(path), before) << c.budget;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << c.budget;
  }
  // The services are shared by the whole program, so later tests would fail if these stayed in
  // place.
  pdf_set_services(nullptr);
  FailingServices::fail_close = false;
}

// Both files are written in one process. Each must hold its own copy of the font, so the writer
// may not remember from the first file that the font was already written.
TEST(PdfWriterNewFile, ASecondFileWritesItsFontsAgain) {
  std::string dir = test_folder("second-file");
  for (const char *name : {"/a.pdf", "/b.pdf"}) {
    TestPage page;
    page.word("\x8a\x9a", 500, 300, 500, true);
    page.params.charset = 238;
    ASSERT_EQ(page.write(dir + name, PDF_MODE_TEXT), 1);
    expect_valid(dir + name);
    EXPECT_NE(read_file(dir + name).find("/BaseFont /MinionWeb\n"), std::string::npos);
  }
}

}  // namespace
