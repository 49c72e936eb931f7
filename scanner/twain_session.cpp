/*
 * twain_session.cpp: the module's side of the TWAIN conversation.
 *
 *   g_module, fill_app_identity
 *   module_box, focus_window, dispatch_waiting_messages
 *   module_string, localized                 the string table and the six-language messages
 *   twain_show_error                         error report by condition code
 *   dsm_library_path                         where the source manager is loaded from
 *   twain_dsm_open, twain_dsm_close, twain_ds_open, find_source_by_prefix, twain_ds_close,
 *   twain_select_source, twain_ds_enable, twain_ds_disable, twain_close_all
 *   cap_get, cap_set, cap_set_fix32, container_nearest, cap_nearest, cap_allows, cap_count,
 *   cap_force_uint16, cap_autobright_supported, layout_set, layout_get_largest
 *   session_start                            open, probe resolutions, largest frame
 *   one_page_dialog
 *
 * Notes
 *  1. The source manager is loaded only by an absolute path: $QUILLORA_TWAIN_DSM when it is
 *     absolute, else twain_32.so in the module's own folder. Nothing is looked up through the
 *     library search path or the working directory.
 *  2. The module draws no window. Boxes go to the owner window's message_box; without one (a
 *     program without a display) they are printed on standard error and get the unattended
 *     answer (Cancel when offered, else No, else OK).
 */
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/profile.h"
#include "scanner/twainsrc_internal.h"

