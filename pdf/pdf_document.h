/*
 * pdf_document.h: destinations, encodings, viewer preferences, dates, the document
 * dictionaries and the outline tree.
 *
 *   PDFDestination        [page /Fit], [page /FitH top], [page /FitR l b r t]
 *   PDFEncoding           /BaseEncoding /WinAnsiEncoding with a /Differences array
 *   PDFViewerPreferences  /FitWindow
 *   PDFPageMode           /UseOutlines
 *   PDFDate               (D:YYYYMMDDHHmmSS)
 *   PDFCatalog, PDFPages, PDFPage, PDFInfo   the document dictionaries
 *   PDFOutlineItem, PDFOutlines              the outline tree, serialised in one pass
 *   pdf_add_outline_at_level                 places a bookmark by its level
 *
 * Contract
 *  - Setters append one pair each, in call order; to_text builds the whole object's text.
 *  - append_child stores a copy of the child (with its subtree): pairs added to the child later
 *    do not reach the tree, so a child is completed before it is appended.
 *  - to_text of the outline classes advances the running byte offset it is given and records,
 *    for every item written, its reference (written_refs) and the offset after its text and
 *    line feed (end_offsets). It is called once per tree.
 */
#ifndef QUILLORA_PDF_PDF_DOCUMENT_H
#define QUILLORA_PDF_PDF_DOCUMENT_H

#include <cstdint>
#include <string>

#include "pdf/flat_buffer.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_values.h"

class PDFDestination {
 public:
  int set_page(int32_t number, uint16_t generation) {
    page = PDFReference(number, generation);
    return 1;
  }
  int fit();
  int fit_h(int32_t top);
  int fit_r(int32_t left, int32_t bottom, int32_t right, int32_t top);
  const std::string &to_text();
  PDFArray items;
  PDFReference page;

 private:
  std::string result_;
};

class PDFEncoding {
 public:
  PDFEncoding();
  int add_base_encoding() { return dictionary.add_pair("/BaseEncoding", "/WinAnsiEncoding"); }
  int set_items(const PDFArray &source);
  const std::string &to_text();
  PDFObject object;
  PDFArray differences;
  PDFDictionary dictionary;
};

class PDFViewerPreferences : public PDFDictionaryObject {
 public:
  const std::string &to_text();
  PDFBoolean fit_window;
};

class PDFPageMode {
 public:
  const std::string &use_outlines() {
    result_ = "/UseOutlines";
    return result_;
  }

 private:
  std::string result_;
};

class PDFDate {
 public:
  int set_now();
  const std::string &to_text();
  uint16_t year = 2001;
  uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;

 private:
  std::string result_;
};

class PDFCatalog : public PDFDictionaryObject {
 public:
  PDFCatalog() { dictionary.add_pair("/Type", "/Catalog"); }
  int add_pages(PDFReference r) { return dictionary.add_pair("/Pages", r.to_text()); }
  int add_viewer_preferences(PDFReference r) {
    return dictionary.add_pair("/ViewerPreferences", r.to_text());
  }
  int add_outlines(PDFReference r) { return dictionary.add_pair("/Outlines", r.to_text()); }
  int add_open_action(PDFDestination &d) { return dictionary.add_pair("/OpenAction", d.to_text()); }
  int add_page_mode(const std::string &mode) { return dictionary.add_pair("/PageMode", mode); }
};

class PDFPages : public PDFDictionaryObject {
 public:
  PDFPages() { dictionary.add_pair("/Type", "/Pages"); }
  int add_kids(PDFArray &kids) { return dictionary.add_pair("/Kids", kids.to_text()); }
  int add_count(int32_t n) { return dictionary.add_pair("/Count", pdf_format_int(n)); }
};

