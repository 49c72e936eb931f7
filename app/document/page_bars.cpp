/*
 * page_bars.cpp: print on coloured bars, the edges of tints, the rules along coloured rows and
 * worn rules, mended on a page the adaptive converter has made bilevel. page_binarize calls them
 * in the order faint marks, bars, mid-tone bars, row rules, worn vertical rules, lone dashes,
 * hugging rules (before the bars are measured their light print is white, the row rules are found along the
 * bars that were turned, and the stubs left where vertical rules are cleared are lone dashes).
 *
 *   read_level_row, level_row                         a page row as grey or brightest channel
 *   print_on_bar, invert_dark_bands                   (note 7)
 *   print_on_tints                                    (note 16)
 *   row_ink_runs                                      the runs of ink of a bilevel row
 *   clear_faint_marks                                 (note 9)
 *   clear_row_rules                                   (note 10)
 *   clear_vertical_rules                              (note 18)
 *   clear_lone_dashes                                 (note 19)
 *   clear_hugging_rules                               (note 20)
 *
 * Notes
 *  7. Bars. A heading band or a table's header row printed on a dark or mid-tone colour converts
 *     to a bar of black holding the print in white (light print) or lost in it (dark print on
 *     a mid-tone, black on a saturated blue), which the recogniser takes for a picture. After
 *     conversion, regions of 8 x 8 tiles that are 55 % black or more are measured column by
 *     column: each column's black from its first run of three pixels to its last, or, when
 *     that makes no bar (the rules of a table's first row under its header bar), to the end of
 *     that first run, gaps of two pixels bridged. A bar is
 *     between 1/20 and 6/10 inch high and at least four times as long; its edges are straight
 *     lines through the middle edge rows of its left and right halves (so that a bar left
 *     slightly aslant by a scan is followed), half its columns end on them, the rows just inside
 *     them are 90 % black, it is mostly black between them (a frame round a link is not) and
 *     has paper above and below. Its print is then told from the page itself, on each pixel's
 *     brightest channel (a saturated colour is as bright as paper there, print on it dark or
 *     light): the bar's own level is the commonest, print lies 48 levels or more beyond it on
 *     one side and covers 1 to 60 % of the bar (a few words of a header row across the page
 *     cover 2 to 3 %); the print is drawn black at the cut halfway between its median and the
 *     bar's level, the rest of the bar white, and the blurred edges of the bar (1/8 of its
 *     height beyond its lines) lose what is not darker than the bar. Light print keeps clear
 *     of the outermost 1/16 of the bar. Under dark print, the columns within that 1/8 of the
 *     bar's left and right ends that would be print over 90 % of its inner rows are its
 *     darkened ends (a JPEG's subsampled colour leaves the ends of a saturated bar darker than
 *     the bar), not print, which leaves the bar's colour above and below it: they become
 *     paper, or they stand as strokes at a row's ends that are read as "I" and push the row
 *     out of its table. (The ends of a bar under light print, which fade to paper, are drawn
 *     as before: zoning takes them for the ends of a header row and finds its table by them.) A region taller than a bar is a bar joined to the thick
 *     borders of its ruled table, or a picture: its runs of tile rows that it covers at least
 *     half across are measured as bars each. A solid box (no print) and a dark picture (taller,
 *     or ragged edges) stay as they are; so does a bar whose "print" fills its whole height over
 *     a stretch longer than the bar is high: a bar of two colours in a drawing, not print.
 *  9. Faint marks. Where rows are striped in a light tint or ruled with a light hairline, the
 *     converter finds edges along some stretches of the boundary and not along others, and
 *     leaves pieces of it as dashes that recognition reads as rows of "-", "_" and "~". After
 *     conversion (before the bars are measured, whose light print is white until then), the
 *     8-connected marks no thicker than 1/25 inch and at least three times as long as thick
 *     are measured on the page's grey values: a mark whose darkest pixel is less than 24 levels
 *     darker than the darker quarter of the pixels left white around it (its box widened by
 *     1/50 inch) is the edge of a tint; a mark whose line goes on beyond both its ends (or its
 *     one end inside the page), unbroken over 95 % of a stretch as long as the mark and at most
 *     24 levels lighter than the mark, is a piece of a rule that the converter left white
 *     elsewhere. Both are cleared. A rule converted whole has paper beyond its ends and stays;
 *     so do dots and specks (short marks beside print have the print's blur for paper), and a
 *     hyphen or dash in a line of print (paper between it and the letters).
 * 10. Rules along coloured rows. A table whose rows are coloured is often ruled between them in
 *     thin black; once the bars' print is black on white, those rules stand a few pixels above
 *     and below the print, and recognition takes each for a row of "~" and loses the print
 *     between them. After the bars are measured, a horizontal rule at least 3/4 inch long and on
 *     average at most 1/40 inch thick (runs of ink of 1/8 inch or more, continued row to row or
 *     stepping from row to row as a rule aslant does) that lies along the rows of the top or
 *     bottom edge of bars whose print was turned (within 1/50 inch), over 80 % of its length, is
 *     cleared. Rules elsewhere (a ruled table on white, a rule under a heading) stay, as do a
 *     box's thick border and a bar left as converted; a letter that touches a rule keeps its
 *     pixels off the rule's rows.
 * 16. Mid-tone bars. A header row printed on a mid tone (a green, yellow or grey band under
 *     black print) converts to white: the converter keeps only the band's edges, as a frame or
 *     pieces of one, and specks where a scan lights it unevenly; recognition reads the frame's
 *     sides as "I" and the specks as a row of signs, and the row leaves its table. After the
 *     bars of note 7 are turned, the page's grey values are measured in tiles of 8 x 8: a tile
 *     that is even (60 % of its pixels within 16 levels of its mean), whose mean lies at
 *     least 50 levels below the paper near it (the lightest tile mean within 48 tiles across
 *     and 16 up and down: a scan's light falls off slowly, and a light stripe lies 20 to 35
 *     levels below its paper) and above 48 (darker bars convert black) is tinted. A region of
 *     tinted tiles between 1/6 and 6/10 inch high and at least four times as long and 3/4 inch
 *     long (a table of two short columns, "test" and "row 3", is under an inch wide), whose box
 *     the band and the print on it (tiles as dark as the band) fill to 65 % (a band left aslant
 *     by a scan leaves paper in its box's corners), is a band; its stretches
 *     beside the bars of note 7 (part of a band may convert black where the light falls off)
 *     are measured each. A stretch's edges are straight lines through the middle of the rows
 *     where its columns come within 24 levels of the band's (a darker rule along the band stays
 *     outside), and its print is drawn as note 7 draws a bar's, with what lies within 16
 *     levels of the band along its edges made paper; where the converter had drawn 70 % of that
 *     print already (dark print on a light band), only its own strokes that are print stay, so
 *     that the print keeps the weight the converter gives print on paper. A rule along the band (a run of the
 *     converted rows there at least 1/8 inch long and on average 8 levels darker than the band)
 *     is given back as converted, and the converter's strokes along the band's own ends (1/4 of
 *     its height beyond them) that are no darker than that become paper. These bands are not
 *     passed to note 10: the rules along them stay.
 * 18. Worn vertical rules. A ruled table worn by a scan keeps its vertical rules as tall thin
 *     strokes, whole or broken at every row, with short stubs of its horizontal rules across
 *     them and the numbers of a column set close against them. Zoning finds a table by a grid
 *     of rules: without the rules across, the strokes stay in the text lines, where recognition
 *     reads them as "I", "l", "1", "[" or "\" glued to the cells' words, and the rows leave their
 *     table. After the faint marks, bars and row rules, strokes are followed down the page: runs
 *     of ink at most 1/40 inch wide, each overlapping the last (a rule aslant steps across
 *     columns), breaks of up to 1/50 inch bridged; a row where wider ink meets the stroke (a
 *     rule across, a letter touching it) counts as crossed, the stroke's own columns there
 *     (widened by a pixel) its part, and the whole run when it stands out at most 1/40 inch on
 *     both sides (a stub of a rule across). A stroke at least 1/5 inch tall that stands alone
 *     on 75 % of its rows is a rule; beyond the first and last long rule across it (1/2 inch or
 *     longer), a stretch shorter than 1/5 inch is a letter's stem touching the rule and stays.
 *     A rule is cleared when it is worn (another lies in line with it, its middle within 1/40
 *     inch, across a break of 1/50 to 1/4 inch), or when it is 2/5 inch tall or more, print
 *     comes within 3/50 inch of it on 1/20 inch of its rows and no grid holds it: a grid has
 *     long rules across (1/2 inch or longer) at or just beyond both the rule's ends and between
 *     them; a frame whose rows lost their rules is no grid to zoning. The other rules of the
 *     same rows (over 3/4 of the shorter) that no grid holds go with it: one left standing
 *     splits the table's rows. The sides of a ruled box or of a table whose grid stands whole,
 *     and a column rule with its gutter clear, stay. A page of more than 4 million runs (noise,
 *     a halftone) is left as converted.
 * 19. Lone dashes. The rules across a worn table leave pieces between its rows, which
 *     recognition reads as rows of "-", "_" and "~" between the cells. A flat mark (8-connected,
 *     at most 1/40 inch thick, at least twice as long as thick and at most 1/2 inch long) with
 *     no print beside it on its own rows within 1/10 inch (other flat marks and specks no wider
 *     or taller than 1/40 inch are not print) lies between lines, and is cleared; a hyphen, a
 *     minus sign or a dash between words has letters or figures beside it and stays.
 * 20. Hugging rules. A table on white ruled between tight rows (the edges of its coloured rows
 *     as the converter leaves them, or rules drawn so), or a table's first rule over its first
 *     row: where print comes within 1/14 inch of a long thin rule, the rule joins the print's
 *     line and recognition reads it as a row of "~", losing the words under it. After the
 *     other passes, the long strokes of note 10 (runs of 1/8 inch or more) are
 *     joined end to end into lines (pieces of a rule aslant or worn, boxes overlapping in
 *     rows, breaks of up to 1/20 inch), and a line at least 1/2 inch long and on average at
 *     most 1/40 inch thick is measured column by column along its own rows: print (ink that
 *     is no long stroke) within 1/14 inch above and below, no ink at all within twice that
 *     (paper), strokes across (1/12 inch long beyond it, breaks of 1/100 inch bridged) and
 *     other long strokes within 1/14 inch (a double rule). Two strokes across (a frame's
 *     sides, a grid's rules: zoning finds the table by them) or another rule along half its
 *     length keep it. Print against both sides (on 10 % of its columns each) clears it when
 *     other long strokes (rules or bars) lie along half of it within 2/5 inch above and below:
 *     a rule between rows. Print against one side and paper along 98 % of the other clears it
 *     when the next stroke lies on the print's side within 1/5 inch: a table's first or last
 *     rule over a tight row (a rule under a heading, further from the next, stays). The last
 *     rule of a table with text set close under it (print against both sides, no rule beyond)
 *     stays: it parts the table from that text in zoning.
 */
