/*
 * page_pipeline.cpp: recognition of a page zone by zone.
 *
 *   Page:     page_recognize, page_run_begin, page_run_end
 *   Zone:     zone_recognize, zone_postpass, zone_finish, zone_split_shared_members
 *   Lines:    line_spacing_estimate
 *   (line images: line_images.cpp; small print: small_print.cpp; words: word_gaps.cpp)
 *
 * Notes (numbered across page_pipeline.cpp and the files beside it; page_pipeline_tools.h holds
 * the helpers they share)
 *  1. A zone's lines form one chain (a table zone: one chain per cell). The pipeline walks every
 *     chain through records in use and for at most as many steps as the line store has records,
 *     so a damaged chain ends the walk. Record addresses are taken again after every step that
 *     may add records to a store (a store may move when it grows).
 *  2. Members that may belong to two lines (the shared-count byte set by line building) are first
 *     recognised alone. One character recognised well enough keeps the member whole; otherwise
 *     the member is cut at the middle of its height and its lower half joins the next line.
 *  4. During recognition a line's first-member field holds its first character and the
 *     characters are chained through their next-character links; the word pass then cuts that
 *     chain into words and the field holds the line's first word.
 *  6. Line spacing: the lines of a chain are grouped by similar height; each group's spacing is
 *     the period that best fits the distances between its lines' middles, in units of c = a
 *     32nd of the group's height (at least 1).
 *  8. A zone that fails (its outline, measurement, segmentation, recognition, words or spacing)
 *     is reported by the step that failed and loses what it had made: its lines (or cells) and
 *     the words and characters added since it began, so the code stream reaches every record
 *     that is left. The page goes on with the next zone; only a cancelled run ends it early.
 * 24. A comma's head. Light print loses a comma's thin tail, and what is left reads as a full
 *     stop. The head keeps the tail's root: it leans, its lowest row of ink standing to the right
 *     of its top row (by a pixel or two at 300 dpi), where a full stop is as round at the bottom
 *     as at the top. Every small character placed from a zone of such print (CHAR_FLAG_LIGHT)
 *     whose lowest piece of ink (the rows below its last white row) leans so, by a pixel at
 *     least and a fifth of that piece's height at least, is marked CHAR_FLAG_LEANS (a piece of
 *     LEAN_ROWS_LEAST rows at least; a page enlarged twice from a low resolution
 *     (zone_pixels_doubled: thresholded print, and broken print of broad stems, a 150-dpi page
 *     enlarged) is left out, its pixels doubled: a full stop of 120 or 150 dpi leans there as
 *     often as a comma's head does, "identifier. In" read "identifier, in"), and the line
 *     passes read such a "." ending a word as a comma and such a ":" as a semicolon, whose lower
 *     dot is a comma's head (line_end_marks.cpp note 10). On the light scans' 87 commas and 140
 *     full stops that read as one of the two, 70 commas lean and no full stop does; of their 8
 *     semicolons and 7 colons read ":", 3 semicolons lean and no colon does.
 *     A semicolon's head may keep less of its root: its lowest row lies half a pixel right of its
 *     top row (a row of four pixels over one of three set a column in), where a colon's round
 *     dot leans as often left as right. A ":" of such print at 300 dpi or more whose lower dot,
 *     four rows tall at least, leans by half a pixel (image_ink_leans_half) is marked
 *     CHAR_FLAG_LEANS too: on the light scans 4 of 5 such semicolons lean so and none of 12
 *     colons (words 95.66 to 95.69 %). At 200 dpi (and on a 200-dpi page taken for 300 dpi) a
 *     colon's dot of three rows leaned so as well.
 */
#include "engine/interface/page_pipeline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/interface/char_text.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/language_select.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/zone_measure.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/pitch.h"
#include "engine/layout/run_params.h"
#include "engine/layout/zone_segment.h"
#include "engine/recognition/line_scale.h"
#include "engine/recognition/micr_line.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/shape_base.h"
#include "imaging/components.h"
#include "imaging/shear.h"
#include "engine/interface/page_pipeline_tools.h"

using namespace page_pipeline_tools;

