/*
 * word_segmentation.h: the segmentation lattice of a word and the delivery of its characters.
 *
 *   SegmentContext                the line and the word a lattice is built for
 *   Word:       segment_word, deliver_word, path_weigh_light_stems
 *   Spans:      segment_span, segment_span_pitch
 *   Passes:     merge_pass_pieces, merge_pass_piece_groups, merge_pass_rule_pairs, repair_cut_cells,
 *               drop_swallowed_marks, word_read_whole, word_high_marks, word_decimal_points, word_low_commas,
 *               drop_cells_over_marks,
 *               word_fold_low_marks, merge_read_whole_letter, merge_join_whole_letter
 *   Cells:      cell_image_cut, cell_span_width, cell_make, cell_link_head, cell_recognise,
 *               cell_split_at_path, cell_is_noise, cell_wants_split, cut_span_max_run,
 *               cell_add_rn_variant, cut_ordinals
 *   In C++:     ServiceBuffer (a buffer of the memory services, released with its scope),
 *               CutImage (the ink between two cuts, for cutting it again), cut_right_of
 *
 * A word's lattice: the cut pool made by word_make_cuts (line_pieces.h) holds one cut before each
 * piece and one after the last; segmentation adds cuts inside pieces where it splits touching
 * characters, and cells (CharCell) from a cut to a later cut, each recognised. A cut's cells form
 * a chain from its first_cell through next_at_cut, newest first. The word path search
 * (word_path.h) chooses a chain of cells from the first cut to the last and leaves it in the
 * cuts' path_next; deliver_word hands the chosen characters to the shape base and the callback.
 *
 * A noise cell (one candidate with an empty string and score 56) stands for specks: it may lie on
 * the chosen path but is never delivered.
 *
 * Failures answer -1 after reporting (MOD_SHAPES, SEV_ERROR, code) (segmentation_records.h); the
 * caller frees the word's pools.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_WORD_SEGMENTATION_H
#define QUILLORA_ENGINE_RECOGNITION_WORD_SEGMENTATION_H

#include <stdint.h>

#include "engine/interface/char_results.h"
#include "engine/recognition/classifier.h"
#include "engine/recognition/segmentation_records.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CELL_NOISE_WIDTH = 1024,      /* a span wider than this is noise */
  MERGE_MAX_WIDTH = 45,         /* the five-piece pass never makes wider cells */
  REPAIR_WALK = 4               /* cells a repair walk makes at most on each side */
};

typedef struct SegmentContext {
  const MemCallbacks *mem;
  ShapeBase *base;              /* NULL: the shape base is off */
  OcrData *data;                /* recognition data (locked) */
  PpSession *lexicon;           /* language session whose dictionary the path search asks */
  const ClassifierSettings *settings;
  const uint8_t *grey;          /* NULL, or rows of 32 x words_per_row bytes */
  const uint32_t *image;        /* the line image, reversed word order */
  int rows, words_per_row;
  int char_height;              /* of the word */
  int max_width;
  int slant;
  int band_top, band_bottom;    /* the line's band of small letters (rows); band_bottom 0: not measured */
  /* NULL, or by cut record index (below merge_around_size): 1 where the whole piece starting at that
   * cut is one the word's merge passes still join; they then read only stretches holding such a
   * piece (word_read_whole, word_segmentation.cpp note 9) */
  const uint8_t *merge_around;
  int merge_around_size;
} SegmentContext;

/* Note 18 of word_segmentation.cpp: 1 when the cell cut into `image` (rows of the context, width
 * pixels) is read without the mark passes: its ink starts inside the measured band of small
 * letters, outside small print, for a cell the segmentation reads (not direct) with the mark passes
 * on; 0 otherwise (also for an empty image or an unmeasured band). */
int cell_reads_plain(const SegmentContext *ctx, const uint32_t *image, int width, int direct);
/* Note 18: 1 when a reading made without the mark passes stands (nothing read, or a best candidate
 * starting with an ASCII character); 0 when its best candidate is a letter or sign beyond ASCII,
 * which the mark passes settle, so the cell is read again with them. */
int plain_reading_stands(const CandidateRecord *candidates);

