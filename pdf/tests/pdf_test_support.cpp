/*
 * pdf_test_support.cpp: fixtures of the PDF plug-in's tests (see pdf_test_support.h).
 */
#include "pdf/tests/pdf_test_support.h"

#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Builds the pages and images that the tests feed to the plug-in, and takes the written files
// apart again. A TestPage gathers words into one sequence and passes it with its parameters to
// pdf_create_entry, while image_callback serves encodings made beforehand by libjpeg or libtiff.
// The written bytes are then read back by following the cross-reference sections from the last
// startxref, and objects are looked up through those sections. The records point into the TestPage
// itself, so a page has to stay where it was built and must not be copied.
TestPage::TestPage(int resolution, uint16_t width, uint16_t height) {
  description.resolution = resolution;
  doc.page = &description;
  cursor.sequences[0] = &sequence;
  cursor.sequence_count = 1;
  params.page_width = width;
  params.page_height = height;
  params.open_action = 1;
}

// The item holds bare pointers to its text and font. These live in deques because push_back on a
// deque leaves earlier elements in place. The items themselves are in a vector, so the returned
// reference holds only until the next word is added.
FormatPDFTextItem &TestPage::word(const std::string &text, int32_t baseline, uint16_t left,
                                  uint16_t right, bool end_of_line, uint16_t font_class,
                                  uint16_t size, uint8_t style) {
  descriptions.push_back(FormatPDFFontDescription{font_class});
  fonts.push_back(FormatPDFFontRef{&descriptions.back(), size});
  texts.push_back(text);
  FormatPDFTextItem item{};
  item.baseline = baseline;
  item.font = &fonts.back();
  // One number for each pair of class and size as long as the size is below 256: class 1 at 12
  // points gives 268.
  item.font_identity = font_class * 256 + size;
  item.style = style;
  item.text = texts.back().c_str();
  item.left = left;
  item.right = right;
  item.word_number = next_word++;
  item.end_of_line = end_of_line ? 1 : 0;
  sequence.items.push_back(item);
  return sequence.items.back();
}

void TestPage::line(const std::string &text, int32_t baseline, uint16_t left, uint16_t font_class,
                    uint16_t size, uint8_t style) {
  std::istringstream in(text);
  std::vector<std::string> parts;
  std::string w;
  while (in >> w) parts.push_back(w);
  uint16_t x = left;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Each byte counts as twice the point size. At 12 points "The" placed at 300 is 72 wide and
    // ends at 372, and after a gap of 24 the next word starts at 396.
    uint16_t width = static_cast<uint16_t>(parts[i].size() * size * 2);
    word(parts[i], baseline, x, static_cast<uint16_t>(x + width), i + 1 == parts.size(), font_class,
         size, style);
    x = static_cast<uint16_t>(x + width + size * 2);
  }
}

// Keeps the pointer of path.c_str(), so the string must outlive the use of the parameters.
FormatPDFParams &TestPage::params_for(const std::string &path, int32_t mode, uint32_t flags,
                                      int32_t append) {
  params.text_items = &cursor;
  params.output_path = path.c_str();
  params.mode = mode;
  params.flags = flags;
  params.append = append;
  return params;
}

// The parameters stay in the page after the call, so a test can read what the plug-in stored in
// them.
int TestPage::write(const std::string &path, int32_t mode, uint32_t flags, int32_t append) {
  params_for(path, mode, flags, append);
  return pdf_create_entry(&doc, &params);
}

