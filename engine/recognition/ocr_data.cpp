/*
 * ocr_data.cpp: loading, parking, preparing and freeing the recognition data of a script.
 *
 *   ocrdata_load, ocr_data_open, ocrdata_lock, ocrdata_unlock, ocrdata_prepare, ocrdata_free,
 *   ocrdata_geom_count, ocrdata_geom_record, ocrdata_common_table, ocrdata_group_count,
 *   ocrdata_group, group_shape_count, group_shape, shape_rows, shape_plane, group_string_count,
 *   group_string, group_tree, group_shape_add, ocrdata_source_hash_start, ocrdata_source_hash_add,
 *   ocrdata_source_hash_end, ocrdata_image_write, ocrdata_image_load (the tree walk is in
 *   tree_walk.cpp)
 *
 * The resource (all numbers big-endian):
 *   header   "velaocr", 4 ignored bytes, the section count as one digit "0".."9"
 *   section  "velafbt", 4 ignored bytes, pairing byte ("1": every shape is two records, its
 *            bitmap and its second plane), magic 67 4C C4 76, record count (16 bits), 4 bytes not
 *            read, group flags (byte), group byte, 8 bytes not read; then the records; then one
 *            reference-tree block for each group the section created, in creation order
 *   record   text (4 bytes), 4 bytes not read, width, height (16 bits each), 2 bytes not read,
 *            class byte, 5 bytes not read, length L (16 bits), L bytes of coded bitmap
 *   tree     positions P (16), 4 bytes not read, node count n (16), 4 bytes not read, program
 *            length (32), 16 bytes not read, n nodes of 12 bytes, the program bytes
 *   trailer  "velatop", 2 ignored bytes, table count T as two digits, version digit "0"/"1";
 *            then T tables of 1,280 bytes
 *
 * Notes
 *  1. Headers and records are read through a 32,000-byte buffer; a request the buffer cannot
 *     hold fails. Tree blocks and trailer tables are read straight into their own blocks after
 *     what is left in the buffer, which empties it. Nothing is sized by a count before the bytes
 *     behind the count have been seen: the program bytes grow with what the file delivers. (A shape
 *     table's room, note 8, follows the section's record count, but is address space until the
 *     records behind it arrive.)
 *  2. A coded bitmap is one Modified Huffman line of ceil(width / 8) x 8 x height pixels whose
 *     rows (after the first) were XORed with the row above; the loader decodes the line, undoes
 *     the XOR and keeps every row as one 32-bit word.
 *  3. Every count and index of the resource is checked against what was read and allocated
 *     (module 0x1A40, code 151): widths 1..32, heights 2..64, at most 32 groups and 500 strings
 *     a group, P = height x width, node indexes inside the tree, a parent for every node but the
 *     root, leaves that name shapes of the group, node programs that end inside the program bytes
 *     and address only positions below 2P, and no walk that can come back to a node (the child
 *     and next links form no cycle). A walk over a loaded tree therefore ends, lists each leaf at
 *     most once and reads only the cost vector's 2P entries.
 *  4. A failure is reported by the step that failed and then by the step around it (a tree's
 *     151 is followed by 99, a record's 0x1A31 code by 35), and everything built is freed.
 *  5. Loading fills every enable array with 1, so that a group the page preparation skips (the
 *     accent groups) stays usable, and every score array with 1.
 *  6. A script's tens of thousands of records share a few hundred texts: each text is parsed
 *     once per section, and a group's strings are looked up by their codes, never searched for
 *     (the searches were a tenth of a language's start).
 *  7. A tree's walk order (tree_walk.cpp) is made by group_tree, before the first walk after its
 *     enabled nodes changed: loading leaves it to be made, and the page preparation, when it
 *     changes the enabled nodes, leaves it to be made again and gives the group a new serial.
 *     A run of pages in one language therefore orders its trees once, the scorer's recent answers
 *     outlive a page, and a group no page reads is never ordered (ordering every prepared tree
 *     was about 2 % of the program's time on a light page, which reads a few groups of many).
 *  8. A section stores each group's records together, one group after the other. A new group's
 *     shape table is therefore made with room for all the section's records still to come (at
 *     most 32,767, the room not cleared: every shape is written whole when it is added), and is
 *     cut to its shapes as soon as a record of another group follows, before that group's table
 *     is made: the table is neither copied nor cleared while it fills, and the room it did not
 *     use goes back to the heap untouched (growing a table by half, copying it and clearing its
 *     new room were about a fifteenth of a script's loading). A group whose records come back
 *     later grows by half again; every table is cut once more when the section ends, so that
 *     no spare room stays behind for the page's own buffers.
 *  9. A shape's second plane, where the section does not store it, follows from its bitmap by
 *     the group's rule (bit_planes.h). Loading stores the bitmaps only and leaves the planes to
 *     be made for the whole group when it is first read (group_tree before a walk, group_shape,
 *     group_shapes_ready): a page reads a few of a script's groups, and making every plane was
 *     about a fifth of a script's loading.
 * 10. Decoding still made up most of a language's start (a tiny page: 138 M of 456 M instructions
 *     in loading, 38 M more in the second planes its groups needed). The build therefore loads
 *     each compiled-in resource once, with every plane made, and keeps the result as an image
 *     (resource type OCRIMAGE, same name): the set's blocks one after the other, natively, with
 *     the size and a 64-bit hash of the resource's bytes, and each group's shape string indexes
 *     apart. ocrdata_load reads the file through the services, hashes it and, when size and hash
 *     are the image's, makes the set from the image; otherwise (a host's own data under that
 *     name, a damaged image) it decodes the file as above. The library's own bytes, served in
 *     place by the built-in file layer, are the very bytes the image was made from: they are
 *     neither read nor hashed (a fifth of a tiny page's start went to copying and hashing them). The library's own image is read in
 *     place: shape tables and tree arrays stay in it (read-only, never parked or freed; a shape
 *     added later moves its table into a block), so a page touches only the groups it reads, and
 *     preparing a page reads the string indexes instead of every shape (copying 15 MB of shapes
 *     cost as much as decoding them, in page faults). Any other image (registered at run time)
 *     is copied and read with the checks of a resource (note 3: counts and sizes, tree links and
 *     read-out positions, shape links and strings), so that no such image can make a walk leave
 *     its arrays; the build reads every image it makes in that way before keeping it.
 */
#include "engine/recognition/ocr_data.h"

#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/bit_planes.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/mh_codes.h"
#include "engine/recognition/text_notation.h"

static_assert(sizeof(TreeNode) == 12, "a tree node is 12 bytes");
static_assert(sizeof(ShapeEntry) == OCR_SHAPE_HEAD, "a shape entry's head is 20 bytes");
static_assert(offsetof(ShapeEntry, codes) == 2 && offsetof(ShapeEntry, next) == 10 &&
              offsetof(ShapeEntry, class_byte) == 12);
static_assert(sizeof(CharGeometry) == 3 * OCR_TABLE_BYTES, "a geometry record is three tables");

namespace {

constexpr long kBufferSize = 32000;
constexpr int kFileKindOcr = 5;
constexpr size_t kProgramStep = 1 << 20;  // first allocation of program bytes (note 1)
constexpr int kMaxNodes = 32767;          // node indexes are 16-bit
constexpr int kMaxShapes = 32767;         // shape links are 16-bit
constexpr int kCommonBytes = OCR_COMMON_TABLES * OCR_TABLE_BYTES;

bool fail(int code) {
  engine_error(MOD_OCRDATA, SEV_ERROR, code);
  return false;
}

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The buffered reader of note 1.
struct Reader {
  int file;
  OcrFileRead read;
  uint8_t *buffer;
  long start = 0, end = 0;  // unread bytes [start, end)

  // Reads up to `count` bytes into dest straight from the file; answers the bytes read.
  long fetch(uint8_t *dest, long count) {
    long got = 0;
    while (got < count) {
      const long n = read(file, dest + got, count - got);
      if (n <= 0 || n > count - got) break;
      got += n;
    }
    return got;
  }

  // `count` contiguous bytes from the buffer, or NULL when the file ends first or the request is
  // larger than the buffer.
  const uint8_t *take(long count) {
    if (count < 0 || count > kBufferSize) return nullptr;
    if (end - start < count) {
      const long left = end - start;
      std::memmove(buffer, buffer + start, static_cast<size_t>(left));
      start = 0;
      end = left + fetch(buffer + left, kBufferSize - left);
      if (end < count) return nullptr;
    }
    const uint8_t *p = buffer + start;
    start += count;
    return p;
  }

