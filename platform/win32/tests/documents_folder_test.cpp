// Tests of the user's documents folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "platform/win32/documents_folder.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks how the documents folder is chosen from the user-dirs.dirs file, the environment and the
// home folder. The fixture points HOME into a fresh temporary folder and clears the two XDG
// variables, so the user's real settings cannot affect a result. Tests write a configuration with
// user_dirs() and read the answer through folder(), and TearDown puts the environment back for
// later tests in the process.
class DocumentsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quillora_test::make_temp_folder("quillora-documents-test");
    ASSERT_FALSE(dir_.empty());
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
      const char *value = getenv(name);
      // The one-byte text "\x01" stands for a variable that was unset, so that TearDown can tell
      // it from one set to an empty string.
      saved_.push_back({name, value != nullptr ? value : "\x01"});
    }
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    mkdir((dir_ + "/home").c_str(), 0700);
    mkdir((dir_ + "/home/.config").c_str(), 0700);
  }
  void TearDown() override {
    for (const auto &[name, value] : saved_) {
      if (value == "\x01")
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    quillora_test::remove_temp_folder(dir_);
  }
  std::string folder() {
    char out[4096];
    return platform_documents_folder(out, sizeof out) >= 0 ? out : "<none>";
  }
  // Opening truncates the file, so each call replaces the previous text; the temporary stream
  // closes at the end of the statement, before folder() reads.
  void user_dirs(const std::string &text) { std::ofstream(dir_ + "/home/.config/user-dirs.dirs") << text; }

  std::string dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DocumentsFolderTest, UserDirsFileNamesTheFolder) {
  const std::string home = dir_ + "/home";
  struct Case {
    const char *text;
    std::string folder;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", home + "/Documents/"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\r\n", "/srv/docs/"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", home + "/B/"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home + "/"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", home + "/"},
      {"XDG_DOCUMENTS_DIR=\"$(rm -rf /)\"\n", home + "/"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", home + "/"},
      {"XDG_DOCUMENTS_DIRS=\"/srv/x\"\n", home + "/"},
      {"", home + "/"},
  };
  // With two assignments the last wins, giving "/B/"; a relative path, a command substitution or
  // "$HOMEWORK" falls back to the home folder.
  for (const Case &c : cases) {
    user_dirs(c.text);
    EXPECT_EQ(folder(), c.folder) << c.text;
  }
}

TEST_F(DocumentsFolderTest, FallbacksAndLimits) {
  EXPECT_EQ(folder(), dir_ + "/home/");  // no file
  setenv("XDG_DOCUMENTS_DIR", "/srv/env-docs", 1);
  EXPECT_EQ(folder(), "/srv/env-docs/");
  setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  mkdir((dir_ + "/config").c_str(), 0700);
  // XDG_DOCUMENTS_DIR is still set here, so this step shows that the file's entry wins over the
  // variable.
  std::ofstream(dir_ + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/config-docs\"\n";
  EXPECT_EQ(folder(), "/srv/config-docs/");
  // "/srv/config-docs/" needs 18 bytes with its terminator, so 8 are too few.
  char small[8];
  EXPECT_EQ(platform_documents_folder(small, sizeof small), -1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("HOME");
  EXPECT_EQ(folder(), "<none>");
}

}  // namespace
