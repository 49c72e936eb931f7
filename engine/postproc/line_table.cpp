/*
 * line_table.cpp: the line table of a page run, its blocks, and the walk over them.
 *
 *   pp_build_line_table, pp_line_entry_add, pp_line_blocks_free, pp_process_lines,
 *   pp_process_blocks, pp_lines_of_blocks, pp_block_lines, pp_line_step
 *
 * Notes
 *  1. The stream is cut where a line ends (0x8100), at a space (0x81FE), a run of spaces
 *     (0x95nn), a zone tag (0x96nn), the page end (0x81FC) and 0x81F9, and after the 54th item.
 *     The items are walked with the stream step, so that the line load finds the same items from
 *     a row's start; payload items are stepped over whole.
 *  2. Layout flags of a row: 24 ends a text line (cut at a line end or the page end, or last row
 *     of a block), 25 begins a text line (first of a block, or the row before ended one), 26 first
 *     row of a block, 27 last row of a block. Opening a block marks the row to come; the mark is
 *     kept in the collector until that row is made, so that it never lands beyond the table.
 *  3. Blocks are small movable blocks kept locked in a list; the session keeps the first. The
 *     list's last node is kept apart from the block rows go to, so a block that cannot be made
 *     stops the collection without losing the nodes made before.
 *  4. After the line step of every row of every block, the page passes run over the whole table
 *     in a fixed order; every negative answer ends the walk and is handed back.
 */
#include "engine/postproc/line_table.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/line_text.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"

namespace {

constexpr uint32_t kEndsLine = LINE_ENDS_TEXT_LINE;
constexpr uint32_t kBeginsLine = LINE_BEGINS_TEXT_LINE;
constexpr uint32_t kFirstOfBlock = LINE_FIRST_OF_BLOCK;
constexpr uint32_t kLastOfBlock = LINE_LAST_OF_BLOCK;
constexpr int kMaxBlocks = 0x10000;

struct Builder {
  PpSession *s;
  PpSessionRecord *r;
  LineBlock *open = nullptr;  // the block rows go to (note 3)
  LineBlock *tail = nullptr;  // the list's last node
  LineCollector c{};
  bool stopped = false;

  void mark_last_row() {
    if (r->line_count > 0) r->line_table[r->line_count - 1].layout_flags |= kLastOfBlock | kEndsLine;
  }
  void emit(uint16_t ending) {
    if (pp_line_entry_add(s, open, &c, ending) < 0) stopped = true;
  }
  void close_block() {
    if (open != nullptr) mark_last_row();
    open = nullptr;
  }
  void open_block() {
    MemBlock handle = nullptr;
    auto *node = static_cast<LineBlock *>(pp_block_new(s->module, &handle, sizeof(LineBlock)));
    if (node == nullptr) {
      stopped = true;
      return;
    }
    if (tail == nullptr) {
      r->first_block_handle = handle;
      r->first_block = node;
    } else {
      tail->next_handle = handle;
      tail->next = node;
    }
    tail = node;
    node->first_row = r->line_count;
    node->row_count = 0;
    mark_last_row();
    c.begins_block = 1;
    open = node;
  }
};

}  // namespace

