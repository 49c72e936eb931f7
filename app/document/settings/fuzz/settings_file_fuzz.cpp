// Fuzz target (libFuzzer): settings files of any content are read. A file that is refused must
// leave the record as it was; a file that is read must leave every text field ending inside its
// field and a colour mode the program knows. Nothing may read or write outside a buffer.
// Run with -close_fd_mask=2: the reader reports emptied names on standard error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "app/document/settings/settings.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"

namespace {

int quiet_box(PlatformWindow *, const char *, const char *, uint32_t) { return IDOK; }

const std::string &scratch_path() {
  static const std::string path = [] {
    char tmpl[] = "/dev/shm/settings-file-fuzz-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    setenv("QUILLORA_PROFILE", (std::string(tmpl) + ".ini").c_str(), 1);
    setenv("QUILLORA_SOFFICE", "none", 1);
    set_message_box_handler(quiet_box);
    // A long program folder makes the "xxxxx" expansion reach the end of its field.
    set_program_folder("/opt/a-rather-long-installation-folder/of-the-program/for-the-fuzzer/");
    return std::string(tmpl);
  }();
  return path;
}

bool ends_inside(const char *field, size_t size) { return memchr(field, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = scratch_path();
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  SettingsRecord record;
  memset(&record, 0xA5, sizeof record);
  SettingsRecord before = record;
  if (read_settings_file(&record, path.c_str()) != 0) {
    if (memcmp(&record, &before, sizeof record) != 0) abort();
    return 0;
  }
  if (!ends_inside(record.scanner_module, sizeof record.scanner_module) ||
      !ends_inside(record.input_file, sizeof record.input_file) ||
      !ends_inside(record.output_file, sizeof record.output_file) ||
      !ends_inside(record.layout_file, sizeof record.layout_file) ||
      !ends_inside(record.dictionary_file, sizeof record.dictionary_file))
    abort();
  if (record.colour_mode != 0 && record.colour_mode != 2 && record.colour_mode != 3) abort();
  if (size >= SETTINGS_FILE_SIZE && record.scan_resolution != static_cast<int32_t>(data[22] | data[23] << 8 | data[24] << 16 | static_cast<uint32_t>(data[25]) << 24))
    abort();  // the fields are taken as they stand
  return 0;
}