  // Exactly `count` bytes into dest: the buffered ones first, then straight from the file (the
  // buffer is then empty).
  bool direct(uint8_t *dest, long count) {
    if (end - start >= count) {
      std::memcpy(dest, buffer + start, static_cast<size_t>(count));
      start += count;
      return true;
    }
    const long from_buffer = end - start;
    std::memcpy(dest, buffer + start, static_cast<size_t>(from_buffer));
    start = end = 0;
    return fetch(dest + from_buffer, count - from_buffer) == count - from_buffer;
  }
};

// One record: the shape's text, size, class byte and its rows.
struct Record {
  char text[NOTATION_TEXT_BYTES];
  int width = 0, height = 0;
  int class_byte = 0;
  uint32_t rows[2 * OCR_MAX_HEIGHT];  // the bitmap; a shape's second plane behind it
};

bool record_fail(int code) {
  engine_error(MOD_SHAPE_RECORDS, SEV_ERROR, code);
  return fail(OCR_ERR_RECORD);
}

bool read_record(Reader &in, Record &rec) {
  const uint8_t *h = in.take(22);
  if (h == nullptr) return record_fail(OCR_ERR_RECORD_HEADER);
  std::memcpy(rec.text, h, NOTATION_TEXT_BYTES);
  rec.width = be16(h + 8);
  rec.height = be16(h + 10);
  rec.class_byte = h[14];
  const long length = be16(h + 20);
  if (rec.width < 1 || rec.width > OCR_MAX_WIDTH || rec.height < 2 || rec.height > OCR_MAX_HEIGHT)
    return fail(OCR_ERR_FORMAT);
  const uint8_t *code = in.take(length);
  if (code == nullptr) return record_fail(OCR_ERR_RECORD_DATA);

  // Note 2: decode the line, undo the row XOR, one word per row.
  const int row_bits = (rec.width + 7) / 8 * 8;
  // The line is decoded onto white: only the words the rows below read are cleared.
  uint32_t line[OCR_MAX_HEIGHT + 1];
  const int line_words = (row_bits * rec.height + 31) / 32 + 1;
  std::memset(line, 0, sizeof(uint32_t) * line_words);
  int32_t pixels = row_bits * rec.height;
  if (decode_run_bitmap_on_white(code, 0, length * 8, line, 0, &pixels) < 0) return record_fail(OCR_ERR_RECORD_BITMAP);
  uint32_t previous = 0;
  if (row_bits == 32) {  // a row is a word of the line
    for (int r = 0; r < rec.height; ++r) rec.rows[r] = previous ^= line[r];
    return true;
  }
  // The rows are read in order through a 64-bit window over the line whose top `valid` bits
  // (at least 32 before each row) are the line's next pixels. It reads ceil(rows' bits / 32) + 1
  // words, at most OCR_MAX_HEIGHT + 1, all inside `line`; those past the line's pixels are zero.
  const uint32_t keep = ~(0xFFFFFFFFu >> row_bits);
  uint64_t window = (static_cast<uint64_t>(line[0]) << 32) | line[1];
  int valid = 64, next = 2;
  for (int r = 0; r < rec.height; ++r) {
    previous ^= static_cast<uint32_t>(window >> 32) & keep;  // undo the XOR with the row above
    rec.rows[r] = previous;
    window <<= row_bits;
    valid -= row_bits;
    if (valid < 32) {
      window |= static_cast<uint64_t>(line[next++]) << (32 - valid);
      valid += 32;
    }
  }
  return true;
}

void free_tree(GroupTree *t) {
  if (t == nullptr) return;
  if (t->in_image == 0) {
    hblock_free(t->nodes);
    hblock_free(t->program);
    hblock_free(t->steps);
    hblock_free(t->step_first);
  }
  hblock_free(t->enable);
  hblock_free(t->score);
  hblock_free(t->walk);
  hblock_free(t->walk_steps);
  hblock_free(t);
}

void free_group(ShapeGroup &g) {
  GroupData *d = g.data;
  if (d != nullptr) {
    free_tree(d->tree);
    varray_free(d->shapes);
    hblock_free(d->strings);
    hblock_free(d);
  }
  g.data = nullptr;
  g.data_handle = nullptr;
}

// Shape n of a group as it stands (no pending planes made), or NULL.
ShapeEntry *shape_at(GroupData *group, int n) { return static_cast<ShapeEntry *>(varray_item(group->shapes, n)); }

// What a group's first reader makes (notes 7 and 9) is made under this lock, once: any other
// reader waits for it.
std::mutex g_making;

// Note 9: the second planes loading left pending.
void make_pending_planes(GroupData *d) {
  if (__atomic_load_n(&d->planes_pending, __ATOMIC_ACQUIRE) == 0) return;
  const std::lock_guard<std::mutex> hold(g_making);
  const int pending = d->planes_pending;
  if (pending == 0) return;
  for (int i = 0; i < pending; ++i) {
    ShapeEntry *e = shape_at(d, i);
    if (e == nullptr) break;
    uint32_t *rows = shape_rows(e);
    if (d->plane_degraded != 0) plane_second_degraded(rows, d->height, d->plane_width, rows + d->height);
    else plane_second(rows, d->height, d->plane_width, rows + d->height);
  }
  __atomic_store_n(&d->planes_pending, 0, __ATOMIC_RELEASE);
}

// A new, empty group of the set with room for `room` shapes (note 8); false when memory is
// short (the set is unchanged).
bool create_group(OcrData *set, int flags, int group_byte, int height, int width, int room) {
  auto *d = static_cast<GroupData *>(hblock_alloc(sizeof(GroupData)));
  if (d == nullptr) return false;
  d->shapes = varray_reserve(std::clamp(room, 1, kMaxShapes), OCR_SHAPE_HEAD + 8 * height);
  d->strings = static_cast<GroupStrings *>(hblock_alloc(sizeof(GroupStrings)));
  ShapeGroup g{};
  g.data = d;
  if (d->shapes == nullptr || d->strings == nullptr) {
    free_group(g);
    return false;
  }
  d->shapes_handle = hblock_handle(d->shapes);
  d->strings_handle = hblock_handle(d->strings);
  d->height = height;
  d->first_shape = d->last_shape = -1;
  d->cursor = -1;
  d->serial = ocrdata_new_serial();
  g.flags = static_cast<uint16_t>(flags);
  g.height = static_cast<int16_t>(height);
  g.width = static_cast<int16_t>(width);
  g.group_byte = static_cast<int16_t>(group_byte);
  g.data_handle = hblock_handle(d);
  set->groups[set->group_count++] = g;
  return true;
}

// Checks of note 3 on a tree's links, for a group that holds `shapes` shapes (its programs are
// checked as they are read out). `work` has room for 2 x node_count 32-bit values.
bool tree_is_sound(const GroupTree &t, int shapes, int32_t *work) {
  const int n = t.node_count;
  const int root = n - 1;
  for (int i = 0; i < n; ++i) {
    const TreeNode &node = t.nodes[i];
    if (node.first_child < -1 || node.first_child >= n || node.next < -1 || node.next >= n) return false;
    if (node.offset >= static_cast<uint32_t>(t.program_length)) return false;
    if (i != root && (node.parent < 0 || node.parent >= n)) return false;
    if (i != root && node.first_child == -1 && i >= shapes) return false;  // a leaf without its shape
  }
  // No cycle through the child and next links: remove nodes without incoming links until none
  // is left (Kahn's order); work[0, n) holds the incoming counts, work[n, 2n) a stack of nodes.
  int32_t *incoming = work;
  int32_t *stack = work + n;
  std::memset(incoming, 0, sizeof(int32_t) * n);
  for (int i = 0; i < n; ++i) {
    if (t.nodes[i].first_child >= 0) ++incoming[t.nodes[i].first_child];
    if (t.nodes[i].next >= 0) ++incoming[t.nodes[i].next];
  }
  int stack_top = 0, removed = 0;
  for (int i = 0; i < n; ++i)
    if (incoming[i] == 0) stack[stack_top++] = i;
  while (stack_top > 0) {
    const int v = stack[--stack_top];
    ++removed;
    for (int to : {static_cast<int>(t.nodes[v].first_child), static_cast<int>(t.nodes[v].next)}) {
      if (to >= 0 && --incoming[to] == 0) stack[stack_top++] = to;
    }
  }
  return removed == n;
}

// Reads every node's program out into absolute positions, so that a walk neither decodes base
// steps nor looks for the end byte, and checks the programs on the way (note 3): each must end
// inside the program bytes and read only positions below 2 x positions. Runs on a tree whose
// node offsets lie inside the program bytes. Programs may share bytes, but a tree whose read-out
// would be far longer than its program bytes is refused (a few nodes pointing into one long
// program must not cost gigabytes). One pass over each program does both: checking every byte's
// reach beforehand, then counting and then copying the steps, read the bytes three times and
// kept a working value for each (about a tenth of a script's loading).
__attribute__((noinline)) int read_out_programs(GroupTree &t) {
  const int n = t.node_count;
  t.step_first = static_cast<uint32_t *>(hblock_alloc_uncleared(sizeof(uint32_t) * (static_cast<size_t>(n) + 1)));
  if (t.step_first == nullptr) return OCR_ERR_MEMORY;
  const size_t most = 4 * static_cast<size_t>(t.program_length) + 65536;
  const uint8_t *program = t.program;
  // A program that starts behind the last end byte has no end; every other one stops at an end
  // byte inside the program bytes, so the walk below needs no bound of its own.
  long last_end = static_cast<long>(t.program_length) - 1;
  while (last_end >= 0 && program[last_end] != 255) --last_end;
  // Programs that share no bytes read out to fewer steps than there are program bytes; room for
  // more is made as they come.
  size_t room = std::max<size_t>(static_cast<size_t>(t.program_length), 1);
  uint16_t *steps = static_cast<uint16_t *>(hblock_alloc_uncleared(sizeof(uint16_t) * room));
  if (steps == nullptr) return OCR_ERR_MEMORY;
  t.steps = steps;
  const uint64_t positions = 2 * static_cast<uint64_t>(t.positions);
  size_t k = 0;
  for (int i = 0; i < n; ++i) {
    t.step_first[i] = static_cast<uint32_t>(k);
    const uint32_t offset = t.nodes[i].offset;
    if (static_cast<long>(offset) > last_end) return OCR_ERR_FORMAT;
    uint64_t base = 0, highest = 0;
    for (const uint8_t *p = program + offset;; ++p) {
      const unsigned b = *p;
      if (b >= 254) {
        if (b == 255) break;
        base += 254;
        continue;
      }
      const uint64_t position = base + b;
      highest = position > highest ? position : highest;
      if (k == room) {
        if (room > most) return OCR_ERR_FORMAT;
        const size_t grown_room = std::min(2 * room, most + 1);
        auto *grown = static_cast<uint16_t *>(hblock_realloc(steps, sizeof(uint16_t) * grown_room));
        if (grown == nullptr) return OCR_ERR_MEMORY;
        t.steps = steps = grown;
        room = grown_room;
      }
      steps[k++] = static_cast<uint16_t>(position);
    }
    if (highest >= positions || k > most) return OCR_ERR_FORMAT;
  }
  t.step_first[n] = static_cast<uint32_t>(k);
  if (k + 1 < room) {  // the room not used goes back (where the block cannot be cut, it stays)
    auto *fitted = static_cast<uint16_t *>(hblock_realloc(steps, sizeof(uint16_t) * std::max<size_t>(k, 1)));
    if (fitted != nullptr) t.steps = fitted;
  }
  return 0;
}

// Reads the tree block of group `g` (note 1, 3); reports its own failure code.
bool load_tree(Reader &in, OcrData *set, int g) {
  ShapeGroup &group = set->groups[g];
  uint8_t head[32];
  if (!in.direct(head, sizeof head)) return fail(OCR_ERR_FORMAT);
  const int positions = be16(head);
  const int n = be16(head + 6);
  const uint32_t program_length = be32(head + 12);
  if (positions != group.height * group.width || n < 1 || n > kMaxNodes || program_length > INT32_MAX)
    return fail(OCR_ERR_FORMAT);

  auto *t = static_cast<GroupTree *>(hblock_alloc(sizeof(GroupTree)));
  if (t == nullptr) return fail(OCR_ERR_MEMORY);
  t->positions = positions;
  t->node_count = n;
  t->walk_count = -1;
  t->program_length = static_cast<int32_t>(program_length);
  auto abandon = [t](int code) {
    free_tree(t);
    return fail(code);
  };

  // A stored node has the fields of a TreeNode in their order, big-endian: the nodes are read
  // into their block and turned round in place.
  t->nodes = static_cast<TreeNode *>(hblock_alloc_uncleared(sizeof(TreeNode) * n));
  if (t->nodes == nullptr) return abandon(OCR_ERR_MEMORY);
  if (!in.direct(reinterpret_cast<uint8_t *>(t->nodes), static_cast<long>(n) * 12)) return abandon(OCR_ERR_FORMAT);
  for (int i = 0; i < n; ++i) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(t->nodes + i);
    const TreeNode node{be32(p), static_cast<int16_t>(be16(p + 4)), static_cast<int16_t>(be16(p + 6)),
                        static_cast<int16_t>(be16(p + 8)), static_cast<int16_t>(be16(p + 10))};
    t->nodes[i] = node;
  }

