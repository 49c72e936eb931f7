/*
 * status_file.h: the processing status file, "status.log", a profile-form text file that lets a
 * batch or remote caller follow a run: which image file was loaded and how many pages it has,
 * how many windows and characters each page gave, where the output went, and whether the run is
 * done. Nothing in the program reads it back; an unattended run reads the same facts from
 * status_record.
 *
 *   status_file_init        the file is "status.log" in the state folder
 *   set_status_file         another file, the name as given; 1, or 0 for an empty name or one of
 *                           more than 159 characters (the file in use is kept)
 *   status_file_path        the file in use ("" when no state folder is known)
 *   status_set_document     [Document] anew: TifFname, NbPages; [Page0] .. [Page<count - 1>]
 *                           deleted (sections of higher pages stay)
 *   status_set_zone_count   [Page<n>] nb_wdw
 *   status_set_char_count   [Page<n>] nb_char
 *   status_set_output       [Document] Output
 *   status_set_done         [Document] Done, "1" or "0"
 *   StatusRecord, status_record
 *                           the same facts in memory, for the process's own unattended run
 *
 * Failures to write are ignored: the run goes on. Main thread only.
 */
#ifndef QUILLORA_APP_REMOTE_STATUS_FILE_H
#define QUILLORA_APP_REMOTE_STATUS_FILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { STATUS_PATH_CHARS = 160 };

typedef struct StatusRecord {
  int32_t done;       /* "Done": 1 when the output was delivered */
  int64_t char_count; /* sum of "nb_char" over the pages */
  int32_t pages_counted;
  char output[260];   /* "Output" */
} StatusRecord;

StatusRecord *status_record(void);
void status_file_init(void);
int set_status_file(const char *name);
const char *status_file_path(void);
void status_set_document(const char *file_name, int page_count);
void status_set_zone_count(int zone_count, int page_index);
void status_set_char_count(int n, int page_index);
void status_set_output(const char *text);
void status_set_done(int done);

#ifdef __cplusplus
}
#endif

#endif
