/*
 * page_document.cpp: the document of pages and the names of their temporary files.
 *
 *   temp_name_image, temp_name_working, temp_name_layout, page_list_append, document_clear,
 *   page_delete, confirm_discard_document, page_free_gdi_bitmap, page_set_results_flag,
 *   page_get_results_flag, page_mark_zones_edited, page_mark_zones_found,
 *   page_is_grey_or_colour, colour_display_on, page_resolution, graphics_reduction,
 *   graphics_resolution, record_first_error, zone_engine_release, zone_engine_release_all,
 *   document_bind_engine,
 *   document_engine_set_param, document_engine_session
 *
 * Notes
 *  1. A page's three files move down one index when an earlier page is deleted, "mlt", "lyt"
 *     and "cmp" in that order. A file that is missing (a page without edited zones has no
 *     "lyt", one whose image was never stored no "cmp") is not a failure. A rename that fails
 *     for another reason is reported, and the file that could not follow its page is removed,
 *     so that the page that takes over its index later never shows another page's image.
 */
#include "app/document/page_document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/document/page_analysis.h"
#include "app/document/document_state.h"
#include "app/document/recognition/code_tables.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/error_report.h"
#include "app/foundation/memory.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "platform/win32/temp_files.h"

namespace {

// Ties a list of page records to temporary files named after page indexes, and answers questions
// about the current page. The records live in document_state(); the engine's entry and session are
// held here, both null until document_bind_engine sets them. Because a file name is derived from
// an index, deleting a page has to move records and files together. The page accessors go through
// current(), and without a current page they change nothing or answer a default.
EngineSetParam g_set_param = nullptr;
EngineSession *g_session = nullptr;

constexpr unsigned TEXT_CONFIRM_DISCARD = 6400 + 252;
constexpr uint32_t WM_COMMAND_MESSAGE = 0x0111;

// The unique number is page + 1, so the spare index -1 gives 0 and page 0 gives 1; anything lower
// is refused before the cast to unsigned could turn it into a huge number. The buffer must hold
// TEMP_NAME_CAPACITY bytes, since its real size is not passed in.
int temp_name(const char *prefix, char *buffer, int32_t page) {
  if (buffer == nullptr || page < -1) return -1;
  return temp_file_name(prefix, static_cast<unsigned>(page + 1), buffer, TEMP_NAME_CAPACITY);
}

// The result points into the pages array, so it must not be kept across page_list_append, which
// may move the array, or document_clear, which frees it.
PageRecord *current() {
  if (document_state().page_list.pages == nullptr || document_state().page_list.current_page < 0 ||
      document_state().page_list.current_page >= document_state().page_list.page_count)
    return nullptr;
  return &document_state().page_list.pages[document_state().page_list.current_page];
}

// Note 1.
bool move_file(const char *from, const char *to) {
  // errno means something only after a failed rename, and has to be read before another library
  // call can change it.
  if (std::rename(from, to) == 0 || errno == ENOENT) return true;
  report_error(ERROR_MODULE_ENGINE, ERROR_SEVERITY_ERROR, ERROR_PAGE_FILE_RENAME);
  std::remove(from);
  std::remove(to);
  return false;
}

}  // namespace

