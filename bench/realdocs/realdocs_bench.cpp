// realdocs_bench: the real-document set: typeset pages nobody here drew, read through an
// unattended run of the program, through the engine alone and through Tesseract, in one run.
//
//   realdocs_bench --make DIR | --make-held-out DIR | --make-small-print DIR
//                  | --make-thresholded DIR | --make-tables DIR
//   realdocs_bench [--data DIR] [--program FILE] [--no-tesseract] [--no-program] [--show]
//                  [--zones] [--rasters DIR] [--only TEXT] [--each-page] [--cpu-time] DIR
//
// --make writes the set into DIR: pages of the PDF manuals and articles of Debian's TeX
// documentation packages (columns, tables, coloured tables, numbered lines, small print), and
// pages laid out by LibreOffice from HTML written here (a newspaper and a magazine page with
// photographs from Debian's desktop backgrounds beside and around the text, two tables with
// coloured header bands and striped rows). Every source page is rasterised by pdftoppm in two of
// the variants of kVariants (colour or grey, 72 to 300 dpi, PNG or JPEG of quality 60 to 90, the
// resolution tagged or not, some worn as scans: skew, uneven lighting, blur, noise, thresholding)
// as <source>-<variant>.png|jpg with its truth <source>-<variant>.txt (pdftotext of the page).
// --make-held-out writes the held-out set the same way from other sources (two-column articles,
// manuals and tables of the same packages, a coloured table page and a brochure with photographs)
// in other variants (100 to 250 dpi): pages never looked at while the program is tuned, to check
// that what was learnt on the set holds on pages never seen. --make-small-print writes pages of
// columns with footnotes, code and marginal notes from still other documents in grey and colour at
// 96 and 100 dpi (kSmallPrintSources). --make-thresholded writes pages of still other documents
// worn as scans and thresholded at 120, 150 and 200 dpi (kThresholdedSources): thin strokes
// broken by the threshold. --make-tables writes the set's table pages and two more pages of
// coloured bands and stripes (stacked tables, header bands of light and dark colours), worn as
// scans at 150 to 200 dpi (kTableSources). Nothing of these sets is kept in the repository: they are made at
// bench time.
//
// Reading a folder prints, page by page and by group (kind of document, resolution, colour,
// wear), the characters, words and words in any order found by:
//   program  "quillora -auto JOB -input PAGE" (Unicode text), one run per page, timed from start
//            to exit: the program's own road (its image reading, binarisation and zoning);
//   engine   the page loaded, made bilevel by the engine's adaptive converter and read with the
//            engine's own zones (do_zones), timed from handing over the page;
//   tess     Tesseract 5 (psm 3, one thread), all pages in one run, its time divided by the pages.
// and the speed ratios of the three. --zones prints the zones that the engine found on each page
// (reading-order number, kind, box) under its row; --rasters DIR writes each page as the program
// makes it bilevel into DIR/<page>.pbm. The program starts once for each page (its data loading
// and linking counted each time), Tesseract once for all: with --each-page Tesseract is also run
// once for each page, timed from start to exit; its columns then give those runs, and the speed
// line sets the program beside them and the engine (its data loaded once) beside the one run.
// --cpu-time times every run by the processor time it took (user + system: the program's and
// Tesseract's from the kernel's count of finished children, the engine's from this process's
// clock) in place of the time from start to exit, so that a shared, busy machine does not move
// the figures.
//
// Notes
//  1. Texts are scored as every page bench scores them (bench/accuracy/text_score.h): after
//     folding (runs of blanks made one space, ligatures spelled out, curly quotes and dashes made
//     plain, soft hyphens dropped); words in any order are the share of the truth's words found in
//     the result, each result word used once, so reading order in columns and tables counts only
//     in the character and word figures.
//  2. The truth is pdftotext's text of the page (headers and page numbers included). For the
//     pages laid out by LibreOffice it is the text in the order of the page's content (-raw): the
//     documents' own order, column after column and table rows left to right, where pdftotext's
//     layout order takes paragraphs across the columns and bold cells out of their rows. TeX's
//     pages keep the layout order (their content order splits words such as the TeX logos),
//     but for the pages of columns, where that order mixes the columns line by line: theirs is
//     the content order (TeX sets column after column), the logos joined again and a running
//     header and footer put in their place (Source::parts; content_order_truth).
//     Pictures' own text (none on these pages' photographs) is not in the truth.
//  3. The set's source files come from the packages in scripts/deps/bench/realdocs.list; a source that
//     is missing is reported and the set is not made.
#include <png.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_binarize.h"
#include "app/document/page_document.h"
#include "app/document/settings/settings.h"
#include "app/document/working_image.h"
#include "app/foundation/raster_buffer.h"
#include "bench/accuracy/text_score.h"
#include "imaging/binarize.h"
#include "platform/imaging/bitmap.h"
#include "tests/engine_e2e/page_reader.h"

#include "bench/support/bench_tools.h"

namespace fs = std::filesystem;
using quillora_e2e::BilevelImage;

