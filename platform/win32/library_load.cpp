/*
 * library_load.cpp: shared libraries loaded by absolute path.
 *
 *   platform_module_folder, platform_library_open_beside, platform_library_open_in,
 *   platform_library_symbol, platform_library_close
 *
 * Notes
 *  1. The folder of a module comes from the loader's record of the address (dladdr) made absolute
 *     by realpath: a program started through a relative path or a link still finds the libraries
 *     beside its own file.
 *  2. Libraries are bound at once (RTLD_NOW), so that a library whose own dependencies are missing
 *     fails here, and kept local (RTLD_LOCAL), so that its names cannot stand in for ours.
 */
#include "platform/win32/library_load.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool plain_file_name(const char *file) {
  return file != nullptr && file[0] != '\0' && std::strchr(file, '/') == nullptr && std::strcmp(file, ".") != 0 &&
         std::strcmp(file, "..") != 0;
}

}  // namespace

extern "C" {

int platform_module_folder(const void *address, char *out, size_t capacity) {
  if (address == nullptr || out == nullptr || capacity == 0) return -1;
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return -1;
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) return -1;  // note 1
  const char *slash = std::strrchr(resolved, '/');
  if (slash == nullptr) return -1;
  const size_t n = static_cast<size_t>(slash - resolved) + 1;
  if (n + 1 > capacity) return -1;
  std::memcpy(out, resolved, n);
  out[n] = '\0';
  return static_cast<int>(n);
}

void *platform_library_open_in(const char *folder, const char *file) {
  if (folder == nullptr || folder[0] != '/' || !plain_file_name(file)) return nullptr;
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += file;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // note 2
}

void *platform_library_open_beside(const void *address, const char *file) {
  char folder[PATH_MAX];
  if (platform_module_folder(address, folder, sizeof folder) < 0) return nullptr;
  return platform_library_open_in(folder, file);
}

void *platform_library_symbol(void *library, const char *name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

int platform_library_close(void *library) {
  if (library == nullptr) return -1;
  return dlclose(library) == 0 ? 0 : -1;
}

}  // extern "C"
