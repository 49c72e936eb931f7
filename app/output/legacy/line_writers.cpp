/*
 * line_writers.cpp: the WordPerfect 4.2, WordStar and WordStar 2000 writers (see
 * legacy_writers.h).
 *
 *   write_line_wp42          a page of margin codes and text, appended in one write
 *   write_line_wordstar      128-byte records; the page overwrites the previous page's 0x1A fill
 *   wordstar_pad_end         the last record filled with 0x1A
 *   Ruler, write_line_ws2000 the WordStar 2000 ruler and page
 *
 * Notes
 *  1. Each page is built whole in memory and written once; a page larger than the work block's
 *     capacity is refused as the WordPerfect writer's full buffer is (nothing written).
 *  2. The WordStar 2000 ruler never holds more than its 31 tab stops, whatever the right margin.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "app/foundation/error_report.h"
#include "app/output/legacy/legacy_internal.h"
#include "app/output/legacy/legacy_writers.h"
#include "app/output/legacy/writer_errors.h"

using namespace legacy;

namespace {

// Only looks ahead: on true the caller still has to take the escape with next(), or the main loop
// will handle it a second time. The item may be overwritten on false as well.
bool next_is_escape(const FormattedText &text, uint8_t code, Item &item) {
  return text.peek(item) && item.kind == Item::Escape && item.byte == code;
}

// The work block serves here only as a size limit, read from its length word, with a floor of
// 20000: a missing block or one of 4096 gives 20000, one of 30000 gives 30000.
size_t work_capacity(const uint8_t *work) {
  const size_t c = work != nullptr ? block_length(work) : 0;
  return c < 20000 ? 20000 : c;
}

}  // namespace

// Turns one page into margin codes and text, collected in out. The margins and justification in
// force are tracked, so that codes are written on a change and the page can end in the state the
// next one starts from.
extern "C" int write_line_wp42(uint8_t *formatted, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                               int, GlobalMem) {
  if (formatted == nullptr || file == nullptr || table == nullptr) return -1;
  int left = 10, right = 74, saved_left = 10, saved_right = 74;
  const int spacing = 6;
  bool justify = true, inside = false, changed = false;
  size_t last_line_end = std::string::npos;
  std::string out = "\x9F";
  // Writes the old pair and the new pair between two 0xC0 bytes, then makes the new pair current.
  // An indent of 5 at the top of the page gives C0 0A 4A 0F 4A C0: margins 10 and 74 become 15 and
  // 74.
  auto margins = [&](int old_left, int old_right, int new_left, int new_right) {
    const char code[6] = {'\xC0', static_cast<char>(old_left), static_cast<char>(old_right),
                          static_cast<char>(new_left), static_cast<char>(new_right), '\xC0'};
    out.append(code, 6);
    saved_left = old_left;
    saved_right = old_right;
    left = new_left;
    right = new_right;
    changed = true;
  };
  // Right margins are shifted by 9, so column 65 gives 74 and column 60 gives 69. The values 0 and
  // 255 select the default of 74.
  auto right_of = [](int r) { return r == 0 || r == 255 ? 74 : (r + 9) & 0xFF; };
  FormattedText text(formatted);
  Item it{}, following{};
  while (text.next(it)) {
    switch (it.kind) {
      case Item::Char: {
        const uint8_t e = table[it.byte];
        // Bytes from 0x7F to 0xFE are enclosed in 0xE1 on both sides, so 0x82 is stored as E1 82
        // E1. Lower bytes and 0xFF go out as they are.
        if (e < 0x7F || e == 0xFF) {
          out += static_cast<char>(e);
        } else {
          out += '\xE1';
          out += static_cast<char>(e);
          out += '\xE1';
        }
        break;
      }
      case Item::Space: out += static_cast<char>(table[kSpace]); break;
      case Item::Reject: out += static_cast<char>(reject); break;
      case Item::HyphenEnd: out += '\xAD'; break;
      case Item::LineEnd:
        // Remembered because the closing escape may have to change this line end. Both forms are
        // one byte long, so it can be overwritten in place without moving other offsets.
        last_line_end = out.size();
        out += inside ? '\x0D' : '\x0A';
        break;
      case Item::Escape:
        if (it.byte == kEscIndent) {
          const int v = it.value == 255 ? 0 : it.value;
          int new_right = right;
          // A right margin escape directly behind the indent is taken along, so both changes go
          // into one margin code.
          if (next_is_escape(text, kEscRight, following)) {
            text.next(following);
            new_right = right_of(following.value);
          }
          margins(left, right, (v + 10) & 0xFF, new_right);
        } else if (it.byte == kEscRight) {
          margins(left, right, left, right_of(it.value));
        } else if (it.byte == kEscWidth && it.value > 65) {
          const int old_left = saved_left, old_right = saved_right;
          saved_left = left;
          saved_right = right;
          margins(old_left, old_right, left, (it.value + 9) & 0xFF);
        } else if (it.byte == kEscJustified || it.byte == kEscRagged) {
          // Justification is switched only when a paragraph opens, and only if it differs from the
          // current state. At the closing escape the last line end becomes 0x0A, the form used
          // outside paragraphs.
          if (!inside) {
            if (it.byte == kEscJustified && !justify) out += '\x81';
            if (it.byte == kEscRagged && justify) out += '\x82';
            justify = it.byte == kEscJustified;
          } else if (last_line_end != std::string::npos) {
            out[last_line_end] = '\x0A';
          }
          inside = !inside;
        }
        break;
      default: break;
    }
  }
  // The next page assumes margins 10 and 74 and justification on, since its state starts afresh.
  // Changes made on this page must therefore be undone before the form feed.
  if (changed) {
    const char code[6] = {'\xC0', static_cast<char>(left), static_cast<char>(right), 10, 74, '\xC0'};
    out.append(code, 6);
  }
  if (spacing != 6) out += "\xD5\x06\x06\xD5";
  if (!justify) out += '\x81';
  out += '\x0C';
  if (out.size() > work_capacity(work)) {  // note 1
    report_error(kWriters, kFailed, kWp42WorkFull);
    return -1;
  }
  FileIo io{file};
  // The size call also moves to the end of the file, which makes the write an append.
  if (io.size() < 0 || !io.write(out.data(), out.size())) {
    report_error_cb(kWriters, kFailed, kWp42Write);
    return -1;
  }
  return 0;
}

namespace {

constexpr long kRecord = 128;

// Marks the finished line of a WordStar paragraph: the byte before every space and before the
// line feed gets bit 7 (an escaped character's leading 0x1B instead of its 0x1C).
void wordstar_mark_line(std::string &out, size_t line_start, int indent) {
  const size_t end = out.size();  // out ends in 0x0D 0x0A
  for (size_t i = line_start + 1; i < end; ++i) {
    const uint8_t b = static_cast<uint8_t>(out[i]);
    if (b != 0x20 && b != 0x0A) continue;
    size_t mark = i - 1;
    const uint8_t m = static_cast<uint8_t>(out[mark]);
    if (m == 0x0A) continue;
    // An escaped character takes three bytes, 0x1B, the character, 0x1C. The mark goes two bytes
    // back to the 0x1B, which becomes 0x9B, provided that byte still belongs to this line.
    if (m == 0x1C && mark >= line_start + 2 && static_cast<uint8_t>(out[mark - 2]) == 0x1B) mark -= 2;
    out[mark] = static_cast<char>(static_cast<uint8_t>(out[mark]) | 0x80);
  }
  // The loop marks a space only when another space follows, so the last indent space, which stands
  // before text, is handled here and becomes 0xA0.
  if (indent > 0 && line_start + static_cast<size_t>(indent) <= end) {
    const size_t last = line_start + static_cast<size_t>(indent) - 1;
    if (out[last] == ' ') out[last] = static_cast<char>(0xA0);
  }
}

}  // namespace

extern "C" int write_line_wordstar(uint8_t *formatted, uint8_t *, void *file, uint8_t reject, const uint8_t *table,
                                   int, GlobalMem) {
  if (formatted == nullptr || file == nullptr || table == nullptr) return -1;
  FileIo io{file};
  // 1. Continue at the previous page's fill.
  const long size = io.size();
  // The file must consist of whole records on entry. A page can leave a partial one, so
  // wordstar_pad_end has to run before the next page is added.
  if (size < 0 || size % kRecord != 0) {
    report_error(kHeaders, kFailed, kWordStarRecords);
    return -1;
  }
  long position = size;
  if (size > 0) {
    uint8_t record[kRecord];
    if (!io.read(size - kRecord, record, kRecord)) {
      report_error_cb(kHeaders, kFailed, kWordStarReadLast);
      return -1;
    }
    const void *fill = std::memchr(record, 0x1A, kRecord);
    // The page starts at the first 0x1A of the last record. With 256 bytes and the fill starting
    // at byte 40 of that record, the position is 256 - 128 + 40 = 168. Without any fill it stays
    // at the end.
    if (fill != nullptr) position = size - kRecord + (static_cast<const uint8_t *>(fill) - record);
  }
  std::string out;
  size_t line_start = 0, last_line_start = std::string::npos;
  int indent = 0;
  bool inside = false;
  FormattedText text(formatted);
  Item it{}, following{};
  while (text.next(it)) {
    switch (it.kind) {
      case Item::Char: {
        const uint8_t e = table[it.byte];
        // Characters from 0x81 to 0xF8 need the three-byte form, which also keeps them apart from
        // the bytes that get bit 7 as a mark.
        if (e >= 0x81 && e <= 0xF8) {
          out += '\x1B';
          out += static_cast<char>(e);
          out += '\x1C';
        } else {
          out += static_cast<char>(e);
        }
        break;
      }
      case Item::Space: out += static_cast<char>(table[kSpace]); break;
      case Item::Reject: out += static_cast<char>(reject); break;
      case Item::LineEnd:
      case Item::HyphenEnd: {
        if (it.kind == Item::HyphenEnd) out += '\x1F';
        // A line ends in a space or in the 0x1F of a hyphen before its CR LF, so an empty line
        // still holds one space. The empty test must come first, as back() needs a byte to look
        // at.
        if (out.empty() || (out.back() != ' ' && out.back() != '\x1F')) out += ' ';
        out += "\x0D\x0A";
        if (inside) wordstar_mark_line(out, line_start, indent);
        last_line_start = line_start;
        line_start = out.size();
        // The indent for the next line is written ahead, except when that line is blank.
        if (!(text.peek(following) && following.kind == Item::LineEnd)) out.append(static_cast<size_t>(indent), ' ');
        break;
      }
      case Item::Escape:
        if (it.byte == kEscIndent) {
          // Removes the indent written ahead by the last line end, so the new indent replaces it
          // instead of adding to it.
          out.resize(line_start);
          indent = it.value;
          out.append(static_cast<size_t>(indent), ' ');
        } else if (it.byte == kEscJustified || it.byte == kEscRagged) {
          // The paragraph's last line end was marked like the others. Clearing bit 7 of its CR,
          // from 0x8D to 0x0D, sets it apart as the end of the paragraph.
          if (inside && last_line_start != std::string::npos && line_start >= 2 &&
              static_cast<uint8_t>(out[line_start - 2]) == 0x8D) {
            out[line_start - 2] = '\x0D';
          }
          inside = !inside;
        }
        break;
      default: break;
    }
  }
  // 6. The page break command line at the start of the current line.
  out.resize(line_start);
  out.append("\x0D\x0A\x2E\x50\x41\x0D\x8A", 7);
  // The seek is needed even when the position is the file's end: reading the last record moved the
  // stream, and C requires repositioning between a read and a write.
  if (!io.write_at(position, out.data(), out.size())) {
    report_error_cb(kHeaders, kFailed, kWordStarWrite);
    return -1;
  }
  return 0;
}

// Fills up to the next multiple of 128: 300 bytes get 84 more and become 384. A size that is
// already a multiple gets a full extra record, and an empty file stays empty.
extern "C" int wordstar_pad_end(void *file) {
  FileIo io{file};
  const long size = io.size();
  if (size < 0) {
    report_error_cb(kWriters, kFailed, kWordStarPad);
    return -1;
  }
  if (size == 0) return 0;
  const std::string fill(static_cast<size_t>(kRecord - size % kRecord), '\x1A');
  if (!io.write(fill.data(), fill.size())) {
    report_error_cb(kWriters, kFailed, kWordStarPad);
    return -1;
  }
  return 0;
}

namespace {

// The WordStar 2000 ruler: 0x7F 0x5B, left, right, 31 tab stops (1, column), 0xFF fill, 0x5B 0x7F.
struct Ruler {
  uint8_t bytes[68];
  Ruler() { set(1, 65); }
  int left() const { return bytes[2]; }
  int right() const { return bytes[3]; }
  // Rebuilds the whole ruler, so no stop of the previous one survives. Margins 1 and 65 give 12
  // stops, columns 6 to 61, in bytes 4 to 27, with 0xFF behind them. With 1 and 200 the list is
  // full after 31 stops, at column 156.
  void set(int left, int right) {
    std::memset(bytes, 0xFF, sizeof bytes);
    bytes[0] = 0x7F;
    bytes[1] = 0x5B;
    bytes[2] = static_cast<uint8_t>(left);
    bytes[3] = static_cast<uint8_t>(right);
    int at = 4;
    for (int column = left + 5; column < right && at + 1 < 66; column += 5) {  // note 2
      bytes[at++] = 1;
      bytes[at++] = static_cast<uint8_t>(column);
    }
    bytes[66] = 0x5B;
    bytes[67] = 0x7F;
  }
};

// Writes the old ruler followed by the new one, 132 bytes in all, or nothing if the margins stay
// the same. The old bytes must be copied before set() overwrites them. Limiting the margins to 255
// first keeps the comparison in step with the single bytes stored.
void ruler_change(std::string &out, Ruler &ruler, int left, int right) {
  left = left > 255 ? 255 : left;
  right = right > 255 ? 255 : right;
  if (left == ruler.left() && right == ruler.right()) return;
  out += "\x7F\x5B";
  out.append(reinterpret_cast<const char *>(ruler.bytes + 2), 64);
  ruler.set(left, right);
  out.append(reinterpret_cast<const char *>(ruler.bytes + 2), 66);
}

}  // namespace

extern "C" int write_line_ws2000(uint8_t *formatted, uint8_t *, void *file, uint8_t reject, const uint8_t *table,
                                 int, GlobalMem) {
  if (formatted == nullptr || file == nullptr || table == nullptr) return -1;
  static const char kJustifyOff[] = "\x7F\x62\x31\x30\x62\x7F";
  static const char kJustifyOn[] = "\x7F\x62\x30\x31\x62\x7F";
  Ruler ruler;
  bool justify = false, inside = false;
  size_t last_return = std::string::npos;
  // The page opens with justification off, matching the false that justify starts with. Whatever
  // the page before ended with, the tracked state is then right.
  std::string out(kJustifyOff, 6);
  FormattedText text(formatted);
  Item it{}, following{};
  auto ends_with = [&](const char *s, size_t n) { return out.size() >= n && out.compare(out.size() - n, n, s, n) == 0; };
  while (text.next(it)) {
    switch (it.kind) {
      case Item::Char: out += static_cast<char>(table[it.byte]); break;
      case Item::Space: out += static_cast<char>(table[kSpace]); break;
      case Item::Reject: out += static_cast<char>(reject); break;
      case Item::LineEnd:
      case Item::HyphenEnd:
        if (it.kind == Item::HyphenEnd) out += "\x7F\x1F\x7F";
        if (inside) {
          // The added space keeps the last word of this line apart from the first word of the
          // next; a hyphen end must not get one.
          if (!ends_with(" ", 1) && !ends_with("\x7F\x1F\x7F", 3)) out += ' ';
          last_return = out.size();
          out += "\x7F\x03\x7F";
        } else {
          out += '\x0A';
        }
        break;
      case Item::Escape:
        if (it.byte == kEscIndent) {
          // Margins in the ruler count from 1, so an indent of 5 becomes column 6. A right margin
          // escape that follows at once is merged, giving one ruler change instead of two.
          int right = ruler.right();
          if (next_is_escape(text, kEscRight, following)) {
            text.next(following);
            right = following.value + 1;
          }
          ruler_change(out, ruler, it.value + 1, right);
        } else if (it.byte == kEscRight || (it.byte == kEscWidth && it.value > 65)) {
          int left = ruler.left();
          if (next_is_escape(text, kEscIndent, following)) {
            text.next(following);
            left = following.value + 1;
          }
          ruler_change(out, ruler, left, it.value);
        } else if (it.byte == kEscJustified || it.byte == kEscRagged) {
          if (!inside) {
            if (it.byte == kEscJustified && !justify) out.append(kJustifyOn, 6);
            if (it.byte == kEscRagged && justify) out.append(kJustifyOff, 6);
            // The paragraph's last three-byte return shrinks to a single 0x0A. This shortens out
            // by two, so the stored offset is dropped to keep a later closing escape from using
            // it.
            justify = it.byte == kEscJustified;
          } else if (last_return != std::string::npos && out.compare(last_return, 3, "\x7F\x03\x7F") == 0) {
            out.replace(last_return, 3, "\x0A");
            last_return = std::string::npos;
          }
          inside = !inside;
        }
        break;
      default: break;
    }
  }
  // The next page starts with a new Ruler at 1 and 65, so this page has to end there too. Nothing
  // is written if the margins never moved away.
  ruler_change(out, ruler, 1, 65);
  out += '\x0A';
  out += "\x7F\x47";
  out.append(15, ' ');
  out += "\x47\x7F";
  FileIo io{file};
  if (io.size() < 0 || !io.write(out.data(), out.size())) {
    report_error_cb(kWriters, kFailed, kWs2000Write);
    return -1;
  }
  return 0;
}
