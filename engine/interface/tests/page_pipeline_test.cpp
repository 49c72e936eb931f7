// The page pipeline: pieces of a line, piece images (placement, white on black, halving, the
// recogniser's word order, specks), members shared by two lines, lines left without characters,
// words from character gaps with the narrow-character allowance, the word-gap threshold of
// proportional lines, line measures and line spacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/page_pipeline.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/interface/tests/page_tables.h"
#include "engine/recognition/dictionary_word.h"

namespace {

// The stores, page and parameters of one pipeline run.
struct PipelineRig {
  PageTables t;
  Bitmap page{256, 320}, cleaned{256, 320};
  ImageRecord page_rec{}, cleaned_rec{};
  RecognitionParams params{};
  AnalysisSettings settings{};
  AnalysisContext context{};
  PipelineRun run{};
  std::vector<int> progress_done;

  static PipelineRig *current;
  static int progress(int, int done, int) {
    current->progress_done.push_back(done);
    return 0;
  }

  PipelineRig() {
    current = this;
    params.resolution = 300;
    params.pitch_kind = PITCH_KIND_AUTOMATIC;
    settings = AnalysisSettings{0, 4, 256, 0, 0, 32, 8, 324, 0, 0, 3, 32, 128, 1, 0, 0, 0, 0};  // as a run sets them
    context = AnalysisContext{&t.mem, &params, &settings};
    page_rec = ImageRecord{page.bytes.data(), uint16_t(page.height), uint16_t(page.width), uint16_t(page.stride), 300, 0};
    cleaned_rec = page_rec;
    cleaned_rec.rows = cleaned.bytes.data();
    run = PipelineRun{&context, &page_rec, &cleaned_rec, nullptr, t.zones, t.edges, t.cells, t.lines,
                      t.members, t.words, t.chars, 0, 0, nullptr, -1, 0, 0, 0, 0, 0};
  }

  // The characters of a line as the recogniser leaves them: chained from the line's first member.
  void line_chars(int line, const std::vector<std::vector<int>> &boxes_gaps, const std::vector<std::u16string> &texts) {
    int last = -1;
    for (size_t i = 0; i < boxes_gaps.size(); ++i) {
      const auto &b = boxes_gaps[i];
      const int c = t.add_char(b[0], b[1], b[2], b[3], -1, b[4]);
      t.set_text(c, i < texts.size() ? texts[i] : u"x");
      t.chr(c)->word = int16_t(line);
      if (last == -1) t.line(line)->first_member = int16_t(c);
      else t.chr(last)->next_char = int16_t(c);
      last = c;
    }
  }
};
PipelineRig *PipelineRig::current = nullptr;

class PipelineTest : public EngineTest {};

TEST(LinePiecesTest, MembersGroupIntoPieces) {
  struct M {
    int left, top, right, bottom, shared, colour;
  };
  struct Case {
    const char *what;
    std::vector<M> members;
    std::vector<int16_t> piece_of;
    std::vector<uint8_t> two_line, inverse;
  };
  const Case cases[] = {
      {"plain members make one piece", {{0, 0, 10, 20, 0, 0}, {12, 0, 20, 20, 0, 0}, {25, 0, 30, 20, 0, 0}},
       {0, 0, 0}, {0}, {0}},
      {"a change of colour opens a piece", {{0, 0, 10, 20, 0, 0}, {12, 0, 20, 20, 0, 1}, {25, 0, 30, 20, 0, 1}},
       {0, 1, 1}, {0, 0}, {0, 1}},
      {"a shared member takes in neighbours that hang into it",
       {{6, 10, 14, 30, 0, 0}, {8, 5, 40, 60, 1, 0}, {34, 30, 42, 50, 0, 0}, {50, 0, 60, 20, 0, 0}},
       {0, 0, 0, 1}, {1, 0}, {0, 0}},
      {"neighbours beside it stay apart",
       {{0, 0, 6, 20, 0, 0}, {8, 5, 40, 60, 1, 0}, {42, 0, 50, 20, 0, 0}},
       {0, 1, 2}, {0, 1, 0}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    std::vector<int16_t> ids;
    for (const M &m : c.members) ids.push_back(int16_t(t.add_member(-1, m.left, m.top, m.right, m.bottom, m.shared, m.colour)));
    std::vector<int16_t> piece_of(ids.size(), -1);
    std::vector<uint8_t> two_line(ids.size(), 9), inverse(ids.size(), 9);
    const int n = line_group_pieces(t.members, ids.data(), int(ids.size()), piece_of.data(), two_line.data(),
                                    inverse.data());
    ASSERT_EQ(n, int(c.two_line.size()));
    EXPECT_EQ(piece_of, c.piece_of);
    EXPECT_EQ(std::vector<uint8_t>(two_line.begin(), two_line.begin() + n), c.two_line);
    EXPECT_EQ(std::vector<uint8_t>(inverse.begin(), inverse.begin() + n), c.inverse);
  }
}

TEST(PieceImageTest, PixelsLandByTheImagesFirstWord) {
  PipelineRig r;
  r.page.set(40, 10);
  r.page.set(49, 19);
  r.page.set(60, 10);  // outside the member
  const int16_t m = int16_t(r.t.add_member(-1, 35, 8, 50, 20));
  const LinePiece piece{35, 50, 8, 20, &m, 1, 0, 0};
  PieceImage im{};
  ASSERT_EQ(piece_image_build(&r.run, &piece, 0, &im), 0);
  EXPECT_EQ(im.factor, 1);
  EXPECT_EQ(im.x_base, 32);
  EXPECT_EQ(im.top, 8);
  EXPECT_EQ(im.words, 1);
  EXPECT_EQ(im.height, 12);
  EXPECT_EQ(im.x_offset, 3);
  EXPECT_EQ(im.width, 15);
  auto bit = [&](int x, int y) { return (im.rows[y * im.stride + x / 8] & (0x80 >> (x % 8))) != 0; };
  EXPECT_TRUE(bit(8, 2));
  EXPECT_TRUE(bit(17, 11));
  EXPECT_FALSE(bit(28, 2));
  std::vector<uint32_t> words(size_t(im.words) * (im.height + 1));
  piece_image_to_words(&im, words.data());
  EXPECT_EQ(words[2], 0x00800000u);
  handle_free(&r.t.mem, im.rows);
}

TEST(PieceImageTest, WhiteOnBlackMembersAreInverted) {
  PipelineRig r;
  r.page.fill(0, 0, 16, 4);
  r.page.set(5, 2, false);
  const int16_t m = int16_t(r.t.add_member(-1, 2, 0, 10, 4, 0, 1));
  const LinePiece piece{2, 10, 0, 4, &m, 1, 0, 1};
  PieceImage im{};
  ASSERT_EQ(piece_image_build(&r.run, &piece, 0, &im), 0);
  EXPECT_EQ(im.rows[2 * im.stride], 0x04);  // only the white pixel of the box is ink
  EXPECT_EQ(im.rows[0], 0x00);
  handle_free(&r.t.mem, im.rows);
}

TEST(PieceImageTest, TallPiecesAreHalved) {
  PipelineRig r;
  r.page.set(41, 11);
  r.page.set(100, 210);
  const int16_t m = int16_t(r.t.add_member(-1, 36, 10, 110, 220));
  const LinePiece piece{36, 110, 10, 220, &m, 1, 0, 0};
  PieceImage im{};
  ASSERT_EQ(piece_image_build(&r.run, &piece, 0, &im), 0);
  EXPECT_EQ(im.factor, 2);
  EXPECT_EQ(im.height, 105);
  EXPECT_EQ(im.words, 2);  // (110 - 32) / 2 = 39 columns
  EXPECT_EQ(im.x_offset, 2);
  EXPECT_EQ(im.width, 37);
  auto bit = [&](int x, int y) { return (im.rows[y * im.stride + x / 8] & (0x80 >> (x % 8))) != 0; };
  EXPECT_TRUE(bit(4, 0));    // (41, 11): any of its 2 x 2 pixels makes a target pixel black
  EXPECT_TRUE(bit(34, 100));
  handle_free(&r.t.mem, im.rows);
}

TEST(PieceImageTest, RecognisersWordOrderPutsTheLeftmostWordLast) {
  PieceImage im{};
  unsigned char rows[2 * 8] = {0x80, 0, 0, 0, 0, 0, 0x12, 0x34};
  im.rows = rows;
  im.stride = 8;
  im.words = 2;
  im.height = 1;
  uint32_t words[4] = {};
  piece_image_to_words(&im, words);
  EXPECT_EQ(words[1], 0x80000000u);
  EXPECT_EQ(words[0], 0x00001234u);
}

TEST(PieceImageTest, NoisyZonesLoseTheirSpecks) {
  PipelineRig r;
  r.page.fill(10, 10, 12, 11);  // 2 pixels: a speck
  r.page.fill(20, 10, 25, 11);  // 5 pixels: kept
  const int16_t m = int16_t(r.t.add_member(-1, 0, 0, 40, 20));
  const LinePiece piece{0, 40, 0, 20, &m, 1, 0, 0};
  for (int mode : {0, 3}) {
    PieceImage im{};
    ASSERT_EQ(piece_image_build(&r.run, &piece, mode, &im), 0);
    EXPECT_EQ(im.rows[10 * im.stride + 1] != 0, mode == 0);
    EXPECT_NE(im.rows[10 * im.stride + 2], 0);
    handle_free(&r.t.mem, im.rows);
  }
}

// In a zone strewn with specks, a pixel with no ink among its eight neighbours is erased from a
// piece tall enough that print never leaves so small a mark; in smaller print it may be a full
// stop, and in a zone without specks what is left of a hairline: there it stays.
TEST(PieceImageTest, LonePixelsLeaveTallPiecesOfSpeckledZones) {
  struct Case {
    const char *what;
    std::vector<std::array<int, 2>> ink;
    int bottom, speckled;
    std::vector<bool> kept;  // each ink pixel
  };
  const std::vector<Case> cases = {
      {"a lone pixel in a tall piece", {{40, 10}}, 30, 1, {false}},
      {"a lone pixel in a piece just tall enough", {{40, 10}}, LONE_PIXEL_ROWS, 1, {false}},
      {"a lone pixel in smaller print", {{40, 10}}, LONE_PIXEL_ROWS - 1, 1, {true}},
      {"a lone pixel in a zone without specks", {{40, 10}}, 30, 0, {true}},
      {"two pixels side by side", {{40, 10}, {41, 10}}, 30, 1, {true, true}},
      {"two pixels corner to corner", {{40, 10}, {41, 11}}, 30, 1, {true, true}},
      {"corner to corner across a byte's edge", {{39, 10}, {40, 11}}, 30, 1, {true, true}},
      {"and the other way", {{40, 10}, {39, 11}}, 30, 1, {true, true}},
      {"two pixels a pixel apart", {{40, 10}, {42, 10}}, 30, 1, {false, false}},
      {"on the first and last rows", {{40, 0}, {41, 29}, {42, 29}}, 30, 1, {false, true, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PipelineRig r;
    r.run.speckled = c.speckled;
    for (const auto &p : c.ink) r.page.set(p[0], p[1]);
    const int16_t m = int16_t(r.t.add_member(-1, 32, 0, 80, c.bottom));
    const LinePiece piece{32, 80, 0, int16_t(c.bottom), &m, 1, 0, 0};
    PieceImage im{};
    ASSERT_EQ(piece_image_build(&r.run, &piece, 0, &im), 0);
    for (size_t i = 0; i < c.ink.size(); ++i) {
      const int x = c.ink[i][0] - im.x_base, y = c.ink[i][1] - im.top;
      EXPECT_EQ((im.rows[y * im.stride + x / 8] & (0x80 >> (x % 8))) != 0, c.kept[i]) << "pixel " << i;
    }
    handle_free(&r.t.mem, im.rows);
  }
}

// Salt noise leaves pixels far from any ink all over a zone; print, even broken print, leaves
// few, and those near its strokes.
TEST(SmallPrintTest, ZonesStrewnWithSpecksAreToldFromBrokenPrint) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 255, 199);
  auto speckled = [&](const Bitmap &page) {
    const ImageRecord rec{const_cast<unsigned char *>(page.bytes.data()), uint16_t(page.height), uint16_t(page.width),
                          uint16_t(page.stride), 300, 0};
    return zone_speckled(&rec, t.zone(z));
  };
  // Strokes: 40 rows of 40 bars 2 pixels wide (3,200 pixels of ink).
  Bitmap print(256, 200);
  for (int y = 40; y < 80; ++y)
    for (int x = 10; x < 250; x += 6) print.fill(x, y, x + 2, y + 1);
  EXPECT_EQ(speckled(print), 0);
  // Broken hairlines: single pixels two rows under the bars, each within two pixels of a stroke.
  Bitmap broken = print;
  for (int x = 10; x < 250; x += 6) broken.set(x, 81);
  EXPECT_EQ(speckled(broken), 0);
  // Specks far from the print and from one another: too few on their own, then enough but too
  // few for so much ink, then enough.
  Bitmap specks(256, 200);
  for (int k = 0; k < ZONE_SPECKS_LEAST - 1; ++k) specks.set(10 + 15 * k, 120);
  EXPECT_EQ(speckled(specks), 0);
  Bitmap salted = print;
  for (int k = 0; k < ZONE_SPECKS_LEAST; ++k) salted.set(10 + 15 * k, 120);
  EXPECT_EQ(speckled(salted), 0);
  for (int k = 0; k < 30; ++k) salted.set(10 + 8 * k, 150);
  EXPECT_EQ(speckled(salted), 1);
  // Two pixels side by side are not lone.
  Bitmap pairs = print;
  for (int k = 0; k < 40; ++k) pairs.fill(10 + 6 * k, 150, 12 + 6 * k, 151);
  EXPECT_EQ(speckled(pairs), 0);
  EXPECT_EQ(zone_speckled(nullptr, t.zone(z)), 0);
}

// A repeatable stream of numbers below n, for the random pages of the ink tests.
struct RandomBelow {
  uint32_t seed;
  int operator()(int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  }
};

// image_ink_within answers whether any other pixel within `reach` columns and rows is ink, the
// image's edges and its width (not the padding of its rows) bounding the search: checked against
// every pixel of a box on random pages, at the edges and in the padding beyond the width.
TEST(SmallPrintTest, InkWithinReachMatchesTheWholeBox) {
  RandomBelow next{7};
  for (int round = 0; round < 40; ++round) {
    Bitmap page(21 + next(12), 9 + next(8));
    const int density = 2 + next(20);
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < 8 * page.stride; ++x)
        if (next(100) < density) page.set(x, y);  // the padding past the width holds ink too
    const ImageRecord rec{page.bytes.data(), uint16_t(page.height), uint16_t(page.width), uint16_t(page.stride), 300, 0};
    for (int reach = 0; reach <= 2; ++reach)
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
          int near = 0;
          for (int v = std::max(0, y - reach); v <= std::min(page.height - 1, y + reach); ++v)
            for (int u = std::max(0, x - reach); u <= std::min(page.width - 1, x + reach); ++u)
              if ((u != x || v != y) && page.get(u, v)) near = 1;
          ASSERT_EQ(image_ink_within(&rec, x, y, reach), near) << "round " << round << " at " << x << "," << y;
        }
  }
}

