/*
 * languages.h: the recognition languages and what follows from a language's number.
 *
 * A `RecognitionLanguage` is a number from 1 (English) to 135; the interface language uses the
 * same numbers (0 there is the raw-number mode). A number has a three-letter code when it is one
 * of the languages the program knows; every function answers for any number, known or not.
 *
 *   language_code               three-letter code, or NULL
 *   language_code_table_name    name of the code table resource: "ucod2lat", "ucod2grk",
 *                               "ucod2eas", "ucod2cyr", "ucod2trk" or "ucod2bal"
 *   language_is_cyrillic        1 for the Cyrillic languages, else 0
 *   language_has_chset          1 when the program carries the language's allowed characters
 *   language_needs_chset        0 for the languages recognised outside the engine's sets
 *                               (Japanese, Korean, Chinese), else 1
 *   language_charset            GDI character set of the language's fonts
 *   language_code_page          output code page: 932, 949, 936, 950, 864, 862, or 0
 *   language_engine_path        result path of the engine: 1 outside Asian library, 2 add-on
 *                               scripts, 0 the engine itself
 *   language_engine_language    the number the engine is given for the language
 *   language_to_lcid            Windows locale identifier, or 0
 *   language_display_text       TextId of the language's display name (for language_name)
 */
#ifndef QUILLORA_APP_FOUNDATION_LANGUAGES_H
#define QUILLORA_APP_FOUNDATION_LANGUAGES_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int RecognitionLanguage;

enum {
  LANGUAGE_ENGLISH = 1,
  LANGUAGE_ARABIC = 58,
  LANGUAGE_HEBREW = 79,
  LANGUAGE_MAX = 135
};

const char *language_code(int language);
const char *language_code_table_name(int language);
int language_is_cyrillic(int language);
int language_has_chset(int language);
int language_needs_chset(int language);
int language_charset(int language);
int language_code_page(int language);
int language_engine_path(int language);
int language_engine_language(int language);
int language_to_lcid(int language);
unsigned language_display_text(int language);

#ifdef __cplusplus
}
#endif

#endif
