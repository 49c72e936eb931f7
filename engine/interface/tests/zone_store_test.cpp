// Zones through the set_param keys, releases with their lines and members, reading order,
// outline normalisation and the turns of lyn_rotate_zones.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/interface/zone_store.h"
#include "engine/layout/layout_records.h"

// The test program's operator new fails once when asked to: the standard containers of the code
// under an exported entry then throw std::bad_alloc.
namespace {
// Checks zones on two levels. ZoneKeysTest works through the set_param keys and lyn_rotate_zones
// on an open session, while ZoneStoreTest calls the store functions directly on five pools of its
// own. Records name each other by index, with -1 ending a chain, and the tests follow these chains
// to check order, release and outline. This counter feeds the replaced operator new, so that one
// test can make an allocation fail underneath an exported entry.
std::atomic<int> g_new_failures{0};
}  // namespace

// Replaces the allocation of the whole program, the test framework included, so it must behave
// normally while the counter is 0. Each refusal uses up one count: a counter of 1 fails the next
// allocation and lets the one after it pass.
void *operator new(std::size_t size) {
  if (g_new_failures.load() > 0) {
    g_new_failures.fetch_sub(1);
    throw std::bad_alloc();
  }
  // malloc(0) may answer null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc and has to go back through free, so both
// forms of delete are replaced along with it.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

// The direction of an edge counts: {10, 5, 50} and {10, 50, 5} are not equal. The comparison lets
// whole outlines be checked as vectors.
struct Edge {
  int16_t y, x_from, x_to;
  bool operator==(const Edge &o) const { return y == o.y && x_from == o.x_from && x_to == o.x_to; }
};

// The field types must match what PARAM_ZONE_INFO writes through its pointers, 16-bit numbers but
// an int for the kind, because a variable argument list is not checked by the compiler.
struct ZoneInfo {
  int16_t left, right, top, bottom, attribute, edges;
  int kind;
};

class ZoneKeysTest : public EngineTest {
 protected:
  // The edges are added in the order given, which is the path of the outline. A failure is
  // recorded but does not stop the test.
  int16_t create(int kind, int attribute, std::vector<Edge> edges) {
    int16_t z = -1;
    EXPECT_EQ(set_param(session_, PARAM_ZONE_CREATE, kind, attribute, &z, PARAM_END), 0);
    for (const Edge &e : edges) EXPECT_EQ(set_param(session_, PARAM_ZONE_ADD_EDGE, z, e.y, e.x_from, e.x_to, PARAM_END), 0);
    return z;
  }
  // Hands the answer back unchecked, since some tests expect it to fail.
  int info(int zone, ZoneInfo *i) {
    return set_param(session_, PARAM_ZONE_INFO, zone, &i->left, &i->right, &i->top, &i->bottom, &i->attribute, &i->edges,
                     &i->kind, PARAM_END);
  }
  std::vector<Edge> outline(int zone) {
    std::vector<Edge> out;
    Edge e;
    // A zone without edges, or one that cannot be read, gives an empty vector.
    if (set_param(session_, PARAM_ZONE_FIRST_EDGE, zone, &e.y, &e.x_from, &e.x_to, PARAM_END) != 0) return out;
    // The first-edge key starts the walk and the next-edge key moves it on until it fails. Reading
    // a whole outline therefore leaves a 1028 report in ErrorLog, which matters to a test that
    // checks the log afterwards.
    do out.push_back(e);
    while (set_param(session_, PARAM_ZONE_NEXT_EDGE, zone, &e.y, &e.x_from, &e.x_to, PARAM_END) == 0);
    return out;
  }
  int16_t count() {
    int16_t n = -1;
    EXPECT_EQ(set_param(session_, PARAM_ZONE_COUNT, &n, PARAM_END), 0);
    return n;
  }
};

TEST_F(ZoneKeysTest, CreateAddEdgesAndReadBack) {
  // A rectangle as a closed path: the top edge runs from 5 to 50, the bottom edge back from 50 to
  // 5, and the vertical sides are implied.
  const int16_t z = create(0, 3, {{10, 5, 50}, {40, 50, 5}});
  ZoneInfo i{};
  ASSERT_EQ(info(z, &i), 0);
  EXPECT_EQ(i.left, 5);
  EXPECT_EQ(i.right, 50);
  EXPECT_EQ(i.top, 10);
  EXPECT_EQ(i.bottom, 40);
  EXPECT_EQ(i.attribute, 3);
  EXPECT_EQ(i.edges, 2);
  EXPECT_EQ(i.kind, 0);
  EXPECT_EQ(outline(z), (std::vector<Edge>{{10, 5, 50}, {40, 50, 5}}));
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1028)) << "a third edge read fails";
  EXPECT_EQ(count(), 1);
}

