/*
 * language_dialogs_test.cpp: the recognition and interface language dialogs over the program's
 * list of the languages it reads and message libraries written into the program folder.
 */
#include <QComboBox>
#include <QMenuBar>
#include <algorithm>
#include <fstream>

#include "app/document/settings/settings.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/program.h"
#include "app/foundation/texts.h"
#include "app/shell/dialogs/language_dialogs.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"
#include "app/shell/dialogs/text_format_dialog.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/main_window.h"
#include "app/shell/shell.h"
#include "app/foundation/ui_services.h"

using dialogs::ctl;

namespace {

// Checks how the recognition and interface languages are listed, chosen and put into force. The
// tests write libraries into the program folder, since the lists depend on which files are there,
// and then drive the dialogs or call the language functions directly. Choosing a language reaches
// further than the setting: it can open the text format dialog, write the profile, and rebuild the
// menu and the tool bar, so the later tests look at those objects before and after the change.
class LanguageDialogsTest : public DialogTest {
 protected:
  // The file holds a single "x": its presence under the right name is what the lists react to, not
  // its content.
  void touch(const char *name) { std::ofstream(std::string(program_folder()) + name) << "x"; }
};

// Keeps the order of the list, so a comparison checks the sorting as well as the names.
std::vector<std::string> names(const std::vector<LanguageItem> &items) {
  std::vector<std::string> out;
  for (const LanguageItem &item : items) out.push_back(item.name);
  return out;
}

// The list is what the program reads: the engine's own languages and the magnetic-ink fonts
// always, the Asian and add-on languages only when their libraries are in the program folder.
TEST_F(LanguageDialogsTest, TheLanguagesTheProgramReadsAreListedByName) {
  const auto has = [](const std::vector<LanguageItem> &items, int number) {
    return std::any_of(items.begin(), items.end(), [number](const LanguageItem &i) { return i.number == number; });
  };
  std::vector<LanguageItem> items = recognition_language_items(program_folder());
  for (int number : {1, 2, 17, 32, 36, 20, 93, 104}) EXPECT_TRUE(has(items, number)) << number;
  for (int number : {14, 27, 37, 55, 56, 57, 58, 79}) EXPECT_FALSE(has(items, number)) << number;
  // Compares by locale, not by byte value; equal neighbours are allowed.
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [](const LanguageItem &a, const LanguageItem &b) {
    return QString::fromStdString(a.name).localeAwareCompare(QString::fromStdString(b.name)) < 0;
  }));
  touch("libvx_fe.so");
  touch("libocr.so");
  items = recognition_language_items(program_folder());
  for (int number : {37, 55, 56, 57, 79}) EXPECT_TRUE(has(items, number)) << number;
  // The two libraries bring in 37, 55, 56, 57 and 79, but 58 needs something else and stays out.
  EXPECT_FALSE(has(items, 58));
  for (const LanguageItem &item : items) {
    if (item.number == 93) {
      EXPECT_EQ(item.name, "E-13B");
    }
  }
  SettingsRecord *s = current_settings();
  s->language = 3;
  // The function returns a position in items, not a language number, so the number is read back
  // through the list.
  EXPECT_EQ(items[static_cast<size_t>(list_recognition_languages(s, &items))].number, 3);
  EXPECT_EQ(s->language, 3);
}

TEST_F(LanguageDialogsTest, ALanguageTheProgramCannotReadIsReplacedByTheFirst) {
  SettingsRecord *s = current_settings();
  s->language = 58;  // Arabic without its add-on
  const std::vector<LanguageItem> items = recognition_language_items(program_folder());
  ASSERT_FALSE(items.empty());
  drive([&items](QDialog *d) {
    auto *list = ctl<QComboBox>(d, LANGUAGE_LIST);
    EXPECT_EQ(list->count(), static_cast<int>(items.size()));
    // The language number is kept as the data of the list entry; the row says nothing about it,
    // because rows follow the sorting by name.
    EXPECT_EQ(list->currentData().toInt(), items[0].number);
    // Button 2 cancels and button 1 accepts.
    click(d, 2);
  });
  EXPECT_EQ(recognition_language_dialog(nullptr), 0);
  EXPECT_EQ(s->language, items[0].number);  // Cancel keeps the replacement
}

