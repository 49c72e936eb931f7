// engine_data_folder.h: the engine's data folder for a test's session.
//
//   EngineDataFolder   the build's data folder, reached through a short link of our own when its
//                      path is longer than the engine keeps (78 characters)
//
// Header only, so that every test program that opens an engine session can use it.
#ifndef QUILLORA_TESTS_SUPPORT_ENGINE_DATA_FOLDER_H
#define QUILLORA_TESTS_SUPPORT_ENGINE_DATA_FOLDER_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quillora_test {

class EngineDataFolder {
 public:
  explicit EngineDataFolder(std::string path) : path_(std::move(path)) {
    if (path_.size() <= 70) return;
    char tmpl[] = "/tmp/qdata-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    link_dir_ = tmpl;
    const std::string link = link_dir_ + "/data";
    if (symlink(path_.c_str(), link.c_str()) == 0) path_ = link;
  }
  ~EngineDataFolder() {
    std::error_code ignored;
    if (!link_dir_.empty()) std::filesystem::remove_all(link_dir_, ignored);
  }
  EngineDataFolder(const EngineDataFolder &) = delete;
  EngineDataFolder &operator=(const EngineDataFolder &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_, link_dir_;
};

}  // namespace quillora_test

#endif
