/*
 * pp_lines.cpp: line records and cells, the word store and the word index.
 *
 *   pp_stream_lock, pp_stream_unlock, line_load_cells, line_read_boxes, line_word_extents,
 *   line_copy_texts, line_next_word, ustr_count_variant1, wordstore_prepare, wordstore_add,
 *   wordstore_flush_to, wordstore_clear, wordstore_release, wordindex_create, wordindex_alloc,
 *   wordindex_release, lines_free_words, entry_copy_tail, pp_line_table_free
 *
 * Notes
 *  1. A line's items are the characters and, after its first character, the style toggles
 *     0x8001, 0x800C and 0x800D, counted as the line table counted them; other tags are stepped
 *     over with their payload. The load stops at the line's item count or at the stream's end.
 *  2. Word store: records {length byte, tag byte, bytes} back to back in a growable buffer, with a
 *     companion array of 524 bytes per byte of capacity grown with it. A line entry's word buffer
 *     is {16-bit byte count of the records, the records}.
 */
#include "engine/postproc/pp_lines.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/cand.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/ustr.h"

namespace {

// Turns one line of the character stream into cells with boxes and texts, and gathers a line's
// words into its table entry. With the stream locked, the cells are loaded first, then their
// boxes, then the word extents, because each step reads what the one before left in the line
// record. Words take another path: they are added to a store shared by the session, flushed into
// the entry's own block, and the store is then cleared by a separate call. The largest entry a
// flush has seen sizes the word index. Blocks are held by handle and can move when resized, so
// addresses are fetched again afterwards.
PpSessionRecord *record_of(PpSession *s) { return s != nullptr ? s->record : nullptr; }

// Unlocks, resizes and relocks a block; answers the new address or NULL (the block stays as it
// was, locked).
void *regrow(PpModule *m, MemBlock *handle, size_t size) {
  // The block is resized while unlocked and may move, so on success the caller must replace the
  // address it held with the one answered here.
  m->table.unlock(handle);
  const size_t got = m->table.realloc(handle, size);
  void *address = m->table.lock(handle);
  // Success means that the service answered exactly the requested size; any other answer counts as
  // a failed resize.
  return got == size ? address : nullptr;
}

bool counted_toggle(uint16_t code) { return code == 0x8001 || code == 0x800C || code == 0x800D; }

// Frees the word buffers of the entries and, through their side slots, those of nested sub-lines.
// The side table must still be present, or the words of sub-lines are not reached. Only words are
// freed; the entry lists themselves stay.
void free_entry_words(PpSession *s, LineEntry *entries, int n, int depth) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entries == nullptr) return;
  PpModule *m = s->module;
  for (int i = 0; i < n; ++i) {
    LineEntry &e = entries[i];
    if (e.items == 0) continue;
    if (e.word_count > 0 && e.words != nullptr) {
      m->table.free(&e.words);
      e.words = nullptr;
    }
    e.word_count = 0;
    // Slot numbers start at 1, with 0 for no sub-line, hence the minus one on the index.
    if (e.sub_slot >= 1 && e.sub_slot <= PP_SIDE_SLOTS && r->side != nullptr) {
      SideSlot &slot = r->side[e.sub_slot - 1];
      // A sub-line list never names itself again below a few levels: the walk is bounded.
      if (slot.count > 0 && slot.entries != nullptr && depth < PP_SIDE_SLOTS) {
        auto *sub = static_cast<LineEntry *>(m->table.lock(&slot.entries));
        if (sub != nullptr) {
          free_entry_words(s, sub, slot.count, depth + 1);
          m->table.unlock(&slot.entries);
        }
      }
      // With the link cleared, a second pass over the same entries does not descend into the slot
      // again.
      e.sub_slot = 0;
    }
  }
}

}  // namespace

extern "C" {

// Locks are not nested: a second call finds the address already set and takes no new lock, so a
// single pp_stream_unlock ends the access however often this was called.
int pp_stream_lock(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->input_stream == nullptr || *r->input_stream == nullptr) return -1;
  if (r->input == nullptr) r->input = static_cast<uint16_t *>(s->module->table.lock(r->input_stream));
  return r->input != nullptr ? 0 : -1;
}

void pp_stream_unlock(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->input == nullptr) return;
  s->module->table.unlock(r->input_stream);
  // The null address is what marks the stream as unlocked, both for the next pp_stream_lock and
  // for line_load_cells, which then loads no cells.
  r->input = nullptr;
}

