/*
 * glyph_source.cpp: fonts and glyph images.
 *
 *   load_manifest, kBuildVariants, kHeldOutVariants, GlyphSource
 *
 * Notes
 *  1. The blur is the 3 x 3 Gaussian of sigma 0.5 applied separably to the coverage: weights
 *     e^-2 : 1 : e^-2, normalised (0.1065, 0.787, 0.1065).
 *  2. The phase moves the outline by a fraction of a pixel (FT_Set_Transform's delta, 26.6 units)
 *     before rendering, so that the same glyph falls differently on the pixel grid.
 */
#include "tools/ocrdata/glyph_source.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <fstream>
#include <sstream>

namespace ocrdata {

const Variant kBuildVariants[4] = {
    {128, false, 0, 0, 0, 0},
    {102, true, 21, 43, 0, 0},
    {158, false, 43, 21, 0, 0},
    {128, false, 0, 0, 1, 33},
};
// Phase 32 is half a pixel, a grid position none of the build variants uses, so even a shape drawn
// alike in both falls differently on the pixels.
const Variant kHeldOutVariants[2] = {
    {128, false, 32, 32, 0, 0},
    {102, true, 32, 32, 0, 0},
};

// The list is emptied first, and a malformed line stops the reading with the faces before it still
// in the list, so callers must go by the return value.
bool load_manifest(const std::string &path, std::vector<FaceInfo> &faces, std::string *error) {
  faces.clear();
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) f.push_back(field);
    // A trailing tab yields no sixth field, so a line with an empty file name is refused here too.
    // The scripts field is not checked.
    if (f.size() != 6 || (f[0] != "build" && f[0] != "heldout" && f[0] != "thresholded") || (f[2] != "R" && f[2] != "B") ||
        (f[3] != "u" && f[3] != "i")) {
      if (error) *error = path + ":" + std::to_string(number) + ": malformed line";
      return false;
    }
    FaceInfo face;
    face.held_out = f[0] == "heldout";
    face.thresholded_only = f[0] == "thresholded";
    // Letters add up: "LG" gives 1 | 2 = 3, and any other character adds no bit.
    for (char c : f[1]) face.scripts |= c == 'L' ? SCRIPT_BIT_LATIN : c == 'G' ? SCRIPT_BIT_GREEK : c == 'C' ? SCRIPT_BIT_CYRILLIC : 0;
    face.bold = f[2] == "B";
    face.italic = f[3] == "i";
    face.family = f[4];
    face.path = f[5];
    faces.push_back(face);
  }
  return true;
}

