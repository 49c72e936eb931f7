/*
 * line_mark_places.cpp: hyphens and marks ending words, by where they stand on the line.
 *
 *   line_end_hyphens, line_marks_by_position (in named steps: page_marks, page_mark_sizes,
 *   mark_readings, readings_by_shape, readings_by_line; the page's slant: band_slope, page_slope)
 *
 * Notes (numbered across line_case.cpp and the files beside it; line_case_tools.h and
 * line_word_tools.h hold the helpers they share)
 *  9. Line-end hyphens. A hyphen that splits a word at a line's end is a short bar and is
 *     sometimes read as another mark ("igno'" for "igno-"), more so in a zone read alone, where
 *     the post-processor sees fewer hyphens. The last character of a line's last word, one mark
 *     (not a letter or figure) after a small letter, becomes "-" when the next line starts with a
 *     small letter and the mark lies as a hyphen does: its middle within the middle three fifths
 *     between the line's x-height and its baseline (the medians of the letters of note 1), and
 *     its box no taller than wide. An apostrophe stands higher, a comma or a full stop on the
 *     baseline or below it. The x-height and baseline are measured near the mark (note 10).
 * 10. Marks at word ends. In worn print the recogniser's shapes of the small marks are damaged: a
 *     full stop reads "+", "^", "-" or a letter, a comma whose tail wore away reads ".", a full
 *     stop ",", a ";" ":". Where a mark stands decides: a full stop sits on the baseline and is
 *     about as wide as tall, a comma's tail goes below it, a "+", "-" or "^" lies above it. The
 *     band of the small letters is measured near the mark, as the medians of the tops and bottoms
 *     of the kBandLetters letters of note 1 nearest to it (two at least), so that a page set at a
 *     slant keeps its baseline along the line; for the marks their tops and bottoms are carried
 *     to the mark along the page's slant (the median over its longer lines of the least-squares
 *     line through the bottoms of their letters without descenders and figures): at a line's end
 *     they all stand on one side of it, and on a page turned by a third of a degree a paragraph's
 *     last full stop ended two pixels below them, where a comma hangs ("it." read "it,"); a short
 *     line's own fit is too loose ("nights." read "nights,"). A line of heavy print, whose letters
 *     touch and read together, may hold fewer: then characters holding only such letters ("rn",
 *     "ea") count. Round
 *     letters (o c s) reach below the baseline and would hide a worn comma's tail; only a line
 *     that holds fewer still (a paragraph's last line, "nights,") takes them, and u v w x z, to
 *     measure its marks. The character
 *     that ends a word (before closing quotes and brackets only) after a letter or figure of its
 *     word, or alone after a word across one space, is a mark on the baseline when it is no figure
 *     (a small figure low after letters is a subscript: "CO2"), small (no taller than 2/3 of the
 *     x-height, no wider than half of it), its top lies in the lower half of the band and its
 *     bottom reaches the baseline (within an eighth of the x-height, a pixel at least). It hangs
 *     when its bottom lies below the baseline by a tenth of the x-height, 2 pixels at least: then
 *     it is ",". One that ends on the baseline or above it is "."; a "," there stays when it is
 *     taller than wide, as a comma's tail makes it. A mark one pixel deep keeps "." or "," (but see
 *     note 11), save a "," before a word on its line that starts with a capital: a sentence ends
 *     there, and a full stop's round bottom reaches a pixel deep as a worn comma's does ("novel.
 *     Some" read "novel, Some"); another reading becomes "." when no more than a pixel taller
 *     than wide, else ",". A ":" or ";" (top within a quarter of the x-height of the band's top,
 *     no taller than 3/2 of the x-height) is ";" when it hangs so and ":" when it ends on the
 *     baseline or above; one whose top lies in the lower half of the band has no upper dot and is
 *     judged as the other marks. A stop or comma read together with the letters before it ("wn." for
 *     "wn,"), ending its word, whose other codes all stand on the baseline, is "," when the
 *     character hangs so and "." when it ends on the baseline or above.
 * 11. In light toner a comma's tail may wear down to a pixel below the baseline, where a full
 *     stop's round bottom also reaches; but the comma's head is still larger than the page's
 *     full stops. The page's marks of note 10 that end on the baseline or above are its full
 *     stops (kPageStops at least); their median height, width and area, each measured in the
 *     x-height of its own line, tell a "." one pixel deep: it is "," when it is a pixel taller
 *     and a pixel wider than those and 13/10 of that area or more. Grown light print turns it
 *     round: its full stops become marks of 3 by 5 pixels, taller than wide, that the recogniser
 *     reads ",", and a comma's tail may end a pixel below the baseline. A page that holds
 *     kPageStops full stops and as many commas that hang (note 10) tells each "." or "," that
 *     does not hang by its height and depth below the baseline: it takes the class whose
 *     medians (in its line's x-height) it lies nearer to, the sum of both differences in pixels,
 *     when nearer by kClassMargin at least; else the rules above hold. Last, the page's marks of
 *     one shape are one mark: one that does not hang takes the reading the others of its shape
 *     were given when kShapeMarks of them at least, and three in four, agree on it. A line's own
 *     marks outweigh the page's: a "." that ends below the baseline is "," when a full stop of
 *     the same line (one that does not hang) ends kLineStopDrop pixels higher and is shorter; a
 *     comma's head reaches lower than the stops beside it even when its tail wore away, and the
 *     recogniser may have put it among the stops' shape.
 * 31. The zones of a page are read apart, and a zone of rough print is grown by a pixel each way
 *     before it is read (small_print.cpp note 12): its characters' boxes, its full stops among
 *     them, come out two pixels taller and wider than those of a zone read as it is. Measured
 *     against the full stops of the whole page, the stops of the grown zone were "larger than the
 *     page's full stops" and became commas (French at 300 dpi, one paragraph grown: four stops in
 *     six lines). The marks of note 11 are measured against the full stops and commas of their own
 *     zone when it holds kPageStops full stops, else against the page's.
 */
