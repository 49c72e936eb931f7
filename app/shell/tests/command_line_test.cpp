// Command line: the input file, the unattended-run switches, the switch scan, argv joining and
// the program folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "app/foundation/program.h"
#include "app/foundation/run_state.h"
#include "app/shell/process.h"
#include "app/shell/shell.h"
#include "app/shell/tests/shell_test_support.h"

namespace {

using quillora::shell::Switch;

class CommandLineTest : public ShellTest {};

TEST_F(CommandLineTest, InputFileOfTheLine) {
  struct Case {
    const char *line;
    // In this table 0 comes with a file in each row and a negative result with none. The negative
    // codes tell the reasons apart: -2 for a line or an -input with nothing but blanks behind it,
    // -3 for an opening quote that is not closed, -4 for a name too short after -input ("ab"). A
    // short bare name such as "a.tf" gives the plain -1 instead.
    int result;
    const char *file;  // pending_input_file afterwards, nullptr when none
    // The loop presets 1, so a 0 shows that the parser cleared it. That happens in the rows with
    // -nologo as a word of its own, with or without a file.
    int start_screen;
  };
  const Case cases[] = {
      {"-nologo page.tif", -1, nullptr, 0},          // a bare name is ignored with -nologo
      {"-input \"a b.tif\"", 0, "a b.tif", 1},       // the quoted name, blanks included
      {"-input \"a b.tif\" -nologo", 0, "a b.tif", 0},
      {"-input page.tif -nologo", 0, "page.tif", 0}, // after -input: up to the next blank
      {"-input", -1, nullptr, 1},                    // at the end of the line: no file
      {"-input   ", -2, nullptr, 1},
      {"-input \"abc", -3, nullptr, 1},
      {"-input ab", -4, nullptr, 1},
      {"job.VBT", -1, nullptr, 1},                   // a settings file is no input
      {"a.tf", -1, nullptr, 1},                      // four characters or fewer
      {"my page.tif", 0, "my page.tif", 1},          // a bare argument runs to the end
      {"-auto job.vbt -learn", -1, nullptr, 1},      // an unattended line has no bare file
      {"-AUTO job.vbt -input p.tif", 0, "p.tif", 1},
      {"", -1, nullptr, 1},
      {"      ", -2, nullptr, 1},
      // Switches are whole words: names that hold them are names.
      {"scan-auto.tif", 0, "scan-auto.tif", 1},
      {"/data/my-input-page.tif", 0, "/data/my-input-page.tif", 1},
      {"-auto my-input-job.vbt -input p.tif", 0, "p.tif", 1},
      {"-auto my-input-job.vbt", -1, nullptr, 1},
      {"page-nologo.tif", 0, "page-nologo.tif", 1},
      {"\"my -input x.tif\"", 0, "my -input x.tif", 1},  // one quoted argument
  };
  for (const Case &c : cases) {
    // The name is heap memory that the reader has to release with free(). Setting the pointer to
    // null before each row keeps the last row's name from passing for a result of this one.
    free(shell_state().pending_input_file);
    shell_state().pending_input_file = nullptr;
    shell_state().start_screen_wanted = 1;
    EXPECT_EQ(parse_command_line(c.line), c.result) << c.line;
    if (c.file == nullptr) {
      EXPECT_EQ(shell_state().pending_input_file, nullptr) << c.line;
    } else {
      ASSERT_NE(shell_state().pending_input_file, nullptr) << c.line;
      EXPECT_STREQ(shell_state().pending_input_file, c.file) << c.line;
    }
    EXPECT_EQ(shell_state().start_screen_wanted, c.start_screen) << c.line;
  }
  // A null line gives the same code as an empty one. The name from the last row may still be held
  // at this point, so it is freed afterwards.
  EXPECT_EQ(parse_command_line(nullptr), -1);
  free(shell_state().pending_input_file);
  shell_state().pending_input_file = nullptr;
}

TEST_F(CommandLineTest, UnattendedSwitchesInEitherOrder) {
  struct Case {
    const char *line;
    uint32_t flags;
    const char *file;
  };
  // The flags are a union of bits, so "-next -learn" and "-learn -next" mean the same. An unclosed
  // quote loses the file name but keeps AUTO_RUN_AUTO, which leaves an unattended run with an
  // empty settings file.
  const Case cases[] = {
      {"-auto Job.vbt -learn", AUTO_RUN_AUTO | AUTO_RUN_LEARN, "Job.vbt"},  // the name keeps its case
      {"-auto \"/data/My Jobs.vbt\" -next", AUTO_RUN_AUTO | AUTO_RUN_NEXT, "/data/My Jobs.vbt"},
      {"-auto \"/data/unclosed.vbt", AUTO_RUN_AUTO, ""},
      {"-Auto job.vbt -next -learn", AUTO_RUN_AUTO | AUTO_RUN_LEARN | AUTO_RUN_NEXT, "job.vbt"},
      {"-auto job.vbt -input p.tif -next", AUTO_RUN_AUTO | AUTO_RUN_NEXT, "job.vbt"},
      {"-auto", AUTO_RUN_AUTO, ""},
      {"-auto    job.vbt", AUTO_RUN_AUTO, "job.vbt"},
      {"-learn -next page.tif", 0, ""},  // without -auto the others mean nothing
      {"scan-auto.tif", 0, ""},          // switches are whole words
      {"-auto my-input-job.vbt -input p.tif", AUTO_RUN_AUTO, "my-input-job.vbt"},
      {"-auto job.vbt -input page-learn-next.tif", AUTO_RUN_AUTO, "job.vbt"},
      {"-auto \"/data/a -learn.vbt\"", AUTO_RUN_AUTO, "/data/a -learn.vbt"},
  };
  // Nothing is reset between the rows, so parse_auto_switches() must overwrite both results on
  // each call. The row "-auto" shows it: it expects an empty name although the row before left
  // "job.vbt".
  for (const Case &c : cases) {
    parse_auto_switches(c.line);
    EXPECT_EQ(run_state().auto_run_flags, c.flags) << c.line;
    EXPECT_STREQ(shell_state().auto_settings_file, c.file) << c.line;
  }
}

TEST(SwitchScan, OnlyAWholeWordIsASwitch) {
  struct Case {
    const char *line;
    Switch expected;
  };
  // A registration switch counts when it ends the line, alone or behind other switches: "-nologo
  // -Embedding" gives embedding, "-RegServer now" gives none.
  const Case cases[] = {
      {"-RegServer", Switch::reg_server},     {"-regserver", Switch::reg_server},
      {"-UNREGSERVER", Switch::unreg_server}, {"-Embedding", Switch::embedding},
      {"-RegServer now", Switch::none},       {"/RegServer", Switch::none},
      {"/home/x/Embedding", Switch::none},    {"page-RegServer", Switch::none},
      {"-nologo -Embedding", Switch::embedding}, {"", Switch::none},
      {"\"a -RegServer\"", Switch::none},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(quillora::shell::registration_switch(c.line), c.expected) << c.line;
  }
  EXPECT_TRUE(quillora::shell::has_switch("-nologo -AUTO job.vbt", "-auto"));
  EXPECT_FALSE(quillora::shell::has_switch("scan-auto.tif", "-auto"));
  EXPECT_FALSE(quillora::shell::has_switch("\"my -auto scan.tif\"", "-auto"));
  // find_switch() gives the text behind the hit, not the hit itself, and with "-" it also finds a
  // place inside a word. Null stands for no hit, for an empty line and for a null line alike.
  EXPECT_STREQ(quillora::shell::find_switch("abc-def", "-"), "def");
  EXPECT_EQ(quillora::shell::find_switch("abc", "-"), nullptr);
  EXPECT_EQ(quillora::shell::find_switch("", "-"), nullptr);
  EXPECT_EQ(quillora::shell::find_switch(nullptr, "-"), nullptr);
}

TEST(JoinArguments, QuotesBlanksAndRefusesQuotes) {
  char a0[] = "quillora", a1[] = "-input", a2[] = "a b.tif", a3[] = "x\ty", a4[] = "say\"hi";
  char *argv[] = {a0, a1, a2, a3, nullptr};
  std::string line;
  // The program name in argv[0] is left out. Only arguments with a blank or a tab get quotes, so
  // "-input" stays bare and is still seen as a switch.
  ASSERT_TRUE(quillora::shell::join_arguments(4, argv, &line));
  EXPECT_EQ(line, "-input \"a b.tif\" \"x\ty\"");
  char *bad[] = {a0, a4, nullptr};
  EXPECT_FALSE(quillora::shell::join_arguments(2, bad, &line));
  // The joined line gives the whole name back.
  ASSERT_TRUE(quillora::shell::join_arguments(3, argv, &line));
  // With a count of 3 the tab name drops out and the line is -input "a b.tif", which the parser
  // must read as one name. This test has no fixture, so it releases the name itself.
  EXPECT_EQ(parse_command_line(line.c_str()), 0);
  EXPECT_STREQ(shell_state().pending_input_file, "a b.tif");
  free(shell_state().pending_input_file);
  shell_state().pending_input_file = nullptr;
}

TEST_F(CommandLineTest, ProgramFolderAndInstallRoot) {
  struct Case {
    const char *install_dir, *folder, *root;
  };
  // The folder is cut behind the last slash, so a path to the program file works as well as a
  // folder. The root then drops a last folder called bin in upper or lower case. The whole folder
  // name must match: "/opt/cabin/" ends in the same letters and stays as it is.
  const Case cases[] = {
      {"/opt/quillora/bin/", "/opt/quillora/bin/", "/opt/quillora/"},
      {"/opt/quillora/BIN/quillora", "/opt/quillora/BIN/", "/opt/quillora/"},
      {"/opt/quillora/", "/opt/quillora/", "/opt/quillora/"},
      {"/opt/cabin/", "/opt/cabin/", "/opt/cabin/"},
  };
  for (const Case &c : cases) {
    set_profile("InstallDir", c.install_dir);
    EXPECT_EQ(find_program_folder(), 1);
    EXPECT_STREQ(program_folder(), c.folder) << c.install_dir;
    EXPECT_STREQ(shell_state().install_root, c.root) << c.install_dir;
  }
  set_profile("InstallDir", nullptr);
  find_program_folder();  // the running program's folder
  // Without the entry the answer depends on where the test program lies, so the check asks only
  // for an absolute path.
  EXPECT_EQ(program_folder()[0], '/');
}

}  // namespace
