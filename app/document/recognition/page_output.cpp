/*
 * page_output.cpp: each recognised page to the output driver; the run's output file and delivery.
 *
 *   choose_run_file, page_has_characters
 *   format_page_result, choose_output_file, handoff_output_name
 *
 * Notes
 *  1. Where the run writes, chosen at page 0: every file output (one page, whose destination
 *     is asked for now, several pages, a send-to destination) writes "<section>.tmp"
 *     ("<section>.rtf" for the Word conversions 43 to 45) in the process's private folder,
 *     which delivery renames into place or hands on and which is removed at the end of the
 *     run: the destination only ever holds a whole output. Word and WordPad destinations (156
 *     to 158, 412 to 414) get an "ocrNNNNN.rtf" file in the hand-off folder, which outlives the
 *     run because the office program reads it later.
 *  2. The hand-off name is made with O_CREAT | O_EXCL: a name that exists, or a link planted
 *     under it, is never opened; another number is tried.
 *  3. The result block belongs to the driver once handed over (it frees it). A page that is not
 *     handed over (no text, or the run aborted) has its block freed here, so that a text-less
 *     page does not leave its block behind.
 *  4. Appending several pages to a named output (a remote client's or an automation run's): the
 *     temporary file starts as a copy of the existing output and the pages are appended to it
 *     by the writer, which knows its format; delivery then replaces the output by it. Without
 *     the copy the second document of such a run replaced the first instead of following it;
 *     a failed run leaves the output as it was.
 *  5. An output that exists but cannot be copied for appending fails the run (its message
 *     gives the system's reason): writing the pages alone would replace what it held.
 *  6. A page counts as text for the run only when it holds a character: a page whose zones
 *     gave none (a picture zone alone) writes nothing over the output, as a blank page does.
 *     Arabic and Hebrew pages come from the add-ons in forms of their own and count by their
 *     first word.
 *  7. The hand-off file of a Word or WordPad destination outlives the run only when it was
 *     handed to the office program: a run that failed, stopped or read nothing removes it.
 */
#include "app/document/recognition/page_output.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/settings/settings.h"
#include "app/foundation/languages.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "engine/interface/lyn832.h"
#include "platform/win32/folders.h"
#include "platform/win32/temp_files.h"

namespace {

enum { PHASE_OUTPUT = 8, HANDOFF_ATTEMPTS = 1000 };
constexpr unsigned TEXT_OUTPUT_ERRORS = 5376, TEXT_OPENING_OUTPUT = 53;

/* The installed entry of the output, or null without a table or without that entry. */
template <typename Entry>
Entry service(Entry PageOutputServices::*entry) {
  const PageOutputServices *services = page_output_services();
  return services != nullptr ? services->*entry : nullptr;
}

void note_run_failure() {
  if (auto note = service(&PageOutputServices::note_run_failure)) note();
}

bool run_failed() {
  auto failed = service(&PageOutputServices::run_failed);
  return failed != nullptr && failed() != 0;
}

bool is_word_conversion(int32_t code) { return code >= 43 && code <= 45; }
bool is_office_destination(int32_t code) {
  return (code >= 156 && code <= 158) || (code >= 412 && code <= 414);
}

bool page_has_text(GlobalMem block) {
  if (block == nullptr || global_size(block) < sizeof(uint16_t)) return false;
  const auto *words = static_cast<const uint16_t *>(global_lock(block));
  if (words == nullptr) return false;
  const bool text = words[0] != 0;
  global_unlock(block);
  return text;
}

void clear_text_length(GlobalMem block) {
  if (block == nullptr || global_size(block) < sizeof(uint32_t)) return;
  if (auto *length = static_cast<uint32_t *>(global_lock(block))) {
    *length = 0;
    global_unlock(block);
  }
}

void set_output_name(const char *name) { std::snprintf(output_run_state().output_file_name, sizeof output_run_state().output_file_name, "%s", name); }

/* Note 1. */
void choose_run_file(bool has_text) {
  document_state().output_is_temporary = 0;
  const int32_t code = output_run_state().run_output_code;
  const bool several = document_state().page_list.page_count > 1 || (code & OUTPUT_DEST_MASK) != 0 || is_word_conversion(code);
  if (!several) {
    // One page: the destination is asked for now; the clipboard kinds write no file.
    if (!has_text || run_state().run_aborted) return;
    choose_output_file();
    set_output_name(current_settings()->output_file);
    if (run_state().run_aborted || output_code_in_text_block(code)) return;
  }
  output_run_state().output_mode = OUTPUT_MODE_NEW;
  const char *extension = ".tmp";
  document_state().output_is_temporary = 1;
  if (is_office_destination(code)) extension = ".rtf", document_state().output_is_temporary = 0;
  if (is_word_conversion(code)) extension = ".rtf";
  char name[OUTPUT_FILE_NAME_SIZE];
  if (document_state().output_is_temporary) {
    char file[64];
    std::snprintf(file, sizeof file, "%s%s", program_caption(), extension);
    if (temp_file_path(file, name, sizeof name) < 0) name[0] = '\0';
  } else if (handoff_output_name(name, sizeof name, extension) < 0) {
    name[0] = '\0';
  }
  set_output_name(name);
  // Note 4 (at page 0 the run's copy still holds the mode the run was asked for).
  const char *named = current_settings()->output_file;
  if (document_state().output_is_temporary && !is_word_conversion(code) && (code & OUTPUT_DEST_MASK) == 0 &&
      (!several || run_state().dpe_run_active || run_state().output_name_given) && run_state().run_settings_copy.output_mode == OUTPUT_MODE_APPEND &&
      named[0] != '\0' && access(named, F_OK) == 0) {
    auto copy = service(&PageOutputServices::copy_output_file);
    if (copy == nullptr) return;  // nothing is written without the output
    if (copy(named, name) == 0) {
      output_run_state().output_mode = OUTPUT_MODE_APPEND;
    } else {
      // Note 5.
      const std::string reason = std::strerror(errno);
      char format[256] = "Error opening output file %s";
      load_text(TEXT_OUTPUT_ERRORS, TEXT_OPENING_OUTPUT, format, sizeof format);
      std::string text = format;
      const size_t at = text.find("%s");
      if (at != std::string::npos) text.replace(at, 2, named);
      note_run_failure();
      warn_box((text + ": " + reason).c_str(), 0);
    }
  }
}

/* Note 6: a word below 0x8000 is a character read; the others are blanks, line and zone ends,
 * and tags 0xAnnn followed by n words of their own. */
bool page_has_characters(GlobalMem block, bool has_text) {
  const int language = current_settings()->language;
  if (!has_text || language == LANGUAGE_ARABIC || language == LANGUAGE_HEBREW) return has_text;
  if (!global_is_block(block) || global_size(block) < 4) return false;
  const auto *head = static_cast<const uint16_t *>(global_lock(block));
  const int32_t room = static_cast<int32_t>((global_size(block) - 4) / 2);
  const int32_t count = head[0] < room ? head[0] : room;
  const uint16_t *words = head + 2;
  bool found = false;
  for (int32_t i = 0; i < count && !found;) {
    const uint16_t w = words[i];
    found = w < 0x8000;
    i += (w >> 12) == 0xA ? 1 + (w & 0xFF) : 1;
  }
  global_unlock(block);
  return found;
}

void no_characters_warning() {
  if (run_state().automation_busy || run_state().dpe_run_active) return;
  char first[256] = "", second[256] = "", text[NO_CHARACTERS_TEXT_MAX + 1];
  load_text(TEXT_NO_CHARACTERS, 0, first, sizeof first);
  load_text(TEXT_NO_CHARACTERS_HINT, 0, second, sizeof second);
  // The two texts together, cut to the warning's length.
  const std::string both = std::string(first) + second;
  std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof text - 1), both.c_str());
  warn_box(text, 0);
}

}  // namespace

