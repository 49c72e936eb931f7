/*
 * format_pdf.h: the calling contract of the PDF plug-in libpdfsmith.so.
 *
 *   PDFImageCallback        encoded page image (CCITT Group 4 or JPEG) on request
 *   FormatPDFTextItem       one positioned run of text, with its font reference
 *   FormatPDFTextSequence   a sequence of text items of the formatting library (first, next)
 *   FormatPDFTextCursor     the cursor over at most two sequences
 *   FormatPDFImageRecord, FormatPDFTableRecord, FormatPDFCellRecord, FormatPDFTitleRecord
 *   FormatPDFDocument       the page description and the sequences of images, tables and titles
 *   FormatPDFParams         the parameter record of Format_CreatePDF
 *   Format_CreatePDF, Format_PDF_DEBUG   the exported entry points (C linkage)
 *   FormatI2PDFInit .. FormatI2PDFProcess  the image-to-PDF entry points: one image file, one
 *                           image-only page (Init; setters; AddBookmark; Process; before the last
 *                           page SetEndOfFile(1)); setters answer 1, or 0 before Init
 *   pdf_load_page_image, i2pdf_image_callback   the image input of that path
 *   PDF_ERR_*               the results of a run
 *
 * Contract
 *  - Format_CreatePDF writes one page: a new PDF 1.3 file, or (append set) an incremental update
 *    of an existing one. It answers 1 when the page was written, otherwise a negative code:
 *    PDF_ERR_REFUSED when the mode or the language cannot be written (nothing is touched), or the
 *    code of the stage that failed (-2 .. -13). No exception leaves it.
 *  - A failed run never leaves a damaged file: a new file is written under a temporary name in the
 *    same folder and renamed over the path only when complete; a failed update cuts the file back
 *    to its old length.
 *  - Everything handed in stays owned by the caller and is only read during the call. The image
 *    callback's data stays valid until its next call; the plug-in copies what it keeps.
 *  - Coordinates: image boxes in pixels of the page resolution; text, tables and titles in
 *    300-dpi units; all from the top-left corner of the page.
 */
#ifndef QUILLORA_PDF_FORMAT_PDF_H
#define QUILLORA_PDF_FORMAT_PDF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "pdf/flat_buffer.h"

// Results of Format_CreatePDF (1 = the page was written).
enum : int32_t {
  PDF_ERR_REFUSED = -1,       // mode outside 25..27, Greek text, or a missing record: nothing done
  PDF_ERR_IMAGE = -2,         // the page image cannot be had
  PDF_ERR_OPEN = -3,          // the output (or the old file when appending) cannot be opened
  PDF_ERR_OLD_CATALOG = -4,   // old catalog not found (also: no classic trailer and table)
  PDF_ERR_OLD_CATALOG_PAGES = -5,  // old catalog without /Pages
  PDF_ERR_OLD_PAGES = -6,     // old page tree not found
  PDF_ERR_OLD_PAGES_READ = -7,     // old page tree cannot be read
  PDF_ERR_OLD_OUTLINES = -8,  // old outline root not found
  PDF_ERR_OLD_OUTLINES_KEYS = -9,  // old outline root incomplete, or its last item missing
  PDF_ERR_HEADER = -10,
  PDF_ERR_PAGES = -11,
  PDF_ERR_XREF = -12,
  PDF_ERR_TRAILER = -13
};

// Output modes.
enum : int32_t { PDF_MODE_TEXT = 25, PDF_MODE_IMAGE_TEXT = 26, PDF_MODE_IMAGE = 27 };

// Flags of FormatPDFParams.
enum : uint32_t {
  PDF_FLAG_THUMBNAILS = 0x20000,
  PDF_FLAG_BOOKMARKS = 0x40000,
  PDF_FLAG_GROUP_TITLES = 0x80000,
  PDF_FLAG_GROUP_TABLES = 0x100000,
  PDF_FLAG_GROUP_IMAGES = 0x200000
};

// Style flags of a text item.
enum : uint8_t { PDF_STYLE_UNDERLINE = 1, PDF_STYLE_ITALIC = 2, PDF_STYLE_BOLD = 4 };

// Answers the page image encoded: colour code 0 with CCITT Group 4 data (K -1, no end-of-block)
// for a bilevel image, a non-zero code (3) with JPEG data for grey or colour. reduction 0 or 1 asks
// for full size, 8 for a thumbnail. The answer is not examined.
typedef int32_t (*PDFImageCallback)(intptr_t user, int32_t *colour, void **data, int32_t *size,
                                    int32_t *height, int32_t *width, int32_t reduction);

struct FormatPDFFontDescription {
  uint16_t font_class;  // 0 or 2 sans serif (2 narrow), 1 serif, 3 fixed pitch
};

struct FormatPDFFontRef {
  const FormatPDFFontDescription *description;
  uint16_t size;  // points
};

struct FormatPDFTextItem {
  int32_t baseline;  // from the top of the page, 300-dpi units
  const FormatPDFFontRef *font;
  int32_t font_identity;  // compared between neighbouring items
  uint8_t style;          // PDF_STYLE_*
  const char *text;       // 8-bit characters in the document's encoding, zero-terminated
  uint16_t left;
  uint16_t right;
  int32_t word_number;  // consecutive words of a line have consecutive numbers
  int32_t end_of_line;  // non-zero on the last item of a line
};

// A sequence of text items kept by the formatting library.
class PDFSMITH_API FormatPDFTextSequence {
 public:
  virtual const FormatPDFTextItem *first() = 0;
  virtual const FormatPDFTextItem *next() = 0;

 protected:
  ~FormatPDFTextSequence() = default;
};

