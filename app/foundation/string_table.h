/*
 * string_table.h: the program's own string table.
 *
 * The table holds the interface texts under their `TextId` numbers: the English texts at their
 * own numbers (0x1000 to 0x1FFF), and, where a language block is supplied, the texts of another
 * interface language at that language's offset (see load_text, texts.h). The texts
 * are UTF-8.
 *
 *   string_table_find      the text of a number, or NULL
 *   string_table_install   use another table (entries sorted by number, each number once);
 *                          NULL restores the built-in table
 *   string_table_builtin   the built-in table and its length
 */
#ifndef QUILLORA_APP_FOUNDATION_STRING_TABLE_H
#define QUILLORA_APP_FOUNDATION_STRING_TABLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StringEntry {
  uint16_t id;
  const char *text;
} StringEntry;

const char *string_table_find(unsigned id);
void string_table_install(const StringEntry *entries, size_t count);
const StringEntry *string_table_builtin(size_t *count);

#ifdef __cplusplus
}
#endif

#endif
