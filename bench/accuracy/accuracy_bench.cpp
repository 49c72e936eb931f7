// accuracy_bench: how well and how fast liblyn832 reads whole pages, beside Tesseract.
//
//   accuracy_bench [options] [PAGES_FOLDER]
//
// Reads every page image of a folder (TIFF of any kind, or PBM) whose ground truth lies beside
// it as <name>.txt (UTF-8), through the engine's exported interface, and prints per page and in
// total the character and word accuracy (edit distance against the truth, (n - errors) / n) and
// the seconds per page. Without a folder it first draws its own pages with FreeType (faces the
// recognition data was not made from, 10 to 12 points, 300 dpi; six clean pages and three damaged
// by erosion, dilation and noise) into a folder, as Group 4 TIFF files with their .txt truths;
// the clean and the damaged pages are also totalled apart. With --scans it draws the degraded set
// of scan_pages.h instead (19 pages in the groups s300, s200 and small, each totalled apart).
//
// A page with a zone file beside it (<name>.zones, lines "x y w h" in reading order) is read as
// those text zones, all in one call, and its truth holds the zones' texts in that order; Tesseract
// then reads each zone cut out as an image of its own. --auto-zones ignores zone files.
//
// When the program "tesseract" is found it reads the same pages in the same run, on one thread
// (OMP_THREAD_LIMIT=1), all pages in one process so that its start-up is shared as the engine's
// is, and both are printed side by side.
//
// Options:
//   --data DIR        the engine's data folder (default: the build's data folder)
//   --make DIR        draw the built-in pages into DIR (default: a new folder under TMPDIR)
//   --scans           draw and read the degraded page set instead of the built-in pages
//   --auto-zones      let the engine find the zones (do_zones) instead of one zone per page
//                     or the page's zone file
//   --no-tesseract    do not run Tesseract
//   --show            print the engine's text of every page beside the truth
//   --errors          print the words of every page that the engine read wrong (truth > read),
//                     and at the end their tally by kind (joined words, split word, case, marks,
//                     lost, extra, letters; see print_word_errors)
//   --diagnose        for the built-in pages, clean and damaged apart: where each error comes from
//                     (see note 3)
//   --trace           the diagnosis with every wrong character and its alternatives
//   --chars           with --read or --sample: every character with its box and alternatives,
//                     each with its score (0 best)
//   --read IMAGE      read a page image file (TIFF, every page of it, or PBM) and print its text;
//                     with a truth beside it (<name>.txt) also its accuracy. A file that cannot be
//                     read is refused with its reason (see page_file.h). With --auto-zones the
//                     zones the engine found are listed on standard error
//   --sample          draw one built-in page, read it, and print its text and its accuracy
//   --language N      read in recognition language N (default 1, English): its data and its
//                     allowed characters
//   --make-micr DIR   write the cheque line set into DIR (bench/accuracy/micr_lines.cpp; the
//                     build target micr_lines does this)
//   --micr DIR        read the cheque line set of DIR, each line as one zone in its font's
//                     language (93 E-13B, 104 CMC-7), and print its figures by group (font and
//                     resolution), by group and wear, and by group and character: each
//                     character's count, right readings and what it was read as instead
//   --make-office DIR write the office document set into DIR (bench/accuracy/office_set.cpp;
//                     the build target office_pages does this)
//   --office DIR      read the office document set of DIR, the engine zoning each page, and
//                     print its figures by page and by group (with --no-tesseract, --show)
//
// Notes
//  1. Texts are compared after normalisation (blank runs made one space, empty lines dropped);
//     spaces and line ends count as characters, as in the ISRI accuracy reports.
//  2. The engine's time of a page runs from handing it the page to the last result reader; its
//     session start and language selection are timed apart, once per run. Tesseract's time per
//     page is its whole run (model loading included) divided by the number of pages.
//  3. The diagnosis draws the built-in pages again, keeping the ink box of every printed
//     character, and matches them with the boxes of the characters the engine gives back (a box
//     is matched by the centres that fall inside it). A printed character without a recognised
//     one is lost; one recognised box over several printed characters is a merge, several over
//     one a split (segmentation); a recognised box over nothing is noise. A one-to-one pair whose
//     text differs is counted by where the right reading was: not among the shape's alternatives
//     (classifier), among them but not chosen, or first among them and changed afterwards
//     (post-processor). Look-alikes that only the post-processor can tell apart (I l 1 |, O 0,
//     the case of letters) count as the same reading when the alternatives are searched.
//  4. The engine keeps at most 78 characters of its data folder; a longer folder is reached
//     through a short link made for the run under TMPDIR.
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/accuracy/micr_lines.h"
#include "bench/accuracy/office_set.h"
#include "bench/accuracy/page_file.h"
#include "bench/accuracy/scan_pages.h"
#include "bench/support/bench_tools.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/g4_tiff.h"

namespace fs = std::filesystem;
using quillora_e2e::BilevelImage;
using quillora_e2e::TextScore;

