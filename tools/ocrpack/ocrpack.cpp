/*
 * ocrpack.cpp: writing the container of recognition data.
 *
 *   pack, encode_bitmap, mh_encode_line, flat_tree, encode_program, format_text
 *
 * Notes
 *  1. A run longer than the longest make-up code is written as make-up codes of 2,560 until the
 *     rest fits; the rest is a make-up code for its multiple of 64 (when there is one) and a
 *     terminating code. A line that ends black needs no white run after it.
 *  2. The decoder fills its window from four bytes and refills two at a time, so a coded bitmap is
 *     padded with zero bytes to at least four bytes and to an even length.
 *  3. Groups are found as the engine finds them: per section, the first record of a (height,
 *     width) creates its group. Without trees of its own, a section gets one flat tree per group.
 */
#include "tools/ocrpack/ocrpack.h"

#include <cstring>
#include <map>
#include <utility>

#include "engine/recognition/mh_codes.h"
#include "engine/recognition/text_notation.h"

namespace ocrpack {
namespace {

constexpr int kTableBytes = 1280;

// Appends codes to the caller's vector with the highest bit of each code first. A new writer
// starts on a fresh byte whatever the vector already holds, and unused bits of the last byte stay
// 0.
struct BitWriter {
  std::vector<uint8_t> &out;
  int used = 8;  // bits used in the last byte; 8 = start a new byte
  void put(const MhCode &c) {
    for (int i = c.length - 1; i >= 0; --i) {
      if (used == 8) {
        out.push_back(0);
        used = 0;
      }
      if ((c.bits >> i) & 1) out.back() |= static_cast<uint8_t>(0x80 >> used);
      ++used;
    }
  }
};

// Each run ends with a terminating code, even for a rest of 0. A run of 2,700 is written as
// make-up 2,560, make-up 128 and terminating 12; a run of 2,600 skips the loop and becomes 2,560
// and 40.
void put_run(BitWriter &w, int colour, size_t run) {
  while (run > MH_MAX_MAKEUP + 63) {  // note 1
    w.put(mh_code_for(colour, MH_MAX_MAKEUP));
    run -= MH_MAX_MAKEUP;
  }
  if (run >= 64) w.put(mh_code_for(colour, static_cast<int>(run / 64 * 64)));
  w.put(mh_code_for(colour, static_cast<int>(run % 64)));
}

// Keeps only the low 16 bits, high byte first, so -1 is written as FF FF.
void put16(std::vector<uint8_t> &out, int v) {
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
  put16(out, static_cast<int>(v >> 16));
  put16(out, static_cast<int>(v & 0xFFFF));
}

void put_text(std::vector<uint8_t> &out, const char *text, size_t length) {
  out.insert(out.end(), text, text + length);
}

bool fail(std::string *error, const std::string &why) {
  if (error != nullptr) *error = why;
  return false;
}

// Makes all its checks before the first byte goes out, so a refused shape adds nothing. A record
// is a 22-byte header followed by the coded bitmap.
bool write_record(std::vector<uint8_t> &out, const Shape &s, const std::vector<uint32_t> &rows,
                  const std::vector<uint8_t> &coded_given, std::string *error) {
  if (s.text.size() > 4) return fail(error, "text longer than 4 bytes: " + s.text);
  std::vector<uint8_t> coded = coded_given;
  // Coded bytes given by the caller skip the size and row checks; width and height are then
  // written as they stand.
  if (coded.empty()) {
    if (s.width < 1 || s.width > 32 || s.height < 1 || s.height > 64 || rows.size() != static_cast<size_t>(s.height))
      return fail(error, "shape \"" + s.text + "\" has no rows of its size");
    coded = encode_bitmap(rows.data(), s.width, s.height);
  }
  // The record's length field has 16 bits.
  if (coded.size() > 0xFFFF) return fail(error, "coded bitmap too long");
  // Shorter text is filled up with zero bytes; a text of 4 bytes has no terminator.
  char text[4] = {0, 0, 0, 0};
  std::memcpy(text, s.text.data(), s.text.size());
  put_text(out, text, 4);
  put32(out, 0);
  put16(out, s.width);
  put16(out, s.height);
  put16(out, 0);
  out.push_back(s.class_byte);
  out.insert(out.end(), 5, 0);
  // An override changes only this field; the coded bytes below are still written in full.
  put16(out, s.coded_length >= 0 ? s.coded_length : static_cast<int>(coded.size()));
  out.insert(out.end(), coded.begin(), coded.end());
  return true;
}

// Writes a 32-byte header, 12 bytes for each node, then the program bytes. The overrides alter
// header fields only: the nodes and program present in the tree are written whatever count or
// length is claimed.
void write_tree(std::vector<uint8_t> &out, const Tree &t, int positions) {
  const int n = t.node_count >= 0 ? t.node_count : static_cast<int>(t.nodes.size());
  put16(out, t.positions >= 0 ? t.positions : positions);
  put16(out, 0);
  put16(out, n);
  put16(out, n);
  put32(out, 0);
  put32(out, static_cast<uint32_t>(t.program_length >= 0 ? t.program_length : static_cast<int64_t>(t.program.size())));
  out.insert(out.end(), 16, 0);
  for (const TreeNode &node : t.nodes) {
    put32(out, node.offset);
    put16(out, static_cast<uint16_t>(node.first_child));
    put16(out, static_cast<uint16_t>(node.unused));
    put16(out, static_cast<uint16_t>(node.parent));
    put16(out, static_cast<uint16_t>(node.next));
  }
  out.insert(out.end(), t.program.begin(), t.program.end());
}

}  // namespace

// Colours alternate strictly from white, so a line that begins black first gets a white run of 0:
// the byte F0 gives white 0, black 4, white 4. The colour is compared with the raw pixel bit and
// flipped by XOR, so it must hold 0 or 1. No pixels, no output.
void mh_encode_line(const uint8_t *line, size_t pixels, std::vector<uint8_t> &out) {
  BitWriter w{out};
  int colour = MH_WHITE;
  size_t at = 0;
  while (at < pixels) {
    size_t run = 0;
    while (at + run < pixels && ((line[(at + run) / 8] >> (7 - (at + run) % 8)) & 1) == colour) ++run;
    put_run(w, colour, run);
    at += run;
    colour ^= 1;
  }
}

std::vector<uint8_t> encode_bitmap(const uint32_t *rows, int width, int height) {
  std::vector<uint8_t> coded;
  if (rows == nullptr || width < 1 || width > 32 || height < 1 || height > 64) return coded;
  const int row_bytes = (width + 7) / 8;
  // Width 32 has its own case because shifting a 32-bit value by 32 is undefined. Width 10 gives
  // FFC00000, the ten leftmost pixels.
  const uint32_t keep = width == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> width);
  std::vector<uint8_t> line(static_cast<size_t>(row_bytes) * height);
  uint32_t previous = 0;
  for (int r = 0; r < height; ++r) {
    const uint32_t row = rows[r] & keep;
    // The XOR uses the row above as it was, not its XORed form. A row equal to the one above
    // becomes all white, which lengthens the current white run instead of starting new ones.
    const uint32_t x = r == 0 ? row : row ^ previous;
    previous = row;
    for (int b = 0; b < row_bytes; ++b) line[static_cast<size_t>(r) * row_bytes + b] = static_cast<uint8_t>(x >> (24 - 8 * b));
  }
  // The padding bits of each row are coded too: at width 10 a row counts as 16 pixels.
  mh_encode_line(line.data(), line.size() * 8, coded);
  while (coded.size() < 4 || coded.size() % 2 != 0) coded.push_back(0);  // note 2
  return coded;
}

