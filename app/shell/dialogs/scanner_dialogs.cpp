/*
 * scanner_dialogs.cpp: dialogs 112, 125 and 176.
 *
 *   control helpers        ctl(), named widgets
 *   ScanSettingsDialog     layout, refresh into the controls, track bars, OK and Cancel, the
 *                          model and configuration buttons, paper changes
 *   ScannerListDialog      fill, automatic choice, OK
 *   one_page_notice_dialog, install_scanner_dialogs
 */
#include "app/shell/dialogs/scanner_dialogs.h"

#include <strings.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "app/document/scanner_binding.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/foundation/message_box.h"

namespace {

// Lets the user pick a scanner and its scan settings, with both dialogs working on one
// SettingsRecord. In ScanSettingsDialog, refresh() reads the scanner's abilities into caps_ and
// from there into the controls, and accept() gathers the controls into a choice for
// scan_settings_ok(). Picking another scanner changes the record at once, so reject() has to put
// the old one back. Both dialogs do their first filling from a zero timer after they are shown.
// Controls are found by number through their object names, so a number may serve only once within
// a dialog.
enum {
  ID_OK = 1, ID_CANCEL = 2, ID_DARKEN = 1347, ID_LIGHTEN = 1348,
  ID_BRIGHTNESS = 5504, ID_BRIGHTNESS_VALUE = 5505, ID_BRIGHTNESS_LABEL = 5506,
  ID_CONTRAST = 5507, ID_CONTRAST_VALUE = 5508, ID_CONTRAST_LABEL = 5509,
  ID_RESOLUTIONS = 5510, ID_PAPERS = 5511, ID_SCANNER_LIST = 5512, ID_LANDSCAPE = 5513,
  ID_NAME = 5517, ID_MODEL = 5518, ID_EXPOSURE = 5519, ID_CONFIG = 5525, ID_FEEDER = 5526,
  ID_INVERT = 5527, ID_CAMERA = 5529, ID_FORCE_300 = 5530,
  ID_BLACK_WHITE = 5569, ID_GREY = 5570, ID_COLOUR = 5571,
  ID_NOTICE_CHECK = 5569, TEXT_PAPER_FIRST = 0x1550
};

// Returns the widget itself, so that creating, naming and placing it fit in one expression. Number
// 5513 becomes "ctl_5513".
template <typename W> W *named(W *w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

// Searches nested children too, so the radio buttons inside the group box are found. A wrong
// number or widget type gives null, which the callers use unchecked, so each control must exist
// before it is looked up.
template <typename W> W *ctl(QWidget *dialog, int id) {
  return dialog->findChild<W *>(QStringLiteral("ctl_%1").arg(id));
}

/* Selects the only entry, or the first when none is selected. */
void complete_list(QListWidget *list) {
  // An empty list stays without a selection. For the paper list, selecting a row here emits
  // currentRowChanged and so runs paper_changed().
  if (list->count() > 0 && list->currentRow() < 0) list->setCurrentRow(0);
}

/* A track bar moved by a line steps 1, by a page a twentieth of its range (at least 1). */
void setup_slider(QSlider *slider, QLabel *value) {
  // The signal comes only when the value really changes, which is why refresh() also writes the
  // label itself.
  QObject::connect(slider, &QSlider::valueChanged, value, [value](int v) { value->setText(QString::number(v)); });
}

}  // namespace

// Remembers the record's module and device before anything can change them, for reject(). The
// controls are only laid out here; their values come from refresh() after the dialog is shown.
ScanSettingsDialog::ScanSettingsDialog(SettingsRecord *record, QWidget *parent)
    : QDialog(parent), record_(record), saved_module_(record->scanner_module), saved_device_(record->scanner_device) {
  setWindowTitle(QStringLiteral("Scanner"));
  auto *grid = new QGridLayout(this);
  grid->addWidget(named(new QLabel(this), ID_NAME), 0, 0, 1, 3);
  auto *type = new QGroupBox(QStringLiteral("Type"), this);
  auto *type_layout = new QVBoxLayout(type);
  auto *group = new QButtonGroup(this);
  const std::pair<int, const char *> radios[] = {{ID_BLACK_WHITE, "&Black and white"}, {ID_GREY, "&Greyscale"}, {ID_COLOUR, "&Color"}};
  for (const auto &r : radios) {
    auto *b = named(new QRadioButton(QString::fromUtf8(r.second), type), r.first);
    group->addButton(b, r.first);
    type_layout->addWidget(b);
  }
  grid->addWidget(type, 1, 0, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Resolution:"), this), 1, 1);
  grid->addWidget(named(new QListWidget(this), ID_RESOLUTIONS), 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Format:"), this), 1, 2);
  auto *papers = named(new QListWidget(this), ID_PAPERS);
  grid->addWidget(papers, 2, 2);
  struct Bar { int bar, value, label; const char *text; } bars[] = {
      {ID_BRIGHTNESS, ID_BRIGHTNESS_VALUE, ID_BRIGHTNESS_LABEL, "Brightness"},
      {ID_CONTRAST, ID_CONTRAST_VALUE, ID_CONTRAST_LABEL, "Contrast"}};
  int row = 4;
  for (const Bar &b : bars) {
    grid->addWidget(named(new QLabel(QString::fromUtf8(b.text), this), b.label), row, 0);
    auto *slider = named(new QSlider(Qt::Horizontal, this), b.bar);
    slider->setSingleStep(1);
    grid->addWidget(slider, row, 1);
    auto *value = named(new QLabel(this), b.value);
    // The label's hidden state carries meaning: accept() reads it to tell whether the brightness
    // or contrast applies.
    value->hide();
    grid->addWidget(value, row, 2);
    setup_slider(slider, value);
    ++row;
  }
  grid->addWidget(named(new QLabel(QStringLiteral("darken"), this), ID_DARKEN), row, 0);
  grid->addWidget(named(new QLabel(QStringLiteral("lighten"), this), ID_LIGHTEN), row++, 2);
  const std::pair<int, const char *> checks[] = {
      {ID_LANDSCAPE, "&Landscape"}, {ID_EXPOSURE, "Auto&Exposure"}, {ID_FEEDER, "AD&F"},
      {ID_INVERT, "&Invert"}, {ID_CAMERA, "&Digital Camera"}, {ID_FORCE_300, "Force as &300 dpi"}};
  // The six boxes fill two rows of three. The bars used rows 4 and 5 and the darken and lighten
  // labels row 6, so the boxes take rows 7 and 8. The buttons follow in rows 10 and 11, with row 9
  // left empty.
  int column = 0;
  for (const auto &c : checks) {
    grid->addWidget(named(new QCheckBox(QString::fromUtf8(c.second), this), c.first), row, column);
    if (++column == 3) {
      column = 0;
      ++row;
    }
  }
  ++row;
  auto *model = named(new QPushButton(QStringLiteral("Scanner &Model..."), this), ID_MODEL);
  auto *config = named(new QPushButton(QStringLiteral("&Config..."), this), ID_CONFIG);
  auto *buttons = new QDialogButtonBox(this);
  named(buttons->addButton(QDialogButtonBox::Ok), ID_OK);
  named(buttons->addButton(QDialogButtonBox::Cancel), ID_CANCEL);
  grid->addWidget(model, row, 0);
  grid->addWidget(config, row, 1);
  grid->addWidget(buttons, row + 1, 0, 1, 3);
  connect(buttons, &QDialogButtonBox::accepted, this, &ScanSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ScanSettingsDialog::reject);
  connect(model, &QPushButton::clicked, this, [this] { choose_model(); });
  connect(config, &QPushButton::clicked, this, [this] { choose_source(); });
  connect(papers, &QListWidget::currentRowChanged, this, [this] { paper_changed(); });
  connect(ctl<QCheckBox>(this, ID_EXPOSURE), &QCheckBox::toggled, this, [this] { show_exposure(); });
  // clicked comes only from the user, not from setChecked(), so refresh() can set the box without
  // a beep and putting the tick back does not run this again.
  connect(ctl<QCheckBox>(this, ID_FEEDER), &QCheckBox::clicked, this, [this](bool checked) {
    if (caps_.feeder_required && !checked) {
      message_beep(0);
      ctl<QCheckBox>(this, ID_FEEDER)->setChecked(true);
    }
  });
  config->hide();
  // Both lists are still empty, so this turns OK off until refresh() has filled them.
  update_ok();
}

ScanSettingsDialog::~ScanSettingsDialog() = default;

void ScanSettingsDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once, but the first filling must happen only once.
  if (!first_show_) return;
  first_show_ = false;
  // The zero timer lets the window appear before the scanner is asked, which may take a while.
  // With this as its context, the call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, this, [this] {
    setEnabled(false);
    refresh(1);
    setEnabled(true);
    // Set here and not in refresh(), so a later refresh after a change of scanner keeps the user's
    // tick.
    ctl<QCheckBox>(this, ID_LANDSCAPE)->setChecked(record_->landscape != 0);
    update_ok();
    // Without an available scanner the list of models opens straight away.
    if (!caps_.available) choose_model();
  });
}

