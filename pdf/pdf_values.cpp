/*
 * pdf_values.cpp: texts of the PDF value classes.
 *
 *   pdf_format_int, pdf_format_real
 *   PDFBoolean, PDFInteger, PDFPaddedInteger, PDFReal, PDFString, PDFName, PDFArray,
 *   PDFDictionary, PDFReference, PDFObject, PDFStream, PDFCCITTParams
 *   escape_pdf_text
 *
 * Notes
 *  1. Numbers go through std::to_chars, which ignores the process locale: a host program that
 *     set a locale with a decimal comma must not change the PDF syntax.
 *  2. pdf_format_real first writes the value with six significant digits ("%g"). Very large or
 *     very small values would come out in exponent form, which PDF readers do not accept; they
 *     are written with fixed decimals instead (at most six after the point, trailing zeros and
 *     a trailing point dropped).
 */
#include "pdf/pdf_values.h"

#include <charconv>
#include <cstdio>
#include <system_error>

std::string pdf_format_int(int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string pdf_format_real(float value) {
  double v = static_cast<double>(value);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  std::string text(buf, r.ptr);
  if (text.find('e') == std::string::npos) return text;
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);  // note 2
  text.assign(buf, r.ptr);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

const std::string &PDFBoolean::to_text() {
  result_ = value != 0 ? "true" : "false";
  return result_;
}

const std::string &PDFInteger::to_text() {
  result_ = pdf_format_int(value);
  return result_;
}

static std::string padded(int64_t value, int width) {
  std::string digits = pdf_format_int(value < 0 ? -value : value);
  std::string text = value < 0 ? "-" : "";
  if (static_cast<int>(digits.size()) < width) text.append(width - digits.size(), '0');
  text += digits;
  return text;
}

const std::string &PDFPaddedInteger::text5() {
  result_ = padded(value, 5);
  return result_;
}

const std::string &PDFPaddedInteger::text10() {
  result_ = padded(value, 10);
  return result_;
}

const std::string &PDFReal::to_text() {
  result_ = pdf_format_real(value);
  return result_;
}

const std::string &PDFString::to_text() {
  result_.assign("(");
  result_ += content;
  result_ += ")";
  return result_;
}

const std::string &PDFName::to_text() {
  result_.assign("/");
  result_ += content;
  return result_;
}

const std::string &PDFArray::to_text() {
  result_.assign("[");
  for (uint32_t i = 0; i < items.count(); ++i) {
    if (i > 0) result_ += ' ';
    result_ += items.SeeItem(i);
  }
  result_ += "]";
  return result_;
}

const std::string &PDFDictionary::to_text() {
  result_.assign("<< \n");
  for (uint32_t i = 0; i < pairs.count(); ++i) {
    const PDFDictionaryPair &pair = pairs.SeeItem(i);
    result_ += pair.key;
    result_ += ' ';
    result_ += pair.value;
    result_ += '\n';
  }
  result_ += ">>";
  return result_;
}

int PDFDictionary::add_pair(const char *key, const std::string &value) {
  if (pairs.AddNewItems(1) == 0) throw EXFlatBuffer("Add a new item operator", 0);
  PDFDictionaryPair &pair = pairs.SeeLastItem();
  pair.key = key;
  pair.value = value;
  return 1;
}

const std::string &PDFReference::to_text() {
  result_ = pdf_format_int(number);
  result_ += ' ';
  result_ += pdf_format_int(generation);
  result_ += " R";
  return result_;
}

const std::string &PDFObject::head_text() {
  result_ = pdf_format_int(number);
  result_ += ' ';
  result_ += pdf_format_int(generation);
  result_ += " obj\n";
  return result_;
}

const std::string &PDFObject::tail_text() {
  result_ = "endobj";
  return result_;
}

const std::string &PDFObject::to_text() {
  head_text();
  result_ += body;
  result_ += "\nendobj";
  return result_;
}

int PDFCCITTParams::add_k(int32_t k) { return parameters.add_pair("/K", pdf_format_int(k)); }
int PDFCCITTParams::add_columns(int32_t c) {
  return parameters.add_pair("/Columns", pdf_format_int(c));
}
int PDFCCITTParams::add_rows(int32_t r) { return parameters.add_pair("/Rows", pdf_format_int(r)); }
int PDFCCITTParams::add_end_of_block(int32_t e) {
  return parameters.add_pair("/EndOfBlock", PDFBoolean(e).to_text());
}

const std::string &PDFStream::stream_head() {
  result_ = dictionary.to_text();
  result_ += "\nstream\n";
  return result_;
}

const std::string &PDFStream::stream_tail() {
  result_ = "\nendstream";
  return result_;
}

const std::string &PDFStream::head_text() {
  std::string head = object.head_text();
  head += stream_head();
  result_ = std::move(head);
  return result_;
}

const std::string &PDFStream::tail_text() {
  result_ = "\nendstream\n";
  result_ += object.tail_text();
  return result_;
}

int escape_pdf_text(std::string &text) {
  static const char kSpecial[] = {'\\', '(', ')'};  // the backslash pass runs first
  for (char special : kSpecial) {
    size_t pos = 0;
    while ((pos = text.find(special, pos)) != std::string::npos) {
      text.insert(pos, 1, '\\');
      pos += 2;
    }
  }
  return 1;
}