// Counts the codes in the list's selected alternative whose variant group is active and of kind 1.
// The active bit is the one pp_allowed_rebuild sets, so the result depends on the page's allowed
// codes.
int ustr_count_variant1(PpSession *s, CandidateList *l) {
  const PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->variant_index == nullptr || r->block3 == nullptr || l == nullptr) return 0;
  int n = 0;
  for (const uint16_t *t = cand_alt_string_quiet(s, l, l->selected); *t != 0; ++t) {
    // Codes from PP_CODES up have no entry in the variant index and must be skipped before the
    // lookup.
    if (*t >= PP_CODES) continue;
    const uint32_t v = r->variant_index[*t];
    if (v == 0 || v >= r->block3_words) continue;
    const uint16_t head = r->block3[v];
    if ((head & 0x8000) != 0 && (head & 0x0F) == 1) ++n;
  }
  return n;
}

// Fills the record from the locked stream and answers the number of cells. An entry without items,
// or a stream that is not locked, gives 0 cells and clears the marked flag.
int line_load_cells(PpSession *s, LineEntry *entry, LineRecord *rec) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return -1;
  rec->cell_count = 0;
  int marks = 0;
  if (r->input != nullptr && entry->items > 0) {
    // Word 0 of the stream is its length, and both the end and the line's start are counted from
    // word 2.
    const uint16_t *end = r->input + 2 + r->input[0];
    const uint16_t *p = r->input + 2 + entry->start;
    const PpServices *svc = pp_services();
    int counted = 0;
    while (p < end && counted < entry->items && rec->cell_count < PP_LINE_CELLS) {
      const uint16_t code = pp_stream_step(&p, 1, 0, nullptr);
      if (code >= 0x8000) {
        // Toggles use up the item count but make no cell: for a character, 0x8001 and another
        // character, the count reaches 3 while two cells are filled. Leaving them out would let
        // the load run on into the next line.
        if (counted > 0 && counted_toggle(code)) ++counted;
        continue;
      }
      ++counted;
      LineCell &cell = rec->cells[rec->cell_count++];
      std::memset(static_cast<void *>(&cell), 0, sizeof cell);
      cell.code = code;
      const int shape = svc->char_shape(r->result_tables, code);
      // A code without a shape still gets a cell, marked PP_NO_ENTRY; line_next_word takes such
      // cells as the gaps between words.
      cell.entry = static_cast<uint16_t>(shape < 0 ? static_cast<int>(PP_NO_ENTRY) : shape);
      CandidateList *l = shape < 0 ? nullptr : cand_get(shape);
      if (l == nullptr) continue;
      if (altrow_b100(s, l, 10) != 0 || cand_has_o_and_a(s, l) != 0) {
        entry->style_flags |= LINE_STYLE_CLASS10;
        ++marks;
      }
      // A character is marked when its shortlist offers a real choice, or when its selected text
      // holds an active kind 1 variant.
      if (cand_shortlist_len(l) > 1 || ustr_count_variant1(s, l) > 0) {
        entry->style_flags |= LINE_STYLE_MARKED;
        ++marks;
      }
    }
  }
  // The marked flag is set afresh on each load, and a class 10 hit also counts towards it. The
  // class 10 flag is only ever added here, so it survives a reload.
  if (marks > 0) entry->style_flags |= LINE_STYLE_MARKED;
  else entry->style_flags &= ~static_cast<uint32_t>(LINE_STYLE_MARKED);
  return rec->cell_count;
}

// Needs the cells from line_load_cells. When no box is found, the cell keeps the zero box it was
// loaded with.
int line_read_boxes(PpSession *s, LineRecord *rec) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || rec == nullptr) return -1;
  const PpServices *svc = pp_services();
  const int n = std::clamp<int>(rec->cell_count, 0, PP_LINE_CELLS);
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    if (cell.entry == PP_NO_ENTRY) continue;
    int16_t box[4] = {0, 0, 0, 0};
    if (svc->char_box(r->result_tables, cell.code, box) >= 0) std::memcpy(cell.box, box, sizeof box);
    // This is still the top in box coordinates; line_word_extents later makes it relative to the
    // word.
    cell.top_relative = cell.box[1];
    cell.cell_height = static_cast<int16_t>(cell.box[3] - cell.box[1]);
    cell.shape_height = static_cast<uint16_t>(cand_height(cand_get(cell.entry)));
  }
  return 0;
}

