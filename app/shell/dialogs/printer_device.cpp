/*
 * printer_device.cpp: splitting the printer's "device" entry.
 *
 *   split_printer_device    note 1
 *
 * Notes
 *  1. The entry is split at its first ',' into the device name, and the rest at its first ','
 *     or blank into the driver and the port; the separators before the port are skipped and
 *     the port is the whole remainder, so a file name with blanks stays whole. Blanks around
 *     each part are dropped. Without a ',' or without a driver the entry names no printer.
 */
#include "app/shell/dialogs/printer_device.h"

namespace quillora::shell {

namespace {

std::string trimmed(const std::string &s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

/* Note 1 */
bool split_printer_device(const std::string &entry, PrinterDevice *device) {
  if (device == nullptr) return false;
  *device = PrinterDevice{};
  const size_t comma = entry.find(',');
  if (comma == std::string::npos) return false;
  device->name = trimmed(entry.substr(0, comma));
  const std::string rest = entry.substr(comma + 1);
  const size_t start = rest.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  const size_t end = rest.find_first_of(", ", start);
  device->driver = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t port = end == std::string::npos ? std::string::npos : rest.find_first_not_of(", ", end);
  device->port = port == std::string::npos ? "" : trimmed(rest.substr(port));
  return !device->driver.empty();
}

}  // namespace quillora::shell
