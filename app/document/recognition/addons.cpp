/*
 * addons.cpp: Arabic and Hebrew pages through the recognition add-ons (see addons.h).
 *
 *   AddOn, arabic, hebrew  the two libraries, loaded on first use and kept for the process
 *   windows_in_order       the windows by reading order (-1 first), index order within one
 *   addon_arabic_bind, addon_arabic_text_window, addon_arabic_other_window, addon_ocr_arabic
 *   addon_hebrew_bind, addon_hebrew_text_window, addon_hebrew_append, addon_ocr_hebrew
 *   window_image_cut, raster_add_margins, addon_progress, addon_cancel_callback
 *   addon_arabic_text, addon_arabic_release, addon_arabic_gates, addon_set_folder
 *
 * Notes
 *  1. The windows are taken in reading order by a stable sort, which gives the order of the
 *     passes j = -1, 0, 1, ... for every order, also below -1 (which such passes never reach).
 *  2. The init record's folder is copied only when it fits its 128 bytes (else it stays empty).
 *  3. The Hebrew block's 16-bit count and capacity never wrap: a window's text that would pass
 *     65,535 codes is cut there.
 *  4. A Hebrew window whose reading fails (K_DoOcr answers non-zero: a missing model, a refused
 *     bitmap) adds nothing, not even its line feed.
 *  5. The device-independent bitmap handed to the Hebrew add-on is a C-heap block with its size:
 *     a 40-byte header, palette entry 0 black and 1 white, bottom-up rows of 4-byte multiples
 *     holding the rows inverted (1 = white).
 */
#include "app/document/recognition/addons.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/languages.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/progress.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/foundation/run_state.h"
#include "platform/addons/addon_api.h"
#include "platform/win32/library_load.h"

