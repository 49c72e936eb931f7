// Tests of the zone set: reset and default types, adding, the drawing tool, deleting, copying
// and the undo snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/zones/tests/zones_test_support.h"
#include "app/document/zones/window_polygons.h"

namespace {

using Poly = std::vector<int16_t>;

// Drives the zone set through its public calls and checks the Layout they leave behind: window
// order, packed coordinates and markup, type counts and snapshot. Each test starts from the
// fixture's fresh set, where types 0, 1 and 2 are Text, Graphic and Table. Windows are placed with
// add(), which checks nothing and passes no view, or drawn with trace calls, which run start, drag
// and corner, finish. Messages and captures land in view_, and document callbacks in the fixture's
// static counters. The indexes used after a delete or merge are the new ones, since windows close
// up.
TEST_F(ZonesTest, ResetGivesTheThreeDefaultTypes) {
  ASSERT_EQ(document_state().zone_set.table_counts[0], 3);
  const WindowType *t = document_state().zone_set.block->types;
  EXPECT_STREQ(t[0].display_name, "Text");
  EXPECT_STREQ(t[1].display_name, "Graphic");
  EXPECT_STREQ(t[2].display_name, "Table");
  EXPECT_EQ(t[0].display, 0x91);
  EXPECT_EQ(t[1].display, 0x31);
  EXPECT_EQ(t[2].display, 0xA1);
  EXPECT_EQ(t[2].subtype, SUBTYPE_TABLE);
  // The entry after the last type in use is blank; the dependents test below relies on that when
  // it claims entry 3 for a new type.
  EXPECT_EQ(t[3].display_name[0], '\0');
  // The answer is an index into the type table, or -1 for a class that none of the default types
  // has.
  EXPECT_EQ(find_zone_class(ZONE_CLASS_TEXT), 0);
  EXPECT_EQ(find_zone_class(ZONE_CLASS_SPECIAL), -1);
  EXPECT_EQ(find_zone_class(ZONE_CLASS_GRAPHIC), 1);
  EXPECT_EQ(find_zone_class(ZONE_CLASS_TABLE), 2);
  EXPECT_EQ(find_zone_class(5), -1);
  const uint8_t header[16] = {1, 0, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(std::memcmp(document_state().zone_set.header, header, 16), 0);
  // SetUp zeroes this counter before its own reset_zones call, so one release is already on record
  // here.
  EXPECT_EQ(released_all, 1);  // reset_zones releases the engine's zones
  // This variant must leave the counter at 1, because it resets the types and windows without
  // releasing the engine's zones.
  ASSERT_EQ(reset_zones_keep_engine(), 0);
  EXPECT_EQ(released_all, 1);
}

TEST_F(ZonesTest, AddingComposesFlagsAndKeepsCounts) {
  EXPECT_EQ(add(0, {10, 10, 100, 100}, 1), 0);
  EXPECT_EQ(add(1, {200, 10, 300, 100}, 2), 1);
  EXPECT_EQ(layout()->windows[0].flags, WINDOW_KIND_TEXT | WINDOW_ARROW_DRAWN);
  EXPECT_EQ(layout()->windows[1].flags, WINDOW_KIND_GRAPHIC | WINDOW_ARROW_DRAWN);
  EXPECT_EQ(layout()->markup_used, 4);  // two empty strings per window
  EXPECT_EQ(layout()->coordinates_used, 8);
  EXPECT_EQ(layout()->type_counts[0], 1);
  EXPECT_EQ(layout()->type_counts[1], 1);
  // The document is told of an edit once per added window, even without a view.
  EXPECT_EQ(zones_edited, 2);
  EXPECT_TRUE(zone_set_consistent(layout()));
  // A negative order clears every window's order, the new one's too.
  LayoutWindow *w = layout_add_window(view(), Poly{400, 10, 500, 100}.data(), 4, 2, -1, 7, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->engine_zone, 7);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layout()->windows[i].order, 0) << i;
  // The two add() calls passed no view, so this caption can only come from the direct call above.
  EXPECT_EQ(view_.tool_captions.back(), "[1] Table");
}

TEST_F(ZonesTest, AddingRefusesWhatDoesNotFit) {
  // 250 windows of four values use 1000 of the 1024 coordinate slots, so the next add fails on the
  // window count and not for lack of coordinates.
  for (int i = 0; i < LAYOUT_MAX_WINDOWS; ++i) {
    const int16_t x = static_cast<int16_t>(i * 4);
    ASSERT_EQ(add(0, {x, 0, static_cast<int16_t>(x + 2), 2}), i);
  }
  EXPECT_EQ(add(0, {0, 10, 2, 12}), -1);  // the 251st window
  ASSERT_EQ(reset_zones(), 0);
  std::vector<int16_t> big(1020, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int16_t>(i);
  ASSERT_EQ(add(0, big), 0);
  EXPECT_EQ(add(0, {0, 0, 2, 2, 4, 4}), -1);  // six values, four slots left
  // An exact fit is accepted: 1020 + 4 fills all 1024 slots. The refused six values before it must
  // not have used up any.
  EXPECT_EQ(add(0, {0, 0, 2, 2}), 1);
  const std::string long_markup(4000, 'm');
  EXPECT_EQ(add(1, {0, 0, 1, 1}, 0, long_markup.c_str(), long_markup.c_str()), -1);
  EXPECT_TRUE(zone_set_consistent(layout()));
}

TEST_F(ZonesTest, TraceStartWithoutRoomGivesTheMessage) {
  // 249 windows leave one window slot and 1024 - 996 = 28 coordinate slots, the last state in
  // which a trace may still start.
  for (int i = 0; i < 249; ++i) {
    const int16_t x = static_cast<int16_t>(i * 4);
    ASSERT_EQ(add(0, {x, 0, static_cast<int16_t>(x + 2), 2}), i);
  }
  EXPECT_EQ(layout_window_from_trace(view(), TRACE_START, 10, 10), 0);  // 28 slots free
  layout_window_from_trace(view(), TRACE_FINISH, 10, 10);
  // A rectangle takes four values, so three free slots are one too few, although a window slot may
  // be free.
  layout()->coordinates_used = LAYOUT_COORDINATE_SLOTS - 3;  // three slots free
  // Cleared so that the size check below counts the message of the next start alone.
  view_.messages.clear();
  EXPECT_EQ(layout_window_from_trace(view(), TRACE_START, 10, 10), -1);
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0], "No room for more windows");
}