namespace {

// Note 20: a gap of thresholded print at most this many pixels above its line's word-gap threshold
// is settled by the dictionary: print read with the thresholded shapes (its characters' boxes on
// the page doubled from 101 to 124 dpi), and broken print (read at its own size on a page doubled
// from about 150 dpi).
constexpr int kThresholdedDoubtfulSpace = 1;

constexpr int kBrokenDoubtfulSpace = 3;

// Note 23: a gap of other proportional print at 200 dpi or more at most this many pixels above
// its line's threshold joins the words on its sides where the dictionary holds them joined.
constexpr int kPlainDoubtfulSpace = 3;
constexpr int kPlainDoubtfulResolution = 200;

// Note 24: the least resolution at which a colon's lower dot leaning half a pixel is a semicolon's
// head (at 200 dpi a colon's dot leans so as often).
constexpr int kHalfLeanResolution = 300;

// The first `keep` records of a store stay (in chain order); the later ones are released.
void pool_keep_first(RecordPool *pool, int keep) {
  int n = pool_first(pool);
  for (int i = 0; i < keep && n != -1; ++i) n = pool_next(pool, n);
  while (n != -1) {
    const int next = pool_next(pool, n);
    pool_unlink(pool, n);
    n = next;
  }
}

bool progress(PipelineRun *run, int done) {
  ProgressCallback p = params_of(run)->progress;
  return p == nullptr || p(1, done, run->total) >= 0;
}

// Takes a line out of its chain and releases it with the given members.
void chain_remove_line(PipelineRun *run, const Chain &c, int line, Work<int16_t> &members) {
  const TextLine l = *rec<TextLine>(run->lines, line);
  int prev = -1, steps = steps_of(run->lines);
  for (int x = chain_first(run, c); x != -1 && x != line && steps-- > 0 && live(run->lines, x);
       x = rec<TextLine>(run->lines, x)->next_line)
    prev = x;
  if (prev != -1) {
    rec<TextLine>(run->lines, prev)->next_line = l.next_line;
  } else if (c.cell) {
    rec<LayoutBlock>(run->cells, c.owner)->first_line = l.next_line;
  } else {
    rec<ZoneRecord>(run->zones, c.owner)->first_line = l.next_line;
  }
  if (live(run->lines, l.next_line)) rec<TextLine>(run->lines, l.next_line)->prev_line = static_cast<int16_t>(prev);
  if (c.cell) {
    LayoutBlock *b = rec<LayoutBlock>(run->cells, c.owner);
    if (b->last_line == line) b->last_line = static_cast<int16_t>(prev);
    b->line_count = static_cast<int16_t>(std::max(0, b->line_count - 1));
  } else {
    ZoneRecord *z = rec<ZoneRecord>(run->zones, c.owner);
    z->line_count = static_cast<int16_t>(std::max(0, z->line_count - 1));
  }
  for (int i = 0; i < members.size(); ++i)
    if (live(run->members, members[i])) pool_unlink(run->members, members[i]);
  pool_unlink(run->lines, line);
}

bool two_line_flag(RecordPool *members, int m) { return rec<AreaComponent>(members, m)->shared_count != 0; }

// Recognises member m alone; *keep is set when it gives one character recognised well enough.
int two_line_trial(PipelineRun *run, int m, int grey_mode, bool *keep) {
  const AreaComponent a = *rec<AreaComponent>(run->members, m);
  const int16_t list[1] = {static_cast<int16_t>(m)};
  const LinePiece piece{a.left, a.right, a.top, a.bottom, list, 1, 1, static_cast<uint8_t>(a.colour != 0)};
  const int before = pool_last(run->characters);
  PieceImage im{};
  const int r = zone_cut_line_images(run, &piece, grey_mode, &im);
  if (r != 0) return r;
  int count = 0;
  int32_t confidence = 255;
  for (int c = before == -1 ? pool_first(run->characters) : pool_next(run->characters, before); c != -1;) {
    const CharResult *cr = rec<CharResult>(run->characters, c);
    const int next = cr->next;
    if (count++ == 0) {
      if (alternative_path(run)) {
        confidence = cr->asian_count > 0 ? cr->asian_confidence[0] : 255;
      } else if (cr->shape >= 0 && shape_get_confidence(params_of(run)->shape_base, cr->shape, &confidence) != 0) {
        confidence = 255;
      }
    }
    pool_unlink(run->characters, c);
    c = next;
  }
  *keep = count == 1 && confidence <= TWO_LINE_CONFIDENCE;
  return 0;
}

// Cuts member m at the middle of its height; the lower half joins line `next`.
int two_line_split(PipelineRun *run, int m, int next, int skew) {
  const int n = pool_take(run->members, POOL_APPEND);
  if (n < 0) return fail(PIPE_ERR_RECORD);
  AreaComponent *upper = rec<AreaComponent>(run->members, m);
  AreaComponent *lower = rec<AreaComponent>(run->members, n);
  const int16_t prev = lower->prev, after = lower->next;
  *lower = *upper;
  lower->prev = prev;
  lower->next = after;
  const int16_t middle = static_cast<int16_t>((upper->top + upper->bottom) / 2);
  upper->bottom = middle;
  upper->shared_count = 0;
  lower->top = middle;
  lower->shared_count = 0;
  lower->owner = -1;
  lower->next_member = -1;
  const int16_t shift = static_cast<int16_t>(mul_div512(skew, (lower->left + lower->right) / 2));
  lower->top = static_cast<int16_t>(lower->top + shift);
  lower->bottom = static_cast<int16_t>(lower->bottom + shift);
  line_insert_member(run->lines, run->members, next, n);
  lower = rec<AreaComponent>(run->members, n);
  lower->top = static_cast<int16_t>(lower->top - shift);
  lower->bottom = static_cast<int16_t>(lower->bottom - shift);
  return 0;
}

}  // namespace

