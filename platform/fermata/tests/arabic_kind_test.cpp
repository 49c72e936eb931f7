// Tests of the library's Arabic path in-process, with the Arabic add-on's own gates: plain text
// in code page 1256, RTF and HTML documents of right-to-left paragraphs, pages appended, a foreign
// file left untouched, graphic windows writing nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fermata/format_api.h"
#include "tests/support/test_files.h"

namespace {

using quillora_test::slurp;

std::vector<int> g_reports;
int report(int, int, int code) {
  g_reports.push_back(code);
  return 0;
}

class ArabicKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OMP_THREAD_LIMIT", "1", 0);  // one Tesseract thread, as in CI, set before it loads
    dir_ = quillora_test::make_temp_folder("quillora-arabic-kind");
    ASSERT_FALSE(dir_.empty());
    addon_ = dlopen(QUILLORA_ADDON_DIR "libopaocr32.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(addon_, nullptr) << dlerror();
    g_reports.clear();
  }
  void TearDown() override {
    if (addon_ != nullptr) dlclose(addon_);
    quillora_test::remove_temp_folder(dir_);
  }
  // One page of windows {text (code page 1256) or null for a graphic window}; Write's answer.
  // With a window callback, graphics are on and a graphic window is window 7.
  int page(int kind, const std::string &file, int append, const std::vector<const char *> &texts,
           FormatWindowByIndexFn window_by_index = nullptr) {
    const int job = Format_InitAPI();
    auto set = [&](int number, intptr_t value) { Format_API_SetParam(job, number, value); };
    set(FORMAT_PARAM_PATH, 1);
    set(FORMAT_PARAM_KIND, kind);
    set(FORMAT_PARAM_OUTPUT, reinterpret_cast<intptr_t>(file.c_str()));
    set(FORMAT_PARAM_APPEND, append);
    set(FORMAT_PARAM_ERROR, reinterpret_cast<intptr_t>(report));
    set(FORMAT_PARAM_GATE_RTF, reinterpret_cast<intptr_t>(dlsym(addon_, "AOCRGatesToRtf")));
    set(FORMAT_PARAM_GATE_HTM, reinterpret_cast<intptr_t>(dlsym(addon_, "AOCRGatesToHtm")));
    set(FORMAT_PARAM_GATE_TXT, reinterpret_cast<intptr_t>(dlsym(addon_, "AOCRGatesToTxt")));
    if (window_by_index != nullptr) {
      set(FORMAT_PARAM_GRAPHICS, 1);
      set(FORMAT_PARAM_WINDOW_BY_INDEX, reinterpret_cast<intptr_t>(window_by_index));
    }
    for (const char *text : texts) {
      std::string copy = text != nullptr ? text : "";
      set(FORMAT_PARAM_ENTRY_TEXT, reinterpret_cast<intptr_t>(text != nullptr ? copy.data() : nullptr));
      set(FORMAT_PARAM_ENTRY_LENGTH, static_cast<intptr_t>(copy.size()));
      set(FORMAT_PARAM_ENTRY_KIND, text != nullptr ? 0 : 1);
      set(FORMAT_PARAM_ENTRY_WINDOW, text != nullptr ? -1 : 7);
      Format_API_Process(job);
      copy.assign(copy.size(), '#');  // the library copied the text
    }
    const int r = Format_API_Write(job);
    Format_CloseAPI(job);
    return r;
  }
  std::string utf8(const std::string &file, const char *from) {
    std::string out;
    FILE *p = popen(("iconv -f " + std::string(from) + " -t UTF-8 '" + file + "'").c_str(), "r");
    char buffer[4096];
    size_t n;
    while (p != nullptr && (n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    if (p != nullptr) pclose(p);
    return out;
  }
  std::string dir_;
  void *addon_ = nullptr;
};

// A window picture: three bytes of "JPEG" for window 7, nothing for any other.
int g_asked_window = -1;
int jpeg_of_window(intptr_t, int index, int32_t *kind, void **data, int32_t *size, int32_t *height, int32_t *width) {
  static char bytes[] = "abc";
  g_asked_window = index;
  if (index != 7) return -1;
  *kind = 3, *data = bytes, *size = 3, *height = 1, *width = 8;
  return 1;
}

// "كتاب" and "جديد" in code page 1256.
const char kBook[] = "\xDF\xCA\xC7\xC8\r\n";
const char kNew[] = "\xCC\xCF\xED\xCF\r\n";

TEST_F(ArabicKindTest, PlainTextIsTheWindowsTextsAppendedPageAfterPage) {
  const std::string file = dir_ + "/out.txt";
  EXPECT_EQ(page(FORMAT_KIND_TEXT, file, 0, {kBook, nullptr, kNew}), 12);
  EXPECT_EQ(page(FORMAT_KIND_TEXT, file, 1, {kNew}), 6);
  EXPECT_EQ(utf8(file, "CP1256"), "كتاب\r\n\r\nجديد\r\n\r\nجديد\r\n");
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ArabicKindTest, RtfAndHtmlHoldOneRightToLeftParagraphAWindowAndAppend) {
  struct Case { int kind; const char *name, *paragraph, *tail; } cases[] = {
      {FORMAT_KIND_RTF, "out.rtf", "\\rtlpar", "}\n"},
      {FORMAT_KIND_RTF_OTHER, "other.rtf", "\\rtlpar", "}\n"},
      {FORMAT_KIND_HTML, "out.htm", "dir=\"rtl\"", "</body></html>\n"},
  };
  for (const Case &c : cases) {
    const std::string file = dir_ + "/" + c.name;
    ASSERT_EQ(page(c.kind, file, 0, {kBook, nullptr}), 6) << c.name;
    ASSERT_EQ(page(c.kind, file, 1, {kNew, kBook}), 12) << c.name;
    const std::string doc = slurp(file);
    size_t paragraphs = 0;
    for (size_t at = doc.find(c.paragraph); at != std::string::npos; at = doc.find(c.paragraph, at + 1)) ++paragraphs;
    EXPECT_EQ(paragraphs, 3u) << c.name;
    EXPECT_EQ(doc.substr(doc.size() - std::string(c.tail).size()), c.tail) << c.name;
    if (c.kind == FORMAT_KIND_HTML) {
      EXPECT_NE(doc.find("<p dir=\"rtl\">كتاب<br>\n</p>"), std::string::npos);
      EXPECT_EQ(doc.find("<html>", doc.find("<html>") + 1), std::string::npos);  // one document
    } else {
      EXPECT_NE(doc.find("\\ansicpg1256"), std::string::npos);
      EXPECT_NE(doc.find("\\'df\\'ca\\'c7\\'c8\\par"), std::string::npos);
      EXPECT_EQ(doc.find("{\\rtf1", 1), std::string::npos);
    }
  }
  // A foreign file is never appended to.
  const std::string foreign = dir_ + "/notes.rtf";
  std::ofstream(foreign) << "my notes";
  EXPECT_LT(page(FORMAT_KIND_RTF, foreign, 1, {kBook}), 0);
  EXPECT_EQ(slurp(foreign), "my notes");
  EXPECT_EQ(g_reports, std::vector<int>{FORMAT_ERROR_APPEND});
  // A kind without an Arabic writer reports.
  EXPECT_LT(page(FORMAT_KIND_PDF_TEXT, dir_ + "/out.pdf", 0, {kBook}), 0);
}

TEST_F(ArabicKindTest, HtmlGraphicWindowsBecomeTheirPicturesWithGraphicsOn) {
  const std::string file = dir_ + "/pictures.htm";
  ASSERT_EQ(page(FORMAT_KIND_HTML, file, 0, {kBook, nullptr}, jpeg_of_window), 6);
  EXPECT_EQ(g_asked_window, 7);
  const std::string doc = slurp(file);
  EXPECT_NE(doc.find("<p><img src=\"data:image/jpeg;base64,YWJj\" alt=\"\"></p>"), std::string::npos) << doc;
  EXPECT_LT(doc.find("كتاب"), doc.find("<img"));  // in the windows' order
  // Without graphics the graphic window writes nothing.
  ASSERT_EQ(page(FORMAT_KIND_HTML, dir_ + "/plain.htm", 0, {kBook, nullptr}), 6);
  EXPECT_EQ(slurp(dir_ + "/plain.htm").find("<img"), std::string::npos);
}

}  // namespace
