/*
 * twainsrc_internal.h: the scanner module's private state and the functions its files share.
 *
 *   ScannerModelRow, kModelRows      the 84-row model table; model_prefix per kind
 *   TwainScanState                   the per-session record handed out by lib_settwain
 *   ModuleState, g_module            process-wide state (model row, windows, language, probe
 *                                    ranges, TWAIN state, source manager binding)
 *   session: twain_dsm_open ... twain_close_all, capability helpers, layout, error report,
 *            module_box, one_page_dialog, session_start
 *   strip_buffer_size, native_bitmap_check
 */
#ifndef QUILLORA_SCANNER_TWAINSRC_INTERNAL_H
#define QUILLORA_SCANNER_TWAINSRC_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

#include "platform/twain/twain.h"
#include "scanner/gray_threshold.h"
#include "scanner/twainsrc.h"

namespace twainsrc {

struct ScannerModelRow {
  const char *name;
  int32_t kind;
  int32_t show_interface;
  int32_t smoothing;
};
constexpr int kModelRowCount = 84;
extern const ScannerModelRow kModelRows[kModelRowCount];
constexpr int kModelKindCount = 52;
/* TWAIN and WIA product-name prefixes of a model kind; NULL when the kind has none. */
const char *twain_product_prefix(int32_t kind);
const char *wia_product_prefix(int32_t kind);

constexpr int kStandardResolutionCount = 12;
extern const int32_t kStandardResolutions[kStandardResolutionCount];

struct TwainScanState {
  int32_t show_interface;
  int32_t resolution_ok[kStandardResolutionCount];
  TW_UINT16 xres_type, yres_type; /* container types, 0xffff when not read */
  GlobalMem xres, yres;
  int32_t largest_width, largest_height; /* FIX32 inches, Whole * 65536 + Frac */
  int32_t frame_left, frame_top, frame_right, frame_bottom;
  int32_t autobright_supported, autobright_requested, feeder_requested;
  GlobalMem bitmap;
  int32_t bitmap_locked;
  int32_t stride;
  uint8_t *row_pointer; /* counts down through the bottom-up rows */
  int32_t rows_left;
  int32_t invert;
  int32_t grey;
  int32_t grey_stride;
  uint8_t *grey_work_row;
  uint8_t *window[5]; /* U2, U1, M, D1, D2 */
  GrayThreshold *threshold;
  int32_t brightness;
  int32_t more_pages;
  int32_t dib_transfer;
  int32_t image_type;
  int32_t native;
  uint32_t rows_delivered;
  TW_UINT16 last_code;
  TW_IMAGEMEMXFER mem;
  GlobalMem strip;
};

struct ModuleState {
  int32_t current_model_row = 0;
  int32_t model_kind = 0;
  PlatformWindow *parent = nullptr;
  int32_t ui_language = 1;
  int32_t debug_level = 0;
  int32_t brightness_count = 0, brightness_min = 0, brightness_max = 0;
  int32_t contrast_count = 0, contrast_min = 0, contrast_max = 0;
  int32_t twain_state = 1;
  void *dsm_library = nullptr;
  DSMENTRYPROC dsm_entry = nullptr;
  TW_IDENTITY app_identity{};
  TW_IDENTITY source_identity{};
  int32_t source_lookup_enabled = 1;
  ImageSourceQuery own_query{};
  TwainScanState *scan = nullptr; /* the state of the bound session */
};
extern ModuleState g_module;

/* Session (state machine 1..6). */
void fill_app_identity();
int twain_dsm_open();
void twain_dsm_close();
int twain_ds_open();
void twain_ds_close();
TW_UINT16 twain_select_source();
int twain_ds_enable(int32_t show_interface, TW_UINT16 pixel_type);
void twain_ds_disable();
void twain_close_all();
int32_t session_start(TwainScanState *state);
void dispatch_waiting_messages();

/* One triplet to the source manager; dest NULL for the manager itself. */
TW_UINT16 dsm_call(TW_IDENTITY *dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void *data);
void twain_show_error(PlatformWindow *owner, const char *detail);

/* Capabilities. */
int cap_get(TW_UINT16 cap, TW_CAPABILITY *out);
int cap_set(TW_UINT16 cap, TW_UINT16 type, uint32_t value, int report);
int cap_set_fix32(TW_UINT16 cap, int32_t value);
int32_t cap_nearest(TW_UINT16 cap, int32_t value);
int32_t container_nearest(TW_UINT16 con_type, GlobalMem container, int32_t value, int *ok);
int cap_allows(TW_UINT16 con_type, GlobalMem container, int32_t value);
int32_t cap_count(const TW_CAPABILITY &cap);
void cap_force_uint16(GlobalMem container, TW_UINT16 con_type);
int cap_autobright_supported();
int layout_set(const TW_FRAME &frame);
int layout_get_largest(TW_FRAME *frame);

/* Boxes: through the owner's message_box, else printed (batch runs). */
int module_box(PlatformWindow *owner, const char *text, const char *caption, uint32_t flags,
               const char *check_text, int *check_state);
PlatformWindow *focus_window();
int32_t one_page_dialog(PlatformWindow *owner);
const char *localized(int which); /* 0 source not found, 1 default source not opened */
const char *module_string(int id);

/* Page transfer helpers. */
uint32_t strip_buffer_size(uint32_t minimum, uint32_t preferred, uint32_t maximum);
struct NativeBitmapInfo {
  int32_t width, height, bit_count, colours;
  size_t header_bytes, stride;
};
/* 1 when the block holds a bitmap header, its palette and all its rows; 0 otherwise. */
int native_bitmap_check(const uint8_t *block, size_t size, NativeBitmapInfo *info);
void release_page(TwainScanState *state);

int kind_in(int32_t kind, std::initializer_list<int32_t> kinds);

}  // namespace twainsrc

#endif
