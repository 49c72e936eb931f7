// The post-processor end to end with the engine's own services (not stand-ins): the geometry
// tables built from the recognition data, Latin words on a Cyrillic page read in Latin (a word
// before a hyphen rewritten by the character tables, words the dictionary would mix),
// the case of small letters with a mark above, foreign words on a page read in English, and the
// passes after the post-processor kept off the characters the user taught.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/interface/session.h"
#include "engine/interface/set_param.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/pp_session.h"
#include "engine/recognition/learn_hooks.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/engine_data_folder.h"

namespace {

using quillora_e2e::EngineReader;
using quillora_e2e::PageResult;
using quillora_e2e::TextPage;

constexpr int kEnglish = 1, kGerman = 2, kRussian = 32, kRussianEnglish = 70;
const char kSerif[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class PostprocEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<quillora_test::EngineDataFolder>(QUILLORA_DATA_DIR);
    pp_services_install(nullptr);
  }
  void TearDown() override {
    reader_.close();
    pp_services_install(nullptr);
  }
  void open(int language) {
    std::string why;
    ASSERT_TRUE(reader_.open(folder_->path(), language, &why)) << why;
  }
  std::string read(const std::string &text, const char *font = kSerif, double points = 12) {
    TextPage p = quillora_e2e::render_page(font, points, 300, text, 1950, 150);
    EXPECT_GT(p.image.width(), 0);
    const PageResult r = reader_.read(p.image, false);
    EXPECT_EQ(r.status, 0);
    return quillora_e2e::utf8_from_utf32(r.text);
  }
  int geometry_records() {
    auto *s = static_cast<EngineSession *>(reader_.session());
    PpSessionRecord *r = pp_record_lock(s->language_session);
    const int n = r != nullptr ? r->geometry_count : -1;
    pp_record_unlock(s->language_session);
    return n;
  }

  std::unique_ptr<quillora_test::EngineDataFolder> folder_;
  EngineReader reader_;
};

TEST_F(PostprocEndToEnd, GeometryTablesAreBuiltFromTheRecognitionData) {
  open(kEnglish);
  read("The committee met on Tuesday morning to review the annual budget.");
  EXPECT_GT(geometry_records(), 0);
  // The engine's own records are read whole, under the data's lock, the same after a page.
  auto *s = static_cast<EngineSession *>(reader_.session());
  int count = 0;
  ASSERT_EQ(pp_engine_services().geom_count(s->ocr_data, &count), 0);
  EXPECT_EQ(count, geometry_records());
  EXPECT_NE(pp_engine_services().geom_record(s->ocr_data, 0), nullptr);
  EXPECT_EQ(pp_engine_services().geom_record(s->ocr_data, count), nullptr);
}

// The script rewriting behind the Cyrillic rules is the character tables' own: a Cyrillic word of
// Latin look-alikes becomes Latin where the page allows Latin letters, and a Cyrillic page reads on.
TEST_F(PostprocEndToEnd, ScriptRewritingIsTheCharacterTables) {
  open(kRussian);
  const std::string text = read("Городская библиотека находится в большом старом здании недалеко от площади.");
  EXPECT_NE(text.find("библиотека"), std::string::npos) << text;
  reader_.close();
  open(kEnglish);
  read("The committee met on Tuesday morning.");
  const uint16_t coca[] = {1089, 1086, 1089, 1072, 0};  // "соса" in Cyrillic letters
  uint16_t out[8] = {0};
  ASSERT_NE(pp_services()->to_latin(3, coca, out), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(out)), u"coca");
  const uint16_t zhe[] = {1078, 0};  // no Latin look-alike
  EXPECT_EQ(pp_services()->to_latin(3, zhe, out), 0);
}

// The character tables' rewriting into Latin, watched: every rewrite that succeeded, as source
// and result.
struct LatinRewrites {
  static std::vector<std::pair<std::u16string, std::u16string>> done;
  static int rewrite(int script, const uint16_t *source, uint16_t *out) {
    const int r = pp_engine_services().to_latin(script, source, out);
    if (r != 0)
      done.emplace_back(reinterpret_cast<const char16_t *>(source), reinterpret_cast<const char16_t *>(out));
    return r;
  }
};
std::vector<std::pair<std::u16string, std::u16string>> LatinRewrites::done;

// A Russian page with a Latin word before a hyphen, read in Russian mixed with English. The word
// is taken for Cyrillic look-alikes ("Wеb", its b the capital soft sign) and the hyphen fix of the
// word decisions writes the part before the hyphen back in Latin through the character tables:
// "Web-сайт", b small.
TEST_F(PostprocEndToEnd, LatinBeforeAHyphenOnACyrillicPageIsWrittenInLatin) {
  PpServices watched = pp_engine_services();
  watched.to_latin = LatinRewrites::rewrite;
  LatinRewrites::done.clear();
  pp_services_install(&watched);
  open(kRussianEnglish);
  const std::string text =
      read("Новый Web-сайт компании работает круглосуточно и поддерживает рассылки для клиентов.");
  EXPECT_NE(text.find("Web-сайт"), std::string::npos) << text;
  // The soft sign is handed over as the b it stands for; the e is the Cyrillic one.
  const std::pair<std::u16string, std::u16string> web{u"W\u0435b", u"Web"};
  EXPECT_NE(std::find(LatinRewrites::done.begin(), LatinRewrites::done.end(), web), LatinRewrites::done.end());
}