TEST_F(ZonesTest, TypeMaximumRefusesTheTrace) {
  // The view's tool draws type 0, so the maximum is set on Text. The one window added next already
  // reaches it.
  document_state().zone_set.block->types[0].max_count = 1;
  ASSERT_EQ(add(0, {0, 0, 10, 10}), 0);
  EXPECT_EQ(draw_rectangle(100, 100, 200, 200), -1);
  ASSERT_FALSE(view_.messages.empty());
  EXPECT_EQ(view_.messages.back(), "You can't have more than 1 Text window(s)");
}

TEST_F(ZonesTest, RectangleOverTwoWindowsMergesThemAndClearsOrders) {
  ASSERT_EQ(add(0, {100, 100, 300, 300}, 1), 0);
  ASSERT_EQ(add(0, {500, 100, 700, 300}, 2), 1);
  ASSERT_EQ(add(1, {100, 600, 300, 800}, 3), 2);
  // The rectangle overlaps both Text windows and so joins them. It also has to leave the Graphic
  // window, which it does not touch, as it was.
  EXPECT_EQ(draw_rectangle(200, 200, 600, 250), 0);
  ASSERT_EQ(layout()->window_count, 2);
  EXPECT_EQ(layout()->windows[0].type, 1);  // the Graphic window stays
  EXPECT_EQ(layout()->windows[1].type, 0);
  // Values alternate x and y, and each side shares one with the next. Read as corners: (100,100),
  // (300,100), (300,200), (500,200), (500,100), (700,100), (700,300), (500,300), (500,250),
  // (300,250), (300,300), (100,300). That is two squares with a bridge from y 200 to 250.
  EXPECT_EQ(coords_of(1), (Poly{100, 100, 300, 200, 500, 100, 700, 300, 500, 250, 300, 300}));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(layout()->windows[i].order, 0) << i;
  EXPECT_EQ(layout()->type_counts[0], 1);
  EXPECT_EQ(view_.captures, 0);  // taken and released
  EXPECT_TRUE(zone_set_consistent(layout()));
  ASSERT_NE(document_state().zone_set.snapshot, nullptr);
  // The snapshot dates from before the merge and holds all three windows, so an undo can bring the
  // two Text windows back.
  EXPECT_EQ(document_state().zone_set.snapshot->window_count, 3);
}