namespace {

// Note 24: the lean of the lowest piece of ink in the box, its lowest row's mean column less its
// top row's, as *lean over *unit; false for a box too large or a piece too short.
bool ink_lean(const ImageRecord *image, int left, int top, int right, int bottom, int *lean, int *unit, int *rows) {
  if (image == nullptr || image->rows == nullptr) return false;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min({right, static_cast<int>(image->width), 8 * static_cast<int>(image->stride)});
  bottom = std::min(bottom, static_cast<int>(image->height));
  if (right <= left || bottom <= top || right - left > LEAN_BOX_MOST || bottom - top > LEAN_BOX_MOST) return false;
  // The first and last rows of the lowest run of rows holding ink (a colon's lower dot): their
  // ink's columns summed and counted.
  int first = -1, last = -1, first_sum = 0, first_count = 0, last_sum = 0, last_count = 0;
  for (int y = top; y < bottom; ++y) {
    const unsigned char *row = image->rows + static_cast<size_t>(y) * image->stride;
    int sum = 0, count = 0;
    for (int x = left; x < right; ++x)
      if (((row[x >> 3] >> (7 - (x & 7))) & 1) != 0) sum += x, ++count;
    if (count == 0) continue;
    if (last != y - 1) first = y, first_sum = sum, first_count = count;
    last = y, last_sum = sum, last_count = count;
  }
  if (first < 0 || last - first + 1 < LEAN_ROWS_LEAST) return false;
  // The lowest row's mean column less the top row's, times both counts.
  *lean = last_sum * first_count - first_sum * last_count;
  *unit = first_count * last_count;
  *rows = last - first + 1;
  return true;
}

}  // namespace

extern "C" int image_ink_leans(const ImageRecord *image, int left, int top, int right, int bottom) {
  int lean = 0, unit = 0, rows = 0;
  if (!ink_lean(image, left, top, right, bottom, &lean, &unit, &rows)) return 0;
  return lean >= unit && 5 * lean >= rows * unit ? 1 : 0;
}

extern "C" int image_ink_leans_half(const ImageRecord *image, int left, int top, int right, int bottom) {
  int lean = 0, unit = 0, rows = 0;
  if (!ink_lean(image, left, top, right, bottom, &lean, &unit, &rows)) return 0;
  return rows >= LEAN_HALF_ROWS_LEAST && 2 * lean >= unit ? 1 : 0;
}

