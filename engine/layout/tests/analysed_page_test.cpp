// A drawn page through page analysis: a white-on-black title, a paragraph, a line with an
// underlined word, a ruled table and a halftone picture are each found by their pass, and the
// paragraph's lines come out as they are on a page without the others.
#include <algorithm>
#include <cstdlib>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/page_analysis.h"
#include "engine/layout/tests/analysis_pass_support.h"

namespace layout_test {
namespace {

const PixelBox kBar{200, 1400, 100, 180};
const PixelBox kTable{200, 1000, 900, 1201};
const PixelBox kPicture{1200, 1600, 900, 1300};
const std::vector<std::string> kParagraph{"Page analysis finds the lines", "of this paragraph beside the",
                                          "title, the table and picture."};

struct AreaResults {
  int skew = 0, orientation = 0, char_height = 0;
  RecordPool *blocks = nullptr, *components = nullptr, *horizontal = nullptr, *vertical = nullptr,
             *pictures = nullptr;
  ImageRecord *rule_image = nullptr, *reduced = nullptr;
};

class AnalysedPageTest : public PassTest {
 protected:
  // The page: the paragraph at baselines 300, 360, 420; the rest only when `full`.
  TextPage draw(bool full) {
    TextPage page = text_page("DejaVuSerif.ttf", 40, kParagraph, 1800, 1500, 200, 300, 60);
    if (!full) return page;
    quillora_test::TextRenderer bold(quillora_test::font_file("DejaVuSans-Bold.ttf"), 50);
    quillora_test::TextRenderer plain(quillora_test::font_file("DejaVuSerif.ttf"), 40);
    EXPECT_TRUE(bold.ok() && plain.ok());
    // The title: white letters on a black bar.
    page.image.fill(kBar);
    BilevelImage ink(page.image.width(), page.image.height());
    bold.draw(ink, 260, 160, "ANNUAL REPORT 1998");
    for (int y = kBar.top; y < kBar.bottom; ++y) {
      for (int x = kBar.left; x < kBar.right; ++x) {
        if (ink.pixel(x, y)) page.image.set(x, y, false);
      }
    }
    // A line with an underlined word whose underline touches its letters.
    int pen = plain.draw(page.image, 200, 560, "Read the ");
    std::vector<quillora_test::GlyphInk> word;
    const int end = plain.draw(page.image, pen, 560, "underlined", &word);
    plain.draw(page.image, end, 560, " word here.");
    PixelBox box;
    for (const auto &g : word) box.add(g.box);
    page.image.fill(PixelBox{pen - 2, end + 2, box.bottom - 1, box.bottom + 3});
    underlined_ = word;
    // A ruled table of 4 x 3 cells with a word in each.
    for (int i = 0; i <= 4; ++i) page.image.fill(PixelBox{kTable.left + 200 * i, kTable.left + 200 * i + 3, kTable.top, kTable.bottom});
    for (int j = 0; j <= 3; ++j) page.image.fill(PixelBox{kTable.left, kTable.right + 3, kTable.top + 100 * j, kTable.top + 100 * j + 3});
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 3; ++j) plain.draw(page.image, kTable.left + 200 * i + 30, kTable.top + 100 * j + 65, "cell");
    }
    // A halftone picture.
    for (int y = kPicture.top; y < kPicture.bottom; y += 3) {
      for (int x = kPicture.left + (y / 3) % 2; x < kPicture.right; x += 3) page.image.set(x, y);
    }
    return page;
  }
  int area(TextPage &page, AreaResults &r) {
    ImageRecord record = page.image.record();
    const int z = rect_zone(0, page.image.width(), 0, page.image.height());
    const int result = area_analyse(context(), 0, 0, &record, &record, zone(z), edges_, &r.skew, &r.orientation,
                                    &r.char_height, &r.blocks, &r.components, &r.horizontal, &r.vertical,
                                    &r.rule_image, &r.pictures, &r.reduced);
    for (RecordPool *p : {r.blocks, r.components, r.horizontal, r.vertical, r.pictures}) keep(p);
    keep(r.rule_image);
    keep(r.reduced);
    return result;
  }
  // The lines of page_analyse whose boxes lie in the paragraph's rows, in top order.
  std::vector<PixelBox> paragraph_lines(TextPage &page) {
    ImageRecord record = page.image.record();
    const int z = rect_zone(0, page.image.width(), 0, page.image.height());
    int skew = 0, orientation = 0;
    RecordPool *blocks = nullptr, *cells = nullptr, *lines = nullptr, *comps = nullptr, *pictures = nullptr;
    ImageRecord *rule_image = nullptr, *reduced = nullptr;
    EXPECT_EQ(page_analyse(context(), 0, &record, &record, zone(z), edges_, &skew, &orientation, &blocks, &cells,
                           &lines, &comps, &rule_image, &pictures, &reduced),
              0);
    for (RecordPool *p : {blocks, cells, lines, comps, pictures}) keep(p);
    keep(rule_image);
    keep(reduced);
    std::vector<PixelBox> out;
    if (lines == nullptr) return out;
    for (int l : pool_indexes(lines)) {
      const auto *t = static_cast<const TextLine *>(pool_record(lines, l));
      if (t->top >= 250 && t->bottom <= 440 && t->left < 600) out.push_back(PixelBox{t->left, t->right, t->top, t->bottom});
    }
    std::sort(out.begin(), out.end(), [](const PixelBox &a, const PixelBox &b) { return a.top < b.top; });
    return out;
  }
  std::vector<quillora_test::GlyphInk> underlined_;
};

