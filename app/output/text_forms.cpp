/*
 * text_forms.cpp: the page's byte forms and the writer bindings (see text_forms.h).
 *
 *   stream_words            the checked word range of a locked CodeStream
 *   code_stream_to_pseudo, code_stream_char_count, code_stream_to_unicode, write_codepage_text,
 *   write_multibyte_text, write_byte_text, bytes_from_codes, write_unicode_file,
 *   write_layout_rtf, write_cjk_rtf, write_hebrew_rtf
 *
 * Notes
 *  1. A PseudoTextBlock's length is a 16-bit word: a page whose text would pass 65,534 bytes is
 *     cut there (the end-of-text byte always closes it) instead of wrapping the length.
 *  2. The euro sign of 8-bit text is its place in the language's code page: 0x88 for the
 *     Cyrillic languages (code page 1251), 0x80 for all others.
 *  3. A code that a multi-byte code page lacks is written as "~".
 */
#include "app/output/text_forms.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_binarize.h"
#include "app/document/page_document.h"
#include "app/document/recognition/code_tables.h"
#include "app/document/settings/settings.h"
#include "app/foundation/error_report.h"
#include "app/foundation/languages.h"
#include "app/foundation/raster_buffer.h"
#include "app/output/output_code_tables.h"
#include "app/output/output_run.h"
#include "app/output/rtf/cjk_rtf_writer.h"
#include "app/output/unicode/uni_writer.h"
#include "platform/fermata/rtf/rtf_layout.h"

namespace {

constexpr int kReaderCodes = 32;   // room for 15 codes and the 0, twice over
// Adding the end byte brings the length to at most 65535, the largest value a 16-bit length word
// can hold.
constexpr size_t kPseudoMax = 65534;

// The high byte is the tag and the low byte its operand: 0x9503 matches tag 0x95 and carries 3.
bool is_tag(uint16_t w, int tag) { return (w >> 8) == tag; }

// The words after a payload tag 0xAnnn: its n payload words are skipped; -1 past the end.
int32_t span_of(const uint16_t *words, int32_t count, int32_t i) {
  // The result is how far to step, counting the tag itself: 0xA205 gives 1 + 5 = 6. Words outside
  // 0xA000-0xAFFF have no payload and give 1. Callers must test for -1 before using the word.
  const uint16_t w = words[i];
  if ((w >> 12) != 0xA) return 1;
  const int32_t span = 1 + (w & 0xFF);
  return i + span <= count ? span : -1;
}

// Gives the number of codes of one character, or -1 when the engine has none for this index. The
// buffer is cleared first, so the count below finds a 0 even if the reader writes no terminator.
int read_codes(int index, uint16_t codes[kReaderCodes]) {
  std::memset(codes, 0, sizeof(uint16_t) * kReaderCodes);
  if (engine_read_one(0, index, codes) < 0) return -1;
  // At most 15 codes are taken; a longer string is cut by the 0 written at codes[n].
  int n = 0;
  while (n < 15 && codes[n] != 0) ++n;
  codes[n] = 0;
  return n;
}

// The caller's mode decides whether the file is extended or replaced. With "ab" and n of 0 the
// file is still created, and that counts as success.
bool append_file(const char *path, const void *bytes, size_t n, const char *mode) {
  FILE *f = std::fopen(path, mode);
  if (f == nullptr) return false;
  const bool wrote = n == 0 || std::fwrite(bytes, 1, n, f) == n;
  // The file is closed even after a short write, and the close result counts, because buffered
  // bytes may reach the disk only here.
  const bool closed = std::fclose(f) == 0;
  return wrote && closed;
}

// The same bytes the byte text and the clipboard take from a stream of code-page bytes.
std::string byte_text_of(const uint16_t *words, int32_t count) {
  std::string out;
  out.reserve(static_cast<size_t>(count) + 16);
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t w = words[i];
    // One word gives one or two bytes: 10 becomes CR LF, 0x8140 becomes 81 40 with the high byte
    // first, and 0x0041 becomes 41. Buffers sized at two bytes a word rely on this.
    if (w == 10) {
      out += "\r\n";
    } else if (w >> 8) {
      out.push_back(static_cast<char>(w >> 8));
      out.push_back(static_cast<char>(w & 0xFF));
    } else {
      out.push_back(static_cast<char>(w));
    }
  }
  return out;
}

