/*
 * word_path.h: the choice of a word's reading over its segmentation lattice.
 *
 *   String store:  StringStore, strings_create, strings_reserve, strings_at, strings_free
 *   Search:        word_choose_path, span_best_score, paths_build, path_start, path_extend,
 *                  path_copy_strings, paths_keep_best, paths_dictionary_rescore,
 *                  word_choose_path_mode, span_best_score_mode, paths_build_mode, rare_symbol,
 *                  path_case_memo_open, path_case_memo_close
 *   Refinement:    path_enrich_cells, path_merge_cells, cell_take_subpaths, path_prefer_whole_letters,
 *                  path_weigh_symbol_cells
 *   Dictionary:    LexiconCalls, lexicon_holds_word, word_path_lexicon_install, path_choose_dictionary_word,
 *                  text_core, dictionary_core, lexicon_holds_text
 *
 * A word path is a chain of cells from the word's first cut; it is kept in a CharCell record
 * (segmentation_records.h): top and bottom span its cells, left_cut and right_cut are its ends,
 * score is its best reading's score, next_at_cut links the paths in score order, path_cells heads
 * its cell list (nodes of a list pool) and path_length counts its cells. Its CandidateRecord holds
 * at most 8 readings of the whole path: string_index is the reading's offset in the string store,
 * score, margin_a and margin_b as for candidates, body_height the last cell's height value, and
 * codes[k] the length of reading k before the last cell's text.
 *
 * The beam search extends all paths by every cell that starts where they end, combines their
 * readings with the cells' candidates (case fitted by the character geometry, 3 points a penalty
 * point; in the search at ordinary sizes GEOMETRY_WEIGHT_BEYOND for the points above
 * GEOMETRY_SURE_PENALTY and 1 above GEOMETRY_DOUBTFUL_PENALTY) and keeps the 12 best paths; complete readings are rescored with the
 * dictionary. The chosen path is then refined: a path cell takes the readings of finer or coarser
 * segmentations of its stretch.
 *
 * Small print (a line read at twice its size, PATH_MODE_SMALL_PRINT) breaks in light toner, and the
 * pieces of a broken letter read as strokes and symbols ("\", "~", "|") with near-perfect scores,
 * so that a chain of pieces outscores the whole letters ("sun" read "6\31\"). There a reading that
 * holds a symbol rare in running text (or quote marks alone of three strokes or more, which heavy
 * touching letters read as) costs PATH_SYMBOL_COST more in the search, and after the search a
 * chain of two or three path cells that read as symbols gives way to the whole letter over their
 * stretch when that letter reads well (path_prefer_whole_letters); the chosen cells' own readings
 * are weighed the same way before they are delivered (path_weigh_symbol_cells). A case-geometry
 * penalty point costs SMALL_PRINT_GEOMETRY_WEIGHT there instead of 3: the ink rows of a small
 * letter are a few pixels of a noisy image, and at 3 points the penalties outweighed the readings.
 *
 * Failures answer -1 after reporting (MOD_SHAPES, SEV_ERROR, code) (segmentation_records.h); the
 * pools and the store are freed.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_WORD_PATH_H
#define QUILLORA_ENGINE_RECOGNITION_WORD_PATH_H

#include <stdint.h>

#include "engine/interface/session.h"
#include "engine/recognition/dictionary_word.h"
#include "engine/recognition/segmentation_records.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PATH_BEAM = 12,               /* paths kept after every step */
  PATH_READINGS = 8,            /* readings of a path */
  SUBPATH_TEXT_MAX = 16,        /* codes of a sub-path reading */
  GEOMETRY_WEIGHT = 3,          /* points per case-geometry penalty point */
  SMALL_PRINT_GEOMETRY_WEIGHT = 1, /* the same in small print, whose cells' ink rows are less sure */
  GEOMETRY_SURE_PENALTY = 30,   /* ordinary print: penalty points up to this cost GEOMETRY_WEIGHT, */
  GEOMETRY_WEIGHT_BEYOND = 2,   /* and every point above it this, */
  GEOMETRY_DOUBTFUL_PENALTY = 60, /* up to this; a point above it costs 1 */
  PERIOD_FITS = 2,              /* a period fits below this penalty */
  PATH_SYMBOL_COST = 150,       /* small print: the extra cost of a reading holding a rare symbol */
  THRESHOLDED_SYMBOL_COST = 254, /* the same in thresholded print (PATH_MODE_THRESHOLDED) */
  WHOLE_LETTER_SCORE = 100,     /* small print: a whole letter over symbol pieces scores at most this */
  WORD_CHOICE_MARGIN = 30,      /* a dictionary word's readings cost at most this more than the best */
  WORD_CHOICE_SHORT_MARGIN = 0, /* the same for words of one or two letters and figures */
  WORD_CHOICE_RARE_MARGIN = 10, /* in small print, the same for a rare short word read first */
  WORD_CHOICE_RARE_LETTERS = 3, /* a short word of at most this many codes */
  WORD_CHOICE_LOOKUPS = 64,     /* dictionary look-ups of one word's choice */
  WORD_CHOICE_MAX_CODES = 64    /* longer texts are left as they are */
};

