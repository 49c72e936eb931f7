/*
 * dsm_core.cpp: the TWAIN source manager over a ScanBackend.
 *
 *   Session              the process's one source manager session (devices, open source,
 *                        event, transfer, last condition code)
 *   control triplets     parent, identity, user interface, event, pending transfers, memory
 *                        transfer set-up, status
 *   capabilities         cap_get, cap_set over the backend's options
 *   image triplets       layout, image information, memory and native transfers
 *   pack_frame_rows, make_native_bitmap
 *   dsm_entry
 *
 * Notes
 *  1. The scan starts when the source is enabled: ENABLEDS calls the backend's start and queues
 *     MSG_XFERREADY (or MSG_CLOSEDSREQ when the start failed, its status kept for DAT_STATUS);
 *     PROCESSEVENT hands the queued event to the application, whatever message it carries.
 *  2. A frame is read whole before the first image is handed over (the backend may not know the
 *     number of lines in advance), then delivered as strips or as one bitmap.
 *  3. Feeder batches: at ENDXFER, with the feeder selected and the transfer count not used up,
 *     the next sheet is started at once; a started sheet counts as pending (Count -1). An empty
 *     feeder is noted: CAP_FEEDERLOADED then reads FALSE unless the device has a sensor.
 *  4. Values are checked against the option's constraint before they reach the backend, since
 *     backends may clamp silently; a value outside it is TWCC_BADVALUE.
 */
#include "platform/twain/dsm_core.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/win32/platform_window.h"
#include "platform/win32/profile.h"

namespace twain {
namespace {

// Answers TWAIN calls, each a data group, a data type and a message, by driving a ScanBackend,
// with all state between calls in one Session. dsm_entry makes the backend on first use and routes
// by group; control_triplet and image_triplet route by type. An application opens the manager,
// opens a source, sets capabilities and layout, enables, takes the event, transfers the image and
// sends ENDXFER. load_frame reads the pixels once per image and pack_frame_rows brings them to 1,
// 8 or 24 bits for both kinds of transfer. fail() keeps the condition code that DAT_STATUS later
// hands out.
constexpr uint32_t kStripBytes = 256 * 1024;
constexpr uint32_t kMaxStripBytes = 4 * 1024 * 1024;
// Limits the bytes of one pass in load_frame, so a device that never reports the end cannot fill
// the memory.
constexpr int32_t kMaxFrameBytes = 512 * 1024 * 1024;

// Several statuses share one code: an empty feeder looks the same as a jam here. Callers that must
// tell them apart look at the ScanStatus first, as the transfers do for SCAN_CANCELLED and the
// starts for SCAN_NO_DOCS.
TW_UINT16 condition_of(ScanStatus s) {
  switch (s) {
    case SCAN_GOOD: return TWCC_SUCCESS;
    case SCAN_UNSUPPORTED: return TWCC_BADCAP;
    case SCAN_CANCELLED:
    case SCAN_NO_DOCS:
    case SCAN_JAMMED:
    case SCAN_COVER_OPEN: return TWCC_OPERATIONERROR;
    case SCAN_DEVICE_BUSY: return TWCC_MAXCONNECTIONS;
    case SCAN_NO_MEM: return TWCC_LOWMEMORY;
    case SCAN_INVAL: return TWCC_BADVALUE;
    default: return TWCC_BUMMER;
  }
}

// Only the text is lowered, so word must be given in lower case. It matches anywhere: "ADF Duplex"
// contains both "adf" and "duplex".
bool contains_word(const std::string &text, const char *word) {
  std::string lower(text);
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

// The last byte is never written by strncpy and stays zero from the memset, so a longer text is
// cut but still ends.
void copy_str32(TW_STR32 out, const std::string &text) {
  std::memset(out, 0, sizeof(TW_STR32));
  std::strncpy(out, text.c_str(), sizeof(TW_STR32) - 1);
}

// Whole passes through an unsigned 16-bit type so that its sign does not spread over the upper
// bits before the shift. Whole -1 with Frac 0x8000 gives 0xFFFF8000, which is -0.5.
int32_t fix32_to_int(TW_FIX32 f) { return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(f.Whole)) << 16) | f.Frac); }
// The inverse of fix32_to_int: -0.5 becomes Whole -1 and Frac 0x8000, as the fraction always
// counts upwards from Whole.
TW_FIX32 int_to_fix32(int32_t v) {
  TW_FIX32 f;
  f.Whole = static_cast<TW_INT16>(v >> 16);
  f.Frac = static_cast<TW_UINT16>(v & 0xffff);
  return f;
}

/* A 16.16 number as a 32-bit item holding a TW_FIX32 (Whole in the low half, Frac in the high
 * half: the record's layout in memory), and back. */
uint32_t fix_item(int32_t v) {
  // 300.0 is 0x012C0000 as a 16.16 number and becomes the item 0x0000012C.
  uint32_t u = static_cast<uint32_t>(v);
  return (u >> 16) | ((u & 0xffff) << 16);
}
// Swapping the halves a second time restores the number, so this undoes fix_item.
int32_t fix_from_item(uint32_t item) { return static_cast<int32_t>((item << 16) | (item >> 16)); }

/* An option value as a TWAIN item: integers become whole FIX32 numbers, fixed values stay. */
uint32_t as_fix32_item(const ScanOption &o, int32_t v) {
  // An integer 300 is shifted to 0x012C0000 and becomes the item 0x12C; a fixed 300.0 already has
  // that form and must not be shifted again. The shift is done unsigned so that negative values
  // such as a brightness of -50 keep their bits.
  return fix_item(o.type == SCAN_TYPE_FIXED ? v : static_cast<int32_t>(static_cast<uint32_t>(v) << 16));
}

// The states nest: a source is open only while the manager is open, it is enabled only while open,
// and a sheet is started only while it is enabled. The handlers check these flags before they
// touch the backend, so a new handler must keep the nesting.
struct Session {
  std::unique_ptr<ScanBackend> backend;
  bool dsm_open = false;
  PlatformWindow *parent = nullptr;
  std::vector<ScanDeviceInfo> devices;
  // Position that MSG_GETNEXT delivers next; each new device list sets it back to 0.
  size_t next_device = 0;
  bool source_open = false;
  TW_IDENTITY source{};
  bool enabled = false;
  // Holds at most one waiting message; MSG_NULL means none.
  TW_UINT16 event = MSG_NULL;
  bool started = false;          /* a sheet is started and not yet ended */
  bool frame_loaded = false;
  PackedFrame frame;
  // Rows of the frame already delivered as strips, which is also the YOffset of the next strip.
  uint32_t rows_sent = 0;
  // Set when the whole image was handed over; it refuses a second transfer until ENDXFER or a new
  // sheet clears it.
  bool transfer_done = false;
  // Images wanted, -1 for no limit.
  int32_t xfer_count = -1;
  int32_t transfers = 0;         /* images transferred since the source was enabled */
  bool feeder_empty = false;
  // A successful call leaves this as it is; it goes back to success when DAT_STATUS reads it.
  TW_UINT16 condition = TWCC_SUCCESS;
  TW_UINT16 units = TWUN_INCHES;
  TW_UINT16 pixel_type = TWPT_BW;
  TW_UINT16 xfer_mech = TWSX_NATIVE;
  bool feeding = false;          /* the feeder was selected when the source was enabled */
  int32_t dpi = 0;               /* read before the start: backends refuse options while scanning */
};

// The object is built on the first call and shared by all later ones. Nothing here locks it, so
// calls into the manager must not overlap.
Session &session() {
  static Session s;
  return s;
}

TW_UINT16 fail(Session &s, TW_UINT16 cc) {
  s.condition = cc;
  return TWRC_FAILURE;
}

