// render_text.h: text drawn into bilevel images, for the tests and benchmarks that need real print.
//
//   BilevelImage      a bilevel bitmap in the engine's convention, with an ImageRecord view of it
//   font_file         the path of a font of the Debian font packages (DejaVu by default)
//   pixel_size_for    the pixel size of a point size at a resolution
//   TextRenderer      one font at one pixel size: draws UTF-8 text on a baseline and measures it
//   render_text_line  one line of text into a new image with a white margin around it
//
// Bilevel convention (the engine's): 1 bit per pixel, black = 1, pixel x is bit 7 - (x mod 8) of
// byte x / 8, rows padded to a multiple of 4 bytes. Glyphs are rendered by FreeType as 1-bit
// bitmaps (hinted, no anti-aliasing) and ORed into the image; pixels outside the image are dropped.
//
// Every drawing call can report the ink box of each character drawn (right and bottom exclusive),
// so a test knows where the print is without scanning the pixels.
#ifndef QUILLORA_TESTS_SUPPORT_RENDER_TEXT_H
#define QUILLORA_TESTS_SUPPORT_RENDER_TEXT_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/bilevel.h"

namespace quillora_test {

// A box of pixels, right and bottom exclusive; empty when right <= left or bottom <= top.
struct PixelBox {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  // The smallest box holding both (an empty box adds nothing).
  void add(const PixelBox &o);
};

class BilevelImage {
 public:
  BilevelImage() = default;
  // A white image; the stride is the smallest multiple of 4 bytes that holds `width` pixels.
  BilevelImage(int width, int height, int resolution = 300);

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  int resolution() const { return resolution_; }
  unsigned char *row(int y) { return bits_.data() + static_cast<size_t>(y) * stride_; }
  const unsigned char *row(int y) const { return bits_.data() + static_cast<size_t>(y) * stride_; }
  unsigned char *data() { return bits_.data(); }

  bool pixel(int x, int y) const;
  void set(int x, int y, bool black = true);  // outside the image: nothing happens
  void fill(const PixelBox &box, bool black = true);
  int black_count() const;
  // The smallest box holding every black pixel (empty for a white image).
  PixelBox ink_box() const;

  // The engine's view of the image: rows, height, width, stride, resolution. Valid while the
  // image lives and is not resized.
  ImageRecord record();

 private:
  int width_ = 0, height_ = 0, stride_ = 0, resolution_ = 300;
  std::vector<unsigned char> bits_;
};

// "DejaVuSans.ttf" -> "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" (fonts-dejavu-core). A
// name with a '/' is answered as it stands.
std::string font_file(std::string_view name = "DejaVuSans.ttf");

// Pixels per em of `points` at `dpi` dots per inch, rounded.
int pixel_size_for(double points, int dpi);

// The ink of one drawn character.
struct GlyphInk {
  char32_t code = 0;
  PixelBox box;  // empty for a space or a character without ink
};

class TextRenderer {
 public:
  // Opens `font_path` at `pixel_size` pixels per em. ok() tells whether that worked; error()
  // says why not.
  TextRenderer(const std::string &font_path, int pixel_size);
  ~TextRenderer();
  TextRenderer(const TextRenderer &) = delete;
  TextRenderer &operator=(const TextRenderer &) = delete;

  bool ok() const { return face_ != nullptr; }
  const std::string &error() const { return error_; }
  int pixel_size() const { return pixel_size_; }
  // Font metrics in whole pixels: ascender above the baseline, descender below it (positive),
  // and the recommended distance between baselines.
  int ascender() const { return ascender_; }
  int descender() const { return descender_; }
  int line_height() const { return line_height_; }

  // Advance width of the text in pixels (the sum of the characters' advances).
  int advance(std::string_view utf8) const;

  // Draws the text with its first pen position at (x, baseline). Answers the pen position after
  // the text. Invalid UTF-8 bytes draw nothing and advance nothing. With `ink`, the ink box of
  // every character is appended to it.
  int draw(BilevelImage &image, int x, int baseline, std::string_view utf8,
           std::vector<GlyphInk> *ink = nullptr) const;

  // Characters of the text as code points (invalid bytes are skipped).
  static std::vector<char32_t> code_points(std::string_view utf8);

 private:
  void *library_ = nullptr;  // FT_Library
  void *face_ = nullptr;     // FT_Face
  int pixel_size_ = 0;
  int ascender_ = 0, descender_ = 0, line_height_ = 0;
  std::string error_;
};

// One line of text in a new image just large enough to hold it with `margin` white pixels on
// every side (the height covers the font's ascender and descender). Answers an empty image when
// the font cannot be opened.
BilevelImage render_text_line(const std::string &font_path, int pixel_size, std::string_view utf8,
                              int margin = 8, std::vector<GlyphInk> *ink = nullptr);

}  // namespace quillora_test

#endif
