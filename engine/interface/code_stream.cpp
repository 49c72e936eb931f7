/*
 * code_stream.cpp: the layout code stream of a recognised page.
 *
 *   result_tables_build
 *
 * Notes
 *  1. The stream's length is predicted from the store counts: 11 words per zone, 3 per outline
 *     edge, 7 per table cell, 1 per word (the space before it, or its line's end for the first
 *     word of a line) and 1 per character: P = 11z + 3e + 7c + w + k. The block starts with room
 *     for P + 128 words. Every word beyond the prediction (style toggles, the vertical-writing
 *     tag, the end of an empty cell, the ends of blank lines) uses up that margin of 128 words;
 *     when it is used up the block grows by another 128. The words of a table's column and row
 *     header are known before they are written, so the block grows by exactly their number.
 *  2. Every write is checked against the room of the block, and every chain (edges, lines,
 *     cells, words, characters) is walked only through records in use and for at most as many
 *     steps as its store has records: tables that do not agree with their counts end the build
 *     with -1 instead of a write outside the block.
 *  3. Style states: the fixed-pitch state carries over lines and zones, the underline state ends
 *     with each line and the two-line state with each word. When a toggle switches a state off
 *     at the first character of a word, the toggle takes the place of the space written before
 *     the word and the space follows it, so that the space stays outside the styled run.
 *  4. The header count is 16-bit: a stream that would pass CODE_STREAM_MAX_WORDS words fails.
 *  5. Records that no zone reaches (a zone's contents left behind in the stores) take no part in
 *     the stream: their share of the prediction is taken off before the count is checked, and
 *     the answer 1 tells the caller that the stream is whole for the zones but the stores held
 *     more. A page is not lost for records that nothing would have written.
 */
#include "engine/interface/code_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/char_results.h"
#include "engine/interface/zone_store.h"
#include "engine/layout/layout_records.h"

namespace {

constexpr int kMaxPayload = 255;  // payload counts live in a tag's low byte

template <typename T>
T *rec(RecordPool *pool, int n) {
  return static_cast<T *>(pool_record(pool, n));
}

bool usable(RecordPool *pool, int n) { return char_result_live(pool, n) != 0; }

int count_of(const RecordPool *pool) { return pool != nullptr ? pool_count(pool) : 0; }

int limit_of(const RecordPool *pool) { return pool != nullptr ? pool_high_water(pool) : 0; }

uint16_t payload(int value) { return static_cast<uint16_t>(static_cast<uint16_t>(value) | CS_PAYLOAD); }

class StreamWriter {
 public:
  StreamWriter(const MemCallbacks *ops, MemBlock *block) : ops_(ops), block_(block) {}

  bool open(int64_t predicted) {
    predicted_ = predicted;
    if (predicted > CODE_STREAM_MAX_WORDS) return false;
    capacity_ = std::min<int64_t>(predicted + CODE_STREAM_MARGIN, CODE_STREAM_MAX_WORDS);
    const size_t size = static_cast<size_t>(capacity_) * 2 + 6;
    *block_ = nullptr;
    if (ops_->alloc(block_, size) != size) {
      *block_ = nullptr;
      return false;
    }
    words_ = static_cast<uint16_t *>(ops_->lock(block_));
    if (words_ == nullptr) {
      discard();
      return false;
    }
    std::memset(words_, 0, size);
    words_[0] = words_[1] = static_cast<uint16_t>(predicted);
    margin_ = CODE_STREAM_MARGIN;
    return true;
  }

  // A word the prediction counted.
  bool put(uint16_t w) {
    if (written_ >= capacity_) return false;
    words_[2 + written_++] = w;
    return true;
  }

  // A word beyond the prediction.
  bool extra(uint16_t w) {
    if (!take_margin()) return false;
    ++extras_;
    return put(w);
  }

  // A toggle that switches a state off at a word's first character: it takes the place of the
  // space written just before the word, and the space follows it.
  bool extra_before_space(uint16_t toggle) {
    if (written_ == 0 || words_[2 + written_ - 1] != (CS_SPACES | 1)) return extra(toggle);
    if (!take_margin()) return false;
    ++extras_;
    words_[2 + written_ - 1] = toggle;
    return put(CS_SPACES | 1);
  }

