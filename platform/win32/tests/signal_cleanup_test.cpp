// A process ended by SIGTERM, SIGINT or SIGHUP removes its private temporary folder (nested
// folders too, without following a link out of it) and the files it named, then ends by that
// signal; a forked child never removes its parent's folder, and a signal ignored at start stays
// ignored.
#include "platform/win32/signal_cleanup.h"
#include "platform/win32/temp_files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool cleanup_test_exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void cleanup_test_touch(const std::string &path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) close(fd);
}

class SignalCleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = quillora_test::make_temp_folder("quillora-sc-test");
    ASSERT_FALSE(root_.empty());
    outside_ = root_ + "/outside";
    ASSERT_EQ(mkdir(outside_.c_str(), 0700), 0);
    cleanup_test_touch(outside_ + "/keep");
  }
  void TearDown() override { quillora_test::remove_temp_folder(root_); }

  // Runs `work` in a child that then raises `sig`; answers the child's wait status.
  template <typename Work>
  int child_raising(int sig, Work work) {
    const pid_t pid = fork();
    if (pid == 0) {
      work();
      raise(sig);
      _exit(99);  // the signal did not end the process
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  std::string root_, outside_;
};

TEST_F(SignalCleanup, EachSignalRemovesTheFolderAndTheNamedFilesAndEndsTheProcess) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string folder = root_ + "/private", beside = root_ + "/out.pdf.Ab12Cd";
    const int status = child_raising(sig, [&] {
      cleanup_install_signal_handlers();
      mkdir(folder.c_str(), 0700);
      mkdir((folder + "/pages").c_str(), 0700);
      mkdir((folder + "/pages/deeper").c_str(), 0700);
      cleanup_test_touch(folder + "/owner.lock");
      cleanup_test_touch(folder + "/pages/p1.tmp");
      cleanup_test_touch(folder + "/pages/deeper/p2.tmp");
      symlink(outside_.c_str(), (folder + "/link").c_str());
      cleanup_set_folder(folder.c_str());
      cleanup_test_touch(beside);
      cleanup_path_add(beside.c_str());
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(cleanup_test_exists(folder)) << sig;
    EXPECT_FALSE(cleanup_test_exists(beside)) << sig;
    EXPECT_TRUE(cleanup_test_exists(outside_ + "/keep")) << "the walk followed a link out of the folder";
  }
}

TEST_F(SignalCleanup, ForgottenNamesStayAndAChildLeavesItsParentsFolder) {
  const std::string kept = root_ + "/renamed.txt", folder = root_ + "/parents";
  const int status = child_raising(SIGTERM, [&] {
    cleanup_install_signal_handlers();
    cleanup_test_touch(kept);
    cleanup_path_remove(cleanup_path_add(kept.c_str()));
    mkdir(folder.c_str(), 0700);
    cleanup_set_folder(folder.c_str());
    // A child forked now inherits the handler and the name, not the folder.
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      raise(SIGTERM);
      _exit(99);
    }
    int ignored = 0;
    waitpid(grandchild, &ignored, 0);
    if (!cleanup_test_exists(folder)) _exit(98);
    cleanup_set_folder(nullptr);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_TRUE(cleanup_test_exists(kept));
  EXPECT_TRUE(cleanup_test_exists(folder));
}

TEST_F(SignalCleanup, ASignalIgnoredAtStartStaysIgnored) {
  const int status = child_raising(SIGHUP, [] {
    signal(SIGHUP, SIG_IGN);
    cleanup_install_signal_handlers();
    raise(SIGHUP);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
