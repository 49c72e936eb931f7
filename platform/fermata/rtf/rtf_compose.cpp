/*
 * rtf_compose.cpp: page composition of the layout RTF writer.
 *
 *   rtf_snap_size          a font size on the table of usual sizes
 *   rtf_font_sizes         every zone's size from its widest line, leaders and line spacing,
 *                          then the page's sizes harmonised
 *   rtf_harmonise_sizes    near sizes of the page's zones merged
 *   rtf_begin_paragraph    size, font, frame and justification of a paragraph (a table's row:
 *                          its spacing and tab stops)
 *   rtf_write_pictures     the graphic zones as pictures, before any text
 *   rtf_write_text         the text pass: characters, spaces and tabs, styles, leader tabs, soft
 *                          hyphens, line breaks and paragraph ends
 *
 * Notes
 *  1. Font sizes are half-points; the rules work on values normalised to 300 dpi.
 *  2. A line's arrays may be missing (the record after the zone's last line end) or shorter than
 *     its characters: every access is checked against length.
 *  3. A text zone's frame starts at the left edge of its print, not of its zone: the engine's
 *     text zones may reach across the whole page, and a frame as wide as the paper placed in
 *     the margin would carry the text off its place. It is a tenth and a quarter inch wider
 *     than the zone (room for a wider face), but ends before the frame of a zone beside it
 *     that begins right of its print (frames are opaque: it would hide a picture or the other
 *     zone's text; a text zone's box may reach left of where its frame begins), for justified
 *     paragraphs a tenth of an inch before it where their print leaves that room (the
 *     justified lines of two columns whose zones meet in the gutter otherwise touch:
 *     "people|Visitors"; a line kept as it stands is left the whole room, or a bold title set
 *     wider by the face wraps), and on the paper. Its lines' tab stops and leading tabs are
 *     measured from the frame's left, where their paragraph begins: measured from the box, a
 *     table whose zone reached left of its print was set that much further right, and its last
 *     column ran off the paper.
 *  4. Tables: a table zone with a grid (its column and row lines) is written as rows, one
 *     paragraph each, at the exact spacing of its row lines; each cell after a row's first
 *     starts with a tab at its column's left tab stop (the column lines' distance from the
 *     first), and the spaces between cells are not written. So the table keeps its rows and
 *     columns as tab-aligned lines where it stood. Without a grid, or without tabs or with plain
 *     flow, a table zone is written as text.
 *  5. The faces of the document are not those of the page: a zone whose widest line, in the
 *     document's face at the zone's chosen size, would be narrower or wider than on the page
 *     gets \charscalex (70 to 150 per cent) so that its lines keep their length, and its words
 *     their places. The size at which the widest line spans its width is that of step 2 of the
 *     zone size, the estimates' widths taken as 113 per cent of the face's; the scale goes back
 *     to 100 for the zones that need none (on an appended page the first framed zone writes
 *     its scale, whatever the page before left in force). Mostly bold zones take the bold
 *     face's width (107 per cent). Framed zones whose widest line is an inch and a half or
 *     longer only: flowing text and table rows (held by their tab stops) keep the face's width.
 *  6. Stepped zones. A text zone found to hold parts of different widths (rtf_analyse_lines)
 *     gets a frame per part where the part's lines stand: from its print's left edge to the
 *     outline's right over its lines, from its first line (for the first part the zone's top)
 *     down, and a part always starts a paragraph. Framed by the zone's box, a part below a
 *     picture beside the zone's upper part would be set across the picture's place.
 *  7. Paragraph properties (tab stops, line spacing, justification) stay in force until a
 *     \pard. Framed paragraphs get one with their frame; without frames every paragraph starts
 *     with one, so that a table's stops and row spacing never carry into the text or the table
 *     after it.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/fermata/rtf/rtf_writer_internal.h"

static int frame_left(const RtfZone *z);
static void part_place(const RtfZone *z, int *left, int *right, int *top, int *bottom, int *print_right);

namespace {

const int kSnapSizes[] = {16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 52, 56, 72, 96, 144};
constexpr int kGraphicSize = 20;
// Note 3: the white left between a frame and the frame of a zone beside it, in twips (a tenth
// of an inch, about a narrow column gutter).
constexpr int kFrameGapTwips = 144;
constexpr int kSizeSlots = 256;
// Note 5: the width estimates are about an eighth wider than Times New Roman, the document's
// face (measured on LibreOffice's metric-compatible face): print that spans a line at the
// estimate's size needs 113 per cent of that face.
constexpr int kEstimateToFace = 113;
// Its bold face is about a twentieth wider again: 107 per cent for mostly bold zones.
constexpr int kEstimateToBoldFace = 107;

bool has(const LayoutRtfWriter *w, uint32_t bits) { return (w->flags & bits) != 0; }
bool tagged(uint16_t w, int tag) { return (w >> 8) == tag; }
bool space_like(uint16_t w) {
  return w == RTF_WORD_SPACE_LIKE || w == RTF_WORD_SPACE || w == RTF_WORD_BLANK ||
         tagged(w, RTF_TAG_SPACES);
}

int box_width(const RtfZone *z) { return rtf_box_right(z) - rtf_box_left(z); }

// Note 4: a table zone with a grid is written as rows, one paragraph each.
bool table_rows(const LayoutRtfWriter *w, const RtfZone *z) {
  return z->kind == RTF_ZONE_TABLE && z->column_count >= 2 && z->row_count >= 2 &&
         !has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_NO_TABS);
}

// The exact line spacing of row r (the distance of its row lines), and the tab stops of the
// columns after the first, counted from the first column's text.
void put_row(LayoutRtfWriter *w, const RtfZone *z, int r, bool tabs) {
  const int last = z->row_count - 1;
  const int k = r < last ? r : last - 1;
  rtf_put(w, "\\sl-%d\\slmult0 ", to_twips(w, z->grid_rows[k + 1] - z->grid_rows[k]));
  if (!tabs) return;
  for (int c = 1; c + 1 < z->column_count; ++c)
    rtf_put(w, "\\tx%d ", to_twips(w, z->grid_columns[c] - z->grid_columns[0]));
}
// Note 5: the characters' width scaled so that the zone's widest line spans the width it had
// on the page at the zone's font size.
void put_char_scale(LayoutRtfWriter *w, const RtfZone *z, bool fixed) {
  if (has(w, RTF_FLAG_PLAIN_FLOW)) return;
  int scale = 100;
  if (!fixed && z->kind != RTF_ZONE_GRAPHIC && !table_rows(w, z) && z->width_size > 0 && z->font_size > 0) {
    const bool bold = 2 * z->bold_chars > z->all_chars;
    scale = z->width_size * (bold ? kEstimateToBoldFace : kEstimateToFace) / z->font_size;
    if (scale < 70) scale = 70;
    if (scale > 150) scale = 150;
    if (scale >= 96 && scale <= 104) scale = 100;
  }
  if (scale == w->char_scale) return;  // 0: an appended page, the scale in force unknown
  rtf_put(w, "\\charscalex%d ", scale);
  w->char_scale = scale;
}

int box_height(const RtfZone *z) { return rtf_box_bottom(z) - rtf_box_top(z); }

RtfLine *current_line(RtfZone *z) {
  if (z == nullptr || z->lines == nullptr) return nullptr;
  const int i = z->cursor < 0 ? 0 : (z->cursor > z->line_count ? z->line_count : z->cursor);
  return &z->lines[i];
}

bool first_line_fixed(const RtfZone *z) {
  return z->lines != nullptr && rtf_line_pitch(&z->lines[0]) == 1;
}

int round_div(int64_t a, int64_t b) { return b == 0 ? 0 : static_cast<int>((a + b / 2) / b); }

// Steps 1 and 2 of the zone size: from the widest line.
int size_from_widest_line(const LayoutRtfWriter *w, const RtfZone *z, int left, int right) {
  const int e = z->widest_estimate;
  const bool fixed = first_line_fixed(z);
  if (fixed && z->pitch_pairs != 0) return (z->pitch_sum / z->pitch_pairs) * 8 / 10;
  if (e <= 0) return 0;
  if (right > left) {
    const int width = right - left;
    const int g = z->widest_word_gaps;
    const int e2 = e - 12 * z->widest_spaces;
    if (g > 0 && e2 > 0 && width - g > 0) return round_div(int64_t(width - g) * 24, e2);
    return round_div(int64_t(width) * (fixed ? 12 : 24), e);
  }
  return round_div(int64_t(box_width(z)) * 24, e);
}

// Step 5: zones of leader lines take their size from the character heights.
bool leader_size(const LayoutRtfWriter *w, const RtfZone *z, int *size) {
  int n = 0, k = 0;
  int64_t heights = 0;
  for (int i = 0; i < z->line_count; ++i) {
    const RtfLine *l = &z->lines[i];
    if (l->run_count > 0) n++;
    if (l->max_height != 0) {
      heights += l->max_height;
      k++;
    }
  }
  if (n == 0 || n < z->line_count / 4 || k == 0) return false;
  const int h = round_div(heights, k);
  const int resolution = w->resolution > 0 ? w->resolution : 300;
  const int v = h * 192 / resolution;
  if (v < 10 || v > 150) return false;
  *size = to_300dpi(w, v - 2);
  return true;
}

int zone_font_size(const LayoutRtfWriter *w, RtfZone *z) {
  if (z->widest_items == 0) return ((to_twips(w, box_width(z)) / 10) * 11 + 2) / 5;
  int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
  if (z->widest_first >= 0) rtf_read_box(&w->services, z->widest_first, a);
  if (z->widest_last >= 0) rtf_read_box(&w->services, z->widest_last, b);
  const int left = a[0], right = z->widest_last >= 0 ? b[2] : a[0];
  const int e = z->widest_estimate;
  const bool fixed = first_line_fixed(z);
  int s = size_from_widest_line(w, z, left, right);
  if (s == 0) s = 24;
  if (s > 30) s &= ~1;
  s = to_300dpi(w, s);
  // Note 5: lines shorter than an inch and a half keep the face's width (the drift is small).
  const int resolution = w->resolution > 0 ? w->resolution : 300;
  if (right - left >= resolution * 3 / 2 && !fixed) z->width_size = s;
  int leader = 0;
  if (leader_size(w, z, &leader)) {
    s = leader;
  } else if (rtf_box_top(z) < rtf_box_bottom(z) && z->line_count >= (fixed ? 1 : 2)) {
    int t = (box_height(z) * 24) / (z->line_count * 57);
    if (t != 0) {
      t = to_300dpi(w, t);
      if (t < s) s = t;
    }
  }
  if (right > left && e > 0) {
    // Step 7: the widest line with its spaces must fit the box.
    const int box = box_width(z);
    const int used = right - left - z->widest_word_gaps;
    int f;
    if (!fixed) f = s / 2;
    else f = z->pitch_pairs != 0 ? (z->pitch_sum + z->pitch_pairs / 2) / z->pitch_pairs : s;
    f *= z->widest_spaces;
    if (used + f > box + 1 && box - f > 0) s = to_300dpi(w, round_div(int64_t(box - f) * 24, e));
  }
  return rtf_snap_size(s);
}

int next_present(const int *counts, int a) {
  for (int s = a + 1; s < kSizeSlots; ++s) {
    if (counts[s] > 0) return s;
  }
  return kSizeSlots;
}

// Where the current line's paragraph begins on the page: its frame's left edge (notes 3 and 6),
// or the zone's box where no frames are written.
int paragraph_left(const LayoutRtfWriter *w, const RtfZone *z) {
  if (has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_NO_FRAMES)) return rtf_box_left(z);
  int left = frame_left(z), right = 0, top = 0, bottom = 0, print_right = 0;
  part_place(z, &left, &right, &top, &bottom, &print_right);
  return left;
}

// The tab stops of a line: its marks, with the leaders that come before each, then the rest of
// its leaders. They are measured from where the paragraph begins: the frame's left (note 3), or
// the zone's box where no frames are written.
void put_line_tabs(LayoutRtfWriter *w, RtfZone *z, RtfLine *l) {
  const int left = paragraph_left(w, z);
  if ((l->flags & RTF_LINE_HAS_TABS) && l->tab_at != nullptr) {
    l->leaders_written = 0;
    for (int i = 0; i < l->length; ++i) {
      if (!l->tab_at[i]) continue;
      const int x = l->tab_x[i] - left > 0 ? l->tab_x[i] - left : 0;
      if (l->leaders_written < l->run_count) {
        const int r = l->leaders_written;
        const int lx = l->run_x[r] - left > 0 ? l->run_x[r] - left : 0;
        if (lx <= x) {
          rtf_put_tab_stop(w, to_twips(w, lx), 0, 1);
          l->leaders_written++;
        }
      }
      rtf_put_tab_stop(w, to_twips(w, x), l->tab_kind[i] == 1, 0);
    }
    // A line starting where its frame starts needs no tab to get there.
    if ((l->flags & RTF_LINE_FAR_START) && l->length > 0 && l->tab_at[0] && l->tab_x[0] > left &&
        !has(w, RTF_FLAG_PLAIN_FLOW)) {
      rtf_put(w, "\\tab ");
    }
  }
  for (int r = l->leaders_written; r < l->run_count; ++r) {
    const int lx = l->run_x[r] - left > 0 ? l->run_x[r] - left : 0;
    rtf_put_tab_stop(w, to_twips(w, lx), 0, 1);
  }
}

// State of the text pass.
struct TextPass {
  LayoutRtfWriter *w;
  const uint16_t *words;
  int32_t count;
  RtfZone *zone = nullptr;
  bool skip_zone = false;
  uint32_t style = RTF_STYLE_FIRST_ZONE;
  bool large_bold = false;
  bool hyphen = false;
  uint16_t last_space = 0;   // last space-like word written
  uint16_t previous = 0;     // previous word of the stream
  int32_t items = 0;
};

bool tab_due(const TextPass &t) {
  if (has(t.w, RTF_FLAG_PLAIN_FLOW) || space_like(t.previous)) return false;
  const RtfLine *l = current_line(t.zone);
  return l != nullptr && (l->flags & RTF_LINE_HAS_TABS) && l->tab_at != nullptr &&
         l->written < l->length && l->tab_at[l->written];
}

// The space decision: true when a plain space is to be written.
bool plain_space(TextPass &t) {
  const bool no_tabs = has(t.w, RTF_FLAG_NO_TABS);
  if (space_like(t.last_space)) return false;
  if (t.hyphen) {
    if (tab_due(t) && !no_tabs) rtf_put(t.w, "\\tab ");
    return false;
  }
  if (tab_due(t)) {
    if (no_tabs) return true;
    rtf_put(t.w, "\\tab ");
    return false;
  }
  const RtfLine *l = current_line(t.zone);
  if (space_like(t.previous) && l != nullptr && l->tab_at != nullptr && l->written < l->length &&
      l->tab_at[l->written]) {
    return false;
  }
  return true;
}

void close_styles(TextPass &t) {
  const int size = t.zone != nullptr ? t.zone->font_size : 0;
  if (t.style & RTF_STYLE_BOLD) rtf_put_bold(t.w, 0, size);
  if (t.style & RTF_STYLE_ITALIC) rtf_put_italic(t.w, 0);
  if (t.style & RTF_STYLE_UNDERLINE) rtf_put_underline(t.w, 0);
}

void start_zone(TextPass &t, RtfZone *zones) {
  LayoutRtfWriter *w = t.w;
  if (t.zone != nullptr) {
    if (t.style & RTF_STYLE_UNDERLINE) rtf_put_underline(w, 0);
    if (t.style & RTF_STYLE_ITALIC) rtf_put_italic(w, 0);
    if (t.style & RTF_STYLE_BOLD) rtf_put_bold(w, 0, t.zone->font_size);
  }
  if (t.style & RTF_STYLE_FIRST_ZONE) t.style &= ~static_cast<uint32_t>(RTF_STYLE_FIRST_ZONE);
  else if (has(w, RTF_FLAG_NO_FRAMES | RTF_FLAG_PLAIN_FLOW)) rtf_put(w, "\\par ");
  t.zone = t.zone == nullptr ? zones : t.zone->next;
  t.items++;
  t.hyphen = false;
  if (t.zone == nullptr) return;
  RtfZone *z = t.zone;
  z->cursor = 0;
  z->lines[0].written = z->lines[0].leaders_written = 0;
  t.skip_zone = has(w, RTF_FLAG_PICTURES) && z->kind == RTF_ZONE_GRAPHIC;
  if (t.skip_zone) return;
  if (z->line_count > 0) {
    rtf_begin_paragraph(w, t.style, z);
    if (!has(w, RTF_FLAG_NO_TABS) && !table_rows(w, z)) put_line_tabs(w, z, &z->lines[0]);
  }
  if (t.style & RTF_STYLE_ITALIC) rtf_put_italic(w, 1);
  if (t.style & RTF_STYLE_BOLD) rtf_put_bold(w, 1, z->font_size);
  if (t.style & RTF_STYLE_UNDERLINE) rtf_put_underline(w, 1);
}

void toggle(TextPass &t, uint32_t bit) {
  const bool on = (t.style & bit) == 0;
  if (bit == RTF_STYLE_BOLD) rtf_put_bold(t.w, on, t.zone->font_size);
  else if (bit == RTF_STYLE_ITALIC) rtf_put_italic(t.w, on);
  else rtf_put_underline(t.w, on);
  t.style ^= bit;
}

// A line end follows the character at i, with only non-character words between, and it is not
// the stream's last word.
bool line_end_follows(const TextPass &t, int32_t i) {
  int32_t j = i + rtf_word_span(t.words, t.count, i);
  while (j < t.count) {
    const uint16_t w = t.words[j];
    if (w < RTF_WORD_CHAR_LIMIT || tagged(w, RTF_TAG_ZONE)) return false;
    if (w == RTF_WORD_LINE_END) return j != t.count - 1;
    const int span = rtf_word_span(t.words, t.count, j);
    if (span < 0) return false;
    j += span;
  }
  return false;
}

// Leader step: the dots of a leader run become one tab; true when the dot is replaced.
bool leader_dot(TextPass &t, RtfLine *l, int32_t position, const uint16_t *codes) {
  if (has(t.w, RTF_FLAG_PLAIN_FLOW) || l == nullptr || l->run_count == 0) return false;
  if (!rtf_is_dot_string(codes)) return false;
  for (int r = 0; r < l->run_count; ++r) {
    if (position < l->run_start[r] || position > l->run_end[r]) continue;
    if (l->run_last[r] != -1) {
      rtf_put(t.w, "\\tab ");
      l->run_last[r] = -1;
    }
    return true;
  }
  return false;
}

// A space between the dots of a leader run: the run is written as one tab.
bool inside_leader(const TextPass &t, int32_t position) {
  if (has(t.w, RTF_FLAG_PLAIN_FLOW)) return false;
  const RtfLine *l = current_line(t.zone);
  if (l == nullptr) return false;
  for (int r = 0; r < l->run_count; ++r) {
    if (position > l->run_start[r] && position < l->run_end[r]) return true;
  }
  return false;
}

void write_character(TextPass &t, int32_t i, int c) {
  t.hyphen = false;
  RtfZone *z = t.zone;
  RtfLine *l = current_line(z);
  uint16_t codes[RTF_CODES_MAX];
  const int n = rtf_read_codes(&t.w->services, c, codes);
  if (n > 0 && codes[n - 1] == '-' && line_end_follows(t, i) && z->cursor < z->line_count - 1) {
    rtf_put_character(t.w, z, c, 1);
    t.items++;
    t.hyphen = true;
    return;
  }
  if (!leader_dot(t, l, i, codes)) rtf_put_character(t.w, z, c, 0);
  t.last_space = 0;
  if (l != nullptr) l->written++;
  t.items++;
}

void line_end(TextPass &t) {
  LayoutRtfWriter *w = t.w;
  RtfZone *z = t.zone;
  RtfLine *l = current_line(z);
  if (l == nullptr) return;
  if (!(l->flags & RTF_LINE_HAS_TABS) && z->tab_separated && !has(w, RTF_FLAG_NO_TABS)) {
    rtf_put(w, "\\tab ");
  }
  // Note 6: a part of a stepped zone starts a paragraph of its own.
  const bool part_ends = z->cursor + 1 < z->line_count && (z->lines[z->cursor + 1].flags & RTF_LINE_PART_START);
  if ((l->flags & RTF_LINE_PARAGRAPH_END) || part_ends) {
    if (t.hyphen) rtf_put(w, "\\-");
    rtf_put(w, "\\par ");
    if (z->cursor < z->line_count - 1) {
      z->cursor++;
      rtf_begin_paragraph(w, t.style, z);
      z->cursor--;
    }
    t.items++;
    rtf_put(w, "\n");
  } else {
    if (!t.hyphen && !space_like(t.last_space)) {
      rtf_put(w, " ");
      t.last_space = RTF_WORD_SPACE;
    }
    if (has(w, RTF_FLAG_KEEP_LINES)) {
      if (t.hyphen) rtf_put(w, "-");
      rtf_put(w, "\\line ");
    } else if (t.hyphen) {
      rtf_put(w, "\\-");
    }
  }
  if (z->cursor < z->line_count) z->cursor++;
  RtfLine *next = current_line(z);
  if (!has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_NO_TABS)) put_line_tabs(w, z, next);
  next->written = next->leaders_written = 0;
}

// Note 4: a cell after the first of its row starts at its column's tab stop; the spaces
// between cells are not written.
void table_cell(TextPass &t, const uint16_t *payload) {
  if ((payload[0] & 0x7FFF) > 0) rtf_put(t.w, "\\tab ");
  t.last_space = RTF_WORD_SPACE;
}

void row_end(TextPass &t) {
  RtfZone *z = t.zone;
  rtf_put(t.w, "\\par\n");
  t.items++;
  t.last_space = RTF_WORD_SPACE;
  if (z->cursor < z->line_count) z->cursor++;
  if (z->cursor < z->line_count) {
    z->lines[z->cursor].written = z->lines[z->cursor].leaders_written = 0;
    put_row(t.w, z, z->cursor, false);
  }
}

void space_word(TextPass &t, uint16_t word) {
  const int n = tagged(word, RTF_TAG_SPACES) ? (word & 0xFF) : 1;
  if (!plain_space(t)) {
    if (word == RTF_WORD_SPACE) {
      t.items++;
      t.last_space = RTF_WORD_SPACE;
    }
    if (word == RTF_WORD_SPACE_LIKE) t.last_space = RTF_WORD_SPACE;
    return;
  }
  for (int k = 0; k < n; ++k) rtf_put(t.w, " ");
  if (word == RTF_WORD_SPACE) t.items++;
  else if (word != RTF_WORD_SPACE_LIKE) t.items += n;
  t.last_space = RTF_WORD_SPACE;
}

}  // namespace

extern "C" int rtf_snap_size(int s) {
  if (s < 4) return 4;
  if (s > 144) return 144;
  if (s < 28) return s;
  int best = kSnapSizes[0];
  for (int v : kSnapSizes) {
    if (v < s) best = v;
  }
  return best;
}

extern "C" void rtf_harmonise_sizes(RtfZone *zones) {
  int zone_total = 0;
  for (RtfZone *z = zones; z != nullptr; z = z->next) zone_total++;
  if (zone_total <= 1) return;
  int present[kSizeSlots + 1] = {}, lines[kSizeSlots + 1] = {}, counts[kSizeSlots + 1] = {};
  int map[kSizeSlots + 1] = {};
  for (RtfZone *z = zones; z != nullptr; z = z->next) {
    const int s = z->font_size;
    if (s < 0 || s >= kSizeSlots) continue;
    present[s] = s;
    lines[s] += z->line_count;
    counts[s] += 1;
  }
  std::memcpy(map, present, sizeof map);
  int top = -1, a = kSizeSlots;
  for (int s = 0; s < kSizeSlots; ++s) {
    if (counts[s] == 0) continue;
    if (s > top) top = s;
    if (s < a) a = s;
  }
  if (top < 0) return;
  // Notes: "stop" ends the merging; the map made so far is applied.
  [&] {
    if (a == top) return;
    int prev = -1;
    if (lines[a] <= counts[a]) {
      prev = a;
      a = next_present(counts, a);
      if (a >= top) return;
    }
    if (lines[a] <= counts[a]) {
      if (prev >= 0 && std::abs(prev - a) < 4) map[a] = map[prev];
      a = next_present(counts, a);
      if (a >= top) return;
    }
    if (lines[a] < lines[a + 1] / 4) {
      map[a] = a + 1;
      a = a + 1;
      if (a == top) return;
    }
    if (top - a <= 4) {
      for (int s = a; s <= top; ++s) {
        if (map[s] > 9) map[s] = a;
      }
    } else {
      // Runs of consecutive present sizes, cut into groups of up to four sizes.
      int s = a;
      while (s <= top) {
        if (counts[s] == 0) {
          ++s;
          continue;
        }
        int run_end = s;
        while (run_end + 1 <= top && counts[run_end + 1] > 0) ++run_end;
        for (int g = s; g <= run_end; g += 4) {
          for (int k = g; k <= run_end && k < g + 4; ++k) {
            if (map[k] > 9) map[k] = g;
          }
        }
        s = run_end + 1;
      }
    }
    int smallest = -1;
    for (int s = 0; s < kSizeSlots; ++s) {
      if (map[s] != 0) {
        smallest = s;
        break;
      }
    }
    if (smallest < 0) return;
    for (int j = smallest + 1; j < top - 1; ++j) {
      if (map[j] && map[j + 1] && map[j] < map[j + 1] && lines[j] < lines[j + 1] &&
          lines[j] >= lines[j + 1] / 3 && lines[j - 1] < lines[j]) {
        map[j] = map[j + 1];
        ++j;
      }
    }
  }();
  for (RtfZone *z = zones; z != nullptr; z = z->next) {
    if (z->font_size >= 0 && z->font_size < kSizeSlots) z->font_size = map[z->font_size];
  }
}

extern "C" void rtf_font_sizes(LayoutRtfWriter *w, RtfZone *zones) {
  for (RtfZone *z = zones; z != nullptr; z = z->next) z->font_size = zone_font_size(w, z);
  rtf_harmonise_sizes(zones);
}

// Where a zone's frame begins on the page: a text zone's at the left edge of its print.
static int frame_left(const RtfZone *z) {
  const int box = rtf_box_left(z);
  if (z->kind != RTF_ZONE_GRAPHIC && z->min_left < z->max_right && z->min_left > box) return z->min_left;
  return box;
}

// Note 6: the place of the part of a stepped zone that holds the current line: its print's
// left, the outline's right over its lines, its rows from its first line (the zone's top for
// the first part) to the next part's; nothing changes for a zone of one part.
static void part_place(const RtfZone *z, int *left, int *right, int *top, int *bottom, int *print_right) {
  if (z->parts <= 1 || z->lines == nullptr || z->line_count <= 0) return;
  const int cursor = z->cursor < 0 ? 0 : (z->cursor >= z->line_count ? z->line_count - 1 : z->cursor);
  int first = cursor, end = cursor + 1;
  while (first > 0 && !(z->lines[first].flags & RTF_LINE_PART_START)) --first;
  while (end < z->line_count && !(z->lines[end].flags & RTF_LINE_PART_START)) ++end;
  int print_left = 0x7FFF, far_right = -1, outline_right = -1, first_top = -1;
  for (int i = first; i < end; ++i) {
    const RtfLine *l = &z->lines[i];
    if (l->print_left >= l->print_right) continue;
    if (first_top < 0) first_top = l->print_top;
    if (l->print_left < print_left) print_left = l->print_left;
    if (l->print_right > far_right) far_right = l->print_right;
    int a = 0, b = 0;
    if (rtf_outline_span(z, (l->print_top + l->print_bottom) / 2, (l->print_left + l->print_right) / 2, &a, &b) &&
        b > outline_right)
      outline_right = b;
  }
  if (far_right < 0) return;
  *left = print_left;
  *right = outline_right > far_right ? outline_right : far_right;
  *print_right = far_right;
  if (first > 0) {
    // As far above its first line as the zone's top is above the zone's first line.
    const RtfLine *zone_first = &z->lines[0];
    int margin = zone_first->print_left < zone_first->print_right ? zone_first->print_top - rtf_box_top(z) : 0;
    if (margin < 0) margin = 0;
    if (first_top - margin > *top) *top = first_top - margin;
  }
  if (end < z->line_count && z->lines[end].print_left < z->lines[end].print_right && z->lines[end].print_top > *top)
    *bottom = z->lines[end].print_top;
}

extern "C" void rtf_begin_paragraph(LayoutRtfWriter *w, uint32_t, RtfZone *z) {
  const RtfLine *l = current_line(z);
  // A frame opens with \pard; without one the paragraph must too, or the tab stops, spacing
  // and justification of the paragraph before stay in force (note 7).
  if (has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_NO_FRAMES)) rtf_put(w, "\\pard ");
  rtf_put_font_size(w, z->font_size);
  int font_class = RTF_FONT_REGULAR;
  if (z->has_central && !z->has_greek && !z->has_cyrillic) font_class = RTF_FONT_CENTRAL;
  else if (z->has_greek && !z->has_central && !z->has_cyrillic) font_class = RTF_FONT_GREEK;
  else if (z->has_cyrillic && !z->has_central && !z->has_greek) font_class = RTF_FONT_CYRILLIC;
  const bool fixed = l != nullptr && rtf_line_pitch(l) == 1 && !has(w, RTF_FLAG_PLAIN_FLOW);
  rtf_put_font(w, font_class, fixed);
  z->current_font = font_class;
  if (!has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_NO_FRAMES)) {
    // Note 3.
    int left = frame_left(z);
    int right = rtf_box_left(z) + box_width(z);
    int top = rtf_box_top(z), bottom = rtf_box_bottom(z);
    int print_right = z->min_left < z->max_right ? z->max_right : right;
    part_place(z, &left, &right, &top, &bottom, &print_right);  // note 6
    int width = z->kind == RTF_ZONE_GRAPHIC ? 0 : to_twips(w, right > left ? right - left : box_width(z));
    // Room for the document's face: a tenth and a quarter inch more, so that a line set a
    // little wider than on the page does not wrap (rtf_put_frame keeps it on the paper).
    if (width != 0 && !table_rows(w, z)) {
      const int print = print_right > left ? to_twips(w, print_right - left) : width;  // its lines' own width
      // Only justified paragraphs, which flow and fill their frame, keep a gap: a line kept as
      // it stands (a title, a field, a line of a ragged zone) would wrap in it where the face
      // sets it wider than the page did.
      const bool gap = z->justified && !has(w, RTF_FLAG_KEEP_LINES);
      width += width / 10 + 360;
      // ... but never over a zone beside it right of its print: a frame is opaque; and a gap
      // before it, or justified lines of two columns run into each other.
      for (const RtfZone *o = w->zones; o != nullptr; o = o->next) {
        if (o == z || frame_left(o) < print_right || rtf_box_top(o) >= bottom || rtf_box_bottom(o) <= top)
          continue;
        const int room = to_twips(w, frame_left(o) - left);
        if (room >= width || room <= 0) continue;
        width = gap ? std::max(room - kFrameGapTwips, std::min(print, room)) : room;
      }
    }
    rtf_put_frame(w, to_twips(w, left), to_twips(w, top), width);
    put_char_scale(w, z, fixed);
  }
  if (table_rows(w, z)) {
    put_row(w, z, z->cursor, true);
    return;
  }
  if (!has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_KEEP_LINES) && z->justified) rtf_put(w, "\\qj ");
}

extern "C" void rtf_write_pictures(LayoutRtfWriter *w, const uint16_t *words, int32_t count,
                                   RtfZone *zones) {
  RtfZone *z = nullptr;
  for (int32_t i = 0; i < count;) {
    const int span = rtf_word_span(words, count, i);
    if (span < 0) break;
    if (tagged(words[i], RTF_TAG_ZONE)) {
      z = z == nullptr ? zones : z->next;
      if (z == nullptr) break;
      z->cursor = 0;
      z->lines[0].written = z->lines[0].leaders_written = 0;
      if (z->kind == RTF_ZONE_GRAPHIC) {
        z->font_size = kGraphicSize;
        rtf_begin_paragraph(w, 0, z);
        rtf_put_picture(w, z);
      }
    }
    i += span;
  }
}

extern "C" void rtf_write_text(LayoutRtfWriter *w, const uint16_t *words, int32_t count,
                               RtfZone *zones, int32_t *items) {
  TextPass t{w, words, count};
  for (int32_t i = 0; i < count;) {
    const uint16_t word = words[i];
    const int span = rtf_word_span(words, count, i);
    if (span < 0) break;
    if (tagged(word, RTF_TAG_ZONE)) {
      start_zone(t, zones);
      if (t.zone == nullptr) break;
    } else if (t.zone == nullptr || t.skip_zone) {
      // before the first zone, or inside a graphic zone written as a picture
    } else if (word < RTF_WORD_CHAR_LIMIT) {
      write_character(t, i, word);
    } else if (word == RTF_WORD_UNDERLINE) {
      toggle(t, RTF_STYLE_UNDERLINE);
    } else if (word == RTF_WORD_BOLD) {
      toggle(t, RTF_STYLE_BOLD);
    } else if (word == RTF_WORD_ITALIC) {
      toggle(t, RTF_STYLE_ITALIC);
    } else if (word == RTF_WORD_LARGE_BOLD) {
      if (t.large_bold) rtf_put_bold(w, 0, t.zone->font_size);
      else rtf_put_bold(w, 1, t.zone->font_size + 2);
      t.large_bold = !t.large_bold;
    } else if (word == RTF_WORD_REJECT) {
      const char reject = static_cast<char>(w->reject_byte);
      w->write(w->output, &reject, 1);
      w->bytes_written += 1;
      t.items++;
    } else if (space_like(word) && word != RTF_WORD_BLANK) {
      if (!inside_leader(t, i)) space_word(t, word);
    } else if (word == RTF_WORD_LINE_END) {
      if (table_rows(w, t.zone)) row_end(t);
      else line_end(t);
    } else if (word == RTF_WORD_CELL && table_rows(w, t.zone)) {
      table_cell(t, words + i + 1);
    } else if (word == RTF_WORD_CELL_LINE_END && table_rows(w, t.zone)) {
      t.last_space = RTF_WORD_SPACE;
    }
    t.previous = word;
    i += span;
  }
  if (has(w, RTF_FLAG_NO_FRAMES | RTF_FLAG_PLAIN_FLOW)) rtf_put(w, "\\par ");
  close_styles(t);
  if (items != nullptr) *items += t.items;
}
