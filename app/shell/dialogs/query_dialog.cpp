/*
 * query_dialog.cpp: the query model, the digit validator and the query dialog.
 *
 *   QueryModel       items and fields of a request, OK's rule, the answers
 *   DigitValidator   digits only, a beep for anything else
 *   QueryDialog      radio or check buttons in rows of three, edit fields in two columns with
 *                    their separators, or the three date fields
 *   query_dialog
 */
#include "app/shell/dialogs/query_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>

#include "app/foundation/message_box.h"
#include "app/shell/dialogs/dialog_support.h"

using namespace dialogs;

namespace {
// Asks the user for a choice, texts, numbers or a date, and returns the answers in the same caller
// buffers that supplied the labels or initial texts. query_dialog packs its arguments into a
// request, QueryModel checks it, and QueryDialog builds its controls from the model. Clicks reach
// the model at once, while edit fields are read only when the dialog closes. Cancel stores answers
// just as OK does, so only the return value tells the two apart.
enum { TEMPLATE_ONE_CHOICE = 104, TEMPLATE_CHOICES = 105, TEMPLATE_FIELDS = 106, TEMPLATE_DATE = 117 };
}

/* ---- model ------------------------------------------------------------------------------- */

QueryModel::QueryModel(const QueryRequest &request) : request_(request) {
  const int t = request.type;
  // A type outside the known five gives a maximum of 0 and so an invalid request. A date has three
  // fields whatever count the caller passed.
  int max = t == QUERY_ONE_CHOICE || t == QUERY_CHOICES ? QUERY_MAX_CHOICES
            : t == QUERY_TEXTS || t == QUERY_NUMBERS    ? QUERY_MAX_FIELDS
            : t == QUERY_DATE                           ? QUERY_DATE_FIELDS
                                                        : 0;
  count_ = t == QUERY_DATE ? QUERY_DATE_FIELDS : request.count;
  // Choices need no limits array, but the field types do, because write_answers() relies on the
  // limits to stay inside the buffers.
  valid_ = max > 0 && count_ > 0 && count_ <= max && request.values != nullptr &&
           (t <= QUERY_CHOICES || request.limits != nullptr);
  if (!valid_) return;
  for (int i = 0; i < count_; ++i) {
    // A null buffer makes the request invalid before the vectors are sized. count_ may then be
    // positive while checked_ and fields_ are empty, so the other methods may only be used once
    // valid() is true.
    if (request.values[i] == nullptr) valid_ = false;
  }
  if (!valid_) return;
  checked_.assign(count_, false);
  fields_.resize(count_);
  if (t >= QUERY_TEXTS) {
    for (int i = 0; i < count_; ++i) set_field(i, request.values[i]);
  }
}

int QueryModel::template_id() const {
  switch (request_.type) {
    case QUERY_ONE_CHOICE: return TEMPLATE_ONE_CHOICE;
    case QUERY_CHOICES: return TEMPLATE_CHOICES;
    case QUERY_DATE: return TEMPLATE_DATE;
    default: return TEMPLATE_FIELDS;
  }
}

// One choice sets item i and clears the rest, so clicking the chosen item again keeps it chosen.
// With several choices the click toggles item i alone.
void QueryModel::click(int i) {
  if (i < 0 || i >= count_) return;
  if (request_.type == QUERY_ONE_CHOICE) {
    for (int k = 0; k < count_; ++k) checked_[k] = k == i;
  } else {
    checked_[i] = !checked_[i];
  }
}

// Choices need at least one checked item. Field types may be confirmed with empty fields.
bool QueryModel::ok_enabled() const {
  if (request_.type > QUERY_CHOICES) return true;
  for (bool c : checked_) {
    if (c) return true;
  }
  return false;
}

int QueryModel::limit(int i) const {
  return request_.limits != nullptr && request_.limits[i] > 0 ? request_.limits[i] : 0;
}

// The cut counts bytes, not letters: with a limit of 4, "12345" is kept as "1234". A limit of zero
// or less leaves the field empty.
void QueryModel::set_field(int i, const std::string &text) {
  if (i < 0 || i >= count_) return;
  fields_[i] = text.substr(0, static_cast<size_t>(limit(i)));
}

void QueryModel::write_answers() const {
  for (int i = 0; i < count_; ++i) {
    char *out = request_.values[i];
    if (request_.type <= QUERY_CHOICES) {
      // Replaces the item's label with its answer, so a choice buffer needs room for two bytes and
      // its label is gone afterwards.
      std::strcpy(out, checked_[i] ? "1" : "0");
    } else {
      // The caller's buffer holds limits[i] characters and the terminating zero.
      std::memcpy(out, fields_[i].data(), fields_[i].size());
      out[fields_[i].size()] = '\0';
    }
  }
}

/* ---- digits ------------------------------------------------------------------------------ */

QValidator::State DigitValidator::validate(QString &input, int &pos) const {
  QString digits;
  bool dropped = false;
  for (int i = 0; i < input.size(); ++i) {
    const QChar c = input[i];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      digits += c;
    } else {
      dropped = true;
      if (i < pos) --pos;
    }
  }
  if (dropped) {
    input = digits;
    message_beep(0);
  }
  return Acceptable;
}