namespace twainsrc {

// Carries the TWAIN conversation from loading the source manager to probing an open source, with
// the progress kept in g_module.twain_state. State 1 means no manager is loaded, 2 loaded, 3
// opened, 4 a source is open, 5 it is enabled, and 6 is stepped back to 5 before disabling. The
// open and close functions check that state, move it only when the manager agrees, and send their
// requests through dsm_call. session_start climbs to state 4 and fills the scan state from the
// capability and layout helpers; twain_close_all walks back down. Failures end in
// twain_show_error, which asks for the condition code and words it.
ModuleState g_module;

namespace {
// The values are those of the Win32 message box, since they go unchanged to a window's message_box
// and its answer is compared with them.
enum { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4, MB_RETRYCANCEL = 5,
       MB_ICONWARNING = 0x30, IDOK = 1, IDCANCEL = 2, IDNO = 7 };
}

// The Id stays 0 because the source manager assigns it when it is opened. dsm_call passes this
// very record each time, so the assigned Id accompanies the later requests.
void fill_app_identity() {
  TW_IDENTITY &id = g_module.app_identity;
  std::memset(&id, 0, sizeof id);
  id.Id = 0;
  id.Version.MajorNum = 1;
  id.Version.MinorNum = 0;
  id.Version.Language = TWLG_USA;
  id.Version.Country = TWCY_USA;
  std::strcpy(id.Version.Info, "TWAIN.SRC version 1.0");
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 8;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strcpy(id.Manufacturer, "V.E.L.A. Belgium");
  std::strcpy(id.ProductFamily, "OCR");
  std::strcpy(id.ProductName, "VELA OCR Application");
}

PlatformWindow *focus_window() { return platform_is_window(g_module.parent) ? g_module.parent : nullptr; }

// Tries the given owner, then the module's parent window, then standard error. On the last path
// check_state is left as the caller set it, so callers must give it a meaningful start value.
int module_box(PlatformWindow *owner, const char *text, const char *caption, uint32_t flags,
               const char *check_text, int *check_state) {
  if (!platform_is_window(owner)) owner = focus_window();
  if (owner != nullptr && owner->message_box != nullptr)
    return owner->message_box(owner, text, caption, flags, check_text, check_state);
  std::fprintf(stderr, "twainsrc: %s: %s\n", caption ? caption : "", text ? text : "");
  // The low four bits hold the button set and the icon lies above them: MB_OK with MB_ICONWARNING
  // is 0x30, which masks to 0 and answers IDOK.
  switch (flags & 0xf) {
    case MB_OKCANCEL: case MB_YESNOCANCEL: case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

void dispatch_waiting_messages() {
  PlatformWindow *w = focus_window();
  if (w != nullptr && w->pump != nullptr) w->pump(w, 0);
}

const char *module_string(int id) {
  switch (id) {
    case 16: return "Sorrry, could not find the TWAIN Source Manager (TWAIN.DLL).";
    case 17: return "Sorrry, no TWAIN Source found in the TWAIN directory.  Refer to your TWAIN Source installation instructions.";
    case 18: return "Sorrry, there is not enough memory to Acquire.";
    case 19: return "Sorrry the TWAIN Source %s is already in use.";
    case 20: return "Bummer, there is a TWAIN error!";
    case 21: return "Sorrry, capability error has occurred.";
    case 22: return "Sorrry, protocol error has occurred.";
    case 23: return "Sorrry, bad value.";
    case 25: return "Sorrry, DG DAT MSG is out of expected sequence.";
    case 26: return "Sorrry, detailed error status returns success.";
    case 27: return "Sorrry, could not get detailed Error Code.";
    case 28: return "Sorrry, Unknown error code returned by DG_CONTROL, DAT_STATUS, MSG_GET.";
    default: return "";
  }
}

// Picks the message by g_module.ui_language, with English for codes not listed. Both tables must
// keep the same language order because they share one index. The texts for which == 0 are used as
// a format by twain_ds_open and must each keep exactly one %s; the others are shown as they are.
const char *localized(int which) {
  static const char *const kNotFound[6] = {
      "Kann die gewählte Quelle ''%s'' nicht finden: versucht die Standard-Quelle zu Öffnen",
      "Ne trouve pas la source ''%s'' spécifiée: essaye d'ouvrir la source par défaut ",
      "Fuente especificado ''%s'' no seleccionado: intente abrir fuente por defecto",
      "Sorgente specificata ''%s'' non trovata: cercando di aprire la sorgente per default",
      "Kan de vermelde bron ''%s'' niet vinden: probeert de default bron te openen.",
      "Specified source ''%s'' not found : trying to open default source"};
  static const char *const kNoDefault[6] = {
      "Kann die Standard Twain Quelle nicht Öffnen",
      "N'arrive pas à ouvrir la source Twain par défaut",
      "No puedo abrir el fuente Twain por defecto",
      "Non sono in grado di aprire la sorgente Twain per default",
      "Kan de standaard Twain bron niet openen",
      "Can not open Twain default SOURCE"};
  int index;
  switch (g_module.ui_language) {
    case 2: index = 0; break;
    case 3: index = 1; break;
    case 4: index = 2; break;
    case 5: index = 3; break;
    case 10: index = 4; break;
    default: index = 5; break;
  }
  return which == 0 ? kNotFound[index] : kNoDefault[index];
}

// A null dest addresses the source manager itself, otherwise the request goes to that source.
// Without a loaded manager it answers TWRC_FAILURE, so callers can treat that like a refused
// request.
TW_UINT16 dsm_call(TW_IDENTITY *dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void *data) {
  if (g_module.dsm_entry == nullptr) return TWRC_FAILURE;
  return g_module.dsm_entry(&g_module.app_identity, dest, dg, dat, msg, data);
}

void twain_show_error(PlatformWindow *owner, const char *detail) {
  std::string caption = "Twain error ";
  int id;
  if (g_module.dsm_entry == nullptr) {
    id = 16;
  } else {
    TW_STATUS status{};
    // From state 4 on the failing party is taken to be the open source; below that only the
    // manager can be asked.
    TW_IDENTITY *dest = g_module.twain_state >= 4 ? &g_module.source_identity : nullptr;
    if (dsm_call(dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) {
      id = 27;
    } else {
      switch (status.ConditionCode) {
        // These conditions end the report without a box; a source that answers TWCC_OPERATIONERROR
        // has already told the user itself.
        case TWCC_SUCCESS: case TWCC_OPERATIONERROR: case TWCC_BADCAP: return;
        case TWCC_BUMMER: id = 20; break;
        case TWCC_LOWMEMORY: id = 18; break;
        case TWCC_NODS: id = 17; break;
        case TWCC_MAXCONNECTIONS: id = 19; break;
        case TWCC_BADPROTOCOL: id = 22; break;
        case TWCC_BADVALUE: id = 23; break;
        case TWCC_SEQERROR: id = 25; break;
        default:
          id = 28;
          caption += "condition_code :" + std::to_string(status.ConditionCode);
          break;
      }
    }
  }
  // At debug level 0 no box appears, but the status has been fetched by then, and fetching it
  // clears the condition in the source or manager.
  if (g_module.debug_level == 0) return;
  std::string text = std::string(detail ? detail : "") + module_string(id);
  module_box(owner, text.c_str(), caption.c_str(), MB_OK, nullptr, nullptr);
}

namespace {

/* The source manager's path (note 1); empty when none can be named. */
std::string dsm_library_path() {
  const char *configured = std::getenv("QUILLORA_TWAIN_DSM");
  // A value that is set but relative gives an empty path, so twain_dsm_open fails; it does not
  // fall back to the module's own folder.
  if (configured != nullptr && *configured != '\0') return configured[0] == '/' ? configured : "";
  Dl_info info{};
  // The address of this function lets dladdr name the binary that contains it: code in
  // /opt/app/scan.so leads to /opt/app/twain_32.so.
  if (dladdr(reinterpret_cast<void *>(&dsm_library_path), &info) == 0 || info.dli_fname == nullptr) return "";
  std::string self = info.dli_fname;
  size_t slash = self.rfind('/');
  // A name without a slash would send dlopen to the library search path, so no path is given
  // instead.
  if (slash == std::string::npos) return "";
  return self.substr(0, slash + 1) + "twain_32.so";
}

// Ignores case. A null on either side never matches, while an empty prefix would match every name.
bool begins_with(const char *text, const char *prefix) {
  return prefix != nullptr && text != nullptr && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Walks the manager's list of sources and stops at the first product name with the prefix. Any
// answer but success ends the walk with 0, be it the end of the list or a failure. A match is left
// in g_module.source_identity, ready for MSG_OPENDS.
int find_source_by_prefix(const char *prefix) {
  TW_IDENTITY id{};
  dsm_call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id);
  for (TW_UINT16 msg = MSG_GETFIRST;; msg = MSG_GETNEXT) {
    std::memset(&id, 0, sizeof id);
    if (dsm_call(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id) != TWRC_SUCCESS) return 0;
    if (begins_with(id.ProductName, prefix)) {
      g_module.source_identity = id;
      return 1;
    }
  }
}

}  // namespace

// Loads the library when the state is 1, then opens the manager. If only the opening fails, the
// state stays 2 with the library loaded, so a later call tries the opening again without loading.
int twain_dsm_open() {
  if (g_module.twain_state > 2) return 1;
  if (g_module.twain_state == 1) {
    std::string path = dsm_library_path();
    struct stat st{};
    void *library = nullptr;
    DSMENTRYPROC entry = nullptr;
    // Only an existing regular file reaches dlopen; a missing file, a folder or an empty path ends
    // in the load error below.
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (library != nullptr) entry = reinterpret_cast<DSMENTRYPROC>(dlsym(library, "DSM_Entry"));
    }
    // A library without DSM_Entry counts as not loaded and is released here, before anything is
    // stored in g_module.
    if (entry == nullptr) {
      if (library != nullptr) dlclose(library);
      char text[600];
      std::snprintf(text, sizeof text, "Error loading %s : Twain not correctly installed",
                    path.empty() ? "twain_32.so" : path.c_str());
      module_box(focus_window(), text, nullptr, MB_OK | MB_ICONWARNING, nullptr, nullptr);
      // dsm_entry is still null at this point, so the report picks the message about the missing
      // source manager.
      twain_show_error(focus_window(), nullptr);
      return 0;
    }
    g_module.dsm_library = library;
    g_module.dsm_entry = entry;
    g_module.twain_state = 2;
  }
  dispatch_waiting_messages();
  if (dsm_call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, g_module.parent) == TWRC_SUCCESS) {
    g_module.twain_state = 3;
    return 1;
  }
  twain_show_error(focus_window(), nullptr);
  return 0;
}

// Acts in state 3 only, so an open source has to be closed first. If the manager refuses, the
// state and the loaded library stay as they were.
void twain_dsm_close() {
  if (g_module.twain_state != 3) return;
  if (dsm_call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, g_module.parent) != TWRC_SUCCESS) {
    twain_show_error(focus_window(), "Error Closing DSM.  ");
    return;
  }
  g_module.twain_state = 2;
  dispatch_waiting_messages();
  // The entry is cleared before the library is unloaded, so that dsm_call answers a failure
  // instead of jumping into unmapped code.
  g_module.dsm_entry = nullptr;
  if (g_module.dsm_library != nullptr) dlclose(g_module.dsm_library);
  g_module.dsm_library = nullptr;
  g_module.twain_state = 1;
}

// Tries the model's WIA prefix, then its TWAIN prefix, then the default source. A source that is
// found but will not open counts as a miss, and the search goes on.
int twain_ds_open() {
  if (g_module.twain_state > 3) return 1;
  if (g_module.twain_state != 3) return 0;
  // This is a reference to the record find_source_by_prefix fills, which is how its match reaches
  // the MSG_OPENDS request.
  TW_IDENTITY &id = g_module.source_identity;
  std::memset(&id, 0, sizeof id);
  bool opened = false;
  int32_t kind = g_module.model_kind;
  const char *prefixes[2] = {wia_product_prefix(kind), twain_product_prefix(kind)};
  for (int i = 0; i < 2 && !opened; ++i) {
    if (prefixes[i] == nullptr || !g_module.source_lookup_enabled) continue;
    if (find_source_by_prefix(prefixes[i]) &&
        dsm_call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id) == TWRC_SUCCESS)
      opened = true;
    // Once the TWAIN prefix has failed too, the lookup is switched off and later opens go straight
    // to the default source. A model without a TWAIN prefix never gets here, so its lookup stays
    // on.
    if (i == 1 && !opened) {
      g_module.source_lookup_enabled = 0;
      if (g_module.debug_level > 1) {
        char text[400];
        std::snprintf(text, sizeof text, localized(0), prefixes[i]);
        module_box(focus_window(), text, nullptr, MB_OK, nullptr, nullptr);
      }
    }
  }
  if (!opened) {
    // Cleared again because a match that refused to open is still in the record; an empty identity
    // asks the manager for the default source.
    std::memset(&id, 0, sizeof id);
    opened = dsm_call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id) == TWRC_SUCCESS;
  }
  if (opened && g_module.debug_level > 1) {
    char text[200];
    std::snprintf(text, sizeof text, "Twain Product : %s\n Manufacturer %s", id.ProductName, id.Manufacturer);
    module_box(focus_window(), text, "VELA_DEBUG", MB_OK, nullptr, nullptr);
  }
  if (!opened) {
    twain_show_error(focus_window(), nullptr);
    return 0;
  }
  g_module.twain_state = 4;
  return 1;
}

