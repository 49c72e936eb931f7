/*
 * word_path.cpp: the choice of a word's reading over its segmentation lattice.
 *
 *   strings_create, strings_reserve, strings_at, strings_free
 *   word_choose_path, span_best_score, paths_build, path_start, path_extend, path_copy_strings,
 *   paths_keep_best, paths_dictionary_rescore, word_choose_path_mode, span_best_score_mode,
 *   paths_build_mode, rare_symbol, weighed_symbol, holds_rare_symbol, weigh_symbol_readings, weigh_symbols
 *   path_enrich_cells, path_merge_cells, cell_take_subpaths, path_prefer_whole_letters,
 *   path_weigh_symbol_cells
 *   word_path_lexicon_install, path_choose_dictionary_word
 *
 * Notes
 *  1. A path's readings live in the string store of the current step; every extension step fills
 *     other pools and another store and copies what survives, so the memory of a step is bounded
 *     by the beam (12 paths of at most 8 readings). The pools and store of the step before are
 *     emptied and filled again by the step after it (reuse_search), so that a search allocates
 *     no more than two sets, grown to the longest step.
 *  2. Combining a reading with a cell candidate first lets the character geometry choose the case
 *     of the reading's last cell text against the new character (capital twins such as O/o, C/c
 *     are told apart only by their size and position): the penalty it leaves costs 3 points. The
 *     last cell's text is measured by that cell's own ink rows (kept in the path as last_top and
 *     last_bottom), not by the whole path's: after a capital or an ascender the path is as tall
 *     as a capital, and a small u, s or c measured by it would be taken for U, S or C.
 *  3. The dictionary score of a complete reading is weighed by the best path's cell count, so that
 *     a non-word loses as much as every character of it misread by 255.
 *  4. Sub-paths (cell_take_subpaths) keep their readings in the record's code area like ordinary
 *     candidates, so that they can be merged into a cell; their scores combine as probabilities:
 *     256 - (256 - p)(256 - a)(256 - b) / 65536.
 *  5. Small print (PATH_MODE_SMALL_PRINT): in light toner a letter breaks into pieces that the
 *     classifier reads as strokes and symbols with scores near 0 ("\" 0, "3" 0 for the two halves
 *     of a "u"), while the whole letter, measured with its own ink rows, may pay a geometry penalty
 *     beside a misread neighbour; a chain of pieces then wins ("sun" read "6\31\"). A reading
 *     holding a symbol rare in running text (a piece's own, or the joined readings a cell took
 *     from its pieces) is therefore weighed with PATH_SYMBOL_COST where the search starts or extends
 *     a path by a cell (on a copy of the cell: the cell's own scores serve the refinements), and the
 *     chosen path's symbol pieces give way to a whole letter that reads well
 *     (path_prefer_whole_letters). The chosen path's cells, once refined, are weighed the same
 *     way (path_weigh_symbol_cells), so that a plain reading within the cost comes first where a
 *     lone piece reads best as a symbol (the degraded set's small pages held 51 wrong words with
 *     a backslash, 25 after). Only small print is weighed: at ordinary sizes the pieces of a
 *     touching pair read as letters, and there the cheaper chain is the right one. A reading of
 *     quote marks alone with three strokes or more ("'\"", "''''''") counts as such a symbol too:
 *     running text seldom sets more than a double quote together, while heavy small print's
 *     touching letters read as a row of strokes ("abo" of "about" read "''''''" at 181, "abo"
 *     at 200). A double quote, and a quote beside a letter, are read as usual.
 *  6. The dictionary's rescoring above weighs whole paths, but the text delivered is each chosen
 *     cell's best reading, so that a word the readings of the path spell ("the" of a path whose
 *     cells read best "t", "b", "e") was lost. path_choose_dictionary_word, run on the final path,
 *     puts such a word's readings first in their cells when they cost little more than the best
 *     ones. Its look-ups are bounded (WORD_CHOICE_LOOKUPS) and its order fixed (cost, then the
 *     readings' ranks), so that a word reads the same every time. The margin was measured on the
 *     degraded and office pages: a wider one (45 and more, in small print too) turned right words
 *     wrong on worn office pages ("last" read "fast", "example" "exampfe"), where a reading
 *     changed in one word reached like shapes elsewhere through the shape base.
 *  7. The searches of one word score the same pairs of texts with the same boxes again and again:
 *     a path's readings often end in the same text, a span's search is repeated for the whole
 *     word, and paths meet at the same cells. While a word is segmented (between
 *     path_case_memo_open and path_case_memo_close) the case choice of every pair of short texts
 *     is remembered, keyed by the two texts and the three box measures. The choice depends on
 *     nothing else but the data set's geometry tables, so the memo is kept from word to word
 *     (the same letters at the same sizes recur over a page): a new epoch starts only when the
 *     tables are others (another address or count) or some data set was freed meanwhile (a new
 *     one may have taken a freed one's address). Outside that window every pair is scored.
 *  8. In small print (read at twice its size) a letter's ink rows are a few pixels of a noisy
 *     image: a speck of the line above or a lost top makes an n as tall as an h or an e as low as a
 *     period, and the case-geometry penalties run to 100-255 a pair. At 3 points a penalty point
 *     they outweighed the readings themselves (a classifier score is at most 255), and the search
 *     kept chains of cells whose heights happened to agree: "enough" read "ermugh", its n and o
 *     dropped from the beam behind r + m. There a penalty point costs 1, in the word's search and in
 *     the span searches of segmentation alike. The degraded set's small pages read, by points a
 *     penalty point (word search only): 0 67.29 %, 0.5 79.32 %, 1 80.45 %, 1.5 80.34 %, 2 79.86 %,
 *     3 78.98 % of characters.
 *  9. At ordinary sizes a penalty point costs 3 up to GEOMETRY_SURE_PENALTY, 2 up to
 *     GEOMETRY_DOUBTFUL_PENALTY and 1 above it. The small penalties tell a case or a height apart
 *     (a heavy face's n read as "ll", O/o) and keep their full weight; the large ones came on
 *     eroded and spotted letters whose ink rows no longer reach their lines, and at 3 points each
 *     they chose chains of cells whose heights happened to agree ("on" read "011", "committee"
 *     "cmmffittee" on an eroded page, "it." "m", "Street," "Streeu"). A flat 2 lost a heavy face's
 *     x-height letters read as tall ones ("in" read "ill", "it" "II"); a flat 1 lost more.
 * 10. The dictionary's weight (note 3) puts any word among a path's readings ahead of every
 *     non-word, however far behind it reads. Where the best reading is sure (kSureCellScore a cell
 *     at most, as clean print reads) that overturns it wrongly: a name or a code becomes a word
 *     ("D77D" "ono", "WITNESS" read "WITNE55" "wEBB", "Harbour" "Harm") or a word another one
 *     ("from" "front"). There a reading more than kDictionaryReach behind the best gets no
 *     dictionary credit; damaged print, whose best readings score worse, is weighed as before.
 *     Office pages 99.02 -> 99.10 % (numbers 1,460 -> 1,464 of 1,519), the built-in and degraded
 *     pages read the same texts; a reach of 60 lost two words on the degraded set, a sure score
 *     of 20 eroded built-in words.
 * 11. A cell over two steps of the chosen path takes its sub-paths only from the cells made after
 *     it (cell_take_subpaths), which are normally its own parts. Where the path's first cell of
 *     the two is older than the cell over both (a merge made after the parts were read, and a
 *     repair cut later made newer cells inside the first), its sub-paths miss the path's own
 *     cells and bring other chains: the cell then put "c:o" for a "co" the path read at 0 and 2,
 *     "\u0153" for "ed" ("comedy" read "c:om\u0153y"). The merge of pairs therefore takes only a
 *     cell that stands behind the path's own first cell in its cut's chain, as the path's cells
 *     are then among its sub-paths.
 * 12. A cell that read nothing adds no text to a path, only its 255, so the dictionary weighed
 *     the path by the text of its other cells: "home" with the h's stem apart read "I" and the
 *     rest of its piece unread, and "I", a word, beat "homc" read from the parts by the non-word's
 *     weight ("home" read "I\0I\\f" once the unread cell took its sub-paths). In ordinary print
 *     such a path gets no dictionary credit. Small print keeps it: there the unread cell of a
 *     whole piece later takes its sub-paths in a search of its own, and the one small page where
 *     the credit decided a word read it right that way ("cloudy"; without the credit "aou#").
 * 13. Light print breaks an l's serifs and ink, and the stroke left reads as a mark (a backslash,
 *     a bar, a bracket) or the stroke code, while an l of its own text pays the case geometry of
 *     an ascender the broken stroke no longer reaches. The readings of a path then spell the word
 *     with the mark only ("s\owly."), which the dictionary does not hold, and a path of worse cuts
 *     wins as another non-word ("w" read as two v's). A reading the dictionary does not hold is
 *     looked up once more with every such stroke beside a small letter written l, and is credited
 *     as that word; the cells keep their readings, which the word choice below (note 6) and the
 *     look-alike step then settle. Readings holding a figure are not folded: a stroke among
 *     figures is a 1.
 * 14. Heavy small print fills an i's gap to its dot, and "it" reads "ft" with "it" a few points
 *     behind; "ft" is held (an abbreviation), so the choice of note 6 left it, and at one or two
 *     letters it allows no margin anyway. In small print a first reading of at most
 *     WORD_CHOICE_RARE_LETTERS codes that the dictionary holds but no word value table does
 *     (lex_lookup_rare_short, as line_recognition.cpp note 5 and narrow_pairs.cpp note 18 ask it)
 *     gives way to a held word that the values do not call rare, within WORD_CHOICE_RARE_MARGIN
 *     of it; the rare reading then stands one point behind, so that a later choice among equal
 *     scores does not bring it back. Ordinary print keeps its rare short words as read.
 * 15. The dictionary answers for a word whatever the case of its letters, so the choice of note 6
 *     took readings that put a capital inside a word of small letters: light print's "still",
 *     its "ti" read "h" and its first l read "1" with "I" 22 behind, became "shIt", held as
 *     "shit", and the look-alike passes then wrote the I small. A word is printed small after its
 *     first letter or all in capitals; a combination of readings with a capital after a small
 *     letter is passed over without a look-up, as the narrow-pair pass asks of the words it
 *     makes. The first reading itself is judged as read.
 * 16. Print thresholded at a low resolution (PATH_MODE_THRESHOLDED, always with the small-print
 *     search) has lost its hairlines: the arch of an n, the bowl of an a and the bar of an e are
 *     gone, and the stems and arcs left read as apostrophes, double quotes, colons and the like
 *     with scores near 0 ("no" read '"'o, "the" 't"'), where in print merely light they are
 *     strokes and rare symbols. There a quote mark counts as a rare symbol too, and so do ; : ! %
 *     & and +, in the search, in the choice of whole letters over pieces and in the chosen cells.
 *     Running text sets few of them inside words. Such a reading costs THRESHOLDED_SYMBOL_COST
 *     more, the worst score a reading has, not PATH_SYMBOL_COST: a piece of that print reads
 *     better than the whole letter's reading by more than light print's pieces do (measured
 *     while such zones also read their non-words again from other images: at 150 characters
 *     44.63 %, at 200 44.83 %, at 254 45.04 %, at 400 44.88 %). A mark that reads far better
 *     than any letter keeps its cell (the cost only orders readings within it). On thresholded
 *     pages at 120 dpi characters went from 41.01 to 43.05 %, words in any order from 24.16 to
 *     26.19 % with the quote marks, and with the other marks too to 44.15 %, words 13.37 %, in
 *     any order 26.82 %. Weighing commas and stops as well lost the marks at words' ends (words
 *     in order 12.89 to 12.38 %), and brackets the words in brackets (14.62 to 13.75 %, with the
 *     other images).
 */

