/*
 * displaywrite.cpp: the DisplayWrite body writer (see legacy_writers.h).
 *
 *   dw_format_sequence       the 39-byte format control sequence
 *   dw_page_text             the page's EBCDIC text with its format sequences, ending 0x0C
 *   write_body_displaywrite  the text in chains of at most four 512-byte blocks, each chain with
 *                            its entry in block 0's directory
 *
 * Notes
 *  1. The existing document is read whole and its directory checked (document_checks.h) before
 *     anything is written; a page whose chains would not fit into the directory (which ends
 *     before byte 502) or would need a block number above 255 is refused the same way.
 *  2. Lengths: a text field's length word counts from itself to the end of the text; a directory
 *     entry's length counts the chain's bytes from byte 2 of its first block; neither counts the
 *     two header bytes of a continuation block.
 */
#include <cstring>
#include <string>
#include <vector>

#include "app/foundation/error_report.h"
#include "app/output/legacy/document_checks.h"
#include "app/output/legacy/legacy_internal.h"
#include "app/output/legacy/legacy_writers.h"
#include "app/output/output_code_tables.h"
#include "app/output/legacy/writer_errors.h"

namespace legacy {
bool ebcdic_tables(uint8_t *ebcdic, uint8_t reject, uint8_t *ebcdic_reject);
}

using namespace legacy;

namespace {

constexpr size_t kBlock = 512, kBlockText = 510, kChainBlocks = 4;
constexpr size_t kFirstHeader = 141, kFurtherHeader = 99;

std::string dw_format_sequence(int left, int right, int alignment) {
  static const uint8_t kSequence[39] = {0x2B, 0xD4, 0x02, 0x02, 0x2B, 0xD4, 0x18, 0x05, 0x00, 0x1A,
                                        0x00, 0x90, 0x01, 0x00, 0x67, 0x01, 0x00, 0x00, 0x00, 0x2A,
                                        0x30, 0x00, 0xF0, 0x02, 0x01, 0x00, 0x06, 0x64, 0x01, 0x04,
                                        0x2B, 0xD2, 0x03, 0x01, 0x00, 0x2B, 0xD4, 0x02, 0x06};
  std::string s(reinterpret_cast<const char *>(kSequence), sizeof kSequence);
  const unsigned l = static_cast<unsigned>(left * 144), r = static_cast<unsigned>(right * 144);
  s[17] = static_cast<char>(l >> 8 & 0xFF);
  s[18] = static_cast<char>(l & 0xFF);
  s[19] = static_cast<char>(r >> 8 & 0xFF);
  s[20] = static_cast<char>(r & 0xFF);
  s[28] = static_cast<char>(alignment);
  return s;
}

std::string dw_page_text(const uint8_t *formatted, const uint8_t *ebcdic, uint8_t reject) {
  std::string text;
  int left = 0, right = 75, alignment = 1;
  bool inside = false;
  size_t last_break = std::string::npos;
  FormattedText in(formatted);
  Item it{};
  while (in.next(it)) {
    switch (it.kind) {
      case Item::Char: text += static_cast<char>(ebcdic[it.byte]); break;
      case Item::Space: text += static_cast<char>(ebcdic[kSpace]); break;
      case Item::Reject: text += static_cast<char>(reject); break;
      case Item::LineEnd:
      case Item::HyphenEnd:
        if (inside && it.kind == Item::HyphenEnd) text += '\xCA';
        last_break = text.size();
        text += inside ? '\x15' : '\x06';
        break;
      case Item::Escape:
        if (it.byte == kEscWidth || it.byte == kEscRight) {
          right = it.value;
          text += dw_format_sequence(left, right, alignment);
        } else if (it.byte == kEscIndent) {
          left = it.value;
          text += dw_format_sequence(left, right, alignment);
        } else if (it.byte == kEscJustified || it.byte == kEscRagged) {
          if (!inside) {
            alignment = it.byte == kEscJustified ? 4 : 1;
            text += dw_format_sequence(left, right, alignment);
          } else if (last_break != std::string::npos) {
            text[last_break] = '\x06';
          }
          inside = !inside;
        }
        break;
      default: break;
    }
  }
  text += '\x0C';
  return text;
}

uint8_t bcd(int n) { return static_cast<uint8_t>((n / 10 % 10) << 4 | n % 10); }

struct Chain {
  std::string content;  // the chain's bytes from byte 2 of its first block (note 2)
  bool first;
};

}  // namespace

