/*
 * shape_base.cpp: the session's store of shapes.
 *
 *   Settings:     shape_settings_source_install, shape_settings_get, shape_setting,
 *                 shape_setting_put, shape_setting_allowed
 *   Life:         shapebase_create, shapebase_destroy, shapebase_begin_page, shapebase_end_page,
 *                 shapebase_page_open, shapebase_page_close, shapebase_set_current,
 *                 shapebase_current, shapebase_pages
 *   Exports:      allblock, allbunlo, shape_tree_current
 *   Current base: shape_get, shapebase_lock_all, shapebase_unlock_all, shapebase_count,
 *                 shape_index_at, shape_bitmap
 *   Given base:   shape_get_codes, shape_set_scale, shape_get_confidence, shape_alt_count,
 *                 shape_alt_get
 *   Pages:        page_create, page_free, shapebase_page_clear, page_live_count,
 *                 page_high_water, page_capacity, page_next_record, page_settings,
 *                 page_settings_copy, page_setting_change, shape_record_add, shape_record_size,
 *                 shape_record_set_apart, shape_record_apart, shape_image_readable, shape_records_near,
 *                 shape_record_lock, shape_record_unlock,
 *                 shape_image_get,
 *                 shape_image_release, shape_result_set, shape_result_store, shape_result_get,
 *                 shape_entry_set, shape_head_to_candidates, shape_head_store
 *   Directory:    directory_pages, directory_count, directory_grow, directory_find_or_add,
 *                 directory_entry, directory_use_pages
 *   Trials:       shapebase_open_trial, shapebase_close_trial
 *
 * Blocks are reached through the scoped references of shape_blocks.h.
 */
#include "engine/recognition/shape_base.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/exports.h"
#include "engine/interface/recognition_params.h"
#include "engine/postproc/pp_services.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/shape_blocks.h"

namespace {

/* ---- process-wide state ---- */

ShapeBase *g_current = nullptr;
// Holds addresses inside the locked tree blocks of one page. allblock fills it and notes the owner
// in pages and page; tree_forget clears it before those blocks are unlocked or freed, so no
// address outlives its lock.
ShapeTree g_tree{};
// While this is null, shape_settings_get uses shape_settings_defaults.
ShapeSettingsSource g_source = nullptr;

// Answers -1 so that a caller can report and leave in one statement; functions that return a
// pointer call it and then return nullptr themselves.
int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

// Checks the index only. Whether the slot has a table is for the caller to test, since page_create
// needs an empty slot and page_free a filled one.
bool page_ok(const ShapeTableSlot *pages, int i) { return pages != nullptr && i >= 0 && i < SHAPE_PAGES; }

using BlockRef = ShapeBlockRef;
using PageRef = ShapePageRef;

// The record entries follow the page header in the same block, so that block must be sized for the
// header plus one entry per unit of capacity.
ShapeRecordEntry *record_entries(ShapePageHeader *h) { return reinterpret_cast<ShapeRecordEntry *>(h + 1); }
const ShapeRecordEntry *record_entries(const ShapePageHeader *h) {
  return reinterpret_cast<const ShapeRecordEntry *>(h + 1);
}

/* ---- settings ---- */

struct KeyRule {
  int16_t fallback;
  // Both ends are allowed values; they are not looked at when odd_steps is set.
  int lo, hi;
  bool odd_steps;  // 1, 3, 5 or 9
};

// Keys 1 .. 20; key 3 has no field.
constexpr KeyRule kRules[SHAPE_SETTINGS_KEYS + 1] = {
    {0, 0, 0, false},           // 0
    {26102, -32768, 32767, false},  // 1
    {1, 0, 2, false},           // 2
    {0, 0, 0, false},           // 3
    {600, -32768, 32767, false},    // 4 page capacity
    {500, -32768, 32767, false},    // 5
    {2000, -32768, 32767, false},   // 6 page value
    {6000, -32768, 32767, false},   // 7 tree capacity
    {70, 0, 100, false},        // 8
    {1, 1, 3, false},           // 9
    {0, 0, 1, false},           // 10
    {1, 0, 1, false},           // 11
    {1, 1, 3, false},           // 12
    {1, 0, 4, false},           // 13
    {21, -32768, 32767, false},     // 14
    {9, 0, 0, true},            // 15
    {1, 1, 3, false},           // 16
    {1, 0, 3, false},           // 17
    {21, -32768, 32767, false},     // 18
    {3, 0, 0, true},            // 19
    {1, 1, 2, false},           // 20
};

// The values array leaves no gap for key 3, so the keys after it move down: key 2 is at index 1,
// key 4 at 2 and key 20 at 18. The answer -1 marks a key without a field.
int key_index(int key) {
  if (key == 1) return 0;
  if (key == 2) return 1;
  if (key >= 4 && key <= SHAPE_SETTINGS_KEYS) return key - 2;
  return -1;
}

/* ---- directory ---- */

struct DirectoryHeader {
  // Entries the block has room for; directory_grow raises it after the block itself has grown.
  uint16_t capacity;
  // Pages in use, counted from page 0. directory_entry refuses an entry whose page is not below
  // it, and shapebase_page_close unlocks just this many pages.
  uint16_t pages;
  uint16_t count;
};
// A shape's number is the position of its entry in this array. Entries are only appended, so a
// number holds until shapebase_page_open sets the count back to 0.
struct DirectoryEntry {
  uint16_t page;
  uint16_t record;
  uint16_t zero;
};
// directory_bytes and directory_entries rely on both sizes: the entries begin 6 bytes into the
// block, and a capacity of 10 needs 6 + 10 * 6 = 66 bytes.
static_assert(sizeof(DirectoryHeader) == 6 && sizeof(DirectoryEntry) == 6, "directory layout");

size_t directory_bytes(int capacity) {
  return sizeof(DirectoryHeader) + static_cast<size_t>(capacity) * sizeof(DirectoryEntry);
}

DirectoryEntry *directory_entries(DirectoryHeader *d) { return reinterpret_cast<DirectoryEntry *>(d + 1); }

// Slot 0 of the base is the directory and the pages start at slot 1. The directory's table is
// opened in shapebase_create and stays open, so its address can be used directly.
BlockTable *directory_table(ShapeBase *base) { return base != nullptr ? base->slots[0].address : nullptr; }

/* ---- how often the page's delivered shapes were seen ---- */

// Per page slot, one byte per record: 0 for a record the page's reading did not make (loaded,
// taught, kept apart), else how many delivered characters took the shape, at most 255.
std::unordered_map<const ShapeTableSlot *, std::vector<uint8_t>> g_seen;

// The counts are keyed by the slot's address, which a later page in the same slot shares. They
// must go whenever a page is created, freed or cleared, or the new shapes would inherit old
// counts.
void seen_forget(const ShapeTableSlot *pages, int i) { g_seen.erase(pages + i); }

/* ---- the current tree ---- */

void tree_forget(const ShapeTableSlot *pages, int i) {
  // Clears the current tree only if it belongs to this page; another page's tree stays current.
  if (g_tree.pages == pages && g_tree.page == i) g_tree = ShapeTree{};
}

void tree_forget_base(ShapeBase *base) {
  for (int i = 0; i < SHAPE_PAGES; ++i) tree_forget(shapebase_pages(base), i);
}

/* ---- pages ---- */

void tree_reset(ShapeTreeHeader *h, int capacity) {
  *h = ShapeTreeHeader{0, 0, 1, 0, 1, static_cast<uint16_t>(capacity)};
}

// The header and the eight arrays of a new tree (the arrays cleared).
int tree_blocks_create(BlockTable *t, int capacity) {
  // The header and arrays are not undone here on failure: page_create destroys the whole table.
  if (blocktable_alloc(t, PAGE_SLOT_TREE_HEADER, sizeof(ShapeTreeHeader)) != 0) return -1;
  {
    BlockRef h(t, PAGE_SLOT_TREE_HEADER);
    if (!h) return -1;
    tree_reset(h.as<ShapeTreeHeader>(), capacity);
  }
  for (int s = PAGE_SLOT_TREE_KIND; s <= PAGE_SLOT_TREE_REFS; ++s) {
    // Slots up to PAGE_SLOT_TREE_COLUMN hold one byte a node, the later ones 16 bits. With a
    // capacity of 6000 the kind, row and column arrays take 6000 bytes each and the other five
    // 12000 each. shapebase_page_clear reads the capacity back from the size of the kind array.
    const uint32_t bytes = static_cast<uint32_t>(capacity) * (s <= PAGE_SLOT_TREE_COLUMN ? 1u : 2u);
    if (blocktable_alloc(t, s, bytes) != 0) return -1;
    BlockRef a(t, s);
    if (!a) return -1;
    std::memset(a.as<void>(), 0, bytes);
  }
  return 0;
}

// Empties a page's book of records. The value is passed in because the memset wipes the old one;
// the block must already have room for `capacity` entries.
void page_header_reset(ShapePageHeader *h, int capacity, uint32_t value) {
  std::memset(h, 0, sizeof *h + static_cast<size_t>(capacity) * sizeof(ShapeRecordEntry));
  h->capacity = static_cast<uint16_t>(capacity);
  h->free_head = -1;
  h->value = value;
  ShapeRecordEntry *e = record_entries(h);
  // The memset left 0 here, which would name record 0 as the next free one; -1 means no successor.
  for (int r = 0; r < capacity; ++r) e[r].next_free = -1;
}

/* ---- records ---- */

int record_slot(int r) { return PAGE_SLOT_RECORDS + r; }

// The shape of directory entry e of a base: its page and record, or -1 after 685.
int entry_place(ShapeBase *base, int e, int *page, int *r) {
  if (directory_entry(base, e, page, r) != 0) return fail(685);
  return 0;
}

// Tests only that the table has a slot for the number. The record itself may still be free.
bool record_in_page(BlockTable *t, int r) { return r >= 0 && record_slot(r) < blocktable_count(t); }

// Copies the full fixed length, not up to a terminating zero, so both sides must hold
// CAND_USED_CODE_WORDS codes.
void copy_codes(uint16_t *to, const uint16_t *from) {
  std::memcpy(to, from, CAND_USED_CODE_WORDS * sizeof(uint16_t));
}

}  // namespace

