/*
 * scanner_binding.cpp: loading a scanner module and its sessions.
 *
 *   module state            name, handle, device, session, session seen, keep session, ProcessMsg
 *   scanner_entry           entries looked up on every use (ProcessMsg alone is kept)
 *   scanner_module_load, scanner_module_unload, scanner_query_name
 *   scanner_session_open, scanner_session_close
 *   scanner_selected, scanner_process_msg, scanner_check_pending and the fixed-answer queries
 *
 * Notes
 *  1. The module's path is the program folder, the name and ".d32"; nothing is found through the
 *     library search path. A name that could leave the folder ("/", "..") is refused.
 *  2. The four entries every module must have are checked when it is loaded: without them it is
 *     unloaded and the load fails, so that no later call reaches a missing entry.
 *  3. keep_session, once set by a module's MustCacheDstream, stays set for the process.
 */
#include "app/document/scanner_binding.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/document/settings/settings.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/texts.h"

namespace {

using SetTwain = int32_t (*)(ImageSource *, PlatformWindow *);
using MFree = int32_t (*)(void *);
using GetName = const char *(*)();
using GetPoss = int32_t (*)(int32_t);
using Query = int32_t (*)();
using PutWindow = int32_t (*)(PlatformWindow *);
using SetLanguage = int32_t (*)(int32_t);
using ProcessMessage = int32_t (*)(PlatformMsg *, void *);
using Invert = int32_t (*)(int32_t *);

// At most one module is bound at a time, and the functions below share this one record. The
// session is allocated here and freed by end_session, while its inner state belongs to the module,
// so the session has to end before the module is closed.
struct Binding {
  std::string name;
  void *module = nullptr;
  int32_t device = -1;
  ImageSource *session = nullptr;
  // Set after the first successful open and reset by unload, so later sessions of the same module
  // carry IMAGE_SOURCE_FLAG_SESSION_SEEN.
  int session_opened_once = 0;
  int keep_session = 0;
  ProcessMessage process_message = nullptr;
};

Binding &binding() {
  static Binding b;
  return b;
}

// The cast is unchecked: F has to match the signature the module really exports. A missing entry
// gives a null pointer, which callers test.
template <typename F> F entry(const char *name) { return reinterpret_cast<F>(scanner_entry(name)); }

int32_t ask(const char *name, int32_t missing) {
  Query q = entry<Query>(name);
  return q != nullptr ? q() : missing;
}

// Needs the module still loaded, because lib_mfree is looked up in it. The order matters: unset
// works on the live source, then the module releases its own state, and the block goes last
// because ops and info point into it.
void end_session(ImageSource *source) {
  if (source == nullptr) return;
  if (source->ops != nullptr && source->ops->unset != nullptr) source->ops->unset(source);
  MFree mfree = entry<MFree>("lib_mfree");
  if (source->info != nullptr && source->info->state != nullptr && mfree != nullptr) mfree(source->info->state);
  std::free(source);
}

/* A text of the program's table, "" when it has none. */
const char *text_of(unsigned id, char *buffer, int capacity) {
  // The packed number splits into a base and a low byte: 0x1761 becomes 0x1700 (5888) and 0x61
  // (97).
  const char *text = load_text(id & ~0xffu, id & 0xffu, buffer, capacity);
  return text != nullptr ? text : "";
}

bool safe_module_name(const std::string &name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

extern "C" {

void *scanner_entry(const char *name) {
  Binding &b = binding();
  if (b.module == nullptr || name == nullptr) return nullptr;
  return dlsym(b.module, name);
}

void *scanner_module_loaded(void) { return binding().module; }
// The pointer refers to the binding's own string, so it holds only until the next load or unload
// changes the name.
const char *scanner_loaded_name(void) { return binding().name.c_str(); }
int32_t scanner_loaded_device(void) { return binding().device; }
ImageSource *scanner_session_current(void) { return binding().session; }

// Ends the session even when keep_session is set, unlike scanner_session_close. The message
// handler is cleared and the session ended before dlclose, since both lead into the module's code.
void scanner_module_unload(void) {
  Binding &b = binding();
  b.process_message = nullptr;
  if (b.session != nullptr) {
    end_session(b.session);
    b.session = nullptr;
  }
  if (b.module != nullptr) dlclose(b.module);
  b.module = nullptr;
  b.device = -1;
  b.name.clear();
  b.session_opened_once = 0;
}

const char *scanner_text(unsigned id, char *buffer, int capacity) { return text_of(id, buffer, capacity); }

const char *scanner_query_name(void *module, int32_t device) {
  if (module == nullptr || module != binding().module) return "";
  GetPoss getposs = entry<GetPoss>("lib_getposs");
  GetName getname = entry<GetName>("lib_getname");
  // The device is passed offset by 100, so device 1 goes out as 101. This comes before lib_getname
  // so that the name is that of the chosen device.
  if (getposs != nullptr) getposs(device + 100);
  const char *name = getname != nullptr ? getname() : nullptr;
  return name != nullptr ? name : "";
}

// Asking again for the same name and device only hands over the new window and keeps the session.
// Any other request, even for another device of the same module, unloads first, so a failed load
// leaves nothing bound.
void *scanner_module_load(const char *name, int32_t device, PlatformWindow *window) {
  if (name == nullptr) return nullptr;
  Binding &b = binding();
  // Copied before the unload below, because name may be the pointer from scanner_loaded_name,
  // whose string the unload clears.
  std::string wanted(name, strnlen(name, 120));
  if (b.module != nullptr && wanted == b.name && device == b.device) {
    PutWindow put = entry<PutWindow>("dsc_puthwnd");
    if (put != nullptr) put(window);
    return b.module;
  }
  scanner_module_unload();
  std::string folder(program_folder());
  if (folder.size() > 120 || folder.empty() || folder[0] != '/' || !safe_module_name(wanted)) return nullptr;
  // No separator is added, so the program folder has to end in "/": "/opt/app/" and "noscan32"
  // give "/opt/app/noscan32.d32".
  std::string path = folder + wanted + ".d32";
  // RTLD_NOW makes unresolved functions fail here rather than during a scan, and RTLD_LOCAL keeps
  // the module's symbols from resolving references in libraries loaded later.
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  // Uses dlsym directly, since scanner_entry reads the binding, which is filled only once the
  // module has passed.
  for (const char *required : {"lib_settwain", "lib_mfree", "lib_getname", "lib_getposs"}) {
    if (dlsym(module, required) == nullptr) {
      dlclose(module);
      return nullptr;
    }
  }
  b.module = module;
  b.name = wanted;
  b.device = device;
  PutWindow put = entry<PutWindow>("dsc_puthwnd");
  if (put != nullptr) put(window);
  SetLanguage language = entry<SetLanguage>("dsc_set_lang_menu");
  if (language != nullptr) language(interface_language());
  // Called for its effect of selecting the device; the name is dropped.
  scanner_query_name(module, b.device);
  return module;
}

ImageSource *scanner_session_open(void *module, PlatformWindow *owner) {
  Binding &b = binding();
  if (module == nullptr || module != b.module) return nullptr;
  // A kept session is returned as it stands: lib_settwain is not called again and owner is not
  // used.
  if (b.keep_session && b.session != nullptr) return b.session;
  auto *source = static_cast<ImageSource *>(std::calloc(1, sizeof(ImageSource)));
  if (source == nullptr) return nullptr;
  // Both pointers lead into the block itself, so an ImageSource must not be copied or moved by
  // value.
  source->ops = &source->ops_table;
  source->info = &source->info_block;
  source->query = nullptr;
  source->info->status = 0;
  source->info->flags = b.session_opened_once ? (IMAGE_SOURCE_FLAG_OPEN | IMAGE_SOURCE_FLAG_SESSION_SEEN)
                                              : IMAGE_SOURCE_FLAG_OPEN;
  source->info->state = nullptr;
  // Bound before lib_settwain runs, so messages offered during that call already reach the module.
  b.process_message = entry<ProcessMessage>("ProcessMsg");
  source->info->lang_tag = SCAN_DEVICE_LANG_TAG;
  // The resolution field carries the interface language into lib_settwain, with lang_tag set
  // beside it.
  source->info->resolution = interface_language();
  SetTwain settwain = entry<SetTwain>("lib_settwain");
  if (settwain == nullptr || settwain(source, owner) < 0) {
    // A failed lib_settwain may still have left state behind, which only the module can release.
    // The source's unset operation is not called on this path.
    MFree mfree = entry<MFree>("lib_mfree");
    if (source->info->state != nullptr && mfree != nullptr) mfree(source->info->state);
    std::free(source);
    b.process_message = nullptr;
    char text[200];
    message_box(owner, text_of(TEXT_SCANNER_NO_INFORMATION, text, sizeof text), nullptr, MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  b.session_opened_once = 1;
  if (!b.keep_session) b.keep_session = ask("MustCacheDstream", 0) != 0;
  b.session = source;
  return source;
}

// For a module that keeps its session this does nothing, and source stays valid. Otherwise source
// is freed and the caller must not use it again.
void scanner_session_close(void *module, ImageSource *source) {
  Binding &b = binding();
  if (b.keep_session) return;
  b.process_message = nullptr;
  end_session(source);
  if (source == b.session) b.session = nullptr;
}

int scanner_selected(void) {
  const SettingsRecord *r = current_settings();
  // Only the first four letters count, in either case, so "noscan32" also means no scanner.
  return r->input_source == SETTING_CHOICE_FIRST && strncasecmp(r->scanner_module, "NOSC", 4) != 0;
}

// Answers 0 while no handler is bound, that is before a session opens and after it ends.
int scanner_process_msg(PlatformMsg *message, PlatformWindow *main_window) {
  ProcessMessage process = binding().process_message;
  return process != nullptr && process(message, main_window) != 0;
}

// A module without ScanPendings counts as having nothing pending, so no warning appears.
int scanner_check_pending(void) {
  if (ask("ScanPendings", 0) == 0) return 0;
  char text[200];
  message_box(nullptr, text_of(TEXT_SCANNER_PENDING, text, sizeof text), nullptr, MB_OK | MB_ICONWARNING);
  return 1;
}

int32_t scanner_must_invalidate(void) { return ask("MustInvalidate", 0); }
// The default of -1 here and in the next two queries lets a caller tell a missing entry from an
// answer of 0.
int32_t scanner_model(void) { return ask("GetTwainModel", -1); }
int32_t scanner_imposes_feeder(void) { return ask("MustImposeADF", -1); }
int32_t scanner_current_device(void) { return ask("GetCurrent_Indname", -1); }

// When the entry is missing the answer is 0 and value is left untouched, so the caller should set
// it beforehand.
int32_t scanner_supports_invert(int32_t *value) {
  Invert invert = entry<Invert>("SupportInvert");
  return invert != nullptr ? invert(value) : 0;
}

// Input other than the scanner answers 1 without asking the module; with the scanner, a missing
// entry answers 0.
int32_t scanner_colour_smoothing(void) {
  if (current_settings()->input_source != SETTING_CHOICE_FIRST) return 1;
  return ask("ColorDefSmooth", 0);
}

void scanner_module_noop(void *) {}

}  // extern "C"
