/*
 * rtf_lines.cpp: the page records of the layout RTF writer and the line and paragraph analysis.
 *
 *   rtf_char_width, char_width_estimate, rtf_read_codes, rtf_read_box, rtf_word_span,
 *   rtf_is_dot_string     record helpers
 *   rtf_scan_zones        zone scan: zone records, widest line, script flags, pitch sums,
 *                         the fixed-pitch state each zone starts in
 *   rtf_analyse_lines     per zone: line records, line fill (word starts, gaps, leader runs),
 *                         line ends, mean advance, pitch, tab stops, paragraph ends,
 *                         justification, leader alignment, parts of stepped zones; then the
 *                         mixed-pitch pass
 *   rtf_outline_span      the columns inside a zone's outline on a row
 *   rtf_free_zones        free the records
 *
 * Notes
 *  1. Parts. A text zone whose outline steps (more than the two edges of a rectangle) may hold
 *     blocks of different widths, such as a paragraph across the page above one beside a
 *     picture; framed by its box, the second would be written over the picture's place. A line
 *     starts a new part when, on the left or on the right, both the outline at its middle row
 *     and its print moved the same way by more than three line heights from the line before
 *     (on the right: from the last line of the part that does not end a paragraph, and a line
 *     ending a paragraph never starts a narrower part, as a paragraph's last line is short):
 *     first-line indents and short last lines stay in their part.
 *     Each part gets a frame of its own.
 *  2. Outline span. The horizontal edges at or above a row toggle the columns between their
 *     ends: their end columns are sorted, equal neighbours cancel in pairs, and the rest pair up
 *     as the intervals inside the outline on that row.
 */
#include "platform/fermata/rtf/rtf_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSpaceEstimate = 12;   // estimate of one space or reject
constexpr int kFarStart = 100;       // a first character further right than this is far
constexpr int kPercentForAllEnds = 85;

bool is_tagged(uint16_t w, int tag) { return (w >> 8) == tag; }

// Codes of the three scripts whose fonts the writer switches to.
bool is_cyrillic(int c) { return c >= 1025 && c <= 1119; }
bool is_greek(int c) { return c >= 897 && c <= 991; }
bool is_central(int c) { return c >= 256 && c <= 382; }

// Per-line values of the zone scan.
struct ScanLine {
  int32_t items = 0, chars = 0, spaces = 0, estimate = 0;
  int32_t first = -1, last = -1;
};

// LineMetrics: the scan's accumulator for the current line.
struct LineMetrics {
  int32_t previous = -1, current = -1;
  bool after_space = false;
  int32_t word_gaps = 0, pitch_sum = 0, pitch_pairs = 0;
  int32_t greek = 0, cyrillic = 0, central = 0;
};

void metrics_step(const RtfServices *s, LineMetrics &m, int c) {
  m.previous = m.current;
  m.current = c;
  if (m.previous < 0) return;
  int p[4], q[4];
  rtf_read_box(s, m.previous, p);
  rtf_read_box(s, c, q);
  const int pitch = std::abs(q[0] - p[0]);
  const int gap = q[0] == p[0] ? 0 : q[0] - p[2];
  if (m.after_space) {
    m.word_gaps += gap;
    m.after_space = false;
  } else {
    m.pitch_sum += pitch;
    m.pitch_pairs += 1;
  }
}

void scan_character(const RtfServices *s, RtfZone *z, ScanLine &line, LineMetrics &m, int c) {
  if (line.first < 0) line.first = c;
  line.last = c;
  metrics_step(s, m, c);
  int box[4];
  if (rtf_read_box(s, c, box) == 0) {
    if (box[0] < z->min_left) z->min_left = box[0];
    if (box[2] > z->max_right) z->max_right = box[2];
  }
  uint16_t codes[RTF_CODES_MAX];
  const int n = rtf_read_codes(s, c, codes);
  line.items += n;
  for (int k = 0; k < n; ++k) {
    if (is_cyrillic(codes[k])) m.cyrillic++;
    else if (is_greek(codes[k])) m.greek++;
    else if (is_central(codes[k])) m.central++;
  }
  line.chars += 1;
  line.estimate += char_width_estimate(codes);
}

