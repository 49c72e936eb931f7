/*
 * shape_file.h: learned-shapes files.
 *
 *   ShapeFile                       an open shape file
 *   shapefile_open, shapefile_next_length, shapefile_read_record, shapefile_write_record,
 *   shapefile_close                 the record file
 *   shapefile_write, shapefile_read a shape-base page to and from a file
 *   (shapebase_clear, shapebase_load, shapebase_save: shape_base.h)
 *
 * A shape file (all numbers little-endian, 32-bit):
 *   0   signature 0x93578642
 *   4   0
 *   8   record count N
 *   12  N directory entries {file offset of the record, its length}
 *   then the records one after the other.
 * A saved page is N = high-water count + 12 records of which these are written, in order: the
 * page settings (44 bytes); the page header with its record table (16 + 4 x capacity); every
 * live shape record whole (head and image), by record number; the tree header (12 bytes); the
 * three byte arrays of the tree and its 16-bit arrays of slots 6, 7, 8 and 10, each for the u
 * nodes ever used (the tree header's third field). The directory entries after the last record
 * written mean nothing.
 *
 * Files are opened through the engine's file layer as a file by full path (read: mode 1, write:
 * mode 2). Reading is outside input: every count, length and record is checked against what the
 * page can hold and what was read before anything is used, and a file that fails leaves the page
 * as it was (empty, with its own settings).
 *
 * Errors (module 0x1A00, severity 0xC0): 341 a capacity of the page is smaller than the file's;
 * 373 no memory; 397 read; 401 write; 477 shape tree not read; 481 shape tree not written; 577 file
 * not opened or created; 581 record read; 585 record write; 601 block allocation; 605 lock;
 * 609 unlock; 621 block read failed or too small; 625 block write; 633 settings incompatible;
 * 637 settings not written; 649 page header or records not read; 653 records not written;
 * 701, 705, 709 the back ends of lyn_new_shapes, lyn_load_shapes and lyn_save_shapes.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_FILE_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_FILE_H

#include <stdint.h>

#include "engine/recognition/shape_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SHAPE_FILE_SIGNATURE 0x93578642u

enum {
  SHAPE_FILE_HEADER_BYTES = 12,
  SHAPE_FILE_READ = 1,
  SHAPE_FILE_WRITE = 2,
  SHAPE_FILE_MAX_RECORDS = SHAPE_PAGE_MAX_CAPACITY + SHAPE_PAGE_EXTRA_SLOTS
};

typedef struct ShapeFileEntry {
  uint32_t offset;
  uint32_t length;
} ShapeFileEntry;

typedef struct ShapeFile {
  int kind;               /* file type of the file layer: 1 a file by full path */
  int mode;               /* SHAPE_FILE_READ or SHAPE_FILE_WRITE */
  int file;               /* the open file */
  int32_t count;          /* N */
  int32_t index;          /* the current record */
  ShapeFileEntry *directory;
  unsigned char *bytes;   /* write: the file's bytes so far, written whole by the close */
  long used, room;
} ShapeFile;

/* Read: checks the header and reads the directory; *count := N. Write: starts the file's bytes
 * with the header with *count and a placeholder directory of that many entries; the records
 * follow, and the close writes the whole file at once. NULL on failure (397, 373, 401). */
ShapeFile *shapefile_open(int mode, const char *name, int32_t *count);
/* The directory's length of the current record; -1 past the last record. */
long shapefile_next_length(ShapeFile *f);
int shapefile_read_record(ShapeFile *f, void *destination, long length);
int shapefile_write_record(ShapeFile *f, const void *data, long length);
/* Write mode: the header and directory written again; then the file closed and the handle
 * freed (also after a failure). */
int shapefile_close(ShapeFile *f);

/* Page i to a file: 0 or -1. */
int shapefile_write(ShapeTableSlot *pages, int i, const char *name);
/* A file into page i: 0 loaded, 1 the page was not empty (nothing read), -1 failure. */
int shapefile_read(ShapeTableSlot *pages, int i, const char *name);

#ifdef __cplusplus
}
static_assert(sizeof(ShapeFileEntry) == 8, "a directory entry is 8 bytes");
#endif

#endif