  // The program bytes grow with what the file delivers (note 1).
  size_t room = program_length < kProgramStep ? program_length : kProgramStep;
  t->program = static_cast<uint8_t *>(hblock_alloc_uncleared(room > 0 ? room : 1));
  if (t->program == nullptr) return abandon(OCR_ERR_MEMORY);
  size_t got = 0;
  while (got < program_length) {
    if (got == room) {
      room = program_length - room < room ? program_length : room * 2;
      auto *grown = static_cast<uint8_t *>(hblock_realloc(t->program, room));
      if (grown == nullptr) return abandon(OCR_ERR_MEMORY);
      t->program = grown;
    }
    if (!in.direct(t->program + got, static_cast<long>(room - got))) return abandon(OCR_ERR_FORMAT);
    got = room;
  }

  t->enable = static_cast<uint8_t *>(hblock_alloc_uncleared(n));
  t->score = static_cast<uint8_t *>(hblock_alloc_uncleared(n));
  // The checks' working room is written before it is read: it is neither cleared nor kept.
  std::unique_ptr<int32_t[]> work(new (std::nothrow) int32_t[2 * static_cast<size_t>(n)]);
  if (t->enable == nullptr || t->score == nullptr || work == nullptr) return abandon(OCR_ERR_MEMORY);
  const bool sound = tree_is_sound(*t, group_shape_count(group.data), work.get());
  work.reset();
  if (!sound) return abandon(OCR_ERR_FORMAT);
  if (const int code = read_out_programs(*t); code != 0) return abandon(code);
  std::memset(t->enable, 1, n);  // note 5
  std::memset(t->score, 1, n);
  for (int i = 0; i < n - 1; ++i)
    if (t->nodes[i].first_child == -1) ++t->leaf_count;
  t->nodes_handle = hblock_handle(t->nodes);
  t->program_handle = hblock_handle(t->program);
  t->enable_handle = hblock_handle(t->enable);
  t->score_handle = hblock_handle(t->score);
  t->steps_handle = hblock_handle(t->steps);
  t->step_first_handle = hblock_handle(t->step_first);
  t->walk_pending = 1;  // note 7
  group.data->tree = t;
  group.data->tree_handle = hblock_handle(t);
  group.data->has_tree = 1;
  group.data->serial = ocrdata_new_serial();
  return true;
}

// The internal codes take the geometry of the letters they stand for.
void copy_geometry_table(int8_t *t) {
  t[1] = t[108];
  t[11] = t[106];
  t[976] = t[948];
  if (t[951] != 0) t[1016] = t[110];
  t[1017] = t[940];
  if (t[967] != 0) t[1018] = t[120];
  t[3] = t[1074];
  t[4] = t[1075];
  t[5] = t[1073];
  t[6] = t[1080];
  t[7] = t[1081];
  t[8] = t[1087];
  t[9] = t[1090];
  t[10] = t[1107];
  t[12] = t[48];
}

