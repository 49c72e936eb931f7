// Test support for the zone set (see zones_test_support.h).
#include "app/document/zones/tests/zones_test_support.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include "app/document/zones/page_view_services.h"
#include "app/foundation/shell_services.h"
#include "tests/support/test_files.h"

// Replaces the page document and the page view with recorders so that the zone set can run alone.
// SetUp installs two tables of callbacks and then resets the zone set; from there each callback
// writes to the fixture's static counters or to the test's view_. The helpers add, draw and read
// windows through the current Layout, and the file helpers serve tests that save to disk. TearDown
// frees the zone set and takes the tables out again.
int32_t ZonesTest::zones_edited = 0;
// Static because the document callbacks receive no pointer to the running test; SetUp therefore
// has to clear them for each one.
std::vector<int32_t> ZonesTest::released_zones;
int32_t ZonesTest::released_all = 0;

namespace {

// The page document's side of the zone set, recorded (the zone set's tests link no document).
const ZoneSetDocument kRecordingDocument = {
    [] { ++ZonesTest::zones_edited; },
    [](int32_t zone) { ZonesTest::released_zones.push_back(zone); },
    [] { ++ZonesTest::released_all; },
};

// Undoes the cast in ZonesTest::view(). It holds only for pointers that came from there, as no
// real PageView exists in these tests.
RecordingView *rv(PageView *view) { return reinterpret_cast<RecordingView *>(view); }

// Entries are matched to the struct's members by position, so a new member must get its entry at
// the same place. The two coordinate callbacks return their input, so traced positions equal
// stored coordinates. Outlines count for mode 1 alone.
const PageViewServices kRecordingServices = {
    [](PageView *v, const char *text, const char *) { rv(v)->messages.push_back(text); },
    [](PageView *v, int32_t, const char *caption) { rv(v)->tool_captions.push_back(caption); },
    nullptr,
    nullptr,
    nullptr,
    [](PageView *v, int32_t mode, int32_t) { rv(v)->outlines_drawn += mode == 1 ? 1 : 0; },
    nullptr,
    [](PageView *v, int32_t on) { rv(v)->captures += on ? 1 : -1; },
    [](PageView *, int32_t x) { return x; },
    [](PageView *, int32_t y) { return y; },
    nullptr,
    [](PageView *v) { return rv(v)->type; },
    [](PageView *v) { return rv(v)->rectangle; },
    [](PageView *v, int32_t *w, int32_t *h) {
      *w = rv(v)->width;
      *h = rv(v)->height;
    },
    nullptr,
};

}  // namespace

void ZonesTest::SetUp() {
  FoundationTest::SetUp();
  zones_edited = 0;
  released_zones.clear();
  released_all = 0;
  set_page_view_services(&kRecordingServices);
  zone_set_bind_document(&kRecordingDocument);
  // Comes after clearing and binding, so the release it triggers is recorded: each test begins
  // with released_all at 1.
  ASSERT_EQ(reset_zones(), 0);
}

void ZonesTest::TearDown() {
  // Freed while the recorders are still bound, and before the base fixture goes, in the reverse of
  // SetUp.
  free_zone_set();
  zone_set_bind_document(nullptr);
  set_page_view_services(nullptr);
  FoundationTest::TearDown();
}

int32_t ZonesTest::add(int32_t type, std::vector<int16_t> coords, int32_t order, const char *start,
                       const char *end) {
  LayoutWindow *w = layout_add_window_markup(nullptr, coords.data(), static_cast<int32_t>(coords.size()),
                                             type, order, -1, start, end);
  // Layout windows lie in one array, so the distance from its start is the index; a refused add
  // answers -1.
  return w == nullptr ? -1 : static_cast<int32_t>(w - layout()->windows);
}

// Returns a copy, which stays valid when a later delete shifts the Layout's coordinates. The index
// must be that of an existing window.
std::vector<int16_t> ZonesTest::coords_of(int32_t window) {
  const LayoutWindow &w = layout()->windows[window];
  return std::vector<int16_t>(layout()->coordinates + w.first_coordinate,
                              layout()->coordinates + w.first_coordinate + w.coordinate_count);
}

int32_t ZonesTest::draw_rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Set on each call, since a polygon test may have switched the tool to 0.
  view_.rectangle = 1;
  // A refused start leaves no trace to continue, so the drag and finish are not sent.
  if (layout_window_from_trace(view(), TRACE_START, left, top) != 0) return -1;
  layout_window_from_trace(view(), TRACE_DRAG, right, bottom);
  return layout_window_from_trace(view(), TRACE_FINISH, right, bottom);
}

std::string ZonesTest::file_bytes(const std::string &path) { return quillora_test::slurp(path); }

void ZonesTest::write_file(const std::string &path, const std::string &bytes) {
  quillora_test::write_file(path, bytes);
}

void ZonesTest::keep_seed(const char *kind, const std::string &name, const std::string &bytes) {
  std::string dir = std::string(QUILLORA_BINARY_DIR) + "/app/document/zones/fuzz_seeds";
  // mkdir makes one level at a time, hence two calls. Their answers are ignored because the
  // folders usually exist from an earlier run.
  mkdir(dir.c_str(), 0755);
  dir += std::string("/") + kind;
  mkdir(dir.c_str(), 0755);
  write_file(dir + "/" + name, bytes);
}

std::vector<std::string> ZonesTest::files_in_dir() {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir_.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir gives no fixed order; sorting lets tests compare the list directly. A folder that
  // cannot be opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

int32_t ZonesTest::with_file_size_limit(size_t limit, const std::function<int32_t()> &write) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered. A process without privileges may raise that again up to the
  // hard limit, but could not restore a lowered hard limit.
  small.rlim_cur = limit;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t answer = write();
  // The limit covers the whole process, the test log included, so it is lifted as soon as the
  // write returns and before the signal regains its fatal default.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_DFL);
  return answer;
}