// Reads the scanner's abilities again and rewrites the controls from caps_ and the record. Edits
// not yet confirmed are replaced, except the landscape tick.
int ScanSettingsDialog::refresh(int from_settings) {
  int result = scan_settings_refresh(caps_, record_, from_settings, nullptr);
  ctl<QLabel>(this, ID_NAME)->setText(QString::fromStdString(caps_.device_name));
  ctl<QPushButton>(this, ID_CONFIG)->setVisible(caps_.config_shown);
  struct Bar { int bar, value, label; bool shown; int32_t lo, hi, v; } bars[] = {
      {ID_BRIGHTNESS, ID_BRIGHTNESS_VALUE, ID_BRIGHTNESS_LABEL, caps_.brightness, caps_.brightness_min, caps_.brightness_max, caps_.brightness_value},
      {ID_CONTRAST, ID_CONTRAST_VALUE, ID_CONTRAST_LABEL, caps_.contrast, caps_.contrast_min, caps_.contrast_max, caps_.contrast_value}};
  for (const Bar &b : bars) {
    auto *slider = ctl<QSlider>(this, b.bar);
    // The range must come before the value, because a slider clamps its value to the range in
    // force.
    slider->setRange(b.lo, b.hi);
    // A range of 0 to 200 gives a page step of 10. A range of 0 to 10 would give 0, so it is
    // raised to 1.
    slider->setPageStep(std::max(1, (b.hi - b.lo) / 20));
    slider->setValue(b.v);
    ctl<QLabel>(this, b.value)->setText(QString::number(b.v));
    for (int id : {b.bar, b.value, b.label}) ctl<QWidget>(this, id)->setVisible(b.shown);
  }
  auto *exposure = ctl<QCheckBox>(this, ID_EXPOSURE);
  exposure->setText(QString::fromUtf8(caps_.auto_exposure_text));
  exposure->setVisible(caps_.auto_exposure);
  // Cleared when the scanner lacks automatic exposure, since show_exposure() reads the tick even
  // while the box is hidden.
  exposure->setChecked(caps_.auto_exposure && record_->auto_exposure);
  auto *feeder = ctl<QCheckBox>(this, ID_FEEDER);
  feeder->setVisible(caps_.feeder);
  feeder->setChecked(record_->use_feeder != 0);
  // Modes 2 and 3 pick grey and colour. Other values fall back to black and white.
  int type = record_->colour_mode == 2 ? ID_GREY : record_->colour_mode == 3 ? ID_COLOUR : ID_BLACK_WHITE;
  ctl<QRadioButton>(this, type)->setChecked(true);
  ctl<QCheckBox>(this, ID_CAMERA)->setChecked(record_->digital_camera != 0);
  ctl<QCheckBox>(this, ID_FORCE_300)->setChecked(record_->force_300_dpi != 0);
  auto *invert = ctl<QCheckBox>(this, ID_INVERT);
  invert->setVisible(caps_.invert_shown);
  invert->setChecked(caps_.invert_state == 1);
  auto *resolutions = ctl<QListWidget>(this, ID_RESOLUTIONS);
  resolutions->clear();
  for (int32_t dpi : caps_.resolutions) resolutions->addItem(QString::number(dpi));
  resolutions->setCurrentRow(caps_.resolution_selected);
  auto *papers = ctl<QListWidget>(this, ID_PAPERS);
  // Without the block, clearing the list and selecting a row would run paper_changed(), which
  // opens the scanner. The landscape box takes its state from caps_ below instead.
  papers->blockSignals(true);
  papers->clear();
  for (int32_t paper : caps_.paper_sizes) {
    char name[64];
    // The paper number is an offset into the texts, so paper 1 uses text 0x1551.
    papers->addItem(QString::fromUtf8(scanner_text(TEXT_PAPER_FIRST + static_cast<unsigned>(paper), name, sizeof name)));
  }
  papers->setCurrentRow(caps_.paper_selected);
  papers->blockSignals(false);
  ctl<QCheckBox>(this, ID_LANDSCAPE)->setEnabled(caps_.landscape_enabled);
  // The loop above showed the bars without regard to automatic exposure, so this must come after
  // it. The toggled signal alone is not enough, as it stays silent when the tick did not change.
  show_exposure();
  update_ok();
  return result;
}

