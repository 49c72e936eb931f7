/*
 * classifier.cpp: the classifier's entry, its passes over the groups, the wide-image path and the
 * operations on candidate lists.
 *
 *   classifier_result_clear, classify_char, classify_by_groups, classify_wide, group_fits,
 *   group_fits_degraded, upper_band_has_gap, classifier_result_merge, classifier_result_sort,
 *   classifier_result_keep_allowed, classifier_add_lookalike
 *
 * Notes
 *  1. classify_char: images no wider than 2.1 times their height go to the whole-character groups
 *     and, when the settings ask for it, to the accent decomposition, which runs first when the
 *     upper band of the image has an empty row (a detached accent) and otherwise only when the
 *     whole-image pass is empty, or weak (best score above CLASSIFIER_SURE) on an image no wider
 *     than tall. An accented letter is taller than wide, as the first case asks too; a weakly read
 *     wider image is mostly two touching letters or more, whose decomposition took a third of
 *     the decompositions on 200 dpi print and changed no reading there. After a decomposition
 *     the whole-image pass runs when the composed letter is weak, and also when the mark's best
 *     reading composed nothing with the body's best reading: such letters (a breve over i, o, u)
 *     are held whole by the groups, and a letter composed from a lesser reading of the mark is no
 *     sure answer. Wider images go to the
 *     wide groups, whole (grid 24 x 30, when not 2.5 times as wide as high) and then, when that
 *     gives nothing or nothing sure, cut into equal pieces that must all read the same.
 *  2. Scores of a group are scaled to the area of its size class (12 x 12, 20 x 16 or 30 x 24),
 *     so that groups of different sizes compete fairly; every product and division truncates in
 *     the order written, because the recognition data and the post-processor use the same scores.
 *  3. A candidate list keeps its strings back to back in 64 code slots; the list operations copy
 *     candidates out into a working form and write them back in their new order.
 *  4. A stem with a mark above it (i, j and their accented forms, accented I and J) is printed
 *     with an empty row between mark and stem. When the upper half of an image in normal print has
 *     no empty row, such a reading costs kAttachedMarkPenalty: the whole-character groups compare
 *     masked pixels, and a thin gap is masked away, so a plain bar (I, l) otherwise reads as i, í
 *     or ì with the same score and crowds the plain readings out.
 *     Other letters with a mark above (Ā, Ĥ, Ġ, ý ...) cost kAttachedAccentPenalty under the same
 *     condition: their whole shapes, a mark squeezed into a few top rows, match the plain letter
 *     about as well as the letter's own shapes, so a plain A read as Ā or À at an equal score; the
 *     smaller cost is enough to put the plain reading first at such a tie and leaves a mark that
 *     really touches its letter (bold print) to the shapes that hold it whole.
 */
#include "engine/recognition/classifier.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/interface/engine_error.h"
#include "engine/recognition/accents.h"
#include "engine/recognition/char_geometry.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/glyph_normalize.h"
#include "engine/recognition/group_scoring.h"