#include "engine/recognition/word_path.h"
#include "engine/recognition/dictionary_word.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/candidate_record.h"
#include "engine/recognition/char_geometry.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/segmentation_steps.h"
#include "engine/recognition/word_segmentation.h"

namespace {

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

// A node of a path's cell list.
struct ListNode {
  int16_t prev, next;   // the pool's links
  int16_t cell;
  int16_t next_node;
};
static_assert(sizeof(ListNode) == 8, "list nodes are 8 bytes");

const LexiconCalls kLexicon = {lex_ready,           lex_lookup_word,     lex_lookup_small_refused,
                               lex_lookup_rare_short, lex_lookup_unvalued, lex_lookup_value};
LexiconCalls g_lexicon = kLexicon;

constexpr int kPrefixSlot = CANDIDATE_USED_SLOTS;  // sub-paths: prefix lengths behind the strings
constexpr int kTextMax = CANDIDATE_USED_SLOTS - 1;

constexpr int kSureCellScore = 10;     // note 10: a best reading this sure a cell...
constexpr int kDictionaryReach = 100;  // ...yields to a word at most this far behind it
constexpr int kCaseMemoCodes = 4;     // note 7: longer texts are scored every time
constexpr int kCaseMemoSlots = 4096;  // 160 KB: a page's pairs seldom push each other out

ListNode *node_at(RecordPool *lists, int n) { return static_cast<ListNode *>(pool_record(lists, n)); }

int length(const uint16_t *s) {
  int n = 0;
  while (s != nullptr && s[n] != 0) ++n;
  return n;
}

// Copies a record's content, keeping the destination's pool links.
void copy_record(CharCell *to, const CharCell *from) {
  const PoolLinks links = *reinterpret_cast<const PoolLinks *>(to);
  std::memcpy(static_cast<void *>(to), from, sizeof(CharCell));
  *reinterpret_cast<PoolLinks *>(to) = links;
}

// A one-code text mapped to its small Cyrillic, else Greek, look-alike.
void map_lookalike(uint16_t *text) {
  if (text[0] == 0 || text[1] != 0) return;
  const int c = text[0];
  int m = lookalike_cyrillic_small(c);
  if (m == c) m = lookalike_greek_small(c);
  text[0] = static_cast<uint16_t>(m);
}

// Note 7: the case choices of the pair scorer remembered while a word is segmented.
// The texts of at most four codes are packed into one word each (code i in bits 16 i ..), the box
// measures into another, so that a look-up compares three words.
struct CaseChoice {
  uint64_t s, t, box, chosen;
  int32_t score;
  uint32_t epoch;  // 0: empty
};

// The first `n` (at most four) codes of `p`, packed.
uint64_t pack_codes(const uint16_t *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < kCaseMemoCodes; ++i)
    if (i < n) v |= static_cast<uint64_t>(p[i]) << (16 * i);
  return v;
}

struct CaseMemo {
  uint32_t epoch = 0;
  bool open = false;
  std::unique_ptr<CaseChoice[]> slots;
  // The geometry tables the entries of this epoch were scored with.
  const CharGeometry *geom = nullptr;
  int geom_count = 0;
  uint32_t generation = 0;
};

// Forgets every entry: a new epoch, the table cleared when the epochs wrap.
void case_memo_new_epoch(CaseMemo &memo) {
  if (++memo.epoch == 0) {
    std::fill(memo.slots.get(), memo.slots.get() + kCaseMemoSlots, CaseChoice{});
    memo.epoch = 1;
  }
}

// Kept out of line: callers fetch the memo once and pass it down, and an inlined thread-local
// address would be worked out again inside every callee the compiler specialises for it.
__attribute__((noinline)) CaseMemo &case_memo() {
  thread_local CaseMemo memo;
  return memo;
}

// The memo, fetched once by a search step for the pairs it scores with `data`: entries scored with
// other tables are forgotten first.
CaseMemo &case_memo_for(const OcrData *data) {
  CaseMemo &memo = case_memo();
  if (memo.open && data != nullptr) {
    const uint32_t generation = ocrdata_generation();
    if (memo.geom != data->geom || memo.geom_count != data->geom_count || memo.generation != generation) {
      case_memo_new_epoch(memo);
      memo.geom = data->geom;
      memo.geom_count = data->geom_count;
      memo.generation = generation;
    }
  }
  return memo;
}

bool fits16(int v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Codes of `s` before its end, counting no further than `cap`.
int length_upto(const uint16_t *s, int cap) {
  int n = 0;
  while (n < cap && s[n] != 0) ++n;
  return n;
}

// Note 2: the penalty of the text read so far (its last part `last`, changed in place to the case
// chosen) against a new character's text, with the boxes of the two. Short texts are answered from
// `memo` where the same pair was scored before with the same tables; the memo is fetched once by
// the caller (case_memo_for), as a thread-local lookup and the tables' check per pair are costly.
int geometry_penalty(OcrData *data, CaseMemo &memo, uint16_t *last, const uint16_t *text, int top_s, int bottom_s,
                     int top_t, int bottom_t) {
  if (data == nullptr) return 0;
  const int a = std::max(bottom_s, bottom_t) - std::min(top_s, top_t);
  if (a <= 0) return 0;
  const int m1 = top_s - top_t, m2 = bottom_t - bottom_s;
  const int ls = length_upto(last, GEOM_MAX_CODES), lt = length_upto(text, GEOM_MAX_CODES);
  const bool remembered =
      memo.open && ls <= kCaseMemoCodes && lt <= kCaseMemoCodes && fits16(a) && fits16(m1) && fits16(m2);
  CaseChoice key{};
  CaseChoice *slot = nullptr;
  if (remembered) {
    key.s = pack_codes(last, ls);
    key.t = pack_codes(text, lt);
    key.box = static_cast<uint64_t>(static_cast<uint16_t>(a)) | static_cast<uint64_t>(static_cast<uint16_t>(m1)) << 16 |
              static_cast<uint64_t>(static_cast<uint16_t>(m2)) << 32;
    key.epoch = memo.epoch;
    uint64_t h = (key.box * 0x9E3779B97F4A7C15ull ^ key.s) * 0x100000001B3ull;
    h = (h ^ key.t) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    slot = &memo.slots[static_cast<size_t>(h % kCaseMemoSlots)];
    if (slot->epoch == key.epoch && slot->box == key.box && slot->s == key.s && slot->t == key.t) {
      for (int i = 0; i < kCaseMemoCodes; ++i)
        if (i < ls) last[i] = static_cast<uint16_t>(slot->chosen >> (16 * i));
      return slot->score;
    }
  }
  // The scorer may rewrite its texts, so it works on copies.
  uint16_t t[GEOM_MAX_CODES + 1];
  std::copy(text, text + lt, t);
  t[lt] = 0;
  uint16_t s[GEOM_MAX_CODES + 1];
  std::copy(last, last + ls, s);
  s[ls] = 0;
  int score = 0;
  if (geom_choose_case(data, 1, 0, s, t, a, m1, m2, &score) != 0) return 0;
  if (slot != nullptr && length(s) == ls) {
    key.score = score;
    key.chosen = pack_codes(s, ls);
    *slot = key;
  }
  std::copy(s, s + ls, last);
  return score;
}

// A reading under construction.
struct Reading {
  int score;
  int margin_a, margin_b, height;
  int prefix;                      // codes before the last cell's text
  int length;
  uint16_t text[2 * CANDIDATE_USED_SLOTS + 2];
};

// A mark drawn as an upright stroke. The digit 1 and the stroke code are left out: they may
// still be read as digits.
static bool is_stroke_mark(uint16_t c) { return c == '|' || c == '\\' || c == ']' || c == '['; }

// Whether reading `a`, scoring no worse, makes reading `b` needless: the same text save that
// where they differ `a` has the letter l or I and `b` a mark drawn as an upright stroke. A faint
// stroke reads all of them at one score, and their spellings would otherwise fill the list and
// push out readings that spell other words.
static bool spells_over(const Reading &a, const Reading &b) {
  if (a.score > b.score || a.length != b.length) return false;
  // From the end: readings of one path share their start and differ mostly in the last cells.
  for (int i = a.length - 1; i >= 0; --i) {
    const uint16_t x = a.text[i], y = b.text[i];
    if (x == y) continue;
    if (!(x == 'l' || x == 'I') || !is_stroke_mark(y)) return false;
  }
  return true;
}

// The readings of a combination, at most 8, ordered by score (a new one after equal scores). A
// reading another one spells over (an upright stroke for its l or I) is left out. The readings
// stay in their slots and only their order is kept in a list of slot numbers, so that an insertion
// moves no text; a reading can be built in the spare slot and inserted from there.
class ReadingList {
 public:
  ReadingList() {
    for (int i = 0; i < kSlots; ++i) free_[i] = static_cast<int8_t>(kSlots - 1 - i);
  }
  // A slot no reading of the list holds, for insert_spare.
  Reading &spare() { return items_[free_[free_count_ - 1]]; }
  void insert(const Reading &r) {
    put(spare(), r);
    insert_spare();
  }
  // Inserts the reading built in spare().
  void insert_spare() {
    const int s = free_[--free_count_];
    const Reading &r = items_[s];
    for (int i = 0; i < count_ && at(i).score <= r.score; ++i)
      if (spells_over(at(i), r)) {
        release(s);
        return;
      }
    // Readings the new one spells over give up their places.
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
      if (spells_over(r, at(i))) {
        release(order_[i]);
        continue;
      }
      order_[kept++] = order_[i];
    }
    count_ = kept;
    int place = count_;
    while (place > 0 && at(place - 1).score > r.score) --place;
    if (place >= PATH_READINGS) {
      release(s);
      return;
    }
    if (count_ == PATH_READINGS) release(order_[PATH_READINGS - 1]);
    const int end = std::min(count_, PATH_READINGS - 1);
    for (int i = end; i > place; --i) order_[i] = order_[i - 1];
    order_[place] = static_cast<int8_t>(s);
    if (count_ < PATH_READINGS) ++count_;
  }
  int count() const { return count_; }
  const Reading &operator[](int i) const { return items_[order_[i]]; }

 private:
  static constexpr int kSlots = PATH_READINGS + 1;
  const Reading &at(int i) const { return items_[order_[i]]; }
  void release(int slot) { free_[free_count_++] = static_cast<int8_t>(slot); }
  // A reading's text ends at its length: only that much of the long text buffer is copied.
  static void put(Reading &to, const Reading &from) {
    std::memcpy(static_cast<void *>(&to), &from, offsetof(Reading, text) + sizeof(uint16_t) * (from.length + 1));
  }
  Reading items_[kSlots];
  int8_t order_[PATH_READINGS];
  int8_t free_[kSlots];
  int count_ = 0;
  int free_count_ = kSlots;
};

