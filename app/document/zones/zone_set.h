/*
 * zone_set.h: the zone set of the current page: its records, its block and its operations.
 *
 * There is one zone set in the process, document_state().zone_set (document_state.h). Its block
 * (16,858 bytes, one zeroed allocation) holds the `Layout` with the page's windows, the table of
 * 16 window types and five companion tables that stay empty in this system; beside it live the
 * layout header, the name area, the six table counts, and four work buffers of 4,096 bytes
 * (coordinates, start and end mark-up, prompt).
 *
 * Records stored in files keep their byte layout exactly (little-endian, sizes and offsets
 * asserted): `Layout` 10,682 bytes, `LayoutWindow` 18, `WindowType` 76. A window polygon is a
 * run of coordinate slots in the alternating form of polygon_geometry.h.
 *
 *   alloc_zone_set            allocate the block and work buffers when missing, clear the Layout
 *   reset_layout              alloc_zone_set, then header, name area, tables and default types
 *   reset_zones, reset_zones_keep_engine    reset_layout with or without releasing engine zones
 *   free_zone_set             free the block, the work buffers, the snapshot and copy buffer
 *   find_zone_class           first window type of a class (1 text, 2 special, 3 graphic, 4 table)
 *   layout_add_window, layout_add_window_ask    append a window
 *   layout_window_from_trace  the zone editor's drawing tool (events 0 start ... 4 toggle)
 *   window_can_delete, window_can_copy, layout_delete_window, layout_delete_selected
 *   layout_copy_to_buffer     copy windows into the copy buffer (layout_copy_buffer_alloc)
 *   layout_snapshot, layout_undo, layout_snapshot_free    the undo snapshot
 *   layout_clear_highlights   erase the arrows and set every reading order to 0
 *   layout_edit_error_message the view message of a window-check code
 *   zone_set_consistent       whether counts, slots and offsets of the Layout agree
 *   layout_set_window_type    give a window another type (counts, type flags, tool texts)
 *   zone_bounds               a window's bounding box
 *
 * What the zone set asks of the page document it belongs to comes as a table, which the page
 * document binds with its engine (document_bind_engine); without one no page is marked and no
 * engine zone is released:
 *   ZoneSetDocument, zone_set_bind_document (NULL removes the table)
 *     zones_edited            the current page's windows were changed by hand
 *     engine_release, engine_release_all    the engine's zone of a window, or all, freed
 */
#ifndef QUILLORA_APP_DOCUMENT_ZONES_ZONE_SET_H
#define QUILLORA_APP_DOCUMENT_ZONES_ZONE_SET_H

#include <stddef.h>
#include <stdint.h>

#include "app/document/zones/page_view_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LAYOUT_MAX_WINDOWS = 250,
  LAYOUT_MAX_TYPES = 16,
  LAYOUT_COORDINATE_SLOTS = 1024,
  LAYOUT_MARKUP_SIZE = 4096,
  ZONE_WORK_BUFFER_SIZE = 4096,
  LAYOUT_HEADER_SIZE = 16,
  LAYOUT_NAME_AREA_SIZE = 133,
  LAYOUT_NAME_SPECIAL_PREFIX = 61, /* name-area place of the special-text mark-up prefix */
  LAYOUT_NAME_SPECIAL_SEPARATOR = 70,
  ZONE_TABLE_COUNT = 6
};

/* Window flags. */
enum {
  WINDOW_NOT_SORTABLE = 0x0001, /* the type's display byte has bit 0 clear */
  WINDOW_NO_DELETE = 0x0002,
  WINDOW_NO_MOVE = 0x0004,
  WINDOW_NO_COPY = 0x0008,
  WINDOW_NO_MODIFY = 0x0010,
  WINDOW_NO_SELECT = 0x0020,
  WINDOW_ARROW_DRAWN = 0x0400,
  WINDOW_SELECTED = 0x0800,
  WINDOW_OUTLINE_DRAWN = 0x1000,
  WINDOW_KIND_TEXT = 0x4000,
  WINDOW_KIND_GRAPHIC = 0x8000,
  WINDOW_VIEW_FLAGS = WINDOW_ARROW_DRAWN | WINDOW_SELECTED | WINDOW_OUTLINE_DRAWN
};

