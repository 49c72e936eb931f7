// render_text.cpp: FreeType text in bilevel images for tests and benchmarks.
//
//   PixelBox::add, BilevelImage, font_file, pixel_size_for, TextRenderer, render_text_line
//
// Notes
//  1. Glyphs are loaded with FT_LOAD_RENDER | FT_LOAD_TARGET_MONO, so FreeType hands out 1-bit
//     bitmaps whose most significant bit is the leftmost pixel, as in the engine's rows; each set
//     bit is copied pixel by pixel, which keeps the code simple and clips at the image's edges.
//  2. Metrics are FreeType's 26.6 fixed-point values rounded to whole pixels.
#include "tests/support/render_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace quillora_test {

void PixelBox::add(const PixelBox &o) {
  // An empty box must not take part in the min and max: its default zeros would pull left and top
  // to 0.
  if (o.empty()) return;
  if (empty()) {
    *this = o;
    return;
  }
  left = std::min(left, o.left);
  right = std::max(right, o.right);
  top = std::min(top, o.top);
  bottom = std::max(bottom, o.bottom);
}

// The width is rounded up to whole 32-bit groups: 33 pixels give (33 + 31) / 32 * 4 = 8 bytes a
// row. Negative sizes become 0. The buffer's size uses stride_ and height_, so those members must
// stay declared before bits_.
BilevelImage::BilevelImage(int width, int height, int resolution)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_((std::max(width, 0) + 31) / 32 * 4),
      resolution_(resolution),
      bits_(static_cast<size_t>(stride_) * height_, 0) {}

bool BilevelImage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  // For x = 10 this reads byte 1 and shifts by 7 - 2 = 5, as the leftmost pixel is the top bit.
  return (row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void BilevelImage::set(int x, int y, bool black) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  unsigned char &c = row(y)[x >> 3];
  const unsigned m = 0x80u >> (x & 7);
  c = static_cast<unsigned char>(black ? (c | m) : (c & ~m));
}

void BilevelImage::fill(const PixelBox &box, bool black) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) set(x, y, black);
  }
}

int BilevelImage::black_count() const {
  int n = 0;
  for (int y = 0; y < height_; ++y) {
    // Counting through pixel() leaves out the padding bits at the end of each row.
    for (int x = 0; x < width_; ++x) n += pixel(x, y);
  }
  return n;
}

PixelBox BilevelImage::ink_box() const {
  PixelBox box;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (pixel(x, y)) box.add(PixelBox{x, x + 1, y, y + 1});
    }
  }
  return box;
}

// The record points into this image's own buffer and copies no pixels. Its fields are cast to 16
// bits, so width, height, stride and resolution must each be at most 65535.
ImageRecord BilevelImage::record() {
  ImageRecord r{};
  r.rows = bits_.empty() ? nullptr : bits_.data();
  r.height = static_cast<uint16_t>(height_);
  r.width = static_cast<uint16_t>(width_);
  r.stride = static_cast<uint16_t>(stride_);
  r.resolution = static_cast<uint16_t>(resolution_);
  r.extra = 0;
  return r;
}

std::string font_file(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  return "/usr/share/fonts/truetype/dejavu/" + std::string(name);
}

// A point is 1/72 inch: 12 points at 300 dpi give 12 * 300 / 72 = 50 pixels.
int pixel_size_for(double points, int dpi) { return static_cast<int>(std::lround(points * dpi / 72.0)); }

namespace {

// 64 units make a pixel, and halves round away from zero on both sides: 96 (1.5 pixels) gives 2
// and -96 gives -2. Negating first keeps the shift on a non-negative number.
int round26_6(long v) { return static_cast<int>(v >= 0 ? (v + 32) >> 6 : -((-v + 32) >> 6)); }

}  // namespace

