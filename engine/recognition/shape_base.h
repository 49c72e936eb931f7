/*
 * shape_base.h: the session's store of shapes.
 *
 *   Records:      ShapePageSettings, ShapePageHeader, ShapeRecordEntry, ShapeTreeHeader,
 *                 ShapeRecord, ShapeGeometry, ShapeTableSlot, ShapeBase, ShapeTree
 *   Settings:     shape_settings_get, shape_setting, shape_settings_source_install
 *   Life:         shapebase_create, shapebase_destroy, shapebase_begin_page,
 *                 shapebase_end_page, shapebase_page_open, shapebase_page_close,
 *                 shapebase_set_current, shapebase_current, shapebase_pages
 *   Exports:      allblock, allbunlo; shape_tree_current
 *   Current base: shape_get, shapebase_lock_all, shapebase_unlock_all, shapebase_count,
 *                 shape_index_at, shape_bitmap
 *   Given base:   shape_get_codes, shape_set_scale, shape_get_confidence, shape_alt_count,
 *                 shape_alt_get
 *   Pages:        page_create, page_free, shapebase_page_clear, page_live_count,
 *                 page_high_water, page_capacity, page_next_record, page_settings,
 *                 page_settings_copy, page_setting_change, shape_record_add, shape_record_size,
 *                 shape_record_set_apart, shape_record_apart, shape_image_readable, shape_records_near,
 *                 shape_image_get,
 *                 shape_image_release, shape_result_set,
 *                 shape_result_store, shape_result_get, shape_entry_set
 *   Directory:    directory_pages, directory_count, directory_grow, directory_find_or_add,
 *                 directory_entry
 *   Trials:       shapebase_open_trial, shapebase_close_trial
 *   Files:        shapebase_clear, shapebase_load, shapebase_save (shape_file.cpp)
 *
 * A shape is one distinct character image met on the page with the recognition result that all
 * characters of that shape share: a ShapeRecord, the 572-byte CandidateList head followed by the
 * image (rows of (width + 31) / 32 32-bit words, leftmost pixel in bit 31, two blank rows above
 * and two below the character, then the image's interior plane in the same geometry).
 *
 * The base has a directory and up to 10 pages. The directory lists the shapes used on the current
 * page in the order of their first use; its entry number is the shape number the character
 * results carry. Page 0 survives from page to page (and is what shape files hold); pages 1 to 9
 * are opened when the last page is full and freed when the next page starts. Every page is a
 * BlockTable of capacity + 12 slots:
 *   0 settings (ShapePageSettings)   1 no block
 *   2 shape-tree header              3, 4, 5 tree byte arrays (kind, row or threshold, column)
 *   6 .. 10 tree 16-bit arrays (first branch, second branch, leaf record, walk stamp, leaf
 *     reference count)
 *   11 page header (ShapePageHeader and one ShapeRecordEntry per record)
 *   12 + r shape record r
 * All storage is movable blocks, locked only while used; the directory table stays locked from
 * creation to destruction, a page table is locked by allblock and unlocked by allbunlo.
 *
 * Results: 0 (or a count, an address) on success; -1 (NULL) on failure after reporting
 * (0x1A00, 0xC0, code) where a code is named below. Codes: 1 page creation failed; 17 settings
 * invalid; 449 no record added; 265 shape image not available; 373 no memory; 377 table not
 * lockable; 453 record lock; 457 record unlock; 501, 505 settings block lock, unlock; 597 table
 * creation; 601 block allocation; 605 lock; 609 unlock; 617 table free; 629 settings block;
 * 645 page header; 657, 673 page clear; 665 shape tree; 677 directory creation or reset;
 * 685 bad directory entry; 689 directory free; 713 page free.
 *
 * The base, the current base and the current shape tree are process-wide and not locked.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_BASE_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_BASE_H

#include <stddef.h>
#include <stdint.h>

#include "engine/interface/session.h"
#include "engine/postproc/candidate_list.h"
#include "engine/recognition/block_table.h"
#include "engine/recognition/candidate_record.h"

#ifdef __cplusplus
extern "C" {
#endif

struct RecognitionParams;

enum {
  SHAPE_PAGES = 10,
  SHAPE_BASE_SLOTS = 11,          /* directory, pages 0 to 9 */
  SHAPE_DIRECTORY_START = 1600,
  SHAPE_DIRECTORY_STEP = 400,
  SHAPE_DIRECTORY_MAX = 32767,    /* shape numbers are 16-bit */
  SHAPE_PAGE_EXTRA_SLOTS = 12,
  SHAPE_PAGE_MAX_CAPACITY = 32767 - 12,
  SHAPE_HEAD_BYTES = 572,
  SHAPE_MAX_IMAGE_WORDS = 256,    /* words of one plane of an image */
  SHAPE_MAX_IMAGE_BYTES = 2048,   /* bits and plane of an image */
  SHAPE_SETTINGS_KEYS = 20,
  SHAPE_SETTINGS_PAIRS = 21       /* pairs read from the override list at most */
};