// Reads the trailer; reports its own failure code (or none for a table count that is no number).
bool load_trailer(Reader &in, OcrData *set) {
  const uint8_t *tag = in.take(12);
  if (tag == nullptr || std::memcmp(tag, "velatop", 7) != 0) return fail(OCR_ERR_FORMAT);
  if (tag[11] != '0' && tag[11] != '1') return fail(OCR_ERR_FORMAT);
  if (tag[9] < '0' || tag[9] > '9' || tag[10] < '0' || tag[10] > '9') return false;
  const int tables = (tag[9] - '0') * 10 + (tag[10] - '0');
  const int version = tag[11] - '0';
  if (tables <= OCR_COMMON_TABLES || (tables - OCR_COMMON_TABLES) % 3 != 0) return fail(OCR_ERR_FORMAT);
  const long bytes = static_cast<long>(tables) * OCR_TABLE_BYTES;
  auto *block = static_cast<uint8_t *>(hblock_alloc_uncleared(bytes));
  if (block == nullptr) return fail(OCR_ERR_MEMORY);
  if (!in.direct(block, bytes)) {
    hblock_free(block);
    return fail(OCR_ERR_FORMAT);
  }
  // Fixed copies in the common table (records of six bytes): 1017 takes 942's, 10 takes 1107's.
  std::memcpy(block + 6 * 1017, block + 6 * 942, 6);
  std::memcpy(block + 6 * 10, block + 6 * 1107, 6);
  for (long at = kCommonBytes; at < bytes; at += OCR_TABLE_BYTES) copy_geometry_table(reinterpret_cast<int8_t *>(block + at));
  set->trailer = block;
  set->trailer_handle = hblock_handle(block);
  set->table_count = tables;
  set->version = version;
  set->geom_count = (tables - OCR_COMMON_TABLES) / 3;
  set->geom = reinterpret_cast<CharGeometry *>(block + kCommonBytes);
  return true;
}

// Reads one section (note 3, 4).
// A `known` string index for codes the group's string table does not hold yet.
constexpr int kNewString = -2;

// group_shape_add with the index of the shape's string when the caller knows it (`known`, found
// for the same codes in this group before, or kNewString), or -1 to search the group's strings; without
// `with_plane` only the bitmap is written (loading makes the second plane later, note 9).
int shape_add(GroupData *group, const uint32_t *rows, int height, const uint16_t *codes, int class_byte, int known,
              bool with_plane) {
  const int length = wstr_len(codes);
  if (group == nullptr || group->shapes == nullptr || group->strings == nullptr || rows == nullptr ||
      height != group->height || length < 0 || length > OCR_STRING_CODES - 1) {
    engine_error(MOD_OCRDATA, SEV_ERROR, OCR_ERR_NO_ENTRY);
    return -1;
  }
  GroupStrings *strings = group->strings;
  // The strings of a group are distinct, so a string known for these codes, or the string of the
  // shape added last when it is the same, is the one the search from the first would find.
  int string_index = 0;
  const ShapeEntry *last = group->last_shape >= 0 ? shape_at(group, group->last_shape) : nullptr;
  if (known >= 0 && known < strings->count) {
    string_index = known;
  } else if (known == kNewString) {
    string_index = strings->count;
  } else if (last != nullptr && last->string_index >= 0 && last->string_index < strings->count &&
             wstr_cmp(strings->codes[last->string_index], codes) == 0) {
    string_index = last->string_index;
  } else {
    while (string_index < strings->count && wstr_cmp(strings->codes[string_index], codes) != 0) ++string_index;
  }
  if (string_index == strings->count && strings->count == OCR_MAX_STRINGS) {
    engine_error(MOD_OCRDATA, SEV_ERROR, OCR_ERR_FORMAT);  // more distinct strings than a group holds
    return -1;
  }
  if (varray_count(group->shapes) >= kMaxShapes) {
    engine_error(MOD_OCRDATA, SEV_ERROR, OCR_ERR_NO_INDEX);
    return -1;
  }
  int index = varray_add(group->shapes);
  if (index < 0) {
    // Half as many records again (at least one step): loading a group of n shapes then copies
    // O(n) records in all instead of n * n / 256 (under the sanitizers these copies were more
    // than half of a language's start).
    VArray *grown = varray_grow_by(group->shapes, std::max<int>(VARRAY_STEP, group->shapes->capacity / 2));
    if (grown == nullptr) {
      engine_error(MOD_OCRDATA, SEV_ERROR, OCR_ERR_TABLE_FULL);
      return -1;
    }
    group->shapes = grown;
    group->shapes_handle = hblock_handle(grown);
    index = varray_add(grown);
    if (index < 0) {
      engine_error(MOD_OCRDATA, SEV_ERROR, OCR_ERR_NO_INDEX);
      return -1;
    }
  }
  auto *entry = static_cast<ShapeEntry *>(varray_item(group->shapes, index));
  std::memset(entry, 0, OCR_SHAPE_HEAD);
  if (string_index == strings->count) wstr_copy(strings->codes[strings->count++], codes);
  entry->string_index = static_cast<int16_t>(string_index);
  wstr_copy(entry->codes, codes);
  entry->next = -1;
  entry->class_byte = static_cast<uint8_t>(class_byte);
  std::memcpy(shape_rows(entry), rows, sizeof(uint32_t) * (with_plane ? 2 : 1) * height);
  if (group->first_shape < 0) group->first_shape = index;
  else shape_at(group, group->last_shape)->next = static_cast<int16_t>(index);
  group->last_shape = index;
  group->serial = ocrdata_new_serial();
  return index;
}

// A group's shape table cut to its shapes (note 8).
void fit_shapes(GroupData *d) {
  d->shapes = varray_fit(d->shapes);
  d->shapes_handle = hblock_handle(d->shapes);
}

bool load_section(Reader &in, OcrData *set) {
  const uint8_t *tag = in.take(12);
  if (tag == nullptr || std::memcmp(tag, "velafbt", 7) != 0) return fail(OCR_ERR_FORMAT);
  const bool paired = tag[11] == '1';
  const uint8_t *h = in.take(20);
  static const uint8_t kMagic[4] = {0x67, 0x4C, 0xC4, 0x76};
  if (h == nullptr || std::memcmp(h, kMagic, 4) != 0) return fail(OCR_ERR_SECTION_HEADER);
  const int records = be16(h + 4);
  const int shapes = paired ? records / 2 : records;
  const int flags = h[10], group_byte = h[11];
  const int first_group = set->group_count;

  Record rec, second;
  // Note 6: the codes of each record text parsed once, and each string of a group found once.
  static_assert(sizeof(uint16_t) * OCR_STRING_CODES == sizeof(uint64_t), "a code string packs into 64 bits");
  std::unordered_map<uint32_t, std::array<uint16_t, OCR_STRING_CODES>> parsed;
  std::array<std::unordered_map<uint64_t, int>, OCR_MAX_GROUPS> string_of;  // a group's strings by their codes
  int previous = -1;  // the group of the record before
  for (int i = 0; i < shapes; ++i) {
    if (!read_record(in, rec)) return false;
    if (paired) {
      if (!read_record(in, second)) return false;
      if (second.width != rec.width || second.height != rec.height) return fail(OCR_ERR_FORMAT);
    }
    int g = first_group;
    while (g < set->group_count && (set->groups[g].height != rec.height || set->groups[g].width != rec.width)) ++g;
    if (g != previous && previous >= 0) fit_shapes(set->groups[previous].data);  // note 8
    previous = g;
    if (g == set->group_count) {
      if (set->group_count == OCR_MAX_GROUPS) return fail(OCR_ERR_FORMAT);
      if (!create_group(set, flags, group_byte, rec.height, rec.width, shapes - i)) return fail(OCR_ERR_GROUP);
    }
    uint32_t text = 0;
    std::memcpy(&text, rec.text, NOTATION_TEXT_BYTES);
    auto known_codes = parsed.find(text);
    if (known_codes == parsed.end()) {
      std::array<uint16_t, OCR_STRING_CODES> codes{};
      if (notation_parse(rec.text, NOTATION_TEXT_BYTES, codes.data(), OCR_STRING_CODES) < 0) return fail(OCR_ERR_TEXT);
      known_codes = parsed.emplace(text, codes).first;
    }
    const uint16_t *codes = known_codes->second.data();
    // A paired record brings its second plane; otherwise it is made on first use (note 9).
    if (paired) std::memcpy(rec.rows + rec.height, second.rows, sizeof(uint32_t) * rec.height);
    // The group is this section's, so its string table holds exactly the strings found here.
    uint64_t packed = 0;
    std::memcpy(&packed, codes, sizeof packed);
    std::unordered_map<uint64_t, int> &strings = string_of[g];
    const auto known_string = strings.find(packed);
    const bool is_new = known_string == strings.end();
    const int index = shape_add(set->groups[g].data, rec.rows, rec.height, codes, rec.class_byte,
                                is_new ? kNewString : known_string->second, paired);
    if (index < 0) return fail(OCR_ERR_ADD_SHAPE);
    if (is_new) strings.emplace(packed, shape_at(set->groups[g].data, index)->string_index);
  }
  for (int g = first_group; g < set->group_count; ++g) {
    GroupData *d = set->groups[g].data;
    fit_shapes(d);  // note 8
    if (!paired) {  // note 9
      d->planes_pending = group_shape_count(d);
      d->plane_width = set->groups[g].width;
      d->plane_degraded = (flags & OCR_GROUP_DEGRADED_PLANE) != 0;
    }
  }
  for (int g = first_group; g < set->group_count; ++g)
    if (!load_tree(in, set, g)) return fail(OCR_ERR_TREE);
  return true;
}