std::vector<char32_t> TextRenderer::code_points(std::string_view s) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      ++i;  // a stray continuation or invalid byte
      continue;
    }
    // The sequence's last byte is at i + extra, so this test keeps the loop below from reading
    // past the end.
    if (extra > 0 && i + extra >= s.size()) break;  // a sequence cut off at the end
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) {
        good = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!good) {
      // Only the lead byte is dropped, so the byte that broke the sequence is decoded afresh: C3
      // 41 42 still yields 41 and 42.
      ++i;
      continue;
    }
    // By now E2 82 AC has built up 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364.
    i += extra + 1;
    out.push_back(cp);
  }
  return out;
}

TextRenderer::TextRenderer(const std::string &font_path, int pixel_size) : pixel_size_(pixel_size) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    error_ = "FreeType could not be initialised";
    return;
  }
  // Stored before the font is opened, so the destructor frees the library even when a later step
  // fails.
  library_ = lib;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, font_path.c_str(), 0, &face) != 0) {
    error_ = "cannot open font " + font_path;
    return;
  }
  if (pixel_size <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    // face_ is not set yet, so the destructor would not free this face; leaving face_ null also
    // keeps ok() false.
    FT_Done_Face(face);
    error_ = "bad pixel size";
    return;
  }
  face_ = face;
  ascender_ = round26_6(face->size->metrics.ascender);
  // FreeType gives the descender as negative below the baseline; the sign is turned to make it a
  // distance.
  descender_ = -round26_6(face->size->metrics.descender);
  line_height_ = round26_6(face->size->metrics.height);
}

TextRenderer::~TextRenderer() {
  // The face goes first, because closing the library destroys the faces still open in it.
  if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int TextRenderer::advance(std::string_view utf8) const {
  if (face_ == nullptr) return 0;
  auto face = static_cast<FT_Face>(face_);
  int total = 0;
  for (char32_t cp : code_points(utf8)) {
    // Uses the same hinting target and the same per-character rounding as draw(), so the sum
    // matches how far the pen moves there. Characters that fail to load are skipped in both.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) continue;
    total += round26_6(face->glyph->advance.x);
  }
  return total;
}

int TextRenderer::draw(BilevelImage &image, int x, int baseline, std::string_view utf8,
                       std::vector<GlyphInk> *ink) const {
  if (face_ == nullptr) return x;
  auto face = static_cast<FT_Face>(face_);
  int pen = x;
  for (char32_t cp : code_points(utf8)) {
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap &bm = g->bitmap;
    GlyphInk gi;
    gi.code = cp;
    const int ox = pen + g->bitmap_left;
    // bitmap_top counts upwards from the baseline while image rows count downwards, hence the
    // subtraction: baseline 40 and bitmap_top 30 put the first row at 10.
    const int oy = baseline - g->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      // pitch is signed, so the row number is made signed before multiplying.
      const unsigned char *src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (unsigned c = 0; c < bm.width; ++c) {
        bool on;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) on = (src[c >> 3] >> (7 - (c & 7))) & 1;
        else on = src[c] >= 128;
        if (!on) continue;
        const int px = ox + static_cast<int>(c), py = oy + static_cast<int>(r);
        image.set(px, py);
        // The box grows even where set() drops the pixel, so it can reach outside the image.
        gi.box.add(PixelBox{px, px + 1, py, py + 1});
      }
    }
    // A space still gets an entry with an empty box, but a character that failed to load gets
    // none, so entries can be fewer than code points.
    if (ink != nullptr) ink->push_back(gi);
    pen += round26_6(g->advance.x);
  }
  return pen;
}

BilevelImage render_text_line(const std::string &font_path, int pixel_size, std::string_view utf8, int margin,
                              std::vector<GlyphInk> *ink) {
  TextRenderer r(font_path, pixel_size);
  if (!r.ok()) return BilevelImage();
  // The extra half em leaves room for ink that reaches past the last advance: advance 200, margin
  // 8 and size 40 give 200 + 16 + 20 = 236.
  const int width = r.advance(utf8) + 2 * margin + pixel_size / 2;
  const int height = r.ascender() + r.descender() + 2 * margin;
  BilevelImage image(width, height);
  r.draw(image, margin, margin + r.ascender(), utf8, ink);
  return image;
}

}  // namespace quillora_test
