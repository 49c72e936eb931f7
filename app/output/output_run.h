/*
 * output_run.h: the run state of the output and the services the output writers are handed.
 *
 * One run writes every page into one file (or, for the clipboard kinds, into the run's
 * OutputTextBlock) chosen at the first page; the page road sets the state, the driver and the
 * writers use it, delivery ends it.
 *
 * The run's state is the one OutputRunState, output_run_state() (held by the page road,
 * app/document/recognition/page_output.h; the codes' constants: app/foundation/output_code_kinds.h):
 *   run_output_code      OutputFormatCode of the run
 *   output_mode          5569 new output (the file is created or emptied), 5570 append
 *   output_file_name     the file the run writes (the destination or a temporary file)
 *   writer_file_name     the copy the writers' open callbacks open (made before every page)
 *   run_char_total       characters written by the run; -1 once handed to another program
 *
 * OutputTextBlock: a GlobalMem block {32-bit length, 32-bit capacity, text, 0}.
 *   text_block_new       a new empty block of a capacity; null when memory is short
 *   text_block_append    append n bytes (the block grows, zero-filled); 0, or -1 (nothing added)
 *   text_block_text      the text as a string (empty for a null or damaged block)
 *
 * Writer callbacks (writer_callbacks.h) over writer_file_name:
 *   output_open_text, output_open_binary  open callbacks ("\n" stored as CR LF, or bytes as
 *                        they are); the file is opened for update, created when missing
 *   output_close, output_read, output_write_text, output_write_binary, output_seek, output_tell
 *   output_write_failed  1 when a write or close of the page's file failed since the last
 *                        output_clear_write_error (sticky: a failed page counts 0)
 *   output_run_failed    1 when some page of the run could not be opened or written since the
 *                        last output_run_begin (or output_note_run_failure): such a run is never
 *                        delivered, its destination stays as it was
 *   output_alloc, output_free   the program's heap
 *   engine_read_one, engine_read_coordinates   the engine's per-character readers, the writers'
 *                        user value dropped; -1 (no character) while none are bound
 * The engine's readers (EngineReaders: lyn6_read_one, lyn6_read_coordinates, and the lyn7_ forms
 * the formatting library is handed) are bound by whoever links the engine or a double of it:
 *   output_bind_engine_readers   copy a table (NULL: none bound); output_engine_readers: in use
 *   lyn832_engine_readers        (engine_readers.h) the table of liblyn832's exports
 * Memory target (the Unicode text of the 8-bit outputs):
 *   memory_open, memory_close, memory_read, memory_write, memory_seek, memory_tell, memory_take
 *   (hands over the text written and resets the target; the caller frees it with output_free)
 */
#ifndef QUILLORA_APP_OUTPUT_OUTPUT_RUN_H
#define QUILLORA_APP_OUTPUT_OUTPUT_RUN_H

#include <stddef.h>
#include <stdint.h>

#include "app/document/recognition/page_output.h"
#include "app/foundation/output_code_kinds.h"
#include "platform/fermata/writer_callbacks.h"
#include "platform/win32/global_mem.h"

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

GlobalMem text_block_new(uint32_t capacity);
int text_block_append(GlobalMem block, const char *bytes, size_t n);

void *output_open_text(int mode, int flags);
void *output_open_binary(int mode, int flags);
int output_close(void *file);
long output_read(void *file, void *buffer, long count);
long output_write_text(void *file, const void *bytes, long count);
long output_write_binary(void *file, const void *bytes, long count);
int output_seek(void *file, long offset, int origin);
long output_tell(void *file);
int output_write_failed(void);
void output_clear_write_error(void);
void output_note_write_error(void);
void output_run_begin(void);
int output_run_failed(void);
void output_note_run_failure(void);
void *output_alloc(size_t size);
void output_free(void *address);
typedef struct EngineReaders {
  int (*read_one)(int n, unsigned short *codes);                /* lyn6_read_one */
  int (*read_coordinates)(int n, short *box);                   /* lyn6_read_coordinates */
  int (*page_read_one)(int n, unsigned short *codes);           /* lyn7_read_one */
  int (*page_read_coordinates)(int n, short *box);              /* lyn7_read_coordinates */
  int (*page_read_alternatives)(int n);                         /* lyn7_read_nbr_alternatives */
  int (*page_read_alternative)(int n, int k, short *codes, char *confidence); /* lyn7_ */
} EngineReaders;
void output_bind_engine_readers(const EngineReaders *readers);
const EngineReaders *output_engine_readers(void);
int engine_read_one(int32_t user, int index, uint16_t *codes);
int engine_read_coordinates(int32_t user, int index, int16_t *box);

void *memory_open(int mode, int flags);
int memory_close(void *target);
long memory_read(void *target, void *buffer, long count);
long memory_write(void *target, const void *bytes, long count);
int memory_seek(void *target, long offset, int origin);
long memory_tell(void *target);
void *memory_take(size_t *length);

#ifdef __cplusplus
}
std::string text_block_text(GlobalMem block);
#endif

#endif
