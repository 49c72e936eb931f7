// Loading recognition data written by the packer: groups, shapes, trees and trailer tables, the
// checks on damaged resources, the reference-tree walk and the page preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/bit_planes.h"
#include "engine/recognition/group_scoring.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/tests/ocr_test_data.h"
#include "engine/recognition/wide_count.h"

namespace {

using ocrpack::Container;
using ocrpack::Shape;
using ocrtest::drawn_shape;
using ocrtest::one_section;

// Fixture for loading packed containers. EngineTest supplies the session that the preparation
// tests use, and expect_failure checks both halves of a refused load: no set comes back, and each
// named report is in the error log. Other reports may be there too, so the lists need not be
// complete.
class OcrDataTest : public EngineTest {
 protected:
  // Loads and expects failure with every one of the reports (module 0x1A40 unless given).
  void expect_failure(const std::vector<uint8_t> &bytes, std::vector<ErrorReport> reports, const std::string &what) {
    // The log is emptied first so that a report left by an earlier load cannot satisfy the checks.
    // It is not emptied afterwards, which lets a test look at the reports of the last failure.
    ErrorLog::clear();
    OcrData *set = ocrtest::load_bytes(bytes);
    EXPECT_EQ(set, nullptr) << what;
    if (set != nullptr) ocrdata_free(set);
    for (const auto &[module, severity, code] : reports)
      EXPECT_TRUE(ErrorLog::contains(module, severity, code))
          << what << ": no report (" << std::hex << module << ", " << severity << ", " << std::dec << code << ")";
  }
  // A damaged resource can be reported by the container loader, by the record reader, or by both;
  // these two helpers name the module that a code belongs to.
  static ErrorReport ocr(int code) { return {MOD_OCRDATA, SEV_ERROR, code}; }
  static ErrorReport record(int code) { return {MOD_SHAPE_RECORDS, SEV_ERROR, code}; }
};

// Collects the codes of a shape up to the closing zero, which is not included. The entry must be
// reached through a locked set, since the codes are read in place.
std::vector<uint16_t> codes_of(const ShapeEntry *e) {
  std::vector<uint16_t> v;
  for (int i = 0; e->codes[i] != 0; ++i) v.push_back(e->codes[i]);
  return v;
}

// Follows five shapes of two sizes from the packer into the loaded set: how they are grouped,
// linked, given their second planes and strings, and what lies under a tree. The checks at the end
// cover the geometry records and the counting of locks.
TEST_F(OcrDataTest, LoadsShapesIntoGroupsOfTheirSize) {
  Container c = one_section({drawn_shape("a", 24, 30, 1, 1), drawn_shape("b", 16, 10, 2, 2), drawn_shape("a", 24, 30, 3, 3),
                             drawn_shape("\\a", 24, 30, 4, 1), drawn_shape("/tn", 16, 10, 5, 0)});
  c.sections[0].group_byte = 111;
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->locks, 0) << "a loaded set is parked";
  ASSERT_EQ(ocrdata_lock(set), 0);

