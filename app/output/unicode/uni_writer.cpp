/*
 * uni_writer.cpp: the Unicode text writer (see uni_writer.h).
 *
 *   uni_writer_create, uni_writer_set_option, uni_writer_put_text, uni_writer_close
 *   put_codes     the code-stream path: analysis, byte-order mark, output pass
 *   put_bytes     the byte path: 8-bit text through the code page
 *
 * Notes
 *  1. The page is measured with the layout RTF writer's analysis (zone scan, line records, mean
 *     advance, pitch, tab marks and column alignment, paragraph ends); this file holds only the
 *     output pass, whose rules for spaces, tab stops, split words and line ends are its own.
 *  2. The stream is read only inside its count words: the zone scan refuses a stream whose last
 *     item's payload passes the end, and the output pass steps over payloads the same way.
 *  3. Words before the first zone start belong to no zone and are skipped.
 *  4. Double-byte input is read lead byte first: a byte of 0x80 or more followed by a byte that
 *     makes a character with it is that character (two bytes); anything else is taken alone.
 */
#include "app/output/unicode/uni_writer.h"

#include <cstring>

#include "app/output/output_code_tables.h"
#include "platform/fermata/rtf/rtf_records.h"

namespace {

constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kRejectCode = 31;
constexpr uint16_t kHyphen = '-';

bool tagged(uint16_t w, int tag) { return (w >> 8) == tag; }

bool is_space_word(uint16_t w) {
  return w == RTF_WORD_SPACE_LIKE || w == RTF_WORD_SPACE || w == RTF_WORD_BLANK ||
         tagged(w, RTF_TAG_SPACES);
}

// Writing one code: the code, low byte first, then a 0 code; a code 0 hands over no bytes.
void put_code(UniWriter *w, uint16_t code) {
  unsigned char *b = reinterpret_cast<unsigned char *>(w->char_buffer);
  b[0] = static_cast<unsigned char>(code & 0xFF);
  b[1] = static_cast<unsigned char>(code >> 8);
  b[2] = b[3] = 0;
  w->write(w->output, w->char_buffer, code != 0 ? 2 : 0);
}

void put_line_break(UniWriter *w) {
  put_code(w, '\r');
  put_code(w, '\n');
}

void byte_order_mark(UniWriter *w) {
  if (w->seek != nullptr) w->seek(w->output, 0, 2);
  const long position = w->tell != nullptr ? w->tell(w->output) : 0;
  if (position <= 0) put_code(w, kByteOrderMark);
}

RtfServices services_of(const UniWriter *w) {
  return RtfServices{w->alloc, w->free, w->read_one, w->read_coordinates, w->user_value};
}

// The output pass (its state lives for one page).
struct Pass {
  UniWriter *w;
  const RtfServices *s;
  const uint16_t *words;
  int32_t count;
  RtfZone *zones;
  RtfZone *zone = nullptr;
  int line = 0;
  bool hyphen_joined = false;
  bool last_was_space = false;
  uint16_t previous = 0;
  int32_t items = 0;

  bool no_tabs() const { return (w->flags & UNI_FLAG_NO_TABS) != 0; }
  bool keep_lines() const { return (w->flags & UNI_FLAG_KEEP_LINES) != 0; }

  RtfLine *current() const {
    if (zone == nullptr || zone->lines == nullptr || line > zone->line_count) return nullptr;
    return &zone->lines[line];
  }

  // The line end that follows position i holds only tags, and is not the stream's last word.
  bool only_tags_to_line_end(int32_t i) const {
    while (i < count) {
      const uint16_t v = words[i];
      if (v < RTF_WORD_CHAR_LIMIT || tagged(v, RTF_TAG_ZONE) || tagged(v, RTF_TAG_ZONE_MARK)) return false;
      if (v == RTF_WORD_LINE_END) return i < count - 1;
      i += (v >> 8) >= 0xA2 && (v >> 8) <= 0xAF ? 1 + (v & 0xFF) : 1;
    }
    return false;
  }

