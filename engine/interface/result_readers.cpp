/*
 * result_readers.cpp: the exported readers of the last page's characters.
 *
 *   lyn7_prep_coords, lyn7_read_one, lyn7_read_coordinates, lyn7_read_nbr_alternatives,
 *   lyn7_read_alternative, lyn7_free_coords
 *   lyn6_prep_coords, lyn6_read_one, lyn6_read_coordinates, lyn6_free_coords (forward)
 *
 * The host brackets its reading with prep (the page's stores are locked) and free (the stores
 * are parked and the page's lines, cells, words and characters are dropped). The readers use the
 * process-wide session and answer -1 without one, for a character number without a record, and
 * outside the bracket; the caller's buffers hold 16 codes.
 */
#include <cstdint>

#include "engine/interface/char_results.h"
#include "engine/interface/entry_guard.h"
#include "engine/interface/lyn832.h"

namespace {

EngineSession *current() { return engine_globals()->session; }

}  // namespace

extern "C" {

int lyn7_prep_coords(void) try {
  EngineSession *s = current();
  if (s == nullptr) return -1;
  // Stops at the first store the page did not make; every store before it is locked.
  stores_lock_all(s);
  return 0;
} catch (...) {
  return entry_failed(-1);
}

int lyn7_read_one(int n, unsigned short *codes) try {
  EngineSession *s = current();
  return s != nullptr ? char_result_text(s, n, codes) : -1;
} catch (...) {
  return entry_failed(-1);
}

int lyn7_read_coordinates(int n, short *box) try {
  EngineSession *s = current();
  return s != nullptr ? char_result_box(s, n, box) : -1;
} catch (...) {
  return entry_failed(-1);
}

int lyn7_read_nbr_alternatives(int n) try {
  EngineSession *s = current();
  return s != nullptr ? char_result_nbr_alternatives(s, n) : -1;
} catch (...) {
  return entry_failed(-1);
}

int lyn7_read_alternative(int n, int k, short *codes, char *confidence) try {
  EngineSession *s = current();
  return s != nullptr ? char_result_alternative(s, n, k, reinterpret_cast<uint16_t *>(codes),
                                                reinterpret_cast<uint8_t *>(confidence))
                      : -1;
} catch (...) {
  return entry_failed(-1);
}

int lyn7_free_coords(void) try {
  EngineSession *s = current();
  if (s == nullptr) return 0;
  stores_unlock_all(s);
  return stores_reset(s);
} catch (...) {
  return entry_failed(-1);
}

int lyn6_prep_coords(void) { return lyn7_prep_coords(); }
int lyn6_read_one(int n, unsigned short *codes) { return lyn7_read_one(n, codes); }
int lyn6_read_coordinates(int n, short *box) { return lyn7_read_coordinates(n, box); }
int lyn6_free_coords(void) { return lyn7_free_coords(); }

}  // extern "C"
