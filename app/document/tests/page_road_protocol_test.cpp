// The page road against the recording double of the engine (tests/support/engine_double.h):
// what it sends the engine for a page, which zones it takes back, and how it behaves when the
// engine fails; with the acquisition, navigation and output rules that need no real recognition.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_acquisition.h"
#include "app/document/page_analysis.h"
#include "app/document/page_navigation.h"
#include "app/document/recognition/code_tables.h"
#include "app/document/recognition/page_output.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/settings/settings.h"
#include "app/document/tests/page_road_support.h"
#include "app/document/working_image.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/message_box.h"
#include "app/foundation/progress.h"
#include "app/foundation/shell_services.h"
#include "engine/interface/lyn832.h"
#include "platform/win32/temp_files.h"
#include "tests/support/engine_double.h"

namespace {

using engine_double::Call;
using engine_double::Zone;

// A zone of the engine as its outline edges; a rectangle is its top edge left to right and its
// bottom edge right to left.
Zone rectangle_zone(int kind, int attribute, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  Zone z;
  z.kind = kind;
  z.attribute = attribute;
  z.edges = {{top, left, right}, {bottom, right, left}};
  return z;
}

// True when `wanted` occurs in `keys` in this order (other keys may come between).
bool in_order(const std::vector<int> &keys, const std::vector<int> &wanted) {
  size_t k = 0;
  for (int key : keys)
    if (k < wanted.size() && key == wanted[k]) ++k;
  return k == wanted.size();
}

std::vector<Call> key_calls(int key) {
  std::vector<Call> out;
  for (const Call &c : engine_double::calls())
    if (c.name == "set_param" && c.key == key) out.push_back(c);
  return out;
}

class PageRoadProtocol : public PageRoadTest {
 protected:
  void SetUp() override {
    PageRoadTest::SetUp();
    engine_double::reset();
    session_ = lyn6_init(ocr_progress_callback, "/nowhere", nullptr, nullptr, nullptr);
    document_bind_engine(set_param, session_);
    code_tables_bind_engine(set_param);
  }
  void TearDown() override {
    shell_install_services(nullptr);
    progress_stand_in(nullptr);
    run_state().automation_busy = 0;
    PageRoadTest::TearDown();
  }

  // A shell whose open dialog holds `selection` and whose start-up is over when `started`.
  static char selection[INPUT_FILE_BUFFER_SIZE];
  static int started;
  static void install_shell() {
    ShellServices services{};
    services.file_selection = [] { return static_cast<const char *>(selection); };
    services.startup_finished = [] { return started; };
    shell_install_services(&services);
  }

  // A current page with a bilevel bitmap, its working raster and "mlt" file, in zone state
  // FIND, as acquisition leaves it.
  int32_t bilevel_page(int32_t width = 800, int32_t height = 600) {
    const int32_t n = add_page();
    PageRecord &page = document_state().page_list.pages[n];
    page.zone_state = ZONE_STATE_FIND;
    make_working_raster(width, height, static_cast<unsigned>(n));
    EXPECT_EQ(bitmap_create(&page.bitmap, width, height, 1), IMAGING_OK);
    page.bitmap.x_res = page.bitmap.y_res = 300;
    EXPECT_EQ(save_working_image(), 0);
    return n;
  }

  // An image file of one bilevel page, written by the imaging library.
  std::string one_page_file(const std::string &name) {
    Bitmap b;
    bitmap_init(&b);
    EXPECT_EQ(bitmap_create(&b, 320, 200, 1), IMAGING_OK);
    b.x_res = b.y_res = 300;
    const std::string path = folder() + "/" + name;
    EXPECT_EQ(imaging_save(path.c_str(), &b, IMAGING_FORMAT_TIFF_BILEVEL, 0), IMAGING_OK);
    bitmap_free_image(&b);
    return path;
  }

  static int count_named(const std::string &name) { return static_cast<int>(engine_double::calls_named(name).size()); }

