/*
 * vx_fe.cpp: the Asian recognition library over Tesseract.
 *
 *   Entry points: vx_fe_ocr_initialize, vx_fe_ocr_linesegment, vx_fe_ocr_1line, vx_fe_ocr_post,
 *                 vx_fe_ocr_post_last, vx_fe_ocr_get_result, vx_fe_ocr_exit, vx_fe_get_lang_type
 *   Inside:       language_of, area_to_grey, writing_is_vertical, to_code_page, score_of,
 *                 collect_lines
 *
 * Notes
 *  1. The language comes from the file name of the first dictionary path, whose first three
 *     letters are the engine's prefix: "jap" Japanese (Tesseract's "jpn", code page 932), "kor"
 *     Korean ("kor", 949), "sch" simplified Chinese ("chi_sim", 936), "tch" traditional Chinese
 *     ("chi_tra", 950). The language's data are Tesseract's models from its own data folder; the
 *     dictionary files themselves are not read. A model that cannot be loaded answers "dictionary
 *     cannot be read".
 *  2. An area goes to Tesseract as an 8-bit grey image (black 0, white 255) with a white border of
 *     kBorder pixels, which Tesseract's line finder needs around print that touches the edge;
 *     boxes are moved back into the area's coordinates and clipped to it.
 *  3. Writing direction: Tesseract's layout analysis marks the blocks it finds as written across
 *     or down; the area is vertical when blocks written down hold more of its ink area than those
 *     written across. A vertical area is read with the language's vertical model when there is one
 *     (jpn_vert ...), as a single block of vertical text; otherwise as a single block of lines.
 *     Areas too small for a line finder (single characters, as orientation trials send) are read
 *     across without the analysis.
 *  4. The whole area is recognised when linesegment finds its lines; 1line(i) then releases the
 *     characters of line i to the result list, so that the engine's line-by-line calls and its
 *     progress work as the contract has them.
 *  5. Codes: each character is converted from UTF-8 to the code page by iconv; a character that
 *     the code page cannot hold (or that is more than one code) is left out, its word and line
 *     ends passing to the character before it. Alternatives come from Tesseract's choices for
 *     the character, the best first, without repeats, at most five.
 *  6. Words: Tesseract's models put word breaks between characters that the print does not
 *     separate, so the word ends are the library's own. Korean is written with spaces: a word
 *     ends where the white between two characters is wider than 3/10 of the line's median
 *     character height: in print of the Noto faces the white inside a word stays below a quarter
 *     of that height and a space gives a third or more. A column of white may hold a speck or two
 *     of noise (up to 1/16 of that height), which no stroke is as short as. Japanese and
 *     Chinese are written without spaces: a line is one word, except that a run of Latin letters
 *     or digits is a word of its own.
 *  8. Tesseract's character boxes of text written down do not lie on the image (its vertical
 *     models read the turned column); the column's own box does, and its characters divide its
 *     height between them in reading order.
 *  7. Scores: Tesseract's confidence c (0 to 100, higher is surer) becomes (100 - c) x 2.55 x 4096,
 *     so that the engine's confidence, score / 4096, runs from 0 (sure) to 255 (no idea).
 *  9. Tesseract keeps the blocks of a layout analysis for the next recognition of the same image,
 *     whatever segmentation mode is set after it: an area read across is handed over again after
 *     the direction test, or it is read with the automatic layout's blocks (Korean lines came
 *     back as fragments in the wrong order, some read as written down).
 */
#include "platform/vx_fe/vx_fe.h"

#include <iconv.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBorder = 16;              // note 2
constexpr int kSmallArea = 160;          // note 3: both sides below this: one character or so
constexpr int kMaxSide = 32767;


struct Language {
  const char *prefix;
  const char *model;
  int type;
  const char *code_page;
};

constexpr Language kLanguages[] = {
    {"jap", "jpn", VX_FE_JAPANESE, "CP932"},
    {"kor", "kor", VX_FE_KOREAN, "CP949"},
    {"sch", "chi_sim", VX_FE_SIMPLIFIED_CHINESE, "CP936"},
    {"tch", "chi_tra", VX_FE_TRADITIONAL_CHINESE, "CP950"},
};

struct State {
  const Language *language = nullptr;
  std::unique_ptr<tesseract::TessBaseAPI> across, down;  // down: the vertical model, when loaded
  bool down_tried = false;
  iconv_t to_code_page = reinterpret_cast<iconv_t>(-1);
  std::vector<std::vector<AsianResult>> lines;  // the area's characters by line (note 4)
  std::vector<AsianResult> results;             // released by 1line
  int last_line = -1;
};

