/*
 * line_passes.cpp: the passes over the post-processor's final stream, as one table with their bounds.
 *
 *   line_pass_table, line_pass_runs, line_passes_run, char_taught
 *
 * Notes
 *  1. The table below is the one list of the passes that run after the post-processor: each
 *     row's name is the function that does the work (line_case.h, line_marks.h), what it mends,
 *     and the languages it runs for. A pass that reads English word values, English confusions
 *     or British postcodes is English; a pass that knows only the Latin letters' shapes and cases
 *     is Latin; one that asks the language's own dictionary whether a word is held runs wherever
 *     a dictionary is ready. Marks, figures and brackets are alike in every script.
 *  2. Taught characters. A shape the user answered in interactive learning (and every character
 *     of that shape, on this page and later ones) reads as the user said. Before each pass the
 *     stream and the records of its characters are kept when the page holds such a character;
 *     after it, every line (the words up to and with a line-end tag) in which a taught
 *     character's record changed or from which it left is put back whole, so that no pass mends
 *     around the user's answer with half a word. When the pass changed the number of lines, the
 *     whole page is put back.
 */
#include "engine/interface/line_passes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/code_stream.h"
#include "engine/interface/language_select.h"
#include "engine/interface/line_case.h"
#include "engine/interface/line_marks.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/postproc/pp_services.h"

