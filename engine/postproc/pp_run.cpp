/*
 * pp_run.cpp: the run of a session over one page.
 *
 *   pp_run, pp_page_pass, pp_progress, pp_progress_total, pp_work_alloc, pp_work_free,
 *   pp_lines_alloc, pp_lines_free, pp_line_record, pp_line_record_unlock, pp_allowed_list, pp_count_occurrences,
 *   pp_final_classes, pp_run_release, pp_stream_step, pp_stream_step_to, pp_stream_usable
 *
 * Notes
 *  1. Order of a run: the shapes are counted (a page without shapes is handed on unchanged), the
 *     record and the layout stream are locked, the run blocks made, the page pass run; then the
 *     shape statistics are kept, the per-shape tables, line records and stream released, the
 *     final stream written, and the line table freed. A failed or cancelled pass frees the same
 *     blocks and writes nothing.
 *  2. Progress is phase 4. The host sees (4, 0, total) on the first two calls, then 1, 2, ... up
 *     to the total; calls beyond the total are not passed on. The first call comes before the
 *     page's words are counted and carries a total of 0.
 *  3. Word counting: a character directly after a tag (or at the start) begins a word.
 *  4. The eight work buffers and the fourth line record of a session without a dictionary are
 *     read by no pass and are not made.
 */
#include "engine/postproc/pp_run.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/cand.h"
#include "engine/postproc/final_stream.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/ustr.h"
#include "engine/recognition/shape_base.h"

namespace {

constexpr int kRunLineRecords = 3;

PpSessionRecord *record_of(PpSession *s) { return s != nullptr ? s->record : nullptr; }

uint16_t saturating_inc(uint16_t v) { return v < 0xFFFE ? static_cast<uint16_t>(v + 1) : v; }

// Frees a block that is not locked and clears its handle.
void free_parked(PpModule *m, MemBlock *handle) {
  if (*handle == nullptr) return;
  m->table.free(handle);
  *handle = nullptr;
}

// The learning dialog is closed at the end of every run in interactive learning mode.
void close_learning(PpSession *s) {
  const PpSessionRecord *r = record_of(s);
  if (r != nullptr && r->learning_mode != 0 && s->module->table.learning != nullptr)
    s->module->table.learning(s, 2, nullptr);
}

}  // namespace

extern "C" {

uint16_t pp_stream_step(const uint16_t **position, int direction, int peek, int *length) {
  if (position == nullptr || *position == nullptr) return 0;
  const uint16_t code = **position;
  const int n = code >= 0x9FFF && code <= 0xAFFE ? (code & 0xFF) + 1 : 1;
  if (length != nullptr) *length = n;
  if (peek == 0) *position += direction * n;
  return code;
}

uint16_t pp_stream_step_to(const uint16_t **position, const uint16_t *end, int direction, int peek, int *length) {
  if (position == nullptr || *position == nullptr || end == nullptr || *position >= end) {
    if (length != nullptr) *length = 0;
    return 0;
  }
  int n = 0;
  const uint16_t code = pp_stream_step(position, 0, 1, &n);
  if (direction > 0) n = static_cast<int>(std::min<ptrdiff_t>(n, end - *position));
  if (length != nullptr) *length = n;
  if (peek == 0) *position += direction * n;
  return code;
}

int pp_stream_usable(const uint16_t *stream) { return stream != nullptr && stream[0] <= stream[1] ? 1 : 0; }

int pp_progress(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return 0;
  const int n = r->progress_calls;
  if (r->progress_calls < 0x7FFFFFFF) ++r->progress_calls;
  ProgressCallback progress = s->module->table.progress;
  if (progress == nullptr) return 0;
  const int total = r->progress_total;
  int answer = 0;
  if (n <= 1) answer = progress(4, 0, total);
  else if (n - 1 <= total) answer = progress(4, n - 1, total);
  return answer < 0 ? -2 : 0;
}

int pp_progress_total(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return 0;
  const int steps = r->page_words / 20;
  const int total = r->learning_mode == 1 ? steps + 1 : 2 * steps + 2;
  r->progress_total = static_cast<uint16_t>(std::min(total, 0xFFFF));
  return r->progress_total;
}

int pp_work_alloc(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  PpModule *m = s->module;
  pp_work_free(s);
  r->line_table = static_cast<LineEntry *>(
      pp_block_new(m, &r->line_table_handle, static_cast<size_t>(PP_LINE_TABLE_STEP) * sizeof(LineEntry)));
  const bool ok = r->line_table != nullptr && pp_block_new(m, &r->two_words, 8) != nullptr &&
                  pp_block_new(m, &r->three_words, 12) != nullptr && pp_block_new(m, &r->table512, 512) != nullptr;
  if (!ok) {
    pp_work_free(s);
    return -1;
  }
  // The line table stays locked for the run; the small tables are parked until a step uses them.
  m->table.unlock(&r->two_words);
  m->table.unlock(&r->three_words);
  m->table.unlock(&r->table512);
  r->line_capacity = PP_LINE_TABLE_STEP;
  r->line_count = 0;
  return 0;
}

void pp_work_free(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return;
  PpModule *m = s->module;
  pp_line_table_free(s);
  for (MemBlock &b : r->work_buffers) free_parked(m, &b);
  free_parked(m, &r->two_words);
  free_parked(m, &r->three_words);
  if (r->table512_address != nullptr) m->table.unlock(&r->table512);
  r->table512_address = nullptr;
  free_parked(m, &r->table512);
}

int pp_lines_alloc(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  pp_lines_free(s);
  for (int k = 0; k < kRunLineRecords; ++k) {
    if (pp_block_new(s->module, &r->line_records[k], sizeof(LineRecord)) == nullptr) {
      pp_lines_free(s);
      return -1;
    }
    s->module->table.unlock(&r->line_records[k]);  // locked by the steps that use it
  }
  return 0;
}

void pp_lines_free(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return;
  for (MemBlock &b : r->line_records) free_parked(s->module, &b);
}

LineRecord *pp_line_record(PpSession *s, int k) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || k < 0 || k >= kRunLineRecords || r->line_records[k] == nullptr) return nullptr;
  return static_cast<LineRecord *>(s->module->table.lock(&r->line_records[k]));
}

