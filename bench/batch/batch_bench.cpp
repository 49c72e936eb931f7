// batch_bench: ten rendered 300-dpi pages through an unattended run of the program and through
// the engine alone, with the time per page of each and the program's share on top.
//
//   batch_bench QUILLORA DATA_FOLDER [WORK_FOLDER]
//
// The pages (English print, DejaVu Serif 11 points) go into one ten-page G4 TIFF; the program
// reads it with "quillora -auto job.vbt -input pages.tif" (Unicode text output), timed from
// start to exit; the engine alone reads each page with do_zones and do_ocr (EngineReader with
// automatic zones), timed per page. Goal: the program adds under 15 % to the engine's time.
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/settings/settings.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/g4_tiff.h"

extern char **environ;

namespace {

const char *const kText =
    "The committee met on Tuesday morning to review the annual budget. After a short discussion "
    "of the figures, the members agreed that the library should receive a larger grant for new "
    "books and repairs to the reading room.\n\nVisitors to the old harbour can walk along the "
    "northern wall, where fishing boats still land their catch each evening. The market opens "
    "at seven and closes when the last crate has been sold.\n\nPlease return the signed form "
    "before the end of the month, together with a copy of your receipt. Late forms will be "
    "handled in the order in which they arrive.";

constexpr int kPages = 10;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: batch_bench QUILLORA DATA_FOLDER [WORK_FOLDER]\n");
    return 2;
  }
  const std::string quillora = argv[1], data = argv[2];
  std::string work = argc > 3 ? argv[3] : std::filesystem::temp_directory_path() / "batch-bench";
  std::filesystem::create_directories(work);
  std::string font = quillora_test::font_file("DejaVuSerif.ttf");

  std::vector<quillora_test::BilevelImage> pages;
  std::string tiff_path = work + "/pages.tif";
  TIFF *t = TIFFOpen(tiff_path.c_str(), "w");
  if (t == nullptr) return 1;
  for (int p = 0; p < kPages; ++p) {
    quillora_e2e::TextPage page = quillora_e2e::render_page(font, 11, 300, kText, 2100, 150);
    if (page.image.width() == 0 || !quillora_test::write_g4_page(t, page.image, p, kPages)) {
      TIFFClose(t);
      return 1;
    }
    pages.push_back(page.image);
  }
  TIFFClose(t);

  // The engine alone.
  std::vector<double> engine_times;
  {
    quillora_e2e::EngineReader reader;
    std::string why;
    if (!reader.open(data, 1, &why)) {
      fprintf(stderr, "batch_bench: %s\n", why.c_str());
      return 1;
    }
    for (auto &page : pages) {
      auto start = std::chrono::steady_clock::now();
      reader.read(page, true);
      engine_times.push_back(seconds_since(start));
    }
  }

  // The program, unattended.
  SettingsRecord job;
  default_settings(&job);
  job.output_format_code = 52;
  job.language = 1;
  job.output_mode = 5569;
  snprintf(job.output_file, sizeof job.output_file, "%s/out.txt", work.c_str());
  std::string job_path = work + "/job.vbt";
  if (save_boot_file(job_path.c_str(), &job) != 0) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QUILLORA_UI", "batch", 1);
  std::string profile = work + "/win.ini";
  setenv("QUILLORA_PROFILE", profile.c_str(), 1);
  setenv("QUILLORA_HOME", work.c_str(), 1);
  const char *args[] = {quillora.c_str(), "-auto", job_path.c_str(), "-input", tiff_path.c_str(),
                        nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, quillora.c_str(), nullptr, nullptr, const_cast<char **>(args), environ) != 0)
    return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  double program = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "batch_bench: quillora ended with %d\n", WEXITSTATUS(status));
    return 1;
  }

  double engine = 0;
  printf("page  engine alone (s)\n");
  for (int p = 0; p < kPages; ++p) {
    printf("%4d  %.3f\n", p + 1, engine_times[p]);
    engine += engine_times[p];
  }
  printf("engine alone: %.3f s per page\n", engine / kPages);
  printf("program (quillora -auto, start to exit): %.3f s per page\n", program / kPages);
  printf("the program adds %.1f %% (goal: under 15 %%)\n", 100.0 * (program - engine) / engine);
  return 0;
}
