// Shared set-up of the zone set's fuzz targets: message boxes answered quietly, a private
// profile, a fresh zone set with the default types, and scratch file names in one folder.
#ifndef QUILLORA_APP_DOCUMENT_ZONES_FUZZ_FUZZ_SUPPORT_H
#define QUILLORA_APP_DOCUMENT_ZONES_FUZZ_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "app/document/zones/zone_set.h"
#include "app/foundation/message_box.h"

namespace zones_fuzz {

inline int quiet_box(PlatformWindow *, const char *, const char *, uint32_t) { return IDOK; }

// The scratch folder, made once with the rest of the set-up.
inline const std::string &scratch_folder() {
  static const std::string folder = [] {
    // In memory where there is a memory file system: every input is written and read twice.
    char tmpl[] = "/dev/shm/zones-fuzz-XXXXXX";
    if (access("/dev/shm", W_OK) != 0) std::memcpy(tmpl, "/tmp/zones-fuzz-XXXXXX", sizeof "/tmp/zones-fuzz-XXXXXX");
    const char *made = mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    setenv("QUILLORA_PROFILE", (std::string(made) + "/win.ini").c_str(), 1);
    set_message_box_handler(quiet_box);
    if (reset_zones() != 0) std::abort();
    return std::string(made);
  }();
  return folder;
}

inline bool write_bytes(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// A finding: the property named did not hold.
[[noreturn]] inline void finding(const char *what) {
  std::fprintf(stderr, "zone set fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace zones_fuzz

#endif