namespace {

constexpr int kFontE13b = 12, kFontCmc7 = 15;

struct PassRun {
  EngineSession *s;
  RecordPool *chars, *words;
  uint16_t *stream;
  size_t *count;
  bool dictionary;
};

int char_alternative(void *session, int n, int k, uint16_t *codes, int *score) {
  uint8_t confidence = 255;
  if (char_result_alternative(static_cast<EngineSession *>(session), n, k, codes, &confidence) < 0) return -1;
  *score = confidence;
  return 0;
}

// The language's dictionary (WordCheck): -1 when there is none to trust.
int dictionary_word(void *session, const uint16_t *word) {
  PpSession *language = static_cast<EngineSession *>(session)->language_session;
  if (language == nullptr || lex_ready(language) != 1) return -1;
  uint8_t score = 255;
  int n = 0;
  while (word[n] != 0) ++n;
  const int matched = lex_lookup_word(language, word, &score);
  if (matched != n) return matched < 0 ? -1 : 0;
  const int refused = lex_lookup_small_refused(language, word);
  return refused < 0 ? -1 : refused == 0 ? 1 : 2;
}

int word_value(void *session, const uint16_t *word) {
  PpSession *language = static_cast<EngineSession *>(session)->language_session;
  return language != nullptr ? lex_lookup_value(language, word) : 0;
}

PageInk page_ink(const EngineSession *s) {
  const int scale = s->scale >= 1 ? s->scale : 1;
  return PageInk{s->page_bits, s->width * scale, s->height * scale, s->bytes_per_row};
}

void joined_marks(const PassRun &r) {
  if (r.s->page_bits == nullptr) return;
  const PageInk ink = page_ink(r.s);
  line_joined_marks(r.chars, r.stream, *r.count, &ink);
}

bool is_english(int language) { return language == 1 || language == 6; }

void marked_letter_case(const PassRun &r) {
  if (r.s->page_bits == nullptr) return;
  const PageInk ink = page_ink(r.s);
  line_marked_letter_case(r.chars, r.stream, *r.count, &ink, r.s->allowed,
                          is_english(engine_globals()->current_language) ? 1 : 0);
}

struct PassRow {
  LinePassInfo info;
  bool needs_dictionary;  // runs only with the dictionary ready
  bool without_dictionary;  // runs only without it
  void (*run)(const PassRun &r);
  bool mends_words = false;  // note 3: puts dictionary words for read ones, only on the shapes' evidence
};

// Note 1. The order is the order the passes run in.
const PassRow kPasses[] = {
    {{"line_marked_letter_case", "a small letter with a mark above read as its capital (\"fÜr\", \"большоЙ\")",
      LINE_PASS_ANY},
     false, false, marked_letter_case},
    {{"line_cyrillic_twin_case", "a Cyrillic capital shaped like its small letter inside a small word (\"ВИВШИйся\")",
      LINE_PASS_ANY},
     false, false,
     [](const PassRun &r) {
       const PageInk ink = page_ink(r.s);
       line_cyrillic_twin_case(r.chars, r.stream, *r.count, r.s->page_bits != nullptr ? &ink : nullptr);
     }},
    {{"line_greek_theta", "a \u03B8 read as \u03B0, its marks not parted from its body", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) {
       if (r.s->page_bits == nullptr) return;
       const PageInk ink = page_ink(r.s);
       line_greek_theta(r.chars, r.stream, *r.count, &ink, r.s->allowed);
     }},
    {{"line_plain_letters", "a rare letter inside a word of plain letters (\"lrish\" read with a rare mark)",
      LINE_PASS_ENGLISH},
     false, false,
     [](const PassRun &r) { line_plain_letters(r.chars, r.stream, *r.count, char_alternative, r.s); }},
    {{"line_backslashes", "a backslash read as a letter (\"Ntoprule\")", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) {
       if (r.s->page_bits == nullptr) return;
       const PageInk ink = page_ink(r.s);
       line_backslashes(r.chars, r.stream, *r.count, &ink, char_alternative, r.s);
     }},
    {{"line_case_by_height", "c o s u v w x z and their capitals, zeros and a first p by the line's heights",
      LINE_PASS_LATIN},
     false, false, [](const PassRun &r) { line_case_by_height(r.chars, r.stream, *r.count); }},
    {{"line_script_zeros", "zeros between small Greek or Cyrillic letters (\"\u03BC0\u03C5\")", LINE_PASS_ANY}, false,
     false, [](const PassRun &r) { line_script_zeros(r.chars, r.stream, *r.count); }},
    {{"line_end_hyphens", "a line's last mark standing where a hyphen stands", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) { line_end_hyphens(r.chars, r.stream, *r.count); }},
    {{"line_joined_marks", "a full stop or comma read together with the letter before it", LINE_PASS_ANY}, false,
     false, joined_marks},
    {{"line_marks_by_position", "a word's last mark by where it stands on the baseline", LINE_PASS_ANY}, false,
     false, [](const PassRun &r) { line_marks_by_position(r.chars, r.stream, *r.count); }},
    {{"word_marks_by_depth", "a tall hanging stop as a comma, a quote on the baseline as a stop", LINE_PASS_ANY},
     false, false,
     [](const PassRun &r) { word_marks_by_depth(r.words, r.chars, char_alternative, r.s); }},
    {{"word_plain_figures", "a rare character inside a word of figures", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) { word_plain_figures(r.words, r.chars, char_alternative, r.s); }},
    {{"word_figure_letters", "letters shaped like figures inside a number (\"196t.\")", LINE_PASS_LATIN}, false,
     false, [](const PassRun &r) { word_figure_letters(r.words, r.chars, char_alternative, r.s); }},
    {{"word_figure_stops", "\"1.1\" read as a letter and a stroke", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) { word_figure_stops(r.words, r.chars, char_alternative, r.s); }},
    {{"word_item_codes", "an item code's letters and digits (\"B-2210\")", LINE_PASS_LATIN}, false, false,
     [](const PassRun &r) { word_item_codes(r.words, r.chars, char_alternative, r.s); }},
    {{"word_hyphen_figures", "a figure read as a letter beside a hyphen (\"S-bit\", \"-s\")", LINE_PASS_LATIN},
     false, false, [](const PassRun &r) { word_hyphen_figures(r.words, r.chars, char_alternative, r.s); }},
    {{"word_postcodes", "a British postcode's letters and digits (\"51 4HG\")", LINE_PASS_ENGLISH}, false, false,
     [](const PassRun &r) { word_postcodes(r.words, r.chars, char_alternative, r.s); }},
    {{"line_tex_logos", "the TeX and LaTeX logos read as rare strings (\"I4m:;x\")", LINE_PASS_LATIN}, false,
     false,
     [](const PassRun &r) {
       if (r.s->page_bits == nullptr) return;
       const PageInk ink = page_ink(r.s);
       line_tex_logos(r.chars, r.stream, r.count, &ink, char_alternative, r.s);
     }},
    {{"line_figure_slashes", "a bracket or bar between figures read for a slash", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) { line_figure_slashes(r.chars, r.stream, r.count, char_alternative, r.s); }},
    {{"line_percent_rings", "the lower ring of a percent sign read apart", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) { line_percent_rings(r.chars, r.stream, r.count); }},
    {{"zone_bracket_pairs", "a pair of brackets of two kinds", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) { zone_bracket_pairs(r.chars, r.stream, *r.count, char_alternative, r.s); }},
    {{"line_word_end_marks", "closing quotes, colons and specks at a word's end", LINE_PASS_ANY}, false, false,
     [](const PassRun &r) { line_word_end_marks(r.chars, r.stream, r.count, char_alternative, r.s); }},
    {{"line_word_start_marks", "opening quotes, a broken T and figures set apart at a word's start",
      LINE_PASS_ANY},
     false, true,
     [](const PassRun &r) { line_word_start_marks(r.chars, r.stream, r.count, char_alternative, nullptr, r.s); }},
    {{"word_figure_capitals", "a first 1 or 0 before small letters that the dictionary reads T or O",
      LINE_PASS_LATIN},
     true, false, [](const PassRun &r) { word_figure_capitals(r.words, r.chars, dictionary_word, r.s); }},
    {{"line_letter_readings", "a short word of figures read for a dictionary word's letters (\"01\")",
      LINE_PASS_LATIN},
     true, false,
     [](const PassRun &r) {
       line_letter_readings(r.chars, r.stream, *r.count, char_alternative, dictionary_word, r.s);
     }},
    {{"line_low_quotes", "a quote at the small letters' height inside a word (\"Th\"\" for \"The\")",
      LINE_PASS_ENGLISH},
     true, false,
     [](const PassRun &r) {
       line_low_quotes(r.chars, r.stream, r.count, char_alternative, dictionary_word, word_value, r.s);
     }},
    {{"line_broken_capitals", "an M broken at its diagonal that starts a word (\"IAlittelbach\")",
      LINE_PASS_ENGLISH},
     false, false, [](const PassRun &r) { line_broken_capitals(r.chars, r.stream, r.count); }},
    {{"line_dictionary_words", "a non-word that one or two edits of touching print make a word",
      LINE_PASS_ENGLISH},
     true, false,
     [](const PassRun &r) {
       if (line_dictionary_words(r.chars, r.stream, r.count, char_alternative, dictionary_word, word_value, r.s) > 0)
         joined_marks(r);  // letters made of a rare character may hold the mark after them
     }, true},
    {{"line_word_start_marks", "with the dictionary: a broken T's bar and a stop before a held word",
      LINE_PASS_ANY},
     true, false,
     [](const PassRun &r) {
       line_word_start_marks(r.chars, r.stream, r.count, char_alternative, dictionary_word, r.s);
     }},
    {{"line_alternative_words", "a non-word that near alternatives of one or two characters make a word",
      LINE_PASS_ENGLISH},
     true, false,
     [](const PassRun &r) {
       line_alternative_words(r.chars, r.stream, *r.count, char_alternative, dictionary_word, r.s);
     }, true},
    {{"line_small_initials", "a capital inside a sentence that reads small, a first t that is T",
      LINE_PASS_ENGLISH},
     true, false,
     [](const PassRun &r) { line_small_initials(r.chars, r.stream, *r.count, char_alternative, dictionary_word, r.s); }, true},
    {{"line_page_words", "a short word or a capital that the page's other words explain", LINE_PASS_ENGLISH},
     true, false,
     [](const PassRun &r) { line_page_words(r.chars, r.stream, *r.count, char_alternative, dictionary_word, r.s); }, true},
};
constexpr int kPassCount = static_cast<int>(sizeof kPasses / sizeof kPasses[0]);

bool is_latin(int language) {
  const LanguageEntry e = language_entry(language);
  return e.script != nullptr && std::strcmp(e.script, "latin") == 0;
}

bool row_runs(const PassRow &row, int language, int font_type, bool dictionary) {
  if (font_type == kFontE13b || font_type == kFontCmc7) return false;
  if (row.needs_dictionary && !dictionary) return false;
  if (row.without_dictionary && dictionary) return false;
  switch (row.info.reach) {
    case LINE_PASS_ANY: return true;
    case LINE_PASS_LATIN: return is_latin(language);
    case LINE_PASS_ENGLISH: return is_english(language);
    case LINE_PASS_DICTIONARY: return dictionary;
  }
  return false;
}

bool line_end(uint16_t w) { return w == CS_LINE_END || w == CS_CELL_LINE_END; }

// The stream's lines: [begin, end) word ranges, each ending after its line-end tag (the last may
// end without one).
std::vector<std::pair<size_t, size_t>> lines_of(const uint16_t *stream, size_t count) {
  std::vector<std::pair<size_t, size_t>> lines;
  size_t begin = 0;
  for (size_t i = 0; i < count; ++i)
    if (line_end(stream[i])) {
      lines.emplace_back(begin, i + 1);
      begin = i + 1;
    }
  if (begin < count) lines.emplace_back(begin, count);
  return lines;
}

// Note 2: the stream and its characters' records before a pass.
struct Kept {
  std::vector<uint16_t> stream;
  std::unordered_map<int, CharResult> records;
};

Kept keep(RecordPool *chars, const uint16_t *stream, size_t count) {
  Kept k;
  k.stream.assign(stream, stream + count);
  for (size_t i = 0; i < count; ++i)
    if (stream[i] < 0x8000 && char_result_live(chars, stream[i]))
      k.records.emplace(stream[i], *static_cast<const CharResult *>(pool_record(chars, stream[i])));
  return k;
}

void put_back(RecordPool *chars, const Kept &k, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    const auto it = k.stream[i] < 0x8000 ? k.records.find(k.stream[i]) : k.records.end();
    if (it != k.records.end() && char_result_live(chars, it->first))
      *static_cast<CharResult *>(pool_record(chars, it->first)) = it->second;
  }
}

