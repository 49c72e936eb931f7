// set_param: the argument count of every key, the keys' checks and codes, allowed characters,
// and the page image keys.
#include <gtest/gtest.h>

#include <functional>

#include "engine/interface/engine_error.h"
#include "engine/interface/set_param.h"
#include "engine/interface/tests/engine_test_support.h"

namespace {

// Drives set_param, which walks a list of keys closed by 0, each key followed by its own
// arguments, and applies them to the session in order. A key that took one argument too many or
// too few would shift everything after it, so the first test checks consumption and the later ones
// check stored values, refusals and their codes. The page keys are followed on to lyn_get_image,
// where grey rows become one-bit pixels. The three functions here only answer 0 and serve as
// callback arguments.
int reader(void *, int, unsigned char *) { return 0; }
int progress(int, int, int) { return 0; }
int learn(void *, int, void *) { return 0; }

class SetParamTest : public EngineTest {};

// Every key is followed by a resolution key: when the key consumed exactly its own arguments,
// the walk reaches the resolution and applies it.
TEST_F(SetParamTest, EveryKeyConsumesItsOwnArguments) {
  // Ten rows of 16 bytes, matching the geometry given with key 2: 100 pixels need 13 bytes, and
  // the next multiple of 4 is 16.
  static unsigned char page[16 * 10];
  static uint16_t allowed[] = {65, 0};
  static uint16_t *holder = nullptr;
  int turns = -1, kind = -1;
  int16_t zone = -1, count = -1, v[6];
  ASSERT_EQ(set_param(session_, PARAM_ZONE_CREATE, 0, 0, &zone, PARAM_END), 0);
  ASSERT_EQ(set_param(session_, PARAM_ZONE_ADD_EDGE, zone, 1, 2, 3, PARAM_END), 0);
  void *dummy = &turns;
  EngineSession *s = session_;
  // The calls run in table order and lean on each other. Key 102 adds a second edge, so that 99,
  // coming after 98 has read the first, still finds one. Key 103 releases the zone and must stay
  // behind the other keys that use it.
  const struct {
    int key;
    std::function<int()> call;
  } cases[] = {
      {2, [&] { return set_param(s, 2, page, 100, 10, 16, 38, 123, 0); }},
      {3, [&] { return set_param(s, 3, reader, dummy, 100, 10, 38, 123, 0); }},
      {4, [&] { return set_param(s, 4, reader, dummy, 100, 10, 38, 123, 0); }},
      {10, [&] { return set_param(s, 10, learn, 38, 123, 0); }},
      {16, [&] { return set_param(s, 16, 1, 2, 38, 123, 0); }},
      {33, [&] { return set_param(s, 33, &holder, 38, 123, 0); }},
      {35, [&] { return set_param(s, 35, allowed, 38, 123, 0); }},
      {36, [&] { return set_param(s, 36, 38, 123, 0); }},
      {37, [&] { return set_param(s, 37, 0, 38, 123, 0); }},
      {37, [&] { return set_param(s, 37, 1, 140, 38, 123, 0); }},
      {38, [&] { return set_param(s, 38, 7, 38, 123, 0); }},
      {39, [&] { return set_param(s, 39, 1, 38, 123, 0); }},
      {40, [&] { return set_param(s, 40, 0, 12, 38, 123, 0); }},
      {40, [&] { return set_param(s, 40, 1, 38, 123, 0); }},
      {40, [&] { return set_param(s, 40, 2, 38, 123, 0); }},
      {41, [&] { return set_param(s, 41, 5, 38, 123, 0); }},
      {42, [&] { return set_param(s, 42, 1, 5, 38, 123, 0); }},
      {43, [&] { return set_param(s, 43, 0, 38, 123, 0); }},
      {48, [&] { return set_param(s, 48, 12, 38, 123, 0); }},
      {49, [&] { return set_param(s, 49, 1, 38, 123, 0); }},
      {50, [&] { return set_param(s, 50, &turns, 38, 123, 0); }},
      {53, [&] { return set_param(s, 53, dummy, 38, 123, 0); }},
      {54, [&] { return set_param(s, 54, dummy, 38, 123, 0); }},
      {56, [&] { return set_param(s, 56, 2, 38, 123, 0); }},
      {65, [&] { return set_param(s, 65, progress, 38, 123, 0); }},
      {96, [&] { return set_param(s, 96, &count, 38, 123, 0); }},
      {97, [&] { return set_param(s, 97, zone, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &kind, 38, 123, 0); }},
      {100, [&] { return set_param(s, 100, 1, 4, &v[5], 38, 123, 0); }},
      {101, [&] { return set_param(s, 101, zone, 9, 38, 123, 0); }},
      {102, [&] { return set_param(s, 102, zone, 3, 2, 9, 38, 123, 0); }},
      {98, [&] { return set_param(s, 98, zone, &v[0], &v[1], &v[2], 38, 123, 0); }},
      {99, [&] { return set_param(s, 99, zone, &v[0], &v[1], &v[2], 38, 123, 0); }},
      {103, [&] { return set_param(s, 103, zone, 38, 123, 0); }},
      {104, [&] { return set_param(s, 104, 38, 123, 0); }},
  };
  for (const auto &c : cases) {
    // Put back before each call, so that a 123 found afterwards was set by this call and not by
    // the one before.
    session_->resolution = 300;
    // Example: in 37, 0, 38, 123, 0 the mode 0 has no threshold. If one were read, it would
    // swallow 38 and 123 would be taken for a key.
    EXPECT_EQ(c.call(), 0) << "key " << c.key;
    EXPECT_EQ(session_->resolution, 123) << "key " << c.key;
  }
  // dummy is the address of the local turns, so neither field may keep it once the test returns.
  session_->ocr_data = nullptr;
  session_->language_session = nullptr;
  EXPECT_TRUE(ErrorLog::reports().empty());
}

TEST_F(SetParamTest, KeysInOrderAndTheirValues) {
  EXPECT_EQ(set_param(session_, 38, 200, 37, 1, 140, 0), 0);
  EXPECT_EQ(session_->resolution, 200);
  EXPECT_EQ(session_->conversion_mode, 1);
  EXPECT_EQ(session_->threshold, 140);
  // Mode 0 brings no threshold of its own and sets the stored one to 0; the 140 of the call before
  // does not survive.
  EXPECT_EQ(set_param(session_, 37, 0, 38, 300, 0), 0);
  EXPECT_EQ(session_->conversion_mode, 0);
  EXPECT_EQ(session_->threshold, 0);
  EXPECT_EQ(session_->resolution, 300);
  // Mode 1 takes no pitch value, so 48 is read as the next key. In the call with mode 0 below, 17
  // is the value.
  EXPECT_EQ(set_param(session_, 40, 1, 48, 0, 0), 0);
  EXPECT_EQ(session_->pitch_mode, 1);
  EXPECT_EQ(session_->pitch_value, 0);
  EXPECT_EQ(set_param(session_, 40, 0, 17, 0), 0);
  EXPECT_EQ(session_->pitch_value, 17);
  // A key may come twice in one list; the later value wins.
  EXPECT_EQ(set_param(session_, 43, 1, 43, 0, 0), 0);
  EXPECT_EQ(session_->upscale, 0);
  EXPECT_EQ(set_param(session_, 42, 1, 10, 16, 3, 4, 0), 0);
  EXPECT_EQ(session_->learning_flag, 1);
  EXPECT_EQ(session_->learning_value, 10);
  EXPECT_EQ(session_->pp_value_a, 3);
  EXPECT_EQ(session_->pp_value_b, 4);
}

TEST_F(SetParamTest, RefusedKeysReportTheirCodesAndStopTheWalk) {
  // A marker planted by hand: 40000 is refused as a resolution, so the key 48 behind it must not
  // touch this 7.
  session_->font_type = 7;
  EXPECT_EQ(set_param(session_, 38, 40000, 48, 1, 0), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1024));
  EXPECT_EQ(session_->font_type, 7) << "keys after the failing one are not applied";

