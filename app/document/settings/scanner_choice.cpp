/*
 * scanner_choice.cpp: the scanner list, the refresh that asks the module what the device
 * supports, the source selection, the feeder queries and the one-page notice.
 *
 *   scanner_list_module_devices, scanner_list_fill, scanner_list_choose
 *   scan_settings_refresh (numbered steps below), scan_settings_ok
 *   scanner_select_source, scanner_feeder_required, scanner_has_feeder
 *   scanner_one_page_notice, set_one_page_notice_runner, scanner_module_select_default
 */
#include "app/document/settings/scanner_choice.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/document/scanner_binding.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/shell_services.h"
#include "platform/win32/profile.h"

// Finds scanner modules in the program folder, asks the loaded one what its device supports, and
// stores the user's choices in a settings record and the profile. Module questions go through
// getposs, which looks up an entry of the module loaded at that moment, so loading must come
// before asking. A refresh first reads ranges from the module, then opens a session and tries
// values on it to learn which are accepted. The refresh and the source selection share the busy
// flag, so neither can start inside the other. Accepting the dialog's choices unloads the module
// as its last step.
const int32_t scan_offered_resolutions[SCAN_OFFERED_RESOLUTIONS] = {
    50, 75, 90, 100, 120, 125, 150, 180, 200, 225, 240, 250, 300, 350, 400, 500, 600, 700, 800};

