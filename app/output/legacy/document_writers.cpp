/*
 * document_writers.cpp: the header writers and the DCA, MultiMate and Word for DOS body writers
 * (see legacy_writers.h).
 *
 *   write_header_*           the format's start into an empty file; an existing file checked
 *   ebcdic_reject            the EBCDIC byte of the reject character
 *   write_body_dca           a page field, the text field and the end fields at the end field
 *   write_body_multimate     the page in chains of 512-byte blocks, page table and block map
 *   word_dos_*, fkp_*, write_body_word_dos   text pages, property pages, the header's page numbers
 *
 * Notes
 *  1. An existing document is read whole and checked (document_checks.h) before any byte is
 *     written: a damaged or foreign file is refused with the format's report and left as it was.
 *  2. Block numbers of MultiMate documents are bytes: a page that would need a block above 255
 *     is refused before anything is written.
 *  3. The Word for DOS scratch files are made in the process's private temporary folder under
 *     fresh names and removed on every exit of the writer.
 *  4. A DCA text field holds at most 65,535 bytes: a longer page text is split into several
 *     text fields.
 */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/foundation/error_report.h"
#include "app/output/legacy/document_checks.h"
#include "app/output/legacy/legacy_internal.h"
#include "app/output/legacy/legacy_writers.h"
#include "app/output/output_code_tables.h"
#include "app/output/legacy/writer_errors.h"
#include "platform/win32/temp_files.h"

using namespace legacy;

namespace {

// Header writers: steps 1 and 4 (load and write the template into an empty file).
int write_template(FileIo &io, int number, size_t used, int missing, const char *name = nullptr) {
  size_t size = 0;
  const unsigned char *data = load_header(number, &size);
  // Only the first used bytes of the template reach the file, so a template shorter than that
  // counts as missing.
  if (data == nullptr || size < used) {
    report_error_cb(kHeaders, kFailed, missing);
    return -1;
  }
  std::vector<uint8_t> bytes(data, data + used);
  if (name != nullptr) {
    // MultiMate: the base name without folder and extension, cut to 20, zero-padded.
    std::string base = name;
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    // A dot at the start of the name is kept. "/tmp/report.final.doc" gives "report.final", and
    // ".doc" stays ".doc".
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    std::memset(bytes.data(), 0, 20);
    // A base name of 20 bytes or more fills the field with no closing zero.
    std::memcpy(bytes.data(), base.data(), base.size() < 20 ? base.size() : 20);
  }
  if (!io.write_at(0, bytes.data(), bytes.size())) {
    report_error(kWriters, kFailed, kHeaderWrite);
    return -1;
  }
  return 0;
}

// An empty file gets the template. A file with content is left as it is, and 0 means no more than
// that its length is a multiple of block; a block of 0 turns that test off. The structure of the
// content is checked later, by the body writer's scan.
int header_of(void *file, int number, size_t used, int missing, long block, int length_code,
              const char *name = nullptr) {
  if (file == nullptr) return -1;
  FileIo io{file};
  const long size = io.size();
  if (size < 0) return -1;
  if (block > 0 && size % block != 0) {
    report_error(kWriters, kFailed, static_cast<uint32_t>(length_code));
    return -1;
  }
  if (size > 0) return 0;
  return write_template(io, number, used, missing, name);
}

}  // namespace

extern "C" int write_header_ws2000(void *file, const char *) {
  return header_of(file, 141, 315, kTextTemplateMissing, 0, 0);
}
extern "C" int write_header_multimate(void *file, const char *name) {
  // A null name becomes "", so write_template still clears the 20 name bytes instead of keeping
  // those of the template. The 1024 bytes are two blocks of 512, which is how write_body_multimate
  // recognises a document without pages.
  return header_of(file, 142, 1024, kDocumentHeaderMissing, 512, kMmLength, name != nullptr ? name : "");
}
extern "C" int write_header_displaywrite(void *file, const char *) {
  // 2560 bytes are five whole blocks, so the new file passes the 512-byte length test on the next
  // call.
  return header_of(file, 145, 2560, kDocumentHeaderMissing, 512, kDwLength);
}
extern "C" int write_header_dca(void *file, const char *) {
  // No block size is given: a DCA document is a sequence of fields of varying length. The 100
  // bytes stay above the 89 that dca_scan requires.
  return header_of(file, 144, 100, kDocumentHeaderMissing, 0, 0);
}

// Gives an empty file its 128-byte header page and checks the length and page numbers of an
// existing one. The rest of the structure is left to word_dos_scan, which write_body_word_dos
// calls before it appends.
extern "C" int write_header_fmt2(void *file, const char *) {
  if (file == nullptr) return -1;
  FileIo io{file};
  const long size = io.size();
  if (size < 0) return -1;
  if (size % 128 != 0) {
    report_error(kWriters, kFailed, kFmt2Pages);
    return -1;
  }
  if (size == 0) return write_template(io, 143, 128, kTextTemplateMissing);
  uint8_t head[30];
  if (size < 30 || !io.read(0, head, sizeof head)) {
    report_error_cb(kWriters, kFailed, kFmt2HeadRead);
    return -1;
  }
  // Equal page numbers: no font table, section or page table pages.
  for (int i = 22; i <= 28; i += 2) {
    // The bytes compared are the low bytes of the page numbers stored as words from byte 18,
    // starting with the second. write_body_word_dos adds the same amount to these five numbers, so
    // a document that passes here still passes after pages are appended.
    if (head[i] != head[20]) {
      report_error(kWriters, kFailed, kFmt2HasTables);
      return -1;
    }
  }
  return 0;
}

