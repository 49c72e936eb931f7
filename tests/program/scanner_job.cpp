// scanner_job: makes a job (a settings file written by scripts/make-job.sh) take its pages from a
// scanner, for the tests of unattended scanner runs. The remote commands that make jobs have no
// word for the input source, the feeder or the scan resolution, so they are set here.
//
//   scanner_job JOB.vbt MODULE,DEVICE [--feeder] [--resolution DPI]
//
// The scanner is named to this computer's profile ("Scanner32"), which is where a run takes its
// scanner from; the job's input source becomes the scanner. Exit 0 when written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"

namespace {

int usage() {
  fprintf(stderr, "usage: scanner_job JOB.vbt MODULE,DEVICE [--feeder] [--resolution DPI]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 || argv[1][0] == '-') return usage();
  const char *job = argv[1];
  SettingsRecord record;
  default_settings(&record);
  if (read_settings_file(&record, job) < 0) {
    fprintf(stderr, "scanner_job: %s is no settings file\n", job);
    return 1;
  }
  const char *scanner = argv[2];
  const char *comma = strchr(scanner, ',');
  if (comma == nullptr || comma == scanner || static_cast<size_t>(comma - scanner) >= sizeof record.scanner_module)
    return usage();
  memset(record.scanner_module, 0, sizeof record.scanner_module);
  memcpy(record.scanner_module, scanner, static_cast<size_t>(comma - scanner));
  record.scanner_device = atoi(comma + 1);
  record.input_source = 5569;  // the scanner
  for (int i = 3; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--feeder") {
      record.use_feeder = 1;
    } else if (option == "--resolution" && i + 1 < argc) {
      record.scan_resolution = atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  write_scanner_settings(&record);
  if (save_boot_file(job, &record) != 0) {
    fprintf(stderr, "scanner_job: cannot write %s\n", job);
    return 1;
  }
  return 0;
}