  ASSERT_EQ(ocrdata_group_count(set), 2);
  const struct {
    int height, width;
    std::vector<int> shapes;  // indexes into c.sections[0].shapes
  } groups[] = {{30, 24, {0, 2, 3}}, {10, 16, {1, 4}}};
  // Groups come in the order in which their sizes first appear, and shapes keep their container
  // order within a group. Shapes 0, 2 and 3 are 24 x 30 and form group 0; shapes 1 and 4 are 16 x
  // 10 and form group 1.
  for (int g = 0; g < 2; ++g) {
    ShapeGroup *group = ocrdata_group(set, g);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->height, groups[g].height);
    EXPECT_EQ(group->width, groups[g].width);
    EXPECT_EQ(group->flags, 0);
    EXPECT_EQ(group->group_byte, 111);
    GroupData *d = group->data;
    ASSERT_EQ(group_shape_count(d), static_cast<int>(groups[g].shapes.size()));
    EXPECT_EQ(d->shapes->capacity, group_shape_count(d)) << "a loaded group keeps no spare room";
    EXPECT_EQ(d->first_shape, 0);
    for (int i = 0; i < group_shape_count(d); ++i) {
      const Shape &drawn = c.sections[0].shapes[groups[g].shapes[i]];
      ShapeEntry *e = group_shape(d, i);
      // Shapes are chained by index in load order, with -1 at the end: in the group of three the
      // links are 1, 2, -1.
      EXPECT_EQ(e->next, i + 1 < group_shape_count(d) ? i + 1 : -1);
      EXPECT_EQ(e->class_byte, drawn.class_byte);
      const std::vector<uint32_t> rows(shape_rows(e), shape_rows(e) + drawn.height);
      EXPECT_EQ(rows, drawn.rows) << "group " << g << " shape " << i;
      // The expected plane is computed from the drawn rows and not from the loaded ones, so an
      // error in decoding the rows cannot hide an error in the plane.
      std::vector<uint32_t> plane(drawn.height);
      plane_second(drawn.rows.data(), drawn.height, drawn.width, plane.data());
      EXPECT_EQ(std::vector<uint32_t>(shape_plane(e, drawn.height), shape_plane(e, drawn.height) + drawn.height), plane);
    }
    GroupTree *t = group_tree(d);
    ASSERT_NE(t, nullptr);
    // There is one position a pixel, 30 x 24 = 720 and 10 x 16 = 160. The tree holds one leaf for
    // each shape and the root, so three shapes give four nodes.
    EXPECT_EQ(t->positions, groups[g].height * groups[g].width);
    EXPECT_EQ(t->node_count, group_shape_count(d) + 1);
    EXPECT_EQ(t->leaf_count, group_shape_count(d));
    for (int i = 0; i < t->node_count; ++i) {
      EXPECT_EQ(t->enable[i], 1) << "loading enables every node";
      EXPECT_EQ(t->score[i], 1);
    }
  }
  GroupData *big = ocrdata_group(set, 0)->data, *small = ocrdata_group(set, 1)->data;
  // The texts are decoded while loading: a plain letter is its own code, backslash and a become
  // the single code 233, and /tn becomes the two codes 964 and 951.
  EXPECT_EQ(codes_of(group_shape(big, 0)), std::vector<uint16_t>{97});
  EXPECT_EQ(codes_of(group_shape(big, 2)), std::vector<uint16_t>{233});
  EXPECT_EQ(codes_of(group_shape(small, 1)), (std::vector<uint16_t>{964, 951}));
  EXPECT_EQ(group_string_count(big), 2) << "equal strings share one entry of the string table";
  // The texts of this group are 97, 97 and 233, so shapes 0 and 1 point at string 0 and shape 2 at
  // string 1. Index 2 is then already past the table.
  EXPECT_EQ(group_shape(big, 1)->string_index, 0);
  EXPECT_EQ(group_shape(big, 2)->string_index, 1);
  EXPECT_EQ(group_string(big, 1)[0], 233);
  EXPECT_EQ(group_string(big, 2), nullptr);

  // Starting from -1 shows that the call writes the count itself.
  int count = -1;
  EXPECT_EQ(ocrdata_geom_count(set, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_NE(ocrdata_geom_record(set, 0), nullptr);
  EXPECT_EQ(ocrdata_geom_record(set, 1), nullptr);
  EXPECT_EQ(set->version, 0);

  // Locks nest: the set is parked when the last one is undone.
  ASSERT_EQ(ocrdata_lock(set), 0);
  EXPECT_EQ(set->locks, 2);
  EXPECT_EQ(ocrdata_unlock(set), 0);
  EXPECT_EQ(ocrdata_unlock(set), 0);
  EXPECT_EQ(set->locks, 0);
  EXPECT_EQ(ocrdata_unlock(set), 0) << "unlocking a parked set changes nothing";
  EXPECT_EQ(ocrdata_free(set), 0);
  EXPECT_EQ(ocrdata_free(nullptr), 0);
}

TEST_F(OcrDataTest, RowsOfEveryWordWidthDecode) {
  // A coded row is 8, 16, 24 or 32 pixels; the widths at either end of each, the shortest and
  // tallest shapes, each in a group of its own.
  std::vector<Shape> shapes;
  // Eight widths by two heights give 16 sizes, hence 16 groups in the order of the shapes. That is
  // why g can index both the groups and the drawn shapes below.
  for (int width : {1, 8, 9, 16, 17, 24, 25, 32})
    for (int height : {2, 64}) shapes.push_back(ocrtest::random_shape("r", width, height, width * 100 + height));
  OcrData *set = ocrtest::load(one_section(shapes));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(ocrdata_lock(set), 0);
  ASSERT_EQ(ocrdata_group_count(set), static_cast<int>(shapes.size()));
  for (int g = 0; g < ocrdata_group_count(set); ++g) {
    const Shape &drawn = shapes[g];
    ShapeEntry *e = group_shape(ocrdata_group(set, g)->data, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(shape_rows(e), shape_rows(e) + drawn.height), drawn.rows)
        << drawn.width << " x " << drawn.height;
  }
  // The set is still locked at this point; the tests free sets in either state, locked or parked.
  ocrdata_free(set);
}

TEST_F(OcrDataTest, SecondPlaneRuleFollowsTheGroupFlag) {
  const Shape s = drawn_shape("x", 24, 30, 9);
  // Flag 0x01 on the section reaches its group and selects plane_second_degraded in place of
  // plane_second for the plane behind the rows.
  OcrData *set = ocrtest::load(one_section({s}, 0x01));
  ASSERT_NE(set, nullptr);
  ocrdata_lock(set);
  std::vector<uint32_t> plane(30);
  plane_second_degraded(s.rows.data(), 30, 24, plane.data());
  ShapeEntry *e = group_shape(ocrdata_group(set, 0)->data, 0);
  EXPECT_EQ(std::vector<uint32_t>(shape_plane(e, 30), shape_plane(e, 30) + 30), plane);
  ocrdata_free(set);
}

TEST_F(OcrDataTest, SecondPlanesAreMadeBeforeAnyReaderSeesTheShapeTable) {
  // The vote reads the shape table straight; whichever way a reader first comes to a group, the
  // planes behind the rows are the group rule's, for every shape (two groups, both rules).
  const std::vector<Shape> shapes = {drawn_shape("a", 24, 30, 1), drawn_shape("b", 24, 30, 2), drawn_shape("c", 16, 10, 3)};
  using Reach = std::function<void(const ShapeGroup &)>;
  // Each entry is the first and only access to a group's shapes before the planes are compared.
  // The group_vote entry passes empty planes and a walk result listing one leaf, number 0 with
  // score 0, which is enough to make the vote run.
  const std::pair<const char *, Reach> ways[] = {
      {"group_tree", [](const ShapeGroup &g) { group_tree(g.data); }},
      {"group_shape", [](const ShapeGroup &g) { group_shape(g.data, 0); }},
      {"group_shapes_ready", [](const ShapeGroup &g) { group_shapes_ready(g.data); }},
      {"group_vote",
       [](const ShapeGroup &g) {
         std::vector<uint32_t> planes(4 * OCR_MAX_HEIGHT, 0), votes(GROUP_VOTES * group_string_count(g.data), 0);
         const int32_t walk[] = {1, 0, 0};
         int32_t distance = -1;
         EXPECT_EQ(group_vote(g.data, planes.data(), g.height, g.width, walk, confidence_table(0), 0, votes.data(), &distance), 0);
       }},
  };
  for (const uint8_t flags : {0x00, 0x01})
    for (const auto &[way, reach] : ways) {
      // A new set is loaded for each way and each flag value, because planes made by one way would
      // still be there for the next and the check would prove nothing.
      OcrData *set = ocrtest::load(one_section(shapes, flags));
      ASSERT_NE(set, nullptr);
      ASSERT_EQ(ocrdata_lock(set), 0);
      for (int g = 0; g < ocrdata_group_count(set); ++g) {
        const ShapeGroup *group = ocrdata_group(set, g);
        reach(*group);
        // The table is read directly here. Going through group_shape would itself make the planes,
        // since it is one of the ways under test.
        const VArray *table = group->data->shapes;
        for (int i = 0; i < table->count; ++i) {
          // A record is a head of OCR_SHAPE_HEAD bytes, then one word a row for the shape, then
          // one word a row for its second plane. The plane of a shape 30 rows high therefore
          // starts at word 30 behind the head.
          const auto *rows = reinterpret_cast<const uint32_t *>(table->data + static_cast<size_t>(i) * table->record_size +
                                                                OCR_SHAPE_HEAD);
          std::vector<uint32_t> plane(group->height);
          if (flags != 0) plane_second_degraded(rows, group->height, group->width, plane.data());
          else plane_second(rows, group->height, group->width, plane.data());
          EXPECT_EQ(std::vector<uint32_t>(rows + group->height, rows + 2 * group->height), plane)
              << way << ", flags " << int(flags) << ", group " << g << ", shape " << i;
        }
      }
      ocrdata_free(set);
    }
}

TEST_F(OcrDataTest, PairedSectionTakesTheSecondPlaneFromItsSecondRecord) {
  Shape s = drawn_shape("k", 12, 9, 4);
  // The second bitmap is drawn from another seed, so it is not what the plane rule would derive
  // from the first. Finding it in the loaded plane shows that it was read from the file.
  s.second = ocrtest::random_shape("k", 12, 9, 5).rows;
  Container c = one_section({s});
  c.sections[0].paired = true;
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  ocrdata_lock(set);
  ShapeEntry *e = group_shape(ocrdata_group(set, 0)->data, 0);
  EXPECT_EQ(std::vector<uint32_t>(shape_rows(e), shape_rows(e) + 9), s.rows);
  EXPECT_EQ(std::vector<uint32_t>(shape_plane(e, 9), shape_plane(e, 9) + 9), s.second);
  ocrdata_free(set);

  // The two records of a shape must have one size: the second record here says (and holds) 8 rows.
  Shape other = s;
  // Both the coded bitmap and the height in the record header are set to 8 rows, so the second
  // record agrees with itself. What remains to be refused is its disagreement with the 9 rows of
  // the first.
  other.coded_second = ocrpack::encode_bitmap(s.second.data(), 12, 8);
  c.sections[0].shapes = {other};
  ocrpack::Layout layout;
  std::vector<uint8_t> bytes = ocrtest::packed(c, &layout);
  bytes[layout.sections[0].records[1] + 11] = 8;
  expect_failure(bytes, {ocr(151)}, "pair of two sizes");
}

TEST_F(OcrDataTest, ContainerWithoutSectionsNeedsAValidTrailer) {
  Container c;
  // Nine tables are the smallest count accepted here and yield one geometry record. Six leave no
  // room for a record, and the load fails even though there is no section to read.
  c.tables = 9;
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(ocrdata_group_count(set), 0);
  int count = 0;
  ocrdata_geom_count(set, &count);
  EXPECT_EQ(count, 1);
  ocrdata_free(set);
  c.tables = 6;
  expect_failure(ocrtest::packed(c), {ocr(151), ocr(41)}, "no sections, six tables");
}

TEST_F(OcrDataTest, SectionsNeverShareGroups) {
  Container c = one_section({drawn_shape("a", 16, 10, 1), drawn_shape("b", 16, 10, 2)});
  // The second section holds a shape of the same 16 x 10 size. Size alone would put it in the
  // first group, so the second group shows that grouping starts anew with each section, which also
  // keeps the flags apart.
  ocrpack::Section second;
  second.group_flags = 0x20;
  second.shapes = {drawn_shape("c", 16, 10, 3)};
  c.sections.push_back(second);
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  ocrdata_lock(set);
  ASSERT_EQ(ocrdata_group_count(set), 2);
  EXPECT_EQ(group_shape_count(ocrdata_group(set, 0)->data), 2);
  EXPECT_EQ(group_shape_count(ocrdata_group(set, 1)->data), 1);
  EXPECT_EQ(ocrdata_group(set, 1)->flags, 0x20);
  ocrdata_free(set);
}

TEST_F(OcrDataTest, TrailerTableCountAndVersion) {
  // The accepted counts follow (T - 6) / 3: six tables are common and each geometry record takes
  // three. So 9 gives 1, 12 gives 2 and 27 gives 7. A count that leaves no record, such as 6, or a
  // remainder, such as 7, 8 or 10, fails.
  const struct {
    int tables;
    int records;  // -1: the load fails with 151 and 41
  } counts[] = {{9, 1}, {12, 2}, {27, 7}, {6, -1}, {7, -1}, {8, -1}, {10, -1}, {5, -1}, {0, -1}};
  for (const auto &t : counts) {
    Container c;
    c.tables = t.tables;
    if (t.records < 0) {
      expect_failure(ocrtest::packed(c), {ocr(151), ocr(41)}, "T = " + std::to_string(t.tables));
      continue;
    }
    OcrData *set = ocrtest::load(c);
    ASSERT_NE(set, nullptr) << t.tables;
    int n = 0;
    ocrdata_geom_count(set, &n);
    EXPECT_EQ(n, t.records) << t.tables;
    ocrdata_free(set);
  }
  // The version is a digit in the container: '0' and '1' load and appear as numbers in the set,
  // while '2' is refused.
  Container c;
  c.version = '1';
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->version, 1);
  ocrdata_free(set);

  c.version = '2';
  expect_failure(ocrtest::packed(c), {ocr(151), ocr(41)}, "version 2");
  c.version = '0';
  // The trailer announces its tables but the file ends before they are complete. Version and
  // truncation are put back before the next case, so each failure has a single cause.
  c.truncate_trailer = true;
  expect_failure(ocrtest::packed(c), {ocr(151), ocr(41)}, "tables missing");
  c.truncate_trailer = false;
  c.trailer_digits = "x9";
  expect_failure(ocrtest::packed(c), {ocr(41)}, "a table count that is no number");
  // This reads the log that the expect_failure call just above left behind; another load in
  // between would empty it.
  EXPECT_FALSE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, 151)) << "a count that is no number has no report of its own";
  c.trailer_digits.clear();
  ocrpack::Layout layout;
  std::vector<uint8_t> bytes = ocrtest::packed(c, &layout);
  // The trailer's offset comes from the packer's layout, so this change hits one byte of the tag
  // and leaves the table count and the tables as they were.
  bytes[layout.trailer + 3] = 'X';
  expect_failure(bytes, {ocr(151), ocr(41)}, "trailer tag");
}