// May be called with no sheet running: the backend is cancelled only when one is started, the rest
// is just cleared. Assigning an empty frame also frees the pixels. The enabled flag, the queued
// event and the image count are left to the caller.
void end_sheet(Session &s) {
  if (s.started && s.backend) s.backend->cancel();
  s.started = false;
  s.frame_loaded = false;
  s.frame = PackedFrame{};
  s.rows_sent = 0;
  s.transfer_done = false;
}

/* ---- control: identity ---- */

void fill_identity(TW_IDENTITY *id, size_t index, const ScanDeviceInfo &d) {
  std::memset(id, 0, sizeof(*id));
  // Ids start at 1, which leaves 0 free; MSG_OPENDS takes an Id of 0 as a request for the default
  // device.
  id->Id = static_cast<TW_UINT32>(index + 1);
  id->Version.MajorNum = 1;
  id->Version.Language = TWLG_USA;
  id->Version.Country = TWCY_USA;
  copy_str32(id->Version.Info, d.name);
  id->ProtocolMajor = 1;
  id->ProtocolMinor = 8;
  id->SupportedGroups = DG_CONTROL | DG_IMAGE;
  copy_str32(id->Manufacturer, d.vendor);
  copy_str32(id->ProductFamily, d.type);
  copy_str32(id->ProductName, d.model);
}

// Ids are positions in this list, so an Id leads back to its device only while the order of the
// devices stays the same.
ScanStatus snapshot_devices(Session &s) {
  s.next_device = 0;
  return s.backend->devices(s.devices);
}

/* The device the profile names as default, else the first; -1 without devices. */
long default_device(Session &s) {
  if (s.devices.empty()) return -1;
  char name[256] = "";
  get_profile_string("twaindsm", "DefaultSource", "", name, sizeof name);
  for (size_t i = 0; i < s.devices.size(); ++i)
    if (s.devices[i].name == name) return static_cast<long>(i);
  // No default is stored, or the stored device is not attached now: the first one serves.
  return 0;
}

TW_UINT16 identity_triplet(Session &s, TW_UINT16 msg, TW_IDENTITY *id) {
  if (id == nullptr) return fail(s, TWCC_BADPROTOCOL);
  switch (msg) {
    case MSG_GETFIRST:
    case MSG_GETDEFAULT: {
      ScanStatus st = snapshot_devices(s);
      if (st != SCAN_GOOD) return fail(s, condition_of(st));
      // Index -1 stands for an empty list in both cases; MSG_GETFIRST pays no heed to the
      // profile's default.
      long index = msg == MSG_GETFIRST ? (s.devices.empty() ? -1 : 0) : default_device(s);
      if (index < 0) {
        // fail() is not used because MSG_GETFIRST must answer the end of the list, while
        // MSG_GETDEFAULT answers a failure; both keep the same condition.
        s.condition = TWCC_NODS;
        return msg == MSG_GETFIRST ? TWRC_ENDOFLIST : TWRC_FAILURE;
      }
      fill_identity(id, static_cast<size_t>(index), s.devices[static_cast<size_t>(index)]);
      // MSG_GETNEXT goes on after the device just given. After a default at index 2 it delivers
      // index 3.
      s.next_device = static_cast<size_t>(index) + 1;
      return TWRC_SUCCESS;
    }
    case MSG_GETNEXT:
      if (s.next_device >= s.devices.size()) return TWRC_ENDOFLIST;
      fill_identity(id, s.next_device, s.devices[s.next_device]);
      ++s.next_device;
      return TWRC_SUCCESS;
    case MSG_OPENDS: {
      if (s.source_open) return fail(s, TWCC_MAXCONNECTIONS);
      ScanStatus st = snapshot_devices(s);
      if (st != SCAN_GOOD) return fail(s, condition_of(st));
      long index = -1;
      // An identity without Id or product name asks for the default. Otherwise Ids from 1 to the
      // number of devices count, and a larger one leaves index at -1 and ends in TWCC_NODS.
      if (id->Id == 0 || id->ProductName[0] == '\0') {
        index = default_device(s);
      } else if (id->Id <= s.devices.size()) {
        index = static_cast<long>(id->Id) - 1;
      }
      if (index < 0) return fail(s, TWCC_NODS);
      const ScanDeviceInfo &d = s.devices[static_cast<size_t>(index)];
      st = s.backend->open(d.name);
      // Nothing of the session's source state has changed yet, so a failed open leaves the manager
      // ready for another try.
      if (st != SCAN_GOOD) return fail(s, condition_of(st));
      fill_identity(id, static_cast<size_t>(index), d);
      s.source = *id;
      s.source_open = true;
      // Settings of an earlier source must not carry over: the new one starts disabled, without a
      // waiting event, without a count limit, in inches and with native transfer.
      s.enabled = false;
      s.event = MSG_NULL;
      s.feeder_empty = false;
      s.xfer_count = -1;
      s.units = TWUN_INCHES;
      s.xfer_mech = TWSX_NATIVE;
      return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
      if (!s.source_open) return fail(s, TWCC_SEQERROR);
      // A running sheet is cancelled while the device is still open; after close() the backend
      // would have nothing to cancel.
      end_sheet(s);
      s.backend->close();
      s.source_open = false;
      s.enabled = false;
      s.event = MSG_NULL;
      return TWRC_SUCCESS;
    case MSG_USERSELECT: {
      ScanStatus st = snapshot_devices(s);
      if (st != SCAN_GOOD) return fail(s, condition_of(st));
      if (s.devices.empty()) return fail(s, TWCC_NODS);
      std::vector<std::string> texts;
      for (const ScanDeviceInfo &d : s.devices) texts.push_back(d.vendor + " " + d.model + " (" + d.name + ")");
      std::vector<const char *> items;
      // The pointers are taken in a second loop, once texts has stopped growing; growth could move
      // the strings and leave earlier pointers dangling.
      for (const std::string &t : texts) items.push_back(t.c_str());
      int choice = -1;
      // Without a valid window or a chooser the choice stays -1, which is answered as a cancel.
      if (platform_is_window(s.parent) && s.parent->choose_item != nullptr)
        choice = s.parent->choose_item(s.parent, "Select Source", items.data(), static_cast<int>(items.size()));
      if (choice < 0 || static_cast<size_t>(choice) >= s.devices.size()) return TWRC_CANCEL;
      // The device's name is stored, not its position, since default_device searches by name and
      // positions can change.
      write_profile_string("twaindsm", "DefaultSource", s.devices[static_cast<size_t>(choice)].name.c_str());
      fill_identity(id, static_cast<size_t>(choice), s.devices[static_cast<size_t>(choice)]);
      return TWRC_SUCCESS;
    }
    default:
      return fail(s, TWCC_BADPROTOCOL);
  }
}

/* ---- capabilities ---- */

GlobalMem one_value(TW_UINT16 type, uint32_t item) {
  // The block goes to the application through hContainer and is not freed here. NULL means there
  // was no memory, which the callers report as TWCC_LOWMEMORY.
  GlobalMem h = global_alloc(GLOBAL_ZEROINIT, sizeof(TW_ONEVALUE));
  if (h == nullptr) return nullptr;
  auto *v = static_cast<TW_ONEVALUE *>(global_lock(h));
  v->ItemType = type;
  v->Item = item;
  global_unlock(h);
  return h;
}

size_t item_size(TW_UINT16 type) {
  switch (type) {
    case TWTY_INT8: case TWTY_UINT8: return 1;
    case TWTY_INT16: case TWTY_UINT16: case TWTY_BOOL: return 2;
    case TWTY_INT32: case TWTY_UINT32: case TWTY_FIX32: return 4;
    default: return 4;
  }
}

GlobalMem enumeration(TW_UINT16 type, const std::vector<uint32_t> &items, uint32_t current) {
  // Room for at least one item is kept even for an empty list. Three 16-bit items need the header
  // plus 6 bytes.
  size_t size = offsetof(TW_ENUMERATION, ItemList) + item_size(type) * std::max<size_t>(items.size(), 1);
  GlobalMem h = global_alloc(GLOBAL_ZEROINIT, size);
  if (h == nullptr) return nullptr;
  auto *e = static_cast<TW_ENUMERATION *>(global_lock(h));
  e->ItemType = type;
  e->NumItems = static_cast<TW_UINT32>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // When current is not among the items, CurrentIndex keeps the 0 of the zeroed block.
    if (items[i] == current) e->CurrentIndex = static_cast<TW_UINT32>(i);
    size_t n = item_size(type);
    // Items lie packed at their own width, so the third 16-bit item starts at byte 4. memcpy is
    // used since a list of bytes need not be aligned for wider types.
    if (n == 1) e->ItemList[i] = static_cast<uint8_t>(items[i]);
    else if (n == 2) { uint16_t w = static_cast<uint16_t>(items[i]); std::memcpy(e->ItemList + 2 * i, &w, 2); }
    else std::memcpy(e->ItemList + 4 * i, &items[i], 4);
  }
  global_unlock(h);
  return h;
}

