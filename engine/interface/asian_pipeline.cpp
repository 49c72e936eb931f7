/*
 * asian_pipeline.cpp: the page pipeline of the outside Asian library's path.
 *
 *   page_recognize_asian   every zone in reading order, read by the outside library
 *   asian_import_piece     one line piece (table zones, orientation trials) read by the library
 *   asian_results_import   a list of results appended to a character store
 *   asian_build_words      a table zone's lines, one word each
 *   Inside: import_results, zone_read_whole, line_words_from_starts
 *
 * Notes
 *  1. A text zone is read whole: its pixels inside its outline are copied out (the copy starts at
 *     the byte that holds the zone's left column, so the results move back by the zone's left
 *     aligned down to a multiple of 8, and by its top) and the library finds and reads its lines.
 *     The results become one line for the zone, cut into a new line after every result that ends a
 *     line (but the last); a word opens at the line's start and after every result that ends a
 *     word or a line. Lines a do_zones run left in the zone are released first: the library's
 *     lines take their place.
 *  2. During the import a line's first-member field holds its first character and the characters
 *     are chained through their next-character links (as in the engine's own pipeline); once the
 *     zone is read each line is measured, its chain cut into words and its spacing set, so that
 *     the code stream and the result readers see the same tables as on the engine's own path.
 *  3. A result is dropped, never written into the code stream, when its box does not lie on the
 *     image the library was given (an empty box, or one reaching past an edge) or its code has no
 *     Unicode value in the language's code page; the dropped results of an area are reported
 *     once, (0x1AA0, 0xC0, 1027). Its word and line ends pass to the character kept before it.
 *  4. Characters imported carry their own store index in the shape field, the first alternative
 *     as their text, and up to five alternatives with confidences for the result readers.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/interface/asian_bridge.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/page_pipeline.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/zone_measure.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/zone_segment.h"

namespace {

enum {
  ASIAN_ERR_EXTRACT = 774,
  ASIAN_ERR_LIBRARY = 1025,
  ASIAN_ERR_MISSING_ZONE = 35
};

constexpr int kPieceResults = 512;  // results asked for one line piece

int fail(int code) {
  engine_error(MOD_ZONES, SEV_ERROR, code);
  return -1;
}

template <typename T>
T *rec(RecordPool *pool, int n) {
  return static_cast<T *>(pool_record(pool, n));
}

// One imported character; `opens` when a word starts at it, `line_end` when a line ends after it.
struct Imported {
  int index;
  bool opens, line_end;
};

// Note 3: the results of an area as characters appended to the store, boxes moved by (dx, dy).
// Answers 0, or -1 when a record cannot be had.
int import_results(const AsianResult *list, int count, int width, int rows, int dx, int dy, RecordPool *characters,
                   std::vector<Imported> *imported) {
  int dropped = 0;
  bool open_next = true;
  const AsianResult *r = asian_first_result(list);
  for (int i = 0; i < count; ++i, r = asian_next_result(r)) {
    const bool line_end = asian_result_line_end(r) != 0, word_end = asian_result_word_end(r) != 0;
    int left = 0, right = 0, top = 0, bottom = 0;
    asian_result_box(r, &left, &right, &top, &bottom);
    CharResult c{};
    const bool on_image = left >= 0 && top >= 0 && left < right && top < bottom && right <= width && bottom <= rows;
    if (!on_image || asian_result_to_char(r, dx, dy, &c) != 0) {
      ++dropped;
      if (imported != nullptr && !imported->empty()) {
        imported->back().line_end = imported->back().line_end || line_end;
        if (line_end || word_end) open_next = true;
      }
      continue;
    }
    if (char_result_add(characters, c.left, c.top, c.right, c.bottom, -1, 0, 0) != 0) return fail(PIPE_ERR_RECORD);
    const int n = pool_last(characters);
    CharResult *out = rec<CharResult>(characters, n);
    out->shape = static_cast<int16_t>(n);  // note 4
    out->flags = c.flags;
    std::memcpy(out->text, c.text, sizeof c.text);
    out->asian_count = c.asian_count;
    std::memcpy(out->asian_confidence, c.asian_confidence, sizeof c.asian_confidence);
    std::memcpy(out->asian_codes, c.asian_codes, sizeof c.asian_codes);
    if (imported != nullptr) imported->push_back(Imported{n, open_next, line_end});
    open_next = line_end || word_end;
  }
  if (dropped > 0) engine_error(MOD_ZONES, SEV_ERROR, ASIAN_ERR_RESULT_DROPPED);
  return 0;
}

// A new line at the end of the zone's chain, its box that of its first character.
int line_append(RecordPool *lines, int16_t *first, int16_t *last, const CharResult &c) {
  const int n = pool_take(lines, POOL_APPEND);
  if (n < 0) return -1;
  TextLine *l = rec<TextLine>(lines, n);
  const int16_t prev = l->prev, next = l->next;
  std::memset(static_cast<void *>(l), 0, sizeof *l);
  l->prev = prev;
  l->next = next;
  l->left = c.left;
  l->right = c.right;
  l->top = c.top;
  l->bottom = c.bottom;
  l->core_top = c.top;
  l->core_bottom = c.bottom;
  l->block = -1;
  l->first_member = l->last_member = -1;
  l->prev_line = *last;
  l->next_line = -1;
  if (*last != -1) rec<TextLine>(lines, *last)->next_line = static_cast<int16_t>(n);
  else *first = static_cast<int16_t>(n);
  *last = static_cast<int16_t>(n);
  return n;
}

// Note 2: the characters marked in `opens` (a byte per store index) open a word.
int opens_where_marked(void *opens, const CharResult *, const CharResult *, int n) {
  const auto *marks = static_cast<const std::vector<char> *>(opens);
  return n >= 0 && n < static_cast<int>(marks->size()) && (*marks)[static_cast<size_t>(n)] != 0 ? 1 : 0;
}

int line_words_from_starts(PipelineRun *run, int line, const std::vector<char> &opens_word) {
  if (line_cut_words(run, line, opens_where_marked, const_cast<std::vector<char> *>(&opens_word)) != 0) return -1;
  TextLine *l = rec<TextLine>(run->lines, line);
  l->word_gap = 0;
  l->pitch = 0;
  return 0;
}

// Note 1: a text zone read whole. 0, 1 cancelled, -1 (reported).
int zone_read_whole(PipelineRun *run, int z) {
  const MemCallbacks *ops = run->context->ops;
  const ImageRecord *page = run->page;
  ZoneRecord *zr = rec<ZoneRecord>(run->zones, z);
  int32_t span = 0, black = 0;
  int framed = 0;
  if (zone_measure(ops, page->rows, page->stride, page->height, zr, run->edges, &span, &black, &framed) != 0)
    return fail(PIPE_ERR_MEASURE);
  if (zr->first_line != -1) zone_release_content(run->zones, z, run->cells, run->lines, run->members);
  zr = rec<ZoneRecord>(run->zones, z);
  int height = 0, stride = 0;
  unsigned char *bits =
      zone_bitmap_extract(ops, run->zones, z, run->edges, page->rows, page->stride, page->height, &height, &stride);
  if (bits == nullptr) return fail(ASIAN_ERR_EXTRACT);
  zr = rec<ZoneRecord>(run->zones, z);
  const int dx = zr->left & ~7, dy = zr->top;
  int vertical = 0, line_count = 0, count = 0;
  AsianResult *results = nullptr;
  const int r = height > 0 ? asian_recognize_area(ops, run->context->params->progress, run->done, run->total, bits,
                                                  stride * 8, height, 0, 0, stride * 8 - 1, height - 1,
                                                  ASIAN_RESOLUTION, &vertical, &line_count, ASIAN_AREA_RESULTS, &count,
                                                  &results)
                           : 0;
  handle_free(ops, bits);
  if (r < 0) {
    fail(ASIAN_ERR_LIBRARY);
    fail(PIPE_ERR_RULES);
    return fail(PIPE_ERR_MARKS);
  }
  if (r == 1) return 1;
  zr = rec<ZoneRecord>(run->zones, z);
  zr->vertical = static_cast<uint8_t>(vertical != 0 ? 1 : 0);
  std::vector<Imported> imported;
  const int got = import_results(results, count, stride * 8, height, dx, dy, run->characters, &imported);
  asian_free_results(ops, results);
  if (got != 0) return -1;

  // The zone's lines and their character chains (note 2).
  int16_t first_line = -1, last_line = -1;
  int line = -1, last_char = -1;
  std::vector<char> opens(static_cast<size_t>(pool_high_water(run->characters)) + 1, 0);
  for (size_t i = 0; i < imported.size(); ++i) {
    const Imported &m = imported[i];
    CharResult *c = rec<CharResult>(run->characters, m.index);
    if (line == -1) {
      line = line_append(run->lines, &first_line, &last_line, *c);
      if (line < 0) return fail(PIPE_ERR_RECORD);
      c = rec<CharResult>(run->characters, m.index);
      rec<TextLine>(run->lines, line)->first_member = static_cast<int16_t>(m.index);
    } else {
      rec<CharResult>(run->characters, last_char)->next_char = static_cast<int16_t>(m.index);
    }
    TextLine *l = rec<TextLine>(run->lines, line);
    l->left = std::min(l->left, c->left);
    l->right = std::max(l->right, c->right);
    l->top = std::min(l->top, c->top);
    l->bottom = std::max(l->bottom, c->bottom);
    c->word = static_cast<int16_t>(line);
    c->next_char = -1;
    opens[static_cast<size_t>(m.index)] = m.opens ? 1 : 0;
    last_char = m.index;
    if (m.line_end && i + 1 < imported.size()) line = -1;
  }
  zr = rec<ZoneRecord>(run->zones, z);
  zr->first_line = first_line;
  int lines = 0;
  for (int l = first_line; l != -1; l = rec<TextLine>(run->lines, l)->next_line) {
    ++lines;
    line_measure_characters(run->lines, run->characters, l, zr->skew);
    TextLine *tl = rec<TextLine>(run->lines, l);
    tl->core_top = tl->top;
    tl->core_bottom = tl->bottom;
    if (line_words_from_starts(run, l, opens) != 0) return -1;
  }
  zr = rec<ZoneRecord>(run->zones, z);
  zr->line_count = static_cast<int16_t>(lines);
  if (zone_finish(run, z) != 0) return fail(PIPE_ERR_SPACING);
  run->done += zr->bottom - zr->top;
  ProgressCallback p = run->context->params->progress;
  return p == nullptr || p(1, run->done, run->total) >= 0 ? 0 : 1;
}

}  // namespace

extern "C" {

int asian_results_import(const AsianResult *list, int count, int width, int rows, int dx, int dy,
                         RecordPool *characters) {
  if ((list == nullptr && count > 0) || count < 0 || characters == nullptr) return -1;
  return import_results(list, count, width, rows, dx, dy, characters, nullptr);
}

int asian_import_piece(const MemCallbacks *ops, RecognitionParams *, const unsigned char *image, int stride, int rows,
                       int width, RecordPool *characters) {
  if (ops == nullptr || image == nullptr || characters == nullptr || stride <= 0 || rows <= 0 || width <= 0)
    return -1;
  const int cols = std::min(width, stride * 8) & ~7;
  if (cols <= 0) return 0;
  int vertical = 0, lines = 0, count = 0;
  AsianResult *results = nullptr;
  // The library reads rows of width / 8 bytes: a piece whose stride is wider is repacked.
  std::vector<unsigned char> packed;
  const unsigned char *bits = image;
  if (stride != cols / 8) {
    packed.resize(static_cast<size_t>(cols / 8) * rows);
    for (int y = 0; y < rows; ++y)
      std::memcpy(packed.data() + static_cast<size_t>(y) * (cols / 8), image + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(cols / 8));
    bits = packed.data();
  }
  const int r = asian_recognize_area(ops, nullptr, 0, 0, bits, cols, rows, 0, 0, cols - 1, rows - 1, ASIAN_RESOLUTION,
                                     &vertical, &lines, kPieceResults, &count, &results);
  if (r != 0) return r;
  const int got = import_results(results, count, cols, rows, 0, 0, characters, nullptr);
  asian_free_results(ops, results);
  return got;
}

int asian_build_words(PipelineRun *run, int zone) {
  if (run == nullptr || !pool_index_valid(run->zones, zone) || run->words == nullptr) return -1;
  const ZoneRecord *z = rec<ZoneRecord>(run->zones, zone);
  const std::vector<char> none;
  auto chain = [&](int first) {
    int steps = pool_high_water(run->lines);
    for (int l = first; l != -1 && steps-- > 0 && pool_index_valid(run->lines, l);
         l = rec<TextLine>(run->lines, l)->next_line)
      if (line_words_from_starts(run, l, none) != 0) return -1;
    return 0;
  };
  if (z->kind != ZONE_TABLE) return chain(z->first_line);
  int steps = pool_high_water(run->cells);
  for (int cell = z->first_line; cell != -1 && steps-- > 0 && pool_index_valid(run->cells, cell);
       cell = rec<LayoutBlock>(run->cells, cell)->next_cell)
    if (chain(rec<LayoutBlock>(run->cells, cell)->first_line) != 0) return -1;
  return 0;
}

int page_recognize_asian(AnalysisContext *context, const ImageRecord *page, const ImageRecord *cleaned,
                         RecordPool *zones, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                         RecordPool *members, RecordPool **words, RecordPool **characters, int16_t *first_zone) {
  if (context == nullptr || context->ops == nullptr || context->params == nullptr || context->settings == nullptr ||
      page == nullptr || cleaned == nullptr || words == nullptr || characters == nullptr || first_zone == nullptr)
    return -1;
  *words = *characters = nullptr;
  *first_zone = -1;
  const MemCallbacks *ops = context->ops;
  PipelineRun run{context, page, cleaned, nullptr, zones, edges, cells, lines, members, nullptr, nullptr, 0, 0,
                  nullptr, -1, 0, 0, 0, 0, 0};
  auto finish = [&](int answer) { return page_run_end(&run, answer, words, characters); };
  int16_t first = -1;
  const int begun = page_run_begin(&run, &first);
  if (begun != 0) return begun;
  if (first == -1) return finish(0);
  int steps = pool_count(zones);
  for (int z = first; z != -1 && steps-- > 0;) {
    if (!pool_index_valid(zones, z)) {
      fail(ASIAN_ERR_MISSING_ZONE);
      return finish(-1);
    }
    ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    const int next = zr->next_zone;
    const bool has_lines = zr->first_line != -1;
    if (!(has_lines && zr->kind == ZONE_TABLE) && zone_normalize_outline(ops, zr, edges) != 0) {
      fail(PIPE_ERR_OUTLINE);
      return finish(-1);
    }
    int r = 0;
    if (zr->kind == ZONE_TEXT) {
      r = zone_read_whole(&run, z);
    } else if (zr->kind == ZONE_TABLE) {
      RecordPool *zone_members = nullptr;
      if (has_lines) {
        if (members == nullptr) {
          fail(PIPE_ERR_STORE);
          return finish(-1);
        }
        run.members = members;
      } else {
        int32_t span = 0, black = 0;
        int framed = 0;
        if (zone_measure(ops, page->rows, page->stride, page->height, zr, edges, &span, &black, &framed) != 0) {
          fail(PIPE_ERR_MEASURE);
          return finish(-1);
        }
        const int m = context->settings->max_char_size;
        const int64_t w = span, c = black;
        const int dense = framed ? 2 * c > w : 4 * c > 3 * std::max<int64_t>(w, static_cast<int64_t>(m) * m);
        if (zone_segment(context, dense, page, cleaned, zr, edges, cells, lines, &zone_members) != 0) {
          fail(PIPE_ERR_SEGMENT);
          return finish(-1);
        }
        run.members = zone_members;
      }
      if (rec<ZoneRecord>(zones, z)->first_line != -1 && run.members != nullptr) {
        r = zone_recognize(&run, z);
        if (r < 0) fail(1);
        if (r == 0 && asian_build_words(&run, z) != 0) r = fail(PIPE_ERR_WORDS);
        if (r == 0 && zone_finish(&run, z) != 0) r = fail(PIPE_ERR_SPACING);
      }
      if (zone_members != nullptr) pool_destroy(zone_members);
      run.members = members;
    }
    if (r != 0) return finish(r);
    z = next;
  }
  *first_zone = first;
  return finish(0);
}

}  // extern "C"
