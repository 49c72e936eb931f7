// Tests of the two add-ons through their entry points: rendered Arabic and Hebrew lines read back
// in their code pages, the strips and bitmaps they are given, a missing model, exactly the
// exported names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/addons/addon_api.h"

namespace {

// Runs a shell command and collects its standard output. A failed start and a command that prints
// nothing both give an empty string, and the exit status is dropped, so a caller notices trouble
// only by comparing the text.
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// Converts with the iconv program rather than the add-on's own functions, so the expected text is
// checked independently of the code under test.
std::string in_utf8(const std::string &bytes, const char *code_page, const std::string &folder) {
  const std::string file = folder + "/bytes";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before iconv opens it.
  std::ofstream(file, std::ios::binary) << bytes;
  return run("iconv -f " + std::string(code_page) + " -t UTF-8 '" + file + "'");
}

// A bilevel image (rows top-down, 1 = black) of a line shaped by hb-view at about 300 dpi.
struct Bitmap {
  // The stride is in bytes and padded to whole bytes only; read_arabic and dib_of widen it to
  // four. A width of 0 marks a failed rendering.
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> rows;
};

// The text goes through a file, so it needs no shell quoting. If either program fails, the empty
// Bitmap comes back and the tests stop on its zero width.
Bitmap render(const std::string &font, const std::string &text, const std::string &folder) {
  const std::string png = folder + "/line.png", pbm = folder + "/line.pbm";
  std::ofstream(folder + "/text") << text;
  const std::string command = "hb-view --font-file=/usr/share/fonts/truetype/noto/" + font +
                              " --font-size=64 --margin=40 -O png -o '" + png + "' --text-file='" + folder +
                              "/text' && convert '" + png + "' -threshold 50% '" + pbm + "'";
  Bitmap b;
  if (std::system(command.c_str()) != 0) return b;
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  in >> magic >> b.width >> b.height;
  // Exactly one whitespace byte separates the PBM header from the pixels; skipping more could
  // swallow pixel bytes that look like blanks.
  in.get();
  b.stride = (b.width + 7) / 8;
  b.rows.resize(static_cast<size_t>(b.stride) * b.height);
  in.read(reinterpret_cast<char *>(b.rows.data()), static_cast<std::streamsize>(b.rows.size()));
  return b;
}

// Each test opens both libraries and gets its own folder. The add-ons keep their page in a global,
// so the helpers run the whole sequence of calls, from handing over the image to releasing it.
class AddOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OMP_THREAD_LIMIT", "1", 0);  // one Tesseract thread, as in CI, set before it loads
    dir_ = quillora_test::make_temp_folder("quillora-addons");
    ASSERT_FALSE(dir_.empty());
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. The directory
    // macro is joined to the name as a literal, so it must end in a slash.
    arabic_ = dlopen(QUILLORA_ADDON_DIR "libopaocr32.so", RTLD_NOW | RTLD_LOCAL);
    hebrew_ = dlopen(QUILLORA_ADDON_DIR "libocr.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(arabic_, nullptr) << dlerror();
    ASSERT_NE(hebrew_, nullptr) << dlerror();
  }
  void TearDown() override {
    // The environment belongs to the whole process: left set, the empty model folder of the
    // missing-model test would break the tests after it.
    unsetenv("TESSDATA_PREFIX");
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so a handle may still be
    // null.
    if (arabic_ != nullptr) dlclose(arabic_);
    if (hebrew_ != nullptr) dlclose(hebrew_);
    quillora_test::remove_temp_folder(dir_);
  }
  // F comes from decltype of the declaration in addon_api.h, so calls are type-checked although
  // the function is found by name at run time.
  template <typename F>
  F *entry(void *library, const char *name) {
    return reinterpret_cast<F *>(dlsym(library, name));
  }
  // The Arabic add-on's reading of a bitmap sent as the program sends it.
  int read_arabic(const Bitmap &b, std::string &text) {
    AOCRInitRecord init = {};
    init.size = sizeof init;
    init.reject = '~';
    if (entry<decltype(AOCRInit)>(arabic_, "AOCRInit")(&init) != 0) return -1;
    // AOCRSetup takes only widths that are multiples of 32 bits: a stride of 6 bytes becomes 8, or
    // 64 bits.
    const int row_bytes = (b.stride + 3) / 4 * 4;
    // Whole strips only: a height of 130 becomes 160, sent as five strips.
    const uint32_t rounded = static_cast<uint32_t>((b.height + 31) / 32 * 32);
    AOCRSetupRecord setup = {16, static_cast<uint32_t>(row_bytes) * 8, rounded, 0};
    if (entry<decltype(AOCRSetup)>(arabic_, "AOCRSetup")(&setup) != 0) return -2;
    std::vector<uint8_t> strip(32 * static_cast<size_t>(row_bytes));
    for (int start = 0; start < b.height; start += 32) {
      // Resetting to white keeps rows of the previous strip out of a partly filled last one, and
      // leaves the padding at the right white.
      std::fill(strip.begin(), strip.end(), 0xFF);
      // Rows are sent from the bottom up. With a height of 130, the first strip starts with row
      // 129, and the last holds rows 1 and 0 followed by 30 white rows. The bits are inverted
      // because the add-on takes 1 as white.
      for (int row = 0; row < 32 && start + row < b.height; ++row)
        for (int x = 0; x < b.stride; ++x)
          strip[row * row_bytes + x] = static_cast<uint8_t>(~b.rows[(b.height - 1 - (start + row)) * b.stride + x]);
      if (entry<decltype(AOCRAddStrip)>(arabic_, "AOCRAddStrip")(strip.data()) != 0) return -3;
    }
    char *out = nullptr;
    int32_t length = 0, unused = 0;
    const int r = entry<decltype(AOCRRecognize)>(arabic_, "AOCRRecognize")(&out, &length, &unused);
    if (out != nullptr) text.assign(out, static_cast<size_t>(length));
    // AOCRRecognize hands over a malloc block that the caller must free; on failure the pointer is
    // null, which free accepts.
    std::free(out);
    entry<decltype(AOCRClose)>(arabic_, "AOCRClose")();
    return r;
  }
  // A device-independent bitmap of the image: palette entry `black` is black.
  static std::vector<uint8_t> dib_of(const Bitmap &b, int black) {
    const size_t stride = (static_cast<size_t>(b.width) + 31) / 32 * 4;
    // 48 is the 40-byte header plus two palette entries of 4 bytes; the rows follow directly.
    std::vector<uint8_t> dib(48 + stride * b.height, 0);
    // Copies in host byte order, while read_dib reads little-endian, so this needs a little-endian
    // machine.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put32(0, 40), put32(4, b.width), put32(8, b.height);
    dib[12] = 1, dib[14] = 1;
    // Whitens the entry that is not black: bytes 44 to 46 for black 0, bytes 40 to 42 for black 1.
    // The other entry stays zero.
    std::memset(&dib[40 + 4 * (1 - black)], 0xFF, 3);
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.stride; ++x) {
        const uint8_t ink = b.rows[y * b.stride + x];
        // The positive height declares a bottom-up bitmap, so row 0 goes last. Ink bits are 1,
        // which already selects entry 1; when entry 0 is black they are inverted.
        dib[48 + (b.height - 1 - y) * stride + x] = black == 1 ? ink : static_cast<uint8_t>(~ink);
      }
    return dib;
  }
  int read_hebrew(const std::vector<uint8_t> &dib, int width, int height, std::string &text) {
    if (entry<decltype(K_GiveBitnmap)>(hebrew_, "K_GiveBitnmap")(dib.data(), dib.size(), 300, 300) != 0) return -1;
    // The rectangle's right and bottom are inclusive, hence the minus one.
    const int r = entry<decltype(K_DoOcr)>(hebrew_, "K_DoOcr")(KRect{0, 0, width - 1, height - 1}, 0);
    const int size = entry<decltype(K_GetSizeofText)>(hebrew_, "K_GetSizeofText")();
    std::vector<char> buffer(static_cast<size_t>(size) + 2, 0);
    // The limit counts the terminating zero, the answer does not: size + 1 lets the whole text
    // through.
    const int got = entry<decltype(K_GetOcrText)>(hebrew_, "K_GetOcrText")(buffer.data(), size + 1);
    text.assign(buffer.data(), static_cast<size_t>(got));
    // This resets the page and its text, so it must follow the copy above.
    entry<decltype(K_FreeOCR)>(hebrew_, "K_FreeOCR")(1);
    return r;
  }

  std::string dir_;
  void *arabic_ = nullptr;
  void *hebrew_ = nullptr;
};