extern "C" {

int pp_line_entry_add(PpSession *s, LineBlock *block, LineCollector *c, uint16_t ending) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr || block == nullptr || c == nullptr || c->items == 0 || r->line_table == nullptr) return 0;
  if (r->line_count >= r->line_capacity) {
    const size_t capacity = static_cast<size_t>(r->line_capacity) + PP_LINE_TABLE_STEP;
    PpHostTable &t = s->module->table;
    bool grown = false;
    if (capacity <= 0xFFFF) {
      t.unlock(&r->line_table_handle);
      grown = t.realloc(&r->line_table_handle, capacity * sizeof(LineEntry)) == capacity * sizeof(LineEntry);
      r->line_table = static_cast<LineEntry *>(t.lock(&r->line_table_handle));
      grown = grown && r->line_table != nullptr;
    }
    if (!grown) {
      c->items = 0;
      return -1;
    }
    std::memset(static_cast<void *>(r->line_table + r->line_capacity), 0,
                (capacity - r->line_capacity) * sizeof(LineEntry));
    r->line_capacity = static_cast<uint16_t>(capacity);
  }
  LineEntry &e = r->line_table[r->line_count];
  e.number = r->line_count;
  e.start = static_cast<uint16_t>(c->start);
  e.items = static_cast<uint16_t>(c->items);
  if ((c->toggles & 1) != 0) e.style_flags |= 0x02;
  e.working = -1;
  e.geometry = static_cast<uint8_t>(r->geometry_count);
  e.last_char = c->last_char;
  if (c->begins_block != 0) {  // note 2
    e.layout_flags |= kFirstOfBlock | kBeginsLine;
    c->begins_block = 0;
  }
  if (ending == 0x81FC || ending == 0x8100) e.layout_flags |= kEndsLine;
  if ((e.layout_flags & kFirstOfBlock) != 0 ||
      (r->line_count > 0 && (r->line_table[r->line_count - 1].layout_flags & kEndsLine) != 0))
    e.layout_flags |= kBeginsLine;
  c->items = 0;
  ++block->row_count;
  ++r->line_count;
  return 0;
}

int pp_build_line_table(PpSession *s) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr || r->input == nullptr || r->line_table == nullptr) return 0;
  Builder b{s, r};
  if (r->option15 != 0) b.open_block();
  const uint16_t *items = r->input + 2;
  const uint16_t *end = items + r->input[0];
  const uint16_t *p = items;
  while (p < end && !b.stopped) {
    const int position = static_cast<int>(p - items);
    const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
    b.c.position = static_cast<int>(p - items);
    if (code < 0x8000) {
      b.c.last_char = code;
      if (b.c.items == 0) b.c.start = position;
      if (++b.c.items >= PP_LINE_ITEMS_MAX) b.emit(code);
    } else if (code == 0x8001 || code == 0x800C || code == 0x800D) {
      if (code == 0x8001) ++b.c.toggles;
      if (b.c.items > 0 && ++b.c.items >= PP_LINE_ITEMS_MAX) b.emit(code);
    } else if (code == 0x81FE || code == 0x8100 || code == 0x81FC || code == 0x81F9 || (code & 0xFF00) == 0x9500) {
      b.emit(code);
    } else if ((code & 0xFF00) == 0x9600) {
      b.emit(code);
      b.close_block();
      if (!b.stopped) b.open_block();
    }
    // every other tag is no item; payloads are stepped over with their tag (note 1)
  }
  b.emit(0x81FC);
  b.close_block();
  return r->line_count;
}

void pp_line_blocks_free(PpSession *s) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr) return;
  MemBlock handle = r->first_block_handle;
  LineBlock *node = r->first_block;
  for (int guard = 0; handle != nullptr && guard < kMaxBlocks; ++guard) {
    MemBlock next_handle = node != nullptr ? node->next_handle : nullptr;
    LineBlock *next = node != nullptr ? node->next : nullptr;
    pp_block_release(s->module, &handle);
    handle = next_handle;
    node = next;
  }
  r->first_block_handle = nullptr;
  r->first_block = nullptr;
}

int pp_line_step(PpSession *s, LineEntry *e, LineRecord *rec) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr || e == nullptr || rec == nullptr) return -1;
  rec->line_flags |= 0x04;
  rec->entry_number = e->number;
  line_load_cells(s, e, rec);
  line_count_flagged(s, e, rec);
  if ((r->flags & PPF_LEXICON) != 0) {
    const int hits = lex_search_line(s, e, rec, 0, 0x6008, 1, 0);
    if (hits < 0) {
      pp_error(0x7030);
      return hits;
    }
  }
  if (r->greek_option != 0 || r->cyrillic_option != 0) {
    line_load_cells(s, e, rec);
    line_read_boxes(s, rec);
    line_load_best(s, rec);
    line_build_text(rec);
    line_set_class(s, e, rec, 0, 0);
  } else {
    e->decision_flags = (e->decision_flags & ~(7u << 22)) | (1u << 22);
  }
  if ((r->flags & PPF_LINE_WORD_PASSES) != 0) {
    const int passes = line_run_word_passes(s, e, rec);
    if (passes < 0) {
      pp_error(0x7031);
      return passes;
    }
  }
  if ((r->flags & PPF_LINE_VALUE) != 0 && e->items > 1)
    e->line_value = static_cast<uint8_t>(line_mean_b428(s, rec));
  return 0;
}

