// The shape base: page settings with the engine's overrides, pages and records, the directory,
// the life of a page, the accessors of the current base and of a given base, trial bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/interface/recognition_params.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/tests/shape_images.h"

namespace {

using ShapeBaseTest = ShapeBaseFixture;

// The same values are reached by two routes: the struct filled by shape_settings_get and the copy
// kept with page 0 of the fixture's base. Key 4 is also what page_capacity reports, so its 600
// turns up again as the capacity of page 0.
TEST_F(ShapeBaseTest, SettingsAreTheDefaultsWithTheEngineOverrides) {
  ShapePageSettings s;
  ASSERT_EQ(shape_settings_get(&s), 0);
  // Keys 3 and 21 are left out of this table; the next test shows that they accept values of their
  // own. The 6000 of key 7 comes back as the capacity in the header of a page's tree.
  const int expected[][2] = {{1, 26102}, {2, 1},  {4, 600}, {5, 500}, {6, 2000}, {7, 6000}, {8, 70},
                             {9, 1},     {10, 0}, {11, 1},  {12, 1},  {13, 1},   {14, 21},  {15, 9},
                             {16, 1},    {17, 1}, {18, 21}, {19, 9},  {20, 2}};
  for (const auto &[key, value] : expected) EXPECT_EQ(shape_setting(&s, key), value) << "key " << key;
  EXPECT_NE(s.created, 0);
  ShapePageSettings page;
  ASSERT_EQ(page_settings_copy(pages(), 0, &page), 0);
  EXPECT_EQ(shape_setting(&page, 19), 9);
  EXPECT_EQ(page_capacity(pages(), 0), 600);
}

// Each case overrides one key and asks only whether the settings as a whole are still accepted.
// The pair 4 and 5 for key 15 marks the edge of its range: 4 is refused and 5 passes.
TEST_F(ShapeBaseTest, OverrideValuesAreCheckedKeyByKey) {
  struct Case {
    int key, value;
    bool ok;
  } cases[] = {
      {15, 4, false}, {15, 5, true},  {19, 2, false}, {2, 3, false}, {8, 101, false}, {9, 0, false},
      {13, 5, false}, {20, 0, false}, {17, 3, true},  {3, 99, true}, {21, 7, true},   {14, -5, true},
  };
  // The cases rely on each use_settings call replacing the one before it: {17, 3} must pass
  // although the refused {20, 0} was in force just earlier.
  for (const Case &c : cases) {
    use_settings({c.key, c.value});
    ShapePageSettings s;
    EXPECT_EQ(shape_settings_get(&s) == 0, c.ok) << "key " << c.key << " value " << c.value;
  }
  // An invalid value makes page creation fail with 17.
  use_settings({15, 4});
  // Cleared here so that 17 can only come from page_create. The log is not cleared again before
  // shapebase_create, so the 1 is looked for among the reports of both calls.
  ErrorLog::clear();
  EXPECT_EQ(page_create(pages(), 1), -1);
  EXPECT_TRUE(reported(17));
  EXPECT_EQ(shapebase_create(&mem_), nullptr);
  EXPECT_TRUE(reported(1));
}

TEST_F(ShapeBaseTest, RecordsFillThePageAndKeepTheirImage) {
  // Key 4 is the page capacity, so page 1 is full after two records. The override has to be in
  // force before page_create, because a page keeps its own copy of the settings.
  use_settings({4, 2});
  ASSERT_EQ(page_create(pages(), 1), 0);
  // Gives the index the next record will take: 0 on an empty page, -1 once the page is full.
  EXPECT_EQ(page_next_record(pages(), 1), 0);
  const TestImage a = glyph(1), b = glyph(2);
  // The last two arguments are the halvings and the density, read back below as 1 and 7.
  EXPECT_EQ(add_record(1, a, 1, 7), 0);
  EXPECT_EQ(add_record(1, b), 1);
  EXPECT_EQ(page_live_count(pages(), 1), 2);
  EXPECT_EQ(page_high_water(pages(), 1), 2);
  EXPECT_EQ(page_next_record(pages(), 1), -1) << "the page is full";
  ErrorLog::clear();
  // The length in the geometry counts bytes while the vector counts 32-bit words, hence the factor
  // 4. The record is added directly here, not through add_record, so that the refusal and its
  // report 449 can be checked.
  const std::vector<uint32_t> data = a.with_plane();
  const ShapeGeometry g{a.rows, a.width, static_cast<int32_t>(data.size() * 4), 0, 0};
  int r = -1;
  EXPECT_EQ(shape_record_add(pages(), 1, data.data(), &g, &r), -1);
  EXPECT_TRUE(reported(449));

  ShapeGeometry got{};
  const uint32_t *image = shape_image_get(pages(), 1, 0, &got);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(got.rows, a.rows);
  EXPECT_EQ(got.width, a.width);
  EXPECT_EQ(got.length, static_cast<int>(data.size() * 4));
  EXPECT_EQ(got.halvings, 1);
  EXPECT_EQ(got.density, 7);
  EXPECT_EQ(std::vector<uint32_t>(image, image + data.size()), data);
  // Each image obtained is released again; the copy for the comparison was taken while the pointer
  // was still held.
  EXPECT_EQ(shape_image_release(pages(), 1, 0), 0);
  ShapeRecord *rec = shape_record_lock(pages(), 1, 0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->head.klass, SHAPE_STATE_NEW);
  // The stored image has four more rows than the height in the record's head, two of them blank
  // rows at the top: an image of 24 rows has a height of 20.
  EXPECT_EQ(rec->head.height, a.rows - 4);
  shape_record_unlock(pages(), 1, 0);
}

// The records an image may match: live, not kept apart, within the reach in rows and width and
// of the same halvings; a record the matcher cannot read is listed whatever its size, so that its
// reader meets it. Without a reach every live record not kept apart is listed.
TEST_F(ShapeBaseTest, NearRecordsAreThoseOfAlikeSizeAndHalvings) {
  ASSERT_EQ(page_create(pages(), 1), 0);
  const TestImage base = glyph(1, 24, 16);
  ASSERT_EQ(add_record(1, base), 0);
  ASSERT_EQ(add_record(1, glyph(2, 28, 20)), 1);  // 4 more rows and columns: the edge of the reach
  ASSERT_EQ(add_record(1, glyph(3, 29, 16)), 2);  // 5 more rows
  ASSERT_EQ(add_record(1, glyph(4, 24, 11)), 3);  // 5 fewer columns
  ASSERT_EQ(add_record(1, glyph(5, 24, 16), 1), 4);  // other halvings
  ASSERT_EQ(add_record(1, glyph(6, 24, 16)), 5);
  // Same size and halvings as the base, so only being set apart can keep record 5 out; it is
  // missing from every expected list.
  ASSERT_EQ(shape_record_set_apart(pages(), 1, 5), 0);
  // Far in size, and stored without its plane.
  const TestImage far = glyph(7, 60, 40);
  const std::vector<uint32_t> bits = far.with_plane();
  // Twice the word count is half of the length in bytes, so the stored length ends before the
  // plane. For 100 words that is 200 bytes instead of 400.
  const ShapeGeometry g{far.rows, far.width, static_cast<int32_t>(bits.size() * 2), 0, 0};
  int r = -1;
  ASSERT_EQ(shape_record_add(pages(), 1, bits.data(), &g, &r), 0);
  ASSERT_EQ(r, 6);
  // A record locked beforehand is read as well.
  ASSERT_NE(shape_record_lock(pages(), 1, 1), nullptr);

  // With a reach of 4, record 1 is just inside and records 2 and 3, each off by 5, are outside. A
  // reach of 3 drops record 1, and 5 brings in 2 and 3. Record 4 differs in halvings and appears
  // only with -1. Record 6 is in all the lists because it cannot be read.
  struct Case {
    int within;
    std::vector<int> listed;
  } cases[] = {{4, {0, 1, 6}}, {3, {0, 6}}, {5, {0, 1, 2, 3, 6}}, {-1, {0, 1, 2, 3, 4, 6}}};
  for (const Case &c : cases) {
    // One slot for each record the page has handed out, here 7, which is the most that can be
    // listed.
    std::vector<int> out(static_cast<size_t>(page_high_water(pages(), 1)), -1);
    int n = -1;
    ASSERT_EQ(shape_records_near(pages(), 1, base.rows, base.width, 0, c.within, out.data(), &n), 0);
    // If the call fails and n stays -1, the clamp keeps resize from seeing a negative number
    // turned into a huge size.
    out.resize(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(out, c.listed) << "within " << c.within;
  }
  shape_record_unlock(pages(), 1, 1);
  int n = 0, room[8];
  EXPECT_EQ(shape_records_near(pages(), 7, 10, 10, 0, 4, room, &n), -1) << "a page that does not exist";
}

// A record whose reading was put first by its string index alone (the dictionary's word choice)
// is stored with its strings in the order they stand, each beside its own reading's score and
// values; a record in order is stored as it is.
TEST_F(ShapeBaseTest, StoredReadingsKeepTheirOwnScores) {
  struct Case {
    const char *what;
    CandidateRecord in;
    int put_first;  // the reading moved to the front, 0 for none
    std::vector<std::pair<std::string, int>> back;
  };
  const CandidateRecord three = candidates({{"4", 10}, {"A", 15}, {"d", 35}});
  const CandidateRecord long_strings = candidates({{"fifty", 20}, {"ffl", 30}, {"fi", 40}});
  // The expected lists follow the order of the strings, not of the readings. The reading moved to
  // the front comes back with the score that led before: "d" goes in with 35, is put first and
  // returns with 10, while "4" and "A" keep 10 and 15.
  const Case cases[] = {
      {"in order", three, 0, {{"4", 10}, {"A", 15}, {"d", 35}}},
      {"the last moved first", three, 2, {{"4", 10}, {"A", 15}, {"d", 10}}},
      {"the second moved first", three, 1, {{"4", 10}, {"A", 10}, {"d", 35}}},
      {"strings of several codes", long_strings, 2, {{"fifty", 20}, {"ffl", 30}, {"fi", 20}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    CandidateRecord in = k.in;
    // Gives each reading its own values before the move, so that a mix-up shows. "d" at index 2
    // gets body height 22 and must still have it beside its string after being put first and
    // stored.
    for (int i = 0; i < in.count; ++i) in.margin_a[i] = -10 * i, in.body_height[i] = 20 + i;
    candidates_put_first(&in, k.put_first);
    // A fresh record for each case, so that no earlier result can influence what is read back.
    const int r = add_record(0, glyph(3));
    ASSERT_EQ(shape_result_store(pages(), 0, r, &in), 0);
    CandidateRecord back{};
    ASSERT_EQ(shape_result_get(pages(), 0, r, &back), 0);
    ASSERT_EQ(back.count, static_cast<int>(k.back.size()));
    for (int j = 0; j < back.count; ++j) {
      const uint16_t *t = candidates_string(&back, j);
      ASSERT_NE(t, nullptr);
      std::string text;
      for (; *t != 0; ++t) text += static_cast<char>(*t);
      EXPECT_EQ(text, k.back[j].first) << "reading " << j;
      EXPECT_EQ(back.score[j], k.back[j].second) << "reading " << j;
      EXPECT_EQ(back.body_height[j], 20 + j) << "the values travel with their string";
    }
  }
}

TEST_F(ShapeBaseTest, ResultsGoInOnceAndOnlyBetterScoresReplaceThem) {
  const int r = add_record(0, glyph(3));
  CandidateRecord c = candidates({{"a", 10}, {"o", 40}}, 300);
  c.margin_a[0] = -20;
  c.body_height[0] = 33;
  ASSERT_EQ(shape_result_set(pages(), 0, r, &c), 0);
  CandidateRecord back{};
  ASSERT_EQ(shape_result_get(pages(), 0, r, &back), 0);
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(first_string(back), "a");
  // The index counts codes from the start of the strings, terminators included: "a" takes one code
  // and a zero, so "o" starts at 2.
  EXPECT_EQ(back.string_index[1], 2);
  EXPECT_EQ(back.score[1], 40);
  EXPECT_EQ(back.margin_a[0], -20) << "kept biased by 128";
  EXPECT_EQ(back.margin_b[0], 0);
  EXPECT_EQ(back.body_height[0], 33);
  // 300 is 0x12C, so the run comes back as 0x2C, which is 44.
  EXPECT_EQ(back.run, 300 & 0xFF) << "the low byte of the run";

  const CandidateRecord same_score = candidates({{"e", 10}});
  ASSERT_EQ(shape_result_set(pages(), 0, r, &same_score), 0);
  ASSERT_EQ(shape_result_get(pages(), 0, r, &back), 0);
  EXPECT_EQ(first_string(back), "a") << "a first score of 10 does not replace 10";

  const CandidateRecord better = candidates({{"e", 5}});
  ASSERT_EQ(shape_result_set(pages(), 0, r, &better), 0);
  ASSERT_EQ(shape_result_get(pages(), 0, r, &back), 0);
  // The better result replaces the whole list, not just its first reading: "o" is gone as well.
  EXPECT_EQ(back.count, 1);
  EXPECT_EQ(first_string(back), "e");
  ShapeGeometry g{};
  ASSERT_NE(shape_image_get(pages(), 0, r, &g), nullptr);
  shape_image_release(pages(), 0, r);
  EXPECT_EQ(g.rows, glyph(3).rows) << "the image fields survive a new result";

  const CandidateRecord none = candidates({});
  // shape_result_store does not compare scores as shape_result_set does: an empty list replaces
  // the stored reading with score 5. The first score of an empty result reads 255.
  ASSERT_EQ(shape_result_store(pages(), 0, r, &none), 0);
  ASSERT_EQ(shape_result_get(pages(), 0, r, &back), 0);
  EXPECT_EQ(back.count, 0);
  EXPECT_EQ(back.score[0], 255);
}

TEST_F(ShapeBaseTest, DirectoryNumbersShapesInOrderOfFirstUse) {
  int e = -1;
  ASSERT_EQ(directory_find_or_add(base_, 0, 5, &e), 0);
  EXPECT_EQ(e, 0);
  ASSERT_EQ(directory_find_or_add(base_, 2, 1, &e), 0);
  EXPECT_EQ(e, 1);
  ASSERT_EQ(directory_find_or_add(base_, 0, 5, &e), 0);
  EXPECT_EQ(e, 0) << "a pair already present keeps its entry";
  int n = 0, p = -1, r = -1;
  directory_count(base_, &n);
  EXPECT_EQ(n, 2);
  directory_pages(base_, &n);
  // The pages in use are the highest page number seen plus one, so page 1 is counted although no
  // entry names it.
  EXPECT_EQ(n, 3) << "page 2 raised the pages in use";
  ASSERT_EQ(directory_entry(base_, 1, &p, &r), 0);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(directory_entry(base_, 2, &p, &r), -1);

  // Past the first 1,600 entries the directory grows by 400.
  for (int k = 2; k < 1700; ++k) {
    // Room is made before every addition. Entries 0 and 1 are taken, so starting k at 2 keeps
    // record number and entry number equal, which is why entry 1650 can be checked against record
    // 1650.
    directory_grow(base_);
    ASSERT_EQ(directory_find_or_add(base_, 1, k, &e), 0) << k;
    ASSERT_EQ(e, k);
  }
  ASSERT_EQ(directory_entry(base_, 1650, &p, &r), 0);
  EXPECT_EQ(r, 1650);
}

TEST_F(ShapeBaseTest, NewPageForgetsShapeNumbersButKeepsPageZero) {
  const int r0 = add_record(0, glyph(4)), r1 = add_record(0, glyph(5));
  ASSERT_EQ(page_create(pages(), 1), 0);
  int e = -1;
  // Only r1 gets a shape number, so the check below covers a record whose number must be wiped and
  // one that had none.
  ASSERT_EQ(directory_find_or_add(base_, 0, r1, &e), 0);
  ASSERT_EQ(shape_entry_set(pages(), 0, r1, e), 0);
  ASSERT_EQ(directory_find_or_add(base_, 1, 0, &e), 0);

  ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
  // shapebase_count takes no base and works on the current one, so the base has to be made current
  // first.
  shapebase_set_current(base_);
  int16_t count = -1;
  EXPECT_EQ(shapebase_count(&count), 0);
  EXPECT_EQ(count, 0);
  int n = 0;
  directory_pages(base_, &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(pages()[1].table, nullptr) << "page 1 is freed";
  EXPECT_EQ(page_live_count(pages(), 0), 2);
  for (int r : {r0, r1}) {
    ShapeRecord *rec = shape_record_lock(pages(), 0, r);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->head.entry_id, SHAPE_ENTRY_UNSEEN);
    shape_record_unlock(pages(), 0, r);
  }
  ASSERT_NE(shape_tree_current(), nullptr) << "page 0 is locked with its tree";
  EXPECT_EQ(shapebase_page_close(base_, nullptr), 0);
  EXPECT_EQ(shape_tree_current(), nullptr);
  EXPECT_EQ(pages()[0].address, nullptr) << "parked between calls";
}

TEST_F(ShapeBaseTest, RunParametersNameTheBaseOfThePage) {
  add_record(0, glyph(4));
  int e = -1;
  directory_find_or_add(base_, 0, 0, &e);
  RecognitionParams params{};
  // The base reaches shapebase_begin_page only through the parameters. The entry added above must
  // be gone afterwards, and page 0 stays locked until shapebase_end_page.
  params.shape_base = base_;
  ASSERT_EQ(shapebase_begin_page(&params), 0);
  int n = -1;
  directory_count(base_, &n);
  EXPECT_EQ(n, 0);
  EXPECT_NE(pages()[0].address, nullptr);
  ASSERT_EQ(shapebase_end_page(&params), 0);
  EXPECT_EQ(pages()[0].address, nullptr);
  EXPECT_EQ(shapebase_begin_page(nullptr), -1);
}

TEST_F(ShapeBaseTest, AllblockAndAllbunloLockThePageAndItsTree) {
  ASSERT_EQ(allblock(pages(), 0), 0);
  const ShapeTree *t = shape_tree_current();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->page, 0);
  EXPECT_EQ(t->header->next_unused, 1);
  EXPECT_EQ(t->header->stamp, 1);
  EXPECT_EQ(t->header->capacity, 6000);
  EXPECT_EQ(allblock(pages(), 0), 0) << "locking again is allowed";
  EXPECT_NE(page_settings(pages(), 0), nullptr);
  // Locks are not counted: one allbunlo undoes both allblock calls, and the next one fails with
  // 505.
  EXPECT_EQ(allbunlo(pages(), 0), 0);
  ErrorLog::clear();
  EXPECT_EQ(allbunlo(pages(), 0), -1);
  EXPECT_TRUE(reported(505));
  EXPECT_EQ(allblock(pages(), 4), -1);
  EXPECT_TRUE(reported(605));
}

TEST_F(ShapeBaseTest, CurrentBaseAccessorsReachShapesByNumber) {
  const int r = add_record(0, glyph(6));
  const CandidateRecord c = candidates({{"x", 12}, {"k", 30}});
  shape_result_set(pages(), 0, r, &c);
  int e = -1;
  directory_find_or_add(base_, 0, r, &e);
  shapebase_set_current(base_);

  // Starts at a value that is neither 0 nor -1, so the check shows that shape_get wrote it.
  int status = 5;
  auto *list = static_cast<CandidateList *>(shape_get(0, &status));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list->count, 2);
  EXPECT_EQ(list->score[0], 12);
  ErrorLog::clear();
  EXPECT_EQ(shape_get(1, &status), nullptr);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(reported(685));
  int16_t id = 0;
  // The base holds a single shape, yet 7 is given back as it is: the index is not checked against
  // the count.
  EXPECT_EQ(shape_index_at(7, &id), 0);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(shapebase_lock_all(), 0);
  EXPECT_EQ(shapebase_unlock_all(), 0);
  EXPECT_EQ(shapebase_unlock_all(), -1) << "every record was unlocked already";
  EXPECT_TRUE(reported(457));

  int height = 0, width = 0;
  const uint32_t *rows = shape_bitmap(0, &height, &width);
  ASSERT_NE(rows, nullptr);
  const TestImage g = glyph(6);
  EXPECT_EQ(height, g.rows - 4);
  EXPECT_EQ(width, g.width);
  EXPECT_EQ(rows[0], g.bits[2]) << "behind the two blank top rows";
  // The rows point into the record, which has to be unlocked once they have been read.
  shape_record_unlock(pages(), 0, r);
  ErrorLog::clear();
  EXPECT_EQ(shape_bitmap(3, &height, &width), nullptr);
  EXPECT_TRUE(reported(265));
}

TEST_F(ShapeBaseTest, GivenBaseAccessorsReadAndScaleShapes) {
  const int r = add_record(0, glyph(7, 24, 20));
  const CandidateRecord c = candidates({{"fi", 20}, {"A", 90}});
  shape_result_set(pages(), 0, r, &c);
  int e = -1;
  directory_find_or_add(base_, 0, r, &e);

  uint16_t codes[64];
  int score = -1, n = -1;
  ASSERT_EQ(shape_alt_count(base_, 0, &n), 0);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(shape_alt_get(base_, 0, 0, codes, &score), 0);
  EXPECT_EQ(codes[0], 'f');
  EXPECT_EQ(codes[2], 0);
  EXPECT_EQ(score, 20);
  ASSERT_EQ(shape_alt_get(base_, 0, 1, codes, &score), 0);
  EXPECT_EQ(codes[0], 'A');
  EXPECT_EQ(score, 90);
  EXPECT_EQ(shape_alt_get(base_, 0, 2, codes, &score), -1) << "j equal to the count";
  // The buffer size of 2 leaves room for one code and the closing zero, so "fi" is cut to "f".
  ASSERT_EQ(shape_get_codes(base_, 0, codes, 2), 0);
  EXPECT_EQ(codes[0], 'f');
  EXPECT_EQ(codes[1], 0) << "at most n - 1 codes";
  int32_t confidence = -1;
  ASSERT_EQ(shape_get_confidence(base_, 0, &confidence), 0);
  // The confidence is the score of the first reading.
  EXPECT_EQ(confidence, 20);
  ErrorLog::clear();
  EXPECT_EQ(shape_get_confidence(base_, 9, &confidence), -1);
  EXPECT_TRUE(reported(685));

  // width 20: d up to 1.5 x width keeps the shift 0; each halving needed adds 1.
  const int cases[][2] = {{30, 0}, {31, 1}, {61, 1}, {62, 2}, {0, 0}};
  for (const auto &[d, shift] : cases) {
    ASSERT_EQ(shape_set_scale(base_, 0, d), 0);
    ShapeGeometry g{};
    shape_image_get(pages(), 0, r, &g);
    shape_image_release(pages(), 0, r);
    EXPECT_EQ(g.halvings, shift) << "d " << d;
  }
}

TEST_F(ShapeBaseTest, ClearingAPageFreesItsRecordsAndResetsItsTree) {
  add_record(0, glyph(8));
  add_record(0, glyph(9));
  ASSERT_EQ(allblock(pages(), 0), 0);
  // Moves the counter away from its starting value of 1, so that the reset is visible. The tree
  // can be reached this way only while the page is locked.
  shape_tree_current()->header->next_unused = 5;
  ASSERT_EQ(shapebase_page_clear(pages(), 0), 0);
  EXPECT_EQ(page_high_water(pages(), 0), 0);
  EXPECT_EQ(page_live_count(pages(), 0), 0);
  EXPECT_EQ(shape_tree_current()->header->next_unused, 1);
  EXPECT_EQ(page_next_record(pages(), 0), 0);
  allbunlo(pages(), 0);
}

// Memory that runs out at any allocation of the base's creation leaves nothing behind (the leak
// checker watches) and is reported.
int g_allocs_left = 0;
// The count is tested before it is lowered, so a budget of 2 grants two allocations and refuses
// every later one. It keeps falling below zero, so nothing is granted again until the test resets
// it.
void *failing_alloc(size_t size) { return g_allocs_left-- > 0 ? builtin_alloc(size) : nullptr; }

TEST(ShapeBaseMemory, CreationFailsCleanlyAtEveryAllocation) {
  engine_set_error_handler(ErrorLog::record);
  const MemCallbacks mem = engine_mem_callbacks();
  HostServices failing = builtin_host_services();
  failing.alloc = failing_alloc;
  int created = 0;
  for (int budget = 0; budget < 40; ++budget) {
    g_allocs_left = budget;
    host_services_install(&failing);
    ErrorLog::clear();
    ShapeBase *base = shapebase_create(&mem);
    // The working allocator is put back before the outcome is examined, so destroying the base and
    // the next round's setup do not run on the failing one.
    const HostServices builtin = builtin_host_services();
    host_services_install(&builtin);
    if (base == nullptr) {
      EXPECT_FALSE(ErrorLog::reports().empty()) << budget;
      continue;
    }
    ++created;
    EXPECT_EQ(shapebase_destroy(&mem, base), 0);
  }
  // Keeps the test from passing on failures alone: some budget below 40 must be enough for a
  // complete base.
  EXPECT_GT(created, 0);
  engine_set_error_handler(nullptr);
}

// Opening a trial base also locks page 0 and makes its tree current, with no separate page
// opening. Closing it must leave no current tree behind.
TEST(ShapeBaseTrial, TrialBaseOpensLockedAndClosesClean) {
  const MemCallbacks mem = engine_mem_callbacks();
  ShapeBase *trial = shapebase_open_trial(&mem);
  ASSERT_NE(trial, nullptr);
  EXPECT_NE(shapebase_pages(trial)[0].address, nullptr);
  ASSERT_NE(shape_tree_current(), nullptr);
  EXPECT_EQ(shapebase_close_trial(&mem, trial), 0);
  EXPECT_EQ(shape_tree_current(), nullptr);
}

}  // namespace
