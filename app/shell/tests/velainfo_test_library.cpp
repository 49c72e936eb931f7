// A product-information library for the tests: answers 100 + the event code, and for event 7
// replaces the settings path with the path in QUILLORA_TEST_SETTINGS_PATH when that is set.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" __attribute__((visibility("default"))) int32_t VelaInfo(int32_t code, void *data) {
  const char *path = getenv("QUILLORA_TEST_SETTINGS_PATH");
  if (code == 7 && data != nullptr && path != nullptr) snprintf(static_cast<char *>(data), 140, "%s", path);
  return 100 + code;
}
