/*
 * recognition_params.h: the parameters of one recognition or zoning run.
 *
 *   RecognitionParams            what the drivers hand to the page pipeline, page analysis, the
 *                                shape base and the line recogniser for one run
 *   recognition_params_build     fills it from the session
 *   analysis_settings_for_ocr    the page-analysis settings of a recognition run
 *   analysis_settings_for_zones  the page-analysis settings of automatic zoning
 *
 * Both records are built on the driver's stack and live for one call of do_ocr or do_zones.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_RECOGNITION_PARAMS_H
#define QUILLORA_ENGINE_INTERFACE_RECOGNITION_PARAMS_H

#include <stdint.h>

#include "engine/interface/session.h"
#include "imaging/analysis_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pitch kinds of set_param key 40. */
enum RecognitionPitchKind { PITCH_KIND_FIXED = 0, PITCH_KIND_PROPORTIONAL = 1, PITCH_KIND_AUTOMATIC = 2 };

typedef struct RecognitionParams {
  ProgressCallback progress;    /* key 65; NULL: no progress is reported */
  OcrData *ocr_data;            /* key 53 */
  uint8_t *allowed;             /* the session's 1,280-byte allowed-character table */
  int32_t resolution;           /* dots per inch of the page as the host gave it (not scaled) */
  int32_t pitch_kind;           /* RecognitionPitchKind */
  int32_t pitch_value;          /* characters per inch with fixed pitch, 0 otherwise */
  int32_t font_type;            /* key 48 */
  int32_t reserved;             /* always 0 */
  int16_t pp_value_a, pp_value_b; /* key 16 */
  PpSession *language_session;  /* key 54 */
  ShapeBase *shape_base;
  int32_t small_print;          /* 1 while a line of small print is read at twice its size (or broken
                                   print at its own) with the small-print search, 2 when its weak
                                   light characters are also classified thickened; 3 (no small
                                   print: RECOGNISE_LIGHT_PRINT) while light print is read at its
                                   own size */
  int32_t thresholded;          /* 1 while a zone of print thresholded at a low resolution is read
                                   (zone_thresholded_print) */
  int32_t broken_print;         /* RECOGNISE_BROKEN_PIECES while a line of broken print is read at
                                   its own size (zone_broken_print), with RECOGNISE_BROKEN_STEMS
                                   when its stems are four pixels or more across
                                   (zone_broken_stems) and for smooth small print read at its
                                   own resolution (small_print_broken_reading) */
} RecognitionParams;

/* small_print of light print read at its own size (line_settings_for_font: LINE_MODE_LIGHT). */
enum { RECOGNISE_LIGHT_PRINT = 3 };
/* The bits of broken_print (line_settings_for_font): a word's pieces grouped again into letters
 * (LINE_MODE_BROKEN), the stems of small letters weighed (LINE_MODE_BROKEN_STEMS). */
enum { RECOGNISE_BROKEN_PIECES = 1, RECOGNISE_BROKEN_STEMS = 2 };

/* Contract: every pointer argument is valid; nothing is reported. */
void recognition_params_build(const EngineSession *session, RecognitionParams *params);
void analysis_settings_for_ocr(const EngineSession *session, AnalysisSettings *settings);
void analysis_settings_for_zones(const EngineSession *session, AnalysisSettings *settings);

#ifdef __cplusplus
}
#endif

#endif
