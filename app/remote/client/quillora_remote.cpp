/*
 * quillora_remote.cpp: quillora-remote, the command-line client of a running quillora.
 *
 *   quillora-remote execute [--topic TOPIC] [--timeout MS] TEXT...
 *       sends each TEXT as one command and prints each answer on a line of its own
 *   quillora-remote wait [--timeout MS]
 *       waits until the program answers "[TEST]" with 32768
 *   quillora-remote dpe --input F --output F --format F --layout L [--language N] ...
 *       one conversion by the automation class dpe, printing "phase percent" for each report
 *   quillora-remote dde METHOD [ARG...]
 *       one member of the automation class dde; prints its answer
 *
 * Exit status: 0 every answer was 32768, 1 some answer was 0, 2 some answer was 255 (or another
 * value), 3 no server answered in time; dpe: 0 the conversion answered 0, 2 another code (printed),
 * 3 no server or a refused call. The default time-out is 30,000 ms for each command and
 * for the connection.
 *
 * A program of its own, not a mode of quillora, so that it never takes part in the program's
 * instance logic.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "app/remote/client/automation_client.h"
#include "platform/dde/dde_client.h"

namespace {

constexpr uint32_t DONE = 0x8000;
constexpr int EXIT_NOT_DONE = 1, EXIT_REFUSED = 2, EXIT_NO_SERVER = 3, EXIT_USAGE = 64;

int usage() {
  fprintf(stderr,
          "usage: quillora-remote execute [--topic TOPIC] [--timeout MS] TEXT...\n"
          "       quillora-remote wait [--timeout MS]\n"
          "       quillora-remote dpe --input F --output F --format RTF|HTM|TXT --layout "
          "Body|Flow|Frame|TrueLayout\n"
          "                           [--language N] [--rotation N] [--deskew 0|1] [--direction N] "
          "[--merge 0|1]\n"
          "       quillora-remote dde METHOD [ARG...]\n");
  return EXIT_USAGE;
}

bool read_timeout(const char *value, int *out) {
  char *end = nullptr;
  long n = strtol(value, &end, 10);
  if (end == value || *end != '\0' || n < 1 || n > 24L * 3600 * 1000) return false;
  *out = static_cast<int>(n);
  return true;
}

int execute(const std::string &topic, int timeout_ms, const std::vector<std::string> &texts) {
  quillora::dde::DdeClient client;
  if (!client.connect("VELA", topic, timeout_ms)) {
    fprintf(stderr, "quillora-remote: no running quillora answered\n");
    return EXIT_NO_SERVER;
  }
  int status = 0;
  for (const std::string &text : texts) {
    std::optional<uint32_t> answer = client.execute(text, timeout_ms);
    if (!answer) {
      fprintf(stderr, "quillora-remote: no answer to %s\n", text.c_str());
      return EXIT_NO_SERVER;
    }
    printf("%u\n", *answer);
    fflush(stdout);
    if (*answer == 0) {
      if (status == 0) status = EXIT_NOT_DONE;
    } else if (*answer != DONE) {
      status = EXIT_REFUSED;
    }
  }
  return status;
}

/* Connects and asks "[TEST]" until it answers 32768 or the time is up. */
int wait_for_program(int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    int left = timeout_ms - static_cast<int>(clock.elapsed());
    if (left <= 0) break;
    quillora::dde::DdeClient client;
    if (client.connect("VELA", "VOCR", left)) {
      left = timeout_ms - static_cast<int>(clock.elapsed());
      std::optional<uint32_t> answer = client.execute("[TEST]", left > 0 ? left : 1);
      if (answer && *answer == DONE) return 0;
    }
    QThread::msleep(100);
  }
  fprintf(stderr, "quillora-remote: no running quillora answered within %d ms\n", timeout_ms);
  return EXIT_NO_SERVER;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return usage();
  std::string mode = argv[1];
  if (mode == "dpe" || mode == "dde") {
    std::vector<std::string> args(argv + 2, argv + argc);
    int status = mode == "dpe" ? dpe_command(args) : dde_command(args);
    return status == 64 ? usage() : status;
  }
  std::string topic = "VOCR";
  int timeout_ms = 30000;
  std::vector<std::string> texts;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--timeout" && i + 1 < argc) {
      if (!read_timeout(argv[++i], &timeout_ms)) return usage();
    } else if (arg == "--topic" && i + 1 < argc && mode == "execute") {
      topic = argv[++i];
    } else if (arg == "--") {
      for (++i; i < argc; ++i) texts.emplace_back(argv[i]);
    } else {
      texts.push_back(arg);
    }
  }
  if (mode == "execute") {
    if (texts.empty() || topic.empty()) return usage();
    return execute(topic, timeout_ms, texts);
  }
  if (mode == "wait") {
    if (!texts.empty()) return usage();
    return wait_for_program(timeout_ms);
  }
  return usage();
}
