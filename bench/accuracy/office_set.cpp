// office_set.cpp: the office document set of accuracy_bench (see office_set.h).
//
//   Doc and its writers        a document written as HTML and, beside it, the text it prints
//   documents                  the eight documents of the set
//   render / binarise          soffice, pdftoppm, wear, the engine's adaptive converter
//   office_make                the set into a folder
//   scores                     characters, words, words in any order, numbers found (text_score.h)
//   office_bench               the figures by page and by group, beside Tesseract
//
// Notes
//  1. The truth of a document is its text in reading order: headings and paragraphs as they
//     come, columns one after the other (the text flows down a column, then on to the next),
//     table cells row by row from left to right. Line breaks depend on the layout, so texts are
//     compared with every run of blanks and line ends made one space. The two-column article
//     has a half-inch gutter, the three-column one LibreOffice's narrow default (about 3 mm).
//  2. Page names are <document>-<dpi>-<grey|colour|worn>; worn pages are grey pages blurred a
//     little, their ink lightened and noise added before binarisation, as a tired copier leaves
//     them.
//  3. Scores are text_score.h's: words in any order are the share of the truth's words found in
//     the result, each result word used once; numbers are the truth's words holding a digit
//     (brackets and closing punctuation taken off), found the same way.
//  4. LibreOffice runs with a profile of its own under the set's folder, so that other runs of
//     soffice on the machine neither block nor change it.
#include "bench/accuracy/office_set.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bench/accuracy/text_score.h"
#include "bench/support/bench_tools.h"
#include "imaging/binarize.h"

namespace fs = std::filesystem;
using quillora_e2e::BilevelImage;

namespace office_set {
namespace {

// ---- Doc and its writers ----

enum class Rules { kNone, kFull, kDotted };

struct Table {
  Rules rules = Rules::kNone;
  std::vector<std::vector<std::string>> rows;  // first row: the heading
  std::vector<bool> right;                     // columns aligned right
  const char *head_shade = nullptr;            // background of the heading row
  const char *row_shade = nullptr;             // background of every second body row
  const char *width = "100%";
};

struct Doc {
  std::string name, html, truth;

