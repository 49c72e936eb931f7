/*
 * string_table.cpp: lookup in the string table (binary search over entries sorted by number).
 *
 *   string_table_find, string_table_install, string_table_builtin
 */
#include "app/foundation/string_table.h"

#include <algorithm>

// Finds a text by binary search in one active table: the installed one while `g_entries` is set,
// else the built-in English one.
extern "C" const StringEntry quillora_english_texts[];
extern "C" const size_t quillora_english_text_count;

namespace {

const StringEntry *g_entries = nullptr;
size_t g_count = 0;

}  // namespace

extern "C" const char *string_table_find(unsigned id) {
  // Entry numbers are 16 bits wide, so a larger one cannot match.
  if (id > 0xFFFF) return nullptr;
  const StringEntry *entries = g_entries != nullptr ? g_entries : quillora_english_texts;
  size_t count = g_entries != nullptr ? g_count : quillora_english_text_count;
  const StringEntry *end = entries + count;
  const StringEntry *it = std::lower_bound(
      entries, end, id, [](const StringEntry &e, unsigned v) { return e.id < v; });
  // The search stops at the first number not below `id`. With entries 5 and 9, a search for 7
  // stops at 9 and gives NULL.
  return (it != end && it->id == id) ? it->text : nullptr;
}

extern "C" void string_table_install(const StringEntry *entries, size_t count) {
  // Only the pointer is kept, so the entries must outlive their use.
  g_entries = entries;
  g_count = entries != nullptr ? count : 0;
}

extern "C" const StringEntry *string_table_builtin(size_t *count) {
  if (count != nullptr) *count = quillora_english_text_count;
  return quillora_english_texts;
}
