// Japanese, Chinese and Korean end to end: lines printed with the Noto CJK faces at 12 points and
// 300 dpi, read through liblyn832's exported entries only, with the Asian recognition library
// (libvx_fe.so) that the engine loads from its own folder, and the text that comes back compared
// with what was printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/interface/lyn832.h"
#include "tests/engine_e2e/page_reader.h"

namespace {

using quillora_e2e::BilevelImage;
using quillora_e2e::EngineReader;
using quillora_e2e::PageResult;

const char kFace[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The lines one under the other, with a margin, as one page.
BilevelImage page_of(const std::vector<std::string> &lines, int pixel_size) {
  std::vector<BilevelImage> images;
  int width = 0, height = 0;
  for (const std::string &l : lines) {
    images.push_back(quillora_test::render_text_line(kFace, pixel_size, l, 0));
    width = std::max(width, images.back().width());
    height += images.back().height() + pixel_size / 2;
  }
  const int margin = 120;
  BilevelImage page(width + 2 * margin, height + 2 * margin, 300);
  int y0 = margin;
  for (BilevelImage &im : images) {
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (im.pixel(x, y)) page.set(margin + x, y0 + y);
    y0 += im.height() + pixel_size / 2;
  }
  return page;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l + "\n";
  return s;
}

struct LanguageCase {
  int code;
  const char *name;
  std::vector<std::string> lines;
};

const LanguageCase kCases[] = {
    {37,
     "Japanese",
     {"日本語の文章を読み取ります。", "東京都の天気は晴れです。", "図書館で新しい本を借りました。",
      "会議は午後三時に始まります。"}},
    {56,
     "simplified Chinese",
     {"我们今天去图书馆看书。", "这个城市的天气很好。", "会议将在下午三点开始。", "请把文件发给我。"}},
    {55,
     "Korean",
     {"오늘은 날씨가 좋습니다.", "도서관에서 책을 읽었습니다.", "회의는 오후 세 시에 시작합니다.",
      "서울은 한국의 수도입니다."}},
};

TEST(AsianEndToEnd, PrintedLinesReadBackInEachLanguage) {
  for (const LanguageCase &c : kCases) {
    SCOPED_TRACE(c.name);
    EngineReader reader;
    std::string why;
    ASSERT_TRUE(reader.open(QUILLORA_DATA_DIR, c.code, &why)) << why;
    BilevelImage page = page_of(c.lines, quillora_test::pixel_size_for(12, 300));
    ASSERT_GT(page.width(), 0);
    const PageResult r = reader.read(page, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(reader.reports().empty()) << "first report: " << reader.reports().front().code;
    const std::u32string truth = quillora_e2e::utf32_from_utf8(joined(c.lines));
    const auto s = quillora_e2e::score_text(truth, r.text);
    EXPECT_GE(s.char_accuracy(), 0.95) << quillora_e2e::utf8_from_utf32(r.text);
    std::printf("[ figures  ] %s: character accuracy %.4f (%zu errors in %zu)\n", c.name, s.char_accuracy(),
                s.char_errors, s.chars);
    // As many lines as were printed, and every character with a box on the page and its
    // alternatives.
    const auto count_lines = [](std::u32string_view t) { return std::count(t.begin(), t.end(), U'\n'); };
    EXPECT_EQ(count_lines(quillora_e2e::normalise_text(r.text)), count_lines(quillora_e2e::normalise_text(truth)));
    for (const auto &ch : r.chars) {
      EXPECT_EQ(ch.codes.size(), 1u);
      EXPECT_GE(ch.alternatives, 1);
      EXPECT_TRUE(ch.box[0] >= 0 && ch.box[0] < ch.box[2] && ch.box[2] <= page.width() && ch.box[1] >= 0 &&
                  ch.box[1] < ch.box[3] && ch.box[3] <= page.height());
    }
  }
}

// Korean print with specks of noise between its words (as a scanner leaves them) keeps its
// spaces: a speck in the white between two words does not join them.
TEST(AsianEndToEnd, KoreanWordsStaySpacedOnANoisyPage) {
  const LanguageCase &c = kCases[2];
  EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(QUILLORA_DATA_DIR, c.code, &why)) << why;
  BilevelImage page = page_of(c.lines, quillora_test::pixel_size_for(11, 300));
  quillora_e2e::add_noise(page, 0.002, 1);
  const PageResult r = reader.read(page, false);
  ASSERT_EQ(r.status, 0);
  const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(joined(c.lines)), r.text);
  EXPECT_GE(s.word_accuracy(), 0.85) << quillora_e2e::utf8_from_utf32(r.text);
  std::printf("[ figures  ] Korean with noise: character accuracy %.4f, word accuracy %.4f\n", s.char_accuracy(),
              s.word_accuracy());
}

// The zones do_zones finds on the Asian path (its layout analysis in Asian mode) read as well as
// one zone over the page.
TEST(AsianEndToEnd, ZonesFoundOnTheAsianPathRead) {
  const LanguageCase &c = kCases[0];
  EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(QUILLORA_DATA_DIR, c.code, &why)) << why;
  BilevelImage page = page_of(c.lines, quillora_test::pixel_size_for(12, 300));
  const PageResult r = reader.read(page, true);
  ASSERT_EQ(r.status, 0);
  EXPECT_GE(r.zones, 1);
  const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(joined(c.lines)), r.text);
  EXPECT_GE(s.char_accuracy(), 0.95) << quillora_e2e::utf8_from_utf32(r.text);
  std::printf("[ figures  ] Japanese, zones found: %d zones, character accuracy %.4f\n", r.zones, s.char_accuracy());
}