  Doc(const char *n, const char *font, int points) : name(n) {
    html = "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: '" + std::string(font) +
           "'; font-size: " + std::to_string(points) + "pt\">\n";
  }
  void said(const std::string &text) {
    if (!truth.empty()) truth += '\n';
    truth += text;
  }
  // A title, in a band of `band` when given, its text in `ink`.
  void title(const std::string &t, int points, const char *band = nullptr, const char *ink = "#000000") {
    html += "<p style=\"font-size: " + std::to_string(points) + "pt; color: " + ink + ";";
    if (band != nullptr) html += " background: " + std::string(band) + ";";
    html += "\"><b>" + bench_tools::html_escaped(t) + "</b></p>\n";
    said(t);
  }
  void para(const std::string &t, const char *style = "") {
    html += "<p style=\"" + std::string(style) + "\">" + bench_tools::html_escaped(t) + "</p>\n";
    said(t);
  }
  void lines(const std::vector<std::string> &ls) {
    html += "<p>";
    for (size_t i = 0; i < ls.size(); ++i) html += (i ? "<br>" : "") + bench_tools::html_escaped(ls[i]);
    html += "</p>\n";
    for (const auto &l : ls) said(l);
  }
  // Columns with LibreOffice's own gutter (a narrow one), or with a gutter of `gutter` pixels of
  // 1/96 inch (48: half an inch, a word processor's usual default).
  void columns(int n, int gutter = 0) {
    column_end = gutter > 0 ? "</multicol>\n" : "</div>\n";
    html += gutter > 0 ? "<multicol cols=\"" + std::to_string(n) + "\" gutter=\"" + std::to_string(gutter) + "\">\n"
                       : "<div style=\"column-count: " + std::to_string(n) + "\">\n";
  }
  void end_columns() { html += column_end; }
  std::string column_end;
  // A picture (a grey box) with its caption under it.
  void figure(const std::string &caption, int height) {
    html += "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td bgcolor=\"#7f7f7f\" height=\"" +
            std::to_string(height) + "\">&nbsp;</td></tr></table>\n<p style=\"font-size: 8pt\"><i>" +
            bench_tools::html_escaped(caption) + "</i></p>\n";
    said(caption);
  }
  void table(const Table &t) {
    const bool full = t.rules == Rules::kFull;
    html += std::string("<table width=\"") + t.width + "\" cellspacing=\"0\" cellpadding=\"4\"" +
            (full ? " border=\"1\"" : "") + " style=\"border-collapse: collapse\">\n";
    for (size_t r = 0; r < t.rows.size(); ++r) {
      const char *shade = r == 0 ? t.head_shade : (r % 2 == 0 ? t.row_shade : nullptr);
      html += "<tr>";
      std::string line;
      for (size_t c = 0; c < t.rows[r].size(); ++c) {
        html += std::string(r == 0 ? "<th" : "<td") + ((c < t.right.size() && t.right[c]) ? " align=\"right\"" : " align=\"left\"");
        if (shade != nullptr) html += " bgcolor=\"" + std::string(shade) + "\"";
        if (t.rules == Rules::kDotted) html += " style=\"border-bottom: 1px dotted #000000\"";
        html += ">" + (t.rows[r][c].empty() ? std::string("&nbsp;") : bench_tools::html_escaped(t.rows[r][c])) + (r == 0 ? "</th>" : "</td>");
        if (!t.rows[r][c].empty()) line += (line.empty() ? "" : " ") + t.rows[r][c];
      }
      html += "</tr>\n";
      said(line);
    }
    html += "</table>\n";
  }
  void finish() { html += "</body></html>\n"; }
};

// ---- documents ----

std::vector<Doc> documents() {
  std::vector<Doc> docs;
  {
    Doc d("letter", "Carlito", 11);
    d.lines({"Northfield Estates Ltd", "14 Harbour Road", "Leeds LS2 7HB", "Tel. 0113 496 0821"});
    d.para("12 March 2026", "text-align: right");
    d.lines({"Ms Anita Patel", "Flat 3, 27 Wellington Street", "Sheffield S1 4HG"});
    d.para("Our reference: NE/2026/0417");
    d.para("Dear Ms Patel,");
    d.para("Thank you for your letter of 2 March about the service charge for the year ending 31 December 2025. "
           "I have looked into the points you raised and set out our answers below.");
    d.para("The total charge for your flat is 1,842.60, of which 615.00 covers the insurance of the building and "
           "312.45 the cleaning of the common parts. The repair of the roof (invoice 8832, dated 14 October) was "
           "shared between all 24 flats, so your part of it is 208.33.");
    d.para("We agree that the lift was out of order for 11 days in August. A credit of 46.50 will appear on your "
           "next statement. If you would like to pay in monthly instalments, please call our accounts team on "
           "0113 496 0830 or write to accounts@northfield-estates.co.uk before 30 April.");
    d.para("Yours sincerely,");
    d.lines({"Daniel Hughes", "Property Manager"});
    docs.push_back(d);
  }
  {
    Doc d("filing", "Liberation Serif", 11);
    d.title("IN THE COUNTY COURT AT MANCHESTER", 13);
    d.para("Claim No. F00MA412");
    d.para("BETWEEN: HARTLEY & SONS (BUILDERS) LIMITED, Claimant, and WESTGATE PROPERTIES PLC, Defendant");
    d.title("WITNESS STATEMENT OF JOHN EDWARD MARSH", 12);
    d.para("1. I am the finance director of the Claimant and I am authorised to make this statement on its behalf. "
           "The facts in it are within my own knowledge unless I say otherwise.");
    d.para("2. On 3 June 2024 the parties signed a contract for the building of 16 houses at Mill Lane, Bury, for "
           "the sum of 2,450,000 (the \"Contract\"). A copy is at pages 12 to 58 of the exhibit marked JEM-1.");
    d.para("3. Under clause 4.2 of the Contract the Defendant was to pay each interim certificate within 28 days. "
           "Certificates 7, 8 and 9 were issued on 1 February, 1 March and 2 April 2025 for 184,200.00, 203,915.50 "
           "and 176,040.25 respectively.");
    d.para("4. The Defendant paid certificate 7 on 19 May 2025, 78 days late, and has not paid certificates 8 "
           "and 9. Interest runs at 8% a year above the base rate; to 30 September 2025 it amounts to 21,377.18.");
    d.para("(a) The sum now due is 401,332.93, made up of 379,955.75 unpaid and 21,377.18 interest.");
    d.para("(b) The Claimant asks the court for judgment for that sum and for its costs.");
    d.para("I believe that the facts stated in this witness statement are true.");
    d.lines({"Signed: J. E. Marsh", "Dated: 6 October 2025"});
    docs.push_back(d);
  }
  {
    Doc d("article2", "Liberation Serif", 10);
    d.title("The River Valley Project", 18, "#bfbfbf");
    d.para("A report on ten years of work to bring the old mill town back to life", "font-size: 11pt");
    d.columns(2, 48);
    d.para("When the first settlers arrived in the valley, they found a wide plain covered with tall grass and "
           "crossed by a slow river. They built their houses of wood and stone along the northern bank, where the "
           "ground was higher and the water could not reach them in spring.");
    d.para("Within ten years the little settlement had grown into a town of nearly 400 people, with a school, a "
           "church, two shops and a mill. The mill was the pride of the town. Its great wheel turned day and night, "
           "and farmers came from many miles away to have their grain ground into flour.");
    d.figure("Figure 1: The mill in 1912, seen from the south bank.", 110);
    d.para("The mill closed in 1968, and for thirty years the building stood empty. In 2016 the council bought it "
           "for 185,000 and asked the people of the town what should become of it. More than 1,200 answers came "
           "back; two thirds of them asked for a place where young people could learn a trade.");
    d.para("Today the mill holds a workshop for 48 apprentices, a cafe and a small museum. The wheel turns again, "
           "and on the first Saturday of every month the museum opens its doors to visitors free of charge. Last "
           "year 9,340 people came, nearly twice as many as in 2022.");
    d.para("The project has cost 2.6 million so far, of which 1.1 million came from the lottery fund. The council "
           "hopes to finish the work on the south bank by the end of 2027.");
    d.end_columns();
    docs.push_back(d);
  }
  {
    Doc d("article3", "Carlito", 9);
    d.title("Model Summary", 16, nullptr, "#7f7f7f");
    d.columns(3);
    d.para("The forecasting model divides the region into 64 districts and follows the number of households in "
           "each of them from one year to the next. Births, deaths and moves between districts are taken from the "
           "registers of the last five years.");
    d.para("Each district is described by 12 figures: its population by age group, the number of dwellings, the "
           "share of them that are rented and the mean price of a house. The model was first run in 2019 and has "
           "been checked every year since.");
    d.para("In the test against the census of 2021 the model was within 2.4% of the true count in 51 of the 64 "
           "districts. The largest error, 7.9%, came from a district where a new estate of 850 homes was finished "
           "earlier than planned.");
    d.para("For 2030 the model expects 412,600 households, 6.8% more than today. Growth is strongest in the "
           "eastern districts (up to 14.2%), while the old town centre loses about 1.5% of its households.");
    d.para("The full tables, with the figures for every district and age group, can be found in the appendix. "
           "Questions about the model may be sent to the planning office at planning@region.example.org or by "
           "telephone on 0161 496 0750.");
    d.para("The next version, due in May 2027, will add the effect of the new railway line and of the 3,500 homes "
           "that are planned near the new stations.");
    d.end_columns();
    docs.push_back(d);
  }
  {
    Doc d("prices", "Liberation Sans", 10);
    d.title("Price List 2026", 16);
    d.para("The following prices apply from 1 January 2026 to all orders placed through our offices. Prices are "
           "in euros and do not include VAT (20%).");
    Table t;
    t.rules = Rules::kFull;
    t.head_shade = "#c6d9f1";
    t.right = {false, false, true, true};
    t.rows = {{"Item", "Code", "Price", "Stock"},
              {"Desk lamp", "A-1042", "24.50", "1,200"},
              {"Office chair", "B-2210", "149.00", "340"},
              {"Filing cabinet", "C-3307", "212.75", "85"},
              {"Paper, 500 sheets", "D-0015", "4.99", "14,020"},
              {"Stapler", "E-7781", "8.44", "23,723"},
              {"Printer toner (black)", "F-9920", "63.10", "512"},
              {"Whiteboard markers, box of 12", "G-0308", "0.50", "7,006"},
              {"Meeting table", "H-4411", "689.00", "17"}};
    d.table(t);
    d.para("Orders above 500.00 are delivered free of charge. For smaller orders a charge of 12.90 applies. Call "
           "(0161) 496 0750 for details.");
    docs.push_back(d);
  }
  {
    Doc d("contacts", "DejaVu Sans", 9);
    d.title("Who to contact", 14);
    d.para("Please use the numbers below during office hours (Monday to Friday, 8.30 to 17.00).");
    Table t;
    t.rules = Rules::kNone;
    t.rows = {{"Name", "Department", "Telephone", "E-mail"},
              {"Sarah Collins", "Sales", "0161 496 0012", "s.collins@example.com"},
              {"Tom Baker", "Accounts", "0161 496 0347", "t.baker@example.com"},
              {"Priya Shah", "Customer service", "0161 496 0589", "p.shah@example.com"},
              {"Martin Webb", "Deliveries", "0161 496 0921", "m.webb@example.com"},
              {"Helen Ford", "Human resources", "0161 496 0133", "h.ford@example.com"},
              {"Ali Hassan", "IT support", "0161 496 0770", "a.hassan@example.com"}};
    d.table(t);
    d.para("Out of hours, call the duty manager on 07700 900 461.");
    docs.push_back(d);
  }
  {
    Doc d("dotted", "Caladea", 10);
    d.title("Course Fees 2026/27", 14);
    Table t;
    t.rules = Rules::kDotted;
    t.right = {false, true, true, true};
    t.rows = {{"Course", "Weeks", "Full fee", "Reduced fee"},
              {"Bookkeeping for beginners", "10", "320.00", "160.00"},
              {"Spreadsheets, level 2", "8", "275.00", "137.50"},
              {"Spanish conversation", "12", "198.00", "99.00"},
              {"Digital photography", "6", "145.00", "72.50"},
              {"First aid at work", "3", "96.00", "48.00"},
              {"Welding, part 1", "15", "1,150.00", "575.00"}};
    d.table(t);
    d.para("Reduced fees apply to students, people over 65 and those receiving benefits. Fees are due before the "
           "first lesson; a deposit of 25% secures a place.");
    docs.push_back(d);
  }
  {
    Doc d("financial", "Liberation Sans", 10);
    d.title("Consolidated Income Statement", 15, "#d9d9d9");
    d.para("For the year ended 31 December 2025 (in thousands of euros)");
    Table t;
    t.rules = Rules::kNone;
    t.head_shade = "#d9d9d9";
    t.row_shade = "#f2f2f2";
    t.right = {false, true, true, true};
    t.rows = {{"", "Note", "2025", "2024"},
              {"Revenue", "3", "148,312", "131,907"},
              {"Cost of sales", "", "(96,405)", "(88,216)"},
              {"Gross profit", "", "51,907", "43,691"},
              {"Distribution costs", "", "(14,020)", "(12,884)"},
              {"Administrative expenses", "4", "(23,723)", "(21,450)"},
              {"Other income", "5", "1,118", "906"},
              {"Operating profit", "", "15,282", "10,263"},
              {"Finance costs", "6", "(2,947)", "(3,112)"},
              {"Profit before tax", "", "12,335", "7,151"},
              {"Income tax", "7", "(3,084)", "(1,788)"},
              {"Profit for the year", "", "9,251", "5,363"},
              {"Earnings per share (cents)", "8", "18.42", "10.68"}};
    d.table(t);
    d.para("The notes on pages 42 to 77 form part of these financial statements.", "font-size: 8pt");
    docs.push_back(d);
  }
  for (Doc &d : docs) d.finish();
  return docs;
}

// ---- render / binarise ----

// Runs a program with its arguments (no shell); true when it ended with 0.
bool run(const std::vector<std::string> &argv, bool quiet) {
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (quiet && (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr))
      _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct GreyImage {
  int width = 0, height = 0, channels = 1;
  std::vector<unsigned char> pixels;
};

// Binary PGM (P5) or PPM (P6) with a maximum of 255, as pdftoppm writes them.
bool read_pnm(const std::string &path, GreyImage *image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> image->width >> image->height >> maxval;
  in.get();
  if (!in || (magic != "P5" && magic != "P6") || maxval != 255 || image->width <= 0 || image->height <= 0 ||
      image->width > 32767 || image->height > 32767)
    return false;
  image->channels = magic == "P5" ? 1 : 3;
  image->pixels.resize(size_t(image->width) * image->height * image->channels);
  return bool(in.read(reinterpret_cast<char *>(image->pixels.data()), std::streamsize(image->pixels.size())));
}

// Note 2: a 3 x 3 blur, ink lightened to grey 60 at the darkest, and noise of about 14 grey levels.
void wear(GreyImage &g) {
  if (g.channels != 1) return;
  const int w = g.width, h = g.height;
  std::vector<unsigned char> out(g.pixels.size());
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0, n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= w || v >= h) continue;
          sum += g.pixels[size_t(v) * w + u] * (dx == 0 && dy == 0 ? 4 : 1), n += dx == 0 && dy == 0 ? 4 : 1;
        }
      int value = 60 + (sum / n) * (255 - 60) / 255;
      int noise = 0;
      for (int k = 0; k < 4; ++k) {
        seed = seed * 1103515245u + 12345u;
        noise += int((seed >> 16) & 0xFF) - 128;
      }
      value += noise / 18;
      out[size_t(y) * w + x] = static_cast<unsigned char>(std::clamp(value, 0, 255));
    }
  }
  g.pixels.swap(out);
}