/* Search modes: the reading of the line the word belongs to. PATH_MODE_THRESHOLDED (print
 * thresholded at a low resolution, read with the small-print search) weighs quote marks and
 * ; : ! % & + as rare symbols too. */
enum { PATH_MODE_SMALL_PRINT = 1, PATH_MODE_THRESHOLDED = 2 };

/* Whether the dictionary holds `word` (0-terminated, `length` codes) whole: 1 yes, 0 no, -1 a
 * failed look-up. For a word `made` of other readings than those read first, one the dictionary
 * holds only capitalised does not count with a small initial ("barbour" of "Barbour"). */
int lexicon_holds_word(const LexiconCalls *calls, PpSession *lexicon, const uint16_t *word, int length,
                       int made);

/* A growable array of elements of element_size bytes in a block of the memory services: 64
 * elements at first, growing by the larger of 64 and the request. */
typedef struct StringStore {
  const MemCallbacks *mem;
  MemBlock block;
  unsigned char *data;          /* locked */
  int32_t element_size;
  int32_t used, capacity;       /* elements */
} StringStore;

/* A new store, or NULL when it cannot be made. */
StringStore *strings_create(const MemCallbacks *mem, int capacity, int element_size);
/* The offset of n fresh elements (addresses from strings_at may move), -1 when the store cannot
 * grow. */
int strings_reserve(StringStore *store, int n);
void *strings_at(StringStore *store, int offset);
void strings_free(StringStore *store);

/* The word's reading: paths built from first_cut, rescored with the dictionary, noise cells where
 * a period fits read as ".", the best path written into the cuts' path_next (the last -1).
 * *best_score receives the best path's score before the dictionary. */
int word_choose_path(const MemCallbacks *services, OcrData *data, PpSession *lexicon, RecordPool *cuts,
                     int first_cut, RecordPool *cells, int *best_score);
/* The best path's score from first_cut, without dictionary and without writing the path. */
int span_best_score(const MemCallbacks *services, OcrData *data, RecordPool *cuts, int first_cut, RecordPool *cells,
                    int *score);
/* The same in a search mode (PATH_MODE_SMALL_PRINT or 0); the functions above search in mode 0. */
int word_choose_path_mode(const MemCallbacks *services, OcrData *data, PpSession *lexicon, RecordPool *cuts,
                          int first_cut, RecordPool *cells, int mode, int *best_score);
int span_best_score_mode(const MemCallbacks *services, OcrData *data, RecordPool *cuts, int first_cut,
                         RecordPool *cells, int mode, int *score);
/* The memo of case choices of one word (word_path.cpp, note 7): open answers 1 when it is in
 * use until close, 0 when no memory could be had for it (every pair is then scored). The word's
 * data set and allowed characters must not change while it is open. */
int path_case_memo_open(void);
void path_case_memo_close(void);
/* A code of a symbol rare in running text, which the pieces of broken small print read as: the
 * backslash and bar, brackets and braces, ~ ` ^ _ + = < > % # $ & @ * ! and ¡ ¿ « » ¥. */
int rare_symbol(int code);

/* The beam search. On success *paths (in score order), *lists and *strings are the caller's to
 * free (pool_destroy, strings_free); *best is the first path. */
int paths_build(const MemCallbacks *services, OcrData *data, RecordPool *cuts, int first_cut, RecordPool *cells,
                RecordPool **paths, int *best, RecordPool **lists, StringStore **strings);
int paths_build_mode(const MemCallbacks *services, OcrData *data, RecordPool *cuts, int first_cut, RecordPool *cells,
                     int mode, RecordPool **paths, int *best, RecordPool **lists, StringStore **strings);
/* A one-cell path: `path` holds a copy of its cell; the cell's candidates become readings in the
 * store (single codes through their small Cyrillic and Greek look-alikes). */
int path_start(CharCell *path, StringStore *strings);
/* new_path (a record of the new path pool) := path extended by `cell` (their readings combined);
 * the path record is read from the old pool, the cell from the cell pool. */
int path_extend(OcrData *data, StringStore *strings_in, StringStore *strings_out, const CharCell *path,
                const CharCell *cell, int next_cut, CharCell *new_path);
