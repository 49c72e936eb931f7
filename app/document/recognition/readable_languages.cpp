/*
 * readable_languages.cpp: the languages the installed program reads.
 *
 *   readable_languages, language_is_micr, micr_allowed_codes
 *
 * Notes
 *  1. The magnetic-ink fonts have no three-letter code and no allowed-character resource: their
 *     characters are the digits and the font's four symbols, which the engine's data gives as
 *     the letters A to D (E-13B) and the brackets and bar (CMC-7).
 *  2. A library or dictionary is looked for as a regular file of the folder; nothing is opened.
 */
#include "app/document/recognition/readable_languages.h"

#include <sys/stat.h>

#include "app/foundation/languages.h"
#include "app/foundation/texts.h"

namespace {

bool regular_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Note 2.
bool language_road(const std::string &folder, int language) {
  switch (language_engine_path(language)) {
    case 1: return regular_file(folder + "libvx_fe.so");
    case 2:
      if (language == LANGUAGE_ARABIC) return regular_file(folder + "libopaocr32.so");
      if (language == LANGUAGE_HEBREW) return regular_file(folder + "libocr.so");
      return false;
    default: return language_has_chset(language) != 0;
  }
}

const uint16_t kE13b[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 0};
const uint16_t kCmc7[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '[', ']', '{', '|', '}', 0};

}  // namespace

std::vector<ReadableLanguage> readable_languages(const std::string &folder) {
  std::vector<ReadableLanguage> list;
  for (int language = 1; language <= LANGUAGE_MAX; ++language) {
    const char *code = language_code(language);
    if (language == LANGUAGE_E13B || language == LANGUAGE_CMC7) {  // note 1
      list.push_back({language, language == LANGUAGE_E13B ? "e13" : "cmc",
                      language == LANGUAGE_E13B ? "E-13B" : "CMC-7"});
      continue;
    }
    if (code == nullptr || !language_road(folder, language)) continue;
    char name[128];
    if (load_text(0, language_display_text(language), name, sizeof name) == nullptr || name[0] == '\0') continue;
    list.push_back({language, code, name});
  }
  return list;
}

extern "C" int language_is_micr(int language) {
  return language == LANGUAGE_E13B || language == LANGUAGE_CMC7 ? 1 : 0;
}

extern "C" const uint16_t *micr_allowed_codes(int language) {
  if (language == LANGUAGE_E13B) return kE13b;
  if (language == LANGUAGE_CMC7) return kCmc7;
  return nullptr;
}