namespace {

// A paper value is added to TEXT_PAPER_FIRST to get its name's text number, so paper 4 uses
// 0x1554.
enum { TEXT_ONE_PAGE_NOTICE = 0x1986, TEXT_PAPER_FIRST = 0x1550 };
constexpr int32_t kOwnValue = SCANNER_OWN_SETTING;

// Set only after the module has loaded, and cleared on each return path from there on; a path that
// left it set would make later refreshes and selections answer -1.
bool busy = false;
OnePageNoticeRunner notice_runner = nullptr;

using GetPoss = int32_t (*)(int32_t);

// The caller picks the answer for a module without the entry. The entry is looked up again at each
// call because another module may have been loaded since.
int32_t getposs(int32_t code, int32_t missing) {
  auto f = reinterpret_cast<GetPoss>(scanner_entry("lib_getposs"));
  return f != nullptr ? f(code) : missing;
}

/* The base names of the program folder's ".d32" files, sorted. */
std::vector<std::string> module_files(const char *prefix) {
  std::vector<std::string> names;
  DIR *dir = opendir(program_folder());
  if (dir == nullptr) return names;
  while (dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    // The length test keeps the suffix pointer inside the name and drops a file called just
    // ".d32". Case is ignored, so "TWAIN.D32" gives "TWAIN".
    if (name.size() <= 4 || strcasecmp(name.c_str() + name.size() - 4, ".d32") != 0) continue;
    name.resize(name.size() - 4);
    if (prefix != nullptr && strncasecmp(name.c_str(), prefix, std::strlen(prefix)) != 0) continue;
    names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the list stable and fixes which file
  // scanner_module_select_default takes as the first.
  std::sort(names.begin(), names.end());
  return names;
}

// Both halves are signed 16-bit numbers, the minimum in the low half: 0x0064FF9C gives -100 and
// 100. Without the int16_t casts the minimum would read as 65436.
void split_range(int32_t packed, int32_t &lo, int32_t &hi) {
  lo = static_cast<int16_t>(packed & 0xffff);
  hi = static_cast<int16_t>((packed >> 16) & 0xffff);
}

}  // namespace

int scanner_list_module_devices(ScannerList &list, const char *module_file) {
  if (module_file == nullptr) return -1;
  std::string name(module_file, strnlen(module_file, 120));
  void *module = scanner_module_load(name.c_str(), 0, nullptr);
  if (module == nullptr) return -1;
  // Code 92 answers the highest device number, not a count: 2 lists devices 0, 1 and 2. A module
  // without lib_getposs gives 0 and still lists device 0.
  int32_t highest = getposs(92, 0) & 0xffff;
  for (int32_t device = 0; device <= highest; ++device) {
    try {
      list.push_back({name.substr(0, 8), device, scanner_query_name(module, device)});
    } catch (...) {
      // Devices added before the failure stay in the list.
      return 0;
    }
  }
  return 1;
}

void scanner_list_fill(ScannerList &list) {
  list.clear();
  // The result is ignored, so a module that cannot be loaded is skipped and the rest are still
  // listed.
  for (const std::string &name : module_files(nullptr)) scanner_list_module_devices(list, name.c_str());
}

void scanner_list_choose(SettingsRecord *record, const ScannerEntry &entry) {
  // Must be worked out before the record is overwritten below. The comparison is case-sensitive,
  // so the same name in another case counts as a change.
  bool changed = strncmp(record->scanner_module, entry.module.c_str(), sizeof record->scanner_module) != 0 ||
                 record->scanner_device != entry.device;
  std::snprintf(record->scanner_module, sizeof record->scanner_module, "%s", entry.module.c_str());
  record->scanner_device = entry.device;
  record->input_source = SETTING_CHOICE_FIRST;
  if (changed) record->brightness = record->contrast = kOwnValue;
  write_scanner_settings(record);
}

/* Refresh of the scanner settings dialog:
 *  1. no module, or one that cannot be loaded: not available, nothing else changes;
 *  2. the device's name; without lib_getposs the scanner is not available;
 *  3. code 93 probes brightness and contrast (its low half shows "Config...");
 *  4. codes 0 and 1: the ranges; a record value outside one, or 32767, becomes its middle;
 *  5. record values other than 32767 go to the track bars;
 *  6. a session is opened (none: -1);
 *  7.-9. automatic exposure, feeder, colour and inversion;
 * 10. every offered resolution is set; those the session reports back exactly are listed;
 * 11. every paper value is tried; accepted ones with a name are listed; landscape is tried for
 *     the record's value;
 * 12. the session is closed. */
int scan_settings_refresh(ScanCapabilities &caps, SettingsRecord *record, int from_settings,
                          PlatformWindow *owner) {
  if (busy) return -1;
  caps.available = false;
  if (record->scanner_module[0] == '\0') return 0;
  void *module = scanner_module_load(record->scanner_module, record->scanner_device, owner);
  if (module == nullptr) return 0;
  busy = true;
  caps.device_name = scanner_query_name(module, record->scanner_device);
  if (scanner_entry("lib_getposs") == nullptr) {
    busy = false;
    return 0;
  }
  caps.config_shown = (getposs(93, 0) & 0xffff) != 0;
  struct Range {
    int32_t code;
    bool &shown;
    // These are references, so the loop writes straight into caps and the record.
    int32_t &lo, &hi, &value, &record_value;
  } ranges[2] = {{0, caps.brightness, caps.brightness_min, caps.brightness_max, caps.brightness_value, record->brightness},
                 {1, caps.contrast, caps.contrast_min, caps.contrast_max, caps.contrast_value, record->contrast}};
  for (Range &r : ranges) {
    split_range(getposs(r.code, 0), r.lo, r.hi);
    // An unanswered range comes back as 0, giving 0 to 0, and its control is hidden.
    r.shown = r.lo < r.hi;
    if (!r.shown) continue;
    // The own-setting value needs its own test because a range may reach up to 32767. For a range
    // of 0 to 255, a record value of 300 becomes 127.
    if (from_settings && (r.record_value < r.lo || r.record_value > r.hi || r.record_value == kOwnValue))
      r.record_value = (r.lo + r.hi) / 2;
    r.value = (r.lo + r.hi) / 2;
    if (from_settings && r.record_value != kOwnValue) r.value = r.record_value;
  }
  // Emptied before the session is opened, so a failed open leaves no entries from an earlier
  // device.
  caps.resolutions.clear();
  caps.paper_sizes.clear();
  caps.resolution_selected = caps.paper_selected = -1;
  set_wait_cursor(1);
  ImageSource *source = scanner_session_open(module, owner);
  int result = 0;
  if (source == nullptr) {
    result = -1;
  } else {
    caps.auto_exposure = source->ops->control(source, 8, 1) >= 0;
    caps.auto_exposure_text = strncasecmp(record->scanner_module, "ACPG", 4) == 0 ? "&AccuPage" : "Auto&Exposure";
    caps.feeder = scanner_has_feeder(source) != 0;
    caps.feeder_required = scanner_feeder_required() != 0;
    // Written to the record even when from_settings is 0.
    if (caps.feeder_required) record->use_feeder = 1;
    int32_t state = -1;
    caps.invert_shown = scanner_supports_invert(&state) != 0;
    caps.invert_state = state;
    for (int32_t dpi : scan_offered_resolutions) {
      // Acceptance alone is not enough: if 125 is accepted but the session then reports 120, 125
      // is not listed.
      if (source->ops->control(source, 2, dpi) < 0 || source->info->resolution != dpi) continue;
      if (std::find(caps.resolutions.begin(), caps.resolutions.end(), dpi) != caps.resolutions.end()) continue;
      // The size before the push is the index the new entry will get.
      if (dpi == record->scan_resolution) caps.resolution_selected = static_cast<int32_t>(caps.resolutions.size());
      caps.resolutions.push_back(dpi);
    }
    for (int32_t paper = 0; paper < SCAN_PAPER_VALUES; ++paper) {
      if (paper == PAPER_HANDY) continue;
      char name[64];
      if (source->ops->control(source, 7, paper) < 0 || *scanner_text(TEXT_PAPER_FIRST + paper, name, sizeof name) == '\0')
        continue;
      if (paper == record->paper_size) {
        caps.paper_selected = static_cast<int32_t>(caps.paper_sizes.size());
        // Bit 0x8000 asks for the same paper in landscape, so paper 4 is tried as 0x8004.
        caps.landscape_enabled = source->ops->control(source, 7, paper | 0x8000) >= 0;
      }
      caps.paper_sizes.push_back(paper);
    }
    if (caps.paper_sizes.size() == 1 && (caps.paper_sizes[0] == PAPER_HANDY || caps.paper_sizes[0] == PAPER_CUSTOM))
      caps.landscape_enabled = false;
    scanner_session_close(module, source);
  }
  set_wait_cursor(0);
  busy = false;
  caps.available = result == 0;
  toolbar_update();
  return result;
}

void scan_settings_ok(SettingsRecord *record, const ScanSettingsChoice &c) {
  record->colour_mode = c.image_type == 2 || c.image_type == 3 ? c.image_type : 0;
  record->scan_resolution = c.resolution;
  record->paper_size = c.paper_size;
  if (c.invert_shown) {
    int32_t value = c.invert ? 1 : 0;
    // Goes to the module, not the record, so it must run before the unload at the end.
    scanner_supports_invert(&value);
  }
  record->digital_camera = c.digital_camera;
  record->force_300_dpi = static_cast<uint8_t>(c.force_300_dpi);
  record->landscape = c.landscape;
  // A hidden control has no meaningful value, so the scanner's own setting is stored instead.
  record->brightness = c.brightness_shown ? c.brightness : kOwnValue;
  record->contrast = c.contrast_shown ? c.contrast : kOwnValue;
  record->auto_exposure = c.auto_exposure_shown && c.auto_exposure;
  record->use_feeder = c.feeder_shown && c.feeder;
  record->input_source = SETTING_CHOICE_FIRST;
  menu_enable(main_menu(), CMD_ITEM_5494, strncasecmp(record->scanner_module, "twain", 5) != 0);
  toolbar_update();
  write_scanner_settings(record);
  scanner_module_unload();
}

int scanner_select_source(PlatformWindow *owner, const char *module, int32_t device, int ask) {
  if (busy || module == nullptr || module[0] == '\0') return -1;
  if (scanner_module_load(module, device, owner) == nullptr) return -1;
  if (scanner_entry("lib_getposs") == nullptr) return -1;
  busy = true;
  // With ask set, code 94 is sent only if code 93 answers a nonzero low half; otherwise it is sent
  // unconditionally. Its answer is not used, so the result is 0 either way.
  if (!ask || (getposs(93, 0) & 0xffff) != 0) getposs(94, 0);
  busy = false;
  return 0;
}

int32_t scanner_feeder_required(void) {
  // When the entry exists its answer is final, even if it is 0; the model numbers are not
  // consulted.
  if (scanner_entry("MustImposeADF") != nullptr) return scanner_imposes_feeder();
  int32_t model = scanner_model();
  return model == 23 || model == 30 ? 1 : 0;
}

int32_t scanner_has_feeder(ImageSource *source) {
  if (source == nullptr || source->query == nullptr || source->query->query == nullptr) return 0;
  return source->query->query(source, 9, 3, 0) > 0 ? 1 : 0;
}

// Returns the previous runner so that a caller can put it back; passing null restores the plain
// message box.
OnePageNoticeRunner set_one_page_notice_runner(OnePageNoticeRunner runner) {
  OnePageNoticeRunner old = notice_runner;
  notice_runner = runner;
  return old;
}

int32_t scanner_one_page_notice(void *module, int32_t device, PlatformWindow *owner) {
  if (module == nullptr || scanner_entry("lib_getposs") == nullptr || getposs(95, 0) == 0) return 0;
  if (get_profile_int("twain", "msg_one_page_read", 1) == 0) return 0;
  char format[200], text[400];
  std::string name(scanner_query_name(module, device));
  name.resize(std::min<size_t>(name.size(), 100));
  std::snprintf(text, sizeof text, scanner_text(TEXT_ONE_PAGE_NOTICE, format, sizeof format), name.c_str());
  // The message box cannot change this, so only a runner can turn the notice off.
  int check = 1;
  int answer = notice_runner != nullptr ? notice_runner(owner, text, program_caption(), &check)
                                        : message_box(owner, text, program_caption(), MB_OKCANCEL);
  // Cancelling returns before the profile is written, so a cleared check mark counts only together
  // with OK.
  if (answer != IDOK) return -1;
  if (check == 0) write_profile_string("twain", "msg_one_page_read", "0");
  return 0;
}

int32_t scanner_module_select_default(PlatformWindow *window) {
  SettingsRecord *record = current_settings();
  std::string name;
  int32_t device = 0;
  bool ask_index = true;
  const char *loaded = scanner_loaded_name();
  if (scanner_module_loaded() != nullptr && strncasecmp(loaded, "twain", 5) == 0) {
    name = loaded;
    // A negative loaded device number becomes 0.
    device = std::max<int32_t>(scanner_loaded_device(), 0);
  } else if (strncasecmp(record->scanner_module, "twain", 5) != 0) {
    std::vector<std::string> files = module_files("twain");
    if (files.empty()) return -1;
    name = files[0];
    // This module was picked from the folder, not taken from the record, so the record's device is
    // left alone afterwards.
    ask_index = false;
  } else {
    name = record->scanner_module;
    device = record->scanner_device;
  }
  scanner_select_source(window, name.c_str(), device, 1);
  if (ask_index) {
    // Read after the selection, which may have changed the device. A negative answer leaves the
    // record and profile as they were.
    int32_t current = scanner_current_device();
    if (current >= 0) {
      record->scanner_device = current;
      write_scanner_settings(record);
    }
  }
  return 0;
}
