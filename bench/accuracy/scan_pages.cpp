// scan_pages.cpp: the degraded page set of accuracy_bench.
//
//   kParagraphs, kFaces, kPages   the texts, faces and pages of the set
//   GreyPage                      ink coverage in [0, 1] per pixel, drawn with FreeType
//   lay_out, draw_block           lines filled word by word and drawn in grey
//   degrade                       blur, noise, threshold and Kanungo edge noise into a bilevel page
//   draw_scan_page, scan_group, write_zone_file, read_zone_file
//
// Notes
//  1. Glyphs are drawn anti-aliased (FreeType's grey bitmaps, hinting off) at the page's own
//     resolution, with the pen kept in 1/64 pixels; letters are set tight (tracking of -3 % of the
//     em), so that heavy toner joins neighbours as it does in real print.
//  2. Degradation follows a scanner: the grey page is blurred by a Gaussian (the optics), given
//     Gaussian noise (the sensor) and cut at a threshold; a low threshold is heavy toner (thick,
//     joined letters), a high one light toner (thin, broken letters). Then the Kanungo model flips
//     each pixel with the probability a0 exp(-a d^2) (ink) or b0 exp(-b d^2) (paper), d being its
//     distance to the nearest pixel of the other colour (1 at an edge), and closes the result with a
//     2 x 2 square.
//  3. The photograph is a smooth random grey field, printed as a clustered-dot halftone after the
//     degradation: it is not text and lies in no zone; read with automatic zones it tests that the
//     zoning leaves it out.
//  4. Every random draw uses a seed of the page, so a page is the same at every run.
#include "bench/accuracy/scan_pages.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace quillora_bench {

