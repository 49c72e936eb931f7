/*
 * Gives the tests a module on a counting host and a replacement for the recognition engine. SetUp
 * points the static current pointers at the fixture's objects, loads the decision data and opens
 * the module. A test that needs made-up shapes fills the vectors and installs the table from
 * services(), whose functions read them through FakeEngine::current. TearDown closes the module
 * while those pointers still hold, and only then checks for blocks left over.
 */
#include "engine/postproc/tests/pp_test_support.h"

#include <array>
#include <cstring>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"

// The services are plain function pointers without a context argument of their own, so they find
// the test's data here. It is null outside a fixture's run.
FakeEngine *FakeEngine::current = nullptr;

namespace {

int f_count(int *n) {
  *n = static_cast<int>(FakeEngine::current->lists.size());
  return 0;
}
// Index and id are the same, so a shape's id is its place in lists.
int f_index(int i, int *id) {
  *id = i;
  return 0;
}
CandidateList *f_get(int id) {
  auto &l = FakeEngine::current->lists;
  if (id < 0 || static_cast<size_t>(id) >= l.size()) return nullptr;
  // Points into the vector: adding a list later can move it and leave the pointer stale.
  return &l[static_cast<size_t>(id)];
}
int f_lock() { return 0; }
int f_geom_count(OcrData *, int *n) {
  *n = static_cast<int>(FakeEngine::current->geometry.size());
  return 0;
}
const int8_t *f_geom_record(OcrData *, int n) {
  auto &g = FakeEngine::current->geometry;
  return n >= 0 && static_cast<size_t>(n) < g.size() ? g[static_cast<size_t>(n)].data() : nullptr;
}
// Cyrillic to Latin for the letters the tests use: с -> c, о -> o; anything else fails.
int f_to_latin(int script, const uint16_t *s, uint16_t *out) {
  // Counted before the script check, so refused calls count too.
  ++FakeEngine::current->to_latin_calls;
  if (script != 3) return 0;
  int i = 0;
  for (; s[i] != 0; ++i) {
    if (s[i] == 0x441) out[i] = 'c';
    else if (s[i] == 0x43E) out[i] = 'o';
    else if (s[i] < 128) out[i] = s[i];
    else return 0;
  }
  // Reached only if every letter converted. After a failure out may hold the first letters without
  // a closing zero.
  out[i] = 0;
  return 1;
}
int f_char_shape(void *, int n) {
  auto &s = FakeEngine::current->shape_of;
  // A number beyond the vector looks like a separator, which is also -1.
  return n >= 0 && static_cast<size_t>(n) < s.size() ? s[static_cast<size_t>(n)] : -1;
}
int f_char_box(void *t, int n, int16_t *box) {
  const int shape = f_char_shape(t, n);
  auto &b = FakeEngine::current->boxes;
  if (shape < 0 || static_cast<size_t>(n) >= b.size()) return -1;
  // Four 16-bit values. On -1 the caller's box is left as it was.
  std::memcpy(box, b[static_cast<size_t>(n)].data(), 8);
  return shape;
}

}  // namespace

PpServices FakeEngine::services() {
  // Starts from the engine's own table, so a service not replaced below keeps its real function.
  PpServices s = pp_engine_services();
  s.shapebase_count = f_count;
  s.shape_index_at = f_index;
  s.shape_get = f_get;
  s.shapebase_lock_all = f_lock;
  s.shapebase_unlock_all = f_lock;
  s.geom_count = f_geom_count;
  s.geom_record = f_geom_record;
  s.to_latin = f_to_latin;
  s.char_shape = f_char_shape;
  s.char_box = f_char_box;
  return s;
}

std::vector<ErrorReport> reports_besides_missing_language_data() {
  std::vector<ErrorReport> out;
  for (const ErrorReport &r : ErrorLog::reports())
    if (r != ErrorReport{MOD_POSTPROC, 0, 0x1000} && r != ErrorReport{MOD_HOST, 0x10, 0x70 + FILE_LANGUAGE_DATA})
      out.push_back(r);
  return out;
}

std::vector<uint16_t> codes(const std::u16string &s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// Writes the alternatives one after another, each closed by 0, with its position as score: "b" and
// "h" become b, 0, h, 0 with scores 0 and 1. Nothing checks the space, so the texts must fit the
// list's arrays.
CandidateList make_list(std::initializer_list<std::u16string> alternatives, int klass) {
  CandidateList l{};
  l.klass = static_cast<uint8_t>(klass);
  int at = 0, k = 0;
  for (const auto &a : alternatives) {
    for (char16_t c : a) l.codes[at++] = c;
    l.codes[at++] = 0;
    l.score[k] = static_cast<uint8_t>(k);
    ++k;
  }
  l.count = static_cast<uint8_t>(k);
  l.entry_id = 0xFFFF;
  l.variant_result = 255;
  return l;
}

void PpTest::SetUp() {
  ErrorLog::clear();
  // Installed before the module opens, so that reports from opening are recorded as well.
  engine_set_error_handler(ErrorLog::record);
  TestHost::current = &host_;
  FakeEngine::current = &fake_;
  host_.decision = decision_resource();
  ASSERT_FALSE(host_.decision.empty());
  table_ = host_.table();
  ASSERT_NE(pp_open(&table_), nullptr);
}

void PpTest::TearDown() {
  // Comes first, because freeing the sessions still goes through the host, and the live count is
  // meaningful only afterwards.
  pp_close(&table_);
  EXPECT_EQ(host_.live, 0) << "blocks left allocated";
  pp_services_install(nullptr);
  engine_set_error_handler(nullptr);
  TestHost::current = nullptr;
  FakeEngine::current = nullptr;
}

PpSession *PpTest::create(int language) { return pp_session_create(&table_, language); }
