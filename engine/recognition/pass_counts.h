/*
 * pass_counts.h: the passes that read a word's cells again after its path is chosen, counted by
 * how often they ran, how often they changed the word and what they cost, in a diagnostic build
 * only (CMake option QUILLORA_SEGMENT_COUNTS, as segmentation_counts.h).
 *
 *   PassKind     the passes: the narrow-pair suspects by kind, the inner I, joined strokes, the
 *                broad cells by stage (the chains the lattice holds, new cuts, passed over), and
 *                a word read again from the first other image of its line or a later one
 *   PassClock    times one run of a pass; changed() notes that it changed the word
 *
 * Notes
 *  1. "Changed" is the pass's own answer: the path went through other cells, or another image's
 *     reading was delivered. Whether the text that comes out is right is the benches' to tell.
 *  2. When the library is unloaded the table goes to stderr, one line a pass: runs, changed and
 *     seconds (the thread's processor time).
 *  3. Without QUILLORA_SEGMENT_COUNTS the clock compiles to nothing, so the product reads the same
 *     with and without this file's hooks.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_PASS_COUNTS_H
#define QUILLORA_ENGINE_RECOGNITION_PASS_COUNTS_H

#ifdef QUILLORA_SEGMENT_COUNTS
#include <time.h>

#include <cstdio>
#endif

namespace pass_counts {

enum PassKind {
  PASS_NARROW_SMALL,     // a small letter reaching out of the band
  PASS_NARROW_M,         // an m in a word the dictionary does not hold
  PASS_NARROW_CAPITAL,   // a capital after a small letter
  PASS_NARROW_TALL,      // a tall cell of several letters, a broad letter, or a double quote
  PASS_INNER_I,          // an inner I read l or i
  PASS_JOIN_STROKES,     // two strokes read as one small letter
  PASS_BROAD_LATTICE,    // a broad cell's chains over the cuts the lattice holds
  PASS_BROAD_NEW_CUTS,   // a broad cell cut anew
  PASS_BROAD_NO_WORD,    // a broad cell passed over: no reading of it makes a word
  PASS_REREAD_FIRST,     // a word read again from the first other image
  PASS_REREAD_LATER,     // from a later other image
  PASS_SMALL_HEIGHT_CAPITAL,  // a capital at the small letters' height read as a small letter
  PASS_COUNT
};

#ifdef QUILLORA_SEGMENT_COUNTS

inline const char *const kPassNames[PASS_COUNT] = {
    "narrow-small",  "narrow-m",       "narrow-capital", "narrow-tall",  "inner-i",     "join-strokes",
    "broad-lattice", "broad-new-cuts", "broad-no-word",  "reread-first", "reread-later", "small-capital"};

struct PassTable {
  long runs[PASS_COUNT] = {}, changed[PASS_COUNT] = {};
  double seconds[PASS_COUNT] = {};
  ~PassTable() {
    std::fprintf(stderr, "pass counts: %-16s %8s %8s %8s\n", "pass", "runs", "changed", "seconds");
    for (int p = 0; p < PASS_COUNT; ++p)
      std::fprintf(stderr, "pass counts: %-16s %8ld %8ld %8.3f\n", kPassNames[p], runs[p], changed[p], seconds[p]);
  }
};

inline PassTable g_passes;

inline double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class PassClock {
 public:
  explicit PassClock(int pass) : pass_(pass), start_(thread_seconds()) {}
  ~PassClock() {
    if (pass_ < 0 || pass_ >= PASS_COUNT) return;
    ++g_passes.runs[pass_];
    g_passes.changed[pass_] += changed_ ? 1 : 0;
    g_passes.seconds[pass_] += thread_seconds() - start_;
  }
  void changed(bool yes = true) { changed_ = yes; }

 private:
  int pass_;
  double start_;
  bool changed_ = false;
};

#else

class PassClock {
 public:
  explicit PassClock(int) {}
  ~PassClock() {}  // a scope object, not an unused value
  void changed(bool = true) {}
};

#endif

}  // namespace pass_counts

#endif
