/*
 * pdf_append.cpp: reading back an existing PDF file before an incremental update, and the texts
 * of the old objects that the update rewrites.
 *
 *   pdf_read_int_at, pdf_read_ref_at
 *   PDFWriter::read_back, pdf_read_trailer, pdf_find_object, pdf_read_object_text,
 *   pdf_read_old_catalog, pdf_read_old_pages, pdf_read_old_outlines
 *   PDFWriter::old_pages_with_page, old_catalog_with_outlines, old_last_item_with_next
 *
 * Notes
 *  1. The old file is outside input. Every read stops at the end of the file and fails the step
 *     with its code; offsets are checked against the file's length; texts are taken apart with
 *     the scanner of pdf_scan.h, so keys are found at the top level of their dictionary and the
 *     end of a dictionary is its matching ">>", not the first one.
 *  2. The trailer: the tail of the file is gathered backwards until it holds the last
 *     "startxref" and the "trailer" before it. The startxref offset must name an "xref" table:
 *     files whose last section is a cross-reference stream are refused, as are encrypted and
 *     hybrid (/XRefStm) files, whose objects this writer cannot reach or extend.
 *  3. A cross-reference section is read up to its trailer. Each subsection header gives the first
 *     number and the count; entries are 20 bytes, or 19 when the character 19 places after an
 *     entry's start already begins the next one. An "f" entry means the object does not exist.
 *     A lookup that misses follows /Prev, never visiting a section twice.
 *  4. Reads grow their step geometrically, so that a long object costs linear time.
 */
#include <algorithm>
#include <cstring>
#include <set>

#include "pdf/pdf_scan.h"
#include "pdf/pdf_services.h"
#include "pdf/pdf_writer.h"

