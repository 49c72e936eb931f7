// The recognition data made at build time, read back by the engine: every resource loads from the
// library's resources with the planned groups, trailer and geometry; every record decodes to the
// builder's bitmap with its text, class byte and second plane; every tree is well formed and keeps
// each shape reachable from its own image; the classifier reads held-out fonts and drawn
// magnetic-ink characters above the floors; clustered trees answer as flat ones while comparing
// far fewer shapes. Also the builder's labels and its tree builder on small cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/bit_planes.h"
#include "engine/recognition/char_geometry.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/group_scoring.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/text_notation.h"
#include "tools/ocrdata/assemble.h"
#include "tools/ocrdata/collect.h"
#include "tools/ocrdata/evaluate.h"
#include "tools/ocrdata/labels.h"
#include "tools/ocrdata/micr.h"
#include "tools/ocrdata/plan.h"
#include "tools/ocrdata/scan_print.h"
#include "tools/ocrpack/ocrpack.h"
#include "tools/ocrpack/ref_tree.h"

using namespace ocrdata;

namespace {

const std::string kDataDir = std::string(QUILLORA_BINARY_DIR) + "/tools/ocrdata/data/";
const std::string kFonts = std::string(QUILLORA_SOURCE_DIR) + "/tools/ocrdata/fonts.tsv";

int quiet(int, int, int) { return 0; }

std::vector<uint8_t> read_bytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

struct Record {
  int section = 0, height = 0, width = 0, class_byte = 0;
  std::string text;
  std::vector<uint32_t> rows;
};

std::vector<Record> read_shapes(const std::string &path) {
  std::vector<Record> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    Record r;
    s >> r.section >> r.height >> r.width >> r.class_byte >> r.text;
    std::string hex;
    while (s >> hex) r.rows.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    out.push_back(r);
  }
  return out;
}

// A resource loaded through the engine's file layer from the library's compiled-in resources.
OcrData *load_resource(const char *name) {
  OcrData *set = ocrdata_load(name, host_open, host_close, host_read);
  if (set != nullptr && ocrdata_lock(set) != 0) {
    ocrdata_free(set);
    return nullptr;
  }
  return set;
}

class GeneratedData : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { engine_set_error_handler(quiet); }
  void TearDown() override {
    allowed_release();
    engine_set_error_handler(nullptr);
  }
};

// ---- Loading, layout and round trip ----------------------------------------------------------

TEST_P(GeneratedData, LoadsFromTheLibraryAsPlannedAndDecodesToTheBuildersBitmaps) {
  const int resource = GetParam();
  const char *name = resource_name(resource);
  const EngineResource *embedded = resource_find("OCR", name);
  ASSERT_NE(embedded, nullptr) << name;
  const auto file = read_bytes(kDataDir + name + ".ocr");
  ASSERT_EQ(std::vector<uint8_t>(embedded->data, embedded->data + embedded->size), file) << "the library carries the file";
  EXPECT_LE(file.size(), resource >= RES_E13B ? 256u * 1024 : 4u * 1024 * 1024) << "size budget";

  OcrData *set = load_resource(name);
  ASSERT_NE(set, nullptr);
  const ResourcePlan plan = resource_plan(resource);
  const auto records = read_shapes(kDataDir + name + ".shapes");
  ASSERT_FALSE(records.empty());

  // Groups: in plan order, each one that has records, with its section's flags.
  std::vector<GroupDef> expected;
  for (const GroupDef &g : plan.groups)
    if (std::any_of(records.begin(), records.end(), [&](const Record &r) { return r.height == g.H && r.width == g.W; }))
      expected.push_back(g);
  int count = 0;
  ASSERT_EQ(ocrdata_geom_count(set, &count), 0);
  EXPECT_EQ(count, resource >= RES_E13B ? 1 : 7);
  EXPECT_EQ(set->version, resource >= RES_E13B ? 1 : 0);
  ASSERT_LE(ocrdata_group_count(set), static_cast<int>(expected.size()));

  size_t next = 0;
  for (int g = 0; g < ocrdata_group_count(set); ++g) {
    ShapeGroup *group = ocrdata_group(set, g);
    GroupData *data = group->data;
    const int n = group_shape_count(data);
    for (int i = 0; i < n; ++i, ++next) {
      ASSERT_LT(next, records.size());
      const Record &r = records[next];
      ASSERT_EQ(group->height, r.height);
      ASSERT_EQ(group->width, r.width);
      ShapeEntry *e = group_shape(data, i);
      const uint32_t *rows = shape_rows(e);
      ASSERT_TRUE(std::equal(r.rows.begin(), r.rows.end(), rows)) << name << " record " << next;
      std::vector<uint32_t> plane(r.height);
      plane_second(r.rows.data(), r.height, r.width, plane.data());
      ASSERT_TRUE(std::equal(plane.begin(), plane.end(), shape_plane(e, r.height))) << name << " record " << next;
      uint16_t codes[4];
      ASSERT_GT(notation_parse(r.text.c_str(), static_cast<int>(r.text.size()), codes, 4), 0);
      ASSERT_EQ(std::vector<uint16_t>(e->codes, e->codes + wstr_len(e->codes)),
                std::vector<uint16_t>(codes, codes + wstr_len(codes)));
      ASSERT_EQ(e->class_byte, r.class_byte);
      ASSERT_TRUE(r.class_byte >= 1 && r.class_byte <= 3);
    }
    const bool found = std::any_of(expected.begin(), expected.end(), [&](const GroupDef &d) {
      return d.H == group->height && d.W == group->width && (group->flags & ~3) == d.kind;
    });
    EXPECT_TRUE(found) << group->height << "x" << group->width << " flags " << group->flags;
    EXPECT_EQ(group->flags & 3, 0);
  }
  EXPECT_EQ(next, records.size());
  std::vector<uint8_t> allowed = allowed_table(resource);
  EXPECT_EQ(ocrdata_prepare(set, allowed.data()), 0);
  ocrdata_free(set);
}

// ---- Trees -----------------------------------------------------------------------------------

