/*
 * pdf_page_writer.cpp: the page writer, which writes every object of one page in the order of
 * their numbers.
 *
 *   PDFWriter::pdf_write_pages      the steps below, in the order of the objects' numbers
 *   (steps) pdf_page_geometry, pdf_write_info, pdf_write_page_tree, pdf_write_page_object,
 *           pdf_content_images, pdf_content_text, pdf_content_underlines, pdf_content_tables,
 *           pdf_content_close, pdf_write_content_stream, pdf_write_font_resources,
 *           pdf_write_thumbnail, pdf_write_images, pdf_write_new_fonts, pdf_write_outlines,
 *           pdf_write_catalog
 *   (helpers) PageGeometry, font_index_of, build_content, write_outlines, jpeg_colour_space
 *
 * Object order: [new file: Info, viewer preferences] page tree, page, content stream, font
 * resources, thumbnail, images, new fonts, outline root and items, [new file: catalog].
 *
 * Notes
 *  1. Geometry: r is the page resolution (300 when none is known), s = 300 / r as a 32-bit
 *     float turns page pixels into 300-dpi units, W300 and H300 are the page in those units, and
 *     0.24 (= 72 / 300, a 32-bit float) turns them into points. Text, underlines and tables are
 *     drawn in 300-dpi units under a 0.24 scaling; every truncation is toward zero.
 *  2. Font selection is skipped for an item whose font identity and style equal the previous
 *     item's, once a horizontal scaling was in force before the previous selection; code page
 *     1251 writes no scaling at all.
 *  3. Items of one line share a baseline: an item close enough (at most its font size) to the
 *     baseline of the previous item, which did not end its line, uses the line's first baseline.
 *  4. Table borders are drawn side by side (top, right, bottom, left) as one path while the sides
 *     are drawn; a side that is not drawn strokes the open path. A border of width n is drawn
 *     n / 2 wide. line_width is the width in force, whether an underline or a border set it; a
 *     change of it strokes the open path first, since a path is stroked with one width.
 *  5. Fonts are numbered before they are written: a font not yet in this file takes the next
 *     number after the images (four numbers for a code-page font: font, encoding, descriptor,
 *     widths); a font written by an earlier page of the same file keeps its number.
 *  6. Outline items are numbered in the order they are created, which is the order the tree is
 *     written in (depth first), so their cross-reference entries follow from the offsets that
 *     the outline classes report. The outline root is only written, and only numbered, when at
 *     least one item is written.
 *  7. A JPEG's colour space is the one its frame header declares: one component is
 *     /DeviceGray (a grey page declared as RGB is drawn garbled), four /DeviceCMYK, else
 *     /DeviceRGB.
 */
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pdf/pdf_content.h"
#include "pdf/pdf_services.h"
#include "pdf/pdf_writer.h"

namespace {

// Raised when the page's own data cannot be written (a missing font, image data or callback).
struct PDFPageDataFailure {};

const float k024 = 0.24f;
constexpr int32_t kNoScaling = -1;

// Note 7: the colour space of JPEG data by the component count of its first frame header.
const char *jpeg_colour_space(const void *bytes, int32_t size) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  int32_t i = 2;
  while (p != nullptr && i + 9 < size) {
    if (p[i] != 0xFF) return "/DeviceRGB";
    const uint8_t marker = p[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const int32_t length = p[i + 2] << 8 | p[i + 3];
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) return p[i + 9] == 1 ? "/DeviceGray" : p[i + 9] == 4 ? "/DeviceCMYK" : "/DeviceRGB";
    if (marker == 0xDA || length < 2) return "/DeviceRGB";
    i += 2 + length;
  }
  return "/DeviceRGB";
}