State *g_state = nullptr;

const Language *language_of(const char *path) {
  if (path == nullptr) return nullptr;
  const char *slash = std::strrchr(path, '/');
  const char *name = slash != nullptr ? slash + 1 : path;
  for (const Language &l : kLanguages)
    if (std::strncmp(name, l.prefix, 3) == 0) return &l;
  return nullptr;
}

std::unique_ptr<tesseract::TessBaseAPI> open_model(const char *model) {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(nullptr, model, tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
  api->SetVariable("lstm_choice_mode", "2");
  api->SetVariable("debug_file", "/dev/null");
  return api;
}

// Note 2: the area as grey bytes with a white border.
std::vector<unsigned char> area_to_grey(const unsigned char *bits, int stride, int x0, int y0, int w, int h) {
  const int gw = w + 2 * kBorder, gh = h + 2 * kBorder;
  std::vector<unsigned char> grey(static_cast<size_t>(gw) * gh, 255);
  for (int y = 0; y < h; ++y) {
    const unsigned char *row = bits + static_cast<size_t>(y0 + y) * stride;
    unsigned char *out = grey.data() + static_cast<size_t>(y + kBorder) * gw + kBorder;
    for (int x = 0; x < w; ++x) {
      const int px = x0 + x;
      if ((row[px >> 3] >> (7 - (px & 7))) & 1) out[x] = 0;
    }
  }
  return grey;
}

// Note 3.
bool writing_is_vertical(tesseract::TessBaseAPI *api) {
  api->SetPageSegMode(tesseract::PSM_AUTO);
  std::unique_ptr<tesseract::PageIterator> it(api->AnalyseLayout());
  if (it == nullptr) return false;
  long across = 0, down = 0;
  do {
    if (!tesseract::PTIsTextType(it->BlockType())) continue;
    int l = 0, t = 0, r = 0, b = 0;
    if (!it->BoundingBox(tesseract::RIL_BLOCK, &l, &t, &r, &b)) continue;
    tesseract::Orientation orientation;
    tesseract::WritingDirection direction;
    tesseract::TextlineOrder order;
    float deskew = 0;
    it->Orientation(&orientation, &direction, &order, &deskew);
    const long area = static_cast<long>(r - l) * (b - t);
    if (direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM) down += area;
    else across += area;
  } while (it->Next(tesseract::RIL_BLOCK));
  return down > across;
}

// Note 5: the code of one character in the code page, 0 when it has none.
uint16_t to_code_page(iconv_t cd, const char *utf8) {
  if (utf8 == nullptr || utf8[0] == '\0') return 0;
  char in[32], out[8];
  std::strncpy(in, utf8, sizeof in - 1);
  in[sizeof in - 1] = '\0';
  char *src = in, *dst = out;
  size_t left = std::strlen(in), room = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0) return 0;
  const size_t n = sizeof out - room;
  const auto *b = reinterpret_cast<const unsigned char *>(out);
  if (n == 1) return b[0];
  if (n == 2) return static_cast<uint16_t>(b[0] << 8 | b[1]);
  return 0;
}

// Note 7.
int32_t score_of(float confidence) {
  const float c = std::clamp(confidence, 0.0f, 100.0f);
  return static_cast<int32_t>((100.0f - c) * 2.55f) * 4096;
}

bool latin_or_digit(uint16_t code) {
  const int lower = code | 0x20;
  return code < 0x80 && ((lower >= 'a' && lower <= 'z') || (code >= '0' && code <= '9'));
}

// Note 8: the characters of a column written down share its height in order.
void boxes_down_the_line(std::vector<AsianResult> &line, const int box[4], int w, int h) {
  const int left = std::clamp(box[0] - kBorder, 0, w), right = std::clamp(box[2] - kBorder, 0, w);
  const int top = std::clamp(box[1] - kBorder, 0, h), bottom = std::clamp(box[3] - kBorder, 0, h);
  const int n = static_cast<int>(line.size());
  for (int i = 0; i < n; ++i) {
    line[i].left = left;
    line[i].right = right;
    line[i].top = top + (bottom - top) * i / n;
    line[i].bottom = top + (bottom - top) * (i + 1) / n;
  }
}