// Some internal codes have no geometry of their own in the file and receive it while loading from
// a letter. The test fills the source entries with recognizable values, loads, and compares target
// with source in the common table and in every table of both records.
TEST_F(OcrDataTest, InternalCodesTakeTheGeometryOfTheirLetters) {
  Container c;
  c.tables = 12;  // common table and two geometry records
  c.trailer = ocrtest::zero_trailer(12);
  // Tables lie one behind the other with 1280 bytes each, so entry 48 of table 6 is byte 6 * 1280
  // + 48 = 7728.
  auto at = [&c](int table, int code) -> uint8_t & { return c.trailer[static_cast<size_t>(table) * 1280 + code]; };
  for (int k = 0; k < 6; ++k) {
    // The common table is addressed differently: six bytes a code, side by side. Codes 942 and
    // 1107 get the rows 1 to 6 and 11 to 16, which are expected at codes 1017 and 10 after
    // loading.
    c.trailer[942 * 6 + k] = static_cast<uint8_t>(1 + k);
    c.trailer[1107 * 6 + k] = static_cast<uint8_t>(11 + k);
  }
  const int sources[] = {108, 106, 948, 110, 940, 120, 1074, 1075, 1073, 1080, 1081, 1087, 1090, 1107, 48};
  for (int table = 6; table < 12; ++table) {
    // With i below 16, table * 16 + i is different for each pair of table and source. A copy from
    // the wrong letter or the wrong table therefore shows up: code 108 holds 96 in table 6 and 112
    // in table 7.
    for (int i = 0; i < 15; ++i) at(table, sources[i]) = static_cast<uint8_t>(table * 16 + i);
    at(table, 1016) = 99;  // kept where 951 is 0
    at(table, 1018) = 98;  // kept where 967 is 0
    // Codes 951 and 967 act as switches and are set in opposite turns: odd tables have 951 set,
    // even ones 967. A record spans three tables in a row, so both outcomes of both rules occur in
    // each record.
    at(table, 951) = table % 2;
    at(table, 967) = 1 - table % 2;
  }
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  ocrdata_lock(set);
  const int8_t *common = ocrdata_common_table(set);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(common[1017 * 6 + k], 1 + k);
    EXPECT_EQ(common[10 * 6 + k], 11 + k);
  }
  const struct {
    // Code 1017 takes its geometry from 940, whereas in the common table it takes its row from
    // 942; the two kinds of table do not share one list of sources.
    int target, source;
  } copies[] = {{1, 108}, {11, 106}, {976, 948}, {1017, 940}, {3, 1074}, {4, 1075}, {5, 1073}, {6, 1080},
                {7, 1081}, {8, 1087}, {9, 1090}, {10, 1107}, {12, 48}};
  for (int r = 0; r < 2; ++r) {
    const CharGeometry *g = ocrdata_geom_record(set, r);
    const int8_t *tables[] = {g->e1, g->e2, g->width};
    for (int k = 0; k < 3; ++k) {
      const int8_t *t = tables[k];
      for (const auto &cp : copies) EXPECT_EQ(t[cp.target], t[cp.source]) << "record " << r << " table " << k << " code " << cp.target;
      // Code 1016 takes the entry of 110 only where the table has an entry for 951, and otherwise
      // keeps the 99 from the file. Code 1018 follows the same rule with 120, 967 and 98.
      EXPECT_EQ(t[1016], t[951] != 0 ? t[110] : 99) << "record " << r << " table " << k;
      EXPECT_EQ(t[1018], t[967] != 0 ? t[120] : 98) << "record " << r << " table " << k;
    }
  }
  ocrdata_free(set);
}

TEST_F(OcrDataTest, DamagedRecordsFail) {
  // Both shapes are 8 x 2, so a bitmap must decode to exactly 16 pixels. The damage is put into
  // the second record, after a sound first one, except for the texts at the end.
  const auto base = [] { return one_section({drawn_shape("a", 8, 2, 1), drawn_shape("b", 8, 2, 2)}); };
  // Encodes one line of zero pixels as a bitmap and pads the code with zero bytes to at least
  // four. With 24 pixels it overruns the shape, with 10 it stops short of it.
  auto coded_white = [](size_t pixels) {
    std::vector<uint8_t> line((pixels + 7) / 8, 0), coded;
    ocrpack::mh_encode_line(line.data(), pixels, coded);
    while (coded.size() < 4) coded.push_back(0);
    return coded;
  };
  {
    Container c = base();
    c.sections[0].shapes[1].coded = coded_white(24);  // more pixels than 8 x 2
    expect_failure(ocrtest::packed(c), {record(3), ocr(35)}, "too many runs");
  }
  {
    Container c = base();
    c.sections[0].shapes[1].coded = coded_white(10);  // ends after 10 of 16 pixels
    expect_failure(ocrtest::packed(c), {record(3), ocr(35)}, "code ends early");
  }
  {
    Container c = base();
    // The length alone is enough to refuse this record: it is reported with code 2, as a record
    // whose bytes cannot be had, and not with the decoding code 3.
    c.sections[0].shapes[1].coded = std::vector<uint8_t>(40000, 0x55);  // more than a buffer holds
    expect_failure(ocrtest::packed(c), {record(2), ocr(35)}, "record longer than the buffer");
  }
  ocrpack::Layout layout;
  std::vector<uint8_t> bytes = ocrtest::packed(base(), &layout);
  const size_t second = layout.sections[0].records[1];
  // The two cuts fall on either side of the end of the record header. Ten bytes into the record
  // the header is incomplete, which gives code 1; 23 bytes in, the header is whole and the bitmap
  // is cut, which gives code 2.
  expect_failure(std::vector<uint8_t>(bytes.begin(), bytes.begin() + second + 10), {record(1), ocr(35)},
                 "file ends in a record header");
  expect_failure(std::vector<uint8_t>(bytes.begin(), bytes.begin() + second + 23), {record(2), ocr(35)},
                 "file ends in a coded bitmap");
  // These texts cannot be turned into codes, and the load fails with 36. The last string is a
  // single byte above the ASCII range.
  for (const char *text : {"`g'", "abcd", "\x80"}) {
    Container c = base();
    c.sections[0].shapes[0].text = text;
    expect_failure(ocrtest::packed(c), {ocr(36)}, std::string("text ") + text);
  }
}

TEST_F(OcrDataTest, SizesAndCountsOfTheContainerAreChecked) {
  // Declares a size that the bitmap does not have. The code is made from the true 8 x 8 rows
  // first, so width and height can be set freely without the packer reading beyond those rows.
  auto with_size = [](int width, int height) {
    Shape s = drawn_shape("a", 8, 8, 1);
    s.coded = ocrpack::encode_bitmap(s.rows.data(), 8, 8);
    s.width = width;
    s.height = height;
    return one_section({s});
  };
  // The sizes lie just outside the range of 1 to 32 pixels in width and 2 to 64 in height whose
  // ends RowsOfEveryWordWidthDecode loads, and include zero in either direction.
  const struct {
    int width, height;
  } sizes[] = {{0, 8}, {33, 8}, {8, 1}, {8, 65}, {8, 0}};
  for (const auto &sz : sizes)
    expect_failure(ocrtest::packed(with_size(sz.width, sz.height)), {ocr(151)},
                   "size " + std::to_string(sz.width) + "x" + std::to_string(sz.height));

  std::vector<Shape> many;
  // Makes 33 different sizes: widths 1 to 32 at height 2, then 1 x 3. Each size needs a group of
  // its own, so the last shape asks for one group too many.
  for (int i = 0; i < 33; ++i) many.push_back(drawn_shape("a", 1 + i % 32, 2 + i / 32, static_cast<unsigned>(i)));
  expect_failure(ocrtest::packed(one_section(many)), {ocr(151)}, "33 groups");

  std::vector<Shape> strings;
  for (int i = 0; i < 501; ++i) {
    // Two letters count up like digits of base 26, from Aa for 0 to Tg for 500, so all 501 texts
    // differ. The shapes have one size and so share a group, which makes the string table the
    // limit that is met.
    const std::string text = {static_cast<char>('A' + i / 26), static_cast<char>('a' + i % 26)};
    strings.push_back(drawn_shape(text, 8, 4, 1));
  }
  expect_failure(ocrtest::packed(one_section(strings)), {ocr(151), ocr(18)}, "501 strings in a group");
  // Without the last shape the group holds 500 strings and loads, which places the limit exactly.
  strings.pop_back();
  OcrData *set = ocrtest::load(one_section(strings));
  ASSERT_NE(set, nullptr) << "500 strings fit";
  ocrdata_free(set);

  ocrpack::Layout layout;
  Container c = one_section({drawn_shape("a", 8, 4, 1)});
  std::vector<uint8_t> bytes = ocrtest::packed(c, &layout);
  std::vector<uint8_t> damaged = bytes;
  // Byte 11 of the container holds the number of sections as a digit. The colon follows '9' in
  // ASCII, so it is the nearest value above the valid range.
  damaged[11] = ':';
  expect_failure(damaged, {ocr(151)}, "section count no digit");
  damaged = bytes;
  damaged[layout.sections[0].tag + 2] = 'X';
  expect_failure(damaged, {ocr(151)}, "section tag");
  c.sections[0].bad_magic = true;
  expect_failure(ocrtest::packed(c), {ocr(34)}, "section magic");
  damaged = bytes;
  // Twenty bytes behind the start of the tag is still inside the section header, so this is
  // reported as a bad header and not as a bad record.
  damaged.resize(layout.sections[0].tag + 20);
  expect_failure(damaged, {ocr(34)}, "file ends in a section header");
}

