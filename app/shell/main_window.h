/*
 * main_window.h: the program's main window, a QMainWindow.
 *
 *   CommandEvent       a posted command (QEvent::User + 1), carried out by main_on_command
 *   MainWindow         routes commands to the dispatcher, takes the learning dialog's notices,
 *                      Page Up/Down, Home and End, dropped files, and applies the close rules;
 *                      its destruction releases the program's resources and ends the loop
 *   build_menu_bar     the menu bar whose actions carry command numbers (property "command"),
 *                      following a menu model (enable, check and text by command number,
 *                      popups by position)
 *   remake_menus       the menus again in the interface language, in the model's states
 *   install_accelerators  the "app_acc" keys as application-wide shortcuts
 *   create_main_window, destroy_main_window, main_window_widget
 *   main_client_widget the main window's client area, parent of the bars and the page view
 *   route_command      a command through the page view when there is one, else to the
 *                      dispatcher
 */
#ifndef QUILLORA_APP_SHELL_MAIN_WINDOW_H
#define QUILLORA_APP_SHELL_MAIN_WINDOW_H

#include <string>

#include <QEvent>
#include <QMainWindow>

#include "app/shell/menu_state.h"
#include "platform/win32/platform_window.h"

class QMenuBar;

namespace quillora::shell {

class CommandEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
  CommandEvent(uint32_t message, uintptr_t wparam, intptr_t lparam)
      : QEvent(kType), message(message), wparam(wparam), lparam(lparam) {}
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

class MainWindow : public QMainWindow {
 public:
  MainWindow();
  ~MainWindow() override;
  PlatformWindow *platform() { return &platform_; }
  // The close rules; a close that may proceed releases the engine session.
  bool close_may_proceed();
  QWidget *client() const { return client_; }
  MenuModel *menu_model() { return &menu_model_; }

 protected:
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  void drop_files(const QStringList &files);
  PlatformWindow platform_{};
  QWidget *client_ = nullptr;
  MenuModel menu_model_;
};

QMenuBar *build_menu_bar(QWidget *parent, MenuModel *model = nullptr);
// The window's menus again in the interface language in force, each item in its model's state.
void remake_menus(MainWindow *window);
void install_accelerators(QWidget *window);
MainWindow *create_main_window();
void destroy_main_window();
MainWindow *main_window_widget();
QWidget *main_client_widget();
intptr_t route_command(int command, intptr_t lparam);
// A title text from a translation holds exactly two %i (or %d) and nothing else to format.
bool two_integer_conversions(const std::string &format);

}  // namespace quillora::shell

#endif