// Note 6: word ends of a line of spaced writing, from the white between its characters: the
// widest run of white columns across the line's band between the middles of two neighbours.
void words_by_white(std::vector<AsianResult> &line, const unsigned char *grey, int grey_width) {
  std::vector<int> heights;
  int top = INT32_MAX, bottom = 0;
  for (const AsianResult &a : line) {
    heights.push_back(a.bottom - a.top);
    top = std::min(top, a.top);
    bottom = std::max(bottom, a.bottom);
  }
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const int h = heights[heights.size() / 2];
  // A column is white with a speck or two of noise in it: no stroke is that short.
  const int specks = std::max(1, h / 16);
  auto white_column = [&](int x) {
    int black = 0;
    for (int y = top; y < bottom; ++y)
      if (grey[static_cast<size_t>(y + kBorder) * grey_width + x + kBorder] == 0 && ++black > specks) return false;
    return true;
  };
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const int from = (line[i].left + line[i].right) / 2, to = (line[i + 1].left + line[i + 1].right) / 2;
    int run = 0, widest = 0;
    for (int x = from; x < to; ++x) {
      run = white_column(x) ? run + 1 : 0;
      widest = std::max(widest, run);
    }
    if (10 * widest > 3 * h) line[i].flags |= VX_FE_FLAG_WORD_END;
  }
}

// Notes 4 to 6: the recognised characters of the area, by line.
void collect_lines(State *s, tesseract::TessBaseAPI *api, int w, int h, const unsigned char *grey, bool vertical) {
  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  if (it == nullptr) return;
  const bool spaced = s->language->type == VX_FE_KOREAN;
  std::vector<AsianResult> line;
  int line_box[4] = {0, 0, 0, 0};
  auto end_line = [&]() {
    if (line.empty()) return;
    if (vertical) boxes_down_the_line(line, line_box, w, h);
    if (spaced) words_by_white(line, grey, w + 2 * kBorder);
    line.back().flags |= VX_FE_FLAG_LINE_END | VX_FE_FLAG_WORD_END;
    s->lines.push_back(std::move(line));
    line.clear();
  };
  do {
    const bool line_end = it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_SYMBOL);
    const bool word_end = it->IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL);
    if (vertical && it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
      it->BoundingBox(tesseract::RIL_TEXTLINE, &line_box[0], &line_box[1], &line_box[2], &line_box[3]);
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
    int l = 0, t = 0, r = 0, b = 0;
    const uint16_t code = text != nullptr ? to_code_page(s->to_code_page, text.get()) : 0;
    if (code != 0 && code != ' ' && (it->BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b) || vertical)) {
      AsianResult a{};
      a.left = std::clamp(l - kBorder, 0, w);
      a.right = std::clamp(r - kBorder, 0, w);
      a.top = std::clamp(t - kBorder, 0, h);
      a.bottom = std::clamp(b - kBorder, 0, h);
      a.codes[0] = code;
      a.scores[0] = score_of(it->Confidence(tesseract::RIL_SYMBOL));
      a.count = 1;
      tesseract::ChoiceIterator choices(*it);
      do {
        const uint16_t c = to_code_page(s->to_code_page, choices.GetUTF8Text());
        if (c == 0 || c == ' ' || std::find(a.codes, a.codes + a.count, c) != a.codes + a.count) continue;
        a.codes[a.count] = c;
        a.scores[a.count] = score_of(choices.Confidence());
        ++a.count;
      } while (a.count < VX_FE_ALTERNATIVES && choices.Next());
      // Note 6: beside Latin a word ends where Tesseract ends it (spaced writing: see end_line).
      if (word_end && !spaced && latin_or_digit(code)) a.flags |= VX_FE_FLAG_WORD_END;
      if (!spaced && !line.empty() && latin_or_digit(code) && !latin_or_digit(line.back().codes[0]))
        line.back().flags |= VX_FE_FLAG_WORD_END;
      line.push_back(a);
    }
    if (line_end) end_line();
  } while (it->Next(tesseract::RIL_SYMBOL));
  end_line();
}

}  // namespace

