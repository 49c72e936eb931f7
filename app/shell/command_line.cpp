/*
 * command_line.cpp: the readers of the program's command line (no toolkit, no windows).
 *
 *   find_switch, join_arguments, registration_switch    (process.h)
 *   parse_command_line     the input file of the command line (note 2)
 *   parse_auto_switches    "-auto", its settings file, "-learn" and "-next" (note 3)
 *
 * Notes
 *  1. Only "-" separates switches: "/" would make any path ending in "/Embedding" a switch.
 *  2. An "-auto" line names its input only with "-input": its words (the settings file, "-learn")
 *     are never taken as a bare file name.
 *  3. "-learn" and "-next" count in either order after the settings file. The settings file's
 *     name keeps its letter case (the switches are compared without case) and may be quoted,
 *     as main quotes an argument holding blanks.
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "app/foundation/run_state.h"
#include "app/shell/process.h"
#include "app/shell/shell.h"

extern "C" {
char *pending_input_file = nullptr;
int start_screen_wanted = 1;
char auto_settings_file[AUTO_FILE_CAPACITY] = "";
}

namespace {

bool ends_with_ignoring_case(const char *text, const char *suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

}  // namespace

namespace quillora::shell {

const char *find_switch(const char *text, const char *separators) {
  if (text == nullptr || separators == nullptr || *text == '\0') return nullptr;
  for (const char *p = text; *p != '\0'; ++p) {
    if (strchr(separators, *p) != nullptr) return p + 1;
  }
  return nullptr;
}

bool join_arguments(int argc, char **argv, std::string *line) {
  line->clear();
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (strchr(arg, '"') != nullptr) return false;
    if (i > 1) *line += ' ';
    bool quote = strpbrk(arg, " \t") != nullptr;
    if (quote) *line += '"';
    *line += arg;
    if (quote) *line += '"';
  }
  return true;
}

/* Note 1 */
Switch registration_switch(const char *line) {
  for (const char *p = find_switch(line, "-"); p != nullptr; p = find_switch(p, "-")) {
    if (strcasecmp(p, "UnregServer") == 0) return Switch::unreg_server;
    if (strcasecmp(p, "RegServer") == 0) return Switch::reg_server;
    if (strcasecmp(p, "Embedding") == 0) return Switch::embedding;
  }
  return Switch::none;
}

}  // namespace quillora::shell

/* Note 2 */
extern "C" int parse_command_line(const char *line) {
  if (line == nullptr || line[0] == '\0') return -1;
  bool nologo = strstr(line, "-nologo") != nullptr;
  if (nologo) start_screen_wanted = 0;
  const char *p = nullptr;
  bool after_input = false;
  if (const char *input = strstr(line, "-input")) {
    p = strchr(input, ' ');
    if (p == nullptr) return -1;
    after_input = true;
  } else {
    std::string lowered(line);
    for (char &c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (nologo || strlen(line) < 5 || ends_with_ignoring_case(line, ".vbt") ||
        lowered.find("-auto") != std::string::npos) {
      return -1;
    }
    p = line;
  }
  while (*p == ' ') ++p;
  if (*p == '\0') return -2;
  std::string name;
  if (*p == '"') {
    const char *close = strchr(p + 1, '"');
    if (close == nullptr) return -3;
    name.assign(p + 1, close);
  } else if (after_input) {
    const char *end = strchr(p, ' ');
    name = end != nullptr ? std::string(p, end) : std::string(p);
  } else {
    name = p;
  }
  if (name.size() < 3) return -4;
  free(pending_input_file);
  pending_input_file = strdup(name.c_str());
  return pending_input_file != nullptr ? 0 : -1;
}

/* Note 3 */
extern "C" void parse_auto_switches(const char *line) {
  auto_run_flags = 0;
  auto_settings_file[0] = '\0';
  if (line == nullptr) return;
  std::string work = std::string(line).substr(0, COMMAND_LINE_CAPACITY - 1);
  std::string lowered = work;
  for (char &c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  size_t at = lowered.find("-auto");
  if (at == std::string::npos) return;
  auto_run_flags = AUTO_RUN_AUTO;
  size_t blank = lowered.find(' ', at);
  if (blank == std::string::npos) return;
  size_t start = lowered.find_first_not_of(' ', blank);
  if (start == std::string::npos) return;
  size_t end;
  std::string file;
  if (work[start] == '"') {  // a quoted name (main quotes an argument holding blanks)
    size_t close = work.find('"', start + 1);
    if (close == std::string::npos) return;
    file = work.substr(start + 1, close - start - 1);
    end = close + 1 < work.size() ? close + 1 : std::string::npos;
  } else {
    end = lowered.find(' ', start);
    file = work.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  snprintf(auto_settings_file, sizeof auto_settings_file, "%s", file.c_str());
  if (end == std::string::npos) return;
  std::string rest = lowered.substr(end);
  if (rest.find("-learn") != std::string::npos) auto_run_flags |= AUTO_RUN_LEARN;
  if (rest.find("-next") != std::string::npos) auto_run_flags |= AUTO_RUN_NEXT;
}