// For 3 shapes, leaves 0, 1 and 2 have parent 3 and next 1, 2 and -1, and root 3 has first child
// 0. Every node keeps offset 0, where the single end byte lies. No shapes gives a lone root, a
// negative count a tree without nodes.
Tree flat_tree(int shapes) {
  Tree t;
  if (shapes < 0) return t;
  t.program = {255};
  for (int i = 0; i < shapes; ++i) {
    TreeNode leaf;
    leaf.parent = static_cast<int16_t>(shapes);
    leaf.next = static_cast<int16_t>(i + 1 < shapes ? i + 1 : -1);
    t.nodes.push_back(leaf);
  }
  TreeNode root;
  root.first_child = static_cast<int16_t>(shapes > 0 ? 0 : -1);
  t.nodes.push_back(root);
  return t;
}

// Values count from the base, not from the previous position: 300 and 310 become 254, 46, 56, 255.
// Position 254 needs 254 and then 0. An empty list still gives the end byte, so an empty result
// means refusal.
std::vector<uint8_t> encode_program(const std::vector<int> &positions) {
  std::vector<uint8_t> program;
  int base = 0;
  for (int p : positions) {
    if (p < base) return {};  // positions must ascend
    while (p - base > 253) {
      program.push_back(254);
      base += 254;
    }
    program.push_back(static_cast<uint8_t>(p - base));
  }
  program.push_back(255);
  return program;
}