namespace legacy {

// The EBCDIC table and the reject byte of the DCA and DisplayWrite writers.
bool ebcdic_tables(uint8_t *ebcdic, uint8_t reject, uint8_t *ebcdic_reject) {
  // The caller's ebcdic buffer must hold WRITER_TABLE_SIZE bytes. On false, ebcdic_reject has not
  // been set.
  uint8_t ansi[WRITER_TABLE_SIZE];
  if (load_writer_char_table(ebcdic, WRITER_TABLE_EBCDIC, 0) == nullptr ||
      load_writer_char_table(ansi, WRITER_TABLE_ANSI, 0) == nullptr) {
    return false;
  }
  // The reject character goes through two tables: the upper half of the ANSI table gives an
  // internal code, and the EBCDIC table turns that into the output byte. A code of 0 or above 240,
  // or an EBCDIC byte of 0, falls back to 0x7C, so the result is not 0.
  const uint8_t pseudo = ansi[256 + reject];
  *ebcdic_reject = pseudo == 0 || pseudo > 240 ? 0x7C : ebcdic[pseudo];
  if (*ebcdic_reject == 0) *ebcdic_reject = 0x7C;
  return true;
}

}  // namespace legacy

namespace {

// High byte first, the order in which dca_scan reads lengths. The string must already reach past
// at + 1, because nothing is appended here.
void be16_into(std::string &s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v >> 8 & 0xFF);
  s[at + 1] = static_cast<char>(v & 0xFF);
}

// The DCA format control block: margins in twips, (value + 5) x 144, and the alignment.
std::string dca_format_block(int left, int right, int alignment) {
  static const uint8_t kBlock[51] = {
      0x2B, 0xD4, 0x02, 0x02, 0x2B, 0xD4, 0x1B, 0x05, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x90, 0x01, 0x00, 0x00,
      0x00, 0x00, 0x02, 0xD0, 0x2A, 0x30, 0x00, 0xF0, 0x02, 0x01, 0x00, 0x06, 0x00, 0x64, 0x01, 0x04, 0x2B,
      0xD2, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x10, 0x2B, 0xD4, 0x02, 0x06};
  std::string b(reinterpret_cast<const char *>(kBlock), sizeof kBlock);
  // Left 0 gives 5 x 144 = 720, stored as 0x02 0xD0; right 70 gives 75 x 144 = 10800, stored as
  // 0x2A 0x30. The largest right margin the caller lets through, 151, gives 22464 and still fits
  // the two bytes.
  be16_into(b, 19, static_cast<unsigned>((left + 5) * 144));
  be16_into(b, 21, static_cast<unsigned>((right + 5) * 144));
  b[31] = static_cast<char>(alignment);
  return b;
}

}  // namespace

