/*
 * lex_load.cpp: reading a language data file into a session.
 *
 *   lex_state, lex_state_make, lex_state_free, lex_current, lex_section_of, lex_node_word,
 *   lex_child, pp_ytr_load, ytr_pairs_convert, lex_load, lex_open_file, lex_is_text_form,
 *   lex_load_sections, lex_load_section, lex_load_word_values, lex_load_word_list,
 *   lex_free_all, lex_lock_all, lex_unlock_all, lex_option_bits, lex_no_language_data,
 *   lex_current_dictionary_type, lex_has_dictionary_type, lex_first_slot_loaded, lex_file_name,
 *   lex_section_sound, cipher_*
 *
 * Notes
 *  1. Every file goes through the module's host table: open (kind 25, mode 0), read, seek to
 *     an absolute offset, close. A read that delivers fewer bytes than asked is a short read.
 *  2. Sections stay locked from loading to freeing. The page run's lex_lock_all and
 *     lex_unlock_all lock and unlock them once more around a page, so the addresses the
 *     segmentation's word lookup reads between pages stay valid whatever the host's blocks do.
 *  3. A section is checked before it is kept (lex_section_sound): every child index must name a
 *     node word inside the section, a counted child list must end inside it, and the automaton
 *     must be free of cycles. The walks read node words only through lex_node_word and
 *     lex_child, which answer "none" outside the section, so even a section written later (the
 *     text form, the scratch node) cannot lead a walk outside its block.
 */
#include "engine/lexicon/lex_load.h"

#include <cstring>
#include <memory>

#include "engine/interface/host_services.h"
#include "engine/lexicon/lex_memory.h"
#include "engine/lexicon/lex_spell.h"
#include "engine/lexicon/lex_text_form.h"
#include "engine/lexicon/word_lists.h"
#include "engine/postproc/pp_module.h"

namespace {

// Two of these bytes at the start of a language file mark the text form, which lex_load hands to
// lex_compile_text; pp_ytr_load looks at the first byte alone.
constexpr int kTextMarker = '%';

// The files store 16-bit values high byte first, so bytes 0x01 0x02 give 0x0102 (258) whatever the
// byte order of the machine.
uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

PpModule *module_of(PpSession *s) { return s != nullptr ? s->module : nullptr; }

// Answers what the host's read delivers, which may be less than asked, or -1 without a usable
// module or with a negative count. Callers that need the whole amount go through read_exact.
long read_bytes(PpSession *s, int file, void *buffer, long count) {
  PpModule *m = module_of(s);
  if (m == nullptr || m->table.file_read == nullptr || count < 0) return -1;
  if (count == 0) return 0;
  return m->table.file_read(buffer, count, file);
}

bool read_exact(PpSession *s, int file, void *buffer, long count) { return read_bytes(s, file, buffer, count) == count; }

bool seek_to(PpSession *s, int file, long offset) {
  PpModule *m = module_of(s);
  return m != nullptr && m->table.file_seek_to != nullptr && m->table.file_seek_to(offset, file) >= 0;
}

// Handle 0 stands for a file that did not open, so it is never passed to the host's close.
void close_file(PpSession *s, int file) {
  PpModule *m = module_of(s);
  if (m != nullptr && m->table.file_close != nullptr && file != 0) m->table.file_close(file);
}

// Does nothing for an empty handle and clears the handle after freeing, so it can run over
// half-loaded slots and run twice on the same one. The unlock comes first because blocks are kept
// locked while loaded (note 2).
void free_handle(PpModule *m, MemBlock *handle) {
  if (*handle == nullptr) return;
  m->table.unlock(handle);
  m->table.free(handle);
  *handle = nullptr;
}

void free_slot(PpModule *m, WordDictionary &d) {
  for (int v = 0; v < LEX_CODES; ++v) {
    // The handle of the node words lies inside the DictSection block, so the words must go before
    // the block that holds their handle.
    if (d.sections[v] != nullptr) free_handle(m, &d.sections[v]->words_handle);
    free_handle(m, &d.section_handles[v]);
    d.sections[v] = nullptr;
  }
  free_handle(m, &d.values_handle);
  d.values = nullptr;
  d.value_records = 0;
}

}  // namespace

