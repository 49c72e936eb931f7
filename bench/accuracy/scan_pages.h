// scan_pages.h: pages of print degraded as a scanner degrades them, drawn for accuracy_bench.
//
//   ScanZone, ScanPage        a drawn page: its image, its text zones and the text of each
//   scan_page_count           how many pages the set holds
//   draw_scan_page            one page of the set, by its number
//   scan_group                the group a page of the set belongs to, from its name
//   write_zone_file, read_zone_file   zones as lines "x y w h"
//
// The set is drawn, never stored: magazine and book faces the recognition data is not built
// from, letters set tight so that pairs touch as they do in print, 6 to 12 points at 300 and 200
// dpi, one and two columns with a pull quote, a photograph and its caption. Each page is drawn in
// grey, blurred, given noise, cut at a threshold (light or heavy toner) and given the edge noise
// of the Kanungo degradation model. Groups: "s300" (8 to 12 points at 300 dpi), "s200" (9 to 12
// points at 200 dpi) and "small" (6 and 7 points at 300 dpi, 7 and 8 at 200).
#ifndef QUILLORA_BENCH_ACCURACY_SCAN_PAGES_H
#define QUILLORA_BENCH_ACCURACY_SCAN_PAGES_H

#include <string>
#include <vector>

#include "tests/support/render_text.h"

namespace quillora_bench {

struct ScanZone {
  int x = 0, y = 0, w = 0, h = 0;
};

struct ScanPage {
  std::string name;                   // "<group>-<face>-<points>pt-<columns>col-<damage>"
  quillora_test::BilevelImage image;
  std::vector<ScanZone> zones;        // text zones in reading order
  std::string truth;                  // the zones' texts in the same order, a line per printed line
};

int scan_page_count();
// Answers false when the page's font cannot be opened or `index` is out of range.
bool draw_scan_page(int index, ScanPage *page);
// "s300", "s200" or "small" for a page name of the set; empty for any other name.
std::string scan_group(const std::string &name);

bool write_zone_file(const std::string &path, const std::vector<ScanZone> &zones);
// Lines "x y w h" (blank lines and lines starting with '#' skipped). False when the file cannot be
// read or a line is not four whole numbers with a positive width and height.
bool read_zone_file(const std::string &path, std::vector<ScanZone> *zones);

}  // namespace quillora_bench

#endif
