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

#include "tests/support/test_files.h"

namespace outputtest {

using quillora_test::slurp;

// Runs a command; its standard output, and its exit status in *status.
inline std::string run(const std::string &command, int *status = nullptr) {
  return quillora_test::command_output(command, status);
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
