/*
 * pass_codes.h: the error codes of the picture, white-on-black, underline, rule-line and block
 * passes of page analysis (private to the layout analysis).
 *
 * Reported through layout_error as (MOD_ZONES, SEV_ERROR, code), like the codes of
 * layout_errors.h, which holds the codes these passes share with the rest of the analysis (145
 * memory, 33 pool, 34 record, 257 components, 262 blocks, 580 copy, 593 and 594 smoothing, 612
 * and 613 erosion). Each level reports its own code after the level below failed.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_PASS_CODES_H
#define QUILLORA_ENGINE_LAYOUT_PASS_CODES_H

enum PassError {
  PASS_ERR_RAGGEDNESS = 309,        /* the text measure of a frame */
  PASS_ERR_RULE_COMPONENTS = 339,   /* the rule pieces of a split component */
  PASS_ERR_MEMBER_ORDER = 385,      /* a block's members could not be ordered by top */
  PASS_ERR_REDUCE_CLOSED = 518,     /* the texture reduction of the picture mask */
  PASS_ERR_MASK_BLOCKS = 519,       /* the picture-mask blocks */
  PASS_ERR_MASK_COMPONENTS = 520,   /* the blobs of the picture mask */
  PASS_ERR_REDUCED_COMPONENTS = 530,/* the components of a reduced image */
  PASS_ERR_RULE_IMAGE_H = 531,      /* the horizontal rule image */
  PASS_ERR_RULE_IMAGE_V = 532,      /* the vertical rule image */
  PASS_ERR_RULES_H = 533,           /* horizontal rule records */
  PASS_ERR_RULES_V = 534,           /* vertical rule records */
  PASS_ERR_FRAME_COMPONENTS = 535,  /* the components recovered inside frames */
  PASS_ERR_PICTURE_CANDIDATES = 536,/* the picture candidates */
  PASS_ERR_SUBRECT = 544,           /* a rectangle analysed again */
  PASS_ERR_BLOCK_REMOVAL = 547,     /* text blocks given up to pictures */
  PASS_ERR_INSERT = 577,            /* components could not be inserted */
  PASS_ERR_RULE_SORT = 579,         /* the rule stores could not be sorted or joined */
  PASS_ERR_SMEAR_RISING = 595,      /* diagonal smoothing, rising */
  PASS_ERR_SMEAR_FALLING = 596,     /* diagonal smoothing, falling */
  PASS_ERR_SHORT_ROWS = 597,        /* short row runs */
  PASS_ERR_SHORT_COLUMNS = 598,     /* short column runs */
  PASS_ERR_LONG_ROWS = 599,         /* long row runs */
  PASS_ERR_LONG_COLUMNS = 600,      /* long column runs */
  PASS_ERR_DILATE_H = 601,          /* horizontal dilation */
  PASS_ERR_DILATE_V = 608           /* vertical dilation */
};

#endif
