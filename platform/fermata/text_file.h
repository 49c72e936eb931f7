/*
 * text_file.h: the output file as the portable writers see it, in text mode.
 *
 * Output documents are Windows text: every line feed a writer hands over is stored as CR LF.
 * Positions are byte positions in the file as stored, so that tell answers the file's length
 * after a seek to the end and a seek of -1 from the end lands on the last byte (the final "}" of
 * an RTF document, which a writer overwrites to append a page).
 *
 *   text_file_open      open a file for update, creating it when missing; truncate = 1 empties
 *                       it; null when it cannot be opened
 *   text_file_bind      remember an opened file for the next text_file_take
 *   text_file_take      the open callback of the writers: (0, 0) -> the bound file (then
 *                       forgotten), null when none is bound
 *   text_file_close     close the file; 0, or -1 on a failed close or a null handle
 *   text_file_read      read bytes as stored (CR LF is not folded); count read
 *   text_file_write     write bytes, each "\n" as "\r\n"; answers count when every byte was
 *                       stored, else -1
 *   text_file_seek      origin 0, 1 or 2 as fseek; 0 or -1
 *   text_file_tell      current position, -1 on failure
 */
#ifndef QUILLORA_PLATFORM_FERMATA_TEXT_FILE_H
#define QUILLORA_PLATFORM_FERMATA_TEXT_FILE_H

#ifdef __cplusplus
extern "C" {
#endif

void *text_file_open(const char *path, int truncate);
void text_file_bind(void *file);
void *text_file_take(int mode, int flags);
int text_file_close(void *file);
long text_file_read(void *file, void *buffer, long count);
long text_file_write(void *file, const void *bytes, long count);
int text_file_seek(void *file, long offset, int origin);
long text_file_tell(void *file);

#ifdef __cplusplus
}
#endif

#endif