// Mode 0 makes the Unicode writer read the stream's words as text bytes, mode 1 as character
// indexes and tags. Arabic and Hebrew pages hold bytes already.
int uni_mode_for(int language) {
  return language == LANGUAGE_ARABIC || language == LANGUAGE_HEBREW ? 0 : 1;
}

}  // namespace

// Walks the words once into a growing byte vector, then copies it into a new movable block. The
// input block is only locked for the walk and stays the caller's.
extern "C" GlobalMem code_stream_to_pseudo(GlobalMem code_stream) {
  if (!global_is_block(code_stream) || global_size(code_stream) < 4) return nullptr;
  const auto *block = static_cast<const uint16_t *>(global_lock(code_stream));
  int32_t count = block[0];
  // The count in the block is not relied on: it is limited to the words that really fit behind the
  // two header words. A block of 20 bytes has room for 8, whatever its first word says.
  const int32_t room = static_cast<int32_t>((global_size(code_stream) - 4) / 2);
  if (count > room) count = room;
  const uint16_t *words = block + 2;
  const int32_t code = current_settings()->output_format_code;
  // Formats 16 to 19 keep the zone borders as escape sequences, and 18 adds a readable label to
  // each. In the other formats a zone border is just a line end.
  const bool keep_zones = code >= 16 && code <= 19;
  const bool labels = code == 18;
  std::vector<unsigned char> text;
  text.reserve(static_cast<size_t>(count) + 100);
  uint16_t codes[kReaderCodes];
  // The size is tested only between words, so the last word can overshoot the limit, by up to 255
  // bytes for a run of spaces. The resize after the loop cuts that off.
  for (int32_t i = 0; i < count && text.size() < kPseudoMax;) {
    const uint16_t w = words[i];
    const int32_t span = span_of(words, count, i);
    // A payload that runs past the end stops the walk, but the text gathered so far is still
    // returned.
    if (span < 0) break;
    // Words below 0x8000 are character indexes for the engine's reader. A character with several
    // codes gives one byte for each; a failed read returns -1, so the loop adds nothing.
    if (w < 0x8000) {
      const int n = read_codes(w, codes);
      for (int k = 0; k < n; ++k) text.push_back(code_to_pseudo(codes[k]));
    } else if (is_tag(w, 0x95)) {
      // The low byte is the number of spaces: 0x9503 adds three, 0x9500 none.
      text.insert(text.end(), w & 0xFF, PSEUDO_SPACE);
    } else if (w == 0x81FE) {
      text.push_back(PSEUDO_SPACE);
    } else if (w == 0x8100) {
      text.push_back(PSEUDO_LINE_END);
    } else if (is_tag(w, 0x96)) {
      if (!keep_zones) {
        text.push_back(PSEUDO_LINE_END);
      } else {
        // The zone's low byte is stored raw after the escape and '&', counting from 0, while the
        // label counts from 1: 0x9602 stores 2 and is labelled "///BLOCK[3]".
        text.insert(text.end(), {PSEUDO_ESCAPE, '&', static_cast<unsigned char>(w & 0xFF)});
        if (labels) {
          char label[24];
          std::snprintf(label, sizeof label, "///BLOCK[%i]", (w & 0xFF) + 1);
          for (const char *p = label; *p; ++p) text.push_back(code_to_pseudo(static_cast<unsigned char>(*p)));
        }
      }
    }
    // Words that no branch knows add no text, but they are stepped over together with their
    // payload.
    i += span;
  }
  global_unlock(code_stream);
  if (text.size() > kPseudoMax) text.resize(kPseudoMax);  // note 1
  text.push_back(PSEUDO_END);
  // The text can be longer than the word count, through space runs, labels and characters with
  // several codes, so the larger of both sizes is used. The extra 16 bytes also cover the length
  // word. A short page of 50 words gets 20016 bytes.
  const size_t capacity = std::max<size_t>(static_cast<size_t>(count) + 100, 20000);
  GlobalMem h = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, std::max(capacity, text.size()) + 16);
  if (h == nullptr) return nullptr;
  auto *out = static_cast<unsigned char *>(global_lock(h));
  // The length includes the end byte but not these two bytes; the text starts right behind them.
  const uint16_t length = static_cast<uint16_t>(text.size());
  std::memcpy(out, &length, 2);
  std::memcpy(out + 2, text.data(), text.size());
  global_unlock(h);
  return h;
}

