/*
 * pp_binding.cpp: the engine's side of the post-processor.
 *
 *   pp_host_table, pp_module_open, pp_module_close, pp_language_create, pp_language_free,
 *   pp_start_page, pp_end_page, pp_run_page
 *
 * The module is opened and closed with the session. During a recognition run the page is opened
 * before the zone pipeline, closed after it, and opened, run and closed again over the finished
 * layout code stream; the commands and their order are fixed here.
 */
#include "engine/interface/pp_binding.h"

#include "engine/interface/engine_error.h"
#include "engine/postproc/pp_module.h"

extern "C" {

void pp_host_table(EngineSession *s, PpHostTable *t) {
  *t = PpHostTable{};
  t->file_open = host_open;
  t->file_close = host_close;
  t->alloc = s->mem.alloc;
  t->lock = s->mem.lock;
  t->unlock = s->mem.unlock;
  t->free = s->mem.free;
  t->realloc = s->mem.realloc;
  t->realloc_2 = s->mem.realloc;
  t->lock_2 = s->mem.lock;
  t->unlock_2 = s->mem.unlock;
  t->free_2 = s->mem.free;
  t->realloc_3 = s->mem.realloc;
  t->decision_read = s->decision_read;
  t->file_read = host_file_read;
  t->file_seek_to = host_file_seek_to;
  t->module = s->pp_module;
}

int pp_module_open(EngineSession *s) {
  PpHostTable table;
  pp_host_table(s, &table);
  void *module = pp_open(&table);
  if (module == nullptr) return -1;
  s->pp_module = module;
  return 0;
}

int pp_module_close(EngineSession *s) {
  if (s->pp_module == nullptr) return 0;
  PpHostTable table;
  pp_host_table(s, &table);
  pp_close(&table);
  s->pp_module = nullptr;
  return 0;
}

PpSession *pp_language_create(EngineSession *s, int index) {
  PpHostTable table;
  pp_host_table(s, &table);
  PpSession *language = pp_session_create(&table, index);
  if (language == nullptr) engine_error(MOD_SESSION, SEV_ERROR, 1793);
  return language;
}

int pp_language_free(EngineSession *, PpSession *language) {
  pp_session_destroy(language);
  return 0;
}

int pp_start_page(EngineSession *s) {
  if (pp_command(s->language_session, PP_OPEN_PAGE, 0, 0) < 0) return -1;
  if (pp_command(s->language_session, PP_ALLOWED_TABLE, reinterpret_cast<intptr_t>(s->allowed), 0) < 0) return -1;
  return 0;
}

int pp_end_page(EngineSession *s) { return pp_command(s->language_session, PP_CLOSE_PAGE, 0, 0) < 0 ? -1 : 0; }

int pp_run_page(EngineSession *s, MemBlock *layout_block, MemBlock *output_block) {
  PpSession *ls = s->language_session;
  const struct {
    int command;
    intptr_t value;
  } sequence[] = {
      {PP_OPEN_PAGE, 0},
      {PP_ALLOWED_TABLE, reinterpret_cast<intptr_t>(s->allowed)},
      {PP_LEARNING_FLAG, s->learning_flag},
      {PP_LEARNING_VALUE, s->learning_value},
      {PP_PROGRESS, reinterpret_cast<intptr_t>(s->progress)},
      {PP_SESSION_VALUE, s->reserved},
      {PP_LEARN_CALLBACK, reinterpret_cast<intptr_t>(s->learn_callback)},
      {PP_LAYOUT_BLOCK, reinterpret_cast<intptr_t>(layout_block)},
      {PP_OUTPUT_BLOCK, reinterpret_cast<intptr_t>(output_block)},
      {PP_ENGINE_SESSION, reinterpret_cast<intptr_t>(s)},
      {PP_OCR_DATA, reinterpret_cast<intptr_t>(s->ocr_data)},
  };
  for (const auto &step : sequence) {
    if (pp_command(ls, step.command, step.value, 0) < 0) return -1;
  }
  const int run = pp_command(ls, PP_RUN_PAGE, 0, 0);
  if (run < 0) return run;
  return pp_command(ls, PP_CLOSE_PAGE, 0, 0) < 0 ? -1 : 0;
}

}  // extern "C"