TEST_F(AddOnTest, ArabicLinesComeBackInCodePage1256ThroughTheStripsAndTheGates) {
  const Bitmap b = render("NotoNaskhArabic-Regular.ttf", "مرحبا بالعالم", dir_);
  ASSERT_GT(b.width, 0);
  std::string text;
  ASSERT_EQ(read_arabic(b, text), 0);
  EXPECT_EQ(in_utf8(text, "CP1256", dir_), "مرحبا بالعالم\r\n");
  char out[512];
  const int txt = entry<decltype(AOCRGatesToTxt)>(arabic_, "AOCRGatesToTxt")(text.data(), static_cast<int>(text.size()), out, sizeof out);
  // The gates write no terminator, so the string is built from the answered length.
  EXPECT_EQ(std::string(out, txt), text);
  const int rtf = entry<decltype(AOCRGatesToRtf)>(arabic_, "AOCRGatesToRtf")(text.data(), static_cast<int>(text.size()), out, sizeof out);
  EXPECT_EQ(std::string(out, rtf).substr(0, 4), "\\'e3");  // meem in code page 1256
  // The gate drops the CR before a line feed and writes the five characters compared here for the
  // line feed itself.
  EXPECT_EQ(std::string(out, rtf).substr(rtf - 5), "\\par\n");
  const int htm = entry<decltype(AOCRGatesToHtm)>(arabic_, "AOCRGatesToHtm")(text.data(), static_cast<int>(text.size()), out, sizeof out);
  EXPECT_EQ(std::string(out, htm), "مرحبا بالعالم<br>\n");
  // A gate asked with too little room answers the room it needs and writes no more.
  out[3] = 'x';
  EXPECT_EQ(entry<decltype(AOCRGatesToHtm)>(arabic_, "AOCRGatesToHtm")(text.data(), static_cast<int>(text.size()), out, 3), htm);
  EXPECT_EQ(out[3], 'x');
}