// The zone measures read the page in words of 64 pixels: on random pages (ink in the padding past
// the width too) and random boxes (across word edges, at the page's edges and beyond them), the
// lone pixels and the runs they count are those found pixel by pixel, each pixel's neighbourhood
// asked of image_ink_within.
TEST(SmallPrintTest, ZoneMeasuresMatchThePixels) {
  RandomBelow next{11};
  for (int round = 0; round < 300; ++round) {
    Bitmap page(1 + next(200), 1 + next(12));
    const int density = 1 + next(round % 3 == 0 ? 8 : 70);
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < 8 * page.stride; ++x)
        if (next(100) < density) page.set(x, y);
    const ImageRecord rec{page.bytes.data(), uint16_t(page.height), uint16_t(page.width), uint16_t(page.stride), 300, 0};
    PageTables t;
    const int left = next(page.width + 4) - 2, top = next(page.height + 2) - 1;
    const int right = left + next(page.width + 70), bottom = top + next(page.height + 2);
    const int z = t.add_rect_zone(ZONE_TEXT, 0, left, top, right, bottom);
    const ZoneRecord *box = t.zone(z);
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << page.width << " x " << page.height << ", box "
                                    << box->left << "," << box->top << " to " << box->right << "," << box->bottom);
    // The pixels of the zone's box on the page, inclusive of its right and bottom edges.
    const int x0 = std::max(0, int(box->left)), x1 = std::min(page.width, box->right + 1);
    const int y0 = std::max(0, int(box->top)), y1 = std::min(page.height, box->bottom + 1);
    int64_t ink = 0, lone = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (page.get(x, y)) ++ink, lone += image_ink_within(&rec, x, y, 2) == 0 ? 1 : 0;
    EXPECT_EQ(zone_speckled(&rec, t.zone(z)), lone >= ZONE_SPECKS_LEAST && lone * ZONE_SPECKS_SHARE >= ink ? 1 : 0);
    for (int skip = 0; skip <= 1; ++skip) {
      ZoneRunCounts want{}, got{};
      for (int y = y0; y < y1; ++y) {
        const int k = y & 1;
        int start = -1, end = -1;  // the run open, the end of the last run
        for (int x = x0; x <= x1; ++x) {
          const bool black = x < x1 && page.get(x, y) && !(skip != 0 && image_ink_within(&rec, x, y, 1) == 0);
          if (black && start < 0) {
            start = x;
            if (end >= 0) ++want.gaps[k], want.narrow[k] += start - end <= 2 ? 1 : 0;
          } else if (!black && start >= 0) {
            const int length = x - start;
            if (length < 12) ++want.runs[k], want.ink[k] += length;
            want.ones[k] += length == 1 ? 1 : 0;
            want.twos[k] += length == 2 ? 1 : 0;
            end = x;
            start = -1;
          }
        }
      }
      ASSERT_EQ(zone_run_counts(&rec, t.zone(z), skip, &got), 0);
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(got.runs[k], want.runs[k]) << "skip " << skip << " row kind " << k;
        EXPECT_EQ(got.ones[k], want.ones[k]) << "skip " << skip << " row kind " << k;
        EXPECT_EQ(got.twos[k], want.twos[k]) << "skip " << skip << " row kind " << k;
        EXPECT_EQ(got.gaps[k], want.gaps[k]) << "skip " << skip << " row kind " << k;
        EXPECT_EQ(got.narrow[k], want.narrow[k]) << "skip " << skip << " row kind " << k;
        EXPECT_EQ(got.ink[k], want.ink[k]) << "skip " << skip << " row kind " << k;
      }
    }
  }
}

TEST(PieceImageTest, PiecesWithoutMembersOrPixelsAreRefused) {
  PipelineRig r;
  const int16_t m = int16_t(r.t.add_member(-1, 0, 0, 40, 20));
  PieceImage im{};
  const LinePiece none{0, 40, 0, 20, &m, 0, 0, 0}, flat{10, 10, 0, 20, &m, 1, 0, 0};
  EXPECT_EQ(piece_image_build(&r.run, &none, 0, &im), -1);
  EXPECT_EQ(piece_image_build(&r.run, &flat, 0, &im), -1);
}

TEST_F(PipelineTest, SharedMembersAreCutInTwoWhenNotRecognisedAsOne) {
  PipelineRig r;
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 200, 100);
  const int a = r.t.add_line(z, -1, 0, 0, 200, 40);
  const int b = r.t.add_line(z, -1, 0, 40, 200, 80);
  r.page.fill(12, 0, 18, 60);
  const int shared = r.t.add_member(a, 10, 0, 20, 60, 1);
  r.t.add_member(a, 30, 0, 40, 30);
  r.t.add_member(b, 5, 45, 9, 70);
  const int last = r.t.add_member(b, 50, 45, 60, 70, 1);
  ASSERT_EQ(zone_split_shared_members(&r.run, z, 0), 0);
  EXPECT_EQ(r.t.member(shared)->bottom, 30);
  EXPECT_EQ(r.t.member(shared)->shared_count, 0);
  EXPECT_EQ(r.t.member(last)->shared_count, 0);  // nothing below the last line: only the flag goes
  EXPECT_EQ(r.t.member(last)->bottom, 70);
  ASSERT_EQ(r.t.line(b)->member_count, 3);
  const int lower = r.t.member(r.t.line(b)->first_member)->next_member;  // between lefts 5 and 50
  EXPECT_EQ(r.t.member(lower)->top, 30);
  EXPECT_EQ(r.t.member(lower)->bottom, 60);
  EXPECT_EQ(r.t.member(lower)->left, 10);
  EXPECT_EQ(r.t.member(lower)->shared_count, 0);
  EXPECT_EQ(pool_count(r.t.chars), 0);  // the trial's characters are given back
}

TEST_F(PipelineTest, LinesWithoutCharactersLeaveTheirZone) {
  PipelineRig r;
  r.params.progress = PipelineRig::progress;
  r.run.total = 100;
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 10, 200, 110);
  const int a = r.t.add_line(z, -1, 0, 10, 200, 40);
  const int b = r.t.add_line(z, -1, 0, 50, 200, 90);
  r.t.add_member(a, 10, 15, 20, 35);
  r.t.add_member(b, 10, 55, 20, 85);
  r.t.add_member(b, 30, 55, 40, 85);
  ASSERT_EQ(zone_recognize(&r.run, z), 0);
  EXPECT_EQ(r.t.zone(z)->first_line, -1);
  EXPECT_EQ(r.t.zone(z)->line_count, 0);
  EXPECT_EQ(pool_count(r.t.lines), 0);
  EXPECT_EQ(pool_count(r.t.members), 0);
  EXPECT_EQ(r.progress_done, (std::vector<int>{30, 80, 100}));  // after each line, then the zone
  EXPECT_EQ(r.run.done, 100);
}

// A grey page that counts how the pipeline reads it.
struct GreyRows {
  int restarts = 0, rows_read = 0, last_row = -1;
  static int read(void *source, int next, unsigned char *row) {
    auto *g = static_cast<GreyRows *>(source);
    if (next == 0) {
      ++g->restarts;
      g->last_row = 0;
    } else {
      ++g->last_row;
    }
    ++g->rows_read;
    row[0] = 200;
    return 0;
  }
};

TEST_F(PipelineTest, GreyRowsAreReadOnwardAndAgainOnlyForRowsAlreadyPassed) {
  PipelineRig r;
  GreyRows source;
  const GreyPage grey{GreyRows::read, &source, 1, r.page.width, r.page.height};
  r.run.grey = &grey;
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 10, 200, 110);
  const int a = r.t.add_line(z, -1, 0, 10, 200, 40);
  const int b = r.t.add_line(z, -1, 0, 50, 200, 90);
  r.t.add_member(a, 10, 15, 20, 35);
  r.t.add_member(b, 10, 55, 20, 85);
  ASSERT_EQ(zone_recognize(&r.run, z), 0);
  EXPECT_EQ(source.restarts, 1);
  EXPECT_EQ(source.last_row, 84);
  EXPECT_EQ(source.rows_read, 85);
  // A zone above the rows already read starts the page again.
  const int y = r.t.add_rect_zone(ZONE_TEXT, 1, 0, 0, 200, 9);
  r.t.add_member(r.t.add_line(y, -1, 0, 0, 200, 9), 10, 2, 20, 8);
  ASSERT_EQ(zone_recognize(&r.run, y), 0);
  EXPECT_EQ(source.restarts, 2);
  EXPECT_EQ(source.last_row, 7);
  handle_free(&r.t.mem, r.run.grey_row);
}

TEST_F(PipelineTest, ZoneRecognitionNeedsItsMembers) {
  PipelineRig r;
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 10, 200, 110);
  r.run.members = nullptr;
  EXPECT_EQ(zone_recognize(&r.run, z), -1);
  EXPECT_EQ(zone_recognize(&r.run, 42), -1);
}

TEST(WordGapTest, AllowanceForNarrowCharacters) {
  struct Case {
    std::u16string previous, current;
    int allowance;
  };
  const Case cases[] = {
      {u"1", u"l", 15},  // 40 x 96 / 256
      {u"l", u"\x0001", 15},
      {u"1", u"5", 7},   // 40 x 48 / 256
      {u"l", u".", 7},
      {u"1", u"1", 15},
      {u"7", u"1", 7},   // the following character's height
      {u"$", u"l", 7},
      {u"a", u"l", 0},
      {u"1", u"a", 0},
      {u"11", u"l", 0},  // a character of two codes is not narrow
  };
  for (const Case &c : cases) {
    CharResult p{}, q{};
    p.top = q.top = 0;
    p.bottom = q.bottom = 40;
    for (size_t i = 0; i < c.previous.size(); ++i) p.text[i] = c.previous[i];
    for (size_t i = 0; i < c.current.size(); ++i) q.text[i] = c.current[i];
    EXPECT_EQ(char_gap_allowance(&p, &q), c.allowance);
  }
}

TEST(WordGapTest, BesideADashTheGapIsTheBoxesDistance) {
  // "E-7781": the "7" comes down to the dash's height well right of its box; the gap measure (10)
  // counts to the stroke, the boxes are 3 apart. A dash read as a low line counts the same.
  struct Case {
    std::u16string previous, current;
    int left, right, gap, allowance;
  };
  const Case cases[] = {
      {u"-", u"7", 1475, 1478, 10, 7},
      {u"E", u"-", 1462, 1464, 3, 1},
      {u"_", u"7", 1475, 1478, 10, 7},
      {u"-", u"7", 1475, 1495, 24, 4},   // a spaced dash keeps most of its gap
      {u"-", u"7", 1475, 1470, 2, 2},    // overlapping boxes: the whole gap
      {u"a", u"7", 1475, 1478, 10, 0},
  };
  for (const Case &c : cases) {
    CharResult p{}, q{};
    p.bottom = q.bottom = 40;
    p.right = static_cast<int16_t>(c.left);
    q.left = static_cast<int16_t>(c.right);
    q.gap = static_cast<int16_t>(c.gap);
    for (size_t i = 0; i < c.previous.size(); ++i) p.text[i] = c.previous[i];
    for (size_t i = 0; i < c.current.size(); ++i) q.text[i] = c.current[i];
    EXPECT_EQ(char_gap_allowance(&p, &q), c.allowance) << c.left << " " << c.right;
  }
}