  // The answer and the code are checked apart, since they do not go together: keys 53, 54 and 10
  // answer -2 for a null pointer, while 33, 35 and 50 answer -1. 256 is the first value too large
  // for a byte, 32768 the first too large for a signed 16-bit number. The last row ignores the
  // session it is given and passes null, and the report must still arrive.
  const struct {
    std::function<int(EngineSession *)> call;
    int answer, code;
  } cases[] = {
      {[](EngineSession *s) { return set_param(s, 37, 2, 0); }, -1, 1024},
      {[](EngineSession *s) { return set_param(s, 39, 2, 0); }, -1, 1024},
      {[](EngineSession *s) { return set_param(s, 41, 256, 0); }, -1, 1024},
      {[](EngineSession *s) { return set_param(s, 43, 5, 0); }, -1, 1024},
      {[](EngineSession *s) { return set_param(s, 7, 0); }, -1, 1025},
      {[](EngineSession *s) { return set_param(s, 33, nullptr, 0); }, -1, 1039},
      {[](EngineSession *s) { return set_param(s, 54, nullptr, 0); }, -2, 1040},
      {[](EngineSession *s) { return set_param(s, 53, nullptr, 0); }, -2, 1041},
      {[](EngineSession *s) { return set_param(s, 10, nullptr, 0); }, -2, 1041},
      {[](EngineSession *s) { return set_param(s, 40, 3, 0); }, -1, 1052},
      {[](EngineSession *s) { return set_param(s, 40, 0, 256, 0); }, -1, 1052},
      {[](EngineSession *s) { return set_param(s, 48, 256, 0); }, -1, 1052},
      {[](EngineSession *s) { return set_param(s, 49, 2, 0); }, -1, 1035},
      {[](EngineSession *s) { return set_param(s, 50, nullptr, 0); }, -1, 1036},
      {[](EngineSession *s) { return set_param(s, 42, 2, 0, 0); }, -1, 1059},
      {[](EngineSession *s) { return set_param(s, 42, 1, 32768, 0); }, -1, 1059},
      {[](EngineSession *s) { return set_param(s, 35, nullptr, 0); }, -1, 1060},
      {[](EngineSession *s) { return set_param(s, 56, 3, 0); }, -1, 1062},
      {[](EngineSession *s) { return set_param(s, 16, 1, 256, 0); }, -1, 1063},
      {[](EngineSession *) { return set_param(nullptr, 38, 300, 0); }, -1, 1024},
  };
  for (const auto &c : cases) {
    // Several rows share a code, 1024 above all, so a report left from an earlier row would
    // satisfy the check below.
    ErrorLog::clear();
    EXPECT_EQ(c.call(session_), c.answer) << c.code;
    EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, c.code)) << c.code;
  }
}

