/*
 * drivers.cpp: the recognition drivers.
 *
 *   do_ocr, my_do_ocr, ocr_run      recognise the page into the caller's block
 *   ocr_run_asian                   the same on the outside Asian library's path
 *   do_zones                        find the zones of the page
 *   page_prepare                    the page and its working copy for a run
 *   recognition_params_build, analysis_settings_for_ocr, analysis_settings_for_zones
 *
 * Notes
 *  1. A recognition run: recognition data prepared, the shape base's page begun, the stores
 *     unparked (cells and lines made when absent), the post-processor's page opened, the page
 *     converted and copied, the zones recognised (page_recognize), the post-processor's page
 *     closed, the layout code stream built from the result tables, the post-processor run over
 *     it into a new output block, the passes of line_passes.h over that stream (each within its
 *     languages), and the block handed to the result holder. The word and
 *     character stores stay in the session (parked) for the result readers.
 *  2. Every failure reports (0x1800, 0xC0, code) and leaves every store parked; once the shape
 *     base's page or the post-processor's page has been begun it is ended again as well.
 *  3. do_ocr's result holder is a variable on its own stack; the session forgets it when the run
 *     is over, so that no later run can write through it.
 *  4. Results of an earlier run that were never freed (lyn7_free_coords) are dropped before a
 *     new run: their lines no longer hold line members, and their stores would be lost.
 *  5. On the outside Asian library's path (ocr_run_asian) the lines go to that library instead of
 *     the line recogniser and no post-processor runs: the host receives the layout code stream,
 *     whose character words are the indexes of the characters imported from the library.
 */
#include "engine/interface/drivers.h"

#include <cstring>
#include <initializer_list>

#include "engine/interface/char_results.h"
#include "engine/interface/code_stream.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/entry_guard.h"
#include "engine/interface/line_passes.h"
#include "engine/interface/page_pipeline.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/pp_binding.h"
#include "engine/interface/set_param.h"
#include "engine/layout/layout_records.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/shape_base.h"

namespace {

constexpr int kCellGrowth = 256;
constexpr int kLineGrowth = 1024;
constexpr int kMaxCoordinate = 32767;

int report(int code) {
  engine_error(MOD_SESSION, SEV_ERROR, code);
  return -1;
}

// Unparks a parked store; with a growth, an absent one is created. 0 or -1.
int store_open(EngineSession *s, int i, int growth, int record_size) {
  EngineStore &st = s->stores[i];
  if (st.state == STORE_LOCKED) return 0;
  if (st.state == STORE_PARKED) {
    RecordPool *pool = pool_unpark(&s->mem, &st.handle);
    if (pool == nullptr) return -1;
    st = EngineStore{nullptr, pool, STORE_LOCKED};
    return 0;
  }
  if (growth <= 0) return 0;
  RecordPool *pool = pool_create(&s->mem, growth, record_size);
  if (pool == nullptr) return -1;
  st = EngineStore{nullptr, pool, STORE_LOCKED};
  return 0;
}

// Hands a pool to the session as store i (locked); a store already there is destroyed.
void store_adopt(EngineSession *s, int i, RecordPool *pool) {
  EngineStore &st = s->stores[i];
  if (st.state == STORE_PARKED) st.pool = pool_unpark(&s->mem, &st.handle);
  if (st.state != STORE_ABSENT && st.pool != nullptr && st.pool != pool) pool_destroy(st.pool);
  st = pool != nullptr ? EngineStore{nullptr, pool, STORE_LOCKED} : EngineStore{nullptr, nullptr, STORE_ABSENT};
}

// Parks every locked store.
void stores_park(EngineSession *s) {
  for (int i = 0; i < STORE_COUNT; ++i) {
    EngineStore &st = s->stores[i];
    if (st.state != STORE_LOCKED) continue;
    if (pool_park(st.pool, &st.handle) == 0) {
      st.pool = nullptr;
      st.state = STORE_PARKED;
    }
  }
}

void destroy_pools(RecordPool *a, RecordPool *b, RecordPool *c) {
  for (RecordPool *p : {a, b, c})
    if (p != nullptr) pool_destroy(p);
}

}  // namespace

