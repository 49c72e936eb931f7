/*
 * pdf_services.h: the system services of the PDF plug-in, as one table.
 *
 *   PDFLocalTime     broken-down local time
 *   PDFServices      files (open, create beside, read, write, seek, size, close, rename, remove,
 *                    truncate), the short form of a path, and the local time
 *   pdf_services     the table in force
 *   pdf_set_services replaces the table (tests); null restores the built-in one
 *
 * Contract
 *  - Every writer and reader of the plug-in reaches the operating system only through this table.
 *  - Files are binary: the number of bytes written is the file position.
 *  - create_beside makes a new, empty file in the folder of `target` under a name of its own
 *    (written to `name`), with the permissions that `target` has when it exists.
 *  - close with commit set writes the file's data through to the disk before closing; it answers
 *    0 only when every byte handed to write reached the file.
 */
#ifndef QUILLORA_PDF_PDF_SERVICES_H
#define QUILLORA_PDF_PDF_SERVICES_H

#include <cstddef>
#include <cstdint>

struct PDFLocalTime {
  int year, month, day, hour, minute, second;
};

struct PDFServices {
  void *(*open)(const char *path, const char *mode);  // "rb" or "ab"
  void *(*create_beside)(const char *target, char *name, size_t capacity);
  size_t (*read)(void *file, void *buffer, size_t size);
  size_t (*write)(void *file, const void *data, size_t size);
  int (*seek)(void *file, int64_t offset);  // from the start; 0 when done
  int64_t (*size)(void *file);              // -1 when unknown
  int (*close)(void *file, int commit);     // 0 when every write reached the file
  int (*rename)(const char *from, const char *to);
  int (*remove)(const char *path);
  int (*truncate)(const char *path, int64_t length);
  // The canonical form of an existing path (symbolic links resolved); 0 when written to out.
  int (*short_path)(const char *path, char *out, size_t capacity);
  void (*local_time)(PDFLocalTime *out);
};

const PDFServices *pdf_services();
void pdf_set_services(const PDFServices *services);
// The built-in table over the C library and POSIX.
const PDFServices *pdf_posix_services();

#endif
