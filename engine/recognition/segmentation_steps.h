/*
 * segmentation_steps.h: the steps that word segmentation and the word path search call, in the
 * forms they call them, where the step's own module keeps them.
 *
 *   Cut paths:      CutMap, cut_map_build, cut_map_find, cut_insert_from_path, cut_map_free;
 *                   in C++ cut_min_part and ScopedCutMap
 *   Shape splits:   split_by_shapes
 *   Merge rules:    rule_merge_pair, rule_merge_triple, rule_rewrite_pair,
 *                   rule_merge_pair_cyrillic_greek
 *   Lexicon:        lex_ready, lex_lookup_word, lex_lookup_small_refused
 *
 * Cut and cell indexes name records of the word's cut and cell pools (segmentation_records.h).
 * Every step answers 0 (or the value said) on success and -1 after reporting its own (module,
 * severity, code); segmentation then reports its own code.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SEGMENTATION_STEPS_H
#define QUILLORA_ENGINE_RECOGNITION_SEGMENTATION_STEPS_H

#include <stdint.h>

#include "engine/interface/session.h"
#include "engine/recognition/classifier.h"
#include "engine/recognition/segmentation_records.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Cut paths through touching characters ---- */

typedef struct CutMap CutMap;

/* The cut map of a cell image (normal order, `rows` ink rows, `width` columns), sheared by the
 * slant in degrees first. NULL on failure (or when width < min_part). */
CutMap *cut_map_build(const MemCallbacks *services, int slant, const uint32_t *image, int rows, int width,
                      int char_height, int min_part);
/* The cheapest cut between the limits (columns of the cell image, one pair per mapped row):
 * 1 with the cut's two sides (cut_left[i], cut_right[i]) and their extreme columns, 0 when there
 * is none. Columns used by a cut are not offered again. */
int cut_map_find(CutMap *map, int left_column, const int16_t *left_limits, int right_column,
                 const int16_t *right_limits, int *left_edge, int16_t *cut_left, int *right_edge, int16_t *cut_right);
/* After cut_map_find gave a cut through a stroke, the cut at the stroke's other end: where the
 * stroke the cut crossed meets an upright further along (an r's arm at the next letter's stem).
 * 1 with the cut as cut_map_find gives it, 0 when the last cut crossed no such stroke. */
int cut_map_find_stroke_end(CutMap *map, int left_column, const int16_t *left_limits, int right_column,
                            const int16_t *right_limits, int *left_edge, int16_t *cut_left, int *right_edge,
                            int16_t *cut_right);
/* A new cut before `before_cut` from a cut path over the ink rows top .. bottom - 1 (columns
 * relative to span_left): its edges and profile; gap 0, no hint, no cells. The new index, or -1. */
int cut_insert_from_path(int top, int bottom, int rows, int span_left, RecordPool *cuts, int before_cut,
                         const int16_t *cut_left, const int16_t *cut_right);
void cut_map_free(const MemCallbacks *services, CutMap *map);

/* ---- Splitting touching characters by learned shapes ---- */

/* Splits the newest cell of `cut` (its image: `rows` rows of the line, normal order) into known
 * shapes of the shape base's first page: new cuts and cells. 1 split, 0 not split, -1. */
int split_by_shapes(ShapeBase *base, const ClassifierSettings *line_settings, const uint32_t *image, int rows,
                    int width, RecordPool *cuts, int cut, RecordPool *cells);

/* ---- Merge rules for broken characters ---- */

/* Whether the two (three) pieces after `cut` may be recognised as one character: 1 yes, 0 no,
 * -1 when the group runs out of cuts. */
int rule_merge_pair(RecordPool *cuts, int cut, RecordPool *cells);
int rule_merge_triple(RecordPool *cuts, int cut, RecordPool *cells);
/* Readings added to the recognised two-piece cell merged_cell: 1 rewritten, 0, -1. */
int rule_rewrite_pair(RecordPool *cuts, int cut, RecordPool *cells, int merged_cell);
/* The Cyrillic yery and the Greek capitals with tonos built from the two pieces after `cut`:
 * 1 built, 0, -1. */
int rule_merge_pair_cyrillic_greek(RecordPool *cuts, int cut, RecordPool *cells);

/* ---- The language dictionary ---- */

/* 1 when the language session's dictionary may be used; 0 without dictionary services; another
 * value when the dictionary is not to be trusted. Negative answers are failures. */
int lex_ready(PpSession *session);
/* Sets *score to 255, then answers how many leading codes of the word the dictionary confirmed
 * (score 0 best .. 255 none for that match), or a negative value on failure. */
int lex_lookup_word(PpSession *session, const uint16_t *word, uint8_t *score);
/* 1 when the dictionary holds the word only capitalised and it starts with a small letter shaped
 * unlike its capital, 0 otherwise, negative on failure. */
int lex_lookup_small_refused(PpSession *session, const uint16_t *word);
/* 1 when the dictionary's word values call a short word rare (a word of three letters at most
 * that no value table holds), 0 otherwise, negative on failure. */
int lex_lookup_rare_short(PpSession *session, const uint16_t *word);
/* 1 when the dictionary carries word values and none values the word (of at most eight letters),
 * 0 otherwise, negative on failure. */
int lex_lookup_unvalued(PpSession *session, const uint16_t *word);
/* How common the word is by the dictionary's word values (higher commoner; 0 when none values
 * it, for words of more than eight letters and without values), negative on failure. */
int lex_lookup_value(PpSession *session, const uint16_t *word);

#ifdef __cplusplus
}

/* The narrowest part a cut through touching characters may leave, by the line's character
 * height: an eighth of it, rounded, and 3 columns at least. */
inline int cut_min_part(int char_height) {
  const int part = (char_height + 4) / 8;
  return part > 3 ? part : 3;
}

/* A cut map, freed when it goes out of scope. */
class ScopedCutMap {
 public:
  ScopedCutMap(const MemCallbacks *services, CutMap *map) : services_(services), map_(map) {}
  ~ScopedCutMap() {
    if (map_ != nullptr) cut_map_free(services_, map_);
  }
  ScopedCutMap(const ScopedCutMap &) = delete;
  ScopedCutMap &operator=(const ScopedCutMap &) = delete;
  CutMap *get() const { return map_; }

 private:
  const MemCallbacks *services_;
  CutMap *map_;
};
#endif

#endif
