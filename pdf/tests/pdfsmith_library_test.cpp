// libpdfsmith.so as the formatting library loads it: only the entry points are exported, and a
// page written through the loaded library passes the outside checks; the image-to-PDF entry
// points over image files made with libtiff and libjpeg.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <string>

#include "pdf/format_pdf.h"
#include "pdf/tests/pdf_test_support.h"

// Exercises the PDF library as a dynamically loaded file rather than as linked code. Plain tests
// compare its dynamic symbols with a fixed list and write a two-page document through
// Format_CreatePDF; a fixture then drives the FormatI2PDF entry points over image files it creates
// itself. Results are judged by outside programs such as qpdf, pdfinfo and pdfimages, so those
// must be installed. The pointer below lies outside the unnamed namespace so that code in other
// files can reach it; it must be set before a page is written and is valid only while the library
// stays loaded.
int (*pdf_create_entry)(FormatPDFDocument *, FormatPDFParams *) = nullptr;

namespace {

TEST(PdfsmithLibrary, ExportsOnlyItsEntryPoints) {
  std::string out = run_command("nm -D --defined-only '" PDFSMITH_LIBRARY "'");
  std::vector<std::string> exported;
  // nm prints an address, a type letter and a name per symbol; the prefix filter drops the first
  // two along with linker symbols such as _init. The _Z prefix catches C++ functions, and TIFF and
  // jpeg_ catch image library code that became visible.
  for (const std::string &w : words(out))
    if (w.rfind("Format", 0) == 0 || w.rfind("_Z", 0) == 0 || w.rfind("pdf_", 0) == 0 ||
        w.rfind("i2pdf", 0) == 0 || w.rfind("region_", 0) == 0 || w.rfind("bitmap_", 0) == 0 ||
        w.rfind("imaging_", 0) == 0 || w.rfind("TIFF", 0) == 0 || w.rfind("jpeg_", 0) == 0)
      exported.push_back(w);
  // Sorting is by byte value, so the expected list puts FormatI2PDF names before Format_ names:
  // 'I' is 0x49 and '_' is 0x5F.
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, (std::vector<std::string>{"FormatI2PDFAddBookmark", "FormatI2PDFInit", "FormatI2PDFProcess",
                                                "FormatI2PDFSetAppend", "FormatI2PDFSetBufferSize",
                                                "FormatI2PDFSetEndOfFile", "FormatI2PDFSetImage",
                                                "FormatI2PDFSetOutputFile", "FormatI2PDFSetParam",
                                                "Format_CreatePDF", "Format_PDF_DEBUG"}))
      << out;
}