bool load_all(Reader &in, OcrData *set) {
  const uint8_t *head = in.take(12);
  if (head == nullptr || std::memcmp(head, "velaocr", 7) != 0 || head[11] < '0' || head[11] > '9')
    return fail(OCR_ERR_FORMAT);
  const int sections = head[11] - '0';
  for (int s = 0; s < sections; ++s)
    if (!load_section(in, set)) return false;
  if (!load_trailer(in, set)) return fail(OCR_ERR_TRAILER);
  return true;
}

// Relocks (lock) or parks (!lock) every block of a set, in the order trailer, then each group's
// data, shape table, tree with its arrays and string table; parking goes the other way round.
bool relock_all(OcrData *set) {
  if (set->trailer_handle != nullptr) {
    set->trailer = static_cast<uint8_t *>(hblock_relock(set->trailer_handle));
    if (set->trailer == nullptr) return false;
    set->geom = set->geom_count > 0 ? reinterpret_cast<CharGeometry *>(set->trailer + kCommonBytes) : nullptr;
  }
  for (int g = 0; g < set->group_count; ++g) {
    ShapeGroup &group = set->groups[g];
    GroupData *d = static_cast<GroupData *>(hblock_relock(group.data_handle));
    if (d == nullptr) return false;
    group.data = d;
    if ((d->shapes = varray_lock(d->shapes_handle)) == nullptr) return false;
    if (d->tree_handle != nullptr) {
      GroupTree *t = static_cast<GroupTree *>(hblock_relock(d->tree_handle));
      if (t == nullptr) return false;
      d->tree = t;
      if (t->in_image == 0) {
        t->nodes = static_cast<TreeNode *>(hblock_relock(t->nodes_handle));
        t->program = static_cast<uint8_t *>(hblock_relock(t->program_handle));
        t->steps = static_cast<uint16_t *>(hblock_relock(t->steps_handle));
        t->step_first = static_cast<uint32_t *>(hblock_relock(t->step_first_handle));
      }
      t->enable = static_cast<uint8_t *>(hblock_relock(t->enable_handle));
      t->score = static_cast<uint8_t *>(hblock_relock(t->score_handle));
      if (t->nodes == nullptr || t->program == nullptr || t->enable == nullptr || t->score == nullptr ||
          t->steps == nullptr || t->step_first == nullptr)
        return false;
      if (t->walk_count >= 0) {
        t->walk = static_cast<WalkNode *>(hblock_relock(t->walk_handle));
        // A tree whose masks went into lines keeps no positions in walk order (tree_walk.cpp).
        t->walk_steps = t->walk_steps_handle != nullptr ? static_cast<uint16_t *>(hblock_relock(t->walk_steps_handle))
                                                        : nullptr;
        if (t->walk == nullptr || (t->walk_steps_handle != nullptr && t->walk_steps == nullptr)) return false;
      }
    }
    if ((d->strings = static_cast<GroupStrings *>(hblock_relock(d->strings_handle))) == nullptr) return false;
  }
  return true;
}

bool park_all(OcrData *set) {
  for (int g = set->group_count - 1; g >= 0; --g) {
    GroupData *d = set->groups[g].data;
    if (d == nullptr) continue;
    if (hblock_unlock(d->strings_handle) != 0) return false;
    if (d->tree_handle != nullptr) {
      GroupTree *t = d->tree;
      if (t->walk_count >= 0 &&
          ((t->walk_steps_handle != nullptr && hblock_unlock(t->walk_steps_handle) != 0) ||
           hblock_unlock(t->walk_handle) != 0))
        return false;
      if (t->in_image == 0 &&
          (hblock_unlock(t->step_first_handle) != 0 || hblock_unlock(t->steps_handle) != 0))
        return false;
      if (hblock_unlock(t->score_handle) != 0 || hblock_unlock(t->enable_handle) != 0) return false;
      if (t->in_image == 0 && (hblock_unlock(t->program_handle) != 0 || hblock_unlock(t->nodes_handle) != 0))
        return false;
      if (hblock_unlock(d->tree_handle) != 0) return false;
    }
    if (hblock_unlock(d->shapes_handle) != 0 || hblock_unlock(set->groups[g].data_handle) != 0) return false;
  }
  if (set->trailer_handle != nullptr && hblock_unlock(set->trailer_handle) != 0) return false;
  return true;
}

// Counts the sets freed, so that what callers remember of a set's tables can be told stale when
// a new set is later placed at a freed one's address.
std::atomic<uint32_t> g_sets_freed{0};

// Frees every block of a locked (or partly built) set, and the set.
void free_set(OcrData *set) {
  g_sets_freed.fetch_add(1, std::memory_order_relaxed);
  for (int g = 0; g < set->group_count; ++g) free_group(set->groups[g]);
  hblock_free(set->trailer);
  hblock_free(set);
}

// Note 10: decoded images.
constexpr char kImageMagic[8] = {'q', 'l', 'o', 'c', 'r', 'i', 'm', 'g'};
constexpr uint32_t kImageVersion = 2;
constexpr uint32_t kImageOrder = 0x01020304;  // written natively: an image of another byte order is refused

constexpr uint64_t kHashPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kHashPrime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t rotate_left(uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }

void hash_block(uint64_t *lanes, const uint8_t *p) {
  for (int i = 0; i < 4; ++i) {
    uint64_t w;
    std::memcpy(&w, p + 8 * i, 8);
    lanes[i] = rotate_left(lanes[i] ^ (w * kHashPrime2), 31) * kHashPrime1;
  }
}

// Writes (or, with no destination, only measures) an image: every block starts on 8 bytes.
struct ImageWriter {
  uint8_t *out;
  size_t room;
  size_t at = 0;
  void put(const void *bytes, size_t count) {
    if (out != nullptr && at + count <= room && count > 0) std::memcpy(out + at, bytes, count);
    at += count;
    while (at % 8 != 0) {
      if (out != nullptr && at < room) out[at] = 0;
      ++at;
    }
  }
  void put32(std::initializer_list<int64_t> values) {
    int32_t v[16];
    size_t n = 0;
    for (int64_t x : values) v[n++] = static_cast<int32_t>(x);
    put(v, n * sizeof(int32_t));
  }
};

// Reads an image: every request is checked against the image's end.
struct ImageReader {
  const uint8_t *image;
  size_t size;
  size_t at = 0;
  // `count` bytes (then up to the next 8), or NULL past the end.
  const uint8_t *get(size_t count) {
    const size_t padded = (count + 7) / 8 * 8;
    if (padded < count || padded > size - at) return nullptr;
    const uint8_t *p = image + at;
    at += padded;
    return p;
  }
  bool get32(int32_t *values, size_t n) {
    const uint8_t *p = get(n * sizeof(int32_t));
    if (p == nullptr) return false;
    std::memcpy(values, p, n * sizeof(int32_t));
    return true;
  }
};

