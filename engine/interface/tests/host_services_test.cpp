// The built-in file layer (resources, data-folder files, files by full path), the engine's
// memory blocks and the decision-table reader.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/interface/tests/engine_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything.
int open_descriptors() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// Gives each test its own data folder holding eng.ytr, a ten-byte decision resource and an error
// handler that fills ErrorLog. No engine session is opened: the tests call the file layer
// directly.
class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_set_error_handler(ErrorLog::record);
    ErrorLog::clear();
    // The engine keeps at most 78 characters of its data folder.
    folder_ = quillora_test::make_temp_folder("lyn-files");
    ASSERT_FALSE(folder_.empty());
    ASSERT_LE(folder_.size(), 70u) << "TMPDIR is too long for the engine's data folder";
    ASSERT_EQ(builtin_set_data_folder(folder_.c_str()), 0);
    std::ofstream(folder_ + "/eng.ytr") << "language data";
    // The tests depend on these ten bytes: a four-letter tag, then 1 to 6. Offset 4 therefore
    // holds 1, and a read at offset 8 finds two bytes left.
    const unsigned char decision[] = {'D', 'C', 'S', 'N', 1, 2, 3, 4, 5, 6};
    resource_register("CTL", "DECISION", decision, sizeof decision);
  }
  void TearDown() override {
    // Slot 0 is skipped because 0 is the answer of a failed open. Files are closed before their
    // folder is removed, so a test that stops early leaves none open for the next.
    for (int f = 1; f < FILE_TABLE_SLOTS; ++f) builtin_close(f);
    resource_unregister("CTL", "DECISION");
    quillora_test::remove_temp_folder(folder_);
    builtin_set_data_folder("");
    engine_set_error_handler(nullptr);
  }
  std::string folder_;
};

