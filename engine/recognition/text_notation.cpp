/*
 * text_notation.cpp: parsing and writing the text notation of reference shapes.
 *
 *   notation_parse, notation_format
 *
 * Notes
 *  1. Each form table lists (code, characters after the lead character) in code order. A look-up
 *     takes the first entry whose characters match, so a form listed twice (208 and 272 both
 *     "D-") names the lower code.
 *  2. The grave-accent look-up covers the internal codes 3 to 9 of the main table and then the
 *     Cyrillic table; the main table's form of code 10 is listed but never matched.
 *  3. notation_format tries the forms of each code (and the digraphs) and keeps the shortest text
 *     that parses back to the same string; what cannot round-trip is refused.
 */
#include "engine/recognition/text_notation.h"

#include <cstring>

namespace {

// Converts between short ASCII text and zero-terminated strings of 16-bit codes, with one set of
// form tables serving both directions. Parsing runs left to right: a lead character picks the
// table, find_form turns the characters after it into a code, and Output stores the result within
// the caller's room. Formatting goes the other way: form_of supplies candidate pieces, Formatter
// joins them, and notation_parse itself judges each finished text. A change to a table or to a
// parsing rule therefore also changes which strings can be formatted and how they are spelled.
struct NotationForm {
  uint16_t code;
  const char *chars;
};

// 42 forms
constexpr NotationForm kBackslashForms[] = {
    {1, "I"}, {161, "!"}, {163, "L"}, {167, "P"}, {176, "D"}, {191, "?"},
    {196, "A"}, {197, "X"}, {198, "Y"}, {199, "C"}, {201, "E"}, {209, "N"},
    {214, "O"}, {216, "Z"}, {220, "U"}, {223, "B"}, {224, "e"}, {225, "d"},
    {226, "f"}, {228, "s"}, {229, "x"}, {230, "y"}, {231, "q"}, {232, "b"},
    {233, "a"}, {234, "c"}, {235, "r"}, {236, "o"}, {237, "n"}, {238, "p"},
    {239, "v"}, {241, "h"}, {242, "l"}, {243, "k"}, {244, "m"}, {246, "u"},
    {248, "z"}, {249, "i"}, {250, "g"}, {251, "j"}, {252, "t"}, {255, "w"},
};
// 156 forms
constexpr NotationForm kCaretForms[] = {
    {11, "j."}, {12, "EU"}, {165, "YE"}, {170, "a_"}, {186, "o_"}, {192, "A\\"},
    {193, "A'"}, {194, "A^"}, {195, "A~"}, {200, "E\\"}, {202, "E^"}, {203, "E\""},
    {204, "I\\"}, {205, "I'"}, {206, "I^"}, {207, "I\""}, {208, "D-"}, {210, "O\\"},
    {211, "O'"}, {212, "O^"}, {213, "O~"}, {217, "U\\"}, {218, "U'"}, {219, "U^"},
    {221, "Y'"}, {222, "Th"}, {227, "a~"}, {240, "et"}, {245, "o~"}, {253, "y'"},
    {254, "th"}, {256, "A-"}, {257, "a-"}, {258, "Av"}, {259, "av"}, {260, "Ac"},
    {261, "ac"}, {262, "C'"}, {263, "c'"}, {264, "C^"}, {265, "c^"}, {266, "C."},
    {267, "c."}, {268, "Cv"}, {269, "cv"}, {270, "Dv"}, {271, "dv"}, {272, "D-"},
    {273, "d-"}, {274, "E-"}, {275, "e-"}, {276, "Eu"}, {277, "eu"}, {278, "E."},
    {279, "e."}, {280, "Ec"}, {281, "ec"}, {282, "Ev"}, {283, "ev"}, {284, "G^"},
    {285, "g^"}, {286, "Gv"}, {287, "gv"}, {288, "G."}, {289, "g."}, {290, "Gc"},
    {291, "gc"}, {292, "H^"}, {293, "h^"}, {294, "H-"}, {295, "h-"}, {296, "I~"},
    {297, "i~"}, {298, "I-"}, {299, "i-"}, {300, "Iv"}, {301, "iv"}, {302, "Ic"},
    {303, "ic"}, {304, "I."}, {305, "i."}, {306, "IJ"}, {307, "ij"}, {308, "J^"},
    {309, "j^"}, {310, "Kc"}, {311, "kc"}, {313, "L'"}, {314, "l'"}, {315, "Lc"},
    {316, "lc"}, {317, "Lv"}, {318, "lv"}, {319, "L."}, {320, "l."}, {321, "L-"},
    {322, "l-"}, {323, "N'"}, {324, "n'"}, {325, "Nc"}, {326, "nc"}, {327, "Nv"},
    {328, "nv"}, {330, "Ng"}, {331, "ng"}, {332, "O-"}, {333, "o-"}, {334, "Ov"},
    {335, "ov"}, {336, "O:"}, {337, "o:"}, {338, "OE"}, {339, "oe"}, {340, "R'"},
    {341, "r'"}, {342, "Rc"}, {343, "rc"}, {344, "Rv"}, {345, "rv"}, {346, "S'"},
    {347, "s'"}, {348, "S^"}, {349, "s^"}, {350, "Sc"}, {351, "sc"}, {352, "Sv"},
    {353, "sv"}, {354, "Tc"}, {355, "tc"}, {356, "Tv"}, {357, "tv"}, {358, "T-"},
    {359, "t-"}, {360, "U~"}, {361, "u~"}, {362, "U-"}, {363, "u-"}, {364, "Uv"},
    {365, "uv"}, {366, "Uo"}, {367, "uo"}, {368, "U:"}, {369, "u:"}, {370, "Uc"},
    {371, "uc"}, {372, "W^"}, {373, "w^"}, {374, "Y^"}, {375, "y^"}, {376, "Y\""},
    {377, "Z'"}, {378, "z'"}, {379, "Z."}, {380, "z."}, {381, "Zv"}, {382, "zv"},
};
// 8 forms
constexpr NotationForm kGraveMainForms[] = {
    {3, "v%"}, {4, "g%"}, {5, "d%"}, {6, "i%"}, {7, "i^"}, {8, "p%"},
    {9, "t%"}, {10, "g'"},
};
// 73 forms
constexpr NotationForm kGreekForms[] = {
    {902, "A'"}, {904, "E'"}, {905, "H'"}, {906, "I'"}, {908, "O'"}, {910, "U'"},
    {911, "W'"}, {913, "AL"}, {914, "BE"}, {915, "GA"}, {916, "DE"}, {917, "EP"},
    {918, "ZE"}, {919, "HE"}, {920, "TH"}, {921, "IO"}, {922, "KA"}, {923, "LA"},
    {924, "MU"}, {925, "NU"}, {926, "XI"}, {927, "OM"}, {928, "PI"}, {929, "RO"},
    {931, "SI"}, {932, "TA"}, {933, "UP"}, {934, "PH"}, {935, "CH"}, {936, "PS"},
    {937, "WE"}, {938, "I:"}, {939, "U:"}, {940, "a'"}, {941, "e'"}, {942, "h'"},
    {943, "i'"}, {944, "u^"}, {945, "al"}, {946, "be"}, {947, "ga"}, {948, "de"},
    {949, "ep"}, {950, "ze"}, {951, "he"}, {952, "th"}, {953, "io"}, {954, "ka"},
    {955, "la"}, {956, "mu"}, {957, "nu"}, {958, "xi"}, {959, "om"}, {960, "pi"},
    {961, "ro"}, {962, "fs"}, {963, "si"}, {964, "ta"}, {965, "up"}, {966, "ph"},
    {967, "ch"}, {968, "ps"}, {969, "we"}, {970, "i:"}, {971, "u:"}, {972, "o'"},
    {973, "u'"}, {974, "w'"}, {976, "bc"}, {981, "fi"}, {1016, "hn"}, {1017, "h."},
    {1018, "cx"},
};
// 93 forms
constexpr NotationForm kCyrillicForms[] = {
    {1024, "No"}, {1025, "IO"}, {1026, "DJ"}, {1027, "GJ"}, {1028, "E_"}, {1029, "DZ"},
    {1030, "I_"}, {1031, "I:"}, {1032, "J_"}, {1033, "LJ"}, {1034, "NJ"}, {1035, "TH"},
    {1036, "KJ"}, {1038, "U-"}, {1039, "DH"}, {1040, "A_"}, {1041, "B_"}, {1042, "V_"},
    {1043, "G_"}, {1044, "D_"}, {1045, "IE"}, {1046, "ZH"}, {1047, "Z_"}, {1048, "II"},
    {1049, "I-"}, {1050, "K_"}, {1051, "L_"}, {1052, "M_"}, {1053, "N_"}, {1054, "O_"},
    {1055, "P_"}, {1056, "R_"}, {1057, "S_"}, {1058, "T_"}, {1059, "U_"}, {1060, "F_"},
    {1061, "X_"}, {1062, "TS"}, {1063, "CH"}, {1064, "SH"}, {1065, "SC"}, {1066, "_H"},
    {1067, "YE"}, {1068, "_S"}, {1069, "E/"}, {1070, "IU"}, {1071, "IA"}, {1072, "a_"},
    {1073, "b_"}, {1074, "v_"}, {1075, "g_"}, {1076, "d_"}, {1077, "ie"}, {1078, "zh"},
    {1079, "z_"}, {1080, "ii"}, {1081, "i-"}, {1082, "k_"}, {1083, "l_"}, {1084, "m_"},
    {1085, "n_"}, {1086, "o_"}, {1087, "p_"}, {1088, "r_"}, {1089, "s_"}, {1090, "t_"},
    {1091, "u_"}, {1092, "f_"}, {1093, "x_"}, {1094, "ts"}, {1095, "ch"}, {1096, "sh"},
    {1097, "sc"}, {1098, "_h"}, {1099, "ye"}, {1100, "_s"}, {1101, "e/"}, {1102, "iu"},
    {1103, "ia"}, {1105, "io"}, {1106, "dj"}, {1107, "gj"}, {1108, "e_"}, {1109, "dz"},
    {1110, "i_"}, {1111, "i:"}, {1112, "j_"}, {1113, "lj"}, {1114, "nj"}, {1115, "th"},
    {1116, "kj"}, {1118, "u-"}, {1119, "dh"},
};

// Two codes written together as one '/' form. The parser looks here after the Greek table has
// missed, so a digraph spelled like a Greek form would never be reached.
struct Digraph {
  const char *chars;
  uint16_t first, second;
};

constexpr Digraph kDigraphs[] = {{"tn", 964, 951}, {"ai", 945, 953}, {"ll", 955, 955}, {"nn", 957, 957}};

constexpr int kMainGraveLast = 9;  // the grave-accent look-up of the main table stops here (note 2)

// Returns the code of the first entry spelled exactly like the given characters, or -1. The early
// break on last_code relies on the table being in ascending code order; an entry out of order
// could hide those behind it.
template <size_t N>
int find_form(const NotationForm (&table)[N], const char *chars, int length, int last_code = 0xFFFF) {
  for (const NotationForm &f : table) {
    if (f.code > last_code) break;
    // The input is not terminated after the form, so the comparison is bounded by length. The
    // check for '\0' then rejects a table entry that merely starts with these characters.
    if (std::strncmp(f.chars, chars, length) == 0 && f.chars[length] == '\0') return f.code;
  }
  return -1;
}

// The reverse look-up goes by code alone, so it can return a spelling that find_form gives to
// another code: 272 yields "D-", which parses as 208. Callers have to check the result by parsing
// it.
template <size_t N>
const char *form_of(const NotationForm (&table)[N], int code) {
  for (const NotationForm &f : table)
    if (f.code == code) return f.chars;
  return nullptr;
}

// Printable ASCII without the space. Control characters and bytes from 128 up fail, so UTF-8 text
// beyond ASCII is refused by the parser.
bool plain(unsigned char c) { return c >= 33 && c <= 126; }

// Bounded writer over the caller's buffer. A room of 3 takes two codes and leaves the last place
// for the final zero, which notation_parse writes itself.
struct Output {
  uint16_t *codes;
  int room;
  int count = 0;
  bool put(int code) {
    if (count + 1 >= room) return false;  // keep room for the terminator
    codes[count++] = static_cast<uint16_t>(code);
    return true;
  }
};

}  // namespace

