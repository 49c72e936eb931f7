// bench_tools: the small jobs the page benches that make their sets at bench time share.
//
//   run_program   runs a program with its arguments (no shell), its standard output into a file
//   read_file     a whole file's bytes ("" when it cannot be read)
//   html_escaped  text made safe inside HTML (&, <, >)
//   soffice_to_pdf  the start of a LibreOffice command that lays out HTML files as PDF
//   form_feed_pages the pages of a text that ends each page with a form feed (Tesseract's)
//   scan_noise, seed_scan_noise  a scanner's noise: the next of a seeded sequence
#ifndef QUILLORA_BENCH_SUPPORT_BENCH_TOOLS_H
#define QUILLORA_BENCH_SUPPORT_BENCH_TOOLS_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench_tools {

// Runs argv[0] found on PATH with the rest as its arguments, its standard output into `out`
// when given (else discarded) and its errors discarded; true when it ended with 0.
bool run_program(const std::vector<std::string> &argv, const std::string &out = "");

std::string read_file(const std::string &path);

std::string html_escaped(const std::string &text);

// The first `count` pages of `text`, split at form feeds; missing pages are empty.
std::vector<std::string> form_feed_pages(const std::string &text, size_t count);

// LibreOffice, headless, with a private profile in profile_folder/lo-profile, reading HTML and
// writing each file given after these arguments as a PDF into out_folder.
std::vector<std::string> soffice_to_pdf(const std::string &profile_folder, const std::string &out_folder);

// The next value of a process-wide sequence from a fixed seed (the same pages every run): the sum
// of four uniform draws, scaled so that its spread is about `amplitude`.
int scan_noise(int amplitude);

// Starts the sequence again from `seed`, so that each page's noise is its own whatever came before.
void seed_scan_noise(uint32_t seed);

}  // namespace bench_tools

#endif