// Writes the readings into a path record and its text into the store (note 1).
int store_readings(const ReadingList &list, StringStore *strings, CharCell *path) {
  CandidateRecord &r = path->candidates;
  const int run = r.run;
  candidates_clear(&r);
  r.run = run;
  for (int k = 0; k < list.count(); ++k) {
    const Reading &x = list[k];
    const int offset = strings_reserve(strings, x.length + 1);
    if (offset < 0) return -1;
    auto *dst = static_cast<uint16_t *>(strings_at(strings, offset));
    std::copy(x.text, x.text + x.length, dst);
    dst[x.length] = 0;
    r.string_index[k] = offset;
    r.score[k] = x.score;
    r.margin_a[k] = x.margin_a;
    r.margin_b[k] = x.margin_b;
    r.body_height[k] = x.height;
    r.codes[k] = static_cast<uint16_t>(std::min(x.prefix, 0xFFFF));
  }
  r.count = list.count();
  return 0;
}

const uint16_t *reading_text(StringStore *strings, const CharCell *path, int k) {
  return static_cast<const uint16_t *>(strings_at(strings, path->candidates.string_index[k]));
}

// Paths of a pool in pool order.
template <typename F>
void for_each(RecordPool *pool, F f) {
  for (int p = pool_first(pool); p != -1; p = pool_next(pool, p)) f(p);
}

// The list of `path` copied into `to`, with `cell` appended when it is not -1: the new head.
int copy_list(RecordPool *from, int head, RecordPool *to, int cell) {
  int new_head = -1, tail = -1;
  auto append = [&](int c) -> bool {
    const int n = pool_take(to, POOL_APPEND);
    if (n < 0) return false;
    ListNode *node = node_at(to, n);
    node->cell = static_cast<int16_t>(c);
    node->next_node = -1;
    if (tail == -1) new_head = n;
    else node_at(to, tail)->next_node = static_cast<int16_t>(n);
    tail = n;
    return true;
  };
  for (int n = head; n != -1; n = node_at(from, n)->next_node)
    if (!append(node_at(from, n)->cell)) return -2;
  if (cell != -1 && !append(cell)) return -2;
  return new_head;
}

void free_search(RecordPool *paths, RecordPool *lists, StringStore *strings) {
  if (paths != nullptr) pool_destroy(paths);
  if (lists != nullptr) pool_destroy(lists);
  if (strings != nullptr) strings_free(strings);
}

// Empties a pool for another search step, keeping its storage: once every record has left the
// order, it hands out its indexes from 0 again as a new pool does. False when it is not left so.
bool pool_empty(RecordPool *pool) {
  for (int n = pool_first(pool); n != -1; n = pool_first(pool))
    if (pool_unlink(pool, n) != 0) return false;
  return pool_count(pool) == 0 && pool_high_water(pool) == 0;
}

// Note 1: the pools and store of a finished step made ready for the next one, or made anew where
// there are none yet (or one cannot be emptied); false when one cannot be made.
bool reuse_search(const MemCallbacks *services, RecordPool **paths, RecordPool **lists, StringStore **strings) {
  if (*paths != nullptr && !pool_empty(*paths)) {
    pool_destroy(*paths);
    *paths = nullptr;
  }
  if (*lists != nullptr && !pool_empty(*lists)) {
    pool_destroy(*lists);
    *lists = nullptr;
  }
  if (*paths == nullptr) *paths = pool_create(services, LINE_POOL_GROWTH, sizeof(CharCell));
  if (*lists == nullptr) *lists = pool_create(services, LINE_POOL_GROWTH, sizeof(ListNode));
  if (*strings != nullptr) (*strings)->used = 0;
  else *strings = strings_create(services, 64, 2);
  return *paths != nullptr && *lists != nullptr && *strings != nullptr;
}

// A sub-path reading's text and its parts, from a record in normal candidate form.
const uint16_t *candidate_text(const CandidateRecord *c, int k) {
  static const uint16_t kEmpty[1] = {0};
  const uint16_t *s = candidates_string(c, k);
  return s != nullptr ? s : kEmpty;
}

// Note 16: a code weighed as a rare symbol in a search of this mode: in thresholded print also
// the quote marks and the marks its pieces read as that seldom stand inside a word.
bool weighed_symbol(int code, int mode) {
  if (rare_symbol(code) != 0) return true;
  if ((mode & PATH_MODE_THRESHOLDED) == 0) return false;
  switch (code) {
    case '\'': case '"': case ';': case ':': case '!': case '%': case '&': case '+': return true;
    default: return false;
  }
}

// A reading holding a rare symbol: a piece's own, or the joined readings of pieces that a cell
// took from its sub-paths ("\3"); or quote marks alone of three strokes or more (note 5); in
// thresholded print also a quote mark or another of note 16's marks.
bool holds_rare_symbol(const uint16_t *t, int mode) {
  int strokes = 0;  // the quote marks' strokes, while the reading holds nothing else
  bool marks_only = *t != 0;
  for (; *t != 0; ++t) {
    if (weighed_symbol(*t, mode)) return true;
    if (*t == '\'') strokes += 1;
    else if (*t == '"') strokes += 2;
    else marks_only = false;
  }
  return marks_only && strokes >= 3;
}

// Note 5: the readings of `c` that hold a rare symbol cost PATH_SYMBOL_COST more
// (THRESHOLDED_SYMBOL_COST in thresholded print, note 16), up to `most`; false when no reading
// holds one.
bool weigh_symbol_readings(CandidateRecord *c, int most, int mode) {
  bool any = false;
  for (int k = 0; k < c->count; ++k) {
    if (!holds_rare_symbol(candidate_text(c, k), mode)) continue;
    const int cost = (mode & PATH_MODE_THRESHOLDED) != 0 ? THRESHOLDED_SYMBOL_COST : PATH_SYMBOL_COST;
    c->score[k] = std::min(c->score[k] + cost, most);
    any = true;
  }
  return any;
}

// Note 5: a copy of the cell with its symbol readings weighed; `cell` itself outside small print
// and where no reading holds a rare symbol.
const CharCell *weigh_symbols(const CharCell *cell, int mode, CharCell *scratch) {
  if ((mode & PATH_MODE_SMALL_PRINT) == 0) return cell;
  CandidateRecord weighed = cell->candidates;
  if (!weigh_symbol_readings(&weighed, INT_MAX, mode)) return cell;
  std::memcpy(static_cast<void *>(scratch), cell, sizeof(CharCell));
  scratch->candidates = weighed;
  return scratch;
}

// Note 4: the sub-path p extended by cell c into `out` (readings in the record's code area).
void subpath_extend(OcrData *data, const CharCell *p, const CharCell *c, CharCell *out) {
  ReadingList list;
  CaseMemo &memo = case_memo_for(data);
  const int top = std::min(p->top, c->top), bottom = std::max(p->bottom, c->bottom);
  for (int k = 0; k < p->candidates.count; ++k) {
    const int ps = p->candidates.score[k];
    if (ps >= CANDIDATE_NO_SCORE) continue;
    const uint16_t *ptext = candidate_text(&p->candidates, k);
    const int plen = std::min(length(ptext), static_cast<int>(SUBPATH_TEXT_MAX));
    const int prefix = std::min<int>(p->candidates.codes[kPrefixSlot + k], plen);
    for (int j = 0; j < c->candidates.count; ++j) {
      const int cs = c->candidates.score[j];
      if (cs >= CANDIDATE_NO_SCORE) continue;
      // A penalty lies in 0 .. 255, so the reading scores at least `least`; a full list whose last
      // reading scores no more would not take it, and its penalty is not worked out.
      const long least = 256 - 256L * (256 - cs) * (256 - ps) / 65536;
      if (list.count() == PATH_READINGS && list[PATH_READINGS - 1].score <= least) continue;
      Reading &r = list.spare();
      std::copy(ptext, ptext + plen, r.text);
      r.text[plen] = 0;
      const int pen = geometry_penalty(data, memo, r.text + prefix, candidate_text(&c->candidates, j), p->last_top,
                                       p->last_bottom, c->top, c->bottom);
      const long combined =
          256 - static_cast<long>(256 - pen) * (256 - cs) * (256 - ps) / 65536;
      if (combined >= CANDIDATE_NO_SCORE) continue;
      const uint16_t *ctext = candidate_text(&c->candidates, j);
      const int n = std::min(length(ctext), static_cast<int>(SUBPATH_TEXT_MAX) - plen);
      std::copy(ctext, ctext + std::max(n, 0), r.text + plen);
      r.length = plen + std::max(n, 0);
      r.text[r.length] = 0;
      r.prefix = plen;
      r.score = static_cast<int>(combined);
      r.margin_a = (p->candidates.margin_a[k] + c->candidates.margin_a[j]) / 2;
      r.margin_b = (p->candidates.margin_b[k] + c->candidates.margin_b[j]) / 2;
      r.height = bottom - std::min(p->bottom - p->candidates.body_height[k], c->bottom - c->candidates.body_height[j]);
      list.insert_spare();
    }
  }
  CandidateRecord &o = out->candidates;
  candidates_clear(&o);
  int used = 0;
  for (int k = 0; k < list.count(); ++k) {
    const Reading &r = list[k];
    if (used + r.length + 1 > CANDIDATE_USED_SLOTS) break;
    std::copy(r.text, r.text + r.length + 1, o.codes + used);
    o.string_index[o.count] = used;
    o.score[o.count] = r.score;
    o.margin_a[o.count] = r.margin_a;
    o.margin_b[o.count] = r.margin_b;
    o.body_height[o.count] = r.height;
    o.codes[kPrefixSlot + o.count] = static_cast<uint16_t>(r.prefix);
    used += r.length + 1;
    ++o.count;
  }
  out->top = static_cast<int16_t>(top);
  out->bottom = static_cast<int16_t>(bottom);
  out->last_top = c->top;
  out->last_bottom = c->bottom;
  out->left_cut = p->left_cut;
  out->right_cut = c->right_cut;
  out->score = static_cast<int16_t>(o.count > 0 ? o.score[0] : CANDIDATE_NO_SCORE);
}

}  // namespace