TEST_F(PipelineTest, FixedPitchWordsSplitAtThreeQuartersOfTheCharacterWidth) {
  PipelineRig r;
  r.params.pitch_kind = PITCH_KIND_FIXED;
  r.params.pitch_value = 10;  // 300 / 10 = 30 pixels a character, threshold 22
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 300, 50);
  const int l = r.t.add_line(z, -1, 0, 0, 300, 50);
  r.line_chars(l, {{0, 0, 20, 30, 0}, {25, 5, 45, 35, 5}, {75, 0, 95, 30, 30}, {117, 0, 137, 30, 22}, {160, 0, 180, 30, 23}},
               {u"a", u"b", u"c", u"d", u"e"});
  ASSERT_EQ(zone_postpass(&r.run, z), 0);
  const TextLine *line = r.t.line(l);
  EXPECT_EQ(line->word_gap, 22);
  EXPECT_EQ(line->pitch, 30);
  EXPECT_EQ(line->member_count, 3);
  const WordRecord *w = r.t.word(line->first_member);
  EXPECT_EQ(w->char_count, 2);
  EXPECT_EQ(w->left, 0);
  EXPECT_EQ(w->right, 45);
  EXPECT_EQ(w->bottom, 35);
  EXPECT_EQ(w->line, l);
  EXPECT_EQ(r.t.chr(w->first_char)->word, line->first_member);
  EXPECT_EQ(r.t.chr(1)->next_char, -1);  // the chain is cut between words
  EXPECT_EQ(r.t.word(w->next_word)->char_count, 2);
  EXPECT_EQ(r.t.word(r.t.word(w->next_word)->next_word)->next_word, -1);
}

TEST_F(PipelineTest, TheNarrowAllowanceKeepsDigitsTogether) {
  PipelineRig r;
  r.params.pitch_kind = PITCH_KIND_FIXED;
  r.params.pitch_value = 10;
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 300, 50);
  const int l = r.t.add_line(z, -1, 0, 0, 300, 50);
  // A gap of 30 after "1" before "l" (height 40, allowance 15): 30 - 15 = 15 stays below 22.
  r.line_chars(l, {{0, 0, 4, 40, 0}, {34, 0, 38, 40, 30}}, {u"1", u"l"});
  ASSERT_EQ(zone_postpass(&r.run, z), 0);
  EXPECT_EQ(r.t.line(l)->member_count, 1);
}

// Small print of tabular figures ("0161 496 0012" at 150 dpi): the foot of the "1" fills its
// cell, so the gap of 7 before "4" is a plain word space, though the narrow allowance (2 at a
// height of 11) takes it down to the threshold of 5. A gap of three times the line's middle gap
// opens the word; the gaps of 3 after the other "1"s do not.
TEST_F(PipelineTest, AWideGapAfterANarrowDigitStillOpensAWord) {
  PipelineRig r;
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 300, 50);
  const int l = r.t.add_line(z, -1, 0, 0, 300, 50);
  const int gaps[] = {0, 1, 2, 3, 7, 2, 1, 2, 3, 2};
  const char16_t *texts[] = {u"0", u"1", u"6", u"1", u"4", u"9", u"6", u"0", u"1", u"2"};
  std::vector<std::vector<int>> boxes;
  std::vector<std::u16string> codes;
  int x = 0;
  for (int i = 0; i < 10; ++i) {
    x += gaps[i];
    boxes.push_back({x, 0, x + 10, 11, gaps[i]});
    codes.push_back(texts[i]);
    x += 10;
  }
  r.line_chars(l, boxes, codes);
  ASSERT_EQ(zone_postpass(&r.run, z), 0);
  const TextLine *line = r.t.line(l);
  EXPECT_EQ(line->word_gap, 5);
  ASSERT_EQ(line->member_count, 2);
  EXPECT_EQ(r.t.word(line->first_member)->char_count, 4);
}

// The ink of a line's letters, drawn into the page given their boxes {left, top, right, bottom,
// gap}; the line's core band is rows 2 to 10.
using LineInk = std::function<void(Bitmap &, const std::vector<std::vector<int>> &)>;

// A line of letters 10 wide and 11 high from "text:gap" items, e.g. {"o:0", "f:2", "t:7"}, on a
// blank page unless `ink` draws them; an item "text:gap:top" starts lower than row 0. The words
// zone_postpass builds, each its characters' text run together.
std::vector<std::string> postpass_words(const std::vector<std::string> &items, const LineInk &ink = nullptr,
                                        const std::function<void(PipelineRig &)> &setup = nullptr) {
  PipelineRig r;
  if (setup) setup(r);
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 1000, 50);
  const int l = r.t.add_line(z, -1, 0, 0, 1000, 50);
  r.t.line(l)->core_top = 2;
  r.t.line(l)->core_bottom = 11;
  std::vector<std::vector<int>> boxes;
  std::vector<std::u16string> texts;
  int x = 0;
  for (const std::string &item : items) {
    const size_t colon = item.find(':'), second = item.find(':', colon + 1);
    const int gap = std::stoi(item.substr(colon + 1));
    const int top = second == std::string::npos ? 0 : std::stoi(item.substr(second + 1));
    x += gap;
    boxes.push_back({x, top, x + 10, 11, gap});
    texts.emplace_back(item.begin(), item.begin() + colon);
    x += 10;
  }
  if (ink) ink(r.page, boxes);
  r.line_chars(l, boxes, texts);
  EXPECT_EQ(zone_postpass(&r.run, z), 0);
  std::vector<std::string> words;
  for (int w = r.t.line(l)->first_member; w != -1; w = r.t.word(w)->next_word) {
    std::string word;
    for (int c = r.t.word(w)->first_char; c != -1; c = r.t.chr(c)->next_char)
      for (int k = 0; k < CHAR_TEXT_SLOTS && r.t.chr(c)->text[k] != 0; ++k) word += char(r.t.chr(c)->text[k]);
    words.push_back(word);
  }
  return words;
}

// `a` followed by `b`: a line's items or words after a shared start.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An f in the box of item `f` whose arm reaches `f_arm` columns right of its stem, and a t in the
// next box whose bar reaches `t_bar` columns left of its stem; both stems stand in the core band.
LineInk f_and_t(size_t f, int f_arm, int t_bar) {
  return [=](Bitmap &page, const std::vector<std::vector<int>> &boxes) {
    const int fx = boxes[f][0] + 1, tx = boxes[f + 1][2] - 3;
    page.fill(fx, 0, fx + 2, 11);
    page.fill(fx, 2, fx + 2 + f_arm, 4);
    page.fill(tx, 1, tx + 2, 11);
    page.fill(tx - t_bar, 3, tx + 2, 5);
  };
}

// The dictionary of a test: the words of `held()`, none of them called rare.
struct TestWords {
  static std::vector<std::u16string> &held() {
    static std::vector<std::u16string> words;
    return words;
  }
  static int ready(PpSession *) { return 1; }
  static int lookup(PpSession *, const uint16_t *word, uint8_t *score) {
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    const bool found = std::find(held().begin(), held().end(), w) != held().end();
    *score = found ? 0 : 255;
    return found ? static_cast<int>(w.size()) : 0;
  }
};

// Thresholded print doubled to 240 dpi: letters 1 to 5 apart, words 11 to 14, threshold 7. A gap of
// 8 (a pixel over) between "pa" and "ck" is doubtful: it opens no word when the dictionary holds
// "pack" and not both halves, or holds none of the three; it opens one between two words it holds
// and beside one it holds whose join it does not. A word joined so goes on to the next doubtful
// gap ("p a ck"). A gap of 9 or no dictionary leave the gap as it stands. A zone read as broken
// print (thresholded at 150 dpi, enlarged twice) doubts gaps up to three pixels over at 300 dpi;
// one read with the thresholded shapes keeps its one pixel, broken or not. Other print at 200 dpi
// and more doubts three pixels too, but joins only into a word the dictionary holds: none held
// stays two words; below 200 dpi the gap stands.
TEST_F(PipelineTest, DoubtfulGapsOfThresholdedPrintGoByTheDictionary) {
  struct Case {
    const char *what;
    std::vector<std::u16string> held;
    std::vector<std::string> tail, words;
    int resolution = 240;
    bool dictionary = true;
    int broken = 0;  // the zone read as broken print
  };
  const std::vector<std::string> head = {"a:0", "b:2", "c:3", "d:12", "e:2", "f:3", "g:11", "h:1", "i:4", "j:13"};
  const std::vector<std::string> start = {"abc", "def", "ghi", "j"};
  const std::vector<std::string> split = {"p:12", "a:5", "c:8", "k:3"};
  const Case cases[] = {
      {"join held", {u"pack"}, split, joined(start, {"pack"})},
      {"both halves held", {u"pack", u"pa", u"ck"}, split, joined(start, {"pa", "ck"})},
      {"one half held", {u"pa"}, split, joined(start, {"pa", "ck"})},
      {"none held", {}, split, joined(start, {"pack"})},
      {"joined on", {u"pack"}, {"p:12", "a:8", "c:8", "k:5"}, joined(start, {"pack"})},
      {"two pixels over", {u"pack"}, {"p:12", "a:5", "c:9", "k:3"}, joined(start, {"pa", "ck"})},
      {"plain print at 300 dpi", {u"pack"}, split, joined(start, {"pack"}), 300},
      {"plain print, three over", {u"pack"}, {"p:12", "a:5", "c:10", "k:3"}, joined(start, {"pack"}), 300},
      {"plain print, four over", {u"pack"}, {"p:12", "a:5", "c:11", "k:3"}, joined(start, {"pa", "ck"}), 300},
      {"plain print, none held", {}, split, joined(start, {"pa", "ck"}), 300},
      {"plain print, both halves held", {u"pack", u"pa", u"ck"}, split, joined(start, {"pa", "ck"}), 300},
      {"plain print at 200 dpi", {u"pack"}, split, joined(start, {"pack"}), 200},
      {"plain print at 150 dpi", {u"pack"}, split, joined(start, {"pa", "ck"}), 150},
      {"no dictionary", {u"pack"}, split, joined(start, {"pa", "ck"}), 240, false},
      {"broken print at 300 dpi", {u"pack"}, split, joined(start, {"pack"}), 300, true, 1},
      {"broken print, three over", {u"pack"}, {"p:12", "a:5", "c:10", "k:3"}, joined(start, {"pack"}), 300, true, 1},
      {"broken print, four over", {u"pack"}, {"p:12", "a:5", "c:11", "k:3"}, joined(start, {"pa", "ck"}), 300, true, 1},
      {"thresholded shapes first", {u"pack"}, {"p:12", "a:5", "c:9", "k:3"}, joined(start, {"pa", "ck"}), 240, true, 1},
  };
  const LexiconCalls calls{TestWords::ready, TestWords::lookup, nullptr, nullptr, nullptr, nullptr};
  word_path_lexicon_install(&calls);
  int storage = 0;
  for (const Case &c : cases) {
    TestWords::held() = c.held;
    const auto setup = [&](PipelineRig &r) {
      r.page_rec.resolution = static_cast<uint16_t>(c.resolution);
      r.run.broken_print = c.broken;
      r.params.language_session = c.dictionary ? reinterpret_cast<PpSession *>(&storage) : nullptr;
    };
    EXPECT_EQ(postpass_words(joined(head, c.tail), nullptr, setup), c.words) << c.what;
  }
  word_path_lexicon_install(nullptr);
}

