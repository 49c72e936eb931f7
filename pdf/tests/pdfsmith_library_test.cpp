// libpdfsmith.so as the formatting library loads it: only the entry points are exported, and a
// page written through the loaded library passes the outside checks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "pdf/format_pdf.h"
#include "pdf/tests/pdf_test_support.h"

int (*pdf_create_entry)(FormatPDFDocument *, FormatPDFParams *) = nullptr;

namespace {

TEST(PdfsmithLibrary, ExportsOnlyItsEntryPoints) {
  std::string out = run_command("nm -D --defined-only '" PDFSMITH_LIBRARY "'");
  std::vector<std::string> exported;
  for (const std::string &w : words(out))
    if (w.rfind("Format_", 0) == 0 || w.rfind("_Z", 0) == 0 || w.rfind("pdf_", 0) == 0)
      exported.push_back(w);
  EXPECT_EQ(exported, (std::vector<std::string>{"Format_CreatePDF", "Format_PDF_DEBUG"})) << out;
}

TEST(PdfsmithLibrary, WritesAPageThroughTheLoadedLibrary) {
  void *lib = dlopen(PDFSMITH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto debug = reinterpret_cast<int (*)()>(dlsym(lib, "Format_PDF_DEBUG"));
  pdf_create_entry =
      reinterpret_cast<int (*)(FormatPDFDocument *, FormatPDFParams *)>(dlsym(lib, "Format_CreatePDF"));
  ASSERT_NE(debug, nullptr);
  ASSERT_NE(pdf_create_entry, nullptr);
  EXPECT_EQ(debug(), 0);
  EXPECT_EQ(dlsym(lib, "_Z16pdf_plugin_statev"), nullptr);

  std::string path = test_folder("library") + "/page.pdf";
  for (int32_t append : {0, 1}) {
    ImageSource source = g4_source(1700, 2200);
    TestPage page(200, 1700, 2200);
    page.line("loaded through dlopen", 500);
    page.params.image_callback = image_callback;
    page.params.user_data = reinterpret_cast<intptr_t>(&source);
    ASSERT_EQ(page.write(path, PDF_MODE_IMAGE_TEXT, PDF_FLAG_BOOKMARKS | PDF_FLAG_THUMBNAILS, append),
              1);
  }
  int status = 0;
  std::string check = run_command("qpdf --check '" + path + "'", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(words(pdftotext(path)),
            (std::vector<std::string>{"loaded", "through", "dlopen", "loaded", "through", "dlopen"}));
  EXPECT_NE(run_command("pdfinfo '" + path + "'").find("612 x 792 pts"), std::string::npos);
  pdf_create_entry = nullptr;
  dlclose(lib);
}

}  // namespace