  void character(int32_t i, uint16_t c) {
    hyphen_joined = false;
    uint16_t codes[RTF_CODES_MAX];
    const int n = rtf_read_codes(s, c, codes);
    const RtfLine *l = current();
    const bool join = n > 0 && codes[n - 1] == kHyphen && only_tags_to_line_end(i + 1) &&
                      zone != nullptr && line < zone->line_count - 1;
    if (n == 0) {
      put_code(w, w->reject_byte);
    } else {
      for (int k = 0; k < n; ++k) {
        if (join && k == n - 1) break;
        const uint16_t code = codes[k] == kRejectCode ? w->reject_byte : static_cast<uint16_t>(writer_unicode_of(codes[k]));
        put_code(w, code);
      }
    }
    items += 1;
    if (join) {
      hyphen_joined = true;
      return;
    }
    last_was_space = false;
    if (l != nullptr) const_cast<RtfLine *>(l)->written += 1;
  }

  // The space rule; answers whether spaces were written.
  bool spaces(int n) {
    const RtfLine *l = current();
    bool mark = false;
    if (l != nullptr && l->tab_at != nullptr && l->written >= 0 && l->written < l->length) {
      mark = l->tab_at[l->written] != 0;
    }
    const bool stop = !is_space_word(previous) && l != nullptr && (l->flags & RTF_LINE_HAS_TABS) && mark;
    if (last_was_space) return false;
    if (hyphen_joined) {
      if (stop && !no_tabs()) put_code(w, '\t');
      return false;
    }
    if (stop && !no_tabs()) {
      put_code(w, '\t');
      return false;
    }
    if (!stop && is_space_word(previous) && mark) return false;
    for (int k = 0; k < n; ++k) put_code(w, ' ');
    return true;
  }

  void line_end() {
    RtfLine *l = current();
    if (l == nullptr) return;
    if (l->tab_count == 0 && zone->tab_separated && !no_tabs()) put_code(w, '\t');
    if (l->flags & RTF_LINE_PARAGRAPH_END) {
      put_line_break(w);
      items += 1;
    } else {
      if (!hyphen_joined && !last_was_space) {
        put_code(w, ' ');
        last_was_space = true;
      }
      if (keep_lines()) {
        if (hyphen_joined) put_code(w, kHyphen);
        put_line_break(w);
      }
    }
    line += 1;
    if (RtfLine *next = current()) next->written = 0;
  }

  void zone_start() {
    if (zone == nullptr) {
      zone = zones;
    } else {
      put_line_break(w);
      zone = zone->next;
    }
    items += 1;
    hyphen_joined = false;
    line = 0;
    if (RtfLine *l = current()) l->written = 0;
  }

