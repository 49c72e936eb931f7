/*
 * documents_folder.cpp: the user's documents folder as the desktop's user-dirs file names it.
 *
 *   platform_documents_folder
 *
 * Notes
 *  1. user-dirs.dirs is a shell fragment; only its lines XDG_DOCUMENTS_DIR="..." are read, and
 *     of those only a value that starts with "$HOME/" or "/" and holds no further "$", quote
 *     or backslash. The file is read up to 64 KiB; the last valid line wins, as in the shell.
 *  2. A value equal to the home folder is valid (the desktop's way of saying "no documents
 *     folder").
 */
#include "platform/win32/documents_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string env(const char *name) {
  const char *value = getenv(name);
  return value != nullptr ? value : "";
}

// The value of one line, expanded; empty when the line is not a valid setting (note 1).
std::string documents_value(const std::string &line, const std::string &home) {
  static const std::string key = "XDG_DOCUMENTS_DIR=";
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, key.size(), key) != 0) return "";
  std::string value = line.substr(at + key.size());
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
    value.pop_back();
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
    if (home.empty() || home[0] != '/') return "";
    value = home + value.substr(5);
  }
  if (value.empty() || value[0] != '/' || value.find_first_of("$\"\\`") != std::string::npos) return "";
  return value;
}

std::string from_user_dirs(const std::string &home) {
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    if (home.empty() || home[0] != '/') return "";
    config = home + "/.config";
  }
  FILE *f = fopen((config + "/user-dirs.dirs").c_str(), "rb");
  if (f == nullptr) return "";
  std::string text(64 * 1024, '\0');
  text.resize(fread(text.data(), 1, text.size(), f));
  fclose(f);
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string value = documents_value(text.substr(start, end - start), home);
    if (!value.empty()) found = value;
    start = end + 1;
  }
  return found;
}

}  // namespace

extern "C" int platform_documents_folder(char *out, size_t capacity) {
  if (out == nullptr || capacity == 0) return -1;
  out[0] = '\0';
  const std::string home = env("HOME");
  std::string folder = from_user_dirs(home);
  if (folder.empty()) {
    folder = env("XDG_DOCUMENTS_DIR");
    if (folder.empty() || folder[0] != '/') folder = home;
  }
  if (folder.empty() || folder[0] != '/') return -1;
  if (folder.back() != '/') folder += '/';
  if (folder.size() + 1 > capacity) return -1;
  memcpy(out, folder.c_str(), folder.size() + 1);
  return static_cast<int>(folder.size());
}
