/*
 * micr.cpp: the magnetic-ink resources.
 *
 *   close_row_gaps, draw_e13b, draw_cmc7, make_micr
 *
 * Notes
 *  1. E-13B characters are drawn from the standard's dimensions on its module grid of 0.013 inch
 *     (the engine's table of strokes, engine/recognition/micr_shapes.cpp, which line recognition
 *     also reads a rejected character against): every character is 9 modules high (the on-us
 *     symbol spans 1.5 to 8.5 modules above the baseline, the dash 2.5 to 6.5) and 4 to 7 modules
 *     wide. A test checks every character against an independent outline rendering of the font.
 *     Each character is drawn with 8 x 8 samples a pixel at seven
 *     resolutions from 200 to 400 dpi and at 97, 100 and 103 % of the nominal size, in four print
 *     variants (plain, heavier, lighter, one pixel bolder).
 *  2. CMC-7 characters are rendered from CMC7.ttf scaled to a digit height of 2.85 mm, at the same
 *     resolutions and at 150 and 170 dpi (cheques are scanned that coarsely too), and at three
 *     sub-pixel phases (its bars are about a pixel wide at 200 dpi, so where they fall on the
 *     pixel grid matters), with a fifth print variant for thin ink (pixels at least three
 *     quarters covered). The engine closes horizontal gaps of up to five pixels before it classifies
 *     CMC-7 (mode 0x40), so the references are closed the same way here: a white run of at most
 *     five pixels between two black pixels of a row becomes black.
 *  3. Geometry (version 1) is in pixels at 300 dpi: E-13B from the module table (height 35, the
 *     on-us symbol from 1.5 to 8.5 modules, the dash from 2.5 to 6.5 modules), CMC-7 from the
 *     outlines scaled to the digit height of 34.
 */
#include "tools/ocrdata/micr.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/recognition/micr_shapes.h"
#include "tools/ocrdata/collect.h"
#include "tools/ocrdata/glyph_source.h"
#include "tools/ocrdata/labels.h"
#include "tools/ocrdata/plan.h"

