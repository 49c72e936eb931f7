/*
 * page_transfer.cpp: the ImageSource operations of the scanner module.
 *
 *   twaincontrol       scan values before a page (page frame from the page-size table)
 *   twaingetval        minimum, maximum, count and n-th values of a kind
 *   twainopen          capabilities, enable, wait, then a memory or native transfer
 *   twainmgetrow       the next row: thresholded grey, bilevel (inverted on request), or a strip row
 *   twaindgetrow, twainseek, twainreset
 *   twainclose         end the page; a feeder batch keeps the source ready
 *   twainunset         end the session
 *   strip_buffer_size, native_bitmap_check, release_page
 *
 * Notes
 *  1. A whole-page bitmap comes from outside the module; its header (size, depth, palette and
 *     rows) is checked against the block's size before any row is read.
 *  2. Strip rows are copied as the smaller of the source's row and the caller's row, so that a
 *     source whose rows are longer than announced never writes past the caller's buffer.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/profile.h"
#include "scanner/twainsrc_internal.h"

namespace twainsrc {
namespace {

// The code carries a page from a TWAIN source to a caller that reads it row by row. twaincontrol
// stores the wanted values in the session's TwainScanState, twainopen sends them to the source,
// waits for a page and prepares a memory or native transfer, and twainmgetrow then hands out rows.
// twainclose must follow each page, because it frees the page's buffers and moves the source on,
// and twainunset ends the session. Control follows g_module.twain_state in TWAIN's numbering: 4 is
// an open source, 5 an enabled one, 6 a page ready for transfer.
enum { MB_OK = 0, MB_ICONWARNING = 0x30 };
constexpr uint32_t kOneMiB = 1048576;

// Null stands for "no session": a null source, a source without an info block, or a block whose
// state is not set. The entry points that use the state test for it first.
TwainScanState *state_of(ImageSource *source) {
  if (source == nullptr || source->info == nullptr) return nullptr;
  return static_cast<TwainScanState *>(source->info->state);
}

struct PageSize {
  // Landscape has its own pair because it is not always the swapped portrait: code 4 is 210 x 297
  // upright but 296 x 210 lying. A landscape width of 0 makes set_page_frame refuse that
  // orientation.
  int32_t code, width_mm, height_mm, land_width_mm, land_height_mm; /* 0: refused */
};
constexpr PageSize kPageSizes[] = {
    {3, 296, 420, 420, 296}, {4, 210, 297, 296, 210}, {5, 148, 210, 210, 148},
    {6, 105, 148, 148, 105}, {7, 75, 105, 105, 75},   {13, 176, 250, 0, 0},
    {14, 125, 176, 176, 125}, {16, 215, 279, 0, 0},   {17, 215, 355, 0, 0},
    {21, 90, 56, 56, 90},
};

/* Templates (FIX32 inches) offered by the page-size list, in order; landscape ones add 0x8000. */
struct Template {
  int32_t code, width, height;
};
// The upper 16 bits are whole inches and the lower 16 the fraction, so code 16 with 0x88000 by
// 0xb0000 is 8.5 x 11 inches. twaingetval reports the first and last fitting entries as minimum
// and maximum, so the order is visible to callers.
constexpr Template kTemplates[] = {
    {4, 0x84444, 0xbae14}, {5, 0x5dddd, 0x84444}, {6, 0x42222, 0x5dddd}, {7, 0x2eeee, 0x42222},
    {12, 0xa2222, 0xe5555}, {13, 0x6e147, 0xa1eb8}, {16, 0x88000, 0xb0000}, {21, 0x38bf2, 0x23333},
    {5 | 0x8000, 0x84444, 0x5dddd}, {6 | 0x8000, 0x5d70a, 0x42222}, {7 | 0x8000, 0x42222, 0x2eeee},
    {13 | 0x8000, 0xa1eb8, 0x6e147}, {21 | 0x8000, 0x2369d, 0x38bf2},
};

// codes must have room for every entry of kTemplates, since the count is not known before the
// walk; the caller sizes its array from the table itself.
int32_t offered_templates(const TwainScanState *s, int32_t *codes) {
  int32_t n = 0;
  for (const Template &t : kTemplates)
    if (t.width <= s->largest_width && t.height <= s->largest_height) codes[n++] = t.code;
  return n;
}