extern "C" {

LexState *lex_state(PpSession *s) {
  if (s == nullptr || s->record == nullptr) return nullptr;
  return s->record->lexicon;
}

// Answers the existing state when there is one, so every lex_load can call it without losing
// dictionaries already in the slots.
LexState *lex_state_make(PpSession *s) {
  if (s == nullptr || s->record == nullptr) return nullptr;
  PpSessionRecord *r = s->record;
  if (r->lexicon != nullptr) return r->lexicon;
  auto *state = static_cast<LexState *>(pp_block_new(s->module, &r->lexicon_handle, sizeof(LexState)));
  if (state == nullptr) return nullptr;
  // The range starts at its widest for a byte, 0 to 255.
  state->score_best = 0;
  state->score_worst = 255;
  // The cipher tables are built once per state; loading a section then only restarts the cipher
  // and schedules its key.
  section_cipher_tables(&state->cipher);
  r->lexicon = state;
  return state;
}

void lex_state_free(PpSession *s) {
  LexState *st = lex_state(s);
  if (st == nullptr) return;
  // Word lists and dictionaries are released while the record still points to the state, since
  // lex_free_all finds the slots through that pointer. The pointer is cleared last, so a second
  // call finds no state and returns.
  wordlists_free(s);
  lex_free_all(s);
  pp_block_release(s->module, &s->record->lexicon_handle);
  s->record->lexicon = nullptr;
}

// Checks only that the current index lies in 0 to 6. Whether that slot holds any sections is not
// looked at, so callers must still expect a null section from it.
WordDictionary *lex_current(PpSession *s) {
  LexState *st = lex_state(s);
  if (st == nullptr || st->current < 0 || st->current >= LEX_SLOTS) return nullptr;
  return &st->slots[st->current];
}

DictSection *lex_section_of(PpSession *s, unsigned x) {
  WordDictionary *d = lex_current(s);
  if (d == nullptr || x >= LEX_CODES) return nullptr;
  return d->sections[x];
}

// The two spare words after the section count as readable, hence bound + 2. Elsewhere the answer
// is 0, a word with code 0 and no end mark, which a walk takes as a node where no word ends.
uint16_t lex_node_word(const DictSection *sec, int n) {
  if (sec == nullptr || sec->words == nullptr || n < 0 || n >= sec->bound + 2) return 0;
  return sec->words[n];
}

// Scans the child words that follow node n and compares the code of the node each one names. For a
// node word 0x1061 the code is 0x61 and the count bits give 2, so the words at n + 1 and n + 2 are
// tried. A count of 0 means the list runs until a zero word or the limit.
int lex_child(const DictSection *sec, int n, unsigned x) {
  if (sec == nullptr || sec->words == nullptr || n < 0 || n >= sec->bound + 2) return -1;
  if (x == 0) return n;
  const int limit = sec->bound + 2;
  const uint16_t w = sec->words[n];
  const int k = (w >> LEX_NODE_COUNT_SHIFT) & 7;
  for (int i = n + 1; i < limit && (k == 0 || i <= n + k); ++i) {
    const int child = sec->words[i];
    // A zero ends an uncounted list, but in a counted list it is just an empty place and the
    // remaining children are still tried.
    if (child == 0) {
      if (k == 0) break;  // end of a 0-ended list
      continue;
    }
    // This test must precede the next line, which uses the child index to read the block.
    if (child >= limit) continue;
    if ((sec->words[child] & LEX_NODE_CODE) == x) return child;
  }
  return -1;
}

// Without a module the working arrays come from the C++ heap instead of the host's blocks.
int lex_section_sound(const uint16_t *words, int m) {
  return lex_section_sound_in(nullptr, words, m);
}

// Walks every node reachable from node 0 and answers 1 when all of them obey note 3, else 0. Words
// may share endings: a child already coloured 2 is accepted and not entered again, so each node is
// opened at most once. Only a child coloured 1, still on the path from the root, makes a cycle.
// The bound here is m itself, so the two spare words do not count as part of the section.
int lex_section_sound_in(PpModule *module, const uint16_t *words, int m) {
  if (words == nullptr || m <= 0 || m > LEX_SECTION_MAX_WORDS) return 0;
  // Colours: 0 unseen, 1 on the path, 2 done. Iterative depth-first search; the node being
  // looked at stays in locals and only the nodes above it are on the stack.
  struct Frame {
    int node;
    int next;  // index of the next child word to look at
    int end;   // one past the last child word (counted lists), or -1
  };
  LexArray<uint8_t> colour(module);
  LexArray<Frame> stack(module);
  std::unique_ptr<uint8_t[]> own;
  std::unique_ptr<Frame[]> own_stack;
  uint8_t *colours = nullptr;
  Frame *frames = nullptr;
  size_t room = 0;  // frames the stack holds
  if (module != nullptr) {
    // A new block comes zeroed, so the colours start unseen. The stack grows with the depth (the
    // longest word, not the section's size), so nothing the size of the section is cleared.
    if (!colour.reserve(static_cast<size_t>(m)) || !stack.reserve(64)) return 0;
    colours = colour.data();
    frames = stack.data();
    room = 64;
  } else {
    own.reset(new uint8_t[static_cast<size_t>(m)]());
    // Each frame holds a different node of the current path, so m + 1 frames are enough and this
    // stack never has to grow.
    own_stack.reset(new Frame[static_cast<size_t>(m) + 1]);
    colours = own.get();
    frames = own_stack.get();
    room = static_cast<size_t>(m) + 1;
  }
  int node = 0, next = 0, end = -1;
  // Makes n the node looked at; false for a counted list past the end.
  auto open = [&](int n) -> bool {
    const int k = (words[n] >> LEX_NODE_COUNT_SHIFT) & 7;
    // The last child word sits at n + k and must be below m: with m = 10 and n = 7, two children
    // end at index 9 and pass, three would need index 10 and fail. Checking it here lets the
    // counted loop below read without a bound test.
    if (k > 0 && n + k >= m) return false;
    colours[n] = 1;
    node = n;
    next = n + 1;
    // An end of -1 tells the search loop that the list is closed by a zero word instead of a
    // count.
    end = k > 0 ? n + 1 + k : -1;
    return true;
  };
  if (!open(0)) return 0;
  size_t depth = 0;  // frames above the node looked at
  for (;;) {
    // The next unseen child, checking the seen ones on the way.
    int child = 0;
    if (end >= 0) {
      for (; next < end; ++next) {
        const int c = words[next];
        // Stricter than lex_child: a zero inside a counted list is refused here, while the lookup
        // would skip it.
        if (c <= 0 || c >= m || colours[c] == 1) return 0;  // outside, or a cycle
        if (colours[c] == 0) {
          child = c;
          break;
        }
      }
    } else {
      for (; next < m; ++next) {
        const int c = words[next];
        if (c == 0) break;
        if (c >= m || colours[c] == 1) return 0;  // outside, or a cycle
        if (colours[c] == 0) {
          child = c;
          break;
        }
      }
      if (child == 0 && next >= m) return 0;  // 0-ended list without its end
    }
    if (child == 0) {
      // All children are finished, so the node leaves the path and later references to it are
      // legal. When no frame is left above it, that node was the root and the section is sound.
      colours[node] = 2;
      if (depth == 0) return 1;
      const Frame &up = frames[--depth];
      node = up.node;
      next = up.next;
      end = up.end;
      continue;
    }
    // Only the module's growing stack can get here; it doubles from 64 frames. The data pointer is
    // fetched again because the block may have moved.
    if (depth == room) {
      if (module == nullptr || !stack.reserve(2 * room)) return 0;
      frames = stack.data();
      room *= 2;
    }
    // The parent is saved with next + 1 so that it resumes behind this child. This has to happen
    // before open, which overwrites node, next and end.
    frames[depth++] = Frame{node, next + 1, end};
    if (!open(child)) return 0;
  }
}

void cipher_make_tables(PpSession *s) {
  LexState *st = lex_state(s);
  if (st != nullptr) section_cipher_tables(&st->cipher);
}

void cipher_reset(PpSession *s) {
  LexState *st = lex_state(s);
  if (st != nullptr) section_cipher_restart(&st->cipher);
}

void cipher_key_schedule(PpSession *s) {
  LexState *st = lex_state(s);
  if (st != nullptr) section_cipher_schedule(&st->cipher);
}

void cipher_encrypt_block(PpSession *s, const uint8_t in[8], uint8_t out[8]) {
  LexState *st = lex_state(s);
  if (st != nullptr) section_cipher_encrypt_block(&st->cipher, in, out);
}

void cipher_decrypt_block(PpSession *s, const uint8_t in[8], uint8_t out[8]) {
  LexState *st = lex_state(s);
  if (st != nullptr) section_cipher_decrypt_block(&st->cipher, in, out);
}

// Works in place on a count of 16-bit words, which is doubled to bytes for the cipher. The stream
// position carries on from earlier calls, so a new section needs cipher_reset and
// cipher_key_schedule first.
void cipher_feedback_decipher(PpSession *s, uint8_t *buffer, int words) {
  LexState *st = lex_state(s);
  if (st == nullptr || buffer == nullptr || words <= 0) return;
  section_cipher_decipher(&st->cipher, buffer, 2 * static_cast<size_t>(words));
}

// Builds the name from at most three characters of the language's code plus the ending. A code
// "abc" gives "abc.ytr", seven characters and the closing NUL, which is why room must be at least
// 8. An empty code is refused.
int lex_file_name(PpSession *s, int language, char *name, int room) {
  if (s == nullptr || s->record == nullptr || name == nullptr || room < 8) return -1;
  if (language < 0 || language >= PP_LANGUAGES) return -1;
  const char *code = s->record->lang_codes[language];
  int n = 0;
  while (n < 3 && code[n] != '\0') {
    name[n] = code[n];
    ++n;
  }
  if (n == 0) return -1;
  // Five bytes, so the terminating NUL is copied with the ending.
  std::memcpy(name + n, ".ytr", 5);
  return 0;
}

// Converts field by field because a file entry is six packed bytes with high bytes first. Bytes 00
// 41 00 42 05 07 become first 0x41, second 0x42, value1 5 and value2 7.
void ytr_pairs_convert(PpSession *, PairEntry *table, const uint8_t *entries, int n) {
  if (table == nullptr || entries == nullptr) return;
  for (int i = 0; i < n; ++i) {
    const uint8_t *e = entries + LEX_PAIR_BYTES * i;
    table[i].first = be16(e);
    table[i].second = be16(e + 2);
    table[i].value1 = e[4];
    table[i].value2 = e[5];
  }
}

// Reads only the header and the pair table of the session's language; the dictionary behind them
// is left to lex_load. Answers 0 only when the whole table was read, and -1 for a missing file, a
// text form, an empty table or a lack of memory.
int pp_ytr_load(PpSession *s) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  PpModule *m = module_of(s);
  if (r == nullptr || m == nullptr || m->table.file_open == nullptr) return -1;
  char name[16];
  if (lex_file_name(s, r->language, name, sizeof name) != 0) return -1;
  const int file = m->table.file_open(FILE_LANGUAGE_DATA, 0, name);
  if (file == 0) return -1;
  uint8_t head[LEX_HEADER_BYTES];
  int result = -1;
  if (read_exact(s, file, head, 2) && read_exact(s, file, head + 2, 16) && read_exact(s, file, head + 18, 2) &&
      read_exact(s, file, head + 20, 1) && read_exact(s, file, head + 21, 1) && read_exact(s, file, head + 22, 2)) {
    // The count is signed: 0x8000 and above turn negative and are treated like an empty table.
    const int n = static_cast<int16_t>(be16(head + 22));
    if (n > 0 && head[0] != kTextMarker) {
      const size_t bytes = static_cast<size_t>(n) * LEX_PAIR_BYTES;
      auto *pairs = static_cast<PairEntry *>(pp_block_new(m, &r->pairs_handle, static_cast<size_t>(n) * sizeof(PairEntry)));
      // The raw entries need a block of their own only until they are converted, and it is
      // released whether or not the read was complete.
      MemBlock temp = nullptr;
      auto *raw = pairs != nullptr ? static_cast<uint8_t *>(pp_block_new(m, &temp, bytes)) : nullptr;
      if (raw != nullptr) {
        r->pair_count = static_cast<uint32_t>(n);
        r->pairs = pairs;
        const bool whole = read_exact(s, file, raw, static_cast<long>(bytes));
        ytr_pairs_convert(s, pairs, raw, n);
        pp_block_release(m, &temp);
        if (whole) result = 0;
      }
    }
  }
  close_file(s, file);
  // The flag is set only after a complete read, so it, not a non-null table pointer, tells that
  // the pairs can be used.
  if (result == 0) r->flags |= PPF_PAIR_TABLE;
  return result;
}

