/*
 * automation_classes.cpp: the members of dde, dpe and dpe2 (notes in automation_classes.h).
 *
 *   the member tables          names and types, as QUILLORALib.xml lists them
 *   automation_call_begin, automation_call_end
 *   the Idde members           one function each, in the table kIddeRun
 *   dpe_build_phase_table, dpe_progress_value, the reporters bound while a conversion runs
 *   run_conversion             RunDocProcessingXform (steps below)
 *   idpe_call, idpe2_call
 *
 * run_conversion:
 *  1. No input path: 4. A conversion already running: 1 (note 3 of the header).
 *  2. The output format code from the output format and layout mode; an unusable one answers 3
 *     (format) or 2 (layout mode) before anything is touched.
 *  3. Phase table; the client's sink bound; error code 0; busy depth raised.
 *  4. Enter the run: the modeless windows and the wizard closed, the user's settings saved, the
 *     run flag set, the settings reset to the defaults.
 *  5. Current page = last; the run's settings (language, rotation, page analysis, deskew, merge
 *     lines, no indent, no learning, automatic pitch and font, file input and the paths).
 *  6. The document cleared; the input's pages added; the acquisition finished unless aborted.
 *  7. New dictionary; new output for the first run after the output was set, then append.
 *  8. Recognition (which writes and delivers the output) unless aborted.
 *  9. Run count + 1; the document cleared; the sink unbound, the user's settings back, the run
 *     flag and the busy depth down; the answer is the first recorded error.
 */
#include "app/remote/automation/automation_classes.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "app/foundation/run_state.h"
#include "app/remote/command_interpreter.h"
#include "app/remote/remote_control.h"
#include "quillora_automation.h"