// Note 2: puts back the lines in which the pass touched a taught character.
void keep_taught(RecordPool *chars, const std::unordered_set<int> &taught, const Kept &k, uint16_t *stream,
                 size_t *count) {
  const auto before = lines_of(k.stream.data(), k.stream.size());
  const auto after = lines_of(stream, *count);
  const auto touched = [&](size_t line) {
    const auto [b, e] = before[line];
    std::unordered_set<int> present;
    for (size_t i = after[line].first; i < after[line].second; ++i)
      if (stream[i] < 0x8000) present.insert(stream[i]);
    for (size_t i = b; i < e; ++i) {
      const int n = k.stream[i];
      if (n >= 0x8000 || taught.count(n) == 0) continue;
      if (present.count(n) == 0 || !char_result_live(chars, n)) return true;
      const auto it = k.records.find(n);
      if (it != k.records.end() && std::memcmp(&it->second, pool_record(chars, n), sizeof(CharResult)) != 0)
        return true;
    }
    return false;
  };
  if (before.size() != after.size()) {
    put_back(chars, k, 0, k.stream.size());
    std::memcpy(stream, k.stream.data(), k.stream.size() * sizeof(uint16_t));
    *count = k.stream.size();
    return;
  }
  std::vector<uint16_t> rebuilt;
  bool any = false;
  for (size_t line = 0; line < before.size(); ++line) {
    if (touched(line)) {
      any = true;
      put_back(chars, k, before[line].first, before[line].second);
      rebuilt.insert(rebuilt.end(), k.stream.begin() + static_cast<long>(before[line].first),
                     k.stream.begin() + static_cast<long>(before[line].second));
    } else {
      rebuilt.insert(rebuilt.end(), stream + after[line].first, stream + after[line].second);
    }
  }
  if (!any) return;
  // A line put back is no longer than it was, and the rest are as the pass left them: the whole
  // is never longer than the stream before the pass.
  std::memcpy(stream, rebuilt.data(), rebuilt.size() * sizeof(uint16_t));
  *count = rebuilt.size();
}

