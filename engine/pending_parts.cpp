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

/* Per-shape statistics after the run: the table stays zeroed. */
int shape_stats_fill(PpSession *) { return 0; }
/* Language data: no dictionary, so no option bits; nothing to lock. */
uint16_t lex_option_bits(PpSession *) { return 0; }
void lex_lock_all(PpSession *) {}
void lex_unlock_all(PpSession *) {}
/* Trigram tables: none loaded. */
void wordlists_lock(PpSession *) {}
void wordlists_unlock(PpSession *) {}
/* Line statistics and styles: no line values, no styles, no bullet chains. */
void block_value_stats(PpSession *, LineBlock *, LineEntry *) {}
int page_line_value_classes(PpSession *) { return 0; }
int page_lines_style(PpSession *) { return 0; }
int page_bullets(PpSession *) { return 0; }
void line_count_flagged(PpSession *, LineEntry *, LineRecord *) {}
int line_mean_b428(PpSession *, LineRecord *) { return 0; }
/* One-item lines: no votes. */
int lines_one_item_pass(PpSession *, int) { return 0; }
/* Alternative choice: no shape evaluated, every shape keeps its selection. */
int shapes_choose_alternatives(PpSession *, uint16_t *evaluated) {
  if (evaluated != nullptr) *evaluated = 0;
  return 0;
}
/* Page line passes, bracket and line-group passes: no line changed. */
int page_run_lines2(PpSession *, int) { return 0; }
int page_pass_brackets(PpSession *, int) { return 0; }
int page_pass_line_groups(PpSession *, int) { return 0; }
int page_run_lines(PpSession *, int) { return 0; }
/* Dictionary search: no hits; no dictionary cells, so no cell is left empty. */
int lex_search_line(PpSession *, LineEntry *, LineRecord *, int, int, int, int) { return 0; }
int line_load_best(PpSession *, LineRecord *) { return 0; }
uint32_t lexcell_alternative_flags(const LineCell *, int) { return 0; }
/* Line class decision: the line keeps its class. */
void line_set_class(PpSession *, LineEntry *, LineRecord *, int, int) {}
/* Word passes of a line: nothing changed. */
int line_run_word_passes(PpSession *, LineEntry *, LineRecord *) { return 0; }
/* Cell dispatch rules: no cell dispatched. */
int line_dispatch_cells(PpSession *, LineEntry *, LineRecord *, LineHeightPair *, int) { return 0; }
/* Sub-line sizes and position marks: nothing marked. */
void line_update_sizes(PpSession *, LineEntry *, LineRecord *) {}
void cell_position_marks(PpSession *, LineRecord *, LineEntry *) {}
/* Line measurement: the cells keep their sizes. */
void line_reference_heights(PpSession *, LineRecord *) {}
void line_norm_stats(LineRecord *) {}
/* Cell rule pipeline: the line finish changes nothing. */
int line_rules_finish(PpSession *, LineRecord *, LineEntry *, int) { return 0; }
/* Code predicates: no code classes known. */
int ustr_class_union(PpSession *, const uint16_t *, int start) { return start; }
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