void pp_line_record_unlock(PpSession *s, int k) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || k < 0 || k >= kRunLineRecords || r->line_records[k] == nullptr) return;
  s->module->table.unlock(&r->line_records[k]);
}

int pp_allowed_list(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  r->allowed_list_count = 0;
  if ((lex_option_bits(s) & 0x01) == 0 || r->allowed == nullptr) return 0;
  for (int code = 0; code < PP_CODES; ++code) {
    if (r->allowed[code] == 0) continue;
    if (r->allowed_list_count == PP_ALLOWED_LIST_MAX) {
      pp_warning(0x20);
      break;
    }
    r->allowed_list[r->allowed_list_count++] = static_cast<uint16_t>(code);
  }
  if (r->table512_address != nullptr) {
    std::memcpy(r->table512_address, &r->allowed_list_count, 2);
    std::memcpy(r->table512_address + 2, r->allowed_list, 2 * static_cast<size_t>(r->allowed_list_count));
  }
  return r->allowed_list_count;
}

int pp_count_occurrences(PpSession *s, int start, int end) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->input == nullptr) {
    pp_error(0);
    return -1;
  }
  const PpServices *svc = pp_services();
  int shapes = 0;
  if (svc->shapebase_count(&shapes) != 0) shapes = 0;
  for (int i = 0; i < shapes; ++i) {
    int id = -1;
    if (svc->shape_index_at(i, &id) == 0) cand_fill_zero_values(cand_get(id));
  }
  const int count = r->input[0];
  const uint16_t *items = r->input + 2;
  const uint16_t *p = items + std::clamp(start, 0, count);
  const uint16_t *stop = items + std::clamp(end, 0, count);
  const bool plain = (r->flags & PPF_NO_LEXICON) != 0;
  bool in_word = false;  // note 3
  int characters = 0;
  while (p < stop) {
    const uint16_t code = pp_stream_step_to(&p, stop, 1, 0, nullptr);
    if (code >= 0x8000) {
      in_word = false;
      continue;
    }
    ++characters;
    if (!in_word) r->page_words = saturating_inc(r->page_words);
    in_word = true;
    const int shape = svc->char_shape(r->result_tables, code);
    CandidateList *l = shape >= 0 ? cand_get(shape) : nullptr;
    if (l == nullptr) continue;
    if (plain) {
      static const uint16_t kReject[] = {CODE_REJECT, 0};
      const uint16_t *t = cand_text(s, l);
      uint16_t text[PP_CHAR_TEXT];
      ustr_copy_max(text, t != nullptr && t[0] != 0 ? t : kReject, PP_CHAR_TEXT);
      if (pp_char_write(r->result_tables, code, text, 3) != 0) pp_error(0xA218);
    }
    cand_occurrences_op(l, FOP_ADD, 1);
  }
  return characters;
}

int pp_final_classes(PpSession *s) {
  const PpServices *svc = pp_services();
  int shapes = 0;
  if (svc->shapebase_count(&shapes) != 0) return -1;
  for (int i = 0; i < shapes; ++i) {
    int id = -1;
    if (svc->shape_index_at(i, &id) != 0) return -1;
    CandidateList *l = cand_get(id);
    if (l == nullptr) return -1;
    switch (cand_class(l)) {
      case 5:
      case 33: cand_class_op(l, FOP_SET, 3); break;
      case 6:
        pp_taught_shape_note(shapebase_current(), id);  // taught: kept for the passes after the run
        cand_class_op(l, FOP_SET, 4);
        break;
      case 129: cand_class_op(l, FOP_SET, 4); break;
      case 130:
      case 131: cand_class_op(l, FOP_SET, cand_shortlist_len(l) > 0 ? 10 : 2); break;
      case 30:
      case 31:
      case 34:
      case 64: cand_class_op(l, FOP_SET, 2); break;
      default: break;
    }
  }
  return 0;
}

