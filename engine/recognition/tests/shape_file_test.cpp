// Learned-shapes files: the layout of a saved page, saving and loading through the exports,
// compatibility checks, and damaged files that must fail cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/lyn832.h"
#include "engine/recognition/shape_file.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/tests/shape_images.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The process id keeps test processes that run side by side from sharing a file in the common
// temporary folder; the name separates the files within one process.
std::string temp_path(const std::string &name) {
  return ::testing::TempDir() + "quillora_shapes_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty result and no error, so check the size before
// reading fields from it.
Bytes read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

using quillora_test::write_file;

// Copies the bytes because records follow each other without padding. In an empty page's file
// record 6 starts at 2583, an odd offset, where reading through a cast pointer would be
// misaligned. Nothing checks the range: at + 4 must not pass the end of b.
uint32_t get32(const Bytes &b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Overwrites in place and never grows b; the four bytes must already exist.
void put32(Bytes &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put16(Bytes &b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
uint16_t get16(const Bytes &b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Offset and length of record k of a shape file.
size_t offset_of(const Bytes &b, int k) { return get32(b, 12 + 8 * k); }
// The directory starts at byte 12, eight bytes an entry: offset, then length. The length of record
// 1 is thus at 24, which the damage cases below write as 16 + 8.
size_t length_of(const Bytes &b, int k) { return get32(b, 16 + 8 * k); }

class ShapeFileTest : public ShapeBaseFixture {
 protected:
  void SetUp() override {
    ShapeBaseFixture::SetUp();
    // Named after the running test, so that no test of this fixture finds a file left by another.
    path_ = temp_path(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    // The result is ignored, as a test may never have written the file. Only path_ itself goes: a
    // test that puts something at path_ + ".part" has to remove that itself.
    std::remove(path_.c_str());
    ShapeBaseFixture::TearDown();
  }
  // A base made anew with the given page settings.
  ShapeBase *make(std::initializer_list<int> settings) {
    // The list holds pairs of key and value: {4, 500} makes a page of capacity 500. The source has
    // to be in place while the base is created and is taken out afterwards, so that it does not
    // reach bases made later. The caller destroys the base with mem_.
    use_settings(settings);
    ShapeBase *b = shapebase_create(&mem_);
    shape_settings_source_install(nullptr);
    return b;
  }
  // Page 0 of base with n glyphs, read "s<i>".
  void fill(ShapeBase *base, int n) {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
    // partly filled page.
    ASSERT_EQ(shapebase_page_open(base, nullptr), 0);
    for (int i = 0; i < n; ++i) {
      // expect_found() draws the same images from the same numbers, 300 + i; change both together.
      const TestImage g = glyph(300 + i);
      const std::string name = "s" + std::to_string(i);
      CandidateRecord c = candidates({{name.c_str(), 10}});
      int shape = -1;
      ASSERT_EQ(shape_add(base, g.bits.data(), g.rows, g.width, 0, &c, &shape), 0);
      // Holds for a second fill of the same base too: after fill(3), fill(5) expects the known
      // glyphs to answer their old records 0, 1 and 2, and the new ones to get 3 and 4.
      ASSERT_EQ(shape, i);
    }
    ASSERT_EQ(shapebase_page_close(base, nullptr), 0);
  }
  // Every glyph of fill() is found in base with its reading.
  void expect_found(ShapeBase *base, int n) {
    ASSERT_EQ(shapebase_page_open(base, nullptr), 0);
    for (int i = 0; i < n; ++i) {
      const TestImage g = glyph(300 + i);
      CandidateRecord c = candidates({});
      // Neither a record number nor the -1 of a failed search, so an output that was never written
      // shows up.
      int shape = -2;
      ASSERT_EQ(shape_find(base, g.bits.data(), g.rows, g.width, 0, &c, &shape), 0);
      EXPECT_EQ(shape, i);
      EXPECT_EQ(first_string(c), "s" + std::to_string(i));
    }
    shapebase_page_close(base, nullptr);
  }
  std::string path_;
};

TEST_F(ShapeFileTest, EmptyPageZeroIsTwelveRecordsOfWhichTenAreWritten) {
  ASSERT_EQ(shapebase_save(base_, path_.c_str()), 0);
  EXPECT_TRUE(ErrorLog::reports().empty());
  const Bytes b = read_file(path_);
  // Guards the reads below: 12 bytes of header and 12 directory entries of 8 make 108.
  ASSERT_GE(b.size(), 12u + 96u);
  EXPECT_EQ(get32(b, 0), SHAPE_FILE_SIGNATURE);
  EXPECT_EQ(get32(b, 4), 0u);
  ASSERT_EQ(get32(b, 8), 12u);
  // The page header is 16 bytes and one 4-byte entry for each of the 600 places, 2416 in all. The
  // records of 1 and 2 bytes are tree arrays holding a single node.
  const size_t lengths[] = {44, 16 + 4 * 600, 12, 1, 1, 1, 2, 2, 2, 2, 0, 0};
  size_t at = 12 + 8 * 12;
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(length_of(b, k), lengths[k]) << "record " << k;
    // An empty record has no position: its offset is written as 0, as checked for record 10 below.
    // Adding its length of 0 leaves the running offset right, so it ends at the file size, 2591.
    if (k < 10) {
      EXPECT_EQ(offset_of(b, k), at) << "record " << k;
    }
    at += lengths[k];
  }
  EXPECT_EQ(offset_of(b, 10), 0u);
  EXPECT_EQ(b.size(), at);
  EXPECT_EQ(get16(b, offset_of(b, 0) + 8), 600) << "the page capacity in the settings";
  EXPECT_EQ(get16(b, offset_of(b, 2) + 4), 1) << "the tree header's next node";
}

TEST_F(ShapeFileTest, SavedShapesComeBackAfterClearAndLoad) {
  fill(base_, 12);
  ASSERT_EQ(shapebase_save(base_, path_.c_str()), 0);
  const Bytes b = read_file(path_);
  // Shape records come after the settings and the page header and push the tree back: with 12
  // shapes the tree header is record 14, not 2.
  EXPECT_EQ(get32(b, 8), 12u + 12u);
  EXPECT_EQ(length_of(b, 2), 572u + 28 * 8) << "a whole record: head, bits and plane";

  // The answer 1 is a refusal without loading, distinct from the -1 of a failed load; hence the
  // clear before the real load.
  EXPECT_EQ(shapebase_load(base_, path_.c_str()), 1) << "page 0 is not empty";
  EXPECT_EQ(page_live_count(pages(), 0), 12);
  ASSERT_EQ(shapebase_clear(base_), 0);
  EXPECT_EQ(page_live_count(pages(), 0), 0);
  ASSERT_EQ(shapebase_load(base_, path_.c_str()), 0);
  EXPECT_EQ(page_live_count(pages(), 0), 12);
  expect_found(base_, 12);

  ShapeBase *bigger = make({4, 700, 7, 7000, 6, 2000});
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(shapebase_load(bigger, path_.c_str()), 0) << "a page of 700 takes a file of 600";
  EXPECT_EQ(page_capacity(shapebase_pages(bigger), 0), 700);
  expect_found(bigger, 12);
  // Shapes are added after the loaded ones.
  ASSERT_EQ(shapebase_page_open(bigger, nullptr), 0);
  CandidateRecord c = candidates({{"new", 5}});
  int shape = -1;
  // Outside the 300 .. 311 used by fill(), so it has to become a new record and raise the count
  // from 12 to 13.
  const TestImage g = glyph(999);
  ASSERT_EQ(shape_add(bigger, g.bits.data(), g.rows, g.width, 0, &c, &shape), 0);
  EXPECT_EQ(page_live_count(shapebase_pages(bigger), 0), 13);
  shapebase_destroy(&mem_, bigger);
}

TEST_F(ShapeFileTest, FailedSaveKeepsThePreviousFile) {
  fill(base_, 3);
  ASSERT_EQ(shapebase_save(base_, path_.c_str()), 0);
  const Bytes before = read_file(path_);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".part")) << "nothing left beside the file";
  // The file beside it cannot be made: the save fails, reported, and the old file stays whole.
  ASSERT_TRUE(std::filesystem::create_directory(path_ + ".part"));
  // Two more shapes make the page differ from the saved file; otherwise an overwritten file could
  // look the same as the old one.
  fill(base_, 5);
  ErrorLog::clear();
  EXPECT_EQ(shapebase_save(base_, path_.c_str()), 0) << "a save answers 0 even when it fails";
  EXPECT_TRUE(reported(709));
  EXPECT_EQ(read_file(path_), before);
  std::filesystem::remove(path_ + ".part");
}

// A save whose bytes cannot be written (a full disk: the file beside it leads to /dev/full) fails
// at its close, reported, and leaves the previous file whole and nothing beside it.
TEST_F(ShapeFileTest, SaveThatCannotBeWrittenKeepsThePreviousFile) {
  fill(base_, 3);
  ASSERT_EQ(shapebase_save(base_, path_.c_str()), 0);
  const Bytes before = read_file(path_);
  std::filesystem::create_symlink("/dev/full", path_ + ".part");
  fill(base_, 5);
  ErrorLog::clear();
  EXPECT_EQ(shapebase_save(base_, path_.c_str()), 0) << "a save answers 0 even when it fails";
  EXPECT_TRUE(reported(401)) << "the write failed, not the open";
  EXPECT_TRUE(reported(709));
  EXPECT_EQ(read_file(path_), before);
  EXPECT_FALSE(std::filesystem::is_symlink(path_ + ".part")) << "the file beside it is removed";
  // Does nothing when the save has already removed the link; it only tidies up if the expectation
  // above failed.
  std::filesystem::remove(path_ + ".part");
}

TEST_F(ShapeFileTest, SmallerPageRefusesTheFile) {
  fill(base_, 3);
  ASSERT_EQ(shapebase_save(base_, path_.c_str()), 0);
  // Three shapes would fit into 500 places, but the file's capacity of 600 decides, not its
  // content.
  ShapeBase *smaller = make({4, 500});
  ASSERT_NE(smaller, nullptr);
  ErrorLog::clear();
  EXPECT_EQ(shapebase_load(smaller, path_.c_str()), -1);
  EXPECT_TRUE(reported(341));
  EXPECT_TRUE(reported(705));
  EXPECT_EQ(page_high_water(shapebase_pages(smaller), 0), 0);
  ShapePageSettings s;
  page_settings_copy(shapebase_pages(smaller), 0, &s);
  EXPECT_EQ(shape_setting(&s, SHAPE_KEY_CAPACITY), 500) << "the page keeps its own settings";
  shapebase_destroy(&mem_, smaller);
}

TEST_F(ShapeFileTest, SettingTenMustAgree) {
  ShapeBase *marked = make({10, 1});
  ASSERT_NE(marked, nullptr);
  ASSERT_EQ(shapebase_save(marked, path_.c_str()), 0);
  ErrorLog::clear();
  EXPECT_EQ(shapebase_load(base_, path_.c_str()), -1);
  EXPECT_TRUE(reported(633));
  EXPECT_FALSE(reported(341));
  // The marked page never received a shape, so it can load its own file without being cleared
  // first.
  EXPECT_EQ(shapebase_load(marked, path_.c_str()), 0) << "a page with setting 10 = 1 takes it";
  shapebase_destroy(&mem_, marked);
}

TEST_F(ShapeFileTest, MissingOrForeignFileLeavesThePageAlone) {
  ErrorLog::clear();
  EXPECT_EQ(shapebase_load(base_, (path_ + ".none").c_str()), -1);
  EXPECT_TRUE(reported(577));
  EXPECT_TRUE(reported(705));
  Bytes foreign(200, 0);
  put32(foreign, 0, 0x12345678u);
  // A count of 12 needs 108 bytes, which the 200 here cover, so the file is not simply too short
  // for its directory.
  put32(foreign, 8, 12);
  write_file(path_, foreign);
  ErrorLog::clear();
  EXPECT_EQ(shapebase_load(base_, path_.c_str()), -1);
  EXPECT_TRUE(reported(577));
  EXPECT_EQ(page_high_water(pages(), 0), 0);
  EXPECT_EQ(shapebase_save(base_, "/nonexistent-folder/shapes.dat"), 0) << "saving answers 0 whatever happens";
  EXPECT_TRUE(reported(709));
}

// Every kind of damage fails the load with 705, leaves page 0 empty with its own settings, and
// a good file loads afterwards.
TEST_F(ShapeFileTest, DamagedFilesFailCleanly) {
  fill(base_, 4);
  ASSERT_EQ(shapebase_save(base_, path_.c_str()), 0);
  const Bytes good = read_file(path_);
  const int records = 4;
  // With four shapes this is 6: the node kinds are record 7, the branches record 10 and the
  // leaves' record numbers record 12.
  const int tree = 2 + records;  // index of the tree header record
  const size_t head0 = offset_of(good, 2);
  // The cases below change its live count at +2, high water at +4, free list at +6 and the first
  // record size at +16.
  const size_t page_header = offset_of(good, 1);
  // The branch case needs a node that a search really reaches, and the root is one.
  const uint16_t root = get16(good, offset_of(good, tree) + 2);
  struct Damage {
    const char *what;
    // Some cases hold the offsets above by reference, so they may only run within this test.
    std::function<void(Bytes &)> apply;
  } damages[] = {
      {"short header", [](Bytes &b) { b.resize(8); }},
      {"short directory", [](Bytes &b) { b.resize(40); }},
      {"short last record", [](Bytes &b) { b.erase(b.end() - 3, b.end()); }},
      {"huge record count", [](Bytes &b) { put32(b, 8, 0xFFFFFFF0u); }},
      {"too few records", [](Bytes &b) { put32(b, 8, 5); }},
      {"settings length", [](Bytes &b) { put32(b, 16, 40); }},
      {"settings value", [&](Bytes &b) { put16(b, offset_of(b, 0) + 30, 4); }},
      {"page header length", [](Bytes &b) { put32(b, 16 + 8, 17); }},
      {"page header too long", [](Bytes &b) { put32(b, 16 + 8, 16 + 4 * 601); }},
      {"high water past the capacity", [&](Bytes &b) { put16(b, page_header + 4, 700); }},
      {"live count", [&](Bytes &b) { put16(b, page_header + 2, 3); }},
      {"free list into a live record", [&](Bytes &b) { put16(b, page_header + 6, 0); }},
      {"record size", [&](Bytes &b) { put16(b, page_header + 16, get16(b, page_header + 16) + 8); }},
      {"record length in the directory", [](Bytes &b) { put32(b, 16 + 8 * 2, get32(b, 16 + 8 * 2) - 8); }},
      {"image length in the head", [&](Bytes &b) { put16(b, head0 + 426, 8); }},
      {"width in the head", [&](Bytes &b) { put16(b, head0 + 424, 5000); }},
      {"alternative count", [&](Bytes &b) { b[head0 + 1] = 9; }},
      {"tree larger than the page's", [&](Bytes &b) { put16(b, offset_of(b, tree) + 4, 7000); }},
      {"tree root past the nodes", [&](Bytes &b) { put16(b, offset_of(b, tree) + 2, 200); }},
      {"tree branch past the nodes", [&](Bytes &b) { put16(b, offset_of(b, tree + 4) + 2 * root, 900); }},
      {"tree node of no kind", [&](Bytes &b) { b[offset_of(b, tree + 1) + root] = 9; }},
      {"tree leaf to no record",
       [&](Bytes &b) {
         // 599 is inside the capacity of 600 but past the four records in use, so comparing with
         // the capacity alone would let it through.
         for (size_t n = 1; n < length_of(b, tree + 1); ++n)
           if (b[offset_of(b, tree + 1) + n] == NODE_LEAF) put16(b, offset_of(b, tree + 6) + 2 * n, 599);
       }},
      {"tree free list loop",
       [&](Bytes &b) {
         const size_t kinds = offset_of(b, tree + 1);
         for (size_t n = 1; n < length_of(b, tree + 1); ++n)
           if (b[kinds + n] == NODE_FREE) {
             // The list starts at n and n links to itself, so a walk without a check would never
             // end.
             put16(b, offset_of(b, tree) + 6, static_cast<uint16_t>(n));
             put16(b, offset_of(b, tree + 4) + 2 * n, static_cast<uint16_t>(n));
             return;
           }
         // No free node: point the free list at the root itself.
         put16(b, offset_of(b, tree) + 6, root);
       }},
  };
  for (const Damage &d : damages) {
    Bytes bad = good;
    // Settings of the file that differ from the page's, to see the page keep its own.
    put16(bad, offset_of(bad, 0) + 10, 123);
    // Comes after the settings change because offset_of() reads the directory, which some cases
    // cut off or alter. Settings are 16-bit values at twice their key: offset 10 is key 5,
    // expected below to be still 500 and not 123.
    d.apply(bad);
    write_file(path_, bad);
    // A page with shapes would answer 1 and never look at the damage; on the first round it still
    // holds the four from fill().
    ASSERT_EQ(shapebase_clear(base_), 0);
    ErrorLog::clear();
    EXPECT_EQ(shapebase_load(base_, path_.c_str()), -1) << d.what;
    EXPECT_TRUE(reported(705)) << d.what;
    EXPECT_EQ(page_high_water(pages(), 0), 0) << d.what;
    ShapePageSettings s;
    page_settings_copy(pages(), 0, &s);
    EXPECT_EQ(shape_setting(&s, 5), 500) << d.what;
    // Looking up characters after the failure is safe.
    ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
    CandidateRecord c = candidates({});
    int shape = -2;
    // The first glyph stored in the file: it would be found if a failed load had left its shapes
    // behind.
    const TestImage g = glyph(300);
    EXPECT_EQ(shape_find(base_, g.bits.data(), g.rows, g.width, 0, &c, &shape), 0) << d.what;
    EXPECT_EQ(shape, -1) << d.what;
    shapebase_page_close(base_, nullptr);
  }
  write_file(path_, good);
  // No clear before this load, so the 0 also shows that the last failure left the page empty.
  ASSERT_EQ(shapebase_load(base_, path_.c_str()), 0);
  expect_found(base_, 4);
}

class ShapeExportsTest : public EngineTest {};

TEST_F(ShapeExportsTest, NewLoadAndSaveThroughTheSession) {
  const std::string path = temp_path("exports");
  EXPECT_EQ(lyn_new_shapes(session_), 0);
  EXPECT_EQ(lyn_save_shapes(session_, path.c_str()), 0);
  EXPECT_EQ(lyn_new_shapes(session_), 0);
  EXPECT_EQ(lyn_load_shapes(session_, path.c_str()), 0);
  EXPECT_EQ(lyn_save_shapes(session_, "/nonexistent-folder/x.shp"), 0);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, 709));
  // Load tells of its failure by its result, while save answers 0 and leaves only the log entry.
  EXPECT_EQ(lyn_load_shapes(session_, "/nonexistent-folder/x.shp"), -1);
  std::remove(path.c_str());
}

}  // namespace