// Trees of a group of three 10 x 16 shapes (P = 160, positions below 320), changed one way each.
TEST_F(OcrDataTest, TreesThatAWalkCouldLeaveAreRefused) {
  // The tree that gets changed has the leaves as nodes 0 to 2, one for each shape, and the root as
  // node 3.
  const std::vector<Shape> shapes = {drawn_shape("a", 16, 10, 1), drawn_shape("b", 16, 10, 2), drawn_shape("c", 16, 10, 3)};
  using Change = std::function<void(ocrpack::Tree &)>;
  // In a program, 255 is the end, 254 raises the base by 254 and any smaller byte is a position on
  // top of the base. So {254, 65, 255} names position 319, the last one below 320, and {254, 66,
  // 255} names 320, which is refused.
  const struct {
    const char *what;
    Change change;
    bool valid;
  } cases[] = {
      {"flat tree", [](ocrpack::Tree &) {}, true},
      {"last position below 2P", [](ocrpack::Tree &t) { t.program = {254, 65, 255}; }, true},
      {"nodes sharing one program",
       [](ocrpack::Tree &t) {
         // Positions 7 and 319. All nodes start at offset 0, so one program serves them all;
         // programs need not be separate.
         t.program = {7, 254, 65, 255};
         for (auto &node : t.nodes) node.offset = 0;
       },
       true},
      {"positions differ from the size", [](ocrpack::Tree &t) { t.positions = 161; }, false},
      {"no nodes", [](ocrpack::Tree &t) { t.nodes.clear(); }, false},
      {"too many nodes", [](ocrpack::Tree &t) { t.node_count = 40000; }, false},
      {"child past the nodes", [](ocrpack::Tree &t) { t.nodes[3].first_child = 4; }, false},
      {"child below -1", [](ocrpack::Tree &t) { t.nodes[3].first_child = -2; }, false},
      {"next past the nodes", [](ocrpack::Tree &t) { t.nodes[0].next = 9; }, false},
      {"leaf without parent", [](ocrpack::Tree &t) { t.nodes[1].parent = -1; }, false},
      {"parent past the nodes", [](ocrpack::Tree &t) { t.nodes[1].parent = 4; }, false},
      {"leaf past the shapes",
       [](ocrpack::Tree &t) {
         // Adds a fourth leaf as node 3, which moves the root to node 4, then repairs the links
         // and parents. The tree is sound in itself; what is wrong is that leaf 3 has no shape, as
         // the group holds only three.
         t.nodes.insert(t.nodes.begin() + 3, ocrpack::TreeNode{0, -1, 0, 4, -1});
         t.nodes[2].next = 3;
         t.nodes[4].first_child = 0;
         for (int i = 0; i < 4; ++i) t.nodes[i].parent = 4;
       },
       false},
      {"program offset past the program", [](ocrpack::Tree &t) { t.nodes[1].offset = 1; }, false},
      {"program without an end", [](ocrpack::Tree &t) { t.program = {3, 4}; }, false},
      {"base steps without a position", [](ocrpack::Tree &t) { t.program = {254, 254, 254, 255}; }, true},
      {"program whose end lies before it",
       [](ocrpack::Tree &t) {
         // The end byte stands at offset 0, but node 1 starts reading at offset 1 and finds 3 and
         // 4 with no end behind them. An end anywhere in the program is not enough: it must lie at
         // or after the node's offset.
         t.program = {255, 3, 4};
         t.nodes[1].offset = 1;
       },
       false},
      {"position far behind many base steps",
       [](ocrpack::Tree &t) {
         // Twenty base steps raise the base to 5080, and the byte 0 then names that position, far
         // beyond 320. Base steps alone are harmless, as the valid case without a position shows,
         // because nothing is looked up for them.
         t.program.assign(20, 254);
         t.program.insert(t.program.end(), {0, 255});
       },
       false},
      {"position 2P", [](ocrpack::Tree &t) { t.program = {254, 66, 255}; }, false},
      {"next back to an earlier leaf", [](ocrpack::Tree &t) { t.nodes[2].next = 0; }, false},
      {"next to the root", [](ocrpack::Tree &t) { t.nodes[2].next = 3; }, false},
      {"root as its own child", [](ocrpack::Tree &t) { t.nodes[3].first_child = 3; }, false},
      {"leaf as its own next", [](ocrpack::Tree &t) { t.nodes[1].next = 1; }, false},
      {"program longer than the file", [](ocrpack::Tree &t) { t.program_length = 0x7FFFFFF0; }, false},
      {"program length past 31 bits", [](ocrpack::Tree &t) { t.program_length = 0xFFFFFFF0; }, false},
  };
  for (const auto &c : cases) {
    Container container = one_section(shapes);
    // Every case starts from a new flat tree, so the changes do not add up.
    ocrpack::Tree tree = ocrpack::flat_tree(3);
    c.change(tree);
    container.sections[0].trees = {tree};
    if (c.valid) {
      // Valid cases guard against checks that are too strict; the others must give both 151 and
      // 99.
      ErrorLog::clear();
      OcrData *set = ocrtest::load(container);
      EXPECT_NE(set, nullptr) << c.what;
      ocrdata_free(set);
      continue;
    }
    expect_failure(ocrtest::packed(container), {ocr(151), ocr(99)}, c.what);
  }
}

// The tree of four 30 x 24 shapes "o" (upright), "o" (italic), "c" and "e": nodes 4 {0, 1} and
// 5 {2, 3} under the root 6.
Container worked_example(uint8_t flags = 0) {
  // The order of the shapes fixes the leaf numbers, since leaf i stands for shape i: 0 and 1 are
  // the two "o", 2 is "c" and 3 is "e".
  Container c = one_section({drawn_shape("o", 24, 30, 1), drawn_shape("o", 24, 30, 2), drawn_shape("c", 24, 30, 3),
                             drawn_shape("e", 24, 30, 4)},
                            flags);
  ocrpack::Tree t;
  // The program begins with a lone end byte, so offset 0 is an empty program that costs nothing.
  // Leaves 0 to 2 and the root use it.
  std::vector<uint8_t> program = {255};
  // Appends one encoded program and returns where it starts. The offset must be taken before the
  // insertion.
  auto add = [&program](const std::vector<int> &positions) {
    const uint32_t offset = static_cast<uint32_t>(program.size());
    const auto bytes = ocrpack::encode_program(positions);
    program.insert(program.end(), bytes.begin(), bytes.end());
    return offset;
  };
  // The calls run from left to right and give the offsets 1, 4 and 14: leaf 3 takes three bytes
  // and node 4 ten. TreeWalkByPlanesCountsEachPositionOnce relies on node 5 starting at byte 14.
  const uint32_t leaf3 = add({324}), node4 = add({83, 84, 454, 1091, 1092}), node5 = add({83, 84, 1174});
  t.program = program;
  // Besides the program offset, a node gives its first child, its parent and its next, in this
  // order with one further field after the first child. The last leaf of a family has the next
  // subtree as its next: leaf 1 leads to node 5, while leaf 3 ends the walk with -1.
  t.nodes = {{0, -1, 0, 4, 1}, {0, -1, 0, 4, 5}, {0, -1, 0, 5, 3}, {leaf3, -1, 0, 5, -1},
             {node4, 0, 0, 6, 5}, {node5, 2, 0, 6, -1}, {0, 4, 0, -1, -1}};
  c.sections[0].trees = {t};
  return c;
}

