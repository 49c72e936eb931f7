// fake_engine.h: the engine's per-character readers for the output tests.
//
// The readers that liblyn832 exports (lyn6_read_one, lyn6_read_coordinates, lyn7_read_one,
// lyn7_read_coordinates, lyn6_prep_coords, lyn6_free_coords, lyn7_free_coords) serve a synthetic
// page of the RTF tests' page builder, and are bound as the output's engine readers when the
// program starts.
//
//   fake_engine_serve        the page the readers answer for (null: none)
//   fake_engine_free_calls   how many times lyn7_free_coords was called
#ifndef QUILLORA_APP_OUTPUT_TESTS_FAKE_ENGINE_H
#define QUILLORA_APP_OUTPUT_TESTS_FAKE_ENGINE_H

#include "app/output/rtf/tests/rtf_test_page.h"

void fake_engine_serve(const rtftest::FakePage *page);
int fake_engine_free_calls();

#endif
