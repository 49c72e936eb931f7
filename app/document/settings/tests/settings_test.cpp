// Tests of the settings record, its defaults and the settings files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/document/settings/tests/stand_ins.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/texts.h"
#include "platform/win32/profile.h"

namespace {

// Checks the settings record through real files: defaults saved and inspected byte by byte, a file
// from a separate Python writer read field by field, damaged files refused, and the boot file
// loaded and saved with its effects on profile, zones and menus. Records are filled with a byte
// pattern or an odd value first, so that an untouched or half-written one shows. Message boxes are
// collected in boxes and answered from box_answers. Offsets into file bytes are record offsets
// plus 2 for the magic. A failing shell command yields a "<failed" text, which cannot pass for its
// expected output.
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  const int status = pclose(p);
  return status == 0 ? out : "<failed " + std::to_string(status) + ">";
}

// Sets the reserved fields too, so a later comparison notices a change to any byte of the record.
SettingsRecord filled(unsigned char byte) {
  SettingsRecord r;
  memset(&r, byte, sizeof r);
  return r;
}

// Comparing raw memory is exact here because the fields follow one another without padding: the
// last one starts at 928 and its 21 colours of 4 bytes end at 1012.
bool same(const SettingsRecord &a, const SettingsRecord &b) { return memcmp(&a, &b, sizeof a) == 0; }

class SettingsFileTest : public SettingsTest {
 protected:
  // The settings file written field by field by the independent Python writer.
  std::string python_file() {
    const std::string file = path("python.vbt");
    const std::string command = "python3 '" + std::string(QUILLORA_SOURCE_DIR) +
                                "/app/document/settings/tests/write_settings_file.py' '" + file + "'";
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded and
    // the path is returned all the same.
    EXPECT_EQ(std::system(command.c_str()), 0) << "python3 is needed for this test";
    return file;
  }
};

TEST_F(SettingsFileTest, SavedDefaultsHaveTheirValuesAtTheirOffsets) {
  ASSERT_EQ(save_settings_dialog(0), 0);
  const std::string file = state_folder() + "defboot.vbt";
  // 701 is 0x02BD, stored with its low byte first. Dumping the bytes with od checks this without
  // the program's own reader.
  EXPECT_EQ(run("od -An -tx1 -N2 '" + file + "'"), " bd 02\n");
  const std::vector<uint8_t> bytes = read_bytes(file);
  ASSERT_EQ(bytes.size(), 1014u);
  EXPECT_EQ(word_at(bytes, 2 + 20), 300);    // resolution
  // The plain numbers already include the magic: 26 is 2 + 24, the paper size.
  EXPECT_EQ(word_at(bytes, 26), 4);          // A4
  EXPECT_EQ(word_at(bytes, 30), 32767);      // brightness: the scanner's own
  // The code in force equals the file code at 78 and not the send-to code at 74, because no office
  // program is available.
  EXPECT_EQ(word_at(bytes, 58), 28);         // an RTF file: no office program
  EXPECT_EQ(word_at(bytes, 74), 158);        // send-to code ...
  EXPECT_EQ(word_at(bytes, 78), 28);         // file code ...
  EXPECT_EQ(word_at(bytes, 82), 6593);       // ... and their entries
  EXPECT_EQ(word_at(bytes, 86), 4811);
  EXPECT_EQ(word_at(bytes, 102), 257);       // graphics format
  EXPECT_EQ(word_at(bytes, 110), 1);         // English without an interface language
  EXPECT_EQ(word_at(bytes, 118), 5535);      // automatic pitch
  EXPECT_EQ(word_at(bytes, 2 + 888), 1);     // page analysis
  // Colour values hold blue in the high byte, so this first entry is pure blue.
  EXPECT_EQ(word_at(bytes, 2 + 928), 0xFF0000);
  EXPECT_EQ(word_at(bytes, 2 + 936), 0xFFFFFF);  // base of the zone frames
  EXPECT_EQ(word_at(bytes, 2 + 940), 0x808080);  // page view background
  // 1008 is 928 + 20 * 4, the last of the 21 colours.
  EXPECT_EQ(word_at(bytes, 2 + 1008), 0xBFBFBF);
  // The saved defaults read back as they were.
  SettingsRecord back = filled(0xAA);
  // With the wizard on, reading would put noscan32 into the empty module field and the comparison
  // below would fail.
  set_profile("Wizard", "0");  // no scanner from the profile
  ASSERT_EQ(read_settings_file(&back, file.c_str()), 0);
  EXPECT_TRUE(same(back, *current_settings()));
}