// On refusal the state is kept, which also makes a following twain_dsm_close do nothing, so the
// manager is not closed beneath an open source.
void twain_ds_close() {
  if (g_module.twain_state < 4) return;
  if (dsm_call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &g_module.source_identity) != TWRC_SUCCESS) {
    twain_show_error(focus_window(), "Error Closing DS.  ");
    return;
  }
  dispatch_waiting_messages();
  g_module.twain_state = 3;
}

// Lets the user choose a source and returns the manager's code. A cancelled choice changes nothing
// and is not reported as an error.
TW_UINT16 twain_select_source() {
  TW_IDENTITY id{};
  dsm_call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id);
  TW_UINT16 rc = dsm_call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &id);
  if (rc == TWRC_SUCCESS) {
    g_module.source_identity = id;
    // Unless the setting is 0, the current model row follows the chosen source: the first kind
    // whose prefix fits wins, and the first row of that kind is taken. Without a fit the row
    // stays.
    if (get_profile_int("TWAIN", "synchro", 1) != 0) {
      for (int32_t kind = 0; kind < kModelKindCount; ++kind) {
        const char *prefix = twain_product_prefix(kind);
        // The TWAIN prefix has precedence here and the WIA one serves only kinds that lack it,
        // whereas twain_ds_open tries WIA first.
        if (prefix == nullptr) prefix = wia_product_prefix(kind);
        if (prefix == nullptr || !begins_with(id.ProductName, prefix)) continue;
        for (int row = 0; row < kModelRowCount; ++row)
          if (kModelRows[row].kind == kind) {
            g_module.current_model_row = row;
            break;
          }
        break;
      }
    }
  } else if (rc != TWRC_CANCEL) {
    twain_show_error(focus_window(), "Error Accessing DS.  ");
  }
  return rc;
}

