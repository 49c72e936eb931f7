/*
 * pdf_writer.cpp: the document writer's run, object registration and byte accounting.
 *
 *   PDFWriter::pdf_writer_run, run_steps, abandon_output
 *   PDFWriter::pdf_register_object, pdf_register_numbered_entry
 *   PDFWriter::pdf_write_text, pdf_write_bytes, pdf_write_newline
 *   PDFWriter::pdf_write_header, pdf_write_xref, pdf_write_trailer
 *
 * Notes
 *  1. Every write goes through the service table and is checked; a short write raises
 *     PDFWriteFailure, which the run turns into the code of the stage in progress. The output is
 *     closed with commit, so that a full disk shows before the run answers 1.
 *  2. A new file is written beside the target under a temporary name and renamed over it last;
 *     an update is appended to the old file, which is cut back to its old length when the run
 *     fails. Either way a failure leaves the last complete file behind.
 *  3. The running offset is 64-bit; cross-reference entries have room for ten digits, and a
 *     file that would outgrow them fails the run instead of writing wrong offsets.
 */
#include "pdf/pdf_writer.h"

#include <exception>
#include <memory>
#include <vector>

#include "pdf/pdf_services.h"

namespace {

struct PDFWriteFailure {};

constexpr int64_t kMaxOffset = 9999999999LL;

// The font slots, pending outlines and their file before a run, put back when it fails.
struct StateSnapshot {
  explicit StateSnapshot(const PDFPluginState &s)
      : pending(s.pending),
        pending_top_level(s.pending_top_level),
        owner_path(s.owner_path),
        owner_length(s.owner_length) {
    for (int i = 0; i < PDF_FONT_SLOTS; ++i) font_slots[i] = s.font_slots[i];
  }
  void restore(PDFPluginState &s) const {
    s.pending = pending;
    s.pending_top_level = pending_top_level;
    s.owner_path = owner_path;
    s.owner_length = owner_length;
    for (int i = 0; i < PDF_FONT_SLOTS; ++i) s.font_slots[i] = font_slots[i];
  }
  FlatBuffer<PDFPendingOutline> pending;
  int32_t pending_top_level;
  std::string owner_path;
  int64_t owner_length;
  int32_t font_slots[PDF_FONT_SLOTS];
};

std::string short_form(const std::string &path) {
  char buf[1025];
  if (pdf_services()->short_path(path.c_str(), buf, sizeof buf) == 0) return buf;
  return path;
}

}  // namespace

PDFWriter::~PDFWriter() { abandon_output(); }

int PDFWriter::pdf_writer_run() {
  PDFPluginState *state = nullptr;
  try {
    state = &pdf_plugin_state();
  } catch (...) {
    return PDF_ERR_OPEN;
  }
  std::unique_ptr<StateSnapshot> snapshot;
  try {
    snapshot = std::make_unique<StateSnapshot>(*state);
  } catch (...) {
    return PDF_ERR_OPEN;
  }
  int stage = PDF_ERR_OPEN;
  int result;
  try {
    result = run_steps(stage);
  } catch (...) {
    result = stage;
  }
  if (result != 1) {
    abandon_output();
    try {
      snapshot->restore(*state);
    } catch (...) {
      state->start_afresh();  // never keep numbers of objects that are not in the file
    }
  }
  return result;
}

void PDFWriter::abandon_output() {
  const PDFServices *sv = pdf_services();
  if (out_ != nullptr) {
    sv->close(out_, 0);
    out_ = nullptr;
    if (!temp_path_.empty()) {
      sv->remove(temp_path_.c_str());
    } else if (append && !target_path_.empty()) {
      sv->truncate(target_path_.c_str(), old_length);
    }
  }
  temp_path_.clear();
}

