/*
 * twainsrc_test_support.cpp: fixtures of the scanner module's tests (see the header).
 */
#include "scanner/tests/twainsrc_test_support.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/twain/testing/sane_test_config.h"
#include "tests/support/temp_folder.h"

using namespace twainsrc;

namespace {
// Scripts the callbacks of a window record, prepares the environment and module state of each
// test, and binds an image source to a model row. Boxes the module raises land in the window's
// prompts list and take their answers from its queue, so a test can run without a display and
// still check what was asked. The module reads QUILLORA_TWAIN_DSM when it loads the source
// manager, so use_sane or use_fake must come before that load. The free helpers at the end collect
// rows, write them as PNM and run commands on them.
int box(PlatformWindow *w, const char *text, const char *caption, uint32_t flags, const char *,
        int *check) {
  auto *t = static_cast<TestWindow *>(w);
  // A std::string cannot be built from a null pointer, and the module does pass null captions.
  t->prompts.push_back({text ? text : "", caption ? caption : "", flags});
  if (check != nullptr && t->check_answer >= 0) *check = t->check_answer;
  if (t->answers.empty()) return 1;
  int a = t->answers.front();
  t->answers.erase(t->answers.begin());
  return a;
}
int choose(PlatformWindow *w, const char *, const char *const *, int) { return static_cast<TestWindow *>(w)->choice; }
int pump(PlatformWindow *, int) { return 0; }
}  // namespace

TestWindow::TestWindow() : PlatformWindow{} {
  size = sizeof(PlatformWindow);
  message_box = box;
  choose_item = choose;
  // Inside the constructor the plain name means the member, so the free function needs the ::
  // prefix.
  this->pump = ::pump;
}

std::string binary_dir() { return QUILLORA_BINARY_DIR; }

void ScannerTest::SetUp() {
  dir_ = quillora_test::make_temp_folder("twainsrc-test");
  ASSERT_FALSE(dir_.empty());
  setenv("QUILLORA_PROFILE", path("win.ini").c_str(), 1);
  // The reset must come first: it would wipe an identity filled in earlier.
  g_module = ModuleState{};
  fill_app_identity();
}

void ScannerTest::TearDown() {
  // The session goes while the source manager is still loaded; twain_close_all then unloads it.
  close_session();
  twain_close_all();
  quillora_test::remove_temp_folder(dir_);
}

void ScannerTest::write_sane_config(int ppl_loss) {
  ASSERT_TRUE(use_sane_test_device(path("sane"), ppl_loss)) << "SANE's test.conf is missing (sane-utils)";
}

void ScannerTest::use_sane() {
  write_sane_config();
  setenv("QUILLORA_TWAIN_DSM", (binary_dir() + "/bin/twain_32.so").c_str(), 1);
}

void ScannerTest::use_fake(const std::string &ini) {
  std::ofstream(path("fake.ini")) << ini;
  setenv("QUILLORA_FAKE_SCANNER", path("fake.ini").c_str(), 1);
  setenv("QUILLORA_TWAIN_DSM", (binary_dir() + "/bin/twain_32_fake.so").c_str(), 1);
}

ImageSource *ScannerTest::open_session(int model_row, int32_t *answer) {
  close_session();
  lib_getposs(100 + model_row);
  source_ = static_cast<ImageSource *>(std::calloc(1, sizeof(ImageSource)));
  // Both pointers lead into the same block, so one free releases everything but the state; the
  // record must not be copied or moved.
  source_->ops = &source_->ops_table;
  source_->info = &source_->info_block;
  source_->info->flags = 1;
  source_->info->lang_tag = SCAN_DEVICE_LANG_TAG;
  source_->info->resolution = 1;
  int32_t r = lib_settwain(source_, &window_);
  // The source is returned even when binding fails, so a caller that cares must look at the
  // answer.
  if (answer != nullptr) *answer = r;
  return source_;
}

void ScannerTest::close_session() {
  if (source_ == nullptr) return;
  if (source_->ops->unset) source_->ops->unset(source_);
  lib_mfree(source_->info->state);
  std::free(source_);
  source_ = nullptr;
}

std::vector<std::vector<uint8_t>> read_rows(ImageSource *source) {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> buffer(static_cast<size_t>(source->info->bytes_per_row) + 64);
  while (source->ops->get_row(source, buffer.data(), 1, 0) > 0)
    rows.emplace_back(buffer.begin(), buffer.begin() + source->info->bytes_per_row);
  return rows;
}

void write_pnm(const std::string &path, const char *magic, int width, int height,
               const std::vector<std::vector<uint8_t>> &rows, int row_bytes) {
  std::ofstream out(path, std::ios::binary);
  out << magic << "\n" << width << " " << height << "\n";
  // A P4 bitmap has no maximum-value line; the grey and colour formats need one.
  if (std::strcmp(magic, "P4") != 0) out << "255\n";
  for (int y = 0; y < height && y < static_cast<int>(rows.size()); ++y)
    out.write(reinterpret_cast<const char *>(rows[static_cast<size_t>(y)].data()), row_bytes);
}

int run(const std::string &command, std::string *output) {
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer;
  std::string text;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
  int status = pclose(pipe);
  if (output != nullptr) *output = text;
  // A command ended by a signal has no exit status and answers -1, as does a pipe that could not
  // be opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
