/*
 * zoning_codes.h: the error codes of automatic zoning (private to the layout analysis).
 *
 * Reported through layout_error as (MOD_ZONES, SEV_ERROR, code), like the codes of
 * layout_errors.h; each level reports its own code after the level below failed.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_ZONING_CODES_H
#define QUILLORA_ENGINE_LAYOUT_ZONING_CODES_H

enum ZoningErrorCode {
  ZONING_ERR_RECOGNITION = 49,         /* a trial recognition of orientation detection */
  ZONING_ERR_BLOCK_WORK = 145,         /* work memory */
  ZONING_ERR_SAMPLE_IMAGE = 311,       /* an orientation sample image */
  ZONING_ERR_TRIAL = 312,              /* an orientation trial failed */
  ZONING_ERR_BLOCKS_TO_ZONES = 337,    /* blocks could not become zones */
  ZONING_ERR_OUTLINE = 339,            /* an outline could not be sorted or normalised */
  ZONING_ERR_ZONE_SORT = 340,          /* the zone store could not be ordered by top and left */
  ZONING_ERR_READING_ORDER = 353,      /* the reading order could not be found */
  ZONING_ERR_REFINE = 357,             /* dense graphic zones could not be analysed again */
  ZONING_ERR_OUTLINE_COPY = 358,       /* a sub-zone's outline could not be copied */
  ZONING_ERR_CONTENT_COPY = 359,       /* a zone's lines or cells could not be copied */
  ZONING_ERR_MEMBER_COPY = 360,        /* a line's members could not be copied */
  ZONING_ERR_AREA_ZONES = 370,         /* an area could not be divided into zones */
  ZONING_ERR_ORDER_TURN = 371,         /* reading order and turning back */
  ZONING_ERR_SORT = 372,               /* zones could not be sorted */
  ZONING_ERR_TURN = 373,               /* zones could not be turned or mirrored */
  ZONING_ERR_TURN_UNDO = 374,          /* the turn of vertical writing could not be undone */
  ZONING_ERR_RELEASE = 377,            /* a zone could not be released */
  ZONING_ERR_PICTURE_CANDIDATES = 536, /* (reported by the picture pass) */
  ZONING_ERR_PICTURE_BLOCKS = 561,     /* picture blocks could not become zones */
  ZONING_ERR_PICTURE_OUTLINES = 562,   /* graphic zones could not be outlined */
  ZONING_ERR_PICTURE_TRACE = 563,      /* picture outlines could not be traced */
  ZONING_ERR_PICTURE_MASK = 564,       /* the mask of other zones */
  ZONING_ERR_RUN_CLEANING = 565,       /* runs could not be cleaned against their seed */
  ZONING_ERR_OUTLINE_TRACE = 566,      /* a region could not be traced */
  ZONING_ERR_PICTURE_MERGE = 567,      /* graphic zones could not be merged */
  ZONING_ERR_CONTAINMENT = 581,        /* a containment test failed */
  ZONING_ERR_ZONE_AREA = 582,          /* a zone's area could not be measured */
  ZONING_ERR_MEASURE = 583,            /* a zone's ink could not be measured */
  ZONING_ERR_SHORT_ROWS = 597,         /* short row runs could not be removed */
  ZONING_ERR_SHORT_COLUMNS = 598,      /* short column runs could not be removed */
  ZONING_ERR_HALF_TURN = 610,          /* an orientation sample could not be turned by a half turn */
  ZONING_ERR_QUARTER_TURN = 611,       /* an orientation sample could not be turned by a quarter turn */
  ZONING_ERR_TRIAL_BASE = 1025,        /* a trial shape base could not be opened */
  ZONING_ERR_DATA_LOCK = 1026          /* the recognition data could not be locked */
};

#endif