// The frame is stored in s in 16.16 inches and sent later by set_page_capabilities.
// SCAN_ERR_BAD_VALUE means the model or the mode does not take this code, SCAN_ERR_UNKNOWN that no
// such size exists or it exceeds the scan area. A refusal leaves the previous frame in place.
int32_t set_page_frame(TwainScanState *s, int32_t code) {
  int32_t kind = g_module.model_kind;
  int32_t base = code & 0x7fff;
  bool landscape = (code & 0x8000) != 0;
  if (kind == 31 && base != 4 && base != 16) return SCAN_ERR_BAD_VALUE;
  if (kind == 27 || kind == 32) {
    if (base != 4 && base != 16) return SCAN_ERR_BAD_VALUE;
    s->frame_left = s->frame_top = 0;
    // These two numbers are 210 mm and 296 mm times 2580, so both accepted codes give the same
    // frame on these kinds.
    s->frame_right = 541800;
    s->frame_bottom = 763680;
    return 0;
  }
  // For these kinds code 21 has its orientation turned round: plain 21 gives 56 x 90 mm and 21
  // with 0x8000 gives 90 x 56 mm.
  if ((kind == 23 || kind == 24) && base == 21) landscape = !landscape;
  if (s->show_interface) {
    // Codes 19 and 20 have no row in kPageSizes, so they are accepted here and nowhere below. The
    // frame becomes a square of 1000 mm, which set_page_capabilities does not send while the
    // source shows its own interface.
    if (base != 19 && base != 20) return SCAN_ERR_BAD_VALUE;
    s->frame_left = s->frame_top = 0;
    s->frame_right = s->frame_bottom = 2580000;
    return 0;
  }
  const PageSize *size = nullptr;
  for (const PageSize &p : kPageSizes)
    if (p.code == base) size = &p;
  if (size == nullptr) return SCAN_ERR_UNKNOWN;
  int32_t w = landscape ? size->land_width_mm : size->width_mm;
  int32_t h = landscape ? size->land_height_mm : size->height_mm;
  if (w == 0) return SCAN_ERR_UNKNOWN;
  // One millimetre is 65536 / 25.4, about 2580, units of 1/65536 inch; 210 mm becomes 541800, or
  // about 8.27 inches.
  w *= 2580;
  h *= 2580;
  // An upright code 4 page is shortened to a scan area that is a little too low, instead of being
  // refused by the next test. With a largest height of 720000 the page's 766260 becomes 720000; an
  // area of 516000 (200 mm) or less is still refused.
  if (base == 4 && !landscape && s->largest_height < h && s->largest_height > 516000) h = s->largest_height;
  if (w > s->largest_width || h > s->largest_height) return SCAN_ERR_UNKNOWN;
  s->frame_left = s->frame_top = 0;
  s->frame_right = w;
  s->frame_bottom = h;
  return 0;
}

// Splits a 16.16 number into its halves: 541800 gives Whole 8 and Frac 17512.
TW_FIX32 fix32_of(int32_t v) {
  TW_FIX32 f;
  f.Whole = static_cast<TW_INT16>(v >> 16);
  f.Frac = static_cast<TW_UINT16>(v & 0xffff);
  return f;
}

// nth counts from 0 over the supported entries alone, as seen grows just for those. With 100, 200
// and 300 supported, nth 1 gives 200 and nth 3 gives 0.
int32_t supported_resolution(const TwainScanState *s, int nth) {
  int seen = 0;
  for (int i = 0; i < kStandardResolutionCount; ++i)
    if (s->resolution_ok[i] && seen++ == nth) return kStandardResolutions[i];
  return 0;
}

// The count query answers 1 or 0 for "has a feeder"; any other query asks whether paper is loaded.
// Outside the kinds with fixed answers the source must be at least open (state 4), and asking
// switches its feeder on as a side effect.
int32_t feeder_query(TwainScanState *s, int32_t what) {
  int32_t kind = g_module.model_kind;
  if (what == SCAN_QUERY_COUNT) {
    if (kind_in(kind, {23, 24, 25, 28, 30, 35, 36, 37, 38, 39})) return 1;
    if (g_module.twain_state < 4) return 0;
    cap_set(CAP_FEEDERENABLED, TWTY_BOOL, 1, 0);
    return cap_nearest(CAP_FEEDERENABLED, 1) > 0 ? 1 : 0;
  }
  // This kind is answered from the session's own flag, which open_native_transfer clears when no
  // bitmap arrives and twainclose clears when the batch ends.
  if (kind == 28) return s->more_pages;
  if (g_module.twain_state < 4) return 0;
  if (kind != 23 && kind != 24) cap_set(CAP_FEEDERENABLED, TWTY_BOOL, 1, 0);
  return cap_nearest(CAP_FEEDERLOADED, 1);
}