namespace {

constexpr int kAttachedMarkPenalty = 48;
constexpr int kAttachedAccentPenalty = 4;

// What stands above a letter: 2 for a stem with a mark above it (i, j, or a code that an accent
// table composes from i, j, their dotless forms or the capitals I and J), 1 for another letter
// that an accent table composes with a mark above it (the ring, which often touches its letter,
// and the carons that print as an apostrophe beside d, l, L and t excepted), 0 otherwise.
int mark_above(int code) {
  constexpr int kRingType = 5;  // the mark "o" of the accent tables
  constexpr int kCaronBeside[] = {271, 317, 318, 357};  // ď Ľ ľ ť
  if (code == 'i' || code == 'j') return 2;
  const int base = accent_base(code);
  if (base == 0 || code == ';' || std::find(std::begin(kCaronBeside), std::end(kCaronBeside), code) != std::end(kCaronBeside))
    return 0;
  const bool stem = base == 'i' || base == 'j' || base == 'I' || base == 'J' || base == 0x131 || base == 0x237;
  for (int type = 0; type < ACCENT_TYPES; ++type) {
    int composed = 0;
    if (type == kRingType && !stem) continue;
    if (accent_compose(base, type, &composed) == 0 && composed == code) return stem ? 2 : 1;
  }
  return 0;
}

// Whether a row of the upper half below the first row holds no black (images start with ink).
int upper_half_has_gap(const uint32_t *bitmap, int h, int w) {
  const int words = glyph_words(w);
  const uint32_t last = w % 32 == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (w % 32));
  for (int r = 1; r < h / 2; ++r) {
    const uint32_t *row = bitmap + static_cast<size_t>(r) * words;
    bool empty = (row[words - 1] & last) == 0;
    for (int k = 0; k + 1 < words && empty; ++k) empty = row[k] == 0;
    if (empty) return 1;
  }
  return 0;
}

int fail(int code) {
  engine_error(MOD_OCRDATA, SEV_ERROR, code);
  return -1;
}

// Note 3: one candidate outside its list.
struct Candidate {
  uint16_t text[CLASSIFIER_CODE_SLOTS + 1];
  int length = 0;
  int score = CLASSIFIER_NO_SCORE, margin_a = 0, margin_b = 0, body_height = 0;
};

int wlen(const uint16_t *s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

bool same_text(const Candidate &a, const Candidate &b) {
  return a.length == b.length && std::memcmp(a.text, b.text, sizeof(uint16_t) * a.length) == 0;
}

// Candidate k of a result; its string is cut at the code area's end if it runs past it.
void take(const ClassifierResult &r, int k, Candidate &c) {
  const int start = std::clamp(r.slot[k], 0, static_cast<int>(CLASSIFIER_CODE_SLOTS));
  int n = 0;
  while (start + n < CLASSIFIER_CODE_SLOTS && r.codes[start + n] != 0) {
    c.text[n] = r.codes[start + n];
    ++n;
  }
  c.text[n] = 0;
  c.length = n;
  c.score = r.score[k];
  c.margin_a = r.margin_a[k];
  c.margin_b = r.margin_b[k];
  c.body_height = r.body_height[k];
}

int count_of(const ClassifierResult &r) { return std::clamp(r.count, 0, static_cast<int>(CLASSIFIER_MAX)); }

// Writes candidates into `out` in order while their strings fit the code slots; keeps `reserved`.
void write_list(const Candidate *list, int n, int32_t reserved, ClassifierResult *out) {
  classifier_result_clear(out);
  out->reserved = reserved;
  int slot = 0, count = 0;
  for (int i = 0; i < n && count < CLASSIFIER_MAX; ++i) {
    const Candidate &c = list[i];
    if (slot + c.length + 1 > CLASSIFIER_CODE_SLOTS) break;
    std::memcpy(out->codes + slot, c.text, sizeof(uint16_t) * (c.length + 1));
    out->slot[count] = slot;
    out->score[count] = c.score;
    out->margin_a[count] = c.margin_a;
    out->margin_b[count] = c.margin_b;
    out->body_height[count] = c.body_height;
    slot += c.length + 1;
    ++count;
  }
  out->count = count;
  if (count == 0) out->score[0] = CLASSIFIER_NO_SCORE;
}

// The size class a group's scores are scaled to (note 2).
void reference_area(int H, int W, int *href, int *wref) {
  if (H <= 12 && W <= 12) {
    *href = 12;
    *wref = 12;
  } else if (H <= 20 && W <= 16) {
    *href = 20;
    *wref = 16;
  } else {
    *href = 30;
    *wref = 24;
  }
}

bool is_single(const uint16_t *s, uint16_t code) { return s[0] == code && s[1] == 0; }

// A copy of `codes` passes ustr_make_allowed.
bool allowed_copy(const uint16_t *codes) {
  uint16_t copy[CLASSIFIER_CODE_SLOTS + 1];
  const int n = std::min(wlen(codes), static_cast<int>(CLASSIFIER_CODE_SLOTS));
  std::memcpy(copy, codes, sizeof(uint16_t) * n);
  copy[n] = 0;
  return ustr_make_allowed(copy) == 1;
}

bool image_fits_work_area(int h, int w) {
  return static_cast<long>(h) * glyph_words(w) <= CLASSIFIER_WORK_WORDS;
}

bool merge_into(ClassifierResult *result, const ClassifierResult &other) {
  const ClassifierResult copy = *result;
  return classifier_result_merge(&copy, &other, result) == 0;
}

}  // namespace