extern "C" {

int rare_symbol(int code) {
  switch (code) {
    case '\\': case '|': case '[': case ']': case '{': case '}': case '~': case '`': case '^': case '_': case '=':
    case '<': case '>': case '#': case '@': case '*': case 0xA1: case 0xBF: case 0xAB: case 0xBB: case 0xA5:
      return 1;
    default:
      return 0;
  }
}

int path_case_memo_open(void) {
  CaseMemo &memo = case_memo();
  if (memo.slots == nullptr) {
    memo.slots.reset(new (std::nothrow) CaseChoice[kCaseMemoSlots]());
    if (memo.slots == nullptr) return 0;  // no memory for it: every pair is scored
  }
  // Entries stay from word to word; geometry_penalty starts a new epoch when the tables change.
  if (memo.epoch == 0) case_memo_new_epoch(memo);
  memo.open = true;
  return 1;
}

void path_case_memo_close(void) { case_memo().open = false; }

void word_path_lexicon_install(const LexiconCalls *calls) {
  g_lexicon = calls != nullptr ? *calls : kLexicon;
}

const LexiconCalls *word_path_lexicon(void) { return &g_lexicon; }

int lexicon_holds_word(const LexiconCalls *calls, PpSession *lexicon, const uint16_t *word, int length,
                       int made) {
  if (calls == nullptr || word == nullptr) return -1;
  uint8_t score = 255;
  const int matched = calls->lookup(lexicon, word, &score);
  if (matched < 0) return -1;
  if (matched != length) return 0;
  const int refused = made != 0 && calls->small_refused != nullptr ? calls->small_refused(lexicon, word) : 0;
  return refused < 0 ? -1 : refused == 0 ? 1 : 0;
}

}  // extern "C"

