/*
 * printing_test.cpp: printing the page view to the PDF printer ("device" = "PDF,pdf,<file>")
 * and reading the file back with poppler's pdfinfo and pdfimages; the printer set-up dialog;
 * the messages of a missing or unusable printer and a refused job; Stop.
 */
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPageSetupDialog>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include "app/document/document_state.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/progress.h"
#include "app/foundation/raster_buffer.h"
#include "app/shell/dialogs/printing.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"
#include "app/shell/main_window.h"
#include "app/shell/shell.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/view_state.h"
#include "app/shell/view/zone_marks.h"
#include "platform/win32/profile.h"

namespace {

using namespace quillora::shell;

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The value of a "Key:" line of pdfinfo's report ("" when there is none).
std::string pdfinfo_value(const std::string &file, const std::string &key) {
  const std::string report = run_output("pdfinfo '" + file + "'");
  const size_t at = report.find(key + ":");
  if (at == std::string::npos) return "";
  size_t start = report.find_first_not_of(' ', at + key.size() + 1);
  return report.substr(start, report.find('\n', start) - start);
}

class PrintingTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    reset_zones();
    set_page_view_aspect(8);
    pdf_ = dir_ + "/page.pdf";
    write_profile_string("windows", "device", ("PDF,pdf," + pdf_).c_str());
    window_ = create_main_window();
    window_->resize(1000, 800);
    window_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    progress_stand_in(nullptr);
    view_destroy_windows();
    destroy_main_window();
    if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
    document_state().working_raster = nullptr;
    DialogTest::TearDown();
  }
  // A white 300-dpi A4 page with black blocks, shown in the view.
  void show_page(const std::vector<QRect> &blocks) {
    if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
    document_state().working_raster = raster_create(300, 2480, 3508, 2480 / 8);
    ASSERT_NE(document_state().working_raster, nullptr);
    for (const QRect &b : blocks) {
      for (int y = b.top(); y <= b.bottom(); ++y) {
        uint8_t *row = raster_row(document_state().working_raster, y);
        for (int x = b.left(); x <= b.right(); ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    view_refresh_page_geometry();
    layout_main_window();
    QApplication::processEvents();
  }
  // The one picture of the printed file.
  QImage printed_picture() {
    EXPECT_EQ(pdfinfo_value(pdf_, "Pages"), "1");
    const std::string list = run_output("pdfimages -list '" + pdf_ + "'");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3) << list;  // two heading lines, one image
    const std::string prefix = dir_ + "/picture";
    run_output("pdfimages -png '" + pdf_ + "' '" + prefix + "'");
    return QImage(QString::fromStdString(prefix + "-000.png"));
  }
  static QRect ink_box(const QImage &image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < 64) box |= QRect(x, y, 1, 1);
      }
    }
    return box;
  }
  std::string pdf_;
  MainWindow *window_ = nullptr;
};

struct ViewRecord {
  int32_t client_width, client_height, aspect, scroll_x, scroll_y, margin_x, margin_y, zoom_x, zoom_y;
  char zoom_mode;
  bool operator==(const ViewRecord &) const = default;
};

ViewRecord view_record() {
  const ViewState &v = view_state();
  return {v.client_width, v.client_height, v.aspect, v.scroll_x, v.scroll_y, v.margin_x, v.margin_y,
          v.zoom_x,       v.zoom_y,        v.zoom_mode};
}