/* Rule flags of a window type. */
enum {
  RULE_START_MARKUP = 0x0001,
  RULE_END_MARKUP = 0x0002,
  RULE_INSIDE_ENCLOSING = 0x0020,
  RULE_RECTANGLES_ONLY = 0x0040,
  RULE_NO_DELETE = 0x0100,
  RULE_NO_MOVE = 0x0200,
  RULE_NO_COPY = 0x0400,
  RULE_NO_MODIFY = 0x0800,
  RULE_NO_SELECT = 0x1000
};

/* Kind bits and subtypes of a window type. */
enum { TYPE_KIND_TEXT = 1, TYPE_KIND_GRAPHIC = 2 };
enum { SUBTYPE_PLAIN_TEXT = 0, SUBTYPE_SPECIAL_TEXT = 2, SUBTYPE_GRAPHIC = 5, SUBTYPE_TABLE = 8 };
enum { ZONE_CLASS_TEXT = 1, ZONE_CLASS_SPECIAL = 2, ZONE_CLASS_GRAPHIC = 3, ZONE_CLASS_TABLE = 4 };

typedef struct LayoutWindow {
  uint8_t type;
  uint8_t reserved1;
  uint16_t start_markup;     /* offset in the mark-up text area */
  uint16_t end_markup;
  uint16_t first_coordinate; /* index of the first coordinate slot */
  uint16_t coordinate_count;
  int16_t order;             /* reading order, 0 = none */
  uint8_t copy_mark;         /* 0 when created; kept by copies */
  uint8_t reserved2;
  uint16_t flags;
  int16_t engine_zone;       /* -1 = none */
} LayoutWindow;

typedef struct Layout {
  uint16_t window_count;
  uint16_t type_counts[LAYOUT_MAX_TYPES];
  LayoutWindow windows[LAYOUT_MAX_WINDOWS];
  char markup[LAYOUT_MARKUP_SIZE];
  uint16_t markup_used;
  int16_t coordinates[LAYOUT_COORDINATE_SLOTS];
  uint16_t coordinates_used;
} Layout;

/* References inside type records are 32-bit little-endian values: the base of the table they
 * point into plus the record index times the record size; 0 is none. */
typedef struct WindowType {
  char start_name[9];
  char end_name[9];
  char display_name[9];
  uint8_t min_count;
  uint8_t max_count;
  uint8_t markup_flags;
  uint16_t rule_flags;
  uint8_t display;           /* bit 0; high four bits: drawing kind (9 text, 3 graphic, 10 table) */
  uint8_t kind;              /* bit 0 text, bit 1 graphic */
  uint8_t subtype;
  uint8_t reserved1;
  uint8_t start_parameter_count;
  uint8_t end_parameter_count;
  uint8_t reserved2[2];
  uint8_t enclosing[4];
  uint8_t parameters[8][4];
} WindowType;

/* The companion tables' records; only their sizes are fixed. A parameter record starts with its
 * zero-terminated name. */
enum {
  ZONE_PARAMETER_RECORDS = 16, ZONE_PARAMETER_SIZE = 32,
  ZONE_CHOICE_RECORDS = 10, ZONE_CHOICE_SIZE = 400,
  ZONE_VALUE_RECORDS = 8, ZONE_VALUE_SIZE = 20,
  ZONE_DATE_RECORDS = 8, ZONE_DATE_SIZE = 16
};

typedef struct ZoneSetBlock {
  Layout layout;
  WindowType types[LAYOUT_MAX_TYPES];
  uint8_t parameters[ZONE_PARAMETER_RECORDS][ZONE_PARAMETER_SIZE];
  uint8_t choices[ZONE_CHOICE_RECORDS][ZONE_CHOICE_SIZE];
  uint8_t first_values[ZONE_VALUE_RECORDS][ZONE_VALUE_SIZE];
  uint8_t second_values[ZONE_VALUE_RECORDS][ZONE_VALUE_SIZE];
  uint8_t dates[ZONE_DATE_RECORDS][ZONE_DATE_SIZE];
} ZoneSetBlock;

