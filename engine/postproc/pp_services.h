/*
 * pp_services.h: what the post-processor uses of the engine's other parts, as one table.
 *
 *   PpServices            shape base, recognition-data geometry, script rewriting, character table
 *   pp_services           the table in force
 *   pp_services_install   replaces it (tests hand in their own shapes and characters); NULL
 *                         restores the engine's own
 *   pp_taught_shape_note, pp_taught_shape, pp_taught_shapes_forget
 *                         the shapes of a shape base that the user taught in interactive learning
 *
 * Contracts of the entries (the post-processor relies on exactly these):
 *   shapebase_count(&n) -> 0: n = shapes of the current shape base
 *   shape_index_at(i, &id) -> 0: id = entry id of shape i (the base is dense: id = i)
 *   shape_get(id) -> the shape's CandidateList, locked; NULL (reported by the shape base)
 *   shapebase_lock_all(), shapebase_unlock_all() -> 0 or -1
 *   geom_count(data, &n) -> 0: n = character-geometry records of the recognition data
 *   geom_record(data, n) -> three tables of 1,280 signed bytes (top, bottom, presence), or NULL
 *   to_latin(script, source, out) -> non-zero when every Greek (2) or Cyrillic (3) code could be
 *     replaced by an allowed Latin look-alike
 *   char_shape(tables, n) -> shape of character n, -1 for none (a separator) or no table
 *   char_box(tables, n, box) -> shape or -1: left, top, right, bottom
 *   char_text_attr(tables, n, text, &attr) -> shape or negative: text of at most 15 codes
 *   char_set_text_attr(tables, n, text, attr) -> shape or -1 (empty text stores nothing)
 *   char_value(tables, n, &v), char_line_value(tables, n, &v) -> shape or -1
 *
 * The character accessors answer the character's shape, and a character whose image found no
 * place in the shape base (shape -1) answers like a missing one. pp_char_read and pp_char_write
 * tell the two apart, so that such characters are read and written like any other:
 *   pp_char_read(tables, n, text, &attr) -> 0, or -1 when the character is missing; text holds
 *     PP_CHAR_TEXT codes and receives the character's text with its terminator
 *   pp_char_write(tables, n, text, attr) -> 0, or -1 when the character is missing or text is empty
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_SERVICES_H
#define QUILLORA_ENGINE_POSTPROC_PP_SERVICES_H

#include <stdint.h>

#include "engine/interface/session.h"
#include "engine/postproc/candidate_list.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PpServices {
  int (*shapebase_count)(int *count);
  int (*shape_index_at)(int i, int *entry);
  CandidateList *(*shape_get)(int entry);
  int (*shapebase_lock_all)(void);
  int (*shapebase_unlock_all)(void);
  int (*geom_count)(OcrData *data, int *count);
  const int8_t *(*geom_record)(OcrData *data, int n);
  int (*to_latin)(int script, const uint16_t *source, uint16_t *out);
  int (*char_shape)(void *tables, int n);
  int (*char_box)(void *tables, int n, int16_t *box);
  int (*char_text_attr)(void *tables, int n, uint16_t *text, uint16_t *attr);
  int (*char_set_text_attr)(void *tables, int n, const uint16_t *text, uint16_t attr);
  int (*char_value)(void *tables, int n, int16_t *value);
  int (*char_line_value)(void *tables, int n, int16_t *value);
} PpServices;

enum { PP_CHAR_TEXT = 16 }; /* codes of a character's text, terminator included */

int pp_char_read(void *tables, int n, uint16_t *text, uint16_t *attr);
int pp_char_write(void *tables, int n, const uint16_t *text, uint16_t attr);

const PpServices *pp_services(void);
void pp_services_install(const PpServices *services);
/* The engine's own table. */
PpServices pp_engine_services(void);

/* A taught shape's class is made the plain settled class when its run ends, so the run notes the
 * shapes first: entry ids of the shape base `base` (any address naming the base). The passes after
 * the post-processor ask whether a shape was taught; a base's notes are forgotten with it. */
void pp_taught_shape_note(const void *base, int entry);
int pp_taught_shape(const void *base, int entry);
void pp_taught_shapes_forget(const void *base);

#ifdef __cplusplus
}
#endif

#endif
