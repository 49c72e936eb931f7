// The code-page tables: /Differences texts, the width lists completed at build time, and the
// choice of encoding from language and character set.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/code_page_names.h"
#include "pdf/pdf_code_pages.h"

namespace {

// Reading stops at the first token that is not an integer, so a damaged list comes out short and
// the size check of its caller notices.
std::vector<int> numbers(const std::string &list) {
  std::istringstream in(list);
  std::vector<int> out;
  int v;
  while (in >> v) out.push_back(v);
  return out;
}

// Codes named by a /Differences text.
std::vector<int> named_codes(const std::string &differences) {
  std::istringstream in(differences);
  std::vector<int> out;
  std::string token;
  int code = 0;
  while (in >> token) {
    // A number moves the running code and a name takes it and steps on, so "128 /a /b 130 /c"
    // gives 128, 129 and 130. A token that is neither makes stoi throw, which fails the test.
    if (token[0] == '/')
      out.push_back(code++);
    else
      code = std::stoi(token);
  }
  return out;
}

TEST(CodePageTables, DifferencesTexts) {
  struct Case {
    int code_page;
    size_t named;
    std::vector<int> not_named;
  };
  // In each row the named codes and the gaps add up to 128, the upper half from 128 to 255: 126 +
  // 2 for 1251, 116 + 12 for 1257.
  for (const Case &c : {Case{1251, 126, {136, 152}}, Case{1250, 121, {128, 129, 131, 136, 144, 152, 172}},
                        Case{1257, 116, {129, 131, 136, 138, 140, 144, 152, 154, 156, 159, 161, 165}},
                        Case{1254, 121, {129, 141, 142, 143, 144, 157, 158}}}) {
    PDFCodePageTable table(c.code_page);
    std::vector<int> codes = named_codes(table.differences);
    EXPECT_EQ(codes.size(), c.named) << c.code_page;
    for (int code : c.not_named)
      EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 0) << c.code_page << " " << code;
    EXPECT_NE(table.differences.back(), '\n');
  }
  PDFCodePageTable cyr(1251);
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test. The next check compares the last ten characters, the length of "/afii10097".
  EXPECT_EQ(cyr.differences.rfind("128 /afii10051", 0), 0u);
  EXPECT_EQ(cyr.differences.substr(cyr.differences.size() - 10), "/afii10097");
  // The two spaces are part of the expected text. named_codes skips white space and so could not
  // tell them from one.
  EXPECT_NE(PDFCodePageTable(1257).differences.find("/guillemotright  /onequarter"),
            std::string::npos);
}

TEST(CodePageTables, WidthListsFollowTheirRules) {
  struct List {
    int code_page;
    // A pointer to member lets one loop check a different list of the table in each row.
    const std::string PDFCodePageTable::*member;
    const int *prefix;
  };
  const List lists[] = {
      {1251, &PDFCodePageTable::minion_cyr_widths, kWidthPrefixMinionCyr},
      {1251, &PDFCodePageTable::minion_cyr_bold_widths, kWidthPrefixMinionCyrBold},
      {1250, &PDFCodePageTable::myriad_widths, kWidthPrefixMyriad},
      {1250, &PDFCodePageTable::myriad_bold_widths, kWidthPrefixMyriadBold},
      {1257, &PDFCodePageTable::minion_widths, kWidthPrefixMinion},
      {1254, &PDFCodePageTable::minion_bold_widths, kWidthPrefixMinionBold},
  };
  for (const List &l : lists) {
    PDFCodePageTable table(l.code_page);
    const std::string &text = table.*l.member;
    std::vector<int> widths = numbers(text);
    // One width for each code from 32 to 255, which makes 224. It is an ASSERT because the loops
    // below index up to 223.
    ASSERT_EQ(widths.size(), 224u) << l.code_page;
    EXPECT_NE(text.back(), '\n');
    // The prefix covers the first 20 entries, codes 32 to 51; the loop over the remaining codes
    // therefore starts at 52.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(widths[i], l.prefix[i]) << l.code_page << " code " << 32 + i;
    // Marks the codes whose exact width a rule gives. The others have no expected value here and
    // need only be positive.
    std::vector<bool> fixed(256, false);
    for (const CodePageWidthRule &rule : kWidthRules)
      if (rule.code_page == l.code_page)
        for (int k = 0; k < rule.code_count; ++k) {
          fixed[rule.codes[k]] = true;
          EXPECT_EQ(widths[rule.codes[k] - 32], rule.value) << l.code_page << " " << int(rule.codes[k]);
        }
    for (int code = 52; code < 256; ++code)
      if (!fixed[code]) {
        EXPECT_GT(widths[code - 32], 0) << l.code_page << " code " << code;
      }
  }
  PDFCodePageTable central(1250);
  // The Courier lists hold a single number instead of 224, so they are compared as text.
  EXPECT_EQ(central.courier_widths, "600");
  EXPECT_EQ(central.courier_bold_widths, "600");
  EXPECT_EQ(numbers(central.myriad_widths)[128 - 32], 1000);  // the euro keeps 1000
}

