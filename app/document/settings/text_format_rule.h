/*
 * text_format_rule.h: which output formats a recognition language allows, and the settings'
 * output fields kept consistent with that rule.
 *
 * Not every format suits every language: the Far-Eastern and Hebrew languages get only plain,
 * Unicode and the single-mode RTF text, Arabic only the formats its own writer path handles,
 * Greek no PDF, and every other language everything but the Far-Eastern RTF (26). This one copy
 * of the rule serves the defaults, the remote commands and the text format dialog.
 *
 *   format_allowed_for_language   1 when the language allows the (raw) code, else 0; 0 is never
 *                                 allowed
 *   allowed_format_or_zero        the code when the current settings' language allows it, else 0
 *   normalise_text_format         bring a record's format, send-to and output-file fields in line
 *                                 with the rule (the steps are in text_format_rule.cpp); fills
 *                                 what a text format dialog shows when asked
 *   update_text_format_controls   normalise_text_format on the current settings
 *   set_output_extension          give a path a table entry's extension (cut at its first blank)
 */
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_TEXT_FORMAT_RULE_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_TEXT_FORMAT_RULE_H

#include <stddef.h>

#include "app/document/settings/output_tables.h"
#include "app/document/settings/settings_record.h"

#ifdef __cplusplus
extern "C" {
#endif

int format_allowed_for_language(OutputFormatCode code, int language);
OutputFormatCode allowed_format_or_zero(OutputFormatCode code);

/* What the text format dialog shows after a normalisation, for each of its two lists (the
 * output-file list 6160 and the send-to list 6161). */
typedef struct TextFormatListView {
  int listed;    /* entries listed: those with at least one allowed code */
  int selected;  /* list index of the entry matching the stored entry and code, -1 none */
  int mode;      /* layout radio to check (5569, 5570, 5571) when the match's code is the
                    format in force, else 0 */
} TextFormatListView;

typedef struct TextFormatView {
  TextFormatListView file;
  TextFormatListView send;
  int send_to_checked;  /* 1: "Send to" (6163), 0: "External file" (6162) */
} TextFormatView;

/* view may be NULL. */
void normalise_text_format(SettingsRecord *record, TextFormatView *view);
void update_text_format_controls(TextFormatView *view);

/* Replaces the extension of path (the part from the last "." of its last component; none is
 * appended to) by extension cut at its first blank, then removes trailing blanks. An empty path
 * stays empty. 0, or -1 when the result would not fit capacity (path unchanged). */
int set_output_extension(char *path, size_t capacity, const char *extension);

#ifdef __cplusplus
}
#endif

#endif
