// Result tables of a page built by hand for the pipeline's tests: zones with outlines, table cells,
// lines, words and characters in record pools of the engine's memory services, linked as the page
// pipeline links them after recognition; and small bilevel pages drawn in code.
#ifndef QUILLORA_ENGINE_INTERFACE_TESTS_PAGE_TABLES_H
#define QUILLORA_ENGINE_INTERFACE_TESTS_PAGE_TABLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/session.h"
#include "engine/interface/zone_store.h"
#include "engine/layout/layout_records.h"

// Builds up a page from the top down: each add method takes a record from its pool, fills it in
// and returns its index, which the caller passes on as the parent of the next level. Zones chain
// cells or lines, cells chain lines, lines chain words or components, and words chain characters.
// Links are indexes rather than pointers, with -1 ending a chain, so a parent has to exist before
// its children are added. The struct owns its pools and so can't be copied. Bitmap stands apart
// from the tables and only holds pixels.
struct PageTables {
  MemCallbacks mem = engine_mem_callbacks();
  RecordPool *zones = pool_create(&mem, ZONE_STORE_GROWTH, sizeof(ZoneRecord));
  RecordPool *edges = pool_create(&mem, EDGE_STORE_GROWTH, sizeof(ZoneEdge));
  RecordPool *cells = pool_create(&mem, 256, sizeof(LayoutBlock));
  RecordPool *lines = pool_create(&mem, 1024, sizeof(TextLine));
  RecordPool *words = pool_create(&mem, WORD_STORE_GROWTH, sizeof(WordRecord));
  RecordPool *chars = pool_create(&mem, CHAR_STORE_GROWTH, sizeof(CharResult));
  RecordPool *members = pool_create(&mem, 256, sizeof(AreaComponent));

  PageTables() = default;
  PageTables(const PageTables &) = delete;
  PageTables &operator=(const PageTables &) = delete;
  ~PageTables() {
    // A pool whose creation returned null is skipped, so a partly built set of tables can still be
    // torn down.
    for (RecordPool *p : {zones, edges, cells, lines, words, chars, members})
      if (p != nullptr) pool_destroy(p);
  }

  template <typename T>
  T *at(RecordPool *pool, int n) {
    // The cast is unchecked: T has to be the record type whose size the pool was created with,
    // which the typed accessors below take care of.
    return static_cast<T *>(pool_record(pool, n));
  }
  ZoneRecord *zone(int n) { return at<ZoneRecord>(zones, n); }
  TextLine *line(int n) { return at<TextLine>(lines, n); }
  WordRecord *word(int n) { return at<WordRecord>(words, n); }
  CharResult *chr(int n) { return at<CharResult>(chars, n); }
  LayoutBlock *cell(int n) { return at<LayoutBlock>(cells, n); }
  AreaComponent *member(int n) { return at<AreaComponent>(members, n); }

  // A zone whose outline is the closed path of the given edges (row, x-from, x-to), normalised.
  int add_zone(int kind, int attribute, const std::vector<std::vector<int>> &path) {
    // Edges are added in path order under the new zone's index, and the outline is normalised
    // once, after the last of them.
    int16_t n = -1;
    zone_create(zones, kind, attribute, &n);
    for (const auto &e : path) zone_add_edge(zones, edges, n, e[0], e[1], e[2]);
    zone_normalize_outline(&mem, zone(n), edges);
    return n;
  }
  int add_rect_zone(int kind, int attribute, int left, int top, int right, int bottom) {
    // The top edge runs left to right and the bottom edge right to left, which closes the path:
    // left 10, top 20, right 110, bottom 60 gives {20, 10, 110} and {60, 110, 10}.
    return add_zone(kind, attribute, {{top, left, right}, {bottom, right, left}});
  }

