/*
 * clipboard.h: the system clipboard for the program's text outputs.
 *
 * The text goes on the clipboard as "text/plain;charset=utf-8" and, with a language that has a
 * Windows locale identifier, that identifier as "application/x-quillora-lcid" (4 bytes, little
 * endian). The clipboard needs the program's GUI application object; without one (a batch run
 * without a display) there is no clipboard, as when another program holds it.
 *
 *   clipboard_put_text   replace the clipboard's content; 1, or 0 when there is no clipboard
 *   clipboard_clear      empty the clipboard; 1, or 0 when there is none
 *   clipboard_text       the clipboard's UTF-8 text (empty when none)
 *   clipboard_lcid       the locale identifier on the clipboard, or -1 when it holds none
 */
#ifndef QUILLORA_PLATFORM_CLIPBOARD_CLIPBOARD_H
#define QUILLORA_PLATFORM_CLIPBOARD_CLIPBOARD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

int clipboard_put_text(const char *utf8, size_t length, uint32_t lcid);
int clipboard_clear(void);
int64_t clipboard_lcid(void);

#ifdef __cplusplus
}
std::string clipboard_text();
#endif

#endif
