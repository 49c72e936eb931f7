/*
 * output_run.cpp: OutputTextBlock and the writers' callbacks (see output_run.h).
 *
 *   text_block_new, text_block_append, text_block_text
 *   output_open_text, output_open_binary, output_close, output_read, output_write_text,
 *   output_write_binary, output_seek, output_tell, output_write_failed, output_clear_write_error,
 *   output_note_write_error, output_run_begin, output_run_failed, output_note_run_failure,
 *   output_alloc, output_free, engine_read_one, engine_read_coordinates
 *   memory_open, memory_close, memory_read, memory_write, memory_seek, memory_tell, memory_take
 *
 * Notes
 *  1. The file callbacks share the text-mode file of text_file.h (open, seek, tell, read); only
 *     the binary write differs. A write or close that fails sets a sticky error that the driver
 *     reads after the page: the stream's own error indicator is read before closing it.
 *  2. The memory target answers tell 1, so that the Unicode writer never puts a byte-order mark
 *     into memory; it grows by 200 bytes while fewer than n + 10 bytes are free.
 */
#include "app/output/output_run.h"

#include <cstdio>
#include <cstring>

#include "app/foundation/error_report.h"
#include "app/foundation/memory.h"
#include "engine/interface/lyn832.h"
#include "platform/fermata/text_file.h"

namespace {

int g_write_failed = 0;
int g_run_failed = 0;  // some page of the run failed: the run is not delivered

struct MemoryTarget {
  unsigned char *data = nullptr;
  size_t capacity = 0, length = 0;
};
MemoryTarget g_memory;

struct TextBlockHeader {
  uint32_t length, capacity;
};

}  // namespace

extern "C" GlobalMem text_block_new(uint32_t capacity) {
  GlobalMem h = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, sizeof(TextBlockHeader) + capacity + 1);
  if (h == nullptr) return nullptr;
  auto *head = static_cast<TextBlockHeader *>(global_lock(h));
  head->length = 0;
  head->capacity = capacity;
  global_unlock(h);
  return h;
}

extern "C" int text_block_append(GlobalMem block, const char *bytes, size_t n) {
  if (!global_is_block(block) || global_size(block) < sizeof(TextBlockHeader) || (bytes == nullptr && n > 0)) return -1;
  auto *head = static_cast<TextBlockHeader *>(global_lock(block));
  uint64_t length = head->length, capacity = head->capacity;
  global_unlock(block);
  // A header that claims more than the block holds is taken as the block's real room.
  const uint64_t room = global_size(block) - sizeof(TextBlockHeader);
  if (capacity + 1 > room) capacity = room > 0 ? room - 1 : 0;
  if (length > capacity) length = capacity;
  if (length + n + 2 >= capacity) {
    const uint64_t wanted = length + n + 2 + 1024;
    if (wanted > 0x7FFFFFFF) return -1;
    if (global_realloc(block, sizeof(TextBlockHeader) + wanted + 1, GLOBAL_ZEROINIT) == nullptr) return -1;
    capacity = wanted;
  }
  head = static_cast<TextBlockHeader *>(global_lock(block));
  char *text = reinterpret_cast<char *>(head + 1);
  if (n > 0) std::memcpy(text + length, bytes, n);
  text[length + n] = '\0';
  head->length = static_cast<uint32_t>(length + n);
  head->capacity = static_cast<uint32_t>(capacity);
  global_unlock(block);
  return 0;
}

std::string text_block_text(GlobalMem block) {
  if (!global_is_block(block) || global_size(block) < sizeof(TextBlockHeader)) return {};
  auto *head = static_cast<TextBlockHeader *>(global_lock(block));
  size_t length = head->length;
  const size_t room = global_size(block) - sizeof(TextBlockHeader);
  if (length > room) length = room;
  std::string s(reinterpret_cast<const char *>(head + 1), length);
  global_unlock(block);
  return s;
}

extern "C" void *output_open_text(int, int) {
  void *f = text_file_open(output_run_state().writer_file_name, 0);
  if (f != nullptr) std::setvbuf(static_cast<FILE *>(f), nullptr, _IOFBF, 1 << 16);
  return f;
}

extern "C" void *output_open_binary(int mode, int flags) { return output_open_text(mode, flags); }

