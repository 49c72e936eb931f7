/*
 * program.cpp: caption, program folder and the program's profile section.
 *
 *   program_caption, set_program_caption, program_folder, set_program_folder,
 *   app_profile_string, app_profile_int, app_profile_write
 */
#include "app/foundation/program.h"

#include <string>

#include "platform/win32/folders.h"
#include "platform/win32/profile.h"

namespace {

std::string g_caption = "Quillora";
std::string g_folder;  // empty until set or first asked for

}  // namespace

extern "C" const char *program_caption(void) { return g_caption.c_str(); }

extern "C" void set_program_caption(const char *caption) {
  if (caption == nullptr) return;
  g_caption.assign(caption);
  if (g_caption.size() > PROGRAM_CAPTION_MAX) g_caption.resize(PROGRAM_CAPTION_MAX);
}

extern "C" const char *program_folder(void) {
  if (g_folder.empty()) {
    char buf[4096];
    g_folder = platform_executable_folder(buf, sizeof buf) > 0 ? buf : "./";
  }
  return g_folder.c_str();
}

extern "C" void set_program_folder(const char *folder) {
  if (folder == nullptr || folder[0] == '\0') return;
  g_folder = folder;
  if (g_folder.back() != '/') g_folder += '/';
}

extern "C" int app_profile_string(const char *key, const char *def, char *out, int capacity) {
  return get_profile_string(program_caption(), key, def, out, capacity);
}

extern "C" int app_profile_int(const char *key, int def) {
  return get_profile_int(program_caption(), key, def);
}

extern "C" int app_profile_write(const char *key, const char *value) {
  if (key == nullptr) return 0;  // never the whole section through this door
  return write_profile_string(program_caption(), key, value);
}
