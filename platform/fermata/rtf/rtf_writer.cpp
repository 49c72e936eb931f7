/*
 * rtf_writer.cpp: the layout RTF writer's interface and the page frame.
 *
 *   rtf_open, rtf_set_option, rtf_close, rtf_write_page   the interface (rtf_layout.h)
 *   to_twips, to_300dpi                                   units
 *   rtf_choose_paper                                      Letter, A4 or A3, portrait or landscape
 *
 * Notes
 *  1. A page is analysed completely before its first byte is written: a damaged stream or a lack
 *     of memory answers -1 with the output untouched.
 *  2. Appending: the output holds a complete document after every page; the next page seeks one
 *     byte back from the end and overwrites the document's final "}".
 */
#include "platform/fermata/rtf/rtf_writer_internal.h"

#include <cstring>

namespace {

// A zero or negative resolution becomes 300, so the division in to_twips has a positive divisor.
int32_t effective_resolution(const LayoutRtfWriter *w) {
  return w->resolution > 0 ? w->resolution : 300;
}

// Takes the largest right and bottom edges over the zone list. Both start at 0, so an edge left of
// or above the origin cannot make the extent negative.
void zone_extent(LayoutRtfWriter *w, const RtfZone *zones) {
  w->zones_right = w->zones_bottom = 0;
  for (const RtfZone *z = zones; z != nullptr; z = z->next) {
    if (rtf_box_right(z) > w->zones_right) w->zones_right = rtf_box_right(z);
    if (rtf_box_bottom(z) > w->zones_bottom) w->zones_bottom = rtf_box_bottom(z);
  }
  w->zones_right_twips = to_twips(w, w->zones_right);
  w->zones_bottom_twips = to_twips(w, w->zones_bottom);
}

// The whole page: analysis first, then the document frame and the passes (note 1).
int rtf_compose_page(LayoutRtfWriter *w, const uint16_t *words, int32_t count) {
  int status = 0;
  // A null list is ambiguous, so status is tested first: nonzero is a failure, while null with
  // status 0 is a page without zones, which returns 0 and adds nothing to the output.
  RtfZone *zones = rtf_scan_zones(&w->services, words, count, &status);
  if (status != 0) return -1;
  if (zones == nullptr) return 0;
  rtf_choose_paper(w);
  zone_extent(w, zones);
  if (rtf_analyse_lines(&w->services, words, count, zones,
                        (w->flags & RTF_FLAG_NO_TABS) != 0) != 0) {
    // The zones belong to this function from the scan onwards, so each later exit has to free
    // them.
    rtf_free_zones(&w->services, zones);
    return -1;
  }
  // Seeking to the end makes tell return the output's length, which tells a new document from one
  // to append to.
  w->seek(w->output, 0, 2);
  if (w->tell(w->output) <= 0) {
    rtf_put_header(w);
    w->char_scale = 100;  // a new document: no scale in force
  } else {
    w->seek(w->output, -1, 2);   // note 2
    rtf_put_appended_page(w);
  }
  // The passes below can reach the zones through the context. The pointer is cleared again before
  // the list is freed, so the context never holds a dangling one between pages.
  w->zones = zones;
  rtf_font_sizes(w, zones);
  if (w->flags & RTF_FLAG_PICTURES) rtf_write_pictures(w, words, count, zones);
  int32_t items = 0;
  rtf_write_text(w, words, count, zones, &items);
  rtf_put_document_end(w);
  w->zones = nullptr;
  rtf_free_zones(&w->services, zones);
  return items;
}

}  // namespace

// An inch is 1440 twips: 2550 pixels at 300 dpi give 12240. The product is 64-bit because 32 bits
// would overflow from 1491309 pixels; the fraction is cut off.
extern "C" int32_t to_twips(const LayoutRtfWriter *w, int32_t pixels) {
  return static_cast<int32_t>(static_cast<int64_t>(pixels) * 1440 / effective_resolution(w));
}

