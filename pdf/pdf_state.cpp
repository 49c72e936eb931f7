/*
 * pdf_state.cpp: the process-wide state of the plug-in.
 *
 *   pdf_plugin_state, PDFPluginState::start_afresh, pdf_bookmark_add, pdf_set_pending_threshold
 *
 * The state is built on first use inside an entry point (a failure there is answered like any
 * other failure of the call, and the next call tries again) and destroyed when the library is
 * unloaded.
 */
#include "pdf/pdf_state.h"

PDFPluginState &pdf_plugin_state() {
  static PDFPluginState state;
  return state;
}

void PDFPluginState::start_afresh() {
  for (int32_t &slot : font_slots) slot = 0;
  pending.KillLastItems(pending.count());
  pending_top_level = 0;
  owner_path.clear();
  owner_length = -1;
}

int pdf_bookmark_add(const char *title, int32_t level, int32_t kind) {
  PDFBookmark bookmark;
  bookmark.title = title != nullptr ? title : "";
  bookmark.level = level < 0 ? 0 : level;
  bookmark.kind = kind;
  pdf_plugin_state().bookmarks.InsertItem(std::move(bookmark));
  return 1;
}

int32_t pdf_set_pending_threshold(int32_t count) {
  PDFPluginState &state = pdf_plugin_state();
  int32_t previous = state.pending_threshold;
  state.pending_threshold = count;
  return previous;
}