// Builds the whole page in memory and puts it into the file with a single write over the old
// end-of-document field. The refusals all come before that write, so they leave the document
// unchanged.
extern "C" int write_body_dca(uint8_t *formatted, uint8_t *, void *file, uint8_t reject, const uint8_t *, int,
                              GlobalMem) {
  if (formatted == nullptr || file == nullptr) return -1;
  uint8_t ebcdic[WRITER_TABLE_SIZE];
  uint8_t e_reject = 0x7C;
  if (!ebcdic_tables(ebcdic, reject, &e_reject)) return -1;
  // 5. The line width decides first whether the page can be written at all.
  {
    // The probe is a reader of its own, so the main loop below still starts at the first item.
    FormattedText probe(formatted);
    Item it{};
    while (probe.next(it)) {
      if (it.kind != Item::Escape || it.byte != kEscWidth) continue;
      if (it.value > 156) {
        report_error(kWriters, kFailed, kDcaWidthTooLarge);
        return -1;
      }
      // Both limits stop the page: a width of 76 to 156 is reported as kWarned, a larger one as
      // kFailed, and nothing is written in either case.
      if (it.value > 75) {
        report_error(kWriters, kWarned, kDcaWideLine);
        return -1;
      }
    }
  }
  // 1. The existing document (note 1).
  FileIo io{file};
  std::vector<uint8_t> doc;
  DcaEnd end{};
  // read_checked has already reported the failure, so there is no second report here.
  if (!read_checked(io, doc, kDcaRead, dca_scan, &end)) return -1;
  // 3, 4. The text.
  std::string text;
  // These are the settings in force at the start of the text. As pending is false, a page that
  // keeps them gets no format block.
  int left = 0, right = 70, alignment = 1;
  bool pending = false, inside = false;
  size_t last_break = std::string::npos;
  // Format changes are collected and written just before the next character, so an indent, a right
  // margin and an alignment in a row produce one block instead of three.
  auto flush_format = [&] {
    if (pending) text += dca_format_block(left, right, alignment);
    pending = false;
  };
  FormattedText in(formatted);
  Item it{};
  while (in.next(it)) {
    switch (it.kind) {
      case Item::Char:
        flush_format();
        text += static_cast<char>(ebcdic[it.byte]);
        break;
      case Item::Space:
        flush_format();
        text += '\x40';
        break;
      case Item::Reject:
        flush_format();
        text += static_cast<char>(e_reject);
        break;
      case Item::LineEnd:
      case Item::HyphenEnd:
        if (it.kind == Item::HyphenEnd) {
          flush_format();
          text += '\xCA';
        }
        // Remembers where the break byte goes, because whether it ends the paragraph is known only
        // when the closing escape arrives.
        last_break = text.size();
        // Inside a paragraph a line end is first written as 0x15, outside as 0x06. Three lines
        // between an opening and a closing escape give 0x15, 0x15, 0x15, and the closing escape
        // turns the last into 0x06.
        text += inside ? '\x15' : '\x06';
        break;
      case Item::Escape:
        if (it.byte == kEscIndent && it.value != left) {
          left = it.value;
          pending = true;
        } else if (it.byte == kEscRight) {
          // This return also comes before the write, so text collected so far is simply dropped.
          if (it.value > 151) {
            report_error(kWriters, kFailed, kDcaRightTooLarge);
            return -1;
          }
          if (it.value != right) pending = true;
          right = it.value;
        } else if (it.byte == kEscJustified || it.byte == kEscRagged) {
          // The same escapes open and close a paragraph, and inside tells which it is. The
          // alignment is taken from the opening one; at the close the kind of escape makes no
          // difference.
          if (!inside) {
            const int a = it.byte == kEscJustified ? 4 : 1;
            if (a != alignment) pending = true;
            // The test for 0x15 matters when the paragraph had no line end of its own: last_break
            // then points to an earlier break that is already 0x06.
            alignment = a;
          } else if (last_break != std::string::npos && text[last_break] == '\x15') {
            text[last_break] = '\x06';
          }
          inside = !inside;
        }
        break;
      case Item::Other:
      case Item::Cell: text += '\x6A'; break;
    }
  }
  // These two bytes also mean that text is not empty, so the loop below writes at least one text
  // field even for an empty page.
  text += "\x3A\x0C";
  // 2. Page field, page start, text fields (note 4), end fields.
  const int page = end.pages + 1;
  // The explicit length keeps the zero bytes in the string. The field's own length, 0x000B, is 11:
  // these 6 bytes, 3 digits and 2 closing bytes.
  std::string out("\x00\x0B\xE1\x04\x00\xF0", 6);
  // Digits are EBCDIC, 0xF0 to 0xF9: page 12 is written 0xF0 0xF1 0xF2. Three digits are kept, so
  // page 1000 shows as 000.
  out += static_cast<char>(0xF0 + page / 100 % 10);
  out += static_cast<char>(0xF0 + page / 10 % 10);
  out += static_cast<char>(0xF0 + page % 10);
  out += "\xF0\xF0";
  out.append("\x00\x05\xE3\x01\x00", 5);
  // With its 5 header bytes a full chunk makes a field of 65005 bytes, which fits the two-byte
  // length. A text of 130001 bytes becomes fields of 65000, 65000 and 1 text bytes.
  constexpr size_t kChunk = 65000;
  for (size_t at = 0; at < text.size(); at += kChunk) {
    const size_t n = text.size() - at < kChunk ? text.size() - at : kChunk;
    std::string field(5, '\0');
    // The length includes the 5 header bytes, since dca_scan steps from the start of one field to
    // the next by this number.
    be16_into(field, 0, static_cast<unsigned>(n + 5));
    field[2] = '\xE8';
    field[3] = '\x07';
    out += field + text.substr(at, n);
  }
  // Two fields, of 5 and 6 bytes. dca_scan accepts the end field 0xE1 0x06 only when 0x00 0x06
  // follows it, so the pair must stay together in this order for the next page to be appended.
  out.append("\x00\x05\xE1\x06\x00\x00\x06\xE8\x07\x00\x0C", 11);
  // The page field and page start alone are 16 bytes, more than the 11 end bytes written by an
  // earlier call, so none of those remain behind the new end.
  if (!io.write_at(static_cast<long>(end.at), out.data(), out.size())) {
    report_error_cb(kWriters, kFailed, kDcaWrite);
    return -1;
  }
  return 0;
}

namespace {

// The two bytes that kMmText lacks are the links to the next and previous block.
constexpr size_t kMmBlock = 512, kMmText = 510;

std::string mm_default_format_line() {
  // Columns 0 to 74. This line must agree with the starting values left 1 and right 74 in
  // write_body_multimate, which writes no other format line until one of them changes.
  std::string line(75, '.');
  line[0] = '\xB3';
  line[1] = '1';
  line[4] = line[9] = line[14] = '\xAF';
  line[74] = '\xAE';
  return line;
}

std::string mm_format_line(char spacing, int left, int right) {
  std::string line(static_cast<size_t>(right) + 1, '.');
  line[0] = '\xB3';
  line[1] = spacing;
  // Left 1 stands for no indent and gets no mark, and neither does an indent at or beyond the
  // right margin. Left 5 with right 60 gives 61 characters, marked at columns 5 and 60.
  if (left >= 2 && left < right) line[static_cast<size_t>(left)] = '\xAF';
  line[static_cast<size_t>(right)] = '\xAE';
  return line;
}

void mm_date(uint8_t *at) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[16];
  // The remainders keep each part at two digits, so the text is 8 characters long: tm_year 124
  // prints as 24. The copy below leaves out the closing zero, so the caller provides 8 bytes.
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", (tm.tm_mon + 1) % 100, tm.tm_mday % 100, tm.tm_year % 100);
  std::memcpy(at, date, 8);
}

}  // namespace