// Walks group 0 by costs and returns pairs of leaf and score. The result array holds the number of
// hits first, then two numbers a hit, so it needs 1 + 2 * leaf_count entries. The set must be
// locked by the caller.
std::vector<std::pair<int, int>> walk(OcrData *set, const std::vector<int32_t> &costs, int budget) {
  GroupTree *t = group_tree(ocrdata_group(set, 0)->data);
  std::vector<int32_t> results(1 + 2 * t->leaf_count, -7);
  const int n = group_tree_walk(t, costs.data(), budget, results.data());
  std::vector<std::pair<int, int>> hits;
  for (int i = 0; i < n; ++i) hits.push_back({results[1 + 2 * i], results[2 + 2 * i]});
  EXPECT_EQ(results[0], n);
  return hits;
}

TEST_F(OcrDataTest, TreeWalkPrunesByBudget) {
  Container c = worked_example();
  EXPECT_EQ(c.sections[0].trees[0].program,
            (std::vector<uint8_t>{0xFF, 0xFE, 0x46, 0xFF, 0x53, 0x54, 0xFE, 0xC8, 0xFE, 0xFE, 0xFE, 0x4B, 0x4C, 0xFF,
                                  0x53, 0x54, 0xFE, 0xFE, 0xFE, 0xFE, 0x9E, 0xFF}))
      << "the packer's program bytes";
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  ocrdata_lock(set);
  // A group has two positions a pixel, the first 720 for paper and the next 720 for ink, so the
  // costs of a 24 x 30 shape take 1440 entries.
  std::vector<int32_t> costs(2 * 720, 0);
  using Hits = std::vector<std::pair<int, int>>;
  EXPECT_EQ(walk(set, costs, 2), (Hits{{0, 0}, {1, 0}, {2, 0}, {3, 0}})) << "every leaf once at cost 0";

  // A "c" image is solidly white at (18, 22) and at (13, 12): node 4 and leaf 3 are pruned.
  costs[454] = 4;
  // A position p of the paper half lies in row p / 24 and column p % 24: 454 is row 18, column 22,
  // and 324 is row 13, column 12. A cost of 4 is over the budget of 2, so leaves 0 and 1 go with
  // node 4, and leaf 3 goes by itself.
  costs[324] = 4;
  EXPECT_EQ(walk(set, costs, 2), (Hits{{2, 0}}));

  std::fill(costs.begin(), costs.end(), 0);
  costs[83] = 1;  // asserted by nodes 4 and 5: their leaves start from score 1
  EXPECT_EQ(walk(set, costs, 2), (Hits{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(walk(set, costs, 0), Hits{}) << "no budget for the cost of 1";

  GroupTree *t = group_tree(ocrdata_group(set, 0)->data);
  std::vector<int32_t> results(9);
  // Budgets run from 0 to 255. A budget outside that range or a null tree gives -1, which cannot
  // be confused with a walk that finds nothing and gives 0.
  EXPECT_EQ(group_tree_walk(t, costs.data(), 256, results.data()), -1);
  EXPECT_EQ(group_tree_walk(t, costs.data(), -1, results.data()), -1);
  EXPECT_EQ(group_tree_walk(nullptr, costs.data(), 2, results.data()), -1);
  ocrdata_free(set);
}

TEST_F(OcrDataTest, TreeWalkByPlanesCountsEachPositionOnce) {
  // The worked example walked with planes: position 83 (row 3, column 11) meets a solid pair
  // of paper (cost 1), 1091 (row 15, column 11 of the ink half) the solid inside of ink (cost 4).
  // Where a program names a position twice, one after the other or with another word's position
  // between them, the cost walk counts it twice and the planes walk leaves the tree to it.
  std::vector<uint32_t> planes(4 * 30, 0);
  // A plane has one word a row with column 0 in the top bit, so shifting by 11 marks column 11.
  // Position 83 is 3 * 24 + 11, and 1091 is 720 + 15 * 24 + 11.
  planes[3 * 30 + 3] = 0x80000000u >> 11;  // pairs plane
  planes[15] = planes[2 * 30 + 15] = 0x80000000u >> 11;  // ink, solid plane
  std::vector<int32_t> costs(2 * 720);
  ASSERT_EQ(group_costs(planes.data(), 30, 24, costs.data()), 0);
  ASSERT_EQ(costs[83], 1);
  ASSERT_EQ(costs[1091], 4);
  // Masks are made only where wide vectors are available. Without them the planes walk declines
  // every tree, and the test expects just that.
  const bool wide = wide_vectors();
  // Node 5's program {83, 84, 1174} as it stands, as {83, 83, 84, 1174}, and as
  // {83, 200, 83, 84, 1174} (200 costs nothing: row 8, column 8 of the paper half).
  const struct {
    // The place where the extra bytes go into the program. At 14 they come before node 5's first
    // byte, which doubles 83 at once; at 15 they come behind it, so 200 stands between the two
    // 83s.
    size_t at;
    std::vector<uint8_t> bytes;
  } forms[] = {{14, {}}, {14, {0x53}}, {15, {0xC8, 0x53}}};
  for (const auto &form : forms) {
    const bool twice = !form.bytes.empty();
    Container c = worked_example();
    auto &program = c.sections[0].trees[0].program;
    program.insert(program.begin() + static_cast<long>(form.at), form.bytes.begin(), form.bytes.end());
    // Programs that start behind byte 14 would have to move with the insertion. Node 5 starts at
    // 14 itself and keeps its offset, so that its program takes in the added bytes.
    for (auto &node : c.sections[0].trees[0].nodes)
      if (node.offset > 14) node.offset += static_cast<uint32_t>(form.bytes.size());
    OcrData *set = ocrtest::load(c);
    ASSERT_NE(set, nullptr);
    ocrdata_lock(set);
    GroupTree *t = group_tree(ocrdata_group(set, 0)->data);
    // Node 4 costs 1 + 4 = 5 and node 5 costs 1, so the budgets cover each outcome: both pruned at
    // 0, only node 5 kept from 1 to 4, and both kept at 5.
    for (int budget : {0, 1, 2, 4, 5}) {
      std::vector<int32_t> by_costs(9, -7), by_planes(9, -7);
      const int n = group_tree_walk(t, costs.data(), budget, by_costs.data());
      const int m = group_tree_walk_planes(t, planes.data(), 30, 24, budget, by_planes.data());
      // TREE_WALK_NO_MASKS tells the caller to walk by costs instead. It says nothing about the
      // number of hits, so the results are not compared here.
      if (twice || !wide) {
        EXPECT_EQ(m, TREE_WALK_NO_MASKS) << "budget " << budget;
        continue;
      }
      EXPECT_EQ(m, n) << "budget " << budget;
      EXPECT_EQ(by_planes, by_costs) << "budget " << budget;
    }
    std::vector<int32_t> results(9);
    // Node 4 costs 5 and is pruned; node 5 costs 1, or 2 with 83 twice, which leaves 2 and 3 keep.
    EXPECT_EQ(group_tree_walk(t, costs.data(), 2, results.data()), 2) << (twice ? "twice" : "once");
    // Entry 2 is the score of the first leaf listed, which is leaf 2 here: it inherits what node 5
    // cost and adds nothing for its own empty program.
    EXPECT_EQ(results[2], twice ? 2 : 1);
    ocrdata_free(set);
  }
}

TEST_F(OcrDataTest, ATreeWhoseParentsAreNotItsAncestorsIsWalkedByLinks) {
  // Leaf 2 under node 5 names node 4 as its parent: it starts from node 4's score, as the walk by
  // links reads it. Such a tree has no walk order, and both kinds of tree walk alike otherwise.
  using Hits = std::vector<std::pair<int, int>>;
  std::vector<int32_t> costs(2 * 720, 0);
  costs[454] = 1;  // node 4 only
  for (const bool odd : {false, true}) {
    Container c = worked_example();
    // Only the parent is changed. Leaf 2 is still reached as the first child of node 5, so the
    // links and the parents now tell different stories.
    if (odd) c.sections[0].trees[0].nodes[2].parent = 4;
    OcrData *set = ocrtest::load(c);
    ASSERT_NE(set, nullptr);
    ocrdata_lock(set);
    // The count leaves out the root: nodes 0 to 5 make six. The value -1 means that there is no
    // order and the tree is walked by its links.
    EXPECT_EQ(group_tree(ocrdata_group(set, 0)->data)->walk_count, odd ? -1 : 6);
    EXPECT_EQ(walk(set, costs, 2), odd ? (Hits{{0, 1}, {1, 1}, {2, 1}, {3, 0}}) : (Hits{{0, 1}, {1, 1}, {2, 0}, {3, 0}}));
    if (!odd) {
      EXPECT_EQ(walk(set, costs, 0), (Hits{{2, 0}, {3, 0}})) << "node 4 pruned with its leaves";
    }
    ocrdata_free(set);
  }
}

// A made-up tree in walk order: parents[i] is node i's parent, an earlier node on the path to
// node i (-1 the root); nodes without children are leaves.
using Parents = std::vector<int>;

// One family of n leaves, the simplest way to go past a chunk of 64 or a count of eight.
Parents family_under_root(int n) { return Parents(static_cast<size_t>(n), -1); }

// Under the root, one node with `a` leaves, then one with `b` leaves.
Parents two_families(int a, int b) {
  // Node 0 has its leaves at 1 to a, so the second inner node is node a + 1 and is named as parent
  // by the b leaves behind it. For a = 1 and b = 7 the list is -1, 0, -1 and then seven times 2.
  Parents p = {-1};
  p.insert(p.end(), static_cast<size_t>(a), 0);
  p.push_back(-1);
  p.insert(p.end(), static_cast<size_t>(b), a + 1);
  return p;
}

// `n` children of the root, every ninth a node with three leaves: the walk goes down into
// families from both chunks of the root's family and comes back to the chunk it left.
Parents nested_families(int n) {
  // With n = 70 the nodes with leaves are the children 4, 13 and so on up to 67, eight in all.
  // Child 67 lies in the second chunk of 64, so the walk has to descend from both.
  Parents p;
  for (int i = 0; i < n; ++i) {
    const int at = static_cast<int>(p.size());
    p.push_back(-1);
    if (i % 9 == 4) p.insert(p.end(), 3, at);
  }
  return p;
}

// A chain of `levels` nodes below the root, each with a leaf of its own before the next level,
// and a leaf under the last: a walk holds levels + 1 nested subtrees open.
Parents chain(int levels) {
  // Two levels give -1, 0, 0, 2: node 0 with leaf 1, then node 2 under node 0 with leaf 3.
  Parents p;
  for (int l = 0, up = -1; l < levels; ++l) {
    const int at = static_cast<int>(p.size());
    p.push_back(up);
    p.push_back(at);
    up = at;
  }
  return p;
}

// Families of eight under the root and under every second child, `levels` deep: leaves and
// subtrees take turns, so a leaf high in the tree comes after the deeper leaves of the subtree
// before it in walk order.
void grow_in_turns(Parents &p, int parent, int levels) {
  // The parent is passed on as an index, which stays valid while the list grows during the
  // recursion. Two levels make 8 + 4 * 8 = 40 nodes, four of them inner ones.
  for (int j = 0; j < 8; ++j) {
    const int at = static_cast<int>(p.size());
    p.push_back(parent);
    if (levels > 1 && j % 2 == 1) grow_in_turns(p, at, levels - 1);
  }
}

Parents in_turns(int levels) {
  Parents p;
  grow_in_turns(p, -1, levels);
  return p;
}

TEST_F(OcrDataTest, TreeWalksByMasksAndByCostsListTheLeavesOfEveryFamily) {
  // The mask walk takes a family's children 64 to a chunk, counts them eight at a time and holds
  // one frame a level; a tree more than 64 subtrees deep keeps no masks and is walked by costs.
  // A tree whose families hold at most eight children keeps its masks packed in lines of seven
  // words, a node with many positions on several lines. Every walk must list what a plain
  // reading of the tree lists: in walk order, every leaf whose path from the root fits the
  // budget, with its path's cost.
  struct Case {
    const char *what;
    Parents parents;
    bool masks;
    bool lines;   // the masks packed in lines
    bool spread;  // forty positions of cost 0 a node besides: a node's words span several lines
    bool heavy = false;  // a node of four meets 64 to 71 positions of cost 4 in place of one
  };
  const Case cases[] = {
      {"70 leaves under the root", family_under_root(70), true, false, false},
      {"9 leaves under the root", family_under_root(9), true, false, false},
      {"1 and 7 leaves under two nodes", two_families(1, 7), true, true, false},
      {"1 and 7 leaves, many positions a node", two_families(1, 7), true, true, true},
      {"8 and 9 leaves under two nodes", two_families(8, 9), true, false, false},
      {"16 and 17 leaves under two nodes", two_families(16, 17), true, false, false},
      {"128 and 130 leaves under two nodes", two_families(128, 130), true, false, false},
      {"70 under the root, some with leaves", nested_families(70), true, false, false},
      {"130 under the root, some with leaves", nested_families(130), true, false, false},
      {"leaves and subtrees in turn, four levels", in_turns(4), true, true, false},
      {"nodes costing 256 to 286", in_turns(2), true, true, false, true},
      {"64 subtrees deep", chain(63), true, true, false},
      {"64 subtrees deep, many positions a node", chain(63), true, true, true},
      {"65 subtrees deep", chain(64), false, false, false},
  };
  constexpr int H = 30, W = 24;
  // The seed is constant, so a failing tree comes up again on the next run with the same library.
  std::mt19937 rng(43);
  std::vector<uint32_t> planes(4 * H);
  for (int r = 0; r < H; ++r) {
    // Clears the bits to the right of column 23, as the image is only 24 pixels wide: the mask
    // keeps the top 24 bits of each word.
    planes[r] = static_cast<uint32_t>(rng()) & ~(0xFFFFFFFFu >> W);
    planes[2 * H + r] = static_cast<uint32_t>(rng() & rng());
    planes[3 * H + r] = static_cast<uint32_t>(rng());
  }
  std::vector<int32_t> costs(2 * H * W);
  ASSERT_EQ(group_costs(planes.data(), H, W, costs.data()), 0);
  // Sorts all positions by what they cost in this image, so that nodes can be put together with a
  // known cost. Both costs above zero must occur, or no budget could prune anything.
  std::vector<int> pool[5];  // positions by cost: 0, 1 and 4
  for (int q = 0; q < 2 * H * W; ++q) pool[costs[q]].push_back(q);
  ASSERT_FALSE(pool[1].empty() || pool[4].empty());
  const bool wide = wide_vectors();

  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.parents.size());
    // Marks the nodes that some other node names as its parent; the rest are leaves.
    std::vector<bool> inner(static_cast<size_t>(n), false);
    for (int p : c.parents)
      if (p >= 0) inner[static_cast<size_t>(p)] = true;
    // Leaves are nodes 0.. (one shape each), inner nodes follow, the root last.
    std::vector<int> id(static_cast<size_t>(n)), end(static_cast<size_t>(n));
    // Numbers the leaves first, in walk order, because a leaf's node number is also its shape
    // number. Inner nodes follow in a second pass, and the root gets number n.
    int leaves = 0;
    for (int i = 0; i < n; ++i)
      if (!inner[static_cast<size_t>(i)]) id[static_cast<size_t>(i)] = leaves++;
    for (int i = 0, k = leaves; i < n; ++i)
      if (inner[static_cast<size_t>(i)]) id[static_cast<size_t>(i)] = k++;
    // Computes the index just behind each node's subtree. Running backwards finishes children
    // before their parent: for the parents -1, 0, 0, 2 the ends are 4, 2, 4, 4.
    for (int i = n - 1; i >= 0; --i) {
      end[static_cast<size_t>(i)] = std::max(end[static_cast<size_t>(i)], i + 1);
      const int p = c.parents[static_cast<size_t>(i)];
      if (p >= 0) end[static_cast<size_t>(p)] = std::max(end[static_cast<size_t>(p)], end[static_cast<size_t>(i)]);
    }
    ocrpack::Tree t;
    t.program = {255};
    t.nodes.resize(static_cast<size_t>(n) + 1);
    std::vector<int> node_cost(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      // A few positions of each cost: a node costs 0 to 6 (a heavy one 256 to 286).
      std::vector<int> at;
      // A heavy node costs at least 64 * 4 = 256, above the largest budget of 255, so it must be
      // pruned at every budget. A sum kept in one byte would wrap to 0 at 256 and keep it.
      const size_t fours = c.heavy ? 64u + rng() % 8 : 1u;
      // Indexed by cost: how many positions of cost 0, 1 and 4 to draw. The usual maximum is two
      // of cost 1 and one of cost 4, which makes 6.
      const size_t take[5] = {c.spread ? 40u : rng() % 3, rng() % 3, 0, 0, rng() % 4 == 0 ? fours : 0u};
      for (int k : {0, 1, 4}) std::sample(pool[k].begin(), pool[k].end(), std::back_inserter(at), take[k], rng);
      // Programs can only move forward, as the base never falls, so the positions must ascend.
      // Sampling draws each position at most once, which matters because a tree that names one
      // twice is left to the cost walk.
      std::sort(at.begin(), at.end());
      for (int q : at) node_cost[static_cast<size_t>(i)] += costs[static_cast<size_t>(q)];
      ocrpack::TreeNode &v = t.nodes[static_cast<size_t>(id[static_cast<size_t>(i)])];
      v.offset = static_cast<uint32_t>(t.program.size());
      const auto bytes = ocrpack::encode_program(at);
      t.program.insert(t.program.end(), bytes.begin(), bytes.end());
      const int p = c.parents[static_cast<size_t>(i)];
      v.parent = static_cast<int16_t>(p >= 0 ? id[static_cast<size_t>(p)] : n);
      // In walk order the first child comes directly behind its parent, so its number is that of
      // entry i + 1.
      v.first_child = static_cast<int16_t>(inner[static_cast<size_t>(i)] ? id[static_cast<size_t>(i) + 1] : -1);
      // The next of a node is whatever follows its whole subtree, be it a sibling or a relative
      // further up, or -1 at the end of the tree.
      const int behind = end[static_cast<size_t>(i)];
      v.next = static_cast<int16_t>(behind < n ? id[static_cast<size_t>(behind)] : -1);
    }
    t.nodes[static_cast<size_t>(n)].first_child = static_cast<int16_t>(id[0]);
    std::vector<Shape> shapes;
    // The tree must have a shape behind each leaf, so the group gets exactly as many as there are
    // leaves.
    for (int s = 0; s < leaves; ++s) shapes.push_back(drawn_shape("o", W, H, static_cast<unsigned>(s + 1)));
    Container container = one_section(shapes);
    container.sections[0].trees = {t};
    OcrData *set = ocrtest::load(container);
    ASSERT_NE(set, nullptr);
    ocrdata_lock(set);
    GroupTree *tree = group_tree(ocrdata_group(set, 0)->data);
    ASSERT_EQ(tree->walk_count, n) << "every node in the walk order";
    // Both kinds of masks depend on the machine as well as on the tree: without wide vectors
    // neither is expected, whatever the case says.
    EXPECT_EQ(tree->walk_mask_vectors > 0, wide && c.masks);
    EXPECT_EQ(tree->walk_lines > 0, wide && c.lines);

    bool pruned_some_kept_some = false;
    // The last two budgets are the top of the accepted range, where a walk that adds scores in
    // bytes comes closest to overflowing.
    for (int budget : {0, 1, 2, 3, 5, 8, 13, 254, 255}) {
      std::vector<int32_t> expected(1 + 2 * static_cast<size_t>(leaves), -7);
      std::vector<int> score(static_cast<size_t>(n));
      std::vector<bool> kept(static_cast<size_t>(n));
      int listed = 0;
      // The plain reading that the walks are measured against. Parents stand before their children
      // in the list, so one pass forward finds each parent's score and verdict already settled.
      for (int i = 0; i < n; ++i) {
        const int p = c.parents[static_cast<size_t>(i)];
        const int from = p >= 0 ? score[static_cast<size_t>(p)] : 0;
        score[static_cast<size_t>(i)] = from + node_cost[static_cast<size_t>(i)];
        // The path counts and not just the node: a node under a pruned parent is out, whatever it
        // costs itself.
        kept[static_cast<size_t>(i)] = (p < 0 || kept[static_cast<size_t>(p)]) && score[static_cast<size_t>(i)] <= budget;
        if (kept[static_cast<size_t>(i)] && !inner[static_cast<size_t>(i)]) {
          expected[1 + 2 * static_cast<size_t>(listed)] = id[static_cast<size_t>(i)];
          expected[2 + 2 * static_cast<size_t>(listed)] = score[static_cast<size_t>(i)];
          ++listed;
        }
      }
      expected[0] = listed;
      // Without at least one budget that lists part of the leaves, a walk that listed all or
      // nothing could pass for this tree.
      if (listed > 0 && listed < leaves) pruned_some_kept_some = true;
      std::vector<int32_t> by_costs(expected.size(), -7), by_masks(expected.size(), -7);
      EXPECT_EQ(group_tree_walk(tree, costs.data(), budget, by_costs.data()), listed) << "budget " << budget;
      EXPECT_EQ(by_costs, expected) << "budget " << budget;
      const int m = group_tree_walk_planes(tree, planes.data(), H, W, budget, by_masks.data());
      // The listing in any order holds the same leaves with the same scores.
      std::vector<int32_t> any_order(expected.size(), -7);
      const int a = group_tree_walk_planes_any_order(tree, planes.data(), H, W, budget, any_order.data());
      if (tree->walk_mask_vectors == 0) {
        EXPECT_EQ(m, TREE_WALK_NO_MASKS) << "budget " << budget;
        EXPECT_EQ(a, TREE_WALK_NO_MASKS) << "budget " << budget;
        continue;
      }
      EXPECT_EQ(m, listed) << "budget " << budget;
      EXPECT_EQ(by_masks, expected) << "budget " << budget;
      // This has to stop the test on failure, since the comparison below reads as many pairs as
      // were expected.
      ASSERT_EQ(a, listed) << "budget " << budget;
      EXPECT_EQ(any_order[0], listed) << "budget " << budget;
      // Sorting the pairs of leaf and score removes the order from the comparison but still
      // notices a leaf that is lost, doubled or scored wrongly.
      auto pairs = [listed](const std::vector<int32_t> &r) {
        std::vector<std::pair<int32_t, int32_t>> p;
        for (int k = 0; k < listed; ++k) p.emplace_back(r[1 + 2 * static_cast<size_t>(k)], r[2 + 2 * static_cast<size_t>(k)]);
        std::sort(p.begin(), p.end());
        return p;
      };
      EXPECT_EQ(pairs(any_order), pairs(expected)) << "budget " << budget;
    }
    EXPECT_TRUE(pruned_some_kept_some) << "some budget prunes part of the tree and keeps the rest";
    ocrdata_free(set);
  }
}

// Rewrites the session's own table and returns it, so every call starts from nothing allowed. That
// also removes the codes ocrdata_prepare added during the call before.
uint8_t *allow(EngineSession *s, std::initializer_list<int> codes) {
  std::memset(s->allowed_table, 0, sizeof s->allowed_table);
  for (int c : codes) s->allowed_table[c] = 1;
  return s->allowed_table;
}

// Checks which nodes the preparation leaves enabled for different sets of allowed characters. A
// leaf is enabled if its text is allowed, and an inner node if a leaf under it is, as a walk could
// not reach the leaf otherwise.
TEST_F(OcrDataTest, PreparationEnablesAllowedShapesAndTheirAncestors) {
  Container c = worked_example();
  ocrpack::Section accents;  // a group the preparation leaves alone
  accents.group_flags = 0x04;
  accents.shapes = {drawn_shape("'", 8, 9, 5)};
  c.sections.push_back(accents);
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  std::vector<int32_t> zero(2 * 720, 0);
  using Hits = std::vector<std::pair<int, int>>;
  // Locks the set just long enough to copy the flags out. The copy is needed because pointers into
  // a set are used only while it is locked.
  auto enabled = [set]() {
    ocrdata_lock(set);
    const GroupTree *t = group_tree(ocrdata_group(set, 0)->data);
    std::vector<int> e(t->enable, t->enable + t->node_count);
    ocrdata_unlock(set);
    return e;
  };
  auto accent_enabled = [set]() {
    ocrdata_lock(set);
    const GroupTree *t = group_tree(ocrdata_group(set, 1)->data);
    std::vector<int> e(t->enable, t->enable + t->node_count);
    ocrdata_unlock(set);
    return e;
  };

  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {})), 0);
  // The root stays enabled without any leaf, so the tree can still be walked and simply lists
  // nothing.
  EXPECT_EQ(enabled(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1})) << "nothing allowed: only the root";
  EXPECT_EQ(accent_enabled(), (std::vector<int>{1, 1})) << "the accent group is not prepared";
  ocrdata_lock(set);
  EXPECT_EQ(walk(set, zero, 2), Hits{});
  ocrdata_unlock(set);

  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {'c'})), 0);
  // "c" is leaf 2, which needs node 5 and the root 6; node 4 has no allowed leaf and is switched
  // off.
  EXPECT_EQ(enabled(), (std::vector<int>{0, 0, 1, 0, 0, 1, 1}));
  ocrdata_lock(set);
  EXPECT_EQ(walk(set, zero, 2), (Hits{{2, 0}}));
  ocrdata_unlock(set);

  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {0x00F2})), 0);  // ò allows its base letter o
  // Both shapes of "o" come on, the upright and the italic one, with node 4 above them. The next
  // case reaches the same nodes by way of the digit.
  EXPECT_EQ(enabled(), (std::vector<int>{1, 1, 0, 0, 1, 0, 1}));
  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {'0'})), 0);  // the digit 0 stands for o
  EXPECT_EQ(enabled(), (std::vector<int>{1, 1, 0, 0, 1, 0, 1}));
  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {'I'})), 0);
  EXPECT_EQ(session_->allowed_table[1], 1) << "the variant codes are allowed in the session's table";
  EXPECT_EQ(set->locks, 0) << "the preparation leaves the set parked";

  // A shape with a code the tables do not cover makes the preparation fail.
  ocrdata_lock(set);
  // Sixty words are twice the height of 30, room for the rows and a second plane.
  const uint32_t rows[60] = {};
  const uint16_t bad[] = {2000, 0};
  ASSERT_GE(group_shape_add(ocrdata_group(set, 0)->data, rows, 30, bad, 1), 0);
  ocrdata_unlock(set);
  ErrorLog::clear();
  EXPECT_EQ(ocrdata_prepare(set, allow(session_, {'c'})), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, 96));
  // The failing path must undo its lock as well, otherwise the set would stay locked for good.
  EXPECT_EQ(set->locks, 0);
  ocrdata_free(set);
}

