/*
 * shape_file.cpp: learned-shapes files.
 *
 *   shapefile_open, shapefile_next_length, shapefile_read_record, shapefile_write_record,
 *   shapefile_close, shapefile_write, shapefile_read
 *   shapebase_clear, shapebase_load, shapebase_save
 *
 * Notes on reading a page (shapefile_read):
 *  1. Settings: the file's 44 bytes are read aside and checked (allowed values, setting 10 equal
 *     to the page's, capacity, page value and tree capacity not above the page's real ones)
 *     before they replace the page's settings.
 *  2. Page header: read into the page's header block; the page keeps its own capacity and page
 *     value. The high-water count, live count, record sizes and free list must agree with each
 *     other and with the capacity; every record is then read into a block of the size the
 *     header gives, and its head must describe an image (bits and plane) of exactly that size.
 *  3. Tree: the header and the arrays of the u nodes ever used; every node must be of a known
 *     kind, every branch must name a node in use and every leaf a live record.
 *  4. Any failure clears the page again and puts its own settings back.
 * Saving writes the file beside its place and renames it over the previous one when complete.
 */
#include "engine/recognition/shape_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/shape_blocks.h"
#include "engine/recognition/shape_match.h"

namespace {

using BlockRef = ShapeBlockRef;
using PageRef = ShapePageRef;

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

constexpr int kFileType = 1;  // a file by full path

ShapeRecordEntry *record_entries(ShapePageHeader *h) { return reinterpret_cast<ShapeRecordEntry *>(h + 1); }

uint32_t record_size_in(BlockTable *t, int r) {
  if (r < 0 || PAGE_SLOT_RECORDS + r >= blocktable_count(t)) return 0;
  return blocktable_size(t, PAGE_SLOT_RECORDS + r);
}

/* Writes the block of a slot: its whole size, or length bytes (585). */
int write_block(ShapeFile *f, BlockTable *t, int slot, long length) {
  BlockRef b(t, slot);
  if (!b) return fail(585);
  const long n = length >= 0 ? length : static_cast<long>(b.size());
  if (n > static_cast<long>(b.size()) || shapefile_write_record(f, b.as<void>(), n) != 0) return fail(585);
  return 0;
}

/* Reads the next record into the block of a slot; the record's length must be exactly `expect`
 * (or, with expect -1, not above the block) (581). */
int read_block(ShapeFile *f, BlockTable *t, int slot, long expect) {
  BlockRef b(t, slot);
  const long length = shapefile_next_length(f);
  if (!b || length < 0 || length > static_cast<long>(b.size()) || (expect >= 0 && length != expect)) return fail(581);
  if (shapefile_read_record(f, b.as<void>(), length) != 0) return fail(581);
  return 0;
}

int settings_check(const ShapePageSettings &file, const ShapePageSettings &page, int capacity, long value,
                   int tree_capacity) {
  for (int key = 1; key <= SHAPE_SETTINGS_KEYS; ++key)
    if (key != 3 && !shape_setting_allowed(key, shape_setting(&file, key))) return -1;
  if (shape_setting(&file, SHAPE_KEY_FILE_CHECK) != shape_setting(&page, SHAPE_KEY_FILE_CHECK)) return -1;
  const int file_capacity = shape_setting(&file, SHAPE_KEY_CAPACITY);
  const int file_value = shape_setting(&file, SHAPE_KEY_PAGE_VALUE);
  const int file_tree = shape_setting(&file, SHAPE_KEY_TREE_CAPACITY);
  if (file_capacity < 1 || file_tree < 2) return -1;
  if (capacity < file_capacity || value < file_value || tree_capacity < file_tree) return fail(341);
  return 0;
}

/* Step 2: the page header and the records. */
int read_records(ShapeFile *f, BlockTable *t) {
  BlockRef hr(t, PAGE_SLOT_HEADER);
  if (!hr) return fail(605);
  ShapePageHeader *h = hr.as<ShapePageHeader>();
  const int capacity = h->capacity;
  const uint32_t value = h->value;
  const long length = shapefile_next_length(f);
  // A header and whole record entries, no more than the page's table holds.
  if (length < static_cast<long>(sizeof(ShapePageHeader)) || (length - sizeof(ShapePageHeader)) % 4 != 0 ||
      read_block(f, t, PAGE_SLOT_HEADER, -1) != 0)
    return fail(621);
  const long file_capacity = (length - static_cast<long>(sizeof(ShapePageHeader))) / 4;
  h->capacity = static_cast<uint16_t>(capacity);
  h->value = value;
  const int high = h->high_water;
  if (high > capacity || high > file_capacity) return fail(341);
  ShapeRecordEntry *e = record_entries(h);
  int live = 0;
  for (int r = 0; r < capacity; ++r) {
    if (e[r].size == 0) continue;
    const long image = static_cast<long>(e[r].size) - SHAPE_HEAD_BYTES;
    if (r >= high || image < 8 || image > SHAPE_MAX_IMAGE_BYTES) return -1;
    ++live;
  }
  if (live != h->live) return -1;
  // The free list: record numbers below the high water without a record, each once.
  int free_count = 0;
  for (int k = h->free_head; k != -1; k = e[k].next_free) {
    if (k < 0 || k >= high || e[k].size != 0 || ++free_count > high) return -1;
  }
  if (free_count != high - live) return -1;
  for (int r = 0; r < high; ++r) {
    if (e[r].size == 0) continue;
    const int slot = PAGE_SLOT_RECORDS + r;
    if (blocktable_alloc(t, slot, e[r].size) != 0) return fail(601);
    if (read_block(f, t, slot, e[r].size) != 0) return fail(621);
    BlockRef rec(t, slot);
    if (!rec) return fail(621);
    const CandidateList &head = rec.as<ShapeRecord>()->head;
    const long rows = head.height + 4L, words = match_words(head.width);
    if (head.width < 1 || rows * words > SHAPE_MAX_IMAGE_WORDS || head.image_length != e[r].size - SHAPE_HEAD_BYTES ||
        head.image_length != rows * words * 8 || head.count > CAND_MAX_ALTERNATIVES)
      return -1;
  }
  return 0;
}

/* Step 3: the shape tree. */
int read_tree(ShapeFile *f, BlockTable *t) {
  BlockRef hr(t, PAGE_SLOT_TREE_HEADER);
  if (!hr) return -1;
  ShapeTreeHeader *h = hr.as<ShapeTreeHeader>();
  const int capacity = h->capacity;
  if (read_block(f, t, PAGE_SLOT_TREE_HEADER, sizeof(ShapeTreeHeader)) != 0) return -1;
  h->capacity = static_cast<uint16_t>(capacity);
  const int u = h->next_unused;
  if (u < 1 || u > capacity || blocktable_size(t, PAGE_SLOT_TREE_KIND) < static_cast<uint32_t>(capacity)) return -1;
  for (int s = PAGE_SLOT_TREE_KIND; s <= PAGE_SLOT_TREE_SECOND; ++s)
    if (read_block(f, t, s, s <= PAGE_SLOT_TREE_COLUMN ? u : 2L * u) != 0) return fail(621);
  BlockRef stamps(t, PAGE_SLOT_TREE_STAMP);
  if (!stamps) return -1;
  for (int n = 1; n < u; ++n) stamps.as<uint16_t>()[n] = 0;
  if (read_block(f, t, PAGE_SLOT_TREE_LEAF, 2L * u) != 0 || read_block(f, t, PAGE_SLOT_TREE_REFS, 2L * u) != 0)
    return fail(621);

  BlockRef kind(t, PAGE_SLOT_TREE_KIND), first(t, PAGE_SLOT_TREE_FIRST), second(t, PAGE_SLOT_TREE_SECOND),
      leaf(t, PAGE_SLOT_TREE_LEAF);
  if (!kind || !first || !second || !leaf) return -1;
  const auto node_ok = [&](int n) { return n > 0 && n < u; };
  if (h->nodes >= u || h->root >= u || h->free_head >= u) return -1;
  if (h->root != 0 && kind.as<uint8_t>()[h->root] == 0) return -1;
  for (int n = 1; n < u; ++n) {
    const int k = kind.as<uint8_t>()[n];
    if (k == 0) continue;
    if (k > 5) return -1;
    if (k == 4) {
      const int r = leaf.as<uint16_t>()[n];
      if (record_size_in(t, r) == 0) return -1;
    } else if (!node_ok(first.as<uint16_t>()[n]) || !node_ok(second.as<uint16_t>()[n])) {
      return -1;
    }
  }
  int free_count = 0;
  for (int n = h->free_head; n != 0; n = first.as<uint16_t>()[n])
    if (!node_ok(n) || kind.as<uint8_t>()[n] != 0 || ++free_count >= u) return -1;
  return 0;
}

// A file being written is kept in memory and written by one call at its close: a page's shapes
// are hundreds of small records, each of which was a write and a seek of its own.
bool append(ShapeFile *f, const void *data, long length) {
  if (length > f->room - f->used) {
    long room = f->room < 65536 ? 65536 : f->room;
    while (length > room - f->used) {
      if (room > (1L << 30)) return false;
      room *= 2;
    }
    auto *grown = static_cast<unsigned char *>(host_alloc(static_cast<size_t>(room)));
    if (grown == nullptr) return false;
    if (f->used > 0) std::memcpy(grown, f->bytes, static_cast<size_t>(f->used));
    if (f->bytes != nullptr) host_free(f->bytes);
    f->bytes = grown;
    f->room = room;
  }
  if (length > 0) std::memcpy(f->bytes + f->used, data, static_cast<size_t>(length));
  f->used += length;
  return true;
}

}  // namespace