// Uses the same walk as code_stream_to_pseudo, but a zone border counts as one whatever the output
// format, and no 65,534 limit applies. A character of two codes, 0x9503 and 0x8100 give 2 + 3 + 1
// = 6.
extern "C" int code_stream_char_count(GlobalMem code_stream) {
  if (!global_is_block(code_stream) || global_size(code_stream) < 4) return 0;
  const auto *block = static_cast<const uint16_t *>(global_lock(code_stream));
  int32_t count = block[0];
  const int32_t room = static_cast<int32_t>((global_size(code_stream) - 4) / 2);
  if (count > room) count = room;
  const uint16_t *words = block + 2;
  int total = 0;
  uint16_t codes[kReaderCodes];
  for (int32_t i = 0; i < count;) {
    const uint16_t w = words[i];
    const int32_t span = span_of(words, count, i);
    if (span < 0) break;
    if (w < 0x8000) {
      const int n = read_codes(w, codes);
      // A failed read gives -1, which must not lower the total.
      total += n > 0 ? n : 0;
    } else if (is_tag(w, 0x95)) {
      total += w & 0xFF;
    } else if (w == 0x81FE || w == 0x8100 || is_tag(w, 0x96)) {
      total += 1;
    }
    i += span;
  }
  global_unlock(code_stream);
  return total;
}

// Runs the Unicode writer over memory callbacks, then turns its bytes into 16-bit units. Since the
// terminating 0 is counted, even an empty text returns 1, which leaves 0 for failure alone.
extern "C" int code_stream_to_unicode(const uint16_t *stream, uint8_t reject, int merge_lines,
                                      int language, uint16_t **text) {
  if (text == nullptr) return 0;
  *text = nullptr;
  if (stream == nullptr) return 0;
  UniWriter *w = uni_writer_create(memory_open, memory_close, memory_read, memory_write, memory_seek,
                                   memory_tell, output_alloc, output_free, engine_read_one,
                                   engine_read_coordinates, reject);
  if (w == nullptr) return 0;
  uni_writer_set_option(w, 1, merge_lines);
  uni_writer_set_option(w, 10, output_code_page());
  const int r = uni_writer_put_text(w, stream, uni_mode_for(language));
  // The writer is closed before the bytes are taken, and also when the conversion failed; a
  // negative result then discards whatever was written.
  uni_writer_close(w);
  size_t length = 0;
  void *bytes = memory_take(&length);
  if (r < 0 || bytes == nullptr) {
    output_free(bytes);
    return 0;
  }
  const size_t units = length / 2;
  auto *out = static_cast<uint16_t *>(output_alloc((units + 1) * sizeof(uint16_t)));
  if (out == nullptr) {
    output_free(bytes);
    return 0;
  }
  const auto *b = static_cast<const unsigned char *>(bytes);
  // The writer's bytes are low byte first and are joined by hand, so the result does not depend on
  // the machine's byte order: 41 04 becomes 0x0441.
  for (size_t k = 0; k < units; ++k) out[k] = static_cast<uint16_t>(b[2 * k] | (b[2 * k + 1] << 8));
  out[units] = 0;
  output_free(bytes);
  *text = out;
  return static_cast<int>(units + 1);
}

extern "C" int write_codepage_text(const uint16_t *stream, uint8_t reject, const char *path) {
  if (path == nullptr) return 0;
  const SettingsRecord *s = current_settings();
  uint16_t *text = nullptr;
  const int units = code_stream_to_unicode(stream, reject, s->paragraph_mode, s->language, &text);
  if (units <= 0) return 0;
  // The result goes into the conversion below, so the table is loaded first, for the same language
  // the text was made with.
  const int cyrillic = load_code_table(s->language);
  std::vector<char> bytes(static_cast<size_t>(units) + 1);
  const int n = unicode_to_ansi(text, bytes.data(), bytes.size(), cyrillic, cyrillic);  // note 2
  output_free(text);
  // A failed write shows only in the sticky error; the units returned still include the
  // terminating 0.
  if (!append_file(path, bytes.data(), static_cast<size_t>(n > 0 ? n : 0), "ab")) output_note_write_error();
  return units;
}

