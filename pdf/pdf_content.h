/*
 * pdf_content.h: operator texts of a page's content stream, and the image XObject.
 *
 *   PDFMatrix          a b c d e f, with the cm and Tm operators
 *   PDFContentStream   one operator with its operands at a time (q Q J d w BT ET Tz Tr Tj Tf Do
 *                      l m S)
 *   PDFImage           an image stream object (/Type /XObject /Subtype /Image)
 *
 * Contract
 *  - No operator text holds a line end; the page writer joins them with single blanks.
 *  - Matrix numbers are narrowed to 32-bit floats and written with six significant digits.
 *  - Each PDFContentStream operation replaces the previous text.
 */
#ifndef QUILLORA_PDF_PDF_CONTENT_H
#define QUILLORA_PDF_PDF_CONTENT_H

#include <cstdint>
#include <string>

#include "pdf/pdf_values.h"

class PDFMatrix {
 public:
  const std::string &to_text();
  const std::string &cm();
  const std::string &Tm();
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

 private:
  std::string result_;
};

class PDFContentStream {
 public:
  const std::string &q() { return set("q"); }
  const std::string &Q() { return set("Q"); }
  const std::string &J(int32_t style);
  const std::string &d(PDFArray &dash, int32_t phase);
  const std::string &w(int32_t width) { return set(pdf_format_int(width) + " w"); }
  const std::string &BT() { return set("BT"); }
  const std::string &ET() { return set("ET"); }
  const std::string &Tz(const int32_t &scale) { return set(pdf_format_int(scale) + " Tz"); }
  const std::string &Tr(const int32_t &mode) { return set(pdf_format_int(mode) + " Tr"); }
  const std::string &Tj() { return set("Tj"); }
  const std::string &Tf(PDFName &font, const int32_t &size);
  const std::string &Do(PDFName &name) { return set(name.to_text() + " Do"); }
  const std::string &l(int32_t x, int32_t y);
  const std::string &m(int32_t x, int32_t y);
  const std::string &S() { return set("S"); }

 private:
  const std::string &set(std::string text) {
    result_ = std::move(text);
    return result_;
  }
  std::string result_;
};

class PDFImage : public PDFStream {
 public:
  PDFImage();
  int add_name(PDFName name) { return dictionary.add_pair("/Name", name.to_text()); }
};

#endif
