/*
 * excole.cpp: the Excel client (see excole.h).
 *
 *   write_all, excel_paste_clipboard
 *
 * Notes
 *  1. The spreadsheet reads the text as UTF-8 with TAB between cells and '"' as the quote; the
 *     file stays in the hand-off folder, since the spreadsheet reads it after the call.
 *  2. The hand-off file "ocrXXXXXX.tsv" is created by mkstemps (O_EXCL, mode 0600): an existing
 *     file or a link planted under the name is never opened.
 */
#include "app/output/excole/excole.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/output/office_client.h"
#include "platform/clipboard/clipboard.h"
#include "platform/office/office_run.h"
#include "platform/win32/folders.h"

namespace {

constexpr unsigned kTextGroupOffice = 6400;
constexpr unsigned kTextCannotLoad = 196;
constexpr unsigned kTextNotInstalled = 199;

bool write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

extern "C" int excel_paste_clipboard(unsigned name_text) {
  const std::string name = office_client_name(name_text);
  char program[4096];
  if (office_client_begin(name, program, sizeof program) < 0) return 0;
  // Notes 1 and 2.
  char folder[4096];
  std::string file;
  bool written = false;
  if (platform_handoff_folder(folder, sizeof folder) >= 0) {
    file = std::string(folder) + "ocrXXXXXX.tsv";
    const int fd = mkstemps(file.data(), 4);
    if (fd >= 0) {
      written = write_all(fd, clipboard_text());
      written = close(fd) == 0 && written;
    }
  }
  const bool started = written && office_open_calc_text(program, file.c_str()) == 0;
  office_client_end();
  if (!written) office_client_say(kTextGroupOffice, kTextCannotLoad, "Cannot load %s. Try to reinstall it", name);
  else if (!started) office_client_say(kTextGroupOffice, kTextNotInstalled, "%s is not correctly installed", name);
  return written && !started ? 0 : 1;
}
