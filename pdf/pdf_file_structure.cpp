/*
 * pdf_file_structure.cpp: texts of the header, cross-reference entries, subsections, section
 * and trailer.
 *
 *   pdf_header, PDFXrefEntry, PDFXrefSubsection, PDFXrefSection, PDFTrailer
 */
#include "pdf/pdf_file_structure.h"

// Produces the texts that frame a PDF file: header, cross-reference section and trailer. Entry
// texts are added to subsections, which the section joins under one keyword, while the trailer
// adds its dictionary and the offset of that section. Offsets are taken as given, so the caller
// sets them before asking for text.
const char *pdf_header() { return "%PDF-1.3\n%v 0.2.1"; }

const std::string &PDFXrefEntry::in_use_text() {
  result_ = PDFPaddedInteger(offset).text10();
  result_ += ' ';
  result_ += PDFPaddedInteger(generation).text5();
  result_ += " n \n";
  return result_;
}

const std::string &PDFXrefEntry::free_text() {
  result_ = PDFPaddedInteger(offset).text10();
  result_ += ' ';
  result_ += PDFPaddedInteger(generation).text5();
  result_ += " f \n";
  return result_;
}

const std::string &PDFXrefSubsection::to_text() {
  // Until this runs, count() does not reflect the entries added.
  count_ = static_cast<int32_t>(entries.count());
  result_ = pdf_format_int(first);
  result_ += ' ';
  result_ += pdf_format_int(count_);
  result_ += '\n';
  for (uint32_t i = 0; i < entries.count(); ++i) result_ += entries.SeeItem(i);
  return result_;
}

const std::string &PDFXrefSection::to_text() {
  total_ = 0;
  result_ = "xref\n";
  for (uint32_t i = 0; i < subsections.count(); ++i) {
    PDFXrefSubsection &sub = subsections.SeeItem(i);
    result_ += sub.to_text();
    // Read after sub.to_text(), which refreshes the count being added.
    total_ += sub.count();
  }
  return result_;
}

const std::string &PDFTrailer::to_text() {
  result_ = "trailer\n";
  result_ += dictionary.to_text();
  result_ += "\nstartxref\n";
  // A reader finds the cross-reference section through this number, so it must be the byte offset
  // of the "xref" keyword.
  result_ += pdf_format_int(startxref);
  result_ += "\n%%EOF";
  return result_;
}
