/*
 * pdf_values.h: PDF values and their serialised text.
 *
 *   pdf_format_int, pdf_format_real   locale-independent number texts
 *   PDFBoolean, PDFInteger, PDFPaddedInteger, PDFReal, PDFString, PDFName
 *   PDFArray, PDFDictionaryPair, PDFDictionary, PDFReference, PDFObject
 *   PDFStream, PDFCCITTParams, PDFFlateParams, PDFDCTParams
 *   escape_pdf_text                   backslash before "\", "(" and ")"
 *
 * Contract
 *  - Every text operation rebuilds the text from the current members into the object's own
 *    result text and answers a reference to it, valid until the next text operation on the same
 *    object, a change to it, or its destruction.
 *  - Texts are single bytes; the only line end is a line feed. Numbers never depend on the locale.
 *  - Dictionary setters append one pair at the end and never replace one: a key set twice is
 *    written twice. Container failures raise EXFlatBuffer with the operation's text.
 */
#ifndef QUILLORA_PDF_PDF_VALUES_H
#define QUILLORA_PDF_PDF_VALUES_H

#include <cstdint>
#include <string>

#include "pdf/flat_buffer.h"

// "%d" of a number.
std::string pdf_format_int(int64_t value);
// "%g" of a 32-bit float widened to double (six significant digits, no trailing zeros). Where
// "%g" would answer an exponent form, which is not PDF number syntax, the same value is written
// in plain decimal form instead.
std::string pdf_format_real(float value);

class PDFBoolean {
 public:
  explicit PDFBoolean(int32_t v = 0) : value(v) {}
  const std::string &to_text();
  int32_t value;

 private:
  std::string result_;
};

class PDFInteger {
 public:
  explicit PDFInteger(int32_t v = 0) : value(v) {}
  const std::string &to_text();
  int32_t value;

 private:
  std::string result_;
};

// Zero-padded numbers of the cross-reference entries. The value is 64-bit so that offsets of up
// to ten digits can be written.
class PDFPaddedInteger {
 public:
  explicit PDFPaddedInteger(int64_t v = 0) : value(v) {}
  const std::string &text5();
  const std::string &text10();
  int64_t value;

 private:
  std::string result_;
};

class PDFReal {
 public:
  explicit PDFReal(float v = 0.0f) : value(v) {}
  const std::string &to_text();
  float value;

 private:
  std::string result_;
};

class PDFString {
 public:
  PDFString() = default;
  explicit PDFString(std::string c) : content(std::move(c)) {}
  const std::string &to_text();
  std::string content;

 private:
  std::string result_;
};

class PDFName {
 public:
  PDFName() = default;
  explicit PDFName(std::string c) : content(std::move(c)) {}
  const std::string &to_text();
  std::string content;

 private:
  std::string result_;
};

class PDFArray {
 public:
  PDFArray() = default;
  const std::string &to_text();
  // Appends one finished item text; raises "Insert item operator".
  void add_item(const std::string &text) { items.InsertItem(text); }
  // Removes every item, stopping when a removal finds nothing.
  void remove_all() {
    uint32_t n = items.count();
    for (uint32_t i = 0; i < n; ++i)
      if (items.KillLastItem() == 0) break;
  }
  FlatBuffer<std::string> items;

 private:
  std::string result_;
};

struct PDFDictionaryPair {
  std::string key;
  std::string value;
};

class PDFDictionary {
 public:
  PDFDictionary() = default;
  const std::string &to_text();
  // Appends the pair key, value ("Add a new item operator" when it cannot be appended).
  int add_pair(const char *key, const std::string &value);
  FlatBuffer<PDFDictionaryPair> pairs;

 private:
  std::string result_;
};

class PDFReference {
 public:
  PDFReference() = default;
  PDFReference(int32_t n, uint16_t g) : number(n), generation(g) {}
  const std::string &to_text();
  int32_t number = 0;
  uint16_t generation = 0;

 private:
  std::string result_;
};

class PDFObject {
 public:
  PDFObject() = default;
  const std::string &to_text();
  const std::string &head_text();
  const std::string &tail_text();
  PDFReference reference() const { return PDFReference(number, generation); }
  int32_t number = 0;
  uint16_t generation = 0;
  std::string body;

 private:
  std::string result_;
};

class PDFCCITTParams {
 public:
  PDFCCITTParams() = default;
  const std::string &params_text() { return parameters.to_text(); }
  int add_k(int32_t k);
  int add_columns(int32_t columns);
  int add_rows(int32_t rows);
  int add_end_of_block(int32_t end_of_block);
  std::string name = "/CCITTFaxDecode";
  PDFDictionary parameters;
};

class PDFFlateParams {
 public:
  PDFFlateParams() = default;
  const std::string &params_text() { return parameters.to_text(); }
  std::string name = "/FlateDecode";
  PDFDictionary parameters;
};

class PDFDCTParams {
 public:
  PDFDCTParams() = default;
  std::string name = "/DCTDecode";
  std::string parameters;
};

// A stream with the indirect object under which it is written. The data is not owned; the writer
// writes head_text, the data bytes and tail_text.
class PDFStream {
 public:
  PDFStream() = default;
  const std::string &stream_head();
  const std::string &stream_tail();
  const std::string &head_text();
  const std::string &tail_text();
  int add_length(int32_t length) { return dictionary.add_pair("/Length", pdf_format_int(length)); }
  int add_filter(const std::string &name) { return dictionary.add_pair("/Filter", name); }
  int add_filter(const PDFCCITTParams &p) { return add_filter(p.name); }
  int add_filter(const PDFFlateParams &p) { return add_filter(p.name); }
  int add_filter(const PDFDCTParams &p) { return add_filter(p.name); }
  int add_decode_parms(const std::string &params) {
    return dictionary.add_pair("/DecodeParms", params);
  }
  int add_width(int32_t v) { return dictionary.add_pair("/Width", pdf_format_int(v)); }
  int add_height(int32_t v) { return dictionary.add_pair("/Height", pdf_format_int(v)); }
  int add_bits_per_component(int32_t v) {
    return dictionary.add_pair("/BitsPerComponent", pdf_format_int(v));
  }
  int add_color_space(const std::string &space) {
    return dictionary.add_pair("/ColorSpace", space);
  }

  const uint8_t *data = nullptr;
  uint32_t length = 0;
  PDFDictionary dictionary;
  PDFObject object;

 private:
  std::string result_;
};

// Inserts a backslash before every backslash, "(" and ")" of the text; answers 1.
int escape_pdf_text(std::string &text);

#endif