// Clean print at 300 dpi, threshold 7, middle gap 3. A gap of 8 after a lone capital that starts
// a word ("N ews") or before an apostrophe between letters ("isn 't") opens no word when the
// dictionary holds the joined word. It stays open when the dictionary does not hold it, after A,
// I or O, after a small letter, at three middle gaps (9), without a dictionary and on a
// fixed-pitch line. (A gap of 8 is also a doubtful gap of worn print, which joins into a word the
// dictionary holds when it does not hold both sides: those cases hold both sides, or none.)
TEST_F(PipelineTest, ACapitalOrApostropheSplitOffItsWordGoesByTheDictionary) {
  struct Case {
    const char *what;
    std::vector<std::u16string> held;
    std::vector<std::string> tail, words;
    bool dictionary = true;
    int pitch_kind = PITCH_KIND_PROPORTIONAL;
  };
  const std::vector<std::string> head = {"a:0", "b:2", "c:3", "d:12", "e:2", "f:3", "g:11", "h:1", "i:4", "j:13"};
  const std::vector<std::string> start = {"abc", "def", "ghi", "j"};
  const std::vector<std::string> news = {"N:12", "e:8", "w:3", "s:2"};
  const Case cases[] = {
      {"capital, join held", {u"News"}, news, joined(start, {"News"})},
      {"capital, join not held", {u"ews"}, news, joined(start, {"N", "ews"})},
      {"A stands as a word", {u"Anew", u"A", u"new"}, {"A:12", "n:8", "e:3", "w:2"}, joined(start, {"A", "new"})},
      {"a small letter", {u"news", u"n", u"ews"}, {"n:12", "e:8", "w:3", "s:2"}, joined(start, {"n", "ews"})},
      {"a wide gap", {u"News"}, {"N:12", "e:9", "w:3", "s:2"}, joined(start, {"N", "ews"})},
      {"apostrophe, join held", {u"isn't"}, {"i:12", "s:2", "n:2", "':8", "t:2"}, joined(start, {"isn't"})},
      {"a closing quote", {}, {"i:12", "s:2", "n:2", "':8", "x:12"}, joined(start, {"isn", "'", "x"})},
      {"no dictionary", {u"News"}, news, joined(start, {"N", "ews"}), false},
      {"fixed pitch", {u"News"}, news, {}, true, PITCH_KIND_FIXED},
  };
  const LexiconCalls calls{TestWords::ready, TestWords::lookup, nullptr, nullptr, nullptr, nullptr};
  word_path_lexicon_install(&calls);
  int storage = 0;
  std::vector<std::string> fixed_words;
  for (const Case &c : cases) {
    TestWords::held() = c.held;
    const auto setup = [&](PipelineRig &r) {
      r.page_rec.resolution = 300;
      r.params.pitch_kind = c.pitch_kind;
      r.params.language_session = c.dictionary ? reinterpret_cast<PpSession *>(&storage) : nullptr;
    };
    const std::vector<std::string> words = postpass_words(joined(head, c.tail), nullptr, setup);
    if (c.pitch_kind == PITCH_KIND_FIXED) {
      EXPECT_EQ(std::count(words.begin(), words.end(), "News"), 0) << c.what;
      continue;
    }
    EXPECT_EQ(words, c.words) << c.what;
  }
  word_path_lexicon_install(nullptr);
}

