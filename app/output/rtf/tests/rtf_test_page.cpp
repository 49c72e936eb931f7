// rtf_test_page.cpp: synthetic pages, reader doubles and output files for the RTF writer tests.
#include "app/output/rtf/tests/rtf_test_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/foundation/resources.h"
#include "platform/fermata/text_file.h"
#include "tests/support/temp_folder.h"

namespace rtftest {

namespace {

// The page that the reader doubles answer from. It is not owned and must outlive every read made
// through it.
const FakePage *g_page = nullptr;
// A negative g_fail_at means no allocation is made to fail. g_allocs counts the successful ones
// since the last reset, g_live those not yet freed.
int g_fail_at = -1, g_allocs = 0, g_live = 0;

// Expects well-formed UTF-8 and keeps 16 bits for each code point. The lead byte gives the length
// and the top bits, each further byte adds six: C3 A9 gives 3 * 64 + 41 = 233, which is é.
std::vector<uint16_t> decode_utf8(const std::string &s) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    uint32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else { cp = c & 0x07; n = 4; }
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    out.push_back(static_cast<uint16_t>(cp));
    i += n;
  }
  return out;
}

}  // namespace

void FakePage::zone(int left, int top, int right, int bottom, bool graphic, int attr) {
  words.push_back(static_cast<uint16_t>(0x9600 | attr));
  if (graphic) words.push_back(0x9B01);
  words.push_back(0xA204);
  // The edges carry the high bit, 100 becoming 0x8064, so they must lie below 0x8000 to be read
  // back.
  for (int v : {left, top, right, bottom}) words.push_back(static_cast<uint16_t>(v | 0x8000));
}

// Each edge must hold exactly three values, since the word count in the low byte is taken as three
// per edge. It has room for 85 edges (255 words).
void FakePage::outline(const std::vector<std::vector<int>> &edges) {
  words.push_back(static_cast<uint16_t>(0xA300 | (3 * edges.size())));
  for (const auto &e : edges)
    for (int v : e) words.push_back(static_cast<uint16_t>(v | 0x8000));
}

// Only moves the pen; the stream gets no word, so a line's position shows solely in the boxes of
// its characters.
void FakePage::begin_line(int x, int y, int height) {
  x_ = x;
  y_ = y;
  height_ = height;
}

void FakePage::character(const std::vector<uint16_t> &codes, int width) {
  FakeChar c;
  c.codes = codes;
  c.box[0] = static_cast<int16_t>(x_);
  c.box[1] = static_cast<int16_t>(y_);
  c.box[2] = static_cast<int16_t>(x_ + width);
  c.box[3] = static_cast<int16_t>(y_ + height_);
  // The word is the index the new character is about to get, so it must be pushed before the
  // character is appended.
  words.push_back(static_cast<uint16_t>(chars.size()));
  chars.push_back(c);
  x_ += width;
}

void FakePage::text(const std::string &utf8, double scale) {
  for (uint16_t code : decode_utf8(utf8)) {
    if (code == ' ') {
      // A blank becomes a gap word and has no character record or box.
      gap(static_cast<int>(12 * scale));
      continue;
    }
    const uint16_t codes[2] = {code, 0};
    character({code}, static_cast<int>(char_width_estimate(codes) * scale));
  }
}

void FakePage::gap(int pixels, int n) {
  // Only n goes into the stream. The width in pixels shows just as the distance between the
  // neighbouring boxes.
  words.push_back(static_cast<uint16_t>(0x9500 | n));
  x_ += pixels;
}

// The word count goes in front twice and does not include these two words themselves; three words
// give 3, 3 and then the three.
std::vector<uint16_t> FakePage::stream() const {
  std::vector<uint16_t> s;
  s.push_back(static_cast<uint16_t>(words.size()));
  s.push_back(static_cast<uint16_t>(words.size()));
  s.insert(s.end(), words.begin(), words.end());
  return s;
}

// Rows of cells at fixed x positions, as a table without rules.
FakePage columns(const std::vector<std::vector<std::string>> &rows, const std::vector<int> &xs,
                 bool right_aligned) {
  FakePage p;
  p.zone(0, 0, 3000, 100 + 60 * static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    p.begin_line(0, static_cast<int>(r) * 60);
    for (size_t c = 0; c < rows[r].size(); ++c) {
      int x = xs[c];
      // For right alignment xs holds right edges, except in column 0. A "7" is 23 + 4 = 27 wide,
      // so at 1400 it starts at 1373.
      if (right_aligned && c > 0) {
        int w = 0;
        for (char ch : rows[r][c]) {
          const uint16_t codes[] = {static_cast<uint16_t>(ch), 0};
          w += char_width_estimate(codes);
        }
        x -= w;
      }
      // Every cell must start to the right of where the one before it ended, or the pen would step
      // back.
      if (c > 0) p.gap(x - p.x());
      p.text(rows[r][c]);
    }
    p.end_line();
  }
  return p;
}