TEST_F(SettingsFileTest, DefaultsFollowTheMachine) {
  SettingsRecord r;
  // On Windows iMeasure 1 means U.S. measures; the default paper then changes from A4 to Letter.
  write_profile_string("intl", "iMeasure", "1");
  default_settings(&r);
  EXPECT_EQ(r.paper_size, 16);  // Letter

  // An office program on a machine with a display: Word is the destination.
  set_env("QUILLORA_SOFFICE", fake_office().c_str());
  // Both conditions are needed: an office program and a Qt platform that has a display.
  set_env("QT_QPA_PLATFORM", "xcb");
  default_settings(&r);
  // The send-to code is now the one in force, while the file code 27 is kept beside it for output
  // to a file.
  EXPECT_EQ(r.output_format_code, 156);
  EXPECT_EQ(r.sendto_code, 156);
  EXPECT_EQ(r.sendto_name_text, 6593);
  EXPECT_EQ(r.file_code, 27);
  EXPECT_EQ(r.file_name_text, 4784);
  set_env("QT_QPA_PLATFORM", "offscreen");  // the same program on a headless run
  default_settings(&r);
  EXPECT_EQ(r.output_format_code, 28);

  // The documents folder of the desktop's user-dirs file; names of at most 8 characters.
  mkdir(path("config").c_str(), 0700);
  // $HOME is left in the text on purpose: the defaults must expand it to the test's own home
  // folder.
  std::ofstream(path("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  default_settings(&r);
  EXPECT_STREQ(r.output_file, (path("home") + "/Papers/Untitled.rtf").c_str());
  EXPECT_STREQ(r.dictionary_file, (path("home") + "/Papers/Quillora.DUS").c_str());
  // Only the first eight characters of the caption go into the file name, and "Quillora" is
  // exactly eight, so the dictionary name stays the same.
  set_program_caption("Quillora Professional");
  default_settings(&r);
  EXPECT_STREQ(r.dictionary_file, (path("home") + "/Papers/Quillora.DUS").c_str());
  set_program_caption("Quillora");

  // The recognition language is the interface language.
  set_profile("menu", "3");
  // This call turns the "menu" key into the interface language, so it has to come after the key is
  // set and before the defaults are filled.
  init_interface_language(0);
  default_settings(&r);
  EXPECT_EQ(r.language, 3);
}

TEST_F(SettingsFileTest, IndependentlyWrittenFileIsReadFieldByField) {
  const std::string file = python_file();
  set_profile("Wizard", "0");  // no scanner on this computer: the module is cleared
  // The pattern makes a field that the reader leaves out differ from the expected value.
  SettingsRecord r = filled(0x55);
  ASSERT_EQ(read_settings_file(&r, file.c_str()), 0);
  EXPECT_STREQ(r.scanner_module, "");
  // Clearing the module leaves the device, brightness and contrast as the file has them.
  EXPECT_EQ(r.scanner_device, 3);
  EXPECT_EQ(r.scan_resolution, 600);
  EXPECT_EQ(r.paper_size, 7);
  EXPECT_EQ(r.brightness, -20);
  EXPECT_EQ(r.contrast, 45);
  EXPECT_EQ(r.colour_mode, 2);
  EXPECT_EQ(r.auto_exposure, 0);
  EXPECT_EQ(r.landscape, 1);
  EXPECT_EQ(r.use_feeder, 1);
  EXPECT_EQ(r.output_format_code, 29);
  EXPECT_EQ(r.paragraph_mode, 0);
  EXPECT_EQ(r.keep_indentation, 1);
  EXPECT_EQ(r.sendto_code, 157);
  EXPECT_EQ(r.file_code, 29);
  EXPECT_EQ(r.sendto_name_text, 6593);
  EXPECT_EQ(r.file_name_text, 4792);
  EXPECT_EQ(r.include_graphics, 0);
  EXPECT_EQ(r.pdf_bookmarks, 1);
  EXPECT_EQ(r.pdf_thumbnails, 1);
  EXPECT_EQ(r.graphics_format, 259);
  EXPECT_EQ(r.jpeg_quality, 5);
  EXPECT_EQ(r.language, 4);
  EXPECT_EQ(r.language_from_profile, 0);
  EXPECT_EQ(r.pitch, 5537);
  EXPECT_EQ(r.spare_command, 5539);
  EXPECT_EQ(r.digital_camera, 1);
  EXPECT_EQ(r.force_300_dpi, 1);
  EXPECT_EQ(r.font_type, 1);
  EXPECT_EQ(r.input_source, 5570);
  EXPECT_EQ(r.output_mode, 5570);
  EXPECT_EQ(r.dictionary_mode, 5571);
  // Names stored with the "xxxxx" prefix are expanded during the read, so the record holds a full
  // path.
  EXPECT_STREQ(r.input_file, (program_folder_path() + "in.tif").c_str());
  EXPECT_STREQ(r.output_file, "/srv/out.rtf");
  EXPECT_STREQ(r.layout_file, "/srv/zones.wdw");
  EXPECT_STREQ(r.dictionary_file, "/srv/learn.DUS");
  EXPECT_EQ(r.deskew, 1);
  EXPECT_EQ(r.page_analysis, 0);
  EXPECT_EQ(r.view_after_scan, 0);
  EXPECT_EQ(r.interactive_learning, 0);
  EXPECT_EQ(r.auto_run_flag, 1);
  EXPECT_EQ(r.colour_display_off, 1);
  EXPECT_EQ(r.auto_orientation, 1);
  // Each colour is a different multiple, from 0x010203 up to 0x152A3F for the last one, so a
  // shifted or repeated entry would show.
  for (int i = 0; i < 21; ++i) EXPECT_EQ(r.colours[i], 0x010203u * (i + 1)) << "colour " << i;

  // The scanner chosen on this computer wins over the file's; the language comes from the
  // profile only when the file asks for it.
  set_profile("Scanner32", "fghij,2");
  // Brightness has a key and Contrast has none, so below the profile's 10 replaces -20 while the
  // file's 45 stays.
  set_profile("Brightness", "10");
  set_profile("Language", "9");
  ASSERT_EQ(read_settings_file(&r, file.c_str()), 0);
  EXPECT_STREQ(r.scanner_module, "fghij");
  EXPECT_EQ(r.scanner_device, 2);
  EXPECT_EQ(r.brightness, 10);
  EXPECT_EQ(r.contrast, 45);
  EXPECT_EQ(r.language, 4);
  std::vector<uint8_t> bytes = read_bytes(file);
  // This is the low byte of language_from_profile; with the other three bytes 0 the field becomes
  // 1, and the profile's 9 now replaces the file's 4.
  bytes[2 + 112] = 1;  // language from the profile
  write_bytes(file, bytes);
  ASSERT_EQ(read_settings_file(&r, file.c_str()), 0);
  EXPECT_EQ(r.language, 9);
}

TEST_F(SettingsFileTest, DamagedFilesLeaveTheRecordAsItWas) {
  const std::vector<uint8_t> good = read_bytes(python_file());
  ASSERT_EQ(good.size(), 1014u);
  std::vector<uint8_t> swapped = good;
  std::swap(swapped[0], swapped[1]);
  // The magic is judged before the length: an empty or one-byte file answers -2, while a right
  // magic followed by too few bytes answers -3.
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int answer;
  } cases[] = {
      {"1,013 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1), -3},
      {"the magic only", std::vector<uint8_t>(good.begin(), good.begin() + 2), -3},
      {"bytes 02 BD first", swapped, -2},
      {"one byte", std::vector<uint8_t>(1, 0xBD), -2},
      {"empty", {}, -2},
  };
  for (const Case &c : cases) {
    write_bytes(path("damaged.vbt"), c.bytes);
    // A fresh pattern for each case, so bytes written by one failed read cannot hide behind
    // another.
    SettingsRecord r = filled(0x5A);
    EXPECT_EQ(read_settings_file(&r, path("damaged.vbt").c_str()), c.answer) << c.what;
    EXPECT_TRUE(same(r, filled(0x5A))) << c.what;
  }
  SettingsRecord r = filled(0x5A);
  EXPECT_EQ(read_settings_file(&r, path("missing.vbt").c_str()), -1);
  mkdir(path("folder.vbt").c_str(), 0700);
  EXPECT_EQ(read_settings_file(&r, path("folder.vbt").c_str()), -1);
  // Opening a pipe for reading normally waits until somebody opens it for writing, which never
  // happens here.
  mkfifo(path("pipe.vbt").c_str(), 0600);  // must not block
  EXPECT_EQ(read_settings_file(&r, path("pipe.vbt").c_str()), -1);
  EXPECT_TRUE(same(r, filled(0x5A)));

  // Bytes after the record are not part of it.
  std::vector<uint8_t> longer = good;
  longer.push_back(0x77);
  write_bytes(path("longer.vbt"), longer);
  EXPECT_EQ(read_settings_file(&r, path("longer.vbt").c_str()), 0);
}

TEST_F(SettingsFileTest, ColourModeIsOneTheProgramKnows) {
  const std::vector<uint8_t> good = read_bytes(python_file());
  // Pairs of stored and resulting mode. 0, 2 and 3 are kept; 1, 4 and -1 all become 0, black and
  // white.
  for (auto [stored, read] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}}) {
    std::vector<uint8_t> bytes = good;
    // Writes the number low byte first at record offset 36. The unsigned cast gives -1 as four
    // bytes of FF.
    for (int i = 0; i < 4; ++i) bytes[2 + 36 + i] = static_cast<uint8_t>(static_cast<uint32_t>(stored) >> (8 * i));
    write_bytes(path("colour.vbt"), bytes);
    SettingsRecord r;
    ASSERT_EQ(read_settings_file(&r, path("colour.vbt").c_str()), 0);
    EXPECT_EQ(r.colour_mode, read) << "stored " << stored;
  }
}

