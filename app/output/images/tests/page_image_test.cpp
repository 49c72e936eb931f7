// save_page_image: a Group 4 TIFF of an A4 page checked by tiffinfo and ImageMagick, PackBits
// with one strip per row, the settings' format for 0, refusals before any file is made, a
// failed save that leaves the old file, and the image format list.
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "app/document/document_state.h"
#include "app/document/page_image.h"
#include "app/document/settings/settings.h"
#include "app/document/tests/document_test_support.h"
#include "app/document/zones/zone_set.h"
#include "app/output/images/window_images.h"

namespace {

class PageImage : public DocumentTest {
 protected:
  // The working raster as a PBM file for the outside tools.
  std::string write_pbm() {
    const std::string path = dir_ + "/page.pbm";
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << raster_width(document_state().working_raster) << " " << raster_height(document_state().working_raster) << "\n";
    const int32_t bytes = (raster_width(document_state().working_raster) + 7) / 8;
    for (int32_t y = 0; y < raster_height(document_state().working_raster); ++y)
      out.write(reinterpret_cast<const char *>(raster_row(document_state().working_raster, y)), bytes);
    return path;
  }
};

TEST_F(PageImage, GroupFourA4PageReadByOutsideTools) {
  add_page();
  make_working_raster(2480, 3508, 1);
  const std::string file = dir_ + "/page.tif";
  ASSERT_EQ(save_page_image(file.c_str(), 0x010B), 0);
  const std::string info = run_output("tiffinfo -s '" + file + "'");
  for (const char *want : {"Compression Scheme: CCITT Group 4", "min-is-white",
                           "Resolution: 300, 300 pixels/inch", "1 Strips:", "0: [     246,"})
    EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
  int status = 0;
  const std::string ae = run_output("compare -metric AE '" + file + "' '" + write_pbm() + "' null:", &status);
  EXPECT_EQ(ae.substr(0, 1), "0") << ae;
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PageImage, PackBitsOneStripPerRowAndZeroTakesTheSettings) {
  default_settings(current_settings());  // format 0 takes the settings' format, 0x0101 by default
  add_page();
  make_working_raster(300, 40, 3);
  for (int format : {0x0101, 0}) {
    const std::string file = dir_ + "/packbits" + std::to_string(format) + ".tif";
    ASSERT_EQ(save_page_image(file.c_str(), format), 0);
    const std::string info = run_output("tiffinfo -s '" + file + "'");
    EXPECT_NE(info.find("Compression Scheme: PackBits"), std::string::npos) << info;
    EXPECT_NE(info.find("40 Strips:"), std::string::npos) << info;
    EXPECT_EQ(run_output("compare -metric AE '" + file + "' '" + write_pbm() + "' null:").substr(0, 1), "0");
  }
}

TEST_F(PageImage, RefusalsMakeNoFile) {
  const std::string file = dir_ + "/refused.tif";
  EXPECT_EQ(save_page_image(file.c_str(), 0x010B), -2);  // no working raster
  add_page();
  make_working_raster(64, 16, 1);
  const std::string long_name = dir_ + "/" + std::string(140, 'n') + ".tif";
  struct Case {
    std::string name;
    int format;
  } cases[] = {
      {long_name, 0x010B},   // over 132 characters
      {file, 0x0104},        // TIFF compression 4 has no encoder
      {file, 0x0206},        // PCX with the GEM coding
      {dir_ + "/no/such/folder.tif", 0x010B},
  };
  for (const Case &c : cases) {
    boxes.clear();
    EXPECT_EQ(save_page_image(c.name.c_str(), c.format), -1) << c.format;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Error opening output file ", 0), 0u) << boxes[0].text;
    EXPECT_EQ(file_text(c.name), "<missing>");
  }
  EXPECT_EQ(run_output("ls -A '" + dir_ + "'"), "");
}

TEST_F(PageImage, FailedSaveLeavesTheOldFile) {
  add_page();
  make_working_raster(64, 16, 1);
  // The target is a folder with a file in it: the finished file cannot replace it.
  const std::string target = dir_ + "/old.tif";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  put_file(target + "/inside", "old contents");
  EXPECT_EQ(save_page_image(target.c_str(), 0x010B), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error writing to output file " + target);
  EXPECT_EQ(file_text(target + "/inside"), "old contents");
  EXPECT_EQ(run_output("ls -A '" + dir_ + "'"), "old.tif\n");  // no temporary file left
  // An existing file is replaced whole.
  const std::string file = dir_ + "/page.tif";
  put_file(file, "old");
  ASSERT_EQ(save_page_image(file.c_str(), 0x0101), 0);
  EXPECT_NE(file_text(file), "old");
  EXPECT_EQ(run_output("compare -metric AE '" + file + "' '" + write_pbm() + "' null:").substr(0, 1), "0");
}

TEST(ImageFormatList, FourOfEightEntriesCount) {
  int count = 0;
  const ImageFormatEntry *list = image_format_list(&count);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(count, 4);
  struct Want {
    uint16_t text;
    const char *extension;
    uint16_t format;
  } want[] = {{0x17A0, ".tif", 0x0101}, {0x17A1, ".tif", 0x0100}, {0x17A3, ".pcx", 0x0205},
              {0x17A7, ".tif", 0x010B}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].name_text, want[i].text);
    EXPECT_STREQ(list[i].extension, want[i].extension);
    EXPECT_EQ(list[i].format, want[i].format);
  }
  EXPECT_EQ(list[7].format, 0x0306);  // stored but not offered
}

}  // namespace

// A layout window by its index gives the same picture as the same window given by its edges.
TEST_F(PageImage, WindowByIndexIsTheWindowOfItsEdges) {
  add_page();
  make_working_raster(800, 600, 7);
  reset_layout(0);
  const int16_t corners[] = {100, 50, 420, 250};
  ASSERT_NE(layout_add_window(nullptr, corners, 4, find_zone_class(ZONE_CLASS_GRAPHIC), 0, -1, 0), nullptr);
  int32_t kind = -1, size = 0, height = 0, width = 0;
  void *data = nullptr;
  ASSERT_EQ(extract_window_image(0, 0, &kind, &data, &size, &height, &width), 1);
  ASSERT_NE(data, nullptr);
  const std::string by_index(static_cast<const char *>(data), static_cast<size_t>(size));
  const int32_t index_kind = kind, index_height = height, index_width = width;
  const int16_t edges[] = {100, 420, 50, 100, 420, 250};
  ASSERT_EQ(extract_polygon_window_image(0, 2, edges, &kind, &data, &size, &height, &width), 0);
  EXPECT_EQ(std::string(static_cast<const char *>(data), static_cast<size_t>(size)), by_index);
  EXPECT_EQ(kind, index_kind);
  EXPECT_EQ(height, index_height);
  EXPECT_EQ(width, index_width);
  EXPECT_EQ(index_kind, 0);
  EXPECT_GE(index_width, 320);
  // No such window: nothing.
  EXPECT_EQ(extract_window_image(0, 1, &kind, &data, &size, &height, &width), -1);
  EXPECT_EQ(extract_window_image(0, -1, &kind, &data, &size, &height, &width), -1);
  free_window_image();
}