TEST_F(FileLayerTest, DecisionResourceIsServedByKindSevenCaseInsensitively) {
  // The resource was registered as "DECISION"; small letters and an extension still reach it, and
  // the next test reaches it with no name.
  const int f = builtin_open(FILE_DECISION_CTL, 0, "decision.ctl", nullptr);
  ASSERT_EQ(f, 7);
  char buf[4];
  EXPECT_EQ(builtin_read(f, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "DCSN");
  EXPECT_EQ(builtin_tell(f), 4);
  EXPECT_EQ(builtin_write(f, buf, 1), -1) << "resources are read only";
  EXPECT_EQ(builtin_close(f), 0);
}

TEST_F(FileLayerTest, ResourceReadsAndSeeksStayWithinItsBytes) {
  const int f = builtin_open(FILE_DECISION_CTL, 0, nullptr, nullptr);
  ASSERT_GT(f, 0);
  char buf[64];
  // Positions are held between 0 and 10: from 8 a read of 64 gets 2 bytes and the next gets 0, a
  // seek to 1000 stops at 10, one of -1000 from there stops at 0, and -3 from the end gives 7.
  EXPECT_EQ(builtin_seek(f, 8, 0), 0);
  EXPECT_EQ(builtin_read(f, buf, 64), 2);
  EXPECT_EQ(builtin_read(f, buf, 64), 0);
  EXPECT_EQ(builtin_seek(f, 1000, 0), 0);
  EXPECT_EQ(builtin_tell(f), 10);
  EXPECT_EQ(builtin_seek(f, -1000, 1), 0);
  EXPECT_EQ(builtin_tell(f), 0);
  EXPECT_EQ(builtin_seek(f, -3, 2), 0);
  EXPECT_EQ(builtin_tell(f), 7);
}

TEST_F(FileLayerTest, MissingResourcesAndRefusedKinds) {
  EXPECT_EQ(builtin_open(FILE_SEGMENT_CTL, 0, "segment", nullptr), 0);
  EXPECT_TRUE(ErrorLog::contains(MOD_HOST, 0x10, 0x76));
  ErrorLog::clear();
  // These three opens answer 0 like the missing resource above, but leave the log empty: a caller
  // can't count on a report for every failed open.
  EXPECT_EQ(builtin_open(FILE_SHAPES_2, 0, "/tmp/x", nullptr), 0);
  EXPECT_EQ(builtin_open(FILE_FULL_PATH, 0, (folder_ + "/missing").c_str(), nullptr), 0);
  EXPECT_EQ(builtin_open(3, 0, "x", nullptr), 0);
  EXPECT_TRUE(ErrorLog::reports().empty());
  EXPECT_EQ(builtin_open(FILE_OCR_DATA, 0, "KLINGON", nullptr), 0);
  EXPECT_TRUE(ErrorLog::contains(MOD_HOST, 0x10, FILE_OCR_DATA + 0x70));
}

TEST_F(FileLayerTest, DataFolderFilesAreNamedByPlainNamesOnly) {
  const int f = builtin_open(FILE_LANGUAGE_DATA, 0, "eng.ytr", nullptr);
  ASSERT_EQ(f, FILE_LANGUAGE_DATA);
  char buf[8];
  EXPECT_EQ(builtin_read(f, buf, 8), 8);
  EXPECT_EQ(std::string(buf, 8), "language");
  builtin_close(f);
  for (const char *bad : {"../eng.ytr", "sub/eng.ytr", "/etc/passwd", "..", ""}) {
    // Cleared for each name, so that the report of an earlier name can't satisfy the check for
    // this one.
    ErrorLog::clear();
    EXPECT_EQ(builtin_open(FILE_LANGUAGE_DATA, 0, bad, nullptr), 0) << bad;
    EXPECT_TRUE(ErrorLog::contains(MOD_HOST, 0x10, FILE_LANGUAGE_DATA + 0x70)) << bad;
  }
  const std::string too_long(FILE_PATH_ROOM, 'n');
  EXPECT_EQ(builtin_open(FILE_LANGUAGE_DATA, 0, too_long.c_str(), nullptr), 0);
}

TEST_F(FileLayerTest, KindTwelveSharesSlotsThreeAtATimeAndRunsOutCleanly) {
  // The sharing count outlives a test, so it is reset first to make the numbering start at 48.
  builtin_reset_kind12();
  std::ofstream(folder_ + "/d12") << "x";
  // Fifteen slots, 48 to 62, taken three opens each, serve 45 opens: open i gets 48 + i / 3, so i
  // = 44 gets 62, and the 46th fails.
  int slots[46];
  for (int i = 0; i < 46; ++i) slots[i] = builtin_open(FILE_DATA_12, 0, "d12", nullptr);
  EXPECT_EQ(slots[0], 48);
  EXPECT_EQ(slots[2], 48);
  EXPECT_EQ(slots[3], 49);
  EXPECT_EQ(slots[44], 62);
  ErrorLog::clear();
  EXPECT_EQ(slots[45], 0) << "the 46th open has no slot left";
  builtin_reset_kind12();
  EXPECT_EQ(builtin_open(FILE_DATA_12, 0, "d12", nullptr), 48);
}

TEST_F(FileLayerTest, OpeningAKindAgainClosesTheEarlierFile) {
  const int before = open_descriptors();
  // Five opens answer the same slot number, so only the descriptor count can show whether the four
  // earlier files were closed.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(builtin_open(FILE_LANGUAGE_DATA, 0, "eng.ytr", nullptr), FILE_LANGUAGE_DATA);
  EXPECT_EQ(open_descriptors(), before + 1);
  builtin_close(FILE_LANGUAGE_DATA);
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(FileLayerTest, FullPathModesAndTheEndFlag) {
  const std::string path = folder_ + "/shapes.bin";
  int f = builtin_open(FILE_FULL_PATH, 1, path.c_str(), nullptr);
  ASSERT_EQ(f, FILE_FULL_PATH);
  EXPECT_EQ(builtin_write(f, "abcdef", 6), 6);
  EXPECT_EQ(builtin_seek(f, -6, 2), 0);
  EXPECT_EQ(builtin_tell(f), 6) << "a created file is at its end: a seek from the end does nothing";
  // A seek from the start ends the at-end state, so the next seek from the end does move: 6 - 2 =
  // 4.
  EXPECT_EQ(builtin_seek(f, 0, 0), 0);
  EXPECT_EQ(builtin_seek(f, -2, 2), 0);
  EXPECT_EQ(builtin_tell(f), 4);
  EXPECT_EQ(builtin_seek(f, 0, 3), -1);
  builtin_close(f);

  // Mode 2 keeps what an existing file holds: the six bytes written above are read back.
  f = builtin_open(FILE_FULL_PATH, 2, path.c_str(), nullptr);
  ASSERT_GT(f, 0);
  char buf[6];
  EXPECT_EQ(builtin_read(f, buf, 6), 6);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  builtin_close(f);
  EXPECT_EQ(builtin_read(f, buf, 1), -1);
  EXPECT_EQ(builtin_close(0), -1);

  const std::string fresh = folder_ + "/created.bin";
  f = builtin_open(FILE_FULL_PATH, 2, fresh.c_str(), nullptr);
  EXPECT_GT(f, 0) << "mode 2 creates a missing file";
  builtin_close(f);
}

TEST_F(FileLayerTest, ShapeFileKindsAndModes) {
  ErrorLog::clear();
  // The kind and the mode are checked separately, each with its own code: kind 3 gives 336, and
  // mode 3 with a good kind gives 337.
  EXPECT_EQ(host_open_shape_file(3, 1, "/tmp/x"), 0);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 336));
  EXPECT_EQ(host_open_shape_file(1, 3, "/tmp/x"), 0);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 337));
  const std::string path = folder_ + "/learned.shp";
  const int f = host_open_shape_file(1, 2, path.c_str());
  ASSERT_GT(f, 0);
  EXPECT_EQ(host_write_exact(f, "12345678", 8), 8);
  host_file_rewind(f);
  host_file_close(f);
  // Mode 1 here reads the existing file, whereas mode 1 of builtin_open created one in the test
  // above. The two numberings must not be mixed.
  const int g = host_open_shape_file(1, 1, path.c_str());
  char buf[16];
  ErrorLog::clear();
  // A short read still answers the bytes it got, 8 of 16, and reports 338 as well, so callers must
  // compare the count with what they asked for.
  EXPECT_EQ(host_read_exact(g, buf, 16), 8);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 338));
  host_file_close(g);
}

