// micr_lines.cpp: the cheque line set of accuracy_bench.
//
//   kResolutions, kLinesPerGroup   the groups of the set
//   line_text                      the fields of one line
//   Ink, draw_text                 the line drawn in grey with FreeType
//   wear                           skew, blur, noise, threshold, specks, streaks, signature
//   micr_line_count, draw_micr_line, micr_group, micr_language
//   align, micr_make, micr_bench   (wear_kinds, MicrTotal: the figures by kind of wear)
//
// Notes
//  1. Sizes: an E-13B character is 0.117 inch high (GnuMICR: 702 units of an em of 1/6 inch), a
//     CMC-7 digit 2.85 mm; both are drawn at their nominal size times 0.98 to 1.02, anti-aliased
//     (hinting off) at the line's resolution, the pen kept in 1/64 pixels.
//  2. Wear, all with the line's own seed: the grey line is turned by up to 2 degrees (bilinear),
//     blurred (sigma 0.35 to 0.7 pixel at 300 dpi, scaled), given sensor noise and cut at a
//     threshold between 0.3 (bold ink) and 0.65 (thin ink). Specks (dots of 1 to 3 pixels at
//     300 dpi) fall anywhere; a streak (a thin line of a tenth to half the line's length) runs
//     just above or below the characters on one line in three; one line in six is crossed by a
//     signature stroke, a curve 1.5 pixels thick at 300 dpi that comes from above and leaves below.
//     The bench totals lines by their threshold (bold ink below 0.42, thin from 0.53) and by the
//     signature, from the .wear file written beside each line.
//  3. Field layouts follow the common cheques: E-13B "A<9 digits>A <account>C<cheque>" with the
//     amount "B<10 digits>B" on half the lines and a dash in some account numbers; CMC-7
//     "<cheque>[ <7 digits>] <12 digits>{" and variants with the other symbols.
#include "bench/accuracy/micr_lines.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace quillora_bench {
namespace {

const int kResolutions[] = {150, 200, 300};
constexpr int kLinesPerGroup = 60;
constexpr int kFonts = 2;  // 0 E-13B, 1 CMC-7

std::string digits(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> d(0, 9);
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + d(rng));
  return s;
}

int pick(std::mt19937 &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Note 3.
std::string line_text(int font, std::mt19937 &rng) {
  if (font == 0) {
    std::string account = digits(rng, pick(rng, 6, 12));
    if (pick(rng, 0, 3) == 0) account.insert(account.size() / 2, "D");
    std::string s = "A" + digits(rng, 9) + "A " + account + "C " + digits(rng, pick(rng, 3, 6));
    if (pick(rng, 0, 1) == 0) s += " B" + digits(rng, 10) + "B";
    if (pick(rng, 0, 4) == 0) s = "C" + digits(rng, pick(rng, 4, 8)) + "C " + s;
    return s;
  }
  const char *symbols = "[]{|}";
  std::string s = digits(rng, 7) + symbols[pick(rng, 0, 4)] + " " + digits(rng, pick(rng, 7, 12)) + symbols[pick(rng, 0, 4)] +
                  " " + digits(rng, 12) + symbols[pick(rng, 0, 4)];
  if (pick(rng, 0, 2) == 0) s = symbols[pick(rng, 0, 4)] + s;
  return s;
}

// Ink coverage in [0, 1] of every pixel of the line.
struct Ink {
  int width = 0, height = 0;
  std::vector<float> v;
  Ink(int w, int h) : width(w), height(h), v(size_t(w) * h, 0.f) {}
  float at(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? 0.f : v[size_t(y) * width + x]; }
  void add(int x, int y, float a) {
    if (x >= 0 && y >= 0 && x < width && y < height) v[size_t(y) * width + x] = std::min(1.f, v[size_t(y) * width + x] + a);
  }
};

// Note 1. The text drawn on `baseline` from `x`; false when the font cannot be used. *top and
// *bottom receive the rows of the characters' band.
bool draw_text(const std::string &font_path, int font, double scale, int dpi, const std::string &text, Ink *ink, int x,
               int baseline, int *top, int *bottom) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  bool ok = FT_New_Face(lib, font_path.c_str(), 0, &face) == 0;
  double em = dpi / 6.0 * scale;
  if (ok && font == 1) {
    ok = FT_Load_Char(face, '0', FT_LOAD_NO_SCALE) == 0;
    if (ok) {
      FT_BBox box;
      box.yMax = 0;
      for (int i = 0; i < face->glyph->outline.n_points; ++i) box.yMax = std::max(box.yMax, face->glyph->outline.points[i].y);
      ok = box.yMax > 0;
      if (ok) em = 2.85 / 25.4 * dpi * scale * face->units_per_EM / static_cast<double>(box.yMax);
    }
  }
  if (ok) ok = FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) == 0;
  *top = baseline - int(std::lround(em * (font == 0 ? 0.702 : 0.62)));
  *bottom = baseline;
  long pen = long(x) * 64;
  for (size_t i = 0; ok && i < text.size(); ++i) {
    if (FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap &bm = g->bitmap;
    const int left = int((pen + 32) >> 6) + g->bitmap_left, row0 = baseline - g->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c) ink->add(left + int(c), row0 + int(r), bm.buffer[r * bm.pitch + c] / 255.f);
    if (bm.rows > 0) *top = std::min(*top, row0);
    pen += g->advance.x;
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return ok;
}