namespace {

// ---- the built-in pages ----

const char *const kTexts[] = {
    "The committee met on Tuesday morning to review the annual budget. After a short discussion "
    "of the figures, the members agreed that the library should receive an additional grant of "
    "12,500 dollars for new books and repairs to the reading room. The chairman thanked everyone "
    "for their work during the year and asked the secretary to prepare a written report before "
    "the next meeting.\n\n"
    "Several people raised questions about the state of the old bridge near the river. The "
    "engineer explained that the inspection in March had found cracks in two of the supporting "
    "columns, and that the repair would take about six weeks. Traffic will be directed through "
    "the village while the work is carried out.\n\n"
    "Finally, the members discussed the summer festival. It was decided that the festival would "
    "be held on the first Saturday of July, with music, games for children and a market for local "
    "farmers. Volunteers are asked to contact the office before the end of May.",

    "When the first settlers arrived in the valley, they found a wide plain covered with tall "
    "grass and crossed by a slow river. They built their houses of wood and stone along the "
    "northern bank, where the ground was higher and the water could not reach them in spring. "
    "Within ten years the little settlement had grown into a town of nearly 400 people, with a "
    "school, a church, two shops and a mill.\n\n"
    "The mill was the pride of the town. Its great wheel turned day and night, and farmers came "
    "from many miles away to have their grain ground into flour. The miller, a quiet man with a "
    "large family, kept careful records of every sack that passed through his doors; some of his "
    "books can still be seen in the town museum today.\n\n"
    "Life was not always easy. Hard winters, floods and poor harvests tested the patience of the "
    "people, but they helped one another and the town continued to grow.",

    "Please read these instructions carefully before you install the new heating system. Keep "
    "this guide in a safe place, because you may need it again when the system is serviced.\n\n"
    "1. Switch off the main power supply and close the gas valve.\n\n"
    "2. Remove the front panel by turning the four screws at the corners. Do not touch the "
    "electrical parts inside the unit.\n\n"
    "3. Check that the pressure shown on the gauge is between 1.0 and 1.5 bar. If it is lower, "
    "open the filling valve slowly until the correct pressure is reached.\n\n"
    "4. Replace the panel, open the gas valve and switch the power on again. The green light "
    "should appear within 30 seconds. If it does not, call our service line at any time.",
};

enum class Damage { kNone, kEroded, kDilated, kNoisy };

struct BuiltinPage {
  const char *name;
  const char *font;
  double points;
  int text;
  Damage damage;
};

// Six clean pages, then three of one face damaged as a poor scan damages print: one pixel of
// erosion or dilation, or salt-and-pepper noise.
const BuiltinPage kPages[] = {
    {"libertine-11", "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", 11, 0, Damage::kNone},
    {"biolinum-10", "/usr/share/fonts/opentype/linux-libertine/LinBiolinum_R.otf", 10, 1, Damage::kNone},
    {"gentium-12", "/usr/share/fonts/truetype/gentiumplus/GentiumPlus-Regular.ttf", 12, 2, Damage::kNone},
    {"charis-11", "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf", 11, 1, Damage::kNone},
    {"ptserif-10", "/usr/share/fonts/truetype/paratype/PTF55F.ttf", 10, 2, Damage::kNone},
    {"ptsans-12", "/usr/share/fonts/truetype/paratype/PTS55F.ttf", 12, 0, Damage::kNone},
    {"ptserif-12-eroded", "/usr/share/fonts/truetype/paratype/PTF55F.ttf", 12, 0, Damage::kEroded},
    {"ptserif-12-dilated", "/usr/share/fonts/truetype/paratype/PTF55F.ttf", 12, 1, Damage::kDilated},
    {"ptserif-12-noisy", "/usr/share/fonts/truetype/paratype/PTF55F.ttf", 12, 2, Damage::kNoisy},
};

void apply_damage(Damage d, BilevelImage &image) {
  if (d == Damage::kEroded) quillora_e2e::erode(image);
  if (d == Damage::kDilated) quillora_e2e::dilate(image);
  if (d == Damage::kNoisy) quillora_e2e::add_noise(image, 0.002, 7);
}

// Whether a page of the folder is one of the damaged built-in pages (by its name).
bool is_damaged_page(const std::string &stem) {
  for (const BuiltinPage &p : kPages)
    if (p.damage != Damage::kNone && stem == p.name) return true;
  return false;
}

bool write_tiff(const std::string &path, const BilevelImage &image) {
  return quillora_test::write_g4_tiff(path, image);
}

bool make_pages(const std::string &folder) {
  fs::create_directories(folder);
  for (const BuiltinPage &p : kPages) {
    if (!fs::exists(p.font)) {
      std::fprintf(stderr, "font missing: %s (skipped)\n", p.font);
      continue;
    }
    quillora_e2e::TextPage page = quillora_e2e::render_page(p.font, p.points, 300, kTexts[p.text], 1950, 150);
    if (page.image.width() == 0) return false;
    apply_damage(p.damage, page.image);
    if (!write_tiff(folder + "/" + p.name + ".tif", page.image)) return false;
    std::ofstream(folder + "/" + p.name + ".txt") << page.truth;
  }
  return true;
}

// ---- page images ----

// The first page of a page image file, checked (page_file.h); false with the reason in *why.
bool read_image(const std::string &path, BilevelImage *image, std::string *why) {
  page_file::PageFile file;
  std::vector<std::string> notes;
  return page_file::open_page_file(path, &file, why) && page_file::read_page(file, 0, image, why, &notes);
}

bool read_image(const std::string &path, BilevelImage *image) {
  std::string why;
  return read_image(path, image, &why);
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- Tesseract ----

std::string find_program(const char *name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs tesseract over the list of images (all of `dpi`) in one process on one thread; answers the text of each
// page (pages are separated by form feeds in its output) and the seconds of the whole run.
bool run_tesseract(const std::string &program, const std::vector<std::string> &images, const std::string &work,
                   int dpi, std::vector<std::string> *texts, double *seconds) {
  const std::string list = work + "/tesseract-pages.txt", base = work + "/tesseract-out";
  {
    std::ofstream out(list);
    for (const std::string &image : images) out << image << '\n';
  }
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    const std::string resolution = std::to_string(dpi);
    execl(program.c_str(), program.c_str(), list.c_str(), base.c_str(), "-l", "eng", "--psm", "3", "--dpi",
          resolution.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  const std::string all = read_file(base + ".txt");
  *texts = bench_tools::form_feed_pages(all, images.size());
  return true;
}

// ---- diagnosis of the built-in pages (note 3) ----

bool g_trace = false;  // --trace: every wrong character with its alternatives
bool g_chars = false;  // --chars: every character of a page read with --read
int g_language = 1;    // --language: the recognition language of every reading

struct Diagnosis {
  int glyphs = 0, correct = 0, lost = 0, merged = 0, merged_glyphs = 0, split = 0, noise = 0;
  int merged_touching = 0;  // merges whose printed characters share ink (a missed cut, not a missed gap)
  int classifier = 0, not_chosen = 0, changed = 0, case_only = 0, stroke = 0;
  std::map<std::string, int> confusions;  // "truth>result" of one-to-one errors
  void add(const Diagnosis &o) {
    glyphs += o.glyphs, correct += o.correct, lost += o.lost, merged += o.merged, merged_glyphs += o.merged_glyphs;
    merged_touching += o.merged_touching;
    split += o.split, noise += o.noise, classifier += o.classifier, not_chosen += o.not_chosen;
    changed += o.changed, case_only += o.case_only, stroke += o.stroke;
    for (const auto &[k, v] : o.confusions) confusions[k] += v;
  }
};

// The reading class of a code: the bars, round O and the case of letters fold together.
char32_t look_alike_class(char32_t c) {
  if (c == 1 || c == U'I' || c == U'l' || c == U'1' || c == U'|' || c == 0x131) return U'l';
  if (c == U'O' || c == U'0') return U'o';
  if (c < 128 && c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  return c;
}

bool same_reading(const std::u16string &a, char32_t truth) {
  return a.size() == 1 && look_alike_class(a[0]) == look_alike_class(truth);
}

std::string utf8_of(const std::u16string &s) {
  std::u32string u;
  for (char16_t c : s) u += c == 1 ? U'\x01' : static_cast<char32_t>(c);
  return s.empty() ? std::string("(none)") : quillora_e2e::utf8_from_utf32(u);
}

// Whether two neighbouring printed characters share ink: a connected run of ink (8-neighbours,
// inside the union of their boxes) reaches from a pixel only in the first box to one only in the
// second.
bool touching(const BilevelImage &page, const quillora_test::PixelBox &a, const quillora_test::PixelBox &b) {
  quillora_test::PixelBox u = a;
  u.add(b);
  const int w = u.width(), h = u.height();
  if (w <= 0 || h <= 0) return false;
  auto in = [](const quillora_test::PixelBox &bx, int x, int y) {
    return x >= bx.left && x < bx.right && y >= bx.top && y < bx.bottom;
  };
  std::vector<char> seen(size_t(w) * h, 0);
  std::vector<std::pair<int, int>> stack;
  for (int y = u.top; y < u.bottom; ++y)
    for (int x = u.left; x < u.right; ++x)
      if (in(a, x, y) && !in(b, x, y) && page.pixel(x, y) && !seen[size_t(y - u.top) * w + (x - u.left)]) {
        seen[size_t(y - u.top) * w + (x - u.left)] = 1;
        stack.emplace_back(x, y);
      }
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    if (in(b, x, y) && !in(a, x, y)) return true;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int u2 = x + dx, v2 = y + dy;
        if (u2 < u.left || u2 >= u.right || v2 < u.top || v2 >= u.bottom) continue;
        char &s = seen[size_t(v2 - u.top) * w + (u2 - u.left)];
        if (s || !page.pixel(u2, v2)) continue;
        s = 1;
        stack.emplace_back(u2, v2);
      }
  }
  return false;
}

Diagnosis diagnose(const std::vector<quillora_test::GlyphInk> &ink, const quillora_e2e::PageResult &r,
                   const BilevelImage &page) {
  Diagnosis d;
  std::vector<quillora_test::GlyphInk> glyphs;
  for (const auto &g : ink)
    if (!g.box.empty()) glyphs.push_back(g);
  d.glyphs = int(glyphs.size());
  auto inside = [](int x, int y, int l, int t, int rr, int b) { return x >= l - 1 && x <= rr + 1 && y >= t - 1 && y <= b + 1; };
  std::vector<std::vector<int>> of_char(r.chars.size()), of_glyph(glyphs.size());
  for (size_t c = 0; c < r.chars.size(); ++c) {
    const int16_t *b = r.chars[c].box;
    const int cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    for (size_t g = 0; g < glyphs.size(); ++g) {
      const auto &gb = glyphs[g].box;
      const int gx = (gb.left + gb.right - 1) / 2, gy = (gb.top + gb.bottom - 1) / 2;
      if (inside(gx, gy, b[0], b[1], b[2], b[3])) of_char[c].push_back(int(g));
      if (inside(cx, cy, gb.left, gb.top, gb.right - 1, gb.bottom - 1)) of_glyph[g].push_back(int(c));
    }
  }
  for (size_t g = 0; g < glyphs.size(); ++g) {
    bool reached = !of_glyph[g].empty();
    for (size_t c = 0; c < r.chars.size() && !reached; ++c)
      reached = std::find(of_char[c].begin(), of_char[c].end(), int(g)) != of_char[c].end();
    if (!reached) ++d.lost;
    if (of_glyph[g].size() >= 2) ++d.split;
  }
  for (size_t c = 0; c < r.chars.size(); ++c) {
    const quillora_e2e::ReadChar &rc = r.chars[c];
    if (of_char[c].empty()) {
      bool in_split = false;
      for (const auto &og : of_glyph) in_split = in_split || std::find(og.begin(), og.end(), int(c)) != og.end();
      if (!in_split) ++d.noise;
      continue;
    }
    if (of_char[c].size() >= 2) {
      std::u16string truth;
      for (int g : of_char[c]) truth += static_cast<char16_t>(glyphs[g].code);
      if (rc.codes == truth) {
        d.correct += int(truth.size());
      } else {
        if (g_trace) {
          bool joined = false;
          for (size_t k = 1; k < of_char[c].size() && !joined; ++k)
            joined = touching(page, glyphs[of_char[c][k - 1]].box, glyphs[of_char[c][k]].box);
          std::printf("merge%s %s > %s alts:", joined ? "(touching)" : "", utf8_of(truth).c_str(), utf8_of(rc.codes).c_str());
          for (auto &a : rc.alternative) std::printf(" [%s]", utf8_of(a).c_str());
          std::printf(" box %d %d %d %d\n", rc.box[0], rc.box[1], rc.box[2], rc.box[3]);
        }
        ++d.merged;
        d.merged_glyphs += int(of_char[c].size());
        bool joined = false;
        for (size_t k = 1; k < of_char[c].size() && !joined; ++k)
          joined = touching(page, glyphs[of_char[c][k - 1]].box, glyphs[of_char[c][k]].box);
        if (joined) ++d.merged_touching;
      }
      continue;
    }
    const int g = of_char[c][0];
    if (of_glyph[g].size() != 1) continue;  // counted as a split
    const char32_t truth = glyphs[g].code;
    if (rc.codes.size() == 1 && rc.codes[0] == truth) {
      ++d.correct;
      continue;
    }
    const std::u16string t16(1, static_cast<char16_t>(truth));
    if (g_trace) {
      std::printf("one %s > %s alts:", utf8_of(t16).c_str(), utf8_of(rc.codes).c_str());
      for (auto &a : rc.alternative) std::printf(" [%s]", utf8_of(a).c_str());
      std::printf("\n");
    }
    d.confusions[utf8_of(t16) + " > " + utf8_of(rc.codes)]++;
    if (same_reading(rc.codes, truth)) {
      if (look_alike_class(truth) == U'l' || look_alike_class(truth) == U'o') ++d.stroke;
      else ++d.case_only;
      continue;
    }
    if (!rc.alternative.empty() && same_reading(rc.alternative[0], truth)) {
      ++d.changed;
      continue;
    }
    bool among = false;
    for (const auto &a : rc.alternative) among = among || same_reading(a, truth);
    if (among) ++d.not_chosen;
    else ++d.classifier;
  }
  return d;
}

void print_diagnosis(const Diagnosis &d, const char *which) {
  std::printf("\ndiagnosis of the %s built-in pages: %d printed characters (spaces not counted), %d read right\n",
              which, d.glyphs, d.correct);
  std::printf("  segmentation: %d lost, %d merges over %d characters (%d of touching print), %d characters split,"
              " %d noise boxes\n",
              d.lost, d.merged, d.merged_glyphs, d.merged_touching, d.split, d.noise);
  std::printf("  classifier: %d one-to-one characters whose reading is not among their alternatives\n", d.classifier);
  std::printf("  post-processor: %d chose another alternative, %d changed the first (right) alternative,\n"
              "                  %d wrong case only, %d wrong among I l 1 | or O 0\n",
              d.not_chosen, d.changed, d.case_only, d.stroke);
  std::vector<std::pair<int, std::string>> top;
  for (const auto &[k, v] : d.confusions) top.emplace_back(v, k);
  std::sort(top.rbegin(), top.rend());
  std::printf("  commonest one-to-one confusions (printed > read):");
  for (size_t i = 0; i < top.size() && i < 25; ++i) std::printf("%s %s x%d", i % 6 == 0 ? "\n   " : ",", top[i].second.c_str(), top[i].first);
  std::printf("\n");
}

// ---- the degraded page set (scan_pages.h) and zone files ----

// Draws the degraded set into the folder: <name>.tif, its truth <name>.txt and its text zones
// <name>.zones (lines "x y w h", in reading order).
bool make_scan_pages(const std::string &folder) {
  fs::create_directories(folder);
  for (int i = 0; i < quillora_bench::scan_page_count(); ++i) {
    quillora_bench::ScanPage page;
    if (!quillora_bench::draw_scan_page(i, &page)) {
      std::fprintf(stderr, "scan page %d: font missing (skipped)\n", i);
      continue;
    }
    const std::string base = folder + "/" + page.name;
    if (!write_tiff(base + ".tif", page.image) || !quillora_bench::write_zone_file(base + ".zones", page.zones))
      return false;
    std::ofstream(base + ".txt") << page.truth;
  }
  return true;
}

// The zones of a page image from <name>.zones beside it; false when there is no such file. A zone
// file that cannot be read is reported and the page read whole.
bool page_zones(const std::string &image_path, std::vector<quillora_e2e::ZoneBox> *zones) {
  fs::path path = image_path;
  path.replace_extension(".zones");
  std::error_code ec;
  zones->clear();
  if (!fs::exists(path, ec)) return false;
  std::vector<quillora_bench::ScanZone> read;
  if (!quillora_bench::read_zone_file(path.string(), &read)) {
    std::fprintf(stderr, "%s: not a zone file (lines \"x y w h\"); the page is read whole\n", path.c_str());
    return false;
  }
  for (const auto &z : read) zones->push_back({z.x, z.y, z.w, z.h});
  return true;
}

// The group a page is totalled in: the damaged built-in pages, the groups of the degraded set, and
// every other page with the clean ones.
std::string page_group(const std::string &stem) {
  if (is_damaged_page(stem)) return "damaged";
  const std::string g = quillora_bench::scan_group(stem);
  return g.empty() ? "clean" : g;
}

// For Tesseract, the zones of a page cut out as images of their own (it reads them in order), or
// the page itself when it has no zones.
std::vector<std::string> tesseract_inputs(const std::string &image_path, const std::string &work) {
  std::vector<quillora_e2e::ZoneBox> zones;
  BilevelImage image;
  if (!page_zones(image_path, &zones) || !read_image(image_path, &image)) return {image_path};
  std::vector<std::string> out;
  const std::string stem = fs::path(image_path).stem().string();
  for (size_t k = 0; k < zones.size(); ++k) {
    const auto &z = zones[k];
    BilevelImage cut(z.w, z.h, image.resolution());
    for (int y = 0; y < z.h; ++y)
      for (int x = 0; x < z.w; ++x)
        if (image.pixel(z.x + x, z.y + y)) cut.set(x, y);
    const std::string path = work + "/" + stem + "-zone" + std::to_string(k) + ".tif";
    if (!write_tiff(path, cut)) return {image_path};
    out.push_back(path);
  }
  return out;
}

// --errors: the words the engine got wrong, truth against reading, aligned by edit distance, and
// their tally by kind over the run (g_error_kinds, printed at the end):
//   joined words    two printed words read as one (a lost space)
//   split word      one printed word read as two (a space too many)
//   case            the same letters in another case
//   marks           the same word with other marks before or after it (stops, commas, quotes)
//   lost, extra     a printed word with nothing read for it, a word read where nothing is printed
//   letters         any other misreading (a wrong letter, a wrong dictionary word)
std::map<std::string, int> g_error_kinds;

std::u32string lower(std::u32string w) {
  for (char32_t &c : w) c = static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
  return w;
}

// A word without the marks before and after its letters and figures.
std::u32string core(const std::u32string &w) {
  auto inner = [](char32_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0; };
  const auto first = std::find_if(w.begin(), w.end(), inner);
  const auto last = std::find_if(w.rbegin(), w.rend(), inner).base();
  return first < last ? std::u32string(first, last) : std::u32string();
}

// Tallies the aligned pairs (truth word, read word; empty for none) by kind.
void tally_error_kinds(const std::vector<std::pair<std::u32string, std::u32string>> &pairs) {
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto &[t, r] = pairs[k];
    const auto *next = k + 1 < pairs.size() ? &pairs[k + 1] : nullptr;
    const char *kind = "letters";
    if (next != nullptr && !t.empty() && !r.empty() &&
        ((next->second.empty() && r == t + next->first) || (next->first.empty() && t == r + next->second))) {
      kind = next->second.empty() ? "joined words" : "split word";
      ++k;
    } else if (next != nullptr && t.empty() && !next->first.empty() && !next->second.empty() &&
               next->first == r + next->second) {
      kind = "split word";
      ++k;
    } else if (next != nullptr && r.empty() && !next->first.empty() && !next->second.empty() &&
               next->second == t + next->first) {
      kind = "joined words";
      ++k;
    } else if (t.empty()) {
      kind = "extra";
    } else if (r.empty()) {
      kind = "lost";
    } else if (core(t) == core(r) && !core(t).empty()) {
      kind = "marks";
    } else if (lower(core(t)) == lower(core(r)) && !core(t).empty()) {
      kind = "case";
    }
    ++g_error_kinds[kind];
  }
}

void print_word_errors(const std::string &name, const std::u32string &truth, const std::u32string &read) {
  auto words = [](const std::u32string &t) {
    std::vector<std::u32string> w;
    std::u32string cur;
    for (char32_t c : quillora_e2e::normalise_text(t) + U" ") {
      if (c == U' ' || c == U'\n') {
        if (!cur.empty()) w.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    return w;
  };
  const auto a = words(truth), b = words(read);
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = int(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = int(j);
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
  std::vector<std::pair<std::u32string, std::u32string>> pairs;
  size_t i = a.size(), j = b.size();
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
      if (a[i - 1] != b[j - 1]) pairs.emplace_back(a[i - 1], b[j - 1]);
      --i, --j;
    } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
      pairs.emplace_back(a[i - 1], U"");
      --i;
    } else {
      pairs.emplace_back(U"", b[j - 1]);
      --j;
    }
  }
  std::reverse(pairs.begin(), pairs.end());
  tally_error_kinds(pairs);
  std::printf("  word errors of %s:", name.c_str());
  for (const auto &[t, r] : pairs)
    std::printf(" [%s > %s]", t.empty() ? "(none)" : quillora_e2e::utf8_from_utf32(t).c_str(),
                r.empty() ? "(none)" : quillora_e2e::utf8_from_utf32(r).c_str());
  std::printf("\n");
}

// The tally of --errors over the run, commonest kind first.
void print_error_kinds() {
  if (g_error_kinds.empty()) return;
  std::vector<std::pair<int, std::string>> kinds;
  int all = 0;
  for (const auto &[kind, n] : g_error_kinds) kinds.emplace_back(n, kind), all += n;
  std::sort(kinds.rbegin(), kinds.rend());
  std::printf("word errors by kind (%d):", all);
  for (size_t k = 0; k < kinds.size(); ++k) std::printf("%s %s %d", k == 0 ? "" : ",", kinds[k].second.c_str(), kinds[k].first);
  std::printf("\n");
}

void usage() {
  std::fprintf(stderr,
               "usage: accuracy_bench [--data DIR] [--language N] [--make DIR] [--scans] [--auto-zones] [--no-tesseract] [--show] [--errors]\n"
               "                      [--diagnose] [--trace] [PAGES_FOLDER]\n"
               "       accuracy_bench [--data DIR] [--auto-zones] --read IMAGE\n"
               "       accuracy_bench [--data DIR] [--auto-zones] --sample\n"
               "       accuracy_bench --make-micr DIR | [--data DIR] [--show] --micr DIR\n"
               "       accuracy_bench --make-office DIR\n"
               "       accuracy_bench [--data DIR] [--no-tesseract] [--show] --office DIR\n");
}

std::string make_temp_folder(const char *stem) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return {};
  return buf.data();
}

// The data folder as the engine can take it (note 4); the link folder, when one was made, is
// removed with the object.
class DataFolder {
 public:
  explicit DataFolder(const std::string &path) : path_(path) {
    if (path_.size() <= 70) return;
    link_dir_ = make_temp_folder("qdata");
    if (link_dir_.empty()) return;
    const std::string link = link_dir_ + "/data";
    if (symlink(path_.c_str(), link.c_str()) == 0) path_ = link;
  }
  ~DataFolder() {
    if (!link_dir_.empty()) {
      std::error_code ec;
      fs::remove_all(link_dir_, ec);
    }
  }
  DataFolder(const DataFolder &) = delete;
  DataFolder &operator=(const DataFolder &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_, link_dir_;
};

// --make-office and --office: the office document set with the helpers of this file.
int office_main(const std::string &make, const std::string &read, const std::string &data, bool tesseract, bool show) {
  const office_set::OfficeHooks hooks{write_tiff, read_image, find_program, run_tesseract};
  if (!make.empty()) return office_set::office_make(make, hooks);
  DataFolder folder(data);
  quillora_e2e::EngineReader engine;
  std::string why;
  if (!engine.open(folder.path(), g_language, &why)) return std::fprintf(stderr, "engine: %s\n", why.c_str()), 1;
  return office_set::office_bench(read, engine, tesseract, show, hooks);
}

// Reads the pages of one file in order: the text of each, a line on its size and time, and with
// a truth the accuracy of all their text together.
// A page with zones (a single page with a zone file beside it) is read in those zones.
// --chars: every character of a page with its box and its alternatives.
void print_chars(const quillora_e2e::PageResult &r) {
  std::printf("\n");
  for (const quillora_e2e::ReadChar &c : r.chars) {
    std::u32string t(c.codes.begin(), c.codes.end());
    std::printf("%-6s %5d %5d %5d %5d |", quillora_e2e::utf8_from_utf32(t).c_str(), c.box[0], c.box[1], c.box[2],
                c.box[3]);
    for (size_t k = 0; k < c.alternative.size(); ++k) {
      const std::u16string &a = c.alternative[k];
      std::printf(" %s:%d", quillora_e2e::utf8_from_utf32(std::u32string(a.begin(), a.end())).c_str(),
                  k < c.confidence.size() ? c.confidence[k] : -1);
    }
    std::printf("\n");
  }
}

int read_pages(const std::string &data, const std::string &name, std::vector<BilevelImage> pages,
               const std::u32string &truth, bool has_truth, bool auto_zones,
               const std::vector<quillora_e2e::ZoneBox> &zones = {}) {
  DataFolder folder(data);
  quillora_e2e::EngineReader engine;
  std::string why;
  if (!engine.open(folder.path(), g_language, &why)) return std::fprintf(stderr, "engine: %s\n", why.c_str()), 1;
  std::u32string text;
  for (size_t i = 0; i < pages.size(); ++i) {
    BilevelImage &image = pages[i];
    const std::string page_name =
        pages.size() > 1 ? name + ", page " + std::to_string(i + 1) + " of " + std::to_string(pages.size()) : name;
    const quillora_e2e::PageResult r = zones.empty() ? engine.read(image, auto_zones) : engine.read(image, zones);
    if (r.status != 0) {
      std::fprintf(stderr, "%s: the engine could not read the page (answer %d)", page_name.c_str(), r.status);
      for (const auto &e : engine.reports()) std::fprintf(stderr, " (%#x, %#x, %d)", e.module, e.severity, e.code);
      std::fprintf(stderr, "\n");
      return 1;
    }
    for (const quillora_e2e::FoundZone &z : r.found)
      std::fprintf(stderr, "zone %d: kind %d, left %d, right %d, top %d, bottom %d\n", z.attribute, z.kind, z.left, z.right,
                   z.top, z.bottom);
    const std::u32string page_text = quillora_e2e::normalise_text(r.text);
    if (page_text.empty()) std::fprintf(stderr, "%s: no text was found on the page\n", page_name.c_str());
    else std::printf("%s\n", quillora_e2e::utf8_from_utf32(page_text).c_str());
    std::printf("--- %s: %d x %d pixels at %d dpi, read in %.3f s", page_name.c_str(), image.width(), image.height(),
                image.resolution(), r.seconds);
    if (!text.empty()) text += U'\n';
    text += r.text;
    if (g_chars) print_chars(r);
    if (i + 1 < pages.size()) std::printf("\n");
  }
  if (has_truth) {
    const TextScore s = quillora_e2e::score_text(truth, text);
    if (pages.size() > 1) std::printf("\n--- %s", name.c_str());
    std::printf("; character accuracy %.2f%%, word accuracy %.2f%% (%zu characters)", 100 * s.char_accuracy(),
                100 * s.word_accuracy(), s.chars);
  }
  std::printf("\n");
  return 0;
}

// --read and --sample: a page through the engine (every page of a file of several), its text on
// standard output and, with a truth, its accuracy after it. A file that cannot be read is refused
// with its reason; what was assumed about a page (its resolution) is said on standard error.
int read_one(const std::string &data, const std::string &image_path, bool sample, bool auto_zones) {
  std::u32string truth;
  bool has_truth = false;
  std::string name;
  page_file::PageFile file;
  if (sample) {
    const BuiltinPage &p = kPages[0];
    if (!fs::exists(p.font)) return std::fprintf(stderr, "font missing: %s\n", p.font), 1;
    quillora_e2e::TextPage page = quillora_e2e::render_page(p.font, p.points, 300, kTexts[p.text], 1950, 150);
    if (page.image.width() == 0) return std::fprintf(stderr, "could not draw the sample page\n"), 1;
    truth = quillora_e2e::utf32_from_utf8(page.truth);
    has_truth = true;
    name = std::string("the sample page (") + p.name + ")";
    return read_pages(data, name, {std::move(page.image)}, truth, has_truth, auto_zones);
  }
  std::error_code ec;
  if (!fs::is_regular_file(image_path, ec)) return std::fprintf(stderr, "no such image: %s\n", image_path.c_str()), 1;
  std::string why;
  if (!page_file::open_page_file(image_path, &file, &why))
    return std::fprintf(stderr, "%s: refused: %s\n", image_path.c_str(), why.c_str()), 1;
  std::vector<BilevelImage> pages;
  for (int i = 0; i < file.pages; ++i) {
    BilevelImage image;
    std::vector<std::string> notes;
    const std::string page_name = file.pages > 1 ? image_path + ", page " + std::to_string(i + 1) : image_path;
    if (!page_file::read_page(file, i, &image, &why, &notes))
      return std::fprintf(stderr, "%s: refused: %s\n", page_name.c_str(), why.c_str()), 1;
    for (const std::string &note : notes) std::fprintf(stderr, "%s: %s\n", page_name.c_str(), note.c_str());
    pages.push_back(std::move(image));
  }
  fs::path truth_path = image_path;
  truth_path.replace_extension(".txt");
  if (fs::exists(truth_path, ec)) {
    truth = quillora_e2e::utf32_from_utf8(read_file(truth_path.string()));
    has_truth = true;
  }
  std::vector<quillora_e2e::ZoneBox> zones;
  if (!auto_zones && pages.size() == 1) page_zones(image_path, &zones);
  return read_pages(data, image_path, std::move(pages), truth, has_truth, auto_zones, zones);
}

}  // namespace

int main(int argc, char **argv) {
  std::string data = QUILLORA_DATA_DIR, make, folder;
  bool auto_zones = false, tesseract = true, show = false, diagnosis = false, sample = false, scans = false;
  bool errors = false;
  std::string one_image, make_office, office, make_micr, micr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) data = argv[++i];
    else if (a == "--make" && i + 1 < argc) make = argv[++i];
    else if (a == "--scans") scans = true;
    else if (a == "--auto-zones") auto_zones = true;
    else if (a == "--no-tesseract") tesseract = false;
    else if (a == "--show") show = true;
    else if (a == "--errors") errors = true;
    else if (a == "--diagnose") diagnosis = true;
    else if (a == "--trace") diagnosis = g_trace = true;
    else if (a == "--chars") g_chars = true;
    else if (a == "--read" && i + 1 < argc) one_image = argv[++i];
    else if (a == "--sample") sample = true;
    else if (a == "--language" && i + 1 < argc) g_language = std::atoi(argv[++i]);
    else if (a == "--make-micr" && i + 1 < argc) make_micr = argv[++i];
    else if (a == "--micr" && i + 1 < argc) micr = argv[++i];
    else if (a == "--make-office" && i + 1 < argc) make_office = argv[++i];
    else if (a == "--office" && i + 1 < argc) office = argv[++i];
    else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
    else return usage(), 2;
  }
  if (!make_office.empty() || !office.empty()) return office_main(make_office, office, data, tesseract, show);
  if (!make_micr.empty() || !micr.empty()) {
    const quillora_bench::MicrHooks hooks{write_tiff, read_image};
    if (!make_micr.empty()) return quillora_bench::micr_make(make_micr, QUILLORA_MICR_FONTS, hooks);
    DataFolder folder(data);
    return quillora_bench::micr_bench(micr, folder.path(), show, hooks);
  }
  if (sample || !one_image.empty()) {
    if (!folder.empty() || (sample && !one_image.empty())) return usage(), 2;
    return read_one(data, one_image, sample, auto_zones);
  }
  if (scans && !folder.empty()) return usage(), 2;

  if (folder.empty()) {
    if (make.empty()) {
      make = make_temp_folder("quillora-accuracy");
      if (make.empty()) return std::perror("mkdtemp"), 1;
    }
    if (!(scans ? make_scan_pages(make) : make_pages(make)))
      return std::fprintf(stderr, "could not draw the pages into %s\n", make.c_str()), 1;
    folder = make;
    std::printf("pages drawn into %s\n", folder.c_str());
  }

  std::vector<std::string> images;
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".tif" && ext != ".tiff" && ext != ".pbm") continue;
    fs::path truth = entry.path();
    truth.replace_extension(".txt");
    if (fs::exists(truth)) images.push_back(entry.path().string());
  }
  std::sort(images.begin(), images.end());
  if (images.empty()) return std::fprintf(stderr, "no page with a .txt truth in %s\n", folder.c_str()), 1;

  quillora_e2e::EngineReader engine;
  std::string why;
  const auto t0 = std::chrono::steady_clock::now();
  DataFolder data_folder(data);
  if (!engine.open(data_folder.path(), g_language, &why)) return std::fprintf(stderr, "engine: %s\n", why.c_str()), 1;
  const double init_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // The groups in the order of their first page; Tesseract reads each group in a run of its own,
  // so that each has its own seconds per page.
  std::vector<std::string> groups;
  for (const std::string &image : images) {
    const std::string g = page_group(fs::path(image).stem().string());
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  std::vector<std::string> tess_texts(images.size());
  std::vector<double> tess_page_seconds(images.size(), 0);
  std::map<std::string, double> tess_group_seconds;
  const std::string tess_program = tesseract ? find_program("tesseract") : std::string();
  bool tess_ok = false;
  // Tesseract's own start (loading its model) is timed on a blank page and taken off its runs, as
  // the engine's start is timed apart from its pages.
  double tess_start = 0;
  if (!tess_program.empty()) {
    tess_ok = true;
    const std::string blank = folder + "/tesseract-blank.tif";
    std::vector<std::string> texts;
    if (!write_tiff(blank, BilevelImage(64, 64, 300)) || !run_tesseract(tess_program, {blank}, folder, 300, &texts, &tess_start))
      tess_ok = false;
    std::remove(blank.c_str());
  }
  const std::string tess_work = tess_ok ? make_temp_folder("quillora-tess") : std::string();
  if (tess_ok) {
    for (const std::string &group : groups) {
      // A page with zones is handed over as its zones, each an image (when zones are given).
      std::vector<std::string> list;
      std::vector<size_t> at;
      for (size_t i = 0; i < images.size(); ++i) {
        if (page_group(fs::path(images[i]).stem().string()) != group) continue;
        for (const std::string &input : auto_zones ? std::vector<std::string>{images[i]} : tesseract_inputs(images[i], tess_work))
          list.push_back(input), at.push_back(i);
      }
      std::vector<std::string> texts;
      double seconds = 0;
      if (!run_tesseract(tess_program, list, folder, 300, &texts, &seconds)) {
        tess_ok = false;
        break;
      }
      seconds = std::max(0.0, seconds - tess_start);
      std::map<size_t, int> pages_of;
      for (size_t k = 0; k < list.size(); ++k) {
        tess_texts[at[k]] += texts[k] + "\n";
        pages_of[at[k]] = 1;
      }
      for (const auto &[i, one] : pages_of) tess_page_seconds[i] = seconds / pages_of.size();
      tess_group_seconds[group] = seconds;
    }
  }
  if (!tess_work.empty()) {
    std::error_code ec;
    fs::remove_all(tess_work, ec);
  }
  if (!tess_program.empty() && !tess_ok) std::fprintf(stderr, "tesseract failed; its column is left out\n");

  std::printf("\n%-34s %7s %7s %7s %8s", "page", "chars", "char%", "word%", "s/page");
  if (tess_ok) std::printf(" | %7s %7s %8s", "tess c%", "tess w%", "s/page");
  std::printf("\n");
  struct GroupTotal {
    TextScore engine, tess;
    double seconds = 0;
    int pages = 0;
  };
  std::map<std::string, GroupTotal> totals;
  GroupTotal all;
  for (size_t i = 0; i < images.size(); ++i) {
    BilevelImage image;
    const std::string name = fs::path(images[i]).stem().string();
    fs::path truth_path = images[i];
    truth_path.replace_extension(".txt");
    const std::u32string truth = quillora_e2e::utf32_from_utf8(read_file(truth_path.string()));
    std::string why;
    if (!read_image(images[i], &image, &why)) {
      std::printf("%-34s unreadable image: %s\n", name.c_str(), why.c_str());
      continue;
    }
    std::vector<quillora_e2e::ZoneBox> zones;
    const bool zoned = !auto_zones && page_zones(images[i], &zones);
    const quillora_e2e::PageResult r = zoned ? engine.read(image, zones) : engine.read(image, auto_zones);
    const TextScore s = quillora_e2e::score_text(truth, r.text);
    GroupTotal &g = totals[page_group(name)];
    for (GroupTotal *t : {&g, &all}) t->engine.add(s), t->seconds += r.seconds, ++t->pages;
    std::printf("%-34s %7zu %6.2f%% %6.2f%% %8.3f", name.c_str(), s.chars, 100 * s.char_accuracy(),
                100 * s.word_accuracy(), r.seconds);
    if (r.status != 0) std::printf(" (do_ocr %d)", r.status);
    if (tess_ok) {
      const TextScore t = quillora_e2e::score_text(truth, quillora_e2e::utf32_from_utf8(tess_texts[i]));
      g.tess.add(t);
      all.tess.add(t);
      std::printf(" | %6.2f%% %6.2f%% %8.3f", 100 * t.char_accuracy(), 100 * t.word_accuracy(), tess_page_seconds[i]);
    }
    std::printf("\n");
    if (show) {
      std::printf("--- truth\n%s\n--- engine\n%s\n---\n",
                  quillora_e2e::utf8_from_utf32(quillora_e2e::normalise_text(truth)).c_str(),
                  quillora_e2e::utf8_from_utf32(quillora_e2e::normalise_text(r.text)).c_str());
    }
    if (errors) print_word_errors(name, truth, r.text);
  }
  double tess_seconds = 0;
  for (const auto &[group, seconds] : tess_group_seconds) tess_seconds += seconds;
  auto total_row = [&](const std::string &what, const GroupTotal &t, double tess) {
    if (t.pages == 0) return;
    std::printf("%-34s %7zu %6.2f%% %6.2f%% %8.3f", what.c_str(), t.engine.chars, 100 * t.engine.char_accuracy(),
                100 * t.engine.word_accuracy(), t.seconds / t.pages);
    if (tess_ok)
      std::printf(" | %6.2f%% %6.2f%% %8.3f", 100 * t.tess.char_accuracy(), 100 * t.tess.word_accuracy(), tess / t.pages);
    std::printf("\n");
  };
  if (groups.size() > 1)
    for (const std::string &group : groups) total_row(group + " pages", totals[group], tess_group_seconds[group]);
  total_row("all pages", all, tess_seconds);
  if (errors) print_error_kinds();
  std::printf("engine start and language selection: %.3f s (once per run)\n", init_seconds);
  if (tess_ok) std::printf("Tesseract start: %.3f s (once per run; timed on a blank page, taken off its pages)\n", tess_start);
  if (tess_ok && all.seconds > 0) {
    const GroupTotal &clean = totals["clean"];
    if (clean.pages > 0 && clean.seconds > 0)
      std::printf("speed: the engine reads a clean page %.1f times as fast as Tesseract (one thread each)\n",
                  tess_group_seconds["clean"] / clean.seconds);
    std::printf("speed: the engine reads a page %.1f times as fast as Tesseract over all pages (one thread each)\n",
                tess_seconds / all.seconds);
  } else if (tesseract) {
    std::printf("tesseract not found: install tesseract-ocr to compare\n");
  }
  if (diagnosis) {
    // The damaged pages keep the ink boxes of their clean drawing: one pixel of damage moves a
    // box edge by one pixel at most, which the matching allows.
    for (const bool damaged_group : {false, true}) {
      Diagnosis all;
      for (const BuiltinPage &p : kPages) {
        if (!fs::exists(p.font) || (p.damage != Damage::kNone) != damaged_group) continue;
        std::vector<quillora_test::GlyphInk> ink;
        quillora_e2e::TextPage page = quillora_e2e::render_page(p.font, p.points, 300, kTexts[p.text], 1950, 150, &ink);
        apply_damage(p.damage, page.image);
        const quillora_e2e::PageResult r = engine.read(page.image, auto_zones);
        all.add(diagnose(ink, r, page.image));
      }
      if (all.glyphs > 0) print_diagnosis(all, damaged_group ? "damaged" : "clean");
    }
  }
  if (!engine.reports().empty()) {
    std::printf("engine reports:");
    for (const auto &e : engine.reports()) std::printf(" (%#x, %#x, %d)", e.module, e.severity, e.code);
    std::printf("\n");
  }
  return 0;
}
