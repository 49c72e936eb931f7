// page_file.h: page image files for the page reader (accuracy_bench --read, scripts/read-page.sh)
// and the accuracy benchmark's folders.
//
//   PageFile, open_page_file      a TIFF (any kind, every page) or binary PBM file, checked
//   read_page                     one page as a bilevel image, with the notes of what was done
//   kMaxPagePixels, kMaxPageSide, kMinPageDpi, kMaxPageDpi   the limits a page is held to
//
// A file is refused with one reason a reader can act on: not a page image, too large (its pixel
// area is checked before anything is allocated), a compression this libtiff cannot decode,
// truncated or damaged data (any decode error stops the read: no page is made up of white rows),
// or a resolution beyond what a scan has. The image is decoded in bands of rows, so that a page
// takes at most its bilevel image and one band of colour pixels.
#ifndef QUILLORA_BENCH_ACCURACY_PAGE_FILE_H
#define QUILLORA_BENCH_ACCURACY_PAGE_FILE_H

#include <string>
#include <vector>

#include "platform/imaging/page_limits.h"
#include "tests/engine_e2e/page_reader.h"

namespace page_file {

// The program's limits (A4 at 600 dpi fits; its bilevel image is 4.4 MB and a band of colour
// pixels under 5 MB).
constexpr long long kMaxPagePixels = IMAGING_MAX_PIXELS;
constexpr int kMaxPageSide = IMAGING_MAX_SIDE;
constexpr int kMinPageDpi = 100;     // below this print is too small to read
constexpr int kMaxPageDpi = 2400;
constexpr int kDefaultDpi = 300;     // a file that states no resolution

struct PageFile {
  std::string path;
  bool tiff = false;
  int pages = 0;
};

// Opens `path` and counts its pages; false with the reason in *why.
bool open_page_file(const std::string &path, PageFile *file, std::string *why);

// Reads page `index` (0-based) into *image. False with the reason in *why; otherwise *notes
// receives what was assumed (a resolution missing or below kMinPageDpi).
bool read_page(const PageFile &file, int index, quillora_e2e::BilevelImage *image, std::string *why,
               std::vector<std::string> *notes);

}  // namespace page_file

#endif
