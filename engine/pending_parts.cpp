/*
 * pending_parts.cpp: the answers of engine steps whose own code is not in the library.
 *
 * Each function here stands where a step of the engine will run, and answers what that step
 * gives for a page without such content (no lines, no characters, nothing found). The developer
 * who builds a step removes its function from this file in the same change.
 */
#include "engine/interface/session.h"

/* ---- post-processor: steps of the page run and the line work (engine/postproc/pp_passes.h) ----
 * Until a step is built it answers as it does for a page without dictionaries, trigram tables or
 * line decisions: nothing found, nothing changed, success. */
#include "engine/postproc/pp_passes.h"

extern "C" {

/* Page line passes, bracket and line-group passes: no line changed. */
int page_run_lines2(PpSession *, int) { return 0; }
int page_pass_brackets(PpSession *, int) { return 0; }
int page_pass_line_groups(PpSession *, int) { return 0; }
int page_run_lines(PpSession *, int) { return 0; }
/* Word passes of a line: nothing changed. */
int line_run_word_passes(PpSession *, LineEntry *, LineRecord *) { return 0; }
/* Sub-line sizes and position marks: nothing marked. */
void line_update_sizes(PpSession *, LineEntry *, LineRecord *) {}
void cell_position_marks(PpSession *, LineRecord *, LineEntry *) {}
/* Line measurement: the cells keep their sizes. */
void line_reference_heights(PpSession *, LineRecord *) {}
void line_norm_stats(LineRecord *) {}
/* Cell rule pipeline: the line finish changes nothing. */
int line_rules_finish(PpSession *, LineRecord *, LineEntry *, int) { return 0; }
/* Line load: without variant tables a cell has no variant reading and takes kind 4; no box is
 * read again and no sizes are loaded. */
void cell_choose_kind(PpSession *, LineRecord *record, CandidateList *, LineEntry *, int, int) {
  if (record == nullptr || record->cur < 0 || record->cur >= PP_LINE_CELLS) return;
  uint32_t &decision = record->cells[record->cur].decision;
  decision = (decision & ~0xFu) | 4u;
}
int cell_read_box(PpSession *, LineRecord *) { return -1; }
void cell_load_sizes(PpSession *, LineRecord *, CandidateList *, LineEntry *) {}

}  // extern "C"

/* ---- post-processor: steps of the dictionaries, the script rewriting and the word passes that
 * the line decisions call (engine/postproc/line_deps.h). Until a step is built it answers as it
 * does for a session without dictionaries: no dictionary type, nothing rewritten or marked. */
#include "engine/postproc/line_deps.h"
#include "engine/postproc/pp_lines.h"

extern "C" {

/* Line geometry of the page passes: the characters' boxes only. */
void line_load_geometry(PpSession *session, LineEntry *, LineRecord *line) { line_read_boxes(session, line); }
/* Word passes: nothing to clear, no lone slash, no scores kept, no flags. */
void line_clear_marks(LineRecord *) {}
int word_fix_slash(PpSession *, LineRecord *, LineEntry *) { return 0; }
void alts_normalise(PpSession *, CandidateList *, AltTryRecord *, LineRecord *, int) {}
void line_update_flags(PpSession *, LineEntry *, LineRecord *) {}
void line_fix_degree(PpSession *, LineEntry *, LineRecord *) {}

}  // extern "C"

/* ---- page pipeline: layout analysis, line recognition and the outside Asian library
 * (engine/interface/pipeline_steps.h). Until a step is built it answers as it does for a page
 * without such content: no zones, no lines, no characters. */
#include "engine/interface/engine_error.h"
#include "engine/interface/pipeline_steps.h"

extern "C" {

/* The outside Asian library's path: the library is not there, so the page cannot be read. */
int ocr_run_asian(EngineSession *) {
  engine_error(MOD_SESSION, SEV_ERROR, 8);
  return -1;
}
int asian_import_piece(const MemCallbacks *, RecognitionParams *, const unsigned char *, int, int, int, RecordPool *) {
  return 0;
}
int char_result_asian_count(RecordPool *characters, int n) { return char_result_live(characters, n) ? 0 : -1; }
int char_result_asian_alternative(RecordPool *, int, int, uint16_t *code, uint8_t *confidence) {
  if (code != nullptr) *code = 0;
  if (confidence != nullptr) *confidence = 255;
  return -1;
}

}  // extern "C"

/* ---- page analysis: passes of other parts of the layout analysis (engine/layout/analysis_passes.h).
 * Until a pass is built it answers as it does for an area without such content: no pictures, no
 * white-on-black areas, no underlines, no rule lines or frames. */
#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_records.h"

#include <cstring>
#include <initializer_list>

extern "C" {


}  // extern "C"

/* ---- the line search's steps of the word passes: joining a word with the next line entry and
 * the compound word search (engine/lexicon/lex_search_steps.h). Until they are built they answer
 * as for a word that joins nothing and splits into nothing. */
#include "engine/lexicon/lex_search_steps.h"

extern "C" {

int word_join_prepare(PpSession *, LineEntry *, LineRecord *) { return 0; }
int word_join_search(PpSession *, LineEntry *, LineRecord *, int) { return 0; }
int word_compound_search(PpSession *, LineEntry *, LineRecord *, int, int, int) { return 0; }

}  // extern "C"