/* Light print (note 21 of word_segmentation.cpp): the readings of a bar (the stroke code, l, I, 1,
 * |), an H, a t or an f of every cell whose ink stays within the band of the word's small letters (measured
 * from its cells read surely as letters without ascender or descender) weighed by a fixed cost,
 * each such cell's candidates ordered by score again. Answers the number of cells weighed (0 when
 * the word has no such letter), -1 for a null pool. */
int path_weigh_light_stems(RecordPool *cells);
/* Whether the words of a line of these mode bits (LineModeBit) have their stems weighed by
 * path_weigh_light_stems before the path search (1 or 0): light print, print thresholded at a low
 * resolution, and broken print of broad stems (note 21). */
int line_weighs_stems(int flags);

/* Light print (light_regroup.cpp): when the chosen path's text is no word the dictionary holds,
 * its runs of cells read as stems, arches and bowls are grouped again over the lattice's cells
 * between the runs' cuts, read as letters of stems and bowls (an n as a u too); the cheapest text
 * of at least four letters whose core the dictionary holds, over at least one cell not of the
 * chosen path and costing at most `margin` more than the chosen path's readings (more for words
 * of more than six letters), becomes the path (cuts' path_next), its readings first in their
 * cells and cells read otherwise than before kept apart. Answers 1 when the path changed, 0 when
 * not, -1 for NULL arguments or a failed look-up. */
int path_regroup_light_stems(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int margin);

/* Light print (light_regroup.cpp note 12): as path_regroup_light_stems, but over the whole word,
 * its cells read as any small letter not rising above the band of the word's small letters, texts
 * searched on only while they begin a dictionary word, and none taken that is more than one code
 * longer than the chosen text. A negative margin asks for a text cheaper than the chosen path. */
int path_regroup_light_word(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int margin);

/* Broken print (light_regroup.cpp note 7): as path_regroup_light_stems, but over the whole word,
 * its cells read as any small letter, and with cores of three letters or more asked about. */
int path_regroup_broken_letters(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int margin);

/* Print thresholded at a low resolution (light_regroup.cpp notes 6 and 9): as
 * path_regroup_broken_letters, but only texts that begin a dictionary word are searched on, the
 * margin grows with the cells of the chosen path, and the word's first letter may be a capital. */
int path_regroup_thresholded_letters(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int margin);

/* Thresholded or broken print (light_regroup.cpp note 11): a word whose chosen cells' ink is no
 * taller than the small letters (93 % of char_height, the line's typical character height) but
 * read a letter rising above them (an "a" broken into "it") is spelled again of small letters
 * without ascenders only, as path_regroup_broken_letters does, a dictionary word of one letter or
 * more within `margin` taking its place. Answers as path_regroup_light_stems. */
int path_read_band_word(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int char_height, int margin);

/* Light print (light_regroup.cpp note 16): a chosen path whose text is a dictionary word of three
 * to eight small letters, one cell of which also reads (within `reach` of its best reading, or as
 * the twin of its one-letter best: n and u, c and e) a letter that spells a word the word values
 * rank higher, takes that letter, first in its cell, the cell kept apart; only where exactly one
 * word ranks highest. Answers 1 when a reading changed, 0 when not, -1 for NULL arguments or a
 * failed look-up. */
int path_choose_valued_light_word(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int reach);

/* Light print (light_regroup.cpp note 17): a chosen path whose text is a word of five or more small
 * letters the dictionary does not hold, and one cell of which, read as one letter, reads as a
 * letter it looks like when broken (d for l, h and b, v and y, i and l, t for l, r for t: the
 * letter read for the one meant) so that it spells a dictionary word, takes that letter first in
 * its cell, the cell kept apart; only where exactly one word is so near. Answers 1 when a reading changed, 0
 * when not, -1 for NULL arguments or a failed look-up. */
int path_respell_light_letter(PpSession *lexicon, RecordPool *cuts, RecordPool *cells);

/* Builds the lattice of one word over its cuts, runs the path search and its refinements, settles
 * look-alike letters of the chosen cells by their ink (path_settle_look_alikes), lets the
 * dictionary choose among the chosen cells' readings (path_choose_dictionary_word), reads a
 * misread group of three figures after a thousands comma again (path_read_figure_groups, without
 * a fixed pitch), and hands back the cell pool (*cells; the caller destroys it). */
