// The module, its eight session slots, session creation and destruction with every allocation
// failure, the commands and their answers, and the engine's binding creating real sessions.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/interface/pp_binding.h"
#include "engine/postproc/pp_decision.h"
#include "engine/postproc/tests/pp_test_support.h"

namespace {

bool reported(int code) { return ErrorLog::contains(MOD_POSTPROC, SEV_ERROR, code); }

// Runs without the fixture, whose SetUp already demands a successful open, and so installs the
// handler and the host itself.
TEST(PpOpen, RefusesANullTableAndFailedAllocations) {
  ErrorLog::clear();
  engine_set_error_handler(ErrorLog::record);
  EXPECT_EQ(pp_open(nullptr), nullptr);
  EXPECT_TRUE(reported(0x7000));
  pp_close(nullptr);
  // The null open and the null close together leave two reports.
  EXPECT_EQ(ErrorLog::reports().size(), 2u);

  TestHost host;
  TestHost::current = &host;
  // Opening makes two allocations. When the second fails, the block from the first has to be freed
  // again, which the live count of 0 checks, and the table must not keep a module.
  for (int fail = 1; fail <= 2; ++fail) {
    ErrorLog::clear();
    // The failing call is counted from here, so the counter has to restart in each round.
    host.alloc_calls = 0;
    host.fail_alloc_at = fail;
    PpHostTable table = host.table();
    EXPECT_EQ(pp_open(&table), nullptr);
    EXPECT_TRUE(reported(fail == 1 ? 0x7001 : 0x7002));
    EXPECT_EQ(host.live, 0);
    EXPECT_EQ(table.module, nullptr);
  }
  // The host is a local variable; the static pointer must not outlive it.
  TestHost::current = nullptr;
  engine_set_error_handler(nullptr);
}

class PpModuleTest : public PpTest {};

// Sessions sit in fixed slots, so the one created after freeing s[3] comes back at the same
// address. The rest are left for the module's closing to free.
TEST_F(PpModuleTest, EightSessionsAtMostAndAFreedSlotIsTakenAgain) {
  PpSession *s[8];
  for (auto &x : s) {
    x = create(1);
    ASSERT_NE(x, nullptr);
  }
  EXPECT_EQ(create(1), nullptr);
  EXPECT_TRUE(reported(0x7010));
  pp_session_destroy(s[3]);
  PpSession *again = create(2);
  EXPECT_EQ(again, s[3]);
}

TEST_F(PpModuleTest, NewSessionDefaults) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  PpSessionRecord *r = pp_record_lock(s);
  ASSERT_NE(r, nullptr);
  // No dictionary and no pair table can be loaded yet: the run writes plain texts.
  EXPECT_EQ(r->flags, (PPF_DEFAULT | PPF_NO_LEXICON) & ~PPF_PAIR_TABLE);
  // Commands later replace such defaults; command 11 writes this field.
  EXPECT_EQ(r->command11, 319);
  EXPECT_EQ(r->language, 1);
  EXPECT_EQ(r->language_group, 1);
  EXPECT_EQ(r->highest_group, 25);
  // The session's own language counts as its first dictionary.
  EXPECT_EQ(r->dictionary_count, 1);
  for (auto &b : r->bounds) {
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 255);
  }
  EXPECT_EQ(std::string(r->lang_codes[1]), "eng");
  pp_record_unlock(s);
}

// The rerun flag goes with the Cyrillic option alone: Greek (17) sets its own option but not the
// flag. Languages 36 and 37 are neighbours on either side of a border.
TEST_F(PpModuleTest, ScriptOptionsByLanguage) {
  const struct {
    int language;
    int greek, cyrillic;
  } cases[] = {{17, 1, 0}, {24, 0, 1}, {32, 0, 1}, {36, 0, 1}, {37, 0, 0}, {2, 0, 0}};
  for (const auto &c : cases) {
    PpSession *s = create(c.language);
    ASSERT_NE(s, nullptr);
    PpSessionRecord *r = pp_record_lock(s);
    EXPECT_EQ(r->greek_option, c.greek) << c.language;
    EXPECT_EQ(r->cyrillic_option, c.cyrillic) << c.language;
    EXPECT_EQ((r->flags & PPF_RULES_RERUN) != 0, c.cyrillic != 0) << c.language;
    pp_record_unlock(s);
    // Each case gives its slot back, so the list may grow beyond eight languages.
    pp_session_destroy(s);
  }
}

