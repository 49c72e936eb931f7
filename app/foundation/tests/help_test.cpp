// Help pages: the page of each topic, a missing page, no viewer, and a viewer started with the
// page as its only argument in the program folder.
#include "app/foundation/help.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "app/foundation/tests/foundation_test_support.h"

namespace {

// Checks which page belongs to a topic and how a viewer is started on it. The viewer is a small
// shell script, named through QUILLORA_OPENER, that logs its argument count, first argument and
// working folder. It runs as a separate process, so the test polls for the log.
class HelpTest : public FoundationTest {
 protected:
  void TearDown() override {
    unsetenv("QUILLORA_OPENER");
    FoundationTest::TearDown();
  }
};

TEST_F(HelpTest, PagesOfTheTopics) {
  EXPECT_STREQ(help_base_name(), "Quillora");
  struct Case {
    int topic;
    const char *page;
  } cases[] = {{100, "html/Upgrade.htm"}, {101, "index.htm"},        {102, "html/Support.htm"},
               {103, "html/VELA.htm"},    {104, "html/AdjustIm.htm"}, {106, "html/lowres.htm"},
               {105, "index.htm"},        {0x1006A, "html/lowres.htm"}};
  // Topic 0x1006A gives the page of 106, which is 0x6A, so the higher bit does not count. No help
  // folder exists yet, so a path is built without the page being there.
  for (const Case &c : cases) {
    char path[1024];
    ASSERT_GT(help_page_path(c.topic, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), dir_ + "/Quillora.help/" + c.page) << c.topic;
  }
}

TEST_F(HelpTest, ViewerGetsThePage) {
  std::string help = dir_ + "/Quillora.help";
  ASSERT_EQ(mkdir(help.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((help + "/html").c_str(), 0700), 0);
  std::ofstream(help + "/html/Support.htm") << "<html></html>";
  std::string script = dir_ + "/viewer.sh";
  std::string log = dir_ + "/viewer.log";
  // The log is written under another name and then moved, so the polling loop cannot read half a
  // line.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$(pwd)\" > " << log
                        << ".tmp && mv " << log << ".tmp " << log << "\n";
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);

  setenv("QUILLORA_OPENER", "none", 1);
  EXPECT_EQ(show_help(nullptr, 102), HELP_NO_VIEWER);
  setenv("QUILLORA_OPENER", "viewer.sh", 1);  // not absolute: refused
  EXPECT_EQ(show_help(nullptr, 102), HELP_NO_VIEWER);
  setenv("QUILLORA_OPENER", script.c_str(), 1);
  // The viewer is usable here, but the page of topic 103 was not created.
  EXPECT_EQ(show_help(nullptr, 103), HELP_NO_PAGE);
  EXPECT_EQ(show_help(nullptr, 102), HELP_STARTED);

  std::string line;
  // Waits up to 100 times 50 ms, about five seconds. If no log appears, `line` stays empty and the
  // comparison fails.
  for (int i = 0; i < 100 && line.empty(); ++i) {
    std::ifstream in(log);
    std::getline(in, line);
    if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(line, "1|" + help + "/html/Support.htm|" + dir_);
}

}  // namespace