namespace {

// ---- sources and variants ----

enum class Kind { kArticle, kManual, kTable, kNumbered, kPhoto };

const char *kind_name(Kind k) {
  switch (k) {
    case Kind::kArticle: return "columns";
    case Kind::kManual: return "manual";
    case Kind::kTable: return "table";
    case Kind::kNumbered: return "numbered";
    case Kind::kPhoto: return "photo";
  }
  return "?";
}

struct Source {
  const char *name;
  const char *pdf;  // under kTexDocs, or an HTML document of this file (html_documents) when null
  int page;
  Kind kind;
  // Column pages of TeX (note 2): the page's parts in reading order as boxes "x y w h" in points,
  // separated by ';' (a running header and footer set apart from the columns), or null for the
  // whole page.
  const char *parts = nullptr;
};

constexpr const char *kTexDocs = "/usr/share/doc/texlive-doc/";
constexpr const char *kPhotos = "/usr/share/backgrounds/mate/nature/";

const Source kSources[] = {
    {"tugboat", "bibtex/babelbib/tugboat-babelbib.pdf", 1, Kind::kArticle, "0 0 596 65;0 65 596 665;0 730 596 112"},
    {"ltnews", "latex/base/ltnews01.pdf", 1, Kind::kArticle},
    {"multicol", "latex/tools/multicol.pdf", 2, Kind::kArticle},
    {"usrguide", "latex/base/usrguide.pdf", 2, Kind::kManual},
    {"btxdoc", "bibtex/base/btxdoc.pdf", 2, Kind::kManual},
    {"natbib", "latex/natbib/natbib.pdf", 3, Kind::kManual},
    {"fancyhdr", "latex/fancyhdr/fancyhdr.pdf", 3, Kind::kManual},
    {"paper", "latex/hyperref/paper.pdf", 1, Kind::kManual},
    {"caption", "latex/caption/caption.pdf", 3, Kind::kManual},
    {"booktabs", "latex/booktabs/booktabs.pdf", 4, Kind::kTable},
    {"colortbl", "latex/colortbl/colortbl.pdf", 5, Kind::kTable},
    {"xcolor", "latex/xcolor/xcolor.pdf", 4, Kind::kTable},
    {"lineno", "latex/lineno/lineno.pdf", 2, Kind::kNumbered},
    {"bands", nullptr, 1, Kind::kTable},
    {"stripes", nullptr, 1, Kind::kTable},
    {"newspaper", nullptr, 1, Kind::kPhoto},
    {"magazine", nullptr, 1, Kind::kPhoto},
    {"gallery", nullptr, 1, Kind::kPhoto},
};

// The held-out set (--make-held-out): other documents of the same packages and other
// resolutions, never looked at while the program is tuned on the set above.
const Source kHeldOutSources[] = {
    {"ftnright", "latex/tools/ftnright.pdf", 2, Kind::kArticle},
    {"fix2col", "latex/fix2col/fix2col.pdf", 1, Kind::kArticle},
    {"geometry", "latex/geometry/geometry.pdf", 4, Kind::kManual},
    {"microtype", "latex/microtype/microtype.pdf", 6, Kind::kManual},
    {"ctable", "latex/ctable/ctable.pdf", 6, Kind::kTable},
    {"dcolumn", "latex/tools/dcolumn.pdf", 2, Kind::kTable},
    {"ledger", nullptr, 1, Kind::kTable},
    {"brochure", nullptr, 1, Kind::kPhoto},
};

enum class Wear { kNone, kScan, kThreshold };

struct Variant {
  const char *name;
  int dpi;
  bool colour;
  int jpeg;  // JPEG quality, 0 for PNG
  bool tagged;
  Wear wear;
};

const Variant kVariants[] = {
    {"c300", 300, true, 0, true, Wear::kNone},        {"g150j", 150, false, 75, true, Wear::kNone},
    {"c96u", 96, true, 0, false, Wear::kNone},        {"c200j", 200, true, 85, true, Wear::kNone},
    {"g300s", 300, false, 70, true, Wear::kScan},     {"c150", 150, true, 0, true, Wear::kNone},
    {"g96j", 96, false, 90, true, Wear::kNone},       {"g200t", 200, false, 0, true, Wear::kThreshold},
    {"c150su", 150, true, 60, false, Wear::kScan},    {"c72", 72, true, 0, true, Wear::kNone},
    {"g200s", 200, false, 80, true, Wear::kScan},     {"c300j", 300, true, 65, true, Wear::kNone},
};

const Variant kHeldOutVariants[] = {
    {"c120u", 120, true, 0, false, Wear::kNone},    {"g250j", 250, false, 80, true, Wear::kNone},
    {"c100j", 100, true, 85, true, Wear::kNone},    {"g180s", 180, false, 75, true, Wear::kScan},
    {"c250", 250, true, 0, true, Wear::kNone},      {"g120t", 120, false, 0, true, Wear::kThreshold},
    {"c180su", 180, true, 70, false, Wear::kScan},  {"g100", 100, false, 0, true, Wear::kNone},
};

// The small-print set (--make-small-print): pages of two columns with footnotes, code blocks
// and marginal notes from other documents than both sets above, each in every one of the
// screen resolutions below: where small print sits beside the text of the next column or block.
const Source kSmallPrintSources[] = {
    {"ltnews20", "latex/base/ltnews20.pdf", 1, Kind::kArticle},
    {"ltnews29", "latex/base/ltnews29.pdf", 1, Kind::kArticle},
    {"ltnews31", "latex/base/ltnews31.pdf", 4, Kind::kArticle},
    {"ltnews32", "latex/base/ltnews32.pdf", 1, Kind::kArticle},
    {"ltnews34", "latex/base/ltnews34.pdf", 1, Kind::kArticle},
    {"ltnews34b", "latex/base/ltnews34.pdf", 2, Kind::kArticle},
    {"l3news10", "latex/l3kernel/l3news10.pdf", 1, Kind::kArticle},
    {"dvipdfmx", "dvipdfmx/dvipdfmx-special.pdf", 2, Kind::kManual},
    {"l3bitset", "latex/l3experimental/l3bitset/l3bitset.pdf", 4, Kind::kManual},
    {"tabularx", "latex/tools/tabularx.pdf", 4, Kind::kManual},
    {"listing", nullptr, 1, Kind::kArticle},
    {"notes", nullptr, 1, Kind::kArticle},
};

const Variant kSmallPrintVariants[] = {
    {"g100", 100, false, 0, true, Wear::kNone},
    {"g96", 96, false, 0, true, Wear::kNone},
    {"c100", 100, true, 0, true, Wear::kNone},
};

// The thresholded set (--make-thresholded): serif, sans and typewriter print of other documents,
// worn and thresholded at three resolutions, to work on broken print without tuning on the
// held-out set's thresholded pages.
const Source kThresholdedSources[] = {
    {"amsldoc", "latex/amsmath/amsldoc.pdf", 5, Kind::kManual},
    {"grfguide", "latex/graphics/grfguide.pdf", 3, Kind::kManual},
    {"etoolbox", "latex/etoolbox/etoolbox.pdf", 4, Kind::kManual},
    {"float", "latex/float/float.pdf", 2, Kind::kManual},
    {"psnfss", "latex/psnfss/psnfss2e.pdf", 3, Kind::kTable},
    {"ragged2e", "latex/ragged2e/ragged2e.pdf", 3, Kind::kManual},
    {"beamer", "latex/beamer/beameruserguide.pdf", 20, Kind::kManual},
    {"ltnews05", "latex/base/ltnews05.pdf", 1, Kind::kManual},
    {"listings", "latex/listings/listings.pdf", 6, Kind::kManual},
    {"footnote", "latex/mdwtools/footnote.pdf", 2, Kind::kManual},
};

const Variant kThresholdedVariants[] = {
    {"g120t", 120, false, 0, true, Wear::kThreshold},
    {"g150t", 150, false, 0, true, Wear::kThreshold},
    {"g200t", 200, false, 0, true, Wear::kThreshold},
};

struct SetPlan {
  const Source *sources;
  int source_count;
  const Variant *variants;
  int variant_count;
  bool every_variant = false;  // each source in all the variants, not two of them
};

// The table set (--make-tables): the set's table sources and two more pages of coloured bands,
// worn as scans, grey and colour, at 150 to 200 dpi: to work on header bands, stripes and cell
// order without tuning on the held-out set's table pages.
const Source kTableSources[] = {
    {"bands", nullptr, 1, Kind::kTable},         {"stripes", nullptr, 1, Kind::kTable},
    {"accounts", nullptr, 1, Kind::kTable},      {"stock", nullptr, 1, Kind::kTable},
    {"booktabs", "latex/booktabs/booktabs.pdf", 4, Kind::kTable},
    {"colortbl", "latex/colortbl/colortbl.pdf", 5, Kind::kTable},
};

const Variant kTableVariants[] = {
    {"g150s", 150, false, 75, true, Wear::kScan},
    {"g180s", 180, false, 80, true, Wear::kScan},
    {"c200su", 200, true, 70, false, Wear::kScan},
};

const SetPlan kSet = {kSources, int(std::size(kSources)), kVariants, int(std::size(kVariants))};
const SetPlan kHeldOut = {kHeldOutSources, int(std::size(kHeldOutSources)), kHeldOutVariants,
                          int(std::size(kHeldOutVariants))};
const SetPlan kSmallPrint = {kSmallPrintSources, int(std::size(kSmallPrintSources)), kSmallPrintVariants,
                             int(std::size(kSmallPrintVariants)), true};
const SetPlan kTables = {kTableSources, int(std::size(kTableSources)), kTableVariants,
                          int(std::size(kTableVariants)), true};
const SetPlan kThresholded = {kThresholdedSources, int(std::size(kThresholdedSources)), kThresholdedVariants,
                              int(std::size(kThresholdedVariants)), true};

// The two variants of source i: spread so that every variant meets every kind of source.
std::vector<int> variants_of(int i, int count) { return {(2 * i) % count, (2 * i + 7) % count}; }

std::vector<int> variants_of(const SetPlan &plan, int i) {
  if (!plan.every_variant) return variants_of(i, plan.variant_count);
  std::vector<int> all(size_t(plan.variant_count));
  for (int v = 0; v < plan.variant_count; ++v) all[size_t(v)] = v;
  return all;
}

// ---- the HTML documents ----

const char *const kProse[] = {
    "The harbour authority announced on Monday that the old eastern pier will close for repairs at the end of "
    "the month. Engineers who inspected the structure in the spring found that several of the wooden piles had "
    "rotted below the waterline, and that the stone facing of the outer wall had shifted by almost four "
    "centimetres since the last survey.",
    "Fishing boats that normally land their catch at the pier will use the western quay while the work is "
    "carried out. The market hall will stay open, but traders have been asked to move their stalls closer to "
    "the car park so that lorries can reach the building site without crossing the square.",
    "Local residents gave the plans a mixed welcome. Several people at the public meeting said that they had "
    "been asking for the repairs for years, while others were worried about noise and about the loss of "
    "parking spaces during the busy summer season. The council promised to publish a timetable of the work "
    "before the first machines arrive.",
    "The cost of the project is estimated at 2.4 million, of which about two thirds will come from the "
    "regional development fund. The rest will be paid from the harbour's own reserves and from a small rise "
    "in the mooring fees, which has already been agreed with the boat owners' association.",
    "Visitors to the town can still walk along the northern wall, where the view across the bay is at its "
    "best in the early evening. A temporary footbridge will link the two halves of the promenade, and the "
    "lifeboat station will remain fully operational throughout the work.",
    "Naturalists have welcomed one unexpected benefit of the closure. The sheltered water behind the pier is "
    "a feeding ground for seabirds in the winter months, and a quieter harbour may encourage more of them to "
    "stay. A local school has started a project to count the birds every week until the pier reopens.",
};

std::string prose_paragraphs(int first, int count, const char *style = "") {
  std::string html;
  for (int k = 0; k < count; ++k)
    html += std::string("<p style=\"text-align: justify; ") + style + "\">" + kProse[(first + k) % 6] + "</p>\n";
  return html;
}

// A photograph `width` by `height` pixels of 1/96 inch, floated to `align` when given.
std::string photo(const char *file, int width, int height, const char *align) {
  std::string html = "<img src=\"file://" + std::string(kPhotos) + file + "\" width=\"" + std::to_string(width) +
                     "\" height=\"" + std::to_string(height) + "\"";
  if (align != nullptr) html += std::string(" align=\"") + align + "\" hspace=\"12\" vspace=\"6\"";
  return html + ">";
}

std::string table_html(const char *head, const char *head_ink, const char *stripe, bool rules) {
  const char *const rows[][4] = {
      {"Region", "Orders", "Revenue", "Change"},
      {"North East", "1,204", "84,310", "+4.2%"},
      {"North West", "986", "67,025", "-1.8%"},
      {"Midlands", "1,577", "112,940", "+7.5%"},
      {"South East", "2,318", "171,466", "+2.9%"},
      {"South West", "842", "55,108", "-0.6%"},
      {"Wales", "615", "39,870", "+1.1%"},
      {"Scotland", "1,093", "76,554", "+3.4%"},
      {"Northern Ireland", "402", "25,317", "-2.3%"},
      {"Total", "9,037", "632,590", "+3.1%"},
  };
  std::string html = std::string("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"5\"") +
                     (rules ? " border=\"1\"" : "") + " style=\"border-collapse: collapse\">\n";
  for (int r = 0; r < 10; ++r) {
    html += "<tr>";
    for (int c = 0; c < 4; ++c) {
      std::string cell = r == 0 ? "<th" : "<td";
      cell += c == 0 ? " align=\"left\"" : " align=\"right\"";
      if (r == 0) cell += std::string(" bgcolor=\"") + head + "\"";
      else if (r % 2 == 0) cell += std::string(" bgcolor=\"") + stripe + "\"";
      cell += ">";
      if (r == 0) cell += std::string("<font color=\"") + head_ink + "\">" + rows[r][c] + "</font></th>";
      else cell += std::string(r == 9 ? "<b>" : "") + rows[r][c] + (r == 9 ? "</b>" : "") + "</td>";
      html += cell;
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

std::string html_document(const std::string &name) {
  std::string html = "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: 'Liberation Serif'; "
                     "font-size: 10pt\">\n";
  if (name == "bands") {
    html += "<p style=\"font-size: 18pt; color: #ffffff; background: #1f4e79\"><b>Quarterly sales by region</b></p>\n";
    html += prose_paragraphs(3, 1);
    html += table_html("#1f4e79", "#ffffff", "#dbe7f3", false);
    html += "<p style=\"font-size: 8pt\">Figures in thousands; change against the same quarter last year.</p>\n";
    html += prose_paragraphs(1, 2);
    html += table_html("#c00000", "#ffffff", "#fbe4d5", true);
  } else if (name == "stripes") {
    html += "<p style=\"font-size: 16pt; color: #375623\"><b>Annual report: operations</b></p>\n";
    html += table_html("#70ad47", "#000000", "#e2efd9", false);
    html += prose_paragraphs(4, 1, "background: #fff2cc");
    html += table_html("#7f6000", "#ffe699", "#f2f2f2", true);
    html += prose_paragraphs(5, 1);
  } else if (name == "accounts") {
    // Two tables one under the other with only a caption between them.
    html += "<p style=\"font-size: 16pt; color: #548235\"><b>Accounts by quarter</b></p>\n";
    html += prose_paragraphs(0, 1);
    html += table_html("#a9d08e", "#000000", "#e2efd9", false);
    html += "<p style=\"font-size: 8pt\">Second half of the year:</p>\n";
    html += table_html("#548235", "#ffffff", "#ededed", false);
    html += prose_paragraphs(4, 1);
  } else if (name == "stock") {
    html += "<p style=\"font-size: 18pt; color: #ffffff; background: #7030a0\"><b>Stock held at the depots</b></p>\n";
    html += table_html("#ffc000", "#000000", "#fff2cc", true);
    html += prose_paragraphs(2, 2, "font-size: 9pt");
    html += table_html("#4472c4", "#ffffff", "#d9e1f2", true);
  } else if (name == "newspaper") {
    html += "<p style=\"font-size: 26pt; font-family: 'Liberation Sans'\"><b>Old pier to close for repairs</b></p>\n";
    html += "<p>" + photo("Storm.jpg", 600, 400, nullptr) + "</p>\n";
    html += "<p style=\"font-size: 8pt\"><i>Storm clouds over the bay: the eastern pier has stood for a century.</i></p>\n";
    html += "<multicol cols=\"3\" gutter=\"18\">\n" + prose_paragraphs(0, 6, "font-size: 9pt") + "</multicol>\n";
  } else if (name == "magazine") {
    html += "<p style=\"font-size: 20pt; color: #7030a0\"><b>Life on the water</b></p>\n";
    html += "<p>" + photo("Dune.jpg", 300, 188, "right") + "</p>\n" + prose_paragraphs(0, 3);
    html += "<p>" + photo("GreenMeadow.jpg", 260, 208, "left") + "</p>\n" + prose_paragraphs(3, 3);
  } else if (name == "ledger") {
    html += "<p style=\"font-size: 16pt; color: #833c0b\"><b>Branch results</b></p>\n";
    html += prose_paragraphs(2, 1);
    html += table_html("#833c0b", "#ffffff", "#fce4d6", true);
    html += prose_paragraphs(5, 1, "background: #deebf7");
    html += table_html("#2e75b6", "#ffffff", "#ddebf7", false);
  } else if (name == "brochure") {
    html += "<p style=\"font-size: 22pt; font-family: 'Liberation Sans'; color: #385723\"><b>Gardens by the bay</b></p>\n";
    html += "<p>" + photo("Garden.jpg", 280, 180, "left") + "</p>\n" + prose_paragraphs(1, 2);
    html += "<multicol cols=\"2\" gutter=\"20\">\n" + prose_paragraphs(3, 3, "font-size: 9pt") + "</multicol>\n";
    html += "<p>" + photo("TwoWings.jpg", 560, 300, nullptr) + "</p>\n";
  } else if (name == "listing" || name == "notes") {
    // Two columns (a table without borders): a block of code at the foot of one column beside
    // numbered notes in small print in the other, as a journal sets its footnotes.
    const char *const code[] = {"\\setlength{\\columnsep}{18pt}", "\\renewcommand{\\footnoterule}{}",
                                "\\newcommand{\\note}[1]{\\footnote{#1}}", "\\begin{document}",
                                "\\input{harbour-report}", "\\end{document}"};
    const bool left_code = name == "listing";
    std::string listing = "<pre style=\"font-family: 'Liberation Mono'; font-size: 9pt\">";
    for (int k = left_code ? 3 : 0; k < 6; ++k) listing += std::string(code[k]) + "\n";  // short lines or all
    listing += "</pre>\n";
    std::string small = "<p style=\"font-size: " + std::string(left_code ? "8pt" : "7.5pt") + "\">";
    for (int k = 0; k < 5; ++k) small += (k ? "<br>" : "") + std::to_string(k + 1) + ". " + kProse[(k + 4) % 6] + "\n";
    small += "</p>\n";
    const std::string with_code = prose_paragraphs(0, 3) + listing, with_notes = prose_paragraphs(3, 1) + small;
    html += "<p style=\"font-size: 16pt\"><b>" + std::string(left_code ? "Repairs to the pier" : "The harbour in winter") +
            "</b></p>\n<table width=\"100%\" cellspacing=\"0\" cellpadding=\"8\"><tr><td width=\"50%\" valign=\"top\">" +
            (left_code ? with_code : with_notes) + "</td><td width=\"50%\" valign=\"top\">" +
            (left_code ? with_notes : with_code) + "</td></tr></table>\n";
  } else {  // gallery: photographs around two columns of text
    html += "<p style=\"font-size: 18pt\"><b>A week at the coast</b></p>\n";
    html += "<table width=\"100%\"><tr><td>" + photo("Aqua.jpg", 200, 125, nullptr) + "</td><td>" +
            photo("LadyBird.jpg", 200, 125, nullptr) + "</td><td>" + photo("RainDrops.jpg", 200, 125, nullptr) +
            "</td></tr></table>\n";
    html += "<multicol cols=\"2\" gutter=\"24\">\n" + prose_paragraphs(2, 4) + "</multicol>\n";
    html += "<p>" + photo("YellowFlower.jpg", 560, 350, nullptr) + "</p>\n";
  }
  return html + "</body></html>\n";
}

// ---- running programs ----



std::string find_program(const char *name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

// ---- pixels ----

struct Pixels {
  int width = 0, height = 0, channels = 1;
  std::vector<unsigned char> data;
  unsigned char &at(int x, int y, int c) { return data[(size_t(y) * width + x) * channels + c]; }
};

bool read_pnm(const std::string &path, Pixels *image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> image->width >> image->height >> maxval;
  in.get();
  if (!in || (magic != "P5" && magic != "P6") || maxval != 255 || image->width <= 0 || image->height <= 0 ||
      image->width > 32767 || image->height > 32767)
    return false;
  image->channels = magic == "P5" ? 1 : 3;
  image->data.resize(size_t(image->width) * image->height * image->channels);
  return bool(in.read(reinterpret_cast<char *>(image->data.data()), std::streamsize(image->data.size())));
}

// A scanner's wear: turned by `degrees` (bilinear, white outside), lit unevenly (the far corner
// about a quarter darker), blurred by a 3 x 3 kernel, and noise of about `amplitude` levels.
void wear_as_scan(Pixels &p, double degrees, int amplitude) {
  const int w = p.width, h = p.height, n = p.channels;
  Pixels out = p;
  const double a = degrees * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a), cx = w / 2.0, cy = h / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double sx = ca * (x - cx) + sa * (y - cy) + cx, sy = -sa * (x - cx) + ca * (y - cy) + cy;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      for (int c = 0; c < n; ++c) {
        auto px = [&](int u, int v) { return (u < 0 || v < 0 || u >= w || v >= h) ? 255.0 : double(p.at(u, v, c)); };
        const double v = (1 - fy) * ((1 - fx) * px(x0, y0) + fx * px(x0 + 1, y0)) +
                         fy * ((1 - fx) * px(x0, y0 + 1) + fx * px(x0 + 1, y0 + 1));
        const double light = 1.0 - 0.24 * (0.6 * x / w + 0.4 * y / h);
        out.at(x, y, c) = static_cast<unsigned char>(std::clamp(v * light, 0.0, 255.0));
      }
    }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c) {
        int sum = 0, weight = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int u = std::clamp(x + dx, 0, w - 1), v = std::clamp(y + dy, 0, h - 1);
            const int k = (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1);
            sum += out.at(u, v, c) * k, weight += k;
          }
        p.at(x, y, c) = static_cast<unsigned char>(std::clamp(sum / weight + bench_tools::scan_noise(amplitude), 0, 255));
      }
}

void threshold(Pixels &p, int level) {
  for (unsigned char &v : p.data) v = v < level ? 0 : 255;
}

bool write_png(const std::string &path, const Pixels &p, int dpi) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, p.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (dpi > 0) {
    const png_uint_32 per_metre = png_uint_32(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (int y = 0; y < p.height; ++y)
    png_write_row(png, const_cast<png_bytep>(p.data.data() + size_t(y) * p.width * p.channels));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool write_jpeg(const std::string &path, const Pixels &p, int dpi, int quality) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(p.width);
  cinfo.image_height = JDIMENSION(p.height);
  cinfo.input_components = p.channels;
  cinfo.in_color_space = p.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.density_unit = dpi > 0 ? 1 : 0;
  cinfo.X_density = cinfo.Y_density = UINT16(dpi > 0 ? dpi : 1);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(p.data.data() + size_t(cinfo.next_scanline) * p.width * p.channels);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

// The truth of a TeX page of columns (note 2): pdftotext's text in the order of the page's content
// (TeX sets column after column), part by part, written into `truth`. The content order breaks
// the TeX logos into lines of their raised and lowered letters ("L", "A", "TEX"), joined again
// here, and gives a watermark set letter by letter as lines of one lowercase letter, dropped;
// words broken at a line's end are joined as pdftotext's layout order joins them.
bool content_order_truth(const Source &s, const std::string &pdf, const std::string &truth) {
  const std::string page = std::to_string(s.page);
  std::vector<std::string> boxes;
  for (std::string rest = s.parts != nullptr ? s.parts : ""; !rest.empty();) {
    const size_t end = rest.find(';');
    boxes.push_back(rest.substr(0, end));
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  if (boxes.empty()) boxes.push_back("");
  std::string text;
  for (const std::string &box : boxes) {
    std::vector<std::string> to_text = {"pdftotext", "-f", page, "-l", page, "-enc", "UTF-8", "-raw"};
    std::istringstream xywh(box);
    for (const char *flag : {"-x", "-y", "-W", "-H"}) {
      std::string v;
      if (xywh >> v) to_text.push_back(flag), to_text.push_back(v);
    }
    to_text.push_back(pdf);
    to_text.push_back(truth);
    if (!bench_tools::run_program(to_text)) return false;
    std::istringstream part(bench_tools::read_file(truth));
    for (std::string line; std::getline(part, line);) {
      line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
      if (line.empty() || (line.size() == 1 && line[0] >= 'a' && line[0] <= 'z')) continue;  // a watermark's letter
      text += line + '\n';
    }
  }
  for (const char *split : {"L\nA\nTEX", "L\nATEX"}) {  // one logo
    for (size_t at; (at = text.find(split)) != std::string::npos;) text.replace(at, std::strlen(split), "LATEX");
  }
  // Words broken at a line's end joined, as pdftotext joins them on the other TeX pages.
  auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  for (size_t at = 1; (at = text.find("-\n", at)) != std::string::npos;) {
    if (letter(text[at - 1]) && at + 2 < text.size() && letter(text[at + 2])) text.erase(at, 2);
    else at += 2;
  }
  std::ofstream out(truth, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

// ---- make ----

int make_set(const std::string &folder, const SetPlan &plan) {
  const std::string src = folder + "/src";
  std::error_code ec;
  fs::create_directories(src, ec);
  if (ec) return std::fprintf(stderr, "cannot make %s\n", src.c_str()), 1;
  std::vector<std::string> convert = bench_tools::soffice_to_pdf(folder, src);
  const size_t no_documents = convert.size();
  for (int i = 0; i < plan.source_count; ++i) {
    const Source &s = plan.sources[i];
    if (s.pdf != nullptr) {
      if (!fs::exists(std::string(kTexDocs) + s.pdf))
        return std::fprintf(stderr, "missing %s%s (install scripts/deps/bench/realdocs.list)\n", kTexDocs, s.pdf), 1;
      continue;
    }
    std::ofstream(src + "/" + s.name + ".html") << html_document(s.name);
    convert.push_back(src + "/" + s.name + ".html");
  }
  if (convert.size() > no_documents) {  // pages laid out by LibreOffice
    if (!fs::exists(std::string(kPhotos) + "Storm.jpg"))
      return std::fprintf(stderr, "missing the photographs of %s (install scripts/deps/bench/realdocs.list)\n", kPhotos), 1;
    if (!bench_tools::run_program(convert)) return std::fprintf(stderr, "soffice could not convert the documents\n"), 1;
  }
  int written = 0;
  for (int i = 0; i < plan.source_count; ++i) {
    const Source &s = plan.sources[i];
    const std::string pdf = s.pdf != nullptr ? std::string(kTexDocs) + s.pdf : src + "/" + s.name + ".pdf";
    if (!fs::exists(pdf)) return std::fprintf(stderr, "no %s\n", pdf.c_str()), 1;
    const std::string page = std::to_string(s.page);
    std::string truth = src + "/" + s.name + ".txt";
    // Note 2: LibreOffice's pages and TeX's columns in the order of their content, TeX's other
    // pages as pdftotext lays them out.
    std::vector<std::string> to_text = {"pdftotext", "-f", page, "-l", page, "-enc", "UTF-8"};
    if (s.pdf == nullptr) to_text.push_back("-raw");
    to_text.push_back(pdf);
    to_text.push_back(truth);
    const bool columns = s.pdf != nullptr && s.kind == Kind::kArticle;
    if (!(columns ? content_order_truth(s, pdf, truth) : bench_tools::run_program(to_text)))
      return std::fprintf(stderr, "pdftotext failed on %s\n", pdf.c_str()), 1;
    for (int v : variants_of(plan, i)) {
      const Variant &var = plan.variants[v];
      const std::string base = src + "/" + s.name + "-" + std::to_string(var.dpi) + (var.colour ? "c" : "g");
      const std::string pnm = base + (var.colour ? ".ppm" : ".pgm");
      if (!fs::exists(pnm)) {
        std::vector<std::string> raster = {"pdftoppm", "-r", std::to_string(var.dpi), "-f", page, "-l", page, "-singlefile"};
        if (!var.colour) raster.push_back("-gray");
        raster.push_back(pdf);
        raster.push_back(base);
        if (!bench_tools::run_program(raster)) return std::fprintf(stderr, "pdftoppm failed on %s\n", pdf.c_str()), 1;
      }
      Pixels pixels;
      if (!read_pnm(pnm, &pixels)) return std::fprintf(stderr, "cannot read %s\n", pnm.c_str()), 1;
      bench_tools::seed_scan_noise(2024u + uint32_t(i * 31 + v));
      if (var.wear != Wear::kNone) wear_as_scan(pixels, (i % 2 ? -0.9 : 0.7) + 0.1 * v / plan.variant_count, 10);
      if (var.wear == Wear::kThreshold) threshold(pixels, 150);
      const std::string name = folder + "/" + s.name + "-" + var.name;
      const int dpi = var.tagged ? var.dpi : 0;
      const bool ok = var.jpeg > 0 ? write_jpeg(name + ".jpg", pixels, dpi, var.jpeg) : write_png(name + ".png", pixels, dpi);
      if (!ok) return std::fprintf(stderr, "cannot write %s\n", name.c_str()), 1;
      fs::copy_file(truth, name + ".txt", fs::copy_options::overwrite_existing, ec);
      if (ec) return std::fprintf(stderr, "cannot write %s.txt\n", name.c_str()), 1;
      ++written;
    }
  }
  std::printf("%d pages written into %s\n", written, folder.c_str());
  return 0;
}

// ---- scores (note 1: text_score.h) ----

using text_score::folded;
using Score = text_score::TextFigures;

Score score(const std::u32string &truth, const std::u32string &reading, double seconds) {
  return text_score::score_page(truth, reading, seconds);
}

// ---- the three readers ----

// The page made bilevel by the engine's adaptive converter, at the file's resolution (300 dpi
// when it gives none, as the engine assumes).
struct RowSource {
  const Bitmap *image;
  int row;
};

int next_row(void *source, int next, unsigned char *row) {
  RowSource *s = static_cast<RowSource *>(source);
  s->row = next == 0 ? 0 : s->row + 1;
  if (s->row >= s->image->height) return 0;
  const unsigned char *in = s->image->data + size_t(s->image->bytes_per_line) * size_t(s->row);
  for (int x = 0; x < s->image->width; ++x)  // blue, green, red to red, green, blue
    row[3 * x] = in[3 * x + 2], row[3 * x + 1] = in[3 * x + 1], row[3 * x + 2] = in[3 * x];
  return 0;
}

int free_block(void *block) {
  std::free(block);
  return 0;
}

bool load_bilevel(const std::string &path, BilevelImage *out) {
  Bitmap b;
  bitmap_init(&b);
  ImagingLoadOptions options;
  imaging_default_load_options(&options, 1);
  if (imaging_load(path.c_str(), &b, 24, BITMAP_ORDER_TOP_DOWN, &options) != IMAGING_OK) return false;
  const int dpi = b.x_res > 0 ? b.x_res : 300;
  *out = BilevelImage(b.width, b.height, dpi);
  RowSource source{&b, -1};
  const size_t stride = size_t((b.width + 31) / 32) * 4;
  std::vector<unsigned char> bits(stride * size_t(b.height));
  const bool ok = binarize_adaptive(1, std::malloc, free_block, next_row, &source, BINARIZE_RGB, b.width, 0, b.width, 0,
                                    b.height, bits.data()) == 0;
  bitmap_free_image(&b);
  if (!ok) return false;
  for (int y = 0; y < out->height(); ++y) std::memcpy(out->row(y), bits.data() + stride * y, size_t(out->stride()));
  return true;
}

// --rasters: the page made bilevel as the program makes it (its image reading, enlargement of
// small print, conversion, dark bars and photographs; no straightening), written as a PBM file.
bool write_program_raster(const std::string &page, const std::string &pbm) {
  document_clear();
  const int32_t n = page_list_append();
  if (n < 0) return false;
  DocumentState &doc = document_state();
  doc.page_list.current_page = n;
  PageRecord &record = doc.page_list.pages[n];
  bool ok = image_load(page.c_str(), &record.bitmap, 0, BITMAP_ORDER_TOP_DOWN, nullptr) == IMAGING_OK;
  record.requested_resolution = record.bitmap.x_res;
  ok = ok && page_binarize(n, 1, -1) >= 0 && doc.working_raster != nullptr;
  if (ok) {
    const int32_t w = raster_width(doc.working_raster), h = raster_height(doc.working_raster);
    std::ofstream out(pbm, std::ios::binary);
    out << "P4\n" << w << " " << h << "\n";
    for (int32_t y = 0; y < h; ++y)
      out.write(reinterpret_cast<const char *>(raster_row(doc.working_raster, y)), (w + 7) / 8);
    ok = bool(out);
  }
  document_clear();
  return ok;
}

// UTF-16 text with a byte-order mark (the program's Unicode text output) as UTF-32.
std::u32string from_utf16(const std::string &bytes) {
  std::u32string out;
  size_t i = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE ? 2 : 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = char32_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = char32_t(uint8_t(bytes[i + 2]) | (uint8_t(bytes[i + 3]) << 8));
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    out += c;
  }
  return out;
}

// --cpu-time: runs are timed by processor time (user + system) in place of wall time.
bool g_cpu_time = false;

// Processor time of the finished children (user + system), in seconds.
double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// This process's processor time, in seconds.
double own_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times a run of children: wall time, or with --cpu-time their processor time.
template <class F>
double timed_children(F run) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = children_cpu_seconds();
  run();
  if (g_cpu_time) return children_cpu_seconds() - c0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One unattended run of the program on one page; its text, and its time from start to exit.
bool run_program(const std::string &program, const std::string &work, const std::string &page, std::u32string *text,
                 double *seconds) {
  SettingsRecord job;
  default_settings(&job);
  job.output_format_code = 52;
  job.language = 1;
  job.output_mode = 5569;
  const std::string out = work + "/out.txt";
  std::snprintf(job.output_file, sizeof job.output_file, "%s", out.c_str());
  const std::string job_path = work + "/job.vbt";
  if (save_boot_file(job_path.c_str(), &job) != 0) return false;
  std::remove(out.c_str());
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QUILLORA_UI", "batch", 1);
  setenv("QUILLORA_PROFILE", (work + "/win.ini").c_str(), 1);
  setenv("QUILLORA_HOME", work.c_str(), 1);
  bool ok = false;
  *seconds = timed_children([&] { ok = bench_tools::run_program({program, "-auto", job_path, "-input", page}); });
  *text = from_utf16(bench_tools::read_file(out));
  return ok || !text->empty();
}

bool run_tesseract(const std::string &program, const std::vector<std::string> &images, const std::string &work,
                   std::vector<std::string> *texts, double *seconds) {
  const std::string list = work + "/tesseract-pages.txt", base = work + "/tesseract-out";
  {
    std::ofstream out(list);
    for (const std::string &image : images) out << image << '\n';
  }
  setenv("OMP_THREAD_LIMIT", "1", 1);
  bool ok = false;
  *seconds = timed_children([&] {
    ok = bench_tools::run_program({program, images.size() == 1 ? images[0] : list, base, "-l", "eng", "--psm", "3"});
  });
  if (!ok) return false;
  const std::string all = bench_tools::read_file(base + ".txt");
  *texts = bench_tools::form_feed_pages(all, images.size());
  return true;
}

// Tesseract started once for each page: each page's text and time from start to exit (a failed
// run gives an empty text).
bool run_tesseract_each(const std::string &program, const std::vector<std::string> &images, const std::string &work,
                        std::vector<std::string> *texts, std::vector<double> *seconds) {
  texts->assign(images.size(), std::string());
  seconds->assign(images.size(), 0.0);
  bool any = false;
  for (size_t i = 0; i < images.size(); ++i) {
    std::vector<std::string> one;
    if (run_tesseract(program, {images[i]}, work, &one, &(*seconds)[i])) {
      (*texts)[i] = one[0];
      any = true;
    }
  }
  return any;
}

// ---- the bench ----

struct Options {
  std::string folder, data = QUILLORA_DATA_DIR, program = QUILLORA_PROGRAM, only, rasters;
  bool tesseract = true, use_program = true, show = false, zones = false, each_page = false;
};

void print_row(const std::string &name, const Score *s[3]) {
  std::printf("%-24s %6zu", name.c_str(), s[1]->chars);
  for (int k = 0; k < 3; ++k) {
    if (s[k] == nullptr) continue;
    std::printf(" | %6.2f %6.2f %6.2f %6.3f", s[k]->char_pc(), s[k]->word_pc(), s[k]->bag_pc(),
                s[k]->pages ? s[k]->seconds / s[k]->pages : 0.0);
  }
  for (int k = 0; k < 3; ++k)
    if (s[k] != nullptr && s[k]->lost > 0) std::printf("  (%s lost %d)", k == 0 ? "program" : k == 1 ? "engine" : "tess", s[k]->lost);
  std::printf("\n");
}

int bench(const Options &o) {
  struct Page {
    std::string path, name, source, variant;
  };
  std::vector<Page> pages;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(o.folder, ec)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".png" && ext != ".jpg") continue;
    fs::path truth = entry.path();
    truth.replace_extension(".txt");
    const std::string name = entry.path().stem().string();
    const size_t dash = name.find('-');
    if (!fs::exists(truth) || dash == std::string::npos) continue;
    if (!o.only.empty() && name.find(o.only) == std::string::npos) continue;
    pages.push_back({fs::absolute(entry.path()).string(), name, name.substr(0, dash), name.substr(dash + 1)});
  }
  std::sort(pages.begin(), pages.end(), [](const Page &a, const Page &b) { return a.name < b.name; });
  if (pages.empty()) return std::fprintf(stderr, "no page in %s (realdocs_bench --make DIR)\n", o.folder.c_str()), 1;
  // A folder of this run's own: runs over one set at the same time must not share output files.
  std::string work_template = fs::absolute(o.folder).string() + "/work-XXXXXX";
  if (mkdtemp(work_template.data()) == nullptr) return std::fprintf(stderr, "no work folder in %s\n", o.folder.c_str()), 1;
  const std::string work = work_template;
  struct RemoveWork {
    std::string path;
    ~RemoveWork() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove_work{work};

  // Tesseract: all pages in one run.
  std::vector<std::string> tess_text;
  double tess_seconds = 0;
  std::vector<double> tess_each;  // with --each-page: each page's own run
  const std::string tess = o.tesseract ? find_program("tesseract") : std::string();
  bool tess_ok = !tess.empty();
  if (tess_ok) {
    std::vector<std::string> list;
    for (const Page &p : pages) list.push_back(p.path);
    tess_ok = run_tesseract(tess, list, work, &tess_text, &tess_seconds);
    if (tess_ok && o.each_page) tess_ok = run_tesseract_each(tess, list, work, &tess_text, &tess_each);
    if (!tess_ok) std::fprintf(stderr, "tesseract failed; its columns are left out\n");
  }

  quillora_e2e::EngineReader engine;
  std::string why;
  if (!engine.open(o.data, 1, &why)) return std::fprintf(stderr, "engine: %s\n", why.c_str()), 1;

  std::printf("%-24s %6s", "page", "chars");
  const char *heads[3] = {"program", "engine", "tesseract"};
  for (int k = 0; k < 3; ++k)
    if ((k != 0 || o.use_program) && (k != 2 || tess_ok)) std::printf(" | %-27s", heads[k]);
  std::printf("\n%-31s", "");
  for (int k = 0; k < 3; ++k)
    if ((k != 0 || o.use_program) && (k != 2 || tess_ok)) std::printf(" | %6s %6s %6s %6s", "char%", "word%", "any%", "s/page");
  std::printf("\n");

  std::map<std::string, Score[3]> groups;
  Score all[3];
  auto kind_of = [](const std::string &source) {
    for (const SetPlan *plan : {&kSet, &kHeldOut, &kSmallPrint, &kThresholded, &kTables})
      for (int i = 0; i < plan->source_count; ++i)
        if (source == plan->sources[i].name) return std::string(kind_name(plan->sources[i].kind));
    return std::string("?");
  };
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page &p = pages[i];
    const std::u32string truth = quillora_e2e::utf32_from_utf8(bench_tools::read_file(o.folder + "/" + p.name + ".txt"));
    Score s[3];
    std::u32string texts[3];
    if (o.use_program) {
      double seconds = 0;
      run_program(o.program, work, p.path, &texts[0], &seconds);
      s[0] = score(truth, texts[0], seconds);
    }
    if (!o.rasters.empty() && !write_program_raster(p.path, o.rasters + "/" + p.name + ".pbm"))
      std::fprintf(stderr, "%s: no raster\n", p.name.c_str());
    BilevelImage image;
    quillora_e2e::PageResult r;
    if (load_bilevel(p.path, &image)) {
      const double c0 = own_cpu_seconds();
      r = engine.read(image, true);
      if (g_cpu_time) r.seconds = own_cpu_seconds() - c0;
    }
    texts[1] = r.text;
    if (o.zones)
      for (const auto &z : r.found)
        std::printf("    zone %2d %s  x %5d-%5d  y %5d-%5d\n", z.attribute, z.kind == 0 ? "text   " : z.kind == 1 ? "graphic" : "table  ",
                    z.left, z.right, z.top, z.bottom);
    s[1] = score(truth, r.text, r.seconds);
    engine.clear_reports();
    if (tess_ok) {
      texts[2] = quillora_e2e::utf32_from_utf8(tess_text[i]);
      s[2] = score(truth, texts[2], o.each_page ? tess_each[i] : tess_seconds / double(pages.size()));
    }
    const Score *row[3] = {o.use_program ? &s[0] : nullptr, &s[1], tess_ok ? &s[2] : nullptr};
    print_row(p.name, row);
    if (o.show) {
      std::printf("--- truth\n%s\n", quillora_e2e::utf8_from_utf32(folded(truth)).c_str());
      for (int k = 0; k < 3; ++k)
        if (row[k] != nullptr) std::printf("--- %s\n%s\n", heads[k], quillora_e2e::utf8_from_utf32(folded(texts[k])).c_str());
    }
    const std::string v = p.variant;
    const std::string res = std::to_string(std::atoi(v.c_str() + 1)) + " dpi";
    const std::string wear = v.find('s') != std::string::npos   ? "worn scan"
                             : v.find('t') != std::string::npos ? "thresholded"
                                                                : "clean";
    for (const std::string &g : {"kind " + kind_of(p.source), res, std::string(v[0] == 'c' ? "colour" : "grey"),
                                 std::string(v.find('j') != std::string::npos ? "jpeg" : "png"), wear,
                                 std::string(v.find('u') != std::string::npos ? "untagged" : "tagged")})
      for (int k = 0; k < 3; ++k) groups[g][k].add(s[k]);
    for (int k = 0; k < 3; ++k) all[k].add(s[k]);
  }
  std::printf("\n%-24s %6s\n", "group", "chars");
  for (const auto &[name, g] : groups) {
    const Score *row[3] = {o.use_program ? &g[0] : nullptr, &g[1], tess_ok ? &g[2] : nullptr};
    print_row(name, row);
  }
  const Score *row[3] = {o.use_program ? &all[0] : nullptr, &all[1], tess_ok ? &all[2] : nullptr};
  print_row("all pages", row);
  if (tess_ok && !o.each_page) {
    std::printf("speed (one thread, one run): the engine reads a page %.2f times as fast as Tesseract", all[2].seconds / all[1].seconds);
    if (o.use_program) std::printf(", the program (start to exit) %.2f times", all[2].seconds / all[0].seconds);
    std::printf("\n");
  } else if (tess_ok) {
    std::printf("speed (one thread, one run): the engine reads a page %.2f times as fast as Tesseract run once for "
                "all pages (%.3f s/page)",
                tess_seconds / all[1].seconds, tess_seconds / double(pages.size()));
    if (o.use_program)
      std::printf(", the program (start to exit, each page) %.2f times as fast as Tesseract started for each page",
                  all[2].seconds / all[0].seconds);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  std::string make;
  const SetPlan *plan = &kSet;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string *to) {
      if (i + 1 >= argc) return false;
      *to = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--make") ok = value(&make);
    else if (a == "--make-held-out") ok = value(&make), plan = &kHeldOut;
    else if (a == "--make-small-print") ok = value(&make), plan = &kSmallPrint;
    else if (a == "--make-thresholded") ok = value(&make), plan = &kThresholded;
    else if (a == "--make-tables") ok = value(&make), plan = &kTables;
    else if (a == "--data") ok = value(&o.data);
    else if (a == "--program") ok = value(&o.program);
    else if (a == "--only") ok = value(&o.only);
    else if (a == "--no-tesseract") o.tesseract = false;
    else if (a == "--no-program") o.use_program = false;
    else if (a == "--show") o.show = true;
    else if (a == "--zones") o.zones = true;
    else if (a == "--rasters") ok = value(&o.rasters);
    else if (a == "--each-page") o.each_page = true;
    else if (a == "--cpu-time") g_cpu_time = true;
    else if (!a.empty() && a[0] != '-' && o.folder.empty()) o.folder = a;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr,
                   "usage: realdocs_bench --make DIR | --make-held-out DIR | --make-small-print DIR | --make-thresholded DIR | --make-tables DIR\n"
                   "       realdocs_bench [--data DIR] [--program FILE] [--no-tesseract] [--no-program] [--show] "
                   "[--zones] [--rasters DIR] [--only TEXT] [--each-page] [--cpu-time] DIR\n");
      return 2;
    }
  }
  if (!make.empty()) return make_set(make, *plan);
  if (o.folder.empty()) return std::fprintf(stderr, "realdocs_bench: no folder (--make DIR writes one)\n"), 2;
  return bench(o);
}