TEST_P(GeneratedData, TreesAreWellFormedAndEveryShapeReachesItsLeafAtNoCost) {
  const int resource = GetParam();
  OcrData *set = load_resource(resource_name(resource));
  ASSERT_NE(set, nullptr);
  std::vector<uint8_t> allowed(CODE_TABLE_SIZE, 1);
  ASSERT_EQ(ocrdata_prepare(set, allowed.data()), 0);  // every node enabled
  ASSERT_EQ(ocrdata_lock(set), 0);
  for (int g = 0; g < ocrdata_group_count(set); ++g) {
    ShapeGroup *group = ocrdata_group(set, g);
    GroupTree *tree = group_tree(group->data);
    ASSERT_NE(tree, nullptr);
    const int k = group_shape_count(group->data), n = tree->node_count, H = group->height, W = group->width;
    ASSERT_EQ(tree->positions, H * W);
    for (int v = 0; v < n; ++v) {
      const TreeNode &node = tree->nodes[v];
      EXPECT_EQ(node.first_child == -1, v < k) << "leaves are the shapes";
      if (v < n - 1) {
        EXPECT_GT(node.parent, v) << "parents follow their children";
      }
      // Every program ends inside the block and names positions of the group.
      int base = 0;
      uint32_t at = node.offset;
      for (;; ++at) {
        ASSERT_LT(at, static_cast<uint32_t>(tree->program_length));
        const uint8_t b = tree->program[at];
        if (b == 255) break;
        if (b == 254) base += 254;
        else ASSERT_LT(base + b, 2 * H * W);
      }
    }
    EXPECT_EQ(tree->nodes[n - 1].parent, -1);
    // A zero-cost walk lists every leaf once.
    std::vector<int32_t> zero(2 * H * W, 0), walk(1 + 2 * tree->leaf_count);
    ASSERT_EQ(group_tree_walk(tree, zero.data(), 2, walk.data()), k);
    std::vector<int> seen(k, 0);
    for (int i = 0; i < k; ++i) ++seen[walk[1 + 2 * i]];
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int c) { return c == 1; }));
    // Each shape's own cost vector lists it at cost 0 (every 7th shape: the check is the same).
    for (int i = 0; i < k; i += 7) {
      std::vector<uint32_t> planes(4 * H, 0);
      std::copy(shape_rows(group_shape(group->data, i)), shape_rows(group_shape(group->data, i)) + H, planes.begin());
      plane_solid_3x3(planes.data(), H, W, planes.data() + 2 * H);
      plane_solid_pairs(planes.data(), H, W, planes.data() + 3 * H);
      std::vector<int32_t> costs(2 * H * W);
      group_costs(planes.data(), H, W, costs.data());
      const int listed = group_tree_walk(tree, costs.data(), 2, walk.data());
      bool own = false;
      for (int j = 0; j < listed; ++j) own = own || (walk[1 + 2 * j] == i && walk[2 + 2 * j] == 0);
      ASSERT_TRUE(own) << resource_name(resource) << " group " << H << "x" << W << " shape " << i;
    }
  }
  ocrdata_free(set);
}

INSTANTIATE_TEST_SUITE_P(Resources, GeneratedData, ::testing::Values(RES_LATIN, RES_GREEK, RES_CYRILLIC, RES_E13B, RES_CMC7),
                         [](const auto &info) { return std::string(resource_name(info.param)); });

// ---- Accuracy on held-out fonts --------------------------------------------------------------

