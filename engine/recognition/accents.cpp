/*
 * accents.cpp: accented letters recognised as a body and an accent mark.
 *
 *   classify_accented, accent_split, accent_mark_type, accent_compose, accent_shape_penalty,
 *   accent_placement_penalty
 *
 * Notes
 *  1. The split row is the thinnest row of the band h/8 .. 3h/8 (a row of several runs weighs
 *     double, the later row wins a tie). When it holds black the split moves one row down; when
 *     that row holds black too the body starts there; otherwise the body starts at the first row
 *     with black below and the upper part ends after the last row with black above. A band whose
 *     rows all weigh more than w + 1 leaves the split at its first row.
 *  2. A body is trusted less than a whole letter: its scores are weakened to
 *     255 - (255 - s) x 159 / 255 (a certain body scores 96) wherever the body's own reading is
 *     given back instead of, or beside, the composed letters.
 *  3. Composition multiplies the three "goodness" values 255 - score of body, accent and
 *     placement: 255 - (255 - body)(255 - accent)(255 - placement) / 65,025. A body read as "c"
 *     whose accented form is missing or not allowed is tried as "e" (é, è, ê ... are far more
 *     common than the forms of c). Duplicate codes keep the first one composed.
 *  4. When the best composed letter scores more than 56 above the weakened body's best score, the
 *     decomposition is doubtful and the body's own readings are given as well, ahead of it.
 *  5. The accent's scores are quartered for composition: a mark is small and its readings far
 *     apart. When the mark's best reading composes no allowed letter with a body reading (a breve,
 *     which shares the caron's type, over i, o or u), the letters that body makes with the mark's
 *     other readings keep those readings' whole scores: the mark is then likely none of them.
 */
#include "engine/recognition/accents.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/glyph_normalize.h"

namespace {

int fail(int code) {
  engine_error(MOD_OCRDATA, SEV_ERROR, code);
  return -1;
}

struct Pair {
  uint16_t base, code;
};

// The composition tables, one per accent type, sorted by base code.
constexpr Pair kAcute[] = {{1, 237},    {65, 193},   {67, 262},   {69, 201},   {73, 205},   {75, 1116},
                           {76, 313},   {78, 323},   {79, 211},   {82, 340},   {83, 346},   {85, 218},
                           {89, 221},   {90, 377},   {97, 225},   {99, 263},   {101, 233},  {108, 314},
                           {110, 324},  {111, 243},  {114, 341},  {115, 347},  {117, 250},  {121, 253},
                           {122, 378},  {305, 237},  {1043, 1027}, {1050, 1036}, {1075, 1107}, {1082, 1116}};
constexpr Pair kGrave[] = {{1, 236},  {65, 192},  {69, 200},  {73, 204},  {79, 210}, {85, 217},
                           {97, 224}, {101, 232}, {111, 242}, {117, 249}, {305, 236}};
constexpr Pair kCircumflex[] = {{1, 206},   {11, 309},  {65, 194},  {67, 264},  {69, 202},  {71, 284},  {72, 292},
                                {73, 206},  {74, 308},  {79, 212},  {83, 348},  {85, 219},  {87, 372},  {89, 374},
                                {97, 226},  {99, 265},  {101, 234}, {103, 285}, {104, 293}, {111, 244}, {115, 349},
                                {117, 251}, {119, 373}, {121, 375}, {305, 238}};
constexpr Pair kDiaeresis[] = {{1, 239},   {65, 196},  {69, 203},  {73, 207},  {79, 214},   {85, 220},    {89, 376},
                               {97, 228},  {101, 235}, {111, 246}, {117, 252}, {121, 255},  {305, 239},   {921, 938},
                               {933, 939}, {953, 970}, {965, 971}, {1030, 1031}, {1045, 1025}, {1077, 1105}};
constexpr Pair kTilde[] = {{1, 297},  {65, 195},  {73, 296},  {78, 209},  {79, 213}, {85, 360},
                           {97, 227}, {110, 241}, {111, 245}, {117, 361}, {305, 297}};
constexpr Pair kRing[] = {{65, 197}, {85, 366}, {97, 229}, {117, 367}};
constexpr Pair kCaron[] = {{6, 7},     {65, 258},  {67, 268},  {68, 270},  {69, 282},   {71, 286},   {76, 317},
                           {78, 327},  {82, 344},  {83, 352},  {84, 356},  {90, 381},   {97, 259},   {99, 269},
                           {100, 271}, {101, 283}, {103, 287}, {108, 318}, {110, 328},  {114, 345},  {115, 353},
                           {116, 357}, {122, 382}, {1048, 1049}, {1059, 1038}, {1080, 1081}, {1091, 1118}};
constexpr Pair kDot[] = {{1, 105},  {11, 106},  {44, 59},   {67, 266},  {69, 278},  {71, 288},  {73, 304}, {74, 106},
                         {90, 379}, {99, 267},  {101, 279}, {103, 289}, {122, 380}, {305, 105}, {1030, 1031}};
constexpr Pair kMacron[] = {{1, 299},  {65, 256},  {69, 274},  {73, 298},  {79, 332}, {85, 362},
                            {97, 257}, {101, 275}, {111, 333}, {117, 363}, {305, 299}};
constexpr Pair kDoubleAcute[] = {{79, 336}, {85, 368}, {111, 337}, {117, 369}};
constexpr Pair kTonos[] = {{111, 972}, {945, 940}, {949, 941}, {951, 942}, {953, 943},
                           {959, 972}, {965, 973}, {969, 974}, {1016, 1017}};

struct Table {
  const Pair *pairs;
  int count;
};
template <size_t N>
constexpr Table view(const Pair (&p)[N]) {
  return {p, static_cast<int>(N)};
}
constexpr Table kCompose[ACCENT_TYPES] = {view(kAcute), view(kGrave), view(kCircumflex), view(kDiaeresis),
                                          view(kTilde), view(kRing),  view(kCaron),      view(kDot),
                                          view(kMacron), view(kDoubleAcute), view(kTonos)};

// The marks of the accent groups and the range of their elongation, in sixteenths.
struct Mark {
  uint16_t code;
  int low, high;
};
constexpr Mark kMarks[ACCENT_TYPES] = {{'\'', -5, 22}, {'`', -16, 19}, {'^', -4, 38},  {':', 9, 56},
                                       {'~', 14, 60},  {'o', -2, 8},   {'v', -4, 38},  {'.', -16, 12},
                                       {'-', 20, 80},  {'"', 10, 48},  {'|', -16, 22}};

bool row_empty(const uint32_t *bitmap, int words, int r, int w) {
  int count = 0;
  row_profile(bitmap, r, r + 1, 0, w, words, &count, nullptr, nullptr, nullptr);
  return count == 0;
}

// A composed letter: its code, score and the body candidate it came from.
struct Composed {
  uint16_t code;
  int score;
  int body;
};

void weaken(ClassifierResult &r, int body_height) {
  for (int k = 0; k < r.count; ++k) {
    r.score[k] = 255 - (255 - r.score[k]) * 159 / 255;
    r.body_height[k] = body_height;
  }
}

}  // namespace