TEST_F(ZonesTest, RectangleInsideAWindowOfItsTypeIsRefused) {
  ASSERT_EQ(add(0, {100, 100, 500, 500}, 1), 0);
  EXPECT_EQ(draw_rectangle(200, 200, 300, 300), -1);
  EXPECT_EQ(layout()->window_count, 1);
  ASSERT_FALSE(view_.messages.empty());
  EXPECT_EQ(view_.messages.back(),
            "The window is included in another one\n of the same type and will be discarded.");
}

TEST_F(ZonesTest, NewWindowGetsTheNextOrder) {
  ASSERT_EQ(add(0, {0, 0, 50, 50}, 1), 0);
  ASSERT_EQ(add(1, {100, 0, 150, 50}, 2), 1);
  // A finished trace answers 0 for success and not an index; the new window itself sits at index
  // 2.
  EXPECT_EQ(draw_rectangle(200, 200, 400, 300), 0);
  EXPECT_EQ(layout()->windows[2].order, 3);
  // The windows from add() had no view to draw on, so the drawn window accounts for the single
  // outline.
  EXPECT_EQ(view_.outlines_drawn, 1);
}

TEST_F(ZonesTest, PolygonTraceClosesAndTooManySidesIsRefused) {
  view_.rectangle = 0;
  // Start vertically: down, right, up; the outline closes on the first vertex.
  EXPECT_EQ(layout_window_from_trace(view(), TRACE_START, 100, 100), 0);
  // The pointer strays a little on each side, and the stray coordinate is dropped to keep sides
  // straight: 102 becomes 100, then 305 becomes 300 and 398 becomes 400.
  layout_window_from_trace(view(), TRACE_DRAG, 102, 300);
  layout_window_from_trace(view(), TRACE_CORNER, 102, 300);
  layout_window_from_trace(view(), TRACE_DRAG, 400, 305);
  layout_window_from_trace(view(), TRACE_CORNER, 400, 305);
  layout_window_from_trace(view(), TRACE_DRAG, 398, 100);
  layout_window_from_trace(view(), TRACE_CORNER, 398, 100);
  EXPECT_EQ(layout_window_from_trace(view(), TRACE_FINISH, 398, 100), 0);
  ASSERT_EQ(layout()->window_count, 1);
  // The trace ran down, right and up, but the outline is stored in the system's direction, with a
  // horizontal first side from (100,100) to (400,100).
  EXPECT_EQ(coords_of(0), (Poly{100, 100, 400, 300}));
  // A staircase that runs out of coordinate slots.
  std::vector<int16_t> big(1000, 0);
  // Values from 2000 up keep this filler window well away from the staircase near 500.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int16_t>(2000 + i);
  ASSERT_EQ(add(1, big), 1);  // 20 slots left
  view_.messages.clear();
  int32_t x = 500, y = 500, answer = 0;
  ASSERT_EQ(layout_window_from_trace(view(), TRACE_START, x, y), 0);
  // Each corner turns by a right angle and adds a value. Thirty steps are more than 20 slots can
  // hold, so the loop has to end by a refusal; otherwise answer stays 0 and the check below fails.
  for (int step = 0; step < 30 && answer == 0; ++step) {
    if (step % 2 == 0) x += 10; else y += 10;
    layout_window_from_trace(view(), TRACE_DRAG, x, y);
    answer = layout_window_from_trace(view(), TRACE_CORNER, x, y);
  }
  EXPECT_EQ(answer, -1);
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0], "The polygon has too many sides");
  EXPECT_EQ(layout()->window_count, 2);
  // A refused trace gives the mouse capture back just as a finished one does.
  EXPECT_EQ(view_.captures, 0);
}