// Turns the page into one text, reads and checks the document, cuts the text into linked blocks
// and writes these behind the existing ones. The page table and block map are changed in memory
// and written last, so until then the tables in the file still name the old blocks alone.
extern "C" int write_body_multimate(uint8_t *formatted, uint8_t *, void *file, uint8_t reject, const uint8_t *table,
                                    int, GlobalMem) {
  if (formatted == nullptr || file == nullptr || table == nullptr) return -1;
  // 1 - 4. The page text.
  const std::string default_line = mm_default_format_line();
  std::string text = std::string("\xFF\x03", 2) + default_line;
  int left = 1, right = 74;
  bool pending = false, after_return = false, inside = false;
  size_t last_space = std::string::npos;
  // Runs before visible text. A changed margin is written first as a format line, then 0x1A if
  // this is the first text after a return and an indent is set.
  auto before_text = [&] {
    if (pending) text += mm_format_line('1', left, right);
    pending = false;
    if (after_return && left != 1) text += '\x1A';
    after_return = false;
  };
  // Reports with the caller's code and answers false above 156, so the caller just returns. An
  // unchanged value does not ask for a new format line.
  auto set_right = [&](int r, uint32_t code) {
    if (r > 156) {
      report_error(kWriters, kFailed, code);
      return false;
    }
    if (r != right) pending = true;
    right = r;
    return true;
  };
  FormattedText in(formatted);
  Item it{}, following{};
  while (in.next(it)) {
    switch (it.kind) {
      case Item::Char: before_text(); text += static_cast<char>(table[it.byte]); break;
      case Item::Space: before_text(); text += static_cast<char>(table[kSpace]); break;
      case Item::Reject: before_text(); text += static_cast<char>(reject); break;
      case Item::HyphenEnd:
        // before_text is not called here, so a pending format line is written but no 0x1A, and
        // after_return stays set for the text that follows.
        if (pending) text += mm_format_line('1', left, right);
        pending = false;
        text += '\xF7';
        break;
      case Item::LineEnd:
        // Line ends inside a paragraph become blanks and those outside become returns. The
        // position of the last blank is kept because the closing escape turns it into the
        // paragraph's return: two lines "one" and "two" give "one two " and then "one two" with
        // 0xAE.
        if (inside) {
          last_space = text.size();
          text += ' ';
        } else {
          text += '\xAE';
          after_return = true;
        }
        break;
      case Item::Other:
      case Item::Cell:
        // Items with other byte values leave nothing in the text.
        if (it.byte >= 241 && it.byte <= 252) text += static_cast<char>(reject);
        break;
      case Item::Escape:
        // A width up to 74 leaves the right margin as it is, so narrow pages keep the default
        // line.
        if (it.byte == kEscWidth && it.value > 74) {
          if (!set_right(it.value, kMmWidthTooLarge)) return -1;
        } else if (it.byte == kEscRight) {
          if (!set_right(it.value, kMmRightTooLarge)) return -1;
        } else if (it.byte == kEscIndent) {
          // Columns count from 1 here: an indent of 5 becomes column 6. Indents of 0 and 1 both
          // end up as 1, no indent.
          int l = it.value + 1;
          if (l < 3) l = 1;
          if (l != left) pending = true;
          left = l;
          // A right margin directly after an indent is consumed together with it, so that too
          // large a value is reported with a code of its own.
          if (in.peek(following) && following.kind == Item::Escape && following.byte == kEscRight) {
            in.next(following);
            if (!set_right(following.value, kMmIndentRightTooLarge)) return -1;
          }
        } else if (it.byte == kEscJustified || it.byte == kEscRagged) {
          if (inside && last_space != std::string::npos) {
            text[last_space] = '\xAE';
            after_return = true;
          }
          inside = !inside;
        }
        break;
    }
  }
  // 5. The existing document (note 1).
  FileIo io{file};
  std::vector<uint8_t> doc;
  MultiMateLayout layout{};
  if (!read_checked(io, doc, kMmDamaged, multimate_scan, &layout)) return -1;
  // summary, page_table and map all point into doc, which must not be resized from here on.
  uint8_t *summary = doc.data();
  mm_date(summary + 412);
  // Two blocks mean that no page has been added yet: the second date and the first two map entries
  // are set for the first page only, while the date at 412 is renewed with each page. The value of
  // map entry 0 is replaced at the end.
  if (layout.blocks == 2) {
    mm_date(summary + 404);
    doc[768] = doc[769] = 1;
  }
  // 6. Chains of blocks: at most 11 full blocks, a twelfth cut after its last return.
  std::vector<std::string> blocks;  // 510 text bytes each
  // blocks, chain_end and chain_start are filled together: the same index in each describes one
  // block.
  std::vector<bool> chain_end;
  std::vector<bool> chain_start;
  std::string rest = text;
  int in_chain = 0;
  while (true) {
    // The added 1 is the closing return: up to 509 bytes still fit as the last block.
    if (rest.size() + 1 <= kMmText) {
      blocks.push_back(rest + '\xAE');
      chain_start.push_back(in_chain == 0);
      chain_end.push_back(true);
      break;
    }
    std::string piece = rest.substr(0, kMmText);
    // in_chain counts the full blocks of the current chain, so this is the twelfth. With 7000
    // bytes of text, 11 blocks take 5610, and the next 510 are cut after their last return.
    // Without a return among them the whole piece is used.
    if (in_chain == 11) {
      const size_t cut = piece.find_last_of('\xAE');
      if (cut != std::string::npos) piece = piece.substr(0, cut + 1);
      blocks.push_back(piece);
      chain_start.push_back(false);
      chain_end.push_back(true);
      // A new chain needs the same opening as the first one, 2 bytes and the 75-character format
      // line. The bytes behind the cut follow it.
      rest = std::string("\xFF\x03", 2) + default_line + rest.substr(piece.size());
      in_chain = 0;
      continue;
    }
    blocks.push_back(piece);
    chain_start.push_back(in_chain == 0);
    chain_end.push_back(false);
    rest = rest.substr(piece.size());
    ++in_chain;
  }
  const size_t first_block = static_cast<size_t>(layout.blocks);
  size_t chains = 0;
  // Each chain takes one entry in the page table, so a long page counts as several pages of the
  // document.
  for (bool s : chain_start) chains += s;
  // The sum of old and new blocks may reach 255, the most that multimate_scan accepts, which makes
  // 254 the highest block number.
  if (first_block + blocks.size() > 255 || static_cast<size_t>(layout.pages) + chains > 255) {  // note 2
    report_error_cb(kWriters, kFailed, kMmFull);
    return -1;
  }
  uint8_t *page_table = doc.data() + 512, *map = doc.data() + 768;
  int pages = layout.pages;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const size_t number = first_block + k;
    uint8_t block[kMmBlock] = {};
    // Byte 0 links to the next block, with 1 at the end of a chain; byte 1 links to the previous,
    // with 0 at the start. New blocks are numbered from 2 upward, so neither value can be mistaken
    // for one of them. The first page of a document, in three blocks, gets numbers 2, 3, 4 with
    // links 3/0, 4/2 and 1/3.
    block[0] = static_cast<uint8_t>(chain_end[k] ? 1 : number + 1);
    block[1] = static_cast<uint8_t>(chain_start[k] ? 0 : number - 1);
    std::memcpy(block + 2, blocks[k].data(), blocks[k].size());
    if (chain_start[k]) page_table[pages++] = static_cast<uint8_t>(number);
    // The map repeats the forward link: in the same example entries 2, 3 and 4 hold 3, 4 and 1.
    map[number] = block[0];
    if (!io.write_at(static_cast<long>(number * kMmBlock), block, kMmBlock)) {
      report_error_cb(kWriters, kFailed, kMmFull);
      return -1;
    }
  }
  // 7. Tables back.
  summary[508] = static_cast<uint8_t>(pages & 0xFF);
  summary[509] = static_cast<uint8_t>(pages >> 8);
  summary[510] = 1;
  summary[511] = 0;
  // The number of the last block in the file. multimate_scan refuses a document whose entry 0 is
  // not below its block count.
  map[0] = static_cast<uint8_t>(first_block + blocks.size() - 1);
  // The first 768 bytes are the summary block and the page table; the map behind them is written
  // separately so that its failure has its own report.
  if (!io.write_at(0, doc.data(), 768)) {
    report_error_cb(kWriters, kFailed, kMmWriteHead);
    return -1;
  }
  if (!io.write_at(768, map, 256)) {
    report_error_cb(kWriters, kFailed, kMmWriteMap);
    return -1;
  }
  return 0;
}

