/*
 * ocr_data.h: the recognition data of a script (the OCR resources) in memory.
 *
 *   Loading and life:   ocrdata_load, ocr_data_open, ocrdata_lock, ocrdata_unlock,
 *                       ocrdata_prepare, ocrdata_free, ocrdata_generation
 *   Trailer tables:     ocrdata_geom_count, ocrdata_geom_record, ocrdata_common_table
 *   Groups:             ocrdata_group_count, ocrdata_group, group_shape_count, group_shape,
 *                       group_string_count, group_string, group_tree, group_shapes_ready,
 *                       group_shape_add, shape_rows, shape_plane
 *   Reference trees:    tree_walk_order, group_tree_walk, group_tree_walk_planes,
 *                       group_tree_walk_planes_any_order, group_tree_walk_counts
 *   Group serials:      ocrdata_new_serial
 *
 * A set holds the reference shapes of one resource ("LATIN", "GREEK", "CYRILLIC", "E13B", "CMC7",
 * or "LATINTHR", the Latin shapes of thresholded print) grouped by their normalised size (height x
 * width), each group with its reference tree, plus the trailer tables: the common table (1,280
 * records of six signed bytes, one per code) and the CharGeometry records. Every block of a set is
 * a handle block (ocr_blocks.h), so that the whole set can be parked between pages: ocrdata_unlock
 * gives up every address inside the set (the OcrData record itself stays where it is), ocrdata_lock
 * takes them up again. Locks nest: the set is parked again when the last lock is undone.
 *
 * Failures are reported through engine_error with module 0x1A40 (0x1A31 for a record that cannot
 * be read) and severity 0xC0; the functions then answer NULL or -1.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_OCR_DATA_H
#define QUILLORA_ENGINE_RECOGNITION_OCR_DATA_H

#include <stddef.h>
#include <stdint.h>

#include "engine/interface/session.h"
#include "engine/recognition/ocr_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  OCR_MAX_GROUPS = 32,
  OCR_MAX_STRINGS = 500,          /* distinct code strings of a group */
  OCR_STRING_CODES = 4,           /* three codes and the terminator */
  OCR_MAX_WIDTH = 32,
  OCR_MAX_HEIGHT = 64,
  OCR_TABLE_BYTES = 1280,         /* one trailer table: a byte per code 0..1279 */
  OCR_COMMON_TABLES = 6,          /* the common table fills the room of the first six tables */
  OCR_SHAPE_HEAD = 20,            /* bytes of a shape entry before its rows */
  OCR_GROUP_NO_PREPARE = 0x04 | 0x10,  /* group flags: the page preparation leaves the group alone */
  OCR_GROUP_DEGRADED_PLANE = 0x01      /* group flags: second planes by the degraded rule */
};

/* Error codes of the recognition data (module 0x1A40 unless noted). */
enum OcrDataError {
  OCR_ERR_ADD_SHAPE = 18,
  OCR_ERR_OPEN = 33,
  OCR_ERR_SECTION_HEADER = 34,
  OCR_ERR_RECORD = 35,
  OCR_ERR_TEXT = 36,
  OCR_ERR_TRAILER = 41,
  OCR_ERR_GROUP = 50,
  OCR_ERR_NO_INDEX = 51,
  OCR_ERR_NO_ENTRY = 52,
  OCR_ERR_CODE_RANGE = 96,
  OCR_ERR_TREE = 99,
  OCR_ERR_MEMORY = 147,
  OCR_ERR_TABLE_FULL = 149,
  OCR_ERR_FORMAT = 151,
  /* module 0x1A31 */
  OCR_ERR_RECORD_HEADER = 1,
  OCR_ERR_RECORD_DATA = 2,
  OCR_ERR_RECORD_BITMAP = 3
};

/* A reference-tree node as stored in the resource (12 bytes, native order in memory). */
typedef struct TreeNode {
  uint32_t offset;       /* the node's program in the program bytes */
  int16_t first_child;   /* -1: a leaf; leaf i is shape i of the group */
  int16_t unused;
  int16_t parent;        /* the node whose score is this node's starting score */
  int16_t next;          /* the node after this node and its subtree; -1 ends the walk */
} TreeNode;

