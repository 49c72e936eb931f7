// Fuzz target: the program's command-line readers (the input file, the unattended-run switches,
// the switch scan) on any line of up to 300 bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/shell/process.h"
#include "app/shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 300) return 0;
  std::string line(reinterpret_cast<const char *>(data), size);
  line = line.c_str();  // the line ends at its first zero byte, as argv elements do
  parse_command_line(line.c_str());
  if (shell_state().pending_input_file != nullptr) {
    if (strlen(shell_state().pending_input_file) < 3) abort();  // a name shorter than 3 is never taken
    free(shell_state().pending_input_file);
    shell_state().pending_input_file = nullptr;
  }
  parse_auto_switches(line.c_str());
  if (strlen(shell_state().auto_settings_file) >= AUTO_FILE_CAPACITY) abort();
  quillora::shell::registration_switch(line.c_str());
  return 0;
}