TEST_F(OcrDataTest, TreesAreOrderedOnceBeforeTheirFirstWalk) {
  // Neither loading nor the preparation makes a walk order: group_tree makes it before the first
  // walk after the enabled nodes changed (or, for the accent group, which is not prepared, after
  // loading), so a group no page walks is never ordered. An order once made is kept while the
  // enabled nodes stay.
  Container c = worked_example();
  ocrpack::Section accents;
  accents.group_flags = 0x04;
  accents.shapes = {drawn_shape("'", 8, 9, 5)};
  c.sections.push_back(accents);
  OcrData *set = ocrtest::load(c);
  ASSERT_NE(set, nullptr);
  ocrdata_lock(set);
  GroupData *letters = ocrdata_group(set, 0)->data, *marks = ocrdata_group(set, 1)->data;
  // The field is read directly, as group_tree would make the order and -1 could never be seen.
  EXPECT_EQ(letters->tree->walk_count, -1);
  EXPECT_EQ(marks->tree->walk_count, -1);
  ocrdata_unlock(set);

  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {'c'})), 0);
  ocrdata_lock(set);
  // Group pointers are fetched again after each lock, since the set was parked in between and its
  // blocks need not be where they were.
  letters = ocrdata_group(set, 0)->data;
  marks = ocrdata_group(set, 1)->data;
  EXPECT_EQ(letters->tree->walk_count, -1) << "the preparation leaves the order to the first walk";
  EXPECT_EQ(marks->tree->walk_count, -1) << "the accent group waits for its first walk";
  EXPECT_EQ(group_tree(letters)->walk_count, 2) << "the enabled nodes 5 and 2";
  // The address of the order serves as its identity: if it were made anew, the pointer would be
  // likely to differ. After the set has been parked it is only compared and never followed.
  const WalkNode *made = letters->tree->walk;
  EXPECT_EQ(group_tree(letters)->walk, made) << "an order once made is kept";
  EXPECT_EQ(group_tree(marks)->walk_count, 1);
  const WalkNode *marks_made = marks->tree->walk;
  EXPECT_EQ(group_tree(marks)->walk, marks_made) << "made once";
  ocrdata_unlock(set);

  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {'c'})), 0);
  ocrdata_lock(set);
  letters = ocrdata_group(set, 0)->data;
  EXPECT_EQ(group_tree(letters)->walk, made) << "the same enabled nodes keep the order";
  EXPECT_EQ(group_tree(letters)->walk_count, 2);
  ocrdata_unlock(set);

  // Other enabled nodes: the next walk follows them, not the order made for the last ones.
  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {'o'})), 0);
  ocrdata_lock(set);
  letters = ocrdata_group(set, 0)->data;
  // Allowing "o" in place of "c" swaps the branch, and the count goes from 2 to 3. A stale order
  // would still show 2 and walk nodes that are now disabled.
  EXPECT_EQ(group_tree(letters)->walk_count, 3) << "the enabled nodes 4, 0 and 1";
  ocrdata_unlock(set);
  ocrdata_free(set);
}