extern "C" int write_multibyte_text(const uint16_t *stream, uint8_t reject, const char *path) {
  if (path == nullptr) return 0;
  const SettingsRecord *s = current_settings();
  uint16_t *text = nullptr;
  const int units = code_stream_to_unicode(stream, reject, s->paragraph_mode, s->language, &text);
  if (units <= 0) return 0;
  const int cp = output_code_page();
  // A trial with 'A' finds out whether the code page can be converted to at all. Without it a
  // missing conversion would turn the whole page into "~".
  if (unicode_to_multibyte(cp, 'A') < 0) {
    output_free(text);
    report_error(ERROR_MODULE_ENGINE, ERROR_SEVERITY_ERROR, ERROR_TEXT_CONVERSION);
    return -1;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(units) * 2 + 2);
  int converted = 0;
  // The last unit is the terminating 0 and is left out. The result counts characters, not bytes,
  // and leaves out the closing CR LF.
  for (int k = 0; k + 1 < units; ++k) {
    int32_t v = unicode_to_multibyte(cp, text[k]);
    if (v <= 0) v = '~';  // note 3
    // Double-byte codes go out high byte first: 0x82A0 becomes 82 A0.
    if (v > 0xFF) bytes.push_back(static_cast<char>(v >> 8));
    bytes.push_back(static_cast<char>(v & 0xFF));
    ++converted;
  }
  output_free(text);
  bytes += "\r\n";
  if (!append_file(path, bytes.data(), bytes.size(), "ab")) output_note_write_error();
  return converted;
}

extern "C" int write_byte_text(const uint16_t *stream, uint8_t, const char *path) {
  if (stream == nullptr || path == nullptr) return 0;
  // This mode opens an existing file without emptying it and never creates one, so the seek to the
  // end is what makes the write an append.
  FILE *f = std::fopen(path, "r+b");
  if (f == nullptr) {
    output_note_write_error();
    return 0;
  }
  const std::string bytes = byte_text_of(stream + 2, stream[0]);
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  ok = ok && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  // The close stands first in the expression so that it runs even when an earlier step failed.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) output_note_write_error();
  return stream[0];
}

extern "C" char *bytes_from_codes(const uint16_t *stream) {
  if (stream == nullptr) return nullptr;
  const std::string bytes = byte_text_of(stream + 2, stream[0]);
  // Two bytes a word is the most byte_text_of can produce, and the rest holds the terminator: the
  // words 0x41, 10 and 0x8140 need 5 bytes plus the 0, out of 8.
  char *out = static_cast<char *>(output_alloc(2 * static_cast<size_t>(stream[0]) + 2));
  if (out == nullptr) return nullptr;
  std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = '\0';
  return out;
}

// Sets up the writer as code_stream_to_unicode does, but with the file callbacks, so the text goes
// straight to the output file.
extern "C" int write_unicode_file(const uint16_t *stream, int, uint8_t reject, int merge_lines,
                                  int language) {
  UniWriter *w = uni_writer_create(output_open_binary, output_close, output_read, output_write_binary,
                                   output_seek, output_tell, output_alloc, output_free,
                                   engine_read_one, engine_read_coordinates, reject);
  if (w == nullptr) {
    std::fprintf(stderr, "error uni open\n");
    return -1;
  }
  uni_writer_set_option(w, 1, merge_lines);
  uni_writer_set_option(w, 10, output_code_page());
  const int r = uni_writer_put_text(w, stream, uni_mode_for(language));
  uni_writer_close(w);
  return r;
}

extern "C" int write_layout_rtf(const uint16_t *stream, int, uint8_t reject, int, int merge_lines,
                                int32_t code, int include_graphics) {
  RasterBuffer *raster = document_state().working_raster;
  const unsigned char *rows = nullptr;
  int stride = 0, height = 0;
  // Declared outside the block below because rows may point into it; it has to live until
  // rtf_close.
  std::vector<unsigned char> picture_rows;  // photographs as a halftone (page_picture_rows)
  if (raster != nullptr && raster_is_valid(raster)) {
    raster_lock(raster);
    rows = page_picture_rows(raster, &picture_rows);
    stride = raster_stride(raster);
    height = raster_height(raster);
  }
  LayoutRtfWriter *w = rtf_open(output_open_text, output_close, output_read, output_write_text,
                                output_seek, output_tell, output_alloc, output_free, engine_read_one,
                                engine_read_coordinates, output_code_table(), reject,
                                raster != nullptr ? page_resolution(raster) : 0, rows, stride, height);
  if (w == nullptr) {
    if (rows != nullptr) raster_unlock(raster);
    std::fprintf(stderr, "error rtf open\n");
    return -1;
  }
  // The destination bits are removed so that the format number alone picks the options. 38 gives
  // no frames, formatting on and option 10 set; 26 gives neither frames nor formatting and leaves
  // option 10 at 0.
  const int low = code & ~OUTPUT_DEST_MASK;
  int frames = 1, formatting = 1;
  if (low == 26 || low == 39) frames = formatting = 0;
  else if (low == 25 || low == 38) frames = 0;
  rtf_set_option(w, 1, merge_lines);
  rtf_set_option(w, 8, frames);
  rtf_set_option(w, 9, formatting);
  rtf_set_option(w, 10, low >= 37 && low <= 39 ? 1 : 0);
  // The low 16 bits of a locale id are its language id; the sort order above them is dropped.
  rtf_set_option(w, 11, current_lcid() & 0xFFFF);
  rtf_set_option(w, 12, include_graphics);
  const int r = rtf_write_page(w, stream, 1);
  rtf_close(w);
  if (rows != nullptr) raster_unlock(raster);
  return r;
}

