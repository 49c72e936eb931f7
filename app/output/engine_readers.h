/*
 * engine_readers.h: the output's table of the engine's per-character readers filled with
 * liblyn832's exports (or a double's that exports the same names).
 *
 *   lyn832_engine_readers   the table to hand to output_bind_engine_readers; only a program that
 *                           links the engine or its double includes this header
 */
#ifndef QUILLORA_APP_OUTPUT_ENGINE_READERS_H
#define QUILLORA_APP_OUTPUT_ENGINE_READERS_H

#include "app/output/output_run.h"
#include "engine/interface/lyn832.h"

inline EngineReaders lyn832_engine_readers() {
  EngineReaders readers{};
  readers.read_one = lyn6_read_one;
  readers.read_coordinates = lyn6_read_coordinates;
  readers.page_read_one = lyn7_read_one;
  readers.page_read_coordinates = lyn7_read_coordinates;
  readers.page_read_alternatives = lyn7_read_nbr_alternatives;
  readers.page_read_alternative = lyn7_read_alternative;
  return readers;
}

#endif
