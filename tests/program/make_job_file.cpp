// make_job_file: writes the settings file of an unattended run (a "job"), the default settings
// with the options given.
//
//   make_job_file JOB.vbt [--output PATH] [--format CODE] [--language N] [--append]
//                 [--input PATH] [--magic N] [--scanner MODULE,DEVICE] [--feeder]
//                 [--resolution DPI]
//   make_job_file --languages
//
// --scanner makes the scanner the input source and names it to this computer's profile
// ("Scanner32"), which is where a run takes its scanner from; --feeder scans from the feeder.
// --languages prints the recognition languages the engine reads itself, one a line:
// "<number>\t<three-letter code>\t<English name>".
// --magic writes another first word (a damaged job file, for the tests). Exit 0 when written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/foundation/languages.h"
#include "app/foundation/texts.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: make_job_file JOB.vbt [--output PATH] [--format CODE] [--language N] [--append]\n"
          "                     [--input PATH] [--magic N] [--scanner MODULE,DEVICE]\n"
          "                     [--feeder] [--resolution DPI]\n");
  return 2;
}

bool copy_field(char *field, size_t capacity, const char *value) {
  if (strlen(value) >= capacity) {
    fprintf(stderr, "make_job_file: %s is longer than %zu bytes\n", value, capacity - 1);
    return false;
  }
  snprintf(field, capacity, "%s", value);
  return true;
}

}  // namespace

int list_languages() {
  for (int language = 1; language <= LANGUAGE_MAX; ++language) {
    const char *code = language_code(language);
    if (code == nullptr || language_engine_path(language) != 0) continue;
    char name[128];
    if (load_text(0, language_display_text(language), name, sizeof name) == nullptr) continue;
    printf("%d\t%s\t%s\n", language, code, name);
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "--languages") == 0) return list_languages();
  if (argc < 2 || argv[1][0] == '-') return usage();
  const char *job = argv[1];
  SettingsRecord record;
  default_settings(&record);
  record.output_mode = 5569;
  int magic = -1;
  bool scanner = false;
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--append") {
      record.output_mode = 5570;
      continue;
    }
    if (option == "--feeder") {
      record.use_feeder = 1;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char *value = argv[++i];
    if (option == "--output") {
      if (!copy_field(record.output_file, sizeof record.output_file, value)) return 1;
    } else if (option == "--input") {
      if (!copy_field(record.input_file, sizeof record.input_file, value)) return 1;
      record.input_source = 5570;
    } else if (option == "--format") {
      record.output_format_code = atoi(value);
    } else if (option == "--language") {
      record.language = atoi(value);
    } else if (option == "--scanner") {
      const char *comma = strchr(value, ',');
      if (comma == nullptr || static_cast<size_t>(comma - value) >= sizeof record.scanner_module) {
        return usage();
      }
      memset(record.scanner_module, 0, sizeof record.scanner_module);
      memcpy(record.scanner_module, value, static_cast<size_t>(comma - value));
      record.scanner_device = atoi(comma + 1);
      record.input_source = 5569;
      scanner = true;
    } else if (option == "--resolution") {
      record.scan_resolution = atoi(value);
    } else if (option == "--magic") {
      magic = atoi(value);
    } else {
      return usage();
    }
  }
  if (scanner) write_scanner_settings(&record);
  if (save_boot_file(job, &record) != 0) {
    fprintf(stderr, "make_job_file: cannot write %s\n", job);
    return 1;
  }
  if (magic >= 0) {  // overwrite the first word
    FILE *f = fopen(job, "r+b");
    if (f == nullptr) return 1;
    unsigned char word[2] = {static_cast<unsigned char>(magic & 0xFF),
                             static_cast<unsigned char>((magic >> 8) & 0xFF)};
    fwrite(word, 1, 2, f);
    fclose(f);
  }
  return 0;
}
