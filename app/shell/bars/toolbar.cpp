/*
 * toolbar.cpp: the tool bar and its buttons.
 *
 *   toolbar_buttons         the table, in order; toolbar_row, toolbar_row_count
 *   ToolBarWidget           the bar: walks the table (note 1), asks for its room with "WIDE"
 *                           and "TALL", paints the two separators
 *   ToolBarButtonWidget     one button: picture, hover frame, label, tool tip on request,
 *                           press tracking and the button's action (note 2)
 *   create_toolbar, destroy_toolbar, toolbar_exists, toolbar_set_state, shell_toolbar_update,
 *   set_toolbar_active, toolbar_active, toolbar_label, toolbar_tip, toolbar_widget
 *
 * Notes
 *  1. A pen starts at (0, 0); a layout row moves it; a button row places a button of its
 *     picture's size plus 2 at the pen and moves the pen down by the button's height, keeping
 *     the largest right and bottom edges. "TALL" is the largest bottom plus three border
 *     heights, "WIDE" the largest right plus 2 plus two border widths.
 *  2. A click is ignored while commands are not accepted (ready_flag 0), while the bar is
 *     inactive (a page is being recognised) and on a disabled button that may be disabled. A
 *     press released outside its button sends nothing and leaves the state as it was; a
 *     completed click leaves a push button up and flips a toggle.
 *  3. The learning button is disabled while the recognition language is written right to left;
 *     its row cannot be disabled, so a click still completes and turns interactive learning
 *     off, and the refresh after it puts it back in state 3.
 *  4. A button is as wide as its picture or the widest label of the bar (plus a small margin),
 *     whichever is more, with its picture centred, so that no label ("Page Analysis") is cut.
 */
#include "app/shell/bars/toolbar.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cassert>
#include <string>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include "app/document/scanner_binding.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/run_state.h"
#include "app/foundation/texts.h"
#include "app/shell/bars/bar_button.h"
#include "app/shell/main_window.h"
#include "app/shell/menu_state.h"
#include "app/shell/pictures.h"
#include "app/shell/services.h"
#include "app/shell/shell.h"

namespace {

// The rows are live storage, not just a description: state and hover change here while the program
// runs, and the widgets hold pointers to them. Flags combine the TB_ bits: 0x32 is flat, can be
// disabled, push; 0x22 is flat, push; 0x24 is flat, toggle. Row order is screen order from top to
// bottom, and a layout row acts on the buttons after it.
ToolBarButton toolbar_buttons[] = {
    {nullptr, nullptr, TB_LAYOUT_ROW, TB_LAYOUT_MOVE, 2, 4, 0},
    {"AUTOOCR", nullptr, 0x32, CMD_AUTOMATIC_BUTTON, BUTTON_UP, 0, 0},
    {nullptr, nullptr, TB_LAYOUT_ROW, TB_LAYOUT_DOWN, 2, 8, 0},
    {"SCAN", "SCFL", 0x32, CMD_SCAN, BUTTON_UP, 0, 0},
    {"SORT", nullptr, 0x32, CMD_SORT, BUTTON_UP, 0, 0},
    {"OCR", nullptr, 0x32, CMD_RECOGNIZE, BUTTON_UP, 0, 0},
    {nullptr, nullptr, TB_LAYOUT_ROW, TB_LAYOUT_DOWN, 2, 8, 0},
    {"globe", nullptr, 0x22, CMD_LANGUAGE, BUTTON_UP, 0, 0},
    {"flatb00", "file1", 0x24, CMD_SOURCE_SCANNER, BUTTON_DOWN, 0, 0},
    {"anal00", "anal01", 0x24, 340, BUTTON_DOWN, 0, 0},
    {"auto00", "lrn00", 0x24, 341, BUTTON_DOWN, 0, 0},
    {"format", nullptr, 0x22, CMD_TEXT_FORMAT, BUTTON_UP, 0, 0},
    {"scanset2", nullptr, 0x22, CMD_SCANNER_SETTINGS, BUTTON_UP, 0, 0},
};
// Layout rows are counted too, so a loop over the table must skip those with TB_LAYOUT_ROW before
// reading command or state as a button's.
constexpr size_t toolbar_button_count = sizeof toolbar_buttons / sizeof toolbar_buttons[0];

}  // namespace

// Hands out the live row, layout rows included; a write through the reference changes the button's
// state but repaints nothing.
ToolBarButton &toolbar_row(size_t index) {
  assert(index < toolbar_button_count);
  return toolbar_buttons[index];
}

size_t toolbar_row_count() { return toolbar_button_count; }