TEST_F(FileLayerTest, DecisionReaderErrors) {
  unsigned char buf[8];
  // Offsets count from the start of the resource, tag included: offset 4 yields the byte 1.
  EXPECT_EQ(decision_ctl_read(buf, 4, 4, 0), 4);
  EXPECT_EQ(buf[0], 1);
  // One bad argument a row: no buffer, a flag other than 0, and a range of 8 to 12 that runs past
  // the ten bytes.
  const struct {
    void *buffer;
    long offset, count;
    int flag, code;
  } cases[] = {{nullptr, 0, 4, 0, 372}, {buf, 0, 4, 1, 373}, {buf, 8, 4, 0, 376}};
  for (const auto &c : cases) {
    ErrorLog::clear();
    EXPECT_EQ(decision_ctl_read(c.buffer, c.offset, c.count, c.flag), -1);
    EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, c.code)) << c.code;
  }
  // Without the run-time copy the library's own decision tables are read.
  resource_unregister("CTL", "DECISION");
  ErrorLog::clear();
  EXPECT_EQ(decision_ctl_read(buf, 0, 4, 0), 4);
  // The registered copy starts with 'D', so this different first byte shows that the bytes came
  // from the library's own tables.
  EXPECT_EQ(buf[0], 0x5A);
  EXPECT_TRUE(ErrorLog::reports().empty());
}

TEST(EngineMemoryBlocks, AllocReallocFreeAndTheirErrors) {
  // This test has no fixture, so it installs the error handler itself and removes it at the end.
  engine_set_error_handler(ErrorLog::record);
  MemCallbacks mem = engine_mem_callbacks();
  MemBlock b = nullptr;
  ASSERT_EQ(mem.alloc(&b, 100), 100u);
  EXPECT_EQ(mem.lock(&b), b);
  EXPECT_EQ(mem.realloc(&b, 5000), 5000u);
  EXPECT_EQ(mem.free(&b), 0);
  // Freeing also nulls the caller's handle, which is how the second free below is recognised and
  // refused with 262.
  EXPECT_EQ(b, nullptr);
  ErrorLog::clear();
  EXPECT_EQ(mem.free(&b), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 262));
  EXPECT_EQ(mem.realloc(&b, 10), 0u);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 258));
  ErrorLog::clear();
  // Unlike the C library's realloc, a null block is not treated as a new allocation: the call
  // fails and reports.
  EXPECT_EQ(builtin_realloc(nullptr, 10), nullptr);
  EXPECT_TRUE(ErrorLog::contains(MOD_HOST, 0x82, 0x27));
  engine_set_error_handler(nullptr);
}

}  // namespace
