/*
 * cjk_rtf_writer.cpp: the RTF writer for CJK and right-to-left text (see cjk_rtf_writer.h).
 *
 *   CjkRtfWriter, writer_new
 *   rtf_writer_flush, piece, rtf_write_char, rtf_write_stored_char, rtf_write_newline
 *   write_header, begin_page, code_stream_text, byte_text
 *   rtf_writer_create, rtf_writer_create_bytes, rtf_writer_set_option, rtf_writer_put_text,
 *   rtf_writer_put_bytes, rtf_writer_close, cjk_rtf_use_tables
 *
 * Notes
 *  1. A character whose string read_one cannot fill (it answers -1) is skipped: nothing is
 *     written from an unfilled buffer, and the buffer is zeroed and 0-terminated before each call.
 *  2. Positions and the count of converted codes are 32-bit.
 */
#include "app/output/rtf/cjk_rtf_writer.h"

#include <cstdio>
#include <cstring>

// Formats one page of text as RTF and passes it piece by piece to the caller's output callbacks. A
// create function builds this state and opens the output, options choose the code page and font
// table, and a put function writes the header or page break, the body and the closing "}". Code
// streams pass through read_one, the code page's table and rtf_write_char, while byte input goes
// straight to rtf_write_char. Options 10 and 11 must be set before the put, because the header is
// written there. All writers share one table provider.
struct CjkRtfWriter {
  WriterOpenFn open;
  WriterCloseFn close;
  WriterReadFn read;
  WriterWriteFn write;
  WriterSeekFn seek;
  WriterTellFn tell;
  WriterAllocFn alloc;
  WriterFreeFn free;
  WriterReadOneFn read_one;
  void *output;
  // Scratch for a single piece; the flush measures it with strlen, so it must stay 0-terminated
  // and cannot carry a 0 byte.
  char text_buffer[1024];
  uint8_t reject_byte;
  int32_t font_table;
  int32_t code_page;
  // Inverted switches: a set bit means the option was given the value 0, so the zeroed start state
  // has nothing switched off.
  int32_t flags;
  int32_t user_value;
  bool bytes_mode;
};

