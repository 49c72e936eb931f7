// The look-alike, accent and script tables checked pair by pair against their lists as written
// with their characters, and the operations over the allowed-character tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/tests/written_codes.h"

namespace {

// Checks the character tables against lists written out here, then the functions that apply them
// under a given set of allowed codes. parse_list turns each written list into code pairs, which
// are compared with the engine's table by position, so the order of the pairs counts as well as
// their content. The fixture tests fill the session's allowed table first and then run
// zero-terminated strings through replacement, preparation, script detection and conversion. Their
// results depend on that shared table, so each allow() call governs the checks after it until the
// next one.
struct PartList {
  // Passed to char_table and also used as the index into expected_counts, so the lists may stand
  // in any order.
  int table;
  const char *separator;  // between the two codes of a pair
  const char *pairs;      // "x→y, ..." or "x for y, ..."; "code N" and numbers name codes by number
};

// The order inside each list must match the engine's table. Lists with arrows put the source code
// first; "κ for K" puts the small look-alike first and the Latin capital second, and parse_list
// keeps that order.
const PartList kPartLists[] = {
    {TABLE_LATIN_TO_GREEK, "→",
     R"(A→Α, B→Β, E→Ε, H→Η, I→Ι, K→Κ, M→Μ, N→Ν, O→Ο, P→Ρ, T→Τ, X→Χ, Y→Υ, Z→Ζ, o→ο, p→Ρ, x→χ, y→Υ, z→Ζ, Ï→Ϊ, Ÿ→Ϋ)"},
    {TABLE_GREEK_TO_LATIN, "→",
     R"(Α→A, Β→B, Ε→E, Ζ→z, Η→H, Ι→I, Κ→K, Μ→M, Ν→N, Ο→o, Ρ→p, Τ→T, Υ→y, Χ→x, Ϊ→Ï, Ϋ→Ÿ, ο→o, χ→x)"},
    {TABLE_LATIN_TO_CYRILLIC, "→",
     R"(code 1→І, A→А, B→В, C→С, E→Е, H→Н, I→І, J→Ј, K→К, M→М, O→О, P→Р, S→Ѕ, T→Т, X→Х, Y→У, a→а, b→Ь, c→с, e→е, i→і, j→ј, o→о, p→р, s→ѕ, x→х, y→у, Ë→Ё, Ï→Ї, ë→ё, ï→ї)"},
    {TABLE_CYRILLIC_TO_LATIN, "→",
     R"(Ё→Ë, Ѕ→s, І→code 1, Ї→Ï, Ј→J, А→A, В→B, Е→E, К→K, М→M, Н→H, О→o, Р→p, С→c, Т→T, У→y, Х→x, Ь→b, а→a, в→B, е→e, к→K, м→M, н→H, о→o, р→p, с→c, т→T, у→y, х→x, ё→ë, ѕ→s, і→i, ї→ï, ј→j)"},
    {TABLE_GREEK_SMALL, " for ",
     R"(κ for K)"},
    {TABLE_CYRILLIC_SMALL, " for ",
     R"(в for B, к for K, м for M, н for H, т for T)"},
    {TABLE_VARIANTS, "→",
     R"(I→1, l→1, Ι→1, І→1, φ→981, β→976, η→1016, ή→1017, χ→1018, в→3, г→4, д→5, и→6, й→7, п→8, т→9)"},
    {TABLE_ACCENT_TO_BASE, "→",
     R"(7→6, 105→305, 106→11, 192→65, 193→65, 194→65, 195→65, 196→65, 197→65, 200→69, 201→69, 202→69, 203→69, 204→73, 205→73, 206→73, 207→73, 209→78, 210→79, 211→79, 212→79, 213→79, 214→79, 217→85, 218→85, 219→85, 220→85, 221→89, 224→97, 225→97, 226→97, 227→97, 228→97, 229→97, 232→101, 233→101, 234→101, 235→101, 236→305, 237→305, 238→305, 239→305, 241→110, 242→111, 243→111, 244→111, 245→111, 246→111, 249→117, 250→117, 251→117, 252→117, 253→121, 255→121, 256→65, 257→97, 258→65, 259→97, 262→67, 263→99, 264→67, 265→99, 266→67, 267→99, 268→67, 269→99, 270→68, 271→100, 274→69, 275→101, 276→69, 277→101, 278→69, 279→101, 282→69, 283→101, 284→71, 285→103, 286→71, 287→103, 288→71, 289→103, 292→72, 293→104, 296→73, 297→305, 298→73, 299→305, 300→73, 301→305, 304→73, 308→74, 309→11, 313→76, 314→108, 317→76, 318→108, 323→78, 324→110, 327→78, 328→110, 329→110, 332→79, 333→111, 334→79, 335→111, 336→79, 337→111, 340→82, 341→114, 344→82, 345→114, 346→83, 347→115, 348→83, 349→115, 352→83, 353→115, 356→84, 357→116, 360→85, 361→117, 362→85, 363→117, 364→85, 365→117, 366→85, 367→117, 368→85, 369→117, 372→87, 373→119, 374→89, 375→121, 376→89, 377→90, 378→122, 379→90, 380→122, 381→90, 382→122, 902→65, 904→69, 905→72, 906→73, 908→111, 910→933, 911→937, 912→953, 938→921, 939→933, 940→945, 941→949, 942→951, 943→953, 944→965, 970→953, 971→965, 972→111, 973→965, 974→969, 1025→69, 1031→73, 1036→75, 1038→121, 1049→1080, 1081→1080, 1105→69, 1110→305, 1111→305, 1112→11, 1116→75, 1118→121)"},
    {TABLE_EQUIVALENCES, "→",
     R"(913→65, 1040→65, 914→66, 1074→66, 1042→66, 917→69, 1045→69, 919→72, 1085→72, 1053→72, 921→73, 1030→73, 1032→74, 954→75, 922→75, 1082→75, 1050→75, 924→77, 1084→77, 1052→77, 925→78, 932→84, 1090→84, 1058→84, 1072→97, 1068→98, 1100→98, 67→99, 1089→99, 1057→99, 1077→101, 1110→105, 1112→106, 79→111, 959→111, 927→111, 1086→111, 1054→111, 48→111, 176→111, 80→112, 929→112, 1088→112, 1056→112, 83→115, 1109→115, 1029→115, 85→117, 86→118, 87→119, 88→120, 967→120, 935→120, 1093→120, 89→121, 1091→121, 1059→121, 933→121, 90→122, 918→122, 1025→203, 938→207, 1031→207, 272→208, 199→231, 1105→235, 204→236, 205→237, 206→238, 207→239, 970→239, 1111→239, 210→242, 211→243, 212→244, 213→245, 214→246, 216→248, 217→249, 218→250, 219→251, 220→252, 221→253, 222→254, 376→255, 262→263, 264→265, 266→267, 268→269, 296→297, 298→299, 300→301, 308→309, 332→333, 334→335, 336→337, 346→347, 348→349, 350→351, 352→353, 360→361, 362→363, 364→365, 366→367, 368→369, 370→371, 372→373, 374→375, 377→378, 379→380, 381→382, 928→960, 934→966, 936→968, 1043→1075, 1044→1076, 1046→1078, 1047→1079, 1048→1080, 1049→1081, 1055→1087, 1051→1083, 1060→1092, 1062→1094, 1063→1095, 1064→1096, 1065→1097, 1066→1098, 1067→1099, 1069→1101, 1070→1102, 1071→1103, 1027→1107, 1028→1108, 1033→1113, 1034→1114, 1036→1116, 1038→1118, 1039→1119)"},
};

// Keeps one pair per item even when a code cannot be read, so later pairs stay at their own index.
// The checks are EXPECT because ASSERT can only be used in functions that return void.
std::vector<CodePair> parse_list(const PartList &list) {
  std::vector<CodePair> pairs;
  const std::string sep = list.separator;
  for (const std::string &item : written::items(list.pairs)) {
    const size_t s = item.find(sep);
    // Offsets are in bytes: the arrow is one character but three bytes in UTF-8, so the second
    // code starts at s + sep.size(), not s + 1.
    const int a = written::code_of(item.substr(0, s)), b = written::code_of(item.substr(s + sep.size()));
    // Checked before the cast below, which would turn a negative result such as -1 into 65535.
    EXPECT_GE(a, 0) << item;
    EXPECT_GE(b, 0) << item;
    pairs.push_back(CodePair{static_cast<uint16_t>(a), static_cast<uint16_t>(b)});
  }
  return pairs;
}

TEST(CharacterTables, EveryPairIsTheListedOne) {
  // Indexed by table constant, not by position in kPartLists. The counts guard against a pair
  // being dropped from both the engine's table and the written list.
  const int expected_counts[TABLE_COUNT] = {21, 18, 31, 35, 1, 5, 16, 173, 139};
  for (const PartList &list : kPartLists) {
    const std::vector<CodePair> written = parse_list(list);
    int count = 0;
    const CodePair *table = char_table(list.table, &count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, expected_counts[list.table]) << "table " << list.table;
    // Must end the test on a mismatch, since the loop below indexes written up to count.
    ASSERT_EQ(static_cast<int>(written.size()), count) << "table " << list.table;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(table[i].first, written[i].first) << "table " << list.table << " pair " << i;
      EXPECT_EQ(table[i].second, written[i].second) << "table " << list.table << " pair " << i;
    }
  }
  // Starts at -1 so that the check for 0 proves char_table writes the count even when it returns
  // null.
  int none = -1;
  EXPECT_EQ(char_table(TABLE_COUNT, &none), nullptr);
  EXPECT_EQ(none, 0);
}

