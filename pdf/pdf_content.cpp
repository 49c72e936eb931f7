/*
 * pdf_content.cpp: operator texts and the image XObject.
 *
 *   PDFMatrix (to_text, cm, Tm), PDFContentStream (J, d, Tf, l, m), PDFImage
 */
#include "pdf/pdf_content.h"

// Builds operator texts with the operands first and the operator name last, the order PDF
// requires. The matrix operators rebuild the six numbers in one shared buffer and append their
// name, so a reference from an earlier call shows the newer text. The stream operators likewise
// replace one buffer, so each text must be used or copied before the next call.
const std::string &PDFMatrix::to_text() {
  const double v[6] = {a, b, c, d, e, f};
  result_.clear();
  for (int i = 0; i < 6; ++i) {
    if (i > 0) result_ += ' ';
    result_ += pdf_format_real(static_cast<float>(v[i]));
  }
  return result_;
}

const std::string &PDFMatrix::cm() {
  to_text();
  result_ += " cm";
  return result_;
}

const std::string &PDFMatrix::Tm() {
  to_text();
  result_ += " Tm";
  return result_;
}

const std::string &PDFContentStream::J(int32_t style) {
  // Just the low byte counts, and values above 2 fall back to 0: 3 gives 0, 257 gives 1.
  uint8_t s = static_cast<uint8_t>(style & 0xFF);
  if (s > 2) s = 0;
  return set(pdf_format_int(s) + " J");
}

const std::string &PDFContentStream::d(PDFArray &dash, int32_t phase) {
  return set(dash.to_text() + " " + pdf_format_int(phase) + " d");
}

const std::string &PDFContentStream::Tf(PDFName &font, const int32_t &size) {
  return set(font.to_text() + " " + pdf_format_int(size) + " Tf");
}

const std::string &PDFContentStream::l(int32_t x, int32_t y) {
  return set(pdf_format_int(x) + " " + pdf_format_int(y) + " l");
}

const std::string &PDFContentStream::m(int32_t x, int32_t y) {
  return set(pdf_format_int(x) + " " + pdf_format_int(y) + " m");
}

PDFImage::PDFImage() {
  dictionary.add_pair("/Type", "/XObject");
  dictionary.add_pair("/Subtype", "/Image");
}
