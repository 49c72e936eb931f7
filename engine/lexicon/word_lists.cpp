/*
 * word_lists.cpp: pair and trigram tables of the language data file and the context scores.
 *
 *   wordlist_load_section, wordlists_lock, wordlists_unlock, wordlists_free, trigram_hash,
 *   trigram_lookup, pair_rule, pair_table_score, triple_rule, trigram_score, word_ngram_score,
 *   cells_pair_plausible, cells_triple_plausible, line_vote_entry_pairs
 *
 * Notes
 *  1. Order of both tables: codes compared as bytes in memory order with each code low byte
 *     first (pairs: x lo, x hi, y lo, y hi; triples: the same over three codes).
 *  2. Bucket of a triple: h = (c3 + 256 c2 + c1) mod 65,536; h * h as a signed 32-bit value (it
 *     wraps above 46,340), divided by 2,048 toward zero; the low 10 bits.
 *  3. The word score divides the sum of its triple scores by the number of triples less one.
 *  4. The apostrophe opens a quotation, but before a letter it is far more often an elision or
 *     the English possessive: the pair (39, letter) scores 255 only for "'s" in English, where
 *     the rule for the apostrophe puts it, and is not taken as an opening mark before a letter.
 */
#include "engine/lexicon/word_lists.h"

#include <cstring>
#include <initializer_list>

#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/ytr_format.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/ustr.h"

namespace {

// Numbers in the section are stored high byte first; putting them together from bytes works at odd
// offsets and on hosts of either byte order.
uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Both binary searches compare through this function, so a table sorted in another order would
// hide entries. By the order of note 1, code 256 comes before 65, as its low byte 0 is the
// smaller.
int key_compare(const uint16_t *a, const uint16_t *b, int n) { return ytr_key_compare(a, b, n); }

// Codes from PP_CODES up have no folding here and pass through unchanged.
uint16_t fold(PpSession *s, unsigned c) { return c < PP_CODES ? pp_fold_code(s, static_cast<uint16_t>(c)) : static_cast<uint16_t>(c); }

// Unlocks only what is held, so a dictionary with just one of its two blocks locked is handled
// too. bucket_starts points into the block of bucket_sizes and has no unlock of its own. The
// handles stay, and wordlists_lock can lock the blocks again.
void release_tables(PpSession *s, WordDictionary &d) {
  PpModule *m = s->module;
  if (d.trigram_entries != nullptr) m->table.unlock(&d.trigram_entries_handle);
  if (d.bucket_sizes != nullptr) m->table.unlock(&d.trigram_arrays_handle);
  d.trigram_entries = nullptr;
  d.bucket_sizes = nullptr;
  d.bucket_starts = nullptr;
}

// Null for an index outside the used cells or the array, which the plausibility checks turn into a
// score of 0.
const LineCell *cell_at(const LineRecord *r, int i) {
  if (r == nullptr || i < 0 || i >= PP_LINE_CELLS || i >= r->cell_count) return nullptr;
  return &r->cells[i];
}

// The bound on n keeps the scan inside the cell when its text fills the array without a
// terminator; an empty or null cell gives 0.
unsigned last_code(const LineCell *c) {
  if (c == nullptr || c->text[0] == 0) return 0;
  int n = 0;
  while (n + 1 < PP_CELL_TEXT && c->text[n + 1] != 0) ++n;
  return c->text[n];
}

unsigned first_code(const LineCell *c) { return c != nullptr ? c->text[0] : 0; }

bool is_shape_cell(const LineCell *c) { return c != nullptr && c->entry != PP_NO_ENTRY; }

bool in_group_23(PpSession *s, unsigned c) { return (lexc_attr(s, c) & 0x23) != 0; }

}  // namespace

