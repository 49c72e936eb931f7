/*
 * Draws small bitmaps and builds the candidate records and match settings that the shape tests
 * hand to the engine, and gives each test its own shape base. Drawing starts from a blank image
 * and puts ink through a bounds-checked setter, so strokes or shifts that run over an edge lose
 * only the part outside. The interior plane is computed under the shared match settings, so these
 * must be set before an image is given its plane. Page settings wait in a list that an installed
 * source copies out on request.
 */
#include "engine/recognition/tests/shape_images.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool TestImage::pixel(int y, int x) const {
  if (y < 0 || y >= rows || x < 0 || x >= width) return false;
  // Column 0 is the top bit of a word: x = 33 reads bit 30 of the row's second word.
  return (bits[y * words + x / 32] >> (31 - x % 32)) & 1u;
}

void TestImage::set(int y, int x, bool ink) {
  if (y < 0 || y >= rows || x < 0 || x >= width) return;
  uint32_t &w = bits[y * words + x / 32];
  const uint32_t bit = 1u << (31 - x % 32);
  w = ink ? (w | bit) : (w & ~bit);
}

MatchImage TestImage::descriptor(int halvings) const {
  MatchImage d{};
  d.rows = static_cast<int16_t>(rows);
  d.width = static_cast<int16_t>(width);
  d.words = static_cast<int16_t>(words);
  d.size = static_cast<int16_t>(rows * words * 4);
  d.halvings = static_cast<int16_t>(halvings);
  return d;
}

std::vector<uint32_t> TestImage::with_plane() const {
  std::vector<uint32_t> out(bits.begin(), bits.begin() + rows * words);
  // The second half starts as zeros and has the same shape as the bit rows, so plane row y begins
  // at word (rows + y) * words.
  out.resize(2 * rows * words, 0);
  const MatchImage d = descriptor();
  interior_plane(out.data(), out.data() + rows * words, &d);
  return out;
}

TestImage blank(int rows, int width) {
  TestImage t;
  t.rows = rows;
  t.width = width;
  t.words = (width + 31) / 32;
  t.bits.assign(static_cast<size_t>(rows) * t.words, 0);
  return t;
}

TestImage art(std::initializer_list<const char *> lines, bool border) {
  const int width = static_cast<int>(std::strlen(*lines.begin()));
  const int extra = border ? 4 : 0;
  TestImage t = blank(static_cast<int>(lines.size()) + extra, width);
  int y = border ? 2 : 0;
  for (const char *line : lines) {
    for (int x = 0; x < width && line[x] != '\0'; ++x)
      if (line[x] == '#') t.set(y, x);
    ++y;
  }
  return t;
}

TestImage moved(const TestImage &image, int dx, int dy) {
  TestImage t = blank(image.rows, image.width);
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.pixel(y, x)) t.set(y + dy, x + dx);
  return t;
}

TestImage glyph(int seed, int rows, int width, int ink_width) {
  TestImage t = blank(rows + 4, width);
  // Narrowed only after the image is made: strokes keep to the first columns while the image keeps
  // its full width.
  if (ink_width > 0) width = ink_width;
  // The + 1 keeps seed 0 from starting at state 0. The state depends on the seed alone, so a seed
  // draws the same glyph in every run.
  uint32_t state = 2654435761u * static_cast<uint32_t>(seed + 1);
  auto next = [&](int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
  };
  for (int stroke = 0; stroke < 3; ++stroke) {
    // A thick straight stroke between two points of the box.
    const int x0 = next(width), y0 = next(rows), x1 = next(width), y1 = next(rows);
    // Twice the distance in both axes keeps the stroke free of gaps, and the + 1 avoids a division
    // by zero when both ends coincide. From (2, 3) to (6, 5) this is 2 * (4 + 2) + 1 = 13.
    const int steps = 2 * (std::abs(x1 - x0) + std::abs(y1 - y0)) + 1;
    for (int s = 0; s <= steps; ++s) {
      const int x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
      for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
          const int yy = 2 + std::min(rows - 1, std::max(0, y + a));
          t.set(yy, std::min(width - 1, std::max(0, x + b)));
        }
    }
  }
  return t;
}

CandidateRecord candidates(std::initializer_list<std::pair<const char *, int>> list, int run) {
  CandidateRecord c{};
  int at = 0;
  for (const auto &[text, score] : list) {
    const int k = c.count++;
    // Strings lie end to end, each closed by a 0: "a" and "o" start at 0 and 2.
    c.string_index[k] = at;
    c.score[k] = score;
    for (const char *p = text; *p != '\0'; ++p) c.codes[at++] = static_cast<uint8_t>(*p);
    c.codes[at++] = 0;
  }
  if (c.count == 0) c.score[0] = 255;
  c.run = run;
  return c;
}

std::string first_string(const CandidateRecord &c) {
  const uint16_t *s = candidates_string(&c, 0);
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out += static_cast<char>(*s);
  return out;
}

void set_match(int compare_rule, int plane_rule, int family, int strategy, int strict) {
  MatchSettings &m = *match_settings();
  m.plane_present = 1;
  m.class_value = 1;
  m.compare_rule = static_cast<uint8_t>(compare_rule);
  m.plane_rule = static_cast<uint8_t>(plane_rule);
  m.family = static_cast<uint8_t>(family);
  m.strategy = static_cast<uint8_t>(strategy);
  m.strict = static_cast<uint8_t>(strict);
}

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"

namespace {
std::vector<int> g_pairs;
int test_source(void *, int *list) {
  // The reader gives room for 21 pairs.
  for (size_t i = 0; i < g_pairs.size() && i < 42; ++i) list[i] = g_pairs[i];
  return 0;
}
}  // namespace

void use_settings(std::initializer_list<int> pairs) {
  g_pairs.assign(pairs);
  // The source reports no length, so a (0, 0) pair closes the list: {7, 4} is handed over as 7, 4,
  // 0, 0.
  g_pairs.push_back(0);
  g_pairs.push_back(0);
  shape_settings_source_install(test_source);
}

void ShapeBaseFixture::SetUp() {
  engine_set_error_handler(ErrorLog::record);
  ErrorLog::clear();
  mem_ = engine_mem_callbacks();
  base_ = shapebase_create(&mem_);
  ASSERT_NE(base_, nullptr);
  set_match(1, 1);
}

void ShapeBaseFixture::TearDown() {
  // GoogleTest runs TearDown even when an assertion in SetUp failed, so the base may be null here.
  if (base_ != nullptr) shapebase_destroy(&mem_, base_);
  base_ = nullptr;
  shape_settings_source_install(nullptr);
  shapebase_set_current(nullptr);
  engine_set_error_handler(nullptr);
}

int ShapeBaseFixture::add_record(int page, const TestImage &image, int halvings, int density) {
  const std::vector<uint32_t> data = image.with_plane();
  const ShapeGeometry g{image.rows, image.width, static_cast<int32_t>(data.size() * 4), halvings, density};
  int r = -1;
  EXPECT_EQ(shape_record_add(pages(), page, data.data(), &g, &r), 0);
  return r;
}
