/*
 * char_results.cpp: the character-result writer and the accessors by character number.
 *
 *   char_result_add, char_result_live, word_live
 *   char_result_shape, char_result_text, char_result_box, char_result_text_attr,
 *   char_result_set_text_attr, char_result_value, char_result_line_value,
 *   char_result_nbr_alternatives, char_result_alternative
 *
 * Notes
 *  1. A record is in use when its index was handed out by the store and it is not on the free
 *     list: a free record has no previous record, so only the first record of the store's order
 *     may be in use without one.
 *  2. Texts are copied through a bounded loop: whatever a record holds, at most
 *     CHAR_TEXT_SLOTS - 1 codes and a terminator reach the caller's buffer.
 *  3. Alternatives of a shape are read into a buffer as large as the shape's code area and cut
 *     to the caller's CHAR_TEXT_SLOTS codes.
 */
#include "engine/interface/char_results.h"

#include <cstring>

#include "engine/interface/language_select.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/layout/layout_records.h"
#include "engine/recognition/micr_line.h"
#include "engine/recognition/shape_base.h"

namespace {

constexpr int kCodeArea = 64;  // the code area of a shape: its alternatives' strings

template <typename T>
T *rec(const RecordPool *pool, int n) {
  return static_cast<T *>(pool_record(pool, n));
}

int live(const RecordPool *pool, int n) {
  if (pool == nullptr || pool->storage == nullptr || n < 0 || n >= pool_high_water(pool)) return 0;
  return rec<PoolLinks>(pool, n)->prev != -1 || pool_first(pool) == n ? 1 : 0;
}

// Copies a text of at most CHAR_TEXT_SLOTS - 1 codes with its terminator; answers the length.
int copy_text(uint16_t *to, const uint16_t *from) {
  int i = 0;
  for (; i < CHAR_TEXT_SLOTS - 1 && from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
  return i;
}

CharResult *character(EngineSession *s, int n) {
  RecordPool *chars = session_store(s, STORE_CHARS);
  return live(chars, n) ? rec<CharResult>(chars, n) : nullptr;
}

int scale_of(const EngineSession *s) { return s->scale >= 1 ? s->scale : 1; }

}  // namespace

extern "C" {

int char_result_live(const RecordPool *characters, int n) { return live(characters, n); }

int word_live(const RecordPool *words, int n) { return live(words, n); }

int char_result_add(void *characters, int left, int top, int right, int bottom, int shape, int gap, int flag) {
  auto *pool = static_cast<RecordPool *>(characters);
  if (pool == nullptr) return -1;
  const int n = pool_take(pool, POOL_APPEND);
  if (n < 0) return -1;
  CharResult *c = rec<CharResult>(pool, n);
  const int16_t prev = c->prev, next = c->next;
  std::memset(static_cast<void *>(c), 0, sizeof *c);
  c->prev = prev;
  c->next = next;
  c->left = static_cast<int16_t>(left);
  c->right = static_cast<int16_t>(right);
  c->top = static_cast<int16_t>(top);
  c->bottom = static_cast<int16_t>(bottom);
  c->gap = static_cast<int16_t>(gap);
  c->shape = static_cast<int16_t>(shape);
  c->attribute = CHAR_ATTRIBUTE_NEW;
  c->flags = flag != 0 ? CHAR_FLAG_UNDERLINED : 0;
  c->word = -1;
  c->replacement = -1;
  c->next_char = -1;
  return 0;
}

int char_result_shape(EngineSession *s, int n) {
  const CharResult *c = character(s, n);
  return c != nullptr ? c->shape : -1;
}

int char_result_text(EngineSession *s, int n, uint16_t *codes) {
  const CharResult *c = codes != nullptr ? character(s, n) : nullptr;
  if (c == nullptr) return -1;
  return copy_text(codes, c->text) == 0 ? -1 : c->shape;
}

int char_result_box(EngineSession *s, int n, int16_t *box) {
  const CharResult *c = box != nullptr ? character(s, n) : nullptr;
  if (c == nullptr) return -1;
  const int k = scale_of(s);
  box[0] = static_cast<int16_t>(c->left / k);
  box[1] = static_cast<int16_t>(c->top / k);
  box[2] = static_cast<int16_t>(c->right / k);
  box[3] = static_cast<int16_t>(c->bottom / k);
  return c->shape;
}

int char_result_text_attr(EngineSession *s, int n, uint16_t *codes, uint16_t *attribute) {
  const CharResult *c = codes != nullptr && attribute != nullptr ? character(s, n) : nullptr;
  if (c == nullptr) return -1;
  copy_text(codes, c->text);
  *attribute = c->attribute;
  return c->shape;
}

int char_result_set_text_attr(EngineSession *s, int n, const uint16_t *codes, uint16_t attribute) {
  if (codes == nullptr || codes[0] == 0) return -1;
  CharResult *c = character(s, n);
  if (c == nullptr) return -1;
  // A magnetic-ink line holds its font's codes only: anything else becomes the rejected character.
  static const uint16_t kRejected[] = {CODE_REJECTED, 0};
  const MicrFont micr = micr_font_of_type(s->font_type);
  if (!micr_text_allowed(micr, codes)) codes = kRejected;
  // Its symbols stand beside digits by design (they open and close the digit fields), so the
  // digit context of a line turns none of them into a digit: the shape's reading stays.
  const bool keep_symbol = micr_is_symbol(micr, c->text[0]) != 0 && c->text[1] == 0 && codes[0] >= '0' && codes[0] <= '9';
  if (!keep_symbol) copy_text(c->text, codes);
  c->attribute = attribute;
  return c->shape;
}

int char_result_value(EngineSession *s, int n, int16_t *value) {
  const CharResult *c = value != nullptr ? character(s, n) : nullptr;
  if (c == nullptr) return -1;
  *value = c->gap;
  return c->shape;
}

int char_result_line_value(EngineSession *s, int n, int16_t *value) {
  const CharResult *c = value != nullptr ? character(s, n) : nullptr;
  RecordPool *words = session_store(s, STORE_WORDS), *lines = session_store(s, STORE_LINES);
  if (c == nullptr || !live(words, c->word)) return -1;
  const int line = rec<WordRecord>(words, c->word)->line;
  if (!live(lines, line)) return -1;
  *value = rec<TextLine>(lines, line)->word_gap;
  return c->shape;
}

int char_result_nbr_alternatives(EngineSession *s, int n) {
  const CharResult *c = character(s, n);
  if (c == nullptr) return -1;
  if (s->result_path == 1) return char_result_asian_count(session_store(s, STORE_CHARS), n);
  if (c->shape < 0) return 0;
  int count = 0;
  if (shape_alt_count(s->shape_base, c->shape, &count) != 0) return -1;
  return count;
}

int char_result_alternative(EngineSession *s, int n, int k, uint16_t *codes, uint8_t *confidence) {
  const CharResult *c = codes != nullptr && confidence != nullptr ? character(s, n) : nullptr;
  if (c == nullptr || k < 0) return -1;
  const int shape = c->shape;
  if (s->result_path == 1) {
    uint16_t code = 0;
    if (char_result_asian_alternative(session_store(s, STORE_CHARS), n, k, &code, confidence) != 0) return -1;
    codes[0] = code;
    codes[code != 0 ? 1 : 0] = 0;
    return shape;
  }
  if (shape < 0) return -1;
  uint16_t area[kCodeArea + 1] = {};
  int score = 255;
  if (shape_alt_get(s->shape_base, shape, k, area, &score) != 0) return -1;
  area[kCodeArea] = 0;
  copy_text(codes, area);
  *confidence = static_cast<uint8_t>(score < 0 ? 0 : score > 255 ? 255 : score);
  return shape;
}

}  // extern "C"