// Note 3.
constexpr int kCloseReading = 40;  // how near its first reading a character reads a letter put in it
constexpr int kSureMark = 40;      // a letter with a mark read this surely is the word's own
constexpr int kReadings = 8;

bool marked_letter(uint16_t c) { return c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7; }

std::u16string text_of_record(const CharResult &c) {
  std::u16string s;
  for (int k = 0; k < CHAR_TEXT_SLOTS && c.text[k] != 0; ++k) s += static_cast<char16_t>(c.text[k]);
  return s;
}

// Whether character n reads `text` among its alternatives within kCloseReading of its first.
bool reads_near(const PassRun &r, int n, const std::u16string &text) {
  std::u16string reading;
  int first = -1, score = 0;
  for (int k = 0; k < kReadings && alternative_text(char_alternative, r.s, n, k, &reading, &score); ++k) {
    if (first < 0) first = score;
    if (reading == text && score <= first + kCloseReading) return true;
  }
  return false;
}

// Whether character n's own reading holds a letter with a mark and reads surely.
bool sure_marked(const PassRun &r, int n, const CharResult &c) {
  bool marked = false;
  for (int k = 0; k < CHAR_TEXT_SLOTS && c.text[k] != 0; ++k) marked = marked || marked_letter(c.text[k]);
  std::u16string reading;
  int score = 0;
  return marked && alternative_text(char_alternative, r.s, n, 0, &reading, &score) && score <= kSureMark &&
         reading == text_of_record(c);
}

