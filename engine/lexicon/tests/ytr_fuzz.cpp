// Fuzz target for the readers of language data files: the bytes are served as "eng.ytr" (the
// binary form, or the text form when they begin with "%%") to a session, which must load them or
// refuse them without reading outside what it allocated. A session that loads is then asked what
// the page's words ask of it: words looked up through the dictionaries and their word values, and
// the pair and trigram scores of a line of text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/host_services.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/word_lists.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_session.h"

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
  if (got > 0) std::memcpy(buffer, g_file.data() + g_at, static_cast<size_t>(got));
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
  if (got > 0) std::memcpy(buffer, g_decision.data() + offset, static_cast<size_t>(got));
  return got;
}

// Words of a page: plain, capitalised, possessive, elided, hyphenated, with digits, accents and
// Cyrillic, and one longer than the compound rule takes.
void ask_session(PpSession *s) {
  static const std::u16string words[] = {
      u"word", u"Words", u"word-l's", u"l'eau", u"THE", u"x2", u"na\u00efve", u"\u0434\u043e\u043c",
      u"re-enter", u"...", u"a", std::u16string(1100, u'e')};
  for (const std::u16string &w : words) {
    uint8_t score = 0;
    lex_lookup_word(s, reinterpret_cast<const uint16_t *>(w.c_str()), &score);
  }
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return;
  pp_tables_lock(s);
  std::memset(r->allowed, 0, PP_CODES);
  for (int c = 32; c < PP_CODES; ++c) r->allowed[c] = 1;
  wordlists_lock(s);
  static const std::u16string line = u"The cat's h\u00f4tel, 12 TH\u00c9 \u0434\u043e\u043c zz'q";
  const uint16_t *t = reinterpret_cast<const uint16_t *>(line.c_str());
  int misses = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    pair_table_score(s, t + i, &misses);
    pair_rule(s, t[i], t[i + 1]);
    trigram_score(s, t + i, &misses, i + 2 >= line.size());
    const uint16_t key[3] = {t[i], t[i + 1], i + 2 < line.size() ? t[i + 2] : uint16_t{0}};
    trigram_lookup(s, key);
  }
  LineRecord *record = new LineRecord{};
  std::memcpy(record->line_text, t, 2 * (line.size() + 1));
  word_ngram_score(s, record);
  delete record;
  wordlists_unlock(s);
  pp_tables_unlock(s);
  pp_record_unlock(s);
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
    ask_session(s);
    pp_session_destroy(s);
  }
  pp_close(&t);
  return 0;
}
