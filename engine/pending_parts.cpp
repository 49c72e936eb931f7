/*
 * pending_parts.cpp: the answers of engine steps whose own code is not in the library.
 *
 * Each function here stands where a step of the engine will run, and answers what that step
 * gives for a page without such content (no lines, no characters, nothing found). The developer
 * who builds a step removes its function from this file in the same change.
 */
#include "engine/interface/session.h"

/* ---- post-processor: the learning hooks that the page line passes and the line decision step
 * call (engine/postproc/page_pass_deps.h). They answer as a batch run without interactive
 * learning does. */
#include "engine/postproc/line_prep.h"
#include "engine/postproc/page_pass_deps.h"

extern "C" {

/* Learning hooks as a learning host that shows nothing and asks nothing: every line is taken as
 * it stands. */
int learn_begin_pass(PpSession *, int, LearnRecord *learning) {
  if (learning != nullptr) *learning = LearnRecord{};
  return 0;
}
void learn_end_pass(PpSession *) {}
int learn_show_line(PpSession *, LineEntry *, LineRecord *) { return 0; }
int learn_append_text(PpSession *) { return 0; }
int learn_sync_line(PpSession *, LineEntry *, LineRecord *) { return 0; }
int learn_review_line(PpSession *, int32_t *, int32_t *, LineRecord *, LineEntry *, LearnRecord *, int32_t *, int index) {
  return index;
}
/* The learning cell test: a cell flagged 0x40 fails; kinds 1, 2, 3, 11 and 12 pass. */
int learn_check_line(PpSession *session, LineEntry *entry, LineRecord *record) {
  if (session == nullptr || entry == nullptr || record == nullptr) return -1;
  if (entry->word_count == 0 || (entry->layout_flags & 0x100) == 0) line_classify_letters(session, record);
  const int n = record->cell_count < 0 ? 0 : (record->cell_count > PP_LINE_CELLS ? PP_LINE_CELLS : record->cell_count);
  for (int i = 0; i < n; ++i) {
    const LineCell &c = record->cells[i];
    if ((c.flags & 0x40) != 0) return 0;
    switch (c.decision & 0xF) {
      case 1: case 2: case 3: case 11: case 12: break;
      default: return 0;
    }
  }
  return 1;
}

}  // extern "C"
