/*
 * pdf_scan.h: a small scanner over PDF text read back from an existing file.
 *
 *   PDFToken, pdf_next_token         one token: delimiters, names, strings, other words
 *   pdf_value_end                    the end of one value (dictionary, array, reference, ...)
 *   pdf_object_dictionary            the "<<" of the dictionary of an "N G obj" text
 *   pdf_dictionary_close             the ">>" that closes a dictionary, by depth
 *   PDFDictEntry, pdf_dictionary_find   a key of a dictionary's top level and its value
 *   pdf_object_header                number and generation of an "N G obj" text
 *   pdf_object_end                   the end of "endobj" outside strings and comments
 *
 * Contract
 *  - Every function stays inside the text it is given and answers npos (or false) for text it
 *    cannot read: an unterminated string or dictionary, a missing key, a cut-off object.
 *  - Keys are matched only at the top level of the dictionary and only in key position, so
 *    "/Pages" never matches the value of "/Type /Pages" or a key of a nested dictionary.
 */
#ifndef QUILLORA_PDF_PDF_SCAN_H
#define QUILLORA_PDF_PDF_SCAN_H

#include <cstddef>
#include <cstdint>
#include <string>

enum PDFTokenKind {
  PDF_TOKEN_END,          // no more text
  PDF_TOKEN_BAD,          // unterminated string or a stray ">"
  PDF_TOKEN_DICT_OPEN,    // <<
  PDF_TOKEN_DICT_CLOSE,   // >>
  PDF_TOKEN_ARRAY_OPEN,   // [
  PDF_TOKEN_ARRAY_CLOSE,  // ]
  PDF_TOKEN_NAME,         // /Name
  PDF_TOKEN_STRING,       // ( ... ) or < hex >
  PDF_TOKEN_WORD          // numbers, keywords (obj, endobj, R, true, stream, ...), { and }
};

struct PDFToken {
  PDFTokenKind kind = PDF_TOKEN_END;
  size_t start = 0;
  size_t end = 0;  // one past the token
};

// The token at or after `pos` (white space and comments skipped), within text[0, limit).
PDFToken pdf_next_token(const std::string &text, size_t pos, size_t limit = std::string::npos);
bool pdf_token_is(const std::string &text, const PDFToken &token, const char *word);

// One past the value that starts at or after `pos`; a reference "N G R" counts as one value.
size_t pdf_value_end(const std::string &text, size_t pos);

size_t pdf_object_dictionary(const std::string &text);
size_t pdf_dictionary_close(const std::string &text, size_t open);

struct PDFDictEntry {
  size_t key = 0;          // position of the key's "/"
  size_t value = 0;        // first character of the value
  size_t value_end = 0;    // one past the value
};

bool pdf_dictionary_find(const std::string &text, size_t open, const char *key, PDFDictEntry *out);

// "N G obj" at the start of the text (after white space).
bool pdf_object_header(const std::string &text, int64_t *number, int64_t *generation);

// One past the "endobj" that ends the object text, or npos when the text does not hold it yet;
// *has_stream is set when a "stream" keyword comes first.
size_t pdf_object_end(const std::string &text, bool *has_stream);

#endif