TEST_F(AddOnTest, HebrewLinesComeBackInCodePage1255WhateverThePaletteOrder) {
  const Bitmap b = render("NotoSansHebrew-Regular.ttf", "שלום עולם", dir_);
  ASSERT_GT(b.width, 0);
  for (int black : {0, 1}) {
    std::string text;
    ASSERT_EQ(read_hebrew(dib_of(b, black), b.width, b.height, text), 0) << black;
    // A single line also ends its paragraph, so CR LF is expected and not CR CR LF.
    EXPECT_EQ(in_utf8(text, "CP1255", dir_), "שלום עולם\r\n") << black;
  }
}

TEST_F(AddOnTest, BadBitmapsAndStripsAreRefused) {
  Bitmap b;
  b.width = 40, b.height = 20, b.stride = 5;
  b.rows.assign(100, 0);
  // Rows of 40 pixels take 8 bytes here, so the block is 48 + 20 * 8 = 208 bytes. One byte less
  // leaves room for 19 whole rows, which the first case relies on.
  const std::vector<uint8_t> good = dib_of(b, 0);
  struct Case { const char *what; size_t offset; uint32_t value; size_t size; } cases[] = {
      {"rows past the block", 0, 40, good.size() - 1},
      {"8 bits a pixel", 14, 8, good.size()},
      {"compressed", 16, 1, good.size()},
      {"no width", 4, 0, good.size()},
      {"header past the block", 0, 0x7FFFFFFF, good.size()},
      {"height beyond 32,767", 8, 40000, good.size()},
  };
  auto give = entry<decltype(K_GiveBitnmap)>(hebrew_, "K_GiveBitnmap");
  // Shows that the unchanged bitmap is accepted, so each refusal below comes from the one thing
  // its case alters.
  EXPECT_EQ(give(good.data(), good.size(), 300, 300), 0);
  for (const Case &c : cases) {
    std::vector<uint8_t> dib = good;
    // The field is two bytes wide; a four-byte write would run into the compression field at 16.
    if (c.offset == 14) dib[14] = static_cast<uint8_t>(c.value);
    else std::memcpy(&dib[c.offset], &c.value, 4);
    EXPECT_EQ(give(dib.data(), c.size, 300, 300), -1) << c.what;
  }
  EXPECT_EQ(give(nullptr, 0, 300, 300), -1);
  // The rectangle must lie inside the bitmap.
  ASSERT_EQ(give(good.data(), good.size(), 300, 300), 0);
  // Column 40 is one past the last, 39. The bitmap was given again above because a refused one
  // leaves no rows, which would also make K_DoOcr fail.
  EXPECT_NE(entry<decltype(K_DoOcr)>(hebrew_, "K_DoOcr")(KRect{0, 0, 40, 19}, 0), 0);
  // Strips: a setup that is no multiple of 32, and one strip more than the height holds.
  AOCRInitRecord init = {};
  init.size = sizeof init;
  ASSERT_EQ(entry<decltype(AOCRInit)>(arabic_, "AOCRInit")(&init), 0);
  AOCRSetupRecord odd = {16, 64, 40, 0};
  EXPECT_NE(entry<decltype(AOCRSetup)>(arabic_, "AOCRSetup")(&odd), 0);
  AOCRSetupRecord one = {16, 64, 32, 0};
  ASSERT_EQ(entry<decltype(AOCRSetup)>(arabic_, "AOCRSetup")(&one), 0);
  std::vector<uint8_t> strip(32 * 8, 0xFF);
  EXPECT_EQ(entry<decltype(AOCRAddStrip)>(arabic_, "AOCRAddStrip")(strip.data()), 0);
  // A second strip would need 64 rows, but the setup has 32.
  EXPECT_NE(entry<decltype(AOCRAddStrip)>(arabic_, "AOCRAddStrip")(strip.data()), 0);
  AOCRInitRecord wrong = {};
  wrong.size = 168;
  EXPECT_NE(entry<decltype(AOCRInit)>(arabic_, "AOCRInit")(&wrong), 0);
}

