/*
 * prompter.cpp: the three prompters and the choice among them.
 *
 *   unattended_answer
 *   QtPrompter         QMessageBox with the box's buttons and icon, QApplication::beep
 *   BatchPrompter      standard error and the unattended answer
 *   ScriptedPrompter   answers from a script, every prompt recorded
 *   prompter_for_environment, prompter, set_prompter
 */
#include "platform/ui/prompter.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace quillora::ui {

namespace {

// Sends message boxes, beeps, dialogs and choices through one process-wide Prompter, kept in a
// function-local static that prompter() fills on first use and set_prompter() replaces.
// prompter_for_environment() only builds a prompter; it takes effect once it is handed to
// set_prompter(). The Qt variant asks the user, while the batch and scripted ones write to
// standard error. All three fall back on unattended_answer() when a box yields no answer of its
// own. The scripted one passes every prompt through take(), which keeps the position in the
// script.
std::unique_ptr<Prompter> &current() {
  static std::unique_ptr<Prompter> p;
  return p;
}

// The words are matched exactly, in capitals. Anything else goes through atoi, so "6" means
// UI_IDYES, while "Yes" gives 0, which is none of the UI_ID values.
int parse_answer(const std::string &answer) {
  if (answer == "OK") return UI_IDOK;
  if (answer == "CANCEL") return UI_IDCANCEL;
  if (answer == "YES") return UI_IDYES;
  if (answer == "NO") return UI_IDNO;
  if (answer == "RETRY") return UI_IDRETRY;
  return atoi(answer.c_str());
}

void print_box(const MessageBoxRequest &request) {
  fprintf(stderr, "quillora: %s: %s\n", request.caption.empty() ? "Error" : request.caption.c_str(),
          request.text.c_str());
}

}  // namespace

int unattended_answer(uint32_t flags) {
  // The icon bits have to be masked off first: UI_MB_OKCANCEL | UI_MB_ICONWARNING is 0x31, and
  // 0x31 & 0xF leaves 1, UI_MB_OKCANCEL.
  switch (flags & UI_MB_TYPEMASK) {
    case UI_MB_OKCANCEL:
    case UI_MB_YESNOCANCEL:
    case UI_MB_RETRYCANCEL:
      return UI_IDCANCEL;
    case UI_MB_YESNO:
      return UI_IDNO;
    default:
      return UI_IDOK;
  }
}

/* ---- Qt ---------------------------------------------------------------------------------- */

int QtPrompter::message_box(const MessageBoxRequest &request) {
  QMessageBox box(request.owner);
  box.setWindowTitle(QString::fromUtf8(request.caption.empty() ? "Error" : request.caption.c_str()));
  box.setText(QString::fromUtf8(request.text.c_str()));
  // The icon is a number in its own four bits, not a set of flags: warning (0x30) has the bits of
  // both error (0x10) and question (0x20), so the masked value is compared whole.
  switch (request.flags & UI_MB_ICONMASK) {
    case UI_MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case UI_MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case UI_MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case UI_MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Button {
    QMessageBox::StandardButton qt;
    int answer;
  };
  // Each pair serves twice: its Qt button is shown, and after exec() the pressed button is turned
  // back into the UI_ID answer.
  std::vector<Button> buttons;
  switch (request.flags & UI_MB_TYPEMASK) {
    case UI_MB_OKCANCEL: buttons = {{QMessageBox::Ok, UI_IDOK}, {QMessageBox::Cancel, UI_IDCANCEL}}; break;
    case UI_MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, UI_IDYES}, {QMessageBox::No, UI_IDNO}, {QMessageBox::Cancel, UI_IDCANCEL}};
      break;
    case UI_MB_YESNO: buttons = {{QMessageBox::Yes, UI_IDYES}, {QMessageBox::No, UI_IDNO}}; break;
    case UI_MB_RETRYCANCEL:
      buttons = {{QMessageBox::Retry, UI_IDRETRY}, {QMessageBox::Cancel, UI_IDCANCEL}};
      break;
    default: buttons = {{QMessageBox::Ok, UI_IDOK}}; break;
  }
  QMessageBox::StandardButtons all;
  for (const Button &b : buttons) all |= b.qt;
  box.setStandardButtons(all);
  QCheckBox *check = nullptr;
  if (!request.check_text.empty()) {
    check = new QCheckBox(QString::fromUtf8(request.check_text.c_str()));
    check->setChecked(request.check_state != nullptr && *request.check_state != 0);
    // The message box takes the check box over and deletes it with itself, so check can still be
    // read after exec() but not once box is gone.
    box.setCheckBox(check);
  }
  int pressed = box.exec();
  // The state is written back as 0 or 1 whichever button closed the box, Cancel included.
  if (check != nullptr && request.check_state != nullptr) *request.check_state = check->isChecked();
  for (const Button &b : buttons) {
    if (pressed == b.qt) return b.answer;
  }
  return unattended_answer(request.flags);  // closed by the window frame
}

void QtPrompter::beep() { QApplication::beep(); }

int QtPrompter::run_dialog(int, QDialog *dialog) {
  // No dialog counts as a rejected one.
  return dialog != nullptr ? dialog->exec() : 0;
}