namespace {

// Progress units per window. Both recognition loops set a range of windows times 20, so three
// windows give 60.
constexpr int kProgressStep = 20;
constexpr size_t kHeader = 8;  // the Arabic block's count and its padding

// Folder the add-ons are opened from; empty means the program's own folder.
std::string g_folder;
// Position at which the current window starts on the progress bar. The recognition loops raise it
// by kProgressStep after each window, and addon_progress adds the share done within the window.
int g_progress_base = 0;

// A library opened at the first symbol request. tried stays set after a failed open, so a missing
// library is not searched for again until addon_set_folder clears it.
struct AddOn {
  const char *file;
  void *handle = nullptr;
  bool tried = false;
  void *symbol(const char *name) {
    if (!tried) {
      tried = true;
      handle = platform_library_open_in(g_folder.empty() ? program_folder() : g_folder.c_str(), file);
    }
    return handle != nullptr ? platform_library_symbol(handle, name) : nullptr;
  }
};

AddOn g_arabic{"libopaocr32.so"};
AddOn g_hebrew{"libocr.so"};

// Entry points of the Arabic library, typed from the API header's declarations. As a file-scope
// object it starts out all null, which addon_ocr_arabic and addon_arabic_gates rely on;
// addon_arabic_bind fills it.
struct ArabicCalls {
  decltype(&AOCRInit) init;
  decltype(&AOCRSetup) setup;
  decltype(&AOCRAddStrip) add_strip;
  decltype(&AOCRSetBlocks) set_blocks;
  decltype(&AOCRRecognize) recognize;
  decltype(&AOCRGatesToTxt) to_txt;
  decltype(&AOCRGatesToRtf) to_rtf;
  decltype(&AOCRGatesToHtm) to_htm;
  decltype(&AOCRClose) close;
} g_a;

// Entry points of the Hebrew library. addon_hebrew_bind accepts the library only when all ten are
// found.
struct HebrewCalls {
  decltype(&K_GiveBitnmap) give_bitmap;
  decltype(&K_InsertDetailsOcr) details;
  decltype(&K_SetFuncToViewBitmap) set_view;
  decltype(&K_SetKindOfViewBitmap) view_kind;
  decltype(&K_DoOcr) do_ocr;
  decltype(&K_GetSizeofText) text_size;
  decltype(&K_GetOcrText) get_text;
  decltype(&K_FreeOCR) free_ocr;
  decltype(&K_GetNumberOfRects) rect_count;
  decltype(&K_GiveAllRects) rects;
} g_h;

// Looks one entry point up and answers 1 or 0, so that callers can add up the answers and compare
// the sum with the number they need. A name that is not found leaves null in the slot.
template <typename T>
int bind(AddOn &addon, const char *name, T &slot) {
  slot = reinterpret_cast<T>(addon.symbol(name));
  return slot != nullptr ? 1 : 0;
}

// The zone set's block is tested first, so current_layout is asked only when there is one.
Layout *layout_or_null() { return document_state().zone_set.block != nullptr ? current_layout() : nullptr; }

// The type is checked against LAYOUT_MAX_TYPES before it indexes the type table; a window with a
// type beyond it counts as not text. Needs a zone set block, which layout_or_null has checked for
// its callers.
bool is_text_window(const Layout *layout, int i) {
  const LayoutWindow &w = layout->windows[i];
  return w.type < LAYOUT_MAX_TYPES && (document_state().zone_set.block->types[w.type].kind & TYPE_KIND_TEXT) != 0;
}

// Note 1.
std::vector<int> windows_in_order(const Layout *layout, bool text_only) {
  std::vector<int> order;
  // Bounded by the array size as well as by the stored count, so a count that is too large cannot
  // run past the windows.
  for (int i = 0; i < layout->window_count && i < LAYOUT_MAX_WINDOWS; ++i)
    if (!text_only || is_text_window(layout, i)) order.push_back(i);
  // Windows 0, 1, 2 with orders 2, -1, 2 come out as 1, 0, 2: equal orders keep their index order.
  std::stable_sort(order.begin(), order.end(),
                   [layout](int a, int b) { return layout->windows[a].order < layout->windows[b].order; });
  return order;
}

// Finds the window's coordinates in the layout's shared array. Fails without a layout, for an
// index out of range, for fewer than two x, y pairs, or when the run would pass the end of the
// array. An odd last value is dropped: 9 counts as 8.
bool polygon_of(int window, const int16_t *&c, int &count) {
  const Layout *layout = layout_or_null();
  if (layout == nullptr || window < 0 || window >= layout->window_count) return false;
  const LayoutWindow &w = layout->windows[window];
  if (w.coordinate_count < 4 || w.first_coordinate + w.coordinate_count > LAYOUT_COORDINATE_SLOTS) return false;
  c = layout->coordinates + w.first_coordinate;
  count = w.coordinate_count & ~1;
  return true;
}

// The entries start 8 bytes into the block. The pointer holds only while the block is locked.
AddonResultEntry *entries_of(void *block) {
  return reinterpret_cast<AddonResultEntry *>(static_cast<uint8_t *>(block) + kHeader);
}

// Runs the progress window's message pump; a non-zero answer means the user wants to stop.
bool cancelled() { return progress(PROGRESS_PUMP, 0) != 0; }

}  // namespace