// Completes the selections first, so afterwards OK depends only on an available scanner and on
// both lists having entries.
void ScanSettingsDialog::update_ok() {
  auto *resolutions = ctl<QListWidget>(this, ID_RESOLUTIONS);
  auto *papers = ctl<QListWidget>(this, ID_PAPERS);
  complete_list(resolutions);
  complete_list(papers);
  ctl<QPushButton>(this, ID_OK)->setEnabled(caps_.available && resolutions->currentRow() >= 0 && papers->currentRow() >= 0);
}

// A bar shows only if the scanner supports it and exposure is not automatic. Hiding its value
// label also makes accept() report that bar as not shown.
void ScanSettingsDialog::show_exposure() {
  bool automatic = ctl<QCheckBox>(this, ID_EXPOSURE)->isChecked();
  for (int id : {ID_BRIGHTNESS, ID_BRIGHTNESS_VALUE, ID_BRIGHTNESS_LABEL})
    ctl<QWidget>(this, id)->setVisible(caps_.brightness && !automatic);
  for (int id : {ID_CONTRAST, ID_CONTRAST_VALUE, ID_CONTRAST_LABEL})
    ctl<QWidget>(this, id)->setVisible(caps_.contrast && !automatic);
}

// The loaded module is released before another can be chosen. The refresh follows even after
// Cancel, because the module is no longer loaded and caps_ must match whatever the record names
// now.
void ScanSettingsDialog::choose_model() {
  scanner_module_unload();
  run_scanner_list_dialog(this, record_);
  refresh(1);
}

