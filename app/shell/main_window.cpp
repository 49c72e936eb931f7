/*
 * main_window.cpp: the main window, its menu bar and keys, the close rules, the title and the
 * page's display name.
 *
 *   MainWindow              event routing: posted commands, learning notices, keys, drops, close
 *   main_close_request      the close rules (notes 1, 2)
 *   release_program         what the window's destruction releases; ends the event loop
 *   build_menu_bar          seven menus in the order the command state enables them by position
 *   remake_menus            the menus again in the interface language in force, in their states
 *   install_accelerators    "app_acc"
 *   shell_update_main_title, page_name, confirm_quit, layout_main_window
 *   place_main_window       the window's size and place at start (note 5)
 *   shell_tell_result_place the status line naming where a run's result went
 *   shell_send_command, post_command, main_window_platform, shell_post_close,
 *   shell_close_after_run, shell_repaint_main_window, shell_toggle_toolbar
 *   shell_arrange_main_children, shell_main_window_repaint
 *   shell_set_wait_cursor   the busy cursor over the program's windows; nested calls count, so
 *                           the cursor comes back only when the outermost wait ends
 *
 * Notes
 *  1. A close while a remote command waits (automation_busy) ends that wait instead: run_ended
 *     and ready_flag are set and the window stays.
 *  2. A close while the pages are being recognised would free the engine session and the page
 *     buffers under the running page. It stops the run as Stop does (run_aborted, the progress
 *     display cancelled) and is carried out when the run has ended.
 *  3. A menu command, key of the menus or posted command closes the start screen and is carried
 *     out; only a click or key on the start screen itself opens the OCR wizard the start-up
 *     asked for.
 *  4. A user's close of the window writes the live settings record to the default settings
 *     file, which the next start-up reads; an unattended run leaves the file alone.
 *  5. The window is at least as wide as the tool bar's "WIDE", the tool palette and a page's
 *     room, and as tall as the tool bar's "TALL"; it starts where the profile key "Placement"
 *     ("x y width height", written at close) left it, when that still fits the screen, else at
 *     three quarters of the screen's width and most of its height, centred.
 *  6. An unattended run without a display (shell_windowless) makes the window, its menu model
 *     and keys, as the commands use them, but never shows it: nobody could see it, and showing
 *     it painted every child, which loaded the system's font database (a quarter of a small
 *     page's run). The tool bar, the status line and the menu bar, which only a shown window
 *     needs, are not made (the menu model holds the items without one: the bar's some hundred
 *     actions, its style's icons and the image readers they load were a tenth of a small page's
 *     run), and the tool bar's command leaves the profile's "Toolbar" key alone.
 *  7. The engine's learning dialog tells the window of its "finish" and "abandon" buttons while
 *     the engine reads the page, and after "abandon" the engine returns at once. A notice from
 *     the window's own thread is therefore taken at once, not queued: queued, it was taken only
 *     when a later event loop ran, after the page loop had found the run not aborted and gone
 *     on to write the page (an empty output and a "No characters were detected" warning).
 */
#include "app/shell/main_window.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/page_navigation.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/scanner_binding.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/progress.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/remote/remote_control.h"
#include "app/shell/bars/page_selector.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/image_file_filter.h"
#include "app/shell/services.h"
#include "app/shell/shell.h"
#include "app/shell/shell_internal.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/tool_palette.h"
#include "engine/interface/lyn832.h"
#include "platform/ui/prompter.h"