TEST_F(ZoneKeysTest, ScaleFactorMultipliesOnTheWayInAndDividesOnTheWayOut) {
  session_->scale = 4;
  const int16_t z = create(0, 0, {{10, 5, 50}, {40, 50, 5}});
  // The edge is read straight from its pool, so the stores stay locked while the pointer is in
  // use. The stored row is 10 * 4 = 40.
  zone_stores_lock(session_);
  const auto *edge = static_cast<const ZoneEdge *>(pool_record(session_store(session_, STORE_EDGES), 0));
  EXPECT_EQ(edge->y, 40);
  zone_stores_unlock(session_);
  ZoneInfo i{};
  ASSERT_EQ(info(z, &i), 0);
  EXPECT_EQ(i.top, 10);
  EXPECT_EQ(i.right, 50);
  EXPECT_EQ(outline(z).front(), (Edge{10, 5, 50}));
  // The check is on the scaled value: 9000 fits 16 bits, but 9000 * 4 = 36000 is above 32767.
  EXPECT_EQ(set_param(session_, PARAM_ZONE_ADD_EDGE, z, 9000, 0, 1, PARAM_END), -1) << "36000 does not fit";
  session_->scale = 1;
}

TEST_F(ZoneKeysTest, RefusedZoneKeys) {
  const int16_t z = create(0, 0, {{1, 1, 2}});
  int16_t out = 0, y, xf, xt;
  // The calls run while the table is being filled, so z has to exist already and the log holds the
  // reports of all rows before the loop starts. Rows that share a code are told apart by their own
  // result.
  const struct {
    int result, code;
  } cases[] = {
      {set_param(session_, PARAM_ZONE_CREATE, 0, 0x8000, &out, PARAM_END), 1029},
      {set_param(session_, PARAM_ZONE_CREATE, 3, 0, &out, PARAM_END), 1029},
      {set_param(session_, PARAM_ZONE_CREATE, 0, 0, nullptr, PARAM_END), 1029},
      {set_param(session_, PARAM_ZONE_SET_ATTRIBUTE, z, -5, PARAM_END), 1030},
      {set_param(session_, PARAM_ZONE_SET_ATTRIBUTE, 77, 1, PARAM_END), 1030},
      {set_param(session_, PARAM_ZONE_ADD_EDGE, z, 0x8000, 1, 2, PARAM_END), 1031},
      {set_param(session_, PARAM_ZONE_ADD_EDGE, 99, 1, 1, 2, PARAM_END), 1031},
      {set_param(session_, PARAM_ZONE_FIRST_EDGE, 50, &y, &xf, &xt, PARAM_END), 1027},
      {set_param(session_, PARAM_ZONE_NEXT_EDGE, z, &y, nullptr, &xt, PARAM_END), 1028},
      {set_param(session_, PARAM_ZONE_RELEASE, -3, PARAM_END), 1032},
      {set_param(session_, PARAM_ZONE_COUNT, nullptr, PARAM_END), 1034},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.result, -1) << c.code;
    EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, c.code)) << c.code;
  }
  const int16_t empty = create(1, 2, {});
  // The table has already left a 1027 in the log for an unknown zone; a zone without edges must
  // report it anew.
  ErrorLog::clear();
  EXPECT_EQ(set_param(session_, PARAM_ZONE_FIRST_EDGE, empty, &y, &xf, &xt, PARAM_END), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1027));
}

TEST_F(ZoneKeysTest, ReleasedZoneFailsEveryKeyAndIsNotCounted) {
  const int16_t a = create(0, 0, {{1, 1, 2}});
  create(0, 1, {{5, 1, 2}});
  ASSERT_EQ(set_param(session_, PARAM_ZONE_RELEASE, a, PARAM_END), 0);
  // The second zone is there to show that only the released one leaves the count.
  EXPECT_EQ(count(), 1);
  ZoneInfo i{};
  ErrorLog::clear();
  EXPECT_EQ(info(a, &i), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1026));
  EXPECT_EQ(set_param(session_, PARAM_ZONE_RELEASE, a, PARAM_END), -1);
  ASSERT_EQ(set_param(session_, PARAM_ZONES_RELEASE_ALL, PARAM_END), 0);
  EXPECT_EQ(count(), 0);
}

