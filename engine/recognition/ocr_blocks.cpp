/*
 * ocr_blocks.cpp: handle blocks, record arrays and 16-bit code strings.
 *
 *   hblock_alloc, hblock_alloc_uncleared, hblock_realloc, hblock_free, hblock_handle, hblock_relock, hblock_unlock
 *   varray_create, varray_reserve, varray_add, varray_fit, varray_grow, varray_grow_by, varray_count, varray_item,
 *   varray_lock, varray_unlock, varray_free
 *   wstr_len, wstr_copy, wstr_copy_n, wstr_cat, wstr_cmp, wstr_cmp_n
 *
 * A handle block's room in front of the data holds the handle and keeps the data aligned for any
 * record; blocks come from the engine's memory blocks (host_services.h).
 */
#include "engine/recognition/ocr_blocks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/interface/host_services.h"

namespace {

// Rounds the handle's size up to a multiple of the strictest alignment: an 8-byte handle with
// 16-byte alignment gives (8 + 15) / 16 * 16 = 16. Every step between block start and data address
// uses this one value.
constexpr size_t kRoom = (sizeof(MemBlock) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                         alignof(std::max_align_t);

// Undoes the `+ kRoom` of the allocating and locking functions, so it holds only for the exact
// data address they returned, not for one inside the data.
unsigned char *base_of(const void *address) {
  return const_cast<unsigned char *>(static_cast<const unsigned char *>(address)) - kRoom;
}

// A handle block of `size` bytes, cleared or not.
void *block_alloc(size_t size, bool clear) {
  // Without this test `size + kRoom` could wrap round to a small number and a tiny block would
  // pass for a huge one.
  if (size > SIZE_MAX - kRoom) return nullptr;
  MemBlock block = nullptr;
  if (mem_block_alloc(&block, size + kRoom) != size + kRoom) return nullptr;
  auto *base = static_cast<unsigned char *>(mem_block_lock(&block));
  if (base == nullptr) {
    mem_block_free(&block);
    return nullptr;
  }
  // The handle goes into the block itself, so that the data address alone is enough to resize,
  // unlock or free it later.
  std::memcpy(base, &block, sizeof block);
  if (clear) std::memset(base + kRoom, 0, size);
  return base + kRoom;
}

VArray *make_array(int capacity, int record_size, bool clear) {
  if (capacity < 0 || record_size <= 0) return nullptr;
  if (capacity == 0) capacity = VARRAY_STEP;
  // Dividing the limit instead of multiplying the operands keeps the test itself from overflowing;
  // past it, header plus records fits in a size_t.
  if (static_cast<size_t>(capacity) > (SIZE_MAX - sizeof(VArray)) / static_cast<size_t>(record_size)) return nullptr;
  auto *a = static_cast<VArray *>(block_alloc(sizeof(VArray) + static_cast<size_t>(capacity) * record_size, clear));
  if (a == nullptr) return nullptr;
  // Each header field is set here because the block may come uncleared.
  a->record_size = record_size;
  a->capacity = capacity;
  a->count = 0;
  a->reserved = 0;
  a->data = reinterpret_cast<uint8_t *>(a + 1);
  return a;
}

}  // namespace

extern "C" {

void *hblock_alloc(size_t size) { return block_alloc(size, true); }

void *hblock_alloc_uncleared(size_t size) { return block_alloc(size, false); }

MemBlock hblock_handle(const void *address) {
  if (address == nullptr) return nullptr;
  MemBlock block;
  std::memcpy(&block, base_of(address), sizeof block);
  return block;
}

void *hblock_realloc(void *address, size_t size) {
  if (address == nullptr || size > SIZE_MAX - kRoom) return nullptr;
  // The handle is copied out while the block is still locked; once it is unlocked, the address it
  // would be read from is no longer valid.
  MemBlock block = hblock_handle(address);
  mem_block_unlock(&block);
  if (mem_block_realloc(&block, size + kRoom) != size + kRoom) {
    mem_block_lock(&block);  // the block is unchanged: give the caller its address back
    return nullptr;
  }
  auto *base = static_cast<unsigned char *>(mem_block_lock(&block));
  if (base == nullptr) return nullptr;
  // The handle is stored again because mem_block_realloc receives it by address and may change it.
  std::memcpy(base, &block, sizeof block);
  return base + kRoom;
}

int hblock_free(void *address) {
  if (address == nullptr) return 0;
  MemBlock block = hblock_handle(address);
  mem_block_unlock(&block);
  return mem_block_free(&block);
}

void *hblock_relock(MemBlock handle) {
  if (handle == nullptr) return nullptr;
  auto *base = static_cast<unsigned char *>(mem_block_lock(&handle));
  return base != nullptr ? base + kRoom : nullptr;
}

int hblock_unlock(MemBlock handle) {
  if (handle == nullptr) return -1;
  return mem_block_unlock(&handle);
}

/* Record arrays */

VArray *varray_create(int capacity, int record_size) { return make_array(capacity, record_size, true); }

VArray *varray_reserve(int capacity, int record_size) { return make_array(capacity, record_size, false); }

// Capacity equals count, so varray_add answers -1 until the array is grown. A null `records` is
// accepted only with a count of 0.
VArray *varray_refer(const void *records, int count, int record_size) {
  if ((records == nullptr && count > 0) || count < 0 || record_size <= 0) return nullptr;
  auto *a = static_cast<VArray *>(hblock_alloc(sizeof(VArray)));
  if (a == nullptr) return nullptr;
  a->record_size = record_size;
  a->capacity = a->count = count;
  a->reserved = 1;
  a->data = static_cast<uint8_t *>(const_cast<void *>(records));
  return a;
}

// Only the count changes: the new record holds whatever its room held, which is zeros after
// varray_create but undefined after varray_reserve. A full array is not grown here; the caller
// grows it and adds again.
int varray_add(VArray *a) {
  if (a == nullptr || a->count >= a->capacity) return -1;
  return a->count++;
}

VArray *varray_grow(VArray *a) { return varray_grow_by(a, VARRAY_STEP); }

VArray *varray_grow_by(VArray *a, int more) {
  // Subtracting from INT32_MAX avoids signed overflow: with 128 more, a capacity up to 2147483519
  // passes.
  if (a == nullptr || more <= 0 || a->capacity > INT32_MAX - more) return nullptr;
  const size_t capacity = static_cast<size_t>(a->capacity) + static_cast<size_t>(more);
  if (capacity > (SIZE_MAX - sizeof(VArray)) / static_cast<size_t>(a->record_size)) return nullptr;
  if (a->reserved != 0) {  // the records move into a block of their own, which then grows as any
    const size_t bytes = static_cast<size_t>(a->count) * a->record_size;
    auto *g = static_cast<VArray *>(hblock_alloc_uncleared(sizeof(VArray) + capacity * a->record_size));
    if (g == nullptr) return nullptr;
    *g = *a;
    g->data = reinterpret_cast<uint8_t *>(g + 1);
    if (bytes > 0) std::memcpy(g->data, a->data, bytes);
    // Clears from the last copied record to the new end. Three records of 20 bytes grown by 128
    // give 131 * 20 = 2620 bytes, of which 60 are copied and 2560 cleared.
    std::memset(g->data + bytes, 0, capacity * a->record_size - bytes);
    g->capacity = static_cast<int32_t>(capacity);
    g->reserved = 0;
    // Frees the old header block alone; the outside records are not part of it. This comes last,
    // so a failed allocation above leaves the caller's array usable.
    hblock_free(a);
    return g;
  }
  const size_t old_bytes = sizeof(VArray) + static_cast<size_t>(a->capacity) * a->record_size;
  const size_t new_bytes = sizeof(VArray) + capacity * a->record_size;
  auto *g = static_cast<VArray *>(hblock_realloc(a, new_bytes));
  if (g == nullptr) return nullptr;
  // Only room past the old capacity is cleared. Room between count and old capacity stays as it
  // was, so an array from varray_reserve can still hold unwritten bytes there.
  std::memset(reinterpret_cast<unsigned char *>(g) + old_bytes, 0, new_bytes - old_bytes);
  g->capacity = static_cast<int32_t>(capacity);
  // `data` points into the block itself, so it must be worked out again whenever the block may
  // have moved.
  g->data = reinterpret_cast<uint8_t *>(g + 1);
  return g;
}

// The array with no room behind its last record; the array as it was when it has none already or
// the block cannot be cut.
VArray *varray_fit(VArray *a) {
  if (a == nullptr || a->reserved != 0 || a->count >= a->capacity || (a->count == 0 && a->capacity == 1)) return a;
  // An empty array keeps room for one record: count 0 with capacity 128 is cut to 1, count 5 to 5.
  const int capacity = a->count > 0 ? a->count : 1;
  auto *g = static_cast<VArray *>(hblock_realloc(a, sizeof(VArray) + static_cast<size_t>(capacity) * a->record_size));
  if (g == nullptr) return a;
  g->capacity = capacity;
  g->data = reinterpret_cast<uint8_t *>(g + 1);
  return g;
}

int varray_count(const VArray *a) { return a != nullptr ? a->count : -1; }

// The pointer lasts only until the array is grown, fitted, unlocked or freed, as each of these may
// move or release the block.
void *varray_item(VArray *a, int n) {
  if (a == nullptr || n < 0 || n >= a->count) return nullptr;
  return a->data + static_cast<size_t>(n) * a->record_size;
}

VArray *varray_lock(MemBlock handle) {
  auto *a = static_cast<VArray *>(hblock_relock(handle));
  // The block may lie elsewhere than before it was parked, so the stored address is stale. Records
  // outside the block did not move with it and keep theirs.
  if (a != nullptr && a->reserved == 0) a->data = reinterpret_cast<uint8_t *>(a + 1);
  return a;
}

int varray_unlock(VArray *a) { return a != nullptr ? hblock_unlock(hblock_handle(a)) : -1; }

int varray_free(VArray *a) { return hblock_free(a); }

/* Code strings */

int wstr_len(const uint16_t *s) {
  if (s == nullptr) return -1;
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

uint16_t *wstr_copy(uint16_t *d, const uint16_t *s) {
  if (d == nullptr || s == nullptr) return nullptr;
  int i = 0;
  // The test follows the copy, so the closing 0 is copied too; `d` needs room for wstr_len(s) + 1
  // codes.
  do {
    d[i] = s[i];
  } while (s[i++] != 0);
  return d;
}

uint16_t *wstr_copy_n(uint16_t *d, const uint16_t *s, int n) {
  if (d == nullptr || s == nullptr || n < 0) return nullptr;
  int i = 0;
  for (; i < n && s[i] != 0; ++i) d[i] = s[i];
  // `d` needs room for n + 1 codes: with n = 3, four codes 1 2 3 4 become 1 2 3 0. Codes past the
  // 0 are left untouched.
  d[i] = 0;
  return d;
}

uint16_t *wstr_cat(uint16_t *d, const uint16_t *tail) {
  // A null `d` must stop here, since wstr_len would answer -1 for it. `tail` must not overlap `d`:
  // the copy would overwrite the 0 it has to stop at.
  if (d == nullptr || tail == nullptr) return nullptr;
  wstr_copy(d + wstr_len(d), tail);
  return d;
}

int wstr_cmp_n(const uint16_t *a, const uint16_t *b, int n) {
  if (a == nullptr || b == nullptr) return -1;
  for (int i = 0; i < n; ++i) {
    // A string that is the beginning of the other sorts first, as its closing 0 is below any code:
    // {65, 0} against {65, 66, 0} gives -1 at the second code. With n of 0 or less the answer is
    // 0.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

// The bound is only nominal; the comparison ends at the first difference or the shared closing 0.
int wstr_cmp(const uint16_t *a, const uint16_t *b) { return wstr_cmp_n(a, b, INT32_MAX); }

}  // extern "C"