TEST_F(LanguageDialogsTest, JapaneseUnderRtfGoesThroughTheTextFormatDialog) {
  touch("libvx_fe.so");
  SettingsRecord *s = current_settings();
  s->language = 1;
  // Format code 30 is the starting point; the accepted text format dialog has to leave 27 for
  // Japanese.
  s->output_format_code = 30;
  s->file_code = 30;
  s->file_name_text = 4792;
  drive([](QDialog *d) {
    auto *list = ctl<QComboBox>(d, LANGUAGE_LIST);
    list->setCurrentIndex(list->findData(37));
    click(d, 1);               // the text format dialog refused: the dialog stays open
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(current_settings()->language, 1);
    click(d, 1);               // accepted this time
    EXPECT_FALSE(d->isVisible());
  });
  // These two serve the nested dialogs 173. The outer driver is off the queue by the time it
  // clicks, so its first click meets this Cancel and its second click the OK in the next driver.
  drive([](QDialog *d) { click(d, 2); });
  drive([](QDialog *d) { click(d, 1); });
  EXPECT_EQ(recognition_language_dialog(nullptr), 1);
  // A number is recorded when its dialog starts, so 101 comes before the two dialogs opened from
  // inside it.
  EXPECT_EQ(take_dialogs(), (std::vector<int>{101, 173, 173}));
  EXPECT_EQ(s->language, 37);
  EXPECT_EQ(s->output_format_code, 27);
  EXPECT_EQ(app_profile_int("Language", 0), 37);
}

TEST_F(LanguageDialogsTest, MessageLibraryNamesGiveTheirLanguages) {
  // The three letters after "msg" give the language, in either case: "msgFRN" is 3, and both "ita"
  // and "itl" are 5. Unknown letters such as "xyz" fall back to 1, "hex" gives 0, and a name
  // without the three letters or without "msg" gives -1.
  struct Case {
    const char *name;
    int language;
  } cases[] = {{"msghex.r32", 0},  {"msgFRN.r32", 3}, {"msgita.r32", 5}, {"msgitl.r32", 5},
               {"msgeng.r32", 1},  {"msgxyz.r32", 1}, {"msgsch.r32", 56}, {"msg.r32", -1},
               {"m.fr.r32", -1}};
  for (const Case &c : cases) EXPECT_EQ(message_library_language(c.name), c.language) << c.name;
}

TEST_F(LanguageDialogsTest, AHexLibraryAddsInternalNumbersAndAnEngOneASecondEnglish) {
  touch("msghex.r32");
  // English is in the list without a library, so this file adds a second entry of the same name.
  touch("msgeng.r32");
  touch("msgfrn.r32");
  // Not a message library name, so it must add nothing to the list.
  touch("notes.txt");
  EXPECT_EQ(names(interface_language_items(program_folder())),
            (std::vector<std::string>{"<internal_numbers>", "English", "English", "French"}));
}

TEST_F(LanguageDialogsTest, ANewInterfaceLanguageRebuildsTheMenuAndWritesMenu) {
  write_library("frn", "");
  auto *window = quillora::shell::create_main_window();
  // The name marks this menu bar object. A bar made anew does not carry it, so a changed name
  // later proves the rebuild and an unchanged one proves that nothing was rebuilt.
  window->menuBar()->setObjectName("before");
  drive([](QDialog *d) {
    auto *list = ctl<QComboBox>(d, LANGUAGE_LIST);
    EXPECT_EQ(list->currentData().toInt(), 1);
    list->setCurrentIndex(list->findData(3));
    click(d, 1);
  });
  EXPECT_EQ(interface_language_dialog(nullptr), 1);
  EXPECT_EQ(app_profile_int("menu", 0), 3);
  EXPECT_EQ(interface_language(), 3);
  EXPECT_NE(window->menuBar()->objectName(), QStringLiteral("before"));
  // The new bar follows the menu model as the old one did, from the states the model held.
  auto action = [window](int command) -> QAction * {
    // The menu bar is asked for again on every call, because a rebuild replaces the bar and with
    // it the actions found earlier.
    for (QAction *a : window->menuBar()->findChildren<QAction *>())
      if (a->property("command").toInt() == command) return a;
    return nullptr;
  };
  ASSERT_NE(action(CMD_FONT_DICTIONARY), nullptr);
  EXPECT_TRUE(action(CMD_FONT_DICTIONARY)->isEnabled());
  window->menu_model()->enable(CMD_FONT_DICTIONARY, false);
  EXPECT_FALSE(action(CMD_FONT_DICTIONARY)->isEnabled());
  // Disabled in the model before the language changes, so the next bar has to pick the state up
  // from the model.
  window->menu_model()->enable(CMD_HELP_TOPICS, false);
  window->menuBar()->setObjectName("before");
  set_interface_language(1);
  EXPECT_NE(window->menuBar()->objectName(), QStringLiteral("before"));
  EXPECT_FALSE(action(CMD_FONT_DICTIONARY)->isEnabled());
  EXPECT_FALSE(action(CMD_HELP_TOPICS)->isEnabled());
  // The model must also drive the new bar after the rebuild, not just give it its first states.
  window->menu_model()->enable(CMD_HELP_TOPICS, true);
  EXPECT_TRUE(action(CMD_HELP_TOPICS)->isEnabled());
  // Makes French current again, so the dialog below opens with it selected and OK asks for no
  // change.
  set_interface_language(3);
  // The language in force again: nothing changes.
  window->menuBar()->setObjectName("now");
  drive([](QDialog *d) { click(d, 1); });
  EXPECT_EQ(interface_language_dialog(nullptr), 1);
  EXPECT_EQ(window->menuBar()->objectName(), QStringLiteral("now"));
  quillora::shell::destroy_main_window();
}