TEST_F(ZoneKeysTest, RotateZonesByQuarterTurns) {
  session_->width = 1000;
  session_->height = 600;
  const int16_t z = create(0, 0, {{30, 10, 20}, {40, 20, 10}});
  // One turn maps (x, y) to (y, W - x). With W = 1000 the columns 10..20 become rows 980..990, and
  // the rows 30..40 become columns.
  ASSERT_EQ(lyn_rotate_zones(session_, 1), 0);
  ZoneInfo i{};
  ASSERT_EQ(info(z, &i), 0);
  EXPECT_EQ(i.left, 30);
  EXPECT_EQ(i.right, 40);
  EXPECT_EQ(i.top, 980);
  EXPECT_EQ(i.bottom, 990);
  EXPECT_EQ(lyn_rotate_zones(session_, 0), 0);
  // Four quarter turns are refused, not taken as none; 0 is accepted.
  EXPECT_EQ(lyn_rotate_zones(session_, 4), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1033));
  EXPECT_EQ(lyn_rotate_zones(nullptr, 1), -1);
}

TEST_F(ZoneKeysTest, AMemoryFailureUnderAnEntryIsTheEngineMemoryError) {
  session_->width = session_->height = 800;
  const int16_t z = create(0, 0, {{100, 100, 300}, {200, 300, 200}, {400, 200, 100}});
  ErrorLog::clear();
  ErrorLog::reports().reserve(8);  // the report itself needs no allocation
  // Armed just before the call and disarmed just after, so that no allocation of the test
  // framework takes the failure. For the same reason the answer is kept in a variable and compared
  // later.
  g_new_failures = 1;
  const int turned = lyn_rotate_zones(session_, 1);
  g_new_failures = 0;
  EXPECT_EQ(turned, -1) << "the exception stays inside the library";
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 256));
  ASSERT_EQ(lyn_rotate_zones(session_, 1), 0) << "the zone stores were unlocked again";
  ZoneInfo i{};
  EXPECT_EQ(info(z, &i), 0);
  EXPECT_EQ(count(), 1);
}

TEST_F(ZoneKeysTest, QuarterTurnThenThreeQuartersGivesTheZoneBack) {
  // On a square page the turn and the turn back work with the same size, whichever side counts as
  // the width.
  session_->width = session_->height = 800;
  // An L-shaped zone: its outline as a closed path of horizontal edges.
  const std::vector<Edge> l_shape = {{100, 100, 300}, {200, 300, 200}, {400, 200, 100}};
  const int16_t z = create(0, 0, l_shape);
  ZoneInfo before{}, after{};
  ASSERT_EQ(info(z, &before), 0);
  // Each pair adds up to four quarter turns. The zone is not made anew, so every round starts from
  // what the round before restored.
  for (int turns : {1, 2, 3}) {
    ASSERT_EQ(lyn_rotate_zones(session_, turns), 0);
    ASSERT_EQ(lyn_rotate_zones(session_, 4 - turns), 0);
    ASSERT_EQ(info(z, &after), 0);
    EXPECT_EQ(after.left, before.left) << turns;
    EXPECT_EQ(after.right, before.right) << turns;
    EXPECT_EQ(after.top, before.top) << turns;
    EXPECT_EQ(after.bottom, before.bottom) << turns;
    // Stricter than the box: the edges must also come back in the same order, with the same start
    // and direction.
    EXPECT_EQ(outline(z), l_shape) << turns;
  }
}

TEST_F(ZoneKeysTest, QuarterTurnMakesVerticalSidesIntoEdges) {
  session_->width = 1000;
  session_->height = 500;
  const int16_t z = create(0, 0, {{10, 100, 200}, {50, 200, 100}});
  ASSERT_EQ(lyn_rotate_zones(session_, 1), 0);
  // The right side at x = 200 becomes the edge on row 1000 - 200 = 800, the left side at x = 100
  // the one on row 900. Both span the old rows 10..50, in opposite directions.
  EXPECT_EQ(outline(z), (std::vector<Edge>{{800, 10, 50}, {900, 50, 10}}));
  session_->width = 1000;
  session_->height = 1000;
  ASSERT_EQ(lyn_rotate_zones(session_, 2), 0);
  // Horizontal edges stay horizontal in a half turn: row 800 from 10 to 50 becomes row 200 from
  // 990 to 950.
  EXPECT_EQ(outline(z), (std::vector<Edge>{{200, 990, 950}, {100, 950, 990}}))
      << "a half turn maps (x, y) to (W - x, H - y)";
}