  EngineSession *session_ = nullptr;
};

char PageRoadProtocol::selection[INPUT_FILE_BUFFER_SIZE] = {};
int PageRoadProtocol::started = 1;

TEST_F(PageRoadProtocol, AnalysisSendsPageKeysAndFindsZonesOnce) {
  bilevel_page();
  current_settings()->font_type = 0;
  engine_double::script_zones({rectangle_zone(0, 0, 50, 40, 400, 300)});
  ASSERT_EQ(analyse_page(1, 1), 0);
  EXPECT_TRUE(in_order(engine_double::keys(), {48, 56, 49, 2, 38, 50, 96, 97, 98, 99}));
  EXPECT_EQ(key_calls(48)[0].args, (std::vector<long>{0}));
  EXPECT_EQ(key_calls(56)[0].args, (std::vector<long>{0}));
  EXPECT_EQ(key_calls(49)[0].args, (std::vector<long>{1}));
  EXPECT_EQ(key_calls(2)[0].args, (std::vector<long>{1, 800, 600, 100}));
  EXPECT_EQ(key_calls(38)[0].args, (std::vector<long>{300}));
  EXPECT_EQ(count_named("do_zones"), 1);
  ASSERT_EQ(current_layout()->window_count, 1);
  EXPECT_EQ(current_layout()->windows[0].engine_zone, 0);
  engine_double::clear_log();

  // Analysed again, and shown again before it is stored: the engine's zones are reused.
  ASSERT_EQ(analyse_page(1, 0), 0);
  ASSERT_EQ(page_show(document_state().page_list.current_page), 0);
  EXPECT_EQ(count_named("do_zones"), 0);
  EXPECT_EQ(current_layout()->window_count, 1);
  EXPECT_EQ(key_calls(104).size(), 0u);  // the engine's zones were kept

  // Stored, the page is analysed again when shown.
  ASSERT_EQ(page_store(document_state().page_list.current_page), 0);
  ASSERT_EQ(page_show(document_state().page_list.current_page), 0);
  EXPECT_EQ(count_named("do_zones"), 1);
}

TEST_F(PageRoadProtocol, FontTypeAndScriptClassDecideKeys) {
  struct Case {
    int font_type, language;
    std::vector<long> key48;  // empty: key 48 not sent
    long script;
    long orientation;
    bool language_sent;
  };
  const Case cases[] = {
      {1, 1, {1}, 0, 1, true},
      {2, 1, {}, 0, 1, true},
      {0, 58, {0}, 2, 0, false},  // Arabic: add-on results, never turned
      {0, 79, {0}, 2, 0, false},  // Hebrew
      {0, 56, {0}, 1, 1, true},   // Chinese: the outside Asian library
  };
  bilevel_page();
  engine_double::script_orientation(2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    engine_double::reset();
    engine_double::script_orientation(2);
    document_state().page_list.pages[document_state().page_list.current_page].zones_found = 0;
    document_state().page_list.pages[document_state().page_list.current_page].rotation = 0;
    current_settings()->font_type = c.font_type;
    current_settings()->language = c.language;
    ASSERT_EQ(analyse_page(0, 1), 0);
    // A page turned upright is analysed again (its zones imported): every analysis sends the
    // same font type and script class.
    const auto k48 = key_calls(48);
    EXPECT_EQ(k48.empty(), c.key48.empty());
    for (const Call &k : k48) EXPECT_EQ(k.args, c.key48);
    for (const Call &k : key_calls(56)) EXPECT_EQ(k.args, (std::vector<long>{c.script}));
    EXPECT_EQ(key_calls(49)[0].args, (std::vector<long>{c.orientation}));
    EXPECT_EQ(count_named("set_lyn_language") > 0, c.language_sent);
    // Orientation found 2 turns the page upside down, unless the language forbids it.
    EXPECT_EQ(document_state().page_list.pages[document_state().page_list.current_page].rotation, c.orientation ? 180 : 0);
    EXPECT_EQ(count_named("lyn_rotate_zones"), c.orientation ? 1 : 0);
  }
}

// Engine zones become windows of their kinds; a kind that is not imported is left alone in the
// engine; a zone with more edges than the coordinate buffer holds, or one the window checks
// refuse, is released and left out.
TEST_F(PageRoadProtocol, ImportedZonesAndReleasedOnes) {
  bilevel_page();
  Zone long_outline;
  long_outline.kind = 0;
  for (int e = 0; e < ANALYSIS_MAX_EDGES + 1; ++e)
    long_outline.edges.push_back({static_cast<int16_t>(10 + e), static_cast<int16_t>(10 + e), static_cast<int16_t>(11 + e)});
  Zone empty = rectangle_zone(0, 0, 600, 500, 600, 500);  // no area
  engine_double::script_zones({rectangle_zone(0, 1, 50, 40, 400, 200), rectangle_zone(1, 0, 450, 40, 700, 200),
                               rectangle_zone(2, 2, 50, 300, 400, 500), rectangle_zone(3, 0, 450, 300, 700, 500),
                               long_outline, empty});
  ASSERT_EQ(analyse_page(1, 0), 0);
  const Layout *layout = current_layout();
  ASSERT_EQ(layout->window_count, 3);
  const int32_t classes[3] = {ZONE_CLASS_TEXT, ZONE_CLASS_GRAPHIC, ZONE_CLASS_TABLE};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(layout->windows[i].type, find_zone_class(classes[i]));
    EXPECT_EQ(layout->windows[i].engine_zone, i);
  }
  EXPECT_EQ(layout->windows[0].order, 2);  // the engine's attribute + 1
  const int16_t *c = layout->coordinates + layout->windows[0].first_coordinate;
  ASSERT_EQ(layout->windows[0].coordinate_count, 4);
  EXPECT_EQ(std::vector<int16_t>(c, c + 4), (std::vector<int16_t>{50, 40, 400, 200}));
  std::vector<long> released;
  for (const Call &r : key_calls(103)) released.push_back(r.args[0]);
  EXPECT_EQ(released, (std::vector<long>{4, 5}));
}