GlobalMem range(TW_UINT16 type, uint32_t lo, uint32_t hi, uint32_t step, uint32_t current) {
  GlobalMem h = global_alloc(GLOBAL_ZEROINIT, sizeof(TW_RANGE));
  if (h == nullptr) return nullptr;
  auto *r = static_cast<TW_RANGE *>(global_lock(h));
  r->ItemType = type;
  r->MinValue = lo;
  r->MaxValue = hi;
  r->StepSize = step;
  // The current value is reported as the default too.
  r->DefaultValue = current;
  r->CurrentValue = current;
  global_unlock(h);
  return h;
}

/* The one value of a MSG_SET container, or false. */
bool set_value(const TW_CAPABILITY *cap, uint32_t &item, TW_UINT16 &type) {
  // The handle comes from the application, so its kind and size are checked before the block is
  // locked and read.
  if (cap->ConType != TWON_ONEVALUE || !global_is_block(cap->hContainer) ||
      global_size(cap->hContainer) < sizeof(TW_ONEVALUE))
    return false;
  auto *v = static_cast<TW_ONEVALUE *>(global_lock(cap->hContainer));
  item = v->Item;
  type = v->ItemType;
  global_unlock(cap->hContainer);
  // A transfer count of -1 sent as TWTY_INT16 arrives as 0xFFFF; extended to 0xFFFFFFFF it reads
  // as -1 again, where it would otherwise be 65535.
  switch (type) {  /* sign-extend the narrow signed types */
    case TWTY_INT8: item = static_cast<uint32_t>(static_cast<int8_t>(item)); break;
    case TWTY_INT16: item = static_cast<uint32_t>(static_cast<int16_t>(item)); break;
    case TWTY_UINT16: case TWTY_BOOL: item &= 0xffff; break;
    case TWTY_UINT8: item &= 0xff; break;
    default: break;
  }
  return true;
}

const char *resolution_option(Session &s, TW_UINT16 cap) {
  ScanOption o;
  const char *axis = cap == ICAP_XRESOLUTION ? "x-resolution" : "y-resolution";
  // A device without separate axes has one "resolution" option; the X and the Y capability then
  // both read and set that one.
  if (s.backend->option(axis, o)) return axis;
  return "resolution";
}

bool allowed(const ScanOption &o, int32_t v) {
  switch (o.constraint) {
    case SCAN_RANGE:
      if (v < o.min || v > o.max) return false;
      // Steps count from the minimum, not from zero. With min 75 and quant 25 the value 125 is
      // allowed (50 is two steps) and 110 is not (35 leaves 10). A quant of 0 or less means that
      // there are no steps.
      return o.quant <= 0 || (v - o.min) % o.quant == 0;
    case SCAN_WORD_LIST:
      return std::find(o.words.begin(), o.words.end(), v) != o.words.end();
    default:
      return true;
  }
}

/* GET of a numeric option (resolution, brightness, contrast) as FIX32 items. */
TW_UINT16 numeric_get(Session &s, TW_CAPABILITY *cap, const char *name) {
  ScanOption o;
  if (!s.backend->option(name, o) || o.type == SCAN_TYPE_STRING) return fail(s, TWCC_BADCAP);
  int32_t current = 0;
  // The status is not looked at; current starts at 0 for the case that the read gives nothing.
  s.backend->get_word(name, current);
  uint32_t cur = as_fix32_item(o, current);
  GlobalMem h = nullptr;
  if (o.constraint == SCAN_WORD_LIST) {
    std::vector<uint32_t> items;
    for (int32_t w : o.words) items.push_back(as_fix32_item(o, w));
    h = enumeration(TWTY_FIX32, items, cur);
    cap->ConType = TWON_ENUMERATION;
  } else if (o.constraint == SCAN_RANGE) {
    // An option without a step still needs one in a TW_RANGE, so 1 is reported: 0x10000 for a
    // fixed option, 1 for an integer one. as_fix32_item makes 1.0 of both.
    int32_t step = o.quant == 0 ? (o.type == SCAN_TYPE_FIXED ? 0x10000 : 1) : o.quant;
    h = range(TWTY_FIX32, as_fix32_item(o, o.min), as_fix32_item(o, o.max), as_fix32_item(o, step), cur);
    cap->ConType = TWON_RANGE;
  } else {
    h = one_value(TWTY_FIX32, cur);
    cap->ConType = TWON_ONEVALUE;
  }
  if (h == nullptr) return fail(s, TWCC_LOWMEMORY);
  cap->hContainer = h;
  return TWRC_SUCCESS;
}