#include "app/document/page_bars.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/document/grid_regions.h"

namespace page_bars {

namespace {

// Note 7.
constexpr int32_t kBandTile = 8;     // tile side in pixels
constexpr int32_t kDenseTile = 55;   // % black of a tile that belongs to a bar
constexpr int32_t kSolidEdge = 90;   // % black of a bar's edge rows
constexpr int32_t kLeastPrint = 1;   // % of a bar that its light print covers, at least ...
constexpr int32_t kMostPrint = 60;   // ... and at most
constexpr int32_t kBarLevelWindow = 4;      // grey levels either side counted with a bar's level
constexpr int32_t kBarPrintContrast = 48;   // levels from the bar's own that print lies beyond
constexpr int32_t kBarFringe = 8;           // 1/kBarFringe of a bar's height along its edges is its blur
constexpr int32_t kBarEndInk = 90;          // % of a column at a bar's end that its blurred end inks

// Note 9.
constexpr int32_t kFaintThickness = 40;  // marks this thin or thinner are measured, 1/1000 inch
constexpr int32_t kFaintLength = 3;     // ... and at least this many times longer than thick
constexpr int32_t kFaintLeastLength = 80;  // a tint's edge this long at least, 1/1000 inch
constexpr int32_t kFaintMargin = 20;     // paper around a mark that it is measured against, 1/1000 inch
constexpr int32_t kFaintContrast = 24;   // grey levels a mark must be darker than that paper
constexpr size_t kFaintMostRuns = 2u << 20;  // black runs of a page measured, at most
constexpr int32_t kLineUnbroken = 95;    // % of a rule's columns (rows) beyond a piece as dark as it

// Note 10.
constexpr int32_t kRowRuleLength = 750;   // a row rule this long at least, 1/1000 inch
constexpr int32_t kRowRuleThickness = 25; // and this thin at most, 1/1000 inch
constexpr int32_t kRowRuleRun = 125;      // its runs of ink this long at least, 1/1000 inch
constexpr int32_t kRowRuleNear = 20;      // rows between a rule and a bar's edge, at most, 1/1000 inch
constexpr int32_t kRowRuleOverlap = 80;   // % of a rule that lies along bars' edges

// Note 20.
constexpr int32_t kHugLength = 500;    // a rule this long at least, 1/1000 inch
constexpr int32_t kHugNear = 70;       // print this close above or below a rule hugs it, 1/1000 inch
constexpr int32_t kHugShare = 10;      // % of a rule's columns that print hugs on each side, at least
constexpr int32_t kHugPaper = 98;      // % of its columns with paper along the other side of a one-sided rule
constexpr int32_t kHugCrossing = 80;   // a stroke across a rule this long beyond it, 1/1000 inch
constexpr int32_t kHugCrossingBreak = 10;  // breaks of such a stroke bridged, 1/1000 inch
constexpr int32_t kHugJoin = 50;       // pieces of one rule end to end this far apart at most, 1/1000 inch
constexpr int32_t kHugReach = 400;     // the next stroke of a table's rows this close at most, 1/1000 inch
constexpr size_t kHugMostRules = 4096; // long strokes of a page compared with each other, at most

}  // namespace

namespace {

/* Plain loops over the pixels of a colour row (blue, green, red), which the compiler makes vector
 * instructions of, wider ones where the processor has them. */
__attribute__((target_clones("avx2", "default"))) void brightest_channel(const uint8_t *__restrict in, size_t w,
                                                                         uint8_t *__restrict out) {
  for (size_t x = 0; x < w; ++x) out[x] = std::max(in[3 * x], std::max(in[3 * x + 1], in[3 * x + 2]));
}

__attribute__((target_clones("avx2", "default"))) void weighted_grey(const uint8_t *__restrict in, size_t w,
                                                                     uint8_t *__restrict out) {
  for (size_t x = 0; x < w; ++x)
    out[x] = static_cast<uint8_t>((29u * in[3 * x] + 150u * in[3 * x + 1] + 77u * in[3 * x + 2]) >> 8);
}

}  // namespace

/* Row y of a grey or colour page, one byte a pixel (black 0). A colour pixel gives its grey value,
 * or with `brightest` its brightest channel, so that print on a saturated colour (black on blue,
 * white on red) stands apart from it as it does on grey. */
void level_row(const Bitmap &b, int32_t y, std::vector<uint8_t> &raw, uint8_t *out, bool brightest) {
  const int32_t row = b.order == BITMAP_ORDER_BOTTOM_UP ? b.height - 1 - y : y;
  const int32_t bytes = b.width * (b.bits_per_pixel == 24 ? 3 : 1);
  const uint8_t *in = nullptr;
  if (b.allocated && b.data != nullptr && row >= 0 && row < b.height && bytes <= b.bytes_per_line) {
    in = b.data + static_cast<size_t>(row) * static_cast<size_t>(b.bytes_per_line);
  } else {
    raw.resize(static_cast<size_t>(bytes));
    bitmap_get_row(&b, raw.data(), row, bytes);
    in = raw.data();
  }
  const size_t w = static_cast<size_t>(b.width);
  if (b.bits_per_pixel != 24) {
    std::memcpy(out, in, w);
    return;
  }
  if (brightest) {
    brightest_channel(in, w, out);
  } else {
    weighted_grey(in, w, out);
  }
}

void read_level_row(const Bitmap &b, int32_t y, std::vector<uint8_t> &raw, std::vector<uint8_t> &out,
                    bool brightest) {
  out.resize(static_cast<size_t>(b.width));
  level_row(b, y, raw, out.data(), brightest);
}

namespace {

/* Note 7: the print of a bar of a converted page told from the bar's own level on the page's
 * brightness and drawn black on white in its place. The bar covers columns x0 .. x1 - 1, column
 * x from row top[x - x0] to row bottom[x - x0], with `fringe` rows of its blurred edges above and
 * below, where what is not `fringe_contrast` levels darker than the bar is paper. False (nothing changed) when it holds no print
 * that covers kLeastPrint to kMostPrint % of it. */
bool print_on_bar(Bitmap &b, unsigned char *rows, int32_t row_bytes, int32_t x0, int32_t x1,
                  const std::vector<int32_t> &top, const std::vector<int32_t> &bottom, int32_t fringe,
                  int32_t fringe_contrast = kBarPrintContrast) {
  const int32_t y0 = std::max(0, *std::min_element(top.begin(), top.end()) - fringe);
  const int32_t y1 = std::min(b.height, *std::max_element(bottom.begin(), bottom.end()) + 1 + fringe);
  if ((b.bits_per_pixel != 8 && b.bits_per_pixel != 24) || x1 > b.width || y1 > b.height) return false;
  const int32_t w = x1 - x0;
  std::vector<uint8_t> raw, value(static_cast<size_t>(w) * (y1 - y0)), line;
  bitmap_access_begin(&b);
  for (int32_t y = y0; y < y1; ++y) {
    read_level_row(b, y, raw, line, true);
    std::memcpy(&value[static_cast<size_t>(y - y0) * w], &line[static_cast<size_t>(x0)], static_cast<size_t>(w));
  }
  bitmap_access_end(&b);
  auto at = [&](int32_t x, int32_t y) { return value[static_cast<size_t>(y - y0) * w + (x - x0)]; };
  int64_t levels[256] = {}, area = 0;
  // Its inner rows: the outermost `edge` rows either side are the blur from paper to the bar.
  const int32_t edge = std::max(1, fringe / 2);
  for (int32_t x = x0; x < x1; ++x)
    for (int32_t y = top[x - x0] + edge; y <= bottom[x - x0] - edge; ++y) ++levels[at(x, y)], ++area;
  // The bar's own level: the commonest brightness, counted over a window of kBarLevelWindow.
  int32_t level = 0;
  int64_t most = -1;
  for (int32_t v = 0; v < 256; ++v) {
    int64_t n = 0;
    for (int32_t k = std::max(0, v - kBarLevelWindow); k <= std::min(255, v + kBarLevelWindow); ++k) n += levels[k];
    if (n > most) most = n, level = v;
  }
  int64_t dark = 0, light = 0;
  for (int32_t v = 0; v < 256; ++v) {
    if (v < level - kBarPrintContrast) dark += levels[v];
    if (v > level + kBarPrintContrast) light += levels[v];
  }
  const bool dark_print = dark >= light;
  const int64_t print = dark_print ? dark : light;
  if (100 * print < kLeastPrint * area || 100 * print > kMostPrint * area) return false;
  // Print leaves the bar's colour above and below it; what fills the bar's whole height over a
  // stretch longer than the bar is high is a block of a second colour (the parts of a bar in a
  // drawing), and the bar is left as converted.
  auto is_print = [&](int32_t v) { return dark_print ? v < level - kBarPrintContrast : v > level + kBarPrintContrast; };
  for (int32_t x = x0, run = 0; x < x1; ++x) {
    const int32_t t = top[x - x0] + edge, bt = bottom[x - x0] - edge;
    bool full = bt >= t;
    for (int32_t y = t; y <= bt && full; ++y) full = is_print(at(x, y));
    run = full ? run + 1 : 0;
    if (run > bottom[x - x0] - top[x - x0] + 1) return false;
  }
  // The print's own level: the median of its pixels; the cut halfway to the bar's.
  int32_t print_level = dark_print ? 0 : 255;
  for (int64_t seen = 0; dark_print ? print_level < 255 : print_level > 0; print_level += dark_print ? 1 : -1)
    if (2 * (seen += levels[print_level]) >= print) break;
  const int32_t cut = (level + print_level) / 2;
  auto is_ink = [&](int32_t here, int32_t y, int32_t t, int32_t bt) {
    return dark_print ? here < cut : here > cut && y >= t + edge && y <= bt - edge;
  };
  // The darkened ends of a bar under dark print: columns within `fringe` of its left or right
  // end that are ink over kBarEndInk % of its inner rows or more are its edge (a JPEG's
  // subsampled colour leaves a saturated bar darker there), not print, which leaves the bar's
  // colour above and below it. The ends of a bar under light print fade to paper and stay as
  // they were drawn: zoning takes those strokes for the ends of a header row.
  auto end_column = [&](int32_t x) {
    const int32_t t = top[x - x0] + edge, bt = bottom[x - x0] - edge;
    if (!dark_print || bt < t) return false;
    int32_t n = 0;
    for (int32_t y = t; y <= bt; ++y) n += is_ink(at(x, y), y, top[x - x0], bottom[x - x0]) ? 1 : 0;
    return 100 * n >= kBarEndInk * (bt - t + 1);
  };
  for (int32_t x = x0; x < x1; ++x) {
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
    const int32_t t = top[x - x0], bt = bottom[x - x0];
    const bool bar_end = (x - x0 < fringe || x1 - 1 - x < fringe) && end_column(x);
    // The few rows along its edges: what is not darker than the bar (its blurred edge) is paper.
    for (int32_t y = std::max(y0, t - fringe); y < std::min(y1, bt + 1 + fringe); ++y) {
      if (y >= t && y <= bt) continue;
      if (bar_end || at(x, y) >= level - fringe_contrast)
        rows[static_cast<size_t>(y) * row_bytes + x / 8] &= static_cast<unsigned char>(~bit);
    }
    for (int32_t y = t; y <= bt; ++y) {
      unsigned char &byte = rows[static_cast<size_t>(y) * row_bytes + x / 8];
      // Light print stays clear of the bar's blurred edges; those are paper.
      if (!bar_end && is_ink(at(x, y), y, t, bt)) byte |= bit;
      else byte &= static_cast<unsigned char>(~bit);
    }
  }
  return true;
}


}  // namespace

/* Note 7: the bars of a converted page (solid ink holding or hiding print) made white with their
 * print black, like the rest of the page, told from the page's bitmap. `resolution` 0: 300 dpi. */
void invert_dark_bands(unsigned char *rows, int32_t width, int32_t height, int32_t resolution, Bitmap *page,
                       std::vector<BarBox> *turned) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  const int32_t dpi = resolution > 0 ? resolution : 300;
  auto black = [&](int32_t x, int32_t y) {
    return (rows[static_cast<size_t>(y) * row_bytes + x / 8] & (0x80 >> (x % 8))) != 0;
  };
  // A bar of columns x0 .. x1 - 1 whose black in column x runs from top[x - x0] to
  // bottom[x - x0] (-1: none): the columns as high as most are its own; its print is made black
  // on white when its size, edges, ink and the paper around it say it is one, else false.
  auto bar_between = [&](int32_t x0, const std::vector<int32_t> &top, const std::vector<int32_t> &bottom) {
    const int32_t n = static_cast<int32_t>(top.size());
    std::vector<int32_t> heights;
    for (int32_t i = 0; i < n; ++i)
      if (top[static_cast<size_t>(i)] >= 0) heights.push_back(bottom[static_cast<size_t>(i)] - top[static_cast<size_t>(i)] + 1);
    if (heights.empty()) return false;
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
    const int32_t h = heights[heights.size() / 2];
    if (h < dpi / 20 || h > dpi * 6 / 10) return false;
    const int32_t slack = std::max(2, h / 8);
    auto as_high = [&](int32_t i) {
      return top[static_cast<size_t>(i)] >= 0 && std::abs(bottom[static_cast<size_t>(i)] - top[static_cast<size_t>(i)] + 1 - h) <= slack;
    };
    int32_t left = -1, right = -1;
    for (int32_t i = 0; i < n; ++i)
      if (as_high(i)) right = i, left = left < 0 ? i : left;
    if (left < 0 || right - left + 1 < 4 * h) return false;
    // Its edges as straight lines through the middle edge rows of its left and right halves
    // (print or a crossing rule makes some columns ragged); the bar's own columns are those
    // whose edges lie on them.
    const int32_t middle = (left + right + 1) / 2;
    auto median_edge = [&](const std::vector<int32_t> &edge, int32_t from, int32_t to) {
      std::vector<int32_t> v;
      for (int32_t i = from; i < to; ++i)
        if (as_high(i)) v.push_back(edge[static_cast<size_t>(i)]);
      if (v.empty()) return -1;
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const int32_t t0 = median_edge(top, left, middle), t1 = median_edge(top, middle, right + 1);
    const int32_t b0 = median_edge(bottom, left, middle), b1 = median_edge(bottom, middle, right + 1);
    if (t0 < 0 || t1 < 0 || b0 < 0 || b1 < 0) return false;
    const int32_t c0 = (left + middle) / 2, c1 = std::max(c0 + 1, (middle + right + 1) / 2);
    auto on_line = [&](int32_t v0, int32_t v1, int32_t i) {
      return static_cast<int32_t>(std::clamp<int64_t>(v0 + static_cast<int64_t>(v1 - v0) * (i - c0) / (c1 - c0), 0, height - 1));
    };
    const int32_t fringe = std::max(3, h / kBarFringe), inside = std::max(1, fringe / 2);
    int32_t own = 0, paper_above = 0, paper_below = 0, solid_top = 0, solid_bottom = 0;
    int64_t inked = 0, area = 0;
    std::vector<int32_t> bar_top, bar_bottom;
    for (int32_t i = left; i <= right; ++i) {
      const int32_t t = on_line(t0, t1, i), bt = on_line(b0, b1, i);
      if (bt - t < 2 * inside + 2) return false;
      bar_top.push_back(t), bar_bottom.push_back(bt);
      own += std::abs(top[static_cast<size_t>(i)] - t) <= slack && std::abs(bottom[static_cast<size_t>(i)] - bt) <= slack ? 1 : 0;
      paper_above += t < 3 || !black(x0 + i, t - 3) ? 1 : 0;
      paper_below += bt + 3 >= height || !black(x0 + i, bt + 3) ? 1 : 0;
      solid_top += black(x0 + i, t + inside) ? 1 : 0;
      solid_bottom += black(x0 + i, bt - inside) ? 1 : 0;
      for (int32_t y = t; y <= bt; ++y) inked += black(x0 + i, y) ? 1 : 0;
      area += bt - t + 1;
    }
    const int32_t span = right - left + 1;
    // Solid edges along those lines (a word of heavy print has none), mostly black between
    // them (a frame round a link is not), and paper above and below: a bar, not a part of a
    // dark picture.
    if (2 * own < span || 100 * solid_top < kSolidEdge * span || 100 * solid_bottom < kSolidEdge * span ||
        2 * inked < area || 2 * paper_above < span || 2 * paper_below < span)
      return false;
    if (page == nullptr || !print_on_bar(*page, rows, row_bytes, x0 + left, x0 + right + 1, bar_top, bar_bottom, fringe))
      return false;
    if (turned != nullptr)
      turned->push_back({x0 + left, x0 + right + 1, *std::min_element(bar_top.begin(), bar_top.end()),
                         *std::max_element(bar_bottom.begin(), bar_bottom.end()) + 1,
                         *std::max_element(bar_top.begin(), bar_top.end()),
                         *std::min_element(bar_bottom.begin(), bar_bottom.end()) + 1});
    return true;
  };
  // Each column's black from its first run of three pixels down to its last, or, where that
  // takes in the rules of the table's rows below a header bar, to the end of that first run
  // (gaps of two pixels bridged).
  auto turn_bar = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (y1 - y0 < 3) return;
    const size_t n = static_cast<size_t>(x1 - x0);
    std::vector<int32_t> top(n, -1), last(n, -1), first(n, -1);
    for (int32_t x = x0; x < x1; ++x) {
      int32_t t = y0, bt = y1 - 1;
      while (t + 2 < y1 && !(black(x, t) && black(x, t + 1) && black(x, t + 2))) ++t;
      while (bt - 2 >= t && !(black(x, bt) && black(x, bt - 1) && black(x, bt - 2))) --bt;
      if (t + 2 >= y1 || bt - 2 < t) continue;
      int32_t run = t;
      while (run + 1 < y1 && (black(x, run + 1) || (run + 2 < y1 && black(x, run + 2)) || (run + 3 < y1 && black(x, run + 3))))
        ++run;
      top[static_cast<size_t>(x - x0)] = t, last[static_cast<size_t>(x - x0)] = bt, first[static_cast<size_t>(x - x0)] = run;
    }
    if (!bar_between(x0, top, last)) bar_between(x0, top, first);
  };
  // Dense tiles: kBandTile pixels square, at least kDenseTile % black; -1 until given a region.
  const int32_t tw = width / kBandTile, th = height / kBandTile;
  if (tw < 4 || th < 2) return;
  // A tile's row is one byte of the converted row: its black pixels are counted a byte at a time.
  static_assert(kBandTile == 8, "a tile row is one byte of a converted row");
  static constexpr auto kBlackBits = [] {
    std::array<uint8_t, 256> bits{};
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k) bits[static_cast<size_t>(v)] = static_cast<uint8_t>(bits[static_cast<size_t>(v)] + ((v >> k) & 1));
    return bits;
  }();
  std::vector<int32_t> dense(static_cast<size_t>(tw) * th, 0), count(static_cast<size_t>(tw));
  for (int32_t ty = 0; ty < th; ++ty) {
    std::fill(count.begin(), count.end(), 0);
    for (int32_t y = ty * kBandTile; y < (ty + 1) * kBandTile; ++y) {
      const unsigned char *row = rows + static_cast<size_t>(y) * row_bytes;
      for (int32_t tx = 0; tx < tw; ++tx) count[static_cast<size_t>(tx)] += kBlackBits[row[tx]];
    }
    for (int32_t tx = 0; tx < tw; ++tx)
      dense[static_cast<size_t>(ty) * tw + tx] = 100 * count[static_cast<size_t>(tx)] >= kDenseTile * kBandTile * kBandTile ? -1 : 0;
  }
  std::vector<int32_t> stack;
  int32_t region = 0;
  for (int32_t start = 0; start < tw * th; ++start) {
    if (dense[static_cast<size_t>(start)] != -1) continue;
    // One region of dense tiles (4-connected), numbered, and its box in tiles.
    ++region;
    int32_t l = tw, r = -1, t = th, b = -1;
    dense[static_cast<size_t>(start)] = region;
    grid_regions::grow_region(
        tw, th, start, stack,
        [&](int32_t j) {
          int32_t &d = dense[static_cast<size_t>(j)];
          if (d != -1) return false;
          d = region;
          return true;
        },
        [&](int32_t tx, int32_t ty) {
          l = std::min(l, tx), r = std::max(r, tx), t = std::min(t, ty), b = std::max(b, ty);
        });
    const int32_t x0 = std::max(0, (l - 1) * kBandTile), x1 = std::min(width, (r + 2) * kBandTile);
    if ((b - t + 1) * kBandTile <= dpi * 6 / 10) {
      turn_bar(x0, x1, std::max(0, (t - 1) * kBandTile), std::min(height, (b + 2) * kBandTile));
      continue;
    }
    // Taller: a bar joined to the rules of its table (a ruled table's borders are dense where
    // they are thick). Its bars are the runs of tile rows that the region covers at least half
    // across.
    for (int32_t ty = t; ty <= b;) {
      auto wide = [&](int32_t row) {
        int32_t n = 0;
        for (int32_t tx = l; tx <= r; ++tx) n += dense[static_cast<size_t>(row) * tw + tx] == region ? 1 : 0;
        return 2 * n >= r - l + 1;
      };
      if (!wide(ty)) {
        ++ty;
        continue;
      }
      const int32_t first = ty;
      while (ty <= b && wide(ty)) ++ty;
      turn_bar(x0, x1, std::max(0, (first - 1) * kBandTile), std::min(height, (ty + 1) * kBandTile));
    }
  }
}