namespace {
bool ascii_letter(char16_t x) { return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'); }
}  // namespace

std::u16string text_core(const std::u16string &text) {
  auto mark = [](char16_t x) { return x < 0x80 && !ascii_letter(x) && !(x >= '0' && x <= '9'); };
  size_t a = 0, b = text.size();
  while (a < b && mark(text[a])) ++a;
  while (b > a && mark(text[b - 1])) --b;
  return text.substr(a, b - a);
}

std::u16string dictionary_core(const std::u16string &text) {
  const std::u16string core = text_core(text);
  if (core.empty() || core.size() > WORD_CHOICE_MAX_CODES) return {};
  for (size_t i = 0; i < core.size(); ++i)
    if (!ascii_letter(core[i]) && !(core[i] == '\'' && i > 0 && i + 1 < core.size())) return {};
  const bool small_tail = std::none_of(core.begin() + 1, core.end(), [](char16_t x) { return x >= 'A' && x <= 'Z'; });
  const bool capitals = std::none_of(core.begin(), core.end(), [](char16_t x) { return x >= 'a' && x <= 'z'; });
  return small_tail || capitals ? core : std::u16string();
}

int lexicon_holds_text(const LexiconCalls *calls, PpSession *lexicon, const std::u16string &word, int made) {
  if (word.empty() || word.size() > WORD_CHOICE_MAX_CODES) return 0;
  uint16_t codes[WORD_CHOICE_MAX_CODES + 1] = {};
  std::copy(word.begin(), word.end(), codes);
  return lexicon_holds_word(calls, lexicon, codes, static_cast<int>(word.size()), made);
}

int lexicon_drop_rare_short(const LexiconCalls *calls, PpSession *lexicon, const std::u16string &word, int held) {
  if (held != 1 || calls->rare_short == nullptr || word.size() > WORD_CHOICE_MAX_CODES) return held;
  uint16_t codes[WORD_CHOICE_MAX_CODES + 1] = {};
  std::copy(word.begin(), word.end(), codes);
  const int rare = calls->rare_short(lexicon, codes);
  return rare < 0 ? -1 : rare == 1 ? 0 : 1;
}

extern "C" {

int dictionary_holds_reading(PpSession *lexicon, const uint16_t *text, int length) {
  if (lexicon == nullptr || (text == nullptr && length > 0) || length < 0) return -1;
  const std::u16string word = dictionary_core(text_core(std::u16string(text, text + length)));
  const LexiconCalls *calls = word_path_lexicon();
  if (calls == nullptr || calls->ready(lexicon) != 1) return -1;
  if (word.empty()) return 0;
  return lexicon_drop_rare_short(calls, lexicon, word, lexicon_holds_text(calls, lexicon, word, 0));
}

// ---- string store ------------------------------------------------------------------------

StringStore *strings_create(const MemCallbacks *mem, int capacity, int element_size) {
  if (mem == nullptr || capacity <= 0 || element_size <= 0) return nullptr;
  auto *store = static_cast<StringStore *>(handle_alloc(mem, sizeof(StringStore)));
  if (store == nullptr) return nullptr;
  std::memset(static_cast<void *>(store), 0, sizeof *store);
  store->mem = mem;
  store->element_size = element_size;
  const size_t bytes = static_cast<size_t>(capacity) * element_size;
  if (mem->alloc(&store->block, bytes) != bytes) {
    handle_free(mem, store);
    return nullptr;
  }
  store->data = static_cast<unsigned char *>(mem->lock(&store->block));
  if (store->data == nullptr) {
    mem->free(&store->block);
    handle_free(mem, store);
    return nullptr;
  }
  store->capacity = capacity;
  return store;
}

int strings_reserve(StringStore *store, int n) {
  if (store == nullptr || store->data == nullptr || n < 0) return -1;
  if (store->used + n > store->capacity) {
    const long capacity = static_cast<long>(store->capacity) + std::max(64, n);
    if (capacity > 0x3FFFFFFF / store->element_size) return -1;
    const size_t bytes = static_cast<size_t>(capacity) * store->element_size;
    store->mem->unlock(&store->block);
    store->data = nullptr;
    if (store->mem->realloc(&store->block, bytes) != bytes) {
      store->data = static_cast<unsigned char *>(store->mem->lock(&store->block));
      return -1;
    }
    store->data = static_cast<unsigned char *>(store->mem->lock(&store->block));
    if (store->data == nullptr) return -1;
    store->capacity = static_cast<int32_t>(capacity);
  }
  const int offset = store->used;
  store->used += n;
  return offset;
}

void *strings_at(StringStore *store, int offset) {
  if (store == nullptr || store->data == nullptr || offset < 0 || offset >= store->capacity) return nullptr;
  return store->data + static_cast<size_t>(offset) * store->element_size;
}

void strings_free(StringStore *store) {
  if (store == nullptr) return;
  const MemCallbacks *mem = store->mem;
  if (store->data != nullptr) mem->unlock(&store->block);
  if (store->block != nullptr) mem->free(&store->block);
  handle_free(mem, store);
}

// ---- the beam search ---------------------------------------------------------------------

int path_start(CharCell *path, StringStore *strings) {
  if (path == nullptr || strings == nullptr) return -1;
  path->last_top = path->top;
  path->last_bottom = path->bottom;
  ReadingList list;
  const CandidateRecord &c = path->candidates;
  for (int k = 0; k < c.count; ++k) {
    Reading r;
    const uint16_t *s = candidate_text(&c, k);
    r.length = std::min(length(s), kTextMax);
    std::copy(s, s + r.length, r.text);
    r.text[r.length] = 0;
    map_lookalike(r.text);
    r.score = c.score[k];
    r.margin_a = c.margin_a[k];
    r.margin_b = c.margin_b[k];
    r.height = c.body_height[k];
    r.prefix = 0;
    list.insert(r);
  }
  if (store_readings(list, strings, path) != 0) return fail(LR_ERR_STRING_STORE);
  path->score = static_cast<int16_t>(list.count() > 0 ? list[0].score : CANDIDATE_NO_SCORE);
  return 0;
}

// How a search weighs a case-geometry penalty point: GEOMETRY_WEIGHT each (path_extend), tapered
// above GEOMETRY_SURE_PENALTY and again above GEOMETRY_DOUBTFUL_PENALTY (the search at ordinary
// sizes), or SMALL_PRINT_GEOMETRY_WEIGHT each.
enum GeometryWeighing { GEOMETRY_FLAT, GEOMETRY_TAPERED, GEOMETRY_SMALL_PRINT };

// The points a case-geometry penalty `p` costs a combined reading (notes 2, 8 and 9).
static int geometry_cost(int p, GeometryWeighing weighing) {
  switch (weighing) {
    case GEOMETRY_SMALL_PRINT:
      return SMALL_PRINT_GEOMETRY_WEIGHT * p;
    case GEOMETRY_TAPERED:
      return GEOMETRY_WEIGHT * std::min(p, static_cast<int>(GEOMETRY_SURE_PENALTY)) +
             GEOMETRY_WEIGHT_BEYOND * std::clamp(p - GEOMETRY_SURE_PENALTY, 0,
                                                 GEOMETRY_DOUBTFUL_PENALTY - GEOMETRY_SURE_PENALTY) +
             std::max(p - GEOMETRY_DOUBTFUL_PENALTY, 0);
    case GEOMETRY_FLAT:
      break;
  }
  return GEOMETRY_WEIGHT * p;
}

// path_extend with a penalty point weighed by `weighing` (notes 2, 8 and 9).
static int extend_weighed(OcrData *data, StringStore *strings_in, StringStore *strings_out, const CharCell *path,
                          const CharCell *cell, int next_cut, GeometryWeighing weighing, CharCell *new_path) {
  if (strings_in == nullptr || strings_out == nullptr || path == nullptr || cell == nullptr || new_path == nullptr)
    return -1;
  ReadingList list;
  const int pr = path->candidates.count, cr = cell->candidates.count;
  CaseMemo &memo = case_memo_for(data);
  int best = CANDIDATE_NO_SCORE;
  auto reading_of_path = [&](int k, Reading &r) {
    const uint16_t *s = reading_text(strings_in, path, k);
    r.length = std::min(length(s), static_cast<int>(2 * CANDIDATE_USED_SLOTS));
    std::copy(s, s + r.length, r.text);
    r.text[r.length] = 0;
    r.prefix = std::min<int>(path->candidates.codes[k], r.length);
  };
  // Combined readings are built in a scratch long enough for any path text.
  if (pr > 0 && cr > 0) {
    // The cell's texts, mapped to their look-alikes, are the same for every reading of the path.
    uint16_t texts[CANDIDATES_MAX][CANDIDATE_USED_SLOTS + 1];
    int text_lengths[CANDIDATES_MAX];
    for (int j = 0; j < cr; ++j) {
      const uint16_t *ct = candidate_text(&cell->candidates, j);
      const int lt = std::min(length(ct), kTextMax);
      std::copy(ct, ct + lt, texts[j]);
      texts[j][lt] = 0;
      map_lookalike(texts[j]);
      text_lengths[j] = lt;
    }
    // Readings of the path that end in the same last cell text pay the same penalty against a
    // cell text, with the same case chosen for it: the first of them scores the pair and the
    // others take its answer (readings differ mostly in earlier cells).
    const uint16_t *lasts[CANDIDATES_MAX];
    int last_lengths[CANDIDATES_MAX], first_like[CANDIDATES_MAX];
    bool scored[CANDIDATES_MAX][CANDIDATES_MAX] = {};
    int penalties[CANDIDATES_MAX][CANDIDATES_MAX];
    uint16_t chosen[CANDIDATES_MAX][CANDIDATES_MAX][CANDIDATE_USED_SLOTS + 1];
    for (int k = 0; k < pr; ++k) {
      const uint16_t *s = reading_text(strings_in, path, k);
      const int ls = length(s);
      const int prefix = std::min<int>(path->candidates.codes[k], ls);
      const int ll = std::min(ls - prefix, kTextMax);
      lasts[k] = s + prefix;
      last_lengths[k] = ll;
      first_like[k] = k;
      for (int e = 0; e < k; ++e)
        if (first_like[e] == e && last_lengths[e] == ll && std::equal(lasts[e], lasts[e] + ll, lasts[k])) {
          first_like[k] = e;
          break;
        }
      const int f = first_like[k];
      for (int j = 0; j < cr; ++j) {
        // The geometry cost is never negative: a full list whose last reading scores no more
        // than the two readings' scores alone would not take this one, so its penalty is not
        // worked out.
        if (list.count() == PATH_READINGS &&
            list[PATH_READINGS - 1].score <= cell->candidates.score[j] + path->candidates.score[k])
          continue;
        const uint16_t *t = texts[j];
        const int lt = text_lengths[j];
        uint16_t *last = chosen[f][j];
        if (!scored[f][j]) {
          std::copy(s + prefix, s + prefix + ll, last);
          last[ll] = 0;
          penalties[f][j] =
              geometry_penalty(data, memo, last, t, path->last_top, path->last_bottom, cell->top, cell->bottom);
          scored[f][j] = true;
        }
        const int p = penalties[f][j];
        const int score = cell->candidates.score[j] + geometry_cost(p, weighing) + path->candidates.score[k];
        // A reading only enters when it can still be among the 8 best.
        if (list.count() == PATH_READINGS && list[PATH_READINGS - 1].score <= score) continue;
        Reading &r = list.spare();
        const int room = static_cast<int>(sizeof r.text / sizeof r.text[0]) - 1;
        // Long word texts keep their end: the last cell's text and the new one are what is compared.
        const int keep_prefix = std::min(prefix, std::max(room - ll - lt, 0));
        std::copy(s + prefix - keep_prefix, s + prefix, r.text);
        std::copy(last, last + ll, r.text + keep_prefix);
        std::copy(t, t + lt, r.text + keep_prefix + ll);
        r.length = keep_prefix + ll + lt;
        r.text[r.length] = 0;
        r.prefix = keep_prefix + ll;
        r.score = score;
        r.margin_a = cell->candidates.margin_a[j];
        r.margin_b = cell->candidates.margin_b[j];
        r.height = cell->candidates.body_height[j];
        list.insert_spare();
      }
    }
  } else if (pr > 0) {
    for (int k = 0; k < pr; ++k) {
      Reading r;
      reading_of_path(k, r);
      r.prefix = r.length;
      r.score = path->candidates.score[k] + CANDIDATE_NO_SCORE;
      r.margin_a = path->candidates.margin_a[k];
      r.margin_b = path->candidates.margin_b[k];
      r.height = path->candidates.body_height[k];
      list.insert(r);
    }
  } else if (cr > 0) {
    for (int j = 0; j < cr; ++j) {
      Reading r;
      const uint16_t *ct = candidate_text(&cell->candidates, j);
      r.length = std::min(length(ct), kTextMax);
      std::copy(ct, ct + r.length, r.text);
      r.text[r.length] = 0;
      map_lookalike(r.text);
      r.prefix = 0;
      r.score = cell->candidates.score[j] + path->score;
      r.margin_a = cell->candidates.margin_a[j];
      r.margin_b = cell->candidates.margin_b[j];
      r.height = cell->candidates.body_height[j];
      list.insert(r);
    }
  } else {
    best = path->score + CANDIDATE_NO_SCORE;
  }
  copy_record(new_path, path);
  new_path->top = std::min(path->top, cell->top);
  new_path->bottom = std::max(path->bottom, cell->bottom);
  new_path->last_top = cell->top;
  new_path->last_bottom = cell->bottom;
  new_path->right_cut = static_cast<int16_t>(next_cut);
  if (store_readings(list, strings_out, new_path) != 0) return fail(LR_ERR_STRING_STORE);
  if (list.count() > 0) best = list[0].score;
  new_path->score = static_cast<int16_t>(std::min(best, 32767));
  return 0;
}

int path_extend(OcrData *data, StringStore *strings_in, StringStore *strings_out, const CharCell *path,
                const CharCell *cell, int next_cut, CharCell *new_path) {
  return extend_weighed(data, strings_in, strings_out, path, cell, next_cut, GEOMETRY_FLAT, new_path);
}

int path_copy_strings(const CharCell *path, CharCell *new_path, StringStore *strings_in, StringStore *strings_out) {
  if (path == nullptr || new_path == nullptr || strings_in == nullptr || strings_out == nullptr) return -1;
  copy_record(new_path, path);
  for (int k = 0; k < path->candidates.count; ++k) {
    const int n = length(reading_text(strings_in, path, k));
    const int offset = strings_reserve(strings_out, n + 1);
    if (offset < 0) return fail(LR_ERR_STRING_STORE);
    std::memcpy(strings_at(strings_out, offset), reading_text(strings_in, path, k), sizeof(uint16_t) * (n + 1));
    new_path->candidates.string_index[k] = offset;
  }
  return 0;
}

int paths_keep_best(RecordPool *paths, int *best) {
  if (paths == nullptr || best == nullptr) return -1;
  *best = -1;
  const int n = pool_count(paths);
  if (n == 0) return 0;
  auto *order = static_cast<int16_t *>(handle_alloc(&paths->ops, sizeof(int16_t) * n));
  if (order == nullptr) return -1;
  int k = 0;
  for_each(paths, [&](int p) { order[k++] = static_cast<int16_t>(p); });
  std::stable_sort(order, order + n, [&](int16_t a, int16_t b) {
    return static_cast<CharCell *>(pool_record(paths, a))->score < static_cast<CharCell *>(pool_record(paths, b))->score;
  });
  pool_clear(paths);
  for (int i = 0; i < n; ++i) pool_append(paths, order[i]);
  const int kept = std::min(n, static_cast<int>(PATH_BEAM));
  for (int i = kept; i < n; ++i) pool_unlink(paths, order[i]);
  for (int i = 0; i < kept; ++i)
    static_cast<CharCell *>(pool_record(paths, order[i]))->next_at_cut = static_cast<int16_t>(i + 1 < kept ? order[i + 1] : -1);
  *best = order[0];
  handle_free(&paths->ops, order);
  return 0;
}

int paths_build(const MemCallbacks *services, OcrData *data, RecordPool *cuts, int first_cut, RecordPool *cells,
                RecordPool **paths, int *best, RecordPool **lists, StringStore **strings) {
  return paths_build_mode(services, data, cuts, first_cut, cells, 0, paths, best, lists, strings);
}

int paths_build_mode(const MemCallbacks *services, OcrData *data, RecordPool *cuts, int first_cut, RecordPool *cells,
                     int mode, RecordPool **paths, int *best, RecordPool **lists, StringStore **strings) {
  if (paths != nullptr) *paths = nullptr;
  if (lists != nullptr) *lists = nullptr;
  if (strings != nullptr) *strings = nullptr;
  if (best != nullptr) *best = -1;
  if (services == nullptr || cuts == nullptr || cells == nullptr || paths == nullptr || best == nullptr ||
      lists == nullptr || strings == nullptr || first_cut < 0)
    return -1;
  RecordPool *P = pool_create(services, LINE_POOL_GROWTH, sizeof(CharCell));
  if (P == nullptr) return fail(LR_ERR_POOL);
  RecordPool *L = pool_create(services, LINE_POOL_GROWTH, sizeof(ListNode));
  if (L == nullptr) {
    free_search(P, nullptr, nullptr);
    return fail(LR_ERR_POOL);
  }
  StringStore *S = strings_create(services, 64, 2);
  if (S == nullptr) {
    free_search(P, L, nullptr);
    return fail(LR_ERR_STRINGS);
  }
  // The next step's pools and store: the last step's, emptied (note 1).
  RecordPool *P2 = nullptr, *L2 = nullptr;
  StringStore *S2 = nullptr;
  auto failed = [&](int code) {
    free_search(P, L, S);
    free_search(P2, L2, S2);
    return fail(code);
  };
  // One path per cell of the first cut.
  for (int c = cut_at(cuts, first_cut)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut) {
    const int p = pool_take(P, POOL_APPEND);
    if (p < 0) return failed(LR_ERR_RECORD);
    CharCell *path = cell_at(P, p);
    CharCell scratch;
    copy_record(path, weigh_symbols(cell_at(cells, c), mode, &scratch));
    if (path_start(path, S) != 0) return failed(LR_ERR_START);
    const int head = copy_list(L, -1, L, c);
    if (head < 0) return failed(LR_ERR_RECORD);
    path = cell_at(P, p);
    path->path_cells = static_cast<int16_t>(head);
    path->path_length = 1;
    path->next_at_cut = -1;
  }
  int b = -1;
  const GeometryWeighing weighing = (mode & PATH_MODE_SMALL_PRINT) != 0 ? GEOMETRY_SMALL_PRINT : GEOMETRY_TAPERED;
  // Extension steps (note 1).
  for (int guard = 0; guard <= pool_count(cuts) + 1; ++guard) {
    if (!reuse_search(services, &P2, &L2, &S2))
      return failed(P2 == nullptr || L2 == nullptr ? LR_ERR_POOL : LR_ERR_STRINGS);
    bool extended = false;
    int code = 0;
    for (int p = pool_first(P); p != -1 && code == 0; p = pool_next(P, p)) {
      const CharCell *path = cell_at(P, p);
      const int first_cell = cut_at(cuts, path->right_cut)->first_cell;
      if (first_cell == -1) {
        const int q = pool_take(P2, POOL_APPEND);
        if (q < 0) {
          code = LR_ERR_RECORD;
          break;
        }
        if (path_copy_strings(path, cell_at(P2, q), S, S2) != 0) {
          code = LR_ERR_COPY;
          break;
        }
        const int head = copy_list(L, path->path_cells, L2, -1);
        if (head < -1) {
          code = LR_ERR_RECORD;
          break;
        }
        cell_at(P2, q)->path_cells = static_cast<int16_t>(head);
        continue;
      }
      for (int c = first_cell; c != -1; c = cell_at(cells, c)->next_at_cut) {
        const int q = pool_take(P2, POOL_APPEND);
        if (q < 0) {
          code = LR_ERR_RECORD;
          break;
        }
        CharCell scratch;
        const CharCell *cell = weigh_symbols(cell_at(cells, c), mode, &scratch);
        if (extend_weighed(data, S, S2, path, cell, cell->right_cut, weighing, cell_at(P2, q)) != 0) {
          code = LR_ERR_EXTEND;
          break;
        }
        const int head = copy_list(L, path->path_cells, L2, c);
        if (head < 0) {
          code = LR_ERR_RECORD;
          break;
        }
        CharCell *np = cell_at(P2, q);
        np->path_cells = static_cast<int16_t>(head);
        np->path_length = static_cast<int16_t>(path->path_length + 1);
        np->left_cut = path->left_cut;
        extended = true;
      }
    }
    std::swap(P, P2);
    std::swap(L, L2);
    std::swap(S, S2);
    if (code != 0) return failed(code);
    if (paths_keep_best(P, &b) != 0) return failed(LR_ERR_PRUNE);
    if (!extended) break;
  }
  free_search(P2, L2, S2);
  *paths = P;
  *lists = L;
  *strings = S;
  *best = b;
  return 0;
}

namespace {

bool small_letter(uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7); }

// Note 13: `text` into `out` (room for `room` codes with its end) with every stroke read as a mark
// or the stroke code that stands beside a small letter written l; false when there is none, or
// the text holds a figure.
bool strokes_as_l(const uint16_t *text, uint16_t *out, int room) {
  const int n = length(text);
  if (n + 1 > room) return false;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    const uint16_t c = text[i];
    if (c >= '0' && c <= '9') return false;
    out[i] = c;
    if (!is_stroke_mark(c) && c != CODE_STROKE) continue;
    if ((i > 0 && small_letter(text[i - 1])) || (i + 1 < n && small_letter(text[i + 1]))) {
      out[i] = 'l';
      any = true;
    }
  }
  out[n] = 0;
  return any;
}

// Note 12: whether a path runs through a cell that read nothing.
bool path_holds_unread_cell(RecordPool *lists, RecordPool *cells, const CharCell *path) {
  for (int n = path->path_cells; n != -1; n = node_at(lists, n)->next_node)
    if (cell_at(cells, node_at(lists, n)->cell)->candidates.count <= 0) return true;
  return false;
}

// The rescoring of paths_dictionary_rescore; with `lists` and `cells`, a path through a cell that
// read nothing gets no credit (note 12).
int rescore_paths(PpSession *lexicon, RecordPool *paths, int *best, StringStore *strings, RecordPool *lists,
                  RecordPool *cells) {
  if (paths == nullptr || best == nullptr || strings == nullptr || *best < 0) return -1;
  const int n = cell_at(paths, *best)->path_length;
  // Note 10: how far behind a sure best reading the dictionary may reach.
  const int lead = cell_at(paths, *best)->score;
  const int reach = lead <= kSureCellScore * n ? lead + kDictionaryReach : INT_MAX;
  for (int p = pool_first(paths); p != -1; p = pool_next(paths, p)) {
    CharCell *path = cell_at(paths, p);
    const bool unread = lists != nullptr && cells != nullptr && path_holds_unread_cell(lists, cells, path);
    int lowest = -1;
    for (int k = 0; k < path->candidates.count; ++k) {
      auto *text = static_cast<uint16_t *>(strings_at(strings, path->candidates.string_index[k]));
      const int script = ustr_unify_script(text);
      if (script < 0) return -1;
      int byte = 255;
      if (script > 0 && !unread && path->candidates.score[k] <= reach) {
        uint8_t score = 255;
        int matched = g_lexicon.lookup(lexicon, text, &score);
        if (matched < 0) return fail(LR_ERR_DICT_LOOKUP);
        if (matched != length(text)) {
          // Note 13: the same reading with its strokes beside small letters read as l.
          uint16_t folded[2 * CANDIDATE_USED_SLOTS + 2];
          if (strokes_as_l(text, folded, static_cast<int>(sizeof folded / sizeof folded[0]))) {
            score = 255;
            matched = g_lexicon.lookup(lexicon, folded, &score);
            if (matched < 0) return fail(LR_ERR_DICT_LOOKUP);
            if (matched != length(folded)) matched = -1;
          }
        }
        if (matched == length(text)) byte = score;
      }
      path->candidates.score[k] += n * byte;
      if (lowest < 0 || path->candidates.score[k] < lowest) lowest = path->candidates.score[k];
    }
    if (lowest >= 0) path->score = static_cast<int16_t>(std::min(lowest, 32767));
  }
  return paths_keep_best(paths, best);
}

}  // namespace

