/*
 * delimited_text.cpp: delimited text for spreadsheets (see delimited_text.h).
 *
 *   Converter               the per-page state: output, current column, table flag, cell range
 *   code_stream_to_delimited, clipboard_delimited_text, write_delimited_file
 *
 * Notes
 *  1. A code whose code-table byte is 0 (no place in the code page) is written as the reject
 *     byte: a 0 byte would end the text there and lose the rest of the page.
 *  2. The stream is read only inside its count words; a payload that passes the end ends the
 *     page with what was converted (reported on standard error).
 */
#include "app/output/delimited_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/document/settings/settings.h"
#include "app/foundation/languages.h"
#include "app/output/output_code_tables.h"
#include "app/output/output_run.h"
#include "app/output/text_forms.h"
#include "platform/fermata/text_file.h"

namespace {

constexpr uint16_t kEuro = 8364;
constexpr uint16_t kRejectCode = 31;
// Bound for lookups in the code table: byte_of indexes it with codes 0 to 1279, so a table passed
// in needs at least 1280 entries.
constexpr int kCodes = 1280;

// Turns one page's code words into delimited bytes. run walks the words and appends to out;
// character and close_cell share the cell offsets, and close_cell goes back to quote what was
// already appended, so it must run before anything else follows the cell.
struct Converter {
  int mode = 0;
  WriterReadOneFn reader = nullptr;
  const unsigned char *table = nullptr;
  uint8_t reject = '~', separator = '\t', euro = 128;
  bool csv = false;  // ';': every field with a separator, quote or line break is quoted
  std::string out;
  int column = 0;
  bool in_table = false;
  // Offsets into out, not pointers, so they stay valid when the string grows. -1 means the cell
  // has no character yet.
  long cell_start = -1, cell_end = -1;

  void start_line() {
    column = 0;
    in_table = false;
    cell_start = cell_end = -1;
  }

  // The two special codes are tested before the table: 31 would otherwise be looked up like an
  // ordinary code, and 8364 lies above the table's range and would become the reject byte.
  unsigned char byte_of(uint16_t code) const {
    if (code == kRejectCode) return reject;
    if (code == kEuro) return euro;
    if (code >= kCodes) return reject;
    const unsigned char b = table[code];
    return b != 0 ? b : reject;  // note 1
  }

  void character(int index) {
    if (cell_start < 0) cell_start = static_cast<long>(out.size());
    // Taken before the bytes are appended, so this is where the latest character begins, not where
    // it ends. A cell of one character has cell_end equal to cell_start.
    cell_end = static_cast<long>(out.size());
    uint16_t codes[32] = {};
    const int r = reader(mode, index, codes);
    // A failed read (negative r) or an empty result leaves n at 0 and gives one reject byte, so
    // the character still shows in the output. At most 15 codes are taken for one character.
    int n = 0;
    while (r >= 0 && n < 15 && codes[n] != 0) ++n;
    if (n == 0) {
      out.push_back(static_cast<char>(reject));
      return;
    }
    for (int k = 0; k < n; ++k) {
      const unsigned char b = byte_of(codes[k]);
      out.push_back(static_cast<char>(b));
      // Outside CSV mode quotes are doubled here, at once; in CSV mode close_cell doubles them,
      // and doing both would give four.
      if (b == '"' && !csv) out.push_back('"');
    }
  }

  // The cell (or, for ".csv", the field) that ends here.
  void close_cell() {
    if (cell_start < 0) return;
    const std::string field = out.substr(static_cast<size_t>(cell_start));
    if (csv) {
      // A CSV field without special bytes stays as it is. Otherwise it is rebuilt: a;"b becomes
      // "a;""b".
      if (field.find_first_of(std::string(1, static_cast<char>(separator)) + "\"\r\n") == std::string::npos) return;
      std::string quoted = "\"";
      for (char c : field) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
      }
      quoted.push_back('"');
      out.replace(static_cast<size_t>(cell_start), std::string::npos, quoted);
      return;
    }
    if (!in_table || cell_start >= cell_end) return;
    if (field.find_first_of(";\"") == std::string::npos) return;
    // Quotes inside were already doubled by character, so only the outer pair is added: a"b stands
    // in out as a""b and ends as "a""b".
    out.insert(static_cast<size_t>(cell_start), 1, '"');
    out.push_back('"');
  }