namespace quillora::shell {

namespace {

constexpr uint32_t WM_COMMAND_MESSAGE = 0x0111;
constexpr const char *kPlacementKey = "Placement";  // note 5
constexpr int TEXT_PAGE_OF = 6643;
constexpr int TEXT_UNSUPPORTED_FILE = 6529;
constexpr int TEXT_QUIT_UNRECOGNISED = 7136;
constexpr int TEXT_ROTATED_RIGHT = 5176;
constexpr int TEXT_ROTATED_LEFT = 5177;
constexpr int TEXT_UPSIDE_DOWN = 5178;
constexpr int DROPPED_NAME_MAX = 132;

MainWindow *the_window = nullptr;

std::string text_of(int id) {
  char buffer[256];
  const char *t = load_text(0, static_cast<unsigned>(id), buffer, sizeof buffer);
  return t != nullptr ? t : "";
}

int pump_events(PlatformWindow *, int wait_ms) {
  QCoreApplication::processEvents(QEventLoop::AllEvents, wait_ms > 0 ? wait_ms : 0);
  return 0;
}

/* The learning dialog's button notice: "finish" ends interactive learning for the rest of the
 * run, "abandon" aborts the run (note 7). */
void take_learning_notice(uintptr_t wparam) {
  const int button = static_cast<int>(wparam & 0xFFFF);
  if (button == LEARN_FINISH) run_state().run_settings_copy.interactive_learning = 0;
  if (button == LEARN_ABANDON) set_run_aborted(1);
}

int post_platform_message(PlatformWindow *window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (window == nullptr || window->native == nullptr) return 0;
  auto *target = static_cast<QObject *>(window->native);
  if (msg == WM_USER_LEARN_NOTICE && QThread::currentThread() == target->thread()) {
    take_learning_notice(wparam);  // note 7
    return 1;
  }
  QCoreApplication::postEvent(target, new CommandEvent(msg, wparam, lparam));
  return 1;
}

int platform_message_box(PlatformWindow *, const char *text, const char *caption, uint32_t flags,
                         const char *check_text, int *check_state) {
  ui::MessageBoxRequest request;
  request.text = text != nullptr ? text : "";
  request.caption = caption != nullptr ? caption : "";
  request.flags = flags;
  request.owner = the_window;
  request.check_text = check_text != nullptr ? check_text : "";
  request.check_state = check_state;
  return ui::prompter().message_box(request);
}

int platform_choose_item(PlatformWindow *, const char *title, const char *const *items, int n) {
  std::vector<std::string> list;
  for (int i = 0; i < n; ++i) list.emplace_back(items[i] != nullptr ? items[i] : "");
  return ui::prompter().choose_item(title != nullptr ? title : "", list);
}

}  // namespace

bool two_integer_conversions(const std::string &format) {
  int count = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    if (i + 1 >= format.size() || (format[i + 1] != 'i' && format[i + 1] != 'd')) return false;
    ++count;
  }
  return count == 2;
}

namespace {

/* What the window's destruction releases, in this order; then the event loop ends with 0. */
void release_program() {
  scanner_module_unload();
  dde_server_stop();
  delete_temp_files();
  info_library_call(2, nullptr);
  free_work_buffers();
  QCoreApplication::exit(0);
}

}  // namespace

MainWindow::MainWindow() {
  setObjectName("main_window");
  setWindowTitle(QString::fromUtf8(program_caption()));
  setAcceptDrops(true);
  platform_.size = sizeof(PlatformWindow);
  platform_.native = this;
  platform_.pump = pump_events;
  platform_.post_message = post_platform_message;
  platform_.message_box = platform_message_box;
  platform_.choose_item = platform_choose_item;
  client_ = new QWidget(this);
  client_->setObjectName("client");
  setCentralWidget(client_);
  the_window = this;
}

MainWindow::~MainWindow() {
  if (main_menu_model() == &menu_model_) set_main_menu_model(nullptr);
  if (the_window == this) the_window = nullptr;
  platform_.size = 0;
}

bool MainWindow::event(QEvent *event) {
  if (event->type() == CommandEvent::kType) {
    auto *command = static_cast<CommandEvent *>(event);
    if (command->message == WM_COMMAND_MESSAGE) {
      // A command closes the start screen without opening the wizard: the wizard would take
      // the place of the command the user chose (note 3).
      if (shell_state().start_screen_window != 0) close_modeless_windows(0);
      route_command(static_cast<int>(command->wparam & 0xFFFF), command->lparam);
    } else if (command->message == WM_USER_LEARN_NOTICE) {
      take_learning_notice(command->wparam);
    }
    return true;
  }
  return QMainWindow::event(event);
}