#include "engine/interface/line_case.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_case_tools.h"
#include "engine/interface/line_marks.h"
#include "engine/interface/line_word_tools.h"
#include "engine/interface/session.h"

using namespace line_case_tools;

namespace {

constexpr size_t kPageStops = 3;      // note 11: full stops a page needs to compare a mark with
constexpr double kClassMargin = 2.0;  // note 11: pixels a mark must lie nearer one class
constexpr int kShapeMarks = 2;        // note 11: marks of one shape that tell another its reading
constexpr int kLineStopDrop = 2;      // pixels a comma ends below a full stop of its own line

// A small mark on the baseline at a word's end, measured against the band near it.
struct Mark {
  CharResult *c;
  int x, w, h, depth;
  bool hangs;
  int line;             // the line's number on the page
  bool before_capital;  // the next word on the line starts with a capital
  int zone;             // the zone tags (0x96xx) before its line
};

// A character's one code rewritten; answers 1 when it changed.
int rewrite(CharResult *c, uint16_t to) {
  if (to == 0 || to == c->text[0]) return 0;
  c->text[0] = to;
  return 1;
}

constexpr double kMaxBandSlope = 0.05;  // a page's slant at most (about 3 degrees)

// The slant of a line's baseline in pixels down per pixel right: the least-squares line through
// the bottoms of its characters that stand on the baseline (letters without descenders, figures);
// *span receives how far apart the outermost of them stand (0 with fewer than four).
double band_slope(RecordPool *chars, const std::vector<int> &items, int *span) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  int left = INT_MAX, right = INT_MIN;
  for (int i : items) {
    const CharResult *c = i == kSpace ? nullptr : char_at(chars, i);
    if (c == nullptr || !on_baseline(single_code(c))) continue;
    const double cx = (c->left + c->right) / 2.0, cy = c->bottom;
    n += 1, sx += cx, sy += cy, sxx += cx * cx, sxy += cx * cy;
    left = std::min<int>(left, c->left), right = std::max<int>(right, c->right);
  }
  const double spread = n * sxx - sx * sx;
  *span = 0;
  if (n < 4 || spread <= 0) return 0.0;
  *span = right - left;
  return (n * sxy - sx * sy) / spread;
}

// Note 10: the page's slant, the median of its lines' slants (band_slope) over the lines whose
// baseline characters span at least half the widest such span; 0 beyond kMaxBandSlope. A scanned
// page is turned as a whole, and a short line's own fit (a paragraph's last) is too loose to use.
double page_slope(const uint16_t *stream, size_t count, RecordPool *chars) {
  std::vector<std::pair<int, double>> lines;  // (span, slope)
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    int span = 0;
    const double slope = band_slope(chars, items, &span);
    if (span > 0) lines.emplace_back(span, slope);
  });
  int widest = 0;
  for (const auto &l : lines) widest = std::max(widest, l.first);
  std::vector<double> slopes;
  for (const auto &l : lines)
    if (2 * l.first >= widest) slopes.push_back(l.second);
  if (slopes.empty()) return 0.0;
  std::nth_element(slopes.begin(), slopes.begin() + static_cast<long>(slopes.size() / 2), slopes.end());
  const double slope = slopes[slopes.size() / 2];
  return std::abs(slope) <= kMaxBandSlope ? slope : 0.0;
}

