/*
 * host_services.cpp: the built-in host services, the engine's memory blocks and file wrappers.
 *
 *   Installed services:  host_services_install, host_services
 *   Built-in set:        builtin_alloc, builtin_free, builtin_realloc, builtin_open, builtin_close,
 *                        builtin_read, builtin_write, builtin_seek, builtin_tell,
 *                        builtin_set_data_folder, builtin_data_folder, builtin_reset_kind12
 *   Memory blocks:       mem_block_alloc, mem_block_free, mem_block_realloc, mem_block_lock,
 *                        mem_block_unlock, engine_mem_callbacks
 *   Wrappers:            host_alloc .. host_realloc, host_open .. host_tell, host_file_read,
 *                        host_file_seek_to, host_file_resource, host_open_shape_file, host_read_exact,
 *                        host_write_exact, host_file_tell, host_file_rewind, host_file_close,
 *                        decision_ctl_read
 *
 * Notes
 *  1. The file table has 63 slots; slot 0 is never used, so a file number is never 0. The slot
 *     of an open is its kind, except kind 12, which takes slot 48 + n / 3 where n counts the
 *     kind-12 opens since do_ocr or set_lyn_language last reset the counter. A kind-12 open that
 *     would need a slot past the table is refused with a report.
 *  2. Opening a kind whose slot is still in use closes the earlier file first, so a file is never
 *     left open and unreachable.
 *  3. A resource is a block of the library's own data: reads copy from it and never go past its
 *     end; seeks are clamped to its bounds.
 *  4. Files of the data folder are named by a plain file name: a name with a path separator or a
 *     ".." is refused, so that no caller can reach outside the folder. Paths that do not fit the
 *     path room are refused, never cut.
 */
#include "engine/interface/host_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"

namespace {

HostServices g_host{};
bool g_host_installed = false;

struct FileSlot {
  int handle = -1;  // -1 closed, -2 an open resource, otherwise a file descriptor
  const unsigned char *base = nullptr;
  long size = 0;     // resource size
  long position = 0; // resource position
  bool at_end = false;
};

FileSlot g_files[FILE_TABLE_SLOTS];
int g_kind12_opens = 0;
char g_data_folder[DATA_FOLDER_ROOM + 2] = "";

bool slot_valid(int file) { return file > 0 && file < FILE_TABLE_SLOTS && g_files[file].handle != -1; }

void slot_release(FileSlot &slot) {
  if (slot.handle >= 0) ::close(slot.handle);
  slot = FileSlot{};
}

// The resource a kind names (type and name), or type NULL when the kind is not a resource.
const char *resource_name_for(int kind, const char *name, const char **type) {
  switch (kind) {
    case FILE_OCR_DATA: *type = "ocr"; return name;
    case FILE_SEGMENT_CTL: *type = "ctl"; return "segment";
    case FILE_DECISION_CTL: *type = "ctl"; return "decision";
    case FILE_CONFUSIONS_CTL: *type = "ctl"; return "confusns";
    default: return nullptr;
  }
}

bool is_data_folder_kind(int kind) {
  return kind == FILE_DATA_10 || kind == FILE_DATA_12 || kind == FILE_DATA_13 ||
         kind == FILE_LANGUAGE_DATA || kind == FILE_DATA_26;
}

bool plain_file_name(const char *name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return false;
  return std::strstr(name, "..") == nullptr;
}

int open_failed(int kind) {
  engine_error(MOD_HOST, 0x10, kind + 0x70);
  return 0;
}

}  // namespace

extern "C" {

int host_services_install(const HostServices *services) {
  if (services == nullptr) return -1;
  g_host = *services;
  g_host_installed = true;
  return 0;
}

const HostServices *host_services(void) { return g_host_installed ? &g_host : nullptr; }

HostServices builtin_host_services(void) {
  return HostServices{builtin_alloc, builtin_free,  builtin_realloc, builtin_open, builtin_close,
                      builtin_read,  builtin_write, builtin_seek,    builtin_tell, nullptr};
}

void *builtin_alloc(size_t size) {
  void *p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) engine_error(MOD_HOST, static_cast<int>(size), 0x20);  // the size stands in the severity place
  return p;
}

int builtin_free(void *pointer) {
  if (pointer == nullptr) {
    engine_error(MOD_HOST, 0xC7, 0x2F);
    return 0;
  }
  std::free(pointer);
  return 0;
}

void *builtin_realloc(void *pointer, size_t size) {
  if (pointer == nullptr) {
    engine_error(MOD_HOST, 0x82, 0x27);
    return nullptr;
  }
  void *p = std::realloc(pointer, size == 0 ? 1 : size);
  if (p == nullptr) engine_error(MOD_HOST, 0x82, 0x28);
  return p;
}

