/*
 * segmentation_counts.h: recognitions of word segmentation counted by the step that asked for
 * them, in a diagnostic build only (CMake option QUILLORA_SEGMENT_COUNTS; included by
 * word_segmentation.cpp alone).
 *
 *   CountStep            the steps: whole pieces, cut parts, a span's merges, repair cells, the
 *                        word's merges, merges of piece groups, thickened readings, narrow pairs,
 *                        fixed-pitch cells
 *   StepScope            the step that asks for the recognitions made while it is in scope
 *   RecognitionClock     the time of one recognition, added to its step's
 *   count_recognition    notes one recognition with its cell's geometry
 *   count_word_open, count_word_searched, count_word_close
 *                        a word's notes; the path the search chose and the final path
 *
 * Notes
 *  1. A note is "used" when its cell lies on the path the search chose or on the final path (the
 *     refinements join steps of the chosen path into one cell of a whole piece, which then takes
 *     its sub-paths' readings, so the final path alone would hide the parts that made it).
 *     "Kept" cells are still linked in the lattice when the word is done.
 *  2. When the library is unloaded the table goes to stderr: recognitions, how many the
 *     classifier read (the others the shape base knew), kept, used and seconds by step. With
 *     QUILLORA_CELL_LOG set in the environment every recognition goes there too, one line
 *     "cell <step> <pieces> <span> <width> <height> <char height> <max width> <max gap> <direct>
 *     <known> <score> <microseconds> <repeat of step or -> <parts' worst score> <taken> <kept>
 *     <used>", for the analysis of which cells geometry could rule out.
 *  3. Without QUILLORA_SEGMENT_COUNTS every scope and call compiles to nothing, so the product's
 *     segmentation and its output are the same with and without this file's hooks.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SEGMENTATION_COUNTS_H
#define QUILLORA_ENGINE_RECOGNITION_SEGMENTATION_COUNTS_H

#include "engine/recognition/segmentation_records.h"
#include "imaging/record_pool.h"

#ifdef QUILLORA_SEGMENT_COUNTS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#endif

namespace segmentation_counts {

enum CountStep {
  STEP_WHOLE,        // the whole piece of a span
  STEP_CUT,          // the two parts of a cut path inside a piece
  STEP_SPAN_MERGE,   // a span's merges of two to five stretches
  STEP_REPAIR,       // the cells around a repair cut
  STEP_WORD_MERGE,   // the word's merge passes under the merge rules
  STEP_GROUP_MERGE,  // two whole pieces split into more than four parts together
  STEP_THICK,        // the thickened second reading of a merge
  STEP_NARROW,       // the narrow-pair pass on the chosen path
  STEP_PITCH,        // fixed-pitch cells
  STEP_COUNT
};

#ifdef QUILLORA_SEGMENT_COUNTS

inline const char *const kStepNames[STEP_COUNT] = {"whole",       "cut",   "span-merge", "repair", "word-merge",
                                                   "group-merge", "thick", "narrow",     "pitch"};

struct CountNote {
  int step, cell, pieces, span, width, height, char_height, max_width, max_gap, direct, known, score;
  long micros;      // the recognition's time
  int left, right;  // the cell's cuts
  int repeat;       // the step of an earlier reading of the same cuts in the same mode, -1 none
  int parts_worst;  // the worst best score of the one-stretch cells inside it (note 2)
  bool taken;       // a thickened reading: whether it joined the cell's readings
  bool superseded;  // the cell's index was taken again by a later cell
};

struct CountTable {
  long recognitions[STEP_COUNT] = {}, classified[STEP_COUNT] = {}, kept[STEP_COUNT] = {}, used[STEP_COUNT] = {};
  double seconds[STEP_COUNT] = {};
  bool log = std::getenv("QUILLORA_CELL_LOG") != nullptr;
  ~CountTable() {
    long total[4] = {};
    double all_seconds = 0;
    std::fprintf(stderr, "segment counts: %-12s %8s %8s %8s %8s %8s\n", "step", "read", "classif", "kept", "used",
                 "seconds");
    for (int s = 0; s < STEP_COUNT; ++s) {
      std::fprintf(stderr, "segment counts: %-12s %8ld %8ld %8ld %8ld %8.3f\n", kStepNames[s], recognitions[s],
                   classified[s], kept[s], used[s], seconds[s]);
      total[0] += recognitions[s];
      total[1] += classified[s];
      total[2] += kept[s];
      total[3] += used[s];
      all_seconds += seconds[s];
    }
    std::fprintf(stderr, "segment counts: %-12s %8ld %8ld %8ld %8ld %8.3f\n", "all", total[0], total[1], total[2],
                 total[3], all_seconds);
  }
};

inline CountTable g_counts;
inline thread_local int t_step = STEP_WHOLE;
inline thread_local RecordPool *t_cuts = nullptr;
inline thread_local std::vector<CountNote> t_notes;
inline thread_local std::vector<char> t_searched;
inline thread_local long t_micros = 0;

// A cell's best score when its best reading is one code; 254 without readings, 255 for several codes.
inline int single_code_score(const CharCell *c) {
  if (c->candidates.count <= 0) return 254;
  const uint16_t *s = candidates_string(&c->candidates, 0);
  if (s == nullptr || (s[0] != 0 && s[1] != 0)) return 255;
  return std::min<int>(c->candidates.score[0], 253);
}

// Marks the cells on the word's chosen path (on[cell] = 1).
inline void mark_path(RecordPool *cuts, RecordPool *cells, std::vector<char> &on) {
  on.assign(static_cast<size_t>(pool_high_water(cells)) + 1, 0);
  int guard = pool_count(cuts);
  for (int k = pool_first(cuts); k != -1 && guard-- >= 0;) {
    const int e = cut_at(cuts, k)->path_next;
    if (e == -1) break;
    const int c = cell_to(cuts, cells, k, e);
    if (c == -1) break;
    on[c] = 1;
    k = e;
  }
}

#endif

class StepScope {
 public:
#ifdef QUILLORA_SEGMENT_COUNTS
  explicit StepScope(int step) : saved_(t_step) { t_step = step; }
  ~StepScope() { t_step = saved_; }

 private:
  int saved_;
#else
  explicit StepScope(int) {}
  ~StepScope() {}  // a scope object, not an unused value
#endif
};

class RecognitionClock {
 public:
#ifdef QUILLORA_SEGMENT_COUNTS
  RecognitionClock() : start_(std::chrono::steady_clock::now()) {}
  ~RecognitionClock() {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    g_counts.seconds[t_step] += s;
    t_micros = static_cast<long>(s * 1e6);
  }

 private:
  std::chrono::steady_clock::time_point start_;
#else
  RecognitionClock() {}
  ~RecognitionClock() {}
#endif
};

// Notes a recognition of `cell` just made (after its RecognitionClock ended); `taken` tells for a
// thickened reading whether it joined the cell's readings.
inline void count_recognition(RecordPool *cells, int cell, int width, int direct, bool taken = true) {
#ifdef QUILLORA_SEGMENT_COUNTS
  if (t_cuts == nullptr) return;
  const CharCell *c = cell_at(cells, cell);
  CountNote n{t_step, cell, 0, 0, width, c->bottom - c->top, 0, 0, 0, direct, c->shape != -1, c->score, t_micros,
              c->left_cut, c->right_cut, -1, 0, taken, false};
  n.span = cut_at(t_cuts, c->right_cut)->left_edge - cut_at(t_cuts, c->left_cut)->right_edge;
  for (int k = pool_next(t_cuts, c->left_cut); k != -1; k = pool_next(t_cuts, k)) {
    ++n.pieces;
    if (k == c->right_cut) break;
    n.max_gap = std::max(n.max_gap, cut_at(t_cuts, k)->right_edge - cut_at(t_cuts, k)->left_edge);
  }
  for (int k = c->left_cut; k != -1 && k != c->right_cut; k = pool_next(t_cuts, k)) {
    const int e = pool_next(t_cuts, k);
    int best = 255;
    for (int x = cut_at(t_cuts, k)->first_cell; x != -1; x = cell_at(cells, x)->next_at_cut)
      if (x != cell && cell_at(cells, x)->right_cut == e) best = std::min(best, single_code_score(cell_at(cells, x)));
    n.parts_worst = std::max(n.parts_worst, best);
  }
  for (CountNote &o : t_notes) {
    if (o.step == STEP_THICK || n.step == STEP_THICK) continue;
    if (o.cell == cell) o.superseded = true;
    if (o.left == n.left && o.right == n.right && o.direct == n.direct) n.repeat = o.step;
  }
  t_notes.push_back(n);
#else
  (void)cells, (void)cell, (void)width, (void)direct, (void)taken;
#endif
}

// Opens the notes of a word.
inline void count_word_open(RecordPool *cuts) {
#ifdef QUILLORA_SEGMENT_COUNTS
  t_cuts = cuts;
  t_notes.clear();
  t_searched.clear();
#else
  (void)cuts;
#endif
}

// Notes the path the search chose, before its refinements join its steps (note 1).
inline void count_word_searched(RecordPool *cuts, RecordPool *cells) {
#ifdef QUILLORA_SEGMENT_COUNTS
  mark_path(cuts, cells, t_searched);
#else
  (void)cuts, (void)cells;
#endif
}

// Closes the notes of a word whose final path is chosen: each note is counted.
inline void count_word_close(RecordPool *cuts, RecordPool *cells, int char_height, int max_width) {
#ifdef QUILLORA_SEGMENT_COUNTS
  std::vector<char> on;
  mark_path(cuts, cells, on);
  std::vector<char> linked(on.size(), 0);
  for (int k = pool_first(cuts); k != -1; k = pool_next(cuts, k))
    for (int c = cut_at(cuts, k)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut) linked[c] = 1;
  for (size_t i = 0; i < t_searched.size() && i < on.size(); ++i) on[i] |= t_searched[i];
  for (CountNote &n : t_notes) {
    n.char_height = char_height;
    n.max_width = max_width;
    const bool kept = !n.superseded && linked[n.cell] != 0;
    const bool used = !n.superseded && n.taken && on[n.cell] != 0;
    ++g_counts.recognitions[n.step];
    g_counts.classified[n.step] += n.known ? 0 : 1;
    g_counts.kept[n.step] += kept ? 1 : 0;
    g_counts.used[n.step] += used ? 1 : 0;
    if (g_counts.log)
      std::fprintf(stderr, "cell %s %d %d %d %d %d %d %d %d %d %d %ld %s %d %d %d %d\n", kStepNames[n.step], n.pieces,
                   n.span, n.width, n.height, n.char_height, n.max_width, n.max_gap, n.direct, n.known, n.score,
                   n.micros, n.repeat >= 0 ? kStepNames[n.repeat] : "-", n.parts_worst, n.taken ? 1 : 0,
                   kept ? 1 : 0, used ? 1 : 0);
  }
  t_notes.clear();
  t_searched.clear();
  t_cuts = nullptr;
#else
  (void)cuts, (void)cells, (void)char_height, (void)max_width;
#endif
}

}  // namespace segmentation_counts

#endif