// Whether the word of characters old[i, e) reads surely, each character its own reading within
// kSureWord, all letters, at least kSureLetters of them.
constexpr int kSureWord = 20, kSureLetters = 3, kRivalGap = 10;

// Whether a reading of plain letters other than `own` rivals it (case aside, I aside l; a letter
// with a mark tells its base letter's shape, no other letter's).
bool rival_letters(const std::u16string &text, const std::u16string &own) {
  if (text.size() != own.size()) return !text.empty();
  bool differs = false;
  for (size_t q = 0; q < text.size(); ++q) {
    const char16_t a = text[q], b = own[q];
    const bool letter = (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z');
    if (!letter || marked_letter(b)) return false;  // a mark on its letter or another is no rival
    const auto fold = [](char16_t c) { return c == 'I' ? u'l' : (c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c); };
    differs = differs || fold(a) != fold(b);
  }
  return differs;
}
bool sure_word(const PassRun &r, const Kept &k, size_t i, size_t e, std::u16string *word) {
  word->clear();
  for (size_t p = i; p < e; ++p) {
    const auto it = k.records.find(k.stream[p]);
    if (it == k.records.end()) return false;
    const std::u16string own = text_of_record(it->second);
    // Its own reading within kSureWord, and no other letter as near (figures and marks tie with
    // letters of their shape, "o" with "0", and so do I and l).
    std::u16string reading;
    int score = 0, own_score = -1;
    std::vector<std::pair<std::u16string, int>> readings;
    for (int q = 0; q < kReadings && alternative_text(char_alternative, r.s, it->first, q, &reading, &score); ++q) {
      if (reading == own && own_score < 0) own_score = score;
      readings.emplace_back(reading, score);
    }
    if (own_score < 0 || own_score > kSureWord) return false;
    for (const auto &[text, s] : readings)
      if (s <= own_score + kRivalGap && rival_letters(text, own)) return false;
    *word += own;
  }
  while (!word->empty() && (word->back() == '.' || word->back() == ',' || word->back() == ';' || word->back() == ':'))
    word->pop_back();
  if (word->size() < static_cast<size_t>(kSureLetters)) return false;
  for (char16_t c : *word)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || marked_letter(c))) return false;
  return true;
}

// Note 3: a line of another language holds at least two words read surely that the dictionary
// does not hold, and at least half as many as it holds (an English line with two words run
// together, or a letter read with a mark, holds many more).
bool foreign_count(int unheld, int held) { return unheld >= 2 && 2 * unheld >= held; }

// Note 3: the lines of another language: the old stream's line of each position, and whether the
// line is one (foreign_count).
std::vector<bool> foreign_lines(const PassRun &r, const Kept &k, std::vector<size_t> *line_of) {
  const std::vector<uint16_t> &old = k.stream;
  std::vector<bool> foreign;
  line_of->assign(old.size(), 0);
  int unheld = 0, held = 0;
  size_t line = 0;
  for (size_t i = 0; i < old.size();) {
    if (old[i] >= 0x8000) {
      (*line_of)[i] = line;
      if (line_end(old[i])) {
        foreign.push_back(foreign_count(unheld, held));
        unheld = held = 0;
        ++line;
      }
      ++i;
      continue;
    }
    size_t e = i;
    while (e < old.size() && old[e] < 0x8000) (*line_of)[e++] = line;
    std::u16string word;
    if (sure_word(r, k, i, e, &word)) {
      std::vector<uint16_t> codes(word.begin(), word.end());
      codes.push_back(0);
      const int holds = dictionary_word(r.s, codes.data());
      if (holds == 0) ++unheld;
      if (holds == 1) ++held;
    }
    i = e;
  }
  foreign.push_back(foreign_count(unheld, held));
  return foreign;
}

// Note 3: whether a word the pass changed may keep the change: on a line of another language only
// a word of fewer than kForeignLetters letters ("Ia" for "la"), and only on its shapes' evidence.
constexpr int kForeignLetters = 3;
bool backed_enough(int letters, bool backed, bool foreign_line) {
  return !foreign_line || (letters < kForeignLetters && backed);
}

