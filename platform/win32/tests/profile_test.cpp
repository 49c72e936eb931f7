// The profile file: lookup rules, integer parsing, writes that keep the rest of the file, atomic
// replacement seen by readers, settings flushed to the disk and run records not, refused writes,
// a folder or FIFO in the file's place, and writers in two processes.
#include "platform/win32/profile.h"
#include "tests/support/fsync_count.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quillora_test::make_temp_folder("quillora-profile-test");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ + "/win.ini";
  }
  void TearDown() override { quillora_test::remove_temp_folder(dir_); }

  void put(const std::string &text) {
    // Written through a new file and rename, as a user's editor might.
    std::string tmp = file_ + ".new";
    std::ofstream(tmp, std::ios::binary) << text;
    ASSERT_EQ(rename(tmp.c_str(), file_.c_str()), 0);
  }
  std::string contents() {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string get(const char *section, const char *key, const char *def = "<def>") {
    char buf[256];
    get_private_profile_string(section, key, def, buf, sizeof buf, file_.c_str());
    return buf;
  }
  int get_int(const char *section, const char *key, int def = -99) {
    return get_private_profile_int(section, key, def, file_.c_str());
  }

  std::string dir_, file_;
};

TEST_F(ProfileTest, LookupRules) {
  put("top=ignored\n"
      "[Quillora]\n"
      "  Menu =  2  \n"
      "quoted=\"a b\"\n"
      "single='x'\n"
      "mixed=\"x'\n"
      "empty=\n"
      ";comment=1\n"
      "no key here\n"
      "menu=3\n"
      "[TWAIN]\r\n"
      "synchro=0\r\n"
      "[quillora]\n"
      "late=1\n");
  struct Case {
    const char *section, *key, *want;
  } cases[] = {
      {"Quillora", "menu", "2"},       // names without case, trimmed; the first key wins
      {"QUILLORA", " MENU ", "2"},     // the caller's names are trimmed too
      {"Quillora", "quoted", "a b"},   // matching quotes go
      {"Quillora", "single", "x"},
      {"Quillora", "mixed", "\"x'"},   // unmatched quotes stay
      {"Quillora", "empty", ""},       // present but empty: not the default
      {"Quillora", ";comment", "<def>"},
      {"Quillora", "no key here", "<def>"},
      {"twain", "synchro", "0"},       // CR LF lines
      {"Quillora", "late", "<def>"},   // only the first section of a name counts
      {"Quillora", "top", "<def>"},    // keys before any section belong to none
      {"missing", "menu", "<def>"},
  };
  for (const Case &c : cases) EXPECT_EQ(get(c.section, c.key), c.want) << c.section << "/" << c.key;

  char small[3];
  EXPECT_EQ(get_private_profile_string("Quillora", "quoted", "", small, sizeof small, file_.c_str()), 2);
  EXPECT_STREQ(small, "a ");
  char buf[8];
  get_private_profile_string("x", "y", nullptr, buf, sizeof buf, file_.c_str());
  EXPECT_STREQ(buf, "");
}

TEST_F(ProfileTest, Integers) {
  put("[s]\nneg=-5\nhex=0x10\nlead= 42abc\nword=abc\nplus=+7\nbig=99999999999\n"
      "small=-99999999999\nempty=\nblank=  \n");
  struct Case {
    const char *key;
    int want;
  } cases[] = {{"neg", -5},  {"hex", 0},           {"lead", 42},          {"word", 0},
               {"plus", 7},  {"big", 2147483647},  {"small", -2147483647 - 1},
               {"empty", -99}, {"blank", -99},     {"absent", -99}};
  for (const Case &c : cases) EXPECT_EQ(get_int("s", c.key), c.want) << c.key;
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
  put("; settings\r\n[Quillora]\r\nMenu=1\r\nkeep=yes\r\n\r\n[intl]\nsDecimal=,\n");
  EXPECT_EQ(write_private_profile_string("quillora", "MENU", "2", file_.c_str()), 1);
  EXPECT_EQ(contents(), "; settings\r\n[Quillora]\r\nMenu=2\r\nkeep=yes\r\n\r\n[intl]\nsDecimal=,\n");

  // A new key ends its section (before its blank lines), a new section ends the file.
  EXPECT_EQ(write_private_profile_string("Quillora", "errpath", "2", file_.c_str()), 1);
  EXPECT_EQ(write_private_profile_string("windows", "device", "PDF,pdf,out.pdf", file_.c_str()), 1);
  EXPECT_EQ(contents(),
            "; settings\r\n[Quillora]\r\nMenu=2\r\nkeep=yes\r\nerrpath=2\n\r\n[intl]\nsDecimal=,\n"
            "[windows]\ndevice=PDF,pdf,out.pdf\n");
  EXPECT_EQ(get_int("Quillora", "errpath"), 2);

  // A null value deletes the key, a null key the section.
  EXPECT_EQ(write_private_profile_string("Quillora", "keep", nullptr, file_.c_str()), 1);
  EXPECT_EQ(write_private_profile_string("INTL", nullptr, nullptr, file_.c_str()), 1);
  EXPECT_EQ(contents(),
            "; settings\r\n[Quillora]\r\nMenu=2\r\nerrpath=2\n\r\n[windows]\ndevice=PDF,pdf,out.pdf\n");
  EXPECT_EQ(get("intl", "sDecimal"), "<def>");
  // Deleting what is not there succeeds and changes nothing.
  EXPECT_EQ(write_private_profile_string("nothing", nullptr, nullptr, file_.c_str()), 1);

  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileTest, NewFileAndFileWithoutFinalLineEnd) {
  EXPECT_EQ(write_private_profile_string("twain", "msg_one_page_read", "0", file_.c_str()), 1);
  EXPECT_EQ(contents(), "[twain]\nmsg_one_page_read=0\n");
  put("[a]\nx=1");
  EXPECT_EQ(write_private_profile_string("a", "y", "2", file_.c_str()), 1);
  EXPECT_EQ(contents(), "[a]\nx=1\ny=2\n");
}