void scan_line_end(RtfZone *z, ScanLine &line, LineMetrics &m) {
  if (line.chars > z->max_chars) z->max_chars = line.chars;
  z->pitch_sum += m.pitch_sum;
  z->pitch_pairs += m.pitch_pairs;
  if ((!z->has_widest || m.word_gaps >= 0) && line.items > z->widest_items) {
    z->has_widest = 1;
    z->widest_items = line.items;
    z->widest_spaces = line.spaces;
    z->widest_first = line.first;
    z->widest_last = line.last;
    z->has_greek = m.greek != 0;
    z->has_cyrillic = m.cyrillic != 0;
    z->has_central = m.central != 0;
    z->widest_word_gaps = m.word_gaps > 0 ? m.word_gaps : 0;
  }
  if (line.estimate > z->widest_estimate) z->widest_estimate = line.estimate;
  z->line_count += 1;
  line = ScanLine();
  m = LineMetrics();
}

RtfZone *new_zone(const RtfServices *s, int32_t position) {
  RtfZone *z = static_cast<RtfZone *>(s->alloc(sizeof(RtfZone)));
  if (z == nullptr) return nullptr;
  std::memset(z, 0, sizeof *z);
  z->first_word = position;
  z->widest_first = z->widest_last = -1;
  z->min_left = 0x7FFF;
  return z;
}