int paths_dictionary_rescore(PpSession *lexicon, RecordPool *paths, int *best, StringStore *strings) {
  return rescore_paths(lexicon, paths, best, strings, nullptr, nullptr);
}

int word_choose_path(const MemCallbacks *services, OcrData *data, PpSession *lexicon, RecordPool *cuts,
                     int first_cut, RecordPool *cells, int *best_score) {
  return word_choose_path_mode(services, data, lexicon, cuts, first_cut, cells, 0, best_score);
}

int word_choose_path_mode(const MemCallbacks *services, OcrData *data, PpSession *lexicon, RecordPool *cuts,
                          int first_cut, RecordPool *cells, int mode, int *best_score) {
  if (best_score != nullptr) *best_score = CANDIDATE_NO_SCORE;
  if (services == nullptr || cuts == nullptr || cells == nullptr || first_cut < 0) return -1;
  RecordPool *paths = nullptr, *lists = nullptr;
  StringStore *strings = nullptr;
  int best = -1;
  if (paths_build_mode(services, data, cuts, first_cut, cells, mode, &paths, &best, &lists, &strings) != 0)
    return fail(LR_ERR_PATH_BUILD);
  auto failed = [&](int code) {
    free_search(paths, lists, strings);
    return fail(code);
  };
  if (best >= 0 && best_score != nullptr) *best_score = cell_at(paths, best)->score;
  // The dictionary (note 3).
  const int ready = lexicon != nullptr ? g_lexicon.ready(lexicon) : 0;
  if (ready < 0) return failed(LR_ERR_DICT_STATE);
  // Note 12: in ordinary print a path through a cell that read nothing gets no credit.
  RecordPool *unread_lists = mode == 0 ? lists : nullptr;
  if (ready == 1 && pool_count(paths) >= 2 && rescore_paths(lexicon, paths, &best, strings, unread_lists, cells) != 0)
    return failed(LR_ERR_DICT_RESCORE);
  for (int c = pool_first(cuts); c != -1; c = pool_next(cuts, c)) cut_at(cuts, c)->path_next = -1;
  if (best >= 0) {
    const CharCell *path = cell_at(paths, best);
    // Noise cells where a period fits read as a period.
    int top = 32767, bottom = -1;
    for (int n = path->path_cells; n != -1; n = node_at(lists, n)->next_node) {
      const CharCell *c = cell_at(cells, node_at(lists, n)->cell);
      if (cell_is_noise(c)) continue;
      top = std::min<int>(top, c->top);
      bottom = std::max<int>(bottom, c->bottom);
    }
    if (path->candidates.count > 0 && bottom > top && data != nullptr) {
      int k0 = 0;  // the best reading (the dictionary may have changed their order)
      for (int k = 1; k < path->candidates.count; ++k)
        if (path->candidates.score[k] < path->candidates.score[k0]) k0 = k;
      const uint16_t *reading = reading_text(strings, path, k0);
      uint16_t text[GEOM_MAX_CODES + 1];
      const int n = std::min(length(reading), static_cast<int>(GEOM_MAX_CODES));
      for (int node = path->path_cells; node != -1; node = node_at(lists, node)->next_node) {
        CharCell *c = cell_at(cells, node_at(lists, node)->cell);
        if (!cell_is_noise(c) || n == 0) continue;
        std::copy(reading, reading + n, text);
        text[n] = 0;
        uint16_t period[2] = {'.', 0};
        const int a = std::max<int>(bottom, c->bottom) - std::min<int>(top, c->top);
        int score = 0;
        if (a > 0 && geom_choose_case(data, 0, 0, text, period, a, top - c->top, c->bottom - bottom, &score) == 0 &&
            score < PERIOD_FITS) {
          c->candidates.codes[c->candidates.string_index[0]] = '.';
          c->candidates.codes[c->candidates.string_index[0] + 1] = 0;
        }
      }
    }
    // The path into the cuts.
    for (int n = path->path_cells; n != -1; n = node_at(lists, n)->next_node) {
      const CharCell *c = cell_at(cells, node_at(lists, n)->cell);
      cut_at(cuts, c->left_cut)->path_next = c->right_cut;
      cut_at(cuts, c->right_cut)->path_next = -1;
    }
  }
  free_search(paths, lists, strings);
  return 0;
}

int span_best_score(const MemCallbacks *services, OcrData *data, RecordPool *cuts, int first_cut, RecordPool *cells,
                    int *score) {
  return span_best_score_mode(services, data, cuts, first_cut, cells, 0, score);
}

int span_best_score_mode(const MemCallbacks *services, OcrData *data, RecordPool *cuts, int first_cut,
                         RecordPool *cells, int mode, int *score) {
  if (score != nullptr) *score = CANDIDATE_NO_SCORE;
  if (score == nullptr) return -1;
  RecordPool *paths = nullptr, *lists = nullptr;
  StringStore *strings = nullptr;
  int best = -1;
  if (paths_build_mode(services, data, cuts, first_cut, cells, mode, &paths, &best, &lists, &strings) != 0) return -1;
  if (best >= 0) *score = cell_at(paths, best)->score;
  free_search(paths, lists, strings);
  return 0;
}

