// bench_tools: see bench_tools.h.
#include "bench/support/bench_tools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench_tools {

// Starts outside programs, cuts up their text output and supplies repeatable noise for made pages.
// An argument list, such as the one soffice_to_pdf begins, goes to run_program, which forks,
// redirects the child, replaces it with the program and waits. The noise functions share one seed,
// which each draw advances.
bool run_program(const std::vector<std::string> &argv, const std::string &out) {
  if (argv.empty()) return false;
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(stdout);  // the child must not write the parent's buffered output again
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Redirection comes before execvp because the new program inherits the open descriptors. A
    // failure here or in execvp ends in _exit(127), which skips the exit handlers copied from the
    // parent and reaches the caller as false.
    if (std::freopen(out.empty() ? "/dev/null" : out.c_str(), "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr)
      _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string html_escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::vector<std::string> soffice_to_pdf(const std::string &profile_folder, const std::string &out_folder) {
  return {"soffice", "-env:UserInstallation=file://" + std::filesystem::absolute(profile_folder).string() + "/lo-profile",
          "--headless", "--infilter=HTML (StarWriter)", "--convert-to", "pdf", "--outdir", out_folder};
}

std::vector<std::string> form_feed_pages(const std::string &text, size_t count) {
  std::vector<std::string> pages;
  size_t start = 0;
  // For "a", form feed, "b" and count 3, start ends at 4, past the size of 3; resize then adds the
  // empty third page.
  while (start <= text.size() && pages.size() < count) {
    size_t end = text.find('\f', start);
    if (end == std::string::npos) end = text.size();
    pages.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pages.resize(count);
  return pages;
}

namespace {
uint32_t g_seed = 2024;
}  // namespace

void seed_scan_noise(uint32_t seed) { g_seed = seed; }

int scan_noise(int amplitude) {
  int sum = 0;
  for (int k = 0; k < 4; ++k) {
    g_seed = g_seed * 1103515245u + 12345u;
    // Each draw lies in -128..127, so the sum lies in -512..508; sum 200 with amplitude 3 gives
    // 600 / 512 = 1.
    sum += int((g_seed >> 16) & 0xFF) - 128;
  }
  return sum * amplitude / 512;
}

}  // namespace bench_tools