namespace {

// Places the characters from `first` on: page coordinates, line, gap, flags, text.
void place_characters(PipelineRun *run, int first, const PieceImage &im, const LinePiece &piece, int line,
                      bool first_piece, int previous_right, int *last_char) {
  ShapeBase *base = params_of(run)->shape_base;
  const int f = im.factor;
  bool first_of_piece = true;
  for (int c = first; c != -1;) {
    CharResult *cr = rec<CharResult>(run->characters, c);
    cr->left = static_cast<int16_t>(im.x_base + cr->left * f);
    cr->right = static_cast<int16_t>(im.x_base + cr->right * f);
    cr->top = static_cast<int16_t>(im.top + cr->top * f);
    cr->bottom = static_cast<int16_t>(im.top + cr->bottom * f);
    cr->word = static_cast<int16_t>(line);
    if (first_of_piece) cr->gap = static_cast<int16_t>(first_piece ? 0 : cr->left - previous_right);
    else cr->gap = static_cast<int16_t>(cr->gap * f);
    if (piece.two_line) cr->flags |= CHAR_FLAG_TWO_LINE;
    if (piece.inverse) cr->flags |= CHAR_FLAG_INVERSE;
    if (zone_hairlines_lost(run->light_print, run->rough_edges, run->broken_print) != 0) {
      cr->flags |= CHAR_FLAG_LIGHT;
      // Note 24: the ink of a comma's head leans; a stop's does not, unless its pixels are doubled.
      if (!piece.inverse && zone_pixels_doubled(run->page->resolution, run->broken_print) == 0 &&
          image_ink_leans(run->page, cr->left, cr->top, cr->right, cr->bottom) != 0)
        cr->flags |= CHAR_FLAG_LEANS;
    }
    if (!alternative_path(run) && cr->shape >= 0) {
      uint16_t text[CHAR_TEXT_SLOTS] = {};
      if (shape_get_codes(base, cr->shape, text, CHAR_TEXT_SLOTS) == 0) {
        text[CHAR_TEXT_SLOTS - 1] = 0;
        // A magnetic-ink line holds its font's codes only; anything else is rejected.
        if (!micr_text_allowed(micr_font_of_type(params_of(run)->font_type), text)) {
          text[0] = CODE_REJECTED;
          text[1] = 0;
        }
        std::memcpy(cr->text, text, sizeof text);
      }
      if (f == 2) shape_set_scale(base, cr->shape, cr->right - cr->left);
    }
    // Note 24: a colon's lower dot at 300 dpi that leans by half a pixel is a semicolon's head.
    if ((cr->flags & (CHAR_FLAG_LIGHT | CHAR_FLAG_LEANS)) == CHAR_FLAG_LIGHT && cr->text[0] == ':' &&
        cr->text[1] == 0 && !piece.inverse && run->page->resolution >= kHalfLeanResolution &&
        zone_pixels_doubled(run->page->resolution, run->broken_print) == 0 &&
        image_ink_leans_half(run->page, cr->left, cr->top, cr->right, cr->bottom) != 0)
      cr->flags |= CHAR_FLAG_LEANS;
    cr->next_char = -1;
    if (*last_char == -1) rec<TextLine>(run->lines, line)->first_member = static_cast<int16_t>(c);
    else rec<CharResult>(run->characters, *last_char)->next_char = static_cast<int16_t>(c);
    *last_char = c;
    first_of_piece = false;
    c = cr->next;
  }
}

// Pieces of one line cut out, recognised and placed, underlines marked: 0, -1 failure, -2 when
// the outside library of the alternative path was cancelled.
int recognise_line_pieces(PipelineRun *run, int line, int grey_mode, Work<int16_t> &members) {
  const MemCallbacks *ops = ops_of(run);
  const int n = members.size();
  Work<int16_t> piece_of(ops), piece_members(ops);
  Work<uint8_t> two_line(ops), inverse(ops);
  if (!piece_of.resize(n, 0) || !two_line.resize(n, 0) || !inverse.resize(n, 0)) return fail(PIPE_ERR_RECORD);
  const int pieces =
      line_group_pieces(run->members, members.data(), n, piece_of.data(), two_line.data(), inverse.data());
  rec<TextLine>(run->lines, line)->first_member = -1;
  int last_char = -1, previous_right = 0;
  bool first_piece = true;
  for (int p = 0; p < pieces; ++p) {
    piece_members.resize(0, 0);
    LinePiece piece{INT16_MAX, 0, INT16_MAX, 0, nullptr, 0, two_line[p], inverse[p]};
    for (int i = 0; i < n; ++i) {
      if (piece_of[i] != p) continue;
      if (!piece_members.push(members[i])) return fail(PIPE_ERR_RECORD);
      const AreaComponent *a = rec<AreaComponent>(run->members, members[i]);
      piece.left = std::min(piece.left, a->left);
      piece.right = std::max(piece.right, a->right);
      piece.top = std::min(piece.top, a->top);
      piece.bottom = std::max(piece.bottom, a->bottom);
    }
    piece.members = piece_members.data();
    piece.count = piece_members.size();
    if (piece.count == 0 || piece.right <= piece.left || piece.bottom <= piece.top) continue;
    const int before = pool_last(run->characters);
    PieceImage im{};
    const int r = zone_cut_line_images(run, &piece, grey_mode, &im);
    if (r < 0) return -1;
    if (r > 0) return -2;
    const int first = before == -1 ? pool_first(run->characters) : pool_next(run->characters, before);
    place_characters(run, first, im, piece, line, first_piece, previous_right, &last_char);
    previous_right = piece.right;
    first_piece = false;
  }
  // Underlined members mark the characters above them.
  for (int i = 0; i < n; ++i) {
    const AreaComponent *a = rec<AreaComponent>(run->members, members[i]);
    if (a->component_class != COMPONENT_UNDERLINED) continue;
    for_each_char(run->lines, run->characters, line, [&](int c) {
      CharResult *cr = rec<CharResult>(run->characters, c);
      if (cr->left < a->right && a->left < cr->right) cr->flags |= CHAR_FLAG_UNDERLINED;
    });
  }
  return 0;
}

int group_mean_height(RecordPool *lines, const int16_t *group, int count) {
  int64_t weighted = 0, weights = 0, plain = 0;
  for (int i = 0; i < count; ++i) {
    const TextLine *l = rec<TextLine>(lines, group[i]);
    weighted += static_cast<int64_t>(l->typical_height) * l->member_count;
    weights += l->member_count;
    plain += l->typical_height;
  }
  if (count == 0) return 0;
  return static_cast<int>(weights > 0 ? weighted / weights : plain / count);
}

}  // namespace

extern "C" int zone_split_shared_members(PipelineRun *run, int zone, int grey_mode) {
  if (run == nullptr || !live(run->zones, zone) || run->members == nullptr) return -1;
  const int skew = rec<ZoneRecord>(run->zones, zone)->skew;
  return for_each_chain(run, zone, [&](const Chain &c) {
    Work<int16_t> lines(ops_of(run));
    if (!chain_lines(run, c, lines)) return fail(PIPE_ERR_RECORD);
    for (int i = 0; i < lines.size(); ++i) {
      Work<int16_t> members(ops_of(run));
      if (!line_members(run, lines[i], members)) return fail(PIPE_ERR_RECORD);
      const bool last = i + 1 == lines.size();
      for (int k = 0; k < members.size(); ++k) {
        const int m = members[k];
        if (!two_line_flag(run->members, m)) continue;
        if (last) {
          rec<AreaComponent>(run->members, m)->shared_count = 0;
          continue;
        }
        bool keep = false;
        const int r = two_line_trial(run, m, grey_mode, &keep);
        if (r != 0) return r;
        if (!keep && two_line_split(run, m, lines[i + 1], skew) != 0) return -1;
      }
    }
    return 0;
  });
}