// What counts as the right reading of a held-out render: look-alikes the post-processor settles from
// the words around (the bars with the digit one, 0 O o and the degree sign, - and _), size twins,
// Cyrillic cursive variants; anything else must be the letter itself.
TEST(Measure, ReadingsThatCountForTheTruth) {
  const struct {
    uint16_t reading, truth;
    bool right;
  } cases[] = {
      {'l', 'I', true},  {1, 'l', true},    {'1', 1, true},    {'1', 'l', true},   {305, 'I', true},
      {'0', 'O', true},  {176, 'o', true},  {'_', '-', true},  {',', '\'', true},  {'.', '\'', true},
      {6, 1080, true},   {'C', 'c', true},  {'7', '1', false}, {'i', 'l', false},  {237, 'i', false},
      {'\'', '|', false}, {233, 'e', false}, {'e', 233, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(reads_as(c.reading, c.truth), c.right) << code_text(c.reading) << " for " << code_text(c.truth);
}

struct Floor {
  int resource;
  double top1, top3, letters;  // letters: plain letters and digits at 10 and 12 points
  double accented;             // accented letters taken apart, read as the exact letter
};

class HeldOut : public ::testing::TestWithParam<Floor> {
 protected:
  void SetUp() override { engine_set_error_handler(quiet); }
  void TearDown() override {
    allowed_release();
    engine_set_error_handler(nullptr);
  }
};

TEST_P(HeldOut, ClassifierReadsFacesTheBuilderDidNotUse) {
  const Floor floor = GetParam();
  std::vector<FaceInfo> faces;
  std::string error;
  ASSERT_TRUE(load_manifest(kFonts, faces, &error)) << error;
  OcrData *set = load_resource(resource_name(floor.resource));
  ASSERT_NE(set, nullptr);
  std::vector<uint8_t> allowed = allowed_table(floor.resource);
  ASSERT_TRUE(prepare_for(set, allowed));
  // Every 7th image of the measuring set (a step prime to the ten images of a glyph): the report of make_ocrdata gives the whole set.
  const auto images = held_out_images(floor.resource, faces, kHeldOutReportSizes, 7);
  ASSERT_GT(images.size(), 1000u);
  const Accuracy a = measure(set, images);
  std::printf("%s: %s\n", resource_name(floor.resource), a.summary().c_str());
  EXPECT_GE(a.share(a.top1, a.total), floor.top1) << a.summary() << "\nworst: " << a.worst(20);
  EXPECT_GE(a.share(a.top3, a.total), floor.top3) << a.summary();
  EXPECT_GE(a.share(a.letters_10_12_right, a.letters_10_12), floor.letters) << a.summary();
  ASSERT_GT(a.accented, 100);
  EXPECT_GE(a.share(a.accented_right, a.accented), floor.accented) << a.summary();
  // ΰ, whose mark no composition makes, is read from its whole shapes.
  if (floor.resource == RES_GREEK) {
    constexpr uint16_t kUpsilonDialytikaTonos = 944;
    const auto upsilon = a.per_truth.find(kUpsilonDialytikaTonos);
    ASSERT_NE(upsilon, a.per_truth.end());
    EXPECT_GE(a.share(upsilon->second.second, upsilon->second.first), 75.0)
        << upsilon->second.second << " of " << upsilon->second.first;
  }
  ocrdata_free(set);
}

INSTANTIATE_TEST_SUITE_P(Scripts, HeldOut,
                         ::testing::Values(Floor{RES_LATIN, 89.0, 95.5, 97.0, 92.0}, Floor{RES_GREEK, 94.0, 98.0, 95.5, 90.0},
                                           Floor{RES_CYRILLIC, 94.0, 99.0, 97.0, 90.0}),
                         [](const auto &info) { return std::string(resource_name(info.param.resource)); });

// ---- Geometry records -------------------------------------------------------------------------

TEST(Geometry, EveryCodeHasExtentsAndUprightPrintPassesTheAspectCheck) {
  engine_set_error_handler(quiet);
  std::vector<FaceInfo> faces;
  ASSERT_TRUE(load_manifest(kFonts, faces, nullptr));
  for (int resource : {RES_LATIN, RES_GREEK, RES_CYRILLIC}) {
    OcrData *set = load_resource(resource_name(resource));
    ASSERT_NE(set, nullptr);
    for (int r = 0; r < 7; ++r) {
      const CharGeometry *g = ocrdata_geom_record(set, r);
      ASSERT_NE(g, nullptr);
      for (const SourceGlyph &glyph : repertoire(resource))
        for (uint16_t c : glyph.codes) {
          if (unicode_of(c) != 0) {
            EXPECT_NE(g->width[c], 0) << resource_name(resource) << " record " << r << " code " << c;
          }
        }
      // "a" stands lower than "A": its top is nearer the baseline.
      EXPECT_LT(g->e1['a'], g->e1['A']) << "record " << r;
      EXPECT_GT(g->e1['A'], 0);
      EXPECT_GT(g->e2['p'], 0) << "a descender reaches below the baseline";
    }
    // Upright held-out print: the measured ratio of width to height fits the code's geometry.
    std::vector<TestImage> upright;
    for (const TestImage &t : held_out_images(resource, faces, {42, 50}, 3))
      if (!t.italic) upright.push_back(t);
    long passed = 0, total = 0;
    for (const TestImage &t : upright) {
      uint16_t codes[2] = {t.truth, 0};
      int penalty = 0;
      ASSERT_EQ(geom_aspect_check(set, codes, 300, 0, t.image.h, t.image.w, &penalty), 0);
      ++total;
      passed += penalty == 0;
    }
    ASSERT_GT(total, 100);
    std::printf("%s: aspect check passes %ld of %ld upright held-out images\n", resource_name(resource), passed, total);
    EXPECT_GE(100.0 * passed / total, 98.0) << resource_name(resource) << ": " << passed << " of " << total;
    ocrdata_free(set);
  }
  engine_set_error_handler(nullptr);
}

namespace {

// The post-processor's position classes of a record: the tops and bottoms on a frame of 16 units
// between the record's largest top and largest bottom, 0 at the frame's top and its bottom.
struct Classes {
  int top = 0, bottom = 0;
};

Classes record_classes(const CharGeometry *g, uint16_t code) {
  int b = 0, h = 0;
  for (int j = 0; j < OCR_TABLE_BYTES; ++j) {
    b = std::max<int>(b, g->e1[j]);
    h = std::max<int>(h, g->e2[j]);
  }
  const int s = b + h;
  return Classes{((b - g->e1[code]) * 16 + s / 2) / s, ((h - g->e2[code]) * 16 + s / 2) / s};
}

}  // namespace

TEST(Geometry, EveryRecordIsOnTheDecisionDataFrame) {
  engine_set_error_handler(quiet);
  // The decision data's frame: capitals and figures at the top class 3, letters and the full stop
  // on the baseline class 4, the comma below it and the descenders lower still. The tops of the
  // other letters stay as the faces draw them, so they may lie a class off the decision data's.
  struct Case {
    uint16_t code;
    int top_low, top_high, bottom;  // bottom -1: checked apart
  };
  const Case cases[] = {{'H', 3, 3, 4},  {'A', 3, 3, 4},  {'E', 3, 3, 4},  {'0', 3, 3, 4},
                        {'h', 2, 3, 4},  {'l', 2, 3, 4},  {'d', 2, 3, 4},  {'t', 3, 4, 4},
                        {'x', 5, 6, 4},  {'a', 5, 6, 4},  {'e', 5, 6, 4},  {'n', 5, 6, 4},
                        {'.', 10, 11, 4}, {',', 10, 11, -1}, {'p', 5, 6, -1}, {'q', 5, 6, -1}};
  for (int resource : {RES_LATIN, RES_GREEK, RES_CYRILLIC}) {
    OcrData *set = load_resource(resource_name(resource));
    ASSERT_NE(set, nullptr);
    for (int r = 0; r < 7; ++r) {
      const CharGeometry *g = ocrdata_geom_record(set, r);
      ASSERT_NE(g, nullptr);
      // Entry 0 carries the frame: no width, and the largest top and bottom of the record.
      EXPECT_EQ(g->width[0], 0);
      EXPECT_EQ(*std::max_element(g->e1, g->e1 + OCR_TABLE_BYTES), g->e1[0]) << "record " << r;
      EXPECT_EQ(*std::max_element(g->e2, g->e2 + OCR_TABLE_BYTES), g->e2[0]) << "record " << r;
      for (const Case &c : cases) {
        const Classes k = record_classes(g, c.code);
        const std::string what =
            std::string(resource_name(resource)) + " record " + std::to_string(r) + " '" + char(c.code) + "'";
        EXPECT_GE(k.top, c.top_low) << what;
        EXPECT_LE(k.top, c.top_high) << what;
        if (c.bottom >= 0) {
          EXPECT_EQ(k.bottom, c.bottom) << what;
        }
      }
      const int comma = record_classes(g, ',').bottom;
      EXPECT_LT(comma, 4) << "record " << r << ": the comma descends";
      EXPECT_LT(record_classes(g, 'p').bottom, comma) << "record " << r;
      EXPECT_LT(record_classes(g, 'q').bottom, comma) << "record " << r;
    }
    ocrdata_free(set);
  }
  engine_set_error_handler(nullptr);
}

// ---- Clustered against flat trees ------------------------------------------------------------

TEST(ClusteredTrees, AnswerAsFlatTreesWhileComparingFewerShapes) {
  engine_set_error_handler(quiet);
  std::vector<FaceInfo> faces;
  ASSERT_TRUE(load_manifest(kFonts, faces, nullptr));
  // The same shapes packed with flat trees.
  const auto records = read_shapes(kDataDir + "LATIN.shapes");
  const auto blob = read_bytes(kDataDir + "LATIN.ocr");
  ocrpack::Container c;
  int section = -1;
  for (const Record &r : records) {
    if (r.section != section) {
      c.sections.emplace_back();
      section = r.section;
    }
    ocrpack::Shape s;
    s.text = r.text;
    s.width = r.width;
    s.height = r.height;
    s.rows = r.rows;
    s.class_byte = static_cast<uint8_t>(r.class_byte);
    c.sections.back().shapes.push_back(s);
  }
  // LATIN writes every section of its plan, so the sections take the plan's flags in order.
  const ResourcePlan plan = resource_plan(RES_LATIN);
  ASSERT_EQ(c.sections.size(), plan.section_flags.size());
  for (size_t i = 0; i < c.sections.size(); ++i) c.sections[i].group_flags = plan.section_flags[i];
  OcrData *tree_set = load_blob(blob);
  ASSERT_NE(tree_set, nullptr);
  c.tables = 27;
  c.trailer.assign(blob.end() - 27 * 1280, blob.end());
  std::vector<uint8_t> flat_blob;
  ASSERT_TRUE(ocrpack::pack(c, flat_blob));
  OcrData *flat_set = load_blob(flat_blob);
  ASSERT_NE(flat_set, nullptr);

  // About 3,000 images: every 25th of the held-out sizes (a step prime to the eight images of a glyph).
  auto images = held_out_images(RES_LATIN, faces, kHeldOutSizes, 25);
  ASSERT_GT(images.size(), 2500u);
  std::vector<uint8_t> allowed_tree = allowed_table(RES_LATIN), allowed_flat = allowed_table(RES_LATIN);
  ASSERT_TRUE(prepare_for(flat_set, allowed_flat));
  const Accuracy flat = measure(flat_set, images);
  long flat_compared = 0;
  for (const TestImage &t : images) flat_compared += compared_shapes(flat_set, t.image);
  ASSERT_TRUE(prepare_for(tree_set, allowed_tree));
  const Accuracy tree = measure(tree_set, images);
  long tree_compared = 0;
  for (const TestImage &t : images) tree_compared += compared_shapes(tree_set, t.image);
  // The walk's work as the report counts it lists what the engine's walk lists, and opens far
  // fewer families than it costs nodes.
  WalkWork work;
  for (const TestImage &t : images) work += walk_work(tree_set, t.image);
  EXPECT_EQ(work.listed, tree_compared);
  EXPECT_LT(2 * work.families, work.costed);
  const Agreement agree = agreement(flat, tree);
  std::printf("LATIN: same first reading %.2f %% of %zu images (%.2f %% tied at the best score), top-1 %.2f %% flat "
              "and %.2f %% clustered, %.1f times fewer shapes\n",
              agree.same, images.size(), agree.tied, flat.share(flat.top1, flat.total), tree.share(tree.top1, tree.total),
              tree_compared > 0 ? double(flat_compared) / tree_compared : 0.0);
  EXPECT_GE(agree.same, 98.0) << "same first reading";
  EXPECT_GE(agree.tied, 98.5) << "first reading among the flat tree's best";
  EXPECT_GE(tree.share(tree.top1, tree.total), flat.share(flat.top1, flat.total) - 0.3);
  EXPECT_GE(flat_compared, 5 * tree_compared) << flat_compared << " against " << tree_compared;
  ocrdata_free(flat_set);
  ocrdata_free(tree_set);
  allowed_release();
  engine_set_error_handler(nullptr);
}

// ---- Magnetic-ink characters ---------------------------------------------------------------

TEST(MagneticInk, DrawnCharactersAtOtherResolutionsReadBack) {
  engine_set_error_handler(quiet);
  struct Case {
    int resource, flags, budget;
    const char *codes;
    double floor;
  };
  GlyphSource cmc7;
  ASSERT_TRUE(cmc7.open(std::string(QUILLORA_SOURCE_DIR) + "/tools/ocrdata/fonts/CMC7.ttf"));
  for (const Case &c : {Case{RES_E13B, 0x89, 2, "0123456789ABCD", 99.5}, Case{RES_CMC7, 0x41, 4, "0123456789[]{|}", 99.0}}) {
    OcrData *set = load_resource(resource_name(c.resource));
    ASSERT_NE(set, nullptr);
    std::vector<uint8_t> allowed = allowed_table(c.resource);
    ASSERT_TRUE(prepare_for(set, allowed));
    long total = 0, right = 0;
    for (const char *p = c.codes; *p != 0; ++p)
      for (int dpi : {210, 255, 320, 370})
        for (int threshold : {26, 32, 38}) {
          BitImage im;
          if (c.resource == RES_E13B) {
            im = draw_e13b(*p, dpi, 1.0, threshold);
          } else {
            im = close_row_gaps(draw_cmc7(cmc7, *p, dpi, 1.0, threshold * 4, 32), 5);
          }
          ASSERT_FALSE(im.empty());
          ClassifyOptions opt;
          opt.flags = c.flags;
          opt.budget = c.budget;
          const ClassifierResult r = classify(set, im, opt);
          ++total;
          const bool ok = r.count > 0 && r.codes[r.slot[0]] == static_cast<uint16_t>(*p) && r.codes[r.slot[0] + 1] == 0;
          right += ok;
          if (!ok) ADD_FAILURE() << resource_name(c.resource) << " " << *p << " at " << dpi << " dpi, threshold " << threshold;
        }
    EXPECT_GE(100.0 * right / total, c.floor) << resource_name(c.resource) << ": " << right << " of " << total;
    allowed_release();
    ocrdata_free(set);
  }
  engine_set_error_handler(nullptr);
}

// The drawn E-13B characters against an independent rendering of the same characters (GnuMICR, a
// free outline font made from the standard's dimensions; read here only, never by the builder),
// and the CMC-7 digits 1 to 9 (the only characters the CMC7.ttf author marks authentic) against
// that font: intersection over union of the two images, both cut to their ink, at least 0.95.
double overlap(const BitImage &a, const BitImage &b) {
  long both = 0, either = 0;
  for (int r = 0; r < std::max(a.h, b.h); ++r)
    for (int c = 0; c < std::max(a.w, b.w); ++c) {
      both += a.at(r, c) && b.at(r, c);
      either += a.at(r, c) || b.at(r, c);
    }
  return either == 0 ? 0.0 : static_cast<double>(both) / either;
}

std::string side_by_side(const BitImage &a, const BitImage &b) {
  std::string out;
  for (int r = 0; r < std::max(a.h, b.h); ++r) {
    for (int c = 0; c < std::max(a.w, b.w); ++c) out += a.at(r, c) ? (b.at(r, c) ? '#' : 'a') : (b.at(r, c) ? 'b' : '.');
    out += '\n';
  }
  return out;
}

TEST(MagneticInk, DrawnShapesMatchIndependentRenderings) {
  const std::string dir = QUILLORA_MICR_FONTS;
  GlyphSource gnumicr, cmc7;
  ASSERT_TRUE(gnumicr.open(dir + "/GnuMICR.pfb")) << "the oracle fonts belong in " << dir;
  ASSERT_TRUE(cmc7.open(dir + "/CMC7.ttf"));
  const Variant plain{128, false, 0, 0, 0, 0};
  // GnuMICR has 1,000 units an em and 78 units a module of 0.013 inch (an em is 1/6 inch), its
  // characters 702 units high. Its character cell is moved onto whole pixels, as the drawing's
  // is, and the drawing takes a pixel when more than half of it is ink, as the 50 % coverage
  // threshold of the rendering does; then only the shapes differ. Fine resolutions, so that a
  // pixel's rounding at an edge does not decide the check.
  for (int dpi : {600, 900, 1200})
    for (const char *p = "0123456789ABCD"; *p != 0; ++p) {
      long x0, y0, x1, y1;
      int upem = 0;
      ASSERT_TRUE(gnumicr.outline_box(static_cast<unsigned char>(*p), &x0, &y0, &x1, &y1, &upem));
      const int em = dpi / 6;
      const double left = x0 * em / 1000.0, top = 702 * em / 1000.0;
      const Variant aligned{128, false, static_cast<int>(std::lround((std::ceil(left) - left) * 64)),
                            static_cast<int>(std::lround((std::ceil(top) - top) * 64)), 0, 0};
      const BitImage ours = draw_e13b(*p, dpi, 1.0, 33), theirs = gnumicr.render(static_cast<unsigned char>(*p), em, aligned, false);
      ASSERT_FALSE(theirs.empty());
      const double iou = overlap(ours, theirs);
      EXPECT_GE(iou, 0.95) << "E-13B " << *p << " at " << dpi << " dpi (a: drawn only, b: rendered only)\n"
                           << side_by_side(ours, theirs);
    }
  for (int dpi : {300, 600})
    for (char c = '1'; c <= '9'; ++c) {
      GlyphSource builders;
      ASSERT_TRUE(builders.open(std::string(QUILLORA_SOURCE_DIR) + "/tools/ocrdata/fonts/CMC7.ttf"));
      long x0, y0, x1, y1;
      int upem = 0;
      ASSERT_TRUE(cmc7.outline_box('0', &x0, &y0, &x1, &y1, &upem));
      const int em = static_cast<int>(std::lround(2.85 / 25.4 * dpi * upem / y1));
      const BitImage ours = draw_cmc7(builders, c, dpi, 1.0, 128, 0), theirs = cmc7.render(static_cast<unsigned char>(c), em, plain, false);
      const double iou = overlap(ours, theirs);
      EXPECT_GE(iou, 0.95) << "CMC-7 " << c << " at " << dpi << " dpi\n" << side_by_side(ours, theirs);
    }
}

// ---- Labels ----------------------------------------------------------------------------------

TEST(Labels, FollowTheEnginesTwinsLookAlikesAndCompositions) {
  struct Canon {
    uint16_t code, label;
  };
  for (const Canon &c : {Canon{'C', 'c'}, Canon{199, 231}, Canon{376, 255}, Canon{1042, 'B'}, Canon{1074, 'B'},
                         Canon{913, 'A'}, Canon{1072, 'a'}, Canon{176, 'o'}, Canon{'0', '0'}, Canon{'O', 'o'},
                         Canon{1025, 203}, Canon{'A', 'A'}, Canon{1078, 1078}})
    EXPECT_EQ(canon_code(c.code), c.label) << c.code;
  EXPECT_EQ(notation_of({'f', 'f', 'i'}), "ffi");
  EXPECT_EQ(notation_of({964, 951}), "/tn");
  EXPECT_TRUE(notation_of({162}).empty()) << "no form for the cent sign";
  EXPECT_TRUE(notation_of({'a', 'b', 'c', 'd'}).empty()) << "four codes";
  EXPECT_TRUE(notation_of({2000}).empty());

  struct Plan {
    uint16_t code;
    bool bar;
    bool composed;
    uint16_t base;
    int type;
  };
  for (const Plan &p : {Plan{233, false, true, 'e', 0}, Plan{'i', true, true, 305, 7}, Plan{'i', false, true, 305, 7},
                        Plan{';', false, true, ',', 7}, Plan{1025, false, true, 1045, 3}, Plan{220, false, true, 'U', 3},
                        Plan{365, false, false, 0, -1}, Plan{'j', false, true, 11, 7}, Plan{1111, false, true, 305, 3}}) {
    const AccentPlan a = accent_plan(p.code, p.bar);
    EXPECT_EQ(a.composed, p.composed) << p.code;
    EXPECT_EQ(a.base, p.base) << p.code;
    if (p.type >= 0) {
      EXPECT_NE(std::find(a.types.begin(), a.types.end(), p.type), a.types.end()) << p.code;
    }
  }
  EXPECT_EQ(mark_code(0), '\'');
  EXPECT_EQ(mark_code(10), '|');
}

TEST(Labels, RepertoiresHoldOnlyStorableStringsAndNoDuplicates) {
  for (int r : {RES_LATIN, RES_GREEK, RES_CYRILLIC}) {
    const auto glyphs = repertoire(r);
    std::map<unsigned, int> seen;
    for (const SourceGlyph &g : glyphs) {
      EXPECT_FALSE(notation_of(g.codes).empty()) << g.code_point;
      EXPECT_EQ(seen[g.code_point]++, 0) << g.code_point;
      for (uint16_t c : g.codes) EXPECT_LT(c, 1280);
    }
    EXPECT_GT(glyphs.size(), 150u);
  }
}

// ---- Routing and pieces ----------------------------------------------------------------------

TEST(Routing, ImagesReachTheGroupsTheClassifierWouldNormaliseThemTo) {
  const ResourcePlan plan = resource_plan(RES_LATIN);
  auto sizes = [&](int kind, int h, int w) {
    std::vector<std::pair<int, int>> out;
    for (int g : groups_for(plan, kind, h, w, 30, 24)) out.push_back({plan.groups[g].H, plan.groups[g].W});
    return out;
  };
  // A tall letter reaches the narrow 30-row groups; a round one the wide ones; a small one the
  // 10-row groups only.
  const auto tall = sizes(KIND_WHOLE, 40, 8);
  EXPECT_NE(std::find(tall.begin(), tall.end(), std::pair{30, 12}), tall.end());
  const auto round = sizes(KIND_WHOLE, 30, 30);
  EXPECT_NE(std::find(round.begin(), round.end(), std::pair{30, 32}), round.end());
  for (const auto &hw : sizes(KIND_WHOLE, 8, 6)) EXPECT_EQ(hw.first, 10);
  // A wide stroke goes to the wide groups, never to the whole-character ones.
  BitImage dash(3, 20);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 20; ++c) dash.set(r, c);
  std::vector<Candidate> out;
  route_image(plan, KIND_WHOLE, dash, {'-'}, 1, '-', out);
  ASSERT_FALSE(out.empty());
  for (const Candidate &c : out) EXPECT_EQ(plan.groups[c.group].kind, KIND_WIDE);
  // The dot rule: a 2 x 2 image reads no shape.
  BitImage dot(2, 2);
  dot.set(0, 0);
  out.clear();
  route_image(plan, KIND_WHOLE, dot, {'.'}, 1, '.', out);
  EXPECT_TRUE(out.empty());
}

TEST(Routing, PiecesAndBarsAreFoundAsLineRecognitionFindsThem) {
  PieceSplitter splitter;
  BitImage quote(6, 7);  // two strokes side by side
  for (int r = 0; r < 6; ++r) {
    quote.set(r, 0);
    quote.set(r, 1);
    quote.set(r, 5);
    quote.set(r, 6);
  }
  EXPECT_EQ(splitter.pieces(quote).size(), 2u);
  BitImage i_letter(12, 3);  // a dot over a stem: one piece (columns overlap)
  for (int c = 0; c < 3; ++c) i_letter.set(0, c), i_letter.set(1, c);
  for (int r = 4; r < 12; ++r) i_letter.set(r, 1);
  EXPECT_EQ(splitter.pieces(i_letter).size(), 1u);
  BitImage bar(20, 3);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 3; ++c) bar.set(r, c);
  EXPECT_TRUE(is_plain_bar(bar));
  bar.set(19, 0, false);
  bar.set(19, 2, false);  // a foot of one pixel: 1 against a median of 3 is off by more than 15 %
  EXPECT_FALSE(is_plain_bar(bar));
  EXPECT_FALSE(is_plain_bar(quote));
}

