/*
 * page_image.cpp: save_page_image and the image format list.
 *
 *   save_page_image, image_format_list
 *
 * Notes
 *  1. Before any file is made, the name (at most 132 characters), the format and its encoder
 *     are checked: a longer name, or a compression the writer cannot code, is refused with the
 *     message "Error opening output file %s", so that nothing half-written appears.
 *  2. The file is written under a temporary name beside the target and renamed over it only
 *     when every row was put, the writer closed and the stream closed without an error; a
 *     failure ("Error writing to output file %s") leaves the old file, a page's working image
 *     too, as it was.
 */
#include "app/document/page_image.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/settings.h"
#include "app/foundation/imagefiles/image_writer.h"
#include "app/foundation/memory.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/resources.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"
#include "platform/imaging/codecs/byte_rle_codec.h"
#include "platform/imaging/codecs/ccitt_codec.h"

namespace {

constexpr unsigned TEXT_OPEN_FAILED = 5376 + 53;
constexpr unsigned TEXT_WRITE_FAILED = 5376 + 54;

int fail(unsigned text_id, const char *file_name) {
  char format[200], text[512];
  if (load_text(text_id, 0, format, sizeof format) == nullptr) format[0] = '\0';
  format_text(text, sizeof text, format, file_name);
  message_box(nullptr, text, program_caption(), MB_OK | MB_ICONWARNING);
  return -1;
}

RowEncoder encoder_for(int compression) {
  switch (compression) {
    case IMAGE_COMPRESSION_PACKBITS: return packbits_encode_row;
    case IMAGE_COMPRESSION_PCX: return pcx_encode_row;
    case IMAGE_COMPRESSION_MSP: return msp_encode_row;
    case IMAGE_COMPRESSION_G4: return g4_encode_row;
    default: return nullptr;
  }
}

// Note 2: the temporary file beside the target, removed unless committed.
struct TemporaryFile {
  std::string path;
  FILE *stream = nullptr;
  bool committed = false;
  explicit TemporaryFile(const char *target) : path(std::string(target) + ".XXXXXX") {
    const int fd = mkstemp(path.data());
    if (fd < 0) {
      path.clear();
      return;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream = fdopen(fd, "wb");
    if (stream == nullptr) close(fd);
  }
  ~TemporaryFile() {
    if (stream != nullptr) std::fclose(stream);
    if (!committed && !path.empty()) unlink(path.c_str());
  }
};

}  // namespace

extern "C" {

int save_page_image(const char *file_name, int format) {
  RasterBuffer *raster = document_state().working_raster;
  if (!raster_is_valid(raster)) return -2;
  const int32_t width = raster_width(raster), rows = raster_height(raster);
  if (file_name == nullptr || *file_name == '\0' || std::strlen(file_name) > PAGE_IMAGE_NAME_MAX)
    return fail(TEXT_OPEN_FAILED, file_name != nullptr ? file_name : "");
  if (format == 0) format = current_settings()->graphics_format;
  const int32_t file_type = format & 0xFF00, compression = format & 0xFF;
  const RowEncoder encoder = encoder_for(compression);
  // Note 1.
  if (image_writer_check(file_type, compression, encoder) != IMAGE_WRITE_OK)
    return fail(TEXT_OPEN_FAILED, file_name);
  TemporaryFile file(file_name);
  if (file.stream == nullptr) return fail(TEXT_OPEN_FAILED, file_name);
  const bool group4 = compression == IMAGE_COMPRESSION_G4;
  if (group4 && g4_encode_begin(mem_alloc_cb, mem_free_cb, width) != 0)
    return fail(TEXT_WRITE_FAILED, file_name);
  uint8_t buffer[PAGE_IMAGE_BUFFER];
  const int32_t resolution = page_resolution(raster);
  ImageWriter *writer = image_writer_open(file_type, compression, encoder, buffer, PAGE_IMAGE_BUFFER,
                                          width, rows, resolution, resolution, file.stream,
                                          mem_alloc_cb, mem_free_cb);
  if (writer == nullptr) {
    if (group4) g4_encode_end(mem_free_cb);
    return fail(TEXT_OPEN_FAILED, file_name);
  }
  const int32_t bytes = raster_bytes_per_line(raster);
  auto *row = static_cast<uint8_t *>(mem_alloc(static_cast<size_t>(bytes) + 4));
  bool ok = row != nullptr;
  raster_lock(raster);
  for (int32_t y = 0; ok && y < rows; ++y) {
    std::memcpy(row, raster_row(raster, y), static_cast<size_t>(bytes));
    ok = image_writer_put_row(writer, row, y) >= 0;
  }
  raster_unlock(raster);
  if (row != nullptr) mem_free(row);
  const bool closed = image_writer_close(writer) == 0;
  if (group4) g4_encode_end(mem_free_cb);
  const bool flushed = std::fclose(file.stream) == 0;
  file.stream = nullptr;
  if (!ok || !closed || !flushed || std::rename(file.path.c_str(), file_name) != 0)
    return fail(TEXT_WRITE_FAILED, file_name);
  file.committed = true;
  return 0;
}

const ImageFormatEntry *image_format_list(int *count) {
  const ProgramResource *resource = find_resource_id("RCDATA", IMAGE_FORMAT_LIST_RESOURCE);
  if (resource == nullptr || resource->size < 2) return nullptr;
  uint16_t n;
  std::memcpy(&n, resource->data, 2);
  const size_t stored = (resource->size - 2) / sizeof(ImageFormatEntry);
  if (count != nullptr) *count = n < stored ? n : static_cast<int>(stored);
  return reinterpret_cast<const ImageFormatEntry *>(resource->data + 2);
}

}  // extern "C"