size_t write_image(OcrData *set, uint64_t source_size, uint64_t source_hash, uint8_t *out, size_t room) {
  ImageWriter w{out, room};
  w.put(kImageMagic, sizeof kImageMagic);
  const uint32_t head[2] = {kImageVersion, kImageOrder};
  w.put(head, sizeof head);
  const uint64_t source[2] = {source_size, source_hash};
  w.put(source, sizeof source);
  w.put32({set->group_count, set->version, set->table_count, set->geom_count});
  w.put(set->trailer, static_cast<size_t>(set->table_count) * OCR_TABLE_BYTES);
  for (int g = 0; g < set->group_count; ++g) {
    const ShapeGroup &group = set->groups[g];
    GroupData *d = group.data;
    make_pending_planes(d);
    const int shapes = group_shape_count(d);
    w.put32({group.flags, group.height, group.width, group.group_byte, shapes, d->first_shape, d->last_shape,
             d->has_tree, d->strings->count, d->plane_width, d->plane_degraded});
    w.put(d->strings->codes, sizeof(d->strings->codes[0]) * d->strings->count);
    w.put(d->shapes->data, static_cast<size_t>(shapes) * d->shapes->record_size);
    std::vector<int16_t> string_of(static_cast<size_t>(shapes));
    for (int i = 0; i < shapes; ++i) string_of[i] = shape_at(d, i)->string_index;
    w.put(string_of.data(), sizeof(int16_t) * string_of.size());
    if (d->has_tree == 0) continue;
    const GroupTree *t = d->tree;
    const uint32_t steps = t->step_first[t->node_count];
    w.put32({t->positions, t->node_count, t->program_length, t->leaf_count, static_cast<int64_t>(steps)});
    w.put(t->nodes, sizeof(TreeNode) * t->node_count);
    w.put(t->program, static_cast<size_t>(t->program_length));
    w.put(t->steps, sizeof(uint16_t) * steps);
    w.put(t->step_first, sizeof(uint32_t) * (static_cast<size_t>(t->node_count) + 1));
  }
  return w.at;
}

// A block of `bytes` bytes holding `from` (a block of at least one byte, as loading makes them).
template <typename T>
T *block_copy(const uint8_t *from, size_t bytes) {
  auto *block = static_cast<T *>(hblock_alloc_uncleared(bytes > 0 ? bytes : 1));
  if (block != nullptr && bytes > 0) std::memcpy(block, from, bytes);
  return block;
}

// The checks of loading (note 3) on a tree read from an image, and of its read-out programs.
bool image_tree_is_sound(const GroupTree &tree, int shapes, uint32_t steps, int leaves) {
  const GroupTree *t = &tree;
  const int n = t->node_count, positions = t->positions;
  std::unique_ptr<int32_t[]> work(new (std::nothrow) int32_t[2 * static_cast<size_t>(n)]);
  if (work == nullptr) return false;
  // The walk reads what loading checks (note 3): links, read-out positions and their bounds.
  // The loops below run over whole arrays without early exits, so that they are vector loops.
  bool sound = tree_is_sound(*t, shapes, work.get()) && t->step_first[0] == 0 && t->step_first[n] == steps;
  uint32_t descending = 0;
  for (int i = 0; i < n; ++i) descending |= t->step_first[i] > t->step_first[i + 1] ? 1u : 0u;
  unsigned highest = 0;
  for (uint32_t k = 0; k < steps; ++k) highest = std::max<unsigned>(highest, t->steps[k]);
  int leaf_count = 0;
  for (int i = 0; i < n - 1; ++i) leaf_count += t->nodes[i].first_child == -1 ? 1 : 0;
  return sound && descending == 0 && (steps == 0 || highest < 2u * static_cast<unsigned>(positions)) &&
         leaf_count == leaves;
}

// Reads one group of an image into a new group of the set; false when the image is not whole or
// memory is short (the set then holds what was made, for free_set).
bool image_group(ImageReader &in, OcrData *set, bool refer) {
  int32_t f[11];
  if (!in.get32(f, 11)) return false;
  const int flags = f[0], height = f[1], width = f[2], group_byte = f[3], shapes = f[4];
  const int strings = f[8];
  if (flags < 0 || flags > 0xFFFF || height < 2 || height > OCR_MAX_HEIGHT || width < 1 || width > OCR_MAX_WIDTH ||
      group_byte < 0 || group_byte > 0xFF || shapes < 0 || shapes > kMaxShapes || strings < 0 ||
      strings > OCR_MAX_STRINGS || f[5] < -1 || f[5] >= shapes || f[6] < -1 || f[6] >= shapes ||
      (f[7] != 0 && f[7] != 1))
    return false;
  const size_t record = OCR_SHAPE_HEAD + 8 * static_cast<size_t>(height);
  const uint8_t *string_bytes = in.get(sizeof(uint16_t) * OCR_STRING_CODES * strings);
  const uint8_t *shape_bytes = in.get(record * shapes);
  const uint8_t *string_of = in.get(sizeof(int16_t) * shapes);
  if (string_bytes == nullptr || shape_bytes == nullptr || string_of == nullptr) return false;
  // Every shape names a string of the table and the shape after it (or none).
  for (int i = 0; !refer && i < shapes; ++i) {
    ShapeEntry e;
    std::memcpy(&e, shape_bytes + record * i, sizeof e);
    int16_t kept;
    std::memcpy(&kept, string_of + sizeof kept * i, sizeof kept);
    if (e.string_index < 0 || e.string_index >= strings || (e.next != -1 && (e.next <= i || e.next >= shapes)) ||
        std::memcmp(e.codes, string_bytes + sizeof e.codes * e.string_index, sizeof e.codes) != 0 ||
        kept != e.string_index)
      return false;
  }
  // Every string ends within its four codes.
  for (int i = 0; !refer && i < strings; ++i) {
    uint16_t last;
    std::memcpy(&last, string_bytes + sizeof(uint16_t) * (OCR_STRING_CODES * i + OCR_STRING_CODES - 1), sizeof last);
    if (last != 0) return false;
  }
  if (!create_group(set, flags, group_byte, height, width, refer ? 1 : shapes)) return false;
  GroupData *d = set->groups[set->group_count - 1].data;
  if (refer) {  // the shape table stays in the image
    VArray *table = varray_refer(shape_bytes, shapes, static_cast<int>(record));
    if (table == nullptr) return false;
    varray_free(d->shapes);
    d->shapes = table;
    d->shapes_handle = hblock_handle(table);
    d->image_strings = reinterpret_cast<const int16_t *>(string_of);
    d->image_string_count = shapes;
  } else {
    if (shapes > 0) std::memcpy(d->shapes->data, shape_bytes, record * shapes);
    d->shapes->count = shapes;
  }
  std::memcpy(d->strings->codes, string_bytes, sizeof(uint16_t) * OCR_STRING_CODES * strings);
  d->strings->count = strings;
  d->first_shape = f[5];
  d->last_shape = f[6];
  d->plane_width = f[9];
  d->plane_degraded = f[10];
  if (f[7] == 0) return true;

  int32_t h[5];
  if (!in.get32(h, 5)) return false;
  const int positions = h[0], n = h[1], program_length = h[2], leaves = h[3];
  const uint32_t steps = static_cast<uint32_t>(h[4]);
  if (positions != height * width || n < 1 || n > kMaxNodes || program_length < 0 || leaves < 0 || leaves > n)
    return false;
  const uint8_t *nodes = in.get(sizeof(TreeNode) * n);
  const uint8_t *program = in.get(static_cast<size_t>(program_length));
  const uint8_t *step_bytes = in.get(sizeof(uint16_t) * static_cast<size_t>(steps));
  const uint8_t *first_bytes = in.get(sizeof(uint32_t) * (static_cast<size_t>(n) + 1));
  if (nodes == nullptr || program == nullptr || step_bytes == nullptr || first_bytes == nullptr) return false;
  auto *t = static_cast<GroupTree *>(hblock_alloc(sizeof(GroupTree)));
  if (t == nullptr) return false;
  t->positions = positions;
  t->node_count = n;
  t->program_length = program_length;
  t->leaf_count = leaves;
  t->walk_count = -1;
  t->in_image = refer ? 1 : 0;
  if (refer) {  // the image's arrays are aligned for their entries (8 bytes)
    t->nodes = reinterpret_cast<TreeNode *>(const_cast<uint8_t *>(nodes));
    t->program = const_cast<uint8_t *>(program);
    t->steps = reinterpret_cast<uint16_t *>(const_cast<uint8_t *>(step_bytes));
    t->step_first = reinterpret_cast<uint32_t *>(const_cast<uint8_t *>(first_bytes));
  } else {
    t->nodes = block_copy<TreeNode>(nodes, sizeof(TreeNode) * n);
    t->program = block_copy<uint8_t>(program, static_cast<size_t>(program_length));
    t->steps = block_copy<uint16_t>(step_bytes, sizeof(uint16_t) * steps);
    t->step_first = block_copy<uint32_t>(first_bytes, sizeof(uint32_t) * (static_cast<size_t>(n) + 1));
  }
  t->enable = static_cast<uint8_t *>(hblock_alloc_uncleared(n));
  t->score = static_cast<uint8_t *>(hblock_alloc_uncleared(n));
  if (t->nodes == nullptr || t->program == nullptr || t->steps == nullptr || t->step_first == nullptr ||
      t->enable == nullptr || t->score == nullptr) {
    free_tree(t);
    return false;
  }
  if (!refer && !image_tree_is_sound(*t, shapes, steps, leaves)) {
    free_tree(t);
    return false;
  }
  std::memset(t->enable, 1, n);  // note 5
  std::memset(t->score, 1, n);
  if (!refer) {
    t->nodes_handle = hblock_handle(t->nodes);
    t->program_handle = hblock_handle(t->program);
    t->steps_handle = hblock_handle(t->steps);
    t->step_first_handle = hblock_handle(t->step_first);
  }
  t->enable_handle = hblock_handle(t->enable);
  t->score_handle = hblock_handle(t->score);
  t->walk_pending = 1;  // note 7
  d->tree = t;
  d->tree_handle = hblock_handle(t);
  d->has_tree = 1;
  return true;
}