// Note 10: a stop or comma read together with the letters before it ("wn." for "wn,") that ends
// its word (items[i]): the character's bottom is the mark's when its letters stand on the
// baseline. Answers 1 when the mark changed.
int joined_mark_by_depth(RecordPool *chars, const std::vector<int> &items, size_t i, double slope) {
  CharResult *c = char_at(chars, items[i]);
  int n = 0;
  while (n < CHAR_TEXT_SLOTS && c->text[n] != 0) ++n;
  if (n < 2 || n == CHAR_TEXT_SLOTS || (c->text[n - 1] != '.' && c->text[n - 1] != ',')) return 0;
  for (int k = 0; k + 1 < n; ++k)
    if (!on_baseline(c->text[k])) return 0;
  if (i + 1 < items.size() && items[i + 1] != kSpace) return 0;
  int top = 0, base = 0;
  if (!band_near(chars, items, items[i], &top, &base, true, slope)) return 0;
  const int x = base - top, depth = c->bottom - base;
  uint16_t to = 0;
  if (hangs_below(depth, x)) to = ',';
  else if (depth <= 0) to = '.';
  if (to == 0 || to == c->text[n - 1]) return 0;
  c->text[n - 1] = to;
  return 1;
}

// Note 10: the page's small marks ending a word after a letter or figure (closing quotes and
// brackets after them), each against the band near it, in reading order. Marks read together
// with their letters are judged by depth on the way (joined_mark_by_depth), and so is a colon or
// semicolon lying wholly in the band's lower half, a single mark. Answers the characters those
// changed.
int page_marks(RecordPool *chars, const uint16_t *stream, size_t count, std::vector<Mark> *marks) {
  const double slope = page_slope(stream, count, chars);
  auto closing = [](uint16_t c) { return c == '"' || c == '\'' || c == 0x2019 || c == 0x201D || c == ')'; };
  int line = -1;
  int changed = 0;
  // Note 31: the zone of each line, counted from the zone tags before its first item; tags with a
  // payload are skipped as the walk of the lines skips them.
  size_t pos = 0;
  int zone = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &at) {
    ++line;
    for (; !at.empty() && pos < at.front(); ++pos) {
      const uint16_t w = stream[pos];
      if ((w & 0xFF00) == 0x9600) ++zone;
      else if (w >= 0x9FFF && w <= 0xAFFE) pos += w & 0xFF;
    }
    for (size_t i = 1; i < items.size(); ++i) {
      CharResult *c = items[i] == kSpace ? nullptr : char_at(chars, items[i]);
      if (c != nullptr && single_code(c) == 0) {
        changed += joined_mark_by_depth(chars, items, i, slope);
        continue;
      }
      const uint16_t m = c != nullptr ? single_code(c) : 0;
      if (m == 0) continue;
      // Note 10: the word's end (closing quotes and brackets after it), a letter or figure before.
      size_t j = i + 1;
      while (j < items.size() && items[j] != kSpace && char_at(chars, items[j]) != nullptr &&
             closing(single_code(char_at(chars, items[j]))))
        ++j;
      if (j < items.size() && items[j] != kSpace) continue;
      // The character before: in the mark's word, or ending the word before it.
      const int b = items[i - 1] != kSpace ? items[i - 1] : i >= 2 ? items[i - 2] : kSpace;
      const CharResult *before = b == kSpace ? nullptr : char_at(chars, b);
      if (before == nullptr || !word_code(last_code(before))) continue;
      int top = 0, base = 0;
      if (!band_near(chars, items, items[i], &top, &base, true, slope)) continue;
      const int x = base - top, w = c->right - c->left, h = c->bottom - c->top, depth = c->bottom - base;
      const bool hangs = hangs_below(depth, x);
      // A colon's or semicolon's upper dot stands in the band's upper half: one read so that lies
      // wholly in its lower half is a single mark, judged as the others are ("fourteen;" for a
      // comma).
      if ((m == ':' || m == ';') && 2 * (c->top - top) < x) {
        if (4 * (c->top - top) <= x && 2 * h <= 3 * x) changed += rewrite(c, hangs ? ';' : depth <= 0 ? ':' : m);
      } else if ((m < '0' || m > '9') && 3 * h <= 2 * x && 2 * w <= x && 2 * (c->top - top) >= x &&
                 c->bottom >= base - std::max(1, x / 8)) {
        const CharResult *after =
            j + 1 < items.size() && items[j + 1] != kSpace ? char_at(chars, items[j + 1]) : nullptr;
        marks->push_back(
            {c, x, w, h, depth, hangs, line, after != nullptr && is_capital_letter(after->text[0]), zone});
      }
    }
  });
  return changed;
}

