/*
 * fmt_par.cpp: the paragraph formatter and the table reflow (see legacy_writers.h).
 *
 *   escape_length             the length of the escape at a position, 0 when it is cut off
 *   Lines                     the per-line measures of fmt_par
 *   fmt_scan_lines, fmt_shift_margin, fmt_trim_lines, fmt_classify_paragraphs, fmt_join_hyphens,
 *   fmt_build_paragraphs, normalize_text_line, fmt_par
 *   table_scan_lines, table_copy_cell, table_emit_rows, table_clean_numeric_cells,
 *   reflow_table_columns
 *
 * Notes
 *  1. Columns are counted in int, so a line of more than 255 columns is measured without
 *     wrapping; the escape values written from them stay capped at 250.
 *  2. Every write into the destination checks its capacity: output that would pass it stops with
 *     (kWriters, kFailed, kFmtOutputFull) and -1 (the driver then shows "fmt_par error " and
 *     dumps the page), so no page is cut short without a word.
 *  3. A numeric cell is collected in a 256-byte buffer; a longer one is kept as it is.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/foundation/error_report.h"
#include "app/output/legacy/legacy_internal.h"
#include "app/output/legacy/legacy_writers.h"
#include "app/output/legacy/writer_errors.h"

namespace legacy {

// The code after the escape byte decides the length: 1 to 30 take two bytes, 31 to 62 carry a
// value byte and take three, and 63 to 78 run to the next escape with the same code, which is
// counted in. An opening pair at 10 whose closing pair starts at 15 gives 15 + 2 - 10 = 7. Callers
// must test for 0 before they advance, or their loops would stand still.
int escape_length(const uint8_t *text, size_t at, size_t end) {
  if (at + 1 >= end) return 0;
  const uint8_t code = text[at + 1];
  if (code >= 1 && code <= 30) return 2;
  if (code >= 31 && code <= 62) return at + 2 < end ? 3 : 0;
  if (code >= 63 && code <= 78) {
    for (size_t i = at + 2; i + 1 < end; ++i) {
      if (text[i] == kEscape && text[i + 1] == code) return static_cast<int>(i + 2 - at);
    }
    return 0;
  }
  // Code 0 and the codes above 78 land here and count as a bare pair without a value.
  return 2;
}

// Low byte first, so a block can state at most 65535 bytes.
uint16_t block_length(const uint8_t *block) { return static_cast<uint16_t>(block[0] | block[1] << 8); }

void set_block_length(uint8_t *block, size_t length) {
  block[0] = static_cast<uint8_t>(length & 0xFF);
  block[1] = static_cast<uint8_t>(length >> 8 & 0xFF);
}

}  // namespace legacy

using namespace legacy;

namespace {

// The line past this limit makes fmt_scan_lines fail, and fmt_par then returns -2.
constexpr int kMaxLines = 798;
// These are bits of one flag byte: a line can both start and end a paragraph, and kAlone marks a
// line that is written without paragraph escapes.
constexpr uint8_t kParStart = 1, kParEnd = 2, kJustified = 4, kAlone = 8;

bool is_letter(uint8_t b) { return (b >= 1 && b <= 62) || (b >= 85 && b <= 108) || (b >= 121 && b <= 240); }
bool is_sentence_end(uint8_t b) { return b == 64 || b == 75 || b == 77 || b == 78 || b == 80; }
// Clamps a column to 0 to 250 so that it fits the single value byte of an escape; 300 becomes 250
// and -3 becomes 0.
int cap250(int v) { return v > 250 ? 250 : v < 0 ? 0 : v; }

// Parallel vectors indexed by line. A line without characters has left 255 and right 0, and later
// stages test for these marks before they compute with the columns. left counts the leading
// spaces, right is the column after the last character, and density is the percentage of letters
// between the two. Each stage that rebuilds the text must also rewrite start, because the next one
// finds its lines through it.
struct Lines {
  std::vector<int> left, right, density;
  std::vector<uint8_t> sentence_end, flags;
  std::vector<size_t> start;  // start offset of each line, and one past the last
  int count = 0;
};

// A bounded writer into a destination's text (note 2).
struct Out {
  uint8_t *text;
  size_t capacity, length = 0;
  bool full = false;
  bool put(uint8_t b) {
    if (length >= capacity) {
      full = true;
      return false;
    }
    text[length++] = b;
    return true;
  }
  // A run that does not fit is written up to the capacity before false comes back, so the caller
  // has to discard the partial output; capacity_error does that by zeroing the length.
  bool put(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (!put(p[i])) return false;
    }
    return true;
  }
};

// Zeroing the length word keeps a partly filled destination from being read as a finished page.
int capacity_error(uint8_t *destination) {
  set_block_length(destination, 0);
  report_error(kWriters, kFailed, kFmtOutputFull);
  return -1;
}

// Stage 1 of fmt_par: the measures of every line; false on too many lines or a cut escape.
bool fmt_scan_lines(const uint8_t *text, size_t length, Lines &lines) {
  lines = Lines();
  int column = 0, letters = 0, left = 0, right = 0;
  bool seen = false;
  uint8_t last = 0;
  size_t line_start = 0;
  for (size_t i = 0; i < length;) {
    const uint8_t b = text[i];
    if (b == kEscape) {
      const int n = escape_length(text, i, length);
      if (n == 0) return false;
      i += static_cast<size_t>(n);
      continue;
    }
    if (b == kLineEnd) {
      if (lines.count >= kMaxLines) return false;
      // 255 keeps an empty line out of the smallest left margin, and the 0 below keeps it out of
      // the widest right edge.
      lines.left.push_back(seen ? left : 255);
      lines.right.push_back(seen ? right : 0);
      lines.density.push_back(seen && right > left ? letters * 100 / (right - left) : 0);
      lines.sentence_end.push_back(seen && is_sentence_end(last) ? 1 : 0);
      lines.flags.push_back(0);
      lines.start.push_back(line_start);
      ++lines.count;
      column = letters = left = right = 0;
      seen = false;
      last = 0;
      line_start = ++i;
      continue;
    }
    if (b == kSpace) {
      ++column;
      // The left edge follows the spaces until the first character; later spaces advance the
      // column but leave right alone, so trailing spaces do not widen the line.
      if (!seen) left = column;
    } else if (b != kHyphenEnd) {
      if (!seen) left = column;
      seen = true;
      ++column;
      right = column;
      if (is_letter(b)) ++letters;
      last = b;
    }
    ++i;
  }
  // The extra entry lets the end of line k be found as start[k + 1], for the last line too.
  lines.start.push_back(line_start);
  return true;
}

// Stage 2: drops margin-many leading spaces of every line; the new text.
bool fmt_shift_margin(const uint8_t *text, size_t length, int margin, Lines &lines, std::vector<uint8_t> &out) {
  out.clear();
  int line = 0;
  int to_drop = margin;
  for (size_t i = 0; i < length;) {
    const uint8_t b = text[i];
    if (b == kEscape) {
      const int n = escape_length(text, i, length);
      if (n == 0) return false;
      out.insert(out.end(), text + i, text + i + n);
      i += static_cast<size_t>(n);
      continue;
    }
    if (b == kSpace && to_drop > 0) {
      --to_drop;
      ++i;
      continue;
    }
    // The first other byte ends the drop, which protects the spaces between words.
    if (b != kSpace) to_drop = 0;
    out.push_back(b);
    ++i;
    if (b == kLineEnd) {
      ++line;
      if (line <= lines.count) lines.start[static_cast<size_t>(line)] = out.size();
      to_drop = margin;
    }
  }
  lines.start[0] = 0;
  for (int k = 0; k < lines.count; ++k) {
    // The marks 255 and 0 of an empty line must survive the shift, or the line would later pass
    // for one with text.
    if (lines.left[k] != 255) lines.left[k] -= margin;
    if (lines.right[k] != 0) lines.right[k] -= margin;
  }
  return true;
}

// Stage 3: trailing spaces dropped, the text ends with the last line end.
void fmt_trim_lines(std::vector<uint8_t> &text, Lines &lines) {
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (int k = 0; k < lines.count; ++k) {
    const size_t from = lines.start[k];
    size_t end = from;
    while (end < text.size() && text[end] != kLineEnd) {
      // Escapes are stepped over whole, because a value byte of 0 would otherwise be taken for the
      // line end.
      if (text[end] == kEscape) {
        const int n = escape_length(text.data(), end, text.size());
        end += n > 0 ? static_cast<size_t>(n) : 1;
      } else {
        ++end;
      }
    }
    size_t cut = end;
    while (cut > from && text[cut - 1] == kSpace) --cut;
    // The old start was read into from above; only after that may it be replaced by the offset in
    // the new text.
    lines.start[k] = out.size();
    out.insert(out.end(), text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(cut));
    out.push_back(kLineEnd);
  }
  lines.start[lines.count] = out.size();
  text.swap(out);
}

// Works in two passes: the first sets start and end bits from density, sentence ends and changes
// of the edges; the second walks the resulting paragraphs and chooses between justified, ragged
// and standalone. It needs the measures after the margin shift, but reads only the differences
// between lines, not the text.
void fmt_classify_paragraphs(Lines &l) {
  const int n = l.count;
  if (n == 0) return;
  auto &f = l.flags;
  for (int i = 1; i < n; ++i) {
    // An empty line has density 0 and so falls in here: it stands alone, closes the paragraph
    // above and opens the one below.
    if (l.density[i] < 25) {
      f[i - 1] |= kParEnd;
      f[i] |= kParStart | kParEnd | kAlone;
      if (i + 1 < n) f[i + 1] |= kParStart;
    } else if (l.sentence_end[i] && i + 1 < n) {
      // A sentence end alone does not end a paragraph. An edge must also move by more than one
      // column, either towards the next line or, on the right, from a previous line that is dense
      // enough to compare with.
      const bool ends = std::abs(l.left[i + 1] - l.left[i]) > 1 || std::abs(l.right[i] - l.right[i + 1]) > 1 ||
                        (std::abs(l.right[i] - l.right[i - 1]) > 1 && l.density[i - 1] > 20);
      if (ends) {
        f[i] |= kParEnd;
        f[i + 1] |= kParStart;
      }
    }
  }
  // The loop starts at 1 because it looks back one line, so the first line gets its bits here.
  f[0] |= kParStart;
  if (l.density[0] < 25) {
    f[0] |= kParEnd | kAlone;
    if (n > 1) f[1] |= kParStart;
  }
  // Closes the last paragraph whatever the text looks like, so the pass below finds an end for it.
  f[n - 1] |= kParEnd;
  // Second pass: the paragraphs, each from its first line to the next line that ends one.
  for (int p = 0; p < n;) {
    int q = p;
    while (q < n - 1 && !(f[q] & kParEnd)) ++q;
    const int count = q - p + 1;
    if (!(f[p] & kAlone)) {
      if (count == 2) {
        if (l.density[p] < 50 || l.density[q] < 50) {
          // A plain assignment, not an or: two sparse lines lose their pairing and become two
          // standalone lines.
          f[p] = kParStart | kParEnd | kAlone;
          f[q] = kParStart | kParEnd | kAlone;
        } else {
          f[p] |= kJustified;
        }
      } else {
        int changes = 0;
        // The last line is left out of the comparison, since a paragraph's last line may be short
        // without making it ragged.
        for (int k = p; k + 1 <= q - 1; ++k) changes += l.right[k] != l.right[k + 1];
        // The integer division sets the tolerance. Six lines give four comparisons: two changes
        // make 20 / 7 = 2 and stay justified, three make 30 / 7 = 4 and are ragged. A paragraph of
        // one line has no changes and counts as justified.
        if (changes * 10 / (count + 1) <= 2) f[p] |= kJustified;
      }
    }
    p = q + 1;
  }
}

// Stage 5: a "-" ending a line inside a paragraph (not its last) becomes 250 and the line end
// goes: the line's terminator is then 250.
void fmt_join_hyphens(std::vector<uint8_t> &text, Lines &l) {
  bool inside = false;
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (int k = 0; k < l.count; ++k) {
    // start[k + 1] still holds the old offset here; it is replaced in the next round, after it has
    // been used.
    const size_t from = l.start[k], end = l.start[k + 1] - 1;  // end: the line's 0
    // A paragraph of a single line never sets inside, so its final minus stays.
    if ((l.flags[k] & kParStart) && !(l.flags[k] & kParEnd)) inside = true;
    l.start[k] = out.size();
    out.insert(out.end(), text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(end));
    if (inside && !(l.flags[k] & kParEnd) && end > from && text[end - 1] == kMinus) {
      out.back() = kHyphenEnd;
    } else {
      out.push_back(kLineEnd);
    }
    if (l.flags[k] & kParEnd) inside = false;
  }
  l.start[l.count] = out.size();
  text.swap(out);
}

// Writes each paragraph between two equal escapes, justified or ragged, with the indent and right
// margin it needs. indent and right_margin remember what was last written, so an escape appears
// only on a change, and they carry over from one paragraph to the next. Returns false as soon as
// the destination is full.
bool fmt_build_paragraphs(const std::vector<uint8_t> &text, const Lines &l, int widest, Out &out) {
  int indent = 0, right_margin = widest;
  auto line_bytes = [&](int k) { return out.put(text.data() + l.start[k], l.start[k + 1] - l.start[k]); };
  for (int p = 0; p < l.count;) {
    if (l.flags[p] & kAlone) {
      // A standalone line only ever widens the margin, and then to the widest line of the page, so
      // that following standalone lines need no further escape.
      if (l.right[p] > right_margin) {
        const uint8_t e[3] = {kEscape, kEscRight, static_cast<uint8_t>(cap250(widest))};
        if (!out.put(e, 3)) return false;
        right_margin = widest;
      }
      if (!line_bytes(p)) return false;
      ++p;
      continue;
    }
    int q = p;
    while (q < l.count - 1 && !(l.flags[q] & kParEnd)) ++q;
    const uint8_t kind = (l.flags[p] & kJustified) ? kEscJustified : kEscRagged;
    int min_left = 255, max_right = 0;
    // The paragraph's edges are the outermost ones of its lines; lines marked 255 have no left
    // edge to offer.
    for (int k = p; k <= q; ++k) {
      if (l.left[k] != 255 && l.left[k] < min_left) min_left = l.left[k];
      if (l.right[k] > max_right) max_right = l.right[k];
    }
    const uint8_t open[2] = {kEscape, kind};
    if (!out.put(open, 2)) return false;
    if (min_left != 255 && min_left != indent) {
      const uint8_t e[3] = {kEscape, kEscIndent, static_cast<uint8_t>(cap250(min_left))};
      if (!out.put(e, 3)) return false;
      indent = min_left;
    }
    if (max_right != right_margin) {
      const uint8_t e[3] = {kEscape, kEscRight, static_cast<uint8_t>(cap250(max_right))};
      if (!out.put(e, 3)) return false;
      right_margin = max_right;
    }
    for (int k = p; k <= q; ++k) {
      if (!line_bytes(k)) return false;
    }
    // The closing escape repeats the opening one; normalize_text_line relies on such pairs to know
    // whether it is inside a paragraph.
    if (!out.put(open, 2)) return false;
    p = q + 1;
  }
  return true;
}

// Stage 7: runs of spaces and (plain mode) of empty lines, and escapes other writers do not
// read, dropped in place; the widest line after it in *widest. -1 on a cut escape.
int normalize_text_line(uint8_t *text, size_t &length, const Lines &l, bool plain, int *widest) {
  size_t w = 0;
  int line = 0, column = 0, right = 0;
  bool wrote_char = false, inside = false, first_line = false;
  bool previous_empty = true;  // plain mode: empty lines at the top of the page go
  *widest = 0;
  for (size_t i = 0; i < length;) {
    const uint8_t b = text[i];
    if (b == kEscape) {
      const int n = escape_length(text, i, length);
      if (n == 0) return -1;
      const uint8_t code = text[i + 1];
      if (code == kEscJustified || code == kEscRagged) {
        // The same code opens and closes a paragraph, so each one flips the state.
        inside = !inside;
        if (inside) first_line = true;
      }
      // Code 40, the width escape, is kept in both modes; fmt_par depends on it when it patches
      // the width at a fixed position afterwards.
      const bool keep = plain ? (code == kEscJustified || code == kEscRagged || code == 38 || code == 39 || code == 40)
                              : (code >= 1 && code <= 78);
      if (keep) {
        // Source and target can overlap once something has been dropped, hence memmove.
        std::memmove(text + w, text + i, static_cast<size_t>(n));
        w += static_cast<size_t>(n);
      }
      i += static_cast<size_t>(n);
      continue;
    }
    if (b == kLineEnd || b == kHyphenEnd) {
      // right is still 0 when the line had no characters, even if it held spaces. A hyphen end is
      // never counted as empty, because text continues behind it.
      const bool empty = right == 0 && b == kLineEnd;
      if (!(plain && b == kLineEnd && empty && previous_empty)) {
        text[w++] = b;
        previous_empty = empty;
      }
      if (right > *widest) *widest = right;
      // Counts dropped empty lines too, or the index into l.left would fall behind.
      ++line;
      column = right = 0;
      wrote_char = false;
      first_line = false;
      ++i;
      continue;
    }
    if (b == kSpace) {
      // True only directly after a character, which reduces a run of spaces to its first one.
      bool keep = wrote_char;
      if (!keep && !plain) {
        if (!inside) keep = true;
        else if (first_line && line + 1 < l.count && l.left[line + 1] < l.left[line]) keep = true;
      }
      if (keep) {
        text[w++] = b;
        ++column;
      }
      wrote_char = false;
      ++i;
      continue;
    }
    text[w++] = b;
    ++column;
    right = column;
    wrote_char = true;
    ++i;
  }
  length = w;
  return 0;
}

}  // namespace

// The destination's length word holds its capacity on entry and the text length on success. The
// source is altered: it is left with the shifted and trimmed text. With paragraphs other than 1
// the work stops after the trim. Returns 0, or -1 for a null pointer or lack of room, -2 for an
// unreadable scan, -3 for a failed margin shift and -6 for a failed normalization.
extern "C" int fmt_par(uint8_t *source, uint8_t *destination, int paragraphs, int mode) {
  if (source == nullptr || destination == nullptr) return -1;
  // Must be read before anything sets the length word, which would overwrite the capacity.
  const size_t capacity = block_length(destination);
  // 1.
  if (capacity < 20) return capacity_error(destination);
  uint8_t *text = source + 2;
  const size_t length = block_length(source);
  // 2.
  Lines lines;
  if (!fmt_scan_lines(text, length, lines)) {
    report_error(kWriters, kFailed, kFmtLinesUnreadable);
    return -2;
  }
  // 3.
  int margin = 255, widest = 0;
  for (int k = 0; k < lines.count; ++k) {
    if (lines.left[k] != 255 && lines.left[k] < margin) margin = lines.left[k];
    if (lines.right[k] > widest) widest = lines.right[k];
  }
  // No line has characters, so there is nothing to shift by.
  if (margin == 255) margin = 0;
  // 4.
  std::vector<uint8_t> work;
  if (!fmt_shift_margin(text, length, margin, lines, work)) {
    report_error(kWriters, kFailed, kFmtMarginShift);
    return -3;
  }
  // Brings the widest edge in line with the shifted measures: a margin of 10 and a widest column
  // of 75 leave 65.
  widest = widest > margin ? widest - margin : 0;
  // 5. The source holds the shifted and trimmed text from here on.
  fmt_trim_lines(work, lines);
  // Fits in place, because the shift and the trim only remove bytes.
  std::memcpy(text, work.data(), work.size());
  set_block_length(source, work.size());
  // 6.
  Out out{destination + 2, capacity};
  // The width is at least 60 and at most 250. These three bytes fit without a test, since a
  // capacity below 20 was turned away above.
  const uint8_t head[3] = {kEscape, kEscWidth, static_cast<uint8_t>(widest < 60 ? 60 : cap250(widest))};
  out.put(head, 3);
  // 7.
  if (paragraphs != 1) {
    if (!out.put(work.data(), work.size())) return capacity_error(destination);
    set_block_length(destination, out.length);
    return 0;
  }
  // 8 - 10.
  fmt_classify_paragraphs(lines);
  fmt_join_hyphens(work, lines);
  if (!fmt_build_paragraphs(work, lines, widest, out)) return capacity_error(destination);
  // 11, 12.
  size_t result = out.length;
  int normalized_widest = 0;
  if (normalize_text_line(destination + 2, result, lines, mode == 7, &normalized_widest) < 0) {
    report_error(kWriters, kFailed, kFmtLineNormalize);
    return -6;
  }
  // Two length bytes, the escape byte and its code come first, so offset 4 is the width value. It
  // is replaced because dropped spaces may have made the widest line shorter.
  destination[2 + 2] = static_cast<uint8_t>(normalized_widest < 60 ? 60 : cap250(normalized_widest));
  set_block_length(destination, result);
  return 0;
}

namespace {

// Block numbers run from 0 to 47; a higher one fails the scan before it could index past the
// array.
constexpr int kBlocks = 48;
constexpr int kMaxTableLines = 2046;

// The lines of a block column lie next to each other in the list of starts, from first on, so its
// row r is found at first + r.
struct BlockColumn {
  int first = 0, count = 0;
};

// Stage 1 of the reflow: line offsets and block columns; the lines trimmed in place.
bool table_scan_lines(uint8_t *text, size_t length, std::vector<size_t> &starts, BlockColumn *blocks,
                      int *columns) {
  int current = 0;
  *columns = 1;
  // SIZE_MAX in first means that the current line has shown no character yet.
  size_t line_start = 0, first = SIZE_MAX, last_end = 0;
  for (size_t i = 0; i < length;) {
    const uint8_t b = text[i];
    if (b == kEscape) {
      const int n = escape_length(text, i, length);
      if (n == 0) return false;
      // The value byte can be read here, because escape_length returned non-zero for a three-byte
      // code. Lines before any block escape belong to column 0.
      if (text[i + 1] == kEscBlock) {
        const int number = text[i + 2];
        if (number >= kBlocks) return false;
        current = number;
        blocks[current].first = static_cast<int>(starts.size());
        blocks[current].count = 0;
        *columns = number + 1;
      }
      i += static_cast<size_t>(n);
      continue;
    }
    if (b == kLineEnd) {
      if (static_cast<int>(starts.size()) >= kMaxTableLines) return false;
      // The start skips leading spaces and escapes; a line without characters keeps its real
      // start, so it still takes up a row.
      starts.push_back(first == SIZE_MAX ? line_start : first);
      ++blocks[current].count;
      // Puts a line end right behind the last character, which cuts the trailing spaces. last_end
      // is at most i, so the scan does not meet the new byte.
      if (first != SIZE_MAX) text[last_end] = kLineEnd;
      line_start = i + 1;
      first = SIZE_MAX;
      ++i;
      continue;
    }
    if (b != kSpace) {
      if (first == SIZE_MAX) first = i;
      last_end = i + 1;
    }
    ++i;
  }
  return true;
}

// Copies one cell from its start to the first line or hyphen end and closes it with a line end.
// Escapes and other control bytes are left out, so a cell separator inside the source cannot add a
// column.
bool table_copy_cell(const uint8_t *text, size_t length, size_t from, Out &out) {
  for (size_t i = from; i < length;) {
    const uint8_t b = text[i];
    if (b == kLineEnd || b == kHyphenEnd) break;
    if (b == kEscape) {
      const int n = escape_length(text, i, length);
      // Adding the whole length at a cut escape ends the loop.
      i += n > 0 ? static_cast<size_t>(n) : length;
      continue;
    }
    if ((b >= 1 && b <= 240) || b == kSpace || b == kReject) {
      if (!out.put(b)) return false;
    }
    ++i;
  }
  return out.put(kLineEnd);
}

// Turns the block columns, which follow each other in the source, into rows of cells. The tallest
// column sets the number of rows, and shorter ones are filled with empty cells: with 3 and 2
// lines, the third row is its first cell, a separator and a line end.
bool table_emit_rows(const uint8_t *text, size_t length, const std::vector<size_t> &starts,
                     const BlockColumn *blocks, int columns, Out &out) {
  int rows = 0;
  for (int c = 0; c < kBlocks; ++c) rows = blocks[c].count > rows ? blocks[c].count : rows;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (r < blocks[c].count) {
        if (!table_copy_cell(text, length, starts[static_cast<size_t>(blocks[c].first + r)], out)) return false;
      } else if (!out.put(kLineEnd)) {
        return false;
      }
      // Each cell was closed with a line end; all but the last of a row have it changed into a
      // separator here.
      if (c + 1 < columns) out.text[out.length - 1] = kCell;
    }
  }
  return true;
}

// The space belongs to the set so that a number with spaces between its groups still passes as
// numeric.
bool is_numeric_byte(uint8_t b) {
  return (b >= 53 && b <= 62) || b == kSpace || b == 67 || (b >= 72 && b <= 76);
}

// Stage 3: numbers lose their spaces ("1 234,5"); the length ends with the last whole cell.
size_t table_clean_numeric_cells(uint8_t *text, size_t length) {
  size_t w = 0, complete = 0;
  for (size_t i = 0; i < length;) {
    size_t end = i;
    while (end < length && text[end] != kCell && text[end] != kLineEnd) ++end;
    // A tail without a terminator is not a whole cell and stays out of the returned length.
    if (end >= length) break;
    bool numeric = end - i <= 256;  // note 3
    for (size_t k = i; k < end && numeric; ++k) numeric = is_numeric_byte(text[k]);
    for (size_t k = i; k < end; ++k) {
      if (!numeric || text[k] != kSpace) text[w++] = text[k];
    }
    // The separator or line end is copied in either case, so the number of cells and rows does not
    // change.
    text[w++] = text[end];
    complete = w;
    i = end + 1;
  }
  return complete;
}

}  // namespace

// Scans the source, writes the rows into the destination and then cleans them there. The source's
// lines are trimmed in place. The last two parameters are ignored. An empty source gives an empty
// destination and 0.
extern "C" int reflow_table_columns(uint8_t *source, uint8_t *destination, int, int) {
  if (source == nullptr || destination == nullptr) return -1;
  // 1.
  const size_t capacity = block_length(destination);
  if (capacity < 20) return capacity_error(destination);
  // The capacity has been saved above, so the word can be cleared; a failed scan then leaves an
  // empty block.
  set_block_length(destination, 0);
  uint8_t *text = source + 2;
  const size_t length = block_length(source);
  // 2.
  std::vector<size_t> starts;
  BlockColumn blocks[kBlocks];
  int columns = 1;
  if (!table_scan_lines(text, length, starts, blocks, &columns)) {
    report_error(kWriters, kFailed, kFmtLinesUnreadable);
    return -2;
  }
  // 3, 4.
  Out out{destination + 2, capacity};
  if (!table_emit_rows(text, length, starts, blocks, columns, out)) return capacity_error(destination);
  set_block_length(destination, table_clean_numeric_cells(out.text, out.length));
  return 0;
}
