/*
 * output_driver.cpp: the output driver (see output_driver.h).
 *
 *   Row, row_of            the way and writer of a low code
 *   checked_count          the stream's word count, held inside its block
 *   joins_number_groups    the languages whose pages get join_number_groups (note 6)
 *   open_output            step 6: create or empty, then open the output file
 *   line_writer_page       step 7: formatter and legacy writers
 *   direct_writer_page     step 8: the writers that read the stream
 *   dump_formatter_block   the PseudoTextBlock of a failed formatter into "fmtbug.int"
 *   arabic_addon_row, arabic_addon, arabic_page_text    an Arabic page's ways (note 5)
 *   save_recognised_text, decimal_separator, output_set_writer_slots,
 *   output_install_page_services
 *
 * Notes
 *  1. A stream whose first word claims more words than its block holds is cut to the block and
 *     reported on standard error: no writer reads past the block.
 *  2. A formatter failure counts 0 (nothing was written for the page); its dump goes to the state
 *     folder with mode 0600, not into the current folder.
 *  3. A page whose writes or close failed, whose writer answered below 0, or whose output file
 *     could not be opened counts 0, shows "Error writing to output file %s" (or "Error opening
 *     output file %s") and marks the run failed: delivery then leaves the destination as it was,
 *     and an unattended run ends with its "not delivered" status.
 *  4. A header writer that refuses the output file (a damaged or foreign document) stops the
 *     page before the line writer runs; a refused or failed page counts 0.
 *  5. An Arabic page comes as the add-on's table of windows. The formatting library's Arabic
 *     path takes it for codes 14, 26, 28 to 45, 50, 51, 53 and 54 (53 and 54, which have no
 *     Arabic kind, report there); the other writers get its text entries in reading order, each
 *     ending in a line feed, as byte text (the form of a Hebrew page), and the add-on's text
 *     blocks are freed at once.
 *  6. Before any writer sees a page, the word space read inside a grouped number ("24, 700") is
 *     taken out of the stream (number_groups.h), so every format writes the number whole.
 *  7. The run writes a private file that delivery renames into place; the messages name the
 *     destination when it is already known (one page, a remote client's or an unattended run's
 *     named output), else the file written.
 */
#include "app/output/output_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/recognition/addons.h"
#include "app/document/settings/output_tables.h"
#include "app/document/settings/settings.h"
#include "app/foundation/error_report.h"
#include "app/foundation/languages.h"
#include "app/foundation/message_box.h"
#include "app/foundation/output_code_kinds.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/output/delimited_text.h"
#include "app/output/format_library.h"
#include "app/output/legacy/legacy_writers.h"
#include "app/output/number_groups.h"
#include "app/output/output_code_tables.h"
#include "app/output/output_delivery.h"
#include "app/output/output_run.h"
#include "app/output/text_forms.h"
#include "app/remote/remote_control.h"
#include "app/remote/status_file.h"
#include "engine/interface/lyn832.h"
#include "platform/fermata/text_file.h"
#include "platform/win32/folders.h"
#include "platform/win32/profile.h"
#include "platform/win32/temp_files.h"

