/*
 * query_dialog_test.cpp: the query dialog offscreen: choices and OK, the answers written on OK
 * and Cancel, number fields that take digits only, bad requests.
 */
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "app/shell/dialogs/query_dialog.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"
#include "platform/ui/prompter.h"

using dialogs::ctl;

namespace {

// Runs query_dialog() with scripted answers and checks its result and what it leaves in the
// caller's strings. The script is handed to drive() before the call, because query_dialog()
// returns only when the dialog has ended. Scripts find controls by number, with 1 as OK and 2 as
// Cancel. The strings go in as labels or starting values and come back as answers, while beeps and
// the list behind take_dialogs() gather over a whole test.
class QueryDialogTest : public DialogTest {};

// Writable storage for at most 8 strings of 15 characters plus the terminator, with values
// pointing into text. A copy would still point into the original, so pass the object's own
// members. Slots past the initial list stay unset.
struct Buffers {
  char text[8][16];
  char *values[8];
  int limits[8];
  explicit Buffers(std::initializer_list<const char *> initial, int limit = 15) {
    int i = 0;
    for (const char *s : initial) {
      std::snprintf(text[i], sizeof text[i], "%s", s);
      values[i] = text[i];
      limits[i] = limit;
      ++i;
    }
  }
};

TEST_F(QueryDialogTest, OneChoiceKeepsOkDisabledUntilAChoice) {
  Buffers b({"Left", "Centre", "Right"});
  drive([](QDialog *d) {
    auto *ok = ctl<QPushButton>(d, 1);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(ctl<QAbstractButton>(d, QUERY_FIRST_CHOICE + 3), nullptr);  // only count items
    click(d, QUERY_FIRST_CHOICE + 2);
    EXPECT_TRUE(ok->isEnabled());
    click(d, QUERY_FIRST_CHOICE + 1);  // one choice: the other is cleared
    EXPECT_FALSE(ctl<QAbstractButton>(d, QUERY_FIRST_CHOICE + 2)->isChecked());
    click(d, 1);
  });
  EXPECT_EQ(query_dialog(nullptr, "Align", "How?", 0, QUERY_ONE_CHOICE, 3, "", b.values, nullptr), 1);
  // The answers are one flag for each item in order: the second of three was chosen last, which
  // gives 0, 1, 0.
  EXPECT_STREQ(b.text[0], "0");
  EXPECT_STREQ(b.text[1], "1");
  EXPECT_STREQ(b.text[2], "0");
  EXPECT_EQ(take_dialogs(), std::vector<int>{104});
}

TEST_F(QueryDialogTest, CancelWritesZerosAndSeveralChoicesFollowTheChecks) {
  Buffers b({"Bold", "Italic"});
  drive([](QDialog *d) { click(d, 2); });
  EXPECT_EQ(query_dialog(nullptr, "Style", "", 0, QUERY_CHOICES, 2, "", b.values, nullptr), 0);
  EXPECT_STREQ(b.text[0], "0");  // the labels are replaced by the answers
  EXPECT_STREQ(b.text[1], "0");
  // The first run has overwritten the labels in b, so the second needs fresh buffers.
  Buffers c({"Bold", "Italic"});
  drive([](QDialog *d) {
    auto *ok = ctl<QPushButton>(d, 1);
    click(d, QUERY_FIRST_CHOICE + 1);
    EXPECT_TRUE(ok->isEnabled());
    click(d, QUERY_FIRST_CHOICE + 1);  // unchecked again: nothing checked
    EXPECT_FALSE(ok->isEnabled());
    click(d, QUERY_FIRST_CHOICE);
    click(d, 1);
  });
  EXPECT_EQ(query_dialog(nullptr, "Style", "", 0, QUERY_CHOICES, 2, "", c.values, nullptr), 1);
  EXPECT_STREQ(c.text[0], "1");
  EXPECT_STREQ(c.text[1], "0");
}

TEST_F(QueryDialogTest, ALetterInANumberFieldBeeps) {
  Buffers b({"12", "7"}, 4);
  drive([](QDialog *d) {
    auto *first = ctl<QLineEdit>(d, QUERY_FIRST_FIELD);
    ASSERT_NE(ctl<QWidget>(d, QUERY_FIRST_SEPARATOR), nullptr);
    EXPECT_EQ(ctl<QWidget>(d, QUERY_FIRST_SEPARATOR + 1), nullptr);
    EXPECT_EQ(ctl<QWidget>(d, QUERY_FIRST_FIELD + 2), nullptr);
    first->clear();
    QTest::keyClicks(first, "3x45");
    EXPECT_EQ(first->text(), QStringLiteral("345"));
    // The cursor goes behind the 7 so that typing appends. The limit of 4 leaves room for three of
    // the five nines, giving 7999, and the dropped ones do not beep: the single beep below is for
    // the x.
    ctl<QLineEdit>(d, QUERY_FIRST_FIELD + 1)->end(false);
    QTest::keyClicks(ctl<QLineEdit>(d, QUERY_FIRST_FIELD + 1), "99999");  // limit 4
    click(d, 1);
  });
  EXPECT_EQ(query_dialog(nullptr, "Size", "", 0, QUERY_NUMBERS, 2, "x", b.values, b.limits), 1);
  EXPECT_EQ(beeps, 1);
  EXPECT_STREQ(b.text[0], "345");
  EXPECT_STREQ(b.text[1], "7999");
}

TEST_F(QueryDialogTest, TextFieldsTakeLettersAndDateFieldsDigits) {
  Buffers t({"ab"}, 5);
  drive([](QDialog *d) {
    ctl<QLineEdit>(d, QUERY_FIRST_FIELD)->end(false);
    // The three characters fill the limit of 5 exactly, and the hyphen is accepted without a beep.
    QTest::keyClicks(ctl<QLineEdit>(d, QUERY_FIRST_FIELD), "c-d");
    click(d, 1);
  });
  EXPECT_EQ(query_dialog(nullptr, "Name", "", 0, QUERY_TEXTS, 1, "", t.values, t.limits), 1);
  EXPECT_STREQ(t.text[0], "abc-d");
  EXPECT_EQ(beeps, 0);

  Buffers date({"2026", "1", "2"}, 4);
  drive([](QDialog *d) {
    EXPECT_FALSE(ctl<QPushButton>(d, 2)->isVisibleTo(d));  // flags 1: no Cancel
    // From the end of "1", the letter is refused with a beep and the 2 makes "12".
    ctl<QLineEdit>(d, QUERY_YEAR + 1)->end(false);
    QTest::keyClicks(ctl<QLineEdit>(d, QUERY_YEAR + 1), "a2");
    click(d, 1);
  });
  EXPECT_EQ(query_dialog(nullptr, "Date", "", QUERY_NO_CANCEL, QUERY_DATE, 3, "", date.values,
                         date.limits), 1);
  EXPECT_STREQ(date.text[1], "12");
  EXPECT_EQ(beeps, 1);
  // The list was not taken between the two runs, so it holds both dialogs in the order they
  // opened.
  EXPECT_EQ(take_dialogs(), (std::vector<int>{106, 117}));
}

// A refusal returns 0 just as Cancel does, so the empty dialog list is what tells them apart. Only
// one string is set in b, so the counts 17 and 9 must be turned down before the strings are read.
TEST_F(QueryDialogTest, BadRequestsAreRefusedWithoutADialog) {
  Buffers b({"a"});
  EXPECT_EQ(query_dialog(nullptr, "", "", 0, QUERY_ONE_CHOICE, 17, "", b.values, nullptr), 0);
  EXPECT_EQ(query_dialog(nullptr, "", "", 0, QUERY_TEXTS, 9, "", b.values, b.limits), 0);
  // Text fields need their limits, whereas the choice kinds are called with none.
  EXPECT_EQ(query_dialog(nullptr, "", "", 0, QUERY_TEXTS, 1, "", b.values, nullptr), 0);
  EXPECT_EQ(query_dialog(nullptr, "", "", 0, 5, 1, "", b.values, b.limits), 0);
  EXPECT_EQ(query_dialog(nullptr, "", "", 0, QUERY_ONE_CHOICE, 0, "", b.values, nullptr), 0);
  EXPECT_TRUE(take_dialogs().empty());
}

// The prompter has to be in place before the call, and no script is needed. Nothing is checked
// when the run cancels, so the labels turn into zeros.
TEST_F(QueryDialogTest, BatchRunsCancelAndWriteTheAnswersAsTheyStand) {
  quillora::ui::set_prompter(std::make_unique<quillora::ui::BatchPrompter>());
  Buffers b({"Left", "Right"});
  EXPECT_EQ(query_dialog(nullptr, "", "", 0, QUERY_ONE_CHOICE, 2, "", b.values, nullptr), 0);
  EXPECT_STREQ(b.text[0], "0");
  EXPECT_STREQ(b.text[1], "0");
}

}  // namespace
