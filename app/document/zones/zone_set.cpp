/*
 * zone_set.cpp: the zone set of the current page (see zone_set.h).
 *
 *   current_layout, alloc_zone_set, reset_layout, reset_zones, reset_zones_keep_engine,
 *   free_zone_set, find_zone_class, window_type_reference, set_window_type_reference,
 *   window_type_enclosing
 *   layout_add_window_markup, layout_add_window, layout_add_window_ask
 *   layout_window_from_trace, layout_trace_reset (and the steps after a finished trace)
 *   window_can_delete, window_can_copy, layout_delete_window, layout_delete_selected
 *   layout_copy_buffer_alloc, layout_copy_to_buffer
 *   layout_snapshot, layout_undo, layout_snapshot_free, layout_clear_highlights
 *   layout_edit_error_message, zone_set_consistent
 *
 * Notes
 *  1. Windows are packed: window i's coordinates follow window i - 1's, and its two mark-up
 *     strings follow the previous window's; deleting a window moves everything after it down and
 *     adjusts the indexes and offsets that point there.
 *  2. The drawing tool keeps its trace in the coordinate work buffer. In polygon mode the value
 *     at index `length` follows the pointer (an x while the direction is horizontal, a y while
 *     it is vertical) and a corner fixes it. A trace that starts vertically leaves value 0 open:
 *     its first vertex is then (value 2, value 1), and value 0 is taken from the last vertex at
 *     the finish, so that the outline closes.
 */
#include "app/document/zones/zone_set.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/document/document_state.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/window_polygons.h"
#include "app/foundation/memory.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"

// Holds a page's windows in one fixed-size block and changes them through a small set of editing
// steps. Mouse events build an outline in the shared work buffer; once finished, it is checked,
// merged with windows it overlaps, and handed to the same adding function that other callers use.
// The functions share the block, buffers and snapshot in document_state().zone_set, so
// alloc_zone_set or a reset has to come first. Adding, deleting, retyping and undoing tell the
// bound document that its zones changed. Undo holds a single state, so a snapshot has to be taken
// before the first change of an edit.
static_assert(std::endian::native == std::endian::little,
              "the zone set's records are stored as they are in memory, little-endian");
// These checks pin sizes and offsets, since a shifted field would change the stored form. The
// numbers fit together: 250 window records of 18 bytes fill the 4,500 bytes from 34 to 4534, and
// the coordinates take 2,048 bytes, which is 1,024 values.
static_assert(sizeof(LayoutWindow) == 18);
static_assert(offsetof(LayoutWindow, start_markup) == 2);
static_assert(offsetof(LayoutWindow, first_coordinate) == 6);
static_assert(offsetof(LayoutWindow, order) == 10);
static_assert(offsetof(LayoutWindow, copy_mark) == 12);
static_assert(offsetof(LayoutWindow, flags) == 14);
static_assert(offsetof(LayoutWindow, engine_zone) == 16);
static_assert(sizeof(Layout) == 10682);
static_assert(offsetof(Layout, type_counts) == 2);
static_assert(offsetof(Layout, windows) == 34);
static_assert(offsetof(Layout, markup) == 4534);
static_assert(offsetof(Layout, markup_used) == 8630);
static_assert(offsetof(Layout, coordinates) == 8632);
static_assert(offsetof(Layout, coordinates_used) == 10680);
static_assert(sizeof(WindowType) == 76);
static_assert(offsetof(WindowType, min_count) == 27);
static_assert(offsetof(WindowType, rule_flags) == 30);
static_assert(offsetof(WindowType, display) == 32);
static_assert(offsetof(WindowType, start_parameter_count) == 36);
static_assert(offsetof(WindowType, enclosing) == 40);
static_assert(offsetof(WindowType, parameters) == 44);
static_assert(sizeof(ZoneSetBlock) == 16858);
static_assert(offsetof(ZoneSetBlock, types) == 10682);
static_assert(offsetof(ZoneSetBlock, dates) == 16730);

// Each row gives a table's offset in the block, its record size, its record count and the base of
// its references. A reference is the base plus the record's byte position in the table: type 2 is
// 0x00010000 + 2 * 76 = 0x00010098.
const ZoneTableInfo zone_tables[ZONE_TABLE_COUNT] = {
    {offsetof(ZoneSetBlock, types), sizeof(WindowType), LAYOUT_MAX_TYPES, 0x00010000},
    {offsetof(ZoneSetBlock, parameters), ZONE_PARAMETER_SIZE, ZONE_PARAMETER_RECORDS, 0x00020000},
    {offsetof(ZoneSetBlock, choices), ZONE_CHOICE_SIZE, ZONE_CHOICE_RECORDS, 0x00030000},
    {offsetof(ZoneSetBlock, first_values), ZONE_VALUE_SIZE, ZONE_VALUE_RECORDS, 0x00040000},
    {offsetof(ZoneSetBlock, second_values), ZONE_VALUE_SIZE, ZONE_VALUE_RECORDS, 0x00050000},
    {offsetof(ZoneSetBlock, dates), ZONE_DATE_SIZE, ZONE_DATE_RECORDS, 0x00060000},
};

