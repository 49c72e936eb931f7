/*
 * Gives the layout tests a controlled environment. Allocations made through the callback table
 * update shared static counters, which LayoutTest resets before each test and checks after its
 * stores are destroyed. The remaining helpers build input (settings, rendered pages, zones,
 * component records) and flatten index-linked chains into vectors that tests can compare. Links
 * are record indexes, with a negative value ending a chain.
 */
#include "engine/layout/tests/layout_test_support.h"

#include <cstdlib>

#include "engine/interface/engine_error.h"

namespace layout_test {

int Heap::live = 0;
int Heap::calls = 0;
int Heap::fail_at = 0;

namespace {

// Counts the call before deciding, so a test that sets fail_at to calls + 1 makes the very next
// allocation fail. Frees never pass through here and do not shift the numbering.
bool should_fail() {
  ++Heap::calls;
  return Heap::fail_at > 0 && Heap::calls >= Heap::fail_at;
}
size_t heap_alloc(MemBlock *b, size_t n) {
  if (should_fail()) return 0;
  *b = std::malloc(n == 0 ? 1 : n);
  if (*b == nullptr) return 0;
  ++Heap::live;
  return n;
}
int heap_free(MemBlock *b) {
  // Clearing the handle below means a second free through it leaves the count unchanged.
  if (*b != nullptr) --Heap::live;
  std::free(*b);
  *b = nullptr;
  return 0;
}
size_t heap_realloc(MemBlock *b, size_t n) {
  if (should_fail()) return 0;
  void *p = std::realloc(*b, n == 0 ? 1 : n);
  // On failure the old block stays valid and in the caller's handle, still counted as live.
  if (p == nullptr) return 0;
  *b = p;
  return n;
}
void *heap_lock(MemBlock *b) { return *b; }
int heap_unlock(MemBlock *) { return 0; }

}  // namespace

const MemCallbacks *Heap::ops() {
  static const MemCallbacks table{heap_alloc, heap_free, heap_realloc, heap_lock, heap_unlock};
  return &table;
}

AnalysisSettings ocr_settings() {
  AnalysisSettings s{};
  s.asian_path = 0;
  s.reduction = 4;
  s.max_char_size = 256;
  s.min_pixels = 0;
  s.enclosed_limit = 32;
  s.spare2 = 8;
  // Lines taller than this get dropped: a test lowers it to 20 and its 30-row line disappears.
  s.max_line_height = 324;
  s.detect_orientation = 0;
  s.whole_band_lines = 0;
  s.picture_limit = 3;
  s.picture_gap = 32;
  s.long_extent = 128;
  s.ordering = 1;
  s.orientation = 0;
  s.other_script_path = 0;
  s.analysis_route = 0;
  return s;
}

AnalysisSettings zoning_settings() {
  AnalysisSettings s = ocr_settings();
  s.picture_limit = 12;
  s.analysis_route = 1;
  return s;
}

std::vector<int> zone_codes() {
  std::vector<int> out;
  for (const auto &r : ErrorLog::reports()) {
    // Element 0 of a report is the module and element 2 the code.
    if (std::get<0>(r) == MOD_ZONES) out.push_back(std::get<2>(r));
  }
  return out;
}

TextPage text_page(const std::string &font, int pixel_size, const std::vector<std::string> &lines, int width,
                   int height, int left, int first_baseline, int spacing, int slope) {
  TextPage page;
  page.image = BilevelImage(width, height);
  quillora_test::TextRenderer r(quillora_test::font_file(font), pixel_size);
  // A font failure marks the test failed but still returns a blank page whose line list is empty.
  if (!r.ok()) {
    ADD_FAILURE() << r.error();
    return page;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const int baseline = first_baseline + static_cast<int>(i) * spacing;
    std::vector<quillora_test::GlyphInk> ink;
    int pen = left;
    for (char32_t cp : quillora_test::TextRenderer::code_points(lines[i])) {
      std::string one;
      // Re-encodes the code point as UTF-8 because draw takes a string: 0xE9 becomes the bytes
      // 0xC3 0xA9.
      if (cp < 0x80) {
        one = std::string(1, static_cast<char>(cp));
      } else if (cp < 0x800) {
        one += static_cast<char>(0xC0 | (cp >> 6));
        one += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        one += static_cast<char>(0xE0 | (cp >> 12));
        one += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        one += static_cast<char>(0x80 | (cp & 0x3F));
      }
      // Measured from the left margin, not the page edge: with slope 8, a character 256 pixels
      // past left sits 4 rows lower.
      const int drop = slope * (pen - left) / 512;
      pen = r.draw(page.image, pen, baseline + drop, one, &ink);
    }
    PixelBox box;
    for (const auto &g : ink) box.add(g.box);
    page.lines.push_back(box);
    page.glyphs.push_back(ink);
  }
  return page;
}

void LayoutTest::SetUp() {
  // Must precede the pool creation below, so those blocks are counted from zero.
  Heap::reset();
  ErrorLog::clear();
  engine_set_error_handler(ErrorLog::record);
  settings_ = ocr_settings();
  params_ = RunParamsView{};
  params_.resolution = 300;
  params_.pitch_kind = PITCH_AUTOMATIC;
  zones_ = pool_create(Heap::ops(), ZONE_STORE_GROWTH, sizeof(ZoneRecord));
  edges_ = pool_create(Heap::ops(), EDGE_STORE_GROWTH, sizeof(ZoneEdge));
  ASSERT_NE(zones_, nullptr);
  ASSERT_NE(edges_, nullptr);
}

// A derived fixture must destroy its own pools before calling this, or their blocks show up in the
// leak check.
void LayoutTest::TearDown() {
  Heap::fail_at = 0;
  if (zones_ != nullptr) pool_destroy(zones_);
  if (edges_ != nullptr) pool_destroy(edges_);
  if (check_leaks_) {
    EXPECT_EQ(Heap::live, 0) << "memory blocks left allocated";
  }
  engine_set_error_handler(nullptr);
}

// The context points at the fixture's settings and parameters, so changes a test makes later are
// seen without calling this again.
const AnalysisContext *LayoutTest::context() {
  context_.ops = Heap::ops();
  context_.params = reinterpret_cast<RecognitionParams *>(&params_);
  context_.settings = &settings_;
  return &context_;
}

int LayoutTest::rect_zone(int left, int right, int top, int bottom, int kind) {
  int16_t index = -1;
  EXPECT_EQ(zone_create(zones_, kind, 0, &index), 0);
  EXPECT_EQ(zone_add_edge(zones_, edges_, index, top, left, right), 0);
  // The bottom edge runs right to left, opposite to the top one, so the two together go round the
  // rectangle.
  EXPECT_EQ(zone_add_edge(zones_, edges_, index, bottom, right, left), 0);
  EXPECT_EQ(zone_normalize_outline(Heap::ops(), zone(index), edges_), 0);
  return index;
}

std::vector<int> pool_indexes(const RecordPool *pool) {
  std::vector<int> out;
  if (pool == nullptr) return out;
  for (int i = pool_first(pool); i >= 0; i = pool_next(pool, i)) out.push_back(i);
  return out;
}

std::vector<int> line_chain(const RecordPool *lines, int first) {
  std::vector<int> out;
  // The size cap ends the walk if a faulty chain loops back on itself.
  for (int l = first; l >= 0 && out.size() < 10000;) {
    out.push_back(l);
    l = static_cast<const TextLine *>(pool_record(lines, l))->next_line;
  }
  return out;
}

std::vector<int> member_chain(const RecordPool *components, int first) {
  std::vector<int> out;
  for (int m = first; m >= 0 && out.size() < 40000;) {
    out.push_back(m);
    m = static_cast<const AreaComponent *>(pool_record(components, m))->next_member;
  }
  return out;
}

void clear_record(TextLine *line) {
  // The pool links are saved across the reset because zeroed links would break the pool's own
  // walk. The other indexes need -1 since 0 is a valid record.
  const int16_t prev = line->prev, next = line->next;
  *line = TextLine{};
  line->prev = prev;
  line->next = next;
  line->block = line->first_member = line->last_member = line->prev_line = line->next_line = -1;
}

void clear_record(LayoutComponent *block) {
  const int16_t prev = block->prev, next = block->next;
  *block = LayoutComponent{};
  block->prev = prev;
  block->next = next;
  block->first_member = block->last_member = block->parent = block->next_sibling = -1;
}

// Right and bottom are exclusive. A negative pixel count means a solid box: 20 wide and 30 high
// gives 600 pixels, 30 runs and a perimeter of 160. Answers -1 when the pool yields no record.
int add_component(RecordPool *components, int left, int right, int top, int bottom, int pixels, int component_class) {
  const int i = pool_take(components, POOL_APPEND);
  if (i < 0) return -1;
  auto *c = static_cast<AreaComponent *>(pool_record(components, i));
  const int16_t prev = c->prev, next = c->next;
  *c = AreaComponent{};
  c->prev = prev;
  c->next = next;
  c->left = static_cast<int16_t>(left);
  c->right = static_cast<int16_t>(right);
  c->top = static_cast<int16_t>(top);
  c->bottom = static_cast<int16_t>(bottom);
  c->run_count = static_cast<int16_t>(bottom - top);
  c->split_count = 1;
  c->pixel_count = pixels >= 0 ? pixels : (right - left) * (bottom - top);
  c->perimeter = 2 * (right - left) + 4 * (bottom - top);
  c->component_class = static_cast<uint8_t>(component_class);
  c->first_run = -1;
  c->attached_to = -1;
  c->owner = -1;
  c->next_member = -1;
  return i;
}

}  // namespace layout_test
