// page_reader.cpp: pages drawn, damaged, read through liblyn832's interface, and scored.
//
//   render_page, erode, dilate, add_noise, EngineReader, normalise_text, edit_distance,
//   score_text, utf32_from_utf8, utf8_from_utf32
//
// Notes
//  1. The page is handed over as the caller's bits (key 2): the engine keeps the pointer, so the
//     image must stay alive and unchanged until the result has been read.
//  2. The final code stream carries character indexes; the text of each comes from
//     lyn7_read_one (tests/support/code_stream_text.h), and the page's text is what a writer of
//     Unicode text makes of it (writer_unicode_of).
//  3. A host zone (by default one text zone over the whole page) is drawn as two horizontal edges:
//     the top edge from left to right and the bottom edge back from right to left, which closes the
//     rectangle.
//  4. The allowed characters are the program's set of the language (resources "chset", through
//     its code table); the engine keeps a copy, so they are set once per session, after the
//     language, which is all the program's per-page sending amounts to for one language. A
//     language mixed with English (Russian-English and its like) is selected in the engine as its
//     own script's language and allowed the characters of the mixed language, as the program does. The
//     magnetic-ink languages 93 (E-13B) and 104 (CMC-7), which the program does not offer, get
//     their font's characters (digits and the symbols A B C D, or [ ] { | }).
#include "tests/engine_e2e/page_reader.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "app/document/recognition/code_tables.h"
#include "app/foundation/languages.h"
#include "engine/interface/lyn832.h"
#include "platform/fermata/writer_callbacks.h"
#include "platform/win32/global_mem.h"
#include "tests/support/code_stream_text.h"

namespace quillora_e2e {

namespace {

std::vector<EngineReport> g_reports;
int g_progress_calls = 0;

int on_progress(int, int, int) {
  ++g_progress_calls;
  return 0;
}
int on_text(int, char *buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return 0;
}
int on_error(int module, int severity, int code) {
  g_reports.push_back({module, severity, code});
  return 0;
}

EngineSession *as_session(void *p) { return static_cast<EngineSession *>(p); }

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\n') ++j;
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j;
  }
  return words;
}

// A one-pixel neighbourhood operation: a pixel becomes `result` when any pixel of its 3 x 3
// square has the colour `trigger`.
void square_spread(BilevelImage &image, bool trigger, bool result) {
  const BilevelImage before = image;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (before.pixel(x, y) == result) continue;
      bool hit = false;
      for (int dy = -1; dy <= 1 && !hit; ++dy) {
        for (int dx = -1; dx <= 1 && !hit; ++dx) {
          const int u = x + dx, v = y + dy;
          // Outside the image counts as white.
          const bool p = (u >= 0 && v >= 0 && u < image.width() && v < image.height()) && before.pixel(u, v);
          hit = p == trigger;
        }
      }
      if (hit) image.set(x, y, result);
    }
  }
}

}  // namespace

BilevelImage striped_page() {
  BilevelImage page(135, 71, 150);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (x % 8 != 3) page.set(x, y);
  return page;
}

TextPage render_page(const std::string &font_path, double points, int dpi, std::string_view text,
                     int text_width, int margin, std::vector<quillora_test::GlyphInk> *ink) {
  TextPage page;
  quillora_test::TextRenderer r(font_path, quillora_test::pixel_size_for(points, dpi));
  if (!r.ok()) return page;
  const int space = std::max(1, r.advance(" "));

  // Lines of each paragraph, filled greedily.
  std::vector<std::string> lines;  // an empty string is the gap between paragraphs
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    int width = 0;
    if (!lines.empty()) lines.emplace_back();
    for (std::string_view w : split_words(text.substr(start, end - start))) {
      const int ww = r.advance(w);
      if (!line.empty() && width + space + ww > text_width) {
        lines.push_back(line);
        line.clear();
        width = 0;
      }
      if (!line.empty()) line += ' ', width += space;
      line.append(w);
      width += ww;
    }
    if (!line.empty()) lines.push_back(line);
    start = end + 2;
  }

  const int step = r.line_height();
  const int height = 2 * margin + static_cast<int>(lines.size()) * step;
  page.image = BilevelImage(text_width + 2 * margin, height, dpi);
  int baseline = margin + r.ascender();
  for (const std::string &line : lines) {
    if (!line.empty()) r.draw(page.image, margin, baseline, line, ink);
    baseline += step;
    page.truth += line;
    page.truth += '\n';
  }
  return page;
}