namespace {

CjkRtfTableFn g_tables = nullptr;

void rtf_writer_flush(CjkRtfWriter *w) {
  const size_t n = std::strlen(w->text_buffer);
  if (n > 0) w->write(w->output, w->text_buffer, static_cast<long>(n));
  w->text_buffer[0] = '\0';
}

// One piece of RTF, optionally followed by a line feed.
void piece(CjkRtfWriter *w, const char *text, bool line_feed = false) {
  // The "%s" keeps a percent sign in the text from being read as a format. Anything past 1,023
  // characters would be cut, so long output has to be split into several pieces.
  std::snprintf(w->text_buffer, sizeof w->text_buffer, "%s%s", text, line_feed ? "\n" : "");
  rtf_writer_flush(w);
}

// Everything but space and line feed becomes a hex escape, so braces and backslashes in the text
// cannot disturb the RTF groups. 0xE0 gives \'e0; 0x93FA gives lead byte then trail byte,
// \'93\'fa.
void rtf_write_char(CjkRtfWriter *w, uint32_t v) {
  if (v == 32) {
    piece(w, " ");
  } else if (v == 10) {
    piece(w, "\\par ");
  } else if (v <= 0xFF) {
    std::snprintf(w->text_buffer, sizeof w->text_buffer, "\\'%02x", static_cast<unsigned>(v));
    rtf_writer_flush(w);
  } else {
    std::snprintf(w->text_buffer, sizeof w->text_buffer, "\\'%02x\\'%02x", static_cast<unsigned>(v >> 8 & 0xFF),
                  static_cast<unsigned>(v & 0xFF));
    rtf_writer_flush(w);
  }
}

// Writes the reject byte raw, unlike a rejected code inside a character's string, which is
// escaped: '~' comes out as ~ here and as \'7e there.
void rtf_write_stored_char(CjkRtfWriter *w) {
  const char raw[2] = {static_cast<char>(w->reject_byte), '\0'};
  piece(w, raw);
}

// RTF readers ignore a bare line feed, so this breaks up the lines of the file without adding to
// the text.
void rtf_write_newline(CjkRtfWriter *w) { piece(w, "\n"); }

// Leaves the outer "{" open; the put functions write the matching "}" after the body.
void write_header(CjkRtfWriter *w) {
  std::snprintf(w->text_buffer, sizeof w->text_buffer,
                "{\\rtf1\\ansi\\ansicpg%li\\deftab720\\uc2 \\deff0\\deflang1033\\deflangfe1028",
                static_cast<long>(w->code_page));
  rtf_writer_flush(w);
  if (w->font_table) {
    piece(w, "{\\fonttbl", true);
    piece(w, "{\\f2\\fmodern\\fcharset0\\fprq1{\\*\\panose 02070309020205020404}Courier New;}", true);
    piece(w,
          "{\\f22\\fmodern\\fcharset136\\fprq1{\\*\\panose 00000000000000000000}"
          "\\'b7\\'73\\'b2\\'d3\\'a9\\'fa\\'c5\\'e9;}",
          true);
    piece(w, "{\\f25\\fmodern\\fcharset128\\fprq1{\\*\\panose 020b0609070205080204}\\'cb\\'ce\\'cc\\'e5;}", true);
    piece(w, "{\\f17\\fnil\\fcharset134\\fprq2{\\*\\panose 02010600030101010101}\\'cb\\'ce\\'cc\\'e5;}", true);
    piece(w, "{\\f38\\froman\\fcharset129\\fprq1{\\*\\panose 020b0609000101010101}\\'b9\\'d9\\'c5\\'c1;}", true);
    piece(w, "{\\f28\\fbidi\\fnil\\fcharset178\\fprq2{\\*\\panose 020b0609001101010101}Times New Roman (Arabic);}",
          true);
    piece(w, "{\\f84\\fbidi\\fnil\\fcharset178\\fprq2 Times New Roman (Arabic)}", true);
    if (w->bytes_mode) {
      piece(w, "{\\f29\\fbidi\\fnil\\fcharset177\\fprq2{\\*\\panose 020b0609001101010101} Times New Roman (Hebrew);}",
            true);
    } else {
      piece(w, "{\\f29\\fbidi\\fnil\\fcharset177\\fprq2{\\*\\panose 020b0609001101010101}Courrier New (Hebrew);}",
            true);
    }
    piece(w, "}", true);
  }
  piece(w, "{\\colortbl\\red0\\green0\\blue0;}");
  piece(w, "{\\info{\\horzdoc }}");
  piece(w, "\\pard\\nowwrap\\nooverflow\\plain\\f2\\fs20\\cf0 ");
  // The language block selects fonts by the numbers defined in the table above (\f25 for 932, \f17
  // for 936), so it is left out with the table. Renumbering a font means changing both places.
  if (!w->font_table) return;
  switch (w->code_page) {
    case 862:
      if (w->bytes_mode) {
        piece(w, "\\lang1037\\langfe1037", true);
        piece(w, "\\f29\\qr\\rtlch", true);
      } else {
        piece(w, "\\lang1037\\langfe1033", true);
        piece(w, "\\f29\\rtlpar\\qr", true);
      }
      break;
    case 864:
      piece(w, "\\lang3073\\langfe1033", true);
      piece(w, "\\f28\\rtlpar\\qr\\rtlch", true);
      break;
    case 932:
      piece(w, "\\lang2057\\langfe1041\\loch\\af25\\dbch\\af25\\langfenplangfe1041", true);
      piece(w, "\\loch\\af25\\hich\\af2\\dbch\\f25\\langfenplangfe1041", true);
      break;
    case 936:
      piece(w, "\\fs20\\f17 \\loch\\af17\\hich\\af17\\dbch\\af17", true);
      piece(w, "\\loch\\af17\\hich\\af17\\dbch\\f17", true);
      break;
    case 949:
      piece(w, "\\lang2057\\langfe1042\\loch\\af38\\dbch\\af38\\langfenp1042", true);
      piece(w, "\\loch\\af38\\hich\\af2\\dbch\\f38", true);
      break;
    case 950:
      piece(w, "\\lang1033\\langfe1028\\loch\\af22\\hich\\af2\\dbch\\f22\\langfenp1028", true);
      break;
    default: break;
  }
}

// Steps 1 to 3: the header of an empty output, or the continuation over the closing "}".
void begin_page(CjkRtfWriter *w) {
  w->seek(w->output, 0, 2);
  if (w->tell(w->output) <= 0) {
    write_header(w);
    return;
  }
  // The last byte is taken, unchecked, to be the "}" of the previous page. Stepping back one byte
  // lets the page break overwrite it, which keeps the new page inside the same document group.
  w->seek(w->output, -1, 2);
  piece(w, "\\page\\sect");
  piece(w, "\\pard\\fs20 { \\par}\\pard");
}

// Answers 0, later written as \'00, for any other code page or a missing table. The index is any
// 16-bit code, so a table needs all 65,536 entries.
uint32_t convert(const CjkRtfWriter *w, uint16_t u) {
  const int cp = w->code_page;
  if (cp != 932 && cp != 936 && cp != 949 && cp != 950) return 0;
  const uint16_t *table = g_tables != nullptr ? g_tables(cp) : nullptr;
  return table != nullptr ? table[u] : 0;
}

// Words below 0x8000 are character indexes, the rest control words; one that matches no branch is
// passed over. The result counts converted codes, not words, so spaces, line ends and 0x81FF add
// nothing.
int32_t code_stream_text(CjkRtfWriter *w, const uint16_t *values, int32_t count) {
  int32_t written = 0;  // note 2
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t word = values[i];
    if (word < 0x8000) {
      uint16_t codes[16];
      std::memset(codes, 0, sizeof codes);
      if (w->read_one == nullptr || w->read_one(w->user_value, word, codes) < 0) continue;  // note 1
      // Ends the loop below after at most 15 codes, even if read_one filled the whole array.
      codes[15] = 0;
      for (int k = 0; codes[k] != 0; ++k) {
        uint32_t v = convert(w, codes[k]);
        if (v == 31) v = w->reject_byte;
        rtf_write_char(w, v);
        ++written;
        // The added 1 puts the breaks after the 49th, 99th and so on.
        if ((written + 1) % 50 == 0) rtf_write_newline(w);
      }
    } else if (word == 0x81FF) {
      rtf_write_stored_char(w);
    } else if (word == 0x81FE || (word >> 8) == 0x95) {
      piece(w, " ");
    } else if (word == 0x8100) {
      piece(w, "\\par ");
    } else if (word >= 0xA000 && word <= 0xAFFF) {
      // The low byte counts payload words, which would otherwise be read as characters: 0xA102
      // skips two. A count running past the end just ends the loop.
      i += word & 0xFF;
    }
  }
  return written;
}

