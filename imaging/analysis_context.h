/*
 * analysis_context.h: what every page-analysis pass receives.
 *
 *   AnalysisSettings  the settings record that steers page analysis (eighteen 16-bit fields)
 *   AnalysisContext   the three pointers handed to every pass: memory services, the run's
 *                     recognition parameters (the engine's own record) and the settings
 *
 * The engine builds both on its stack for one analysis call; the passes of this library that
 * belong to page analysis (skew_estimate) take them as the engine's passes do.
 */
#ifndef QUILLORA_IMAGING_ANALYSIS_CONTEXT_H
#define QUILLORA_IMAGING_ANALYSIS_CONTEXT_H

#include <stdint.h>

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AnalysisSettings {
  int16_t asian_path;          /* result path of the outside Asian library */
  int16_t reduction;           /* reduction factor of the analysis images: 4 or 8 */
  int16_t max_char_size;       /* components reaching it in width and height are not characters */
  int16_t spare1;
  int16_t min_pixels;          /* a component is kept only with more black pixels than this */
  int16_t enclosed_limit;      /* a long component enclosing more components than this goes */
  int16_t spare2;
  int16_t max_line_height;     /* taller text lines are dropped */
  int16_t detect_orientation;  /* run orientation detection */
  int16_t whole_band_lines;    /* lines take the whole non-empty band of the row histogram */
  int16_t picture_limit;       /* smallest width and height of a text block kept by picture separation */
  int16_t picture_gap;         /* smallest summed pixel count of such a block */
  int16_t long_extent;         /* length from which a component counts as long */
  int16_t ordering;
  int16_t orientation;         /* quarter turns assumed when detection is off */
  int16_t other_script_path;
  int16_t analysis_route;
  int16_t spare3;
} AnalysisSettings;

struct RecognitionParams; /* the run's parameters, defined by the engine */

typedef struct AnalysisContext {
  const MemCallbacks *ops;
  struct RecognitionParams *params;
  const AnalysisSettings *settings;
} AnalysisContext;

#ifdef __cplusplus
static_assert(sizeof(AnalysisSettings) == 36, "eighteen 16-bit settings");
#endif

#ifdef __cplusplus
}
#endif

#endif
