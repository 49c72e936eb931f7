// The decision loaders against damaged data (each fault with its code, no session, nothing left
// allocated), the rebuild of rules and groups from the allowed codes, and the geometry tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/interface/engine_error.h"
#include "engine/postproc/pp_decision.h"
#include "engine/postproc/tests/pp_test_support.h"

namespace {

bool reported(int code) { return ErrorLog::contains(MOD_POSTPROC, SEV_ERROR, code); }

// Reads two bytes, high byte first. Neither index is checked, so at + 1 must lie inside the data.
uint16_t be(const std::vector<uint8_t> &d, size_t at) { return static_cast<uint16_t>(d[at] << 8 | d[at + 1]); }
void put_be(std::vector<uint8_t> &d, size_t at, uint16_t v) {
  d[at] = static_cast<uint8_t>(v >> 8);
  d[at + 1] = static_cast<uint8_t>(v);
}

// Tests that call open leave the page and its record locked. Closing the module in TearDown has to
// release both, because the fixture then expects no live block.
class PpDecisionTest : public PpTest {
 protected:
  // Opens a page and answers the session's locked record.
  PpSessionRecord *open(PpSession *s) {
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which needs a void
    // function.
    EXPECT_EQ(pp_command(s, 1, 0, 0), 0);
    return s->record;
  }
  // Sets the flag of each listed code and leaves the other flags of the 1280 at 0, so a call
  // replaces the earlier choice and does not add to it. The array is local: nothing may read it
  // once the command has returned.
  void allow(PpSession *s, std::initializer_list<int> codes_allowed) {
    uint8_t allowed[1280] = {};
    for (int c : codes_allowed) allowed[c] = 1;
    ASSERT_EQ(pp_command(s, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
  }
  // The index counts 16-bit words from the start of block 3. The pointer leads into the live
  // table, so words read through it change with the next allow.
  const uint16_t *variant_group(PpSessionRecord *r, int code) { return r->block3 + r->variant_index[code]; }
};

TEST_F(PpDecisionTest, DamagedDataFailsWithItsCode) {
  const std::vector<uint8_t> good = host_.decision;
  // Counts 16-bit words: block 3 takes 2 * n bytes, and offset 2 * n + 3 is the fourth byte of the
  // magic that closes it.
  const size_t n = be(good, DEC_BLOCK3_COUNT_AT);
  // The index cases write one entry of a table. The entries start 4 bytes into block 2 and take 2
  // bytes per code, so 'B' (66) sits at 4 + 132 = 136; the variant table follows 1280 entries
  // later. The values n - 1 and n - 3 are themselves inside block 3, but leave a group only one or
  // three words before its end.
  const struct {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
    int code, block_code;
  } cases[] = {
      {"short block 1", [](auto &d) { d.resize(30000); }, 0xAA02, 0xAA00},
      {"first magic", [](auto &d) { d[1] ^= 1; }, 0xAA03, 0xAA00},
      {"magic at 14,724", [](auto &d) { d[14724 + 3] ^= 1; }, 0xAA04, 0xAA00},
      {"short block 2", [](auto &d) { d.resize(DEC_BLOCK2_AT + 100); }, 0xAA30, 0xAA2F},
      {"block 2 magic", [](auto &d) { d[DEC_BLOCK2_AT] = 0; }, 0xAA33, 0xAA2F},
      {"short block 3", [n](auto &d) { d.resize(DEC_BLOCK3_AT + n); }, 0xAA30, 0xAA2F},
      {"closing magic", [n](auto &d) { d[DEC_BLOCK3_AT + 2 * n + 3] ^= 0xFF; }, 0xAA34, 0xAA2F},
      {"group beyond block 3", [n](auto &d) { put_be(d, DEC_BLOCK2_AT + 4 + 2 * 'B', static_cast<uint16_t>(n - 1)); },
       0xAA2F, 0xAA2F},
      {"variant group beyond block 3",
       [n](auto &d) { put_be(d, DEC_BLOCK2_AT + 4 + 2 * 1280 + 2 * 'O', static_cast<uint16_t>(n - 3)); }, 0xAA2F,
       0xAA2F},
      {"eleven rules", [](auto &d) { put_be(d, DEC_RULES_AT, 11); }, 0xAA2F, 0xAA2F},
  };
  for (const auto &c : cases) {
    // Starts again from the undamaged copy, so that each case carries one fault alone.
    host_.decision = good;
    c.damage(host_.decision);
    ErrorLog::clear();
    // The open module already holds blocks, so the failed creation is compared with this count and
    // not with zero.
    const int before = host_.live;
    EXPECT_EQ(create(1), nullptr) << c.what;
    EXPECT_TRUE(reported(c.code)) << c.what;
    // One fault is reported at three levels: the exact cause, the loader of the block and the
    // session's creation (0x7011). Where cause and loader share a code, the two checks look for
    // the same report.
    EXPECT_TRUE(reported(c.block_code)) << c.what;
    EXPECT_TRUE(reported(0x7011)) << c.what;
    EXPECT_EQ(host_.live, before) << c.what;
  }
  host_.decision = good;
  // Ten creations have failed by now, more than the module has session slots, so success here also
  // shows that a failed creation gives its slot back.
  EXPECT_NE(create(1), nullptr);
}

// Random damage to the indexes, the rule record and block 3: the load either refuses the data or
// gives tables that the rebuild walks without leaving them (the sanitizers watch every access).
TEST_F(PpDecisionTest, RandomDamageIsRefusedOrStaysInsideTheTables) {
  const std::vector<uint8_t> good = host_.decision;
  uint32_t seed = 12345;
  // The fixed seed makes a failing round repeatable. The low eight bits are dropped because in a
  // generator of this kind, modulo a power of two, they repeat after short periods.
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  int loaded = 0, refused = 0;
  uint8_t all[1280];
  std::memset(all, 1, sizeof all);
  for (int round = 0; round < 300; ++round) {
    host_.decision = good;
    for (int k = 0; k < 4; ++k) {
      // Picks a byte from block 2 to the end of the data; block 1 stays intact, so these rounds do
      // not end at its checks.
      const size_t at = DEC_BLOCK2_AT + next() % (good.size() - DEC_BLOCK2_AT);
      host_.decision[at] = static_cast<uint8_t>(next());
    }
    ErrorLog::clear();
    PpSession *s = create(1);
    if (s == nullptr) {
      ++refused;
      continue;
    }
    ++loaded;
    // Rebuilds once with every code allowed and once with none, so that both outcomes of the
    // member checks are walked.
    EXPECT_EQ(pp_command(s, 7, reinterpret_cast<intptr_t>(all), 0), 0);
    EXPECT_EQ(pp_command(s, 7, 0, 0), 0);
    // Frees the slot for the next round. Without this the ninth accepted load would find no slot
    // and be counted as refused.
    pp_session_destroy(s);
  }
  // Both counts must be above zero, or the rounds would have exercised only one of the two
  // outcomes.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(PpDecisionTest, RulesFollowTheAllowedCodes) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  std::vector<int> all;
  for (int c = 33; c < 127; ++c) all.push_back(c);
  uint8_t allowed[1280] = {};
  for (int c : all) allowed[c] = 1;
  // Sent before the page is open; the rule counts read after opening must already reflect it.
  ASSERT_EQ(pp_command(s, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
  PpSessionRecord *r = open(s);
  EXPECT_EQ(r->rules->count, 7);
  EXPECT_EQ(r->rules->active, 7);
  // Taking away '5' breaks one side of rule 1 only. Its kind loses the 0x8000 bit and reads 2,
  // while rule 0 keeps 0x8002, and the active count goes from 7 to 6. The allowed table is indexed
  // by side first, then by rule.
  allowed['5'] = 0;
  ASSERT_EQ(pp_command(s, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
  EXPECT_EQ(r->rules->active, 6);
  EXPECT_EQ(r->rules->kind[1], 2) << "s -> 5 is inactive";
  EXPECT_EQ(r->rules->allowed[0][1], 1);
  EXPECT_EQ(r->rules->allowed[1][1], 0);
  EXPECT_EQ(r->rules->kind[0], 0x8002);
}

TEST_F(PpDecisionTest, VariantGroupSlotsNameTheAllowedMembers) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  PpSessionRecord *r = open(s);
  allow(s, {'0'});
  EXPECT_EQ(variant_group(r, 'O')[0] & 0x8000, 0) << "O itself is not allowed";
  // Slots from word 2 on hold the word positions of the allowed members, closed by 0. Members
  // start at word 8 of the group, so O and 0 give 8, 9, 0.
  allow(s, {'O', '0'});
  const uint16_t *g = variant_group(r, 'O');
  EXPECT_NE(g[0] & 0x8000, 0);
  EXPECT_EQ(g[2], 8);
  EXPECT_EQ(g[3], 9);
  EXPECT_EQ(g[4], 0);
  allow(s, {'O'});
  EXPECT_EQ(variant_group(r, 'O')[0] & 0x8000, 0) << "the only allowed member is O itself";
  // Kind 0 groups stay active whatever is allowed.
  allow(s, {});
  EXPECT_NE(variant_group(r, 918)[0] & 0x8000, 0);
}

TEST_F(PpDecisionTest, TheStrokeGroupFillsItsSecondSlot) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  PpSessionRecord *r = open(s);
  allow(s, {'l'});
  const uint16_t *g = variant_group(r, 1);
  EXPECT_EQ(g[0], 0x8001);
  EXPECT_EQ(g[2], 8 + 3) << "l is the fourth member";
  EXPECT_EQ(g[3], g[2]);
  allow(s, {'I', '1'});
  EXPECT_EQ(g[2], 8);
  EXPECT_EQ(g[3], 8 + 5);
}

TEST_F(PpDecisionTest, ConfusionGroupsMarkAGroupWithoutAllowedMembers) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  PpSessionRecord *r = open(s);
  allow(s, {'!', 'l'});
  const uint16_t x = r->confusion_index['!'];
  ASSERT_NE(x, 0);
  // The mark shares its word with the offset, so x can be added to block 3 only while the top bit
  // is clear.
  EXPECT_EQ(x & 0x8000, 0);
  const uint16_t *g = r->block3 + x;
  EXPECT_EQ(g[0], 3 << 8 | 3);
  // The slot holds a word position inside the group: 7, where 'l' is found below. The 0 after it
  // ends the list.
  EXPECT_EQ(g[1], 3 + 2 + 2) << "only l, the third member";
  EXPECT_EQ(g[2], 0);
  EXPECT_EQ(g[g[1]], 'l');
  allow(s, {'!'});
  // Read again from the record, since x holds the value from before this rebuild. Allowing '!'
  // itself does not count as a member.
  EXPECT_NE(r->confusion_index['!'] & 0x8000, 0);
  EXPECT_NE(r->confusion_index[230] & 0x8000, 0) << "a group with no members";
}

TEST_F(PpDecisionTest, GeometryCodeReadsTheBaseOfSameShapeLetters) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  PpSessionRecord *r = open(s);
  EXPECT_EQ(pp_geometry_code(r, 211), 'O');   // Ó
  EXPECT_EQ(pp_geometry_code(r, 347), 's');   // ś
  EXPECT_EQ(pp_geometry_code(r, 193), 193);   // Á: cases differ by more than size
  EXPECT_EQ(pp_geometry_code(r, 'A'), 'A');
  EXPECT_EQ(pp_geometry_code(r, 972), 972) << "outside Latin and Cyrillic 0x20 does not count";
  EXPECT_EQ(pp_geometry_code(r, 1049), 1048);  // Й
  // A code beyond the 1280 table entries comes back unchanged.
  EXPECT_EQ(pp_geometry_code(r, 5000), 5000);
}

TEST_F(PpDecisionTest, GeometryTables) {
  const PpServices svc = fake_.services();
  pp_services_install(&svc);
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  allow(s, {'A', 'a', 'g'});
  int dummy = 0;
  // The fake geometry functions ignore this argument, so the address of any object will do.
  const intptr_t data = reinterpret_cast<intptr_t>(&dummy);

  // Recognition data without geometry records: nothing built.
  EXPECT_EQ(pp_command(s, 6, data, 0), 0);
  PpSessionRecord *r = pp_record_lock(s);
  EXPECT_EQ(r->geometry_count, 0);
  EXPECT_EQ(r->geometry_handle[0], nullptr);
  pp_record_unlock(s);

  // Five records; top values b = 10, bottom h = 6, s = 16.
  std::vector<int8_t> rec(3 * 1280, 0);
  // A record is three runs of 1280 bytes: tops, bottoms and a flag that the code has geometry.
  const auto set = [&rec](int c, int top, int bottom) {
    rec[c] = static_cast<int8_t>(top);
    rec[1280 + c] = static_cast<int8_t>(bottom);
    rec[2560 + c] = 1;
  };
  set('A', 10, 0);
  set('a', 6, 2);
  set('g', 6, 6);
  set('O', 10, 0);
  set(211, 12, 0);  // Ó: taller than every other code
  set(912, 6, 0);
  set(1044, 10, 0);
  set(1076, 10, 0);
  fake_.geometry.assign(5, rec);
  EXPECT_EQ(pp_command(s, 6, data, 0), 0);
  r = pp_record_lock(s);
  EXPECT_EQ(r->geometry_count, 5);
  pp_geometry_lock(s);
  // Each record takes 2560 bytes of a table, 1280 for tops and then 1280 for bottoms. These
  // pointers hold only until the geometry is unlocked.
  const uint8_t *t1 = r->geometry[0], *t2 = r->geometry[1];
  EXPECT_EQ(t2['A'], 0);
  // The distance from the top value is 10 - 6 = 4; scaled by 16 with half the divisor added for
  // rounding, 72 / 16 gives 4. The bottom of 'a' comes out the same from 6 - 2.
  EXPECT_EQ(t2['a'], (4 * 16 + 8) / 16);
  EXPECT_EQ(t2[1280 + 'a'], (4 * 16 + 8) / 16);
  EXPECT_EQ(t2[1280 + 'g'], 0);
  EXPECT_EQ(t2['b'], 255) << "a code without geometry";
  EXPECT_EQ(t2[211], 0) << "above the record's top: kept at 0";
  EXPECT_EQ(t1[211], t1['O']) << "table 1 reads Ó at O";
  EXPECT_EQ(t2[1076], 255) << "equal to 1044";
  EXPECT_EQ(t2[1044], 0);
  EXPECT_EQ(t2[912], (4 * 16 + 8) / 16);
  EXPECT_EQ(t2[4 * 2560 + 912], 255) << "record 4 leaves out 912..975";
  EXPECT_EQ(t2[4 * 2560 + 'A'], 0);
  pp_geometry_unlock(s);
  pp_record_unlock(s);
}

}  // namespace