TW_UINT16 numeric_set(Session &s, uint32_t item, TW_UINT16 type, const char *name) {
  ScanOption o;
  if (!s.backend->option(name, o) || o.type == SCAN_TYPE_STRING) return fail(s, TWCC_BADCAP);
  int32_t v;
  // The application's type and the option's type are independent. FIX32 300.5 is 0x012C8000; a
  // fixed option takes it whole, an integer one gets 300. An integer item 300 for a fixed option
  // becomes 0x012C0000.
  if (type == TWTY_FIX32) {
    int32_t fixed = fix_from_item(item);
    v = o.type == SCAN_TYPE_FIXED ? fixed : (fixed >> 16);
  } else {
    int32_t whole = static_cast<int32_t>(item);
    v = o.type == SCAN_TYPE_FIXED ? static_cast<int32_t>(static_cast<uint32_t>(whole) << 16) : whole;
  }
  if (!allowed(o, v)) return fail(s, TWCC_BADVALUE);
  bool inexact = false;
  ScanStatus st = s.backend->set_word(name, v, inexact);
  if (st != SCAN_GOOD) return fail(s, condition_of(st));
  // The backend took the value but adjusted it; TWRC_CHECKSTATUS tells the application to read it
  // back.
  return inexact ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

bool has_string(const ScanOption &o, const char *value) {
  return std::find(o.strings.begin(), o.strings.end(), value) != o.strings.end();
}

std::vector<uint32_t> offered_pixel_types(Session &s) {
  std::vector<uint32_t> types;
  ScanOption mode, depth;
  bool has_mode = s.backend->option("mode", mode);
  bool has_depth1 = s.backend->option("depth", depth) &&
                    std::find(depth.words.begin(), depth.words.end(), 1) != depth.words.end();
  // A device without a "mode" option is offered as grey only, and set_pixel_type then has nothing
  // to send.
  if (!has_mode) return {TWPT_GRAY};
  // Black and white is possible in two ways: a line-art mode of its own, or grey at a depth of 1.
  // set_pixel_type prefers the first.
  if (has_string(mode, "Lineart") || (has_string(mode, "Gray") && has_depth1)) types.push_back(TWPT_BW);
  if (has_string(mode, "Gray")) types.push_back(TWPT_GRAY);
  if (has_string(mode, "Color")) types.push_back(TWPT_RGB);
  return types;
}

TW_UINT16 set_pixel_type(Session &s, uint32_t type) {
  std::vector<uint32_t> offered = offered_pixel_types(s);
  if (std::find(offered.begin(), offered.end(), type) == offered.end()) return fail(s, TWCC_BADVALUE);
  ScanOption mode;
  bool inexact = false;
  ScanStatus st = SCAN_GOOD;
  if (s.backend->option("mode", mode)) {
    if (type == TWPT_BW && has_string(mode, "Lineart")) {
      st = s.backend->set_string("mode", "Lineart");
    } else {
      st = s.backend->set_string("mode", type == TWPT_RGB ? "Color" : "Gray");
      ScanOption depth;
      // "depth" is looked up after the mode has been set, so its presence is judged in the new
      // mode. Grey and colour ask for 8 bits, black and white without line art for 1.
      if (st == SCAN_GOOD && s.backend->option("depth", depth))
        st = s.backend->set_word("depth", type == TWPT_BW ? 1 : 8, inexact);
    }
  }
  if (st != SCAN_GOOD) return fail(s, condition_of(st));
  // Recorded only after the backend accepted everything, because ICAP_BITDEPTH goes by this value.
  s.pixel_type = static_cast<TW_UINT16>(type);
  return TWRC_SUCCESS;
}

/* The "source" values that select the feeder and the duplex feeder ("" when none). */
std::string source_value(Session &s, bool duplex, bool feeder) {
  // The first fitting entry wins, and duplex overrides feeder. From "Flatbed", "ADF" and "ADF
  // Duplex", a duplex request gives the third, a feeder request the second, and neither the first.
  ScanOption o;
  if (!s.backend->option("source", o) || o.constraint != SCAN_STRING_LIST) return "";
  for (const std::string &v : o.strings) {
    bool is_duplex = contains_word(v, "duplex");
    bool is_feeder = contains_word(v, "adf") || contains_word(v, "feeder");
    if (duplex ? is_duplex : (feeder ? (is_feeder && !is_duplex) : (!is_feeder && !is_duplex))) return v;
  }
  return "";
}

bool feeder_selected(Session &s) {
  std::string current, feeder = source_value(s, false, true);
  if (feeder.empty() || s.backend->get_string("source", current) != SCAN_GOOD) return false;
  // The duplex entry counts as feeding too, so duplex batches also go on at ENDXFER.
  return current == feeder || current == source_value(s, true, false);
}

TW_UINT16 source_switch(Session &s, TW_CAPABILITY *cap, TW_UINT16 msg, bool duplex) {
  // One handler serves two capabilities: with duplex the entry sought is the duplex one, otherwise
  // the one-sided feeder.
  std::string on = source_value(s, duplex, !duplex);
  if (msg != MSG_SET) {
    std::string current;
    s.backend->get_string("source", current);
    uint32_t cur = !on.empty() && current == on ? 1 : 0;
    // Without a matching entry the only value offered is FALSE, and a later request for TRUE is
    // refused.
    GlobalMem h = on.empty() ? one_value(TWTY_BOOL, 0) : enumeration(TWTY_BOOL, {0, 1}, cur);
    if (h == nullptr) return fail(s, TWCC_LOWMEMORY);
    cap->ConType = on.empty() ? TWON_ONEVALUE : TWON_ENUMERATION;
    cap->hContainer = h;
    return TWRC_SUCCESS;
  }
  uint32_t item;
  TW_UINT16 type;
  if (!set_value(cap, item, type)) return fail(s, TWCC_BADVALUE);
  if (item != 0) {
    if (on.empty()) return fail(s, TWCC_BADVALUE);
    ScanStatus st = s.backend->set_string("source", on);
    return st == SCAN_GOOD ? TWRC_SUCCESS : fail(s, condition_of(st));
  }
  std::string off = source_value(s, false, false);
  // There is no other entry to switch to, so the request succeeds without a change.
  if (off.empty()) return TWRC_SUCCESS;
  std::string current;
  s.backend->get_string("source", current);
  // Switching off acts only when the thing is on. Duplex off with "ADF" selected changes nothing,
  // but feeder off with "ADF Duplex" selected leaves the feeder, since duplex uses it as well.
  if (duplex ? current != on : (current != on && current != source_value(s, true, false)))
    return TWRC_SUCCESS;
  ScanStatus st = s.backend->set_string("source", off);
  return st == SCAN_GOOD ? TWRC_SUCCESS : fail(s, condition_of(st));
}

TW_UINT16 capability_triplet(Session &s, TW_UINT16 msg, TW_CAPABILITY *cap) {
  if (cap == nullptr) return fail(s, TWCC_BADPROTOCOL);
  if (!s.source_open) return fail(s, TWCC_SEQERROR);
  bool get = msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT;
  if (!get && msg != MSG_SET) return fail(s, TWCC_BADPROTOCOL);
  uint32_t item = 0;
  TW_UINT16 type = 0;
  // The new value is unpacked once for all cases below; the feeder and duplex switches unpack it
  // themselves in source_switch.
  if (!get && cap->Cap != CAP_FEEDERENABLED && cap->Cap != CAP_DUPLEXENABLED &&
      !set_value(cap, item, type))
    return fail(s, TWCC_BADVALUE);
  // The capability record is filled in only when the container exists, so after a failure it holds
  // no handle of ours.
  auto answer_one = [&](TW_UINT16 t, uint32_t v) -> TW_UINT16 {
    GlobalMem h = one_value(t, v);
    if (h == nullptr) return fail(s, TWCC_LOWMEMORY);
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = h;
    return TWRC_SUCCESS;
  };
  auto answer_enum = [&](TW_UINT16 t, const std::vector<uint32_t> &items, uint32_t cur) -> TW_UINT16 {
    GlobalMem h = enumeration(t, items, cur);
    if (h == nullptr) return fail(s, TWCC_LOWMEMORY);
    cap->ConType = TWON_ENUMERATION;
    cap->hContainer = h;
    return TWRC_SUCCESS;
  };
  switch (cap->Cap) {
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
      const char *name = resolution_option(s, cap->Cap);
      return get ? numeric_get(s, cap, name) : numeric_set(s, item, type, name);
    }
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST: {
      const char *name = cap->Cap == ICAP_BRIGHTNESS ? "brightness" : "contrast";
      return get ? numeric_get(s, cap, name) : numeric_set(s, item, type, name);
    }
    case ICAP_PIXELTYPE:
      return get ? answer_enum(TWTY_UINT16, offered_pixel_types(s), s.pixel_type) : set_pixel_type(s, item);
    case ICAP_BITDEPTH: {
      int32_t depth = 8;
      s.backend->get_word("depth", depth);
      if (get) return answer_one(TWTY_UINT16, static_cast<uint32_t>(depth));
      // The depth follows the pixel type: 1 is accepted for black and white, 8 for grey and
      // colour. An application must therefore set ICAP_PIXELTYPE first.
      uint32_t wanted = s.pixel_type == TWPT_BW ? 1 : 8;
      if (item != wanted) return fail(s, TWCC_BADVALUE);
      ScanOption o;
      bool inexact = false;
      if (s.backend->option("depth", o) && s.pixel_type != TWPT_BW) s.backend->set_word("depth", 8, inexact);
      return TWRC_SUCCESS;
    }
    case ICAP_BITDEPTHREDUCTION:
      if (get) return answer_one(TWTY_UINT16, TWBR_THRESHOLD);
      return item == TWBR_THRESHOLD ? TWRC_SUCCESS : fail(s, TWCC_BADVALUE);
    case ICAP_XFERMECH:
      if (get) return answer_enum(TWTY_UINT16, {TWSX_NATIVE, TWSX_MEMORY}, s.xfer_mech);
      if (item != TWSX_NATIVE && item != TWSX_MEMORY) return fail(s, TWCC_BADVALUE);
      s.xfer_mech = static_cast<TW_UINT16>(item);
      return TWRC_SUCCESS;
    case ICAP_UNITS:
      if (get) return answer_enum(TWTY_UINT16, {TWUN_INCHES, TWUN_CENTIMETERS}, s.units);
      if (item != TWUN_INCHES && item != TWUN_CENTIMETERS) return fail(s, TWCC_BADVALUE);
      s.units = static_cast<TW_UINT16>(item);
      return TWRC_SUCCESS;
    case CAP_XFERCOUNT:
      // -1 is packed as 0xFFFF, which a reader of TWTY_INT16 sees as -1.
      if (get) return answer_one(TWTY_INT16, static_cast<uint16_t>(s.xfer_count));
      // Only -1 or a positive count is allowed; 0 would ask for no image.
      if (static_cast<int32_t>(item) != -1 && static_cast<int32_t>(item) < 1) return fail(s, TWCC_BADVALUE);
      s.xfer_count = static_cast<int32_t>(item);
      return TWRC_SUCCESS;
    case CAP_FEEDERENABLED:
      return source_switch(s, cap, msg, false);
    case CAP_DUPLEXENABLED:
      return source_switch(s, cap, msg, true);
    case CAP_FEEDERLOADED: {
      if (!get) return fail(s, TWCC_BADVALUE);
      ScanOption o;
      int32_t loaded = s.feeder_empty ? 0 : 1;
      // A sensor reading, where there is one, replaces the guess from the last failed start.
      if (s.backend->option("page-loaded", o)) s.backend->get_word("page-loaded", loaded);
      return answer_one(TWTY_BOOL, loaded != 0 ? 1 : 0);
    }
    default:
      return fail(s, TWCC_BADCAP);
  }
}

