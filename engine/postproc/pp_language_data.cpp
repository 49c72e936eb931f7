/*
 * pp_language_data.cpp: a session's language data file.
 *
 *   pp_language_pairs_load, pp_language_dictionary_load, pp_language_data_free,
 *   pp_language_from_file
 */
#include "engine/postproc/pp_language_data.h"

#include "engine/interface/host_services.h"

extern "C" {

int pp_language_pairs_load(PpSession *) { return -1; }

int pp_language_dictionary_load(PpSession *, int, const char *) { return -1; }

void pp_language_data_free(PpSession *) {}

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
