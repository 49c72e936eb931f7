// The shell's services: what the lower layers get without a shell (batch tools, their tests),
// and that an installed table is reached with the arguments and its answers passed back.
#include "app/foundation/shell_services.h"

#include <string>

#include "app/foundation/tests/foundation_test_support.h"

namespace {

// Checks the wrappers through which lower layers call the shell. Each wrapper looks in the
// installed table and falls back to a fixed default when there is no table or its entry is null.
// The table is global to the process, so the fixture removes it after each case.
class ShellServicesTest : public FoundationTest {
 protected:
  void TearDown() override {
    shell_install_services(nullptr);
    FoundationTest::TearDown();
  }
};

std::string g_shell_calls;
const ShellServices kNoServices = {};

TEST_F(ShellServicesTest, WithoutAShellNothingIsAskedOrCancelled) {
  // A missing table and a table of null entries must behave alike. The cast gives both list
  // elements one type, without which the loop's list could not be deduced.
  for (const ShellServices *table : {static_cast<const ShellServices *>(nullptr), &kNoServices}) {
    shell_install_services(table);
    set_wait_cursor(1);
    update_menus(2);
    view_invalidate();
    menu_check(main_menu(), 5633, 1);
    EXPECT_EQ(send_command(5549, 0), 0);
    EXPECT_EQ(shell_startup_finished(), 1) << "nothing is starting";
    EXPECT_EQ(save_output_dialog(), 1) << "the settings' output file is kept, never a Cancel";
    EXPECT_EQ(main_menu(), nullptr);
    EXPECT_EQ(info_library_call(INFO_SETTINGS_FILE, nullptr), -1);
    const char *selection = shell_file_selection();
    // Callers get an empty string, not null, so they may read the first character without a check.
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection[0], '\0');
  }
}

TEST_F(ShellServicesTest, InstalledTableIsCalledAndAnswers) {
  // Static, so that the lambda below can reach it without a capture.
  static char selection[INPUT_FILE_BUFFER_SIZE] = "/data/a.tif";
  ShellServices services{};
  services.set_wait_cursor = [](int on) { g_shell_calls += "cursor " + std::to_string(on) + ";"; };
  // Only the command is logged; the second argument shows in the answer instead, as 4 comes back
  // as 5.
  services.send_command = [](int command, intptr_t lparam) -> intptr_t {
    g_shell_calls += "send " + std::to_string(command) + ";";
    return lparam + 1;
  };
  services.menu_enable = [](MainMenu *, int command, int disabled) {
    g_shell_calls += "enable " + std::to_string(command) + " " + std::to_string(disabled) + ";";
  };
  // The next two answers are 0 because the default without a shell is 1, so a wrapper that skipped
  // the table would be noticed.
  services.startup_finished = [] { return 0; };
  services.save_output_dialog = [] { return 0; };
  services.file_selection = [] { return static_cast<const char *>(selection); };
  services.info_library_call = [](int code, void *) { return code * 2; };
  shell_install_services(&services);
  g_shell_calls.clear();

  set_wait_cursor(1);
  EXPECT_EQ(send_command(353, 4), 5);
  menu_enable(nullptr, 5494, 1);
  view_reset();  // not in the table: nothing
  EXPECT_EQ(g_shell_calls, "cursor 1;send 353;enable 5494 1;");
  EXPECT_EQ(shell_startup_finished(), 0);
  EXPECT_EQ(save_output_dialog(), 0);
  EXPECT_STREQ(shell_file_selection(), "/data/a.tif");
  EXPECT_EQ(info_library_call(7, nullptr), 14);

  // Clearing the caller's table changes nothing: the answer is still 5, not the default 0.
  services.send_command = nullptr;  // the table was copied when installed
  EXPECT_EQ(send_command(353, 4), 5);
}

}  // namespace
