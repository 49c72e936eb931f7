/*
 * pdf_file_structure.h: header, cross-reference section and trailer of the files written.
 *
 *   pdf_header          "%PDF-1.3\n%v 0.2.1" (the writer adds the line feed)
 *   PDFXrefEntry        one 20-byte entry: in_use_text, free_text
 *   PDFXrefSubsection   a run of entries for consecutive object numbers
 *   PDFXrefSection      "xref" and its subsections in the order they were added
 *   PDFTrailer          "trailer", the dictionary, "startxref", the offset and "%%EOF"
 *
 * Contract
 *  - Entries are exactly 20 bytes: ten-digit offset, blank, five-digit generation, blank, "n"
 *    or "f", blank, line feed. The section ends with the last entry's line end; the trailer ends
 *    with "%%EOF" and no line end.
 */
#ifndef QUILLORA_PDF_PDF_FILE_STRUCTURE_H
#define QUILLORA_PDF_PDF_FILE_STRUCTURE_H

#include <cstdint>
#include <string>

#include "pdf/flat_buffer.h"
#include "pdf/pdf_values.h"

const char *pdf_header();

class PDFXrefEntry {
 public:
  PDFXrefEntry() = default;
  PDFXrefEntry(int64_t o, uint16_t g) : offset(o), generation(g) {}
  const std::string &in_use_text();
  const std::string &free_text();
  int64_t offset = 0;
  uint16_t generation = 65535;

 private:
  std::string result_;
};

class PDFXrefSubsection {
 public:
  PDFXrefSubsection() = default;
  const std::string &to_text();
  int32_t count() const { return count_; }
  void add_entry(const std::string &text) { entries.InsertItem(text); }
  int32_t first = 0;
  FlatBuffer<std::string> entries;

 private:
  std::string result_;
  int32_t count_ = 0;
};

class PDFXrefSection {
 public:
  PDFXrefSection() = default;
  const std::string &to_text();
  int32_t total() const { return total_; }
  FlatBuffer<PDFXrefSubsection> subsections;

 private:
  std::string result_;
  int32_t total_ = 0;
};

class PDFTrailer {
 public:
  PDFTrailer() = default;
  const std::string &to_text();
  int add_root(PDFReference root) { return dictionary.add_pair("/Root", root.to_text()); }
  int add_size(int32_t size) { return dictionary.add_pair("/Size", pdf_format_int(size)); }
  int add_info(PDFReference info) { return dictionary.add_pair("/Info", info.to_text()); }
  int add_prev(int64_t prev) { return dictionary.add_pair("/Prev", pdf_format_int(prev)); }
  int64_t startxref = 0;
  PDFDictionary dictionary;

 private:
  std::string result_;
};

#endif