extern "C" {

/* ---- settings ---- */

void shape_settings_source_install(ShapeSettingsSource source) { g_source = source; }

int shape_setting_allowed(int key, int value) {
  // This test also keeps the key inside kRules, so it must come before the look-up.
  if (key_index(key) < 0) return 0;
  const KeyRule &k = kRules[key];
  // For keys 15 and 19 the value 9 is allowed but 7 is not, which a range could not express.
  if (k.odd_steps) return value == 1 || value == 3 || value == 5 || value == 9;
  return value >= k.lo && value <= k.hi;
}

// Answers 0 for a null record or a key without a field. Since 0 is also a valid value of some
// keys, a caller cannot tell the two apart.
int shape_setting(const ShapePageSettings *s, int key) {
  const int k = key_index(key);
  return s != nullptr && k >= 0 ? s->values[k] : 0;
}

// Skips a key without a field and does not check the range; shape_settings_get asks
// shape_setting_allowed before it puts a value from the source.
void shape_setting_put(ShapePageSettings *s, int key, int value) {
  const int k = key_index(key);
  if (s != nullptr && k >= 0) s->values[k] = static_cast<int16_t>(value);
}

// Starts from the fallbacks of kRules and lets the source's pairs replace them. *out is written
// only when the whole list was accepted, so a failure leaves the caller's record as it was.
int shape_settings_get(ShapePageSettings *out) {
  if (out == nullptr) return -1;
  ShapePageSettings s;
  std::memset(&s, 0, sizeof s);
  s.created = static_cast<int32_t>(std::time(nullptr));
  // Passes over key 3 as well, which shape_setting_put ignores.
  for (int key = 1; key <= SHAPE_SETTINGS_KEYS; ++key) shape_setting_put(&s, key, kRules[key].fallback);
  // The list maker fills at most 16 ints; the room for 21 pairs keeps the reader inside it.
  int list[2 * SHAPE_SETTINGS_PAIRS] = {};
  const ShapeSettingsSource source = g_source != nullptr ? g_source : shape_settings_defaults;
  if (source(nullptr, list) != 0) return -1;
  for (int p = 0; p < SHAPE_SETTINGS_PAIRS; ++p) {
    const int key = list[2 * p], value = list[2 * p + 1];
    // Key 0 ends the list. The array starts zeroed, so a source that writes fewer pairs needs no
    // end mark of its own.
    if (key == 0) break;
    if (key_index(key) < 0) continue;  // key 3, keys above 20
    // One value out of its range rejects the whole list, and page_create then makes no page.
    if (!shape_setting_allowed(key, value)) return -1;
    shape_setting_put(&s, key, value);
  }
  *out = s;
  return 0;
}

/* ---- pages ---- */

int page_create(ShapeTableSlot *pages, int i) {
  // A slot that already has a table is refused, because overwriting its handle would lose the old
  // page.
  if (!page_ok(pages, i) || pages[i].table != nullptr) return fail(597);
  seen_forget(pages, i);
  ShapePageSettings settings;
  if (shape_settings_get(&settings) != 0) return fail(17);
  const int capacity = shape_setting(&settings, SHAPE_KEY_CAPACITY);
  const int tree_capacity = shape_setting(&settings, SHAPE_KEY_TREE_CAPACITY);
  // Record numbers and tree nodes are 16-bit; node 0 is never used.
  if (capacity < 1 || capacity > SHAPE_PAGE_MAX_CAPACITY || tree_capacity < 2) return fail(17);

  MemBlock handle = nullptr;
  // One slot per record plus the fixed slots for settings, header and tree. page_capacity gets the
  // capacity back by subtracting the same SHAPE_PAGE_EXTRA_SLOTS.
  if (blocktable_create(&handle, capacity + SHAPE_PAGE_EXTRA_SLOTS) != 0) return fail(597);
  BlockTable *t = blocktable_open(&handle);
  if (t == nullptr) {
    blocktable_destroy(&handle);
    return fail(605);
  }
  // From here on every failure destroys the new table with all its blocks. pages[i] is not written
  // before the end, so the slot stays empty and page_create can be tried again.
  auto undo = [&](int code) {
    blocktable_destroy(&handle);
    return fail(code);
  };
  if (blocktable_alloc(t, PAGE_SLOT_SETTINGS, sizeof(ShapePageSettings)) != 0) return undo(629);
  {
    BlockRef s(t, PAGE_SLOT_SETTINGS);
    if (!s) return undo(629);
    *s.as<ShapePageSettings>() = settings;
  }
  if (tree_blocks_create(t, tree_capacity) != 0) return undo(665);
  const uint32_t header_bytes =
      static_cast<uint32_t>(sizeof(ShapePageHeader) + static_cast<size_t>(capacity) * sizeof(ShapeRecordEntry));
  if (blocktable_alloc(t, PAGE_SLOT_HEADER, header_bytes) != 0) return undo(645);
  {
    BlockRef h(t, PAGE_SLOT_HEADER);
    if (!h) return undo(645);
    page_header_reset(h.as<ShapePageHeader>(), capacity,
                      static_cast<uint32_t>(shape_setting(&settings, SHAPE_KEY_PAGE_VALUE)));
  }
  // The page is handed over closed: its slot has a table but no address until allblock opens it.
  if (blocktable_close(&handle) != 0) return undo(609);
  pages[i].table = handle;
  pages[i].address = nullptr;
  return 0;
}

int page_free(ShapeTableSlot *pages, int i) {
  if (!page_ok(pages, i) || pages[i].table == nullptr) return fail(617);
  // Must precede the freeing, since the current tree may point into this page's blocks.
  tree_forget(pages, i);
  seen_forget(pages, i);
  // A page still open is closed before its table is destroyed; one that allbunlo closed has no
  // address and skips this.
  if (pages[i].address != nullptr) blocktable_close(&pages[i].table);
  pages[i].address = nullptr;
  if (blocktable_destroy(&pages[i].table) != 0) return fail(617);
  return 0;
}

// Empties a page in place: records, seen counts and tree go, while the table, its capacity, the
// settings block and the header's value stay.
int shapebase_page_clear(ShapeTableSlot *pages, int i) {
  PageRef page(pages, i);
  if (!page) return fail(657);
  seen_forget(pages, i);
  BlockTable *t = page.table();
  // Every record block goes, whatever the page header says: after a damaged file was read the
  // header and the blocks may disagree.
  for (int s = PAGE_SLOT_RECORDS; s < blocktable_count(t); ++s) {
    BlockSlot *slot = blocktable_slot(t, s);
    if (slot->state == BLOCK_LOCKED) blocktable_unlock(t, s);
    // The state is read again after the unlock above, so a block released there is freed in the
    // same turn.
    if (slot->state == BLOCK_UNLOCKED && blocktable_free(t, s) != 0) return fail(657);
  }
  // Taken from the number of slots and not from the header, which may be the damaged part.
  const int capacity = blocktable_count(t) - SHAPE_PAGE_EXTRA_SLOTS;
  {
    BlockRef h(t, PAGE_SLOT_HEADER);
    if (!h) return fail(657);
    ShapePageHeader *header = h.as<ShapePageHeader>();
    // The old value is read as an argument before the function clears the header, so it survives
    // the reset.
    page_header_reset(header, capacity, header->value);
  }
  BlockRef th(t, PAGE_SLOT_TREE_HEADER);
  if (!th) return fail(673);
  // The kind array has one byte a node, so its size in bytes is the tree's capacity.
  const int tree_capacity = static_cast<int>(blocktable_size(t, PAGE_SLOT_TREE_KIND));
  tree_reset(th.as<ShapeTreeHeader>(), tree_capacity);
  for (int s = PAGE_SLOT_TREE_KIND; s <= PAGE_SLOT_TREE_REFS; ++s) {
    BlockRef a(t, s);
    if (!a) return fail(673);
    std::memset(a.as<void>(), 0, blocktable_size(t, s));
  }
  return 0;
}

int page_live_count(ShapeTableSlot *pages, int i) {
  PageRef page(pages, i);
  if (!page) return -1;
  BlockRef h(page.table(), PAGE_SLOT_HEADER);
  return h ? h.as<ShapePageHeader>()->live : -1;
}

// One more than the highest record number handed out since the page was last emptied. Numbers
// below it can be free again, so a loop up to it must pass over empty records. Answers -1 when the
// page or its header cannot be reached.
int page_high_water(ShapeTableSlot *pages, int i) {
  PageRef page(pages, i);
  if (!page) return -1;
  BlockRef h(page.table(), PAGE_SLOT_HEADER);
  return h ? h.as<ShapePageHeader>()->high_water : -1;
}

int page_capacity(ShapeTableSlot *pages, int i) {
  PageRef page(pages, i);
  if (!page) return -1;
  return blocktable_count(page.table()) - SHAPE_PAGE_EXTRA_SLOTS;
}

// Foretells the number shape_record_add will take, without taking it. With 5 live records and a
// high water of 5 there is no hole, so the answer is 5; with 4 live it is the head of the free
// list. Answers -1 when the page is full or the list's head is not a number below the high water.
int page_next_record(ShapeTableSlot *pages, int i) {
  PageRef page(pages, i);
  if (!page) return -1;
  BlockRef hr(page.table(), PAGE_SLOT_HEADER);
  if (!hr) return -1;
  const ShapePageHeader *h = hr.as<ShapePageHeader>();
  if (h->live >= h->high_water) return h->high_water < h->capacity ? h->high_water : -1;
  return h->free_head >= 0 && h->free_head < h->high_water ? h->free_head : -1;
}

// Needs a page that is already open and answers null otherwise. The settings block is left locked,
// since the pointer leads into it; page_settings_copy leaves the caller no lock to give back.
ShapePageSettings *page_settings(ShapeTableSlot *pages, int i) {
  if (!page_ok(pages, i) || pages[i].address == nullptr) return nullptr;
  return static_cast<ShapePageSettings *>(blocktable_lock(pages[i].address, PAGE_SLOT_SETTINGS));
}

int page_settings_copy(ShapeTableSlot *pages, int i, ShapePageSettings *out) {
  PageRef page(pages, i);
  if (!page || out == nullptr) return -1;
  BlockRef s(page.table(), PAGE_SLOT_SETTINGS);
  if (!s) return -1;
  *out = *s.as<ShapePageSettings>();
  return 0;
}

// Changes the settings of this one page; the source that new pages read from is not touched. A key
// without a field changes nothing and still answers 0.
int page_setting_change(ShapeTableSlot *pages, int i, int key, int value) {
  PageRef page(pages, i);
  if (!page) return -1;
  BlockRef s(page.table(), PAGE_SLOT_SETTINGS);
  if (!s) return -1;
  shape_setting_put(s.as<ShapePageSettings>(), key, value);
  return 0;
}

// Stores an image as a new record without a reading. Everything that can fail comes before the
// header is changed, so a refused image leaves the counts and the free list as they were.
int shape_record_add(ShapeTableSlot *pages, int i, const uint32_t *image, const ShapeGeometry *g, int *r) {
  // At least 5 rows, because four of them are spare and the stored height is rows - 4. The length
  // limit keeps head plus image within the 16-bit size of the record's entry.
  if (image == nullptr || g == nullptr || r == nullptr || g->rows < 5 || g->width < 1 || g->length < 1 ||
      g->length > 0xFFFF - SHAPE_HEAD_BYTES)
    return fail(449);
  PageRef page(pages, i);
  if (!page) return fail(449);
  BlockTable *t = page.table();
  BlockRef hr(t, PAGE_SLOT_HEADER);
  if (!hr) return fail(449);
  ShapePageHeader *h = hr.as<ShapePageHeader>();
  ShapeRecordEntry *entries = record_entries(h);
  int n;
  // As many live records as the high water means there are no holes, so a fresh number is taken;
  // otherwise the free list must supply one.
  if (h->live >= h->high_water) {
    if (h->high_water >= h->capacity) return fail(449);
    n = h->high_water;
  } else {
    n = h->free_head;
    // A free entry has size 0. A list head that is out of range or still in use means the list is
    // broken, and the record is refused before a live one is overwritten.
    if (n < 0 || n >= h->high_water || entries[n].size != 0) return fail(449);
  }
  if (!record_in_page(t, n)) return fail(449);
  const uint32_t size = static_cast<uint32_t>(g->length) + SHAPE_HEAD_BYTES;
  if (blocktable_alloc(t, record_slot(n), size) != 0) {
    engine_error(MOD_SHAPES, SEV_ERROR, 601);
    return fail(449);
  }
  auto *rec = static_cast<ShapeRecord *>(blocktable_lock(t, record_slot(n)));
  if (rec == nullptr) {
    // No entry names the block yet, so it is given back here or its number could not be allocated
    // again.
    blocktable_free(t, record_slot(n));
    return fail(453);
  }
  std::memset(&rec->head, 0, sizeof rec->head);
  // In this state shape_result_set accepts whatever reading comes first, whatever its score.
  rec->head.klass = SHAPE_STATE_NEW;
  // An image of 24 rows is stored with height 20. Readers add the 4 again (shape_image_get,
  // shape_records_near).
  rec->head.height = static_cast<uint16_t>(g->rows - 4);
  rec->head.width = static_cast<uint16_t>(g->width);
  rec->head.image_length = static_cast<uint16_t>(g->length);
  rec->head.scale_shift = static_cast<uint8_t>(g->halvings);
  // The density is kept in b428; shape_image_get returns it from there, and shape_head_store
  // carries it over when a reading is replaced.
  rec->head.b428 = static_cast<uint8_t>(g->density);
  // The image lies directly behind the record's head in the same block, so one lock covers both.
  std::memcpy(rec + 1, image, static_cast<size_t>(g->length));
  blocktable_unlock(t, record_slot(n));

  if (n == h->high_water) {
    ++h->high_water;
  } else {
    // Takes the number off the free list; this has to happen before next_free is overwritten
    // below.
    h->free_head = entries[n].next_free;
  }
  entries[n].size = static_cast<uint16_t>(size);
  entries[n].next_free = -1;
  ++h->live;
  h->total += size;
  *r = n;
  return 0;
}

// Size of head and image together in bytes; 0 when the page or the number is out of reach.
int shape_record_size(ShapeTableSlot *pages, int i, int r) {
  PageRef page(pages, i);
  if (!page || !record_in_page(page.table(), r)) return 0;
  return static_cast<int>(blocktable_size(page.table(), record_slot(r)));
}

// Marks a live record as kept apart, so that shape_records_near does not offer it for comparison.
// The mark goes into next_free, which a live record does not need.
int shape_record_set_apart(ShapeTableSlot *pages, int i, int r) {
  PageRef page(pages, i);
  if (!page || !record_in_page(page.table(), r)) return -1;
  BlockRef hr(page.table(), PAGE_SLOT_HEADER);
  if (!hr) return -1;
  ShapePageHeader *h = hr.as<ShapePageHeader>();
  // A free entry must not be marked: its next_free is a link of the free list, and overwriting it
  // would cut the list.
  if (r >= h->high_water || record_entries(h)[r].size == 0) return -1;
  record_entries(h)[r].next_free = SHAPE_RECORD_APART;
  return 0;
}

// Starts the count of a record the page's reading made, at 1. Records skipped by the resize get 0:
// with an empty list and r = 7 the list grows to 8 bytes, and 0 to 6 stay marked as not made by
// the reading.
void shape_seen_start(ShapeTableSlot *pages, int i, int r) {
  if (pages == nullptr || i < 0 || i >= SHAPE_PAGES || r < 0) return;
  std::vector<uint8_t> &v = g_seen[pages + i];
  if (v.size() <= static_cast<size_t>(r)) v.resize(static_cast<size_t>(r) + 1, 0);
  v[static_cast<size_t>(r)] = 1;
}

void shape_seen_again(ShapeTableSlot *pages, int i, int r) {
  if (pages == nullptr || r < 0) return;
  const auto it = g_seen.find(pages + i);
  if (it == g_seen.end() || static_cast<size_t>(r) >= it->second.size()) return;
  uint8_t &n = it->second[static_cast<size_t>(r)];
  // A count of 0 stays 0, since such a record was not started by shape_seen_start. The stop at 255
  // keeps the byte from wrapping round to 0, which would change its meaning.
  if (n != 0 && n < 255) ++n;
}

// Answers 0 both for a record the reading did not make and for one that has no count at all.
int shape_seen(ShapeTableSlot *pages, int i, int r) {
  if (pages == nullptr || r < 0) return 0;
  const auto it = g_seen.find(pages + i);
  if (it == g_seen.end() || static_cast<size_t>(r) >= it->second.size()) return 0;
  return it->second[static_cast<size_t>(r)];
}

int shape_record_apart(ShapeTableSlot *pages, int i, int r) {
  PageRef page(pages, i);
  if (!page || !record_in_page(page.table(), r)) return 0;
  BlockRef hr(page.table(), PAGE_SLOT_HEADER);
  if (!hr) return 0;
  ShapePageHeader *h = hr.as<ShapePageHeader>();
  if (r >= h->high_water) return 0;
  const ShapeRecordEntry &e = record_entries(h)[r];
  // Both tests are needed, as next_free of a free entry is a list link and not a mark.
  return e.size != 0 && e.next_free == SHAPE_RECORD_APART ? 1 : 0;
}

// Tells whether an image's stated size can be read within its stored length. Width 33 takes 2
// words a row, so 24 rows make 48 words, and the length must be at least 48 * 8 = 384 bytes: two
// planes of 32-bit words. `rows` counts the spare rows too.
int shape_image_readable(int rows, int width, long length) {
  if (rows < 1 || width < 1) return 0;
  const long plane_words = static_cast<long>(rows) * ((width + 31) / 32);
  return plane_words <= SHAPE_MAX_IMAGE_WORDS && length >= plane_words * 8 ? 1 : 0;
}

// Lists the records whose size is close enough to be worth comparing with an image; a negative
// `within` turns the size test off. out must have room for every record below the high water. On
// failure *n is 0.
int shape_records_near(ShapeTableSlot *pages, int i, int rows, int width, int halvings, int within, int *out,
                       int *n) {
  if (out == nullptr || n == nullptr) return -1;
  *n = 0;
  PageRef page(pages, i);
  if (!page) return -1;
  BlockTable *t = page.table();
  BlockRef hr(t, PAGE_SLOT_HEADER);
  if (!hr) return -1;
  const ShapePageHeader *h = hr.as<ShapePageHeader>();
  const ShapeRecordEntry *entries = record_entries(h);
  // Bounded by the table's slots as well, so a header with too large a high water cannot lead past
  // the table.
  const int high = std::min<int>(h->high_water, blocktable_count(t) - PAGE_SLOT_RECORDS);
  int listed = 0;
  for (int r = 0; r < high; ++r) {
    const BlockSlot *s = blocktable_slot(t, record_slot(r));
    // A free record number, or a shape kept apart.
    if (s->state == BLOCK_FREE || s->size == 0) continue;
    if (entries[r].size != 0 && entries[r].next_free == SHAPE_RECORD_APART) continue;
    if (within >= 0) {
      // Noted so that the block is left as it was found: unlocking a record that a caller already
      // held would take that lock away.
      const bool was_locked = s->state == BLOCK_LOCKED;
      const auto *rec = static_cast<const ShapeRecord *>(blocktable_lock(t, record_slot(r)));
      // A record that cannot be locked is listed and not dropped, so the caller still meets it.
      if (rec == nullptr) {
        out[listed++] = r;
        continue;
      }
      const int rr = rec->head.height + 4, rw = rec->head.width, rh = rec->head.scale_shift;
      const bool readable = shape_image_readable(rr, rw, rec->head.image_length) != 0;
      if (!was_locked) blocktable_unlock(t, record_slot(r));
      // With within 2 and an image of 24 rows by 18 columns, a record of 25 by 20 stays and one of
      // 25 by 21 goes. The halvings must be equal. A record with an unreadable size is not judged
      // by it and is listed.
      if (readable && (std::abs(rr - rows) > within || std::abs(rw - width) > within || rh != halvings)) continue;
    }
    out[listed++] = r;
  }
  *n = listed;
  return 0;
}

// The caller must give the lock back with shape_record_unlock; the address is good only until
// then.
ShapeRecord *shape_record_lock(ShapeTableSlot *pages, int i, int r) {
  PageRef page(pages, i);
  if (!page || !record_in_page(page.table(), r)) return nullptr;
  return static_cast<ShapeRecord *>(blocktable_lock(page.table(), record_slot(r)));
}

int shape_record_unlock(ShapeTableSlot *pages, int i, int r) {
  PageRef page(pages, i);
  if (!page || !record_in_page(page.table(), r)) return -1;
  return blocktable_unlock(page.table(), record_slot(r));
}

// The image pointer leads into the locked record, so it holds until shape_image_release. The rows
// returned include the four spare ones.
const uint32_t *shape_image_get(ShapeTableSlot *pages, int i, int r, ShapeGeometry *g) {
  ShapeRecord *rec = shape_record_lock(pages, i, r);
  if (rec == nullptr) return nullptr;
  if (g != nullptr) {
    g->rows = rec->head.height + 4;
    g->width = rec->head.width;
    g->length = rec->head.image_length;
    g->halvings = rec->head.scale_shift;
    g->density = rec->head.b428;
  }
  return reinterpret_cast<const uint32_t *>(rec + 1);
}

// Image and head share one block, so releasing the image is unlocking the record.
int shape_image_release(ShapeTableSlot *pages, int i, int r) { return shape_record_unlock(pages, i, r); }

// Packs a recognition into the small form a record keeps: strings one after another, each ended by
// 0, with score, margin and body height as bytes. shape_head_to_candidates unpacks it.
void shape_head_store(CandidateList *head, const CandidateRecord *c) {
  if (head == nullptr || c == nullptr) return;
  if (head->klass == SHAPE_STATE_RESULT) {
    // A stored result is replaced whole; the image's fields stay.
    const uint16_t height = head->height, width = head->width, length = head->image_length;
    const uint8_t shift = head->scale_shift, creator = head->b428;
    std::memset(head, 0, sizeof *head);
    head->height = height;
    head->width = width;
    head->image_length = length;
    head->scale_shift = shift;
    head->b428 = creator;
  }
  head->klass = SHAPE_STATE_RESULT;
  const int count = std::clamp<int>(c->count, 0, CAND_MAX_ALTERNATIVES);
  // A recognition without readings is stored as well, with score 255, so any later reading with a
  // lower score replaces it in shape_result_set.
  if (count == 0) {
    head->count = 0;
    std::memset(head->codes, 0, sizeof head->codes);
    head->score[0] = 255;
    return;
  }
  // The strings keep the order they stand in, which is the classifier's: a reading put first by
  // the dictionary's word choice moves only its string index. Each string is laid out beside its
  // own reading's score and values; a string that does not fit the used slots ends the list.
  int order[CAND_MAX_ALTERNATIVES];
  for (int k = 0; k < count; ++k) order[k] = k;
  // String indexes 5, 0, 3 give the order 1, 2, 0: the reading whose string starts at 0 comes
  // first.
  std::stable_sort(order, order + count, [c](int a, int b) { return c->string_index[a] < c->string_index[b]; });
  std::memset(head->codes, 0, sizeof head->codes);
  int at = 0, kept = 0;
  for (int i = 0; i < count; ++i) {
    const int k = order[i];
    const uint16_t *text = candidates_string(c, k);
    if (text == nullptr) break;
    int n = 0;
    while (text[n] != 0) ++n;
    // The extra 1 is the string's terminating zero, which must fit as well.
    if (at + n + 1 > CAND_USED_CODE_WORDS) break;
    std::copy(text, text + n, head->codes + at);
    at += n + 1;
    head->score[kept] = static_cast<uint8_t>(c->score[k]);
    // The margin is stored 128 higher, modulo 256: 10 becomes 138 and 0 becomes 128. Values from
    // -128 to 127 come back unchanged when 128 is subtracted on reading.
    head->score2[kept] = static_cast<uint8_t>(c->margin_a[k] - 128);
    head->third[kept] = static_cast<uint8_t>(c->body_height[k]);
    ++kept;
  }
  head->count = static_cast<uint8_t>(kept);
  // With no string kept the score must say 255, because the 0 of a cleared head would pass for the
  // best score.
  if (kept == 0) head->score[0] = 255;
  head->run_byte = static_cast<uint8_t>(c->run);
}

// The reverse of shape_head_store. The list does not store where strings begin, so the starts are
// found by walking over the zeros. margin_b was not stored and comes back as 0.
void shape_head_to_candidates(const CandidateList *head, CandidateRecord *c) {
  if (head == nullptr || c == nullptr) return;
  std::memset(c, 0, sizeof *c);
  const int count = std::min<int>(head->count, CAND_MAX_ALTERNATIVES);
  copy_codes(c->codes, head->codes);
  c->count = count;
  int at = 0;
  for (int k = 0; k < count; ++k) {
    // Codes r, n, 0, m, 0 give the indexes 0 and 3. The limit keeps the index inside the used
    // codes when a list counts more strings than it holds.
    c->string_index[k] = std::min(at, CAND_USED_CODE_WORDS - 1);
    c->score[k] = head->score[k];
    c->margin_a[k] = static_cast<int>(head->score2[k]) - 128;
    c->margin_b[k] = 0;
    c->body_height[k] = head->third[k];
    while (at < CAND_USED_CODE_WORDS && c->codes[at] != 0) ++at;
    if (at < CAND_USED_CODE_WORDS) ++at;
  }
  if (count == 0) c->score[0] = 255;
  c->run = head->run_byte;
}

// Keeps the better of two readings: a new record takes any, one with a result only a lower score.
// Against a stored 40 a 39 is taken and a 40 is not. It answers 0 in both cases, so the answer
// does not tell whether the reading was taken.
int shape_result_set(ShapeTableSlot *pages, int i, int r, const CandidateRecord *c) {
  if (c == nullptr) return -1;
  ShapeRecord *rec = shape_record_lock(pages, i, r);
  if (rec == nullptr) return -1;
  CandidateList *head = &rec->head;
  const int first = c->count > 0 ? c->score[0] : 255;
  const bool take = head->klass == SHAPE_STATE_NEW || (head->klass == SHAPE_STATE_RESULT && first < head->score[0]);
  if (take) shape_head_store(head, c);
  shape_record_unlock(pages, i, r);
  return 0;
}

// Replaces the stored reading without comparing scores, unlike shape_result_set.
int shape_result_store(ShapeTableSlot *pages, int i, int r, const CandidateRecord *c) {
  if (c == nullptr) return -1;
  ShapeRecord *rec = shape_record_lock(pages, i, r);
  if (rec == nullptr) return -1;
  shape_head_store(&rec->head, c);
  shape_record_unlock(pages, i, r);
  return 0;
}

int shape_result_get(ShapeTableSlot *pages, int i, int r, CandidateRecord *c) {
  if (c == nullptr) return -1;
  ShapeRecord *rec = shape_record_lock(pages, i, r);
  if (rec == nullptr) return -1;
  shape_head_to_candidates(&rec->head, c);
  shape_record_unlock(pages, i, r);
  return 0;
}

int shape_entry_set(ShapeTableSlot *pages, int i, int r, int id) {
  ShapeRecord *rec = shape_record_lock(pages, i, r);
  if (rec == nullptr) return -1;
  rec->head.entry_id = static_cast<uint16_t>(id);
  shape_record_unlock(pages, i, r);
  return 0;
}

/* ---- directory ---- */

int directory_pages(ShapeBase *base, int *n) {
  BlockRef d(directory_table(base), 0);
  if (!d || n == nullptr) return -1;
  *n = d.as<DirectoryHeader>()->pages;
  return 0;
}

int directory_count(ShapeBase *base, int *n) {
  BlockRef d(directory_table(base), 0);
  if (!d || n == nullptr) return -1;
  *n = d.as<DirectoryHeader>()->count;
  return 0;
}

// Only raises the number of pages in use. shapebase_page_open sets it back to 1.
int directory_use_pages(ShapeBase *base, int n) {
  BlockRef d(directory_table(base), 0);
  if (!d || n < 1 || n > SHAPE_PAGES) return -1;
  DirectoryHeader *h = d.as<DirectoryHeader>();
  if (h->pages < n) h->pages = static_cast<uint16_t>(n);
  return 0;
}

// Makes room for one more entry when the directory is full and does nothing otherwise. It has to
// be called before directory_find_or_add, which does not grow the block itself.
int directory_grow(ShapeBase *base) {
  BlockTable *t = directory_table(base);
  int count = 0, capacity = 0;
  {
    // The reference ends with this scope, so it holds no lock on the block during the resize
    // below.
    BlockRef d(t, 0);
    if (!d) return -1;
    count = d.as<DirectoryHeader>()->count;
    capacity = d.as<DirectoryHeader>()->capacity;
  }
  if (count < capacity) return 0;
  // Shape numbers are 16-bit: a directory of 32,767 entries is full.
  if (capacity + SHAPE_DIRECTORY_STEP > SHAPE_DIRECTORY_MAX) return -1;
  const BlockSlot *s = blocktable_slot(t, 0);
  // A lock someone else holds is lifted for the resize and set again afterwards, whether or not
  // the resize worked.
  const bool was_locked = s->state == BLOCK_LOCKED;
  if (was_locked) blocktable_unlock(t, 0);
  const int grown = capacity + SHAPE_DIRECTORY_STEP;
  const int r = blocktable_resize(t, 0, static_cast<uint32_t>(directory_bytes(grown)));
  if (r == 0) {
    BlockRef d(t, 0);
    // Raised only after the block has grown, so the stated capacity never exceeds the room there
    // is.
    if (d) d.as<DirectoryHeader>()->capacity = static_cast<uint16_t>(grown);
  }
  if (was_locked) blocktable_lock(t, 0);
  return r == 0 ? 0 : fail(601);
}

// Gives a page's record its shape number: the same place gets the same number again, found by a
// search through all entries, and a new place gets the next one.
int directory_find_or_add(ShapeBase *base, int page, int r, int *entry) {
  if (entry == nullptr || page < 0 || page >= SHAPE_PAGES || r < 0) return -1;
  BlockRef d(directory_table(base), 0);
  if (!d) return -1;
  DirectoryHeader *h = d.as<DirectoryHeader>();
  DirectoryEntry *e = directory_entries(h);
  for (int k = 0; k < h->count; ++k)
    if (e[k].page == page && e[k].record == r) {
      *entry = k;
      return 0;
    }
  // No room; directory_grow must have been called first.
  if (h->count >= h->capacity) return -1;
  e[h->count] = DirectoryEntry{static_cast<uint16_t>(page), static_cast<uint16_t>(r), 0};
  *entry = h->count++;
  // An entry on page 2 raises the number of pages to 3, or directory_entry would refuse the entry
  // just added.
  if (page >= h->pages) h->pages = static_cast<uint16_t>(page + 1);
  return 0;
}

// Answers -1 without reporting, so each caller can report its own code (entry_place 685,
// shape_bitmap 265).
int directory_entry(ShapeBase *base, int e, int *page, int *r) {
  BlockRef d(directory_table(base), 0);
  if (!d || page == nullptr || r == nullptr) return -1;
  const DirectoryHeader *h = d.as<DirectoryHeader>();
  if (e < 0 || e >= h->count) return -1;
  const DirectoryEntry &x = directory_entries(const_cast<DirectoryHeader *>(h))[e];
  if (x.page >= h->pages) return -1;
  *page = x.page;
  *r = x.record;
  return 0;
}

/* ---- life of the base ---- */

ShapeTableSlot *shapebase_pages(ShapeBase *base) { return base != nullptr ? base->slots + 1 : nullptr; }

// Builds page 0 first, closed, and then the directory, which stays open. On failure the parts
// already made are undone in turn and the base's memory goes last.
ShapeBase *shapebase_create(const MemCallbacks *mem) {
  if (mem == nullptr) {
    fail(373);
    return nullptr;
  }
  auto *base = static_cast<ShapeBase *>(handle_alloc(mem, sizeof(ShapeBase)));
  if (base == nullptr) {
    fail(373);
    return nullptr;
  }
  // A null table means an empty slot to page_create, page_free and shapebase_destroy, so the slots
  // must be cleared before the first page is made.
  std::memset(base->slots, 0, sizeof base->slots);
  base->mem = *mem;
  if (page_create(shapebase_pages(base), 0) != 0) {
    handle_free(mem, base);
    fail(1);
    return nullptr;
  }
  ShapeTableSlot &dir = base->slots[0];
  bool ok = blocktable_create(&dir.table, 1) == 0;
  if (ok) dir.address = blocktable_open(&dir.table);
  ok = ok && dir.address != nullptr &&
       blocktable_alloc(dir.address, 0, static_cast<uint32_t>(directory_bytes(SHAPE_DIRECTORY_START))) == 0;
  if (ok) {
    BlockRef d(dir.address, 0);
    ok = static_cast<bool>(d);
    if (ok) {
      std::memset(d.as<void>(), 0, directory_bytes(SHAPE_DIRECTORY_START));
      *d.as<DirectoryHeader>() = DirectoryHeader{SHAPE_DIRECTORY_START, 1, 0};
    }
  }
  if (!ok) {
    if (dir.table != nullptr) blocktable_destroy(&dir.table);
    page_free(shapebase_pages(base), 0);
    handle_free(mem, base);
    fail(677);
    return nullptr;
  }
  return base;
}

int shapebase_destroy(const MemCallbacks *mem, ShapeBase *base) {
  // Comes first, while the base still exists.
  pp_taught_shapes_forget(base);
  if (mem == nullptr || base == nullptr) return -1;
  // The current base is only a pointer to what others own; without this shape_get would go on
  // using freed memory.
  if (g_current == base) g_current = nullptr;
  tree_forget_base(base);
  int result = 0;
  // Every page that has a table goes, whatever the directory counts as in use.
  for (int i = 0; i < SHAPE_PAGES; ++i) {
    if (base->slots[1 + i].table == nullptr) continue;
    // The first failure becomes the answer, but the work goes on, so the other pages and the base
    // itself are still freed.
    if (page_free(shapebase_pages(base), i) != 0 && result == 0) result = fail(713);
  }
  ShapeTableSlot &dir = base->slots[0];
  if (dir.table != nullptr) {
    dir.address = nullptr;
    if (blocktable_destroy(&dir.table) != 0 && result == 0) result = fail(689);
  }
  handle_free(mem, base);
  return result;
}

int shapebase_page_open(ShapeBase *base, OcrData *data) {
  if (base == nullptr) return -1;
  ShapeTableSlot *pages = shapebase_pages(base);
  // Page 0 outlives a page of text and keeps its shapes; the later pages belong to the text page
  // before and go.
  for (int i = 1; i < SHAPE_PAGES; ++i) {
    if (pages[i].table == nullptr) continue;
    if (page_free(pages, i) != 0) return fail(713);
  }
  // Also makes page 0's tree the current one, which lasts until shapebase_page_close.
  if (allblock(pages, 0) != 0) return -1;
  const int high = page_high_water(pages, 0);
  for (int r = 0; r < high; ++r) {
    ShapeRecord *rec = shape_record_lock(pages, 0, r);
    if (rec == nullptr) continue;
    // The old entry numbers refer to the directory of the page before, which is emptied below, and
    // would name other shapes.
    rec->head.entry_id = SHAPE_ENTRY_UNSEEN;
    shape_record_unlock(pages, 0, r);
  }
  {
    BlockRef d(directory_table(base), 0);
    if (!d) return fail(677);
    // Emptied by its count alone; the capacity it has grown to stays.
    d.as<DirectoryHeader>()->count = 0;
    d.as<DirectoryHeader>()->pages = 1;
  }
  if (data != nullptr && ocrdata_lock(data) != 0) return -1;
  return 0;
}

// Undoes shapebase_page_open. Each page the directory counts as in use must be open, as allbunlo
// fails on a closed one. Such a failure is answered at the end, after the other pages and the data
// are unlocked.
int shapebase_page_close(ShapeBase *base, OcrData *data) {
  if (base == nullptr) return -1;
  int pages_in_use = 0;
  if (directory_pages(base, &pages_in_use) != 0) return -1;
  int result = 0;
  for (int i = 0; i < pages_in_use; ++i)
    if (allbunlo(shapebase_pages(base), i) != 0) result = -1;
  if (data != nullptr) ocrdata_unlock(data);
  return result;
}

int shapebase_begin_page(const struct RecognitionParams *params) {
  if (params == nullptr) return -1;
  return shapebase_page_open(params->shape_base, params->ocr_data);
}

int shapebase_end_page(const struct RecognitionParams *params) {
  if (params == nullptr) return -1;
  return shapebase_page_close(params->shape_base, params->ocr_data);
}

// Sets the base that shape_get, shape_bitmap and the other functions without a base argument work
// on. Ownership does not pass.
void shapebase_set_current(ShapeBase *base) { g_current = base; }

ShapeBase *shapebase_current(void) { return g_current; }

/* ---- exports ---- */

int allblock(ShapeTableSlot *pages, int i) {
  if (!page_ok(pages, i) || pages[i].table == nullptr) return fail(605);
  ShapeTableSlot &slot = pages[i];
  // A page that is already open is not opened again; only its blocks are locked.
  if (slot.address == nullptr) {
    slot.address = blocktable_open(&slot.table);
    if (slot.address == nullptr) return fail(605);
  }
  BlockTable *t = slot.address;
  if (blocktable_lock(t, PAGE_SLOT_SETTINGS) == nullptr) return fail(501);
  // Indexed by slot number. The addresses are gathered here first, so that g_tree is changed only
  // once every block is locked and never holds a half-filled set.
  void *blocks[PAGE_SLOT_TREE_REFS + 1] = {};
  for (int s = PAGE_SLOT_TREE_HEADER; s <= PAGE_SLOT_TREE_REFS; ++s) {
    blocks[s] = blocktable_lock(t, s);
    if (blocks[s] == nullptr) return fail(605);
  }
  g_tree.header = static_cast<ShapeTreeHeader *>(blocks[PAGE_SLOT_TREE_HEADER]);
  g_tree.kind = static_cast<uint8_t *>(blocks[PAGE_SLOT_TREE_KIND]);
  g_tree.row = static_cast<uint8_t *>(blocks[PAGE_SLOT_TREE_ROW]);
  g_tree.column = static_cast<uint8_t *>(blocks[PAGE_SLOT_TREE_COLUMN]);
  g_tree.first = static_cast<uint16_t *>(blocks[PAGE_SLOT_TREE_FIRST]);
  g_tree.second = static_cast<uint16_t *>(blocks[PAGE_SLOT_TREE_SECOND]);
  g_tree.leaf = static_cast<uint16_t *>(blocks[PAGE_SLOT_TREE_LEAF]);
  g_tree.stamp = static_cast<uint16_t *>(blocks[PAGE_SLOT_TREE_STAMP]);
  g_tree.refs = static_cast<uint16_t *>(blocks[PAGE_SLOT_TREE_REFS]);
  // tree_forget compares these two to know whose tree this is. There is one current tree, so
  // locking another page's blocks replaces it.
  g_tree.pages = pages;
  g_tree.page = i;
  return 0;
}

int allbunlo(ShapeTableSlot *pages, int i) {
  if (!page_ok(pages, i)) return fail(505);
  ShapeTableSlot &slot = pages[i];
  BlockTable *t = slot.address;
  if (t == nullptr) return fail(505);
  // The order matters: the tree's addresses are dropped first, then the blocks are unlocked, then
  // the table is closed.
  tree_forget(pages, i);
  for (int s = PAGE_SLOT_TREE_HEADER; s <= PAGE_SLOT_TREE_REFS; ++s) blocktable_unlock(t, s);
  if (blocktable_unlock(t, PAGE_SLOT_SETTINGS) != 0) return fail(505);
  if (blocktable_close(&slot.table) != 0) return fail(609);
  slot.address = nullptr;
  return 0;
}

// Null while no page's tree is current. The addresses inside are good until allbunlo or page_free
// on that page.
const ShapeTree *shape_tree_current(void) { return g_tree.header != nullptr ? &g_tree : nullptr; }

/* ---- the current base ---- */

void *shape_get(int entry, int *status) {
  // Set to failed at once, so each early return leaves the right answer.
  if (status != nullptr) *status = -1;
  int page = 0, r = 0;
  if (entry_place(g_current, entry, &page, &r) != 0) return nullptr;
  // The record stays locked when this succeeds, because the caller receives its address.
  ShapeRecord *rec = shape_record_lock(shapebase_pages(g_current), page, r);
  if (rec == nullptr) {
    fail(453);
    return nullptr;
  }
  if (status != nullptr) *status = 0;
  return rec;
}

int shapebase_lock_all(void) {
  int n = 0;
  if (directory_count(g_current, &n) != 0) return fail(685);
  for (int e = 0; e < n; ++e) {
    int page = 0, r = 0;
    if (entry_place(g_current, e, &page, &r) != 0) return -1;
    // The locks stay in place after the return; shapebase_unlock_all goes through the same entries
    // to release them.
    if (shape_record_lock(shapebase_pages(g_current), page, r) == nullptr) return fail(453);
  }
  return 0;
}

int shapebase_unlock_all(void) {
  int n = 0;
  if (directory_count(g_current, &n) != 0) return fail(685);
  for (int e = 0; e < n; ++e) {
    int page = 0, r = 0;
    if (entry_place(g_current, e, &page, &r) != 0) return -1;
    if (shape_record_unlock(shapebase_pages(g_current), page, r) != 0) return fail(457);
  }
  return 0;
}

int shapebase_count(int16_t *count) {
  if (count == nullptr) return -1;
  int n = 0;
  // Without a readable directory the count is 0 and the call still succeeds, so a caller's loop
  // simply does not run.
  if (directory_count(g_current, &n) != 0) n = 0;
  *count = static_cast<int16_t>(n);
  return 0;
}

// Shapes are numbered by their place in the directory, so the i-th shape is number i. Whether
// there is such an entry is not checked here.
int shape_index_at(int i, int16_t *entry) {
  if (entry == nullptr) return -1;
  *entry = static_cast<int16_t>(i);
  return 0;
}

// Gives the image without its spare rows. The record stays locked, as the pointer leads into it.
const uint32_t *shape_bitmap(int entry, int *height, int *width) {
  int page = 0, r = 0;
  if (directory_entry(g_current, entry, &page, &r) != 0) {
    fail(265);
    return nullptr;
  }
  ShapeGeometry g;
  const uint32_t *image = shape_image_get(shapebase_pages(g_current), page, r, &g);
  if (image == nullptr) {
    fail(265);
    return nullptr;
  }
  const int words = (g.width + 31) / 32;
  if (height != nullptr) *height = g.rows - 4;
  if (width != nullptr) *width = g.width;
  // Skips the two spare rows above the ink. At width 33 a row has 2 words, so the image starts 4
  // words in; the other two of the four rows left out of the height lie below.
  return image + 2 * words;
}

/* ---- shapes of a given base ---- */

int shape_get_codes(ShapeBase *base, int entry, uint16_t *buffer, int n) {
  if (buffer == nullptr || n < 1) return -1;
  int page = 0, r = 0;
  if (entry_place(base, entry, &page, &r) != 0) return -1;
  ShapeRecord *rec = shape_record_lock(shapebase_pages(base), page, r);
  if (rec == nullptr) return fail(453);
  int k = 0;
  // Copies only the first string, which ends at its zero, and cuts it to n - 1 codes so that the
  // terminating zero always fits.
  for (; k < n - 1 && k < CAND_USED_CODE_WORDS && rec->head.codes[k] != 0; ++k) buffer[k] = rec->head.codes[k];
  buffer[k] = 0;
  shape_record_unlock(shapebase_pages(base), page, r);
  return 0;
}

int shape_set_scale(ShapeBase *base, int entry, int d) {
  int page = 0, r = 0;
  if (entry_place(base, entry, &page, &r) != 0) return -1;
  ShapeRecord *rec = shape_record_lock(shapebase_pages(base), page, r);
  if (rec == nullptr) return fail(453);
  const int width = rec->head.width;
  int shift = 0;
  // Halves d until half the width plus d is at most twice the width, and counts the halvings. With
  // width 20 and d 100: 110 is over 40, then 60 is, then 10 + 25 = 35 is not, so the shift is 2.
  // The test d > 0 ends the loop for a width of 0.
  while (d > 0 && width / 2 + d > 2 * width) {
    d /= 2;
    ++shift;
  }
  rec->head.scale_shift = static_cast<uint8_t>(shift);
  shape_record_unlock(shapebase_pages(base), page, r);
  return 0;
}

// The value is the first stored reading's score, where a lower number is better.
int shape_get_confidence(ShapeBase *base, int entry, int32_t *value) {
  if (value == nullptr) return -1;
  int page = 0, r = 0;
  if (entry_place(base, entry, &page, &r) != 0) return -1;
  ShapeRecord *rec = shape_record_lock(shapebase_pages(base), page, r);
  if (rec == nullptr) return fail(453);
  *value = rec->head.score[0];
  shape_record_unlock(shapebase_pages(base), page, r);
  return 0;
}

int shape_alt_count(ShapeBase *base, int entry, int *n) {
  if (n == nullptr) return -1;
  int page = 0, r = 0;
  if (entry_place(base, entry, &page, &r) != 0) return -1;
  // Keeps a reference to the page across the lock, the read and the unlock of the record.
  PageRef hold(shapebase_pages(base), page);
  ShapeRecord *rec = shape_record_lock(shapebase_pages(base), page, r);
  if (rec == nullptr) return fail(453);
  *n = rec->head.count;
  shape_record_unlock(shapebase_pages(base), page, r);
  return 0;
}

// Copies reading j and its score. No size is passed, so codes must have room for
// CAND_USED_CODE_WORDS codes and a zero.
int shape_alt_get(ShapeBase *base, int entry, int j, uint16_t *codes, int *score) {
  if (codes == nullptr || score == nullptr) return -1;
  int page = 0, r = 0;
  if (entry_place(base, entry, &page, &r) != 0) return -1;
  PageRef hold(shapebase_pages(base), page);
  ShapeRecord *rec = shape_record_lock(shapebase_pages(base), page, r);
  if (rec == nullptr) return fail(453);
  const CandidateList &h = rec->head;
  // Stays -1 when there is no reading j; codes and score are then untouched, and the record is
  // unlocked on the common way out.
  int result = -1;
  if (j >= 0 && j < h.count && j < CAND_MAX_ALTERNATIVES) {
    int at = 0;
    // Steps over j strings and their zeros. With codes a, 0, b, c, 0 and j = 1 the position moves
    // from 0 to 2, and b, c is copied.
    for (int k = 0; k < j && at < CAND_USED_CODE_WORDS; ++k) {
      while (at < CAND_USED_CODE_WORDS && h.codes[at] != 0) ++at;
      ++at;
    }
    int n = 0;
    while (at + n < CAND_USED_CODE_WORDS && h.codes[at + n] != 0) {
      codes[n] = h.codes[at + n];
      ++n;
    }
    codes[n] = 0;
    *score = h.score[j];
    result = 0;
  }
  shape_record_unlock(shapebase_pages(base), page, r);
  return result;
}

/* ---- orientation trials ---- */

ShapeBase *shapebase_open_trial(const MemCallbacks *mem) {
  ShapeBase *base = shapebase_create(mem);
  if (base == nullptr) return nullptr;
  // shapebase_create leaves page 0 closed; this opens it and makes its tree current, which
  // displaces the tree of any other base.
  if (allblock(shapebase_pages(base), 0) != 0) {
    shapebase_destroy(mem, base);
    return nullptr;
  }
  return base;
}

int shapebase_close_trial(const MemCallbacks *mem, ShapeBase *base) {
  if (mem == nullptr || base == nullptr) return -1;
  int pages_in_use = 0;
  // If this fails the number stays 0, no page is unlocked here, and the base is still destroyed
  // below.
  directory_pages(base, &pages_in_use);
  for (int i = 0; i < pages_in_use; ++i)
    if (allbunlo(shapebase_pages(base), i) != 0) break;
  // Runs even when the loop stopped early: page_free closes a page that is still open before it
  // destroys the table.
  return shapebase_destroy(mem, base);
}

}  // extern "C"
