/*
 * pp_language_data.cpp: a session's language data file.
 *
 *   pp_language_pairs_load, pp_language_dictionary_load, pp_language_data_free,
 *   pp_language_from_file
 *
 * The reading itself is the lexicon's (engine/lexicon/lex_load.h): the pair table when the
 * session is made, a dictionary with its word values and trigram table for every language added.
 */
#include "engine/postproc/pp_language_data.h"

#include "engine/interface/host_services.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/word_lists.h"

extern "C" {

int pp_language_pairs_load(PpSession *session) { return pp_ytr_load(session); }

int pp_language_dictionary_load(PpSession *session, int language, const char *name) {
  if (session == nullptr || session->record == nullptr) return -1;
  if (lex_state_make(session) == nullptr) return -1;
  cipher_make_tables(session);
  PpSessionRecord *r = session->record;
  const int slot = r->dictionary_count;
  if (lex_load(session, language, name) != 0) return -1;
  // The new dictionary's script options join the session's.
  const LexState *st = lex_state(session);
  if (st != nullptr && slot >= 0 && slot < LEX_SLOTS) {
    if (st->slots[slot].cyrillic_option != 0) r->cyrillic_option = 1;
    if (st->slots[slot].greek_option != 0) r->greek_option = 1;
  }
  return 0;
}

void pp_language_data_free(PpSession *session) { lex_state_free(session); }

int pp_language_from_file(PpModule *module, const char *name) {
  if (module == nullptr || name == nullptr || module->table.file_open == nullptr) return -1;
  const int file = module->table.file_open(FILE_LANGUAGE_DATA, 0, name);
  if (file == 0) return -1;
  unsigned char head[2] = {0, 0};
  const long got = module->table.file_read != nullptr ? module->table.file_read(head, 2, file) : 0;
  if (module->table.file_close != nullptr) module->table.file_close(file);
  if (got != 2) return -1;
  return head[0] * 256 + head[1];
}

}  // extern "C"
