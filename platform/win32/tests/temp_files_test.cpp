// The private temporary folder: names, exclusive creation, removal at exit, and removal of the
// folders of processes that are gone (but never of a live one).
#include "platform/win32/temp_files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every test of this program works under a temporary root of its own.
class PrivateTempRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    root_ = quillora_test::make_temp_folder("quillora-tf-test");
    ASSERT_FALSE(root_.empty());
    setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    temp_folder_remove();
    quillora_test::remove_temp_folder(root_);
  }

 private:
  std::string root_;
};
const ::testing::Environment *const g_root =
    ::testing::AddGlobalTestEnvironment(new PrivateTempRoot);

bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(TempFiles, FolderIsPrivateAndNamesFollowTheNumbers) {
  const char *folder = temp_folder();
  ASSERT_NE(folder, nullptr);
  std::string f(folder);
  EXPECT_EQ(f.back(), '/');
  struct stat st;
  ASSERT_EQ(lstat(f.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(exists(f + "owner.lock"));

  char name[512];
  struct Case {
    const char *prefix;
    unsigned unique;
    const char *want;
  } cases[] = {{"cmp", 1, "cmp1.tmp"}, {"mlt", 0x1a, "mlt1a.tmp"}, {"lyt", 0, "lyt0.tmp"},
               {"quillora", 2, "qui2.tmp"}};
  for (const Case &c : cases) {
    ASSERT_GT(temp_file_name(c.prefix, c.unique, name, sizeof name), 0);
    EXPECT_EQ(std::string(name), f + c.want);
    EXPECT_FALSE(exists(name));  // naming makes no file
  }
  for (const char *bad : {"", "../", "a/b", "c.d"})
    EXPECT_EQ(temp_file_name(bad, 1, name, sizeof name), -1) << bad;
  EXPECT_EQ(temp_file_name("cmp", 1, name, 4), -1);

  EXPECT_GT(temp_file_path("Quillora.tmp", name, sizeof name), 0);
  EXPECT_EQ(std::string(name), f + "Quillora.tmp");
  for (const char *bad : {"", "..", ".hidden", "a/b"})
    EXPECT_EQ(temp_file_path(bad, name, sizeof name), -1) << bad;
}

TEST(TempFiles, CreateMakesFreshFilesExclusively) {
  char a[512], b[512];
  ASSERT_GT(temp_file_create("ocr", a, sizeof a), 0);
  ASSERT_GT(temp_file_create("ocr", b, sizeof b), 0);
  EXPECT_STRNE(a, b);
  EXPECT_TRUE(exists(a));
  EXPECT_TRUE(exists(b));
  // A name that is taken is skipped, never reused.
  int fd = open(a, O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_EQ(fd, -1);
}

TEST(TempFiles, ChildFolderGoesAtExitAndStaleFoldersAreRemoved) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child makes a folder of its own (the parent's is not inherited as its own) and exits.
    const char *folder = temp_folder();
    std::string f = folder ? folder : "";
    if (write(pipe_fds[1], f.c_str(), f.size() + 1) < 0) _exit(2);
    char name[512];
    temp_file_name("cmp", 1, name, sizeof name);
    int fd = open(name, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) close(fd);
    std::exit(0);  // runs the exit handler
  }
  char buf[512] = {0};
  ASSERT_GT(read(pipe_fds[0], buf, sizeof buf - 1), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  std::string child_folder(buf);
  ASSERT_FALSE(child_folder.empty());
  EXPECT_NE(child_folder, std::string(temp_folder()));
  EXPECT_FALSE(exists(child_folder));
  EXPECT_TRUE(exists(temp_folder()));

  // A folder left by a process that died without cleaning up: its lock is free.
  std::string root = std::string(temp_folder());
  root = root.substr(0, root.rfind('/', root.size() - 2));
  std::string stale = root + "/quillora-stale1";
  ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((stale + "/doc").c_str(), 0700), 0);
  close(open((stale + "/owner.lock").c_str(), O_WRONLY | O_CREAT, 0600));
  close(open((stale + "/doc/x.tmp").c_str(), O_WRONLY | O_CREAT, 0600));
  std::string outside = root + "/quillora-outside-target";
  close(open(outside.c_str(), O_WRONLY | O_CREAT, 0600));
  ASSERT_EQ(symlink(outside.c_str(), (stale + "/link").c_str()), 0);
  // A folder still being made (no lock file yet) is left alone.
  std::string young = root + "/quillora-young1";
  ASSERT_EQ(mkdir(young.c_str(), 0700), 0);

  EXPECT_GE(temp_remove_stale_folders(), 1);
  EXPECT_FALSE(exists(stale));
  EXPECT_TRUE(exists(outside));  // the link was removed, not followed
  EXPECT_TRUE(exists(young));
  EXPECT_TRUE(exists(temp_folder()));  // ours is locked: kept
  unlink(outside.c_str());
  rmdir(young.c_str());
}

TEST(TempFiles, RemoveThenUseMakesANewFolder) {
  std::string first = temp_folder();
  temp_folder_remove();
  EXPECT_FALSE(exists(first));
  std::string second = temp_folder();
  EXPECT_TRUE(exists(second));
  EXPECT_NE(first, second);
}

}  // namespace
