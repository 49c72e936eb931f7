// layout_pages: the pages of the layout set, drawn at 300 dpi as Group 4 TIFF files, each with a
// description of where its print stands, for the rendering judge (layout_judge.py).
//
//   layout_pages PAGE OUT.tif OUT.json
//
// PAGE is one of: report (a bold title, paragraphs, a grey picture with a caption beside it, a
// ruled 3 x 4 table of figures, a closing paragraph), columns (two columns, a picture with a
// caption, a pull quote in large italic across both), form (ruled boxes holding labels and
// values), landscape (a page wider than high: paragraphs, a picture, a table), greek, russian
// (a title, paragraphs and a table of figures in Greek or Russian print).
//
// The description (JSON): {"page": name, "width", "height", "dpi", "zones": [...]}, a zone being
//   {"kind": "text", "box": [l, t, r, b], "words": [{"t": text, "box": [l, t, r, b]}, ...]}
//   {"kind": "table", "box": [...], "rows": [[word, ...], ...], "rules": [[l, t, r, b], ...]}
//   {"kind": "picture", "box": [...]}
// in page pixels, right and bottom exclusive; a word's box is the ink of its characters, a
// table's rows list their cells' words left to right.
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/g4_tiff.h"
#include "tests/support/render_text.h"

namespace {

using quillora_test::BilevelImage;
using quillora_test::PixelBox;
using quillora_test::TextRenderer;

struct Word {
  std::string text;
  PixelBox box;
};

struct Zone {
  std::string kind;
  PixelBox box;
  std::vector<Word> words;               // text zones
  std::vector<std::vector<Word>> rows;   // tables
  std::vector<PixelBox> rules;           // tables
};

std::vector<std::string> split_words(const std::string &s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string json_text(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string json_box(const PixelBox &b) {
  return "[" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " + std::to_string(b.right) + ", " +
         std::to_string(b.bottom) + "]";
}

class Page {
 public:
  Page(const std::string &name, int width, int height) : name_(name), image_(width, height, 300) {}

  BilevelImage &image() { return image_; }

  // One word at (x, baseline); answers its ink box.
  Word word(const TextRenderer &r, int x, int baseline, const std::string &text) {
    std::vector<quillora_test::GlyphInk> ink;
    r.draw(image_, x, baseline, text, &ink);
    Word w{text, {}};
    for (const auto &g : ink) w.box.add(g.box);
    return w;
  }

  // Paragraphs (separated by "\n\n") filled into lines of at most `width` pixels from (x, top);
  // one text zone. Answers the bottom of the last line.
  int text(const TextRenderer &r, int x, int top, int width, const std::string &paragraphs, double spacing = 1.25) {
    Zone z{"text", {}, {}, {}, {}};
    const int space = r.advance(" "), step = static_cast<int>(r.pixel_size() * spacing);
    int baseline = top + r.ascender();
    size_t start = 0;
    while (start < paragraphs.size()) {
      size_t end = paragraphs.find("\n\n", start);
      if (end == std::string::npos) end = paragraphs.size();
      int pen = x;
      for (const std::string &w : split_words(paragraphs.substr(start, end - start))) {
        const int advance = r.advance(w);
        if (pen > x && pen + advance > x + width) {
          pen = x;
          baseline += step;
        }
        z.words.push_back(word(r, pen, baseline, w));
        pen += advance + space;
      }
      baseline += end < paragraphs.size() ? 2 * step : 0;
      start = end + 2;
    }
    for (const Word &w : z.words) z.box.add(w.box);
    zones_.push_back(z);
    return baseline + r.descender();
  }

  // A grey field (dither level `grey` of 16) with a darker disc and a frame; one picture zone.
  void picture(const PixelBox &b, int grey) {
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2, radius = std::min(b.width(), b.height()) / 3;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) {
        const int dx = x - cx, dy = y - cy;
        const int level = dx * dx + dy * dy < radius * radius ? grey / 2 : grey;
        const bool frame = x < b.left + 6 || x >= b.right - 6 || y < b.top + 6 || y >= b.bottom - 6;
        image_.set(x, y, frame || kBayer[y & 3][x & 3] >= level);
      }
    zones_.push_back(Zone{"picture", b, {}, {}, {}});
  }

  // A ruled grid at (x, y): columns of the given widths, rows of `row_height`, rules `rule`
  // pixels wide; each cell's text starts 40 pixels right of its rule, its baseline 40 pixels
  // above the next rule; a cell may hold several words.
  void table(const TextRenderer &r, int x, int y, const std::vector<int> &widths, int row_height,
             const std::vector<std::vector<std::string>> &cells, int rule = 5) {
    Zone z{"table", {}, {}, {}, {}};
    int right = x;
    for (int w : widths) right += w;
    const int bottom = y + row_height * static_cast<int>(cells.size());
    for (size_t k = 0; k <= cells.size(); ++k) {
      const int ry = y + row_height * static_cast<int>(k);
      z.rules.push_back({x, right + rule, ry, ry + rule});
    }
    for (int k = 0, cx = x; k <= static_cast<int>(widths.size()); cx += k < static_cast<int>(widths.size()) ? widths[k] : 0, ++k)
      z.rules.push_back({cx, cx + rule, y, bottom + rule});
    for (const PixelBox &b : z.rules) image_.fill(b);
    const int space = r.advance(" ");
    for (size_t row = 0; row < cells.size(); ++row) {
      std::vector<Word> words;
      int cx = x;
      for (size_t c = 0; c < cells[row].size() && c < widths.size(); ++c) {
        int pen = cx + rule + 40;
        for (const std::string &w : split_words(cells[row][c])) {
          words.push_back(word(r, pen, y + row_height * static_cast<int>(row + 1) - 40, w));
          pen += r.advance(w) + space;
        }
        cx += widths[c];
      }
      z.rows.push_back(words);
    }
    z.box = {x, right + rule, y, bottom + rule};
    zones_.push_back(z);
  }

  std::string json() const {
    std::ostringstream o;
    o << "{\"page\": " << json_text(name_) << ", \"width\": " << image_.width() << ", \"height\": " << image_.height()
      << ", \"dpi\": 300, \"zones\": [";
    for (size_t k = 0; k < zones_.size(); ++k) {
      const Zone &z = zones_[k];
      o << (k ? ",\n  " : "\n  ") << "{\"kind\": " << json_text(z.kind) << ", \"box\": " << json_box(z.box);
      auto words = [&o](const std::vector<Word> &ws) {
        o << "[";
        for (size_t i = 0; i < ws.size(); ++i)
          o << (i ? ", " : "") << "{\"t\": " << json_text(ws[i].text) << ", \"box\": " << json_box(ws[i].box) << "}";
        o << "]";
      };
      if (z.kind == "text") {
        o << ", \"words\": ";
        words(z.words);
      } else if (z.kind == "table") {
        o << ", \"rows\": [";
        for (size_t i = 0; i < z.rows.size(); ++i) {
          o << (i ? ",\n    " : "\n    ");
          words(z.rows[i]);
        }
        o << "], \"rules\": [";
        for (size_t i = 0; i < z.rules.size(); ++i) o << (i ? ", " : "") << json_box(z.rules[i]);
        o << "]";
      }
      o << "}";
    }
    o << "]}\n";
    return o.str();
  }

 private:
  std::string name_;
  BilevelImage image_;
  std::vector<Zone> zones_;
};

std::unique_ptr<TextRenderer> face(const char *file, double points) {
  auto r = std::make_unique<TextRenderer>(quillora_test::font_file(file), quillora_test::pixel_size_for(points, 300));
  if (!r->ok()) {
    fprintf(stderr, "layout_pages: %s: %s\n", file, r->error().c_str());
    return nullptr;
  }
  return r;
}

const char kReportText[] =
    "The committee met on Tuesday morning to review the annual accounts of the harbour. After a short "
    "discussion of the figures, the members agreed that the northern wall should be repaired before "
    "the winter storms.\n\n"
    "Traffic grew in every quarter of the year. The busiest weeks came in the autumn, when the fishing "
    "fleet and the timber ships shared the inner basin.\n\n"
    "The table below gives the vessels that used the harbour and the tonnage they landed.";
const char kCaption[] =
    "The inner basin seen from the lighthouse at low water. The new crane stands on the left of the "
    "picture, beside the old warehouse that the council bought last spring.";
const char kClosing[] =
    "Questions about this report go to the harbour office, which is open every weekday from nine "
    "until five.";

bool draw(const std::string &name, std::unique_ptr<Page> &page) {
  auto title = face("DejaVuSans-Bold.ttf", 20), body = face("DejaVuSerif.ttf", 12),
       quote = face("DejaVuSerif-Italic.ttf", 16);
  if (!title || !body || !quote) return false;
  const int left = 240;
  if (name == "report") {
    page = std::make_unique<Page>(name, 2480, 3508);
    page->text(*title, left, 250, 2000, "Harbour Committee Report");
    int y = page->text(*body, left, 450, 2000, kReportText);
    page->picture({left, left + 1000, y + 120, y + 820}, 9);
    page->text(*body, left + 1120, y + 120, 880, kCaption);
    page->table(*body, left, y + 1000, {620, 520, 620}, 130,
                {{"Quarter", "Vessels", "Tonnage"}, {"First", "31", "18,200"}, {"Second", "35", "20,950"},
                 {"Third", "42", "24,700"}});
    page->text(*body, left, y + 1700, 2000, kClosing);
  } else if (name == "columns") {
    page = std::make_unique<Page>(name, 2480, 3508);
    page->text(*title, left, 250, 2000, "News from the Valley");
    page->text(*body, left, 450, 940,
               "Spring came late to the valley this year. The river stayed high until the middle of "
               "April, and the farmers waited for the fields to dry before they could plant.\n\n"
               "When the water fell at last, the whole village turned out to mend the fences along the "
               "lower meadows. The school closed for two days so that the children could help.");
    page->picture({left + 1060, left + 2000, 450, 1050}, 10);
    page->text(*body, left + 1060, 1110, 940, "The lower meadows after the flood, seen from the mill.");
    page->text(*quote, left + 200, 1700, 1600, "\"We have never seen the river stay so high for so long.\"");
    page->text(*body, left, 2050, 2000,
               "The council will meet next month to decide whether the banks should be raised before "
               "the next winter.");
  } else if (name == "form") {
    page = std::make_unique<Page>(name, 2480, 3508);
    page->text(*title, left, 250, 2000, "Membership Application");
    page->text(*body, left, 450, 2000, "Please fill in every box and return the form to the club secretary.");
    page->table(*body, left, 650, {600, 1300}, 150,
                {{"Name", "Anna Berg"}, {"Street", "14 Mill Lane"}, {"Town", "Eastport"},
                 {"Telephone", "0181 555 2740"}, {"Joined", "March 1998"}});
    page->table(*body, left, 1600, {600, 600, 600}, 150, {{"Fee", "Paid", "Due"}, {"45.00", "30.00", "15.00"}});
  } else if (name == "landscape") {
    page = std::make_unique<Page>(name, 3508, 2480);
    page->text(*title, left, 220, 3000, "Summer Timetable of the Ferry");
    page->text(*body, left, 420, 1900,
               "From the first of June the ferry leaves the harbour every two hours. Tickets are sold on "
               "board and at the office beside the pier.\n\n"
               "Bicycles travel free of charge, but cars must be booked a day ahead.");
    page->picture({2350, 3250, 420, 1020}, 8);
    page->table(*body, left, 1250, {700, 700, 700, 700}, 130,
                {{"Leaves", "Arrives", "Days", "Fare"}, {"08:00", "09:15", "Daily", "4.50"},
                 {"10:00", "11:15", "Weekdays", "4.50"}});
  } else if (name == "greek") {
    page = std::make_unique<Page>(name, 2480, 3508);
    page->text(*title, left, 250, 2000, "Έκθεση της Επιτροπής");
    page->text(*body, left, 450, 2000,
               "Η επιτροπή συνεδρίασε την Τρίτη το πρωί για να εξετάσει τους λογαριασμούς του λιμανιού. "
               "Μετά από σύντομη συζήτηση τα μέλη συμφώνησαν ότι ο βόρειος τοίχος πρέπει να επισκευαστεί "
               "πριν από τον χειμώνα.\n\n"
               "Η κίνηση αυξήθηκε σε κάθε τρίμηνο του έτους.");
    page->table(*body, left, 1250, {700, 600, 600}, 130,
                {{"Τρίμηνο", "Πλοία", "Τόνοι"}, {"Πρώτο", "31", "18200"}, {"Δεύτερο", "35", "20950"}});
  } else if (name == "russian") {
    page = std::make_unique<Page>(name, 2480, 3508);
    page->text(*title, left, 250, 2000, "Отчёт комиссии порта");
    page->text(*body, left, 450, 2000,
               "Комиссия собралась во вторник утром, чтобы рассмотреть годовые счета порта. После "
               "короткого обсуждения члены комиссии согласились, что северную стену нужно отремонтировать "
               "до зимних штормов.\n\n"
               "Движение судов выросло в каждом квартале года.");
    page->table(*body, left, 1250, {700, 600, 600}, 130,
                {{"Квартал", "Суда", "Тонны"}, {"Первый", "31", "18200"}, {"Второй", "35", "20950"}});
  } else {
    fprintf(stderr, "layout_pages: no page %s\n", name.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: layout_pages PAGE OUT.tif OUT.json\n");
    return 2;
  }
  std::unique_ptr<Page> page;
  if (!draw(argv[1], page)) return 1;
  if (!quillora_test::write_g4_tiff(argv[2], page->image())) {
    fprintf(stderr, "layout_pages: cannot write %s\n", argv[2]);
    return 1;
  }
  std::ofstream out(argv[3]);
  out << page->json();
  return out.good() ? 0 : 1;
}