// The cursor over the page's text items: the items of sequence 1, then those of sequence 2.
struct FormatPDFTextCursor {
  FormatPDFTextSequence *sequences[2] = {nullptr, nullptr};
  int32_t sequence_count = 0;  // 0 to 2
  int32_t current = 0;

  const FormatPDFTextItem *first() {
    for (current = 0; current < sequence_count && current < 2; ++current) {
      if (sequences[current] == nullptr) continue;
      if (const FormatPDFTextItem *item = sequences[current]->first()) return item;
    }
    return nullptr;
  }
  const FormatPDFTextItem *next() {
    if (current < 0 || current >= sequence_count || current >= 2) return nullptr;
    const FormatPDFTextItem *item =
        sequences[current] != nullptr ? sequences[current]->next() : nullptr;
    while (item == nullptr) {
      ++current;
      if (current >= sequence_count || current >= 2) return nullptr;
      if (sequences[current] != nullptr) item = sequences[current]->first();
    }
    return item;
  }
};

struct FormatPDFImageRecord {
  uint16_t left, top, right, bottom;  // pixels at the page resolution
  int32_t colour;                     // the first record's flag decides for all images of the page
  const uint8_t *data;                // Group 4 or JPEG
  int32_t placement_width;            // pixels at the image's own resolution
  int32_t placement_height;
  int32_t length_bits;
  int32_t pixel_width;
  int32_t pixel_height;
  uint16_t resolution;  // dpi; 0 = the page resolution
};

struct FormatPDFCellRecord {
  uint8_t left_width, left_present;
  uint8_t right_width, right_present;
  uint8_t top_width, top_present;
  uint8_t bottom_width, bottom_present;
  uint8_t suppress;  // 1 left, 2 right, 4 top, 8 bottom
  uint16_t left, top, right, bottom;  // relative to the table's left and top; 0xFFFF = not placed
};

struct FormatPDFTableRecord {
  const FormatPDFCellRecord *cells;  // row by row
  int32_t cell_count;
  uint16_t left, top, right, bottom;  // 300-dpi units
  uint16_t rows, columns;
};

struct FormatPDFTitleRecord {
  std::string text;
  uint16_t left = 0, top = 0, right = 0, bottom = 0;  // 300-dpi units
};

struct FormatPDFPageDescription {
  int32_t resolution;  // dots per inch
};

struct FormatPDFDocument {
  const FormatPDFPageDescription *page = nullptr;
  FlatBuffer<FormatPDFImageRecord> images;  // the low 16 bits of the count are used
  FlatBuffer<FormatPDFTableRecord> tables;
  FlatBuffer<FormatPDFTitleRecord> titles;
};

struct PDFBookmark;

struct FormatPDFParams {
  int32_t reserved0;
  FormatPDFTextCursor *text_items;
  uint16_t page_width;   // pixels at the page resolution
  uint16_t page_height;
  uint32_t flags;        // PDF_FLAG_*
  const char *output_path;
  int32_t append;
  int32_t images_present;
  intptr_t user_data;    // first argument of the image callback
  int32_t mode;          // PDF_MODE_*
  PDFImageCallback image_callback;
  int32_t thumbnails;    // derived from the flags by Format_CreatePDF
  int32_t bookmarks;
  int32_t group_images;
  int32_t group_tables;
  int32_t group_titles;
  const PDFBookmark *bookmark_list;  // image-to-PDF only
  const char *image_path;          // image-to-PDF only
  int32_t last_page;               // image-to-PDF only
  char *stored_image_path;         // image-to-PDF only, owned by the plug-in
  char *stored_output_path;        // image-to-PDF only, owned by the plug-in
  uint8_t language;      // Windows primary language identifier; 0 = unknown
  uint8_t reserved1;
  uint16_t charset;      // Windows character set, used when the language is 0
  int32_t open_action;   // 2 = fit the page width; otherwise the whole page
};

static_assert(std::is_standard_layout_v<FormatPDFParams>);
static_assert(sizeof(void *) != 8 || sizeof(FormatPDFParams) == 136,
              "FormatPDFParams is shared with the formatting library");
static_assert(sizeof(void *) != 8 || offsetof(FormatPDFParams, language) == 128);

extern "C" {
PDFSMITH_API int Format_CreatePDF(FormatPDFDocument *doc, FormatPDFParams *params);
PDFSMITH_API int Format_PDF_DEBUG(void);
// 1, -1 without memory.
PDFSMITH_API int FormatI2PDFInit(void);
// The previous threshold of pending outline entries (40 at first).
PDFSMITH_API int FormatI2PDFSetBufferSize(int count);
// Non-zero: the settings are released after the next FormatI2PDFProcess.
PDFSMITH_API int FormatI2PDFSetEndOfFile(int last);
PDFSMITH_API int FormatI2PDFSetImage(const char *path);
PDFSMITH_API int FormatI2PDFSetOutputFile(const char *path);
PDFSMITH_API int FormatI2PDFSetAppend(int append);
// Id 1: the open action (2 fits the page width, else the whole page); other ids 0.
PDFSMITH_API int FormatI2PDFSetParam(int id, int value);
// The title is copied; 1, -1 when the list cannot grow.
PDFSMITH_API int FormatI2PDFAddBookmark(const char *title, int level, int kind);
// 1 written, PDF_ERR_IMAGE when the image cannot be loaded (the output untouched), another
// PDF_ERR_* of the run, 0 before Init.
PDFSMITH_API int FormatI2PDFProcess(void);
}

// Loads the image of the image-to-PDF path (1, or the imaging library's failure answer) and
// answers it encoded as a PDFImageCallback.
int32_t pdf_load_page_image(const char *path);
int32_t i2pdf_image_callback(intptr_t user, int32_t *colour, void **data, int32_t *size, int32_t *height,
                             int32_t *width, int32_t reduction);

#endif
