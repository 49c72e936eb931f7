/*
 * ocr_wizard.cpp: the OCR wizard.
 *
 *   wizard_next_step, build_wizard_text
 *   WizardStepDialog   the common frame and the controls of each of the six steps; what each
 *                      step stores when it is left
 *   run_ocr_wizard, wizard_close, wizard_step_window, set_wizard_command_poster
 *   keep_rect_on_screen, keep_window_on_screen
 *
 * Notes
 *  1. The steps change the live settings directly; the wizard keeps a copy of the whole record
 *     from its start and puts it back on Cancel. What step 1 writes to the profile ("Wizard",
 *     "autoiswizard") is not part of the record and stays.
 *  2. A step's explanation is joined from several texts and then used as a format with the
 *     program caption; the texts may come from a message library, so the format goes through
 *     format_text, which takes its arguments typed and cannot be led to read others.
 *  3. Every step opens where the step before it was and at least as large, so the wizard stays
 *     in one place and keeps its size while the user goes from page to page.
 *  4. With image files as the source the scanner step is left out, and the steps after it show
 *     the picture of their place (the fourth step the third picture ...), so the marks under
 *     the picture count 1, 2, 3, 4, 5 without a gap.
 */
#include "app/shell/dialogs/ocr_wizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QRect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <vector>

#include "app/document/scanner_binding.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/shell/dialogs/scanner_dialogs.h"
#include "app/document/settings/settings.h"
#include "app/foundation/program.h"
#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/dialogs/language_dialogs.h"
#include "app/shell/pictures.h"
#include "app/shell/dialogs/settings_info_dialog.h"
#include "app/shell/dialogs/text_format_dialog.h"
#include "app/shell/shell.h"

using namespace dialogs;

namespace {

// ID_CHECK and ID_SCANNER share 5440 without a clash, because a step's dialog makes its own
// controls only: the check box belongs to step 1, the radio button to step 2. WIZARD_TEXT_CAPACITY
// counts the closing zero, so 499 bytes of text fit.
enum {
  WIZARD_TEXT_CAPACITY = 500, SCREEN_MARGIN = 10,
  ID_CHECK = 5440, ID_SCANNER = 5440, ID_FILES = 5441, ID_ORIENTATION = 5442, ID_DESKEW = 5443,
  ID_AUTOMATIC = 1345, ID_MODEL = 1290, ID_RESOLUTION = 1281, ID_PAPER = 1282,
  ID_BRIGHTNESS = 1283, ID_BRIGHTNESS_LABEL = 1352, ID_FORMAT = 1287, ID_MERGE = 1288,
  ID_LAYOUT_LABEL = 1355, ID_LAYOUT_MODE = 1289,
  TEXT_DPI = 5968, TEXT_OFF = 5971, TEXT_ON = 5972
};

// An inclusive range of text numbers: {6560, 6562} stands for three texts joined in order.
struct StepTexts {
  unsigned first, last;
};
// Indexed by step - 1, so a step outside 1 to 6 would read past the table.
const StepTexts kStepTexts[6] = {{6560, 6562}, {6565, 6567}, {6569, 6571},
                                 {6574, 6575}, {6578, 6579}, {6581, 6583}};

// Points at a dialog on the stack of run_ocr_wizard and does not own it. It is set only while a
// step is being shown and must be cleared before that dialog is destroyed, since wizard_close
// calls through it.
QDialog *g_step_window = nullptr;
// Receives the command that starts the work after the last step; replaceable through
// set_wizard_command_poster.
void (*g_poster)(int, intptr_t) = post_command;

class StepPicture : public QWidget {
 public:
  // The picture is stretched to this fixed size, whatever its own measures.
  explicit StepPicture(int step) : step_(step) { setFixedSize(180, 260); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    const std::string name = "wizard" + std::to_string(step_);
    const QImage image = quillora::shell::bitmap_resource(name.c_str());
    // A picture that cannot be had leaves the area empty; the step works without it.
    if (!image.isNull()) painter.drawImage(rect(), image);
  }

 private:
  int step_;
};

}  // namespace