extern "C" {

int accent_split(const uint32_t *bitmap, int h, int w, int *s, int *t, int *m) {
  if (bitmap == nullptr || s == nullptr || t == nullptr || m == nullptr || h <= 0 || w <= 0) return -1;
  // 1. Small images are not split.
  if (h <= 7) {
    *s = 0;
    *t = 0;
    *m = w;
    return 0;
  }
  const int words = glyph_words(w);
  if (static_cast<long>(h) * words > CLASSIFIER_WORK_WORDS) return -1;
  // 2. The thinnest row of the band (note 1).
  const int from = h / 8, to = 3 * h / 8;
  int counts[CLASSIFIER_WORK_WORDS], runs[CLASSIFIER_WORK_WORDS];
  row_profile(bitmap, from, to, 0, w, words, counts, runs, nullptr, nullptr);
  int split = from, thinnest = w + 1;
  for (int r = from; r < to; ++r) {
    const int weight = runs[r - from] > 1 ? 2 * counts[r - from] : counts[r - from];
    if (weight <= thinnest) {
      split = r;
      thinnest = weight;
    }
  }
  // 3. Past a row that holds black.
  if (!row_empty(bitmap, words, split, w)) ++split;
  if (!row_empty(bitmap, words, split, w)) {
    *s = split;
    *t = split;
    *m = thinnest;
    return 0;
  }
  // 4. Around the gap.
  int body = split;
  while (body < h && row_empty(bitmap, words, body, w)) ++body;
  while (split > 1 && row_empty(bitmap, words, split - 1, w)) --split;
  *s = split;
  *t = body;
  *m = thinnest;
  return 0;
}

int accent_mark_type(const uint16_t *codes) {
  if (codes == nullptr || codes[0] == 0 || codes[1] != 0) return -1;
  for (int type = 0; type < ACCENT_TYPES; ++type)
    if (kMarks[type].code == codes[0]) return type;
  return -1;
}

int accent_compose(int base, int type, int *code) {
  if (code == nullptr) return -1;
  *code = 0;
  if (type < 0 || type >= ACCENT_TYPES) return -1;
  const Table &table = kCompose[type];
  int low = 0, high = table.count - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (table.pairs[mid].base == base) {
      *code = table.pairs[mid].code;
      return 0;
    }
    if (table.pairs[mid].base < base) low = mid + 1;
    else high = mid - 1;
  }
  return 0;
}