void erode(BilevelImage &image) { square_spread(image, false, false); }
void dilate(BilevelImage &image) { square_spread(image, true, true); }

void add_noise(BilevelImage &image, double rate, uint32_t seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution flip(rate);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (flip(rng)) image.set(x, y, !image.pixel(x, y));
    }
  }
}

EngineReader::~EngineReader() { close(); }

bool EngineReader::open(const std::string &data_folder, int language, std::string *why) {
  auto fail = [&](const std::string &what) {
    if (why != nullptr) *why = what;
    close();
    return false;
  };
  close();
  g_reports.clear();
  if (get_lyn_version() != 2049) return fail("interface version is not 2049");
  EngineSession *s = lyn7_init(on_progress, data_folder.c_str(), on_text, on_error, nullptr);
  if (s == nullptr) return fail("lyn7_init failed");
  session_ = s;
  if (set_external_func(s, 4, '~') != 0) return fail("reject byte refused");
  // A two-script language reads with the engine language of its own script (note 4).
  const int selected = set_lyn_language(s, language_engine_language(language));
  if (selected != 0) return fail("set_lyn_language answered " + std::to_string(selected));
  // Selecting a language turns learning on; a batch reader has nobody to ask.
  if (set_param(s, PARAM_LEARNING, 0, 0, PARAM_END) != 0) return fail("learning could not be switched off");
  // The language's allowed characters (key 35), from the program's own sets, as the program sends
  // them before it recognises a page (note 4).
  // The magnetic-ink languages have no set of the program's: a host that selects them sends its
  // font's characters itself.
  if (language == 93 || language == 104) {
    const char *chars = language == 93 ? "0123456789ABCD" : "0123456789[]{|}";
    uint16_t micr[16];
    size_t n = 0;
    for (const char *p = chars; *p != '\0'; ++p) micr[n++] = static_cast<uint16_t>(*p);
    micr[n] = 0;
    if (set_param(s, PARAM_ALLOWED_CHARS, micr, PARAM_END) != 0)
      return fail("the magnetic-ink characters could not be set");
    return true;
  }
  code_tables_bind_engine(set_param);
  if (set_engine_charset(s, language) != 0)
    return fail("the allowed characters of language " + std::to_string(language) + " could not be set");
  return true;
}

void EngineReader::close() {
  if (session_ != nullptr) lyn7_upset();
  session_ = nullptr;
}

const std::vector<EngineReport> &EngineReader::reports() const { return g_reports; }
void EngineReader::clear_reports() { g_reports.clear(); }

PageResult EngineReader::read(BilevelImage &page, bool auto_zones) { return read_page(page, auto_zones, {}); }

PageResult EngineReader::read(BilevelImage &page, const std::vector<ZoneBox> &zones) {
  return read_page(page, false, zones);
}