// Works from its arguments alone. The loop in run_ocr_wizard goes on while the result is 1 to 6,
// so WIZARD_FINISH and WIZARD_CANCELLED must lie outside that range. A button other than Cancel
// and Back counts as going forward.
int wizard_next_step(int step, int button, int32_t input_source) {
  if (button == WIZARD_CANCEL) return WIZARD_CANCELLED;
  if (button == WIZARD_BACK) {
    switch (step) {
      case 1: return 1;  // Back is disabled in the first step
      // The way back mirrors the skip made going forward: with image files step 4 returns to 2,
      // with the scanner to 3.
      case 4:
        return input_source == SETTING_CHOICE_FIRST    ? 3
               : input_source == SETTING_CHOICE_SECOND ? 2
                                                       : 5;
      default: return step - 1;
    }
  }
  // The source was stored when step 2 was left, just before this call, so the skip follows the
  // choice the user has just made.
  if (step == 2 && button == WIZARD_NEXT && input_source == SETTING_CHOICE_SECOND) return 4;
  return step == 6 ? WIZARD_FINISH : step + 1;
}

std::string build_wizard_text(unsigned first, unsigned last) {
  std::string joined;
  for (unsigned id = first; id <= last; ++id) {
    const std::string part = text_of(id);
    // Cannot wrap below zero: joined never grows past 499 bytes, and the loop ends once it gets
    // there. With 480 bytes joined, the next text may add 19.
    const size_t room = WIZARD_TEXT_CAPACITY - 1 - joined.size();
    joined += part.substr(0, room);
    if (joined.size() >= WIZARD_TEXT_CAPACITY - 1) break;
  }
  // Note 2.
  char out[WIZARD_TEXT_CAPACITY];
  format_text(out, sizeof out, joined.c_str(), program_caption());
  return out;
}

/* ---- one step ---------------------------------------------------------------------------- */