void ScanSettingsDialog::choose_source() {
  scanner_select_source(nullptr, record_->scanner_module, record_->scanner_device, 1);
  int32_t device = scanner_current_device();
  // A negative device means there is none to take over, so the record keeps its old one.
  if (device >= 0) record_->scanner_device = device;
  refresh(1);
}

// Asks the scanner itself whether the newly selected paper can be used in landscape, and enables
// the box accordingly. This opens and closes a session for each change of row.
void ScanSettingsDialog::paper_changed() {
  int row = ctl<QListWidget>(this, ID_PAPERS)->currentRow();
  // The row is -1 when nothing is selected, and it must be a valid index into caps_.paper_sizes.
  if (row < 0 || static_cast<size_t>(row) >= caps_.paper_sizes.size()) return;
  void *module = scanner_module_load(record_->scanner_module, record_->scanner_device, nullptr);
  ImageSource *source = module != nullptr ? scanner_session_open(module, nullptr) : nullptr;
  // The paper number is sent with bit 0x8000 set, so paper 9 goes out as 0x8009. A result of zero
  // or more enables landscape; without a source it is disabled.
  bool landscape = source != nullptr && source->ops->control(source, 7, caps_.paper_sizes[static_cast<size_t>(row)] | 0x8000) >= 0;
  if (source != nullptr) scanner_session_close(module, source);
  ctl<QCheckBox>(this, ID_LANDSCAPE)->setEnabled(landscape);
}

