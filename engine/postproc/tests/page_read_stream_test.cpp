// A page read with a dictionary, through liblyn832's exported entries as the program reads it:
// the final code stream carries the page's text and no style toggles, since the page is printed
// in one plain face. Every character that the page's line passes leave undecided still gets a
// plain attribute, so none carries the result tables' new-character mark into the stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/engine_e2e/page_reader.h"

namespace {

using quillora_e2e::EngineReader;
using quillora_e2e::PageResult;
using quillora_e2e::TextPage;

const char kText[] =
    "The committee met on Tuesday morning to review the annual budget. After a short discussion "
    "of the figures, the members agreed that the library should receive an additional grant.";

// The engine keeps at most 78 characters of its data folder; a longer path is reached through a
// short link.
std::string short_data_folder(std::string *link_dir) {
  std::string path = QUILLORA_DATA_DIR;
  if (path.size() <= 70) return path;
  char tmpl[] = "/tmp/qpp-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return path;
  *link_dir = tmpl;
  const std::string link = *link_dir + "/data";
  return symlink(path.c_str(), link.c_str()) == 0 ? link : path;
}

TEST(PageReadStream, ADictionaryPageGivesACleanFinalStream) {
  std::string link_dir;
  const std::string folder = short_data_folder(&link_dir);
  ASSERT_TRUE(std::filesystem::exists(folder + "/eng.ytr")) << "the build makes the English language data";
  {
    EngineReader reader;
    std::string why;
    ASSERT_TRUE(reader.open(folder, 1, &why)) << why;
    for (const char *font : {"opentype/linux-libertine/LinLibertine_R.otf", "truetype/charis/CharisSIL-Regular.ttf"}) {
      SCOPED_TRACE(font);
      TextPage page = quillora_e2e::render_page(std::string("/usr/share/fonts/") + font, 11, 300, kText, 1500, 120);
      ASSERT_GT(page.image.width(), 0) << "font missing";
      reader.clear_reports();
      const PageResult r = reader.read(page.image, false);
      ASSERT_EQ(r.status, 0);
      EXPECT_TRUE(reader.reports().empty()) << "first report: " << reader.reports().front().code;
      ASSERT_FALSE(r.chars.empty());
      const auto toggles = std::count_if(r.stream.begin(), r.stream.end(),
                                         [](uint16_t w) { return w == 0x8004 || w == 0x8005; });
      EXPECT_EQ(toggles, 0) << "a page in one plain face has no style runs";
      const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(page.truth), r.text);
      std::printf("%s: character accuracy %.4f, word accuracy %.4f\n", font, s.char_accuracy(), s.word_accuracy());
    }
  }
  if (!link_dir.empty()) std::filesystem::remove_all(link_dir);
}

}  // namespace