WizardStepDialog::WizardStepDialog(int step, QWidget *parent) : QDialog(parent), step_(step) {
  setWindowTitle(qtext_of(6551));
  // Widgets and layouts put into this layout become children of the dialog, which deletes them;
  // hence the plain new below.
  auto *outer = new QHBoxLayout(this);
  // Note 4: the picture's marks count the user's place among the steps shown.
  const bool scanner_step_left_out = current_settings()->input_source == SETTING_CHOICE_SECOND;
  outer->addWidget(named(new StepPicture(step > 3 && scanner_step_left_out ? step - 1 : step), WIZARD_PICTURE));
  auto *right = new QVBoxLayout;
  outer->addLayout(right);
  auto *text = named(new QLabel(qtext(build_wizard_text(kStepTexts[step - 1].first,
                                                        kStepTexts[step - 1].last))),
                     WIZARD_TEXT);
  text->setWordWrap(true);
  right->addWidget(text);
  auto *controls = new QGridLayout;
  right->addLayout(controls);
  right->addStretch();
  SettingsRecord *s = current_settings();

  switch (step) {
    case 1: {
      auto *box = named(new QCheckBox(qtext_of(6544)), ID_CHECK);
      // The start-up choice comes from the wizard flags, not from the settings record, so putting
      // the record back on Cancel does not touch it.
      box->setChecked(wizard_flags().wizard_on_startup != 0);
      controls->addWidget(box, 0, 0);
      break;
    }
    case 2: {
      auto *scanner = named(new QRadioButton(qtext_of(6587)), ID_SCANNER);
      auto *files = named(new QRadioButton(qtext_of(6586)), ID_FILES);
      scanner->setChecked(s->input_source == SETTING_CHOICE_FIRST);
      // A source that is not the scanner shows as image files, so exactly one of the two buttons
      // starts checked; leaving the step then stores SETTING_CHOICE_SECOND.
      files->setChecked(s->input_source != SETTING_CHOICE_FIRST);
      controls->addWidget(scanner, 0, 0);
      controls->addWidget(files, 1, 0);
      controls->addWidget(named(new QLabel(qtext_of(5164)), ID_AUTOMATIC), 2, 0);
      auto *deskew = named(new QCheckBox(qtext_of(6655)), ID_DESKEW);
      auto *orientation = named(new QCheckBox(qtext_of(5160)), ID_ORIENTATION);
      deskew->setChecked(s->deskew != 0);
      orientation->setChecked(s->auto_orientation != 0);
      controls->addWidget(deskew, 3, 0);
      controls->addWidget(orientation, 4, 0);
      break;
    }
    case 3: {
      const unsigned labels[4] = {7012, 7014, 7015, 7016};
      const int label_ids[4] = {1349, 1350, 1351, ID_BRIGHTNESS_LABEL};
      const int value_ids[4] = {ID_MODEL, ID_RESOLUTION, ID_PAPER, ID_BRIGHTNESS};
      for (int i = 0; i < 4; ++i) {
        controls->addWidget(named(new QLabel(qtext_of(labels[i])), label_ids[i]), i, 0);
        // The model starts as "?" and keeps it until show_values finds a scanner name; the other
        // three values are filled in each time.
        controls->addWidget(named(new QLabel(i == 0 ? QStringLiteral("?") : QString()), value_ids[i]),
                            i, 1);
      }
      break;
    }
    case 4:
      controls->addWidget(named(new QComboBox, LANGUAGE_LIST), 0, 0);
      break;
    case 5: {
      const unsigned labels[2] = {7017, 7018};
      controls->addWidget(named(new QLabel(qtext_of(labels[0])), 1353), 0, 0);
      controls->addWidget(named(new QLabel, ID_FORMAT), 0, 1);
      controls->addWidget(named(new QLabel(qtext_of(labels[1])), 1354), 1, 0);
      controls->addWidget(named(new QLabel, ID_MERGE), 1, 1);
      // Left without text here because the label itself depends on the output format summary,
      // which show_values reads.
      controls->addWidget(named(new QLabel, ID_LAYOUT_LABEL), 2, 0);
      controls->addWidget(named(new QLabel, ID_LAYOUT_MODE), 2, 1);
      break;
    }
    default: break;
  }
  if (step == 3 || step == 5) {
    auto *change = named(new QPushButton(qtext_of(6548)), WIZARD_CHANGE);
    // Row 4 lies below the rows used by both steps: 0 to 3 in step 3, 0 to 2 in step 5.
    controls->addWidget(change, 4, 1);
    connect(change, &QPushButton::clicked, this, [this] { press(WIZARD_CHANGE); });
  }

  auto *buttons = new QHBoxLayout;
  right->addLayout(buttons);
  auto *back = named(new QPushButton(qtext_of(6549)), WIZARD_BACK);
  auto *next = named(new QPushButton(qtext_of(step == 6 ? 6550 : 6547)), WIZARD_NEXT);
  auto *cancel = named(new QPushButton(qtext_of(5641)), WIZARD_CANCEL);
  back->setEnabled(step != 1);
  next->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(back);
  buttons->addWidget(next);
  buttons->addWidget(cancel);
  connect(back, &QPushButton::clicked, this, [this] { press(WIZARD_BACK); });
  connect(next, &QPushButton::clicked, this, [this] { press(WIZARD_NEXT); });
  connect(cancel, &QPushButton::clicked, this, [this] { press(WIZARD_CANCEL); });
  // Must come after the controls are made, as it looks them up by their numbers, and before the
  // caller's adjustSize, so that the size allows for the filled-in values.
  show_values();
  next->setFocus();
}