namespace {

constexpr uint8_t kReject = '~';
constexpr int kTextOutputErrors = 5376;
constexpr int kTextFormattingTable = 6144;

// The writers built into the program: the legacy formatter and writers of codes 1 to 7, 14, 15
// and 17 to 19.
OutputWriterSlots built_in_slots() {
  OutputWriterSlots slots = {};
  legacy_writer_slots(&slots);
  return slots;
}

OutputWriterSlots g_slots = built_in_slots();
bool g_output_existed = false;  // the output file existed before this page

enum class Way { CodePage, LineWriter, Rtf, Fermata, Clipboard, Delimited, Unicode };

struct Row {
  Way way;
  int table_kind = 0;      // line writers: WriterCharTable kind
  int fermata_kind = 0;    // 22 to 26
  bool not_implemented = false;
  uint8_t separator = 0;
};

Row row_of(int low) {
  if (low >= 1 && low <= 7) return {Way::LineWriter, WRITER_TABLE_OEM};
  switch (low) {
    case 14: case 15: case 17: case 18: case 19: return {Way::LineWriter, WRITER_TABLE_ANSI};
    case 0: case 16: case 27: return {Way::CodePage};
    case 26: case 37: case 38: case 39: return {Way::Rtf};
    case 28: case 29: case 30: case 40: case 41: case 42: case 43: case 44: case 45: case 50: case 51:
      return {Way::Fermata, 0, 23};
    case 31: case 32: case 33: return {Way::Fermata, 0, 24};
    case 34: case 35: case 36: return {Way::Fermata, 0, 22};
    case 53: return {Way::Fermata, 0, 25};
    case 54: return {Way::Fermata, 0, 26};
    case 46: return {Way::Clipboard};
    case 47: return {Way::Delimited, 0, 0, false, ';'};
    case 48: return {Way::Delimited, 0, 0, false, '\t'};
    case 52: return {Way::Unicode};
    default: return {Way::CodePage, 0, 0, true};  // 8-13, 20-25, 49, above 54
  }
}

bool is_cjk(int language) { return language == 37 || (language >= 55 && language <= 57); }

// The languages whose pages get join_number_groups (number_groups.h): not Arabic, Hebrew, the
// Asian languages or the magnetic-ink fonts (93 E-13B, 104 CMC-7).
bool joins_number_groups(int language) {
  return !is_cjk(language) && language != LANGUAGE_ARABIC && language != LANGUAGE_HEBREW && language != 93 &&
         language != 104;
}

std::string text_of(unsigned group, unsigned index, const char *fallback) {
  char buffer[256];
  const char *t = load_text(group, index, buffer, sizeof buffer);
  return t != nullptr ? std::string(t) : std::string(fallback);
}

// Note 7: the file the user knows: the destination once it is known, else the file written.
const char *shown_output_name() {
  const char *destination = current_settings()->output_file;
  const char *folder = temp_folder();
  const bool private_file = folder != nullptr && std::strncmp(output_run_state().output_file_name, folder, std::strlen(folder)) == 0;
  const bool known = run_state().output_name_given || run_state().dpe_run_active || document_state().page_list.page_count == 1;
  return private_file && known && destination[0] != '\0' ? destination : output_run_state().output_file_name;
}

void warn_with_file(unsigned index, const char *fallback) {
  const std::string format = text_of(kTextOutputErrors, index, fallback);
  std::string text;
  const size_t at = format.find("%s");
  text = at == std::string::npos ? format : format.substr(0, at) + shown_output_name() + format.substr(at + 2);
  warn_box(text.c_str(), 0);
}

void failed_writer(int low, const char *what) {
  std::fprintf(stderr, "quillora: output code %d: %s not built, the page counts 0\n", low, what);
}

// Note 1.
int32_t checked_count(GlobalMem code_stream) {
  if (!global_is_block(code_stream) || global_size(code_stream) < 4) return 0;
  auto *words = static_cast<uint16_t *>(global_lock(code_stream));
  int32_t n = words[0];
  const int32_t room = static_cast<int32_t>((global_size(code_stream) - 4) / 2);
  if (n > room) {
    std::fprintf(stderr, "quillora: code stream claims %d words, its block holds %d\n", static_cast<int>(n),
                 static_cast<int>(room));
    n = room;
    words[0] = static_cast<uint16_t>(n);
  }
  global_unlock(code_stream);
  return n;
}

void free_stream(GlobalMem &code_stream);

// The rows that an Arabic page takes through the formatting library's Arabic path.
bool arabic_addon_row(int low) {
  return low == 14 || low == 26 || (low >= 28 && low <= 45) || low == 50 || low == 51 || low == 53 || low == 54;
}

// The Arabic path: the test's slot, else the formatting library.
int arabic_addon(GlobalMem code_stream, int32_t code) {
  return g_slots.arabic_addon != nullptr ? g_slots.arabic_addon(code_stream, code)
                                         : addon_format_with_library(code_stream, code, g_output_existed ? 1 : 0);
}

// Note 5.
GlobalMem arabic_page_text(GlobalMem table) {
  GlobalMem text = addon_arabic_text(table);
  addon_arabic_release(table);
  free_stream(table);
  return text;
}

void free_stream(GlobalMem &code_stream) {
  if (code_stream != nullptr && global_is_block(code_stream)) {
    while (global_lock_count(code_stream) > 0) global_unlock(code_stream);
    global_free(code_stream);
  }
  code_stream = nullptr;
}

// Step 6: the output file exists afterwards, emptied for a new run's first page.
bool open_output() {
  const bool exists = access(output_run_state().output_file_name, F_OK) == 0;
  g_output_existed = exists;
  void *f = text_file_open(output_run_state().output_file_name, output_run_state().output_mode != OUTPUT_MODE_APPEND || !exists ? 1 : 0);
  if (f == nullptr) return false;
  text_file_close(f);
  return true;
}

// Note 2.
void dump_formatter_block(const uint8_t *pseudo) {
  char folder[512];
  if (platform_state_folder(folder, sizeof folder) < 0) return;
  const std::string path = std::string(folder) + "fmtbug.int";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  fchmod(fd, 0600);
  uint16_t length;
  std::memcpy(&length, pseudo, 2);
  const size_t n = static_cast<size_t>(length) + 16;
  const ssize_t wrote = write(fd, pseudo, n);
  (void)wrote;
  close(fd);
}

// Step 7; the page's count, -1 when the page was not written (note 3).
int line_writer_page(int low, const Row &row, GlobalMem pseudo_block, int32_t n, GlobalMem text_block,
                     bool has_file) {
  const SettingsRecord *s = current_settings();
  const bool reflow = low == 17 || low == 19;
  OutputFormatterFn formatter = reflow ? g_slots.reflow_table_columns : g_slots.fmt_par;
  const OutputLineWriters &writers = g_slots.codes[low];
  if (formatter == nullptr || writers.line == nullptr) {
    failed_writer(low, "legacy writer");
    return -1;
  }
  uint8_t table[WRITER_TABLE_SIZE];
  if (load_writer_char_table(table, row.table_kind, 0) == nullptr) {
    failed_writer(low, "character table");
    return -1;
  }
  // 7.1: the formatter's output buffer.
  int m = n < 16000 ? 2 * n : 32000;
  if (m < 20000) m = 20000;
  auto *buffer = static_cast<uint8_t *>(output_alloc(static_cast<size_t>(m) + 10));
  if (buffer == nullptr) return -1;
  const uint16_t capacity = static_cast<uint16_t>(m);
  std::memcpy(buffer, &capacity, 2);
  auto *pseudo = static_cast<uint8_t *>(global_lock(pseudo_block));
  const int fourth = reflow ? decimal_separator() : (s->keep_indentation ? 1 : 7);
  int count = 0;
  if (formatter(pseudo, buffer, s->paragraph_mode, fourth) < 0) {
    message_box(nullptr, "fmt_par error ", nullptr, MB_OK);
    dump_formatter_block(pseudo);
    count = -1;
  } else {
    void *file = nullptr;
    if (has_file) file = low == 15 || low == 17 ? nullptr : output_open_text(0, 0);
    if (file != nullptr) output_seek(file, 0, 2);
    set_wait_cursor(1);
    // Note 4.
    const bool refused = writers.header != nullptr && file != nullptr && writers.header(file, output_run_state().output_file_name) < 0;
    uint16_t length;
    std::memcpy(&length, pseudo, 2);
    count = length;
    if (global_size(pseudo_block) >= 20000 + 16 && length < 20000) {
      const uint16_t work = 20000;
      std::memcpy(pseudo, &work, 2);
    }
    if (refused || writers.line(buffer, pseudo, file, kReject, table, s->language, text_block) < 0) {
      count = -1;
    } else if (writers.trailer != nullptr && file != nullptr && writers.trailer(file) < 0) {
      count = -1;
    }
    set_wait_cursor(0);
    if (file != nullptr) output_close(file);
  }
  global_unlock(pseudo_block);
  output_free(buffer);
  return count;
}

// Step 8 and 9; the page's count (negative answers count 0).
int direct_writer_page(int32_t code, int low, const Row &row, GlobalMem &code_stream, GlobalMem text_block) {
  const SettingsRecord *s = current_settings();
  const int language = s->language;
  int r = 0;
  switch (row.way) {
    case Way::Clipboard:
      r = clipboard_delimited_text(code_stream, text_block);
      code_stream = nullptr;
      return r;
    case Way::Delimited:
      r = write_delimited_file(code_stream, output_run_state().writer_file_name, row.separator);
      code_stream = nullptr;
      return r;
    case Way::Fermata:
      if (language == LANGUAGE_ARABIC) {
        r = arabic_addon(code_stream, code);
      } else if (g_slots.fermata_page != nullptr) {
        r = g_slots.fermata_page(code_stream, row.fermata_kind);
      } else {
        r = format_page_with_library(code_stream, row.fermata_kind, g_output_existed ? 1 : 0);
      }
      return r;
    default:
      break;
  }
  const auto *words = static_cast<const uint16_t *>(global_lock(code_stream));
  if (row.way == Way::Unicode) {
    r = write_unicode_file(words, 0, kReject, s->paragraph_mode, language);
  } else if (row.way == Way::Rtf) {
    if (is_cjk(language)) {
      global_unlock(code_stream);
      r = write_cjk_rtf(words, kReject) < 0 ? -1 : code_stream_char_count(code_stream);
      global_lock(code_stream);
    } else if (language == LANGUAGE_ARABIC) {
      global_unlock(code_stream);
      r = arabic_addon(code_stream, code);
      global_lock(code_stream);
    } else if (language == LANGUAGE_HEBREW) {
      r = write_hebrew_rtf(words);
    } else {
      report_error(ERROR_MODULE_ENGINE, ERROR_SEVERITY_NOTICE, ERROR_LAYOUT_RTF_PAGE);
      const int graphics = format_allows_graphics(code) ? s->include_graphics : 0;
      r = write_layout_rtf(words, 0, kReject, 0, s->paragraph_mode, code, graphics);
    }
  } else if (is_cjk(language)) {
    r = write_multibyte_text(words, kReject, output_run_state().writer_file_name);
  } else if (language == LANGUAGE_ARABIC || language == LANGUAGE_HEBREW) {
    r = write_byte_text(words, kReject, output_run_state().writer_file_name);
  } else {
    r = write_codepage_text(words, kReject, output_run_state().writer_file_name);
  }
  global_unlock(code_stream);
  return r;
}

intptr_t separator_dialog(void *dialog, uint32_t message, uintptr_t wparam, intptr_t) {
  // Messages of the dialog host: 0x110 opening, 0x111 a command (1 = OK).
  static int comma = 0;
  if (message == 0x110) {
    place_window(static_cast<PlatformWindow *>(dialog), 5);
    set_item_text(dialog, 0, (kTextFormattingTable + 1));
    set_item_text(dialog, 1344, (kTextFormattingTable + 2));
    set_item_text(dialog, 1345, (kTextFormattingTable + 3));
    set_item_text(dialog, 1346, (kTextFormattingTable + 4));
    char decimal[8];
    get_profile_string("intl", "sDecimal", ".", decimal, sizeof decimal);
    comma = decimal[0] == ',';
    return 1;
  }
  if (message == 0x111 && (wparam & 0xFFFF) == 1345) comma = 1;
  if (message == 0x111 && (wparam & 0xFFFF) == 1346) comma = 0;
  if (message == 0x111 && (wparam & 0xFFFF) == 1) return comma ? ',' : '.';
  return 0;
}

}  // namespace

