// list_languages: prints the recognition languages the program installed in FOLDER reads, one a
// line: "<number>\t<code>\t<English name>" (scripts/ocr.sh lists and resolves its --language with
// it; the window's language dialog offers the same list). Exit 0, 2 without a folder.
//
//   list_languages FOLDER
#include <stdio.h>

#include <string>

#include "app/document/recognition/readable_languages.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: list_languages PROGRAM_FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.empty() || folder.back() != '/') folder += '/';
  for (const ReadableLanguage &l : readable_languages(folder))
    printf("%d\t%s\t%s\n", l.number, l.code.c_str(), l.name.c_str());
  return 0;
}