int pp_page_pass(PpSession *s, int *line_count) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || line_count == nullptr) return -1;
  PpModule *m = s->module;
  const PpServices *svc = pp_services();
  *line_count = 0;

  // 1. Flags of the pass; shapes stay at fixed addresses until the run ends.
  pp_run_flags(s);
  if (svc->shapebase_lock_all() != 0) return -1;
  r->altstats = nullptr;
  r->tally = nullptr;
  r->progress_total = 0;
  r->first_block = nullptr;
  r->page_words = 0;
  // 2.
  if (pp_progress(s) < 0) return -2;
  // 3, 4. The allowed list, then the per-shape tables.
  r->table512_address = static_cast<uint8_t *>(m->table.lock(&r->table512));
  pp_allowed_list(s);
  const int tables = pp_entry_tables_alloc(s);
  m->table.unlock(&r->table512);
  r->table512_address = nullptr;
  if (tables != 0) {
    pp_error(0xAA19);
    return -1;
  }
  // 5, 6. Occurrences and words; the progress total follows from the words.
  if (pp_count_occurrences(s, 0, r->input[0]) < 0) {
    pp_error(0xAA09);
    return -1;
  }
  pp_progress_total(s);
  // 7. Without a dictionary the plain texts are in the result tables already.
  if ((r->flags & PPF_NO_LEXICON) != 0) return 1;
  // 8, 9. Lines.
  if (pp_progress(s) < 0) return -2;
  std::memset(r->run_scratch, 0, sizeof r->run_scratch);
  pp_build_line_table(s);
  const int lines = pp_process_lines(s);
  if (lines < 0) {
    if (lines != -2 && lines != -7) pp_error(0xAA12);
    return lines;
  }
  // 10. Final classes.
  *line_count = r->line_count;
  if (pp_progress(s) < 0) return -2;
  if (pp_final_classes(s) != 0) {
    pp_error(0xAA39);
    return -1;
  }
  if (pp_progress(s) < 0) return -2;
  return 0;
}

int pp_run(PpSession *s) {
  if (s == nullptr || s->module == nullptr) return -1;
  const PpServices *svc = pp_services();
  int shapes = 0;
  if (svc->shapebase_count(&shapes) != 0) shapes = 0;
  if (shapes <= 0) return pp_emit_copy(s);  // a failed copy is reported there and is a failure

  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return -1;
  if (pp_stream_lock(s) != 0) {
    pp_record_unlock(s);
    pp_error(0x7010);
    return -1;
  }
  if (r->input[0] == 0 || !pp_stream_usable(r->input)) {
    const bool empty = r->input[0] == 0;
    pp_stream_unlock(s);
    pp_record_unlock(s);
    pp_error(0x7010);
    return empty ? 0 : -1;
  }
  r->spaced_chars = 0;
  if (pp_work_alloc(s) != 0) {
    pp_stream_unlock(s);
    pp_record_unlock(s);
    pp_error(0x7011);
    return -1;
  }
  if (pp_lines_alloc(s) != 0) {
    pp_work_free(s);
    pp_stream_unlock(s);
    pp_record_unlock(s);
    pp_error(0x7012);
    return -1;
  }

  int lines = 0;
  const int pass = pp_page_pass(s, &lines);
  if (pass < 0) {
    pp_line_blocks_free(s);
    pp_lines_free(s);
    pp_stream_unlock(s);
    close_learning(s);
    pp_entry_tables_free(s);
    pp_work_free(s);
    svc->shapebase_unlock_all();
    pp_record_unlock(s);
    if (pass == -1) {
      pp_error(0xAAAA);
      return -1;
    }
    return -2;
  }

  if (shape_stats_alloc(s) != 0) pp_error(0xAA44);
  else shape_stats_fill(s);
  pp_entry_tables_free(s);
  close_learning(s);
  pp_lines_free(s);
  pp_stream_unlock(s);
  svc->shapebase_unlock_all();
  const int result = pp_emit_text(s, lines);
  pp_line_blocks_free(s);
  pp_work_free(s);
  pp_record_unlock(s);
  return result < 0 ? -1 : 0;
}

void pp_run_release(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return;
  pp_entry_tables_free(s);
  wordindex_release(s);
  wordstore_release(s);
  pp_line_blocks_free(s);
  pp_work_free(s);
  pp_lines_free(s);
}

}  // extern "C"