// The set of an image (locked), or NULL. `hashed`: whether source_hash is the hash of the bytes
// (else the bytes are the library's own source of its own image, note 10, and only the size is
// compared).
OcrData *image_set(const uint8_t *image, size_t size, uint64_t source_size, uint64_t source_hash, bool refer,
                   bool hashed = true) {
  if (image == nullptr) return nullptr;
  ImageReader in{image, size};
  const uint8_t *magic = in.get(sizeof kImageMagic);
  const uint8_t *head = in.get(8);
  const uint8_t *source = in.get(16);
  if (magic == nullptr || head == nullptr || source == nullptr || std::memcmp(magic, kImageMagic, 8) != 0)
    return nullptr;
  uint32_t h[2];
  uint64_t s[2];
  std::memcpy(h, head, sizeof h);
  std::memcpy(s, source, sizeof s);
  if (h[0] != kImageVersion || h[1] != kImageOrder || s[0] != source_size || (hashed && s[1] != source_hash))
    return nullptr;
  int32_t f[4];
  if (!in.get32(f, 4)) return nullptr;
  const int groups = f[0], version = f[1], tables = f[2], geom = f[3];
  if (groups < 0 || groups > OCR_MAX_GROUPS || (version != 0 && version != 1) || tables <= OCR_COMMON_TABLES ||
      tables > 99 || (tables - OCR_COMMON_TABLES) % 3 != 0 || geom != (tables - OCR_COMMON_TABLES) / 3)
    return nullptr;
  const size_t trailer_bytes = static_cast<size_t>(tables) * OCR_TABLE_BYTES;
  const uint8_t *trailer = in.get(trailer_bytes);
  if (trailer == nullptr) return nullptr;
  auto *set = static_cast<OcrData *>(hblock_alloc(sizeof(OcrData)));
  if (set == nullptr) return nullptr;
  set->locks = 1;
  set->trailer = block_copy<uint8_t>(trailer, trailer_bytes);
  if (set->trailer == nullptr) {
    free_set(set);
    return nullptr;
  }
  set->trailer_handle = hblock_handle(set->trailer);
  set->table_count = tables;
  set->version = version;
  set->geom_count = geom;
  set->geom = reinterpret_cast<CharGeometry *>(set->trailer + kCommonBytes);
  for (int g = 0; g < groups; ++g) {
    if (!image_group(in, set, refer)) {
      free_set(set);
      return nullptr;
    }
  }
  if (in.at != size) {  // an image holds one set and nothing behind it
    free_set(set);
    return nullptr;
  }
  return set;
}

// Whether a resource is one of the library's own (not one registered at run time, which may go).
bool compiled_in(const EngineResource *r) {
  size_t count = 0;
  const EngineResource *table = engine_embedded_resources(&count);
  return table != nullptr && r >= table && r < table + count;
}

// Note 10: the library's own source of `name` when `file` is it, served in place by the built-in
// file layer. Its compiled-in image was made from these very bytes (the build's tests load every
// such pair through its hash), so they are neither read nor hashed again. NULL otherwise.
const EngineResource *own_source(const char *name, OcrFileRead read, int file) {
  if (read != host_read) return nullptr;
  size_t size = 0;
  const unsigned char *served = host_file_resource(file, &size);
  if (served == nullptr) return nullptr;
  size_t count = 0;
  const EngineResource *table = engine_embedded_resources(&count);
  for (size_t i = 0; table != nullptr && i < count; ++i) {
    const EngineResource &r = table[i];
    if (r.data == served && r.size == size && strcasecmp(r.type, "ocr") == 0 && strcasecmp(r.name, name) == 0)
      return &r;
  }
  return nullptr;
}

// The compiled-in image is read through nearly whole by every page with text; mapped in one call
// it costs one entry into the kernel where touching it page by page cost one fault for every
// 64 KB (about 240 faults for the Latin image). A kernel without the call maps it as before.
void map_whole(const unsigned char *data, size_t size) {
#ifdef MADV_POPULATE_READ
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || size == 0) return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(data) & ~(static_cast<uintptr_t>(page) - 1);
  madvise(reinterpret_cast<void *>(from), reinterpret_cast<uintptr_t>(data) + size - from, MADV_POPULATE_READ);
#else
  (void)data;
  (void)size;
#endif
}

// Note 10: the set of the image stored for resource `name` when the file holds the bytes it was
// made from; NULL otherwise (the file is then read again by the decoder). Reads the file whole.
OcrData *load_from_image(const char *name, OcrFileOpen open, OcrFileClose close, OcrFileRead read) {
  const EngineResource *image = resource_find("OCRIMAGE", name);
  if (image == nullptr) return nullptr;
  const int file = ocr_data_open(open, name);
  if (file == 0) return nullptr;
  if (const EngineResource *own = compiled_in(image) ? own_source(name, read, file) : nullptr; own != nullptr) {
    close(file);
    map_whole(image->data, image->size);
    return image_set(image->data, image->size, own->size, 0, true, false);
  }
  auto *buffer = static_cast<uint8_t *>(hblock_alloc_uncleared(kBufferSize));
  if (buffer == nullptr) {
    close(file);
    return nullptr;
  }
  Reader in{file, read, buffer};
  OcrSourceHash hash;
  ocrdata_source_hash_start(&hash);
  for (;;) {
    const long got = in.fetch(buffer, kBufferSize);
    ocrdata_source_hash_add(&hash, buffer, static_cast<size_t>(got));
    if (got < kBufferSize) break;
  }
  hblock_free(buffer);
  close(file);
  return image_set(image->data, image->size, hash.total, ocrdata_source_hash_end(&hash), compiled_in(image));
}

}  // namespace

extern "C" {

int ocr_data_open(OcrFileOpen open, const char *name) {
  if (open == nullptr || name == nullptr) return 0;
  return open(kFileKindOcr, 0, name);
}

OcrData *ocrdata_load(const char *name, OcrFileOpen open, OcrFileClose close, OcrFileRead read) {
  if (name == nullptr || open == nullptr || close == nullptr || read == nullptr) {
    fail(OCR_ERR_OPEN);
    return nullptr;
  }
  auto *set = static_cast<OcrData *>(hblock_alloc(sizeof(OcrData)));
  if (set == nullptr) {
    fail(OCR_ERR_MEMORY);
    return nullptr;
  }
  if (OcrData *from_image = load_from_image(name, open, close, read); from_image != nullptr) {  // note 10
    hblock_free(set);
    if (ocrdata_unlock(from_image) != 0) {
      ocrdata_free(from_image);
      return nullptr;
    }
    return from_image;
  }
  set->locks = 1;
  const int file = ocr_data_open(open, name);
  if (file == 0) {
    free_set(set);
    fail(OCR_ERR_OPEN);
    return nullptr;
  }
  auto *buffer = static_cast<uint8_t *>(hblock_alloc_uncleared(kBufferSize));
  if (buffer == nullptr) {
    close(file);
    free_set(set);
    fail(OCR_ERR_MEMORY);
    return nullptr;
  }
  Reader in{file, read, buffer};
  const bool loaded = load_all(in, set);
  hblock_free(buffer);
  close(file);
  if (!loaded) {
    free_set(set);
    return nullptr;
  }
  if (ocrdata_unlock(set) != 0) {
    ocrdata_free(set);
    return nullptr;
  }
  return set;
}

void ocrdata_source_hash_start(OcrSourceHash *hash) {
  *hash = OcrSourceHash{};
  for (int i = 0; i < 4; ++i) hash->lanes[i] = kHashPrime1 * static_cast<uint64_t>(i + 1);
}

void ocrdata_source_hash_add(OcrSourceHash *hash, const void *bytes, size_t count) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  hash->total += count;
  if (hash->pending_count > 0) {
    const size_t take = std::min<size_t>(count, 32 - static_cast<size_t>(hash->pending_count));
    std::memcpy(hash->pending + hash->pending_count, p, take);
    hash->pending_count += static_cast<int32_t>(take);
    p += take;
    count -= take;
    if (hash->pending_count < 32) return;
    hash_block(hash->lanes, hash->pending);
    hash->pending_count = 0;
  }
  for (; count >= 32; p += 32, count -= 32) hash_block(hash->lanes, p);
  std::memcpy(hash->pending, p, count);
  hash->pending_count = static_cast<int32_t>(count);
}