// Returns the number of codes before the terminator, or -1. Reading ends at size, at
// NOTATION_TEXT_BYTES, at a '\0' or at the first space, whichever comes first, so text need not be
// terminated. Empty text gives 0 and an empty string.
extern "C" int notation_parse(const char *text, int size, uint16_t *codes, int room) {
  if (text == nullptr || codes == nullptr || room < 1 || size < 0) return -1;
  int n = 0;
  const int limit = size < NOTATION_TEXT_BYTES ? size : NOTATION_TEXT_BYTES;
  while (n < limit && text[n] != '\0' && text[n] != ' ') ++n;
  // Leaves an empty string if the first item already fails. A failure further on can leave codes
  // without a terminator, so the caller must go by the return value.
  codes[0] = 0;
  Output out{codes, room};

  // The doubled angle brackets count as a quotation mark only when they are the whole text. In
  // "<<a" both are plain characters, giving 60, 60, 97.
  if (n == 2 && text[0] == text[1] && (text[0] == '<' || text[0] == '>')) {
    if (!out.put(text[0] == '<' ? 171 : 187)) return -1;
    codes[out.count] = 0;
    return out.count;
  }
  int i = 0;
  while (i < n) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (!plain(lead)) return -1;
    const int left = n - i - 1;  // characters after the lead character
    const char *rest = text + i + 1;
    int code = -1, second = -1, used = 1;
    // A lead character followed by enough characters commits to its table, and there is no falling
    // back to the plain reading. "/a" gives 47, 97 because one character is too few for a form,
    // while "/ab" matches nothing and fails the whole parse.
    if (lead == '\\' && left >= 1) {
      code = find_form(kBackslashForms, rest, 1);
      used = 2;
    } else if (lead == '^' && left >= 2) {
      code = find_form(kCaretForms, rest, 2);
      used = 3;
    } else if (lead == '`' && left >= 2) {
      code = find_form(kGraveMainForms, rest, 2, kMainGraveLast);
      // The main table has priority, so a Cyrillic form with the same spelling as one of codes 3
      // to 9 would be shadowed.
      if (code < 0) code = find_form(kCyrillicForms, rest, 2);
      used = 3;
    } else if (lead == '/' && left >= 2) {
      code = find_form(kGreekForms, rest, 2);
      // Reached with a negative code only if the Greek table had no match. "/tn" sets code to 964
      // and second to 951, so one form of three characters yields two codes.
      for (const Digraph &d : kDigraphs) {
        if (code >= 0) break;
        if (std::strncmp(d.chars, rest, 2) == 0) {
          code = d.first;
          second = d.second;
        }
      }
      used = 3;
    } else {
      code = lead;  // a plain character, or a lead character too short for its form
    }
    if (code < 0) return -1;
    for (int k = 0; k < used; ++k)
      if (!plain(static_cast<unsigned char>(text[i + k]))) return -1;
    if (!out.put(code)) return -1;
    // A digraph needs two free places; if the second code does not fit, the parse fails instead of
    // returning half of the pair.
    if (second >= 0 && !out.put(second)) return -1;
    // Cannot step past n, since each branch checked left before setting used above 1.
    i += used;
  }
  codes[out.count] = 0;
  return out.count;
}

