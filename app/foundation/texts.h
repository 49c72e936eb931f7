/*
 * texts.h: localized interface texts and the interface language.
 *
 * Every text the program shows is a `TextId` (a group base, a multiple of 0x100, plus an index)
 * looked up by load_text:
 *  1. interface language 0 (raw-number mode): the number itself, "x%4xx" ("x1d14x");
 *  2. otherwise the message library "msg" + language code + ".r32" of the program folder, for
 *     any language but English (1); a missing or damaged library is not tried again until the
 *     next init_interface_language;
 *  3. the program's string table at the language's offset (28: +0xD000, 18: +0xE000, other
 *     languages 1 to 15: +(language - 1) x 0x1000; none for the others);
 *  4. the program's string table at the number itself (English).
 * text_is_localized tells afterwards whether the text came from the interface language's own
 * texts (the message library, or the table at the offset for English).
 *
 * The interface language is the profile key "menu" of the program's section (default 1);
 * Arabic (58) and Hebrew (79) lay the interface out right to left.
 *
 *   load_text                  the text of group + index, cut to capacity - 1 bytes; NULL when
 *                              found nowhere (buffer unchanged)
 *   text_is_localized          see above
 *   init_interface_language    read and apply the interface language (restyle: also mirror the
 *                              main window when the direction changed)
 *   interface_language, interface_is_rtl, interface_charset, interface_thread_locale
 *   cut_at_tab, strip_accelerator, cut_at_dots    small edits of menu texts, in place
 *   language_name              English display name of a recognition language; NULL and the
 *                              main window's title "Language id %i not defined" when there is none
 *   language_name_local        the name in the interface language, else the English name cut one
 *                              character after its last "-"
 *   engine_text_callback       the engine's TextCallback: texts of its learning dialog
 *   set_learning_file_source   where engine_text_callback finds the learned-shapes file and mode
 */
#ifndef QUILLORA_APP_FOUNDATION_TEXTS_H
#define QUILLORA_APP_FOUNDATION_TEXTS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned short TextId;

char *load_text(unsigned group, unsigned index, char *buffer, int capacity);
int text_is_localized(void);

void init_interface_language(int restyle);
int interface_language(void);
int interface_is_rtl(void);
int interface_charset(void);
/* The locale identifier (low 16 bits) of the interface language, kept for the interface layer;
 * the C library's locale is left alone so that numbers in output files keep their form. */
int interface_thread_locale(void);

void cut_at_tab(char *text);
void strip_accelerator(char *text);
void cut_at_dots(char *text);

char *language_name(int language, char *buffer, int capacity);
char *language_name_local(int language, char *buffer, int capacity);

int engine_text_callback(int number, char *buffer, int capacity);

/* Fills *mode (5569 new, 5570 append, 5571 read) and the learned-shapes file name of the
 * recognition run; answers 0, or -1 when there is none. */
typedef int (*LearningFileSource)(int *mode, char *file, int capacity);
void set_learning_file_source(LearningFileSource source);

/* Text numbers used here. */
enum {
  TEXT_LANGUAGE_NAMES_LOW = 0x1700,   /* + language + 112, languages below 40 */
  TEXT_LANGUAGE_NAMES_HIGH = 0x1200,  /* + language - 40, languages from 40 on */
  TEXT_DICTIONARY_NEW = 0x15A4,
  TEXT_DICTIONARY_APPEND = 0x15A5,
  TEXT_DICTIONARY_READ = 0x15A6,
  ENGINE_TEXT_LEARN_CAPTION = 6452
};

#ifdef __cplusplus
}
#endif

#endif