int QtPrompter::choose_item(const std::string &title, const std::vector<std::string> &items) {
  QStringList list;
  for (const std::string &item : items) list << QString::fromUtf8(item.c_str());
  bool ok = false;
  QString chosen = QInputDialog::getItem(nullptr, QString::fromUtf8(title.c_str()),
                                         QString::fromUtf8(title.c_str()), list, 0, false, &ok);
  // The position is looked up by text, so the items must differ in text for the index to tell them
  // apart. Cancelling gives -1.
  return ok ? static_cast<int>(list.indexOf(chosen)) : -1;
}

/* ---- batch ------------------------------------------------------------------------------- */

int BatchPrompter::message_box(const MessageBoxRequest &request) {
  print_box(request);
  return unattended_answer(request.flags);
}

int BatchPrompter::run_dialog(int id, QDialog *) {
  fprintf(stderr, "quillora: dialog %d cancelled (no display)\n", id);
  // The same result as a rejected QDialog; the dialog itself is not touched, so it may be null.
  return 0;
}

int BatchPrompter::choose_item(const std::string &title, const std::vector<std::string> &) {
  fprintf(stderr, "quillora: %s: nothing chosen (no display)\n", title.c_str());
  return -1;
}

/* ---- scripted ---------------------------------------------------------------------------- */

ScriptedPrompter::ScriptedPrompter(std::vector<Line> lines) : lines_(std::move(lines)) {}

std::unique_ptr<ScriptedPrompter> ScriptedPrompter::from_file(const std::string &path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    // getline leaves the carriage return of a CRLF line, which would otherwise become part of the
    // text to match.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    Line line;
    fields >> line.kind >> line.answer;
    // The rest of the line is the text, inner spaces included: "box YES Save default" gives "box",
    // "YES" and "Save default". With nothing after the answer the text stays empty, which matches
    // any prompt of that kind.
    std::getline(fields >> std::ws, line.text);
    lines.push_back(line);
  }
  return std::make_unique<ScriptedPrompter>(std::move(lines));
}

// The prompt is recorded before it is compared. next_ moves on only at a match, so a script line
// whose prompt does not come holds back those after it, and later prompts count as unexpected
// until it is met. The pointer returned points into lines_, which is not changed after
// construction.
const ScriptedPrompter::Line *ScriptedPrompter::take(const std::string &kind,
                                                     const std::string &text) {
  recorded_.push_back(kind + " " + text);
  if (next_ < lines_.size() && lines_[next_].kind == kind &&
      text.find(lines_[next_].text) != std::string::npos) {
    return &lines_[next_++];
  }
  unexpected_.push_back(kind + " " + text);
  fprintf(stderr, "quillora: unexpected prompt: %s %s\n", kind.c_str(), text.c_str());
  return nullptr;
}

int ScriptedPrompter::message_box(const MessageBoxRequest &request) {
  print_box(request);
  const Line *line = take("box", request.text);
  return line != nullptr ? parse_answer(line->answer) : unattended_answer(request.flags);
}

// The prompt's text is empty, so a "beep" line matches only if it has no text either; its answer
// is ignored.
void ScriptedPrompter::beep() { take("beep", ""); }

int ScriptedPrompter::run_dialog(int id, QDialog *) {
  const Line *line = take("dialog", std::to_string(id));
  // Only an answer equal to UI_IDOK accepts: "OK" or "1" gives 1, while "YES" (6) gives 0. The
  // number is matched as a substring, so a line with the text "17" also fits dialog 173.
  return line != nullptr && parse_answer(line->answer) == UI_IDOK ? 1 : 0;
}

int ScriptedPrompter::choose_item(const std::string &title, const std::vector<std::string> &) {
  const Line *line = take("choose", title);
  // The answer must be a number here, as parse_answer is not used: "2" picks the third item, and a
  // word would read as 0, the first.
  return line != nullptr ? atoi(line->answer.c_str()) : -1;
}

/* ---- choice ------------------------------------------------------------------------------ */

std::unique_ptr<Prompter> prompter_for_environment() {
  const char *ui = getenv("QUILLORA_UI");
  std::string mode = ui != nullptr ? ui : "";
  // rfind from position 0 tests for the prefix, and 7 is its length. The script and batch modes
  // are settled before Qt is asked, so they do not depend on a display.
  if (mode.rfind("script:", 0) == 0) return ScriptedPrompter::from_file(mode.substr(7));
  if (mode == "batch") return std::make_unique<BatchPrompter>();
  QString platform = QGuiApplication::platformName();
  // Widgets need an application object, so without one the batch prompter is used too.
  if (qApp == nullptr || platform == "offscreen" || platform == "minimal") {
    return std::make_unique<BatchPrompter>();
  }
  return std::make_unique<QtPrompter>();
}

Prompter &prompter() {
  // This also covers a null prompter having been set: the next call puts a batch one in its place.
  if (!current()) current() = std::make_unique<BatchPrompter>();
  return *current();
}

// The previous prompter is destroyed here, so a reference obtained earlier from prompter() must
// not be used afterwards.
void set_prompter(std::unique_ptr<Prompter> p) { current() = std::move(p); }

}  // namespace quillora::ui