// A given name wins over the language number. The name used is left in opened, because lex_load
// may need it again to compile the text form. Answers the open file placed at offset 0, or 0 on
// failure.
int lex_open_file(PpSession *s, int language, const char *name, char *opened, int room) {
  PpModule *m = module_of(s);
  LexState *st = lex_state(s);
  if (m == nullptr || st == nullptr || m->table.file_open == nullptr || opened == nullptr || room < 8) return 0;
  if (name != nullptr) {
    const size_t n = std::strlen(name);
    if (n + 1 > static_cast<size_t>(room)) return 0;
    std::memcpy(opened, name, n + 1);
  } else if (lex_file_name(s, language, opened, room) != 0) {
    return 0;
  }
  // Set before the open is tried, so it holds even if the file cannot be opened; lex_load clears
  // it again when its fallback file is missing too.
  if (std::strncmp(opened, "nop", 3) == 0) st->no_language_data = 1;
  const int file = m->table.file_open(FILE_LANGUAGE_DATA, 0, opened);
  if (file == 0) return 0;
  uint8_t four[4];
  // A file that cannot deliver four bytes is treated as absent, which lets lex_load turn to its
  // fallback. The seek undoes the probe.
  if (!read_exact(s, file, four, 4) || !seek_to(s, file, 0)) {
    close_file(s, file);
    return 0;
  }
  return file;
}