extern "C" {

int handoff_output_name(char *out, size_t capacity, const char *extension) {
  if (out == nullptr || capacity == 0 || extension == nullptr) return -1;
  char folder[OUTPUT_FILE_NAME_SIZE];
  if (platform_handoff_folder(folder, sizeof folder) < 0) return -1;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int attempt = 0; attempt < HANDOFF_ATTEMPTS; ++attempt) {
    const int length = std::snprintf(out, capacity, "%socr%05d%s", folder, std::rand() % 100000, extension);
    if (length < 0 || static_cast<size_t>(length) >= capacity) break;
    // Note 2.
    const int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return length;
    }
    if (errno != EEXIST) break;
  }
  out[0] = '\0';
  return -1;
}

void choose_output_file(void) {
  const SettingsRecord *settings = current_settings();
  if (run_state().dpe_run_active || run_state().output_name_given) {
    output_run_state().output_mode = run_state().run_settings_copy.output_mode;
    return;
  }
  const int32_t code = settings->output_format_code;
  if ((code & OUTPUT_DEST_MASK) != 0 || output_code_in_text_block(code)) return;
  if (save_output_dialog())
    output_run_state().output_mode = run_state().run_settings_copy.output_mode;
  else
    run_state().run_aborted = 1;
}

void format_page_result(PlatformWindow *) {
  const int32_t page = document_state().page_list.current_page;
  auto new_block = service(&PageOutputServices::text_block_new);
  if (document_state().output_text_block == nullptr && new_block != nullptr)
    document_state().output_text_block = new_block(0);
  if (page == 0) {
    document_state().any_text = 0;
    clear_text_length(document_state().output_text_block);
    output_run_state().run_output_code = current_settings()->output_format_code;
    output_run_state().run_char_total = 0;
    if (auto begin = service(&PageOutputServices::run_begin)) begin();
  }
  const bool has_text = page_has_text(document_state().result_block);
  if (page == 0) choose_run_file(has_text);

  lyn6_prep_coords();
  if (page_has_characters(document_state().result_block, has_text)) document_state().any_text = 1;
  auto save = service(&PageOutputServices::save_recognised_text);
  if (has_text && !run_state().run_aborted && save != nullptr) {
    dpe_set_phase(PHASE_OUTPUT);
    save(document_state().result_block, document_state().output_text_block);
  } else if (document_state().result_block != nullptr) {
    global_free(document_state().result_block);  // note 3
  }
  lyn6_free_coords();
  document_state().result_block = nullptr;

  if (page < document_state().page_list.page_count - 1) return;
  if (document_state().any_text) {
    if (document_state().page_list.page_count > 1 || is_word_conversion(output_run_state().run_output_code)) choose_output_file();
    auto deliver = service(&PageOutputServices::deliver_output);
    if (!run_state().run_aborted && deliver != nullptr) deliver(document_state().output_text_block);
  } else {
    no_characters_warning();
  }
  if (document_state().output_text_block != nullptr) global_free(document_state().output_text_block);
  document_state().output_text_block = nullptr;
  // Note 7.
  const bool handed_off = is_office_destination(output_run_state().run_output_code) && document_state().any_text && !run_state().run_aborted && !run_failed();
  if ((document_state().output_is_temporary || (is_office_destination(output_run_state().run_output_code) && !handed_off)) && output_run_state().output_file_name[0] != '\0')
    std::remove(output_run_state().output_file_name);
}

}  // extern "C"
