// Serialised texts of the PDF values, file structure, content operators, fonts, descriptors,
// destinations, encodings, dates and document dictionaries.
#include <gtest/gtest.h>

#include <string>

#include "pdf/pdf_content.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_file_structure.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_values.h"

namespace {

// Numbers are compared as text because they go into the file exactly like this. Any value other
// than 0 counts as true.
TEST(PdfValues, NumberTexts) {
  EXPECT_EQ(PDFInteger(-5).to_text(), "-5");
  EXPECT_EQ(PDFBoolean(0).to_text(), "false");
  EXPECT_EQ(PDFBoolean(7).to_text(), "true");
  struct Padded {
    int64_t value;
    const char *five, *ten;
  };
  // The width is a minimum and nothing is cut off: 18 is filled up to "00018", while 1234567 keeps
  // its seven digits in the five-digit form.
  for (Padded p : {Padded{18, "00018", "0000000018"}, Padded{65535, "65535", "0000065535"},
                   Padded{1234567, "1234567", "0001234567"}}) {
    PDFPaddedInteger n(p.value);
    EXPECT_EQ(n.text5(), p.five);
    EXPECT_EQ(n.text10(), p.ten);
  }
  struct Real {
    float value;
    const char *text;
  };
  // Fractions are rounded to six significant digits, so 1/0.24 gives "4.16667" and the float sum
  // of 0.1 and 0.2 gives "0.3". Whole numbers keep all their digits, as the eight of 19660500
  // show, and a tiny negative value becomes "0" without a sign.
  for (Real r : {Real{0.24f, "0.24"}, Real{12.5f, "12.5"}, Real{100.0f, "100"},
                 Real{1.0f / 3.0f, "0.333333"}, Real{1.0f / 0.24f, "4.16667"}, Real{0.0f, "0"},
                 Real{-12.5f, "-12.5"}, Real{static_cast<float>(0.1 + 0.2), "0.3"},
                 // exponent forms are not PDF numbers: plain decimals instead
                 Real{19660500.0f, "19660500"}, Real{0.00001f, "0.00001"}, Real{-1e-9f, "0"}})
    EXPECT_EQ(PDFReal(r.value).to_text(), r.text) << r.value;
}

TEST(PdfValues, CompositeTexts) {
  PDFArray array;
  EXPECT_EQ(array.to_text(), "[]");
  for (const char *item : {"0", "0", "612", "792"}) array.add_item(item);
  EXPECT_EQ(array.to_text(), "[0 0 612 792]");

  PDFDictionary dict;
  // Each pair is preceded by a line feed and so is the closing bracket, which is why an empty
  // dictionary still has two lines.
  EXPECT_EQ(dict.to_text(), "<< \n>>");
  dict.add_pair("/Type", "/Page");
  EXPECT_EQ(dict.to_text(), "<< \n/Type /Page\n>>");

  EXPECT_EQ(PDFReference(7, 0).to_text(), "7 0 R");
  PDFObject object;
  object.number = 7;
  EXPECT_EQ(object.to_text(), "7 0 obj\n\nendobj");
  // The text is written between the brackets as it is. Escaping is a separate step,
  // escape_pdf_text, which has to be run on the text first.
  EXPECT_EQ(PDFString("((x)").to_text(), "(((x))");
  EXPECT_EQ(PDFName("F1").to_text(), "/F1");

  PDFStream stream;
  stream.object.number = 5;
  stream.add_length(1234);
  stream.add_length(1234);  // a key set twice is written twice
  stream.add_filter(PDFFlateParams());
  // The head ends right behind the line feed after "stream" and the tail starts with one of its
  // own, so the raw data fits between them and /Length counts only that data.
  EXPECT_EQ(stream.head_text(),
            "5 0 obj\n<< \n/Length 1234\n/Length 1234\n/Filter /FlateDecode\n>>\nstream\n");
  EXPECT_EQ(stream.tail_text(), "\nendstream\nendobj");
}

TEST(PdfValues, EscapingTable) {
  struct Case {
    const char *in, *out;
  };
  for (Case c : {Case{"plain text", "plain text"}, Case{"a\\b(c)d", "a\\\\b\\(c\\)d"},
                 Case{"((", "\\(\\("}, Case{"\\", "\\\\"}, Case{"", ""}}) {
    std::string text = c.in;
    // Works in place and returns 1 even when the text is empty or needs no change. A backslash put
    // in as an escape is not escaped again: "(" becomes two characters, not three.
    EXPECT_EQ(escape_pdf_text(text), 1);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(PdfFileStructure, HeaderEntriesSectionAndTrailer) {
  EXPECT_EQ(std::string(pdf_header()), "%PDF-1.3\n%v 0.2.1");
  // The header has no line feed at its end. With one added, the first object can start at offset
  // 18, the value used for the entry below.
  EXPECT_EQ(std::string(pdf_header()).size(), 17u);
  EXPECT_EQ(PDFXrefEntry().free_text(), "0000000000 65535 f \n");
  PDFXrefEntry used(18, 0);
  EXPECT_EQ(used.in_use_text(), "0000000018 00000 n \n");
  // Entries of a cross-reference table have a fixed length of 20 bytes, so that a reader can
  // compute where the entry of an object lies; the blank before the line feed fills it up.
  EXPECT_EQ(used.in_use_text().size(), 20u);

  PDFXrefSection empty;
  EXPECT_EQ(empty.to_text(), "xref\n");
  EXPECT_EQ(empty.total(), 0);

  PDFXrefSubsection none;
  // A subsection without entries still writes its line, with a count of 0.
  none.first = 12;
  EXPECT_EQ(none.to_text(), "12 0\n");

  PDFXrefSection section;
  PDFXrefSubsection sub;
  sub.add_entry(PDFXrefEntry().free_text());
  sub.add_entry(used.in_use_text());
  section.subsections.InsertItem(sub);
  section.subsections.InsertItem(none);
  EXPECT_EQ(section.to_text(),
            "xref\n0 2\n0000000000 65535 f \n0000000018 00000 n \n12 0\n");
  // The total adds up the entries of all subsections, here 2 and 0. First numbers do not matter to
  // it, so the 12 has no effect.
  EXPECT_EQ(section.total(), 2);

  PDFTrailer trailer;
  trailer.startxref = 555;
  trailer.add_root(PDFReference(9, 0));
  trailer.add_size(10);
  trailer.add_info(PDFReference(1, 0));
  // The pairs stand in the order of the calls. The startxref value is a plain field that is
  // written after the dictionary, so it may be set at any time before.
  EXPECT_EQ(trailer.to_text(),
            "trailer\n<< \n/Root 9 0 R\n/Size 10\n/Info 1 0 R\n>>\nstartxref\n555\n%%EOF");
}

TEST(PdfContent, OperatorTexts) {
  PDFMatrix identity;
  EXPECT_EQ(identity.cm(), "1 0 0 1 0 0 cm");
  EXPECT_EQ(identity.Tm(), "1 0 0 1 0 0 Tm");
  PDFMatrix units;
  units.a = units.d = 0.24;
  EXPECT_EQ(units.cm(), "0.24 0 0 0.24 0 0 cm");
  PDFMatrix sum;
  // As a double this sum is slightly above 0.3; the rounding in the text hides the difference.
  sum.e = 0.1 + 0.2;
  EXPECT_EQ(sum.to_text(), "1 0 0 1 0.3 0");

  PDFContentStream op;
  EXPECT_EQ(op.J(2), "2 J");
  // Only the line caps 0 to 2 exist in PDF; the values beyond them tried here fall back to 0.
  EXPECT_EQ(op.J(3), "0 J");
  EXPECT_EQ(op.J(255), "0 J");
  PDFArray dash;
  EXPECT_EQ(op.d(dash, 0), "[] 0 d");
  PDFName f3("F3");
  // A negative font size is passed through with its sign.
  EXPECT_EQ(op.Tf(f3, -7), "/F3 -7 Tf");
  EXPECT_EQ(op.Tz(77), "77 Tz");
  EXPECT_EQ(op.Tr(3), "3 Tr");
  PDFName im("Im1");
  EXPECT_EQ(op.Do(im), "/Im1 Do");
  EXPECT_EQ(op.m(72, 700), "72 700 m");
  EXPECT_EQ(op.l(72, 700), "72 700 l");
  EXPECT_EQ(op.w(2), "2 w");
  // The object keeps the text of its last operation only, so a caller has to take each result
  // before the next call.
  op.q();
  EXPECT_EQ(op.Q(), "Q");  // each operation replaces the text
}

TEST(PdfContent, ImageDictionary) {
  PDFImage image;
  EXPECT_EQ(image.dictionary.to_text(), "<< \n/Type /XObject\n/Subtype /Image\n>>");
  image.object.number = 7;
  image.add_name(PDFName("Im1"));
  image.add_width(2480);
  image.add_height(3508);
  image.add_bits_per_component(1);
  image.add_color_space("/DeviceGray");
  PDFCCITTParams ccitt;
  // Only the filter's name is taken at this point. The parameters are set afterwards and reach the
  // image as a text of their own through add_decode_parms, so that call must come after the last
  // of them.
  image.add_filter(ccitt);
  ccitt.add_k(-1);
  ccitt.add_columns(2480);
  ccitt.add_rows(3508);
  // The argument is a number, but the file gets the PDF word "false".
  ccitt.add_end_of_block(0);
  image.add_decode_parms(ccitt.params_text());
  image.add_length(41000);
  EXPECT_EQ(image.head_text(),
            "7 0 obj\n<< \n/Type /XObject\n/Subtype /Image\n/Name /Im1\n/Width 2480\n"
            "/Height 3508\n/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter "
            "/CCITTFaxDecode\n/DecodeParms << \n/K -1\n/Columns 2480\n/Rows 3508\n/EndOfBlock "
            "false\n>>\n/Length 41000\n>>\nstream\n");
}

TEST(PdfFonts, RectanglesProcSetsAndResources) {
  EXPECT_EQ(PDFRectangle().to_text(), "[0 0 0 0]");
  // The arguments come in pairs, left and right, then bottom and top, while the PDF array wants
  // both lower values first: (0, 595, 0, 842) becomes [0 0 595 842].
  EXPECT_EQ(PDFRectangle(0, 595, 0, 842).to_text(), "[0 0 595 842]");

  PDFProcSet two;
  two.add_pdf();
  two.add_text();
  // The blank behind the bracket belongs to this array's text; one filled through add_item alone
  // starts without it.
  EXPECT_EQ(two.to_array().to_text(), "[ /PDF /Text]");

  PDFResources resources;
  PDFProcSet procs;
  procs.add_pdf();
  procs.add_text();
  procs.add_image_b();
  resources.add_proc_set(procs.to_array());
  PDFDictionary xobjects;
  xobjects.add_pair("/Im1", "8 0 R");
  resources.add_xobject(xobjects);
  // Fonts are given as a reference to an object of their own, whereas the images are written into
  // the resources as a nested dictionary.
  resources.add_font(PDFReference(5, 0));
  EXPECT_EQ(resources.as_dictionary().to_text(),
            "<< \n/ProcSet [ /PDF /Text /ImageB]\n/XObject << \n/Im1 8 0 R\n>>\n/Font 5 0 R\n>>");
}

TEST(PdfFonts, StandardAndCodePageFonts) {
  // Index 4 is Times-Roman itself; 12 and -1 lie outside the table of standard fonts, 0 to 11, and
  // fall back to it.
  for (int index : {12, -1, 4}) {
    PDFFont font(PDFFont::kStandard);
    font.add_standard_base_font(index);
    EXPECT_NE(font.to_text().find("/BaseFont /Times-Roman\n"), std::string::npos);
  }
  PDFFont standard(PDFFont::kStandard);
  standard.add_standard_base_font(0);
  EXPECT_EQ(standard.to_text(),
            "<< \n/Type /Font\n/Subtype /Type1\n/Encoding /WinAnsiEncoding\n/BaseFont "
            "/Helvetica\n>>");
  EXPECT_EQ(standard.dictionary.pairs.count(), 4u);

  PDFFont tt(PDFFont::kTrueType);
  tt.add_first_char(32);
  tt.add_last_char(255);
  tt.add_encoding(PDFReference(11, 0));
  tt.add_font_descriptor(PDFReference(12, 0));
  tt.add_widths(PDFReference(13, 0));
  tt.add_base_font(PDFName("MyriadWeb"));
  // Type and subtype are there from the start and each of the six calls adds one pair. Unlike the
  // standard kind, this one has no encoding until it is added.
  EXPECT_EQ(tt.dictionary.pairs.count(), 8u);
  EXPECT_EQ(tt.to_text(),
            "<< \n/Type /Font\n/Subtype /TrueType\n/FirstChar 32\n/LastChar 255\n/Encoding 11 0 "
            "R\n/FontDescriptor 12 0 R\n/Widths 13 0 R\n/BaseFont /MyriadWeb\n>>");

  struct Slot {
    int slot;
    bool code_page, true_type;
    const char *name;
    int last;
  };
  // Slots 0 to 11 are the standard fonts, and code page fonts begin at 12. The pairs 11 and 12
  // test that border from both sides.
  for (Slot s : {Slot{0, false, false, "Helvetica", 0}, Slot{11, false, false, "Courier-BoldOblique", 0},
                 Slot{12, true, false, "MinionCyr-Regular", 255}, Slot{13, true, false, "MinionCyr-Bold", 255},
                 Slot{14, true, true, "MyriadWeb", 255}, Slot{33, true, true, "MinionWeb,BoldItalic", 255},
                 Slot{46, true, false, "CourierCE", 32}, Slot{49, true, false, "CourierCE-Bold", 32}}) {
    PDFFontSlotInfo info = pdf_font_slot_info(s.slot);
    EXPECT_EQ(info.code_page_font, s.code_page) << s.slot;
    EXPECT_EQ(info.true_type, s.true_type) << s.slot;
    EXPECT_STREQ(info.base_font, s.name) << s.slot;
    // The last character is compared for code page fonts only; the 0 in the first two rows is a
    // filler.
    if (s.code_page) {
      EXPECT_EQ(info.last_char, s.last) << s.slot;
    }
  }
}

TEST(PdfFonts, Descriptors) {
  PDFFontDescriptor myriad = PDFFontDescriptor::table_descriptor(0);
  myriad.object.number = 16;
  EXPECT_EQ(myriad.to_text(),
            "16 0 obj\n<< \n/Type /FontDescriptor\n/Ascent 888\n/CapHeight 1141\n/Descent "
            "253\n/Flags 32\n/FontBBox [-47 -250 1161 874]\n/FontName /MyriadWeb\n/ItalicAngle "
            "0\n/StemV 0\n>>\nendobj");
  EXPECT_EQ(myriad.dictionary.pairs.count(), 9u);

  // Row 2 differs from row 0 only in its name; rows 8 and 10 are the same.
  std::string row0 = PDFFontDescriptor::table_descriptor(0).to_text();
  std::string row2 = PDFFontDescriptor::table_descriptor(2).to_text();
  // The 10 is the length of "/MyriadWeb" with its slash. With the name exchanged the whole texts
  // must agree, so any other difference between the rows would show.
  row0.replace(row0.find("/MyriadWeb"), 10, "/MyriadWeb,Italic");
  EXPECT_EQ(row0, row2);
  EXPECT_EQ(PDFFontDescriptor::table_descriptor(8).to_text(),
            PDFFontDescriptor::table_descriptor(10).to_text());
  PDFFontDescriptor courier = PDFFontDescriptor::table_descriptor(9);
  // One pair more than row 0 has, the /MissingWidth looked for below.
  EXPECT_EQ(courier.dictionary.pairs.count(), 10u);
  EXPECT_NE(courier.to_text().find("/MissingWidth 600\n"), std::string::npos);
  // A row number beyond the table gives row 4 and not an error.
  EXPECT_EQ(PDFFontDescriptor::table_descriptor(99).to_text(),
            PDFFontDescriptor::table_descriptor(4).to_text());
  PDFFontDescriptor cyr = PDFFontDescriptor::cyrillic_bold();
  EXPECT_EQ(cyr.dictionary.pairs.count(), 9u);
  EXPECT_NE(cyr.to_text().find("/Descent -224\n/Flags 4\n/FontBBox [-25 -250 1147 917]\n"
                               "/FontName /MinionCyr-Bold\n"),
            std::string::npos);

  PDFArrayObject widths;
  widths.object.number = 17;
  PDFArray items;
  items.add_item("600");
  widths.set_items(items);
  widths.set_items(items);  // replaces, does not add
  EXPECT_EQ(widths.to_text(), "17 0 obj\n[600]\nendobj");
}

TEST(PdfDocumentObjects, Destinations) {
  PDFDestination d;
  EXPECT_EQ(d.to_text(), "[]");
  // Only remembers the page. The array is built when a form such as fit_r is chosen, so set_page
  // has to come first, and each new form replaces the whole array.
  d.set_page(12, 0);
  d.fit_r(100, 200, 300, 400);
  EXPECT_EQ(d.to_text(), "[12 0 R /FitR 100 200 300 400]");
  d.fit();
  EXPECT_EQ(d.to_text(), "[12 0 R /Fit]");
  d.set_page(13, 0);  // the items keep the earlier page until a form is chosen again
  EXPECT_EQ(d.to_text(), "[12 0 R /Fit]");
  d.fit_h(792);
  EXPECT_EQ(d.to_text(), "[13 0 R /FitH 792]");
  // A negative position is kept as it is and not raised to 0.
  d.fit_h(-4);
  EXPECT_EQ(d.to_text(), "[13 0 R /FitH -4]");
}

TEST(PdfDocumentObjects, EncodingPreferencesAndDate) {
  PDFEncoding enc;
  enc.object.number = 15;
  enc.add_base_encoding();
  EXPECT_EQ(enc.to_text(),
            "15 0 obj\n<< \n/Type /Encoding\n/BaseEncoding /WinAnsiEncoding\n/Differences "
            "[]\n>>\nendobj");
  PDFArray diff;
  diff.add_item("128 /Euro");
  // The new list is added as a second pair behind the empty one from add_base_encoding, unlike
  // PDFArrayObject, where set_items replaces the items.
  enc.set_items(diff);
  std::string twice = enc.to_text();
  EXPECT_NE(twice.find("/Differences []\n/Differences [128 /Euro]\n"), std::string::npos);

  PDFViewerPreferences prefs;
  prefs.object.number = 2;
  // A preference that is off is left out altogether and not written as false.
  EXPECT_EQ(prefs.to_text(), "2 0 obj\n<< \n>>\nendobj");
  prefs.fit_window.value = 1;
  EXPECT_EQ(prefs.to_text(), "2 0 obj\n<< \n/FitWindow true\n>>\nendobj");

  PDFDate date;
  // A date with no field set is the start of 2001. The month, day and time fields are filled up to
  // two digits, so month 5 becomes "05", and no time zone is written.
  EXPECT_EQ(date.to_text(), "(D:20010101000000)");
  date.year = 2024;
  date.month = 5;
  date.day = 9;
  date.hour = 7;
  date.minute = 3;
  date.second = 59;
  EXPECT_EQ(date.to_text(), "(D:20240509070359)");
  EXPECT_EQ(PDFPageMode().use_outlines(), "/UseOutlines");
}

TEST(PdfDocumentObjects, DictionaryObjects) {
  PDFCatalog catalog;
  catalog.object.number = 9;
  EXPECT_EQ(catalog.to_text(), "9 0 obj\n<< \n/Type /Catalog\n>>\nendobj");
  PDFInfo info;
  info.add_producer(PDFString("p"));
  // Taken from the dictionary directly, so the text lacks the object's head and "endobj". An info
  // dictionary has no /Type, unlike the catalog and the page.
  EXPECT_EQ(info.dictionary.to_text(), "<< \n/Producer (p)\n>>");

  PDFPage page;
  page.add_parent(PDFReference(3, 0));
  page.add_media_box(PDFRectangle(0, 595, 0, 841));
  PDFResources res;
  res.add_font(PDFReference(6, 0));
  // The resources go into the page as a nested dictionary, copied as text at this moment, while
  // the font inside them remains a reference.
  page.add_resources(res.as_dictionary());
  EXPECT_EQ(page.dictionary.to_text(),
            "<< \n/Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 595 841]\n/Resources << \n/Font 6 0 "
            "R\n>>\n>>");
}

}  // namespace
