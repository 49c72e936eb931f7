/*
 * segmentation_records.h: the records of line recognition and word segmentation.
 *
 *   LinePiece        a vertically connected piece of a text line, with its row borders
 *   LineWord         a word of a line: a run of pieces
 *   CutRecord        a cut between two characters of a word, with its row profile
 *   CharCell         a candidate character of a word's lattice (also the record of a word path)
 *   Accessors:       piece_left_border, piece_right_border, cut_before, cut_after; in C++
 *                    cut_at, cell_at (a cut or a cell by its pool index), cell_to
 *   Error codes of line recognition (module MOD_SHAPES)
 *
 * Every record lives in a RecordPool of its own kind (one piece pool per line, one word pool per
 * line, one cut pool and one cell pool per word) and begins with the pool's two links. Records
 * refer to each other by 16-bit pool index, -1 meaning none; records are never moved, only taken
 * and unlinked, so an index stays valid while the record is in use. A record's address from
 * pool_record is valid only until the next pool_take of its pool.
 *
 * Coordinates are columns and rows of the line image: column 0 is the image's leftmost pixel,
 * right and bottom values are exclusive.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SEGMENTATION_RECORDS_H
#define QUILLORA_ENGINE_RECOGNITION_SEGMENTATION_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "engine/recognition/candidate_record.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LINE_MAX_ROWS = 512,          /* taller line images yield no pieces */
  LINE_POOL_GROWTH = 8,         /* growth of the piece, word, cut and cell pools */
  NOISE_SCORE = 56,             /* score of a noise cell; best scores at or below it are sure */
  CELL_IMAGE_MAX_WORDS = 256    /* words (with four spare rows) of an image handed to the shape base */
};

/* Error codes of line recognition and segmentation (module MOD_SHAPES, severity SEV_ERROR). */
enum LineRecognitionError {
  LR_ERR_MEMORY = 373,          /* a work buffer could not be had */
  LR_ERR_SHAPE_FIND = 777,      /* the shape-base look-up of an image failed */
  LR_ERR_SHAPE_ADD = 781,       /* entering a delivered character into the shape base failed */
  LR_ERR_POOL = 1537,           /* a pool could not be created */
  LR_ERR_RECORD = 1538,         /* a record could not be taken from its pool */
  LR_ERR_STRINGS = 1539,        /* the string store of the path search could not be created */
  LR_ERR_STRING_STORE = 1540,   /* the string store could not take a reading */
  LR_ERR_LINE = 1553,           /* the line failed */
  LR_ERR_RUNS = 1554,           /* the run scan of a line failed */
  LR_ERR_PIECES = 1555,
  LR_ERR_SEGMENT = 1556,
  LR_ERR_DELIVER = 1557,
  LR_ERR_CALLBACK = 1558,       /* the character callback answered a negative value */
  LR_ERR_WORDS = 1559,
  LR_ERR_CUTS = 1560,
  LR_ERR_SLANT = 1569,
  LR_ERR_SHIFT = 1570,          /* shifting the rows of a shear failed */
  LR_ERR_SHEAR = 1571,
  LR_ERR_SPAN = 1584,           /* the cells of a span (proportional text) */
  LR_ERR_SPAN_PITCH = 1585,     /* the cells of a span (fixed pitch) */
  LR_ERR_RULE_PAIRS = 1586,
  LR_ERR_MERGE2 = 1587,
  LR_ERR_MERGE3 = 1588,
  LR_ERR_MERGE4 = 1589,         /* also the five-piece pass */
  LR_ERR_MERGE_GROUPS = 1591,
  LR_ERR_REPAIR = 1592,
  LR_ERR_CUT_INSERT = 1593,
  LR_ERR_PATH = 1604,           /* the word path search failed */
  LR_ERR_PATH_BUILD = 1605,
  LR_ERR_SPAN_SCORE = 1606,
  LR_ERR_ENRICH = 1607,
  LR_ERR_PATH_MERGE = 1608,
  LR_ERR_REFINE = 1609,
  LR_ERR_CELL_IMAGE = 1616,
  LR_ERR_RECOGNISE = 1617,
  LR_ERR_LOOKUP = 1618,
  LR_ERR_PRUNE = 1619,
  LR_ERR_EMPTY = 1620,          /* an image holds no ink where ink is required */
  LR_ERR_CUT_MAP = 1621,
  LR_ERR_CLASSIFY = 1622,
  LR_ERR_CLASSIFY_IMAGE = 1623,
  LR_ERR_CLASSIFIER_DIRECT = 1624,
  LR_ERR_CLASSIFIER = 1625,
  LR_ERR_EXTEND = 1633,
  LR_ERR_START = 1634,
  LR_ERR_COPY = 1636,
  LR_ERR_DICT_STATE = 1637,
  LR_ERR_DICT_LOOKUP = 1638,
  LR_ERR_DICT_RESCORE = 1639,
  LR_ERR_SHAPE_SPLIT = 1640
};

/* A piece of a line: 28 bytes, then left_border[rows] and right_border[rows] (16-bit). A row
 * without ink of the piece holds the piece's middle column in both borders. */
