/*
 * line_context.cpp: punctuation classes and the digit-or-letter context walk.
 *
 *   is_closing_punct, is_opening_punct, is_open_bracket, is_close_bracket, is_closing_mark,
 *   is_vwy, is_aeo, is_roman_numeral_text, pp_language_group, pp_zero,
 *   line_match_back, line_match_forward, line_match_cell
 *
 * Notes
 *  1. The context walk reads, from the current cell M outward, the codes of the nearest cells and
 *     stops at the first code that tells a digit context (answer 1) from a letter context (8).
 *     Codes equal to M's own code T, and codes that look alike in both readings (+ - . / : and
 *     the letters O S Z g l o s z read backward), are passed over. A neighbour that already has
 *     a decided code answers by that code instead of its text.
 *  2. Which text is read: a cell of two or more codes reads its own text (the cell may hold the
 *     context itself, "l0", "1l"); the entry cursors point into it. A one-code cell reads the
 *     neighbour's text, with the text after it as the look-ahead Q of the forward reading.
 *  3. Forward reading: a stroke before a vowel is the letter l ("la", "le"); in French also
 *     before an apostrophe and a word starting with a vowel ("l'a").
 */
#include "engine/postproc/line_context.h"

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_util.h"

using namespace lineutil;

extern "C" {

int is_closing_punct(PpSession *s, int code) {
  return code >= 0 && code <= 0xFFFF ? code_is_closing_mark(s, static_cast<uint16_t>(code)) : 0;
}

int is_opening_punct(PpSession *s, int code) {
  return code >= 0 && code <= 0xFFFF ? code_is_opening_mark(s, static_cast<uint16_t>(code)) : 0;
}

int is_open_bracket(PpSession *s, int code) {
  const PpSessionRecord *r = rec_of(s);
  if (code == 40 || code == 60 || code == 91 || code == 123) return 1;
  return code == 62 && r != nullptr && r->language == 2 ? 1 : 0;
}

int is_close_bracket(PpSession *s, int code) {
  const PpSessionRecord *r = rec_of(s);
  if (code == 41 || code == 62 || code == 93 || code == 125) return 1;
  return code == 60 && r != nullptr && r->language == 2 ? 1 : 0;
}

int is_closing_mark(PpSession *, int code) {
  return code == 33 || code == 37 || code == 41 || code == 93 || code == 125 ? 1 : 0;
}

int is_vwy(PpSession *, int code) {
  switch (code) {
    case 'V': case 'W': case 'Y': case 'v': case 'w': case 'y': return 1;
    default: return 0;
  }
}

int is_aeo(PpSession *, int code) { return code == 'a' || code == 'e' || code == 'o' ? 1 : 0; }

int is_roman_numeral_text(PpSession *, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t) {
    switch (*t) {
      case 1: case 'I': case 'V': case 'X': case 'i': case 'v': case 'x': break;
      default: return 0;
    }
  }
  return 1;
}

int pp_language_group(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? r->language_group : 0;
}

int pp_zero(void) { return 0; }

