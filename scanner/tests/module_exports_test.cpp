/*
 * module_exports_test.cpp: twainsrc.d32 as the program sees it, loaded by its path.
 */
#include <dlfcn.h>

#include <set>
#include <sstream>

#include "platform/win32/profile.h"
#include "scanner/tests/twainsrc_test_support.h"

namespace {

// Loads the built library by path and reaches it through symbols looked up by name, so the tests
// exercise the dynamic symbol table and the entry points behind it. One test compares the exported
// names with a fixed set; the other binds a source, unbinds it and then queries the selected model
// row. The handle opened in SetUp must outlive each function pointer taken from it, so it is
// closed in TearDown.
class ModuleFileTest : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    // RTLD_NOW resolves every function at load, so an unresolved reference fails here instead of
    // at its first call.
    module_ = dlopen((binary_dir() + "/bin/twainsrc.d32").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after the fatal assertion in SetUp, when there is no handle to close.
    if (module_ != nullptr) dlclose(module_);
    ScannerTest::TearDown();
  }
  // F must match the export's real signature, since the cast checks nothing. A missing name
  // records a failure and gives null.
  template <typename F> F entry(const char *name) {
    void *p = dlsym(module_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  void *module_ = nullptr;
};

TEST_F(ModuleFileTest, ExportsTheTwentyFiveEntriesAndNothingElse) {
  std::string out;
  ASSERT_EQ(run("nm -D --defined-only '" + binary_dir() + "/bin/twainsrc.d32'", &out), 0);
  std::set<std::string> exported;
  std::istringstream in(out);
  std::string address, type, name;
  // Defined symbols print as address, type and name, so reading three words at a time stays in
  // step; a line without an address would shift all later ones.
  while (in >> address >> type >> name)
    if (type == "T" || type == "D" || type == "B" || type == "W" || type == "V" || type == "R") exported.insert(name);
  std::set<std::string> expected = {
      "lib_settwain", "BitmapReleasedByApp", "ColorDefSmooth", "GetCurrent_Indname", "lib_mfree",
      "GetTwainModel", "MustCacheDstream", "MustImposeADF", "MustInvalidate", "lib_getname",
      "lib_getposs", "ProcessMsg", "ScanPendings", "SupportInvert", "dsc_puthwnd",
      "dsc_set_lang_menu", "twainclose", "twaincontrol", "twaindgetrow", "twaingetval",
      "twainmgetrow", "twainopen", "twainreset", "twainseek", "twainunset"};
  EXPECT_EQ(exported, expected) << out;
}

TEST_F(ModuleFileTest, BindsASourceAndAnswersTheQueries) {
  use_fake("[devices]\ncount=1\n[device0]\nname=fake:0\nmodel=frontend-tester\n");
  auto settwain = entry<int32_t (*)(ImageSource *, PlatformWindow *)>("lib_settwain");
  auto getposs = entry<int32_t (*)(int32_t)>("lib_getposs");
  auto indname = entry<int32_t (*)()>("GetCurrent_Indname");
  auto model = entry<int32_t (*)()>("GetTwainModel");
  auto adf = entry<int32_t (*)()>("MustImposeADF");
  auto invert = entry<int32_t (*)(int32_t *)>("SupportInvert");
  auto mfree = entry<int32_t (*)(void *)>("lib_mfree");

  ImageSource source{};
  // The two pointers must lead to the blocks inside the source before it is bound.
  source.ops = &source.ops_table;
  source.info = &source.info_block;
  source.info->flags = 1;
  EXPECT_EQ(settwain(&source, &window_), 0);
  void **slots = reinterpret_cast<void **>(&source.ops_table);
  for (int i = 0; i < 7; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
  ASSERT_NE(source.query, nullptr) << "the module's own query holder";
  EXPECT_NE(source.query->query, nullptr);
  char debug[8];
  get_profile_string("TWAIN", "vela_debug", "absent", debug, sizeof debug);
  EXPECT_STREQ(debug, "0");
  // The state block outlives unset and is then released through the module's own lib_mfree.
  source.ops->unset(&source);
  mfree(source.info->state);

  // Arguments from 100 select a row: 150 gives row 50, while 184 falls back to row 0.
  getposs(150);
  EXPECT_EQ(indname(), 50);
  getposs(184);
  EXPECT_EQ(indname(), 0);
  getposs(109);  /* a row of kind 44 */
  EXPECT_EQ(model(), 30);
  EXPECT_EQ(adf(), 1);
  // 2 is refused and leaves no entry; 1 is stored; -1 asks, and the stored 1 comes back through
  // the pointer.
  int32_t value = 2;
  EXPECT_EQ(invert(&value), 0);
  char text[8];
  get_profile_string("TWAIN", "invert", "absent", text, sizeof text);
  EXPECT_STREQ(text, "absent");
  value = 1;
  EXPECT_EQ(invert(&value), 1);
  value = -1;
  EXPECT_EQ(invert(&value), 1);
  EXPECT_EQ(value, 1);
}

}  // namespace