// ---- refinement of the chosen path ----------------------------------------------------------

int cell_take_subpaths(const MemCallbacks *services, OcrData *data, int count_mode, int margin, RecordPool *cuts,
                       RecordPool *cells, int cell) {
  if (services == nullptr || cuts == nullptr || cells == nullptr || cell < 0) return -1;
  const int left = cell_at(cells, cell)->left_cut, right = cell_at(cells, cell)->right_cut;
  if (cut_at(cuts, left)->first_cell == cell) return 0;
  const int high = std::max(pool_high_water(cuts), 1);
  auto *ordinals = static_cast<int16_t *>(handle_alloc(services, sizeof(int16_t) * high));
  if (ordinals == nullptr) return fail(LR_ERR_MEMORY);
  cut_ordinals(cuts, ordinals);
  const int end = ordinals[right];
  RecordPool *P = pool_create(services, LINE_POOL_GROWTH, sizeof(CharCell));
  if (P == nullptr) {
    handle_free(services, ordinals);
    return fail(LR_ERR_POOL);
  }
  RecordPool *P2 = nullptr;  // the next step's pool: the last step's, emptied (note 1)
  auto finish = [&](int answer, int code) {
    if (P != nullptr) pool_destroy(P);
    if (P2 != nullptr) pool_destroy(P2);
    handle_free(services, ordinals);
    return code != 0 ? fail(code) : answer;
  };
  // Sub-paths start with the cells added after this one, up to the first that ends where it does.
  for (int c = cut_at(cuts, left)->first_cell; c != -1 && c != cell; c = cell_at(cells, c)->next_at_cut) {
    const CharCell *start = cell_at(cells, c);
    if (ordinals[start->right_cut] > end) continue;
    const int p = pool_take(P, POOL_APPEND);
    if (p < 0) return finish(0, LR_ERR_RECORD);
    CharCell *path = cell_at(P, p);
    copy_record(path, cell_at(cells, c));
    path->last_top = path->top;
    path->last_bottom = path->bottom;
    CandidateRecord &r = path->candidates;
    // Only readings below 255 count, at most 16 codes each.
    CandidateRecord kept;
    candidates_clear(&kept);
    int used = 0;
    for (int k = 0; k < r.count; ++k) {
      if (r.score[k] >= CANDIDATE_NO_SCORE) continue;
      const uint16_t *s = candidate_text(&r, k);
      const int n = std::min(length(s), static_cast<int>(SUBPATH_TEXT_MAX));
      if (used + n + 1 > CANDIDATE_USED_SLOTS) break;
      std::copy(s, s + n, kept.codes + used);
      kept.codes[used + n] = 0;
      kept.string_index[kept.count] = used;
      kept.score[kept.count] = r.score[k];
      kept.margin_a[kept.count] = r.margin_a[k];
      kept.margin_b[kept.count] = r.margin_b[k];
      kept.body_height[kept.count] = r.body_height[k];
      ++kept.count;
      used += n + 1;
    }
    r = kept;
    path->score = static_cast<int16_t>(r.count > 0 ? r.score[0] : CANDIDATE_NO_SCORE);
    if (start->right_cut == right) break;
  }
  int best = -1;
  if (paths_keep_best(P, &best) != 0) return finish(0, LR_ERR_PRUNE);
  for (int guard = 0; guard <= pool_count(cuts) + 1; ++guard) {
    if (P2 != nullptr && !pool_empty(P2)) {
      pool_destroy(P2);
      P2 = nullptr;
    }
    if (P2 == nullptr) P2 = pool_create(services, LINE_POOL_GROWTH, sizeof(CharCell));
    if (P2 == nullptr) return finish(0, LR_ERR_POOL);
    bool extended = false;
    for (int p = pool_first(P); p != -1; p = pool_next(P, p)) {
      const CharCell *path = cell_at(P, p);
      if (path->right_cut == right) {
        const int q = pool_take(P2, POOL_APPEND);
        if (q < 0) return finish(0, LR_ERR_RECORD);
        copy_record(cell_at(P2, q), path);
        continue;
      }
      // Cells of the path's end, newest first; one that reaches beyond this cell's end is passed over
      // (a cell of a later merge pass can be newer than the narrower cells behind it).
      for (int c = cut_at(cuts, path->right_cut)->first_cell; c != -1; c = cell_at(cells, c)->next_at_cut) {
        const CharCell *next = cell_at(cells, c);
        if (ordinals[next->right_cut] > end) continue;
        const int q = pool_take(P2, POOL_APPEND);
        if (q < 0) return finish(0, LR_ERR_RECORD);
        CharCell *np = cell_at(P2, q);
        copy_record(np, path);
        subpath_extend(data, path, next, np);
        extended = true;
      }
    }
    std::swap(P, P2);
    if (paths_keep_best(P, &best) != 0) return finish(0, LR_ERR_PRUNE);
    if (!extended) break;
  }
  // The best complete sub-path with readings.
  int chosen = -1;
  for (int p = pool_first(P); p != -1; p = pool_next(P, p)) {
    const CharCell *path = cell_at(P, p);
    if (path->right_cut == right && path->candidates.count > 0) {
      chosen = p;
      break;
    }
  }
  if (chosen < 0) return finish(0, 0);
  CandidateRecord merged = cell_at(P, chosen)->candidates;
  for (int p = pool_first(P); p != -1; p = pool_next(P, p)) {
    const CharCell *path = cell_at(P, p);
    if (p != chosen && path->right_cut == right && path->candidates.count > 0)
      candidates_merge(&merged, &path->candidates, &merged);
  }
  CharCell *target = cell_at(cells, cell);
  const int sub_score = merged.count > 0 ? merged.score[0] : CANDIDATE_NO_SCORE;
  if (target->score - sub_score > margin) return finish(0, 0);
  int bring = merged.count;
  if (count_mode == 1) {
    bring = std::max(1, CANDIDATES_MAX - target->candidates.count);
  } else if (merged.count == CANDIDATES_MAX && target->candidates.count > 0 &&
             merged.score[CANDIDATES_MAX - 1] < target->candidates.score[0]) {
    bring = CANDIDATES_MAX - 1;
  }
  merged.count = std::min(merged.count, bring);
  candidates_merge(&target->candidates, &merged, &target->candidates);
  target->score = static_cast<int16_t>(target->candidates.count > 0 ? target->candidates.score[0] : CANDIDATE_NO_SCORE);
  return finish(1, 0);
}

int path_prefer_whole_letters(RecordPool *cuts, RecordPool *cells, int mode) {
  if (cuts == nullptr || cells == nullptr) return -1;
  auto latin = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The cell's best reading holds no letter and at least one rare symbol (1 ; no letter and no
  // rare symbol 0; a letter, or no reading -1).
  auto symbol_piece = [&](int cell) {
    if (cell == -1) return -1;
    const CharCell *c = cell_at(cells, cell);
    if (cell_is_noise(c)) return 0;
    if (c->candidates.count <= 0) return -1;
    int symbols = 0;
    for (const uint16_t *t = candidate_text(&c->candidates, 0); *t != 0; ++t) {
      if (latin(*t) || *t >= 0xC0) return -1;
      if (weighed_symbol(*t, mode)) ++symbols;
    }
    return symbols > 0 ? 1 : 0;
  };
  int joined = 0;
  int guard = pool_count(cuts);
  for (int a = pool_first(cuts); a != -1 && guard-- >= 0;) {
    int steps[4] = {a, cut_at(cuts, a)->path_next, -1, -1};
    if (steps[1] == -1) break;
    int pieces = 0;  // the steps of the chain joined, 0 none
    bool symbol = false;
    for (int n = 1; n <= 3 && steps[n] != -1; ++n) {
      const int kind = symbol_piece(cell_to(cuts, cells, steps[n - 1], steps[n]));
      if (kind < 0) break;
      symbol = symbol || kind == 1;
      if (n < 3) steps[n + 1] = cut_at(cuts, steps[n])->path_next;
      if (n < 2 || !symbol) continue;
      const int whole = cell_to(cuts, cells, a, steps[n]);
      if (whole == -1) continue;
      const CharCell *w = cell_at(cells, whole);
      const uint16_t *t = w->candidates.count > 0 ? candidate_text(&w->candidates, 0) : nullptr;
      if (t != nullptr && latin(t[0]) && t[1] == 0 && w->candidates.score[0] <= WHOLE_LETTER_SCORE) {
        pieces = n;
        break;
      }
    }
    if (pieces == 0) {
      a = steps[1];
      continue;
    }
    for (int i = 1; i < pieces; ++i) cut_at(cuts, steps[i])->path_next = -1;
    cut_at(cuts, a)->path_next = static_cast<int16_t>(steps[pieces]);
    ++joined;
    a = steps[pieces];
  }
  return joined;
}

int path_weigh_symbol_cells(RecordPool *cuts, RecordPool *cells, int mode) {
  if (cuts == nullptr || cells == nullptr) return -1;
  CandidateRecord none;
  candidates_clear(&none);
  int weighed = 0, guard = pool_count(cuts);
  for (int k = pool_first(cuts); k != -1 && guard-- >= 0;) {
    const int e = cut_at(cuts, k)->path_next;
    if (e == -1) break;
    const int c = cell_to(cuts, cells, k, e);
    k = e;
    if (c == -1) continue;
    CharCell *cell = cell_at(cells, c);
    CandidateRecord w = cell->candidates;
    // Merged with no other readings: ordered again by score.
    if (!weigh_symbol_readings(&w, CANDIDATE_NO_SCORE - 1, mode) || candidates_merge(&w, &none, &cell->candidates) != 0)
      continue;
    cell->score = static_cast<int16_t>(cell->candidates.count > 0 ? cell->candidates.score[0] : CANDIDATE_NO_SCORE);
    ++weighed;
  }
  return weighed;
}

int path_enrich_cells(const MemCallbacks *services, OcrData *data, RecordPool *cuts, RecordPool *cells) {
  if (services == nullptr || cuts == nullptr || cells == nullptr) return -1;
  int guard = pool_count(cuts);
  for (int k = pool_first(cuts); k != -1 && guard-- >= 0;) {
    const int e = cut_at(cuts, k)->path_next;
    if (e == -1) break;
    const int c = cell_to(cuts, cells, k, e);
    if (c != -1 && c != cut_at(cuts, k)->first_cell &&
        cell_take_subpaths(services, data, 1, CANDIDATE_NO_SCORE, cuts, cells, c) < 0)
      return fail(LR_ERR_REFINE);
    k = e;
  }
  return 0;
}

