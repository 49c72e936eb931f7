/*
 * pdf_fonts.h: rectangles, indirect dictionary and array objects, page resources and fonts.
 *
 *   PDFRectangle          [left bottom right top]
 *   PDFDictionaryObject   an indirect object whose body is a dictionary
 *   PDFArrayObject        an indirect object whose body is an array
 *   PDFProcSet            the procedure set names of a page
 *   PDFResources          a page's resource dictionary (/ProcSet, /XObject, /Font)
 *   PDFFont               a font dictionary (standard, code-page Type 1 or TrueType)
 *   PDFFontDescriptor     a font descriptor; factories for the fixed descriptors
 *   pdf_standard_font_name, PDFFontSlotInfo, pdf_font_slot_info   the 50 font slots
 *
 * Contract
 *  - No font program is embedded: a font is named, with its encoding, descriptor and widths.
 *  - Slots 0-11 are the standard Type 1 fonts (WinAnsi); 12-13 the Cyrillic pair (code page
 *    1251); 14-25, 26-37 and 38-49 the fonts of code pages 1250, 1257 and 1254.
 *  - Pair setters append in call order and raise EXFlatBuffer as every dictionary setter.
 */
#ifndef QUILLORA_PDF_PDF_FONTS_H
#define QUILLORA_PDF_PDF_FONTS_H

#include <cstdint>
#include <string>

#include "pdf/pdf_values.h"

class PDFRectangle {
 public:
  PDFRectangle() = default;
  PDFRectangle(int32_t l, int32_t r, int32_t b, int32_t t) : left(l), right(r), bottom(b), top(t) {}
  const std::string &to_text();
  int32_t left = 0, right = 0, bottom = 0, top = 0;

 private:
  std::string result_;
};

class PDFDictionaryObject {
 public:
  PDFDictionaryObject() = default;
  const std::string &to_text();
  PDFObject object;
  PDFDictionary dictionary;
};

class PDFArrayObject {
 public:
  PDFArrayObject() = default;
  const std::string &to_text();
  // Replaces the items by copies of the given array's items ("Identity operator" on failure).
  int set_items(const PDFArray &source);
  PDFObject object;
  PDFArray array;
};

class PDFProcSet {
 public:
  void add_pdf() { names += " /PDF"; }
  void add_text() { names += " /Text"; }
  void add_image_b() { names += " /ImageB"; }
  void add_image_c() { names += " /ImageC"; }
  // Appends the names text as one new item of the set's array and answers that array.
  PDFArray &to_array() {
    array.add_item(names);
    return array;
  }
  std::string names;
  PDFArray array;
};

class PDFResources : public PDFDictionary {
 public:
  int add_proc_set(PDFArray &array) { return add_pair("/ProcSet", array.to_text()); }
  int add_xobject(PDFDictionary &xobjects) { return add_pair("/XObject", xobjects.to_text()); }
  int add_font(PDFReference fonts) { return add_pair("/Font", fonts.to_text()); }
  PDFDictionary &as_dictionary() { return *this; }
};

const char *pdf_standard_font_name(int index);

class PDFFont {
 public:
  enum Kind { kStandard, kCodePageType1, kTrueType };
  explicit PDFFont(Kind kind);
  const std::string &to_text();
  int add_subtype(PDFName name) { return dictionary.add_pair("/Subtype", name.to_text()); }
  int add_base_font(PDFName name) { return dictionary.add_pair("/BaseFont", name.to_text()); }
  int add_standard_base_font(int index) {
    return dictionary.add_pair("/BaseFont", std::string("/") + pdf_standard_font_name(index));
  }
  int add_encoding(PDFReference r) { return dictionary.add_pair("/Encoding", r.to_text()); }
  int add_win_ansi_encoding() { return dictionary.add_pair("/Encoding", "/WinAnsiEncoding"); }
  int add_first_char(int32_t c) { return dictionary.add_pair("/FirstChar", pdf_format_int(c)); }
  int add_last_char(int32_t c) { return dictionary.add_pair("/LastChar", pdf_format_int(c)); }
  int add_font_descriptor(PDFReference r) {
    return dictionary.add_pair("/FontDescriptor", r.to_text());
  }
  int add_widths(PDFReference r) { return dictionary.add_pair("/Widths", r.to_text()); }
  PDFDictionary dictionary;

 private:
  std::string result_;
};

class PDFFontDescriptor : public PDFDictionaryObject {
 public:
  PDFFontDescriptor();
  static PDFFontDescriptor cyrillic_regular();
  static PDFFontDescriptor cyrillic_bold();
  // Rows 0-11 of the descriptor table; any other index gives row 4 ("MinionWeb").
  static PDFFontDescriptor table_descriptor(int index);

  int add_ascent(int32_t v) { return dictionary.add_pair("/Ascent", pdf_format_int(v)); }
  int add_cap_height(int32_t v) { return dictionary.add_pair("/CapHeight", pdf_format_int(v)); }
  int add_descent(int32_t v) { return dictionary.add_pair("/Descent", pdf_format_int(v)); }
  int add_flags(int32_t v) { return dictionary.add_pair("/Flags", pdf_format_int(v)); }
  int add_italic_angle(int32_t v) {
    return dictionary.add_pair("/ItalicAngle", pdf_format_int(v));
  }
  int add_stem_v(int32_t v) { return dictionary.add_pair("/StemV", pdf_format_int(v)); }
  int add_missing_width(int32_t v) {
    return dictionary.add_pair("/MissingWidth", pdf_format_int(v));
  }
  int add_font_bbox(PDFRectangle r) { return dictionary.add_pair("/FontBBox", r.to_text()); }
  int add_font_name(PDFName n) { return dictionary.add_pair("/FontName", n.to_text()); }
};

// What a font slot writes.
struct PDFFontSlotInfo {
  bool code_page_font;  // four objects (font, encoding, descriptor, widths); else one
  bool true_type;
  const char *base_font;
  int32_t last_char;
  int descriptor;  // -1 Cyrillic regular, -2 Cyrillic bold, else a row of the descriptor table
};

PDFFontSlotInfo pdf_font_slot_info(int slot);

#endif
