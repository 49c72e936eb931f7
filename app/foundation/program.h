/*
 * program.h: the program's caption, its folder and its profile section.
 *
 * The program keeps all its settings in the profile section named after its caption. Start-up
 * sets the caption and the program folder; until then the caption is "Quillora" and the folder is
 * the folder of the running executable.
 *
 *   program_caption, set_program_caption    the caption (at most 19 characters are kept)
 *   program_folder, set_program_folder      the program folder, always ending in "/"
 *   app_profile_string, app_profile_int, app_profile_write
 *                                           the profile functions on the program's section
 */
#ifndef QUILLORA_APP_FOUNDATION_PROGRAM_H
#define QUILLORA_APP_FOUNDATION_PROGRAM_H

#ifdef __cplusplus
extern "C" {
#endif

enum { PROGRAM_CAPTION_MAX = 19 };

const char *program_caption(void);
void set_program_caption(const char *caption);
const char *program_folder(void);
void set_program_folder(const char *folder);

int app_profile_string(const char *key, const char *def, char *out, int capacity);
int app_profile_int(const char *key, int def);
/* 1 on success, 0 on failure; a NULL value deletes the key. */
int app_profile_write(const char *key, const char *value);

#ifdef __cplusplus
}
#endif

#endif
