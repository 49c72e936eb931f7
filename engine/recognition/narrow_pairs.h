/*
 * narrow_pairs.h: two touching narrow letters read as one letter, mended by the word.
 *
 *   line_small_band, narrow_pair_suspect, path_split_narrow_pairs
 *
 * In worn or heavy print two narrow letters touch and the classifier reads the pair as one letter
 * with a good score: "ll" as u or n, "il" as o. Such a cell reads well, so segmentation never cuts
 * it, and the word comes out wrong ("will" read "wiu", then "win"). The cell's geometry gives it
 * away: it reaches the ascender line while its reading is a letter of x-height only. Cutting every
 * such cell reads other words wrong ("hall" as "haII"); here the word decides. When the chosen
 * path holds such a cell (or an m, or a capital after a small letter, in a word the dictionary
 * does not hold), it is cut along its cheapest paths of least ink, the parts are recognised, and
 * a cut is taken only when its parts read well and their readings make the word a dictionary
 * word. A capital I after a small letter (an l with heavy serifs) is read l or i the same way,
 * when that makes the word. In a word the dictionary does not hold, a cell that reaches the
 * ascender line with a reading of several codes or of a letter other than a stroke ("vi11" for
 * "vill", "B" for "Fi") is read through the chains of cells the lattice holds over its own cuts,
 * or cut, in the same way; a lone stroke beside it may read l, and when nothing makes the word,
 * the cells of its own chain are tried like those of any path. Last, a broad cell of such a word
 * that reads poorly ("nht" for "nin") is read through its parts, over its own cuts or cut again,
 * when they read better a letter and make a dictionary word; a broad cell reading well as other
 * letters ("bn" for "im") when its parts read surely and make one.
 *
 * Failures answer -1 after reporting (MOD_SHAPES, SEV_ERROR, code) (segmentation_records.h).
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_NARROW_PAIRS_H
#define QUILLORA_ENGINE_RECOGNITION_NARROW_PAIRS_H

#include <stdint.h>

#include "engine/recognition/word_segmentation.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  NARROW_PIECE_SCORE = 40,      /* the two parts of a cut pair read at this score or better together */
  NARROW_PAIR_CELLS = 3,        /* suspect cells of one word tried at most */
  NARROW_PAIR_CUTS = 3,         /* cut paths tried in one cell */
  NARROW_CHAIN_CELLS = 6,       /* cells of one chain through a suspect cell's own cuts, at most */
  NARROW_CHAIN_READINGS = 256,  /* ways of reading one chain tried at most */
  NARROW_CHAINS = 32,           /* chains through one suspect cell tried at most */
  NARROW_PAIR_LOOKUPS = 64,     /* readings of one suspect cell looked up at most */
  NARROW_CHAIN_MARGIN = 12,     /* a tall cell's parts read at most this far behind their best */
  BROAD_MIN_WIDTH = 80,         /* a broad cell is this many hundredths of the character height wide */
  BROAD_POOR_SCORE = 30,        /* a broad cell's best reading scores worse than this */
  BROAD_PART_SCORE = 80,        /* a part of a broad cell reads at this score or better */
  BROAD_PART_SHARE = 75,        /* or at this many hundredths of the whole cell's score, */
  BROAD_PART_MOST = 90,         /* but never worse than this */
  BROAD_MARKED_PART = 30,       /* a part of a cell read as accented letters reads this well */
  BROAD_SPAN_SURE = 10,         /* a neighbour reading this well is not read with a broad cell */
  BROAD_SPAN_WORST = 60,        /* unless the broad cell reads worse than this: a letter cut too */
                                /* narrow reads well, its part in the next cell makes that poor */
  BROAD_SURE_PART = 40,         /* then each part of the span reads at this score or better */
  BROAD_NARROW_WORST = 50,      /* a cell narrower than a broad one reading worse than this is read
                                   in spans with its neighbours */
  BROAD_SPAN_WIDTH = 200,       /* a span of two cells is at most this many hundredths of a height */
  BROAD_SPAN_JOIN = 130,        /* a new cell across a span's middle cut, at most this wide */
  BROAD_PART_MARGIN = 30,       /* and at most this far behind the part's best reading */
  BROAD_STROKE_WIDTH = 45,      /* a part of a well read cell read i, l, I or j: at most this many
                                   hundredths of the character height wide */
  BROAD_WELL_CUT_SCORE = 10,    /* a well read cell scoring better than this, or narrower than
                                   BROAD_SPAN_JOIN, is not cut anew */
  BROAD_WELL_COLUMN_CUTS = 2,   /* straight cuts at the thinnest columns of a well read cell */
  BROAD_PLAIN_MARGIN = 10,      /* another cell's letters read without accents, or with e for c,
                                   this far behind */
  BROAD_NEAR_MARGIN = 20,       /* another cell of a span's word read by a reading this close */
  BROAD_PATH_CUTS = 1,          /* new cut paths of least ink through a broad cell */
  BROAD_COLUMN_CUTS = 3,        /* straight cuts at the thinnest columns of a broad cell */
  BROAD_CELLS = 2,              /* broad cells of one word tried at most */
  BROAD_READINGS = 1024,        /* ways of reading the chains through one broad cell, at most */
  BROAD_CHAINS = 256,           /* chains through one broad cell tried at most */
  BROAD_KNOWN_CUTS = 3          /* cut paths over cuts the cell holds passed over, at most */
};

enum {
  BROAD_LOST_SCORE = 60, /* a cell read as marks is a broad cell when it scores worse than this */
  BROAD_POOR_SPAN_WIDTH = 220, /* a span of two cells both reading poorly, at most this wide */
  BROAD_LETTER_MOST = 110,     /* a part read best as one letter reads no worse than this */
  BROAD_THREE_SPAN_WIDTH = 280, /* a span of a very poor cell and both its neighbours, or of two
                                   poor cells reading three letters, at most */
  BROAD_HELD_LOST_SCORE = 150,  /* in small print, a cell of a held word reading this poorly is broad */
  SMALL_HEIGHT_CAPITAL_MARGIN = 80 /* an H at the small letters' height reads a small letter this far
                                      behind it */
};

/* The band of the small letters of a line image (rows x words_per_row words, 1 = ink): the
 * longest run of rows whose ink is at least a quarter of the fullest row's; *top its first row,
 * *bottom the row after its last. Answers 0, or -1 for bad arguments or a line without ink. */
int line_small_band(const uint32_t *image, int rows, int words_per_row, int *top, int *bottom);

/* Whether a cell read `code` over the ink rows top .. bottom - 1 may hold two narrow letters: its
 * reading is a letter of x-height only and its ink reaches a third of the band's height above
 * the band (an ascender) or below it (a descender). 1 or 0. */
int narrow_pair_suspect(int code, int top, int bottom, int band_top, int band_bottom);

/* Where the first capital I of the codes from .. to - 1 of a word's text (length codes) stands
 * when it follows a small letter: a stroke that heavy serifs made an I, read l or i where that
 * makes the word. -1 when the first I follows no small letter, or there is none. */
int narrow_inner_i(const uint16_t *text, int length, int from, int to);

/* The pass over a word's chosen path (written in the cuts' path_next): see the file's head. A cut
 * that is taken enters the lattice with its two cells and the path goes through them, each part's
 * chosen reading first. Answers 1 when the path changed, 0 when not, -1 after reporting. */
int path_split_narrow_pairs(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells);

#ifdef __cplusplus
}
#endif

#endif