TEST_F(OcrDataTest, EmptyTextsAreAlwaysAllowed) {
  OcrData *set = ocrtest::load(one_section({drawn_shape("", 16, 10, 1), drawn_shape("q", 16, 10, 2)}));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(ocrdata_prepare(set, allow(session_, {})), 0);
  ocrdata_lock(set);
  const GroupTree *t = group_tree(ocrdata_group(set, 0)->data);
  // The leaf with the empty text and the root are on, while the leaf for q is off. Nothing was
  // allowed, so the empty text cannot owe this to a table entry.
  EXPECT_EQ(std::vector<int>(t->enable, t->enable + 3), (std::vector<int>{1, 0, 1}));
  ocrdata_free(set);
}

TEST_F(OcrDataTest, ShapesAddedLaterGrowTheTable) {
  OcrData *set = ocrtest::load(one_section({drawn_shape("a", 16, 10, 1)}));
  ASSERT_NE(set, nullptr);
  ocrdata_lock(set);
  GroupData *d = ocrdata_group(set, 0)->data;
  std::vector<uint32_t> rows(20);
  // A loaded group has no spare room, so the table must already grow for the first of these 299
  // shapes. The first row carries the index, which makes each shape recognizable later.
  for (int i = 1; i < 300; ++i) {
    rows[0] = static_cast<uint32_t>(i);
    // The texts repeat a, b and c. The loaded shape already brought in a, so 300 shapes end up
    // sharing three strings.
    const uint16_t codes[] = {static_cast<uint16_t>('a' + i % 3), 0};
    ASSERT_EQ(group_shape_add(d, rows.data(), 10, codes, 2), i);
  }
  EXPECT_EQ(group_shape_count(d), 300);
  EXPECT_EQ(group_string_count(d), 3);
  int seen = 0;
  // Follows the chain from first_shape and not the index, which checks the links across every
  // growth of the table. Shape 0 was loaded from the container and has no marked row, so only the
  // later ones are compared.
  for (int i = d->first_shape; i != -1; i = group_shape(d, i)->next) {
    EXPECT_EQ(i, seen);
    if (i > 0) {
      EXPECT_EQ(shape_rows(group_shape(d, i))[0], static_cast<uint32_t>(i));
    }
    ++seen;
  }
  EXPECT_EQ(seen, 300) << "shapes are linked in the order they were added";

  ErrorLog::clear();
  // The refused calls differ from a good one in a single point each: 11 rows in a group of height
  // 10, four codes in one text, or no group at all.
  const uint16_t codes[] = {97, 0}, four[] = {97, 98, 99, 100, 0};
  EXPECT_EQ(group_shape_add(d, rows.data(), 11, codes, 0), -1) << "another height";
  EXPECT_EQ(group_shape_add(d, rows.data(), 10, four, 0), -1) << "four codes";
  EXPECT_EQ(group_shape_add(nullptr, rows.data(), 10, codes, 0), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, 52));
  ocrdata_free(set);
}

