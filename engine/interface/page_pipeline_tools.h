/*
 * page_pipeline_tools.h: private helpers shared by the page pipeline's files (page_pipeline.cpp,
 * line_images.cpp, small_print.cpp, word_gaps.cpp); not a public interface. The notes named are
 * those of page_pipeline.cpp and the files beside it, numbered across them.
 *
 *   fail, rec, live, steps_of, ops_of, params_of, alternative_path
 *                           the run's errors, stores and services
 *   Work                    a growable array in the run's memory
 *   Chain, chain_first, for_each_chain, chain_lines, line_members, for_each_char
 *                           a zone's chains of lines and a line's members and characters (note 1)
 *   narrow, kCodeDotlessI   narrow characters (note 5)
 *   recognise_line_scaled   a line image read at its size or doubled (small_print.cpp)
 *   zone_core_height        the median core band of a zone's lines (small_print.cpp)
 *   line_build_words        a line cut into words by its threshold, its doubtful gaps settled
 *                           by the dictionary in thresholded print, split capitals and
 *                           apostrophes joined back by it (word_gaps.cpp)
 */
#ifndef QUILLORA_ENGINE_INTERFACE_PAGE_PIPELINE_TOOLS_H
#define QUILLORA_ENGINE_INTERFACE_PAGE_PIPELINE_TOOLS_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/interface/char_text.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/language_select.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/zone_measure.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/pitch.h"
#include "engine/layout/run_params.h"
#include "engine/layout/zone_segment.h"
#include "engine/recognition/line_scale.h"
#include "engine/recognition/micr_line.h"
#include "engine/recognition/shape_base.h"
#include "imaging/components.h"
#include "imaging/shear.h"
#include "engine/interface/page_pipeline.h"

namespace page_pipeline_tools {

constexpr uint16_t kCodeDotlessI = 1;

inline int fail(int code) {
  engine_error(MOD_ZONES, SEV_ERROR, code);
  return -1;
}

template <typename T>
T *rec(RecordPool *pool, int n) {
  return static_cast<T *>(pool_record(pool, n));
}

inline bool live(RecordPool *pool, int n) { return char_result_live(pool, n) != 0; }

inline int steps_of(RecordPool *pool) { return pool != nullptr ? pool_high_water(pool) : 0; }

inline const MemCallbacks *ops_of(const PipelineRun *run) { return run->context->ops; }

inline RecognitionParams *params_of(const PipelineRun *run) { return run->context->params; }

inline bool alternative_path(const PipelineRun *run) { return run->context->settings->asian_path != 0; }

// A growable array in handle blocks of the run's memory services.
template <typename T>
class Work {
 public:
  explicit Work(const MemCallbacks *ops) : ops_(ops) {}
  ~Work() {
    if (data_ != nullptr) handle_free(ops_, data_);
  }
  Work(const Work &) = delete;
  Work &operator=(const Work &) = delete;

  bool push(T value) {
    if (size_ == room_) {
      const int room = room_ == 0 ? 32 : room_ * 2;
      void *grown = data_ == nullptr ? handle_alloc(ops_, sizeof(T) * static_cast<size_t>(room))
                                     : handle_realloc(ops_, data_, sizeof(T) * static_cast<size_t>(room));
      if (grown == nullptr) return false;
      data_ = static_cast<T *>(grown);
      room_ = room;
    }
    data_[size_++] = value;
    return true;
  }
  bool resize(int n, T fill) {
    while (size_ < n)
      if (!push(fill)) return false;
    size_ = n;
    return true;
  }
  T *data() { return data_; }
  T &operator[](int i) { return data_[i]; }
  int size() const { return size_; }

 private:
  const MemCallbacks *ops_;
  T *data_ = nullptr;
  int size_ = 0, room_ = 0;
};

struct Chain {
  bool cell;  // the lines of a table cell, else of a text zone
  int owner;
};

inline int chain_first(PipelineRun *run, const Chain &c) {
  return c.cell ? rec<LayoutBlock>(run->cells, c.owner)->first_line : rec<ZoneRecord>(run->zones, c.owner)->first_line;
}

// Calls fn(chain) for the zone's chain or the chains of its cells; stops at a non-zero answer.
template <typename Fn>
int for_each_chain(PipelineRun *run, int zone, Fn fn) {
  const ZoneRecord *z = rec<ZoneRecord>(run->zones, zone);
  if (z->kind != ZONE_TABLE) return fn(Chain{false, zone});
  int steps = steps_of(run->cells);
  for (int cell = z->first_line; cell != -1 && steps-- > 0 && live(run->cells, cell);) {
    const int next = rec<LayoutBlock>(run->cells, cell)->next_cell;
    const int r = fn(Chain{true, cell});
    if (r != 0) return r;
    cell = next;
  }
  return 0;
}

// The lines of a chain, in order.
inline bool chain_lines(PipelineRun *run, const Chain &c, Work<int16_t> &out) {
  int steps = steps_of(run->lines);
  for (int line = chain_first(run, c); line != -1 && steps-- > 0 && live(run->lines, line);
       line = rec<TextLine>(run->lines, line)->next_line)
    if (!out.push(static_cast<int16_t>(line))) return false;
  return true;
}

// The members of a line, in order.
inline bool line_members(PipelineRun *run, int line, Work<int16_t> &out) {
  if (run->members == nullptr) return true;
  int steps = steps_of(run->members);
  for (int m = rec<TextLine>(run->lines, line)->first_member; m != -1 && steps-- > 0 && live(run->members, m);
       m = rec<AreaComponent>(run->members, m)->next_member)
    if (!out.push(static_cast<int16_t>(m))) return false;
  return true;
}

// The characters of a line (note 4).
template <typename Fn>
void for_each_char(RecordPool *lines, RecordPool *chars, int line, Fn fn) {
  int steps = steps_of(chars);
  for (int c = rec<TextLine>(lines, line)->first_member; c != -1 && steps-- > 0 && live(chars, c);) {
    const int next = rec<CharResult>(chars, c)->next_char;
    fn(c);
    c = next;
  }
}

inline bool narrow(uint16_t code) { return code == '1' || code == 'l' || code == kCodeDotlessI; }

// Recognises the line image, at twice its size when it is small print (note 9; grown after
// doubling, by a pixel each way when its strokes are thin, rightwards and downwards when its
// edges are rough or it is the smallest thin print, whose weak characters are then classified
// again thickened), thickened when its print has rough edges, less so near the small-print sizes
// (note 12).
int recognise_line_scaled(PipelineRun *run, const PieceImage &im, unsigned char *grey, uint32_t *words);

// Note 9: the median core band of the zone's lines (a little more than their x-height); 0 for a
// zone without one.
int zone_core_height(PipelineRun *run, int zone);

// Builds the words of a line from its character chain with the threshold; with `capitals`, a lone
// capital or an apostrophe split off its word is joined back where the dictionary holds the word.
int line_build_words(PipelineRun *run, int line, int threshold, int letter_gap, int doubtful, bool held_only,
                     bool capitals);

}  // namespace page_pipeline_tools

#endif
