// ocrdata_load_bench: processor time (user and system) of loading a script's recognition data in a
// fresh process, as every run of the program does, followed by one read of every shape's rows and
// second plane (what a page that compares with every shape reads). Each measurement runs in a child process of its own,
// so that page faults and first touches count as they do at a program's start.
//
//   ocrdata_load_bench [NAME [RUNS]]      (default LATIN, 15 runs a form)
//
// Forms: "image", the library's decoded image (ocrdata_load as the engine calls it); "decoded",
// the resource decoded, with its image set aside (an image that does not apply: the bytes are
// still read and hashed once, as the library does before decoding). Prints the median and the
// lowest of each form in milliseconds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/ocr_data.h"

namespace {

double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// One measurement in this process: the milliseconds, or a negative value when the set did not load.
double measure(const char *name, bool decoded) {
  if (decoded) {
    static const unsigned char kNoImage[1] = {0};
    resource_register("OCRIMAGE", name, kNoImage, sizeof kNoImage);
  }
  const double start = cpu_ms();
  OcrData *set = ocrdata_load(name, host_open, host_close, host_read);
  if (set == nullptr || ocrdata_lock(set) != 0) return -1;
  // Every shape's rows and second plane read once, as a page that compares with every shape reads them.
  uint32_t sum = 0;
  for (int g = 0; g < ocrdata_group_count(set); ++g) {
    GroupData *d = ocrdata_group(set, g)->data;
    group_shapes_ready(d);
    for (int i = 0; i < group_shape_count(d); ++i) {
      const uint32_t *rows = shape_rows(group_shape(d, i));
      for (int r = 0; r < 2 * d->height; ++r) sum += rows[r];
    }
  }
  const double used = cpu_ms() - start;
  if (sum == 1) std::fprintf(stderr, " ");  // keeps the reads
  ocrdata_unlock(set);
  return used;
}

double in_child(const char *name, bool decoded) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double ms = measure(name, decoded);
    if (write(fds[1], &ms, sizeof ms) != sizeof ms) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double ms = -1;
  if (pid < 0 || read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return ms;
}

}  // namespace

int main(int argc, char **argv) {
  const char *name = argc > 1 ? argv[1] : "LATIN";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  if (resource_find("OCR", name) == nullptr) {
    std::fprintf(stderr, "ocrdata_load_bench: no resource %s\n", name);
    return 1;
  }
  std::vector<double> times[2];
  for (int r = 0; r < runs; ++r) {
    for (int form = 0; form < 2; ++form) {  // the forms take turns, so that a busy machine slows both
      const double ms = in_child(name, form == 1);
      if (ms < 0) {
        std::fprintf(stderr, "ocrdata_load_bench: %s did not load\n", name);
        return 1;
      }
      times[form].push_back(ms);
    }
  }
  const char *forms[2] = {"image", "decoded"};
  for (int form = 0; form < 2; ++form) {
    std::vector<double> &t = times[form];
    std::sort(t.begin(), t.end());
    std::printf("%s %-8s median %7.2f ms  lowest %7.2f ms  (%d runs: load, then every shape read once)\n", name,
                forms[form], t[t.size() / 2], t.front(), runs);
  }
  return 0;
}
