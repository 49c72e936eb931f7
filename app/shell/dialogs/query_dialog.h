/*
 * query_dialog.h: the generic question of a window type's parameters (templates 104, 105, 106
 * and 117): one choice among up to 16 items, several choices, up to 8 texts or numbers, or a
 * date.
 *
 *   QueryRequest       the question: title, prompt, flags, type, count, separator, the caller's
 *                      buffers (labels or initial texts in, answers out) and their limits
 *   QueryModel         the rules: which items and fields exist, when OK is enabled, the answers
 *   DigitValidator     lets only "0" to "9" through; anything else is dropped with a beep
 *   QueryDialog        the thin dialog over the model
 *   query_dialog       1 when the user ended with OK, 0 with Cancel or when the request is bad
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_QUERY_DIALOG_H
#define QUILLORA_APP_SHELL_DIALOGS_QUERY_DIALOG_H

#include <stdint.h>

#include <QDialog>
#include <QValidator>
#include <string>
#include <vector>

#include "platform/win32/platform_window.h"

enum QueryType {
  QUERY_ONE_CHOICE = 0, QUERY_CHOICES = 1, QUERY_TEXTS = 2, QUERY_NUMBERS = 3, QUERY_DATE = 4
};
enum {
  QUERY_NO_CANCEL = 1,
  QUERY_MAX_CHOICES = 16, QUERY_MAX_FIELDS = 8, QUERY_DATE_FIELDS = 3,
  QUERY_FIRST_CHOICE = 5440, QUERY_FIRST_FIELD = 5424, QUERY_FIRST_SEPARATOR = 5432,
  QUERY_YEAR = 5413, QUERY_PROMPT = 5412
};

struct QueryRequest {
  std::string title, prompt;
  uint32_t flags = 0;
  int type = QUERY_ONE_CHOICE;
  int count = 0;
  std::string separator;
  char **values = nullptr;    // count buffers of the caller
  const int *limits = nullptr; // count maximum lengths (types 2 to 4)
};

class QueryModel {
 public:
  explicit QueryModel(const QueryRequest &request);
  bool valid() const { return valid_; }
  int template_id() const;
  int count() const { return count_; }
  // Choices: a click on item i; OK's state afterwards.
  void click(int i);
  bool checked(int i) const { return checked_[i]; }
  bool ok_enabled() const;
  // Fields: the text of field i.
  void set_field(int i, const std::string &text);
  const std::string &field(int i) const { return fields_[i]; }
  int limit(int i) const;
  // Writes the answers into the caller's buffers.
  void write_answers() const;
  const QueryRequest &request() const { return request_; }

 private:
  QueryRequest request_;
  bool valid_ = false;
  int count_ = 0;
  std::vector<bool> checked_;
  std::vector<std::string> fields_;
};

class DigitValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString &input, int &pos) const override;
};

class QueryDialog : public QDialog {
 public:
  QueryDialog(QueryModel *model, QWidget *parent = nullptr);
  void accept() override;
  void reject() override;

 private:
  void take_fields();
  QueryModel *model_;
};

int query_dialog(PlatformWindow *owner, const char *title, const char *prompt, uint32_t flags,
                 int type, int count, const char *separator, char **values, const int *limits);

#endif