int segment_word(const MemCallbacks *services, ShapeBase *base, OcrData *data, PpSession *lexicon,
                 const ClassifierSettings *settings, const uint8_t *grey, const uint32_t *image, int rows,
                 int words_per_row, const LineWord *word, RecordPool *cuts, RecordPool **cells);

/* The cells of the span from `cut` to the next cut (one piece): proportional text (split where
 * needed) and fixed pitch. */
int segment_span(const SegmentContext *ctx, RecordPool *cuts, int cut, RecordPool *cells);
int segment_span_pitch(const SegmentContext *ctx, RecordPool *cuts, int cut, RecordPool *cells);

/* Cells over k = 2 .. 5 consecutive stretches between first_cut and end_cut (-1: the word's end)
 * whose width lies within min_width .. max_width. rule_mode 1: the merge rules are asked first and
 * cells they do not accept are read by the classifier's direct pass; rule_mode 0: shape base
 * first. */
int merge_pass_pieces(const SegmentContext *ctx, int k, int min_width, int max_width, int rule_mode,
                      RecordPool *cuts, int first_cut, int end_cut, RecordPool *cells);
/* A merge the direct pass read nothing in, read again by the whole-letter groups without the shape
 * base (word_segmentation.cpp note 13): the reading stays when its first is a small letter of bowls
 * and arches (a c e m n o r s u, marked or not), else the cell is left without one. Answers 1 when
 * a reading stays, 0 when none does, -1 after reporting. */
int merge_read_whole_letter(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int run);
/* A merge the direct pass read poorly, read again by the whole-letter groups without the shape base
 * (word_segmentation.cpp note 14): their readings join the cell's direct ones when the first is a
 * plain a c e m n o r s u scoring clearly better than the direct reading and the merge swallows no
 * letter a stretch of it reads surely; otherwise the cell keeps its direct readings. It is read
 * without the marked-letter step first, and in full only when that reading joins (note 17).
 * Answers 1 when they join, 0 when not, -1 after reporting. */
int merge_join_whole_letter(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int run);
/* Cells over two neighbouring whole pieces that were split into more than four parts together. */
int merge_pass_piece_groups(const SegmentContext *ctx, int min_width, int max_width, int rule_mode,
                            RecordPool *cuts, int first_cut, int end_cut, RecordPool *cells);
/* The Cyrillic and Greek pair rules over every two neighbouring stretches, and the double bowl
 * (rule_double_bowl) over every three. */
int merge_pass_rule_pairs(const SegmentContext *ctx, RecordPool *cuts, int first_cut, int end_cut,
                          RecordPool *cells);
/* Drops the cells over whole pieces that swallow a full stop or comma standing apart after the
 * letter they read (word_segmentation.cpp note 6); answers the number dropped. */
int drop_swallowed_marks(RecordPool *cuts, int first_cut, RecordPool *cells);
/* Apostrophes standing high between letters (word_segmentation.cpp note 11): each such whole
 * piece's cell reads "'" first, at its best score, and its cuts (left, right) go to marks, at most
 * max_marks pairs. Answers the number of marks found, -1 for a bad argument. */
int word_high_marks(RecordPool *cuts, RecordPool *cells, int16_t *marks, int max_marks);
/* Decimal points between figures (word_segmentation.cpp note 19): each whole piece that stands as a
 * full stop or comma between two pieces read as figures has its cuts (left, right) go to marks, at
 * most max_marks pairs, for drop_cells_over_marks. Answers the number found, -1 for a bad argument. */
int word_decimal_points(RecordPool *cuts, RecordPool *cells, int16_t *marks, int max_marks);
/* A comma ending the word (word_segmentation.cpp note 20): the last whole piece, in the lower half
 * of the line's small-letter band (ctx), across and below the foot of the piece before it, which
 * stands on the band's bottom, reads "," first at its best score and its cuts (left, right) go
 * to marks (one pair at most) for drop_cells_over_marks. Answers 1 or 0, -1 for a bad argument. */
