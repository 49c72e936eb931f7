/*
 * imaging_error.cpp: the imaging library's error hook.
 */
#include "imaging/imaging_error.h"

namespace {
ImagingErrorHook g_hook = nullptr;
}

extern "C" void imaging_set_error_hook(ImagingErrorHook hook) { g_hook = hook; }

extern "C" int imaging_error(int module, int severity, int code) {
  return g_hook != nullptr ? g_hook(module, severity, code) : 0;
}
