/*
 * pdf_document.cpp: destinations, encoding dictionaries, viewer preferences, dates and the outline
 * tree.
 *
 *   PDFDestination, PDFEncoding, PDFViewerPreferences, PDFDate
 *   PDFOutlineNode::link_and_store, PDFOutlineNode::tree_text
 *   PDFOutlineItem::append_child, PDFOutlineItem::to_text
 *   PDFOutlines::append_child, PDFOutlines::to_text
 *   pdf_add_outline_at_level
 *
 * Notes
 *  1. Linking a child: the first child of a parent becomes its /First; a later child gets /Prev of
 *     the parent's last child, and that child (the copy already stored) gets /Next of the new one.
 *     Each child gets /Parent, and the parent's descendant count grows by the child's count + 1.
 *     An item read back verbatim is stored without linking under an item; under the root it is
 *     linked like any other child (it is the old last item that new items follow).
 *  2. Serialising: an item's text is its object followed, for each child, by a line feed and the
 *     child's text; the running offset grows by each object's length + 1, so every end offset is
 *     where the next object starts once the whole text and one line feed are written.
 */
#include "pdf/pdf_document.h"

#include <cstdio>
#include <utility>

#include "pdf/pdf_services.h"

int PDFDestination::fit() {
  items.remove_all();
  items.add_item(page.to_text());
  items.add_item("/Fit");
  return 1;
}

int PDFDestination::fit_h(int32_t top) {
  items.remove_all();
  items.add_item(page.to_text());
  items.add_item("/FitH");
  items.add_item(PDFInteger(top).to_text());
  return 1;
}

int PDFDestination::fit_r(int32_t left, int32_t bottom, int32_t right, int32_t top) {
  items.remove_all();
  items.add_item(page.to_text());
  items.add_item("/FitR");
  items.add_item(PDFInteger(left).to_text());
  items.add_item(PDFInteger(bottom).to_text());
  items.add_item(PDFInteger(right).to_text());
  items.add_item(PDFInteger(top).to_text());
  return 1;
}

const std::string &PDFDestination::to_text() {
  result_ = items.to_text();
  return result_;
}

PDFEncoding::PDFEncoding() { dictionary.add_pair("/Type", "/Encoding"); }

int PDFEncoding::set_items(const PDFArray &source) {
  try {
    differences.remove_all();
    differences.items.InsertBuffer(source.items);
  } catch (const EXFlatBuffer &) {
    throw EXFlatBuffer("Identity operator", 0);
  }
  return 1;
}

const std::string &PDFEncoding::to_text() {
  dictionary.add_pair("/Differences", differences.to_text());
  object.body = dictionary.to_text();
  return object.to_text();
}

const std::string &PDFViewerPreferences::to_text() {
  if (fit_window.value != 0) dictionary.add_pair("/FitWindow", fit_window.to_text());
  return PDFDictionaryObject::to_text();
}

int PDFDate::set_now() {
  PDFLocalTime t {};
  pdf_services()->local_time(&t);
  year = static_cast<uint16_t>(t.year);
  month = static_cast<uint8_t>(t.month);
  day = static_cast<uint8_t>(t.day);
  hour = static_cast<uint8_t>(t.hour);
  minute = static_cast<uint8_t>(t.minute);
  second = static_cast<uint8_t>(t.second);
  return 1;
}

const std::string &PDFDate::to_text() {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(D:%.4d%.2d%.2d%.2d%.2d%.2d)", year, month, day, hour, minute,
                second);
  result_ = buf;
  return result_;
}

void PDFOutlineNode::link_and_store(PDFOutlineItem child) {  // note 1
  if (descendant_count_ == 0) {
    first_child = child.reference();
  } else {
    child.add_prev_item(last_child);
    children.SeeLastItem().add_next(child.reference());
  }
  last_child = child.reference();
  child.add_parent(reference());
  const int32_t grow = child.descendant_count() + 1;
  children.InsertItem(std::move(child));
  descendant_count_ += grow;
}

const std::string &PDFOutlineNode::tree_text(int64_t &offset) {  // note 2
  if (descendant_count_ != 0) {
    add_first(first_child);
    add_last(last_child);
    add_count();
  }
  object.body = dictionary.to_text();
  full_text = object.to_text();
  written_length = static_cast<int32_t>(full_text.size() + 1);
  offset += written_length;
  end_offsets.InsertItem(offset);
  for (uint32_t i = 0; i < children.count(); ++i) {
    PDFOutlineItem &child = children.SeeItem(i);
    full_text += '\n';
    full_text += child.to_text(offset);
    written_refs.InsertBuffer(child.written_refs);
    end_offsets.InsertBuffer(child.end_offsets);
  }
  return full_text;
}

int PDFOutlineItem::append_child(PDFOutlineItem child) {
  if (child.is_verbatim()) children.InsertItem(std::move(child));  // note 1
  else link_and_store(std::move(child));
  return 1;
}

int PDFOutlines::append_child(PDFOutlineItem child) {
  link_and_store(std::move(child));
  return 1;
}

const std::string &PDFOutlineItem::to_text(int64_t &offset) {
  written_refs.InsertItem(reference());
  if (!is_verbatim()) return tree_text(offset);
  full_text = verbatim_text;
  written_length = static_cast<int32_t>(full_text.size() + 1);
  offset += written_length;
  end_offsets.InsertItem(offset);
  return full_text;
}

const std::string &PDFOutlines::to_text(int64_t &offset) { return tree_text(offset); }

namespace {

PDFOutlineItem make_item(const std::string &title, PDFDestination &destination, int32_t number) {
  PDFOutlineItem item;
  item.object.number = number;
  item.object.generation = 0;
  std::string escaped = title;
  escape_pdf_text(escaped);
  item.add_title(escaped);
  item.add_dest(destination);
  return item;
}

int place_in_item(PDFOutlineItem &node, int32_t depth, int32_t level, const std::string &title,
                  PDFDestination &destination, int32_t number) {
  if (level != depth && node.children.count() > 0) {
    PDFOutlineItem &last = node.children.SeeLastItem();
    if (!last.is_verbatim()) {
      place_in_item(last, depth + 1, level, title, destination, number);
      node.count_descendant();
      return 1;
    }
  }
  node.append_child(make_item(title, destination, number));
  return 1;
}

}  // namespace

int pdf_add_outline_at_level(PDFOutlines &root, int32_t level, const std::string &title,
                             PDFDestination &destination, int32_t number) {
  if (level != 0 && root.children.count() > 0) {
    PDFOutlineItem &last = root.children.SeeLastItem();
    if (!last.is_verbatim()) {
      place_in_item(last, 1, level, title, destination, number);
      root.count_descendant();
      return 1;
    }
  }
  root.append_child(make_item(title, destination, number));
  return 1;
}