extern "C" {

void classifier_result_clear(ClassifierResult *result) {
  if (result == nullptr) return;
  std::memset(result, 0, sizeof *result);
  result->score[0] = CLASSIFIER_NO_SCORE;
}

int group_fits(int h, int w, int a, int b, const ShapeGroup *group) {
  if (group == nullptr) return 0;
  const long long H = group->height, W = group->width, hh = h, ww = w, A = a, B = b;
  if (A == H && !(3 * hh <= A && 3 * ww <= B)) {
    if (4 * B <= 3 * W) return 3 * W * hh < 4 * H * ww;
    if (3 * W < 4 * B && B <= W) return W * hh < 3 * H * ww;
    if (W < B && 2 * B <= 3 * W) {
      if (2 * ww <= W && W * hh >= 3 * H * ww) return 0;
      return 3 * W * hh > 2 * H * ww;
    }
    if (3 * W < 2 * B && B <= 6 * W) return 2 * W * hh > H * ww && ww <= W;
    return 0;
  }
  if (A == 3 * H && 2 * hh < 3 * H && 2 * ww < 3 * W) {
    if (B <= 3 * W) return W * hh < 3 * H * ww;
    if (3 * W < B && 2 * B <= 9 * W) return 3 * W * hh > 2 * H * ww;
    if (9 * W < 2 * B && B <= 9 * W) return 2 * W * hh > H * ww && ww <= W;
    return 0;
  }
  return 0;
}

int group_fits_degraded(int h, int w, int a, int b, const ShapeGroup *group) {
  if (group == nullptr) return 0;
  const long long H = group->height, W = group->width, hh = h, ww = w, A = a, B = b;
  if (A == H && 2 * hh >= A) {
    if (4 * B <= 3 * W) return 3 * W * hh < 4 * H * ww;
    if (3 * W < 4 * B && B <= W) return W * hh < 3 * H * ww;
    if (W < B && B <= 6 * W) return ww <= W && W * hh > H * ww;
    return 0;
  }
  if (A == 3 * H && 2 * hh < 3 * H && ww < 2 * W) {
    if (B <= 3 * W) return W * hh < 3 * H * ww;
    if (3 * W < B && 2 * B <= 9 * W) return 3 * W * hh > 2 * H * ww;
    if (9 * W < 2 * B && B <= 9 * W) return ww <= W && 2 * W * hh > H * ww;
    return 0;
  }
  return 0;
}

int upper_band_has_gap(const uint32_t *bitmap, int h, int w) {
  if (bitmap == nullptr || h <= 0 || w <= 0) return 0;
  const int from = h / 8, to = 3 * h / 8;
  if (from >= to) return 1;
  int counts[CLASSIFIER_WORK_WORDS];
  if (to > CLASSIFIER_WORK_WORDS) return 0;
  if (row_profile(bitmap, from, to, 0, w, glyph_words(w), counts, nullptr, nullptr, nullptr) != 0) return 0;
  for (int i = 0; i < to - from; ++i)
    if (counts[i] == 0) return 1;
  return 0;
}

int classifier_result_merge(const ClassifierResult *a, const ClassifierResult *b, ClassifierResult *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return -1;
  Candidate all[2 * CLASSIFIER_MAX];
  const int na = count_of(*a), nb = count_of(*b);
  for (int i = 0; i < na; ++i) take(*a, i, all[i]);
  for (int j = 0; j < nb; ++j) take(*b, j, all[na + j]);
  // 1. Of two equal strings the worse one goes (b's on equal scores).
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      Candidate &x = all[i], &y = all[na + j];
      if (!same_text(x, y)) continue;
      if (x.score > y.score) x.score = CLASSIFIER_NO_SCORE;
      else y.score = CLASSIFIER_NO_SCORE;
    }
  }
  // 2. By score, a's before b's and each list's own order on equal scores.
  std::stable_sort(all, all + na + nb, [](const Candidate &x, const Candidate &y) { return x.score < y.score; });
  // 3. The first 8, without trailing candidates that score nothing.
  int n = std::min(na + nb, static_cast<int>(CLASSIFIER_MAX));
  while (n > 0 && all[n - 1].score >= CLASSIFIER_NO_SCORE) --n;
  write_list(all, n, out->reserved, out);
  return 0;
}

