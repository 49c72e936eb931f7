// Test support for the skew and despeckle operations (see imageops_test_support.h).
#include "app/foundation/imageops/tests/imageops_test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/render_text.h"

namespace imageops_test {

namespace {

const char *const kText[] = {
    "The quick brown fox jumps over the lazy dog while the river runs past",
    "Pack my box with five dozen liquor jugs and bring them to the station",
    "Sphinx of black quartz, judge my vow; the jury waits in the great hall",
    "How vexingly quick daft zebras jump when the morning light comes in",
    "Bright vixens jump; dozy fowl quack as the farmer counts his wheat",
};

// The parentheses run the command in a subshell, so the redirection silences every part of it. The
// answer is its exit status, or -1 when it did not exit normally.
int run_quietly(const std::string &command) {
  const int status = std::system(("( " + command + " ) >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Draws into a 300 dpi image and copies that pixel by pixel into the Bitmap. When the renderer is
// not ok the page comes back blank, so a caller that needs ink must check for it.
Bitmap text_page(int width, int height, int lines, double points) {
  Bitmap page(width, height);
  quillora_test::BilevelImage image(width, height, 300);
  quillora_test::TextRenderer renderer(quillora_test::font_file(), quillora_test::pixel_size_for(points, 300));
  if (!renderer.ok()) return page;
  const int step = renderer.line_height() * 3 / 2;
  int baseline = 100 + renderer.ascender();
  // Stops early at the bottom margin, so a low page can hold fewer than `lines` lines; the five
  // sentences repeat from the sixth line on.
  for (int i = 0; i < lines && baseline + renderer.descender() < height - 100; ++i) {
    renderer.draw(image, 100, baseline, kText[i % 5]);
    baseline += step;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) page.set(x, y, image.pixel(x, y));
  }
  return page;
}

GreyPage grey_from_bitmap(const Bitmap &b) {
  GreyPage g;
  g.width = b.width;
  g.height = b.height;
  g.pixels.assign(static_cast<size_t>(b.width) * b.height, 255);
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      if (b.get(x, y)) g.row(y)[x] = 0;
    }
  }
  return g;
}

// The comparison is strict: at level 128 a grey of 127 turns black and 128 stays white.
Bitmap bitmap_from_grey(const GreyPage &g, int level) {
  Bitmap b(g.width, g.height);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) b.set(x, y, g.row(y)[x] < level);
  }
  return b;
}

bool write_pgm(const std::string &path, const GreyPage &g) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n" << g.width << " " << g.height << "\n255\n";
  f.write(reinterpret_cast<const char *>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
  return static_cast<bool>(f);
}

// On false, `out` may already hold a changed width and height.
bool read_pgm(const std::string &path, GreyPage *out) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> out->width >> out->height >> maxval;
  if (!f || magic != "P5" || maxval != 255 || out->width <= 0 || out->height <= 0) return false;
  // Exactly one whitespace byte separates the maximum value from the pixels; left unread, it would
  // shift every pixel by one.
  f.get();
  out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
  f.read(reinterpret_cast<char *>(out->pixels.data()), static_cast<std::streamsize>(out->pixels.size()));
  // A file with too few pixel bytes fails the read and answers false.
  return static_cast<bool>(f);
}

std::string convert_program() {
  if (run_quietly("test -x /usr/bin/convert") == 0) return "/usr/bin/convert";
  return "";
}

bool rotate_with_imagemagick(const std::string &dir, const GreyPage &in, double degrees, bool threshold,
                             GreyPage *out) {
  const std::string program = convert_program();
  if (program.empty()) return false;
  const std::string from = dir + "/page.pgm", to = dir + "/turned.pgm";
  if (!write_pgm(from, in)) return false;
  std::ostringstream command;
  // The white background keeps the corners uncovered by the turn from counting as ink, and depth 8
  // gives the maximum value of 255 that read_pgm insists on.
  command << program << " '" << from << "' -background white -rotate " << degrees
          << (threshold ? " -threshold 50%" : "") << " -depth 8 'pgm:" << to << "'";
  if (run_quietly(command.str()) != 0) return false;
  return read_pgm(to, out);
}

// Row counts 0, 3, 5, 0, 2 with min_black 1 give the bands (1, 2) and (4, 1).
std::vector<Band> text_bands(const Bitmap &b, int min_black) {
  std::vector<Band> bands;
  bool inside = false;
  for (int y = 0; y < b.height; ++y) {
    int black = 0;
    // Counting stops once min_black is reached, as only the comparison matters.
    for (int x = 0; x < b.width && black < min_black; ++x) black += b.get(x, y) ? 1 : 0;
    if (black >= min_black) {
      if (!inside) bands.push_back(Band{y, 0});
      ++bands.back().height;
      inside = true;
    } else {
      inside = false;
    }
  }
  return bands;
}

// Codes are parsed as hexadecimal after the 8-character prefix: "1aa0:c0:91" gives 145. Boxes
// without the prefix are skipped but cleared too, so a second call answers an empty list.
std::vector<int> take_skew_reports() {
  std::vector<int> codes;
  for (const ShownBox &box : FoundationTest::boxes) {
    const size_t at = box.text.find("1aa0:c0:");
    if (at != std::string::npos) codes.push_back(static_cast<int>(std::stoul(box.text.substr(at + 8), nullptr, 16)));
  }
  FoundationTest::boxes.clear();
  return codes;
}

}  // namespace imageops_test
