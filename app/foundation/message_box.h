/*
 * message_box.h: the program's message boxes and beeps.
 *
 * Every message box of the program goes through message_box, and every beep through
 * message_beep. The interface layer installs handlers that show a real box; without one (batch
 * runs, tests) the box is printed on standard error as "quillora: <caption>: <text>" and answered
 * by the next scripted answer, else by the unattended answer: Cancel when offered, else No,
 * else OK.
 *
 *   message_box                   show a box; the button chosen (IDOK ...)
 *   message_beep                  sound a beep of a kind (0 = the default beep)
 *   set_message_box_handler       install a handler; NULL restores the default; answers the old
 *   set_beep_handler              the same for beeps
 *   message_box_script_answer     queue an answer for the default handler
 *   message_box_script_clear      drop the queued answers
 *
 * The flags and answers have the numbers the program compares (those of the Windows boxes).
 * A NULL caption stands for the system's default caption, "Error".
 */
#ifndef QUILLORA_APP_FOUNDATION_MESSAGE_BOX_H
#define QUILLORA_APP_FOUNDATION_MESSAGE_BOX_H

#include <stdint.h>

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum MessageBoxFlags {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
  MB_TOPMOST = 0x40000
};

enum MessageBoxAnswer { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

typedef int (*MessageBoxHandler)(PlatformWindow *owner, const char *text, const char *caption,
                                 uint32_t flags);
typedef void (*BeepHandler)(uint32_t kind);

int message_box(PlatformWindow *owner, const char *text, const char *caption, uint32_t flags);
void message_beep(uint32_t kind);
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);
BeepHandler set_beep_handler(BeepHandler handler);
void message_box_script_answer(int answer);
void message_box_script_clear(void);

#ifdef __cplusplus
}
#endif

#endif