extern "C" {

// Closes both libraries and clears tried, so that the next bind opens them from the new folder. A
// null folder goes back to the program folder. The pointers in g_a and g_h are not cleared, so a
// bind must come before the next call through them.
void addon_set_folder(const char *folder) {
  g_folder = folder != nullptr ? folder : "";
  for (AddOn *a : {&g_arabic, &g_hebrew}) {
    if (a->handle != nullptr) platform_library_close(a->handle);
    a->handle = nullptr;
    a->tried = false;
  }
}

// Callback for the Arabic library. With a base of 40, 50 percent sets the position to 40 + 50 * 20
// / 100 = 50. Answers 1 when the user has cancelled.
int addon_progress(int percent) {
  progress(PROGRESS_SET_POSITION, g_progress_base + percent * kProgressStep / 100);
  return cancelled() ? 1 : 0;
}

// Callback for the Hebrew library. The arguments are ignored; only the cancel state counts.
int addon_cancel_callback(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return cancelled() ? 1 : 0; }

// Copies the window's part of the working raster into a new raster and clears what lies outside
// its polygon. The bounds go to the pointers that are not null, in page pixels. The caller
// destroys the result; null means a bad window, no valid page raster or no memory.
RasterBuffer *window_image_cut(int window, int32_t *left, int32_t *top, int32_t *right, int32_t *bottom) {
  const int16_t *c;
  int count;
  int32_t l, t, r, b;
  RasterBuffer *page = document_state().working_raster;
  if (!polygon_of(window, c, count) || zone_bounds(window, &l, &t, &r, &b) < 0 || page == nullptr ||
      !raster_is_valid(page))
    return nullptr;
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
  // 1. The horizontal edges, relative to the image's left edge, by row.
  const int32_t edge_left = l / 8 * 8;
  struct Edge { int32_t a, b, y; };
  std::vector<Edge> edges;
  // Each x, y pair stands for one horizontal edge, running at y from its x to the next pair's x;
  // the last pair wraps to the first. The pairs (10,20) and (110,60) thus describe a rectangle
  // with edges 10..110 at rows 20 and 60.
  for (int k = 0; k < count; k += 2) {
    const int32_t x1 = c[k], x2 = c[(k + 2) % count];
    edges.push_back({std::min(x1, x2) - edge_left, std::max(x1, x2) - edge_left, c[k + 1]});
  }
  std::stable_sort(edges.begin(), edges.end(), [](const Edge &p, const Edge &q) { return p.y < q.y; });
  // 2. The image.
  const int32_t bytes = ((r + 7) / 8 * 8 - edge_left) / 8 > 0 ? ((r + 7) / 8 * 8 - edge_left) / 8 : 1;
  // The bottom row belongs to the window, hence the + 1.
  const int32_t height = b - t + 1;
  RasterBuffer *image = raster_create(page_resolution(page), bytes * 8, height, bytes);
  if (image == nullptr) return nullptr;
  raster_lock(page);
  raster_lock(image);
  const int32_t page_bytes = raster_bytes_per_line(page);
  bool first = true;
  int32_t a = 0, s = 0;
  size_t next = 0;
  for (int32_t y = t; y <= b; ++y) {
    unsigned char *row = raster_row(image, y - t);
    std::memset(row, 0, static_cast<size_t>(raster_stride(image)));
    // Rows and bytes outside the page stay zero, so a window reaching over the page's edge is
    // padded and nothing is read beyond the raster.
    if (y >= 0 && y < raster_height(page)) {
      const unsigned char *from = raster_row(page, y);
      for (int32_t i = 0; i < bytes; ++i) {
        const int32_t at = edge_left / 8 + i;
        row[i] = at >= 0 && at < page_bytes ? from[at] : 0;
      }
    }
    // 3. The inside span at this row.
    for (; next < edges.size() && edges[next].y <= y; ++next) {
      // The edges are sorted by y, so next moves forward only, and the span a..s carries over from
      // row to row until an edge changes it. The first edge sets the span.
      const Edge &e = edges[next];
      if (first) {
        a = e.a, s = e.b, first = false;
      } else {
        // An edge that shares an end with the span moves that side to the edge's other end. A span
        // of 0..100 meeting an edge 0..40 becomes 40..100; an edge 100..150 would make it 0..150.
        // The closing edge matches both ends, so they swap, and the min and max put them back: the
        // last row keeps its span.
        const int32_t na = a == e.a ? e.b : a == e.b ? e.a : a;
        const int32_t nb = s == e.a ? e.b : s == e.b ? e.a : s;
        a = std::min(na, nb), s = std::max(na, nb);
      }
    }
    // One pixel left of the span is kept as well, except at the image's edge.
    const int32_t keep_from = a > 0 ? a - 1 : 0;
    for (int32_t i = 0; i < keep_from / 8 && i < bytes; ++i) row[i] = 0;
    // The leftmost pixel is the high bit. With a = 11, keep_from is 10 and the mask 0x3F clears
    // pixels 8 and 9 of byte 1.
    if (keep_from / 8 < bytes) row[keep_from / 8] &= static_cast<unsigned char>(0xFF >> (keep_from % 8));
    // The right end is inclusive: s = 20 gives the mask 0xF8 on byte 2, which keeps pixels 16 to
    // 20. The tests against bytes keep the masks inside the row when the span reaches past the
    // image.
    if (s / 8 < bytes) row[s / 8] &= static_cast<unsigned char>(0xFF << (7 - s % 8));
    for (int32_t i = s / 8 + 1; i < bytes; ++i) row[i] = 0;
  }
  raster_unlock(image);
  raster_unlock(page);
  return image;
}

// Answers a new raster with a zero border; the source is left as it is and still belongs to the
// caller. Null or negative arguments give null.
RasterBuffer *raster_add_margins(RasterBuffer *buffer, int32_t m, int32_t v) {
  if (buffer == nullptr || !raster_is_valid(buffer) || m < 0 || v < 0) return nullptr;
  // The side margins are rounded up to whole bytes, so that rows can be copied without shifting: m
  // = 10 gives 2 bytes, 16 pixels on each side. The v rows above and below are exact.
  const int32_t margin_bytes = (m + 7) / 8;
  const int32_t width = raster_width(buffer) + 16 * margin_bytes;
  const int32_t height = raster_height(buffer) + 2 * v;
  RasterBuffer *out = raster_create(page_resolution(buffer), width, height, (width + 7) / 8);
  if (out == nullptr) return nullptr;
  raster_lock(buffer);
  raster_lock(out);
  for (int32_t y = 0; y < height; ++y) std::memset(raster_row(out, y), 0, static_cast<size_t>(raster_stride(out)));
  for (int32_t y = 0; y < raster_height(buffer); ++y)
    std::memcpy(raster_row(out, v + y) + margin_bytes, raster_row(buffer, y),
                static_cast<size_t>(raster_bytes_per_line(buffer)));
  raster_unlock(out);
  raster_unlock(buffer);
  return out;
}

/* ---- Arabic ---- */

int addon_arabic_bind(void) {
  // Tested first, so the library is not opened for another language.
  if (current_settings()->language != LANGUAGE_ARABIC) return -1;
  // Every entry point is bound (none is skipped after a missing one).
  const int bound = bind(g_arabic, "AOCRInit", g_a.init) + bind(g_arabic, "AOCRSetup", g_a.setup) +
                    bind(g_arabic, "AOCRAddStrip", g_a.add_strip) + bind(g_arabic, "AOCRSetBlocks", g_a.set_blocks) +
                    bind(g_arabic, "AOCRRecognize", g_a.recognize) + bind(g_arabic, "AOCRGatesToTxt", g_a.to_txt) +
                    bind(g_arabic, "AOCRGatesToRtf", g_a.to_rtf) + bind(g_arabic, "AOCRGatesToHtm", g_a.to_htm) +
                    bind(g_arabic, "AOCRClose", g_a.close);
  // All nine must be there, because the later calls use the pointers without testing them.
  if (bound != 9) return -2;
  AOCRInitRecord record = {};
  record.size = sizeof record;
  record.value8 = 1, record.value16 = 1, record.value20 = 1;
  record.threshold = 0.5;
  const char *folder = program_folder();
  if (folder != nullptr && std::strlen(folder) < sizeof record.folder)  // note 2
    std::memcpy(record.folder, folder, std::strlen(folder) + 1);
  record.reject = '~';
  // Ties the library's percentages to the current window's share of the progress bar.
  record.progress = addon_progress;
  // Init runs at every successful bind; addon_ocr_arabic closes the library again at its end, so
  // the two come in pairs for each run.
  return g_a.init(&record) == 0 ? 0 : -3;
}

// Records a window without text: kind 1, its bounds and a null text. i is the window's index in
// the layout, k its place in reading order and so its entry in the block.
int addon_arabic_other_window(int i, GlobalMem result, int n, int k) {
  if (layout_or_null() == nullptr || k < 0 || k >= n) return -1;
  AddonResultEntry e = {i, 1, 0, 0, 0, 0, nullptr, 0};
  zone_bounds(i, &e.left, &e.top, &e.right, &e.bottom);
  entries_of(global_lock(result))[k] = e;
  global_unlock(result);
  return 0;
}

// Cuts the window out, adds margins, feeds it to the library in strips and stores the text in
// entry k. Any failure leaves the entry as it was, zeroed by addon_ocr_arabic, which readers take
// as having no text.
int addon_arabic_text_window(int i, GlobalMem result, int n, int k) {
  if (layout_or_null() == nullptr || k < 0 || k >= n) return -1;
  if (document_state().working_raster == nullptr) return -2;
  int32_t l, t, r, b;
  RasterBuffer *cut = window_image_cut(i, &l, &t, &r, &b);
  if (cut == nullptr) return -3;
  RasterBuffer *image = raster_add_margins(cut, ADDON_ARABIC_MARGIN, ADDON_ARABIC_MARGIN);
  raster_destroy(cut);
  if (image == nullptr) return -3;
  // Strip rows are padded to multiples of 4 bytes: 13 become 16.
  const int32_t row_bytes = (raster_bytes_per_line(image) + 3) / 4 * 4;
  const int32_t height = raster_height(image);
  // The height announced is a whole number of 32-row strips: 100 rows become 128.
  const uint32_t rounded = static_cast<uint32_t>((height + 31) / 32 * 32);
  const AOCRSetupRecord setup = {16, static_cast<uint32_t>(row_bytes) * 8, rounded, 0};
  if (g_a.setup(&setup) != 0) {
    raster_destroy(image);
    return -1;
  }
  std::vector<uint8_t> strip(static_cast<size_t>(32 * row_bytes));
  raster_lock(image);
  for (int32_t start = 0; start < height; start += 32) {
    // Ink is a 0 bit in the inverted strip, so 0xFF is blank. The fill keeps the row padding
    // blank, and also the rows that the last strip lacks.
    std::fill(strip.begin(), strip.end(), 0xFF);
    for (int32_t row = 0; row < 32 && start + row < height; ++row) {
      // The rows go bottom first. At height 100 the strip starting at 96 takes image rows 3 to 0,
      // and its other 28 rows stay blank.
      const unsigned char *from = raster_row(image, height - 1 - (start + row));
      for (int32_t x = 0; x < raster_bytes_per_line(image); ++x)
        strip[static_cast<size_t>(row * row_bytes + x)] = static_cast<uint8_t>(~from[x]);
    }
    if (g_a.add_strip(strip.data()) != 0) break;
  }
  raster_unlock(image);
  raster_destroy(image);
  char *text = nullptr;
  int32_t length = 0, unused = 0;
  if (g_a.recognize(&text, &length, &unused) != 0) return -3;
  // The text has not reached the block yet, so it must be freed here.
  if (cancelled()) {
    std::free(text);
    return -4;
  }
  // From here on the block holds the text pointer; addon_arabic_release frees it.
  entries_of(global_lock(result))[k] = {i, 0, l, t, r, b, text, length};
  global_unlock(result);
  return 0;
}

int addon_ocr_arabic(GlobalMem result) {
  // Every bind failure, whether of language, library or init, becomes -1.
  if (addon_arabic_bind() < 0) return -1;
  const Layout *layout = layout_or_null();
  const int n = layout != nullptr ? layout->window_count : 0;
  // The bind has already run init, so the library is closed on this way out too.
  if (n == 0 || result == nullptr) {
    run_state().run_aborted = 1;
    if (g_a.close != nullptr) g_a.close();
    return 0;
  }
  progress(PROGRESS_CREATE_ANIMATED, 0);
  char text[256] = "OCR in progress";
  load_text(6912, 32, text, sizeof text);
  progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>(text));
  progress(PROGRESS_SET_RANGE, n * kProgressStep);
  g_progress_base = 0;
  const size_t size = kHeader + static_cast<size_t>(n) * sizeof(AddonResultEntry) + 36;
  GlobalMem block = global_realloc(result, size, GLOBAL_MOVABLE | GLOBAL_ZEROINIT);
  int answer = 0;
  if (block != nullptr) {
    auto *bytes = static_cast<uint8_t *>(global_lock(block));
    // An entry that no window fills must have a null text: addon_arabic_text skips it, and
    // addon_arabic_release can pass it to free.
    std::memset(bytes, 0, size);
    const uint32_t count = static_cast<uint32_t>(n);
    // The count covers all windows even when the run is cancelled; the entries not reached stay
    // zero.
    std::memcpy(bytes, &count, sizeof count);
    global_unlock(block);
    int k = 0;
    for (int i : windows_in_order(layout, false)) {
      progress(PROGRESS_SET_POSITION, g_progress_base);
      // The answers are not looked at: a window that fails leaves an empty entry, and the run goes
      // on with the next.
      if (is_text_window(layout, i)) addon_arabic_text_window(i, block, n, k);
      else addon_arabic_other_window(i, block, n, k);
      ++k;
      g_progress_base += kProgressStep;
      // The pump's answer is also the function's result, so 0 means that the loop ran to its end.
      if ((answer = progress(PROGRESS_PUMP, 0)) != 0) {
        run_state().run_aborted = 1;
        break;
      }
    }
  }
  g_a.close();
  progress(PROGRESS_CLOSE, 0);
  return answer;
}

