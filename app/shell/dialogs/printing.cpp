/*
 * printing.cpp: printing the current page and the printer set-up.
 *
 *   read_device, make_printer, printer_message
 *   get_printer_dc          notes 1 and 2 (the entry is split by printer_device.cpp)
 *   printer_setup           note 3
 *   print_page              notes 4 to 6
 *
 * Notes
 *  1. The entry "name,driver,port" is split by split_printer_device; an entry that names no
 *     driver but is not empty names no usable printer.
 *  2. Driver "pdf" gives a PDF printer writing the port's file; any other driver names a
 *     printer of the print system by its device name. Without an entry the print system's
 *     default printer is used; with none, message 5889. A printer the print system does not
 *     know, or a PDF printer without a file, gives 5890. Every printer here draws pictures, so
 *     the graphics purpose asks nothing more than the text purpose. The printer works at
 *     PRINT_RESOLUTION dots per inch: a page scanned at 300 dpi prints one image pixel to one
 *     dot at actual size, and the page painted for it stays below 40 MB on A4 or Letter.
 *  3. The set-up dialog is Qt's page set-up of that printer; what it sets is kept for the
 *     printer's device name until the program ends and applied whenever that printer is had
 *     again. Without an entry and without a default printer, message 5889; a printer that
 *     cannot be had is passed over silently, as a driver without a set-up is.
 *  4. For the time of printing the view becomes the printer's page: client size = the printable
 *     area in dots, aspect value = VERTRES x 8 x HORZSIZE / (VERTSIZE x HORZRES) (sizes of the
 *     printable area in whole millimetres) rounded to the nearest whole number (truncated, the
 *     millimetres cut off make square dots come out as 7.99, i.e. 7, and the page would be
 *     printed an eighth too short), the current zoom mode applied to it, and scrolled so that
 *     the image point that was at the view's top left corner is at the page's top left. In fit
 *     to window the whole page is printed from the printable area's top left corner: the
 *     painter centres the image when it applies the zoom again, so the scroll offsets are set
 *     to the margins that centring gives. Everything changed is put back before returning.
 *  5. The page is painted by the view's painter as one band covering the printable area, into a
 *     white picture, and the progress display follows it (range: the printable height; the
 *     band's bottom when it is painted). Then the progress display is asked whether Stop was
 *     pressed: when it was, no job is started at all (the print system's PDF-based engines
 *     cannot abort a job once it has been opened; a job never opened leaves nothing behind);
 *     otherwise the job is opened with the layout file name as its document name (a refusal
 *     shows 5893), the band is drawn and the job ends.
 *  6. The owner window takes no input while printing.
 */
#include "app/shell/dialogs/printing.h"

#include <string.h>
#include <strings.h>

#include <map>
#include <string>

#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include "app/foundation/progress.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/view/page_painting.h"
#include "app/shell/view/view_state.h"
#include "platform/win32/profile.h"

namespace quillora::shell {

namespace {

std::map<std::string, QPageLayout> g_page_layouts;  // note 3

void printer_message(unsigned text_id) {
  char text[256];
  if (load_text(text_id & 0xFF00u, text_id & 0xFFu, text, sizeof text) == nullptr) text[0] = '\0';
  warn_box(text, 0);
}

// The profile's entry; empty when there is none.
std::string read_device() {
  char entry[PRINT_DEVICE_CAPACITY + 1];
  get_profile_string("windows", "device", "", entry, PRINT_DEVICE_CAPACITY + 1);
  return entry;
}

enum class Had { printer, no_device, unusable };

/* Notes 1 and 2 */
Had make_printer(std::unique_ptr<QPrinter> *out, std::string *device_name = nullptr) {
  std::string entry = read_device();
  PrinterDevice device;
  std::unique_ptr<QPrinter> printer;
  if (split_printer_device(entry, &device)) {
    if (strcasecmp(device.driver.c_str(), "pdf") == 0) {
      if (device.port.empty()) return Had::unusable;
      printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromUtf8(device.port.c_str()));
    } else {
      const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(device.name.c_str()));
      if (info.isNull()) return Had::unusable;
      printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
  } else {
    if (entry.find_first_not_of(' ') != std::string::npos) return Had::unusable;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return Had::no_device;
    device.name = info.printerName().toStdString();
    printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  }
  if (!printer->isValid()) return Had::unusable;
  printer->setResolution(PRINT_RESOLUTION);
  auto kept = g_page_layouts.find(device.name);
  if (kept != g_page_layouts.end()) printer->setPageLayout(kept->second);
  printer->setCreator(QStringLiteral("quillora"));
  if (device_name != nullptr) *device_name = device.name;
  *out = std::move(printer);
  return Had::printer;
}

// Everything print_page changes in the view's record (note 4).
struct SavedView {
  int32_t client_width, client_height, aspect, scroll_x, scroll_y;
  void restore() const {
    view_state().client_width = client_width;
    view_state().client_height = client_height;
    view_state().aspect = aspect;
    view_state().scroll_x = scroll_x;
    view_state().scroll_y = scroll_y;
    set_zoom_mode(view_state().zoom_mode);
  }
};

}  // namespace

