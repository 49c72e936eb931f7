/*
 * image_files.cpp: loading and saving image files.
 *
 *   imaging_file_info, imaging_memory_info, imaging_default_load_options, imaging_load, imaging_load_memory
 *   imaging_save, imaging_list_create, imaging_list_insert, imaging_list_destroy,
 *   imaging_save_multipage, imaging_save_jpeg_memory
 *
 * Notes
 *  1. A file is read whole into memory (files above MAX_FILE_BYTES are refused) and its format
 *     found by content, never by name: "II*\0" or "MM\0*" TIFF, "BM" Windows bitmap, 0x0A PCX,
 *     FF D8 FF JPEG, the PNG signature.
 *  2. Saves write a temporary file beside the target ("<name>.XXXXXX") and rename it over the
 *     target only when every byte was written and the file closed: a failed or stopped save
 *     leaves an older file of that name as it was. The new file gets the mode a plain creation
 *     would give (0666 less the umask).
 *  3. A page file is opened only when it is a regular file, without waiting on a FIFO or a
 *     device (platform_open_regular). A file that cannot be opened or read answers
 *     IMAGING_ERROR_NO_FILE with the system's reason (or "not a regular file") as the last
 *     message, so that the caller can tell an unreadable file from a damaged one.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/imaging_internal.h"
#include "platform/win32/regular_file.h"

struct ImagingBitmapList {
  std::vector<const Bitmap *> bitmaps;
};

namespace imaging {
namespace {

constexpr size_t MAX_FILE_BYTES = size_t{1} << 30;

enum class Kind { Unknown, Tiff, Bmp, Pcx, Jpeg, Png };

Kind kind_of(const uint8_t *d, size_t n) {
  if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                 (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42)))
    return Kind::Tiff;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return Kind::Bmp;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Kind::Jpeg;
  if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return Kind::Png;
  if (n >= 128 && d[0] == 0x0A && d[1] <= 5 && d[2] <= 1) return Kind::Pcx;
  return Kind::Unknown;
}

// Note 3.
int32_t read_file(const char *path, std::vector<uint8_t> *out) {
  imaging_clear_message();
  if (path == nullptr || *path == '\0') return IMAGING_ERROR_NO_FILE;
  const char *reason = nullptr;
  const int fd = platform_open_regular(path, &reason);
  if (fd < 0) {
    imaging_message("FILE", "%s", reason);
    return IMAGING_ERROR_NO_FILE;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    imaging_message("FILE", "%s", std::strerror(errno));
    close(fd);
    return IMAGING_ERROR_NO_FILE;
  }
  if (static_cast<uint64_t>(st.st_size) > MAX_FILE_BYTES) {
    close(fd);
    imaging_message("FILE", "the file is larger than %zu MB", MAX_FILE_BYTES >> 20);
    return IMAGING_ERROR_UNSUPPORTED;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      imaging_message("FILE", "%s", std::strerror(errno));
      close(fd);
      return IMAGING_ERROR_NO_FILE;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  out->resize(done);
  return IMAGING_OK;
}

// Note 2.
class AtomicFile {
 public:
  explicit AtomicFile(const char *path) : target_(path), temp_(std::string(path) + ".XXXXXX") {
    fd_ = mkstemp(temp_.data());
    if (fd_ >= 0) {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(fd_, 0666 & ~mask);
    }
  }
  ~AtomicFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
  }
  int fd() const { return fd_; }
  // The descriptor now belongs to someone who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool write_all(const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool close_and_commit() {
    if (fd_ >= 0) {
      const int r = close(fd_);
      fd_ = -1;
      if (r != 0) return false;
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    return true;
  }

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
};

bool live(const Bitmap *b) {
  return b != nullptr && b->allocated && b->data != nullptr && b->width > 0 && b->height > 0;
}

}  // namespace
}  // namespace imaging

using namespace imaging;

extern "C" {

int32_t imaging_memory_info(const uint8_t *data, size_t size, ImagingFileInfo *info) {
  if (info == nullptr || (data == nullptr && size > 0)) return IMAGING_ERROR_UNSUPPORTED;
  std::memset(info, 0, sizeof *info);
  switch (kind_of(data, size)) {
    case Kind::Tiff: return tiff_info(data, size, info);
    case Kind::Bmp: return decode_bmp(data, size, true, nullptr, info);
    case Kind::Pcx: return decode_pcx(data, size, nullptr, info);
    case Kind::Jpeg: return decode_jpeg(data, size, nullptr, info);
    case Kind::Png: return decode_png(data, size, nullptr, info);
    default: return IMAGING_ERROR_UNKNOWN_FORMAT;
  }
}

int32_t imaging_file_info(const char *path, ImagingFileInfo *info) {
  if (info == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  std::vector<uint8_t> bytes;
  const int32_t r = read_file(path, &bytes);
  if (r != IMAGING_OK) return r;
  return imaging_memory_info(bytes.data(), bytes.size(), info);
}

void imaging_default_load_options(ImagingLoadOptions *options, int32_t page) {
  if (options == nullptr) return;
  options->page = page < 1 ? 1 : page;
  options->page_limits = 1;
}

int32_t imaging_load_memory(const uint8_t *data, size_t size, Bitmap *bitmap,
                            int32_t bits_per_pixel, const ImagingLoadOptions *options) {
  if (bitmap == nullptr || (bits_per_pixel != 0 && bits_per_pixel != 24))
    return IMAGING_ERROR_UNSUPPORTED;
  if (data == nullptr && size > 0) return IMAGING_ERROR_READ;
  imaging_clear_message();
  const int32_t page = options != nullptr && options->page > 1 ? options->page : 1;
  Bitmap loaded;
  bitmap_init(&loaded);
  int32_t r;
  const Kind kind = kind_of(data, size);
  if (page > 1 && kind != Kind::Tiff) return IMAGING_ERROR_UNSUPPORTED;
  const PageLimits limits(options != nullptr && options->page_limits != 0);
  switch (kind) {
    case Kind::Tiff: r = decode_tiff(data, size, page, &loaded); break;
    case Kind::Bmp: r = decode_bmp(data, size, true, &loaded, nullptr); break;
    case Kind::Pcx: r = decode_pcx(data, size, &loaded, nullptr); break;
    case Kind::Jpeg: r = decode_jpeg(data, size, &loaded, nullptr); break;
    case Kind::Png: r = decode_png(data, size, &loaded, nullptr); break;
    default: return IMAGING_ERROR_UNKNOWN_FORMAT;
  }
  if (r != IMAGING_OK) return r;
  if (bits_per_pixel == 24 && loaded.bits_per_pixel != 24) {
    Bitmap colour;
    r = bitmap_to_colour(&colour, &loaded);
    bitmap_free_image(&loaded);
    if (r != IMAGING_OK) return r;
    loaded = colour;
  }
  bitmap_replace(bitmap, &loaded);
  return IMAGING_OK;
}

int32_t imaging_load(const char *path, Bitmap *bitmap, int32_t bits_per_pixel, int32_t order,
                     const ImagingLoadOptions *options) {
  (void)order;  // rows are always top-down; the record's order field says so
  if (bitmap == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  std::vector<uint8_t> bytes;
  const int32_t r = read_file(path, &bytes);
  if (r != IMAGING_OK) return r;
  return imaging_load_memory(bytes.data(), bytes.size(), bitmap, bits_per_pixel, options);
}

int32_t imaging_save(const char *path, const Bitmap *bitmap, int32_t format,
                     int32_t quality_factor) {
  if (!live(bitmap)) return IMAGING_ERROR_UNSUPPORTED;
  if (path == nullptr || *path == '\0') return IMAGING_ERROR_NO_FILE;
  if (format != IMAGING_FORMAT_TIFF && format != IMAGING_FORMAT_TIFF_BILEVEL &&
      format != IMAGING_FORMAT_PCX && format != IMAGING_FORMAT_JPEG &&
      format != IMAGING_FORMAT_PAGE_FILE)
    return IMAGING_ERROR_UNSUPPORTED;
  AtomicFile file(path);
  if (file.fd() < 0) return IMAGING_ERROR_WRITE;
  int32_t r;
  if (format == IMAGING_FORMAT_PCX || format == IMAGING_FORMAT_JPEG) {
    ByteWriter bytes;
    Bitmap converted;
    bitmap_init(&converted);
    const Bitmap *source = bitmap;
    // PCX holds 1, 8 and 24 bits; 2- and 4-bit images go out as colour.
    if (format == IMAGING_FORMAT_PCX && bitmap->bits_per_pixel != 1 && bitmap->bits_per_pixel != 8 &&
        bitmap->bits_per_pixel != 24) {
      r = bitmap_to_colour(&converted, bitmap);
      if (r != IMAGING_OK) return r;
      source = &converted;
    }
    r = format == IMAGING_FORMAT_PCX ? encode_pcx(source, &bytes)
                                     : encode_jpeg(source, quality_factor, &bytes);
    bitmap_free_image(&converted);
    if (r != IMAGING_OK) return r;
    if (!file.write_all(bytes)) return IMAGING_ERROR_WRITE;
  } else {
    const Bitmap *one[1] = {bitmap};
    r = encode_tiff(file.release(), one, 1, format);
    if (r != IMAGING_OK) return r;
  }
  return file.close_and_commit() ? IMAGING_OK : IMAGING_ERROR_WRITE;
}

ImagingBitmapList *imaging_list_create(void) { return new (std::nothrow) ImagingBitmapList; }

int32_t imaging_list_insert(ImagingBitmapList *list, const Bitmap *bitmap, int32_t index) {
  if (list == nullptr || !live(bitmap)) return IMAGING_ERROR_UNSUPPORTED;
  if (index < 0 || static_cast<size_t>(index) > list->bitmaps.size())
    list->bitmaps.push_back(bitmap);
  else
    list->bitmaps.insert(list->bitmaps.begin() + index, bitmap);
  return IMAGING_OK;
}

void imaging_list_destroy(ImagingBitmapList *list) { delete list; }

int32_t imaging_save_multipage(const char *path, const ImagingBitmapList *list) {
  if (list == nullptr || list->bitmaps.empty()) return IMAGING_ERROR_UNSUPPORTED;
  if (path == nullptr || *path == '\0') return IMAGING_ERROR_NO_FILE;
  AtomicFile file(path);
  if (file.fd() < 0) return IMAGING_ERROR_WRITE;
  const int32_t r =
      encode_tiff(file.release(), list->bitmaps.data(), list->bitmaps.size(), IMAGING_FORMAT_TIFF);
  if (r != IMAGING_OK) return r;
  return file.close_and_commit() ? IMAGING_OK : IMAGING_ERROR_WRITE;
}

int32_t imaging_save_jpeg_memory(const Bitmap *bitmap, int32_t quality_factor, GlobalMem *block,
                                 uint32_t *size) {
  if (!live(bitmap) || block == nullptr || size == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  *block = nullptr;
  *size = 0;
  ByteWriter bytes;
  const int32_t r = encode_jpeg(bitmap, quality_factor, &bytes);
  if (r != IMAGING_OK) return r;
  GlobalMem handle = global_block_from(bytes);
  if (handle == nullptr) return IMAGING_ERROR_MEMORY;
  *block = handle;
  *size = static_cast<uint32_t>(bytes.size());
  return IMAGING_OK;
}

}  // extern "C"