GlyphSource::GlyphSource() {
  FT_Library lib = nullptr;
  // On failure library_ stays null and every later open() returns false.
  if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

GlyphSource::~GlyphSource() {
  // The face goes first: FT_Done_FreeType destroys the library's remaining faces, which would
  // leave face_ dangling.
  if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool GlyphSource::open(const std::string &path) {
  if (library_ == nullptr) return false;
  // The old face is released before the new one is tried, so after a failed open ok() is false and
  // no glyph of the previous font can be rendered by mistake.
  if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
  face_ = nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(static_cast<FT_Library>(library_), path.c_str(), 0, &face) != 0) return false;
  if (face->charmap == nullptr && FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    FT_Done_Face(face);
    return false;
  }
  face_ = face;
  return true;
}

// Glyph index 0 is the font's missing-glyph entry, hence "not there".
bool GlyphSource::has(unsigned code_point) const {
  return face_ != nullptr && FT_Get_Char_Index(static_cast<FT_Face>(face_), code_point) != 0;
}

double GlyphSource::italic_angle() const {
  if (face_ == nullptr) return 0.0;
  const auto *post = static_cast<const TT_Postscript *>(FT_Get_Sfnt_Table(static_cast<FT_Face>(face_), FT_SFNT_POST));
  // italicAngle is 16.16 fixed point: -786432 stands for -12 degrees.
  return post != nullptr ? post->italicAngle / 65536.0 : 0.0;
}

bool GlyphSource::coverage(unsigned code_point, int em, int phase_x, int phase_y, double shear, int frame,
                           std::vector<float> &cov, int *h, int *w) {
  if (face_ == nullptr || em < 4) return false;
  FT_Face face = static_cast<FT_Face>(face_);
  const FT_UInt index = FT_Get_Char_Index(face, code_point);
  if (index == 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) return false;
  // The shear is the xy term in 16.16, giving x + shear * y; 0.2 becomes 13107.
  FT_Matrix m{0x10000, static_cast<FT_Fixed>(std::lround(shear * 65536.0)), 0, 0x10000};
  FT_Vector delta{phase_x, phase_y};  // note 2
  FT_Set_Transform(face, &m, &delta);
  const bool loaded = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
  // The transform stays with the face until replaced, so it is cleared even after a failed load;
  // later loads, such as outline_box's, would otherwise inherit the shear and shift.
  FT_Set_Transform(face, nullptr, nullptr);
  if (!loaded) return false;
  const FT_Bitmap &bm = face->glyph->bitmap;
  // A glyph without ink, such as a space, ends here, with h and w left unset.
  if (bm.rows == 0 || bm.width == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  *h = static_cast<int>(bm.rows) + 2 * frame;
  *w = static_cast<int>(bm.width) + 2 * frame;
  cov.assign(static_cast<size_t>(*h) * *w, 0.0f);
  for (int r = 0; r < static_cast<int>(bm.rows); ++r)
    for (int c = 0; c < static_cast<int>(bm.width); ++c)
      cov[static_cast<size_t>(r + frame) * *w + c + frame] = bm.buffer[r * bm.pitch + c];
  return true;
}

BitImage GlyphSource::render(unsigned code_point, int em, const Variant &v, bool bold, double shear) {
  // Coverage with a one-pixel white frame (the blur and the stroke change reach one pixel out).
  std::vector<float> cov;
  int h = 0, w = 0;
  if (!coverage(code_point, em, v.phase_x, v.phase_y, shear, 1, cov, &h, &w)) return BitImage();
  if (v.blur) {  // note 1
    // A lone pixel of 255 ends near 158 (255 x 0.787 x 0.787) and its side neighbours near 21, so
    // with threshold 102 it stays black without spreading.
    const float a = 0.1065f, b = 0.787f;
    std::vector<float> tmp(cov.size(), 0.0f);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const float left = c > 0 ? cov[r * w + c - 1] : 0.0f, right = c + 1 < w ? cov[r * w + c + 1] : 0.0f;
        tmp[r * w + c] = a * left + b * cov[r * w + c] + a * right;
      }
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        // The second pass reads only tmp, so cov can be overwritten in place.
        const float up = r > 0 ? tmp[(r - 1) * w + c] : 0.0f, down = r + 1 < h ? tmp[(r + 1) * w + c] : 0.0f;
        cov[r * w + c] = a * up + b * tmp[r * w + c] + a * down;
      }
  }
  BitImage im(h, w);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (cov[static_cast<size_t>(r) * w + c] >= static_cast<float>(v.threshold)) im.set(r, c);
  // This must come before the crop, since dilation grows into the white frame. The direction comes
  // from `bold`: bold faces are thinned, the others thickened.
  if (v.stroke != 0 && em >= v.min_em) im = bold ? erode_cross(im) : dilate_cross(im);
  return crop(im);
}

// The frame grows with the blur: 0.7 gives ceil(2.1) + 3 = 6 pixels a side. No shear is applied
// here, and thresholding and cropping are left to scan_damage.
BitImage GlyphSource::render_scanned(unsigned code_point, int em, const ScanPrint &v, uint64_t seed, const BitImage *clean) {
  // A white frame as wide as the blur, the edge noise and the closing reach.
  const int frame = static_cast<int>(std::ceil(3.0 * v.blur)) + 3;
  std::vector<float> cov;
  int h = 0, w = 0;
  if (!coverage(code_point, em, v.phase_x, v.phase_y, 0.0, frame, cov, &h, &w)) return BitImage();
  return scan_damage(cov, h, w, v, seed, clean);
}

bool GlyphSource::outline_box(unsigned code_point, long *x_min, long *y_min, long *x_max, long *y_max,
                              int *units_per_em) {
  if (face_ == nullptr) return false;
  FT_Face face = static_cast<FT_Face>(face_);
  const FT_UInt index = FT_Get_Char_Index(face, code_point);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) return false;
  FT_BBox box;
  // This box follows the curves' true extremes, not their control points, which may lie outside
  // the ink.
  if (FT_Outline_Get_BBox(&face->glyph->outline, &box) != 0) return false;
  *x_min = box.xMin;
  *y_min = box.yMin;
  *x_max = box.xMax;
  *y_max = box.yMax;
  *units_per_em = face->units_per_EM;
  return true;
}

}  // namespace ocrdata