extern "C" {

void recognition_params_build(const EngineSession *s, RecognitionParams *p) {
  *p = RecognitionParams{};
  p->progress = s->progress;
  p->ocr_data = s->ocr_data;
  p->allowed = s->allowed;
  p->resolution = s->resolution;
  p->pitch_kind = s->pitch_mode >= PITCH_KIND_FIXED && s->pitch_mode <= PITCH_KIND_AUTOMATIC ? s->pitch_mode : int{PITCH_KIND_AUTOMATIC};
  p->pitch_value = s->pitch_mode == PITCH_KIND_FIXED ? s->pitch_value : 0;
  p->font_type = s->font_type;
  p->reserved = s->reserved;
  p->pp_value_a = s->pp_value_a;
  p->pp_value_b = s->pp_value_b;
  p->language_session = s->language_session;
  p->shape_base = s->shape_base;
}

void analysis_settings_for_ocr(const EngineSession *s, AnalysisSettings *a) {
  const int16_t whole_band = s->font_type == 8 || s->font_type == 9 ? 1 : 0;
  *a = AnalysisSettings{0, 4, 256, 0, 0, 32, 8, 324, 0, whole_band, 3, 32, 128, 1, 0, 0, 0, 0};
}

void analysis_settings_for_zones(const EngineSession *s, AnalysisSettings *a) {
  const int16_t whole_band = s->font_type == 8 || s->font_type == 9 ? 1 : 0;
  *a = AnalysisSettings{static_cast<int16_t>(s->result_path == 1 ? 1 : 0),
                        4,
                        256,
                        0,
                        0,
                        32,
                        8,
                        324,
                        s->auto_orient,
                        whole_band,
                        12,
                        32,
                        128,
                        1,
                        0,
                        static_cast<int16_t>(s->result_path == 2 ? 1 : 0),
                        1,
                        0};
}

int page_prepare(EngineSession *s, ImageRecord *page, ImageRecord *cleaned) {
  if (s == nullptr || page == nullptr || cleaned == nullptr) return -1;
  if (s->page_bits == nullptr && session_convert_page(s) != 0) return -1;
  const int scale = s->scale >= 1 ? s->scale : 1;
  const long height = static_cast<long>(s->height) * scale, width = static_cast<long>(s->width) * scale;
  const long resolution = static_cast<long>(s->resolution) * scale;
  // Coordinates of the page are 16-bit: a page scaled beyond them cannot be recognised.
  if (height < 0 || width < 0 || height > kMaxCoordinate || width > kMaxCoordinate || resolution > 0xFFFF ||
      s->bytes_per_row <= 0 || static_cast<long>(s->bytes_per_row) * 8 < width)
    return -1;
  if (s->working_copy == nullptr) {
    const size_t size = static_cast<size_t>(s->bytes_per_row) * static_cast<size_t>(height);
    auto *copy = static_cast<unsigned char *>(s->raw_alloc(size > 0 ? size : 1));
    if (copy == nullptr) return -1;
    bitmap_copy_rows(s->page_bits, static_cast<int>(height), static_cast<int>(width), s->bytes_per_row, copy);
    s->working_copy = copy;
  }
  *page = ImageRecord{s->page_bits, static_cast<uint16_t>(height), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(s->bytes_per_row), static_cast<uint16_t>(resolution), 0};
  *cleaned = *page;
  cleaned->rows = s->working_copy;
  return 0;
}

int ocr_run(EngineSession *s) {
  if (s == nullptr) return report(OCR_RUN_NO_SESSION);
  if (s->page_bits == nullptr && s->row_reader == nullptr) return report(OCR_RUN_NO_PAGE);
  if (s->ocr_data == nullptr) return report(OCR_RUN_NO_DATA);
  if (s->language_session == nullptr) return report(OCR_RUN_NO_LANGUAGE);
  if (s->result_holder == nullptr) return report(OCR_RUN_NO_HOLDER);
  if (s->stores[STORE_WORDS].state != STORE_ABSENT || s->stores[STORE_CHARS].state != STORE_ABSENT) stores_reset(s);
  if (ocrdata_prepare(s->ocr_data, s->allowed) != 0) return report(OCR_RUN_PREPARE);
  OcrData *thresholded = engine_globals()->thresholded_data;
  if (thresholded != nullptr && ocrdata_prepare(thresholded, s->allowed) != 0) return report(OCR_RUN_PREPARE);

  RecognitionParams params;
  AnalysisSettings settings;
  recognition_params_build(s, &params);
  analysis_settings_for_ocr(s, &settings);
  if (shapebase_begin_page(&params) != 0) return report(OCR_RUN_SHAPE_PAGE);
  bool pp_page = false;
  // Ends what was begun, parks the stores (after a reset when asked) and reports.
  auto fail = [&](int code, bool reset) {
    if (pp_page) pp_end_page(s);
    if (reset) stores_reset(s);
    stores_park(s);
    shapebase_end_page(&params);
    return code < 0 ? 0 : report(code);
  };

  if (zone_stores_lock(s) != 0 || store_open(s, STORE_CELLS, kCellGrowth, sizeof(LayoutBlock)) != 0 ||
      store_open(s, STORE_LINES, kLineGrowth, sizeof(TextLine)) != 0 || store_open(s, STORE_MEMBERS, 0, 0) != 0)
    return fail(OCR_RUN_STORES, false);
  if (s->stores[STORE_MEMBERS].state == STORE_ABSENT) s->member_count = 0;
  if (pp_start_page(s) != 0) return fail(OCR_RUN_PAGE, true);
  pp_page = true;

  ImageRecord page, cleaned;
  if (page_prepare(s, &page, &cleaned) != 0) return fail(OCR_RUN_CONVERT, false);
  const MemCallbacks *ops = &s->mem;
  AnalysisContext context{ops, &params, &settings};
  GreyPage grey{s->row_reader, s->row_source, s->image_kind, s->width, s->height};
  const bool with_grey = s->row_reader != nullptr && s->image_kind != 0 && s->scale == 1;
  RecordPool *words = nullptr, *chars = nullptr;
  int16_t first_zone = -1;
  const int r = page_recognize(&context, with_grey ? &grey : nullptr, &page, &cleaned, session_store(s, STORE_ZONES),
                               session_store(s, STORE_EDGES), session_store(s, STORE_CELLS),
                               session_store(s, STORE_LINES), session_store(s, STORE_MEMBERS), &words, &chars,
                               &first_zone);
  if (r == 1) return fail(-1, true);  // cancelled: no result, nothing reported
  if (r != 0) return fail(OCR_RUN_PAGE, true);
  pp_page = false;
  if (pp_end_page(s) != 0) {
    destroy_pools(words, chars, nullptr);
    return fail(OCR_RUN_PAGE, true);
  }
  store_adopt(s, STORE_WORDS, words);
  store_adopt(s, STORE_CHARS, chars);
  EngineStore &members = s->stores[STORE_MEMBERS];
  if (members.state == STORE_LOCKED && pool_park(members.pool, &members.handle) == 0) {
    members.pool = nullptr;
    members.state = STORE_PARKED;
  }

  MemBlock layout = nullptr;
  const int built = result_tables_build(ops, s->scale >= 1 ? s->scale : 1, first_zone, session_store(s, STORE_ZONES),
                                        session_store(s, STORE_EDGES), session_store(s, STORE_CELLS),
                                        session_store(s, STORE_LINES), words, chars, &layout);
  if (built < 0) return fail(OCR_RUN_STREAM, true);
  // Records no zone reaches are reported, and the page keeps the text of its zones.
  if (built == 1) report(OCR_RUN_STREAM);
  MemBlock output = nullptr;
  uint16_t *out = nullptr;
  if (s->mem.alloc(&output, 6) != 6 || (out = static_cast<uint16_t *>(s->mem.lock(&output))) == nullptr) {
    if (output != nullptr) s->mem.free(&output);
    s->mem.free(&layout);
    return fail(OCR_RUN_OUTPUT, false);
  }
  out[0] = 0;
  out[1] = 1;
  out[2] = 0;
  s->mem.unlock(&output);

  shapebase_set_current(s->shape_base);
  const int pp = pp_run_page(s, &layout, &output);
  if (pp < 0) {
    s->mem.free(&layout);
    s->mem.free(&output);
    return fail(pp == -1 ? OCR_RUN_POSTPROCESS : -1, true);
  }
  // The passes over the final stream, each within its languages (line_passes.h).
  if (auto *o = static_cast<uint16_t *>(s->mem.lock(&output))) {
    size_t count = o[0];
    line_passes_run(s, o + 2, &count);
    o[0] = static_cast<uint16_t>(count);
    s->mem.unlock(&output);
  }
  s->mem.free(&layout);
  stores_unlock_all(s);
  stores_park(s);
  if (shapebase_end_page(&params) != 0) {
    s->mem.free(&output);
    stores_reset(s);
    return report(OCR_RUN_END_PAGE);
  }
  *s->result_holder = static_cast<uint16_t *>(s->mem.lock(&output));
  return 0;
}

// Note 5: the run of the outside Asian library's path.
int ocr_run_asian(EngineSession *s) {
  if (s == nullptr) return report(OCR_RUN_NO_SESSION);
  if (s->page_bits == nullptr && s->row_reader == nullptr) return report(OCR_RUN_NO_PAGE);
  if (s->result_holder == nullptr) return report(OCR_RUN_NO_HOLDER);
  stores_reset(s);
  RecognitionParams params;
  AnalysisSettings settings;
  recognition_params_build(s, &params);
  analysis_settings_for_ocr(s, &settings);
  settings.asian_path = 1;
  auto fail = [&](int code, bool reset) {
    if (reset) stores_reset(s);
    stores_park(s);
    return code < 0 ? 0 : report(code);
  };
  if (zone_stores_lock(s) != 0 || store_open(s, STORE_CELLS, kCellGrowth, sizeof(LayoutBlock)) != 0 ||
      store_open(s, STORE_LINES, kLineGrowth, sizeof(TextLine)) != 0 || store_open(s, STORE_MEMBERS, 0, 0) != 0)
    return fail(OCR_RUN_STORES, false);
  ImageRecord page, cleaned;
  if (page_prepare(s, &page, &cleaned) != 0) return fail(OCR_RUN_CONVERT, false);
  AnalysisContext context{&s->mem, &params, &settings};
  RecordPool *words = nullptr, *chars = nullptr;
  int16_t first_zone = -1;
  const int r = page_recognize_asian(&context, &page, &cleaned, session_store(s, STORE_ZONES),
                                     session_store(s, STORE_EDGES), session_store(s, STORE_CELLS),
                                     session_store(s, STORE_LINES), session_store(s, STORE_MEMBERS), &words, &chars,
                                     &first_zone);
  if (r == 1) return fail(-1, true);
  if (r != 0) return fail(OCR_RUN_PAGE, true);
  store_adopt(s, STORE_WORDS, words);
  store_adopt(s, STORE_CHARS, chars);
  MemBlock layout = nullptr;
  const int built = result_tables_build(&s->mem, 1, first_zone, session_store(s, STORE_ZONES),
                                        session_store(s, STORE_EDGES), session_store(s, STORE_CELLS),
                                        session_store(s, STORE_LINES), words, chars, &layout);
  if (built < 0) return fail(OCR_RUN_STREAM, true);
  if (built == 1) report(OCR_RUN_STREAM);
  uint16_t *stream = static_cast<uint16_t *>(s->mem.lock(&layout));
  if (stream == nullptr) {
    s->mem.free(&layout);
    return fail(OCR_RUN_STREAM, true);
  }
  stores_unlock_all(s);
  stores_park(s);
  *s->result_holder = stream;
  return 0;
}

int do_ocr(EngineSession *session, GlobalMem block) try {
  builtin_reset_kind12();
  uint16_t *holder = nullptr;
  // Whatever happens, a caller's block that is a block says "no result" unless it gets one.
  auto no_result = [&]() {
    if (!global_is_block(block) || global_size(block) < 2) return -2;
    auto *w = static_cast<uint16_t *>(global_lock(block));
    if (w != nullptr) {
      w[0] = 0;
      global_unlock(block);
    }
    return -2;
  };
  if (set_param(session, PARAM_RESULT_HOLDER, &holder, PARAM_END) != 0) {
    if (session == nullptr) session_destroy(session);  // reports that there is no session
    return no_result();
  }
  if (!global_is_block(block)) {
    session->result_holder = nullptr;
    report(OCR_RUN_CALLER_BLOCK);
    return -2;
  }
  EngineGlobals *g = engine_globals();
  const int run = g->asian_active ? ocr_run_asian(session) : ocr_run(session);
  g->last_ocr_result = run;
  session->result_holder = nullptr;
  if (holder == nullptr) return no_result();
  const size_t n = holder[0];
  uint16_t *w = nullptr;
  if (global_realloc(block, 2 * n + 6, GLOBAL_MOVABLE) == nullptr ||
      (w = static_cast<uint16_t *>(global_lock(block))) == nullptr) {
    session->raw_free(holder);
    report(OCR_RUN_CALLER_BLOCK);
    return no_result();
  }
  w[0] = holder[0];
  w[1] = holder[1];
  std::memcpy(w + 2, holder + 2, 2 * n);
  w[2 + n] = 0;  // the block keeps one spare word after the stream: never hand the caller stale bytes
  session->raw_free(holder);
  global_unlock(block);
  return run;
} catch (...) {
  if (session != nullptr) session->result_holder = nullptr;
  return entry_failed(-2);
}

int my_do_ocr(EngineSession *session, GlobalMem block) { return do_ocr(session, block); }

int do_zones(EngineSession *s) try {
  if (s == nullptr) return report(ZONING_NO_SESSION);
  if (s->page_bits == nullptr && s->row_reader == nullptr) return report(ZONING_NO_PAGE);
  const bool orient = s->auto_orient != 0 && s->result_path != 1;
  if (orient && s->ocr_data == nullptr) return report(ZONING_NO_DATA);
  if (orient && s->language_session == nullptr) return report(ZONING_NO_LANGUAGE);
  stores_reset(s);
  RecognitionParams params;
  AnalysisSettings settings;
  recognition_params_build(s, &params);
  analysis_settings_for_zones(s, &settings);
  if (orient && ocrdata_prepare(s->ocr_data, s->allowed) != 0) return report(ZONING_PREPARE);
  if (zone_stores_lock(s) != 0) return report(ZONING_STORES);
  if (zones_release_all(session_store(s, STORE_ZONES), session_store(s, STORE_EDGES), nullptr, nullptr, nullptr) != 0) {
    stores_park(s);
    return report(ZONING_STORES);
  }
  ImageRecord page, cleaned;
  if (page_prepare(s, &page, &cleaned) != 0) {
    stores_park(s);
    return report(ZONING_CONVERT);
  }
  if (orient && pp_start_page(s) != 0) {
    stores_park(s);
    return report(ZONING_PP_PAGE);
  }
  AnalysisContext context{&s->mem, &params, &settings};
  RecordPool *cells = nullptr, *lines = nullptr, *members = nullptr;
  int skew = 0, orientation = 0;
  const int r = zones_from_page(&context, &page, &cleaned, 0, page.width, 0, page.height, session_store(s, STORE_ZONES),
                                session_store(s, STORE_EDGES), &cells, &lines, &members, &skew, &orientation);
  if (r < 0) {
    destroy_pools(cells, lines, members);
    if (orient) pp_end_page(s);
    stores_reset(s);
    return report(ZONING_FAILED);
  }
  if (r == 0) {
    s->turns_found = static_cast<int16_t>(orientation);
    s->member_count = static_cast<int16_t>(members != nullptr ? pool_count(members) : 0);
    store_adopt(s, STORE_CELLS, cells);
    store_adopt(s, STORE_LINES, lines);
    store_adopt(s, STORE_MEMBERS, members);
  } else {
    destroy_pools(cells, lines, members);
  }
  stores_park(s);
  if (orient && pp_end_page(s) != 0) {
    stores_reset(s);
    return report(ZONING_END);
  }
  return 0;
} catch (...) {
  return entry_failed(-1);
}

}  // extern "C"
