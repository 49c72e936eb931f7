/*
 * legacy_internal.h: what the formatter and the legacy writers share.
 *
 *   PseudoCode control bytes and escape codes
 *   escape_length        the length of the escape at text[at] (ends at end); 0 when it is cut off
 *   block_length, set_block_length   the 16-bit length word of a PseudoTextBlock
 *   FileIo               reads, writes, seeks of the output file (a stdio stream); the text
 *                        form stores every line feed as CR LF; read_all reads it whole
 *   FormattedText        the formatted text of a page, read byte by byte with its escapes
 *   load_header          a "header" resource of a number and its size, or null
 */
#ifndef QUILLORA_APP_OUTPUT_LEGACY_LEGACY_INTERNAL_H
#define QUILLORA_APP_OUTPUT_LEGACY_LEGACY_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace legacy {

constexpr uint8_t kLineEnd = 0, kCell = 248, kHyphenEnd = 250, kEnd = 252, kEscape = 253, kSpace = 254,
                  kReject = 255;
constexpr uint8_t kEscJustified = 7, kEscRagged = 8, kEscIndent = 32, kEscRight = 33, kEscBlock = 38,
                  kEscWidth = 40;
constexpr uint8_t kMinus = 74;

int escape_length(const uint8_t *text, size_t at, size_t end);
uint16_t block_length(const uint8_t *block);
void set_block_length(uint8_t *block, size_t length);

// The output file of a writer.
struct FileIo {
  void *file;
  bool text_mode = false;
  long size();                        // seeks to the end; its length, -1 on failure
  bool seek(long offset);             // from the start
  bool read(long offset, void *buffer, size_t n);
  bool read_all(std::vector<uint8_t> &bytes);  // the whole file
  bool write(const void *bytes, size_t n);
  bool write_at(long offset, const void *bytes, size_t n);
};

// One element of a page's formatted text.
struct Item {
  enum Kind { Char, Space, Reject, LineEnd, HyphenEnd, Cell, Escape, Other } kind;
  uint8_t byte;   // the byte (characters), the escape code (escapes)
  uint8_t value;  // the escape's value (three-byte escapes)
  size_t at;      // position of the item in the text
};

struct FormattedText {
  const uint8_t *text;
  size_t length, at = 0;
  explicit FormattedText(const uint8_t *block);
  bool next(Item &item);
  // The item after the current position without taking it.
  bool peek(Item &item) const;
};

const unsigned char *load_header(int number, size_t *size);

}  // namespace legacy

#endif