/* Step 4 of twainopen: the page's capabilities, set only while the source is open and idle. */
void set_page_capabilities(ImageSource *source, TwainScanState *s) {
  int32_t kind = g_module.model_kind;
  int32_t dpi = source->info->resolution;
  cap_set_fix32(ICAP_XRESOLUTION, dpi);
  cap_set_fix32(ICAP_YRESOLUTION, dpi);
  if (s->autobright_supported && kind != 8) cap_set(ICAP_AUTOBRIGHT, TWTY_BOOL, s->autobright_requested ? 1 : 0, 1);
  if (kind != 23) {
    // A count of -1 is TWAIN's "as many pages as there are"; the cast to uint16_t passes it as
    // 0xffff, the bit pattern of that INT16.
    int32_t count = kind == 25 || kind == 28 ? -1 : (s->feeder_requested ? -1 : 1);
    cap_set(CAP_XFERCOUNT, TWTY_INT16, static_cast<uint16_t>(count), 0);
  }
  int32_t left = 0, right = s->frame_right, bottom = s->frame_bottom;
  // Moves a frame that starts at 0 to the middle of a bed whose half width is given in 16.16
  // inches. For right = 541800 and a half bed of 4.25 inches (278528), left becomes 7628 and right
  // 549428, so the width is kept. A page wider than the bed starts at 0.
  auto centre = [&](int32_t half_bed) {
    int32_t half = right / 2;
    left = half < half_bed ? half_bed - half : 0;
    right = half + half_bed;
  };
  if (kind == 23 || kind == 24) centre(4 * 65536 + 16384);
  if (kind == 28) centre(6 * 65536);
  if (kind == 49 && s->feeder_requested) centre(4 * 65536 + 16384);
  if (kind == 10) {
    // Divides before multiplying, so the remainder is dropped, and then exchanges the 16-bit
    // halves: 541800 gives 2133, then 213300 (0x34134), then 0x41340003.
    auto convert = [](int32_t v) {
      uint32_t w = static_cast<uint32_t>(static_cast<int64_t>(v) / 254 * 100);
      return static_cast<int32_t>((w & 0xffff) << 16 | (w >> 16));
    };
    right = convert(right);
    bottom = convert(bottom);
  }
  TW_FRAME frame{fix32_of(left), fix32_of(0), fix32_of(right), fix32_of(bottom)};
  if (kind == 4) {
    // For this kind the halves of each coordinate change places after the frame is built: 8.5
    // inches, Whole 8 and Frac 0x8000, goes out with 0x8000 in Whole and 8 in Frac.
    for (TW_FIX32 *f : {&frame.Left, &frame.Top, &frame.Right, &frame.Bottom}) {
      TW_FIX32 g;
      g.Whole = static_cast<TW_INT16>(f->Frac);
      g.Frac = static_cast<TW_UINT16>(f->Whole);
      *f = g;
    }
  }
  if (!s->show_interface) layout_set(frame);
  if (kind == 25) cap_set(CAP_FEEDERENABLED, TWTY_BOOL, 1, 1);
  else if (!kind_in(kind, {23, 24, 28})) cap_set(CAP_FEEDERENABLED, TWTY_BOOL, s->feeder_requested ? 1 : 0, 1);
  if (kind == 40) cap_set(CAP_DUPLEXENABLED, TWTY_BOOL, 1, 1);
}

// Used when a native page fails, so that the caller finds no size left from it. The resolution is
// cleared too and has to be set again before the next twainopen sends it.
void clear_image_values(ImageSourceInfo *info) {
  info->width = info->height = info->bytes_per_row = 0;
  info->resolution = 0;
}