enum ShapePageSlot {
  PAGE_SLOT_SETTINGS = 0,
  PAGE_SLOT_TREE_HEADER = 2,
  PAGE_SLOT_TREE_KIND = 3,
  PAGE_SLOT_TREE_ROW = 4,
  PAGE_SLOT_TREE_COLUMN = 5,
  PAGE_SLOT_TREE_FIRST = 6,
  PAGE_SLOT_TREE_SECOND = 7,
  PAGE_SLOT_TREE_LEAF = 8,
  PAGE_SLOT_TREE_STAMP = 9,
  PAGE_SLOT_TREE_REFS = 10,
  PAGE_SLOT_HEADER = 11,
  PAGE_SLOT_RECORDS = 12
};

/* Settings keys with a meaning of their own here. */
enum ShapeSettingKey {
  SHAPE_KEY_CLASS = 2,
  SHAPE_KEY_CAPACITY = 4,
  SHAPE_KEY_PAGE_VALUE = 6,
  SHAPE_KEY_TREE_CAPACITY = 7,
  SHAPE_KEY_FILE_CHECK = 10,
  SHAPE_KEY_LOOKUP_RULE = 12
};

/* The comparison settings of a page (44 bytes, stored in shape files, little-endian). values[]
 * holds keys 1, 2 and 4 to 20 in that order; key 3 has no field. */
typedef struct ShapePageSettings {
  int32_t created;       /* 0: creation time, seconds */
  int16_t values[19];    /* 4: keys 1, 2, 4 .. 20 */
  uint8_t spare[2];      /* 42: not set */
} ShapePageSettings;

/* The head of the page header block, then one ShapeRecordEntry per record (stored in files). */
typedef struct ShapePageHeader {
  uint16_t capacity;     /* records the page can hold */
  uint16_t live;         /* live records */
  uint16_t high_water;   /* record numbers ever used */
  int16_t free_head;     /* first free record number below the high water, -1 none */
  uint32_t value;        /* page value (settings key 6) */
  uint32_t total;        /* bytes of the live records */
} ShapePageHeader;

typedef struct ShapeRecordEntry {
  uint16_t size;         /* bytes of the record, 0 = free */
  int16_t next_free;     /* free record: the next free record, -1 none; live record: -1, or
                            SHAPE_RECORD_APART */
} ShapeRecordEntry;

/* next_free of a live record that no look-up finds and no similar shape shares candidates with
 * (shape_add_apart). */
enum { SHAPE_RECORD_APART = -2 };

/* Header of the shape tree of a page (stored in files). */
typedef struct ShapeTreeHeader {
  uint16_t nodes;        /* nodes in use */
  uint16_t root;         /* 0 = empty tree */
  uint16_t next_unused;  /* next never-used node; node 0 is never used */
  uint16_t free_head;    /* free-node list, 0 = none */
  uint16_t stamp;        /* walk stamp */
  uint16_t capacity;     /* nodes the tree can hold */
} ShapeTreeHeader;

/* A shape record: the CandidateList head, then the image. The shape base writes: klass (1 new,
 * 2 result stored), count, codes, score, score2 (margin_a biased by 128), third (body height),
 * scale_shift (halvings, the class value of the image), run_byte, height (rows - 4), width,
 * image_length, b428 (ink density) and entry_id (0xFFFF: not seen on this page). */
typedef struct ShapeRecord {
  CandidateList head;
} ShapeRecord;

enum { SHAPE_STATE_NEW = 1, SHAPE_STATE_RESULT = 2, SHAPE_ENTRY_UNSEEN = 0xFFFF };

/* The geometry of a record's image. */
typedef struct ShapeGeometry {
  int32_t rows;          /* rows with the four blank rows */
  int32_t width;         /* pixels */
  int32_t length;        /* bytes of the image behind the head */
  int32_t halvings;      /* the scale shift byte */
  int32_t density;       /* the creator's byte */
} ShapeGeometry;

/* A slot of the base: a table's handle and its address while locked. */
typedef struct ShapeTableSlot {
  MemBlock table;
  BlockTable *address;
} ShapeTableSlot;

struct ShapeBase {
  ShapeTableSlot slots[SHAPE_BASE_SLOTS];  /* 0 directory, 1 + i page i */
  MemCallbacks mem;
};

