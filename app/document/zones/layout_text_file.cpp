/*
 * layout_text_file.cpp: the layout text file (see layout_text_file.h).
 *
 *   wdw_write
 *   read_layout_file, parse_layout_text, tokenize_layout_line
 *
 * Notes
 *  1. The writer composes the whole file and hands it to layout_file_output, which writes a
 *     temporary file and renames it into place: a failed write answers -1 and the previous file
 *     (a page's "lyt" file) stays as it was.
 *  2. Windows are written by reading order, lowest first, windows of one order in their order in
 *     the Layout (a stable sort), so that every window is written once whatever its order.
 *  3. The reader takes outside bytes: numbers saturate instead of overflowing; a coordinate,
 *     pair count or order outside the 16-bit range drops its window as a failed check would;
 *     coordinates beyond the work buffer's 1,024 values are read and not kept; a union that
 *     fails (or would not fit) ends the merging with the polygon merged so far. Only a regular
 *     file is opened (platform_open_regular): a FIFO or a device is refused without waiting.
 */
#include "app/document/zones/layout_text_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "app/document/document_state.h"
#include "app/document/zones/layout_file_output.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/window_polygons.h"
#include "app/document/zones/zone_set.h"
#include "platform/win32/regular_file.h"

namespace {

constexpr char kHeader[] = "WDW ASCII";
constexpr int32_t kHeaderLineSize = 19;  // the first line: at most 18 characters

const char *keyword_of(const WindowType &type) {
  if (type.kind == TYPE_KIND_GRAPHIC) return "GRAPHIC";
  if (type.kind != TYPE_KIND_TEXT) return nullptr;
  if (type.subtype == SUBTYPE_SPECIAL_TEXT) return "QV";
  if (type.subtype == SUBTYPE_TABLE) return "TABLE";
  return "TEXT";
}

// The parameter value of a special-text window: its start mark-up after the first "=", up to
// the first blank or the end.
std::string special_value(const Layout *layout, const LayoutWindow &w) {
  if (w.start_markup >= LAYOUT_MARKUP_SIZE) return "";
  const char *markup = layout->markup + w.start_markup;
  const size_t length = strnlen(markup, LAYOUT_MARKUP_SIZE - w.start_markup);
  const char *equals = static_cast<const char *>(memchr(markup, '=', length));
  if (equals == nullptr) return "";
  const char *end = equals + 1;
  while (end < markup + length && *end != ' ') ++end;
  return std::string(equals + 1, end);
}

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n'; }

int32_t parse_number(const char *token, size_t length) {
  size_t i = 0;
  bool negative = false;
  if (i < length && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
  int64_t value = 0;
  for (; i < length && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = value * 10 + (token[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool fits_16(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// The start mark-up of a special-text window read back: prefix, the type's first parameter's
// name, separator, value.
void compose_special_markup(const WindowType &type, const char *value, char *out, size_t capacity) {
  const char *parameter = "";
  const uint32_t reference = window_type_reference(type.parameters[0]);
  const ZoneTableInfo &table = zone_tables[1];
  if (reference >= table.base && (reference - table.base) / table.record_size < table.records) {
    const uint8_t *record = document_state().zone_set.block->parameters[(reference - table.base) / table.record_size];
    parameter = reinterpret_cast<const char *>(record);
    if (memchr(record, '\0', ZONE_PARAMETER_SIZE) == nullptr) parameter = "";
  }
  const char *area = document_state().zone_set.name_area;
  std::snprintf(out, capacity, "%.*s%s%.*s%s", 9, area + LAYOUT_NAME_SPECIAL_PREFIX, parameter, 9,
                area + LAYOUT_NAME_SPECIAL_SEPARATOR, value);
}

}  // namespace

extern "C" int32_t wdw_write(const char *file_name) {
  if (file_name == nullptr || file_name[0] == '\0') return -1;
  const Layout *layout = current_layout();
  std::string text;
  int32_t order_of[LAYOUT_MAX_WINDOWS];
  int32_t count = 0;
  if (layout != nullptr) {
    for (int32_t i = 0; i < layout->window_count; ++i) {
      if (keyword_of(document_state().zone_set.block->types[layout->windows[i].type % LAYOUT_MAX_TYPES]) != nullptr) {
        order_of[count++] = i;
      }
    }
  }
  char line[LAYOUT_LINE_SIZE + 64];
  std::snprintf(line, sizeof line, "%s %d\r\n", kHeader, count);
  text += line;
  // Note 2.
  std::stable_sort(order_of, order_of + count, [&](int32_t a, int32_t b) {
    return layout->windows[a].order < layout->windows[b].order;
  });
  for (int32_t k = 0; k < count; ++k) {
    const LayoutWindow &w = layout->windows[order_of[k]];
    const WindowType &type = document_state().zone_set.block->types[w.type % LAYOUT_MAX_TYPES];
    const char *keyword = keyword_of(type);
    if (type.subtype == SUBTYPE_SPECIAL_TEXT) {
      text += " " + std::string(keyword) + " " + std::to_string(w.coordinate_count / 2) + " " +
              std::to_string(w.order) + " " + special_value(layout, w) + " \r\n";
    } else {
      std::snprintf(line, sizeof line, " %s %d %d\r\n", keyword, w.coordinate_count / 2, w.order);
      text += line;
    }
    const int16_t *c = layout->coordinates + w.first_coordinate;
    for (int32_t v = 0; v + 1 < w.coordinate_count; v += 2) {
      std::snprintf(line, sizeof line, "  %d %d\r\n", c[v], c[v + 1]);
      text += line;
    }
  }
  // Note 1.
  LayoutOutput *out = layout_output_open(file_name);
  if (out == nullptr) return -1;
  layout_output_write(out, text.data(), text.size());
  if (layout_output_commit(out) != 0) return -1;
  layout_snapshot_free();
  return 0;
}

extern "C" int32_t tokenize_layout_line(const char *line, char *keyword, int32_t *first,
                                        int32_t *second, int32_t *third, int32_t *fourth,
                                        int32_t *fifth, char *extra) {
  if (line == nullptr) return 0;
  const char *p = line;
  // The next field: the run of characters up to a blank, comma or line end.
  auto next_field = [&p](const char **start, size_t *length) {
    while (*p != '\0' && is_separator(*p)) ++p;
    if (*p == '\0') return false;
    *start = p;
    while (*p != '\0' && !is_separator(*p)) ++p;
    *length = static_cast<size_t>(p - *start);
    return true;
  };
  auto take_text = [](char *out, const char *start, size_t length) {
    const size_t kept = std::min<size_t>(length, LAYOUT_LINE_SIZE - 1);
    std::memcpy(out, start, kept);
    out[kept] = '\0';
  };
  int32_t taken = 0;
  const char *start = nullptr;
  size_t length = 0;
  if (keyword != nullptr) {
    if (!next_field(&start, &length)) return taken;
    take_text(keyword, start, length);
    ++taken;
  }
  for (int32_t *number : {first, second, third, fourth, fifth}) {
    if (number == nullptr) continue;
    if (!next_field(&start, &length)) return taken;
    *number = parse_number(start, length);
    ++taken;
  }
  if (extra != nullptr) {
    if (!next_field(&start, &length)) return taken;
    take_text(extra, start, length);
    ++taken;
  }
  return taken;
}

extern "C" int32_t parse_layout_text(FILE *file) {
  Layout *layout = current_layout();
  int16_t *work = document_state().zone_set.work_coordinates;
  if (file == nullptr || layout == nullptr || work == nullptr) return 0;
  char line[LAYOUT_LINE_SIZE];
  char keyword[LAYOUT_LINE_SIZE];
  char extra[LAYOUT_LINE_SIZE];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    // 1, 2. The window line.
    int32_t pairs = 0, order = 0;
    const int32_t fields = tokenize_layout_line(line, keyword, &pairs, &order, nullptr, nullptr,
                                                nullptr, extra);
    if (fields < 2) continue;
    if (fields == 2) order = 0;
    int32_t zone_class = 0;
    if (strcasecmp(keyword, "TEXT") == 0) {
      zone_class = ZONE_CLASS_TEXT;
    } else if (strcasecmp(keyword, "QV") == 0) {
      if (fields != 4) continue;
      zone_class = ZONE_CLASS_SPECIAL;
    } else if (strcasecmp(keyword, "GRAPHIC") == 0) {
      zone_class = ZONE_CLASS_GRAPHIC;
    } else if (strcasecmp(keyword, "TABLE") == 0) {
      zone_class = ZONE_CLASS_TABLE;
    } else {
      continue;
    }
    const int32_t type = find_zone_class(zone_class);
    if (type < 0) continue;
    // 3. The coordinate lines; values beyond the work buffer's 1,024 are read and not kept.
    int32_t values = 0, read_pairs = 0;
    bool in_range = fits_16(order);
    while (read_pairs < pairs) {
      if (std::fgets(line, sizeof line, file) == nullptr) break;
      int32_t x = 0, y = 0;
      if (tokenize_layout_line(line, nullptr, &x, &y, nullptr, nullptr, nullptr, nullptr) < 2) break;
      in_range = in_range && fits_16(x) && fits_16(y);
      if (values + 2 <= POLYGON_MAX_VALUES) {
        work[values++] = static_cast<int16_t>(x);
        work[values++] = static_cast<int16_t>(y);
      }
      ++read_pairs;
    }
    if (read_pairs < pairs || !in_range) continue;
    // 4. Room.
    const int64_t count = 2 * static_cast<int64_t>(pairs);
    if (pairs < 2 || count > LAYOUT_COORDINATE_SLOTS - layout->coordinates_used ||
        layout->window_count >= LAYOUT_MAX_WINDOWS) {
      continue;
    }
    int32_t n = static_cast<int32_t>(count);
    // 5. Direction and checks.
    polygon_orient(work, n);
    int32_t result[CHECK_RESULT_SIZE];
    if (check_window_polygon(work, n, type, -1, result) < 0) continue;
    // 6. Merge with the windows it overlaps: a window without an order takes the merged one's, a
    // window with one ends as -1, which clears every order when it is added.
    const int32_t windows = layout->window_count;
    for (int32_t i = 0; i < windows; ++i) {
      if (result[i] != RELATION_OVERLAP) continue;
      order = order == 0 ? layout->windows[i].order : -1;
      const LayoutWindow &w = layout->windows[i];
      const int32_t united = polygon_union(work, n, layout->coordinates + w.first_coordinate,
                                           w.coordinate_count, work + n, POLYGON_MAX_VALUES - n);
      if (united < 0) break;
      std::memmove(work, work + n, sizeof(int16_t) * united);
      n = united;
    }
    // 7, 8, 9.
    const WindowType &window_type = document_state().zone_set.block->types[type];
    if (window_type.kind == 0) order = 0;
    for (int32_t i = windows - 1; i >= 0; --i) {
      if (result[i] == RELATION_ENCLOSES || result[i] == RELATION_OVERLAP) layout_delete_window(nullptr, i);
    }
    if (order > layout->window_count) order = layout->window_count + 1;
    // 10.
    if (zone_class == ZONE_CLASS_SPECIAL) {
      compose_special_markup(window_type, extra, document_state().zone_set.start_markup, ZONE_WORK_BUFFER_SIZE);
      layout_add_window_markup(nullptr, work, n, type, order, -1, document_state().zone_set.start_markup, "");
    } else {
      layout_add_window(nullptr, work, n, type, order, -1, 0);
    }
  }
  return 0;
}

extern "C" int32_t read_layout_file(const char *file_name) {
  // 1, 2.
  if (file_name == nullptr || file_name[0] == '\0') return reset_zones() != 0 ? -4 : -5;
  // Only a regular file is read, and a FIFO or device never holds the program.
  const int fd = platform_open_regular(file_name, nullptr);
  FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    return reset_zones() != 0 ? -4 : -3;
  }
  // 3. The header line.
  char header[kHeaderLineSize];
  if (std::fgets(header, sizeof header, file) == nullptr ||
      strncasecmp(header, kHeader, sizeof kHeader - 1) != 0) {
    std::fclose(file);
    return -1;
  }
  // 4. Windows cleared, types kept; or a new zone set with the default types.
  const int32_t cleared = current_layout() != nullptr ? alloc_zone_set(1) : reset_zones();
  if (cleared != 0) {
    std::fclose(file);
    return -4;
  }
  parse_layout_text(file);
  std::fclose(file);
  return 0;
}