// Consumes two bytes, so a caller going on with the binary form must seek back to the start.
int lex_is_text_form(PpSession *s, int file) {
  uint8_t two[2];
  if (!read_exact(s, file, two, 2)) return 0;
  return two[0] == kTextMarker && two[1] == kTextMarker ? 1 : 0;
}

// Reads one section: two plain 16-bit header words, then count enciphered node words. The caller
// must have restarted the cipher. On failure the blocks stay attached to the section, and lex_load
// releases them through lex_free_all.
int lex_load_section(PpSession *s, int file, DictSection *sec, int type) {
  PpModule *m = module_of(s);
  if (m == nullptr || sec == nullptr) return -1;
  uint8_t two[2];
  if (!read_exact(s, file, two, 2)) return -1;
  const int count = be16(two);
  sec->count = static_cast<uint16_t>(count);
  sec->bound = static_cast<uint16_t>(count);
  sec->type = static_cast<uint16_t>(type);
  sec->cursor = 0;
  if (!read_exact(s, file, two, 2)) return -1;
  sec->second_header = be16(two);
  // Note 3: a section beyond the 16-bit index room is damaged; nothing is allocated for it.
  if (count == 0 || count > LEX_SECTION_MAX_WORDS) {
    pp_warning(LEX_WARN_DAMAGED_SECTION);
    return -1;
  }
  const size_t bytes = 2 * static_cast<size_t>(count);
  // The four extra bytes hold the two zero words behind the section, which lex_node_word and
  // lex_child count as readable.
  auto *words = static_cast<uint16_t *>(pp_block_new(m, &sec->words_handle, bytes + 4));
  if (words == nullptr) return -1;
  auto *raw = reinterpret_cast<uint8_t *>(words);
  int result = read_exact(s, file, raw, static_cast<long>(bytes)) ? 0 : -1;
  cipher_feedback_decipher(s, raw, count);
  // The words are deciphered first and then put in machine order within the same block. This works
  // because step i reads exactly the two bytes it then overwrites.
  for (int i = 0; i < count; ++i) words[i] = be16(raw + 2 * i);
  words[count] = 0;
  words[count + 1] = 0;
  sec->words = words;
  if (result == 0 && lex_section_sound_in(m, words, count) == 0) {
    pp_warning(LEX_WARN_DAMAGED_SECTION);
    result = -1;
  }
  return result;  // note 2: the words stay locked
}