namespace {

constexpr int kPap = 87, kChp = 10;

// The baseline that word_dos_pap_diff compares with. Changing a byte here changes the meaning of
// runs stored with shortened or no properties.
void word_dos_default_pap(uint8_t *pap) {
  std::memset(pap, 0, kPap);
  pap[0] = 60;
  pap[2] = 30;
  pap[10] = 240;
}

void word_dos_default_chp(uint8_t *chp) {
  std::memset(chp, 0, kChp);
  chp[2] = 24;
}

// The length of the prefix of pap that differs from the default (0 when equal).
int word_dos_pap_diff(const uint8_t *pap) {
  uint8_t def[kPap];
  word_dos_default_pap(def);
  int last = -1;
  for (int i = 0; i < kPap; ++i) {
    if (pap[i] != def[i]) last = i;
  }
  if (last < 0) return 0;
  // The lengths are rounded up so that a two-byte value is not stored by half. Alignment alone, in
  // byte 1, gives 2; a right indent in bytes 4 and 5 gives 6; a left indent in bytes 6 and 7 gives
  // 8.
  if (last < 2) return 2;
  if (last < 6) return 6;
  if (last < 8) return 8;
  if (last < 12) return 12;
  return last + 1;
}

int word_dos_chp_diff(const uint8_t *chp) {
  uint8_t def[kChp];
  word_dos_default_chp(def);
  int last = -1;
  for (int i = 0; i < kChp; ++i) {
    if (chp[i] != def[i]) last = i;
  }
  return last + 1;
}

// A scratch file in the private temporary folder, removed on every exit (note 3).
struct Scratch {
  FILE *file = nullptr;
  char path[512] = {};
  // path is filled before fopen, so the destructor removes the file even when opening it fails.
  // The "w+b" mode allows the pages to be read back after writing.
  bool open() {
    if (temp_file_create("vel", path, sizeof path) < 0) return false;
    file = std::fopen(path, "w+b");
    return file != nullptr;
  }
  bool put(const uint8_t *page) { return std::fwrite(page, 1, 128, file) == 128; }
  // The file is closed first because some systems refuse to remove an open file. The object owns
  // its file, so it is handed on by reference or pointer; a copy would close it twice.
  ~Scratch() {
    if (file != nullptr) std::fclose(file);
    if (path[0] != '\0') std::remove(path);
  }
};

// A property page being filled.
struct Fkp {
  // Bytes 0 to 3 hold the text position where the page starts. Runs of 6 bytes follow from byte 4,
  // each with its end position and a property offset, and grow upward; stored properties, a length
  // byte and its data, grow downward from byte 126. Byte 127 is the number of runs.
  uint8_t page[128];
  int free_start = 127;  // lowest byte of the stored properties
  int full_pages = 0;    // pages written out while filling

