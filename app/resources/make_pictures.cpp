/*
 * make_pictures.cpp: draws the program's pictures at build time.
 *
 *   make_pictures <pictures.list> <output folder>
 *
 * Each line of the list "<type>|<name>|<width>|<height>|<bits>|<drawing>" becomes the file
 * "<type>-<name>.dib" in the output folder: a packed device-independent bitmap (40-byte header,
 * colour table for 4 and 8 bits, rows bottom-up padded to four bytes), and a line "<name>|<file>"
 * in "<type>.list". Pictures are drawn in 24-bit colour and then mapped to the nearest colour of
 * the 16-colour or 256-colour table.
 *
 *   Canvas            a 32-bit drawing surface with a few filled shapes
 *   draw_button, draw_tool, draw_turn, draw_arrow, draw_page, draw_panel, draw_splash,
 *   draw_background, draw_cursor
 *   write_packed_bitmap
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a text list into bitmap files, one line at a time. A line is split and checked, a canvas
// is filled with a ground colour, and the first word of the drawing field picks the routine that
// paints on it. Those routines work in full colour and know nothing of the wanted depth, which
// matters only when the canvas is packed into bytes. The list texts gather in memory and are
// written after the last picture, so a bad line ends the run before any of them appears.
struct Rgba {
  uint8_t r, g, b, a;
};

// Takes 0xRRGGBB; the casts keep the low byte of each shift, so bits above the 24th are dropped.
Rgba rgb(uint32_t v, uint8_t a = 255) {
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), a};
}

// Pixels lie row by row from the top. Boxes are half-open: x1 and y1 are the first column and row
// outside. Lines include both end points, so a line along a box's last column uses x1 - 1.
struct Canvas {
  int w, h;
  std::vector<Rgba> px;
  Canvas(int w_, int h_, Rgba fill) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
  // The one place that writes a pixel after construction. It drops points outside the canvas, so
  // the shapes may run over the edge without checks of their own.
  void set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  void rect(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, c);
  }
  // Outlines the same box that rect fills: the last column drawn is x1 - 1 and the last row y1 -
  // 1.
  void frame(int x0, int y0, int x1, int y1, Rgba c) {
    for (int x = x0; x < x1; ++x) set(x, y0, c), set(x, y1 - 1, c);
    for (int y = y0; y < y1; ++y) set(x0, y, c), set(x1 - 1, y, c);
  }
  // The centre pixel counts, so a disc of radius r is 2r + 1 pixels wide.
  void disc(int cx, int cy, int r, Rgba c) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r) set(cx + x, cy + y, c);
  }
  void line(int x0, int y0, int x1, int y1, Rgba c) {
    // One step for each pixel of the longer extent leaves no gaps. From (0,0) to (4,2) n is 4 and
    // y runs 0, 0, 1, 1, 2. When both ends coincide n is 0, and the tests below avoid dividing by
    // it and set a single point.
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) {
      set(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
    }
  }
  // A triangle pointing left (dir -1) or right (dir 1) inside the box.
  void triangle(int x0, int y0, int x1, int y1, int dir, Rgba c) {
    int hh = y1 - y0;
    for (int y = y0; y < y1; ++y) {
      // d is the doubled distance from the middle row, which keeps the sum in whole numbers. In a
      // box 10 wide and 4 high the rows get d = 4, 2, 0, 2 and spans 0, 5, 10, 5.
      int d = std::abs(2 * (y - y0) - hh);
      int span = (x1 - x0) * (hh - d) / std::max(hh, 1);
      // The flat side stays on the box edge opposite to the tip: on the left for a tip to the
      // right, and the reverse.
      if (dir > 0) {
        for (int x = x0; x < x0 + span; ++x) set(x, y, c);
      } else {
        for (int x = x1 - span; x < x1; ++x) set(x, y, c);
      }
    }
  }
};

// Present exactly in both the 4-bit and the 8-bit table, so the ground colour survives the mapping
// unchanged.
const Rgba kFace = rgb(0xC0C0C0);
const Rgba kBlack = rgb(0x000000);
const Rgba kWhite = rgb(0xFFFFFF);
const Rgba kGrey = rgb(0x808080);

// The tool-bar button: face, the shape in the upper half (the label goes in the lower half).
void draw_button(Canvas &c, Rgba ink, const std::string &shape) {
  // Shapes are placed from the centre column and between these two rows, so a wider picture moves
  // them without scaling. A shape name that matches no branch leaves the bare face.
  const int cx = c.w / 2, top = 2, bottom = c.h / 2 + 1;
  if (shape == "wand") {
    c.line(cx - 12, bottom - 1, cx + 8, top + 3, ink);
    // The same stroke one pixel to the right makes the line two pixels thick.
    c.line(cx - 11, bottom - 1, cx + 9, top + 3, ink);
    c.disc(cx + 9, top + 3, 2, rgb(0xFFFF00));
  } else if (shape == "scanner") {
    c.rect(cx - 16, top + 8, cx + 16, bottom - 1, ink);
    c.rect(cx - 14, top + 5, cx + 14, top + 8, kGrey);
  } else if (shape == "folder") {
    c.rect(cx - 14, top + 3, cx - 4, top + 6, ink);
    c.rect(cx - 14, top + 6, cx + 14, bottom - 1, ink);
  } else if (shape == "sheet") {
    c.rect(cx - 8, top, cx + 8, bottom, kWhite);
    c.frame(cx - 8, top, cx + 8, bottom, ink);
    // Starts below the top edge and stops short of the bottom one, so the text lines stay clear of
    // the frame.
    for (int y = top + 4; y < bottom - 2; y += 3) c.line(cx - 5, y, cx + 5, y, ink);
  } else if (shape == "steps") {
    // Each block is 8 wide and 5 high and starts 11 to the right of and 5 below the one before,
    // giving stairs that go down to the right.
    for (int i = 0; i < 3; ++i) c.rect(cx - 15 + 11 * i, top + 2 + 5 * i, cx - 7 + 11 * i, top + 7 + 5 * i, ink);
  } else if (shape == "letters") {
    c.line(cx - 14, bottom - 1, cx - 8, top + 2, ink);
    c.line(cx - 8, top + 2, cx - 2, bottom - 1, ink);
    c.line(cx - 11, top + 11, cx - 5, top + 11, ink);
    c.frame(cx + 2, top + 2, cx + 12, bottom - 1, ink);
  } else if (shape == "globe") {
    c.disc(cx, top + 8, 8, ink);
    c.line(cx - 8, top + 8, cx + 8, top + 8, kWhite);
    c.line(cx, top, cx, top + 16, kWhite);
  } else if (shape == "blocks") {
    c.rect(cx - 14, top + 1, cx - 1, top + 8, ink);
    c.rect(cx + 1, top + 1, cx + 14, top + 8, ink);
    c.rect(cx - 14, top + 10, cx + 14, bottom - 1, ink);
  } else if (shape == "bulb") {
    c.disc(cx, top + 7, 6, ink);
    c.rect(cx - 3, top + 13, cx + 3, bottom, kGrey);
  } else if (shape == "lines") {
    // With top at 2 the rows are 4, 8, 12 and so on; those divisible by 8 end at cx + 6 instead of
    // cx + 14, so long and short lines alternate.
    for (int y = top + 2; y < bottom; y += 4) c.line(cx - 14, y, cx + (y % 8 == 0 ? 6 : 14), y, ink);
  } else if (shape == "knobs") {
    c.rect(cx - 16, top + 2, cx + 16, bottom - 1, kGrey);
    c.disc(cx - 8, top + 9, 4, ink);
    c.disc(cx + 8, top + 9, 4, ink);
  }
}

// A quarter-circle arrow around (cx, cy) of radius r from angle a0 to a1 (degrees, screen
// y downwards), with a head at a1.
void draw_turn(Canvas &c, int cx, int cy, int r, int a0, int a1, Rgba ink) {
  // Because y grows downwards, rising angles turn clockwise on the screen. From 0 to -90 the arc
  // goes from the right over to the top; from 180 to 270 it goes from the left to the top.
  const int step = a1 > a0 ? 1 : -1;
  for (int a = a0; a != a1; a += step) {
    const double t = a * 3.14159265 / 180;
    // Two radii, r and r + 1, give a stroke two pixels thick. One-degree steps are far below a
    // pixel at the radius of 7 used here, so the arc has no gaps.
    for (int k = 0; k < 2; ++k) {
      c.set(cx + static_cast<int>(std::lround((r + k) * std::cos(t))),
            cy + static_cast<int>(std::lround((r + k) * std::sin(t))), ink);
    }
  }
  const double t = a1 * 3.14159265 / 180;
  const int hx = cx + static_cast<int>(std::lround(r * std::cos(t)));
  const int hy = cy + static_cast<int>(std::lround(r * std::sin(t)));
  // The head points along the direction of travel.
  const double d = t + step * 3.14159265 / 2;
  // k runs across the stroke and j along the direction of travel. The middle row has four points
  // and the outermost rows one each, which makes the tip.
  for (int k = -3; k <= 3; ++k) {
    for (int j = 0; j <= 3 - std::abs(k); ++j) {
      c.set(hx + static_cast<int>(std::lround(k * std::cos(t) + j * std::cos(d))),
            hy + static_cast<int>(std::lround(k * std::sin(t) + j * std::sin(d))), ink);
    }
  }
}

// The tool-palette button: the shape on the face, centred in the picture.
void draw_tool(Canvas &c, Rgba ink, const std::string &shape) {
  const int w = c.w, h = c.h, cx = w / 2, cy = h / 2;
  if (shape == "pointer") {
    // The row widens by two pixels for every three rows: the last, y = 13, reaches from 7 to 15.
    // The two lines after it add the tail.
    for (int y = 0; y < 14; ++y) c.line(7, 4 + y, 7 + y * 2 / 3, 4 + y, ink);
    c.line(10, 14, 14, 20, ink);
    c.line(11, 14, 15, 20, ink);
  } else if (shape == "text" || shape == "graphic" || shape == "table") {
    c.rect(4, 4, w - 4, h - 4, kWhite);
    c.frame(4, 4, w - 4, h - 4, ink);
    if (shape == "text") {
      // Steps of 3 alternate between even and odd rows, so every other line ends three pixels
      // earlier, like a ragged margin.
      for (int y = 8; y < h - 6; y += 3) c.line(7, y, w - 8 - (y % 2) * 3, y, ink);
    } else if (shape == "graphic") {
      c.triangle(6, 10, w - 6, h - 5, 1, ink);
      c.disc(w - 9, 9, 2, rgb(0xFFFF00));
    } else {
      // Grid lines end at h - 5 and w - 5, the last row and column inside the half-open frame,
      // since a line includes its end point.
      for (int x = 4; x < w - 4; x += 5) c.line(x, 4, x, h - 5, ink);
      for (int y = 4; y < h - 4; y += 4) c.line(4, y, w - 5, y, ink);
    }
  } else if (shape == "blocks") {
    c.rect(4, 4, cx - 1, cy - 1, ink);
    c.rect(cx + 1, 4, w - 4, cy - 1, ink);
    c.rect(4, cy + 1, w - 4, h - 4, ink);
  } else if (shape == "skew") {
    // The dark lines rise by three pixels from left to right while the grey ones below stay level,
    // so the slant shows against them.
    for (int i = 0; i < 4; ++i) c.line(4, 7 + 4 * i, w - 5, 4 + 4 * i, ink);
    for (int i = 0; i < 4; ++i) c.line(4, 8 + 4 * i, w - 5, 8 + 4 * i, kGrey);
  } else if (shape == "fit") {
    c.frame(2, 2, w - 2, h - 2, ink);
    c.rect(cx - 5, 5, cx + 5, h - 5, kWhite);
    c.frame(cx - 5, 5, cx + 5, h - 5, ink);
  } else if (shape == "width") {
    c.rect(6, 4, w - 6, h - 4, kWhite);
    c.frame(6, 4, w - 6, h - 4, ink);
    c.line(2, cy, w - 3, cy, ink);
    c.triangle(1, cy - 3, 5, cy + 4, -1, ink);
    c.triangle(w - 5, cy - 3, w - 1, cy + 4, 1, ink);
  } else if (shape == "actual") {
    // The white disc inside the larger one leaves a ring two pixels wide; the handle and the
    // upright stroke are drawn over it afterwards.
    c.disc(cx - 2, cy - 2, 7, ink);
    c.disc(cx - 2, cy - 2, 5, kWhite);
    c.line(cx + 3, cy + 3, w - 4, h - 4, ink);
    c.line(cx + 4, cy + 3, w - 3, h - 4, ink);
    c.line(cx - 2, cy - 5, cx - 2, cy + 1, ink);
  } else if (shape == "left") {
    draw_turn(c, cx, cy, 7, 0, -90, ink);
  } else if (shape == "right") {
    draw_turn(c, cx, cy, 7, 180, 270, ink);
  } else if (shape == "half") {
    // Runs from the right through the bottom to the left, since positive angles lie below the
    // centre.
    draw_turn(c, cx, cy, 7, 0, 180, ink);
  }
}

// A dialog's picture: a tinted panel with a page of text lines, and as many marks below the
// page as its number (the wizard's step, the layout mode).
void draw_panel(Canvas &c, Rgba tint, int number) {
  c.rect(0, 0, c.w, c.h, tint);
  c.frame(0, 0, c.w, c.h, kBlack);
  const int margin = c.w / 6;
  // The bottom margin is twice the others, which leaves a strip below the page for the marks. At
  // 120 by 120 the margin is 20, the page ends at row 80 and the marks are centred on row 100.
  const int x0 = margin, y0 = margin, x1 = c.w - margin, y1 = c.h - 2 * margin;
  c.rect(x0, y0, x1, y1, kWhite);
  c.frame(x0, y0, x1, y1, kBlack);
  const int lines = 4 + number;
  for (int i = 0; i < lines; ++i) {
    // Dividing by two more than the number of lines keeps the last line off the lower edge. For a
    // page 60 high and number 2 there are six lines, the first 7 and the last 45 pixels below the
    // top.
    const int y = y0 + (i + 1) * (y1 - y0) / (lines + 2);
    c.line(x0 + 4, y, x1 - 4 - (i % 3) * 6, y, kBlack);
  }
  for (int i = 0; i < number; ++i) c.disc(x0 + 6 + 10 * i, c.h - margin, 3, kBlack);
}

void draw_splash(Canvas &c) {
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      // x + y stays below w + h, so t runs from 255 down to no less than 216 and the subtractions
      // below cannot leave the range of a byte. Red loses most and blue nothing, which tints the
      // ground blue.
      int t = 255 - (x + y) * 40 / (c.w + c.h);
      c.set(x, y, Rgba{static_cast<uint8_t>(t - 10), static_cast<uint8_t>(t - 4),
                       static_cast<uint8_t>(t), 255});
    }
  }
  // An emblem in the upper right: a page with lines and a lens; the text goes on the left.
  const int px = c.w - 120, py = 16;
  c.rect(px, py, px + 70, py + 90, kWhite);
  c.frame(px, py, px + 70, py + 90, rgb(0x203060));
  for (int y = py + 12; y < py + 80; y += 8) c.line(px + 10, y, px + 60, y, rgb(0x203060));
  // Three circles of radius 18, 19 and 20 form the lens rim, drawn over the page's lower right
  // corner.
  for (int a = 0; a < 360; ++a) {
    double r = a * 3.14159265 / 180;
    for (int k = 0; k < 3; ++k) {
      c.set(px + 62 + static_cast<int>((18 + k) * std::cos(r)),
            py + 70 + static_cast<int>((18 + k) * std::sin(r)), rgb(0x1040A0));
    }
  }
  // Starts 14 pixels right of and below the lens centre, about 19.8 away, so the handle joins the
  // rim at its outer edge.
  c.line(px + 76, py + 84, px + 96, py + 104, rgb(0x1040A0));
  c.line(px + 77, py + 84, px + 97, py + 104, rgb(0x1040A0));
}

void draw_background(Canvas &c) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) c.set(x, y, ((x / 16 + y / 16) % 2) ? rgb(0xE8E8E8) : rgb(0xF4F4F4));
  c.rect(c.w / 2 - 50, c.h / 2 - 65, c.w / 2 + 50, c.h / 2 + 65, kWhite);
  c.frame(c.w / 2 - 50, c.h / 2 - 65, c.w / 2 + 50, c.h / 2 + 65, kGrey);
}

void draw_cursor(Canvas &c, const std::string &shape) {
  const Rgba ink = kBlack, halo = kWhite;
  if (shape == "cross") {
    // White lines at 14 and 16 flank the black one at 15 so the cross stays visible on dark
    // ground. Both directions of white come before any black, or the second would cut through the
    // first black line at the crossing.
    for (int d = -1; d <= 1; d += 2) {
      c.line(0, 15 + d, 31, 15 + d, halo);
      c.line(15 + d, 0, 15 + d, 31, halo);
    }
    c.line(0, 15, 31, 15, ink);
    c.line(15, 0, 15, 31, ink);
  } else if (shape == "poly") {
    c.line(0, 15, 31, 15, ink);
    c.line(15, 0, 15, 31, ink);
    c.frame(18, 18, 30, 30, ink);
    c.line(18, 24, 24, 18, ink);
  } else {  // hand: a pointing finger, hot spot at its tip (8, 1)
    c.rect(6, 0, 11, 16, halo);
    c.rect(7, 1, 10, 16, ink);
    c.rect(4, 13, 22, 28, halo);
    c.rect(5, 14, 21, 27, ink);
  }
}

// The 16 colours of the 4-bit table and the 256 of the 8-bit table (a 6x6x6 cube and greys).
std::vector<Rgba> palette_for(int bits) {
  // Stays empty for 24 and 32 bits, and the file then has no colour table.
  std::vector<Rgba> p;
  if (bits == 4) {
    const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (uint32_t v : vga) p.push_back(rgb(v));
  } else if (bits == 8) {
    // Levels 0, 51 up to 255 give 216 colours; the index is 36r + 6g + b, with white at 215.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          p.push_back(Rgba{static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                           static_cast<uint8_t>(b * 51), 255});
    // Adds 40 greys to the 216 cube colours, from 0 at i = 0 to 255 at i = 39.
    for (int i = 0; p.size() < 256; ++i) {
      uint8_t v = static_cast<uint8_t>(i * 255 / 39);
      p.push_back(Rgba{v, v, v, 255});
    }
    p.push_back(rgb(0xC0C0C0));  // replaces the last grey: the button face exactly
    // Takes out the grey just before the new entry, bringing the table back to 256. That grey is
    // 255, which the cube already holds as white, so no colour is lost.
    p.erase(p.end() - 2);
  }
  return p;
}

int nearest(const std::vector<Rgba> &p, Rgba c) {
  // Compares squared distances in red, green and blue and ignores alpha. The first of equal
  // entries wins, so black maps to 0 and not to the second black among the greys. 0x800000 in the
  // 8-bit table goes to level 153, 25 away, and not to 102, 26 away: index 108.
  int best = 0;
  long best_d = -1;
  for (size_t i = 0; i < p.size(); ++i) {
    long dr = p[i].r - c.r, dg = p[i].g - c.g, db = p[i].b - c.b;
    long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) best_d = d, best = static_cast<int>(i);
  }
  return best;
}

// Lowest byte first, as the bitmap format wants: 40 becomes 28 00 00 00 in hexadecimal.
void put32(std::vector<uint8_t> &o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t> &o, uint16_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> write_packed_bitmap(const Canvas &c, int bits) {
  std::vector<Rgba> pal = palette_for(bits);
  // Rounds the row up to whole 32-bit units. Three pixels at 24 bits are 72 bits, which gives 12
  // bytes: 9 of colour and 3 of padding.
  const uint32_t stride = ((static_cast<uint32_t>(c.w) * bits + 31) / 32) * 4;
  std::vector<uint8_t> o;
  put32(o, 40);
  put32(o, static_cast<uint32_t>(c.w));
  // A positive height declares the rows bottom-up, so it must agree with the order of the row loop
  // below.
  put32(o, static_cast<uint32_t>(c.h));
  put16(o, 1);
  put16(o, static_cast<uint16_t>(bits));
  put32(o, 0);  // no compression
  put32(o, stride * static_cast<uint32_t>(c.h));
  put32(o, 3780);  // 96 dpi in pixels per metre
  put32(o, 3780);
  put32(o, static_cast<uint32_t>(pal.size()));
  put32(o, 0);
  // Table entries are stored blue first, with a fourth byte that is reserved and zero.
  for (const Rgba &e : pal) {
    o.push_back(e.b);
    o.push_back(e.g);
    o.push_back(e.r);
    o.push_back(0);
  }
  for (int y = c.h - 1; y >= 0; --y) {
    // Zeroed for each row: the padding needs it, and the 4-bit case merges its halves with an or.
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < c.w; ++x) {
      const Rgba &p = c.px[static_cast<size_t>(y) * c.w + x];
      switch (bits) {
        // The left pixel of a pair takes the high half of the byte. Indices 7, 0, 15 become 70 F0
        // in hexadecimal, followed by two bytes of padding.
        case 4: row[x / 2] |= static_cast<uint8_t>(nearest(pal, p) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(nearest(pal, p)); break;
        case 24: row[3 * x] = p.b, row[3 * x + 1] = p.g, row[3 * x + 2] = p.r; break;
        // The one depth that keeps alpha, and with it the transparent ground of a cursor.
        case 32: row[4 * x] = p.b, row[4 * x + 1] = p.g, row[4 * x + 2] = p.r, row[4 * x + 3] = p.a; break;
      }
    }
    o.insert(o.end(), row.begin(), row.end());
  }
  return o;
}

std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> out;
  // An empty piece after the last separator is not returned: "a|b|" gives two pieces. A list line
  // with five fields and a closing bar is therefore refused as too short.
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  // A wrong call answers 2; failures during the work answer 1.
  if (argc != 3) {
    fprintf(stderr, "usage: make_pictures <pictures.list> <output folder>\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    fprintf(stderr, "make_pictures: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string out = argv[2];
  std::map<std::string, std::string> lists;
  // These keys are also the types accepted below. Entering them first means each list file is
  // written even when it has no pictures.
  for (const char *type : {"bitmap", "NULL_BCK", "cursor"}) lists[type] = "";
  std::string line;
  int line_number = 0;
  while (std::getline(list, line)) {
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split(line, '|');
    if (f.size() != 6) {
      fprintf(stderr, "make_pictures: line %d: six fields expected\n", line_number);
      return 1;
    }
    const int w = atoi(f[2].c_str()), h = atoi(f[3].c_str()), bits = atoi(f[4].c_str());
    // atoi gives 0 for text that is no number, so such a size is refused here too. The upper limit
    // also keeps the sizes in 32 bits: 4096 by 4096 at 32 bits is 67108864 bytes.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 ||
        (bits != 4 && bits != 8 && bits != 24 && bits != 32) || !lists.count(f[0])) {
      fprintf(stderr, "make_pictures: line %d: bad size, depth or type\n", line_number);
      return 1;
    }
    std::vector<std::string> d = split(f[5], ':');
    // A cursor starts fully transparent, so what its shape does not cover keeps alpha 0; the other
    // drawings start on the button face.
    Canvas c(w, h, d[0] == "cursor" ? Rgba{0, 0, 0, 0} : kFace);
    if (d[0] == "button" && d.size() == 3) {
      draw_button(c, rgb(static_cast<uint32_t>(strtoul(d[1].c_str(), nullptr, 16))), d[2]);
    } else if (d[0] == "arrow" && d.size() == 2) {
      c.triangle(5, 5, w - 5, h - 5, d[1] == "left" ? -1 : 1, rgb(0x000080));
    } else if (d[0] == "tool" && d.size() == 3) {
      draw_tool(c, rgb(static_cast<uint32_t>(strtoul(d[1].c_str(), nullptr, 16))), d[2]);
    } else if (d[0] == "page" && d.size() == 2) {
      c.rect(0, 0, w, h, rgb(static_cast<uint32_t>(strtoul(d[1].c_str(), nullptr, 16))));
    } else if (d[0] == "panel" && d.size() == 3) {
      draw_panel(c, rgb(static_cast<uint32_t>(strtoul(d[1].c_str(), nullptr, 16))), atoi(d[2].c_str()));
    } else if (d[0] == "splash") {
      draw_splash(c);
    } else if (d[0] == "background") {
      draw_background(c);
    } else if (d[0] == "cursor" && d.size() == 2) {
      draw_cursor(c, d[1]);
    } else {
      fprintf(stderr, "make_pictures: line %d: unknown drawing %s\n", line_number, f[5].c_str());
      return 1;
    }
    std::vector<uint8_t> bytes = write_packed_bitmap(c, bits);
    const std::string file = out + "/" + f[0] + "-" + f[1] + ".dib";
    std::ofstream o(file, std::ios::binary);
    o.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!o) {
      fprintf(stderr, "make_pictures: cannot write %s\n", file.c_str());
      return 1;
    }
    lists[f[0]] += f[1] + "|" + file + "\n";
  }
  // Reached once every line has been drawn. Pictures written before a failing line stay in the
  // folder, but the lists are not touched.
  for (const auto &[type, text] : lists) {
    std::ofstream o(out + "/" + type + ".list");
    o << text;
    if (!o) return 1;
  }
  return 0;
}