  // A table cell appended to a table zone's cell chain.
  int add_cell(int zone_index, int lc, int rc, int tr, int br, int borders, int row_end, int left, int top, int right,
               int bottom) {
    const int n = pool_take(cells, POOL_APPEND);
    LayoutBlock *b = cell(n);
    // The record's prev and next are saved across the reset below, which would otherwise wipe the
    // links it holds in the pool.
    const int16_t p = b->prev, q = b->next;
    *b = LayoutBlock{};
    b->prev = p;
    b->next = q;
    b->left = int16_t(left), b->right = int16_t(right), b->top = int16_t(top), b->bottom = int16_t(bottom);
    // Zero is a valid index, so empty links must be set to -1 explicitly after the reset; the
    // walks in add_line depend on it.
    b->first_line = b->last_line = -1;
    b->table = int16_t(zone_index);
    b->next_cell = -1;
    b->left_column = int16_t(lc), b->right_column = int16_t(rc), b->top_row = int16_t(tr), b->bottom_row = int16_t(br);
    b->border_flags = int16_t(borders);
    b->row_end = int16_t(row_end);
    ZoneRecord *z = zone(zone_index);
    // For a table zone first_line holds the index of its first cell, and line_count counts cells.
    // Later cells go to the end of the next_cell chain, so cells keep the order in which they were
    // added.
    if (z->first_line == -1) {
      z->first_line = int16_t(n);
    } else {
      int c = z->first_line;
      while (cell(c)->next_cell != -1) c = cell(c)->next_cell;
      cell(c)->next_cell = int16_t(n);
    }
    ++z->line_count;
    return n;
  }

  // A line appended to the chain of a zone (cell < 0) or of a cell.
  int add_line(int zone_index, int cell_index, int left, int top, int right, int bottom, int middle = 0,
               int spacing = 0, int pitch = 0) {
    const int n = pool_take(lines, POOL_APPEND);
    TextLine *l = line(n);
    const int16_t p = l->prev, q = l->next;
    *l = TextLine{};
    l->prev = p;
    l->next = q;
    l->left = int16_t(left), l->right = int16_t(right), l->top = int16_t(top), l->bottom = int16_t(bottom);
    l->middle = int16_t(middle), l->spacing = int16_t(spacing), l->pitch = int16_t(pitch);
    l->first_member = l->last_member = -1;
    l->prev_line = l->next_line = -1;
    // The same field holds a cell index or a zone index, depending on cell_index; the line itself
    // doesn't record which.
    l->block = int16_t(cell_index >= 0 ? cell_index : zone_index);
    // Points straight into the parent record, so the code below handles zones and cells alike.
    // Nothing is taken from the zone or cell pool while the pointer is in use.
    int16_t *first = cell_index >= 0 ? &cell(cell_index)->first_line : &zone(zone_index)->first_line;
    if (*first == -1) {
      *first = int16_t(n);
    } else {
      int x = *first;
      while (line(x)->next_line != -1) x = line(x)->next_line;
      // Lines are linked both ways, unlike cells, whose chain only runs forward.
      line(x)->next_line = int16_t(n);
      line(n)->prev_line = int16_t(x);
    }
    if (cell_index >= 0) {
      cell(cell_index)->last_line = int16_t(n);
      ++cell(cell_index)->line_count;
    } else {
      ++zone(zone_index)->line_count;
    }
    return n;
  }

  // A word of a line with its characters (each text one string; flags per character).
  int add_word(int line_index, const std::vector<std::u16string> &texts, const std::vector<int> &flags = {}) {
    // The word is chained to its line first, then its characters are added one by one. With no
    // texts it stays in the chain with a character count of 0.
    const int w = pool_take(words, POOL_APPEND);
    WordRecord *wr = word(w);
    const int16_t p = wr->prev, q = wr->next;
    *wr = WordRecord{p, q, 0, 0, 0, 0, int16_t(line_index), -1, -1, 0};
    TextLine *l = line(line_index);
    // first_member is read here as a word index, while add_member reads it as a component index. A
    // line should be filled by one of the two methods only, or the walk would follow an index into
    // the wrong pool.
    if (l->first_member == -1) {
      l->first_member = int16_t(w);
    } else {
      int x = l->first_member;
      while (word(x)->next_word != -1) x = word(x)->next_word;
      word(x)->next_word = int16_t(w);
    }
    ++l->member_count;
    int last = -1;
    for (size_t i = 0; i < texts.size(); ++i) {
      // Characters get made-up boxes 8 wide and 20 high at a step of 10, so the third one spans 20
      // to 28. Every word starts again at 0, whatever the box of its line.
      const int c = add_char(10 * int(i), 0, 10 * int(i) + 8, 20, -1, 0);
      // The flags list may be shorter than the texts; characters beyond its end get 0.
      chr(c)->flags = uint8_t(i < flags.size() ? flags[i] : 0);
      set_text(c, texts[i]);
      chr(c)->word = int16_t(w);
      // The first character is hung on the word and each later one on its predecessor, so no walk
      // is needed.
      if (last == -1) word(w)->first_char = int16_t(c);
      else chr(last)->next_char = int16_t(c);
      last = c;
      ++word(w)->char_count;
    }
    return w;
  }

