/*
 * pdf_fonts.cpp: texts of rectangles, dictionary and array objects, fonts and descriptors; the
 * fixed font data.
 *
 *   PDFRectangle, PDFDictionaryObject, PDFArrayObject, PDFFont, PDFFontDescriptor
 *   pdf_standard_font_name, pdf_font_slot_info
 */
#include "pdf/pdf_fonts.h"

// Turns font data into PDF text and maps the font slots to what each one writes. Wrapper objects
// render their dictionary or array into the object's body and then render the object. The fixed
// descriptors come from one table of rows, which the slot lookup also uses for its font names, so
// a row's position ties a slot to its descriptor. Changing the row order changes both.
const std::string &PDFRectangle::to_text() {
  result_ = "[";
  result_ += pdf_format_int(left);
  result_ += ' ';
  result_ += pdf_format_int(bottom);
  result_ += ' ';
  result_ += pdf_format_int(right);
  result_ += ' ';
  result_ += pdf_format_int(top);
  result_ += ']';
  return result_;
}

const std::string &PDFDictionaryObject::to_text() {
  // The body is rebuilt on each call, so pairs added since the last call are included.
  object.body = dictionary.to_text();
  return object.to_text();
}

const std::string &PDFArrayObject::to_text() {
  object.body = array.to_text();
  return object.to_text();
}

int PDFArrayObject::set_items(const PDFArray &source) {
  try {
    // The old items go before the copy starts, so the source must be a different array, and a
    // failed copy does not bring them back.
    array.remove_all();
    array.items.InsertBuffer(source.items);
  } catch (const EXFlatBuffer &) {
    throw EXFlatBuffer("Identity operator", 0);
  }
  return 1;
}

const char *pdf_standard_font_name(int index) {
  static const char *const kNames[12] = {
      "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
      "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
      "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique"};
  // An index outside the table gives Times-Roman rather than an error; pdf_font_slot_info relies
  // on this for slots it does not know.
  if (index < 0 || index > 11) return "Times-Roman";
  return kNames[index];
}

PDFFont::PDFFont(Kind kind) {
  dictionary.add_pair("/Type", "/Font");
  dictionary.add_pair("/Subtype", kind == kTrueType ? "/TrueType" : "/Type1");
  // The other kinds get their encoding from a later setter. Setters append, so calling one on a
  // standard font would write a second /Encoding key.
  if (kind == kStandard) dictionary.add_pair("/Encoding", "/WinAnsiEncoding");
}

const std::string &PDFFont::to_text() {
  result_ = dictionary.to_text();
  return result_;
}

PDFFontDescriptor::PDFFontDescriptor() { dictionary.add_pair("/Type", "/FontDescriptor"); }

namespace {

struct DescriptorRow {
  const char *name;
  int32_t ascent, cap_height, descent, flags;
  int32_t bbox[4];  // left, bottom, right, top
  int32_t stem_v;
  int32_t missing_width;  // 0: none
};

// Rows 0-11 of the descriptor table, then the Cyrillic regular and bold descriptors.
const DescriptorRow kRows[14] = {
    {"MyriadWeb", 888, 1141, 253, 32, {-47, -250, 1161, 874}, 0, 0},
    {"MyriadWeb,Bold", 888, 1141, 253, 32, {-48, -250, 1293, 883}, 0, 0},
    {"MyriadWeb,Italic", 888, 1141, 253, 32, {-47, -250, 1161, 874}, 0, 0},
    {"MyriadWeb,BoldItalic", 888, 1141, 253, 32, {-48, -250, 1293, 883}, 0, 0},
    {"MinionWeb", 926, 1224, 298, 34, {-15, -278, 1076, 922}, 0, 0},
    {"MinionWeb,Bold", 926, 1224, 298, 34, {-23, -295, 1184, 922}, 0, 0},
    {"MinionWeb,Italic", 926, 1224, 298, 34, {-15, -278, 1076, 922}, 0, 0},
    {"MinionWeb,BoldItalic", 926, 1224, 298, 34, {-23, -295, 1184, 922}, 0, 0},
    {"CourierCE", 629, 562, -157, 33, {-23, -250, 715, 805}, 50, 600},
    {"CourierCE-Bold", 629, 562, -157, 33, {-113, -250, 749, 801}, 50, 600},
    {"CourierCE", 629, 562, -157, 33, {-23, -250, 715, 805}, 50, 600},
    {"CourierCE-Bold", 629, 562, -157, 33, {-113, -250, 749, 801}, 50, 600},
    {"MinionCyr-Regular", 710, 650, -230, 4, {-37, -250, 1104, 917}, 0, 0},
    {"MinionCyr-Bold", 710, 650, -224, 4, {-25, -250, 1147, 917}, 0, 0},
};

PDFFontDescriptor from_row(const DescriptorRow &row) {
  PDFFontDescriptor d;
  d.add_ascent(row.ascent);
  d.add_cap_height(row.cap_height);
  d.add_descent(row.descent);
  d.add_flags(row.flags);
  // The row holds left, bottom, right, top, but the constructor takes left, right, bottom, top,
  // hence the index order 0, 2, 1, 3. Row 0 is written as [-47 -250 1161 874].
  d.add_font_bbox(PDFRectangle(row.bbox[0], row.bbox[2], row.bbox[1], row.bbox[3]));
  d.add_font_name(PDFName(row.name));
  d.add_italic_angle(0);
  d.add_stem_v(row.stem_v);
  // Zero marks a row without this value, so the key is left out; the Courier rows are the ones
  // that carry it.
  if (row.missing_width != 0) d.add_missing_width(row.missing_width);
  return d;
}

}  // namespace

PDFFontDescriptor PDFFontDescriptor::cyrillic_regular() { return from_row(kRows[12]); }
PDFFontDescriptor PDFFontDescriptor::cyrillic_bold() { return from_row(kRows[13]); }
PDFFontDescriptor PDFFontDescriptor::table_descriptor(int index) {
  return from_row(kRows[index >= 0 && index <= 11 ? index : 4]);
}

PDFFontSlotInfo pdf_font_slot_info(int slot) {
  if (slot >= 0 && slot <= 11) return {false, false, pdf_standard_font_name(slot), 0, 0};
  // The negative descriptor values are markers, not row indexes. They call for the cyrillic
  // factories, because table_descriptor would answer -1 or -2 with row 4.
  if (slot == 12) return {true, false, "MinionCyr-Regular", 255, -1};
  if (slot == 13) return {true, false, "MinionCyr-Bold", 255, -2};
  if (slot >= 14 && slot <= 49) {
    // The three Latin code pages repeat the same twelve fonts, so slot 34 gives (34 - 14) % 12 =
    // 8: CourierCE, Type 1, descriptor row 8.
    int t = (slot - 14) % 12;
    bool courier = t >= 8;
    // Courier's width list has a single number, so its range ends at code 32, where the lists
    // begin; the descriptor's missing width of 600 covers the other codes. The other fonts list
    // widths up to 255.
    return {true, !courier, kRows[t].name, courier ? 32 : 255, t};
  }
  return {false, false, pdf_standard_font_name(slot), 0, 0};
}
