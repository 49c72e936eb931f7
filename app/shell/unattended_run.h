/*
 * unattended_run.h: an unattended run ("quillora -auto job.vbt -input page.tif"): the settings
 * file's job on one input, then the program ends with a status.
 *
 *   unattended_run_start   after start-up: checks the input and schedules the run in the event
 *                          loop; answers 0, or minus the exit status when the run cannot start
 *   unattended_exit_status the status once the loop has ended:
 *                          0 output delivered; 1 bad command line, unreadable settings or no
 *                          input; 2 no page acquired, or a page of the input could not be read
 *                          (the others are written); 3 recognition not run or aborted; 4 no
 *                          characters recognised (nothing written); 5 output not written or not
 *                          delivered; 6 output delivered, but the learned shapes could not be
 *                          saved to the job's dictionary
 *   has_display            the platform shows windows (neither "offscreen" nor "minimal")
 */
#ifndef QUILLORA_APP_SHELL_UNATTENDED_RUN_H
#define QUILLORA_APP_SHELL_UNATTENDED_RUN_H

namespace quillora::shell {

enum UnattendedStatus {
  UNATTENDED_DELIVERED = 0,
  UNATTENDED_BAD_START = 1,
  UNATTENDED_NO_PAGE = 2,
  UNATTENDED_NOT_RECOGNISED = 3,
  UNATTENDED_NO_CHARACTERS = 4,
  UNATTENDED_NOT_DELIVERED = 5,
  UNATTENDED_SHAPES_NOT_SAVED = 6
};

int unattended_run_start();
int unattended_exit_status();
bool has_display();

}  // namespace quillora::shell

#endif
