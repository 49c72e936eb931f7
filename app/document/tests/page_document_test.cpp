// The page document: temporary file names, clearing, deleting a page with its files, the
// question before a document is discarded, the accessors and queries, the first error code.
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/tests/document_test_support.h"
#include "app/foundation/message_box.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/ui_services.h"
#include "platform/win32/temp_files.h"

namespace {

// These tests drive the page document through its public calls and then read back
// document_state(), run_state() and the files on disk. The state is global, so a test sets the
// flags it depends on and checks both the page records and the files named after their indexes. A
// page's files are found by its position alone, which is why deleting or clearing has to keep
// records and names in step. Message boxes and beeps are recorded by the fixture, so a silent
// outcome can be checked as well as a reported one.
class PageDocument : public DocumentTest {};

// The number in a name is the zero-based index plus one, in hex: page 15 gives 16, written "10".
// Index -1 therefore gives 0, a number no real page uses, and -2 is refused with -1.
TEST_F(PageDocument, TempNamesFollowThePageIndexInHex) {
  const std::string folder = temp_folder();
  struct Case {
    int (*namer)(char *, int32_t);
    int32_t page;
    const char *name;
  } cases[] = {
      {temp_name_working, 0, "mlt1.tmp"}, {temp_name_image, 0, "cmp1.tmp"},
      {temp_name_layout, 2, "lyt3.tmp"},  {temp_name_working, 15, "mlt10.tmp"},
      {temp_name_image, -1, "cmp0.tmp"},  // the spare name
  };
  for (const Case &c : cases) EXPECT_EQ(name_of(c.namer, c.page), folder + c.name);
  char buffer[TEMP_NAME_CAPACITY];
  EXPECT_EQ(temp_name_working(buffer, -2), -1);
}

// An image file is removed only when its page has image_saved set. Both pages have all three files
// here, but only page 0 has the flag, so only its "cmp" file goes.
TEST_F(PageDocument, ClearKeepsWorkingAndLayoutFilesAndSavedImagesGo) {
  for (int i = 0; i < 7; ++i) add_page();  // grows past the first five records
  EXPECT_EQ(document_state().page_list.page_capacity, 10);
  document_state().page_list.pages[0].image_saved = 1;
  ASSERT_EQ(bitmap_create(&document_state().page_list.pages[1].bitmap, 10, 10, 8), IMAGING_OK);
  for (int32_t n : {0, 1})
    for (auto namer : {temp_name_image, temp_name_working, temp_name_layout})
      put_file(name_of(namer, n), "page " + std::to_string(n));
  EXPECT_EQ(document_clear(), 0);
  EXPECT_EQ(document_state().page_list.page_count, 0);
  // Clearing also brings the capacity back from 10 to 5, so a long document does not leave its
  // larger array behind.
  EXPECT_EQ(document_state().page_list.page_capacity, 5);
  EXPECT_EQ(document_state().page_list.current_page, -1);
  EXPECT_EQ(document_state().working_raster, nullptr);
  EXPECT_EQ(file_text(name_of(temp_name_image, 0)), "<missing>");
  EXPECT_EQ(file_text(name_of(temp_name_image, 1)), "page 1");  // its image was not saved
  EXPECT_EQ(file_text(name_of(temp_name_working, 0)), "page 0");
  EXPECT_EQ(file_text(name_of(temp_name_layout, 1)), "page 1");
}

// The file texts keep the original page number, so a text read under a new name shows which page's
// file arrived there.
TEST_F(PageDocument, DeletingPageZeroMovesTheLaterPagesFilesDown) {
  for (int i = 0; i < 3; ++i) {
    add_page();
    // Rotations 0, 90 and 180 mark the records: after page 0 goes, 90 and 180 must stand at
    // indexes 0 and 1.
    document_state().page_list.pages[i].rotation = 90 * i;
    for (auto namer : {temp_name_image, temp_name_working, temp_name_layout})
      put_file(name_of(namer, i), "page " + std::to_string(i));
  }
  std::remove(name_of(temp_name_layout, 1).c_str());  // page 1 has no zone file
  EXPECT_EQ(page_delete(0), 0);
  ASSERT_EQ(document_state().page_list.page_count, 2);
  EXPECT_EQ(document_state().page_list.pages[0].rotation, 90);
  EXPECT_EQ(document_state().page_list.pages[1].rotation, 180);
  EXPECT_EQ(file_text(name_of(temp_name_working, 0)), "page 1");
  EXPECT_EQ(file_text(name_of(temp_name_image, 0)), "page 1");
  // Page 1 had no layout file to move, yet page 0's old one must still go, or the new page 0 would
  // pick up a deleted page's zones.
  EXPECT_EQ(file_text(name_of(temp_name_layout, 0)), "<missing>");
  for (auto namer : {temp_name_image, temp_name_working, temp_name_layout}) {
    EXPECT_EQ(file_text(name_of(namer, 1)), "page 2");
    EXPECT_EQ(file_text(name_of(namer, 2)), "<missing>");
  }
  // A file that was never there is no failed rename, so nothing is reported.
  EXPECT_TRUE(boxes.empty());
}

// Valid indexes run from 0 to page_count - 1. With one page, -1, 1 and 5 are refused, and once the
// document is cleared even 0 is. A refusal still returns 0, so the beep is the only sign of it.
TEST_F(PageDocument, DeleteOutOfRangeOnlyBeeps) {
  add_page();
  for (int32_t n : {-1, 1, 5}) EXPECT_EQ(page_delete(n), 0);
  EXPECT_EQ(beeps, 3);
  EXPECT_EQ(document_state().page_list.page_count, 1);
  document_clear();
  EXPECT_EQ(page_delete(0), 0);
  EXPECT_EQ(beeps, 4);
}

// A file that cannot follow its page is reported and removed, never left for another page.
TEST_F(PageDocument, FailedRenameIsReported) {
  for (int i = 0; i < 3; ++i) {
    add_page();
    put_file(name_of(temp_name_working, i), "page " + std::to_string(i));
  }
  // Page 0's working name is a folder with something in it: it can be neither removed nor
  // replaced by page 1's file.
  const std::string blocked = name_of(temp_name_working, 0);
  // put_file made an ordinary file under this name, which has to go before mkdir can take it.
  std::remove(blocked.c_str());
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  put_file(blocked + "/x", "x");
  EXPECT_EQ(page_delete(0), -1);
  EXPECT_EQ(boxes.size(), 1u);
  // The record is removed although a file failed, and the loop goes on: page 2's file still moves
  // to index 1.
  EXPECT_EQ(document_state().page_list.page_count, 2);
  EXPECT_EQ(file_text(name_of(temp_name_working, 1)), "page 2");
  EXPECT_EQ(file_text(name_of(temp_name_working, 2)), "<missing>");
  // rmdir only removes an empty folder, so the inner file goes first.
  std::remove((blocked + "/x").c_str());
  rmdir(blocked.c_str());
}

// Kept at namespace scope because post_message is a plain function pointer, which cannot carry a
// capture.
struct Posted {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  int count = 0;
} g_posted;

int record_post(PlatformWindow *, uint32_t message, uintptr_t wparam, intptr_t) {
  g_posted.message = message;
  g_posted.wparam = wparam;
  ++g_posted.count;
  return 1;
}

// The result is 0 when nothing had to be asked, IDYES or IDNO as answered, and -1 for Cancel.
TEST_F(PageDocument, ConfirmDiscardAsksOnlyWhenAPageHasResults) {
  PlatformWindow main_window{};
  main_window.size = sizeof main_window;
  main_window.post_message = record_post;
  UiHooks hooks{};
  hooks.main_window = &main_window;
  ui_install_hooks(&hooks);
  g_posted = Posted{};

  add_page();
  add_page();
  EXPECT_EQ(confirm_discard_document(nullptr), 0);  // scanned, never recognised: no question
  EXPECT_TRUE(boxes.empty());
  // One page with results is enough, and it need not be the first.
  document_state().page_list.pages[1].has_results = 1;
  struct Case {
    int box_answer, result;
  } cases[] = {{IDYES, IDYES}, {IDNO, IDNO}, {IDCANCEL, -1}};
  for (const Case &c : cases) {
    boxes.clear();
    box_answers = {c.box_answer};
    EXPECT_EQ(confirm_discard_document(nullptr), c.result);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Are you ready to delete the current document?");
    // The low four bits of the flags hold the button set; the icon and other bits are left out of
    // the comparison.
    EXPECT_EQ(boxes[0].flags & 0xF, static_cast<uint32_t>(MB_YESNOCANCEL));
  }
  EXPECT_EQ(g_posted.count, 1);  // Yes sends the new-document command
  EXPECT_EQ(g_posted.wparam, static_cast<uintptr_t>(COMMAND_NEW_DOCUMENT));
  // Yes does not clear the pages itself: it posts the command, and the document stays whole until
  // that is handled.
  EXPECT_EQ(document_state().page_list.page_count, 2);

  // During a remote command the document is cleared without a question.
  boxes.clear();
  // Page 1 still has results, so without this flag the question would be asked again.
  run_state().automation_busy = 1;
  EXPECT_EQ(confirm_discard_document(nullptr), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(document_state().page_list.page_count, 0);
  ui_install_hooks(nullptr);
}

TEST_F(PageDocument, AccessorsAndQueries) {
  // Without a current page the accessors do nothing and the queries give their defaults.
  page_set_results_flag(nullptr, 1);
  page_mark_zones_found();
  EXPECT_EQ(page_get_results_flag(nullptr), 0);
  EXPECT_EQ(page_resolution(nullptr), 300);
  EXPECT_FALSE(page_is_grey_or_colour());
  EXPECT_TRUE(colour_display_on());

  const int32_t n = add_page();
  // This reference points into the page array, so no page may be added or deleted while it is in
  // use.
  PageRecord &page = document_state().page_list.pages[n];
  page.requested_resolution = 400;
  // A null page means the current one, and any nonzero value is stored as 1.
  page_set_results_flag(nullptr, 7);
  EXPECT_EQ(page.has_results, 1);
  page_mark_zones_found();
  EXPECT_EQ(page.zone_state, ZONE_STATE_FIND);
  EXPECT_EQ(page.zones_found, 1);
  page_mark_zones_edited();
  EXPECT_EQ(page.zone_state, ZONE_STATE_STORED);
  EXPECT_EQ(page.zones_found, 0);
  ASSERT_EQ(bitmap_create(&page.bitmap, 4, 4, 8), IMAGING_OK);
  EXPECT_TRUE(page_is_grey_or_colour());
  bitmap_free_image(&page.bitmap);
  // The answer comes from the bitmap in memory, so it turns false once the image is freed.
  EXPECT_FALSE(page_is_grey_or_colour());

  struct Case {
    const char *value;
    int32_t reduction;
  } cases[] = {{nullptr, 1}, {"0", 1}, {"-3", 1}, {"4", 4}};
  // An unset, zero or negative reduction counts as 1, which also keeps the division valid: 400
  // stays 400, while "4" gives 100.
  for (const Case &c : cases) {
    set_profile("gr_reduction", c.value);
    EXPECT_EQ(graphics_reduction(), c.reduction) << (c.value ? c.value : "unset");
    EXPECT_EQ(graphics_resolution(nullptr), 400 / c.reduction);
  }
}

// Zero means no error yet, so 5 is stored over 0 but not over 3, and a later 0 does not wipe out
// -12.
TEST_F(PageDocument, FirstErrorCodeIsKept) {
  struct Case {
    int first, second, kept;
  } cases[] = {{0, 5, 5}, {3, 5, 3}, {-12, 0, -12}};
  for (const Case &c : cases) {
    run_state().dpe_error_code = 0;
    record_first_error(c.first);
    record_first_error(c.second);
    EXPECT_EQ(run_state().dpe_error_code, c.kept);
  }
}

}  // namespace