// Joins the entries' texts into a new block of the form addon_hebrew_append keeps: a 16-bit count,
// a 16-bit capacity, then 16-bit codes. The caller owns it; null means a block too small or no
// memory.
GlobalMem addon_arabic_text(GlobalMem result) {
  if (result == nullptr || global_size(result) < kHeader) return nullptr;
  auto *bytes = static_cast<uint8_t *>(global_lock(result));
  uint32_t n;
  std::memcpy(&n, bytes, sizeof n);
  // The stored count is cut to the number of entries the block has room for, so the loop stays
  // inside it.
  n = static_cast<uint32_t>(std::min<size_t>(n, (global_size(result) - kHeader) / sizeof(AddonResultEntry)));
  // Eight zero bytes mean count 0 and capacity 0, so the first append grows the block.
  GlobalMem text = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 8);
  for (uint32_t k = 0; k < n && text != nullptr; ++k) {
    const AddonResultEntry &e = entries_of(bytes)[k];
    if (e.kind != 0 || e.text == nullptr) continue;
    // The entry's lines without their final line end; the append ends the entry in a line feed.
    intptr_t length = std::max<intptr_t>(0, e.length);
    while (length > 0 && (e.text[length - 1] == '\r' || e.text[length - 1] == '\n')) --length;
    if (addon_hebrew_append(text, e.text, static_cast<int>(std::min<intptr_t>(length, 0xFFFF)), 0) < 0) {
      global_free(text);
      text = nullptr;
    }
  }
  global_unlock(result);
  return text;
}

