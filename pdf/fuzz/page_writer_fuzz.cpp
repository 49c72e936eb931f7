// Fuzz target (libFuzzer): a page of any content is written as a new PDF file. The bytes choose
// the mode, the flags (thumbnails, bookmarks and their groups), the language, the page size and
// resolution, and the page's text items (fonts, styles, positions, texts), image records with
// their encoded data, titles and tables, and what the image callback answers. The records keep
// the calling contract (texts end in zero, an image's data holds length_bits / 8 bytes, a table
// holds rows x columns cells); their values are free. The answer is 1 or a negative code, and no
// temporary file stays behind.
//
// Input: a stream of fields read in order; a field past the end reads as zero.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "pdf/format_pdf.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  int32_t i32() { return static_cast<int32_t>(u16() | (static_cast<uint32_t>(u16()) << 16)); }
  std::string text(size_t limit) {
    const size_t n = u8() % (limit + 1);
    std::string s;
    for (size_t i = 0; i < n && at_ < size_; ++i) s += static_cast<char>(data_[at_++] | 1);
    return s;  // no zero byte inside: the items' texts are zero-terminated
  }
  std::vector<uint8_t> blob(size_t limit) {
    const size_t n = u16() % (limit + 1);
    std::vector<uint8_t> b;
    for (size_t i = 0; i < n && at_ < size_; ++i) b.push_back(data_[at_++]);
    return b;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

class Sequence final : public FormatPDFTextSequence {
 public:
  const FormatPDFTextItem *first() override {
    at = 0;
    return items.empty() ? nullptr : &items[0];
  }
  const FormatPDFTextItem *next() override { return ++at < items.size() ? &items[at] : nullptr; }
  std::vector<FormatPDFTextItem> items;
  size_t at = 0;
};

struct PageImage {
  int32_t colour = 0, width = 0, height = 0;
  std::vector<uint8_t> full, thumb;
};

int32_t image_answer(intptr_t user, int32_t *colour, void **data, int32_t *size, int32_t *height,
                     int32_t *width, int32_t reduction) {
  PageImage *image = reinterpret_cast<PageImage *>(user);
  std::vector<uint8_t> &bytes = reduction == 8 ? image->thumb : image->full;
  *colour = image->colour;
  *data = bytes.empty() ? nullptr : bytes.data();
  *size = static_cast<int32_t>(bytes.size());
  *width = reduction == 8 ? image->width / 8 : image->width;
  *height = reduction == 8 ? image->height / 8 : image->height;
  return 1;
}

const std::string &scratch_folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/pdfsmith-writer-fuzz-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    return std::string(tmpl);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes in(data, size);
  const std::string path = scratch_folder() + "/page.pdf";
  std::remove(path.c_str());

  static const uint32_t kFlags[] = {PDF_FLAG_THUMBNAILS, PDF_FLAG_BOOKMARKS, PDF_FLAG_GROUP_TITLES,
                                    PDF_FLAG_GROUP_TABLES, PDF_FLAG_GROUP_IMAGES};
  FormatPDFParams params{};
  params.mode = PDF_MODE_TEXT + in.u8() % 3;
  const uint8_t switches = in.u8();
  for (int i = 0; i < 5; ++i)
    if (switches & (1u << i)) params.flags |= kFlags[i];
  params.images_present = (switches >> 5) & 1;
  params.open_action = (switches >> 6) & 1 ? 2 : 0;
  params.language = in.u8();
  params.charset = in.u16();
  FormatPDFPageDescription page{static_cast<int32_t>(in.u16() % 1300)};
  params.page_width = in.u16();
  params.page_height = in.u16();

  // Fonts and text items.
  std::deque<FormatPDFFontDescription> descriptions;
  std::deque<FormatPDFFontRef> fonts;
  std::deque<std::string> texts;
  Sequence sequences[2];
  const int item_count = in.u8() % 48;
  for (int i = 0; i < item_count; ++i) {
    descriptions.push_back({static_cast<uint16_t>(in.u8() % 5)});
    fonts.push_back({&descriptions.back(), static_cast<uint16_t>(in.u8())});
    texts.push_back(in.text(24));
    FormatPDFTextItem item{};
    item.baseline = static_cast<int16_t>(in.u16());
    item.font = &fonts.back();
    item.font_identity = in.u8() % 4;
    item.style = in.u8();
    item.text = texts.back().c_str();
    item.left = in.u16();
    item.right = in.u16();
    item.word_number = in.u8();
    const uint8_t end = in.u8();
    item.end_of_line = end & 1;
    sequences[(end >> 1) & 1].items.push_back(item);
  }
  FormatPDFTextCursor cursor;
  cursor.sequences[0] = &sequences[0];
  cursor.sequences[1] = &sequences[1];
  cursor.sequence_count = 2;
  params.text_items = &cursor;

  FormatPDFDocument doc;
  doc.page = &page;

  // Image records with their encoded data.
  std::deque<std::vector<uint8_t>> image_data;
  const int image_count = in.u8() % 4;
  for (int i = 0; i < image_count; ++i) {
    FormatPDFImageRecord rec{};
    rec.left = in.u16();
    rec.top = in.u16();
    rec.right = in.u16();
    rec.bottom = in.u16();
    rec.colour = in.u8() & 1;
    rec.pixel_width = in.u16();
    rec.pixel_height = in.u16();
    rec.placement_width = in.u16();
    rec.placement_height = in.u16();
    rec.resolution = in.u16();
    image_data.push_back(in.blob(512));
    rec.data = image_data.back().empty() ? nullptr : image_data.back().data();
    rec.length_bits = static_cast<int32_t>(image_data.back().size() * 8);
    doc.images.AddItem(&rec, 1);
  }

  // Titles and tables (they become bookmarks when their groups are asked for).
  const int title_count = in.u8() % 4;
  for (int i = 0; i < title_count; ++i) {
    FormatPDFTitleRecord rec;
    rec.text = in.text(40);
    rec.left = in.u16();
    rec.top = in.u16();
    rec.right = in.u16();
    rec.bottom = in.u16();
    doc.titles.AddItem(&rec, 1);
  }
  std::deque<std::vector<FormatPDFCellRecord>> cells;
  const int table_count = in.u8() % 3;
  for (int i = 0; i < table_count; ++i) {
    FormatPDFTableRecord rec{};
    rec.left = in.u16();
    rec.top = in.u16();
    rec.right = in.u16();
    rec.bottom = in.u16();
    rec.rows = in.u8() % 5;
    rec.columns = in.u8() % 5;
    cells.emplace_back(static_cast<size_t>(rec.rows) * rec.columns);
    for (FormatPDFCellRecord &c : cells.back()) {
      c.left_width = in.u8(), c.left_present = in.u8() & 1;
      c.right_width = in.u8(), c.right_present = in.u8() & 1;
      c.top_width = in.u8(), c.top_present = in.u8() & 1;
      c.bottom_width = in.u8(), c.bottom_present = in.u8() & 1;
      c.suppress = in.u8() & 15;
      c.left = in.u16(), c.top = in.u16(), c.right = in.u16(), c.bottom = in.u16();
    }
    rec.cells = cells.back().empty() ? nullptr : cells.back().data();
    rec.cell_count = static_cast<int32_t>(cells.back().size());
    doc.tables.AddItem(&rec, 1);
  }

  // The page image the callback hands over (image modes, thumbnails).
  PageImage image;
  image.colour = (in.u8() & 1) ? 3 : 0;
  image.width = in.u16();
  image.height = in.u16();
  image.full = in.blob(2048);
  image.thumb = in.blob(256);
  params.image_callback = image_answer;
  params.user_data = reinterpret_cast<intptr_t>(&image);
  params.output_path = path.c_str();

  const int result = Format_CreatePDF(&doc, &params);
  if (result != 1 && result >= 0) std::abort();
  // A failed new file leaves nothing: the page is written under a temporary name first.
  if (result != 1 && access(path.c_str(), F_OK) == 0) std::abort();
  std::remove(path.c_str());
  return 0;
}
