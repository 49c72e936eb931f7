/*
 * learn_dialog.h: the engine's learning callback and the Learn dialog's procedure.
 *
 *   learn_callback            the ten learning commands, answered by the Learn dialog
 *   LearnDlgProc              the dialog procedure (exported)
 *   learn_dialog_folder_set   where the dialog library is looked for (tests); NULL: the engine's
 *                             own folder
 *   learn_dialog_unload       closes the dialog when open and unloads the library
 *
 * The dialog lives in a library of its own (learn_dialog_api.h), loaded when a learning run
 * opens the dialog. Without it, command 1 answers -3 after a warning (0x1A00, 0, 1710), so that
 * the run goes on as a run without learning does; any other command then answers -100, as an
 * unknown one does.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_LEARN_DIALOG_H
#define QUILLORA_ENGINE_RECOGNITION_LEARN_DIALOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { LEARN_DIALOG_MISSING = 1710 };

int learn_callback(void *learning, int command, void *data);
intptr_t LearnDlgProc(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void learn_dialog_folder_set(const char *folder);
void learn_dialog_unload(void);

#ifdef __cplusplus
}
#endif

#endif