/* ---- image: layout ---- */

/* 16.16 inches (or centimetres) <-> 16.16 millimetres, rounded to the nearest unit. */
int64_t to_mm(int64_t v, TW_UINT16 units) { return units == TWUN_CENTIMETERS ? v * 10 : (v * 254 + (v >= 0 ? 5 : -5)) / 10; }
// Adding 127, half of 254, with the sign of v rounds to nearest, as the division cuts towards
// zero. One inch is 65536, which to_mm turns into 1664614 (25.4 mm), and this gives 65536 back.
// The 64-bit type holds the product before the division.
int64_t from_mm(int64_t v, TW_UINT16 units) { return units == TWUN_CENTIMETERS ? v / 10 : (v * 10 + (v >= 0 ? 127 : -127)) / 254; }

// The order must match the edge array in layout_triplet: left, top, right, bottom.
const char *const kGeometry[4] = {"tl-x", "tl-y", "br-x", "br-y"};

TW_UINT16 layout_triplet(Session &s, TW_UINT16 msg, TW_IMAGELAYOUT *layout) {
  if (layout == nullptr) return fail(s, TWCC_BADPROTOCOL);
  if (!s.source_open) return fail(s, TWCC_SEQERROR);
  ScanOption o[4];
  // All four edges must exist and be in millimetres. This is checked before the first one is set,
  // so an unsuitable device is refused without any change.
  for (int i = 0; i < 4; ++i)
    if (!s.backend->option(kGeometry[i], o[i]) || o[i].unit != SCAN_UNIT_MM) return fail(s, TWCC_BADCAP);
  TW_FIX32 *edge[4] = {&layout->Frame.Left, &layout->Frame.Top, &layout->Frame.Right, &layout->Frame.Bottom};
  if (msg == MSG_GET || msg == MSG_GETDEFAULT || msg == MSG_GETCURRENT) {
    for (int i = 0; i < 4; ++i) {
      int32_t v = 0;
      s.backend->get_word(kGeometry[i], v);
      // An integer option holds whole millimetres and is shifted up to 16.16 before the
      // conversion.
      int64_t mm = o[i].type == SCAN_TYPE_FIXED ? v : static_cast<int64_t>(v) << 16;
      *edge[i] = int_to_fix32(static_cast<int32_t>(from_mm(mm, s.units)));
    }
    layout->DocumentNumber = layout->PageNumber = layout->FrameNumber = 1;
    return TWRC_SUCCESS;
  }
  if (msg != MSG_SET) return fail(s, TWCC_BADPROTOCOL);
  bool clamped = false;
  for (int i = 0; i < 4; ++i) {
    int64_t mm = to_mm(fix32_to_int(*edge[i]), s.units);
    // Adding 0x8000, one half, rounds to the nearest whole millimetre: 10.6 becomes 11.
    int64_t v = o[i].type == SCAN_TYPE_FIXED ? mm : (mm + 0x8000) >> 16;
    if (o[i].constraint == SCAN_RANGE) {
      // Unlike the capabilities, an edge outside the range is moved to the nearest value instead
      // of refused. It is clamped, rounded to the nearest step, and limited once more because
      // rounding can pass the maximum: with 0 to 215 and quant 10, 215 rounds to 220 and comes
      // back to 215.
      int64_t c = std::clamp<int64_t>(v, o[i].min, o[i].max);
      if (o[i].quant > 0) c = o[i].min + ((c - o[i].min + o[i].quant / 2) / o[i].quant) * o[i].quant;
      c = std::min<int64_t>(c, o[i].max);
      clamped = clamped || c != v;
      v = c;
    }
    bool inexact = false;
    ScanStatus st = s.backend->set_word(kGeometry[i], static_cast<int32_t>(v), inexact);
    if (st != SCAN_GOOD) return fail(s, condition_of(st));
    clamped = clamped || inexact;
  }
  // Tells the application that the layout in force differs from the one it asked for and should be
  // read again.
  return clamped ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

/* ---- image: frames and transfers ---- */

int32_t current_dpi(Session &s) {
  // The horizontal resolution in whole dots per inch; 0 when it cannot be read.
  ScanOption o;
  const char *name = resolution_option(s, ICAP_XRESOLUTION);
  int32_t v = 0;
  if (!s.backend->option(name, o) || s.backend->get_word(name, v) != SCAN_GOOD) return 0;
  return o.type == SCAN_TYPE_FIXED ? (v + 0x8000) >> 16 : v;
}

/* Reads the started frame (all passes of a three-pass scan) into s.frame. */
ScanStatus load_frame(Session &s) {
  // Image information and every strip call come through here; only the first one reads from the
  // device.
  if (s.frame_loaded) return SCAN_GOOD;
  if (!s.started) return SCAN_INVAL;
  std::vector<uint8_t> merged;
  ScanFrame first{};
  for (int pass = 0; pass < 3; ++pass) {
    ScanFrame f{};
    ScanStatus st = s.backend->parameters(f);
    if (st != SCAN_GOOD) return st;
    // Later divisions by bytes_per_line rely on this check.
    if (f.bytes_per_line <= 0 || f.pixels_per_line <= 0) return SCAN_IO_ERROR;
    std::vector<uint8_t> data;
    std::vector<uint8_t> chunk(64 * 1024);
    for (;;) {
      int32_t got = 0;
      st = s.backend->read(chunk.data(), static_cast<int32_t>(chunk.size()), got);
      // The bytes are kept before the status is examined, so data that arrives together with the
      // end of the frame is not lost.
      if (got > 0) {
        if (data.size() + static_cast<size_t>(got) > static_cast<size_t>(kMaxFrameBytes)) return SCAN_NO_MEM;
        data.insert(data.end(), chunk.begin(), chunk.begin() + got);
      }
      if (st == SCAN_EOF) break;
      if (st != SCAN_GOOD) return st;
    }
    // A negative count means the backend did not know the length. It follows from the data: 1000
    // bytes at 300 per line are 3 full rows.
    if (f.lines < 0) f.lines = static_cast<int32_t>(data.size() / static_cast<size_t>(f.bytes_per_line));
    if (f.format == SCAN_FRAME_GRAY || f.format == SCAN_FRAME_RGB) {
      pack_frame_rows(data, f, s.frame);
      break;
    }
    /* One colour plane of a three-pass scan: merge it into interleaved RGB rows. */
    if (pass == 0) {
      // The first plane fixes the size of the merged image, with rows three times as long. The
      // zero fill stands for samples that a shorter plane does not deliver.
      first = f;
      first.format = SCAN_FRAME_RGB;
      first.bytes_per_line = f.bytes_per_line * 3;
      merged.assign(static_cast<size_t>(first.bytes_per_line) * static_cast<size_t>(std::max(f.lines, 0)), 0);
    }
    // Gives the place of the colour in a pixel, 0 to 2, so planes may arrive in any order. The
    // three plane formats must be numbered in sequence from SCAN_FRAME_RED.
    int plane = f.format - SCAN_FRAME_RED;
    size_t sample = f.depth > 8 ? 2 : 1;
    // Later planes may differ in size from the first, so rows and pixels are limited to what both
    // the plane and the merged image hold.
    size_t rows = std::min<size_t>(static_cast<size_t>(std::max(first.lines, 0)), data.size() / static_cast<size_t>(f.bytes_per_line));
    size_t pixels = std::min<size_t>(static_cast<size_t>(f.pixels_per_line), static_cast<size_t>(first.pixels_per_line));
    // Sample x of a plane goes to place 3 * x + plane: with 8-bit samples, pixel 5 of plane 1
    // lands in byte 16 of its row.
    for (size_t y = 0; y < rows; ++y)
      for (size_t x = 0; x < pixels && (x + 1) * sample <= static_cast<size_t>(f.bytes_per_line); ++x)
        std::memcpy(&merged[y * static_cast<size_t>(first.bytes_per_line) + (3 * x + static_cast<size_t>(plane)) * sample],
                    &data[y * static_cast<size_t>(f.bytes_per_line) + x * sample], sample);
    if (f.last_frame || pass == 2) {
      pack_frame_rows(merged, first, s.frame);
      break;
    }
    // Each further plane is a frame of its own and must be started before its parameters and data
    // can be read.
    st = s.backend->start();
    if (st != SCAN_GOOD) return st;
  }
  // Set only once the frame is complete; an error on the way returns earlier and leaves it false.
  s.frame_loaded = true;
  return SCAN_GOOD;
}

TW_UINT16 imageinfo_triplet(Session &s, TW_IMAGEINFO *info) {
  if (info == nullptr) return fail(s, TWCC_BADPROTOCOL);
  if (!s.started) return fail(s, TWCC_SEQERROR);
  ScanFrame f{};
  ScanStatus st = s.backend->parameters(f);
  if (st != SCAN_GOOD) return fail(s, condition_of(st));
  int32_t width = f.pixels_per_line, height = f.lines;
  int bits = f.format == SCAN_FRAME_GRAY ? (f.depth == 1 ? 1 : 8) : 24;
  // The announced size is used when it is final, which avoids reading the sheet just for its
  // description. With an unknown length or separate colour planes the frame is read now, and the
  // transfer that follows uses the same copy.
  if (height < 0 || f.format >= SCAN_FRAME_RED) {
    st = load_frame(s);
    if (st != SCAN_GOOD) return fail(s, condition_of(st));
    width = s.frame.width;
    height = s.frame.height;
    bits = s.frame.bits;
  }
  std::memset(info, 0, sizeof(*info));
  int32_t dpi = s.dpi;
  // Shifts whole dots into 16.16: 300 gives Whole 300 and Frac 0.
  info->XResolution = int_to_fix32(dpi << 16);
  info->YResolution = info->XResolution;
  info->ImageWidth = width;
  info->ImageLength = height;
  info->SamplesPerPixel = bits == 24 ? 3 : 1;
  for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = bits == 1 ? 1 : 8;
  info->BitsPerPixel = static_cast<TW_INT16>(bits);
  info->PixelType = bits == 1 ? TWPT_BW : bits == 8 ? TWPT_GRAY : TWPT_RGB;
  info->Compression = TWCP_NONE;
  return TWRC_SUCCESS;
}

TW_UINT16 setupmem_triplet(Session &s, TW_SETUPMEMXFER *setup) {
  if (setup == nullptr) return fail(s, TWCC_BADPROTOCOL);
  if (!s.started) return fail(s, TWCC_SEQERROR);
  ScanFrame f{};
  ScanStatus st = s.backend->parameters(f);
  if (st != SCAN_GOOD) return fail(s, condition_of(st));
  // Must agree with the row_bytes of pack_frame_rows, or a buffer of MinBufSize could not take a
  // row. A width of 2550 gives 319 bytes in black and white, 2550 in grey and 7650 in colour.
  uint32_t row = f.format == SCAN_FRAME_GRAY && f.depth == 1 ? static_cast<uint32_t>(f.pixels_per_line + 7) / 8
                 : static_cast<uint32_t>(f.pixels_per_line) * (f.format == SCAN_FRAME_GRAY ? 1u : 3u);
  row = std::max<uint32_t>(row, 1);
  setup->MinBufSize = row;
  // Sizes are whole rows, since memxfer_triplet sends no part of a row. With 7650 bytes per row 34
  // rows fit into 256 KiB, which makes 260100.
  setup->Preferred = std::max<uint32_t>(kStripBytes / row, 1) * row;
  setup->MaxBufSize = std::max<uint32_t>(kMaxStripBytes / row, 1) * row;
  s.backend->memxfer_sizes(setup->MinBufSize, setup->Preferred, setup->MaxBufSize);
  return TWRC_SUCCESS;
}

TW_UINT16 memxfer_triplet(Session &s, TW_IMAGEMEMXFER *xfer) {
  if (xfer == nullptr) return fail(s, TWCC_BADPROTOCOL);
  if (!s.started || s.transfer_done) return fail(s, TWCC_SEQERROR);
  ScanStatus st = load_frame(s);
  // A cancel is a return code of its own and sets no condition.
  if (st == SCAN_CANCELLED) return TWRC_CANCEL;
  if (st != SCAN_GOOD) return fail(s, condition_of(st));
  const PackedFrame &f = s.frame;
  uint8_t *out = nullptr;
  GlobalMem locked = nullptr;
  // The memory is either a global block, which must be locked for the copy and unlocked on every
  // way out after that, or a plain pointer.
  if (xfer->Memory.Flags & TWMF_HANDLE) {
    locked = static_cast<GlobalMem>(xfer->Memory.TheMem);
    // Length is the application's word; the block must really be that large.
    if (!global_is_block(locked) || global_size(locked) < xfer->Memory.Length) return fail(s, TWCC_BADVALUE);
    out = static_cast<uint8_t *>(global_lock(locked));
  } else {
    out = static_cast<uint8_t *>(xfer->Memory.TheMem);
  }
  if (out == nullptr || f.row_bytes <= 0) return fail(s, TWCC_BADVALUE);
  // Only whole rows are delivered, and a buffer too small for one is refused.
  uint32_t fit = xfer->Memory.Length / static_cast<uint32_t>(f.row_bytes);
  if (fit == 0) {
    if (locked) global_unlock(locked);
    return fail(s, TWCC_BADVALUE);
  }
  // The last strip takes what is left: 100 rows with room for 34 go out as 34, 34 and 32, and the
  // third call answers TWRC_XFERDONE.
  uint32_t rows = std::min<uint32_t>(fit, static_cast<uint32_t>(f.height) - s.rows_sent);
  std::memcpy(out, f.rows.data() + static_cast<size_t>(s.rows_sent) * static_cast<size_t>(f.row_bytes),
              static_cast<size_t>(rows) * static_cast<size_t>(f.row_bytes));
  if (locked) global_unlock(locked);
  xfer->Compression = TWCP_NONE;
  xfer->BytesPerRow = static_cast<TW_UINT32>(f.row_bytes);
  xfer->Columns = static_cast<TW_UINT32>(f.width);
  xfer->Rows = rows;
  xfer->XOffset = 0;
  // The position of this strip, so it must be taken before rows_sent moves on.
  xfer->YOffset = s.rows_sent;
  xfer->BytesWritten = rows * static_cast<uint32_t>(f.row_bytes);
  s.rows_sent += rows;
  if (s.rows_sent >= static_cast<uint32_t>(f.height)) {
    s.transfer_done = true;
    return TWRC_XFERDONE;
  }
  return TWRC_SUCCESS;
}

TW_UINT16 nativexfer_triplet(Session &s, TW_HANDLE *out) {
  if (out == nullptr) return fail(s, TWCC_BADPROTOCOL);
  if (!s.started || s.transfer_done) return fail(s, TWCC_SEQERROR);
  ScanStatus st = load_frame(s);
  if (st == SCAN_CANCELLED) return TWRC_CANCEL;
  if (st != SCAN_GOOD) return fail(s, condition_of(st));
  // The new block belongs to the application from here on. If there is no memory, transfer_done
  // stays false and the loaded frame is kept, so the transfer can be tried again.
  GlobalMem h = make_native_bitmap(s.frame, s.dpi);
  if (h == nullptr) return fail(s, TWCC_LOWMEMORY);
  *out = h;
  s.transfer_done = true;
  return TWRC_XFERDONE;
}

TW_UINT16 pending_triplet(Session &s, TW_UINT16 msg, TW_PENDINGXFERS *pending) {
  if (pending == nullptr) return fail(s, TWCC_BADPROTOCOL);
  if (!s.source_open) return fail(s, TWCC_SEQERROR);
  if (msg == MSG_RESET) {
    end_sheet(s);
    pending->Count = 0;
    return TWRC_SUCCESS;
  }
  if (msg == MSG_GET) {
    // 0xffff is -1 in 16 bits: more images, number not known.
    pending->Count = s.started ? 0xffff : 0;
    return TWRC_SUCCESS;
  }
  if (msg != MSG_ENDXFER) return fail(s, TWCC_BADPROTOCOL);
  // The finished image is counted before the comparison. With a count of 2 the first ENDXFER sees
  // 1 < 2 and goes on; the second sees 2 < 2 and stops.
  ++s.transfers;
  bool more = s.started && s.feeding && (s.xfer_count == -1 || s.transfers < s.xfer_count);
  /* The frame just read is finished; the next sheet (if any) starts now. */
  s.frame_loaded = false;
  // These are the resets of end_sheet without its cancel, which would break off the feeder batch;
  // started stays set for the next sheet.
  s.frame = PackedFrame{};
  s.rows_sent = 0;
  s.transfer_done = false;
  if (more) {
    ScanStatus st = s.backend->start();
    if (st == SCAN_GOOD) {
      pending->Count = 0xffff;
      return TWRC_SUCCESS;
    }
    if (st == SCAN_NO_DOCS) s.feeder_empty = true;
    // The call itself still succeeds with a Count of 0; the reason why the batch ended waits for
    // DAT_STATUS.
    s.condition = condition_of(st);
  }
  // started is still set after the last image or a failed start, so this also cancels the backend
  // and ends the batch there.
  end_sheet(s);
  pending->Count = 0;
  return TWRC_SUCCESS;
}

TW_UINT16 control_triplet(Session &s, TW_UINT16 dat, TW_UINT16 msg, TW_IDENTITY *dest, void *data) {
  switch (dat) {
    case DAT_PARENT:
      if (msg == MSG_OPENDSM) {
        // Opening again is accepted but not counted: the first parent stays, and one MSG_CLOSEDSM
        // closes the manager.
        if (s.dsm_open) return TWRC_SUCCESS;
        ScanStatus st = s.backend->init();
        if (st != SCAN_GOOD) return fail(s, condition_of(st));
        s.dsm_open = true;
        s.parent = static_cast<PlatformWindow *>(data);
        return TWRC_SUCCESS;
      }
      if (msg == MSG_CLOSEDSM) {
        if (!s.dsm_open) return fail(s, TWCC_SEQERROR);
        // The source has to be closed first, so the backend never ends with a device open.
        if (s.source_open) return fail(s, TWCC_SEQERROR);
        s.backend->exit();
        s.dsm_open = false;
        s.parent = nullptr;
        return TWRC_SUCCESS;
      }
      return fail(s, TWCC_BADPROTOCOL);
    case DAT_IDENTITY:
      if (!s.dsm_open) return fail(s, TWCC_SEQERROR);
      return identity_triplet(s, msg, static_cast<TW_IDENTITY *>(data));
    case DAT_STATUS: {
      auto *status = static_cast<TW_STATUS *>(data);
      if (status == nullptr) return TWRC_FAILURE;
      status->ConditionCode = s.condition;
      status->Reserved = 0;
      // A condition is handed out once; the next query reads success unless something failed in
      // between.
      s.condition = TWCC_SUCCESS;
      return TWRC_SUCCESS;
    }
    default:
      break;
  }
  // Parent, identity and status are settled above because they work without a source; all that
  // follows needs one.
  if (!s.source_open) return fail(s, TWCC_SEQERROR);
  switch (dat) {
    case DAT_CAPABILITY:
      return capability_triplet(s, msg, static_cast<TW_CAPABILITY *>(data));
    case DAT_USERINTERFACE:
      if (msg == MSG_ENABLEDS) {
        if (s.enabled) return fail(s, TWCC_SEQERROR);
        // Stays set even if the start fails, since events are delivered only to an enabled source.
        // The application takes MSG_CLOSEDSREQ and then disables it.
        s.enabled = true;
        s.transfers = 0;
        end_sheet(s);
        s.dpi = current_dpi(s);
        // Fixed here for the whole batch; pending_triplet goes by it instead of asking the backend
        // between sheets.
        s.feeding = feeder_selected(s);
        ScanStatus st = s.backend->start();
        if (st == SCAN_GOOD) {
          s.started = true;
          s.event = MSG_XFERREADY;
        } else {
          if (st == SCAN_NO_DOCS) s.feeder_empty = true;
          s.condition = condition_of(st);
          s.event = MSG_CLOSEDSREQ;
        }
        return TWRC_SUCCESS;
      }
      if (msg == MSG_DISABLEDS) {
        if (!s.enabled) return fail(s, TWCC_SEQERROR);
        end_sheet(s);
        s.enabled = false;
        // An event that was not collected is dropped, so it cannot turn up after the next enable.
        s.event = MSG_NULL;
        return TWRC_SUCCESS;
      }
      return fail(s, TWCC_BADPROTOCOL);
    case DAT_EVENT: {
      auto *event = static_cast<TW_EVENT *>(data);
      if (msg != MSG_PROCESSEVENT || event == nullptr) return fail(s, TWCC_BADPROTOCOL);
      if (!s.enabled || s.event == MSG_NULL) {
        event->TWMessage = MSG_NULL;
        return TWRC_NOTDSEVENT;
      }
      event->TWMessage = s.event;
      // Cleared as it is handed over, so each event is delivered once.
      s.event = MSG_NULL;
      return TWRC_DSEVENT;
    }
    case DAT_PENDINGXFERS:
      return pending_triplet(s, msg, static_cast<TW_PENDINGXFERS *>(data));
    case DAT_SETUPMEMXFER:
      if (msg != MSG_GET) return fail(s, TWCC_BADPROTOCOL);
      return setupmem_triplet(s, static_cast<TW_SETUPMEMXFER *>(data));
    default:
      (void)dest;
      return fail(s, TWCC_BADPROTOCOL);
  }
}

TW_UINT16 image_triplet(Session &s, TW_UINT16 dat, TW_UINT16 msg, void *data) {
  if (!s.source_open) return fail(s, TWCC_SEQERROR);
  switch (dat) {
    case DAT_IMAGELAYOUT:
      return layout_triplet(s, msg, static_cast<TW_IMAGELAYOUT *>(data));
    case DAT_IMAGEINFO:
      if (msg != MSG_GET) return fail(s, TWCC_BADPROTOCOL);
      return imageinfo_triplet(s, static_cast<TW_IMAGEINFO *>(data));
    case DAT_IMAGEMEMXFER:
      if (msg != MSG_GET) return fail(s, TWCC_BADPROTOCOL);
      return memxfer_triplet(s, static_cast<TW_IMAGEMEMXFER *>(data));
    case DAT_IMAGENATIVEXFER:
      if (msg != MSG_GET) return fail(s, TWCC_BADPROTOCOL);
      return nativexfer_triplet(s, static_cast<TW_HANDLE *>(data));
    default:
      return fail(s, TWCC_BADPROTOCOL);  /* file and compressed transfers are not offered */
  }
}

// Low byte first whatever the machine's order, and without need for alignment: 0x012C is stored as
// 2C 01.
void put16(uint8_t *p, uint32_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
void put32(uint8_t *p, uint32_t v) { put16(p, v); put16(p + 2, v >> 16); }

}  // namespace

void pack_frame_rows(const std::vector<uint8_t> &data, const ScanFrame &frame, PackedFrame &out) {
  // Cleared first, so a frame with unusable sizes leaves an empty result, not the previous image.
  out = PackedFrame{};
  if (frame.pixels_per_line <= 0 || frame.bytes_per_line <= 0) return;
  bool colour = frame.format != SCAN_FRAME_GRAY;
  out.width = frame.pixels_per_line;
  out.bits = colour ? 24 : (frame.depth == 1 ? 1 : 8);
  out.row_bytes = out.bits == 1 ? (out.width + 7) / 8 : out.width * (colour ? 3 : 1);
  size_t bpl = static_cast<size_t>(frame.bytes_per_line);
  size_t available = data.size() / bpl;
  // Counts only rows that are complete in the data and no more than announced; a partial last row
  // is dropped.
  out.height = static_cast<int32_t>(frame.lines >= 0 ? std::min<size_t>(available, static_cast<size_t>(frame.lines)) : available);
  out.rows.assign(static_cast<size_t>(out.row_bytes) * static_cast<size_t>(out.height), 0);
  // In 8 and 24 bits each sample becomes one byte, so row_bytes is also the number of samples in a
  // row.
  size_t samples = static_cast<size_t>(out.row_bytes);
  for (size_t y = 0; y < static_cast<size_t>(out.height); ++y) {
    const uint8_t *src = data.data() + y * bpl;
    uint8_t *dst = out.rows.data() + y * static_cast<size_t>(out.row_bytes);
    if (frame.depth == 16 && out.bits != 1) {
      /* 16-bit samples in the machine's order: keep the high byte. */
      size_t n = std::min(samples, bpl / 2);
      for (size_t i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, src + 2 * i, 2);
        // A sample of 0x12AB becomes 0x12.
        dst[i] = static_cast<uint8_t>(v >> 8);
      }
    } else {
      // Copies without the padding a device may add to its lines; if a line is shorter than the
      // row, the rest stays zero.
      std::memcpy(dst, src, std::min(samples, bpl));
    }
  }
}

