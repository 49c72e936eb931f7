/*
 * model_table.cpp: the scanner models the module knows, and the product names that find their
 * TWAIN sources.
 *
 *   kModelRows            84 rows: display name, model kind, shows the source's own interface,
 *                         colour-smoothing default; row 0 is the initial selection
 *   twain_product_prefix  the kind's TWAIN product-name prefix (only kind 34: the test device)
 *   wia_product_prefix    none
 *   kStandardResolutions  the resolutions whose support a session records
 */
#include "scanner/twainsrc_internal.h"

namespace twainsrc {

// This data and these small lookups let the scanner module tell models apart. A row's position is
// its index and the numbers in the display names follow it, so "Driver 54" is row 54 and a row put
// in the middle would shift the later ones. The kind is a separate number that rows may share, as
// Pen scanner 23 and Driver 54 share 33; page_transfer.cpp branches on kinds, partly through
// kind_in. The third field is 1 exactly where the name ends in "own settings window", so name and
// flag have to change together.
const ScannerModelRow kModelRows[kModelRowCount] = {
    {"Generic flatbed", 0, 0, 0},
    {"Generic flatbed, own settings window", 0, 1, 0},
    {"Generic SCSI driver, own settings window", 0, 1, 0},
    /* rows 3 to 37: the house range */
    {"Desk scanner 3", 39, 0, 0},
    {"Desk scanner 4", 51, 0, 0},
    {"SANE test device", 34, 0, 0},
    {"Desk scanner 6", 41, 0, 0},
    {"Desk scanner 7", 27, 0, 0},
    {"Desk scanner 8", 30, 0, 0},
    {"Desk scanner 9", 44, 0, 0},
    {"Desk scanner 10", 36, 0, 0},
    {"Desk scanner 11", 37, 0, 0},
    {"Desk scanner 12", 38, 0, 0},
    {"Card reader 13", 23, 0, 0},
    {"Card reader 14, own settings window", 23, 1, 0},
    {"Sheet feeder 15", 46, 0, 0},
    {"Flatbed 16", 0, 0, 0},
    {"Flatbed 17, own settings window", 0, 1, 0},
    {"Sheet feeder 18", 29, 0, 0},
    {"Sheet feeder 19", 42, 0, 0},
    {"Desk scanner 20", 31, 0, 0},
    {"Desk scanner 21", 43, 0, 0},
    {"Desk scanner 22", 48, 0, 0},
    {"Pen scanner 23", 33, 0, 0},
    {"Pen scanner 24", 32, 0, 0},
    {"Pen scanner 25", 33, 0, 0},
    {"Pen scanner 26", 32, 0, 0},
    {"Pen scanner 27", 33, 0, 0},
    {"Pen scanner 28", 33, 0, 0},
    {"Pen scanner 29", 33, 0, 0},
    {"Pen scanner 30", 33, 0, 1},
    {"Pen scanner 31", 33, 0, 1},
    {"Pen scanner 32", 33, 0, 1},
    {"Pen scanner 33", 33, 0, 1},
    {"Pen scanner 34", 33, 0, 0},
    {"Pen scanner 35", 33, 0, 0},
    {"Pen scanner 36", 33, 0, 0},
    {"Pen scanner 37", 33, 0, 0},
    /* rows 38 to 83: drivers of other makers */
    {"Driver 38, own settings window", 0, 1, 0},
    {"Driver 39", 0, 0, 0},
    {"Driver 40", 3, 0, 0},
    {"Driver 41", 9, 0, 0},
    {"Driver 42", 3, 0, 0},
    {"Driver 43, own settings window", 8, 1, 0},
    {"Driver 44, own settings window", 12, 1, 0},
    {"Driver 45, own settings window", 12, 1, 0},
    {"Driver 46", 0, 0, 0},
    {"Driver 47", 0, 0, 0},
    {"Driver 48, own settings window", 13, 1, 0},
    {"Driver 49", 0, 0, 0},
    {"Driver 50, own settings window", 0, 1, 0},
    {"Driver 51", 0, 0, 0},
    {"Driver 52", 0, 0, 0},
    {"Driver 53", 0, 0, 0},
    {"Driver 54", 33, 0, 0},
    {"Driver 55, own settings window", 14, 1, 0},
    {"Driver 56, own settings window", 12, 1, 0},
    {"Driver 57", 15, 0, 0},
    {"Driver 58, own settings window", 16, 1, 0},
    {"Driver 59, own settings window", 16, 1, 0},
    {"Driver 60, own settings window", 16, 1, 0},
    {"Driver 61, own settings window", 16, 1, 0},
    {"Driver 62, own settings window", 17, 1, 0},
    {"Driver 63", 18, 0, 0},
    {"Driver 64", 19, 0, 0},
    {"Driver 65", 0, 0, 0},
    {"Driver 66", 25, 0, 0},
    {"Driver 67, own settings window", 0, 1, 0},
    {"Driver 68", 26, 0, 0},
    {"Driver 69", 0, 0, 0},
    {"Driver 70", 0, 0, 0},
    {"Driver 71", 0, 0, 0},
    {"Driver 72", 33, 0, 0},
    {"Driver 73", 33, 0, 0},
    {"Driver 74", 33, 0, 0},
    {"Driver 75", 33, 0, 0},
    {"Driver 76", 33, 0, 0},
    {"Driver 77", 33, 0, 0},
    {"Driver 78", 0, 0, 0},
    {"Driver 79", 50, 0, 0},
    {"Driver 80, own settings window", 49, 1, 0},
    {"Driver 81", 49, 0, 0},
    {"Driver 82", 33, 0, 0},
    {"Driver 83, own settings window", 33, 1, 0},
};

// The order is part of the contract: page_transfer.cpp walks this list beside resolution_ok, index
// by index, and reports the first supported entry as the minimum and the last as the maximum. The
// values must therefore stay ascending, and a new one needs its place in both arrays.
const int32_t kStandardResolutions[kStandardResolutionCount] = {50, 75, 100, 120, 150, 200,
                                                                220, 250, 300, 400, 600, 800};

// The result is a string literal or null, so the caller must not free it and has to test for null;
// among the rows above, kind 34 belongs to row 5.
const char *twain_product_prefix(int32_t kind) { return kind == 34 ? "frontend-tester" : nullptr; }
// The kind is ignored: null is the answer for every model.
const char *wia_product_prefix(int32_t) { return nullptr; }

// A linear search that stops at the first match; an empty list gives 0 and repeated kinds do no
// harm.
int kind_in(int32_t kind, std::initializer_list<int32_t> kinds) {
  for (int32_t k : kinds)
    if (k == kind) return 1;
  return 0;
}

}  // namespace twainsrc