// Finds the end of the word that begins at word_start, with word_end one past its last cell. The
// caller moves on by setting word_start to word_end + 1, which steps over the gap. Two gaps in a
// row give an empty word, still answered with 1; 0 means the line is used up.
int line_next_word(LineRecord *rec) {
  if (rec == nullptr || rec->word_start < 0 || rec->word_start >= rec->cell_count) return 0;
  const int n = std::min<int>(rec->cell_count, PP_LINE_CELLS);
  int i = rec->word_start;
  while (i < n && rec->cells[i].entry != PP_NO_ENTRY) ++i;
  rec->word_end = i;
  return 1;
}

// Gives every cell of a word the distance from the word's top to its lowest bottom. It relies on
// top_relative being relative to the word already.
void line_word_heights(LineRecord *rec) {
  for (rec->word_start = 0; line_next_word(rec); rec->word_start = rec->word_end + 1) {
    int h = 0;
    for (int i = rec->word_start; i < rec->word_end; ++i)
      h = std::max(h, rec->cells[i].top_relative + rec->cells[i].cell_height);
    for (int i = rec->word_start; i < rec->word_end; ++i) rec->cells[i].word_height = static_cast<int16_t>(h);
  }
  rec->word_start = 0;
}

// Run it once after each line_read_boxes, since a second run would subtract the word's top again.
// For two cells with tops 10 and 14 and bottoms 30 and 28, word_top is 10, the relative tops are 0
// and 4, and the word height is max(0 + 20, 4 + 14) = 20.
int line_word_extents(LineRecord *rec) {
  if (rec == nullptr) return -1;
  const int n = std::clamp<int>(rec->cell_count, 0, PP_LINE_CELLS);
  // The word's smallest box top in every cell of the word.
  for (rec->word_start = 0; line_next_word(rec); rec->word_start = rec->word_end + 1) {
    if (rec->word_end == rec->word_start) continue;
    int16_t m = rec->cells[rec->word_start].box[1];
    for (int i = rec->word_start; i < rec->word_end; ++i) m = std::min(m, rec->cells[i].box[1]);
    for (int i = rec->word_start; i < rec->word_end; ++i) rec->cells[i].word_top = m;
  }
  for (int i = 0; i < n; ++i)
    if (rec->cells[i].entry != PP_NO_ENTRY)
      rec->cells[i].top_relative = static_cast<int16_t>(rec->cells[i].top_relative - rec->cells[i].word_top);
  line_word_heights(rec);
  return 0;
}

// Copies at most PP_CELL_TEXT units of each candidate's text into its cell; gap cells are left as
// they are.
int line_copy_texts(PpSession *s, LineRecord *rec) {
  if (rec == nullptr) return -1;
  const int n = std::clamp<int>(rec->cell_count, 0, PP_LINE_CELLS);
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    if (cell.entry == PP_NO_ENTRY) continue;
    const uint16_t *t = cand_text(s, cand_get(cell.entry));
    if (t != nullptr) ustr_copy_max(cell.text, t, PP_CELL_TEXT);
  }
  return 0;
}

// Starts a new store and also resets the largest word count, so a word index sized afterwards
// reflects only the flushes made since this call.
int wordstore_prepare(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  wordstore_release(s);
  r->largest_entry_words = 0;
  r->store_capacity = PP_STORE_STEP;
  r->store = static_cast<uint8_t *>(pp_block_new(s->module, &r->store_handle, PP_STORE_STEP));
  r->companion = static_cast<uint8_t *>(
      pp_block_new(s->module, &r->companion_handle, static_cast<size_t>(PP_STORE_STEP) * PP_COMPANION_PER_BYTE));
  if (r->store == nullptr || r->companion == nullptr) {
    // One of the two blocks may have been made, so both are released.
    wordstore_release(s);
    return -1;
  }
  r->store_length = 0;
  r->store_words = 0;
  return 0;
}

