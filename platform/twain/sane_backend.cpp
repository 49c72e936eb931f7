/*
 * sane_backend.cpp: the scanner library interface over libsane.
 *
 *   SaneBackend     ScanBackend over sane_init ... sane_exit, options found by name
 *   make_sane_backend
 *
 * sane_init is called without an authorisation callback: devices that ask for a password are
 * not offered one. Options are looked up by their names at every call (the list can change when
 * another option is set, and it is short).
 */
#include <sane/sane.h>

#include <cstring>

#include "platform/twain/scan_backend.h"

namespace twain {
namespace {

// A plain cast works because ScanStatus repeats SANE's numbers: SANE_STATUS_NO_DOCS is 7 and
// arrives as SCAN_NO_DOCS.
ScanStatus status_of(SANE_Status s) { return static_cast<ScanStatus>(s); }

// Holds at most one open device in handle_, which is null whenever none is open; the option, scan
// and cancel calls test it before they reach the library. The expected order is init, open,
// options, start, parameters, read until SCAN_EOF, then cancel or close, and exit last. The
// destructor closes the device but leaves sane_exit to exit().
class SaneBackend : public ScanBackend {
 public:
  ~SaneBackend() override {
    close();
  }
  ScanStatus init() override {
    SANE_Int version = 0;
    return status_of(sane_init(&version, nullptr));
  }
  void exit() override {
    close();
    sane_exit();
  }
  ScanStatus devices(std::vector<ScanDeviceInfo> &out) override {
    out.clear();
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones. The list stays SANE's property
    // and lasts only until the next such call or sane_exit, so its strings are copied.
    SANE_Status s = sane_get_devices(&list, SANE_FALSE);
    if (s != SANE_STATUS_GOOD) return status_of(s);
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
      const SANE_Device *d = list[i];
      out.push_back({d->name ? d->name : "", d->vendor ? d->vendor : "", d->model ? d->model : "",
                     d->type ? d->type : ""});
    }
    return SCAN_GOOD;
  }
  ScanStatus open(const std::string &name) override {
    // The previous device goes first, so a failed open leaves no device open rather than the old
    // one.
    close();
    SANE_Handle h = nullptr;
    SANE_Status s = sane_open(name.c_str(), &h);
    if (s != SANE_STATUS_GOOD) return status_of(s);
    handle_ = h;
    return SCAN_GOOD;
  }
  void close() override {
    if (handle_ != nullptr) {
      // Ends a scan still in progress before the handle goes. Clearing handle_ afterwards makes a
      // second close do nothing, as when the destructor runs after exit().
      sane_cancel(handle_);
      sane_close(handle_);
      handle_ = nullptr;
    }
  }
  bool option(const std::string &name, ScanOption &out) override {
    const SANE_Option_Descriptor *d = nullptr;
    if (find(name, &d) < 0) return false;
    // Starts from defaults so that words or strings from the caller's earlier query do not linger.
    out = ScanOption{};
    switch (d->type) {
      case SANE_TYPE_BOOL: out.type = SCAN_TYPE_BOOL; break;
      case SANE_TYPE_INT: out.type = SCAN_TYPE_INT; break;
      case SANE_TYPE_FIXED: out.type = SCAN_TYPE_FIXED; break;
      case SANE_TYPE_STRING: out.type = SCAN_TYPE_STRING; break;
      // Buttons and groups carry no value to get or set.
      default: return false;
    }
    out.unit = d->unit == SANE_UNIT_MM    ? SCAN_UNIT_MM
               : d->unit == SANE_UNIT_DPI ? SCAN_UNIT_DPI
               : d->unit == SANE_UNIT_PIXEL ? SCAN_UNIT_PIXEL
                                            : SCAN_UNIT_NONE;
    out.settable = SANE_OPTION_IS_SETTABLE(d->cap);
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
      out.constraint = SCAN_RANGE;
      // Limits are copied as raw words; for a fixed-point option 210 mm is 210 * 65536 = 13762560.
      out.min = d->constraint.range->min;
      out.max = d->constraint.range->max;
      out.quant = d->constraint.range->quant;
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
      out.constraint = SCAN_WORD_LIST;
      // Element 0 is the count, so {3, 100, 200, 300} yields 100, 200 and 300.
      for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
        out.words.push_back(d->constraint.word_list[i]);
    } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
      out.constraint = SCAN_STRING_LIST;
      for (int i = 0; d->constraint.string_list[i] != nullptr; ++i)
        out.strings.emplace_back(d->constraint.string_list[i]);
    }
    return true;
  }
  ScanStatus get_word(const std::string &name, int32_t &value) override {
    const SANE_Option_Descriptor *d = nullptr;
    int index = find(name, &d);
    if (index < 0 || d->type == SANE_TYPE_STRING || d->size < (SANE_Int)sizeof(SANE_Word))
      return SCAN_UNSUPPORTED;
    /* An option may be an array; the first word is the value used here. */
    std::vector<SANE_Word> words(static_cast<size_t>(d->size) / sizeof(SANE_Word) + 1);
    // The library writes d->size bytes whatever the caller wants, so the buffer covers the whole
    // array: a 1024-byte option gets 257 words. On failure value is left as it was.
    SANE_Status s = sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, words.data(), nullptr);
    if (s == SANE_STATUS_GOOD) value = words[0];
    return status_of(s);
  }
  ScanStatus set_word(const std::string &name, int32_t value, bool &inexact) override {
    inexact = false;
    const SANE_Option_Descriptor *d = nullptr;
    int index = find(name, &d);
    // Stricter than get_word: setting an array from one word would make the library read past it.
    if (index < 0 || d->type == SANE_TYPE_STRING || d->size != (SANE_Int)sizeof(SANE_Word))
      return SCAN_UNSUPPORTED;
    SANE_Word word = value;
    SANE_Int info = 0;
    SANE_Status s = sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, &word, &info);
    // The rounded value lands in word and is not passed on; a caller that needs it calls get_word.
    inexact = (info & SANE_INFO_INEXACT) != 0;
    return status_of(s);
  }
  ScanStatus get_string(const std::string &name, std::string &value) override {
    const SANE_Option_Descriptor *d = nullptr;
    int index = find(name, &d);
    if (index < 0 || d->type != SANE_TYPE_STRING || d->size <= 0) return SCAN_UNSUPPORTED;
    std::vector<char> text(static_cast<size_t>(d->size) + 1, '\0');
    SANE_Status s = sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, text.data(), nullptr);
    // The buffer's extra zero byte bounds the text even if the device fills all d->size bytes.
    if (s == SANE_STATUS_GOOD) value.assign(text.data(), strnlen(text.data(), text.size()));
    return status_of(s);
  }
  ScanStatus set_string(const std::string &name, const std::string &value) override {
    const SANE_Option_Descriptor *d = nullptr;
    int index = find(name, &d);
    if (index < 0 || d->type != SANE_TYPE_STRING) return SCAN_UNSUPPORTED;
    // d->size counts the terminating zero, so a size of 8 takes at most 7 characters.
    if (value.size() + 1 > static_cast<size_t>(d->size)) return SCAN_INVAL;
    // Full option size, not just the text's length, since the library may access all of it.
    std::vector<char> text(static_cast<size_t>(d->size), '\0');
    std::memcpy(text.data(), value.c_str(), value.size() + 1);
    return status_of(sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, text.data(), nullptr));
  }
  ScanStatus start() override {
    if (handle_ == nullptr) return SCAN_INVAL;
    return status_of(sane_start(handle_));
  }
  ScanStatus parameters(ScanFrame &frame) override {
    if (handle_ == nullptr) return SCAN_INVAL;
    SANE_Parameters p{};
    SANE_Status s = sane_get_parameters(handle_, &p);
    if (s != SANE_STATUS_GOOD) return status_of(s);
    // Relies on ScanFormat matching SANE_Frame number for number, from grey 0 to blue 4.
    frame.format = static_cast<ScanFormat>(p.format);
    frame.last_frame = p.last_frame != 0;
    frame.bytes_per_line = p.bytes_per_line;
    frame.pixels_per_line = p.pixels_per_line;
    frame.lines = p.lines;
    frame.depth = p.depth;
    return SCAN_GOOD;
  }
  ScanStatus read(uint8_t *buffer, int32_t capacity, int32_t &length) override {
    length = 0;
    if (handle_ == nullptr) return SCAN_INVAL;
    SANE_Int got = 0;
    // May deliver fewer bytes than capacity without being at the end; only the status tells that
    // the frame is finished.
    SANE_Status s = sane_read(handle_, buffer, capacity, &got);
    length = got;
    return status_of(s);
  }
  void cancel() override {
    if (handle_ != nullptr) sane_cancel(handle_);
  }

 private:
  /* The option's index and descriptor, or -1 when the device has no active option so named. */
  int find(const std::string &name, const SANE_Option_Descriptor **out) {
    if (handle_ == nullptr) return -1;
    // Starts at 1 because option 0 holds the number of options. A null descriptor marks the end of
    // the list.
    for (int i = 1;; ++i) {
      const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle_, i);
      if (d == nullptr) return -1;
      // The null test comes first because comparing a std::string with a null pointer is
      // undefined. Inactive options are passed over, so callers see them as absent.
      if (d->name != nullptr && name == d->name && SANE_OPTION_IS_ACTIVE(d->cap)) {
        *out = d;
        return i;
      }
    }
  }

  SANE_Handle handle_ = nullptr;
};

}  // namespace

std::unique_ptr<ScanBackend> make_sane_backend() { return std::make_unique<SaneBackend>(); }

}  // namespace twain
