/*
 * pp_run.h: the run of a session over one page (command 3) and the walk of a code stream.
 *
 *   pp_run                 body of command 3 -> 0 success, -1 failure, -2 cancelled
 *   pp_page_pass           the passes of one page, in their fixed order
 *   pp_progress, pp_progress_total     phase-4 progress of the run and its total
 *   pp_work_alloc, pp_work_free        the line table and the small run tables
 *   pp_lines_alloc, pp_lines_free      the run's LineRecord blocks
 *   pp_allowed_list        the page's allowed codes as a list (at most 32)
 *   pp_count_occurrences   shape occurrences and page words
 *   pp_final_classes       the recogniser's shape classes mapped to the final ones
 *   pp_run_release         frees every run block a session still holds (session destruction)
 *   pp_stream_step, pp_stream_step_to, pp_stream_usable     walking a code stream
 *
 * Code stream: word 0 = the number of words after the two header words, word 1 the capacity of
 * the array in words, then the items. A word below 0x8000 is a character (an index into the
 * page's result tables); a word with bit 15 set is a tag; tags 0x9FFF to 0xAFFE carry
 * (tag & 0xFF) payload words. Item positions count words from 0 after the header.
 *
 * Contracts:
 *   - pp_run answers -1 after a reported failure and -2 when the host's progress callback
 *     answered a negative value (or learning was abandoned); nothing is written to the output
 *     block then. Every block of the run is freed on every path.
 *   - A layout stream whose count exceeds its capacity word is refused (0x7010, -1); an empty one
 *     is reported (0x7010) and the run answers 0 without output.
 *   - pp_progress answers 0, or -2 when the callback answers a negative value.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_RUN_H
#define QUILLORA_ENGINE_POSTPROC_PP_RUN_H

#include <stdint.h>

#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PP_LINE_TABLE_STEP = 2048, PP_ALLOWED_LIST_MAX = 32 };

int pp_run(PpSession *session);
/* 0 success, 1 success without line passes (the session has no dictionary), -1 failure,
 * -2 cancelled, -7 learning abandoned; *line_count receives the number of line entries. */
int pp_page_pass(PpSession *session, int *line_count);
int pp_progress(PpSession *session);
int pp_progress_total(PpSession *session);
int pp_work_alloc(PpSession *session);
void pp_work_free(PpSession *session);
int pp_lines_alloc(PpSession *session);
void pp_lines_free(PpSession *session);
/* Locks the run's LineRecord block k (0 the work record, 1 and 2 the saved copies) and answers
 * its address, or NULL; pp_line_record_unlock parks it again. */
struct LineRecord *pp_line_record(PpSession *session, int k);
void pp_line_record_unlock(PpSession *session, int k);
int pp_allowed_list(PpSession *session);
/* Items from position start up to, not including, end of the locked layout stream; answers the
 * number of character items or -1 (error 0 reported) without a locked stream. */
int pp_count_occurrences(PpSession *session, int start, int end);
int pp_final_classes(PpSession *session);
void pp_run_release(PpSession *session);

/* The code at *position; moves *position by the item's length (words) in the direction given
 * (1 forward, -1 backward, 0 not at all) unless peek is set; stores the length in *length when
 * length is not NULL. Every item has length 1 except tags 0x9FFF to 0xAFFE: (tag & 0xFF) + 1. */
uint16_t pp_stream_step(const uint16_t **position, int direction, int peek, int *length);
/* The same for a walk that ends at end: a forward length never reaches past end, so a payload
 * cut by the end of the stream is stepped over without reading beyond it. *position must be
 * below end. */
uint16_t pp_stream_step_to(const uint16_t **position, const uint16_t *end, int direction, int peek, int *length);
/* 1 when the stream's count fits its capacity word, else 0 (also for NULL). */
int pp_stream_usable(const uint16_t *stream);

#ifdef __cplusplus
}
#endif

#endif
