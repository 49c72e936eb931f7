/*
 * message_library.h: the interface-language message libraries "msg???.r32".
 *
 * A message library holds the program's interface texts in one language, under the same numbers
 * as the program's own string table. It is a data file, never code: UTF-8 text whose first line
 * is "#quillora-messages 1", then one line per text: the decimal text number (0 to 65535), a tab,
 * and the text, in which "\n", "\t" and "\\" stand for a line feed, a tab and a backslash. Lines
 * end in LF or CR LF; empty lines are allowed; the file is at most 1 MiB.
 *
 *   msglib_open    read and check a library; NULL when the file is missing or malformed
 *   msglib_find    copy one text
 *   msglib_count   the number of texts
 *   msglib_close   release a library
 *
 * A malformed file (bad header, a line without number or tab, a number out of range or given
 * twice, an unknown escape, bytes that are not UTF-8, too large) is refused as a whole; the
 * reason and its line go to *error when error is not NULL.
 */
#ifndef QUILLORA_PLATFORM_MSGLIB_MESSAGE_LIBRARY_H
#define QUILLORA_PLATFORM_MSGLIB_MESSAGE_LIBRARY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MessageLibrary MessageLibrary;

enum { MSGLIB_MAX_BYTES = 1 << 20 };

MessageLibrary *msglib_open(const char *path, char *error, size_t error_capacity);
/* Copies the text of number id, cut to capacity - 1 bytes at a character boundary, and answers
 * its length; -1 when the library has no such text (buffer unchanged). */
int msglib_find(const MessageLibrary *library, unsigned id, char *out, size_t capacity);
size_t msglib_count(const MessageLibrary *library);
void msglib_close(MessageLibrary *library);

#ifdef __cplusplus
}
#endif

#endif