// Windows go to the engine: drawn ones as new zones with their edges, imported ones by their
// reading order only.
TEST_F(PageRoadProtocol, WindowsGoToTheEngineOnce) {
  bilevel_page();
  engine_double::script_zones({rectangle_zone(0, 0, 500, 40, 700, 200)});
  ASSERT_EQ(analyse_page(1, 0), 0);
  // A staircase window drawn by the user: 8 coordinates, 8 corners.
  const int16_t polygon[8] = {100, 300, 400, 350, 300, 400, 200, 450};
  LayoutWindow *drawn = layout_add_window(nullptr, polygon, 8, find_zone_class(ZONE_CLASS_TEXT), 1, -1, 0);
  ASSERT_NE(drawn, nullptr);
  const Layout *layout = current_layout();
  const int16_t *c = layout->coordinates + drawn->first_coordinate;
  std::vector<int16_t> v(c, c + drawn->coordinate_count);
  ASSERT_EQ(v.size(), 8u);
  engine_double::clear_log();
  EXPECT_EQ(zones_to_engine(session_), 2);
  EXPECT_EQ(document_state().no_text_window, 0);
  const auto orders = key_calls(101);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].args, (std::vector<long>{0, 0}));
  const auto created = key_calls(100);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].args, (std::vector<long>{0, 0, 1}));
  const auto edges = key_calls(102);
  ASSERT_EQ(edges.size(), 4u);  // three from consecutive pairs and the closing one
  const long zone = 1;
  EXPECT_EQ(edges[0].args, (std::vector<long>{zone, v[1], v[0], v[2]}));
  EXPECT_EQ(edges[1].args, (std::vector<long>{zone, v[3], v[2], v[4]}));
  EXPECT_EQ(edges[2].args, (std::vector<long>{zone, v[5], v[4], v[6]}));
  EXPECT_EQ(edges[3].args, (std::vector<long>{zone, v[7], v[6], v[0]}));
  // Handed over once: a second run only sets the orders.
  engine_double::clear_log();
  EXPECT_EQ(zones_to_engine(session_), 2);
  EXPECT_TRUE(key_calls(100).empty());
  EXPECT_EQ(key_calls(101).size(), 2u);
}

// A page with a window selects its language by the engine's number; a page without one (an
// empty page) gives the engine nothing to read and loads no language's data, nor learned shapes.
TEST_F(PageRoadProtocol, RecognitionLanguageReachesTheEngineByItsNumber) {
  const std::pair<int, int> cases[] = {{76, 17}, {28, 3}, {26, 0}, {70, 32}, {75, 24}, {1, 1}, {2, 2}};
  bilevel_page();
  reset_zones();
  const int16_t box[4] = {10, 10, 500, 400};
  ASSERT_NE(layout_add_window(nullptr, box, 4, find_zone_class(ZONE_CLASS_TEXT), 1, -1, 0), nullptr);
  for (const auto &[language, engine] : cases) {
    SCOPED_TRACE(language);
    engine_double::reset();
    current_settings()->language = language;
    ASSERT_EQ(ocr_page(nullptr), 0);
    const auto sent = engine_double::calls_named("set_lyn_language");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[0], engine);
    EXPECT_EQ(engine_double::calls_named("lyn_new_shapes").size(), 1u);
  }
  reset_zones();
  ASSERT_EQ(current_layout()->window_count, 0);
  engine_double::reset();
  ASSERT_EQ(ocr_page(nullptr), 0);
  EXPECT_TRUE(engine_double::calls_named("set_lyn_language").empty());
  EXPECT_TRUE(engine_double::calls_named("lyn_new_shapes").empty());
}

// A page's options: reject byte, learning dialog, pitch, font option and learning switch.
TEST_F(PageRoadProtocol, PageOptionsBeforeRecognition) {
  bilevel_page();
  struct Case {
    int pitch, font_type, learning;
    std::vector<long> key40, key41, key42;
  };
  const Case cases[] = {
      {PITCH_FIXED, 1, 1, {0, 0}, {1}, {1, 0}},
      {PITCH_PROPORTIONAL, 0, 0, {1}, {0}, {0, 0}},
      {PITCH_AUTOMATIC, 2, 0, {2}, {0}, {0, 0}},
  };
  for (const Case &c : cases) {
    engine_double::reset();
    current_settings()->pitch = c.pitch;
    current_settings()->font_type = c.font_type;
    current_settings()->interactive_learning = c.learning;
    run_settings_take();
    ASSERT_EQ(ocr_page(nullptr), 0);
    EXPECT_EQ(key_calls(40)[0].args, c.key40);
    EXPECT_EQ(key_calls(41)[0].args, c.key41);
    EXPECT_EQ(key_calls(42)[0].args, c.key42);
    const auto external = engine_double::calls_named("set_external_func");
    ASSERT_EQ(external.size(), 2u);
    EXPECT_EQ(external[0].args, (std::vector<long>{4, 126}));
    EXPECT_EQ(external[1].args, (std::vector<long>{6, 1}));
  }
}

