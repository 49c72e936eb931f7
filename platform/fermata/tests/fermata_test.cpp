// libfermata's entry points driven in-process over a synthetic page: the page model, RTF read
// back by pandoc, appended pages, a foreign file left whole, PDF through the real libpdfsmith.so
// checked by qpdf and poppler, the page image under the text, and the refusals with their reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/output/images/region_encode.h"
#include "platform/fermata/format_api.h"
#include "platform/fermata/page_model.h"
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
  std::vector<uint16_t> words = {0x9600, 0x9B00, 0xA204, 100, 100, 2300, static_cast<uint16_t>(100 + 60 * lines.size())};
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
    for (uint16_t w : {0x9601, 0x9B01, 0xA204, 400, 1200, 1000, 1600, 0xA306, 400, 999, 1200, 999, 400, 1599})
      words.push_back(w);
  }
  std::vector<uint16_t> stream = {static_cast<uint16_t>(words.size()), static_cast<uint16_t>(words.size())};
  stream.insert(stream.end(), words.begin(), words.end());
  return stream;
}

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
             int graphics = 0, int charset = 0, const std::string &folder = QUILLORA_BINARY_DIR "/pdf/") {
    const int job = Format_InitAPI();
    EXPECT_GE(job, 1);
    auto set = [&](int n, intptr_t v) { EXPECT_EQ(Format_API_SetParam(job, n, v), 0); };
    set(100, 0);
    set(1, reinterpret_cast<intptr_t>(stream.data()));
    set(2, reinterpret_cast<intptr_t>(output.c_str()));
    set(3, kind);
    set(4, flags);
    set(5, 2480);
    set(6, 3508);
    set(7, 300);
    set(25, 300);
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

  std::string dir_;
};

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

TEST_F(Fermata, HtmlParsesWithItsWordsPicturesAndOneEnd) {
  const std::string out = dir_ + "/page.htm";
  g_group4 = false;
  // Retain mode with a picture: bold survives, the picture decodes at the zone's size.
  EXPECT_EQ(format(make_page({"Quick brown fox", "jumps <over>"}, true), FORMAT_KIND_HTML, out, 0, 0x11678, 1), 24);
  EXPECT_EQ(format(make_page({"Second page"}), FORMAT_KIND_HTML, out, 1, 0x1000), 10);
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
  EXPECT_EQ(check, "0 0 1 1 True Quick brown fox jumps <over> Second page\n");
  EXPECT_EQ(run("identify -format '%w %h %m' '" + out + ".0'"), "600 400 PNG");
  EXPECT_TRUE(g_reports.empty());
  // A foreign file is left whole.
  const std::string foreign = dir_ + "/notes.htm";
  std::ofstream(foreign) << "<p>mine</p>";
  EXPECT_LT(format(make_page({"Lost"}), FORMAT_KIND_HTML, foreign, 1, 0x1000), 0);
  EXPECT_EQ(run("cat '" + foreign + "'"), "<p>mine</p>");
}

}  // namespace