// Enables the source from state 4 and answers 1 at once if it is already enabled. Refused settings
// are reported by cap_set but do not stop the enabling.
int twain_ds_enable(int32_t show_interface, TW_UINT16 pixel_type) {
  if (g_module.twain_state > 4) return 1;
  if (g_module.twain_state != 4) return 0;
  // The pixel type goes first because a source applies bit depth and its reduction to the current
  // pixel type.
  cap_set(ICAP_PIXELTYPE, TWTY_UINT16, pixel_type, 1);
  if (g_module.model_kind == 27) cap_set(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWBR_THRESHOLD, 1);
  if (pixel_type == TWPT_BW) cap_set(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWBR_THRESHOLD, 1);
  else cap_set(ICAP_BITDEPTH, TWTY_UINT16, 8, 1);
  TW_USERINTERFACE ui{};
  ui.ShowUI = static_cast<TW_BOOL>(show_interface ? 1 : 0);
  ui.hParent = g_module.parent;
  if (dsm_call(&g_module.source_identity, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS) {
    g_module.twain_state = 5;
    return 1;
  }
  twain_show_error(focus_window(), "Error Enabling DS.  ");
  return 0;
}

// Can take two steps in one call: from 6 it drops the pending transfers, since a source cannot be
// disabled while they wait, and then goes from 5 to 4. A refused disable leaves the state at 5.
void twain_ds_disable() {
  if (g_module.twain_state == 6) {
    TW_PENDINGXFERS pending{};
    dsm_call(&g_module.source_identity, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    g_module.twain_state = 5;
  }
  if (g_module.twain_state == 5) {
    TW_USERINTERFACE ui{};
    ui.hParent = g_module.parent;
    if (dsm_call(&g_module.source_identity, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS)
      g_module.twain_state = 4;
    else
      twain_show_error(focus_window(), "Error Disabling DS.  ");
  }
}

// The order is the reverse of opening, as each level depends on the one below it. Each step checks
// the state itself, so a call with nothing open does nothing.
void twain_close_all() {
  twain_ds_disable();
  twain_ds_close();
  twain_dsm_close();
}

/* ---- capabilities ---- */

int cap_get(TW_UINT16 cap, TW_CAPABILITY *out) {
  std::memset(out, 0, sizeof *out);
  out->Cap = cap;
  // 0xffff is TWAIN's "don't care" container type: the source chooses one and writes it here, so
  // callers must read ConType back.
  out->ConType = 0xffff;
  if (dsm_call(&g_module.source_identity, DG_CONTROL, DAT_CAPABILITY, MSG_GET, out) == TWRC_SUCCESS &&
      global_is_block(out->hContainer))
    return 0;
  if (out->hContainer != nullptr) global_free(out->hContainer);
  out->hContainer = nullptr;
  return -1;
}

// Sends one value in a container that is allocated and freed here, whatever the source answers.
// Returns 0 or -1; a refusal is shown only when report is set, and never for CAP_XFERCOUNT.
int cap_set(TW_UINT16 cap, TW_UINT16 type, uint32_t value, int report) {
  TW_CAPABILITY c{};
  c.Cap = cap;
  c.ConType = TWON_ONEVALUE;
  c.hContainer = global_alloc(GLOBAL_ZEROINIT, sizeof(TW_ONEVALUE));
  if (c.hContainer == nullptr) return -1;
  auto *v = static_cast<TW_ONEVALUE *>(global_lock(c.hContainer));
  v->ItemType = type;
  v->Item = value;
  global_unlock(c.hContainer);
  TW_UINT16 rc = dsm_call(&g_module.source_identity, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
  global_free(c.hContainer);
  // TWRC_CHECKSTATUS means the source took the setting but adjusted it, so the value in force may
  // differ from the one sent.
  if (rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS) return 0;
  if (report && cap != CAP_XFERCOUNT) twain_show_error(focus_window(), "Error Setting Cap Pixel Type.  ");
  return -1;
}

// Sends a whole number as FIX32. For 300 the item is 0x0000012C; kind 4 gets the number in the
// fraction half instead, as 0x012C0000.
int cap_set_fix32(TW_UINT16 cap, int32_t value) {
  TW_FIX32 f;
  if (g_module.model_kind == 4) {
    f.Whole = 0;
    f.Frac = static_cast<TW_UINT16>(value);
  } else {
    f.Whole = static_cast<TW_INT16>(value);
    f.Frac = 0;
  }
  uint32_t item = static_cast<uint32_t>(static_cast<uint16_t>(f.Whole)) | (static_cast<uint32_t>(f.Frac) << 16);
  /* TW_ONEVALUE holds the FIX32 in its 32-bit item: Whole in the low half, Frac in the high. */
  return cap_set(cap, TWTY_FIX32, item, 1);
}

namespace {

/* A 32-bit item that holds a TW_FIX32 (Whole low, Frac high in memory) as a 16.16 number. */
int32_t fix_from_item(uint32_t item) { return static_cast<int32_t>((item << 16) | (item >> 16)); }

// Widens one container item to 32 bits. The bytes are copied out because packed items need not be
// aligned. A FIX32 gives only its whole part, so 300.5 becomes 300.
int32_t item_value(TW_UINT16 type, const uint8_t *p) {
  switch (type) {
    case TWTY_INT8: return static_cast<int8_t>(p[0]);
    case TWTY_UINT8: return p[0];
    case TWTY_INT16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case TWTY_UINT16: case TWTY_BOOL: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case TWTY_FIX32: { TW_FIX32 f; std::memcpy(&f, p, 4); return f.Whole; }
    default: { int32_t v; std::memcpy(&v, p, 4); return v; }
  }
}

// The stride through an enumeration's list; it must agree with the widths item_value reads,
// including 4 for types not listed.
size_t item_bytes(TW_UINT16 type) {
  switch (type) {
    case TWTY_INT8: case TWTY_UINT8: return 1;
    case TWTY_INT16: case TWTY_UINT16: case TWTY_BOOL: return 2;
    default: return 4;
  }
}

}  // namespace

/* Notes on snapping: an enumeration gives its nearest item (the first of equals), a range clamps
 * and steps down from its minimum, a single value is itself. FIX32 ranges step in 1/65536 units. */
int32_t container_nearest(TW_UINT16 con_type, GlobalMem container, int32_t value, int *ok) {
  *ok = 0;
  // -1 can also be a genuine item, so callers must go by ok, not by the returned number.
  if (!global_is_block(container)) return -1;
  size_t size = global_size(container);
  auto *base = static_cast<const uint8_t *>(global_lock(container));
  int32_t answer = -1;
  if (con_type == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
    const auto *e = reinterpret_cast<const TW_ENUMERATION *>(base);
    size_t bytes = item_bytes(e->ItemType);
    // The count in the container is not taken on its word: if it says 10 but 8 bytes of UINT16
    // items follow the header, fit is 4 and only those four are read.
    size_t fit = (size - offsetof(TW_ENUMERATION, ItemList)) / bytes;
    size_t n = std::min<size_t>(e->NumItems, fit);
    int64_t best = -1;
    for (size_t i = 0; i < n; ++i) {
      int32_t v = item_value(e->ItemType, e->ItemList + i * bytes);
      // The difference is taken in 64 bits, as two 32-bit values of opposite sign can lie further
      // apart than an int32_t holds.
      int64_t d = std::llabs(static_cast<int64_t>(v) - value);
      // The strict comparison keeps the earlier item on a tie: 250 between 200 and 300, listed in
      // that order, gives 200.
      if (best < 0 || d < best) {
        best = d;
        answer = v;
      }
    }
    *ok = n > 0;
  } else if (con_type == TWON_RANGE && size >= sizeof(TW_RANGE)) {
    const auto *r = reinterpret_cast<const TW_RANGE *>(base);
    if (r->ItemType == TWTY_FIX32) {
      int64_t lo = fix_from_item(r->MinValue), hi = fix_from_item(r->MaxValue);
      int64_t step = fix_from_item(r->StepSize);
      int64_t v = static_cast<int64_t>(value) * 65536;
      // Works in 16.16 units so that fractional steps count. With 50 to 600 in steps of 100, 275
      // gives 50 + 2 * 100 = 250. A step of zero or less accepts any value within the limits. The
      // shift below then drops the fraction.
      int64_t snapped = v > hi ? hi : v < lo ? lo : lo + (step > 0 ? ((v - lo) / step) * step : v - lo);
      answer = static_cast<int32_t>(snapped >> 16);
    } else if (r->ItemType == TWTY_UINT16 || r->ItemType == TWTY_UINT32) {
      uint32_t lo = r->MinValue, hi = r->MaxValue, step = r->StepSize, v = static_cast<uint32_t>(value);
      // The limits are tested first, so v - lo cannot wrap below zero. From 50 to 1200 in steps of
      // 25, 310 gives 50 + 10 * 25 = 300.
      answer = static_cast<int32_t>(v > hi ? hi : v < lo ? lo : lo + (step ? ((v - lo) / step) * step : v - lo));
    } else {
      int64_t lo = static_cast<int32_t>(r->MinValue), hi = static_cast<int32_t>(r->MaxValue);
      int64_t step = static_cast<int32_t>(r->StepSize);
      // Signed, so ranges may start below zero: from -1000 to 1000 in steps of 100, -130 gives
      // -1000 + 8 * 100 = -200.
      answer = static_cast<int32_t>(value > hi ? hi : value < lo ? lo : lo + (step > 0 ? ((value - lo) / step) * step : value - lo));
    }
    *ok = 1;
  } else if (con_type == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
    const auto *o = reinterpret_cast<const TW_ONEVALUE *>(base);
    // The requested value plays no part here; cap_allows finds a mismatch by comparing the answer
    // with it.
    answer = item_value(o->ItemType, reinterpret_cast<const uint8_t *>(&o->Item));
    *ok = 1;
  }
  global_unlock(container);
  return answer;
}

// Reads the capability afresh, snaps the value and frees the container. A -1 stands for any
// failure and cannot be told from an item that really is -1.
int32_t cap_nearest(TW_UINT16 cap, int32_t value) {
  TW_CAPABILITY c;
  if (cap_get(cap, &c) != 0) return -1;
  int ok = 0;
  int32_t answer = container_nearest(c.ConType, c.hContainer, value, &ok);
  global_free(c.hContainer);
  return ok ? answer : -1;
}

// A value is allowed when snapping leaves it unchanged: with 50 to 600 in steps of 50, 300 passes,
// while 310 snaps to 300 and fails.
int cap_allows(TW_UINT16 con_type, GlobalMem container, int32_t value) {
  int ok = 0;
  int32_t v = container_nearest(con_type, container, value, &ok);
  return ok && v == value;
}

int32_t cap_count(const TW_CAPABILITY &cap) {
  switch (cap.ConType) {
    case TWON_ENUMERATION: {
      if (!global_is_block(cap.hContainer) || global_size(cap.hContainer) < sizeof(TW_ENUMERATION)) return 0;
      auto *e = static_cast<TW_ENUMERATION *>(global_lock(cap.hContainer));
      int32_t n = static_cast<int32_t>(e->NumItems);
      global_unlock(cap.hContainer);
      return n < 0 ? 0 : n;
    }
    case TWON_ONEVALUE: return 1;
    // A range has no list to count, so it answers a fixed 255 whatever its limits and step.
    case TWON_RANGE: return 255;
    default: return 0;
  }
}

// Changes only the type label, not the items. Afterwards container_nearest reads an enumeration in
// 2-byte strides and compares a range as unsigned numbers.
void cap_force_uint16(GlobalMem container, TW_UINT16 con_type) {
  if (!global_is_block(container) || global_size(container) < sizeof(TW_UINT16)) return;
  (void)con_type;
  auto *type = static_cast<TW_UINT16 *>(global_lock(container));
  *type = TWTY_UINT16; /* every container starts with its item type */
  global_unlock(container);
}

// Support means that the source answers the query with a container; the value inside is not looked
// at.
int cap_autobright_supported() {
  TW_CAPABILITY c;
  if (cap_get(ICAP_AUTOBRIGHT, &c) != 0) return 0;
  global_free(c.hContainer);
  return 1;
}

int layout_set(const TW_FRAME &frame) {
  // TWAIN negotiates the layout while the source is open but not yet enabled, which is state 4.
  if (g_module.twain_state != 4) return -1;
  TW_IMAGELAYOUT layout{};
  layout.Frame = frame;
  layout.DocumentNumber = layout.PageNumber = layout.FrameNumber = 1;
  TW_UINT16 rc = dsm_call(&g_module.source_identity, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
  if (rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS) return 0;
  twain_show_error(focus_window(), nullptr);
  return -1;
}

// Finds the largest frame by asking for far too much, 50 by 50 in the current unit, and reading
// back what the source cut it down to. On failure the frame is all zeros.
int layout_get_largest(TW_FRAME *frame) {
  std::memset(frame, 0, sizeof *frame);
  if (g_module.twain_state != 4) return -1;
  TW_IMAGELAYOUT layout{};
  layout.Frame.Right.Whole = 50;
  layout.Frame.Bottom.Whole = 50;
  layout.DocumentNumber = layout.PageNumber = layout.FrameNumber = 1;
  dsm_call(&g_module.source_identity, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
  // Cleared so that the oversized request cannot be mistaken for the source's answer.
  std::memset(&layout, 0, sizeof layout);
  if (dsm_call(&g_module.source_identity, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout) != TWRC_SUCCESS) return -1;
  *frame = layout.Frame;
  return 0;
}

namespace {
// Gives a 16.16 number: 8.5 is Whole 8 and Frac 32768, hence 8 * 65536 + 32768 = 557056.
int32_t fix32_value(TW_FIX32 f) { return static_cast<int32_t>(f.Whole) * 65536 + f.Frac; }
}

// Returns 0 with the source open, or -1 after a box. Nothing is closed on failure: if only the
// source fails to open, the manager remains open and the caller has to close it.
int32_t session_start(TwainScanState *state) {
  state->more_pages = 1;
  state->brightness = -1;
  state->image_type = 0;
  state->dib_transfer = 0;
  state->xres_type = state->yres_type = 0xffff;
  PlatformWindow *focus = focus_window();
  if (!twain_dsm_open()) {
    module_box(focus, "Can not open Twain SourceManager", nullptr, MB_OK, nullptr, nullptr);
    return -1;
  }
  if (!twain_ds_open()) {
    module_box(focus, localized(1), nullptr, MB_OK, nullptr, nullptr);
    return -1;
  }
  int32_t kind = g_module.model_kind;
  TW_CAPABILITY c;
  if (cap_get(ICAP_XRESOLUTION, &c) == 0) {
    // The state takes over the container, so it is not freed here. The handles are written only on
    // success, so the caller must pass them in as null for the checks below to work.
    state->xres = c.hContainer;
    state->xres_type = c.ConType;
  }
  if (cap_get(ICAP_YRESOLUTION, &c) == 0) {
    state->yres = c.hContainer;
    state->yres_type = c.ConType;
  }
  // This has to precede the resolution checks, which read the items by their type label.
  if (kind == 8) {
    cap_force_uint16(state->xres, state->xres_type);
    cap_force_uint16(state->yres, state->yres_type);
  }
  // A standard resolution counts only if both axes allow it exactly; without either container none
  // does.
  for (int i = 0; i < kStandardResolutionCount; ++i)
    state->resolution_ok[i] = state->xres != nullptr && state->yres != nullptr &&
                              cap_allows(state->xres_type, state->xres, kStandardResolutions[i]) &&
                              cap_allows(state->yres_type, state->yres, kStandardResolutions[i]);
  // Kinds 8 and 21 get fixed answers and are not asked.
  state->autobright_supported = kind == 8 ? 1 : kind == 21 ? 0 : cap_autobright_supported();
  // With the source's own interface shown, the frame is not probed and the largest size is left as
  // it was.
  if (state->show_interface) return 0;
  // The unit is set before the layout is read, so for this kind the sizes arrive in centimetres
  // and are converted at the end.
  if (kind == 10) cap_set(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS, 1);
  TW_FRAME largest;
  // The result is not checked: a failed query gives a zero frame, and the size stays zero unless a
  // kind below replaces it.
  layout_get_largest(&largest);
  state->largest_width = fix32_value(largest.Right);
  state->largest_height = fix32_value(largest.Bottom);
  // 8.5 by 14 inches in 16.16 units, that is 557056 by 917504.
  const int32_t legal_w = 8 * 65536 + 32768, legal_h = 14 * 65536;
  // For these kinds the fixed legal size replaces whatever the source reported.
  if (kind_in(kind, {12, 15, 27, 29, 30, 32, 33, 35, 36, 37, 38, 39, 40, 41, 42, 45, 46, 47, 49, 50, 51})) {
    state->largest_width = legal_w;
    state->largest_height = legal_h;
  }
  if (kind == 22) {
    state->largest_width *= 2;
    state->largest_height = legal_h;
  }
  if (kind_in(kind, {33, 47, 50})) {
    if (state->largest_width < legal_w) state->largest_width = legal_w;
    if (state->largest_height < legal_h) state->largest_height = legal_h;
  }
  if (kind == 10) {
    // Centimetres to inches, dividing by 2.54 in whole numbers: 21 cm is 1376256, which gives
    // 541833 or about 8.27 inches. The product is formed in 64 bits because it would overflow 32
    // bits from about 328 cm.
    state->largest_width = static_cast<int32_t>(static_cast<int64_t>(state->largest_width) * 100 / 254);
    state->largest_height = static_cast<int32_t>(static_cast<int64_t>(state->largest_height) * 100 / 254);
  }
  return 0;
}

// Returns 0 to go on and -1 when the user cancels. Cards and pages have separate profile keys, so
// silencing one notice leaves the other. Without a window module_box answers Cancel, so an
// unattended run gets -1 unless the key is 0.
int32_t one_page_dialog(PlatformWindow *owner) {
  bool card = g_module.model_kind == 24;
  const char *key = card ? "msg_one_page_card" : "msg_one_page_read";
  if (get_profile_int("twain", key, 1) == 0) return 0;
  char text[300];
  std::snprintf(text, sizeof text,
                card ? "Only one card can be scanned at a time with the %s."
                     : "Only one page can be scanned at a time with the %s.",
                kModelRows[g_module.current_model_row].name);
  // Starts ticked, so a box that does not touch the state leaves the notice on.
  int check = 1;
  int answer = module_box(owner, text, card ? "Vexomund" : "Quillora", MB_OKCANCEL, "Always show this Dialog", &check);
  // Cancel returns before the tick is looked at, so unticking it and then cancelling saves
  // nothing.
  if (answer == IDCANCEL) return -1;
  if (check == 0) write_profile_string("twain", key, "0");
  return 0;
}

}  // namespace twainsrc