TEST_F(SettingsFileTest, ProgramFolderNamesAreExpandedOnlyWhenTheyFit) {
  const std::string folder = program_folder_path();
  // Sized so that folder and name make 143 characters, which with the closing zero fill the
  // 144-byte field exactly. One more character must empty the field.
  const std::string fits(143 - folder.size(), 'n');
  // The prefix counts only in lower case, with five letters and at the start of the field; other
  // names come back unchanged with answer 0.
  struct Case {
    std::string field;
    std::string expanded;  // "<empty>" when the field is emptied
    int answer;
  } cases[] = {
      {"xxxxx\\name.tif", folder + "name.tif", 0},
      {"xxxxx/name.tif", folder + "name.tif", 0},
      {"xxxxx", folder, 0},
      {"xxxxxname", folder + "ame", 0},  // the character after "xxxxx" is the separator
      {"xxxx\\name", "xxxx\\name", 0},
      {"XXXXX\\name", "XXXXX\\name", 0},
      {"/data/xxxxx\\name", "/data/xxxxx\\name", 0},
      {"xxxxx\\" + fits, folder + fits, 0},  // exactly 143 characters
      {"xxxxx\\" + fits + "n", "<empty>", -1},
  };
  for (const Case &c : cases) {
    char field[SETTINGS_PATH_CHARS] = {};
    // The longest input has 150 characters less the folder's length, so the program folder must be
    // at least seven characters long for the cases to fit.
    ASSERT_LT(c.field.size(), sizeof field);
    memcpy(field, c.field.data(), c.field.size());
    EXPECT_EQ(expand_program_folder(field), c.answer) << c.field;
    EXPECT_EQ(std::string(field), c.expanded == "<empty>" ? "" : c.expanded) << c.field;
    // Looks at the whole field beyond the name. Records are saved whole, so old bytes left there
    // would end up in the settings file.
    EXPECT_EQ(std::string(field, sizeof field).find_first_not_of('\0', strlen(field)), std::string::npos)
        << "bytes after the name are zero: " << c.field;
  }
  // Without a zero in its 144 bytes the field holds no usable name; it is emptied and reported
  // like an expansion that does not fit.
  char unterminated[SETTINGS_PATH_CHARS];
  memset(unterminated, 'u', sizeof unterminated);
  EXPECT_EQ(expand_program_folder(unterminated), -1);
  EXPECT_EQ(unterminated[0], '\0');
}