/* A node in a tree's walk order (tree_walk.cpp): its positions are walk_steps[first_step] up to
 * the next node's first_step; `skip` is the walk position behind its subtree. Position masks and
 * slot records lie by family (the nodes naming one parent, in walk order; families by their
 * parent's walk position, the root's first): a node's own at `slot`, its children's at slots
 * `family` .. `family` + `children` - 1. The end entry (walk[walk_count]) holds the root's family. */
typedef struct WalkNode {
  uint32_t first_step;
  uint16_t skip;
  uint16_t parent;       /* 0 the root, else 1 + the walk position of its parent */
  int16_t leaf;          /* the leaf's node (its shape), or -1 */
  uint16_t slot;
  uint16_t family;
  uint16_t children;
} WalkNode;

/* The reference tree of a group. The root is node node_count - 1. Programs are bytes: 0..253 a
 * position relative to the current base, 254 the base advances by 254, 255 the program ends.
 * Loading checks that every walk ends, visits a node at most once and reads only positions below
 * 2 x positions, and that every leaf names a shape of the group. */
typedef struct GroupTree {
  int32_t positions;       /* height x width of the group */
  int32_t node_count;
  int32_t program_length;
  int32_t leaf_count;      /* nodes without a child: the most results one walk lists */
  TreeNode *nodes;
  uint8_t *program;
  uint8_t *enable;         /* 1 = the node may be visited (node_count bytes) */
  uint8_t *score;          /* running score of each node during a walk (node_count bytes) */
  /* The programs read out once at loading: node i's positions, absolute, are
   * steps[step_first[i]] .. steps[step_first[i + 1] - 1]; the walk reads these. */
  uint16_t *steps;
  uint32_t *step_first;    /* node_count + 1 entries */
  /* The enabled nodes in walk order, made by tree_walk_order: walk_count nodes and an end entry,
   * their positions in that order (walk_steps null where the masks are kept as lines: the walk
   * by costs then follows the links). walk_count -1: none, the walk follows the links. */
  int32_t walk_count;
  WalkNode *walk;
  uint16_t *walk_steps;
  /* 512-bit vectors of each walk node's position mask, kept by slot in the walk block behind its
   * nodes and followed by what the walk reads of the node in each slot (tree_walk.cpp, notes 5
   * to 7); 0 when the walk reads only the steps. */
  int32_t walk_mask_vectors;
  /* When not 0, the walk block keeps the masks packed in this many 64-byte lines in their place,
   * with larger slot records (tree_walk.cpp, note 9). */
  int32_t walk_lines;
  /* 1: the walk order is still to be made (loading leaves it to the page preparation or, where
   * that does not make it, to the first group_tree). */
  int32_t walk_pending;
  /* 1: nodes, program, steps and step_first lie in the library's image of the set (read-only,
   * never parked, moved or freed; they have no handles). */
  int32_t in_image;
  MemBlock nodes_handle, program_handle, enable_handle, score_handle, steps_handle, step_first_handle;
  MemBlock walk_handle, walk_steps_handle;
} GroupTree;

/* The string table of a group: distinct code strings of up to three codes. */
typedef struct GroupStrings {
  int32_t count;
  uint16_t codes[OCR_MAX_STRINGS][OCR_STRING_CODES];
} GroupStrings;

/* A shape entry of the shape table: OCR_SHAPE_HEAD bytes, then the bitmap (height row words,
 * leftmost pixel in bit 31) and its second plane (height row words). */
typedef struct ShapeEntry {
  int16_t string_index;                 /* its code string in the string table */
  uint16_t codes[OCR_STRING_CODES];     /* its code string */
  int16_t next;                         /* next shape of the group in load order, -1 last */
  uint8_t class_byte;
  uint8_t zero[7];
} ShapeEntry;

typedef struct GroupData {
  VArray *shapes;          /* ShapeEntry records of OCR_SHAPE_HEAD + 8 x height bytes */
  GroupStrings *strings;
  GroupTree *tree;
  MemBlock shapes_handle, strings_handle, tree_handle;
  int32_t height;
  int32_t first_shape;     /* -1 none */
  int32_t last_shape;      /* where the next shape is linked */
  int32_t cursor;          /* iteration cursor of the classifier */
  int32_t has_tree;
  uint64_t serial;         /* new whenever what the group answers may change (never reused) */
  /* Loading leaves the second planes of the first planes_pending shapes to be made from their
   * bitmaps (plane_degraded: by the degraded rule; plane_width wide), on the group's first use:
   * group_tree, group_shape, group_shapes_ready. */
  int32_t planes_pending;
  int32_t plane_width;
  int32_t plane_degraded;
  /* A group read in place from the library's image of the set: the string indexes of its first
   * image_string_count shapes, kept apart from the shape table in the image, so that preparing a
   * page reads them without touching the shapes (NULL otherwise). */
  const int16_t *image_strings;
  int32_t image_string_count;
} GroupData;

