/*
 * output_delivery.cpp: delivery of a run's output (see output_delivery.h).
 *
 *   clipboard_utf8         the OutputTextBlock's 8-bit text as UTF-8 for the clipboard
 *   kept_rtf_name          the name a Word conversion's RTF file is kept under when no document came
 *   deliver_output, start_wordpad, show_info_box, copy_output_file
 *
 * Notes
 *  1. A run's file (one page or several) is copied through a temporary file in the
 *     destination's folder renamed over the destination once written, synced and closed, so
 *     that a failed copy never leaves a cut or empty destination; a failed copy is reported
 *     ("Error writing to output file %s" and the system's reason) and the run records no status
 *     and shows no count message. A run one of whose pages could not be written is not
 *     delivered at all (its pages reported the failure).
 *  2. The WordPad stand-in is the office program started with an argument vector, never through
 *     a shell, detached from the program.
 *  4. A Word conversion that wrote no document (it failed, or there is no office program) keeps
 *     the run's RTF file at the destination's name with ".rtf" and says so; the run records no
 *     output, so that an unattended run ends "not delivered" instead of losing the text.
 *  5. A destination that exists is replaced only when it is a plain file the user may write
 *     (renaming over a read-only file would succeed where writing it would not); the copy keeps
 *     its permissions. While the temporary file exists it is known to the signal clean-up, so
 *     that a run ended by a signal leaves nothing in the destination's folder.
 *  3. The status file's "Done" becomes 1 once the output was delivered, on every road (an
 *     unattended run's exit status and a batch client rely on it); a failed copy leaves it 0.
 */
#include "app/output/output_delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/document/page_document.h"
#include "app/document/settings/settings.h"
#include "app/foundation/languages.h"
#include "app/foundation/message_box.h"
#include "app/foundation/output_code_kinds.h"
#include "app/foundation/program.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/output/excole/excole.h"
#include "app/output/output_code_tables.h"
#include "app/output/output_run.h"
#include "app/output/wordole/wordole.h"
#include "app/remote/status_file.h"
#include "platform/clipboard/clipboard.h"
#include "platform/fermata/writer_callbacks.h"
#include "platform/office/office_program.h"
#include "platform/office/office_run.h"
#include "platform/win32/signal_cleanup.h"

namespace {

void put_utf8(std::string &out, uint32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

std::string clipboard_utf8(const std::string &bytes, int language) {
  load_output_code_tables(language);
  const unsigned char *table = output_code_table();
  const int cp = language == LANGUAGE_ARABIC ? 864 : language == LANGUAGE_HEBREW ? 862 : 0;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char b : bytes) {
    uint16_t u;
    if (b < 0x80) u = b;
    else if (cp != 0) u = single_byte_to_unicode(cp, b);
    else u = static_cast<uint16_t>(table[1280 + 2 * b] << 8 | table[1280 + 2 * b + 1]);
    if (b == 0x80 && u == 0) u = 0x20AC;  // the euro byte of the delimited text
    u = static_cast<uint16_t>(writer_unicode_of(u));
    if (u == 0) u = '~';
    put_utf8(out, u);
  }
  return out;
}

std::string text_of(unsigned group, unsigned index, const char *fallback) {
  char buffer[256];
  const char *t = load_text(group, index, buffer, sizeof buffer);
  return t != nullptr ? std::string(t) : std::string(fallback);
}

std::string fill(const std::string &format, const char *value) {
  const size_t at = format.find("%s");
  return at == std::string::npos ? format : format.substr(0, at) + value + format.substr(at + 2);
}

// The destination's name with ".rtf" in place of its extension (note 4).
std::string kept_rtf_name(const std::string &destination) {
  const size_t slash = destination.rfind('/');
  const size_t dot = destination.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? destination.substr(0, dot) : destination) + ".rtf";
}

}  // namespace

extern "C" void show_info_box(const char *text) {
  message_box(nullptr, text != nullptr ? text : "", program_caption(), MB_OK);
}

extern "C" void start_wordpad(const char *file, unsigned) {
  char office[4096];
  const bool started = file != nullptr && office_program_path(program_caption(), office, sizeof office) > 0 &&
                       office_open_writer(office, file) == 0;  // note 2
  if (!started) warn_box("Unable to load WORDPAD", 0);
}