namespace quillora::shell {

namespace {

// 340 and 341 must equal the literals in the table's two rows, or row_of finds no row and the
// refresh skips these buttons.
enum { CMD_ANALYSIS_BUTTON = 340, CMD_LEARNING_BUTTON = 341, TEXT_ANALYSIS_LOCAL = 64330 };

class ToolBarWidget;
// Set only after the constructor has returned, so button_widget yields NULL while the bar is still
// being built.
ToolBarWidget *g_toolbar = nullptr;
int g_active = 1;
// Stays -1 until a refresh has found a name for the settings' language; until then label_of asks
// for the name of language 1.
int g_last_language = -1;

// Splits the number into its high and low byte for load_text: 6551 is 0x1997, so it asks for
// 0x1900 and 0x97. The result is a copy, so nothing points into the local buffer, and a text that
// cannot be loaded becomes an empty string.
std::string text(int id) {
  char buffer[256];
  const char *t = load_text(static_cast<unsigned>(id) & 0xFF00u, static_cast<unsigned>(id) & 0xFFu,
                            buffer, sizeof buffer);
  return t != nullptr ? t : "";
}

// Layout rows are left out because their command field holds a layout code (8 or 9), not a
// command.
ToolBarButton *row_of(int command) {
  for (size_t i = 0; i < toolbar_button_count; ++i) {
    ToolBarButton &b = toolbar_buttons[i];
    if ((b.flags & TB_LAYOUT_ROW) == 0 && b.command == command) return &b;
  }
  return nullptr;
}

// Worked out afresh on each call from the scanner choice, the wizard flag and the last named
// language, so a repaint is enough to bring a label up to date. It needs no tool bar and gives an
// empty string for an unknown command.
std::string label_of(int command) {
  std::string t;
  switch (command) {
    case CMD_AUTOMATIC_BUTTON: t = text(wizard_flags().autoiswizard ? 6551 : 6500); break;
    case CMD_SCAN:
      if (scanner_selected()) {
        t = text(6497);
      } else {
        t = text(6401);
        // Keeps what precedes the first full stop; without one, find gives npos and substr keeps
        // the whole text.
        t = t.substr(0, t.find('.'));
      }
      break;
    case CMD_SORT: t = text(6498); break;
    case CMD_RECOGNIZE: t = text(6499); break;
    case CMD_LANGUAGE: {
      char name[128];
      const char *n = language_name_local(g_last_language >= 0 ? g_last_language : 1, name, sizeof name);
      t = n != nullptr ? n : "";
      break;
    }
    case CMD_SOURCE_SCANNER: t = text(6501); break;
    case CMD_ANALYSIS_BUTTON: {
      char local[128];
      // The buffer is read below only when own is true, that is, after load_text has filled it.
      bool own = load_text(0xFB00u, 0x4Au, local, sizeof local) != nullptr && text_is_localized();
      t = own ? local : text(6986);
      break;
    }
    case CMD_LEARNING_BUTTON: t = text(7054); break;
    case CMD_TEXT_FORMAT: t = text(6496); break;
    case CMD_SCANNER_SETTINGS: t = text(7009); break;
    default: break;
  }
  // Only the first ampersand goes; drawText, called without the mnemonic flag, would otherwise
  // paint it as a character.
  size_t amp = t.find('&');
  if (amp != std::string::npos) t.erase(amp, 1);
  return t;
}

std::string tip_of(int command) {
  const SettingsRecord *s = current_settings();
  switch (command) {
    case CMD_AUTOMATIC_BUTTON: return text(wizard_flags().autoiswizard ? 6552 : 6488);
    case CMD_SCAN: return text(6481);
    case CMD_SORT: return text(6482);
    case CMD_RECOGNIZE: {
      std::string t = text(6483);
      if (s->font_type == 1) {
        std::string dot = text(6523);
        size_t amp = dot.find('&');
        if (amp != std::string::npos) dot.erase(amp, 1);
        t += ": " + dot;
      }
      return t;
    }
    case CMD_LANGUAGE: return text(6484);
    case CMD_SOURCE_SCANNER: return text(6486);
    case CMD_ANALYSIS_BUTTON: return text(6487);
    case CMD_LEARNING_BUTTON: {
      // strnlen bounds the read to the field, so a file name that fills it without a terminating
      // zero does not run on into the next member.
      std::string t = text(s->interactive_learning ? 6489 : 6490) + ": " +
                      std::string(s->dictionary_file, strnlen(s->dictionary_file, sizeof s->dictionary_file)) +
                      " (";
      // At most one of the three modes matches; with another mode the parentheses stay empty.
      if (s->dictionary_mode == 5569) t += text(5540);
      if (s->dictionary_mode == 5570) t += text(5541);
      if (s->dictionary_mode == 5571) t += text(5542);
      t += ")";
      // 198 bytes and the terminating zero fit a buffer of TOOLBAR_TIP_CAPACITY (200).
      return t.substr(0, 198);
    }
    case CMD_TEXT_FORMAT: return text(6480);
    case CMD_SCANNER_SETTINGS: return text(6485);
    default: return "";
  }
}

const char *picture_of(const ToolBarButton &b) {
  if (b.command == CMD_SCAN) return scanner_selected() ? "SCAN" : "SCFL";
  // The second picture means "disabled" for a row with TB_CAN_DISABLE and "down" for the others.
  // So the source button (0x24) shows "file1" in state 1, while the learning button (also 0x24) in
  // state 3 shows its normal picture.
  bool alternate = (b.flags & TB_CAN_DISABLE) ? b.state == BUTTON_DISABLED : b.state == BUTTON_DOWN;
  if (alternate && b.alternate_bitmap != nullptr) return b.alternate_bitmap;
  return b.normal_bitmap;
}

// Keeps no state of its own beyond the press: state and hover live in the row. The name built from
// the command number is the key by which ToolBarWidget::button finds the widget.
class ToolBarButtonWidget : public RowButton {
 public:
  ToolBarButtonWidget(QWidget *parent, ToolBarButton *row)
      : RowButton(parent, row, QString("toolbar_button_%1").arg(row->command)) {
    // Without WA_Hover Qt does not repaint by itself on enter and leave; set_hover asks for the
    // repaint once the row's hover value is settled.
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(true);
  }
  // An enter event on a disabled button or an inactive bar stores 0, so the frame cannot appear
  // there.
  void set_hover(bool on) {
    if ((row_->flags & TB_FLAT) == 0) return;
    int hover = on ? 1 : 0;
    if (row_->state == BUTTON_DISABLED || !g_active) hover = 0;
    row_->hover = hover;
    update();
  }