TEST(CharacterTables, PairLookupHalvesSortedTables) {
  int count = 0;
  const CodePair *accents = char_table(TABLE_ACCENT_TO_BASE, &count);
  for (int i = 0; i < count; ++i) {
    // Reset for each code, so a lookup that leaves the output untouched cannot pass on the
    // previous base.
    int base = -1;
    EXPECT_EQ(pair_lookup(accents[i].first, accents, count, &base), 1);
    EXPECT_EQ(base, accents[i].second);
  }
  // The codes are chosen around the ends of the list, which runs from 7 to 1118: 6 and 1119 lie
  // just outside, and 198 falls in the gap between 197 and 200. A miss returns 0 and also sets the
  // result to 0.
  int result = -1;
  EXPECT_EQ(pair_lookup(6, accents, count, &result), 0) << "below the first code";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(pair_lookup(1119, accents, count, &result), 0) << "above the last code";
  EXPECT_EQ(pair_lookup(198, accents, count, &result), 0) << "inside the range, not listed";
  EXPECT_EQ(pair_lookup(65, nullptr, 0, &result), 0);

  EXPECT_EQ(accent_base(0x00EF), 305) << "ï";
  EXPECT_EQ(accent_base(0x0135), 11) << "ĵ";
  // 0 means that the code has no base; the letter itself is not returned.
  EXPECT_EQ(accent_base('A'), 0);
  EXPECT_EQ(accent_base(7), 6) << "the variant й goes to the variant и";
}

