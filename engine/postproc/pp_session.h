/*
 * pp_session.h: the post-processor's module record, its session table and the session record.
 *
 *   PpModule, PpSessionTable, PpSession        the module and its eight session slots
 *   PpSessionRecord                            one language session's state (a movable block)
 *   PpCodeTables, PpRuleRecord                 the decision tables kept by a session
 *   AltStatsRow, TallyRow, SideSlot            per-shape rows of a run
 *   PPF_*                                      session flags
 *   pp_record_lock, pp_record_unlock           the record of a session handle
 *   pp_tables_lock, pp_tables_unlock           the record's tables (addresses valid while locked)
 *   pp_warning, pp_module_of
 *
 * Every block is a movable block of the module's host table (a copy of the caller's table taken
 * at open). Handles and addresses are pointer-sized.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_SESSION_H
#define QUILLORA_ENGINE_POSTPROC_PP_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "engine/interface/pp_binding.h"
#include "engine/postproc/candidate_list.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PP_CODES = 1280,
  PP_LANGUAGES = 512,
  PP_SLOTS = 8,
  PP_MAX_DICTIONARIES = 7,
  PP_RULES_MAX = 10,
  PP_RULE_CODES = 6,
  PP_GEOMETRY_BYTES = 2560,
  PP_LEXCELL_BYTES = 1600,
  PP_SIDE_SLOTS = 32
};

/* Session flags. */
enum {
  PPF_NO_LEXICON = 0x0001,
  PPF_PAIR_TABLE = 0x0002,
  PPF_TRIGRAMS_LOCKED = 0x0004,
  PPF_LEXICON_LOADED = 0x0008,
  PPF_LINE_WORD_PASSES = 0x0010,
  PPF_LINE_CLASS_STEP = 0x0020,
  PPF_0040 = 0x0040,
  PPF_0080 = 0x0080,
  PPF_LINE_VALUE = 0x0100,
  PPF_CELL_DISPATCH = 0x0200,
  PPF_RULES_RERUN = 0x0400,
  PPF_FALLBACK_LEXICON = 0x2000,
  PPF_LEXICON = 0x8000,
  PPF_DEFAULT = 0x1BF2
};

/* The per-code tables of the decision data's first block (one movable block). */
typedef struct PpCodeTables {
  uint16_t lower[PP_CODES];
  uint16_t upper[PP_CODES];
  uint16_t attr[PP_CODES];
  uint16_t twin[PP_CODES];
  uint16_t base[PP_CODES];
  uint8_t top[PP_CODES];
  uint8_t bottom[PP_CODES];
  uint8_t mark[PP_CODES];
  uint8_t byte_of_code[PP_CODES]; /* kept, read by no operation */
  uint16_t code_of_byte[256];     /* kept, read by no operation */
  uint8_t name_records[6720];     /* kept, read by no operation */
  uint8_t two_values[8];          /* kept unconverted, read by no operation */
} PpCodeTables;

/* The confusion rules. Each string row has room for its six codes and a terminator, so that a
 * full row is still a terminated code string. */
typedef struct PpRuleRecord {
  uint16_t active; /* number of active rules (rebuilt with the allowed codes) */
  uint16_t count;  /* number of rules, at most 10 */
  uint16_t kind[PP_RULES_MAX];   /* kind in the low 4 bits, 0x8000 while active */
  uint16_t strings[3][PP_RULES_MAX][PP_RULE_CODES + 1]; /* source, first, second reading */
  uint8_t allowed[3][PP_RULES_MAX];                      /* derived flags of each string */
} PpRuleRecord;

/* Per-shape statistics row of a run (63 words). */
typedef struct AltStatsRow {
  uint16_t w0[8];           /* pair-fit votes */
  uint16_t w8[8];
  uint8_t variant[8];       /* variant of each alternative */
  uint8_t pad40[8];
  uint16_t w24[8];          /* lower-case votes */
  uint16_t w32[8];          /* upper-case votes */
  uint16_t degree_tally;    /* code 176 */
  uint8_t pad82[18];
  uint8_t b100;             /* the class-10 byte */
  uint8_t pad101;
  uint16_t mean_count;      /* word 51 */
  uint16_t mean_total;
  uint8_t offsets[8];       /* word offset of each alternative's string in the code area */
  uint16_t apostrophe_tally; /* code 39 */
  uint16_t comma_tally;      /* code 44 */
  uint8_t pad118[4];
  uint8_t b122;             /* the degree-reading byte */
  uint8_t pad123;
  uint16_t w124;            /* flagged-line count */
} AltStatsRow;

/* Per-shape tally row of a run (57 words). */
typedef struct TallyRow {
  uint16_t t0[8];
  uint16_t t8[8];   /* choice tally */
  uint16_t t16[8];  /* normalised statistic */
  uint16_t pad24;
  uint16_t t25[8];  /* decision count */
  uint16_t guillemet_tally; /* code 171 */
  uint16_t slash_tally;     /* code 47 */
  uint16_t quote_tally;     /* code 34 */
  uint16_t pad36;
  uint16_t t37[8];
  uint16_t t45[8];  /* further dictionary hits */
  uint16_t w53;     /* opening mark */
  uint16_t w54, w55, w56;
} TallyRow;

/* A slot of the side table: the sub-lines of one line entry. */
typedef struct SideSlot {
  int32_t count;
  MemBlock entries; /* LineEntry array */
  MemBlock extra;
} SideSlot;

typedef struct LineEntry LineEntry;
typedef struct LineBlock LineBlock;