TEST_F(SetParamTest, PageBitsGeometry) {
  static unsigned char page[20 * 10];
  EXPECT_EQ(set_param(session_, 2, page, 100, 10, 12, 0), -1) << "12 bytes cannot hold 100 pixels";
  EXPECT_EQ(set_param(session_, 2, page, 100, 10, 18, 0), -1) << "not a multiple of 4";
  EXPECT_EQ(set_param(session_, 2, page, 100, 40000, 16, 0), -1);
  // 16 bytes hold 128 pixels and are a multiple of 4, so both rules that refused 12 and 18 are
  // met.
  EXPECT_EQ(set_param(session_, 2, page, 100, 10, 16, 0), 0);
  EXPECT_EQ(session_->page_bits, page);
  // The session borrows the caller's buffer instead of copying it, so the buffer has to outlive
  // its use; lyn_get_image below gives the same pointer back.
  EXPECT_EQ(session_->owns_page, 0);
  EXPECT_EQ(session_->width, 100);
  EXPECT_EQ(session_->height, 10);
  EXPECT_EQ(session_->bytes_per_row, 16);
  void *bits = nullptr;
  int w = 0, h = 0, bpr = 0;
  EXPECT_EQ(lyn_get_image(session_, &bits, &w, &h, &bpr), 0);
  EXPECT_EQ(bits, page);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(bpr, 16);
}

TEST_F(SetParamTest, RowSourceAndGetImageWithoutPage) {
  void *bits;
  int w, h, bpr;
  EXPECT_EQ(lyn_get_image(session_, &bits, &w, &h, &bpr), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1024));
  EXPECT_EQ(set_param(session_, 3, reader, nullptr, 40000, 10, 0), -1);
  EXPECT_EQ(set_param(session_, 4, reader, nullptr, 64, 32, 0), 0);
  EXPECT_EQ(session_->image_kind, 3);
  // Setting a row source produces no bits yet; they are made when the page is asked for.
  EXPECT_EQ(session_->page_bits, nullptr);
}

