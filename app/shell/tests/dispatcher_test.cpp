// Dispatcher and main window: page commands, recognition of all pages, the close rules, the
// learning dialog's notices, the menu bar and the title.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/settings/settings.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/progress.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/shell/main_window.h"
#include "app/shell/shell.h"
#include "app/shell/tests/shell_test_support.h"

namespace {

using Calls = std::vector<std::string>;

class DispatcherTest : public ShellTest {};

TEST_F(DispatcherTest, GoingBeyondTheDocumentBeepsAndChangesNothing) {
  add_pages(3);
  struct Case {
    int current, command;
    intptr_t lparam;
    int beeps, after;
  };
  // CMD_GO_TO_PAGE takes an index from 0, so with three pages 2 is the last valid value and 3 is
  // already one too far. Negative values are refused in the same way, not clamped to the first
  // page.
  const Case cases[] = {
      {0, CMD_GO_TO_PAGE, 4, 1, 0},    // page 5 of 3
      {0, CMD_GO_TO_PAGE, 3, 1, 0},
      {0, CMD_GO_TO_PAGE, -1, 1, 0},
      {0, CMD_PREVIOUS_PAGE, 0, 1, 0},
      {2, CMD_NEXT_PAGE, 0, 1, 2},
      {0, CMD_GO_TO_PAGE, 2, 0, 2},
      {1, CMD_NEXT_PAGE, 0, 0, 2},
      {1, CMD_PREVIOUS_PAGE, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // The page is set directly in the state, past the dispatcher, and take_calls() then empties
    // the log, so the log holds only what this one command causes.
    document_state().page_list.current_page = c.current;
    beeps = 0;
    take_calls();
    send_command(c.command, c.lparam);
    EXPECT_EQ(beeps, c.beeps) << c.command << " " << c.lparam;
    EXPECT_EQ(document_state().page_list.current_page, c.after) << c.command << " " << c.lparam;
    Calls expected;
    // A page change stores the page being left before it shows the new one; in the other order the
    // edits of the old page would be read from the wrong page. Going from 0 to 2 gives "page_store
    // 0", "page_show 2". A refused command must not even store.
    if (c.beeps == 0) {
      expected = {"page_store " + std::to_string(c.current), "page_show " + std::to_string(c.after)};
    }
    EXPECT_EQ(take_calls(), expected) << c.command << " " << c.lparam;
  }
}

TEST_F(DispatcherTest, DeletingTheOnlyPageEmptiesTheDocument) {
  add_pages(1);
  send_command(CMD_DELETE_PAGE, 0);
  EXPECT_EQ(document_state().page_list.page_count, 0);
  // With no page left the current index is -1, not 0, so code that indexes pages[] with it has to
  // check first.
  EXPECT_EQ(document_state().page_list.current_page, -1);
  // Deleting page 1 of 3 by index while page 2 is current keeps page 2 current.
  add_pages(3);
  document_state().page_list.current_page = 1;
  send_command(CMD_DELETE_PAGE_AT, 0);
  EXPECT_EQ(document_state().page_list.page_count, 2);
  // The index falls from 1 to 0 because the pages behind the deleted one close up. The current
  // page is still the same one, as its source file page2.tif shows.
  EXPECT_EQ(document_state().page_list.current_page, 0);
  EXPECT_STREQ(document_state().page_list.pages[0].source_file, "page2.tif");
}

TEST_F(DispatcherTest, MovingAPageExchangesItsFilesAndRecords) {
  add_pages(3);
  // Each page owns three temporary files whose names are built from its index. Moving a page
  // therefore has to exchange the files too, or the records would point at the images of the
  // neighbour.
  int (*const kinds[])(char *, int32_t) = {temp_name_image, temp_name_working, temp_name_layout};
  const char *labels[] = {"cmp", "mlt", "lyt"};
  for (int page = 0; page < 2; ++page) {
    for (int k = 0; k < 3; ++k) {
      put_file(name_of(kinds[k], page), std::string(labels[k]) + " of page " + std::to_string(page));
      // A copy under a name free of the page index survives the move and serves as the reference
      // for the comparison below.
      put_file(dir_ + "/was" + std::to_string(page) + labels[k], file_text(name_of(kinds[k], page)));
    }
  }
  document_state().page_list.current_page = 0;
  send_command(CMD_MOVE_PAGE_UP, 0);  // the first page cannot move up
  EXPECT_STREQ(document_state().page_list.pages[0].source_file, "page1.tif");
  send_command(CMD_MOVE_PAGE_DOWN, 0);
  // The current index follows the page that moved, so the user stays on page1.tif, now in second
  // place.
  EXPECT_EQ(document_state().page_list.current_page, 1);
  EXPECT_STREQ(document_state().page_list.pages[0].source_file, "page2.tif");
  EXPECT_STREQ(document_state().page_list.pages[1].source_file, "page1.tif");
  for (int k = 0; k < 3; ++k) {
    std::string now1 = name_of(kinds[k], 1), now0 = name_of(kinds[k], 0);
    std::string was0 = dir_ + "/was0" + labels[k], was1 = dir_ + "/was1" + labels[k];
    // cmp -s gives 0 only when both files exist and agree byte for byte. The files under index 1
    // must now hold what index 0 had, and the other way round.
    EXPECT_EQ(system(("cmp -s '" + now1 + "' '" + was0 + "'").c_str()), 0) << labels[k];
    EXPECT_EQ(system(("cmp -s '" + now0 + "' '" + was1 + "'").c_str()), 0) << labels[k];
  }
  EXPECT_EQ(file_text(name_of(temp_name_image, -1)), "<missing>");  // no spare file is left
  document_state().page_list.current_page = 2;
  send_command(CMD_MOVE_PAGE_DOWN, 0);  // nor the last one down
  EXPECT_EQ(document_state().page_list.current_page, 2);
}

TEST_F(DispatcherTest, RecognizeReadsEveryPageAndAppendsAfterTheFirst) {
  add_pages(3);
  // Recognition needs a working raster; without one it stops with the message "No document!"
  // although page records exist.
  make_working_raster(64, 32, 1);
  document_state().page_list.current_page = 1;
  SettingsRecord *s = current_settings();
  s->output_mode = MODE_NEW;
  take_calls();
  send_command(CMD_RECOGNIZE, 0);
  // The page on screen is stored first, since the run starts again from page 0 whatever page is
  // current. The first page is formatted with mode 5569 and the later ones with 5570, so that they
  // are added to its output. No store follows page 2, because it stays the current page.
  EXPECT_EQ(take_calls(), (Calls{"page_store 1",
                                 "page_show 0", "ocr_current_page 0", "format_page_result 0 mode 5569",
                                 "page_store 0",
                                 "page_show 1", "ocr_current_page 1", "format_page_result 1 mode 5570",
                                 "page_store 1",
                                 "page_show 2", "ocr_current_page 2", "format_page_result 2 mode 5570"}));
  EXPECT_EQ(document_state().page_list.current_page, 2);
  EXPECT_EQ(run_state().run_ended, 1);
  EXPECT_EQ(run_state().recognition_running, 0);
  EXPECT_EQ(s->output_mode, MODE_NEW);  // the settings keep their own mode
}

TEST_F(DispatcherTest, RecognizeWithAForbiddenFormatAsksAndRecognisesNothingWhenCancelled) {
  add_pages(2);
  make_working_raster(64, 32, 1);
  current_settings()->output_format_code = 26;  // not allowed for English
  take_calls();
  send_command(CMD_RECOGNIZE, 0);
  // The empty log also fixes the order: the format is checked before the current page is stored.
  EXPECT_TRUE(take_calls().empty());  // the format dialog was cancelled: no page was touched
  EXPECT_EQ(run_state().run_aborted, 1);
  EXPECT_EQ(run_state().run_ended, 1);  // a waiting remote command learns that the run is over
}

TEST_F(DispatcherTest, RecognizeWithoutAPageImageSaysNoDocument) {
  add_pages(1);
  send_command(CMD_RECOGNIZE, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No document!");
  // A run that ends before its first page must set run_ended as well, just like a complete one.
  EXPECT_EQ(run_state().run_ended, 1);
}

TEST_F(DispatcherTest, CommandsAreDroppedWhileNotReadyAndADroppedRecognitionEndsTheWait) {
  add_pages(3);
  run_state().ready_flag = 0;
  take_calls();
  send_command(CMD_NEXT_PAGE, 0);
  EXPECT_EQ(document_state().page_list.current_page, 0);
  send_command(CMD_RECOGNIZE, 0);
  EXPECT_TRUE(take_calls().empty());
  EXPECT_EQ(run_state().run_ended, 1);
  // While the program is not ready, the command is dropped before its number is looked at, so even
  // an unknown number gives 0. The -1 for an unknown command appears only once ready_flag is set.
  EXPECT_EQ(send_command(99, 0), 0);
  run_state().ready_flag = 1;
  EXPECT_EQ(send_command(99, 0), -1);  // not a command of the dispatcher
}

TEST_F(DispatcherTest, CloseRules) {
  quillora::shell::MainWindow window;
  struct Case {
    int user_may_close, automation, ready, running;
    bool closes;
    int run_ended_after, close_pending_after;
  };
  // Each row departs in one field from the state 1, 0, 1, 0, in which closing is allowed. The rows
  // therefore test each rule alone and say nothing about which one wins when two apply.
  const Case cases[] = {
      {0, 0, 1, 0, false, 0, 0},  // a remote client forbids it
      {1, 1, 1, 0, false, 1, 0},  // a remote command waits: its wait ends instead
      {1, 0, 0, 0, false, 0, 0},  // an acquisition finishes
      {1, 0, 1, 1, false, 0, 1},  // during recognition: after the run
  };
  for (const Case &c : cases) {
    // The reset clears run_ended, run_aborted and close_pending from the row before, so each
    // result belongs to its own row.
    run_state_reset();
    run_state().user_may_close = c.user_may_close;
    run_state().automation_busy = c.automation;
    run_state().ready_flag = c.ready;
    run_state().recognition_running = c.running;
    EXPECT_EQ(window.close_may_proceed(), c.closes);
    EXPECT_EQ(run_state().run_ended, c.run_ended_after);
    EXPECT_EQ(run_state().close_pending, c.close_pending_after);
    if (c.automation) {
      EXPECT_EQ(run_state().ready_flag, 1);
    }
    if (c.running) {
      EXPECT_EQ(run_state().run_aborted, 1);  // the run stops as by Stop
    }
  }
  // The reset state by itself must allow closing; close() runs through the same rules by way of
  // the window's close event.
  run_state_reset();
  take_calls();
  EXPECT_TRUE(window.close());  // nothing holds it
}

TEST_F(DispatcherTest, ACloseDuringRecognitionFollowsTheRunsEnd) {
  add_pages(2);
  make_working_raster(64, 32, 1);
  auto *window = quillora::shell::create_main_window();
  window->show();
  // The close arrives while page 1 is being read (as from the progress window's pump).
  run_state().recognition_running = 1;
  // The refused close is not lost: it is kept in close_pending until a run ends.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(run_state().close_pending, 1);
  // The flag alone played the part of a running recognition, so the test takes it back before it
  // starts a real run.
  run_state().recognition_running = 0;
  send_command(CMD_RECOGNIZE, 0);  // run_aborted was cleared at its start: it runs and ends
  // The end of the run turns the kept close into a posted one and clears the flag. The window goes
  // only when the event loop gets its turn.
  EXPECT_EQ(run_state().close_pending, 0);
  QApplication::processEvents();   // the posted close
  // Closing hides the window but does not delete it, which is why the pointer can still be used
  // here and destroy_main_window() has to follow.
  EXPECT_FALSE(window->isVisible());
  quillora::shell::destroy_main_window();
}

TEST_F(DispatcherTest, LearningNoticesAndPostedCommands) {
  auto *window = quillora::shell::create_main_window();
  PlatformWindow *platform = main_window_platform();
  ASSERT_NE(platform, nullptr);
  run_state().run_settings_copy.interactive_learning = 1;
  // Both notices are handled in the same turn of the event loop, so the checks below show their
  // joint effect and not which notice sets which field.
  platform->post_message(platform, WM_USER_LEARN_NOTICE, LEARN_FINISH, 0);
  platform->post_message(platform, WM_USER_LEARN_NOTICE, LEARN_ABANDON, 0);
  add_pages(3);
  post_command(CMD_GO_TO_PAGE, 2);
  EXPECT_EQ(document_state().page_list.current_page, 0);  // not before the event loop runs
  // This one turn delivers the two notices and the posted command. The pages were added before it,
  // since index 2 would otherwise be refused with a beep.
  QApplication::processEvents();
  EXPECT_EQ(run_state().run_settings_copy.interactive_learning, 0);
  EXPECT_EQ(run_state().run_aborted, 1);
  EXPECT_EQ(document_state().page_list.current_page, 2);
  (void)window;
  quillora::shell::destroy_main_window();
  // The platform window goes with the main window, so a pointer fetched earlier must not be used
  // after this.
  EXPECT_EQ(main_window_platform(), nullptr);
}

TEST_F(DispatcherTest, MenuBarCarriesCommandNumbers) {
  QWidget parent;
  QMenuBar *bar = quillora::shell::build_menu_bar(&parent);
  QStringList titles;
  for (QAction *a : bar->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Settings", "&View", "&Process", "&Learn", "&Help"}));
  // The map has one entry for each command number, so an item that stands in two menus counts
  // once.
  std::map<int, QAction *> by_command;
  for (QAction *top : bar->actions()) {
    for (QAction *a : top->menu()->actions()) {
      if (a->menu() != nullptr) {
        for (QAction *b : a->menu()->actions()) by_command[b->property("command").toInt()] = b;
      }
      // An action without a number, such as a separator, is passed over. toInt() would turn the
      // missing property into 0 and add a false entry.
      if (a->property("command").isValid()) by_command[a->property("command").toInt()] = a;
    }
  }
  // This has to be an ASSERT: operator[] would insert a null pointer for a missing command, and
  // the next line would follow it.
  ASSERT_TRUE(by_command.count(CMD_RECOGNIZE));
  EXPECT_EQ(by_command[CMD_RECOGNIZE]->text(), "&Recognize\tCtrl+R");
  EXPECT_FALSE(by_command[CMD_ITEM_5494]->isEnabled());
  EXPECT_EQ(by_command[CMD_MOVE_PAGE_UP]->text(), "&Move Page 1 Up");
  EXPECT_EQ(by_command[CMD_ABOUT]->text(), "A&bout Quillora...");
  EXPECT_TRUE(by_command.count(CMD_PITCH_PROPORTIONAL));  // inside the Character Pitch pop-up
  EXPECT_EQ(by_command[CMD_PRINTER_SETUP]->text(), "Printer Set&up...");  // in the File menu
  EXPECT_TRUE(by_command.count(5548));                                     // Print, beside it
  EXPECT_FALSE(by_command[CMD_RECOGNIZE]->isCheckable());  // only toggles carry a check box
  EXPECT_EQ(by_command.size(), 69u);  // 70 items, Scan in two menus
}

TEST_F(DispatcherTest, TitleNamesTheCurrentPage) {
  auto *window = quillora::shell::create_main_window();
  update_main_title();
  // With no page in the document the title is the bare program name.
  EXPECT_EQ(window->windowTitle(), "Quillora");
  add_pages(2);
  document_state().page_list.pages[0].rotation = 90;
  update_main_title();
  // Page index 0 is shown as page 1. The blank at the end belongs to the format of the page part
  // and is expected as it stands.
  EXPECT_EQ(window->windowTitle(), "Quillora - page1.tif (rotated right) (page 1 of 2) ");
  // A page format is accepted only with two integer conversions, %i or %d, and "%%" counts as
  // none. A %s would make the formatting read a page number as a pointer, and a single conversion
  // would drop one of the two numbers.
  EXPECT_TRUE(quillora::shell::two_integer_conversions(" (page %i of %d) "));
  EXPECT_FALSE(quillora::shell::two_integer_conversions(" (page %s of %i) "));
  EXPECT_FALSE(quillora::shell::two_integer_conversions(" (page %i) "));
  EXPECT_TRUE(quillora::shell::two_integer_conversions("%% %i %i"));
  quillora::shell::destroy_main_window();
}

}  // namespace