TEST_F(SettingsFileTest, NamesThatDoNotEndInTheirFieldsAreEmptied) {
  std::vector<uint8_t> bytes = read_bytes(python_file());
  // Offset 308 is the output file; filling all 144 bytes leaves no room for a closing zero.
  memset(&bytes[2 + 308], 'o', 144);   // output file without its terminator
  memset(&bytes[2 + 0], 'm', 16);      // scanner module likewise
  const std::string too_long = "xxxxx\\" + std::string(140, 'd');
  memcpy(&bytes[2 + 596], too_long.data(), too_long.size());
  write_bytes(path("names.vbt"), bytes);
  set_profile("Wizard", "0");
  SettingsRecord r;
  // Bad names do not make the file invalid: the read answers 0, empties those fields one by one
  // and keeps the good names beside them.
  ASSERT_EQ(read_settings_file(&r, path("names.vbt").c_str()), 0);
  EXPECT_STREQ(r.output_file, "");
  EXPECT_STREQ(r.dictionary_file, "");
  EXPECT_STREQ(r.scanner_module, "");
  EXPECT_STREQ(r.layout_file, "/srv/zones.wdw");
  EXPECT_STREQ(r.input_file, (program_folder_path() + "in.tif").c_str());
}

// One text window in the zone set, so that a reset shows as an empty layout.
static void put_one_window() {
  // Starting from empty zones makes the count of one below exact.
  ASSERT_EQ(reset_zones(), 0);
  const int16_t rectangle[4] = {100, 100, 400, 300};
  ASSERT_NE(layout_add_window(nullptr, rectangle, 4, find_zone_class(1), 0, -1, 0), nullptr);
  // Proves that there is something to clear; without it a later count of 0 would also pass when no
  // reset took place.
  ASSERT_EQ(current_layout()->window_count, 1);
}

