/*
 * dialog_support.h: what every dialog of the program shares.
 *
 *   text_of            a text by TextId as a std::string ("" when found nowhere)
 *   text_plain         the same with the first '&' removed (labels that show no accelerator)
 *   formatted          a text used as a format, through format_text (never printf)
 *   qtext              a std::string as a QString
 *   named, ctl         controls named "ctl_<id>", and finding one of a dialog by its id
 *   exec_dialog        a dialog run modally through the prompter: 1 accepted, else 0; batch
 *                      runs answer Cancel
 *   dialog_parent      the Qt widget of a platform window (NULL for none)
 *   show_box           message_box with a formatted text
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_DIALOG_SUPPORT_H
#define QUILLORA_APP_SHELL_DIALOGS_DIALOG_SUPPORT_H

#include <stdint.h>

#include <QDialog>
#include <QString>
#include <string>

#include "app/foundation/text_format.h"
#include "platform/win32/platform_window.h"

namespace dialogs {

std::string text_of(unsigned id);
std::string text_plain(unsigned id);
inline QString qtext(const std::string &s) { return QString::fromUtf8(s.c_str()); }
inline QString qtext_of(unsigned id) { return qtext(text_of(id)); }

template <typename... Args> std::string formatted(const std::string &format, Args... args) {
  char out[1024];
  format_text(out, sizeof out, format.c_str(), args...);
  return out;
}

template <typename W> W *named(W *w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

template <typename W> W *ctl(const QWidget *dialog, int id) {
  return dialog->findChild<W *>(QStringLiteral("ctl_%1").arg(id));
}

int exec_dialog(int id, QDialog *dialog);
QWidget *dialog_parent(PlatformWindow *window);
int show_box(const std::string &text, const char *caption, uint32_t flags);

}  // namespace dialogs

#endif
