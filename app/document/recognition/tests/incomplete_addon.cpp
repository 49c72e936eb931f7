// A Hebrew add-on that lacks one of its entry points (K_GiveAllRects): the program must count
// it as missing.
#include <cstddef>
#include <cstdint>

extern "C" {
int K_GiveBitnmap(const void *, size_t, int, int) { return 0; }
int K_InsertDetailsOcr(int, int, int) { return 0; }
int K_SetFuncToViewBitmap(void *) { return 0; }
int K_SetKindOfViewBitmap(int) { return 0; }
int K_DoOcr(int64_t, int64_t, int) { return 0; }
int K_GetSizeofText(void) { return 0; }
int K_GetOcrText(char *, int) { return 0; }
int K_FreeOCR(int) { return 0; }
int K_GetNumberOfRects(void) { return 0; }
}
