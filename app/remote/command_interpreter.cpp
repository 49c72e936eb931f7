/*
 * command_interpreter.cpp: the bracketed command language.
 *
 *   command_interpreter      bracket, log, squeeze, match, run (notes 1 to 3)
 *   squeeze_command_spaces, parse_on_off, image_format_listed, acquire_input, run_ocr_and_wait,
 *   full_path_of
 *   the argument readers     number_of, switch_of, name_of, mode_after_comma
 *   the commands             one function per group of the table kCommands
 *   text_format_command      "[FMTTEXT](code,parag,indent)" (note 4)
 *
 * Notes
 *  1. Matching. The keywords are tried in table order. A command without argument matches a text
 *     that, ignoring case, equals the leading part of its keyword as long as the text; a command
 *     with arguments matches a text that begins with its whole keyword, and its argument text
 *     starts one character after the keyword (the "(" is skipped unchecked). A text that would
 *     match a keyword only as a part of it (an empty text, a lone "[", "[SCAN") answers 0 and
 *     runs nothing: a stray "[" must never end the program.
 *  2. Every command starts with the answer 0x8000 (done) and lowers it to 0 (not done: unknown
 *     command, unusable argument; nothing is changed) or 255 (refused: page out of range, format
 *     replaced by the format check, acquisition or recognition aborted, no windows to recognise).
 *  3. Names are refused, never cut: a full path longer than 140 characters answers 0 and changes
 *     nothing, as a cut name would write to or read from a file nobody named.
 *  4. Old output format codes are mapped to their successors for left-to-right languages; the
 *     format check that follows may still replace the code, which answers 255.
 *  5. The commands that wait run a nested event loop (wait_for_run_end): other commands, also on
 *     other connections, are carried out meanwhile, kept apart by the run flags.
 *  6. Numbers outside what their setting can hold answer 0 and change nothing: a recognition
 *     language must be one the program knows (1 to 135 with a code, or one of the two
 *     magnetic-ink fonts: another number would reach the engine as an unknown language), a
 *     delimiter one byte other than 0 (256 would store a 0 delimiter). "[LAYOUT]" answers 0 when
 *     the layout reader refuses the file (missing, empty, not a layout file) and keeps the layout
 *     file it had.
 *  7. While a recognition run reads its pages, the commands that would start another run or
 *     change the pages under it (new document, scans, page changes, zoning, straightening, turns,
 *     recognition) answer 255 and do nothing. Such a command can arrive on another connection
 *     while the run pumps events; carried out, it would start a second run inside the first and
 *     enter the engine while it holds the first run's page.
 */
#include "app/remote/command_interpreter.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/foundation/languages.h"
#include "app/foundation/run_state.h"
#include "app/remote/remote_control.h"