// Hands out the library's three export functions as integers, 0 while they are not bound. A null
// pointer is skipped.
void addon_arabic_gates(intptr_t *to_txt, intptr_t *to_rtf, intptr_t *to_htm) {
  if (to_txt != nullptr) *to_txt = reinterpret_cast<intptr_t>(g_a.to_txt);
  if (to_rtf != nullptr) *to_rtf = reinterpret_cast<intptr_t>(g_a.to_rtf);
  if (to_htm != nullptr) *to_htm = reinterpret_cast<intptr_t>(g_a.to_htm);
}

// Frees the texts but not the block, which stays with the caller. The pointers are set to null, so
// a second call frees nothing twice.
void addon_arabic_release(GlobalMem result) {
  if (result == nullptr || global_size(result) < kHeader) return;
  auto *bytes = static_cast<uint8_t *>(global_lock(result));
  uint32_t n;
  std::memcpy(&n, bytes, sizeof n);
  n = static_cast<uint32_t>(std::min<size_t>(n, (global_size(result) - kHeader) / sizeof(AddonResultEntry)));
  for (uint32_t k = 0; k < n; ++k) {
    std::free(entries_of(bytes)[k].text);
    entries_of(bytes)[k].text = nullptr;
  }
  global_unlock(result);
}

/* ---- Hebrew ---- */

