// Codes as the tables are written for people: one UTF-8 character, a number, or "code N".
#ifndef QUILLORA_ENGINE_RECOGNITION_TESTS_WRITTEN_CODES_H
#define QUILLORA_ENGINE_RECOGNITION_TESTS_WRITTEN_CODES_H

#include <string>
#include <vector>

namespace written {

// The code of one written token, -1 when it is none of the three forms.
inline int code_of(const std::string &token) {
  if (token.rfind("code ", 0) == 0) return std::stoi(token.substr(5));
  if (!token.empty() && token.find_first_not_of("0123456789") == std::string::npos) return std::stoi(token);
  const auto *p = reinterpret_cast<const unsigned char *>(token.data());
  int code = -1;
  size_t length = 0;
  if (token.empty()) return -1;
  if (p[0] < 0x80) code = p[0], length = 1;
  else if ((p[0] & 0xE0) == 0xC0 && token.size() >= 2) code = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F), length = 2;
  else if ((p[0] & 0xF0) == 0xE0 && token.size() >= 3)
    code = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F), length = 3;
  return length == token.size() ? code : -1;
}

// Splits "x, y, z" into its items.
inline std::vector<std::string> items(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(", ", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

}  // namespace written

#endif
