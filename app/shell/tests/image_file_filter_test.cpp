// The image file filter: its groups as the open dialog lists them, and the extensions a drop
// accepts with their places in the first group.
#include "app/shell/image_file_filter.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

TEST(ImageFileFilter, GroupsInOrder) {
  char list[IMAGE_FILTER_CAPACITY];
  ASSERT_GT(build_image_file_filter(list, sizeof list), 0);
  const struct {
    const char *description, *patterns;
  } expected[] = {{"All image files", "*.tif;*.tiff;*.bmp;*.pcx;*.jpg;*.jpeg;*.png;*.dcx;*.ras;*.img"},
                  {"TIFF (*.tif)", "*.tif;*.tiff"},
                  {"Windows Bitmap (*.bmp)", "*.bmp"},
                  {"Zsoft Paintbrush (*.pcx)", "*.pcx"},
                  {"JPEG (*.jpg)", "*.jpg;*.jpeg"},
                  {"PNG (*.png)", "*.png"},
                  {"Multi-page PCX (*.dcx)", "*.dcx"},
                  {"Sun raster (*.ras)", "*.ras"},
                  {"GEM image (*.img)", "*.img"},
                  {"All files (*)", "*"}};
  int n = 0;
  const char *description = nullptr, *patterns = nullptr;
  // The groups are numbered from 0, and a result other than 0 marks the end of the list.
  for (; image_filter_group(list, n, &description, &patterns) == 0; ++n) {
    // The limit keeps a list that is too long from reading past expected[], and it ends the loop
    // if the end is never reported.
    ASSERT_LT(n, 10);
    EXPECT_STREQ(description, expected[n].description);
    EXPECT_STREQ(patterns, expected[n].patterns);
  }
  EXPECT_EQ(n, 10);
}

TEST(ImageFileFilter, TooSmallBufferStaysEmpty) {
  char list[40];
  // The fill makes sure that the empty string was really written. The first pattern list alone has
  // 61 characters, so 40 bytes cannot hold even one group, and no partial list may remain.
  memset(list, 'x', sizeof list);
  EXPECT_EQ(build_image_file_filter(list, sizeof list), 0);
  EXPECT_EQ(list[0], '\0');
}

TEST(ImageFileFilter, AcceptedExtensions) {
  const struct {
    const char *extension;
    // The place counts from 1 in the patterns of the first group, so ".jpeg" is 6 and ".img" is
    // 10; 0 means not accepted. The extension must match whole and with its dot, in upper or lower
    // case.
    int place;
  } cases[] = {{".tif", 1},  {".TIF", 1}, {".tiff", 2}, {".Bmp", 3},  {".pcx", 4},
               {".jpg", 5},  {".jpeg", 6}, {".JPEG", 6}, {".gif", 0}, {".txt", 0},
               {"", 0},      {".", 0},     {"tif", 0},   {".tif ", 0}, {".ti", 0},
               {".png", 7},  {".DCX", 8},  {".ras", 9},  {".img", 10},
               {"*", 0},     {".*", 0}};  // "All files" makes no other file an image
  for (const auto &c : cases) {
    EXPECT_EQ(is_accepted_image_file(c.extension), c.place) << c.extension;
  }
  EXPECT_EQ(is_accepted_image_file(nullptr), 0);
}
