/*
 * document_checks.cpp: the readers of an existing document that a writer appends a page to.
 *
 * Each reader takes the document's bytes, checks every length, count, page and block number,
 * offset and directory entry it uses before using it, and answers 0 with what the writer needs,
 * or the report code of a damaged or foreign document (nothing is written then).
 *
 *   dca_scan             the end-of-document field and the page count of a DCA document
 *   word_dos_scan        the page layout of a Word for DOS document
 *   fkp_check            a 128-byte property page: runs and stored properties inside the page
 *   multimate_scan       blocks, page count and tables of a MultiMate document
 *   displaywrite_scan    the block directory of a DisplayWrite document
 *   legacy_check_existing
 */
#include <cstring>

#include "app/output/legacy/document_checks.h"
#include "app/output/legacy/legacy_writers.h"
#include "app/output/legacy/writer_errors.h"

namespace legacy {

namespace {

unsigned be16(const uint8_t *p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

}  // namespace

unsigned le16(const uint8_t *p) { return static_cast<unsigned>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

int dca_scan(const uint8_t *bytes, size_t size, DcaEnd *end) {
  if (size < 89) return kDcaTooShort;
  if (be16(bytes) < 4 || bytes[2] != 0xE1 || bytes[3] != 0x03) return kDcaNoIntroducer;
  size_t at = be16(bytes);
  int pages = 0;
  while (at + 4 <= size) {
    const size_t length = be16(bytes + at);
    if (length < 4 || at + length > size) return kDcaNoEnd;  // a field that cannot be walked over
    if (bytes[at + 2] == 0xE1 && bytes[at + 3] == 0x04) ++pages;
    if (bytes[at + 2] == 0xE1 && bytes[at + 3] == 0x06) {
      const size_t next = at + length;
      if (next + 2 > size || bytes[next] != 0x00 || bytes[next + 1] != 0x06) return kDcaBadEnd;
      end->at = at;
      end->pages = pages;
      return 0;
    }
    at += length;
  }
  return kDcaNoEnd;
}

int fkp_check(const uint8_t *page, uint32_t text_end, int *free_start) {
  const int runs = page[127];
  if (4 + 6 * runs > 127) return kWordDosDamaged;
  int lowest = 127;
  uint32_t previous = le32(page);
  if (previous > text_end) return kWordDosDamaged;
  for (int r = 0; r < runs; ++r) {
    const uint8_t *run = page + 4 + 6 * r;
    const uint32_t limit = le32(run);
    if (limit < previous || limit > text_end) return kWordDosDamaged;
    previous = limit;
    const unsigned offset = le16(run + 4);
    if (offset == 0xFFFF) continue;
    const int at = 4 + static_cast<int>(offset);
    if (at < 4 + 6 * runs || at >= 127 || at + 1 + page[at] > 127) return kWordDosDamaged;
    if (at < lowest) lowest = at;
  }
  *free_start = lowest;
  return 0;
}

int word_dos_scan(const uint8_t *bytes, size_t size, WordDosLayout *layout) {
  if (size < 128 || size % 128 != 0) return kWordDosDamaged;
  if (bytes[0] != 0x31 || bytes[1] != 0xBE || bytes[2] != 0x00) return kWordDosDamaged;
  const long pages = static_cast<long>(size / 128);
  const uint32_t fc = le32(bytes + 14);
  if (fc < 128 || fc > 0x7FFFFFFF - 128) return kWordDosDamaged;
  const long char_page = (static_cast<long>(fc) + 127) / 128;
  long numbers[6];
  for (int i = 0; i < 6; ++i) numbers[i] = le16(bytes + 18 + 2 * i);
  // Text pages, then at least one character and one paragraph property page, then the rest.
  if (char_page < 1 || numbers[0] <= char_page || numbers[1] <= numbers[0] || numbers[1] > pages)
    return kWordDosDamaged;
  for (int i = 2; i < 6; ++i) {
    if (numbers[i] < numbers[1] || numbers[i] > pages) return kWordDosDamaged;
  }
  layout->text_end = fc;
  layout->char_page = char_page;
  for (int i = 0; i < 6; ++i) layout->numbers[i] = numbers[i];
  layout->pages = pages;
  // The last property page of each kind is appended to: it must hold together.
  int free_start = 0;
  if (fkp_check(bytes + 128 * (numbers[0] - 1), fc, &free_start) != 0) return kWordDosDamaged;
  if (fkp_check(bytes + 128 * (numbers[1] - 1), fc, &free_start) != 0) return kWordDosDamaged;
  return 0;
}

int multimate_scan(const uint8_t *bytes, size_t size, MultiMateLayout *layout) {
  if (size % 512 != 0) return kMmBlocks;
  const size_t blocks = size / 512;
  if (blocks < 2) return kMmDamaged;
  if (blocks > 255) return kMmFull;  // block numbers are bytes: no room for another block
  const unsigned pages = le16(bytes + 508);
  if (pages > 255) return kMmDamaged;
  const uint8_t *table = bytes + 512, *map = bytes + 768;
  for (unsigned p = 0; p < pages; ++p) {
    if (table[p] < 2 || table[p] >= blocks) return kMmDamaged;
  }
  if (blocks > 2 && map[0] >= blocks) return kMmBadMap;
  layout->blocks = static_cast<int>(blocks);
  layout->pages = static_cast<int>(pages);
  return 0;
}

int displaywrite_scan(const uint8_t *bytes, size_t size, DisplayWriteLayout *layout) {
  if (size % 512 != 0) return kDwLength;
  if (size < 512) return kDwUnreadable;
  if (size / 512 > 255) return kDwUnreadable;  // block numbers are bytes
  // 1. The last entry: the first 0xFF 0xFF pair from byte 88 on, before byte 502.
  int last = -1;
  for (int i = 88; i + 1 < 502; ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xFF) {
      last = i;
      break;
    }
  }
  if (last < 0) return kDwDirectory;
  const int entry_end = last - 4;  // start of the last entry: its bytes 4-5 are the pair
  if (entry_end < 89 || (entry_end - 89) % 7 != 0 || entry_end + 7 > 502) return kDwDirectory;
  // 2. Back over the entries of further chains to the page entry before them.
  int at = entry_end - 7;
  while (at >= 89 && bytes[at + 4] == 0xAA && bytes[at + 5] == 0xAA && bytes[at + 6] == 0xAA) at -= 7;
  int page = 0;
  if (at >= 89) {
    const uint8_t bcd = bytes[at + 5];
    page = (bcd >> 4) * 10 + (bcd & 0x0F);
    if ((bcd >> 4) > 9 || (bcd & 0x0F) > 9) return kDwPageNumber;
  } else {
    return kDwPageNumber;
  }
  // Every entry names a block of the file.
  for (int e = 89; e < entry_end; e += 7) {
    if (bytes[e + 1] >= size / 512) return kDwDirectory;
  }
  layout->last_entry = entry_end;
  layout->page = page + 1;
  return 0;
}

}  // namespace legacy

extern "C" int legacy_check_existing(int code, const uint8_t *bytes, size_t size) {
  using namespace legacy;
  if (bytes == nullptr && size > 0) return -1;
  switch (code) {
    case 1: {
      DisplayWriteLayout l{};
      return displaywrite_scan(bytes, size, &l);
    }
    case 2: {
      if (size >= 30 && size % 128 == 0) {
        for (int i = 22; i <= 28; i += 2) {
          if (bytes[i] != bytes[20]) return kFmt2HasTables;
        }
      }
      WordDosLayout l{};
      return word_dos_scan(bytes, size, &l);
    }
    case 3: {
      MultiMateLayout l{};
      return multimate_scan(bytes, size, &l);
    }
    case 7: {
      DcaEnd e{};
      return dca_scan(bytes, size, &e);
    }
    default: return -1;
  }
}
