// list_languages: prints the recognition languages the engine reads itself, one a line:
// "<number>\t<three-letter code>\t<English name>" (scripts/ocr.sh resolves its --language with
// it). Exit 0.
#include <stdio.h>

#include "app/foundation/languages.h"
#include "app/foundation/texts.h"

int main() {
  for (int language = 1; language <= LANGUAGE_MAX; ++language) {
    const char *code = language_code(language);
    if (code == nullptr || language_engine_path(language) != 0) continue;
    char name[128];
    if (load_text(0, language_display_text(language), name, sizeof name) == nullptr) continue;
    printf("%d\t%s\t%s\n", language, code, name);
  }
  return 0;
}