int line_match_cell(PpSession *s, LineRecord *line, int neighbour, int mode) {
  LineCell *m = cur_cell(line);
  LineCell *nb = cell_at(line, neighbour);
  const PpSessionRecord *r = rec_of(s);
  if (m == nullptr || nb == nullptr || r == nullptr) return 4;
  uint16_t target = m->text[0];
  // 1. The same shape never decides.
  if (nb->entry == m->entry) return 2;
  // 2. The text to read and the look-ahead (note 2).
  const uint16_t *p = nullptr;
  const uint16_t *q = nullptr;
  static const uint16_t kEmpty[] = {0};
  const int m_length = ustr_len(m->text);
  if (m_length >= 2) {
    p = m->text;
    if (mode == 1) q = nb->text;
    if (line->entry_cursor > 0) {
      const int cursor = line->entry_cursor - 1;
      if ((line->line_flags & 3) == 1) {
        if (cursor == m_length - 1) p = nb->text;
        else if (cursor < m_length) target = m->text[cursor];
      } else if (line->entry_cursor2 == 0) {
        p = nb->text;
      } else if (line->entry_cursor2 > 0 && line->entry_cursor2 < m_length) {
        target = m->text[line->entry_cursor2];
      }
    }
  } else {
    p = nb->text;
    if (mode == 1 && nb->own_next > 0) {
      const LineCell *linked = cell_at(line, nb->own_next - 1);
      if (linked != nullptr) q = linked->text;
    }
  }
  if (q == nullptr) q = kEmpty;
  const int length = ustr_len(p);
  const uint16_t decided = nb->decided_code;
  const bool joined = cell_link_kind(*nb) == 1 || cell_link_kind(*nb) == 2;

  if (mode == 0) {
    // 3. Backward: the last code first.
    for (int i = length - 1; i >= 0; --i) {
      const uint16_t c = p[i];
      line->back_code = c;
      if (is_digit(s, c)) {
        if (c == target) continue;
        if (decided == 0) {
          if (joined && target == '0') line->digit_form = line->letter_form;
          return 1;
        }
        line->back_code = decided;
        return is_letter(s, decided) ? 8 : 1;
      }
      switch (c) {
        case '+': case '-': case '.': case '/': case ':': case 'O': case 'S': case 'Z': case 'g': case 'l':
        case 'o': case 's': case 'z': continue;
        default: break;
      }
      if (!is_letter(s, c)) return 4;
      if (c == target) continue;
      if (decided == 0) return 8;
      line->back_code = decided;
      return is_letter(s, decided) ? 8 : 1;
    }
    return 2;
  }
  if (mode != 1) return 4;

  // 4. Forward: the first code first; v is the code read before.
  line->forward_code = 0;
  uint16_t v = m->text[0];
  for (int i = 0; i < length; v = p[i], ++i) {
    const uint16_t c = p[i];
    if (c == '-') continue;
    const uint16_t next = i + 1 < length ? p[i + 1] : 0;
    if (!is_digit(s, c)) {
      const bool french_elision = c == 39 && (v == 'I' || v == 'l') && r->language == 3 && i == length - 1 &&
                                  q[0] != 0 && (attr_of(s, q[0]) & 0x80) != 0;
      const bool before_vowel = next != 0 && next != v && (attr_of(s, next) & 0x80) != 0;
      if (french_elision || before_vowel) {  // note 3
        line->letter_form = 108;
        if (next != 0) {
          line->forward_code = allowed_lower(s, next);
          line->back_code = next;
        } else {
          line->forward_code = allowed_lower(s, q[0]);
          line->back_code = line->forward_code;
        }
        return 8;
      }
      if (!is_letter(s, c)) return 4;
      if (c == target) continue;
      if (cell_kind(*nb) != 3) {
        const uint16_t f = allowed_lower(s, c);
        if (f == 'o') {
          if (pp_language_group(s) == 0 && c == 'o' && cell_kind(*m) != 4) {
            line->forward_code = 'o';
            return 8;
          }
          line->forward_code = c;
          return 4;
        }
        if (m->text[0] == 'I' && line->cur > 0 && is_letter(s, line->cells[line->cur - 1].text[0]) && f == 's') {
          line->letter_form = 73;
          return 8;
        }
        if (f == 's' || c == 'l' || c == 'g') return 4;
        line->forward_code = c;
        return 8;
      }
      if (decided != 0) {
        line->forward_code = decided;
        return is_letter(s, decided) ? 8 : 1;
      }
      line->forward_code = c;
      return 8;
    }
    if (c == target) continue;
    if (decided == 0) {
      if (joined && target == '0') {
        line->digit_form = line->letter_form;
        return 8;
      }
      line->forward_code = c;
      return 1;
    }
    line->forward_code = decided;
    return is_letter(s, decided) ? 8 : 1;
  }
  return 2;
}

int line_match_back(PpSession *s, LineRecord *line, int n) {
  const PpSessionRecord *r = rec_of(s);
  if (line == nullptr || r == nullptr) return 4;
  for (int i = std::min(n, cells_of(line)) - 1; i >= 0; --i) {
    if (is_separator(line->cells[i])) {
      if (r->option15 != 0) continue;
      return 4;
    }
    const int a = line_match_cell(s, line, i, 0);
    if (a == 1 || a == 8) {
      line->previous_cell = &line->cells[i];
      return a;
    }
    if (a != 2) return 4;
  }
  return 4;
}

int line_match_forward(PpSession *s, LineRecord *line, int n) {
  const PpSessionRecord *r = rec_of(s);
  if (line == nullptr || r == nullptr || n < -1) return 4;
  const int count = cells_of(line);
  for (int i = n + 1; i < count; ++i) {
    if (is_separator(line->cells[i])) {
      if (r->option15 != 0) continue;
      return 4;
    }
    const int a = line_match_cell(s, line, i, 1);
    if (a == 1 || a == 8) return a;
    if (a != 2) return 4;
  }
  return 4;
}

}  // extern "C"
