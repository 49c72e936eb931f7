// office_set.h: the office document set of accuracy_bench: modern office pages (letters,
// filings, articles in columns, price, contact and financial tables, grey bands and shaded rows)
// written as HTML, laid out by LibreOffice, rasterised by pdftoppm at 150, 200 and 300 dpi in grey
// and colour, made bilevel by the engine's adaptive converter, and read with the engine zoning
// each page itself, beside Tesseract.
//
//   OfficeHooks       the page-file and Tesseract helpers accuracy_bench lends to the set
//   office_make       writes the set into a folder (bench target office_pages)
//   office_bench      reads a folder of the set and prints the figures by page and by group
#ifndef QUILLORA_BENCH_ACCURACY_OFFICE_SET_H
#define QUILLORA_BENCH_ACCURACY_OFFICE_SET_H

#include <string>
#include <vector>

#include "tests/engine_e2e/page_reader.h"

namespace office_set {

struct OfficeHooks {
  bool (*write_tiff)(const std::string &path, const quillora_e2e::BilevelImage &image);
  bool (*read_image)(const std::string &path, quillora_e2e::BilevelImage *image);
  std::string (*find_program)(const char *name);
  bool (*run_tesseract)(const std::string &program, const std::vector<std::string> &images, const std::string &work,
                        int dpi, std::vector<std::string> *texts, double *seconds);
};

// Answers 0 when every page was written, 1 otherwise (with the reason on standard error).
int office_make(const std::string &folder, const OfficeHooks &hooks);

// Answers 0 when the folder was read (lost pages are counted, not failed), 1 otherwise.
int office_bench(const std::string &folder, quillora_e2e::EngineReader &engine, bool tesseract, bool show,
                 const OfficeHooks &hooks);

}  // namespace office_set

#endif
