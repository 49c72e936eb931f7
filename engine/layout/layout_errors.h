/*
 * layout_errors.h: the error codes of page analysis and zone segmentation.
 *
 * Every failure of layout analysis is reported through engine_error as (MOD_ZONES, SEV_ERROR,
 * code). Each level reports its own code after the level below failed, so one failure leaves a
 * short trail (for example 16 linking, 257 components, 259 area analysis, 258 zone).
 */
#ifndef QUILLORA_ENGINE_LAYOUT_LAYOUT_ERRORS_H
#define QUILLORA_ENGINE_LAYOUT_LAYOUT_ERRORS_H

#ifdef __cplusplus
extern "C" {
#endif

enum LayoutError {
  LAYOUT_ERR_CLOSING = 9,          /* a component could not be finished */
  LAYOUT_ERR_LINKING = 16,         /* the runs of a row could not be linked */
  LAYOUT_ERR_CLASSIFY = 17,        /* noise classification */
  LAYOUT_ERR_SKEW = 18,            /* skew estimate */
  LAYOUT_ERR_GROUPING = 19,        /* grouping for the noise classification */
  LAYOUT_ERR_POOL = 33,            /* a pool could not be made */
  LAYOUT_ERR_RECORD = 34,          /* a record could not be taken */
  LAYOUT_ERR_NO_STORAGE = 35,      /* a pool without storage */
  LAYOUT_ERR_MEMORY = 145,         /* work memory */
  LAYOUT_ERR_COMPONENTS = 257,     /* the component finder failed */
  LAYOUT_ERR_ZONE = 258,           /* a zone could not be segmented (reported by the pipeline) */
  LAYOUT_ERR_AREA = 259,           /* area analysis failed */
  LAYOUT_ERR_STRUCTURE = 260,      /* the block and line structure failed */
  LAYOUT_ERR_MERGE_ZONE = 261,     /* the blocks of a zone could not be merged */
  LAYOUT_ERR_BLOCKS = 262,         /* block finding or stray-mark removal */
  LAYOUT_ERR_BLOCK_MEMBERS = 263,  /* members of white-on-black blocks */
  LAYOUT_ERR_ROW_SCAN = 273,       /* the row scan of block finding */
  LAYOUT_ERR_LINE_SORT = 274,      /* provisional lines could not be ordered */
  LAYOUT_ERR_LINE_MERGE = 275,     /* provisional lines could not be joined */
  LAYOUT_ERR_GROUP_BLOCKS = 289,   /* provisional lines could not be grouped into blocks */
  LAYOUT_ERR_MERGE_PASS2 = 292,
  LAYOUT_ERR_MERGE_TYPE1 = 293,
  LAYOUT_ERR_BUILD_LINES = 295,    /* the lines of the blocks */
  LAYOUT_ERR_BLOCKS_FROM_LINES = 296,
  LAYOUT_ERR_TABLE_GROUPS = 297,
  LAYOUT_ERR_ORIENTATION = 304,
  LAYOUT_ERR_ORDERING = 305,       /* components ordered by bottom */
  LAYOUT_ERR_ASSIGN_LINES = 306,
  LAYOUT_ERR_PITCH = 307,          /* pitch of the lines */
  LAYOUT_ERR_LINE_PITCH = 308,     /* pitch of one line */
  LAYOUT_ERR_BLOCK_SORT = 310,     /* blocks ordered by top */
  LAYOUT_ERR_FRAMES = 313,
  LAYOUT_ERR_TABLE_CELLS = 401,
  LAYOUT_ERR_REDUCED_IMAGE = 513,  /* the reduced image could not be made */
  LAYOUT_ERR_REDUCE_ZONE = 514,    /* zone content could not be reduced */
  LAYOUT_ERR_SHEAR = 515,
  LAYOUT_ERR_REDRAW = 516,
  LAYOUT_ERR_REDUCE_SEGMENT = 517, /* reduction and picture mask */
  LAYOUT_ERR_TURN = 528,
  LAYOUT_ERR_RULES = 529,
  LAYOUT_ERR_SPLIT_LONG = 537,
  LAYOUT_ERR_PICTURES = 545,
  LAYOUT_ERR_LONG_FLAT = 568,
  LAYOUT_ERR_INVERSE = 569,
  LAYOUT_ERR_INVERSE_BLOCKS = 576,
  LAYOUT_ERR_EXTENT = 578,
  LAYOUT_ERR_TURN_COPY = 580,
  LAYOUT_ERR_SMEAR_ROWS = 593,
  LAYOUT_ERR_SMEAR_COLUMNS = 594,
  LAYOUT_ERR_ERODE_ROWS = 612,
  LAYOUT_ERR_ERODE_COLUMNS = 613,
  LAYOUT_ERR_CLUSTER_ROUTE = 769,  /* block finding by clusters */
  LAYOUT_ERR_SMALL_GROUPS = 770,
  LAYOUT_ERR_MEMBER_SORT = 771,
  LAYOUT_ERR_CLUSTERING = 772,
  LAYOUT_ERR_CLUSTER_SPLIT = 773
};

/* Reports (MOD_ZONES, SEV_ERROR, code) through engine_error; answers -1 for the caller to return. */
int layout_error(int code);

#ifdef __cplusplus
}
#endif

#endif