namespace ocrdata {
namespace {

constexpr double kModuleInch = 0.013;
const int kDpis[7] = {200, 220, 240, 270, 300, 340, 400};
// CMC-7 is also read from 150 dpi scans, where its bars are under a pixel wide and fall on the
// pixel grid in ways no larger drawing shows.
const int kCmc7Dpis[9] = {150, 170, 200, 220, 240, 270, 300, 340, 400};
const double kScales[3] = {0.97, 1.0, 1.03};
const char kCmc7Codes[] = "0123456789[]{|}";

void add_variants(const ResourcePlan &plan, int resource, const BitImage &base_thin, const BitImage &base,
                  const BitImage &base_heavy, uint16_t code, std::vector<Candidate> &out) {
  const BitImage variants[4] = {base, base_heavy, base_thin, crop(dilate_cross(base))};
  for (const BitImage &v : variants) {
    BitImage im = crop(v);
    if (im.empty()) continue;
    if (resource == RES_CMC7) im = close_row_gaps(im, 5);
    route_image(plan, KIND_WHOLE, im, {code}, 3, code, out);
    if (resource == RES_E13B) route_image(plan, KIND_DIRECT, im, {code}, 3, code, out);
  }
}

}  // namespace

// Note 2.
BitImage close_row_gaps(const BitImage &im, int n) {
  BitImage out = im;
  for (int r = 0; r < im.h; ++r) {
    int last = -1;
    for (int c = 0; c < im.w; ++c)
      if (im.at(r, c)) {
        if (last >= 0 && c - last - 1 <= n)
          for (int x = last + 1; x < c; ++x) out.set(r, x);
        last = c;
      }
  }
  return out;
}

BitImage draw_e13b(char c, int dpi, double scale, int threshold) {
  const double width = micr_e13b_width(c);
  if (width <= 0 || dpi <= 0 || scale <= 0) return BitImage();
  const double px = kModuleInch * dpi * scale;  // pixels a module
  const int w = static_cast<int>(std::ceil(width * px)) + 2, h = static_cast<int>(std::ceil(9 * px)) + 2;
  BitImage im(h, w);
  for (int r = 0; r < h; ++r)
    for (int col = 0; col < w; ++col) {
      int inked = 0;
      for (int sy = 0; sy < 8; ++sy)
        for (int sx = 0; sx < 8; ++sx) {
          const double x = (col - 1 + (sx + 0.5) / 8) / px, y = (r - 1 + (sy + 0.5) / 8) / px;
          inked += micr_e13b_covers(c, x, y);
        }
      if (inked >= threshold) im.set(r, col);
    }
  return crop(im);
}

// Note 2.
BitImage draw_cmc7(GlyphSource &font, char c, int dpi, double scale, int threshold, int phase) {
  long x0, y0, x1, y1;
  int upem = 0;
  if (dpi <= 0 || scale <= 0 || !font.outline_box('0', &x0, &y0, &x1, &y1, &upem) || y1 <= 0) return BitImage();
  const double digit_px = 2.85 / 25.4 * dpi * scale;  // pixels a digit high
  const int em = static_cast<int>(std::lround(digit_px * upem / static_cast<double>(y1)));
  return font.render(static_cast<unsigned char>(c), em, Variant{threshold, false, phase, phase, 0, 0}, false);
}

bool make_micr(int resource, const std::string &font_dir, BuiltResource &out, std::string *error) {
  const ResourcePlan plan = resource_plan(resource);
  std::vector<Candidate> cands;
  GeometrySet geo;
  geo.count = 1;
  geo.table.assign(3840, 0);
  if (resource == RES_E13B) {
    for (const char *p = micr_e13b_codes(); *p != 0; ++p) {
      const char code = *p;
      for (int dpi : kDpis)
        for (double scale : kScales)
          add_variants(plan, resource, draw_e13b(code, dpi, scale, 44), draw_e13b(code, dpi, scale, 32),
                       draw_e13b(code, dpi, scale, 20), static_cast<uint16_t>(code), cands);
      // Note 3.
      double top = 9, bottom = 0;
      micr_e13b_rows(code, &top, &bottom);
      const double unit = kModuleInch * 300;
      geo.e1(0, code) = static_cast<int8_t>(std::lround((9 - top) * unit));
      geo.e2(0, code) = static_cast<int8_t>(std::lround(-(9 - bottom) * unit));
      geo.width(0, code) = static_cast<int8_t>(std::lround(micr_e13b_width(code) * unit));
    }
  } else if (resource == RES_CMC7) {
    GlyphSource src;
    if (!src.open(font_dir + "/CMC7.ttf")) {
      if (error) *error = "cannot open " + font_dir + "/CMC7.ttf";
      return false;
    }
    long x0, y0, x1, y1;
    int upem = 0;
    if (!src.outline_box('0', &x0, &y0, &x1, &y1, &upem) || y1 <= 0) {
      if (error) *error = "CMC7.ttf has no digit 0";
      return false;
    }
    const double digit_units = static_cast<double>(y1);
    for (const char *p = kCmc7Codes; *p != 0; ++p) {
      const unsigned code = static_cast<unsigned char>(*p);
      if (!src.has(code)) {
        if (error) *error = std::string("CMC7.ttf lacks ") + *p;
        return false;
      }
      for (int dpi : kCmc7Dpis)
        for (double scale : kScales)
          for (int phase : {0, 21, 43}) {
            add_variants(plan, resource, draw_cmc7(src, *p, dpi, scale, 158, phase), draw_cmc7(src, *p, dpi, scale, 128, phase),
                         draw_cmc7(src, *p, dpi, scale, 102, phase), static_cast<uint16_t>(code), cands);
            // Thin ink: only the pixels three quarters covered.
            const BitImage thinner = crop(draw_cmc7(src, *p, dpi, scale, 190, phase));
            if (!thinner.empty())
              route_image(plan, KIND_WHOLE, close_row_gaps(thinner, 5), {static_cast<uint16_t>(code)}, 3,
                          static_cast<uint16_t>(code), cands);
          }
      long a0, b0, a1, b1;
      if (src.outline_box(code, &a0, &b0, &a1, &b1, &upem)) {
        const double k = 34.0 / digit_units;
        geo.e1(0, code) = static_cast<int8_t>(std::clamp(std::lround(b1 * k), -127L, 127L));
        geo.e2(0, code) = static_cast<int8_t>(std::clamp(std::lround(-b0 * k), -127L, 127L));
        geo.width(0, code) = static_cast<int8_t>(std::clamp(std::lround((a1 - a0) * k), 1L, 127L));
      }
    }
  } else {
    if (error) *error = "not a magnetic-ink resource";
    return false;
  }
  const auto kept = select_shapes(plan, cands, 1, nullptr);
  const std::vector<uint8_t> common(7680, 0);
  return assemble_resource(resource, plan, kept, common, geo, true, out, error);
}

}  // namespace ocrdata
