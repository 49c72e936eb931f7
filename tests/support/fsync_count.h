// Counts a test program's flushes to the disk: the program's own fsync stands in for the C
// library's (the linker binds every caller in the program to it) and passes the call on to the
// kernel. Include this header in one source file of a test program only.
#ifndef QUILLORA_TESTS_SUPPORT_FSYNC_COUNT_H
#define QUILLORA_TESTS_SUPPORT_FSYNC_COUNT_H

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace quillora_test {

inline std::atomic<int> &fsync_calls() {
  static std::atomic<int> calls{0};
  return calls;
}

}  // namespace quillora_test

extern "C" int fsync(int fd) {
  ++quillora_test::fsync_calls();
  return static_cast<int>(syscall(SYS_fsync, fd));
}

#endif