TEST_F(ProfileTest, RefusesWritesThatWouldChangeTheStructure) {
  put("[a]\nx=1\n");
  struct Case {
    const char *section, *key, *value;
  } cases[] = {{"a", "x", "1\n[evil]\nk=v"}, {"a", "x", "1\rz"}, {"a]b", "x", "1"},
               {"a", "k=v", "1"},            {"a", "[b", "1"},   {"a", ";c", "1"},
               {"", "x", "1"},               {"a", "  ", "1"},   {nullptr, "x", "1"}};
  for (const Case &c : cases)
    EXPECT_EQ(write_private_profile_string(c.section, c.key, c.value, file_.c_str()), 0);
  EXPECT_EQ(contents(), "[a]\nx=1\n");
}

TEST_F(ProfileTest, ReadersSeeAReplacedFile) {
  put("[a]\nx=1\n");
  EXPECT_EQ(get("a", "x"), "1");
  put("[a]\nx=2\n");  // same size, replaced by another writer
  EXPECT_EQ(get("a", "x"), "2");
  EXPECT_EQ(write_private_profile_string("a", "x", "3", file_.c_str()), 1);
  EXPECT_EQ(get("a", "x"), "3");
}

// A settings write reaches the disk before it replaces the file; an unsynced write replaces it
// the same way (whole, mode 0600, no temporary file left) without waiting for the disk.
TEST_F(ProfileTest, SettingsAreFlushedRunRecordsAreNot) {
  put("[a]\nx=1\n");
  const int before = quillora_test::fsync_calls();
  EXPECT_EQ(write_private_profile_string("a", "x", "2", file_.c_str()), 1);
  EXPECT_EQ(quillora_test::fsync_calls() - before, 1);
  EXPECT_EQ(write_private_profile_string_unsynced("a", "y", "3", file_.c_str()), 1);
  EXPECT_EQ(write_private_profile_string_unsynced("b", nullptr, nullptr, file_.c_str()), 1);
  EXPECT_EQ(quillora_test::fsync_calls() - before, 1);
  EXPECT_EQ(contents(), "[a]\nx=2\ny=3\n");
  EXPECT_EQ(get("a", "y"), "3");
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(write_private_profile_string_unsynced("a", "bad\nkey", "1", file_.c_str()), 0);
  EXPECT_EQ(write_private_profile_string_unsynced("a", "y", "1", ""), 0);
  int entries = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 2);  // the file and its lock
}

TEST_F(ProfileTest, UnreadableFileIsNeverReplaced) {
  std::string folder = dir_ + "/folder.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  char buf[16];
  EXPECT_EQ(get_private_profile_string("a", "x", "def", buf, sizeof buf, folder.c_str()), 3);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(write_private_profile_string("a", "x", "1", folder.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A FIFO with no writer is refused at once, neither read (which would wait for a writer) nor
  // replaced.
  std::string fifo = dir_ + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(get_private_profile_string("a", "x", "def", buf, sizeof buf, fifo.c_str()), 3);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(write_private_profile_string("a", "x", "1", fifo.c_str()), 0);
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ProfileTest, WritersInTwoProcessesLoseNothing) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const char *who = child == 0 ? "child" : "parent";
  bool ok = true;
  for (int i = 0; i < 40; ++i) {
    std::string key = std::string(who) + std::to_string(i);
    ok = write_private_profile_string("race", key.c_str(), "1", file_.c_str()) == 1 && ok;
  }
  if (child == 0) _exit(ok ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(ok);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(get_int("race", ("child" + std::to_string(i)).c_str()), 1) << i;
    EXPECT_EQ(get_int("race", ("parent" + std::to_string(i)).c_str()), 1) << i;
  }
}

TEST_F(ProfileTest, DefaultPathFromTheEnvironment) {
  setenv("QUILLORA_PROFILE", file_.c_str(), 1);
  char path[512];
  EXPECT_EQ(profile_path(path, sizeof path), static_cast<int>(file_.size()));
  EXPECT_EQ(std::string(path), file_);
  EXPECT_EQ(write_profile_string("Quillora", "menu", "0"), 1);
  EXPECT_EQ(get_profile_int("quillora", "MENU", 1), 0);

  unsetenv("QUILLORA_PROFILE");
  std::string config = dir_ + "/config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(write_profile_string("Quillora", "menu", "3"), 1);
  EXPECT_EQ(get_profile_int("Quillora", "menu", 1), 3);
  struct stat st;
  ASSERT_EQ(stat((config + "/quillora").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((config + "/quillora/win.ini").c_str(), &st), 0);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