// Fills the slot numbered dictionary_count and does not advance that count itself. The sections
// follow each other in the file in rising code order, one for each set bit, so a failed section
// ends the load: the position of the next one would be unknown.
int lex_load_sections(PpSession *s, int file, const uint8_t *bitmap) {
  PpModule *m = module_of(s);
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  LexState *st = lex_state(s);
  if (m == nullptr || r == nullptr || st == nullptr || bitmap == nullptr) return -1;
  const int slot = r->dictionary_count;
  if (slot < 0 || slot >= LEX_SLOTS) return -1;
  WordDictionary &d = st->slots[slot];
  int above64 = 0;
  for (int v = 0; v < LEX_CODES; ++v) {
    // The lowest bit of a byte comes first: code 97 is bit 1 of byte 12. The 160 bytes cover
    // exactly the 1280 codes.
    if ((bitmap[v / 8] >> (v & 7) & 1) == 0) continue;
    auto *sec = static_cast<DictSection *>(pp_block_new(m, &d.section_handles[v], sizeof(DictSection)));
    if (sec == nullptr) return -1;
    // Entered in the slot before it is loaded, so that a failure further down still leaves it
    // where free_slot finds it.
    d.sections[v] = sec;
    // Every section is enciphered from a fresh start. Without this restart, the second and later
    // sections would be deciphered with the state left by the one before.
    cipher_reset(s);
    cipher_key_schedule(s);
    if (lex_load_section(s, file, sec, d.type) != 0) return -1;
    if (v > 64) ++above64;
  }
  // Codes up to 64 take in the ASCII digits and most punctuation, so a file with sections for
  // those alone counts 0 here and gets the fallback flag.
  if (above64 < 10) r->flags |= PPF_FALLBACK_LEXICON;
  d.fold_saved = nullptr;
  // The Cyrillic option is tested first and wins if a file sets both.
  if (d.cyrillic_option != 0) {
    d.fold_primary = lex_fold_cyrillic;
    d.fold_alternative = lex_fold_plain;
  } else if (d.greek_option != 0) {
    d.fold_primary = lex_fold_greek;
    d.fold_alternative = lex_fold_plain;
  } else {
    d.fold_primary = lex_fold_plain;
    d.fold_alternative = lex_fold_plain;
  }
  return 0;
}