void ScanSettingsDialog::accept() {
  auto *resolutions = ctl<QListWidget>(this, ID_RESOLUTIONS);
  auto *papers = ctl<QListWidget>(this, ID_PAPERS);
  // The rows serve as indexes below, so a missing selection leaves the dialog open and the record
  // unchanged.
  if (resolutions->currentRow() < 0 || papers->currentRow() < 0) return;
  ScanSettingsChoice c{};
  c.image_type = ctl<QRadioButton>(this, ID_GREY)->isChecked() ? 2 : ctl<QRadioButton>(this, ID_COLOUR)->isChecked() ? 3 : 0;
  // Reads the number back from the item's text. refresh() must therefore keep writing plain
  // digits: with a unit added, toInt() would give 0.
  c.resolution = resolutions->currentItem()->text().toInt();
  // The list was filled in the order of paper_sizes, so the row is the index.
  c.paper_size = caps_.paper_sizes[static_cast<size_t>(papers->currentRow())];
  auto *invert = ctl<QCheckBox>(this, ID_INVERT);
  // isHidden() tells whether the control itself was hidden, whereas isVisible() would also depend
  // on its parent windows.
  c.invert_shown = !invert->isHidden();
  c.invert = invert->isChecked();
  c.digital_camera = ctl<QCheckBox>(this, ID_CAMERA)->isChecked();
  c.force_300_dpi = ctl<QCheckBox>(this, ID_FORCE_300)->isChecked();
  c.landscape = ctl<QCheckBox>(this, ID_LANDSCAPE)->isChecked();
  c.brightness_shown = !ctl<QWidget>(this, ID_BRIGHTNESS_VALUE)->isHidden();
  c.brightness = ctl<QSlider>(this, ID_BRIGHTNESS)->value();
  c.contrast_shown = !ctl<QWidget>(this, ID_CONTRAST_VALUE)->isHidden();
  c.contrast = ctl<QSlider>(this, ID_CONTRAST)->value();
  auto *exposure = ctl<QCheckBox>(this, ID_EXPOSURE);
  c.auto_exposure_shown = !exposure->isHidden();
  c.auto_exposure = exposure->isChecked();
  auto *feeder = ctl<QCheckBox>(this, ID_FEEDER);
  c.feeder_shown = !feeder->isHidden();
  c.feeder = feeder->isChecked();
  scan_settings_ok(record_, c);
  QDialog::accept();
}

// Also reached by Escape and by closing the window. Only the module name and device are put back,
// as the other controls reach the record through accept(). The module is then unloaded, so that a
// scanner that was merely tried does not stay loaded.
void ScanSettingsDialog::reject() {
  std::snprintf(record_->scanner_module, sizeof record_->scanner_module, "%s", saved_module_.c_str());
  record_->scanner_device = saved_device_;
  scanner_module_unload();
  QDialog::reject();
}