int builtin_set_data_folder(const char *folder) {
  if (folder == nullptr || folder[0] == '\0') {
    g_data_folder[0] = '\0';
    return 0;
  }
  const size_t n = std::strlen(folder);
  if (n > DATA_FOLDER_ROOM) return -1;
  std::memcpy(g_data_folder, folder, n + 1);
  if (folder[n - 1] != '/') {
    g_data_folder[n] = '/';
    g_data_folder[n + 1] = '\0';
  }
  return 0;
}

const char *builtin_data_folder(void) { return g_data_folder; }

void builtin_reset_kind12(void) { g_kind12_opens = 0; }

int builtin_open(int kind, int mode, const char *name, void *user) {
  int slot = kind;
  if (kind == FILE_DATA_12) {
    slot = 48 + g_kind12_opens / 3;
    if (slot >= FILE_TABLE_SLOTS) return open_failed(kind);  // no room left in the table
    ++g_kind12_opens;
  }
  const char *type = nullptr;
  const char *resource = resource_name_for(kind, name, &type);
  if (type != nullptr) {
    const EngineResource *r = resource != nullptr ? resource_find(type, resource) : nullptr;
    if (r == nullptr) return open_failed(kind);
    slot_release(g_files[slot]);
    g_files[slot].handle = -2;
    g_files[slot].base = r->data;
    g_files[slot].size = static_cast<long>(r->size);
    return slot;
  }

  char path[FILE_PATH_ROOM];
  int flags = O_RDONLY;
  bool created_empty = false;
  if (is_data_folder_kind(kind)) {
    if (!plain_file_name(name)) return open_failed(kind);
    const size_t folder = std::strlen(g_data_folder), len = std::strlen(name);
    if (folder + len + 1 > sizeof path) return open_failed(kind);
    std::memcpy(path, g_data_folder, folder);
    std::memcpy(path + folder, name, len + 1);
  } else if (kind == FILE_FULL_PATH) {
    if (name == nullptr || std::strlen(name) + 1 > sizeof path) return 0;
    std::strcpy(path, name);
    if (mode == 1) {
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      created_empty = true;
    } else if (mode == 2) {
      flags = O_RDWR;
    } else if (mode != 0) {
      return 0;
    }
  } else {
    return 0;  // kinds the built-in layer does not serve
  }

  int fd = ::open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0 && kind == FILE_FULL_PATH && mode == 2 && errno == ENOENT) {
    fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    created_empty = true;
  }
  if (fd < 0) return kind == FILE_FULL_PATH ? 0 : open_failed(kind);
  slot_release(g_files[slot]);
  g_files[slot].handle = fd;
  g_files[slot].at_end = created_empty;
  return slot;
}

int builtin_close(int file) {
  if (!slot_valid(file)) return -1;
  FileSlot &slot = g_files[file];
  int result = 0;
  if (slot.handle >= 0) result = ::close(slot.handle) == 0 ? 0 : -1;
  slot = FileSlot{};
  return result;
}

