/*
 * legacy_text.cpp: the writers' shared pieces, the plain text and memory writers and the
 * driver's slots (see legacy_writers.h, legacy_internal.h).
 *
 *   FileIo, FormattedText, load_header
 *   PlainWriter               the plain text rules (line feeds, paragraphs joined, indents)
 *   write_body_plain          codes 14 and 18: text mode, every line feed stored as CR LF
 *   write_body_plain_bytes    code 19: line feeds as they are, cells separated by tabs
 *   write_line_to_memory      codes 15 and 17: CR LF line ends into the run's OutputTextBlock
 *   legacy_writer_slots
 *
 * Notes
 *  1. The plain page is built whole in memory and written once, so the closing escape of a
 *     paragraph always finds the space it turns into a line feed.
 *  2. The OutputTextBlock grows by what a page needs and stays 0-terminated; a block that is not
 *     a live block, or whose header claims more than it holds, is refused (-1, nothing added).
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "app/foundation/error_report.h"
#include "app/foundation/resources.h"
#include "app/output/legacy/legacy_internal.h"
#include "app/output/legacy/legacy_writers.h"
#include "platform/fermata/text_file.h"
#include "app/output/legacy/writer_errors.h"

namespace legacy {

// Measuring leaves the file position at the end, and the page writers count on that: a write
// straight after size() appends. A null file, a failed seek or a failed ftell gives -1.
long FileIo::size() {
  if (file == nullptr || std::fseek(static_cast<FILE *>(file), 0, SEEK_END) != 0) return -1;
  return std::ftell(static_cast<FILE *>(file));
}

bool FileIo::seek(long offset) {
  return file != nullptr && std::fseek(static_cast<FILE *>(file), offset, SEEK_SET) == 0;
}

bool FileIo::read(long offset, void *buffer, size_t n) {
  if (!seek(offset)) return false;
  return std::fread(buffer, 1, n, static_cast<FILE *>(file)) == n;
}

// An empty file succeeds with an empty vector and no read. After a failed read the vector keeps
// its new size, so only the result tells whether the bytes are usable.
bool FileIo::read_all(std::vector<uint8_t> &bytes) {
  const long n = size();
  if (n < 0) return false;
  bytes.resize(static_cast<size_t>(n));
  return n == 0 || read(0, bytes.data(), bytes.size());
}

// Writes at the current position, so callers place it first through size() or seek(). A short
// write counts as failure even though part of the bytes may already be stored.
bool FileIo::write(const void *bytes, size_t n) {
  if (file == nullptr) return false;
  if (n == 0) return true;
  if (text_mode) return text_file_write(file, bytes, static_cast<long>(n)) == static_cast<long>(n);
  return std::fwrite(bytes, 1, n, static_cast<FILE *>(file)) == n;
}

bool FileIo::write_at(long offset, const void *bytes, size_t n) { return seek(offset) && write(bytes, n); }

// The block opens with its two-byte length word, so offsets in the text count from the byte after
// it.
FormattedText::FormattedText(const uint8_t *block) : text(block + 2), length(block_length(block)) {}

// Reads ahead on a copy, so the position stays put and the following next() returns the same item.
bool FormattedText::peek(Item &item) const {
  FormattedText copy = *this;
  return copy.next(item);
}

// Decodes one item and moves past it. The item is overwritten even when an incomplete escape makes
// the result false, so it must not be used then.
bool FormattedText::next(Item &item) {
  if (at >= length) return false;
  const uint8_t b = text[at];
  item = Item{Item::Other, b, 0, at};
  if (b == kEscape) {
    const int n = escape_length(text, at, length);
    // An escape without a usable length ends the text: moving to the end makes later calls return
    // false too.
    if (n == 0) {
      at = length;
      return false;
    }
    item.kind = Item::Escape;
    item.byte = text[at + 1];
    // Only three-byte escapes carry a value; for the others it reads as 0.
    item.value = n == 3 ? text[at + 2] : 0;
    at += static_cast<size_t>(n);
    return true;
  }
  ++at;
  if (b == kLineEnd) item.kind = Item::LineEnd;
  else if (b == kHyphenEnd) item.kind = Item::HyphenEnd;
  else if (b == kSpace) item.kind = Item::Space;
  else if (b == kReject) item.kind = Item::Reject;
  else if (b == kCell) item.kind = Item::Cell;
  else if (b >= 1 && b <= 240) item.kind = Item::Char;
  return true;
}

// The size is set only when the resource is found; on nullptr the caller's variable is unchanged.
const unsigned char *load_header(int number, size_t *size) {
  const ProgramResource *r = find_resource_id("header", number);
  if (r == nullptr) return nullptr;
  *size = r->size;
  return r->data;
}

}  // namespace legacy

using namespace legacy;

namespace {

// The plain text rules, shared by the file and memory writers.
struct PlainWriter {
  PlainWriter(const uint8_t *t, uint8_t r, const char *lf) : table(t), reject(r), line_feed(lf) {}
  const uint8_t *table;
  uint8_t reject;
  const char *line_feed;
  std::string out;
  // Offset in out where the current line begins. The indent and closing escapes edit out at this
  // point, so each step that ends a line must move it.
  size_t line_start = 0;
  int indent = 0;
  bool inside = false, first_in_paragraph = false;

  void spaces(int n) { out.append(static_cast<size_t>(n > 0 ? n : 0), static_cast<char>(table[kSpace])); }

  void line_break() {
    out += line_feed;
    line_start = out.size();
  }

  void page(const uint8_t *formatted) {
    FormattedText text(formatted);
    Item it{};
    while (text.next(it)) {
      switch (it.kind) {
        case Item::Char: out += static_cast<char>(table[it.byte]); break;
        case Item::Space: out += static_cast<char>(table[kSpace]); break;
        case Item::Reject: out += static_cast<char>(reject); break;
        case Item::Cell: out += '\t'; break;
        case Item::LineEnd:
        case Item::HyphenEnd:
          if (!inside) {
            line_break();
            spaces(indent);
          } else {
            // Inside a paragraph a line end becomes one space, while a hyphen end adds nothing, so
            // the two halves of a divided word join.
            if (it.kind == Item::LineEnd) out += ' ';
            line_start = out.size();
            if (first_in_paragraph) spaces(indent);
            first_in_paragraph = false;
          }
          break;
        case Item::Escape:
          if (it.byte == kEscIndent) {
            // The previous line end may already have written the old indent, so the line is cut
            // back before the new one goes in: with 5 spaces written and a value of 8, the line
            // starts with 8 spaces, not 13.
            out.resize(line_start);
            indent = it.value;
            spaces(indent);
          } else if (it.byte == kEscJustified || it.byte == kEscRagged) {
            inside = !inside;
            first_in_paragraph = inside;
            // The closing escape turns the space of the paragraph's last line end into a line
            // feed.
            if (!inside && line_start > 0 && out[line_start - 1] == ' ') {
              out.replace(line_start - 1, 1, line_feed);
              // The line feed may be longer than the space it replaces. With CR LF, "ab " and a
              // line start of 3 become "ab", CR, LF and a line start of 4; with a lone line feed
              // nothing shifts.
              line_start += std::strlen(line_feed) - 1;
            }
          }
          break;
        default: break;
      }
    }
    const size_t lf = std::strlen(line_feed);
    // The page ends in a line feed without doubling one that is there. An empty result also gets
    // one.
    if (out.size() < lf || out.compare(out.size() - lf, lf, line_feed) != 0) out += line_feed;
  }
};

// Appends one page to the file. Null arguments return -1 without a report; file failures are
// reported first. The text_mode flag is the only difference between its two callers.
int plain_page(uint8_t *formatted, void *file, uint8_t reject, const uint8_t *table, bool text_mode) {
  if (formatted == nullptr || file == nullptr || table == nullptr) return -1;
  FileIo io{file, text_mode};
  const long size = io.size();
  if (size < 0) {
    report_error_cb(kWriters, kFailed, kPlainFileSize);
    return -1;
  }
  PlainWriter w{table, reject, "\n"};
  if (size > 0) w.out = "\x0C\n";
  // Set after the page separator, so an indent escape at the top of the page cuts back to here and
  // leaves the form feed in place.
  w.line_start = w.out.size();
  w.page(formatted);
  if (!io.write(w.out.data(), w.out.size())) {
    report_error_cb(kWriters, kFailed, kPlainWrite);
    return -1;
  }
  return 0;
}

// Sits at the start of the block with the text right behind it. Both counts leave out the closing
// 0.
struct TextBlockHead {
  uint32_t length, capacity;
};

// Note 2.
int append_to_text_block(GlobalMem block, const std::string &bytes) {
  if (!global_is_block(block) || global_size(block) < sizeof(TextBlockHead) + 1) return -1;
  auto *head = static_cast<TextBlockHead *>(global_lock(block));
  // Held in 64 bits so that the sums below cannot wrap, whatever the header claims.
  const uint64_t length = head->length;
  global_unlock(block);
  const uint64_t room = global_size(block) - sizeof(TextBlockHead);
  if (length + 1 > room) return -1;
  const uint64_t n = bytes.size();
  // Growth leaves some slack for the next page. With length 10, 20 new bytes and room for 31, 32
  // is too much, so the text area is asked to grow to 62.
  if (length + n + 2 > room) {
    const uint64_t wanted = length + n + 32;
    if (wanted > 0x7FFFFFFF) return -1;
    if (global_realloc(block, sizeof(TextBlockHead) + wanted, GLOBAL_ZEROINIT) == nullptr) return -1;
  }
  // Locked again because reallocation can move the memory; the earlier pointer must not be used
  // past that point.
  head = static_cast<TextBlockHead *>(global_lock(block));
  char *text = reinterpret_cast<char *>(head + 1);
  std::memcpy(text + length, bytes.data(), n);
  text[length + n] = '\0';
  head->length = static_cast<uint32_t>(length + n);
  head->capacity = static_cast<uint32_t>(global_size(block) - sizeof(TextBlockHead) - 1);
  global_unlock(block);
  return 0;
}

int write_body_plain_bytes(uint8_t *text, uint8_t *, void *file, uint8_t reject, const uint8_t *table, int,
                           GlobalMem) {
  return plain_page(text, file, reject, table, false);
}

}  // namespace

extern "C" int write_body_plain(uint8_t *text, uint8_t *, void *file, uint8_t reject, const uint8_t *table, int,
                                GlobalMem) {
  return plain_page(text, file, reject, table, true);
}

// The file is not used. Line ends are written as CR LF here because no text mode write converts
// them later, and pages follow each other without a form feed.
extern "C" int write_line_to_memory(uint8_t *text, uint8_t *, void *, uint8_t reject, const uint8_t *table, int,
                                    GlobalMem text_block) {
  if (text == nullptr || table == nullptr) return -1;
  PlainWriter w{table, reject, "\r\n"};
  w.page(text);
  return append_to_text_block(text_block, w.out);
}

extern "C" void legacy_writer_slots(OutputWriterSlots *slots) {
  if (slots == nullptr) return;
  slots->fmt_par = fmt_par;
  slots->reflow_table_columns = reflow_table_columns;
  // Each entry lists the header writer, the page writer and the end routine. Among these codes
  // only WordStar has an end routine, since its file must be filled up to a whole record.
  slots->codes[1] = {write_header_displaywrite, write_body_displaywrite, nullptr};
  slots->codes[2] = {write_header_fmt2, write_body_word_dos, nullptr};
  slots->codes[3] = {write_header_multimate, write_body_multimate, nullptr};
  slots->codes[4] = {nullptr, write_line_wp42, nullptr};
  slots->codes[5] = {nullptr, write_line_wordstar, wordstar_pad_end};
  slots->codes[6] = {write_header_ws2000, write_line_ws2000, nullptr};
  slots->codes[7] = {write_header_dca, write_body_dca, nullptr};
  slots->codes[14] = {nullptr, write_body_plain, nullptr};
  slots->codes[15] = {nullptr, write_line_to_memory, nullptr};
  slots->codes[17] = {nullptr, write_line_to_memory, nullptr};
  slots->codes[18] = {nullptr, write_body_plain, nullptr};
  slots->codes[19] = {nullptr, write_body_plain_bytes, nullptr};
}