FakePage text_zone(int left, int top, int right, int bottom,
                   const std::vector<std::string> &lines, int step) {
  FakePage p;
  p.zone(left, top, right, bottom);
  for (size_t i = 0; i < lines.size(); ++i) {
    p.begin_line(left, top + static_cast<int>(i) * step);
    p.text(lines[i]);
    p.end_line();
  }
  return p;
}

void serve(const FakePage *page) { g_page = page; }

// Copies at most 15 codes and a closing zero, so the caller's buffer needs room for 16. An index
// outside the page or a character without codes answers -1.
int read_one(int32_t, int index, uint16_t *codes) {
  if (g_page == nullptr || index < 0 || index >= static_cast<int>(g_page->chars.size())) {
    return -1;
  }
  const auto &c = g_page->chars[index].codes;
  size_t n = 0;
  for (; n < c.size() && n < 15; ++n) codes[n] = c[n];
  codes[n] = 0;
  return n == 0 ? -1 : 1;
}

int read_coordinates(int32_t, int index, int16_t *box) {
  if (g_page == nullptr || index < 0 || index >= static_cast<int>(g_page->chars.size())) {
    return -1;
  }
  std::memcpy(box, g_page->chars[index].box, sizeof g_page->chars[index].box);
  return 1;
}

RtfServices services() {
  RtfServices s{};
  s.alloc = FailingHeap::alloc;
  s.free = FailingHeap::free;
  s.read_one = read_one;
  s.read_coordinates = read_coordinates;
  s.user_value = 1;
  return s;
}

const unsigned char *code_table(const char *name) {
  const ProgramResource *r = find_resource("cvt", name);
  return r != nullptr ? r->data : nullptr;
}

RtfFile::RtfFile() {
  dir_ = quillora_test::make_temp_folder("rtf-layout-test");
  path_ = dir_ + "/page.rtf";
}

RtfFile::~RtfFile() {
  if (std::getenv("RTF_TEST_KEEP") != nullptr) return;   // for looking at the files by hand
  quillora_test::remove_temp_folder(dir_);
}

// Answers the writer's own result, or -100 when the file cannot be opened and -200 when the writer
// cannot, so a test can tell them apart.
int RtfFile::write(const FakePage &page, const PageImage &image, const WriteOptions &opts) {
  serve(&page);
  void *file = text_file_open(path_.c_str(), 0);
  if (file == nullptr) return -100;
  // The writer is given the file functions but no handle, so the file has to be bound before it is
  // opened.
  text_file_bind(file);
  LayoutRtfWriter *w = rtf_open(
      text_file_take, text_file_close, text_file_read, text_file_write, text_file_seek,
      text_file_tell, FailingHeap::alloc, FailingHeap::free, read_one, read_coordinates,
      code_table(opts.table), 126, opts.resolution,
      image.rows.empty() ? nullptr : image.rows.data(), image.stride, image.height);
  if (w == nullptr) {
    // Without a writer nobody else will close the file; otherwise closing is left to the writer,
    // which was handed text_file_close.
    text_file_close(file);
    return -200;
  }
  for (auto [option, value] : opts.options) rtf_set_option(w, option, value);
  const std::vector<uint16_t> s = page.stream();
  const int result = rtf_write_page(w, s.data(), 1);
  rtf_close(w);
  return result;
}

std::string RtfFile::bytes() const { return quillora_test::slurp(path_); }

// Drops a CR only in front of LF, so searches do not depend on the line ends; a lone CR stays.
std::string RtfFile::text() const {
  std::string b = bytes(), out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') continue;
    out += b[i];
  }
  return out;
}

// Counts without overlap, "aa" twice in "aaaa". The search moves on by the length of what, which
// must not be empty.
int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) {
    n++;
  }
  return n;
}

// Call it only when nothing is live: blocks still out are forgotten, and freeing them later would
// take the count below zero.
void FailingHeap::reset(int fail_at) {
  g_fail_at = fail_at;
  g_allocs = 0;
  g_live = 0;
}

// With fail_at 3 three calls succeed, then the fourth and all later ones fail, as a failed call
// does not raise the count. Memory comes zeroed, and size 0 still asks for one byte.
void *FailingHeap::alloc(size_t size) {
  if (g_fail_at >= 0 && g_allocs >= g_fail_at) return nullptr;
  g_allocs++;
  void *p = std::calloc(1, size == 0 ? 1 : size);
  if (p != nullptr) g_live++;
  return p;
}

void FailingHeap::free(void *p) {
  if (p == nullptr) return;
  g_live--;
  std::free(p);
}

int FailingHeap::live() { return g_live; }

}  // namespace rtftest
