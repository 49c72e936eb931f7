/*
 * texts.cpp: load_text, the interface language and the text helpers built on them.
 *
 *   load_text, text_is_localized, init_interface_language, interface_language, interface_is_rtl,
 *   interface_charset, interface_thread_locale, cut_at_tab, strip_accelerator, cut_at_dots,
 *   language_name, language_name_local, engine_text_callback, set_learning_file_source
 *
 * Notes
 *  1. The message library is a data file (platform/msglib); "loading" it reads and checks the
 *     whole file once. Its state moves not tried -> loaded or unavailable at the first lookup
 *     after init_interface_language, which sets it back to not tried.
 *  2. Texts are cut at a UTF-8 character boundary, so a cut text is still a valid string for
 *     the interface layer.
 *  3. Offset numbers that leave the 16-bit range (a language block above 0xFFFF) are not found.
 */
#include "app/foundation/texts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/foundation/languages.h"
#include "app/foundation/program.h"
#include "app/foundation/string_table.h"
#include "app/foundation/text_format.h"
#include "app/foundation/ui_services.h"
#include "platform/msglib/message_library.h"

namespace {

enum class LibraryState { NotTried, Unavailable, Loaded };

int g_language = LANGUAGE_ENGLISH;
int g_localized = 0;
bool g_rtl = false;
int g_thread_locale = 0;
LibraryState g_library_state = LibraryState::NotTried;
MessageLibrary *g_library = nullptr;
LearningFileSource g_learning_source = nullptr;

/* Copies text cut to capacity - 1 bytes at a character boundary. */
void copy_text(const char *text, char *buffer, int capacity) {
  size_t room = static_cast<size_t>(capacity) - 1;
  size_t n = std::strlen(text);
  if (n > room) {
    n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

void unload_library() {
  msglib_close(g_library);
  g_library = nullptr;
  g_library_state = LibraryState::NotTried;
}

void try_library() {
  if (g_library_state != LibraryState::NotTried || g_language == LANGUAGE_ENGLISH) return;
  g_library_state = LibraryState::Unavailable;
  const char *code = language_code(g_language);
  if (code == nullptr) return;
  std::string path = std::string(program_folder()) + "msg" + code + ".r32";
  g_library = msglib_open(path.c_str(), nullptr, 0);  // any failure: silently unavailable
  if (g_library != nullptr) g_library_state = LibraryState::Loaded;
}

/* The number of the language's own block in the string table, or -1. */
long offset_id(unsigned id) {
  long offset;
  if (g_language == 28) offset = 0xD000;
  else if (g_language == 18) offset = 0xE000;
  else if (g_language >= 1 && g_language <= 15) offset = (g_language - 1) * 0x1000L;
  else return -1;
  long n = static_cast<long>(id) + offset;
  return n <= 0xFFFF ? n : -1;
}

}  // namespace

extern "C" char *load_text(unsigned group, unsigned index, char *buffer, int capacity) {
  g_localized = 0;
  if (buffer == nullptr || capacity <= 0) return nullptr;
  unsigned id = (group + index) & 0xFFFFu;
  if (g_language == 0) {
    std::snprintf(buffer, static_cast<size_t>(capacity), "x%4xx", id);
    return buffer;
  }
  try_library();
  if (g_library_state == LibraryState::Loaded &&
      msglib_find(g_library, id, buffer, static_cast<size_t>(capacity)) >= 0) {
    g_localized = 1;
    return buffer;
  }
  long own = offset_id(id);
  if (own >= 0) {
    if (const char *text = string_table_find(static_cast<unsigned>(own))) {
      copy_text(text, buffer, capacity);
      g_localized = g_language == LANGUAGE_ENGLISH ? 1 : 0;
      return buffer;
    }
  }
  g_localized = 0;
  if (const char *text = string_table_find(id)) {
    copy_text(text, buffer, capacity);
    return buffer;
  }
  return nullptr;
}

extern "C" int text_is_localized(void) { return g_localized; }

extern "C" void init_interface_language(int restyle) {
  g_language = app_profile_int("menu", LANGUAGE_ENGLISH);
  bool rtl = interface_is_rtl() != 0;
  const UiHooks *hooks = ui_hooks();
  if (hooks->set_process_layout != nullptr) hooks->set_process_layout(rtl ? 1 : 0);
  if (restyle && rtl != g_rtl && hooks->restyle_main_window != nullptr)
    hooks->restyle_main_window(rtl ? 1 : 0);
  g_rtl = rtl;
  unload_library();
  char scratch[250];
  load_text(0x1700, 0, scratch, sizeof scratch);  // loads the new library at once
  g_thread_locale = language_to_lcid(g_language) & 0xFFFF;
}

extern "C" int interface_language(void) { return g_language; }

extern "C" int interface_is_rtl(void) {
  return (g_language == LANGUAGE_ARABIC || g_language == LANGUAGE_HEBREW) ? 1 : 0;
}

extern "C" int interface_charset(void) { return language_charset(g_language); }

extern "C" int interface_thread_locale(void) { return g_thread_locale; }

extern "C" void cut_at_tab(char *text) {
  if (text == nullptr) return;
  if (char *tab = std::strchr(text, '\t')) *tab = '\0';
}

extern "C" void strip_accelerator(char *text) {
  if (text == nullptr) return;
  if (char *amp = std::strchr(text, '&')) std::memmove(amp, amp + 1, std::strlen(amp + 1) + 1);
}

extern "C" void cut_at_dots(char *text) {
  if (text == nullptr) return;
  if (char *dots = std::strstr(text, "..")) *dots = '\0';
}

extern "C" char *language_name(int language, char *buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return nullptr;
  char *found = nullptr;
  if (language >= 0) {
    unsigned id = language_display_text(language);
    found = load_text(id & 0xFF00u, id & 0xFFu, buffer, capacity);
  }
  if (found == nullptr) {
    char title[64];
    format_text(title, sizeof title, "Language id %i not defined", language);
    const UiHooks *hooks = ui_hooks();
    if (hooks->set_main_title != nullptr) hooks->set_main_title(title);
  }
  return found;
}

extern "C" char *language_name_local(int language, char *buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return nullptr;
  if (language >= 0) {
    unsigned id = language >= 40 ? 0xF200u + static_cast<unsigned>(language - 40)
                                 : 0xF700u + static_cast<unsigned>(language + 112);
    if (load_text(id & 0xFF00u, id & 0xFFu, buffer, capacity) != nullptr && text_is_localized() == 1)
      return buffer;
  }
  if (language_name(language, buffer, capacity) == nullptr) {
    buffer[0] = '\0';  // no name anywhere: an empty text, not whatever the buffer held
    return buffer;
  }
  if (char *dash = std::strrchr(buffer, '-')) {
    if (dash[1] != '\0') dash[2] = '\0';
  }
  return buffer;
}

extern "C" int engine_text_callback(int number, char *buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  if (number == ENGINE_TEXT_LEARN_CAPTION) {
    int mode = 0;
    char file[260] = "";
    if (g_learning_source == nullptr || g_learning_source(&mode, file, sizeof file) != 0) mode = 0;
    unsigned label = mode == 5569 ? TEXT_DICTIONARY_NEW
                   : mode == 5570 ? TEXT_DICTIONARY_APPEND
                   : mode == 5571 ? TEXT_DICTIONARY_READ
                                  : 0;
    if (label != 0 && load_text(label & 0xFF00u, label & 0xFFu, buffer, capacity) != nullptr) {
      strip_accelerator(buffer);
      size_t len = std::strlen(buffer);
      size_t room = static_cast<size_t>(capacity) - 1;
      for (const char *add : {": ", static_cast<const char *>(file)}) {
        size_t n = std::strlen(add);
        if (n > room - len) n = room - len;
        std::memcpy(buffer + len, add, n);
        len += n;
      }
      buffer[len] = '\0';
    }
    return static_cast<int>(strnlen(buffer, static_cast<size_t>(capacity)));
  }
  unsigned n = static_cast<unsigned>(number);
  if (load_text(n & 0xFF00u, n & 0xFFu, buffer, capacity) == nullptr) return 0;
  return static_cast<int>(std::strlen(buffer));
}

extern "C" void set_learning_file_source(LearningFileSource source) { g_learning_source = source; }
