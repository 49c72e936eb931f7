// scans_bench: a set of bilevel scans of typeset text, made at bench time, for the word figures of
// pages as a flatbed scanner gives them (300 dpi, thresholded, worn).
//
//   scans_bench --make DIR
//
// Writes into DIR, for every source page and each of two wears, <source>-<wear>.pbm (the page
// rendered by pdftoppm at 300 dpi in grey, turned slightly, blurred, noised and thresholded to
// bilevel), its truth <source>-<wear>.txt and its text zones <source>-<wear>.zones (lines
// "x y w h" in reading order; the truth holds the zones' texts in that order). The sources are
// pages of Debian's TeX documentation (manuals in one column, newsletters in two) and
// magazine-like pages laid out by LibreOffice from HTML written here (prose of the licence texts,
// under /usr/share/common-licenses, in two and three justified columns filling the page, in three
// faces; only the first page is read).
//
// The set is read by accuracy_bench, beside Tesseract:
//   accuracy_bench --errors DIR               with the zones given (one per text block)
//   accuracy_bench --errors --auto-zones DIR  with the engine's own zones
//
// Notes
//  1. Zones are made of pdftotext's text blocks (-bbox-layout): the box of a block's words, turned
//     with the page; the blocks of one flow (a column) make one zone as long as its box meets no
//     other flow's block; each zone is then widened by a margin of 12 pixels.
//  2. The truth of a zone is its words as pdftotext gives them, a line of the page per line,
//     ligatures spelled out, curly quotes and dashes made plain, the TeX logos' letters
//     joined; XML's escapes are undone.
//  3. The packages: scripts/deps/bench/scans.list. A source that is missing is reported and the set
//     is not made.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_tools.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kTexDocs = "/usr/share/doc/texlive-doc/";
constexpr const char *kLicences = "/usr/share/common-licenses/";

struct Source {
  const char *name;
  const char *pdf;   // under kTexDocs, or null for a page laid out here (magazine_html)
  int page;
};

// Pages of prose, other pages than the real-document set reads.
const Source kSources[] = {
    {"lamport", "latex/base/lamport-manual.pdf", 2},
    {"usrguide", "latex/base/usrguide.pdf", 5},
    {"clsguide", "latex/base/clsguide.pdf", 4},
    {"fntguide", "latex/base/fntguide.pdf", 3},
    {"ltnews12", "latex/base/ltnews12.pdf", 1},
    {"ltnews28", "latex/base/ltnews28.pdf", 2},
    {"mag-serif", nullptr, 1},
    {"mag-sans", nullptr, 1},
    {"mag-dejavu", nullptr, 1},
};

// Two wears: light (thin strokes, little noise) and heavy (bold strokes that touch, more noise).
struct Wear {
  const char *name;
  double degrees;
  int noise;
  int level;  // grey level below which a pixel is ink
};
const Wear kWears[] = {{"a", 0.35, 8, 140}, {"b", -0.6, 14, 175}};

// ---- running programs ----



// ---- the magazine pages ----

// The paragraphs of a licence text (blank-line separated, each of more than 200 characters, its
// lines joined), from the `first`-th such paragraph on.
std::vector<std::string> prose(const char *licence, size_t first, size_t count) {
  std::stringstream in(bench_tools::read_file(std::string(kLicences) + licence));
  std::vector<std::string> paragraphs;
  std::string line, current;
  auto flush = [&] {
    if (current.size() > 200) paragraphs.push_back(current);
    current.clear();
  };
  while (std::getline(in, line)) {
    const size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) {
      flush();
      continue;
    }
    if (!current.empty()) current += ' ';
    current += line.substr(a);
  }
  flush();
  std::vector<std::string> out;
  for (size_t i = first; i < paragraphs.size() && out.size() < count; ++i) out.push_back(paragraphs[i]);
  return out;
}