namespace {

// The page document's side (zone_set_bind_document); empty until the document binds it.
ZoneSetDocument g_document = {};

// The callbacks may be absent, so edits go through these wrappers and work without a bound
// document.
void document_zones_edited() {
  if (g_document.zones_edited != nullptr) g_document.zones_edited();
}

void document_engine_release(int32_t zone) {
  if (g_document.engine_release != nullptr) g_document.engine_release(zone);
}

void document_engine_release_all() {
  if (g_document.engine_release_all != nullptr) g_document.engine_release_all();
}

constexpr int32_t kWorkValues = ZONE_WORK_BUFFER_SIZE / 2;  // 2,048 coordinates

// The default window types: display-name text, display byte, kind, subtype.
struct DefaultType {
  unsigned text;
  // The display byte serves two uses here: its upper four bits are the drawing kind for the rubber
  // band, and its lowest bit marks windows of the type as sortable. 0x91 gives drawing kind 9,
  // sortable.
  uint8_t display, kind, subtype;
};
// The order matters: a reset copies these rows in turn, so they become types 0, 1 and 2, the
// numbers that windows then store.
constexpr DefaultType kDefaultTypes[] = {
    {53, 0x91, TYPE_KIND_TEXT, SUBTYPE_PLAIN_TEXT},
    {55, 0x31, TYPE_KIND_GRAPHIC, SUBTYPE_GRAPHIC},
    {57, 0xA1, TYPE_KIND_TEXT, SUBTYPE_TABLE},
};

// The index is held against the array size as well as the count, so a count beyond the array
// cannot lead to a record outside it.
bool valid_window(const Layout *layout, int32_t n) {
  return layout != nullptr && n >= 0 && n < layout->window_count && n < LAYOUT_MAX_WINDOWS;
}

// The remainder keeps a stored type byte inside the table, whatever its value. It does not help
// with a negative type, which callers have to rule out, and the block must exist.
WindowType &type_of(int32_t type) { return document_state().zone_set.block->types[type % LAYOUT_MAX_TYPES]; }

const int16_t *coordinates_of(const Layout *layout, int32_t i) {
  return layout->coordinates + layout->windows[i].first_coordinate;
}

// The window's type tool is relabelled "[count] name".
void relabel_zone_tool(PageView *view, int32_t type) {
  if (view == nullptr) return;
  char caption[32];
  // The count is read at this moment, so callers change type_counts before they relabel. The type
  // indexes the counts directly and must already be in range; a long name is cut to fit the
  // caption.
  std::snprintf(caption, sizeof caption, "[%d] %s", current_layout()->type_counts[type],
                type_of(type).display_name);
  set_zone_tool(view, type, caption);
}

// Translates a type's rules into the flags its windows carry, so that later checks such as
// window_can_copy need only the window. A change to a type's rules does not reach existing windows
// by itself.
uint16_t window_flags_of(const WindowType &type) {
  uint16_t flags = WINDOW_ARROW_DRAWN;
  if (type.rule_flags & RULE_NO_DELETE) flags |= WINDOW_NO_DELETE;
  if (type.rule_flags & RULE_NO_MOVE) flags |= WINDOW_NO_MOVE;
  if (type.rule_flags & RULE_NO_COPY) flags |= WINDOW_NO_COPY;
  if (type.rule_flags & RULE_NO_MODIFY) flags |= WINDOW_NO_MODIFY;
  if (type.rule_flags & RULE_NO_SELECT) flags |= WINDOW_NO_SELECT;
  // The sense turns round here: the type's bit permits sorting, while the window's flag forbids
  // it.
  if (!(type.display & 0x01)) flags |= WINDOW_NOT_SORTABLE;
  if (type.kind & TYPE_KIND_TEXT) flags |= WINDOW_KIND_TEXT;
  if (type.kind & TYPE_KIND_GRAPHIC) flags |= WINDOW_KIND_GRAPHIC;
  return flags;
}

// Removes the zero-terminated string at offset from the mark-up area (note 1).
void remove_markup(Layout *layout, uint16_t offset) {
  // Example: with "ab", "cde" and "fg" stored at 0, 3 and 7, used is 10. Removing offset 3 takes 4
  // bytes, moves the last 3 down, leaves used at 6 and turns offset 7 into 3.
  const int32_t used = std::min<int32_t>(layout->markup_used, LAYOUT_MARKUP_SIZE);
  if (offset >= used) return;
  const size_t length = strnlen(layout->markup + offset, used - offset);
  // The terminator goes with the string. If none is found before the end of the used part, the
  // removal stops at that end.
  const int32_t removed = static_cast<int32_t>(std::min<size_t>(length + 1, used - offset));
  std::memmove(layout->markup + offset, layout->markup + offset + removed, used - offset - removed);
  layout->markup_used = static_cast<uint16_t>(used - removed);
  if (layout->markup_used < LAYOUT_MARKUP_SIZE) layout->markup[layout->markup_used] = '\0';
  for (int32_t i = 0; i < layout->window_count; ++i) {
    LayoutWindow &w = layout->windows[i];
    // Only offsets beyond the removed string shift; an equal one belongs to the string just
    // removed. The window under deletion is still among the records at this point, so the caller
    // works from its own copy of the offsets.
    if (w.start_markup > offset) w.start_markup = static_cast<uint16_t>(w.start_markup - removed);
    if (w.end_markup > offset) w.end_markup = static_cast<uint16_t>(w.end_markup - removed);
  }
}

}  // namespace

// The table of callbacks is copied, so the caller's structure need not outlive the call. Null
// unbinds the document.
extern "C" void zone_set_bind_document(const ZoneSetDocument *document) {
  g_document = document != nullptr ? *document : ZoneSetDocument{};
}

// Null until the block has been allocated, which is why the functions here test the answer before
// use.
extern "C" Layout *current_layout(void) {
  return document_state().zone_set.block != nullptr ? &document_state().zone_set.block->layout : nullptr;
}

// Allocates what is not there yet and empties the layout, so a call on an existing set clears its
// windows. The answer is -2 without a block and -1 without work buffers; whatever was allocated
// stays, and a repeated call asks only for the rest. The window types are left alone.
extern "C" int32_t alloc_zone_set(int32_t release_engine) {
  if (document_state().zone_set.block == nullptr) {
    document_state().zone_set.block = static_cast<ZoneSetBlock *>(mem_alloc(sizeof(ZoneSetBlock)));
    if (document_state().zone_set.block == nullptr) return -2;
  }
  if (document_state().zone_set.work_coordinates == nullptr) {
    // One allocation is cut into four equal parts, and work_coordinates points at its start.
    // Freeing that pointer therefore frees all four; the other three must not be freed on their
    // own.
    char *work = static_cast<char *>(mem_alloc(4 * ZONE_WORK_BUFFER_SIZE));
    if (work == nullptr) return -1;
    document_state().zone_set.work_coordinates = reinterpret_cast<int16_t *>(work);
    document_state().zone_set.start_markup = work + ZONE_WORK_BUFFER_SIZE;
    document_state().zone_set.end_markup = work + 2 * ZONE_WORK_BUFFER_SIZE;
    document_state().zone_set.prompt_text = work + 3 * ZONE_WORK_BUFFER_SIZE;
  }
  std::memset(&document_state().zone_set.block->layout, 0, sizeof(Layout));
  // The cleared records no longer say which engine zones they held, so the zones are released
  // together instead of window by window.
  if (release_engine) document_engine_release_all();
  return 0;
}

extern "C" int32_t reset_layout(int32_t release_engine) {
  if (alloc_zone_set(release_engine) == -2) return -2;
  ZoneSetBlock *block = document_state().zone_set.block;
  // Clears from the type table to the end of the block, bytes 10682 to 16857, without touching the
  // layout in front of it.
  std::memset(reinterpret_cast<char *>(block) + offsetof(ZoneSetBlock, types), 0,
              sizeof(ZoneSetBlock) - offsetof(ZoneSetBlock, types));
  // The counts have to be zero before the default types are entered, because the loop below uses
  // the first count as its write index.
  std::memset(document_state().zone_set.table_counts, 0, sizeof document_state().zone_set.table_counts);
  std::memset(document_state().zone_set.name_area, 0, sizeof document_state().zone_set.name_area);
  // Header: version 1 (little-endian), 0x41, twelve 0xFF, 0.
  document_state().zone_set.header[0] = 1;
  document_state().zone_set.header[1] = 0;
  document_state().zone_set.header[2] = 0x41;
  std::memset(document_state().zone_set.header + 3, 0xFF, 12);
  document_state().zone_set.header[15] = 0;
  for (const DefaultType &d : kDefaultTypes) {
    WindowType &t = block->types[document_state().zone_set.table_counts[0]++];
    char name[64];
    // A text that cannot be loaded leaves the type with an empty name rather than stopping the
    // reset. The name is then cut to its first 8 bytes.
    if (load_text(VIEW_TEXT_BASE, d.text, name, sizeof name) == nullptr) name[0] = '\0';
    std::snprintf(t.display_name, sizeof t.display_name, "%.8s", name);
    t.display = d.display;
    t.kind = d.kind;
    t.subtype = d.subtype;
  }
  // A trace begun under the old types would carry on with outdated state, so it is dropped.
  layout_trace_reset();
  return 0;
}