void *alloc_zeroed(const RtfServices *s, size_t size) {
  void *p = s->alloc(size);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

// Step 1: line records and their arrays.
int allocate_lines(const RtfServices *s, RtfZone *z) {
  z->lines = static_cast<RtfLine *>(alloc_zeroed(s, sizeof(RtfLine) * (z->line_count + 1)));
  if (z->lines == nullptr) return -1;
  for (int i = 0; i <= z->line_count; ++i) {
    z->lines[i].first_word = z->lines[i].last_word = -1;
  }
  if (z->max_chars == 0) return 0;
  const size_t n = static_cast<size_t>(z->max_chars) + 1;
  for (int i = 0; i < z->line_count; ++i) {
    RtfLine *l = &z->lines[i];
    l->advance = static_cast<int32_t *>(alloc_zeroed(s, n * sizeof(int32_t)));
    l->gap = static_cast<int32_t *>(alloc_zeroed(s, n * sizeof(int32_t)));
    l->tab_at = static_cast<uint8_t *>(alloc_zeroed(s, n));
    l->word_start = static_cast<uint8_t *>(alloc_zeroed(s, n));
    l->char_index = static_cast<int32_t *>(alloc_zeroed(s, n * sizeof(int32_t)));
    l->tab_kind = static_cast<uint8_t *>(alloc_zeroed(s, n));
    l->tab_x = static_cast<int32_t *>(alloc_zeroed(s, n * sizeof(int32_t)));
    if (!l->advance || !l->gap || !l->tab_at || !l->word_start || !l->char_index ||
        !l->tab_kind || !l->tab_x) {
      return -1;
    }
  }
  return 0;
}

// State of the line fill that lasts over one line.
struct FillLine {
  int32_t fixed_codes = 0, proportional_codes = 0;
  int prev_box[4] = {0, 0, 0, 0};
};

// Leader step: dots in a row make a run; more than 7 of them close it, fewer are dropped. The
// dots of a leader may stand apart as words of their own, with spaces between them: they are
// still one run, from its first dot's stream position to its last one's, and the dots after the
// first start no word of the line, so that the tab pass finds no column among them.
void leader_step(RtfLine *l, bool is_dot, int32_t position, int c) {
  if (l->run_count >= RTF_MAX_RUNS) return;
  const int r = l->run_count;
  if (is_dot) {
    if (l->run_dots[r] == 0) {
      l->run_start[r] = position;
      l->run_first_at[r] = l->length;
    }
    l->run_dots[r] += 1;
    l->run_last[r] = c;
    l->run_end[r] = position;
    l->run_last_at[r] = l->length;
  } else if (l->run_dots[r] >= RTF_LEADER_MIN_DOTS) {
    l->run_count += 1;
    if (l->word_start == nullptr) return;
    for (int32_t k = l->run_first_at[r] + 1; k <= l->run_last_at[r] && k < l->length; ++k) l->word_start[k] = 0;
  } else {
    l->run_dots[r] = 0;
  }
}

// Store step: the character's place in the line's arrays.
void store_step(const RtfServices *s, const RtfZone *z, RtfLine *l, FillLine &f, int c,
                uint16_t previous_word, int estimate) {
  int box[4];
  rtf_read_box(s, c, box);
  if (l->advance != nullptr && l->length < z->max_chars) {
    const int i = l->length;
    l->word_start[i] = is_tagged(previous_word, RTF_TAG_SPACES) ? 1 : 0;
    l->char_index[i] = c;
    if (i == 0) {
      l->gap[0] = box[0] - rtf_box_left(z);
      // The gap is compared as an unsigned 16-bit number: a character left of the box counts
      // as far from it too.
      if (static_cast<uint16_t>(l->gap[0]) > kFarStart) {
        if (l->word_start[0]) {
          l->flags |= RTF_LINE_FAR_START_AFTER_SPACE;
        } else {
          l->flags |= RTF_LINE_FAR_START;
          l->word_start[0] = 1;
        }
      }
    } else {
      l->gap[i] = box[0] == f.prev_box[0] ? 0 : box[0] - f.prev_box[2];
      l->advance[i] = l->gap[i] + (l->word_start[i] ? 0 : estimate);
    }
    l->length += 1;
  }
  std::memcpy(f.prev_box, box, sizeof box);
}

bool is_sentence_end(int code) {
  return code == '!' || code == '"' || code == '.' || code == ':' || code == ';' || code == '?';
}

bool is_capital_start(int code) {
  return (code >= 'A' && code <= 'Z') || code == '.' || code == '*' || code == '+';
}

// Line-end step: sentence end, capital start, margins.
void line_end_step(const RtfServices *s, const RtfZone *z, const uint16_t *words, RtfLine *l) {
  if (l->first_word < 0) return;
  uint16_t codes[RTF_CODES_MAX];
  int box[4];
  const int last = words[l->last_word];
  const int n = rtf_read_codes(s, last, codes);
  if (n > 0 && is_sentence_end(codes[n - 1])) l->flags |= RTF_LINE_SENTENCE_END;
  else l->flags &= ~static_cast<uint32_t>(RTF_LINE_SENTENCE_END);
  rtf_read_box(s, last, box);
  l->right_gap = z->max_right - box[2];
  const int first = words[l->first_word];
  if (rtf_read_codes(s, first, codes) > 0 && is_capital_start(codes[0])) {
    l->flags |= RTF_LINE_CAPITAL_START;
  } else {
    l->flags &= ~static_cast<uint32_t>(RTF_LINE_CAPITAL_START);
  }
  rtf_read_box(s, first, box);
  l->left_indent = box[0] - z->min_left;
}

void set_pitch(RtfLine *l, int pitch) {
  l->flags = (l->flags & ~static_cast<uint32_t>(RTF_LINE_PITCH_MASK)) |
             (static_cast<uint32_t>(pitch) << RTF_LINE_PITCH_SHIFT);
}

// Step 2: walk the zone's words and fill its lines.
void fill_lines(const RtfServices *s, const uint16_t *words, int32_t count, RtfZone *z) {
  int li = 0;
  bool fixed = z->fixed_on_entry != 0;  // the mark toggles: a zone starts in the state the last left
  uint16_t previous_word = 0;
  FillLine f;
  uint16_t codes[RTF_CODES_MAX];
  for (int32_t i = z->first_word; i < z->end_word && i < count;) {
    const uint16_t w = words[i];
    const int span = rtf_word_span(words, count, i);
    if (span < 0) break;
    RtfLine *l = li <= z->line_count ? &z->lines[li] : nullptr;
    if (w < RTF_WORD_CHAR_LIMIT) {
      if (l != nullptr) {
        if (l->first_word < 0) l->first_word = i;
        l->last_word = i;
        const int n = rtf_read_codes(s, w, codes);
        const int estimate = char_width_estimate(codes);
        l->codes += n;
        (fixed ? f.fixed_codes : f.proportional_codes) += n;
        if (n > 0) {
          int box[4];
          l->line_estimate += estimate;
          rtf_read_box(s, w, box);
          const int h = std::abs(box[3] - box[1]);
          if (h > l->max_height) l->max_height = h;
          if (l->print_left >= l->print_right) {
            l->print_left = box[0];
            l->print_top = box[1];
            l->print_right = box[2];
            l->print_bottom = box[3];
          } else {
            l->print_left = std::min(l->print_left, box[0]);
            l->print_top = std::min(l->print_top, box[1]);
            l->print_right = std::max(l->print_right, box[2]);
            l->print_bottom = std::max(l->print_bottom, box[3]);
          }
        }
        leader_step(l, rtf_is_dot_string(codes), i, w);
        store_step(s, z, l, f, w, previous_word, estimate);
      }
    } else if (w == RTF_WORD_FIXED_PITCH) {
      fixed = !fixed;
    } else if (w == RTF_WORD_LINE_END) {
      if (l != nullptr) {
        const bool pitch = (fixed && f.proportional_codes == 0) ||
                           f.proportional_codes < f.fixed_codes;
        set_pitch(l, pitch ? 1 : 0);
        leader_step(l, false, i, -1);
        line_end_step(s, z, words, l);
      }
      li += 1;
      f = FillLine();
    }
    if (w < RTF_WORD_CHAR_LIMIT || w == RTF_WORD_SPACE_LIKE || w == RTF_WORD_SPACE ||
        is_tagged(w, RTF_TAG_SPACES) || w == RTF_WORD_BLANK || is_tagged(w, RTF_TAG_ZONE) ||
        is_tagged(w, RTF_TAG_ZONE_MARK) || w == RTF_WORD_LINE_END) {
      previous_word = w;
    }
    i += span;
  }
}

// Step 6: mean advance of each line.
void mean_advance(const RtfServices *s, RtfLine *l) {
  int32_t w = 0, k = 0, t = 0, m = 0;
  uint16_t codes[RTF_CODES_MAX];
  for (int i = 1; i < l->length; ++i) {
    if (l->word_start[i]) {
      w += l->advance[i];
      k += 1;
    } else {
      t += l->advance[i];
      m += rtf_read_codes(s, l->char_index[i], codes);
    }
  }
  const int32_t b = m != 0 ? (t + m / 2) / m : t;
  const int32_t a = k != 0 ? (w + k / 2) / k : w;
  l->mean_advance = b != 0 ? b : a;
}

// Step 7: the zone's pitch by the majority of its codes.
void pitch_pass(RtfZone *z) {
  z->fixed_codes = z->proportional_codes = 0;
  for (int i = 0; i < z->line_count; ++i) {
    (rtf_line_pitch(&z->lines[i]) == 1 ? z->fixed_codes : z->proportional_codes) +=
        z->lines[i].codes;
  }
  const int pitch = z->fixed_codes >= z->proportional_codes ? 1 : 0;
  for (int i = 0; i <= z->line_count; ++i) set_pitch(&z->lines[i], pitch);
}

bool ends_paragraph(const RtfLine *l) { return (l->flags & RTF_LINE_PARAGRAPH_END) != 0; }
bool has_tabs(const RtfLine *l) { return (l->flags & RTF_LINE_HAS_TABS) != 0; }

// Width of a line's first word: from its first character to the character before its first
// word start after position 0 (its last character when there is none).
int first_word_width(const RtfServices *s, const RtfLine *l) {
  if (l->length == 0) return 0;
  int end = l->length - 1;
  for (int i = 1; i < l->length; ++i) {
    if (l->word_start[i]) {
      end = i - 1;
      break;
    }
  }
  int a[4], b[4];
  rtf_read_box(s, l->char_index[0], a);
  rtf_read_box(s, l->char_index[end], b);
  const int w = b[2] - a[0];
  return w > 0 ? w : 0;
}

int right_gap_tolerance(const RtfZone *z) {
  const int t = z->widest_estimate / z->widest_items;
  return t < 20 ? t : 20;
}

// Lines lo to hi not yet ending a paragraph: their right gaps line up with the first one's.
bool window_lines_up(const RtfZone *z, int lo, int hi, int t) {
  if (lo < 0) lo = 0;
  if (hi > z->line_count - 1) hi = z->line_count - 1;
  int n = 0, k = 0, first = 0;
  for (int j = lo; j <= hi; ++j) {
    const RtfLine *l = &z->lines[j];
    if (ends_paragraph(l)) continue;
    if (n == 0) first = l->right_gap;
    else if (std::abs(l->right_gap - first) <= t) k += 1;
    n += 1;
  }
  return n >= 2 && k >= n - 1;
}

bool justified_window(const RtfZone *z, int i) {
  if (i <= 0 || i >= z->line_count - 1 || z->widest_items == 0) return false;
  const int t = right_gap_tolerance(z);
  return window_lines_up(z, i - 2, i + 1, t) || window_lines_up(z, i, i + 3, t);
}

bool decide_paragraph_end(const RtfServices *s, const RtfZone *z, int i) {
  const RtfLine *l = &z->lines[i];
  const RtfLine *n = &z->lines[i + 1];
  if (n->codes == 0 || l->codes == 0) return true;
  if (has_tabs(l) || has_tabs(n) || l->run_count > 0 || n->run_count > 0) return true;
  const int width = first_word_width(s, n);
  if ((l->flags & RTF_LINE_SENTENCE_END) || (n->flags & RTF_LINE_CAPITAL_START)) {
    return l->right_gap >= width;
  }
  if (l->right_gap <= l->left_indent || justified_window(z, i)) return false;
  return l->right_gap > 2 * width || l->right_gap > 10 * l->mean_estimate;
}

// Step 10a: paragraph ends; a zone of mostly single-line paragraphs gets all of them.
void paragraph_ends(const RtfServices *s, RtfZone *z) {
  if (z->line_count == 0) return;
  int ends = 0;
  for (int i = 0; i + 1 < z->line_count; ++i) {
    if (decide_paragraph_end(s, z, i)) {
      z->lines[i].flags |= RTF_LINE_PARAGRAPH_END;
      ends += 1;
    }
  }
  z->lines[z->line_count - 1].flags |= RTF_LINE_PARAGRAPH_END;
  ends += 1;
  if (z->line_count > 4 && ends * 100 / z->line_count > kPercentForAllEnds) {
    for (int i = 1; i + 1 < z->line_count; ++i) {
      if (ends_paragraph(&z->lines[i - 1]) && ends_paragraph(&z->lines[i + 1])) {
        z->lines[i].flags |= RTF_LINE_PARAGRAPH_END;
      }
    }
  }
}

// Step 10b: a zone whose lines inside paragraphs end at the same place is justified.
void justification(RtfZone *z) {
  z->justified = 0;
  if (z->widest_items == 0) return;
  const int t = right_gap_tolerance(z);
  int n = 0, k = 0, first = 0;
  for (int i = 0; i < z->line_count; ++i) {
    const RtfLine *l = &z->lines[i];
    if (ends_paragraph(l)) continue;
    if (n == 0) first = l->right_gap;
    else if (std::abs(l->right_gap - first) <= t) k += 1;
    n += 1;
  }
  z->justified = n >= 2 && k >= (3 * n) / 4;
}

// Step 10c: leader ends of neighbouring lines that nearly line up are made equal.
void leader_alignment(RtfZone *z) {
  int with_runs = 0;
  for (int i = 0; i < z->line_count; ++i) with_runs += z->lines[i].run_count > 0;
  if (with_runs <= 1 || z->widest_items == 0) return;
  int a = (z->widest_estimate / z->widest_items) & 0xFFFF;
  if (a > 60) a = 30;
  const int t = a > 14 ? a : 30;
  for (int i = 0; i < z->line_count; ++i) {
    if (z->lines[i].run_count == 0) continue;
    for (int j = i + 1; j < z->line_count; ++j) {
      RtfLine *l = &z->lines[j];
      if (l->run_count > 0 && std::abs(l->run_x[0] - z->lines[i].run_x[0]) <= t) {
        l->run_x[0] = z->lines[i].run_x[0];
      }
    }
  }
}

// Small fixed-pitch zones on a page of proportional text are taken as proportional.
void mixed_pitch(RtfZone *zones) {
  int small_mixed = 0, large_mixed = 0, large_proportional = 0;
  for (RtfZone *z = zones; z != nullptr; z = z->next) {
    if (z->line_count == 0 || z->lines == nullptr) continue;
    const bool fixed = rtf_line_pitch(&z->lines[0]) == 1;
    if (fixed && z->fixed_codes > 0 && z->proportional_codes > 0) {
      if (z->line_count < 3) small_mixed++;
      else large_mixed++;
    } else if (!fixed && z->line_count > 2) {
      large_proportional++;
    }
  }
  if (small_mixed == 0 || large_proportional == 0 || large_mixed != 0) return;
  for (RtfZone *z = zones; z != nullptr; z = z->next) {
    if (z->line_count == 0 || z->lines == nullptr) continue;
    if (rtf_line_pitch(&z->lines[0]) == 1 && z->line_count < 3) {
      for (int i = 0; i <= z->line_count; ++i) set_pitch(&z->lines[i], 0);
    }
  }
}

}  // namespace

