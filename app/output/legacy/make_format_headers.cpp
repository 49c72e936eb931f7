/*
 * make_format_headers.cpp: writes the "header" resources of the legacy document formats.
 *
 *   make_format_headers <output folder>
 *     141.hdr   607 bytes  WordStar 2000 document start (the first 315 bytes are written)
 *     142.hdr  1024 bytes  MultiMate blocks 0 and 1
 *     143.hdr   640 bytes  Word for DOS header page (the first 128 bytes are written)
 *     144.hdr   100 bytes  DCA document: start fields and end-of-document fields
 *     145.hdr  2560 bytes  DisplayWrite document: block directory and four format blocks
 *     146.hdr   240 bytes  DisplayWrite text chain headers (bytes 0-140 first, 141-239 further)
 *
 * Every field is set by name below; whatever a field list does not name is 0.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// EBCDIC (code page 500) of the ASCII letters, digits and signs these templates use.
uint8_t ebcdic(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(0xF0 + (c - '0'));
  if (c >= 'A' && c <= 'I') return static_cast<uint8_t>(0xC1 + (c - 'A'));
  if (c >= 'J' && c <= 'R') return static_cast<uint8_t>(0xD1 + (c - 'J'));
  if (c >= 'S' && c <= 'Z') return static_cast<uint8_t>(0xE2 + (c - 'S'));
  if (c >= 'a' && c <= 'i') return static_cast<uint8_t>(0x81 + (c - 'a'));
  if (c >= 'j' && c <= 'r') return static_cast<uint8_t>(0x91 + (c - 'j'));
  if (c >= 's' && c <= 'z') return static_cast<uint8_t>(0xA2 + (c - 's'));
  switch (c) {
    case '(': return 0x4D;
    case ')': return 0x5D;
    case '.': return 0x4B;
    default: return 0x40;
  }
}

void put(Bytes &b, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t v : bytes) b.at(at++) = v;
}

void put_text(Bytes &b, size_t at, const char *text) {
  for (; *text != '\0'; ++text) b.at(at++) = static_cast<uint8_t>(*text);
}

void put_ebcdic(Bytes &b, size_t at, const char *text) {
  for (; *text != '\0'; ++text) b.at(at++) = ebcdic(*text);
}

void put_be16(Bytes &b, size_t at, unsigned v) {
  b.at(at) = static_cast<uint8_t>(v >> 8);
  b.at(at + 1) = static_cast<uint8_t>(v & 0xFF);
}

void put_le16(Bytes &b, size_t at, unsigned v) {
  b.at(at) = static_cast<uint8_t>(v & 0xFF);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// 141: WordStar 2000. A 215-byte identification block, then control codes 0x7F code ... code 0x7F.
Bytes ws2000() {
  Bytes b(607, 0);
  put(b, 0, {0x7F, 0x20});             // document start code
  put_text(b, 2, "WS2000");            // program
  b[8] = 0xFF;
  put_text(b, 9, "1.00");              // version
  put(b, 13, {0xFF, 0xFF, 0xFF, 0xFF});
  b[17] = 0x20;
  put_text(b, 18, "IBMGRAPHIC");       // printer
  for (size_t i = 28; i < 215; ++i) b[i] = 0xFF;  // identification block padding
  size_t at = 215;
  // Ruler: left 1, right 65, tab stops every 5 columns from 6, unused stops 0xFF.
  put(b, at, {0x7F, 0x5B, 1, 65});
  size_t tab = at + 4;
  for (int column = 6; column < 65; column += 5, tab += 2) put(b, tab, {1, static_cast<uint8_t>(column)});
  for (; tab < at + 66; ++tab) b[tab] = 0xFF;
  put(b, at + 66, {0x5B, 0x7F});
  at += 68;                            // 283
  put(b, at, {0x7F, 0x62, 0x31, 0x31, 0x62, 0x7F});  // justification code
  at += 6;                             // 289
  // Page format: page length 66 lines, top margin 3, bottom margin 8, first page number 1.
  put(b, at, {0x7F, 0x50, 66, 3, 8, 1, 0x50, 0x7F});
  at += 8;                             // 297
  // Page header: the page number placeholder "&%PAGE&".
  put(b, at, {0x7F, 0x48});
  put_text(b, at + 2, "&%PAGE&");
  put(b, at + 9, {0x48, 0x7F});
  at += 11;                            // 308
  put(b, at, {0x7F, 0x2E, 0x2E, 0x7F});  // end of the format section
  at += 4;                             // 312
  put(b, at, {0x7F, 0x76, 0x7F});      // start of text; the 315 used bytes end here
  return b;
}

// 142: MultiMate blocks 0 (document summary) and 1 (page table and block map).
Bytes multimate() {
  Bytes b(1024, 0);
  // Bytes 0-19: the document's name (set by the header writer).
  put(b, 480, {0x2E, 0x44});           // document kind ".D"
  b[483] = 0x37;                       // format version
  b[492] = 0x44;                       // default drive letter "D"
  b[507] = 0x01;                       // summary present
  b[512] = 0x02;                       // page table: the first page starts at block 2
  put(b, 768, {0x01, 0x01, 0x01});     // block map: highest block 1, blocks 0 and 1 end chains
  return b;
}

// 143: Word for DOS header page.
Bytes word_dos() {
  Bytes b(640, 0);
  put(b, 0, {0x31, 0xBE, 0x00, 0x00, 0x00, 0xAB});  // identification and tool
  b[14] = 265 & 0xFF;                  // text end (fc), 32 bits
  b[15] = 265 >> 8;
  const unsigned pages[6] = {4, 5, 5, 5, 5, 5};  // paragraph, font table, section, section table,
  for (int i = 0; i < 6; ++i) put_le16(b, 18 + 2 * static_cast<size_t>(i), pages[i]);  // page table, font names
  put_text(b, 30, "NORMAL.STY");       // style sheet
  put_le16(b, 96, 0);                  // page count word
  put_text(b, 98, "EPSONRX");          // printer
  return b;
}

// 144: DCA revisable-form text: begin document, document parameters, begin page, format, end.
Bytes dca() {
  return Bytes{0x00, 0x05, 0xE1, 0x03, 0x00,                                      // begin document
               0x00, 0x09, 0xE2, 0x05, 0x00, 0x00, 0x01, 0x01, 0x00,              // document parameters
               0x00, 0x05, 0xE1, 0x03, 0x00,                                      // begin document body
               0x00, 0x46, 0xE2, 0x01, 0x00,                                      // format, 70 bytes
               0x00, 0x13, 0xE5, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x3D, 0xE0, 0x02,
               0xD0, 0x02, 0xD0, 0x3B, 0x10,                                      //   page size
               0x00, 0x1E, 0xE6, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x90, 0x01, 0x00, 0x00,
               0x00, 0x00, 0x02, 0xD0, 0x2A, 0x30, 0x00, 0xF0, 0x02, 0x01, 0x00, 0x06, 0x00, 0x64,
               0x01, 0x04,                                                        //   line format
               0x00, 0x10, 0xE6, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x0B, 0x00,
               0x00, 0x10,                                                        //   tab stops
               0x00, 0x05, 0xE1, 0x06, 0x00,                                      // end of document
               0x00, 0x06, 0xE8, 0x07, 0x00, 0x0C};                               // last text: form feed
}

// 145: DisplayWrite document: block 0 directory, blocks 1 to 4 format chains.
Bytes displaywrite() {
  Bytes b(2560, 0);
  put(b, 0, {0x80, 0x00, 0x00, 0x09});  // document block, version
  put_ebcdic(b, 4, "DOCUMENT");         // document name
  // Directory: 7-byte entries from byte 89 {0, first block, text length (BE), 0, 0, 0}.
  const unsigned lengths[4] = {0x0011, 0x0139, 0x0139, 0x0086};
  size_t at = 89;
  for (int i = 0; i < 4; ++i, at += 7) {
    b[at + 1] = static_cast<uint8_t>(i + 1);
    put_be16(b, at + 2, lengths[i]);
  }
  put(b, at + 4, {0xFF, 0xFF});         // the last entry
  at += 7;
  b[80] = static_cast<uint8_t>(at - 79);  // directory end offset - 79
  b[85] = 4;                              // entries before the last one
  // Block 1: document field (length 0x11): id, kind, the document's EBCDIC title.
  size_t blk = 512;
  put(b, blk, {0x00, 0x01});
  put(b, blk + 2, {0x00, 0x11, 0xE1, 0x01, 0x01});
  put_ebcdic(b, blk + 7, "DOCUMENT  ");
  // Blocks 2 and 3: document and page format fields (length 0x139 each): page 8.5 x 11 inches in
  // twips (0x2FD0 x 0x3DE0), margins one inch (0x05A0), then neutral parameters.
  for (int k = 2; k <= 3; ++k) {
    blk = 512 * static_cast<size_t>(k);
    put(b, blk, {0x00, static_cast<uint8_t>(k)});
    put(b, blk + 2, {0x01, 0x39, 0xE2, static_cast<uint8_t>(k == 2 ? 0x01 : 0x02), 0x00});
    put(b, blk + 7, {0x2F, 0xD0, 0x3D, 0xE0, 0x05, 0xA0, 0x05, 0xA0, 0x05, 0xA0, 0x05, 0xA0});
  }
  // Block 4: the footnote-continuation notice (length 0x86), EBCDIC text padded with spaces.
  blk = 2048;
  put(b, blk, {0x00, 0x04});
  put(b, blk + 2, {0x00, 0x86, 0xE8, 0x07, 0x00});
  for (size_t i = blk + 7; i < blk + 2 + 0x86; ++i) b[i] = 0x40;
  put_ebcdic(b, blk + 7, "(Footnote continued on next page)");
  return b;
}

// 146: the first block of a page's first chain (0-140) and of a further chain (141-239).
Bytes chain_headers() {
  Bytes b(240, 0);
  // First header. Bytes 0-1 block header (0, block number).
  put(b, 2, {0x00, 0x0B, 0xE1, 0x01, 0x03});   // page field: six EBCDIC digits, page at 8-10
  put_ebcdic(b, 7, "000000");
  put(b, 13, {0x00, 0x1A, 0xE2, 0x01, 0x00});  // page format: size and margins in twips
  put(b, 18, {0x2F, 0xD0, 0x3D, 0xE0, 0x05, 0xA0, 0x05, 0xA0, 0x05, 0xA0, 0x05, 0xA0});
  put(b, 39, {0x00, 0x08, 0xE3, 0x01});        // page number field: byte 43 the page in BCD
  put(b, 44, {0x00, 0x00, 0x00});
  // Line format (bytes 47-135): one field filling the rest of the header.
  put(b, 47, {0x00, 0x59, 0xE6, 0x01, 0x00, 0x00, 0x1A, 0x00, 0x90, 0x01, 0x00, 0x67, 0x01});
  put(b, 136, {0x00, 0x00, 0xE8, 0x07, 0x00});  // text field: length word (136-137), 0xE8 0x07 0x00
  // Further header (from 141). Bytes 0-1 block header.
  const size_t f = 141;
  put(b, f + 2, {0x00, 0x1F, 0xE2, 0x01, 0x00});
  put(b, f + 7, {0x2F, 0xD0, 0x3D, 0xE0, 0x05, 0xA0, 0x05, 0xA0, 0x05, 0xA0, 0x05, 0xA0});
  put(b, f + 33, {0x00, 0x08, 0xE3, 0x01});    // page number field: byte 37 the page in BCD
  put(b, f + 41, {0x00, 0x35, 0xE6, 0x01, 0x00, 0x00, 0x1A, 0x00, 0x90, 0x01, 0x00, 0x67, 0x01});
  put(b, f + 94, {0x00, 0x00, 0xE8, 0x07, 0x00});  // text field: length word (94-95)
  return b;
}

void write_file(const std::string &folder, const char *name, const Bytes &bytes) {
  const std::string path = folder + "/" + name, temp = path + ".new";
  FILE *f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0 ||
      std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "make_format_headers: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_format_headers <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  write_file(folder, "141.hdr", ws2000());
  write_file(folder, "142.hdr", multimate());
  write_file(folder, "143.hdr", word_dos());
  write_file(folder, "144.hdr", dca());
  write_file(folder, "145.hdr", displaywrite());
  write_file(folder, "146.hdr", chain_headers());
  return 0;
}