TEST_F(LanguageDialogsTest, ANewInterfaceLanguageMakesTheToolBarAgain) {
  // A library line is a text number, a tab and the text. 6498 is the label of the Sort button and
  // 6482 its tip; the bytes c3 aa are the UTF-8 form of one accented letter.
  write_library("frn", "6498\tTrier\n6482\tMettre les fen\xc3\xaatres dans l'ordre\n");
  write_library("ara", "6498\tfarz\n6482\ttartib\n");
  auto *window = quillora::shell::create_main_window();
  window->resize(900, 700);
  window->show();
  // The main window turns right to left with a right-to-left language, as the interface layer does.
  static QWidget *main = nullptr;
  // The hook's lambda captures nothing and can reach the window only through a static. Assigning
  // here rather than in the declaration gives a repeated run of the test its own window.
  main = window;
  UiHooks hooks = {};
  hooks.restyle_main_window = [](int rtl) { main->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight); };
  ui_install_hooks(&hooks);
  create_toolbar(window->platform());
  quillora::shell::toolbar_widget()->show();
  layout_main_window();
  // Shown by the button in row 9, which must be down again after each rebuild.
  current_settings()->page_analysis = 1;
  char text[TOOLBAR_TIP_CAPACITY];
  EXPECT_STREQ(toolbar_label(CMD_SORT, text, sizeof text), "Sort");
  const struct {
    int language;
    const char *label, *tip;
    Qt::LayoutDirection main_direction;
  } cases[] = {{3, "Trier", "Mettre les fen\xc3\xaatres dans l'ordre", Qt::LeftToRight},
               {58, "farz", "tartib", Qt::RightToLeft},
               {1, "Sort", "Select and sort text windows", Qt::LeftToRight}};
  for (const auto &c : cases) {
    set_interface_language(c.language);
    // Fetched in every round, as the language change makes the tool bar again and an earlier
    // pointer would be stale.
    QWidget *bar = quillora::shell::toolbar_widget();
    ASSERT_NE(bar, nullptr) << c.language;
    EXPECT_EQ(window->layoutDirection(), c.main_direction) << c.language;
    EXPECT_TRUE(bar->isVisible()) << c.language;
    EXPECT_EQ(bar->layoutDirection(), Qt::LeftToRight) << c.language;  // the column is never mirrored
    EXPECT_EQ(bar->geometry(), QRect(0, 0, bar->property("WIDE").toInt(), window->client()->height()));
    // Label and tip are written to the same buffer, so the label has to be compared before the tip
    // is asked for.
    EXPECT_STREQ(toolbar_label(CMD_SORT, text, sizeof text), c.label) << c.language;
    EXPECT_STREQ(toolbar_tip(CMD_SORT, text, sizeof text), c.tip) << c.language;
    EXPECT_EQ(toolbar_row(9).state, BUTTON_DOWN) << c.language;  // page analysis, from the settings
  }
  // The tool bar goes before the window it was created in.
  destroy_toolbar();
  quillora::shell::destroy_main_window();
}

TEST_F(LanguageDialogsTest, ArabicAndHebrewAreRightToLeft) {
  for (int language : {1, 58, 79, 37}) {
    current_settings()->language = language;
    // The || binds tighter than the ?:, so 58 and 79 expect 0, while 1 and 37 expect 1.
    EXPECT_EQ(language_is_ltr(), language == 58 || language == 79 ? 0 : 1) << language;
  }
}

}  // namespace