class PDFPage : public PDFDictionaryObject {
 public:
  PDFPage() { dictionary.add_pair("/Type", "/Page"); }
  int add_parent(PDFReference r) { return dictionary.add_pair("/Parent", r.to_text()); }
  int add_media_box(PDFRectangle box) { return dictionary.add_pair("/MediaBox", box.to_text()); }
  int add_resources(PDFDictionary &resources) {
    return dictionary.add_pair("/Resources", resources.to_text());
  }
  int add_contents(PDFReference r) { return dictionary.add_pair("/Contents", r.to_text()); }
  int add_thumb(PDFReference r) { return dictionary.add_pair("/Thumb", r.to_text()); }
};

class PDFInfo : public PDFDictionaryObject {
 public:
  int add_producer(PDFString s) { return dictionary.add_pair("/Producer", s.to_text()); }
  int add_creator(PDFString s) { return dictionary.add_pair("/Creator", s.to_text()); }
  int add_creation_date(PDFDate &d) { return dictionary.add_pair("/CreationDate", d.to_text()); }
};

class PDFOutlineItem;

// What the outline root and its items share: their object and dictionary, their children and the
// links to them, and the record of what their to_text wrote.
class PDFOutlineNode {
 public:
  int add_first(PDFReference r) { return dictionary.add_pair("/First", r.to_text()); }
  int add_last(PDFReference r) { return dictionary.add_pair("/Last", r.to_text()); }
  int add_count() { return dictionary.add_pair("/Count", pdf_format_int(descendant_count_)); }
  int32_t descendant_count() const { return descendant_count_; }
  // Counts one more item somewhere below this one (placed in a child's subtree).
  void count_descendant() { ++descendant_count_; }
  PDFReference reference() const { return object.reference(); }

  PDFObject object;
  int32_t written_length = 0;
  FlatBuffer<PDFOutlineItem> children;
  FlatBuffer<PDFReference> written_refs;
  FlatBuffer<int64_t> end_offsets;
  PDFReference first_child;
  PDFReference last_child;
  PDFDictionary dictionary;
  std::string full_text;

 protected:
  // Links the child to this node and to its elder sibling, and stores it.
  void link_and_store(PDFOutlineItem child);
  // Builds the text of this node's object and its children's.
  const std::string &tree_text(int64_t &offset);

  int32_t descendant_count_ = 0;
};

class PDFOutlineItem : public PDFOutlineNode {
 public:
  PDFOutlineItem() = default;
  int add_title(const std::string &escaped) {
    return dictionary.add_pair("/Title", PDFString(escaped).to_text());
  }
  int add_dest(PDFDestination &d) { return dictionary.add_pair("/Dest", d.to_text()); }
  int add_parent(PDFReference r) { return dictionary.add_pair("/Parent", r.to_text()); }
  int add_prev_item(PDFReference r) { return dictionary.add_pair("/Prev", r.to_text()); }
  int add_next(PDFReference r) { return dictionary.add_pair("/Next", r.to_text()); }
  int set_verbatim_text(const std::string &text) {
    verbatim_text = text;
    return 1;
  }
  bool is_verbatim() const { return !verbatim_text.empty(); }
  int append_child(PDFOutlineItem child);
  // Builds the item's text and its children's; `offset` advances past every object and its
  // line feed.
  const std::string &to_text(int64_t &offset);

  std::string verbatim_text;
};

class PDFOutlines : public PDFOutlineNode {
 public:
  PDFOutlines() { dictionary.add_pair("/Type", "/Outlines"); }
  int set_count(int32_t count) {
    descendant_count_ = count;
    return 1;
  }
  int append_child(PDFOutlineItem child);
  const std::string &to_text(int64_t &offset);
};

// Creates an item numbered `number` with the (unescaped) title and the destination, and places
// it by its level: level 0 under the root; a deeper level below the last item of the chain of
// last children, at that depth at the most. Every node above the new item counts it, so that
// each /Count is the number of items below its node. An item read back verbatim from an older
// file is never descended into (its children would not be written). Answers 1.
int pdf_add_outline_at_level(PDFOutlines &root, int32_t level, const std::string &title,
                             PDFDestination &destination, int32_t number);

#endif
