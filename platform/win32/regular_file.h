/*
 * regular_file.h: opening a file for reading only when it is a regular file.
 *
 *   platform_open_regular   a descriptor for reading, or -1 with the reason
 *
 * The file is opened without waiting (O_NONBLOCK), so that a FIFO with no writer or a device
 * never holds the caller; what was opened is then checked with fstat, which sees the object
 * itself and not a name that may since lead elsewhere. A regular file gets its descriptor back
 * in blocking mode. Anything else (FIFO, device, folder, socket) is closed again unread.
 */
#ifndef QUILLORA_PLATFORM_WIN32_REGULAR_FILE_H
#define QUILLORA_PLATFORM_WIN32_REGULAR_FILE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The reason of a refusal for a file that opened but is not a regular file. */
#define PLATFORM_NOT_REGULAR_FILE "not a regular file"

/* Opens path for reading (close-on-exec). -1 on failure: *reason (when not NULL) then points to
 * the system's text for errno, or to PLATFORM_NOT_REGULAR_FILE; errno is kept. */
int platform_open_regular(const char *path, const char **reason);

#ifdef __cplusplus
}
#endif

#endif
