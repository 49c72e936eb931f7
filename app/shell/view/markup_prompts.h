/*
 * markup_prompts.h: composing the start and end mark-up texts of a new window from its type's
 * definition, asking the user for the parameters that are not computed.
 *
 * The built-in window types define no mark-up. Types with mark-up come from a definition that
 * the program installs with markup_definition_set: the twelve separator texts and the
 * parameter records. A type's parameter reference names a record of the definition the way the
 * zone set names its companion tables: the parameter table's base (0x00020000) plus the index
 * times 32.
 *
 *   MarkupParameter, MarkupDefinition   the parameter records and the separators
 *   markup_definition_set   install a definition (NULL: none); answers the old one
 *   compose_window_markup   the start and end texts of a new window of a type (the zone set's
 *                           prompt service); texts are cut at their capacity
 *   window_prompt_parameters_value   one parameter asked (or computed) into its value text;
 *                           1 confirmed, 0 cancelled
 *   markup_geometry_value   "LOCX"/"LX", "LOCY"/"LY" in tenths of a millimetre (4 digits),
 *                           "WIDTH"/"WI", "HEIGHT"/"HE" in millimetres (3 digits); -1 for any
 *                           other name
 *   view_text               a view message's text (group 5632)
 *   fill_texts              a text with each "%s" replaced by the next value (never printf, so
 *                           a value or a text holding '%' is harmless)
 *   markup_window_added     the zone set added the window composed last (marks continuation)
 *   pad_with_zeros          right-align a text in a width with leading '0's
 *   date_is_invalid         1 when year, month and day do not make a date
 */
#ifndef QUILLORA_APP_SHELL_VIEW_MARKUP_PROMPTS_H
#define QUILLORA_APP_SHELL_VIEW_MARKUP_PROMPTS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "app/document/zones/page_view_services.h"

enum {
  MARKUP_NAME = 10, MARKUP_DISPLAY = 33, MARKUP_FIELDS = 8, MARKUP_ITEMS = 16,
  MARKUP_PARAMETERS = 16, MARKUP_SEPARATORS = 12, MARKUP_START_CAPACITY = 8192,
  MARKUP_VALUE_CAPACITY = 4096, MARKUP_PARAMETER_BASE = 0x00020000, MARKUP_PARAMETER_SIZE = 32
};

enum MarkupSeparator {
  SEP_START_PREFIX, SEP_START_SUFFIX, SEP_END_PREFIX, SEP_END_SUFFIX, SEP_NAME_PREFIX,
  SEP_VALUE_PREFIX, SEP_LIST, SEP_NESTED_LIST, SEP_NUMBER, SEP_STRING, SEP_DATE, SEP_QUOTE
};

enum MarkupFormat {
  FORMAT_NAME_ONLY = 0, FORMAT_ONE_CHOICE = 1, FORMAT_CHOICES = 2, FORMAT_NUMBERS = 3,
  FORMAT_NUMBERS_2 = 4, FORMAT_STRINGS = 5, FORMAT_STRINGS_2 = 6, FORMAT_DATE = 7
};

/* Type mark-up flags. */
enum {
  MARKUP_START_PREFIX = 0x01, MARKUP_START_NAME = 0x02, MARKUP_START_PARAMETERS = 0x04,
  MARKUP_START_SUFFIX = 0x08, MARKUP_END_PREFIX = 0x10, MARKUP_END_NAME = 0x20,
  MARKUP_END_PARAMETERS = 0x40, MARKUP_END_SUFFIX = 0x80, RULE_ASK_CONTINUATION = 0x0004,
  WINDOW_CONTINUES = 0x2000
};

struct MarkupParameter {
  char name[MARKUP_NAME];
  char display_name[MARKUP_DISPLAY];
  int kind;
  int computed;
  int format;
  int count;                       /* fields or list items */
  int widths[MARKUP_FIELDS];       /* numbers: digits of each field; strings: longest text */
  int year_width;                  /* date: digits of the year */
  char order[4];                   /* date: "YMD", "DMY", ... */
  char items[MARKUP_ITEMS][MARKUP_NAME];
  int nested[MARKUP_ITEMS];        /* list item: index + 1 of its nested parameter, 0 none */
};

struct MarkupDefinition {
  char separators[MARKUP_SEPARATORS][MARKUP_NAME];
  MarkupParameter parameters[MARKUP_PARAMETERS];
  int parameter_count;
};

const MarkupDefinition *markup_definition_set(const MarkupDefinition *definition);
void compose_window_markup(PageView *view, int32_t type, const int16_t *coords, int32_t count,
                           char *start_markup, char *end_markup, int32_t capacity);
int window_prompt_parameters_value(PageView *view, int level, const std::string &title,
                                   const MarkupParameter &parameter, const int16_t *coords,
                                   int32_t count, std::string *value);
int markup_geometry_value(const int16_t *coords, int32_t count, const char *name,
                          int32_t resolution, std::string *value);
void markup_window_added(void);
std::string view_text(int n);
std::string fill_texts(const std::string &format, const std::vector<std::string> &values);
std::string pad_with_zeros(const std::string &text, int width);
int date_is_invalid(const char *year, const char *month, const char *day);

#endif
