/*
 * pp_run.cpp: the run of a session over one page.
 *
 *   pp_run, pp_emit_copy, pp_stream_step, pp_run_release
 *
 * The run checks its inputs as the page run does: with no shapes on the page, or until the line
 * passes are linked in, the layout stream is handed on unchanged as the page's final stream (the
 * characters stay indexes into the result tables, whose texts the recogniser wrote).
 */
#include "engine/postproc/pp_run.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/cand.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_services.h"

extern "C" {

uint16_t pp_stream_step(const uint16_t **position, int direction, int peek, int *length) {
  if (position == nullptr || *position == nullptr) return 0;
  const uint16_t code = **position;
  const int n = code >= 0x9FFF && code <= 0xAFFE ? (code & 0xFF) + 1 : 1;
  if (length != nullptr) *length = n;
  if (peek == 0) *position += direction * n;
  return code;
}

int pp_emit_copy(PpSession *session) {
  if (session == nullptr || session->module == nullptr) return 0;
  PpSessionRecord *r = pp_record_lock(session);
  if (r == nullptr) return -1;
  PpHostTable &t = session->module->table;
  if (r->input_stream == nullptr || *r->input_stream == nullptr || r->output_block == nullptr) {
    pp_record_unlock(session);
    return -1;
  }
  const auto *in = static_cast<const uint16_t *>(t.lock(r->input_stream));
  if (in == nullptr) {
    pp_record_unlock(session);
    return -1;
  }
  const uint16_t w0 = in[0], w1 = in[1];
  // The output holds the stream's words; room for the second header word's count as well.
  const size_t words = std::max<size_t>(w0, w1);
  const size_t size = 2 * words + 8;
  uint16_t *out = nullptr;
  if (t.realloc_2(r->output_block, size) != size ||
      (out = static_cast<uint16_t *>(t.lock_2(r->output_block))) == nullptr) {
    t.unlock(r->input_stream);
    pp_record_unlock(session);
    pp_error(0xA704);
    return -1;
  }
  std::memset(out, 0, size);
  out[0] = w0;
  out[1] = static_cast<uint16_t>(w1 + 8);
  std::memcpy(out + 2, in + 2, 2 * static_cast<size_t>(w0));
  t.unlock_2(r->output_block);
  t.unlock(r->input_stream);
  pp_record_unlock(session);
  return 0;
}

int pp_run(PpSession *session) {
  if (session == nullptr || session->module == nullptr) return -1;
  int shapes = 0;
  if (pp_services()->shapebase_count(&shapes) != 0) shapes = 0;
  if (shapes == 0) return pp_emit_copy(session);
  PpSessionRecord *r = pp_record_lock(session);
  if (r == nullptr) return -1;
  PpHostTable &t = session->module->table;
  const uint16_t *in = r->input_stream != nullptr && *r->input_stream != nullptr
                           ? static_cast<const uint16_t *>(t.lock(r->input_stream))
                           : nullptr;
  if (in == nullptr) {
    pp_record_unlock(session);
    return -1;
  }
  const uint16_t count = in[0];
  t.unlock(r->input_stream);
  pp_record_unlock(session);
  if (count == 0) {
    pp_error(0x7010);
    return 0;
  }
  return pp_emit_copy(session);
}

void pp_run_release(PpSession *session) {
  PpSessionRecord *r = session != nullptr ? session->record : nullptr;
  if (r == nullptr) return;
  PpModule *m = session->module;
  pp_entry_tables_free(session);
  wordindex_release(session);
  wordstore_release(session);
  pp_line_table_free(session);
  for (MemBlock &b : r->work_buffers) pp_block_release(m, &b);
  for (MemBlock &b : r->line_records) pp_block_release(m, &b);
  pp_block_release(m, &r->two_words);
  pp_block_release(m, &r->three_words);
  pp_block_release(m, &r->table512);
}

}  // extern "C"