int pp_block_lines(PpSession *s, LineBlock *block) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr || block == nullptr) return -1;
  LineRecord *rec = pp_line_record(s, 0);
  if (rec == nullptr || r->line_table == nullptr) return -1;
  PpHostTable &t = s->module->table;
  r->table512_address = static_cast<uint8_t *>(t.lock(&r->table512));
  int result = 0;
  const int last = std::min<int>(block->first_row + block->row_count, r->line_count);
  for (int j = block->first_row; j < last; ++j) {
    if (j % 20 == 0 && pp_progress(s) < 0) {
      result = -2;
      break;
    }
    result = pp_line_step(s, &r->line_table[j], rec);
    if (result < 0) {
      pp_error(0x7032);
      break;
    }
  }
  if (r->table512_address != nullptr) t.unlock(&r->table512);
  r->table512_address = nullptr;
  pp_line_record_unlock(s, 0);
  return result;
}

int pp_lines_of_blocks(PpSession *s, LineBlock *first) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr) return -1;
  int result = 0;
  int guard = 0;
  for (LineBlock *b = first; b != nullptr && guard < kMaxBlocks; b = b->next, ++guard) {
    result = pp_block_lines(s, b);
    if (result < 0) {
      if (result != -2) pp_error(0x7034);
      return result;
    }
  }
  const int count = r->line_count;
  block_value_stats(s, nullptr, r->line_table);
  if ((result = lines_one_item_pass(s, count)) < 0) return result;
  uint16_t evaluated = 0;
  if ((result = shapes_choose_alternatives(s, &evaluated)) < 0) {
    pp_error(0xAA0B);
    return result;
  }
  if ((result = page_line_value_classes(s)) < 0) return result;
  if ((result = wordindex_create(s)) < 0) return result;
  if ((result = static_cast<int16_t>(page_run_lines2(s, count))) < 0) {
    pp_error(0xAA0F);
    return result;
  }
  if (r->learning_mode != 0 && (result = page_pass_brackets(s, count)) < 0) {
    pp_error(0xAA10);
    return result;
  }
  if ((result = page_pass_line_groups(s, count)) < 0) {
    pp_error(0xAA11);
    return result;
  }
  if ((result = page_run_lines(s, count)) < 0) {
    if (result == -1) pp_error(0xAA0E);
    return result;
  }
  if ((result = static_cast<int16_t>(page_lines_style(s))) < 0) return result;
  if ((result = page_bullets(s)) < 0) return result;
  if ((result = page_pass_brackets(s, count)) < 0) pp_error(0xA812);
  return result;
}

int pp_process_blocks(PpSession *s) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr) return -1;
  if (wordstore_prepare(s) != 0) {
    pp_error(0x7033);
    return -1;
  }
  lex_lock_all(s);
  wordlists_lock(s);
  const int result = pp_lines_of_blocks(s, r->first_block);
  if (result == -1) pp_error(0x7035);
  wordindex_release(s);
  wordstore_release(s);
  if (r->line_table != nullptr) lines_free_words(s, r->line_table, r->line_count);
  lex_unlock_all(s);
  wordlists_unlock(s);
  return result;
}

int pp_process_lines(PpSession *s) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr) return -1;
  if (r->first_block == nullptr) return 0;
  return pp_process_blocks(s);
}

}  // extern "C"