  // Words the prediction counted for records that no zone reached (note 5).
  void unpredict(int64_t count) { predicted_ -= count; }

  // Room for `count` further words known in advance.
  bool reserve(int count) {
    if (!grow(count)) return false;
    extras_ += count;
    return true;
  }

  // Ends the stream; false when the words written differ from the prediction plus the extras.
  bool close() {
    words_[0] = static_cast<uint16_t>(written_);
    words_[1] = static_cast<uint16_t>(capacity_);
    ops_->unlock(block_);
    words_ = nullptr;
    return written_ == predicted_ + extras_;
  }

  void discard() {
    if (*block_ == nullptr) return;
    if (words_ != nullptr) ops_->unlock(block_);
    ops_->free(block_);
    *block_ = nullptr;
    words_ = nullptr;
  }

 private:
  bool take_margin() {
    if (margin_ == 0) {
      if (!grow(CODE_STREAM_MARGIN)) return false;
      margin_ = CODE_STREAM_MARGIN;
    }
    --margin_;
    return true;
  }

  bool grow(int count) {
    const int64_t capacity = capacity_ + count;
    if (capacity > CODE_STREAM_MAX_WORDS) {
      // The stream may still end within the limit: take what is left up to it.
      if (capacity_ >= CODE_STREAM_MAX_WORDS) return false;
      return grow(static_cast<int>(CODE_STREAM_MAX_WORDS - capacity_));
    }
    const size_t size = static_cast<size_t>(capacity) * 2 + 6;
    ops_->unlock(block_);
    words_ = nullptr;
    if (ops_->realloc(block_, size) != size) return false;
    words_ = static_cast<uint16_t *>(ops_->lock(block_));
    if (words_ == nullptr) return false;
    std::memset(words_ + 2 + capacity_, 0, static_cast<size_t>(count) * 2);
    capacity_ = capacity;
    return true;
  }

  const MemCallbacks *ops_;
  MemBlock *block_;
  uint16_t *words_ = nullptr;
  int64_t predicted_ = 0, capacity_ = 0, written_ = 0, extras_ = 0;
  int margin_ = 0;
};

struct Builder {
  const MemCallbacks *ops;
  int scale;
  RecordPool *zones, *edges, *cells, *lines, *words, *chars;
  StreamWriter out;
  // records reached
  int z = 0, e = 0, c = 0, l = 0, w = 0, k = 0;
  // style states
  bool fixed = false, underline = false, two_line = false;

  int scaled(int v) const { return v / scale; }

  // Blank lines before the next line of the chain, as a count of line ends.
  static int line_ends(const TextLine *line, const TextLine *next) {
    if (next == nullptr) return 1;
    const int step = std::max(0, next->middle - line->middle);
    const int unit = std::min(line->spacing, next->spacing) * 5 / 4;
    if (unit <= 0) return 1;  // lines that were never measured: no blank lines
    return step / unit + 1;
  }

  bool write_word(int word, bool space_before) {
    if (!usable(words, word)) return false;
    ++w;
    const WordRecord wr = *rec<WordRecord>(words, word);
    int remaining = wr.char_count;
    int steps = limit_of(chars);
    bool first = true;
    for (int ch = wr.first_char; ch != -1; first = false) {
      if (!usable(chars, ch) || --remaining < 0 || steps-- <= 0) return false;
      ++k;
      const CharResult *cr = rec<CharResult>(chars, ch);
      const bool ul = (cr->flags & CHAR_FLAG_UNDERLINED) != 0, tl = (cr->flags & CHAR_FLAG_TWO_LINE) != 0;
      if (ul != underline) {
        const bool off = underline;
        underline = ul;
        if (!(first && space_before && off ? out.extra_before_space(CS_UNDERLINE) : out.extra(CS_UNDERLINE)))
          return false;
      }
      if (tl != two_line) {
        const bool off = two_line;
        two_line = tl;
        if (!(first && space_before && off ? out.extra_before_space(CS_TWO_LINE) : out.extra(CS_TWO_LINE)))
          return false;
      }
      if (!out.put(static_cast<uint16_t>(ch))) return false;
      ch = cr->next_char;
    }
    if (remaining != 0) return false;
    if (two_line) {
      two_line = false;
      if (!out.extra(CS_TWO_LINE)) return false;
    }
    return true;
  }