// The caller must have checked that dictionary_count names a valid slot. A file that ends before
// the marker or within the two header words, or a count of 0, means no values and is no error; a
// wrong marker, a short body or a lack of memory is.
int lex_load_word_values(PpSession *s, int file) {
  PpModule *m = module_of(s);
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  LexState *st = lex_state(s);
  if (m == nullptr || r == nullptr || st == nullptr) return -1;
  WordDictionary &d = st->slots[r->dictionary_count];
  uint8_t b[2];
  if (read_bytes(s, file, b, 1) != 1) return 0;
  if (b[0] != 'c') return -1;
  if (!read_exact(s, file, b, 2)) return 0;
  const int w = be16(b);
  if (w == 0) return 0;
  // Read only to move the file on to the values; its content is not used.
  if (!read_exact(s, file, b, 2)) return 0;
  const size_t bytes = 2 * static_cast<size_t>(w);
  auto *words = static_cast<uint16_t *>(pp_block_new(m, &d.values_handle, bytes));
  if (words == nullptr) return -1;
  cipher_reset(s);
  cipher_key_schedule(s);
  auto *raw = reinterpret_cast<uint8_t *>(words);
  if (!read_exact(s, file, raw, static_cast<long>(bytes))) {
    free_handle(m, &d.values_handle);
    return -1;
  }
  cipher_feedback_decipher(s, raw, w);
  for (int i = 0; i < w; ++i) words[i] = be16(raw + 2 * i);
  d.values = words;
  // A record takes ten words, so 25 words make 2 records and the last 5 belong to none.
  d.value_records = static_cast<uint32_t>(w / 10);
  if (d.value_records > 0) ++st->value_dictionaries;
  return 0;
}

// The section is framed by a leading 'p' and a closing 'i'. If the closing byte is missing, the
// list just loaded is thrown away, as the reading has lost its place in the file.
int lex_load_word_list(PpSession *s, int file) {
  uint8_t b;
  if (read_bytes(s, file, &b, 1) != 1) return 0;
  if (b != 'p') return -1;
  if (wordlist_load_section(s, file) != 0) return -1;
  if (read_bytes(s, file, &b, 1) != 1 || b != 'i') {
    wordlists_free(s);
    if (s->record != nullptr) s->record->flags &= ~PPF_TRIGRAMS_LOCKED;
    return -1;
  }
  return 0;
}