TEST_F(SettingsFileTest, LoadingANamedFile) {
  // Missing: the box with the full path, the defaults, the zones reset.
  put_one_window();
  // 1200 differs from the default 300, so the check below shows that the defaults really replaced
  // the live record.
  current_settings()->scan_resolution = 1200;
  EXPECT_EQ(load_boot_file(path("missing.vbt").c_str()), -3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Boot file " + path("missing.vbt") +
                               " unavailable.\nWill apply default configuration");
  EXPECT_EQ(boxes[0].caption, "Quillora");
  EXPECT_EQ(current_settings()->scan_resolution, 300);
  EXPECT_EQ(current_layout()->window_count, 0);

  // Unreadable: its own box, the defaults.
  write_bytes(path("bad.vbt"), {0x02, 0xBD});
  current_settings()->scan_resolution = 1200;
  EXPECT_EQ(load_boot_file(path("bad.vbt").c_str()), -1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Error while reading boot file " + path("bad.vbt") +
                               ".\nWill apply default configuration");
  EXPECT_EQ(current_settings()->scan_resolution, 300);

  // Read: the live record, the profile's scanner and language, the wizard switches, the menus.
  set_profile("Scanner32", "abcde,1");
  set_profile("Language", "6");
  set_profile("Wizard", "1");
  set_profile("autoiswizard", "0");
  // Earlier loads may have recorded menu calls; they are dropped so that the check below is about
  // this load.
  stand_in_take_menu_calls();
  put_one_window();
  EXPECT_EQ(load_boot_file(python_file().c_str()), 0);
  // Still the two boxes from before: a successful load shows none.
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(current_settings()->scan_resolution, 600);
  EXPECT_STREQ(current_settings()->scanner_module, "abcde");
  // The file itself holds language 4 and does not ask for the profile's, yet loading as the boot
  // file takes the profile's 6. Reading the same file with read_settings_file keeps 4.
  EXPECT_EQ(current_settings()->language, 6);
  EXPECT_EQ(wizard_flags().wizard_on_startup, 1);
  EXPECT_EQ(wizard_flags().autoiswizard, 0);
  EXPECT_EQ(wizard_flags().wizard_pending_start, 1);
  EXPECT_FALSE(stand_in_take_menu_calls().empty());
  EXPECT_EQ(current_layout()->window_count, 0);

  // A relative name is shown with the working folder.
  char here[4096];
  // The working folder belongs to the whole process, so it is remembered here and restored before
  // the checks, where a failed ASSERT would leave the test early.
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_EQ(load_boot_file("lost.vbt"), -3);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, "Boot file " + path("lost.vbt") + " unavailable.\nWill apply default configuration");
}