int classifier_result_sort(ClassifierResult *result) {
  if (result == nullptr) return -1;
  Candidate list[CLASSIFIER_MAX];
  const int n = count_of(*result);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    take(*result, i, list[kept]);
    if (list[kept].score < CLASSIFIER_NO_SCORE) ++kept;
  }
  std::stable_sort(list, list + kept, [](const Candidate &x, const Candidate &y) { return x.score < y.score; });
  write_list(list, kept, 0, result);  // the sort rebuilds the record from zero
  return 0;
}

int classifier_result_keep_allowed(ClassifierResult *result) {
  if (result == nullptr) return -1;
  Candidate list[CLASSIFIER_MAX];
  const int n = count_of(*result);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    take(*result, i, list[kept]);
    if (ustr_make_allowed(list[kept].text) == 1) ++kept;
  }
  write_list(list, kept, result->reserved, result);
  return 0;
}

int classifier_add_lookalike(ClassifierResult *result, const uint16_t *code_string, const uint16_t *replacement) {
  if (result == nullptr || code_string == nullptr || replacement == nullptr) return -1;
  const int ls = wlen(code_string), lr = wlen(replacement);
  if (ls == 0) return 0;
  const int n = count_of(*result);
  Candidate existing[CLASSIFIER_MAX];
  for (int i = 0; i < n; ++i) take(*result, i, existing[i]);
  Candidate added[CLASSIFIER_MAX];
  int count = 0, used = 0;
  for (int i = 0; i < n && count < CLASSIFIER_MAX; ++i) {
    const Candidate &c = existing[i];
    int at = -1;
    for (int p = 0; p + ls <= c.length && at < 0; ++p)
      if (std::memcmp(c.text + p, code_string, sizeof(uint16_t) * ls) == 0) at = p;
    if (at < 0) continue;
    const int length = c.length - ls + lr;
    if (used + length + 1 > CLASSIFIER_CODE_SLOTS) break;  // the list of additions is full
    Candidate &d = added[count];
    std::memcpy(d.text, c.text, sizeof(uint16_t) * at);
    std::memcpy(d.text + at, replacement, sizeof(uint16_t) * lr);
    std::memcpy(d.text + at + lr, c.text + at + ls, sizeof(uint16_t) * (c.length - at - ls));
    d.text[length] = 0;
    d.length = length;
    bool known = false;
    for (int j = 0; j < n && !known; ++j) known = same_text(existing[j], d);
    if (known) continue;
    d.score = c.score + 1;
    d.margin_a = c.margin_a;
    d.margin_b = c.margin_b;
    d.body_height = c.body_height;
    used += length + 1;
    ++count;
  }
  if (count == 0) return 0;
  ClassifierResult additions;
  write_list(added, count, 0, &additions);
  return merge_into(result, additions) ? 0 : -1;
}