// Rounds up for positive values: 101 at 200 dpi is 151.5 and gives 152. With resolution 0 the
// value is returned unchanged.
extern "C" int32_t to_300dpi(const LayoutRtfWriter *w, int32_t value) {
  if (w->resolution == 0) return value;
  return static_cast<int32_t>((static_cast<int64_t>(value) * 300 + w->resolution - 1) /
                              w->resolution);
}

// Compares the sides in twips as short and long, so one set of limits serves both orientations. A
// square page counts as landscape.
extern "C" void rtf_choose_paper(LayoutRtfWriter *w) {
  const int32_t width = to_twips(w, w->page_width);
  const int32_t height = to_twips(w, w->page_height);
  int32_t s, l;
  if (width < height) {
    w->flags &= ~static_cast<uint32_t>(RTF_FLAG_LANDSCAPE);
    s = width;
    l = height;
  } else {
    w->flags |= RTF_FLAG_LANDSCAPE;
    s = height;
    l = width;
  }
  int32_t short_side, long_side;
  // The two windows overlap for long sides from 16334 to 16344, where a short side of 11740 to
  // 12409 fits both; Letter is tested first and wins.
  if (s >= 11740 && s <= 12740 && l >= 15340 && l <= 16344) {
    short_side = RTF_PAPER_LETTER_SHORT;
    long_side = RTF_PAPER_LETTER_LONG;
  } else if (s >= 11409 && s <= 12409 && l >= 16334 && l <= 17334) {
    short_side = RTF_PAPER_A4_SHORT;
    // Sizes outside both windows take the first paper whose upper limits hold them: 8000 by 11000
    // gets Letter, 11000 by 17000 gets A4, and anything larger gets A3.
    long_side = RTF_PAPER_A4_LONG;
  } else if (s <= 12740 && l <= 16340) {
    short_side = RTF_PAPER_LETTER_SHORT;
    long_side = RTF_PAPER_LETTER_LONG;
  } else if (s <= 12409 && l <= 17334) {
    short_side = RTF_PAPER_A4_SHORT;
    long_side = RTF_PAPER_A4_LONG;
  } else {
    short_side = RTF_PAPER_A3_SHORT;
    long_side = RTF_PAPER_A3_LONG;
  }
  if (w->flags & RTF_FLAG_LANDSCAPE) {
    w->paper_width = long_side;
    w->paper_height = short_side;
  } else {
    w->paper_width = short_side;
    w->paper_height = long_side;
  }
}

