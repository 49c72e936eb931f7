/*
 * run_state.cpp: the program's run flags and the automation progress reporters.
 *
 *   set_run_aborted, set_run_ended, run_state_watch
 *   automation_enter, automation_leave
 *   dpe_set_phase, dpe_report_percent, dpe_bind
 *   run_state_reset, run_state
 */
#include "app/foundation/run_state.h"

namespace {

/* The start values: commands accepted, closing allowed, nothing running; the run's settings
 * copies a new dictionary and a new output without interactive learning. */
constexpr RunState kRunStart = {
    .ready_flag = 1,
    .user_may_close = 1,
    .automation_busy = 0,
    .run_aborted = 0,
    .run_ended = 0,
    .recognition_running = 0,
    .close_pending = 0,
    .auto_run_flags = 0,
    .output_name_given = 0,
    .dpe_run_active = 0,
    .dpe_error_code = 0,
    .dpe_page_rotation = 0,
    .dpe_page_decomposition = 0,
    .dpe_region_selection = 0,
    .run_settings_copy = {5569, 5569, 0},
    .shapes_not_saved = 0,
};

constinit RunState state = kRunStart;
RunStateWatcher watcher = nullptr;
DpePhaseReporter phase_reporter = nullptr;
DpePercentReporter percent_reporter = nullptr;

void notify() {
  if (watcher != nullptr) watcher();
}

}  // namespace

extern "C" void set_run_aborted(int value) {
  run_state().run_aborted = value;
  notify();
}

extern "C" void set_run_ended(int value) {
  run_state().run_ended = value;
  notify();
}

extern "C" void run_state_watch(RunStateWatcher w) { watcher = w; }

/* A remote command may run inside another one's wait (a nested event loop), so the flag counts
 * the commands under way instead of being set and cleared: the inner one's end must not clear
 * what the outer one still needs. */
extern "C" void automation_enter(void) { ++run_state().automation_busy; }

extern "C" void automation_leave(void) {
  if (run_state().automation_busy > 0) --run_state().automation_busy;
}

extern "C" void dpe_set_phase(int phase) {
  if (phase_reporter != nullptr) phase_reporter(phase);
}

extern "C" int dpe_report_percent(int percent) {
  return percent_reporter != nullptr ? percent_reporter(percent) : 0;
}

extern "C" void dpe_bind(DpePhaseReporter phase, DpePercentReporter percent) {
  phase_reporter = phase;
  percent_reporter = percent;
}

extern "C" void run_state_reset(void) {
  state = kRunStart;
  watcher = nullptr;
}

RunState &run_state() { return state; }