int classify_by_groups(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width,
                       const uint32_t *bitmap, int h, int w, ClassifierResult *result) {
  if (data == nullptr || settings == nullptr || bitmap == nullptr || result == nullptr || h <= 0 || w <= 0 ||
      data->locks <= 0)
    return fail(CLASSIFIER_ERR_SCORE);
  classifier_result_clear(result);
  int body_top = -1;  // the accent split of the image, measured when first needed
  int detached = -1;  // whether the upper half has an empty row (note 4), measured when first needed
  for (int g = 0; g < ocrdata_group_count(data); ++g) {
    ShapeGroup *group = ocrdata_group(data, g);
    if (group == nullptr || group->data == nullptr) continue;
    // 1-3. Kind, size tests and the largest image a group takes.
    if ((group->flags & ~3) != settings->group_kind) continue;
    const int fits = settings->degraded != 0 ? group_fits_degraded(h, w, grid_height, grid_width, group)
                                             : group_fits(h, w, grid_height, grid_width, group);
    if (!fits) continue;
    const int H = group->height, W = group->width;
    if (h > 4 * H || w > 4 * W) continue;
    // 4. Normalise; 5. score.
    if (H < 2 || H > OCR_MAX_HEIGHT || W < 1 || W > OCR_MAX_WIDTH) return fail(CLASSIFIER_ERR_NORMALISE);
    uint32_t image[OCR_MAX_HEIGHT];
    if (normalise_to_group(bitmap, h, w, image, H, W) != 0) return fail(CLASSIFIER_ERR_NORMALISE);
    settings->group_bits = group->flags & 3;
    settings->group_field = static_cast<uint16_t>(group->zero);
    settings->group_byte = static_cast<uint16_t>(group->group_byte);
    ClassifierResult found;
    classifier_result_clear(&found);
    found.count = CLASSIFIER_MAX;
    if (group_score(group->data, settings, image, H, W, &found) != 0) return fail(CLASSIFIER_ERR_SCORE);
    if (found.count == 0) continue;
    // 6-7. Degraded print halves the scores; then the size class's area (note 2).
    int href = 0, wref = 0;
    reference_area(H, W, &href, &wref);
    for (int k = 0; k < found.count; ++k) {
      int s = found.score[k];
      if (settings->degraded != 0) s /= 2;
      s = ((s * wref) / W) * href / H;
      found.score[k] = std::min(s, static_cast<int>(CLASSIFIER_NO_SCORE));
      found.body_height[k] = h;
    }
    // 8. Whole characters: look-alike strings, geometry, accented bodies, order.
    if (settings->group_kind == GROUP_KIND_WHOLE) {
      static const uint16_t kYeru[] = {1099, 0}, kBl[] = {'b', 'l', 0}, kYu[] = {1102, 0}, kIo[] = {'I', 'O', 0};
      if (allowed_copy(kYeru) && allowed_copy(kBl) && classifier_add_lookalike(&found, kYeru, kBl) != 0)
        return fail(CLASSIFIER_ERR_SCORE);
      if (allowed_copy(kYu) && allowed_copy(kIo) && classifier_add_lookalike(&found, kYu, kIo) != 0)
        return fail(CLASSIFIER_ERR_SCORE);
      for (int k = 0; k < found.count; ++k) {
        const uint16_t *text = found.codes + found.slot[k];
        int s = found.score[k];
        if (is_single(text, '.') && h > 64) s = CLASSIFIER_NO_SCORE;
        int penalty = 0;
        geom_aspect_check(data, text, settings->resolution, settings->font_value, h, w, &penalty);
        s = 255 - (255 - s) * (255 - penalty) / 255;
        if (text[0] != 0 && text[1] == 0 && accent_base(text[0]) != 0) {
          if (body_top < 0) {
            int split = 0, thinnest = 0;
            if (accent_split(bitmap, h, w, &split, &body_top, &thinnest) != 0) return fail(CLASSIFIER_ERR_SCORE);
          }
          found.body_height[k] = h - body_top;
        }
        // Note 4: a mark above needs an empty row between it and the letter.
        const int above = settings->degraded == 0 && h > 7 && text[0] != 0 && text[1] == 0 ? mark_above(text[0]) : 0;
        if (above != 0) {
          if (detached < 0) detached = upper_half_has_gap(bitmap, h, w);
          const int penalty = above == 2 ? kAttachedMarkPenalty : kAttachedAccentPenalty;
          if (detached == 0) s = 255 - (255 - s) * (255 - penalty) / 255;
        }
        found.score[k] = s;
      }
      classifier_result_sort(&found);
    }
    // 9. Into the running result.
    if (!merge_into(result, found)) return fail(CLASSIFIER_ERR_SCORE);
  }
  return 0;
}

