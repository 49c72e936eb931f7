/*
 * twainsrc_exports.cpp: the module's entry points outside the page operations.
 *
 *   lib_settwain         bind an ImageSource: operations, query holder, state, session start
 *   lib_getposs          ranges, probe, source selection, row selection
 *   lib_getname, lib_mfree, BitmapReleasedByApp, ColorDefSmooth, GetCurrent_Indname,
 *   GetTwainModel, MustCacheDstream, MustImposeADF, MustInvalidate, ProcessMsg, ScanPendings,
 *   SupportInvert, dsc_puthwnd, dsc_set_lang_menu
 *   module_attach, module_detach     library load and unload
 */
#include <cstdlib>
#include <cstring>

#include "platform/win32/profile.h"
#include "scanner/twainsrc_internal.h"

using namespace twainsrc;

namespace {

// Packs both ends into one result, hi in the upper 16 bits and lo in the lower. The mask keeps the
// sign bits of a negative lo out of the upper half: (-500, 100) gives 0x0064FE0C.
int32_t packed_range(int32_t lo, int32_t hi) {
  return static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xffff));
}

/* The probe of lib_getposs 93: the brightness and contrast ranges of the open source. */
void probe_ranges() {
  // When the manager or the source does not open, the figures of an earlier probe stay as they
  // were.
  if (!twain_dsm_open() || !twain_ds_open()) return;
  struct Range {
    TW_UINT16 cap;
    int32_t *count, *lo, *hi;
  } ranges[2] = {{ICAP_BRIGHTNESS, &g_module.brightness_count, &g_module.brightness_min, &g_module.brightness_max},
                 {ICAP_CONTRAST, &g_module.contrast_count, &g_module.contrast_min, &g_module.contrast_max}};
  for (Range &r : ranges) {
    TW_CAPABILITY c;
    *r.count = 0;
    // A failed read leaves the count at 0, and lib_getposs tests the count first, so old minimum
    // and maximum values are not reported.
    if (cap_get(r.cap, &c) == 0) {
      int32_t n = cap_count(c);
      *r.count = n < 0 ? 0 : n;
      int ok = 0;
      // Asking for the values nearest to two far-off numbers yields the ends of what the source
      // offers, whatever the container type.
      int32_t lo = container_nearest(c.ConType, c.hContainer, -32700, &ok);
      int32_t hi = container_nearest(c.ConType, c.hContainer, 32767, &ok);
      global_free(c.hContainer);
      // Kind 18 is held to -750..750, so a reported minimum of -1000 becomes -750.
      if (g_module.model_kind == 18) {
        lo = lo < -750 ? -750 : lo > 750 ? 750 : lo;
        hi = hi < -750 ? -750 : hi > 750 ? 750 : hi;
      }
      *r.lo = static_cast<int16_t>(lo);
      *r.hi = static_cast<int16_t>(hi);
    }
  }
}

}  // namespace