std::vector<uint8_t> make_jpeg(int width, int height, int components) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error manager must be set before the compressor is created. The standard one ends the
  // process on a fatal error, so there is no failure to return.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // A null buffer with size 0 makes libjpeg allocate and grow the output with malloc, which is why
  // it is released with free below.
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components == 1 ? 1 : 3;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so they follow it, and the quality comes after
  // them because they would overwrite it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Three bytes a pixel are enough for both kinds; a grey image uses the first third.
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width && components == 1; ++x)
      row[x] = static_cast<unsigned char>((x + cinfo.next_scanline) & 0xFF);
    for (int x = 0; x < width && components != 1; ++x) {
      // Red rises from left to right and green from top to bottom: at a width of 200, column 100
      // gets 127.
      row[x * 3] = static_cast<unsigned char>(x * 255 / (width ? width : 1));
      row[x * 3 + 1] = static_cast<unsigned char>(cinfo.next_scanline * 255 / height);
      row[x * 3 + 2] = 128;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // The pointer and size are final only after this call. Destroying the compressor does not free
  // the buffer, so it can be copied afterwards.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Gets bare Group 4 data by letting libtiff write a whole file and then reading its strip back
// undecoded. An empty result means that a file could not be opened or the strip not be read.
std::vector<uint8_t> make_g4(int width, int height) {
  // A file of its own: tests of several processes make images at the same time.
  static int serial = 0;
  std::string dir = std::string(QUILLORA_BINARY_DIR) + "/pdf/test-output";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/g4-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tif";
  TIFF *tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // One strip holds all rows, so strip 0 is the complete encoded image.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // Eight pixels to a byte, rounded up: a width of 100 takes 13 bytes.
  std::vector<uint8_t> row((width + 7) / 8);
  for (int y = 0; y < height; ++y) {
    // Bands of eight rows: 0 to 7 are white, since 0 is white here, and 8 to 15 alternate four
    // black and four white pixels.
    for (size_t i = 0; i < row.size(); ++i) row[i] = ((y / 8) % 2) ? 0xF0 : 0x00;
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  // Closing writes out the pending strip and the directory, so the file can be read only after it.
  TIFFClose(tif);
  tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return {};
  tmsize_t size = TIFFRawStripSize(tif, 0);
  std::vector<uint8_t> out(static_cast<size_t>(size));
  tmsize_t got = TIFFReadRawStrip(tif, 0, out.data(), size);
  TIFFClose(tif);
  std::filesystem::remove(path);
  // A failed read returns -1 and becomes an empty result.
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

// The user value is the address of an ImageSource. The caller gets pointers into its vectors, so
// the source must stay alive and unchanged during the write.
int32_t image_callback(intptr_t user, int32_t *colour, void **data, int32_t *size, int32_t *height,
                       int32_t *width, int32_t reduction) {
  auto *source = reinterpret_cast<ImageSource *>(user);
  ++source->calls;
  // A reduction other than 8 is answered with the full image.
  bool thumb = reduction == 8;
  std::vector<uint8_t> &bytes = thumb ? source->thumb : source->full;
  *colour = thumb ? source->thumb_colour : source->full_colour;
  *data = bytes.data();
  *size = static_cast<int32_t>(bytes.size());
  *height = thumb ? source->thumb_height : source->full_height;
  *width = thumb ? source->thumb_width : source->full_width;
  return 1;
}

ImageSource g4_source(int width, int height) {
  ImageSource s;
  s.full = make_g4(width, height);
  s.full_width = width;
  s.full_height = height;
  // The small image is drawn anew, not scaled down. The division truncates, so 2480 x 3508 gives
  // 310 x 438.
  s.thumb = make_g4(width / 8, height / 8);
  s.thumb_width = width / 8;
  s.thumb_height = height / 8;
  return s;
}

ImageSource jpeg_source(int width, int height, int components) {
  ImageSource s;
  s.full = make_jpeg(width, height, components);
  // Grey JPEGs get the same code as colour ones, so the code does not tell them apart.
  s.full_colour = 3;
  s.full_width = width;
  s.full_height = height;
  s.thumb = make_jpeg(width / 8, height / 8, components);
  s.thumb_colour = 3;
  s.thumb_width = width / 8;
  s.thumb_height = height / 8;
  return s;
}

// In a pipeline the redirection applies to the last command alone.
std::string run_command(const std::string &command, int *status) {
  return quillora_test::command_output(command + " 2>&1", status);
}

std::string read_file(const std::string &path) { return quillora_test::slurp(path); }

bool file_exists(const std::string &path) { return std::filesystem::exists(path); }

// A second call with the same name deletes what the first one's user wrote.
std::string test_folder(const std::string &name) {
  std::string folder = std::string(QUILLORA_BINARY_DIR) + "/pdf/test-output/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::string> words(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The quotes admit spaces and parentheses in the path, but not a single quote.
std::string pdftotext(const std::string &path) {
  return run_command("pdftotext -raw -enc UTF-8 '" + path + "' -");
}

namespace {

// Gives 0 when no number follows the blanks; the position must lie within the text.
int64_t number_at(const std::string &s, size_t pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\n' || s[pos] == '\r')) ++pos;
  return std::strtoll(s.c_str() + pos, nullptr, 10);
}

}  // namespace

// Walks from the newest section to the oldest through /Prev. At the first mismatch it returns with
// ok false, the reason in error, and the sections finished so far.
PdfStructure check_structure(const std::string &bytes) {
  PdfStructure st;
  size_t sx = bytes.rfind("startxref");
  if (sx == std::string::npos) {
    st.error = "no startxref";
    return st;
  }
  int64_t at = number_at(bytes, sx + 9);
  // A missing /Prev gives -1 and ends the walk; the guard ends one that runs in a circle.
  for (int guard = 0; at >= 0 && guard < 100; ++guard) {
    PdfSection sec;
    sec.offset = at;
    if (bytes.compare(at, 5, "xref\n") != 0) {
      st.error = "no xref at " + std::to_string(at);
      return st;
    }
    size_t pos = at + 5;
    // Each round takes one subsection: a line such as "0 9", then that many entries of 20 bytes.
    while (bytes.compare(pos, 7, "trailer") != 0) {
      size_t eol = bytes.find('\n', pos);
      int64_t first = number_at(bytes, pos);
      int64_t count = number_at(bytes, bytes.find(' ', pos));
      pos = eol + 1;
      for (int64_t i = 0; i < count; ++i, pos += 20) {
        std::string e = bytes.substr(pos, 20);
        // Ten digits of offset, a space, five of generation, a space, the letter at 17, a space
        // and a line feed.
        if (e.size() != 20 || e[10] != ' ' || e[16] != ' ' || e[18] != ' ' || e[19] != '\n') {
          st.error = "bad entry at " + std::to_string(pos);
          return st;
        }
        int64_t off = std::strtoll(e.c_str(), nullptr, 10);
        if (e[17] == 'n') {
          int32_t num = static_cast<int32_t>(first + i);
          int gen = std::atoi(e.substr(11, 5).c_str());
          std::string head = std::to_string(num) + " " + std::to_string(gen) + " obj";
          // Free entries are not checked, but an in-use one must point exactly at its header, such
          // as "4 0 obj".
          if (off < 0 || bytes.compare(off, head.size(), head) != 0) {
            st.error = "entry of object " + std::to_string(num) + " does not point at it";
            return st;
          }
          sec.in_use.emplace_back(num, off);
        }
      }
    }
    size_t end = bytes.find("startxref", pos);
    sec.trailer = bytes.substr(pos, end - pos);
    size_t sz = sec.trailer.find("/Size");
    sec.size = sz == std::string::npos ? 0 : static_cast<int32_t>(number_at(sec.trailer, sz + 5));
    size_t prev = sec.trailer.find("/Prev");
    sec.prev = prev == std::string::npos ? -1 : number_at(sec.trailer, prev + 5);
    st.sections.push_back(sec);
    at = sec.prev;
  }
  st.ok = true;
  return st;
}

std::vector<std::string> content_streams(const std::string &bytes) {
  std::vector<std::string> out;
  size_t pos = 0;
  // Matches only where the filter is the last key before the stream, which leaves out objects
  // whose dictionary ends differently.
  while ((pos = bytes.find("/Filter /FlateDecode\n>>\nstream\n", pos)) != std::string::npos) {
    size_t obj = bytes.rfind(" obj\n", pos);
    size_t len = bytes.rfind("/Length ", pos);
    // A length found before the nearest object header belongs to an earlier object, so this match
    // is passed over.
    if (obj == std::string::npos || len == std::string::npos || len < obj) {
      ++pos;
      continue;
    }
    uLong compressed = static_cast<uLong>(number_at(bytes, len + 8));
    size_t data = pos + std::strlen("/Filter /FlateDecode\n>>\nstream\n");
    // Room for 1 MiB; a stream that unpacks to more fails in uncompress and is left out.
    std::vector<Bytef> plain(1 << 20);
    uLongf plain_size = plain.size();
    if (uncompress(plain.data(), &plain_size, reinterpret_cast<const Bytef *>(bytes.data() + data),
                   compressed) == Z_OK)
      out.emplace_back(reinterpret_cast<char *>(plain.data()), plain_size);
    pos = data;
  }
  return out;
}

// Sections are searched newest first, so the first hit is the current version. The text includes
// endobj, and an unknown number gives an empty string.
std::string object_text(const std::string &bytes, int32_t number) {
  PdfStructure st = check_structure(bytes);
  for (const PdfSection &sec : st.sections)
    for (auto &[num, off] : sec.in_use)
      if (num == number) {
        size_t end = bytes.find("endobj", off);
        return bytes.substr(off, end + 6 - off);
      }
  return "";
}
