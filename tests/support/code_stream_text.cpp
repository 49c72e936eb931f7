// code_stream_text.cpp: a code stream's words as text (see code_stream_text.h).
#include "tests/support/code_stream_text.h"

namespace quillora_test {

namespace {

// Walks a code stream word by word and builds UTF-32 text: words below 0x8000 are character
// indexes resolved through read_one, higher ones are tags known by exact value or by range. Tags
// that match nothing add no text.
constexpr uint16_t kLineEnd = 0x8100, kLineEndSoft = 0x8101, kSpace = 0x81FE, kSpaceLike = 0x81F9,
                   kSpaceWord = 0x9300, kReject = 0x81FF;
constexpr char16_t kRejectCode = 31, kEuroCode = 12;

bool is_run_of_spaces(uint16_t w) { return (w & 0xFF00) == 0x9500; }
bool is_zone_start(uint16_t w) { return (w & 0xFF00) == 0x9600; }
bool has_payload(uint16_t w) { return w >= 0x9FFF && w <= 0xAFFE; }

}  // namespace

std::u32string code_stream_text(const std::vector<uint16_t> &words, ReadOne read_one,
                                const std::function<void(uint16_t index)> &on_char) {
  std::u32string text;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint16_t word = words[i];
    if (word < 0x8000) {
      // Zeroed first, so a missing reader, or one that writes nothing, adds no text; on_char still
      // gets the index.
      unsigned short codes[16] = {0};
      if (read_one != nullptr) read_one(word, codes);
      for (int k = 0; k < 16 && codes[k] != 0; ++k)
        text += codes[k] == kRejectCode ? U'~' : static_cast<char32_t>(codes[k] == kEuroCode ? 8364 : codes[k]);
      if (on_char) on_char(word);
    } else if (word == kLineEnd || word == kLineEndSoft) {
      text += U'\n';
    } else if (word == kSpace || word == kSpaceLike || word == kSpaceWord) {
      text += U' ';
    } else if (is_run_of_spaces(word)) {
      text.append(word & 0xFF, U' ');
    } else if (word == kReject) {
      text += U'~';
    } else if (is_zone_start(word)) {
      if (!text.empty() && text.back() != U'\n') text += U'\n';
    } else if (has_payload(word)) {
      // The low byte counts the payload words: 0xA003 skips three, and the loop's own step moves
      // past the tag.
      i += word & 0xFF;
    }
  }
  return text;
}

}  // namespace quillora_test