int addon_hebrew_bind(void) {
  // As for Arabic, another language is turned away before the library is opened.
  if (current_settings()->language != LANGUAGE_HEBREW) return -1;
  const int bound = bind(g_hebrew, "K_GiveBitnmap", g_h.give_bitmap) + bind(g_hebrew, "K_InsertDetailsOcr", g_h.details) +
                    bind(g_hebrew, "K_SetFuncToViewBitmap", g_h.set_view) +
                    bind(g_hebrew, "K_SetKindOfViewBitmap", g_h.view_kind) + bind(g_hebrew, "K_DoOcr", g_h.do_ocr) +
                    bind(g_hebrew, "K_GetSizeofText", g_h.text_size) + bind(g_hebrew, "K_GetOcrText", g_h.get_text) +
                    bind(g_hebrew, "K_FreeOCR", g_h.free_ocr) + bind(g_hebrew, "K_GetNumberOfRects", g_h.rect_count) +
                    bind(g_hebrew, "K_GiveAllRects", g_h.rects);
  return bound == 10 ? 0 : -2;
}

// Appends a text and one line feed to the block: word 0 is the count, word 1 the capacity, and the
// codes follow from word 2. CRs are dropped. Answers -1 for bad arguments, a block under 4 bytes
// or a failed growth.
int addon_hebrew_append(GlobalMem result, const char *text, int length, int merge_lines) {
  if (result == nullptr || length < 0 || (text == nullptr && length > 0)) return -1;
  if (global_size(result) < 4) return -1;
  auto *words = static_cast<uint16_t *>(global_lock(result));
  uint32_t count = words[0], capacity = words[1];
  global_unlock(result);
  // Note 3.
  const uint32_t room = 0xFFFFu - count;
  const uint32_t wanted = std::min<uint32_t>(static_cast<uint32_t>(length) + 1, room);
  // Grows when the text would fill the capacity, or when the block is smaller than its capacity
  // word says. An empty block given 5 characters wants 6, gets capacity 7 and so 4 + 14 = 18
  // bytes.
  if (count + wanted >= capacity || global_size(result) < 4 + 2 * static_cast<size_t>(capacity)) {
    capacity = std::min<uint32_t>(0xFFFFu, std::max(capacity, count) + wanted + 1);
    GlobalMem grown = global_realloc(result, 4 + 2 * static_cast<size_t>(capacity), GLOBAL_MOVABLE | GLOBAL_ZEROINIT);
    if (grown == nullptr) return -1;
    result = grown;
  }
  // Locked again because the block may have moved while it was unlocked and resized.
  words = static_cast<uint16_t *>(global_lock(result));
  words[1] = static_cast<uint16_t>(capacity);
  // Both limits keep one slot free for the closing line feed; the text stops at 65,534 codes at
  // the latest.
  for (int i = 0; i < length && count + 1 < capacity && count < 0xFFFFu - 1; ++i) {
    // Taken as unsigned, so that a byte such as 0xE0 becomes code 224 and is not sign-extended.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 13) continue;
    // With merge_lines, CR CR LF marks a line end inside a paragraph and vanishes, while a plain
    // CR LF still gives a line feed. Since CRs are always dropped, "a", CR, CR, LF, "b" becomes
    // "ab", or without merging "a", LF, "b".
    if (c == 10 && merge_lines && i >= 2 && text[i - 1] == 13 && text[i - 2] == 13) continue;
    words[2 + count++] = c;
  }
  if (count < 0xFFFFu && count < capacity) words[2 + count++] = 10;
  words[0] = static_cast<uint16_t>(count);
  global_unlock(result);
  return 0;
}

