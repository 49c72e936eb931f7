// The automation members over recording operations: the dde members' table of calls and refusals,
// the phase table and percentages, the conversion's steps, refusals and settings, and the member
// tables against the interface file.
#include "app/remote/automation/automation_classes.h"

#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/foundation/run_state.h"
#include "app/remote/tests/recording_operations.h"
#include "quillora_automation.h"
#include "tests/support/temp_folder.h"

namespace qa = quillora::automation;

namespace {

// Puts "; " between entries and none at the ends, so an empty list gives "" and one string
// comparison checks both the calls and their order.
std::string joined(const std::vector<std::string> &calls) {
  std::string out;
  for (const std::string &c : calls) out += (out.empty() ? "" : "; ") + c;
  return out;
}

qa::Argument num(int32_t n) { return qa::Argument{n, {}}; }
qa::Argument txt(const std::string &s) { return qa::Argument{0, s}; }

// Looks a member up by name, because idde_call takes its position in the table. Naming members
// here keeps the tests independent of those positions.
int idde(const char *name) { return qa::find_member(qa::idde_members, qa::IDDE_MEMBERS, name); }
int idpe(const char *name) { return qa::find_member(qa::idpe_members, qa::IDPE_MEMBERS, name); }

TEST(Idde, MembersCallAndRefuse) {
  // 5 + 140 = 145 characters, more than the 140 that full_path_of accepts. The rows that use it
  // expect no call at all, not a call with a shortened name.
  const std::string long_name = "/tmp/" + std::string(140, 'n');
  const struct {
    const char *member;
    std::vector<qa::Argument> args;
    std::string calls;   // after the bracket's "close windows"
    // -99 is a marker that no row expects as a real answer. -1 could not serve, because goto_page,
    // saveimg_current and ocr answer with it when they refuse.
    int32_t answer;      // -99: no answer
  } cases[] = {
      {"goto_page", {num(0)}, "", -1},
      {"goto_page", {num(4)}, "", -1},
      {"goto_page", {num(INT32_MIN)}, "", -1},
      {"goto_page", {num(3)}, "send 353 2", 0},
      {"DotMatrix", {num(2)}, "", -99},
      {"DotMatrix", {num(1)}, "send 5563", -99},
      {"DotMatrix", {num(0)}, "send 5565", -99},
      {"pitch", {num(3)}, "", -99},
      {"pitch", {num(-1)}, "", -99},
      {"pitch", {num(2)}, "send 5537", -99},
      {"new_document", {}, "send 360", -99},
      {"do_zones", {}, "send 6151", -99},
      {"do_deskew", {}, "send 6180", -99},
      {"rotate180", {}, "view 5713", -99},
      {"minimize", {}, "minimise", -99},
      {"restore", {}, "restore", -99},
      {"end_application", {}, "close", -99},
      {"language_ocr", {num(0)}, "", -99},
      {"language_ocr", {num(3)}, "write_scanner_settings; menus", -99},
      {"language_menu", {num(7)}, "interface language 7", -99},
      {"fmttext", {num(13), num(1), num(0)}, "format check", -99},
      {"output", {txt(""), num(1)}, "", -99},
      {"output", {txt(long_name), num(1)}, "", -99},
      {"saveimg_current", {txt(""), num(1)}, "", -1},
      {"saveimg_current", {txt("/tmp/p.tif"), num(99)}, "save image auto /tmp/p.tif 99", 0},
      {"loadconfig", {txt("")}, "load ", -99},
      {"loadconfig", {txt(long_name)}, "", -99},
      {"saveconfig", {txt("")}, "", -99},
      {"saveconfig", {txt("/tmp/s.vbt")}, "save /tmp/s.vbt", -99},
      {"savewdw", {txt("")}, "", -99},
      {"input", {txt("scanner")}, "send 5381", -99},
      {"input", {txt("")}, "", -99},
      {"ocr", {}, "", -1},  // no windows: nothing started
      {"number_of_pages", {}, "", 3},
  };
  for (const auto &c : cases) {
    reset_recording_model();
    // With three pages goto_page takes 1 to 3 and sends the page counted from zero: 3 gives "send
    // 353 2", while 0 and 4 are refused. The INT32_MIN row needs the range tested before 1 is
    // subtracted, since that subtraction would overflow.
    recording_model().page_count = 3;
    const int member = idde(c.member);
    ASSERT_GE(member, 0) << c.member;
    qa::Answer a = qa::idde_call(member, c.args);
    std::vector<std::string> calls = recording_model().calls;
    // Must stop the test here: front() and erase(begin()) on an empty vector are undefined.
    ASSERT_FALSE(calls.empty()) << c.member;
    EXPECT_EQ(calls.front(), "close windows") << c.member;
    // With the bracket's entry removed, a refused member leaves an empty list, which is why those
    // rows expect "".
    calls.erase(calls.begin());
    EXPECT_EQ(joined(calls), c.calls) << c.member;
    EXPECT_EQ(a.has_value, c.answer != -99) << c.member;
    if (c.answer != -99) {
      EXPECT_EQ(a.value, c.answer) << c.member;
    }
    // The busy count has to return to zero on the refused rows as well as on the successful ones,
    // so an early return must not skip the end of the bracket.
    EXPECT_EQ(run_state().automation_busy, 0) << c.member;
  }
}

TEST(Idde, SettingsStored) {
  reset_recording_model();
  // A reference to the live record that the operations table hands out, so each check below sees
  // what the last member wrote. Nothing is reset between the steps, and a refused call is expected
  // to leave the value of the step before it.
  SettingsRecord &s = recording_model().settings;
  // Set to 1 first, so that the 0 expected further down can only come from the member's own write.
  s.auto_orientation = 1;
  qa::idde_call(idde("fmttext"), {num(13), num(2), num(0)});
  EXPECT_EQ(s.output_format_code, 13);  // stored as given, unlike "[FMTTEXT]"
  // The argument 2 is stored as 1 here, while the same 2 given to auto_orientation below is stored
  // as 0. The two members read their flags differently.
  EXPECT_EQ(s.paragraph_mode, 1);
  EXPECT_EQ(s.keep_indentation, 0);
  qa::idde_call(idde("auto_orientation"), {num(2)});
  EXPECT_EQ(s.auto_orientation, 0);  // only 1 is on
  qa::idde_call(idde("qfactor_jpeg"), {num(11)});
  // 5 is the value reset_recording_model sets, so 11 was refused and not reduced to 10. The next
  // call shows that 10 itself is still accepted.
  EXPECT_EQ(s.jpeg_quality, 5);
  qa::idde_call(idde("qfactor_jpeg"), {num(10)});
  EXPECT_EQ(s.jpeg_quality, 10);
  qa::idde_call(idde("fmtgraph"), {num(0x0101)});
  EXPECT_EQ(s.graphics_format, 0x0101);
  qa::idde_call(idde("fmtgraph"), {num(0x0102)});  // not a listed format
  EXPECT_EQ(s.graphics_format, 0x0101);
  qa::idde_call(idde("output"), {txt("/tmp/a/../out.rtf"), num(New)});
  EXPECT_STREQ(s.output_file, "/tmp/out.rtf");
  EXPECT_EQ(s.output_mode, 5569);
  EXPECT_EQ(run_state().output_name_given, 1);
  // Append would change the mode too. The mode staying at 5569 shows that the name is judged
  // before either field is written.
  qa::idde_call(idde("output"), {txt("/tmp/" + std::string(140, 'x')), num(Append)});
  EXPECT_STREQ(s.output_file, "/tmp/out.rtf");  // refused, never cut
  EXPECT_EQ(s.output_mode, 5569);
  qa::idde_call(idde("input"), {txt("/tmp/page.tif")});
  EXPECT_STREQ(s.input_file, "/tmp/page.tif");
  // A file name sets the source to 5570, whereas the word "scanner" sends command 5381, as the
  // table in the test above shows.
  EXPECT_EQ(s.input_source, 5570);
  recording_model().page_count = 70000;
  // The count is narrowed to 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(qa::idde_call(idde("number_of_pages"), {}).value, static_cast<int16_t>(70000));
  // The member gives back the same 0x8000 that command_interpreter answers for "[TEST]".
  EXPECT_EQ(qa::idde_call(idde("string_command"), {txt("[TEST]")}).value, 0x8000);
}

TEST(PhaseTable, TotalsAndPercentages) {
  const struct {
    // The reported value is (units before the phase + the part of it done) * 100 / total, cut to a
    // whole number. For phase 7 of 150 units, 0 percent gives 20 * 100 / 150 = 13 and 100 percent
    // gives 100 * 100 / 150 = 66, so it spans 80 units and phase 8 the last 50.
    int32_t deskew, direction, phase, percent, reported, total;
  } cases[] = {
      {0, 1, 8, 50, 83, 150},    // output half done: (25 + 100) * 100 / 150
      {0, 1, 7, 0, 13, 150},     // recognition starts at 20 of 150
      {0, 1, 7, 100, 66, 150},
      {0, 1, 2, 70, 0, 150},     // grey or colour conversion has no weight
      {0, 1, 8, 1000, 100, 150}, // never above 100
      {0, 1, 8, INT32_MAX, 100, 150},
      {1, 0, 1, 100, 8, 230},
      {1, 0, 8, 100, 100, 230},
      {0, 2, 6, 50, 17, 170},
      {0, 1, 9, 50, 0, 150},     // no such phase
  };
  for (const auto &c : cases) {
    qa::PhaseTable t;
    qa::dpe_build_phase_table(&t, c.deskew, c.direction);
    EXPECT_EQ(t.total, c.total);
    // The rows with 1000 and INT32_MAX percent must both report 100. Since 50 * INT32_MAX does not
    // fit in 32 bits, a limit applied only after a 32-bit product would come too late.
    EXPECT_EQ(qa::dpe_progress_value(t, c.phase, c.percent), c.reported)
        << c.deskew << " " << c.direction << " phase " << c.phase << " " << c.percent;
  }
}

struct Report {
  int phase, percent, busy;
};

// The busy count is read inside the callback because it is back at 0 once the run has returned.
// The context pointer is the fixture's vector, set in SetUp.
void collect(void *context, int phase, int percent) {
  static_cast<std::vector<Report> *>(context)->push_back(Report{phase, percent, run_state().automation_busy});
}

// Keeps one DpeObject for a whole test, because the Set members only store parameters in it and
// RunDocProcessingXform uses them later. The progress sink collects into reports_, which lives as
// long as the object does.
class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_recording_model();
    folder_ = quillora_test::make_temp_folder("dpe");
    input_ = folder_ + "/two.tif";
    // The file has to exist, since SetInputFileParameters answers 4 for a missing one. Its content
    // does not matter: the recording pages_add never opens it and just adds pages_per_file pages.
    std::ofstream(input_) << "pages";
    recording_model().pages_per_file = 2;
    // 250 is out of range on purpose: (20 + 200) * 100 / 150 would be 146, and the client must see
    // 100.
    recording_model().recognition_percents = {0, 50, 100, 250};
    sink_.report = collect;
    sink_.context = &reports_;
  }
  void TearDown() override { quillora_test::remove_temp_folder(folder_); }

  int32_t call(const char *member, const std::vector<qa::Argument> &args) {
    qa::Answer a = qa::idpe_call(object_, idpe(member), args, sink_);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. A wrong number of arguments shows up here as a missing answer.
    EXPECT_TRUE(a.has_value) << member;
    return a.value;
  }
  // Stores a full set of parameters and expects 0 from each setter, even for pairs of format and
  // layout that cannot be converted. Such pairs are judged only when the run is asked for.
  void parameters(int32_t format, int32_t layout) {
    EXPECT_EQ(call("SetProcessingParameters", {num(1), num(0), num(0), num(0), num(65537), num(1),
                                               num(1), num(0), num(0), num(0), num(0)}), 0);
    EXPECT_EQ(call("SetInputFileParameters", {num(0), txt(input_), num(0)}), 0);
    EXPECT_EQ(call("SetOutputFileParameters", {num(format), txt(folder_ + "/out"), num(layout)}), 0);
  }

  std::string folder_, input_;
  qa::DpeObject object_;
  std::vector<Report> reports_;
  qa::ProgressSink sink_;
};

