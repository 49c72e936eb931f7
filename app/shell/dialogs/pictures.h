/*
 * pictures.h: the pictures of the dialogs: the wizard's "wizard1" to "wizard6" (180 x 260) and
 * the text format dialog's layout pictures "FMTOPT1" to "FMTOPT3" (72 x 90).
 *
 *   dialog_picture   the picture by name (any case); a null image for an unknown name
 *
 * The pictures are drawn here as plain placeholders: a frame, a page outline and the step or
 * mode number, in the sizes the dialogs lay out.
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_PICTURES_H
#define QUILLORA_APP_SHELL_DIALOGS_PICTURES_H

#include <QImage>

QImage dialog_picture(const char *name);

#endif
