/*
 * fake_scanner_module.cpp: a small scanner module for the program's tests: answers what the
 * real module never does (an empty feeder at open, -803) and, built without lib_getposs, stands
 * for a module that lacks a required entry.
 *
 *   fake_module_set_empty_opens   how many opens answer -803 before a page comes
 *   fake_module_opens             opens so far
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/image_source.h"
#include "platform/win32/platform_window.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int empty_opens = 0;
int opens = 0;
ImageSourceQuery holder;

int32_t fake_open(ImageSource *source, void *) {
  ++opens;
  if (empty_opens > 0) {
    --empty_opens;
    return -803;
  }
  source->info->width = 16;
  source->info->height = 4;
  source->info->bytes_per_row = 4;
  source->info->resolution = 200;
  return 0;
}
int32_t fake_close(ImageSource *) { return 0; }
int32_t fake_seek(ImageSource *, int32_t) { return 0; }
int rows_given = 0;
int32_t fake_row(ImageSource *source, void *buffer, int32_t, int32_t) {
  if (rows_given >= source->info->height) return 0;
  std::memset(buffer, 0xf0, 4);
  ++rows_given;
  return 1;
}
int32_t fake_unset(ImageSource *) { return 0; }
int32_t fake_control(ImageSource *, int32_t, int32_t) { return 0; }
int32_t fake_query(ImageSource *, int32_t kind, int32_t what, int32_t) { return kind == 9 && (what == 3 || what == 4) ? 1 : 0; }
}  // namespace

EXPORT void fake_module_set_empty_opens(int n) { empty_opens = n; }
EXPORT int fake_module_opens() { return opens; }

EXPORT int32_t lib_settwain(ImageSource *source, PlatformWindow *) {
  source->ops->open = fake_open;
  source->ops->close = fake_close;
  source->ops->seek = fake_seek;
  source->ops->get_row = fake_row;
  source->ops->unset = fake_unset;
  source->ops->control = fake_control;
  source->ops->reset = fake_close;
  if (source->query == nullptr) source->query = &holder;
  source->query->query = fake_query;
  source->info->state = std::malloc(8);
  rows_given = 0;
  return 0;
}
EXPORT int32_t lib_mfree(void *p) {
  std::free(p);
  return 0;
}
EXPORT const char *lib_getname() { return "Fake device"; }
#ifndef FAKE_MODULE_WITHOUT_GETPOSS
EXPORT int32_t lib_getposs(int32_t code) { return code == 92 ? 0 : 0; }
#endif
