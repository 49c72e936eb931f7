/*
 * opaocr32.cpp: the Arabic add-on libopaocr32.so (see addon_api.h).
 *
 *   Page                   the state of one page: the init record, the window being sent
 *   model_available        whether Tesseract can load the "ara" model
 *   AOCRInit, AOCRSetup, AOCRAddStrip, AOCRSetBlocks, AOCRRecognize, AOCRClose
 *   AOCRGatesToTxt, AOCRGatesToRtf, AOCRGatesToHtm, gate_answer
 *
 * Notes
 *  1. The strips rebuild the window image: strip s holds, in its row k, the image row counted
 *     from the bottom (32 s + k); rows the program did not fill are white. The image keeps the
 *     add-on's form (1 = white), which is also Tesseract's.
 *  2. The text is Windows-1256, one line a CR LF; characters outside the code page become the
 *     reject character of the init record.
 *  3. Tesseract's progress goes to the program's callback as a percentage; a callback answering
 *     1 stops the window, which then fails.
 */
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "platform/addons/addon_api.h"
#include "platform/addons/tesseract_reader.h"

namespace {

constexpr int kResolution = 300;

struct Page {
  bool initialised = false;
  AOCRInitRecord init = {};
  AOCRSetupRecord setup = {};
  std::vector<uint8_t> image;
  uint32_t strips = 0;
};

Page g_page;

bool model_available() {
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<TessLine> lines;
  return tesseract_read("ara", white, 8, 4, 1, kResolution, nullptr, lines) == 0;
}

int gate_answer(const std::string &bytes, char *out, int capacity) {
  if (out != nullptr && capacity > 0) std::memcpy(out, bytes.data(), std::min<size_t>(bytes.size(), capacity));
  return static_cast<int>(bytes.size());
}

std::string text_of(const char *text, int length) {
  return text != nullptr && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int AOCRInit(const AOCRInitRecord *record) {
  g_page = Page();
  if (record == nullptr || record->size != sizeof(AOCRInitRecord)) return -1;
  if (!model_available()) return -2;
  g_page.init = *record;
  g_page.initialised = true;
  return 0;
}

__attribute__((visibility("default"))) int AOCRSetup(const AOCRSetupRecord *record) {
  if (!g_page.initialised || record == nullptr || record->size != sizeof(AOCRSetupRecord)) return -1;
  if (record->width_bits == 0 || record->width_bits % 32 != 0 || record->height == 0 ||
      record->height % AOCR_STRIP_ROWS != 0 || record->width_bits / 8 * static_cast<uint64_t>(record->height) > (1u << 28))
    return -1;
  g_page.setup = *record;
  g_page.image.assign(record->width_bits / 8 * static_cast<size_t>(record->height), 0xFF);
  g_page.strips = 0;
  return 0;
}

__attribute__((visibility("default"))) int AOCRAddStrip(const uint8_t *strip) {
  const size_t row_bytes = g_page.setup.width_bits / 8;
  const uint32_t height = g_page.setup.height;
  if (strip == nullptr || g_page.image.empty() || (g_page.strips + 1) * AOCR_STRIP_ROWS > height) return -1;
  // Note 1.
  for (uint32_t k = 0; k < AOCR_STRIP_ROWS; ++k) {
    const uint32_t from_bottom = g_page.strips * AOCR_STRIP_ROWS + k;
    std::memcpy(&g_page.image[(height - 1 - from_bottom) * row_bytes], strip + k * row_bytes, row_bytes);
  }
  ++g_page.strips;
  return 0;
}

__attribute__((visibility("default"))) int AOCRSetBlocks(const void *, int) { return 0; }

__attribute__((visibility("default"))) int AOCRRecognize(char **text, int32_t *length, int32_t *) {
  if (text == nullptr || length == nullptr || g_page.image.empty()) return -1;
  *text = nullptr;
  *length = 0;
  AOCRProgressFn progress = g_page.init.progress;
  // Note 3.
  const std::function<bool(int)> stop = [progress](int percent) { return progress != nullptr && progress(percent) == 1; };
  std::vector<TessLine> lines;
  const int r = tesseract_read("ara", g_page.image.data(), static_cast<int>(g_page.setup.width_bits),
                               static_cast<int>(g_page.setup.height), static_cast<int>(g_page.setup.width_bits / 8),
                               kResolution, stop, lines);
  if (r != 0) return -1;
  // Note 2.
  std::string bytes;
  for (const TessLine &line : lines) bytes += utf8_to_code_page(line.text, "CP1256", g_page.init.reject) + "\r\n";
  char *block = static_cast<char *>(std::malloc(bytes.size() + 1));
  if (block == nullptr) return -1;
  std::memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = '\0';
  *text = block;
  *length = static_cast<int32_t>(bytes.size());
  return 0;
}

__attribute__((visibility("default"))) int AOCRClose(void) {
  g_page = Page();
  return 0;
}

__attribute__((visibility("default"))) int AOCRGatesToTxt(const char *text, int length, char *out, int capacity) {
  return gate_answer(text_of(text, length), out, capacity);
}

__attribute__((visibility("default"))) int AOCRGatesToRtf(const char *text, int length, char *out, int capacity) {
  static const char hex[] = "0123456789abcdef";
  std::string rtf;
  const std::string s = text_of(text, length);
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (c == '\n') {
      rtf += "\\par\n";
    } else if (c == '\\' || c == '{' || c == '}') {
      rtf += '\\';
      rtf += static_cast<char>(c);
    } else if (c >= 0x80 || c < 0x20) {
      rtf += "\\'";
      rtf += hex[c >> 4];
      rtf += hex[c & 15];
    } else {
      rtf += static_cast<char>(c);
    }
  }
  return gate_answer(rtf, out, capacity);
}

__attribute__((visibility("default"))) int AOCRGatesToHtm(const char *text, int length, char *out, int capacity) {
  const std::string s = text_of(text, length);
  std::string html;
  std::string line;
  auto flush = [&](bool end) {
    // Each line's bytes back to UTF-8 (the reject byte stays itself).
    std::string utf8;
    for (unsigned char c : line) {
      if (c == '<') utf8 += "&lt;";
      else if (c == '>') utf8 += "&gt;";
      else if (c == '&') utf8 += "&amp;";
      else if (c < 0x80) utf8 += static_cast<char>(c);
      else utf8 += code_page_byte_to_utf8(c, "CP1256");
    }
    html += utf8;
    if (end) html += "<br>\n";
    line.clear();
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] == '\n') flush(true);
    else line += s[i];
  }
  if (!line.empty()) flush(false);
  return gate_answer(html, out, capacity);
}

}  // extern "C"