struct RowSource {
  const GreyImage *image;
  int row;
};

int next_row(void *source, int next, unsigned char *row) {
  RowSource *s = static_cast<RowSource *>(source);
  s->row = next == 0 ? 0 : s->row + 1;
  const size_t bytes = size_t(s->image->width) * s->image->channels;
  if (s->row < s->image->height) std::memcpy(row, s->image->pixels.data() + bytes * size_t(s->row), bytes);
  return 0;
}

int free_block(void *block) {
  std::free(block);
  return 0;
}

bool binarise(const GreyImage &g, int dpi, BilevelImage *out) {
  *out = BilevelImage(g.width, g.height, dpi);
  RowSource source{&g, -1};
  std::vector<unsigned char> bits(size_t((g.width + 31) / 32) * 4 * g.height);
  if (binarize_adaptive(1, std::malloc, free_block, next_row, &source, g.channels == 1 ? BINARIZE_GREY : BINARIZE_RGB,
                        g.width, 0, g.width, 0, g.height, bits.data()) != 0)
    return false;
  const size_t stride = size_t((g.width + 31) / 32) * 4;
  for (int y = 0; y < g.height; ++y) std::memcpy(out->row(y), bits.data() + stride * y, size_t(out->stride()));
  return true;
}

// ---- scores (note 3: text_score.h) ----

