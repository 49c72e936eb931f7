// fake_engine.cpp: the engine's per-character readers over a synthetic page (fake_engine.h).
#include "app/output/tests/fake_engine.h"

#include <cstdint>

#include "app/output/output_run.h"

namespace {
int g_free_calls = 0;
}

void fake_engine_serve(const rtftest::FakePage *page) { rtftest::serve(page); }
int fake_engine_free_calls() { return g_free_calls; }

extern "C" int lyn6_read_one(int n, unsigned short *codes) {
  return rtftest::read_one(0, n, reinterpret_cast<uint16_t *>(codes));
}
extern "C" int lyn6_read_coordinates(int n, short *box) {
  return rtftest::read_coordinates(0, n, reinterpret_cast<int16_t *>(box));
}
extern "C" int lyn7_read_one(int n, unsigned short *codes) { return lyn6_read_one(n, codes); }
extern "C" int lyn7_read_coordinates(int n, short *box) { return lyn6_read_coordinates(n, box); }
extern "C" int lyn6_prep_coords(void) { return 0; }
extern "C" int lyn6_free_coords(void) { return 0; }
extern "C" int lyn7_free_coords(void) {
  ++g_free_calls;
  return 0;
}

namespace {

// The output reads through these readers in every program this file is linked into, as it
// would through the engine's (the fake has no alternatives).
const bool g_readers_bound = [] {
  EngineReaders readers{};
  readers.read_one = lyn6_read_one;
  readers.read_coordinates = lyn6_read_coordinates;
  readers.page_read_one = lyn7_read_one;
  readers.page_read_coordinates = lyn7_read_coordinates;
  output_bind_engine_readers(&readers);
  return true;
}();

}  // namespace