// A fixture whose page allows exactly the codes it is given (the session's table is current).
class AllowedCodes : public EngineTest {
 protected:
  // Replaces the whole set rather than adding to it. Codes index the table without a range check,
  // so out-of-range values such as 2000 belong only in the strings under test.
  void allow(std::initializer_list<int> codes) {
    std::memset(session_->allowed_table, 0, sizeof session_->allowed_table);
    for (int c : codes) session_->allowed_table[c] = 1;
  }
  // Appends the terminating 0 the string functions rely on, so comparisons with s(...) check the
  // terminator too. A temporary's data() stays valid until the end of the full expression, which
  // covers the calls made here.
  static std::vector<uint16_t> s(std::initializer_list<int> codes) {
    std::vector<uint16_t> v(codes.begin(), codes.end());
    v.push_back(0);
    return v;
  }
};

TEST_F(AllowedCodes, UnallowedCodesTakeAnAllowedLookAlike) {
  allow({913});  // Greek Alpha
  auto text = s({'A'});
  EXPECT_EQ(ustr_make_allowed(text.data()), 1);
  EXPECT_EQ(text, s({913}));
  // Both 913 and 1040 are paired with 65 in the equivalence list, and 913 is listed first.
  allow({913, 1040});
  text = s({'A'});
  ustr_make_allowed(text.data());
  EXPECT_EQ(text, s({913})) << "the first allowed look-alike in table order";
  allow({1040});
  text = s({'A'});
  ustr_make_allowed(text.data());
  EXPECT_EQ(text, s({1040}));
  allow({'b'});
  text = s({'b', 'A', 'B'});
  EXPECT_EQ(ustr_make_allowed(text.data()), 0) << "neither Alpha nor the Cyrillic A is allowed";
  EXPECT_EQ(text, s({'b', 'A', 'B'}));
  // Three codes are paired with 66 in the equivalence list: 914, 1074 and 1042. Only the last is
  // allowed, so the search has to go past the first two.
  allow({'a', 1042});
  text = s({'a', 'B', 'Z'});
  EXPECT_EQ(ustr_make_allowed(text.data()), 0);
  EXPECT_EQ(text, s({'a', 1042, 'Z'})) << "codes before the failing one stay replaced";
  text = s({2000});
  EXPECT_EQ(ustr_make_allowed(text.data()), 0);

  allow({'a', 'b'});
  EXPECT_EQ(ustr_allowed(s({'a', 'b'}).data()), 1);
  EXPECT_EQ(ustr_allowed(s({}).data()), 1);
  EXPECT_EQ(ustr_allowed(s({'a', 'c'}).data()), 0);
  EXPECT_EQ(ustr_allowed(s({2000}).data()), 0);
}

