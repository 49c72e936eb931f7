/*
 * make_text_tables.cpp: writes the output's text tables (resources of type "cvt").
 *
 *   make_text_tables <output folder>
 *     pseudo.cvt     512 bytes: the pseudo-code character of each pseudo-code byte (ANSI), then
 *                    the pseudo-code byte of each ANSI byte
 *     ebcdt500.cvt   512 bytes: the same with EBCDIC (IBM code page 500) in place of ANSI
 *     pseudoem.cvt   512 bytes: pseudo.cvt with its first half in the OEM code page 437
 *     cp1255.cvt     512 bytes: the Unicode code (16-bit little-endian, 0 = none) of each byte
 *     cp1256.cvt       of Windows code pages 1255 (Hebrew) and 1256 (Arabic)
 *     cp9xxtou.cvt   row tables (tools/text_tables/row_table.h) of the double-byte code pages
 *     utocp9xx.cvt     932, 936, 949 and 950: code page -> Unicode and Unicode -> code page
 *
 * Notes
 *  1. Every table comes from the C library's converter (iconv), strictly (no transliteration),
 *     except the OEM half: an ANSI character that code page 437 lacks takes iconv's
 *     transliteration when that is one byte, else '?'.
 *  2. The pseudo code: 1-26 "A"-"Z", 27-52 "a"-"z", 53-62 "0"-"9", 63-82 and 109-120 the signs
 *     listed below, 88-103 ANSI 0xF0-0xFF, 128-239 ANSI 0x80-0xEF, 254 space, 0 line feed; all
 *     others ANSI 0. Backwards: space 254, line feed 0, other control bytes (and 0x7F) 255.
 *  3. Private-use characters (U+E000-U+F8FF) and surrogates are left out of the double-byte tables.
 */
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Converts `in` from one code page to another; false when iconv refuses any of it.
bool convert(const char *to, const char *from, const std::string &in, std::string &out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "make_text_tables: iconv cannot convert %s to %s\n", from, to);
    std::exit(2);
  }
  char buffer[64];
  char *src = const_cast<char *>(in.data());
  size_t src_left = in.size();
  char *dst = buffer;
  size_t dst_left = sizeof buffer;
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  bool ok = r != static_cast<size_t>(-1) && src_left == 0;
  if (ok) {
    // Flush a shift state (none of these pages has one, but be exact).
    ok = iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<size_t>(-1);
  }
  iconv_close(cd);
  out.assign(buffer, static_cast<size_t>(dst - buffer));
  return ok;
}

// One UTF-16LE unit from a conversion result, or 0 when it is not exactly one BMP character.
uint16_t single_unit(const std::string &utf16) {
  if (utf16.size() != 2) return 0;
  uint16_t u = static_cast<unsigned char>(utf16[0]) | (static_cast<unsigned char>(utf16[1]) << 8);
  if (u >= 0xD800 && u <= 0xDFFF) return 0;
  if (u >= 0xE000 && u <= 0xF8FF) return 0;
  return u;
}