TEST_F(Conversion, RunsRestoresAndAppends) {
  parameters(DOC_PROC_OUTPUT_FORMAT_TXT, DOC_PROC_LayoutMode_Body);
  SettingsRecord &s = recording_model().settings;
  // Both values differ from what the run uses (language 1, learning 0), so the comparison at the
  // end would notice if they were not put back.
  s.language = 58;
  s.interactive_learning = 1;
  const SettingsRecord before = s;
  recording_model().calls.clear();
  EXPECT_EQ(call("RunDocProcessingXform", {txt("/cb")}), 0);
  // Defaults are loaded before the job's parameters are applied, so the user's settings do not
  // leak into the conversion. Clearing the document first brings the page count to 0, and the file
  // then adds exactly the two pages whose progress is checked below.
  EXPECT_EQ(joined(recording_model().calls),
            "close windows; default settings; document_clear; pages_add " + input_ +
                "; send 5909; send 5549; document_clear");
  // The copy the model takes when command 5549 arrives. The live record cannot be used for these
  // checks, as the run has already restored it.
  const SettingsRecord &run = recording_model().recognition_settings;
  EXPECT_EQ(run.output_format_code, 14);
  EXPECT_EQ(run.output_mode, 5569);
  EXPECT_EQ(run.dictionary_mode, 5569);
  EXPECT_EQ(run.language, 1);  // 65537 keeps its low 16 bits
  EXPECT_EQ(run.interactive_learning, 0);
  EXPECT_EQ(run.auto_orientation, 0);  // rotation None
  EXPECT_EQ(run.paragraph_mode, 1);
  EXPECT_STREQ(run.input_file, input_.c_str());
  EXPECT_STREQ(run.output_file, (folder_ + "/out").c_str());
  // Compares the whole record, so a field added to it later is covered without a change here.
  EXPECT_EQ(memcmp(&s, &before, sizeof s), 0) << "the user's settings are not back";
  EXPECT_EQ(run_state().dpe_run_active, 0);
  EXPECT_EQ(run_state().automation_busy, 0);

  // Two pages: phase 7 from 13 to 66 and phase 8 at 100 for each, in order, none above 100.
  std::vector<std::pair<int, int>> seen;
  for (const Report &r : reports_) {
    seen.emplace_back(r.phase, r.percent);
    EXPECT_GT(r.busy, 0) << "a question could block the client";
  }
  // The first 13 comes from entering phase 7, then 0, 50, 100 and 250 percent give 13, (20 + 40) *
  // 100 / 150 = 40, 66 and 100. Entering phase 8 gives 66 again, and its end gives 100.
  const std::vector<std::pair<int, int>> page = {{7, 13}, {7, 13}, {7, 40}, {7, 66}, {7, 100},
                                                 {8, 66}, {8, 100}};
  std::vector<std::pair<int, int>> want = page;
  // Progress is counted for each page and not for the document, so the second page starts again at
  // 13.
  want.insert(want.end(), page.begin(), page.end());
  EXPECT_EQ(seen, want);

  // A second conversion after the same output setting appends.
  EXPECT_EQ(call("RunDocProcessingXform", {txt("/")}), 0);
  EXPECT_EQ(recording_model().recognition_settings.output_mode, 5570);
  // Setting the output again, not the change of format, is what ends appending: the next run is
  // back to mode 5569.
  EXPECT_EQ(call("SetOutputFileParameters", {num(DOC_PROC_OUTPUT_FORMAT_RTF), txt(folder_ + "/o"), num(1)}), 0);
  EXPECT_EQ(call("RunDocProcessingXform", {txt("/")}), 0);
  EXPECT_EQ(recording_model().recognition_settings.output_mode, 5569);
  EXPECT_EQ(recording_model().recognition_settings.output_format_code, 29);
}