TEST_F(AllowedCodes, SmallLookAlikesWhenAllowed) {
  allow({1074, 1082, 954});
  EXPECT_EQ(lookalike_cyrillic_small('B'), 1074);
  EXPECT_EQ(lookalike_cyrillic_small('K'), 1082);
  // With no allowed small form the input comes back unchanged, so a caller can use the result
  // without testing for failure.
  EXPECT_EQ(lookalike_cyrillic_small('M'), 'M') << "м is not allowed";
  EXPECT_EQ(lookalike_greek_small('K'), 954);
  EXPECT_EQ(lookalike_greek_small('B'), 'B');
}

TEST_F(AllowedCodes, PreparationAllowsVariantsBasesAndLookAlikeTargets) {
  // й is 1081. Its variant is 7 and its base is и (1080), whose own variant is 6; the checks below
  // follow this chain and separate what reaches the session's table from what only the working
  // copy holds.
  allow({0x0439});  // й
  ASSERT_EQ(allowed_prepare(session_->allowed_table), 0);
  EXPECT_EQ(session_->allowed_table[7], 1) << "the variant of й is allowed in the session's table";
  EXPECT_EQ(session_->allowed_table[0x0438], 0) << "и is not allowed in the session's table";
  EXPECT_EQ(ustr_allowed_work(s({0x0438}).data()), 1) << "the working copy allows the base и";
  EXPECT_EQ(ustr_allowed_work(s({6}).data()), 1) << "and the variant 6 of и";
  EXPECT_EQ(ustr_allowed_work(s({0x0439, 7}).data()), 1);
  EXPECT_EQ(ustr_allowed_work(s({'a'}).data()), 0);
  EXPECT_EQ(ustr_allowed_work(s({}).data()), 1);
  ErrorLog::clear();
  // The unallowed 'a' comes first, yet the answer is -1 and not 0: a code outside the table is an
  // error even after an unallowed one.
  EXPECT_EQ(ustr_allowed_work(s({'a', 1280}).data()), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, 96));
  EXPECT_EQ(ustr_allowed_work(s({0x8041}).data()), -1) << "bit 15 set";
  EXPECT_EQ(allowed_current(), session_->allowed_table);
  allowed_release();

  // Preparation writes into this array and keeps it as the current table, so it must outlive the
  // matching allowed_release.
  uint8_t own[1280] = {};
  own[1030] = 1;  // І makes the stroke code 1 allowed; its look-alike targets I (73)
  ASSERT_EQ(allowed_prepare(own), 0);
  EXPECT_EQ(own[1], 1);
  EXPECT_EQ(allowed_current(), own);
  EXPECT_EQ(ustr_allowed_work(s({'I'}).data()), 1);
  allowed_release();
  EXPECT_EQ(allowed_current(), session_->allowed_table) << "after the release the session's table serves";
}

