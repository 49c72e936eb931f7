// The processing status file: the sections and keys a run writes (without waiting for the disk),
// the page sections a new file resets (and those it keeps), and names refused instead of cut.
#include "app/remote/status_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/win32/profile.h"
#include "tests/support/fsync_count.h"
#include "tests/support/temp_folder.h"

namespace {

std::string value(const std::string &file, const char *section, const char *key) {
  char out[300];
  get_private_profile_string(section, key, "<none>", out, sizeof out, file.c_str());
  return out;
}

class StatusFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = quillora_test::make_temp_folder("status-file-test");
    ASSERT_FALSE(folder_.empty());
    // Set before status_file_init, so that the default path comes out under the temporary folder.
    setenv("QUILLORA_HOME", (folder_ + "/home").c_str(), 1);
    status_file_init();
    path_ = folder_ + "/home/status.log";
  }
  void TearDown() override {
    unsetenv("QUILLORA_HOME");
    quillora_test::remove_temp_folder(folder_);
  }
  std::string folder_, path_;
};

TEST_F(StatusFileTest, ARunFillsDocumentAndPages) {
  EXPECT_EQ(std::string(status_file_path()), path_);
  // Only the difference from this reading counts, so flushes made earlier by other code do not
  // disturb the check.
  const int flushes = quillora_test::fsync_calls();
  status_set_document("/in/page.tif", 2);
  status_set_zone_count(3, 0);
  status_set_char_count(120, 0);
  status_set_char_count(0, 1);  // a page without characters still gets its count
  status_set_output("/out/page.txt");
  status_set_done(1);
  EXPECT_EQ(value(path_, "Document", "TifFname"), "/in/page.tif");
  EXPECT_EQ(value(path_, "Document", "NbPages"), "2");
  EXPECT_EQ(value(path_, "Document", "Output"), "/out/page.txt");
  EXPECT_EQ(value(path_, "Document", "Done"), "1");
  EXPECT_EQ(value(path_, "Page0", "nb_wdw"), "3");
  EXPECT_EQ(value(path_, "Page0", "nb_char"), "120");
  EXPECT_EQ(value(path_, "Page1", "nb_char"), "0");
  EXPECT_EQ(status_record()->done, 1);
  // The later call for page 1 passed 0, so the record does not simply hold the last count given.
  EXPECT_EQ(status_record()->char_count, 120);
  EXPECT_EQ(quillora_test::fsync_calls(), flushes);  // none of the run's writes waited on the disk
  struct stat st;
  // An assertion, because st holds nothing usable when stat fails. The mask below drops the file
  // type bits and leaves the permissions.
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StatusFileTest, ANewFileResetsItsOwnPagesOnly) {
  status_set_document("/in/five.tif", 5);
  // Pages 0 to 4 get 10 to 14, so a surviving page can be told by its value: 13 is page 3.
  for (int page = 0; page < 5; ++page) status_set_char_count(10 + page, page);
  status_set_done(1);
  status_set_document("/in/three.tif", 3);
  EXPECT_EQ(value(path_, "Document", "NbPages"), "3");
  EXPECT_EQ(value(path_, "Document", "Done"), "<none>");  // the whole section is new
  EXPECT_EQ(value(path_, "Page0", "nb_char"), "<none>");
  EXPECT_EQ(value(path_, "Page2", "nb_char"), "<none>");
  EXPECT_EQ(value(path_, "Page3", "nb_char"), "13");
  EXPECT_EQ(value(path_, "Page4", "nb_char"), "14");
}

TEST_F(StatusFileTest, NamesAreRefusedNotCut) {
  // Keeps the unsigned subtraction below from wrapping. A folder of 40 characters gets a slash and
  // 118 letters, 159 in all.
  ASSERT_LT(folder_.size(), 150u);
  std::string fits = folder_ + "/" + std::string(159 - folder_.size() - 1, 's');
  ASSERT_EQ(fits.size(), 159u);
  EXPECT_EQ(set_status_file(fits.c_str()), 1);
  EXPECT_EQ(std::string(status_file_path()), fits);
  std::string over = fits + "x";
  EXPECT_EQ(set_status_file(over.c_str()), 0);
  EXPECT_EQ(set_status_file(""), 0);
  // The two refusals leave the earlier name in force, and the next write goes there.
  EXPECT_EQ(std::string(status_file_path()), fits);
  status_set_done(0);
  EXPECT_EQ(value(fits, "Document", "Done"), "0");
}

TEST_F(StatusFileTest, WriteFailuresAreIgnored) {
  // The name is accepted although the test made no such folder; the record must follow the calls
  // regardless.
  ASSERT_EQ(set_status_file((folder_ + "/missing/folder/status.log").c_str()), 1);
  status_set_document("/in/page.tif", 1);
  status_set_done(1);
  EXPECT_EQ(status_record()->done, 1);
}

}  // namespace