// Builds a device-independent bitmap in one global block: a 40-byte header, the palette, then the
// rows from bottom to top. The caller owns the block; NULL means unusable sizes or no memory.
GlobalMem make_native_bitmap(const PackedFrame &frame, int32_t dpi) {
  if (frame.width <= 0 || frame.height < 0) return nullptr;
  uint32_t colours = frame.bits == 1 ? 2 : frame.bits == 8 ? 256 : 0;
  // Bitmap rows are filled up to a multiple of 4 bytes: 2550 pixels in 24 bits take 7650 bytes and
  // get a stride of 7652.
  size_t stride = ((static_cast<size_t>(frame.width) * static_cast<size_t>(frame.bits) + 31) / 32) * 4;
  size_t image = stride * static_cast<size_t>(frame.height);
  size_t header = 40 + 4 * static_cast<size_t>(colours);
  GlobalMem h = global_alloc(GLOBAL_ZEROINIT, header + image);
  if (h == nullptr) return nullptr;
  auto *p = static_cast<uint8_t *>(global_lock(h));
  // Dots per metre, rounded: an inch is 0.0254 m, so 300 dpi gives 11811.
  uint32_t ppm = static_cast<uint32_t>((static_cast<int64_t>(dpi) * 10000 + 127) / 254);
  put32(p, 40);
  put32(p + 4, static_cast<uint32_t>(frame.width));
  // A positive height says that the rows run from bottom to top, which the copy loop below must
  // follow.
  put32(p + 8, static_cast<uint32_t>(frame.height));
  put16(p + 12, 1);
  put16(p + 14, static_cast<uint32_t>(frame.bits));
  put32(p + 16, 0);
  put32(p + 20, static_cast<uint32_t>(image));
  put32(p + 24, ppm);
  put32(p + 28, ppm);
  put32(p + 32, colours);
  put32(p + 36, 0);
  uint8_t *pal = p + 40;
  if (colours == 2) {
    /* Entry 0 white, entry 1 black: the frame's 1 bits (black) are copied unchanged. */
    pal[0] = pal[1] = pal[2] = 255;
  } else if (colours == 256) {
    // Entry i is the grey level i, so 8-bit samples serve as palette indexes unchanged. The fourth
    // byte of each entry stays zero.
    for (uint32_t i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = static_cast<uint8_t>(i);
  }
  uint8_t *bits = p + header;
  for (int32_t y = 0; y < frame.height; ++y) {
    const uint8_t *src = frame.rows.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.row_bytes);
    // Turns the image over: with 3 rows, source row 0 goes to row 2.
    uint8_t *dst = bits + static_cast<size_t>(frame.height - 1 - y) * stride;
    if (frame.bits == 24) {
      for (int32_t x = 0; x < frame.width; ++x) {
        // The frame holds red, green, blue; a bitmap wants blue first.
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
    } else {
      // row_bytes never exceeds the stride, and the padding after it is already zero.
      std::memcpy(dst, src, static_cast<size_t>(frame.row_bytes));
    }
  }
  global_unlock(h);
  return h;
}

TW_UINT16 dsm_entry(BackendFactory factory, TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 dg,
                    TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  Session &s = session();
  if (!s.backend) {
    s.backend = factory();
    // There is no condition code for this failure; the next call asks the factory again.
    if (!s.backend) return TWRC_FAILURE;
  }
  if (origin == nullptr) return fail(s, TWCC_BADPROTOCOL);
  if (dg == DG_CONTROL) return control_triplet(s, dat, msg, dest, data);
  if (dg == DG_IMAGE) {
    if (!s.dsm_open) return fail(s, TWCC_SEQERROR);
    return image_triplet(s, dat, msg, data);
  }
  return fail(s, TWCC_BADPROTOCOL);
}

void dsm_reset_for_tests() {
  Session &s = session();
  // Closes in the order the backend needs, device before manager, and only what is open. Replacing
  // the session then destroys the backend, so the next dsm_entry makes a new one from its own
  // factory.
  if (s.backend) {
    if (s.source_open) s.backend->close();
    if (s.dsm_open) s.backend->exit();
  }
  s = Session{};
}

}  // namespace twain