std::string numbered(const char *format, int value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// The output file's name without folder and extension.
std::string page_title(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

int32_t font_class_of(const FormatPDFTextItem *item) {
  if (item->font == nullptr || item->font->description == nullptr) throw PDFPageDataFailure();
  return item->font->description->font_class;
}

int32_t font_size_of(const FormatPDFTextItem *item) {
  if (item->font == nullptr) throw PDFPageDataFailure();
  return item->font->size;
}

int font_index_of(const FormatPDFTextItem *item, PDF_CODE_PAGE encoding) {
  bool bold = (item->style & PDF_STYLE_BOLD) != 0;
  bool italic = (item->style & PDF_STYLE_ITALIC) != 0;
  int32_t font_class = font_class_of(item);
  if (encoding == PDF_CODE_PAGE_1251) return 12 + (bold ? 1 : 0);
  int family = font_class == 0 || font_class == 2 ? 0 : font_class == 3 ? 2 : 1;
  int base = encoding == PDF_CODE_PAGE_1250   ? 14
             : encoding == PDF_CODE_PAGE_1257 ? 26
             : encoding == PDF_CODE_PAGE_1254 ? 38
                                              : 0;
  return 4 * family + (bold ? 1 : 0) + (italic ? 2 : 0) + base;
}

}  // namespace

// What the steps of one page share: its geometry (note 1), the page tree and the page's object
// number, the font slots its text uses, and the content stream's text.
struct PDFPageWork {
  // Operators separated by spaces.
  struct Content {
    void emit(const std::string &op) {
      text += op;
      text += ' ';
    }
    std::string text;
  };

  bool image_mode = false;
  int32_t r = 300;  // dots per inch
  float s = 1.0f;   // page pixels to 300-dpi units
  int32_t W300 = 0, H300 = 0;
  PDFReference pages_ref;
  int32_t P = 0;  // the page
  bool used[PDF_FONT_SLOTS] = {};
  Content content;
};

int PDFWriter::pdf_write_pages() {
  PDFPageWork work;
  work.image_mode = mode == PDF_MODE_IMAGE_TEXT || mode == PDF_MODE_IMAGE;
  pdf_page_geometry(work);
  if (append) pdf_write_newline();
  if (!append) pdf_write_info();
  pdf_write_page_tree(work);
  pdf_write_page_object(work);

  // 5. The content stream's text.
  work.content.emit(PDFContentStream().q());
  if (mode == PDF_MODE_TEXT && images_present != 0) pdf_content_images(work);
  std::vector<const FormatPDFTextItem *> underlined;
  if (mode != PDF_MODE_IMAGE) pdf_content_text(work, underlined);
  if (mode == PDF_MODE_TEXT) {
    int32_t line_width = -1;
    pdf_content_underlines(work, underlined, line_width);
    pdf_content_tables(work, line_width);
  }
  pdf_content_close(work);

  if (!pdf_write_content_stream(work)) return 0;
  if (mode != PDF_MODE_IMAGE) pdf_write_font_resources(work);
  if (thumbnails) pdf_write_thumbnail();
  pdf_write_images();
  if (mode != PDF_MODE_IMAGE) pdf_write_new_fonts(work);
  outline_items_written = 0;
  if (bookmarks) pdf_write_outlines(work);
  pdf_write_catalog(work);
  return 1;
}

// 1. Geometry (note 1).
void PDFWriter::pdf_page_geometry(PDFPageWork &work) {
  int32_t r = resolution_without_document;
  if (document != nullptr && document->page != nullptr) r = document->page->resolution;
  if (r <= 0) r = 300;
  work.r = r;
  work.s = 300.0f / static_cast<float>(r);
  work.W300 = static_cast<int32_t>(static_cast<float>(page_width) * work.s);
  work.H300 = static_cast<int32_t>(static_cast<float>(page_height) * work.s);
}

// 2. Information dictionary and viewer preferences of a new file.
void PDFWriter::pdf_write_info() {
  PDFInfo info_dict;
  info_dict.add_producer(PDFString("V.E.L.A. Autoformatting < PDF v0.2.1 >"));
  info_dict.add_creator(PDFString("V.E.L.A."));
  PDFDate date;
  date.set_now();
  info_dict.add_creation_date(date);
  pdf_register_object(info_dict.object, true, sub_new);
  pdf_write_text(info_dict.to_text());
  pdf_write_newline();
  info_number = info_dict.object.number;
  info = info_dict.object.reference();

  PDFViewerPreferences prefs;
  prefs.fit_window.value = 1;
  pdf_register_object(prefs.object, true, sub_new);
  pdf_write_text(prefs.to_text());
  pdf_write_newline();
  viewer_preferences = prefs.object.reference();
}

// 3. Page tree.
void PDFWriter::pdf_write_page_tree(PDFPageWork &work) {
  PDFReference &pages_ref = work.pages_ref;
  if (!append) {
    PDFPages pages;
    pdf_register_object(pages.object, true, sub_new);
    PDFArray kids;
    kids.add_item(PDFReference(last_object_number + 1, 0).to_text());
    pages.add_kids(kids);
    pages.add_count(1);
    pdf_write_text(pages.to_text());
    pdf_write_newline();
    pages_ref = pages.object.reference();
    pages_number = pages.object.number;
  } else {
    PDFObject pages;
    pages.generation = old_pages.generation;
    pdf_register_object(pages, true, sub_old_pages, old_pages.number);
    pdf_write_text(old_pages_with_page(PDFReference(last_object_number + 1, 0)));
    pdf_write_newline();
    pages_ref = old_pages;
  }
}

// 4. The page.
void PDFWriter::pdf_write_page_object(PDFPageWork &work) {
  const bool image_mode = work.image_mode;
  const int32_t W300 = work.W300, H300 = work.H300;
  const PDFReference &pages_ref = work.pages_ref;
  PDFPage page;
  pdf_register_object(page.object, true, sub_new);
  const int32_t P = work.P = page.object.number;
  const PDFReference page_ref = page.object.reference();
  const bool has_images = image_mode || (images_present != 0 && image_count > 0);
  page.add_parent(pages_ref);
  page.add_media_box(PDFRectangle(0, static_cast<int32_t>(static_cast<float>(W300) * k024), 0,
                                  static_cast<int32_t>(static_cast<float>(H300) * k024)));
  {
    PDFResources resources;
    PDFProcSet procs;
    if (mode != PDF_MODE_IMAGE) {
      procs.add_pdf();
      procs.add_text();
    }
    if (has_images) {
      if (colour)
        procs.add_image_c();
      else
        procs.add_image_b();
    }
    resources.add_proc_set(procs.to_array());
    if (image_mode || images_present != 0) {
      PDFDictionary xobjects;
      for (int i = 1; i <= image_count; ++i) {
        int32_t number = P + 2 + i + (thumbnails ? 1 : 0) - (mode == PDF_MODE_IMAGE ? 1 : 0);
        xobjects.add_pair(numbered("/Im%d", i).c_str(), PDFReference(number, 0).to_text());
      }
      resources.add_xobject(xobjects);
    }
    if (mode != PDF_MODE_IMAGE) resources.add_font(PDFReference(P + 2, 0));
    page.add_resources(resources.as_dictionary());
  }
  page.add_contents(PDFReference(P + 1, 0));
  if (thumbnails) page.add_thumb(PDFReference(mode == PDF_MODE_IMAGE ? P + 2 : P + 3, 0));
  pdf_write_text(page.to_text());
  pdf_write_newline();
}

// 5a. The images placed on a page of text, each drawn in its box.
void PDFWriter::pdf_content_images(PDFPageWork &work) {
  const int32_t r = work.r;
  const float s = work.s;
  const int32_t H300 = work.H300;
  PDFPageWork::Content &content = work.content;
  PDFContentStream op;
  for (int i = 1; i <= image_count; ++i) {
    const FormatPDFImageRecord &rec = document->images.SeeItem(static_cast<uint32_t>(i - 1));
    float a = static_cast<float>(rec.placement_width) * s * k024;
    float d = static_cast<float>(rec.placement_height) * s * k024;
    if (rec.resolution != 0) {
      a *= static_cast<float>(r) / static_cast<float>(rec.resolution);
      d *= static_cast<float>(r) / static_cast<float>(rec.resolution);
    }
    PDFMatrix m;
    m.a = a;
    m.d = d;
    m.e = static_cast<float>(rec.left) * s * k024;
    m.f = (static_cast<float>(H300) - static_cast<float>(rec.bottom) * s) * k024;
    content.emit(op.q());
    content.emit(m.cm());
    PDFName name(numbered("Im%d", i));
    content.emit(op.Do(name));
    content.emit(op.Q());
  }
}

// 5b. The text items, invisible over a page image; the underlined ones are kept for 5d.
void PDFWriter::pdf_content_text(PDFPageWork &work, std::vector<const FormatPDFTextItem *> &underlined) {
  const int32_t H300 = work.H300;
  bool *used = work.used;
  PDFPageWork::Content &content = work.content;
  PDFContentStream op;
  PDFMatrix units;
  units.a = units.d = k024;
  content.emit(units.cm());
  content.emit(op.BT());
  content.emit(op.Tr(mode == PDF_MODE_TEXT ? 0 : 3));
  PDFContentStream text_op;
  const FormatPDFTextItem *prev = nullptr;
  int32_t line_baseline = 0;
  int32_t scaling = kNoScaling;
  int32_t scaling_before_selection = kNoScaling;
  const FormatPDFTextItem *item = text_items != nullptr ? text_items->first() : nullptr;
  while (item != nullptr) {
    if (item->style & PDF_STYLE_UNDERLINE) underlined.push_back(item);
    const int32_t size = font_size_of(item);
    bool skip = prev != nullptr && item->font_identity == prev->font_identity &&
                item->style == prev->style && scaling_before_selection != kNoScaling;  // note 2
    if (!skip) {
      scaling_before_selection = scaling;
      int index = font_index_of(item, encoding);
      used[index] = true;
      PDFName font(numbered("F%d", index + 1));
      content.emit(text_op.Tf(font, size));
      if (encoding != PDF_CODE_PAGE_1251) {
        int32_t wanted = font_class_of(item) == 2 ? 77 : 95;
        if (wanted != scaling) {
          content.emit(text_op.Tz(wanted));
          scaling = wanted;
        }
      }
    }
    if (prev != nullptr && prev->end_of_line == 0 &&
        std::abs(static_cast<int64_t>(prev->baseline) - item->baseline) <= size) {  // note 3
      // keeps the line's baseline
    } else {
      line_baseline = item->baseline;
    }
    PDFMatrix tm;
    tm.a = tm.d = 1.0f / k024;
    tm.e = item->left;
    tm.f = static_cast<double>(H300) - line_baseline;
    content.emit(tm.Tm());
    std::string shown = item->text != nullptr ? item->text : "";
    escape_pdf_text(shown);
    content.emit(PDFString(shown).to_text());
    content.emit(text_op.Tj());
    prev = item;
    item = text_items->next();
  }
  content.emit(op.ET());
  content.emit(op.Q());
  content.emit(op.q());
  content.emit(units.cm());
}

// 5d. Underlines.
void PDFWriter::pdf_content_underlines(PDFPageWork &work, const std::vector<const FormatPDFTextItem *> &underlined,
                                       int32_t &line_width) {
  const int32_t H300 = work.H300;
  PDFPageWork::Content &content = work.content;
  PDFContentStream op;
  content.emit(op.J(0));
  PDFArray no_dash;
  content.emit(op.d(no_dash, 0));
  const FormatPDFTextItem *prev = nullptr;
  const FormatPDFTextItem *run_first = nullptr;
  int32_t run_height = 0;
  for (const FormatPDFTextItem *u : underlined) {
    int32_t w = font_size_of(u) / 3;
    if (w != line_width) {
      line_width = std::max(w, 2);
      content.emit(op.w(line_width));
    }
    int32_t start_x, height;
    if (prev != nullptr && prev->end_of_line == 0 && run_first != nullptr &&
        u->word_number == prev->word_number + 1) {
      start_x = run_first->right;
      height = run_height;
    } else {
      run_first = u;
      start_x = u->left;
      height = H300 - u->baseline - line_width - 2;
      run_height = height;
    }
    content.emit(op.m(start_x, height));
    content.emit(op.l(u->right, height));
    content.emit(op.S());
    prev = u;
  }
}

// 5e. Table borders (note 4).
void PDFWriter::pdf_content_tables(PDFPageWork &work, int32_t &line_width) {
  const int32_t H300 = work.H300;
  PDFPageWork::Content &content = work.content;
  PDFContentStream op;
  uint32_t table_count = document != nullptr ? document->tables.count() : 0;
  for (uint32_t t = 0; t < table_count; ++t) {
    const FormatPDFTableRecord &table = document->tables.SeeItem(t);
    int64_t cells = static_cast<int64_t>(table.rows) * table.columns;
    if (table.cells == nullptr) cells = 0;
    cells = std::min<int64_t>(cells, std::max<int32_t>(table.cell_count, 0));
    const int32_t x0 = table.left;
    const int32_t y0 = H300 - table.top;
    for (int64_t c = 0; c < cells; ++c) {
      const FormatPDFCellRecord &cell = table.cells[c];
      if (cell.left == 0xFFFF || cell.top == 0xFFFF || cell.right == 0xFFFF ||
          cell.bottom == 0xFFFF)
        continue;
      const int32_t L = x0 + cell.left, R = x0 + cell.right;
      const int32_t T = y0 - cell.top, B = y0 - cell.bottom;
      struct Side {
        bool drawn;
        int32_t width;
        int32_t x0, y0, x1, y1;
      };
      const Side sides[4] = {
          {cell.top_present != 0 && !(cell.suppress & 4), cell.top_width, L, T, R, T},
          {cell.right_present != 0 && !(cell.suppress & 2), cell.right_width, R, T, R, B},
          {cell.bottom_present != 0 && !(cell.suppress & 8), cell.bottom_width, R, B, L, B},
          {cell.left_present != 0 && !(cell.suppress & 1), cell.left_width, L, B, L, T},
      };
      bool open = false;
      for (const Side &side : sides) {
        if (!side.drawn) {
          if (open) content.emit(op.S());
          open = false;
          continue;
        }
        if (side.width / 2 != line_width) {
          if (open) content.emit(op.S());
          open = false;
          line_width = side.width / 2;
          content.emit(op.w(line_width));
        }
        if (!open) content.emit(op.m(side.x0, side.y0));
        open = true;
        content.emit(op.l(side.x1, side.y1));
      }
      if (open) content.emit(op.S());
    }
  }
}

// 5f. Closing, and the page image over the invisible text.
void PDFWriter::pdf_content_close(PDFPageWork &work) {
  const bool image_mode = work.image_mode;
  const float s = work.s;
  PDFPageWork::Content &content = work.content;
  PDFContentStream op;
  content.text += op.Q();
  if (image_mode) {
    content.text += ' ';
    content.emit(op.q());
    PDFMatrix m;
    m.a = static_cast<float>(page_image_width) * s * k024;
    m.d = static_cast<float>(page_image_height) * s * k024;
    content.emit(m.cm());
    PDFName name("Im1");
    content.emit(op.Do(name));
    content.text += op.Q();
  }
}

// 6. Compressed content stream; false when it cannot be compressed.
bool PDFWriter::pdf_write_content_stream(PDFPageWork &work) {
  PDFStream stream;
  pdf_register_object(stream.object, true, sub_new);
  const std::string &plain = work.content.text;
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<Bytef> packed(size);
  if (compress2(packed.data(), &size, reinterpret_cast<const Bytef *>(plain.data()),
                static_cast<uLong>(plain.size()), 9) != Z_OK)
    return false;
  stream.add_length(static_cast<int32_t>(size));
  stream.add_filter(PDFFlateParams());
  pdf_write_text(stream.head_text());
  pdf_write_bytes(packed.data(), size);
  pdf_write_text(stream.tail_text());
  pdf_write_newline();
  return true;
}

// 7. Font numbering (note 5), and 8. the font resource dictionary.
void PDFWriter::pdf_write_font_resources(PDFPageWork &work) {
  PDFPluginState &state = pdf_plugin_state();
  const bool *used = work.used;
  font_object_base = last_object_number + image_count + 1 + (thumbnails ? 1 : 0);
  int32_t next = font_object_base + 1;
  for (int i = 0; i < PDF_FONT_SLOTS; ++i) {
    if (!used[i] || state.font_slots[i] != 0) continue;
    state.font_slots[i] = next;
    next += i >= 12 ? 4 : 1;
  }

  // 8. Font resource dictionary.
  PDFDictionaryObject fonts;
  for (int i = 0; i < PDF_FONT_SLOTS; ++i)
    if (used[i])
      fonts.dictionary.add_pair(numbered("/F%d", i + 1).c_str(),
                                PDFReference(state.font_slots[i], 0).to_text());
  pdf_register_object(fonts.object, true, sub_new);
  pdf_write_text(fonts.to_text());
  pdf_write_newline();
}

// 9. Thumbnail, described by the colour code that its own call answers.
void PDFWriter::pdf_write_thumbnail() {
  PDFStream thumb;
  pdf_register_object(thumb.object, true, sub_new);
  if (image_callback == nullptr) throw PDFPageDataFailure();
  int32_t code = 0, size = 0, height = 0, width = 0;
  void *data = nullptr;
  image_callback(user_data, &code, &data, &size, &height, &width, 8);
  if (size < 0 || (size > 0 && data == nullptr)) throw PDFPageDataFailure();
  thumb.add_width(width);
  thumb.add_height(height);
  if (code != 0) {
    thumb.add_bits_per_component(8);
    thumb.add_color_space(jpeg_colour_space(data, size));
    thumb.add_filter(PDFDCTParams());
  } else {
    thumb.add_bits_per_component(1);
    thumb.add_color_space("/DeviceGray");
    PDFCCITTParams ccitt;
    thumb.add_filter(ccitt);
    ccitt.add_k(-1);
    ccitt.add_columns(width);
    ccitt.add_rows(height);
    ccitt.add_end_of_block(0);
    thumb.add_decode_parms(ccitt.params_text());
  }
  thumb.add_length(size);
  pdf_write_text(thumb.head_text());
  pdf_write_bytes(data, static_cast<size_t>(size));
  pdf_write_text(thumb.tail_text());
  pdf_write_newline();
}

// 10. Images.
void PDFWriter::pdf_write_images() {
  for (int i = 1; i <= image_count; ++i) {
    PDFImage image;
    pdf_register_object(image.object, true, sub_new);
    image.add_name(PDFName(numbered("Im%d", i)));
    const uint8_t *data;
    int32_t width, height, length;
    if (mode == PDF_MODE_TEXT) {
      const FormatPDFImageRecord &rec = document->images.SeeItem(static_cast<uint32_t>(i - 1));
      width = rec.pixel_width;
      height = rec.pixel_height;
      length = rec.length_bits / 8;
      data = rec.data;
    } else {
      width = page_image_width;
      height = page_image_height;
      length = page_image_size;
      data = page_image;
    }
    if (length < 0 || (length > 0 && data == nullptr)) throw PDFPageDataFailure();
    image.add_width(width);
    image.add_height(height);
    image.add_bits_per_component(colour ? 8 : 1);
    image.add_color_space(colour ? jpeg_colour_space(data, length) : "/DeviceGray");
    if (colour) {
      image.add_filter(PDFDCTParams());
    } else {
      PDFCCITTParams ccitt;
      image.add_filter(ccitt);
      ccitt.add_k(-1);
      ccitt.add_columns(width);
      ccitt.add_rows(height);
      ccitt.add_end_of_block(0);
      image.add_decode_parms(ccitt.params_text());
    }
    image.add_length(length);
    pdf_write_text(image.head_text());
    pdf_write_bytes(data, static_cast<size_t>(length));
    pdf_write_text(image.tail_text());
    pdf_write_newline();
  }
}

// 11. Fonts new to this file.
void PDFWriter::pdf_write_new_fonts(PDFPageWork &work) {
  PDFPluginState &state = pdf_plugin_state();
  const bool *used = work.used;
  const int cp = pdf_code_page_number(encoding);
  const PDFCodePageTable *table = nullptr;
  std::vector<PDFCodePageTable> tables;
  if (cp != 0) {
    for (int page_cp : {1251, 1250, 1257, 1254}) tables.emplace_back(page_cp);
    for (const PDFCodePageTable &t : tables)
      if (t.code_page == cp) table = &t;
  }
  for (int i = 0; i < PDF_FONT_SLOTS; ++i) {
    if (!used[i] || state.font_slots[i] != last_object_number + 1) continue;
    PDFFontSlotInfo slot = pdf_font_slot_info(i);
    if (!slot.code_page_font) {
      PDFFont font(PDFFont::kStandard);
      font.add_standard_base_font(i);
      PDFObject object;
      pdf_register_object(object, true, sub_new);
      object.body = font.to_text();
      pdf_write_text(object.to_text());
      pdf_write_newline();
      continue;
    }
    if (table == nullptr) throw PDFPageDataFailure();
    const int32_t n = last_object_number + 1;
    PDFFont font(slot.true_type ? PDFFont::kTrueType : PDFFont::kCodePageType1);
    font.add_first_char(32);
    font.add_last_char(slot.last_char);
    font.add_encoding(PDFReference(n + 1, 0));
    font.add_font_descriptor(PDFReference(n + 2, 0));
    font.add_widths(PDFReference(n + 3, 0));
    font.add_base_font(PDFName(slot.base_font));
    PDFObject object;
    pdf_register_object(object, true, sub_new);
    object.body = font.to_text();
    pdf_write_text(object.to_text());
    pdf_write_newline();

    PDFEncoding enc;
    pdf_register_object(enc.object, true, sub_new);
    enc.add_base_encoding();
    PDFArray differences;
    differences.add_item(table->differences);
    enc.set_items(differences);
    pdf_write_text(enc.to_text());
    pdf_write_newline();

    PDFFontDescriptor descriptor = slot.descriptor == -1   ? PDFFontDescriptor::cyrillic_regular()
                                   : slot.descriptor == -2 ? PDFFontDescriptor::cyrillic_bold()
                                   : PDFFontDescriptor::table_descriptor(slot.descriptor);
    pdf_register_object(descriptor.object, true, sub_new);
    pdf_write_text(descriptor.to_text());
    pdf_write_newline();

    PDFArrayObject widths;
    pdf_register_object(widths.object, true, sub_new);
    PDFArray list;
    list.add_item(table->widths_for_slot(i));
    widths.set_items(list);
    pdf_write_text(widths.to_text());
    pdf_write_newline();
  }
}

// 12. Outlines (note 6).
void PDFWriter::pdf_write_outlines(PDFPageWork &work) {
  PDFPluginState &state = pdf_plugin_state();
  const float s = work.s;
  const int32_t P = work.P, H300 = work.H300;
  const bool extend_old = append && old_has_outlines;
  PDFOutlines root;
  int32_t root_number = extend_old ? old_outline_root.number : last_object_number + 1;
  root.object.number = root_number;
  root.object.generation = extend_old ? old_outline_root.generation : 0;
  int32_t next_item = extend_old ? last_object_number + 1 : root_number + 1;
  const int32_t first_item = next_item;

  if (extend_old) {
    PDFOutlineItem old_last;
    old_last.object.number = old_last_item.number;
    old_last.object.generation = old_last_item.generation;
    old_last.set_verbatim_text(old_last_item_text);  // completed with /Next below
    root.append_child(old_last);
    root.set_count(old_outline_count);
    root.first_child = old_first_item;
  }

  if (mode != PDF_MODE_IMAGE) {
    PDFOutlineItem page_item;
    page_item.object.number = next_item++;
    std::string title = page_title(output_path);
    escape_pdf_text(title);
    page_item.add_title(title);
    PDFDestination dest;
    dest.set_page(P, 0);
    dest.fit();
    page_item.add_dest(dest);

    // An entry of a group: its title and a view of one box of the page, in 300-dpi units from
    // the top (scaled boxes of images keep their fractions until the conversion to points).
    auto box_item = [&](const std::string &text, float left, float top, float right, float bottom) {
      PDFOutlineItem child;
      child.object.number = next_item++;
      child.add_title(text);
      PDFDestination d;
      d.set_page(P, 0);
      d.fit_r(static_cast<int32_t>(left * k024),
              static_cast<int32_t>((static_cast<float>(H300) - bottom) * k024),
              static_cast<int32_t>(right * k024),
              static_cast<int32_t>((static_cast<float>(H300) - top) * k024));
      child.add_dest(d);
      return child;
    };
    if (group_images && document != nullptr && (document->images.count() & 0xFFFF) > 0) {
      PDFOutlineItem group;
      group.object.number = next_item++;
      group.add_title("Images");
      uint32_t n = document->images.count() & 0xFFFF;
      for (uint32_t i = 0; i < n; ++i) {
        const FormatPDFImageRecord &rec = document->images.SeeItem(i);
        group.append_child(box_item(numbered("Image %d", static_cast<int>(i + 1)), rec.left * s, rec.top * s,
                                    rec.right * s, rec.bottom * s));
      }
      page_item.append_child(group);
    }
    if (group_titles && document != nullptr && document->titles.count() > 0) {
      PDFOutlineItem group;
      group.object.number = next_item++;
      group.add_title("Titles");
      for (uint32_t i = 0; i < document->titles.count(); ++i) {
        const FormatPDFTitleRecord &rec = document->titles.SeeItem(i);
        std::string text = rec.text;
        escape_pdf_text(text);
        group.append_child(box_item(text, rec.left, rec.top, rec.right, rec.bottom));
      }
      page_item.append_child(group);
    }
    if (group_tables && document != nullptr && document->tables.count() > 0) {
      PDFOutlineItem group;
      group.object.number = next_item++;
      group.add_title("Tables");
      for (uint32_t i = 0; i < document->tables.count(); ++i) {
        const FormatPDFTableRecord &rec = document->tables.SeeItem(i);
        group.append_child(
            box_item(numbered("Table %d", static_cast<int>(i + 1)), rec.left, rec.top, rec.right, rec.bottom));
      }
      page_item.append_child(group);
    }
    root.append_child(page_item);
  }

  // 12f. Bookmarks wait in the pending list until enough top-level entries have gathered.
  if (bookmark_list != nullptr) {
    for (uint32_t i = 0; i < bookmark_list->count(); ++i) {
      const PDFBookmark &b = bookmark_list->SeeItem(i);
      if (b.level < 0) break;
      PDFPendingOutline entry;
      entry.destination.set_page(P, 0);
      if (b.kind == 2)
        entry.destination.fit_h(H300);
      else
        entry.destination.fit();
      entry.level = b.level;
      entry.title = b.title;
      state.pending.InsertItem(entry);
      if (b.level == 0 && ++state.pending_top_level == state.pending_threshold + 1) {
        uint32_t keep_from = state.pending.count() - 1;  // the newest top-level entry
        for (uint32_t k = 0; k < keep_from; ++k) {
          PDFPendingOutline &p = state.pending.SeeItem(k);
          pdf_add_outline_at_level(root, p.level, p.title, p.destination, next_item++);
        }
        PDFPendingOutline last = state.pending.SeeItem(keep_from);
        state.pending.KillLastItems(state.pending.count());
        state.pending.InsertItem(last);
        state.pending_top_level = 1;
      }
    }
  }
  if (last_page) {
    for (uint32_t k = 0; k < state.pending.count(); ++k) {
      PDFPendingOutline &p = state.pending.SeeItem(k);
      pdf_add_outline_at_level(root, p.level, p.title, p.destination, next_item++);
    }
    state.pending.KillLastItems(state.pending.count());
    state.pending_top_level = 0;
  }

  outline_items_written = next_item - first_item;
  if (outline_items_written > 0) {
    if (extend_old) {
      root.first_child = old_first_item;
      if (root.children.count() < 2) throw PDFPageDataFailure();
      PDFOutlineItem &old_last = root.children.SeeItem(0);
      old_last.set_verbatim_text(old_last_item_with_next(root.children.SeeItem(1).reference()));
      pdf_register_object(root.object, true, sub_old_outline_root, root_number);
    } else {
      pdf_register_object(root.object, true, sub_new);
    }
    outline_root = root.object.reference();
    int64_t at = offset;
    const std::string &text = root.to_text(at);
    pdf_write_text(text);
    pdf_write_newline();
    if (root.end_offsets.count() != root.written_refs.count() + 1 ||
        root.end_offsets.SeeLastItem() != offset)
      throw PDFPageDataFailure();
    for (uint32_t i = 0; i < root.written_refs.count(); ++i) {
      PDFReference ref = root.written_refs.SeeItem(i);
      int64_t start = root.end_offsets.SeeItem(i);
      if (extend_old && ref.number == old_last_item.number) {
        PDFXrefEntry entry(start, ref.generation);
        sub_old_last_item.add_entry(entry.in_use_text());
        continue;
      }
      if (ref.number != last_object_number + 1) throw PDFPageDataFailure();
      pdf_register_numbered_entry(ref, start, true, sub_new);
    }
  }
}

// 13. Catalog of a new file, or the old catalog with the new outlines.
void PDFWriter::pdf_write_catalog(PDFPageWork &work) {
  const PDFReference &pages_ref = work.pages_ref;
  const int32_t H300 = work.H300;
  if (!append) {
    PDFCatalog catalog;
    pdf_register_object(catalog.object, true, sub_new);
    catalog.add_pages(pages_ref);
    catalog.add_viewer_preferences(viewer_preferences);
    if (bookmarks && outline_items_written > 0) {
      catalog.add_outlines(outline_root);
      catalog.add_page_mode(PDFPageMode().use_outlines());
    }
    PDFDestination open;
    open.set_page(pages_number + 1, 0);
    if (open_action == 2)
      open.fit_h(H300);
    else
      open.fit();
    catalog.add_open_action(open);
    pdf_write_text(catalog.to_text());
    pdf_write_newline();
    catalog_reference = catalog.object.reference();
  } else if (bookmarks && outline_items_written > 0 && !old_has_outlines) {
    PDFObject catalog;
    catalog.generation = old_catalog.generation;
    pdf_register_object(catalog, true, sub_old_catalog, old_catalog.number);
    pdf_write_text(old_catalog_with_outlines(outline_root));
    pdf_write_newline();
  }
}