// ---- Scanned-print variants ------------------------------------------------------------------

// Scale2x in line recognition's word order, through the builder's image layout: a pixel becomes a
// 2 x 2 block wherever it stands (here across a word's edge), and a diagonal keeps its corners cut.
TEST(ScanPrint, DoublingIsLineRecognitionsScale2x) {
  BitImage dot(1, 40);
  dot.set(0, 31);
  const BitImage big = scale2x(dot);
  ASSERT_EQ(big.h, 2);
  ASSERT_EQ(big.w, 80);
  EXPECT_EQ(big.ink(), 4);
  EXPECT_TRUE(big.at(0, 62) && big.at(0, 63) && big.at(1, 62) && big.at(1, 63));
  BitImage step(2, 2);  // a two-pixel diagonal: doubled, the corners away from it stay white
  step.set(0, 0);
  step.set(1, 1);
  const BitImage diag = scale2x(step);
  EXPECT_EQ(diag.ink(), 10) << "each pixel's block and two inner corners";
  EXPECT_TRUE(diag.at(1, 2) && diag.at(2, 1)) << "the inner corners join the two blocks";
  EXPECT_FALSE(diag.at(0, 3) || diag.at(3, 0)) << "the outer corners stay white";
}

// Enlarged as page preparation enlarges a two-level page: a stroke of one pixel comes out `factor`
// pixels wide with steep edges, and a break of one pixel between strokes stays open (interpolation
// between the nearest pixels alone would fill it).
TEST(ScanPrint, CubicEnlargementKeepsStrokesAndBreaks) {
  for (int factor : {2, 3}) {
    BitImage bars(6, 3);  // two bars one pixel apart
    for (int r = 0; r < 6; ++r) bars.set(r, 0), bars.set(r, 2);
    const BitImage big = enlarge_cubic(bars, factor);
    ASSERT_EQ(big.h, 6 * factor);
    ASSERT_EQ(big.w, 3 * factor);
    for (int r = 0; r < big.h; ++r) {
      std::string row;
      for (int c = 0; c < big.w; ++c) row += big.at(r, c) ? '#' : '.';
      EXPECT_EQ(row, std::string(factor, '#') + std::string(factor, '.') + std::string(factor, '#'))
          << "factor " << factor << " row " << r;
    }
    BitImage dot(1, 1);
    dot.set(0, 0);
    EXPECT_EQ(enlarge_cubic(dot, factor).ink(), factor * factor) << "factor " << factor;
  }
  EXPECT_TRUE(enlarge_cubic(BitImage(), 2).empty());
}

