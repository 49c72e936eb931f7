// output_test_support.h: what the output tests share: a file's bytes, an outside command's
// output and exit status, and the offscreen Qt application the driver's clipboard and boxes need.
#ifndef QUILLORA_APP_OUTPUT_TESTS_OUTPUT_TEST_SUPPORT_H
#define QUILLORA_APP_OUTPUT_TESTS_OUTPUT_TEST_SUPPORT_H

#include <sys/wait.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace outputtest {

inline std::string slurp(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a command; its standard output, and its exit status in *status.
inline std::string run(const std::string &command, int *status = nullptr) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int r = pclose(p);
  if (status != nullptr) *status = WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  return out;
}

// The process's offscreen QGuiApplication, made on the first call.
inline QGuiApplication *gui_application() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "output_test";
  static char *argv[] = {name, nullptr};
  static QGuiApplication *app = nullptr;
  if (QGuiApplication::instance() == nullptr) app = new QGuiApplication(argc, argv);
  return app;
}

}  // namespace outputtest

#endif