// Nothing is a control word here: 0x8100 is written as \'81\'00. Breaks fall after the 50th and
// 100th value, one later than in a code stream.
int32_t byte_text(CjkRtfWriter *w, const uint16_t *values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    rtf_write_char(w, values[i]);
    if ((i + 1) % 50 == 0) rtf_write_newline(w);
  }
  return count;
}

CjkRtfWriter *writer_new(WriterOpenFn open, WriterCloseFn close, WriterReadFn read, WriterWriteFn write,
                         WriterSeekFn seek, WriterTellFn tell, WriterAllocFn alloc, WriterFreeFn free_fn) {
  if (open == nullptr || close == nullptr || write == nullptr || seek == nullptr || tell == nullptr ||
      alloc == nullptr || free_fn == nullptr) {
    return nullptr;
  }
  auto *w = static_cast<CjkRtfWriter *>(alloc(sizeof(CjkRtfWriter)));
  if (w == nullptr) return nullptr;
  // Zeroing sets the defaults both create functions build on: code page 0, no font table,
  // code-stream mode.
  std::memset(w, 0, sizeof *w);
  w->open = open;
  w->close = close;
  w->read = read;
  w->write = write;
  w->seek = seek;
  w->tell = tell;
  w->alloc = alloc;
  w->free = free_fn;
  w->output = open(0, 0);
  if (w->output == nullptr) {
    free_fn(w);
    return nullptr;
  }
  return w;
}

}  // namespace

