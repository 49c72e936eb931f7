// Selecting the recognition language: the language table, the steps before the post-processor's
// language session, the recognition data attached to the engine, and the outside Asian library.
//
// The selections read the language data files the build makes (Norwegian for a Latin code, Russian
// for a Cyrillic one) and must make a language session; host services that withhold the decision
// tables show what a failed language session leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/interface/language_select.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/tests/ocr_test_data.h"

namespace {

std::vector<uint8_t> script_data(int tables, char version) {
  ocrpack::Container c = ocrtest::one_section({ocrtest::drawn_shape("a", 24, 30, 1), ocrtest::drawn_shape("o", 16, 10, 2)});
  c.tables = tables;
  c.version = version;
  c.trailer = ocrtest::zero_trailer(tables);
  return ocrtest::packed(c);
}

class LanguageSelection : public EngineTest {
 protected:
  LanguageSelection() { data_folder_ = QUILLORA_DATA_DIR; }
  void SetUp() override {
    EngineTest::SetUp();
    latin_ = script_data(27, '0');
    resource_register("OCR", "LATIN", latin_.data(), latin_.size());
  }
  void TearDown() override {
    for (const char *name : {"LATIN", "CYRILLIC", "E13B", "LATINTHR"}) resource_unregister("OCR", name);
    EngineTest::TearDown();
  }
  std::vector<uint8_t> latin_;
};

TEST(LanguageSelectionWithoutSession, AnswersMinusOne) {
  ASSERT_EQ(engine_globals()->session, nullptr);
  EXPECT_EQ(set_lyn_language(nullptr, 9), -1);
}

TEST(LanguageTable, ScriptsCodeTablesAndOptions) {
  const struct {
    std::vector<int> codes;
    const char *script, *table;
    int font_type, euro;
    bool index_is_code;
  } rows[] = {
      {{17}, "greek", "ucod2grk", 0, 128, true},
      {{18, 19, 20, 21, 22, 23, 25, 128}, "latin", "ucod2eas", 0, 128, true},
      {{24, 32, 33, 34, 35, 36}, "cyrillic", "ucod2cyr", 0, 136, true},
      {{30, 68}, "latin", "ucod2trk", 0, 128, true},
      {{38, 39, 40, 119, 124}, "latin", "ucod2bal", 0, 128, true},
      {{93}, "e13b", "ucod2lat", 12, 128, false},
      {{104}, "cmc7", "ucod2lat", 15, 128, false},
      {{1, 9, 26, 31, 41, 54, 58, 79, 127, 129, 135}, "latin", "ucod2lat", 0, 128, true},
  };
  for (const auto &row : rows) {
    for (int code : row.codes) {
      const LanguageEntry e = language_entry(code);
      ASSERT_NE(e.script, nullptr) << code;
      EXPECT_STREQ(e.script, row.script) << code;
      EXPECT_STREQ(e.code_table, row.table) << code;
      EXPECT_EQ(e.font_type, row.font_type) << code;
      EXPECT_EQ(e.euro_byte, row.euro) << code;
      EXPECT_EQ(e.index, row.index_is_code ? code : 0) << code;
    }
  }
  const struct {
    int code;
    const char *prefix;
  } asian[] = {{37, "jap"}, {55, "kor"}, {56, "sch"}, {57, "tch"}};
  for (const auto &a : asian) {
    const LanguageEntry e = language_entry(a.code);
    EXPECT_EQ(e.script, nullptr) << a.code;
    EXPECT_STREQ(e.prefix, a.prefix) << a.code;
  }
}

TEST_F(LanguageSelection, AsianLanguagesNeedTheOutsideLibrary) {
  for (int code : {37, 55, 56, 57}) {
    ErrorLog::clear();
    EXPECT_EQ(set_lyn_language(session_, code), -4) << code;
    EXPECT_TRUE(ErrorLog::contains(MOD_HOST, SEV_ERROR, 51)) << code;
    EXPECT_EQ(engine_globals()->current_language, -2) << "the engine stays without a language";
    EXPECT_EQ(engine_globals()->asian_active, 0);
  }
}

// The library carries its recognition data: to see it missing, the file layer's open refuses
// recognition data (file kind 5) and passes every other file on.
HostServices g_real_services;
int open_without_ocr_data(int kind, int mode, const char *name, void *user) {
  return kind == FILE_OCR_DATA ? 0 : g_real_services.open(kind, mode, name, user);
}

TEST_F(LanguageSelection, MissingRecognitionDataAfterTheOptions) {
  resource_unregister("OCR", "LATIN");
  g_real_services = *host_services();
  HostServices without = g_real_services;
  without.open = open_without_ocr_data;
  host_services_install(&without);
  EXPECT_EQ(set_lyn_language(session_, 9), -6);
  EXPECT_TRUE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, 33));
  EXPECT_EQ(engine_globals()->current_language, -2);
  EXPECT_EQ(engine_globals()->ocr_data, nullptr);
  EXPECT_EQ(session_->learning_flag, 1) << "the options come first";
  EXPECT_EQ(session_->learning_value, 5);

  EXPECT_EQ(set_lyn_language(session_, 93), -6) << "no E13B data either";
  EXPECT_EQ(session_->font_type, 12);
  EXPECT_EQ(session_->learning_value, 10) << "magnetic-ink fonts send key 42 with (1, 10)";
  EXPECT_EQ(set_lyn_language(session_, 104), -6);
  EXPECT_EQ(session_->font_type, 15);
  host_services_install(&g_real_services);
}