namespace {

// The conversion table of a double-byte code page: the code-page value of every Unicode code,
// read in reverse from the code page's table; a character with several codes gets the highest,
// the euro is 0x80 in 936, user-defined areas and characters without a code give 0.
const uint16_t *cjk_conversion_table(int code_page) {
  // Each table is built on first use and kept for the life of the process, so returned pointers
  // stay valid.
  static std::unique_ptr<uint16_t[]> tables[4];
  const int slot = code_page == 932 ? 0 : code_page == 936 ? 1 : code_page == 949 ? 2 : code_page == 950 ? 3 : -1;
  if (slot < 0) return nullptr;
  if (tables[slot] != nullptr) return tables[slot].get();
  // The entries start at 0, which is the answer for characters without a code. A failed allocation
  // gives null and is not remembered, so a later call tries again.
  std::unique_ptr<uint16_t[]> t(new (std::nothrow) uint16_t[65536]());
  if (t == nullptr) return nullptr;
  auto take = [&](uint16_t u, uint16_t value) {
    if (u != 0 && !(u >= 0xE000 && u <= 0xF8FF)) t[u] = value;  // ascending: the highest code wins
  };
  for (int b = 0; b < 256; ++b) take(multibyte_to_unicode(code_page, 0, static_cast<unsigned char>(b)), static_cast<uint16_t>(b));
  // The ranges span the lead and trail bytes of all four code pages; pairs that give no character
  // are dropped by take. In 932 the pair 82 A0 puts 0x82A0 at U+3042.
  for (int lead = 0x81; lead < 0xFF; ++lead) {
    for (int trail = 0x21; trail < 0xFF; ++trail) {
      take(multibyte_to_unicode(code_page, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)),
           static_cast<uint16_t>(lead << 8 | trail));
    }
  }
  // Set after the loops, so it replaces any double-byte code found for the euro.
  if (code_page == 936) t[0x20AC] = 0x80;
  tables[slot] = std::move(t);
  return tables[slot].get();
}

}  // namespace

extern "C" int write_cjk_rtf(const uint16_t *stream, uint8_t reject) {
  // The function is handed over rather than a table, so the table follows from the code page it is
  // called with.
  cjk_rtf_use_tables(cjk_conversion_table);
  CjkRtfWriter *w = rtf_writer_create(output_open_text, output_close, output_read, output_write_text, output_seek,
                                      output_tell, output_alloc, output_free, engine_read_one, reject);
  if (w == nullptr) {
    std::fprintf(stderr, "error cjk rtf open\n");
    return -1;
  }
  rtf_writer_set_option(w, 10, output_code_page());
  rtf_writer_set_option(w, 11, 1);
  const int r = rtf_writer_put_text(w, stream, 1);
  rtf_writer_close(w);
  return r;
}

extern "C" int write_hebrew_rtf(const uint16_t *stream) {
  // The stream already holds text bytes, so this writer takes no engine reader and no reject byte.
  // It has to be fed with rtf_writer_put_bytes.
  CjkRtfWriter *w = rtf_writer_create_bytes(output_open_text, output_close, output_read, output_write_text,
                                            output_seek, output_tell, output_alloc, output_free);
  if (w == nullptr) {
    std::fprintf(stderr, "error dbcs open\n");
    return -1;
  }
  rtf_writer_set_option(w, 10, output_code_page());
  rtf_writer_set_option(w, 11, 1);
  const int r = rtf_writer_put_bytes(w, stream);
  rtf_writer_close(w);
  return r;
}
