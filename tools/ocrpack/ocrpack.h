/*
 * ocrpack.h: the packer of recognition data, the writer of the engine's OCR resources.
 *
 *   Shape, Section, Tree, TreeNode, Container   what a resource holds
 *   pack                    writes a container (with the layout of what it wrote)
 *   encode_bitmap           a shape's rows as the record's coded bitmap
 *   mh_encode_line          Modified Huffman coding of one line of pixels
 *   flat_tree, encode_program   reference trees: the one-level tree, and node programs
 *   format_text             the text notation of a code string
 *
 * The container (all numbers big-endian): "velaocr" "____" and the section count as one digit;
 * each section "velafbt" "____", the pairing byte, the magic 67 4C C4 76, the record count, 00 00,
 * 00 02, group flags, group byte, 8 zero bytes, its records, then one reference-tree block for
 * each group the section creates (a group is created by the first record of its height and width
 * in the section, so the record order fixes the group order); then "velatop" "__", the table count
 * as two digits, the version digit, and the trailer tables.
 *
 * A record's coded bitmap: rows of ceil(width / 8) bytes (bits past the width 0), every row after
 * the first XORed with the row above, the whole taken as one line and coded with the Modified
 * Huffman code (runs start white, no end-of-line code), padded with zero bytes to at least 4 bytes
 * and to an even length.
 *
 * The packer writes what it is given: tests use it to write damaged resources too (a record count
 * of their own, coded bytes of their own, trees with any node values). pack() refuses only what
 * it cannot write at all; the engine's loader decides what is valid. Nothing here throws on bad
 * input: functions answer false or an empty result and say why in `error` where they take one.
 */
#ifndef QUILLORA_TOOLS_OCRPACK_OCRPACK_H
#define QUILLORA_TOOLS_OCRPACK_OCRPACK_H

#include <cstdint>
#include <string>
#include <vector>

namespace ocrpack {

struct Shape {
  std::string text;                // text notation, at most 4 bytes ("a", "^e'", "/al")
  int width = 0, height = 0;       // 1..32, 1..64
  std::vector<uint32_t> rows;      // height row words, leftmost pixel in bit 31
  std::vector<uint32_t> second;    // paired sections: the second plane (height row words)
  uint8_t class_byte = 0;
  std::vector<uint8_t> coded;      // when not empty: written instead of the coded rows
  std::vector<uint8_t> coded_second;
  int coded_length = -1;           // when >= 0: written as the record's length field
};

struct TreeNode {
  uint32_t offset = 0;             // the node's program in the program bytes
  int16_t first_child = -1;
  int16_t unused = 0;
  int16_t parent = -1;
  int16_t next = -1;
};

struct Tree {
  int positions = -1;              // -1: height x width of the group
  std::vector<TreeNode> nodes;
  std::vector<uint8_t> program;
  int node_count = -1;             // when >= 0: written instead of the number of nodes
  int64_t program_length = -1;     // when >= 0: written instead of the program's length
};

struct Section {
  bool paired = false;             // every shape written as two records: bitmap, second plane
  uint8_t group_flags = 0;
  uint8_t group_byte = 0;
  std::vector<Shape> shapes;
  std::vector<Tree> trees;         // one per group in creation order; empty: flat trees
  int record_count = -1;           // when >= 0: written instead of the real count
  bool bad_magic = false;          // write a wrong magic (tests)
};

struct Container {
  std::vector<Section> sections;
  char section_digit = 0;          // 0: the number of sections
  int tables = 9;                  // trailer tables T
  char version = '0';
  std::vector<uint8_t> trailer;    // T x 1,280 bytes; shorter is padded with zeros
  std::string trailer_digits;      // when not empty: written instead of T's two digits
  bool truncate_trailer = false;   // stop after the trailer's 12-byte tag (tests)
};

// Where pack() put things, for tests that change single bytes.
struct Layout {
  struct SectionPlace {
    size_t tag = 0;
    std::vector<size_t> records;   // every record's first byte, in writing order
    std::vector<size_t> trees;     // every tree block's first byte
  };
  std::vector<SectionPlace> sections;
  size_t trailer = 0;
};

// Writes the container; false (and the reason in `error`) when a shape has an impossible size,
// a text longer than 4 bytes, or rows that do not match its height.
bool pack(const Container &container, std::vector<uint8_t> &out, Layout *layout = nullptr,
          std::string *error = nullptr);

// The coded bitmap of a shape (rows as in Shape::rows); empty for impossible sizes.
std::vector<uint8_t> encode_bitmap(const uint32_t *rows, int width, int height);

// Appends the Modified Huffman code of `pixels` pixels of a packed line (most significant bit of
// each byte first) to out, most significant bit first, and pads the last byte with zero bits.
void mh_encode_line(const uint8_t *line, size_t pixels, std::vector<uint8_t> &out);

// The one-level tree of a group of `shapes` shapes: leaves 0 .. shapes - 1, root `shapes`, one
// shared empty program.
Tree flat_tree(int shapes);

// The program of a node that lists these positions (ascending): 254 advances the base by 254,
// 0..253 is a position relative to the base, 255 ends.
std::vector<uint8_t> encode_program(const std::vector<int> &positions);

// The text notation of a 0-terminated code string; empty when the string cannot be written.
std::string format_text(const uint16_t *codes);

}  // namespace ocrpack

#endif