std::string magazine_html(const std::string &name) {
  const char *face = "Liberation Serif", *licence = "GPL-3", *heading = "Terms of the licence";
  int points = 10, columns = 2;
  size_t first = 4;
  if (name == "mag-sans") face = "Liberation Sans", points = 9, columns = 3, licence = "GPL-2", first = 2,
                          heading = "How the licence is meant";
  if (name == "mag-dejavu") face = "DejaVu Serif", points = 9, licence = "Apache-2.0", first = 3,
                            heading = "Contributions and patents";
  std::string html = std::string("<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: '") + face +
                     "'; font-size: " + std::to_string(points) + "pt\">\n";
  html += std::string("<p style=\"font-size: 18pt\"><b>") + heading + "</b></p>\n";
  html += "<multicol cols=\"" + std::to_string(columns) + "\" gutter=\"20\">\n";
  for (const std::string &p : prose(licence, first, 24))
    html += "<p style=\"text-align: justify\">" + bench_tools::html_escaped(p) + "</p>\n";
  return html + "</multicol>\n</body></html>\n";
}

// ---- pixels ----

struct Grey {
  int width = 0, height = 0;
  std::vector<unsigned char> data;
  unsigned char &at(int x, int y) { return data[size_t(y) * width + x]; }
};

bool read_pgm(const std::string &path, Grey *image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> image->width >> image->height >> maxval;
  in.get();
  if (!in || magic != "P5" || maxval != 255 || image->width <= 0 || image->height <= 0 || image->width > 32767 ||
      image->height > 32767)
    return false;
  image->data.resize(size_t(image->width) * image->height);
  return bool(in.read(reinterpret_cast<char *>(image->data.data()), std::streamsize(image->data.size())));
}

// Where a point of the upright page lands on the page turned by `degrees` about its centre.
struct Turn {
  double ca, sa, cx, cy;
  Turn(double degrees, int w, int h)
      : ca(std::cos(degrees * M_PI / 180.0)), sa(std::sin(degrees * M_PI / 180.0)), cx(w / 2.0), cy(h / 2.0) {}
  void forward(double x, double y, double *tx, double *ty) const {
    *tx = ca * (x - cx) - sa * (y - cy) + cx;
    *ty = sa * (x - cx) + ca * (y - cy) + cy;
  }
};

// The scan: the page turned (bilinear, white outside), blurred by a 3 x 3 kernel, noised and
// thresholded; answered as bits, 1 for ink.
std::vector<unsigned char> worn(Grey &p, const Wear &wear) {
  const int w = p.width, h = p.height;
  const Turn turn(wear.degrees, w, h);
  Grey turned = p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // the inverse turn: the upright point this pixel shows
      const double dx = x - turn.cx, dy = y - turn.cy;
      const double sx = turn.ca * dx + turn.sa * dy + turn.cx, sy = -turn.sa * dx + turn.ca * dy + turn.cy;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      auto px = [&](int u, int v) { return (u < 0 || v < 0 || u >= w || v >= h) ? 255.0 : double(p.at(u, v)); };
      const double v = (1 - fy) * ((1 - fx) * px(x0, y0) + fx * px(x0 + 1, y0)) +
                       fy * ((1 - fx) * px(x0, y0 + 1) + fx * px(x0 + 1, y0 + 1));
      turned.at(x, y) = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
    }
  std::vector<unsigned char> bits(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum = 0, weight = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int u = std::clamp(x + dx, 0, w - 1), v = std::clamp(y + dy, 0, h - 1);
          const int k = (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1);
          sum += turned.at(u, v) * k, weight += k;
        }
      bits[size_t(y) * w + x] = sum / weight + bench_tools::scan_noise(wear.noise) < wear.level ? 1 : 0;
    }
  return bits;
}

bool write_pbm(const std::string &path, int w, int h, const std::vector<unsigned char> &bits) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << w << ' ' << h << "\n";
  std::vector<char> row(size_t((w + 7) / 8));
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < w; ++x)
      if (bits[size_t(y) * w + x]) row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
    out.write(row.data(), std::streamsize(row.size()));
  }
  return bool(out);
}

// ---- the truth and the zones (notes 1 and 2) ----

struct Box {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  void add(const Box &b) { x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1); }
  bool meets(const Box &b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
};

struct Flow {
  Box box;         // in pixels of the turned page, margin included
  std::string text;
};

double attribute(const std::string &tag, const char *name) {
  const size_t at = tag.find(std::string(" ") + name + "=\"");
  return at == std::string::npos ? 0 : std::atof(tag.c_str() + at + std::strlen(name) + 3);
}