uint64_t ocrdata_source_hash_end(const OcrSourceHash *hash) {
  uint64_t lanes[4];
  std::memcpy(lanes, hash->lanes, sizeof lanes);
  uint8_t last[32] = {};
  std::memcpy(last, hash->pending, static_cast<size_t>(hash->pending_count));
  last[31] = static_cast<uint8_t>(hash->pending_count);
  hash_block(lanes, last);
  uint64_t h = hash->total * kHashPrime2;
  for (int i = 0; i < 4; ++i) h = rotate_left(h ^ lanes[i], 27) * kHashPrime1 + kHashPrime2;
  h ^= h >> 33;
  h *= kHashPrime2;
  h ^= h >> 29;
  return h;
}

size_t ocrdata_image_write(OcrData *set, uint64_t source_size, uint64_t source_hash, uint8_t *out, size_t room) {
  if (set == nullptr || ocrdata_lock(set) != 0) return 0;
  const size_t size = write_image(set, source_size, source_hash, out, room);
  if (ocrdata_unlock(set) != 0) return 0;
  return size;
}

OcrData *ocrdata_image_load(const uint8_t *image, size_t size, uint64_t source_size, uint64_t source_hash,
                            int refer) {
  OcrData *set = image_set(image, size, source_size, source_hash, refer != 0);
  if (set != nullptr && ocrdata_unlock(set) != 0) {
    ocrdata_free(set);
    return nullptr;
  }
  return set;
}

int ocrdata_lock(OcrData *set) {
  if (set == nullptr) return -1;
  if (set->locks > 0) {
    ++set->locks;
    return 0;
  }
  if (!relock_all(set)) return -1;
  set->locks = 1;
  return 0;
}

int ocrdata_unlock(OcrData *set) {
  if (set == nullptr) return -1;
  if (set->locks == 0) return 0;
  if (set->locks > 1) {
    --set->locks;
    return 0;
  }
  if (!park_all(set)) return -1;
  set->locks = 0;
  return 0;
}

int ocrdata_prepare(OcrData *set, uint8_t *allowed) {
  if (set == nullptr || allowed == nullptr) return -1;
  if (ocrdata_lock(set) != 0) return -1;
  if (allowed_prepare(allowed) != 0) {
    ocrdata_unlock(set);
    return -1;
  }
  int result = 0;
  for (int g = 0; g < set->group_count && result == 0; ++g) {
    const ShapeGroup &group = set->groups[g];
    GroupData *d = group.data;
    if ((group.flags & OCR_GROUP_NO_PREPARE) != 0 || d == nullptr || d->tree == nullptr) continue;
    GroupTree *t = d->tree;
    const int n = t->node_count;
    auto *before = static_cast<uint8_t *>(hblock_alloc_uncleared(n));
    if (before != nullptr) std::memcpy(before, t->enable, n);
    std::memset(t->enable, 0, n);
    // Whether a shape is allowed depends on its code string alone: each of the group's strings is
    // judged once (-2 not yet), and a shape read in place is found through the image's string
    // indexes, without touching its entry (note 10).
    const int shapes = group_shape_count(d);
    int8_t judged[OCR_MAX_STRINGS];
    std::memset(judged, -2, sizeof judged);
    for (int i = 0; i < shapes; ++i) {
      const int string_index = i < d->image_string_count ? d->image_strings[i] : shape_at(d, i)->string_index;
      int ok = -1;
      if (string_index >= 0 && string_index < d->strings->count) {
        if (judged[string_index] == -2) judged[string_index] = static_cast<int8_t>(ustr_allowed_work(d->strings->codes[string_index]));
        ok = judged[string_index];
      } else {
        ok = ustr_allowed_work(shape_at(d, i)->codes);
      }
      if (ok < 0) {
        result = -1;
        break;
      }
      if (ok == 1 && i < n) t->enable[i] = 1;
    }
    // Every enabled node enables its parent; nodes are numbered before their parents.
    if (n < 2) {
      t->enable[0] = 1;
    } else {
      for (int i = 0; i <= n - 2; ++i)
        if (t->enable[i] == 1) t->enable[t->nodes[i].parent] = 1;
      t->enable[n - 1] = 1;
    }
    // Note 7.
    if (before == nullptr || std::memcmp(before, t->enable, n) != 0) {
      t->walk_pending = 1;
      d->serial = ocrdata_new_serial();
    }
    hblock_free(before);
  }
  allowed_release();
  if (ocrdata_unlock(set) != 0) return -1;
  return result;
}

int ocrdata_free(OcrData *set) {
  if (set == nullptr) return 0;
  if (set->locks == 0 && !relock_all(set)) return -1;
  free_set(set);
  return 0;
}

uint32_t ocrdata_generation(void) { return g_sets_freed.load(std::memory_order_relaxed); }

int ocrdata_geom_count(const OcrData *set, int *count) {
  if (set == nullptr || count == nullptr) return -1;
  *count = set->geom_count;
  return 0;
}

const CharGeometry *ocrdata_geom_record(const OcrData *set, int n) {
  if (set == nullptr || set->geom == nullptr || n < 0 || n >= set->geom_count) return nullptr;
  return set->geom + n;
}

const int8_t *ocrdata_common_table(const OcrData *set) {
  return set != nullptr ? reinterpret_cast<const int8_t *>(set->trailer) : nullptr;
}

int ocrdata_group_count(const OcrData *set) { return set != nullptr ? set->group_count : -1; }

ShapeGroup *ocrdata_group(OcrData *set, int n) {
  if (set == nullptr || n < 0 || n >= set->group_count) return nullptr;
  return &set->groups[n];
}

int group_shape_count(const GroupData *group) { return group != nullptr ? varray_count(group->shapes) : -1; }

ShapeEntry *group_shape(GroupData *group, int n) {
  if (group == nullptr) return nullptr;
  make_pending_planes(group);
  return shape_at(group, n);
}

void group_shapes_ready(GroupData *group) {
  if (group != nullptr) make_pending_planes(group);
}

uint32_t *shape_rows(ShapeEntry *shape) {
  return shape != nullptr ? reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(shape) + OCR_SHAPE_HEAD) : nullptr;
}

uint32_t *shape_plane(ShapeEntry *shape, int height) {
  return shape != nullptr ? shape_rows(shape) + height : nullptr;
}

int group_string_count(const GroupData *group) {
  return group != nullptr && group->strings != nullptr ? group->strings->count : -1;
}

const uint16_t *group_string(const GroupData *group, int n) {
  if (group == nullptr || group->strings == nullptr || n < 0 || n >= group->strings->count) return nullptr;
  return group->strings->codes[n];
}

GroupTree *group_tree(GroupData *group) {
  if (group == nullptr) return nullptr;
  make_pending_planes(group);
  if (!group->has_tree) return nullptr;
  // Note 7: a tree whose enabled nodes changed since its order was made (or that has none yet)
  // gets it before its walk; without one (short of memory) the walk follows the links.
  GroupTree *t = group->tree;
  if (__atomic_load_n(&t->walk_pending, __ATOMIC_ACQUIRE) != 0) {
    const std::lock_guard<std::mutex> hold(g_making);
    if (t->walk_pending != 0) tree_walk_order(t);
  }
  return t;
}

int group_shape_add(GroupData *group, const uint32_t *rows, int height, const uint16_t *codes, int class_byte) {
  return shape_add(group, rows, height, codes, class_byte, -1, true);
}

uint64_t ocrdata_new_serial(void) {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // extern "C"
