/*
 * pdf_code_pages.cpp: the four code-page tables.
 *
 *   PDFCodePageTable (constructor, widths_for_slot), pdf_code_page_number
 *
 * The width lists come from the build (code_page_widths.inc, made by make_code_page_widths from
 * the URW metric files); the /Differences texts are fixed (code_page_names.h).
 */
#include "pdf/pdf_code_pages.h"

#include "pdf/code_page_names.h"
#include "pdf/generated/code_page_widths.inc"

// Fills a table with the fixed texts of one code page at construction, then answers which width
// list belongs to a font slot. The constructor decides which members hold text, and the slot
// lookup relies on the stored code page number to choose among them. The lookup returns references
// to the table's own strings, so the table has to outlive their use. A separate function turns the
// writer's encoding choice into the number the constructor takes; its 0 gives a table of empty
// texts.
PDFCodePageTable::PDFCodePageTable(int cp) : code_page(cp) {
  switch (cp) {
    case 1251:
      minion_cyr_widths = kWidths1251MinionCyr;
      minion_cyr_bold_widths = kWidths1251MinionCyrBold;
      differences = kDifferences1251;
      // Returning here keeps the Courier lists empty for 1251, while the Latin cases break out to
      // the shared Courier assignments below the switch.
      return;
    case 1250:
      myriad_widths = kWidths1250Myriad;
      myriad_bold_widths = kWidths1250MyriadBold;
      minion_widths = kWidths1250Minion;
      minion_bold_widths = kWidths1250MinionBold;
      differences = kDifferences1250;
      break;
    case 1257:
      myriad_widths = kWidths1257Myriad;
      myriad_bold_widths = kWidths1257MyriadBold;
      minion_widths = kWidths1257Minion;
      minion_bold_widths = kWidths1257MinionBold;
      differences = kDifferences1257;
      break;
    case 1254:
      myriad_widths = kWidths1254Myriad;
      myriad_bold_widths = kWidths1254MyriadBold;
      minion_widths = kWidths1254Minion;
      minion_bold_widths = kWidths1254MinionBold;
      differences = kDifferences1254;
      break;
    default:
      return;
  }
  courier_widths = "600";
  courier_bold_widths = "600";
}

const std::string &PDFCodePageTable::widths_for_slot(int slot) const {
  if (code_page == 1251) {
    if (slot == 12) return minion_cyr_widths;
    if (slot == 13) return minion_cyr_bold_widths;
    return empty_;
  }
  if (slot < 14 || slot > 49) return empty_;
  // Slots 14 to 49 are three runs of twelve in the same font order, so slot 30 gives (30 - 14) %
  // 12 = 4, the regular Minion list. Remainders two apart within a family share a list.
  switch ((slot - 14) % 12) {
    case 0:
    case 2:
      return myriad_widths;
    case 1:
    case 3:
      return myriad_bold_widths;
    case 4:
    case 6:
      return minion_widths;
    case 5:
    case 7:
      return minion_bold_widths;
    case 8:
    case 10:
      return courier_widths;
    default:
      return courier_bold_widths;
  }
}

int pdf_code_page_number(PDF_CODE_PAGE encoding) {
  switch (encoding) {
    case PDF_CODE_PAGE_1254:
      return 1254;
    case PDF_CODE_PAGE_1251:
      return 1251;
    case PDF_CODE_PAGE_1250:
      return 1250;
    case PDF_CODE_PAGE_1257:
      return 1257;
    default:
      return 0;
  }
}