namespace quillora::automation {

// A member's position here is its number: idde_call checks the argument count against the length
// of the first type string, then runs the entry of kIddeRun at the same index. Adding, removing or
// moving a row therefore means the same change in kIddeRun, and string_command has to stay at 0,
// where idde_call treats it apart.
const Member idde_members[IDDE_MEMBERS] = {
    {"string_command", "s", "i"}, {"end_application", "", ""}, {"new_document", "", ""},
    {"goto_page", "i", "i"},      {"DotMatrix", "i", ""},       {"pitch", "i", ""},
    {"do_zones", "", ""},         {"ocr", "", "i"},             {"minimize", "", ""},
    {"rotate90", "", ""},         {"rotate180", "", ""},        {"rotate270", "", ""},
    {"restore", "", ""},          {"language_ocr", "i", ""},    {"language_menu", "i", ""},
    {"fmtgraph", "i", ""},        {"fmttext", "iii", ""},       {"output", "si", ""},
    {"do_deskew", "", ""},        {"auto_orientation", "i", ""}, {"page_deskew", "i", ""},
    {"qfactor_jpeg", "i", ""},    {"saveimg_current", "si", "i"}, {"loadconfig", "s", ""},
    {"saveconfig", "s", ""},      {"savewdw", "s", ""},         {"input", "s", ""},
    {"includegraphics", "i", ""}, {"interlearn", "i", ""},      {"number_of_pages", "", "n"},
};

// The positions are the case numbers of the switch in idpe_call, and the length of the first type
// string is the argument count it insists on: the eleven letters of SetProcessingParameters are
// its a[0] to a[10].
const Member idpe_members[IDPE_MEMBERS] = {
    {"test_inc", "i", "i"},
    {"SetProcessingParameters", "iiiiiiiiiii", "i"},
    {"RunDocProcessingXform", "o", "i"},
    {"SetInputFileParameters", "isi", "i"},
    {"SetOutputFileParameters", "isi", "i"},
    {"ShowUI", "i", ""},
    {"GetBuildNumber", "", "i"},
};

const Member idpe2_members[IDPE2_MEMBERS] = {{"mth_inc2", "i", "i"}};

// Exact, case-sensitive search that answers the first match's index, or -1 for an unknown name or
// a null table or name. The index is the member number the call functions expect.
int find_member(const Member *members, int count, const char *name) {
  if (members == nullptr || name == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    if (strcmp(members[i].name, name) == 0) return i;
  }
  return -1;
}

namespace {


// Dereferences without a test; idde_call and idpe_call turn away calls while remote_operations()
// is null, so a new entry point needs the same test before it reaches this.
const RemoteOperations &ops() { return *remote_operations(); }
// The live record, not a copy: whatever a member assigns through it is in force at once.
SettingsRecord &settings() { return *ops().settings(); }

// Members with an answer type reply through value, the others through none; none also serves a
// call refused for its number or argument count.
Answer value(int32_t v) { return Answer{true, v}; }
Answer none() { return Answer{}; }

/* Header note 1 */
void automation_call_begin() {
  // Raises the busy state before the windows are closed; automation_call_end must follow on every
  // path.
  automation_enter();
  ops().close_windows();
}

void automation_call_end() { automation_leave(); }

/* Header note 2: a usable Idde name, or none. */
bool usable_name(const std::string &name) {
  // A name with a zero character inside is refused because the operations take C strings and would
  // silently see only the part before it.
  return !name.empty() && name.size() <= IDDE_NAME_MAX && name.find('\0') == std::string::npos;
}

/* A full path into a settings name field; false (nothing stored) when it cannot be made. */
bool store_full_path(const std::string &name, char *field) {
  // The path is built in a local buffer first, so a failure leaves field as it was. The field must
  // have room for SETTINGS_PATH_CHARS characters.
  if (!usable_name(name)) return false;
  char full[REMOTE_PATH_MAX + 1];
  if (full_path_of(name.c_str(), name.size(), full, sizeof full) != 0) return false;
  snprintf(field, SETTINGS_PATH_CHARS, "%s", full);
  return true;
}

using Args = std::vector<Argument>;

Answer string_command(const Args &a) {
  if (a[0].text.find('\0') != std::string::npos) return value(REMOTE_NOT_DONE);
  return value(static_cast<int32_t>(command_interpreter(a[0].text.c_str())));
}

Answer end_application(const Args &) {
  // Set before the close is posted, so that the flag is already up when the request is handled.
  run_state().user_may_close = 1;
  ops().post_close();
  return none();
}

Answer send_only(int command) {
  ops().send_command(command, 0);
  return none();
}

Answer new_document(const Args &) { return send_only(SEND_NEW_DOCUMENT); }
Answer do_zones(const Args &) { return send_only(SEND_ANALYSE_PAGE); }
Answer do_deskew(const Args &) { return send_only(SEND_DESKEW_PAGE); }

Answer goto_page(const Args &a) {
  // Clients count pages from 1. With 3 pages, 3 becomes index 2 and is sent, while 0 and 4 answer
  // -1. The subtraction is done in 64 bits so that the smallest 32-bit number cannot overflow.
  int64_t index = static_cast<int64_t>(a[0].number) - 1;
  if (index < 0 || index >= ops().page_count()) return value(-1);
  ops().send_command(SEND_PAGE_GO, static_cast<intptr_t>(index));
  return value(0);
}

Answer dot_matrix(const Args &a) {
  // Values other than these two send nothing.
  if (a[0].number == DM_On) ops().send_command(SEND_DOT_MATRIX, 0);
  if (a[0].number == DM_Auto) ops().send_command(SEND_AUTOMATIC_FONT, 0);
  return none();
}

Answer pitch(const Args &a) {
  static const int kCommands[] = {SEND_PITCH_AUTO, SEND_PITCH_FIXED, SEND_PITCH_PROPORTIONAL};
  // The argument indexes kCommands directly, so the three Pitch values must stay 0 to 2 in the
  // order of that table; values outside the range are ignored.
  if (a[0].number >= Pitch_Auto && a[0].number <= Pitch_Prop) {
    ops().send_command(kCommands[a[0].number], 0);
  }
  return none();
}

Answer ocr(const Args &) {
  if (run_ocr_and_wait() != 0) return value(-1);  // no windows: nothing was started
  // Read only after the wait, when the run has had its chance to set the flag. A client gets -1
  // both for a run that never started and for an aborted one.
  return value(run_state().run_aborted ? -1 : 0);
}

Answer minimize(const Args &) {
  ops().show_main_window(REMOTE_SHOW_MINIMIZED);
  return none();
}

Answer restore(const Args &) {
  ops().show_main_window(REMOTE_SHOW_RESTORE);
  return none();
}

Answer turn(int command) {
  ops().view_command(command);
  return none();
}
Answer rotate90(const Args &) { return turn(SEND_ROTATE_90); }
Answer rotate180(const Args &) { return turn(SEND_ROTATE_180); }
Answer rotate270(const Args &) { return turn(SEND_ROTATE_270); }

Answer language_ocr(const Args &a) {
  // Zero and negative numbers change nothing. Otherwise the record is changed first, because both
  // calls below work from the settings.
  if (a[0].number > 0) {
    settings().language = a[0].number;
    ops().write_scanner_settings(&settings());
    ops().update_menu_from_settings();
  }
  return none();
}

Answer language_menu(const Args &a) {
  if (a[0].number > 0) ops().set_interface_language(a[0].number);
  return none();
}

Answer fmtgraph(const Args &a) {
  if (a[0].number > 0 && image_format_listed(a[0].number)) settings().graphics_format = a[0].number;
  return none();
}

Answer fmttext(const Args &a) {
  SettingsRecord &s = settings();
  // The format code is stored as given, while the two switches become 0 or 1, with every non-zero
  // number counting as on.
  s.output_format_code = a[0].number;
  s.paragraph_mode = a[1].number != 0 ? 1 : 0;
  s.keep_indentation = a[2].number != 0 ? 1 : 0;
  ops().update_text_format_controls();
  return none();
}

Answer output(const Args &a) {
  char path[SETTINGS_PATH_CHARS];
  // Leaving here keeps the old file, mode and output_name_given, so an unusable name has no
  // partial effect.
  if (!store_full_path(a[0].text, path)) return none();
  SettingsRecord &s = settings();
  memcpy(s.output_file, path, sizeof path);
  // Every number other than New selects CHOICE_SECOND, the append mode in run_conversion.
  s.output_mode = a[1].number == New ? CHOICE_FIRST : CHOICE_SECOND;
  run_state().output_name_given = 1;
  return none();
}

// Only 1 switches on; 2 or -1 switches off, unlike the switches of fmttext. The menu is refreshed
// after the field is set, since it is drawn from the settings.
Answer set_switch(int32_t *field, int32_t on, bool toolbar) {
  *field = on == 1 ? 1 : 0;
  ops().update_menu_from_settings();
  if (toolbar) ops().toolbar_update();
  return none();
}

Answer auto_orientation(const Args &a) {
  return set_switch(&settings().auto_orientation, a[0].number, true);
}
Answer page_deskew(const Args &a) { return set_switch(&settings().deskew, a[0].number, true); }
Answer includegraphics(const Args &a) {
  return set_switch(&settings().include_graphics, a[0].number, false);
}
Answer interlearn(const Args &a) {
  return set_switch(&settings().interactive_learning, a[0].number, false);
}

Answer qfactor_jpeg(const Args &a) {
  // Outside 1 to 10 the earlier quality stays.
  if (a[0].number >= 1 && a[0].number <= 10) settings().jpeg_quality = a[0].number;
  return none();
}

Answer saveimg_current(const Args &a) {
  if (!usable_name(a[0].text)) return value(-1);
  return value(ops().save_image_auto(a[0].text.c_str(), a[1].number));
}

Answer loadconfig(const Args &a) {
  // Tested first because usable_name refuses an empty name, which has a meaning of its own here;
  // saveconfig and savewdw simply ignore one.
  if (a[0].text.empty()) {
    ops().load_boot_file("");  // the default settings file
  } else if (usable_name(a[0].text)) {
    ops().load_boot_file(a[0].text.c_str());
  }
  return none();
}

Answer saveconfig(const Args &a) {
  if (usable_name(a[0].text)) ops().save_boot_file(a[0].text.c_str(), &settings());
  return none();
}

Answer savewdw(const Args &a) {
  if (usable_name(a[0].text)) ops().wdw_write(a[0].text.c_str());
  return none();
}

Answer input(const Args &a) {
  const std::string &name = a[0].text;
  SettingsRecord &s = settings();
  // Only the first seven letters count, in either case, so "Scanner 2" selects the scanner as
  // well. The stored input file is left alone.
  if (name.size() >= 7 && strncasecmp(name.c_str(), "SCANNER", 7) == 0) {
    s.input_source = CHOICE_FIRST;
    if (!ops().scanner_selected()) ops().send_command(SEND_SCANNER_SETTINGS, 0);
    return none();
  }
  char path[SETTINGS_PATH_CHARS];
  if (!store_full_path(name, path)) return none();
  memcpy(s.input_file, path, sizeof path);
  s.input_source = CHOICE_SECOND;
  return none();
}

Answer number_of_pages(const Args &) {
  // Narrowed to 16 bits; counts up to 32767 come through unchanged.
  return value(static_cast<int16_t>(ops().page_count()));
}

using IddeRun = Answer (*)(const Args &);
// All entries have one signature, so two swapped names would still compile and run the wrong
// member. Entry 0 is not called through the table but keeps the other positions in step with
// idde_members.
const IddeRun kIddeRun[IDDE_MEMBERS] = {
    string_command, end_application, new_document, goto_page,    dot_matrix,
    pitch,          do_zones,        ocr,          minimize,     rotate90,
    rotate180,      rotate270,       restore,      language_ocr, language_menu,
    fmtgraph,       fmttext,         output,       do_deskew,    auto_orientation,
    page_deskew,    qfactor_jpeg,    saveimg_current, loadconfig, saveconfig,
    savewdw,        input,           includegraphics, interlearn, number_of_pages,
};

/* ---- the conversion ---- */

PhaseTable g_phases;
// Shared with g_phases by the reporters below, which take no context of their own; this is why
// only one conversion can run at a time. Bound for the length of a run, then emptied.
ProgressSink g_sink;

void report_progress() {
  // A client may convert without listening to progress.
  if (g_sink.report == nullptr) return;
  g_sink.report(g_sink.context, g_phases.phase,
                dpe_progress_value(g_phases, g_phases.phase, g_phases.percent));
}

void set_phase(int phase) {
  // An unknown phase leaves the current one and its percentage standing.
  if (phase < 0 || phase >= PHASES) return;
  g_phases.phase = phase;
  // Without this the last percentage of the phase before would be applied to the new phase's
  // weight, and the progress would jump ahead.
  g_phases.percent = 0;
  report_progress();
}

int report_percent(int percent) {
  g_phases.percent = percent;
  report_progress();
  return 0;  // the client cannot stop the run
}

/* Step 2: the output format code; 0 with *error set when the pair is unusable. */
int32_t format_code(int32_t format, int32_t layout, int32_t *error) {
  struct Row {
    int32_t format, layout, code;
  };
  // Pairs without a row are refused as a layout error: HTM with Frame, for instance, or TXT with
  // anything but Body.
  static const Row kRows[] = {
      {DOC_PROC_OUTPUT_FORMAT_RTF, DOC_PROC_LayoutMode_Body, 30},
      {DOC_PROC_OUTPUT_FORMAT_RTF, DOC_PROC_LayoutMode_Flow, 29},
      {DOC_PROC_OUTPUT_FORMAT_RTF, DOC_PROC_LayoutMode_Frame, 28},
      {DOC_PROC_OUTPUT_FORMAT_HTM, DOC_PROC_LayoutMode_Body, 36},
      {DOC_PROC_OUTPUT_FORMAT_HTM, DOC_PROC_LayoutMode_Flow, 35},
      {DOC_PROC_OUTPUT_FORMAT_TXT, DOC_PROC_LayoutMode_Body, 14},
  };
  // The format is tested on its own first, so that an unknown format is not reported as a bad
  // layout mode.
  if (format != DOC_PROC_OUTPUT_FORMAT_RTF && format != DOC_PROC_OUTPUT_FORMAT_HTM &&
      format != DOC_PROC_OUTPUT_FORMAT_TXT) {
    *error = Error_DOC_PROC_InvalidOutputFileFormat;
    return 0;
  }
  for (const Row &row : kRows) {
    if (row.format == format && row.layout == layout) return row.code;
  }
  *error = Error_DOC_PROC_InvalidLayoutModeForFormat;
  return 0;
}

// Everything that can refuse the run comes before automation_enter, so the early returns have
// nothing to undo. After it there is no return until the end: a failure only sets the aborted
// flag, which skips the work but not the restoring.
int32_t run_conversion(DpeObject &o, const ProgressSink &sink) {
  if (o.input_path.empty()) return Error_DOC_PROC_InvalidInputFilePathAndName;
  if (run_state().dpe_run_active) return Error_DOC_PROC_Others;
  int32_t error = Error_DOC_PROC_None;
  const int32_t code = format_code(o.output_format, o.layout_mode, &error);
  if (error != Error_DOC_PROC_None) return error;

  dpe_build_phase_table(&g_phases, o.auto_page_deskew, o.text_direction);
  g_sink = sink;
  // Bound only once the phase table and the sink are filled, since both reporters read them.
  dpe_bind(set_phase, report_percent);
  run_state().dpe_error_code = 0;
  automation_enter();

  ops().close_windows();
  SettingsRecord &s = settings();
  // Must come before reset_settings, which overwrites the record this copy restores.
  o.saved = s;
  run_state().dpe_run_active = 1;
  ops().reset_settings(&s);

  ops().set_current_page(ops().page_count() - 1);
  set_run_aborted(0);
  s.language = o.ocr_language;
  run_state().dpe_page_rotation = o.page_rotation;
  // The settings hold only whether rotation is automatic; the exact choice travels in the run
  // state above. Page analysis is split the same way.
  s.auto_orientation = o.page_rotation == DOC_PROC_Rotation_Auto ? 1 : 0;
  run_state().dpe_page_decomposition = o.page_decomposition;
  s.page_analysis = o.page_decomposition == DOC_PROC_PageDecomp_Auto ? 1 : 0;
  run_state().dpe_region_selection = o.region_selection;
  ops().document_clear();
  s.deskew = o.auto_page_deskew;
  s.paragraph_mode = o.merge_lines;
  s.keep_indentation = 0;
  s.interactive_learning = 0;
  s.pitch = SEND_PITCH_AUTO;
  s.font_type = 0;
  s.input_source = CHOICE_SECOND;
  snprintf(s.input_file, sizeof s.input_file, "%s", o.input_path.c_str());
  snprintf(s.output_file, sizeof s.output_file, "%s", o.output_path.c_str());

  // A negative answer aborts the run, so neither acquisition nor recognition is sent, but the
  // clean-up still happens.
  if (ops().pages_add(o.input_path.c_str()) < 0) set_run_aborted(1);
  if (!run_state().run_aborted) ops().send_command(SEND_FINISH_ACQUISITION, 0);
  ops().set_current_page(ops().page_count() - 1);
  s.dictionary_mode = CHOICE_FIRST;
  // run_count goes back to 0 when SetOutputFileParameters succeeds. Two runs after one such call
  // use CHOICE_FIRST, then CHOICE_SECOND, so the second adds to the first one's output.
  s.output_mode = o.run_count == 0 ? CHOICE_FIRST : CHOICE_SECOND;
  s.output_format_code = code;
  // The output mode and format code must be in the settings by now, as recognition also writes the
  // output.
  if (!run_state().run_aborted) ops().send_command(SEND_RECOGNIZE, 0);

  o.run_count += 1;
  ops().document_clear();
  dpe_bind(nullptr, nullptr);
  g_sink = ProgressSink{};
  // Drops every settings change made during the run, including those made by the commands it sent.
  settings() = o.saved;
  run_state().dpe_run_active = 0;
  run_state().dpe_page_rotation = 0;
  run_state().dpe_page_decomposition = 0;
  run_state().dpe_region_selection = 0;
  automation_leave();
  return run_state().dpe_error_code;
}

/* Header note 2 */
bool usable_path(const std::string &path) {
  return !path.empty() && path.size() <= DPE_PATH_MAX && path.find('\0') == std::string::npos;
}

}  // namespace

Answer idde_call(int member, const std::vector<Argument> &arguments) {
  if (member < 0 || member >= IDDE_MEMBERS || remote_operations() == nullptr) return none();
  // The member functions index their arguments without checking, so this count is what keeps a[0]
  // to a[2] in range. Only the number of arguments is compared, not their types.
  if (arguments.size() != strlen(idde_members[member].in)) return none();
  if (member == 0) return string_command(arguments);  // the interpreter brackets itself
  automation_call_begin();
  Answer answer = kIddeRun[member](arguments);
  automation_call_end();
  return answer;
}

Answer idpe2_call(int member, const std::vector<Argument> &arguments) {
  if (member != 0 || arguments.size() != 1) return none();
  // Added as unsigned so that large numbers wrap instead of overflowing: 5 gives 8, and 2147483647
  // gives -2147483646.
  return value(static_cast<int32_t>(static_cast<uint32_t>(arguments[0].number) + 3u));
}

// The object carries the parameters from call to call: members 1, 3 and 4 only store them, and
// member 2 uses what is stored at that moment.
Answer idpe_call(DpeObject &o, int member, const std::vector<Argument> &a,
                 const ProgressSink &sink) {
  if (member < 0 || member >= IDPE_MEMBERS || remote_operations() == nullptr) return none();
  if (a.size() != strlen(idpe_members[member].in)) return none();
  switch (member) {
    case 0: return value(static_cast<int32_t>(static_cast<uint32_t>(a[0].number) + 1u));
    case 1:
      o.page_rotation = a[0].number;
      o.auto_page_deskew = a[1].number;
      o.page_decomposition = a[2].number;
      o.region_selection = a[3].number;
      o.ocr_language = static_cast<uint16_t>(a[4].number);
      o.text_direction = a[5].number;
      o.merge_lines = a[6].number;
      o.photo_resolution = a[7].number;
      o.photo_bit_depth = static_cast<int16_t>(a[8].number);
      o.text_bitmap_resolution = a[9].number;
      o.text_bitmap_bit_depth = static_cast<int16_t>(a[10].number);
      return value(Error_DOC_PROC_None);
    case 2: return value(run_conversion(o, sink));
    case 3: {
      o.input_format = a[0].number;
      o.more_images = a[2].number;
      // Cleared before the checks, so that after a refused path the next run answers with the
      // input path error instead of converting the earlier file.
      o.input_path.clear();
      if (!usable_path(a[1].text)) return value(Error_DOC_PROC_InvalidInputFilePathAndName);
      // Tests only that the path exists, not that it can be read.
      if (access(a[1].text.c_str(), F_OK) != 0) return value(Error_DOC_PROC_InvalidInputFilePathAndName);
      o.input_path = a[1].text;
      return value(Error_DOC_PROC_None);
    }
    case 4:
      // Checked before anything is stored, the reverse of the input case: a refused path keeps the
      // earlier output, format and run count.
      if (!usable_path(a[1].text)) return value(Error_DOC_PROC_InvalidOutputFilePathAndName);
      o.run_count = 0;
      o.output_format = a[0].number;
      o.output_path = a[1].text;
      o.layout_mode = a[2].number;
      return value(Error_DOC_PROC_None);
    case 5:
      ops().close_windows();
      ops().show_main_window(a[0].number != 0 ? REMOTE_SHOW_RESTORE : REMOTE_SHOW_MINIMIZED);
      return none();
    default: return value(ops().build_number());
  }
}

/* ---- progress ---- */

void dpe_build_phase_table(PhaseTable *t, int32_t auto_page_deskew, int32_t text_direction) {
  if (t == nullptr) return;
  *t = PhaseTable{};
  // Phases 3 and 4 count only with deskew, 5 only for text direction 0, and 6 for every direction
  // but 1.
  const bool used[PHASES] = {false, true, false, auto_page_deskew != 0, auto_page_deskew != 0,
                             text_direction == 0, text_direction != 1, true, true};
  const int32_t weights[PHASES] = {0, 20, 0, 20, 20, 20, 20, 80, 50};
  for (int phase = 1; phase < PHASES; ++phase) {
    if (phase == 2) continue;  // conversion: weight 0, start 0
    t->weight[phase] = weights[phase];
    // An unused phase still gets a start, but it adds nothing to the total, so the next phase
    // starts at the same point. Without deskew and with direction 0, phases 3, 4 and 5 all start
    // at 20, 6 at 40, 7 at 60 and 8 at 140, and the total is 190.
    t->start[phase] = t->total;
    if (used[phase]) t->total += weights[phase];
  }
}

/* Header note 4 */
int32_t dpe_progress_value(const PhaseTable &t, int32_t phase, int32_t percent) {
  if (phase < 0 || phase >= PHASES) return 0;
  // With that total of 190, phase 7 at 50 percent gives 80 * 50 / 100 + 60 = 100, and then 100 *
  // 100 / 190 = 52. The 64-bit product leaves room for large percentages.
  int64_t v = static_cast<int64_t>(t.weight[phase]) * percent / 100 + t.start[phase];
  // The total is 0 in a table that was never built; the test avoids dividing by it.
  if (t.total != 0) v = v * 100 / t.total;
  // Caps a reported percentage above 100 that would carry the last phase past the end.
  if (v > 100) v = 100;
  return static_cast<int32_t>(v);
}

}  // namespace quillora::automation