namespace {

enum { NO_ARGUMENT = -3 };

const RemoteOperations *in_use = nullptr;

const RemoteOperations &ops() { return *in_use; }
SettingsRecord &settings() { return *ops().settings(); }

/* What a command sees of its text: the argument after the keyword, or none. */
struct Argument {
  bool present = false;
  std::string text;  // from one character after the keyword to the end
};

bool is_delimiter(char c) { return c != '\0' && strchr("(),[]", c) != nullptr; }

/* A number: leading blanks, one sign, decimal digits; 0 without digits; clamped to int. */
int number_of(const Argument &a) {
  if (!a.present) return NO_ARGUMENT;
  const char *p = a.text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    if (value <= INT_MAX) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int switch_of(const Argument &a) { return a.present ? parse_on_off(a.text.c_str()) : NO_ARGUMENT; }

/* The argument up to its first ")"; false when there is none. */
bool name_of(const Argument &a, std::string *name) {
  size_t close = a.text.find(')');
  if (!a.present || close == std::string::npos) return false;
  *name = a.text.substr(0, close);
  return true;
}

/* "(name,WORD)": the name before the comma and the word between the comma and the ")" after it;
 * false when either delimiter is missing. */
bool name_and_word(const Argument &a, std::string *name, std::string *word) {
  if (!a.present) return false;
  size_t comma = a.text.find(',');
  if (comma == std::string::npos) return false;
  size_t close = a.text.find(')', comma + 1);
  if (close == std::string::npos) return false;
  *name = a.text.substr(0, comma);
  *word = a.text.substr(comma + 1, close - comma - 1);
  return true;
}

bool starts_ignoring_case(const std::string &text, const char *word, size_t letters) {
  return text.size() >= letters && strncasecmp(text.c_str(), word, letters) == 0;
}

/* Note 3: a full path into a 144-byte settings field. */
bool store_full_path(const std::string &name, char *field) {
  char full[REMOTE_PATH_MAX + 1];
  if (full_path_of(name.c_str(), name.size(), full, sizeof full) != 0) return false;
  // The whole field is written: the bytes after the name end up in saved settings files.
  memset(field, 0, SETTINGS_PATH_CHARS);
  snprintf(field, SETTINGS_PATH_CHARS, "%s", full);
  return true;
}

/* ---- the commands ---- */

using Command = uint32_t (*)(const Argument &a, int code);

uint32_t end_application(const Argument &, int) {
  run_state().user_may_close = 1;
  ops().post_close();
  return REMOTE_DONE;
}

uint32_t send_plain(const Argument &, int command) {
  ops().send_command(command, 0);
  return REMOTE_DONE;
}

uint32_t view_turn(const Argument &, int command) {
  ops().view_command(command);
  return REMOTE_DONE;
}

uint32_t nothing(const Argument &, int) { return REMOTE_DONE; }

uint32_t show_window(const Argument &, int how) {
  ops().show_main_window(how);
  return REMOTE_DONE;
}

uint32_t scan_multipage(const Argument &, int) {
  ops().set_current_page(ops().page_count() - 1);
  set_run_aborted(0);
  acquire_input();
  if (run_state().run_aborted) return REMOTE_REFUSED;
  ops().send_command(SEND_FINISH_ACQUISITION, 0);
  return REMOTE_DONE;
}

uint32_t scan(const Argument &, int) {
  ops().document_clear();
  set_run_aborted(0);
  acquire_input();
  if (run_state().run_aborted) return REMOTE_REFUSED;
  ops().send_command(SEND_FINISH_ACQUISITION, 0);
  if (!run_state().run_aborted && !settings().view_after_scan) ops().send_command(SEND_RECOGNIZE, 0);
  return run_state().run_aborted ? REMOTE_REFUSED : REMOTE_DONE;
}

uint32_t ocr(const Argument &, int) {
  if (run_ocr_and_wait() != 0) return REMOTE_REFUSED;
  return run_state().run_aborted ? REMOTE_REFUSED : REMOTE_DONE;
}

/* Scan, then recognise as "[SCAN]" does, and wait until the run has ended. */
uint32_t scan_and_ocr(const Argument &, int) {
  set_run_ended(0);
  set_run_aborted(0);
  ops().document_clear();
  ops().show_main_window(REMOTE_SHOW_RESTORE);
  if (!ops().toolbar_exists()) ops().send_command(SEND_TOOLBAR, 0);
  acquire_input();
  if (!run_state().run_aborted) ops().send_command(SEND_FINISH_ACQUISITION, 0);
  if (!run_state().run_aborted) ops().send_command(SEND_RECOGNIZE, 0);
  if (!run_state().run_ended && !run_state().run_aborted) ops().wait_for_run_end();
  return run_state().run_aborted ? REMOTE_REFUSED : REMOTE_DONE;
}

uint32_t go_to_page(const Argument &a, int) {
  int n = number_of(a);
  if (n < 1 || n > ops().page_count()) return REMOTE_REFUSED;
  ops().send_command(SEND_PAGE_GO, n - 1);
  return REMOTE_DONE;
}

uint32_t dot_matrix(const Argument &a, int) {
  int on = switch_of(a);
  if (on == 1) {
    ops().send_command(SEND_DOT_MATRIX, 0);
  } else if (on == -1 && starts_ignoring_case(a.text, "auto", 4)) {
    ops().send_command(SEND_AUTOMATIC_FONT, 0);
  } else {
    return REMOTE_NOT_DONE;
  }
  return REMOTE_DONE;
}

uint32_t pitch(const Argument &a, int) {
  if (!a.present) return REMOTE_NOT_DONE;
  int command = starts_ignoring_case(a.text, "auto", 3)    ? SEND_PITCH_AUTO
                : starts_ignoring_case(a.text, "fixed", 3) ? SEND_PITCH_FIXED
                : starts_ignoring_case(a.text, "prop", 3)  ? SEND_PITCH_PROPORTIONAL
                                                           : 0;
  if (command == 0) return REMOTE_NOT_DONE;
  ops().send_command(command, 0);
  return REMOTE_DONE;
}

/* Note 6: a language the program knows. */
uint32_t language_ocr(const Argument &a, int) {
  int n = number_of(a);
  // The magnetic-ink fonts E-13B (93) and CMC-7 (104) are read without a language code.
  const bool magnetic_ink = n == 93 || n == 104;
  if (n < 1 || n > LANGUAGE_MAX || (language_code(n) == nullptr && !magnetic_ink)) return REMOTE_NOT_DONE;
  settings().language = n;
  ops().write_scanner_settings(&settings());
  ops().update_menu_from_settings();
  return REMOTE_DONE;
}

uint32_t language_menu(const Argument &a, int) {
  int n = number_of(a);
  if (n < 1) return REMOTE_NOT_DONE;
  ops().set_interface_language(n);
  return REMOTE_DONE;
}

uint32_t graphics_format(const Argument &a, int) {
  int n = number_of(a);
  if (n < 1 || !image_format_listed(n)) return REMOTE_NOT_DONE;
  settings().graphics_format = n;
  return REMOTE_DONE;
}

/* Note 4 */
int successor_format(int code, bool *graphics) {
  switch (code) {
    case 0: return 27;
    case 13:
    case 26: return 30;
    case 16:
    case 19: return 47;
    case 17: return 46;
    case 20:
    case 21: *graphics = true; return 28;
    case 25: return 29;
    case 37:
    case 38: return 41;
    case 39: return 42;
    default: return code;
  }
}

uint32_t text_format_command(const Argument &a, int) {
  if (!a.present) return REMOTE_NOT_DONE;
  size_t first = a.text.find(',');
  if (first == std::string::npos) return REMOTE_NOT_DONE;
  size_t second = a.text.find(',', first + 1);
  if (second == std::string::npos) return REMOTE_NOT_DONE;
  int code = number_of(Argument{true, a.text.substr(0, first)});
  bool graphics = false;
  if (ops().language_is_ltr()) code = successor_format(code, &graphics);
  int parag = parse_on_off(a.text.c_str() + first + 1);
  int indent = parse_on_off(a.text.c_str() + second + 1);
  if (parag < 0 || indent < 0) return REMOTE_NOT_DONE;
  SettingsRecord &s = settings();
  if (graphics) s.include_graphics = 1;
  s.output_format_code = code;
  s.paragraph_mode = parag;
  s.keep_indentation = indent;
  ops().update_text_format_controls();
  return s.output_format_code != code ? REMOTE_REFUSED : REMOTE_DONE;
}

uint32_t output_file(const Argument &a, int) {
  std::string name, word;
  if (!name_and_word(a, &name, &word)) return REMOTE_NOT_DONE;
  int mode = word == "NEW" ? CHOICE_FIRST : word == "APPEND" ? CHOICE_SECOND : 0;
  if (mode == 0) return REMOTE_NOT_DONE;
  char path[SETTINGS_PATH_CHARS];
  if (!store_full_path(name, path)) return REMOTE_NOT_DONE;
  SettingsRecord &s = settings();
  s.output_mode = mode;
  memcpy(s.output_file, path, sizeof path);
  run_state().output_name_given = 1;
  return REMOTE_DONE;
}

uint32_t dictionary_file(const Argument &a, int) {
  std::string name, word;
  if (!name_and_word(a, &name, &word)) return REMOTE_NOT_DONE;
  int mode = word == "NEW"      ? CHOICE_FIRST
             : word == "APPEND" ? CHOICE_SECOND
             : word == "READ"   ? CHOICE_THIRD
                                : 0;
  if (mode == 0) return REMOTE_NOT_DONE;
  char path[SETTINGS_PATH_CHARS];
  if (!store_full_path(name, path)) return REMOTE_NOT_DONE;
  SettingsRecord &s = settings();
  s.dictionary_mode = mode;
  memcpy(s.dictionary_file, path, sizeof path);
  return REMOTE_DONE;
}

/* A switch field: the value when it is 0 or 1 (-1, an unknown word, and no argument refuse). */
uint32_t set_switch(const Argument &a, int32_t *field, bool menus, bool toolbar) {
  int on = switch_of(a);
  if (on < 0) return REMOTE_NOT_DONE;
  *field = on;
  if (menus) ops().update_menu_from_settings();
  if (toolbar) ops().toolbar_update();
  return REMOTE_DONE;
}

uint32_t auto_orientation(const Argument &a, int) {
  return set_switch(a, &settings().auto_orientation, true, true);
}
uint32_t page_deskew(const Argument &a, int) { return set_switch(a, &settings().deskew, true, true); }
uint32_t include_graphics(const Argument &a, int) {
  return set_switch(a, &settings().include_graphics, false, false);
}
uint32_t page_analysis(const Argument &a, int) {
  return set_switch(a, &settings().page_analysis, true, false);
}
uint32_t interactive_learning(const Argument &a, int) {
  return set_switch(a, &settings().interactive_learning, true, false);
}
uint32_t view_after_scan(const Argument &a, int) {
  return set_switch(a, &settings().view_after_scan, true, false);
}
uint32_t user_close(const Argument &a, int) {
  int32_t value = run_state().user_may_close;
  uint32_t answer = set_switch(a, &value, false, false);
  run_state().user_may_close = value;
  return answer;
}
uint32_t no_window_warning(const Argument &a, int) {
  int32_t value = remote_flags().no_windows_warning_off;
  uint32_t answer = set_switch(a, &value, false, false);
  remote_flags().no_windows_warning_off = value;
  return answer;
}
uint32_t toolbar(const Argument &a, int) { return switch_of(a) >= 0 ? REMOTE_DONE : REMOTE_NOT_DONE; }

uint32_t pdf_params(const Argument &a, int) {
  std::string first, second;
  if (!name_and_word(a, &first, &second)) return REMOTE_NOT_DONE;
  SettingsRecord &s = settings();
  s.pdf_bookmarks = parse_on_off(first.c_str());
  s.pdf_thumbnails = parse_on_off(second.c_str());  // -1 (an unknown word) counts as on later
  return REMOTE_DONE;
}

uint32_t jpeg_quality(const Argument &a, int) {
  int n = number_of(a);
  if (n < 1 || n > 10) return REMOTE_NOT_DONE;
  settings().jpeg_quality = n;
  return REMOTE_DONE;
}

uint32_t save_image_current(const Argument &a, int) {
  if (!a.present) return REMOTE_NOT_DONE;
  size_t comma = a.text.find(',');
  if (comma == std::string::npos) return REMOTE_NOT_DONE;
  std::string after = a.text.substr(comma + 1);
  int n = number_of(Argument{after.size() > 0 && after != ")", after});
  if (n < 0) return REMOTE_NOT_DONE;
  return ops().save_image_auto(a.text.substr(0, comma).c_str(), n) < 0 ? REMOTE_NOT_DONE
                                                                       : REMOTE_DONE;
}

uint32_t save_image(const Argument &a, int) {
  std::string name, number;
  if (!name_and_word(a, &name, &number)) return REMOTE_NOT_DONE;
  int n = number_of(Argument{!number.empty(), number});
  if (!((n > 0 && image_format_listed(n)) || n == 0)) return REMOTE_NOT_DONE;
  return ops().save_page_image(name.c_str(), n) < 0 ? REMOTE_NOT_DONE : REMOTE_DONE;
}

uint32_t layout_file(const Argument &a, int) {
  if (!a.present) return REMOTE_NOT_DONE;
  if (starts_ignoring_case(a.text, "DEFAULT", 7)) return REMOTE_DONE;
  std::string name;
  if (!name_of(a, &name)) return REMOTE_NOT_DONE;
  char path[SETTINGS_PATH_CHARS];
  if (!store_full_path(name, path)) return REMOTE_NOT_DONE;
  // Note 6: a file the layout reader refuses leaves the layout file as it was.
  char before[SETTINGS_PATH_CHARS];
  memcpy(before, settings().layout_file, sizeof before);
  memcpy(settings().layout_file, path, sizeof path);
  if (ops().read_layout_file(settings().layout_file) < 0) {
    memcpy(settings().layout_file, before, sizeof before);
    return REMOTE_NOT_DONE;
  }
  return REMOTE_DONE;
}

uint32_t named_file(const Argument &a, int which) {
  std::string name;
  if (!name_of(a, &name)) return REMOTE_NOT_DONE;
  switch (which) {
    case 0: ops().load_boot_file(name.c_str()); break;
    case 1: return ops().set_status_file(name.c_str()) ? REMOTE_DONE : REMOTE_NOT_DONE;
    case 2: ops().save_boot_file(name.c_str(), &settings()); break;
    case 3: ops().wdw_write(name.c_str()); break;
    default: break;  // "[TIFFSCAN]": accepted
  }
  return REMOTE_DONE;
}

uint32_t input(const Argument &a, int) {
  if (!a.present) return REMOTE_NOT_DONE;
  uint32_t answer = REMOTE_DONE;
  SettingsRecord &s = settings();
  if (starts_ignoring_case(a.text, "SCANNER", 7)) {
    s.input_source = CHOICE_FIRST;
    if (!ops().scanner_selected()) ops().send_command(SEND_SCANNER_SETTINGS, 0);
  } else {
    std::string name;
    char path[SETTINGS_PATH_CHARS];
    if (name_of(a, &name) && store_full_path(name, path)) {
      memcpy(s.input_file, path, sizeof path);
      s.input_source = CHOICE_SECOND;
    } else {
      answer = REMOTE_NOT_DONE;
    }
  }
  ops().update_menu_from_settings();
  return answer;
}

/* Note 6: one byte, never 0. */
uint32_t delimiter(const Argument &a, int) {
  int n = number_of(a);
  if (n < 1 || n > 255) return REMOTE_NOT_DONE;
  remote_flags().delimiter_char = static_cast<char>(n & 0xFF);
  return REMOTE_DONE;
}

struct Keyword {
  const char *name;
  bool arguments;
  Command run;
  int code;
  bool page_work = false;  // starts a run or changes the pages: refused while a run reads (note 7)
};

const Keyword kCommands[] = {
    {"[ENDAPPLICATION]", false, end_application, 0},
    {"[NEW_DOCUMENT]", false, send_plain, SEND_NEW_DOCUMENT, true},
    {"[SCAN_MULTIPAGE]", false, scan_multipage, 0, true},
    {"[GOTO_PAGE]", true, go_to_page, 0, true},
    {"[DOTMATRIX]", true, dot_matrix, 0},
    {"[PITCH]", true, pitch, 0},
    {"[DO_ZONES]", false, send_plain, SEND_ANALYSE_PAGE, true},
    {"[SCAN]", false, scan, 0, true},
    {"[OCR]", false, ocr, 0, true},
    {"[SCAN+OCR]", false, scan_and_ocr, 0, true},
    {"[MINIMIZE]", false, show_window, REMOTE_SHOW_MINIMIZED},
    {"[ROTATE90]", false, view_turn, SEND_ROTATE_90, true},
    {"[ROTATE180]", false, view_turn, SEND_ROTATE_180, true},
    {"[ROTATE270]", false, view_turn, SEND_ROTATE_270, true},
    {"[TEST]", false, nothing, 0},
    {"[RESTORE]", false, show_window, REMOTE_SHOW_RESTORE},
    {"[LANGUAGE_OCR]", true, language_ocr, 0},
    {"[LANGUAGE_MENU]", true, language_menu, 0},
    {"[FMTGRAPH]", true, graphics_format, 0},
    {"[FMTTEXT]", true, text_format_command, 0},
    {"[OUTPUT]", true, output_file, 0},
    {"[DO_DESKEW]", false, send_plain, SEND_DESKEW_PAGE, true},
    {"[AUTO_ORIENTATION]", true, auto_orientation, 0},
    {"[PDF_PARAMS]", true, pdf_params, 0},
    {"[PAGE_DESKEW]", true, page_deskew, 0},
    {"[QFACTOR_JPEG]", true, jpeg_quality, 0},
    {"[SAVEIMG_CURRENT]", true, save_image_current, 0},
    {"[SAVEIMG]", true, save_image, 0},
    {"[DICO]", true, dictionary_file, 0},
    {"[LAYOUT]", true, layout_file, 0},
    {"[LOADCONFIG]", true, named_file, 0},
    {"[STATUSFILELOG]", true, named_file, 1},
    {"[SAVECONFIG]", true, named_file, 2},
    {"[SAVEWDW]", true, named_file, 3},
    {"[TIFFSCAN]", true, named_file, 4},
    {"[INPUT]", true, input, 0},
    {"[DELIMITOR]", true, delimiter, 0},
    {"[INCLUDEGRAPHICS]", true, include_graphics, 0},
    {"[TOOLBAR]", true, toolbar, 0},
    {"[PAGEANALYSIS]", true, page_analysis, 0},
    {"[INTERLEARN]", true, interactive_learning, 0},
    {"[ENABLEUSERCLOSEAPP]", true, user_close, 0},
    {"[DISABLEWNGNOWINDOW]", true, no_window_warning, 0},
    {"[VIEWAFTERSCAN]", true, view_after_scan, 0},
};

/* Note 1 */
uint32_t interpret(const std::string &text) {
  const size_t length = text.size();
  for (const Keyword &k : kCommands) {
    const size_t keyword = strlen(k.name);
    if (!k.arguments) {
      if (length > keyword || strncasecmp(text.c_str(), k.name, length) != 0) continue;
      if (length < keyword) return REMOTE_NOT_DONE;  // only a part of the keyword
      if (k.page_work && run_state().recognition_running) return REMOTE_REFUSED;  // note 7
      return k.run(Argument{}, k.code);
    }
    if (length < keyword || strncasecmp(text.c_str(), k.name, keyword) != 0) continue;
    if (k.page_work && run_state().recognition_running) return REMOTE_REFUSED;  // note 7
    Argument a;
    if (length - keyword >= 2) {
      a.present = true;
      a.text = text.substr(keyword + 1);
    }
    return k.run(a, k.code);
  }
  return REMOTE_NOT_DONE;
}

}  // namespace

extern "C" const RemoteOperations *remote_operations(void) { return in_use; }

extern "C" void set_remote_operations(const RemoteOperations *operations) { in_use = operations; }

extern "C" void squeeze_command_spaces(char *text) {
  if (text == nullptr) return;
  int flag = 1;
  size_t out = 0;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c > 93) {
      flag = 0;
    } else if (is_delimiter(static_cast<char>(c))) {
      flag = 1;
    } else if (c == ' ') {
      size_t j = i;
      while (text[j] == ' ') ++j;
      if (text[j] == '\0' || is_delimiter(text[j])) flag = 1;
    } else {
      flag = 0;
    }
    if (!(c == ' ' && flag)) text[out++] = static_cast<char>(c);
  }
  text[out] = '\0';
}

