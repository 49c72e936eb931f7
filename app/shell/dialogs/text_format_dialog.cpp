/*
 * text_format_dialog.cpp: the text format model and dialog 173.
 *
 *   TextFormatModel    lists, normalisation shown, layout modes and options, OK and Cancel
 *   TextFormatDialog   controls bound to the model; the layout picture
 *   text_format_dialog
 *
 * Notes
 *  1. The dialog opens with the normalisation run twice, as the settings change with it: once
 *     on the settings alone, once to learn what the lists select and which mode is checked.
 *     The send-to table's match comes second and wins the mode when its code is in force.
 *  2. adjust_layout_mode_and_options moves a check off a mode the entry does not offer: from
 *     the third to the second, from the second to the first, and from a missing first to the
 *     second and on to the third; so an entry offering only the third mode ends there.
 */
#include "app/shell/dialogs/text_format_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/document/settings/settings.h"
#include "app/foundation/shell_services.h"
#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/pictures.h"

using namespace dialogs;

namespace {

// Turns the settings record into the choices of dialog 173 and writes the user's choice back. The
// model's constructor filters both output tables by language, normalises the record and derives
// selection, mode and options from it. Each click or new row changes the model, which reruns its
// mode and option rules; show_model then copies the whole model to the controls, with showing_
// holding off the signals this raises. After the constructor, the model writes the record only in
// ok() and cancel(). The dialog and its picture borrow the model, so it must outlive them.
OutputFormatCode mode_code(const OutputTableEntry &e, int mode) {
  return mode == TF_MODE_RECREATE ? e.code_recreate_source
         : mode == TF_MODE_RETAIN ? e.code_retain_formatting
                                  : e.code_body_text;
}

// Has to choose the same column as mode_code for each mode, or an entry's options would belong to
// another format code.
uint32_t mode_options(const OutputTableEntry &e, int mode) {
  return mode == TF_MODE_RECREATE ? e.options_recreate_source
         : mode == TF_MODE_RETAIN ? e.options_retain_formatting
                                  : e.options_body_text;
}

// The index k is shared by these two arrays, options_, option_enabled_, the field list in ok() and
// the dialog's option texts. Thumbnails and bookmarks must stay at 2 and 3, because the k < 2 test
// in adjust_layout_mode_and_options tells them apart by position.
const uint32_t option_bits[4] = {OUTPUT_OPTION_MERGE_LINES, OUTPUT_OPTION_GRAPHICS,
                                 OUTPUT_OPTION_THUMBNAILS, OUTPUT_OPTION_BOOKMARKS};
const int option_ids[4] = {TF_MERGE, TF_GRAPHICS, TF_THUMBNAILS, TF_BOOKMARKS};

}  // namespace

/* ---- model ------------------------------------------------------------------------------- */

OutputFormatCode TextFormatModel::allowed(OutputFormatCode code) const {
  // 0 stands for both no code in this mode and a code the language refuses, so callers need a
  // single test against 0.
  return format_allowed_for_language(code, record_->language) ? code : 0;
}

TextFormatModel::TextFormatModel(SettingsRecord *record) : record_(record) {
  // Taken before normalise_text_format may change the record; read later, these would make Cancel
  // restore the normalised codes.
  saved_format_ = record->output_format_code;
  saved_send_ = record->sendto_code;
  saved_file_ = record->file_code;
  options_[0] = record->paragraph_mode != 0;
  options_[1] = record->include_graphics != 0;
  options_[2] = record->pdf_thumbnails != 0;
  options_[3] = record->pdf_bookmarks != 0;
  // One allowed mode is enough to list an entry; enable_layout_modes disables its other modes once
  // it is selected.
  auto listed = [this](const OutputTableEntry &e) {
    return allowed(e.code_body_text) || allowed(e.code_retain_formatting) ||
           allowed(e.code_recreate_source);
  };
  // The vectors keep table indexes in list order, so a list row is a position in the vector and
  // must go through it to reach the table.
  for (int i = 0; i < OUTPUT_FILE_TABLE_COUNT; ++i) {
    if (listed(output_file_table[i])) file_entries_.push_back(i);
  }
  for (int i = 0; i < OUTPUT_SEND_TABLE_COUNT; ++i) {
    if (listed(output_send_table[i])) send_entries_.push_back(i);
  }
  // Note 1.
  normalise_text_format(record, nullptr);
  TextFormatView view{};
  normalise_text_format(record, &view);
  // Used as rows of the filtered lists, not as table indexes; a negative value means no selection.
  file_sel_ = view.file.selected;
  send_sel_ = view.send.selected;
  // A mode of 0 changes nothing, so without a match in either table mode_ keeps its initial
  // TF_MODE_BODY.
  if (view.file.mode != 0) mode_ = view.file.mode;
  if (view.send.mode != 0) mode_ = view.send.mode;
  send_to_ = view.send_to_checked != 0 && !send_entries_.empty();
  // A destination without entries cannot be in force, so an empty file list switches to send-to.
  // With both lists empty send_to_ stays false.
  if (file_entries_.empty() && !send_entries_.empty()) send_to_ = true;
  // Flag 0 keeps the option values read from the record; 1 would check the offered ones before the
  // user has done anything.
  enable_layout_modes(0);
}

