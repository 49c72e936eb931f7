/*
 * pdf_code_pages.h: width lists and /Differences texts of the code-page fonts.
 *
 *   PDF_CODE_PAGE              the writer's encoding choice
 *   PDFCodePageTable           the fixed texts of one code page (1251, 1250, 1257 or 1254)
 *   PDFCodePageTable::widths_for_slot   the width list of a font slot of that code page
 *   pdf_choose_encoding        the encoding of a document from its language and character set
 *
 * Contract
 *  - Each width list holds 224 numbers, the widths of the codes 32 to 255 in thousandths of the
 *    text size, separated by blanks and line feeds, with no line feed after the last; the
 *    Courier lists are the single width "600".
 *  - differences is the content of the /Differences array: a code, the glyph names of that code
 *    and the codes following it, and a new code wherever codes are skipped.
 *  - 1251 tables fill minion_cyr_widths, minion_cyr_bold_widths and differences; the others fill
 *    the six Latin lists and differences. Unused members are empty.
 */
#ifndef QUILLORA_PDF_PDF_CODE_PAGES_H
#define QUILLORA_PDF_PDF_CODE_PAGES_H

#include <cstdint>
#include <string>

enum PDF_CODE_PAGE : uint8_t {
  PDF_CODE_PAGE_WIN_ANSI = 0,
  PDF_CODE_PAGE_1254 = 3,
  PDF_CODE_PAGE_1251 = 4,
  PDF_CODE_PAGE_1250 = 5,
  PDF_CODE_PAGE_1257 = 6
};

class PDFCodePageTable {
 public:
  // code_page: 1251, 1250, 1257 or 1254; any other value gives empty texts.
  explicit PDFCodePageTable(int code_page);
  // The width list of a font slot (12 to 49) of this table's code page; empty for other slots.
  const std::string &widths_for_slot(int slot) const;

  int code_page;
  std::string minion_cyr_widths;
  std::string minion_cyr_bold_widths;
  std::string myriad_widths;
  std::string myriad_bold_widths;
  std::string minion_widths;
  std::string minion_bold_widths;
  std::string courier_widths;
  std::string courier_bold_widths;
  std::string differences;

 private:
  std::string empty_;
};

// The Windows code page of an encoding choice (0 for WinAnsi).
int pdf_code_page_number(PDF_CODE_PAGE encoding);

// The encoding of a document's text from its Windows primary language (compared masked with
// 0x3FF) or, for language 0, its Windows character set. Answers false for Greek (8), which no
// encoding of the plug-in holds.
bool pdf_choose_encoding(uint8_t language, uint16_t charset, PDF_CODE_PAGE *encoding);

#endif
