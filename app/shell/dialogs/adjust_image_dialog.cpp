/*
 * adjust_image_dialog.cpp: the image adjustment model and dialog 190.
 *
 *   AdjustImageModel    enable states, despeckle texts, Apply, OK, Cancel
 *   AdjustImageDialog   the controls bound to the model
 *   adjust_image_dialog
 *
 * Notes
 *  1. Each Apply rebuilds the working raster from the page's acquired image, so Apply steps do
 *     not add up; only OK writes the values and the working image back to the page, and Cancel
 *     loads the working image from the page's file as it was before the dialog.
 *  2. The slider's upper end is the profile key "max_despeckle" (20 when absent); a value
 *     below 0 counts as 0.
 */
#include "app/shell/dialogs/adjust_image_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/document/document_state.h"
#include "app/document/page_analysis.h"
#include "app/document/page_dot_removal.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/working_image.h"
#include "app/foundation/help.h"
#include "app/foundation/program.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/shell/dialogs/dialog_support.h"

using namespace dialogs;

namespace {
// Lets the user try other black and white conversion settings on one page, then keep or drop them.
// Control signals call the model's setters, which store a value and raise changed_; show_states()
// then reads the model back into the controls. apply() sends the pending values to
// despeckle_page() but leaves the page record's settings alone, while ok() applies what is pending
// and stores the values. The model must be valid() before a dialog is built on it, because page()
// indexes the page list without a check.
enum {
  TEXT_CAPTION = 0x1406, TEXT_APPLY = 0x1407, TEXT_SMOOTHING = 0x1408, TEXT_MANUAL = 0x1409,
  TEXT_DESPECKLE_OFF = 0x140A, TEXT_HELP = 0x140B, TEXT_AUTOMATIC = 0x140C,
  TEXT_DESPECKLE = 0x140E, TEXT_DESPECKLE_WARNING = 0x140F, TEXT_BRIGHTNESS = 0x1B99,
  TEXT_LIGHTEN = 0x1BA3, TEXT_DARKEN = 0x1B93, TEXT_OK = 0x1BB1, TEXT_CANCEL = 0x1BB2,
  HELP_TOPIC_ADJUST = 104, WARNING_ABOVE = 2
};
}  // namespace

/* ---- model ------------------------------------------------------------------------------- */

AdjustImageModel::AdjustImageModel(int32_t page) {
  // Returning here leaves page_ at -1, so valid() is false; a page() call on such a model would
  // index the list at -1.
  if (page < 0 || page >= document_state().page_list.page_count || document_state().page_list.pages == nullptr) return;
  page_ = page;
  max_despeckle_ = std::max(0, app_profile_int("max_despeckle", ADJUST_MAX_DESPECKLE_DEFAULT));
  const PageRecord &p = document_state().page_list.pages[page];
  smoothing_ = !p.camera_enlarged && p.colour_smoothing != 0;
  // A stored -1 means automatic. The slider then starts from the default 127; otherwise the stored
  // value is brought into 10..245, so 5 opens as 10 and 300 as 245.
  automatic_ = p.adjust_threshold == -1;
  threshold_ = automatic_ ? ADJUST_THRESHOLD_DEFAULT
                          : std::clamp<int32_t>(p.adjust_threshold, ADJUST_THRESHOLD_LOW,
                                                ADJUST_THRESHOLD_HIGH);
  // A stored 30 with an upper end of 20 opens as 20, and OK then writes 20 to the page.
  size_ = std::clamp<int32_t>(p.despeckle_size, 0, max_despeckle_);
}

// Class 0 is a page acquired black and white, with no colour to smooth; a camera-enlarged page is
// converted with smoothing 0 whatever the box says, so its box is disabled too.
bool AdjustImageModel::smoothing_enabled() const {
  return page().colour_class != 0 && !page().camera_enlarged;
}
bool AdjustImageModel::brightness_enabled() const { return page().colour_class != 0; }
bool AdjustImageModel::threshold_enabled() const { return brightness_enabled() && !automatic_; }

std::string AdjustImageModel::despeckle_title() const {
  return size_ == 0 ? text_of(TEXT_DESPECKLE_OFF) : formatted(text_of(TEXT_DESPECKLE), size_);
}

std::string AdjustImageModel::despeckle_warning() const {
  // Sizes 0 to 2 give an empty text; 3 is the first that warns.
  return size_ > WARNING_ABOVE ? text_of(TEXT_DESPECKLE_WARNING) : std::string();
}