// A damaged render depends on its seed alone (two builds give the same data), another seed gives
// another damage, the doubled variant is twice the size of the clean render, and a render that
// lost the glyph's shape is refused.
TEST(ScanPrint, SeededDamageIsReproducibleAndKeepsTheGlyph) {
  std::vector<FaceInfo> faces;
  std::string error;
  ASSERT_TRUE(load_manifest(kFonts, faces, &error)) << error;
  GlyphSource src;
  ASSERT_TRUE(src.open(faces.front().path)) << faces.front().path;
  const FaceInfo &f = faces.front();
  const int em = 24;
  const BitImage clean = src.render('a', em, kBuildVariants[0], f.bold);
  ASSERT_FALSE(clean.empty());
  for (size_t k = 0; k < std::size(kScanPrints); ++k) {
    const ScanPrint &v = kScanPrints[k];
    const int size = v.min_em <= em && em <= v.max_em ? em : v.min_em;
    const BitImage base = src.render('a', size, kBuildVariants[0], f.bold);
    const uint64_t seed = scan_seed(f.family, f.bold, f.italic, 'a', size, static_cast<int>(k));
    ASSERT_NE(seed, scan_seed(f.family, f.bold, f.italic, 'e', size, static_cast<int>(k)));
    const BitImage a = src.render_scanned('a', size, v, seed), b = src.render_scanned('a', size, v, seed);
    ASSERT_FALSE(a.empty()) << "variant " << k;
    EXPECT_EQ(a.h, b.h);
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.bits, b.bits) << "variant " << k << ": the same seed gives the same image";
    // Edge noise moves many pixels; the slight noise of a thresholded page only those at the cut.
    if (v.edge > 0.0) {
      EXPECT_NE(a.bits, src.render_scanned('a', size, v, seed + 1).bits) << "variant " << k;
    }
    const int factor = (v.enlarge > 1 ? v.enlarge : 1) * (v.doubled ? 2 : 1), grown = v.grown ? 2 : 0;
    EXPECT_NEAR(a.h, factor * base.h + grown, factor * std::max(2, base.h / 6)) << "variant " << k;
  }
  BitImage blob(4, 4);  // what light toner can leave of a small letter
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) blob.set(r, c);
  EXPECT_FALSE(keeps_shape(clean, blob));
  EXPECT_TRUE(keeps_shape(clean, clean));
}