// A file layer that hands out the bytes in pieces of at most seven bytes.
std::vector<uint8_t> g_file;
// The three functions below have no argument for a state of their own, so the file and the read
// position are kept at file scope. Only one file can be read at a time.
size_t g_position = 0;
int piece_open(int kind, int, const char *) {
  g_position = 0;
  // Only kind 5 is answered with a handle, here 1. Opening also goes back to the start, so the
  // same bytes can be loaded again.
  return kind == 5 ? 1 : 0;
}
int piece_close(int) { return 0; }
long piece_read(int, void *buffer, long count) {
  // Takes the least of what is asked for, seven bytes and what is left. At the end of the file the
  // result is 0, which is how the reader learns that no more will come.
  const long n = std::min<long>({count, 7, static_cast<long>(g_file.size() - g_position)});
  std::memcpy(buffer, g_file.data() + g_position, n);
  g_position += n;
  return n;
}

TEST_F(OcrDataTest, ReadsLargeResourcesInSmallPieces) {
  std::vector<Shape> shapes;
  for (int i = 0; i < 1500; ++i) shapes.push_back(ocrtest::random_shape(i % 2 ? "x" : "y", 24, 30, static_cast<unsigned>(i)));
  g_file = ocrtest::packed(one_section(shapes));
  ASSERT_GT(g_file.size(), 100000u) << "more than three buffers";
  // The name does not matter here, as piece_open ignores it. A reader that took a short answer for
  // the end of the file would fail on the very first piece.
  OcrData *set = ocrdata_load("ANY", piece_open, piece_close, piece_read);
  ASSERT_NE(set, nullptr);
  ocrdata_lock(set);
  GroupData *d = ocrdata_group(set, 0)->data;
  ASSERT_EQ(group_shape_count(d), 1500);
  for (int i = 0; i < 1500; ++i) {
    ShapeEntry *e = group_shape(d, i);
    ASSERT_EQ(std::vector<uint32_t>(shape_rows(e), shape_rows(e) + 30), shapes[i].rows) << i;
  }
  ocrdata_free(set);
  // The bytes live at file scope and would otherwise stay for the rest of the run.
  g_file.clear();
}

TEST_F(OcrDataTest, MissingResourceOrServices) {
  EXPECT_EQ(ocrdata_load("NO-SUCH-SCRIPT", host_open, host_close, host_read), nullptr);
  EXPECT_TRUE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, 33));
  ErrorLog::clear();
  // A service that is not given must be noticed before it is called, and it is reported with the
  // same code 33 as a name that cannot be opened. The log is emptied in between, so the second
  // report is really the second call's own.
  EXPECT_EQ(ocrdata_load("LATIN", nullptr, host_close, host_read), nullptr);
  EXPECT_TRUE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, 33));
  EXPECT_EQ(ocr_data_open(nullptr, "LATIN"), 0);
}

}  // namespace