extern "C" {

int32_t lib_settwain(ImageSource *source, PlatformWindow *parent) {
  if (source == nullptr || source->info == nullptr) return -1;
  // 7 stands for a missing entry. It is then written as 0, so the key exists in the profile from
  // the first run on.
  int debug = get_profile_int("TWAIN", "vela_debug", 7);
  if (debug == 7) {
    write_profile_string("TWAIN", "vela_debug", "0");
    debug = 0;
  }
  g_module.debug_level = debug;
  ImageSourceInfo *info = source->info;
  // With this tag, the resolution field carries the interface language instead of a resolution.
  if (info->lang_tag == SCAN_DEVICE_LANG_TAG) g_module.ui_language = info->resolution;
  if (!platform_is_window(parent)) parent = focus_window();
  g_module.parent = parent;
  // A caller's own query holder is kept; otherwise the module lends its single process-wide one,
  // cleared first.
  if (source->query == nullptr) {
    std::memset(&g_module.own_query, 0, sizeof g_module.own_query);
    source->query = &g_module.own_query;
  }
  ImageSourceOps *ops = source->ops != nullptr ? source->ops : &source->ops_table;
  source->ops = ops;
  ops->open = twainopen;
  ops->close = twainclose;
  ops->seek = twainseek;
  // The row reader is chosen once, here; changing the flag after binding has no effect on it.
  ops->get_row = (info->flags & IMAGE_SOURCE_FLAG_DIRECT_ROWS) ? twaindgetrow : twainmgetrow;
  ops->unset = twainunset;
  ops->control = twaincontrol;
  ops->reset = twainreset;
  source->query->query = twaingetval;
  // Zeroed memory, so handles and row pointers start out null. The block is released through
  // lib_mfree.
  auto *state = static_cast<TwainScanState *>(std::calloc(1, sizeof(TwainScanState)));
  if (state == nullptr) return SCAN_ERR_NO_MEMORY;
  info->state = state;
  g_module.scan = state;
  // Selecting a row through lib_getposs does not touch model_kind; it is brought into line here,
  // before the session starts, and by code 93.
  const ScannerModelRow &row = kModelRows[g_module.current_model_row];
  g_module.model_kind = row.kind;
  state->show_interface = row.show_interface;
  return session_start(state);
}

// Unlocks the bitmap and forgets its handle without freeing the memory. A second call finds no
// handle and does nothing.
int32_t BitmapReleasedByApp(ImageSource *source) {
  if (source == nullptr || source->info == nullptr) return 0;
  auto *s = static_cast<TwainScanState *>(source->info->state);
  if (s == nullptr) return 0;
  if (s->bitmap != nullptr && s->bitmap_locked) global_unlock(s->bitmap);
  s->bitmap = nullptr;
  s->bitmap_locked = 0;
  return 0;
}

int32_t ColorDefSmooth(void) { return kModelRows[g_module.current_model_row].smoothing; }
int32_t GetCurrent_Indname(void) { return g_module.current_model_row; }

int32_t lib_mfree(void *pointer) {
  if (pointer == nullptr) return 0;
  // Cleared first so that the module does not keep a pointer to freed memory.
  if (g_module.scan == pointer) g_module.scan = nullptr;
  std::free(pointer);
  return 0;
}

// Reports kinds 41, 42, 44, 46 and 51 as 30; other kinds pass through unchanged.
int32_t GetTwainModel(void) {
  int32_t kind = kModelRows[g_module.current_model_row].kind;
  return kind_in(kind, {41, 42, 44, 46, 51}) ? 30 : kind;
}

int32_t MustCacheDstream(void) {
  int32_t kind = kModelRows[g_module.current_model_row].kind;
  // Kinds 25, 26 and 46 fall in the gaps between these ranges.
  return kind == 23 || kind == 24 || (kind >= 27 && kind <= 45) || (kind >= 47 && kind <= 51);
}

int32_t MustImposeADF(void) {
  return kind_in(kModelRows[g_module.current_model_row].kind, {29, 30, 41, 42, 44, 46, 51});
}

int32_t MustInvalidate(void) { return kModelRows[g_module.current_model_row].kind == 16; }

const char *lib_getname(void) { return kModelRows[g_module.current_model_row].name; }

int32_t lib_getposs(int32_t code) {
  int32_t kind = kModelRows[g_module.current_model_row].kind;
  switch (code) {
    case 0:
      if (kind == 8 || kind == 12) return 0;
      // Kind 47 has a fixed range, answered without any probe.
      if (kind == 47) return packed_range(-500, 100);
      return g_module.brightness_count > 0 ? packed_range(g_module.brightness_min, g_module.brightness_max) : 0;
    case 1:
      if (kind == 12) return 0;
      if (kind == 47) return packed_range(-500, 100);
      return g_module.contrast_count > 0 ? packed_range(g_module.contrast_min, g_module.contrast_max) : 0;
    case 91:
      return 0;
    case 92:
      return (83 << 16) | 83;
    case 93:
      g_module.model_kind = kind;
      probe_ranges();
      return 0x10001;
    case 94: {
      // An open session is taken down in order, source disabled and then closed, before the
      // manager is opened for the selection.
      twain_ds_disable();
      twain_ds_close();
      if (!twain_dsm_open()) return 0;
      twain_select_source();
      twain_dsm_close();
      return g_module.twain_state == 1 ? 0 : -1;
    }
    case 95:
      return kind == 25 ? 1 : 0;
    default:
      if (code >= 100) {
        // Codes 100 to 183 select rows 0 to 83, so 142 selects row 42; anything higher falls back
        // to row 0, keeping the index inside the table.
        g_module.current_model_row = code <= 183 ? code - 100 : 0;
        return 0;
      }
      return 0;
  }
}

int32_t ProcessMsg(PlatformMsg *message, void *ignored) {
  // Below state 5 no source is enabled, so the message is left to the caller's normal dispatch.
  if (g_module.twain_state < 5 || g_module.dsm_entry == nullptr) return 0;
  TW_EVENT event{};
  event.pEvent = message;
  TW_UINT16 rc = dsm_call(&g_module.source_identity, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  // Only the state is advanced here; no page is transferred inside the message hook.
  if (event.TWMessage == MSG_XFERREADY) g_module.twain_state = 6;
  if (event.TWMessage == MSG_CLOSEDSREQ) {
    twain_ds_disable();
    twain_ds_close();
  }
  // 1 means the source has consumed the message and the caller must not dispatch it again.
  return rc == TWRC_DSEVENT ? 1 : 0;
}

int32_t ScanPendings(void) { return g_module.twain_state >= 5 ? 1 : 0; }

// Works both ways through one pointer: -1 is replaced by the stored setting, 0 or 1 is stored, and
// any other value is refused with 0.
int32_t SupportInvert(int32_t *value) {
  if (value == nullptr) return 0;
  if (*value == -1) {
    *value = get_profile_int("TWAIN", "invert", 0);
    return 1;
  }
  if (*value == 0 || *value == 1) {
    write_profile_string("TWAIN", "invert", *value ? "1" : "0");
    return 1;
  }
  return 0;
}

int32_t dsc_puthwnd(PlatformWindow *window) {
  // An invalid window leaves the previous parent in place.
  if (platform_is_window(window)) g_module.parent = window;
  return 0;
}

int32_t dsc_set_lang_menu(int32_t language) {
  // 0 keeps the current language.
  if (language != 0) g_module.ui_language = language;
  return 0;
}

}  // extern "C"

__attribute__((constructor)) static void module_attach() { fill_app_identity(); }
// Runs at library unload, to end whatever TWAIN session is still open.
__attribute__((destructor)) static void module_detach() { twain_close_all(); }