void blur(Ink &ink, double sigma) {
  if (sigma < 0.1) return;
  const int r = int(std::ceil(3 * sigma));
  std::vector<float> k(2 * r + 1);
  float sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = float(std::exp(-i * i / (2 * sigma * sigma)));
  Ink tmp(ink.width, ink.height);
  for (int pass = 0; pass < 2; ++pass) {
    const Ink &from = pass == 0 ? ink : tmp;
    Ink to(ink.width, ink.height);
    for (int y = 0; y < ink.height; ++y)
      for (int x = 0; x < ink.width; ++x) {
        float s = 0;
        for (int i = -r; i <= r; ++i) s += k[i + r] * (pass == 0 ? from.at(x + i, y) : from.at(x, y + i));
        to.v[size_t(y) * ink.width + x] = s / sum;
      }
    (pass == 0 ? tmp : ink) = std::move(to);
  }
}

// A disc of ink of radius `r` pixels at (x, y).
void dot(Ink &ink, double x, double y, double r) {
  for (int v = int(y - r) - 1; v <= int(y + r) + 1; ++v)
    for (int u = int(x - r) - 1; u <= int(x + r) + 1; ++u)
      if ((u - x) * (u - x) + (v - y) * (v - y) <= r * r) ink.add(u, v, 1.f);
}

// Note 2.
quillora_test::BilevelImage wear(const Ink &line, int dpi, int band_top, int band_bottom, std::mt19937 &rng,
                                 MicrWear *given) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double px = dpi / 300.0;
  // Skew about the centre.
  const double angle = (u(rng) * 4 - 2) * M_PI / 180, c = std::cos(angle), s = std::sin(angle);
  given->skew = angle * 180 / M_PI;
  Ink ink(line.width, line.height);
  const double cx = line.width / 2.0, cy = line.height / 2.0;
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) {
      const double sx = c * (x - cx) + s * (y - cy) + cx, sy = -s * (x - cx) + c * (y - cy) + cy;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const float fx = float(sx - x0), fy = float(sy - y0);
      ink.v[size_t(y) * ink.width + x] = (1 - fx) * (1 - fy) * line.at(x0, y0) + fx * (1 - fy) * line.at(x0 + 1, y0) +
                                         (1 - fx) * fy * line.at(x0, y0 + 1) + fx * fy * line.at(x0 + 1, y0 + 1);
    }
  const double band = band_bottom - band_top;
  // Specks anywhere.
  for (int n = pick(rng, 0, 10); n > 0; --n) dot(ink, u(rng) * ink.width, u(rng) * ink.height, (0.5 + u(rng)) * px);
  // A streak along the edge of the line.
  if (pick(rng, 0, 2) == 0) {
    given->streak = true;
    const double len = ink.width * (0.1 + 0.4 * u(rng)), x0 = u(rng) * (ink.width - len);
    const double y = pick(rng, 0, 1) == 0 ? band_top - (2 + 3 * u(rng)) * px : band_bottom + (2 + 3 * u(rng)) * px;
    for (double x = x0; x < x0 + len; x += 0.5) dot(ink, x, y + (x - cx) * std::tan(angle), 0.7 * px);
  }
  // A signature stroke crossing the line.
  if (pick(rng, 0, 5) == 0) {
    given->signature = true;
    const double x0 = u(rng) * ink.width * 0.8, span = ink.width * (0.1 + 0.15 * u(rng));
    const double y0 = band_top - band * 0.8, y1 = band_bottom + band * 0.8, waves = 1 + 2 * u(rng);
    for (double t = 0; t <= 1; t += 0.002)
      dot(ink, x0 + span * t + band * 0.3 * std::sin(t * waves * 2 * M_PI), y0 + (y1 - y0) * t, 0.75 * px);
  }
  blur(ink, (0.35 + 0.35 * u(rng)) * px);
  const float threshold = float(0.3 + 0.35 * u(rng));
  given->threshold = threshold;
  std::normal_distribution<float> noise(0.f, 0.06f);
  quillora_test::BilevelImage out(ink.width, ink.height, dpi);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x)
      if (ink.v[size_t(y) * ink.width + x] + noise(rng) > threshold) out.set(x, y);
  return out;
}

}  // namespace