  void start(uint32_t fc) {
    std::memset(page, 0, sizeof page);
    std::memcpy(page, &fc, 4);
    free_start = 127;
  }
  int runs() const { return page[127]; }
  // Where the next run begins: the end of the last run, or the start position of a page without
  // runs.
  uint32_t last_end() const {
    uint32_t fc;
    std::memcpy(&fc, page + (runs() > 0 ? 4 + 6 * (runs() - 1) : 0), 4);
    return fc;
  }
  // Identical stored properties: their offset from byte 4, or -1.
  int fkp_find_prop(const uint8_t *prop, int n) const {
    // free_start is the length byte of the record stored last, and each length leads to the next
    // record up to byte 127.
    for (int at = free_start; at < 127; at += 1 + page[at]) {
      if (page[at] == n && std::memcmp(page + at + 1, prop, static_cast<size_t>(n)) == 0) return at - 4;
    }
    return -1;
  }
  // A run ending at fc with n property bytes (0: the default); false when writing a page failed.
  bool fkp_add_run(uint32_t fc, const uint8_t *prop, int n, Scratch &out) {
    // When the page is full the first attempt writes it out and starts another, and the second
    // adds the run there. The largest case fits an empty page: 4 + 6 + 1 + 87 = 98 bytes of 127.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Looked up again on each attempt, because properties stored on the old page are not on the
      // new one.
      int offset = n == 0 ? 0xFFFF : fkp_find_prop(prop, n);
      const int need = 6 + (n > 0 && offset < 0 ? 1 + n : 0);
      // Runs and properties must not meet. On an empty page with n = 6, 4 + 13 = 17 is below 127;
      // the record then starts at byte 120 and its offset is 116, which fkp_check turns back into
      // 120.
      if (4 + 6 * runs() + need <= free_start) {
        if (n > 0 && offset < 0) {
          free_start -= 1 + n;
          page[free_start] = static_cast<uint8_t>(n);
          std::memcpy(page + free_start + 1, prop, static_cast<size_t>(n));
          offset = free_start - 4;
        }
        uint8_t *run = page + 4 + 6 * runs();
        std::memcpy(run, &fc, 4);
        run[4] = static_cast<uint8_t>(offset & 0xFF);
        run[5] = static_cast<uint8_t>(offset >> 8 & 0xFF);
        ++page[127];
        return true;
      }
      // Taken before start() clears the page: the new page must begin where the last run ended, or
      // text between them would belong to no run.
      const uint32_t from = last_end();
      if (!out.put(page)) return false;
      ++full_pages;
      start(from);
    }
    return false;
  }
};

// Passes the result through. The scratch files are removed by the Scratch destructors when the
// writer returns.
int word_dos_cleanup(int result) { return result; }

}  // namespace

