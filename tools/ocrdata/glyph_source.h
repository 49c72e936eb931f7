/*
 * glyph_source.h: the fonts of the recognition data and their glyphs as bilevel images.
 *
 *   FaceInfo, load_manifest   the font list (fonts.tsv): role, scripts, weight, slant, file
 *   Variant, kVariants        the print variations a glyph is rendered in
 *   GlyphSource               one font file opened with FreeType: glyph images at a pixel size in a
 *                             variant or as scanned print, the outline box of a glyph, the face's
 *                             italic angle
 *
 * Glyphs are rendered unhinted as 8-bit coverage (outlines only, no embedded bitmaps), with a
 * sub-pixel phase, and made bilevel by a threshold on the coverage; a variant may blur the coverage
 * first, or thicken or thin the result by one step of the 3 x 3 cross. A GlyphSource is not shared
 * between threads (each thread opens its own).
 */
#ifndef QUILLORA_TOOLS_OCRDATA_GLYPH_SOURCE_H
#define QUILLORA_TOOLS_OCRDATA_GLYPH_SOURCE_H

#include <string>
#include <vector>

#include "tools/ocrdata/bitimage.h"
#include "tools/ocrdata/scan_print.h"

namespace ocrdata {

enum ScriptBits { SCRIPT_BIT_LATIN = 1, SCRIPT_BIT_GREEK = 2, SCRIPT_BIT_CYRILLIC = 4 };

struct FaceInfo {
  bool held_out = false;
  bool thresholded_only = false;  // rendered only into the thresholded set LATINTHR
  int scripts = 0;        // ScriptBits
  bool bold = false;
  bool italic = false;    // italic or oblique
  std::string family;
  std::string path;
};

// Reads the manifest: one face per line (role, scripts, weight, slant, family, file, separated by
// tabs); '#' starts a comment. The role is "build", "heldout" or "thresholded" (a face of the
// thresholded set alone). False (and the line in `error`) for a malformed line.
bool load_manifest(const std::string &path, std::vector<FaceInfo> &faces, std::string *error);

// A print variation: threshold on the coverage (0..255, black at or above it), optional blur of
// the coverage (sigma 0.5 pixel), sub-pixel phase in 64ths of a pixel, and a final one-step change
// of the stroke (+1 thicker by the cross, -1 thinner, 0 none; only from `min_em` pixels an em).
struct Variant {
  int threshold;
  bool blur;
  int phase_x, phase_y;
  int stroke;
  int min_em;
};

// The build's variants: v0 plain, v1 heavier (blurred, low threshold), v2 lighter, v3 one step
// bolder for regular faces and thinner for bold ones (from 33 pixels an em).
extern const Variant kBuildVariants[4];
// The measuring variants: v0 and v1 at the half-pixel phase.
extern const Variant kHeldOutVariants[2];

class GlyphSource {
 public:
  GlyphSource();
  ~GlyphSource();
  GlyphSource(const GlyphSource &) = delete;
  GlyphSource &operator=(const GlyphSource &) = delete;

  bool open(const std::string &path);
  bool ok() const { return face_ != nullptr; }
  bool has(unsigned code_point) const;

  // The glyph of `code_point` at `em` pixels an em in the variant, with `bold` telling which way
  // the stroke change goes. Cut to its ink; empty when the face lacks the glyph or it has no ink.
  // `shear` (x += shear * y, y up) deslants an italic glyph (0: none).
  BitImage render(unsigned code_point, int em, const Variant &v, bool bold, double shear = 0.0);

  // The glyph at `em` pixels an em as scanned print of the variant (scan_print.h), its random
  // draws fixed by `seed`. Cut to its ink; empty when the face lacks the glyph, no ink is left or
  // the damage did not keep the shape of `clean` (the clean render at that size; see scan_damage).
  BitImage render_scanned(unsigned code_point, int em, const ScanPrint &v, uint64_t seed, const BitImage *clean = nullptr);

  // The outline box of a glyph in font units (no scaling, no hinting) and the units per em.
  // False when the face lacks the glyph or it has no outline.
  bool outline_box(unsigned code_point, long *x_min, long *y_min, long *x_max, long *y_max, int *units_per_em);

  // The italic angle of the face in degrees (negative leans right, as fonts store it); 0 when the
  // face does not say.
  double italic_angle() const;

 private:
  // The 8-bit coverage of the glyph at the phase (64ths of a pixel) and shear, with a white frame
  // of `frame` pixels on every side: h x w values, row by row. False when there is none.
  bool coverage(unsigned code_point, int em, int phase_x, int phase_y, double shear, int frame, std::vector<float> &cov,
                int *h, int *w);

  void *library_ = nullptr;  // FT_Library
  void *face_ = nullptr;     // FT_Face
};

}  // namespace ocrdata

#endif
