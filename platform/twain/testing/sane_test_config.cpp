/*
 * sane_test_config.cpp: SANE's "test" device for tests and benchmarks (see the header).
 *
 * The test backend keeps a few strings of its configuration after sane_exit. It is held loaded
 * (RTLD_NODELETE), so that the leak report can name it, and that report is suppressed.
 */
#include "platform/twain/testing/sane_test_config.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

extern "C" const char *__lsan_default_suppressions() { return "leak:libsane-test\n"; }

bool use_sane_test_device(const std::string &folder, int ppl_loss) {
  mkdir(folder.c_str(), 0700);
  std::ofstream(folder + "/dll.conf") << "test\n";
  std::ifstream system("/etc/sane.d/test.conf");
  if (!system.good()) return false;
  std::ofstream out(folder + "/test.conf");
  std::string line;
  auto starts = [&](const char *key) { return line.rfind(key, 0) == 0; };
  while (std::getline(system, line)) {
    if (starts("number_of_devices")) line = "number_of_devices 1";
    else if (starts("resolution ")) line = "resolution 300.0";
    else if (starts("test-picture")) line = "test-picture \"Grid\"";
    else if (starts("geometry_max")) line = "geometry_max 300.0";
    else if (starts("br_x")) line = "br_x 210.0";
    else if (starts("br_y")) line = "br_y 297.0";
    else if (starts("ppl-loss")) line = "ppl-loss " + std::to_string(ppl_loss);
    out << line << "\n";
  }
  setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
  dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
  return true;
}