extern "C" int32_t reset_zones(void) { return reset_layout(1) == -2 ? -1 : 0; }

// Differs from reset_zones in leaving the engine's zones unreleased; the windows that referred to
// them are gone all the same.
extern "C" int32_t reset_zones_keep_engine(void) { return reset_layout(0) == -2 ? -1 : 0; }

// Mark-up and prompt buffers go with work_coordinates, as they lie in the same allocation.
// Resetting the whole record afterwards nulls the pointers, so the next alloc_zone_set starts anew
// and a second call here frees nothing twice.
extern "C" void free_zone_set(void) {
  layout_snapshot_free();
  if (document_state().zone_set.copy_buffer != nullptr) mem_free(document_state().zone_set.copy_buffer);
  if (document_state().zone_set.work_coordinates != nullptr) mem_free(document_state().zone_set.work_coordinates);
  if (document_state().zone_set.block != nullptr) mem_free(document_state().zone_set.block);
  document_state().zone_set = ZoneSet{};
  layout_trace_reset();
}

// Answers the first type that fits, or -1. Kinds are compared for equality, so a type with both
// the text and the graphic bit fits no class. After a reset the graphic class gives 1 and the
// table class gives 2.
extern "C" int32_t find_zone_class(int32_t zone_class) {
  if (document_state().zone_set.block == nullptr) return -1;
  const int32_t count = std::min<int32_t>(document_state().zone_set.table_counts[0], LAYOUT_MAX_TYPES);
  for (int32_t i = 0; i < count; ++i) {
    const WindowType &t = document_state().zone_set.block->types[i];
    bool match = false;
    switch (zone_class) {
      case ZONE_CLASS_TEXT:
        // Special text and tables are text kinds too, but they have classes of their own and are
        // kept out of this one.
        match = t.kind == TYPE_KIND_TEXT && t.subtype != SUBTYPE_SPECIAL_TEXT && t.subtype != SUBTYPE_TABLE;
        break;
      case ZONE_CLASS_SPECIAL: match = t.kind == TYPE_KIND_TEXT && t.subtype == SUBTYPE_SPECIAL_TEXT; break;
      case ZONE_CLASS_GRAPHIC: match = t.kind == TYPE_KIND_GRAPHIC; break;
      case ZONE_CLASS_TABLE: match = t.kind == TYPE_KIND_TEXT && t.subtype == SUBTYPE_TABLE; break;
      default: return -1;
    }
    if (match) return i;
  }
  return -1;
}

// Assembled byte by byte because the field need not be aligned for a 32-bit read: type 0 starts at
// 10682 in the block, which puts its enclosing field at 10722, not a multiple of 4.
extern "C" uint32_t window_type_reference(const uint8_t reference[4]) {
  return static_cast<uint32_t>(reference[0]) | static_cast<uint32_t>(reference[1]) << 8 |
         static_cast<uint32_t>(reference[2]) << 16 | static_cast<uint32_t>(reference[3]) << 24;
}

