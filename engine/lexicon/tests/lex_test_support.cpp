#include "engine/lexicon/tests/lex_test_support.h"

#include <algorithm>
#include <cstring>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/lexicon/section_key.h"

LexHost *LexHost::current = nullptr;

namespace {

struct OpenFile {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};
std::map<int, OpenFile> g_open;
int g_next_file = 1;

size_t t_alloc(MemBlock *b, size_t size) {
  LexHost *h = LexHost::current;
  if (++h->alloc_calls == h->fail_alloc_at) return 0;
  const size_t got = mem_block_alloc(b, size);
  if (got == size) ++h->live;
  return got;
}
int t_free(MemBlock *b) {
  if (*b != nullptr) --LexHost::current->live;
  return mem_block_free(b);
}
size_t t_realloc(MemBlock *b, size_t size) { return mem_block_realloc(b, size); }
long t_decision(void *buffer, long offset, long count, int flag) {
  const auto &d = LexHost::current->decision;
  if (buffer == nullptr || flag != 0 || offset < 0 || static_cast<size_t>(offset) > d.size()) return -1;
  const long got = std::min<long>(count, static_cast<long>(d.size()) - offset);
  std::memcpy(buffer, d.data() + offset, static_cast<size_t>(got));
  return got;
}
int t_open(int kind, int, const char *name) {
  auto &files = LexHost::current->files;
  auto it = files.find(name != nullptr ? name : "");
  if (kind != FILE_LANGUAGE_DATA || it == files.end()) return 0;
  const int f = g_next_file++;
  g_open[f] = OpenFile{it->second, 0};
  return f;
}
int t_close(int file) { return g_open.erase(file) == 1 ? 0 : -1; }
long t_read(void *buffer, long count, int file) {
  auto it = g_open.find(file);
  if (it == g_open.end() || count < 0) return -1;
  OpenFile &f = it->second;
  const long got = std::min<long>(count, static_cast<long>(f.bytes.size() - f.at));
  std::memcpy(buffer, f.bytes.data() + f.at, static_cast<size_t>(got));
  f.at += static_cast<size_t>(got);
  return got;
}
int t_seek(long offset, int file) {
  auto it = g_open.find(file);
  if (it == g_open.end() || offset < 0 || static_cast<size_t>(offset) > it->second.bytes.size()) return -1;
  it->second.at = static_cast<size_t>(offset);
  return 0;
}

const uint8_t kKey[8] = LEX_SECTION_KEY_DEFAULT;
const uint8_t kStart[8] = LEX_SECTION_START_DEFAULT;

}  // namespace

PpHostTable LexHost::table() {
  PpHostTable t{};
  t.file_open = t_open;
  t.file_close = t_close;
  t.alloc = t_alloc;
  t.lock = mem_block_lock;
  t.unlock = mem_block_unlock;
  t.free = t_free;
  t.realloc = t_realloc;
  t.realloc_2 = t_realloc;
  t.lock_2 = mem_block_lock;
  t.unlock_2 = mem_block_unlock;
  t.free_2 = t_free;
  t.realloc_3 = t_realloc;
  t.decision_read = t_decision;
  t.file_read = t_read;
  t.file_seek_to = t_seek;
  return t;
}

std::vector<uint16_t> u16(const std::u16string &s) { return std::vector<uint16_t>(s.begin(), s.end()); }
std::vector<uint16_t> u16z(const std::u16string &s) {
  auto v = u16(s);
  v.push_back(0);
  return v;
}

ytr::SectionWord section_word(const std::u16string &s, uint8_t mark) { return {u16(s), mark}; }

ytr::FileSpec spec_with_words(uint16_t type, const std::vector<std::u16string> &words) {
  ytr::FileSpec spec;
  spec.language = type;
  spec.type = type;
  spec.pairs.push_back({'a', 'b', 10, 0});
  std::map<int, std::vector<ytr::SectionWord>> by_code;
  for (const auto &w : words) by_code[w[0]].push_back(section_word(w));
  for (auto &[code, list] : by_code) spec.sections[code] = ytr::build_section(list);
  return spec;
}

const uint8_t *test_key() { return kKey; }
const uint8_t *test_start() { return kStart; }

std::vector<uint8_t> file_bytes(const ytr::FileSpec &spec) { return ytr::write_file(spec, kKey, kStart); }

void LexTest::SetUp() {
  ErrorLog::clear();
  engine_set_error_handler(ErrorLog::record);
  LexHost::current = &host_;
  const EngineResource *r = resource_find("CTL", "DECISION");
  ASSERT_NE(r, nullptr);
  host_.decision.assign(r->data, r->data + r->size);
  table_ = host_.table();
  ASSERT_NE(pp_open(&table_), nullptr);
}

void LexTest::TearDown() {
  pp_close(&table_);
  EXPECT_EQ(host_.live, 0) << "blocks left allocated";
  engine_set_error_handler(nullptr);
  LexHost::current = nullptr;
}

PpSession *LexTest::create(int language) { return pp_session_create(&table_, language); }

PpSessionRecord *LexTest::lock(PpSession *s) {
  PpSessionRecord *r = pp_record_lock(s);
  if (r != nullptr) pp_tables_lock(s);
  return r;
}

void LexTest::unlock(PpSession *s) {
  pp_tables_unlock(s);
  pp_record_unlock(s);
}