// New text goes into the file directly behind the old, where the property pages stood. Those pages
// are therefore set aside in scratch files first, extended with the new runs, and copied back
// behind the longer text. The header, which locates them, is written last.
extern "C" int write_body_word_dos(uint8_t *formatted, uint8_t *, void *file, uint8_t reject, const uint8_t *table,
                                   int, GlobalMem) {
  if (formatted == nullptr || file == nullptr || table == nullptr) return -1;
  // 1. Scratch files (note 3).
  Scratch chars, paras, rest;
  if (!chars.open() || !paras.open() || !rest.open()) {
    report_error_cb(kWriters, kFailed, kWordDosScratch);
    return word_dos_cleanup(-1);
  }
  FileIo io{file};
  std::vector<uint8_t> doc;
  if (!io.read_all(doc) || doc.size() < 128) {
    report_error_cb(kWriters, kFailed, kWordDosDamaged);
    return word_dos_cleanup(-1);
  }
  uint8_t header[128];
  std::memcpy(header, doc.data(), 128);
  uint32_t fc = 128;
  // Page numbers of the smallest document: header 0, text 1, characters 2, paragraphs 3, the rest
  // from 4. They already count one page of each kind, so further pages are added at the end.
  long start_pages[6] = {3, 4, 4, 4, 4, 4};
  Fkp cfkp, pfkp;
  uint8_t text_page[128] = {};
  size_t in_page = 0;
  long text_page_number = 1;
  if (doc.size() <= 128) {
    // 2. A new document.
    if (header[0] != 0x31 || header[1] != 0xBE || header[2] != 0x00) {
      report_error_cb(kWriters, kFailed, kWordDosDamaged);
      return word_dos_cleanup(-1);
    }
    if (le16(header + 96) != 0) {
      uint8_t font[128] = {};
      font[0] = 1;      // count
      font[2] = 9;      // entry length
      font[4] = 0x30;   // family
      std::memcpy(font + 5, "courier", 7);
      // The font page is the first page of the rest. With it the smallest document has five pages,
      // the value stored in word 96 below.
      if (!rest.put(font)) {
        report_error_cb(kWriters, kFailed, kWordDosRestPages);
        return word_dos_cleanup(-1);
      }
      header[96] = 5;
      header[97] = 0;
    }
    // Text begins at byte 128, behind the header page, so the first run of both kinds starts
    // there.
    cfkp.start(128);
    pfkp.start(128);
  } else {
    // 3. An existing document, checked whole first (note 1).
    WordDosLayout layout{};
    if (word_dos_scan(doc.data(), doc.size(), &layout) != 0) {
      report_error_cb(kWriters, kFailed, kWordDosDamaged);
      return word_dos_cleanup(-1);
    }
    fc = layout.text_end;
    for (int i = 0; i < 6; ++i) start_pages[i] = layout.numbers[i];
    auto page_at = [&](long n) { return doc.data() + 128 * n; };
    // The last character page is left out: it goes into cfkp to be filled further, as the last
    // paragraph page goes into pfkp. With char_page 3, numbers 5 and 7 and 8 pages, pages 3 and 5
    // go to scratch, 4 and 6 are continued, and 7 is rest.
    for (long p = layout.char_page; p < layout.numbers[0] - 1; ++p) {
      if (!chars.put(page_at(p))) {
        report_error_cb(kWriters, kFailed, kWordDosCharPages);
        return word_dos_cleanup(-1);
      }
    }
    for (long p = layout.numbers[0]; p < layout.numbers[1] - 1; ++p) {
      if (!paras.put(page_at(p))) {
        report_error_cb(kWriters, kFailed, kWordDosCharPages);
        return word_dos_cleanup(-1);
      }
    }
    for (long p = layout.numbers[1]; p < layout.pages; ++p) {
      if (!rest.put(page_at(p))) {
        report_error_cb(kWriters, kFailed, kWordDosRestPages);
        return word_dos_cleanup(-1);
      }
    }
    std::memcpy(cfkp.page, page_at(layout.numbers[0] - 1), 128);
    std::memcpy(pfkp.page, page_at(layout.numbers[1] - 1), 128);
    // The result needs no test: word_dos_scan has passed the same two pages with the same text
    // end. The calls are made for free_start.
    fkp_check(cfkp.page, fc, &cfkp.free_start);
    fkp_check(pfkp.page, fc, &pfkp.free_start);
    // The page of the last text byte. A text end of 300 gives page 2 with 44 bytes used; 256 gives
    // page 1 with 128 used, a full page that put_byte writes before it adds anything.
    text_page_number = fc > 128 ? static_cast<long>((fc - 1) / 128) : 1;
    in_page = fc - 128 * static_cast<size_t>(text_page_number);
    std::memcpy(text_page, page_at(text_page_number), in_page);
  }
  // 4 - 7. The text.
  int full_text_pages = 0;
  bool failed = false;
  // A full page is written when the next byte arrives, not when it fills up, so text ending
  // exactly on a page boundary leaves no empty page behind it. Errors are kept in failed, which
  // the loop tests before each item.
  auto put_byte = [&](uint8_t b) {
    if (in_page == 128) {
      if (!io.write_at(text_page_number * 128, text_page, 128)) failed = true;
      ++full_text_pages;
      ++text_page_number;
      std::memset(text_page, 0, sizeof text_page);
      in_page = 0;
    }
    text_page[in_page++] = b;
    ++fc;
  };
  // A form feed separates the new page from the text already there.
  if (doc.size() > 128) put_byte(0x0C);
  uint8_t pap[kPap];
  word_dos_default_pap(pap);
  bool inside = false;
  FormattedText in(formatted);
  Item it{}, a{}, b{};
  while (!failed && in.next(it)) {
    switch (it.kind) {
      case Item::Char: put_byte(table[it.byte]); break;
      case Item::Space: put_byte(table[kSpace]); break;
      case Item::Reject: put_byte(reject); break;
      case Item::LineEnd:
      case Item::HyphenEnd: {
        // Looks one item ahead on a copy, so in itself does not move. A line end just before the
        // closing escape must end the paragraph although inside is still true.
        FormattedText look = in;
        const bool closing = look.next(a) && a.kind == Item::Escape &&
                             (a.byte == kEscJustified || a.byte == kEscRagged);
        (void)b;
        if (inside && !closing) {
          put_byte(it.kind == Item::HyphenEnd ? 0x1F : 0x20);
        } else {
          put_byte(0x0D);
          put_byte(0x0A);
          const int n = word_dos_pap_diff(pap);
          // The run is added after both end bytes so that it covers them: "abc" at the start of a
          // new document ends at 128 + 3 + 2 = 133.
          if (!pfkp.fkp_add_run(fc, pap, n, paras)) {
            report_error_cb(kWriters, kFailed, kWordDosParaRun);
            return word_dos_cleanup(-1);
          }
        }
        break;
      }
      case Item::Escape:
        if (it.byte == kEscRight || it.byte == kEscWidth) {
          // Right indents are counted back from column 60, at 144 twips a column: 50 gives 10 x
          // 144 = 1440, and 60 or more gives 0. Width and right margin set the same bytes, so the
          // later one holds.
          const int v = it.value < 60 ? it.value : 60;
          const unsigned twips = static_cast<unsigned>((60 - v) * 144);
          pap[4] = static_cast<uint8_t>(twips & 0xFF);
          pap[5] = static_cast<uint8_t>(twips >> 8);
        } else if (it.byte == kEscIndent) {
          const unsigned twips = static_cast<unsigned>(it.value * 144);
          pap[6] = static_cast<uint8_t>(twips & 0xFF);
          pap[7] = static_cast<uint8_t>(twips >> 8);
        } else if (it.byte == kEscJustified || it.byte == kEscRagged) {
          // The alignment is set by the opening escape and stays for later paragraphs until
          // another one opens.
          if (!inside) pap[1] = it.byte == kEscJustified ? 3 : 0;
          inside = !inside;
        }
        break;
      default: break;
    }
  }
  if (failed) {
    report_error_cb(kWriters, kFailed, kWordDosText);
    return word_dos_cleanup(-1);
  }
  // 8. The character run, the last pages, then the scratch files behind the text.
  uint8_t chp[kChp];
  word_dos_default_chp(chp);
  // One run covers the added text, so it has to wait until fc is final. The properties are the
  // default, which gives length 0 and the offset 0xFFFF. It must come before cfkp is written out
  // below, since it may fill that page and start another.
  if (!cfkp.fkp_add_run(fc, chp, word_dos_chp_diff(chp), chars)) {
    report_error_cb(kWriters, kFailed, kWordDosCharRun);
    return word_dos_cleanup(-1);
  }
  std::memset(text_page + in_page, 0, 128 - in_page);
  // These last property pages are not counted in full_pages, because the starting page numbers
  // already include them.
  if (!io.write_at(text_page_number * 128, text_page, 128) || !chars.put(cfkp.page) || !paras.put(pfkp.page)) {
    report_error_cb(kWriters, kFailed, kWordDosLastPage);
    return word_dos_cleanup(-1);
  }
  long position = (text_page_number + 1) * 128;
  // The order must match the header's page numbers: characters, paragraphs, then the rest.
  for (Scratch *s : {&chars, &paras, &rest}) {
    // C requires a flush or a reposition between writing a stream and reading it.
    if (std::fflush(s->file) != 0 || std::fseek(s->file, 0, SEEK_SET) != 0) {
      report_error_cb(kWriters, kFailed, kWordDosRewind);
      return word_dos_cleanup(-1);
    }
    uint8_t page[128];
    while (std::fread(page, 1, 128, s->file) == 128) {
      if (!io.write_at(position, page, 128)) {
        report_error_cb(kWriters, kFailed, kWordDosCopyBack);
        return word_dos_cleanup(-1);
      }
      position += 128;
    }
    // A short read ends the loop both at the end of the file and on an error; this tells them
    // apart.
    if (std::ferror(s->file)) {
      report_error_cb(kWriters, kFailed, kWordDosScratchRead);
      return word_dos_cleanup(-1);
    }
  }
  // 9. The header's text end and page numbers.
  const long t = full_text_pages, c = cfkp.full_pages, p = pfkp.full_pages;
  std::memcpy(header + 14, &fc, 4);
  for (int i = 0; i < 6; ++i) {
    // The first number, the start of the paragraph pages, moves by the added text and character
    // pages; the others lie behind the paragraph pages and move by those too. A new document with
    // 302 text bytes fills two pages and starts a third, so t is 2 and the numbers become 5, 6, 6,
    // 6, 6, 6.
    const unsigned number = static_cast<unsigned>(start_pages[i] + t + c + (i > 0 ? p : 0));
    header[18 + 2 * i] = static_cast<uint8_t>(number & 0xFF);
    header[19 + 2 * i] = static_cast<uint8_t>(number >> 8);
  }
  // The word at 96 is used when set, otherwise the one at 106. It grows by the same number of
  // pages, and a zero stays zero.
  const int word_at = le16(header + 96) != 0 ? 96 : 106;
  if (const unsigned w = le16(header + word_at); w != 0) {
    const unsigned grown = static_cast<unsigned>(w + t + c + p);
    header[word_at] = static_cast<uint8_t>(grown & 0xFF);
    header[word_at + 1] = static_cast<uint8_t>(grown >> 8);
  }
  if (!io.write_at(0, header, 128)) {
    report_error_cb(kWriters, kFailed, kWordDosHeadWrite);
    return word_dos_cleanup(-1);
  }
  return word_dos_cleanup(0);
}
