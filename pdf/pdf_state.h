/*
 * pdf_state.h: the process-wide state of the PDF plug-in.
 *
 *   PDFBookmark          an entry of the bookmark list (title copied, level, destination kind)
 *   PDFPendingOutline    a bookmark waiting to be placed in the outline tree
 *   PDFPluginState       bookmark list, pending outlines, threshold, font slots, their file
 *   pdf_plugin_state     the state, created on first use (may raise EXFlatBuffer)
 *   pdf_bookmark_add     appends a bookmark for the next page written
 *   pdf_set_pending_threshold   top-level entries kept pending before the tree is extended
 *
 * Contract
 *  - The font slots hold, per font index 0-49, the object number under which that font was
 *    written into `owner_path` (0 = not yet). The pending outlines refer to pages of that file
 *    too. Both are valid only while that file still has the length `owner_length` that the last
 *    successful run left; a run on any other file starts them afresh.
 *  - The bookmark list is empty between calls of the entry points.
 */
#ifndef QUILLORA_PDF_PDF_STATE_H
#define QUILLORA_PDF_PDF_STATE_H

#include <cstdint>
#include <string>

#include "pdf/flat_buffer.h"
#include "pdf/pdf_document.h"

struct PDFBookmark {
  std::string title;
  int32_t level = -1;  // 0 = top level; -1 marks the end of the list
  int32_t kind = 0;    // 2 = fit the page width at the top of the page; else the whole page
};

struct PDFPendingOutline {
  PDFDestination destination;
  int32_t level = 0;
  std::string title;
};

enum { PDF_FONT_SLOTS = 50 };

struct PDFPluginState {
  FlatBuffer<PDFBookmark> bookmarks;
  FlatBuffer<PDFPendingOutline> pending;
  int32_t pending_top_level = 0;
  int32_t pending_threshold = 40;
  int32_t font_slots[PDF_FONT_SLOTS] = {};
  std::string owner_path;
  int64_t owner_length = -1;

  // Forgets the fonts and pending outlines of the file written last.
  void start_afresh();
};

PDFPluginState &pdf_plugin_state();

// Copies the title. Answers 1; raises "Insert item operator" when the list cannot grow.
int pdf_bookmark_add(const char *title, int32_t level, int32_t kind);
// Answers the previous threshold.
int32_t pdf_set_pending_threshold(int32_t count);

#endif