ScannerListDialog::ScannerListDialog(SettingsRecord *record, QWidget *parent) : QDialog(parent), record_(record) {
  setWindowTitle(QStringLiteral("Type"));
  auto *layout = new QVBoxLayout(this);
  auto *list = named(new QListWidget(this), ID_SCANNER_LIST);
  layout->addWidget(list);
  auto *buttons = new QDialogButtonBox(this);
  named(buttons->addButton(QDialogButtonBox::Ok), ID_OK);
  named(buttons->addButton(QDialogButtonBox::Cancel), ID_CANCEL);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &ScannerListDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ScannerListDialog::reject);
  // A double click counts as choosing the entry and pressing OK.
  connect(list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void ScannerListDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!first_show_) return;
  first_show_ = false;
  // fill() may decide to close the dialog at once. Called directly from here, accept() would come
  // before exec() has started its event loop, and the loop would then wait on a hidden dialog.
  QTimer::singleShot(0, this, [this] {
    if (fill()) accept();
  });
}

// Lists the scanners and selects the record's own. Returns 1 when the choice needs no user, which
// makes the caller accept straight away.
int ScannerListDialog::fill() {
  auto *list = ctl<QListWidget>(this, ID_SCANNER_LIST);
  list->clear();
  scanner_list_fill(list_);
  for (size_t i = 0; i < list_.size(); ++i) {
    list->addItem(QString::fromStdString(list_[i].text));
    // Both module and device must match, so another device of the same module is not taken for the
    // current one.
    if (list_[i].module == record_->scanner_module && list_[i].device == record_->scanner_device)
      list->setCurrentRow(static_cast<int>(i));
  }
  // A single scanner is chosen automatically only if read_scanner_settings() also returns
  // non-zero. With two entries, or a result of 0, the user decides.
  if (list_.size() == 1 && read_scanner_settings(nullptr, 0) != 0) {
    list->setCurrentRow(0);
    return 1;
  }
  return 0;
}

// The rows follow the order of list_, so the row is the index of the entry. Without a valid row
// the dialog stays open.
void ScannerListDialog::accept() {
  int row = ctl<QListWidget>(this, ID_SCANNER_LIST)->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= list_.size()) return;
  scanner_list_choose(record_, list_[static_cast<size_t>(row)]);
  QDialog::accept();
}

int run_scan_settings_dialog(QWidget *parent) {
  // Works directly on the current settings and not on a copy, so changes made while the dialog is
  // open are visible at once.
  ScanSettingsDialog dialog(current_settings(), parent);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

int run_scanner_list_dialog(QWidget *parent, SettingsRecord *record) {
  ScannerListDialog dialog(record, parent);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

int one_page_notice_dialog(PlatformWindow *owner, const char *text, const char *title, int *check) {
  // An owner that is not a valid window gives a dialog without a parent.
  QWidget *parent = platform_is_window(owner) ? static_cast<QWidget *>(owner->native) : nullptr;
  QDialog dialog(parent);
  dialog.setWindowTitle(QString::fromUtf8(title ? title : ""));
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(named(new QLabel(QString::fromUtf8(text ? text : ""), &dialog), 501));
  auto *box = named(new QCheckBox(QStringLiteral("Always show this message"), &dialog), ID_NOTICE_CHECK);
  // A null check pointer shows the box ticked, and its state is then not reported back.
  box->setChecked(check == nullptr || *check != 0);
  layout->addWidget(box);
  auto *buttons = new QDialogButtonBox(&dialog);
  auto *ok = named(buttons->addButton(QDialogButtonBox::Ok), ID_OK);
  named(buttons->addButton(QDialogButtonBox::Cancel), ID_CANCEL);
  ok->setFocus();
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  int answer = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  // The box is stored after Cancel too, so clearing it takes effect whichever button closes the
  // notice.
  if (check != nullptr) *check = box->isChecked() ? 1 : 0;
  return answer;
}

void install_scanner_dialogs() { set_one_page_notice_runner(one_page_notice_dialog); }