int32_t open_memory_transfer(ImageSource *source, TwainScanState *s) {
  TW_IMAGEINFO info{};
  if (dsm_call(&g_module.source_identity, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) return -3;
  TW_SETUPMEMXFER setup{};
  dsm_call(&g_module.source_identity, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
  // A size of 0, or a failed allocation, leads to a second try with the source's minimum. If that
  // fails as well the open still succeeds, and twainmgetrow reports the end of the page because
  // TheMem is null.
  uint32_t size = strip_buffer_size(setup.MinBufSize, setup.Preferred, setup.MaxBufSize);
  s->strip = size ? global_alloc(GLOBAL_ZEROINIT, size) : nullptr;
  if (s->strip == nullptr && setup.MinBufSize > 0) {
    size = setup.MinBufSize;
    s->strip = global_alloc(GLOBAL_ZEROINIT, size);
  }
  std::memset(&s->mem, 0, sizeof s->mem);
  s->mem.Compression = 0xffff;
  // TW_DONTCARE32 in Rows and YOffset is how twainmgetrow knows that no strip has arrived yet.
  s->mem.BytesPerRow = s->mem.Columns = s->mem.Rows = s->mem.XOffset = s->mem.YOffset = s->mem.BytesWritten = TW_DONTCARE32;
  // The flags tell the source that the buffer is ours and is passed as a plain pointer, so the
  // block stays locked until release_page.
  s->mem.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
  s->mem.Memory.Length = s->strip ? size : 0;
  s->mem.Memory.TheMem = s->strip ? global_lock(s->strip) : nullptr;
  s->rows_delivered = 0;
  s->last_code = 0;
  ImageSourceInfo *block = source->info;
  if (g_module.model_kind != 50) block->resolution = info.XResolution.Whole;
  int32_t w = info.ImageWidth;
  block->width = w;
  block->height = info.ImageLength;
  // One-bit rows are padded to four bytes: 1700 pixels give 216 bytes. With 24 bits the row is
  // 5100 bytes, at other depths one byte per pixel.
  block->bytes_per_row = info.BitsPerPixel == 1 ? ((w + 31) / 32) * 4 : info.BitsPerPixel == 24 ? 3 * w : w;
  return 0;
}

int32_t open_native_transfer(ImageSource *source, TwainScanState *s, void *bitmap_handle) {
  int32_t kind = g_module.model_kind;
  ImageSourceInfo *block = source->info;
  TW_IMAGEINFO info{};
  GlobalMem bitmap = nullptr;
  if (dsm_call(&g_module.source_identity, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) == TWRC_SUCCESS) {
    TW_HANDLE handle = nullptr;
    TW_UINT16 rc = dsm_call(&g_module.source_identity, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    // The handle is kept on TWRC_XFERDONE alone. After a result other than that or a failure, a
    // block that came along is freed at once, as nothing else would own it.
    if (rc == TWRC_XFERDONE) bitmap = handle;
    else if (rc == TWRC_FAILURE) twain_show_error(focus_window(), "From IMAGENATIVEXFER ");
    else if (handle != nullptr && global_is_block(handle)) global_free(handle);
  }
  // Without a bitmap the batch is over: twainclose sees the cleared flag and disables the source
  // instead of waiting for another page.
  if (bitmap == nullptr) s->more_pages = 0;
  if (kind != 28 && kind != 50 && block->resolution != 0) block->resolution = info.XResolution.Whole;
  // The handle comes from the source, so it is tested before it is locked, and no row is used
  // until native_bitmap_check has accepted the header.
  uint8_t *p = bitmap != nullptr && global_is_block(bitmap) ? static_cast<uint8_t *>(global_lock(bitmap)) : nullptr;
  NativeBitmapInfo dib{};
  if (p == nullptr || !native_bitmap_check(p, global_size(bitmap), &dib)) {
    if (p != nullptr) global_unlock(bitmap);
    if (bitmap != nullptr && global_is_block(bitmap)) global_free(bitmap);
    clear_image_values(block);
    return -4;
  }
  // From here the session owns the block, and later error returns leave it to release_page.
  s->bitmap = bitmap;
  s->bitmap_locked = 1;
  // This is the padded length of a one-bit row, replaced below for grey; bytes_per_row is the
  // unpadded length the caller receives. For 1700 pixels they are 216 and 213.
  s->stride = ((dib.width + 31) / 32) * 4;
  block->bytes_per_row = (dib.width + 7) / 8;
  block->width = dib.width;
  block->height = dib.height;
  uint8_t *palette = p + 40;
  // Two equal palette entries do not say which bit value is dark, so entry 0 is made black and
  // entry 1 white before anything depends on them.
  if (dib.colours == 2 && std::memcmp(palette, palette + 4, 4) == 0) {
    std::memset(palette, 0, 4);
    std::memset(palette + 4, 255, 3);
    palette[7] = 0;
  }
  int invert_key = get_profile_int("TWAIN", "invert", 0) != 0;
  if (s->dib_transfer) {
    // The polarity is changed by exchanging the palette entries, not the pixels. Kind 29 and the
    // profile key each ask for an exchange, and together they cancel out.
    if (dib.colours == 2 && ((kind == 29) != invert_key)) {
      uint8_t entry[4];
      std::memcpy(entry, palette, 4);
      std::memcpy(palette, palette + 4, 4);
      std::memcpy(palette + 4, entry, 4);
    }
    global_unlock(bitmap);
    s->bitmap_locked = 0;
    // s->bitmap keeps the same handle, so the caller's copy is good until the page is released;
    // release_page frees the block if it still exists then.
    if (bitmap_handle != nullptr) *static_cast<GlobalMem *>(bitmap_handle) = bitmap;
    return 0;
  }
  // A 24-bit bitmap arrives with colours 0 and ends here, as does an 8-bit one with a partial
  // palette other than two entries.
  if (dib.colours != 2 && dib.colours != 256) {
    module_box(focus_window(), "Not a black/white or grey image ", "Twain ERROR", MB_OK | MB_ICONWARNING, nullptr, nullptr);
    clear_image_values(block);
    return -5;
  }
  if (dib.colours == 256) {
    s->grey = 1;
    // Rounding to four bytes does not lengthen the bilevel row: 1705 pixels become 1708, and both
    // need 214 bytes. The eight spare bytes of the work row cover the rounding.
    s->grey_stride = (dib.width + 3) & ~3;
    s->stride = s->grey_stride;
    s->grey_work_row = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(dib.width) + 8));
    if (s->grey_work_row == nullptr) return SCAN_ERR_NO_MEMORY;
    std::memset(s->grey_work_row, 255, static_cast<size_t>(dib.width) + 8);
    // All five window slots start on the same white row, so the first page rows are judged against
    // white above them.
    for (uint8_t *&row : s->window) row = s->grey_work_row;
    // A brightness outside 0 to 255 cannot serve as a fixed level, so it selects the adaptive rule
    // too, with level 32: only pixels darker than 223 are then considered.
    int adaptive = s->autobright_requested || kind == 8 || s->brightness < 0 || s->brightness > 255;
    s->threshold = gray_threshold_new(dib.height, s->grey_stride, adaptive ? 32 : s->brightness, adaptive);
    if (s->threshold == nullptr) return SCAN_ERR_NO_MEMORY;
  }
  // Callers expect 1 for black. If entry 0 is the darker one, a 0 bit means black and the rows
  // must be inverted; the listed kinds override the palette, and the profile key flips the result
  // last.
  int sum0 = palette[0] + palette[1] + palette[2], sum1 = palette[4] + palette[5] + palette[6];
  s->invert = sum0 < sum1 ? 1 : 0;
  if (kind_in(kind, {10, 11, 14, 18, 19})) s->invert = 1;
  if (kind == 45) s->invert = 0;
  s->invert ^= invert_key;
  // The rows lie bottom-up, so the pointer starts just past the last one in memory and
  // twainmgetrow steps back before each read.
  s->row_pointer = p + dib.header_bytes + dib.stride * static_cast<size_t>(dib.height);
  s->rows_left = dib.height;
  return 0;
}

}  // namespace

