/*
 * run_state.h: the program's run flags, shared by the shell, the page document, the output and
 * the remote layers.
 *
 * Nested event loops (the progress window's pump, remote commands that wait for a run, the
 * scanner's waits) let commands arrive while another one runs; these flags, not locks, keep them
 * apart. Main thread only. The flags are the members of the one RunState, run_state():
 *
 *   ready_flag         commands accepted (1); 0 while an acquisition finishes or the scanner
 *                      settings are open: commands are dropped and the main window stays open
 *   user_may_close     0 while a remote client forbids closing the main window
 *   automation_busy    depth of the remote commands and automation methods now running
 *   run_aborted        the acquisition or recognition was cancelled or failed
 *   run_ended          the recognition command (or a close request) has ended the run
 *   recognition_running  a recognition run is under way (its pages are being read)
 *   close_pending      a close arrived during a recognition run; it follows when the run ends
 *   auto_run_flags     AUTO_RUN_*: the unattended run of the command line
 *   output_name_given  the output file name is given (remote command or unattended run)
 *   dpe_run_active     an automation conversion runs: no progress window, percentages reported
 *   dpe_error_code     the first error code of an automation run
 *   dpe_page_rotation, dpe_page_decomposition, dpe_region_selection
 *                      an automation conversion's page turn, whole-page window kind and region
 *                      filter
 *   set_run_aborted, set_run_ended
 *                      set a flag and tell the watchers (a waiting remote command)
 *   run_state_watch    install the watcher called after either setter (NULL removes it)
 *   automation_enter, automation_leave
 *                      bracket a remote command or automation method (depth counter)
 *   dpe_set_phase, dpe_report_percent
 *                      automation progress; without a bound client nothing is reported and the
 *                      percentage answers 0
 *   dpe_bind           bind the automation client's phase and percent reporters
 *   RunSettingsCopy, run_settings_copy
 *                      the recognition run's copies of the dictionary mode and the
 *                      interactive-learning switch (append from the second page on)
 *   shapes_not_saved   a page of the recognition run could not save its learned shapes to the
 *                      dictionary (cleared when a run takes its settings)
 *   RunState, run_state
 *                      the flags above as one record, and the process's one record
 *   run_state_reset    every flag to its start value (tests)
 */
#ifndef QUILLORA_APP_FOUNDATION_RUN_STATE_H
#define QUILLORA_APP_FOUNDATION_RUN_STATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum AutoRunFlags { AUTO_RUN_AUTO = 1, AUTO_RUN_LEARN = 2, AUTO_RUN_NEXT = 4 };

/* The settings a recognition run works with, copied when it starts (run_settings_take of the
 * page road); the output driver's output_mode is set from output_mode. */
typedef struct RunSettingsCopy {
  int32_t dictionary_mode;      /* 5569 new, 5570 append, 5571 read */
  int32_t output_mode;          /* 5569 new, 5570 append */
  int32_t interactive_learning; /* 0 or 1 */
} RunSettingsCopy;

/* The run flags, one per member (see the index above); reached through run_state(). */
typedef struct RunState {
  int ready_flag;
  int user_may_close;
  int automation_busy;
  int run_aborted;
  int run_ended;
  int recognition_running;
  int close_pending;
  uint32_t auto_run_flags;
  int output_name_given;
  int dpe_run_active;
  int dpe_error_code;
  int dpe_page_rotation;
  int dpe_page_decomposition;
  int dpe_region_selection;
  RunSettingsCopy run_settings_copy;
  int shapes_not_saved;
} RunState;

void set_run_aborted(int value);
void set_run_ended(int value);
typedef void (*RunStateWatcher)(void);
void run_state_watch(RunStateWatcher watcher);

void automation_enter(void);
void automation_leave(void);

void dpe_set_phase(int phase);
int dpe_report_percent(int percent);
typedef void (*DpePhaseReporter)(int phase);
typedef int (*DpePercentReporter)(int percent);
void dpe_bind(DpePhaseReporter phase, DpePercentReporter percent);

void run_state_reset(void);

#ifdef __cplusplus
}

RunState &run_state();
#endif

#endif