// do_ocr succeeds: the shapes are saved, the driver gets the page's text between prep and free.
// do_ocr fails: no shapes are saved and the page adds no text, whatever the block holds.
TEST_F(PageRoadProtocol, FailingRecognitionSavesNoShapesAndAddsNoText) {
  bilevel_page();
  document_state().page_list.pages[0].zone_state = ZONE_STATE_FIND;
  engine_double::script_zones({rectangle_zone(0, 0, 50, 40, 400, 300)});
  engine_double::script_result(0, {0, 1, 0x81FE, 2, 0x8100}, {u"O", u"K", u"!"});
  EXPECT_EQ(recognize_document(), 1);
  ASSERT_EQ(run().pages.size(), 1u);
  EXPECT_EQ(run().pages[0].text, U"OK !\n");
  EXPECT_EQ(count_named("lyn_save_shapes"), 1);
  // Saved under the process's own name beside the dictionary, then renamed over it.
  char saved[200];
  ASSERT_GT(learned_shapes_temp_name(current_settings()->dictionary_file, saved, sizeof saved), 0);
  EXPECT_EQ(engine_double::calls_named("lyn_save_shapes")[0].text, saved);
  EXPECT_EQ(run().deliveries, 1);

  run() = RecordedRun{};
  engine_double::reset();
  engine_double::script_zones({rectangle_zone(0, 0, 50, 40, 400, 300)});
  engine_double::script_result(-1);
  EXPECT_EQ(recognize_document(), 1);
  EXPECT_EQ(count_named("do_ocr"), 1);
  EXPECT_EQ(count_named("lyn_save_shapes"), 0);
  EXPECT_TRUE(run().pages.empty());
  EXPECT_EQ(run().deliveries, 0);
  EXPECT_TRUE(document_state().page_list.pages[0].has_results);
}

// The run's learned-shapes mode after one page, by the settings' mode and what the page did:
// only a page whose shapes replaced the dictionary turns it to append, so that the next page
// loads them; a page that saved nothing (no window, a failed read) leaves the next page to start
// as the run's first, and read mode never turns into a mode that writes the dictionary.
TEST_F(PageRoadProtocol, DictionaryModeTurnsToAppendOnlyAfterSavedShapes) {
  enum Page { READ_TEXT, NO_WINDOW, READ_FAILS };
  struct Case {
    int32_t mode;
    Page page;
    int saves;      // lyn_save_shapes calls
    int32_t after;  // the run's mode after the page
  };
  const Case cases[] = {
      {DICTIONARY_NEW, READ_TEXT, 1, DICTIONARY_APPEND},   {DICTIONARY_NEW, NO_WINDOW, 0, DICTIONARY_NEW},
      {DICTIONARY_NEW, READ_FAILS, 0, DICTIONARY_NEW},     {DICTIONARY_APPEND, READ_TEXT, 1, DICTIONARY_APPEND},
      {DICTIONARY_APPEND, NO_WINDOW, 0, DICTIONARY_APPEND}, {DICTIONARY_READ, READ_TEXT, 0, DICTIONARY_READ},
  };
  const int32_t n = bilevel_page();
  char saved[200];
  ASSERT_GT(learned_shapes_temp_name(current_settings()->dictionary_file, saved, sizeof saved), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " page " + std::to_string(c.page));
    engine_double::reset();
    std::remove(current_settings()->dictionary_file);
    // The double saves no file: the process's saved shapes are put in place for the rename.
    if (FILE *f = std::fopen(saved, "wb")) std::fclose(f);
    document_state().page_list.pages[n].zone_state = ZONE_STATE_FIND;
    document_state().page_list.pages[n].zones_found = 0;
    reset_zones();
    if (c.page != NO_WINDOW) engine_double::script_zones({rectangle_zone(0, 0, 50, 40, 400, 300)});
    if (c.page == READ_FAILS) engine_double::script_result(-1);
    else engine_double::script_result(0, {0, 1}, {u"O", u"K"});
    current_settings()->dictionary_mode = c.mode;
    EXPECT_EQ(recognize_document(), 1);
    EXPECT_EQ(count_named("lyn_save_shapes"), c.saves);
    EXPECT_EQ(run_state().run_settings_copy.dictionary_mode, c.after);
    EXPECT_EQ(access(current_settings()->dictionary_file, F_OK) == 0, c.saves == 1);
    std::remove(saved);
  }
}

// Without the output's table (a tool or test of the document alone) the page is read and nothing
// is written: the page's block is freed, there is no clipboard block, nothing is delivered, and
// neither the run's temporary file nor the destination is left behind.
TEST_F(PageRoadProtocol, WithoutTheOutputAPageIsReadAndNothingWritten) {
  bilevel_page();
  document_state().page_list.pages[0].zone_state = ZONE_STATE_FIND;
  engine_double::script_zones({rectangle_zone(0, 0, 50, 40, 400, 300)});
  engine_double::script_result(0, {0, 1}, {u"O", u"K"});
  page_output_install_services(nullptr);
  EXPECT_EQ(recognize_document(), 1);
  EXPECT_EQ(count_named("do_ocr"), 1);
  EXPECT_TRUE(run().pages.empty());
  EXPECT_EQ(run().deliveries, 0);
  EXPECT_EQ(document_state().result_block, nullptr);
  EXPECT_EQ(document_state().output_text_block, nullptr);
  const std::string temporary = output_run_state().output_file_name;
  EXPECT_FALSE(temporary.empty());
  EXPECT_NE(access(temporary.c_str(), F_OK), 0);
  EXPECT_NE(access(current_settings()->output_file, F_OK), 0);
}