TEST_F(AllowedCodes, ScriptsOfStrings) {
  const struct {
    std::vector<uint16_t> codes;
    // Digits alone count as Latin, while brackets around a Greek letter leave the string Greek.
    // Letters of two scripts, or an empty string, give SCRIPT_NONE.
    int script;
  } cases[] = {
      {s({'1', '2', '3'}), SCRIPT_LATIN},   {s({913, 914}), SCRIPT_GREEK},      {s({1040, 1041}), SCRIPT_CYRILLIC},
      {s({'A', 1041}), SCRIPT_NONE},        {s({}), SCRIPT_NONE},               {s({1}), SCRIPT_LATIN},
      {s({'(', 913, ')'}), SCRIPT_GREEK},   {s({3, 1072}), SCRIPT_CYRILLIC},   {s({981, 976}), SCRIPT_GREEK},
      {s({913, 1040}), SCRIPT_NONE},        {s({12}), SCRIPT_NONE},             {s({383}), SCRIPT_LATIN},
      {s({215, 1151}), SCRIPT_CYRILLIC},    {s({1152}), SCRIPT_NONE},
  };
  // Reading codes[0] is valid for the empty string too, because s({}) still holds the terminator.
  for (const auto &c : cases) EXPECT_EQ(ustr_script(c.codes.data()), c.script) << c.codes[0];
}

TEST_F(AllowedCodes, StringsMoveBetweenScriptsThroughAllowedLookAlikes) {
  // Shared by all the conversions below; the comparisons take one element more than the text, to
  // include the terminator.
  uint16_t out[8];
  allow({1057, 1040, 1058});  // С А Т
  EXPECT_EQ(ustr_to_script(SCRIPT_CYRILLIC, s({'C', 'A', 'T'}).data(), out), 1);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 4), s({1057, 1040, 1058}));
  allow({1057, 1040});
  EXPECT_EQ(ustr_to_script(SCRIPT_CYRILLIC, s({'C', 'A', 'T'}).data(), out), 0) << "Т is not allowed";
  EXPECT_EQ(out[2], 0) << "the copy ends where it failed";
  allow({913});
  EXPECT_EQ(ustr_to_script(SCRIPT_GREEK, s({'A', '1'}).data(), out), 1) << "neutral codes stay";
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), s({913, '1'}));
  EXPECT_EQ(ustr_to_script(SCRIPT_NONE, s({'A'}).data(), out), 0);
  // Only 913 is allowed here, yet 'A' passes: a code already in the wanted script is not tested
  // against the allowed table.
  EXPECT_EQ(ustr_to_script(SCRIPT_LATIN, s({'A'}).data(), out), 1);
  // ustr_to_script does not turn Greek into Latin; ustr_to_latin, below, takes the source script
  // for that direction.
  EXPECT_EQ(ustr_to_script(SCRIPT_LATIN, s({913}).data(), out), 0);

  allow({'b'});
  EXPECT_EQ(ustr_to_latin(SCRIPT_CYRILLIC, s({1068}).data(), out), 1);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 2), s({'b'}));
  allow({});
  EXPECT_EQ(ustr_to_latin(SCRIPT_CYRILLIC, s({1068}).data(), out), 0);
  // Greek capital Rho (929) is paired with small p, so 'p' is the code that has to be allowed; the
  // full stop is kept without being allowed.
  allow({'p'});
  EXPECT_EQ(ustr_to_latin(SCRIPT_GREEK, s({929, '.'}).data(), out), 1);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), s({'p', '.'}));

  // With both look-alikes of K allowed, the other letter in each string decides the script.
  allow({922, 1050});  // Κ and К
  auto mixed = s({'K', 1041});
  EXPECT_EQ(ustr_unify_script(mixed.data()), SCRIPT_CYRILLIC) << "Б has no Greek look-alike";
  EXPECT_EQ(mixed, s({1050, 1041}));
  auto greek = s({'K', 945});
  EXPECT_EQ(ustr_unify_script(greek.data()), SCRIPT_GREEK);
  EXPECT_EQ(greek, s({922, 945}));
  // Q has no look-alike in either list, so no single script fits and the string must come back
  // unchanged.
  auto stays = s({'Q', 1041});
  EXPECT_EQ(ustr_unify_script(stays.data()), SCRIPT_NONE);
  EXPECT_EQ(stays, s({'Q', 1041}));
  auto latin = s({'a'});
  EXPECT_EQ(ustr_unify_script(latin.data()), SCRIPT_LATIN);
}

}  // namespace
