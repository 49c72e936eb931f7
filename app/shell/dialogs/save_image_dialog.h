/*
 * save_image_dialog.h: the file dialog of the page-image and graphic-window saves: a non-native
 * QFileDialog (TIFF, PCX, JPEG; TIFF only when all pages are saved) with the colour check box
 * 5569 ("Greyscale / Color", enabled only when a page has a grey or colour image) and the JPEG
 * quality slider 5504 (1 to 10, shown while the JPEG type is chosen), run through the prompter
 * as dialog 180.
 *
 *   save_image_dialog            a SaveImageDialogFn: non-zero when a file was chosen; the
 *                                format is 87 (TIFF, colour kept) or 29 (bilevel TIFF), 1 PCX,
 *                                10 JPEG
 *   save_image_dialog_install    install it for the saves
 *   save_image_dialog_set_fill   a function that fills the dialog before it runs (tests fill it
 *                                as a user would; NULL: none)
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_SAVE_IMAGE_DIALOG_H
#define QUILLORA_APP_SHELL_DIALOGS_SAVE_IMAGE_DIALOG_H

#include <stdint.h>

#include "platform/win32/platform_window.h"

class QFileDialog;

int save_image_dialog(PlatformWindow *owner, char *file, int32_t *format);
void save_image_dialog_install();
void save_image_dialog_set_fill(void (*fill)(QFileDialog *dialog));

#endif
