/*
 * scanner_choice.h: choosing the scanner and asking what the chosen device supports, without
 * the dialogs themselves (which show what these functions find).
 *
 *   ScannerEntry, ScannerList   the scanner list's entries: module, device, display text
 *   scanner_list_module_devices add a module's devices to a list: 1; 0 no memory; -1 the module
 *                               cannot be loaded
 *   scanner_list_fill           every ".d32" module of the program folder, in name order
 *   scanner_list_choose         store an entry in the record and the profile (brightness and
 *                               contrast back to the scanner's own when the scanner changed)
 *   ScanCapabilities            what a refresh learns: ranges, resolutions and paper sizes
 *                               accepted, exposure, feeder, inversion, configuration
 *   scan_settings_refresh       ask the module: 0, or -1 when no session could be opened
 *   scanner_select_source       the module's TWAIN source selection: 0 or -1
 *   scanner_feeder_required     the feeder must be used (MustImposeADF, else model 23 or 30)
 *   scanner_has_feeder          the source's value query says a feeder is present
 *   scanner_one_page_notice     the single-sheet notice before a scan: 0, or -1 when cancelled
 *   scanner_module_select_default  the TWAIN source selection of the default module: 0 or -1
 *   scan_settings_ok            store a dialog's choices in the record (OK of dialog 112)
 *   set_one_page_notice_runner  the interface layer's dialog 176; without one a message box
 *
 * The module is loaded for each query and left loaded; the callers unload it when their dialog
 * ends. A second refresh or source selection while one runs is refused.
 */
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_SCANNER_CHOICE_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_SCANNER_CHOICE_H

#include <stdint.h>

#include "app/document/settings/settings_record.h"
#include "imaging/image_source.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
#include <string>
#include <vector>

struct ScannerEntry {
  std::string module; /* at most 8 characters */
  int32_t device;
  std::string text;
};
using ScannerList = std::vector<ScannerEntry>;

int scanner_list_module_devices(ScannerList &list, const char *module_file);
void scanner_list_fill(ScannerList &list);
void scanner_list_choose(SettingsRecord *record, const ScannerEntry &entry);

struct ScanCapabilities {
  bool available = false;
  std::string device_name;
  bool config_shown = false;
  bool brightness = false, contrast = false;
  int32_t brightness_min = 0, brightness_max = 0, contrast_min = 0, contrast_max = 0;
  int32_t brightness_value = 0, contrast_value = 0;
  bool auto_exposure = false;
  const char *auto_exposure_text = "";
  bool feeder = false, feeder_required = false;
  bool invert_shown = false;
  int32_t invert_state = 0;
  std::vector<int32_t> resolutions;  /* listed, in the offered order */
  int32_t resolution_selected = -1;  /* index in resolutions */
  std::vector<int32_t> paper_sizes;  /* paper values of the list positions */
  int32_t paper_selected = -1;
  bool landscape_enabled = false;
};

extern "C" {
#endif

int scanner_select_source(PlatformWindow *owner, const char *module, int32_t device, int ask);
int32_t scanner_feeder_required(void);
int32_t scanner_has_feeder(ImageSource *source);
int32_t scanner_one_page_notice(void *module, int32_t device, PlatformWindow *owner);
int32_t scanner_module_select_default(PlatformWindow *window);

/* Dialog 176: (text, title, check state in/out) -> 1 OK, 2 Cancel. */
typedef int (*OnePageNoticeRunner)(PlatformWindow *owner, const char *text, const char *title, int *check);
OnePageNoticeRunner set_one_page_notice_runner(OnePageNoticeRunner runner);

/* Resolutions offered by the scanner settings dialog, in this order. */
enum { SCAN_OFFERED_RESOLUTIONS = 19, SCAN_PAPER_VALUES = 21, PAPER_HANDY = 19, PAPER_CUSTOM = 20 };
extern const int32_t scan_offered_resolutions[SCAN_OFFERED_RESOLUTIONS];

#ifdef __cplusplus
}

int scan_settings_refresh(ScanCapabilities &caps, SettingsRecord *record, int from_settings,
                          PlatformWindow *owner);

/* What dialog 112's OK hands over: the controls' values. */
struct ScanSettingsChoice {
  int32_t image_type;          /* 0, 2 or 3 */
  int32_t resolution, paper_size;
  int invert_shown, invert;
  int digital_camera, force_300_dpi, landscape;
  int brightness_shown, contrast_shown;
  int32_t brightness, contrast;
  int auto_exposure_shown, auto_exposure;
  int feeder_shown, feeder;
};
void scan_settings_ok(SettingsRecord *record, const ScanSettingsChoice &choice);
#endif

#endif