/* The tables of the block in their stored order, with their bases as references. */
typedef struct ZoneTableInfo {
  size_t offset;        /* in the block */
  uint32_t record_size;
  uint32_t records;
  uint32_t base;        /* the synthetic base address of its references */
} ZoneTableInfo;
extern const ZoneTableInfo zone_tables[ZONE_TABLE_COUNT];

/* The zone set's process-wide state; block and work buffers are NULL until allocated. */
typedef struct ZoneSet {
  ZoneSetBlock *block;
  int16_t *work_coordinates; /* 2,048 values: a polygon, then a union's output behind it */
  char *start_markup;
  char *end_markup;
  char *prompt_text;
  uint8_t header[LAYOUT_HEADER_SIZE];
  char name_area[LAYOUT_NAME_AREA_SIZE];
  uint16_t table_counts[ZONE_TABLE_COUNT];
  Layout *snapshot;
  Layout *copy_buffer;
} ZoneSet;

/* The current Layout, or NULL before the zone set exists. */
Layout *current_layout(void);

int32_t alloc_zone_set(int32_t release_engine);
int32_t reset_layout(int32_t release_engine);
int32_t reset_zones(void);
int32_t reset_zones_keep_engine(void);
void free_zone_set(void);
int32_t find_zone_class(int32_t zone_class);

uint32_t window_type_reference(const uint8_t reference[4]);
void set_window_type_reference(uint8_t reference[4], uint32_t value);
/* The index of the type a type's enclosing reference names, or -1. */
int32_t window_type_enclosing(const WindowType *type);

LayoutWindow *layout_add_window(PageView *view, const int16_t *coords, int32_t count, int32_t type,
                                int32_t order, int32_t engine_zone, int32_t ask);
LayoutWindow *layout_add_window_ask(PageView *view, const int16_t *coords, int32_t count,
                                    int32_t type, int32_t order, int32_t engine_zone);
/* As layout_add_window without the prompt, with the given mark-up strings. */
LayoutWindow *layout_add_window_markup(PageView *view, const int16_t *coords, int32_t count,
                                       int32_t type, int32_t order, int32_t engine_zone,
                                       const char *start_markup, const char *end_markup);

enum TraceEvent { TRACE_START = 0, TRACE_DRAG = 1, TRACE_CORNER = 2, TRACE_FINISH = 3, TRACE_TOGGLE = 4 };
int32_t layout_window_from_trace(PageView *view, int32_t event, int32_t x, int32_t y);
void layout_trace_reset(void);

int32_t window_can_delete(int32_t n);
int32_t window_can_copy(int32_t n);
void layout_delete_window(PageView *view, int32_t n);
int32_t layout_delete_selected(PageView *view, int32_t all);
int32_t layout_copy_buffer_alloc(void);
int32_t layout_copy_to_buffer(PageView *view, int32_t all, int32_t interactive);
int32_t layout_snapshot(PageView *view);
int32_t layout_undo(PageView *view);
void layout_snapshot_free(void);
void layout_clear_highlights(PageView *view);
void layout_edit_error_message(PageView *view, int32_t code, const int32_t *info);

int32_t zone_set_consistent(const Layout *layout);
int32_t layout_set_window_type(PageView *view, int32_t n, int32_t type);
int32_t zone_bounds(int32_t n, int32_t *left, int32_t *top, int32_t *right, int32_t *bottom);

typedef struct ZoneSetDocument {
  void (*zones_edited)(void);
  void (*engine_release)(int32_t zone);
  void (*engine_release_all)(void);
} ZoneSetDocument;
void zone_set_bind_document(const ZoneSetDocument *document);

#ifdef __cplusplus
}
#endif

#endif