// Note 11: the full stops of the page that end on the baseline or above, by size, and its commas
// that hang, by height and depth: their medians, in parts of the band's height.
struct PageMarkSizes {
  bool stops_known = false;
  double stop_height = 0, stop_width = 0, stop_area = 0, stop_depth = 0;
  bool commas_known = false;
  double comma_height = 0, comma_depth = 0;

  // Note 11: a stop or comma that does not hang takes the class of the page's marks it is nearer
  // to; 0 when neither is nearer by kClassMargin.
  uint16_t nearer_class(const Mark &k) const {
    if (!commas_known) return 0;
    const double to_stop = std::abs(k.h - stop_height * k.x) + std::abs(k.depth - stop_depth * k.x);
    const double to_comma = std::abs(k.h - comma_height * k.x) + std::abs(k.depth - comma_depth * k.x);
    if (to_stop + kClassMargin <= to_comma) return '.';
    if (to_comma + kClassMargin <= to_stop) return ',';
    return 0;
  }
};

PageMarkSizes page_mark_sizes(const std::vector<Mark> &marks, int zone) {
  std::vector<double> stop_heights, stop_widths, stop_areas, stop_depths, comma_heights, comma_depths;
  for (const Mark &k : marks) {
    if (zone >= 0 && k.zone != zone) continue;
    if (k.hangs) {
      comma_heights.push_back(static_cast<double>(k.h) / k.x);
      comma_depths.push_back(static_cast<double>(k.depth) / k.x);
    }
    if (k.depth > 0) continue;
    stop_heights.push_back(static_cast<double>(k.h) / k.x);
    stop_widths.push_back(static_cast<double>(k.w) / k.x);
    stop_areas.push_back(static_cast<double>(k.w * k.h) / (k.x * k.x));
    stop_depths.push_back(static_cast<double>(k.depth) / k.x);
  }
  PageMarkSizes p;
  p.stops_known = stop_heights.size() >= kPageStops;
  p.stop_height = p.stops_known ? median(stop_heights) : 0;
  p.stop_width = p.stops_known ? median(stop_widths) : 0;
  p.stop_area = p.stops_known ? median(stop_areas) : 0;
  p.stop_depth = p.stops_known ? median(stop_depths) : 0;
  p.commas_known = p.stops_known && comma_heights.size() >= kPageStops;
  p.comma_height = p.commas_known ? median(comma_heights) : 0;
  p.comma_depth = p.commas_known ? median(comma_depths) : 0;
  return p;
}

// Note 31: the marks of each zone, measured against its own full stops and commas when it holds
// kPageStops full stops, else against the page's.
std::vector<PageMarkSizes> zone_mark_sizes(const std::vector<Mark> &marks) {
  const PageMarkSizes whole = page_mark_sizes(marks, -1);
  std::map<int, PageMarkSizes> zones;
  std::vector<PageMarkSizes> sizes;
  for (const Mark &k : marks) {
    auto found = zones.find(k.zone);
    if (found == zones.end()) {
      const PageMarkSizes own = page_mark_sizes(marks, k.zone);
      found = zones.emplace(k.zone, own.stops_known ? own : whole).first;
    }
    sizes.push_back(found->second);
  }
  return sizes;
}

// Notes 10 and 11: each mark's reading by its own place and size beside the marks of its zone.
std::vector<uint16_t> mark_readings(const std::vector<Mark> &marks, const std::vector<PageMarkSizes> &sizes) {
  std::vector<uint16_t> read(marks.size(), 0);
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark &k = marks[i];
    const PageMarkSizes &page = sizes[i];
    const uint16_t m = single_code(k.c);
    uint16_t to = 0;
    if (k.hangs) to = ',';
    else if (const uint16_t near = page.nearer_class(k); near != 0 && (m == '.' || m == ',')) to = near;
    else if (k.depth <= 0) to = m == ',' && k.h > k.w ? ',' : '.';
    else if (m == '.' && page.stops_known && k.h >= page.stop_height * k.x + 1 && k.w >= page.stop_width * k.x + 1 &&
             10 * k.w * k.h >= 13 * page.stop_area * k.x * k.x)
      to = ',';  // note 11: larger than the page's full stops
    else if (m == ',' && k.before_capital) to = '.';  // no comma's depth, and a sentence follows
    else if (m == '.' || m == ',') to = m;
    else to = k.h <= k.w + 1 ? '.' : ',';
    read[i] = to;
  }
  return read;
}