// ---- The thresholded set -------------------------------------------------------------------------

// The role of a face says which data it goes into; a role the list does not know is a malformed line.
TEST(Manifest, RolesSayWhichDataAFaceGoesInto) {
  const struct {
    const char *role;
    bool ok, held_out, thresholded_only;
  } cases[] = {
      {"build", true, false, false},
      {"heldout", true, true, false},
      {"thresholded", true, false, true},
      {"threshold", false, false, false},
  };
  const std::string path = ::testing::TempDir() + "ocrdata_roles.tsv";
  for (const auto &c : cases) {
    std::ofstream(path) << "# one face\n" << c.role << "\tL\tR\tu\tSome Face\t/fonts/some.otf\n";
    std::vector<FaceInfo> faces;
    std::string error;
    ASSERT_EQ(load_manifest(path, faces, &error), c.ok) << c.role;
    if (!c.ok) {
      EXPECT_NE(error.find(":2: malformed"), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].held_out, c.held_out) << c.role;
    EXPECT_EQ(faces[0].thresholded_only, c.thresholded_only) << c.role;
  }
  std::remove(path.c_str());
}

// The faces of the role "thresholded" give the thresholded set their damaged renders (print cut
// to two levels at a low resolution) and nothing else: not their clean renders, whose hairlines
// such print never shows, and nothing to the set of ordinary print.
TEST(ThresholdedSet, TakesOnlyTheDamagedRendersOfItsOwnFaces) {
  std::vector<FaceInfo> faces;
  ASSERT_TRUE(load_manifest(kFonts, faces, nullptr));
  const auto face = std::find_if(faces.begin(), faces.end(), [](const FaceInfo &f) { return f.thresholded_only && !f.italic; });
  ASSERT_NE(face, faces.end()) << "the list has an upright face of the thresholded set";
  const ResourcePlan plan = resource_plan(RES_LATIN);
  HarvestOptions opt;
  opt.plan = &plan;
  for (const SourceGlyph &g : repertoire(RES_LATIN))
    if (takes_scan_print(g.code_point)) opt.glyphs.push_back(g);
  for (size_t k = 0; k < std::size(kScanPrints); ++k)
    if (kScanPrints[k].enlarge > 1 || (kScanPrints[k].doubled && kScanPrints[k].blur >= 0.8)) opt.scan_prints |= 1u << k;
  const FaceHarvest harvest = harvest_face(*face, nullptr, opt);
  // The bitmaps of the groups of 16 rows or more, where a bitmap tells its render apart.
  auto bitmaps = [](const std::string &name) {
    std::set<std::vector<uint32_t>> out;
    for (const Record &r : read_shapes(kDataDir + name + ".shapes"))
      if (r.rows.size() >= 16) out.insert(r.rows);
    return out;
  };
  const auto latin = bitmaps("LATIN"), thresholded = bitmaps("LATINTHR");
  ASSERT_FALSE(latin.empty());
  long damaged = 0, damaged_taken = 0, clean = 0, clean_taken = 0, in_latin = 0;
  for (const Candidate &c : harvest.candidates) {
    if (c.rows.size() < 16) continue;
    const bool taken = thresholded.count(c.rows) > 0 && latin.count(c.rows) == 0;
    in_latin += latin.count(c.rows);
    (c.scanned ? damaged : clean) += 1;
    (c.scanned ? damaged_taken : clean_taken) += taken;
  }
  std::printf("%s: %ld of %ld damaged and %ld of %ld clean renders taken, %ld in LATIN\n", face->family.c_str(), damaged_taken,
              damaged, clean_taken, clean, in_latin);
  ASSERT_GT(damaged, 500);
  ASSERT_GT(clean, 5000);
  EXPECT_GE(damaged_taken, 10) << "the thresholded set holds damaged renders of the face";
  EXPECT_EQ(clean_taken, 0) << "none of its clean renders";
  // A few of its renders coincide with shapes of the build faces; the face adds none to LATIN.
  EXPECT_LE(50 * in_latin, damaged + clean) << "the set of ordinary print is the build faces' own";
}