// Cuts the window out, adds margins, turns it into a 1-bit bitmap, has it read and appends the
// text to the block. Codes below zero mean that nothing was added.
int addon_hebrew_text_window(int i, GlobalMem result) {
  if (layout_or_null() == nullptr) return -1;
  if (document_state().working_raster == nullptr) return -2;
  RasterBuffer *cut = window_image_cut(i, nullptr, nullptr, nullptr, nullptr);
  if (cut == nullptr) return -3;
  // The current page's requested resolution is used; without a valid current page or a positive
  // value, the working raster's own takes its place.
  int32_t resolution = document_state().page_list.current_page >= 0 && document_state().page_list.current_page < document_state().page_list.page_count
                           ? document_state().page_list.pages[document_state().page_list.current_page].requested_resolution
                           : 0;
  if (resolution <= 0) resolution = page_resolution(document_state().working_raster);
  // As many pixels as the resolution make a margin of one inch. At 300 the sides become 304, since
  // they are rounded up to bytes.
  RasterBuffer *image = raster_add_margins(cut, resolution, resolution);
  raster_destroy(cut);
  if (image == nullptr) return -3;
  // Note 5.
  const int32_t width = raster_width(image), height = raster_height(image);
  // Rows are padded to 4 bytes: a width of 100 gives 16.
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  std::vector<uint8_t> dib(40 + 8 + stride * static_cast<size_t>(height), 0);
  auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&dib[at], &value, 4); };
  // The header's size, width and height; a positive height means that the rows are stored bottom
  // first.
  put32(0, 40), put32(4, static_cast<uint32_t>(width)), put32(8, static_cast<uint32_t>(height));
  // One plane, one bit per pixel.
  dib[12] = 1, dib[14] = 1;
  // Dots per inch turned into pixels per metre: 300 * 10000 / 254 = 11811.
  put32(24, static_cast<uint32_t>(resolution * 10000 / 254)), put32(28, static_cast<uint32_t>(resolution * 10000 / 254));
  put32(32, 2);
  dib[40] = dib[41] = dib[42] = 0;     // entry 0 black
  dib[44] = dib[45] = dib[46] = 0xFF;  // entry 1 white: the rows are inverted
  raster_lock(image);
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char *from = raster_row(image, y);
    // The pixels start at 48, after the 40-byte header and two 4-byte palette entries; image row 0
    // goes to the last row.
    uint8_t *to = &dib[48 + static_cast<size_t>(height - 1 - y) * stride];
    std::fill(to, to + stride, 0xFF);
    for (int32_t x = 0; x < raster_bytes_per_line(image); ++x) to[x] = static_cast<uint8_t>(~from[x]);
  }
  raster_unlock(image);
  raster_destroy(image);
  if (g_h.give_bitmap(dib.data(), dib.size(), resolution, resolution) != 0) return -3;
  g_h.details(0, 0, 1);
  g_h.set_view(addon_cancel_callback);
  g_h.view_kind(2);
  const int read = g_h.do_ocr(KRect{0, 0, width - 1, height - 1}, 0);
  const int size = g_h.text_size();
  // Tested before the reading's own answer, so a cancelled reading reports -4 and not -3.
  if (cancelled()) return -4;
  if (read != 0) return -3;  // note 4
  // The two extra zero bytes keep the text terminated when all of size is used.
  std::vector<char> text(static_cast<size_t>(size) + 2, 0);
  const int got = g_h.get_text(text.data(), size + 1);
  // The length answered is held between 0 and size, so the append never reads past the buffer.
  // paragraph_mode decides whether line ends within paragraphs are merged.
  addon_hebrew_append(result, text.data(), std::max(0, std::min(got, size)), current_settings()->paragraph_mode);
  return 0;
}