// Note 3: gives back the words a pass changed without the evidence of their own shapes.
void keep_to_evidence(const PassRun &r, const Kept &k) {
  const std::vector<uint16_t> &old = k.stream;
  std::vector<size_t> line_of;
  const std::vector<bool> foreign_line = foreign_lines(r, k, &line_of);
  std::vector<bool> left(old.size(), false);  // the words the pass left in the stream
  size_t j = 0;
  for (size_t i = 0; i < old.size() && j < *r.count; ++i)
    if (old[i] == r.stream[j]) left[i] = true, ++j;
  if (j != *r.count) return;  // the pass did more than drop words: nothing to align with
  std::vector<bool> back(old.size(), false);
  bool any = false;
  for (size_t i = 0; i < old.size();) {
    if (old[i] >= 0x8000) {
      ++i;
      continue;
    }
    size_t e = i;
    while (e < old.size() && old[e] < 0x8000) ++e;
    bool changed = false, foreign = false, backed = true;
    int letters = 0;
    for (size_t p = i; p < e; ++p) {
      const auto it = k.records.find(old[p]);
      if (it == k.records.end()) continue;
      const CharResult *now =
          char_result_live(r.chars, it->first) ? static_cast<const CharResult *>(pool_record(r.chars, it->first)) : nullptr;
      const bool retold = now == nullptr || std::memcmp(it->second.text, now->text, sizeof now->text) != 0;
      changed = changed || retold || !left[p];
      for (int q = 0; q < CHAR_TEXT_SLOTS && it->second.text[q] != 0; ++q) {
        const uint16_t c = it->second.text[q];
        letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || marked_letter(c);
      }
      foreign = foreign || sure_marked(r, it->first, it->second);
      if (left[p] && retold && now != nullptr && !reads_near(r, it->first, text_of_record(*now))) backed = false;
    }
    if (changed && (foreign || !backed_enough(letters, backed, foreign_line[line_of[i]]))) {
      any = true;
      put_back(r.chars, k, i, e);
      for (size_t p = i; p < e; ++p) back[p] = true;
      if (i > 0 && !left[i - 1]) back[i - 1] = true;  // a space taken out to join the word to another
      if (e < old.size() && !left[e]) back[e] = true;
    }
    i = e;
  }
  if (!any) return;
  size_t n = 0;
  for (size_t i = 0; i < old.size(); ++i)
    if (left[i] || back[i]) r.stream[n++] = old[i];
  *r.count = n;
}

}  // namespace

extern "C" {

const LinePassInfo *line_pass_table(int *count) {
  static LinePassInfo table[kPassCount];
  for (int i = 0; i < kPassCount; ++i) table[i] = kPasses[i].info;
  if (count != nullptr) *count = kPassCount;
  return table;
}

int line_pass_runs(const char *name, int language, int font_type, int dictionary) {
  if (name == nullptr) return 0;
  for (const PassRow &row : kPasses)
    if (std::strcmp(row.info.name, name) == 0 && row_runs(row, language, font_type, dictionary != 0)) return 1;
  return 0;
}

int char_taught(EngineSession *s, int n) {
  const int shape = s != nullptr ? char_result_shape(s, n) : -1;
  return shape >= 0 && s->shape_base != nullptr ? pp_taught_shape(s->shape_base, shape) : 0;
}

int line_passes_run(EngineSession *s, uint16_t *stream, size_t *count) {
  if (s == nullptr || stream == nullptr || count == nullptr) return -1;
  PassRun run{s, session_store(s, STORE_CHARS), session_store(s, STORE_WORDS), stream, count,
              s->language_session != nullptr && lex_ready(s->language_session) == 1};
  const int language = engine_globals()->current_language;
  std::unordered_set<int> taught;
  for (size_t i = 0; i < *count; ++i)
    if (stream[i] < 0x8000 && char_taught(s, stream[i]) != 0) taught.insert(stream[i]);
  int ran = 0;
  for (const PassRow &row : kPasses) {
    if (!row_runs(row, language, s->font_type, run.dictionary)) continue;
    if (taught.empty() && !row.mends_words) {
      row.run(run);
    } else {
      const Kept kept = keep(run.chars, stream, *count);
      row.run(run);
      if (row.mends_words) keep_to_evidence(run, kept);
      if (!taught.empty()) keep_taught(run.chars, taught, kept, stream, count);
    }
    ++ran;
  }
  return ran;
}

}  // extern "C"
