// engine_double.cpp: the recording double of liblyn832 (see engine_double.h).
//
//   the engine entries: lyn6_init, lyn7_init, lyn6_upset, lyn7_upset, set_param, set_external_func,
//   set_lyn_language, do_zones, do_ocr, lyn_new_shapes, lyn_load_shapes, lyn_save_shapes,
//   lyn_rotate_zones, lyn6_prep_coords, lyn6_free_coords, lyn6_read_one, lyn6_read_coordinates,
//   lyn7_prep_coords, lyn7_free_coords, lyn7_read_one, lyn7_read_coordinates
//   the test controls of engine_double.h
//
// Notes
//  1. set_param reads its arguments by the shapes the engine gives its keys ('i' an int, 'p' a
//     pointer); the shape of key 40 depends on its first argument. An unknown key ends the list
//     with -1, as the engine does.
#include "tests/support/engine_double.h"

#include <cstdarg>
#include <cstring>

#include "engine/interface/lyn832.h"
#include "platform/win32/global_mem.h"

// Answers the engine's C entries from one shared State instead of reading any image. A test
// scripts zones, orientation and results, lets the code under test call the entries, then inspects
// the recorded calls and the zone store. do_zones copies the scripted zones into the store,
// set_param reads and edits that store, and do_ocr fills the caller's block with the scripted
// words. Characters can be read only between the prep and free entries. The lyn6 entries forward
// to their lyn7 counterparts, so both share the same behaviour and log names.
#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// scripted and quarter_turns hold what the test prepared; store and turns_found are what set_param
// reports, and take the prepared values only when do_zones runs. A zone's number is its index in
// store.
struct State {
  std::vector<engine_double::Call> calls;
  std::vector<engine_double::Zone> scripted, store;
  int quarter_turns = 0, turns_found = 0;
  int answer = 0;
  std::vector<uint16_t> words;
  std::vector<std::u16string> characters;
  ProgressCallback progress = nullptr;
  bool reading = false;
};

State &state() {
  static State s;
  return s;
}

// Only the address of g_session is used, as a non-null handle; set_param refuses a null one.
struct Session {
  int unused;
} g_session;

void log(const std::string &name, std::vector<long> args = {}, const char *text = nullptr) {
  engine_double::Call c;
  c.name = name;
  c.args = std::move(args);
  if (text != nullptr) c.text = text;
  state().calls.push_back(std::move(c));
}

// Note 1.
const char *shape_of(int key, long first) {
  switch (key) {
    case 2: return "piii";
    case 35: case 50: case 96: return "p";
    case 42: case 101: return "ii";
    // An empty shape is a known key without arguments, unlike nullptr, which ends the list with
    // -1.
    case 104: return "";
    case 40: return first == 0 ? "ii" : "i";
    case 38: case 41: case 48: case 49: case 56: case 103: return "i";
    case 97: return "ippppppp";
    case 98: case 99: return "ippp";
    case 100: return "iip";
    case 102: return "iiii";
    default: return nullptr;
  }
}

// Released zones stay in the store as null answers, so the numbers of the others do not shift. The
// pointer holds only until the store grows or is replaced.
engine_double::Zone *zone_at(long z) {
  auto &store = state().store;
  if (z < 0 || static_cast<size_t>(z) >= store.size() || store[static_cast<size_t>(z)].released) return nullptr;
  return &store[static_cast<size_t>(z)];
}

