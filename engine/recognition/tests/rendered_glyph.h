// Characters drawn with the test font and cropped to their ink, as the classifier's test data
// takes them.
#pragma once

#include <string>

#include "engine/recognition/tests/classifier_test_data.h"
#include "tests/support/render_text.h"

namespace ctest {

// The ink of a drawing, cropped to its ink box.
inline Image ink_image(const quillora_test::BilevelImage &im) {
  const quillora_test::PixelBox b = im.ink_box();
  Image g(b.height(), b.width());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (im.pixel(b.left + x, b.top + y)) g.set(y, x);
  return g;
}

// One character drawn alone, cropped to its ink.
inline Image rendered_glyph(const quillora_test::TextRenderer &r, const std::string &ch) {
  quillora_test::BilevelImage im(4 * r.pixel_size(), 3 * r.pixel_size());
  r.draw(im, r.pixel_size(), 2 * r.pixel_size(), ch);
  return ink_image(im);
}

}  // namespace ctest