namespace {

using quillora_test::BilevelImage;

// ---- the set ----

const char *const kParagraphs[] = {
    "The old harbour town had changed very little in a hundred years. Fishing boats still left "
    "the quay before dawn, and the market opened at seven with crates of cod, herring and crab. "
    "Visitors who came for the classic view of the bay often stayed longer than they planned.",
    "General Harris, who had served with dignity in two wars, turned the pages of the report "
    "slowly. He felt that the committee had not understood the problem. \"It's not a question of "
    "money,\" he said. \"We didn't lose the western road because we were poor.\"",
    "In the spring of 1987 the Catholic school on Mill Street was closed, and its 214 pupils were "
    "sent to four other schools in the district. The building stood empty for almost twelve "
    "years before a local theatre company bought it for a small sum.",
    "Most of the work was done by volunteers. They cleaned the hall, mended the roof and painted "
    "the walls in the evenings and at weekends; a retired electrician rewired the stage. The first "
    "play, a comedy about a family of shopkeepers, opened in October and sold out every night.",
    "Scientists have long known that birds use the sun and the stars to find their way, but the "
    "role of the magnetic field is still debated. A study published this week suggests that some "
    "species can sense it through their eyes, which would explain how they keep their course on "
    "cloudy nights.",
    "The recipe is simple. Mix 250 grams of flour with a pinch of salt, add two eggs and enough "
    "milk to make a smooth batter, and leave it to rest for half an hour. Heat a little butter in "
    "a wide pan and pour in just enough batter to cover the bottom.",
    "Critics were divided about the new novel. Some praised its quiet style and its careful "
    "portrait of a village after the war; others found the plot thin and the ending too sudden. "
    "Nevertheless, the first edition of 20,000 copies was sold within a month.",
    "Weather permitting, the festival will open on Friday evening with a concert in the park. "
    "Tickets cost 12 dollars for adults and 5 for children under fourteen, and they can be bought "
    "at the town hall or at the gate. Parking will be free throughout the weekend.",
    "Few people remember that the railway once ran along the whole coast. The line was built in "
    "the 1880s to carry coal and timber, and for fifty years it also brought thousands of summer "
    "visitors to the beaches. The last train left the station in 1961.",
    "Doctors advise that adults should walk at least thirty minutes a day. Regular exercise lowers "
    "the risk of heart disease, improves sleep and helps to control weight; it also seems to "
    "protect the memory of older people, according to several recent studies.",
};
constexpr int kParagraphCount = sizeof kParagraphs / sizeof kParagraphs[0];

const char *const kPullQuotes[] = {
    "\"We didn't lose the road because we were poor.\"",
    "\"The first play sold out every night.\"",
    "\"Some species can sense the field through their eyes.\"",
};

const char *const kCaptions[] = {
    "The quay at dawn, where the fishing boats still leave every morning.",
    "The old school on Mill Street, now the home of a theatre company.",
    "The station in 1958, three years before the last train left it.",
};

struct Face {
  const char *tag;
  const char *path;
};

// Faces the recognition data is not built from (tools/ocrdata/fonts.tsv).
const Face kFaces[] = {
    {"termes", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf"},
    {"pagella", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrepagella-regular.otf"},
    {"dvserifcond", "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf"},
    {"gentiumbook", "/usr/share/fonts/truetype/gentiumplus/GentiumBookPlus-Regular.ttf"},
    {"bonum", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrebonum-regular.otf"},
    {"schola", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-regular.otf"},
};

// The damage of a page (note 2); blur and noise are given for 300 dpi and scaled to the page.
struct Damage {
  const char *tag;
  double blur, noise, threshold, kanungo;  // kanungo: a = b of note 2 (0: none), a0 = b0 = 1
};
const Damage kDamages[] = {
    {"light", 0.8, 0.06, 0.58, 3.0},
    {"normal", 0.8, 0.06, 0.50, 2.0},
    {"heavy", 1.0, 0.08, 0.36, 2.5},
};

struct PageSpec {
  const char *group;
  int face;
  int points;
  int dpi;
  int columns;
  int damage;
};

const PageSpec kPages[] = {
    {"s300", 0, 10, 300, 1, 0}, {"s300", 0, 9, 300, 2, 2},  {"s300", 1, 11, 300, 1, 2}, {"s300", 1, 8, 300, 2, 0},
    {"s300", 2, 10, 300, 2, 1}, {"s300", 3, 12, 300, 1, 2}, {"s300", 4, 10, 300, 2, 0}, {"s300", 5, 9, 300, 1, 1},
    {"s200", 0, 11, 200, 1, 1}, {"s200", 1, 10, 200, 2, 2}, {"s200", 2, 12, 200, 1, 0}, {"s200", 3, 9, 200, 2, 1},
    {"s200", 4, 11, 200, 1, 2}, {"s200", 5, 10, 200, 2, 0},
    {"small", 0, 6, 300, 1, 1}, {"small", 1, 7, 300, 2, 0}, {"small", 2, 7, 200, 1, 1}, {"small", 3, 8, 200, 2, 2},
    {"small", 5, 8, 200, 1, 0},
};
constexpr int kPageCount = sizeof kPages / sizeof kPages[0];

// ---- drawing ----

struct GreyPage {
  int width = 0, height = 0;
  std::vector<float> ink;
  GreyPage(int w, int h) : width(w), height(h), ink(size_t(w) * h, 0.f) {}
  float &at(int x, int y) { return ink[size_t(y) * width + x]; }
};

class Font {
 public:
  Font(const char *path, double points, int dpi) {
    if (FT_Init_FreeType(&lib_) != 0) return;
    if (FT_New_Face(lib_, path, 0, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    em_ = points * dpi / 72.0;
    FT_Set_Char_Size(face_, 0, FT_F26Dot6(std::lround(em_ * 64)), 72, 72);
    tracking_ = -int(std::lround(0.03 * em_ * 64));
  }
  ~Font() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (lib_ != nullptr) FT_Done_FreeType(lib_);
  }
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;
  bool ok() const { return face_ != nullptr; }
  int line_height() const { return int(std::lround(em_ * 1.2)); }
  int ascender() const { return int(std::lround(em_ * 0.85)); }

  // Advance of the text in 1/64 pixels.
  long advance(const std::string &utf8) const {
    long pen = 0;
    for (char32_t cp : quillora_test::TextRenderer::code_points(utf8)) {
      if (FT_Load_Char(face_, cp, FT_LOAD_NO_HINTING) != 0) continue;
      pen += face_->glyph->advance.x + (cp == U' ' ? 0 : tracking_);
    }
    return pen;
  }

  void draw(GreyPage &page, int x, int baseline, const std::string &utf8) const {
    long pen = long(x) * 64;
    for (char32_t cp : quillora_test::TextRenderer::code_points(utf8)) {
      if (FT_Load_Char(face_, cp, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      const FT_Bitmap &bm = g->bitmap;
      const int left = int((pen + 32) >> 6) + g->bitmap_left, top = baseline - g->bitmap_top;
      for (unsigned r = 0; r < bm.rows; ++r) {
        for (unsigned c = 0; c < bm.width; ++c) {
          const int px = left + int(c), py = top + int(r);
          if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
          const float v = bm.buffer[r * bm.pitch + c] / 255.f;
          float &p = page.at(px, py);
          p = std::min(1.f, p + v);
        }
      }
      pen += g->advance.x + (cp == U' ' ? 0 : tracking_);
    }
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  double em_ = 0;
  long tracking_ = 0;
};

std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Lines of at most `width` pixels, filled greedily; paragraphs are kept apart by an empty line.
std::vector<std::string> lay_out(const Font &font, const std::vector<std::string> &paragraphs, int width) {
  std::vector<std::string> lines;
  const long limit = long(width) * 64, space = font.advance(" ");
  for (const std::string &p : paragraphs) {
    if (!lines.empty()) lines.emplace_back();
    std::string line;
    long used = 0;
    for (const std::string &w : words_of(p)) {
      const long ww = font.advance(w);
      if (!line.empty() && used + space + ww > limit) {
        lines.push_back(line);
        line.clear();
        used = 0;
      }
      if (!line.empty()) line += ' ', used += space;
      line += w;
      used += ww;
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Draws the lines from `top`; answers the zone they fill and appends them to the truth.
ScanZone draw_block(const Font &font, GreyPage &page, const std::vector<std::string> &lines, int x, int top, int width,
                    std::string *truth) {
  int baseline = top + font.ascender();
  for (const std::string &line : lines) {
    if (!line.empty()) font.draw(page, x, baseline, line);
    *truth += line;
    *truth += '\n';
    baseline += font.line_height();
  }
  const int pad = font.line_height() / 4;
  const int bottom = top + int(lines.size()) * font.line_height();
  return ScanZone{std::max(0, x - pad), std::max(0, top - pad), width + 2 * pad, bottom - top + 2 * pad};
}

struct Photo {
  int x = 0, y = 0, w = 0, h = 0;
};

// Note 3: a smooth random field, halftoned with clustered dots on a 6-pixel cell.
void print_photo(BilevelImage &image, const Photo &photo, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  struct Blob {
    double x, y, r, v;
  };
  std::vector<Blob> blobs(12);
  for (Blob &b : blobs) b = {u(rng) * photo.w, u(rng) * photo.h, (0.1 + 0.3 * u(rng)) * photo.w, u(rng) - 0.5};
  const int cell = 6;
  for (int y = 0; y < photo.h; ++y) {
    for (int x = 0; x < photo.w; ++x) {
      double g = 0.45;
      for (const Blob &b : blobs) {
        const double dx = x - b.x, dy = y - b.y;
        g += b.v * std::exp(-(dx * dx + dy * dy) / (2 * b.r * b.r));
      }
      g = std::clamp(g, 0.0, 1.0);
      const double cx = (x % cell) - (cell - 1) / 2.0, cy = (y % cell) - (cell - 1) / 2.0;
      const double dot = std::sqrt(cx * cx + cy * cy) / (cell / 1.41421356);  // 0 in the middle, 1 at the corners
      if (dot < g) image.set(photo.x + x, photo.y + y);
    }
  }
  for (int x = 0; x < photo.w; ++x) image.set(photo.x + x, photo.y), image.set(photo.x + x, photo.y + photo.h - 1);
  for (int y = 0; y < photo.h; ++y) image.set(photo.x, photo.y + y), image.set(photo.x + photo.w - 1, photo.y + y);
}

void gaussian_blur(GreyPage &page, double sigma) {
  if (sigma <= 0.05) return;
  const int r = int(std::ceil(3 * sigma));
  std::vector<float> k(2 * r + 1);
  float sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = float(std::exp(-i * i / (2 * sigma * sigma)));
  for (float &v : k) v /= sum;
  std::vector<float> tmp(page.ink.size());
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      float s = 0;
      for (int i = -r; i <= r; ++i) s += k[i + r] * page.at(std::clamp(x + i, 0, page.width - 1), y);
      tmp[size_t(y) * page.width + x] = s;
    }
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      float s = 0;
      for (int i = -r; i <= r; ++i) s += k[i + r] * tmp[size_t(std::clamp(y + i, 0, page.height - 1)) * page.width + x];
      page.at(x, y) = s;
    }
}

// Chamfer distance (3-4, divided by 3) of every pixel to the nearest pixel of the other colour.
std::vector<float> edge_distance(const std::vector<char> &ink, int w, int h) {
  const float big = 1e6f;
  std::vector<float> d(ink.size(), big);
  auto other = [&](int x, int y, char mine) {
    return x >= 0 && y >= 0 && x < w && y < h && ink[size_t(y) * w + x] != mine;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char m = ink[size_t(y) * w + x];
      if (other(x - 1, y, m) || other(x + 1, y, m) || other(x, y - 1, m) || other(x, y + 1, m)) d[size_t(y) * w + x] = 3;
    }
  auto relax = [&](int x, int y, int dx, int dy, float step) {
    const int u = x + dx, v = y + dy;
    if (u < 0 || v < 0 || u >= w || v >= h) return;
    float &here = d[size_t(y) * w + x];
    here = std::min(here, d[size_t(v) * w + u] + step);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) relax(x, y, -1, 0, 3), relax(x, y, 0, -1, 3), relax(x, y, -1, -1, 4), relax(x, y, 1, -1, 4);
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) relax(x, y, 1, 0, 3), relax(x, y, 0, 1, 3), relax(x, y, 1, 1, 4), relax(x, y, -1, 1, 4);
  for (float &v : d) v /= 3;
  return d;
}

// Note 2.
BilevelImage degrade(GreyPage &grey, const Damage &damage, int dpi, uint32_t seed) {
  const double scale = dpi / 300.0;
  gaussian_blur(grey, damage.blur * scale);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.f, float(damage.noise));
  const int w = grey.width, h = grey.height;
  std::vector<char> ink(size_t(w) * h);
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = grey.ink[i] + noise(rng) > damage.threshold;
  if (damage.kanungo > 0) {
    const std::vector<float> d = edge_distance(ink, w, h);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    std::vector<char> flipped = ink;
    for (size_t i = 0; i < ink.size(); ++i) {
      if (d[i] > 3) continue;
      if (u(rng) < std::exp(-damage.kanungo * d[i] * d[i])) flipped[i] = !ink[i];
    }
    // Closing with the 2 x 2 square: dilate toward the lower right, erode back.
    std::vector<char> dil(ink.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        char v = 0;
        for (int dy = 0; dy <= 1 && !v; ++dy)
          for (int dx = 0; dx <= 1 && !v; ++dx) {
            const int u2 = x - dx, v2 = y - dy;
            v = u2 >= 0 && v2 >= 0 && flipped[size_t(v2) * w + u2];
          }
        dil[size_t(y) * w + x] = v;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        char v = 1;
        for (int dy = 0; dy <= 1 && v; ++dy)
          for (int dx = 0; dx <= 1 && v; ++dx) {
            const int u2 = x + dx, v2 = y + dy;
            v = u2 < w && v2 < h && dil[size_t(v2) * w + u2];
          }
        ink[size_t(y) * w + x] = v;
      }
  }
  BilevelImage out(w, h, dpi);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (ink[size_t(y) * w + x]) out.set(x, y);
  return out;
}

std::vector<std::string> paragraphs_from(int first, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(kParagraphs[(first + i) % kParagraphCount]);
  return out;
}

}  // namespace

int scan_page_count() { return kPageCount; }

std::string scan_group(const std::string &name) {
  for (const char *g : {"s300", "s200", "small"}) {
    const std::string prefix = std::string(g) + "-";
    if (name.compare(0, prefix.size(), prefix) == 0) return g;
  }
  return {};
}

bool draw_scan_page(int index, ScanPage *page) {
  if (page == nullptr || index < 0 || index >= kPageCount) return false;
  const PageSpec &spec = kPages[index];
  const Face &face = kFaces[spec.face];
  const Damage &damage = kDamages[spec.damage];
  Font body(face.path, spec.points, spec.dpi), caption(face.path, spec.points - 1, spec.dpi),
      quote(face.path, spec.points + 4, spec.dpi);
  if (!body.ok() || !caption.ok() || !quote.ok()) return false;

  const int dpi = spec.dpi, margin = dpi * 3 / 4, width = dpi * 7, gutter = dpi / 4;
  const int column = spec.columns == 1 ? width : (width - gutter) / 2;
  const int first = (index * 3) % kParagraphCount;
  const std::vector<std::string> body_lines = lay_out(body, paragraphs_from(first, spec.columns == 1 ? 3 : 5), column);
  const int photo_h = dpi * 3 / 2, gap = body.line_height();
  const std::vector<std::string> caption_lines = lay_out(caption, {kCaptions[index % 3]}, column);
  page->name = std::string(spec.group) + "-" + face.tag + "-" + std::to_string(spec.points) + "pt-" +
               std::to_string(spec.columns) + "col-" + damage.tag;
  page->zones.clear();
  page->truth.clear();

  std::vector<Photo> photos;
  int height = 0;
  // The page's height is known once laid out; the grey page is drawn at the largest it may need.
  const int max_height = margin * 2 + int(body_lines.size() + caption_lines.size() + 8) * quote.line_height() + photo_h;
  GreyPage grey(width + 2 * margin, max_height);
  if (spec.columns == 1) {
    int y = margin;
    page->zones.push_back(draw_block(body, grey, body_lines, margin, y, column, &page->truth));
    y += int(body_lines.size()) * body.line_height() + gap;
    photos.push_back({margin, y, column / 2, photo_h});
    y += photo_h + gap / 2;
    page->zones.push_back(draw_block(caption, grey, caption_lines, margin, y, column, &page->truth));
    height = y + int(caption_lines.size()) * caption.line_height() + margin;
  } else {
    // Column one: a third of its lines, the pull quote, the rest; column two: the photograph, its
    // caption and the remaining lines.
    const std::vector<std::string> quote_lines = lay_out(quote, {kPullQuotes[index % 3]}, column * 4 / 5);
    const int quote_height = int(quote_lines.size()) * quote.line_height() + 2 * gap;
    const int col2_extra = photo_h + gap / 2 + int(caption_lines.size()) * caption.line_height() + gap;
    // Lines per column so that both end near the same height.
    const int total = int(body_lines.size());
    int in_one = (total + (col2_extra - quote_height) / body.line_height()) / 2;
    in_one = std::clamp(in_one, 1, total - 1);
    const int first_part = std::max(1, in_one / 3);
    const std::vector<std::string> a(body_lines.begin(), body_lines.begin() + first_part),
        b(body_lines.begin() + first_part, body_lines.begin() + in_one), c(body_lines.begin() + in_one, body_lines.end());
    const int x1 = margin, x2 = margin + column + gutter;
    int y = margin;
    page->zones.push_back(draw_block(body, grey, a, x1, y, column, &page->truth));
    y += int(a.size()) * body.line_height() + gap;
    page->zones.push_back(draw_block(quote, grey, quote_lines, x1 + column / 10, y, column * 4 / 5, &page->truth));
    y += int(quote_lines.size()) * quote.line_height() + gap;
    page->zones.push_back(draw_block(body, grey, b, x1, y, column, &page->truth));
    const int bottom1 = y + int(b.size()) * body.line_height();
    y = margin;
    photos.push_back({x2, y, column, photo_h});
    y += photo_h + gap / 2;
    page->zones.push_back(draw_block(caption, grey, caption_lines, x2, y, column, &page->truth));
    y += int(caption_lines.size()) * caption.line_height() + gap;
    page->zones.push_back(draw_block(body, grey, c, x2, y, column, &page->truth));
    height = std::max(bottom1, y + int(c.size()) * body.line_height()) + margin;
  }
  height = std::min(height, grey.height);
  grey.height = height;
  grey.ink.resize(size_t(grey.width) * height);
  page->image = degrade(grey, damage, dpi, 1000u + unsigned(index));
  for (const Photo &p : photos) print_photo(page->image, p, 2000u + unsigned(index));
  for (ScanZone &z : page->zones) {
    z.w = std::min(z.w, page->image.width() - z.x);
    z.h = std::min(z.h, page->image.height() - z.y);
  }
  return true;
}

bool write_zone_file(const std::string &path, const std::vector<ScanZone> &zones) {
  std::ofstream out(path);
  for (const ScanZone &z : zones) out << z.x << ' ' << z.y << ' ' << z.w << ' ' << z.h << '\n';
  return bool(out);
}

bool read_zone_file(const std::string &path, std::vector<ScanZone> *zones) {
  std::ifstream in(path);
  if (!in || zones == nullptr) return false;
  zones->clear();
  std::string line;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    std::istringstream fields(line);
    ScanZone z;
    std::string rest;
    if (!(fields >> z.x >> z.y >> z.w >> z.h) || (fields >> rest) || z.x < 0 || z.y < 0 || z.w <= 0 || z.h <= 0)
      return false;
    zones->push_back(z);
  }
  return true;
}

}  // namespace quillora_bench
