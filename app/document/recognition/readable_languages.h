/*
 * readable_languages.h: the one list of recognition languages the program offers, taken from what
 * the program installed in a folder can read.
 *
 * A language is listed when its road is there:
 *  - the engine's own languages (Latin, Greek, Cyrillic scripts): a three-letter code and the
 *    program's allowed characters for it;
 *  - Japanese, Korean and the two Chinese: the engine's outside Asian library in the folder;
 *  - Arabic and Hebrew: their add-on library in the folder;
 *  - the magnetic-ink fonts E-13B (93) and CMC-7 (104), which the engine reads from its own data.
 *
 *   ReadableLanguage      number, code ("eng", "e13", ...) and English name
 *   readable_languages    the list for a program folder, by number
 *   language_is_micr      1 for 93 and 104
 *   micr_allowed_codes    the zero-terminated characters a magnetic-ink line may hold, or NULL
 */
#ifndef QUILLORA_APP_DOCUMENT_RECOGNITION_READABLE_LANGUAGES_H
#define QUILLORA_APP_DOCUMENT_RECOGNITION_READABLE_LANGUAGES_H

#include <stdint.h>

#ifdef __cplusplus
#include <string>
#include <vector>

struct ReadableLanguage {
  int number = 0;
  std::string code;
  std::string name;
};

/* `folder` ends with "/" (as program_folder() does). */
std::vector<ReadableLanguage> readable_languages(const std::string &folder);

extern "C" {
#endif

enum { LANGUAGE_E13B = 93, LANGUAGE_CMC7 = 104 };

int language_is_micr(int language);
const uint16_t *micr_allowed_codes(int language);

#ifdef __cplusplus
}
#endif

#endif