  int add_char(int left, int top, int right, int bottom, int shape, int gap) {
    char_result_add(chars, left, top, right, bottom, shape, gap, 0);
    // The index comes from the end of the pool, so it has to be read straight after the add.
    return pool_last(chars);
  }
  void set_text(int c, const std::u16string &text) {
    // Longer text is cut so that the last slot is never written. Slots past the end of a shorter
    // text keep what they held.
    for (size_t i = 0; i < text.size() && i < CHAR_TEXT_SLOTS - 1; ++i) chr(c)->text[i] = text[i];
  }

  // A line member (class 0) appended to the member store and to the line's member chain.
  int add_member(int line_index, int left, int top, int right, int bottom, int shared = 0, int colour = 0,
                 int klass = COMPONENT_ORDINARY) {
    const int n = pool_take(members, POOL_APPEND);
    AreaComponent *a = member(n);
    const int16_t p = a->prev, q = a->next;
    *a = AreaComponent{};
    a->prev = p;
    a->next = q;
    a->left = int16_t(left), a->right = int16_t(right), a->top = int16_t(top), a->bottom = int16_t(bottom);
    a->shared_count = uint8_t(shared);
    a->colour = uint8_t(colour);
    a->component_class = uint8_t(klass);
    a->attached_to = -1;
    a->owner = int16_t(line_index);
    a->next_member = -1;
    a->first_run = -1;
    // A negative line_index makes a component that belongs to no line: it is in the pool, with
    // that value as owner, but in no chain.
    if (line_index >= 0) {
      TextLine *l = line(line_index);
      if (l->first_member == -1) {
        l->first_member = int16_t(n);
      } else {
        int x = l->first_member;
        while (member(x)->next_member != -1) x = member(x)->next_member;
        member(x)->next_member = int16_t(n);
      }
      // Set on every append, so the last member is right for the first component as well as for
      // later ones.
      l->last_member = int16_t(n);
      ++l->member_count;
    }
    return n;
  }
};

// A bilevel page drawn in code: black = 1, leftmost pixel in the most significant bit.
struct Bitmap {
  int width, height, stride;
  std::vector<unsigned char> bytes;
  // Rows are padded to whole 32-bit units: width 32 gives a stride of 4 bytes, width 33 gives 8.
  // The stride is declared before the bytes, so it is ready when their size is worked out. The
  // page starts all white.
  Bitmap(int w, int h) : width(w), height(h), stride((w + 31) / 32 * 4), bytes(size_t(stride) * h, 0) {}
  void set(int x, int y, bool black = true) {
    // Coordinates aren't checked and must lie inside the page. Pixel x = 10 is in byte 1 of its
    // row under mask 0x80 >> 2, that is 0x20.
    unsigned char &b = bytes[size_t(y) * stride + x / 8];
    if (black) b = static_cast<unsigned char>(b | (0x80 >> (x % 8)));
    else b = static_cast<unsigned char>(b & ~(0x80 >> (x % 8)));
  }
  bool get(int x, int y) const { return (bytes[size_t(y) * stride + x / 8] & (0x80 >> (x % 8))) != 0; }
  // The right and bottom limits are exclusive: fill(2, 1, 5, 3) sets columns 2 to 4 of rows 1 and
  // 2, six pixels. An empty or reversed range draws nothing.
  void fill(int x0, int y0, int x1, int y1, bool black = true) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, black);
  }
};

#endif