int PDFWriter::run_steps(int &stage) {
  PDFPluginState &state = pdf_plugin_state();
  const PDFServices *sv = pdf_services();

  // 1. A new file has no font objects and no pending outlines yet.
  if (!append) state.start_afresh();
  if (output_path.empty()) return PDF_ERR_OPEN;

  // 2. The short form of the path, or the path as given.
  target_path_ = short_form(output_path);

  // 3. The free entry of object 0.
  PDFXrefEntry free_entry;
  if (append) {
    sub_free.first = 0;
    sub_free.add_entry(free_entry.free_text());
  } else {
    sub_new.first = 0;
    sub_new.add_entry(free_entry.free_text());
  }

  // 4. Read back the old file, or create the new one.
  if (append) {
    int r = read_back(target_path_);
    if (r != 1) return r;
    if (state.owner_path != target_path_ || state.owner_length != old_length) state.start_afresh();
    sub_old_pages.first = old_pages.number;
    if (old_has_outlines && bookmarks) {
      sub_old_outline_root.first = old_outline_root.number;
      sub_old_last_item.first = old_last_item.number;
    }
    sub_old_catalog.first = old_catalog.number;
    sub_new.first = old_size;
    last_object_number = old_size - 1;  // the page tree is rewritten; the page gets old /Size
    trailer_size = old_size;
    offset = old_length;
    out_ = sv->open(target_path_.c_str(), "ab");
    if (out_ == nullptr) return PDF_ERR_OPEN;
  } else {
    char name[4200];
    out_ = sv->create_beside(target_path_.c_str(), name, sizeof name);
    if (out_ == nullptr) return PDF_ERR_OPEN;
    temp_path_ = name;
    offset = 0;
  }

  // 5. Header of a new file.
  if (!append) {
    stage = PDF_ERR_HEADER;
    if (pdf_write_header() != 1) return PDF_ERR_HEADER;
  }

  // 6. The page and its objects.
  stage = PDF_ERR_PAGES;
  if (pdf_write_pages() != 1) return PDF_ERR_PAGES;

  // 7. Subsections in the order they are written.
  stage = PDF_ERR_XREF;
  if (append) {
    xref.subsections.InsertItem(sub_free);
    xref.subsections.InsertItem(sub_old_pages);
    if (outline_items_written > 0 && bookmarks) {
      if (old_has_outlines) {
        xref.subsections.InsertItem(sub_old_outline_root);
        xref.subsections.InsertItem(sub_old_last_item);
      } else {
        xref.subsections.InsertItem(sub_old_catalog);
      }
    }
  }
  xref.subsections.InsertItem(sub_new);

  // 8. Cross-reference section.
  if (pdf_write_xref() != 1) return PDF_ERR_XREF;

  // 9. Trailer.
  stage = PDF_ERR_TRAILER;
  if (pdf_write_trailer() != 1) return PDF_ERR_TRAILER;

  // 10. Close; a new file replaces the target only now.
  void *out = out_;
  out_ = nullptr;
  if (sv->close(out, 1) != 0) {
    if (!temp_path_.empty()) {
      sv->remove(temp_path_.c_str());
      temp_path_.clear();
    } else {
      sv->truncate(target_path_.c_str(), old_length);
    }
    return PDF_ERR_TRAILER;
  }
  if (!temp_path_.empty()) {
    if (sv->rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
      sv->remove(temp_path_.c_str());
      temp_path_.clear();
      return PDF_ERR_TRAILER;
    }
    temp_path_.clear();
  }
  state.owner_path = short_form(target_path_);
  state.owner_length = offset;
  return 1;
}

int PDFWriter::pdf_register_object(PDFObject &object, bool in_use, PDFXrefSubsection &subsection,
                                   int32_t number) {
  if (number == -1) {
    object.number = ++last_object_number;
    object.generation = 0;
  } else {
    object.number = number;
  }
  PDFXrefEntry entry(in_use ? offset : object.number, object.generation);
  subsection.add_entry(in_use ? entry.in_use_text() : entry.free_text());
  return 1;
}

int PDFWriter::pdf_register_numbered_entry(PDFReference reference, int64_t at, bool in_use,
                                           PDFXrefSubsection &subsection) {
  ++last_object_number;
  PDFXrefEntry entry(in_use ? at : reference.number, reference.generation);
  subsection.add_entry(in_use ? entry.in_use_text() : entry.free_text());
  return 1;
}

void PDFWriter::pdf_write_bytes(const void *data, size_t size) {
  if (size == 0) return;
  if (out_ == nullptr || data == nullptr) throw PDFWriteFailure();
  if (offset + static_cast<int64_t>(size) > kMaxOffset) throw PDFWriteFailure();  // note 3
  if (pdf_services()->write(out_, data, size) != size) throw PDFWriteFailure();
  offset += static_cast<int64_t>(size);
}

void PDFWriter::pdf_write_text(const std::string &text) { pdf_write_bytes(text.data(), text.size()); }

void PDFWriter::pdf_write_newline() { pdf_write_bytes("\n", 1); }

int PDFWriter::pdf_write_header() {
  pdf_write_text(pdf_header());
  pdf_write_newline();
  return 1;
}

int PDFWriter::pdf_write_xref() {
  this_xref_offset = offset;
  const std::string &text = xref.to_text();
  pdf_write_text(text);
  trailer_size = last_object_number + 1;
  return 1;
}

int PDFWriter::pdf_write_trailer() {
  PDFTrailer trailer;
  trailer.startxref = this_xref_offset;
  if (append) {
    trailer.add_root(old_catalog);
    trailer.add_size(trailer_size);
    if (old_has_info) trailer.add_info(old_info);
    trailer.add_prev(previous_xref_offset);
  } else {
    trailer.add_root(catalog_reference);
    trailer.add_size(trailer_size);
    trailer.add_info(info);
  }
  pdf_write_text(trailer.to_text());
  return 1;
}