TEST_F(AnalysedPageTest, EachPassFindsItsPartOfThePage) {
  TextPage page = draw(true);
  AreaResults r;
  ASSERT_EQ(area(page, r), 0);
  EXPECT_EQ(r.orientation, 0);
  EXPECT_EQ(r.skew, 0);
  // The title is a white-on-black block holding its white letters.
  int inverse = -1, frame = -1;
  for (int b : pool_indexes(r.blocks)) {
    const LayoutComponent *k = block_at(r.blocks, b);
    if (k->type == 5) inverse = b;
    if (k->type == 15 && k->parent == -1) frame = b;
  }
  ASSERT_GE(inverse, 0);
  const LayoutComponent *title = block_at(r.blocks, inverse);
  EXPECT_EQ(title->left, kBar.left);
  EXPECT_EQ(title->right, kBar.right);
  EXPECT_EQ(title->top, kBar.top);
  EXPECT_EQ(title->bottom, kBar.bottom);
  EXPECT_GE(title->member_count, 15);
  for (int m : block_members(r.blocks, inverse, r.components)) EXPECT_EQ(comp_at(r.components, m)->colour, 1);
  // The table is a frame of rule lines with its text blocks inside, its rules in the stores.
  ASSERT_GE(frame, 0);
  const LayoutComponent *table = block_at(r.blocks, frame);
  EXPECT_NEAR(table->left, kTable.left, 8);  // to the reduced pixels that hold the rules
  EXPECT_NEAR(table->right, kTable.right + 3, 8);
  EXPECT_NEAR(table->top, kTable.top, 8);
  EXPECT_NEAR(table->bottom, kTable.bottom, 8);
  EXPECT_GE(table->member_count, 1);
  int framed_horizontal = 0, framed_vertical = 0;
  for (int i : pool_indexes(r.horizontal)) framed_horizontal += rule_at(r.horizontal, i)->frame == frame;
  for (int i : pool_indexes(r.vertical)) framed_vertical += rule_at(r.vertical, i)->frame == frame;
  EXPECT_EQ(framed_horizontal, 4);
  EXPECT_EQ(framed_vertical, 5);
  // The underline is a rule of no frame, and the letters over it are underlined letters.
  bool underline_rule = false;
  for (int i : pool_indexes(r.horizontal)) {
    const RuleLine *rule = rule_at(r.horizontal, i);
    underline_rule |= rule->frame == -1 && rule->position > 550 && rule->position < 580;
  }
  EXPECT_TRUE(underline_rule);
  for (const auto &g : underlined_) {
    bool found = false;
    for (int i : of_class(r.components, COMPONENT_UNDERLINED)) {
      const AreaComponent *c = comp_at(r.components, i);
      found |= c->left >= g.box.left && c->right <= g.box.right && c->top >= g.box.top && c->bottom <= g.box.bottom;
    }
    EXPECT_TRUE(found) << static_cast<char>(g.code);
  }
  for (int i : of_class(r.components, COMPONENT_UNDERLINED)) {
    EXPECT_GE(comp_at(r.components, i)->top, 500);
    EXPECT_LE(comp_at(r.components, i)->bottom, 580);
  }
  // The picture is in the picture pool.
  bool picture = false;
  for (int i : pool_indexes(r.pictures)) {
    const LayoutComponent *k = block_at(r.pictures, i);
    picture |= std::abs(k->left - kPicture.left) <= 8 && std::abs(k->right - kPicture.right) <= 8 &&
               std::abs(k->top - kPicture.top) <= 8 && std::abs(k->bottom - kPicture.bottom) <= 8;
  }
  EXPECT_TRUE(picture);
}

TEST_F(AnalysedPageTest, ParagraphLinesStayAsOnAPlainPage) {
  TextPage plain = draw(false);
  TextPage full = draw(true);
  const auto expected = paragraph_lines(plain);
  const auto got = paragraph_lines(full);
  ASSERT_EQ(expected.size(), kParagraph.size());
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].left, full.lines[i].left);
    EXPECT_EQ(got[i].right, full.lines[i].right);
    EXPECT_EQ(got[i].top, expected[i].top);
    EXPECT_EQ(got[i].bottom, expected[i].bottom);
  }
}

}  // namespace
}  // namespace layout_test
