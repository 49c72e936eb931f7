// The host table the engine's module tests hand to the post-processor: memory blocks that are
// counted while live, an allocation that can be refused at its n-th call, a result block that can
// be kept from growing, decision data served from memory, and language data files served from
// memory with seek. One host serves the lexicon's and the post-processor's tests.
#ifndef QUILLORA_ENGINE_POSTPROC_TESTS_TEST_HOST_H
#define QUILLORA_ENGINE_POSTPROC_TESTS_TEST_HOST_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/postproc/pp_module.h"

struct TestHost {
  static TestHost *current;                          // the host the table's functions serve
  std::vector<uint8_t> decision;                     // served by the decision read
  std::map<std::string, std::vector<uint8_t>> files; // kind-25 files by name
  int live = 0;            // blocks allocated and not freed
  int alloc_calls = 0;
  int fail_alloc_at = -1;  // the alloc call (counted from 1) that fails; -1 none
  int fail_realloc_2 = 0;  // non-zero: the result block cannot grow
  PpHostTable table();
};

// The generated decision tables compiled into the engine.
std::vector<uint8_t> decision_resource();

#endif