extern "C" CjkRtfWriter *rtf_writer_create(WriterOpenFn open, WriterCloseFn close, WriterReadFn read,
                                           WriterWriteFn write, WriterSeekFn seek, WriterTellFn tell,
                                           WriterAllocFn alloc, WriterFreeFn free_fn, WriterReadOneFn read_one,
                                           uint8_t reject_byte) {
  CjkRtfWriter *w = writer_new(open, close, read, write, seek, tell, alloc, free_fn);
  if (w == nullptr) return nullptr;
  w->read_one = read_one;
  w->reject_byte = reject_byte;
  return w;
}

extern "C" CjkRtfWriter *rtf_writer_create_bytes(WriterOpenFn open, WriterCloseFn close, WriterReadFn read,
                                                 WriterWriteFn write, WriterSeekFn seek, WriterTellFn tell,
                                                 WriterAllocFn alloc, WriterFreeFn free_fn) {
  CjkRtfWriter *w = writer_new(open, close, read, write, seek, tell, alloc, free_fn);
  if (w != nullptr) w->bytes_mode = true;
  return w;
}

extern "C" void rtf_writer_set_option(CjkRtfWriter *w, int option, int value) {
  if (w == nullptr) return;
  // Value 0 sets the bit and any other value clears it.
  auto bit = [&](int32_t mask) { w->flags = value == 0 ? (w->flags | mask) : (w->flags & ~mask); };
  switch (option) {
    case 1: bit(0x080); break;
    case 2: bit(0x002); break;
    case 3: bit(0x004); break;
    case 4: bit(0x008); break;
    case 5: bit(0x010); break;
    case 6: bit(0x020); break;
    case 8: bit(0x040); break;
    case 10: w->code_page = value; break;
    case 11: w->font_table = value; break;
    case 12:
      if (!w->bytes_mode) w->user_value = value;
      break;
    default: break;
  }
}

extern "C" int rtf_writer_put_text(CjkRtfWriter *w, const uint16_t *block, int32_t user_value) {
  // Refused before begin_page, so a bad call leaves the output untouched.
  if (w == nullptr || w->bytes_mode || user_value == 0 || w->output == nullptr || block == nullptr) return -1;
  w->user_value = user_value;
  begin_page(w);
  // The text starts at block + 2, after the count and the ignored word.
  const int32_t written = code_stream_text(w, block + 2, block[0]);
  piece(w, "}");
  return written;
}

extern "C" int rtf_writer_put_bytes(CjkRtfWriter *w, const uint16_t *block) {
  if (w == nullptr || !w->bytes_mode || w->output == nullptr || block == nullptr) return -1;
  begin_page(w);
  const int32_t written = byte_text(w, block + 2, block[0]);
  piece(w, "}");
  return written;
}

extern "C" void rtf_writer_close(CjkRtfWriter *w) {
  if (w == nullptr) return;
  if (w->output != nullptr) w->close(w->output);
  // The pointer lives in the block about to be freed, so it is copied out first.
  WriterFreeFn free_fn = w->free;
  free_fn(w);
}

// Only the pointer is kept, and convert calls it for each code, so the provider must stay usable
// and answer quickly.
extern "C" void cjk_rtf_use_tables(CjkRtfTableFn tables) { g_tables = tables; }
