// Message library files: well-formed files give their texts (escapes decoded, cut at character
// boundaries); every kind of damage refuses the whole file with the line at fault.
#include "platform/msglib/message_library.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Each test writes a small library file into a temporary folder of its own and opens it with
// msglib_open, so the real reader runs on real bytes. One test takes a well-formed file and
// compares the count, the texts and the cuts; the other feeds damaged files and looks for the
// reason given. SetUp makes the folder before the test body, and TearDown removes it with whatever
// write() left there.
class MessageLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quillora_test::make_temp_folder("quillora-msglib-test");
    // A fatal failure here skips the test body; with an empty dir_, write() would aim at the root
    // folder.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { quillora_test::remove_temp_folder(dir_); }
  std::string write(const std::string &bytes) {
    std::string path = dir_ + "/msgfrn.r32";
    // Binary mode keeps CR LF and the raw bytes as given. The temporary stream closes at the end
    // of the statement, so the file is complete before its path is returned; a second write
    // replaces the first.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir_;
};

TEST_F(MessageLibraryTest, ReadsTextsWithEscapes) {
  // The literal is split after \xA9 because a hex escape takes all hex digits that follow, and
  // "fa" of "faut" would join it.
  std::string path = write(
      "#quillora-messages 1\r\n"
      "7424\tErreur interne LYN\r\n"
      "\n"
      "5391\tFichier %s absent.\\nConfiguration par d\xC3\xA9" "faut\n"
      "6410\t&Annuler\\tAlt+Ret\n"
      "00042\tback\\\\slash\n"
      "65535\t\n");
  char err[128] = "";
  MessageLibrary *lib = msglib_open(path.c_str(), err, sizeof err);
  ASSERT_NE(lib, nullptr) << err;
  // Five texts: the blank line does not count, the empty text of 65535 does.
  EXPECT_EQ(msglib_count(lib), 5u);
  char buf[128];
  struct Case {
    unsigned id;
    const char *want;
  } cases[] = {{7424, "Erreur interne LYN"},
               {5391, "Fichier %s absent.\nConfiguration par d\xC3\xA9" "faut"},
               {6410, "&Annuler\tAlt+Ret"},
               {42, "back\\slash"},
               {65535, ""}};
  for (const Case &c : cases) {
    // The empty text must answer 0, which keeps it apart from the -1 of an absent number.
    EXPECT_EQ(msglib_find(lib, c.id, buf, sizeof buf), static_cast<int>(std::string(c.want).size()));
    EXPECT_STREQ(buf, c.want);
  }
  // A known content shows that a failed search leaves the buffer alone.
  std::strcpy(buf, "unchanged");
  EXPECT_EQ(msglib_find(lib, 7425, buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "unchanged");

  // "d\xC3\xA9" is cut before the two-byte letter when it does not fit whole.
  char small[40];  // room for 39 bytes: the letter's second byte would be the 40th
  // The text up to "d" has 38 bytes and the accented letter would take bytes 39 and 40. With room
  // for 39 the cut falls back to 38.
  EXPECT_EQ(msglib_find(lib, 5391, small, sizeof small), 38);
  EXPECT_EQ(std::string(small), "Fichier %s absent.\nConfiguration par d");
  char fits[41];
  EXPECT_EQ(msglib_find(lib, 5391, fits, sizeof fits), 40);
  EXPECT_EQ(std::string(fits), "Fichier %s absent.\nConfiguration par d\xC3\xA9");
  msglib_close(lib);
}

TEST_F(MessageLibraryTest, RefusesDamagedFiles) {
  struct Case {
    const char *name;
    // The "large" case has the 21-byte header line plus 1048576 letters, so the header alone
    // carries it past the limit.
    std::string bytes;
    const char *error;
  } cases[] = {
      {"no header", "7424\tx\n", "line 1: missing header"},
      {"old header", "#quillora-messages 2\n", "line 1: missing header"},
      {"empty", "", "empty file"},
      {"no tab", "#quillora-messages 1\n7424 x\n", "line 2: expected"},
      {"letters", "#quillora-messages 1\n74a4\tx\n", "line 2: the text number"},
      {"too big", "#quillora-messages 1\n65536\tx\n", "line 2: text number above"},
      {"too long number", "#quillora-messages 1\n0000001\tx\n", "line 2: expected"},
      {"escape", "#quillora-messages 1\n1\t\\q\n", "line 2: bad escape"},
      {"trailing backslash", "#quillora-messages 1\n1\tx\\\n", "line 2: bad escape"},
      {"control", "#quillora-messages 1\n1\ta\x01" "b\n", "line 2: bad escape"},
      {"twice", "#quillora-messages 1\n1\ta\n1\tb\n", "given twice"},
      {"latin-1", "#quillora-messages 1\n1\tcaf\xE9\n", "not UTF-8"},
      {"overlong", "#quillora-messages 1\n1\t\xC0\xAF\n", "not UTF-8"},
      {"surrogate", "#quillora-messages 1\n1\t\xED\xA0\x80\n", "not UTF-8"},
      {"large", "#quillora-messages 1\n" + std::string(MSGLIB_MAX_BYTES, 'a'), "larger than 1 MiB"},
  };
  for (const Case &c : cases) {
    char err[128] = "";
    MessageLibrary *lib = msglib_open(write(c.bytes).c_str(), err, sizeof err);
    EXPECT_EQ(lib, nullptr) << c.name;
    // Only a fragment is looked for, so the rest of the message may change freely.
    EXPECT_NE(std::string(err).find(c.error), std::string::npos) << c.name << ": " << err;
    // A refused file leaves NULL here, so closing NULL is exercised too.
    msglib_close(lib);
  }
  char err[64];
  EXPECT_EQ(msglib_open((dir_ + "/missing.r32").c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "no such file");
  EXPECT_EQ(msglib_open(dir_.c_str(), err, sizeof err), nullptr);  // a folder
  EXPECT_EQ(msglib_open(nullptr, nullptr, 0), nullptr);
}

}  // namespace
