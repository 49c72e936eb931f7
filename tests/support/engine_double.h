// engine_double.h: a recording double of the engine's exported interface (liblyn832_double).
//
// The library exports the engine's entries under their own names (engine/interface/lyn832.h), so
// that a test links it in place of liblyn832. Every call is logged; set_param logs each key with
// its arguments (pointers as 1 when given, 0 when null). Zones and results are scripted:
//
//   reset             forget the log, the script and the zone store
//   clear_log         forget the log only
//   calls             the log, in call order; calls_named / keys filter it
//   script_zones      the zones do_zones leaves in the store (the store starts empty)
//   script_orientation  the quarter turns that key 50 answers after do_zones
//   script_result     what do_ocr answers: on success the code stream words and the characters
//                     that lyn6_read_one gives for the indexes 0, 1, ...; on failure (a negative
//                     answer) the block is left with a word count of 5 and junk, as a half-done
//                     run may leave it
//   zones             the store as it is now (zones made by key 100 and their edges included)
//
// Main thread only; one session (the address of a static object).
#ifndef QUILLORA_TESTS_SUPPORT_ENGINE_DOUBLE_H
#define QUILLORA_TESTS_SUPPORT_ENGINE_DOUBLE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine_double {

struct Call {
  std::string name;          // "set_param", "do_zones", "set_lyn_language" ...
  int key = 0;               // set_param's key
  std::vector<long> args;    // its arguments (or the entry's integer arguments)
  std::string text;          // a file name argument
};

struct Zone {
  int kind = 0;              // 0 text, 1 graphic, 2 table (others as given)
  int attribute = 0;
  std::vector<std::array<int16_t, 3>> edges;  // row, from column, to column
  bool released = false;
};

void reset();
void clear_log();
const std::vector<Call> &calls();
std::vector<Call> calls_named(const std::string &name);
// The keys of set_param in call order.
std::vector<int> keys();
void script_zones(const std::vector<Zone> &zones);
void script_orientation(int quarter_turns);
void script_result(int answer, const std::vector<uint16_t> &words = {},
                   const std::vector<std::u16string> &characters = {});
const std::vector<Zone> &zones();

}  // namespace engine_double

#endif