std::vector<std::string> TextFormatModel::file_items() const {
  std::vector<std::string> items;
  for (int i : file_entries_) {
    const OutputTableEntry &e = output_file_table[i];
    std::string item = text_of(e.name_text);
    // The table's extension brings its own dot: ".rtf" gives " (*.rtf)".
    if (e.extension != nullptr) item += std::string(" (*") + e.extension + ")";
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> TextFormatModel::send_items() const {
  std::vector<std::string> items;
  for (int i : send_entries_) items.push_back(text_of(output_send_table[i].name_text));
  return items;
}

bool TextFormatModel::radio_enabled(bool send) const {
  return send ? !send_entries_.empty() : !file_entries_.empty();
}

void TextFormatModel::choose_destination(bool send) {
  // Refusing an empty destination leaves the old one in force; the dialog's next show_model puts
  // the radios back to match.
  if (!radio_enabled(send)) return;
  send_to_ = send;
  enable_layout_modes(1);
}

// Accepts -1, which Qt reports when no row is current; modes and options then stay as they were if
// that list is the destination. Selecting in the other list is remembered but does not change the
// destination.
void TextFormatModel::select(bool send, int index) {
  const int count = static_cast<int>(send ? send_entries_.size() : file_entries_.size());
  if (index < -1 || index >= count) return;
  (send ? send_sel_ : file_sel_) = index;
  enable_layout_modes(1);
}

// The mode need not be one the entry offers, as the adjustment moves it on. Passing 1 also checks
// offered options again, including one the user had unchecked.
void TextFormatModel::click_mode(int mode) {
  if (mode < TF_MODE_BODY || mode > TF_MODE_RECREATE) return;
  mode_ = mode;
  adjust_layout_mode_and_options(1);
}

const OutputTableEntry *TextFormatModel::selected_entry() const {
  if (send_to_) {
    return send_sel_ >= 0 ? &output_send_table[send_entries_[send_sel_]] : nullptr;
  }
  return file_sel_ >= 0 ? &output_file_table[file_entries_[file_sel_]] : nullptr;
}

void TextFormatModel::enable_layout_modes(int flag) {
  const OutputTableEntry *e = selected_entry();
  if (e == nullptr) return;
  for (int m = TF_MODE_BODY; m <= TF_MODE_RECREATE; ++m) {
    // The array index relies on the three mode ids being consecutive, 5569 to 5571.
    mode_enabled_[m - TF_MODE_BODY] = allowed(mode_code(*e, m)) != 0;
  }
  adjust_layout_mode_and_options(flag);
}

void TextFormatModel::adjust_layout_mode_and_options(int flag) {
  const OutputTableEntry *e = selected_entry();
  if (e == nullptr) return;
  // Note 2.
  const bool body = allowed(e->code_body_text) != 0;
  const bool retain = allowed(e->code_retain_formatting) != 0;
  const bool recreate = allowed(e->code_recreate_source) != 0;
  // The order matters: falling steps come first and the body test last, so that it catches a mode
  // that has just fallen. For an entry with only the third mode, a start at retain goes to body,
  // then retain, then recreate.
  if (!recreate && mode_ == TF_MODE_RECREATE) mode_ = TF_MODE_RETAIN;
  if (!retain && mode_ == TF_MODE_RETAIN) mode_ = TF_MODE_BODY;
  if (!body && mode_ == TF_MODE_BODY) {
    mode_ = TF_MODE_RETAIN;
    if (!retain) mode_ = TF_MODE_RECREATE;
  }
  const uint32_t bits = allowed(mode_code(*e, mode_)) != 0 ? mode_options(*e, mode_) : 0;
  for (int k = 0; k < 4; ++k) {
    option_enabled_[k] = (bits & option_bits[k]) != 0;
    // Thumbnails and bookmarks are checked only in the third mode, the first two options in
    // whichever mode offers them. An option that is not offered keeps its value in options_ for a
    // later entry.
    if (flag == 1 && option_enabled_[k] &&
        (k < 2 || mode_ == TF_MODE_RECREATE)) {
      options_[k] = true;
    }
  }
}

// Stores the selection of both lists, whichever is the destination, so the other list's choice is
// kept too.
void TextFormatModel::ok() {
  if (file_sel_ >= 0) {
    const OutputTableEntry &e = output_file_table[file_entries_[file_sel_]];
    record_->file_name_text = static_cast<int32_t>(e.name_text);
    record_->file_code = mode_code(e, mode_);
    if (!send_to_ && e.extension != nullptr) {
      set_output_extension(record_->output_file, sizeof record_->output_file, e.extension);
    }
  }
  if (send_sel_ >= 0) {
    const OutputTableEntry &e = output_send_table[send_entries_[send_sel_]];
    record_->sendto_name_text = static_cast<int32_t>(e.name_text);
    record_->sendto_code = mode_code(e, mode_);
  }
  // Must follow both blocks, since it copies the code they have just stored. With no row selected
  // in the chosen list, that list's earlier code is used.
  record_->output_format_code = send_to_ ? record_->sendto_code : record_->file_code;
  int32_t *flags[4] = {&record_->paragraph_mode, &record_->include_graphics,
                       &record_->pdf_thumbnails, &record_->pdf_bookmarks};
  for (int k = 0; k < 4; ++k) {
    // An option that is not offered leaves its field alone, so choosing ASCII does not clear the
    // stored PDF choices.
    if (option_enabled_[k]) *flags[k] = options_[k] ? 1 : 0;
  }
}

// Puts back all three codes or none. Option clicks need no undoing, because they stay in the model
// until ok().
void TextFormatModel::cancel() {
  if (!format_allowed_for_language(saved_format_, record_->language)) return;
  record_->output_format_code = saved_format_;
  record_->sendto_code = saved_send_;
  record_->file_code = saved_file_;
}

/* ---- dialog ------------------------------------------------------------------------------ */

namespace {

class LayoutPicture : public QWidget {
 public:
  explicit LayoutPicture(const TextFormatModel *model) : model_(model) {
    setMinimumSize(72, 90);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    const std::string name = "FMTOPT" + std::to_string(model_->picture());
    const QImage image = quillora::shell::bitmap_resource(name.c_str());
    // Scales the picture to the widget, which the layout may make larger than 72 by 90.
    if (!image.isNull()) painter.drawImage(rect(), image);  // nothing drawn when it is missing
  }

 private:
  const TextFormatModel *model_;
};

}  // namespace

TextFormatDialog::TextFormatDialog(TextFormatModel *model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(qtext_of(7077));
  auto *layout = new QVBoxLayout(this);

  auto *output = named(new QGroupBox(qtext_of(6464)), 1344);
  auto *out_grid = new QGridLayout(output);
  auto *send_radio = named(new QRadioButton(qtext_of(6592)), TF_SEND_RADIO);
  auto *file_radio = named(new QRadioButton(qtext_of(6466)), TF_FILE_RADIO);
  auto *send_list = named(new QListWidget, TF_SEND_LIST);
  auto *file_list = named(new QListWidget, TF_FILE_LIST);
  // Filled before the row signals are connected, so filling cannot reach the model.
  for (const std::string &item : model->send_items()) send_list->addItem(qtext(item));
  for (const std::string &item : model->file_items()) file_list->addItem(qtext(item));
  out_grid->addWidget(send_radio, 0, 0);
  out_grid->addWidget(send_list, 1, 0);
  out_grid->addWidget(file_radio, 0, 1);
  out_grid->addWidget(file_list, 1, 1);
  layout->addWidget(output);

  auto *modes = named(new QGroupBox(qtext_of(6467)), 1345);
  auto *mode_grid = new QGridLayout(modes);
  const unsigned mode_texts[3] = {6468, 6469, 6470};
  for (int m = 0; m < 3; ++m) {
    auto *radio = named(new QRadioButton(qtext_of(mode_texts[m])), TF_MODE_BODY + m);
    // Qt will not uncheck the checked button of an exclusive group, and show_model sets each radio
    // by itself. The click handler's show_model also checks a radio again that a second click has
    // unchecked.
    radio->setAutoExclusive(false);
    mode_grid->addWidget(radio, m, 0);
    // clicked is not raised by setChecked, so this needs no showing_ test, unlike the toggled and
    // currentRowChanged handlers.
    connect(radio, &QRadioButton::clicked, this, [this, m] {
      model_->click_mode(TF_MODE_BODY + m);
      show_model();
    });
  }
  mode_grid->addWidget(named(new LayoutPicture(model), TF_PICTURE), 0, 1, 3, 1);
  layout->addWidget(modes);

  auto *options = named(new QGroupBox(qtext_of(6471)), 1346);
  auto *option_layout = new QVBoxLayout(options);
  const unsigned option_texts[4] = {6472, 6473, 5165, 5166};
  for (int k = 0; k < 4; ++k) {
    auto *box = named(new QCheckBox(qtext_of(option_texts[k])), option_ids[k]);
    option_layout->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
      // show_model shows an option that is not offered as unchecked; without this test that false
      // would overwrite the value kept in the model.
      if (!showing_) model_->set_option(k, on);
    });
  }
  layout->addWidget(options);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  named(buttons->button(QDialogButtonBox::Ok), 1)->setText(qtext_of(7078));
  named(buttons->button(QDialogButtonBox::Cancel), 2)->setText(qtext_of(7079));
  layout->addWidget(buttons);
  // accept is virtual, so this reaches the override that runs ok() first.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  send_radio->setAutoExclusive(false);
  file_radio->setAutoExclusive(false);
  connect(send_radio, &QRadioButton::clicked, this, [this] {
    model_->choose_destination(true);
    show_model();
  });
  connect(file_radio, &QRadioButton::clicked, this, [this] {
    model_->choose_destination(false);
    show_model();
  });
  connect(send_list, &QListWidget::currentRowChanged, this, [this](int row) {
    // setCurrentRow in show_model raises this signal too. Passing it on would call select(), which
    // checks offered options, and so override the record's values as the dialog opens.
    if (showing_) return;
    model_->select(true, row);
    show_model();
  });
  connect(file_list, &QListWidget::currentRowChanged, this, [this](int row) {
    if (showing_) return;
    model_->select(false, row);
    show_model();
  });
  // Comes last because show_model looks up the controls by id and needs them all to exist.
  show_model();
}