namespace {

// Depth-first search over the forms of the remaining codes (note 3).
struct Formatter {
  const uint16_t *codes;
  // At most NOTATION_MAX_CODES, as ensured by notation_format; parses_back sizes its buffer by
  // that.
  int count;
  char best[NOTATION_TEXT_BYTES + 1] = {};
  // Stays -1 until some text has parsed back, which tells "nothing found" from the valid empty
  // text of length 0.
  int best_length = -1;
  // Shared by all branches of the search. Each call owns the bytes from its length onward and
  // overwrites them, so nothing has to be undone on return.
  char work[NOTATION_TEXT_BYTES + 1] = {};

  // Catches pieces that are right alone but merge with their neighbours. Codes 94, 97, 45 would be
  // written "^a-", which reads as the single code 257, so that text is rejected.
  bool parses_back(int length) const {
    uint16_t back[NOTATION_MAX_CODES + 2];
    const int n = notation_parse(work, length, back, NOTATION_MAX_CODES + 1);
    if (n != count) return false;
    for (int k = 0; k < n; ++k)
      if (back[k] != codes[k]) return false;
    return true;
  }

  // Adds one piece and searches on from code index at. A piece that would exceed
  // NOTATION_TEXT_BYTES ends this branch, which keeps the copy within work.
  void append(int at, int length, const char *piece, int piece_length) {
    if (length + piece_length > NOTATION_TEXT_BYTES) return;
    std::memcpy(work + length, piece, piece_length);
    search(at, length + piece_length);
  }

