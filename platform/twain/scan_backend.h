/*
 * scan_backend.h: what our TWAIN source manager needs of a scanner library.
 *
 *   ScanStatus       the library's status codes (the numbering of SANE's)
 *   ScanDeviceInfo   one device of the list: name, vendor, model, type
 *   ScanOption       an option's type, unit and constraint (range, word list or string list)
 *   ScanFrame        parameters of a started frame
 *   ScanBackend      init/exit, devices, open/close, options, start/parameters/read/cancel
 *   make_sane_backend   the backend over libsane (twain_32.so only)
 *   make_fake_backend   the backend that reads QUILLORA_FAKE_SCANNER (twain_32_fake.so)
 *
 * Values cross the interface in the library's own encoding: booleans and integers as integers,
 * fixed-point values as 16.16 numbers (bit-identical to TW_FIX32).
 */
#ifndef QUILLORA_PLATFORM_TWAIN_SCAN_BACKEND_H
#define QUILLORA_PLATFORM_TWAIN_SCAN_BACKEND_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace twain {

enum ScanStatus {
  SCAN_GOOD = 0,
  SCAN_UNSUPPORTED = 1,
  SCAN_CANCELLED = 2,
  SCAN_DEVICE_BUSY = 3,
  SCAN_INVAL = 4,
  SCAN_EOF = 5,
  SCAN_JAMMED = 6,
  SCAN_NO_DOCS = 7,
  SCAN_COVER_OPEN = 8,
  SCAN_IO_ERROR = 9,
  SCAN_NO_MEM = 10,
  SCAN_ACCESS_DENIED = 11
};

struct ScanDeviceInfo {
  std::string name, vendor, model, type;
};

enum ScanValueType { SCAN_TYPE_BOOL = 0, SCAN_TYPE_INT = 1, SCAN_TYPE_FIXED = 2, SCAN_TYPE_STRING = 3 };
enum ScanConstraint { SCAN_NO_CONSTRAINT = 0, SCAN_RANGE = 1, SCAN_WORD_LIST = 2, SCAN_STRING_LIST = 3 };
enum ScanUnit { SCAN_UNIT_NONE = 0, SCAN_UNIT_PIXEL = 1, SCAN_UNIT_MM = 3, SCAN_UNIT_DPI = 4 };

struct ScanOption {
  ScanValueType type = SCAN_TYPE_INT;
  ScanUnit unit = SCAN_UNIT_NONE;
  ScanConstraint constraint = SCAN_NO_CONSTRAINT;
  int32_t min = 0, max = 0, quant = 0;  /* SCAN_RANGE */
  std::vector<int32_t> words;           /* SCAN_WORD_LIST */
  std::vector<std::string> strings;     /* SCAN_STRING_LIST */
  bool settable = true;
  bool active = true;
};

enum ScanFormat { SCAN_FRAME_GRAY = 0, SCAN_FRAME_RGB = 1, SCAN_FRAME_RED = 2, SCAN_FRAME_GREEN = 3,
                  SCAN_FRAME_BLUE = 4 };

struct ScanFrame {
  ScanFormat format = SCAN_FRAME_GRAY;
  bool last_frame = true;
  int32_t bytes_per_line = 0;
  int32_t pixels_per_line = 0;
  int32_t lines = 0; /* -1: not known before the frame is read */
  int32_t depth = 8;
};

class ScanBackend {
 public:
  virtual ~ScanBackend() = default;
  virtual ScanStatus init() = 0;
  virtual void exit() = 0;
  virtual ScanStatus devices(std::vector<ScanDeviceInfo> &out) = 0;
  virtual ScanStatus open(const std::string &name) = 0;
  virtual void close() = 0;
  /* false when the open device has no such (active) option. */
  virtual bool option(const std::string &name, ScanOption &out) = 0;
  virtual ScanStatus get_word(const std::string &name, int32_t &value) = 0;
  /* inexact: the device stored a value other than the one asked. */
  virtual ScanStatus set_word(const std::string &name, int32_t value, bool &inexact) = 0;
  virtual ScanStatus get_string(const std::string &name, std::string &value) = 0;
  virtual ScanStatus set_string(const std::string &name, const std::string &value) = 0;
  virtual ScanStatus start() = 0;
  virtual ScanStatus parameters(ScanFrame &frame) = 0;
  /* length = bytes read; SCAN_EOF at the end of the frame. */
  virtual ScanStatus read(uint8_t *buffer, int32_t capacity, int32_t &length) = 0;
  virtual void cancel() = 0;
  /* A backend may replace the memory-transfer sizes the source manager offers. */
  virtual void memxfer_sizes(uint32_t &min, uint32_t &preferred, uint32_t &max) {}
};

std::unique_ptr<ScanBackend> make_sane_backend();
std::unique_ptr<ScanBackend> make_fake_backend();

}  // namespace twain

#endif