std::string unescaped(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      const char *const names[][2] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
      bool done = false;
      for (const auto &n : names)
        if (s.compare(i, std::strlen(n[0]), n[0]) == 0) {
          out += n[1], i += std::strlen(n[0]) - 1, done = true;
          break;
        }
      if (done) continue;
    }
    out += s[i];
  }
  // ligatures spelled out; curly quotes, dashes and the minus made plain, as the real-document
  // set compares them
  const char *const ligatures[][2] = {
      {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"},
      {"\xEF\xAC\x84", "ffl"}, {"\xE2\x80\x98", "'"},  {"\xE2\x80\x99", "'"},  {"\xE2\x80\x9C", "\""},
      {"\xE2\x80\x9D", "\""}, {"\xE2\x80\x93", "-"},  {"\xE2\x80\x94", "-"},  {"\xE2\x88\x92", "-"}};
  for (const auto &l : ligatures)
    for (size_t at; (at = out.find(l[0])) != std::string::npos;) out.replace(at, std::strlen(l[0]), l[1]);
  return out;
}

// The TeX logos, whose raised and lowered letters pdftotext gives as words apart, as one word.
std::string logos_joined(std::string line) {
  for (const char *logo : {"L A TEX", "T E X"})
    for (size_t at; (at = line.find(logo)) != std::string::npos;) {
      std::string joined(logo);
      joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
      line.replace(at, std::strlen(logo), joined);
    }
  return line;
}

// The text zones of pdftotext's -bbox-layout page (note 1), boxes in pixels at `dpi` on the page
// turned by `turn`: the blocks of a flow in order, a block joining the zone before it when their
// box then meets no block of another flow; zones that still meet are made one; then each zone is
// widened by `margin`.
std::vector<Flow> zones_of(const std::string &xhtml, int dpi, const Turn &turn, int margin) {
  struct Block {
    int flow;
    Flow zone;
  };
  std::vector<Block> blocks;
  const double scale = dpi / 72.0;
  size_t at = 0;
  int flow = -1;
  bool in_block = false;
  std::string line;
  while ((at = xhtml.find('<', at)) != std::string::npos) {
    const size_t end = xhtml.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = xhtml.substr(at, end - at + 1);
    if (tag.rfind("<flow", 0) == 0) {
      ++flow;
    } else if (tag.rfind("<block", 0) == 0) {
      blocks.push_back({flow, {}});
      in_block = true;
    } else if (tag == "</block>") {
      in_block = false;
    } else if (tag.rfind("<line", 0) == 0) {
      line.clear();
    } else if (tag == "</line>" && in_block) {
      if (!line.empty()) blocks.back().zone.text += logos_joined(line) + "\n";
    } else if (tag.rfind("<word", 0) == 0 && in_block) {
      const size_t close = xhtml.find("</word>", end);
      if (close == std::string::npos) break;
      const std::string word = unescaped(xhtml.substr(end + 1, close - end - 1));
      if (!line.empty()) line += ' ';
      line += word;
      const double x0 = attribute(tag, "xMin") * scale, y0 = attribute(tag, "yMin") * scale;
      const double x1 = attribute(tag, "xMax") * scale, y1 = attribute(tag, "yMax") * scale;
      for (const auto &[x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        double tx = 0, ty = 0;
        turn.forward(x, y, &tx, &ty);
        blocks.back().zone.box.add({tx, ty, tx, ty});
      }
    }
    at = end + 1;
  }
  blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](const Block &b) { return b.zone.text.empty(); }),
               blocks.end());
  std::vector<Flow> zones;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0 && blocks[i].flow == blocks[i - 1].flow) {
      Box joined = zones.back().box;
      joined.add(blocks[i].zone.box);
      bool free = true;
      for (const Block &other : blocks)
        if (other.flow != blocks[i].flow && joined.meets(other.zone.box)) free = false;
      if (free) {
        zones.back().box = joined;
        zones.back().text += blocks[i].zone.text;
        continue;
      }
    }
    zones.push_back(blocks[i].zone);
  }
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < zones.size() && !merged; ++i)
      for (size_t j = i + 1; j < zones.size() && !merged; ++j)
        if (zones[i].box.meets(zones[j].box)) {
          zones[i].box.add(zones[j].box);
          zones[i].text += zones[j].text;
          zones.erase(zones.begin() + long(j));
          merged = true;
        }
  }
  for (Flow &z : zones) z.box = {z.box.x0 - margin, z.box.y0 - margin, z.box.x1 + margin, z.box.y1 + margin};
  return zones;
}

