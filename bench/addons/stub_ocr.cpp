// A Hebrew add-on that reads nothing: every entry point answers at once, with one line of text.
// The benchmark compares a page through it with the same page through the real add-on: the
// difference is Tesseract's, the rest is the program's.
#include <cstddef>
#include <cstring>

#include "platform/addons/addon_api.h"

extern "C" {
int K_GiveBitnmap(const void *, size_t, int, int) { return 0; }
int K_InsertDetailsOcr(int, int, int) { return 0; }
int K_SetFuncToViewBitmap(KViewFn) { return 0; }
int K_SetKindOfViewBitmap(int) { return 0; }
int K_DoOcr(KRect, int) { return 0; }
int K_GetSizeofText(void) { return 3; }
int K_GetOcrText(char *buffer, int limit) {
  if (limit < 4) return 0;
  std::memcpy(buffer, "x\r\n", 4);
  return 3;
}
int K_FreeOCR(int) { return 0; }
int K_GetNumberOfRects(void) { return 0; }
int K_GiveAllRects(void *, int) { return 0; }
}