extern "C" int rtf_char_width(int code) {
  if (code == RTF_CODE_EURO) return rtf_char_widths[static_cast<int>('A')];
  if (code < 0 || code >= RTF_WIDTH_CODES) return 0;
  return rtf_char_widths[code];
}

extern "C" int char_width_estimate(const uint16_t *codes) {
  if (codes == nullptr) return 0;
  int sum = 0;
  for (int i = 0; i < RTF_CODES_MAX && codes[i] != 0; ++i) sum += rtf_char_width(codes[i]) + 4;
  return sum;
}

extern "C" int rtf_read_codes(const RtfServices *s, int index, uint16_t codes[RTF_CODES_MAX]) {
  codes[0] = 0;
  if (s == nullptr || s->read_one == nullptr || index < 0) return 0;
  // The reader writes at most 15 codes and the 0; a larger buffer guards against one that
  // forgets the end, and the string is cut at 15 codes whatever it wrote.
  uint16_t buffer[RTF_CODES_MAX * 2] = {};
  s->read_one(s->user_value, index, buffer);
  int n = 0;
  while (n < RTF_CODES_MAX - 1 && buffer[n] != 0) {
    codes[n] = buffer[n];
    ++n;
  }
  codes[n] = 0;
  return n;
}

extern "C" int rtf_read_box(const RtfServices *s, int index, int box[4]) {
  box[0] = box[1] = box[2] = box[3] = 0;
  if (s == nullptr || s->read_coordinates == nullptr || index < 0) return -1;
  int16_t b[4] = {0, 0, 0, 0};
  if (s->read_coordinates(s->user_value, index, b) < 0) return -1;
  for (int i = 0; i < 4; ++i) box[i] = b[i];
  return 0;
}

