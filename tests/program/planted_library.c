/* A library planted under the names of the program's libraries in its working directory: loaded,
 * it leaves the file "planted-library-loaded" there (library_folders.sh). */
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void planted_library_loaded(void) {
  int fd = open("planted-library-loaded", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}