extern "C" {

int temp_name_image(char *buffer, int32_t page) { return temp_name("cmp", buffer, page); }
int temp_name_working(char *buffer, int32_t page) { return temp_name("mlt", buffer, page); }
int temp_name_layout(char *buffer, int32_t page) { return temp_name("lyt", buffer, page); }

// Pages and page_capacity are written only once an allocation has succeeded, so a failed growth
// leaves the list and its count as they were.
int32_t page_list_append(void) {
  if (document_state().page_list.pages == nullptr) {  // before the first document_clear
    document_state().page_list.pages = static_cast<PageRecord *>(mem_alloc(sizeof(PageRecord) * PAGE_LIST_GROWTH));
    if (document_state().page_list.pages == nullptr) return -1;
    document_state().page_list.page_capacity = PAGE_LIST_GROWTH;
    document_state().page_list.page_count = 0;
  }
  if (document_state().page_list.page_count == document_state().page_list.page_capacity) {
    // Growth goes by a fixed step: with 5 of 5 records used the capacity becomes 10, and records 5
    // to 9 are zeroed below.
    const int32_t capacity = document_state().page_list.page_capacity + PAGE_LIST_GROWTH;
    auto *grown = static_cast<PageRecord *>(
        mem_realloc(document_state().page_list.pages, sizeof(PageRecord) * static_cast<size_t>(capacity)));
    if (grown == nullptr) return -1;
    std::memset(grown + document_state().page_list.page_capacity, 0, sizeof(PageRecord) * PAGE_LIST_GROWTH);
    document_state().page_list.pages = grown;
    document_state().page_list.page_capacity = capacity;
  }
  const int32_t n = document_state().page_list.page_count++;
  std::memset(&document_state().page_list.pages[n], 0, sizeof(PageRecord));
  return n;
}

// The loop needs the old array and page_count, because page_free_gdi_bitmap checks the index
// against both; they are replaced only afterwards.
int document_clear(void) {
  char name[TEMP_NAME_CAPACITY];
  for (int32_t n = 0; document_state().page_list.pages != nullptr && n < document_state().page_list.page_count; ++n) {
    PageRecord &page = document_state().page_list.pages[n];
    if (page.image_saved && temp_name_image(name, n) > 0) std::remove(name);
    if (page.bitmap.allocated) bitmap_free_image(&page.bitmap);
    page_free_gdi_bitmap(n);
  }
  if (document_state().page_list.pages != nullptr) mem_free(document_state().page_list.pages);
  document_state().page_list.pages = static_cast<PageRecord *>(mem_alloc(sizeof(PageRecord) * PAGE_LIST_GROWTH));
  // If the new array could not be had, the list is left with null pages and capacity 0, a state
  // from which page_list_append tries the allocation again. The answer is still 0.
  document_state().page_list.page_capacity = document_state().page_list.pages != nullptr ? PAGE_LIST_GROWTH : 0;
  document_state().page_list.page_count = 0;
  document_state().page_list.current_page = -1;
  if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
  document_state().working_raster = nullptr;
  return 0;
}

// An index without a page only beeps and answers 0, so 0 alone does not tell the caller that a
// page was removed.
int page_delete(int32_t n) {
  if (document_state().page_list.pages == nullptr || document_state().page_list.page_count == 0 || n < 0 ||
      n >= document_state().page_list.page_count) {
    message_beep(0);
    return 0;
  }
  using NameFn = int (*)(char *, int32_t);
  const NameFn names[3] = {temp_name_working, temp_name_layout, temp_name_image};
  char from[TEMP_NAME_CAPACITY], to[TEMP_NAME_CAPACITY];
  for (NameFn name : names)
    if (name(to, n) > 0) std::remove(to);
  // The count drops first so that k + 1 in the loop reaches the old last page and no further.
  // Deleting page 1 of 4 makes the count 3; k takes 1 and 2, moving page 2 to 1 and 3 to 2, and
  // record 3 is then cleared.
  document_state().page_list.page_count -= 1;
  int result = 0;
  // The order must be ascending: index k has given up its own files before those of k + 1 take
  // over the names. A failed move sets the result, but the remaining files and records still move.
  for (int32_t k = n; k < document_state().page_list.page_count; ++k) {
    for (NameFn name : names)
      if (name(from, k + 1) > 0 && name(to, k) > 0 && !move_file(from, to)) result = -1;
    document_state().page_list.pages[k] = document_state().page_list.pages[k + 1];
  }
  // The slot past the end still holds a bitwise copy of the last record, bitmap included; zeroing
  // it leaves a single record referring to that image.
  std::memset(&document_state().page_list.pages[document_state().page_list.page_count], 0, sizeof(PageRecord));
  return result;
}

// Answers 0 when there was nothing to ask, IDYES or IDNO as chosen, and -1 for any other answer.
// An automation run clears the document at once, without a question.
int confirm_discard_document(PlatformWindow *owner) {
  if (run_state().automation_busy) {
    document_clear();
    return 0;
  }
  bool results = false;
  for (int32_t n = 0; document_state().page_list.pages != nullptr && n < document_state().page_list.page_count; ++n)
    if (document_state().page_list.pages[n].has_results) results = true;
  if (!results) return 0;
  char text[256];
  if (load_text(TEXT_CONFIRM_DISCARD, 0, text, sizeof text) == nullptr) text[0] = '\0';
  const int answer = message_box(owner, text, program_caption(), MB_YESNOCANCEL | MB_TOPMOST);
  if (answer == IDYES) {
    const UiHooks *hooks = ui_hooks();
    PlatformWindow *main = hooks != nullptr ? hooks->main_window : nullptr;
    // On yes the document is not cleared here; the new-document command is posted to the main
    // window, if there is one.
    if (main != nullptr && main->post_message != nullptr)
      main->post_message(main, WM_COMMAND_MESSAGE, COMMAND_NEW_DOCUMENT, 0);
    return IDYES;
  }
  return answer == IDNO ? IDNO : -1;
}

void page_free_gdi_bitmap(int32_t n) {
  if (document_state().page_list.pages == nullptr || n < 0 || n >= document_state().page_list.page_count) return;
  PageRecord &page = document_state().page_list.pages[n];
  page.display_bitmap = nullptr;
}

// The raster argument is ignored: the flag goes to the current page, with any nonzero value stored
// as 1.
void page_set_results_flag(RasterBuffer *, int flag) {
  if (PageRecord *page = current()) page->has_results = flag != 0 ? 1 : 0;
}

int page_get_results_flag(RasterBuffer *) {
  const PageRecord *page = current();
  return page != nullptr ? page->has_results : 0;
}

// The comma keeps both assignments under the one if; split into two statements they would need
// braces, or the second would use page outside its scope.
void page_mark_zones_edited(void) {
  if (PageRecord *page = current()) page->zone_state = ZONE_STATE_STORED, page->zones_found = 0;
}

void page_mark_zones_found(void) {
  if (PageRecord *page = current()) page->zone_state = ZONE_STATE_FIND, page->zones_found = 1;
}

// A page whose bitmap is not in memory also answers 0, whatever its depth. An 8-bit or 24-bit
// bitmap counts, a 1-bit one does not.
int page_is_grey_or_colour(void) {
  const PageRecord *page = current();
  return page != nullptr && page->bitmap.allocated && page->bitmap.bits_per_pixel > 7;
}

int colour_display_on(void) { return current_settings()->colour_display_off == 0; }

int document_page_count(void) { return document_state().page_list.page_count; }
int document_current_page(void) { return document_state().page_list.current_page; }

// The 300 stands in only when there is no current page; a freshly appended record answers 0 until
// its resolution is set.
int32_t page_resolution(RasterBuffer *) {
  const PageRecord *page = current();
  return page != nullptr ? page->requested_resolution : 300;
}

// Values below 1 are raised to 1, which keeps the division in graphics_resolution from dividing by
// zero.
int32_t graphics_reduction(void) {
  const int value = app_profile_int("gr_reduction", 1);
  return value < 1 ? 1 : value;
}

// Integer division drops the remainder: 200 dpi with a reduction of 3 gives 66.
int32_t graphics_resolution(RasterBuffer *raster) {
  return page_resolution(raster) / graphics_reduction();
}

// Zero means no error yet, so later codes are ignored until the field is set back to 0.
void record_first_error(int code) {
  if (run_state().dpe_error_code == 0) run_state().dpe_error_code = code;
}

// Does nothing until both entry and session are bound. The entry is variadic, so the compiler does
// not check that the values after the key have the types it reads.
void zone_engine_release(int32_t zone) {
  if (g_set_param != nullptr && g_session != nullptr) g_set_param(g_session, KEY_ZONE_RELEASE, zone, 0);
}

void zone_engine_release_all(void) {
  if (g_set_param != nullptr && g_session != nullptr) g_set_param(g_session, KEY_ZONES_RELEASE_ALL, 0);
}

// Binding nulls turns the zone releases above into calls without effect. The table passed to the
// zone set is static so that its address stays valid after the return.
void document_bind_engine(EngineSetParam set_param, EngineSession *session) {
  g_set_param = set_param;
  g_session = session;
  // The language's allowed characters reach the engine through the same entry.
  code_tables_bind_engine(set_param);
  // The zone set marks the page's windows as edited and releases engine zones through the page
  // document.
  static const ZoneSetDocument kDocument = {page_mark_zones_edited, zone_engine_release,
                                            zone_engine_release_all};
  zone_set_bind_document(&kDocument);
}

EngineSetParam document_engine_set_param(void) { return g_set_param; }
EngineSession *document_engine_session(void) { return g_session; }

}  // extern "C"