// Note 11: the page's marks of one shape are one mark. A mark that does not hang takes the
// reading its shape's other marks took, when kShapeMarks of them at least, and all but a
// quarter, agree on it ("closed," whose tail wore to the baseline, beside its shape's commas).
void readings_by_shape(const std::vector<Mark> &marks, std::vector<uint16_t> &read) {
  std::map<int, std::pair<int, int>> by_shape;  // shape: (stops, commas)
  for (size_t i = 0; i < marks.size(); ++i)
    if (marks[i].c->shape >= 0 && (read[i] == '.' || read[i] == ','))
      (read[i] == '.' ? by_shape[marks[i].c->shape].first : by_shape[marks[i].c->shape].second) += 1;
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark &k = marks[i];
    if (k.hangs || k.c->shape < 0 || (read[i] != '.' && read[i] != ',')) continue;
    auto [stops, commas] = by_shape[k.c->shape];
    (read[i] == '.' ? stops : commas) -= 1;  // the others
    const int others = stops + commas;
    const int agree = read[i] == '.' ? commas : stops;
    if (agree >= kShapeMarks && 4 * agree >= 3 * others) read[i] = read[i] == '.' ? ',' : '.';
  }
}

// Note 11: a comma reaches lower than the full stops of its own line, even when its tail wore
// away. A "." below the baseline is "," when a full stop of the same line ends kLineStopDrop
// pixels higher and is shorter (a comma one pixel deep and six tall beside a stop one pixel
// above the baseline and four tall). This decides after the shape step: the recogniser may
// have put such a comma among the stops' shape.
void readings_by_line(const std::vector<Mark> &marks, std::vector<uint16_t> &read) {
  const std::vector<uint16_t> settled = read;
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark &k = marks[i];
    if (settled[i] != '.' || k.hangs || k.depth < 1) continue;
    for (size_t j = 0; j < marks.size(); ++j)
      if (j != i && marks[j].line == k.line && settled[j] == '.' && !marks[j].hangs &&
          marks[j].depth <= k.depth - kLineStopDrop && marks[j].h < k.h) {
        read[i] = ',';
        break;
      }
  }
}

}  // namespace

extern "C" int line_end_hyphens(RecordPool *chars, const uint16_t *stream, size_t count) {
  if (chars == nullptr || stream == nullptr) return -1;
  std::vector<std::vector<int>> lines;
  for_each_line(stream, count, [&](std::vector<int> items, const std::vector<size_t> &) {
    while (!items.empty() && items.back() == kSpace) items.pop_back();
    if (!items.empty()) lines.push_back(std::move(items));
  });
  int changed = 0;
  for (size_t l = 0; l + 1 < lines.size(); ++l) {
    const std::vector<int> &items = lines[l];
    CharResult *mark = char_at(chars, items.back());
    const CharResult *before = items.size() >= 2 && items[items.size() - 2] != kSpace
                                   ? char_at(chars, items[items.size() - 2]) : nullptr;
    const int next_first = lines[l + 1].front();
    const CharResult *next = next_first == kSpace ? nullptr : char_at(chars, next_first);
    if (mark == nullptr || before == nullptr || next == nullptr) continue;
    const uint16_t m = single_code(mark);
    const std::u16string last = text_of(before);
    if (m == 0 || m == '-' || word_code(m) || last.empty() || !is_small_letter(last.back()) ||
        !is_small_letter(next->text[0])) {
      continue;
    }
    int top = 0, base = 0;
    if (!band_near(chars, items, items.back(), &top, &base)) continue;
    const int x = base - top;
    const int middle2 = mark->top + mark->bottom;  // twice the mark's middle
    if (x <= 0 || 5 * middle2 < 2 * (5 * top + x) || 5 * middle2 > 2 * (5 * base - x) ||
        mark->bottom - mark->top > mark->right - mark->left) {
      continue;
    }
    mark->text[0] = '-';
    mark->text[1] = 0;
    ++changed;
  }
  return changed;
}

extern "C" int line_marks_by_position(RecordPool *chars, const uint16_t *stream, size_t count) {
  if (chars == nullptr || stream == nullptr) return -1;
  std::vector<Mark> marks;
  int changed = page_marks(chars, stream, count, &marks);
  std::vector<uint16_t> read = mark_readings(marks, zone_mark_sizes(marks));
  readings_by_shape(marks, read);
  readings_by_line(marks, read);
  for (size_t i = 0; i < marks.size(); ++i) changed += rewrite(marks[i].c, read[i]);
  return changed;
}

// Note 19: the case of a letter with a mark above, by its body's height.
