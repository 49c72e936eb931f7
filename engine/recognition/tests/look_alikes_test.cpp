// Look-alike letters told apart by their ink: which of h and b a cell's image shows, and the pass
// that puts the reading the ink shows first in the cells of a word's chosen path.
#include "engine/recognition/look_alikes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/recognition/cell_images.h"
#include "engine/recognition/classifier.h"
#include "engine/recognition/tests/classifier_fixture.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/line_test_support.h"

namespace {

using linetest::LineImage;

// A cell image in normal order (pixel x in bit 31 - x % 32 of word x / 32); '#' is ink.
struct CellArt {
  int rows = 0, width = 0;
  std::vector<uint32_t> bits;
  explicit CellArt(const std::vector<std::string> &art) : rows(static_cast<int>(art.size())) {
    for (const auto &s : art) width = std::max(width, static_cast<int>(s.size()));
    bits.assign(static_cast<size_t>(rows) * image_words(width), 0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < static_cast<int>(art[y].size()); ++x)
        if (art[y][x] == '#') bits[static_cast<size_t>(y) * image_words(width) + x / 32] |= 0x80000000u >> (x % 32);
  }
};

// An h of 11 pt print at 200 dpi: the counter stays open between its stem and leg to the feet.
const std::vector<std::string> kOpenH = {
    "####............", "####............", "####............", ".###............", ".###............",
    ".###............", ".###............", ".###............", ".############...", ".############...",
    ".#############..", ".####....#####..", ".###.......###..", ".###.......###..", ".###........##..",
    "####........##..", "####........##..", "####........###.", "####........###.", "####........###.",
    "####........###.", ".###........###.", "####........####", "####........####", "####........####",
};

// The same h in heavy print: the serifs of its feet nearly meet under the counter but reach out
// beyond the stem and the leg.
const std::vector<std::string> kHeavyH = {
    "####..............", "####..............", "####..............", ".###..............",
    ".###..............", ".###..............", ".###..............", ".###..............",
    ".############.....", ".############.....", ".#############....", ".####....#####....",
    ".###.......###....", ".###.......###....", ".###........##....", "####........##....",
    "####........##....", "####........###...", "####........###...", "####........###...",
    "####........###...", ".####......####...", "######...#########", "#######.##########",
};

// A b of light print on a clean scan whose bowl lost its foot as well: the counter opens
// downwards and narrows only to half its width, but the bowl's end stands well short of its wall.
const std::vector<std::string> kOpenFootB = {
    "####............", "####............", "####............", ".###............", ".###............",
    ".###............", ".###............", ".###............", ".###.....###....", ".###.......##...",
    ".###........###.", ".###........###.", ".###........###.", ".###........###.", ".###........###.",
    ".###........###.", ".###........###.", ".###........###.", ".###........###.", ".###.......###..",
    ".###......###...", ".###.....###....", ".###....##......", "####............", "####............",
};

// A b whose bowl broke open along the baseline in worn print: the counter narrows to a slit and
// the bowl's last rows curve in towards the stem.
const std::vector<std::string> kBrokenB = {
    "...##.............", "######............", "######............", "######............",
    ".#####............", "..####............", "..####............", "..####............",
    "..####............", "..####...####.....", "..####..#######...", "..##############..",
    "..###############.", "..######..########", "..#####......#####", "..#####......#####",
    "..####........####", "..####........####", "..####.........###", "..####.........###",
    "..#####........###", "..####.........###", "..####.........###", "..####........####",
    "..####........####", "..####.......####.", "..######.....###..", "..########...##...",
    "....#######..#....", ".....#####........", "......#...........",
};

// The same b with its bowl whole: the counter narrows to a pixel and closes above the baseline.
std::vector<std::string> closed(std::vector<std::string> art) {
  art[27] = "..#########.##....";
  art[28] = "....#########.....";
  return art;
}

// x-height letters before the letter in one cell: an o touching the h's leg ("who" read whole).
std::vector<std::string> after_o(const std::vector<std::string> &art) {
  const std::vector<std::string> o = {"..######..", ".##....##.", "##......##", "##......##", "##......##",
                                       "##......##", "##......##", "##......##", ".##....##.", "..######.."};
  std::vector<std::string> out;
  const int top = static_cast<int>(art.size()) - static_cast<int>(o.size()) - 2;
  for (int y = 0; y < static_cast<int>(art.size()); ++y) {
    const int r = y - top;
    out.push_back((r >= 0 && r < static_cast<int>(o.size()) ? o[r] : std::string(10, '.')) + "." + art[y]);
  }
  return out;
}

// A t touching the letter's stem ("th" read as one cell): its top stands below the ascender line.
// `tall` makes it an l instead, whose top reaches the line too.
std::vector<std::string> after_t(const std::vector<std::string> &art, bool tall = false) {
  std::vector<std::string> out;
  for (int y = 0; y < static_cast<int>(art.size()); ++y) {
    std::string t = "......";
    if (y >= (tall ? 0 : 3)) t = "..##..";
    if (y == 9) t = "######";
    if (y + 1 == static_cast<int>(art.size())) t = "..####";
    out.push_back(t + art[y]);
  }
  return out;
}

// The h with an o run into its leg from the right ("ho" read as one cell), the o's ink solid where
// the counter is first measured.
std::vector<std::string> touching_o(std::vector<std::string> art) {
  const std::vector<std::string> o = {".######..", "###..###.", "###..###.", "###..###.", "###..###.",
                                       "###..###.", "###..###.", "#########", "###..###.", "###..###.",
                                       "###..###.", "###..###.", "###..###.", ".######..", "..####..."};
  for (size_t y = 0; y < art.size(); ++y) {
    const size_t r = y + o.size() - art.size();
    if (y + o.size() >= art.size()) art[y][15] = '#';
    art[y] += y + o.size() >= art.size() ? o[r] : std::string(9, '.');
  }
  return art;
}

// Specks under the h's stem and a lone one under its counter are no part of the letter.
std::vector<std::string> with_specks(std::vector<std::string> art) {
  art.push_back("..##......#.....");
  art.push_back("..##......#.....");
  return art;
}

// An e of light 8 pt print at 300 dpi that lost its bar and the top of its eye: what stays of the
// eye is its right wall, reaching down to the middle.
const std::vector<std::string> kLightE = {
    "...........##..", "...###.....###.", "..####.....###.", "..####.....####", "..###.......###",
    ".####.......###", ".####.......###", ".####.......##.", ".###...........", "####...........",
    "#####..........", "######.........", ".#####.........", "..#########....", "...########....",
    "....#######....", "........##.....",
};

// The same e with its wall broken off above the middle but its bar kept.
std::vector<std::string> with_bar(std::vector<std::string> art) {
  art[6] = ".####..........";
  art[7] = ".####..........";
  art[8] = ".##############";
  return art;
}

// An e of light 10 pt print at 300 dpi after a b in one cell, the b's bowl at its left: its small
// eye's wall ends at 43 % of its height, apart from the left stroke in every row.
const std::vector<std::string> kSmallEyeE = {
    "............####...", "........#..######..", "........##.######..", "#....##.#..#######.",
    "##...###.....######", "##..###......######", "###.###......######", "#######......######",
    "#######......#####.", "#######............", "#######............", "#######............",
    "#######............", "#########..........", "##########.........", "##..######......#..",
    "#...#######..#####.", "....#############..", ".....############..", "......##########...",
    "........######.....",
};

// A c of the same print: its end reaches a third of the way down.
const std::vector<std::string> kLightC = {
    "......######.", "....#########", "....#########", "..####....###", ".###.......##", "####.......##",
    "###..........", "###..........", "###..........", "###..........", "####.........", "####.........",
    "#####........", ".######...##.", "..##########.", "..##########.", "....#######..", "....##.##....",
};

// A c of small print scaled up, whose ball end hangs down to 43 % of its height.
const std::vector<std::string> kBallC = {
    ".............##.......", "............####......", "............#####.....", "............######....",
    "......################", ".....#################", "....##################", "....##################",
    "...#####......########", "..######........######", ".######.............##", ".######.............##",
    "######...............#", "######................", "######................", "######................",
    "######................", "######................", "#######...............", "#######...............",
    ".#######..............", ".#######............##", "..#######.......######", "...#######....########",
    "....##################", ".....#################", "......############....", "........########......",
    "..........####........", "...........##.........",
};

// A c whose ball end nearly closes its counter near the top, leaving a row inked across but for
// a narrow gap.
const std::vector<std::string> kHeavyEndC = {
    "............####....", "..........########..", "........###########.", "......#############.",
    ".....###############", "....################", "...#######..#######.", "..#######....######.",
    ".#######......####..", ".#######.......##...", "########............", "########............",
    "########............", "########............", "########............", "########............",
    "########............", "########............", ".#########..........", ".##########.........",
    "..##########...##...", "..##########..####..", "..################..", "..###############...",
    "...#############....", "....###########.....",
};

// An o: its right side runs on to the foot.
const std::vector<std::string> kO = {
    "....######....", "..##########..", ".####....####.", "###........###", "###........###", "###........###",
    "###........###", "###........###", "###........###", "###........###", "###........###", "###........###",
    ".####....####.", "..##########..", "....######....",
};

// Two letters side by side in one cell, their feet on one line, `gap` columns apart.
std::vector<std::string> side_by_side(const std::vector<std::string> &a, const std::vector<std::string> &b,
                                      int gap = 1) {
  const size_t rows = std::max(a.size(), b.size());
  std::vector<std::string> out;
  for (size_t y = 0; y < rows; ++y) {
    const size_t ya = y + a.size(), yb = y + b.size();
    const std::string l = ya >= rows ? a[ya - rows] : std::string(a[0].size(), '.');
    const std::string r = yb >= rows ? b[yb - rows] : std::string(b[0].size(), '.');
    out.push_back(l + std::string(gap, '.') + r);
  }
  return out;
}

// A t's stem standing right after a letter, as tall as the letter and a little more.
std::vector<std::string> t_stem(size_t rows) {
  std::vector<std::string> t(rows + 3, ".###.");
  t[4] = "#####";
  return t;
}

// A worn stroke standing upright (its serifs broken off), and a backslash leaning right.
const std::vector<std::string> kStroke = {
    "..###..", ".####..", "..###..", "..###..", "..###..", "..###..", "..###..",
    "..###..", "..###..", "..###..", "..###..", "..####.", "..###..", "..###..",
};
const std::vector<std::string> kBackslash = {
    "##........", "###.......", ".##.......", ".###......", "..##......", "..###.....", "...##.....",
    "...###....", "....##....", "....###...", ".....##...", ".....###..", "......##..", "......###.",
};

TEST(LookAlikeShown, TheCounterTellsAnHFromAB) {
  struct Case {
    const char *name;
    std::vector<std::string> art;
    int a, b, expected;
  };
  const Case cases[] = {
      {"an open h", kOpenH, 'b', 'h', 'h'},
      {"the order of the pair does not matter", kOpenH, 'h', 'b', 'h'},
      {"a b whose bowl closes", closed(kBrokenB), 'h', 'b', 'b'},
      {"a b whose bowl broke open at the baseline", kBrokenB, 'h', 'b', 'b'},
      {"a light b whose bowl lost its foot", kOpenFootB, 'h', 'b', 'b'},
      {"an h whose heavy serifs nearly meet is no b", kHeavyH, 'h', 'b', 0},
      {"an h with an o run into its leg", touching_o(kOpenH), 'b', 'h', 'h'},
      {"an h with specks under it", with_specks(kOpenH), 'b', 'h', 'h'},
      {"an h after an x-height letter", after_o(kOpenH), 'b', 'h', 'h'},
      {"a b after an x-height letter", after_o(closed(kBrokenB)), 'h', 'b', 'b'},
      {"an h after a t", after_t(kOpenH), 'b', 'h', 'h'},
      {"no look-alike pair", kOpenH, 'o', 'c', 0},
      {"one code of the pair only", kOpenH, 'h', 'n', 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CellArt im(c.art);
    EXPECT_EQ(look_alike_shown(im.bits.data(), im.rows, im.width, c.a, c.b), c.expected);
  }
}

TEST(LookAlikeShown, AnEThatLostItsHairlinesShowsByItsWallOrBar) {
  struct Case {
    const char *name;
    std::vector<std::string> art;
    std::u16string reading;
    int at, other, expected;
  };
  const Case cases[] = {
      {"an e without its bar and the top of its eye", kLightE, u"c", 0, 'e', 'e'},
      {"an e that kept its bar", with_bar(kLightE), u"c", 0, 'e', 'e'},
      {"an e whose small eye stands apart", kSmallEyeE, u"c", 0, 'e', 'e'},
      {"a c of the same print", kLightC, u"c", 0, 'e', 0},
      {"a c whose ball end hangs low", kBallC, u"c", 0, 'e', 0},
      {"a c whose end nearly closes the counter", kHeavyEndC, u"c", 0, 'e', 0},
      {"an o's side runs to the foot", kO, u"c", 0, 'e', 0},
      {"the ink never shows a c", kLightC, u"e", 0, 'c', 0},
      {"an e after a b in one cell", side_by_side(closed(kBrokenB), kLightE), u"bc", 1, 'e', 'e'},
      {"an e after an o in one cell", side_by_side(kO, kLightE), u"oc", 1, 'e', 'e'},
      {"a c after an o in one cell", side_by_side(kO, kLightC), u"oc", 1, 'e', 0},
      // A stem beside the letter is no wall: it runs on to the foot.
      {"a c before a t in one cell", side_by_side(kLightC, t_stem(kLightC.size()), 0), u"ct", 0, 'e', 0},
      {"a place past the reading's end", kLightE, u"c", 1, 'e', 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CellArt im(c.art);
    EXPECT_EQ(look_alike_shown_in(im.bits.data(), im.rows, im.width, reinterpret_cast<const uint16_t *>(c.reading.c_str()),
                                  c.at, c.other),
              c.expected);
  }
}

TEST(LookAlikeShown, ImagesThatCannotTellAnswerNothing) {
  const CellArt blank({"....", "....", "...."});
  EXPECT_EQ(look_alike_shown(blank.bits.data(), blank.rows, blank.width, 'h', 'b'), 0);
  EXPECT_EQ(look_alike_shown(nullptr, 10, 10, 'h', 'b'), 0);
  const CellArt open_h(kOpenH);
  EXPECT_EQ(look_alike_shown(open_h.bits.data(), 0, open_h.width, 'h', 'b'), 0);
  EXPECT_EQ(look_alike_shown(open_h.bits.data(), open_h.rows, 0, 'h', 'b'), 0);
  // A stroke without a counter, and an h too small to measure.
  const CellArt stroke({"##", "##", "##", "##", "##", "##", "##", "##", "##", "##", "##", "##"});
  EXPECT_EQ(look_alike_shown(stroke.bits.data(), stroke.rows, stroke.width, 'h', 'b'), 0);
  const CellArt tiny({"#...", "#...", "#...", "###.", "#.#.", "#.#.", "#.#."});
  EXPECT_EQ(look_alike_shown(tiny.bits.data(), tiny.rows, tiny.width, 'h', 'b'), 0);
}

// An o of light print with the arm of the f before it, cut off at the f's stem, at its top left
// ("for": the cell reads "h:48" and offers no o).
const std::vector<std::string> kOUnderArm = {
    "###....................", ".###...................", "..##...................", ".......................",
    ".......................", ".......................", ".......................", ".......................",
    ".......................", "............#..........", ".......#.....###.......", ".....###......####.....",
    "....###.......####.....", "....###.........###....", "...###..........####...", "..####...........###...",
    "..####...........###...", "..####...........###...", "..####...........####..", "..####...........###...",
    "..####...........###...", "...###...........###...", "...####..........###...", "....###..........##....",
    "....####........##.....", ".....###.......###.....", "......###.....##.......", "........##.............",
};

// Art with its first rows replaced by `top`.
std::vector<std::string> with_top(const std::vector<std::string> &art, const std::vector<std::string> &top) {
  std::vector<std::string> out = art;
  for (size_t y = 0; y < top.size(); ++y) out[y] = top[y];
  return out;
}

std::vector<std::string> below_blank_rows(const std::vector<std::string> &art, size_t n) {
  std::vector<std::string> out(n, std::string(art[0].size(), '.'));
  out.insert(out.end(), art.begin(), art.end());
  return out;
}

TEST(LookAlikeOverhang, AnArmAtTheTopLeftIsFoundAndOtherTopInkIsNot) {
  const std::vector<std::string> blank_top(3, std::string(23, '.'));
  struct Case {
    const char *name;
    std::vector<std::string> art;
    int found, first, end;
  };
  const Case cases[] = {
      {"an f's arm over an o", kOUnderArm, 1, 0, 3},
      {"the arm lower in the image", below_blank_rows(kOUnderArm, 2), 1, 2, 5},
      // An accent or a dot stands over the letter, not before it.
      {"an accent over the letter", with_top(kOUnderArm, {"..........###..........", ".........###...........",
                                                          "........###............"}), 0, 0, 0},
      {"ink starting left of the letter and reaching over its middle",
       with_top(kOUnderArm, {"##########.............", ".##########............", "...........#..........."}), 0, 0, 0},
      // An h's stem runs down from the top without a blank row.
      {"an open h", kOpenH, 0, 0, 0},
      {"an o alone", with_top(kOUnderArm, blank_top), 0, 0, 0},
      // More than a third of the height above the parting row: no arm but a letter of its own.
      {"a tall piece above", with_top(kOUnderArm, std::vector<std::string>(10, "###....................")), 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CellArt im(c.art);
    int first = -1, end = -1;
    ASSERT_EQ(look_alike_overhang(im.bits.data(), im.rows, im.width, &first, &end), c.found);
    if (c.found == 0) continue;
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(end, c.end);
  }
  const CellArt arm(kOUnderArm);
  int first = 0, end = 0;
  EXPECT_EQ(look_alike_overhang(nullptr, arm.rows, arm.width, &first, &end), 0);
  EXPECT_EQ(look_alike_overhang(arm.bits.data(), arm.rows, arm.width, nullptr, &end), 0);
  EXPECT_EQ(look_alike_overhang(arm.bits.data(), 0, arm.width, &first, &end), 0);
}

// One word of one cell over the given ink, read with the given readings, the cell on the chosen
// path; the pass runs over it.
struct OneCellWord {
  MemCallbacks mem = (linetest::TestMemory::reset(), linetest::TestMemory::callbacks());
  LineImage line;
  lattice::Lattice lat;
  int cell = -1;
  OneCellWord(const std::vector<std::string> &art, const std::vector<lattice::Reading> &readings)
      : line(LineImage::from_art(art)), lat(mem, line.rows) {
    const int width = static_cast<int>(art[0].size());
    const int a = lat.add_cut(0, 0, 0), b = lat.add_cut(width, width);
    cell = lat.add_cell(a, b, readings, 0, line.rows);
    lat.cut(a)->path_next = static_cast<int16_t>(b);
  }
  int settle(OcrData *data = nullptr, const ClassifierSettings *settings = nullptr) {
    SegmentContext ctx{};
    ctx.mem = &mem;
    ctx.data = data;
    ctx.settings = settings;
    ctx.image = line.bits.data();
    ctx.rows = line.rows;
    ctx.words_per_row = line.words;
    return path_settle_look_alikes(&ctx, lat.cuts, lat.cells);
  }
  std::vector<lattice::Reading> readings() { return lattice::readings_of(lat.cell(cell)->candidates); }
};

TEST(PathSettleLookAlikes, TheReadingTheInkShowsGoesFirst) {
  using R = std::vector<lattice::Reading>;
  struct Case {
    const char *name;
    std::vector<std::string> art;
    R readings, expected;
    int changed;
  };
  const Case cases[] = {
      {"an h read b", kOpenH, {{u"b", 3}, {u"h", 4}, {u"6", 40}}, {{u"h", 3}, {u"b", 4}, {u"6", 40}}, 1},
      {"equal scores part by a point", kOpenH, {{u"b", 3}, {u"h", 3}}, {{u"h", 3}, {u"b", 4}}, 1},
      {"a b read h in a cell of two letters", after_o(closed(kBrokenB)), {{u"oh", 10}, {u"ob", 12}},
       {{u"ob", 10}, {u"oh", 11}}, 1},
      {"an h read h stays", kOpenH, {{u"h", 3}, {u"b", 4}}, {{u"h", 3}, {u"b", 4}}, 0},
      {"a look-alike too far behind", kOpenH, {{u"b", 3}, {u"h", 8}}, {{u"b", 3}, {u"h", 8}}, 0},
      {"a light b read h far ahead of b", kOpenFootB, {{u"h", 0}, {u"\u00fc", 156}, {u"b", 168}},
       {{u"b", 0}, {u"h", 1}, {u"\u00fc", 156}}, 1},
      {"an h read h far ahead of b stays", kOpenH, {{u"h", 0}, {u"b", 168}}, {{u"h", 0}, {u"b", 168}}, 0},
      {"an h read b after a t", after_t(kOpenH), {{u"tb", 16}, {u"th", 17}}, {{u"th", 16}, {u"tb", 17}}, 1},
      // The ink cannot be placed behind a letter that reaches the ascender line.
      {"after a tall letter", after_t(kOpenH, true), {{u"lb", 3}, {u"lh", 4}}, {{u"lb", 3}, {u"lh", 4}}, 0},
      {"readings differing in more than the pair", kOpenH, {{u"bo", 3}, {u"hc", 4}}, {{u"bo", 3}, {u"hc", 4}}, 0},
      {"an undecided heavy h", kHeavyH, {{u"b", 3}, {u"h", 4}}, {{u"b", 3}, {u"h", 4}}, 0},
      {"a light e read c", kLightE, {{u"c", 31}, {u"e", 32}, {u"Q", 72}}, {{u"e", 31}, {u"c", 32}, {u"Q", 72}}, 1},
      {"a light e read c in a cell of two letters", side_by_side(closed(kBrokenB), kLightE),
       {{u"bc", 3}, {u"be", 4}}, {{u"be", 3}, {u"bc", 4}}, 1},
      {"a c read c stays", kLightC, {{u"c", 0}, {u"e", 1}}, {{u"c", 0}, {u"e", 1}}, 0},
      {"a c read e is left to the words", kLightC, {{u"e", 0}, {u"c", 1}}, {{u"e", 0}, {u"c", 1}}, 0},
      {"an upright stroke read as a backslash too", kStroke, {{u"\\", 0}, {u"I", 0}, {u"l", 0}, {u"!", 3}},
       {{u"I", 0}, {u"l", 0}, {u"!", 3}, {u"\\", 5}}, 1},
      {"the backslash behind the stroke code", kStroke, {{u"\u0001", 2}, {u"\\", 2}, {u"1", 4}, {u"y", 40}},
       {{u"\u0001", 2}, {u"1", 4}, {u"\\", 7}, {u"y", 40}}, 1},
      {"a leaning backslash stays", kBackslash, {{u"\\", 0}, {u"I", 0}}, {{u"\\", 0}, {u"I", 0}}, 0},
      {"a backslash with no stroke reading near", kStroke, {{u"\\", 0}, {u"1", 30}}, {{u"\\", 0}, {u"1", 30}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OneCellWord word(c.art, c.readings);
    EXPECT_EQ(word.settle(), c.changed);
    EXPECT_EQ(word.readings(), c.expected);
    EXPECT_EQ(word.lat.cell(word.cell)->score, c.expected.front().second);
  }
}

TEST(PathSettleLookAlikes, FailuresAreReported) {
  OneCellWord word(kOpenH, {{u"b", 3}, {u"h", 4}});
  EXPECT_EQ(path_settle_look_alikes(nullptr, word.lat.cuts, word.lat.cells), -1);
  // No work buffer to be had: the pass fails and reports instead of reading nothing.
  linetest::TestMemory::allowance() = 0;
  const int rc = word.settle();
  linetest::TestMemory::allowance() = -1;
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(word.readings(), (std::vector<lattice::Reading>{{u"b", 3}, {u"h", 4}}));
}

// The ink of art rows from .. to - 1, cropped to its box, as a glyph to make recognition data of.
ctest::Image glyph_of(const std::vector<std::string> &art, size_t from, size_t to) {
  int left = static_cast<int>(art[0].size()), right = 0;
  for (size_t y = from; y < to; ++y)
    for (int x = 0; x < static_cast<int>(art[y].size()); ++x)
      if (art[y][x] == '#') {
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  ctest::Image g(static_cast<int>(to - from), right - left);
  for (size_t y = from; y < to; ++y)
    for (int x = left; x < right; ++x)
      if (art[y][x] == '#') g.set(static_cast<int>(y - from), x - left);
  return g;
}

class OverhangReading : public ctest::ClassifierFixture {};

TEST_F(OverhangReading, AnOUnderAnFsArmIsReadAgainWithoutIt) {
  // Data knowing the o without the arm, and an h, in the groups of cells read again directly.
  std::vector<ctest::GlyphCase> glyphs;
  const ctest::Image o = glyph_of(kOUnderArm, 9, kOUnderArm.size()), h = glyph_of(kOpenH, 0, kOpenH.size());
  ctest::append(glyphs, ctest::routed("o", o, GROUP_KIND_DIRECT, 30, 24, ctest::whole_sizes()));
  ctest::append(glyphs, ctest::routed("h", h, GROUP_KIND_DIRECT, 30, 24, ctest::whole_sizes()));
  ASSERT_NE(build(glyphs), nullptr);
  for (int c = 33; c < 127; ++c) session_->allowed_table[c] = 1;
  const ClassifierSettings s = settings();
  using R = std::vector<lattice::Reading>;
  struct Case {
    const char *name;
    std::vector<std::string> art;
    R readings;
    const char16_t *first;
    int changed, top;
  };
  const Case cases[] = {
      {"read as an h", kOUnderArm, {{u"h", 48}, {u"b", 96}}, u"o", 1, 9},
      {"the arm read as an accent", kOUnderArm, {{u"\u00f3", 108}, {u"\u00fc", 123}}, u"o", 1, 9},
      {"a cell read well enough stays", kOUnderArm, {{u"h", 20}}, u"h", 0, 0},
      {"a reading of two letters stays", kOUnderArm, {{u"fh", 48}}, u"fh", 0, 0},
      {"an h without an overhang stays", kOpenH, {{u"h", 48}}, u"h", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OneCellWord word(c.art, c.readings);
    EXPECT_EQ(word.settle(set_, &s), c.changed);
    const R got = word.readings();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().first, std::u16string(c.first));
    EXPECT_EQ(word.lat.cell(word.cell)->top, c.top);
    if (c.changed == 0) {
      EXPECT_EQ(got, c.readings);
      continue;
    }
    // The cell's own readings stay behind the new ones.
    EXPECT_LT(got.front().second, c.readings.front().second);
    EXPECT_NE(std::find(got.begin(), got.end(), c.readings.front()), got.end());
  }
}

}  // namespace