namespace {

// The zone's lines are read with `set` in place of the script's data while this lives.
class ThresholdedShapes {
 public:
  ThresholdedShapes(RecognitionParams *params, OcrData *set) : params_(params), own_(params->ocr_data) {
    if (set == nullptr || set == own_ || ocrdata_lock(set) != 0) return;
    set_ = set;
    params_->ocr_data = set;
    params_->thresholded = 1;
  }
  ~ThresholdedShapes() {
    if (set_ == nullptr) return;
    params_->ocr_data = own_;
    params_->thresholded = 0;
    ocrdata_unlock(set_);
  }
  bool active() const { return set_ != nullptr; }
  ThresholdedShapes(const ThresholdedShapes &) = delete;
  ThresholdedShapes &operator=(const ThresholdedShapes &) = delete;

 private:
  RecognitionParams *params_;
  OcrData *own_;
  OcrData *set_ = nullptr;
};

}  // namespace

int zone_recognize(PipelineRun *run, int zone) {
  if (run == nullptr || !live(run->zones, zone) || run->members == nullptr) return -1;
  const MemCallbacks *ops = ops_of(run);
  const ImageRecord *page = run->page;
  int32_t span = 0, count = 0;
  if (zone_measure_masked(ops, page->rows, run->cleaned->rows, page->stride, page->height,
                          rec<ZoneRecord>(run->zones, zone), run->edges, &span, &count) != 0)
    return fail(PIPE_ERR_MEASURE);
  const int grey_mode = static_cast<int64_t>(span) < 170LL * count ? 3 : 0;
  if (line_split_rule_members(run->context, page->rows, page->stride, rec<ZoneRecord>(run->zones, zone), run->cells,
                              run->lines, run->members) != 0)
    return fail(PIPE_ERR_RULES);
  // Magnetic-ink lines keep their drawn size and stroke: growing their ink joins the symbols.
  const bool micr = micr_font_of_type(params_of(run)->font_type) != MICR_NONE;
  run->small_print = 0;
  run->rough_edges = ZONE_GROW_NONE;
  run->broken_print = 0;
  run->light_print = 0;
  run->speckled = micr ? 0 : zone_speckled(page, rec<ZoneRecord>(run->zones, zone));
  if (!micr) {
    ZoneRunCounts m;
    zone_run_counts(page, rec<ZoneRecord>(run->zones, zone), run->speckled, &m);
    const int core = zone_core_height(run, zone);
    run->small_print = zone_small_print(core, m.gaps[0] + m.gaps[1], m.narrow[0] + m.narrow[1]);
    run->rough_edges = zone_growth_at(run->small_print, core, run->page->resolution, &m);
    // Below 200 dpi nearly all print is small and smooth, and a second reading of its words would
    // cost as much as the first for a few letters; the program enlarges such pages before they
    // come here.
    if (run->rough_edges == ZONE_GROW_SMOOTH_THIN && run->page->resolution < 200) run->rough_edges = ZONE_GROW_NONE;
    // Print that lost its hairlines, near the small-print sizes, takes the small-print search at its
    // own size (small_print.cpp note 18).
    if (run->small_print == 0 && run->rough_edges == ZONE_GROW_NONE) run->broken_print = zone_broken_print(core, &m);
    if (run->broken_print != 0 && zone_broken_stems(&m) != 0) run->broken_print |= RECOGNISE_BROKEN_STEMS;
    run->light_print = zone_light_print(run->small_print, core, &m);
  }
  // Print thresholded at a low resolution reads with the shapes of such print, small print with
  // its words read again from other images and the rest with the small-print search
  // (small_print.cpp note 19).
  ThresholdedShapes shapes(params_of(run), !micr && zone_thresholded_print(run->page->resolution) != 0
                                               ? thresholded_ocr_data()
                                               : nullptr);
  if (shapes.active()) zone_thresholded_reading(run->small_print, &run->rough_edges, &run->broken_print);
  int r = zone_split_shared_members(run, zone, grey_mode);
  if (r != 0) return r;
  const int zone_top = rec<ZoneRecord>(run->zones, zone)->top;
  const int skew = rec<ZoneRecord>(run->zones, zone)->skew;
  r = for_each_chain(run, zone, [&](const Chain &c) {
    Work<int16_t> lines(ops);
    if (!chain_lines(run, c, lines)) return fail(PIPE_ERR_RECORD);
    for (int i = 0; i < lines.size(); ++i) {
      const int line = lines[i];
      Work<int16_t> members(ops);
      if (!line_members(run, line, members)) return fail(PIPE_ERR_RECORD);
      const int got = recognise_line_pieces(run, line, grey_mode, members);
      if (got == -2) return 1;
      if (got < 0) return -1;
      const int bottom = rec<TextLine>(run->lines, line)->bottom;
      if (line_measure_characters(run->lines, run->characters, line, skew) == 0)
        chain_remove_line(run, c, line, members);
      if (!progress(run, run->done + bottom - zone_top)) return 1;
    }
    return 0;
  });
  if (r != 0) return r;
  const ZoneRecord *z = rec<ZoneRecord>(run->zones, zone);
  run->done += z->bottom - z->top;
  return progress(run, run->done) ? 0 : 1;
}