int accent_shape_penalty(int type, int ah, int aw) {
  // Only the eleven types have a range; an empty accent has no elongation.
  if (type < 0 || type >= ACCENT_TYPES || ah <= 0 || aw <= 0) return -1;
  const int c = aw > ah ? 16 * aw / ah - 16 : 16 - 16 * ah / aw;
  const Mark &mark = kMarks[type];
  if (c < mark.low) return (mark.low - c) / 2;
  if (c > mark.high) return (c - mark.high) / 2;
  return 0;
}

int accent_placement_penalty(const OcrData *data, int code, int left, int right, int w, int *penalty) {
  if (penalty == nullptr) return -1;
  *penalty = 0;
  if (data == nullptr || code < 0 || code >= OCR_TABLE_BYTES || w == 0) return -1;
  const int8_t *common = ocrdata_common_table(data);
  if (common == nullptr) return -1;
  const int8_t *record = common + 6 * code;
  const int values[3] = {32 * left / w, 32 * right / w, 32 * (right - left) / w};
  int sum = 0;
  for (int i = 0; i < 3; ++i) {
    const int low = record[2 * i], high = record[2 * i + 1];
    if (values[i] < low) sum += low - values[i];
    else if (values[i] > high) sum += values[i] - high;
  }
  *penalty = sum;
  return 0;
}

int classify_accented(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width,
                      const uint32_t *bitmap, int h, int w, ClassifierResult *result) {
  return classify_accented_checked(data, settings, grid_height, grid_width, bitmap, h, w, result, nullptr);
}