namespace {

/* Each run of ink of a bilevel row (1 = black, most significant bit first) handed to
 * take(x0, x1), x1 excluded. The row is read 64 pixels at a time, white words skipped whole and
 * each run's ends found by counting leading bits. */
template <typename Take>
void row_ink_runs(const unsigned char *row, int32_t width, Take &&take) {
  const int32_t bytes = (width + 7) / 8;
  int32_t start = -1;  // the open run's first pixel
  for (int32_t base = 0; base < width; base += 64) {
    const int32_t at = base / 8, n = std::min<int32_t>(8, bytes - at);
    uint64_t word = 0;
    if (n == 8) {
      std::memcpy(&word, row + at, 8);
      word = __builtin_bswap64(word);  // the row's first pixel in the top bit
    } else {
      for (int32_t i = 0; i < n; ++i) word |= static_cast<uint64_t>(row[at + i]) << (56 - 8 * i);
    }
    if (width - base < 64) word &= ~uint64_t{0} << (64 - (width - base));  // no pixels past the width
    int32_t pos = 0;
    while (pos < 64) {
      const uint64_t rest = word << pos;  // pixels pos .. 63 at the top, white below
      if (start < 0) {
        if (rest == 0) break;
        pos += __builtin_clzll(rest);
        start = base + pos;
      } else {
        const uint64_t white = ~rest;  // ink from pos on: its leading zeros; past the word: ones
        if (white == 0) break;
        pos += __builtin_clzll(white);
        if (pos >= 64) break;  // the run goes on into the next word
        take(start, base + pos);
        start = -1;
      }
    }
  }
  if (start >= 0) take(start, width);
}

/* The 8-connected marks of a converted page, by their runs of ink. */
struct InkMarks {
  struct Run {
    int32_t y, x0, x1;  // x1 excluded
  };
  struct Box {
    int32_t left, top, right, bottom;  // right and bottom excluded
  };
  std::vector<Run> runs;         // row by row, left to right
  std::vector<int32_t> first;    // each row's first run; first[height] is the number of runs
  std::vector<int32_t> mark_of;  // each run's mark
  std::vector<Box> marks;        // in the order of their first runs
};

/* False (a page of noise or halftone) when the page holds more than `most_runs` runs. */
bool find_ink_marks(const unsigned char *rows, int32_t width, int32_t height, size_t most_runs, InkMarks *out) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  std::vector<InkMarks::Run> &runs = out->runs;
  std::vector<int32_t> &first = out->first;
  // The runs counted first, so that their block is taken once at its size: grown run by run, a
  // page's runs (megabytes) were copied at each doubling, the old block beside the new.
  size_t total = 0;
  for (int32_t y = 0; y < height; ++y) {
    row_ink_runs(rows + static_cast<size_t>(y) * row_bytes, width, [&](int32_t, int32_t) { ++total; });
    if (total > most_runs) return false;
  }
  runs.clear();
  runs.reserve(total);
  first.assign(static_cast<size_t>(height) + 1, 0);
  for (int32_t y = 0; y < height; ++y) {
    first[static_cast<size_t>(y)] = static_cast<int32_t>(runs.size());
    row_ink_runs(rows + static_cast<size_t>(y) * row_bytes, width,
                 [&](int32_t x0, int32_t x1) { runs.push_back({y, x0, x1}); });
  }
  first[static_cast<size_t>(height)] = static_cast<int32_t>(runs.size());
  // Runs joined into marks: each run's parent, run to run, down to the mark's root.
  std::vector<int32_t> parent(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) parent[i] = static_cast<int32_t>(i);
  auto root = [&](int32_t i) {
    while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    return i;
  };
  for (int32_t y = 1; y < height; ++y) {
    int32_t a = first[static_cast<size_t>(y) - 1];
    const int32_t a_end = first[static_cast<size_t>(y)];
    for (int32_t b = a_end; b < first[static_cast<size_t>(y) + 1]; ++b) {
      const InkMarks::Run &rb = runs[static_cast<size_t>(b)];
      while (a < a_end && runs[static_cast<size_t>(a)].x1 < rb.x0) ++a;  // ends left of b, diagonals included
      for (int32_t k = a; k < a_end && runs[static_cast<size_t>(k)].x0 <= rb.x1; ++k) {
        const int32_t ra = root(k), rr = root(b);
        if (ra != rr) parent[static_cast<size_t>(std::max(ra, rr))] = std::min(ra, rr);
      }
    }
  }
  // A mark's root is its first run (roots join to the lower), so the marks are numbered in the
  // order of their roots as the runs are taken.
  out->mark_of.assign(runs.size(), 0);
  out->marks.clear();
  for (size_t i = 0; i < runs.size(); ++i) {
    const InkMarks::Run &r = runs[i];
    const int32_t ri = root(static_cast<int32_t>(i));
    if (ri == static_cast<int32_t>(i)) {
      out->mark_of[i] = static_cast<int32_t>(out->marks.size());
      out->marks.push_back({r.x0, r.y, r.x1, r.y + 1});
    } else {
      out->mark_of[i] = out->mark_of[static_cast<size_t>(ri)];
    }
    InkMarks::Box &m = out->marks[static_cast<size_t>(out->mark_of[i])];
    m.left = std::min(m.left, r.x0), m.right = std::max(m.right, r.x1);
    m.bottom = std::max(m.bottom, r.y + 1);
  }
  return true;
}