int micr_line_count() { return kFonts * int(std::size(kResolutions)) * kLinesPerGroup; }

bool draw_micr_line(int index, const std::string &font_dir, MicrLine *line, std::string *why) {
  if (index < 0 || index >= micr_line_count() || line == nullptr) {
    if (why != nullptr) *why = "no such line";
    return false;
  }
  const int per_font = int(std::size(kResolutions)) * kLinesPerGroup;
  const int font = index / per_font, dpi = kResolutions[index % per_font / kLinesPerGroup], number = index % kLinesPerGroup;
  std::mt19937 rng(uint32_t(9001 + index * 7919));
  const std::string text = line_text(font, rng);
  const double scale = 0.98 + 0.04 * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  // Width: 0.125 inch a character plus margins of 0.1 inch; height: three character heights.
  const int margin = dpi / 10, width = int(text.size() * dpi / 8.0 * scale) + 2 * margin, height = int(dpi * 0.117 * 3);
  Ink ink(width, height);
  int top = 0, bottom = 0;
  const std::string path = font_dir + (font == 0 ? "/GnuMICR.pfb" : "/CMC7.ttf");
  if (!draw_text(path, font, scale, dpi, text, &ink, margin, height * 2 / 3, &top, &bottom)) {
    if (why != nullptr) *why = "cannot draw with " + path;
    return false;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%s-%d-%03d", font == 0 ? "e13b" : "cmc7", dpi, number);
  line->name = name;
  line->truth = text;
  line->wear = MicrWear();
  line->image = wear(ink, dpi, top, bottom, rng, &line->wear);
  return true;
}

std::string micr_group(const std::string &name) {
  const size_t dash = name.rfind('-');
  if (dash == std::string::npos || (name.rfind("e13b-", 0) != 0 && name.rfind("cmc7-", 0) != 0)) return {};
  return name.substr(0, dash);
}

int micr_language(const std::string &group) {
  if (group.rfind("e13b-", 0) == 0) return 93;
  if (group.rfind("cmc7-", 0) == 0) return 104;
  return 0;
}

namespace {

// The truth's characters paired with the reading by the edit distance: for each character of the
// truth the character read in its place (0 when it was lost); characters read in no truth's
// place are counted in *extra.
std::vector<char32_t> align(const std::u32string &truth, const std::u32string &read, int *extra) {
  const size_t n = truth.size(), m = read.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) d[i][0] = int(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = int(j);
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (truth[i - 1] == read[j - 1] ? 0 : 1)});
  std::vector<char32_t> out(n, 0);
  size_t i = n, j = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (truth[i - 1] == read[j - 1] ? 0 : 1)) {
      out[--i] = read[--j];
    } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
      --i;
    } else {
      --j;
      ++*extra;
    }
  }
  return out;
}

std::string shown(char32_t c) {
  if (c == 0) return "(none)";
  if (c == U' ') return "(space)";
  return quillora_e2e::utf8_from_utf32(std::u32string(1, c));
}

}  // namespace

int micr_make(const std::string &folder, const std::string &font_dir, const MicrHooks &hooks) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < micr_line_count(); ++i) {
    MicrLine line;
    std::string why;
    if (!draw_micr_line(i, font_dir, &line, &why)) return std::fprintf(stderr, "line %d: %s\n", i, why.c_str()), 1;
    if (!hooks.write_tiff(folder + "/" + line.name + ".tif", line.image))
      return std::fprintf(stderr, "cannot write %s/%s.tif\n", folder.c_str(), line.name.c_str()), 1;
    std::ofstream(folder + "/" + line.name + ".txt") << line.truth << "\n";
    std::ofstream(folder + "/" + line.name + ".wear") << "threshold " << line.wear.threshold << " skew " << line.wear.skew
                                                      << " streak " << line.wear.streak << " signature "
                                                      << line.wear.signature << "\n";
  }
  std::printf("%d cheque lines written into %s\n", micr_line_count(), folder.c_str());
  return 0;
}