extern "C" int rtf_word_span(const uint16_t *words, int32_t count, int32_t position) {
  const uint16_t w = words[position];
  if ((w >> 12) != 0xA) return 1;
  const int span = 1 + (w & 0xFF);
  return position + span <= count ? span : -1;
}

extern "C" int rtf_is_dot_string(const uint16_t *codes) {
  for (int i = 0; codes[i] != 0; ++i) {
    if (codes[i] != '.') return 0;
  }
  return 1;
}

extern "C" RtfZone *rtf_scan_zones(const RtfServices *s, const uint16_t *words, int32_t count,
                                   int *status) {
  int ignored = 0;
  if (status == nullptr) status = &ignored;
  *status = 0;
  if (s == nullptr || s->alloc == nullptr || words == nullptr || count <= 0) return nullptr;
  RtfZone *first = nullptr, *z = nullptr;
  bool bold = false;   // the bold mark, for the zones' bold share
  bool fixed = false;  // the fixed-pitch mark, which carries over zones: each zone starts in it
  ScanLine line;
  LineMetrics m;
  for (int32_t i = 0; i < count;) {
    const uint16_t w = words[i];
    const int span = rtf_word_span(words, count, i);
    if (span < 0) {
      // A payload reaching past the stream: the stream is damaged, nothing is written.
      rtf_free_zones(s, first);
      *status = -1;
      return nullptr;
    }
    if (w == RTF_WORD_FIXED_PITCH) fixed = !fixed;
    if (is_tagged(w, RTF_TAG_ZONE)) {
      if (z != nullptr) {
        z->end_word = i + 1;
        if (line.chars > z->max_chars) z->max_chars = line.chars;
      }
      RtfZone *next = new_zone(s, i);
      if (next == nullptr) {
        rtf_free_zones(s, first);
        *status = -1;
        return nullptr;
      }
      next->fixed_on_entry = fixed ? 1 : 0;
      if (z == nullptr) first = next;
      else z->next = next;
      z = next;
      line = ScanLine();
      m = LineMetrics();
    } else if (z == nullptr) {
      // Words before the first zone start belong to no zone.
    } else if (w < RTF_WORD_CHAR_LIMIT) {
      scan_character(s, z, line, m, w);
      z->all_chars++;
      if (bold) z->bold_chars++;
    } else if (w == RTF_WORD_BOLD || w == RTF_WORD_LARGE_BOLD) {
      bold = !bold;
    } else if (is_tagged(w, RTF_TAG_ZONE_KIND)) {
      z->kind = w & 0xFF;
    } else if (is_tagged(w, RTF_TAG_TAB_SEPARATED)) {
      z->tab_separated = 1;
    } else if (is_tagged(w, RTF_TAG_BOX)) {
      for (int k = 0; k + 1 < (w & 0xFF); k += 2) {
        if (z->point_count >= RTF_BOX_POINTS) break;
        z->xs[z->point_count] = static_cast<int16_t>(words[i + 1 + k] & 0x7FFF);
        z->ys[z->point_count] = static_cast<int16_t>(words[i + 2 + k] & 0x7FFF);
        z->point_count++;
      }
    } else if (is_tagged(w, RTF_TAG_OUTLINE)) {
      // Kept whole or not at all: a part of an outline has no inside.
      const int n = (w & 0xFF) / 3;
      z->outline_edges = n <= RTF_OUTLINE_EDGES ? n : 0;
      for (int k = 0; k < 3 * z->outline_edges; ++k)
        z->outline[k] = static_cast<int16_t>(words[i + 1 + k] & 0x7FFF);
    } else if (is_tagged(w, RTF_TAG_COLUMNS) || is_tagged(w, RTF_TAG_ROWS)) {
      // A table's grid lines (values in the low 15 bits); a grid of more lines than kept is
      // left out, and the table is written as lines.
      const bool columns = is_tagged(w, RTF_TAG_COLUMNS);
      int16_t *lines = columns ? z->grid_columns : z->grid_rows;
      const int length = w & 0xFF, n = length > 0 ? (words[i + 1] & 0x7FFF) : 0;
      const int kept = n <= RTF_GRID_LINES && n < length ? n : 0;
      for (int k = 0; k < kept; ++k) lines[k] = static_cast<int16_t>(words[i + 2 + k] & 0x7FFF);
      (columns ? z->column_count : z->row_count) = kept;
    } else if (w == RTF_WORD_LINE_END) {
      scan_line_end(z, line, m);
    } else if (w == RTF_WORD_SPACE || is_tagged(w, RTF_TAG_SPACES)) {
      const int n = w == RTF_WORD_SPACE ? 1 : (w & 0xFF);
      line.items += n;
      line.spaces += n;
      line.estimate += kSpaceEstimate * n;
      if (n > 0) m.after_space = true;
    } else if (w == RTF_WORD_REJECT) {
      line.items += 1;
      line.estimate += kSpaceEstimate;
    }
    i += span;
  }
  if (z != nullptr) {
    z->end_word = count;
    if (line.chars > z->max_chars) z->max_chars = line.chars;
  }
  return first;
}