TEST_F(PpModuleTest, AnEighthDictionaryChangesNothing) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  // One dictionary from creation and six more make seven, the most a session holds.
  for (int i = 0; i < 6; ++i) pp_session_add_language(s, 32, nullptr);
  PpSessionRecord *r = pp_record_lock(s);
  EXPECT_EQ(r->dictionary_count, 7);
  // Language 32 normally turns on the Cyrillic option and a flag. Both are cleared first, so a
  // refused addition that still touched them would show.
  r->cyrillic_option = 0;
  r->flags = 0;
  pp_session_add_language(s, 32, nullptr);
  EXPECT_EQ(r->dictionary_count, 7);
  EXPECT_EQ(r->cyrillic_option, 0);
  EXPECT_EQ(r->flags, 0);
  pp_record_unlock(s);
}

// Fails the first allocation, then the second and so on, until a round gets through. The number of
// allocations need not be known, and a new one in the creation path is covered without a change
// here.
TEST_F(PpModuleTest, EveryAllocationFailureOfCreationLeavesNothing) {
  for (int fail = 1;; ++fail) {
    ErrorLog::clear();
    host_.alloc_calls = 0;
    host_.fail_alloc_at = fail;
    const int before = host_.live;
    PpSession *s = create(1);
    if (s != nullptr) {
      // Success in round fail means that fail - 1 allocations were enough, so this asks for at
      // least five.
      EXPECT_GT(fail, 5) << "a session needs several blocks";
      pp_session_destroy(s);
      break;
    }
    EXPECT_EQ(host_.live, before) << "allocation " << fail;
  }
  // Switches the failures off for whatever the fixture still does.
  host_.fail_alloc_at = -1;
}

TEST_F(PpModuleTest, NamedSessionTakesItsLanguageFromTheFile) {
  // The language comes from the first two bytes, 0 and 17; the two 9s after them do not change it.
  // A file of one byte is too short and fails with the same code as a missing one.
  host_.files["greek.ytr"] = {0, 17, 9, 9};
  host_.files["short.ytr"] = {0};
  PpSession *s = pp_session_create_named(&table_, "greek.ytr");
  ASSERT_NE(s, nullptr);
  PpSessionRecord *r = pp_record_lock(s);
  EXPECT_EQ(r->language, 17);
  EXPECT_EQ(r->greek_option, 1);
  pp_record_unlock(s);
  for (const char *bad : {"missing.ytr", "short.ytr"}) {
    ErrorLog::clear();
    const int before = host_.live;
    EXPECT_EQ(pp_session_create_named(&table_, bad), nullptr) << bad;
    EXPECT_TRUE(reported(0xAA0F)) << bad;
    EXPECT_EQ(host_.live, before) << bad;
  }
  // Without a name no file is read and the session gets language 0.
  PpSession *zero = pp_session_create_named(&table_, nullptr);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(pp_record_lock(zero)->language, 0);
  pp_record_unlock(zero);
  ErrorLog::clear();
  // A missing file leaves the count at 1: the language is added only once its file has been read.
  pp_session_add_language(zero, 0, "missing.ytr");
  EXPECT_TRUE(reported(0xAA0F));
  EXPECT_EQ(pp_record_lock(zero)->dictionary_count, 1);
  pp_record_unlock(zero);
}