extern "C" {

// Reads one trigram section from the file's current position: a head of 5 bytes, the records, then
// the bucket sizes and bucket starts. It fills the slot numbered dictionary_count but does not
// raise that count. Returns 0, or -1 with nothing kept in the slot when the section is short,
// malformed or does not fit in memory.
int wordlist_load_section(PpSession *s, int file) {
  LexState *st = lex_state(s);
  if (st == nullptr || s->record == nullptr || s->module == nullptr) return -1;
  const int slot = s->record->dictionary_count;
  if (slot < 0 || slot >= LEX_SLOTS) return -1;
  PpModule *m = s->module;
  WordDictionary &d = st->slots[slot];
  uint8_t head[5];
  if (m->table.file_read(head, 5, file) != 5) return -1;
  // The cast makes counts from 32,768 up negative, so the test for e <= 0 refuses them along with
  // an empty table.
  const int e = static_cast<int16_t>(be16(head));
  const int record = head[2];
  const int buckets = be16(head + 3);
  // Records are always converted as 11 bytes and looked up in 1,024 buckets: other sizes are
  // refused rather than misread.
  if (e <= 0 || record != LEX_TRIGRAM_FILE_RECORD || buckets != LEX_TRIGRAM_BUCKETS) return -1;
  // Each block is asked for only when the one before it was obtained, so a failure anywhere leaves
  // raw null and ends in the shared cleanup below.
  auto *entries = static_cast<TrigramEntry *>(
      pp_block_new(m, &d.trigram_entries_handle, static_cast<size_t>(e) * sizeof(TrigramEntry)));
  auto *arrays = entries != nullptr
                     ? static_cast<uint16_t *>(pp_block_new(m, &d.trigram_arrays_handle, 4 * static_cast<size_t>(buckets)))
                     : nullptr;
  MemBlock temp = nullptr;
  // Two arrays of 16-bit values take 4 bytes a bucket: 2 records make 2 * 11 + 4 * 1,024 = 4,118
  // bytes.
  const size_t bytes = static_cast<size_t>(record) * e + 4 * static_cast<size_t>(buckets);
  auto *raw = arrays != nullptr ? static_cast<uint8_t *>(pp_block_new(m, &temp, bytes)) : nullptr;
  bool ok = raw != nullptr && m->table.file_read(raw, static_cast<long>(bytes), file) == static_cast<long>(bytes);
  if (raw != nullptr) {
    // Converted field by field, because the file's records are packed and high byte first: bytes 0
    // to 5 hold the codes, 6 the score, 7 to 10 the mask.
    for (int i = 0; i < e; ++i) {
      const uint8_t *p = raw + LEX_TRIGRAM_FILE_RECORD * i;
      entries[i].code[0] = be16(p);
      entries[i].code[1] = be16(p + 2);
      entries[i].code[2] = be16(p + 4);
      entries[i].score = p[6];
      entries[i].mask = static_cast<uint32_t>(p[7]) << 24 | static_cast<uint32_t>(p[8]) << 16 |
                        static_cast<uint32_t>(p[9]) << 8 | p[10];
    }
    const uint8_t *q = raw + LEX_TRIGRAM_FILE_RECORD * static_cast<size_t>(e);
    // The sizes come first and the starts behind them in one block; wordlists_lock derives
    // bucket_starts from this layout.
    for (int i = 0; i < 2 * buckets; ++i) arrays[i] = be16(q + 2 * i);
    // trigram_lookup indexes the entries without a bound of its own and relies on this check. With
    // 100 entries, a bucket starting at 98 with size 3 reaches 101 and the section is refused. The
    // sum is made as int, so that two large 16-bit values cannot wrap.
    for (int b = 0; b < buckets && ok; ++b)
      if (static_cast<int>(arrays[buckets + b]) + arrays[b] > e) ok = false;
  }
  // The raw copy goes on success and failure alike; the converted blocks stay only on success.
  pp_block_release(m, &temp);
  if (!ok) {
    pp_block_release(m, &d.trigram_entries_handle);
    pp_block_release(m, &d.trigram_arrays_handle);
    // A count of 0 keeps the slot out of locking, unlocking and lookup.
    d.trigram_count = 0;
    return -1;
  }
  d.trigram_count = e;
  d.trigram_buckets = static_cast<uint16_t>(buckets);
  // Between loads and lookups only the handles are kept; usable pointers come from wordlists_lock.
  m->table.unlock(&d.trigram_entries_handle);
  m->table.unlock(&d.trigram_arrays_handle);
  d.trigram_entries = nullptr;
  d.bucket_sizes = nullptr;
  d.bucket_starts = nullptr;
  return 0;
}

void wordlists_lock(PpSession *s) {
  LexState *st = lex_state(s);
  if (st == nullptr || s->record == nullptr) return;
  s->record->flags &= ~PPF_TRIGRAMS_LOCKED;
  if (st->trigrams_locked) return;
  for (WordDictionary &d : st->slots) {
    // Slots without a trigram table hold no blocks to lock.
    if (d.trigram_count <= 0) continue;
    d.trigram_entries = static_cast<TrigramEntry *>(s->module->table.lock(&d.trigram_entries_handle));
    d.bucket_sizes = static_cast<uint16_t *>(s->module->table.lock(&d.trigram_arrays_handle));
    d.bucket_starts = d.bucket_sizes != nullptr ? d.bucket_sizes + d.trigram_buckets : nullptr;
    // One fully locked dictionary is enough for the flag. Another may still have null pointers,
    // which is why trigram_lookup tests them again for the current dictionary.
    if (d.trigram_entries != nullptr && d.bucket_sizes != nullptr) s->record->flags |= PPF_TRIGRAMS_LOCKED;
    // Set even when a lock above gave null, so that wordlists_unlock still releases whichever
    // block was obtained.
    st->trigrams_locked = 1;
  }
}

void wordlists_unlock(PpSession *s) {
  LexState *st = lex_state(s);
  if (st == nullptr || s->record == nullptr) return;
  // Without a preceding lock there is nothing to release, and only the flag and the mark are
  // cleared.
  if (st->trigrams_locked)
    for (WordDictionary &d : st->slots)
      if (d.trigram_count > 0) release_tables(s, d);
  st->trigrams_locked = 0;
  s->record->flags &= ~PPF_TRIGRAMS_LOCKED;
}

void wordlists_free(PpSession *s) {
  LexState *st = lex_state(s);
  if (st == nullptr) return;
  // The pointers have to be dropped before the blocks behind them are freed.
  wordlists_unlock(s);
  for (WordDictionary &d : st->slots) {
    if (d.trigram_entries_handle != nullptr) s->module->table.free(&d.trigram_entries_handle);
    if (d.trigram_arrays_handle != nullptr) s->module->table.free(&d.trigram_arrays_handle);
    d.trigram_entries_handle = nullptr;
    d.trigram_arrays_handle = nullptr;
    d.trigram_count = 0;
  }
}

// The result, 0 to 1,023, indexes both bucket arrays, so the file has to be built with the same
// function. For (t, h, e) note 2 gives h = 101 + 256 * 104 + 116 = 26,841 and bucket 544.
int trigram_hash(unsigned c1, unsigned c2, unsigned c3) { return ytr_trigram_hash(c1, c2, c3); }

// Searches the current dictionary only. The key must already be folded, as trigram_score does. The
// entry returned lies in a locked block and is valid until wordlists_unlock.
const TrigramEntry *trigram_lookup(PpSession *s, const uint16_t key[3]) {
  const WordDictionary *d = lex_current(s);
  if (d == nullptr || key == nullptr || d->trigram_count <= 0 || d->trigram_entries == nullptr ||
      d->bucket_sizes == nullptr)
    return nullptr;
  const int b = trigram_hash(key[0], key[1], key[2]);
  int lo = d->bucket_starts[b];
  // A bucket starting at 40 with size 3 is searched from 40 to 42; an empty one gives hi = lo - 1
  // and skips the loop.
  int hi = lo + d->bucket_sizes[b] - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = key_compare(d->trigram_entries[mid].code, key, 3);
    if (c == 0) return &d->trigram_entries[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// Scores a pair from its codes alone; 0 means that no rule applies and the caller may turn to the
// table. Without a session record the language is -1, which switches off the English rule.
int pair_rule(PpSession *s, unsigned x, unsigned y) {
  const int language = s != nullptr && s->record != nullptr ? s->record->language : -1;
  if (x == 47 || y == 47) return 255;
  // An apostrophe before a letter is decided below by the language (note 4).
  if (x != 39 && lexc_is_opening_mark(x) && lexc_is_letter(s, y)) return 255;
  if (lexc_is_digit(s, x) && lexc_is_currency(x)) return 255;
  switch (x) {
    case 39:
      if (y == 39) return 255;
      // Lowering y lets 'S score like 's.
      return (language == 1 || language == 6) && lexc_lower(s, y) == 115 ? 255 : 0;
    case 40: case 60: case 91: case 161: case 171: case 191:
      return lexc_is_letter(s, y) ? 255 : 0;
    case 44:
      return y == 44 ? 255 : 0;
    case 46:
      return y == 46 ? 128 : 0;
    default:
      break;
  }
  // A letter followed by a closing mark, a stop, a comma or a hyphen is ordinary text and needs no
  // table entry.
  if (lexc_is_letter(s, x)) {
    switch (y) {
      case 34: case 39: case 41: case 44: case 45: case 46: case 47: case 62: case 93: case 125: case 187:
        return 255;
      default:
        break;
    }
  }
  return 0;
}

// The rules come before the table. misses rises only when the table was searched in vain; with no
// table loaded the result is also 0 but misses keeps its value, so callers that need a real hit
// test both.
int pair_table_score(PpSession *s, const uint16_t pair[2], int *misses) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr || pair == nullptr || (r->flags & PPF_PAIR_TABLE) == 0 || r->pairs == nullptr) return 0;
  const int rule = pair_rule(s, pair[0], pair[1]);
  if (rule != 0) return rule;
  // The table is searched with folded codes, while the rules above saw the codes as written.
  const uint16_t key[2] = {fold(s, pair[0]), fold(s, pair[1])};
  const auto *table = static_cast<const PairEntry *>(r->pairs);
  int lo = 0, hi = static_cast<int>(r->pair_count) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const uint16_t k[2] = {table[mid].first, table[mid].second};
    const int c = key_compare(k, key, 2);
    if (c == 0) {
      const int v = table[mid].value1 + table[mid].value2;
      // A pair listed with 0 + 0 scores 1, which keeps 0 for pairs that were not found.
      return v > 0 ? v : 1;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  if (misses != nullptr) ++*misses;
  return 0;
}

// The order matters: three full stops or three commas must be met before the test for triples
// without a letter, which would score them 1. A result of 0 sends trigram_score on to its other
// tests and the table.
int triple_rule(PpSession *s, unsigned x, unsigned y, unsigned z) {
  const int language = s != nullptr && s->record != nullptr ? s->record->language : -1;
  const bool english = language == 1 || language == 6;
  if (x == 73 && y == 39 && z == 109 && english) return 64;
  if (x == 46 && y == 46 && z == 46) return 255;
  if (x == 44 && y == 44 && z == 44) return 128;
  if (x == 47 || y == 47 || z == 47) return 1;
  if (lexc_is_digit(s, x) && lexc_is_digit(s, y) && (lexc_is_digit(s, z) || lexc_is_currency(z))) return 255;
  // The opening mark adds nothing itself, so the two letters behind it are scored as a pair: "(th"
  // takes the score of (t, h).
  if (!lexc_is_alnum(s, x) && lexc_is_opening_mark(x) && lexc_is_letter(s, y) && lexc_is_letter(s, z)) {
    int misses = 0;
    const uint16_t pair[2] = {static_cast<uint16_t>(y), static_cast<uint16_t>(z)};
    const int score = pair_table_score(s, pair, &misses);
    return misses == 0 ? score : 0;
  }
  // Triples such as "12," have no letter, and no table entry is asked of them.
  if (!lexc_is_letter(s, x) && !lexc_is_letter(s, y) && !lexc_is_letter(s, z)) return 1;
  if (y == 39) {
    if (!lexc_is_letter(s, x)) return 0;
    return english && lexc_lower(s, z) == 115 ? 64 : 0;
  }
  return 0;
}

// Scores the triple at p, whose text must end in 0. last is 1 for the final triple of a word,
// where closing punctuation makes the first two codes count as a pair. Returns 0 for no evidence
// and counts a failed search in misses.
int trigram_score(PpSession *s, const uint16_t *p, int *misses, int last) {
  const WordDictionary *d = lex_current(s);
  if (p == nullptr || d == nullptr || d->trigram_count <= 0 || s->record == nullptr ||
      (s->record->flags & PPF_TRIGRAMS_LOCKED) == 0)
    return 0;
  // Nothing behind a terminator is read: once a code is 0, those after it are taken as 0, so "es"
  // becomes (e, s, 0).
  const unsigned x = p[0], y = x != 0 ? p[1] : 0, z = y != 0 ? p[2] : 0;
  if (x != 0 && y != 0 && last == 1) {
    // The last non-zero of the codes at p + 2 .. p + 4, never reading past the terminator.
    unsigned tail = 0;
    for (int i = 2; i <= 4 && p[i] != 0; ++i) tail = p[i];
    if (tail != 0 && lexc_is_closing_punct(s, tail)) {
      const uint16_t pair[2] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
      return pair_table_score(s, pair, misses);
    }
  }
  const int rule = triple_rule(s, x, y, z);
  if (rule != 0) return rule;
  if (lexc_is_letter(s, x) && lexc_is_letter(s, y) && last == 1 &&
      (z == 39 || z == 41 || z == 44 || z == 45 || z == 46 || z == 93 || z == 125)) {
    const uint16_t pair[2] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    return pair_table_score(s, pair, misses);
  }
  const uint16_t key[3] = {fold(s, x), fold(s, y), fold(s, z)};
  const TrigramEntry *e = trigram_lookup(s, key);
  // As with pairs, an entry with score 0 counts as 1 to tell it from a missing one.
  if (e != nullptr) return e->score > 0 ? e->score : 1;
  bool letter = false, digit = false;
  for (unsigned c : {x, y, z}) {
    letter = letter || lexc_is_letter(s, c);
    digit = digit || lexc_is_digit(s, c);
  }
  if (misses != nullptr) {
    // Letters and digits in one unknown triple set -1, and later misses leave that mark alone.
    if (letter && digit) *misses = -1;
    else if (*misses >= 0) ++*misses;
  }
  return 0;
}

// Slides a window of three codes over line_text and averages the scores as in note 3. A single
// code scores 1 and an empty text 0.
int word_ngram_score(PpSession *s, LineRecord *rec) {
  const WordDictionary *d = lex_current(s);
  if (rec == nullptr || d == nullptr || d->trigram_count <= 0) return 0;
  const uint16_t *t = rec->line_text;
  const int n = ustr_len(t);
  if (n == 1) return 1;
  // count is the index of the last triple, hence the number of triples less one. Five codes give
  // count 2 and triples at 0, 1 and 2; two codes give count 0 and one triple padded with a zero.
  const int count = n > 2 ? n - 3 : n - 2;
  if (count < 0) return 0;
  int misses = 0;
  int sum = 0;
  for (int i = 0; i <= count; ++i) {
    if (lexc_is_closing_mark(t[i]) && lexc_is_letter(s, t[i + 1])) return 0;
    sum += trigram_score(s, t + i, &misses, i == count ? 1 : 0);
    if (misses == -1) return 0;
  }
  // Integer division: triple scores 90, 1 and 20 give 111 / 2 = 55. A single triple is returned
  // undivided, which also avoids dividing by 0.
  return count > 0 ? sum / count : sum;
}

// Judges the seam between two cells by the last code of a and the first of b. The result is a
// rule's score or 0 or 1, so callers should test for nonzero and not compare sizes.
int cells_pair_plausible(PpSession *s, LineRecord *rec, int a, int b) {
  const LineCell *ca = cell_at(rec, a), *cb = cell_at(rec, b);
  if (ca == nullptr || cb == nullptr) return 0;
  const unsigned x = last_code(ca), y = first_code(cb);
  const int rule = pair_rule(s, x, y);
  if (rule != 0) return rule;
  if (lexc_is_letter(s, x) && lexc_is_letter(s, y)) {
    int misses = 0;
    const uint16_t pair[2] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    // An absent pair table gives 0 without a miss, so the score is tested as well as the count.
    return pair_table_score(s, pair, &misses) != 0 && misses == 0 ? 1 : 0;
  }
  if (lexc_is_digit(s, x) && lexc_is_digit(s, y)) return 1;
  if (lexc_is_digit(s, x) && lexc_is_currency(y)) return 1;
  if ((lexc_attr(s, x) & LEXC_PUNCT) != 0 && (lexc_attr(s, y) & LEXC_PUNCT) != 0) return 1;
  // Only this last test looks at the cell before a, and it fails when a is the first cell or that
  // cell has no entry.
  const LineCell *prev = a > 0 ? cell_at(rec, a - 1) : nullptr;
  if (!is_shape_cell(prev)) return 0;
  const unsigned z = last_code(prev);
  return in_group_23(s, x) && in_group_23(s, y) && in_group_23(s, z) ? 1 : 0;
}

int cells_triple_plausible(PpSession *s, LineRecord *rec, int a, int b, int c) {
  const LineCell *ca = cell_at(rec, a), *cb = cell_at(rec, b), *cc = cell_at(rec, c);
  if (ca == nullptr || cb == nullptr || cc == nullptr || s == nullptr || s->record == nullptr) return 0;
  const unsigned x = last_code(ca), y1 = first_code(cb), y2 = last_code(cb), z = first_code(cc);
  // Here z only has to be a letter and does not enter the key: the cells "t", "he", "r" are looked
  // up as (t, h, e).
  if (lexc_is_letter(s, x) && lexc_is_letter(s, y1) && lexc_is_letter(s, y2) && lexc_is_letter(s, z) &&
      (s->record->flags & PPF_TRIGRAMS_LOCKED) != 0) {
    const bool one = cb->text[0] != 0 && cb->text[1] == 0;
    const uint16_t key[4] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y1),
                             static_cast<uint16_t>(one ? x : y2), 0};
    int misses = 0;
    return trigram_score(s, key, &misses, 0) != 0 && misses == 0 ? 1 : 0;
  }
  const int a2 = lexc_attr(s, y1), b2 = lexc_attr(s, y2);
  if (lexc_is_digit(s, x) && lexc_is_digit(s, z) && (a2 & 0x21) != 0 && (b2 & 0x21) != 0) return 1;
  return 0;
}

