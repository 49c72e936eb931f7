/*
 * make_code_page_widths.cpp: build-time program that writes the width lists of the code-page
 * fonts of the PDF plug-in.
 *
 *   make_code_page_widths <folder of the AFM files> <output .inc file>
 *
 * For each code page (1251, 1250, 1257, 1254) and each proportional face of its fonts, the list
 * holds the widths of the codes 32 to 255 in thousandths of the text size:
 *  1. codes 32 to 51 keep the fixed values of the plug-in's fonts (kWidthPrefix*);
 *  2. code 127, the euro code and the codes the code page leaves undefined hold the code page's
 *     fixed value (0 for 1251, 1000 for the others);
 *  3. every other code takes the advance width (WX) of the glyph that the code page puts there
 *     (its /Differences name, else its /WinAnsiEncoding name), read from the metric file of the
 *     matching URW family: Nimbus Sans for the sans serif faces, Nimbus Roman for the serif ones.
 * Numbers are separated by blanks, sixteen to a line, with no line feed after the last.
 * A glyph missing from a metric file, or an unreadable file, fails the build with a message.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/code_page_names.h"

namespace {

using Metrics = std::map<std::string, int>;

bool read_afm(const std::string &path, Metrics &out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // "C 32 ; WX 278 ; N space ; B ..."
    if (line.rfind("C ", 0) != 0) continue;
    size_t wx = line.find("; WX ");
    size_t n = line.find("; N ");
    if (wx == std::string::npos || n == std::string::npos) continue;
    int width = std::atoi(line.c_str() + wx + 5);
    size_t name_start = n + 4;
    size_t name_end = line.find_first_of(" ;", name_start);
    if (name_end == std::string::npos) continue;
    out[line.substr(name_start, name_end - name_start)] = width;
  }
  return !out.empty();
}

// Glyph names of the codes 0 to 255 of a code page: WinAnsi, overlaid by the /Differences text.
std::vector<std::string> glyphs_of(const char *differences) {
  std::vector<std::string> glyphs(256);
  for (int c = 0; c < 256; ++c)
    if (kWinAnsiGlyphs[c] != nullptr) glyphs[c] = kWinAnsiGlyphs[c];
  std::istringstream in(differences);
  std::string token;
  int code = -1;
  while (in >> token) {
    if (token[0] == '/') {
      if (code >= 0 && code < 256) glyphs[code] = token.substr(1);
      ++code;
    } else {
      code = std::atoi(token.c_str());
    }
  }
  return glyphs;
}

bool make_list(const CodePageWidthRule &rule, const int *prefix, const Metrics &metrics,
               const char *face, std::string &out) {
  std::vector<std::string> glyphs = glyphs_of(rule.differences);
  out.clear();
  for (int code = 32; code <= 255; ++code) {
    int width = 0;
    bool fixed = false;
    for (int i = 0; i < rule.code_count; ++i)
      if (rule.codes[i] == code) fixed = true;
    if (fixed) {
      width = rule.value;
    } else if (code - 32 < kWidthPrefixCount) {
      width = prefix[code - 32];
    } else {
      auto it = metrics.find(glyphs[code]);
      if (glyphs[code].empty() || it == metrics.end()) {
        std::fprintf(stderr, "make_code_page_widths: code page %d code %d: glyph \"%s\" not in %s\n",
                     rule.code_page, code, glyphs[code].c_str(), face);
        return false;
      }
      width = it->second;
    }
    if (code > 32) out += (code - 32) % 16 == 0 ? "\n" : " ";
    out += std::to_string(width);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_code_page_widths <afm folder> <output file>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const char *faces[4] = {"NimbusSans-Regular", "NimbusSans-Bold", "NimbusRoman-Regular",
                          "NimbusRoman-Bold"};
  Metrics metrics[4];
  for (int i = 0; i < 4; ++i) {
    if (!read_afm(folder + "/" + faces[i] + ".afm", metrics[i])) {
      std::fprintf(stderr, "make_code_page_widths: cannot read %s/%s.afm\n", folder.c_str(),
                   faces[i]);
      return 1;
    }
  }
  struct List {
    int rule;
    const char *name;
    const int *prefix;
    int face;
  };
  const List lists[] = {
      {0, "kWidths1251MinionCyr", kWidthPrefixMinionCyr, 2},
      {0, "kWidths1251MinionCyrBold", kWidthPrefixMinionCyrBold, 3},
      {1, "kWidths1250Myriad", kWidthPrefixMyriad, 0},
      {1, "kWidths1250MyriadBold", kWidthPrefixMyriadBold, 1},
      {1, "kWidths1250Minion", kWidthPrefixMinion, 2},
      {1, "kWidths1250MinionBold", kWidthPrefixMinionBold, 3},
      {2, "kWidths1257Myriad", kWidthPrefixMyriad, 0},
      {2, "kWidths1257MyriadBold", kWidthPrefixMyriadBold, 1},
      {2, "kWidths1257Minion", kWidthPrefixMinion, 2},
      {2, "kWidths1257MinionBold", kWidthPrefixMinionBold, 3},
      {3, "kWidths1254Myriad", kWidthPrefixMyriad, 0},
      {3, "kWidths1254MyriadBold", kWidthPrefixMyriadBold, 1},
      {3, "kWidths1254Minion", kWidthPrefixMinion, 2},
      {3, "kWidths1254MinionBold", kWidthPrefixMinionBold, 3},
  };
  std::string text =
      "// Width lists of the code-page fonts, made at build time by make_code_page_widths.\n";
  for (const List &list : lists) {
    std::string widths;
    if (!make_list(kWidthRules[list.rule], list.prefix, metrics[list.face], faces[list.face],
                   widths))
      return 1;
    text += "inline constexpr char ";
    text += list.name;
    text += "[] =\n    \"";
    for (char c : widths) text += c == '\n' ? std::string("\\n\"\n    \"") : std::string(1, c);
    text += "\";\n";
  }
  const std::string out_path = argv[2];
  const std::string temp_path = out_path + ".part";
  {
    std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "make_code_page_widths: cannot write %s\n", temp_path.c_str());
      return 1;
    }
  }
  if (std::rename(temp_path.c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "make_code_page_widths: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