TEST_F(LanguageSelection, EuroByteFollowsTheScript) {
  const std::vector<uint8_t> cyrillic = script_data(27, '0');
  resource_register("OCR", "CYRILLIC", cyrillic.data(), cyrillic.size());
  const short euro[] = {8364, 0};
  char out[4];
  ASSERT_EQ(set_lyn_language(session_, 32), 0);
  ASSERT_EQ(cvt_codes_to_bytes(euro, out, 0), 0);
  EXPECT_EQ(std::string(out), "\x88");
  ASSERT_EQ(set_lyn_language(session_, 9), 0);
  ASSERT_EQ(cvt_codes_to_bytes(euro, out, 0), 0);
  EXPECT_EQ(std::string(out), "\x80");
}

// No language session: without its decision tables the post-processor makes none, and the
// selection fails after the recognition data was loaded, which stays attached until the next
// selection; the next call does everything again.
int open_without_decision_tables(int kind, int mode, const char *name, void *user) {
  return kind == FILE_DECISION_CTL ? 0 : g_real_services.open(kind, mode, name, user);
}

TEST_F(LanguageSelection, WithoutALanguageSessionTheScriptDataStaysAttachedAndTheNextCallStartsAgain) {
  EngineGlobals *g = engine_globals();
  g_real_services = *host_services();
  HostServices without = g_real_services;
  without.open = open_without_decision_tables;
  host_services_install(&without);
  const int selected = set_lyn_language(session_, 9);
  host_services_install(&g_real_services);
  ASSERT_EQ(selected, -7);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1793));
  ASSERT_NE(g->ocr_data, nullptr) << "the LATIN data stays attached";
  EXPECT_EQ(g->current_language, -2);
  without.open = open_without_ocr_data;  // a second load of recognition data fails
  host_services_install(&without);
  EXPECT_EQ(set_lyn_language(session_, 9), -6) << "the same code is selected again in full";
  EXPECT_EQ(g->ocr_data, nullptr) << "the old data went with the new attempt";
  host_services_install(&g_real_services);
}

TEST_F(LanguageSelection, TheScriptDataStaysAttachedAndASecondCallLoadsNothing) {
  EngineGlobals *g = engine_globals();
  ASSERT_EQ(set_lyn_language(session_, 9), 0);
  ASSERT_NE(g->ocr_data, nullptr);
  resource_unregister("OCR", "LATIN");  // a second load would now fail
  EXPECT_EQ(g->current_language, 9);
  EXPECT_EQ(session_->ocr_data, g->ocr_data) << "key 53";
  EXPECT_EQ(session_->language_session, g->language_session) << "key 54";
  EXPECT_EQ(session_->result_path, 0);
  const short e_acute[] = {233, 0};
  char out[4];
  cvt_codes_to_bytes(e_acute, out, 0);
  EXPECT_EQ(std::string(out), "\xe9") << "the Latin code table is loaded";
  OcrData *loaded = g->ocr_data;
  EXPECT_EQ(set_lyn_language(session_, 9), 0);
  EXPECT_EQ(g->ocr_data, loaded) << "the same code loads nothing";
}

TEST_F(LanguageSelection, ReleasingTheLanguageFreesItsData) {
  ASSERT_EQ(set_lyn_language(session_, 9), 0);
  ASSERT_NE(engine_globals()->ocr_data, nullptr);
  language_resources_free(session_);
  EXPECT_EQ(engine_globals()->ocr_data, nullptr);
  EXPECT_EQ(session_->ocr_data, nullptr) << "the session does not keep a freed set";
  EXPECT_EQ(engine_globals()->language_session, nullptr);
  // Selecting again and ending the session (the fixture's lyn7_upset) frees the new data: the
  // leak checker of the test run sees anything left behind.
  set_lyn_language(session_, 9);
}

// The shapes of thresholded print belong to the Latin script: loaded once when first asked, apart
// from the script's own data, and freed with it; another script, or a library without them, reads
// such print with its own data and reports nothing.
TEST_F(LanguageSelection, ThresholdedShapesComeWithTheLatinScriptWhenFirstAsked) {
  EngineGlobals *g = engine_globals();
  ASSERT_EQ(set_lyn_language(session_, 9), 0);
  ErrorLog::clear();
  // A library built with the set has it compiled in; one built from older data has none, and
  // reads such print with the script's own data without an error.
  const bool built_in = resource_find("OCR", "LATINTHR") != nullptr;
  EXPECT_EQ(thresholded_ocr_data() != nullptr, built_in) << "the library's own set, when it has one";
  EXPECT_FALSE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, 33));

  const std::vector<uint8_t> thresholded = script_data(27, '0');
  resource_register("OCR", "LATINTHR", thresholded.data(), thresholded.size());
  ASSERT_EQ(set_lyn_language(session_, 54), 0);
  OcrData *set = thresholded_ocr_data();
  ASSERT_NE(set, nullptr);
  EXPECT_NE(set, g->ocr_data);
  EXPECT_EQ(session_->ocr_data, g->ocr_data) << "the session keeps the script's own data";
  EXPECT_EQ(thresholded_ocr_data(), set) << "loaded once";

  const std::vector<uint8_t> cyrillic = script_data(27, '0');
  resource_register("OCR", "CYRILLIC", cyrillic.data(), cyrillic.size());
  ASSERT_EQ(set_lyn_language(session_, 32), 0);
  EXPECT_EQ(g->thresholded_data, nullptr) << "freed with the Latin data";
  EXPECT_EQ(thresholded_ocr_data(), nullptr) << "no such shapes for Cyrillic";
  ASSERT_EQ(set_lyn_language(session_, 9), 0);
  EXPECT_NE(thresholded_ocr_data(), nullptr);
  // The fixture's lyn7_upset frees the set: the leak checker sees anything left behind.
}

}  // namespace