extern "C" int write_body_displaywrite(uint8_t *formatted, uint8_t *, void *file, uint8_t reject, const uint8_t *,
                                       int, GlobalMem) {
  if (formatted == nullptr || file == nullptr) return -1;
  // 1.
  uint8_t ebcdic[WRITER_TABLE_SIZE];
  uint8_t e_reject = 0x7C;
  if (!ebcdic_tables(ebcdic, reject, &e_reject)) {
    report_error(kWriters, kFailed, kDwTables);
    return -1;
  }
  size_t header_size = 0;
  const unsigned char *headers = load_header(146, &header_size);
  if (headers == nullptr || header_size < kFirstHeader + kFurtherHeader) {
    report_error_cb(kWriters, kFailed, kDwHeaders);
    return -1;
  }
  // 2. Block 0 and its directory (note 1).
  FileIo io{file};
  std::vector<uint8_t> doc;
  DisplayWriteLayout layout{};
  if (!read_checked(io, doc, kDwUnreadable, displaywrite_scan, &layout)) return -1;
  const int page = layout.page;
  // 3 - 6. The chains: header template, then text; at most four blocks each, a chain that would
  // need a fifth cut after its last line end.
  const std::string text = dw_page_text(formatted, ebcdic, e_reject);
  std::vector<Chain> chains;
  size_t at = 0;
  while (at < text.size() || chains.empty()) {
    const bool first = chains.empty();
    std::string content(reinterpret_cast<const char *>(headers) + (first ? 2 : kFirstHeader + 2),
                        (first ? kFirstHeader : kFurtherHeader) - 2);
    const size_t room = kChainBlocks * kBlockText - content.size();
    size_t n = text.size() - at;
    if (n > room) {
      const size_t cut = text.find_last_of("\x06\x15", at + room - 1);
      n = cut != std::string::npos && cut >= at ? cut + 1 - at : room;
    }
    content += text.substr(at, n);
    at += n;
    chains.push_back({content, first});
  }
  const size_t first_block = doc.size() / kBlock;
  size_t block_count = 0;
  for (const Chain &c : chains) block_count += (c.content.size() + kBlockText - 1) / kBlockText;
  const size_t directory_end = static_cast<size_t>(layout.last_entry) + 7 * (chains.size() + 1);
  if (first_block + block_count > 256 || directory_end > 502) {
    report_error(kWriters, kFailed, kDwDirectory);
    return -1;
  }
  // 7. Blocks, the text field lengths, the directory.
  std::vector<uint8_t> kept(doc.begin() + layout.last_entry, doc.begin() + layout.last_entry + 7);
  size_t entry = static_cast<size_t>(layout.last_entry);
  size_t block_number = first_block;
  for (const Chain &c : chains) {
    std::string content = c.content;
    const size_t word = c.first ? kFirstHeader - 5 - 2 : kFurtherHeader - 5 - 2;  // length word in content
    const size_t field = content.size() - word;
    content[word] = static_cast<char>(field >> 8 & 0xFF);
    content[word + 1] = static_cast<char>(field & 0xFF);
    if (c.first) {
      content[8 - 2] = static_cast<char>(0xF0 + page / 100 % 10);
      content[9 - 2] = static_cast<char>(0xF0 + page / 10 % 10);
      content[10 - 2] = static_cast<char>(0xF0 + page % 10);
      content[43 - 2] = static_cast<char>(bcd(page));
    } else {
      content[37 - 2] = static_cast<char>(bcd(page));
    }
    const uint8_t chain_first = static_cast<uint8_t>(block_number);
    for (size_t from = 0; from < content.size(); from += kBlockText) {
      uint8_t block[kBlock] = {};
      block[1] = static_cast<uint8_t>(block_number);
      const size_t n = content.size() - from < kBlockText ? content.size() - from : kBlockText;
      std::memcpy(block + 2, content.data() + from, n);
      if (!io.write_at(static_cast<long>(block_number * kBlock), block, kBlock)) {
        report_error_cb(kWriters, kFailed, kDwWriteBlock);
        return -1;
      }
      ++block_number;
    }
    uint8_t *e = doc.data() + entry;
    e[0] = 0;
    e[1] = chain_first;
    e[2] = static_cast<uint8_t>(content.size() >> 8 & 0xFF);
    e[3] = static_cast<uint8_t>(content.size() & 0xFF);
    if (c.first) {
      e[4] = 0;
      e[5] = bcd(page);
      e[6] = 0;
    } else {
      e[4] = e[5] = e[6] = 0xAA;
    }
    entry += 7;
  }
  std::memcpy(doc.data() + entry, kept.data(), 7);
  doc[80] = static_cast<uint8_t>(entry + 7 - 79);
  doc[85] = static_cast<uint8_t>((entry - 89) / 7);
  if (!io.write_at(0, doc.data(), kBlock)) {
    report_error_cb(kWriters, kFailed, kDwWriteDirectory);
    return -1;
  }
  return 0;
}
