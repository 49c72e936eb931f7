// Fuzz target: the automation members as a client calls them, over recording operations. The
// first byte chooses the class (dde, dpe, dpe2) and the member; then each argument the member
// takes is read from the input: a number as four bytes, a text as a length byte and that many
// bytes. A dpe instance lives across the calls of one input, so conversions run on parameters
// set by earlier calls; an input file name is made to exist when its first byte is '!'.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/foundation/run_state.h"
#include "app/remote/automation/automation_classes.h"
#include "app/remote/tests/recording_operations.h"
#include "tests/support/fuzz_input.h"

namespace qa = quillora::automation;

namespace {

struct Reader {
  const uint8_t *data;
  size_t size;
  bool number(int32_t *out) {
    if (size < 4) return false;
    uint32_t v;
    memcpy(&v, data, 4);
    *out = static_cast<int32_t>(v);
    data += 4;
    size -= 4;
    return true;
  }
  bool text(std::string *out) {
    if (size < 1) return false;
    size_t n = data[0];
    if (n > size - 1) n = size - 1;
    out->assign(reinterpret_cast<const char *>(data + 1), n);
    data += 1 + n;
    size -= 1 + n;
    return true;
  }
};

void report(void *, int phase, int percent) {
  if (phase < 0 || phase > 8 || percent < -100 || percent > 100) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  recording_model().keep_calls = false;
  reset_recording_model();
  RecordingModel &m = recording_model();
  m.page_count = 2;
  m.windows = 1;
  m.recognition_percents = {0, 50, 1000, -5};
  const SettingsRecord user = m.settings;
  qa::DpeObject object;
  qa::ProgressSink sink;
  sink.report = report;
  Reader in{data, size};
  int calls = 0;
  while (in.size > 0 && calls++ < 16) {
    const uint8_t choice = in.data[0];
    ++in.data;
    --in.size;
    const int cls = choice % 3;
    const qa::Member *members = cls == 0 ? qa::idde_members : cls == 1 ? qa::idpe_members : qa::idpe2_members;
    const int count = cls == 0 ? qa::IDDE_MEMBERS : cls == 1 ? qa::IDPE_MEMBERS : qa::IDPE2_MEMBERS;
    const int member = (choice / 3) % count;
    if (cls == 0 && member == 7) continue;  // ocr waits for a run the model does not start
    std::vector<qa::Argument> args;
    bool complete = true;
    for (const char *t = members[member].in; *t != '\0' && complete; ++t) {
      qa::Argument a;
      complete = *t == 'i' ? in.number(&a.number) : in.text(&a.text);
      if (complete && *t == 's' && !a.text.empty() && a.text[0] == '!') {
        a.text = quillora_test::fuzz_input_file("automation-input", nullptr, 0);
      }
      args.push_back(a);
    }
    if (!complete) break;
    qa::Answer answer = cls == 0   ? qa::idde_call(member, args)
                        : cls == 1 ? qa::idpe_call(object, member, args, sink)
                                   : qa::idpe2_call(member, args);
    if (answer.has_value != (members[member].out[0] != '\0')) abort();
    if (run_state().automation_busy != 0 || run_state().dpe_run_active != 0) abort();
    if (cls == 1 && member == 2 && answer.value != 0 && answer.value != 1 && answer.value != 2 &&
        answer.value != 3 && answer.value != 4) {
      abort();
    }
    const SettingsRecord &s = m.settings;
    for (const char *field : {s.input_file, s.output_file, s.layout_file, s.dictionary_file}) {
      if (strnlen(field, SETTINGS_PATH_CHARS) >= SETTINGS_PATH_CHARS) abort();
    }
    if (object.input_path.size() > qa::DPE_PATH_MAX || object.output_path.size() > qa::DPE_PATH_MAX) abort();
  }
  (void)user;
  return 0;
}
