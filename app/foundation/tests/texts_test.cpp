// Localized texts: raw-number mode, the message library (used, missing, damaged, not retried),
// the string table's language blocks, text_is_localized, cutting, the interface language's
// direction and locale, the menu-text helpers, language names and the engine's text callback.
#include "app/foundation/texts.h"

#include <cstring>
#include <string>

#include "app/foundation/string_table.h"
#include "app/foundation/tests/foundation_test_support.h"
#include "app/foundation/ui_services.h"

namespace {

class TextsTest : public FoundationTest {
 protected:
  std::string text(unsigned group, unsigned index) {
    char buf[256];
    return load_text(group, index, buf, sizeof buf) != nullptr ? buf : "<none>";
  }
};

TEST_F(TextsTest, RawNumberMode) {
  use_interface_language(0);
  EXPECT_EQ(text(0x1D00, 20), "x1d14x");
  EXPECT_EQ(text(0x100, 0), "x 100x");
  EXPECT_EQ(text_is_localized(), 0);
  char small[4];
  EXPECT_NE(load_text(0x1D00, 20, small, sizeof small), nullptr);
  EXPECT_STREQ(small, "x1d");
}

// A table with language blocks (sorted by number): English at the number, German (2) at
// +0x1000, Luxemburgh (28) at +0xD000, Czech (18) at +0xE000.
const StringEntry kBlocks[] = {
    {0x1B91, "english"}, {0x1B92, "english only"}, {0x2B91, "deutsch"},
    {0xDB93, "D only"},  {0xEB91, "block D"},      {0xFB91, "block E"},
};

TEST_F(TextsTest, StringTableBlocksPerLanguage) {
  string_table_install(kBlocks, sizeof kBlocks / sizeof kBlocks[0]);
  struct Case {
    int language;
    unsigned id;
    const char *want;
    int localized;
  } cases[] = {
      {2, 0x1B91, "deutsch", 0},       // no message library: the language's block, not localized
      {2, 0x1B92, "english only", 0},  // not in the block: English
      {1, 0x1B91, "english", 1},       // English reads its own number as its own text
      {28, 0x1B91, "block D", 0},
      {14, 0x1B91, "block D", 0},      // (14 - 1) x 0x1000 is 0xD000 as well
      {18, 0x1B91, "block E", 0},
      {15, 0x1B91, "block E", 0},
      {40, 0x1B91, "english", 0},      // above 15: no block of its own
      {40, 0xDB93, "D only", 0},
      {5, 0xDB93, "D only", 0},        // 0x4000 + 0xDB93 leaves the 16-bit range: the number itself
  };
  for (const Case &c : cases) {
    use_interface_language(c.language);
    EXPECT_EQ(text(c.id & 0xFF00, c.id & 0xFF), c.want) << c.language << " " << std::hex << c.id;
    EXPECT_EQ(text_is_localized(), c.localized) << c.language << " " << std::hex << c.id;
  }
}

TEST_F(TextsTest, MessageLibraryComesFirst) {
  write_library("frn", "7444\tFichier dictionnaire incorrect\n");
  write_library("eng", "7444\tnever read\n");
  use_interface_language(3);
  EXPECT_EQ(text(0x1D00, 0x14), "Fichier dictionnaire incorrect");
  EXPECT_EQ(text_is_localized(), 1);
  EXPECT_EQ(text(0x1D00, 0x00), "Internal LYN error");  // not in the library
  EXPECT_EQ(text_is_localized(), 0);
  EXPECT_EQ(text(0x0100, 0x00), "<none>");

  use_interface_language(1);  // English never looks for a library
  EXPECT_EQ(text(0x1D00, 0x14), "Wrong dictionary file (.dus)");
  EXPECT_EQ(text_is_localized(), 1);
}

TEST_F(TextsTest, UnavailableLibraryIsRetriedOnlyAfterInit) {
  write_library("grm", "7444\tok\n\\bad escape line\n");  // damaged: unavailable
  use_interface_language(2);
  EXPECT_EQ(text(0x1D00, 0x14), "Wrong dictionary file (.dus)");
  write_library("grm", "7444\tFalsche W\xC3\xB6rterbuchdatei\n");
  EXPECT_EQ(text(0x1D00, 0x14), "Wrong dictionary file (.dus)");  // not tried again
  init_interface_language(0);
  EXPECT_EQ(text(0x1D00, 0x14), "Falsche W\xC3\xB6rterbuchdatei");
  // A cut never splits a character.
  char buf[11];
  ASSERT_NE(load_text(0x1D00, 0x14, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "Falsche W");
  // A language without a code has no library.
  use_interface_language(14);
  EXPECT_EQ(text(0x1D00, 0x14), "Wrong dictionary file (.dus)");
}

TEST_F(TextsTest, BadArgumentsFindNothing) {
  char buf[8] = "keep";
  EXPECT_EQ(load_text(0x1D00, 0, nullptr, 10), nullptr);
  EXPECT_EQ(load_text(0x1D00, 0, buf, 0), nullptr);
  EXPECT_EQ(load_text(0x0200, 0, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "keep");
}

struct LayoutCalls {
  std::vector<int> process, restyle;
  std::string title;
};
LayoutCalls g_calls;

TEST_F(TextsTest, InterfaceLanguageDirectionAndLocale) {
  g_calls = LayoutCalls{};
  UiHooks hooks{};
  hooks.set_process_layout = [](int rtl) { g_calls.process.push_back(rtl); };
  hooks.restyle_main_window = [](int rtl) { g_calls.restyle.push_back(rtl); };
  ui_install_hooks(&hooks);

  set_profile("menu", "58");
  init_interface_language(1);
  EXPECT_EQ(interface_is_rtl(), 1);
  EXPECT_EQ(interface_charset(), 178);
  EXPECT_EQ(interface_thread_locale(), 1025);
  set_profile("menu", "79");
  init_interface_language(1);  // still right to left: no restyle
  EXPECT_EQ(interface_charset(), 177);
  set_profile("menu", "32");
  init_interface_language(0);  // direction changes, but no restyle asked
  EXPECT_EQ(interface_is_rtl(), 0);
  EXPECT_EQ(interface_charset(), 204);
  EXPECT_EQ(interface_thread_locale(), 1049);
  set_profile("menu", "79");
  init_interface_language(1);
  EXPECT_EQ(g_calls.process, (std::vector<int>{1, 1, 0, 1}));
  EXPECT_EQ(g_calls.restyle, (std::vector<int>{1, 1}));
}

TEST_F(TextsTest, MenuTextHelpers) {
  struct Case {
    void (*edit)(char *);
    const char *in, *out;
  } cases[] = {{strip_accelerator, "&&Save", "&Save"}, {strip_accelerator, "Sa&ve", "Save"},
               {strip_accelerator, "Plain", "Plain"},  {cut_at_tab, "&Undo\tAlt+BkSp", "&Undo"},
               {cut_at_tab, "No tab", "No tab"},       {cut_at_dots, "Open...", "Open"},
               {cut_at_dots, "v1.2", "v1.2"}};
  for (const Case &c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    c.edit(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  strip_accelerator(nullptr);
  cut_at_tab(nullptr);
  cut_at_dots(nullptr);
}

TEST_F(TextsTest, LanguageNames) {
  g_calls = LayoutCalls{};
  UiHooks hooks{};
  hooks.set_main_title = [](const char *t) { g_calls.title = t; };
  ui_install_hooks(&hooks);
  char buf[64];
  EXPECT_STREQ(language_name(1, buf, sizeof buf), "English");
  EXPECT_STREQ(language_name(40, buf, sizeof buf), "Latvian");
  EXPECT_STREQ(language_name(135, buf, sizeof buf), "Zapoteco");
  EXPECT_EQ(g_calls.title, "");
  EXPECT_EQ(language_name(14, buf, sizeof buf), nullptr);
  EXPECT_EQ(g_calls.title, "Language id 14 not defined");
  EXPECT_EQ(language_name(-3, buf, sizeof buf), nullptr);
  EXPECT_EQ(g_calls.title, "Language id -3 not defined");

  EXPECT_STREQ(language_name_local(70, buf, sizeof buf), "Russian-E");
  EXPECT_STREQ(language_name_local(2, buf, sizeof buf), "German");
  std::strcpy(buf, "garbage");
  EXPECT_STREQ(language_name_local(14, buf, sizeof buf), "");

  write_library("frn", "61982\tRusse-anglais\n63346\tAllemand\n");  // 0xF21E, 0xF772
  use_interface_language(3);
  EXPECT_STREQ(language_name_local(70, buf, sizeof buf), "Russe-anglais");
  EXPECT_STREQ(language_name_local(2, buf, sizeof buf), "Allemand");
  EXPECT_STREQ(language_name_local(71, buf, sizeof buf), "Ukrainian-E");
}

int g_mode = 0;
const char *g_file = "";
int learning_source(int *mode, char *file, int capacity) {
  *mode = g_mode;
  std::snprintf(file, static_cast<size_t>(capacity), "%s", g_file);
  return 0;
}

TEST_F(TextsTest, EngineTextCallback) {
  char buf[200] = "";
  EXPECT_EQ(engine_text_callback(0x1D14, buf, sizeof buf), 28);
  EXPECT_STREQ(buf, "Wrong dictionary file (.dus)");
  EXPECT_EQ(engine_text_callback(0x0123, buf, sizeof buf), 0);

  set_learning_file_source(learning_source);
  g_mode = 5570;
  g_file = "/home/u/shapes.dus";
  buf[0] = '\0';
  EXPECT_EQ(engine_text_callback(6452, buf, sizeof buf), 37);
  EXPECT_STREQ(buf, "Append Dictionary: /home/u/shapes.dus");
  char small[24] = "";
  EXPECT_EQ(engine_text_callback(6452, small, sizeof small), 23);
  EXPECT_STREQ(small, "Append Dictionary: /hom");
  g_mode = 5569;
  EXPECT_EQ(engine_text_callback(6452, buf, sizeof buf), 34);
  EXPECT_STREQ(buf, "New Dictionary: /home/u/shapes.dus");
  g_mode = 0;  // other modes keep the engine's (empty) buffer
  buf[0] = '\0';
  EXPECT_EQ(engine_text_callback(6452, buf, sizeof buf), 0);
  EXPECT_EQ(engine_text_callback(6452, nullptr, 10), 0);
}

TEST_F(TextsTest, BuiltInTableIsSortedAndComplete) {
  size_t n = 0;
  const StringEntry *table = string_table_builtin(&n);
  ASSERT_GT(n, 400u);
  for (size_t i = 1; i < n; ++i) ASSERT_LT(table[i - 1].id, table[i].id) << i;
  // Every text the reporter shows, and every language name, is there.
  for (unsigned id : {0x1D00u, 0x1D01u, 0x1D02u, 0x1D03u, 0x1D04u, 0x1D09u, 0x1D0Au, 0x1D0Bu,
                      0x1D0Cu, 0x1D0Du, 0x1D0Fu, 0x1D10u, 0x1D11u, 0x1D13u, 0x1D14u, 0x1BD0u,
                      0x1441u, 0x1442u, 0x1443u, 0x1444u, 0x1445u})
    EXPECT_NE(string_table_find(id), nullptr) << std::hex << id;
}

}  // namespace