// A preferred size above 1 MiB becomes the largest multiple of the minimum that fits in it: a
// minimum of 300000 gives 900000. A minimum above 1 MiB is used as it stands, and a nonzero
// maximum cuts the result last.
uint32_t strip_buffer_size(uint32_t minimum, uint32_t preferred, uint32_t maximum) {
  uint32_t size = preferred;
  if (size > kOneMiB) {
    size = minimum > 0 ? (kOneMiB / minimum) * minimum : kOneMiB;
    if (size < minimum) size = minimum;
  }
  if (maximum > 0 && size > maximum) size = maximum;
  return size;
}

// Returns 1 and fills info only if the palette and all rows lie inside the block. The 40-byte test
// comes first because the fixed header fields are read up to offset 35.
int native_bitmap_check(const uint8_t *block, size_t size, NativeBitmapInfo *info) {
  if (block == nullptr || info == nullptr || size < 40) return 0;
  // Fields are put together byte by byte, low byte first, so the block needs no alignment.
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(block[at]) | block[at + 1] << 8 | block[at + 2] << 16 | static_cast<uint32_t>(block[at + 3]) << 24; };
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(block[at] | block[at + 1] << 8); };
  uint32_t header = u32(0);
  int32_t width = static_cast<int32_t>(u32(4)), height = static_cast<int32_t>(u32(8));
  uint32_t planes = u16(12), bits = u16(14), compression = u32(16), used = u32(32);
  if (header < 40 || header > size || planes != 1 || compression != 0) return 0;
  if (bits != 1 && bits != 8 && bits != 24) return 0;
  // Negative heights, which mark top-down bitmaps, are refused too, as the row reader walks
  // bottom-up.
  if (width <= 0 || width > 65535 || height <= 0 || height > 65535) return 0;
  // A used count of 0 or above the depth's limit means the full palette: 2 entries for one bit,
  // 256 for eight. For 24 bits the stated count just moves the start of the rows.
  uint32_t colours = bits == 24 ? used : (used == 0 || used > (1u << bits) ? (1u << bits) : used);
  if (bits == 24 && colours > 256) return 0;
  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  size_t header_bytes = static_cast<size_t>(header) + 4 * static_cast<size_t>(colours);
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (header_bytes > size || stride * static_cast<size_t>(height) > size - header_bytes) return 0;
  info->width = width;
  info->height = height;
  info->bit_count = static_cast<int32_t>(bits);
  info->colours = static_cast<int32_t>(bits == 24 ? 0 : colours);
  info->header_bytes = header_bytes;
  info->stride = stride;
  return 1;
}

