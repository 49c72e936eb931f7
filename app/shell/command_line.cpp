/*
 * command_line.cpp: the readers of the program's command line (no toolkit, no windows).
 *
 *   find_switch, join_arguments, registration_switch, has_switch    (process.h)
 *   parse_command_line     the input file of the command line (note 2)
 *   parse_auto_switches    "-auto", its settings file, "-learn" and "-next" (note 3)
 *   words_of               the words of a line (note 4)
 *
 * Notes
 *  1. Only "-" begins a switch: "/" would make any path ending in "/Embedding" a switch. The
 *     registration switches count only as the line's last word.
 *  2. An "-auto" line names its input only with "-input": its words (the settings file, "-learn")
 *     are never taken as a bare file name.
 *  3. "-learn" and "-next" count in either order after the settings file. The settings file's
 *     name keeps its letter case (the switches are compared without case) and may be quoted,
 *     as main quotes an argument holding blanks.
 *  4. A switch is a whole word of the line: a word in double quotes (as main writes an argument
 *     holding blanks) is one word and never a switch, any other word ends at a blank or tab. So
 *     "my-input-job.vbt" and "scan-auto.tif" are names, never "-input" or "-auto".
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "app/foundation/run_state.h"
#include "app/shell/process.h"
#include "app/shell/shell.h"

namespace {

bool ends_with_ignoring_case(const char *text, const char *suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

/* One word of a line (note 4): [begin, end) in the line, quotes included; text without them. */
struct Word {
  size_t begin = 0, end = 0;
  bool quoted = false;
  bool unclosed = false;  // a quote that no second quote closes: the word runs to the line's end
  std::string text;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<Word> words_of(const std::string &line) {
  std::vector<Word> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at >= line.size()) break;
    Word w;
    w.begin = at;
    if (line[at] == '"') {
      w.quoted = true;
      const size_t close = line.find('"', at + 1);
      if (close == std::string::npos) {
        w.unclosed = true;
        w.text = line.substr(at + 1);
        w.end = line.size();
      } else {
        w.text = line.substr(at + 1, close - at - 1);
        w.end = close + 1;
      }
    } else {
      size_t end = at;
      while (end < line.size() && !is_blank(line[end])) ++end;
      w.text = line.substr(at, end - at);
      w.end = end;
    }
    at = w.end;
    words.push_back(w);
  }
  return words;
}

bool word_is(const Word &w, const char *name) { return !w.quoted && strcasecmp(w.text.c_str(), name) == 0; }

/* The index of the first word that is the switch, or -1. */
int switch_index(const std::vector<Word> &words, const char *name) {
  for (size_t i = 0; i < words.size(); ++i)
    if (word_is(words[i], name)) return static_cast<int>(i);
  return -1;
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
  if (line == nullptr) return Switch::none;
  const std::vector<Word> words = words_of(line);
  if (words.empty()) return Switch::none;
  const Word &last = words.back();
  if (word_is(last, "-UnregServer")) return Switch::unreg_server;
  if (word_is(last, "-RegServer")) return Switch::reg_server;
  if (word_is(last, "-Embedding")) return Switch::embedding;
  return Switch::none;
}

/* Note 4 */
bool has_switch(const char *line, const char *name) {
  return line != nullptr && name != nullptr && switch_index(words_of(line), name) >= 0;
}

}  // namespace quillora::shell

/* Notes 2 and 4 */
extern "C" int parse_command_line(const char *line) {
  if (line == nullptr || line[0] == '\0') return -1;
  const std::string text(line);
  const std::vector<Word> words = words_of(text);
  const bool nologo = switch_index(words, "-nologo") >= 0;
  if (nologo) shell_state().start_screen_wanted = 0;
  std::string name;
  const int input = switch_index(words, "-input");
  if (input >= 0) {
    const size_t after = words[input].end;
    if (after >= text.size()) return -1;  // "-input" ends the line
    if (static_cast<size_t>(input) + 1 >= words.size()) return -2;
    const Word &w = words[input + 1];
    if (w.unclosed) return -3;
    name = w.text;
  } else {
    if (nologo || text.size() < 5 || ends_with_ignoring_case(line, ".vbt") ||
        switch_index(words, "-auto") >= 0)
      return -1;
    if (words.empty()) return -2;
    // A bare argument runs to the end of the line; a quoted one is the text inside its quotes.
    const Word &first = words.front();
    if (first.unclosed) return -3;
    name = first.quoted ? first.text : text.substr(first.begin);
  }
  if (name.size() < 3) return -4;
  free(shell_state().pending_input_file);
  shell_state().pending_input_file = strdup(name.c_str());
  return shell_state().pending_input_file != nullptr ? 0 : -1;
}

/* Notes 3 and 4 */
extern "C" void parse_auto_switches(const char *line) {
  run_state().auto_run_flags = 0;
  shell_state().auto_settings_file[0] = '\0';
  if (line == nullptr) return;
  const std::string work = std::string(line).substr(0, COMMAND_LINE_CAPACITY - 1);
  const std::vector<Word> words = words_of(work);
  const int at = switch_index(words, "-auto");
  if (at < 0) return;
  run_state().auto_run_flags = AUTO_RUN_AUTO;
  if (static_cast<size_t>(at) + 1 >= words.size()) return;
  const Word &file = words[at + 1];
  if (file.unclosed) return;
  snprintf(shell_state().auto_settings_file, sizeof shell_state().auto_settings_file, "%s", file.text.c_str());
  for (size_t i = static_cast<size_t>(at) + 2; i < words.size(); ++i) {
    if (word_is(words[i], "-learn")) run_state().auto_run_flags |= AUTO_RUN_LEARN;
    if (word_is(words[i], "-next")) run_state().auto_run_flags |= AUTO_RUN_NEXT;
  }
}
