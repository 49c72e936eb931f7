// One offscreen QApplication for a GoogleTest program, made before the first test (several
// test files of one program may each ask for it; the first makes it).
#ifndef QUILLORA_TESTS_SUPPORT_QT_TEST_APP_H
#define QUILLORA_TESTS_SUPPORT_QT_TEST_APP_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QApplication>

namespace quillora_test {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "quillora-test";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication *app_ = nullptr;
};

}  // namespace quillora_test

#define QUILLORA_QT_TEST_APP()                                                          \
  [[maybe_unused]] static ::testing::Environment *const quillora_qt_env_ =              \
      ::testing::AddGlobalTestEnvironment(new quillora_test::QtAppEnvironment)

#endif