// Every pointer is nulled and every counter reset, so a second call does nothing more; twainclose
// and twainunset can both run it for one page. The window slots point into the work row and the
// bitmap and must go with them.
void release_page(TwainScanState *s) {
  gray_threshold_free(s->threshold);
  s->threshold = nullptr;
  std::free(s->grey_work_row);
  s->grey_work_row = nullptr;
  for (uint8_t *&row : s->window) row = nullptr;
  s->grey = 0;
  if (s->bitmap != nullptr) {
    if (s->bitmap_locked) global_unlock(s->bitmap);
    if (global_is_block(s->bitmap)) global_free(s->bitmap);
  }
  s->bitmap = nullptr;
  s->bitmap_locked = 0;
  s->row_pointer = nullptr;
  s->rows_left = 0;
  if (s->strip != nullptr) {
    global_unlock(s->strip);
    global_free(s->strip);
  }
  s->strip = nullptr;
  std::memset(&s->mem, 0, sizeof s->mem);
  s->rows_delivered = 0;
  s->last_code = 0;
}

}  // namespace twainsrc

using namespace twainsrc;

extern "C" {

int32_t twaincontrol(ImageSource *source, int32_t kind, int32_t value) {
  TwainScanState *s = state_of(source);
  if (s == nullptr) return SCAN_ERR_UNKNOWN;
  int32_t model = g_module.model_kind;
  switch (kind) {
    case SCAN_BRIGHTNESS:
      // These kinds count brightness the other way, so the value is mirrored inside the range:
      // with 0 to 255, 55 becomes 200.
      if (model == 23 || model == 24) value = g_module.brightness_max + g_module.brightness_min - value;
      s->brightness = value;
      // In state 6 a page is already waiting, so the value is stored but not sent to the source.
      if (model != 8 && g_module.twain_state != 6) cap_set_fix32(ICAP_BRIGHTNESS, cap_nearest(ICAP_BRIGHTNESS, value));
      return 0;
    case SCAN_CONTRAST:
      if (g_module.twain_state != 6) cap_set_fix32(ICAP_CONTRAST, cap_nearest(ICAP_CONTRAST, value));
      return 0;
    case SCAN_RESOLUTION: {
      bool ok;
      // Some tests are final and some only let values through: kind 29 refuses 150 outright, while
      // kind 33 at 150 goes on to the source's own lists. Without both lists 300 is the one value
      // the general rule accepts.
      if (model == 33 && (value == 200 || value == 300)) ok = true;
      else if (model == 27 || model == 32) ok = value == 200 || value == 300 || value == 400;
      else if (model == 29) ok = value == 300;
      else if ((model == 6 || model == 17) && value == 300) ok = true;
      else if (model == 13 && (value == 300 || value == 400)) ok = true;
      else if (value == 300 && (s->xres == nullptr || s->yres == nullptr)) ok = true;
      else ok = s->xres != nullptr && s->yres != nullptr && cap_allows(s->xres_type, s->xres, value) &&
                cap_allows(s->yres_type, s->yres, value);
      if (!ok) return SCAN_ERR_BAD_VALUE;
      source->info->resolution = value;
      return 0;
    }
    case SCAN_IMAGE_TYPE:
      if (value != 0 && value != 2 && value != 3) return SCAN_ERR_BAD_VALUE;
      s->image_type = value;
      return 0;
    case SCAN_PAGE_SIZE:
      return set_page_frame(s, value);
    case SCAN_AUTO_BRIGHTNESS:
      if (!s->autobright_supported) return SCAN_ERR_BAD_VALUE;
      s->autobright_requested = value;
      return 0;
    case SCAN_FEEDER:
      s->feeder_requested = value;
      return 0;
    case SCAN_DIB_TRANSFER:
      if (value == 0 || (value == 1 && get_profile_int("twain", "xfer_dib", 1) != 0)) {
        s->dib_transfer = value;
        return 0;
      }
      return SCAN_ERR_BAD_VALUE;
    default:
      return SCAN_ERR_UNKNOWN;
  }
}

int32_t twaingetval(ImageSource *source, int32_t kind, int32_t what, int32_t n) {
  TwainScanState *s = state_of(source);
  // These queries are answered before the session is tested, so they work without one.
  if (what == 5 || what == 6) return 0;
  if (what == 7) return 1;
  if (what < 1 || what > 4 || s == nullptr) return SCAN_ERR_BAD_VALUE;
  switch (kind) {
    case SCAN_BRIGHTNESS:
    case SCAN_CONTRAST: {
      int32_t count = kind == SCAN_BRIGHTNESS ? g_module.brightness_count : g_module.contrast_count;
      int32_t lo = kind == SCAN_BRIGHTNESS ? g_module.brightness_min : g_module.contrast_min;
      int32_t hi = kind == SCAN_BRIGHTNESS ? g_module.brightness_max : g_module.contrast_max;
      if (what == SCAN_QUERY_MIN) return lo;
      if (what == SCAN_QUERY_MAX) return hi;
      // Both ends count, so -100 to 100 gives 201 values in steps of one.
      if (what == SCAN_QUERY_COUNT) return count > 0 ? hi - lo + 1 : 0;
      return lo + n;
    }
    case SCAN_RESOLUTION: {
      int count = 0;
      for (int i = 0; i < kStandardResolutionCount; ++i) count += s->resolution_ok[i] ? 1 : 0;
      if (what == SCAN_QUERY_MIN) return supported_resolution(s, 0);
      if (what == SCAN_QUERY_MAX) return count ? supported_resolution(s, count - 1) : 0;
      if (what == SCAN_QUERY_COUNT) return count;
      return n >= 0 ? supported_resolution(s, n) : 0;
    }
    case SCAN_IMAGE_TYPE:
      return what == SCAN_QUERY_COUNT ? 1 : 0;
    case SCAN_PAGE_SIZE: {
      int32_t codes[sizeof kTemplates / sizeof kTemplates[0]];
      int32_t count = offered_templates(s, codes);
      if (what == SCAN_QUERY_COUNT) return count;
      if (what == SCAN_QUERY_NTH) return n >= 0 && n < count ? codes[n] : SCAN_ERR_BAD_VALUE;
      return count ? codes[what == SCAN_QUERY_MIN ? 0 : count - 1] : 0;
    }
    case SCAN_FEEDER:
      if (what == SCAN_QUERY_COUNT || what == SCAN_QUERY_NTH) return feeder_query(s, what);
      return 0;
    default:
      return SCAN_ERR_BAD_VALUE;
  }
}

int32_t twainopen(ImageSource *source, void *bitmap_handle) {
  TwainScanState *s = state_of(source);
  if (s == nullptr) return -1;
  int32_t kind = g_module.model_kind;
  s->invert = 0;
  // Cleared early so that a later failure leaves the caller with a null handle.
  if (bitmap_handle != nullptr) *static_cast<GlobalMem *>(bitmap_handle) = nullptr;
  // These kinds start each page with a freshly opened source: closing brings TWAIN back to state
  // 3, which the next test opens again.
  if (kind_in(kind, {27, 31, 32, 35, 36, 37, 38, 39}) && g_module.twain_state == 4) twain_ds_close();
  if (g_module.twain_state == 3) twain_ds_open();
  if (kind == 24 && one_page_dialog(focus_window()) < 0) return -1;
  // A batch that twainclose left in state 6 skips the settings, the enabling and the wait, and
  // goes straight to the next transfer.
  if (g_module.twain_state == 4) set_page_capabilities(source, s);
  bool memory = !s->dib_transfer && (s->image_type == 2 || s->image_type == 3);
  TW_UINT16 pixel = s->image_type == 2 ? TWPT_GRAY : s->image_type == 3 ? TWPT_RGB : TWPT_BW;
  s->native = memory ? 0 : 1;
  if (g_module.twain_state == 4) {
    cap_set(ICAP_XFERMECH, TWTY_UINT16, memory ? TWSX_MEMORY : TWSX_NATIVE, 1);
    if (!twain_ds_enable(s->show_interface, pixel)) twain_ds_close();
  }
  /* Wait for the source: its events come through the event triplet; the owner's pump keeps the
   * program alive meanwhile. */
  while (g_module.dsm_entry != nullptr && g_module.twain_state == 5) {
    TW_EVENT event{};
    if (dsm_call(&g_module.source_identity, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT) {
      if (event.TWMessage == MSG_XFERREADY) {
        g_module.twain_state = 6;
        break;
      }
      // The source is still enabled on this return; twainclose disables it.
      if (event.TWMessage == MSG_CLOSEDSREQ) return -2;
      continue;
    }
    PlatformWindow *w = focus_window();
    // No window, no pump or a pump answer of 1 ends the wait with the state still at 5, which the
    // test after the loop turns into -2.
    if (w == nullptr || w->pump == nullptr || w->pump(w, 50) == 1) break;
  }
  if (g_module.twain_state != 6) return -2;
  return memory ? open_memory_transfer(source, s) : open_native_transfer(source, s, bitmap_handle);
}

// Returns 1 for a row, 0 at the end of the page or when a strip is refused, and -1 without a
// usable page. The buffer must hold bytes_per_row bytes; count is not consulted.
int32_t twainmgetrow(ImageSource *source, void *buffer, int32_t count, int32_t ignored) {
  TwainScanState *s = state_of(source);
  if (s == nullptr || buffer == nullptr) return -1;
  auto *out = static_cast<uint8_t *>(buffer);
  if (s->native) {
    if (s->bitmap == nullptr || s->row_pointer == nullptr) return -1;
    if (s->rows_left <= 0) return 0;
    s->row_pointer -= s->stride;
    --s->rows_left;
    if (s->grey) {
      uint8_t **w = s->window;
      // The window moves down one row and the middle slot is decided, so a page row comes out two
      // calls after it enters, and the first two calls decide white rows.
      w[0] = w[1];
      w[1] = w[2];
      w[2] = w[3];
      w[3] = w[4];
      w[4] = s->row_pointer;
      gray_to_bilevel_row(s->threshold, w[0], w[1], w[2], w[3], w[4], out);
      return 1;
    }
    int32_t bytes = source->info->bytes_per_row;
    for (int32_t i = 0; i < bytes; ++i) out[i] = s->invert ? static_cast<uint8_t>(~s->row_pointer[i]) : s->row_pointer[i];
    return 1;
  }
  TW_IMAGEMEMXFER &m = s->mem;
  bool have_strip = m.Rows != TW_DONTCARE32 && m.YOffset != TW_DONTCARE32;
  // A new strip is fetched once the current one is used up: with YOffset 0 and 64 rows, that
  // happens when rows_delivered reaches 64. TWRC_XFERDONE marked the last strip, so nothing is
  // asked after it.
  if (!have_strip || s->rows_delivered >= m.YOffset + m.Rows) {
    if (s->last_code == TWRC_XFERDONE || m.Memory.TheMem == nullptr) return 0;
    TW_UINT16 rc = dsm_call(&g_module.source_identity, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &m);
    s->last_code = rc;
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return 0;
    // The strip must fit our buffer and start at exactly the next row; the product is taken in 64
    // bits so that large values cannot wrap.
    if (m.BytesPerRow == 0 || static_cast<uint64_t>(m.Rows) * m.BytesPerRow > m.Memory.Length ||
        m.YOffset != s->rows_delivered || m.Rows == 0)
      return 0;
  }
  uint32_t caller = static_cast<uint32_t>(std::max(source->info->bytes_per_row, 0));
  uint32_t copy = std::min(m.BytesPerRow, caller);
  // The offset steps by the source's row length, which may differ from the caller's; a shorter
  // source row is filled up with zeros below.
  const auto *strip = static_cast<const uint8_t *>(m.Memory.TheMem) + static_cast<size_t>(s->rows_delivered - m.YOffset) * m.BytesPerRow;
  std::memcpy(out, strip, copy);
  if (copy < caller) std::memset(out + copy, 0, caller - copy);
  ++s->rows_delivered;
  return 1;
}

int32_t twaindgetrow(ImageSource *, void *, int32_t, int32_t) { return 0; }
int32_t twainseek(ImageSource *, int32_t) { return 0; }
int32_t twainreset(ImageSource *) { return 0; }

int32_t twainclose(ImageSource *source) {
  TwainScanState *s = state_of(source);
  if (s != nullptr) release_page(s);
  int32_t kind = g_module.model_kind;
  if (g_module.twain_state == 5 || g_module.twain_state == 6) {
    TW_PENDINGXFERS pending{};
    // Preset so that the batch counts as unfinished if the call leaves the field alone.
    if (kind == 25) pending.Count = 0xffff;
    dsm_call(&g_module.source_identity, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    // The source stays ready for the next page only if it reports more transfers and the session
    // has not ended the batch; otherwise it is disabled.
    if (pending.Count != 0 && s != nullptr && s->more_pages) {
      g_module.twain_state = 6;
    } else {
      if (s != nullptr) s->more_pages = 0;
      g_module.twain_state = 5;
      twain_ds_disable();
    }
  }
  // These kinds do not keep the source open between pages. During a running batch the state is 6,
  // so they are not closed here.
  if ((kind == 23 || kind == 27 || (kind >= 29 && kind <= 51)) && g_module.twain_state == 4) twain_ds_close();
  return 0;
}

int32_t twainunset(ImageSource *source) {
  TwainScanState *s = state_of(source);
  if (s != nullptr) {
    // The page goes before the source is closed, then the two resolution lists; the state record
    // itself is not freed here.
    release_page(s);
    for (GlobalMem *h : {&s->xres, &s->yres}) {
      if (*h != nullptr) global_free(*h);
      *h = nullptr;
    }
    s->xres_type = s->yres_type = 0xffff;
  }
  twain_close_all();
  if (g_module.scan == s) g_module.scan = nullptr;
  return 0;
}

}  // extern "C"