TEST(PrinterDevice, EntriesSplitIntoNameDriverAndPort) {
  const struct {
    const char *entry;
    bool ok;
    const char *name, *driver, *port;
  } cases[] = {
      {"HP LaserJet 4,HPPCL5MS,LPT1:", true, "HP LaserJet 4", "HPPCL5MS", "LPT1:"},
      {"HP,HPPCL5MS LPT1:", true, "HP", "HPPCL5MS", "LPT1:"},
      {" PDF , pdf ,/tmp/my page.pdf ", true, "PDF", "pdf", "/tmp/my page.pdf"},
      {"PDF,pdf", true, "PDF", "pdf", ""},
      {"PDF,", false, "", "", ""},
      {"windows", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto &c : cases) {
    PrinterDevice d;
    EXPECT_EQ(split_printer_device(c.entry, &d), c.ok) << c.entry;
    if (!c.ok) continue;
    EXPECT_EQ(d.name, c.name) << c.entry;
    EXPECT_EQ(d.driver, c.driver) << c.entry;
    EXPECT_EQ(d.port, c.port) << c.entry;
  }
}

TEST_F(PrintingTest, FitToWindowPrintsTheWholePageWithItsWindowsFromTheTopLeft) {
  show_page({QRect(0, 0, 200, 200), QRect(2280, 3308, 200, 200)});
  const int16_t zone[4] = {400, 600, 1600, 1800};
  ASSERT_NE(layout_add_window_markup(nullptr, zone, 4, find_zone_class(ZONE_CLASS_TEXT), 0, -1, "", ""), nullptr);
  marks_show_outlines(1, -1);
  ASSERT_EQ(view_state().zoom_mode, 'w');
  const ViewRecord before = view_record();
  // Command 5548 goes through the page view.
  ASSERT_EQ(route_command(5548, 0), 0);
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  EXPECT_EQ(view_record(), before);
  EXPECT_EQ(pdfinfo_value(pdf_, "Page size"), "595 x 842 pts (A4)");
  const QImage picture = printed_picture();
  ASSERT_FALSE(picture.isNull());
  // The printable area at 300 dpi: the page reduced to fit, no margin, both corners inside.
  EXPECT_GT(picture.width(), 2000);
  const QRect ink = ink_box(picture);
  EXPECT_EQ(ink.topLeft(), QPoint(0, 0));
  // Reduced by the smallest whole number of eighths that fits both sides (fit to window keeps
  // 10 rows free at the bottom): the far corner block ends at the page's reduced size.
  const int64_t d = std::max<int64_t>((8 * 2480 + picture.width() - 1) / picture.width(), 8);
  const int64_t g = std::max<int64_t>((8 * 3508 + picture.height() - 11) / (picture.height() - 10), 8);
  const int64_t z = std::max(d, g);
  EXPECT_NEAR(ink.right() + 1, 2480 * 8 / z, 2) << z;
  EXPECT_NEAR(ink.bottom() + 1, 3508 * 8 / z, 2) << z;
  EXPECT_LE(ink.bottom(), picture.height() - 10);
  // The text window's outline is printed in its colour.
  bool coloured = false;
  for (int y = 0; y < picture.height() && !coloured; y += 2) {
    for (int x = 0; x < picture.width() && !coloured; ++x) {
      const QRgb p = picture.pixel(x, y);
      coloured = qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
    }
  }
  EXPECT_TRUE(coloured);
}

TEST_F(PrintingTest, ActualSizeStartsAtThePointAtTheViewsTopLeftAndTheViewComesBack) {
  show_page({QRect(1000, 1500, 100, 100), QRect(900, 1400, 50, 50)});
  route_command(5651, 0);  // actual size
  ASSERT_EQ(view_state().zoom_mode, '1');
  auto *view = static_cast<QAbstractScrollArea *>(page_view_widget());
  view->horizontalScrollBar()->setValue(1000);
  view->verticalScrollBar()->setValue(1500);
  QApplication::processEvents();
  const ViewRecord before = view_record();
  const QImage shown = page_view_grab();
  ASSERT_EQ(print_page(window_->platform()), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(view_record(), before);
  view->viewport()->repaint();
  EXPECT_EQ(page_view_grab(), shown);
  // One image pixel to one printer dot from the remembered point: the block at (1000, 1500)
  // is the only ink, at the top left; the block above and left of it is not printed.
  const QImage picture = printed_picture();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(ink_box(picture), QRect(0, 0, 100, 100));
}

TEST_F(PrintingTest, MissingOrUnusablePrintersAndARefusedJobAreReported) {
  show_page({QRect(0, 0, 100, 100)});
  const ViewRecord before = view_record();
  const struct {
    const char *entry;  // NULL: no entry (and no default printer on a test machine)
    const char *message;
  } cases[] = {{nullptr, "No device for printing available"},
               {"Nowhere,lj4,LPT1:", "Can't use this printer (DC)"},
               {"PDF,pdf,", "Can't use this printer (DC)"},
               {"PDF,pdf,/nonexistent-folder/page.pdf", "Unable to start print job"}};
  for (const auto &c : cases) {
    boxes.clear();
    write_profile_string("windows", "device", c.entry);
    print_page(window_->platform());
    ASSERT_EQ(boxes.size(), 1u) << (c.entry ? c.entry : "<none>");
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(view_record(), before);
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_EQ(progress_record(), nullptr);
  }
  EXPECT_FALSE(exists(pdf_));
  // The set-up without a printer says so and opens nothing.
  boxes.clear();
  write_profile_string("windows", "device", nullptr);
  EXPECT_EQ(printer_setup(window_->platform()), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No device for printing available");
  EXPECT_TRUE(take_dialogs().empty());
}

TEST_F(PrintingTest, StopPrintsNothingAndPutsTheViewBack) {
  show_page({QRect(0, 0, 100, 100)});
  const ViewRecord before = view_record();
  static std::vector<int> codes;
  codes.clear();
  progress_stand_in([](int code, intptr_t) {
    codes.push_back(code);
    return code == PROGRESS_PUMP ? 1 : 0;  // Stop was pressed
  });
  print_page(window_->platform());
  progress_stand_in(nullptr);
  EXPECT_FALSE(exists(pdf_));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(view_record(), before);
  EXPECT_TRUE(window_->isEnabled());
  // Opened, ranged over the printable height, at its end when painted, asked, closed.
  ASSERT_GE(codes.size(), 5u);
  EXPECT_EQ(codes.front(), PROGRESS_CREATE);
  EXPECT_EQ(codes.back(), PROGRESS_CLOSE);
  const std::vector<int> tail(codes.end() - 4, codes.end());
  EXPECT_EQ(tail, (std::vector<int>{PROGRESS_SET_RANGE, PROGRESS_SET_POSITION, PROGRESS_PUMP, PROGRESS_CLOSE}));
}

TEST_F(PrintingTest, SetUpChoosesTheOrientationForLaterPrints) {
  show_page({QRect(0, 0, 100, 100)});
  write_profile_string("windows", "device", ("Landscape PDF,pdf," + pdf_).c_str());
  // Cancelled: nothing kept.
  drive([](QDialog *d) {
    ASSERT_NE(qobject_cast<QPageSetupDialog *>(d), nullptr);
    d->findChild<QRadioButton *>("landscape")->click();
    d->reject();
  });
  send_command(CMD_PRINTER_SETUP, 0);
  EXPECT_EQ(take_dialogs(), std::vector<int>{PRINTER_SETUP_DIALOG});
  print_page(window_->platform());
  EXPECT_EQ(pdfinfo_value(pdf_, "Page size"), "595 x 842 pts (A4)");
  // Accepted: landscape from now on.
  drive([](QDialog *d) {
    // The dialog hands its choice to the printer when it is run modally, as the program runs it.
    QTimer::singleShot(0, d, [d] {
      d->findChild<QRadioButton *>("landscape")->click();
      d->accept();
    });
    d->exec();
  });
  send_command(CMD_PRINTER_SETUP, 0);
  print_page(window_->platform());
  EXPECT_EQ(pdfinfo_value(pdf_, "Page size"), "842 x 595 pts (A4)");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
