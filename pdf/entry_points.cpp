/*
 * entry_points.cpp: the exported entry points of libpdfsmith.so.
 *
 *   Format_CreatePDF   writes one page described by the formatting library's records
 *   Format_PDF_DEBUG   answers 0
 *   pdf_choose_encoding   the encoding of the text from its language and character set
 *
 * Notes
 *  1. No exception leaves an entry point. A failure inside the writer's run is answered with the
 *     code of its stage by the run itself; anything raised while the call is prepared (a record
 *     of the caller that is missing, memory) is answered with PDF_ERR_PAGES. Nothing has been
 *     written at that point.
 *  2. The bookmark list is empty when the call returns, whatever the outcome.
 */
#include <cstring>
#include <vector>

#include "pdf/format_pdf.h"
#include "pdf/pdf_writer.h"

// Chooses the encoding; answers false for Greek text, which no encoding of the plug-in holds.
bool pdf_choose_encoding(uint8_t language, uint16_t charset, PDF_CODE_PAGE *encoding) {
  *encoding = PDF_CODE_PAGE_WIN_ANSI;
  switch (language & 0x3FF) {
    case 2: case 25: case 34: case 35: case 47:
      *encoding = PDF_CODE_PAGE_1251;
      return true;
    case 5: case 14: case 21: case 24: case 26: case 27: case 36:
      *encoding = PDF_CODE_PAGE_1250;
      return true;
    case 31:
      *encoding = PDF_CODE_PAGE_1254;
      return true;
    case 37: case 38: case 39:
      *encoding = PDF_CODE_PAGE_1257;
      return true;
    case 8:
      return false;
    case 0:
      switch (charset) {
        case 162: *encoding = PDF_CODE_PAGE_1254; break;
        case 186: *encoding = PDF_CODE_PAGE_1257; break;
        case 204: *encoding = PDF_CODE_PAGE_1251; break;
        case 238: *encoding = PDF_CODE_PAGE_1250; break;
        default: break;
      }
      return true;
    default:
      return true;
  }
}

namespace {

void empty_bookmarks() noexcept {
  try {
    FlatBuffer<PDFBookmark> &list = pdf_plugin_state().bookmarks;
    list.KillLastItems(list.count());
  } catch (...) {
  }
}

int create_pdf(FormatPDFDocument *doc, FormatPDFParams *params) {
  if (doc == nullptr || params == nullptr) return PDF_ERR_REFUSED;
  PDFPluginState &state = pdf_plugin_state();

  PDF_CODE_PAGE encoding;
  bool writable = pdf_choose_encoding(params->language, params->charset, &encoding);
  if (!writable || params->mode < PDF_MODE_TEXT || params->mode > PDF_MODE_IMAGE)
    return PDF_ERR_REFUSED;

  PDFWriter writer;
  PDFBookmark end;  // title none, level -1, kind 0
  state.bookmarks.InsertItem(end);
  writer.bookmark_list = &state.bookmarks;

  params->bookmarks = (params->flags & PDF_FLAG_BOOKMARKS) ? 1 : 0;
  params->thumbnails = (params->flags & PDF_FLAG_THUMBNAILS) ? 1 : 0;
  params->group_images = (params->flags & PDF_FLAG_GROUP_IMAGES) ? 1 : 0;
  params->group_tables = (params->flags & PDF_FLAG_GROUP_TABLES) ? 1 : 0;
  params->group_titles = (params->flags & PDF_FLAG_GROUP_TITLES) ? 1 : 0;
  writer.thumbnails = params->thumbnails;
  writer.bookmarks = params->bookmarks;
  writer.group_images = params->bookmarks && params->group_images;
  writer.group_tables = params->bookmarks && params->group_tables;
  writer.group_titles = params->bookmarks && params->group_titles;
  writer.encoding = encoding;
  if (encoding != PDF_CODE_PAGE_WIN_ANSI) writer.group_titles = 0;
  if (params->mode == PDF_MODE_IMAGE)
    writer.group_images = writer.group_tables = writer.group_titles = 0;

  writer.page_width = params->page_width;
  writer.page_height = params->page_height;
  writer.document = doc;
  writer.text_items = params->text_items;
  writer.output_path = params->output_path != nullptr ? params->output_path : "";
  writer.flags = params->flags;
  writer.append = params->append;
  writer.images_present = params->images_present;
  writer.user_data = params->user_data;
  writer.image_callback = params->image_callback;
  writer.mode = params->mode;
  writer.open_action = params->open_action;
  writer.image_count =
      params->images_present != 0 ? static_cast<uint16_t>(doc->images.count() & 0xFFFF) : 0;

  std::vector<uint8_t> page_image;
  if (params->images_present != 0 && writer.image_count != 0 && params->mode == PDF_MODE_TEXT) {
    writer.colour = doc->images.SeeItem(0).colour;
  } else if (params->mode != PDF_MODE_TEXT) {
    if (params->image_callback == nullptr) return PDF_ERR_IMAGE;
    int32_t code = 0, size = 0, height = 0, width = 0;
    void *data = nullptr;
    params->image_callback(params->user_data, &code, &data, &size, &height, &width, 0);
    if (size < 0 || (size > 0 && data == nullptr)) return PDF_ERR_IMAGE;
    page_image.assign(static_cast<const uint8_t *>(data),
                      static_cast<const uint8_t *>(data) + size);
    writer.page_image = page_image.data();
    writer.page_image_size = size;
    writer.page_image_width = width;
    writer.page_image_height = height;
    writer.image_count = 1;
    writer.colour = code != 0 ? 1 : 0;
  }
  return writer.pdf_writer_run();
}

}  // namespace

extern "C" PDFSMITH_API int Format_CreatePDF(FormatPDFDocument *doc, FormatPDFParams *params) {
  int result;
  try {
    result = create_pdf(doc, params);
  } catch (...) {
    result = PDF_ERR_PAGES;
  }
  empty_bookmarks();
  return result;
}

extern "C" PDFSMITH_API int Format_PDF_DEBUG(void) { return 0; }