/* The marks flagged in `cleared` (one flag a mark) made paper. */
void clear_ink_marks(unsigned char *rows, int32_t width, const InkMarks &ink, const std::vector<uint8_t> &cleared) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  for (size_t i = 0; i < ink.runs.size(); ++i) {
    if (!cleared[static_cast<size_t>(ink.mark_of[i])]) continue;
    const InkMarks::Run &r = ink.runs[i];
    unsigned char *row = rows + static_cast<size_t>(r.y) * row_bytes;
    for (int32_t x = r.x0; x < r.x1; ++x) row[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
  }
}

}  // namespace

namespace {

// Note 16: the tiles of a mid-tone band and their region, on the page's grey values.
constexpr int32_t kTintContrast = 50;  // levels a band lies below the paper around it, at least
constexpr int32_t kTintDarkest = 48;   // ... and above black (a darker bar converts black, note 7)
constexpr int32_t kTintFill = 65;      // % of a band's box that its tiles and print fill
constexpr int32_t kTintSpread = 16;    // levels either side of a tile's mean ...
constexpr int32_t kTintEven = 60;      // ... that hold this % of a band's tile at least
constexpr int32_t kTintEdgeWindow = 24;  // levels either side of a band's own that its rows hold
constexpr int32_t kTintRule = 125;      // a rule along a band this long at least, 1/1000 inch ...
constexpr int32_t kTintRuleContrast = 8;  // ... and this many levels darker than the band on average
constexpr int32_t kTintConverted = 70;  // % of a band's print the converter drew already, to keep its weight
constexpr int32_t kTintFringeContrast = 16;  // levels below the band that a rule along it lies
constexpr int32_t kTintPaperReach = 48;  // paper looked for this far across, tiles, a third of it down
constexpr int32_t kTintShortest = 75;  // 1/100 inch: a band's tiles this long at least (a table of two
                                       // short columns is under an inch wide)

}  // namespace

/* Note 16: bars of a mid tone that the converter left white, found on the grey values and their
 * print drawn as note 7 draws a bar's. */