  void search(int at, int length) {
    // Text only grows, so a prefix as long as the best result cannot beat it. This cuts down the
    // search, and among equally short texts the one found first stays.
    if (best_length >= 0 && length >= best_length) return;
    if (at == count) {
      work[length] = '\0';
      if (parses_back(length)) {
        std::memcpy(best, work, length + 1);
        best_length = length;
      }
      return;
    }
    const int c = codes[at];
    // Holds a lead character and up to two form characters, without a terminator; a table form
    // longer than three characters would overflow it.
    char piece[4];
    if (c >= 33 && c <= 126) {
      piece[0] = static_cast<char>(c);
      append(at + 1, length, piece, 1);
    }
    // One candidate for each lead character, with nullptr where the table lacks the code. Code 10
    // is above kMainGraveLast and so is sought in the Cyrillic table, where it has no form,
    // matching what the parser accepts.
    struct Lead {
      char lead;
      const char *chars;
    } leads[] = {{'\\', form_of(kBackslashForms, c)},
                 {'^', form_of(kCaretForms, c)},
                 {'`', c <= kMainGraveLast ? form_of(kGraveMainForms, c) : form_of(kCyrillicForms, c)},
                 {'/', form_of(kGreekForms, c)}};
    for (const Lead &l : leads) {
      if (l.chars == nullptr) continue;
      const int k = static_cast<int>(std::strlen(l.chars));
      piece[0] = l.lead;
      std::memcpy(piece + 1, l.chars, k);
      append(at + 1, length, piece, k + 1);
    }
    // Tried in addition to the single forms. For 964, 951 it offers "/tn", three characters
    // against six for "/ta/he", and so replaces the longer text.
    if (at + 1 < count) {
      for (const Digraph &d : kDigraphs) {
        if (d.first != c || d.second != codes[at + 1]) continue;
        piece[0] = '/';
        std::memcpy(piece + 1, d.chars, 2);
        append(at + 2, length, piece, 3);
      }
    }
    // Mirrors the parser's whole-text rule. These two codes have no table form, so a string that
    // holds one of them beside other codes is refused.
    if ((c == 171 || c == 187) && at == 0 && count == 1) {
      piece[0] = piece[1] = (c == 171 ? '<' : '>');
      append(at + 1, length, piece, 2);
    }
  }
};

}  // namespace

// Returns the text length without its terminator, or -1 if the string is too long, has no text
// that parses back or does not fit in room. On failure text is left untouched.
extern "C" int notation_format(const uint16_t *codes, char *text, int room) {
  if (codes == nullptr || text == nullptr || room < 1) return -1;
  int count = 0;
  // The input must end with a zero. The scan gives up after NOTATION_MAX_CODES nonzero codes,
  // which bounds both the reading and the depth of the search.
  while (codes[count] != 0) {
    if (++count > NOTATION_MAX_CODES) return -1;
  }
  Formatter f{codes, count};
  f.search(0, 0);
  // The terminator needs a place too: "/tn" requires a room of 4.
  if (f.best_length < 0 || f.best_length + 1 > room) return -1;
  std::memcpy(text, f.best, f.best_length + 1);
  return f.best_length;
}