using text_score::folded;
using Score = text_score::TextFigures;

Score score(const std::u32string &truth, const std::u32string &reading) { return text_score::score_page(truth, reading); }

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void print_row(const std::string &name, const Score &e, const Score *t) {
  std::printf("%-26s %6zu %7.2f%% %7.2f%% %7.2f%% %4zu/%-4zu %7.3f", name.c_str(), e.chars, e.char_pc(), e.word_pc(),
              Score::pc(e.bag_found, e.words), e.numbers_found, e.numbers, e.pages ? e.seconds / e.pages : 0.0);
  if (t != nullptr)
    std::printf(" | %7.2f%% %7.2f%% %7.2f%% %4zu/%-4zu %7.3f", t->char_pc(), t->word_pc(), Score::pc(t->bag_found, t->words),
                t->numbers_found, t->numbers, t->pages ? t->seconds / t->pages : 0.0);
  if (e.lost > 0) std::printf("  (%d lost)", e.lost);
  std::printf("\n");
}

}  // namespace

// ---- office_make ----

int office_make(const std::string &folder, const OfficeHooks &hooks) {
  const std::string src = folder + "/src";
  std::error_code ec;
  fs::create_directories(src, ec);
  if (ec) return std::fprintf(stderr, "cannot make %s\n", src.c_str()), 1;
  const std::vector<Doc> docs = documents();
  std::vector<std::string> convert = bench_tools::soffice_to_pdf(folder, src);
  for (const Doc &d : docs) {
    std::ofstream(src + "/" + d.name + ".html") << d.html;
    convert.push_back(src + "/" + d.name + ".html");
  }
  if (!run(convert, true)) return std::fprintf(stderr, "soffice could not convert the documents\n"), 1;
  int written = 0;
  for (const Doc &d : docs) {
    const std::string pdf = src + "/" + d.name + ".pdf";
    if (!fs::exists(pdf)) return std::fprintf(stderr, "soffice made no %s\n", pdf.c_str()), 1;
    for (const int dpi : {150, 200, 300}) {
      for (const char *kind : {"grey", "colour", "worn"}) {
        if (std::strcmp(kind, "worn") == 0 && dpi != 200) continue;
        const bool colour = std::strcmp(kind, "colour") == 0;
        const std::string base = src + "/" + d.name + "-" + std::to_string(dpi) + (colour ? "c" : "g");
        if (!fs::exists(base + (colour ? ".ppm" : ".pgm"))) {
          std::vector<std::string> raster = {"pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile"};
          if (!colour) raster.push_back("-gray");
          raster.push_back(pdf);
          raster.push_back(base);
          if (!run(raster, true)) return std::fprintf(stderr, "pdftoppm failed on %s\n", pdf.c_str()), 1;
        }
        GreyImage g;
        if (!read_pnm(base + (colour ? ".ppm" : ".pgm"), &g)) return std::fprintf(stderr, "cannot read %s\n", base.c_str()), 1;
        if (std::strcmp(kind, "worn") == 0) wear(g);
        BilevelImage page;
        if (!binarise(g, dpi, &page)) return std::fprintf(stderr, "binarisation failed on %s\n", base.c_str()), 1;
        const std::string name = folder + "/" + d.name + "-" + std::to_string(dpi) + "-" + kind;
        if (!hooks.write_tiff(name + ".tif", page)) return std::fprintf(stderr, "cannot write %s.tif\n", name.c_str()), 1;
        std::ofstream(name + ".txt") << d.truth << '\n';
        ++written;
      }
    }
  }
  std::printf("%d office pages written into %s\n", written, folder.c_str());
  return 0;
}