// Letters 1 to 5 apart, words 11 to 14, class 6 empty: the threshold is 7. An f whose arm reaches
// over the next word leaves a word space of 7, which opens a word between letters; beside a figure
// or a mark, between letters that reach past their stems on neither side (a u that lost its
// stem's hairline before an l), or where as many gaps of 7 lie inside words as there are word
// spaces, it does not. A gap of 5 opens a word where the f's arm and the t's bar, measured on the
// page, leave the stems a middle word space (12) apart; shorter arms, or a gap of half the
// threshold or less, keep the word.
TEST_F(PipelineTest, AWordSpaceJustPastTheEmptyClassOpensBetweenLetters) {
  struct Case {
    const char *what;
    std::vector<std::string> items;
    std::vector<std::string> words;
    LineInk ink = nullptr;
  };
  const std::vector<std::string> head = {"a:0", "b:2", "c:3", "d:12", "e:2", "f:3", "g:11", "h:1", "i:4", "j:13"};
  auto line = [&](const std::vector<std::string> &tail) { return joined(head, tail); };
  const Case cases[] = {
      {"of the", line({"k:2", "o:5", "f:3", "t:7", "h:2", "e:3", "x:12", "y:2", "z:1"}),
       {"abc", "def", "ghi", "jkof", "the", "xyz"}},
      {"a full stop after a letter", line({"k:2", "o:5", "f:3", ".:7", "h:2", "e:3", "x:12", "y:2", "z:1"}),
       {"abc", "def", "ghi", "jkof.he", "xyz"}},
      {"a figure before it", line({"k:2", "o:5", "1:3", "t:7", "h:2", "e:3", "x:12", "y:2", "z:1"}),
       {"abc", "def", "ghi", "jko1the", "xyz"}},
      {"a single letter after it", line({"k:2", "o:5", "f:3", "t:7", "h:12", "e:3", "x:12", "y:2", "z:1"}),
       {"abc", "def", "ghi", "jkoft", "he", "xyz"}},
      {"neither letter reaches past its stem",
       line({"k:2", "a:5", "u:3", "l:7", "t:2", "s:3", "x:12", "y:2", "z:1"}),
       {"abc", "def", "ghi", "jkaults", "xyz"}},
      {"a t's bar before it", line({"k:2", "i:5", "t:3", "i:7", "s:2", "e:3", "x:12", "y:2", "z:1"}),
       {"abc", "def", "ghi", "jkit", "ise", "xyz"}},
      {"as many gaps of 7 as word spaces",
       line({"k:2", "o:5", "f:3", "t:7", "h:2", "e:7", "x:2", "y:7", "z:1", "w:2"}),
       {"abc", "def", "ghi", "jkofthexyzw"}},
      {"arms that take 7 columns off a gap of 5",
       line({"k:2", "o:5", "f:3", "t:5", "h:2", "e:3", "x:12", "y:7", "z:1"}),
       {"abc", "def", "ghi", "jkof", "the", "xyz"}, f_and_t(12, 4, 3)},
      {"arms that take 4 columns off a gap of 5",
       line({"k:2", "o:5", "f:3", "t:5", "h:2", "e:3", "x:12", "y:7", "z:1"}),
       {"abc", "def", "ghi", "jkofthe", "xyz"}, f_and_t(12, 2, 2)},
      {"long arms over a gap of 3", line({"k:2", "o:5", "f:3", "t:3", "h:2", "e:3", "x:12", "y:7", "z:1"}),
       {"abc", "def", "ghi", "jkofthe", "xyz"}, f_and_t(12, 6, 4)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(postpass_words(c.items, c.ink), c.words);
  }
}

// A capital Y in the box of item `y` whose arms reach out to its box's right edge down to row
// `arm_bottom`, its stem in the core band 4 columns in.
LineInk y_arms(size_t y, int arm_bottom) {
  return [=](Bitmap &page, const std::vector<std::vector<int>> &boxes) {
    const int yx = boxes[y][0];
    page.fill(yx + 3, 0, yx + 5, 11);
    page.fill(yx, 0, yx + 10, arm_bottom);
  };
}

// A Y or W sets the small letter after it in under its arms: a gap of 8 (threshold 7, as above)
// that the arms take 5 columns off beside the small letter's rows opens no word ("North Yard"
// read "North Y ard"). Arms that end above the small letter, a word space of 13, or a Y no
// taller than the letter after it keep the word space.
TEST_F(PipelineTest, ASmallLetterKernedUnderACapitalsArmsStaysInItsWord) {
  struct Case {
    const char *what;
    std::vector<std::string> tail;
    std::vector<std::string> words;
    LineInk ink;
  };
  const std::vector<std::string> head = {"a:0", "b:2", "c:3", "d:12", "e:2", "f:3", "g:11", "h:1",
                                         "i:4", "j:13", "k:2", "o:5", "x:12"};
  const std::vector<std::string> start = {"abc", "def", "ghi", "jko", "x"};
  auto words = [&](const std::vector<std::string> &tail) { return joined(start, tail); };
  const Case cases[] = {
      {"arms over the small letter", {"Y:12", "a:8:4", "r:2:4", "d:3:4"}, words({"Yard"}), y_arms(13, 5)},
      {"read as a small y", {"y:12", "a:8:4", "r:2:4", "d:3:4"}, words({"yard"}), y_arms(13, 5)},
      {"arms above the small letter", {"Y:12", "a:8:4", "r:2:4", "d:3:4"}, words({"Y", "ard"}), y_arms(13, 3)},
      {"a word space", {"Y:12", "a:13:4", "r:2:4", "d:3:4"}, words({"Y", "ard"}), y_arms(13, 5)},
      {"no taller than the letter after it", {"Y:12:4", "a:8:4", "r:2:4", "d:3:4"}, words({"Y", "ard"}), y_arms(13, 5)},
      {"an F", {"F:12", "a:8:4", "r:2:4", "d:3:4"}, words({"F", "ard"}), y_arms(13, 5)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(postpass_words(joined(head, c.tail), c.ink), c.words);
  }
}

// A typewriter face stands a full stop inside a word ("lppl.txt") half a cell from the letters on
// both sides: gaps of 9 against a threshold of 7 and word spaces of 11 to 13 (middle 12). Such a
// stop keeps its word whole; a stop standing close to the letter before it, gaps unlike or as wide
// as a word space, a mark as tall as the letters or a figure-less mark beside it still part words.
TEST_F(PipelineTest, AFullStopInsideATypewriterWordKeepsTheWordWhole) {
  struct Case {
    const char *what;
    std::vector<std::string> tail;
    std::vector<std::string> words;
  };
  const std::vector<std::string> head = {"a:0", "b:2", "c:3", "d:12", "e:2", "f:3", "g:11", "h:1", "i:4", "j:13",
                                         "k:2", "l:12", "p:2", "p:1", "l:2"};
  const std::vector<std::string> start = {"abc", "def", "ghi", "jk"};
  auto words = [&](const std::vector<std::string> &tail) { return joined(start, tail); };
  const Case cases[] = {
      {"half a cell each side", {".:9:8", "t:9", "x:2", "t:1", "y:12", "z:2"}, words({"lppl.txt", "yz"})},
      {"a figure after it", {".:8:8", "9:9", "x:2", "t:1", "y:12", "z:2"}, words({"lppl.9xt", "yz"})},
      {"close to the letter before", {".:2:8", "t:12", "x:2", "t:1", "y:12", "z:2"}, words({"lppl.", "txt", "yz"})},
      {"a word space after it", {".:9:8", "t:13", "x:2", "t:1", "y:12", "z:2"}, words({"lppl", ".", "txt", "yz"})},
      {"word spaces both sides", {".:12:8", "t:12", "x:2", "t:1", "y:12", "z:2"}, words({"lppl", ".", "txt", "yz"})},
      {"as tall as the letters", {".:9", "t:9", "x:2", "t:1", "y:12", "z:2"}, words({"lppl", ".", "txt", "yz"})},
      {"a bracket after it", {".:9:8", "(:9", "x:2", "t:1", "y:12", "z:2"}, words({"lppl", ".", "(xt", "yz"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(postpass_words(joined(head, c.tail)), c.words);
  }
}

// A line of characters "a" of the given height, each {width, gap before it} or {width, gap,
// letters} (a cell of several letters, "aa...") or {width, gap, letters, height of its own}, in
// one text zone.
int gap_line(PageTables &t, const std::vector<std::vector<int>> &chars, int height) {
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 1000, 50);
  const int l = t.add_line(z, -1, 0, 0, 1000, 50);
  int x = 0, last = -1;
  for (const auto &ch : chars) {
    x += ch[1];
    const int n = t.add_char(x, 0, x + ch[0], ch.size() > 3 ? ch[3] : height, -1, ch[1]);
    t.set_text(n, std::u16string(ch.size() > 2 ? size_t(ch[2]) : 1, u'a'));
    x += ch[0];
    if (last == -1) t.line(l)->first_member = int16_t(n);
    else t.chr(last)->next_char = int16_t(n);
    last = n;
  }
  return l;
}

TEST(GapThresholdTest, ProportionalLines) {
  struct Case {
    const char *what;
    std::vector<std::vector<int>> chars;  // width, gap[, letters, height]
    int threshold;
  };
  const Case cases[] = {
      {"no character wider than 8 pixels a code", {{5, 0}, {6, 3}, {4, 9}}, 12},
      {"fewer than five measured: 2e/3", {{30, 0}, {30, 2}, {30, 3}}, 20},
      {"gaps inside words gather below the gaps between them",
       {{20, 0}, {20, 2}, {20, 2}, {20, 12}, {20, 2}, {20, 2}, {20, 12}, {20, 2}, {20, 2}, {20, 3}},
       5},
      {"a dip in the slope of the gaps inside words does not end them",
       {{20, 0}, {20, 4}, {20, 4}, {20, 4}, {20, 5}, {20, 5}, {20, 6}, {20, 7}, {20, 8}, {20, 8}, {20, 16},
        {20, 5}, {20, 4}, {20, 4}, {20, 4}, {20, 17}, {20, 6}, {20, 16}, {20, 5}},
       10},
      {"a line of one word keeps it whole", {{20, 0}, {20, 2}, {20, 2}, {20, 2}, {20, 3}, {20, 4}, {20, 4}}, 6},
      // Broken print: gaps of 1 to 9 inside words run on into the word gaps of 11 to 16.
      {"a long line whose gaps run on unbroken parts them into two groups",
       {{20, 0}, {20, 3}, {20, 4}, {20, 14}, {20, 2}, {20, 3}, {20, 6}, {20, 13}, {20, 3}, {20, 5}, {20, 9},
        {20, 12}, {20, 1}, {20, 3}, {20, 7}, {20, 15}, {20, 2}, {20, 4}, {20, 8}, {20, 11}, {20, 3}, {20, 5},
        {20, 10}, {20, 16}, {20, 2}, {20, 4}},
       8},
      // Heavy print: touching letters make class 0 the highest; class 1 is empty but most gaps
      // lie above it, so the words end at class 4.
      {"an empty class below most gaps ends nothing",
       {{20, 0}, {20, 0}, {20, 0}, {20, 2}, {20, 12}, {20, 0}, {20, 2}, {20, 3}, {20, 0}, {20, 13}, {20, 0},
        {20, 2}, {20, 2}, {20, 0}, {20, 3}, {20, 12}, {20, 2}, {20, 0}, {20, 2}},
       5},
      // A table of contents: a leader's dots stand as far apart as the words ("2.1 New
      // Bibliography Styles . . . . 5" was read "NewBibliographystyles").
      {"a leader's dots leave the threshold to the words",
       {{20, 0}, {20, 2}, {20, 2}, {20, 8}, {20, 2}, {20, 2}, {20, 8}, {20, 2}, {20, 2}, {4, 8, 1, 4},
        {4, 8, 1, 4}, {4, 8, 1, 4}, {4, 8, 1, 4}, {4, 8, 1, 4}, {4, 8, 1, 4}, {4, 8, 1, 4}, {4, 8, 1, 4},
        {4, 8, 1, 4}, {4, 8, 1, 4}, {4, 8, 1, 4}, {4, 8, 1, 4}},
       4},
      {"a long line of even gaps stays one word",
       {{20, 0}, {20, 2}, {20, 3}, {20, 4}, {20, 2}, {20, 3}, {20, 4}, {20, 2}, {20, 3}, {20, 4}, {20, 2},
        {20, 3}, {20, 4}, {20, 2}, {20, 3}, {20, 4}, {20, 2}, {20, 3}, {20, 4}, {20, 2}, {20, 3}, {20, 4}},
       6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int l = gap_line(t, c.chars, 30);
    EXPECT_EQ(line_gap_threshold(t.lines, t.chars, l), c.threshold);
  }
  PageTables empty;
  const int z = empty.add_rect_zone(ZONE_TEXT, 0, 0, 0, 10, 10);
  EXPECT_EQ(line_gap_threshold(empty.lines, empty.chars, empty.add_line(z, -1, 0, 0, 10, 10)), -1);
}

// Small print (8 points at 200 dpi): letters 0 to 2 pixels apart, words 4 or 5. The class after the
// first empty one is already a word space there ("harbour town had" read as one word); at ordinary
// sizes it still holds the gaps of broken letters.
TEST(GapThresholdTest, SmallPrintOpensWordsJustAfterTheEmptyClass) {
  struct Case {
    const char *what;
    std::vector<int> gaps;
    int ordinary, small;
  };
  const Case cases[] = {
      {"gaps of 4 after an empty class 3", {0, 1, 0, 2, 4, 1, 0, 1, 5, 0, 2, 1, 4, 1, 1}, 4, 3},
      {"the empty class right after the highest", {0, 1, 0, 1, 4, 1, 0, 1, 5, 0, 1, 1, 4, 1, 1}, 3, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    std::vector<std::vector<int>> chars;
    for (int gap : c.gaps) chars.push_back({10, gap});
    const int l = gap_line(t, chars, 14);
    EXPECT_EQ(line_gap_threshold(t.lines, t.chars, l), c.ordinary);
    EXPECT_EQ(small_print_gap_threshold(t.lines, t.chars, l), c.small);
  }
}

// Heavy small print comes back in cells of several touching letters. Counted by cells, a line of
// them has too few gaps to be parted into two groups and too few measured characters for the
// histogram; counted by letters it has enough ("the report slowly. He felt" and "small sum."
// were each read as one word). Ordinary print keeps its counts by cells.
TEST(GapThresholdTest, SmallPrintCountsTheLettersOfItsCells) {
  struct Case {
    const char *what;
    std::vector<std::vector<int>> chars;  // width, gap, letters
    int ordinary, small;
  };
  const Case cases[] = {
      {"letter gaps of 0 to 2 run on into word gaps of 3 to 5",
       {{27, 0, 3}, {27, 1, 3}, {27, 4, 3}, {27, 2, 3}, {27, 5, 3}, {27, 0, 3}, {27, 3, 3}, {27, 1, 3},
        {27, 4, 3}, {27, 2, 3}, {27, 5, 3}, {27, 0, 3}, {27, 4, 3}, {27, 1, 3}},
       7, 2},
      {"three cells of eight letters", {{46, 0, 5}, {8, 4, 1}, {32, 1, 2}}, 7, 2},
      {"a short line of single letters keeps 2e/3", {{10, 0}, {10, 1}, {10, 4}, {10, 1}}, 6, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int l = gap_line(t, c.chars, 14);
    EXPECT_EQ(line_gap_threshold(t.lines, t.chars, l), c.ordinary);
    EXPECT_EQ(small_print_gap_threshold(t.lines, t.chars, l), c.small);
  }
}

// Which zones are read at twice their size: the median core band of their lines, and near the
// edge how close the letters stand (white runs between ink of one or two pixels, of 1,024 gaps).
// Light print widely set with a 16-pixel core (8 points at 300 dpi) reads better at its size;
// heavy print with an 18-pixel core (10 points at 200 dpi), whose letters touch, reads better
// doubled.
TEST(SmallPrintTest, CoreBandAndCloseLettersDecideTheDoubling) {
  struct Case {
    const char *what;
    int core, narrow;  // narrow gaps of 1,024
    int small;
  };
  const Case cases[] = {
      {"no core band", 0, 500, 0},
      {"7 points at 200 dpi, letters apart", 12, 20, 1},
      {"core 14, letters apart", 14, 0, 1},
      {"core 16, letters apart", 16, 30, 0},
      {"core 16, at the edge of apart", 16, 40, 1},
      {"core 16, letters close", 16, 160, 1},
      {"core 18, light print", 18, 45, 0},
      {"core 18, heavy print", 18, 108, 1},
      {"core 18, at the edge of close", 18, 103, 1},
      {"core 18, office print at 150 dpi, not heavy", 18, 101, 0},
      {"core 20, heavy print", 20, 300, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zone_small_print(c.core, 1024, c.narrow), c.small);
    EXPECT_EQ(zone_small_print(c.core, 4 * 1024, 4 * c.narrow), c.small);  // shares, not counts
  }
  EXPECT_EQ(zone_small_print(16, 0, 0), 1);  // a zone without gaps keeps its size's rule
  EXPECT_EQ(zone_small_print(18, 0, 0), 0);
}

// Counts of 1,024 ink runs and 1,024 white runs between ink on each set of rows: `even` and
// `odd` of the ink runs are of one pixel, `narrow` of the white runs of one or two pixels.
ZoneRunCounts run_counts(int even, int odd, int narrow, int64_t runs = 1024) {
  ZoneRunCounts m{};
  m.runs[0] = m.runs[1] = runs;
  m.ones[0] = even * runs / 1024;
  m.ones[1] = odd * runs / 1024;
  m.gaps[0] = m.gaps[1] = 1024;
  m.narrow[0] = m.narrow[1] = narrow;
  return m;
}

// How a zone's lines are grown, from its size and its runs (of 1,024 ink runs, those of one
// pixel; of 1,024 white runs between ink, those of one or two pixels). The smallest thin print
// (6 points at 300 dpi, core band 12) has lost its hairlines: a pixel each way after doubling
// closes its counters, so it is grown on one side and its weak characters are read again
// thickened; thin print at a core band of 16 keeps its pixel each way unless its ink stands
// close. Light small print with rough edges is read again thickened too, heavy print (letters
// close) is not. Rough print at its own size is grown each way at larger sizes, rightwards, up
// and down at 19 to 22 pixels, and up and down only near the small-print sizes, where its
// letters stand two or three pixels apart; body print grown each way must stand further apart
// than headings. Doubled rough print whose letters do not stand close is grown upwards too.
// Thin strokes and rough edges may show on one set of rows only (print scanned below the
// resolution it was set for); exchanging the sets never changes the growth. Smooth small print
// whose hairlines are lost (thresholded from grey) is read as it is, with a second growth for its
// words; clean small print, with fewer ink runs of one pixel, has no second.
TEST(SmallPrintTest, RunsAndCoreBandChooseTheGrowth) {
  struct Case {
    const char *what;
    int small, core, even, odd, narrow;
    int growth;
  };
  const Case cases[] = {
      {"ordinary clean print", 0, 20, 20, 20, 10, ZONE_GROW_NONE},
      {"ordinary print with rough edges", 0, 24, 60, 60, 30, ZONE_GROW_EACH_WAY},
      {"rough print, no core band", 0, 0, 60, 60, 30, ZONE_GROW_EACH_WAY},
      // Light print with clean edges: hairlines lost, letters far apart.
      {"light 10 points at 300 dpi, hairlines lost", 0, 18, 36, 36, 8, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print on one set of rows, core 22", 0, 22, 40, 20, 12, ZONE_GROW_RIGHT_UP_DOWN},
      {"light heading, core 62", 0, 62, 26, 26, 16, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print at the edge of apart", 0, 20, 30, 30, 24, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print at the edge of clean", 0, 20, 24, 24, 10, ZONE_GROW_RIGHT_UP_DOWN},
      {"clean print of ordinary weight", 0, 22, 13, 13, 20, ZONE_GROW_NONE},
      {"print with thin strokes whose letters stand close", 0, 22, 33, 33, 48, ZONE_GROW_NONE},
      {"light 8 points at 300 dpi, core 16", 0, 16, 109, 109, 30, ZONE_GROW_UP_DOWN},
      {"light 12 points at 200 dpi, core 18", 0, 18, 64, 64, 45, ZONE_GROW_UP_DOWN},
      {"rough print, core 19", 0, 19, 100, 100, 30, ZONE_GROW_RIGHT_UP_DOWN},
      {"light 10 points at 300 dpi, core 22", 0, 22, 66, 66, 32, ZONE_GROW_RIGHT_UP_DOWN},
      {"light 12 points at 200 dpi, core 20, rough on one set", 0, 20, 82, 44, 51, ZONE_GROW_RIGHT_UP_DOWN},
      {"core 20 at the edge of apart", 0, 20, 64, 64, 53, ZONE_GROW_RIGHT_UP_DOWN},
      {"ordinary rough print whose letters stand close", 0, 20, 60, 60, 80, ZONE_GROW_NONE},
      {"heavy 12 points at 300 dpi, core 30", 0, 30, 72, 50, 48, ZONE_GROW_NONE},
      {"body print at the edge of apart", 0, 26, 74, 74, 45, ZONE_GROW_EACH_WAY},
      {"a heading, core 38", 0, 38, 72, 65, 48, ZONE_GROW_EACH_WAY},
      {"the smallest thin print", 1, 12, 170, 170, 100, ZONE_GROW_LIGHT_SMALL},
      {"the smallest thin print, thin on one set", 1, 12, 205, 74, 225, ZONE_GROW_LIGHT_SMALL},
      {"thin print at the edge of the smallest", 1, 14, 153, 153, 100, ZONE_GROW_LIGHT_SMALL},
      {"thin print with a core band of 16", 1, 16, 170, 170, 100, ZONE_GROW_EACH_WAY},
      {"9 points at 200 dpi, thin on one set", 1, 16, 158, 97, 153, ZONE_GROW_EACH_WAY},
      {"thin print, core 16, at the edge of close", 1, 16, 160, 160, 170, ZONE_GROW_EACH_WAY},
      {"dotted leaders at 200 dpi, core 16", 1, 16, 212, 127, 181, ZONE_GROW_RIGHT_DOWN},
      {"thin small print whose ink stands close", 1, 12, 170, 170, 400, ZONE_GROW_RIGHT_DOWN},
      {"light small print, neither set quite thin", 1, 14, 150, 135, 28, ZONE_GROW_LIGHT_SMALL_UP},
      {"heavy small print with rough edges", 1, 14, 90, 90, 100, ZONE_GROW_RIGHT_DOWN},
      {"small print thresholded from grey, smooth edges", 1, 14, 52, 50, 140, ZONE_GROW_SMOOTH_THIN},
      {"thresholded small print, one set at the floor", 1, 14, 73, 33, 81, ZONE_GROW_SMOOTH_THIN},
      {"thresholded small print at the edge of smooth", 1, 16, 24, 24, 110, ZONE_GROW_SMOOTH_THIN},
      {"clean small print at the edge of smooth", 1, 16, 23, 23, 110, ZONE_GROW_NONE},
      {"clean small print scanned from grey", 1, 18, 16, 16, 115, ZONE_GROW_NONE},
      {"small print rougher on one set", 1, 14, 40, 110, 187, ZONE_GROW_RIGHT_DOWN},
      {"small print with rough edges at the edge of close", 1, 14, 72, 72, 81, ZONE_GROW_RIGHT_DOWN},
      {"light face at 200 dpi with salt noise", 1, 16, 70, 70, 60, ZONE_GROW_RIGHT_UP_DOWN},
      {"salt noise at the edge of rough", 1, 16, 66, 66, 60, ZONE_GROW_RIGHT_UP_DOWN},
      {"smooth small print at the edge of rough", 1, 16, 65, 65, 60, ZONE_GROW_SMOOTH_THIN},
      {"light 10 points at 200 dpi, doubled", 1, 16, 116, 116, 71, ZONE_GROW_RIGHT_UP_DOWN},
      {"light small print with rough edges, letters apart", 1, 14, 90, 90, 30, ZONE_GROW_LIGHT_SMALL_UP},
      {"at the edge of apart", 1, 14, 90, 90, 53, ZONE_GROW_LIGHT_SMALL_UP},
      {"clean small print", 1, 12, 20, 20, 100, ZONE_GROW_NONE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const ZoneRunCounts m = run_counts(c.even, c.odd, c.narrow);
    EXPECT_EQ(zone_growth(c.small, c.core, &m), c.growth);
    const ZoneRunCounts swapped = run_counts(c.odd, c.even, c.narrow);
    EXPECT_EQ(zone_growth(c.small, c.core, &swapped), c.growth);
  }
  ZoneRunCounts few = run_counts(20, 20, 4, 20);
  EXPECT_EQ(zone_growth(1, 12, &few), ZONE_GROW_NONE);  // too few runs to judge
  // A single short line: a set of rows with under a hundred ink runs is not judged alone, so six
  // one-pixel runs on one set and none on the other are not rough edges: the line is read as it
  // is (smooth, 38 in 1,024 of its ink runs of one pixel on all its rows).
  ZoneRunCounts line = run_counts(76, 0, 444, 81);
  EXPECT_EQ(zone_growth(1, 10, &line), ZONE_GROW_SMOOTH_THIN);
  // Thin strokes on one set of rows: judged alone when that set has a hundred ink runs or more.
  line = run_counts(170, 0, 100, 81);
  EXPECT_EQ(zone_growth(1, 10, &line), ZONE_GROW_RIGHT_DOWN);
  line = run_counts(170, 0, 100, 128);
  EXPECT_EQ(zone_growth(1, 10, &line), ZONE_GROW_LIGHT_SMALL);
  EXPECT_EQ(zone_growth(1, 12, nullptr), ZONE_GROW_NONE);
  // Below 200 dpi small print with 66 to 71 in 1,024 ink runs of one pixel is still smooth.
  const ZoneRunCounts light = run_counts(70, 70, 60);
  EXPECT_EQ(zone_growth_at(1, 16, 200, &light), ZONE_GROW_RIGHT_UP_DOWN);
  EXPECT_EQ(zone_growth_at(1, 16, 150, &light), ZONE_GROW_SMOOTH_THIN);
}

// Thin print at its own size (a face of thin stems and hairlines at 300 dpi: stems of two pixels,
// hairlines broken into pieces that read as letters of their own, "m" as "Tll") is grown each way,
// which joins the pieces again; print whose ink runs of two pixels are fewer is read as it is,
// and rough or light print keeps its own growth whatever its stems.
TEST(SmallPrintTest, ThinStemsAtTheirOwnSizeAreGrownEachWay) {
  struct Case {
    const char *what;
    int small, core, ones, twos, narrow;
    int64_t runs;
    int growth;
  };
  const Case cases[] = {
      {"thin face at 300 dpi, letters close", 0, 22, 42, 200, 51, 1024, ZONE_GROW_EACH_WAY},
      {"thin face at the edge of thin", 0, 22, 42, 150, 51, 1024, ZONE_GROW_EACH_WAY},
      {"ordinary print at 300 dpi", 0, 22, 42, 110, 51, 1024, ZONE_GROW_NONE},
      {"plain stems of two pixels, no hairlines (a table at 200 dpi)", 0, 20, 12, 165, 106, 1024, ZONE_GROW_NONE},
      {"the same, at the edge of hairlines", 0, 22, 24, 200, 51, 1024, ZONE_GROW_EACH_WAY},
      {"just short of hairlines", 0, 22, 23, 200, 51, 1024, ZONE_GROW_NONE},
      {"thin stems, too few runs to judge", 0, 22, 42, 200, 51, 31, ZONE_GROW_NONE},
      {"thin stems with rough edges", 0, 22, 60, 200, 30, 1024, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print of thin stems", 0, 18, 36, 200, 8, 1024, ZONE_GROW_RIGHT_UP_DOWN},
      {"small print of thin stems keeps its own rule", 1, 14, 52, 200, 140, 1024, ZONE_GROW_SMOOTH_THIN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZoneRunCounts m = run_counts(c.ones, c.ones, c.narrow, c.runs);
    m.twos[0] = m.twos[1] = c.twos * c.runs / 1024;
    EXPECT_EQ(zone_growth(c.small, c.core, &m), c.growth);
  }
}

// Print thresholded hard at a low resolution and enlarged has lost its hairlines: near the
// small-print sizes, with its strokes standing apart and the stubs of its hairlines left as ink
// runs of one pixel, it takes the small-print search at its own size. Ordinary print of the same
// size stands closer or has fewer one-pixel runs, and the sizes that note 9 doubles or that read
// well as they are keep their road.
TEST(SmallPrintTest, BrokenPrintIsToldByItsRunsNearTheSmallSizes) {
  struct Case {
    const char *what;
    int core, ones, narrow;  // ones of 1,024 ink runs, narrow of 1,024 white runs
    int broken;
  };
  const Case cases[] = {
      {"150-dpi serif thresholded, enlarged to 300 dpi", 18, 19, 27, 1},
      {"the same, core 20", 20, 17, 26, 1},
      {"ordinary print at 300 dpi, letters close", 20, 12, 80, 0},
      {"ordinary print set apart, few one-pixel runs", 20, 6, 45, 0},
      {"at the edge of apart", 20, 20, 63, 1},
      {"just past the edge of apart", 20, 20, 64, 0},
      {"at the edge of the one-pixel runs", 20, 15, 30, 1},
      {"just short of the one-pixel runs", 20, 14, 30, 0},
      {"smallest core taken", 17, 20, 30, 1},
      {"largest core taken", 21, 20, 30, 1},
      {"small print, doubled instead", 16, 20, 30, 0},
      {"body print, read as it is", 22, 20, 30, 0},
      {"no core band", 0, 20, 30, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const ZoneRunCounts m = run_counts(c.ones, c.ones, c.narrow);
    EXPECT_EQ(zone_broken_print(c.core, &m), c.broken);
  }
  // Too few white runs to judge: a few words.
  ZoneRunCounts few = run_counts(20, 20, 30);
  few.gaps[0] = few.gaps[1] = 255;
  few.narrow[0] = few.narrow[1] = 7;
  EXPECT_EQ(zone_broken_print(18, &few), 0);
  few.gaps[1] = 257;
  EXPECT_EQ(zone_broken_print(18, &few), 1);
  EXPECT_EQ(zone_broken_print(18, nullptr), 0);
}

// Broken print of broad stems (a page of half the resolution, thresholded and enlarged twice:
// its ink runs across the rows average 4.8 to 5.4 pixels) has its small letters' stems weighed
// as light print's are; a light scan's broken print at the same size has thin stems (3.7 to 4.3
// pixels a run), where that weighing breaks an a into "cl". The zone then reads its lines with
// both bits of broken print; other zones keep theirs.
TEST(SmallPrintTest, BrokenPrintOfBroadStemsIsToldFromALightScan) {
  const struct {
    const char *what;
    int64_t runs, ink;
    int broad;
  } cases[] = {
      {"150-dpi page enlarged, narrowest", 10105, 48705, 1},
      {"150-dpi page enlarged, broadest", 4713, 25544, 1},
      {"at the edge, 4.5 pixels a run", 1000, 4500, 1},
      {"just under the edge", 1000, 4499, 0},
      {"light scan, broadest", 1308, 5664, 0},
      {"light scan, thin", 6884, 25195, 0},
      {"no runs", 0, 0, 0},
  };
  for (const auto &c : cases) {
    ZoneRunCounts m{};
    m.runs[0] = c.runs / 2;
    m.runs[1] = c.runs - c.runs / 2;
    m.ink[0] = c.ink / 2;
    m.ink[1] = c.ink - c.ink / 2;
    EXPECT_EQ(zone_broken_stems(&m), c.broad) << c.what;
  }
  EXPECT_EQ(zone_broken_stems(nullptr), 0);
}

// Light print with clean edges (a light scan of a thin serif face: hairlines lost, few pits,
// letters far apart) is grown rightwards, up and down, and its words no growth reads are read
// again as they stand. So is light print a scanner pitted a little (48 to 63 in 1,024 of its ink
// runs of one pixel, rough by that count) while its letters stand as far apart, up to the size
// of headings.
// Rough print of ordinary weight (letters closer) or pitted more is not light, nor is clean or
// close-set print, nor small print, which is read doubled.
TEST(SmallPrintTest, LightPrintIsToldApartFromRoughPrintGrownAlike) {
  struct Case {
    const char *what;
    int small, core, even, odd, narrow;
    int light, growth;
  };
  const Case cases[] = {
      {"light 10 points at 300 dpi, hairlines lost", 0, 18, 36, 36, 8, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print at the edge of clean", 0, 20, 24, 24, 10, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print at the edge of apart", 0, 20, 30, 30, 24, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print on one set of rows", 0, 22, 40, 20, 12, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"just short of rough edges", 0, 20, 47, 47, 10, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"rough edges, letters closer, grown alike", 0, 20, 48, 48, 30, 0, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print at the edge of rough", 0, 20, 48, 48, 10, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"light print lightly pitted", 0, 20, 56, 56, 12, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"lightly pitted light print, core 18", 0, 18, 56, 56, 12, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"lightly pitted light heading", 0, 30, 56, 56, 12, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"lightly pitted large heading, rough", 0, 40, 56, 56, 12, 0, ZONE_GROW_EACH_WAY},
      {"light large heading, clean edges", 0, 40, 36, 36, 8, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"pitted rough print, core 18", 0, 18, 56, 56, 30, 0, ZONE_GROW_UP_DOWN},
      {"lightly pitted print at the edge of apart", 0, 20, 56, 56, 24, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"lightly pitted print whose letters stand closer", 0, 20, 56, 56, 25, 0, ZONE_GROW_RIGHT_UP_DOWN},
      {"pitted print at the edge of light", 0, 20, 63, 63, 10, 1, ZONE_GROW_RIGHT_UP_DOWN},
      {"pitted more, rough", 0, 20, 64, 64, 10, 0, ZONE_GROW_RIGHT_UP_DOWN},
      {"lightly pitted small print, read doubled", 1, 16, 56, 56, 12, 0, ZONE_GROW_SMOOTH_THIN},
      {"rough print, core 19", 0, 19, 100, 100, 30, 0, ZONE_GROW_RIGHT_UP_DOWN},
      {"clean print just short of light", 0, 20, 23, 23, 10, 0, ZONE_GROW_NONE},
      {"light print whose letters stand closer", 0, 22, 33, 33, 25, 0, ZONE_GROW_NONE},
      {"light small print, read doubled", 1, 16, 36, 36, 8, 0, ZONE_GROW_SMOOTH_THIN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const ZoneRunCounts m = run_counts(c.even, c.odd, c.narrow);
    EXPECT_EQ(zone_light_print(c.small, c.core, &m), c.light);
    EXPECT_EQ(zone_growth(c.small, c.core, &m), c.growth);
  }
  EXPECT_EQ(zone_light_print(0, 20, nullptr), 0);
}

// Print whose hairlines are lost loses a comma's tail too: light print read at its own size,
// broken print of broad stems (a page thresholded at 150 dpi and enlarged), smooth small
// print read as it is after doubling (a page thresholded from grey) and the small print of a page
// thresholded at a low resolution mark their characters light, so that a full stop before a small
// letter is read as a comma. Other growths, rough print among them, keep their marks as read.
TEST(SmallPrintTest, PrintWhoseHairlinesAreLostIsMarkedLight) {
  const int broad = RECOGNISE_BROKEN_PIECES | RECOGNISE_BROKEN_STEMS;
  const struct {
    int light, growth, broken, lost;
  } cases[] = {
      {1, ZONE_GROW_RIGHT_UP_DOWN, 0, 1}, {0, ZONE_GROW_SMOOTH_THIN, 0, 1}, {1, ZONE_GROW_SMOOTH_THIN, 0, 1},
      {0, ZONE_GROW_NONE, 0, 0},          {0, ZONE_GROW_RIGHT_UP_DOWN, 0, 0}, {0, ZONE_GROW_RIGHT_DOWN, 0, 0},
      {0, ZONE_GROW_LIGHT_SMALL, 0, 0},   {0, ZONE_GROW_EACH_WAY, 0, 0},      {0, ZONE_GROW_UP_DOWN, 0, 0},
      {0, ZONE_GROW_THRESHOLDED, 0, 1},   {0, ZONE_GROW_NONE, broad, 1},
      // Broken print of thin stems (a light scan at 300 dpi, or print thresholded at 120 dpi and
      // read with the shapes of such print) keeps its marks as read.
      {0, ZONE_GROW_NONE, RECOGNISE_BROKEN_PIECES, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(zone_hairlines_lost(c.light, c.growth, c.broken), c.lost)
        << "light " << c.light << ", growth " << c.growth << ", broken " << c.broken;
}

// A full stop's ink leans as often as a comma's head does where the zone's pixels are doubled from
// a page of low resolution: thresholded print (a page of 101 to 124 dpi enlarged) and broken print
// of broad stems (a 150-dpi page enlarged). Broken print of thin stems (a light scan at 300 dpi)
// and print of ordinary pages are asked how their ink leans.
TEST(SmallPrintTest, DoubledPixelsAreNotAskedHowTheyLean) {
  const struct {
    int resolution, broken, doubled;
  } cases[] = {
      {240, 0, 1},
      {300, RECOGNISE_BROKEN_PIECES | RECOGNISE_BROKEN_STEMS, 1},
      {300, RECOGNISE_BROKEN_PIECES, 0},
      {300, 0, 0},
      {200, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(zone_pixels_doubled(c.resolution, c.broken), c.doubled)
        << "resolution " << c.resolution << ", broken " << c.broken;
}

// A comma's head whose tail light print lost keeps the tail's root: its lowest row of ink stands
// right of its top row, by a pixel at least and a fifth of its height at least; of a colon only the
// lower dot counts. A full stop is as round at the bottom as at the top, or leans the other way; a
// stop of two rows is too small to tell; a letter's box is too big to be asked;
// a box cut by the page's edge is read within it, and an empty or reversed one leans not. The
// blobs are drawn as the light scans print them at 300 dpi. Asked for half a pixel whatever the
// height (`half`), a semicolon's lower dot with the least root of its tail leans too, where a
// colon's round dot does not; a dot of three rows is too small to tell by so little.
TEST(SmallPrintTest, ACommasHeadLeansWhereAFullStopDoesNot) {
  const struct {
    const char *what;
    std::vector<const char *> rows;
    int leans, half;
  } cases[] = {
      {"a head with the tail's root at its lower right", {"###.", "####", "####", "####", "...#"}, 1, 1},
      {"a head swelling to the lower right", {"..#..", ".###.", "#####", ".####", "..###"}, 1, 1},
      {"a head whose last row lies right", {".###.", "#####", "#####", "..###"}, 1, 1},
      {"a round full stop", {"###.", "####", "####", "###."}, 0, 0},
      {"a full stop drawn as a diamond", {".#.", "###", "#####", "###", ".#."}, 0, 0},
      {"a full stop leaning left", {".###", "####", "####", "###."}, 0, 0},
      {"a tall stroke leaning a pixel in ten rows",
       {"##.", "##.", "##.", "##.", "##.", "##.", "##.", "##.", "##.", ".##"}, 0, 1},
      {"one row", {"#####"}, 0, 0},
      {"a stop of two rows, as small print at a low resolution prints it", {"##.", ".##"}, 0, 0},
      {"a colon whose lower dot leans", {"###.", "####", "###.", "....", "....", "###.", "####", "####", "..##"}, 1, 1},
      {"a colon whose upper dot leans and lower dot does not", {"###.", "####", "..##", "....", "###.", "####", "###."}, 0,
       0},
      // Lower dots as the light scans print them: a semicolon's head ("website;") and colons.
      {"a lower dot half a pixel right at its foot",
       {".##.", "####", "####", ".##.", "....", "####", "####", "####", ".###"}, 0, 1},
      {"a round lower dot", {".##.", "####", "####", ".##.", "....", ".##.", "####", "####", ".##."}, 0, 0},
      {"a lower dot half a pixel left at its foot",
       {".##.", "####", "####", ".##.", "....", ".###", "####", "####", ".##."}, 0, 0},
      {"a dot of three rows half a pixel right at its foot, as a colon at 200 dpi", {"####", "####", ".###"}, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap page(64, 40);
    int width = 0;
    for (size_t y = 0; y < c.rows.size(); ++y)
      for (int x = 0; c.rows[y][x] != 0; ++x) {
        width = std::max(width, x + 1);
        if (c.rows[y][x] == '#') page.set(20 + x, 10 + int(y));
      }
    const ImageRecord rec{page.bytes.data(), uint16_t(page.height), uint16_t(page.width), uint16_t(page.stride), 300, 0};
    // The box as the recogniser gives it: right and bottom outside the ink, a row of white below.
    EXPECT_EQ(image_ink_leans(&rec, 20, 10, 20 + width, 10 + int(c.rows.size()) + 1), c.leans);
    EXPECT_EQ(image_ink_leans_half(&rec, 20, 10, 20 + width, 10 + int(c.rows.size()) + 1), c.half);
  }
  // A box wider or taller than LEAN_BOX_MOST (a letter) is not asked, though its ink leans.
  Bitmap page(64, 64);
  page.fill(5, 5, 8, 7);
  page.fill(7, 7, 10, 8);
  const ImageRecord rec{page.bytes.data(), uint16_t(page.height), uint16_t(page.width), uint16_t(page.stride), 300, 0};
  EXPECT_EQ(image_ink_leans(&rec, 5, 5, 10, 8), 1);
  EXPECT_EQ(image_ink_leans(&rec, 5, 5, 5 + LEAN_BOX_MOST + 1, 8), 0);
  EXPECT_EQ(image_ink_leans(&rec, 5, 5, 10, 5 + LEAN_BOX_MOST + 1), 0);
  // Cut by the page's edges: the box is read inside the page only.
  Bitmap edge(32, 8);
  edge.fill(28, 5, 30, 6);
  edge.fill(29, 6, 32, 8);
  const ImageRecord edge_rec{edge.bytes.data(), 8, 32, uint16_t(edge.stride), 300, 0};
  EXPECT_EQ(image_ink_leans(&edge_rec, 28, 5, 40, 20), 1);
  EXPECT_EQ(image_ink_leans(&edge_rec, -4, -4, 2, 2), 0);
  EXPECT_EQ(image_ink_leans(&edge_rec, 30, 6, 28, 5), 0);
  EXPECT_EQ(image_ink_leans(nullptr, 0, 0, 4, 4), 0);
  EXPECT_EQ(image_ink_leans_half(&rec, 5, 5, 5 + LEAN_BOX_MOST + 1, 8), 0);
  EXPECT_EQ(image_ink_leans_half(&edge_rec, 30, 6, 28, 5), 0);
  EXPECT_EQ(image_ink_leans_half(nullptr, 0, 0, 4, 4), 0);
}

// The shapes of thresholded print are for pages of the resolutions that a two-level page of 101 to
// 124 dpi enlarged twice has; scans at 200 and 300 dpi (a 150-dpi page enlarged twice among them)
// and pages at their own low resolution keep the ordinary shapes.
TEST(SmallPrintTest, ThresholdedShapesAreForDoubledLowResolutionPages) {
  const struct {
    int resolution, thresholded;
  } cases[] = {{240, 1}, {202, 1}, {248, 1}, {220, 1}, {200, 0}, {201, 0},
               {249, 0}, {300, 0}, {150, 0}, {120, 0}, {400, 0}, {0, 0}};
  for (const auto &c : cases) EXPECT_EQ(zone_thresholded_print(c.resolution), c.thresholded) << c.resolution << " dpi";
}

// Small print's words that no growth reads as dictionary words are read again from the line
// doubled smooth, cut at one level after another. Rough print grown rightwards and downwards
// (heavy toner) is cut lighter first, which keeps the white between its touching letters, then
// darker, which keeps the strokes a heavy letter's joins leave thin ("Harris," read "HIIL'tís,");
// thin print is cut darker first, which joins its broken hairlines, then lighter, and the smallest
// thin print darkest last. Zones with no second growth read no smooth doubling.
TEST(SmallPrintTest, EachGrowthReadsItsOwnSmoothCuts) {
  struct Case {
    const char *what;
    int growth;
    std::vector<float> cuts;
  };
  const Case cases[] = {
      {"heavy small print", ZONE_GROW_RIGHT_DOWN, {0.45f, 0.35f}},
      {"the smallest thin print", ZONE_GROW_LIGHT_SMALL, {0.4f, 0.45f, 0.32f}},
      {"light small print with rough edges", ZONE_GROW_LIGHT_SMALL_UP, {0.4f, 0.45f}},
      {"thin small print grown each way", ZONE_GROW_EACH_WAY, {}},
      {"light 10 points at 200 dpi, doubled", ZONE_GROW_RIGHT_UP_DOWN, {}},
      {"clean small print", ZONE_GROW_NONE, {}},
      {"smooth small print, hairlines lost", ZONE_GROW_SMOOTH_THIN, {}},
      {"small print thresholded at a low resolution", ZONE_GROW_THRESHOLDED, {0.32f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    float cuts[3] = {};
    const int n = small_print_smooth_cuts(c.growth, cuts);
    EXPECT_EQ(std::vector<float>(cuts, cuts + std::max(n, 0)), c.cuts);
  }
  EXPECT_EQ(small_print_smooth_cuts(ZONE_GROW_RIGHT_DOWN, nullptr), 0);
}

// A zone of print thresholded at a low resolution: its small print, however it would be grown as
// other print, is read doubled as it stands with its non-words read again; print at its own size
// that is not grown takes the small-print search; print grown at its own size stays so.
TEST(SmallPrintTest, ThresholdedZonesReadSmallPrintAgainAndTheRestWithTheSmallPrintSearch) {
  struct Case {
    const char *what;
    int small_print, growth;
    int want_growth, want_broken;
  };
  const Case cases[] = {
      {"clean small print", 1, ZONE_GROW_NONE, ZONE_GROW_THRESHOLDED, 0},
      {"smooth small print", 1, ZONE_GROW_SMOOTH_THIN, ZONE_GROW_THRESHOLDED, 0},
      {"heavy small print", 1, ZONE_GROW_RIGHT_DOWN, ZONE_GROW_THRESHOLDED, 0},
      {"print at its own size", 0, ZONE_GROW_NONE, ZONE_GROW_NONE, 1},
      {"rough print at its own size", 0, ZONE_GROW_EACH_WAY, ZONE_GROW_EACH_WAY, 0},
      {"light print at its own size", 0, ZONE_GROW_RIGHT_UP_DOWN, ZONE_GROW_RIGHT_UP_DOWN, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int growth = c.growth, broken = 0;
    zone_thresholded_reading(c.small_print, &growth, &broken);
    EXPECT_EQ(growth, c.want_growth);
    EXPECT_EQ(broken, c.want_broken);
  }
  int broken = 0;
  zone_thresholded_reading(0, nullptr, &broken);
  EXPECT_EQ(broken, 0);
}

// Print whose hairlines the threshold took reads the words no other image makes dictionary words
// from an image with the breaks bridged: small print of smooth thin strokes from its doubling
// (a break of two page pixels is four doubled ones, so twice the gap of the page), and small print
// thresholded at a low resolution from its doubling bridged over short breaks, then over longer
// ones. Zones that keep their hairlines (rough print, heavy print, clean print) never read a
// bridged image, which joins letters standing close.
TEST(SmallPrintTest, PrintThatLostItsHairlinesReadsBridgedImages) {
  const struct {
    const char *what;
    int growth;
    std::vector<int> gaps;
  } cases[] = {
      {"smooth small print, hairlines lost", ZONE_GROW_SMOOTH_THIN, {8}},
      {"small print thresholded at a low resolution", ZONE_GROW_THRESHOLDED, {4, 8}},
      {"heavy small print", ZONE_GROW_RIGHT_DOWN, {}},
      {"the smallest thin print", ZONE_GROW_LIGHT_SMALL, {}},
      {"light small print with rough edges", ZONE_GROW_LIGHT_SMALL_UP, {}},
      {"light print at its own size", ZONE_GROW_RIGHT_UP_DOWN, {}},
      {"clean print", ZONE_GROW_NONE, {}},
  };
  for (const auto &c : cases) {
    int gaps[2] = {};
    const int n = small_print_bridged_gaps(c.growth, gaps);
    EXPECT_EQ(std::vector<int>(gaps, gaps + std::max(n, 0)), c.gaps) << c.what;
  }
  EXPECT_EQ(small_print_bridged_gaps(ZONE_GROW_THRESHOLDED, nullptr), 0);
}

// Smooth small print whose hairlines the threshold took, read at its own resolution (a grey
// page cut to two levels at 200 dpi), falls into stems as light print does: its small letters'
// stems are weighed and its unknown words' pieces grouped again. A colour scan of such print that
// the program enlarged to 300 dpi reads worse so (a table's words), and other growths keep their
// hairlines or their own terms.
TEST(SmallPrintTest, SmoothSmallPrintAtItsOwnResolutionIsReadAsBrokenPrint) {
  const int broken = RECOGNISE_BROKEN_PIECES | RECOGNISE_BROKEN_STEMS;
  const struct {
    const char *what;
    int growth, resolution, bits;
  } cases[] = {
      {"thresholded from grey at 200 dpi", ZONE_GROW_SMOOTH_THIN, 200, broken},
      {"at the edge, 249 dpi", ZONE_GROW_SMOOTH_THIN, 249, broken},
      {"a colour scan enlarged to 300 dpi", ZONE_GROW_SMOOTH_THIN, 300, 0},
      {"at 250 dpi", ZONE_GROW_SMOOTH_THIN, 250, 0},
      {"no resolution given", ZONE_GROW_SMOOTH_THIN, 0, 0},
      {"heavy small print at 200 dpi", ZONE_GROW_RIGHT_DOWN, 200, 0},
      {"the smallest thin print at 200 dpi", ZONE_GROW_LIGHT_SMALL, 200, 0},
      {"thresholded low-resolution print (its own terms)", ZONE_GROW_THRESHOLDED, 240, 0},
      {"clean small print at 200 dpi", ZONE_GROW_NONE, 200, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(small_print_broken_reading(c.growth, c.resolution), c.bits) << c.what;
}

// Print read at its own size and grown rightwards, up and down reads the words no image before
// makes dictionary words again from other images of the line, in turn: its grown image bridged
// across lost hairlines; light print then from the line as it stands (its c and comma keep
// their shapes) and last from the line grown a pixel each way, which joins a bowl or an arch
// standing three pixels off its stem. Other growths read no other image at their own size.
TEST(SmallPrintTest, LightPrintReadsItsWordsAgainFromTheLineGrownEachWayLast) {
  const struct {
    const char *what;
    int growth, light;
    std::vector<int> images;
  } cases[] = {
      {"light print", ZONE_GROW_RIGHT_UP_DOWN, 1,
       {OWN_IMAGE_BRIDGED, OWN_IMAGE_AS_IT_STANDS, OWN_IMAGE_EACH_WAY}},
      {"rough print near headings' sizes", ZONE_GROW_RIGHT_UP_DOWN, 0, {OWN_IMAGE_BRIDGED}},
      {"rough print grown each way", ZONE_GROW_EACH_WAY, 0, {}},
      {"rough print grown up and down", ZONE_GROW_UP_DOWN, 0, {}},
      {"clean print", ZONE_GROW_NONE, 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int images[OWN_IMAGES_MOST] = {};
    const int n = own_size_other_images(c.growth, c.light, images);
    EXPECT_EQ(std::vector<int>(images, images + std::max(n, 0)), c.images);
  }
  EXPECT_EQ(own_size_other_images(ZONE_GROW_RIGHT_UP_DOWN, 1, nullptr), 0);
}

// Broken print of broad stems (a thresholded page of half the resolution, enlarged) reads the
// words its first reading does not make dictionary words again from the line with its breaks
// bridged, then from the line blurred and cut darker. Broken print of thin stems (a light scan at
// its own resolution, whose letters stand close enough for a bridge to join them) and other print
// read no other image.
TEST(SmallPrintTest, BrokenPrintOfBroadStemsReadsItsWordsBridgedThenSmoothed) {
  const struct {
    const char *what;
    int broken;
    std::vector<int> images;
  } cases[] = {
      {"broken print of broad stems", RECOGNISE_BROKEN_PIECES | RECOGNISE_BROKEN_STEMS,
       {OWN_IMAGE_BRIDGED, OWN_IMAGE_SMOOTHED}},
      {"broken print of thin stems", RECOGNISE_BROKEN_PIECES, {}},
      {"other print", 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int images[OWN_IMAGES_MOST] = {};
    const int n = broken_print_other_images(c.broken, images);
    EXPECT_EQ(std::vector<int>(images, images + std::max(n, 0)), c.images);
  }
  EXPECT_EQ(broken_print_other_images(RECOGNISE_BROKEN_PIECES | RECOGNISE_BROKEN_STEMS, nullptr), 0);
}

// The runs of a zone are counted on every row, even and odd rows apart: a hairline page whose
// even rows hold one-pixel ink runs and whose odd rows hold three-pixel runs gives the same counts,
// and so the same growth, whether the zone's box starts on an even or an odd row (above the ink).
TEST(SmallPrintTest, RunCountsDoNotHangOnTheZonesFirstRow) {
  Bitmap page(200, 60);
  for (int y = 20; y < 50; ++y)
    for (int x = 10; x < 190; x += 6) page.fill(x, y, x + ((y & 1) != 0 ? 3 : 1), y + 1);
  ImageRecord rec{page.bytes.data(), uint16_t(page.height), uint16_t(page.width), uint16_t(page.stride), 300, 0};
  PageTables t;
  ZoneRunCounts at[2];
  for (int k = 0; k < 2; ++k) {
    const int z = t.add_rect_zone(ZONE_TEXT, k, 5, 10 + k, 195, 55);
    ASSERT_EQ(zone_run_counts(&rec, t.zone(z), 0, &at[k]), 0);
  }
  // 30 ink runs a row, 29 white runs between them: of width 5 on even rows, 3 on odd rows.
  EXPECT_EQ(at[0].runs[0], 15 * 30);
  EXPECT_EQ(at[0].ones[0], 15 * 30);
  EXPECT_EQ(at[0].ones[1], 0);
  EXPECT_EQ(at[0].gaps[1], 15 * 29);
  EXPECT_EQ(at[0].narrow[0] + at[0].narrow[1], 0);
  EXPECT_EQ(std::memcmp(&at[0], &at[1], sizeof(ZoneRunCounts)), 0);
  EXPECT_EQ(zone_growth(1, 12, &at[0]), ZONE_GROW_LIGHT_SMALL);
  EXPECT_EQ(zone_growth(1, 12, &at[1]), ZONE_GROW_LIGHT_SMALL);
  // Ink cut by the box's right edge ends a run there: the three-pixel run at x 10 of row 21 in a
  // box ending at x 10 is a run of one pixel.
  const int cut = t.add_rect_zone(ZONE_TEXT, 2, 5, 21, 10, 21);
  ZoneRunCounts one{};
  ASSERT_EQ(zone_run_counts(&rec, t.zone(cut), 0, &one), 0);
  EXPECT_EQ(one.runs[1], 1);
  EXPECT_EQ(one.ones[1], 1);
  EXPECT_EQ(one.runs[0] + one.gaps[1], 0);
  // One row: runs of 1, 3 and 1 pixels, a gap of two between the first two, whole white bytes
  // before the third, and a run of 12 pixels, too wide to count, whose gap does.
  Bitmap strip(128, 2);
  strip.set(3, 0);
  strip.fill(6, 0, 9, 1);
  strip.set(33, 0);
  strip.fill(64, 0, 76, 1);
  ImageRecord strip_rec{strip.bytes.data(), 2, 128, uint16_t(strip.stride), 300, 0};
  const int row = t.add_rect_zone(ZONE_TEXT, 3, 0, 0, 99, 1);
  ASSERT_EQ(zone_run_counts(&strip_rec, t.zone(row), 0, &one), 0);
  EXPECT_EQ(one.runs[0], 3);
  EXPECT_EQ(one.ones[0], 2);
  EXPECT_EQ(one.ink[0], 1 + 3 + 1);  // the wide run's ink is not counted either
  EXPECT_EQ(one.gaps[0], 3);
  EXPECT_EQ(one.narrow[0], 1);
  EXPECT_EQ(one.runs[1] + one.gaps[1] + one.ink[1], 0);
  // Leaving out specks: the pixels at x 3 and 33 have no ink around them, so only the run of
  // three (and the gap from it to the wide run) is left.
  ASSERT_EQ(zone_run_counts(&strip_rec, t.zone(row), 1, &one), 0);
  EXPECT_EQ(one.runs[0], 1);
  EXPECT_EQ(one.ones[0], 0);
  EXPECT_EQ(one.ink[0], 3);
  EXPECT_EQ(one.gaps[0], 1);
  EXPECT_EQ(one.narrow[0], 0);
  // Runs of two pixels are counted apart, whether white pixels or a whole white byte end them.
  Bitmap pairs(128, 2);
  pairs.fill(4, 0, 6, 1);
  pairs.fill(14, 0, 16, 1);
  pairs.fill(30, 0, 32, 1);
  pairs.fill(40, 0, 43, 1);
  ImageRecord pairs_rec{pairs.bytes.data(), 2, 128, uint16_t(pairs.stride), 300, 0};
  ASSERT_EQ(zone_run_counts(&pairs_rec, t.zone(row), 0, &one), 0);
  EXPECT_EQ(one.runs[0], 4);
  EXPECT_EQ(one.twos[0], 3);
  EXPECT_EQ(one.ones[0] + one.twos[1], 0);
  EXPECT_EQ(zone_run_counts(&rec, nullptr, 0, &one), -1);
}

TEST(LineMeasureTest, TypicalHeightLeavesOutDotsAndTallMarks) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 200, 100);
  const int l = t.add_line(z, -1, 0, 0, 200, 100);
  const int heights[] = {20, 20, 20, 4, 60};
  int last = -1;
  for (int i = 0; i < 5; ++i) {
    const int c = t.add_char(20 * i, 10, 20 * i + 10, 10 + heights[i], -1, 0);
    if (last == -1) t.line(l)->first_member = int16_t(c);
    else t.chr(last)->next_char = int16_t(c);
    last = c;
  }
  ASSERT_EQ(line_measure_characters(t.lines, t.chars, l, 0), 5);
  EXPECT_EQ(t.line(l)->typical_height, 20);
  EXPECT_EQ(t.line(l)->largest_height, 60);
  EXPECT_EQ(t.line(l)->middle, 20);  // (10 + 30) / 2 over the typical characters
  // A slope of 1/2 moves each middle down by half its centre column.
  ASSERT_EQ(line_measure_characters(t.lines, t.chars, l, 256), 5);
  EXPECT_EQ(t.line(l)->middle, 20 + (5 + 25 + 45) / 3 / 2);
}

TEST(LineSpacingTest, GroupsGetThePeriodOfTheirLines) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 300, 400);
  std::vector<int16_t> group;
  for (int i = 0; i < 5; ++i) {
    const int l = t.add_line(z, -1, 0, 40 * i, 300, 40 * i + 20, 40 * i);
    t.line(l)->typical_height = 20;
    t.line(l)->member_count = 3;
    group.push_back(int16_t(l));
  }
  line_spacing_estimate(t.lines, group.data(), 1);
  EXPECT_EQ(t.line(group[0])->spacing, 40);  // one line: twice its height
  line_spacing_estimate(t.lines, group.data(), 5);
  for (int16_t l : group) EXPECT_EQ(t.line(l)->spacing, 42);
  // Small characters count as 16 rows high.
  t.line(group[0])->typical_height = 5;
  line_spacing_estimate(t.lines, group.data(), 1);
  EXPECT_EQ(t.line(group[0])->spacing, 32);
}

TEST_F(PipelineTest, LinesOfDifferentSizeAreSpacedApart) {
  PipelineRig r;
  const int z = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 300, 400);
  const int a = r.t.add_line(z, -1, 0, 0, 300, 20, 10);
  const int b = r.t.add_line(z, -1, 0, 40, 300, 60, 50);
  const int c = r.t.add_line(z, -1, 0, 80, 300, 140, 110);
  for (int l : {a, b}) r.t.line(l)->typical_height = 20;
  r.t.line(c)->typical_height = 60;
  for (int l : {a, b, c}) r.t.line(l)->member_count = 1;
  ASSERT_EQ(zone_finish(&r.run, z), 0);
  EXPECT_EQ(r.t.line(a)->spacing, r.t.line(b)->spacing);
  EXPECT_EQ(r.t.line(c)->spacing, 120);
}

TEST_F(PipelineTest, PageRecognitionSkipsGraphicZonesAndHandsBackItsStores) {
  PipelineRig r;
  r.t.add_rect_zone(ZONE_GRAPHIC, 1, 0, 0, 100, 50);
  const int text = r.t.add_rect_zone(ZONE_TEXT, 0, 0, 60, 100, 90);
  r.params.progress = PipelineRig::progress;
  RecordPool *words = nullptr, *chars = nullptr;
  int16_t first = -1;
  ASSERT_EQ(page_recognize(&r.context, nullptr, &r.page_rec, &r.cleaned_rec, r.t.zones, r.t.edges, r.t.cells,
                           r.t.lines, nullptr, &words, &chars, &first),
            0)
      << ::testing::PrintToString(ErrorLog::reports());
  EXPECT_EQ(first, text);  // reading order by attribute
  ASSERT_NE(words, nullptr);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(pool_count(chars), 0);
  EXPECT_EQ(r.progress_done.front(), 0);
  pool_destroy(words);
  pool_destroy(chars);
  // Zones from automatic zoning keep their lines; without their members nothing can be cut. The
  // zone fails alone: it is reported and left without lines, and the page is still recognised.
  r.t.add_line(text, -1, 0, 60, 100, 90);
  ErrorLog::clear();
  EXPECT_EQ(page_recognize(&r.context, nullptr, &r.page_rec, &r.cleaned_rec, r.t.zones, r.t.edges, r.t.cells,
                           r.t.lines, nullptr, &words, &chars, &first),
            0);
  EXPECT_TRUE(ErrorLog::contains(MOD_ZONES, SEV_ERROR, PIPE_ERR_STORE));
  EXPECT_EQ(r.t.zone(text)->first_line, -1);
  EXPECT_EQ(pool_count(r.t.lines), 0);
  ASSERT_NE(words, nullptr);
  ASSERT_NE(chars, nullptr);
  pool_destroy(words);
  pool_destroy(chars);
}

}  // namespace