extern "C" void output_set_writer_slots(const OutputWriterSlots *slots) {
  g_slots = slots != nullptr ? *slots : built_in_slots();
}

extern "C" int decimal_separator(void) {
  if (run_state().automation_busy && remote_flags().delimiter_char != 0) return static_cast<unsigned char>(remote_flags().delimiter_char);
  const intptr_t r = run_dialog(nullptr, 127, nullptr, separator_dialog);
  if (r == ',' || r == '.') return static_cast<int>(r);
  // No dialog host (batch runs): the dialog's own first choice.
  char decimal[8];
  get_profile_string("intl", "sDecimal", ".", decimal, sizeof decimal);
  return decimal[0] == ',' ? ',' : '.';
}

extern "C" int save_recognised_text(GlobalMem code_stream, GlobalMem text_block) {
  const SettingsRecord *s = current_settings();
  // 1. Tables and the page's word count.
  load_output_code_tables(s->language);
  if (s->language == LANGUAGE_ARABIC && !arabic_addon_row(output_run_state().run_output_code & ~OUTPUT_DEST_MASK))
    code_stream = arabic_page_text(code_stream);  // note 5
  int32_t n = checked_count(code_stream);
  if (n > 0 && joins_number_groups(s->language)) {
    join_number_groups(static_cast<uint16_t *>(global_lock(code_stream)), engine_read_one, engine_read_coordinates);
    global_unlock(code_stream);
    n = checked_count(code_stream);
  }
  status_set_char_count(n, document_state().page_list.current_page);
  // 2. An empty page.
  if (n == 0) {
    free_stream(code_stream);
    lyn7_free_coords();
    return -1;
  }
  // 3. The row.
  const int32_t code = output_run_state().run_output_code;
  const int low = code & ~OUTPUT_DEST_MASK;
  const Row row = row_of(low);
  if (row.not_implemented) message_box(nullptr, "WP not implemented -> ASCII", nullptr, MB_OK);
  const bool line_writer = row.way == Way::LineWriter &&
                           !(s->language == LANGUAGE_ARABIC && (low == 14 || low == 18));
  // 4. The PseudoTextBlock.
  GlobalMem pseudo = nullptr;
  if (line_writer) {
    pseudo = code_stream_to_pseudo(code_stream);
    free_stream(code_stream);
  }
  // 5, 6. The output file.
  std::snprintf(output_run_state().writer_file_name, sizeof output_run_state().writer_file_name, "%s", output_run_state().output_file_name);
  const bool to_memory = output_code_in_text_block(code) != 0;
  if (!to_memory && !open_output()) {
    if (pseudo != nullptr) global_free(pseudo);
    free_stream(code_stream);
    output_note_run_failure();  // note 3
    warn_with_file(53, "Error opening output file %s");
    return -1;
  }
  output_clear_write_error();
  int count = 0;
  if (line_writer) {
    if (pseudo != nullptr) count = line_writer_page(low, row, pseudo, n, text_block, !to_memory);
    if (pseudo != nullptr) global_free(pseudo);
  } else if (row.way == Way::LineWriter) {
    // Arabic with codes 14 and 18: the add-on path, or byte text.
    if (low == 14) {
      count = arabic_addon(code_stream, code);
    } else {
      const auto *words = static_cast<const uint16_t *>(global_lock(code_stream));
      count = write_byte_text(words, kReject, output_run_state().writer_file_name);
      global_unlock(code_stream);
    }
  } else {
    count = direct_writer_page(code, low, row, code_stream, text_block);
  }
  free_stream(code_stream);
  if (count < 0 && !to_memory) output_note_write_error();
  if (count < 0) count = 0;
  if (output_write_failed()) {  // note 3
    output_note_run_failure();
    warn_with_file(54, "Error writing to output file %s");
    count = 0;
  }
  // 10.
  output_run_state().run_char_total += count;
  return 0;
}

extern "C" void output_install_page_services(void) {
  static const PageOutputServices services = {
      save_recognised_text, deliver_output,          copy_output_file, output_run_begin,
      output_run_failed,    output_note_run_failure, text_block_new,
  };
  page_output_install_services(&services);
}