/* The shape tree that allblock made current: the nine tree blocks of one page. */
typedef struct ShapeTree {
  ShapeTreeHeader *header;
  uint8_t *kind, *row, *column;
  uint16_t *first, *second, *leaf, *stamp, *refs;
  const ShapeTableSlot *pages;
  int page;
} ShapeTree;

/* ---- Settings ---- */

/* The override list of the engine interface (shape_settings_defaults) by default; a test may
 * install another list maker (NULL restores the default). */
typedef int (*ShapeSettingsSource)(void *context, int *list);
void shape_settings_source_install(ShapeSettingsSource source);

/* Defaults, creation time = now, then the overrides; -1 when a value is outside its key's
 * allowed values. */
int shape_settings_get(ShapePageSettings *out);
/* The value of key (1, 2, 4 .. 20); 0 for other keys. */
int shape_setting(const ShapePageSettings *s, int key);
void shape_setting_put(ShapePageSettings *s, int key, int value);
/* 1 when value is allowed for key, else 0. */
int shape_setting_allowed(int key, int value);

/* ---- Life of the base ---- */

ShapeBase *shapebase_create(const MemCallbacks *mem);
int shapebase_destroy(const MemCallbacks *mem, ShapeBase *base);
/* Page start and end with the run's RecognitionParams (its recognition data and shape base). */
int shapebase_begin_page(const struct RecognitionParams *params);
int shapebase_end_page(const struct RecognitionParams *params);
/* The same with the base and recognition data given directly (data may be NULL). begin: pages 1
 * to 9 freed (713), page 0 locked, its records marked unseen, the directory emptied (677), the
 * data locked. end: every page in use unlocked, the data unlocked. */
int shapebase_page_open(ShapeBase *base, OcrData *data);
int shapebase_page_close(ShapeBase *base, OcrData *data);
void shapebase_set_current(ShapeBase *base);
ShapeBase *shapebase_current(void);
/* The page slots of a base (slots 1 to 10), the pages argument of the page operations. */
ShapeTableSlot *shapebase_pages(ShapeBase *base);

/* ---- Exports ---- */

/* Locks page i's table (605), its settings block (501) and its nine tree blocks, and makes the
 * tree blocks the current shape tree. */
int allblock(ShapeTableSlot *pages, int i);
/* Unlocks the nine tree blocks (failures ignored), the settings block (505) and the page table
 * (609), and forgets the table's address. */
int allbunlo(ShapeTableSlot *pages, int i);
/* The current shape tree, or NULL when no page is locked. */
const ShapeTree *shape_tree_current(void);

/* ---- The current base's shapes (post-processor, result readers) ---- */

void *shape_get(int entry, int *status);
int shapebase_lock_all(void);
int shapebase_unlock_all(void);
int shapebase_count(int16_t *count);
int shape_index_at(int i, int16_t *entry);
/* The image rows of shape i behind its two blank top rows, with the character's height and
 * width; the record stays locked. NULL and 265 when the shape cannot be had. */
const uint32_t *shape_bitmap(int entry, int *height, int *width);

/* ---- Shapes of a given base ---- */

/* The first code string of shape i, at most n - 1 codes, terminated. */
int shape_get_codes(ShapeBase *base, int entry, uint16_t *buffer, int n);
int shape_set_scale(ShapeBase *base, int entry, int d);
int shape_get_confidence(ShapeBase *base, int entry, int32_t *value);
int shape_alt_count(ShapeBase *base, int entry, int *n);
/* codes receives the j-th string of the code area (room for 64 codes); -1 when j is not below
 * the alternative count. */
int shape_alt_get(ShapeBase *base, int entry, int j, uint16_t *codes, int *score);

/* ---- Pages ---- */

int page_create(ShapeTableSlot *pages, int i);
int page_free(ShapeTableSlot *pages, int i);
int shapebase_page_clear(ShapeTableSlot *pages, int i);
int page_live_count(ShapeTableSlot *pages, int i);
int page_high_water(ShapeTableSlot *pages, int i);
int page_capacity(ShapeTableSlot *pages, int i);
/* The record number the next shape_record_add takes; -1 when the page is full. */
int page_next_record(ShapeTableSlot *pages, int i);
/* The settings block of page i (locked while the page is locked), NULL when there is none. */
ShapePageSettings *page_settings(ShapeTableSlot *pages, int i);
/* A copy of page i's settings, and one key of them changed in the page (0 or -1). */
int page_settings_copy(ShapeTableSlot *pages, int i, ShapePageSettings *out);
int page_setting_change(ShapeTableSlot *pages, int i, int key, int value);

/* Stores an image as a new record (state 1, no result); *r its number. 449 on failure (453
 * when the new record cannot be locked). */
