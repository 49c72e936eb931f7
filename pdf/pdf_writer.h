/*
 * pdf_writer.h: the document writer, which writes one page into a new PDF file or appends it
 * to an existing one by an incremental update.
 *
 *   PDFWriter                       the fields that the entry points fill, and the run's state
 *   PDFWriter::pdf_writer_run       the whole run; answers 1 or a PDF_ERR_* code
 *   pdf_register_object, pdf_register_numbered_entry, pdf_write_text, pdf_write_newline,
 *   pdf_write_header, pdf_write_xref, pdf_write_trailer        file layout and byte accounting
 *   pdf_write_pages                 the page writer, in its steps (pdf_page_writer.cpp)
 *   pdf_read_trailer, pdf_find_object, pdf_read_object_text, pdf_read_old_catalog,
 *   pdf_read_old_pages, pdf_read_old_outlines                  reading back an old file
 *   pdf_read_int_at, pdf_read_ref_at                           numbers in object texts
 *
 * Contract
 *  - pdf_writer_run never raises: every failure, including a container failure, ends the run
 *    with the code of the stage it happened in.
 *  - A failed run leaves the files as they were: a new file is written under a temporary name
 *    that replaces the target only when complete; a failed update cuts the old file back to its
 *    length. The font slots and pending outlines return to their state before the run.
 *  - Appending reads only classic files: a trailer with /Size, /Root and startxref whose offset
 *    names an "xref" table, without /Encrypt or /XRefStm. Anything else is refused with
 *    PDF_ERR_OLD_CATALOG before a byte is written.
 */
#ifndef QUILLORA_PDF_PDF_WRITER_H
#define QUILLORA_PDF_PDF_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/format_pdf.h"
#include "pdf/pdf_code_pages.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_file_structure.h"
#include "pdf/pdf_state.h"

int64_t pdf_read_int_at(const std::string &text, size_t position);
// The reference "N G R" at a position (leading white space skipped); number -1 when there is
// none.
PDFReference pdf_read_ref_at(const std::string &text, size_t position);

struct PDFPageWork;  // what the steps of one page share (pdf_page_writer.cpp)

class PDFWriter {
 public:
  PDFWriter() = default;
  ~PDFWriter();
  PDFWriter(const PDFWriter &) = delete;
  PDFWriter &operator=(const PDFWriter &) = delete;

  int pdf_writer_run();

  // ---- filled by the entry points
  const FormatPDFDocument *document = nullptr;
  FormatPDFTextCursor *text_items = nullptr;
  std::string output_path;
  uint32_t flags = 0;
  int32_t append = 0;
  int32_t colour = 0;
  int32_t images_present = 0;
  int32_t thumbnails = 1, bookmarks = 1, group_images = 1, group_tables = 1, group_titles = 1;
  uint16_t page_width = 0, page_height = 0;
  uint16_t image_count = 0;
  PDFImageCallback image_callback = nullptr;
  intptr_t user_data = 0;
  int32_t mode = PDF_MODE_TEXT;
  const uint8_t *page_image = nullptr;
  int32_t page_image_size = 0, page_image_width = 0, page_image_height = 0;
  const FlatBuffer<PDFBookmark> *bookmark_list = nullptr;
  int32_t last_page = 0;
  int32_t resolution_without_document = 300;  // page resolution of the image-to-PDF path
  PDF_CODE_PAGE encoding = PDF_CODE_PAGE_WIN_ANSI;
  int32_t open_action = 1;

  // ---- state of the run
  int32_t outline_items_written = 0;
  PDFXrefSection xref;
  int64_t offset = 0;
  int32_t last_object_number = 0;
  int32_t trailer_size = 0;
  int32_t font_object_base = 0;
  PDFReference catalog_reference;  // the catalog of a new file
  PDFReference outline_root;
  int32_t old_has_outlines = 0;
  PDFReference old_outline_root;
  std::string old_outline_root_text;
  PDFReference old_last_item, old_first_item;
  std::string old_last_item_text;
  int32_t old_outline_count = 0;
  PDFReference viewer_preferences;
  std::string old_trailer_text;
  PDFReference old_catalog, old_pages;
  std::string old_pages_text, old_catalog_text;
  PDFReference old_info;
  int32_t old_has_info = 0;
  int32_t old_size = 0;
  int64_t old_length = 0;
  PDFXrefSubsection sub_free, sub_old_pages, sub_new, sub_old_outline_root, sub_old_last_item,
      sub_old_catalog;
  int64_t previous_xref_offset = 0;
  int64_t this_xref_offset = 0;
  int32_t info_number = 0;
  PDFReference info;
  int32_t pages_number = 0;  // the page tree in a new file

  // ---- file layout
  // number -1: the object gets the next number; otherwise it keeps `number`.
  int pdf_register_object(PDFObject &object, bool in_use, PDFXrefSubsection &subsection,
                          int32_t number = -1);
  int pdf_register_numbered_entry(PDFReference reference, int64_t at, bool in_use,
                                  PDFXrefSubsection &subsection);
  void pdf_write_text(const std::string &text);
  void pdf_write_bytes(const void *data, size_t size);
  void pdf_write_newline();
  int pdf_write_header();
  int pdf_write_xref();
  int pdf_write_trailer();
  int pdf_write_pages();

  // ---- reading back the old file (the file handle is a PDFServices file)
  int pdf_read_trailer(void *file);
  int64_t pdf_find_object(int32_t number, void *file, int64_t xref_offset, bool stop);
  int pdf_read_object_text(void *file, std::string &text, int64_t at, int32_t number);
  int pdf_read_old_catalog(void *file, int64_t at);
  int pdf_read_old_pages(void *file, int64_t at);
  int pdf_read_old_outlines(void *file, int64_t at);

  // Texts of the rewritten old objects.
  std::string old_pages_with_page(PDFReference page) const;
  std::string old_catalog_with_outlines(PDFReference root) const;
  std::string old_last_item_with_next(PDFReference next) const;

 private:
  // The steps of pdf_write_pages, numbered as its notes number them.
  void pdf_page_geometry(PDFPageWork &work);
  void pdf_write_info();
  void pdf_write_page_tree(PDFPageWork &work);
  void pdf_write_page_object(PDFPageWork &work);
  void pdf_content_images(PDFPageWork &work);
  void pdf_content_text(PDFPageWork &work, std::vector<const FormatPDFTextItem *> &underlined);
  void pdf_content_underlines(PDFPageWork &work, const std::vector<const FormatPDFTextItem *> &underlined,
                              int32_t &line_width);
  void pdf_content_tables(PDFPageWork &work, int32_t &line_width);
  void pdf_content_close(PDFPageWork &work);
  bool pdf_write_content_stream(PDFPageWork &work);
  void pdf_write_font_resources(PDFPageWork &work);
  void pdf_write_thumbnail();
  void pdf_write_images();
  void pdf_write_new_fonts(PDFPageWork &work);
  void pdf_write_outlines(PDFPageWork &work);
  void pdf_write_catalog(PDFPageWork &work);

  int run_steps(int &stage);
  int read_back(const std::string &path);
  void abandon_output();

  void *out_ = nullptr;
  std::string target_path_;  // the file the run writes (short form)
  std::string temp_path_;    // a new file's temporary name
};

#endif
