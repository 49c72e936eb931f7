/*
 * recording_operations.h: a RemoteOperations table that records every call as a line of text
 * and answers from a small model of the program (a settings record, a page count, the current
 * page's windows), for the interpreter's tests and its fuzz target.
 *
 *   RecordingModel           the model and the recorded calls
 *   recording_model          the one model; reset_recording_model gives it its start values and
 *                            installs the table
 *
 * Model rules: send 353 makes page lParam current; pages_add adds pages_per_file pages (or answers
 * pages_add_result when negative); the format check replaces a code the model's language does not
 * allow (replaced_code under language 58) by 52; waiting ends the run (run_ended);
 * send 5549 reports, for each page, phase 7 with recognition_percents, then phase 8 at 100.
 */
#ifndef QUILLORA_APP_REMOTE_TESTS_RECORDING_OPERATIONS_H
#define QUILLORA_APP_REMOTE_TESTS_RECORDING_OPERATIONS_H

#include <string>
#include <vector>

#include "app/remote/command_interpreter.h"

struct RecordingModel {
  SettingsRecord settings{};
  std::vector<std::string> calls;
  int32_t page_count = 0;
  int32_t current_page = -1;
  int windows = 0;
  int scanner = 0;
  int pages_add_result = 0;
  int pages_per_file = 1;
  int replaced_code = 13;
  int save_result = 0;
  int status_file_result = 1;
  int32_t layout_result = 0;  // what read_layout_file answers
  SettingsRecord recognition_settings{};  // the settings when 5549 was last sent
  std::vector<int> recognition_percents;  // reported in phase 7 by each page's recognition
  bool keep_calls = true;  // the fuzz target keeps none
};

RecordingModel &recording_model();
void reset_recording_model();

#endif
