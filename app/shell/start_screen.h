/*
 * start_screen.h: the start screen and the About box, one painted window over the main window.
 *
 * It shows the picture "splash" with the program's name, release and build, a short notice and
 * the link to the maker's web page; it disappears at the first key, click or command (the link
 * opens the page and leaves it open).
 *
 *   show_start_screen       at start-up (clears start_screen_wanted)
 *   show_about_box          command 5393
 *   start_screen_close      destroy it when open; 1 when there was one
 *   start_screen_widget     the window (NULL when none)
 *   start_screen_lines      the painted lines of text, in order, with their top edges
 *   wrap_notice             the notice cut into lines: a text longer than 32 characters is cut
 *                           at its first blank at or after the 33rd character
 *   start_screen_link_rect  the link's rectangle once painted
 */
#ifndef QUILLORA_APP_SHELL_START_SCREEN_H
#define QUILLORA_APP_SHELL_START_SCREEN_H

#ifdef __cplusplus
extern "C" {
#endif

void show_start_screen(void);
void show_about_box(void);
int start_screen_close(void);

#ifdef __cplusplus
}

#include <string>
#include <vector>

#include <QRect>

class QWidget;
namespace quillora::shell {
struct StartScreenLine {
  std::string text;
  int top;
};
QWidget *start_screen_widget();
std::vector<StartScreenLine> start_screen_lines(int client_height);
std::vector<std::string> wrap_notice(const std::string &text);
QRect start_screen_link_rect();
}  // namespace quillora::shell
#endif

#endif