// Works without a session: the pools are built on the engine's own memory callbacks, and the
// recorder is installed for each test and taken out again after it.
class ZoneStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_set_error_handler(ErrorLog::record);
    mem_ = engine_mem_callbacks();
    zones_ = pool_create(&mem_, 4, sizeof(ZoneRecord));
    edges_ = pool_create(&mem_, 4, sizeof(ZoneEdge));
    cells_ = pool_create(&mem_, 4, sizeof(LayoutBlock));
    lines_ = pool_create(&mem_, 4, sizeof(TextLine));
    members_ = pool_create(&mem_, 4, sizeof(AreaComponent));
  }
  void TearDown() override {
    for (RecordPool *p : {zones_, edges_, cells_, lines_, members_}) pool_destroy(p);
    engine_set_error_handler(nullptr);
  }
  // A line with n members, linked after `after` (or first of its owner when after is -1).
  int add_line(int members) {
    const int l = pool_take(lines_, POOL_APPEND);
    auto *line = static_cast<TextLine *>(pool_record(lines_, l));
    line->first_member = -1;
    line->next_line = -1;
    int prev = -1;
    for (int i = 0; i < members; ++i) {
      const int m = pool_take(members_, POOL_APPEND);
      // The index l outlives a pool_take, so the pointer is fetched again from it and not carried
      // over.
      line = static_cast<TextLine *>(pool_record(lines_, l));
      static_cast<AreaComponent *>(pool_record(members_, m))->next_member = -1;
      // The first member hangs on the line, each later one on the member before it. The newest
      // always has -1 as its next, so the chain is closed at every step.
      if (prev == -1) line->first_member = static_cast<int16_t>(m);
      else static_cast<AreaComponent *>(pool_record(members_, prev))->next_member = static_cast<int16_t>(m);
      prev = m;
    }
    return l;
  }
  MemCallbacks mem_;
  RecordPool *zones_, *edges_, *cells_, *lines_, *members_;
};

TEST_F(ZoneStoreTest, ReleasingATextZoneFreesItsLinesMembersAndEdges) {
  int16_t z;
  ASSERT_EQ(zone_create(zones_, ZONE_TEXT, 0, &z), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 1, 1, 9), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 9, 9, 1), 0);
  const int l1 = add_line(3), l2 = add_line(2);
  // add_line leaves next_line at -1, so the two lines become a chain only here.
  static_cast<TextLine *>(pool_record(lines_, l1))->next_line = static_cast<int16_t>(l2);
  auto *zone = static_cast<ZoneRecord *>(pool_record(zones_, z));
  zone->first_line = static_cast<int16_t>(l1);
  zone->line_count = 2;
  EXPECT_EQ(zone_release(zones_, z, edges_, cells_, lines_, members_), 0);
  // Emptying all four pools takes the full path from the zone to both lines and on to their 3 + 2
  // members, besides the two edges.
  EXPECT_EQ(pool_count(zones_), 0);
  EXPECT_EQ(pool_count(edges_), 0);
  EXPECT_EQ(pool_count(lines_), 0);
  EXPECT_EQ(pool_count(members_), 0);
}

TEST_F(ZoneStoreTest, ReleasingATableZoneFreesItsCellsAndTheirLines) {
  int16_t z;
  ASSERT_EQ(zone_create(zones_, ZONE_TABLE, 0, &z), 0);
  const int c1 = pool_take(cells_, POOL_APPEND), c2 = pool_take(cells_, POOL_APPEND);
  auto *cell1 = static_cast<LayoutBlock *>(pool_record(cells_, c1));
  auto *cell2 = static_cast<LayoutBlock *>(pool_record(cells_, c2));
  cell1->next_cell = static_cast<int16_t>(c2);
  cell2->next_cell = -1;
  // The first cell has no lines, so the release has to pass over an empty cell to reach the lines
  // of the second.
  cell1->first_line = -1;
  const int l = add_line(2);
  cell2 = static_cast<LayoutBlock *>(pool_record(cells_, c2));
  cell2->first_line = static_cast<int16_t>(l);
  // In a table zone first_line holds the index of the first cell, not of a line; the lines hang on
  // the cells.
  static_cast<ZoneRecord *>(pool_record(zones_, z))->first_line = static_cast<int16_t>(c1);
  EXPECT_EQ(zones_release_all(zones_, edges_, cells_, lines_, members_), 0);
  EXPECT_EQ(pool_count(cells_), 0);
  EXPECT_EQ(pool_count(lines_), 0);
  EXPECT_EQ(pool_count(members_), 0);
}