std::string utf16_of(uint16_t u) {
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

Bytes pseudo_table() {
  static const unsigned char signs_a[20] = {0x60, 0x21, 0x22, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2B,
                                            0x2C, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3D, 0x3F, 0x5E, 0x5F};
  static const unsigned char signs_b[12] = {0x2A, 0x23, 0x3C, 0x3E, 0x5B, 0x5C, 0x5D, 0x7B, 0x7C, 0x7D, 0x7E, 0x40};
  Bytes t(512, 0);
  t[0] = 0x0A;
  for (int i = 0; i < 26; ++i) t[1 + i] = static_cast<unsigned char>('A' + i);
  for (int i = 0; i < 26; ++i) t[27 + i] = static_cast<unsigned char>('a' + i);
  for (int i = 0; i < 10; ++i) t[53 + i] = static_cast<unsigned char>('0' + i);
  for (int i = 0; i < 20; ++i) t[63 + i] = signs_a[i];
  for (int i = 0; i < 16; ++i) t[88 + i] = static_cast<unsigned char>(0xF0 + i);
  for (int i = 0; i < 12; ++i) t[109 + i] = signs_b[i];
  for (int i = 128; i <= 239; ++i) t[i] = static_cast<unsigned char>(i);
  t[254] = 0x20;
  // Backwards: control bytes first, then every character of the first half.
  for (int a = 0; a < 0x20; ++a) t[256 + a] = 255;
  t[256 + 0x7F] = 255;
  for (int p = 1; p < 256; ++p) {
    if (t[p] > 0x20) t[256 + t[p]] = static_cast<unsigned char>(p);
  }
  t[256 + 0x20] = 254;
  t[256 + 0x0A] = 0;
  return t;
}

// The byte of ANSI character `a` in another single-byte page, 0 for ANSI 0; `fallback` when the
// page lacks it (with `translit`: iconv's one-byte transliteration first).
unsigned char ansi_to(const char *page, unsigned char a, bool translit, unsigned char fallback) {
  if (a == 0) return 0;
  std::string out;
  if (convert(page, "CP1252", std::string(1, static_cast<char>(a)), out) && out.size() == 1)
    return static_cast<unsigned char>(out[0]);
  if (translit) {
    std::string tl = std::string(page) + "//TRANSLIT";
    if (convert(tl.c_str(), "CP1252", std::string(1, static_cast<char>(a)), out) && out.size() == 1)
      return static_cast<unsigned char>(out[0]);
  }
  return fallback;
}

Bytes ebcdic_table(const Bytes &pseudo) {
  std::string question;
  convert("IBM500", "CP1252", "?", question);
  const unsigned char q = static_cast<unsigned char>(question[0]);
  Bytes t(512, 0);
  for (int p = 0; p < 256; ++p) t[p] = ansi_to("IBM500", pseudo[p], false, q);
  for (int e = 0; e < 256; ++e) {
    std::string out;
    if (convert("CP1252", "IBM500", std::string(1, static_cast<char>(e)), out) && out.size() == 1)
      t[256 + e] = pseudo[256 + static_cast<unsigned char>(out[0])];
    else
      t[256 + e] = 255;
  }
  return t;
}

Bytes oem_table(const Bytes &pseudo) {
  Bytes t = pseudo;
  for (int p = 0; p < 256; ++p) t[p] = ansi_to("CP437", pseudo[p], true, '?');
  return t;
}

Bytes single_byte_to_unicode(const char *page) {
  Bytes t(512, 0);
  for (int b = 1; b < 256; ++b) {
    std::string out;
    if (!convert("UTF-16LE", page, std::string(1, static_cast<char>(b)), out)) continue;
    uint16_t u = single_unit(out);
    t[2 * b] = static_cast<unsigned char>(u & 0xFF);
    t[2 * b + 1] = static_cast<unsigned char>(u >> 8);
  }
  return t;
}

// Packs 65,536 values into a row table (row_table.h).
Bytes pack_rows(const std::vector<uint16_t> &flat) {
  Bytes t(512, 0);
  int rows = 0;
  for (int hi = 0; hi < 256; ++hi) {
    bool any = false;
    for (int lo = 0; lo < 256 && !any; ++lo) any = flat[hi * 256 + lo] != 0;
    if (!any) continue;
    ++rows;
    t[2 * hi] = static_cast<unsigned char>(rows & 0xFF);
    t[2 * hi + 1] = static_cast<unsigned char>(rows >> 8);
    for (int lo = 0; lo < 256; ++lo) {
      uint16_t v = flat[hi * 256 + lo];
      t.push_back(static_cast<unsigned char>(v & 0xFF));
      t.push_back(static_cast<unsigned char>(v >> 8));
    }
  }
  return t;
}

Bytes multibyte_to_unicode(const char *page) {
  std::vector<uint16_t> flat(65536, 0);
  for (int b = 1; b < 256; ++b) {
    std::string out;
    if (convert("UTF-16LE", page, std::string(1, static_cast<char>(b)), out)) flat[b] = single_unit(out);
  }
  for (int lead = 0x81; lead < 0xFF; ++lead) {
    if (flat[lead] != 0) continue;  // a single-byte character is no lead byte
    for (int trail = 0x21; trail < 0xFF; ++trail) {
      std::string in{static_cast<char>(lead), static_cast<char>(trail)}, out;
      if (convert("UTF-16LE", page, in, out)) flat[lead << 8 | trail] = single_unit(out);
    }
  }
  return pack_rows(flat);
}

Bytes unicode_to_multibyte(const char *page) {
  std::vector<uint16_t> flat(65536, 0);
  for (int u = 1; u < 65536; ++u) {
    if ((u >= 0xD800 && u <= 0xDFFF) || (u >= 0xE000 && u <= 0xF8FF)) continue;
    std::string out;
    if (!convert(page, "UTF-16LE", utf16_of(static_cast<uint16_t>(u)), out)) continue;
    if (out.size() == 1)
      flat[u] = static_cast<unsigned char>(out[0]);
    else if (out.size() == 2)
      flat[u] = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
  }
  return pack_rows(flat);
}

void write_file(const std::string &folder, const char *name, const Bytes &bytes) {
  std::string path = folder + "/" + name;
  std::string temp = path + ".new";
  FILE *f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_text_tables: cannot write %s: %s\n", temp.c_str(), std::strerror(errno));
    std::exit(1);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "make_text_tables: cannot rename %s: %s\n", temp.c_str(), std::strerror(errno));
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_text_tables <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const Bytes pseudo = pseudo_table();
  write_file(folder, "pseudo.cvt", pseudo);
  write_file(folder, "ebcdt500.cvt", ebcdic_table(pseudo));
  write_file(folder, "pseudoem.cvt", oem_table(pseudo));
  write_file(folder, "cp1255.cvt", single_byte_to_unicode("CP1255"));
  write_file(folder, "cp1256.cvt", single_byte_to_unicode("CP1256"));
  static const char *const pages[] = {"932", "936", "949", "950"};
  for (const char *page : pages) {
    const std::string cp = std::string("CP") + page;
    write_file(folder, (std::string("cp") + page + "tou.cvt").c_str(), multibyte_to_unicode(cp.c_str()));
    write_file(folder, (std::string("utocp") + page + ".cvt").c_str(), unicode_to_multibyte(cp.c_str()));
  }
  return 0;
}