extern "C" int copy_output_file(const char *from, const char *to) {
  if (from == nullptr || to == nullptr || *from == '\0' || *to == '\0') {
    errno = EINVAL;
    return -1;
  }
  if (std::strcmp(from, to) == 0) return 0;
  // Note 5.
  struct stat old;
  const bool replaces = stat(to, &old) == 0;
  if (replaces && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (replaces && access(to, W_OK) != 0) return -1;  // errno says why (read-only file or disk)
  const int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  std::string temp = std::string(to) + ".XXXXXX";
  const int out = mkstemp(temp.data());
  if (out < 0) {
    const int reason = errno;
    close(in);
    errno = reason;
    return -1;
  }
  const int slot = cleanup_path_add(temp.c_str());
  if (replaces) {
    fchmod(out, old.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(out, 0666 & ~mask);
  }
  int reason = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = errno;
      break;
    }
    for (ssize_t done = 0; done < n && reason == 0;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) reason = w < 0 ? errno : ENOSPC;
      else done += w;
    }
    if (reason != 0) break;
  }
  close(in);
  if (fsync(out) != 0 && reason == 0) reason = errno;
  if (close(out) != 0 && reason == 0) reason = errno;
  if (reason == 0 && std::rename(temp.c_str(), to) != 0) reason = errno;
  if (reason != 0) unlink(temp.c_str());
  cleanup_path_remove(slot);
  errno = reason;
  return reason == 0 ? 0 : -1;
}

extern "C" void deliver_output(GlobalMem text_block) {
  const SettingsRecord *s = current_settings();
  const int32_t code = output_run_state().run_output_code;
  const bool clipboard_kind = output_code_to_clipboard(code);
  bool delivered = false;
  if (output_run_failed()) return;  // note 1
  // 1. Clipboard (a busy or missing clipboard counts as delivered all the same).
  if (clipboard_kind) {
    const std::string utf8 = clipboard_utf8(text_block_text(text_block), s->language);
    clipboard_put_text(utf8.data(), utf8.size(), static_cast<uint32_t>(language_to_lcid(s->language)));
    delivered = true;
  }
  // 2.
  if (code == 302) delivered = false;
  // 3. Destinations.
  if (!delivered && (code & OUTPUT_DEST_MASK) != 0) {
    set_wait_cursor(1);
    const unsigned name = static_cast<unsigned>(s->sendto_name_text);
    if (code == 302) {
      excel_paste_clipboard(name);
      clipboard_clear();
      output_run_state().run_char_total = -1;
      delivered = true;
    } else if (code >= 156 && code <= 158) {
      output_run_state().run_char_total = -1;
      word_open_document(output_run_state().output_file_name, name);
      delivered = true;
    } else if (code >= 412 && code <= 414) {
      output_run_state().run_char_total = -1;
      start_wordpad(output_run_state().output_file_name, name);
      delivered = true;
    }
    set_wait_cursor(0);
  }
  // 4. Word conversion.
  if (code >= 43 && code <= 45) {
    word_convert_rtf_to_doc(output_run_state().output_file_name, s->output_file);
    delivered = true;
    if (!word_conversion_done()) {  // note 4
      const std::string kept = kept_rtf_name(s->output_file);
      if (copy_output_file(output_run_state().output_file_name, kept.c_str()) == 0)
        warn_box(("The document was not converted; the RTF file was kept as " + kept).c_str(), 0);
      else
        warn_box(fill(text_of(5376, 54, "Error writing to output file %s"), kept.c_str()).c_str(), 0);
      return;
    }
  }
  // 5. The display name (recorded after the copy, note 1).
  const bool to_clipboard = output_code_in_text_block(code);
  const std::string display = to_clipboard ? text_of(5888, 186, "<Clipboard>") : std::string(s->output_file);
  // 6, 7 (note 1).
  if (!delivered && copy_output_file(output_run_state().output_file_name, s->output_file) != 0) {
    const std::string reason = std::strerror(errno);
    const std::string text = fill(text_of(5376, 54, "Error writing to output file %s"), s->output_file);
    warn_box((text + ": " + reason).c_str(), 0);
    return;
  }
  status_set_output(display.c_str());
  status_set_done(1);  // note 3
  // 8. The count message.
  const bool unattended = run_state().auto_run_flags != 0 && (run_state().auto_run_flags & 4) == 0;
  if (unattended || run_state().automation_busy || run_state().dpe_run_active || output_run_state().run_char_total < 0 || (code & OUTPUT_DEST_MASK) != 0) return;
  const std::string format = text_of(6912, 145, "%i characters in %s");
  std::string message;
  const size_t at = format.find("%i");
  message = at == std::string::npos ? format : format.substr(0, at) + std::to_string(output_run_state().run_char_total) + format.substr(at + 2);
  show_info_box(fill(message, display.c_str()).c_str());
}