extern "C" {

/* ---- the record file ---- */

ShapeFile *shapefile_open(int mode, const char *name, int32_t *count) {
  if (name == nullptr || count == nullptr || (mode != SHAPE_FILE_READ && mode != SHAPE_FILE_WRITE)) return nullptr;
  auto *f = static_cast<ShapeFile *>(host_alloc(sizeof(ShapeFile)));
  if (f == nullptr) {
    fail(373);
    return nullptr;
  }
  *f = ShapeFile{kFileType, mode, 0, 0, 0, nullptr, nullptr, 0, 0};
  auto give_up = [&](int code) -> ShapeFile * {
    if (f->file != 0) host_file_close(f->file);
    if (f->directory != nullptr) host_free(f->directory);
    if (f->bytes != nullptr) host_free(f->bytes);
    host_free(f);
    if (code != 0) fail(code);
    return nullptr;
  };
  f->file = host_open_shape_file(kFileType, mode, name);
  if (f->file == 0) return give_up(0);
  uint32_t header[3];
  if (mode == SHAPE_FILE_READ) {
    if (host_read_exact(f->file, header, sizeof header) != static_cast<long>(sizeof header)) return give_up(397);
    if (header[0] != SHAPE_FILE_SIGNATURE) return give_up(0);
    // N is outside input: no page has more records than its table's slots.
    if (header[2] > SHAPE_FILE_MAX_RECORDS) return give_up(0);
    f->count = static_cast<int32_t>(header[2]);
  } else {
    if (*count < 0 || *count > SHAPE_FILE_MAX_RECORDS) return give_up(401);
    f->count = *count;
  }
  const size_t bytes = static_cast<size_t>(f->count == 0 ? 1 : f->count) * sizeof(ShapeFileEntry);
  f->directory = static_cast<ShapeFileEntry *>(host_alloc(bytes));
  if (f->directory == nullptr) return give_up(373);
  std::memset(f->directory, 0, bytes);
  const long directory_bytes = static_cast<long>(f->count) * static_cast<long>(sizeof(ShapeFileEntry));
  if (mode == SHAPE_FILE_READ) {
    if (host_read_exact(f->file, f->directory, directory_bytes) != directory_bytes) return give_up(397);
    *count = f->count;
  } else {
    header[0] = SHAPE_FILE_SIGNATURE;
    header[1] = 0;
    header[2] = static_cast<uint32_t>(f->count);
    if (!append(f, header, sizeof header) || !append(f, f->directory, directory_bytes)) return give_up(401);
  }
  return f;
}

long shapefile_next_length(ShapeFile *f) {
  if (f == nullptr || f->index < 0 || f->index >= f->count) return -1;
  return static_cast<long>(f->directory[f->index].length);
}

int shapefile_read_record(ShapeFile *f, void *destination, long length) {
  if (f == nullptr || f->mode != SHAPE_FILE_READ || destination == nullptr || length < 0 || f->index >= f->count)
    return fail(397);
  if (host_read_exact(f->file, destination, length) != length) return fail(397);
  ++f->index;
  return 0;
}

int shapefile_write_record(ShapeFile *f, const void *data, long length) {
  if (f == nullptr || f->mode != SHAPE_FILE_WRITE || data == nullptr || length < 0 || f->index >= f->count)
    return fail(401);
  const long at = f->used;
  if (at > static_cast<long>(UINT32_MAX) - length || !append(f, data, length)) return fail(401);
  f->directory[f->index] = ShapeFileEntry{static_cast<uint32_t>(at), static_cast<uint32_t>(length)};
  ++f->index;
  return 0;
}

int shapefile_close(ShapeFile *f) {
  if (f == nullptr) return -1;
  int result = 0;
  if (f->mode == SHAPE_FILE_WRITE) {
    const uint32_t header[3] = {SHAPE_FILE_SIGNATURE, 0, static_cast<uint32_t>(f->count)};
    const long directory_bytes = static_cast<long>(f->count) * static_cast<long>(sizeof(ShapeFileEntry));
    // The header and the directory, now known, over their places at the start of the bytes.
    if (f->used < static_cast<long>(sizeof header) + directory_bytes) {
      result = fail(401);
    } else {
      std::memcpy(f->bytes, header, sizeof header);
      if (directory_bytes > 0) std::memcpy(f->bytes + sizeof header, f->directory, static_cast<size_t>(directory_bytes));
      if (host_write_exact(f->file, f->bytes, f->used) != f->used) result = fail(401);
    }
  }
  if (host_file_close(f->file) != 0 && result == 0) result = fail(401);
  host_free(f->directory);
  if (f->bytes != nullptr) host_free(f->bytes);
  host_free(f);
  return result;
}

/* ---- a page to a file ---- */

int shapefile_write(ShapeTableSlot *pages, int i, const char *name) {
  PageRef page(pages, i);
  if (!page) return fail(605);
  BlockTable *t = page.table();
  int high = 0;
  {
    BlockRef h(t, PAGE_SLOT_HEADER);
    if (!h) return fail(605);
    high = h.as<ShapePageHeader>()->high_water;
  }
  int32_t count = high + SHAPE_PAGE_EXTRA_SLOTS;
  ShapeFile *f = shapefile_open(SHAPE_FILE_WRITE, name, &count);
  if (f == nullptr) return fail(577);
  auto give_up = [&](int code) {
    fail(625);
    fail(code);
    shapefile_close(f);
    return -1;
  };
  if (write_block(f, t, PAGE_SLOT_SETTINGS, sizeof(ShapePageSettings)) != 0) return give_up(637);
  if (write_block(f, t, PAGE_SLOT_HEADER, -1) != 0) return give_up(653);
  for (int r = 0; r < high; ++r) {
    const int slot = PAGE_SLOT_RECORDS + r;
    if (blocktable_size(t, slot) == 0) continue;
    if (write_block(f, t, slot, -1) != 0) return give_up(653);
  }
  int u = 0;
  {
    BlockRef th(t, PAGE_SLOT_TREE_HEADER);
    if (!th) return give_up(481);
    u = th.as<ShapeTreeHeader>()->next_unused;
    if (u < 1 || u > th.as<ShapeTreeHeader>()->capacity) return give_up(481);
  }
  if (write_block(f, t, PAGE_SLOT_TREE_HEADER, sizeof(ShapeTreeHeader)) != 0) return give_up(481);
  static const int kTreeSlots[] = {PAGE_SLOT_TREE_KIND,   PAGE_SLOT_TREE_ROW,    PAGE_SLOT_TREE_COLUMN,
                                   PAGE_SLOT_TREE_FIRST,  PAGE_SLOT_TREE_SECOND, PAGE_SLOT_TREE_LEAF,
                                   PAGE_SLOT_TREE_REFS};
  for (int s : kTreeSlots)
    if (write_block(f, t, s, s <= PAGE_SLOT_TREE_COLUMN ? u : 2L * u) != 0) return give_up(481);
  return shapefile_close(f);
}

/* ---- a file into a page ---- */

int shapefile_read(ShapeTableSlot *pages, int i, const char *name) {
  PageRef page(pages, i);
  if (!page) return fail(605);
  BlockTable *t = page.table();
  int capacity = 0, high = 0, tree_capacity = 0;
  long value = 0;
  {
    BlockRef h(t, PAGE_SLOT_HEADER);
    BlockRef th(t, PAGE_SLOT_TREE_HEADER);
    if (!h || !th) return fail(605);
    capacity = h.as<ShapePageHeader>()->capacity;
    value = h.as<ShapePageHeader>()->value;
    high = h.as<ShapePageHeader>()->high_water;
    tree_capacity = th.as<ShapeTreeHeader>()->capacity;
  }
  if (high != 0) return 1;
  ShapePageSettings own;
  if (page_settings_copy(pages, i, &own) != 0) return fail(605);
  int32_t count = 0;
  ShapeFile *f = shapefile_open(SHAPE_FILE_READ, name, &count);
  if (f == nullptr) return fail(577);
  // 4. A failed read leaves the page empty with its own settings.
  auto give_up = [&](int code) {
    fail(code);
    shapefile_close(f);
    shapebase_page_clear(pages, i);
    BlockRef s(t, PAGE_SLOT_SETTINGS);
    if (s) *s.as<ShapePageSettings>() = own;
    return -1;
  };

  // 1. Settings.
  ShapePageSettings theirs;
  if (shapefile_next_length(f) != static_cast<long>(sizeof theirs) ||
      shapefile_read_record(f, &theirs, sizeof theirs) != 0 ||
      settings_check(theirs, own, capacity, value, tree_capacity) != 0)
    return give_up(633);
  {
    BlockRef s(t, PAGE_SLOT_SETTINGS);
    if (!s) return give_up(633);
    *s.as<ShapePageSettings>() = theirs;
  }
  // 2. Page header and records; 3. the tree.
  if (read_records(f, t) != 0) return give_up(649);
  if (read_tree(f, t) != 0) return give_up(477);
  shapefile_close(f);
  return 0;
}

/* ---- back ends of the exports ---- */

int shapebase_clear(ShapeBase *base) {
  if (base == nullptr || shapebase_page_clear(shapebase_pages(base), 0) != 0) return fail(701);
  return 0;
}

int shapebase_load(ShapeBase *base, const char *name) {
  if (base == nullptr || name == nullptr) return fail(705);
  const int r = shapefile_read(shapebase_pages(base), 0, name);
  if (r < 0) return fail(705);
  return r;
}

// The file is written beside its place (name + ".part") and renamed over it only when complete,
// so that a failed save leaves the previous file as it was and no half-written file behind.
int shapebase_save(ShapeBase *base, const char *name) {
  if (base == nullptr || name == nullptr) {
    fail(709);
    return 0;
  }
  const std::string part = std::string(name) + ".part";
  if (shapefile_write(shapebase_pages(base), 0, part.c_str()) != 0 || std::rename(part.c_str(), name) != 0) {
    std::remove(part.c_str());
    fail(709);
  }
  return 0;
}

}  // extern "C"
