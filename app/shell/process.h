/*
 * process.h: the program's process model: its command line, the one interactive instance, the
 * event loop and the stop sequence.
 *
 *   find_switch          the position after the first separator character of a text, or NULL
 *   join_arguments       argv[1..] as one command line; an element holding a blank or tab is
 *                        quoted; false for an element holding a double quote
 *   registration_switch  which of "-RegServer", "-UnregServer", "-Embedding" is the line's last
 *                        word
 *   has_switch           whether a switch ("-auto") is a whole word of a line (a quoted word
 *                        or a name that only holds it is not)
 *   InstanceLock         the lock whose holder is the first instance (flock on instance.lock in
 *                        the runtime folder); the kernel frees it when the process ends
 *   run_program          the whole program: main's body, answering the exit status
 */
#ifndef QUILLORA_APP_SHELL_PROCESS_H
#define QUILLORA_APP_SHELL_PROCESS_H

#include <string>

namespace quillora::shell {

const char *find_switch(const char *text, const char *separators);
bool join_arguments(int argc, char **argv, std::string *line);

enum class Switch { none, reg_server, unreg_server, embedding };
Switch registration_switch(const char *line);
bool has_switch(const char *line, const char *name);

class InstanceLock {
 public:
  // 1 first instance (the lock is held), 0 a later instance, -1 no runtime folder or lock file.
  int acquire();
  ~InstanceLock();
  // The runtime folder: $XDG_RUNTIME_DIR/quillora/, else quillora-run-<uid>/ in the temp root.
  static std::string runtime_folder();

 private:
  int fd_ = -1;
};

int run_program(int argc, char **argv);

}  // namespace quillora::shell

#endif
