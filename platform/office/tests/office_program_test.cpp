// Tests of finding the office program and of telling a headless run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/office/office_program.h"
#include "platform/win32/profile.h"
#include "tests/support/temp_folder.h"

namespace {

// Each test builds office program files in a temporary folder, steers the search through
// environment variables and the profile, and compares the path found. SetUp saves the variables
// and then sets a neutral start in which nothing can be found; TearDown puts them back, since they
// belong to the whole process and would leak into later tests.
class OfficeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quillora_test::make_temp_folder("quillora-office-test");
    ASSERT_FALSE(dir_.empty());
    for (const char *name : {"QUILLORA_SOFFICE", "QUILLORA_PROFILE", "PATH", "QT_QPA_PLATFORM",
                             "DISPLAY", "WAYLAND_DISPLAY"}) {
      const char *value = getenv(name);
      // The one-byte text "\x01" marks a variable that was unset, so that TearDown can tell it
      // from one set to an empty value.
      saved_.push_back({name, value != nullptr ? value : "\x01"});
    }
    setenv("QUILLORA_PROFILE", (dir_ + "/win.ini").c_str(), 1);
    unsetenv("QUILLORA_SOFFICE");
    // Without this an office program installed on the machine could be found through the real
    // PATH.
    setenv("PATH", "/nonexistent", 1);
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
  // An office program file in a folder of the test; executable unless said otherwise.
  std::string program(const std::string &folder, bool executable = true) {
    mkdir((dir_ + "/" + folder).c_str(), 0700);
    const std::string file = dir_ + "/" + folder + "/soffice";
    std::ofstream(file) << "#!/bin/sh\n";
    chmod(file.c_str(), executable ? 0755 : 0644);
    return file;
  }
  // Turns the -1 answer into a marker text, so one comparison covers both outcomes.
  std::string found() {
    char out[4096];
    return office_program_path("Quillora", out, sizeof out) >= 0 ? out : "<none>";
  }

  std::string dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(OfficeProgramTest, ChoiceOrderAndAbsolutePathsOnly) {
  const std::string chosen = program("chosen");
  const std::string profile = program("profile");
  const std::string on_path = program("bin");
  EXPECT_EQ(found(), "<none>");

  // The entries are a relative folder, a missing one, an empty one and the right one; the search
  // must pass the first three and go on.
  setenv("PATH", ("relative:" + dir_ + "/nothing::" + dir_ + "/bin").c_str(), 1);
  EXPECT_EQ(found(), on_path);
  ASSERT_EQ(write_profile_string("Quillora", "soffice", profile.c_str()), 1);
  EXPECT_EQ(found(), profile);
  setenv("QUILLORA_SOFFICE", chosen.c_str(), 1);
  EXPECT_EQ(found(), chosen);
  setenv("QUILLORA_SOFFICE", "none", 1);
  EXPECT_EQ(found(), "<none>");
  setenv("QUILLORA_SOFFICE", "chosen/soffice", 1);  // not absolute: no choice
  EXPECT_EQ(found(), profile);
  // An absolute choice is final: its file is missing, and the search does not fall back to the
  // profile or PATH.
  setenv("QUILLORA_SOFFICE", (dir_ + "/missing/soffice").c_str(), 1);
  EXPECT_EQ(found(), "<none>");
  unsetenv("QUILLORA_SOFFICE");
  ASSERT_EQ(write_profile_string("Quillora", "soffice", "soffice"), 1);  // relative: ignored
  EXPECT_EQ(found(), on_path);
}

TEST_F(OfficeProgramTest, RelativePathEntriesAndPlainFilesAreNotUsed) {
  program("here");
  // From here "here/soffice" really exists relative to the working folder, so only the rule on
  // relative entries keeps it from being found.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  setenv("PATH", "here:.:", 1);
  EXPECT_EQ(found(), "<none>");
  program("plain", false);
  setenv("PATH", (dir_ + "/plain").c_str(), 1);
  EXPECT_EQ(found(), "<none>");
  mkdir((dir_ + "/dir").c_str(), 0700);
  // A folder with mode 0700 passes the execute check; only the regular-file check refuses it.
  mkdir((dir_ + "/dir/soffice").c_str(), 0700);
  setenv("PATH", (dir_ + "/dir/").c_str(), 1);
  EXPECT_EQ(found(), "<none>");
  // Leaves the folder before TearDown removes it.
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(OfficeProgramTest, HeadlessRuns) {
  // A null pointer means unset and "" means set but empty; both must count as absent.
  struct Case {
    const char *platform, *display, *wayland;
    int headless;
  } cases[] = {
      {"offscreen", ":0", nullptr, 1}, {"minimal", nullptr, nullptr, 1},
      {"offscreen:fontengine=freetype", nullptr, nullptr, 1},
      {"xcb", nullptr, nullptr, 0},    {"wayland", nullptr, "wayland-0", 0},
      {nullptr, ":0", nullptr, 0},     {nullptr, nullptr, "wayland-0", 0},
      {nullptr, nullptr, nullptr, 1},  {"", "", "", 1},
  };
  for (const Case &c : cases) {
    for (auto [name, value] : {std::pair{"QT_QPA_PLATFORM", c.platform}, std::pair{"DISPLAY", c.display},
                               std::pair{"WAYLAND_DISPLAY", c.wayland}}) {
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    EXPECT_EQ(platform_headless(), c.headless)
        << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
  }
}

}  // namespace
