/*
 * document_checks.h: the readers of an existing document that a writer appends to (see
 * document_checks.cpp). Each answers 0, or the report code of a damaged or foreign document.
 *
 *   DcaEnd, dca_scan                  position of the end-of-document field, pages so far
 *   WordDosLayout, word_dos_scan      text end, first character page, the six page numbers
 *   fkp_check                         a property page; the start of its stored properties
 *   MultiMateLayout, multimate_scan   blocks and pages
 *   DisplayWriteLayout, displaywrite_scan   the last directory entry and the next page number
 *   le16, le32                        little-endian words
 *   read_checked                      the whole document read (a failure reported with its code
 *                                     through report_error_cb) and checked by a reader (its code
 *                                     reported through report_error); false when refused
 */
#ifndef QUILLORA_APP_OUTPUT_LEGACY_DOCUMENT_CHECKS_H
#define QUILLORA_APP_OUTPUT_LEGACY_DOCUMENT_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/foundation/error_report.h"
#include "app/output/legacy/legacy_internal.h"
#include "app/output/legacy/writer_errors.h"

namespace legacy {

struct DcaEnd {
  size_t at;
  int pages;
};

struct WordDosLayout {
  uint32_t text_end;
  long char_page;
  long numbers[6];  // paragraph, font table, section, section table, page table, font names
  long pages;
};

struct MultiMateLayout {
  int blocks, pages;
};

struct DisplayWriteLayout {
  int last_entry;  // offset of the last directory entry in block 0
  int page;        // the number of the page to add
};

unsigned le16(const uint8_t *p);
uint32_t le32(const uint8_t *p);
int dca_scan(const uint8_t *bytes, size_t size, DcaEnd *end);
int fkp_check(const uint8_t *page, uint32_t text_end, int *free_start);
int word_dos_scan(const uint8_t *bytes, size_t size, WordDosLayout *layout);
int multimate_scan(const uint8_t *bytes, size_t size, MultiMateLayout *layout);
int displaywrite_scan(const uint8_t *bytes, size_t size, DisplayWriteLayout *layout);

template <typename Layout>
bool read_checked(FileIo &io, std::vector<uint8_t> &doc, uint32_t read_failure,
                  int (*scan)(const uint8_t *, size_t, Layout *), Layout *layout) {
  if (!io.read_all(doc)) {
    report_error_cb(kWriters, kFailed, static_cast<int>(read_failure));
    return false;
  }
  if (const int code = scan(doc.data(), doc.size(), layout); code != 0) {
    report_error(kWriters, kFailed, static_cast<uint32_t>(code));
    return false;
  }
  return true;
}

}  // namespace legacy

#endif