  bool write_line(int line, uint16_t end) {
    if (!usable(lines, line)) return false;
    ++l;
    const TextLine tl = *rec<TextLine>(lines, line);
    const bool line_fixed = tl.pitch > 0;
    if (line_fixed != fixed) {
      fixed = line_fixed;
      if (!out.extra(CS_FIXED_PITCH)) return false;
    }
    int remaining = tl.member_count;
    int steps = limit_of(words);
    bool any = false;
    for (int word = tl.first_member; word != -1; any = true) {
      if (--remaining < 0 || steps-- <= 0 || !usable(words, word)) return false;
      if (any && !out.put(CS_SPACES | 1)) return false;
      if (!write_word(word, any)) return false;
      word = rec<WordRecord>(words, word)->next_word;
    }
    if (remaining != 0) return false;
    if (underline) {
      underline = false;
      if (!out.extra(CS_UNDERLINE)) return false;
    }
    const TextLine *next = usable(lines, tl.next_line) ? rec<TextLine>(lines, tl.next_line) : nullptr;
    const int ends = line_ends(&tl, next);
    // The first line end was predicted with the line's first word.
    if (!(any ? out.put(end) : out.extra(end))) return false;
    for (int i = 1; i < ends; ++i)
      if (!out.extra(end)) return false;
    return true;
  }

  // The lines of a chain; answers the number written, -1 on failure.
  int write_lines(int first, uint16_t end) {
    int steps = limit_of(lines), n = 0;
    for (int line = first; line != -1; ++n) {
      if (steps-- <= 0 || !usable(lines, line)) return -1;
      const int next = rec<TextLine>(lines, line)->next_line;
      if (!write_line(line, end)) return -1;
      line = next;
    }
    return n;
  }

  bool write_table(const ZoneRecord &zone) {
    // The column and row lines of the zone's cells.
    int steps = limit_of(cells), nc = 0, nr = 0;
    for (int cell = zone.first_line; cell != -1;) {
      if (steps-- <= 0 || !usable(cells, cell)) return false;
      const LayoutBlock *b = rec<LayoutBlock>(cells, cell);
      if (b->left_column < 0 || b->right_column < 0 || b->top_row < 0 || b->bottom_row < 0) return false;
      nc = std::max(nc, b->right_column + 1);
      nr = std::max(nr, b->bottom_row + 1);
      cell = b->next_cell;
    }
    if (nc + 1 > kMaxPayload || nr + 1 > kMaxPayload) return false;
    int columns[kMaxPayload] = {}, rows[kMaxPayload] = {};
    for (int cell = zone.first_line; cell != -1;) {
      const LayoutBlock *b = rec<LayoutBlock>(cells, cell);
      if (b->left_column >= nc || b->top_row >= nr) return false;
      columns[b->left_column] = scaled(b->left - zone.left);
      columns[b->right_column] = scaled(b->right - zone.left);
      rows[b->top_row] = scaled(b->top - zone.top);
      rows[b->bottom_row] = scaled(b->bottom - zone.top);
      cell = b->next_cell;
    }
    if (!out.reserve(nc + nr + 4)) return false;
    if (!out.put(static_cast<uint16_t>(CS_COLUMNS | (nc + 1))) || !out.put(payload(nc))) return false;
    for (int i = 0; i < nc; ++i)
      if (!out.put(payload(columns[i]))) return false;
    if (!out.put(static_cast<uint16_t>(CS_ROWS | (nr + 1))) || !out.put(payload(nr))) return false;
    for (int i = 0; i < nr; ++i)
      if (!out.put(payload(rows[i]))) return false;
    // The cells with their lines.
    steps = limit_of(cells);
    for (int cell = zone.first_line; cell != -1;) {
      if (steps-- <= 0) return false;
      ++c;
      const LayoutBlock b = *rec<LayoutBlock>(cells, cell);
      if (!out.put(CS_CELL) || !out.put(payload(b.left_column)) || !out.put(payload(b.right_column)) ||
          !out.put(payload(b.top_row)) || !out.put(payload(b.bottom_row)) || !out.put(payload(b.border_flags)))
        return false;
      const int n = write_lines(b.first_line, CS_CELL_LINE_END);
      if (n < 0 || (n == 0 && !out.extra(CS_CELL_LINE_END))) return false;
      if (!out.put(static_cast<uint16_t>(b.row_end != 0 ? CS_LINE_END : CS_SPACES | 1))) return false;
      cell = b.next_cell;
    }
    return true;
  }

