/*
 * pdf_kind.cpp: PDF documents (target kinds 25 and 26) through libpdfsmith.so.
 *
 *   ItemSequence          the page's text items for the plug-in's cursor
 *   PdfSmith              the plug-in loaded from the program folder, unloaded with the job
 *   text_items            one item per word, in stream order
 *   image_records         the graphic windows of mode 25 with pictures
 *   table_records         the ruled grids of table zones
 *   title_records         lines in large print, for the title bookmarks
 *   write_pdf_page
 *
 * Notes
 *  1. Text positions are in 300-dpi units; image boxes in page pixels; the words' bytes come
 *     through the code table of the job's character set, the plug-in's encoding from the same
 *     character set (language 0), so both agree.
 *  2. Greek (character set 161) has no PDF encoding here: refused before the plug-in runs.
 *  3. Kind 26 writes the page image under invisible text (mode 26), or the image alone (mode 27)
 *     when the page has zones but no character.
 *  4. The plug-in is loaded by its absolute path only: parameter 8 must be an absolute folder
 *     ending in "/".
 *  5. Table records: one per table zone with a grid; its box is the zone's, its cells one per
 *     place of the grid, row by row: a cell at the top-left place of its span holds the span's
 *     box (from the grid lines, relative to the zone's left and top) and a border of width 4
 *     (about 1 pt) on each side its flags name; every other place is "not placed" (0xFFFF).
 *     All in 300-dpi units.
 *  6. Title records: a line of text zones whose font size is at least 1.3 times the (lower)
 *     median of the page's lines, tables' included, and that holds at most 12 words; its text
 *     through the code table, its box the words' box in 300-dpi units.
 *  7. One face family for a zone's text: Courier for a zone written in fixed pitch
 *     (zone_fixed_pitch), Times otherwise, so that a table's cells never mix the two.
 *  8. A line's size is the one its print tells (line_font_points), lowered where a word set in
 *     the face at that size, with the face's blank after it, would reach the next word's start:
 *     readers find the blanks between the words of a PDF by the gaps between the words' glyphs,
 *     and a word that reaches into the next joins them ("mixedwelcome" in a search or a copy of
 *     the invisible text). Print measured by its height runs large against the face's widths (a
 *     page's body text came out 12 points where the face fits it at 10.5). The face's widths are
 *     those of its metrics (Times-Roman, the plug-in's serif face; Courier 600 a character), 500
 *     for a character beyond them; the plug-in's horizontal scaling (95 %) is left as a margin.
 *     The size is lowered to no less than a quarter of the print's.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pdf/format_pdf.h"
#include "platform/fermata/format_job.h"
#include "platform/win32/library_load.h"

namespace {

class ItemSequence final : public FormatPDFTextSequence {
 public:
  std::vector<FormatPDFTextItem> items;
  const FormatPDFTextItem *first() override {
    at_ = 0;
    return at_ < items.size() ? &items[at_] : nullptr;
  }
  const FormatPDFTextItem *next() override {
    if (at_ < items.size()) ++at_;
    return at_ < items.size() ? &items[at_] : nullptr;
  }

 private:
  size_t at_ = 0;
};

using CreatePdfFn = int (*)(FormatPDFDocument *, FormatPDFParams *);

struct PdfSmith {
  void *handle = nullptr;
  CreatePdfFn create = nullptr;
  explicit PdfSmith(const std::string &folder) {
    if (folder.size() < 2 || folder.front() != '/' || folder.back() != '/') return;  // note 4
    handle = platform_library_open_in(folder.c_str(), "libpdfsmith.so");
    if (handle != nullptr) create = reinterpret_cast<CreatePdfFn>(platform_library_symbol(handle, "Format_CreatePDF"));
  }
  ~PdfSmith() {
    if (handle != nullptr) platform_library_close(handle);
  }
};

int32_t to_300(int64_t pixels, int32_t resolution) { return static_cast<int32_t>(pixels * 300 / resolution); }

// The words' storage: texts, fonts and descriptions stay put while the plug-in reads them.
struct TextStore {
  std::deque<std::string> texts;
  std::deque<FormatPDFFontRef> fonts;
  FormatPDFFontDescription serif{1};
  FormatPDFFontDescription fixed{3};
};

// Note 8: the advance widths of Times-Roman, thousandths of the size, for the codes 32 to 126.
constexpr uint16_t kSerifWidths[95] = {
    250, 333, 408, 500, 500, 833, 778, 333, 333, 333, 500, 564, 250, 333, 250, 278, 500, 500, 500,
    500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444, 921, 722, 667, 667, 722, 611,
    556, 722, 722, 333, 389, 722, 611, 889, 722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722,
    722, 611, 333, 278, 333, 469, 500, 333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500,
    278, 778, 500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541};

// Note 8: the blank the face sets between words, in thousandths of the size.
constexpr int32_t kBlank = 250;

// Note 8: the word's width in the face, in thousandths of the size.
int32_t word_width(const PageWord &word, bool fixed) {
  int32_t width = 0;
  for (const PageChar &c : word.chars)
    width += fixed ? 600 : c.code >= 32 && c.code <= 126 ? kSerifWidths[c.code - 32] : 500;
  return width;
}

// Note 8: the size of the line's words, in points.
// Note 8: the size of the line's words, in points; a lowered size is a whole number of points
// (the plug-in's sizes are, and rounding it up would undo the fit).
double line_points(const PageLine &line, int32_t resolution, bool fixed) {
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const double print = line_font_points(line, dpi);
  double fit = print;
  for (size_t k = 0; k + 1 < line.words.size(); ++k) {
    const PageWord &word = line.words[k], &next = line.words[k + 1];
    const int32_t width = word_width(word, fixed);
    if (word.box.empty() || next.box.empty() || width <= 0 || next.box.left <= word.box.left) continue;
    const double room = (next.box.left - word.box.left) * 72.0 / dpi;
    fit = std::min(fit, room * 1000.0 / (width + kBlank));
  }
  return fit < print ? std::max(std::floor(fit), std::ceil(print / 4)) : print;
}

void text_items(const FormatJob &job, int32_t resolution, TextStore &store, ItemSequence &sequence) {
  const unsigned char *table = job_code_table(job.charset);
  int32_t number = 0;
  for (const PageZone &zone : job.model.zones) {
    if (zone.kind == 1) continue;
    const bool fixed = zone_fixed_pitch(zone);  // one face for the zone's text
    for (const PageLine &line : zone.lines) {
      const double points = line_points(line, resolution, fixed);  // note 8
      const int32_t baseline = to_300(line_baseline(line), resolution);
      for (size_t k = 0; k < line.words.size(); ++k) {
        const PageWord &word = line.words[k];
        if (word.chars.empty()) continue;
        FormatPDFFontRef font{fixed ? &store.fixed : &store.serif, static_cast<uint16_t>(std::max(1.0, points + 0.5))};
        store.fonts.push_back(font);
        store.texts.push_back(job_text_bytes(word, table));
        FormatPDFTextItem item = {};
        item.baseline = baseline;
        item.font = &store.fonts.back();
        item.font_identity = store.fonts.back().description->font_class * 256 + store.fonts.back().size;
        item.style = word.style & (STYLE_UNDERLINE | STYLE_ITALIC | STYLE_BOLD);
        item.text = store.texts.back().c_str();
        item.left = static_cast<uint16_t>(std::clamp(to_300(word.box.left, resolution), 0, 0xFFFF));
        item.right = static_cast<uint16_t>(std::clamp(to_300(word.box.right, resolution), 0, 0xFFFF));
        item.word_number = number++;
        item.end_of_line = k + 1 == line.words.size() ? 1 : 0;
        sequence.items.push_back(item);
      }
      if (!sequence.items.empty()) sequence.items.back().end_of_line = 1;
    }
  }
}

// Mode 25 with pictures: one record per graphic window, its data copied at once.
void image_records(const FormatJob &job, FormatPDFDocument &doc, std::deque<std::vector<uint8_t>> &data) {
  if (job.window_image == nullptr) return;
  for (const PageZone &zone : job.model.zones) {
    if (zone.kind != 1 || zone.segments.size() < 3 || zone.box.empty()) continue;
    int32_t kind = 0, size = 0, height = 0, width = 0;
    void *bytes = nullptr;
    job.window_image(0, static_cast<int>(zone.segments.size() / 3), zone.segments.data(), &kind, &bytes, &size,
                     &height, &width);
    if (bytes == nullptr || size <= 0 || width <= 0 || height <= 0) continue;
    data.emplace_back(static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    FormatPDFImageRecord r = {};
    r.left = static_cast<uint16_t>(std::clamp(zone.box.left, 0, 0xFFFF));
    r.top = static_cast<uint16_t>(std::clamp(zone.box.top, 0, 0xFFFF));
    r.right = static_cast<uint16_t>(std::clamp(zone.box.right, 0, 0xFFFF));
    r.bottom = static_cast<uint16_t>(std::clamp(zone.box.bottom, 0, 0xFFFF));
    r.colour = kind != 0 ? 1 : 0;
    r.data = data.back().data();
    r.placement_width = r.pixel_width = width;
    r.placement_height = r.pixel_height = height;
    r.length_bits = size * 8;
    r.resolution = static_cast<uint16_t>(std::max(job.graphics_resolution, 0));
    doc.images.InsertItem(r);
  }
}

uint16_t unit_300(int64_t pixels, int32_t resolution) {
  return static_cast<uint16_t>(std::clamp<int64_t>(pixels * 300 / resolution, 0, 0xFFFE));
}

// Note 5. The cells' storage stays put while the plug-in reads them.
void table_records(const FormatJob &job, int32_t resolution, FormatPDFDocument &doc,
                   std::deque<std::vector<FormatPDFCellRecord>> &cells) {
  for (const PageZone &zone : job.model.zones) {
    std::vector<int32_t> places, left_out;
    if (zone.kind != 2 || zone.box.empty() || !table_places(zone, &places, &left_out)) continue;
    const size_t columns = zone.columns.size() - 1, rows = zone.rows.size() - 1;
    if (columns > 0xFFFF || rows > 0xFFFF) continue;
    std::vector<FormatPDFCellRecord> grid(columns * rows);
    for (size_t r = 0; r < rows; ++r)
      for (size_t c = 0; c < columns; ++c) {
        FormatPDFCellRecord &out = grid[r * columns + c];
        out = {};
        out.left = out.top = out.right = out.bottom = 0xFFFF;
        const int32_t owner = places[r * columns + c];
        if (owner < 0) continue;
        const PageCell &cell = zone.cells[static_cast<size_t>(owner)];
        if (static_cast<size_t>(cell.top_row) != r || static_cast<size_t>(cell.left_column) != c) continue;
        out.left = unit_300(zone.columns[static_cast<size_t>(cell.left_column)], resolution);
        out.right = unit_300(zone.columns[static_cast<size_t>(cell.right_column)], resolution);
        out.top = unit_300(zone.rows[static_cast<size_t>(cell.top_row)], resolution);
        out.bottom = unit_300(zone.rows[static_cast<size_t>(cell.bottom_row)], resolution);
        out.left_present = (cell.borders & BORDER_LEFT) ? 1 : 0;
        out.right_present = (cell.borders & BORDER_RIGHT) ? 1 : 0;
        out.top_present = (cell.borders & BORDER_TOP) ? 1 : 0;
        out.bottom_present = (cell.borders & BORDER_BOTTOM) ? 1 : 0;
        out.left_width = out.right_width = out.top_width = out.bottom_width = 4;
      }
    cells.push_back(std::move(grid));
    FormatPDFTableRecord t = {};
    t.cells = cells.back().data();
    t.cell_count = static_cast<int32_t>(cells.back().size());
    t.left = unit_300(zone.box.left, resolution);
    t.top = unit_300(zone.box.top, resolution);
    t.right = unit_300(zone.box.right, resolution);
    t.bottom = unit_300(zone.box.bottom, resolution);
    t.rows = static_cast<uint16_t>(rows);
    t.columns = static_cast<uint16_t>(columns);
    doc.tables.InsertItem(t);
  }
}

// Note 6.
void title_records(const FormatJob &job, int32_t resolution, FormatPDFDocument &doc) {
  std::vector<double> sizes;
  for (const PageZone &zone : job.model.zones)
    for (const PageLine &line : zone.lines)
      if (zone.kind != 1 && !line.words.empty()) sizes.push_back(line_font_points(line, resolution));
  if (sizes.empty()) return;
  const size_t middle = (sizes.size() - 1) / 2;
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(middle), sizes.end());
  const double median = sizes[middle];
  const unsigned char *table = job_code_table(job.charset);
  for (const PageZone &zone : job.model.zones)
    for (const PageLine &line : zone.lines) {
      if (zone.kind != 0 || line.words.empty() || line.words.size() > 12) continue;
      if (line_font_points(line, resolution) < 1.3 * median) continue;
      FormatPDFTitleRecord title;
      PageBox box;
      for (const PageWord &word : line.words) {
        if (word.chars.empty()) continue;
        if (!title.text.empty()) title.text.push_back(' ');
        title.text += job_text_bytes(word, table);
        box.add(word.box);
      }
      if (title.text.empty() || box.empty()) continue;
      title.left = unit_300(box.left, resolution);
      title.top = unit_300(box.top, resolution);
      title.right = unit_300(box.right, resolution);
      title.bottom = unit_300(box.bottom, resolution);
      doc.titles.InsertItem(title);
    }
}

bool file_has_bytes(const std::string &path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

int write_pdf_page(FormatJob &job) {
  if (job.charset == 161) {  // note 2
    job_report(job, FORMAT_ERROR_LANGUAGE);
    return -1;
  }
  PdfSmith smith(job.folder);
  if (smith.create == nullptr) {
    job_report(job, FORMAT_ERROR_PDFSMITH);
    return -1;
  }
  const int32_t resolution = job.resolution > 0 ? job.resolution : 300;
  if (job.progress != nullptr) job.progress(1, 1);
  TextStore store;
  ItemSequence sequence;
  text_items(job, resolution, store, sequence);
  FormatPDFPageDescription page{resolution};
  FormatPDFDocument doc;
  doc.page = &page;
  std::deque<std::vector<uint8_t>> image_data;
  const bool text_mode = job.kind == FORMAT_KIND_PDF_TEXT;
  if (text_mode && job.graphics != 0) image_records(job, doc, image_data);
  std::deque<std::vector<FormatPDFCellRecord>> cells;
  table_records(job, resolution, doc, cells);
  title_records(job, resolution, doc);
  FormatPDFTextCursor cursor;
  cursor.sequences[0] = &sequence;
  cursor.sequence_count = 1;
  FormatPDFParams params = {};
  params.text_items = &cursor;
  params.page_width = static_cast<uint16_t>(std::clamp(job.width, 0, 0xFFFF));
  params.page_height = static_cast<uint16_t>(std::clamp(job.height, 0, 0xFFFF));
  params.flags = static_cast<uint32_t>(job.flags);
  params.output_path = job.output.c_str();
  params.append = job.append != 0 && file_has_bytes(job.output) ? 1 : 0;
  params.images_present = text_mode && job.graphics != 0 && doc.images.count() > 0 ? 1 : 0;
  params.user_data = 0;
  params.mode = text_mode ? PDF_MODE_TEXT : (job.model.characters == 0 ? PDF_MODE_IMAGE : PDF_MODE_IMAGE_TEXT);  // note 3
  params.image_callback = job.page_image;
  params.language = 0;
  params.charset = static_cast<uint16_t>(job.charset);
  params.open_action = 1;
  int r;
  try {
    r = smith.create(&doc, &params);
  } catch (...) {
    r = PDF_ERR_PAGES;
  }
  if (r != 1) {
    job_report(job, FORMAT_ERROR_PDF_BASE + (r < 0 ? -r : 0));
    return -1;
  }
  return job.model.characters;
}