TEST_F(ZonesTest, DeletingWindowZeroMovesTheOthersDown) {
  ASSERT_EQ(add(0, {0, 0, 10, 10}, 1, "<a>", "</a>"), 0);
  ASSERT_EQ(add(1, {20, 0, 30, 10, 25, 20}, 2, "<bb>", ""), 1);
  ASSERT_EQ(add(2, {40, 0, 50, 10}, 3, "", "</c>"), 2);
  // add() creates windows with engine zone -1, so this is the only zone there is to release.
  layout()->windows[0].engine_zone = 5;
  layout_delete_window(view(), 0);
  EXPECT_EQ(released_zones, std::vector<int32_t>{5});
  ASSERT_EQ(layout()->window_count, 2);
  EXPECT_EQ(layout()->coordinates_used, 10);
  EXPECT_EQ(layout()->windows[0].first_coordinate, 0);
  // The last window began at 4 + 6 = 10; with the four deleted values gone it begins at 6.
  EXPECT_EQ(layout()->windows[1].first_coordinate, 6);
  EXPECT_EQ(coords_of(0), (Poly{20, 0, 30, 10, 25, 20}));
  EXPECT_EQ(coords_of(1), (Poly{40, 0, 50, 10}));
  EXPECT_EQ(layout()->markup_used, 12);  // "<bb>", "", "", "</c>" with their ends
  // Markup offsets have to move down with the text: the nine bytes of "<a>" and "</a>" with their
  // ends left the front of the buffer.
  EXPECT_STREQ(layout()->markup + layout()->windows[0].start_markup, "<bb>");
  EXPECT_STREQ(layout()->markup + layout()->windows[1].end_markup, "</c>");
  EXPECT_EQ(layout()->type_counts[0], 0);
  EXPECT_EQ(layout()->windows[2].type, 0);  // the freed slot is cleared
  EXPECT_TRUE(zone_set_consistent(layout()));
}

TEST_F(ZonesTest, DeletingTheSelectionRefusesAll) {
  document_state().zone_set.block->types[1].rule_flags = RULE_NO_DELETE;
  ASSERT_EQ(add(0, {0, 0, 10, 10}, 1), 0);
  ASSERT_EQ(add(1, {20, 0, 30, 10}, 2), 1);
  ASSERT_EQ(add(0, {40, 0, 50, 10}, 3), 2);
  for (int i = 0; i < 2; ++i) layout()->windows[i].flags |= WINDOW_SELECTED;
  // One protected window blocks the whole selection, so the selected Text window stays too. The
  // answer is 0 even then; only the message and the window count show the refusal.
  EXPECT_EQ(layout_delete_selected(view(), 0), 0);
  EXPECT_EQ(layout()->window_count, 3);
  ASSERT_FALSE(view_.messages.empty());
  EXPECT_EQ(view_.messages.back(), "You can't delete a Graphic window");
  // Without the refused window the rest goes and the remaining orders close up.
  layout()->windows[1].flags &= ~WINDOW_SELECTED;
  EXPECT_EQ(layout_delete_selected(view(), 0), 0);
  ASSERT_EQ(layout()->window_count, 2);
  EXPECT_EQ(layout()->windows[0].order, 1);
  EXPECT_EQ(layout()->windows[1].order, 2);
  // With 1 as the last argument everything goes, including unselected windows and the Graphic
  // window that RULE_NO_DELETE protected above.
  EXPECT_EQ(layout_delete_selected(view(), 1), 0);
  EXPECT_EQ(layout()->window_count, 0);
  EXPECT_EQ(layout()->coordinates_used, 0);
  EXPECT_EQ(layout()->markup_used, 0);
}