int word_low_commas(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int16_t *marks, int max_marks);
/* Cells whose ink starts inside the word's small-letter band, read first as a small letter with a
 * mark over it, read their marked letters as the plain ones (word_segmentation.cpp note 12).
 * Answers the number of cells changed, -1 for a bad argument. */
int word_fold_low_marks(RecordPool *cuts, RecordPool *cells);
/* Unlinks every cell that holds one of the `count` marks (cut pairs of word_high_marks) together
 * with a stretch beside it; answers the number dropped, -1 for a bad argument. */
int drop_cells_over_marks(RecordPool *cuts, RecordPool *cells, const int16_t *marks, int count);
/* Whether the word's merge passes are left out (word_segmentation.cpp note 9): every piece from
 * first_cut on stands as the one cell of its whole piece, reading well as a plain letter (an
 * apostrophe between letters too), and these letters spell a word the dictionary (the calls of
 * word_path_lexicon) holds. 1 yes, 0 no (also without a dictionary to trust), -1 after reporting
 * a failed look-up. With `around` (around_size bytes by cut record index, cleared by the caller),
 * a suspect letter read as one code no worse than NOISE_SCORE and marks before or after the
 * letters do not refuse the word: their pieces are marked there, and the answer is 2 (only the
 * merges holding a marked piece are read). */
int word_read_whole(PpSession *lexicon, RecordPool *cuts, int first_cut, RecordPool *cells, uint8_t *around,
                    int around_size);
/* Cells around the cuts strictly between first_cut and end_cut that start no cell, so that the
 * lattice stays connected. */
int repair_cut_cells(const SegmentContext *ctx, int max_width, RecordPool *cuts, int first_cut, int end_cut,
                     RecordPool *cells);

/* Columns the image of a cell between two cuts may span: at least 1. */
int cell_span_width(RecordPool *cuts, int left_cut, int right_cut);
/*
 * The image of the cell between two cuts: each row's pixels between the two cuts' profiles,
 * specks and stray bottom marks trimmed, cropped to its ink columns. image_out needs rows x
 * image_words(cell_span_width) words, grey_out (with a grey image) rows x cell_span_width bytes.
 * *width is the ink width, *origin the line column of the image's first column. Answers 0, 1 when
 * the image holds no ink (nothing reported), -1 for bad arguments.
 */
int cell_image_cut(const MemCallbacks *services, const uint8_t *grey, const uint32_t *line_image, int rows,
                   int words_per_row, RecordPool *cuts, int left_cut, int right_cut, uint8_t *grey_out,
                   uint32_t *image_out, int *width, int *origin);

/* A new cell from left_cut to right_cut (unrecognised, not in any cut's chain): its index or -1
 * after reporting LR_ERR_RECORD. */
int cell_make(RecordPool *cells, int left_cut, int right_cut);
/* The cell enters the head of the chain of cells starting at the cut. */
void cell_link_head(RecordPool *cuts, RecordPool *cells, int cut, int cell);
/* Cuts the cell's image and recognises it (shape base first unless direct): 0; 1 when its image
 * holds no ink (the cell stays unrecognised); -1 after reporting. *width receives the ink width. */
int cell_recognise(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int direct, int run,
                   int *width);
/* Splits the span from cut k to cut end along a cut path (its two sides over the ink rows top ..
 * bottom - 1, columns relative to origin): a new cut before cut `before` (gap 0), and the cells
 * from k to it and from it to end, each recognised and put at the head of its cut's chain. The
 * new cut's and cells' indexes go to *cut, *left and *right. 0, or -1 after reporting. */
int cell_split_at_path(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int before, int end,
                       int top, int bottom, int origin, const int16_t *cut_left, const int16_t *cut_right, int *cut,
                       int *left, int *right);
/* 1 for a noise cell. */
int cell_is_noise(const CharCell *cell);
/* Whether the recognised whole-piece cell of a span (ink width `width`) is split: not when the
 * shape base knew it, the line's mode lacks LINE_MODE_SPLIT, it is 9 columns or narrower, or 10
 * to 12 columns with the recogniser's height for it equal to its ink height; not when it is less
 * than half as wide as that height; not when its best candidate is one code scoring below 56,
 * except "Œ" and "œ" always and "m" scoring 40 or more at 36 columns or wider. 1 or 0. */
