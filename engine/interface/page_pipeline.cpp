/*
 * page_pipeline.cpp: recognition of a page zone by zone.
 *
 *   Page:     page_recognize
 *   Zone:     zone_recognize, zone_postpass, zone_finish
 *   Pieces:   line_group_pieces, piece_image_build, piece_image_to_words, zone_cut_line_images,
 *             zone_core_height, zone_small_print, recognise_line_scaled, zone_run_counts,
 *             ones_either, zone_growth, small_print_smooth_cuts, thicken_words
 *   Lines:    line_measure_characters, line_estimate_pitch, line_gap_threshold,
 *             small_print_gap_threshold, line_letter_gap, char_gap_allowance, line_spacing_estimate
 *
 * Notes
 *  1. A zone's lines form one chain (a table zone: one chain per cell). The pipeline walks every
 *     chain through records in use and for at most as many steps as the line store has records,
 *     so a damaged chain ends the walk. Record addresses are taken again after every step that
 *     may add records to a store (a store may move when it grows).
 *  2. Members that may belong to two lines (the shared-count byte set by line building) are first
 *     recognised alone. One character recognised well enough keeps the member whole; otherwise
 *     the member is cut at the middle of its height and its lower half joins the next line.
 *  3. Pieces: a shared member opens a piece of its own and takes in a neighbour that hangs into
 *     it; every other member opens a piece that runs on over the following members of its own
 *     colour. Each piece is cut out of the page (halved when taller than 128 rows), turned into
 *     the recogniser's row form and recognised; its characters come back in image coordinates
 *     and are placed on the page: x = first image column's page column + x x factor, y likewise.
 *  4. During recognition a line's first-member field holds its first character and the
 *     characters are chained through their next-character links; the word pass then cuts that
 *     chain into words and the field holds the line's first word.
 *  5. Words: a character starts a new word when the line's word-gap threshold is below its gap
 *     less an allowance for narrow characters ("1", "l", dotless i), whose gaps look wider than
 *     they are. A dash is a short bar at mid-height: the gap measure, which grows both inks until
 *     they touch, reaches a "7" or a "T" beside it only where their strokes come down, so a
 *     dash and its neighbour are as far apart as their boxes ("E-7781" read "E- 7781"). Fixed-pitch lines take 3/4 of the character width as threshold; proportional
 *     lines read it from the histogram of their gaps (the class where the gaps inside words end).
 *  6. Line spacing: the lines of a chain are grouped by similar height; each group's spacing is
 *     the period that best fits the distances between its lines' middles, in units of c = a
 *     32nd of the group's height (at least 1).
 *  7. The gaps inside words gather at the highest class of the histogram and fall off after it,
 *     not always evenly (a few wider gaps after r, f or a round letter make a dip and a rise in
 *     the slope); the words end at the first empty class after the highest that has at least half
 *     the line's gaps below it. In heavy print touching letters and cells of several letters fill
 *     class 0, which may then be the highest, and the classes just above it hold few gaps: an
 *     empty one among them ends nothing ("first play sold out" was cut into single letters).
 *     Only when no such class is empty does the turn fall where the slope rises again.
 *  8. A zone that fails (its outline, measurement, segmentation, recognition, words or spacing)
 *     is reported by the step that failed and loses what it had made: its lines (or cells) and
 *     the words and characters added since it began, so the code stream reaches every record
 *     that is left. The page goes on with the next zone; only a cancelled run ends it early.
 *  9. Small print: the recognition data is drawn from print of ordinary sizes, and where a line's
 *     core band (below) is under about 16 pixels strokes merge and the tree's pixel tests fall
 *     between them. A zone whose lines' core bands have a median of 14 pixels or less is read at
 *     twice its size, whatever resolution the page claims: each line image is doubled by Scale2x
 *     and its characters' boxes halved back. At 15 and 16 pixels the zone is doubled unless its
 *     letters stand well apart (fewer than 40 in 1,024 of its white runs between ink of one or two
 *     pixels: light print, widely set, which reads better at its own size), and at 17 and 18 pixels
 *     only where they stand close (103 in 1,024 or more: heavy print, whose touching letters are
 *     cut better at twice the size; office print at 150 dpi stays just under). A line's core band
 *     is not its x-height: line building centres it on the line's middle with the line's typical
 *     piece height (letters alone or joined, ascenders among them) rounded down to an even count of
 *     rows, a tenth to a third more than the x-height (10 points at 200 dpi in a wide face:
 *     x-height 13 or 14 pixels, band 16); so the steps fall at 14, 16 and 18, and a band of 15 or
 *     17 rows comes only where a line's box cuts it. A fixed pitch doubles with the zone (the
 *     resolution handed down is doubled). Grey line images and halved pieces are read as they are.
 *     Small print of thin strokes (at least 153 in 1,024 of the ink runs of one pixel on the zone's
 *     even rows or on its odd rows: light toner, or a face whose hairlines the scanner keeps at one
 *     pixel, which a page scanned below the resolution it was set for keeps on every other row
 *     only) is grown by one pixel each way after doubling, half a pixel of the page, which gives
 *     the strokes the weight of the data's print, unless its ink stands close (more than 170 in
 *     1,024 of the white runs between ink of one or two pixels, 300 for the smallest print below:
 *     dotted leaders, tight setting), which growing would join. A set of rows with fewer than 96
 *     ink runs (a short line) is not judged alone; the zone's rows are taken together. Other small
 *     print with rough edges (at least 48 in 1,024 of the ink runs of one pixel on either set of
 *     rows, as in note 12) loses its counters when grown that much; it is grown on one side only,
 *     by one pixel rightwards and downwards after doubling, which makes its strokes half a pixel of
 *     the page heavier. Clean small print (a page printed at 150 dpi) is read as doubled. The
 *     smallest thin print (core band of 14 pixels or less: 6 points at 300 dpi, 7 and 8 points at
 *     200) has lost its hairlines, and a pixel each way after doubling closes what is left of its
 *     counters while joining few of its breaks: it is grown rightwards and downwards as rough print
 *     is, and a character that reads weakly (no single letter within the noise score) and is light
 *     (at most half ink) is classified again thickened by a pixel each way, both readings kept.
 *     Growing it more, or reading it at four times its size, reads worse. Small print with rough
 *     edges whose letters stand apart (at most 53 in 1,024 of the white runs between ink of one or
 *     two pixels, as in note 12: light toner) has its weak characters read again thickened the same
 *     way; where its letters stand close (heavy print) the thickened reading joins them. Small
 *     print with rough edges whose letters do not stand close (fewer than 81 in 1,024 of those
 *     white runs) is grown upwards as well after doubling, which closes the breaks of its hairlines
 *     as note 12 does at ordinary sizes; heavy print, and print set tight, lose letters when grown
 *     up. One growth for a whole zone still misreads words another growth reads right, so three
 *     kinds of zone are also grown a second way, and a word the dictionary does not hold is read
 *     again from that image (line_recognition.cpp note 5): print grown rightwards and downwards,
 *     with or without its thickened second reading, is grown each way too, and light rough print
 *     grown rightwards, up and down is also read as doubled. Each is the second growth that mended
 *     most words of such zones; it costs about half again the reading time of those pages. A word
 *     neither growth reads as a dictionary word is read a third time, from the line doubled smooth
 *     (line_scale2x_smooth: the page's ink blurred and cut again at twice the size, in place of
 *     Scale2x and growth), whose strokes keep their weight without the steps and pits that
 *     doubling pixel by pixel and growing them one way leave at the letters' edges. For rough
 *     print grown rightwards and downwards (strokes not thin, letters often touching: heavy toner)
 *     the blurred ink is cut a little lighter (0.45 against 0.4), which joins less: the white of
 *     one pixel between thin strokes stays open, and the fillets where touching letters meet come
 *     out narrower. Thin print keeps the darker cut, which joins its broken hairlines (at 0.45 it
 *     read "free" as "tree"); a word of thin print that none of its three images reads as a
 *     dictionary word is read a fourth time, from the smooth doubling cut at 0.45, on the third
 *     image's terms ("seven", "sun", "can" and "the" no other image read). The smallest thin print
 *     (grown rightwards and downwards with its weak characters thickened) has lost its hairlines
 *     to the scan: an o is two arcs, an n two stems. A word of it that none of its four images
 *     reads as a dictionary word is read a fifth time, on the same terms, from the smooth
 *     doubling cut darker (0.32), which keeps more of what is left: a stroke of one pixel keeps
 *     its ends (at 0.4 it loses a doubled row at each), and a break of one row across it narrows
 *     to one row of the doubled image (three at 0.4), while a lone pixel of noise still goes
 *     ("have", "sense", "very"; cuts of 0.25 or 0.28 mend fewer, 0.3 and 0.33 about as many).
 *     Rough print grown rightwards and downwards (heavy toner) reads a word that none of its
 *     three images reads as a dictionary word a fourth time, on the same terms, from the smooth
 *     doubling cut darker (0.35): its lighter cut keeps the white between touching letters but
 *     breaks the thin joins of heavy letters, which the darker cut keeps ("Harris," read
 *     "HIIL'tís,"). The cuts each growth reads are listed by small_print_smooth_cuts.
 * 10. Light or broken print scatters the gaps inside words (a letter broken in two leaves a gap
 *     of half a letter), so that no class between them and the word gaps stays empty and the turn
 *     of note 7 falls beyond every word gap: a long line reads as one word. When a line of 20 gaps
 *     or more would open a word at fewer than one gap in 12, the threshold is taken instead where
 *     the gaps from the highest class on part best into two groups (least spread within them),
 *     provided the upper group lies well apart from the lower; a line of even gaps keeps note 7's.
 * 11. A narrow character's allowance must not close a plain word gap: with tabular figures a
 *     "1" stands in as wide a cell as any digit, but at 150 dpi in many faces its foot fills that
 *     cell, so the allowance can take a word space of 7 pixels down to the threshold ("0161 496"
 *     read as one word). A gap three times the line's middle gap is a word gap as it stands.
 * 12. Rough-edged print: scanned print whose edges the scanner's noise has pitted (many ink runs of
 *     one pixel across a row: 48 to 150 in 1,024) reads better with its ink grown by one pixel each
 *     way, which fills the pits and joins the strokes broken on light toner. Where the letters
 *     already stand close (more than 53 in 1,024 of the white runs between ink of one or two
 *     pixels, 45 for body print of 23 to 32 pixels, which growth each way joins sooner than a
 *     heading: heavy toner, tight setting) growing would join them, so such a zone is read as it
 *     is; clean print has few one-pixel runs and salt-and-pepper noise too many. The zone is
 *     measured on all its rows, so that its box's first row, even or odd, does not change the
 *     choice; small print (note 9) is not grown here. Such print at a core band of 18 pixels or
 *     less (light print set wide, which note 9 leaves at its own size) is grown otherwise: its
 *     letters stand only two or three pixels apart, and growth each way joins them ("rn" read "m",
 *     "ra" "nfl") and fills the eyes of e and a. Its ink is grown by one pixel up and down only,
 *     which closes the breaks of one or two pixels across its hairlines (the shoulders of h, m, n;
 *     the tops of o and e), and a run of one pixel across a row (a thin stem) gains the pixel right
 *     of it. From 19 to 22 pixels (10 points at 300 dpi) it is grown by a pixel up, down and
 *     rightwards only: half the widening, which keeps more of its letters apart; larger print takes
 *     the whole.
 * 13. Small print's word spaces are only a few pixels (8-point text at 200 dpi: 4 or 5 pixels
 *     between words, 0 or 1 within them), so the class just after the turning one of note 7 holds
 *     word gaps, not the gaps of broken letters as at ordinary sizes: in a small-print zone the
 *     threshold is taken one class lower whenever that still lies above the highest class
 *     ("harbour town had" was read as one word).
 * 14. The gap measure grows both inks until they touch, so a letter that reaches over its
 *     neighbour (the arm of f, the tail of j, g or y) shortens a word space: "of the", "in just"
 *     and "roof and" came out one pixel short of the threshold, in the class just past the empty
 *     one. A gap of exactly the threshold (less the narrow allowance) therefore opens a word when
 *     the characters on both sides and their far neighbours are letters and few gaps lie there
 *     (at most half as many as above it), and one of the two letters beside the gap is one whose
 *     arm, bar, ear or tail reaches past its stem (f g j r t y F J P T V W Y: "it is", "sTATE").
 *     Between letters of plain stems and bowls nothing shortened the gap, and light print that
 *     lost a stem's hairline leaves a gap that wide inside a word ("adults" read "adu lts").
 *     A long arm takes more off: "of the" in a 9-point face came out at 6 against a threshold of
 *     8, its word spaces 10 to 14. So a smaller gap beside such a letter, above half the
 *     threshold, opens a word too when the reach of its letters, measured on the page (how far
 *     the arm or bar stands out past the letter's ink in the lower half of the core band), makes
 *     it up to the line's middle word space. Inside a word the arm nearly meets the next letter
 *     ("often", "after"): the gap is small and the stems lie nearer than a word space.
 *     Figures and marks keep the threshold: a "1" in a figure cell or a full stop after a letter
 *     stands that far off inside a word ("1880s", "day.").
 *     Small print, whose threshold note 13 already lowers, and thresholds from note 10's two
 *     groups, are left as they are.
 * 15. Small print read doubled comes back with its letters in cells of two to five (touching
 *     letters at 8 points and 200 dpi) and gaps halved to 0-2 pixels inside words and 3-6 between
 *     them, with no empty class in between on many lines: a whole line came out as one word.
 *     Counted by cells, such a line has too few gaps for note 10 and too few measured characters
 *     for the histogram ("small sum." took 2e/3, 7 pixels, against a word space of 4). In small
 *     print both counts take letters: a cell counts as many characters as its text has codes, so
 *     a long line without words is parted by note 10's two groups. At ordinary sizes the counts
 *     stay by cells (counting letters there lowered the 300 dpi pages).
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
#include "engine/recognition/shape_base.h"
#include "imaging/components.h"
#include "imaging/shear.h"

namespace {

constexpr uint16_t kCodeDotlessI = 1;

int fail(int code) {
  engine_error(MOD_ZONES, SEV_ERROR, code);
  return -1;
}

template <typename T>
T *rec(RecordPool *pool, int n) {
  return static_cast<T *>(pool_record(pool, n));
}

bool live(RecordPool *pool, int n) { return char_result_live(pool, n) != 0; }

int steps_of(RecordPool *pool) { return pool != nullptr ? pool_high_water(pool) : 0; }

const MemCallbacks *ops_of(const PipelineRun *run) { return run->context->ops; }
RecognitionParams *params_of(const PipelineRun *run) { return run->context->params; }
bool alternative_path(const PipelineRun *run) { return run->context->settings->asian_path != 0; }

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

// A growable array in handle blocks of the run's memory services.
template <typename T>
class Work {
 public:
  explicit Work(const MemCallbacks *ops) : ops_(ops) {}
  ~Work() {
    if (data_ != nullptr) handle_free(ops_, data_);
  }
  Work(const Work &) = delete;
  Work &operator=(const Work &) = delete;

  bool push(T value) {
    if (size_ == room_) {
      const int room = room_ == 0 ? 32 : room_ * 2;
      void *grown = data_ == nullptr ? handle_alloc(ops_, sizeof(T) * static_cast<size_t>(room))
                                     : handle_realloc(ops_, data_, sizeof(T) * static_cast<size_t>(room));
      if (grown == nullptr) return false;
      data_ = static_cast<T *>(grown);
      room_ = room;
    }
    data_[size_++] = value;
    return true;
  }
  bool resize(int n, T fill) {
    while (size_ < n)
      if (!push(fill)) return false;
    size_ = n;
    return true;
  }
  T *data() { return data_; }
  T &operator[](int i) { return data_[i]; }
  int size() const { return size_; }

 private:
  const MemCallbacks *ops_;
  T *data_ = nullptr;
  int size_ = 0, room_ = 0;
};

// ---- line chains --------------------------------------------------------------------------

struct Chain {
  bool cell;  // the lines of a table cell, else of a text zone
  int owner;
};

int chain_first(PipelineRun *run, const Chain &c) {
  return c.cell ? rec<LayoutBlock>(run->cells, c.owner)->first_line : rec<ZoneRecord>(run->zones, c.owner)->first_line;
}

// Calls fn(chain) for the zone's chain or the chains of its cells; stops at a non-zero answer.
template <typename Fn>
int for_each_chain(PipelineRun *run, int zone, Fn fn) {
  const ZoneRecord *z = rec<ZoneRecord>(run->zones, zone);
  if (z->kind != ZONE_TABLE) return fn(Chain{false, zone});
  int steps = steps_of(run->cells);
  for (int cell = z->first_line; cell != -1 && steps-- > 0 && live(run->cells, cell);) {
    const int next = rec<LayoutBlock>(run->cells, cell)->next_cell;
    const int r = fn(Chain{true, cell});
    if (r != 0) return r;
    cell = next;
  }
  return 0;
}

// The lines of a chain, in order.
bool chain_lines(PipelineRun *run, const Chain &c, Work<int16_t> &out) {
  int steps = steps_of(run->lines);
  for (int line = chain_first(run, c); line != -1 && steps-- > 0 && live(run->lines, line);
       line = rec<TextLine>(run->lines, line)->next_line)
    if (!out.push(static_cast<int16_t>(line))) return false;
  return true;
}

// The members of a line, in order.
bool line_members(PipelineRun *run, int line, Work<int16_t> &out) {
  if (run->members == nullptr) return true;
  int steps = steps_of(run->members);
  for (int m = rec<TextLine>(run->lines, line)->first_member; m != -1 && steps-- > 0 && live(run->members, m);
       m = rec<AreaComponent>(run->members, m)->next_member)
    if (!out.push(static_cast<int16_t>(m))) return false;
  return true;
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

// The characters of a line (note 4).
template <typename Fn>
void for_each_char(RecordPool *lines, RecordPool *chars, int line, Fn fn) {
  int steps = steps_of(chars);
  for (int c = rec<TextLine>(lines, line)->first_member; c != -1 && steps-- > 0 && live(chars, c);) {
    const int next = rec<CharResult>(chars, c)->next_char;
    fn(c);
    c = next;
  }
}

// ---- grey images --------------------------------------------------------------------------

int grey_bytes(const GreyPage *g) { return g->kind == 1 ? 1 : 3; }

// Row y of the grey page (the reader restarts when an earlier row is wanted); NULL beyond the page
// or without memory.
const unsigned char *grey_page_row(PipelineRun *run, int y) {
  const GreyPage *g = run->grey;
  if (y < 0 || y >= g->height) return nullptr;
  if (run->grey_row == nullptr) {
    run->grey_row = static_cast<unsigned char *>(
        handle_alloc(ops_of(run), static_cast<size_t>(g->width) * grey_bytes(g) + 1));
    if (run->grey_row == nullptr) return nullptr;
    run->grey_have = -1;
  }
  if (run->grey_have < 0 || run->grey_have > y) {
    g->reader(g->source, 0, run->grey_row);
    run->grey_have = 0;
  }
  while (run->grey_have < y) {
    g->reader(g->source, 1, run->grey_row);
    ++run->grey_have;
  }
  return run->grey_row;
}

// The grey image of a piece and its background mask; *grey is NULL when the piece does not lie
// on the page. 0, or -1 after reporting 145.
int grey_image(PipelineRun *run, const LinePiece *piece, const PieceImage *im, unsigned char **grey) {
  *grey = nullptr;
  const GreyPage *g = run->grey;
  const int h = piece->bottom - piece->top;
  const int src_cols = im->words * 32 * im->factor;
  if (piece->top < 0 || piece->bottom > g->height || piece->bottom > run->page->height ||
      piece->right > run->page->width || piece->right > g->width)
    return 0;
  const int bpp = grey_bytes(g);
  const MemCallbacks *ops = ops_of(run);
  auto *src = static_cast<unsigned char *>(handle_alloc(ops, static_cast<size_t>(h) * src_cols * bpp));
  const int out_len = im->words * 32;
  auto *out = static_cast<unsigned char *>(handle_alloc(ops, static_cast<size_t>(im->height + 1) * out_len));
  if (src == nullptr || out == nullptr) {
    if (src != nullptr) handle_free(ops, src);
    if (out != nullptr) handle_free(ops, out);
    return fail(PIPE_ERR_MEMORY);
  }
  std::memset(src, 255, static_cast<size_t>(h) * src_cols * bpp);
  std::memset(out, 255, static_cast<size_t>(im->height + 1) * out_len);
  for (int y = 0; y < h; ++y) {
    const unsigned char *row = grey_page_row(run, piece->top + y);
    if (row == nullptr) {
      handle_free(ops, src);
      handle_free(ops, out);
      return fail(PIPE_ERR_MEMORY);
    }
    const int cols = std::min(src_cols, g->width - im->x_base);
    std::memcpy(src + static_cast<size_t>(y) * src_cols * bpp, row + static_cast<size_t>(im->x_base) * bpp,
                static_cast<size_t>(cols) * bpp);
  }
  const int mode = im->factor == 2 ? 2 : 1;
  const int x0 = piece->left - im->x_base, x1 = piece->right - im->x_base;
  const ImageRecord *page = run->page;
  const int r = area_to_grey(src, src_cols, g->kind, piece->inverse, x0, x1, 0, h, out, out_len, mode);
  handle_free(ops, src);
  if (r != 0 ||
      area_background_mask(page->rows + static_cast<size_t>(piece->top) * page->stride + im->x_base / 8,
                           page->stride, piece->inverse, x0, x1, 0, h, im->rows, out, im->stride, mode) != 0) {
    handle_free(ops, out);
    return fail(PIPE_ERR_MEMORY);
  }
  *grey = out;
  return 0;
}

// ---- two-line members (note 2) -------------------------------------------------------------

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

// ---- recognising a line --------------------------------------------------------------------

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

// ---- words (note 5) ------------------------------------------------------------------------

bool narrow(uint16_t code) { return code == '1' || code == 'l' || code == kCodeDotlessI; }
// A hyphen or dash, which the recogniser may first read as a low line.
bool dash(uint16_t code) { return code == '-' || code == '_' || code == 0x2013; }

int height_of(const CharResult *c) { return c->bottom - c->top; }

int text_length(const CharResult *c) {
  int n = 0;
  while (n < CHAR_TEXT_SLOTS && c->text[n] != 0) ++n;
  return n;
}

// The word-gap test of note 5: a character opens a word when the threshold is below its gap less
// the allowance for narrow characters. A gap of at least three times the line's middle gap and
// above the threshold opens a word whatever its letters (note 11).
struct WordGaps {
  int threshold, middle;
  std::vector<int> letter_opens;  // characters that open a word by note 14
};

int opens_by_gap(void *context, const CharResult *previous, const CharResult *current, int c) {
  const WordGaps *g = static_cast<const WordGaps *>(context);
  if (g->middle > 0 && current->gap >= 3 * g->middle && current->gap > g->threshold) return 1;
  if (std::find(g->letter_opens.begin(), g->letter_opens.end(), c) != g->letter_opens.end()) return 1;
  const int allowance = char_gap_allowance(previous, current);
  return g->threshold < std::max(0, current->gap - allowance) ? 1 : 0;
}

// The middle of a line's gaps between characters (the first character's gap left out); 0 for a
// line of fewer than four gaps.
int line_middle_gap(PipelineRun *run, int line) {
  std::vector<int> gaps;
  bool first = true;
  for_each_char(run->lines, run->characters, line, [&](int c) {
    if (!first) gaps.push_back(rec<CharResult>(run->characters, c)->gap);
    first = false;
  });
  if (gaps.size() < 4) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return std::max(0, gaps[gaps.size() / 2]);
}

// A letter of any script the engine reads (the dotless stroke too); every code of the text.
bool letter_code(uint16_t c) {
  if (c == kCodeDotlessI || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return (c >= 0x386 && c <= 0x3FF && c != 0x387) || (c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x4FF);
}

bool all_letters(const CharResult *c) {
  if (c->text[0] == 0) return false;
  for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
    if (!letter_code(c->text[k])) return false;
  return true;
}

// Note 14: a letter whose arm, bar, ear or tail reaches past its stem towards a neighbour.
bool reaches_past_stem(uint16_t c) {
  for (const char *p = "fgjrtyFJPTVWY"; *p != 0; ++p)
    if (c == static_cast<uint16_t>(*p)) return true;
  return false;
}

// The outermost ink column of a character's box on one side (right when `rightwards`), over rows
// top .. bottom - 1; -1 when those rows hold no ink.
int outer_ink_column(const ImageRecord *page, const CharResult *c, int top, int bottom, bool rightwards) {
  const int left = std::max<int>(0, c->left), right = std::min<int>(page->width, c->right);
  top = std::max(top, std::max<int>(0, c->top));
  bottom = std::min(bottom, std::min<int>(page->height, c->bottom));
  int best = -1;
  for (int y = top; y < bottom; ++y) {
    if (rightwards) {
      for (int x = right - 1; x > best && x >= left; --x)
        if (layout_internal::image_pixel_at(page, x, y)) {
          best = x;
          break;
        }
    } else {
      for (int x = left; x < right && (best == -1 || x < best); ++x)
        if (layout_internal::image_pixel_at(page, x, y)) {
          best = x;
          break;
        }
    }
  }
  return best;
}

// Note 14: how far a letter's ink reaches past its stems towards the gap on its right (or its
// left): the columns between its outermost ink over the line's height and its outermost ink in
// the lower half of the core band, where stems and bowls stand. 0 when the page or the band gives
// no measure.
int reach_past_stem(const PipelineRun *run, const TextLine *l, const CharResult *c, bool rightwards) {
  const ImageRecord *page = run->page;
  if (page == nullptr || page->rows == nullptr || l->core_bottom - l->core_top < 4) return 0;
  const int whole = outer_ink_column(page, c, l->top, l->bottom, rightwards);
  const int stems = outer_ink_column(page, c, (l->core_top + l->core_bottom) / 2, l->core_bottom, rightwards);
  if (whole < 0 || stems < 0) return 0;
  return rightwards ? whole - stems : stems - whole;
}

// The middle of a line's word spaces: its gaps (less the narrow allowance) above `threshold`; 0
// for none.
int middle_word_space(const std::vector<int> &gaps, int threshold) {
  std::vector<int> spaces;
  for (size_t i = 1; i < gaps.size(); ++i)
    if (gaps[i] > threshold) spaces.push_back(gaps[i]);
  if (spaces.empty()) return 0;
  std::nth_element(spaces.begin(), spaces.begin() + spaces.size() / 2, spaces.end());
  return spaces[spaces.size() / 2];
}

// Note 14: the characters that stand between two letters, each of those with a letter on its far
// side within its word, one of the two beside the gap reaching past its stem, and whose gap (less
// the narrow allowance) is exactly the letter gap, or lies above half of it and opens up to the
// line's middle word space once the arms are taken off (the reach of the letters that have them).
std::vector<int> letter_gap_opens(PipelineRun *run, int line, int letter_gap) {
  std::vector<int> opens;
  if (letter_gap <= 0) return opens;
  std::vector<int> chain;
  for_each_char(run->lines, run->characters, line, [&](int c) { chain.push_back(c); });
  auto at = [&](size_t i) { return rec<CharResult>(run->characters, chain[i]); };
  std::vector<int> gaps(chain.size(), 0);
  for (size_t i = 1; i < chain.size(); ++i) gaps[i] = at(i)->gap - char_gap_allowance(at(i - 1), at(i));
  const TextLine *l = rec<TextLine>(run->lines, line);
  int space = -1;  // measured when first needed
  for (size_t i = 2; i + 1 < chain.size(); ++i) {
    if (gaps[i] > letter_gap || 2 * gaps[i] <= letter_gap) continue;
    if (gaps[i - 1] > letter_gap || gaps[i + 1] > letter_gap) continue;
    const CharResult *before = at(i - 1);
    const int n = std::min<int>(text_length(before), CHAR_TEXT_SLOTS);
    const bool left_reaches = n > 0 && reaches_past_stem(before->text[n - 1]);
    const bool right_reaches = reaches_past_stem(at(i)->text[0]);
    if (!left_reaches && !right_reaches) continue;
    if (!(all_letters(at(i - 2)) && all_letters(at(i - 1)) && all_letters(at(i)) && all_letters(at(i + 1))))
      continue;
    if (gaps[i] < letter_gap) {
      if (space == -1) space = middle_word_space(gaps, letter_gap);
      int reach = 0;
      if (left_reaches) reach += reach_past_stem(run, l, before, true);
      if (right_reaches) reach += reach_past_stem(run, l, at(i), false);
      if (space == 0 || gaps[i] + reach < space) continue;
    }
    opens.push_back(chain[i]);
  }
  return opens;
}

// Builds the words of a line from its character chain with the threshold.
int line_build_words(PipelineRun *run, int line, int threshold, int letter_gap) {
  WordGaps g{threshold, line_middle_gap(run, line), letter_gap_opens(run, line, letter_gap)};
  return line_cut_words(run, line, opens_by_gap, &g);
}

}  // namespace

int line_cut_words(PipelineRun *run, int line, WordOpens opens, void *context) {
  if (run == nullptr || opens == nullptr || !live(run->lines, line)) return -1;
  RecordPool *chars = run->characters, *words = run->words;
  int first_word = -1, word = -1, count = 0, previous = -1;
  int steps = steps_of(chars);
  for (int c = rec<TextLine>(run->lines, line)->first_member; c != -1 && steps-- > 0 && live(chars, c);) {
    CharResult *cr = rec<CharResult>(chars, c);
    const int next = cr->next_char;
    const bool open = previous == -1 || opens(context, rec<CharResult>(chars, previous), cr, c) != 0;
    if (open) {
      const int w = pool_take(words, POOL_APPEND);
      if (w < 0) return fail(PIPE_ERR_RECORD);
      cr = rec<CharResult>(chars, c);
      WordRecord *wr = rec<WordRecord>(words, w);
      const int16_t lp = wr->prev, ln = wr->next;
      *wr = WordRecord{lp, ln, cr->left, cr->right, cr->top, cr->bottom, static_cast<int16_t>(line),
                       static_cast<int16_t>(c), -1, 1};
      if (word != -1) rec<WordRecord>(words, word)->next_word = static_cast<int16_t>(w);
      else first_word = w;
      if (previous != -1) rec<CharResult>(chars, previous)->next_char = -1;
      word = w;
      ++count;
    } else {
      WordRecord *wr = rec<WordRecord>(words, word);
      wr->left = std::min(wr->left, cr->left);
      wr->right = std::max(wr->right, cr->right);
      wr->top = std::min(wr->top, cr->top);
      wr->bottom = std::max(wr->bottom, cr->bottom);
      ++wr->char_count;
    }
    cr->word = static_cast<int16_t>(word);
    previous = c;
    c = next;
  }
  TextLine *l = rec<TextLine>(run->lines, line);
  l->first_member = static_cast<int16_t>(first_word);
  l->member_count = static_cast<int16_t>(count);
  return 0;
}

namespace {

// ---- line spacing (note 6) -----------------------------------------------------------------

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

extern "C" {

int line_group_pieces(RecordPool *members, const int16_t *line_members, int count, int16_t *piece_of,
                      uint8_t *two_line, uint8_t *inverse) {
  if (members == nullptr || line_members == nullptr || piece_of == nullptr || two_line == nullptr ||
      inverse == nullptr || count <= 0)
    return 0;
  auto member = [&](int i) { return rec<AreaComponent>(members, line_members[i]); };
  int pieces = 0;
  for (int i = 0; i < count;) {
    const AreaComponent *m = member(i);
    const int p = pieces++;
    piece_of[i] = static_cast<int16_t>(p);
    inverse[p] = m->colour != 0 ? 1 : 0;
    if (m->shared_count != 0) {
      two_line[p] = 1;
      if (i > 0) {
        const AreaComponent *q = member(i - 1);
        if ((q->left + q->right) / 2 > m->left && (q->top + q->bottom) / 2 > m->top) piece_of[i - 1] = static_cast<int16_t>(p);
      }
      if (i + 1 < count) {
        const AreaComponent *q = member(i + 1);
        if ((q->left + q->right) / 2 < m->right && (q->top + q->bottom) / 2 > m->top) {
          piece_of[i + 1] = static_cast<int16_t>(p);
          i += 2;
          continue;
        }
      }
      ++i;
    } else {
      two_line[p] = 0;
      int j = i + 1;
      while (j < count && member(j)->shared_count == 0 && (member(j)->colour != 0 ? 1 : 0) == inverse[p])
        piece_of[j++] = static_cast<int16_t>(p);
      i = j;
    }
  }
  // A piece whose only member was taken in by a shared member's piece is gone: number the pieces
  // again in the order of their first member.
  int16_t map[256];
  int16_t *renumber = pieces <= 256 ? map : nullptr;
  Work<int16_t> big(&members->ops);
  if (renumber == nullptr) {
    if (!big.resize(pieces, -1)) return pieces;
    renumber = big.data();
  }
  for (int p = 0; p < pieces; ++p) renumber[p] = -1;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    const int p = piece_of[i];
    if (renumber[p] == -1) {
      renumber[p] = static_cast<int16_t>(used);
      two_line[used] = two_line[p];
      inverse[used] = inverse[p];
      ++used;
    }
    piece_of[i] = renumber[p];
  }
  return used;
}

int piece_image_build(PipelineRun *run, const LinePiece *piece, int grey_mode, PieceImage *image) {
  if (run == nullptr || piece == nullptr || image == nullptr || piece->count <= 0 || piece->left < 0 ||
      piece->right <= piece->left || piece->bottom <= piece->top)
    return -1;
  const MemCallbacks *ops = ops_of(run);
  const ImageRecord *page = run->page;
  PieceImage im{};
  const int h = piece->bottom - piece->top;
  im.factor = h <= PIECE_FULL_ROWS ? 1 : 2;
  const int f = im.factor;
  im.x_base = piece->left & ~31;
  im.top = piece->top;
  const int width = (piece->right - im.x_base + f - 1) / f;
  im.words = (width + 31) / 32;
  im.stride = im.words * 4;
  im.height = (h + f - 1) / f;
  im.x_offset = (piece->left - im.x_base) / f;
  im.width = (piece->right - piece->left + f - 1) / f;
  const size_t size = static_cast<size_t>(im.stride) * (im.height + 1);
  im.rows = static_cast<unsigned char *>(handle_alloc(ops, size));
  if (im.rows == nullptr) return fail(PIPE_ERR_MEMORY);
  std::memset(im.rows, 0, size);
  const int page_cols = std::min<int>(page->width, page->stride * 8);
  for (int k = 0; k < piece->count; ++k) {
    const AreaComponent *a = rec<AreaComponent>(run->members, piece->members[k]);
    const unsigned flip = a->colour != 0 ? 1 : 0;
    const int x0 = std::max<int>({a->left, piece->left, 0}), x1 = std::min<int>({a->right, piece->right, page_cols});
    const int y0 = std::max<int>({a->top, piece->top, 0}), y1 = std::min<int>({a->bottom, piece->bottom, page->height});
    for (int y = y0; y < y1; ++y) {
      const unsigned char *src = page->rows + static_cast<size_t>(y) * page->stride;
      unsigned char *dst = im.rows + static_cast<size_t>((y - im.top) / f) * im.stride;
      for (int x = x0; x < x1; ++x) {
        if ((((src[x >> 3] >> (7 - (x & 7))) & 1u) ^ flip) == 0) continue;
        const int dx = (x - im.x_base) / f;
        dst[dx >> 3] = static_cast<unsigned char>(dst[dx >> 3] | (0x80 >> (dx & 7)));
      }
    }
    if (a->component_class == COMPONENT_ATTACHED && x0 < x1 && y0 < y1 &&
        area_fill_column_gaps(ops, im.rows, im.stride, im.height, (x0 - im.x_base) / f,
                              (x1 - im.x_base + f - 1) / f, (y0 - im.top) / f, (y1 - im.top + f - 1) / f) != 0) {
      handle_free(ops, im.rows);
      return fail(PIPE_ERR_MARKS);
    }
  }
  if (grey_mode == 3) {
    const ImageRecord record{im.rows, static_cast<uint16_t>(im.height), static_cast<uint16_t>(im.words * 32),
                             static_cast<uint16_t>(im.stride), 0, 0};
    if (erase_small_components(ops, SPECK_PIXELS, 0, &record) != 0) {
      handle_free(ops, im.rows);
      return fail(PIPE_ERR_SPECKS);
    }
  }
  *image = im;
  return 0;
}

void piece_image_to_words(const PieceImage *image, uint32_t *words) {
  if (image == nullptr || words == nullptr || image->rows == nullptr) return;
  for (int r = 0; r <= image->height; ++r) {
    const unsigned char *row = image->rows + static_cast<size_t>(r) * image->stride;
    uint32_t *out = words + static_cast<size_t>(r) * image->words;
    for (int k = 0; k < image->words; ++k) {
      const unsigned char *b = row + 4 * k;
      out[image->words - 1 - k] = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                                  static_cast<uint32_t>(b[2]) << 8 | b[3];
    }
  }
}

namespace {

// Note 9: the core band of a zone's lines (median over the zone, in pixels) decides whether the
// zone is read at twice its size, and near the edge so does how close its letters stand (of its
// white runs between ink, those of one or two pixels, in 1,024): a zone is doubled up to
// kSmallPrintSureCore; up to kSmallPrintCore unless its letters stand apart (fewer than
// kSmallPrintApart); up to kSmallPrintHeavyCore where they stand close (kSmallPrintClose or more).
constexpr int kSmallPrintSureCore = 14;
constexpr int kSmallPrintCore = 16;
constexpr int kSmallPrintHeavyCore = 18;
constexpr int kSmallPrintApart = 40;
constexpr int kSmallPrintClose = 103;

constexpr int kLineMaxRows = 512;  // the recogniser takes no taller line image

// Rough-edged print (note 12): at most kRoughNarrowGaps in 1,024 of the zone's white runs between
// ink are of one or two pixels (kRoughNarrowGapsBody for print grown each way up to a core band of
// kHeadingCore), and its ink runs of one pixel are between kRoughOnes in 1,024.
constexpr int kRoughNarrowGaps = 53;
constexpr int kRoughNarrowGapsBody = 45;
constexpr int kHeadingCore = 32;
constexpr int kRoughOnes[2] = {48, 150};
// Small print of thin strokes (note 9): at least kThinOnes in 1,024 of its ink runs on even or on
// odd rows are of one pixel, and at most kThinNarrowGaps in 1,024 of its white runs between ink
// are of one or two pixels (kThinNarrowGapsLarge above kSmallPrintSureCore).
constexpr int kThinOnes = 153;
constexpr int kThinNarrowGaps = 300;
constexpr int kThinNarrowGapsLarge = 170;
// A set of rows with fewer ink runs than kEitherRuns is not judged on its own.
constexpr int kEitherRuns = 96;
// Doubled print with rough edges is grown upwards too below kSmallRoughClose in 1,024 of its white
// runs between ink of one or two pixels (note 9).
constexpr int kSmallRoughClose = 81;
// Rough print read at its own size (note 12) is grown up and down only up to kSmallPrintHeavyCore,
// and rightwards, up and down up to kHalfGrowthCore; larger print each way.
constexpr int kHalfGrowthCore = 22;
// The smooth doubling (note 9) is cut at kSmoothCutRough for rough print grown rightwards and
// downwards, whose fourth image is cut at kSmoothCutHeavy, and at kSmoothCutThin for thin print,
// whose fourth image is cut at kSmoothCutRough; the smallest thin print has a fifth image cut at
// kSmoothCutDark.
constexpr float kSmoothCutRough = 0.45f;
constexpr float kSmoothCutThin = 0.4f;
constexpr float kSmoothCutHeavy = 0.35f;
constexpr float kSmoothCutDark = 0.32f;
constexpr int kSmoothImagesMost = 3;  // smooth doublings a line is read from at most

// ---- small print (note 9) ------------------------------------------------------------------

// Characters of a line recognised at twice its size come back at the page's size.
int char_result_add_halved(void *characters, int left, int top, int right, int bottom, int shape, int gap,
                           int flag) {
  return char_result_add(characters, left / 2, top / 2, right / 2, bottom / 2, shape, gap / 2, flag);
}

// Note 12: the line image's ink grown by one pixel left, right, up and down (rows 0 .. rows - 1;
// word k of a row holds the columns from the right end, its top bit the leftmost).
void thicken_words(const uint32_t *in, int rows, int words, uint32_t *out) {
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = in + static_cast<size_t>(y) * words;
    const uint32_t *up = y > 0 ? row - words : nullptr, *down = y + 1 < rows ? row + words : nullptr;
    uint32_t *o = out + static_cast<size_t>(y) * words;
    for (int k = 0; k < words; ++k) {
      uint32_t v = row[k] | row[k] >> 1 | row[k] << 1;
      if (k + 1 < words) v |= row[k + 1] << 31;  // the column left of this word's leftmost
      if (k > 0) v |= row[k - 1] >> 31;          // the column right of its rightmost
      if (up != nullptr) v |= up[k];
      if (down != nullptr) v |= down[k];
      o[k] = v;
    }
  }
}

// Small print's doubled line image (rows2 rows of words2 words) grown as a ZoneGrowth asks, into
// out (growth NONE copies it).
void grow_doubled(const uint32_t *in, int rows2, int words2, int growth, uint32_t *out) {
  if (growth == ZONE_GROW_EACH_WAY) thicken_words(in, rows2, words2, out);
  else if (growth == ZONE_GROW_RIGHT_UP_DOWN || growth == ZONE_GROW_LIGHT_SMALL_UP)
    line_grow_right_up_down(in, rows2, words2, out);
  else if (growth != ZONE_GROW_NONE) line_grow_right_down(in, rows2, words2, out);
  else std::copy(in, in + static_cast<size_t>(rows2) * words2, out);
}

// Whether a small-print growth reads its weak light characters again thickened.
bool reads_again(int growth) { return growth == ZONE_GROW_LIGHT_SMALL || growth == ZONE_GROW_LIGHT_SMALL_UP; }

// The growth a small-print line is read at a second time for the words the dictionary does not
// hold (line_recognition.cpp note 5): -1 none. Each is the growth that mends most words of the
// zones grown so: rough print grown right and down (2) and the smallest thin print (3) grown each
// way, rough light print grown right, up and down (6) read as it is. The others have no second.
int second_growth(int growth) {
  switch (growth) {
    case ZONE_GROW_RIGHT_DOWN:
    case ZONE_GROW_LIGHT_SMALL: return ZONE_GROW_EACH_WAY;
    case ZONE_GROW_LIGHT_SMALL_UP: return ZONE_GROW_NONE;
    default: return -1;
  }
}

// Recognises the line image, at twice its size when it is small print (note 9; grown after
// doubling, by a pixel each way when its strokes are thin, rightwards and downwards when its
// edges are rough or it is the smallest thin print, whose weak characters are then classified
// again thickened), thickened when its print has rough edges, less so near the small-print sizes
// (note 12).
int recognise_line_scaled(PipelineRun *run, const PieceImage &im, unsigned char *grey, uint32_t *words) {
  const MemCallbacks *ops = ops_of(run);
  RecognitionParams *params = params_of(run);
  const bool own_size_growth = run->rough_edges == ZONE_GROW_EACH_WAY || run->rough_edges == ZONE_GROW_UP_DOWN ||
                               run->rough_edges == ZONE_GROW_RIGHT_UP_DOWN;
  if (own_size_growth && !run->small_print && grey == nullptr && im.factor == 1) {
    const size_t n = static_cast<size_t>(im.words) * (im.height + 1);
    auto *thick = static_cast<uint32_t *>(handle_alloc(ops, sizeof(uint32_t) * n));
    if (thick == nullptr) return -1;
    std::memset(thick, 0, sizeof(uint32_t) * n);
    if (run->rough_edges == ZONE_GROW_UP_DOWN) line_grow_light(words, im.height, im.words, thick);
    else if (run->rough_edges == ZONE_GROW_RIGHT_UP_DOWN) line_grow_right_up_down(words, im.height, im.words, thick);
    else thicken_words(words, im.height, im.words, thick);
    const int r = recognise_line(ops, char_result_add, run->characters, params, nullptr, thick, im.height, im.words,
                                 im.x_offset, im.width);
    handle_free(ops, thick);
    return r;
  }
  if (!run->small_print || grey != nullptr || im.factor != 1 || 2 * im.height > kLineMaxRows)
    return recognise_line(ops, char_result_add, run->characters, params, grey, words, im.height, im.words,
                          im.x_offset, im.width);
  const int rows = im.height + 1;
  const size_t n = static_cast<size_t>(im.words) * 4 * rows;
  auto *large = static_cast<uint32_t *>(handle_alloc(ops, sizeof(uint32_t) * n));
  if (large == nullptr) return -1;
  line_scale2x(words, rows, im.words, large);
  const int second = second_growth(run->rough_edges);
  std::vector<uint32_t> doubled, other;
  if (run->rough_edges != ZONE_GROW_NONE || second != -1) doubled.assign(large, large + n);
  if (second != -1) {
    other.assign(n, 0);
    grow_doubled(doubled.data(), 2 * rows, 2 * im.words, second, other.data());
  }
  if (run->rough_edges != ZONE_GROW_NONE) grow_doubled(doubled.data(), 2 * rows, 2 * im.words, run->rough_edges, large);
  RecognitionParams twice = *params;
  twice.resolution = 2 * params->resolution;  // a fixed pitch keeps its characters per inch
  twice.small_print = reads_again(run->rough_edges) ? 2 : 1;
  int r;
  if (second != -1) {
    // The words no growth reads as dictionary words are read once more from the line doubled
    // smooth, and those that still read as no word from the smooth doublings cut otherwise, in
    // turn (note 9).
    float cuts[kSmoothImagesMost];
    const int smooth_images = small_print_smooth_cuts(run->rough_edges, cuts);
    std::vector<uint32_t> smooth[kSmoothImagesMost];
    RecognitionParams again = twice, plain = twice;
    again.small_print = reads_again(second) ? 2 : 1;
    plain.small_print = 1;
    RecognitionParams *other_params[1 + kSmoothImagesMost] = {&again};
    const uint32_t *other_bits[1 + kSmoothImagesMost] = {other.data()};
    for (int k = 0; k < smooth_images; ++k) {
      smooth[k].assign(n, 0);
      line_scale2x_smooth_cut(words, rows, im.words, cuts[k], smooth[k].data());
      other_params[k + 1] = &plain;
      other_bits[k + 1] = smooth[k].data();
    }
    r = recognise_line_two(ops, char_result_add_halved, run->characters, &twice, large, other_params, other_bits,
                           1 + smooth_images, 2 * im.height, 2 * im.words, 2 * im.x_offset, 2 * im.width);
  } else {
    r = recognise_line(ops, char_result_add_halved, run->characters, &twice, nullptr, large, 2 * im.height,
                       2 * im.words, 2 * im.x_offset, 2 * im.width);
  }
  handle_free(ops, large);
  return r;
}

}  // namespace

int zone_cut_line_images(PipelineRun *run, const LinePiece *piece, int grey_mode, PieceImage *image) {
  if (run == nullptr || piece == nullptr || image == nullptr) return -1;
  const MemCallbacks *ops = ops_of(run);
  PieceImage im{};
  if (piece_image_build(run, piece, grey_mode, &im) != 0) return -1;
  int r = 0;
  if (alternative_path(run)) {
    r = asian_import_piece(ops, params_of(run), im.rows, im.stride, im.height, im.words * 32, run->characters);
    if (r < 0) r = fail(PIPE_ERR_LINE);
  } else {
    unsigned char *grey = nullptr;
    if (run->grey != nullptr && grey_image(run, piece, &im, &grey) != 0) {
      handle_free(ops, im.rows);
      return -1;
    }
    auto *words = static_cast<uint32_t *>(
        handle_alloc(ops, sizeof(uint32_t) * static_cast<size_t>(im.words) * (im.height + 1)));
    if (words == nullptr) {
      r = fail(PIPE_ERR_MEMORY);
    } else {
      piece_image_to_words(&im, words);
      if (recognise_line_scaled(run, im, grey, words) != 0) r = fail(PIPE_ERR_LINE);
      handle_free(ops, words);
    }
    if (grey != nullptr) handle_free(ops, grey);
  }
  handle_free(ops, im.rows);
  im.rows = nullptr;
  *image = im;
  return r;
}

int line_measure_characters(RecordPool *lines, RecordPool *characters, int line, int skew) {
  if (!live(lines, line) || characters == nullptr) return 0;
  int n = 0, largest = 0;
  int64_t sum = 0;
  for_each_char(lines, characters, line, [&](int c) {
    const int h = height_of(rec<CharResult>(characters, c));
    sum += h;
    largest = std::max(largest, h);
    ++n;
  });
  if (n == 0) return 0;
  // Mean height, then the mean of those above half of it, then of those within half and twice it.
  auto mean_where = [&](auto keep, int fallback) {
    int64_t s = 0;
    int k = 0;
    for_each_char(lines, characters, line, [&](int c) {
      const int h = height_of(rec<CharResult>(characters, c));
      if (keep(h)) {
        s += h;
        ++k;
      }
    });
    return k > 0 ? static_cast<int>(s / k) : fallback;
  };
  const int h1 = static_cast<int>(sum / n);
  const int h2 = mean_where([&](int h) { return 2 * h > h1; }, h1);
  auto typical = [&](int h) { return 2 * h > h2 && h < 2 * h2; };
  int k = 0;
  for_each_char(lines, characters, line, [&](int c) { k += typical(height_of(rec<CharResult>(characters, c))) ? 1 : 0; });
  const int h3 = mean_where(typical, h2);
  int64_t middles = 0;
  int counted = 0;
  for_each_char(lines, characters, line, [&](int c) {
    const CharResult *cr = rec<CharResult>(characters, c);
    if (k > 0 && !typical(height_of(cr))) return;
    const int s = mul_div512(skew, (cr->left + cr->right) / 2);
    middles += (cr->top + cr->bottom + 2 * s) / 2;
    ++counted;
  });
  TextLine *l = rec<TextLine>(lines, line);
  l->typical_height = static_cast<int16_t>(h3);
  l->largest_height = static_cast<int16_t>(largest);
  l->middle = static_cast<int16_t>(middles / counted);
  return n;
}

int zone_small_print(int core, int64_t gaps, int64_t narrow) {
  if (core <= 0 || core > kSmallPrintHeavyCore) return 0;
  if (core <= kSmallPrintSureCore) return 1;
  if (core <= kSmallPrintCore) return 1024 * narrow >= kSmallPrintApart * gaps ? 1 : 0;
  return 1024 * narrow >= kSmallPrintClose * gaps && gaps > 0 ? 1 : 0;
}

namespace {

// Note 9: the median core band of the zone's lines (a little more than their x-height); 0 for a
// zone without one.
int zone_core_height(PipelineRun *run, int zone) {
  Work<int16_t> cores(ops_of(run));
  for_each_chain(run, zone, [&](const Chain &c) {
    Work<int16_t> lines(ops_of(run));
    if (!chain_lines(run, c, lines)) return 1;
    for (int i = 0; i < lines.size(); ++i) {
      const TextLine *l = rec<TextLine>(run->lines, lines[i]);
      if (l->core_bottom > l->core_top && !cores.push(static_cast<int16_t>(l->core_bottom - l->core_top))) return 1;
    }
    return 0;
  });
  if (cores.size() == 0) return 0;
  std::nth_element(cores.data(), cores.data() + cores.size() / 2, cores.data() + cores.size());
  return cores[cores.size() / 2];
}

// Note 12: the ink runs of one pixel on the zone's even or odd rows, whichever holds more of
// them, in 1,024 of those rows' ink runs under 12 pixels.
int64_t ones_either(const ZoneRunCounts &m) {
  int64_t most = -1;
  for (int k = 0; k < 2; ++k)
    if (m.runs[k] >= kEitherRuns) most = std::max(most, 1024 * m.ones[k] / m.runs[k]);
  if (most >= 0) return most;
  const int64_t runs = m.runs[0] + m.runs[1];
  return runs > 0 ? 1024 * (m.ones[0] + m.ones[1]) / runs : 0;
}

}  // namespace

int zone_run_counts(const ImageRecord *page, const ZoneRecord *z, ZoneRunCounts *m) {
  if (page == nullptr || z == nullptr || m == nullptr) return -1;
  *m = ZoneRunCounts{};
  const int left = std::max<int>(0, z->left), right = std::min<int>(page->width, z->right + 1);
  const int top = std::max<int>(0, z->top), bottom = std::min<int>(page->height, z->bottom + 1);
  for (int y = top; y < bottom; ++y) {
    const unsigned char *row = page->rows + static_cast<size_t>(y) * page->stride;
    const int k = y & 1;
    int white = -1, black = 0;  // the white run since the last ink (-1 before the first), the ink run
    for (int x = left; x <= right; ++x) {
      // A white byte ends the ink run as its first pixel would, and adds eight to the white run.
      if ((x & 7) == 0 && x + 8 <= right && row[x >> 3] == 0) {
        if (black > 0 && black < 12) ++m->runs[k];
        if (black == 1) ++m->ones[k];
        black = 0;
        if (white >= 0) white += 8;
        x += 7;
        continue;
      }
      if (x < right && ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0) {
        if (white > 0) {
          ++m->gaps[k];
          m->narrow[k] += white <= 2 ? 1 : 0;
        }
        white = 0;
        ++black;
      } else {
        if (black > 0 && black < 12) ++m->runs[k];
        if (black == 1) ++m->ones[k];
        black = 0;
        if (white >= 0) ++white;
      }
    }
  }
  return 0;
}

int zone_growth(int small_print, int core, const ZoneRunCounts *m) {
  if (m == nullptr) return ZONE_GROW_NONE;
  const int64_t runs = m->runs[0] + m->runs[1], ones = m->ones[0] + m->ones[1];
  const int64_t gaps = m->gaps[0] + m->gaps[1], narrow = m->narrow[0] + m->narrow[1];
  const bool large = core <= 0 || core > kHalfGrowthCore;
  if (small_print == 0) {
    // Note 12: print with rough edges and letters apart.
    const int apart = core > kHalfGrowthCore && core <= kHeadingCore ? kRoughNarrowGapsBody : kRoughNarrowGaps;
    const bool rough = gaps >= 64 && 1024 * narrow <= apart * gaps && 1024 * ones >= kRoughOnes[0] * runs &&
                       1024 * ones <= kRoughOnes[1] * runs;
    if (!rough) return ZONE_GROW_NONE;
    if (large) return ZONE_GROW_EACH_WAY;
    return core <= kSmallPrintHeavyCore ? ZONE_GROW_UP_DOWN : ZONE_GROW_RIGHT_UP_DOWN;
  }
  // Note 9: small print of thin strokes. Scanning at a lower resolution than the print was set
  // for can leave a hairline one pixel thick on every other row only, so either set of rows
  // counts on its own.
  if (runs < 64) return ZONE_GROW_NONE;
  const int64_t either = ones_either(*m);
  const int joined = core <= kSmallPrintSureCore ? kThinNarrowGaps : kThinNarrowGapsLarge;
  if (either >= kThinOnes && 1024 * narrow <= joined * gaps)
    return core <= kSmallPrintSureCore ? ZONE_GROW_LIGHT_SMALL : ZONE_GROW_EACH_WAY;
  // Small print with rough edges, however close its letters stand.
  if (either < kRoughOnes[0]) return ZONE_GROW_NONE;
  // Light print, its letters apart as in note 12, is read again thickened where it reads weakly.
  if (1024 * narrow <= kRoughNarrowGaps * gaps) return ZONE_GROW_LIGHT_SMALL_UP;
  return 1024 * narrow < kSmallRoughClose * gaps ? ZONE_GROW_RIGHT_UP_DOWN : ZONE_GROW_RIGHT_DOWN;
}

int small_print_smooth_cuts(int growth, float *cuts) {
  if (cuts == nullptr) return 0;
  int n = 0;
  switch (growth) {
    case ZONE_GROW_RIGHT_DOWN:
      cuts[n++] = kSmoothCutRough;
      cuts[n++] = kSmoothCutHeavy;
      break;
    case ZONE_GROW_LIGHT_SMALL:
    case ZONE_GROW_LIGHT_SMALL_UP:
      cuts[n++] = kSmoothCutThin;
      cuts[n++] = kSmoothCutRough;
      if (growth == ZONE_GROW_LIGHT_SMALL) cuts[n++] = kSmoothCutDark;
      break;
    default: break;
  }
  return n;
}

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
  if (!micr) {
    ZoneRunCounts m;
    zone_run_counts(page, rec<ZoneRecord>(run->zones, zone), &m);
    const int core = zone_core_height(run, zone);
    run->small_print = zone_small_print(core, m.gaps[0] + m.gaps[1], m.narrow[0] + m.narrow[1]);
    run->rough_edges = zone_growth(run->small_print, core, &m);
  }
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

int char_gap_allowance(const CharResult *previous, const CharResult *current) {
  if (previous == nullptr || current == nullptr) return 0;
  const uint16_t p = single_code(previous), q = single_code(current);
  if (narrow(p) && narrow(q)) return 96 * height_of(previous) / 256;
  if (narrow(p) && (q == '-' || q == '.' || q == '0' || (q >= '2' && q <= '9'))) return 48 * height_of(previous) / 256;
  if (narrow(q) && ((p >= '0' && p <= '9') || p == '$' || p == '-' || p == '.')) return 48 * height_of(current) / 256;
  // Note 5: beside a dash, the gap between the two boxes.
  if (dash(p) || dash(q)) return std::max(0, current->gap - std::max(0, current->left - previous->right));
  return 0;
}

int line_estimate_pitch(PipelineRun *run, int line, int *pitch) {
  if (run == nullptr || pitch == nullptr || !live(run->lines, line)) return -1;
  struct CellBox {
    int16_t prev, next;
    int16_t left, right, top, bottom;
  };
  RecordPool *cells = pool_create(ops_of(run), 32, sizeof(CellBox));
  if (cells == nullptr) return fail(PIPE_ERR_STORE);
  bool ok = true;
  int64_t sum = 0;
  int n = 0;
  for_each_char(run->lines, run->characters, line, [&](int c) {
    const CharResult *cr = rec<CharResult>(run->characters, c);
    const int w = cr->right - cr->left, h = height_of(cr);
    if (!ok || (w <= 1 && h <= 1)) return;
    const int k = pool_take(cells, POOL_APPEND);
    if (k < 0) {
      ok = false;
      return;
    }
    CellBox *b = rec<CellBox>(cells, k);
    b->left = cr->left;
    b->right = cr->right;
    b->top = cr->top;
    b->bottom = cr->bottom;
    sum += w;
    ++n;
  });
  if (!ok) {
    pool_destroy(cells);
    return fail(PIPE_ERR_RECORD);
  }
  if (n == 0) {
    pool_destroy(cells);
    *pitch = 0;
    return 1;
  }
  int h = static_cast<int>(sum / n);
  int64_t near_sum = 0;
  int k = 0;
  for (int b = pool_first(cells); b != -1; b = pool_next(cells, b)) {
    const int w = rec<CellBox>(cells, b)->right - rec<CellBox>(cells, b)->left;
    if (h < 2 * w && w < 2 * h) {
      near_sum += w;
      ++k;
    }
  }
  if (k > 0) h = static_cast<int>(near_sum / k);
  const TextLine *l = rec<TextLine>(run->lines, line);
  const int line_height = l->bottom - l->top;
  int answer = 1;
  *pitch = 3 * h / 2;
  if (3 * line_height >= 2 * h || k > 7) {
    int fitted = *pitch;
    int32_t error = INT32_MAX;
    pitch_fit(1, cells, h, &fitted, &error);
    *pitch = fitted;
    answer = static_cast<int64_t>(error) < 4LL * fitted * fitted ? 0 : 1;
  } else {
    *pitch = line_height;
  }
  pool_destroy(cells);
  return answer;
}

namespace {

// Note 10: a line of at least kFewWordsGaps gaps where fewer than one gap in kFewWordsRatio opens
// a word (English words average under six letters) has its threshold from the two gap groups.
constexpr int kFewWordsGaps = 20;
constexpr int kFewWordsRatio = 12;

// The class that best parts the gap histogram's classes above `from` from those at or below it
// (the split of least spread within the two groups); 0 when there is nothing to part or the
// upper group's mean is not at least twice the lower's and two classes more.
int two_group_split(const int *histogram, int from) {
  int64_t n = 0, sum = 0;
  for (int k = from; k < 64; ++k) n += histogram[k], sum += static_cast<int64_t>(k) * histogram[k];
  if (n < 2) return 0;
  int64_t n0 = 0, sum0 = 0;
  double best = -1, lower = 0, upper = 0;
  int split = 0;
  for (int k = from; k < 63; ++k) {
    n0 += histogram[k];
    sum0 += static_cast<int64_t>(k) * histogram[k];
    const int64_t n1 = n - n0;
    if (n0 == 0 || n1 == 0) continue;
    const double m0 = static_cast<double>(sum0) / n0, m1 = static_cast<double>(sum - sum0) / n1;
    const double between = static_cast<double>(n0) * n1 * (m1 - m0) * (m1 - m0);
    if (between > best) best = between, split = k, lower = m0, upper = m1;
  }
  // Two groups only when the upper lies well apart: not a run of even gaps parted in its middle.
  return upper >= 2 * lower + 2 ? split : 0;
}

// The word-gap threshold of note 7; in a small-print zone one class lower (note 13) and with the
// letters of several-letter cells counted (note 15). `letters_at`
// (may be null) receives the gap at which a letter between letters opens a word (note 14), 0 when
// that rule does not apply to the line.
int gap_threshold(RecordPool *lines, RecordPool *characters, int line, bool small_print, int *letters_at) {
  if (letters_at != nullptr) *letters_at = 0;
  if (!live(lines, line) || characters == nullptr) return -1;
  int chars = 0, measured = 0;
  int64_t widths = 0, codes = 0;
  for_each_char(lines, characters, line, [&](int c) {
    const CharResult *cr = rec<CharResult>(characters, c);
    const int n = std::max(1, text_length(cr));
    ++chars;
    if (cr->right - cr->left > 8 * n) {
      widths += cr->right - cr->left;
      codes += n;
      ++measured;
    }
  });
  if (chars == 0) return -1;
  if (measured == 0) return 12;
  const int e = static_cast<int>(widths / codes);
  // Note 15: in small print a cell of several letters counts as that many measured characters.
  if ((small_print ? codes : measured) < 5) return 2 * e / 3;
  const int u = std::max(1, (e + 63) / 64);
  int histogram[64] = {};
  bool first = true;
  for_each_char(lines, characters, line, [&](int c) {
    const CharResult *cr = rec<CharResult>(characters, c);
    const int n = std::max(1, text_length(cr));
    if (cr->right - cr->left > 8 * n && n > 1) histogram[0] += n - 1;
    if (first) {
      first = false;
      return;
    }
    const int k = std::clamp((cr->gap + u - 1) / u, 0, 63);
    ++histogram[k];
  });
  // Note 7: the turning class between the gaps inside words and the gaps between them.
  int peak = 0;
  for (int k = 1; k < 64; ++k)
    if (histogram[k] > histogram[peak]) peak = k;
  // The first empty class after the highest that has at least half the line's gaps below it: an
  // empty class among the few gaps above a peak of touching letters (class 0) ends nothing.
  int total = 0;
  for (int k = 0; k < 64; ++k) total += histogram[k];
  int below = 0;
  for (int k = 0; k <= peak; ++k) below += histogram[k];
  int empty = peak + 1;
  for (;;) {
    while (empty < 64 && histogram[empty] != 0) below += histogram[empty++];
    if (empty >= 64 || 2 * below >= total) break;
    ++empty;
  }
  int turn = empty;
  if (empty >= 64) {
    // No empty class: the first class after the peak that is lower than the class after it.
    turn = peak + 1;
    while (turn < 63 && histogram[turn] >= histogram[turn + 1]) ++turn;
  }
  // Note 13: in small print the class after the turning one already holds word gaps.
  const bool lowered = small_print && turn > peak + 1;
  if (lowered) --turn;
  const int threshold = u * std::min(turn, 63) + 1;
  // Note 14: the gap just past the empty class opens a word between letters when few gaps lie
  // there against the word gaps beyond it.
  if (letters_at != nullptr && empty < 63 && !lowered) {
    int at = 0, beyond = 0;
    bool first_char = true;
    for_each_char(lines, characters, line, [&](int c) {
      const int g = first_char ? 0 : rec<CharResult>(characters, c)->gap;
      first_char = false;
      at += g == threshold ? 1 : 0;
      beyond += g > threshold ? 1 : 0;
    });
    if (at > 0 && 2 * at <= beyond) *letters_at = threshold;
  }
  // Note 10: a threshold that leaves a long line almost without words is taken from the two
  // groups that the gaps fall into.
  int gaps = 0, opened = 0;
  for (int k = 1; k < 64; ++k) {
    gaps += histogram[k];
    if (u * k > threshold) opened += histogram[k];
  }
  // Note 15: in small print the letters are counted, whether they stand apart or in one cell.
  if (small_print) gaps = total;
  if (gaps < kFewWordsGaps || opened * kFewWordsRatio >= gaps) return threshold;
  const int split = two_group_split(histogram, peak);
  if (!(split > peak && u * split < threshold)) return threshold;
  if (letters_at != nullptr) *letters_at = 0;
  return u * split;
}

}  // namespace

int line_gap_threshold(RecordPool *lines, RecordPool *characters, int line) {
  return gap_threshold(lines, characters, line, false, nullptr);
}

int small_print_gap_threshold(RecordPool *lines, RecordPool *characters, int line) {
  return gap_threshold(lines, characters, line, true, nullptr);
}

int line_letter_gap(RecordPool *lines, RecordPool *characters, int line, int small_print) {
  int at = 0;
  gap_threshold(lines, characters, line, small_print != 0, &at);
  return at;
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
      if (line_build_words(run, line, threshold, letter_gap) != 0) return -1;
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
  PipelineRun run{context, page, cleaned, grey, zones, edges, cells, lines, members, nullptr, nullptr, 0, 0,
                  nullptr, -1, 0, 0};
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

}  // extern "C"