 protected:
  std::string tip() const override { return tip_of(row_->command); }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QImage picture = bitmap_resource(picture_of(*row_));
    p.fillRect(rect(), QColor(192, 192, 192));
    // The 2 taken off is the margin build adds to the width: a button 102 wide with a picture of
    // 60 gives (102 - 2 - 60) / 2 = 20. The lower limit 0 keeps a picture wider than the button at
    // its left edge.
    const int left = picture.isNull() ? 0 : std::max((width() - 2 - picture.width()) / 2, 0);  // note 4
    if (!picture.isNull()) p.drawImage(left, 0, picture);
    if (row_->hover) {
      QRect frame(left, 0, picture.isNull() ? width() : picture.width(),
                  picture.isNull() ? height() : picture.height());
      draw_bevel(p, frame, row_->state == BUTTON_UP, false);
    }
    std::string label = label_of(row_->command);
    if (label.empty()) return;
    p.setFont(bar_label_font(14));
    p.setPen(Qt::black);
    // The label takes the bottom 20 pixels, over the picture, so it must be drawn after the
    // picture and the frame.
    p.drawText(QRect(0, height() - 20, width(), 20), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromUtf8(label.c_str()));
  }
  void enterEvent(QEnterEvent *) override { set_hover(true); }
  void leaveEvent(QEvent *) override { set_hover(false); }
  /* Note 2 */
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton) return;
    // Comes before the checks, so even a click that is then ignored closes these windows.
    close_modeless_windows(0);
    if (!run_state().ready_flag || !g_active) return;
    if ((row_->flags & TB_CAN_DISABLE) && row_->state == BUTTON_DISABLED) return;
    begin_press();
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    int remembered = 0;
    if (!end_press(e, &remembered)) return;
    // The flip starts from the state end_press hands back, not from row_->state. Anything but
    // BUTTON_UP becomes up: a learning button pressed in state 3 ends in state 2, and act then
    // stores 0 for interactive learning.
    if (row_->flags & TB_TOGGLE) {
      row_->state = remembered == BUTTON_UP ? BUTTON_DOWN : BUTTON_UP;
    } else {
      row_->state = BUTTON_UP;
    }
    update();
    // Must follow the state change, because act reads the new state to choose what to do.
    act();
  }

 private:
  void act() {
    const bool down = row_->state == BUTTON_DOWN;
    switch (row_->command) {
      case CMD_SOURCE_SCANNER:
        send_command(down ? CMD_SOURCE_FILE : CMD_SOURCE_SCANNER, -1);
        // The refresh sets the button from scanner_selected again, so it shows the source really
        // in use even if the command did not change it.
        toolbar_update();
        break;
      case CMD_ANALYSIS_BUTTON: send_command(CMD_PAGE_ANALYSIS, -1); break;
      case CMD_LEARNING_BUTTON:
        // This toggle has no command to send: the setting is written directly, and before the menu
        // is refreshed from the settings.
        current_settings()->interactive_learning = down ? 1 : 0;
        update_menu_from_settings();
        break;
      default: post_command(row_->command, -1); break;
    }
  }
};