typedef struct ShapeGroup {
  uint16_t flags;          /* from the section header; bits 0x04 and 0x10: not prepared */
  int16_t height, width;   /* the size of the group's shapes */
  int16_t zero;
  int16_t group_byte;      /* from the section header */
  GroupData *data;
  MemBlock data_handle;
} ShapeGroup;

/* Expected extents of every code: E1 + E2 is the code's height, W its width (0: no geometry). */
typedef struct CharGeometry {
  int8_t e1[OCR_TABLE_BYTES];
  int8_t e2[OCR_TABLE_BYTES];
  int8_t width[OCR_TABLE_BYTES];
} CharGeometry;

struct OcrData {
  int32_t group_count;
  ShapeGroup groups[OCR_MAX_GROUPS];
  int32_t geom_count;
  CharGeometry *geom;      /* the first CharGeometry record (inside the trailer block) */
  uint8_t *trailer;        /* the trailer tables: common table, then the geometry records */
  MemBlock trailer_handle;
  int32_t table_count;     /* trailer tables */
  int32_t version;         /* 0, or 1 for the magnetic-ink data (second geometry score) */
  int32_t locks;           /* 0 parked */
};

/* File services of the loader (those of HostServices without the user value). */
typedef int (*OcrFileOpen)(int kind, int mode, const char *name);
typedef int (*OcrFileClose)(int file);
typedef long (*OcrFileRead)(int file, void *buffer, long count);

/* Loads resource `name` (file kind 5) through the three services; the result is parked. */
OcrData *ocrdata_load(const char *name, OcrFileOpen open, OcrFileClose close, OcrFileRead read);
int ocr_data_open(OcrFileOpen open, const char *name);   /* the open step: the file or 0 */

/*
 * Decoded images of a resource. Decoding a script's coded bitmaps, making their second planes and
 * reading out its tree programs was most of a language's start; the build therefore stores the
 * loaded form of each compiled-in resource beside it (resource type "OCRIMAGE", same name), and
 * ocrdata_load takes the set from that image when the bytes the file services deliver hash to
 * the ones the image was made from (size and a 64-bit hash, ocrdata_source_hash); otherwise it
 * decodes the resource as always. An image that does not hold a whole set of the stated sizes is
 * refused (no report), never read past its end (ocrdata_image_load says what else is checked).
 */
typedef struct OcrSourceHash {
  uint64_t lanes[4];
  uint64_t total;        /* bytes seen */
  uint8_t pending[32];   /* bytes not yet folded into the lanes */
  int32_t pending_count;
} OcrSourceHash;
void ocrdata_source_hash_start(OcrSourceHash *hash);
void ocrdata_source_hash_add(OcrSourceHash *hash, const void *bytes, size_t count);
uint64_t ocrdata_source_hash_end(const OcrSourceHash *hash);

/* Writes the image of `set` (made from a resource of `source_size` bytes with hash `source_hash`)
 * into `out` when `room` suffices; answers the image's size in bytes either way, or 0 on failure.
 * Makes every pending second plane. */
size_t ocrdata_image_write(OcrData *set, uint64_t source_size, uint64_t source_hash, uint8_t *out, size_t room);
/* The set an image holds (parked), or NULL when the image is not whole or was made from another
 * source than (source_size, source_hash). With `refer` 0 the set's blocks are copies and every
 * entry is checked as loading checks a resource. With `refer` 1 (the library's own images, checked
 * when the build made them) the shape tables and tree arrays stay in the image, which must outlive
 * the set, and are read only where a page reads them: the image's layout and counts are checked,
 * its entries are not. */
OcrData *ocrdata_image_load(const uint8_t *image, size_t size, uint64_t source_size, uint64_t source_hash,
                            int refer);