void TextFormatDialog::show_model() {
  showing_ = true;
  const bool send = model_->send_to();
  auto *send_radio = ctl<QRadioButton>(this, TF_SEND_RADIO);
  auto *file_radio = ctl<QRadioButton>(this, TF_FILE_RADIO);
  send_radio->setChecked(send);
  file_radio->setChecked(!send);
  send_radio->setEnabled(model_->radio_enabled(true));
  file_radio->setEnabled(model_->radio_enabled(false));
  ctl<QListWidget>(this, TF_SEND_LIST)->setEnabled(send);
  ctl<QListWidget>(this, TF_FILE_LIST)->setEnabled(!send);
  ctl<QListWidget>(this, TF_SEND_LIST)->setCurrentRow(model_->send_selected());
  ctl<QListWidget>(this, TF_FILE_LIST)->setCurrentRow(model_->file_selected());
  for (int m = TF_MODE_BODY; m <= TF_MODE_RECREATE; ++m) {
    auto *radio = ctl<QRadioButton>(this, m);
    radio->setEnabled(model_->mode_enabled(m));
    radio->setChecked(model_->mode() == m);
  }
  for (int k = 0; k < 4; ++k) {
    auto *box = ctl<QCheckBox>(this, option_ids[k]);
    box->setEnabled(model_->option_enabled(k));
    // Shows only what is in effect; option(k) may still be true behind a disabled, unchecked box.
    box->setChecked(model_->option_enabled(k) && model_->option(k));
  }
  ctl<QWidget>(this, TF_PICTURE)->update();
  showing_ = false;
}

void TextFormatDialog::accept() {
  model_->ok();
  QDialog::accept();
}

// Leaves the record alone; text_format_dialog calls cancel() for every result other than 1.
void TextFormatDialog::reject() { QDialog::reject(); }

int text_format_dialog(PlatformWindow *owner) {
  // Declared before the dialog and so destroyed after it, which keeps the dialog's model pointer
  // valid.
  TextFormatModel model(current_settings());
  TextFormatDialog dialog(&model, dialog_parent(owner));
  const int result = exec_dialog(TF_TEMPLATE, &dialog);
  if (result != 1) model.cancel();
  // Runs after Cancel as well, since opening the dialog may already have normalised the format in
  // the record.
  update_ocr_commands(1);
  return result;
}
