/*
 * imaging_error.cpp: the error-report hook of the imaging library.
 *
 *   imaging_set_error_hook, imaging_error_hook, imaging_error
 *
 * The hook is one process-wide pointer, kept atomic so that a handler installed at start-up is
 * seen by every later caller without further locking.
 */
#include "imaging/imaging_error.h"

#include <atomic>

namespace {
std::atomic<ImagingErrorHook> g_hook{nullptr};
}

extern "C" {

void imaging_set_error_hook(ImagingErrorHook hook) { g_hook.store(hook, std::memory_order_release); }

ImagingErrorHook imaging_error_hook(void) { return g_hook.load(std::memory_order_acquire); }

int imaging_error(int module, int severity, int code) {
  ImagingErrorHook hook = g_hook.load(std::memory_order_acquire);
  return hook != nullptr ? hook(module, severity, code) : 0;
}

}  // extern "C"