int ocrdata_lock(OcrData *set);
int ocrdata_unlock(OcrData *set);
/* Makes only the allowed characters of `allowed` (1,280 bytes, the session's table: the variant
 * codes are made allowed in it) take part in the next page. */
int ocrdata_prepare(OcrData *set, uint8_t *allowed);
int ocrdata_free(OcrData *set);
/* A count that changes whenever any set is freed: what was remembered of a set's tables under
 * another count may belong to a set since freed whose address a new one took. */
uint32_t ocrdata_generation(void);

int ocrdata_geom_count(const OcrData *set, int *count);
const CharGeometry *ocrdata_geom_record(const OcrData *set, int n);
/* The common table: 1,280 records of six signed bytes (locked set); NULL when absent. */
const int8_t *ocrdata_common_table(const OcrData *set);

/* Groups (of a locked set). */
int ocrdata_group_count(const OcrData *set);
ShapeGroup *ocrdata_group(OcrData *set, int n);
int group_shape_count(const GroupData *group);
ShapeEntry *group_shape(GroupData *group, int n);
uint32_t *shape_rows(ShapeEntry *shape);                 /* height row words */
uint32_t *shape_plane(ShapeEntry *shape, int height);    /* the second plane behind them */
int group_string_count(const GroupData *group);
const uint16_t *group_string(const GroupData *group, int n);
GroupTree *group_tree(GroupData *group);                 /* NULL when the group has none; makes a
                                                            pending walk order and pending second
                                                            planes (the set locked) */
/* Makes the second planes loading left pending (the set locked); for readers of the shape table
 * that reach it neither through group_tree nor group_shape. Safe from several threads. */
void group_shapes_ready(GroupData *group);
uint64_t ocrdata_new_serial(void);                       /* a group serial never handed out before */

/* Adds a shape: `rows` holds 2 x height words (bitmap, then second plane), height must be the
 * group's; `codes` at most three codes. Answers the shape's index, or -1 after a report (149 the
 * shape table cannot grow, 51 no index left, 151 the string table is full, 52 bad arguments). */
int group_shape_add(GroupData *group, const uint32_t *rows, int height, const uint16_t *codes,
                    int class_byte);

/*
 * Makes the tree's walk order from its links and enabled nodes (tree_walk.cpp), or leaves it
 * without one (walk_count -1) when memory is short or the links do not form subtrees. Called
 * (through group_tree) before the first walk after the enabled nodes changed. Answers walk_count.
 */
int tree_walk_order(GroupTree *tree);

/*
 * Walks the tree with a cost vector (non-negative, indexed by the programs' positions: 2 x
 * positions entries) and a budget (0..255). `results` receives {count; then pairs (node, score)}
 * and needs room for 1 + 2 x leaf_count values. Answers the count, or -1 for bad arguments.
 */
int group_tree_walk(GroupTree *tree, const int32_t *costs, int budget, int32_t *results);

enum { TREE_WALK_NO_MASKS = -2 };

/*
 * The same walk with the costs group_costs makes from `planes` (the bitmap, then its three further
 * planes, H x W with H x W the tree's positions), read through the walk order's position masks.
 * Answers the count, TREE_WALK_NO_MASKS when the tree keeps no masks (no walk order, a processor
 * without 512-bit vectors, a program naming a position twice, or no node naming any: then walk with
 * group_tree_walk), or -1 for bad arguments.
 */
int group_tree_walk_planes(GroupTree *tree, const uint32_t *planes, int H, int W, int budget, int32_t *results);

/*
 * group_tree_walk_planes listing the same leaves with the same scores in an order of its own, for
 * callers whose use of the list does not depend on its order (the group vote).
 */
int group_tree_walk_planes_any_order(GroupTree *tree, const uint32_t *planes, int H, int W, int budget,
                                     int32_t *results);

/*
 * How group_tree_walk_planes counts the masks' bits: 1 by the processor's own count, 0 a byte at
 * a time by table (the same counts), -1 the best this processor has. Answers the form chosen, or
 * -1, changing nothing, when the processor lacks it. Meant for tests and benches that set the
 * forms beside one another; not for use while another thread walks.
 */
int group_tree_walk_counts(int instruction);

#ifdef __cplusplus
}
#endif

#endif