// Gives the selected candidate of the marked entry a vote of 1 for each plausible seam with its
// neighbours, up to three for a cell. An entry that fills several cells can collect votes at each
// of them.
void line_vote_entry_pairs(PpSession *s, LineRecord *rec) {
  if (s == nullptr || rec == nullptr || rec->marked_entry == 0) return;
  // marked_entry is stored one higher than the entry's index, so that 0 can mean none: 5 marks
  // entry 4.
  const int marked = rec->marked_entry - 1;
  const int n = rec->cell_count < PP_LINE_CELLS ? rec->cell_count : PP_LINE_CELLS;
  for (int i = 0; i + 1 < n; ++i) {
    if (rec->cells[i].entry != marked) continue;
    const bool has_prev = i > 0 && is_shape_cell(&rec->cells[i - 1]);
    const bool has_next = is_shape_cell(&rec->cells[i + 1]);
    CandidateList *l = cand_get(marked);
    if (l == nullptr) continue;
    const int selected = cand_selected(l);
    // The size of the score is not used: a rule's 255 and a table hit's 1 both add a single vote.
    if (has_prev && cells_pair_plausible(s, rec, i - 1, i) != 0) altrow_w0_op(s, l, FOP_ADD, selected, 1);
    if (has_next && cells_pair_plausible(s, rec, i, i + 1) != 0) altrow_w0_op(s, l, FOP_ADD, selected, 1);
    if (has_prev && has_next && cells_triple_plausible(s, rec, i - 1, i, i + 1) != 0)
      altrow_w0_op(s, l, FOP_ADD, selected, 1);
  }
}

}  // extern "C"
