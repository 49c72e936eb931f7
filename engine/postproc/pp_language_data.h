/*
 * pp_language_data.h: what a session takes from its language data file.
 *
 *   pp_language_pairs_load       the code-pair table -> 0, or -1 (the session clears PPF_PAIR_TABLE)
 *   pp_language_dictionary_load  one dictionary (with the section cipher's tables) -> 0 or -1
 *   pp_language_data_free        frees the dictionaries and word lists of a session
 *   pp_language_from_file        the language index in the first two bytes of a named file
 *
 * The reader of the file's pair table, dictionaries and word lists is the lexicon's
 * (engine/lexicon/lex_load.h); a session without any file runs with PPF_NO_LEXICON.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_LANGUAGE_DATA_H
#define QUILLORA_ENGINE_POSTPROC_PP_LANGUAGE_DATA_H

#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int pp_language_pairs_load(PpSession *session);
int pp_language_dictionary_load(PpSession *session, int language, const char *name);
void pp_language_data_free(PpSession *session);
/* Opens the file as kind 25 through the module's table; -1 when it cannot be opened or holds
 * fewer than two bytes. */
int pp_language_from_file(PpModule *module, const char *name);

#ifdef __cplusplus
}
#endif

#endif
