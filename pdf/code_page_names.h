/*
 * code_page_names.h: glyph names of the four Windows code pages that the plug-in writes, shared by
 * the library and by the build-time program that makes the width lists.
 *
 *   kWinAnsiGlyphs          glyph name of every code of /WinAnsiEncoding (null: none)
 *   kDifferences1251 .. kDifferences1254   the /Differences texts of the code-page fonts
 *   CodePageWidthRule       the codes without a glyph width and the value written for them
 *   kWidthPrefix*           the first twenty widths (codes 32 to 51) of each list
 *
 * A code that a /Differences text does not name keeps its /WinAnsiEncoding glyph.
 */
#ifndef QUILLORA_PDF_CODE_PAGE_NAMES_H
#define QUILLORA_PDF_CODE_PAGE_NAMES_H

#include <cstdint>

// clang-format off
inline constexpr const char *kWinAnsiGlyphs[256] = {
  // 0 - 31: control codes
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  // 32 - 63
  "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
  "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
  "zero", "one", "two", "three", "four", "five", "six", "seven",
  "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
  // 64 - 95
  "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
  "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
  "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
  // 96 - 127
  "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
  "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
  "braceleft", "bar", "braceright", "asciitilde", nullptr,
  // 128 - 159
  "Euro", nullptr, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
  "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", nullptr, "Zcaron", nullptr,
  nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
  "tilde", "trademark", "scaron", "guilsinglright", "oe", nullptr, "zcaron", "Ydieresis",
  // 160 - 191
  "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
  "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered",
  "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
  "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
  "onehalf", "threequarters", "questiondown",
  // 192 - 223
  "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
  "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
  "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
  "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
  // 224 - 255
  "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
  "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
  "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
  "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

// A number sets the current code and each name after it takes the next one, so inserting or
// dropping a name shifts all that follow up to the next number. Here 128 starts a group that ends
// with daggerdbl at 135, and 137 restarts past 136. Codes 136 and 152 are left out and so keep
// circumflex and tilde from kWinAnsiGlyphs. From 153 on there is no further number, and the names
// must run to exactly 255. The afii numbers are not contiguous: afii10023 sits at 168 and
// afii10071 at 184, so both are missing from the runs starting at 192 and 224.
inline constexpr char kDifferences1251[] =
  "128 /afii10051 /afii10052 /quotesinglbase /afii10100 /quotedblbase /ellipsis /dagger /daggerdbl\n"
  "137 /perthousand /afii10058 /guilsinglleft /afii10059 /afii10061 /afii10060 /afii10145 /afii10099\n"
  "/quoteleft /quoteright /quotedblleft /quotedblright /bullet /endash /emdash 153 /trademark\n"
  "/afii10106 /guilsinglright /afii10107 /afii10109 /afii10108 /afii10193 /space /afii10062 /afii10110\n"
  "/afii10057 /currency /afii10050 /brokenbar /section /afii10023 /copyright /afii10053 /guillemotleft\n"
  "/logicalnot /hyphen /registered /afii10056 /degree /plusminus /afii10055 /afii10103 /afii10098 /mu\n"
  "/paragraph /periodcentered /afii10071 /afii61352 /afii10101 /guillemotright /afii10105 /afii10054\n"
  "/afii10102 /afii10104 /afii10017 /afii10018 /afii10019 /afii10020 /afii10021 /afii10022 /afii10024\n"
  "/afii10025 /afii10026 /afii10027 /afii10028 /afii10029 /afii10030 /afii10031 /afii10032 /afii10033\n"
  "/afii10034 /afii10035 /afii10036 /afii10037 /afii10038 /afii10039 /afii10040 /afii10041 /afii10042\n"
  "/afii10043 /afii10044 /afii10045 /afii10046 /afii10047 /afii10048 /afii10049 /afii10065 /afii10066\n"
  "/afii10067 /afii10068 /afii10069 /afii10070 /afii10072 /afii10073 /afii10074 /afii10075 /afii10076\n"
  "/afii10077 /afii10078 /afii10079 /afii10080 /afii10081 /afii10082 /afii10083 /afii10084 /afii10085\n"
  "/afii10086 /afii10087 /afii10088 /afii10089 /afii10090 /afii10091 /afii10092 /afii10093 /afii10094\n"
  "/afii10095 /afii10096 /afii10097";

// The gaps are 128, 129, 131, 136, 144, 152 and 172. The first six are listed in this page's width
// rule, although 128, 131, 136 and 152 still have a base glyph (Euro, florin, circumflex, tilde).
// Code 172 is different: it keeps logicalnot from the base encoding and is an ordinary glyph with
// its own width. The number 173 before hyphen makes that skip; without it hyphen would land on 172
// and every later name would be one code too low.
inline constexpr char kDifferences1250[] =
  "130 /quotesinglbase 132 /quotedblbase /ellipsis /dagger /daggerdbl 137 /perthousand /Scaron\n"
  "/guilsinglleft /Sacute /Tcaron /Zcaron /Zacute 145 /quoteleft /quoteright /quotedblleft\n"
  "/quotedblright /bullet /endash /emdash 153 /trademark /scaron /guilsinglright /sacute /tcaron\n"
  "/zcaron /zacute /space /caron /breve /Lslash /currency /Aogonek /brokenbar /section /dieresis\n"
  "/copyright /Scedilla /guillemotleft 173 /hyphen /registered /Zdotaccent /degree /plusminus\n"
  "/ogonek /lslash /acute /mu /paragraph /periodcentered /cedilla /aogonek /scedilla /guillemotright\n"
  "/Lcaron /hungarumlaut /lcaron /zdotaccent /Racute /Aacute /Acircumflex /Abreve /Adieresis\n"
  "/Lacute /Cacute /Ccedilla /Ccaron /Eacute /Eogonek /Edieresis /Ecaron /Iacute /Icircumflex\n"
  "/Dcaron /Dcroat /Nacute /Ncaron /Oacute /Ocircumflex /Ohungarumlaut /Odieresis /multiply /Rcaron\n"
  "/Uring /Uacute /Uhungarumlaut /Udieresis /Yacute /Tcommaaccent /germandbls /racute /aacute\n"
  "/acircumflex /abreve /adieresis /lacute /cacute /ccedilla /ccaron /eacute /eogonek /edieresis\n"
  "/ecaron /iacute /icircumflex /dcaron /dcroat /nacute /ncaron /oacute /ocircumflex /ohungarumlaut\n"
  "/odieresis /divide /rcaron /uring /uacute /uhungarumlaut /udieresis /yacute /tcommaaccent /dotaccent";

// The line "/rcommaaccent /guillemotright  /onequarter ..." keeps its two blanks.
inline constexpr char kDifferences1257[] =
  "128 /Euro 130 /quotesinglbase 132 /quotedblbase /ellipsis /dagger /daggerdbl 137 /perthousand\n"
  "139 /guilsinglleft 141 /dieresis /caron /cedilla 145 /quoteleft /quoteright /quotedblleft /quotedblright\n"
  "/bullet /endash /emdash 153 /trademark 155 /guilsinglright 157 /macron /ogonek 160 /space 162 /cent /sterling\n"
  "/currency 166 /brokenbar /section /Oslash /copyright /Rcommaaccent /guillemotleft /logicalnot /hyphen /registered\n"
  "/AE /degree /plusminus /twosuperior /threesuperior /acute /mu /paragraph /periodcentered /oslash /onesuperior\n"
  "/rcommaaccent /guillemotright  /onequarter /onehalf /threequarters /ae /Aogonek /Iogonek /Amacron /Cacute\n"
  "/Adieresis /Aring /Eogonek /Emacron /Ccaron /Eacute /Zacute /Edotaccent /Gcommaaccent /Kcommaaccent /Imacron\n"
  "/Lcommaaccent /Scaron /Nacute /Ncommaaccent /Oacute /Omacron /Otilde /Odieresis /multiply /Uogonek /Lslash\n"
  "/Sacute /Umacron /Udieresis /Zdotaccent /Zcaron /germandbls /aogonek /iogonek /amacron /cacute /adieresis /aring\n"
  "/eogonek /emacron /ccaron /eacute /zacute /edotaccent /gcommaaccent /kcommaaccent /imacron /lcommaaccent /scaron\n"
  "/nacute /ncommaaccent /oacute /omacron /otilde /odieresis /divide /uogonek /lslash /sacute /umacron /udieresis\n"
  "/zdotaccent /zcaron /dotaccent";

// Most names repeat what kWinAnsiGlyphs already gives. Only six codes change: 208 Gbreve, 221
// Idotaccent, 222 Scedilla, 240 gbreve, 253 dotlessi and 254 scedilla. The gaps 129, 141 to 144,
// 157 and 158 are in the width rule; of these, 142 and 158 would otherwise show the base glyphs
// Zcaron and zcaron.
inline constexpr char kDifferences1254[] =
  "128 /Euro 130 /quotesinglbase /florin /quotedblbase /ellipsis /dagger /daggerdbl /circumflex\n"
  "/perthousand /Scaron /guilsinglleft /OE 145 /quoteleft /quoteright /quotedblleft /quotedblright\n"
  "/bullet /endash /emdash /tilde /trademark /scaron /guilsinglright /oe 159 /Ydieresis /space /exclamdown\n"
  "/cent /sterling /currency /yen /brokenbar /section /dieresis /copyright /ordfeminine /guillemotleft\n"
  "/logicalnot /hyphen /registered /macron /degree /plusminus /twosuperior /threesuperior /acute /mu\n"
  "/paragraph /periodcentered /cedilla /onesuperior /ordmasculine /guillemotright /onequarter /onehalf\n"
  "/threequarters /questiondown /Agrave /Aacute /Acircumflex /Atilde /Adieresis /Aring /AE /Ccedilla\n"
  "/Egrave /Eacute /Ecircumflex /Edieresis /Igrave /Iacute /Icircumflex /Idieresis /Gbreve /Ntilde /Ograve\n"
  "/Oacute /Ocircumflex /Otilde /Odieresis /multiply /Oslash /Ugrave /Uacute /Ucircumflex /Udieresis\n"
  "/Idotaccent /Scedilla /germandbls /agrave /aacute /acircumflex /atilde /adieresis /aring /ae /ccedilla\n"
  "/egrave /eacute /ecircumflex /edieresis /igrave /iacute /icircumflex /idieresis /gbreve /ntilde /ograve\n"
  "/oacute /ocircumflex /otilde /odieresis /divide /oslash /ugrave /uacute /ucircumflex /udieresis\n"
  "/dotlessi /scedilla /ydieresis";

// Codes whose width is not a glyph's: code 127, the euro code and the codes the code page leaves
// undefined. They hold `value` in every width list of that code page.
struct CodePageWidthRule {
  // Windows code page number, the key that tells the entries apart, since kWidthRules is not in
  // numeric order.
  int code_page;
  // Points at the constant text of the same page. The codes below must be kept in step with its
  // gaps: a code newly named there normally has to leave the list.
  const char *differences;
  // Written in place of a glyph width, in the same unit as the other widths, thousandths of the
  // font size. It is 0 for 1251 and 1000 for the other three pages.
  int value;
  // Ascending codes, with room for 16. Unused places are zero-filled, so a reader that ignores
  // code_count would take code 0 as listed.
  uint8_t codes[16];
  // Number of leading entries of codes in use. It is typed by hand and the compiler does not check
  // it against the list, so both have to change together.
  int code_count;
};

// Each list is code 127, the euro code and the gaps of the page's text. For 1251 the euro code is
// 136, itself a gap, and 128 is a real letter, which leaves three entries. The other pages have
// the euro at 128, and it is listed even where the text names it: 1254 has /Euro at 128 plus seven
// gaps and 127, giving 9. Code 172 of 1250 is a gap too but stays out, because logicalnot is its
// proper glyph.
inline constexpr CodePageWidthRule kWidthRules[4] = {
  {1251, kDifferences1251, 0, {127, 136, 152}, 3},
  {1250, kDifferences1250, 1000, {127, 128, 129, 131, 136, 144, 152}, 7},
  {1257, kDifferences1257, 1000,
   {127, 128, 129, 131, 136, 138, 140, 144, 152, 154, 156, 159, 161, 165}, 14},
  {1254, kDifferences1254, 1000, {127, 128, 129, 141, 142, 143, 144, 157, 158}, 9},
};

// The first twenty widths (codes 32 to 51) of each list.
inline constexpr int kWidthPrefixCount = 20;
// Entry i is the width of code 32 + i: entry 0 is space and entries 16 to 19 are the digits zero
// to three, all 480 here. One prefix per face is enough for any of the four pages, because their
// texts name no code below 128.
inline constexpr int kWidthPrefixMinionCyr[20] = {
  230, 269, 350, 480, 480, 844, 702, 214, 370, 370, 432, 617, 240, 365, 240, 320, 480, 480, 480, 480};
// Bold is not a scaled regular: space shrinks from 230 to 200 while the digits grow from 480 to
// 490.
inline constexpr int kWidthPrefixMinionCyrBold[20] = {
  200, 276, 400, 490, 490, 854, 704, 208, 350, 350, 443, 617, 245, 345, 245, 320, 490, 490, 490, 490};
// The length 20 is written out in each array and has to match kWidthPrefixCount; a list with too
// few numbers would still compile and end in zeros.
inline constexpr int kWidthPrefixMyriad[20] = {
  218, 236, 345, 514, 531, 815, 623, 191, 290, 290, 423, 596, 212, 311, 212, 350, 531, 531, 531, 531};
// Space (207) and slash (337) are narrower than in the regular face, though the digits widen from
// 531 to 570.
inline constexpr int kWidthPrefixMyriadBold[20] = {
  207, 271, 405, 565, 570, 906, 695, 209, 321, 321, 462, 596, 263, 329, 263, 337, 570, 570, 570, 570};
// Not interchangeable with kWidthPrefixMinionCyr: space is 240 against 230 and the digits 472
// against 480.
inline constexpr int kWidthPrefixMinion[20] = {
  240, 258, 359, 474, 472, 816, 667, 186, 357, 357, 458, 636, 235, 346, 235, 318, 472, 472, 472, 472};
// Dollar and the digits share one width, 489, as they do in the regular list with 472; numbersign
// differs slightly, at 486.
inline constexpr int kWidthPrefixMinionBold[20] = {
  233, 262, 400, 486, 489, 876, 706, 204, 346, 346, 466, 648, 239, 329, 239, 327, 489, 489, 489, 489};
// clang-format on

#endif
