/*
 * command_interpreter.h: the bracketed command language, apart from the program it drives.
 *
 *   RemoteOperations            what the commands call of the program; the interpreter does no
 *                               work of its own
 *   remote_operations           the table in use; set_remote_operations puts another in place
 *                               (the program's own at start-up, tests, fuzzing; NULL: none)
 *   squeeze_command_spaces      drop blanks around the delimiters "(),[]" and at the ends
 *   parse_on_off                "ON..." 1, "OFF..." 0, else "1..." 1, "0..." 0, else -1
 *   image_format_listed         whether n is the format of one of the program's image formats
 *   acquire_input               pages from the scanner or from the settings' input file
 *   run_ocr_and_wait            recognise the document and wait for the run's end; 0, or -1 when
 *                               the current page has no windows (nothing is started)
 *   full_path_of                a name as an absolute path with "." and ".." resolved; 0, or -1
 *                               when empty or longer than REMOTE_PATH_MAX
 *   REMOTE_PATH_MAX             longest full path a command stores (140)
 *   REMOTE_TEXT_MAX             longest command text an execute carries (131)
 *   RemoteCommandNumber         the command numbers the remote layers send (SEND_*) and the
 *                               settings' choices (CHOICE_*)
 */
#ifndef QUILLORA_APP_REMOTE_COMMAND_INTERPRETER_H
#define QUILLORA_APP_REMOTE_COMMAND_INTERPRETER_H

#include <stddef.h>
#include <stdint.h>

#include "app/document/settings/settings_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { REMOTE_PATH_MAX = 140, REMOTE_TEXT_MAX = 131 };
enum RemoteShow { REMOTE_SHOW_RESTORE = 1, REMOTE_SHOW_MINIMIZED = 2 };
/* The command numbers the remote layers send, and the settings' first, second and third choices. */
enum RemoteCommandNumber {
  SEND_PAGE_GO = 353,
  SEND_NEW_DOCUMENT = 360,
  SEND_SCANNER_SETTINGS = 5381,
  SEND_TOOLBAR = 5495,
  SEND_PITCH_AUTO = 5535,
  SEND_PITCH_FIXED = 5536,
  SEND_PITCH_PROPORTIONAL = 5537,
  SEND_RECOGNIZE = 5549,
  SEND_DOT_MATRIX = 5563,
  SEND_AUTOMATIC_FONT = 5565,
  SEND_ROTATE_90 = 5712,
  SEND_ROTATE_180 = 5713,
  SEND_ROTATE_270 = 5714,
  SEND_FINISH_ACQUISITION = 5909,
  SEND_ANALYSE_PAGE = 6151,
  SEND_DESKEW_PAGE = 6180,
  CHOICE_FIRST = 5569,  /* scanner; new file */
  CHOICE_SECOND = 5570, /* image files; append */
  CHOICE_THIRD = 5571,  /* read-only dictionary */
};


typedef struct RemoteOperations {
  SettingsRecord *(*settings)(void);
  intptr_t (*send_command)(int command, intptr_t lparam);
  void (*post_command)(int command, intptr_t lparam);
  void (*post_close)(void);
  void (*show_main_window)(int how);
  int (*toolbar_exists)(void);
  void (*close_windows)(void); /* the modeless windows and the OCR wizard */
  int32_t (*page_count)(void);
  void (*set_current_page)(int32_t page);
  int (*current_page_window_count)(void);
  int (*pages_add)(const char *file_name);
  int (*document_clear)(void);
  int (*scanner_selected)(void);
  void (*update_menu_from_settings)(void);
  void (*write_scanner_settings)(const SettingsRecord *record);
  void (*toolbar_update)(void);
  void (*update_text_format_controls)(void);
  int (*language_is_ltr)(void);
  void (*set_interface_language)(int language);
  void (*view_command)(int command);
  int (*load_boot_file)(const char *name);
  int (*save_boot_file)(const char *name, const SettingsRecord *record);
  int32_t (*read_layout_file)(const char *name);
  int32_t (*wdw_write)(const char *name);
  int (*save_image_auto)(const char *name, int format);
  int (*save_page_image)(const char *name, int format);
  int (*image_format_count)(void);
  int (*image_format_at)(int index);
  int (*set_status_file)(const char *name);
  void (*wait_for_run_end)(void); /* returns when run_ended or run_aborted is set */
  void (*log_command)(const char *text);
  void (*reset_settings)(SettingsRecord *record); /* the defaults, output fields normalised */
  int (*build_number)(void);
  /* The input file a command line names (the program's command-line reader), allocated with
   * malloc for the caller to free; NULL when it names none. Used by the hand-over of a later
   * start (dde_forward_command_line). */
  char *(*command_line_input)(const char *command_line);
} RemoteOperations;

const RemoteOperations *remote_operations(void);
void set_remote_operations(const RemoteOperations *operations);

void squeeze_command_spaces(char *text);
int parse_on_off(const char *text);
int image_format_listed(int format);
void acquire_input(void);
int run_ocr_and_wait(void);
int full_path_of(const char *name, size_t length, char *out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
