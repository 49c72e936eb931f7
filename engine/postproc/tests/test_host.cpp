/*
 * Serves the post-processor's host calls from memory and lets a test make some of them fail. The
 * table holds plain function pointers without a context argument, so they find their settings and
 * data through TestHost::current, which must be set before they are called. Open files live in a
 * map of their own, keyed by handle, with a copy of the bytes and a read position each.
 */
#include "engine/postproc/tests/test_host.h"

#include <algorithm>
#include <cstring>

#include "engine/data/resources.h"
#include "engine/interface/host_services.h"

TestHost *TestHost::current = nullptr;

namespace {

struct OpenFile {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};
std::map<int, OpenFile> g_open;
// Handles start at 1 because t_open answers 0 for failure.
int g_next_file = 1;

size_t t_alloc(MemBlock *b, size_t size) {
  TestHost *h = TestHost::current;
  // Refused calls are counted too, so with fail_alloc_at 3 the third call fails and the fourth
  // goes through.
  if (++h->alloc_calls == h->fail_alloc_at) return 0;
  const size_t got = mem_block_alloc(b, size);
  if (got == size) ++h->live;
  return got;
}
int t_free(MemBlock *b) {
  // Looked at before the block is freed, and a null block leaves the count alone.
  if (*b != nullptr) --TestHost::current->live;
  return mem_block_free(b);
}
size_t t_realloc(MemBlock *b, size_t size) { return mem_block_realloc(b, size); }
size_t t_realloc_2(MemBlock *b, size_t size) {
  if (TestHost::current->fail_realloc_2 != 0) return 0;
  return mem_block_realloc(b, size);
}
long t_decision(void *buffer, long offset, long count, int flag) {
  const auto &d = TestHost::current->decision;
  if (buffer == nullptr || flag != 0 || offset < 0 || static_cast<size_t>(offset) > d.size()) return -1;
  // An offset equal to the size passes the check and reads 0 bytes. With 100 bytes, offset 90 and
  // count 20, 10 are copied.
  const long got = std::min<long>(count, static_cast<long>(d.size()) - offset);
  std::memcpy(buffer, d.data() + offset, static_cast<size_t>(got));
  return got;
}
int t_open(int kind, int, const char *name) {
  auto &files = TestHost::current->files;
  auto it = files.find(name != nullptr ? name : "");
  if (kind != FILE_LANGUAGE_DATA || it == files.end()) return 0;
  const int f = g_next_file++;
  g_open[f] = OpenFile{it->second, 0};
  return f;
}
// A second close of the same handle finds nothing to erase and answers -1.
int t_close(int file) { return g_open.erase(file) == 1 ? 0 : -1; }
int t_seek(long offset, int file) {
  auto it = g_open.find(file);
  if (it == g_open.end() || offset < 0 || static_cast<size_t>(offset) > it->second.bytes.size()) return -1;
  it->second.at = static_cast<size_t>(offset);
  return 0;
}
long t_read(void *buffer, long count, int file) {
  auto it = g_open.find(file);
  if (it == g_open.end() || count < 0) return -1;
  OpenFile &f = it->second;
  // A read at the end gives 0, not an error; a short read moves the position only by what was
  // copied.
  const long got = std::min<long>(count, static_cast<long>(f.bytes.size() - f.at));
  std::memcpy(buffer, f.bytes.data() + f.at, static_cast<size_t>(got));
  f.at += static_cast<size_t>(got);
  return got;
}

}  // namespace

PpHostTable TestHost::table() {
  PpHostTable t{};
  t.file_open = t_open;
  t.file_close = t_close;
  t.alloc = t_alloc;
  t.lock = mem_block_lock;
  t.unlock = mem_block_unlock;
  t.free = t_free;
  t.realloc = t_realloc;
  // Only this entry obeys fail_realloc_2; the other two reallocations go straight to the memory
  // block functions.
  t.realloc_2 = t_realloc_2;
  t.lock_2 = mem_block_lock;
  t.unlock_2 = mem_block_unlock;
  t.free_2 = t_free;
  t.realloc_3 = t_realloc;
  t.decision_read = t_decision;
  t.file_read = t_read;
  t.file_seek_to = t_seek;
  return t;
}

std::vector<uint8_t> decision_resource() {
  const EngineResource *r = resource_find("CTL", "DECISION");
  if (r == nullptr) return {};
  return std::vector<uint8_t>(r->data, r->data + r->size);
}