TEST_F(ZoneStoreTest, ADamagedLineChainEndsTheWalk) {
  int16_t z;
  ASSERT_EQ(zone_create(zones_, ZONE_TEXT, 0, &z), 0);
  const int l = add_line(1);
  auto *line = static_cast<TextLine *>(pool_record(lines_, l));
  line->next_line = static_cast<int16_t>(l);  // a cycle
  // The second kind of damage: an index with no record behind it. The release must still come to
  // an end and answer 0.
  static_cast<AreaComponent *>(pool_record(members_, line->first_member))->next_member = 3000;
  static_cast<ZoneRecord *>(pool_record(zones_, z))->first_line = static_cast<int16_t>(l);
  EXPECT_EQ(zone_release(zones_, z, edges_, cells_, lines_, members_), 0);
  EXPECT_EQ(zone_release(zones_, z, edges_, cells_, lines_, nullptr), -1);
}

TEST_F(ZoneStoreTest, ReadingOrderFollowsAttributes) {
  // The attributes 5, 1 and 3 give the reading order b, c, a. first starts at -7, so a correct
  // value can only have been written by the call.
  int16_t a, b, c, first = -7;
  zone_create(zones_, 0, 5, &a);
  zone_create(zones_, 0, 1, &b);
  zone_create(zones_, 0, 3, &c);
  ASSERT_EQ(zones_reading_order(&mem_, zones_, &first), 0);
  EXPECT_EQ(first, b);
  EXPECT_EQ(static_cast<ZoneRecord *>(pool_record(zones_, b))->next_zone, c);
  EXPECT_EQ(static_cast<ZoneRecord *>(pool_record(zones_, c))->next_zone, a);
  EXPECT_EQ(static_cast<ZoneRecord *>(pool_record(zones_, a))->next_zone, -1);
  EXPECT_EQ(pool_first(zones_), a) << "the store's own order stays";

  // Unlike zones_reading_order, which only sets next_zone and first, this call reorders the store
  // itself.
  ASSERT_EQ(zones_sort_attribute(&mem_, zones_), 0);
  EXPECT_EQ(pool_first(zones_), b);
  EXPECT_EQ(pool_last(zones_), a);
}

TEST_F(ZoneStoreTest, NormalizedOutlineIsChainedByRowThenColumn) {
  int16_t z;
  zone_create(zones_, 0, 0, &z);
  zone_add_edge(zones_, edges_, z, 30, 50, 10);
  zone_add_edge(zones_, edges_, z, 10, 10, 20);
  zone_add_edge(zones_, edges_, z, 10, 40, 50);
  auto *zone = static_cast<ZoneRecord *>(pool_record(zones_, z));
  // Computes the box as well. The edge on row 30 runs from 50 down to 10, so the left bound comes
  // from its x_to.
  ASSERT_EQ(zone_normalize_outline(&mem_, zone, edges_), 0);
  std::vector<int> rows;
  for (int e = zone->first_row_edge; e != -1; e = static_cast<ZoneEdge *>(pool_record(edges_, e))->next_in_row)
    rows.push_back(e);
  // The edges have the indices 0, 1, 2 in the order they were added. Row 10 comes first, with
  // column 10 before column 40, and then row 30, added first of all.
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(zone->last_row_edge, 0);
  EXPECT_EQ(zone->left, 10);
  EXPECT_EQ(zone->right, 50);
  EXPECT_EQ(zone->top, 10);
  EXPECT_EQ(zone->bottom, 30);
}

TEST_F(ZoneStoreTest, MergeRowsJoinsEdgesOfOneRowAndDropsEmptyOnes) {
  int16_t z;
  zone_create(zones_, 0, 0, &z);
  zone_add_edge(zones_, edges_, z, 10, 0, 20);
  zone_add_edge(zones_, edges_, z, 10, 20, 40);
  zone_add_edge(zones_, edges_, z, 30, 40, 40);
  zone_add_edge(zones_, edges_, z, 50, 40, 0);
  auto *zone = static_cast<ZoneRecord *>(pool_record(zones_, z));
  // On row 10 the edges 0..20 and 20..40 join into 0..40. The edge on row 30 runs from 40 to 40,
  // has no width and goes, which leaves two of four.
  zone_outline_merge_rows(zone, edges_);
  EXPECT_EQ(zone->edge_count, 2);
  const auto *first = static_cast<ZoneEdge *>(pool_record(edges_, zone->first_edge));
  EXPECT_EQ(first->x_to, 40);
  // Edges that are merged away go back to the pool; they are not merely unlinked from the zone.
  EXPECT_EQ(pool_count(edges_), 2);
}

}  // namespace