void print_on_tints(unsigned char *rows, int32_t width, int32_t height, const uint8_t *grey, int32_t resolution,
                    Bitmap *page, std::vector<BarBox> *turned) {
  if (grey == nullptr || page == nullptr || turned == nullptr) return;
  const int32_t row_bytes = bilevel_row_bytes(width);
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t tw = width / kBandTile, th = height / kBandTile;
  if (tw < 4 || th < 4) return;
  // Each tile's mean level, and whether it is even.
  std::vector<uint8_t> mean(static_cast<size_t>(tw) * th), even(mean.size());
  for (int32_t ty = 0; ty < th; ++ty)
    for (int32_t tx = 0; tx < tw; ++tx) {
      const uint8_t *g = grey + static_cast<size_t>(ty) * kBandTile * width + static_cast<size_t>(tx) * kBandTile;
      // The eight bytes of a tile's row summed in one word: pairs, then fours, then all.
      uint64_t sum = 0;
      for (int32_t y = 0; y < kBandTile; ++y) {
        uint64_t v;
        std::memcpy(&v, g + static_cast<size_t>(y) * width, sizeof v);
        v = (v & 0x00FF00FF00FF00FFull) + ((v >> 8) & 0x00FF00FF00FF00FFull);
        v = (v & 0x0000FFFF0000FFFFull) + ((v >> 16) & 0x0000FFFF0000FFFFull);
        sum += (v & 0xFFFFFFFFull) + (v >> 32);
      }
      const int32_t m = static_cast<int32_t>(sum / (kBandTile * kBandTile));
      mean[static_cast<size_t>(ty) * tw + tx] = static_cast<uint8_t>(m);
      if (m < kTintDarkest || m + kTintContrast > 255) continue;  // never tinted: evenness not needed
      int32_t near = 0;
      for (int32_t y = 0; y < kBandTile; ++y)
        for (int32_t k = 0; k < kBandTile; ++k) near += std::abs(g[static_cast<size_t>(y) * width + k] - m) <= kTintSpread ? 1 : 0;
      even[static_cast<size_t>(ty) * tw + tx] = 100 * near >= kTintEven * kBandTile * kBandTile ? 1 : 0;
    }
  // The paper near each tile: the lightest tile mean within kTintPaperReach tiles across and a
  // third of that up and down (the light of a scan falls off slowly across the page); the
  // greatest of a sliding window, by the indexes of its falling maxima.
  auto window_max = [](const uint8_t *in, size_t step, int32_t n, int32_t reach, uint8_t *out, size_t out_step,
                       std::vector<int32_t> &queue) {
    queue.clear();
    size_t head = 0;
    for (int32_t i = 0, next = 0; i < n; ++i) {
      for (; next < n && next <= i + reach; ++next) {
        while (queue.size() > head && in[static_cast<size_t>(queue.back()) * step] <= in[static_cast<size_t>(next) * step])
          queue.pop_back();
        queue.push_back(next);
      }
      while (queue[head] < i - reach) ++head;
      out[static_cast<size_t>(i) * out_step] = in[static_cast<size_t>(queue[head]) * step];
    }
  };
  std::vector<uint8_t> across(mean.size()), paper(mean.size());
  std::vector<int32_t> queue;
  for (int32_t ty = 0; ty < th; ++ty)
    window_max(&mean[static_cast<size_t>(ty) * tw], 1, tw, kTintPaperReach, &across[static_cast<size_t>(ty) * tw], 1, queue);
  for (int32_t tx = 0; tx < tw; ++tx)
    window_max(&across[static_cast<size_t>(tx)], static_cast<size_t>(tw), th, kTintPaperReach / 3,
               &paper[static_cast<size_t>(tx)], static_cast<size_t>(tw), queue);
  auto tinted = [&](int32_t tx, int32_t ty) {
    const size_t i = static_cast<size_t>(ty) * tw + tx;
    return even[i] && mean[i] >= kTintDarkest && mean[i] + kTintContrast <= paper[i];
  };
  // Note 16: the print of a band's columns x0 .. x1 - 1 (within rows y0 .. y1 - 1, its level
  // given) drawn black on white; its own ends' blurred strokes cleared.
  auto print_on_stretch = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t level, bool own_left,
                              bool own_right) {
    // Each column's band: its rows within kTintEdgeWindow levels of the band's, from the first
    // to the last (a rule along the band, darker, stays outside); straight edges through the
    // middle edge rows of its two halves.
    const int32_t n = x1 - x0;
    std::vector<int32_t> top(static_cast<size_t>(n), -1), bottom(static_cast<size_t>(n), -1);
    auto off_band = [&](int32_t x, int32_t y) {
      return std::abs(grey[static_cast<size_t>(y) * width + x] - level) > kTintEdgeWindow;
    };
    for (int32_t x = x0; x < x1; ++x) {
      int32_t a = y0, z = y1 - 1;
      while (a < y1 && off_band(x, a)) ++a;
      while (z > a && off_band(x, z)) --z;
      if (a < z) top[static_cast<size_t>(x - x0)] = a, bottom[static_cast<size_t>(x - x0)] = z;
    }
    auto median_of = [&](const std::vector<int32_t> &edge, int32_t from, int32_t to) {
      std::vector<int32_t> v;
      for (int32_t i = from; i < to; ++i)
        if (edge[static_cast<size_t>(i)] >= 0) v.push_back(edge[static_cast<size_t>(i)]);
      if (v.empty()) return -1;
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const int32_t middle = n / 2;
    const int32_t t0 = median_of(top, 0, middle), t1 = median_of(top, middle, n);
    const int32_t b0 = median_of(bottom, 0, middle), b1 = median_of(bottom, middle, n);
    if (t0 < 0 || t1 < 0 || b0 < 0 || b1 < 0) return;
    const int32_t c0 = n / 4, c1 = std::max(c0 + 1, 3 * n / 4);
    std::vector<int32_t> bar_top(static_cast<size_t>(n)), bar_bottom(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      auto on_line = [&](int32_t v0, int32_t v1) {
        return static_cast<int32_t>(std::clamp<int64_t>(v0 + static_cast<int64_t>(v1 - v0) * (i - c0) / (c1 - c0), 0, height - 1));
      };
      bar_top[static_cast<size_t>(i)] = on_line(t0, t1), bar_bottom[static_cast<size_t>(i)] = on_line(b0, b1);
    }
    const int32_t bh = (b0 + b1 - t0 - t1) / 2 + 1;
    if (bh < dpi / 20 || bh > dpi * 6 / 10) return;
    const int32_t fringe = std::max(3, bh / kBarFringe);
    // The converted rows along the band's edges, kept to give back the rules drawn there.
    const int32_t r0 = std::max(0, *std::min_element(bar_top.begin(), bar_top.end()) - fringe);
    const int32_t r1 = std::min(height, *std::max_element(bar_bottom.begin(), bar_bottom.end()) + fringe + 1);
    std::vector<unsigned char> before(rows + static_cast<size_t>(r0) * row_bytes, rows + static_cast<size_t>(r1) * row_bytes);
    if (!print_on_bar(*page, rows, row_bytes, x0, x1, bar_top, bar_bottom, fringe, kTintFringeContrast)) return;
    // Where the converter drew the print already (dark print on a light band), its strokes keep
    // their weight: the print drawn here only clears what is not print (the frame, the specks).
    auto bit = [&](const unsigned char *row, int32_t x) { return (row[x / 8] & (0x80 >> (x % 8))) != 0; };
    int64_t drawn = 0, kept = 0;
    for (int32_t y = r0; y < r1; ++y) {
      const unsigned char *now = rows + static_cast<size_t>(y) * row_bytes;
      const unsigned char *was = before.data() + static_cast<size_t>(y - r0) * row_bytes;
      for (int32_t x = x0; x < x1; ++x)
        if (bit(now, x)) ++drawn, kept += bit(was, x) ? 1 : 0;
    }
    if (100 * kept >= kTintConverted * drawn) {
      for (int32_t y = r0; y < r1; ++y) {
        unsigned char *now = rows + static_cast<size_t>(y) * row_bytes;
        const unsigned char *was = before.data() + static_cast<size_t>(y - r0) * row_bytes;
        for (int32_t x = x0; x < x1; ++x)
          if (!bit(was, x)) now[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
      }
    }
    // A rule along the band (a ruled table's border): a run of the converted rows at least
    // kTintRule long and darker than the band on average, given back where it ran.
    const int32_t least = std::max(8, dpi * kTintRule / 1000);
    for (int32_t y = r0; y < r1; ++y) {
      const unsigned char *old_row = before.data() + static_cast<size_t>(y - r0) * row_bytes;
      row_ink_runs(old_row, width, [&](int32_t a, int32_t z) {
        if (z - a < least || z <= x0 || a >= x1) return;
        int64_t sum = 0;
        for (int32_t x = a; x < z; ++x) sum += grey[static_cast<size_t>(y) * width + x];
        if (sum >= static_cast<int64_t>(level - kTintRuleContrast) * (z - a)) return;
        for (int32_t x = a; x < z; ++x)
          rows[static_cast<size_t>(y) * row_bytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      });
    }
    // The converter's strokes along the band's blurred ends (its frame's sides) are paper.
    for (int32_t side = 0; side < 2; ++side) {
      if (!(side == 0 ? own_left : own_right)) continue;
      const int32_t i = side == 0 ? 0 : n - 1;
      for (int32_t k = 1; k <= 2 * fringe; ++k) {
        const int32_t x = side == 0 ? x0 - k : x1 - 1 + k;
        if (x < 0 || x >= width) break;
        for (int32_t y = std::max(0, bar_top[static_cast<size_t>(i)] - fringe);
             y <= std::min(height - 1, bar_bottom[static_cast<size_t>(i)] + fringe); ++y)
          if (grey[static_cast<size_t>(y) * width + x] >= level - kTintFringeContrast)
            rows[static_cast<size_t>(y) * row_bytes + x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
      }
    }
  };
  // Regions of tinted tiles (4-connected) shaped as bars.
  std::vector<int32_t> mark(mean.size(), 0), stack;
  int32_t region = 0;
  for (int32_t start = 0; start < tw * th; ++start) {
    if (mark[static_cast<size_t>(start)] != 0 || !tinted(start % tw, start / tw)) continue;
    ++region;
    int32_t l = tw, r = -1, t = th, b = -1, tiles = 0;
    int64_t level_sum = 0;
    mark[static_cast<size_t>(start)] = region;
    grid_regions::grow_region(
        tw, th, start, stack,
        [&](int32_t j) {
          if (mark[static_cast<size_t>(j)] != 0 || !tinted(j % tw, j / tw)) return false;
          mark[static_cast<size_t>(j)] = region;
          return true;
        },
        [&](int32_t tx, int32_t ty) {
          l = std::min(l, tx), r = std::max(r, tx), t = std::min(t, ty), b = std::max(b, ty);
          ++tiles, level_sum += mean[static_cast<size_t>(ty) * tw + tx];
        });
    const int32_t w = (r - l + 1) * kBandTile, h = (b - t + 1) * kBandTile;
    if (h < dpi / 6 || h > dpi * 6 / 10 || w < std::max(4 * h, dpi * kTintShortest / 100)) continue;
    // The box filled by the band and the print on it (tiles as dark as the band or darker).
    int32_t filled = 0;
    for (int32_t ty = t; ty <= b; ++ty)
      for (int32_t tx = l; tx <= r; ++tx) {
        const size_t i = static_cast<size_t>(ty) * tw + tx;
        filled += mark[i] == region || mean[i] + kTintContrast <= paper[i] ? 1 : 0;
      }
    if (100 * filled < kTintFill * (r - l + 1) * (b - t + 1)) continue;
    // The band's stretches beside the bars of note 7 (where the scan's light falls off, part of a
    // band may convert black and be turned already).
    const int32_t y0 = std::max(0, (t - 1) * kBandTile), y1 = std::min(height, (b + 2) * kBandTile);
    std::vector<std::pair<int32_t, int32_t>> stretches = {{l * kBandTile, (r + 1) * kBandTile}};
    for (const BarBox &bar : *turned) {
      if (bar.bottom <= y0 || y1 <= bar.top) continue;
      std::vector<std::pair<int32_t, int32_t>> rest;
      for (const auto &[from, to] : stretches) {
        if (bar.right <= from || to <= bar.left) {
          rest.push_back({from, to});
          continue;
        }
        if (from < bar.left) rest.push_back({from, bar.left});
        if (bar.right < to) rest.push_back({bar.right, to});
      }
      stretches.swap(rest);
    }
    const int32_t level = static_cast<int32_t>(level_sum / tiles);
    for (const auto &[x0, x1] : stretches) {
      if (x1 - x0 < 2 * h) continue;
      const bool own_left = x0 == l * kBandTile, own_right = x1 == (r + 1) * kBandTile;
      print_on_stretch(x0, x1, y0, y1, level, own_left, own_right);
    }
  }
}

/* Note 9: the marks of a converted page that are no darker than the paper around them (the
 * edges of striped rows and tinted cells, which the converter makes into rows of dashes)
 * cleared. `grey` holds the page's grey values (black 0), width x height. */
void clear_faint_marks(unsigned char *rows, int32_t width, int32_t height, const uint8_t *grey,
                       int32_t resolution) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t thin = std::max<int32_t>(3, dpi * kFaintThickness / 1000);
  const int32_t margin = std::max<int32_t>(3, dpi * kFaintMargin / 1000);
  const int32_t least_length = dpi * kFaintLeastLength / 1000;
  InkMarks ink;
  if (!find_ink_marks(rows, width, height, kFaintMostRuns, &ink)) return;  // noise or halftone: left as converted
  // Each mark's pixels and grey sum.
  struct Mark {
    int64_t pixels = 0, grey = 0;
    int32_t darkest = 255;
  };
  std::vector<Mark> tone(ink.marks.size());
  for (size_t i = 0; i < ink.runs.size(); ++i) {
    const InkMarks::Run &r = ink.runs[i];
    Mark &m = tone[static_cast<size_t>(ink.mark_of[i])];
    m.pixels += r.x1 - r.x0;
    const uint8_t *g = &grey[static_cast<size_t>(r.y) * width];
    for (int32_t x = r.x0; x < r.x1; ++x) m.grey += g[x], m.darkest = std::min<int32_t>(m.darkest, g[x]);
  }
  // A piece of a faint rule: a thin mark, long along the rule, whose line goes on unbroken and
  // as dark as the mark beyond both its ends (or the one end inside the page) where the
  // converter left it white. Each column (row) beyond an end counts by its darkest pixel across
  // the mark's width widened by one, which follows a rule slightly aslant.
  auto piece_of_longer_line = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, int64_t mean) {
    const bool across = right - left >= 4 * (bottom - top), down = bottom - top >= 4 * (right - left);
    if (!across && !down) return false;
    const int32_t length = across ? right - left : bottom - top;
    const int32_t span = std::max(length, 2 * margin);
    const int32_t lo = across ? std::max(0, top - 1) : std::max(0, left - 1);
    const int32_t hi = across ? std::min(height, bottom + 1) : std::min(width, right + 1);
    const int32_t start = across ? left : top, end = across ? right : bottom, limit = across ? width : height;
    int32_t sides = 0;
    for (const int32_t from : {start - span, end}) {
      const int32_t a = std::max(0, from), z = std::min(limit, from + span);
      if (z - a < span / 2) continue;  // at the page's edge: judged by the other end
      int32_t dark = 0;
      for (int32_t k = a; k < z; ++k) {
        int32_t darkest = 255;
        for (int32_t j = lo; j < hi; ++j)
          darkest = std::min<int32_t>(darkest, across ? grey[static_cast<size_t>(j) * width + k] : grey[static_cast<size_t>(k) * width + j]);
        dark += darkest <= mean + kFaintContrast ? 1 : 0;
      }
      if (100 * dark < kLineUnbroken * (z - a)) return false;  // paper between: letters, not a rule
      ++sides;
    }
    return sides > 0;
  };
  // A thin, long mark (a dot or a speck is not measured: beside print its paper is the print's
  // blur) whose darkest pixel is within kFaintContrast of the darker quarter of the paper
  // around it (the pixels left white in its box widened by the margin) is no ink of its own.
  std::vector<uint8_t> faint(ink.marks.size(), 0);
  for (size_t i = 0; i < ink.marks.size(); ++i) {
    const InkMarks::Box &m = ink.marks[i];
    const Mark &tm = tone[i];
    const int32_t w = m.right - m.left, h = m.bottom - m.top;
    if (std::min(w, h) > thin || std::max(w, h) < kFaintLength * std::min(w, h)) continue;
    const int32_t l = std::max(0, m.left - margin), r = std::min(width, m.right + margin);
    const int32_t t = std::max(0, m.top - margin), b = std::min(height, m.bottom + margin);
    int32_t levels[256] = {};
    int32_t paper = 0;
    for (int32_t y = t; y < b; ++y) {
      const unsigned char *row = rows + static_cast<size_t>(y) * row_bytes;
      const uint8_t *g = &grey[static_cast<size_t>(y) * width];
      for (int32_t x = l; x < r; ++x)
        if ((row[x / 8] & (0x80 >> (x % 8))) == 0) ++levels[g[x]], ++paper;
    }
    const int64_t mean = tm.grey / tm.pixels;
    if (paper > 0) {
      int32_t level = 0;
      for (int32_t seen = 0; level < 256; ++level)
        if ((seen += levels[level]) * 4 >= paper) break;
      if (level - tm.darkest < kFaintContrast && std::max(w, h) >= least_length) {
        faint[i] = 1;
        continue;
      }
    }
    if (piece_of_longer_line(m.left, m.top, m.right, m.bottom, mean)) faint[i] = 1;
  }
  clear_ink_marks(rows, width, ink, faint);
}

namespace {

/* The long horizontal strokes of a converted page (notes 10 and 20): runs of ink at least
 * `least_run` long, each continuing the stroke of the row above that it overlaps or touches (a
 * rule slightly aslant steps from row to row). */
struct FlatRule {
  int32_t left, right, top, bottom;  // right and bottom excluded
  int64_t pixels;
  bool cleared;
};
struct FlatPiece {
  int32_t y, x0, x1, rule;
};

void find_flat_rules(const unsigned char *rows, int32_t width, int32_t height, int32_t least_run,
                     std::vector<FlatRule> *rules, std::vector<FlatPiece> *pieces) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  std::vector<int32_t> open;  // rules that had a long run on the row above
  std::vector<int32_t> next;
  for (int32_t y = 0; y < height; ++y) {
    next.clear();
    row_ink_runs(rows + static_cast<size_t>(y) * row_bytes, width, [&](int32_t x0, int32_t x) {
      if (x - x0 < least_run) return;
      int32_t into = -1;
      for (const int32_t r : open) {
        const FlatRule &u = (*rules)[static_cast<size_t>(r)];
        if (x0 <= u.right && x >= u.left) into = r;
      }
      if (into < 0) {
        into = static_cast<int32_t>(rules->size());
        rules->push_back({x0, x, y, y + 1, 0, false});
      }
      FlatRule &u = (*rules)[static_cast<size_t>(into)];
      u.left = std::min(u.left, x0), u.right = std::max(u.right, x), u.bottom = y + 1;
      u.pixels += x - x0;
      pieces->push_back({y, x0, x, into});
      if (std::find(next.begin(), next.end(), into) == next.end()) next.push_back(into);
    });
    open.swap(next);
  }
}

/* A thin rule: a bar, a box's thick border or a block of solid ink is none. */
bool thin_rule(const FlatRule &u, int32_t least, int32_t thin) {
  return u.right - u.left >= least && u.pixels <= static_cast<int64_t>(thin) * (u.right - u.left);
}

/* The pieces of the rules flagged `cleared` made paper. */
void clear_flat_rules(unsigned char *rows, int32_t width, const std::vector<FlatRule> &rules,
                      const std::vector<FlatPiece> &pieces) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  for (const FlatPiece &c : pieces) {
    if (!rules[static_cast<size_t>(c.rule)].cleared) continue;
    unsigned char *row = rows + static_cast<size_t>(c.y) * row_bytes;
    for (int32_t x = c.x0; x < c.x1; ++x) row[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
  }
}

}  // namespace