TEST_F(PageRoadProtocol, NoEngineSessionRecognisesNothing) {
  bilevel_page();
  document_bind_engine(set_param, nullptr);
  EXPECT_EQ(recognize_document(), 1);
  EXPECT_TRUE(engine_double::calls_named("do_ocr").empty());
  bool said = false;
  for (const ShownBox &b : boxes) said = said || b.text == "LYN not correctly initialized";
  EXPECT_TRUE(said);
  EXPECT_TRUE(document_state().page_list.pages[0].has_results);
}

// A page with only graphic windows goes to do_ocr without the resolution question; a text page
// at 150 dpi asks it, and during remote commands it is asked once in the process.
TEST_F(PageRoadProtocol, ResolutionQuestion) {
  const int32_t n = bilevel_page();
  document_state().page_list.pages[n].requested_resolution = 150;
  engine_double::script_zones({rectangle_zone(1, 0, 50, 40, 400, 300)});
  EXPECT_EQ(recognize_document(), 1);
  EXPECT_EQ(run().resolution_dialogs, 0);
  EXPECT_EQ(count_named("do_ocr"), 1);

  EXPECT_NE(check_resolution(200), 0);
  EXPECT_NE(check_resolution(800), 0);
  EXPECT_EQ(run().resolution_dialogs, 0);
  dialog_answer = 1;
  EXPECT_NE(check_resolution(150), 0);
  dialog_answer = 2;
  EXPECT_EQ(check_resolution(801), 0);
  EXPECT_EQ(run().resolution_dialogs, 2);
  run_state().automation_busy = 1;
  EXPECT_NE(check_resolution(150), 0);
  EXPECT_EQ(run().resolution_dialogs, 2);
}

// The progress window's positions by phase, and Cancel.
TEST_F(PageRoadProtocol, ProgressCallbackScalesPhasesAndCancels) {
  static std::vector<std::pair<int, intptr_t>> seen;
  static int cancel = 0;
  seen.clear();
  cancel = 0;
  progress_stand_in([](int code, intptr_t argument) -> int {
    if (code == PROGRESS_PUMP) return cancel;
    if (code == PROGRESS_SET_TEXT) argument = static_cast<intptr_t>(std::string(reinterpret_cast<const char *>(argument)).size());
    seen.push_back({code, argument});
    return 0;
  });
  add_page();
  add_page();
  document_state().page_list.current_page = 0;
  struct Case {
    int phase, done, total;
    intptr_t position;
  };
  const Case cases[] = {{1, 50, 100, 60}, {2, 1, 5, 120}, {3, 1, 5, 120}, {4, 1, 2, 150}, {4, 3, 2, 180}, {7, 1, 2, 0}};
  for (const Case &c : cases) {
    seen.clear();
    EXPECT_EQ(ocr_progress_callback(c.phase, c.done, c.total), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<int, intptr_t>{PROGRESS_SET_POSITION, c.position}));
  }
  seen.clear();
  EXPECT_EQ(ocr_progress_callback(5, 1, 1), 0);
  EXPECT_EQ(seen, (std::vector<std::pair<int, intptr_t>>{{PROGRESS_CLOSE, 0}}));
  seen.clear();
  EXPECT_EQ(ocr_progress_callback(2, 0, 0), 0);  // "OCR in progress (1/2).."
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, PROGRESS_CREATE_ANIMATED);
  EXPECT_EQ(seen[1], (std::pair<int, intptr_t>{PROGRESS_SET_TEXT, 23}));
  EXPECT_EQ(seen[2], (std::pair<int, intptr_t>{PROGRESS_SET_RANGE, 180}));
  cancel = 1;
  EXPECT_EQ(ocr_progress_callback(1, 1, 2), -1);
  EXPECT_EQ(run_state().run_aborted, 1);
}