// ---- make ----

int make_set(const std::string &folder) {
  const std::string src = folder + "/src";
  std::error_code ec;
  fs::create_directories(src, ec);
  if (ec) return std::fprintf(stderr, "cannot make %s\n", src.c_str()), 1;
  std::vector<std::string> convert = bench_tools::soffice_to_pdf(folder, src);
  for (const Source &s : kSources) {
    if (s.pdf != nullptr) {
      if (!fs::exists(std::string(kTexDocs) + s.pdf))
        return std::fprintf(stderr, "missing %s%s (install scripts/deps/bench/scans.list)\n", kTexDocs, s.pdf), 1;
      continue;
    }
    std::ofstream(src + "/" + s.name + ".html") << magazine_html(s.name);
    convert.push_back(src + "/" + s.name + ".html");
  }
  if (!fs::exists(std::string(kLicences) + "GPL-3"))
    return std::fprintf(stderr, "missing the licence texts of %s\n", kLicences), 1;
  if (!bench_tools::run_program(convert)) return std::fprintf(stderr, "soffice could not lay out the magazine pages\n"), 1;
  constexpr int kDpi = 300;
  int written = 0;
  for (const Source &s : kSources) {
    const std::string pdf = s.pdf != nullptr ? std::string(kTexDocs) + s.pdf : src + "/" + s.name + ".pdf";
    const std::string page = std::to_string(s.page), stem = src + "/" + s.name;
    if (!bench_tools::run_program({"pdftoppm", "-f", page, "-l", page, "-r", std::to_string(kDpi), "-gray", "-singlefile", pdf, stem}) ||
        !bench_tools::run_program({"pdftotext", "-f", page, "-l", page, "-bbox-layout", pdf, stem + ".xhtml"}))
      return std::fprintf(stderr, "pdftoppm or pdftotext failed on %s\n", pdf.c_str()), 1;
    Grey grey;
    if (!read_pgm(stem + ".pgm", &grey)) return std::fprintf(stderr, "cannot read %s.pgm\n", stem.c_str()), 1;
    const std::string xhtml = bench_tools::read_file(stem + ".xhtml");
    for (const Wear &wear : kWears) {
      bench_tools::seed_scan_noise(2024u + uint32_t(written * 31));
      Grey page_grey = grey;
      const std::vector<unsigned char> bits = worn(page_grey, wear);
      const std::vector<Flow> flows = zones_of(xhtml, kDpi, Turn(wear.degrees, grey.width, grey.height), 12);
      const std::string name = folder + "/" + s.name + "-" + wear.name;
      if (!write_pbm(name + ".pbm", grey.width, grey.height, bits))
        return std::fprintf(stderr, "cannot write %s.pbm\n", name.c_str()), 1;
      std::ofstream zones(name + ".zones"), truth(name + ".txt");
      for (const Flow &f : flows) {
        const int x0 = std::clamp(int(f.box.x0), 0, grey.width - 1), y0 = std::clamp(int(f.box.y0), 0, grey.height - 1);
        const int x1 = std::clamp(int(std::ceil(f.box.x1)), x0 + 1, grey.width), y1 = std::clamp(int(std::ceil(f.box.y1)), y0 + 1, grey.height);
        zones << x0 << ' ' << y0 << ' ' << x1 - x0 << ' ' << y1 - y0 << '\n';
        truth << f.text << '\n';
      }
      if (!zones || !truth) return std::fprintf(stderr, "cannot write %s\n", name.c_str()), 1;
      ++written;
    }
  }
  std::printf("%d pages written into %s\n", written, folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || std::string(argv[1]) != "--make") {
    std::fprintf(stderr, "usage: scans_bench --make DIR  (then: accuracy_bench [--auto-zones] [--errors] DIR)\n");
    return 2;
  }
  return make_set(argv[2]);
}