  bool write_zone(int zone_index) {
    ++z;
    const ZoneRecord zone = *rec<ZoneRecord>(zones, zone_index);
    // The outline in row order.
    int outline[kMaxPayload / 3];
    int n = 0, steps = limit_of(edges);
    for (int edge = zone.first_row_edge; edge != -1;) {
      if (steps-- <= 0 || !usable(edges, edge) || n == kMaxPayload / 3) return false;
      outline[n++] = edge;
      edge = rec<ZoneEdge>(edges, edge)->next_in_row;
    }
    e += n;
    if (!out.put(static_cast<uint16_t>(CS_ZONE_ATTRIBUTE | static_cast<uint16_t>(zone.attribute))) ||
        !out.put(static_cast<uint16_t>(CS_ZONE_KIND | (zone.kind & 0xFF))) || !out.put(CS_BOX) ||
        !out.put(payload(scaled(zone.left))) || !out.put(payload(scaled(zone.top))) ||
        !out.put(payload(scaled(zone.right))) || !out.put(payload(scaled(zone.bottom))) ||
        !out.put(static_cast<uint16_t>(CS_OUTLINE | (3 * n))))
      return false;
    for (int i = 0; i < n; ++i) {
      const ZoneEdge *edge = rec<ZoneEdge>(edges, outline[i]);
      if (!out.put(payload(scaled(edge->x_from))) || !out.put(payload(scaled(edge->x_to))) ||
          !out.put(payload(scaled(edge->y))))
        return false;
    }
    if (!out.put(CS_SKEW) || !out.put(payload(zone.skew)) || !out.put(CS_ZONE_CONTENT)) return false;
    if (zone.vertical == 1 && !out.extra(CS_VERTICAL)) return false;
    if (zone.kind == ZONE_TABLE) return write_table(zone);
    return write_lines(zone.first_line, CS_LINE_END) >= 0;
  }

  bool write_zones(int first) {
    int steps = limit_of(zones);
    for (int zone = first; zone != -1;) {
      if (steps-- <= 0 || !usable(zones, zone) || rec<ZoneRecord>(zones, zone)->attribute < 0) return false;
      const int next = rec<ZoneRecord>(zones, zone)->next_zone;
      if (!write_zone(zone)) return false;
      zone = next;
    }
    return true;
  }

  bool all_reached() const {
    return z == count_of(zones) && e == count_of(edges) && c == count_of(cells) && l == count_of(lines) &&
           w == count_of(words) && k == count_of(chars);
  }

  // The words the prediction counted for the records not reached (note 5).
  int64_t unreached_words() const {
    return 11LL * (count_of(zones) - z) + 3LL * (count_of(edges) - e) + 7LL * (count_of(cells) - c) +
           (count_of(words) - w) + (count_of(chars) - k);
  }
};

}  // namespace

extern "C" int result_tables_build(const MemCallbacks *ops, int scale, int first_zone, RecordPool *zones,
                                   RecordPool *edges, RecordPool *cells, RecordPool *lines, RecordPool *words,
                                   RecordPool *characters, MemBlock *block) {
  if (ops == nullptr || block == nullptr || zones == nullptr || edges == nullptr || scale < 1) return -1;
  *block = nullptr;
  const int64_t predicted = 11LL * count_of(zones) + 3LL * count_of(edges) + 7LL * count_of(cells) +
                            count_of(words) + count_of(characters);
  Builder b{ops, scale, zones, edges, cells, lines, words, characters, StreamWriter(ops, block)};
  if (!b.out.open(predicted)) return -1;
  if (!b.write_zones(first_zone)) {
    b.out.discard();
    return -1;
  }
  b.out.unpredict(b.unreached_words());
  if (!b.out.close()) {
    b.out.discard();
    return -1;
  }
  return b.all_reached() ? 0 : 1;
}
