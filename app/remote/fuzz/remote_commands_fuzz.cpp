// Fuzz target: the remote-control readers. The first byte chooses the reader: even, the rest is
// a command text (up to 131 bytes, as an execute carries it) for the command interpreter over
// recording operations; odd, the rest is a byte stream for the socket's frame reader, fed in
// chunks whose sizes the second byte sets.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/foundation/run_state.h"
#include "app/remote/command_interpreter.h"
#include "app/remote/remote_control.h"
#include "app/remote/tests/recording_operations.h"
#include "platform/dde/dde_frames.h"

namespace {

void interpret(const uint8_t *data, size_t size) {
  char text[REMOTE_TEXT_MAX + 1] = {};
  memcpy(text, data, size < REMOTE_TEXT_MAX ? size : REMOTE_TEXT_MAX);
  recording_model().keep_calls = false;
  reset_recording_model();
  RecordingModel &m = recording_model();
  m.page_count = 3;
  m.current_page = 0;
  m.windows = 1;
  uint32_t answer = command_interpreter(text);
  if (answer != REMOTE_DONE && answer != REMOTE_NOT_DONE && answer != REMOTE_REFUSED) abort();
  if (run_state().automation_busy != 0) abort();
  // Every stored path is terminated inside its field.
  const SettingsRecord &s = m.settings;
  for (const char *field : {s.input_file, s.output_file, s.layout_file, s.dictionary_file}) {
    if (strnlen(field, SETTINGS_PATH_CHARS) > REMOTE_PATH_MAX) abort();
  }
}

void read_frames(const uint8_t *data, size_t size) {
  if (size == 0) return;
  size_t chunk = 1 + data[0] % 17;
  ++data;
  --size;
  quillora::dde::DdeFrameReader reader("CXPRW");
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = size - at < chunk ? size - at : chunk;
    reader.feed(reinterpret_cast<const char *>(data + at), n);
    quillora::dde::DdeFrame frame;
    quillora::dde::DdeFrameReader::Result result;
    while ((result = reader.next(&frame)) == quillora::dde::DdeFrameReader::Result::frame) {
      if (frame.payload.size() >= quillora::dde::DDE_FRAME_MAX) abort();
      if (strchr("CXPRW", frame.type) == nullptr) abort();
    }
    if (reader.pending() > quillora::dde::DDE_FRAME_MAX + 4 + chunk) abort();
    if (result == quillora::dde::DdeFrameReader::Result::bad) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 70000) return 0;
  if (data[0] % 2 == 0) {
    interpret(data + 1, size - 1);
  } else {
    read_frames(data + 1, size - 1);
  }
  return 0;
}