// A grey page of 64 x 48 pixels: white, with a black square at columns 16..31 of rows 8..23.
struct GreyPage {
  int row = 0;
  // A next of zero starts again at row 0, any other value moves one row on. The position lives in
  // the source object, so the same GreyPage can be read a second time from the top.
  static int read(void *source, int next, unsigned char *buffer) {
    auto *page = static_cast<GreyPage *>(source);
    page->row = next ? page->row + 1 : 0;
    // One byte per pixel. 10 and 240 lie on either side of the threshold 128 used below.
    for (int x = 0; x < 64; ++x) buffer[x] = (page->row >= 8 && page->row < 24 && x >= 16 && x < 32) ? 10 : 240;
    return 0;
  }
};

TEST_F(SetParamTest, GreyRowsAreConvertedWhenThePageIsAskedFor) {
  GreyPage grey;
  // The conversion key stands after the image key and still counts, because the rows are converted
  // only in lyn_get_image.
  ASSERT_EQ(set_param(session_, PARAM_IMAGE_GREY_ROWS, GreyPage::read, &grey, 64, 48, PARAM_CONVERSION, 1, 128, 0), 0);
  void *bits = nullptr;
  int w = 0, h = 0, bpr = 0;
  ASSERT_EQ(lyn_get_image(session_, &bits, &w, &h, &bpr), 0);
  EXPECT_EQ(session_->owns_page, 1);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // 64 pixels at one bit each are 8 bytes, already a multiple of 4.
  EXPECT_EQ(bpr, 8);
  const auto *row = static_cast<const unsigned char *>(bits);
  EXPECT_EQ(row[0 * bpr + 2], 0x00) << "white rows stay white";
  // A set bit is black. Byte 2 covers columns 16..23, inside the square; byte 1 covers 8..15, just
  // left of it.
  EXPECT_EQ(row[10 * bpr + 2], 0xFF) << "the square is black";
  EXPECT_EQ(row[10 * bpr + 1], 0x00);

  // Up-scaling makes the bits four times larger both ways; the page keeps its own size.
  ASSERT_EQ(set_param(session_, PARAM_IMAGE_GREY_ROWS, GreyPage::read, &grey, 64, 48, PARAM_UPSCALE, 1, 0), 0);
  ASSERT_EQ(lyn_get_image(session_, &bits, &w, &h, &bpr), 0);
  EXPECT_EQ(session_->scale, 4);
  // 64 * 4 = 256 pixels, or 32 bytes. The height answered stays 48 although the bits hold 192
  // rows, so a caller walking them has to take scale into account.
  EXPECT_EQ(bpr, 32);
  EXPECT_EQ(h, 48);
}

TEST_F(SetParamTest, AllowedCharacters) {
  // 65 marks its own slot, 8364 is the Unicode number of the euro sign and goes to
  // ALLOWED_EURO_SLOT, 2000 is passed over without an error, and 0 ends the list. That leaves the
  // two marks counted below.
  const uint16_t list[] = {65, 8364, 2000, 0};
  ASSERT_EQ(set_param(session_, 35, list, 0), 0);
  int allowed = 0;
  for (int c = 0; c < ALLOWED_TABLE_SIZE; ++c) allowed += session_->allowed[c];
  EXPECT_EQ(allowed, 2);
  EXPECT_EQ(session_->allowed[65], 1);
  EXPECT_EQ(session_->allowed[ALLOWED_EURO_SLOT], 1);
  ASSERT_EQ(set_param(session_, 36, 0), 0);
  for (int c = 0; c < ALLOWED_TABLE_SIZE; ++c) {
    const bool in_default = (c >= 33 && c <= 126) || (c >= 192 && c <= 255);
    EXPECT_EQ(session_->allowed[c], in_default ? 1 : 0) << c;
  }
}

// The second argument is the value that follows the key, and the answer has one letter for each
// int the key takes. Keys 37 and 40 branch on it in opposite ways: 37 takes a second int for 1, 40
// for 0. An unknown key gives null.
TEST(SetParamShape, KeysThirtySevenAndFortyDependOnTheirFirstArgument) {
  EXPECT_STREQ(param_key_shape(37, 0), "i");
  EXPECT_STREQ(param_key_shape(37, 1), "ii");
  EXPECT_STREQ(param_key_shape(40, 0), "ii");
  EXPECT_STREQ(param_key_shape(40, 2), "i");
  EXPECT_STREQ(param_key_shape(42, 0), "ii");
  EXPECT_STREQ(param_key_shape(38, 0), "i");
  EXPECT_STREQ(param_key_shape(48, 0), "i");
  EXPECT_EQ(param_key_shape(1, 0), nullptr);
}

}  // namespace
