// Fuzz target: the reader of the printer's "device" entry on any entry of up to 200 bytes. What
// it answers must be parts of the entry: a driver without separators, no part starting or ending
// with a blank, a port not starting with a separator.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/shell/dialogs/printer_device.h"

namespace {

bool edges_trimmed(const std::string &s) { return s.empty() || (s.front() != ' ' && s.back() != ' '); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 200) return 0;
  const std::string entry(reinterpret_cast<const char *>(data), size);
  quillora::shell::PrinterDevice device;
  if (!quillora::shell::split_printer_device(entry, &device)) {
    if (!device.driver.empty() && device.driver.find_first_of(", ") != std::string::npos) abort();
    return 0;
  }
  if (device.driver.empty() || device.driver.find_first_of(", ") != std::string::npos) abort();
  if (!edges_trimmed(device.name) || !edges_trimmed(device.port)) abort();
  if (!device.port.empty() && device.port.front() == ',') abort();
  if (device.name.size() + device.driver.size() + device.port.size() > entry.size()) abort();
  if (entry.find(device.driver) == std::string::npos || entry.find(device.port) == std::string::npos) abort();
  return 0;
}