namespace {

// Note 1: the parts of a stepped text zone.
void mark_parts(RtfZone *z) {
  z->parts = 1;
  if (z->kind != 0 || z->outline_edges <= 2) return;
  const RtfLine *before = nullptr, *full = nullptr;  // the line before; the last one not ending a paragraph
  int before_left = 0, before_right = 0;
  for (int i = 0; i < z->line_count; ++i) {
    RtfLine *l = &z->lines[i];
    if (l->print_left >= l->print_right) continue;
    int left = 0, right = 0;
    const int row = (l->print_top + l->print_bottom) / 2;
    if (!rtf_outline_span(z, row, (l->print_left + l->print_right) / 2, &left, &right)) continue;
    if (before != nullptr) {
      const int step = 3 * std::max(std::max(l->max_height, before->max_height), 8);
      const bool left_step = std::abs(left - before_left) > step &&
                             std::abs(l->print_left - before->print_left) > step &&
                             (left > before_left) == (l->print_left > before->print_left);
      // A paragraph's short last line is narrower, not a part of its own.
      const bool right_step = full != nullptr && std::abs(right - before_right) > step &&
                              std::abs(l->print_right - full->print_right) > step &&
                              (right > before_right) == (l->print_right > full->print_right) &&
                              (l->print_right > full->print_right || !ends_paragraph(l));
      if (left_step || right_step) {
        l->flags |= RTF_LINE_PART_START;
        z->parts += 1;
        full = nullptr;
      }
    }
    before = l;
    before_left = left;
    before_right = right;
    if (!ends_paragraph(l)) full = l;
  }
}

}  // namespace

