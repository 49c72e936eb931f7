// Writes the program's image format list (resource RCDATA 131): a 16-bit count, then 10-byte
// records {16-bit name text, 6-byte extension padded with zeros, 16-bit ImageFileFormat}, all
// little-endian. Eight records are stored; the count says that the first four are offered.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_image_format_list <output file>\n");
    return 2;
  }
  struct Entry {
    uint16_t text;
    const char *extension;
    uint16_t format;
  } entries[] = {
      {0x17A0, ".tif", 0x0101}, {0x17A1, ".tif", 0x0100}, {0x17A3, ".pcx", 0x0205},
      {0x17A7, ".tif", 0x010B}, {0x17A4, ".tif", 0x0102}, {0x17A5, ".tif", 0x0103},
      {0x17A2, ".msp", 0x0708}, {0x17A6, ".img", 0x0306},
  };
  std::vector<uint8_t> bytes = {4, 0};
  for (const Entry &e : entries) {
    bytes.push_back(static_cast<uint8_t>(e.text));
    bytes.push_back(static_cast<uint8_t>(e.text >> 8));
    char extension[6] = {};
    std::memcpy(extension, e.extension, std::strlen(e.extension));
    bytes.insert(bytes.end(), extension, extension + 6);
    bytes.push_back(static_cast<uint8_t>(e.format));
    bytes.push_back(static_cast<uint8_t>(e.format >> 8));
  }
  FILE *f = std::fopen(argv[1], "wb");
  if (f == nullptr) return 1;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
