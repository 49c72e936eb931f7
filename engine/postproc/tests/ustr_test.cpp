// Code strings: lengths, copies, compares and searches, their null-pointer answers, the bounded
// forms, and the folded compare against the session's allowed codes.
#include <gtest/gtest.h>

#include "engine/postproc/tests/pp_test_support.h"
#include "engine/postproc/ustr.h"

namespace {

using S = std::vector<uint16_t>;

// A compare with a null on either side answers 1, so the sign tells nothing about order. The span
// against a null set runs over the whole string, 2 for "ab", while a null string gives 0.
TEST(Ustr, NullPointersAnswerAsDocumented) {
  uint16_t buf[4] = {'x', 0, 0, 0};
  const S ab = codes(u"ab");
  EXPECT_EQ(ustr_len(nullptr), 0);
  EXPECT_EQ(ustr_copy(nullptr, ab.data()), nullptr);
  EXPECT_EQ(ustr_copy(buf, nullptr), nullptr);
  // The failed copy must leave the target as it was.
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(ustr_copy_n(buf, nullptr, 2), nullptr);
  EXPECT_EQ(ustr_ncmp(nullptr, ab.data(), 1), 1);
  EXPECT_EQ(ustr_chr(nullptr, 'a'), nullptr);
  EXPECT_EQ(ustr_cat(nullptr, ab.data()), nullptr);
  EXPECT_EQ(ustr_str(nullptr, ab.data()), nullptr);
  EXPECT_EQ(ustr_str(ab.data(), nullptr), nullptr);
  EXPECT_EQ(ustr_pbrk(ab.data(), nullptr), nullptr);
  EXPECT_EQ(ustr_cspan(nullptr, ab.data()), 0);
  EXPECT_EQ(ustr_cspan(ab.data(), nullptr), 2);
  EXPECT_EQ(ustr_cmp(nullptr, ab.data()), 1);
  EXPECT_EQ(ustr_cmp(ab.data(), nullptr), 1);
  EXPECT_EQ(ustr_cmp_folded(nullptr, nullptr, ab.data()), 1);
}

TEST(Ustr, CopiesAndAppends) {
  // The filler 9 shows which codes a call has written and which it left.
  uint16_t buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  const S abc = codes(u"abc"), de = codes(u"de");
  EXPECT_EQ(ustr_copy_n(buf, abc.data(), 0), buf);  // n = 0 copies one code
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], 9);
  ustr_copy_n(buf, abc.data(), 2);
  EXPECT_EQ(buf[2], 9) << "no terminator is added";
  ustr_copy(buf, abc.data());
  EXPECT_EQ(ustr_len(buf), 3);
  // The result points to where the appended text begins, behind the 3 codes of "abc", not to the
  // start of the buffer.
  const uint16_t *tail = ustr_cat(buf, de.data());
  EXPECT_EQ(tail, buf + 3);
  EXPECT_EQ(ustr_cmp(buf, codes(u"abcde").data()), 0);
}

TEST(Ustr, BoundedFormsCutAtACodeAndTerminate) {
  uint16_t buf[4] = {7, 7, 7, 7};
  const S long_text = codes(u"abcdefgh");
  // The limit counts the terminator: 4 leaves room for "abc" and the zero.
  ustr_copy_max(buf, long_text.data(), 4);
  EXPECT_EQ(ustr_cmp(buf, codes(u"abc").data()), 0);
  uint16_t cat[5] = {'x', 0, 7, 7, 7};
  // Here the limit is the whole buffer, including what it already holds: "x", three more codes and
  // the zero make 5.
  ustr_cat_max(cat, long_text.data(), 5);
  EXPECT_EQ(ustr_cmp(cat, codes(u"xabc").data()), 0);
  EXPECT_EQ(ustr_copy_max(buf, long_text.data(), 0), nullptr);
}

