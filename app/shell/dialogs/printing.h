/*
 * printing.h: printing the current page as the page view shows it, and the printer set-up.
 *
 * The printer is the one of the profile entry "device" of section "windows", "name,driver,port":
 * the name of a printer of the print system; the driver "pdf" makes a printer that writes a PDF
 * file named by the port instead. Without the entry the print system's default printer is used.
 *
 *   printer_setup          the page set-up dialog of the printer (command 5551); 0 after a
 *                          message, else 1
 *   print_page             print the current page in the view's zoom mode at the part of the
 *                          page the view shows (command 5548); 0 when no printer could be had,
 *                          else 1 (also when the job was refused or cancelled)
 *   PrinterDevice, split_printer_device (printer_device.h)
 *                          the three parts of a "device" entry; false when it names no driver
 *   get_printer_dc         the printer for a purpose ('t' text, 'g' graphics), or NULL after a
 *                          message (5889 no printer, 5890 a printer that cannot be used)
 *
 * The set-up dialog has no template of its own: it runs as dialog PRINTER_SETUP_DIALOG, the
 * number of its command. What it sets (paper, orientation, margins) is kept for that printer
 * while the program runs and used by print_page.
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_PRINTING_H
#define QUILLORA_APP_SHELL_DIALOGS_PRINTING_H

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PRINT_DEVICE_CAPACITY = 100,
  PRINT_RESOLUTION = 300, /* dots per inch of the page the view is painted into */
  PRINTER_SETUP_DIALOG = 5551,
  TEXT_NO_PRINT_DEVICE = 0x1701,
  TEXT_PRINTER_UNUSABLE = 0x1702,
  TEXT_PRINT_NOT_STARTED = 0x1705
};

int printer_setup(PlatformWindow *owner);
int print_page(PlatformWindow *owner);

#ifdef __cplusplus
}

#include <memory>
#include <string>

#include "app/shell/dialogs/printer_device.h"

class QPrinter;

namespace quillora::shell {

std::unique_ptr<QPrinter> get_printer_dc(char purpose);

}  // namespace quillora::shell
#endif

#endif