// Appends one record. The length must fit its single byte, so 0 to 255 is accepted, and an empty
// word takes just the two header bytes. A store that holds too many words answers -2, apart from
// the -1 of other failures.
int wordstore_add(PpSession *s, const uint8_t *bytes, int length, int tag) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->store == nullptr || r->companion == nullptr) return -1;
  if (r->store_words > PP_WORDS_PER_LINE) return -2;
  if (length < 0 || length > 255 || (length > 0 && bytes == nullptr)) return -1;
  // A record takes length + 2 bytes and may end exactly at the capacity: with 1,000 bytes of
  // capacity and 990 in use, a length of 8 gives 999 and fits, while 9 gives 1,000 and makes the
  // store grow.
  if (r->store_length + static_cast<uint32_t>(length) + 1 >= r->store_capacity) {
    const uint32_t capacity = r->store_capacity + PP_STORE_STEP;
    auto *store = static_cast<uint8_t *>(regrow(s->module, &r->store_handle, capacity));
    if (store == nullptr) return -1;
    r->store = store;
    auto *companion = static_cast<uint8_t *>(
        regrow(s->module, &r->companion_handle, static_cast<size_t>(capacity) * PP_COMPANION_PER_BYTE));
    if (companion == nullptr) return -1;
    r->companion = companion;
    // The capacity changes only after both blocks have grown. If the companion fails, the old
    // value still holds for both.
    r->store_capacity = capacity;
  }
  uint8_t *at = r->store + r->store_length;
  at[0] = static_cast<uint8_t>(length);
  at[1] = static_cast<uint8_t>(tag);
  if (length > 0) std::memcpy(at + 2, bytes, static_cast<size_t>(length));
  r->store_length += static_cast<uint32_t>(length) + 2;
  ++r->store_words;
  return 0;
}

// Appends the store's records to the entry's buffer and answers how many words were added. The
// store is left as it is, so without a wordstore_clear the next flush would add the same words
// again.
int wordstore_flush_to(PpSession *s, LineEntry *entry) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr) return -1;
  if (r->store_words == 0) return 0;
  PpModule *m = s->module;
  uint8_t *buffer = nullptr;
  uint32_t used = 0;
  if (entry->words == nullptr) {
    const size_t size = r->store_length + 2;
    if (m->table.alloc(&entry->words, size) != size || (buffer = static_cast<uint8_t *>(m->table.lock(&entry->words))) == nullptr) {
      if (entry->words != nullptr) m->table.free(&entry->words);
      entry->words = nullptr;
      entry->word_count = 0;
      return -1;
    }
  } else {
    buffer = static_cast<uint8_t *>(m->table.lock(&entry->words));
    if (buffer != nullptr) {
      std::memcpy(&used, buffer, 2);
      used &= 0xFFFF;
    }
    // The byte count at the head of the buffer has 16 bits, so an append that would pass 65,535 is
    // refused: 65,000 bytes in use plus 600 new ones answers -1.
    const size_t size = 2 + used + r->store_length;
    if (buffer == nullptr || size - 2 > 0xFFFF || (buffer = static_cast<uint8_t *>(regrow(m, &entry->words, size))) == nullptr) {
      if (entry->words != nullptr) m->table.unlock(&entry->words);
      entry->word_count = 0;
      return -1;
    }
  }
  std::memcpy(buffer + 2 + used, r->store, r->store_length);
  const uint16_t total = static_cast<uint16_t>(used + r->store_length);
  // The count is kept in the machine's own byte order, unlike the big-endian words of the decision
  // data, and must be read back the same way.
  std::memcpy(buffer, &total, 2);
  m->table.unlock(&entry->words);
  entry->word_count = static_cast<uint16_t>(std::min<uint32_t>(entry->word_count + r->store_words, 0xFFFF));
  // wordindex_create and wordindex_alloc take their size from this maximum.
  r->largest_entry_words = std::max<uint32_t>(r->largest_entry_words, entry->word_count);
  return static_cast<int>(r->store_words);
}

// Empties the store but keeps its blocks and capacity for the next entry.
void wordstore_clear(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return;
  r->store_length = 0;
  r->store_words = 0;
}

void wordstore_release(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return;
  pp_block_release(s->module, &r->store_handle);
  pp_block_release(s->module, &r->companion_handle);
  r->store = nullptr;
  r->companion = nullptr;
  r->store_capacity = r->store_length = r->store_words = 0;
}

// Makes a fresh index with one entry for each word of the largest line entry. When no words were
// flushed it answers 0 and leaves things untouched, so success does not promise an index.
int wordindex_create(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  if (r->largest_entry_words == 0) return 0;
  wordindex_release(s);
  r->word_index = static_cast<uint8_t *>(
      pp_block_new(s->module, &r->word_index_handle, static_cast<size_t>(r->largest_entry_words) * PP_WORD_INDEX_ENTRY));
  if (r->word_index == nullptr) return -1;
  r->word_index_count = r->largest_entry_words;
  return 0;
}

