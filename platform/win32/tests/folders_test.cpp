// Folder helpers: private folders are made 0700 and checked; a link, a folder open to others and
// a file are refused; the state and runtime folders follow QUILLORA_HOME and the XDG variables.
#include "platform/win32/folders.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exercises the folder helpers against real directories, links and environment variables, all
// inside a temporary folder made for each test. TearDown unsets the two variables that StateFolder
// changes, even when an assertion has ended that test early. RuntimeFolder changes two others and
// restores them itself.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quillora_test::make_temp_folder("quillora-folders-test");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    unsetenv("QUILLORA_HOME");
    unsetenv("XDG_STATE_HOME");
    quillora_test::remove_temp_folder(dir_);
  }
  std::string dir_;
};

TEST_F(FoldersTest, PrivateFolderChecks) {
  // None of the three levels exists yet, so the call has to make the parents as well.
  std::string made = dir_ + "/a/b/c";
  EXPECT_EQ(platform_private_folder(made.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(platform_private_folder((made + "/").c_str()), 0);  // already there: still fine

  std::string open_folder = dir_ + "/open";
  ASSERT_EQ(mkdir(open_folder.c_str(), 0700), 0);
  // mkdir's mode is cut by the umask; chmod sets exactly 0755, so the folder is open to others
  // whatever the umask is.
  ASSERT_EQ(chmod(open_folder.c_str(), 0755), 0);
  std::string link = dir_ + "/link";
  // The link's target has just been accepted by its own name, so the refusal can only come from
  // the link.
  ASSERT_EQ(symlink(made.c_str(), link.c_str()), 0);
  std::string file = dir_ + "/file";
  FILE *f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  for (const std::string &bad : {open_folder, link, file, std::string("relative/path")})
    EXPECT_EQ(platform_private_folder(bad.c_str()), -1) << bad;
}

TEST_F(FoldersTest, StateFolder) {
  char out[512];
  std::string home = dir_ + "/home";
  setenv("QUILLORA_HOME", home.c_str(), 1);
  EXPECT_GT(platform_state_folder(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), home + "/");

  // QUILLORA_HOME is used as it stands, while XDG_STATE_HOME gets "quillora/" appended; the first
  // must go for the second to be tested.
  unsetenv("QUILLORA_HOME");
  setenv("XDG_STATE_HOME", dir_.c_str(), 1);
  EXPECT_GT(platform_state_folder(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir_ + "/quillora/");
  EXPECT_EQ(platform_state_folder(out, 4), -1);  // does not fit
}

TEST_F(FoldersTest, RuntimeFolder) {
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  const char *tmp = getenv("TMPDIR");
  // The values are copied because setenv may invalidate what getenv returned; later the old
  // pointers are only compared with null, to tell unset from empty.
  std::string saved_runtime = runtime != nullptr ? runtime : "", saved_tmp = tmp != nullptr ? tmp : "";
  char out[512];
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  EXPECT_GT(platform_runtime_folder(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir_ + "/quillora/");
  // With no usable runtime folder the answer moves under TMPDIR, and its name carries the
  // effective user id.
  setenv("XDG_RUNTIME_DIR", "relative", 1);  // ignored, as an unset one
  setenv("TMPDIR", dir_.c_str(), 1);
  EXPECT_GT(platform_runtime_folder(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir_ + "/quillora-run-" + std::to_string(geteuid()) + "/");
  // The checks above are EXPECT, not ASSERT, so a failed one still reaches this restoring.
  if (runtime != nullptr) setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  if (tmp != nullptr) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");
}

TEST_F(FoldersTest, ExecutableFolderEndsInSlash) {
  char out[4096];
  int n = platform_executable_folder(out, sizeof out);
  // The answer is the length written; stopping here when it is too small keeps out[n - 1] inside
  // the text.
  ASSERT_GT(n, 1);
  EXPECT_EQ(out[0], '/');
  EXPECT_EQ(out[n - 1], '/');
}

}  // namespace