// ---- office_bench ----

int office_bench(const std::string &folder, quillora_e2e::EngineReader &engine, bool tesseract, bool show,
                 const OfficeHooks &hooks) {
  struct Page {
    std::string path, name, doc, dpi, kind;
  };
  std::vector<Page> pages;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".tif") continue;
    fs::path truth = entry.path();
    truth.replace_extension(".txt");
    if (!fs::exists(truth)) continue;
    Page p{entry.path().string(), entry.path().stem().string(), "", "", ""};
    const size_t a = p.name.find('-'), b = p.name.find('-', a == std::string::npos ? 0 : a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    p.doc = p.name.substr(0, a), p.dpi = p.name.substr(a + 1, b - a - 1), p.kind = p.name.substr(b + 1);
    pages.push_back(p);
  }
  std::sort(pages.begin(), pages.end(), [](const Page &x, const Page &y) { return x.name < y.name; });
  if (pages.empty()) return std::fprintf(stderr, "no office page in %s (build the target office_pages)\n", folder.c_str()), 1;

  // Tesseract reads the pages of each resolution in one run on one thread.
  std::vector<std::string> tess_text(pages.size());
  std::vector<double> tess_seconds(pages.size(), 0);
  const std::string program = tesseract ? hooks.find_program("tesseract") : std::string();
  bool tess_ok = !program.empty();
  double start = 0;
  if (tess_ok) {
    const std::string blank = folder + "/tesseract-blank.tif";
    std::vector<std::string> texts;
    tess_ok = hooks.write_tiff(blank, BilevelImage(64, 64, 300)) &&
              hooks.run_tesseract(program, {blank}, folder, 300, &texts, &start);
    std::remove(blank.c_str());
  }
  for (const char *dpi : {"150", "200", "300"}) {
    if (!tess_ok) break;
    std::vector<std::string> list;
    std::vector<size_t> at;
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i].dpi == dpi) list.push_back(pages[i].path), at.push_back(i);
    if (list.empty()) continue;
    std::vector<std::string> texts;
    double seconds = 0;
    if (!hooks.run_tesseract(program, list, folder, std::atoi(dpi), &texts, &seconds)) {
      tess_ok = false;
      break;
    }
    seconds = std::max(0.0, seconds - start);
    for (size_t k = 0; k < list.size(); ++k) tess_text[at[k]] = texts[k], tess_seconds[at[k]] = seconds / list.size();
  }
  if (tesseract && !tess_ok) std::fprintf(stderr, "tesseract not run or failed; its columns are left out\n");

  std::printf("\n%-26s %6s %8s %8s %8s %9s %7s", "page (engine zoning)", "chars", "char%", "word%", "any-ord%", "numbers",
              "s/page");
  if (tess_ok) std::printf(" | %8s %8s %8s %9s %7s", "tess c%", "tess w%", "any-ord%", "numbers", "s/page");
  std::printf("\n");
  std::map<std::string, std::pair<Score, Score>> groups;
  Score all, tess_all;
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page &p = pages[i];
    const std::u32string truth = quillora_e2e::utf32_from_utf8(read_text(folder + "/" + p.name + ".txt"));
    BilevelImage image;
    quillora_e2e::PageResult r;
    if (hooks.read_image(p.path, &image)) r = engine.read(image, true);
    Score e = score(truth, r.text);
    e.seconds = r.seconds;
    if (r.status != 0 || folded(r.text).empty()) e.lost = 1;
    Score t;
    if (tess_ok) {
      t = score(truth, quillora_e2e::utf32_from_utf8(tess_text[i]));
      t.seconds = tess_seconds[i];
    }
    print_row(p.name, e, tess_ok ? &t : nullptr);
    if (r.status != 0) {
      std::printf("    do_ocr %d;", r.status);
      for (const auto &rep : engine.reports()) std::printf(" (%#x, %#x, %d)", rep.module, rep.severity, rep.code);
      std::printf("\n");
    }
    engine.clear_reports();
    if (show)
      std::printf("--- truth\n%s\n--- engine\n%s\n---\n", quillora_e2e::utf8_from_utf32(folded(truth)).c_str(),
                  quillora_e2e::utf8_from_utf32(folded(r.text)).c_str());
    for (const std::string &g : {"doc " + p.doc, p.dpi + " dpi", p.kind, p.dpi + " dpi " + p.kind}) {
      groups[g].first.add(e);
      groups[g].second.add(t);
    }
    all.add(e);
    tess_all.add(t);
  }
  std::printf("\n%-26s %6s %8s %8s %8s %9s %7s\n", "group", "chars", "char%", "word%", "any-ord%", "numbers", "s/page");
  for (const auto &[name, pair] : groups) print_row(name, pair.first, tess_ok ? &pair.second : nullptr);
  print_row("all office pages", all, tess_ok ? &tess_all : nullptr);
  if (tess_ok && all.seconds > 0)
    std::printf("speed: the engine reads an office page %.1f times as fast as Tesseract (one thread each)\n",
                tess_all.seconds / all.seconds);
  std::printf("pages lost (no text or do_ocr failed): %d of %d\n", all.lost, all.pages);
  return 0;
}

}  // namespace office_set