// Japanese written down in two columns, read right to left: the zone is marked vertical (the
// stream's vertical-writing tag) and each column comes back as a line.
TEST(AsianEndToEnd, ColumnsWrittenDownReadAsVerticalLines) {
  const std::vector<std::string> columns = {"日本語の文章を縦に書きます", "東京都の天気は晴れ"};
  const int em = quillora_test::pixel_size_for(12, 300), step = em + em / 10, pitch = 2 * em;
  quillora_test::TextRenderer face(kFace, em);
  ASSERT_TRUE(face.ok()) << face.error();
  const int margin = 120;
  BilevelImage page(2 * margin + pitch * static_cast<int>(columns.size()), 2 * margin + 14 * step, 300);
  for (size_t c = 0; c < columns.size(); ++c) {
    const int x = margin + pitch * static_cast<int>(columns.size() - 1 - c);
    int row = 0;
    for (char32_t code : quillora_test::TextRenderer::code_points(columns[c]))
      face.draw(page, x, margin + em + step * row++, quillora_e2e::utf8_from_utf32(std::u32string(1, code)));
  }
  EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(QUILLORA_DATA_DIR, 37, &why)) << why;
  const PageResult r = reader.read(page, false);
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(std::find(r.stream.begin(), r.stream.end(), 0x8102), r.stream.end());
  const auto s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(joined(columns)), r.text);
  EXPECT_GE(s.char_accuracy(), 0.9) << quillora_e2e::utf8_from_utf32(r.text);
  std::printf("[ figures  ] Japanese written down: character accuracy %.4f\n", s.char_accuracy());
  for (const auto &ch : r.chars)
    EXPECT_TRUE(ch.box[0] >= 0 && ch.box[0] < ch.box[2] && ch.box[2] <= page.width() && ch.box[1] >= 0 &&
                ch.box[1] < ch.box[3] && ch.box[3] <= page.height());
}

// Latin text is still the engine's own after an Asian language was selected and left again: the
// page reads as it does in a session that never saw one.
TEST(AsianEndToEnd, ALatinLanguageAfterJapaneseReadsAsBefore) {
  auto p = quillora_e2e::render_page("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", 11, 300,
                                     "The library opens at nine in the morning.", 1500, 120);
  ASSERT_GT(p.image.width(), 0);
  EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(QUILLORA_DATA_DIR, 9, &why)) << why;
  const PageResult before = reader.read(p.image, false);
  ASSERT_EQ(before.status, 0);
  reader.close();
  ASSERT_TRUE(reader.open(QUILLORA_DATA_DIR, 37, &why)) << why;
  reader.close();
  ASSERT_TRUE(reader.open(QUILLORA_DATA_DIR, 9, &why)) << why;
  const PageResult after = reader.read(p.image, false);
  ASSERT_EQ(after.status, 0);
  EXPECT_EQ(quillora_e2e::utf8_from_utf32(after.text), quillora_e2e::utf8_from_utf32(before.text));
  EXPECT_EQ(after.stream, before.stream);
}

}  // namespace
