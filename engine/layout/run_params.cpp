/*
 * run_params.cpp: the run's parameters as layout analysis reads them.
 *
 *   layout_font_type, layout_pitch_kind, layout_pitch_value
 */
#include "engine/layout/run_params.h"

#include <cstddef>

// The view must agree with the pipeline's record wherever that record is built.
#if __has_include("engine/interface/recognition_params.h")
#include "engine/interface/recognition_params.h"
// Three stateless accessors read font and pitch settings straight from the caller's record through
// a struct that mirrors its layout, and fall back to defaults when there is no record.
static_assert(sizeof(RunParamsView) == sizeof(RecognitionParams), "run parameters: size");
// Equal sizes would not reveal two swapped 32-bit fields, so the offsets are compared too.
static_assert(offsetof(RunParamsView, pitch_kind) == offsetof(RecognitionParams, pitch_kind) &&
                  offsetof(RunParamsView, pitch_value) == offsetof(RecognitionParams, pitch_value) &&
                  offsetof(RunParamsView, font_type) == offsetof(RecognitionParams, font_type),
              "run parameters: the fields layout analysis reads");
#endif

namespace {

// A null context and null params both come out as null, so callers need one test.
const RunParamsView *view(const AnalysisContext *context) {
  return context != nullptr ? reinterpret_cast<const RunParamsView *>(context->params) : nullptr;
}

}  // namespace

extern "C" {

int layout_font_type(const AnalysisContext *context) {
  const RunParamsView *p = view(context);
  return p != nullptr ? p->font_type : 0;
}

int layout_pitch_kind(const AnalysisContext *context) {
  const RunParamsView *p = view(context);
  if (p == nullptr) return PITCH_AUTOMATIC;
  // Values other than 0 and 1 become automatic: a stored 7 or -1 returns 2.
  return p->pitch_kind == PITCH_FIXED || p->pitch_kind == PITCH_PROPORTIONAL ? p->pitch_kind : PITCH_AUTOMATIC;
}

int layout_pitch_value(const AnalysisContext *context) {
  const RunParamsView *p = view(context);
  // The stored value is returned unchecked, whatever the pitch kind.
  return p != nullptr ? p->pitch_value : 0;
}

}  // extern "C"