/* Notes 1 and 2 */
bool MainWindow::close_may_proceed() {
  if (!run_state().user_may_close) return false;
  if (run_state().automation_busy) {
    set_run_ended(1);
    run_state().ready_flag = 1;
    return false;
  }
  if (!run_state().ready_flag) return false;
  if (run_state().recognition_running) {
    run_state().close_pending = 1;
    set_run_aborted(1);
    progress_window_cancelled();
    return false;
  }
  if (!confirm_quit()) return false;
  lyn6_upset();
  shell_state().engine_session = nullptr;
  return true;
}

void MainWindow::closeEvent(QCloseEvent *event) {
  if (!close_may_proceed()) {
    event->ignore();
    return;
  }
  event->accept();
  // The choices of this session (output format, interactive learning, language ...) are what
  // the next start begins with: the live settings go to the default settings file (note 4).
  if (!shell_unattended()) {
    save_settings_dialog(0);
    if (!isMaximized() && !isMinimized()) {  // note 5
      char placement[64];
      const QRect r = geometry();
      snprintf(placement, sizeof placement, "%d %d %d %d", r.x(), r.y(), r.width(), r.height());
      app_profile_write(kPlacementKey, placement);
    }
  }
  release_program();
}

void MainWindow::keyPressEvent(QKeyEvent *event) {
  // A modifier alone is the start of a menu key or shortcut, not a key of its own (note 3).
  const int key = event->key();
  const bool modifier_only = key == Qt::Key_Alt || key == Qt::Key_Control || key == Qt::Key_Shift ||
                             key == Qt::Key_Meta || key == Qt::Key_AltGr;
  if (shell_state().start_screen_window != 0 && !modifier_only) close_modeless_windows(1);
  int32_t count = document_state().page_list.page_count;
  if (count > 1) {
    switch (event->key()) {
      case Qt::Key_PageUp: main_on_command(&platform_, WM_COMMAND_MESSAGE, CMD_PREVIOUS_PAGE, 0); return;
      case Qt::Key_PageDown: main_on_command(&platform_, WM_COMMAND_MESSAGE, CMD_NEXT_PAGE, 0); return;
      case Qt::Key_Home: main_on_command(&platform_, WM_COMMAND_MESSAGE, CMD_GO_TO_PAGE, 0); return;
      case Qt::Key_End:
        main_on_command(&platform_, WM_COMMAND_MESSAGE, CMD_GO_TO_PAGE, count - 1);
        return;
      default: break;
    }
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
  QStringList files;
  for (const QUrl &url : event->mimeData()->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  event->acceptProposedAction();
  drop_files(files);
}

void MainWindow::drop_files(const QStringList &files) {
  activateWindow();
  if (files.isEmpty()) return;
  set_run_aborted(0);
  if (confirm_discard_document(&platform_) == -1) return;
  SettingsRecord *s = current_settings();
  for (const QString &file : files) {
    QByteArray name = file.toUtf8().left(DROPPED_NAME_MAX);
    QString suffix = QFileInfo(file).suffix();
    QByteArray extension = ("." + suffix).toUtf8();
    if (suffix.isEmpty() || !is_accepted_image_file(extension.constData())) {
      message_box(&platform_, text_of(TEXT_UNSUPPORTED_FILE).c_str(), program_caption(),
                  MB_ICONWARNING | MB_TOPMOST);
      continue;
    }
    s->input_source = SOURCE_FILE;
    snprintf(s->input_file, sizeof s->input_file, "%s", name.constData());
    update_menu_from_settings();
    shell_page_road()->pages_add(s->input_file);
  }
  main_on_command(&platform_, WM_COMMAND_MESSAGE, CMD_FINISH_ACQUISITION, 0);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  if (!isMinimized()) layout_main_window();
}

/* With a page view, its pop-up menu at the mouse position. */
void MainWindow::contextMenuEvent(QContextMenuEvent *event) {
  if (page_view_exists()) page_view_popup_at_cursor();
  QMainWindow::contextMenuEvent(event);
}

intptr_t route_command(int command, intptr_t lparam) {
  if (page_view_exists()) return page_view_command(command, lparam);
  return main_on_command(main_window_platform(), WM_COMMAND_MESSAGE, command, lparam);
}

QWidget *main_client_widget() { return the_window != nullptr ? the_window->client() : nullptr; }

/* ---- menu bar and keys --------------------------------------------------------------------- */

namespace {

struct MenuItem {
  int command;  // 0 separator, -1 a pop-up whose items follow until the next -2
  int text;
  const char *argument;  // formatted into the text, NULL when none
  const char *own_text = nullptr;  // the item's text when it has no TextId (text 0)
};

// The seven menus in order; the command state enables them by position. Print and Printer
// Setup sit in the File menu, where a user looks for them.
const struct {
  int title;
  std::vector<MenuItem> items;
} kMenus[] = {
    {6400, {{360, 6651, nullptr}, {0, 0, nullptr}, {5488, 6401, nullptr}, {5908, 6438, nullptr},
            {5912, 6442, nullptr}, {362, 5122, nullptr}, {0, 0, nullptr}, {1296, 6402, nullptr},
            {0, 0, nullptr}, {5494, 7097, nullptr}, {5550, 7098, nullptr}, {0, 0, nullptr},
            {5639, 6403, nullptr}, {5683, 6404, nullptr}, {5403, 6406, nullptr},
            {5402, 6405, nullptr}, {5407, 6407, nullptr}, {0, 0, nullptr},
            {5548, 0, nullptr, "P&rint..."}, {5551, 0, nullptr, "Printer Set&up..."},
            {0, 0, nullptr}, {5492, 6408, nullptr}}},
    {6409, {{5633, 6410, nullptr}, {5635, 6412, nullptr}, {5636, 6413, nullptr},
            {5637, 6414, nullptr}, {5634, 6415, nullptr}, {5680, 5161, nullptr},
            {5638, 6416, nullptr}, {0, 0, nullptr}, {351, 6642, nullptr}, {355, 6649, "1"},
            {356, 6650, "1"}}},
    {6417, {{5381, 6418, nullptr}, {0, 0, nullptr}, {5406, 6421, nullptr}, {-1, 6453, nullptr},
            {5565, 5132, nullptr}, {5563, 6523, nullptr}, {-2, 0, nullptr}, {-1, 6454, nullptr},
            {5535, 5132, nullptr}, {5536, 6520, nullptr}, {5537, 6521, nullptr}, {-2, 0, nullptr},
            {0, 0, nullptr}, {5386, 6419, nullptr}, {0, 0, nullptr}, {5552, 6655, nullptr},
            {5566, 5160, nullptr}, {5544, 6986, nullptr}, {0, 0, nullptr}, {6178, 6546, nullptr},
            {6176, 6544, nullptr}, {0, 0, nullptr}, {6152, 6531, nullptr}}},
    {6422, {{5649, 6423, nullptr}, {5652, 6117, nullptr}, {5650, 6424, nullptr},
            {5651, 6425, nullptr}, {5648, 6426, nullptr}, {0, 0, nullptr}, {5714, 6474, nullptr},
            {5712, 6475, nullptr}, {5713, 6476, nullptr}, {0, 0, nullptr}, {361, 6653, nullptr},
            {0, 0, nullptr}, {350, 6640, nullptr}, {352, 6641, nullptr}, {0, 0, nullptr},
            {5471, 6429, nullptr}}},
    {6430, {{6177, 6545, nullptr}, {5907, 6122, nullptr}, {0, 0, nullptr}, {5550, 6432, nullptr},
            {5665, 6436, nullptr}, {5549, 6433, nullptr}, {0, 0, nullptr}, {6151, 6437, nullptr},
            {6180, 6654, nullptr}, {369, 5126, nullptr}}},
    {6435, {{5558, 6515, nullptr}, {0, 0, nullptr}, {5906, 6516, nullptr}, {5905, 6517, nullptr},
            {5904, 6518, nullptr}, {0, 0, nullptr}, {5545, 6988, nullptr}}},
    {7096, {{5491, 6455, nullptr}, {5619, 6441, nullptr}, {5618, 6114, "V.E.L.A."},
            {370, 5138, "V.E.L.A."}, {0, 0, nullptr}, {5393, 5952, ""}}},
};

QString menu_text(int text, const char *argument) {
  std::string t = text_of(text);
  if (argument != nullptr) {
    std::string value = *argument != '\0' ? argument : program_caption();
    char formatted[256];
    size_t at = t.find('%');
    if (at != std::string::npos && at + 1 < t.size()) {
      std::string head = t.substr(0, at), tail = t.substr(at + 2);
      snprintf(formatted, sizeof formatted, "%s%s%s", head.c_str(), value.c_str(), tail.c_str());
      t = formatted;
    }
  }
  // The part after a tab names the key; Qt shows it beside the item.
  return QString::fromUtf8(t.c_str());
}

void dispatch_from_menu(int command) {
  if (shell_state().start_screen_window != 0) close_modeless_windows(0);  // note 3
  route_command(command, 0);
}

}  // namespace

namespace {

// The items of the menus into `model` without a bar (note 6): what build_menu_bar enters.
void fill_menu_model(MenuModel *model) {
  int position = 0;
  for (const auto &menu : kMenus) {
    for (const MenuItem &item : menu.items) {
      if (item.command <= 0) continue;  // a separator, or a submenu's start or end
      const QString text = item.own_text != nullptr ? QString::fromUtf8(item.own_text) : menu_text(item.text, item.argument);
      model->add_item(position, item.command, text.toStdString());
      if (item.command == CMD_ITEM_5494) model->enable(item.command, false);
    }
    ++position;
  }
}

}  // namespace

QMenuBar *build_menu_bar(QWidget *parent, MenuModel *model) {
  auto *bar = new QMenuBar(parent);
  // The bar's actions by command number (a command may stand in more than one menu), so that a
  // change of the model reaches its actions without a search of the bar's every action: a start
  // changes some hundreds of items.
  auto actions = std::make_shared<std::unordered_map<int, std::vector<QAction *>>>();
  int position = 0;
  for (const auto &menu : kMenus) {
    QMenu *top = bar->addMenu(menu_text(menu.title, nullptr));
    top->setObjectName(QString("popup_%1").arg(position));
    QMenu *current = top;
    for (const MenuItem &item : menu.items) {
      if (item.command == 0) {
        current->addSeparator();
      } else if (item.command == -1) {
        current = top->addMenu(menu_text(item.text, nullptr));
      } else if (item.command == -2) {
        current = top;
      } else {
        QAction *action = current->addAction(item.own_text != nullptr ? QString::fromUtf8(item.own_text)
                                                                     : menu_text(item.text, item.argument));
        action->setProperty("command", item.command);
        (*actions)[item.command].push_back(action);
        if (model != nullptr) {
          // A bar made again (a new interface language) takes the states the model holds.
          if (const MenuModel::Item *known = model->item(item.command); known != nullptr) {
            action->setEnabled(known->enabled);
            action->setCheckable(known->checked);
            action->setChecked(known->checked);
          }
          model->add_item(position, item.command, action->text().toStdString());
        }
        if (item.command == CMD_ITEM_5494) {
          action->setEnabled(false);
          if (model != nullptr) model->enable(item.command, false);
        }
        int command = item.command;
        QObject::connect(action, &QAction::triggered, [command] { dispatch_from_menu(command); });
      }
    }
    ++position;
  }
  if (model != nullptr) {
    const QList<QAction *> tops = bar->actions();
    for (int popup = 0; popup < tops.size() && popup < model->popup_count(); ++popup)
      if (!model->popup_enabled(popup)) tops[popup]->setEnabled(false);
    // The bar follows the model: an item's state by command number, a popup by position. The
    // listener replaces the one of the bar this one replaces.
    model->set_listener([bar, model, actions](int command, int popup) {
      if (command == 0) {
        QList<QAction *> tops = bar->actions();
        if (popup >= 0 && popup < tops.size()) tops[popup]->setEnabled(model->popup_enabled(popup));
        return;
      }
      const MenuModel::Item *item = model->item(command);
      if (item == nullptr) return;
      const auto found = actions->find(command);
      if (found == actions->end()) return;
      for (QAction *a : found->second) {
        a->setEnabled(item->enabled);
        // Only a toggle that is on shows its mark; other items have no box in front of them.
        a->setCheckable(item->checked);
        a->setChecked(item->checked);
        a->setText(QString::fromUtf8(item->text.c_str()));
      }
    });
  }
  return bar;
}

void install_accelerators(QWidget *window) {
  static const struct {
    QKeyCombination keys;
    int command;
  } kAccelerators[] = {
      {Qt::ALT | Qt::Key_Backspace, 5633}, {Qt::SHIFT | Qt::Key_Delete, 5635},
      {Qt::CTRL | Qt::Key_Insert, 5636},   {Qt::SHIFT | Qt::Key_Insert, 5637},
      {QKeyCombination(Qt::Key_Delete), 5634}, {Qt::CTRL | Qt::Key_M, 5680},
      {Qt::CTRL | Qt::Key_D, 5558},        {Qt::CTRL | Qt::Key_A, 5638},
      {Qt::CTRL | Qt::Key_Q, 5381},        {Qt::CTRL | Qt::Key_L, 5406},
      {Qt::CTRL | Qt::Key_F, 5657},        {Qt::CTRL | Qt::Key_W, 5668},
      {QKeyCombination(Qt::Key_F1), 5491}, {Qt::CTRL | Qt::Key_5, 5655},
      {Qt::CTRL | Qt::Key_1, 5656},        {Qt::CTRL | Qt::Key_2, 5664},
      {Qt::CTRL | Qt::Key_R, 5549},        {Qt::CTRL | Qt::Key_C, 5636},
      {Qt::CTRL | Qt::Key_V, 5637},        {Qt::CTRL | Qt::Key_P, 5392},
      {Qt::CTRL | Qt::Key_S, 5550},        {Qt::CTRL | Qt::Key_T, 5665},
      {Qt::CTRL | Qt::Key_I, 1296},        {Qt::CTRL | Qt::Key_Z, 6177},
      {Qt::CTRL | Qt::Key_N, 360},         {Qt::CTRL | Qt::Key_O, 361},
      {Qt::CTRL | Qt::Key_J, 369},
  };
  for (const auto &a : kAccelerators) {
    auto *shortcut = new QShortcut(QKeySequence(a.keys), window);
    shortcut->setContext(Qt::ApplicationShortcut);
    shortcut->setObjectName(QString("app_acc_%1").arg(a.command));
    int command = a.command;
    QObject::connect(shortcut, &QShortcut::activated, [command] { dispatch_from_menu(command); });
  }
}

MainWindow *create_main_window() {
  auto *window = new MainWindow();
  if (shell_windowless()) fill_menu_model(window->menu_model());  // note 6
  else window->setMenuBar(build_menu_bar(window, window->menu_model()));
  set_main_menu_model(window->menu_model());
  install_accelerators(window);
  // The status line names where a result went; a window never shown needs none (note 6).
  if (!shell_windowless()) window->statusBar()->setSizeGripEnabled(false);
  return window;
}

void remake_menus(MainWindow *window) {
  if (window == nullptr) return;
  if (shell_windowless()) fill_menu_model(window->menu_model());  // note 6
  else window->setMenuBar(build_menu_bar(window, window->menu_model()));  // the old bar is deleted
}

void destroy_main_window() {
  delete the_window;
  the_window = nullptr;
}

MainWindow *main_window_widget() { return the_window; }

}  // namespace quillora::shell

using quillora::shell::CommandEvent;
using quillora::shell::the_window;

extern "C" PlatformWindow *main_window_platform(void) {
  return the_window != nullptr ? the_window->platform() : nullptr;
}

extern "C" void shell_set_wait_cursor(int on) {
  static int depth = 0;
  // Only the interface thread may touch the cursor; a run in another thread shows none.
  if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr ||
      QThread::currentThread() != QCoreApplication::instance()->thread()) {
    return;
  }
  if (on) {
    if (depth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (depth > 0 && --depth == 0) {
    QApplication::restoreOverrideCursor();
  }
}

extern "C" intptr_t shell_send_command(int command, intptr_t lparam) {
  return main_on_command(main_window_platform(), quillora::shell::WM_COMMAND_MESSAGE, command,
                         lparam);
}

extern "C" void post_command(int command, intptr_t lparam) {
  if (the_window != nullptr) {
    QCoreApplication::postEvent(the_window, new CommandEvent(quillora::shell::WM_COMMAND_MESSAGE,
                                                             static_cast<uintptr_t>(command), lparam));
    return;
  }
  if (QCoreApplication::instance() != nullptr) {
    QTimer::singleShot(0, QCoreApplication::instance(), [command, lparam] {
      send_command(command, lparam);
    });
  }
}

extern "C" int main_close_request(void) {
  return the_window != nullptr ? the_window->close_may_proceed() : 1;
}

extern "C" void shell_post_close(void) {
  if (the_window != nullptr) QMetaObject::invokeMethod(the_window, "close", Qt::QueuedConnection);
}

extern "C" void shell_close_after_run(void) {
  run_state().close_pending = 0;
  shell_post_close();
}

extern "C" void shell_tell_result_place(const char *path) {
  if (path == nullptr || path[0] == '\0') return;
  fprintf(stderr, "quillora: result: %s\n", path);
  if (the_window == nullptr || shell_windowless()) return;
  // A label of its own in the status line: a menu's hover does not wipe it as it does a message.
  auto *label = the_window->statusBar()->findChild<QLabel *>("result_place");
  if (label == nullptr) {
    label = new QLabel(the_window->statusBar());
    label->setObjectName("result_place");
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    the_window->statusBar()->addWidget(label, 1);
  }
  label->setText(QString("Result: %1").arg(QString::fromUtf8(path)));
}

extern "C" void shell_repaint_main_window(void) {
  if (the_window != nullptr) the_window->update();
}

extern "C" void shell_toggle_toolbar(void) {
  if (shell_windowless()) return;  // note 6
  if (!toolbar_exists()) {
    create_toolbar(main_window_platform());
    if (QWidget *bar = quillora::shell::toolbar_widget()) bar->show();
  } else {
    destroy_toolbar();
  }
  app_profile_write("Toolbar", toolbar_exists() ? "1" : "0");
  layout_main_window();
}

/* The children by the room they ask for: the tool bar's "WIDE" on the left, the tool palette's
 * "WIDE" on the right (what is left of the width after the tool bar, at most), the page
 * selector's "HEIGHT" at the bottom while the document has pages and the selector is lower
 * than the client area, the page view in the rest. The progress window is a dialog of its own. */
extern "C" void layout_main_window(void) {
  QWidget *client = quillora::shell::main_client_widget();
  if (client == nullptr) return;
  const int W = client->width(), H = client->height();
  QWidget *bar = quillora::shell::toolbar_widget();
  const int t = bar != nullptr ? bar->property("WIDE").toInt() : 0;
  QWidget *palette = quillora::shell::tool_palette_widget();
  int p = palette != nullptr ? palette->property("WIDE").toInt() : 0;
  if (t + p > W) p = std::max(W - t, 0);
  if (bar != nullptr) bar->setGeometry(0, 0, std::min(t, W), H);
  if (palette != nullptr) palette->setGeometry(W - p, 0, p, H);
  QWidget *selector = quillora::shell::page_selector_widget();
  int s = selector != nullptr ? selector->property("HEIGHT").toInt() : 0;
  if (document_state().page_list.page_count <= 0 || s >= H) s = 0;
  if (QWidget *view = quillora::shell::page_view_widget()) {
    view->setGeometry(t, 0, std::max(W - t - p, 0), std::max(H - s, 0));
    view_measure_client();
  }
  if (selector != nullptr) selector->setGeometry(t, H - s, std::max(W - t - p, 0), s);
  layout_page_selector();
}

extern "C" void shell_arrange_main_children(void) { layout_main_window(); }

extern "C" void shell_main_window_repaint(void) {
  if (the_window != nullptr) the_window->update();
}

/* The close rules ask this only while the page view is open; without it the answer is 1. */
extern "C" int confirm_quit(void) {
  if (!raster_is_valid(document_state().working_raster) || page_get_results_flag(document_state().working_raster) ||
      !scanner_selected()) {
    return 1;
  }
  std::string text = quillora::shell::text_of(quillora::shell::TEXT_QUIT_UNRECOGNISED);
  return message_box(main_window_platform(), text.c_str(), program_caption(),
                     MB_ICONWARNING | MB_OKCANCEL) == IDCANCEL
             ? 0
             : 1;
}

extern "C" void page_name(char *out, size_t capacity, int32_t page) {
  using quillora::shell::text_of;
  if (out == nullptr || capacity == 0) return;
  out[0] = '\0';
  if (page < 0 || page >= document_state().page_list.page_count) return;
  const PageRecord &record = document_state().page_list.pages[page];
  std::string name = record.source_file;
  if (record.rotation != 0) {
    name += " ";
    if (record.rotation == 90) name += text_of(quillora::shell::TEXT_ROTATED_RIGHT);
    if (record.rotation == 180) name += text_of(quillora::shell::TEXT_UPSIDE_DOWN);
    if (record.rotation == 270) name += text_of(quillora::shell::TEXT_ROTATED_LEFT);
  }
  snprintf(out, capacity, "%s", name.c_str());
}

extern "C" void shell_update_main_title(void) {
  using quillora::shell::text_of;
  std::string title = title_prefix();
  if (document_state().page_list.current_page >= 0) {
    char name[400];
    page_name(name, sizeof name, document_state().page_list.current_page);
    if (name[0] != '\0') title += std::string(" - ") + name;
  }
  if (document_state().page_list.page_count >= 1) {
    std::string format = text_of(quillora::shell::TEXT_PAGE_OF);
    // The text may come from a translation file: it must hold exactly two integer conversions.
    if (!quillora::shell::two_integer_conversions(format)) format = " (page %i of %i) ";
    char part[128];
    snprintf(part, sizeof part, format.c_str(), document_state().page_list.current_page + 1, document_state().page_list.page_count);
    title += part;
  }
  if (the_window != nullptr) the_window->setWindowTitle(QString::fromUtf8(title.c_str()));
}

extern "C" int shell_create_main_window(int) {
  return quillora::shell::create_main_window() != nullptr ? 1 : 0;
}

/* Note 5: the size and place the window starts at. */
static void place_main_window(QWidget *window) {
  const QScreen *screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  int needed_width = 0, needed_height = 0;
  if (QWidget *bar = quillora::shell::toolbar_widget()) {
    needed_width += bar->property("WIDE").toInt();
    needed_height = std::max(needed_height, bar->property("TALL").toInt());
  }
  needed_width += 180 + 320;  // the tool palette and a page a user can see
  window->setMinimumSize(std::min(needed_width, area.width()), std::min(needed_height + 60, area.height()));
  char saved[64] = "";
  int x = 0, y = 0, w = 0, h = 0;
  if (app_profile_string(quillora::shell::kPlacementKey, "", saved, sizeof saved) > 0 &&
      sscanf(saved, "%d %d %d %d", &x, &y, &w, &h) == 4 && w > 0 && h > 0) {
    const QRect r = QRect(x, y, w, h).intersected(area);
    if (r.width() >= window->minimumWidth() && r.height() >= window->minimumHeight()) {
      window->setGeometry(r);
      return;
    }
  }
  const QSize size(std::max(window->minimumWidth(), area.width() * 3 / 4),
                   std::max(window->minimumHeight(), area.height() * 17 / 20));
  window->resize(size.boundedTo(area.size()));
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

extern "C" void shell_show_main_window(int show_command) {
  if (the_window == nullptr || shell_windowless()) return;  // note 6
  place_main_window(the_window);
  if (show_command == 3) {
    the_window->showMaximized();
  } else {
    the_window->show();
  }
  the_window->update();
}
