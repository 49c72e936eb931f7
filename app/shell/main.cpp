// quillora: the program's entry.
//
// Big blocks (page images, their grey and bilevel copies, the engine's working planes) are made
// and freed at every step of a page. By default the C library hands each block over 128 KB to
// the kernel and back, so every step faults in and clears fresh pages again (a tenth of a
// -auto run was spent so). Blocks up to 64 MB now come from the heap, and up to 128 MB of freed
// heap is kept for the next step instead of being returned at once.
#include <malloc.h>

#include "app/shell/process.h"

int main(int argc, char **argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  return quillora::shell::run_program(argc, argv);
}