extern "C" int rtf_outline_span(const RtfZone *z, int row, int column, int *left, int *right) {
  if (z == nullptr || z->outline_edges <= 0) return 0;
  // Note 2: the edges at or above the row toggle the columns between their ends.
  int32_t ends[2 * RTF_OUTLINE_EDGES];
  int n = 0;
  for (int e = 0; e < z->outline_edges; ++e) {
    const int16_t *edge = &z->outline[3 * e];
    if (edge[2] > row || edge[0] == edge[1]) continue;
    ends[n++] = std::min(edge[0], edge[1]);
    ends[n++] = std::max(edge[0], edge[1]);
  }
  std::sort(ends, ends + n);
  int kept = 0;
  for (int k = 0; k < n;) {
    if (k + 1 < n && ends[k] == ends[k + 1]) {
      k += 2;
    } else {
      ends[kept++] = ends[k++];
    }
  }
  // The interval that holds the column, else the nearest one.
  int best = -1, distance = 0;
  for (int k = 0; k + 1 < kept; k += 2) {
    const int d = column < ends[k] ? ends[k] - column : (column >= ends[k + 1] ? column - ends[k + 1] + 1 : 0);
    if (best < 0 || d < distance) {
      best = k;
      distance = d;
    }
  }
  if (best < 0) return 0;
  *left = ends[best];
  *right = ends[best + 1];
  return 1;
}

