/*
 * hand_over.cpp: a later start of the program hands its command line to the running instance.
 *
 *   dde_forward_command_line   the steps below
 *
 *  1. Connect to service "VELA", topic "VOCR"; while the first instance is still starting (it
 *     holds the lock, its socket is not there yet) the connect is tried again every 100 ms for up
 *     to 10 s. No answer: end without a message, answering 0 (the caller may then run as the
 *     first instance itself).
 *  2. "[RESTORE]" (10 s): the running window comes forward.
 *  3. The input file named on the command line, if any: when it does not exist, the box "Unable
 *     to open input file %s (from the command line)" and nothing more.
 *  4. Otherwise "[INPUT](<absolute name>)" (1 s) and "[SCAN_MULTIPAGE]" (30 s): the running
 *     instance appends the file's pages and finishes the acquisition (note 1).
 *  5. Disconnect. Every answer is ignored; 1 (handed over), and the later start ends with 0.
 *
 * Notes
 *  1. The running instance reads the name relative to its own working folder, so the name goes as
 *     an absolute path. A name the command could not carry whole (one holding ")", one making the
 *     command longer than 131 bytes, one with blanks next to "(),[]" or at its end, which the
 *     command's blank squeezing drops) is not sent at all: a changed name would open another
 *     file. Only the restore goes then, and stderr says why.
 */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/texts.h"
#include "app/placeholders.h"
#include "app/remote/command_interpreter.h"
#include "app/remote/remote_control.h"
#include "app/shell/shell.h"
#include "platform/dde/dde_client.h"

namespace {

constexpr int TEXT_INPUT_MISSING = 5155;
constexpr int CONNECT_MS = 10000, RESTORE_MS = 10000, INPUT_MS = 1000, SCAN_MS = 30000;

std::string missing_file_text(const std::string &name) {
  char buffer[512];
  const char *t = load_text(0, TEXT_INPUT_MISSING, buffer, sizeof buffer);
  std::string text = t != nullptr ? t : "Unable to open input file %s (from the command line)";
  size_t at = text.find("%s");
  return at == std::string::npos ? text : text.substr(0, at) + name + text.substr(at + 2);
}

/* The input file of the command line, absolute, or "" (after the box when it is missing). */
std::string input_of(const char *command_line) {
  parse_command_line(command_line != nullptr ? command_line : "");
  if (shell_state().pending_input_file == nullptr) return "";
  std::string name = shell_state().pending_input_file;
  free(shell_state().pending_input_file);
  shell_state().pending_input_file = nullptr;
  struct stat st;
  char real[PATH_MAX];
  if (stat(name.c_str(), &st) != 0 || realpath(name.c_str(), real) == nullptr) {
    std::string text = missing_file_text(name);
    message_box(platform_focus_window(), text.c_str(), program_caption(), MB_ICONWARNING);
    return "";
  }
  return real;
}

/* Note 1: NULL when the command carries the name whole, else why not. */
const char *carried_whole(const std::string &name, const std::string &command) {
  if (name.find(')') != std::string::npos) return "holds \")\"";
  if (command.size() > REMOTE_TEXT_MAX) return "is too long";
  std::string squeezed = command;
  squeeze_command_spaces(squeezed.data());
  if (squeezed.c_str() != command) return "has blanks the command would drop";
  return nullptr;
}

}  // namespace

extern "C" int dde_forward_command_line(const char *command_line) {
  quillora::dde::DdeClient client;
  set_wait_cursor(1);
  bool connected = client.connect("VELA", "VOCR", CONNECT_MS);
  set_wait_cursor(0);
  if (!connected) return 0;
  client.execute("[RESTORE]", RESTORE_MS);
  std::string name = input_of(command_line);
  if (!name.empty()) {
    std::string command = "[INPUT](" + name + ")";
    const char *why = carried_whole(name, command);
    if (why != nullptr) {  // note 1
      fprintf(stderr, "quillora: %s is not handed to the running instance: its name %s\n",
              name.c_str(), why);
    } else {
      client.execute(command, INPUT_MS);
      client.execute("[SCAN_MULTIPAGE]", SCAN_MS);
    }
  }
  client.disconnect();
  return 1;
}
