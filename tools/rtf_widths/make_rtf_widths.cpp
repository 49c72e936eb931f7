// make_rtf_widths: the character width table of the layout RTF writer (1,280 entries, one byte
// per code below 1,280), written as a C++ source.
//
// Usage: make_rtf_widths <serif font file> <output .cpp>
//
// The rule that makes the table:
//  1. The printable ASCII codes have the writer's own widths (kAsciiWidths below); the space is 0
//     because spaces are estimated on their own.
//  2. A Latin-1 or Latin extended letter (0xA0 to 0x17E) whose canonical decomposition (ICU NFD)
//     starts with an ASCII letter takes that base letter's width: accents add no width. The
//     no-break space is a space.
//  3. The codes 0x82 to 0x9F stand for the signs of the Western code page at those bytes (the
//     low quotation marks, daggers, per mille, S and Z with caron, ...) and follow rules 2 and 4
//     as that sign.
//  4. Every other Latin-1 or Latin extended sign or letter, Greek (0x386 to 0x3CE) and Cyrillic
//     (0x401 to 0x45F) take the advance width of their glyph in the serif face (Liberation Serif),
//     mapped onto the ASCII scale by the straight line that fits the letters and digits of rule 1
//     best (least squares), rounded, and at least 1 for a glyph the face has.
//  5. The internal codes take the letters they stand for: 1 the dotless stroke ("l"), 3 to 10 the
//     variant forms of the Cyrillic letters в г д и й п т ѓ, 11 the dotless j ("j").
//  6. Everything else is 0 (control codes, codes without a glyph in the face).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace {

constexpr int kCodes = 1280;

struct AsciiWidth {
  char c;
  int width;
};

// Rule 1.
const AsciiWidth kAsciiWidths[] = {
    {' ', 0},  {'!', 4},  {'"', 14}, {'#', 27}, {'$', 24}, {'%', 38}, {'&', 30}, {'\'', 4},
    {'(', 11}, {')', 11}, {'*', 18}, {'+', 24}, {',', 4},  {'-', 14}, {'.', 4},  {'/', 14},
    {'0', 24}, {'1', 24}, {'2', 24}, {'3', 24}, {'4', 25}, {'5', 24}, {'6', 25}, {'7', 23},
    {'8', 24}, {'9', 24}, {':', 4},  {';', 4},  {'<', 23}, {'=', 23}, {'>', 23}, {'?', 24},
    {'@', 46}, {'A', 33}, {'B', 26}, {'C', 30}, {'D', 29}, {'E', 26}, {'F', 24}, {'G', 33},
    {'H', 28}, {'I', 5},  {'J', 19}, {'K', 30}, {'L', 22}, {'M', 35}, {'N', 28}, {'O', 33},
    {'P', 26}, {'Q', 33}, {'R', 31}, {'S', 27}, {'T', 29}, {'U', 28}, {'V', 33}, {'W', 49},
    {'X', 33}, {'Y', 33}, {'Z', 29}, {'[', 9},  {'\\', 14}, {']', 9}, {'^', 20}, {'_', 29},
    {'`', 9},  {'a', 24}, {'b', 23}, {'c', 23}, {'d', 23}, {'e', 24}, {'f', 15}, {'g', 23},
    {'h', 22}, {'i', 4},  {'j', 9},  {'k', 22}, {'l', 4},  {'m', 34}, {'n', 22}, {'o', 24},
    {'p', 23}, {'q', 23}, {'r', 14}, {'s', 21}, {'t', 12}, {'u', 22}, {'v', 23}, {'w', 35},
    {'x', 24}, {'y', 23}, {'z', 23}, {'{', 14}, {'|', 4},  {'}', 14}, {'~', 25},
};

// Rule 3: the Western code page's signs at the bytes 0x80 to 0x9F (0 where it has none).
const uint16_t kWestern80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Rule 5.
const uint16_t kInternalCodes[][2] = {{1, 'l'},    {3, 0x0432}, {4, 0x0433},  {5, 0x0434},
                                      {6, 0x0438}, {7, 0x0439}, {8, 0x043F},  {9, 0x0442},
                                      {10, 0x0453}, {11, 'j'}};

struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Advance of the glyph of a code point in font units; -1 when the face has none.
  long advance(uint32_t cp) const {
    const FT_UInt glyph = FT_Get_Char_Index(face, cp);
    if (glyph == 0) return -1;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return -1;
    return face->glyph->metrics.horiAdvance;
  }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_rtf_widths <serif font> <output.cpp>\n");
    return 2;
  }
  Face f;
  if (FT_Init_FreeType(&f.library) != 0 || FT_New_Face(f.library, argv[1], 0, &f.face) != 0) {
    std::fprintf(stderr, "make_rtf_widths: cannot open the font %s\n", argv[1]);
    return 1;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "make_rtf_widths: no NFD normaliser\n");
    return 1;
  }

  std::vector<int> width(kCodes, 0);
  for (const AsciiWidth &a : kAsciiWidths) width[static_cast<unsigned char>(a.c)] = a.width;

  // Rule 4: least-squares line through (advance, width) of the ASCII letters and digits.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (const AsciiWidth &a : kAsciiWidths) {
    const bool alnum = (a.c >= '0' && a.c <= '9') || (a.c >= 'A' && a.c <= 'Z') ||
                       (a.c >= 'a' && a.c <= 'z');
    const long adv = f.advance(static_cast<unsigned char>(a.c));
    if (!alnum || adv < 0) continue;
    sx += adv;
    sy += a.width;
    sxx += double(adv) * adv;
    sxy += double(adv) * a.width;
    n++;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double offset = (sy - slope * sx) / n;
  auto from_face = [&](uint32_t cp) {
    const long adv = f.advance(cp);
    if (adv < 0) return 0;
    const long w = std::lround(slope * adv + offset);
    return static_cast<int>(w < 1 ? 1 : (w > 255 ? 255 : w));
  };
  // Rules 2 and 4 for one code point.
  auto latin = [&](uint32_t cp) {
    if (cp == 0xA0) return width[' '];
    icu::UnicodeString s(static_cast<UChar32>(cp));
    UErrorCode e = U_ZERO_ERROR;
    const icu::UnicodeString d = nfd->normalize(s, e);
    if (U_SUCCESS(e) && d.length() > 1) {
      const UChar32 base = d.char32At(0);
      if ((base >= 'A' && base <= 'Z') || (base >= 'a' && base <= 'z')) return width[base];
    }
    return from_face(cp);
  };

  for (int c = 0x82; c <= 0x9F; ++c) {
    if (kWestern80[c - 0x80] != 0) width[c] = latin(kWestern80[c - 0x80]);
  }
  for (int c = 0xA0; c <= 0x17E; ++c) width[c] = latin(c);
  for (int c = 0x386; c <= 0x3CE; ++c) width[c] = from_face(c);
  for (int c = 0x401; c <= 0x45F; ++c) width[c] = from_face(c);
  for (const auto &ic : kInternalCodes) width[ic[0]] = width[ic[1]];

  std::FILE *out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "make_rtf_widths: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out,
               "// Made by tools/rtf_widths/make_rtf_widths from %s; do not edit.\n"
               "// Fit of the face's advances to the ASCII widths: width = %.6f x advance %+.3f\n"
               "#include \"platform/fermata/rtf/rtf_records.h\"\n\n"
               "extern \"C\" const uint8_t rtf_char_widths[RTF_WIDTH_CODES] = {\n",
               argv[1], slope, offset);
  for (int c = 0; c < kCodes; ++c) {
    std::fprintf(out, "%s%d,%s", c % 16 == 0 ? "    " : " ", width[c], c % 16 == 15 ? "\n" : "");
  }
  std::fprintf(out, "};\n");
  const bool ok = std::fclose(out) == 0;
  FT_Done_Face(f.face);
  FT_Done_FreeType(f.library);
  return ok ? 0 : 1;
}
