/*
 * markup_prompts.cpp: the mark-up texts of a new window.
 *
 *   markup_definition_set, compose_window_markup      notes 1 to 4
 *   window_prompt_parameters_value                    note 2
 *   markup_geometry_value, pad_with_zeros, date_is_invalid
 *
 * Notes
 *  1. The start text is the start prefix and the start mark-up name, the parameters, then the
 *     start suffix, each as the type's mark-up flags say, and only while the start mark-up is
 *     in use; the end text likewise. Parameters are asked only when the start or the end
 *     parameters are enabled, and each one lands in every text whose parameters are enabled:
 *     its name after the name prefix, then (when computed or confirmed) the value prefix and its
 *     value. A cancelled prompt adds nothing.
 *  2. A prompt goes through the query dialog: one choice, several choices, numbers, texts or a
 *     date (asked again while confirmed and not a date). Numbers are padded with zeros to their
 *     field width, texts quoted, a date's fields padded and put in the type's order; chosen
 *     items are joined, and an item with a parameter of its own asks it one level deeper (at
 *     most four levels, so a definition that names itself cannot recurse without end).
 *  3. A value longer than its field width is kept whole; a value text is cut at 4,095
 *     characters, the start and end texts at 8,191 and then at the caller's capacity, so no
 *     answer is ever written beyond a buffer.
 *  4. A type that asks about continuation shows its question after the texts are composed; OK
 *     marks the window, which the zone set adds right after, as continuing the previous one.
 */
#include "app/shell/view/markup_prompts.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/texts.h"
#include "app/shell/dialogs/query_dialog.h"
#include "app/shell/shell.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/view_state.h"