extern "C" int output_close(void *file) {
  if (file == nullptr) return -1;
  const bool failed = std::ferror(static_cast<FILE *>(file)) != 0;  // note 1
  const int r = text_file_close(file);
  if (failed || r != 0) g_write_failed = 1;
  return failed ? -1 : r;
}

extern "C" long output_read(void *file, void *buffer, long count) { return text_file_read(file, buffer, count); }

extern "C" long output_write_text(void *file, const void *bytes, long count) {
  const long r = text_file_write(file, bytes, count);
  if (r < 0) g_write_failed = 1;
  return r;
}

extern "C" long output_write_binary(void *file, const void *bytes, long count) {
  if (file == nullptr || count < 0 || (bytes == nullptr && count > 0)) return -1;
  if (count == 0) return 0;
  if (std::fwrite(bytes, 1, static_cast<size_t>(count), static_cast<FILE *>(file)) != static_cast<size_t>(count)) {
    g_write_failed = 1;
    return -1;
  }
  return count;
}

extern "C" int output_seek(void *file, long offset, int origin) { return text_file_seek(file, offset, origin); }
extern "C" long output_tell(void *file) { return text_file_tell(file); }
extern "C" int output_write_failed(void) { return g_write_failed; }
extern "C" void output_clear_write_error(void) { g_write_failed = 0; }
extern "C" void output_note_write_error(void) { g_write_failed = 1; }
extern "C" void output_run_begin(void) { g_write_failed = g_run_failed = 0; }
extern "C" int output_run_failed(void) { return g_run_failed || g_write_failed; }
extern "C" void output_note_run_failure(void) { g_run_failed = 1; }
extern "C" void *output_alloc(size_t size) { return mem_alloc(size); }
extern "C" void output_free(void *address) {
  if (address != nullptr) mem_free(address);
}

// The engine's readers as bound by the program or a test; a program that binds none (a test of
// the page document without an engine) never reads characters, and answers -1 (no character)
// if it did.
namespace {
EngineReaders g_engine_readers = {};
}  // namespace

extern "C" void output_bind_engine_readers(const EngineReaders *readers) {
  g_engine_readers = readers != nullptr ? *readers : EngineReaders{};
}

extern "C" const EngineReaders *output_engine_readers(void) { return &g_engine_readers; }

extern "C" int engine_read_one(int32_t, int index, uint16_t *codes) {
  if (g_engine_readers.read_one == nullptr) return -1;
  return g_engine_readers.read_one(index, reinterpret_cast<unsigned short *>(codes));
}

extern "C" int engine_read_coordinates(int32_t, int index, int16_t *box) {
  if (g_engine_readers.read_coordinates == nullptr) return -1;
  return g_engine_readers.read_coordinates(index, reinterpret_cast<short *>(box));
}

extern "C" void *memory_open(int, int) {
  output_free(g_memory.data);
  g_memory = MemoryTarget();
  g_memory.data = static_cast<unsigned char *>(output_alloc(200));
  if (g_memory.data == nullptr) return nullptr;
  g_memory.capacity = 200;
  return &g_memory;
}

extern "C" int memory_close(void *) { return 0; }

extern "C" long memory_read(void *, void *, long) {
  report_error(ERROR_MODULE_ENGINE, ERROR_SEVERITY_ERROR, ERROR_MEMORY_TARGET_READ);
  return -1;
}

extern "C" long memory_write(void *target, const void *bytes, long count) {
  auto *m = static_cast<MemoryTarget *>(target);
  if (m == nullptr || m->data == nullptr || count < 0 || (bytes == nullptr && count > 0)) return -1;
  const size_t n = static_cast<size_t>(count);
  if (m->capacity - m->length < n + 10) {
    size_t capacity = m->capacity;
    while (capacity - m->length < n + 10) capacity += 200;
    auto *grown = static_cast<unsigned char *>(output_alloc(capacity));
    if (grown == nullptr) return -1;
    std::memcpy(grown, m->data, m->length);
    output_free(m->data);
    m->data = grown;
    m->capacity = capacity;
  }
  std::memcpy(m->data + m->length, bytes, n);
  m->length += n;
  return count;
}

extern "C" int memory_seek(void *, long, int) { return 0; }
extern "C" long memory_tell(void *) { return 1; }

extern "C" void *memory_take(size_t *length) {
  void *data = g_memory.data;
  if (length != nullptr) *length = g_memory.length;
  g_memory = MemoryTarget();
  return data;
}
