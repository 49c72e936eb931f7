/*
 * printer_device.h: the profile entry "device" of section "windows" that names the printer,
 * "name,driver,port" (toolkit-free, so that its reader can be fuzzed alone).
 *
 *   PrinterDevice          the entry's three parts
 *   split_printer_device   the parts of an entry; false when it names no driver
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_PRINTER_DEVICE_H
#define QUILLORA_APP_SHELL_DIALOGS_PRINTER_DEVICE_H

#include <string>

namespace quillora::shell {

struct PrinterDevice {
  std::string name, driver, port;
};
bool split_printer_device(const std::string &entry, PrinterDevice *device);

}  // namespace quillora::shell

#endif