TEST_F(PpModuleTest, CommandsStoreTheirValues) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  // Commands 4 and 5 keep the address of the block handle, not the block, so the handles must stay
  // in place while the session uses them.
  MemBlock stream = nullptr, output = nullptr;
  int tables = 0;
  const auto progress = [](int, int, int) { return 0; };
  const auto learn = [](void *, int, void *) { return 0; };
  EXPECT_EQ(pp_command(s, 4, reinterpret_cast<intptr_t>(&stream), 0), 0);
  EXPECT_EQ(pp_command(s, 5, reinterpret_cast<intptr_t>(&output), 0), 0);
  EXPECT_EQ(pp_command(s, 8, reinterpret_cast<intptr_t>(&tables), 0), 0);
  // Pairs each command with the field it fills, so that all values can be sent first and compared
  // afterwards. A command that wrote into a neighbour's field would then be noticed.
  const struct {
    int command, value;
    uint16_t PpSessionRecord::*field;
  } words[] = {{9, 5, &PpSessionRecord::command9},       {10, 1, &PpSessionRecord::learning_mode},
               {11, 77, &PpSessionRecord::command11},    {12, 3, &PpSessionRecord::dispatch_override},
               {15, 1, &PpSessionRecord::option15},      {16, 1, &PpSessionRecord::option16},
               {17, 1, &PpSessionRecord::option17}};
  for (const auto &w : words) EXPECT_EQ(pp_command(s, w.command, w.value, 0), 0) << w.command;
  // The plus turns a lambda without captures into a plain function pointer, which the cast needs.
  EXPECT_EQ(pp_command(s, 14, reinterpret_cast<intptr_t>(+progress), 0), 0);
  EXPECT_EQ(pp_command(s, 13, reinterpret_cast<intptr_t>(+learn), 0), 0);
  PpSessionRecord *r = pp_record_lock(s);
  EXPECT_EQ(r->input_stream, &stream);
  EXPECT_EQ(r->output_block, &output);
  EXPECT_EQ(r->result_tables, &tables);
  for (const auto &w : words) EXPECT_EQ(r->*w.field, w.value) << w.command;
  // Both callbacks land in the module's host table and not in the session record, so the sessions
  // of a module share them.
  EXPECT_EQ(s->module->table.progress, +progress);
  EXPECT_EQ(s->module->table.learning, +learn);
  int other = 0;
  // Command 18 writes the same field as command 8; the later one wins.
  EXPECT_EQ(pp_command(s, 18, reinterpret_cast<intptr_t>(&other), 0), 0);
  EXPECT_EQ(r->result_tables, &other);
  pp_record_unlock(s);

  pp_run_flags(s);
  EXPECT_EQ(pp_record_lock(s)->flags & PPF_CELL_DISPATCH, 0) << "the dispatch override clears it";
  pp_record_unlock(s);
}

TEST_F(PpModuleTest, UnknownCommandsAndFreeSessionsAnswerMinusOne) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  // Commands run from 1 to 18, so 0 and 19 are the nearest values outside.
  for (int command : {0, 19, -1, 1000}) {
    ErrorLog::clear();
    EXPECT_EQ(pp_command(s, command, 0, 0), -1) << command;
    EXPECT_TRUE(reported(0x7BAD)) << command;
  }
  EXPECT_EQ(pp_command(nullptr, 1, 0, 0), -1);
  pp_session_destroy(s);
  // The slot still exists after the session is destroyed, and the command must recognise it as
  // free.
  EXPECT_EQ(pp_command(s, 9, 1, 0), -1) << "a freed slot";
}

TEST_F(PpModuleTest, PageOpenAndClose) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pp_command(s, 1, 0, 0), 0);
  // The number of the open session's slot, 0 for the first.
  EXPECT_EQ(s->module->sessions->current, 0);
  EXPECT_NE(s->record, nullptr) << "the record stays locked while the page is open";
  EXPECT_NE(s->record->codes, nullptr);
  EXPECT_EQ(pp_command(s, 2, 0, 0), 0);
  EXPECT_EQ(s->record, nullptr);
  ErrorLog::clear();
  // With the record unlocked there is no open page, so a second close is an error.
  EXPECT_EQ(pp_command(s, 2, 0, 0), -1);
  EXPECT_TRUE(reported(0x7B00));
  // A session destroyed with its page open frees everything.
  EXPECT_EQ(pp_command(s, 1, 0, 0), 0);
}