TEST(PdfsmithLibrary, WritesAPageThroughTheLoadedLibrary) {
  // RTLD_NOW resolves every function reference at load, so a missing dependency fails here and not
  // in the middle of a page. RTLD_LOCAL keeps the library's symbols from satisfying references
  // elsewhere in the process.
  void *lib = dlopen(PDFSMITH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto debug = reinterpret_cast<int (*)()>(dlsym(lib, "Format_PDF_DEBUG"));
  pdf_create_entry =
      reinterpret_cast<int (*)(FormatPDFDocument *, FormatPDFParams *)>(dlsym(lib, "Format_CreatePDF"));
  ASSERT_NE(debug, nullptr);
  ASSERT_NE(pdf_create_entry, nullptr);
  EXPECT_EQ(debug(), 0);
  // This is the mangled form of pdf_plugin_state(), a C++ function without parameters; a null
  // answer shows that it cannot be looked up from outside.
  EXPECT_EQ(dlsym(lib, "_Z16pdf_plugin_statev"), nullptr);

  std::string path = test_folder("library") + "/page.pdf";
  // The first pass creates the file and the second appends to it, which is why the three words are
  // expected twice below.
  for (int32_t append : {0, 1}) {
    ImageSource source = g4_source(1700, 2200);
    TestPage page(200, 1700, 2200);
    page.line("loaded through dlopen", 500);
    page.params.image_callback = image_callback;
    // The callback receives the source as a plain integer, so the object must outlive the write;
    // being declared before the page in the same pass, it does.
    page.params.user_data = reinterpret_cast<intptr_t>(&source);
    ASSERT_EQ(page.write(path, PDF_MODE_IMAGE_TEXT, PDF_FLAG_BOOKMARKS | PDF_FLAG_THUMBNAILS, append),
              1);
  }
  int status = 0;
  std::string check = run_command("qpdf --check '" + path + "'", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(words(pdftotext(path)),
            (std::vector<std::string>{"loaded", "through", "dlopen", "loaded", "through", "dlopen"}));
  // The page size follows from pixels and resolution: 1700 / 200 x 72 = 612 and 2200 / 200 x 72 =
  // 792.
  EXPECT_NE(run_command("pdfinfo '" + path + "'").find("612 x 792 pts"), std::string::npos);
  // Cleared before dlclose so that no pointer into an unloaded library is left behind.
  pdf_create_entry = nullptr;
  dlclose(lib);
}

// The image-to-PDF family through the loaded library.
class ImageToPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = dlopen(PDFSMITH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // A fatal failure in SetUp skips the test body but still runs TearDown, hence the null check
    // there.
    ASSERT_NE(lib_, nullptr) << dlerror();
    bind(init_, "FormatI2PDFInit");
    bind(buffer_size_, "FormatI2PDFSetBufferSize");
    bind(end_of_file_, "FormatI2PDFSetEndOfFile");
    bind(image_, "FormatI2PDFSetImage");
    bind(output_, "FormatI2PDFSetOutputFile");
    bind(append_, "FormatI2PDFSetAppend");
    bind(param_, "FormatI2PDFSetParam");
    bind(bookmark_, "FormatI2PDFAddBookmark");
    bind(process_, "FormatI2PDFProcess");
    // A folder of each test's own: ctest runs the tests of this fixture at the same time.
    dir_ = test_folder(std::string("image_to_pdf-") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    if (lib_ != nullptr) dlclose(lib_);
  }
  // F is deduced from the field, so the signature declared there is the one used for the call.
  // dlsym knows nothing of types: a field must be kept in step with the library's function by
  // hand.
  template <typename F>
  void bind(F &f, const char *name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    ASSERT_NE(f, nullptr) << name;
  }
  // A 1-bit TIFF, Group 4, with bars; black_first stores it with 0 = black.
  std::string bilevel_tiff(const std::string &name, int width, int height, int dpi, bool black_first) {
    const std::string path = dir_ + "/" + name;
    TIFF *t = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, black_first ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    // The whole image goes into a single strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    // Rows are padded to whole bytes: 2480 pixels take 310 bytes.
    std::vector<uint8_t> row((width + 7) / 8);
    for (int y = 0; y < height; ++y) {
      for (size_t i = 0; i < row.size(); ++i) {
        // Bars are 40 rows high and repeat every 120 rows, so rows 40 to 79 and 160 to 199 carry
        // ink. Every fifth byte stays white, which breaks each bar into blocks.
        const bool ink = (y / 40) % 3 == 1 && i % 5 != 0;  // 1 = black
        // The bits are inverted together with the photometric tag, so both variants show the same
        // picture: ink is 0xFF when white is 0, and 0x00 when black is 0.
        row[i] = static_cast<uint8_t>(ink != black_first ? 0xFF : 0x00);
      }
      TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
    return path;
  }
  // Starts every page with a new Init and hands back the result of Process unchecked, leaving the
  // caller to assert it.
  int page(const std::string &image, const std::string &out, int append) {
    EXPECT_EQ(init_(), 1);
    EXPECT_EQ(image_(image.c_str()), 1);
    EXPECT_EQ(output_(out.c_str()), 1);
    EXPECT_EQ(append_(append), 1);
    return process_();
  }
  // Squeezing runs of blanks lets the tests search for neighbouring columns with single spaces
  // between them.
  std::string images(const std::string &pdf) { return run_command("pdfimages -list '" + pdf + "' | tr -s ' '"); }

  void *lib_ = nullptr;
  std::string dir_;
  int (*init_)() = nullptr;
  int (*buffer_size_)(int) = nullptr;
  int (*end_of_file_)(int) = nullptr;
  int (*image_)(const char *) = nullptr;
  int (*output_)(const char *) = nullptr;
  int (*append_)(int) = nullptr;
  int (*param_)(int, int) = nullptr;
  int (*bookmark_)(const char *, int, int) = nullptr;
  int (*process_)() = nullptr;
};

TEST_F(ImageToPdf, GroupFourPageAtItsResolutionAndGreyJpeg) {
  const std::string a4 = bilevel_tiff("a4.tif", 2480, 3508, 300, false);
  const std::string pdf = dir_ + "/a4.pdf";
  ASSERT_EQ(page(a4, pdf, 0), 1);
  int status = 0;
  run_command("qpdf --check '" + pdf + "'", &status);
  EXPECT_EQ(status, 0);
  // Fractions of a point are dropped, not rounded: 3508 x 72 / 300 = 841.92 gives 841.
  EXPECT_NE(run_command("pdfinfo '" + pdf + "' | tr -s ' '").find("Page size: 595 x 841 pts"), std::string::npos);
  std::string list = images(pdf);
  // The columns read width, height, colour, components, bits and encoding, so this also shows that
  // the image is still fax-coded in the PDF.
  EXPECT_NE(list.find(" 2480 3508 gray 1 1 ccitt "), std::string::npos) << list;

  const std::string small = bilevel_tiff("a4_200.tif", 2480, 3508, 200, false);
  ASSERT_EQ(page(small, dir_ + "/a4_200.pdf", 0), 1);
  EXPECT_NE(run_command("pdfinfo '" + dir_ + "/a4_200.pdf' | tr -s ' '").find("Page size: 892 x 1262 pts"),
            std::string::npos);

  // A JPEG without a resolution: a grey image on a 300-dpi page.
  const std::vector<uint8_t> jpeg = make_jpeg(600, 300, 1);
  write_file(dir_ + "/grey.jpg", std::string(jpeg.begin(), jpeg.end()));
  ASSERT_EQ(page(dir_ + "/grey.jpg", dir_ + "/grey.pdf", 0), 1);
  list = images(dir_ + "/grey.pdf");
  EXPECT_NE(list.find(" 600 300 gray 1 8 jpeg "), std::string::npos) << list;
  EXPECT_NE(run_command("pdfinfo '" + dir_ + "/grey.pdf' | tr -s ' '").find("Page size: 144 x 72 pts"),
            std::string::npos);
}

TEST_F(ImageToPdf, BlackFirstEqualsWhiteFirstAndAppendingKeepsThePrefix) {
  const std::string white = bilevel_tiff("white.tif", 400, 300, 100, false);
  const std::string black = bilevel_tiff("black.tif", 400, 300, 100, true);
  ASSERT_EQ(page(white, dir_ + "/white.pdf", 0), 1);
  ASSERT_EQ(page(black, dir_ + "/black.pdf", 0), 1);
  // The rendered pixels are compared, since the two TIFF files store opposite bits.
  const std::string a = run_command("pdftoppm -r 50 -gray '" + dir_ + "/white.pdf' | md5sum");
  const std::string b = run_command("pdftoppm -r 50 -gray '" + dir_ + "/black.pdf' | md5sum");
  EXPECT_EQ(a, b);

  const std::string first = read_file(dir_ + "/white.pdf");
  ASSERT_EQ(bookmark_("Second page", 0, 1), 1);
  ASSERT_EQ(page(black, dir_ + "/white.pdf", 1), 1);
  const std::string both = read_file(dir_ + "/white.pdf");
  // Appending must leave the earlier bytes untouched and put everything new after them.
  EXPECT_EQ(both.substr(0, first.size()), first);
  int status = 0;
  run_command("qpdf --check '" + dir_ + "/white.pdf'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(run_command("pdfinfo '" + dir_ + "/white.pdf' | tr -s ' '").find("Pages: 2"), std::string::npos);
}

TEST_F(ImageToPdf, SettersBeforeInitAfterTheLastPageAndRefusals) {
  const std::string image = bilevel_tiff("page.tif", 200, 100, 100, false);
  ASSERT_EQ(init_(), 1);
  // The setter answers the previous value: 40 is in force after Init, and the second call gets
  // back the 10 just set.
  EXPECT_EQ(buffer_size_(10), 40);
  EXPECT_EQ(buffer_size_(40), 10);
  EXPECT_EQ(param_(3, 2), 0);
  EXPECT_EQ(param_(1, 2), 1);
  // An image that cannot be loaded: -2 and no file.
  EXPECT_EQ(image_((dir_ + "/missing.tif").c_str()), 1);
  EXPECT_EQ(output_((dir_ + "/none.pdf").c_str()), 1);
  EXPECT_EQ(process_(), PDF_ERR_IMAGE);
  EXPECT_FALSE(file_exists(dir_ + "/none.pdf"));
  write_file(dir_ + "/bad.tif", "II*\0garbage");
  // No new Init comes before this call, so a failed Process keeps the settings and the output
  // path.
  EXPECT_EQ(image_((dir_ + "/bad.tif").c_str()), 1);
  EXPECT_EQ(process_(), PDF_ERR_IMAGE);
  // The last page releases the settings: every setter answers 0 until the next Init.
  EXPECT_EQ(image_(image.c_str()), 1);
  EXPECT_EQ(output_((dir_ + "/last.pdf").c_str()), 1);
  EXPECT_EQ(end_of_file_(1), 1);
  EXPECT_EQ(process_(), 1);
  // Before the release this setter answered the old size, so 0 here marks the missing settings.
  EXPECT_EQ(buffer_size_(10), 0);
  EXPECT_EQ(end_of_file_(1), 0);
  EXPECT_EQ(image_(image.c_str()), 0);
  EXPECT_EQ(output_("x.pdf"), 0);
  EXPECT_EQ(append_(1), 0);
  EXPECT_EQ(param_(1, 2), 0);
  EXPECT_EQ(process_(), 0);
  EXPECT_NE(read_file(dir_ + "/last.pdf").find("/FitH"), std::string::npos);  // fitted to the width
}

}  // namespace