TEST_F(ZonesTest, WindowCanDeleteProtectsEnclosedDependents) {
  WindowType &notes = document_state().zone_set.block->types[document_state().zone_set.table_counts[0]++];
  notes.kind = TYPE_KIND_TEXT;
  notes.rule_flags = RULE_INSIDE_ENCLOSING;
  // The reference is stored as an address in the type table, here that of entry 1, so windows of
  // the new type must lie inside a Graphic window.
  set_window_type_reference(notes.enclosing, zone_tables[0].base + 1 * sizeof(WindowType));
  ASSERT_EQ(add(1, {0, 0, 100, 100}), 0);
  ASSERT_EQ(add(3, {10, 10, 20, 20}), 1);
  // Window 0 is the only Graphic window around window 1, which would be left without one.
  EXPECT_EQ(window_can_delete(0), -3);
  // Once the dependent is selected too, it would go along with window 0 and no longer stands in
  // the way.
  layout()->windows[1].flags |= WINDOW_SELECTED;
  EXPECT_EQ(window_can_delete(0), 0);
  EXPECT_EQ(window_can_delete(2), -1);
}

TEST_F(ZonesTest, CopyingMovesCopiesOnePixel) {
  document_state().zone_set.block->types[2].rule_flags = RULE_NO_COPY;
  ASSERT_EQ(layout_copy_to_buffer(view(), 1, 1), -1);  // no copy buffer yet
  ASSERT_EQ(layout_copy_buffer_alloc(), 0);
  ASSERT_EQ(add(0, {0, 50, 100, 150}, 1, "<s>", "</s>"), 0);
  ASSERT_EQ(add(2, {200, 50, 300, 150}, 2), 1);
  ASSERT_EQ(add(1, {400, 60, 500, 150}, 3), 2);
  ASSERT_EQ(layout_copy_to_buffer(view(), 1, 1), 0);
  const Layout *buffer = document_state().zone_set.copy_buffer;
  // Unlike a delete, a copy skips the refused type and still takes the others: two of the three
  // windows arrive.
  ASSERT_EQ(buffer->window_count, 2);
  EXPECT_EQ(view_.messages.back(), "You can't copy a Table window");
  // The copies touch the left edge but not the right one: x + 1; y - 1.
  EXPECT_EQ(Poly(buffer->coordinates, buffer->coordinates + 8),
            (Poly{1, 49, 101, 149, 401, 59, 501, 149}));
  // Copies carry no reading order, though the originals had 1 and 3.
  EXPECT_EQ(buffer->windows[0].order, 0);
  EXPECT_STREQ(buffer->markup + buffer->windows[0].end_markup, "</s>");
  EXPECT_EQ(buffer->type_counts[1], 1);
  EXPECT_TRUE(zone_set_consistent(buffer));
}

TEST_F(ZonesTest, UndoRestoresTheSnapshot) {
  EXPECT_EQ(layout_undo(view()), -1);
  ASSERT_EQ(add(0, {0, 0, 10, 10}, 1), 0);
  layout()->windows[0].flags |= WINDOW_SELECTED | WINDOW_OUTLINE_DRAWN;
  layout()->windows[0].engine_zone = 4;
  ASSERT_EQ(layout_snapshot(view()), 0);
  // Selection and drawn-outline marks describe the screen at that moment, so the snapshot keeps
  // just the kind.
  EXPECT_EQ(document_state().zone_set.snapshot->windows[0].flags, WINDOW_KIND_TEXT);
  layout_delete_window(view(), 0);
  EXPECT_EQ(layout_undo(view()), 0);
  ASSERT_EQ(layout()->window_count, 1);
  // The restored window must not point to zone 4, which belonged to the deleted window.
  EXPECT_EQ(layout()->windows[0].engine_zone, -1);
  // Undo uses up the snapshot, so there is one step back and not a history.
  EXPECT_EQ(document_state().zone_set.snapshot, nullptr);
}

TEST_F(ZonesTest, WithoutAViewMessagesGoToTheMessageBox) {
  ASSERT_EQ(add(0, {100, 100, 500, 500}), 0);
  // The first two entries are type numbers, own type then the other, in the layout
  // check_window_polygon uses for a forbidden overlap: 0 is Text, 1 is Graphic.
  int32_t result[CHECK_RESULT_SIZE] = {0, 1};
  layout_edit_error_message(nullptr, -13, result);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Windows of types Text and Graphic can't overlap");
  EXPECT_EQ(boxes[0].caption, "Preview");
  EXPECT_EQ(layout_window_from_trace(nullptr, TRACE_START, 10, 10), -1);  // no page
}

}  // namespace