/* new_path := path with its readings copied into strings_out. */
int path_copy_strings(const CharCell *path, CharCell *new_path, StringStore *strings_in, StringStore *strings_out);
/* Orders the paths by score and keeps the PATH_BEAM best; *best is the first. */
int paths_keep_best(RecordPool *paths, int *best);
/* The dictionary's score of every reading, times the best path's cell count, added to it; then
 * the paths ordered again. Answers 0 or -1 after reporting LR_ERR_DICT_LOOKUP. */
int paths_dictionary_rescore(PpSession *lexicon, RecordPool *paths, int *best, StringStore *strings);

/* Every path cell that is not the newest cell of its cut takes the readings of the newer cells'
 * sub-paths of its stretch. */
int path_enrich_cells(const MemCallbacks *services, OcrData *data, RecordPool *cuts, RecordPool *cells);
/* Path steps inside one piece become one cell of the whole piece, and pairs of steps one cell
 * where that cell, with the readings of its sub-paths, scores well enough. */
int path_merge_cells(const MemCallbacks *services, OcrData *data, RecordPool *cuts, RecordPool *cells);
/* The cell takes the readings of the best chain of other cells over its stretch: 1 taken, 0 not,
 * -1 after reporting. count_mode 1: at most 8 minus its candidates (at least 1) are taken. */
int cell_take_subpaths(const MemCallbacks *services, OcrData *data, int count_mode, int margin, RecordPool *cuts,
                       RecordPool *cells, int cell);
/* Small print: two or three steps of the chosen path whose cells read as no letter, at least one
 * of them as a rare symbol (rare_symbol; with PATH_MODE_THRESHOLDED in `mode` the marks it adds too), become one step through the cell over their stretch
 * when that cell's best reading is one Latin letter scoring WHOLE_LETTER_SCORE or less.
 * Answers the number of steps so joined, -1 for NULL arguments. */
int path_prefer_whole_letters(RecordPool *cuts, RecordPool *cells, int mode);
/* Small print: in every cell of the chosen path, a reading that holds a rare symbol (as the search
 * of `mode` weighs it) costs PATH_SYMBOL_COST more (THRESHOLDED_SYMBOL_COST in thresholded print;
 * at most 254) and the readings are ordered again, so that a plain reading within that cost comes
 * first; the cell's score follows its new best. Answers the number of cells weighed, -1 for
 * NULL arguments. */
int path_weigh_symbol_cells(RecordPool *cuts, RecordPool *cells, int mode);

/* The chosen path's text made a dictionary word: when the best readings of its cells (noise cells
 * left out) do not spell a word the dictionary holds (lex_lookup_word matching the whole text), the
 * combinations of the cells' readings are tried cheapest first (the cost of a combination is the
 * sum over its cells of the reading's score less the cell's best score), up to `margin` more
 * (`short_margin` for words of one or two letters and figures) and at most WORD_CHOICE_LOOKUPS
 * look-ups; the first that spells a word has its readings put first in their cells, at the cells'
 * best scores (the cells' other readings keep their order behind it). A word the dictionary holds
 * only capitalised (small_refused) is not made with a small initial, but one read so stays. Only
 * readings of letters come in; outside small print (mode without PATH_MODE_SMALL_PRINT) only cells
 * whose best reading is not all letters change. Texts without letters, of more figures than letters, or longer than
 * WORD_CHOICE_MAX_CODES are left alone. Answers 1 when a word was chosen, 0 when nothing changed,
 * -1 for NULL arguments or a failed look-up. */
int path_choose_dictionary_word(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int mode, int margin,
                                int short_margin);

#ifdef __cplusplus
}

#include <string>

/* A reading's text without its leading and trailing ASCII marks. */
std::u16string text_core(const std::u16string &text);
/* The word a reading spells, as the dictionary is asked for it: text_core of the text when that
 * holds only letters (an apostrophe between two of them too), printed as words are (no capital
 * after the first letter, or capitals only), and at most WORD_CHOICE_MAX_CODES codes; empty
 * otherwise. */
std::u16string dictionary_core(const std::u16string &text);
/* lexicon_holds_word for a word given as a text; 0 for an empty or too long one. */
int lexicon_holds_text(const LexiconCalls *calls, PpSession *lexicon, const std::u16string &word, int made);
/* `held`, an answer of lexicon_holds_text for `word`, with a short word the word values call rare
 * (the calls' rare_short, when given) counted as not held: 1, 0, or -1 after a failed look-up. */
int lexicon_drop_rare_short(const LexiconCalls *calls, PpSession *lexicon, const std::u16string &word, int held);
#endif

#endif