extern "C" LayoutRtfWriter *rtf_open(WriterOpenFn open, WriterCloseFn close, WriterReadFn read,
                                     WriterWriteFn write, WriterSeekFn seek, WriterTellFn tell,
                                     WriterAllocFn alloc, WriterFreeFn free_fn,
                                     WriterReadOneFn read_one,
                                     WriterReadCoordsFn read_coordinates,
                                     const unsigned char *code_table, int reject_byte,
                                     int resolution, const unsigned char *page_rows, int stride,
                                     int page_height) {
  // The read callback and page_rows are not required; without page_rows no row buffer is
  // allocated.
  if (open == nullptr || close == nullptr || write == nullptr || seek == nullptr ||
      tell == nullptr || alloc == nullptr || free_fn == nullptr || read_one == nullptr ||
      read_coordinates == nullptr || code_table == nullptr || stride < 0 || page_height < 0) {
    return nullptr;
  }
  LayoutRtfWriter *w = static_cast<LayoutRtfWriter *>(alloc(sizeof(LayoutRtfWriter)));
  if (w == nullptr) return nullptr;
  // Zeroing leaves row_buffer null, which the failure path below and rtf_close rely on.
  std::memset(w, 0, sizeof *w);
  if (page_rows != nullptr) {
    w->row_buffer_size = 2 * stride + 8;
    w->row_buffer = static_cast<char *>(alloc(static_cast<size_t>(w->row_buffer_size)));
    if (w->row_buffer == nullptr) {
      free_fn(w);
      return nullptr;
    }
  }
  w->open = open;
  w->close = close;
  w->read = read;
  w->write = write;
  w->seek = seek;
  w->tell = tell;
  w->services.alloc = alloc;
  w->services.free = free_fn;
  w->services.read_one = read_one;
  w->services.read_coordinates = read_coordinates;
  w->code_table = code_table;
  w->reject_byte = reject_byte & 0xFF;
  w->resolution = resolution;
  w->page_rows = page_rows;
  w->stride = stride;
  // One bit per pixel, so the width is a multiple of 8 and includes any padding at the row's end.
  w->page_width = stride * 8;
  w->page_height = page_height;
  w->lcid = RTF_DEFAULT_LCID;
  w->flags |= RTF_FLAG_PICTURES;
  static const char digits[] = "0123456789abcdef";
  // Each entry holds the two hex digits of the inverted byte, without a terminator: 0x0f gives
  // "f0".
  for (int v = 0; v < 256; ++v) {
    w->hex_table[v][0] = digits[(255 - v) >> 4];
    w->hex_table[v][1] = digits[(255 - v) & 15];
  }
  // The output is opened last, so the earlier failures have only memory to release.
  w->output = open(0, 0);
  if (w->output == nullptr) {
    if (w->row_buffer != nullptr) free_fn(w->row_buffer);
    free_fn(w);
    return nullptr;
  }
  return w;
}

// Options 1 to 9 take 0 to set their flag, mostly a "no" flag, and nonzero to clear it. Options 10
// and 12 follow the lowest bit directly, so 2 means off. Unknown numbers are ignored.
extern "C" void rtf_set_option(LayoutRtfWriter *w, int option, int value) {
  if (w == nullptr) return;
  auto set = [w](uint32_t bits, bool on) {
    if (on) w->flags |= bits;
    else w->flags &= ~bits;
  };
  switch (option) {
    case 1:
      set(RTF_FLAG_KEEP_LINES, value == 0);
      w->flags &= ~0x001u;
      break;
    // Both numbers drive the same flag, so the later call wins.
    case 2:
    case 3: set(RTF_FLAG_NO_TABS, value == 0); break;
    case 4: set(RTF_FLAG_NO_BOLD, value == 0); break;
    case 5: set(RTF_FLAG_NO_ITALIC, value == 0); break;
    case 6: set(RTF_FLAG_NO_UNDERLINE, value == 0); break;
    case 8: set(RTF_FLAG_NO_FRAMES, value == 0); break;
    case 9: set(RTF_FLAG_PLAIN_FLOW, value == 0); break;
    case 10: set(RTF_FLAG_RAW_FRAMES, (value & 1) != 0); break;
    case 11: w->lcid = value & 0xFFFF; break;
    case 12: set(RTF_FLAG_PICTURES, (value & 1) != 0); break;
    default: break;
  }
}

// Word 0 of the stream is the count and the content starts at word 2. Returns the item count, 0
// for a page without zones, or -1.
extern "C" int rtf_write_page(LayoutRtfWriter *w, const uint16_t *code_stream,
                              int32_t user_value) {
  if (w == nullptr || user_value == 0 || w->output == nullptr || code_stream == nullptr) {
    return -1;
  }
  w->services.user_value = user_value;
  return rtf_compose_page(w, code_stream + 2, code_stream[0]);
}

extern "C" void rtf_close(LayoutRtfWriter *w) {
  if (w == nullptr) return;
  if (w->output != nullptr) w->close(w->output);
  // The free function is copied out first because it is stored in the block being freed.
  WriterFreeFn free_fn = w->services.free;
  if (w->row_buffer != nullptr) free_fn(w->row_buffer);
  free_fn(w);
}
