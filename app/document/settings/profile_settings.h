/*
 * profile_settings.h: the settings that belong to the computer rather than to a settings file,
 * kept in the program's profile section, and the main window's menu states.
 *
 * Keys: "Language" (recognition language), "Scanner32" and "Scanner" ("module,device"),
 * "Brightness", "Contrast", "Wizard" (offer the OCR wizard at start-up) and "autoiswizard" (the
 * automatic command opens the wizard).
 *
 *   read_scanner_settings    record or NULL (then only the key is checked), with_language:
 *                            0; -1 no comma; -2 module name not 2 to 8 characters; -3 device part
 *                            not 1 or 2 characters. The record's module is cleared first and set
 *                            only on success.
 *   write_scanner_settings   "Language"; for a scanner input with a module also "Scanner32",
 *                            "Scanner", "Brightness" and "Contrast"
 *   read_wizard_settings, write_wizard_settings     "Wizard" and "autoiswizard"
 *   WizardFlags, wizard_flags                       the switches below, one record
 *   wizard_on_startup, autoiswizard                 their process-wide copies (default 1)
 *   wizard_pending_start     set from "Wizard" when settings are loaded; the wizard clears it
 *   update_menu_from_settings   the main window's check marks and enable states from the live
 *                            settings and the document, then the tool bar
 */
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_PROFILE_SETTINGS_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_PROFILE_SETTINGS_H

#include "app/document/settings/settings_record.h"
#include "app/foundation/command_ids.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The wizard's switches, one record for the process; wizard_flags(). */
typedef struct WizardFlags {
  int wizard_on_startup;
  int autoiswizard;
  int wizard_pending_start;
} WizardFlags;

int read_scanner_settings(SettingsRecord *record, int with_language);
void write_scanner_settings(const SettingsRecord *record);
void read_wizard_settings(void);
void write_wizard_settings(void);
void update_menu_from_settings(void);

/* The menu commands whose states follow the settings are the program's command numbers
 * (app/foundation/command_ids.h). */
enum {
  TEXT_MOVE_PAGE_UP = 0x19F9,   /* "&Move Page %i Up" (6649) */
  TEXT_MOVE_PAGE_DOWN = 0x19FA  /* "M&ove Page %i Down" (6650) */
};

#ifdef __cplusplus
}

WizardFlags &wizard_flags();
#endif

#endif
