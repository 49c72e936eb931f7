/*
 * make_code_tables.cpp: writes the program's six code tables ("cvt" resources).
 *
 *   make_code_tables <folder>   writes ucod2lat.cvt, ucod2trk.cvt, ucod2eas.cvt, ucod2grk.cvt,
 *                               ucod2cyr.cvt and ucod2bal.cvt into the folder
 *
 * A table is 1,792 bytes: for each 16-bit code 0 to 1,279 its byte in the table's code page
 * (0 = none), then for each byte 0 to 255 its code as a big-endian 16-bit number (0 = none).
 *
 * Notes
 *  1. The rule for a table on code page P: bytes 0 to 31 and 127 have no code; bytes 0x20 to
 *     0x7E and 0xA0 to 0xFF map to their character in P and back, as far as that character is
 *     below 1,280; bytes 0x80 to 0x9F map to the codes 0x80 to 0x9F and back. The characters of
 *     P come from the C library's converters (iconv).
 *  2. Each table then has its listed departures: a pair maps both ways, replacing what the
 *     byte and the code mapped to before; a one-way entry gives the byte a code without giving
 *     the code a byte; a byte given code 0 has no code and its former code no byte.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <iconv.h>

namespace {

struct Departure {
  int byte;
  int code;     // 0: the byte has no code
  bool one_way;
};

struct TableRecipe {
  const char *file;
  const char *charset;
  Departure departures[24];
};

constexpr Departure kEnd = {-1, 0, false};

const TableRecipe kTables[] = {
    {"ucod2lat.cvt", "CP1252",
     {{0x80, 8364, true}, {0x8C, 338, false}, {0x9C, 339, false}, {0x9F, 376, false}, kEnd}},
    {"ucod2trk.cvt", "CP1254", {{0x80, 8364, true}, kEnd}},
    {"ucod2eas.cvt", "CP1250",
     {{0x80, 8364, true}, {0x8A, 352, false}, {0x8C, 346, false}, {0x8D, 356, false},
      {0x8E, 381, false}, {0x8F, 377, false}, {0x9A, 353, false}, {0x9C, 347, false},
      {0x9D, 357, false}, {0x9E, 382, false}, {0x9F, 378, false}, {0xA0, 0, false},
      {0xA1, 0, false}, {0xA2, 0, false}, {0xB2, 0, false}, {0xFF, 0, false},
      {0xBD, 189, false}, kEnd}},
    {"ucod2grk.cvt", "CP1253",
     {{0x80, 8364, true}, {0x81, 0, false}, {0x88, 0, false}, {0x8A, 0, false},
      {0x8C, 0, false}, {0x8D, 0, false}, {0x8E, 0, false}, {0x8F, 0, false},
      {0x90, 0, false}, {0x98, 0, false}, {0x9A, 0, false}, {0x9C, 0, false},
      {0x9D, 0, false}, {0x9E, 0, false}, {0x9F, 0, false}, {0x89, 153, false},
      {0xA0, 0, false}, {0xA1, 0, false}, {0xAA, 170, false}, {0xB4, 180, false},
      {0xD2, 930, false}, kEnd}},
    {"ucod2cyr.cvt", "CP1251",
     {{0x80, 1026, false}, {0x81, 1027, false}, {0x83, 1107, false}, {0x8A, 1033, false},
      {0x8C, 1034, false}, {0x8D, 1036, false}, {0x8E, 1035, false}, {0x8F, 1039, false},
      {0x90, 1106, false}, {0x9A, 1113, false}, {0x9C, 1114, false}, {0x9D, 1116, false},
      {0x9E, 1115, false}, {0x9F, 1119, false}, {0x88, 8364, true}, {0xA5, 0, false},
      {0xB4, 0, false}, {0xB9, 1024, false}, kEnd}},
    {"ucod2bal.cvt", "CP1257",
     {{0x80, 8364, true}, {0xA2, 0, false}, {0xFF, 0, false}, {0xA8, 168, false},
      {0xB8, 184, false}, kEnd}},
};

constexpr int kCodes = 1280;

/* The character of byte b in the code page, or 0 when it has none. */
unsigned decode(iconv_t cd, unsigned char b) {
  char in[1] = {static_cast<char>(b)};
  unsigned char out[8];
  char *ip = in;
  char *op = reinterpret_cast<char *>(out);
  size_t il = 1, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || sizeof out - ol != 4) return 0;
  return (static_cast<unsigned>(out[0]) << 24) | (out[1] << 16) | (out[2] << 8) | out[3];
}

bool make_table(const TableRecipe &recipe, const std::string &folder) {
  iconv_t cd = iconv_open("UCS-4BE", recipe.charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "make_code_tables: no converter for %s: %s\n", recipe.charset, std::strerror(errno));
    return false;
  }
  unsigned code_of[256] = {0};
  unsigned char byte_of[kCodes] = {0};
  for (int b = 0; b < 256; ++b) {
    unsigned code = 0;
    if ((b >= 0x20 && b <= 0x7E) || b >= 0xA0) code = decode(cd, static_cast<unsigned char>(b));
    else if (b >= 0x80 && b <= 0x9F) code = static_cast<unsigned>(b);
    if (code >= kCodes) code = 0;
    code_of[b] = code;
    if (code != 0) byte_of[code] = static_cast<unsigned char>(b);
  }
  iconv_close(cd);
  for (const Departure &d : recipe.departures) {
    if (d.byte < 0) break;
    unsigned old = code_of[d.byte];
    if (old != 0 && old < kCodes && byte_of[old] == d.byte) byte_of[old] = 0;
    code_of[d.byte] = static_cast<unsigned>(d.code);
    if (!d.one_way && d.code != 0 && d.code < kCodes) byte_of[d.code] = static_cast<unsigned char>(d.byte);
  }
  unsigned char table[kCodes + 512];
  std::memcpy(table, byte_of, kCodes);
  for (int b = 0; b < 256; ++b) {
    table[kCodes + 2 * b] = static_cast<unsigned char>(code_of[b] >> 8);
    table[kCodes + 2 * b + 1] = static_cast<unsigned char>(code_of[b] & 0xFF);
  }
  std::string path = folder + "/" + recipe.file;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "make_code_tables: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(table, 1, sizeof table, f) == sizeof table;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "make_code_tables: write error on %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_code_tables <folder>\n");
    return 2;
  }
  for (const TableRecipe &recipe : kTables)
    if (!make_table(recipe, argv[1])) return 1;
  return 0;
}