namespace {

enum {
  TEXT_TITLE = 33, TEXT_ONE_CHOICE = 13, TEXT_CHOICES = 14, TEXT_STRINGS = 15, TEXT_NUMBERS = 16,
  TEXT_DATE = 17, MSG_CONTINUATION = 34, MAX_LEVEL = 4
};

const MarkupDefinition *g_definition = nullptr;
bool g_continuation_pending = false;

std::string bounded(const char *text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string separator(int which) {
  return g_definition != nullptr ? bounded(g_definition->separators[which], MARKUP_NAME) : std::string();
}


void cut(std::string *text, size_t capacity) {
  if (capacity > 0 && text->size() > capacity - 1) text->resize(capacity - 1);
}

const MarkupParameter *parameter_of(const uint8_t reference[4]) {
  if (g_definition == nullptr) return nullptr;
  const uint32_t r = window_type_reference(reference);
  if (r < MARKUP_PARAMETER_BASE) return nullptr;
  const uint32_t index = (r - MARKUP_PARAMETER_BASE) / MARKUP_PARAMETER_SIZE;
  if (index >= static_cast<uint32_t>(std::min(g_definition->parameter_count, static_cast<int>(MARKUP_PARAMETERS)))) {
    return nullptr;
  }
  return &g_definition->parameters[index];
}

int query_type_of(int format) {
  switch (format) {
    case FORMAT_ONE_CHOICE: return QUERY_ONE_CHOICE;
    case FORMAT_CHOICES: return QUERY_CHOICES;
    case FORMAT_NUMBERS: case FORMAT_NUMBERS_2: return QUERY_NUMBERS;
    case FORMAT_STRINGS: case FORMAT_STRINGS_2: return QUERY_TEXTS;
    default: return QUERY_DATE;
  }
}

int prompt_text_of(int format) {
  switch (format) {
    case FORMAT_ONE_CHOICE: return TEXT_ONE_CHOICE;
    case FORMAT_CHOICES: return TEXT_CHOICES;
    case FORMAT_NUMBERS: case FORMAT_NUMBERS_2: return TEXT_NUMBERS;
    case FORMAT_STRINGS: case FORMAT_STRINGS_2: return TEXT_STRINGS;
    default: return TEXT_DATE;
  }
}

}  // namespace

std::string view_text(int n) {
  char text[1024];
  return load_text(VIEW_TEXT_BASE, static_cast<unsigned>(n), text, sizeof text) != nullptr ? text : "";
}

std::string fill_texts(const std::string &format, const std::vector<std::string> &values) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next < values.size()) out += values[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

const MarkupDefinition *markup_definition_set(const MarkupDefinition *definition) {
  const MarkupDefinition *old = g_definition;
  g_definition = definition;
  return old;
}

std::string pad_with_zeros(const std::string &text, int width) {
  if (width <= 0 || text.size() >= static_cast<size_t>(width)) return text;
  return std::string(static_cast<size_t>(width) - text.size(), '0') + text;
}

int date_is_invalid(const char *year, const char *month, const char *day) {
  if (year == nullptr || month == nullptr || day == nullptr) return 1;
  const long y = strtol(year, nullptr, 10), m = strtol(month, nullptr, 10), d = strtol(day, nullptr, 10);
  if (d < 1 || d > 31 || m < 1 || m > 12) return 1;
  if (m == 2 && d > 29) return 1;
  if ((m == 4 || m == 6 || m == 9 || m == 11) && d > 30) return 1;
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  if (m == 2 && d > 28 && !leap) return 1;
  return 0;
}

int markup_geometry_value(const int16_t *coords, int32_t count, const char *name, int32_t resolution,
                          std::string *value) {
  if (coords == nullptr || count < 2 || name == nullptr || value == nullptr || resolution <= 0) return -1;
  int32_t left = coords[0], right = coords[0], top = coords[1], bottom = coords[1];
  for (int32_t k = 0; k + 1 < count; k += 2) {
    left = std::min<int32_t>(left, coords[k]);
    right = std::max<int32_t>(right, coords[k]);
    top = std::min<int32_t>(top, coords[k + 1]);
    bottom = std::max<int32_t>(bottom, coords[k + 1]);
  }
  const std::string n(name);
  int64_t number;
  int width;
  if (n == "LOCX" || n == "LX") {
    number = static_cast<int64_t>(left) * 254 / resolution, width = 4;
  } else if (n == "LOCY" || n == "LY") {
    number = static_cast<int64_t>(top) * 254 / resolution, width = 4;
  } else if (n == "WIDTH" || n == "WI") {
    number = static_cast<int64_t>(right - left) * 254 / (static_cast<int64_t>(resolution) * 10), width = 3;
  } else if (n == "HEIGHT" || n == "HE") {
    number = static_cast<int64_t>(bottom - top) * 254 / (static_cast<int64_t>(resolution) * 10), width = 3;
  } else {
    return -1;
  }
  *value = pad_with_zeros(std::to_string(number), width);
  return 0;
}

/* Note 2 */
int window_prompt_parameters_value(PageView *view, int level, const std::string &title,
                                   const MarkupParameter &p, const int16_t *coords, int32_t count,
                                   std::string *value) {
  value->clear();
  if (p.computed) {
    markup_geometry_value(coords, count, bounded(p.name, MARKUP_NAME).c_str(), view_state().resolution, value);
    return 1;
  }
  if (p.format == FORMAT_NAME_ONLY || level >= MAX_LEVEL) return 0;
  const bool choices = p.format == FORMAT_ONE_CHOICE || p.format == FORMAT_CHOICES;
  const int fields = p.format == FORMAT_DATE ? 3 : std::clamp(p.count, 1, choices ? static_cast<int>(MARKUP_ITEMS) : static_cast<int>(MARKUP_FIELDS));
  std::vector<std::vector<char>> buffers(fields, std::vector<char>(MARKUP_VALUE_CAPACITY, '\0'));
  std::vector<char *> values(fields);
  std::vector<int> limits(fields, MARKUP_VALUE_CAPACITY - 1);
  for (int i = 0; i < fields; ++i) {
    values[i] = buffers[i].data();
    if (choices) snprintf(values[i], MARKUP_VALUE_CAPACITY, "%s", bounded(p.items[i], MARKUP_NAME).c_str());
  }
  const std::string prompt = view_text(prompt_text_of(p.format));
  const std::string field_separator = separator(p.format == FORMAT_DATE ? SEP_DATE : SEP_NUMBER);
  PlatformWindow *owner = main_window_platform();
  int confirmed = 0;
  for (;;) {
    confirmed = query_dialog(owner, title.c_str(), prompt.c_str(), 0, query_type_of(p.format), fields,
                             field_separator.c_str(), values.data(), choices ? nullptr : limits.data());
    if (!confirmed || p.format != FORMAT_DATE || !date_is_invalid(values[0], values[1], values[2])) break;
  }
  if (!confirmed) return 0;
  std::string out;
  switch (p.format) {
    case FORMAT_NUMBERS: case FORMAT_NUMBERS_2:
      for (int i = 0; i < fields; ++i) {
        if (i > 0) out += separator(SEP_NUMBER);
        out += pad_with_zeros(values[i], p.widths[i]);
      }
      break;
    case FORMAT_STRINGS: case FORMAT_STRINGS_2:
      for (int i = 0; i < fields; ++i) {
        if (i > 0) out += separator(SEP_STRING);
        out += separator(SEP_QUOTE) + values[i] + separator(SEP_QUOTE);
      }
      break;
    case FORMAT_DATE: {
      const std::string parts[3] = {pad_with_zeros(values[0], p.year_width), pad_with_zeros(values[1], 2),
                                    pad_with_zeros(values[2], 2)};
      const std::string order = bounded(p.order, sizeof p.order);
      for (size_t i = 0; i < order.size() && i < 3; ++i) {
        if (i > 0) out += separator(SEP_DATE);
        out += parts[order[i] == 'Y' ? 0 : (order[i] == 'M' ? 1 : 2)];
      }
      break;
    }
    default:
      for (int i = 0; i < fields; ++i) {
        if (strcmp(values[i], "1") != 0) continue;
        if (!out.empty()) out += separator(level == 0 ? SEP_LIST : SEP_NESTED_LIST);
        const std::string item = bounded(p.items[i], MARKUP_NAME);
        out += item;
        const int nested = p.nested[i] - 1;
        if (g_definition != nullptr && nested >= 0 && nested < std::min(g_definition->parameter_count, static_cast<int>(MARKUP_PARAMETERS))) {
          std::string inner;
          if (window_prompt_parameters_value(view, level + 1, title + separator(SEP_NESTED_LIST) + item,
                                             g_definition->parameters[nested], coords, count, &inner)) {
            out += separator(SEP_VALUE_PREFIX) + inner;
          }
        }
        cut(&out, MARKUP_VALUE_CAPACITY);
      }
      break;
  }
  cut(&out, MARKUP_VALUE_CAPACITY);
  *value = out;
  return 1;
}

/* Notes 1, 3 and 4 */
void compose_window_markup(PageView *view, int32_t type, const int16_t *coords, int32_t count,
                           char *start_markup, char *end_markup, int32_t capacity) {
  if (start_markup == nullptr || end_markup == nullptr || capacity <= 0) return;
  start_markup[0] = end_markup[0] = '\0';
  g_continuation_pending = false;
  if (document_state().zone_set.block == nullptr || type < 0 || type >= LAYOUT_MAX_TYPES) return;
  const WindowType &t = document_state().zone_set.block->types[type];
  const bool start_used = (t.rule_flags & RULE_START_MARKUP) != 0;
  const bool end_used = (t.rule_flags & RULE_END_MARKUP) != 0;
  std::string start, end;
  if (start_used) {
    if (t.markup_flags & MARKUP_START_PREFIX) start += separator(SEP_START_PREFIX);
    if (t.markup_flags & MARKUP_START_NAME) start += bounded(t.start_name, sizeof t.start_name);
  }
  if (end_used) {
    if (t.markup_flags & MARKUP_END_PREFIX) end += separator(SEP_END_PREFIX);
    if (t.markup_flags & MARKUP_END_NAME) end += bounded(t.end_name, sizeof t.end_name);
  }
  const bool start_parameters = start_used && (t.markup_flags & MARKUP_START_PARAMETERS);
  const bool end_parameters = end_used && (t.markup_flags & MARKUP_END_PARAMETERS);
  if (start_parameters || end_parameters) {
    const int total = std::min(t.start_parameter_count + t.end_parameter_count, 8);
    const std::string type_name = bounded(t.display_name, sizeof t.display_name);
    for (int i = 0; i < total; ++i) {
      const MarkupParameter *p = parameter_of(t.parameters[i]);
      if (p == nullptr) continue;
      const std::string title = fill_texts(view_text(TEXT_TITLE), {type_name, bounded(p->display_name, MARKUP_DISPLAY)});
      std::string value;
      const bool name_only = !p->computed && p->format == FORMAT_NAME_ONLY;
      const bool confirmed = !name_only && window_prompt_parameters_value(view, 0, title, *p, coords, count, &value);
      if (!name_only && !confirmed) continue;
      std::string piece = separator(SEP_NAME_PREFIX) + bounded(p->name, MARKUP_NAME);
      if (!name_only) piece += separator(SEP_VALUE_PREFIX) + value;
      if (start_parameters) start += piece;
      if (end_parameters) end += piece;
      cut(&start, MARKUP_START_CAPACITY);
      cut(&end, MARKUP_START_CAPACITY);
    }
  }
  if (start_used && (t.markup_flags & MARKUP_START_SUFFIX)) start += separator(SEP_START_SUFFIX);
  if (end_used && (t.markup_flags & MARKUP_END_SUFFIX)) end += separator(SEP_END_SUFFIX);
  cut(&start, MARKUP_START_CAPACITY);
  cut(&end, MARKUP_START_CAPACITY);
  cut(&start, static_cast<size_t>(capacity));
  cut(&end, static_cast<size_t>(capacity));
  memcpy(start_markup, start.c_str(), start.size() + 1);
  memcpy(end_markup, end.c_str(), end.size() + 1);
  if (t.rule_flags & RULE_ASK_CONTINUATION) {
    const std::string text = fill_texts(view_text(MSG_CONTINUATION), {bounded(t.display_name, sizeof t.display_name)});
    g_continuation_pending = quillora::shell::page_view_message_box(2, text.c_str(), view_text(VIEW_CAPTION).c_str()) == 1;
  }
}

/* Note 4: the zone set reports the new window's type count right after adding it. */
void markup_window_added(void) {
  Layout *l = current_layout();
  if (!g_continuation_pending || l == nullptr || l->window_count == 0) return;
  g_continuation_pending = false;
  l->windows[l->window_count - 1].flags |= WINDOW_CONTINUES;
}