int classify_wide(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width, const uint32_t *bitmap,
                  int h, int w, ClassifierResult *result) {
  if (data == nullptr || settings == nullptr || bitmap == nullptr || result == nullptr || h <= 0 || w <= 0 ||
      grid_height < 2 || grid_width < 2)
    return fail(CLASSIFIER_ERR_PASS);
  if (!image_fits_work_area(h, w)) return fail(CLASSIFIER_ERR_WORK_AREA);
  classifier_result_clear(result);
  // 1. The grid follows the image's height.
  int a = grid_height, b = grid_width;
  if (2 * h > 3 * a) {
    a = 2 * a;
  } else if (2 * h <= a) {
    a /= 2;
    b /= 2;
  }
  // 2. One piece: the whole image against the wide groups.
  const int piece_room = b + b / 2;
  const int n = (w + piece_room - 1) / piece_room;
  settings->group_kind = GROUP_KIND_WIDE;
  if (n <= 1) {
    if (classify_by_groups(data, settings, a, b, bitmap, h, w, result) != 0) return fail(CLASSIFIER_ERR_PASS);
    return 0;
  }
  // 3. Pieces of e columns, each cropped to its ink rows, must all read the same character.
  const int e = (w + n - 1) / n;
  uint32_t piece[CLASSIFIER_WORK_WORDS];
  int start = 0;
  for (int k = 0; k < n; ++k) {
    const int end = std::min(start + e, w);
    int top = 0, bottom = 0, width = 0;
    const uint32_t *rows = end > start ? cut_columns(start, end, bitmap, h, w, piece, &top, &bottom, &width) : nullptr;
    if (rows == nullptr) {
      classifier_result_clear(result);
      return 0;
    }
    ClassifierResult read;
    settings->group_kind = GROUP_KIND_WIDE;
    if (classify_by_groups(data, settings, a, b, rows, bottom - top, width, &read) != 0) return fail(CLASSIFIER_ERR_PASS);
    const uint16_t *best = read.count > 0 ? read.codes + read.slot[0] : nullptr;
    if (best == nullptr || best[0] == 'm' ||
        (k > 0 && best[0] != result->codes[result->slot[0]])) {
      classifier_result_clear(result);
      return 0;
    }
    if (k == 0) {
      *result = read;
    } else {
      result->count = 1;
      result->score[0] += read.score[0];
    }
    start = end;
  }
  // 4. The mean of the pieces' scores.
  result->score[0] /= n;
  return 0;
}