class ToolBarWidget : public BarWindow {
 public:
  explicit ToolBarWidget(QWidget *parent) : BarWindow(parent, "toolbar") {
    setWindowTitle("Tools");
    build();
  }
  // Qt deletes child widgets with their parent, so the bar may go without destroy_toolbar;
  // clearing the pointer here keeps that function from deleting it twice.
  ~ToolBarWidget() override {
    if (g_toolbar == this) g_toolbar = nullptr;
  }
  ToolBarButtonWidget *button(int command) const {
    return findChild<ToolBarButtonWidget *>(QString("toolbar_button_%1").arg(command));
  }

 protected:
  void paintEvent(QPaintEvent *e) override {
    BarWindow::paintEvent(e);
    QPainter p(this);
    // Both buttons follow a layout row that leaves a gap of 8 pixels above them; the lines at 4
    // and 5 pixels above the button fall in the middle of it. Changing that gap in the table means
    // changing these offsets.
    for (int command : {CMD_SCAN, CMD_LANGUAGE}) {
      ToolBarButtonWidget *b = button(command);
      if (b == nullptr) continue;
      const int top = b->y();
      p.setPen(kBarGrey);
      p.drawLine(8, top - 4, width() - 1 - 8, top - 4);
      p.setPen(Qt::white);
      p.drawLine(8, top - 5, width() - 1 - 8, top - 5);
    }
  }

 private:
  /* Note 1 */
  void build() {
    int pen_x = 0, pen_y = 0, right = 0, bottom = 0;
    // Every button is as wide as the widest label needs, so no label is cut (note 4).
    const QFontMetrics label_metrics(bar_label_font(14));
    int label_room = 0;
    for (size_t i = 0; i < toolbar_button_count; ++i) {
      if (toolbar_buttons[i].flags & TB_LAYOUT_ROW) continue;
      const std::string label = label_of(toolbar_buttons[i].command);
      label_room = std::max(label_room, label_metrics.horizontalAdvance(QString::fromUtf8(label.c_str())) + 6);
    }
    for (size_t i = 0; i < toolbar_button_count; ++i) {
      ToolBarButton &row = toolbar_buttons[i];
      if (row.flags & TB_LAYOUT_ROW) {
        // Both codes set x outright; only y differs. From the first row's (2, 4), a button with a
        // picture 40 high takes 42 and leaves the pen at y 46; a down row with 8 then moves it to
        // 54.
        if (row.command == TB_LAYOUT_MOVE) {
          pen_x = row.state;
          pen_y = row.group;
        } else if (row.command == TB_LAYOUT_DOWN) {
          pen_x = row.state;
          pen_y += row.group;
        }
        continue;
      }
      // The table outlives the bar, so a hover value left from an earlier bar would show a frame
      // with no mouse there.
      row.hover = 0;
      QImage picture = bitmap_resource(row.normal_bitmap);
      // Without a picture the size falls back to 80 by 40. For a picture 60 wide and label room of
      // 76 the width is 76 + 2 = 78. Only the normal picture is measured, not the alternate one.
      const int w = std::max(picture.isNull() ? 80 : picture.width(), label_room) + 2;
      const int h = (picture.isNull() ? 40 : picture.height()) + 2;
      auto *b = new ToolBarButtonWidget(this, &row);
      b->setGeometry(pen_x + SYSTEM_BORDER, pen_y + SYSTEM_BORDER, w, h);
      b->show();
      pen_y += h;
      bottom = std::max(bottom, pen_y);
      right = std::max(right, pen_x + w);
    }
    // A value already present on the widget is kept; the measured one only fills the gap. The
    // pen's edges leave out the border by which each button was shifted, hence the border terms
    // here.
    if (!property("TALL").isValid()) setProperty("TALL", bottom + 3 * SYSTEM_BORDER);
    if (!property("WIDE").isValid()) setProperty("WIDE", right + 2 + 2 * SYSTEM_BORDER);
  }
};

ToolBarButtonWidget *button_widget(int command) {
  return g_toolbar != nullptr ? g_toolbar->button(command) : nullptr;
}

void repaint_button(int command) {
  if (ToolBarButtonWidget *b = button_widget(command)) b->update();
}

}  // namespace