int zone_postpass(PipelineRun *run, int zone) {
  if (run == nullptr || !live(run->zones, zone) || run->words == nullptr) return -1;
  const RecognitionParams *params = params_of(run);
  const int p = params->pitch_value;
  const int d_given = p > 0 ? run->page->resolution / p : 0;
  const MicrFont micr = micr_font_of_type(params->font_type);
  return for_each_chain(run, zone, [&](const Chain &c) {
    Work<int16_t> lines(ops_of(run));
    if (!chain_lines(run, c, lines)) return fail(PIPE_ERR_RECORD);
    for (int i = 0; i < lines.size(); ++i) {
      const int line = lines[i];
      bool fixed = false;
      int d = d_given;
      const int measured = rec<TextLine>(run->lines, line)->pitch;
      if (micr != MICR_NONE && p == 0) {
        // Magnetic-ink print has one pitch: the font's own.
        fixed = true;
        d = micr_pitch(micr, run->page->resolution);
      } else if (params->pitch_kind == PITCH_KIND_FIXED) {
        fixed = true;
        if (p == 0) {
          if (measured > 0) {
            d = measured;
          } else if (line_estimate_pitch(run, line, &d) < 0) {
            return -1;
          }
        }
      } else if (params->pitch_kind != PITCH_KIND_PROPORTIONAL) {
        if (measured > 0) {
          fixed = true;
          d = measured;
        } else {
          int estimate = 0;
          const int r = line_estimate_pitch(run, line, &estimate);
          if (r < 0) return -1;
          fixed = r == 0;
          d = estimate;
        }
      }
      int threshold, letter_gap = 0;
      TextLine *l = rec<TextLine>(run->lines, line);
      if (fixed) {
        l->pitch = static_cast<int16_t>(d);
        threshold = 3 * d / 4;
      } else {
        l->pitch = 0;
        threshold = std::max(0, run->small_print != 0 ? small_print_gap_threshold(run->lines, run->characters, line)
                                                       : line_gap_threshold(run->lines, run->characters, line));
        letter_gap = line_letter_gap(run->lines, run->characters, line, run->small_print);
      }
      rec<TextLine>(run->lines, line)->word_gap = static_cast<int16_t>(threshold);
      // Note 20: the doubtful word spaces of thresholded print (read with its own shapes, or as
      // broken print) are settled by the dictionary; note 23: those of other print only join
      // where it holds the joined word.
      const bool thresholded = zone_thresholded_print(run->page->resolution) != 0;
      const bool plain = !thresholded && run->broken_print == 0;
      const int doubtful = fixed || micr != MICR_NONE                    ? 0
                           : thresholded                                 ? kThresholdedDoubtfulSpace
                           : !plain                                      ? kBrokenDoubtfulSpace
                           : run->page->resolution >= kPlainDoubtfulResolution ? kPlainDoubtfulSpace
                                                                         : 0;
      // Note 22: a word's capital split off by its own shape, and an elision split at its
      // apostrophe, are joined where the dictionary holds the joined word.
      const bool capitals = !fixed && micr == MICR_NONE;
      if (line_build_words(run, line, threshold, letter_gap, doubtful, plain, capitals) != 0) return -1;
    }
    return 0;
  });
}

