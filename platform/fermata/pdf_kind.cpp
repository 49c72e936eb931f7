/*
 * pdf_kind.cpp: PDF documents (target kinds 25 and 26) through libpdfsmith.so.
 *
 *   ItemSequence          the page's text items for the plug-in's cursor
 *   PdfSmith              the plug-in loaded from the program folder, unloaded with the job
 *   text_items            one item per word, in stream order
 *   image_records         the graphic windows of mode 25 with pictures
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
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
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

void text_items(const FormatJob &job, int32_t resolution, TextStore &store, ItemSequence &sequence) {
  const unsigned char *table = job_code_table(job.charset);
  int32_t number = 0;
  for (const PageZone &zone : job.model.zones) {
    if (zone.kind == 1) continue;
    for (const PageLine &line : zone.lines) {
      const double points = line_font_points(line, resolution);
      const int32_t baseline = to_300(line_baseline(line), resolution);
      for (size_t k = 0; k < line.words.size(); ++k) {
        const PageWord &word = line.words[k];
        if (word.chars.empty()) continue;
        const bool fixed = (word.style & STYLE_FIXED) != 0;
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