TEST_F(SettingsFileTest, LoadingTheDefaultFile) {
  // None anywhere: the defaults, silently.
  current_settings()->scan_resolution = 1200;
  // The answer is the same as for a missing named file, but no box appears.
  EXPECT_EQ(load_boot_file(""), -3);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(current_settings()->scan_resolution, 300);

  // One in the program folder (an installation's) is read and answers 0.
  std::vector<uint8_t> bytes = read_bytes(python_file());
  // The state folder has no default file yet, so the copy in the program folder is the one found.
  write_bytes(program_folder_path() + "defboot.vbt", bytes);
  EXPECT_EQ(load_boot_file(nullptr), 0);
  EXPECT_EQ(current_settings()->scan_resolution, 600);

  // The one saved in the state folder wins.
  current_settings()->scan_resolution = 150;
  // Now both files exist with different resolutions, 150 in the state folder and 600 in the
  // program folder, so the value read shows which was used.
  ASSERT_EQ(save_settings_dialog(0), 0);
  current_settings()->scan_resolution = 1200;
  EXPECT_EQ(load_boot_file(""), 0);
  EXPECT_EQ(current_settings()->scan_resolution, 150);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFileTest, SavingReplacesTheFileWholeOrNotAtAll) {
  const std::string file = path("saved.vbt");
  SettingsRecord r;
  default_settings(&r);
  r.scan_resolution = 400;
  ASSERT_EQ(save_boot_file(file.c_str(), &r), 0);
  std::vector<uint8_t> first = read_bytes(file);
  ASSERT_EQ(first.size(), 1014u);
  // After the magic the file must equal the record byte for byte, reserved fields included.
  EXPECT_EQ(memcmp(first.data() + 2, &r, sizeof r), 0);
  char language[16];
  get_profile_string("Quillora", "Language", "", language, sizeof language);
  EXPECT_STREQ(language, "1");  // the scanner settings went to the profile

  // A replaced file keeps its permissions.
  chmod(file.c_str(), 0640);
  r.scan_resolution = 500;
  // The mode 0640 differs from the 0600 or 0644 a newly created file commonly gets, so it shows
  // that the save carried the old mode over.
  ASSERT_EQ(save_boot_file(file.c_str(), &r), 0);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Taken again after the second save, so the failed save below is compared with the file holding
  // 500.
  first = read_bytes(file);

  // A save that cannot write all its bytes answers -3 and leaves the previous file.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error that the save can report.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // 1000 is below the 1014 bytes needed, so the save must fail partway. Only the soft limit is
  // lowered; it can be raised again up to the unchanged hard limit.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  r.scan_resolution = 600;
  const int answer = save_boot_file(file.c_str(), &r);
  // Limit and signal handler are put back before any check, so that they affect neither the test
  // output nor later tests.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(answer, -3);
  EXPECT_EQ(read_bytes(file), first);
  // ... and no temporary file behind.
  DIR *d = opendir(dir_.c_str());
  ASSERT_NE(d, nullptr);
  // The dot at the end of the search text matters: it matches names made from the file name plus a
  // suffix, but not saved.vbt itself.
  for (dirent *e; (e = readdir(d)) != nullptr;)
    EXPECT_EQ(std::string(e->d_name).find("saved.vbt."), std::string::npos) << e->d_name;
  closedir(d);

  // A file that cannot be created: -1.
  EXPECT_EQ(save_boot_file(path("no/such/folder.vbt").c_str(), &r), -1);
}

TEST_F(SettingsFileTest, SaveDefaultSettingsAsksFirst) {
  box_answers = {IDCANCEL};
  // Cancel is passed on as the answer, and the missing file below shows that nothing was saved.
  EXPECT_EQ(save_default_settings(nullptr), IDCANCEL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Save default settings?");
  EXPECT_EQ(boxes[0].caption, "Quillora");
  // The mask keeps the button part of the flags, so an icon in the box does not affect the check.
  EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, static_cast<uint32_t>(MB_OKCANCEL));
  struct stat st;
  EXPECT_NE(stat((state_folder() + "defboot.vbt").c_str(), &st), 0);
  box_answers = {IDOK};
  // OK gives the result of the save, 0, and not the button number.
  EXPECT_EQ(save_default_settings(nullptr), 0);
  EXPECT_EQ(stat((state_folder() + "defboot.vbt").c_str(), &st), 0);
  EXPECT_EQ(save_settings_dialog(1), -1);  // the dialog is not part of this layer
}

TEST_F(SettingsFileTest, LanguageUnavailableNamesTheLanguage) {
  current_settings()->language = 1;
  language_unavailable_box(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  // The name is that of the live record's language, set to 1 above.
  EXPECT_EQ(boxes[0].text, "This feature is not available for the English language");
  EXPECT_EQ(boxes[0].caption, "<none>");
}

TEST_F(SettingsFileTest, WordIsInstalledOnlyWithAnOfficeProgramAndADisplay) {
  EXPECT_FALSE(word_installed());  // QUILLORA_SOFFICE=none
  // A display alone is not enough; the office program is added next.
  set_env("QT_QPA_PLATFORM", "xcb");
  EXPECT_FALSE(word_installed());
  set_env("QUILLORA_SOFFICE", fake_office().c_str());
  EXPECT_TRUE(word_installed());
  // The office program is still set, so the platform alone turns the answer back; "minimal" has no
  // display, like "offscreen".
  set_env("QT_QPA_PLATFORM", "minimal");
  EXPECT_FALSE(word_installed());
}

}  // namespace