/* Note 10: the thin rules along the edges of turned bars (coloured rows) cleared from a page. */
void clear_row_rules(unsigned char *rows, int32_t width, int32_t height, int32_t resolution,
                     const std::vector<BarBox> &bars) {
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t least = std::max<int32_t>(16, dpi * kRowRuleLength / 1000);
  const int32_t least_run = std::max<int32_t>(8, dpi * kRowRuleRun / 1000);
  const int32_t thin = std::max<int32_t>(2, dpi * kRowRuleThickness / 1000);
  const int32_t near = std::max<int32_t>(3, dpi * kRowRuleNear / 1000);
  std::vector<FlatRule> rules;
  std::vector<FlatPiece> pieces;
  find_flat_rules(rows, width, height, least_run, &rules, &pieces);
  // A thin rule along the top or bottom edge of a bar whose print was turned, over most of its
  // length: the rule between two coloured rows, or between a coloured row and a white one.
  for (FlatRule &u : rules) {
    if (!thin_rule(u, least, thin)) continue;
    int32_t along = 0;
    for (const BarBox &bar : bars) {
      // The rows of the bar's top edge (bottom edge), aslant or not, widened by `near`.
      const bool on_top = u.top <= bar.top_low + near && u.bottom >= bar.top - near;
      const bool on_bottom = u.top <= bar.bottom + near && u.bottom >= bar.bottom_high - near;
      if (!on_top && !on_bottom) continue;
      along += std::max(0, std::min(u.right, bar.right) - std::max(u.left, bar.left));
    }
    u.cleared = 100 * along >= kRowRuleOverlap * (u.right - u.left);
  }
  clear_flat_rules(rows, width, rules, pieces);
}

}  // namespace page_bars