TEST_F(AddOnTest, AMissingModelIsAFailingAddOn) {
  mkdir((dir_ + "/empty").c_str(), 0700);
  // The add-ons pass Tesseract no data path, so it looks for models where this variable points.
  setenv("TESSDATA_PREFIX", (dir_ + "/empty").c_str(), 1);
  AOCRInitRecord init = {};
  init.size = sizeof init;
  EXPECT_NE(entry<decltype(AOCRInit)>(arabic_, "AOCRInit")(&init), 0);
  Bitmap b;
  b.width = 64, b.height = 32, b.stride = 8;
  b.rows.assign(256, 0);
  std::string text;
  // The Hebrew add-on tries its model only in K_DoOcr, so the bitmap is accepted and the reading
  // fails. The text is cleared before that, hence the empty result.
  EXPECT_NE(read_hebrew(dib_of(b, 0), b.width, b.height, text), 0);
  EXPECT_EQ(text, "");
}

TEST_F(AddOnTest, EachLibraryExportsExactlyItsEntryPoints) {
  const std::set<std::string> arabic = {"AOCRInit", "AOCRSetup", "AOCRAddStrip", "AOCRSetBlocks", "AOCRRecognize",
                                        "AOCRGatesToTxt", "AOCRGatesToRtf", "AOCRGatesToHtm", "AOCRClose"};
  const std::set<std::string> hebrew = {"K_GiveBitnmap", "K_InsertDetailsOcr", "K_SetFuncToViewBitmap",
                                        "K_SetKindOfViewBitmap", "K_DoOcr", "K_GetSizeofText", "K_GetOcrText",
                                        "K_FreeOCR", "K_GetNumberOfRects", "K_GiveAllRects"};
  for (const auto &[file, names] : {std::make_pair("libopaocr32.so", arabic), std::make_pair("libocr.so", hebrew)}) {
    std::istringstream in(run("nm -D --defined-only '" QUILLORA_ADDON_DIR + std::string(file) + "'"));
    std::set<std::string> exported;
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string address, kind, name;
      fields >> address >> kind >> name;
      // T marks global code symbols; weak symbols and data carry other letters and are not
      // compared.
      if (kind == "T") exported.insert(name);
    }
    // Comparing whole sets catches a missing entry point as well as an extra one.
    EXPECT_EQ(exported, names) << file;
  }
}

}  // namespace
