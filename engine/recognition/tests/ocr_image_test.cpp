// Decoded images of recognition resources: an image gives back exactly the set decoding gives,
// is taken only for the bytes it was made from, and a damaged one is refused.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/host_services.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/tests/ocr_test_data.h"

namespace {

using ocrpack::Container;
using ocrtest::drawn_shape;
using ocrtest::one_section;

// Checks recognition sets restored from prebuilt images against the same sets decoded from packed
// resource bytes. The helpers hash the source bytes, write an image from a decoded set, and
// compare two sets block by block under a lock. The tests then follow an image through its life:
// it is keyed by source size and hash, picked up by the normal load through the "OCRIMAGE"
// resource type, refused when damaged, and used in place without being written. The last two tests
// run the same comparison on the compiled-in resources and on data registered over one of their
// names. Sets returned by a load are freed by the test that loaded them, and the comparison only
// locks and unlocks them.
class OcrImageTest : public EngineTest {};

uint64_t hash_of(const void *bytes, size_t size) {
  OcrSourceHash h;
  ocrdata_source_hash_start(&h);
  ocrdata_source_hash_add(&h, bytes, size);
  return ocrdata_source_hash_end(&h);
}

// Writes in two passes: the call with a null buffer and capacity 0 returns the size needed, and
// the second call fills a buffer of exactly that size and must report the same number. The size
// and hash are stored as the caller gives them, so a test can key an image to bytes the set did
// not come from.
std::vector<uint8_t> image_of(OcrData *set, uint64_t source_size, uint64_t source_hash) {
  std::vector<uint8_t> image(ocrdata_image_write(set, source_size, source_hash, nullptr, 0));
  EXPECT_FALSE(image.empty());
  EXPECT_EQ(ocrdata_image_write(set, source_size, source_hash, image.data(), image.size()), image.size());
  return image;
}

// Every block the walk, the scorer and the preparation read is the same in both sets.
void expect_same_set(OcrData *a, OcrData *b, const std::string &what) {
  // Both sets stay locked for the whole comparison, because a loaded set is parked and its blocks
  // are read through pointers here. An ASSERT leaves only this helper, not the calling test.
  ASSERT_EQ(ocrdata_lock(a), 0);
  ASSERT_EQ(ocrdata_lock(b), 0);
  EXPECT_EQ(a->version, b->version) << what;
  // Counts that set the length of a later memcmp or loop are asserted rather than expected: going
  // on after a mismatch would read past the shorter block.
  ASSERT_EQ(a->table_count, b->table_count) << what;
  EXPECT_EQ(a->geom_count, b->geom_count) << what;
  EXPECT_EQ(std::memcmp(a->trailer, b->trailer, static_cast<size_t>(a->table_count) * OCR_TABLE_BYTES), 0) << what;
  ASSERT_EQ(ocrdata_group_count(a), ocrdata_group_count(b)) << what;
  for (int g = 0; g < ocrdata_group_count(a); ++g) {
    const ShapeGroup &x = *ocrdata_group(a, g), &y = *ocrdata_group(b, g);
    const std::string where = what + ", group " + std::to_string(g);
    EXPECT_EQ(x.flags, y.flags) << where;
    ASSERT_EQ(x.height, y.height) << where;
    EXPECT_EQ(x.width, y.width) << where;
    EXPECT_EQ(x.group_byte, y.group_byte) << where;
    GroupData *p = x.data, *q = y.data;
    ASSERT_EQ(group_shape_count(p), group_shape_count(q)) << where;
    EXPECT_EQ(p->shapes->capacity, q->shapes->capacity) << where;
    EXPECT_EQ(p->first_shape, q->first_shape) << where;
    EXPECT_EQ(p->last_shape, q->last_shape) << where;
    group_shapes_ready(p);
    group_shapes_ready(q);
    // A shape record is its head plus 8 bytes for each row, so a shape of 30 rows compares
    // OCR_SHAPE_HEAD + 240 bytes.
    const size_t record = OCR_SHAPE_HEAD + 8 * static_cast<size_t>(x.height);
    for (int i = 0; i < group_shape_count(p); ++i)
      ASSERT_EQ(std::memcmp(group_shape(p, i), group_shape(q, i), record), 0) << where << ", shape " << i;
    ASSERT_EQ(group_string_count(p), group_string_count(q)) << where;
    EXPECT_EQ(std::memcmp(p->strings->codes, q->strings->codes, sizeof(p->strings->codes[0]) * p->strings->count), 0)
        << where;
    ASSERT_EQ(p->has_tree, q->has_tree) << where;
    // Testing one side is enough, since the line above has established that both flags are equal.
    // Without a tree there is nothing further to compare in this group.
    if (p->has_tree == 0) continue;
    const GroupTree &s = *p->tree, &t = *q->tree;
    EXPECT_EQ(s.positions, t.positions) << where;
    ASSERT_EQ(s.node_count, t.node_count) << where;
    ASSERT_EQ(s.program_length, t.program_length) << where;
    EXPECT_EQ(s.leaf_count, t.leaf_count) << where;
    EXPECT_EQ(s.walk_pending, t.walk_pending) << where;
    const size_t n = static_cast<size_t>(s.node_count);
    EXPECT_EQ(std::memcmp(s.nodes, t.nodes, sizeof(TreeNode) * n), 0) << where;
    EXPECT_EQ(std::memcmp(s.program, t.program, static_cast<size_t>(s.program_length)), 0) << where;
    EXPECT_EQ(std::memcmp(s.enable, t.enable, n), 0) << where;
    EXPECT_EQ(std::memcmp(s.score, t.score, n), 0) << where;
    // The table has one entry more than there are nodes, and entry n gives the total length of the
    // steps. It is asserted because the next comparison takes its length from that entry.
    ASSERT_EQ(std::memcmp(s.step_first, t.step_first, sizeof(uint32_t) * (n + 1)), 0) << where;
    EXPECT_EQ(std::memcmp(s.steps, t.steps, sizeof(uint16_t) * s.step_first[n]), 0) << where;
  }
  ocrdata_unlock(a);
  ocrdata_unlock(b);
}

// Two resources of different shapes, each with two groups and their trees.
Container first_container() {
  // The sizes split these into two groups: three shapes of 24 by 30 and two of 16 by 10. In the
  // first group the two "a" shapes share a string, so it holds three shapes but two strings. The
  // offsets and counts in the damage and in-place tests depend on this, so changing a shape here
  // means recomputing them.
  return one_section({drawn_shape("a", 24, 30, 1, 1), drawn_shape("b", 16, 10, 2, 2), drawn_shape("a", 24, 30, 3, 3),
                      drawn_shape("\\a", 24, 30, 4, 1), drawn_shape("/tn", 16, 10, 5, 0)});
}
Container second_container() {
  return one_section({drawn_shape("x", 12, 30, 7, 1), drawn_shape("y", 12, 30, 8, 2), drawn_shape("z", 8, 10, 9, 1)});
}

TEST_F(OcrImageTest, SourceHashDoesNotDependOnHowTheBytesArrive) {
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  const uint64_t whole = hash_of(bytes.data(), bytes.size());
  // The sizes cover pieces that divide the input and pieces that leave a rest: 5 fits 1000 bytes
  // exactly, 32 leaves 8 at the end, and 999 leaves a single byte.
  for (size_t piece : {1, 5, 31, 32, 33, 999}) {
    OcrSourceHash h;
    ocrdata_source_hash_start(&h);
    for (size_t at = 0; at < bytes.size(); at += piece)
      ocrdata_source_hash_add(&h, bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(ocrdata_source_hash_end(&h), whole) << "pieces of " << piece;
  }
  std::vector<uint8_t> longer = bytes;
  // An appended zero is the change a hash would miss if it filled up its last block with zeros and
  // left out the length.
  longer.push_back(0);
  EXPECT_NE(hash_of(longer.data(), longer.size()), whole) << "a zero byte more";
  std::vector<uint8_t> changed = bytes;
  changed[500] ^= 1;
  EXPECT_NE(hash_of(changed.data(), changed.size()), whole) << "one bit changed";
  EXPECT_NE(hash_of(bytes.data(), 999), hash_of(bytes.data(), 998)) << "a byte less";
}

TEST_F(OcrImageTest, AnImageIsTakenExactlyForTheBytesItWasMadeFrom) {
  const std::vector<uint8_t> first = ocrtest::packed(first_container()), second = ocrtest::packed(second_container());
  // Both reference sets are loaded before this test registers an image, so they come from
  // decoding.
  OcrData *decoded_first = ocrtest::load_bytes(first), *decoded_second = ocrtest::load_bytes(second);
  ASSERT_NE(decoded_first, nullptr);
  ASSERT_NE(decoded_second, nullptr);
  const std::vector<uint8_t> own = image_of(decoded_first, first.size(), hash_of(first.data(), first.size()));
  // The contents of the first set under the size and hash of the second resource. Since the two
  // sets differ, the result of a load shows which path was taken: the first set means the image
  // was used, the second means the bytes were decoded.
  const std::vector<uint8_t> claimed = image_of(decoded_first, second.size(), hash_of(second.data(), second.size()));

  const struct {
    // The members are references, so the cases copy nothing and rely on the vectors declared above
    // outliving the loop.
    const std::vector<uint8_t> &resource, &image;
    OcrData *expected;
    const char *what;
  } cases[] = {
      {first, own, decoded_first, "the image of the resource"},
      {second, own, decoded_second, "another resource under the name: decoded, the image left aside"},
      {second, claimed, decoded_first, "an image made for these bytes is what the set comes from"},
  };
  for (const auto &c : cases) {
    resource_register("OCRIMAGE", "TESTDATA", c.image.data(), c.image.size());
    OcrData *set = ocrtest::load_bytes(c.resource);
    // Unregistered straight after the load, before an assertion can leave the test, so that no
    // later load under this name finds the image.
    resource_unregister("OCRIMAGE", "TESTDATA");
    ASSERT_NE(set, nullptr) << c.what;
    EXPECT_EQ(set->locks, 0) << c.what << ": a loaded set is parked";
    expect_same_set(set, c.expected, c.what);
    ocrdata_free(set);
  }
  ocrdata_free(decoded_first);
  ocrdata_free(decoded_second);
}

TEST_F(OcrImageTest, DamagedImagesAreRefused) {
  const std::vector<uint8_t> bytes = ocrtest::packed(first_container());
  OcrData *decoded = ocrtest::load_bytes(bytes);
  ASSERT_NE(decoded, nullptr);
  const uint64_t size = bytes.size(), hash = hash_of(bytes.data(), bytes.size());
  const std::vector<uint8_t> image = image_of(decoded, size, hash);

  // Copied or read in place, an image that is not whole, or not of these bytes, is refused.
  for (int refer : {0, 1}) {
    const std::string form = refer != 0 ? " (read in place)" : " (copied)";
    OcrData *whole = ocrdata_image_load(image.data(), image.size(), size, hash, refer);
    ASSERT_NE(whole, nullptr) << form;
    expect_same_set(whole, decoded, "the whole image" + form);
    ocrdata_free(whole);
    // Size and hash are each made wrong alone, which shows that a match in one does not make up
    // for the other.
    EXPECT_EQ(ocrdata_image_load(image.data(), image.size(), size + 1, hash, refer), nullptr) << "another source size" << form;
    EXPECT_EQ(ocrdata_image_load(image.data(), image.size(), size, hash ^ 1, refer), nullptr) << "another source hash" << form;
    EXPECT_EQ(ocrdata_image_load(nullptr, 0, size, hash, refer), nullptr) << form;
    // Tries each length from 0 to one byte short of the whole, so a cut inside a field, between
    // blocks and in the final padding are all covered.
    for (size_t cut = 0; cut < image.size(); ++cut)
      ASSERT_EQ(ocrdata_image_load(image.data(), cut, size, hash, refer), nullptr) << "cut to " << cut << " bytes" << form;
    std::vector<uint8_t> longer = image;
    // Eight zero bytes keep the length a multiple of 8 if it was one before, so the refusal does
    // not hinge on odd alignment.
    longer.resize(image.size() + 8);
    EXPECT_EQ(ocrdata_image_load(longer.data(), longer.size(), size, hash, refer), nullptr) << "bytes behind the set" << form;
  }

  // Fields of the image (offsets from its layout: a 32-byte head, four counts, 9 trailer tables,
  // then the first group's eleven fields, its two strings, its three shapes of 30 rows and their
  // string indexes).
  constexpr size_t kGroup = 48 + 9 * 1280, kStrings = kGroup + 48, kShapes = kStrings + 16;
  // The three shape records are rounded up to a multiple of 8, and 8 more bytes hold their string
  // indexes. The tree then starts with 24 bytes of its own before the nodes.
  constexpr size_t kShape = OCR_SHAPE_HEAD + 8 * 30, kTree = kShapes + (3 * kShape + 7) / 8 * 8 + 8, kNodes = kTree + 24;
  // Guards the offsets above: if the layout shifts, the test stops here instead of damaging
  // unrelated bytes and blaming the wrong field.
  ASSERT_EQ(std::memcmp(image.data() + kStrings, decoded->groups[0].data->strings->codes, 16), 0) << "layout";
  // Several values sit just outside what is valid for this set: string index 2 where only 0 and 1
  // exist, 8 trailer tables instead of 9, and 719 tree positions, one less than 24 * 30. The byte
  // count matches the width of the field, so its neighbours stay intact.
  const struct {
    size_t offset;
    int32_t value;
    int bytes;
    const char *what;
  } damages[] = {
      {0, 'x', 1, "magic"},
      {8, 1, 4, "an older format version"},
      {12, 0x04030201, 4, "byte order"},
      {32, 33, 4, "more groups than a set holds"},
      {40, 8, 4, "a table count that is no trailer"},
      {kGroup + 4, 65, 4, "a height past the largest"},
      {kGroup + 8, 0, 4, "width 0"},
      {kGroup + 16, 32768, 4, "more shapes than links reach"},
      {kGroup + 32, 501, 4, "more strings than a group holds"},
      {kGroup + 20, 3, 4, "a first shape past the table"},
      {kStrings + 6, 97, 2, "a string without its end"},
      {kShapes, 2, 2, "a shape naming a string past the table"},
      {kShapes + kShape + 10, 0, 2, "a shape link going back"},
      {kShapes + 2, 98, 2, "a shape whose codes are not its string's"},
      {kTree, 719, 4, "tree positions other than the group's"},
      {kTree + 4, 0, 4, "a tree without nodes"},
      {kNodes + 10, 0, 2, "a node link going round"},
  };
  for (const auto &d : damages) {
    std::vector<uint8_t> damaged = image;
    // Copies the first bytes of the int32_t, which are its low ones on a little-endian machine: 97
    // with two bytes is stored as 61 00 in hex.
    std::memcpy(damaged.data() + d.offset, &d.value, static_cast<size_t>(d.bytes));
    // An edit that happens to write the value already there would prove nothing, so each must
    // really change the image.
    ASSERT_NE(damaged, image) << d.what;
    // Size and hash are still the right ones, so the refusal has to come from checking the
    // contents.
    OcrData *set = ocrdata_image_load(damaged.data(), damaged.size(), size, hash, 0);
    EXPECT_EQ(set, nullptr) << d.what;
    if (set != nullptr) ocrdata_free(set);
  }
  ocrdata_free(decoded);
}

TEST_F(OcrImageTest, ASetReadInPlaceNeverWritesItsImage) {
  const std::vector<uint8_t> bytes = ocrtest::packed(first_container());
  OcrData *decoded = ocrtest::load_bytes(bytes);
  ASSERT_NE(decoded, nullptr);
  const uint64_t size = bytes.size(), hash = hash_of(bytes.data(), bytes.size());
  const std::vector<uint8_t> image = image_of(decoded, size, hash);
  const std::vector<uint8_t> before = image;
  // With the last argument 1 the set points into the vector, which therefore has to outlive it and
  // must not be resized.
  OcrData *set = ocrdata_image_load(image.data(), image.size(), size, hash, 1);
  ASSERT_NE(set, nullptr);
  // Parked and locked again, prepared and walked, the set reads its shapes and trees in place.
  uint8_t allowed[1280] = {};
  // The table is indexed by character code; with only 'a' set, the third shape of the group,
  // "\\a", is left out of the walk below.
  allowed['a'] = 1;
  ASSERT_EQ(ocrdata_prepare(set, allowed), 0);
  ASSERT_EQ(ocrdata_lock(set), 0);
  GroupData *d = ocrdata_group(set, 0)->data;
  // Pointer equality proves that nothing was copied: 48 + 11520 + 48 + 16 = 11632 is where the
  // shapes start in the image.
  EXPECT_EQ(d->shapes->data, image.data() + 48 + 9 * 1280 + 48 + 16) << "the shape table is the image's";
  GroupTree *t = group_tree(d);
  ASSERT_NE(t, nullptr);
  // Two cost entries per tree position, all zero, so neither of the two 'a' shapes is set back by
  // its cost.
  std::vector<int32_t> costs(2 * static_cast<size_t>(t->positions), 0), results(1 + 2 * t->leaf_count);
  EXPECT_EQ(group_tree_walk(t, costs.data(), 2, results.data()), 2) << "the two allowed shapes of 'a'";
  // A shape added (as learning adds them) moves the table into a block of its own.
  const ocrpack::Shape extra = drawn_shape("a", 24, 30, 11, 1);
  std::vector<uint32_t> rows(extra.rows);
  // Each row takes two 32-bit words, so 30 rows need 60, and words the drawn shape does not supply
  // become zero.
  rows.resize(2 * 30, 0);
  const uint16_t codes[2] = {'a', 0};
  // The group had shapes 0 to 2, so the new one gets index 3.
  ASSERT_EQ(group_shape_add(d, rows.data(), 30, codes, 1), 3);
  EXPECT_NE(d->shapes->data, image.data() + 48 + 9 * 1280 + 48 + 16);
  // This link is a change to an existing record. Made in the original table it would have altered
  // the image, which is why the table has to move before the shape is added.
  EXPECT_EQ(group_shape(d, 2)->next, 3) << "the shape before it links to it";
  GroupData *original = ocrdata_group(decoded, 0)->data;
  ASSERT_EQ(ocrdata_lock(decoded), 0);
  // The three old shapes must survive the move. Only their rows are compared, since the link in
  // the head of shape 2 now differs from the decoded set.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::memcmp(shape_rows(group_shape(d, i)), shape_rows(group_shape(original, i)), 8 * 30), 0) << i;
  ocrdata_unlock(decoded);
  ocrdata_unlock(set);
  // Goes through another park and lock now that the shape table is the set's own block while other
  // parts still came from the image.
  ASSERT_EQ(ocrdata_lock(set), 0) << "parked and locked again";
  ocrdata_unlock(set);
  EXPECT_EQ(image, before) << "the image is never written";
  EXPECT_EQ(ocrdata_free(set), 0);
  ocrdata_free(decoded);
}

// The library's own images: every compiled-in resource has one, and loading a language through it
// gives the set that decoding the resource gives.
TEST_F(OcrImageTest, EveryCompiledInResourceLoadsFromItsImageAsDecoded) {
  size_t count = 0;
  const EngineResource *table = engine_embedded_resources(&count);
  int checked = 0;
  for (size_t i = 0; i < count; ++i) {
    // Type names are matched without regard to case, as the registration of "ocr" in the last test
    // also relies on.
    if (strcasecmp(table[i].type, "OCR") != 0) continue;
    const std::string name = table[i].name;
    const EngineResource *image = resource_find("OCRIMAGE", name.c_str());
    ASSERT_NE(image, nullptr) << name << " has no image";
    // Read with every check, as a copy: the shipped image is sound throughout.
    OcrData *direct =
        ocrdata_image_load(image->data, image->size, table[i].size, hash_of(table[i].data, table[i].size), 0);
    // Needed besides the load by name: that one falls back to decoding when an image does not fit,
    // so the comparison below would pass even with an unusable image.
    ASSERT_NE(direct, nullptr) << name << ": its image is not of its bytes";
    ocrdata_free(direct);
    OcrData *from_image = ocrdata_load(name.c_str(), host_open, host_close, host_read);
    // The same bytes under a name without an image are decoded.
    const std::vector<uint8_t> bytes(table[i].data, table[i].data + table[i].size);
    // The explicit name keeps this load away from the image registered for the resource, so the
    // two sets come by different routes.
    OcrData *decoded = ocrtest::load_bytes(bytes, "DECODED");
    ASSERT_NE(from_image, nullptr) << name;
    ASSERT_NE(decoded, nullptr) << name;
    expect_same_set(from_image, decoded, name);
    ocrdata_free(from_image);
    ocrdata_free(decoded);
    ++checked;
  }
  // Keeps the test from passing on an empty table, where the loop would compare nothing.
  EXPECT_GE(checked, 5) << "the build compiles in the recognition data";
}

// Bytes registered at run time under the name of a compiled-in resource are the host's own data:
// they are decoded, never taken for the library's bytes its image was made from.
TEST_F(OcrImageTest, OwnDataUnderACompiledInNameIsDecoded) {
  size_t count = 0;
  const EngineResource *table = engine_embedded_resources(&count);
  std::string name;
  // Stops at the first recognition resource, as the loop condition fails once a name has been
  // found.
  for (size_t i = 0; i < count && name.empty(); ++i)
    if (strcasecmp(table[i].type, "OCR") == 0) name = table[i].name;
  ASSERT_FALSE(name.empty()) << "the build compiles in the recognition data";
  // The name must have an image, otherwise decoding would be the only possible route and the test
  // would show nothing.
  ASSERT_NE(resource_find("OCRIMAGE", name.c_str()), nullptr);
  const std::vector<uint8_t> bytes = ocrtest::packed(first_container());
  OcrData *decoded = ocrtest::load_bytes(bytes);
  ASSERT_NE(decoded, nullptr);
  // The registered bytes take precedence over the compiled-in ones of the same name. Had the image
  // been used all the same, the set would hold the compiled-in shapes and differ from the decoded
  // one.
  resource_register("ocr", name.c_str(), bytes.data(), bytes.size());
  OcrData *set = ocrdata_load(name.c_str(), host_open, host_close, host_read);
  // Removed right after the load, so that the name leads to the compiled-in data again for
  // whatever runs next.
  resource_unregister("ocr", name.c_str());
  ASSERT_NE(set, nullptr);
  expect_same_set(set, decoded, name + " registered over");
  ocrdata_free(set);
  ocrdata_free(decoded);
}

}  // namespace
