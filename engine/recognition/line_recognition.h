/*
 * line_recognition.h: recognition of one text line, and of one character image.
 *
 *   Line:        line_settings_for_font, recognise_line, line_run
 *   Words:       words_from_pieces, typical_height, word_gap_threshold, word_rethreshold,
 *                words_drop_light_pieces
 *   Characters:  recognise_cell, recognise_image, classify_image, classifier_to_candidates,
 *                candidates_add_e_for_c, candidates_fold_marks, classify_memo_begin, classify_memo_end
 *
 * recognise_line (the page pipeline's entry, declared in engine/interface/pipeline_steps.h) takes
 * the bilevel image of a line (line_pieces.h gives its reversed word order) and, when the page
 * came in grey or colour, its grey image (one byte per pixel, rows of 32 x words_per_row bytes,
 * left to right); it finds the line's pieces and words and hands every word to segmentation
 * (word_segmentation.h), which delivers the characters through the callback.
 *
 * A character image is recognised by the shape base first (a character whose shape is known costs
 * one look-up) and by the classifier second; images are halved until they fit 120 rows and 256
 * words with four spare rows.
 *
 * Failures answer -1 after reporting (MOD_SHAPES, SEV_ERROR, code) with the codes of
 * segmentation_records.h; recognise_line adds LR_ERR_LINE after any failure below it. The
 * recognition data must stay locked while a line is recognised (the shape base's page start locks
 * it).
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_LINE_RECOGNITION_H
#define QUILLORA_ENGINE_RECOGNITION_LINE_RECOGNITION_H

#include <stdint.h>

#include "engine/interface/char_results.h"
#include "engine/interface/recognition_params.h"
#include "engine/recognition/classifier.h"
#include "engine/recognition/segmentation_records.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Mode bits of the line settings read by line recognition and segmentation. */
enum LineModeBit {
  LINE_MODE_THICKEN = 0x02,     /* classify a light image thickened when the first try is weak */
  LINE_MODE_SPLIT = 0x04,       /* split touching characters */
  LINE_MODE_MERGES = 0x08,      /* the extra merge passes of a word */
  LINE_MODE_CLOSE = 0x40,       /* close horizontal gaps before classifying (magnetic ink) */
  LINE_MODE_SMALL_PRINT = 0x100, /* small print read at twice its size: the word path search weighs
                                   the symbols its broken letters read as (word_path.h) */
  LINE_MODE_LIGHT = 0x200,       /* light print at its own size: the stems of its small letters are
                                   not read as tall letters (path_weigh_light_stems) */
  LINE_MODE_THRESHOLDED = 0x400, /* print thresholded at a low resolution: with small print, the
                                    search weighs quote marks as such symbols too; only narrow words
                                    are read again from other images, broad cells are not cut anew
                                    (line_recognition.cpp note 5, broad_cells.cpp note 21) */
  LINE_MODE_BROKEN = 0x800,      /* broken print read at its own size: a word no dictionary holds
                                    has its pieces grouped again into letters as thresholded
                                    print's are, within a narrower margin (note 9) */
  LINE_MODE_BROKEN_STEMS = 0x1000 /* print broken to its stems that the stems of light print fit:
                                    broken print of stems four pixels or more across (a page of a
                                    lower resolution enlarged), smooth small print read at its own
                                    resolution; the stems of its small letters are weighed as
                                    light print's are */
};

enum {
  RECOGNISE_MAX_ROWS = 120,     /* taller images are halved */
  RECOGNISE_LIMIT_WORDS = 8192, /* (rows + 4) x words beyond this: refused */
  RECOGNISE_SMALL_ROWS = 47,    /* up to this many rows an image too wide stays unrecognised */
  SMALL_PRINT_BUDGET = 3,       /* the least tree-walk budget of a line of small print 2 */
  CLASSIFY_GRID_HEIGHT = 30,
  CLASSIFY_GRID_WIDTH = 24,
  CLOSE_GAP = 5
};