extern "C" int parse_on_off(const char *text) {
  if (text == nullptr) return -1;
  char copy[REMOTE_TEXT_MAX + 1];
  size_t n = 0;
  for (; n < REMOTE_TEXT_MAX && text[n] != '\0'; ++n) {
    copy[n] = static_cast<char>(toupper(static_cast<unsigned char>(text[n])));
  }
  copy[n] = '\0';
  if (strncmp(copy, "ON", 2) == 0) return 1;
  if (strncmp(copy, "OFF", 3) == 0) return 0;
  if (copy[0] == '1') return 1;
  if (copy[0] == '0') return 0;
  return -1;
}

extern "C" int image_format_listed(int format) {
  if (in_use == nullptr) return 0;
  int count = ops().image_format_count();
  for (int i = 0; i < count; ++i) {
    if (ops().image_format_at(i) == format) return 1;
  }
  return 0;
}

extern "C" void acquire_input(void) {
  if (in_use == nullptr) return;
  if (ops().scanner_selected()) {
    ops().pages_add(nullptr);
  } else if (ops().pages_add(settings().input_file) < 0) {
    set_run_aborted(1);
  }
}

/* Note 5 */
extern "C" int run_ocr_and_wait(void) {
  if (in_use == nullptr) return -1;
  set_run_aborted(0);
  if (ops().current_page_window_count() <= 0) return -1;
  set_run_ended(0);
  ops().post_command(SEND_RECOGNIZE, 0);
  if (!run_state().run_ended && !run_state().run_aborted) ops().wait_for_run_end();
  return 0;
}

extern "C" int full_path_of(const char *name, size_t length, char *out, size_t capacity) {
  if (name == nullptr || out == nullptr || capacity == 0 || length == 0) return -1;
  std::string given(name, strnlen(name, length));
  if (given.empty()) return -1;
  if (given[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return -1;
    given = std::string(cwd) + "/" + given;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= given.size()) {
    size_t slash = given.find('/', at);
    if (slash == std::string::npos) slash = given.size();
    std::string part = given.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string full;
  for (const std::string &part : parts) full += "/" + part;
  if (full.empty()) full = "/";
  if (full.size() > REMOTE_PATH_MAX || full.size() >= capacity) return -1;
  memcpy(out, full.c_str(), full.size() + 1);
  return 0;
}

/* Notes 1 and 2 */
extern "C" uint32_t command_interpreter(const char *text) {
  if (text == nullptr || in_use == nullptr) return REMOTE_NOT_DONE;
  automation_enter();
  ops().close_windows();
  ops().log_command(text);
  std::vector<char> squeezed(text, text + strlen(text) + 1);
  squeeze_command_spaces(squeezed.data());
  uint32_t answer = interpret(std::string(squeezed.data()));
  automation_leave();
  return answer;
}