std::string format_text(const uint16_t *codes) {
  // A negative result from notation_format becomes an empty string.
  char text[NOTATION_TEXT_BYTES + 1];
  if (notation_format(codes, text, sizeof text) < 0) return {};
  return text;
}

// Offsets in the layout count from the start of out, which is cleared first. After a failure out
// and layout can hold a partial container, so the result must be checked before either is used.
bool pack(const Container &c, std::vector<uint8_t> &out, Layout *layout, std::string *error) {
  out.clear();
  if (layout != nullptr) *layout = Layout{};
  put_text(out, "velaocr____", 11);
  out.push_back(static_cast<uint8_t>(c.section_digit != 0 ? c.section_digit : '0' + c.sections.size()));
  for (const Section &s : c.sections) {
    Layout::SectionPlace place;
    place.tag = out.size();
    put_text(out, "velafbt____", 11);
    out.push_back(s.paired ? '1' : '_');
    const uint8_t magic[4] = {0x67, 0x4C, 0xC4, static_cast<uint8_t>(s.bad_magic ? 0x00 : 0x76)};
    out.insert(out.end(), magic, magic + 4);
    // A paired shape makes two records but counts once in its group's flat tree.
    const int records = static_cast<int>(s.shapes.size()) * (s.paired ? 2 : 1);
    put16(out, s.record_count >= 0 ? s.record_count : records);
    put16(out, 0);
    put16(out, 2);
    out.push_back(s.group_flags);
    out.push_back(s.group_byte);
    out.insert(out.end(), 8, 0);

    // Groups in creation order (note 3), with their shape counts and sizes.
    std::vector<std::pair<int, int>> sizes;  // (height, width)
    // The map orders its keys by size, so the separate list keeps the order of first appearance
    // that the tree blocks must follow.
    std::map<std::pair<int, int>, int> shapes_in;
    for (const Shape &shape : s.shapes) {
      place.records.push_back(out.size());
      if (!write_record(out, shape, shape.rows, shape.coded, error)) return false;
      if (s.paired) {
        place.records.push_back(out.size());
        if (!write_record(out, shape, shape.second, shape.coded_second, error)) return false;
      }
      const std::pair<int, int> key{shape.height, shape.width};
      // A new key starts at 0, so the test holds only for the first shape of a size. Sizes 10x8,
      // 12x8, 10x8 give two groups, with 2 shapes and 1.
      if (shapes_in[key]++ == 0) sizes.push_back(key);
    }
    for (size_t g = 0; g < sizes.size(); ++g) {
      place.trees.push_back(out.size());
      const int positions = sizes[g].first * sizes[g].second;
      // Trees are matched to groups by index, and any beyond the last group are not written. One
      // tree of its own is enough to stop a section from getting flat ones.
      if (g < s.trees.size()) write_tree(out, s.trees[g], positions);
      else if (s.trees.empty()) write_tree(out, flat_tree(shapes_in[sizes[g]]), positions);
    }
    if (layout != nullptr) layout->sections.push_back(place);
  }
  if (layout != nullptr) layout->trailer = out.size();
  put_text(out, "velatop__", 9);
  std::string digits = c.trailer_digits;
  // Digits given by the caller skip the range check; otherwise 9 tables become "09".
  if (digits.empty()) {
    if (c.tables < 0 || c.tables > 99) return fail(error, "trailer table count outside 0..99");
    digits = {static_cast<char>('0' + c.tables / 10), static_cast<char>('0' + c.tables % 10)};
  }
  if (digits.size() != 2) return fail(error, "trailer digits must be two characters");
  put_text(out, digits.data(), 2);
  out.push_back(static_cast<uint8_t>(c.version));
  if (c.truncate_trailer) return true;
  // The size follows the table count, not the digits written above: 9 tables take 11,520 bytes. A
  // negative count, possible only with given digits, counts as 0.
  const size_t table_bytes = static_cast<size_t>(c.tables > 0 ? c.tables : 0) * kTableBytes;
  std::vector<uint8_t> tables = c.trailer;
  // Cuts a longer trailer as well as filling up a shorter one, so the tables always have the
  // computed size.
  tables.resize(table_bytes, 0);
  out.insert(out.end(), tables.begin(), tables.end());
  return true;
}

}  // namespace ocrpack