int cell_wants_split(const CharCell *cell, int width, int mode);

/* The widest run of touching pieces between two cuts. */
int cut_span_max_run(RecordPool *cuts, int from, int to);

/* Adds, for every candidate containing `from`, the string with its first `from` replaced by `to`
 * scored one worse (unless it is a candidate already). Answers the number of variants merged. */
int cell_add_rn_variant(CandidateRecord *candidates, const uint16_t *from, const uint16_t *to);

/* The order of every cut of the pool (ordinals[cut index] = place from 0), for cuts up to the
 * pool's high water; -1 for records not in the order. ordinals needs pool_high_water entries. */
void cut_ordinals(RecordPool *cuts, int16_t *ordinals);

/* Walks the chosen path from the first cut: every cell on it but noise goes through the shape
 * base (looked up, else entered) and to the callback (when given) with its box, shape and gap.
 * Answers 0; -1 without a report when the path names no cell; -1 after reporting on failure
 * (LR_ERR_CALLBACK when the callback answered a negative value). */
int deliver_word(const MemCallbacks *services, CharCallback callback, void *context, ShapeBase *base,
                 const uint32_t *line_image, int rows, int words_per_row, RecordPool *cuts, RecordPool *cells);

#ifdef __cplusplus
}

#include <cstring>

/* A copy of a segmentation context whose classifier settings leave out the mark passes (the
 * accent pre-pass and decomposition), for readings of which only plain letters are used; a
 * context without settings is copied as it is. */
struct UnmarkedContext {
  SegmentContext context;
  ClassifierSettings settings{};
  explicit UnmarkedContext(const SegmentContext *ctx) : context(*ctx) {
    if (ctx->settings == nullptr) return;
    settings = *ctx->settings;
    settings.flags = static_cast<uint16_t>(settings.flags & ~CLASSIFIER_FLAG_ACCENTS);
    context.settings = &settings;
  }
  UnmarkedContext(const UnmarkedContext &) = delete;
  UnmarkedContext &operator=(const UnmarkedContext &) = delete;
};

/* Buffers of the memory services (count elements, zeroed, at least one), released when the scope
 * ends; get() is NULL when the services could not give one. */
template <typename T>
class ServiceBuffer {
 public:
  ServiceBuffer(const MemCallbacks *mem, size_t count) : mem_(mem) {
    const size_t n = count == 0 ? 1 : count;
    data_ = static_cast<T *>(handle_alloc(mem, sizeof(T) * n));
    if (data_ != nullptr) std::memset(data_, 0, sizeof(T) * n);
  }
  ~ServiceBuffer() {
    if (data_ != nullptr) handle_free(mem_, data_);
  }
  ServiceBuffer(const ServiceBuffer &) = delete;
  ServiceBuffer &operator=(const ServiceBuffer &) = delete;
  T *get() const { return data_; }
  bool ok() const { return data_ != nullptr; }

 private:
  const MemCallbacks *mem_;
  T *data_;
};

#include <vector>

/* The image of the cells' span from cut k to cut e, cut out of the line for cutting it again:
 * its width, its first column in the line (origin), its ink rows top .. bottom - 1, and the
 * narrowest part a cut may leave (cut_min_part). ready is 1 when the span can be cut (wider than
 * two such parts, ink on at most LINE_MAX_ROWS rows), 0 when not, -1 after reporting. */
struct CutImage {
  ServiceBuffer<uint32_t> image;
  int width = 0, origin = 0, top = 0, bottom = 0, min_part = 0, ready = 0;
  CutImage(const SegmentContext *ctx, RecordPool *cuts, int k, int e);
  /* The ink of each column over the rows top .. bottom - 1. */
  std::vector<int> column_ink() const;
};

/* The first cut after k, before e, whose left edge lies right of line column x; e when none does:
 * the cut before which a new cut at x goes. */
int cut_right_of(RecordPool *cuts, int k, int e, int x);
#endif

#endif