/* ---- dialog ------------------------------------------------------------------------------ */

QueryDialog::QueryDialog(QueryModel *model, QWidget *parent) : QDialog(parent), model_(model) {
  const QueryRequest &r = model->request();
  setWindowTitle(qtext(r.title));
  auto *layout = new QVBoxLayout(this);
  auto *prompt = named(new QLabel(qtext(r.prompt)), QUERY_PROMPT);
  prompt->setWordWrap(true);
  layout->addWidget(prompt);
  auto *grid = new QGridLayout;
  layout->addLayout(grid);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QPushButton *ok = named(buttons->button(QDialogButtonBox::Ok), 1);
  QPushButton *cancel = named(buttons->button(QDialogButtonBox::Cancel), 2);
  ok->setText(qtext_of(0x1BB1));
  cancel->setText(qtext_of(0x1BB2));
  // This compares the whole flags value and does not test a bit. Hiding the button does not stop
  // Escape, which still reaches reject().
  if (r.flags == QUERY_NO_CANCEL) cancel->hide();

  if (r.type <= QUERY_CHOICES) {
    // No item starts out checked, so OK stays off until the first click.
    ok->setEnabled(false);
    for (int i = 0; i < model->count(); ++i) {
      QAbstractButton *b = r.type == QUERY_ONE_CHOICE
                               ? static_cast<QAbstractButton *>(new QRadioButton)
                               : static_cast<QAbstractButton *>(new QCheckBox);
      named(b, QUERY_FIRST_CHOICE + i)->setText(QString::fromUtf8(r.values[i]));
      // Qt refuses to uncheck the checked button of an auto-exclusive group, which would defeat
      // the loop below that copies the model's state. The model alone keeps the choice single.
      if (r.type == QUERY_ONE_CHOICE) b->setAutoExclusive(false);
      // Item 7, for example, lands in row 2, column 1.
      grid->addWidget(b, i / 3, i % 3);
      connect(b, &QAbstractButton::clicked, this, [this, ok, i] {
        model_->click(i);
        // Qt has already toggled the clicked button, so each button is set again from the model.
        // setChecked() does not emit clicked, so this cannot call itself.
        for (int k = 0; k < model_->count(); ++k) {
          ctl<QAbstractButton>(this, QUERY_FIRST_CHOICE + k)->setChecked(model_->checked(k));
        }
        ok->setEnabled(model_->ok_enabled());
      });
    }
  } else {
    const bool date = r.type == QUERY_DATE;
    const bool digits = r.type != QUERY_TEXTS;
    static const char *const date_labels[] = {"Year:", "Month:", "Day"};
    for (int i = 0; i < model->count(); ++i) {
      auto *edit = named(new QLineEdit(qtext(model->field(i))),
                         (date ? QUERY_YEAR : QUERY_FIRST_FIELD) + i);
      if (model->limit(i) > 0) edit->setMaxLength(model->limit(i));
      if (digits) edit->setValidator(new DigitValidator(edit));
      if (date) {
        grid->addWidget(new QLabel(QString::fromLatin1(date_labels[i])), i, 0);
        grid->addWidget(edit, i, 1);
      } else {
        // Fields take columns 0 and 2, separators 1 and 3. Field 3 sits in row 1, column 2, and
        // the separator after field 1 in row 0, column 3. The last field has none.
        grid->addWidget(edit, i / 2, (i % 2) * 2);
        if (i + 1 < model->count()) {
          grid->addWidget(named(new QLabel(qtext(r.separator)), QUERY_FIRST_SEPARATOR + i), i / 2,
                          (i % 2) * 2 + 1);
        }
      }
      if (i == 0) edit->setFocus();
    }
  }
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Choices return early because the click handler has kept the model up to date.
void QueryDialog::take_fields() {
  if (model_->request().type <= QUERY_CHOICES) return;
  const int first = model_->request().type == QUERY_DATE ? QUERY_YEAR : QUERY_FIRST_FIELD;
  for (int i = 0; i < model_->count(); ++i) {
    model_->set_field(i, ctl<QLineEdit>(this, first + i)->text().toStdString());
  }
}

// The fields must reach the model before write_answers() copies them out.
void QueryDialog::accept() {
  take_fields();
  model_->write_answers();
  QDialog::accept();
}

void QueryDialog::reject() {
  take_fields();
  model_->write_answers();
  QDialog::reject();
}

int query_dialog(PlatformWindow *owner, const char *title, const char *prompt, uint32_t flags,
                 int type, int count, const char *separator, char **values, const int *limits) {
  QueryRequest request;
  request.title = title != nullptr ? title : "";
  request.prompt = prompt != nullptr ? prompt : "";
  request.flags = flags;
  request.type = type;
  request.count = count;
  request.separator = separator != nullptr ? separator : "";
  request.values = values;
  request.limits = limits;
  QueryModel model(request);
  // A bad request returns the same 0 as Cancel, but leaves the caller's buffers untouched.
  if (!model.valid()) return 0;
  QueryDialog dialog(&model, dialog_parent(owner));
  const int result = exec_dialog(model.template_id(), &dialog);
  model.write_answers();  // also when no display ran the dialog: the answers as they stand
  return result;
}