  void run(const uint16_t *words, int32_t count) {
    start_line();
    for (int32_t i = 0; i < count;) {
      const uint16_t w = words[i];
      int32_t span = 1;
      if ((w >> 12) == 0xA) {
        // Words 0xA000 to 0xAFFF carry a payload whose length in words is the low byte: 0xA702
        // spans 3 words. Other codes are one word long, and unhandled ones are skipped by their
        // span.
        span = 1 + (w & 0xFF);
        if (i + span > count) {
          std::fprintf(stderr, "delimited text: code stream item at %d passes the end\n", static_cast<int>(i));
          break;  // note 2
        }
      }
      if (w < 0x8000) {
        character(w);
      } else if (w == 0x81FF) {
        out.push_back(static_cast<char>(reject));
      } else if (w == 0x81FE) {
        out.push_back(' ');
      } else if ((w >> 8) == 0x95) {
        out.append(w & 0xFF, ' ');
      } else if (w == 0x8100) {
        // Must come before the line break, because close_cell takes everything up to the end of
        // out as the field.
        close_cell();
        out.push_back('\n');
        start_line();
      } else if ((w >> 8) == 0xA7) {
        if (in_table || csv) close_cell();
        cell_start = cell_end = -1;
        in_table = true;
        const int cell_column = span > 1 ? (words[i + 1] & 0xFFF) : 0;
        // Pads up to the cell's column, so skipped cells stay empty: from column 0 to 3 adds three
        // separators, then column 4 adds one. A column not beyond the current one adds none.
        if (column < cell_column) {
          out.append(static_cast<size_t>(cell_column - column), static_cast<char>(separator));
          column = cell_column;
        }
      }
      i += span;
    }
  }
};

// The caller owns the copy and releases it with output_free; null when the allocation fails.
char *to_buffer(const std::string &s) {
  char *p = static_cast<char *>(output_alloc(s.size() + 1));
  if (p == nullptr) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// The stream's words inside its block, locked; null for a block without words.
const uint16_t *lock_stream(GlobalMem stream) {
  // Four bytes hold the two 16-bit words ahead of the codes, the first of which is the count.
  if (!global_is_block(stream) || global_size(stream) < 4) return nullptr;
  return static_cast<const uint16_t *>(global_lock(stream));
}

// Frees the block even when it could not be locked, so both callers use up the stream handle on
// every path.
void release_stream(GlobalMem stream, const uint16_t *locked) {
  if (locked != nullptr) global_unlock(stream);
  if (global_is_block(stream)) global_free(stream);
}

}  // namespace

extern "C" char *code_stream_to_delimited(int mode, WriterReadOneFn reader, const uint16_t *stream,
                                          const unsigned char *code_table, uint8_t reject,
                                          uint8_t separator, uint8_t euro) {
  if (mode == 0 || reader == nullptr || stream == nullptr || stream[0] == 0 || code_table == nullptr) return nullptr;
  Converter c;
  c.mode = mode;
  c.reader = reader;
  c.table = code_table;
  c.reject = reject;
  c.separator = separator;
  c.euro = euro;
  c.csv = separator == ';';
  c.out.reserve(stream[0]);
  // Codes start at the third word; stream[0] counts them without the two leading words.
  c.run(stream + 2, stream[0]);
  return to_buffer(c.out);
}

extern "C" int clipboard_delimited_text(GlobalMem code_stream, GlobalMem text_block) {
  const uint16_t *words = lock_stream(code_stream);
  const int language = current_settings()->language;
  char *text = nullptr;
  if (words != nullptr) {
    if (language == LANGUAGE_ARABIC || language == LANGUAGE_HEBREW) text = bytes_from_codes(words);
    else text = code_stream_to_delimited(1, engine_read_one, words, output_code_table(), '~', '\t', 128);
  }
  int n = 0;
  if (text != nullptr) {
    n = static_cast<int>(std::strlen(text));
    // When the append fails, the answer is 0, as for a page without text.
    if (text_block_append(text_block, text, static_cast<size_t>(n)) != 0) n = 0;
    output_free(text);
  }
  release_stream(code_stream, words);
  return n;
}

extern "C" int write_delimited_file(GlobalMem code_stream, const char *, uint8_t separator) {
  const uint16_t *words = lock_stream(code_stream);
  char *text = words != nullptr ? code_stream_to_delimited(1, engine_read_one, words, output_code_table(),
                                                           '~', separator, 128)
                                : nullptr;
  int n = 0;
  if (text != nullptr) {
    n = static_cast<int>(std::strlen(text));
    void *f = output_open_text(0, 0);
    // A failed open skips the seek and the write. Failures are reported only through
    // output_note_write_error; the returned length stays that of the converted text.
    if (f == nullptr || output_seek(f, 0, 2) != 0 || output_write_text(f, text, n) < 0) output_note_write_error();
    if (f != nullptr) output_close(f);
    output_free(text);
  }
  release_stream(code_stream, words);
  return n;
}