// Loads one language file into the slot numbered dictionary_count, by name or by language number.
// Once it is open, the binary form must be read strictly in file order: header, pair table
// (skipped), code table, section bitmap, sections, trailer byte, then the optional parts.
int lex_load(PpSession *s, int language, const char *name) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  LexState *st = r != nullptr ? lex_state_make(s) : nullptr;
  if (st == nullptr) return -1;
  const int slot = r->dictionary_count;
  if (slot < 0 || slot >= LEX_SLOTS) return -1;
  WordDictionary &d = st->slots[slot];
  st->value_dictionaries = 0;
  st->no_language_data = 0;

  char opened[FILE_PATH_ROOM];
  int file = lex_open_file(s, language, name, opened, sizeof opened);
  if (file == 0) {
    // The second try uses language 0, whatever name or language was asked for.
    file = lex_open_file(s, 0, nullptr, opened, sizeof opened);
    if (file == 0) {
      r->flags |= PPF_NO_LEXICON;
      st->no_language_data = 0;
      pp_warning(0x1000);
      return -1;
    }
    r->flags |= PPF_FALLBACK_LEXICON;
  }
  if (lex_is_text_form(s, file)) {
    // Closed before compiling, because lex_compile_text is given the name and not the open file.
    close_file(s, file);
    if (lex_compile_text(s, opened) != 0) {
      pp_warning(0x100);
      return -1;
    }
    return 0;
  }
  // The test for the text form has consumed two bytes that belong to the header.
  if (!seek_to(s, file, 0)) {
    close_file(s, file);
    pp_warning(0x1002);
    return -1;
  }
  uint8_t head[LEX_HEADER_BYTES];
  // Offset, size and warning of each header field. The sizes add up to the 24 header bytes, and
  // reading them apart lets the warning tell where the file broke off.
  struct {
    int at, size, warning;
  } const parts[] = {{0, 2, 0x1002}, {2, 16, 0x1003}, {18, 2, 0x1004}, {20, 1, 0x1005}, {21, 1, 0x1006}, {22, 2, 0x1007}};
  for (const auto &p : parts) {
    if (!read_exact(s, file, head + p.at, p.size)) {
      close_file(s, file);
      pp_warning(p.warning);
      return -1;
    }
  }
  st->option_word = head[16];
  d.flag = head[17];
  d.type = be16(head + 18);
  d.cyrillic_option = head[20];
  d.greek_option = head[21];
  const int n = static_cast<int16_t>(be16(head + 22));
  // Pairs are six bytes each, so 100 of them put the table at 24 + 600 = 624. With a count of 0 or
  // below, the file already stands at offset 24, right behind the header.
  if (n > 0 && !seek_to(s, file, LEX_HEADER_BYTES + LEX_PAIR_BYTES * static_cast<long>(n))) {
    close_file(s, file);
    pp_warning(0x1008);
    return -1;
  }
  if (!read_exact(s, file, d.table, LEX_TABLE_BYTES)) {
    close_file(s, file);
    pp_warning(0x1009);
    return -1;
  }
  uint8_t bitmap[LEX_BITMAP_BYTES];
  if (!read_exact(s, file, bitmap, LEX_BITMAP_BYTES)) {
    close_file(s, file);
    pp_warning(0x100A);
    return -1;
  }
  if (lex_load_sections(s, file, bitmap) != 0) {
    // This empties all seven slots and sets dictionary_count to 0, so a failure here also unloads
    // languages loaded earlier.
    lex_free_all(s);
    wordlists_free(s);
    close_file(s, file);
    return -1;
  }
  int result = 0;
  uint8_t trailer = 0;
  // A file that ends without a trailer byte is complete and simply has no optional parts.
  if (read_bytes(s, file, &trailer, 1) == 1) {
    bool failed = false;
    // The word values stand before the word list in the file, so these two tests must keep their
    // order.
    if ((trailer & LEX_TRAILER_WORD_VALUES) != 0 && lex_load_word_values(s, file) != 0) failed = true;
    if ((trailer & LEX_TRAILER_WORD_LIST) != 0 && lex_load_word_list(s, file) != 0) {
      pp_warning(0x100B);
      failed = true;
    }
    if (failed) {
      lex_free_all(s);
      wordlists_free(s);
      result = -1;
    }
  }
  close_file(s, file);
  return result;
}