// ---- Damaged shapes screened against the clean ones ------------------------------------------

// Rows of a group image (bit 31 the leftmost pixel) with the boxes [top, bottom) x [left, right)
// black, then the boxes of `holes` white.
using Box = std::array<int, 4>;
std::vector<uint32_t> group_rows(int H, std::initializer_list<Box> ink, std::initializer_list<Box> holes = {}) {
  std::vector<uint32_t> rows(H, 0);
  for (const Box &b : ink)
    for (int r = b[0]; r < b[1]; ++r)
      for (int c = b[2]; c < b[3]; ++c) rows[r] |= 0x80000000u >> c;
  for (const Box &b : holes)
    for (int r = b[0]; r < b[1]; ++r)
      for (int c = b[2]; c < b[3]; ++c) rows[r] &= ~(0x80000000u >> c);
  return rows;
}

std::vector<uint32_t> with_second_plane(std::vector<uint32_t> rows, int W) {
  const int H = static_cast<int>(rows.size());
  rows.resize(2 * H);
  plane_second(rows.data(), H, W, rows.data() + H);
  return rows;
}

// Only pixels stable in both shapes count, so a stroke two columns to the side is no farther;
// three columns to the side it differs by 48 unshifted. The classifier tries one-pixel moves only
// in groups not much taller than wide, for a point more: in 30 x 24 a move leaves 1, in 30 x 12
// the 48 stay. Counting stops at the limit.
TEST(ScanScreen, ShapeDistanceIsTheClassifiersMaskedMismatchWithMoves) {
  const struct {
    int W, shift, limit, expected;
  } cases[] = {{24, 2, 64, 0}, {24, 3, 64, 1}, {12, 3, 64, 48}, {12, 3, 10, 10}, {24, 0, 64, 0}};
  for (const auto &c : cases) {
    const auto a = with_second_plane(group_rows(30, {{2, 28, 3, 8}}), c.W);
    const auto b = with_second_plane(group_rows(30, {{2, 28, 3 + c.shift, 8 + c.shift}}), c.W);
    EXPECT_EQ(shape_distance(b.data(), a.data(), 30, c.W, c.limit), c.expected)
        << "W " << c.W << " shift " << c.shift << " limit " << c.limit;
  }
}