void AdjustImageModel::set_size(int32_t size) {
  size_ = std::clamp<int32_t>(size, 0, max_despeckle_);
  changed_ = true;
}
void AdjustImageModel::set_smoothing(bool on) {
  smoothing_ = on;
  changed_ = true;
}
// threshold_ is left as it is, so going to automatic and back to manual brings the earlier value
// back.
void AdjustImageModel::set_automatic(bool automatic) {
  automatic_ = automatic;
  changed_ = true;
}
void AdjustImageModel::set_threshold(int32_t threshold) {
  threshold_ = std::clamp<int32_t>(threshold, ADJUST_THRESHOLD_LOW, ADJUST_THRESHOLD_HIGH);
  changed_ = true;
}

void AdjustImageModel::apply() {
  // changed_ starts as true, so the first apply() runs even when no control was touched, and OK on
  // a freshly opened dialog does a conversion too.
  if (!changed_) return;
  // Note 1.
  despeckle_page(size_, page().camera_enlarged ? 0 : (smoothing_ ? 1 : 0),
                 automatic_ ? -1 : threshold_);  // a failure is reported where it happens
  view_invalidate();
  // Lets OK straight after Apply skip a second, identical run, and greys the Apply button at the
  // next show_states().
  changed_ = false;
}

void AdjustImageModel::ok() {
  // Must come first: the working image saved below has to match the values written to the page.
  apply();
  PageRecord &p = page();
  p.despeckle_size = size_;
  // A camera-enlarged page keeps its stored smoothing value, since its box opens unchecked
  // whatever was stored.
  if (!p.camera_enlarged) p.colour_smoothing = smoothing_ ? 1 : 0;
  p.adjust_threshold = automatic_ ? -1 : threshold_;
  save_working_image();
  page_free_gdi_bitmap(page_);
  p.image_saved = 0;
  if (p.colour_class == 0) {
    // A page acquired black and white shows its working image: the bitmap follows it.
    char name[TEMP_NAME_CAPACITY];
    // On a negative result p.bitmap is left as it is, rather than freed with no file name to load
    // a replacement from.
    if (temp_name_working(name, page_) >= 0) {
      bitmap_free_image(&p.bitmap);
      image_load(name, &p.bitmap, 0, BITMAP_ORDER_TOP_DOWN, nullptr);
    }
  }
  view_invalidate();
  update_menu_from_settings();
}

void AdjustImageModel::cancel() {
  load_working_image(page_);
  // Follows the reload, so that an analysis run again for a page in the find state works on the
  // restored image and not on the adjusted one.
  page().zones_found = 0;
  if (page().zone_state == ZONE_STATE_FIND) analyse_page(1, 0);
  view_invalidate();
}

/* ---- dialog ------------------------------------------------------------------------------ */