// a and p are both indexed by argument position: for key 97, a[0] is the zone number and p[1] to
// p[7] are the outputs. Output pointers must not be null.
int apply(int key, const long *a, void *const *p) {
  auto &store = state().store;
  switch (key) {
    case 50:
      *static_cast<int *>(p[0]) = state().turns_found;
      return 0;
    case 96:
      *static_cast<int16_t *>(p[0]) = static_cast<int16_t>(store.size());
      return 0;
    case 97: {
      const engine_double::Zone *z = zone_at(a[0]);
      if (z == nullptr) return -1;
      // The bounds start inverted so that the first edge replaces them. Edges {10, 5, 50} and {20,
      // 8, 60} give left 5, right 60, top 10, bottom 20; a zone without edges keeps left 32767 and
      // right 0.
      int16_t left = 32767, right = 0, top = 32767, bottom = 0;
      for (const auto &e : z->edges) {
        left = std::min<int16_t>(left, std::min(e[1], e[2]));
        right = std::max<int16_t>(right, std::max(e[1], e[2]));
        top = std::min(top, e[0]);
        bottom = std::max(bottom, e[0]);
      }
      *static_cast<int16_t *>(p[1]) = left;
      *static_cast<int16_t *>(p[2]) = right;
      *static_cast<int16_t *>(p[3]) = top;
      *static_cast<int16_t *>(p[4]) = bottom;
      *static_cast<int16_t *>(p[5]) = static_cast<int16_t>(z->attribute);
      *static_cast<int16_t *>(p[6]) = static_cast<int16_t>(z->edges.size());
      *static_cast<int *>(p[7]) = z->kind;
      return 0;
    }
    case 98:
    case 99: {
      const engine_double::Zone *z = zone_at(a[0]);
      if (z == nullptr) return -1;
      // Keys 98 and 99 share this one cursor: 98 rewinds to the first edge, 99 takes the next, and
      // -1 marks the end. It lies outside State, so reset() does not rewind it, and walks over two
      // zones cannot be interleaved.
      static size_t cursor = 0;
      if (key == 98) cursor = 0;
      if (cursor >= z->edges.size()) return -1;
      const auto &e = z->edges[cursor++];
      *static_cast<int16_t *>(p[1]) = e[0];
      *static_cast<int16_t *>(p[2]) = e[1];
      *static_cast<int16_t *>(p[3]) = e[2];
      return 0;
    }
    case 100: {
      engine_double::Zone z;
      z.kind = static_cast<int>(a[0]);
      z.attribute = static_cast<int>(a[1]);
      // The new zone's number is its index, released zones included: with three zones in the
      // store, the caller gets 3.
      store.push_back(z);
      *static_cast<int16_t *>(p[2]) = static_cast<int16_t>(store.size() - 1);
      return 0;
    }
    case 101: {
      engine_double::Zone *z = zone_at(a[0]);
      if (z == nullptr) return -1;
      z->attribute = static_cast<int>(a[1]);
      return 0;
    }
    case 102: {
      engine_double::Zone *z = zone_at(a[0]);
      if (z == nullptr) return -1;
      z->edges.push_back({static_cast<int16_t>(a[1]), static_cast<int16_t>(a[2]), static_cast<int16_t>(a[3])});
      return 0;
    }
    case 103: {
      engine_double::Zone *z = zone_at(a[0]);
      if (z == nullptr) return -1;
      z->released = true;
      return 0;
    }
    case 104:
      store.clear();
      return 0;
    // The remaining known keys change nothing here; they succeed and can be seen only in the log.
    default:
      return 0;
  }
}

}  // namespace

