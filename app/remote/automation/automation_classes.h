/*
 * automation_classes.h: the members of the automation classes dde, dpe and dpe2, apart from the
 * bus that carries them (toolkit-free; the program's operations come through the remote
 * operations table).
 *
 *   Argument, Answer          one call's arguments (a number or a text each) and its answer
 *   Member                    a member's name and its argument and answer types ("i", "s", "o",
 *                             "n": D-Bus type letters), in dispatch-identifier order
 *   idde_members, idpe_members, idpe2_members
 *                             the three member tables (sizes IDDE_MEMBERS, IDPE_MEMBERS, 1)
 *   find_member               a member's index by name; -1 when unknown
 *   idde_call, idpe2_call     carry out one member of the stateless classes
 *   DpeObject                 one dpe instance's parameters, paths and run count
 *   ProgressSink              where a conversion's progress reports go (the client's callback)
 *   idpe_call                 carry out one member on a dpe instance
 *   PhaseTable, dpe_build_phase_table, dpe_progress_value
 *                             the conversion's phase weights and the percentage a report carries
 *   DPE_PATH_MAX              longest input or output path a dpe instance accepts (note 2)
 *   IDDE_NAME_MAX             longest name an Idde member accepts (140)
 *
 * Notes
 *  1. Every dde member but string_command runs between automation_call_begin and _end: the
 *     busy depth is raised (a nested call must not clear it for the outer one), the modeless
 *     windows and the OCR wizard are closed. The dpe members raise nothing, except the
 *     conversion, whose questions nobody could answer while its client waits.
 *  2. Names are refused, never cut. A dpe path must fit the settings' file name fields (143
 *     bytes), into which the conversion copies it: a longer input path answers 4, a longer
 *     output path 9, and nothing is stored. An Idde name over 140 characters, and "" (what a
 *     client without a name sends), changes nothing; "" for loadconfig loads the default settings.
 *  3. The conversion refuses an unusable format or layout mode (3, 2) before it acquires or
 *     writes anything, and a conversion asked for while one runs (from a nested event loop)
 *     answers 1: it would overwrite the saved settings of the first.
 *  4. Progress: v = weight × percent / 100 + start, scaled to the total, at most 100, truncating
 *     toward zero; worked in 64 bits, so that a phase reporting an absurd percentage cannot
 *     overflow into a small or negative value.
 */
#ifndef QUILLORA_APP_REMOTE_AUTOMATION_AUTOMATION_CLASSES_H
#define QUILLORA_APP_REMOTE_AUTOMATION_AUTOMATION_CLASSES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "app/document/settings/settings_record.h"

namespace quillora::automation {

enum { IDDE_MEMBERS = 30, IDPE_MEMBERS = 7, IDPE2_MEMBERS = 1 };
enum { DPE_PATH_MAX = SETTINGS_PATH_CHARS - 1, IDDE_NAME_MAX = 140 };

struct Argument {
  int32_t number = 0;
  std::string text;  // "s" and "o" arguments
};

struct Answer {
  bool has_value = false;  // the member answers a value ("i" or "n")
  int32_t value = 0;
};

struct Member {
  const char *name;
  const char *in;   // argument types, in order
  const char *out;  // "" or the one answer's type
};

extern const Member idde_members[IDDE_MEMBERS];
extern const Member idpe_members[IDPE_MEMBERS];
extern const Member idpe2_members[IDPE2_MEMBERS];
int find_member(const Member *members, int count, const char *name);

Answer idde_call(int member, const std::vector<Argument> &arguments);
Answer idpe2_call(int member, const std::vector<Argument> &arguments);

struct DpeObject {
  SettingsRecord saved{};
  int32_t page_rotation = 0, auto_page_deskew = 0, page_decomposition = 0, region_selection = 0;
  uint16_t ocr_language = 0;
  int32_t text_direction = 0, merge_lines = 0, photo_resolution = 0;
  int16_t photo_bit_depth = 0;
  int32_t text_bitmap_resolution = 0;
  int16_t text_bitmap_bit_depth = 0;
  std::string input_path;
  int32_t input_format = 0;
  std::string output_path;
  int32_t more_images = 0, output_format = 0, layout_mode = 0;
  int32_t run_count = 0;
};

/* Sends one report to the client; a conversion without a callback has none. */
struct ProgressSink {
  void (*report)(void *context, int phase, int percent) = nullptr;
  void *context = nullptr;
};

/* The callback argument of RunDocProcessingXform is arguments[0].text; the bus layer turns it into
 * the sink ("/" is none). */
Answer idpe_call(DpeObject &object, int member, const std::vector<Argument> &arguments,
                 const ProgressSink &sink);

enum { PHASES = 9 };
struct PhaseTable {
  int32_t weight[PHASES] = {}, start[PHASES] = {};
  int32_t total = 0, phase = 0, percent = 0;
};
void dpe_build_phase_table(PhaseTable *table, int32_t auto_page_deskew, int32_t text_direction);
int32_t dpe_progress_value(const PhaseTable &table, int32_t phase, int32_t percent);

}  // namespace quillora::automation

#endif