namespace page_bars {

namespace {

// Note 18.
constexpr int32_t kStrokeThickness = 25;  // a rule's stroke this thin at most, 1/1000 inch
constexpr int32_t kStrokeLength = 200;    // and this tall at least, 1/1000 inch
constexpr int32_t kStrokeBreak = 20;      // breaks of a worn rule bridged, 1/1000 inch
constexpr int32_t kStrokeReach = 250;    // breaks between the pieces of a worn rule, at most, 1/1000 inch
constexpr int32_t kStrokeFrame = 500;    // rules across a framed stroke's ends this long at least, 1/1000 inch
constexpr int32_t kStrokeNear = 60;      // print this close beside a rule is read with it, 1/1000 inch
constexpr int32_t kStrokeOwnRows = 75;    // % of its rows where the stroke stands alone
constexpr size_t kStrokeMostRuns = 4u << 20;  // black runs of a page followed, at most
constexpr size_t kStrokeMostRules = 4096;      // rules of a page compared with each other, at most

// Note 19.
constexpr int32_t kDashFlat = 2;      // a dash at least this many times longer than thick
constexpr int32_t kDashLength = 500;  // and this long at most, 1/1000 inch
constexpr int32_t kDashClear = 100;   // paper beside a dash between lines, 1/1000 inch

}  // namespace

/* Note 18: the vertical rules of a converted page that zoning would not find as a table's grid
 * (worn into pieces, or with no rules across their ends) cleared. */
void clear_vertical_rules(unsigned char *rows, int32_t width, int32_t height, int32_t resolution) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t thin = std::max<int32_t>(2, dpi * kStrokeThickness / 1000);
  const int32_t least = std::max<int32_t>(16, dpi * kStrokeLength / 1000);
  const int32_t bridge = std::max<int32_t>(1, dpi * kStrokeBreak / 1000);
  const int32_t long_rule = dpi * kStrokeFrame / 1000;
  const int32_t end_rows = least / 4;
  struct Piece {
    int32_t y, x0, x1;  // x1 excluded
    int32_t across;     // the length of the ink across the stroke there, 0 where it stands alone
  };
  struct Stroke {
    int32_t x0, x1;        // the columns it stands on in its last row of ink
    int32_t top, last;     // its first and last rows of ink
    int32_t own, crossed;  // rows where it stands alone, rows where wider ink crosses or touches it
    std::vector<Piece> pieces;
    bool framed = false;  // long rules cross it at both ends
  };
  struct Run {
    int32_t x0, x1;
  };
  struct Key {
    int32_t x0, at;  // a carried stroke's first column, its place among them
  };
  std::vector<Stroke> open, carried;
  std::vector<Key> keys, merged;
  std::vector<Stroke> tall;  // the strokes tall and thin enough for rules
  std::vector<Run> runs;
  std::vector<uint8_t> taken;
  size_t followed = 0;
  // A long rule across a stroke's end: ink that meets the stroke's columns within `end_rows` of
  // row y and runs on for `long_rule` or more.
  auto rule_across = [&](int32_t y, const Piece &end) {
    for (int32_t r = std::max(0, y - end_rows); r <= std::min(height - 1, y + end_rows); ++r) {
      const unsigned char *row = rows + static_cast<size_t>(r) * row_bytes;
      auto ink = [&](int32_t x) { return x >= 0 && x < width && (row[x / 8] & (0x80 >> (x % 8))) != 0; };
      for (int32_t x = end.x0 - 1; x <= end.x1; ++x) {
        if (!ink(x)) continue;
        int32_t l = x, r2 = x;
        while (ink(l - 1) && x - l < long_rule) --l;
        while (ink(r2 + 1) && r2 - l < long_rule) ++r2;
        if (r2 - l + 1 >= long_rule) return true;
        x = r2;
      }
    }
    return false;
  };
  auto close = [&](Stroke &s) {
    if (s.last + 1 - s.top < least || 100 * s.own < kStrokeOwnRows * (s.own + s.crossed)) return;
    // A rule of a ruled table or a box meets long rules across at both its ends. Beyond the
    // first and last of them, a stretch shorter than a rule is a letter's stem that touches the
    // rule (print just under a table's bottom rule) and stays.
    size_t from = 0, to = s.pieces.size();
    bool top_rule = false, bottom_rule = false;
    for (size_t k = 0; k < s.pieces.size(); ++k) {
      if (s.pieces[k].across < long_rule) continue;
      if (!top_rule && s.pieces[k].y - s.top < least) from = k;
      top_rule = true;
    }
    for (size_t k = s.pieces.size(); k-- > from;) {
      if (s.pieces[k].across < long_rule) continue;
      if (s.last - s.pieces[k].y < least) to = k + 1;
      bottom_rule = true;
      break;
    }
    s.pieces.erase(s.pieces.begin() + static_cast<std::ptrdiff_t>(to), s.pieces.end());
    s.pieces.erase(s.pieces.begin(), s.pieces.begin() + static_cast<std::ptrdiff_t>(from));
    if (s.pieces.empty()) return;
    // The rules across may also pass just beyond the stroke's ends. A grid has rules across
    // between its ends as well; a frame whose rows have lost theirs is no grid to zoning.
    bool inner_rule = false;
    for (const Piece &c : s.pieces)
      inner_rule = inner_rule || (c.across >= long_rule && c.y - s.pieces.front().y > end_rows &&
                                  s.pieces.back().y - c.y > end_rows);
    s.framed = inner_rule && (top_rule || rule_across(s.pieces.front().y, s.pieces.front())) &&
               (bottom_rule || rule_across(s.pieces.back().y, s.pieces.back()));
    tall.push_back(std::move(s));
  };
  for (int32_t y = 0; y <= height; ++y) {
    runs.clear();
    if (y < height)
      row_ink_runs(rows + static_cast<size_t>(y) * row_bytes, width, [&](int32_t x0, int32_t x1) { runs.push_back({x0, x1}); });
    if ((followed += runs.size()) > kStrokeMostRuns) return;  // a page of noise or halftone: left as converted
    carried.clear();
    taken.assign(runs.size(), 0);
    // Runs and open strokes are both in the order of their columns: one walk pairs them.
    size_t r = 0;
    for (Stroke &s : open) {
      while (r < runs.size() && runs[r].x1 < s.x0) ++r;
      if (r < runs.size() && runs[r].x0 <= s.x1) {
        const Run &u = runs[r];
        if (u.x1 - u.x0 <= thin && !taken[r]) {
          taken[r] = 1;
          s.x0 = u.x0, s.x1 = u.x1, ++s.own;
          s.pieces.push_back({y, u.x0, u.x1, 0});
        } else {
          // Wider ink across the stroke (a rule across it, a letter touching it): the stroke's
          // own columns there are its part.
          ++s.crossed;
          // A short stub across both its sides (a worn rule across) goes with it.
          const bool stub = u.x0 < s.x0 && u.x1 > s.x1 && s.x0 - u.x0 <= thin && u.x1 - s.x1 <= thin;
          if (stub) s.pieces.push_back({y, u.x0, u.x1, u.x1 - u.x0});
          else s.pieces.push_back({y, std::max(s.x0 - 1, u.x0), std::min(s.x1 + 1, u.x1), u.x1 - u.x0});
        }
        s.last = y;
      }
      if (s.last == y || y - s.last <= bridge) carried.push_back(std::move(s));
      else close(s);
    }
    const size_t kept = carried.size();  // the strokes carried on; the new ones follow
    for (size_t k = 0; k < runs.size(); ++k) {
      if (taken[k] || runs[k].x1 - runs[k].x0 > thin) continue;
      carried.push_back({runs[k].x0, runs[k].x1, y, y, 1, 0, {}, false});
      carried.back().pieces.reserve(static_cast<size_t>(least));  // one allocation for a letter's stem
      carried.back().pieces.push_back({y, runs[k].x0, runs[k].x1, 0});
    }
    // In the order of their columns again. The keys are sorted apart from the strokes (each
    // holds its pieces) and the strokes then moved once into place: the same comparisons in the
    // same sort give the same order, ties included. Without ties the order is the only one, so
    // keys already rising need no sort, and strokes carried and new strokes each in order are
    // merged.
    const auto before = [](const Key &a, const Key &b) { return a.x0 < b.x0; };
    const auto rising = [](const Key *k, const Key *end) {
      for (; k != end && k + 1 != end; ++k)
        if (k[0].x0 >= k[1].x0) return false;
      return true;
    };
    keys.resize(carried.size());
    for (size_t k = 0; k < carried.size(); ++k) keys[k] = {carried[k].x0, static_cast<int32_t>(k)};
    const Key *first = keys.data(), *middle = first + kept, *last = first + keys.size();
    if (rising(first, last)) {
      open.swap(carried);
      continue;
    }
    merged.resize(keys.size());
    if (rising(first, middle) && rising(middle, last)) {
      std::merge(first, middle, middle, last, merged.begin(), before);
      if (rising(merged.data(), merged.data() + merged.size())) keys.swap(merged);
      else std::sort(keys.begin(), keys.end(), before);
    } else {
      std::sort(keys.begin(), keys.end(), before);
    }
    open.clear();
    for (const Key &k : keys) open.push_back(std::move(carried[static_cast<size_t>(k.at)]));
  }
  for (Stroke &s : open) close(s);
  // A rule worn into pieces: a tall stroke with another in line with it above or below, across a
  // break. A rule that stands whole is left to zoning, which finds a table's cells by it.
  const int32_t reach = dpi * kStrokeReach / 1000;
  auto in_line = [&](const Stroke &upper, const Stroke &lower) {
    const Piece &a = upper.pieces.back(), &b = lower.pieces.front();
    const int32_t gap = b.y - a.y;
    return gap > bridge && gap <= reach && std::abs((a.x0 + a.x1) - (b.x0 + b.x1)) <= 2 * thin;
  };
  // Each stroke's first piece's middle (doubled), in order: the strokes below a stroke's last
  // piece are looked for among those whose middles lie near its own.
  std::vector<std::pair<int32_t, size_t>> tops(tall.size());
  for (size_t i = 0; i < tall.size(); ++i) tops[i] = {tall[i].pieces.front().x0 + tall[i].pieces.front().x1, i};
  std::sort(tops.begin(), tops.end());
  std::vector<uint8_t> worn(tall.size(), 0);
  for (size_t i = 0; i < tall.size(); ++i) {
    const Piece &end = tall[i].pieces.back();
    const int32_t middle = end.x0 + end.x1;
    auto k = std::lower_bound(tops.begin(), tops.end(), std::make_pair(middle - 2 * thin, size_t{0}));
    for (; k != tops.end() && k->first <= middle + 2 * thin; ++k)
      if (k->second != i && in_line(tall[i], tall[k->second])) worn[i] = worn[k->second] = 1;
  }
  // A whole rule that no rules frame is cleared where print comes close to it on rows enough
  // to be read with it; a column rule with its gutter clear on both sides stays.
  const int32_t near = std::max<int32_t>(2, dpi * kStrokeNear / 1000);
  auto crowded = [&](const Stroke &s) {
    int32_t close_rows = 0;
    for (const Piece &c : s.pieces) {
      if (c.across != 0) continue;
      const unsigned char *row = rows + static_cast<size_t>(c.y) * row_bytes;
      auto ink = [&](int32_t x) { return x >= 0 && x < width && (row[x / 8] & (0x80 >> (x % 8))) != 0; };
      bool any = false;
      for (int32_t d = 1; d <= near && !any; ++d) any = ink(c.x0 - 1 - d) || ink(c.x1 + d);
      close_rows += any ? 1 : 0;
    }
    return close_rows >= end_rows;
  };
  std::vector<uint8_t> clear(tall.size(), 0);
  for (size_t i = 0; i < tall.size(); ++i) {
    const bool long_rule_alone = tall[i].pieces.back().y - tall[i].pieces.front().y >= 2 * least;
    clear[i] = worn[i] || (long_rule_alone && !tall[i].framed && crowded(tall[i])) ? 1 : 0;
  }
  // The rules of one table go together: a rule that no rules frame, beside one that goes over
  // most of its rows, goes too (one left standing splits the table's rows).
  auto same_rows = [&](const Stroke &a, const Stroke &b) {
    const int32_t a0 = a.pieces.front().y, a1 = a.pieces.back().y, b0 = b.pieces.front().y, b1 = b.pieces.back().y;
    return 4 * (std::min(a1, b1) - std::max(a0, b0)) >= 3 * std::min(a1 - a0, b1 - b0);
  };
  for (size_t i = 0; i < tall.size() && tall.size() <= kStrokeMostRules; ++i)
    for (size_t j = 0; j < tall.size() && !clear[i]; ++j)
      if (clear[j] == 1 && !tall[i].framed && same_rows(tall[i], tall[j])) clear[i] = 2;
  for (size_t i = 0; i < tall.size(); ++i) {
    if (!clear[i]) continue;
    for (const Piece &c : tall[i].pieces) {
      unsigned char *row = rows + static_cast<size_t>(c.y) * row_bytes;
      for (int32_t x = c.x0; x < c.x1; ++x) row[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
    }
  }
}

/* Note 19: the short flat marks of a converted page with no print beside them (the pieces of
 * worn horizontal rules between a table's rows) cleared. */
void clear_lone_dashes(unsigned char *rows, int32_t width, int32_t height, int32_t resolution) {
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t thin = std::max<int32_t>(2, dpi * kStrokeThickness / 1000);
  const int32_t longest = dpi * kDashLength / 1000;
  const int32_t beside = std::max<int32_t>(4, dpi * kDashClear / 1000);
  InkMarks ink;
  if (!find_ink_marks(rows, width, height, kStrokeMostRuns, &ink)) return;  // noise or halftone: left as converted
  using Mark = InkMarks::Box;
  const std::vector<InkMarks::Run> &runs = ink.runs;
  const std::vector<Mark> &marks = ink.marks;
  auto flat = [&](const Mark &m) {
    const int32_t w = m.right - m.left, h = m.bottom - m.top;
    return h <= thin && w >= kDashFlat * h && w <= longest;
  };
  // A flat mark is a dash in a line of print when print stands beside it on its own rows (a
  // hyphen, a minus sign, a dash between words); with only paper or other flat marks there it
  // lies between lines.
  std::vector<uint8_t> lone(marks.size(), 0);
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark &m = marks[i];
    if (!flat(m)) continue;
    const int32_t l = m.left - beside, r = m.right + beside;
    bool alone = true;
    for (int32_t y = m.top; y < m.bottom && alone; ++y)
      for (int32_t k = ink.first[static_cast<size_t>(y)]; k < ink.first[static_cast<size_t>(y) + 1]; ++k) {
        const InkMarks::Run &u = runs[static_cast<size_t>(k)];
        if (u.x1 <= l) continue;
        if (u.x0 >= r) break;
        const size_t other = static_cast<size_t>(ink.mark_of[static_cast<size_t>(k)]);
        const Mark &o = marks[other];
        const bool speck = o.right - o.left <= thin && o.bottom - o.top <= thin;
        if (other != i && !flat(o) && !speck) {
          alone = false;
          break;
        }
      }
    lone[i] = alone ? 1 : 0;
  }
  clear_ink_marks(rows, width, ink, lone);
}