TEST(CodePageTables, LatinTablesShareTheirLowerHalf) {
  PDFCodePageTable t1250(1250), t1257(1257), t1254(1254);
  std::vector<int> a = numbers(t1250.minion_bold_widths), b = numbers(t1257.minion_bold_widths),
                   c = numbers(t1254.minion_bold_widths);
  // Entries 0 to 95 are the codes 32 to 127, where the three tables must agree.
  for (int i = 0; i < 96; ++i) {
    EXPECT_EQ(a[i], b[i]);
    EXPECT_EQ(a[i], c[i]);
  }
  int differing = 0;
  // The upper half, codes 128 to 255, must differ in more than 20 places; otherwise two code pages
  // holding the same list would pass.
  for (int i = 96; i < 224; ++i) differing += b[i] != c[i];
  EXPECT_GT(differing, 20);
}

TEST(CodePageTables, SlotsTakeTheirOwnLists) {
  PDFCodePageTable t1254(1254);
  // Addresses are compared, not texts, so another list with equal contents cannot pass for the
  // right one.
  EXPECT_EQ(&t1254.widths_for_slot(38 + 5), &t1254.minion_bold_widths);  // MinionWeb,Bold
  EXPECT_EQ(&t1254.widths_for_slot(38 + 2), &t1254.myriad_widths);       // MyriadWeb,Italic
  EXPECT_EQ(&t1254.widths_for_slot(38 + 11), &t1254.courier_bold_widths);
  PDFCodePageTable cyr(1251);
  EXPECT_EQ(&cyr.widths_for_slot(13), &cyr.minion_cyr_bold_widths);
  EXPECT_TRUE(cyr.widths_for_slot(14).empty());
}

TEST(CodePageTables, EncodingChoice) {
  struct Case {
    int language, charset;
    PDF_CODE_PAGE expected;
    bool writable;
  };
  // Language 0 leaves the choice to the character set: 238 alone gives 1250, but with language 9
  // it gives WinAnsi. In the last row the call must answer false, and its expected encoding is not
  // looked at.
  for (Case c : {Case{0, 204, PDF_CODE_PAGE_1251, true}, Case{26, 0, PDF_CODE_PAGE_1250, true},
                 Case{9, 238, PDF_CODE_PAGE_WIN_ANSI, true}, Case{25, 0, PDF_CODE_PAGE_1251, true},
                 Case{31, 0, PDF_CODE_PAGE_1254, true}, Case{38, 0, PDF_CODE_PAGE_1257, true},
                 Case{0, 162, PDF_CODE_PAGE_1254, true}, Case{0, 186, PDF_CODE_PAGE_1257, true},
                 Case{0, 238, PDF_CODE_PAGE_1250, true}, Case{0, 0, PDF_CODE_PAGE_WIN_ANSI, true},
                 Case{8, 0, PDF_CODE_PAGE_WIN_ANSI, false}}) {
    // Starts without a value and is read only when the call is expected to answer true.
    PDF_CODE_PAGE encoding;
    EXPECT_EQ(pdf_choose_encoding(static_cast<uint8_t>(c.language), static_cast<uint16_t>(c.charset),
                                  &encoding),
              c.writable)
        << c.language << "/" << c.charset;
    if (c.writable) {
      EXPECT_EQ(encoding, c.expected) << c.language << "/" << c.charset;
    }
  }
}

}  // namespace
