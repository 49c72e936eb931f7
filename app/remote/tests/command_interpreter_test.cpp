// The bracketed command language over recording operations: squeezing, matching, the argument
// forms, one table of commands with their answers and calls, the names refused instead of cut,
// and the commands that wait.
#include "app/remote/command_interpreter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/foundation/run_state.h"
#include "app/remote/remote_control.h"
#include "app/remote/tests/recording_operations.h"

namespace {

// Leaves out the bracket's entry so that the tables list only a command's own calls. An expected
// "" therefore means that nothing happened beyond the bracket.
std::string joined(const std::vector<std::string> &calls) {
  std::string out;
  for (const std::string &c : calls) {
    if (c == "close windows") continue;  // every command's bracket
    out += (out.empty() ? "" : "; ") + c;
  }
  return out;
}

// Blanks next to brackets, parentheses and commas go, while the one inside "my file" stays, so
// file names with blanks survive.
TEST(SqueezeCommandSpaces, BlanksGoAroundDelimitersOnly) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"[OUTPUT]( /tmp/my file.rtf , NEW )", "[OUTPUT](/tmp/my file.rtf,NEW)"},
      {"  [OCR]  ", "[OCR]"},
      {"[A B]", "[A B]"},
      {"[a  b]", "[a  b]"},  // lower case clears the flag; blanks before a letter stay
      {"", ""},
      {"   ", ""},
  };
  for (const auto &c : cases) {
    // The squeezing is done in place and needs a writable copy. A new row has to stay below 64
    // characters, or snprintf cuts it before the test.
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%s", c.in);
    squeeze_command_spaces(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

TEST(ParseOnOff, Words) {
  const struct {
    const char *text;
    // 1 for on, 0 for off, -1 for anything else. "on)" and "0,x" show that a word ends at a
    // parenthesis or comma, so the function can be pointed into the middle of a command; "Of"
    // shows that a part of a word is not enough.
    int want;
  } cases[] = {{"on)", 1}, {"OFF", 0}, {"Of", -1}, {"1", 1}, {"0,x", 0}, {"yes", -1}, {"", -1}};
  for (const auto &c : cases) EXPECT_EQ(parse_on_off(c.text), c.want) << c.text;
  // Far longer than any accepted word: it has to be turned down without being copied whole into a
  // small buffer.
  std::string long_text(500, 'o');
  EXPECT_EQ(parse_on_off(long_text.c_str()), -1);
}

TEST(FullPathOf, AbsoluteResolvedAndRefusedWhenLong) {
  char out[REMOTE_PATH_MAX + 1];
  // The length is given separately and does not count the terminator: "/a/./b/../c" has 11
  // characters.
  ASSERT_EQ(full_path_of("/a/./b/../c", 11, out, sizeof out), 0);
  EXPECT_STREQ(out, "/a/c");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(full_path_of("x.txt", 5, out, sizeof out), 0);
  // Holds only when the tests run from a short enough directory, since its path plus the six
  // characters of "/x.txt" must fit the same limit.
  EXPECT_EQ(std::string(out), std::string(cwd) + "/x.txt");
  // The two sides of the limit: 1 + 139 = 140 characters fit together with the terminator, while
  // 141 are refused.
  std::string exact = "/" + std::string(139, 'a'), over = "/" + std::string(140, 'a');
  EXPECT_EQ(full_path_of(exact.c_str(), exact.size(), out, sizeof out), 0);
  EXPECT_EQ(full_path_of(over.c_str(), over.size(), out, sizeof out), -1);
  // An empty name is an error and does not turn into the current directory.
  EXPECT_EQ(full_path_of("", 0, out, sizeof out), -1);
}

struct Case {
  const char *text;
  // 0x8000 means done and 0 that the text was not accepted. 255 means the command was known but
  // could not be carried out, like "[GOTO_PAGE](4)" with three pages.
  uint32_t answer;
  const char *calls;  // the recorded calls, "; " between them
  // The defaults let a row name only text, answer and calls. The "[OCR]" row with no windows is
  // the one that overrides them.
  int32_t pages = 3;
  int windows = 1;
};

// Keywords match in any case but only as a whole. Blanks are squeezed before the arguments are
// read, so "[GOTO_PAGE]( 3 )" becomes "(3)" and sends 353 with the page counted from zero, 2.
// "[OCR]" posts 5549 and then waits, while "[SCAN]" sends it and does not.
TEST(CommandInterpreter, CommandTable) {
  const Case cases[] = {
      {"", 0, ""},
      {"[", 0, ""},
      {"   ", 0, ""},
      {"[SCAN", 0, ""},                 // only a part of "[SCAN_MULTIPAGE]"
      {"[ENDAPP", 0, ""},
      {"[ENDAPPLICATION]", 0x8000, "close"},
      {"[endapplication]", 0x8000, "close"},
      {"[OCR]x", 0, ""},
      {"[NEW_DOCUMENT]", 0x8000, "send 360"},
      {"[GOTO_PAGE](2)", 0x8000, "send 353 1"},
      {"[GOTO_PAGE](0)", 255, ""},
      {"[GOTO_PAGE](4)", 255, ""},
      {"[GOTO_PAGE]", 255, ""},
      {"[GOTO_PAGE]( 3 )", 0x8000, "send 353 2"},
      {"[DOTMATRIX](on)", 0x8000, "send 5563"},
      {"[DOTMATRIX](Auto)", 0x8000, "send 5565"},
      {"[DOTMATRIX](0)", 0, ""},
      {"[DOTMATRIX](OFF)", 0, ""},
      {"[PITCH](Proportional)", 0x8000, "send 5537"},
      {"[PITCH](fixed)", 0x8000, "send 5536"},
      {"[PITCH](AUT)", 0x8000, "send 5535"},
      {"[PITCH](x)", 0, ""},
      {"[PITCH]", 0, ""},
      {"[DO_ZONES]", 0x8000, "send 6151"},
      {"[DO_DESKEW]", 0x8000, "send 6180"},
      {"[ocr]", 0x8000, "post 5549; wait"},
      {"[Ocr]", 0x8000, "post 5549; wait"},
      {"[OCR]", 255, "", 3, 0},  // no windows: nothing recognised
      {"[MINIMIZE]", 0x8000, "minimise"},
      {"[RESTORE]", 0x8000, "restore"},
      {"[ROTATE90]", 0x8000, "view 5712"},
      {"[ROTATE180]", 0x8000, "view 5713"},
      {"[ROTATE270]", 0x8000, "view 5714"},
      {"[TEST]", 0x8000, ""},
      {"[LANGUAGE_OCR](7)", 0x8000, "write_scanner_settings; menus"},
      {"[LANGUAGE_OCR](0)", 0, ""},
      {"[LANGUAGE_OCR](93)", 0x8000, "write_scanner_settings; menus"},   // E-13B: no language code
      {"[LANGUAGE_OCR](104)", 0x8000, "write_scanner_settings; menus"},  // CMC-7
      {"[LANGUAGE_OCR](94)", 0, ""},
      {"[LANGUAGE_MENU](2)", 0x8000, "interface language 2"},
      {"[FMTGRAPH](267)", 0x8000, ""},
      {"[FMTGRAPH](5)", 0, ""},
      {"[QFACTOR_JPEG](10)", 0x8000, ""},
      {"[QFACTOR_JPEG](11)", 0, ""},
      {"[QFACTOR_JPEG](0)", 0, ""},
      {"[AUTO_ORIENTATION](on)", 0x8000, "menus; toolbar"},
      {"[AUTO_ORIENTATION](maybe)", 0, ""},
      {"[PAGE_DESKEW](0)", 0x8000, "menus; toolbar"},
      {"[PAGEANALYSIS](1)", 0x8000, "menus"},
      {"[INTERLEARN](off)", 0x8000, "menus"},
      {"[VIEWAFTERSCAN](on)", 0x8000, "menus"},
      {"[INCLUDEGRAPHICS](on)", 0x8000, ""},
      {"[TOOLBAR](on)", 0x8000, ""},
      {"[TOOLBAR]", 0, ""},
      {"[PDF_PARAMS](on,off)", 0x8000, ""},
      {"[PDF_PARAMS](on)", 0, ""},
      {"[SAVEIMG_CURRENT](a.tif,0)", 0x8000, "save image auto a.tif 0"},
      {"[SAVEIMG_CURRENT](a.tif,)", 0, ""},
      {"[SAVEIMG_CURRENT](a.tif)", 0, ""},
      {"[SAVEIMG](p.tif,267)", 0x8000, "save page image p.tif 267"},
      {"[SAVEIMG](p.tif,0)", 0x8000, "save page image p.tif 0"},
      {"[SAVEIMG](p.tif,5)", 0, ""},
      {"[SAVEIMG](p.tif,267", 0, ""},
      {"[LAYOUT](default)", 0x8000, ""},
      {"[LAYOUT](/l/page.wdw)", 0x8000, "read layout /l/page.wdw"},
      {"[LAYOUT]", 0, ""},
      {"[LOADCONFIG](job.vbt)", 0x8000, "load job.vbt"},
      {"[LOADCONFIG](job.vbt", 0, ""},
      {"[SAVECONFIG](job.vbt)", 0x8000, "save job.vbt"},
      {"[SAVEWDW](p.wdw)", 0x8000, "write layout p.wdw"},
      {"[STATUSFILELOG](/s/status.log)", 0x8000, "status file /s/status.log"},
      {"[TIFFSCAN](x)", 0x8000, ""},
      {"[TIFFSCAN](x", 0, ""},
      {"[INPUT](/in/page.tif)", 0x8000, "menus"},
      {"[INPUT](scanner)", 0x8000, "send 5381; menus"},
      {"[INPUT]", 0, ""},
      {"[DELIMITOR](59)", 0x8000, ""},
      {"[DELIMITOR](0)", 0, ""},
      {"[ENABLEUSERCLOSEAPP](0)", 0x8000, ""},
      {"[DISABLEWNGNOWINDOW](1)", 0x8000, ""},
      {"[NO_SUCH]", 0, ""},
      {"[SCAN_MULTIPAGE]", 0x8000, "pages_add ; send 5909"},
      {"[SCAN]", 0x8000, "document_clear; pages_add ; send 5909; send 5549"},
      {"[SCAN+OCR]", 0x8000,
       "document_clear; restore; pages_add ; send 5909; send 5549; wait"},
  };
  for (const Case &c : cases) {
    // Each row starts from a fresh model, so the order of the rows does not matter and one can be
    // added anywhere.
    reset_recording_model();
    RecordingModel &m = recording_model();
    m.page_count = c.pages;
    m.current_page = 0;
    m.windows = c.windows;
    EXPECT_EQ(command_interpreter(c.text), c.answer) << c.text;
    EXPECT_EQ(joined(m.calls), c.calls) << c.text;
    // Refused commands must leave the bracket as well, so the busy count is checked for each
    // answer and not only for 0x8000.
    EXPECT_EQ(run_state().automation_busy, 0) << c.text;
  }
}

TEST(CommandInterpreter, SettingsChangedByCommands) {
  reset_recording_model();
  // All commands in this test act on the same record with no reset in between, so a refused one is
  // checked against what the command before it stored.
  SettingsRecord &s = recording_model().settings;
  ASSERT_EQ(command_interpreter("[OUTPUT]( /tmp/my file.rtf , NEW )"), 0x8000u);
  EXPECT_STREQ(s.output_file, "/tmp/my file.rtf");
  EXPECT_EQ(s.output_mode, 5569);
  EXPECT_EQ(run_state().output_name_given, 1);
  EXPECT_EQ(command_interpreter("[OUTPUT](/tmp/b.rtf,APPEND)"), 0x8000u);
  EXPECT_EQ(s.output_mode, 5570);
  // The mode word is case-sensitive; a refused command changes nothing.
  EXPECT_EQ(command_interpreter("[OUTPUT](a.rtf,new)"), 0u);
  // The name was valid and only the mode word was wrong, so nothing may be stored until both
  // arguments have been accepted.
  EXPECT_STREQ(s.output_file, "/tmp/b.rtf");
  EXPECT_EQ(command_interpreter("[DICO](/d/shapes.dic,READ)"), 0x8000u);
  // READ gives 5571, a third mode beside the 5569 and 5570 that NEW and APPEND give for the
  // output.
  EXPECT_EQ(s.dictionary_mode, 5571);
  EXPECT_STREQ(s.dictionary_file, "/d/shapes.dic");
  EXPECT_EQ(command_interpreter("[INPUT](/in/page.tif)"), 0x8000u);
  EXPECT_STREQ(s.input_file, "/in/page.tif");
  EXPECT_EQ(s.input_source, 5570);
  EXPECT_EQ(command_interpreter("[QFACTOR_JPEG](11)"), 0u);
  EXPECT_EQ(s.jpeg_quality, 5);
  EXPECT_EQ(command_interpreter("[PDF_PARAMS](on,maybe)"), 0x8000u);
  EXPECT_EQ(s.pdf_bookmarks, 1);
  EXPECT_EQ(s.pdf_thumbnails, -1);  // stored as parsed
  EXPECT_EQ(command_interpreter("[DELIMITOR](59)"), 0x8000u);
  // The argument is the character's code in decimal: 59 is ';'.
  EXPECT_EQ(remote_flags().delimiter_char, ';');
  EXPECT_EQ(command_interpreter("[DISABLEWNGNOWINDOW](on)"), 0x8000u);
  // This flag is not part of run_state. reset_recording_model clears it separately, or it would
  // stay on for the tests that follow.
  EXPECT_EQ(remote_flags().no_windows_warning_off, 1);
  EXPECT_EQ(command_interpreter("[ENABLEUSERCLOSEAPP](off)"), 0x8000u);
  EXPECT_EQ(run_state().user_may_close, 0);
}

// Numbers outside what their setting holds, and a layout file the reader refuses, answer 0 and
// change nothing.
TEST(CommandInterpreter, OutOfRangeArgumentsChangeNothing) {
  reset_recording_model();
  SettingsRecord &s = recording_model().settings;
  // These three commands store known values first, so that "unchanged" can be told from "never
  // set".
  ASSERT_EQ(command_interpreter("[LANGUAGE_OCR](7)"), 0x8000u);
  ASSERT_EQ(command_interpreter("[DELIMITOR](9)"), 0x8000u);
  ASSERT_EQ(command_interpreter("[LAYOUT](/l/good.wdw)"), 0x8000u);
  // Changed only after the good layout has been stored: from here on the model's layout reader
  // fails for any name.
  recording_model().layout_result = -1;
  recording_model().calls.clear();
  // 256 and 512 would both become 0 if they were cut to one byte, so the range has to be checked
  // on the full number before it is stored.
  const char *refused[] = {"[LANGUAGE_OCR](256)", "[LANGUAGE_OCR](136)", "[LANGUAGE_OCR](-1)",
                           "[LANGUAGE_OCR](2147483647)", "[DELIMITOR](256)", "[DELIMITOR](512)",
                           "[DELIMITOR](-59)", "[LAYOUT](/l/empty.wdw)"};
  for (const char *text : refused) EXPECT_EQ(command_interpreter(text), 0u) << text;
  EXPECT_EQ(s.language, 7);
  EXPECT_EQ(remote_flags().delimiter_char, '\t');
  EXPECT_STREQ(s.layout_file, "/l/good.wdw");
  // Only the refused layout was read; nothing reached the scanner settings or the menus.
  EXPECT_EQ(joined(recording_model().calls), "read layout /l/empty.wdw");
  EXPECT_EQ(command_interpreter("[DELIMITOR](255)"), 0x8000u);
  // The cast is needed because char may be signed. The stored value then compares as -1 and not as
  // 255.
  EXPECT_EQ(remote_flags().delimiter_char, static_cast<char>(255));
}

TEST(CommandInterpreter, NamesAreRefusedNotCut) {
  const std::string long_name = "/" + std::string(140, 'n');  // 141 characters
  // Each of these commands has a second effect besides the name, such as a mode or a source, which
  // must not be applied either.
  for (const char *keyword : {"[OUTPUT](%s,NEW)", "[INPUT](%s)", "[DICO](%s,NEW)", "[LAYOUT](%s)"}) {
    reset_recording_model();
    SettingsRecord before = recording_model().settings;
    // Room for the 141 characters and the keyword. A smaller buffer would cut the command, and the
    // test would pass for the wrong reason.
    char text[400];
    snprintf(text, sizeof text, keyword, long_name.c_str());
    EXPECT_EQ(command_interpreter(text), 0u) << keyword;
    // Comparing the whole record also finds a command that refused the name but had already stored
    // its mode.
    EXPECT_EQ(memcmp(&before, &recording_model().settings, sizeof before), 0) << keyword;
    EXPECT_EQ(run_state().output_name_given, 0) << keyword;
  }
  reset_recording_model();
  // The name in the command is short. It is the 0 returned by the operation that stands for the
  // refusal, and the interpreter has to pass it on as answer 0.
  recording_model().status_file_result = 0;  // the status file refuses a long name
  EXPECT_EQ(command_interpreter("[STATUSFILELOG](/s/x.log)"), 0u);
}

TEST(CommandInterpreter, TextFormatMapsOldCodesForLeftToRightLanguages) {
  const struct {
    int language;
    const char *text;
    uint32_t answer;
    // With language 1 the code 13 is stored as 30. Language 58 is not left to right in the model,
    // so 13 is stored as it is, the model's format check turns it into 52, and the answer is 255.
    // In the rows answered with 0, 52 is simply the value from the reset.
    int code, parag, indent, graphics;
  } cases[] = {
      {1, "[FMTTEXT](13,on,off)", 0x8000, 30, 1, 0, 0},
      {1, "[FMTTEXT](20,off,on)", 0x8000, 28, 0, 1, 1},
      {1, "[FMTTEXT](0,0,0)", 0x8000, 27, 0, 0, 0},
      {1, "[FMTTEXT](39,1,1)", 0x8000, 42, 1, 1, 0},
      {1, "[FMTTEXT](52,off,off)", 0x8000, 52, 0, 0, 0},
      {58, "[FMTTEXT](13,on,off)", 255, 52, 1, 0, 0},  // kept as 13, then replaced by the check
      {1, "[FMTTEXT](13,on)", 0, 52, 0, 0, 0},
      {1, "[FMTTEXT](13,maybe,off)", 0, 52, 0, 0, 0},
      {1, "[FMTTEXT](21,on,x)", 0, 52, 0, 0, 0},        // refused: include-graphics unchanged too
      {1, "[FMTTEXT]", 0, 52, 0, 0, 0},
  };
  for (const auto &c : cases) {
    reset_recording_model();
    SettingsRecord &s = recording_model().settings;
    // Has to come after the reset, which puts the language back to 1.
    s.language = c.language;
    EXPECT_EQ(command_interpreter(c.text), c.answer) << c.text;
    EXPECT_EQ(s.output_format_code, c.code) << c.text;
    EXPECT_EQ(s.paragraph_mode, c.parag) << c.text;
    EXPECT_EQ(s.keep_indentation, c.indent) << c.text;
    EXPECT_EQ(s.include_graphics, c.graphics) << c.text;
  }
}

TEST(CommandInterpreter, AcquisitionAbortedAnswersRefused) {
  reset_recording_model();
  recording_model().pages_add_result = -1;
  EXPECT_EQ(command_interpreter("[SCAN]"), 255u);
  // The document is cleared before the pages are asked for, so after an aborted acquisition the
  // old pages are gone. Neither 5909 nor 5549 follows.
  EXPECT_EQ(joined(recording_model().calls), "document_clear; pages_add ");
  reset_recording_model();
  recording_model().pages_add_result = -1;
  EXPECT_EQ(command_interpreter("[SCAN_MULTIPAGE]"), 255u);
  reset_recording_model();
  // With a scanner selected pages_add gets a null name instead of the input file's name. The model
  // records that as "(null)", which differs from the empty name seen without a scanner.
  recording_model().scanner = 1;
  EXPECT_EQ(command_interpreter("[SCAN_MULTIPAGE]"), 0x8000u);
  EXPECT_EQ(joined(recording_model().calls), "pages_add (null); send 5909");
}

TEST(CommandInterpreter, ViewAfterScanKeepsScanFromRecognising) {
  reset_recording_model();
  recording_model().settings.view_after_scan = 1;
  EXPECT_EQ(command_interpreter("[SCAN]"), 0x8000u);
  // Acquisition is still finished with 5909; only the recognition command 5549 is left out.
  EXPECT_EQ(joined(recording_model().calls), "document_clear; pages_add ; send 5909");
}

TEST(CommandInterpreter, WaitEndsAtOnceWhenTheRunHasEnded) {
  // The posted recognition was dropped and run_ended set before the wait began: no wait at all.
  reset_recording_model();
  recording_model().windows = 2;
  recording_model().page_count = 1;
  set_run_aborted(1);  // a previous run's abort does not leak into this command
  // The model's post_command only records, so no recognition ever runs here. Its wait_for_run_end
  // sets run_ended and returns, which keeps the command from hanging.
  EXPECT_EQ(command_interpreter("[OCR]"), 0x8000u);
  EXPECT_EQ(run_state().run_ended, 1);
}

TEST(CommandInterpreter, CommandsThatChangeThePagesAreRefusedDuringARun) {
  // Such a command can arrive on another connection while a run pumps its events.
  struct During {
    const char *text;
    uint32_t answer;
  };
  const During cases[] = {
      {"[OCR]", 255},          {"[SCAN]", 255},         {"[SCAN+OCR]", 255},   {"[SCAN_MULTIPAGE]", 255},
      {"[NEW_DOCUMENT]", 255}, {"[GOTO_PAGE](1)", 255}, {"[DO_ZONES]", 255},   {"[DO_DESKEW]", 255},
      {"[ROTATE90]", 255},     {"[TEST]", 0x8000},      {"[PITCH](fixed)", 0x8000},
  };
  for (const During &c : cases) {
    reset_recording_model();
    // Windows and pages are supplied so that "[OCR]" and "[GOTO_PAGE](1)" would succeed otherwise,
    // which leaves the running flag as the only cause of the 255.
    recording_model().windows = 2;
    recording_model().page_count = 2;
    run_state().recognition_running = 1;
    EXPECT_EQ(command_interpreter(c.text), c.answer) << c.text;
    // Commands that are allowed during a run may record calls, as "[PITCH](fixed)" sends 5536, so
    // the list is checked only for the refused ones.
    if (c.answer == 255) {
      EXPECT_EQ(joined(recording_model().calls), "") << c.text;
    }
    run_state().recognition_running = 0;
  }
  reset_recording_model();
  recording_model().windows = 2;
  recording_model().page_count = 1;
  EXPECT_EQ(command_interpreter("[OCR]"), 0x8000u);  // once the run is over
}

TEST(CommandInterpreter, NoOperationsNoCommand) {
  set_remote_operations(nullptr);
  EXPECT_EQ(command_interpreter("[TEST]"), 0u);
  EXPECT_EQ(command_interpreter(nullptr), 0u);
  // Besides allowing the null text to be tried with operations present, this registers the table
  // again. Without it the tests run later would find no operations.
  reset_recording_model();
  EXPECT_EQ(command_interpreter(nullptr), 0u);
}

}  // namespace