// Latin words on a Russian page. Read in Russian mixed with English, each is read in Latin, also
// beside a Cyrillic word after a hyphen, though the Russian dictionary would take its letters for
// Cyrillic ones ("Liлих", "Руthоп"). Read in Russian alone, whose page allows no Latin letter,
// nothing is written in Latin.
TEST_F(PostprocEndToEnd, LatinWordsOnACyrillicPageAreReadInLatin) {
  const std::string page =
      "Новый сервер компании работает на Linux, а наш дизайнер пишет код на Python. Вчера "
      "отдел установил новый Windows-сервер и обновил PDF-файлы для клиентов.";
  open(kRussianEnglish);
  const std::string mixed = read(page);
  for (const char *w : {"Linux", "Python", "Windows-сервер", "PDF-файлы", "компании", "клиентов"})
    EXPECT_NE(mixed.find(w), std::string::npos) << w << " in " << mixed;
  reader_.close();
  open(kRussian);
  const std::string russian = read(page);
  EXPECT_NE(russian.find("компании"), std::string::npos) << russian;
  for (char c : russian) EXPECT_FALSE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << russian;
}

// A small letter with a mark above is small by its body's height, not by the mark's top.
TEST_F(PostprocEndToEnd, SmallLettersWithAMarkAboveKeepTheirCase) {
  struct Case {
    int language;
    const char *page;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {kGerman, "Die Kinder möchten für ihre Eltern ein Geschenk kaufen, aber die Türen sind zu. Wir können morgen kommen.",
       {"möchten", "für", "Türen", "können"}},
      {kRussian, "Большой читальный зал был отремонтирован, и теперь там стоят удобные стойки для газет.",
       {"Большой", "читальный", "стойки"}},
  };
  for (const Case &c : cases) {
    open(c.language);
    const std::string text = read(c.page);
    for (const std::string &w : c.words) EXPECT_NE(text.find(w), std::string::npos) << w << " in " << text;
    reader_.close();
  }
}

// Words of other Latin languages on a page read in English stay as printed: the dictionary's
// mending makes no English word of a word read surely on a line of another language.
TEST_F(PostprocEndToEnd, ForeignWordsOnAnEnglishPageAreNotMadeEnglish) {
  open(kEnglish);
  const std::string text = read(
      "The quick brown fox jumps over the lazy dog near the old river bank in the morning.\n\n"
      "La volpe marrone rapida salta sopra il cane pigro vicino alla casa.\n\n"
      "El rápido zorro marrón salta sobre el perro perezoso en el campo.\n\n"
      "Nous avons mangé une très bonne soupe chez nos amis hier soir.\n\n"
      "Mañana vamos a visitar a nuestros abuelos que viven en la montaña.",
      kSerif, 11);
  for (const char *w : {"rapida", "salta", "sobre", "mangé", "visitar", " en ", "the lazy", "river", "morning"})
    EXPECT_NE(text.find(w), std::string::npos) << w << " in " << text;
}

// The scripted user of interactive learning: a cell whose reading is no character of the printed
// text is the open o (U+0254), which the data misreads; it is answered with `answer`, every other
// cell passed over.
struct TeachingUser {
  static TeachingUser *current;
  std::u16string printed;
  uint16_t answer = 'O';
  int taught = 0;
  static int callback(void *learning, int command, void *) {
    if (command != LEARN_CMD_WAIT) return 0;
    TeachingUser &u = *current;
    const int cur = learn_current_cell(learning);
    uint16_t shown[16] = {0};
    if (learn_cell_text(learning, cur, shown, 16) < 0) return -1;
    bool foreign = false;
    // A case variant of a printed letter is no stranger (a small z read Z).
    for (const uint16_t *c = shown; *c != 0; ++c)
      foreign = foreign || (u.printed.find(char16_t(*c)) == std::u16string::npos &&
                            u.printed.find(char16_t(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c)) == std::u16string::npos);
    if (foreign) {
      ++u.taught;
      const uint16_t answer[2] = {u.answer, 0};
      return learn_set_answer(learning, cur, answer, LEARN_FLAG_ANSWERED | LEARN_FLAG_LEARNED, LEARN_ANSWER_TYPED) < 0 ? -1 : 1;
    }
    return learn_set_answer(learning, cur, shown, 0, LEARN_ANSWER_CONTINUE) < 0 ? -1 : 1;
  }
};
TeachingUser *TeachingUser::current = nullptr;

// The user teaches the eng's shape as a capital N. Starting a word inside a sentence at the small
// letters' height, it is what the small-initials pass makes small ("No" read "no"); the user's
// answer stands.
TEST_F(PostprocEndToEnd, PassesLeaveTheUsersAnswerAsTaught) {
  const std::string page =
      "The z\u0254q was drawn on the board near the window.\n\nLater the z\u0254q came back and a third z\u0254q closed it.";
  TeachingUser user;
  TeachingUser::current = &user;
  for (char32_t c : quillora_e2e::utf32_from_utf8(page))
    if (c != U'\u0254') user.printed += static_cast<char16_t>(c);
  open(kEnglish);
  auto *s = static_cast<EngineSession *>(reader_.session());
  ASSERT_EQ(set_param(s, PARAM_LEARNING, 1, 0, PARAM_END), 0);
  ASSERT_EQ(set_param(s, PARAM_LEARN_CALLBACK, TeachingUser::callback, PARAM_END), 0);
  const std::string text = read(page, kSans);
  TeachingUser::current = nullptr;
  EXPECT_GE(user.taught, 1);
  size_t taught = 0;
  for (size_t at = text.find("Oq"); at != std::string::npos; at = text.find("Oq", at + 1)) ++taught;
  EXPECT_EQ(taught, 3u) << text;
}

}  // namespace