TEST_F(Conversion, RefusalsTouchNothing) {
  // Longer than DPE_PATH_MAX whatever the temporary folder is called, because the last part alone
  // has that many characters.
  const std::string too_long = folder_ + "/" + std::string(qa::DPE_PATH_MAX, 'p');
  EXPECT_EQ(call("RunDocProcessingXform", {txt("/")}), 4);  // before any input
  EXPECT_EQ(call("SetInputFileParameters", {num(0), txt(folder_ + "/missing.tif"), num(0)}), 4);
  // The refused file name was not kept, so the object still has no input and the run answers 4 as
  // before.
  EXPECT_EQ(call("RunDocProcessingXform", {txt("/")}), 4);
  EXPECT_EQ(call("SetInputFileParameters", {num(0), txt(too_long), num(0)}), 4);
  EXPECT_EQ(call("SetInputFileParameters", {num(0), txt(""), num(0)}), 4);
  EXPECT_EQ(call("SetOutputFileParameters", {num(0), txt(too_long), num(0)}), 9);
  // Not even "close windows" is recorded, so these refusals come before the bracket is entered.
  EXPECT_TRUE(recording_model().calls.empty());
  const struct {
    // 2 means a layout that is out of range or does not go with the format, 3 a format that cannot
    // be converted. The rows for 3 use Body, which TXT accepts, so the layout is not the cause.
    int32_t format, layout, answer;
  } cases[] = {
      {DOC_PROC_OUTPUT_FORMAT_HTM, DOC_PROC_LayoutMode_Frame, 2},
      {DOC_PROC_OUTPUT_FORMAT_TXT, DOC_PROC_LayoutMode_Flow, 2},
      {DOC_PROC_OUTPUT_FORMAT_RTF, DOC_PROC_LayoutMode_TrueLayout, 2},
      {DOC_PROC_OUTPUT_FORMAT_RTF, -1, 2},
      {DOC_PROC_OUTPUT_FORMAT_PDF, DOC_PROC_LayoutMode_Body, 3},
      {DOC_PROC_OUTPUT_FORMAT_QVPDF, DOC_PROC_LayoutMode_Body, 3},
      {77, DOC_PROC_LayoutMode_Body, 3},
  };
  for (const auto &c : cases) {
    parameters(c.format, c.layout);
    recording_model().calls.clear();
    EXPECT_EQ(call("RunDocProcessingXform", {txt("/")}), c.answer) << c.format << " " << c.layout;
    EXPECT_TRUE(recording_model().calls.empty()) << joined(recording_model().calls);
  }
  // A conversion asked for while one runs would overwrite the first one's saved settings.
  parameters(DOC_PROC_OUTPUT_FORMAT_HTM, DOC_PROC_LayoutMode_Flow);
  // Set by hand because a run over the recording operations ends before its call returns. It is
  // cleared again so that the last part gets past this check.
  run_state().dpe_run_active = 1;
  EXPECT_EQ(call("RunDocProcessingXform", {txt("/")}), 1);
  run_state().dpe_run_active = 0;
  // An input that cannot be loaded: neither the finish of acquisition nor recognition.
  recording_model().pages_add_result = -1;
  recording_model().calls.clear();
  EXPECT_EQ(call("RunDocProcessingXform", {txt("/")}), 0);
  EXPECT_EQ(joined(recording_model().calls).find("send"), std::string::npos);
}

