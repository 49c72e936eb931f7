/*
 * rtf_primitives.cpp: every piece of RTF the layout writer produces.
 *
 *   rtf_put                  format one piece into the text buffer and write it
 *   rtf_put_header, rtf_put_paper, rtf_put_page_separator, rtf_put_appended_page,
 *   rtf_put_document_end     document pieces
 *   rtf_put_font_size, rtf_put_font, rtf_put_bold, rtf_put_italic, rtf_put_underline,
 *   rtf_put_tab_stop, rtf_put_frame   paragraph and character pieces
 *   rtf_font_class, rtf_put_character   the character writer (\u and \'hh escapes)
 *   rtf_put_picture          a graphic zone as a metafile holding a 1-bit bitmap
 *
 * Notes
 *  1. Picture rows are read only from inside the page image; the part of a zone box outside it
 *     is written white.
 *  2. The first half of a word split at a line end gets the same escapes as any character, so
 *     that a reader skipping the fallback byte does not swallow the soft hyphen or "-" after it.
 *  3. A code that the code table has no byte for is not dropped: an internal code is written as
 *     the letter it stands for, any other code as \u with the reject byte as its fallback.
 *  4. Frames stand where their zones stood on the page: \posx and \posy count from the margins
 *     (\phmrg, \pvmrg), so the margins of the paper block are taken off the page position of
 *     every frame, near the paper's edges or not; a frame's width ends at the paper's right edge.
 *  5. A \u written without a fallback byte (raw frames) says so with \uc0 before it: a reader
 *     otherwise skips one character after every \u, the blank or figure that follows it.
 *  6. \u carries the Unicode character of the code: the bullet sign's code 0x95 is U+2022 (a
 *     reader takes \u149 for the control character U+0095 and shows nothing).
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/fermata/rtf/rtf_writer_internal.h"
#include "platform/fermata/writer_callbacks.h"

namespace {

const char *const kFontTable[] = {
    "{\\f4\\froman\\fcharset0\\fprq2 Times New Roman;}",
    "{\\f23\\froman\\fcharset204\\fprq2 Times New Roman Cyr;}",
    "{\\f21\\froman\\fcharset161\\fprq2 Times New Roman Greek;}",
    "{\\f22\\froman\\fcharset238\\fprq2 Times New Roman CE;}",
    "{\\f14\\fmodern\\fcharset0\\fprq2 Courier New;}",
    "{\\f13\\fmodern\\fcharset204\\fprq2 Courier New Cyr;}",
    "{\\f11\\fmodern\\fcharset161\\fprq2 Courier New Greek;}",
    "{\\f12\\fmodern\\fcharset238\\fprq2 Courier New CE;}",
};

int fixed_font_of(int font_class) {
  switch (font_class) {
    case RTF_FONT_GREEK: return 11;
    case RTF_FONT_CENTRAL: return 12;
    case RTF_FONT_CYRILLIC: return 13;
    default: return 14;
  }
}

bool has(const LayoutRtfWriter *w, uint32_t bits) { return (w->flags & bits) != 0; }

// The letters the engine's internal codes stand for: 1 the dotless stroke, 3 to 10 variant
// forms of Cyrillic letters, 11 the dotless j.
int internal_code_letter(int code) {
  static const uint16_t letters[12] = {0, 'l', 0, 0x432, 0x433, 0x434, 0x438, 0x439, 0x43F,
                                       0x442, 0x453, 'j'};
  return code >= 0 && code < 12 ? letters[code] : 0;
}

// Writes bytes that are not formatted text (a reject byte, picture rows).
void put_bytes(LayoutRtfWriter *w, const char *bytes, long count) {
  w->write(w->output, bytes, count);
  w->bytes_written += count;
}

// Metafile bytes as hexadecimal text, little-endian.
struct HexPiece {
  char text[512];
  int length = 0;
  void u16(unsigned v) {
    length += std::snprintf(text + length, sizeof text - length, "%02x%02x", v & 0xFF,
                            (v >> 8) & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
};

void put_hex(LayoutRtfWriter *w, const HexPiece &p) { rtf_put(w, "%s", p.text); }

// One bitmap row (note 1): W / 8 bytes from byte x0 / 8 of page row r, inverted, as hex.
void put_picture_row(LayoutRtfWriter *w, int row, int first_byte, int bytes) {
  const bool inside_rows = w->page_rows != nullptr && row >= 0 && row < w->page_height;
  const unsigned char *src = inside_rows ? w->page_rows + static_cast<size_t>(row) * w->stride
                                         : nullptr;
  const int chunk = (w->row_buffer_size - 8) / 2 > 0 ? (w->row_buffer_size - 8) / 2 : 1;
  int done = 0;
  while (done < bytes) {
    const int n = bytes - done < chunk ? bytes - done : chunk;
    for (int k = 0; k < n; ++k) {
      const int x = first_byte + done + k;
      const unsigned v = (src != nullptr && x >= 0 && x < w->stride) ? src[x] : 0;
      std::memcpy(w->row_buffer + 2 * k, w->hex_table[v], 2);
    }
    put_bytes(w, w->row_buffer, 2L * n);
    done += n;
  }
  put_bytes(w, "\n", 1);
}

}  // namespace

extern "C" void rtf_put(LayoutRtfWriter *w, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(w->text_buffer, sizeof w->text_buffer, format, args);
  va_end(args);
  if (n <= 0) return;
  // Pieces are 0-terminated texts: a piece holding a 0 byte ends there.
  const long length = static_cast<long>(std::strlen(w->text_buffer));
  put_bytes(w, w->text_buffer, length);
}

extern "C" void rtf_put_paper(LayoutRtfWriter *w) {
  rtf_put(w, "\\paperw%d\\paperh%d ", w->paper_width, w->paper_height);
  if (has(w, RTF_FLAG_LANDSCAPE)) rtf_put(w, "\\lndscpsxn ");
  rtf_put(w, "\\margl720\\margt720");
}

extern "C" void rtf_put_header(LayoutRtfWriter *w) {
  rtf_put(w, "{\\rtf1\\ansi ");
  if (w->lcid != 0) rtf_put(w, "\\deff4\\deflang%d{\\fonttbl", w->lcid);
  else rtf_put(w, "\\deff4{\\fonttbl");
  for (const char *font : kFontTable) rtf_put(w, "%s", font);
  rtf_put(w, "}");
  rtf_put_paper(w);
  rtf_put(w, " \\pard\\plain \\nowidctlpar\\widctlpar\\adjustright\\fs20");
  rtf_put(w, "\\linex0\\pard\\plain ");
}

extern "C" void rtf_put_page_separator(LayoutRtfWriter *w) {
  rtf_put(w, has(w, RTF_FLAG_NO_FRAMES | RTF_FLAG_PLAIN_FLOW) ? "\\page" : "\\page\\sect");
}

extern "C" void rtf_put_appended_page(LayoutRtfWriter *w) {
  rtf_put_page_separator(w);
  rtf_put_paper(w);
  rtf_put(w, "\\pard\\fs20 { \\par}\\pard");
}

extern "C" void rtf_put_document_end(LayoutRtfWriter *w) { rtf_put(w, "{\\pard\\par}}"); }

extern "C" void rtf_put_font_size(LayoutRtfWriter *w, int size) {
  rtf_put(w, "\\fs%d ", has(w, RTF_FLAG_PLAIN_FLOW) ? 24 : size);
}

extern "C" void rtf_put_font(LayoutRtfWriter *w, int font_class, int fixed_pitch) {
  rtf_put(w, "\\f%d ", fixed_pitch ? fixed_font_of(font_class) : font_class);
}

extern "C" void rtf_put_bold(LayoutRtfWriter *w, int on, int size) {
  if (has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_NO_BOLD)) return;
  if (size != 0) rtf_put(w, "\\fs%d ", on && size > 10 ? size - 2 : size);
  rtf_put(w, on ? "\\b " : "\\b0 ");
}

extern "C" void rtf_put_italic(LayoutRtfWriter *w, int on) {
  if (has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_NO_ITALIC)) return;
  rtf_put(w, on ? "\\i " : "\\i0 ");
}

extern "C" void rtf_put_underline(LayoutRtfWriter *w, int on) {
  if (has(w, RTF_FLAG_PLAIN_FLOW | RTF_FLAG_NO_UNDERLINE)) return;
  rtf_put(w, on ? "\\ul " : "\\ul0 ");
}

extern "C" void rtf_put_tab_stop(LayoutRtfWriter *w, int twips, int right, int leader) {
  if (leader) {
    rtf_put(w, "\\tldot");
  } else {
    if (has(w, RTF_FLAG_NO_TABS)) return;
    if (right) rtf_put(w, "\\tqr");
  }
  rtf_put(w, "\\tx%d ", twips);
}

extern "C" void rtf_put_frame(LayoutRtfWriter *w, int x, int y, int width) {
  // Note 4.
  if (width != 0 && x + width > w->paper_width) {
    width = w->paper_width - x;
    if (width < RTF_MARGIN_TWIPS) width = RTF_MARGIN_TWIPS;
  }
  x -= RTF_MARGIN_TWIPS;
  y -= RTF_MARGIN_TWIPS;
  rtf_put(w, "\\pard\\pvmrg\\phmrg\\posx%d\\posy%d ", x, y);
  if (has(w, RTF_FLAG_RAW_FRAMES)) {
    if (width != 0) rtf_put(w, "\\absw%d \\dxfrtext72 ", width);
    else rtf_put(w, "\\adjustright ");
    return;
  }
  if (width != 0) rtf_put(w, "\\absw%d ", width);
  else rtf_put(w, "\\adjustright ");
}

extern "C" int rtf_font_class(int code) {
  if (code >= 1025 && code <= 1119) return RTF_FONT_CYRILLIC;
  if (code >= 897 && code <= 991) return RTF_FONT_GREEK;
  if (code >= 256 && code <= 382) return RTF_FONT_CENTRAL;
  return RTF_FONT_REGULAR;
}

extern "C" void rtf_put_character(LayoutRtfWriter *w, RtfZone *zone, int index, int split_word) {
  uint16_t codes[RTF_CODES_MAX];
  int n = rtf_read_codes(&w->services, index, codes);
  const char reject = static_cast<char>(w->reject_byte);
  if (n == 0) {
    put_bytes(w, &reject, 1);
    return;
  }
  if (split_word && codes[n - 1] == '-') --n;
  const bool raw = has(w, RTF_FLAG_RAW_FRAMES);  // note 5
  const RtfLine *line = zone != nullptr && zone->lines != nullptr ? &zone->lines[zone->cursor]
                                                                  : nullptr;
  const bool fixed = line != nullptr && rtf_line_pitch(line) == 1 && !has(w, RTF_FLAG_PLAIN_FLOW);
  for (int i = 0; i < n; ++i) {
    int code = codes[i];
    if (code < RTF_WIDTH_CODES && zone != nullptr) {
      const int font_class = rtf_font_class(code);
      if (font_class != RTF_FONT_REGULAR && font_class != zone->current_font) {
        rtf_put_font(w, font_class, fixed);
        zone->current_font = font_class;
      }
    }
    if (code >= RTF_WIDTH_CODES && code != RTF_CODE_EURO) code = 31;
    if (code == RTF_CODE_EURO) {
      if (raw) rtf_put(w, "\\uc0\\u8364 ");
      else rtf_put(w, "\\u8364\\'%2x", w->reject_byte);
      continue;
    }
    if (code == 31) {
      put_bytes(w, &reject, 1);
      continue;
    }
    unsigned c = w->code_table[code];
    if (c == 0 && internal_code_letter(code) != 0) {   // note 3
      code = internal_code_letter(code);
      c = w->code_table[code];
    }
    const unsigned unicode = writer_unicode_of(static_cast<uint32_t>(code));  // note 6
    if (c == 0 && code >= ' ') {
      if (raw) rtf_put(w, "\\uc0\\u%u ", unicode);
      else rtf_put(w, "\\u%u\\'%2x", unicode, w->reject_byte);
      continue;
    }
    if (c == '{' || c == '}' || code == '\\') rtf_put(w, "\\");
    if (c >= 0x80) {
      // note 2: split words keep the fallback byte too
      if (raw) rtf_put(w, "\\uc0\\u%u ", unicode);
      else rtf_put(w, "\\u%u\\'%02x", unicode, c);
    } else {
      rtf_put(w, "%c", static_cast<char>(c));
    }
  }
}

extern "C" void rtf_put_picture(LayoutRtfWriter *w, const RtfZone *z) {
  if (w->page_rows == nullptr || w->row_buffer == nullptr) return;
  const int left = rtf_box_left(z), top = rtf_box_top(z);
  const int right = rtf_box_right(z), bottom = rtf_box_bottom(z);
  const int x0 = (left / 32) * 32;
  const int width = ((right + 15) / 32) * 32 - x0;
  const int height = bottom - top;
  if (width <= 0 || height <= 0) return;   // an empty box has no picture
  const uint32_t image_bytes = static_cast<uint32_t>(width) * height / 8;
  const uint32_t largest = image_bytes / 2 + 38;
  rtf_put(w, "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0\n");
  rtf_put(w, "\\picw%d\\pich%d\\picwgoal%d\\pichgoal%d\\wmetafile8\\bliptag-1234\\blipupi309 ",
          width * 254 / 10, height * 254 / 10, to_twips(w, width), to_twips(w, height));
  HexPiece head;
  head.u16(1);                            // memory metafile
  head.u16(9);                            // header size
  head.u16(0x0300);                       // version
  head.u32(image_bytes / 2 + 72);         // file size in words
  head.u16(0);                            // objects
  head.u32(largest);                      // largest record
  head.u16(0);
  head.u32(4); head.u16(0x0103); head.u16(8);                  // map mode: anisotropic
  head.u32(5); head.u16(0x020B); head.u16(0); head.u16(0);     // window origin
  head.u32(5); head.u16(0x020C); head.u16(height); head.u16(width);   // window extent
  head.u32(4); head.u16(0x0107); head.u16(4);                  // stretch mode
  head.u32(largest); head.u16(0x0F43);                         // stretch bitmap
  head.u32(0x00CC0020);                                        // source copy
  head.u16(0);                                                 // palette of RGB values
  head.u16(height); head.u16(width); head.u16(0); head.u16(0); // source
  head.u16(height); head.u16(width); head.u32(0);              // destination
  put_hex(w, head);
  HexPiece info;
  info.u32(40);
  info.u32(width);
  info.u32(height);
  info.u16(1);
  info.u16(1);
  info.u32(0);
  info.u32(image_bytes);
  info.u32(3780);
  info.u32(3780);
  info.u32(2);
  info.u32(2);
  info.u32(0);
  info.u32(0x00FFFFFF);
  put_hex(w, info);
  for (int r = bottom - 1; r >= top; --r) put_picture_row(w, r, x0 / 8, width / 8);
  HexPiece tail;
  tail.u32(4); tail.u16(0x0107); tail.u16(1);
  tail.u32(3); tail.u16(0);
  put_hex(w, tail);
  rtf_put(w, "}");
}
