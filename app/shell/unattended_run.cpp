/*
 * unattended_run.cpp: the road of an unattended run.
 *
 *  1. The settings file is the word after "-auto"; when it could not be read the start-up has
 *     cleared auto_run_flags (its box was shown): without a display the run ends with 1, with
 *     one the program stays open as after a normal start.
 *  2. Input: the "-input" file; else the settings' input file when their input source is a file;
 *     else the scanner, when their input source is one (the profile names it); none: 1. A
 *     missing file: box 5155 and 2. The file becomes the settings' input as the start-up file
 *     would, without adding pages yet.
 *  3. Scan (5550) runs as posted at start-up; its open-dialog step takes the run's one file, or
 *     the scanner gives its pages (all the feeder holds when the settings use it), and the finish
 *     of the acquisition follows.
 *  4. No page: 2. Else Automatic OCR (5907, or 5910 with "-learn"). A page of the file that
 *     could not be read (reported by its number) also ends with 2 once the other pages are
 *     written.
 *  5. The output name is the settings' (no save dialog).
 *  6. When the run returns the window may close; the close is posted and the status kept.
 *  7. A run that read no character ends with 4 whatever zones its pages had (a picture zone
 *     alone writes nothing), and its old output stays as it was. A run whose output could not be
 *     written or delivered ends with 5 and the old output stays as well.
 *  8. A run whose output was delivered but whose learned shapes could not be saved to the job's
 *     dictionary (a folder that does not exist, say; the run has warned once) ends with 6.
 */
#include "app/shell/unattended_run.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include "app/document/document_state.h"
#include "app/document/page_acquisition.h"
#include "app/document/page_document.h"
#include "app/document/recognition/page_output.h"
#include "app/document/scanner_binding.h"
#include "app/document/settings/settings.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/remote/status_file.h"
#include "app/shell/shell.h"
#include "app/shell/shell_internal.h"

namespace quillora::shell {

bool has_display() {
  QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

namespace {

constexpr int TEXT_INPUT_MISSING = 5155;

int status = UNATTENDED_BAD_START;
std::string input_file;

void finish(int result) {
  status = result;
  run_state().user_may_close = 1;
  set_shell_unattended_input(nullptr);
  shell_post_close();
  QTimer::singleShot(0, [] { QCoreApplication::exit(status); });  // also when no window exists
}

/* Steps 3 to 6, in the event loop. */
void run() {
  send_command(CMD_SCAN, 0);
  if (document_state().page_list.page_count <= 0 || run_state().run_aborted) {
    finish(UNATTENDED_NO_PAGE);
    return;
  }
  run_state().output_name_given = 1;
  send_command((run_state().auto_run_flags & AUTO_RUN_LEARN) ? CMD_AUTOMATIC_OCR_LEARNING : CMD_AUTOMATIC_OCR,
               0);
  const StatusRecord *record = status_record();
  if (record->done == 1 && pages_add_damaged() > 0) {
    finish(UNATTENDED_NO_PAGE);  // step 4: the pages read were written, a damaged one was not
  } else if (record->done == 1) {
    finish(run_state().shapes_not_saved ? UNATTENDED_SHAPES_NOT_SAVED : UNATTENDED_DELIVERED);  // step 8
  } else if (run_state().run_aborted || !run_state().run_ended) {
    finish(UNATTENDED_NOT_RECOGNISED);
  } else if (record->char_count == 0 || !document_state().any_text) {  // step 7
    finish(UNATTENDED_NO_CHARACTERS);
  } else {
    finish(UNATTENDED_NOT_DELIVERED);
  }
}

}  // namespace

int unattended_run_start() {
  status = UNATTENDED_BAD_START;
  if (run_state().auto_run_flags == 0) {  // step 1
    if (!has_display()) return -UNATTENDED_BAD_START;
    status = UNATTENDED_DELIVERED;
    open_startup_file();
    return 0;  // stays open as a normal start; the loop's end gives 0
  }
  SettingsRecord *s = current_settings();
  set_run_aborted(0);
  set_run_ended(0);
  status_set_done(0);
  if (shell_state().pending_input_file == nullptr && s->input_source == SOURCE_SCANNER && scanner_selected() &&
      s->scanner_module[0] != '\0') {
    set_shell_unattended_input(nullptr);
    QTimer::singleShot(0, run);
    return 0;
  }
  if (shell_state().pending_input_file != nullptr) {
    input_file = shell_state().pending_input_file;
  } else if (s->input_source == SOURCE_FILE && s->input_file[0] != '\0') {
    input_file = s->input_file;
  } else {
    fprintf(stderr, "quillora: no input: give it with -input\n");
    return -UNATTENDED_BAD_START;
  }
  if (input_file.size() >= sizeof s->input_file) {
    fprintf(stderr, "quillora: the input file's name is longer than %zu bytes\n",
            sizeof s->input_file - 1);
    return -UNATTENDED_BAD_START;
  }
  struct stat st;
  if (stat(input_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    char text[256];
    const char *format = load_text(0, TEXT_INPUT_MISSING, text, sizeof text);
    std::string message = format != nullptr ? format : "Unable to open input file %s";
    size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, input_file);
    message_box(nullptr, message.c_str(), program_caption(), MB_ICONWARNING);
    return -UNATTENDED_NO_PAGE;
  }
  s->input_source = SOURCE_FILE;
  snprintf(s->input_file, sizeof s->input_file, "%s", input_file.c_str());
  document_state().acquisition_state.batch_size = 1;
  document_state().acquisition_state.batch_index = 0;
  set_shell_unattended_input(s->input_file);
  QTimer::singleShot(0, run);
  return 0;
}

int unattended_exit_status() { return status; }

}  // namespace quillora::shell

namespace {
std::string unattended_input;
int unattended_process = 0;
}  // namespace

extern "C" const char *shell_unattended_input(void) {
  return unattended_input.empty() ? nullptr : unattended_input.c_str();
}

extern "C" void set_shell_unattended_input(const char *path) {
  unattended_input = path != nullptr ? path : "";
}

extern "C" int shell_unattended(void) { return unattended_process; }
extern "C" int shell_windowless(void) { return unattended_process && !quillora::shell::has_display() ? 1 : 0; }
extern "C" void set_shell_unattended(int on) { unattended_process = on; }