/*
 * The line settings for the run's font type (set_param key 48):
 *   font type  1: mode 3, budget 2;  8: mode 33, budget 5, degraded;  9: mode 45, budget 4,
 *   degraded;  10, 11: mode 1, budget 2;  12 (E-13B): mode 137, budget 2;  15 (CMC-7): mode 65,
 *   budget 4;  16 and any other: mode 29, budget 2;
 * the resolution, pitch kind and the run's reserved value follow; the pitch value is the fixed
 * pitch in pixels (the resolution divided by the characters per inch the host gave, 0 without a
 * fixed pitch). Small print (params->small_print) adds LINE_MODE_SMALL_PRINT. Small print 2 (the
 * smallest thin print, and light rough small print) adds LINE_MODE_THICKEN too and walks the
 * reference trees with a budget of at least SMALL_PRINT_BUDGET: at budget 2 the walk left the
 * right letter out of some worn cells (6 pt print: "was" read "as"); budgets 4 to 12 mend one
 * character more on those pages at twice the walk's extra cost. Other small print (small print 1:
 * most 200 dpi body text, read doubled) keeps its font's budget: at 3 its walks took a tenth
 * more time and listed a seventh more shapes to compare, and read no word otherwise on the
 * degraded, office and built-in pages. Light print read at its own size (small print
 * RECOGNISE_LIGHT_PRINT) adds LINE_MODE_LIGHT alone; thresholded print (params->thresholded)
 * adds LINE_MODE_THRESHOLDED, broken print (params->broken_print) LINE_MODE_BROKEN. *union_mode
 * receives the mode of
 * line_pieces (font types 1 and 8: 1; 10, 11: 2;
 * 12: 4; 15: 3; 16: 6; others 0). Answers 0, -1 for NULL arguments.
 */
int line_settings_for_font(const RecognitionParams *params, ClassifierSettings *settings, int *union_mode);

/* Recognises the line of `rows` rows (columns x_offset .. x_offset + width - 1) with the shape
 * base, recognition data and language session given: pieces, words, then per word its slant,
 * first cuts, segmentation and delivery. A line without pieces answers 0 and delivers nothing. */
int line_run(const MemCallbacks *mem, CharCallback callback, void *callback_data, ShapeBase *base, OcrData *data,
             PpSession *lexicon, ClassifierSettings *settings, int union_mode, uint8_t *grey, const uint32_t *bits,
             int rows, int words_per_row, int x_offset, int width);

/* The most other images of a line line_run_two reads words from. */
#define LINE_OTHER_IMAGES 4

/* As line_run, with up to LINE_OTHER_IMAGES other images of the same line (same rows and words,
 * made otherwise from the page), each read with its own settings: a word whose reading is not a
 * dictionary word is read again from the other images in turn, each where one word there spans
 * the same columns, and the first such reading the dictionary holds is delivered instead
 * (line_recognition.cpp note 5), its shapes kept apart in the shape base. With widest > 0 a word
 * over that many character heights wide is not read from the first other image (0: any width),
 * and a reading of it that adds marks at an end is not taken.
 * Without other images (others 0), or with a grey image, as line_run. */
int line_run_two(const MemCallbacks *mem, CharCallback callback, void *callback_data, ShapeBase *base, OcrData *data,
                 PpSession *lexicon, ClassifierSettings *settings, int union_mode, uint8_t *grey, const uint32_t *bits,
                 ClassifierSettings *const *other_settings, const uint32_t *const *other_bits, int others,
                 int widest, int rows, int words_per_row, int x_offset, int width);

/* The widest word, in character heights, that line_run_two reads again from its `k`th other
 * image (k from 1: the first other image is bounded by the caller's `widest`) on a line of the
 * mode bits `flags` (LineModeBit): six (five for characters of 32 to 41 rows), four from the
 * third other image on; light print (LINE_MODE_LIGHT) seven from its second. */
int line_reread_widest(int k, int char_height, int flags);

/* Whether a word `width` pixels wide on a line of thresholded print whose characters stand
 * `char_height` pixels high is narrow enough to be read again from the line's other images: 1
 * under four character heights, 0 otherwise (and for a height of 0 or less). */
int line_thresholded_rereads(int width, int char_height);

/* Whether a word's first reading, `length` codes of `text` that the dictionary holds, is read again
 * all the same on a line of the mode bits `flags`: 1 on a line of thresholded print
 * (LINE_MODE_THRESHOLDED) when the word, marks at its ends left out, is one of up to eight
 * letters that no word-value table values (the dictionary calls' unvalued); 0 otherwise; -1
 * after a failed look-up. */
int line_reread_unvalued(PpSession *lexicon, const uint16_t *text, int length, int flags);

/* Groups the pieces (line order) into the empty pool `words` (LineWord records). With a pitch
 * (pixels) the pieces are first merged for it and the gap threshold is 3 pitch / 4; otherwise the
 * threshold is word_gap_threshold of the typical height. Answers 0 or -1 after reporting
 * LR_ERR_RECORD. */