int classify_char(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width, const uint32_t *bitmap,
                  int h, int w, ClassifierResult *result) {
  if (data == nullptr || settings == nullptr || bitmap == nullptr || result == nullptr || h <= 0 || w <= 0)
    return fail(CLASSIFIER_ERR_PASS);
  // The working bitmaps hold CLASSIFIER_WORK_WORDS words: a larger image is refused.
  if (!image_fits_work_area(h, w)) return fail(CLASSIFIER_ERR_WORK_AREA);
  // 1-2. Empty result; too wide for the pitch.
  classifier_result_clear(result);
  if (settings->pitch_value > 0 && 2 * w > 3 * settings->pitch_value) return 0;
  // 3. Dot rule.
  if (h <= 2 && w <= 2) {
    uint16_t dot[2] = {'.', 0};
    if (ustr_make_allowed(dot) == 1) {
      result->codes[0] = dot[0];
      result->codes[1] = 0;
      result->count = 1;
      result->slot[0] = 0;
      result->score[0] = 32;
      result->margin_a[0] = 0;
      result->margin_b[0] = 0;
      result->body_height[0] = h;
    }
    return 0;
  }
  // 4. Wide images (note 1).
  if (10 * w > 21 * h) {
    if (2 * w < 5 * h) {
      settings->group_kind = GROUP_KIND_WIDE;
      if (classify_by_groups(data, settings, 24, 30, bitmap, h, w, result) != 0) return fail(CLASSIFIER_ERR_PASS);
    }
    if (result->count == 0) {
      if (classify_wide(data, settings, 12, 24, bitmap, h, w, result) != 0) return fail(CLASSIFIER_ERR_PASS);
    } else if (result->score[0] > CLASSIFIER_SURE) {
      ClassifierResult pieces;
      classifier_result_clear(&pieces);
      if (classify_wide(data, settings, 12, 24, bitmap, h, w, &pieces) != 0) return fail(CLASSIFIER_ERR_PASS);
      if (pieces.count > 0 && !merge_into(result, pieces)) return fail(CLASSIFIER_ERR_PASS);
    }
    return 0;
  }
  // 5. The image as given, or thinned and straightened.
  const uint32_t *image = bitmap;
  int ih = h, iw = w;
  uint32_t thinned[CLASSIFIER_WORK_WORDS];
  if ((settings->flags & CLASSIFIER_FLAG_THIN) != 0) {
    if (thin_and_straighten(bitmap, h, w, thinned, &ih, &iw) != 0) return fail(CLASSIFIER_ERR_PASS);
    image = thinned;
  }
  // 6. Accent pre-pass for images with a detached upper part.
  bool tried = true, uncovered = false;
  if ((settings->flags & CLASSIFIER_FLAG_ACCENTS) != 0) {
    tried = upper_band_has_gap(image, ih, iw) && iw <= ih;
    if (tried &&
        classify_accented_checked(data, settings, grid_height, grid_width, image, ih, iw, result, &uncovered) != 0)
      return fail(CLASSIFIER_ERR_ACCENT);
  }
  // 7-9. The whole image, and the decomposition when it was not tried and the whole image is weak.
  settings->group_kind = GROUP_KIND_WHOLE;
  ClassifierResult second;
  classifier_result_clear(&second);
  if (result->count > 0) {
    if (result->score[0] > CLASSIFIER_SURE || uncovered) {
      if (classify_by_groups(data, settings, grid_height, grid_width, image, ih, iw, &second) != 0)
        return fail(CLASSIFIER_ERR_PASS);
      if (second.count > 0 && !merge_into(result, second)) return fail(CLASSIFIER_ERR_PASS);
    }
  } else {
    if (classify_by_groups(data, settings, grid_height, grid_width, image, ih, iw, result) != 0)
      return fail(CLASSIFIER_ERR_PASS);
    if (!tried) {
      if (result->count == 0) {
        if (classify_accented(data, settings, grid_height, grid_width, image, ih, iw, result) != 0)
          return fail(CLASSIFIER_ERR_ACCENT);
      } else if (result->score[0] > CLASSIFIER_SURE && iw <= ih) {
        if (classify_accented(data, settings, grid_height, grid_width, image, ih, iw, &second) != 0)
          return fail(CLASSIFIER_ERR_ACCENT);
        if (second.count > 0 && !merge_into(result, second)) return fail(CLASSIFIER_ERR_PASS);
      }
    }
  }
  // 10. Only allowed strings.
  classifier_result_keep_allowed(result);
  return 0;
}

}  // extern "C"