// Run once when the step is built and again after Change, always from the live settings. Steps 1,
// 2 and 6 have nothing to refresh here.
void WizardStepDialog::show_values() {
  SettingsRecord *s = current_settings();
  if (step_ == 3) {
    std::string name;
    if (s->scanner_module[0] != '\0' && scanner_device_name(*s, &name)) {
      ctl<QLabel>(this, ID_MODEL)->setText(qtext(name));
    }
    ctl<QLabel>(this, ID_RESOLUTION)->setText(qtext(std::to_string(s->scan_resolution) + text_of(TEXT_DPI)));
    ctl<QLabel>(this, ID_PAPER)->setText(qtext(paper_size_text(s->paper_size)));
    // With the brightness left to the scanner there is no number to show, so the value is blank
    // and its label greyed.
    const bool shown = s->brightness != SCANNER_OWN_SETTING;
    ctl<QLabel>(this, ID_BRIGHTNESS)->setText(shown ? QString::number(s->brightness) : QString());
    ctl<QLabel>(this, ID_BRIGHTNESS_LABEL)->setEnabled(shown);
  } else if (step_ == 4) {
    auto *list = ctl<QComboBox>(this, LANGUAGE_LIST);
    list->clear();
    std::vector<LanguageItem> items;
    // This can change the settings: a language that is not in the list is replaced by the first
    // item. An empty list gives -1, which selects nothing.
    const int selected = list_recognition_languages(s, &items);
    for (const LanguageItem &item : items) list->addItem(qtext(item.name), item.number);
    list->setCurrentIndex(selected);
  } else if (step_ == 5) {
    const OutputSummary summary = fill_settings_info(s);
    ctl<QLabel>(this, ID_FORMAT)->setText(qtext(summary.format_name));
    ctl<QLabel>(this, ID_LAYOUT_LABEL)->setText(qtext(summary.layout_label));
    ctl<QLabel>(this, ID_LAYOUT_MODE)->setText(qtext(summary.layout_mode));
    ctl<QLabel>(this, ID_MERGE)->setText(qtext_of(s->paragraph_mode != 0 ? TEXT_ON : TEXT_OFF));
  }
}

/* What a step stores when a button leaves it; false keeps the step open. */
bool WizardStepDialog::leave(int button) {
  SettingsRecord *s = current_settings();
  switch (step_) {
    case 1:
      // Stored for Cancel as well as Next, since this case does not look at the button.
      wizard_flags().wizard_on_startup = ctl<QCheckBox>(this, ID_CHECK)->isChecked() ? 1 : 0;
      write_wizard_settings();
      update_menu_from_settings();
      return true;
    case 2:
      // Nothing needs storing on Cancel, because run_ocr_wizard puts the whole record back.
      if (button == WIZARD_CANCEL) return true;
      s->input_source = ctl<QRadioButton>(this, ID_SCANNER)->isChecked() ? SETTING_CHOICE_FIRST
                                                                        : SETTING_CHOICE_SECOND;
      s->auto_orientation = ctl<QCheckBox>(this, ID_ORIENTATION)->isChecked() ? 1 : 0;
      s->deskew = ctl<QCheckBox>(this, ID_DESKEW)->isChecked() ? 1 : 0;
      return true;
    case 4: {
      // Cancel must not reach the language check below: that could open the text format dialog,
      // and a refusal there would keep the wizard open.
      if (button == WIZARD_CANCEL) return true;
      auto *list = ctl<QComboBox>(this, LANGUAGE_LIST);
      if (list->currentIndex() < 0) return true;
      // Back applies the language just as Next does. When the current format does not suit it and
      // the text format dialog is not confirmed, the result is -1 and the step stays open.
      return apply_recognition_language(s, list->currentData().toInt(), nullptr) >= 0;
    }
    default:
      return true;
  }
}

// The one way out of a step: the buttons, reject() and wizard_close all end up here. Change opens
// a further dialog and keeps the step; the others store first and then close.
void WizardStepDialog::press(int button) {
  if (button == WIZARD_CHANGE) {
    if (step_ == 3) {
      run_scan_settings_dialog(this);
      scanner_module_unload();
    } else if (step_ == 5) {
      text_format_dialog(nullptr);
    }
    show_values();
    return;
  }
  if (button == WIZARD_BACK && step_ == 1) return;
  if (!leave(button)) return;
  // Back and Next both close with accept, so the dialog's result cannot tell them apart; the loop
  // reads this value instead.
  ended_ = button;
  if (button == WIZARD_CANCEL) {
    // The base class is named on purpose: a plain reject() would call press again without end.
    QDialog::reject();
  } else {
    QDialog::accept();
  }
}

