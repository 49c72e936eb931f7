/*
 * pdf_scan.cpp: tokens, values and dictionaries of PDF text read back from a file.
 *
 *   pdf_next_token, pdf_token_is, pdf_value_end, pdf_object_dictionary, pdf_dictionary_close,
 *   pdf_dictionary_find, pdf_object_header, pdf_object_end
 *
 * Notes
 *  1. Literal strings nest their parentheses and a backslash escapes the next character; a hex
 *     string runs from "<" to the next ">". Comments run from "%" to the line end.
 *  2. A value is: a dictionary or array up to its matching close (counting both kinds of
 *     nesting), a reference "N G R" (three words), or any single token.
 */
#include "pdf/pdf_scan.h"

#include <cstdlib>
#include <cstring>

namespace {

// NUL counts as white space too, so zero bytes embedded in the std::string are skipped instead of
// ending the scan.
bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '/' ||
         c == '%' || c == '{' || c == '}';
}

// Accepts an optional sign followed by digits only: "+12" passes, while "-" alone, "1.5" and an
// empty token fail. The range is not checked, so a caller that converts the digits must bound
// their number itself.
bool is_integer(const std::string &text, const PDFToken &t) {
  size_t i = t.start;
  if (i < t.end && (text[i] == '+' || text[i] == '-')) ++i;
  if (i >= t.end) return false;
  for (; i < t.end; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

// Keeps no state between calls: a caller walks the text by passing the end of one token as the
// next `pos`. END and BAD tokens come back with end equal to start, so a loop has to stop on them
// or it would read the same place forever.
PDFToken pdf_next_token(const std::string &text, size_t pos, size_t limit) {
  PDFToken t;
  size_t n = limit < text.size() ? limit : text.size();
  while (pos < n) {
    if (is_space(text[pos])) {
      ++pos;
    } else if (text[pos] == '%') {
      while (pos < n && text[pos] != '\n' && text[pos] != '\r') ++pos;
    } else {
      break;
    }
  }
  t.start = t.end = pos;
  if (pos >= n) return t;
  char c = text[pos];
  if (c == '(') {  // note 1
    // In "(a(b)c)" the depth runs 1, 2, 1, 0, so the token ends after the last parenthesis, not
    // the first closing one.
    int depth = 0;
    for (size_t i = pos; i < n; ++i) {
      if (text[i] == '\\') {
        // Skipping the escaped character keeps "\)" from changing the depth. A backslash at the
        // very end steps past n, and the string is then reported as BAD.
        ++i;
      } else if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')' && --depth == 0) {
        t.kind = PDF_TOKEN_STRING;
        t.end = i + 1;
        return t;
      }
    }
    t.kind = PDF_TOKEN_BAD;
    return t;
  }
  if (c == '<') {
    // "<<" has to be tested before the hex string, which starts with the same character.
    if (pos + 1 < n && text[pos + 1] == '<') {
      t.kind = PDF_TOKEN_DICT_OPEN;
      t.end = pos + 2;
      return t;
    }
    // find searches the whole text and knows nothing of the limit, so a ">" at or beyond n is
    // rejected afterwards.
    size_t close = text.find('>', pos + 1);
    if (close == std::string::npos || close >= n) {
      t.kind = PDF_TOKEN_BAD;
      return t;
    }
    t.kind = PDF_TOKEN_STRING;
    t.end = close + 1;
    return t;
  }
  if (c == '>') {
    if (pos + 1 < n && text[pos + 1] == '>') {
      t.kind = PDF_TOKEN_DICT_CLOSE;
      t.end = pos + 2;
      return t;
    }
    t.kind = PDF_TOKEN_BAD;
    return t;
  }
  if (c == '[' || c == ']') {
    t.kind = c == '[' ? PDF_TOKEN_ARRAY_OPEN : PDF_TOKEN_ARRAY_CLOSE;
    t.end = pos + 1;
    return t;
  }
  if (c == ')') {
    t.kind = PDF_TOKEN_BAD;
    return t;
  }
  // The first character is taken unconditionally; otherwise the "/" of a name, itself a delimiter,
  // would stop the loop at once. "/Type/Pages" therefore splits into two names.
  size_t i = pos + 1;
  if (c == '{' || c == '}') {
    t.kind = PDF_TOKEN_WORD;
    t.end = i;
    return t;
  }
  while (i < n && !is_space(text[i]) && !is_delimiter(text[i])) ++i;
  t.kind = c == '/' ? PDF_TOKEN_NAME : PDF_TOKEN_WORD;
  t.end = i;
  return t;
}

// The length is compared first, so "obj" matches neither "ob" nor "objx". The token's kind is not
// looked at, and a name must be given with its "/".
bool pdf_token_is(const std::string &text, const PDFToken &token, const char *word) {
  size_t len = std::strlen(word);
  return token.end - token.start == len && text.compare(token.start, len, word) == 0;
}

size_t pdf_value_end(const std::string &text, size_t pos) {
  PDFToken t = pdf_next_token(text, pos);
  switch (t.kind) {
    case PDF_TOKEN_END:
    case PDF_TOKEN_BAD:
    case PDF_TOKEN_DICT_CLOSE:
    case PDF_TOKEN_ARRAY_CLOSE:
      return std::string::npos;
    case PDF_TOKEN_DICT_OPEN:
    case PDF_TOKEN_ARRAY_OPEN: {  // note 2
      // For "<< /A [1 2] >>" the depth goes 1, 2, 1, 0. Counting in a loop rather than by
      // recursion means deep nesting uses no extra call stack.
      int depth = 1;
      size_t p = t.end;
      while (depth > 0) {
        PDFToken u = pdf_next_token(text, p);
        if (u.kind == PDF_TOKEN_END || u.kind == PDF_TOKEN_BAD) return std::string::npos;
        if (u.kind == PDF_TOKEN_DICT_OPEN || u.kind == PDF_TOKEN_ARRAY_OPEN) ++depth;
        if (u.kind == PDF_TOKEN_DICT_CLOSE || u.kind == PDF_TOKEN_ARRAY_CLOSE) --depth;
        p = u.end;
      }
      return p;
    }
    case PDF_TOKEN_WORD:
      // A number needs two tokens of lookahead: "12 0 R" ends after the R, but in "12 /Filter" the
      // second token is a name and the value ends after 12.
      if (is_integer(text, t)) {
        PDFToken g = pdf_next_token(text, t.end);
        if (g.kind == PDF_TOKEN_WORD && is_integer(text, g)) {
          PDFToken r = pdf_next_token(text, g.end);
          if (r.kind == PDF_TOKEN_WORD && pdf_token_is(text, r, "R")) return r.end;
        }
      }
      return t.end;
    default:
      return t.end;
  }
}

size_t pdf_object_dictionary(const std::string &text) {
  int64_t number = 0, generation = 0;
  if (!pdf_object_header(text, &number, &generation)) return std::string::npos;
  PDFToken t = pdf_next_token(text, 0);
  // The header check has already accepted the first three tokens, so three steps on from the
  // number pass the generation and "obj" and reach the first token of the body.
  for (int i = 0; i < 3; ++i) t = pdf_next_token(text, t.end);
  return t.kind == PDF_TOKEN_DICT_OPEN ? t.start : std::string::npos;
}

size_t pdf_dictionary_close(const std::string &text, size_t open) {
  size_t end = pdf_value_end(text, open);
  // Arrays and single tokens also have a value end, so the last two characters are checked for
  // ">>". Testing end < 2 first keeps the unsigned subtraction from wrapping.
  if (end == std::string::npos || end < 2 || text.compare(end - 2, 2, ">>") != 0)
    return std::string::npos;
  return end - 2;
}

// Walks key and value in turn, jumping over each value whole: after "/Parent 3 0 R" the next key
// is read behind the R. The first of duplicate keys wins, and *out is left untouched when the
// answer is false.
bool pdf_dictionary_find(const std::string &text, size_t open, const char *key,
                         PDFDictEntry *out) {
  PDFToken t = pdf_next_token(text, open);
  if (t.kind != PDF_TOKEN_DICT_OPEN) return false;
  size_t pos = t.end;
  for (;;) {
    PDFToken k = pdf_next_token(text, pos);
    if (k.kind != PDF_TOKEN_NAME) return false;  // ">>", the end, or damaged text
    size_t value_end = pdf_value_end(text, k.end);
    if (value_end == std::string::npos) return false;
    if (pdf_token_is(text, k, key)) {
      // pdf_value_end gives only the end, so the value's first token is read again to find its
      // start past white space and comments.
      PDFToken v = pdf_next_token(text, k.end);
      out->key = k.start;
      out->value = v.start;
      out->value_end = value_end;
      return true;
    }
    pos = value_end;
  }
}

bool pdf_object_header(const std::string &text, int64_t *number, int64_t *generation) {
  PDFToken n = pdf_next_token(text, 0);
  if (n.kind != PDF_TOKEN_WORD || !is_integer(text, n)) return false;
  PDFToken g = pdf_next_token(text, n.end);
  if (g.kind != PDF_TOKEN_WORD || !is_integer(text, g)) return false;
  PDFToken o = pdf_next_token(text, g.end);
  if (o.kind != PDF_TOKEN_WORD || !pdf_token_is(text, o, "obj")) return false;
  // The lengths include any sign and leading zeros. At most ten characters always fit an int64_t,
  // so strtoll cannot overflow, and the outputs are written only once every check has passed.
  if (n.end - n.start > 10 || g.end - g.start > 6) return false;
  *number = std::strtoll(text.c_str() + n.start, nullptr, 10);
  *generation = std::strtoll(text.c_str() + g.start, nullptr, 10);
  return true;
}

size_t pdf_object_end(const std::string &text, bool *has_stream) {
  *has_stream = false;
  size_t pos = 0;
  for (;;) {
    PDFToken t = pdf_next_token(text, pos);
    // A string cut off by the end of the text arrives here as BAD, so it gets the same answer as a
    // missing "endobj".
    if (t.kind == PDF_TOKEN_END || t.kind == PDF_TOKEN_BAD) return std::string::npos;
    if (t.kind == PDF_TOKEN_WORD) {
      if (pdf_token_is(text, t, "endobj")) return t.end;
      // Scanning stops at the keyword because raw stream data follows, where a stray "(" byte
      // would be taken for the start of a string.
      if (pdf_token_is(text, t, "stream")) {
        *has_stream = true;
        return std::string::npos;
      }
    }
    pos = t.end;
  }
}