AdjustImageDialog::AdjustImageDialog(AdjustImageModel *model, QWidget *parent)
    : QDialog(parent), model_(model) {
  char caption[200];
  if (load_text(TEXT_CAPTION, 0, caption, sizeof caption) == nullptr) caption[0] = '\0';
  cut_at_tab(caption);
  cut_at_dots(caption);
  strip_accelerator(caption);
  setWindowTitle(QString::fromUtf8(caption));
  auto *layout = new QVBoxLayout(this);

  auto *smoothing = named(new QCheckBox(qtext_of(TEXT_SMOOTHING)), ADJUST_SMOOTHING);
  smoothing->setChecked(model->smoothing());
  layout->addWidget(smoothing);

  auto *brightness = named(new QGroupBox(qtext_of(TEXT_BRIGHTNESS)), ADJUST_BRIGHTNESS);
  auto *bgrid = new QGridLayout(brightness);
  auto *automatic = named(new QRadioButton(qtext_of(TEXT_AUTOMATIC)), ADJUST_AUTOMATIC);
  auto *manual = named(new QRadioButton(qtext_of(TEXT_MANUAL)), ADJUST_MANUAL);
  automatic->setChecked(model->automatic());
  manual->setChecked(!model->automatic());
  auto *threshold = named(new QSlider(Qt::Horizontal), ADJUST_THRESHOLD);
  // The range goes in before the value: a new QSlider spans 0 to 99 and would cut the default 127
  // down to 99.
  threshold->setRange(ADJUST_THRESHOLD_LOW, ADJUST_THRESHOLD_HIGH);
  threshold->setValue(model->threshold());
  auto *value = named(new QLabel(QString::number(model->threshold())), ADJUST_THRESHOLD_VALUE);
  bgrid->addWidget(automatic, 0, 0);
  bgrid->addWidget(manual, 0, 1);
  bgrid->addWidget(threshold, 1, 0, 1, 2);
  bgrid->addWidget(value, 1, 2);
  bgrid->addWidget(named(new QLabel(qtext_of(TEXT_LIGHTEN)), ADJUST_LIGHTEN), 2, 0);
  bgrid->addWidget(named(new QLabel(qtext_of(TEXT_DARKEN)), ADJUST_DARKEN), 2, 1);
  layout->addWidget(brightness);

  auto *despeckle = named(new QGroupBox(qtext(model->despeckle_title())), ADJUST_DESPECKLE_TITLE);
  auto *dgrid = new QGridLayout(despeckle);
  auto *size = named(new QSlider(Qt::Horizontal), ADJUST_DESPECKLE);
  size->setRange(0, model->max_despeckle());
  size->setValue(model->size());
  dgrid->addWidget(named(new QLabel(QStringLiteral("0")), ADJUST_DESPECKLE_MIN), 0, 0);
  dgrid->addWidget(size, 0, 1);
  dgrid->addWidget(named(new QLabel(QString::number(model->max_despeckle())), ADJUST_DESPECKLE_MAX), 0, 2);
  auto *warning = named(new QLabel(qtext(model->despeckle_warning())), ADJUST_WARNING);
  warning->setWordWrap(true);
  dgrid->addWidget(warning, 1, 0, 1, 3);
  layout->addWidget(despeckle);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  named(buttons->button(QDialogButtonBox::Ok), 1)->setText(qtext_of(TEXT_OK));
  named(buttons->button(QDialogButtonBox::Cancel), 2)->setText(qtext_of(TEXT_CANCEL));
  auto *apply = named(buttons->addButton(qtext_of(TEXT_APPLY), QDialogButtonBox::ApplyRole), ADJUST_APPLY);
  auto *help = named(buttons->addButton(qtext_of(TEXT_HELP), QDialogButtonBox::HelpRole), ADJUST_HELP);
  layout->addWidget(buttons);
  // accept() and reject() are virtual, so these connections reach the overrides below and with
  // them ok() and cancel(). The Apply and Help roles emit neither signal, which keeps the dialog
  // open.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Connected after the initial values are set, so filling the controls does not call the setters.
  connect(smoothing, &QCheckBox::toggled, this, [this](bool on) {
    model_->set_smoothing(on);
    show_states();
  });
  // One connection serves both radios: they share a parent and exclude each other, so choosing
  // manual toggles this one off.
  connect(automatic, &QRadioButton::toggled, this, [this](bool on) {
    model_->set_automatic(on);
    show_states();
  });
  connect(threshold, &QSlider::valueChanged, this, [this](int v) {
    model_->set_threshold(v);
    show_states();
  });
  connect(size, &QSlider::valueChanged, this, [this](int v) {
    model_->set_size(v);
    show_states();
  });
  connect(apply, &QPushButton::clicked, this, [this] {
    model_->apply();
    show_states();
  });
  connect(help, &QPushButton::clicked, this, [] { show_help(nullptr, HELP_TOPIC_ADJUST); });
  show_states();
  apply->setFocus();
}

// Finds each control by the ID given through named(); ctl() returns null for an ID no control
// carries, so an ID added here needs a control named in the constructor.
void AdjustImageDialog::show_states() {
  ctl<QWidget>(this, ADJUST_SMOOTHING)->setEnabled(model_->smoothing_enabled());
  for (int id : {ADJUST_BRIGHTNESS, ADJUST_AUTOMATIC, ADJUST_MANUAL}) {
    ctl<QWidget>(this, id)->setEnabled(model_->brightness_enabled());
  }
  for (int id : {ADJUST_THRESHOLD, ADJUST_LIGHTEN, ADJUST_DARKEN, ADJUST_THRESHOLD_VALUE}) {
    ctl<QWidget>(this, id)->setEnabled(model_->threshold_enabled());
  }
  ctl<QLabel>(this, ADJUST_THRESHOLD_VALUE)->setText(QString::number(model_->threshold()));
  ctl<QGroupBox>(this, ADJUST_DESPECKLE_TITLE)->setTitle(qtext(model_->despeckle_title()));
  ctl<QLabel>(this, ADJUST_WARNING)->setText(qtext(model_->despeckle_warning()));
  ctl<QWidget>(this, ADJUST_APPLY)->setEnabled(model_->changed());
}

void AdjustImageDialog::accept() {
  model_->ok();
  QDialog::accept();
}

// Escape and the window's close button also arrive here in Qt, so they restore the image as the
// Cancel button does.
void AdjustImageDialog::reject() {
  model_->cancel();
  QDialog::reject();
}

extern "C" int adjust_image_dialog(PlatformWindow *owner) {
  AdjustImageModel model(document_state().page_list.current_page);
  if (!model.valid()) return 0;
  // Declared after the model, so the dialog with its raw model_ pointer is destroyed first.
  AdjustImageDialog dialog(&model, dialog_parent(owner));
  return exec_dialog(ADJUST_TEMPLATE, &dialog);
}