TEST_F(PpModuleTest, AllowedCodesZeroOrCopied) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  uint8_t allowed[1280];
  std::memset(allowed, 1, sizeof allowed);
  ASSERT_EQ(pp_command(s, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
  ASSERT_EQ(pp_command(s, 1, 0, 0), 0);
  EXPECT_EQ(std::memcmp(s->record->allowed, allowed, 1280), 0);
  EXPECT_EQ(s->record->rules->active, 7);
  // A zero argument clears the table: no code is allowed and no rule stays active.
  ASSERT_EQ(pp_command(s, 7, 0, 0), 0);
  for (int c = 0; c < 1280; ++c) ASSERT_EQ(s->record->allowed[c], 0) << c;
  EXPECT_EQ(s->record->rules->active, 0);
  EXPECT_EQ(pp_command(s, 2, 0, 0), 0);
}

// A layout stream block {count, capacity, words...}.
MemBlock make_stream(const std::vector<uint16_t> &words, uint16_t capacity) {
  MemBlock b = nullptr;
  // Two head words, the capacity and one spare word, 2 bytes each: a capacity of 12 gives 2 * 14 +
  // 2 = 30 bytes. The words passed in must fit the capacity.
  const size_t size = 2 * (capacity + 2) + 2;
  EXPECT_EQ(mem_block_alloc(&b, size), size);
  auto *p = static_cast<uint16_t *>(mem_block_lock(&b));
  std::memset(p, 0, size);
  p[0] = static_cast<uint16_t>(words.size());
  p[1] = capacity;
  std::copy(words.begin(), words.end(), p + 2);
  return b;
}

TEST_F(PpModuleTest, RunWithoutShapesCopiesTheStream) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  const std::vector<uint16_t> words = {0x9601, 0xA204, 0x8001, 0x8002, 0x8003, 0x8004, 3, 4, 0x8100, 0x81FC};
  MemBlock stream = make_stream(words, 12);
  MemBlock output = nullptr;
  // Room for the two head words and a single stream word, so the run has to enlarge the block
  // before it can copy ten.
  ASSERT_EQ(mem_block_alloc(&output, 6), 6u);
  auto *o = static_cast<uint16_t *>(mem_block_lock(&output));
  o[0] = 0;
  o[1] = 1;
  for (auto [c, v] : std::vector<std::pair<int, intptr_t>>{{1, 0}, {4, reinterpret_cast<intptr_t>(&stream)},
                                                          {5, reinterpret_cast<intptr_t>(&output)}})
    ASSERT_EQ(pp_command(s, c, v, 0), 0);
  EXPECT_EQ(pp_command(s, 3, 0, 0), 0);
  EXPECT_EQ(pp_command(s, 2, 0, 0), 0);
  // Locked again, because a block that has grown may have moved.
  o = static_cast<uint16_t *>(mem_block_lock(&output));
  EXPECT_EQ(o[0], words.size());
  // The output is given the input's capacity plus 8, here 20, and not just the ten words used.
  EXPECT_EQ(o[1], 12 + 8);
  EXPECT_TRUE(std::equal(words.begin(), words.end(), o + 2));

  // The output block that cannot grow: reported, and the run fails.
  host_.fail_realloc_2 = 1;
  ErrorLog::clear();
  EXPECT_EQ(pp_command(s, 3, 0, 0), -1);
  EXPECT_TRUE(reported(0xA704));
  host_.fail_realloc_2 = 0;
  // These blocks belong to the test and not to the session, so closing the module does not free
  // them.
  mem_block_free(&stream);
  mem_block_free(&output);
}

TEST_F(PpModuleTest, RunOfAnEmptyStreamWithShapesReportsAndWritesNothing) {
  // One list makes the shape count nonzero, so the run does not take the plain copy of the stream.
  fake_.lists.push_back(make_list({u"a"}));
  const PpServices svc = fake_.services();
  pp_services_install(&svc);
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  MemBlock stream = make_stream({}, 0);
  MemBlock output = nullptr;
  ASSERT_EQ(mem_block_alloc(&output, 6), 6u);
  auto *o = static_cast<uint16_t *>(mem_block_lock(&output));
  o[0] = 0;
  o[1] = 1;
  pp_command(s, 4, reinterpret_cast<intptr_t>(&stream), 0);
  pp_command(s, 5, reinterpret_cast<intptr_t>(&output), 0);
  ErrorLog::clear();
  // The run answers 0 although it reports an error, so a caller learns of the empty stream only
  // from the log. The output keeps the count 0 and capacity 1 set above.
  EXPECT_EQ(pp_command(s, 3, 0, 0), 0);
  EXPECT_TRUE(reported(0x7010));
  o = static_cast<uint16_t *>(mem_block_lock(&output));
  EXPECT_EQ(o[0], 0);
  EXPECT_EQ(o[1], 1);
  mem_block_free(&stream);
  mem_block_free(&output);
}

// The engine's binding: lyn7_init opens the module; a language selection makes a real session.
class PpBindingTest : public EngineTest {};

// Goes through the engine's own session and services, without the fakes. No page is open, so the
// tables have to be locked before the codes are read, and are unlocked in reverse order.
TEST_F(PpBindingTest, LanguageSessionsForEnglishGermanGreekRussian) {
  for (int language : {1, 2, 17, 32}) {
    PpSession *ls = pp_language_create(session_, language);
    ASSERT_NE(ls, nullptr) << language;
    PpSessionRecord *r = pp_record_lock(ls);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->language, language);
    pp_tables_lock(ls);
    EXPECT_EQ(r->codes->lower['A'], 'a');
    pp_tables_unlock(ls);
    pp_record_unlock(ls);
    EXPECT_EQ(pp_language_free(session_, ls), 0);
  }
  // Reports of absent language data are expected here and filtered out; any other report fails the
  // test.
  EXPECT_TRUE(reports_besides_missing_language_data().empty());
}

}  // namespace