int words_from_pieces(RecordPool *pieces, int rows, RecordPool *words, int pitch, int union_mode);
/* The gap threshold words_from_pieces uses (pixels), and the largest character width. */
int words_gap_and_width(RecordPool *pieces, int pitch, int *height, int *threshold, int *largest_width);

/* The typical height of the pieces (means narrowed twice around the bulk), at least 16. */
int typical_height(RecordPool *pieces);
/* The gap (pixels) beyond which two pieces belong to different words, from the histogram of the
 * gaps scaled to the typical height a. */
int word_gap_threshold(RecordPool *pieces, int a);

/* Re-thresholds the grey image over columns first_column .. end_column - 1 of every row so that
 * the threshold that best separates the pixels black and white in the line image maps to 128,
 * black ink below it and background above. Answers 0 or -1. */
int word_rethreshold(uint8_t *grey, int rows, int row_length, int first_column, int end_column,
                     const uint32_t *bits, int words_per_row);
/* Takes out of their words, and frees, the pieces whose grey pixels between their borders are all
 * 128 or lighter; words left without pieces are freed. Answers the number of pieces dropped. */
int words_drop_light_pieces(RecordPool *words, RecordPool *pieces, int rows, const uint8_t *grey, int row_length);

/* Recognises the image of a cell (normal order, `rows` rows of the line): shape -1, no candidate,
 * score 255, run value `run`, top 0 and bottom `rows` first; an image of width 0 stays so; else
 * recognise_image fills shape, candidates, top and bottom, and the cell's score takes the first
 * candidate's. direct: a direct group pass of the classifier (the shape base is not asked). */
int recognise_cell(const MemCallbacks *mem, ShapeBase *base, OcrData *data, const ClassifierSettings *settings,
                   int direct, const uint8_t *grey, const uint32_t *image, int rows, int width, int run,
                   CharCell *cell);

/* Recognises one character image: its ink rows (*top, *bottom), then the shape base (unless
 * direct) and the classifier on the image halved as needed. Answers 0 (also when the image is too
 * wide to be recognised: no candidates) or -1 (without a report when the image is too large even
 * for halving). */
int recognise_image(const MemCallbacks *mem, ShapeBase *base, OcrData *data, const ClassifierSettings *settings,
                    int direct, const uint8_t *grey, const uint32_t *bits, int rows, int width, int run, int *shape,
                    CandidateRecord *candidates, int *top, int *bottom);

/* The classifier on an image of `rows` ink rows (closed first with LINE_MODE_CLOSE, and once more
 * thickened with LINE_MODE_THICKEN when the first answer is weak and the image light). Between
 * classify_memo_begin and classify_memo_end an image asked again on the same terms gets the
 * candidates of its first classification (line_recognition.cpp note 8). */
int classify_image(OcrData *data, const ClassifierSettings *settings, int run, int direct, const uint8_t *grey,
                   const uint32_t *bits, int rows, int width, CandidateRecord *candidates);
/* One classification into candidates (grid 30 x 24): a direct group pass keeps its allowed
 * strings; otherwise classify_char. Without recognition data (NULL) the image stays unread: no
 * candidates, no failure. */
int classifier_to_candidates(OcrData *data, ClassifierSettings *settings, int direct, const uint32_t *bits, int rows,
                             int width, CandidateRecord *candidates);
/* "c" brings "e": when "c" is a candidate, "e" gets the score of "c" plus one (a better "e"
 * keeps its own); the candidates stay ordered by score. Answers 1 when "e" was added or changed. */
int candidates_add_e_for_c(CandidateRecord *candidates);
/*
 * The readings of an image that holds no mark over its letter (its ink starts inside the small
 * letters' band; word_segmentation.cpp note 12): when the first reading is a Latin small letter
 * with a mark over it whose plain letter is a, c, e, m, n, o, r, s, u, v, w, x, y or z, every such
 * single-code reading becomes its plain letter, at the same score and with body height `height`;
 * a string read twice keeps its first (best) reading and the order stays. Answers the number of
 * readings changed (0: the record is untouched), -1 for a NULL record.
 */
int candidates_fold_marks(CandidateRecord *record, int height);
/* The classifications of a page run kept for images asked again (line_recognition.cpp note 8):
 * begin opens the store (calls nest; the outermost end releases it). Without an open store every
 * image is classified. */
void classify_memo_begin(void);
void classify_memo_end(void);

#ifdef __cplusplus
}
#endif

#endif