PageResult EngineReader::read_page(BilevelImage &page, bool auto_zones, const std::vector<ZoneBox> &zones) {
  PageResult out;
  EngineSession *s = as_session(session_);
  if (s == nullptr) return out;
  g_progress_calls = 0;
  const auto t0 = std::chrono::steady_clock::now();

  // Each page starts with an empty shape base, as the program starts every page it recognises.
  if (!keep_shapes_ && lyn_new_shapes(s) != 0) return out;
  if (set_param(s, PARAM_RESOLUTION, page.resolution(), PARAM_IMAGE_BITS, page.data(), page.width(), page.height(),
                page.stride(), PARAM_ZONES_RELEASE_ALL, PARAM_END) != 0)
    return out;
  if (auto_zones) {
    if (set_param(s, PARAM_AUTO_ORIENT, 0, PARAM_END) != 0) return out;
    out.status = do_zones(s);
    if (out.status != 0) return out;
  } else {
    std::vector<ZoneBox> boxes = zones;
    if (boxes.empty()) boxes.push_back({0, 0, page.width(), page.height()});
    for (const ZoneBox &b : boxes) {
      int16_t zone = -1;
      const int left = std::clamp(b.x, 0, page.width() - 1), top = std::clamp(b.y, 0, page.height() - 1);
      const int right = std::clamp(b.x + b.w - 1, left, page.width() - 1);
      const int bottom = std::clamp(b.y + b.h - 1, top, page.height() - 1);
      if (set_param(s, PARAM_ZONE_CREATE, 0, 0, &zone, PARAM_END) != 0 ||
          set_param(s, PARAM_ZONE_ADD_EDGE, zone, top, left, right, PARAM_ZONE_ADD_EDGE, zone, bottom, right, left,
                    PARAM_END) != 0)
        return out;
    }
  }
  int16_t count = 0;
  if (set_param(s, PARAM_ZONE_COUNT, &count, PARAM_END) == 0) out.zones = count;
  for (int16_t z = 0; z < count; ++z) {
    int16_t left = 0, right = 0, top = 0, bottom = 0, attribute = 0, edges = 0;
    int kind = 0;
    if (set_param(s, PARAM_ZONE_INFO, static_cast<int>(z), &left, &right, &top, &bottom, &attribute, &edges, &kind,
                  PARAM_END) == 0)
      out.found.push_back({left, right, top, bottom, attribute, kind});
  }

  GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 4);
  if (block == nullptr) return out;
  out.status = do_ocr(s, block);
  if (out.status == 0) {
    const auto *w = static_cast<const uint16_t *>(global_lock(block));
    out.stream.assign(w + 2, w + 2 + w[0]);
    global_unlock(block);
  }
  global_free(block);
  if (out.status != 0) return out;

  lyn7_prep_coords();
  out.text = quillora_test::code_stream_text(out.stream, lyn7_read_one, [&](uint16_t word) {
    ReadChar c;
    unsigned short codes[16] = {0};
    lyn7_read_one(word, codes);
    for (int k = 0; k < 16 && codes[k] != 0; ++k) c.codes += static_cast<char16_t>(codes[k]);
    lyn7_read_coordinates(word, c.box);
    c.alternatives = lyn7_read_nbr_alternatives(word);
    for (int k = 0; k < std::min(c.alternatives, 8); ++k) {
      short alt[16] = {0};
      char confidence = 0;
      std::u16string a;
      if (lyn7_read_alternative(word, k, alt, &confidence) >= 0)
        for (int j = 0; j < 16 && alt[j] != 0; ++j) a += static_cast<char16_t>(alt[j]);
      c.alternative.push_back(a);
      c.confidence.push_back(static_cast<unsigned char>(confidence));
    }
    out.chars.push_back(std::move(c));
  });
  lyn7_free_coords();
  // The text as a writer of Unicode text gives it (the bullet sign's code becomes U+2022).
  for (char32_t &c : out.text) c = writer_unicode_of(c);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.progress_calls = g_progress_calls;
  return out;
}

std::u32string normalise_text(std::u32string_view text) {
  std::u32string out;
  std::u32string line;
  auto flush = [&] {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    if (!line.empty()) {
      if (!out.empty()) out += U'\n';
      out += line;
    }
    line.clear();
  };
  for (char32_t c : text) {
    if (c == U'\n' || c == U'\r' || c == U'\f') {
      flush();
    } else if (c == U' ' || c == U'\t') {
      if (!line.empty() && line.back() != U' ') line += U' ';
    } else {
      line += c;
    }
  }
  flush();
  return out;
}

template <typename Seq>
static size_t levenshtein(const Seq &a, const Seq &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

size_t edit_distance(std::u32string_view a, std::u32string_view b) { return levenshtein(a, b); }
size_t edit_distance(const std::vector<std::u32string> &a, const std::vector<std::u32string> &b) {
  return levenshtein(a, b);
}

static std::vector<std::u32string> words_of(std::u32string_view s) {
  std::vector<std::u32string> words;
  std::u32string w;
  for (char32_t c : s) {
    if (c == U' ' || c == U'\n') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

TextScore score_text(std::u32string_view truth, std::u32string_view result) {
  const std::u32string t = normalise_text(truth), r = normalise_text(result);
  TextScore score;
  score.chars = t.size();
  score.char_errors = edit_distance(t, r);
  const auto tw = words_of(t), rw = words_of(r);
  score.words = tw.size();
  score.word_errors = edit_distance(tw, rw);
  return score;
}

std::u32string utf32_from_utf8(std::string_view s) {
  std::u32string out;
  for (char32_t c : quillora_test::TextRenderer::code_points(s)) out += c;
  return out;
}

std::string utf8_from_utf32(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace quillora_e2e