extern "C" int rtf_analyse_lines(const RtfServices *s, const uint16_t *words, int32_t count,
                                 RtfZone *zones, int no_tabs) {
  if (s == nullptr || words == nullptr) return -1;
  for (RtfZone *z = zones; z != nullptr; z = z->next) {
    if (allocate_lines(s, z) != 0) return -1;
    fill_lines(s, words, count, z);
    for (int i = 0; i < z->line_count; ++i) mean_advance(s, &z->lines[i]);
    pitch_pass(z);
    if (no_tabs) {
      // Without tab stops no line inside a zone ends a paragraph; the zone's last still does.
      if (z->line_count > 0) z->lines[z->line_count - 1].flags |= RTF_LINE_PARAGRAPH_END;
      mark_parts(z);
      continue;
    }
    rtf_find_tabs(s, z);
    paragraph_ends(s, z);
    mark_parts(z);
    justification(z);
    leader_alignment(z);
  }
  if (!no_tabs) mixed_pitch(zones);
  return 0;
}

extern "C" void rtf_free_zones(const RtfServices *s, RtfZone *zones) {
  if (s == nullptr || s->free == nullptr) return;
  while (zones != nullptr) {
    RtfZone *next = zones->next;
    if (zones->lines != nullptr) {
      for (int i = 0; i <= zones->line_count; ++i) {
        RtfLine *l = &zones->lines[i];
        void *arrays[] = {l->advance, l->gap, l->tab_at, l->word_start,
                          l->char_index, l->tab_kind, l->tab_x};
        for (void *p : arrays) {
          if (p != nullptr) s->free(p);
        }
      }
      s->free(zones->lines);
    }
    s->free(zones);
    zones = next;
  }
}