int path_merge_cells(const MemCallbacks *services, OcrData *data, RecordPool *cuts, RecordPool *cells) {
  if (services == nullptr || cuts == nullptr || cells == nullptr) return -1;
  // 1. Whole pieces: path steps inside one piece (cuts of gap 0) become the piece's own cell.
  int guard = pool_count(cuts);
  for (int b = pool_first(cuts); b != -1 && guard-- >= 0;) {
    const int nb = cut_at(cuts, b)->path_next;
    if (nb == -1) break;
    if (cut_at(cuts, nb)->gap != 0 || cut_at(cuts, nb)->path_next == -1) {
      b = nb;
      continue;
    }
    int c = nb;
    while (cut_at(cuts, c)->gap == 0 && cut_at(cuts, c)->path_next != -1) c = cut_at(cuts, c)->path_next;
    const int whole = cell_to(cuts, cells, b, c);
    if (whole == -1) {
      b = nb;
      continue;
    }
    if (cell_take_subpaths(services, data, 0, CANDIDATE_NO_SCORE, cuts, cells, whole) < 0) return fail(LR_ERR_REFINE);
    for (int k = nb; k != c;) {
      const int next = cut_at(cuts, k)->path_next;
      cut_at(cuts, k)->path_next = -1;
      k = next;
    }
    cut_at(cuts, b)->path_next = static_cast<int16_t>(c);
    b = c;
  }
  // 2. Pairs of steps: the best-scoring cell over two steps, while it takes its sub-paths.
  for (int rounds = 0; rounds < 4 * pool_count(cells) + 8; ++rounds) {
    int chosen = -1, from = -1, middle = -1, to = -1, lowest = CANDIDATE_NO_SCORE;
    int steps = pool_count(cuts);
    for (int a = pool_first(cuts); a != -1 && steps-- >= 0;) {
      const int b = cut_at(cuts, a)->path_next;
      if (b == -1) break;
      const int c = cut_at(cuts, b)->path_next;
      if (c != -1) {
        bool behind_step = false;  // note 11: past the path's own cell in the chain
        for (int x = cut_at(cuts, a)->first_cell; x != -1; x = cell_at(cells, x)->next_at_cut) {
          const CharCell *cell = cell_at(cells, x);
          if (cell->right_cut == b) behind_step = true;
          if (behind_step && cell->right_cut == c && cell->score < lowest) {
            lowest = cell->score;
            chosen = x;
            from = a;
            middle = b;
            to = c;
          }
        }
      }
      a = b;
    }
    if (chosen == -1) break;
    const int taken = cell_take_subpaths(services, data, 0, 128, cuts, cells, chosen);
    if (taken < 0) return fail(LR_ERR_REFINE);
    if (taken == 1) {
      cut_at(cuts, from)->path_next = static_cast<int16_t>(to);
      cut_at(cuts, middle)->path_next = -1;
    } else {
      cell_at(cells, chosen)->score = CANDIDATE_NO_SCORE;
    }
  }
  return 0;
}

}  // extern "C"

// ---- the dictionary's choice among the chosen cells' readings ------------------------------

namespace {

bool letter_code(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// A reading of letters only: the only kind the choice puts in place of a cell's best.
bool letters_only(const uint16_t *t) {
  if (*t == 0) return false;
  for (; *t != 0; ++t)
    if (!letter_code(*t)) return false;
  return true;
}

// A combination of the cells' readings in the cheapest-first enumeration: `pick` holds the
// reading of every cell (an index into its order by score), `last` the last cell changed, so that
// every combination is reached once (the successors change that cell again, or a later cell from
// its best reading).
struct Choice {
  int cost;
  int last;
  std::vector<uint8_t> pick;
  bool operator>(const Choice &o) const { return cost != o.cost ? cost > o.cost : pick > o.pick; }
};

// Note 14: 1 when `text`, a word the dictionary holds, is one of small print's short words that no
// word value table holds; 0 otherwise (at ordinary sizes always), -1 after a failed look-up.
int small_print_rare_short(PpSession *lexicon, int mode, const uint16_t *text) {
  if ((mode & PATH_MODE_SMALL_PRINT) == 0) return 0;
  const std::u16string word(reinterpret_cast<const char16_t *>(text), length(text));
  if (word.size() > WORD_CHOICE_RARE_LETTERS) return 0;
  const int held = lexicon_drop_rare_short(&g_lexicon, lexicon, word, 1);
  return held < 0 ? -1 : held == 0 ? 1 : 0;
}

// Note 15: whether a text holds a capital right after a small letter ("shIt").
bool capital_after_small(const uint16_t *text) {
  for (int i = 1; text[i] != 0; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z' && text[i - 1] >= 'a' && text[i - 1] <= 'z') return true;
  return false;
}

}  // namespace

extern "C" int path_choose_dictionary_word(PpSession *lexicon, RecordPool *cuts, RecordPool *cells, int mode,
                                           int margin, int short_margin) {
  if (lexicon == nullptr || cuts == nullptr || cells == nullptr) return -1;
  // The path's cells that deliver a reading.
  std::vector<int> chosen, path;
  if (!chosen_path_cells(cuts, cells, &chosen)) return 0;
  for (const int c : chosen) {
    const CharCell *cell = cell_at(cells, c);
    if (cell_is_noise(cell)) continue;
    if (cell->candidates.count <= 0) return 0;
    path.push_back(c);
  }
  if (path.empty()) return 0;
  const int n = static_cast<int>(path.size());
  uint16_t text[WORD_CHOICE_MAX_CODES + 1];
  // The readings each cell may take, best first: its own best, then its readings of letters in
  // the order of their scores. Marks and figures are not put in (they would make a word of a
  // stray letter, "}%t"); at ordinary sizes a cell read as letters keeps its reading: such a
  // reading is seldom wrong, and the shape base hands a changed reading on to every like shape of
  // the page.
  const bool letters_stay = (mode & PATH_MODE_SMALL_PRINT) == 0;
  std::vector<std::vector<uint8_t>> ranks(n);
  for (int i = 0; i < n; ++i) {
    const CandidateRecord &c = cell_at(cells, path[i])->candidates;
    ranks[i].push_back(0);
    if (letters_stay && letters_only(candidate_text(&c, 0))) continue;
    for (int j = 1; j < c.count; ++j)
      if (c.score[j] < CANDIDATE_NO_SCORE && letters_only(candidate_text(&c, j)))
        ranks[i].push_back(static_cast<uint8_t>(j));
    std::stable_sort(ranks[i].begin() + 1, ranks[i].end(),
                     [&](uint8_t a, uint8_t b) { return c.score[a] < c.score[b]; });
  }
  auto reading = [&](int i, int rank) { return static_cast<int>(ranks[i][rank]); };
  // The text of a combination into `text`, false when it is too long.
  auto spell = [&](const std::vector<uint8_t> &pick) {
    int length = 0;
    for (int i = 0; i < n; ++i) {
      for (const uint16_t *t = candidate_text(&cell_at(cells, path[i])->candidates, reading(i, pick[i])); *t != 0;
           ++t) {
        if (length == WORD_CHOICE_MAX_CODES) return false;
        text[length++] = *t;
      }
    }
    text[length] = 0;
    return true;
  };
  int lookups = 0;
  // 1 a whole word of the dictionary, 0 not, -1 a failed look-up. A word the dictionary holds
  // only capitalised is left as read, but not made of other readings with a small initial.
  auto is_word = [&](bool made) {
    ++lookups;
    return lexicon_holds_word(&g_lexicon, lexicon, text, length(text), made ? 1 : 0);
  };
  std::vector<uint8_t> best(n, 0);
  if (!spell(best)) return 0;
  int letters = 0, figures = 0;
  for (const uint16_t *t = text; *t != 0; ++t) {
    if (*t >= '0' && *t <= '9') ++figures;
    else if (letter_code(*t)) ++letters;
  }
  // Figures and words without letters are left alone: a misread number is no dictionary word.
  if (letters == 0 || figures * 2 > letters + figures) return 0;
  int limit = letters + figures <= 2 ? short_margin : margin;
  if (g_lexicon.ready(lexicon) != 1) return 0;
  const int first = is_word(false);
  if (first < 0) return -1;
  // Note 14: a rare short word read first in small print gives way to a held word close behind.
  const int rare_first = first == 1 ? small_print_rare_short(lexicon, mode, text) : 0;
  if (rare_first < 0) return -1;
  if (first != 0 && rare_first == 0) return 0;
  if (rare_first == 1) limit = WORD_CHOICE_RARE_MARGIN;
  auto cost_of = [&](int i, int rank) {
    const CandidateRecord &c = cell_at(cells, path[i])->candidates;
    return std::max(c.score[reading(i, rank)] - c.score[0], 0);
  };
  std::priority_queue<Choice, std::vector<Choice>, std::greater<Choice>> open;
  auto push = [&](const Choice &from, int i, int rank) {
    if (rank >= static_cast<int>(ranks[i].size())) return;
    Choice next{from.cost - cost_of(i, from.pick[i]) + cost_of(i, rank), i, from.pick};
    next.pick[i] = static_cast<uint8_t>(rank);
    if (next.cost <= limit) open.push(next);
  };
  const Choice start{0, -1, best};
  for (int i = 0; i < n; ++i) push(start, i, 1);
  // Combinations too long to spell are passed over, but they count as well.
  for (int tried = 0; !open.empty() && lookups < WORD_CHOICE_LOOKUPS && tried < 4 * WORD_CHOICE_LOOKUPS; ++tried) {
    const Choice c = open.top();
    open.pop();
    push(c, c.last, c.pick[c.last] + 1);
    for (int i = c.last + 1; i < n; ++i) push(c, i, 1);
    if (!spell(c.pick)) continue;
    // Note 15: no capital after a small letter in a word made of other readings.
    if (capital_after_small(text)) continue;
    const int found = is_word(true);
    if (found < 0) return -1;
    if (found == 0) continue;
    if (rare_first == 1) {
      const int rare = small_print_rare_short(lexicon, mode, text);
      if (rare < 0) return -1;
      if (rare == 1) continue;
    }
    // The word's readings first in their cells, at the cells' best scores.
    for (int i = 0; i < n; ++i) {
      CandidateRecord *r = &cell_at(cells, path[i])->candidates;
      candidates_put_first(r, reading(i, c.pick[i]));
      // The rare word's reading behind it scores worse, so that no later choice among equal
      // scores brings it back.
      if (rare_first == 1 && c.pick[i] != 0 && r->count > 1 && r->score[1] <= r->score[0])
        r->score[1] = std::min(254, r->score[0] + 1);
    }
    return 1;
  }
  return 0;
}
