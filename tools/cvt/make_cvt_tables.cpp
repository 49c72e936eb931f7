/*
 * make_cvt_tables.cpp: writes the engine's six code tables (resources of type "cvt").
 *
 *   make_cvt_tables <output folder>
 *     writes ucod2lat.cvt, ucod2grk.cvt, ucod2cyr.cvt, ucod2eas.cvt, ucod2trk.cvt, ucod2bal.cvt
 *
 * A table is 1,792 bytes: for each 16-bit code 0..1279 its 8-bit byte (0 = none), then 256
 * big-endian 16-bit codes, the code of each byte (0 = none).
 *
 * Notes
 *  1. The rule, for a table built on Windows code page P: bytes 0..31 and 127 have no code and the
 *     codes 0..31 and 127 no byte; bytes 0x20..0x7E and 0xA0..0xFF map to their character in P
 *     and back, as far as that character is below 1280; bytes 0x80..0x9F map to the codes
 *     0x80..0x9F and back. The characters of P come from the C library's converter (iconv).
 *  2. Then each table's departures are applied in order: a pair both ways (byte -> code and
 *     code -> byte), a byte's code alone ("one way"; the code keeps the byte it had), a one-way
 *     pair whose own code loses its byte, and bytes that lose their code (the code they had loses
 *     its byte too).
 */
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCodes = 1280;
constexpr int kTableBytes = 1792;

enum class Kind { Both, OneWay, OneWayNoBack, None };

struct Departure {
  Kind kind;
  int byte;
  int code;  // unused for Kind::None
};

struct TableSpec {
  const char *file;
  const char *code_page;
  std::vector<Departure> departures;
};

std::vector<Departure> both(std::initializer_list<std::pair<int, int>> pairs) {
  std::vector<Departure> out;
  for (const auto &p : pairs) out.push_back({Kind::Both, p.first, p.second});
  return out;
}

std::vector<Departure> none(std::initializer_list<int> bytes) {
  std::vector<Departure> out;
  for (int b : bytes) out.push_back({Kind::None, b, 0});
  return out;
}

std::vector<Departure> join(std::initializer_list<std::vector<Departure>> parts) {
  std::vector<Departure> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Departure kEuroOneWay{Kind::OneWay, 0x80, 8364};

std::vector<TableSpec> tables() {
  return {
      {"ucod2lat.cvt", "CP1252",
       join({{{Kind::OneWayNoBack, 0x80, 8364}}, both({{0x8C, 338}, {0x9C, 339}, {0x9F, 376}})})},
      {"ucod2trk.cvt", "CP1254", {kEuroOneWay}},
      {"ucod2eas.cvt", "CP1250",
       join({{kEuroOneWay},
             both({{0x8A, 352}, {0x8C, 346}, {0x8D, 356}, {0x8E, 381}, {0x8F, 377}, {0x9A, 353}, {0x9C, 347},
                   {0x9D, 357}, {0x9E, 382}, {0x9F, 378}}),
             none({0xA0, 0xA1, 0xA2, 0xB2, 0xFF}), both({{0xBD, 189}})})},
      {"ucod2grk.cvt", "CP1253",
       join({{kEuroOneWay},
             none({0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F}),
             both({{0x89, 153}}), none({0xA0, 0xA1}), both({{0xAA, 170}, {0xB4, 180}, {0xD2, 930}})})},
      {"ucod2cyr.cvt", "CP1251",
       join({both({{0x80, 1026}, {0x81, 1027}, {0x83, 1107}, {0x8A, 1033}, {0x8C, 1034}, {0x8D, 1036}, {0x8E, 1035},
                   {0x8F, 1039}, {0x90, 1106}, {0x9A, 1113}, {0x9C, 1114}, {0x9D, 1116}, {0x9E, 1115}, {0x9F, 1119}}),
             {{Kind::OneWay, 0x88, 8364}}, none({0xA5, 0xB4}), both({{0xB9, 1024}})})},
      {"ucod2bal.cvt", "CP1257", join({{kEuroOneWay}, none({0xA2, 0xFF}), both({{0xA8, 168}, {0xB8, 184}})})},
  };
}

// The character of one byte in the code page, or -1 when the code page has none.
long character_of(iconv_t cd, int byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8];
  char *ip = in, *op = reinterpret_cast<char *>(out);
  size_t il = 1, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != sizeof out - 4) return -1;
  return (static_cast<long>(out[0]) << 24) | (out[1] << 16) | (out[2] << 8) | out[3];
}

bool build(const TableSpec &spec, std::vector<uint8_t> &table) {
  iconv_t cd = iconv_open("UTF-32BE", spec.code_page);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "make_cvt_tables: no converter for %s: %s\n", spec.code_page, std::strerror(errno));
    return false;
  }
  int code_of[256] = {};
  int byte_of[kCodes] = {};
  for (int b = 0; b < 256; ++b) {  // note 1
    int c = 0;
    if (b >= 0x80 && b <= 0x9F) {
      c = b;
    } else if ((b >= 0x20 && b <= 0x7E) || b >= 0xA0) {
      const long ch = character_of(cd, b);
      c = ch > 0 && ch < kCodes ? static_cast<int>(ch) : 0;
    }
    code_of[b] = c;
    if (c != 0) byte_of[c] = b;
  }
  iconv_close(cd);
  for (const Departure &d : spec.departures) {  // note 2
    switch (d.kind) {
      case Kind::Both:
        code_of[d.byte] = d.code;
        if (d.code < kCodes) byte_of[d.code] = d.byte;
        break;
      case Kind::OneWay:
        code_of[d.byte] = d.code;
        break;
      case Kind::OneWayNoBack:
        code_of[d.byte] = d.code;
        if (byte_of[d.byte] == d.byte) byte_of[d.byte] = 0;
        break;
      case Kind::None: {
        const int old = code_of[d.byte];
        code_of[d.byte] = 0;
        if (old > 0 && old < kCodes && byte_of[old] == d.byte) byte_of[old] = 0;
        break;
      }
    }
  }
  table.assign(kTableBytes, 0);
  for (int c = 0; c < kCodes; ++c) table[c] = static_cast<uint8_t>(byte_of[c]);
  for (int b = 0; b < 256; ++b) {
    table[kCodes + 2 * b] = static_cast<uint8_t>(code_of[b] >> 8);
    table[kCodes + 2 * b + 1] = static_cast<uint8_t>(code_of[b] & 0xFF);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cvt_tables <output folder>\n");
    return 2;
  }
  for (const TableSpec &spec : tables()) {
    std::vector<uint8_t> table;
    if (!build(spec, table)) return 1;
    const std::string path = std::string(argv[1]) + "/" + spec.file;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(table.data(), 1, table.size(), f) != table.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "make_cvt_tables: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