TEST(Idpe, SmallMembers) {
  reset_recording_model();
  qa::DpeObject o;
  qa::ProgressSink none;
  EXPECT_EQ(qa::idpe_call(o, idpe("test_inc"), {num(41)}, none).value, 42);
  // The expected wrap cannot come from a plain int32_t addition, since signed overflow is
  // undefined in C++.
  EXPECT_EQ(qa::idpe_call(o, idpe("test_inc"), {num(INT32_MAX)}, none).value, INT32_MIN);
  EXPECT_EQ(qa::idpe_call(o, idpe("GetBuildNumber"), {}, none).value, 2104);
  EXPECT_EQ(qa::idpe2_call(0, {num(1)}).value, 4);
  qa::idpe_call(o, idpe("ShowUI"), {num(0)}, none);
  // Only ShowUI left calls. The members used before it answer without entering the bracket.
  EXPECT_EQ(joined(recording_model().calls), "close windows; minimise");
  EXPECT_FALSE(qa::idpe_call(o, idpe("test_inc"), {}, none).has_value);  // wrong arity
}

// Each member table lists the interface file's methods in the same order with the same types.
TEST(MemberTables, FollowTheInterfaceFile) {
  const std::string xml = quillora_lib_xml;
  const struct {
    const char *interface;
    const qa::Member *members;
    int count;
  } tables[] = {{"QUILLORALib.Idde", qa::idde_members, qa::IDDE_MEMBERS},
                {"QUILLORALib.Idpe", qa::idpe_members, qa::IDPE_MEMBERS},
                {"QUILLORALib.Idpe2", qa::idpe2_members, qa::IDPE2_MEMBERS}};
  for (const auto &t : tables) {
    size_t from = xml.find("<interface name=\"" + std::string(t.interface) + "\">");
    // Has to stop the test, because substr throws when it starts at npos.
    ASSERT_NE(from, std::string::npos) << t.interface;
    // Cut at this interface's end tag, or the methods of the interfaces after it would be counted
    // too.
    std::string body = xml.substr(from, xml.find("</interface>", from) - from);
    // "[^]" also matches line breaks, which "." does not, and the lazy "*?" stops at the first end
    // tag instead of running on to the last method.
    std::regex method("<method name=\"([A-Za-z_0-9]+)\">([^]*?)</method>");
    std::regex arg("type=\"([a-z])\" direction=\"(in|out)\"");
    std::regex dispid("DispId\" value=\"([0-9]+)\"");
    int index = 0;
    for (auto m = std::sregex_iterator(body.begin(), body.end(), method); m != std::sregex_iterator();
         ++m, ++index) {
      ASSERT_LT(index, t.count) << t.interface;
      // A named string, because the iterators and the smatch below point into it and would dangle
      // over a temporary.
      const std::string inner = (*m)[2];
      std::string in, out;
      for (auto a = std::sregex_iterator(inner.begin(), inner.end(), arg); a != std::sregex_iterator(); ++a) {
        ((*a)[2] == "in" ? in : out) += (*a)[1];
      }
      std::smatch id;
      ASSERT_TRUE(std::regex_search(inner, id, dispid));
      // DispIds count from 1 and table positions from 0, so the first method must carry 1.
      EXPECT_EQ(std::stoi(id[1]), index + 1) << (*m)[1];
      EXPECT_EQ((*m)[1], t.members[index].name);
      EXPECT_EQ(in, t.members[index].in) << (*m)[1];
      EXPECT_EQ(out, t.members[index].out) << (*m)[1];
    }
    // Catches table rows that have no method in the interface. The ASSERT_LT in the loop catches
    // the opposite case before it reads past the table.
    EXPECT_EQ(index, t.count) << t.interface;
  }
}

}  // namespace