int shape_record_add(ShapeTableSlot *pages, int i, const uint32_t *image, const ShapeGeometry *geometry,
                     int *r);
/* The record's image, locked, and its geometry; NULL when the record cannot be had. */
const uint32_t *shape_image_get(ShapeTableSlot *pages, int i, int r, ShapeGeometry *geometry);
int shape_image_release(ShapeTableSlot *pages, int i, int r);
/* Stores candidates into a record in state 1, or in state 2 when their first score is better
 * than the stored one; otherwise nothing changes. */
int shape_result_set(ShapeTableSlot *pages, int i, int r, const CandidateRecord *candidates);
/* Stores candidates whatever the record's state and score (merged results). */
int shape_result_store(ShapeTableSlot *pages, int i, int r, const CandidateRecord *candidates);
int shape_result_get(ShapeTableSlot *pages, int i, int r, CandidateRecord *candidates);
int shape_entry_set(ShapeTableSlot *pages, int i, int r, int id);

/* The size of record r of page i, 0 when the record number is free or outside the page. */
int shape_record_size(ShapeTableSlot *pages, int i, int r);
/* Marks live record r of page i as kept apart (0 or -1), and asks whether it is (1 or 0). */
int shape_record_set_apart(ShapeTableSlot *pages, int i, int r);
int shape_record_apart(ShapeTableSlot *pages, int i, int r);
/* How many delivered characters took record r of page i: shape_seen_start marks a record the
 * page's reading made as seen once, shape_seen_again counts one more; shape_seen answers the
 * count, 0 for a record the reading did not make (loaded from a file, taught, kept apart). */
void shape_seen_start(ShapeTableSlot *pages, int i, int r);
void shape_seen_again(ShapeTableSlot *pages, int i, int r);
int shape_seen(ShapeTableSlot *pages, int i, int r);
/* Whether a stored image of rows x width in length bytes is one the matcher can read: a plane of
 * at most SHAPE_MAX_IMAGE_WORDS words, its bits and plane both stored. */
int shape_image_readable(int rows, int width, long length);
/* The live records of page i not kept apart that an image of the given rows, width and halvings
 * may match: those whose rows and width each lie within `within` of the image's and whose
 * halvings are the same (every one when within < 0), and also every one whose head cannot be
 * read or whose image the matcher cannot take (more than 256 words a plane, bits and plane
 * longer than stored), so that the caller meets it and reports it. The heads are read in one
 * pass over the page's blocks, each record locked only while its head is read when it was not
 * locked already. out: room for the page's high water; *n := the records listed, in increasing
 * order. 0 or -1. */
int shape_records_near(ShapeTableSlot *pages, int i, int rows, int width, int halvings, int within, int *out,
                       int *n);
/* The address of record r of page i, locked (NULL when it cannot be had), and its release. */
ShapeRecord *shape_record_lock(ShapeTableSlot *pages, int i, int r);
int shape_record_unlock(ShapeTableSlot *pages, int i, int r);

/* The candidates of a record head, and a head's result from candidates (see shape_result_set). */
void shape_head_to_candidates(const CandidateList *head, CandidateRecord *candidates);
void shape_head_store(CandidateList *head, const CandidateRecord *candidates);

/* ---- Directory ---- */

int directory_pages(ShapeBase *base, int *n);
int directory_count(ShapeBase *base, int *n);
int directory_grow(ShapeBase *base);
int directory_find_or_add(ShapeBase *base, int page, int r, int *entry);
int directory_entry(ShapeBase *base, int e, int *page, int *r);
/* Raises the pages in use to at least n (1 to 10). */
int directory_use_pages(ShapeBase *base, int n);

/* ---- Orientation trials ---- */

ShapeBase *shapebase_open_trial(const MemCallbacks *mem);
int shapebase_close_trial(const MemCallbacks *mem, ShapeBase *base);

/* ---- Learned-shapes files (shape_file.cpp) ---- */

int shapebase_clear(ShapeBase *base);
int shapebase_load(ShapeBase *base, const char *name);
int shapebase_save(ShapeBase *base, const char *name);

#ifdef __cplusplus
}
static_assert(sizeof(ShapePageSettings) == 44, "page settings are 44 bytes");
static_assert(sizeof(ShapePageHeader) == 16, "page header is 16 bytes");
static_assert(sizeof(ShapeRecordEntry) == 4, "record entry is 4 bytes");
static_assert(sizeof(ShapeTreeHeader) == 12, "tree header is 12 bytes");
static_assert(sizeof(ShapeRecord) == SHAPE_HEAD_BYTES, "a record's head is 572 bytes");
#endif

#endif