TEST(Ustr, Compares) {
  const S ab = codes(u"ab"), abc = codes(u"abc");
  // ustr_cmp only tells equal from different, so both orders answer 1; ustr_ncmp gives a sign.
  EXPECT_EQ(ustr_cmp(ab.data(), abc.data()), 1);
  EXPECT_EQ(ustr_cmp(abc.data(), ab.data()), 1);
  EXPECT_EQ(ustr_cmp(ab.data(), codes(u"ab").data()), 0);
  EXPECT_EQ(ustr_ncmp(ab.data(), abc.data(), 2), 0);
  // The third position sets the terminator of "ab" against "c", so the shorter string comes out
  // lower.
  EXPECT_EQ(ustr_ncmp(ab.data(), abc.data(), 3), -1);
  EXPECT_EQ(ustr_ncmp(ab.data(), codes(u"ab").data(), 10), 0) << "a common terminator ends the compare";
  // The low byte of a code is compared first: 0x0100 against 0x00FF differs in the low byte.
  const uint16_t a[] = {0x0100, 0}, b[] = {0x00FF, 0};
  // Low bytes 0x00 and 0xFF decide, so the numerically larger code 0x0100 sorts first. In the next
  // pair the low bytes are equal and the high bytes 2 and 1 decide.
  EXPECT_EQ(ustr_ncmp(a, b, 1), -1);
  const uint16_t c[] = {0x0201, 0}, d[] = {0x0101, 0};
  EXPECT_EQ(ustr_ncmp(c, d, 1), 1);
}

TEST(Ustr, Searches) {
  const S abcab = codes(u"abcab"), ca = codes(u"ca"), empty = codes(u""), xc = codes(u"xc"),
          yz = codes(u"yz"), abc = codes(u"abc");
  EXPECT_EQ(ustr_chr(abcab.data(), 'c'), abcab.data() + 2);
  // Unlike strchr, a search for 0 does not find the terminator, and further down an empty search
  // string finds nothing, unlike strstr.
  EXPECT_EQ(ustr_chr(abcab.data(), 0), nullptr);
  EXPECT_EQ(ustr_chr(abcab.data(), 'z'), nullptr);
  EXPECT_EQ(ustr_str(abcab.data(), ca.data()), abcab.data() + 2);
  EXPECT_EQ(ustr_str(abcab.data(), codes(u"ab").data()), abcab.data());
  // "ab" matches at positions 0 and 3, but neither is followed by "d", so a partial match must not
  // count.
  EXPECT_EQ(ustr_str(abcab.data(), codes(u"abd").data()), nullptr);
  EXPECT_EQ(ustr_str(abcab.data(), empty.data()), nullptr);
  EXPECT_EQ(ustr_pbrk(abcab.data(), xc.data()), abcab.data() + 2);
  EXPECT_EQ(ustr_pbrk(abcab.data(), yz.data()), nullptr);
  EXPECT_EQ(ustr_cspan(abc.data(), xc.data()), 2);
  EXPECT_EQ(ustr_cspan(abc.data(), yz.data()), 3);
}

class UstrFoldedTest : public PpTest {};

// "A" equals "a" only once the session's allowed codes include "a"; with "A" alone allowed the two
// stay different.
TEST_F(UstrFoldedTest, FoldsOnlyToAllowedLowerCase) {
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  uint8_t allowed[1280] = {};
  allowed['A'] = 1;
  ASSERT_EQ(pp_command(s, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
  const S upper = codes(u"A"), lower = codes(u"a"), upper2 = codes(u"AB"), lower2 = codes(u"a");
  EXPECT_EQ(ustr_cmp_folded(s, upper.data(), lower.data()), 1);
  allowed['a'] = 1;
  ASSERT_EQ(pp_command(s, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
  EXPECT_EQ(ustr_cmp_folded(s, upper.data(), lower.data()), 0);
  // The first codes fold to the same letter, then "B" meets the terminator. Both argument orders
  // are tried, so a string that is a prefix of the other is unequal on either side.
  EXPECT_EQ(ustr_cmp_folded(s, upper2.data(), lower2.data()), 1);
  EXPECT_EQ(ustr_cmp_folded(s, lower2.data(), upper2.data()), 1);
}

}  // namespace