void lex_free_all(PpSession *s) {
  LexState *st = lex_state(s);
  PpModule *m = module_of(s);
  if (st == nullptr || m == nullptr) return;
  for (WordDictionary &d : st->slots) free_slot(m, d);
  st->value_dictionaries = 0;
  st->locked = 0;
  if (s->record != nullptr) s->record->dictionary_count = 0;
}

// Takes each address anew from the host, since a lock may answer a different one. The section
// block is locked before its words because their handle is stored inside it.
void lex_lock_all(PpSession *s) {
  LexState *st = lex_state(s);
  PpModule *m = module_of(s);
  if (st == nullptr || m == nullptr) return;
  for (WordDictionary &d : st->slots) {
    if (d.values_handle != nullptr) d.values = static_cast<uint16_t *>(m->table.lock(&d.values_handle));
    for (int v = 0; v < LEX_CODES; ++v) {
      if (d.section_handles[v] == nullptr) continue;
      auto *sec = static_cast<DictSection *>(m->table.lock(&d.section_handles[v]));
      d.sections[v] = sec;
      if (sec != nullptr && sec->words_handle != nullptr)
        sec->words = static_cast<uint16_t *>(m->table.lock(&sec->words_handle));
    }
  }
  ++st->locked;
}

void lex_unlock_all(PpSession *s) {
  LexState *st = lex_state(s);
  PpModule *m = module_of(s);
  // An unlock without a matching lex_lock_all is ignored, which keeps the count from going
  // negative and the locks held since loading in place.
  if (st == nullptr || m == nullptr || st->locked <= 0) return;
  for (WordDictionary &d : st->slots) {
    if (d.values_handle != nullptr) m->table.unlock(&d.values_handle);
    for (int v = 0; v < LEX_CODES; ++v) {
      if (d.section_handles[v] == nullptr) continue;
      // The reverse of the locking order: the words' handle must be used while the section block
      // that contains it is still locked.
      if (d.sections[v] != nullptr && d.sections[v]->words_handle != nullptr)
        m->table.unlock(&d.sections[v]->words_handle);
      m->table.unlock(&d.section_handles[v]);
    }
  }
  --st->locked;
}

// There is one option word for the session, not one per slot; each binary header that lex_load
// reads replaces it.
uint16_t lex_option_bits(PpSession *s) {
  LexState *st = lex_state(s);
  return st != nullptr ? st->option_word : 0;
}

int lex_no_language_data(PpSession *s) {
  LexState *st = lex_state(s);
  return st != nullptr ? st->no_language_data : 0;
}

namespace {
// A slot counts as loaded as soon as one section is present, whatever its type or table say.
bool slot_loaded(const WordDictionary &d) {
  for (const DictSection *sec : d.sections)
    if (sec != nullptr) return true;
  return false;
}
}  // namespace

// Stricter than lex_current, as the index must also be below dictionary_count. The answer 0 covers
// both no such dictionary and a dictionary whose type is 0.
int lex_current_dictionary_type(PpSession *s) {
  LexState *st = lex_state(s);
  if (st == nullptr || st->current < 0 || st->current >= LEX_SLOTS || st->current >= s->record->dictionary_count)
    return 0;
  return st->slots[st->current].type;
}

// The type alone is not enough: a slot with the right type but no section is passed over.
int lex_has_dictionary_type(PpSession *s, int type) {
  LexState *st = lex_state(s);
  if (st == nullptr) return 0;
  for (int d = 0; d < s->record->dictionary_count && d < LEX_SLOTS; ++d)
    if (st->slots[d].type == type && slot_loaded(st->slots[d])) return 1;
  return 0;
}

int lex_first_slot_loaded(PpSession *s) {
  LexState *st = lex_state(s);
  return st != nullptr && s->record->dictionary_count > 0 && slot_loaded(st->slots[0]) ? 1 : 0;
}

}  // extern "C"