typedef struct LineRunPiece {
  int16_t prev, next;
  int16_t left, right;          /* first column and end column */
  int16_t top;                  /* first row with ink of the piece */
  int16_t bottom;               /* row after its last row of real runs */
  int16_t gap;                  /* gap measure to the previous piece; 0 for the line's first */
  int16_t zero;
  int16_t hint_column, hint_row; /* cut hint (0, 0 = none) */
  int16_t first_run, last_run;  /* the piece's bottom run in the run store of line_pieces */
  int16_t word;                 /* the piece's word, -1 none */
  int16_t next_in_word;         /* next piece of the same word, -1 none */
} LinePiece;

/* A word of a line. */
typedef struct LineWord {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t gap;                  /* gap measure before the word */
  int16_t char_height;          /* typical character height (the pitch with fixed pitch) */
  int16_t max_width;            /* largest character width */
  int16_t slant;                /* degrees: 0, 3, 6, 9, 12 or 15 */
  int16_t first_piece;
  int16_t piece_count;
} LineWord;

/* A cut: 24 bytes, then before[rows] and after[rows] (bytes). In row i the ink before the cut ends
 * before[i] columns left of left_edge and the ink after it begins after[i] columns right of
 * right_edge. */
typedef struct CutRecord {
  int16_t prev, next;
  int16_t left_edge;            /* where the ink before the cut ends */
  int16_t right_edge;           /* where the ink after the cut begins */
  int16_t gap;                  /* gap measure between the two sides; 0 for a cut inside a piece */
  int16_t unused_a, unused_b;
  int16_t hint_column, hint_row; /* vertical cut hint from the piece merge (0, 0 = none) */
  int16_t path_next;            /* next cut of the chosen path, -1 none */
  int16_t first_cell;           /* newest cell that starts here, -1 none */
  int16_t cell_count;           /* cells that start here */
} CutRecord;

/* A candidate character between two cuts; as a word path, top and bottom are the union of its
 * cells, left_cut and right_cut its ends, next_at_cut its link in score order, path_cells and
 * path_length its cell list. */
typedef struct CharCell {
  int16_t prev, next;
  int16_t top, bottom;          /* first ink row and the row after the last */
  int16_t left_cut, right_cut;
  int16_t score;                /* best candidate's score, 255 while unrecognised */
  int16_t last_top;             /* word paths: first ink row of the path's last cell */
  int16_t shape;                /* shape-base entry that recognised the cell, -1 none */
  int16_t last_bottom;          /* word paths: the row after the last cell's last ink row */
  int16_t next_at_cut;          /* next (older) cell starting at the same cut */
  uint16_t codes[4];            /* first two codes of the best candidate when a merge rule wrote it */
  int16_t path_cells;           /* word paths: head of the cell list (-1) */
  int16_t path_length;          /* word paths: number of cells */
  int16_t apart;                /* 1: its reading was chosen for the word, not for its image; the
                                   shape base keeps its shape apart */
  CandidateRecord candidates;
} CharCell;

#ifdef __cplusplus
static_assert(sizeof(LinePiece) == 28, "a piece record has 28 bytes before its borders");
static_assert(sizeof(CutRecord) == 24, "a cut record has 24 bytes before its profile");
static_assert(offsetof(CharCell, candidates) == 36, "the candidates follow the cell's header");
#endif

/* Record sizes in their pools (the row data padded to a multiple of 4 bytes). */
static inline int line_piece_record_size(int rows) { return (int)sizeof(LinePiece) + 4 * rows; }
static inline int cut_record_size(int rows) { return ((int)sizeof(CutRecord) + 2 * rows + 3) & ~3; }

static inline int16_t *piece_left_border(LinePiece *p) { return (int16_t *)(p + 1); }
static inline int16_t *piece_right_border(LinePiece *p, int rows) { return (int16_t *)(p + 1) + rows; }
static inline uint8_t *cut_before(CutRecord *c) { return (uint8_t *)(c + 1); }
static inline uint8_t *cut_after(CutRecord *c, int rows) { return (uint8_t *)(c + 1) + rows; }

#ifdef __cplusplus
}

#include <vector>

/* A cut or a cell of a word's pools by its index (valid until the pool's next pool_take). */
inline CutRecord *cut_at(RecordPool *cuts, int n) { return static_cast<CutRecord *>(pool_record(cuts, n)); }
inline CharCell *cell_at(RecordPool *cells, int n) { return static_cast<CharCell *>(pool_record(cells, n)); }

/* The cell of cut k's chain that ends at cut e (the newest such), -1 when there is none. */
inline int cell_to(RecordPool *cuts, RecordPool *cells, int k, int e) {
  for (int c = cut_at(cuts, k)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut)
    if (cell_at(cells, c)->right_cut == e) return c;
  return -1;
}

/* The cells of a word's chosen path (the cuts' path_next from the first cut), in order, into *out;
 * false when a step of the path has no cell. */
inline bool chosen_path_cells(RecordPool *cuts, RecordPool *cells, std::vector<int> *out) {
  out->clear();
  int guard = pool_count(cuts);
  for (int k = pool_first(cuts); k != -1 && guard-- >= 0;) {
    const int e = cut_at(cuts, k)->path_next;
    if (e == -1) break;
    const int c = cell_to(cuts, cells, k, e);
    if (c == -1) return false;
    out->push_back(c);
    k = e;
  }
  return true;
}
#endif

#endif