int classify_accented_checked(OcrData *data, ClassifierSettings *settings, int grid_height, int grid_width,
                              const uint32_t *bitmap, int h, int w, ClassifierResult *result, bool *uncovered) {
  if (uncovered != nullptr) *uncovered = false;
  if (data == nullptr || settings == nullptr || bitmap == nullptr || result == nullptr || h <= 0 || w <= 0)
    return fail(CLASSIFIER_ERR_PASS);
  const int words = glyph_words(w);
  if (static_cast<long>(h) * words > CLASSIFIER_WORK_WORDS) return fail(CLASSIFIER_ERR_WORK_AREA);
  classifier_result_clear(result);

  // 1. The split; a dark band or a body starting below the middle is no accented letter.
  int s = 0, t = 0, m = 0;
  if (accent_split(bitmap, h, w, &s, &t, &m) != 0) return fail(CLASSIFIER_ERR_WORK_AREA);
  if (4 * m > w || 2 * t > h) return 0;

  // 2. The body, cropped to its ink columns, as a whole character.
  uint32_t body_bits[CLASSIFIER_WORK_WORDS];
  int body_left = 0, body_right = 0;
  const uint32_t *body_image =
      crop_columns_to_black(bitmap + t * words, h - t, w, body_bits, &body_left, &body_right);
  if (body_image == nullptr) return fail(CLASSIFIER_ERR_EMPTY_PART);
  ClassifierResult body;
  settings->group_kind = GROUP_KIND_WHOLE;
  if (classify_by_groups(data, settings, grid_height, grid_width, body_image, h - t, body_right - body_left, &body) != 0)
    return fail(CLASSIFIER_ERR_PASS);
  if (body.count == 0) return 0;

  // 3-4. The weakened body (note 2) stands alone when there is no upper part to read.
  ClassifierResult weak = body;
  weaken(weak, h - t);
  if (s < 2) {
    *result = weak;
    return 0;
  }

  // 5. The upper part, where an accent may stand.
  uint32_t accent_bits[CLASSIFIER_WORK_WORDS];
  int al = 0, ar = 0;
  const uint32_t *accent_image = crop_columns_to_black(bitmap, s, w, accent_bits, &al, &ar);
  if (accent_image == nullptr) return fail(CLASSIFIER_ERR_EMPTY_PART);
  const int aw = ar - al, ah = s;
  if (!(al < body_right && 4 * al <= 3 * w && 3 * (w - ar) <= 2 * w)) {
    *result = weak;
    return 0;
  }

  // 6. The accent against the accent-mark groups.
  ClassifierResult accent;
  settings->group_kind = GROUP_KIND_ACCENT;
  if (classify_by_groups(data, settings, 9, 12, accent_image, ah, aw, &accent) != 0) return fail(CLASSIFIER_ERR_PASS);
  if (accent.count == 0) {
    *result = weak;
    classifier_result_keep_allowed(result);
    return 0;
  }

  // 7. Accent scores with their shape penalties.
  int type[CLASSIFIER_MAX], whole_score[CLASSIFIER_MAX];
  for (int i = 0; i < accent.count; ++i) {
    type[i] = accent_mark_type(accent.codes + accent.slot[i]);
    if (type[i] < 0) return fail(CLASSIFIER_ERR_MARK);
    int v = accent_shape_penalty(type[i], ah, aw);
    v = std::min(v * v, 255);
    whole_score[i] = 255 - (255 - accent.score[i]) * (255 - v) / 255;
    accent.score[i] /= 4;
    accent.score[i] = 255 - (255 - accent.score[i]) * (255 - v) / 255;
  }

  // 8. Composition (note 3).
  Composed composed[2 * CLASSIFIER_MAX * CLASSIFIER_MAX];
  int n = 0;
  for (int j = 0; j < body.count; ++j) {
    const uint16_t *text = body.codes + body.slot[j];
    if (text[0] == 0 || text[1] != 0) continue;
    const int b = text[0];
    bool first_mark_composes = false;
    for (int i = 0; i < accent.count; ++i) {
      int code = 0;
      accent_compose(b, type[i], &code);
      if (b == 'c') {
        uint16_t probe[2] = {static_cast<uint16_t>(code), 0};
        if (code == 0 || ustr_make_allowed(probe) != 1) accent_compose('e', type[i], &code);
      }
      uint16_t letter[2] = {static_cast<uint16_t>(code), 0};
      const bool composes = code != 0 && ustr_make_allowed(letter) == 1;
      if (i == 0) {
        first_mark_composes = composes;
        if (!composes && j == 0 && uncovered != nullptr) *uncovered = true;
      }
      if (!composes) continue;
      int p = 0;
      if (accent_placement_penalty(data, letter[0], al, ar, w, &p) != 0) return -1;
      p = std::min(p * p, 255);
      const int a = first_mark_composes ? accent.score[i] : whole_score[i];
      const int score = 255 - (255 - body.score[j]) * (255 - a) * (255 - p) / 65025;
      composed[n++] = {letter[0], score, j};
      if (b == CODE_STROKE && code == 'i') {
        uint16_t inverted[2] = {161, 0};
        if (ustr_make_allowed(inverted) == 1) composed[n++] = {inverted[0], score, j};
      }
    }
  }

  // 9. Order by score; a code composed again later scores nothing.
  int order[2 * CLASSIFIER_MAX * CLASSIFIER_MAX];
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order, order + n, [&](int x, int y) { return composed[x].score < composed[y].score; });
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j)
      if (composed[i].code == composed[j].code) {
        composed[i].score = CLASSIFIER_NO_SCORE;
        break;
      }

  // 10. The first 8 that score.
  ClassifierResult letters;
  classifier_result_clear(&letters);
  for (int k = 0; k < std::min(n, static_cast<int>(CLASSIFIER_MAX)); ++k) {
    const Composed &c = composed[order[k]];
    if (c.score >= CLASSIFIER_NO_SCORE) continue;
    const int at = letters.count;
    letters.codes[2 * at] = c.code;
    letters.codes[2 * at + 1] = 0;
    letters.slot[at] = 2 * at;
    letters.score[at] = c.score;
    letters.margin_a[at] = body.margin_a[c.body];
    letters.margin_b[at] = body.margin_b[c.body];
    letters.body_height[at] = h - t;
    ++letters.count;
  }

  // 11-12. Nothing composed: the body; composed letters far worse than it: both.
  if (letters.count == 0) {
    *result = weak;
    classifier_result_keep_allowed(result);
    return 0;
  }
  if (letters.score[0] > weak.score[0] + CLASSIFIER_SURE) {
    if (classifier_result_merge(&weak, &letters, result) != 0) return fail(CLASSIFIER_ERR_PASS);
  } else {
    *result = letters;
  }
  return 0;
}

}  // extern "C"