QWidget *toolbar_widget() { return g_toolbar; }

}  // namespace quillora::shell

using namespace quillora::shell;

// A second call returns the existing bar. The pointer must be set before toolbar_update, since the
// refresh does nothing without a bar; the 200 by 100 geometry is only a start before
// layout_main_window runs.
extern "C" void *create_toolbar(PlatformWindow *) {
  if (g_toolbar != nullptr) return g_toolbar;
  QWidget *client = main_client_widget();
  if (client == nullptr) return nullptr;
  g_toolbar = new ToolBarWidget(client);
  if (interface_is_rtl()) g_toolbar->setLayoutDirection(Qt::LeftToRight);
  g_toolbar->setGeometry(0, 0, 200, 100);
  g_toolbar->hide();
  toolbar_update();
  layout_main_window();
  return g_toolbar;
}

extern "C" void destroy_toolbar(void) {
  delete g_toolbar;
  g_toolbar = nullptr;
}

extern "C" int toolbar_exists(void) { return g_toolbar != nullptr ? 1 : 0; }

// The state is stored as given, without a range check. Disabling also clears hover, so the frame
// goes at once and not only when the mouse leaves.
extern "C" int toolbar_set_state(int command, int state) {
  if (g_toolbar == nullptr) return 0;
  ToolBarButton *row = row_of(command);
  if (row == nullptr) return 0;
  row->state = state;
  if (state == BUTTON_DISABLED) row->hover = 0;
  repaint_button(command);
  return 1;
}

// Turning the bar off drops every hover frame. Turning it on restores none: a button under the
// mouse gets its frame at the next enter event.
extern "C" void set_toolbar_active(int flag) {
  g_active = flag;
  if (!flag) {
    for (size_t i = 0; i < toolbar_button_count; ++i) toolbar_buttons[i].hover = 0;
    if (g_toolbar != nullptr) g_toolbar->update();
  }
}

extern "C" int toolbar_active(void) { return g_active; }

/* Note 3 */
extern "C" void shell_toolbar_update(void) {
  if (g_toolbar == nullptr) return;
  const SettingsRecord *s = current_settings();
  if (ToolBarButton *source = row_of(CMD_SOURCE_SCANNER)) {
    source->state = scanner_selected() ? BUTTON_UP : BUTTON_DOWN;
  }
  // Counts down with an unsigned index: the test comes before the decrement, so the 13 rows are
  // visited from 12 to 0 without wrapping.
  for (size_t i = toolbar_button_count; i-- > 0;) {
    const ToolBarButton &row = toolbar_buttons[i];
    if (row.flags & TB_LAYOUT_ROW) continue;
    if (row.command == CMD_LANGUAGE && s->language != g_last_language) {
      char name[128];
      // Moves on only when the new language has a name; otherwise the label keeps the old name and
      // the next refresh tries again.
      if (language_name_local(s->language, name, sizeof name) != nullptr) g_last_language = s->language;
      repaint_button(CMD_LANGUAGE);
    } else if (row.command == CMD_SCAN) {
      repaint_button(CMD_SCAN);
      repaint_button(CMD_AUTOMATIC_BUTTON);
    } else if (row.command == CMD_AUTOMATIC_BUTTON) {
      repaint_button(CMD_AUTOMATIC_BUTTON);
    }
  }
  if (ToolBarButton *analysis = row_of(CMD_ANALYSIS_BUTTON)) {
    analysis->state = s->page_analysis ? BUTTON_DOWN : BUTTON_UP;
  }
  if (ToolBarButton *learning = row_of(CMD_LEARNING_BUTTON)) {
    if (!language_is_ltr()) {
      learning->state = BUTTON_DISABLED;
      learning->hover = 0;
    } else {
      // Once the language is written left to right, the setting alone decides the state, so state
      // 3 leaves no trace.
      learning->state = s->interactive_learning ? BUTTON_DOWN : BUTTON_UP;
    }
  }
  g_toolbar->update();
  // The source, analysis and learning rows were changed directly, without repaint_button, so each
  // child is asked to repaint here.
  for (QWidget *child : g_toolbar->findChildren<QWidget *>()) child->update();
}

extern "C" char *toolbar_label(int command, char *buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return buffer;
  snprintf(buffer, capacity, "%s", label_of(command).c_str());
  return buffer;
}

// The text is built anew from the current settings and needs no tool bar; snprintf ends it with a
// zero even when it is cut.
extern "C" char *toolbar_tip(int command, char *buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return buffer;
  snprintf(buffer, capacity, "%s", tip_of(command).c_str());
  return buffer;
}