typedef struct PpSessionRecord {
  /* line table */
  uint16_t line_capacity, line_count;
  MemBlock first_block_handle;
  LineBlock *first_block;
  int32_t pass_counter;
  int32_t letters_switch;
  int32_t pass_companion;
  int32_t slot;
  int32_t page_open;
  int32_t progress_calls;
  /* run blocks */
  MemBlock line_table_handle;
  LineEntry *line_table;
  MemBlock work_buffers[8];
  MemBlock line_records[4];
  MemBlock two_words, three_words, table512;
  /* decision data */
  uint16_t param_b[32];
  uint16_t param_a[32];
  uint16_t groups[PP_LANGUAGES];
  char lang_codes[PP_LANGUAGES][4];
  MemBlock form_handle;
  uint16_t *form;
  MemBlock codes_handle;
  PpCodeTables *codes;
  MemBlock rules_handle;
  PpRuleRecord *rules;
  MemBlock confusion_handle;
  uint16_t *confusion_index;
  MemBlock variant_handle;
  uint16_t *variant_index;
  MemBlock block3_handle;
  uint16_t *block3;
  uint32_t block3_words;
  MemBlock allowed_handle;
  uint8_t *allowed;
  /* options */
  uint16_t flags;
  uint16_t learning_mode;
  uint16_t language;
  uint16_t highest_group;
  uint16_t language_group;
  uint16_t dispatch_override;
  uint16_t command9;
  uint16_t command11;
  MemBlock *input_stream;  /* command 4: the address of the layout stream's handle */
  MemBlock *output_block;  /* command 5: the address of the output block's handle */
  OcrData *ocr_data;       /* command 6 */
  void *result_tables;     /* command 8 or 18 */
  int32_t bounds[7][2];
  /* pair table of the language data file */
  MemBlock pairs_handle;
  uint32_t pair_count;
  void *pairs;
  /* geometry tables */
  int32_t geometry_count;
  MemBlock geometry_handle[2];
  uint8_t *geometry[2];
  /* run scratch and the locked input stream */
  uint8_t run_scratch[24];
  uint16_t *input;
  /* per-run tables, indexed by entry id */
  uint32_t entry_count;
  MemBlock altstats_handle;
  AltStatsRow *altstats;
  MemBlock tally_handle;
  TallyRow *tally;
  MemBlock side_handle;
  SideSlot *side;
  MemBlock lexcell_handle;
  uint8_t *lexcells;
  MemBlock shape_stats_handle;
  uint16_t *shape_stats;
  uint32_t shape_stats_count;
  int32_t geometry_selector;
  /* script options */
  int32_t greek_option;
  int32_t cyrillic_option;
  uint16_t option15, option16, option17;
  /* dictionaries */
  int32_t dictionary_count;
  /* the lexicon's block (engine/lexicon/lex_dictionary.h), locked for the session's life */
  MemBlock lexicon_handle;
  struct LexState *lexicon;
  /* word store and word index */
  uint8_t *store;
  uint32_t store_length;
  uint32_t store_capacity;
  uint32_t store_words;
  MemBlock store_handle;
  uint32_t largest_entry_words;
  MemBlock companion_handle;
  uint8_t *companion;
  uint8_t *word_index;
  MemBlock word_index_handle;
  uint32_t word_index_count;
  /* page totals */
  uint16_t page_measures[2];
  uint16_t progress_total;
  uint16_t page_words;
  uint8_t *table512_address;
  uint16_t allowed_list_count;
  uint16_t allowed_list[32];
  int32_t learning_mark;
  /* the cell currently being loaded notes its entry here (the run's current line record) */
  int32_t current_entry;
  /* characters given a following space (result attribute 0x100) during the run */
  uint16_t spaced_chars;
  /* bullet records of the page that lie beyond the line table */
  uint16_t bullet_count;
  /* 1 while the word splitting runs its passes (read by the dictionary search) */
  int32_t splitting;
  /* interactive learning: the pass's work block, whether a step can be undone, and the line
   * that the dialog reads through the learning accessors (NULL outside a review) */
  MemBlock learn_buffer_handle;
  uint8_t *learn_buffer;
  int32_t learn_undo;
  struct LineRecord *learn_line;
} PpSessionRecord;

struct PpSession {
  struct PpModule *module;  /* null: a free slot */
  PpSessionRecord *record;  /* valid while the record is locked */
  MemBlock record_handle;
  int32_t record_locks;     /* nesting of pp_record_lock */
  int32_t table_locks;      /* nesting of pp_tables_lock */
};

typedef struct PpSessionTable {
  int32_t current;          /* slot of the current session, -1 none */
  PpSession slots[PP_SLOTS];
} PpSessionTable;

typedef struct PpModule {
  MemBlock session_table_handle;
  PpHostTable table;        /* the caller's table, copied at open */
  PpSessionTable *sessions; /* locked while the module is open */
} PpModule;

void pp_warning(int code);

/* The record of a session, locked (NULL for a null handle or a free slot). Nested locks are
 * counted; the record is unlocked with the last unlock. */
PpSessionRecord *pp_record_lock(PpSession *session);
void pp_record_unlock(PpSession *session);

/* Locks (unlocks) every decision table of a locked record and refreshes their addresses. */
void pp_tables_lock(PpSession *session);
void pp_tables_unlock(PpSession *session);

/* Allocates a zeroed movable block through the module's table; answers its locked address or
 * NULL (nothing allocated). */
void *pp_block_new(PpModule *module, MemBlock *handle, size_t size);
/* Unlocks and frees a block (nothing for an empty handle) and clears the handle. */
void pp_block_release(PpModule *module, MemBlock *handle);

#ifdef __cplusplus
}
#endif

#endif
