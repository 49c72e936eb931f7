/*
 * char_geometry.cpp: case twins and the geometry checks of readings.
 *
 *   case_twin, twin_kind, ustr_small_twin, ustr_capital_twin, geom_ratio, geom_aspect_check,
 *   geom_min_distance, geom_distance, geom_pair_score, geom_best_pair_score, geom_choose_case
 *
 * Notes
 *  1. The twin tables are built from the pair lists when the program is compiled.
 *  2. The aspect check: b = w x 128 / h is the measured ratio; the ratios of the string in every
 *     record, of its capital (else small) twin and, for strings starting with O or o, of "0" in
 *     record 0 widen a range [e, f]; the penalty is the distance of b outside [e - 32, f + 32].
 *     "<<" and ">>" are looked up as the single codes 171 and 187 (on a copy of the string).
 *  3. The case choice tries the capital twins of the two strings and keeps every change that
 *     lowered the pair score; a score below 16 ends the choice at once.
 */
#include "engine/recognition/char_geometry.h"

#include <array>
#include <climits>

#include "engine/recognition/char_tables.h"

namespace {

struct TwinPair {
  uint16_t capital, small;
};

constexpr TwinPair kTwinPairs[] = {
    {67, 99},     {79, 111},    {80, 112},    {83, 115},    {85, 117},    {86, 118},    {87, 119},
    {88, 120},    {89, 121},    {90, 122},    {199, 231},   {204, 236},   {205, 237},   {206, 238},
    {207, 239},   {210, 242},   {211, 243},   {212, 244},   {213, 245},   {214, 246},   {216, 248},
    {217, 249},   {218, 250},   {219, 251},   {220, 252},   {221, 253},   {222, 254},   {262, 263},
    {264, 265},   {266, 267},   {268, 269},   {296, 297},   {298, 299},   {300, 301},   {308, 309},
    {332, 333},   {334, 335},   {336, 337},   {346, 347},   {348, 349},   {350, 351},   {352, 353},
    {360, 361},   {362, 363},   {364, 365},   {366, 367},   {368, 369},   {370, 371},   {372, 373},
    {374, 375},   {376, 255},   {377, 378},   {379, 380},   {381, 382},   {922, 954},   {927, 959},
    {928, 960},   {934, 966},   {935, 967},   {936, 968},   {1027, 1107}, {1028, 1108}, {1029, 1109},
    {1031, 1111}, {1033, 1113}, {1034, 1114}, {1036, 1116}, {1038, 1118}, {1039, 1119}, {1042, 1074},
    {1043, 1075}, {1044, 1076}, {1046, 1078}, {1047, 1079}, {1048, 1080}, {1049, 1081}, {1050, 1082},
    {1051, 1083}, {1052, 1084}, {1053, 1085}, {1054, 1086}, {1055, 1087}, {1056, 1088}, {1057, 1089},
    {1058, 1090}, {1059, 1091}, {1060, 1092}, {1061, 1093}, {1062, 1094}, {1063, 1095}, {1064, 1096},
    {1065, 1097}, {1066, 1098}, {1067, 1099}, {1068, 1100}, {1069, 1101}, {1070, 1102}, {1071, 1103},
};

// Small twins without the way back: the digit 0 reads as o, İ as i.
constexpr TwinPair kOneWayTwins[] = {{48, 111}, {304, 105}};

// Twins whose small form has a descender (kind 2) and twins that differ otherwise (kind 0).
constexpr uint16_t kKindTwo[] = {80, 89, 112, 121, 221, 253, 255, 308, 309, 374, 375, 376, 1056, 1088};
constexpr uint16_t kKindZero[] = {199, 231, 216, 248, 222, 254, 934, 966, 935, 967,
                                  936, 968, 1038, 1118, 1059, 1091, 1060, 1092};

struct TwinTables {
  std::array<int16_t, CODE_TABLE_SIZE> twin{};
  std::array<int16_t, CODE_TABLE_SIZE> kind{};
  constexpr TwinTables() {
    for (const TwinPair &p : kTwinPairs) {
      twin[p.capital] = static_cast<int16_t>(p.small);
      twin[p.small] = static_cast<int16_t>(-p.capital);
    }
    for (const TwinPair &p : kOneWayTwins) twin[p.capital] = static_cast<int16_t>(p.small);
    for (int c = 0; c < CODE_TABLE_SIZE; ++c)
      if (twin[c] != 0) kind[c] = 1;
    kind[105] = 1;
    for (uint16_t c : kKindTwo) kind[c] = 2;
    for (uint16_t c : kKindZero) kind[c] = 0;
  }
};

constexpr TwinTables kTwins;

struct Extents {
  int e1 = -128, e2 = -128, width = 0;
  bool has() const { return e1 + e2 > 0; }
};

// Extents of a string whose codes all lie in the tables, in record g.
inline Extents extents_in(const CharGeometry *g, const uint16_t *s) {
  Extents x;
  for (int i = 0; s[i] != 0; ++i) {
    if (g->e1[s[i]] > x.e1) x.e1 = g->e1[s[i]];
    if (g->e2[s[i]] > x.e2) x.e2 = g->e2[s[i]];
    x.width += g->width[s[i]];
  }
  return x;
}

// Whether every code of `s` lies in the tables (below 1,280).
bool codes_in_tables(const uint16_t *s) {
  for (int i = 0; s[i] != 0; ++i)
    if (s[i] >= CODE_TABLE_SIZE) return false;
  return true;
}

// Extents of a string in a record; false for a bad record or a code of 1,280 or more.
bool extents(const OcrData *set, int r, const uint16_t *s, Extents &x) {
  const CharGeometry *g = ocrdata_geom_record(set, r);
  if (g == nullptr || s == nullptr || !codes_in_tables(s)) return false;
  x = extents_in(g, s);
  return true;
}

// The squares behind the two scores of a pair of strings with extents in one record: each score
// is its square over aa, at most 255.
struct PairSquares {
  long long first, second, aa;
};

inline PairSquares pair_squares(const Extents &xs, const Extents &xt, int a, int m1, int m2) {
  const long long height = (xs.e1 > xt.e1 ? xs.e1 : xt.e1) + (xs.e2 > xt.e2 ? xs.e2 : xt.e2);
  const long long u = height * m2 - static_cast<long long>(xt.e2 - xs.e2) * a;
  const long long v = height * m1 - static_cast<long long>(xt.e1 - xs.e1) * a;
  return {(u + v) * (u + v), (v - u) * (v - u), static_cast<long long>(a) * a};
}

inline int square_score(long long square, long long aa) {
  const long long q = square / aa;
  return q > 255 ? 255 : static_cast<int>(q);
}

// The two scores of a pair of strings from their extents in one record; 1 when either has none.
inline int pair_scores(const Extents &xs, const Extents &xt, int a, int m1, int m2, int *score1, int *score2) {
  if (!xs.has() || !xt.has()) return 1;
  const PairSquares p = pair_squares(xs, xt, a, m1, m2);
  *score1 = square_score(p.first, p.aa);
  *score2 = square_score(p.second, p.aa);
  return 0;
}

int length_of(const uint16_t *s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// The twin of every code (small when `small`), with the kind rule; 0 when there is none.
int twin_string(const uint16_t *codes, uint16_t *out, bool small) {
  if (codes == nullptr || out == nullptr) return 0;
  const int n = length_of(codes);
  if (n > GEOM_MAX_CODES) return 0;
  int kind1 = 0, kind2 = 0;
  for (int i = 0; i < n; ++i) {
    const int c = codes[i];
    if (c >= CODE_TABLE_SIZE) return 0;
    const int t = kTwins.twin[c];
    if (small ? t <= 0 : t >= 0) return 0;
    out[i] = static_cast<uint16_t>(small ? t : -t);
    if (kTwins.kind[c] == 1) ++kind1;
    if (kTwins.kind[c] == 2) ++kind2;
  }
  out[n] = 0;
  if (n >= 2 && kind1 > 0 && kind2 > 0) return 0;
  return ustr_allowed(out);
}

struct Range {
  int low = 32767, high = 0;
  bool found = false;
  void add(int ratio) {
    found = true;
    if (ratio < low) low = ratio;
    if (ratio > high) high = ratio;
  }
};

bool starts_with_o(const uint16_t *s) { return (s[0] == 'O' || s[0] == 'o') && s[1] != CODE_STROKE; }

}  // namespace

extern "C" {

int case_twin(int code) { return code >= 0 && code < CODE_TABLE_SIZE ? kTwins.twin[code] : 0; }

int twin_kind(int code) { return code >= 0 && code < CODE_TABLE_SIZE ? kTwins.kind[code] : 0; }

int ustr_small_twin(const uint16_t *codes, uint16_t *out) { return twin_string(codes, out, true); }

int ustr_capital_twin(const uint16_t *codes, uint16_t *out) { return twin_string(codes, out, false); }

int geom_ratio(const OcrData *set, int r, const uint16_t *codes, int *ratio) {
  Extents x;
  if (ratio == nullptr || !extents(set, r, codes, x)) return -1;
  if (!x.has()) return 1;
  *ratio = x.width * 128 / (x.e1 + x.e2);
  return 0;
}

int geom_distance(const OcrData *set, int r, const uint16_t *codes, int unit, int flag, int h, int w, int *d) {
  Extents x;
  if (d == nullptr || !extents(set, r, codes, x)) return -1;
  *d = 0;
  if (!x.has()) return 1;
  const long long a = unit, height = x.e1 + x.e2;
  long long dh = (h * 300LL - a * height) / 300;
  dh = (dh < 0 ? -dh : dh) - 2;
  if (dh < 0) dh = 0;
  long long dw = (w * 300LL - a * x.width) / 300;
  if (!flag) {
    dw = dw < 0 ? -dw : dw;
  } else if (dw < 0) {
    const long long wide = 2 * (w * 450LL - a * x.width) / 600;
    dw = wide >= 0 ? 0 : -wide;
  }
  dw -= 2;
  if (dw < 0) dw = 0;
  const long long sum = dw * dw + dh * dh;
  *d = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
  return 0;
}

int geom_min_distance(const OcrData *set, const uint16_t *codes, int unit, int flag, int h, int w, int *distance) {
  if (set == nullptr || codes == nullptr || distance == nullptr) return -1;
  uint16_t twin[GEOM_MAX_CODES + 1];
  const bool has_twin = ustr_capital_twin(codes, twin) || ustr_small_twin(codes, twin);
  static const uint16_t kZero[] = {'0', 0};
  int best = INT_MAX;
  for (int r = 0; r < set->geom_count && best != 0; ++r) {
    const uint16_t *tries[] = {codes, has_twin ? twin : nullptr, starts_with_o(codes) ? kZero : nullptr};
    for (const uint16_t *s : tries) {
      int d = 0;
      if (s != nullptr && geom_distance(set, r, s, unit, flag, h, w, &d) == 0 && d < best) best = d;
      if (best == 0) break;
    }
  }
  *distance = best == INT_MAX ? 0 : best;
  return 0;
}

int geom_aspect_check(const OcrData *set, const uint16_t *codes, int unit, int flag, int h, int w, int *penalty) {
  if (penalty == nullptr) return -1;
  *penalty = 0;
  if (set == nullptr || codes == nullptr) return -1;
  if (set->version == 1) return geom_min_distance(set, codes, unit, flag, h, w, penalty);
  if (h <= 0) return -1;
  const int b = w * 128 / h;
  Range range;
  if (codes[0] == '-' && codes[1] == 0) range.low = 277;
  // Note 2: the double angle marks are looked up as their single codes.
  uint16_t single[2] = {0, 0};
  const uint16_t *s = codes;
  if (codes[0] != 0 && codes[1] == codes[0] && codes[2] == 0 && (codes[0] == '<' || codes[0] == '>')) {
    single[0] = codes[0] == '<' ? 171 : 187;
    s = single;
  }
  uint16_t twin[GEOM_MAX_CODES + 1];
  const bool has_twin = ustr_capital_twin(s, twin) || ustr_small_twin(s, twin);
  static const uint16_t kZero[] = {'0', 0};
  for (int r = 0; r < set->geom_count && !(range.low <= b && b <= range.high); ++r) {
    int ratio = 0;
    if (geom_ratio(set, r, s, &ratio) == 0) range.add(ratio);
    if (has_twin && geom_ratio(set, 0, twin, &ratio) == 0) range.add(ratio);
    if (starts_with_o(s) && geom_ratio(set, 0, kZero, &ratio) == 0) range.add(ratio);
  }
  if (!range.found) return 0;
  const int e = range.low - 32, f = range.high;
  if (b < e) *penalty = e - b;
  else if (f + 32 < b) *penalty = b - f - 32;
  return 0;
}

int geom_pair_score(const OcrData *set, int r, const uint16_t *s, const uint16_t *t, int a, int m1, int m2,
                    int *score1, int *score2) {
  Extents xs, xt;
  if (score1 == nullptr || score2 == nullptr || a <= 0 || !extents(set, r, s, xs) || !extents(set, r, t, xt)) return -1;
  return pair_scores(xs, xt, a, m1, m2, score1, score2);
}

int geom_best_pair_score(const OcrData *set, const uint16_t *s, const uint16_t *t, int a, int m1, int m2, int *score) {
  if (set == nullptr || score == nullptr) return -1;
  int best = INT_MAX;
  // The strings and the height are the same for every record: they are checked once, and each
  // record's extents are read straight from its tables (the case choice scores many pairs).
  if (set->geom_count > 0 &&
      (a <= 0 || set->geom == nullptr || s == nullptr || t == nullptr || !codes_in_tables(s) || !codes_in_tables(t)))
    return -1;
  for (int r = 0; r < set->geom_count && best != 0; ++r) {
    const CharGeometry *g = set->geom + r;
    const Extents xs = extents_in(g, s), xt = extents_in(g, t);
    if (!xs.has() || !xt.has()) continue;
    const PairSquares p = pair_squares(xs, xt, a, m1, m2);
    // Once a record has scored (best at most 255), another improves on it only when both its
    // scores lie below best, that is both squares below best x aa: tested without dividing.
    if (best <= 255 && (p.first >= best * p.aa || p.second >= best * p.aa)) continue;
    const int s1 = square_score(p.first, p.aa), s2 = square_score(p.second, p.aa);
    const int m = s1 > s2 ? s1 : s2;
    if (m < best) best = m;
  }
  *score = best == INT_MAX ? 0 : best;
  return 0;
}

int geom_choose_case(const OcrData *set, int change_s, int change_t, uint16_t *s, uint16_t *t, int a, int m1, int m2,
                     int *score) {
  if (set == nullptr || s == nullptr || t == nullptr || score == nullptr) return -1;
  int current = 0;
  if (geom_best_pair_score(set, s, t, a, m1, m2, &current) != 0) return -1;
  *score = current;
  if (current <= 15) return 0;

  uint16_t S[GEOM_MAX_CODES + 1], T[GEOM_MAX_CODES + 1];
  const bool has_S = change_s && ustr_capital_twin(s, S);
  const bool has_T = change_t && ustr_capital_twin(t, T);
  bool use_S = false, use_T = false, done = false;
  // Tries one pairing; a lower score becomes current and records its twins, below 16 ends.
  auto attempt = [&](const uint16_t *x, const uint16_t *y, bool with_S, bool with_T) -> int {
    int sc = 0;
    if (geom_best_pair_score(set, x, y, a, m1, m2, &sc) != 0) return -1;
    if (sc < current) {
      current = sc;
      use_S = use_S || with_S;
      use_T = use_T || with_T;
      if (sc < 16) done = true;
    }
    return 0;
  };
  if (has_S) {
    if (attempt(S, t, true, false) != 0) return -1;
    if (!done && has_T && attempt(S, T, true, true) != 0) return -1;
  } else if (has_T) {
    if (attempt(s, T, false, true) != 0) return -1;
  }
  if (use_S) wstr_copy(s, S);
  if (use_T) wstr_copy(t, T);
  *score = current;
  return 0;
}

}  // extern "C"
