/*
 * image_source.h: the record through which page images are read row by row, from a scanner
 * module or from an image file.
 *
 *   ImageSource          the record: table and information pointers, query holder, the table
 *                        and the information block themselves
 *   ImageSourceOps       the seven operations, in slot order
 *   ImageSourceInfo      what the source tells about itself and the page it opened
 *   ImageSourceQuery     the holder whose first word receives a scanner module's value query
 *   SCAN_DEVICE_LANG_TAG the tag that says the next information word holds the interface language
 *
 * Shared by the program and the scanner module (a separate shared object): this header includes
 * only <stddef.h> and <stdint.h> and is plain C. Fields that hold addresses are pointer-sized; the others keep
 * their 32-bit widths.
 *
 * Contract of the operations (every one gets the record as its first argument):
 *   open     (source, argument) -> 0 or a negative failure code of the source. A scanner module
 *            takes the address of a memory handle that may receive a whole-page bitmap; the image
 *            file reader takes a file name (const char *) or NULL for the name it already holds.
 *            Writes width, height, bytes_per_row and resolution into the information block.
 *   close    (source): ends the page.
 *   seek     (source, row): as each source defines it.
 *   get_row  (source, buffer, row count, distance between rows in bytes) -> rows delivered;
 *            fewer rows than asked (0 or negative) at the end or on failure.
 *   unset    (source): ends the session or gives the file up.
 *   control  (source, kind, value) -> 0 or negative: settings passed before open.
 *   reset    (source): as each source defines it.
 * The caller allocates the record zeroed, frees it, and calls the source only through the table.
 */
#ifndef QUILLORA_IMAGING_IMAGE_SOURCE_H
#define QUILLORA_IMAGING_IMAGE_SOURCE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SCAN_DEVICE_LANG_TAG 0x5AA55AA5u

/* Flags of the information block. */
enum {
  IMAGE_SOURCE_FLAG_OPEN = 0x0001,        /* bit 0: the source may be opened */
  IMAGE_SOURCE_FLAG_SESSION_SEEN = 0x0800, /* a session was opened since the module was loaded */
  IMAGE_SOURCE_FLAG_FILE = 0x1000,        /* an image-file source */
  IMAGE_SOURCE_FLAG_DIRECT_ROWS = 0x4000  /* the module's direct row reader */
};

typedef struct ImageSource ImageSource;

typedef struct ImageSourceOps {
  int32_t (*open)(ImageSource *source, void *argument);
  int32_t (*close)(ImageSource *source);
  int32_t (*seek)(ImageSource *source, int32_t row);
  int32_t (*get_row)(ImageSource *source, void *buffer, int32_t count, int32_t distance);
  int32_t (*unset)(ImageSource *source);
  int32_t (*control)(ImageSource *source, int32_t kind, int32_t value);
  int32_t (*reset)(ImageSource *source);
} ImageSourceOps;

typedef struct ImageSourceInfo {
  char *name;             /* the file path of an image-file source; NULL for a scanner session */
  int32_t status;         /* 0 */
  uint32_t flags;         /* 1 or 0x801 for a scanner session, 0x1001 for an image file */
  int32_t width;          /* pixels per row of the opened page */
  int32_t height;         /* rows of the opened page */
  int32_t bytes_per_row;  /* bytes per delivered row */
  uint32_t lang_tag;      /* SCAN_DEVICE_LANG_TAG from the program; an image file puts the image's
                             byte size (bytes per row x height) here when it is opened */
  int32_t resolution;     /* in: interface language number; out: dots per inch */
  void *state;            /* the source's private state */
} ImageSourceInfo;

/* A scanner module's value query: (source, kind, query, value) -> answer. */
typedef int32_t (*ImageSourceValueQuery)(ImageSource *source, int32_t kind, int32_t query,
                                         int32_t value);

typedef struct ImageSourceQuery {
  ImageSourceValueQuery query;
} ImageSourceQuery;

struct ImageSource {
  ImageSourceOps *ops;
  ImageSourceInfo *info;
  ImageSourceQuery *query;
  ImageSourceOps ops_table;
  ImageSourceInfo info_block;
};

#ifdef __cplusplus
static_assert(sizeof(ImageSourceOps) == 7 * sizeof(void *), "seven operation slots");
static_assert(sizeof(ImageSourceInfo) == 2 * sizeof(void *) + 7 * 4 + (sizeof(void *) == 8 ? 4 : 0),
              "nine words, the two addresses pointer-sized");
static_assert(offsetof(ImageSourceInfo, state) == sizeof(ImageSourceInfo) - sizeof(void *),
              "state is the last word");
static_assert(offsetof(ImageSource, ops_table) == 3 * sizeof(void *), "table after three pointers");
#endif

#ifdef __cplusplus
}
#endif

#endif
