/*
 * product_info.cpp: shell_info_library_call, open_maker_web_page, maker_web_address, build_number.
 *
 * Notes
 *  1. The library is looked for only as "<program folder>libvelainfo.so", by an existence test
 *     and an absolute path to the loader: never the working folder or a search path. Without
 *     the file every call answers -1 and nothing is shown; a file that does not load shows one
 *     message at start-up and stays unloaded.
 *  2. Calls with any code before event 1 or after event 2 answer -1.
 *  3. "vela.url" goes to the user's state folder (the program folder is read only); the address
 *     is handed to the viewer as one argument, never through a shell.
 */
#include "app/shell/product_info.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "app/foundation/help.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/shell/services.h"
#include "app/shell/shell.h"
#include "platform/win32/folders.h"

namespace {

typedef int32_t (*InfoEntry)(int32_t code, void *data);

void *g_library = nullptr;
InfoEntry g_entry = nullptr;

}  // namespace

/* Notes 1 and 2 */
extern "C" int shell_info_library_call(int code, void *data) {
  if (code == INFO_START && g_library == nullptr) {
    const std::string path = std::string(program_folder()) + INFO_LIBRARY_FILE;
    struct stat st;
    if (path[0] != '/' || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    errno = 0;
    g_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (g_library == nullptr) {
      const int failure = errno != 0 ? errno : 1;
      if (failure != ENOENT) {
        char text[96];
        snprintf(text, sizeof text, "Error code when loading VELAINFO.DLL : %i", failure);
        message_box(main_window_platform(), text, nullptr, MB_OK);
      }
      return -1;
    }
    g_entry = reinterpret_cast<InfoEntry>(dlsym(g_library, INFO_LIBRARY_ENTRY));
  }
  int answer = g_entry != nullptr ? g_entry(code, data) : -1;
  if (code == INFO_END && g_library != nullptr) {
    dlclose(g_library);
    g_library = nullptr;
    g_entry = nullptr;
  }
  return answer;
}

extern "C" const char *maker_web_address(void) { return "https://quillora.invalid/"; }

/* Note 3 */
extern "C" int open_maker_web_page(void) {
  char folder[4096];
  if (platform_state_folder(folder, sizeof folder) < 0) return -1;
  const std::string path = std::string(folder) + "vela.url";  // the folder ends in "/"
  FILE *f = fopen(path.c_str(), "w");
  if (f == nullptr) return -1;
  const bool written = fprintf(f, "[InternetShortcut]\nURL=%s\n", maker_web_address()) > 0;
  if (fclose(f) != 0 || !written) return -1;
  open_with_viewer(maker_web_address());
  return 0;
}

extern "C" int build_number(void) { return BUILD_NUMBER; }