// Reads the text windows in reading order into one running text; other windows leave no trace in
// it. Answers the order value of the last window tried, -1 when the library cannot be bound and 0
// when there is nothing to read.
int addon_ocr_hebrew(GlobalMem result) {
  if (addon_hebrew_bind() < 0) {
    message_box(nullptr, "Can't load OCR.DLL for Hebrew recognition", nullptr, MB_OK | MB_ICONWARNING);
    return -1;
  }
  const Layout *layout = layout_or_null();
  const std::vector<int> order = layout != nullptr ? windows_in_order(layout, true) : std::vector<int>();
  if (order.empty() || result == nullptr) {
    run_state().run_aborted = 1;
    return 0;
  }
  progress(PROGRESS_CREATE_ANIMATED, 0);
  char text[256] = "OCR in progress";
  load_text(6912, 32, text, sizeof text);
  progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>(text));
  // The range counts the text windows only, as only these are visited.
  progress(PROGRESS_SET_RANGE, static_cast<intptr_t>(order.size()) * kProgressStep);
  g_progress_base = 0;
  int last = -1;
  for (int i : order) {
    last = layout->windows[i].order;
    progress(PROGRESS_SET_POSITION, g_progress_base);
    // The answer is not looked at: a window that fails adds nothing, and the run goes on.
    addon_hebrew_text_window(i, result);
    g_progress_base += kProgressStep;
    if (progress(PROGRESS_PUMP, 0) != 0) {
      run_state().run_aborted = 1;
      break;
    }
  }
  // Reached after a cancel as well, since the loop leaves by break.
  g_h.free_ocr(1);
  progress(PROGRESS_CLOSE, 0);
  return last;
}

}  // extern "C"