// Turning windows with the page: a half turn, and the quarter turns.
TEST_F(PageRoadProtocol, WindowsTurnWithThePage) {
  const int16_t box[4] = {100, 50, 300, 80};
  struct Case {
    int angle;
    std::vector<int16_t> expected;  // the rectangle's corners after the turn
  };
  const Case cases[] = {
      {180, {700, 1920, 900, 1950}},
      {90, {1920, 100, 1950, 300}},
      {270, {50, 700, 80, 900}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    reset_zones();
    LayoutWindow *w = layout_add_window(nullptr, box, 4, find_zone_class(ZONE_CLASS_TEXT), 1, 7, 0);
    ASSERT_NE(w, nullptr);
    engine_double::reset();
    EXPECT_EQ(layout_rotate_windows(c.angle, 1000, 2000), 1);
    const Layout *layout = current_layout();
    const int16_t *v = layout->coordinates + layout->windows[0].first_coordinate;
    const int16_t xs[2] = {std::min(v[0], v[2]), std::max(v[0], v[2])};
    const int16_t ys[2] = {std::min(v[1], v[3]), std::max(v[1], v[3])};
    EXPECT_EQ((std::vector<int16_t>{xs[0], ys[0], xs[1], ys[1]}), c.expected);
    EXPECT_EQ(layout->windows[0].engine_zone, -1);
    ASSERT_EQ(key_calls(103).size(), 1u);
    EXPECT_EQ(key_calls(103)[0].args[0], 7);
  }
}

// Orientation turns a 1,000 x 2,000 page by a half turn: the engine turns its zones, and the
// page shows them again without finding them anew.
TEST_F(PageRoadProtocol, HalfTurnFromOrientationTurnsTheWindows) {
  const int32_t n = bilevel_page(1000, 2000);
  engine_double::script_zones({rectangle_zone(0, 0, 100, 50, 300, 80)});
  engine_double::script_orientation(2);
  ASSERT_EQ(analyse_page(1, 1), 0);
  EXPECT_EQ(document_state().page_list.pages[n].rotation, 180);
  EXPECT_EQ(count_named("do_zones"), 1);
  const Layout *layout = current_layout();
  ASSERT_EQ(layout->window_count, 1);
  const int16_t *v = layout->coordinates + layout->windows[0].first_coordinate;
  ASSERT_EQ(layout->windows[0].coordinate_count, 4);
  EXPECT_EQ(std::min(v[0], v[2]), 700);
  EXPECT_EQ(std::max(v[0], v[2]), 900);
  EXPECT_EQ(std::min(v[1], v[3]), 1920);
  EXPECT_EQ(std::max(v[1], v[3]), 1950);
}

TEST_F(PageRoadProtocol, QuarterTurnsOfAPage) {
  const int32_t n = bilevel_page(1000, 2000);
  EXPECT_EQ(rotate_page_quarter(4), -1);
  EXPECT_EQ(document_state().page_list.pages[n].rotation, 0);
  ASSERT_EQ(rotate_page_quarter(1), 0);
  EXPECT_EQ(document_state().page_list.pages[n].rotation, 270);
  EXPECT_EQ(document_state().page_list.pages[n].bitmap.width, 2000);
  EXPECT_EQ(raster_width(document_state().working_raster), 2000);
  EXPECT_EQ(raster_height(document_state().working_raster), 1000);
  ASSERT_EQ(engine_double::calls_named("lyn_rotate_zones").size(), 1u);
  EXPECT_EQ(engine_double::calls_named("lyn_rotate_zones")[0].args[0], 1);

  // Edited zones turn with the page and go to its "lyt" file; an empty edited zone set gives
  // the page no zones, and no file.
  document_state().page_list.pages[n].zone_state = ZONE_STATE_STORED;
  reset_zones();
  ASSERT_EQ(page_rotate(18000, 1), 0);
  EXPECT_EQ(document_state().page_list.pages[n].zone_state, ZONE_STATE_NONE);
  EXPECT_EQ(file_text(name_of(temp_name_layout, n)), "<missing>");
}

// The automation's zone commands: one window over the whole page, and windows of a kind removed.
TEST_F(PageRoadProtocol, WholePageWindowAndRegionFilter) {
  add_page();
  make_working_raster(2480, 3508, 1);
  struct Case {
    int kind;
    int32_t zone_class;
  };
  const Case cases[] = {{1, ZONE_CLASS_GRAPHIC}, {2, ZONE_CLASS_TEXT}, {3, ZONE_CLASS_TABLE}};
  for (const Case &c : cases) {
    ASSERT_EQ(zones_whole_page(c.kind), 0);
    const Layout *layout = current_layout();
    ASSERT_EQ(layout->window_count, 1);
    EXPECT_EQ(layout->windows[0].type, find_zone_class(c.zone_class));
    const int16_t *v = layout->coordinates + layout->windows[0].first_coordinate;
    EXPECT_EQ(std::vector<int16_t>(v, v + 4), (std::vector<int16_t>{0, 0, 2479, 3507}));
  }
  // Three windows: text, graphic, table.
  reset_zones();
  const int16_t a[4] = {10, 10, 500, 400}, b[4] = {600, 10, 1200, 400}, t[4] = {10, 600, 1200, 900};
  ASSERT_NE(layout_add_window(nullptr, a, 4, find_zone_class(ZONE_CLASS_TEXT), 1, -1, 0), nullptr);
  ASSERT_NE(layout_add_window(nullptr, b, 4, find_zone_class(ZONE_CLASS_GRAPHIC), 2, -1, 0), nullptr);
  ASSERT_NE(layout_add_window(nullptr, t, 4, find_zone_class(ZONE_CLASS_TABLE), 3, -1, 0), nullptr);
  EXPECT_EQ(zones_filter_by_region(0), 0);
  EXPECT_EQ(current_layout()->window_count, 3);
  EXPECT_EQ(zones_filter_by_region(2), 1);
  ASSERT_EQ(current_layout()->window_count, 1);
  EXPECT_EQ(current_layout()->windows[0].type, find_zone_class(ZONE_CLASS_GRAPHIC));
  EXPECT_EQ(zones_filter_by_region(1), 1);
  EXPECT_EQ(current_layout()->window_count, 0);
}

// Deskew Now: a beep without a page; a straight page is left alone; a page straightened loses
// its edited zones and is analysed again.
TEST_F(PageRoadProtocol, DeskewNow) {
  EXPECT_EQ(page_deskew_now(), -1);
  EXPECT_EQ(beeps, 1);
  const int32_t n = bilevel_page();
  document_state().page_list.pages[n].zone_state = ZONE_STATE_STORED;
  document_state().page_list.pages[n].zones_found = 1;
  // A blank page is straight: nothing changes.
  raster_destroy(document_state().working_raster);
  document_state().working_raster = raster_create(300, 800, 600, 100);
  ASSERT_EQ(page_deskew_now(), 0);
  EXPECT_EQ(document_state().page_list.pages[n].zone_state, ZONE_STATE_STORED);
  EXPECT_EQ(document_state().page_list.pages[n].zones_found, 1);
  // Lines of ink sloping by 1 in 50: straightened.
  for (int line = 0; line < 8; ++line)
    for (int x = 20; x < 780; ++x)
      for (int k = 0; k < 6; ++k) {
        const int y = 60 + 60 * line + x / 50 + k;
        raster_row(document_state().working_raster, y)[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
  ASSERT_EQ(page_deskew_now(), 0);
  EXPECT_TRUE(document_state().page_list.pages[n].deskewed);
  EXPECT_EQ(document_state().page_list.pages[n].zone_state, ZONE_STATE_NONE);
  EXPECT_TRUE(document_state().page_list.pages[n].bitmap.allocated);
  EXPECT_EQ(document_state().page_list.pages[n].bitmap.width, raster_width(document_state().working_raster));
}

TEST_F(PageRoadProtocol, RotatingWithoutAPageSaysSo) {
  EXPECT_EQ(page_rotate(9000, 1), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No document to rotate");
}

// The sixth page grows the array from 5 to 10 records and keeps the first five.
TEST_F(PageRoadProtocol, SixthPageGrowsTheDocument) {
  const std::string file = one_page_file("one.tif");
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(pages_add(file.c_str()), 0);
    document_state().page_list.pages[document_state().page_list.current_page].text_window_count = 0;
  }
  EXPECT_EQ(document_state().page_list.page_count, 6);
  EXPECT_EQ(document_state().page_list.page_capacity, 10);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::string(document_state().page_list.pages[k].source_file), file);
    EXPECT_EQ(document_state().page_list.pages[k].page_in_file, 0);
    EXPECT_EQ(document_state().page_list.pages[k].bitmap.allocated, k == 5);
    EXPECT_EQ(document_state().page_list.pages[k].image_saved, k < 5 ? 1u : 0u);
  }
}

TEST_F(PageRoadProtocol, UnreadableFileAddsNoPage) {
  const std::string bad = folder() + "/bad.tif";
  put_file(bad, "not an image");
  const std::string good = one_page_file("good.tif");
  ASSERT_EQ(pages_add(good.c_str()), 0);
  ASSERT_EQ(pages_add(bad.c_str()), 0);
  EXPECT_EQ(document_state().page_list.page_count, 1);
  EXPECT_EQ(document_state().page_list.current_page, 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "File " + bad + " is not a valid image file");
  EXPECT_NE(document_state().working_raster, nullptr);
}

// When the "cmp" file cannot be written and the user gives up, the page keeps its bitmap, and
// adding pages stops.
TEST_F(PageRoadProtocol, UnwritablePageFileKeepsTheBitmap) {
  const std::string file = one_page_file("keep.tif");
  ASSERT_EQ(pages_add(file.c_str()), 0);
  ASSERT_EQ(mkdir(name_of(temp_name_image, 0).c_str(), 0700), 0);  // the file cannot be made
  box_answers = {IDRETRY, IDCANCEL};
  EXPECT_EQ(pages_add(file.c_str()), -1);
  EXPECT_EQ(document_state().page_list.page_count, 1);
  EXPECT_TRUE(document_state().page_list.pages[0].bitmap.allocated);
  EXPECT_EQ(document_state().page_list.pages[0].image_saved, 0u);
  int asked = 0;
  for (const ShownBox &b : boxes) asked += b.text.rfind("Can not create temporary file", 0) == 0;
  EXPECT_EQ(asked, 2);
  rmdir(name_of(temp_name_image, 0).c_str());
}

TEST_F(PageRoadProtocol, SelectionBuffer) {
  auto select = [](const std::vector<std::string> &strings) {
    std::fill(std::begin(selection), std::end(selection), '\0');
    size_t at = 0;
    for (const std::string &s : strings) {
      std::copy(s.begin(), s.end(), selection + at);
      at += s.size() + 1;
    }
  };
  char path[300];
  EXPECT_EQ(selected_file_count(), 0) << "without a shell nothing is selected";
  install_shell();
  select({"/data/scan.tif"});
  EXPECT_EQ(selected_file_count(), 1);
  EXPECT_EQ(selected_file_path(path, sizeof path, 0), 14);
  EXPECT_STREQ(path, "/data/scan.tif");
  select({"/data", "a.tif", "b.pcx"});
  EXPECT_EQ(selected_file_count(), 2);
  selected_file_path(path, sizeof path, 1);
  EXPECT_STREQ(path, "/data/b.pcx");
  EXPECT_EQ(selected_file_path(path, sizeof path, 2), 0);
  EXPECT_STREQ(path, "");
  select({"/data/", "a.tif"});
  selected_file_path(path, sizeof path, 0);
  EXPECT_STREQ(path, "/data/a.tif");

  std::vector<std::string> many = {"/d"};
  for (int k = 0; k < 101; ++k) many.push_back("f" + std::to_string(k));
  select(many);
  boxes.clear();
  EXPECT_EQ(selected_file_count(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No more than 100 files can be selected");
  many.pop_back();
  select(many);
  EXPECT_EQ(selected_file_count(), 100);
}

TEST_F(PageRoadProtocol, LearnedShapesFileNames) {
  struct Case {
    const char *dictionary, *saved;
  };
  // The process's own name beside the dictionary: runs side by side never share one.
  const std::string own = "." + std::to_string(getpid()) + ".tm6";
  const Case cases[] = {
      {"/home/a/shapes.dic", "/home/a/shapes"},
      {"/home/a.b/shapes", "/home/a.b/shapes"},
      {"/home/a.b/shapes.v2.dus", "/home/a.b/shapes.v2"},
      {"shapes", "shapes"},
  };
  for (const Case &c : cases) {
    char out[200];
    ASSERT_GT(learned_shapes_temp_name(c.dictionary, out, sizeof out), 0);
    EXPECT_EQ(std::string(out), c.saved + own);
  }
  char small[14];
  EXPECT_EQ(learned_shapes_temp_name("/a/shapes.dic", small, sizeof small), -1);
  EXPECT_STREQ(small, "") << "a name that does not fit must not leave the dictionary's own name";

  SettingsRecord *s = current_settings();
  const std::string dictionary = folder() + "/d.ir/shapes.dic";
  ASSERT_EQ(mkdir((folder() + "/d.ir").c_str(), 0700), 0);
  std::snprintf(s->dictionary_file, sizeof s->dictionary_file, "%s", dictionary.c_str());
  char buffer[200];
  struct Query {
    int mode, code;
    std::string answer;
  };
  char temporary[200];
  ASSERT_GT(temp_file_name("tm7", 1, temporary, sizeof temporary), 0);
  const Query queries[] = {
      {5569, 5, ""},         {5569, 6, folder() + "/d.ir/shapes" + own},
      {5570, 5, dictionary}, {5570, 6, folder() + "/d.ir/shapes" + own},
      {5571, 5, dictionary}, {5571, 6, temporary},
  };
  for (const Query &q : queries) {
    s->dictionary_mode = q.mode;
    run_settings_take();
    EXPECT_EQ(engine_query(q.code, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), q.answer) << q.mode << " " << q.code;
  }
  EXPECT_EQ(engine_query(11, nullptr, 0), 1) << "without a shell nothing is starting";
  install_shell();
  started = 0;
  EXPECT_EQ(engine_query(11, nullptr, 0), 0);
  started = 1;
  EXPECT_EQ(engine_query(11, nullptr, 0), 1);

  // Append mode: the saved shapes replace the dictionary by one rename.
  s->dictionary_mode = 5570;
  run_settings_take();
  put_file(dictionary, "old");
  put_file(folder() + "/d.ir/shapes" + own, "new");
  EXPECT_EQ(rename_learned_shapes(), 0);
  EXPECT_EQ(file_text(dictionary), "new");
  EXPECT_EQ(file_text(folder() + "/d.ir/shapes" + own), "<missing>");
  // Nothing saved: the dictionary stays.
  EXPECT_EQ(rename_learned_shapes(), -1);
  EXPECT_EQ(file_text(dictionary), "new");
}

// Outputs for Word and WordPad go to the hand-off folder, under a name made exclusively.
TEST_F(PageRoadProtocol, HandOffNamesAreNewFiles) {
  const std::string cache = folder() + "/cache";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  char first[200], second[200];
  ASSERT_GT(handoff_output_name(first, sizeof first, ".rtf"), 0);
  ASSERT_GT(handoff_output_name(second, sizeof second, ".rtf"), 0);
  unsetenv("XDG_CACHE_HOME");
  EXPECT_STRNE(first, second);
  const std::string prefix = cache + "/quillora/ocr";
  EXPECT_EQ(std::string(first).rfind(prefix, 0), 0u) << first;
  EXPECT_EQ(std::string(first).size(), prefix.size() + 5 + 4);
  struct stat st;
  ASSERT_EQ(stat(first, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((cache + "/quillora").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
