/*
 * learn_dialog_api.h: what the engine and its Learn dialog library hand each other.
 *
 *   LEARN_DIALOG_LIBRARY_FILE   the dialog library's file, loaded from the engine's own folder
 *   LearnDialogHost             the engine's side: the learning handle, the owner window, host
 *                               texts, the message mode and the accessors of the line under review
 *   LearnDialogCommandFn        "learn_dialog_command": one learning command (1 to 10)
 *   LearnDialogProcFn           "learn_dialog_proc": the dialog procedure behind LearnDlgProc
 *   dialog numbers              LEARN_DLG_* controls and buttons, LEARN_WM_* messages
 *
 * The dialog library links no part of the engine: everything it reads of the line comes through
 * the host record, so that liblyn832 stays usable on a machine without the toolkit.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_LEARN_DIALOG_API_H
#define QUILLORA_ENGINE_RECOGNITION_LEARN_DIALOG_API_H

#include <stdint.h>

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LEARN_DIALOG_LIBRARY_FILE "liblyn832_learn.so"

enum {
  LEARN_DLG_RESOURCE = 116,
  LEARN_DLG_PICTURE = 5584,
  LEARN_DLG_TEXT = 5585,
  LEARN_DLG_CORRECTION = 5586,
  LEARN_DLG_DELETE = 5592,
  LEARN_DLG_CONTINUE = 5593,
  LEARN_DLG_FINISH = 5594,
  LEARN_DLG_ACCEPT = 5595,
  LEARN_DLG_TYPED = 5596, /* carried by no control: a typed answer without "accept" */
  LEARN_DLG_UNDO = 5598,
  LEARN_DLG_ABANDON = 5599
};

enum { LEARN_WM_ACTIVATE = 0x0006, LEARN_WM_INITDIALOG = 0x0110, LEARN_WM_COMMAND = 0x0111, LEARN_WM_NOTICE = 0x0401 };

typedef struct LearnDialogHost {
  uint32_t size;               /* sizeof(LearnDialogHost) */
  void *learning;              /* the learning handle of the last command */
  PlatformWindow *owner;       /* receives LEARN_WM_NOTICE with the button's number */
  int (*text)(int text_id, char *buffer, int size); /* the host's texts; NULL: the defaults */
  int own_messages_only;       /* set_external_func selector 6 */
  int language;                /* the session's language (the dialog font's character set) */
  int (*undo_possible)(void *learning);
  int (*current_cell)(void *learning);
  int (*cell_count)(void *learning);
  int (*cell_box)(void *learning, int i, int16_t box[4]);
  int (*cell_text)(void *learning, int i, uint16_t *out, int capacity);
  int (*set_answer)(void *learning, int i, const uint16_t *codes, int flags, int kind);
  int (*line_box)(void *learning, int16_t box[4]);
  const uint32_t *(*cell_image)(void *learning, int i, int *height, int *width);
} LearnDialogHost;

typedef int (*LearnDialogCommandFn)(const LearnDialogHost *host, int command, void *data);
typedef intptr_t (*LearnDialogProcFn)(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

#ifdef __cplusplus
}
#endif

#endif