void line_spacing_estimate(RecordPool *lines, const int16_t *group, int count) {
  if (lines == nullptr || group == nullptr || count <= 0) return;
  const int b = std::max(16, group_mean_height(lines, group, count));
  const int c = (b + 31) / 32, m = b / c;
  auto set_all = [&](int spacing) {
    const int16_t v = static_cast<int16_t>(std::min(spacing, 32767));
    for (int i = 0; i < count; ++i) rec<TextLine>(lines, group[i])->spacing = v;
  };
  if (count == 1) {
    set_all(2 * b);
    return;
  }
  int64_t histogram[200] = {};
  int64_t total = 0;
  for (int i = 0; i + 1 < count; ++i) {
    const TextLine *a = rec<TextLine>(lines, group[i]), *n = rec<TextLine>(lines, group[i + 1]);
    const int k = (n->middle - a->middle) / (2 * c);
    if (n->middle - a->middle < 0 || k >= 200) continue;
    const int v = std::min(a->member_count, n->member_count);
    histogram[k] += v;
    total += v;
  }
  int64_t best = -1;
  int candidate = m;
  for (int i = 0; i < 7; ++i) {
    const int p = m - 6 + 2 * i;
    if (p <= 0) continue;
    int64_t score = 0;
    for (int k = 0; k < 200; ++k)
      if ((p / 4 + 2 * k) % p < p / 2) score += histogram[k];
    if (score > best) {
      best = score;
      candidate = p;
    }
  }
  const int g = best > total - total / 8 ? candidate : m;
  int64_t classes[20] = {}, cumulative[20] = {};
  for (int k = 0; k < 200; ++k) {
    const int j = (g / 2 + 2 * k) / g;
    if (j < 20) classes[j] += histogram[k];
  }
  for (int j = 0; j < 20; ++j) cumulative[j] = classes[j] + (j > 0 ? cumulative[j - 1] : 0);
  int l;
  if (cumulative[4] < cumulative[19] / 4) {
    l = 2 * g;
  } else {
    const int64_t t = classes[2] / 2 + classes[3] / 3 + classes[4] / 4;
    if (2 * (t / 4) < classes[2]) l = 2 * g;
    else if (3 * (t / 4) < classes[3]) l = 3 * g;
    else l = 4 * g;
  }
  set_all(l * c);
}

int zone_finish(PipelineRun *run, int zone) {
  if (run == nullptr || !live(run->zones, zone)) return -1;
  return for_each_chain(run, zone, [&](const Chain &c) {
    Work<int16_t> lines(ops_of(run));
    if (!chain_lines(run, c, lines)) return fail(PIPE_ERR_RECORD);
    for (int i = 0; i < lines.size();) {
      int j = i + 1;
      while (j < lines.size()) {
        const int b = group_mean_height(run->lines, lines.data() + i, j - i);
        const TextLine *n = rec<TextLine>(run->lines, lines[j]), *p = rec<TextLine>(run->lines, lines[j - 1]);
        const int d = n->typical_height;
        if (!(2 * d >= b && 2 * b >= d && n->middle - p->middle <= 4 * b)) break;
        ++j;
      }
      line_spacing_estimate(run->lines, lines.data() + i, j - i);
      i = j;
    }
    return 0;
  });
}

int page_run_begin(PipelineRun *run, int16_t *first) {
  if (run == nullptr || first == nullptr) return -1;
  *first = -1;
  if (!progress(run, 0)) return 1;
  if (run->zones == nullptr || run->edges == nullptr || run->cells == nullptr || run->lines == nullptr) return -1;
  const MemCallbacks *ops = ops_of(run);
  run->words = pool_create(ops, WORD_STORE_GROWTH, sizeof(WordRecord));
  run->characters = pool_create(ops, CHAR_STORE_GROWTH, sizeof(CharResult));
  if (run->words == nullptr || run->characters == nullptr) {
    fail(PIPE_ERR_STORE);
    return page_run_end(run, -1, nullptr, nullptr);
  }
  if (pool_count(run->zones) == 0) return 0;
  if (zones_reading_order(ops, run->zones, first) != 0) {
    fail(PIPE_ERR_ORDER);
    return page_run_end(run, -1, nullptr, nullptr);
  }
  for (int z = pool_first(run->zones); z != -1; z = pool_next(run->zones, z)) {
    const ZoneRecord *zr = rec<ZoneRecord>(run->zones, z);
    run->total += std::max(0, zr->bottom - zr->top);
  }
  if (!progress(run, 0)) return page_run_end(run, 1, nullptr, nullptr);
  return 0;
}

int page_run_end(PipelineRun *run, int answer, RecordPool **words, RecordPool **characters) {
  if (run == nullptr) return answer;
  if (run->grey_row != nullptr) handle_free(ops_of(run), run->grey_row);
  run->grey_row = nullptr;
  if (answer == 0 && words != nullptr && characters != nullptr) {
    *words = run->words;
    *characters = run->characters;
  } else {
    if (run->words != nullptr) pool_destroy(run->words);
    if (run->characters != nullptr) pool_destroy(run->characters);
  }
  run->words = run->characters = nullptr;
  return answer;
}