/* Note 2 */
std::unique_ptr<QPrinter> get_printer_dc(char purpose) {
  (void)purpose;  // every printer here draws pictures ('g') as well as text ('t')
  std::unique_ptr<QPrinter> printer;
  switch (make_printer(&printer)) {
    case Had::printer: return printer;
    case Had::no_device: printer_message(TEXT_NO_PRINT_DEVICE); return nullptr;
    case Had::unusable: printer_message(TEXT_PRINTER_UNUSABLE); return nullptr;
  }
  return nullptr;
}

}  // namespace quillora::shell

using namespace quillora::shell;

/* Note 3 */
extern "C" int printer_setup(PlatformWindow *owner) {
  std::unique_ptr<QPrinter> printer;
  std::string name;
  const Had had = make_printer(&printer, &name);
  if (had == Had::no_device) {
    printer_message(TEXT_NO_PRINT_DEVICE);
    return 0;
  }
  if (had != Had::printer) return 1;
  QPageSetupDialog dialog(printer.get(), dialogs::dialog_parent(owner));
  if (dialogs::exec_dialog(PRINTER_SETUP_DIALOG, &dialog) == 1) {
    g_page_layouts[name] = printer->pageLayout();
  }
  return 1;
}

/* Notes 4 to 6 */
extern "C" int print_page(PlatformWindow *owner) {
  std::unique_ptr<QPrinter> printer = get_printer_dc('g');
  if (printer == nullptr) return 0;
  progress(PROGRESS_CREATE, 0);
  char status[128];
  if (load_text(TEXT_PRINTING & 0xFF00u, TEXT_PRINTING & 0xFFu, status, sizeof status) != nullptr) {
    progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>(status));
  }
  ViewState &v = view_state();
  const int32_t image_x = screen_to_image_x(v.scroll_x), image_y = screen_to_image_y(v.scroll_y);
  const SavedView saved{v.client_width, v.client_height, v.aspect, v.scroll_x, v.scroll_y};
  v.scroll_x = v.scroll_y = 0;
  const QRect page = printer->pageRect(QPrinter::DevicePixel).toRect();
  const QRect paper = printer->paperRect(QPrinter::DevicePixel).toRect();
  const QRectF page_mm = printer->pageRect(QPrinter::Millimeter);
  const int64_t horzres = page.width(), vertres = page.height();
  const int64_t horzsize = static_cast<int64_t>(page_mm.width()), vertsize = static_cast<int64_t>(page_mm.height());
  const int64_t denominator = vertsize * horzres;
  const int32_t aspect = denominator > 0
                             ? static_cast<int32_t>((vertres * 8 * horzsize + denominator / 2) / denominator)
                             : 8;
  QWidget *owner_widget = dialogs::dialog_parent(owner);
  if (owner_widget != nullptr) owner_widget->setEnabled(false);
  printer->setDocName(QString::fromUtf8(v.layout_name, static_cast<int>(strnlen(v.layout_name, sizeof v.layout_name))));
  const int32_t printable_height = paper.height() - (page.top() - paper.top());
  progress(PROGRESS_SET_RANGE, printable_height);
  // The view becomes the printer's page.
  view_set_client_size(static_cast<int32_t>(horzres), static_cast<int32_t>(vertres));
  view_set_aspect(aspect);
  set_zoom_mode(v.zoom_mode);
  if (v.zoom_mode == 'w') {
    v.scroll_x = v.margin_x;
    v.scroll_y = v.margin_y;
  } else {
    v.scroll_x = image_to_screen_x(image_x);
    v.scroll_y = image_to_screen_y(image_y);
  }
  // One band: the whole printable area.
  QImage band(static_cast<int>(horzres), static_cast<int>(vertres), QImage::Format_RGB32);
  if (!band.isNull()) {
    band.fill(Qt::white);
    paint_page_view(&band, v.scroll_x, v.scroll_y, static_cast<int32_t>(horzres) + 8,
                    static_cast<int32_t>(vertres) + 8);
  }
  progress(PROGRESS_SET_POSITION, static_cast<intptr_t>(vertres));
  const bool cancelled = progress(PROGRESS_PUMP, 0) != 0;
  if (!cancelled) {
    QPainter painter;
    if (band.isNull() || !painter.begin(printer.get())) {
      printer_message(TEXT_PRINT_NOT_STARTED);
    } else {
      painter.drawImage(0, 0, band);
      painter.end();
    }
  }
  if (owner_widget != nullptr) owner_widget->setEnabled(true);
  progress(PROGRESS_CLOSE, 0);
  printer.reset();
  saved.restore();
  return 1;
}