extern "C" {

int vx_fe_ocr_initialize(const char *lang_dic, const char *, const char *, const char *) {
  if (g_state != nullptr) vx_fe_ocr_exit();
  const Language *language = language_of(lang_dic);  // note 1
  if (language == nullptr) return VX_FE_NO_DICTIONARY;
  auto *s = new (std::nothrow) State;
  if (s == nullptr) return VX_FE_NO_MEMORY;
  s->language = language;
  s->across = open_model(language->model);
  s->to_code_page = iconv_open(language->code_page, "UTF-8");
  if (s->across == nullptr || s->to_code_page == reinterpret_cast<iconv_t>(-1)) {
    if (s->to_code_page != reinterpret_cast<iconv_t>(-1)) iconv_close(s->to_code_page);
    delete s;
    return VX_FE_NO_DICTIONARY;
  }
  g_state = s;
  return VX_FE_OK;
}

int vx_fe_ocr_linesegment(int *kind, const unsigned char *bits, int width, int rows, int x0, int y0, int x1, int y1,
                          int resolution, int *line_count) {
  State *s = g_state;
  if (s == nullptr || kind == nullptr || line_count == nullptr || bits == nullptr) return VX_FE_FAILED;
  if (width <= 0 || width % 8 != 0 || rows <= 0 || width > kMaxSide || rows > kMaxSide) return VX_FE_FAILED;
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= width || y1 >= rows) return VX_FE_FAILED;
  *kind = VX_FE_HORIZONTAL;
  *line_count = 0;
  s->lines.clear();
  s->results.clear();
  s->last_line = -1;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  bool any = false;
  for (int y = y0; y <= y1 && !any; ++y)
    for (int x = x0; x <= x1; ++x)
      if ((bits[static_cast<size_t>(y) * (width / 8) + (x >> 3)] >> (7 - (x & 7))) & 1) {
        any = true;
        break;
      }
  if (!any) return VX_FE_NOTHING;
  const std::vector<unsigned char> grey = area_to_grey(bits, width / 8, x0, y0, w, h);
  const int gw = w + 2 * kBorder, gh = h + 2 * kBorder;
  tesseract::TessBaseAPI *api = s->across.get();
  api->SetImage(grey.data(), gw, gh, 1, gw);
  api->SetSourceResolution(resolution > 0 ? resolution : 300);
  const bool small = w < kSmallArea && h < kSmallArea;
  const bool vertical = !small && writing_is_vertical(api);  // note 3
  if (vertical) {
    if (!s->down_tried) {
      s->down_tried = true;
      s->down = open_model((std::string(s->language->model) + "_vert").c_str());
    }
    if (s->down != nullptr) {
      api = s->down.get();
      api->SetImage(grey.data(), gw, gh, 1, gw);
      api->SetSourceResolution(resolution > 0 ? resolution : 300);
    }
    *kind = VX_FE_VERTICAL;
  } else {
    // Note 9: the image again, so that the layout analysis made for the direction is dropped.
    api->SetImage(grey.data(), gw, gh, 1, gw);
    api->SetSourceResolution(resolution > 0 ? resolution : 300);
  }
  api->SetPageSegMode(vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_SINGLE_BLOCK);
  if (api->Recognize(nullptr) != 0) return VX_FE_FAILED;
  collect_lines(s, api, w, h, grey.data(), vertical);
  api->Clear();
  if (s->lines.empty()) return VX_FE_NOTHING;
  *line_count = static_cast<int>(s->lines.size());
  return VX_FE_OK;
}

int vx_fe_ocr_1line(int line) {
  State *s = g_state;
  if (s == nullptr || line < 0 || line >= static_cast<int>(s->lines.size())) return VX_FE_FAILED;
  if (line <= s->last_line) return VX_FE_OK;  // a line is released once
  for (int i = s->last_line + 1; i <= line; ++i)
    s->results.insert(s->results.end(), s->lines[i].begin(), s->lines[i].end());
  s->last_line = line;
  return VX_FE_OK;
}

int vx_fe_ocr_post(int) { return g_state != nullptr ? VX_FE_OK : VX_FE_FAILED; }

int vx_fe_ocr_post_last(int) { return g_state != nullptr ? VX_FE_OK : VX_FE_FAILED; }

int vx_fe_ocr_get_result(int max, int *count, void *buffer) {
  State *s = g_state;
  if (s == nullptr || count == nullptr || max < 0 || (buffer == nullptr && max > 0)) return VX_FE_FAILED;
  const int n = std::min(max, static_cast<int>(s->results.size()));
  if (n > 0) std::memcpy(buffer, s->results.data(), sizeof(AsianResult) * static_cast<size_t>(n));
  *count = n;
  return VX_FE_OK;
}

int vx_fe_ocr_exit(void) {
  State *s = g_state;
  if (s == nullptr) return VX_FE_FAILED;
  g_state = nullptr;
  if (s->across != nullptr) s->across->End();
  if (s->down != nullptr) s->down->End();
  iconv_close(s->to_code_page);
  delete s;
  return VX_FE_OK;
}

int vx_fe_get_lang_type(void) { return g_state != nullptr ? g_state->language->type : 0; }

}  // extern "C"
