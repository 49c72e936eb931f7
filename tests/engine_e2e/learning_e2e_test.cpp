// Interactive learning on a printed page, with a scripted user in place of the Learn dialog: a
// character that the recognition data does not know is answered once; every later occurrence on
// the page then reads as learned, and after the learned shapes are saved, a new engine session
// that loads them reads a second page the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/interface/lyn832.h"
#include "engine/interface/session.h"
#include "engine/interface/set_param.h"
#include "engine/recognition/learn_hooks.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/engine_data_folder.h"

namespace {

using quillora_e2e::EngineReader;
using quillora_e2e::PageResult;
using quillora_e2e::TextPage;

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The eng (U+014B), which the recognition data for English does not hold, reads as "0".
const char32_t kGlyph = U'\u014B';
const char16_t kTaught = u'\u014B';
const char kPage1[] =
    "The \u014B mark was drawn on the board near the window.\n\n"
    "Later the \u014B mark came back and a third \u014B closed the note.";
const char kPage2[] = "A new sheet shows \u014B at the start and \u014B near the end.";

// The scripted user: a cell whose reading is no character of the printed text is the misread
// eng; it is answered with the eng, every other cell is passed over (continue).
struct ScriptedUser {
  static ScriptedUser *current;
  std::u16string printed;  // the characters of the printed text
  int waits = 0, taught = 0;
  static int callback(void *learning, int command, void *) {
    if (command != LEARN_CMD_WAIT) return 0;
    ScriptedUser &u = *current;
    ++u.waits;
    const int cur = learn_current_cell(learning);
    uint16_t shown[16] = {0};
    if (learn_cell_text(learning, cur, shown, 16) < 0) return -1;
    bool foreign = false;
    for (const uint16_t *c = shown; *c != 0; ++c) foreign = foreign || (*c != kTaught && u.printed.find(char16_t(*c)) == std::u16string::npos);
    if (foreign) {
      ++u.taught;
      const uint16_t answer[2] = {kTaught, 0};
      return learn_set_answer(learning, cur, answer, LEARN_FLAG_ANSWERED | LEARN_FLAG_LEARNED, LEARN_ANSWER_TYPED) < 0 ? -1 : 1;
    }
    return learn_set_answer(learning, cur, shown, 0, LEARN_ANSWER_CONTINUE) < 0 ? -1 : 1;
  }
};
ScriptedUser *ScriptedUser::current = nullptr;

size_t count_of(const std::u32string &text, char32_t c) { return static_cast<size_t>(std::count(text.begin(), text.end(), c)); }

class LearningEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<quillora_test::EngineDataFolder>(QUILLORA_DATA_DIR);
    shapes_ = std::filesystem::temp_directory_path() /
              ("learned-" + std::to_string(::getpid()) + ".dic");
    ScriptedUser::current = &user_;
    for (char32_t c : quillora_e2e::utf32_from_utf8(std::string(kPage1) + kPage2))
      if (c != kGlyph) user_.printed += static_cast<char16_t>(c);
  }
  void TearDown() override {
    reader_.close();
    std::filesystem::remove(shapes_);
    ScriptedUser::current = nullptr;
  }
  void open(bool learning) {
    std::string why;
    ASSERT_TRUE(reader_.open(folder_->path(), 1, &why)) << why;
    auto *s = static_cast<EngineSession *>(reader_.session());
    if (learning) {
      ASSERT_EQ(set_param(s, PARAM_LEARNING, 1, 0, PARAM_END), 0);
      ASSERT_EQ(set_param(s, PARAM_LEARN_CALLBACK, ScriptedUser::callback, PARAM_END), 0);
    }
  }
  static TextPage page(const char *text) { return quillora_e2e::render_page(kFont, 12, 300, text, 1500, 120); }

  std::unique_ptr<quillora_test::EngineDataFolder> folder_;
  std::filesystem::path shapes_;
  EngineReader reader_;
  ScriptedUser user_;
};

TEST_F(LearningEndToEnd, WithoutLearningTheEngIsMisread) {
  open(false);
  TextPage p = page(kPage1);
  ASSERT_GT(p.image.width(), 0);
  const PageResult r = reader_.read(p.image, false);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.text, kGlyph), 0u) << quillora_e2e::utf8_from_utf32(r.text);
}

TEST_F(LearningEndToEnd, AnsweredOnceReadAsLearnedAndKeptInTheShapesFile) {
  open(true);
  TextPage p = page(kPage1);
  const PageResult r = reader_.read(p.image, false);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(user_.taught, 1) << "answered once";
  EXPECT_GT(user_.waits, 1) << "the later occurrences were shown as learned";
  EXPECT_EQ(count_of(r.text, kGlyph), 3u) << quillora_e2e::utf8_from_utf32(r.text);
  auto *s = static_cast<EngineSession *>(reader_.session());
  ASSERT_EQ(lyn_save_shapes(s, shapes_.c_str()), 0);
  ASSERT_TRUE(std::filesystem::exists(shapes_));
  reader_.close();

  // A new session, without learning, that loads the learned shapes.
  open(false);
  s = static_cast<EngineSession *>(reader_.session());
  ASSERT_EQ(lyn_new_shapes(s), 0);
  ASSERT_EQ(lyn_load_shapes(s, shapes_.c_str()), 0);
  reader_.set_keep_shapes(true);
  TextPage second = page(kPage2);
  const PageResult r2 = reader_.read(second.image, false);
  ASSERT_EQ(r2.status, 0);
  EXPECT_EQ(count_of(r2.text, kGlyph), 2u) << quillora_e2e::utf8_from_utf32(r2.text);
}

}  // namespace