/* Note 20: the long thin rules that print hugs cleared: those between the tight rows of a
 * table, and those with print against one side and paper along the other; a rule with print
 * against both sides and no rule beyond it (the last of a table, which parts it from the text
 * under it) and a rule held by strokes across (a grid) stay. */
void clear_hugging_rules(unsigned char *rows, int32_t width, int32_t height, int32_t resolution) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t least = std::max<int32_t>(16, dpi * kHugLength / 1000);
  const int32_t least_run = std::max<int32_t>(8, dpi * kRowRuleRun / 1000);
  const int32_t thin = std::max<int32_t>(2, dpi * kRowRuleThickness / 1000);
  const int32_t hug = std::max<int32_t>(3, dpi * kHugNear / 1000);
  const int32_t crossing = std::max<int32_t>(6, dpi * kHugCrossing / 1000);
  const int32_t gap = std::max<int32_t>(1, dpi * kHugCrossingBreak / 1000);
  const int32_t reach = std::max<int32_t>(8, dpi * kHugReach / 1000);
  const int32_t join = std::max<int32_t>(2, dpi * kHugJoin / 1000);
  std::vector<FlatRule> rules;
  std::vector<FlatPiece> pieces;
  find_flat_rules(rows, width, height, least_run, &rules, &pieces);
  if (rules.size() > kHugMostRules) return;  // a page of solid ink or noise: left as converted
  // The rules' own pixels, which are no print beside another rule (a double rule).
  std::vector<unsigned char> flat(static_cast<size_t>(row_bytes) * static_cast<size_t>(height), 0);
  for (const FlatPiece &c : pieces)
    for (int32_t x = c.x0; x < c.x1; ++x) flat[static_cast<size_t>(c.y) * row_bytes + static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
  auto bit = [&](const unsigned char *image, int32_t x, int32_t y) {
    if (x < 0 || x >= width || y < 0 || y >= height) return false;
    return (image[static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) != 0;
  };
  auto print = [&](int32_t x, int32_t y) { return bit(rows, x, y) && !bit(flat.data(), x, y); };
  // A stroke that leaves the rule at column x from row y, one way (step -1 up, +1 down), and goes
  // on for `crossing` rows, a pixel aside allowed at each row and breaks of `gap` rows bridged
  // (a worn or thresholded rule).
  auto stroke_from = [&](int32_t x, int32_t y, int32_t step) {
    int32_t white = 0;
    for (int32_t k = 1; k <= crossing; ++k) {
      const int32_t yy = y + step * k;
      if (bit(rows, x, yy)) white = 0;
      else if (bit(rows, x - 1, yy)) --x, white = 0;
      else if (bit(rows, x + 1, yy)) ++x, white = 0;
      else if (++white > gap || k == 1) return false;
    }
    return true;
  };
  // Lines: the strokes of one rule, which a rule aslant or broken by wear leaves as pieces end
  // to end, their boxes overlapping in rows.
  const size_t n = rules.size();
  std::vector<int32_t> line(n);
  for (size_t i = 0; i < n; ++i) line[i] = static_cast<int32_t>(i);
  auto root = [&](int32_t i) {
    while (line[static_cast<size_t>(i)] != i) i = line[static_cast<size_t>(i)] = line[static_cast<size_t>(line[static_cast<size_t>(i)])];
    return i;
  };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const FlatRule &a = rules[i], &b = rules[j];
      if (i == j || b.left < a.left || b.left > a.right + join || b.right <= a.right) continue;
      if (b.top > a.bottom + 1 || b.bottom < a.top - 1) continue;
      const int32_t ra = root(static_cast<int32_t>(i)), rb = root(static_cast<int32_t>(j));
      if (ra != rb) line[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
    }
  struct Line {
    int32_t left, right, top, bottom;
    int64_t pixels;
    std::vector<int32_t> pieces;
    bool hugged;
    int side;  // print against one side only: -1 above, 1 below
    bool cleared;
  };
  std::vector<Line> lines;
  std::vector<int32_t> line_of(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const size_t r = static_cast<size_t>(root(static_cast<int32_t>(i)));
    if (line_of[r] < 0) {
      line_of[r] = static_cast<int32_t>(lines.size());
      lines.push_back({rules[i].left, rules[i].right, rules[i].top, rules[i].bottom, 0, {}, false, 0, false});
    }
    line_of[i] = line_of[r];
    Line &l = lines[static_cast<size_t>(line_of[i])];
    l.left = std::min(l.left, rules[i].left), l.right = std::max(l.right, rules[i].right);
    l.top = std::min(l.top, rules[i].top), l.bottom = std::max(l.bottom, rules[i].bottom);
    l.pixels += rules[i].pixels;
  }
  for (size_t i = 0; i < pieces.size(); ++i)
    lines[static_cast<size_t>(line_of[static_cast<size_t>(pieces[i].rule)])].pieces.push_back(static_cast<int32_t>(i));
  std::vector<int32_t> col_top, col_bottom;
  for (Line &l : lines) {
    const int32_t length = l.right - l.left;
    if (length < least || l.pixels > static_cast<int64_t>(thin) * length) continue;  // no thin rule
    // The line's own rows in each of its columns (a rule aslant steps across rows).
    col_top.assign(static_cast<size_t>(length), height);
    col_bottom.assign(static_cast<size_t>(length), -1);
    for (const int32_t pi : l.pieces) {
      const FlatPiece &c = pieces[static_cast<size_t>(pi)];
      for (int32_t x = c.x0; x < c.x1; ++x) {
        const size_t k = static_cast<size_t>(x - l.left);
        col_top[k] = std::min(col_top[k], c.y);
        col_bottom[k] = std::max(col_bottom[k], c.y);
      }
    }
    // Two strokes across (a frame's sides, a grid's rules) hold the rule; one alone is the
    // side of a coloured row left by the converter, or a letter's stem.
    int32_t columns = 0, above = 0, below = 0, paper_above = 0, paper_below = 0, doubled = 0;
    int32_t crossings = 0, last_crossing = -2;
    for (int32_t x = l.left; x < l.right && crossings < 2; ++x) {
      const size_t k = static_cast<size_t>(x - l.left);
      if (col_bottom[k] < 0) continue;
      ++columns;
      if (stroke_from(x, col_top[k], -1) || stroke_from(x, col_bottom[k], 1)) {
        if (x > last_crossing + 1) ++crossings;
        last_crossing = x;
      }
      // Print near it (one row of its ragged edge left aside), and paper, with no ink at all
      // (another rule's neither), twice as far.
      bool near_above = false, near_below = false, ink_above = false, ink_below = false, double_rule = false;
      for (int32_t d = 2; d <= hug && !near_above; ++d) near_above = print(x, col_top[k] - d);
      for (int32_t d = 2; d <= hug && !near_below; ++d) near_below = print(x, col_bottom[k] + d);
      for (int32_t d = 2; d <= 2 * hug && !ink_above; ++d) ink_above = bit(rows, x, col_top[k] - d);
      for (int32_t d = 2; d <= 2 * hug && !ink_below; ++d) ink_below = bit(rows, x, col_bottom[k] + d);
      for (int32_t d = 2; d <= hug && !double_rule; ++d)
        double_rule = bit(flat.data(), x, col_top[k] - d) || bit(flat.data(), x, col_bottom[k] + d);
      above += near_above ? 1 : 0;
      below += near_below ? 1 : 0;
      doubled += double_rule ? 1 : 0;
      paper_above += ink_above ? 0 : 1;
      paper_below += ink_below ? 0 : 1;
    }
    // Another rule along it within `hug` over half its length: one of a double rule (under a
    // header row, over a total), drawn to part the rows, which stays.
    if (crossings >= 2 || columns == 0 || 2 * doubled >= columns) continue;
    const bool hug_above = 100 * above >= kHugShare * columns, hug_below = 100 * below >= kHugShare * columns;
    l.hugged = hug_above && hug_below;
    // Print against one side and paper along the other: a table's first or last rule, read
    // with its row as a row of signs.
    l.side = hug_above && 100 * paper_below >= kHugPaper * columns   ? -1
             : hug_below && 100 * paper_above >= kHugPaper * columns ? 1
                                                                      : 0;
  }
  // Print against both sides: between rows when another long stroke (a rule or a bar) lies
  // along the rule within a row's reach above it and another below, so that the rule is
  // neither the first nor the last of the table's rules, which part it from the text around it.
  auto along = [](const Line &u, const Line &o) {
    return 2 * (std::min(u.right, o.right) - std::max(u.left, o.left)) >= u.right - u.left;
  };
  // Print against one side only: a table's first or last rule when the table's next rule lies
  // on that side within half that reach (a tight row), not a rule under a heading.
  for (Line &u : lines) {
    if (!u.hugged && u.side == 0) continue;
    bool up = false, down = false, row_up = false, row_down = false;
    for (const Line &v : lines) {
      if (&v == &u || !along(u, v)) continue;
      up = up || (v.bottom <= u.top && u.top - v.bottom <= reach);
      down = down || (v.top >= u.bottom && v.top - u.bottom <= reach);
      row_up = row_up || (v.bottom <= u.top && 2 * (u.top - v.bottom) <= reach);
      row_down = row_down || (v.top >= u.bottom && 2 * (v.top - u.bottom) <= reach);
    }
    u.cleared = u.hugged ? up && down : u.side < 0 ? row_up : row_down;
  }
  for (size_t i = 0; i < n; ++i) rules[i].cleared = lines[static_cast<size_t>(line_of[i])].cleared;
  clear_flat_rules(rows, width, rules, pieces);
}

}  // namespace page_bars