namespace engine_double {

// Also drops the progress callback and the reading flag, so a test must go through the init entry
// again to get progress calls. clear_log keeps all but the calls.
void reset() { state() = State{}; }
void clear_log() { state().calls.clear(); }
const std::vector<Call> &calls() { return state().calls; }

std::vector<Call> calls_named(const std::string &name) {
  std::vector<Call> out;
  for (const Call &c : state().calls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::vector<int> keys() {
  std::vector<int> out;
  for (const Call &c : state().calls)
    if (c.name == "set_param") out.push_back(c.key);
  return out;
}

void script_zones(const std::vector<Zone> &zones) { state().scripted = zones; }
void script_orientation(int quarter_turns) { state().quarter_turns = quarter_turns; }

// A negative answer makes do_ocr take its failure path, where words is ignored. characters is
// indexed by the number passed to the read_one entries.
void script_result(int answer, const std::vector<uint16_t> &words, const std::vector<std::u16string> &characters) {
  state().answer = answer;
  state().words = words;
  state().characters = characters;
}

const std::vector<Zone> &zones() { return state().store; }

}  // namespace engine_double

// Only the progress callback is kept; the text and error callbacks are never called.
DOUBLE_EXPORT EngineSession *lyn7_init(ProgressCallback progress, const char *data_folder, TextCallback, ErrorCallback,
                                       PlatformWindow *) {
  log("lyn7_init", {}, data_folder);
  state().progress = progress;
  return reinterpret_cast<EngineSession *>(&g_session);
}

DOUBLE_EXPORT EngineSession *lyn6_init(ProgressCallback progress, const char *data_folder, TextCallback text,
                                       ErrorCallback error, PlatformWindow *owner) {
  return lyn7_init(progress, data_folder, text, error, owner);
}

DOUBLE_EXPORT int lyn7_upset(void) {
  log("lyn7_upset");
  return 0;
}
DOUBLE_EXPORT int lyn6_upset(void) { return lyn7_upset(); }

DOUBLE_EXPORT int set_param(EngineSession *session, int key, ...) {
  va_list ap;
  va_start(ap, key);
  int result = 0;
  // The list must end with key 0, or va_arg reads past the arguments. With an empty store, the
  // list 100, 1, 2, &n, 101, 0, 5, 0 adds a zone, sets n to 0, then gives zone 0 the attribute 5.
  // The first key that fails ends the walk, and later keys are neither applied nor logged.
  for (; key != 0; key = va_arg(ap, int)) {
    const char *shape = shape_of(key, 0);
    if (session == nullptr || shape == nullptr) {
      result = -1;
      break;
    }
    engine_double::Call c;
    c.name = "set_param";
    c.key = key;
    long a[8] = {};
    void *p[8] = {};
    for (int i = 0; shape[i] != '\0'; ++i) {
      if (shape[i] == 'p') {
        p[i] = va_arg(ap, void *);
        // Pointers are logged as 1 or 0, so expected logs do not depend on addresses.
        a[i] = p[i] != nullptr ? 1 : 0;
      } else {
        a[i] = va_arg(ap, int);
      }
      c.args.push_back(a[i]);
      // Key 40 has its final shape only now: a first argument of 0 means a second int follows, any
      // other value ends its arguments. Reading one int too many or too few would misalign all
      // later keys.
      if (i == 0) shape = shape_of(key, a[0]);
    }
    // Logged before it is applied, so a key that fails on a bad zone number is still recorded.
    state().calls.push_back(c);
    result = apply(key, a, p);
    if (result != 0) break;
  }
  va_end(ap);
  return result;
}

DOUBLE_EXPORT int set_external_func(EngineSession *, int selector, int value) {
  log("set_external_func", {selector, value});
  return 0;
}

DOUBLE_EXPORT int set_lyn_language(EngineSession *, int language) {
  log("set_lyn_language", {language});
  return 0;
}

DOUBLE_EXPORT int do_zones(EngineSession *) {
  log("do_zones");
  // Replaces the whole store, so zones added earlier through key 100 are lost.
  state().store = state().scripted;
  state().turns_found = state().quarter_turns;
  return 0;
}

DOUBLE_EXPORT int lyn_rotate_zones(EngineSession *, int turns) {
  log("lyn_rotate_zones", {turns});
  return 0;
}

DOUBLE_EXPORT int do_ocr(EngineSession *, GlobalMem block) {
  log("do_ocr");
  State &s = state();
  if (s.progress != nullptr) {
    s.progress(1, 0, 0);
    s.progress(1, 1, 2);
  }
  // Even a failed run leaves a filled block: seven words, with a count of 5 and five filler words.
  // Callers must therefore go by the answer, not by the count.
  if (s.answer < 0) {
    if (global_realloc(block, 14, GLOBAL_ZEROINIT) != nullptr) {
      auto *w = static_cast<uint16_t *>(global_lock(block));
      w[0] = 5;
      for (int i = 2; i < 7; ++i) w[i] = 0x4141;
      global_unlock(block);
    }
    return s.answer;
  }
  // Two leading words come before the stream: three scripted words take 10 bytes, with w[0] = 3,
  // w[1] = 0 and the words from w[2] on. The count has 16 bits, so at most 65535 words can be
  // scripted.
  if (global_realloc(block, 4 + 2 * s.words.size(), GLOBAL_ZEROINIT) == nullptr) return -1;
  auto *w = static_cast<uint16_t *>(global_lock(block));
  w[0] = static_cast<uint16_t>(s.words.size());
  w[1] = 0;
  if (!s.words.empty()) std::memcpy(w + 2, s.words.data(), 2 * s.words.size());
  global_unlock(block);
  return s.answer;
}

DOUBLE_EXPORT int lyn_new_shapes(EngineSession *) {
  log("lyn_new_shapes");
  return 0;
}
DOUBLE_EXPORT int lyn_load_shapes(EngineSession *, const char *file) {
  log("lyn_load_shapes", {}, file);
  return 0;
}
DOUBLE_EXPORT int lyn_save_shapes(EngineSession *, const char *file) {
  log("lyn_save_shapes", {}, file);
  return 0;
}

// Both versions are logged under the lyn6 name, so that is the name to search the log for.
DOUBLE_EXPORT int lyn7_prep_coords(void) {
  log("lyn6_prep_coords");
  state().reading = true;
  return 0;
}
DOUBLE_EXPORT int lyn7_free_coords(void) {
  log("lyn6_free_coords");
  state().reading = false;
  return 0;
}
DOUBLE_EXPORT int lyn6_prep_coords(void) { return lyn7_prep_coords(); }
DOUBLE_EXPORT int lyn6_free_coords(void) { return lyn7_free_coords(); }

// Writes at most 15 codes and a closing 0, so codes needs room for 16. An empty scripted character
// writes just the 0 and answers -1.
DOUBLE_EXPORT int lyn7_read_one(int n, unsigned short *codes) {
  const State &s = state();
  if (!s.reading || n < 0 || static_cast<size_t>(n) >= s.characters.size() || codes == nullptr) return -1;
  const std::u16string &c = s.characters[static_cast<size_t>(n)];
  size_t k = 0;
  for (; k < c.size() && k < 15; ++k) codes[k] = c[k];
  codes[k] = 0;
  return k == 0 ? -1 : 0;
}
DOUBLE_EXPORT int lyn6_read_one(int n, unsigned short *codes) { return lyn7_read_one(n, codes); }

// Every known character gets the same box, 0, 0, 10, 10, so positions cannot tell characters
// apart.
DOUBLE_EXPORT int lyn7_read_coordinates(int n, short *box) {
  if (!state().reading || n < 0 || static_cast<size_t>(n) >= state().characters.size() || box == nullptr) return -1;
  box[0] = box[1] = 0;
  box[2] = box[3] = 10;
  return 0;
}
DOUBLE_EXPORT int lyn6_read_coordinates(int n, short *box) { return lyn7_read_coordinates(n, box); }