// Unlike wordindex_create, this keeps an existing index and only ever grows it; with no words at
// all it still makes room for one entry.
int wordindex_alloc(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  const size_t size = static_cast<size_t>(std::max<uint32_t>(r->largest_entry_words, 1)) * PP_WORD_INDEX_ENTRY;
  if (r->word_index == nullptr) {
    r->word_index = static_cast<uint8_t *>(pp_block_new(s->module, &r->word_index_handle, size));
    if (r->word_index == nullptr) return -1;
  } else if (r->word_index_count < r->largest_entry_words) {
    auto *index = static_cast<uint8_t *>(regrow(s->module, &r->word_index_handle, size));
    if (index == nullptr) return -1;
    r->word_index = index;
  }
  r->word_index_count = std::max(r->word_index_count, r->largest_entry_words);
  return 0;
}

void wordindex_release(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return;
  pp_block_release(s->module, &r->word_index_handle);
  r->word_index = nullptr;
  r->word_index_count = 0;
}

void lines_free_words(PpSession *s, LineEntry *entries, int n) { free_entry_words(s, entries, n, 0); }

// Replaces all of the entry's words with one record: the bytes from start onwards of the record at
// byte offset position, under the same tag. Answers 1 when replaced, 0 when start is at or past
// the record's end and nothing changes, and -1 on failure.
int entry_copy_tail(PpSession *s, LineEntry *entry, int start, int position) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr || entry->words == nullptr || start < 0 || position < 0) return -1;
  PpModule *m = s->module;
  auto *buffer = static_cast<uint8_t *>(m->table.lock(&entry->words));
  if (buffer == nullptr) return -1;
  uint16_t used = 0;
  std::memcpy(&used, buffer, 2);
  // The record at the position must lie inside the buffer's records.
  if (position + 2 > used || position + 2 + buffer[2 + position] > used) {
    m->table.unlock(&entry->words);
    return -1;
  }
  const int length = buffer[2 + position], tag = buffer[3 + position];
  if (start >= length) {
    m->table.unlock(&entry->words);
    return 0;
  }
  const int tail = length - start;
  MemBlock handle = nullptr;
  // The four extra bytes are the 16-bit count and the record's header. For a record of 5 bytes and
  // start 2, the tail is 3, the count 5 and the block 7 bytes.
  auto *out = static_cast<uint8_t *>(pp_block_new(m, &handle, static_cast<size_t>(tail) + 4));
  if (out == nullptr) {
    m->table.unlock(&entry->words);
    return -1;
  }
  const uint16_t bytes = static_cast<uint16_t>(tail + 2);
  std::memcpy(out, &bytes, 2);
  out[2] = static_cast<uint8_t>(tail);
  out[3] = static_cast<uint8_t>(tag);
  std::memcpy(out + 4, buffer + 4 + position + start, static_cast<size_t>(tail));
  m->table.unlock(&entry->words);
  // The old block can go only now, after the tail has been copied out of it.
  m->table.free(&entry->words);
  m->table.unlock(&handle);
  entry->words = handle;
  entry->word_count = 1;
  return 1;
}

// Frees the chain of line blocks, then the line table with its words. Call it while the side table
// still exists, so that the words of sub-lines are found.
void pp_line_table_free(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return;
  PpModule *m = s->module;
  MemBlock handle = r->first_block_handle;
  for (int guard = 0; handle != nullptr && guard < 0x10000; ++guard) {
    auto *block = static_cast<LineBlock *>(m->table.lock(&handle));
    // The next handle lives inside the block, so it is read before the block is freed.
    MemBlock next = block != nullptr ? block->next_handle : nullptr;
    if (block != nullptr) m->table.unlock(&handle);
    m->table.free(&handle);
    handle = next;
  }
  r->first_block_handle = nullptr;
  r->first_block = nullptr;
  if (r->line_table_handle != nullptr) {
    // The word handles are stored in the table's entries, so the words must be freed before the
    // table is released.
    if (r->line_table != nullptr) lines_free_words(s, r->line_table, r->line_count);
    pp_block_release(m, &r->line_table_handle);
  }
  r->line_table = nullptr;
  r->line_count = 0;
  r->line_capacity = 0;
}

}  // extern "C"
