// g4_tiff.cpp: see g4_tiff.h.
#include "tests/support/g4_tiff.h"

namespace quillora_test {

// Fills in the current directory's tags, writes the rows top to bottom and closes the directory,
// so that another call on the same handle starts the next page. The handle stays open and belongs
// to the caller.
bool write_g4_page(TIFF *t, const BilevelImage &image, int page, int pages) {
  if (t == nullptr) return false;
  if (pages > 1) {
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, page, pages);
  }
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width());
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height());
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, image.height());
  TIFFSetField(t, TIFFTAG_XRESOLUTION, float(image.resolution()));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, float(image.resolution()));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  for (int y = 0; y < image.height(); ++y) {
    // libtiff takes a non-const buffer, hence the cast. It reads only the (width + 7) / 8 bytes a
    // row needs, so the row's padding stays out of the file.
    if (TIFFWriteScanline(t, const_cast<unsigned char *>(image.row(y)), y, 0) < 0) return false;
  }
  return TIFFWriteDirectory(t) != 0;
}

bool write_g4_tiff(const std::string &path, const BilevelImage &image) {
  TIFF *t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  bool ok = write_g4_page(t, image, 0, 1);
  // Runs after a failed page too, so the handle is released either way.
  TIFFClose(t);
  return ok;
}

}  // namespace quillora_test