long builtin_read(int file, void *buffer, long count) {
  if (!slot_valid(file) || buffer == nullptr || count < 0) return -1;
  FileSlot &slot = g_files[file];
  if (slot.handle == -2) {
    long n = slot.size - slot.position;
    if (n > count) n = count;
    if (n <= 0) return 0;
    std::memcpy(buffer, slot.base + slot.position, static_cast<size_t>(n));
    slot.position += n;
    return n;
  }
  long total = 0;
  auto *p = static_cast<unsigned char *>(buffer);
  while (total < count) {
    ssize_t n = ::read(slot.handle, p + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return total > 0 ? total : -1;
    if (n == 0) break;
    total += n;
  }
  return total;
}

long builtin_write(int file, const void *buffer, long count) {
  if (!slot_valid(file) || g_files[file].handle == -2 || buffer == nullptr || count < 0) return -1;
  long total = 0;
  const auto *p = static_cast<const unsigned char *>(buffer);
  while (total < count) {
    ssize_t n = ::write(g_files[file].handle, p + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  if (total != count) engine_error(MOD_HOST, 0x20, file + 0x70);
  return total;
}

int builtin_seek(int file, long offset, int whence) {
  if (!slot_valid(file) || whence < 0 || whence > 2) return -1;
  FileSlot &slot = g_files[file];
  if (whence == 2) {
    if (slot.at_end) return 0;
    slot.at_end = true;
    if (slot.handle == -2) {
      slot.position = slot.size + offset;
    } else if (::lseek(slot.handle, offset, SEEK_END) < 0) {
      return -1;
    }
  } else {
    slot.at_end = false;
    if (slot.handle == -2) {
      slot.position = whence == 0 ? offset : slot.position + offset;
    } else if (::lseek(slot.handle, offset, whence == 0 ? SEEK_SET : SEEK_CUR) < 0) {
      return -1;
    }
  }
  if (slot.handle == -2) {  // a resource position stays within its bytes
    if (slot.position < 0) slot.position = 0;
    if (slot.position > slot.size) slot.position = slot.size;
  }
  return 0;
}

long builtin_tell(int file) {
  if (!slot_valid(file)) return -1;
  const FileSlot &slot = g_files[file];
  if (slot.handle == -2) return slot.position;
  return static_cast<long>(::lseek(slot.handle, 0, SEEK_CUR));
}

/* Memory blocks of the engine */

size_t mem_block_alloc(MemBlock *block, size_t size) {
  void *p = block != nullptr ? host_alloc(size) : nullptr;
  if (p == nullptr) {
    engine_error(MOD_SESSION, SEV_ERROR, 256);
    return 0;
  }
  *block = p;
  return size;
}

int mem_block_free(MemBlock *block) {
  if (block == nullptr || *block == nullptr) {
    engine_error(MOD_SESSION, SEV_ERROR, 262);
    return -1;
  }
  host_free(*block);
  *block = nullptr;
  return 0;
}

size_t mem_block_realloc(MemBlock *block, size_t size) {
  if (block == nullptr || *block == nullptr) {
    engine_error(MOD_SESSION, SEV_ERROR, 258);
    return 0;
  }
  void *p = host_realloc(*block, size);
  if (p == nullptr) {
    engine_error(MOD_SESSION, SEV_ERROR, 259);
    return 0;
  }
  *block = p;
  return size;
}

void *mem_block_lock(MemBlock *block) { return block != nullptr ? *block : nullptr; }

int mem_block_unlock(MemBlock *) { return 0; }

MemCallbacks engine_mem_callbacks(void) {
  return MemCallbacks{mem_block_alloc, mem_block_free, mem_block_realloc, mem_block_lock, mem_block_unlock};
}

/* Wrappers over the installed services. Before a session installed them, the built-in set
 * serves, so that the engine's helpers also work in tools and tests without a session. */

static const HostServices &services() {
  if (!g_host_installed) {
    g_host = builtin_host_services();
    g_host_installed = true;
  }
  return g_host;
}

void *host_alloc(size_t size) { return services().alloc(size); }
int host_free(void *pointer) { return services().free(pointer); }
void *host_realloc(void *pointer, size_t size) { return services().realloc(pointer, size); }

int host_open(int kind, int mode, const char *name) { return services().open(kind, mode, name, services().user); }
int host_close(int file) { return services().close(file); }
long host_read(int file, void *buffer, long count) { return services().read(file, buffer, count); }

const unsigned char *host_file_resource(int file, size_t *size) {
  if (size == nullptr || services().read != builtin_read || !slot_valid(file)) return nullptr;
  const FileSlot &slot = g_files[file];
  if (slot.handle != -2) return nullptr;
  *size = static_cast<size_t>(slot.size);
  return slot.base;
}
long host_write(int file, const void *buffer, long count) {
  long n = services().write(file, buffer, count);
  return n == count ? n : -1;
}
int host_seek(int file, long offset, int whence) { return services().seek(file, offset, whence); }
long host_tell(int file) { return services().tell(file); }
long host_file_read(void *buffer, long count, int file) { return host_read(file, buffer, count); }
int host_file_seek_to(long offset, int file) { return host_seek(file, offset, 0); }

int host_open_shape_file(int type, int mode, const char *name) {
  int kind;
  if (type == 1) kind = FILE_FULL_PATH;
  else if (type == 2) kind = FILE_SHAPES_2;
  else {
    engine_error(MOD_SESSION, SEV_ERROR, 336);
    return 0;
  }
  int open_mode;
  if (mode == 1) open_mode = 0;
  else if (mode == 2) open_mode = 1;
  else {
    engine_error(MOD_SESSION, SEV_ERROR, 337);
    return 0;
  }
  return host_open(kind, open_mode, name);
}

long host_read_exact(int file, void *buffer, long count) {
  long n = services().read(file, buffer, count);
  if (n != count) engine_error(MOD_SESSION, SEV_ERROR, 338);
  return n;
}

long host_write_exact(int file, const void *buffer, long count) {
  long n = services().write(file, buffer, count);
  if (n != count) engine_error(MOD_SESSION, SEV_ERROR, 339);
  return n;
}

long host_file_tell(int file) { return host_tell(file); }
int host_file_rewind(int file) { return host_seek(file, 0, 0); }
int host_file_close(int file) { return host_close(file); }

long decision_ctl_read(void *buffer, long offset, long count, int flag) {
  if (buffer == nullptr) {
    engine_error(MOD_SESSION, SEV_ERROR, 372);
    return -1;
  }
  if (flag != 0) {
    engine_error(MOD_SESSION, SEV_ERROR, 373);
    return -1;
  }
  const int file = host_open(FILE_DECISION_CTL, 0, "decision.ctl");
  if (file == 0) {
    engine_error(MOD_SESSION, SEV_ERROR, 374);
    return -1;
  }
  long result = count;
  if (host_seek(file, offset, 0) != 0) {
    engine_error(MOD_SESSION, SEV_ERROR, 375);
    result = -1;
  } else if (host_read(file, buffer, count) != count) {
    engine_error(MOD_SESSION, SEV_ERROR, 376);
    result = -1;
  }
  host_close(file);
  return result;
}

}  // extern "C"