namespace {

constexpr int64_t kMaxTailSearch = 1 << 20;  // bytes gathered backwards for the trailer

// Succeeds only when the full `size` bytes arrive. After a short read `out` is cut to the bytes
// that came, and after a failed seek it holds zeros, so a caller that ignores the answer can still
// look into it.
bool read_at(void *file, int64_t at, size_t size, std::string &out) {
  const PDFServices *sv = pdf_services();
  out.assign(size, '\0');
  if (sv->seek(file, at) != 0) return false;
  size_t n = sv->read(file, out.data(), size);
  out.resize(n);
  return n == size;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

// A fixed-width decimal field of a cross-reference entry.
bool digits_at(const std::string &text, size_t pos, size_t width, int64_t *value) {
  // Checked before any character is read, so a field cut off by the end of the text fails. The
  // widest field asked for is 10 digits, which an int64_t holds easily.
  if (pos + width > text.size()) return false;
  int64_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    if (!is_digit(text[pos + i])) return false;
    v = v * 10 + (text[pos + i] - '0');
  }
  *value = v;
  return true;
}

// Reads from `at` until `word` has been read, in growing steps; false at the end of the file.
bool read_until(void *file, int64_t at, int64_t file_length, const char *word, size_t search_from,
                std::string &text, size_t *found) {
  // `text` is both input and output: it holds what was already read from `at`, and its length
  // tells where the file goes on. A second search can therefore continue on the same text,
  // provided `at` stays the same.
  const PDFServices *sv = pdf_services();
  size_t step = 4096;
  size_t from = search_from;
  size_t word_len = std::strlen(word);
  for (;;) {
    size_t p = text.find(word, from);
    if (p != std::string::npos) {
      *found = p;
      return true;
    }
    int64_t next = at + static_cast<int64_t>(text.size());
    if (next >= file_length) return false;
    size_t want = static_cast<size_t>(std::min<int64_t>(step, file_length - next));
    std::string chunk(want, '\0');
    if (sv->seek(file, next) != 0) return false;
    size_t n = sv->read(file, chunk.data(), want);
    // A short read is accepted, since the next round seeks to wherever `text` now ends. Only a
    // read of nothing gives up, as the loop would otherwise never finish.
    if (n == 0) return false;
    // Steps back by one less than the word's length, so that a word split between two chunks is
    // still found. With 4096 bytes read and "endobj" wanted, the next search starts at 4091.
    from = text.size() >= word_len ? text.size() - word_len + 1 : 0;
    text.append(chunk, 0, n);
    // Doubles from 4 KiB up to 16 MiB and then stays there, which bounds the size of a single
    // chunk.
    if (step < (1u << 24)) step *= 2;  // note 4
  }
}

// What one section says about one object. `type` and `offset` count only when `found` is set;
// `prev` stays -1 when there is no usable older section, and that ends the chain in
// pdf_find_object.
struct SectionLookup {
  bool found = false;
  char type = 0;
  int64_t offset = 0;
  int64_t prev = -1;
};

// Reads the section at `at` (note 3). False when it cannot be read.
bool read_section(void *file, int64_t at, int64_t file_length, int32_t number, SectionLookup &out) {
  std::string text;
  size_t trailer = 0;
  if (!read_until(file, at, file_length, "trailer", 0, text, &trailer)) return false;
  size_t startxref = 0;
  // Continues on the same text from the trailer on, so that the whole trailer dictionary is in
  // memory before it is scanned. `startxref` then serves as the end limit for the tokens.
  if (!read_until(file, at, file_length, "startxref", trailer, text, &startxref)) return false;

  size_t pos = 0;
  while (pos < trailer && is_space(text[pos])) ++pos;
  if (text.compare(pos, 4, "xref") != 0) return false;
  pos += 4;
  for (;;) {
    while (pos < trailer && is_space(text[pos])) ++pos;
    if (pos >= trailer) break;
    int64_t first = pdf_read_int_at(text, pos);
    while (pos < trailer && is_digit(text[pos])) ++pos;
    // pdf_read_int_at answers 0 for text that is no number, so this test is what refuses a bad
    // header: without digits `pos` has not moved and does not stand on white space.
    if (pos >= trailer || !is_space(text[pos])) return false;
    while (pos < trailer && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    int64_t count = pdf_read_int_at(text, pos);
    while (pos < trailer && is_digit(text[pos])) ++pos;
    while (pos < trailer && !is_digit(text[pos])) ++pos;  // past the line end
    if (first < 0 || count < 0 || count > 0xFFFFFF) return false;
    // First digit after the header line: the first entry or, for an empty subsection, the next
    // header. With a count of 0 the span is 0 and the loop goes on from here.
    size_t start = pos;
    int64_t width = 20;
    if (count > 0) {
      if (start + 19 >= text.size()) return false;
      // In a 20-byte entry, offset 19 is the second line-end character. In a 19-byte one it is
      // already the next entry's or header's digit, or the "t" of "trailer" after the last entry,
      // which is why letters count too.
      width = is_alnum(text[start + 19]) ? 19 : 20;
    }
    int64_t span = count * width;
    // The whole subsection must end before the trailer, so an exaggerated count fails here and the
    // entry positions computed below stay inside the text.
    if (static_cast<int64_t>(start) + span > static_cast<int64_t>(trailer)) return false;
    // The first entry for the number wins. The loop still walks the remaining subsections, so a
    // malformed one later in the section fails the lookup even after a hit.
    if (!out.found && number >= first && number < first + count) {
      // Entries carry no object number; the position alone gives it. Under the header "3 2" with
      // 20-byte entries, object 4 is at start + (4 - 3) * 20.
      size_t e = start + static_cast<size_t>((number - first) * width);
      int64_t offset = 0, generation = 0;
      if (e + 18 > trailer) return false;
      // Layout of an entry: ten offset digits at 0, a blank at 10, five generation digits at 11, a
      // blank at 16, the type letter at 17. The generation is checked for form but not handed
      // back.
      if (!digits_at(text, e, 10, &offset) || text[e + 10] != ' ' ||
          !digits_at(text, e + 11, 5, &generation) || text[e + 16] != ' ')
        return false;
      char type = text[e + 17];
      if (type != 'n' && type != 'f') return false;
      out.found = true;
      out.type = type;
      out.offset = offset;
    }
    pos = start + static_cast<size_t>(span);
  }
  PDFToken dict = pdf_next_token(text, trailer + 7, startxref);
  if (dict.kind != PDF_TOKEN_DICT_OPEN) return false;
  PDFDictEntry prev;
  std::string trailer_text = text.substr(dict.start, startxref - dict.start);
  if (pdf_dictionary_find(trailer_text, 0, "/Prev", &prev)) {
    out.prev = pdf_read_int_at(trailer_text, prev.value);
    // An offset outside the file is treated as no older section: this section's result stays valid
    // and only the chain ends.
    if (out.prev < 0 || out.prev >= file_length) out.prev = -1;
  }
  return true;
}

// Inserts `insert` and replaces [from, to) with `replace`, in an order that keeps positions.
std::string splice(const std::string &text, size_t insert_at, const std::string &insert,
                   size_t from, size_t to, const std::string &replace) {
  // `insert_at` and `from` both refer to the original text, so the later position must be edited
  // first. With an insertion at 40 and a value at 52, replacing first leaves 40 valid; with the
  // value at 20, the insertion goes first. `from` equal to npos means insertion only. `insert_at`
  // must not lie inside the replaced range.
  std::string out = text;
  if (from != std::string::npos && from > insert_at) {
    out.replace(from, to - from, replace);
    out.insert(insert_at, insert);
  } else {
    out.insert(insert_at, insert);
    if (from != std::string::npos) out.replace(from, to - from, replace);
  }
  return out;
}

}  // namespace

int64_t pdf_read_int_at(const std::string &text, size_t position) {
  if (position >= text.size()) return 0;
  // At most 15 characters are looked at, leading white space and sign included, so the value stays
  // below 10^15 and cannot overflow. Text without digits gives 0, which callers cannot tell from a
  // real 0.
  std::string field = text.substr(position, 15);
  size_t i = 0;
  while (i < field.size() && is_space(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  int64_t value = 0;
  for (; i < field.size() && is_digit(field[i]); ++i) value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
}

// Reads a reference such as "12 0 R" as three tokens. Every failure gives the number -1, so
// callers test for number <= 0.
PDFReference pdf_read_ref_at(const std::string &text, size_t position) {
  PDFReference none(-1, 0);
  PDFToken n = pdf_next_token(text, position);
  PDFToken g = pdf_next_token(text, n.end);
  PDFToken r = pdf_next_token(text, g.end);
  if (n.kind != PDF_TOKEN_WORD || g.kind != PDF_TOKEN_WORD || r.kind != PDF_TOKEN_WORD ||
      !pdf_token_is(text, r, "R"))
    return none;
  for (size_t i = n.start; i < n.end; ++i)
    if (!is_digit(text[i])) return none;
  for (size_t i = g.start; i < g.end; ++i)
    if (!is_digit(text[i])) return none;
  // Nine digits at most keep the number within int32_t; five digits still allow 99999, hence the
  // separate test against 65535 below.
  if (n.end - n.start > 9 || g.end - g.start > 5) return none;
  int64_t number = pdf_read_int_at(text, n.start);
  int64_t generation = pdf_read_int_at(text, g.start);
  if (number <= 0 || generation > 65535) return none;
  return PDFReference(static_cast<int32_t>(number), static_cast<uint16_t>(generation));
}

// Each step needs what the one before it stored: the trailer gives the catalog's reference, the
// table offset and the file length, the catalog gives the page tree and the outline root. The
// first failure sets the code and skips the rest, and all these paths meet at the single close.
int PDFWriter::read_back(const std::string &path) {
  const PDFServices *sv = pdf_services();
  void *file = sv->open(path.c_str(), "rb");
  if (file == nullptr) return PDF_ERR_OPEN;
  int result = 1;
  int64_t at;
  if (pdf_read_trailer(file) != 1) {
    result = PDF_ERR_OLD_CATALOG;
  } else if ((at = pdf_find_object(old_catalog.number, file, previous_xref_offset, false)) < 0) {
    result = PDF_ERR_OLD_CATALOG;
  } else if (pdf_read_old_catalog(file, at) != 1) {
    result = PDF_ERR_OLD_CATALOG_PAGES;
  } else if ((at = pdf_find_object(old_pages.number, file, previous_xref_offset, false)) < 0) {
    result = PDF_ERR_OLD_PAGES;
  } else if (pdf_read_old_pages(file, at) != 1) {
    // Old outlines are read only when this run adds bookmarks; otherwise a damaged outline tree
    // does not stop the append.
    result = PDF_ERR_OLD_PAGES_READ;
  } else if (old_has_outlines && bookmarks) {
    if ((at = pdf_find_object(old_outline_root.number, file, previous_xref_offset, false)) < 0)
      result = PDF_ERR_OLD_OUTLINES;
    else if (pdf_read_old_outlines(file, at) != 1)
      result = PDF_ERR_OLD_OUTLINES_KEYS;
  }
  sv->close(file, 0);
  return result;
}

int PDFWriter::pdf_read_trailer(void *file) {
  const PDFServices *sv = pdf_services();
  int64_t length = sv->size(file);
  if (length <= 0) return 0;
  // Stored before anything else is parsed, because pdf_find_object and pdf_read_object_text use it
  // as the limit for offsets and reads.
  old_length = length;

  std::string tail;  // note 2
  int64_t pos = length;
  size_t sx = std::string::npos, tr = std::string::npos;
  for (;;) {
    // Tested before each step: either the whole file has been gathered or the limit is reached. A
    // 10000-byte file is taken in steps of 4096, 4096 and 1808 bytes and fails on the fourth round
    // if the words are missing.
    if (pos == 0 || length - pos >= kMaxTailSearch) return 0;
    int64_t step = std::min<int64_t>(4096, pos);
    pos -= step;
    std::string chunk;
    if (!read_at(file, pos, static_cast<size_t>(step), chunk)) return 0;
    tail.insert(0, chunk);
    // Both words are searched again in the whole tail each round, since the chunk put in front
    // shifts all positions and may complete a word that was cut. Searching from the back picks the
    // trailer of the latest update.
    sx = tail.rfind("startxref");
    if (sx != std::string::npos) {
      tr = tail.rfind("trailer", sx);
      if (tr != std::string::npos) break;
    }
  }
  PDFToken dict = pdf_next_token(tail, tr + 7, sx);
  if (dict.kind != PDF_TOKEN_DICT_OPEN) return 0;
  std::string text = tail.substr(dict.start, sx - dict.start);
  size_t close = pdf_dictionary_close(text, 0);
  if (close == std::string::npos) return 0;

  PDFDictEntry e;
  if (pdf_dictionary_find(text, 0, "/Encrypt", &e) || pdf_dictionary_find(text, 0, "/XRefStm", &e))
    return 0;
  if (!pdf_dictionary_find(text, 0, "/Size", &e)) return 0;
  int64_t size = pdf_read_int_at(text, e.value);
  if (!pdf_dictionary_find(text, 0, "/Root", &e)) return 0;
  PDFReference root = pdf_read_ref_at(text, e.value);
  // The root's number must lie below /Size, as object numbers run from 0 to /Size - 1.
  if (size <= 0 || size > 8388607 || root.number <= 0 || root.number >= size) return 0;
  old_has_info = 0;
  if (pdf_dictionary_find(text, 0, "/Info", &e)) {
    old_info = pdf_read_ref_at(text, e.value);
    // An /Info value that is not a proper reference counts as absent and does not fail the file.
    old_has_info = old_info.number > 0 ? 1 : 0;
  }
  int64_t startxref = pdf_read_int_at(tail, sx + 9);
  if (startxref <= 0 || startxref >= length) return 0;

  std::string head;
  // The answer is not needed: whatever `head` holds after a failed read does not pass the "xref"
  // comparison unless those bytes really came.
  read_at(file, startxref, static_cast<size_t>(std::min<int64_t>(16, length - startxref)), head);
  size_t k = 0;
  while (k < head.size() && is_space(head[k])) ++k;
  if (head.compare(k, 4, "xref") != 0) return 0;

  // The catalog, size, table offset and trailer text are stored only once all checks have passed;
  // the length and /Info members are set earlier, even if the trailer is then refused.
  old_size = static_cast<int32_t>(size);
  old_catalog = root;
  previous_xref_offset = startxref;
  old_trailer_text = tail.substr(tr, sx - tr);
  return 1;
}

// Gives the object's byte offset, or -1 when it is unknown, free or out of range, or when a
// section on the way cannot be read. `stop` limits the lookup to the section at `xref_offset`.
int64_t PDFWriter::pdf_find_object(int32_t number, void *file, int64_t xref_offset, bool stop) {
  if (number <= 0) return -1;
  std::set<int64_t> visited;
  int64_t at = xref_offset;
  while (at >= 0 && visited.insert(at).second) {
    SectionLookup lookup;
    if (!read_section(file, at, old_length, number, lookup)) return -1;
    if (lookup.found) {
      // A hit ends the search even when it is unusable. An object freed in a newer section must
      // not be revived from an older one that still lists it as in use.
      if (lookup.type != 'n' || lookup.offset <= 0 || lookup.offset >= old_length) return -1;
      return lookup.offset;
    }
    if (stop) return -1;
    at = lookup.prev;
  }
  return -1;
}

int PDFWriter::pdf_read_object_text(void *file, std::string &text, int64_t at, int32_t number) {
  text.clear();
  if (at < 0 || at >= old_length) return 0;
  size_t search_from = 0;
  for (;;) {
    size_t candidate = 0;
    if (!read_until(file, at, old_length, "endobj", search_from, text, &candidate)) return 0;
    bool has_stream = false;
    // Keeps "endobj" itself (6 characters) in the text to be judged. pdf_object_end decides
    // whether this candidate really closes the object; if not, the search resumes one character
    // further on in the same text.
    std::string upto = text.substr(0, candidate + 6);
    size_t end = pdf_object_end(upto, &has_stream);
    // Objects with a stream are refused, since the callers rewrite plain dictionaries only.
    if (has_stream) return 0;
    if (end != std::string::npos) {
      text.resize(end);
      break;
    }
    search_from = candidate + 1;
  }
  int64_t n = 0, g = 0;
  // The number in the object's own header must match, so a table entry that points at some other
  // object is noticed.
  if (!pdf_object_header(text, &n, &g) || n != number) return 0;
  // After success the text is known to contain a dictionary, so callers use the position from
  // pdf_object_dictionary without testing it.
  if (pdf_object_dictionary(text) == std::string::npos) return 0;
  return 1;
}

int PDFWriter::pdf_read_old_catalog(void *file, int64_t at) {
  if (pdf_read_object_text(file, old_catalog_text, at, old_catalog.number) != 1) return 0;
  size_t open = pdf_object_dictionary(old_catalog_text);
  // old_catalog_with_outlines inserts at this closing position without checking it, so it has to
  // be proved here.
  if (pdf_dictionary_close(old_catalog_text, open) == std::string::npos) return 0;
  PDFDictEntry e;
  if (!pdf_dictionary_find(old_catalog_text, open, "/Pages", &e)) return 0;
  old_pages = pdf_read_ref_at(old_catalog_text, e.value);
  if (old_pages.number <= 0) return 0;
  if (pdf_dictionary_find(old_catalog_text, open, "/Outlines", &e)) {
    old_has_outlines = 1;
    // Not checked here: a malformed value leaves the number -1, and read_back then fails in
    // pdf_find_object, but only if bookmarks are wanted.
    old_outline_root = pdf_read_ref_at(old_catalog_text, e.value);
  } else {
    old_has_outlines = 0;
  }
  return 1;
}

// Checks all that old_pages_with_page later takes for granted: /Kids is an array written in place
// and /Count a plain number.
int PDFWriter::pdf_read_old_pages(void *file, int64_t at) {
  if (pdf_read_object_text(file, old_pages_text, at, old_pages.number) != 1) return 0;
  size_t open = pdf_object_dictionary(old_pages_text);
  PDFDictEntry kids, count;
  if (!pdf_dictionary_find(old_pages_text, open, "/Kids", &kids) ||
      old_pages_text[kids.value] != '[')
    return 0;
  if (!pdf_dictionary_find(old_pages_text, open, "/Count", &count)) return 0;
  PDFToken t = pdf_next_token(old_pages_text, count.value);
  // The first token must fill the whole value. For "5 0 R" the token "5" ends before value_end, so
  // an indirect count, which could not be raised in place, is refused. The digit test keeps out a
  // sign.
  if (t.kind != PDF_TOKEN_WORD || t.end != count.value_end || !is_digit(old_pages_text[t.start]))
    return 0;
  return 1;
}

int PDFWriter::pdf_read_old_outlines(void *file, int64_t at) {
  if (pdf_read_object_text(file, old_outline_root_text, at, old_outline_root.number) != 1)
    return 0;
  size_t open = pdf_object_dictionary(old_outline_root_text);
  PDFDictEntry count, first, last;
  if (!pdf_dictionary_find(old_outline_root_text, open, "/Count", &count) ||
      !pdf_dictionary_find(old_outline_root_text, open, "/First", &first) ||
      !pdf_dictionary_find(old_outline_root_text, open, "/Last", &last))
    return 0;
  old_outline_count = static_cast<int32_t>(pdf_read_int_at(old_outline_root_text, count.value));
  old_first_item = pdf_read_ref_at(old_outline_root_text, first.value);
  old_last_item = pdf_read_ref_at(old_outline_root_text, last.value);
  if (old_first_item.number <= 0 || old_last_item.number <= 0) return 0;
  // The last item is loaded as well, because bookmarks appended behind it need its dictionary
  // rewritten with a /Next entry.
  int64_t item_at = pdf_find_object(old_last_item.number, file, previous_xref_offset, false);
  if (item_at < 0) return 0;
  if (pdf_read_object_text(file, old_last_item_text, item_at, old_last_item.number) != 1) return 0;
  size_t item_open = pdf_object_dictionary(old_last_item_text);
  if (pdf_dictionary_close(old_last_item_text, item_open) == std::string::npos) return 0;
  return 1;
}

// Relies on pdf_read_old_pages having succeeded, as the lookups are not tested here. The page is
// added directly to the root node, as its last child: "/Count 1" becomes "/Count 2", and the new
// reference follows the old ones in /Kids.
std::string PDFWriter::old_pages_with_page(PDFReference page) const {
  const std::string &text = old_pages_text;
  size_t open = pdf_object_dictionary(text);
  PDFDictEntry kids, count;
  pdf_dictionary_find(text, open, "/Kids", &kids);
  pdf_dictionary_find(text, open, "/Count", &count);
  size_t kids_close = kids.value_end - 1;  // the array's "]"
  // The leading blank separates the new reference from the last one in the array.
  std::string ref = " " + page.to_text();
  std::string new_count = pdf_format_int(pdf_read_int_at(text, count.value) + 1);
  return splice(text, kids_close, ref, count.value, count.value_end, new_count);
}

// Adds /Outlines without looking for an existing one, so it suits only a catalog for which
// old_has_outlines is 0; otherwise the key would appear twice.
std::string PDFWriter::old_catalog_with_outlines(PDFReference root) const {
  const std::string &text = old_catalog_text;
  size_t open = pdf_object_dictionary(text);
  size_t close = pdf_dictionary_close(text, open);
  std::string insert = "/Outlines " + root.to_text() + "\n";
  PDFDictEntry mode;
  // An existing /PageMode has its value replaced, because a second key of the same name would make
  // the dictionary ambiguous. Its value lies before the closing ">>", so splice inserts first and
  // then replaces.
  if (pdf_dictionary_find(text, open, "/PageMode", &mode))
    return splice(text, close, insert, mode.value, mode.value_end, "/UseOutlines");
  insert += "/PageMode /UseOutlines\n";
  return splice(text, close, insert, std::string::npos, 0, "");
}

std::string PDFWriter::old_last_item_with_next(PDFReference next) const {
  const std::string &text = old_last_item_text;
  size_t open = pdf_object_dictionary(text);
  size_t close = pdf_dictionary_close(text, open);
  PDFDictEntry e;
  // An existing /Next is overwritten in place, with nothing inserted; otherwise the key goes in
  // just before the closing ">>".
  if (pdf_dictionary_find(text, open, "/Next", &e))
    return splice(text, close, "", e.value, e.value_end, next.to_text());
  return splice(text, close, "/Next " + next.to_text() + "\n", std::string::npos, 0, "");
}