namespace {

// The kinds of wear the figures are totalled by; a line counts under its ink and, when crossed
// by a signature, under that too. Empty without a wear file (a set written before they were).
std::vector<std::string> wear_kinds(const std::string &line_file) {
  std::ifstream in(std::filesystem::path(line_file).replace_extension(".wear"));
  std::string key;
  MicrWear w;
  bool any = false;
  while (in >> key) {
    if (key == "threshold") any = static_cast<bool>(in >> w.threshold);
    else if (key == "skew") in >> w.skew;
    else if (key == "streak") in >> w.streak;
    else if (key == "signature") in >> w.signature;
  }
  if (!any) return {};
  std::vector<std::string> kinds = {w.threshold < 0.42 ? "bold ink" : w.threshold < 0.53 ? "medium ink" : "thin ink"};
  if (w.signature) kinds.push_back("signature");
  return kinds;
}

struct MicrTotal {
  quillora_e2e::TextScore score;
  int lines = 0, exact = 0;
  void add(const quillora_e2e::TextScore &s, bool is_exact) { score.add(s), ++lines, exact += is_exact; }
};

void print_total_row(const std::string &what, const MicrTotal &t, int extra) {
  std::printf("%-22s %6d %7zu %7.2f%% %7.2f%%", what.c_str(), t.lines, t.score.chars, 100 * t.score.char_accuracy(),
              t.lines == 0 ? 0.0 : 100.0 * t.exact / t.lines);
  if (extra >= 0) std::printf(" %7d", extra);
  std::printf("\n");
}

}  // namespace

int micr_bench(const std::string &folder, const std::string &data_folder, bool show, const MicrHooks &hooks) {
  std::map<std::string, std::vector<std::string>> groups;  // group -> line files, in name order
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() == ".tif" && !micr_group(stem).empty()) groups[micr_group(stem)].push_back(entry.path().string());
  }
  if (ec || groups.empty()) return std::fprintf(stderr, "no cheque lines in %s\n", folder.c_str()), 1;
  std::printf("%-22s %6s %7s %8s %8s %7s\n", "group", "lines", "chars", "char%", "lines%", "extra");
  std::map<std::string, std::string> details;
  std::map<std::string, MicrTotal> by_wear;  // "<group> <wear kind>"
  for (auto &[group, files] : groups) {
    std::sort(files.begin(), files.end());
    quillora_e2e::EngineReader engine;
    std::string why;
    if (!engine.open(data_folder, micr_language(group), &why)) return std::fprintf(stderr, "engine: %s\n", why.c_str()), 1;
    MicrTotal total;
    int extra = 0;
    std::map<char32_t, std::pair<int, int>> by_char;       // truth -> right, all
    std::map<char32_t, std::map<char32_t, int>> read_as;  // truth -> wrong reading -> times
    for (const std::string &file : files) {
      quillora_test::BilevelImage image;
      if (!hooks.read_image(file, &image)) return std::fprintf(stderr, "cannot read %s\n", file.c_str()), 1;
      std::ifstream in(std::filesystem::path(file).replace_extension(".txt"));
      std::stringstream t;
      t << in.rdbuf();
      const std::u32string truth = quillora_e2e::normalise_text(quillora_e2e::utf32_from_utf8(t.str()));
      const quillora_e2e::PageResult r = engine.read(image, std::vector<quillora_e2e::ZoneBox>{});
      const std::u32string read = quillora_e2e::normalise_text(r.text);
      const quillora_e2e::TextScore score = quillora_e2e::score_text(truth, read);
      total.add(score, read == truth);
      for (const std::string &kind : wear_kinds(file)) by_wear[group + " " + kind].add(score, read == truth);
      const std::vector<char32_t> paired = align(truth, read, &extra);
      for (size_t i = 0; i < truth.size(); ++i) {
        auto &[right, all] = by_char[truth[i]];
        ++all;
        if (paired[i] == truth[i]) ++right;
        else ++read_as[truth[i]][paired[i]];
      }
      if (show && read != truth)
        std::printf("  %s: %s | %s\n", std::filesystem::path(file).stem().c_str(), quillora_e2e::utf8_from_utf32(truth).c_str(),
                    quillora_e2e::utf8_from_utf32(read).c_str());
    }
    print_total_row(group, total, extra);
    // Each character: its count, its right readings and its wrong ones, most frequent first.
    char row[96];
    std::string d = group + " by character:  count   right  read instead (reading:times)\n";
    for (const auto &[c, counts] : by_char) {
      std::snprintf(row, sizeof row, "  %-8s %6d %6.2f%% ", shown(c).c_str(), counts.second, 100.0 * counts.first / counts.second);
      d += row;
      std::vector<std::pair<int, char32_t>> wrong;
      for (const auto &[as, n] : read_as[c]) wrong.emplace_back(-n, as);
      std::sort(wrong.begin(), wrong.end());
      for (size_t i = 0; i < wrong.size() && i < 4; ++i) d += " " + shown(wrong[i].second) + ":" + std::to_string(-wrong[i].first);
      if (wrong.size() > 4) d += " ...";
      d += "\n";
    }
    details[group] = d;
  }
  if (!by_wear.empty()) {
    std::printf("\nby wear (a line under its ink, and under signature when one crosses it)\n");
    for (const auto &[what, t] : by_wear) print_total_row(what, t, -1);
  }
  for (const auto &[group, d] : details) std::printf("\n%s", d.c_str());
  return 0;
}

}  // namespace quillora_bench