  void run() {
    for (int32_t i = 0; i < count;) {
      const uint16_t v = words[i];
      const int span = rtf_word_span(words, count, i);
      if (span < 0) break;
      if (tagged(v, RTF_TAG_ZONE)) {
        zone_start();
      } else if (zone == nullptr) {
        // note 3
      } else if (v < RTF_WORD_CHAR_LIMIT) {
        character(i, v);
      } else if (v == RTF_WORD_REJECT) {
        put_code(w, w->reject_byte);
        items += 1;
      } else if (v == RTF_WORD_SPACE) {
        spaces(1);
        items += 1;
        last_was_space = true;
      } else if (v == RTF_WORD_SPACE_LIKE) {
        spaces(1);
        last_was_space = true;
      } else if (tagged(v, RTF_TAG_SPACES)) {
        const int n = v & 0xFF;
        if (n > 0 && spaces(n)) {
          items += n;
          last_was_space = true;
        }
      } else if (v == RTF_WORD_LINE_END) {
        line_end();
      }
      previous = v;
      i += span;
    }
  }
};

int put_codes(UniWriter *w, const uint16_t *words, int32_t count) {
  const RtfServices s = services_of(w);
  int status = 0;
  RtfZone *zones = rtf_scan_zones(&s, words, count, &status);
  if (status < 0) return -1;  // note 2; or no memory for the zone records
  if (zones == nullptr) return 0;
  if (rtf_analyse_lines(&s, words, count, zones, (w->flags & UNI_FLAG_NO_TABS) != 0) != 0) {
    rtf_free_zones(&s, zones);
    return -1;
  }
  byte_order_mark(w);
  Pass pass{w, &s, words, count, zones};
  pass.run();
  rtf_free_zones(&s, zones);
  return pass.items;
}

int put_bytes(UniWriter *w, const uint16_t *block) {
  const int16_t count = static_cast<int16_t>(block[0]);
  byte_order_mark(w);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(block + 2);
  const int32_t n = count > 0 ? 2 * static_cast<int32_t>(count) : 0;
  const int cp = w->code_page;
  const bool single = cp == 862 || cp == 864;
  const bool multi = cp == 932 || cp == 936 || cp == 949 || cp == 950;
  if (!single && !multi) return count;
  for (int32_t i = 0; i < n;) {
    const unsigned char b = bytes[i];
    if (single) {
      put_code(w, single_byte_to_unicode(cp, b));
      i += 1;
      continue;
    }
    // note 4
    uint16_t code = 0;
    if (b >= 0x80 && i + 1 < n) code = multibyte_to_unicode(cp, b, bytes[i + 1]);
    if (code != 0) {
      i += 2;
    } else {
      code = b < 0x80 ? b : multibyte_to_unicode(cp, 0, b);
      i += 1;
    }
    put_code(w, code);
  }
  return count;
}

}  // namespace

extern "C" UniWriter *uni_writer_create(WriterOpenFn open, WriterCloseFn close, WriterReadFn read,
                                        WriterWriteFn write, WriterSeekFn seek, WriterTellFn tell,
                                        WriterAllocFn alloc, WriterFreeFn free,
                                        WriterReadOneFn read_one,
                                        WriterReadCoordsFn read_coordinates, uint8_t reject_byte) {
  if (alloc == nullptr || free == nullptr || open == nullptr || write == nullptr) return nullptr;
  UniWriter *w = static_cast<UniWriter *>(alloc(sizeof(UniWriter)));
  if (w == nullptr) return nullptr;
  std::memset(w, 0, sizeof *w);
  w->open = open;
  w->close = close;
  w->read = read;
  w->write = write;
  w->seek = seek;
  w->tell = tell;
  w->alloc = alloc;
  w->free = free;
  w->read_one = read_one;
  w->read_coordinates = read_coordinates;
  w->reject_byte = reject_byte;
  w->output = open(0, 0);
  if (w->output == nullptr) {
    free(w);
    return nullptr;
  }
  return w;
}

extern "C" void uni_writer_set_option(UniWriter *w, int option, int value) {
  if (w == nullptr) return;
  auto set = [w, value](uint32_t bits) {
    if (value == 0) w->flags |= bits;
    else w->flags &= ~bits;
  };
  switch (option) {
    case 1: set(UNI_FLAG_KEEP_LINES); break;
    case 2: case 3: set(UNI_FLAG_NO_TABS); break;
    case 4: set(0x008); break;
    case 5: set(0x010); break;
    case 6: set(0x020); break;
    case 8: set(0x040); break;
    case 10: w->code_page = value; break;
    default: break;
  }
}

extern "C" int uni_writer_put_text(UniWriter *w, const uint16_t *block, int32_t mode) {
  if (w == nullptr || w->output == nullptr || block == nullptr) return -1;
  w->user_value = mode;
  if (mode == 0) return put_bytes(w, block);
  return put_codes(w, block + 2, block[0]);
}

extern "C" void uni_writer_close(UniWriter *w) {
  if (w == nullptr) return;
  if (w->close != nullptr) w->close(w->output);
  w->free(w);
}