// Qt also sends the Escape key and the window's close button here, so they store and end a step
// exactly as Cancel does.
void WizardStepDialog::reject() { press(WIZARD_CANCEL); }

/* ---- the run ----------------------------------------------------------------------------- */

extern "C" int run_ocr_wizard(PlatformWindow *owner) {
  wizard_flags().wizard_pending_start = 0;
  // Note 1.
  const SettingsRecord saved = *current_settings();
  int step = 1;
  QRect place;  // note 3
  while (step >= 1 && step <= 6) {
    WizardStepDialog dialog(step, dialog_parent(owner));
    g_step_window = &dialog;
    // Gives the step its natural size first, which is then widened to the previous one in each
    // direction: 400 x 300 after 420 x 280 becomes 420 x 300.
    dialog.adjustSize();
    // Not valid for the first step, which therefore opens at its default position.
    if (place.isValid()) {
      dialog.resize(dialog.size().expandedTo(place.size()));
      dialog.move(place.topLeft());
    }
    const int accepted = exec_dialog(WIZARD_FIRST_TEMPLATE + step - 1, &dialog);
    const int button = accepted == 1 ? dialog.ended_with() : WIZARD_CANCEL;
    // Taken while the dialog still exists. pos() and move() both count the window frame, size()
    // and resize() both leave it out, so the wizard does not creep from step to step.
    place = QRect(dialog.pos(), dialog.size());
    g_step_window = nullptr;
    step = wizard_next_step(step, button, current_settings()->input_source);
  }
  g_step_window = nullptr;
  if (step == WIZARD_FINISH) {
    update_menu_from_settings();
    // The changed settings stay in force, and the command is handed on only after the last dialog
    // has closed.
    g_poster(WIZARD_GO_COMMAND, -1);
    return 0;
  }
  *current_settings() = saved;
  // The language step may have refreshed the tool bar for a choice that has just been taken back.
  toolbar_update();
  return -1;
}

extern "C" void wizard_close(void) {
  wizard_flags().wizard_pending_start = 0;
  // Goes through the step's own reject(), so the loop sees Cancel and restores the settings. With
  // no step showing, only the pending start is dropped.
  if (g_step_window != nullptr) g_step_window->reject();
}

// Null when no step is showing; the pointer must not be kept beyond the step.
QDialog *wizard_step_window() { return g_step_window; }

void set_wizard_command_poster(void (*poster)(int command, intptr_t lparam)) {
  g_poster = poster != nullptr ? poster : post_command;
}

/* ---- keeping a window on the screen ------------------------------------------------------- */

int keep_rect_on_screen(int *x, int *y, int width, int height, int screen_width, int screen_height) {
  if (x == nullptr || y == nullptr) return 0;
  // Keeps at least 10 pixels within reach. On a screen 1920 wide, x = 1915 becomes 1910; a window
  // 400 wide at x = -395 shows only 5 pixels and moves to -390.
  if (*x > screen_width - SCREEN_MARGIN) {
    *x = screen_width - SCREEN_MARGIN;
  } else if (*x + width <= SCREEN_MARGIN - 1) {
    *x = SCREEN_MARGIN - width;
  } else if (*y > screen_height - SCREEN_MARGIN) {
    *y = screen_height - SCREEN_MARGIN;
  } else if (*y + height <= SCREEN_MARGIN - 1) {
    *y = SCREEN_MARGIN - height;
  } else {
    return 0;
  }
  return 1;
}

int keep_window_on_screen(QWidget *window) {
  if (window == nullptr) return 0;
  QScreen *screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return 0;
  // The frame is measured with its title bar, and move() below takes the frame's corner too, so
  // the corrected position can be passed on unchanged.
  const QRect frame = window->frameGeometry();
  int x = frame.x(), y = frame.y();
  if (!keep_rect_on_screen(&x, &y, frame.width(), frame.height(), screen->geometry().width(),
                           screen->geometry().height())) {
    return 0;
  }
  window->move(x, y);
  window->update();
  return 1;
}