int page_recognize(AnalysisContext *context, const GreyPage *grey, const ImageRecord *page,
                   const ImageRecord *cleaned, RecordPool *zones, RecordPool *edges, RecordPool *cells,
                   RecordPool *lines, RecordPool *members, RecordPool **words, RecordPool **characters,
                   int16_t *first_zone) {
  if (context == nullptr || context->ops == nullptr || context->params == nullptr || context->settings == nullptr ||
      page == nullptr || cleaned == nullptr || words == nullptr || characters == nullptr || first_zone == nullptr)
    return -1;
  *words = *characters = nullptr;
  *first_zone = -1;
  const MemCallbacks *ops = context->ops;
  // The page's classifications are kept for images asked again (line_recognition.cpp note 8).
  struct MemoScope {
    MemoScope() { classify_memo_begin(); }
    ~MemoScope() { classify_memo_end(); }
  } memo;
  PipelineRun run{context, page, cleaned, grey, zones, edges, cells, lines, members, nullptr, nullptr, 0, 0,
                  nullptr, -1, 0, 0, 0, 0, 0};
  auto finish = [&](int answer) { return page_run_end(&run, answer, words, characters); };
  int16_t first = -1;
  const int begun = page_run_begin(&run, &first);
  if (begun != 0) return begun;
  if (first == -1) return finish(0);
  const int m = context->settings->max_char_size;
  // Whether zone z holds lines of the page's zoning that are better cut anew: a plain text zone
  // (not inverse, not vertical) that meets no table zone, whose rules a new cut would take in.
  auto resegment = [&](int z) {
    const ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    if (members == nullptr || zr->first_line == -1 || zr->kind != ZONE_TEXT || zr->inverse != 0 || zr->vertical != 0)
      return false;
    for (int t = pool_first(zones); t != -1; t = pool_next(zones, t)) {
      const ZoneRecord *tr = rec<ZoneRecord>(zones, t);
      if (tr->kind == ZONE_TABLE && tr->left <= zr->right && zr->left <= tr->right && tr->top <= zr->bottom &&
          zr->top <= tr->bottom)
        return false;
    }
    return true;
  };
  // One zone: 0 done, 1 cancelled, -1 failed (reported).
  auto recognise_zone = [&](int z, RecordPool **zone_members) -> int {
    ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    // A text zone the page's zoning found is cut into lines anew, as a zone given by the caller
    // is: the zoning's lines come from the whole page, and their bands and members read worse.
    if (resegment(z)) {
      if (zone_release_content(zones, z, cells, lines, nullptr) != 0) return fail(PIPE_ERR_STORE);
      zr = rec<ZoneRecord>(zones, z);
    }
    const bool has_lines = zr->first_line != -1;
    if (!has_lines && zone_normalize_outline(ops, zr, edges) != 0) return fail(PIPE_ERR_OUTLINE);
    if (zr->kind == ZONE_GRAPHIC) return 0;
    int r = 0;
    if (has_lines) {
      if (members == nullptr) return fail(PIPE_ERR_STORE);
      run.members = members;
      r = zone_recognize(&run, z);
    } else {
      int32_t span = 0, black = 0;
      int framed = 0;
      if (zone_measure(ops, page->rows, page->stride, page->height, zr, edges, &span, &black, &framed) != 0)
        return fail(PIPE_ERR_MEASURE);
      const int64_t w = span, c = black;
      const int dense = framed ? 2 * c > w : 4 * c > 3 * std::max<int64_t>(w, static_cast<int64_t>(m) * m);
      // A magnetic-ink zone is one code line; read as a page, its thin bars and specks break it
      // into nothing or into lines of pieces.
      const bool micr = micr_font_of_type(layout_font_type(context)) != MICR_NONE;
      if (micr ? zone_segment_alt(context, framed, page, cleaned, zr, edges, lines, zone_members) != 0
               : zone_segment(context, dense, page, cleaned, zr, edges, cells, lines, zone_members) != 0)
        return fail(PIPE_ERR_SEGMENT);
      if (rec<ZoneRecord>(zones, z)->first_line != -1) {
        if (*zone_members == nullptr) return fail(PIPE_ERR_SEGMENT);  // lines without members: nothing to cut
        run.members = *zone_members;
        r = zone_recognize(&run, z);
      }
    }
    if (r != 0) return r;
    if (zone_postpass(&run, z) != 0) return fail(PIPE_ERR_WORDS);
    if (zone_finish(&run, z) != 0) return fail(PIPE_ERR_SPACING);
    return 0;
  };
  int steps = pool_count(zones);
  for (int z = first; z != -1 && steps-- > 0 && live(zones, z);) {
    const int next = rec<ZoneRecord>(zones, z)->next_zone;
    const int words_before = pool_count(run.words), chars_before = pool_count(run.characters);
    RecordPool *zone_members = nullptr;
    const int r = recognise_zone(z, &zone_members);
    if (r == 1) {
      if (zone_members != nullptr) pool_destroy(zone_members);
      return finish(1);
    }
    if (r != 0) {
      // Note 8: the zone that failed is left without lines; the other zones keep their text. Its
      // lines' first-member fields may already hold characters (note 4), so their members are not
      // walked: they stay in their store, which the code stream does not count.
      zone_release_content(zones, z, cells, lines, nullptr);
      pool_keep_first(run.words, words_before);
      pool_keep_first(run.characters, chars_before);
    }
    if (zone_members != nullptr) pool_destroy(zone_members);
    run.members = members;
    z = next;
  }
  *first_zone = first;
  return finish(0);
}