// Two clean letters in the 30 x 24 group, a ring "o" and the ring open on the right, "c"; damaged
// "o" candidates: with a bite out of a corner (nearest its own label), a "c" with specks (nearest
// the other label), and the clean "o" again (no new shape). The screen keeps the first only; the
// margin drops it once it reaches the gap between the two labels' distances; the budget caps the
// added shapes; and the clean selection does not depend on the damaged candidates.
TEST(ScanScreen, KeepsDamagedShapesOnlyNearestTheirOwnLabel) {
  const ResourcePlan plan = resource_plan(RES_LATIN);
  const int group = 0;
  ASSERT_EQ(plan.groups[group].H, 30);
  ASSERT_EQ(plan.groups[group].W, 24);
  const Box outer = {3, 27, 2, 22};
  const Box inner = {7, 23, 6, 18};
  auto candidate = [&](uint16_t label, std::vector<uint32_t> rows, bool scanned) {
    Candidate c;
    c.group = group;
    c.label = {label};
    c.rows = std::move(rows);
    c.class_byte = 1;
    c.source = label;
    c.scanned = scanned;
    return c;
  };
  const auto o = group_rows(30, {outer}, {inner});
  const auto c = group_rows(30, {outer}, {inner, {9, 21, 14, 22}});
  const auto bitten = group_rows(30, {outer}, {inner, {3, 8, 2, 8}});
  const auto bitten_other = group_rows(30, {outer}, {inner, {22, 27, 16, 22}});
  const auto speckled_c = group_rows(30, {outer, {12, 18, 16, 20}}, {inner, {9, 21, 14, 22}});
  const std::vector<Candidate> clean = {candidate('o', o, false), candidate('c', c, false)};
  std::vector<Candidate> all = clean;
  all.push_back(candidate('o', bitten, true));
  all.push_back(candidate('o', speckled_c, true));
  all.push_back(candidate('o', o, true));
  all.push_back(candidate('o', bitten_other, true));

  auto damaged_kept = [&](const ScanScreen &screen) {
    SelectStats stats;
    const auto kept = select_shapes(plan, all, 1, &stats, screen);
    std::vector<std::vector<uint32_t>> out;
    for (const Candidate &k : kept[group])
      if (k.scanned) out.push_back(k.rows);
    EXPECT_EQ(stats.scanned, 4);
    EXPECT_EQ(stats.scanned_kept, static_cast<long>(out.size()));
    return out;
  };
  const auto on_top = [](int margin, int budget) {
    ScanScreen s;
    s.on = true;
    s.margin = margin;
    s.budget = budget;
    return s;
  };
  using Kept = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(damaged_kept(on_top(0, 8)), (Kept{bitten, bitten_other}));
  EXPECT_EQ(damaged_kept(on_top(0, 1)), (Kept{bitten})) << "one damaged shape a label and group";
  EXPECT_EQ(damaged_kept(on_top(0, 0)), (Kept{bitten, bitten_other})) << "selected with the clean ones";

  const auto planes = with_second_plane(bitten, 24);
  const int own = shape_distance(planes.data(), with_second_plane(o, 24).data(), 30, 24, 64);
  const int other = shape_distance(planes.data(), with_second_plane(c, 24).data(), 30, 24, 64);
  ASSERT_LT(own, other);
  ASSERT_LT(other, static_cast<int>(GROUP_MAX_DISTANCE));
  const auto kept_at = [&](int margin) {
    const Kept k = damaged_kept(on_top(margin, 8));
    return std::find(k.begin(), k.end(), bitten) != k.end();
  };
  EXPECT_TRUE(kept_at(other - own - 1));
  EXPECT_FALSE(kept_at(other - own)) << "another label within the margin";

  // The clean shapes are selected as if there were no damaged ones.
  const auto clean_only = select_shapes(plan, clean, 1, nullptr);
  const auto screened = select_shapes(plan, all, 1, nullptr, on_top(0, 8));
  std::vector<std::vector<uint32_t>> a, b;
  for (const Candidate &k : clean_only[group]) a.push_back(k.rows);
  for (const Candidate &k : screened[group])
    if (!k.scanned) b.push_back(k.rows);
  EXPECT_EQ(a, b);
}

// ---- The tree builder -----------------------------------------------------------------------

TEST(ReferenceTree, IsDeterministicAndKeepsEveryShapeAndItsMovesReachable) {
  // 60 shapes of 30 x 24: rectangles and rings of many sizes.
  std::vector<ocrpack::Shape> shapes;
  for (int i = 0; i < 60; ++i) {
    ocrpack::Shape s;
    s.width = 24;
    s.height = 30;
    s.text = std::string(1, static_cast<char>('a' + i % 5));
    s.rows.assign(30, 0);
    const int top = 2 + i % 7, bottom = 20 + i % 9, left = 1 + i % 6, right = 14 + i % 9;
    for (int r = top; r < bottom; ++r)
      for (int c = left; c < right; ++c)
        if (i % 2 == 0 || r < top + 3 || r >= bottom - 3 || c < left + 3 || c >= right - 3) s.rows[r] |= 0x80000000u >> c;
    shapes.push_back(s);
  }
  // k-medoids splits alone (the default), and pivot splits at every node of more than eight
  // members.
  ocrpack::TreeOptions by_pivots;
  by_pivots.pivot_over = 8;
  for (const auto &[name, options] : {std::pair{"k-medoids", ocrpack::TreeOptions()}, std::pair{"pivots", by_pivots}}) {
    SCOPED_TRACE(name);
    const ocrpack::Tree a = ocrpack::reference_tree(shapes, 30, 24, options),
                        b = ocrpack::reference_tree(shapes, 30, 24, options);
    ASSERT_GT(a.nodes.size(), shapes.size() + 1);
    EXPECT_EQ(a.program, b.program);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t i = 0; i < a.nodes.size(); ++i) EXPECT_EQ(a.nodes[i].offset, b.nodes[i].offset);
    if (options.pivot_over == 8) {
      // Every cluster of the root's split but the last shares a pivot, so it has a program.
      const int root = static_cast<int>(a.nodes.size()) - 1;
      int inner = 0, without = 0;
      for (int v = 0; v < root; ++v)
        if (a.nodes[v].parent == root && a.nodes[v].first_child != -1) {
          ++inner;
          without += a.nodes[v].offset == 0;
        }
      EXPECT_GE(inner, 2);
      EXPECT_LE(without, 1);
    }
    ocrpack::Container c;
    c.sections.emplace_back();
    c.sections[0].shapes = shapes;
    c.sections[0].trees.push_back(a);
    c.trailer.assign(9 * 1280, 0);
    std::vector<uint8_t> blob;
    ASSERT_TRUE(ocrpack::pack(c, blob));
    engine_set_error_handler(quiet);
    OcrData *set = load_blob(blob);
    ASSERT_NE(set, nullptr);
    std::vector<uint8_t> allowed(CODE_TABLE_SIZE, 1);
    ASSERT_EQ(ocrdata_prepare(set, allowed.data()), 0);
    ASSERT_EQ(ocrdata_lock(set), 0);
    GroupTree *tree = group_tree(ocrdata_group(set, 0)->data);
    // Each shape moved by one pixel in every direction still reaches its own leaf at no cost, and
    // the walks prune: they list far fewer than all shapes.
    long listed = 0, walks = 0;
    for (int i = 0; i < 60; ++i)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          std::vector<uint32_t> planes(4 * 30, 0);
          for (int r = 0; r < 30; ++r) {
            const int from = r - dy;
            if (from < 0 || from >= 30) continue;
            const uint32_t row = shapes[i].rows[from];
            planes[r] = (dx > 0 ? row >> dx : row << -dx) & 0xFFFFFF00u;
          }
          plane_solid_3x3(planes.data(), 30, 24, planes.data() + 60);
          plane_solid_pairs(planes.data(), 30, 24, planes.data() + 90);
          std::vector<int32_t> costs(2 * 720), walk(1 + 2 * tree->leaf_count);
          group_costs(planes.data(), 30, 24, costs.data());
          const int n = group_tree_walk(tree, costs.data(), 2, walk.data());
          bool own = false;
          for (int j = 0; j < n; ++j) own = own || (walk[1 + 2 * j] == i && walk[2 + 2 * j] == 0);
          EXPECT_TRUE(own) << "shape " << i << " moved " << dx << "," << dy;
          listed += n;
          ++walks;
        }
    EXPECT_LT(listed, walks * 60 / 3) << "shapes listed per walk";
    ocrdata_free(set);
    engine_set_error_handler(nullptr);
  }
}

}  // namespace
