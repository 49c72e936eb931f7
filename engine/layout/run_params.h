/*
 * run_params.h: what layout analysis reads of the run's recognition parameters.
 *
 *   RunParamsView       the leading fields of the run's parameter record, as layout reads them
 *   layout_font_type    font type of the run (set_param key 48)
 *   layout_pitch_kind   pitch kind (key 40): 0 fixed, 1 proportional, 2 automatic
 *   layout_pitch_value  pitch value (key 40): characters per inch, 0 when none
 *
 * The parameter record belongs to the page pipeline, which builds it for one run and hands its
 * address to the analysis through AnalysisContext.params. Layout analysis reads only the fields
 * above, through this view of the record's field order: three addresses (progress callback,
 * recognition data, allowed-character table), then 32-bit resolution, pitch kind, pitch value,
 * font type and reserved value, two 16-bit values, two further addresses (language session,
 * shape base) and the 32-bit small-print, thresholded-print and broken-print flags. Without a record (params NULL) the answers are
 * those of a run without options: font type 0, automatic pitch, no pitch value.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_RUN_PARAMS_H
#define QUILLORA_ENGINE_LAYOUT_RUN_PARAMS_H

#include <stdint.h>

#include "imaging/analysis_context.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PITCH_FIXED = 0, PITCH_PROPORTIONAL = 1, PITCH_AUTOMATIC = 2 };

typedef struct RunParamsView {
  void *progress;
  void *ocr_data;
  uint8_t *allowed;
  int32_t resolution;
  int32_t pitch_kind;
  int32_t pitch_value;
  int32_t font_type;
  int32_t reserved;
  int16_t value_a, value_b;
  void *language_session;
  void *shape_base;
  int32_t small_print;
  int32_t thresholded;
  int32_t broken_print;
} RunParamsView;

int layout_font_type(const AnalysisContext *context);
int layout_pitch_kind(const AnalysisContext *context);
int layout_pitch_value(const AnalysisContext *context);

#ifdef __cplusplus
}
#endif

#endif
