// Fuzz target for the readers of language data files: the bytes are served as "eng.ytr" (the
// binary form, or the text form when they begin with "%%") to a session, which must load them or
// refuse them without reading outside what it allocated; a word is then looked up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/host_services.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/postproc/pp_module.h"

namespace {

std::vector<uint8_t> g_file;
std::vector<uint8_t> g_decision;
size_t g_at = 0;
bool g_open = false;

int f_open(int kind, int, const char *name) {
  if (kind != FILE_LANGUAGE_DATA || name == nullptr || std::strcmp(name, "eng.ytr") != 0 || g_open) return 0;
  g_open = true;
  g_at = 0;
  return 1;
}
int f_close(int) {
  g_open = false;
  return 0;
}
long f_read(void *buffer, long count, int) {
  if (count < 0) return -1;
  const long got = std::min<long>(count, static_cast<long>(g_file.size() - g_at));
  std::memcpy(buffer, g_file.data() + g_at, static_cast<size_t>(got));
  g_at += static_cast<size_t>(got);
  return got;
}
int f_seek(long offset, int) {
  if (offset < 0 || static_cast<size_t>(offset) > g_file.size()) return -1;
  g_at = static_cast<size_t>(offset);
  return 0;
}
long f_decision(void *buffer, long offset, long count, int) {
  if (offset < 0 || static_cast<size_t>(offset) > g_decision.size()) return -1;
  const long got = std::min<long>(count, static_cast<long>(g_decision.size()) - offset);
  std::memcpy(buffer, g_decision.data() + offset, static_cast<size_t>(got));
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (g_decision.empty()) {
    const EngineResource *r = resource_find("CTL", "DECISION");
    if (r == nullptr) return 0;
    g_decision.assign(r->data, r->data + r->size);
  }
  g_file.assign(data, data + size);
  PpHostTable t{};
  t.file_open = f_open;
  t.file_close = f_close;
  t.alloc = mem_block_alloc;
  t.lock = mem_block_lock;
  t.unlock = mem_block_unlock;
  t.free = mem_block_free;
  t.realloc = mem_block_realloc;
  t.decision_read = f_decision;
  t.file_read = f_read;
  t.file_seek_to = f_seek;
  if (pp_open(&t) == nullptr) return 0;
  PpSession *s = pp_session_create(&t, 1);
  if (s != nullptr) {
    const uint16_t word[] = {'w', 'o', 'r', 'd', '-', 'l', '\'', 's', 0};
    uint8_t score = 0;
    lex_lookup_word(s, word, &score);
    pp_session_destroy(s);
  }
  pp_close(&t);
  return 0;
}