extern "C" void set_window_type_reference(uint8_t reference[4], uint32_t value) {
  for (int i = 0; i < 4; ++i) reference[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Turns the stored reference back into a type index: 0x00010098 gives 152 / 76 = 2. Zero lies
// below the base and means no enclosing type. A reference into the second table, 0x00020000, would
// give 862, which is past the last type, so it also answers -1.
extern "C" int32_t window_type_enclosing(const WindowType *type) {
  if (type == nullptr) return -1;
  const uint32_t reference = window_type_reference(type->enclosing);
  const ZoneTableInfo &table = zone_tables[0];
  if (reference < table.base) return -1;
  const uint32_t index = (reference - table.base) / table.record_size;
  return index < table.records ? static_cast<int32_t>(index) : -1;
}

// Appends a window at the end of the records, coordinates and mark-up, and returns its record. All
// checks come before the first write, so a null answer means the layout is unchanged. The outline
// itself is not checked here. The returned pointer refers into the layout, and a later deletion
// can move another window under it.
extern "C" LayoutWindow *layout_add_window_markup(PageView *view, const int16_t *coords,
                                                  int32_t count, int32_t type, int32_t order,
                                                  int32_t engine_zone, const char *start_markup,
                                                  const char *end_markup) {
  Layout *layout = current_layout();
  if (layout == nullptr || coords == nullptr || count < 4 || count % 2 != 0 || type < 0 ||
      type >= LAYOUT_MAX_TYPES) {
    return nullptr;
  }
  if (start_markup == nullptr) start_markup = "";
  if (end_markup == nullptr) end_markup = "";
  // The bounded length lets an overlong or unterminated string be measured without reading far
  // past it; it then comes out as the full area size and fails the room check.
  const size_t start_length = strnlen(start_markup, LAYOUT_MARKUP_SIZE);
  const size_t end_length = strnlen(end_markup, LAYOUT_MARKUP_SIZE);
  // 1. Room for the record, the coordinates and both strings.
  if (layout->window_count >= LAYOUT_MAX_WINDOWS) return nullptr;
  if (count > LAYOUT_COORDINATE_SLOTS - layout->coordinates_used) return nullptr;
  // Both terminators count, so a window without mark-up still needs 2 bytes.
  if (layout->markup_used + start_length + 1 + end_length + 1 > LAYOUT_MARKUP_SIZE) return nullptr;
  // 2, 3. The record.
  const int32_t n = layout->window_count;
  LayoutWindow &w = layout->windows[n];
  w = LayoutWindow{};
  w.type = static_cast<uint8_t>(type);
  w.first_coordinate = layout->coordinates_used;
  w.coordinate_count = static_cast<uint16_t>(count);
  w.order = static_cast<int16_t>(order);
  w.engine_zone = static_cast<int16_t>(engine_zone);
  w.flags = window_flags_of(type_of(type));
  // The source may lie in the layout's own coordinate area, hence a move that allows overlap.
  std::memmove(layout->coordinates + layout->coordinates_used, coords, sizeof(int16_t) * count);
  layout->type_counts[type]++;
  document_zones_edited();
  // 5. Mark-up strings, then the counts.
  w.start_markup = layout->markup_used;
  std::memcpy(layout->markup + layout->markup_used, start_markup, start_length);
  layout->markup[layout->markup_used + start_length] = '\0';
  layout->markup_used = static_cast<uint16_t>(layout->markup_used + start_length + 1);
  w.end_markup = layout->markup_used;
  std::memcpy(layout->markup + layout->markup_used, end_markup, end_length);
  layout->markup[layout->markup_used + end_length] = '\0';
  layout->markup_used = static_cast<uint16_t>(layout->markup_used + end_length + 1);
  layout->coordinates_used = static_cast<uint16_t>(layout->coordinates_used + count);
  // The new window must be counted before the highlights are cleared for a negative order: the
  // clearing runs over the counted windows and turns this one's negative order into 0 as well.
  layout->window_count++;
  // 6, 7.
  if (order < 0) layout_clear_highlights(view);
  relabel_zone_tool(view, type);
  return &w;
}

// Composes the mark-up in the two shared buffers and passes it on, overwriting what they held.
// With ask at 0 both strings stay empty. Needs the work buffers from alloc_zone_set and answers
// null without them.
extern "C" LayoutWindow *layout_add_window(PageView *view, const int16_t *coords, int32_t count,
                                           int32_t type, int32_t order, int32_t engine_zone,
                                           int32_t ask) {
  if (document_state().zone_set.start_markup == nullptr || document_state().zone_set.end_markup == nullptr) return nullptr;
  // 4. Empty mark-up, or what the prompt composes.
  document_state().zone_set.start_markup[0] = '\0';
  document_state().zone_set.end_markup[0] = '\0';
  if (ask) {
    window_prompt_parameters(view, type, coords, count, document_state().zone_set.start_markup, document_state().zone_set.end_markup,
                             ZONE_WORK_BUFFER_SIZE);
  }
  return layout_add_window_markup(view, coords, count, type, order, engine_zone,
                                  document_state().zone_set.start_markup, document_state().zone_set.end_markup);
}

extern "C" LayoutWindow *layout_add_window_ask(PageView *view, const int16_t *coords,
                                               int32_t count, int32_t type, int32_t order,
                                               int32_t engine_zone) {
  return layout_add_window(view, coords, count, type, order, engine_zone, 1);
}

/* ---- the drawing tool ---------------------------------------------------------------------- */

namespace {

enum Direction { DIR_UNKNOWN = 0, DIR_HORIZONTAL = 1, DIR_VERTICAL = 2 };

// State of the one trace in progress; the values themselves are in the work buffer. In polygon
// mode work[length] is the moving value, so length counts only what is fixed and the buffer holds
// one value more.
struct Trace {
  bool active;
  bool rectangle;
  int32_t length;          // values fixed so far (polygon mode) or 4 (rectangle mode)
  // Axis along which the current side runs; unknown from the start until the pointer's first move
  // settles it.
  int32_t direction;
  // Kept for the whole trace, because the finish has to know whether value 0 was left open.
  int32_t first_direction;
  int32_t kind;            // drawing kind of the type (frame colour)
};
Trace g_trace = {};

// The rubber band: the trace so far and the moving value, by exclusive or.
void draw_rubber_band(PageView *view) {
  // A second identical call removes the band again. Any change to the trace therefore needs a call
  // before it, with the old values, and one after it.
  if (!g_trace.active) return;
  int16_t *work = document_state().zone_set.work_coordinates;
  if (g_trace.rectangle) {
    draw_polygon_outline(view, work, 4, 1, g_trace.kind);
  } else if (g_trace.direction != DIR_UNKNOWN) {
    draw_polygon_outline(view, work, g_trace.length + 1, 0, g_trace.kind);
  }
}

// The larger distance from the start decides, and a tie goes to horizontal. From (100, 50) to
// (103, 80) the distances are 3 and 30, so the side is vertical: value 2 becomes 100, length 3,
// and value 3 starts at 50 before it follows the pointer to 80.
void decide_direction(int32_t x, int32_t y) {
  if (g_trace.direction != DIR_UNKNOWN) return;
  int16_t *work = document_state().zone_set.work_coordinates;
  const int32_t dx = std::abs(x - work[0]), dy = std::abs(y - work[1]);
  g_trace.direction = dy > dx ? DIR_VERTICAL : DIR_HORIZONTAL;
  if (g_trace.first_direction == DIR_UNKNOWN) {
    g_trace.first_direction = g_trace.direction;
    if (g_trace.direction == DIR_VERTICAL) {
      // Note 2: the first vertex becomes (value 2, value 1); value 0 is settled at the finish.
      work[2] = work[0];
      g_trace.length = 3;
    }
  }
  // The moving value starts at the last value of the same axis, two places back, which makes the
  // new side zero long until the pointer moves.
  work[g_trace.length] = work[g_trace.length - 2];
}

// In rectangle mode the corner opposite the start moves. In polygon mode only one coordinate of
// the pointer counts, which keeps the sides parallel to the axes.
void follow_pointer(int32_t x, int32_t y) {
  int16_t *work = document_state().zone_set.work_coordinates;
  if (g_trace.rectangle) {
    work[2] = static_cast<int16_t>(x);
    work[3] = static_cast<int16_t>(y);
    return;
  }
  decide_direction(x, y);
  work[g_trace.length] = static_cast<int16_t>(g_trace.direction == DIR_HORIZONTAL ? x : y);
}

// The trace is reset before the message goes out, so an event handled meanwhile finds none active.
// The answer is -1 throughout, for the caller to return as it is.
int32_t refuse_trace(PageView *view, int32_t message) {
  if (g_trace.active) {
    draw_rubber_band(view);
    view_capture_mouse(view, 0);
  }
  layout_trace_reset();
  view_message(view, 1, message);
  return -1;
}

// Steps after an accepted trace: orient, check, merge, delete what the new window covers and add.
int32_t add_traced_window(PageView *view, int32_t type, int32_t n) {
  Layout *layout = current_layout();
  int16_t *work = document_state().zone_set.work_coordinates;
  // The outline is turned in place first, so the check and the unions below work on the same
  // direction.
  polygon_orient(work, n);
  int32_t result[CHECK_RESULT_SIZE];
  const int32_t check = check_window_polygon(work, n, type, -1, result);
  // On a check code the result record holds the types for the message instead of relations, so it
  // goes straight to the message function. Nothing in the layout has changed yet.
  if (check < 0) {
    layout_edit_error_message(view, check, result);
    return -1;
  }
  int32_t order = 0;
  int32_t merged = 0;
  const int32_t windows = layout->window_count;
  for (int32_t i = 0; i < windows; ++i) {
    if (result[i] != RELATION_OVERLAP) continue;
    // The union is built behind the current outline and then moved to the front, so the next
    // overlapped window is merged with the sum so far. With 4 values the output starts at work + 4
    // and has room for the coordinate slots less 4.
    const int32_t united = polygon_union(work, n, coordinates_of(layout, i),
                                         layout->windows[i].coordinate_count, work + n,
                                         LAYOUT_COORDINATE_SLOTS - n);
    if (united < 0) {
      view_message(view, 1, VIEW_MSG_FUSION_FAILED);
      return -1;
    }
    std::memmove(work, work + n, sizeof(int16_t) * united);
    n = united;
    // A single merged window passes its order on. From the second one the order becomes -1, which
    // makes the adding function clear the numbering of all windows.
    order = merged == 0 ? layout->windows[i].order : -1;
    ++merged;
  }
  // Zero means that no order was inherited, so the window goes after the highest one in use:
  // orders 1, 2 and 3 give 4.
  if (order == 0) {
    for (int32_t i = 0; i < windows; ++i) order = std::max<int32_t>(order, layout->windows[i].order);
    ++order;
  }
  // Taken once the outline can no longer be rejected by the check or a union, and before the first
  // deletion, so that undo brings back the merged and enclosed windows too.
  layout_snapshot(view);
  if (type_of(type).kind == 0) {
    order = 0;
  } else {
    // If a window whose type has a kind is still unnumbered, the page has no complete numbering,
    // and the new window stays unnumbered as well.
    for (int32_t i = 0; i < windows; ++i) {
      if (type_of(layout->windows[i].type).kind != 0 && layout->windows[i].order == 0) order = 0;
    }
  }
  // Runs from the last window down: a deletion shifts only the records above it, so the lower
  // entries of result still match their windows.
  for (int32_t i = windows - 1; i >= 0; --i) {
    if (result[i] != RELATION_ENCLOSES && result[i] != RELATION_OVERLAP) continue;
    if (layout->windows[i].flags & WINDOW_OUTLINE_DRAWN) draw_window_outlines(view, 0, i);
    layout_delete_window(view, i);
  }
  // The deletions may have left the order too high. With five windows the new order is 6; if two
  // of them were enclosed and deleted, 3 remain and it becomes 4.
  if (order > layout->window_count) order = layout->window_count + 1;
  if (layout_add_window_ask(view, work, n, type, order, -1) == nullptr) return -1;
  draw_highlight(view, 1, -1);
  draw_window_outlines(view, 1, layout->window_count - 1);
  return 0;
}

}  // namespace

// Drops the state only. A band on the screen and the mouse capture are the caller's to end
// beforehand.
extern "C" void layout_trace_reset(void) { g_trace = Trace{}; }

// Takes one mouse event at a time: a start, then drags and corners, then the finish. It answers 0
// while the trace goes on, -1 when an event is refused or no window results, and 0 after the
// finish has added one. Room and the type's maximum are tested at every event, so a trace can end
// early.
extern "C" int32_t layout_window_from_trace(PageView *view, int32_t event, int32_t x, int32_t y) {
  Layout *layout = current_layout();
  int16_t *work = document_state().zone_set.work_coordinates;
  if (layout == nullptr || work == nullptr || event < TRACE_START || event > TRACE_TOGGLE) return -1;
  // 1. Room and the type's maximum.
  const int32_t free_slots = LAYOUT_COORDINATE_SLOTS - layout->coordinates_used;
  if (free_slots < 4 || layout->window_count >= LAYOUT_MAX_WINDOWS) {
    return refuse_trace(view, VIEW_MSG_NO_ROOM_FOR_WINDOWS);
  }
  const int32_t type = view_window_type(view);
  if (type < 0 || type >= LAYOUT_MAX_TYPES) return -1;
  const WindowType &t = type_of(type);
  // A maximum of 0 means that the type has no limit.
  if (t.max_count != 0 && layout->type_counts[type] >= t.max_count) {
    if (g_trace.active) {
      draw_rubber_band(view);
      view_capture_mouse(view, 0);
    }
    layout_trace_reset();
    view_message(view, 1, VIEW_MSG_TOO_MANY_OF_TYPE, static_cast<int>(t.max_count), t.display_name);
    return -1;
  }
  // 2. Page coordinates.
  int32_t width = 0, height = 0;
  view_page_size(view, &width, &height);
  int32_t ix = view_to_image_x(view, x), iy = view_to_image_y(view, y);
  // A trace has to start on the page. Later points may leave it and are drawn back to its edge
  // below.
  if (event == TRACE_START && (ix < 0 || iy < 0 || ix >= width || iy >= height)) return -1;
  // The inner maximum keeps the upper limit from falling below 0 on a page without size, where the
  // clamp would be undefined.
  ix = std::clamp(ix, 0, std::max(width - 1, 0));
  iy = std::clamp(iy, 0, std::max(height - 1, 0));
  // Drags, corners and finishes that arrive without a start, for example after a refused trace,
  // are ignored without an error.
  if (event != TRACE_START && !g_trace.active) return 0;

  switch (event) {
    case TRACE_START: {  // 3
      std::memset(work, 0xFF, sizeof(int16_t) * kWorkValues);
      g_trace = Trace{};
      g_trace.active = true;
      g_trace.rectangle = view_rectangle_mode(view) != 0;
      g_trace.kind = t.display >> 4;
      work[0] = static_cast<int16_t>(ix);
      work[1] = static_cast<int16_t>(iy);
      g_trace.length = 2;
      if (g_trace.rectangle) {
        work[2] = work[0];
        work[3] = work[1];
        g_trace.length = 4;
        // The band is drawn at once as a single point, so that the first drag has something to
        // take away. A polygon has no direction yet and draws nothing until then.
        draw_rubber_band(view);
      }
      view_capture_mouse(view, 1);
      return 0;
    }
    case TRACE_DRAG:  // 4
      draw_rubber_band(view);
      follow_pointer(ix, iy);
      draw_rubber_band(view);
      return 0;
    // A single call flips the band, hiding it when shown and showing it when hidden. The direction
    // is settled first, as an undecided polygon would draw nothing.
    case TRACE_TOGGLE:
      if (!g_trace.rectangle && g_trace.direction == DIR_UNKNOWN) decide_direction(ix, iy);
      draw_rubber_band(view);
      return 0;
    case TRACE_CORNER: {  // 5
      if (g_trace.rectangle) return 0;
      draw_rubber_band(view);
      // A corner before the pointer's first move has no side to fix; it moves the starting point
      // instead.
      if (g_trace.direction == DIR_UNKNOWN) {
        work[0] = static_cast<int16_t>(ix);
        work[1] = static_cast<int16_t>(iy);
        return 0;
      }
      follow_pointer(ix, iy);
      // Counting the moving value is what fixes it. The limits are tested before the next value is
      // written behind it.
      ++g_trace.length;
      if (g_trace.length >= free_slots || g_trace.length >= POLYGON_MAX_VALUES) {
        return refuse_trace(view, VIEW_MSG_TOO_MANY_SIDES);
      }
      // Sides alternate between the axes, so that even values stay x and odd values stay y.
      g_trace.direction = g_trace.direction == DIR_HORIZONTAL ? DIR_VERTICAL : DIR_HORIZONTAL;
      work[g_trace.length] = work[g_trace.length - 2];
      draw_rubber_band(view);
      return 0;
    }
    case TRACE_FINISH: {  // 6
      draw_rubber_band(view);
      view_capture_mouse(view, 0);
      // The moving value is left out: only corners already fixed count. Start (10, 10), a corner
      // at x 50 and one at y 40 give length 4 and the rectangle 10, 10, 50, 40.
      int32_t n = g_trace.length;
      if (!g_trace.rectangle) {
        // A closed outline needs as many x as y values, so an unpaired last value is dropped.
        if (n % 2 != 0) --n;
        // With a vertical start and the values open, 10, 10, 40, 50, 20, value 0 becomes value 4,
        // which is 50, and the last side meets the first. This has to precede the compacting,
        // which reads value 0.
        if (g_trace.first_direction == DIR_VERTICAL && n >= 4) work[0] = work[n - 2];
        if (n >= 4) {
          const int32_t removed = polygon_compact(work, n);
          n = removed == 4 ? 0 : n - removed;
        }
      }
      // The count and the type are held in locals and the outline in the work buffer, so the trace
      // can end before the prompt and messages of the next steps.
      layout_trace_reset();
      if (n <= 3) return -1;
      return add_traced_window(view, type, n);  // 7 to 12
    }
  }
  return -1;
}

/* ---- deleting and copying -------------------------------------------------------------------- */

extern "C" int32_t window_can_delete(int32_t n) {
  // Answers 0 when the window may go, -1 for no such window, -2 when its own flag forbids it and
  // -3 when a window that needs it around would be left behind.
  Layout *layout = current_layout();
  if (!valid_window(layout, n)) return -1;
  const LayoutWindow &w = layout->windows[n];
  if (w.flags & WINDOW_NO_DELETE) return -2;
  for (int32_t i = 0; i < layout->window_count; ++i) {
    if (i == n) continue;
    const LayoutWindow &other = layout->windows[i];
    const WindowType &other_type = type_of(other.type);
    // Only windows whose type must lie inside this window's type matter. Selected ones are passed
    // over, as they are to be deleted along with it.
    if (!(other_type.rule_flags & RULE_INSIDE_ENCLOSING) ||
        window_type_enclosing(&other_type) != w.type || (other.flags & WINDOW_SELECTED)) {
      continue;
    }
    if (polygon_relation(coordinates_of(layout, n), w.coordinate_count, coordinates_of(layout, i),
                         other.coordinate_count) == RELATION_ENCLOSES) {
      return -3;
    }
  }
  return 0;
}

// The one refusal, -1, covers both an index out of range and a window that must not be copied.
extern "C" int32_t window_can_copy(int32_t n) {
  Layout *layout = current_layout();
  if (!valid_window(layout, n)) return -1;
  return (layout->windows[n].flags & WINDOW_NO_COPY) ? -1 : 0;
}

// Deletes without asking window_can_delete; that is up to the caller. Window numbers above n drop
// by one, so loops over several deletions run downwards.
extern "C" void layout_delete_window(PageView *view, int32_t n) {
  Layout *layout = current_layout();
  if (!valid_window(layout, n)) return;
  // A copy, because the record is overwritten below while its type and offsets are still needed.
  const LayoutWindow w = layout->windows[n];
  // 1, 2.
  if (layout->type_counts[w.type % LAYOUT_MAX_TYPES] > 0) layout->type_counts[w.type % LAYOUT_MAX_TYPES]--;
  if (w.engine_zone >= 0) {
    document_engine_release(w.engine_zone);
    layout->windows[n].engine_zone = -1;
  }
  document_zones_edited();
  // 3. Coordinates of later windows move down.
  const int32_t used = std::min<int32_t>(layout->coordinates_used, LAYOUT_COORDINATE_SLOTS);
  // Start and length are held to the used part, so that the number of values to move cannot become
  // negative.
  const int32_t first = std::min<int32_t>(w.first_coordinate, used);
  const int32_t count = std::min<int32_t>(w.coordinate_count, used - first);
  std::memmove(layout->coordinates + first, layout->coordinates + first + count,
               sizeof(int16_t) * (used - first - count));
  layout->coordinates_used = static_cast<uint16_t>(used - count);
  for (int32_t i = 0; i < layout->window_count; ++i) {
    LayoutWindow &later = layout->windows[i];
    // With three windows of 4 values at 0, 4 and 8, deleting the second moves the third from 8 to
    // 4 and leaves the first alone.
    if (i != n && later.first_coordinate > first) {
      later.first_coordinate = static_cast<uint16_t>(later.first_coordinate - count);
    }
  }
  // 4. Mark-up strings, the later one first so that the earlier offset stays right.
  remove_markup(layout, std::max(w.start_markup, w.end_markup));
  // Equal offsets mean one shared string, and a second removal would take the string that has
  // moved into its place.
  if (w.start_markup != w.end_markup) remove_markup(layout, std::min(w.start_markup, w.end_markup));
  // 5. Records move down.
  const int32_t windows = layout->window_count;
  std::memmove(layout->windows + n, layout->windows + n + 1, sizeof(LayoutWindow) * (windows - n - 1));
  // The last record was moved down and would otherwise remain as a second copy behind the count.
  layout->windows[windows - 1] = LayoutWindow{};
  layout->window_count = static_cast<uint16_t>(windows - 1);
  relabel_zone_tool(view, w.type % LAYOUT_MAX_TYPES);
}

// For a selection it is all or nothing: one window that may not go stops the deletion, after a
// message for each refused one. With all set, the windows go without that question. The answer is
// 0 in either case.
extern "C" int32_t layout_delete_selected(PageView *view, int32_t all) {
  Layout *layout = current_layout();
  if (layout == nullptr) return 0;
  layout_snapshot(view);
  if (!all) {
    bool refused = false;
    for (int32_t i = 0; i < layout->window_count; ++i) {
      if (!(layout->windows[i].flags & WINDOW_SELECTED)) continue;
      const int32_t answer = window_can_delete(i);
      const char *name = type_of(layout->windows[i].type).display_name;
      if (answer == -2) view_message(view, 1, VIEW_MSG_CANNOT_DELETE, name);
      if (answer == -3) view_message(view, 1, VIEW_MSG_CANNOT_DELETE_RELATED, name);
      refused = refused || answer < 0;
    }
    if (refused) return 0;
    // Remaining windows renumbered 1, 2, ... by their previous orders 0 to the window count;
    // of two with one order the later one takes it.
    draw_highlight(view, 0, -1);
    // One entry more than the most windows, since orders from 0 up to and including the window
    // count are looked up.
    int32_t by_order[LAYOUT_MAX_WINDOWS + 1];
    std::fill(std::begin(by_order), std::end(by_order), -1);
    for (int32_t i = 0; i < layout->window_count; ++i) {
      const LayoutWindow &w = layout->windows[i];
      if (!(w.flags & WINDOW_SELECTED) && w.order >= 0 && w.order <= layout->window_count) by_order[w.order] = i;
    }
    // Remaining orders 2, 5 and 3 become 1, 3 and 2. With 0, 0 and 3 the second window gets 1 and
    // the third 2, while the first keeps its 0.
    int16_t next = 1;
    for (int32_t o = 0; o <= layout->window_count; ++o) {
      if (by_order[o] >= 0) layout->windows[by_order[o]].order = next++;
    }
    draw_highlight(view, 1, -1);
  } else {
    layout_clear_highlights(view);
  }
  for (int32_t i = layout->window_count - 1; i >= 0; --i) {
    if (!all && !(layout->windows[i].flags & WINDOW_SELECTED)) continue;
    // The marks are taken off the screen while the record still exists, since they are drawn by
    // window number.
    draw_selection(view, i, 0);
    if (layout->windows[i].flags & WINDOW_OUTLINE_DRAWN) draw_window_outlines(view, 0, i);
    layout_delete_window(view, i);
  }
  return 0;
}

// Has to succeed before layout_copy_to_buffer, which does not allocate. The buffer is kept for
// later copies until free_zone_set.
extern "C" int32_t layout_copy_buffer_alloc(void) {
  if (document_state().zone_set.copy_buffer == nullptr) {
    document_state().zone_set.copy_buffer = static_cast<Layout *>(mem_alloc(sizeof(Layout)));
  }
  return document_state().zone_set.copy_buffer != nullptr ? 0 : -1;
}

// Replaces the buffer's contents with packed copies of the selected windows, or of all. When not
// interactive, windows that cannot be deleted are left out silently. When interactive, an
// uncopyable one brings a message and loses its selection. Order and engine zone are not taken
// over.
extern "C" int32_t layout_copy_to_buffer(PageView *view, int32_t all, int32_t interactive) {
  Layout *layout = current_layout();
  Layout *buffer = document_state().zone_set.copy_buffer;
  if (layout == nullptr || buffer == nullptr) return -1;
  // Besides emptying the buffer, this supplies the terminators: the strings are copied below
  // without them, and the count then skips one byte that is already zero.
  std::memset(buffer, 0, sizeof(Layout));
  for (int32_t i = 0; i < layout->window_count; ++i) {
    LayoutWindow &w = layout->windows[i];
    if (!all && !(w.flags & WINDOW_SELECTED)) continue;
    if (!interactive && window_can_delete(i) != 0) continue;
    if (window_can_copy(i) != 0) {
      if (interactive) {
        view_message(view, 1, VIEW_MSG_CANNOT_COPY, type_of(w.type).display_name);
        draw_selection(view, i, 0);
        w.flags &= ~WINDOW_SELECTED;
      }
      continue;
    }
    const char *start = layout->markup + std::min<int32_t>(w.start_markup, LAYOUT_MARKUP_SIZE - 1);
    const char *end = layout->markup + std::min<int32_t>(w.end_markup, LAYOUT_MARKUP_SIZE - 1);
    // The limit leaves the area's last byte out, so that there is room for the terminator in the
    // copy.
    const size_t start_length = strnlen(start, LAYOUT_MARKUP_SIZE - (start - layout->markup) - 1);
    const size_t end_length = strnlen(end, LAYOUT_MARKUP_SIZE - (end - layout->markup) - 1);
    LayoutWindow &copy = buffer->windows[buffer->window_count];
    copy = LayoutWindow{};
    copy.type = w.type;
    copy.flags = w.flags;
    copy.copy_mark = w.copy_mark;
    copy.first_coordinate = buffer->coordinates_used;
    copy.coordinate_count = w.coordinate_count;
    // The buffer has the same capacity as the layout and takes a window at most once, so a packed
    // layout fits.
    std::memcpy(buffer->coordinates + buffer->coordinates_used, coordinates_of(layout, i),
                sizeof(int16_t) * w.coordinate_count);
    buffer->coordinates_used = static_cast<uint16_t>(buffer->coordinates_used + w.coordinate_count);
    copy.start_markup = buffer->markup_used;
    std::memcpy(buffer->markup + buffer->markup_used, start, start_length);
    buffer->markup_used = static_cast<uint16_t>(buffer->markup_used + start_length + 1);
    copy.end_markup = buffer->markup_used;
    std::memcpy(buffer->markup + buffer->markup_used, end, end_length);
    buffer->markup_used = static_cast<uint16_t>(buffer->markup_used + end_length + 1);
    buffer->type_counts[w.type % LAYOUT_MAX_TYPES]++;
    buffer->window_count++;
  }
  if (buffer->coordinates_used == 0) return 0;
  // Copies move by one pixel so that a paste does not cover the windows copied.
  int32_t width = 0, height = 0;
  view_page_size(view, &width, &height);
  int32_t low[2] = {INT16_MAX, INT16_MAX}, high[2] = {INT16_MIN, INT16_MIN};
  for (int32_t i = 0; i < buffer->window_count; ++i) {
    const LayoutWindow &w = buffer->windows[i];
    for (int32_t v = 0; v < w.coordinate_count; ++v) {
      const int32_t value = buffer->coordinates[w.first_coordinate + v];
      // Even positions hold x and odd ones y, so the remainder picks the axis.
      low[v % 2] = std::min(low[v % 2], value);
      high[v % 2] = std::max(high[v % 2], value);
    }
  }
  const int32_t limit[2] = {width, height};
  int32_t shift[2];
  for (int32_t axis = 0; axis < 2; ++axis) {
    // One shift per axis serves all copies, which keeps their positions to each other. It goes
    // towards 0 if there is room, else away from it, else stays: on a page 100 wide, x from 12 to
    // 80 moves by -1, from 0 to 80 by +1, and from 0 to 99 not at all.
    shift[axis] = low[axis] > 0 ? -1 : (high[axis] < limit[axis] - 1 ? 1 : 0);
  }
  for (int32_t i = 0; i < buffer->window_count; ++i) {
    const LayoutWindow &w = buffer->windows[i];
    for (int32_t v = 0; v < w.coordinate_count; ++v) {
      buffer->coordinates[w.first_coordinate + v] =
          static_cast<int16_t>(buffer->coordinates[w.first_coordinate + v] + shift[v % 2]);
    }
  }
  return 0;
}

/* ---- undo snapshot and highlights ----------------------------------------------------------- */

extern "C" int32_t layout_snapshot(PageView *view) {
  Layout *layout = current_layout();
  if (layout == nullptr) return -1;
  // The buffer is reused if it is still there, so a new snapshot replaces the previous one and
  // undo reaches back only to the latest.
  if (document_state().zone_set.snapshot == nullptr) {
    document_state().zone_set.snapshot = static_cast<Layout *>(mem_alloc(sizeof(Layout)));
    if (document_state().zone_set.snapshot == nullptr) {
      view_message(view, 1, VIEW_MSG_NO_ROOM_FOR_UNDO);
      return -1;
    }
  }
  std::memcpy(document_state().zone_set.snapshot, layout, sizeof(Layout));
  // These flags describe what the view shows at the moment of the snapshot, which need not hold
  // when it is brought back.
  for (LayoutWindow &w : document_state().zone_set.snapshot->windows) w.flags &= ~WINDOW_VIEW_FLAGS;
  return 0;
}

// Swaps the saved layout in and uses the snapshot up, so a second call without a new snapshot
// answers -1. Nothing is drawn here.
extern "C" int32_t layout_undo(PageView *view) {
  Layout *layout = current_layout();
  if (layout == nullptr || document_state().zone_set.snapshot == nullptr) return -1;
  std::memcpy(layout, document_state().zone_set.snapshot, sizeof(Layout));
  // The engine zones may have been released since the snapshot, so the restored windows must not
  // refer to them.
  for (LayoutWindow &w : layout->windows) w.engine_zone = -1;
  layout_snapshot_free();
  document_zones_edited();
  return 0;
}

extern "C" void layout_snapshot_free(void) {
  if (document_state().zone_set.snapshot != nullptr) mem_free(document_state().zone_set.snapshot);
  document_state().zone_set.snapshot = nullptr;
}

// An order of 0 means unnumbered. The numbers are taken off the screen before the orders are
// cleared; without a view only the orders change.
extern "C" void layout_clear_highlights(PageView *view) {
  Layout *layout = current_layout();
  if (layout == nullptr) return;
  if (view != nullptr) draw_highlight(view, 0, -1);
  for (int32_t i = 0; i < layout->window_count; ++i) layout->windows[i].order = 0;
}

extern "C" void layout_edit_error_message(PageView *view, int32_t code, const int32_t *info) {
  // Slots 0 and 1 are the two types that check_window_polygon enters on a check code. A missing
  // record or a type out of range gives an empty name, so the message still appears.
  auto name = [&](int32_t slot) -> const char * {
    if (info == nullptr || document_state().zone_set.block == nullptr) return "";
    const int32_t type = info[slot];
    return type >= 0 && type < LAYOUT_MAX_TYPES ? document_state().zone_set.block->types[type].display_name : "";
  };
  switch (code) {
    case CHECK_SELF_INTERSECTS: view_message(view, 1, 25); break;
    case CHECK_EMPTY: view_message(view, 1, 26); break;
    case CHECK_SIDE_TOO_SHORT: view_message(view, 1, 27); break;
    case CHECK_INSIDE_SAME_TYPE: view_message(view, 1, 31); break;
    case CHECK_LOSES_DEPENDENT: view_message(view, 1, 40, name(0), name(1)); break;
    case CHECK_FORBIDDEN_OVERLAP: view_message(view, 1, 39, name(0), name(1)); break;
    case CHECK_NOT_RECTANGULAR: view_message(view, 1, 38, name(0)); break;
    case CHECK_NOT_ENCLOSED: view_message(view, 1, 37, name(0), name(1)); break;
    default: break;
  }
}

// Answers 1 only if the records, the coordinates and the type counts agree. Windows of 4, 6 and 4
// values must start at 0, 4 and 10 and leave 14 used. Gaps between mark-up strings are not looked
// for.
extern "C" int32_t zone_set_consistent(const Layout *layout) {
  if (layout == nullptr) return 0;
  // The totals come first, because the loops below rely on them to stay inside the arrays.
  if (layout->window_count > LAYOUT_MAX_WINDOWS || layout->coordinates_used > LAYOUT_COORDINATE_SLOTS ||
      layout->markup_used > LAYOUT_MARKUP_SIZE) {
    return 0;
  }
  uint16_t counts[LAYOUT_MAX_TYPES] = {};
  int32_t next_coordinate = 0;
  for (int32_t i = 0; i < layout->window_count; ++i) {
    const LayoutWindow &w = layout->windows[i];
    if (w.type >= LAYOUT_MAX_TYPES) return 0;
    counts[w.type]++;
    if (w.first_coordinate != next_coordinate || w.coordinate_count < 4 || w.coordinate_count % 2 != 0) {
      return 0;
    }
    next_coordinate += w.coordinate_count;
    for (uint16_t offset : {w.start_markup, w.end_markup}) {
      if (offset >= layout->markup_used) return 0;
      // The terminator must lie within the used part, or a reader of the string would run into
      // bytes that belong to no window.
      if (memchr(layout->markup + offset, '\0', layout->markup_used - offset) == nullptr) return 0;
    }
  }
  if (next_coordinate != layout->coordinates_used) return 0;
  return std::memcmp(counts, layout->type_counts, sizeof counts) == 0 ? 1 : 0;
}

/* The type-given flags follow the new type; the view's marks stay. */
extern "C" int32_t layout_set_window_type(PageView *view, int32_t n, int32_t type) {
  // Changes the type in place: outline, mark-up and order stay, and the new type's rules on
  // overlap and enclosure are not checked here. The same type again answers 0 without refreshing
  // the flags.
  Layout *layout = current_layout();
  if (!valid_window(layout, n) || type < 0 || type >= LAYOUT_MAX_TYPES) return -1;
  LayoutWindow &w = layout->windows[n];
  const int32_t old = w.type % LAYOUT_MAX_TYPES;
  if (old == type) return 0;
  if (layout->type_counts[old] > 0) layout->type_counts[old]--;
  layout->type_counts[type]++;
  w.type = static_cast<uint8_t>(type);
  const uint16_t view_bits = static_cast<uint16_t>(w.flags & (WINDOW_VIEW_FLAGS | 0x2000));
  // A new window's flags start with the arrow mark set. It is masked out here, so that marks come
  // only from the bits kept from the old flags.
  w.flags = static_cast<uint16_t>((window_flags_of(type_of(type)) & ~WINDOW_ARROW_DRAWN) | view_bits);
  document_zones_edited();
  // Both captions show counts, so they are renewed after both counts have changed.
  relabel_zone_tool(view, old);
  relabel_zone_tool(view, type);
  return 0;
}

// The outline's bounding box. On -1 the four outputs are left as they were. The values 10, 10, 50,
// 30, 30, 60 give left 10, top 10, right 50 and bottom 60.
extern "C" int32_t zone_bounds(int32_t n, int32_t *left, int32_t *top, int32_t *right, int32_t *bottom) {
  Layout *layout = current_layout();
  if (!valid_window(layout, n) || left == nullptr || top == nullptr || right == nullptr || bottom == nullptr) {
    return -1;
  }
  const LayoutWindow &w = layout->windows[n];
  // The range is checked before the first read, as the box starts from the first two values.
  if (w.coordinate_count < 2 || w.first_coordinate + w.coordinate_count > LAYOUT_COORDINATE_SLOTS) return -1;
  const int16_t *c = coordinates_of(layout, n);
  *left = *right = c[0];
  *top = *bottom = c[1];
  for (int32_t k = 0; k + 1 < w.coordinate_count; k += 2) {
    *left = std::min<int32_t>(*left, c[k]);
    *right = std::max<int32_t>(*right, c[k]);
    *top = std::min<int32_t>(*top, c[k + 1]);
    *bottom = std::max<int32_t>(*bottom, c[k + 1]);
  }
  return 0;
}
