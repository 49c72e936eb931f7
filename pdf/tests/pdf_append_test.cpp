// Appending pages by incremental update: to our own files, to files written by qpdf and to a
// classic PDF 1.3 written here by hand (19-byte entries, nested dictionaries, outlines with an
// action); damaged or unsupported old files are refused before a byte is written; failed updates
// are cut back; fonts and pending outlines never cross from one file to another.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "pdf/format_pdf.h"
#include "pdf/pdf_services.h"
#include "pdf/pdf_state.h"
#include "pdf/pdf_writer.h"
#include "pdf/tests/pdf_test_support.h"

namespace {

// Any non-zero status fails, and qpdf also ends with one when it only has warnings, so a file it
// can read but has to repair counts as broken too. The check is an EXPECT, so the calling test
// goes on. The path stands in single quotes and must not contain one.
void expect_valid(const std::string &path) {
  int status = 0;
  std::string out = run_command("qpdf --check '" + path + "'", &status);
  EXPECT_EQ(status, 0) << out;
}

// When qpdf prints no number, atoi gives 0, so a failed run shows up as a wrong count in the
// caller.
int page_count(const std::string &path) {
  return std::atoi(run_command("qpdf --show-npages '" + path + "'").c_str());
}

// Each search starts behind the end of the previous match, so a part listed twice needs two
// separate places in the text. Other text may lie between the parts, and an empty list is true.
bool in_order(const std::string &text, const std::vector<std::string> &parts) {
  size_t pos = 0;
  for (const std::string &p : parts) {
    pos = text.find(p, pos);
    if (pos == std::string::npos) return false;
    pos += p.size();
  }
  return true;
}

// The search moves on by one character after a hit, so overlapping hits count: "aa" is found twice
// in "aaa".
size_t occurrences(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// The outline tree as poppler reads it: items in order, "<outline>" opening each level.
std::string outline_xml(const std::string &path) {
  // The cut at the first "<outline>" keeps the page text out of the result, so a title is not
  // matched by the same word on a page. A file without an outline gives an empty string.
  std::string xml = run_command("pdftohtml -xml -i -q -stdout '" + path + "'");
  size_t start = xml.find("<outline>");
  return start == std::string::npos ? "" : xml.substr(start);
}

// With append 0 the file is made anew, with 1 a page is added to it. The result of the write is
// passed on: the tests expect 1 for success and an error code for a refusal.
int write_words(const std::string &path, const std::string &text, int32_t append,
                uint32_t flags = 0, int32_t mode = PDF_MODE_TEXT, ImageSource *source = nullptr) {
  TestPage page;
  page.line(text, 500);
  if (source != nullptr) {
    page.params.image_callback = image_callback;
    // The pointer travels as an integer that owns nothing, so the source must live until the write
    // has returned.
    page.params.user_data = reinterpret_cast<intptr_t>(source);
  }
  return page.write(path, mode, flags, append);
}

// A classic PDF 1.3 of one page showing "Hello", written by hand.
struct ClassicOptions {
  // Drops only the catalog's /Outlines entry. Objects 6 to 8 are written either way and are then
  // simply not reachable from the catalog.
  bool outlines = true;
  // The whole entry, key included, so that a case can misspell the key as well as name another
  // object.
  std::string catalog_pages = "/Pages 2 0 R";
  // 19 ends each entry with a bare line feed; any other value gives a blank and a line feed, which
  // makes 20 bytes.
  int entry_width = 19;
  std::string catalog_extra = "/ViewerPreferences << /FitWindow true >> /PageMode /UseNone";
  // Follows "/Root 1 0 R" directly, so the text must bring its own leading blank.
  std::string trailer_extra;
  std::string pages_override;    // the page tree's dictionary, when given
  std::string outlines_override; // the outline root's dictionary, when given
  bool catalog_free = false;     // the catalog's entry marked "f"
  // Changes only what the table says about object 1; the object itself stays where it is. A shift
  // of 3 lands inside "1 0 obj".
  int64_t catalog_offset_shift = 0;
  // Added to the number after "startxref" only. A shift of 3 points at the "f" of "xref".
  int64_t startxref_shift = 0;
  bool no_trailer = false;
};

// An object's number is its place in the list plus one, and the references inside the texts are
// typed by hand to match: 2 is the page tree, 3 the page, 4 its content, 5 the font, 6 the outline
// root, 7 and 8 its items. A new object therefore goes at the end, or the references must be
// renumbered.
std::string classic_pdf(const ClassicOptions &o) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog " + o.catalog_pages + " " + o.catalog_extra +
          (o.outlines ? " /Outlines 6 0 R" : "") + " >>",
      o.pages_override.empty() ? "<< /Type /Pages /Kids [3 0 R] /Count 1 >>" : o.pages_override,
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R >>",
      "",  // content stream, below
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      o.outlines_override.empty() ? "<< /Type /Outlines /First 7 0 R /Last 8 0 R /Count 2 >>"
                                  : o.outlines_override,
      "<< /Title (First \\(one\\)) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] >>",
      "<< /Title (Second) /Parent 6 0 R /Prev 7 0 R /A << /S /GoTo /D [3 0 R /XYZ 0 792 0] >> "
      ">>",
  };
  const std::string stream = "BT /F1 24 Tf 72 700 Td (Hello) Tj ET";
  std::string out = "%PDF-1.3\n%\xe2\xe3\xcf\xd3\n";
  std::vector<int64_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object's head is written, because a cross-reference entry has to point at
    // the object's number.
    offsets.push_back(static_cast<int64_t>(out.size()));
    out += std::to_string(i + 1) + " 0 obj\n";
    // Index 3 is object 4, the content stream. /Length comes from the string itself, and the line
    // feed before "endstream" is not part of it.
    if (i == 3)
      out += "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
             "\nendstream";
    else
      out += objects[i];
    out += "\nendobj\n";
  }
  // Taken before the table is added, so it is the offset of the "x" in "xref".
  int64_t xref = static_cast<int64_t>(out.size());
  // One more than the objects, since entry 0 heads the free list: eight objects give "0 9", and
  // the trailer's /Size is 9 as well.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n";
  const char *eol = o.entry_width == 19 ? "\n" : " \n";
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010d %05d f%s", 0, 65535, eol);
  out += entry;
  for (size_t i = 0; i < offsets.size(); ++i) {
    bool free_entry = i == 0 && o.catalog_free;
    int64_t off = offsets[i] + (i == 0 ? o.catalog_offset_shift : 0);
    std::snprintf(entry, sizeof entry, "%010lld %05d %c%s", static_cast<long long>(off), 0,
                  free_entry ? 'f' : 'n', eol);
    out += entry;
  }
  // Without the trailer, "startxref" and "%%EOF" are still written, so the table can be found but
  // nothing names the catalog.
  if (!o.no_trailer)
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" +
           o.trailer_extra + " >>\n";
  out += "startxref\n" + std::to_string(xref + o.startxref_shift) + "\n%%EOF\n";
  return out;
}

TEST(PdfAppend, PagesAppendedToOurOwnFile) {
  std::string dir = test_folder("append-own");
  std::string path = dir + "/doc.pdf";
  ImageSource source = g4_source(2480, 3508);
  ASSERT_EQ(write_words(path, "first page words", 0, PDF_FLAG_BOOKMARKS), 1);
  const std::string first = read_file(path);
  PdfStructure st1 = check_structure(first);
  ASSERT_TRUE(st1.ok);
  // /Size is one above the highest number in use, so it is also the number that the first new
  // object of the update must get.
  const int32_t old_size = st1.sections[0].size;

  ASSERT_EQ(write_words(path, "second scanned page", 1, PDF_FLAG_BOOKMARKS, PDF_MODE_IMAGE_TEXT,
                        &source),
            1);
  ASSERT_EQ(write_words(path, "third page words", 1, PDF_FLAG_BOOKMARKS), 1);

  std::string bytes = read_file(path);
  EXPECT_EQ(bytes.compare(0, first.size(), first), 0);  // the old bytes stay as they were
  // The update opens with a line feed, so whatever follows it starts on a line of its own,
  // whatever the old file ended with.
  EXPECT_EQ(bytes.compare(first.size(), 1, "\n"), 0);
  expect_valid(path);
  EXPECT_EQ(page_count(path), 3);
  std::string info = run_command("pdfinfo '" + path + "'");
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       595 x 841 pts"), std::string::npos) << info;
  // The order of the words shows that new pages go to the end, and that the text of the scanned
  // page can be extracted like that of the others.
  EXPECT_EQ(words(pdftotext(path)),
            (std::vector<std::string>{"first", "page", "words", "second", "scanned", "page",
                                      "third", "page", "words"}));
  std::string images = run_command("pdfimages -list '" + path + "'");
  // Page 2 holds one image with one component of one bit, still stored as CCITT fax data at its
  // full pixel size.
  EXPECT_NE(images.find("   2     0 image    2480  3508  gray    1   1  ccitt"), std::string::npos)
      << images;

  PdfStructure st = check_structure(bytes);
  ASSERT_TRUE(st.ok) << st.error;
  ASSERT_EQ(st.sections.size(), 3u);
  const PdfSection &second = st.sections[1];
  // Each update names the section before it; this link is how a reader finds the objects that the
  // update did not write again.
  EXPECT_EQ(second.prev, st1.sections[0].offset);
  // The catalog keeps its number, which was the highest in the first file: with a /Size of 10 it
  // is object 9.
  EXPECT_NE(second.trailer.find("/Root " + std::to_string(old_size - 1) + " 0 R\n"),
            std::string::npos);
  EXPECT_NE(second.trailer.find("/Info 1 0 R\n/Prev"), std::string::npos);
  // The update's section: free head, the page tree, the outline root and the old last item,
  // then the new objects from the old /Size on, the page first.
  size_t xref = static_cast<size_t>(second.offset);
  // The 25 characters are "xref\n", "0 1\n" and the first 16 of the entry. "0 1" is a subsection
  // that holds the free head alone, since the numbers after it are not touched up to the page
  // tree.
  EXPECT_EQ(bytes.compare(xref, 25, "xref\n0 1\n0000000000 65535"), 0);
  EXPECT_NE(bytes.find("\n" + std::to_string(old_size) + " ", xref), std::string::npos);
  EXPECT_NE(object_text(bytes, old_size).find("/Type /Page\n"), std::string::npos);
  // Object 3 is the page tree under its old number. The text looked for leaves the array open,
  // because the third page follows in it.
  EXPECT_NE(object_text(bytes, 3).find("/Kids [4 0 R " + std::to_string(old_size) + " 0 R"),
            std::string::npos);
  // The third page uses the first page's font object: one Times-Roman object in the file.
  EXPECT_EQ(occurrences(bytes, "/BaseFont /Times-Roman"), 1u);
  EXPECT_TRUE(in_order(outline_xml(path), {">doc</item>", ">doc</item>",
                                            ">doc</item>"}));
  // The check above would also pass with extra items; this one fixes the number at one per page.
  EXPECT_EQ(occurrences(outline_xml(path), ">doc</item>"), 3u);
}

TEST(PdfAppend, AppendingToAFileThatDoesNotExistCreatesNothing) {
  std::string dir = test_folder("append-missing");
  EXPECT_EQ(write_words(dir + "/none.pdf", "a", 1), PDF_ERR_OPEN);
  // Appending must not leave an empty file behind when there is no old one. The default iterator
  // is the end, so the distance is the number of entries in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);
}

TEST(PdfAppend, FilesOfOtherWriters) {
  std::string dir = test_folder("append-others");
  // Our file rewritten by qpdf as a classic PDF 1.3, with and without outlines.
  for (uint32_t flags : {0u, static_cast<uint32_t>(PDF_FLAG_BOOKMARKS)}) {
    SCOPED_TRACE(flags);
    std::string ours = dir + "/ours.pdf", theirs = dir + "/qpdf.pdf";
    ASSERT_EQ(write_words(ours, "made by us", 0, flags), 1);
    int status = 0;
    // Without object streams and at version 1.3, qpdf writes a plain cross-reference table and
    // numbers the objects its own way, so nothing known about our layout helps here.
    run_command("qpdf --object-streams=disable --force-version=1.3 '" + ours + "' '" + theirs + "'",
                &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(write_words(theirs, "appended here", 1, PDF_FLAG_BOOKMARKS), 1);
    expect_valid(theirs);
    EXPECT_EQ(page_count(theirs), 2);
    EXPECT_EQ(words(pdftotext(theirs)),
              (std::vector<std::string>{"made", "by", "us", "appended", "here"}));
    // The append itself asks for a bookmark in both rounds. With flags 0 the old file has no
    // outline and the update starts one with a single item; otherwise the new item joins the old
    // one.
    EXPECT_EQ(occurrences(outline_xml(theirs), "</item>"), flags ? 2u : 1u);
  }

  // A hand-written classic file: 19-byte entries, a nested dictionary in the catalog, an
  // outline whose last item carries an action dictionary.
  for (bool outlines : {true, false}) {
    SCOPED_TRACE(outlines);
    ClassicOptions o;
    o.outlines = outlines;
    std::string path = dir + "/classic.pdf";
    write_file(path, classic_pdf(o));
    expect_valid(path);
    ASSERT_EQ(write_words(path, "added words", 1, PDF_FLAG_BOOKMARKS), 1);
    // The second append meets a file whose newest section has our form while the older one was
    // written by hand, so both forms have to be read along the /Prev chain.
    ASSERT_EQ(write_words(path, "more words", 1, PDF_FLAG_BOOKMARKS), 1);
    expect_valid(path);
    EXPECT_EQ(page_count(path), 3);
    EXPECT_EQ(words(pdftotext(path)),
              (std::vector<std::string>{"Hello", "added", "words", "more", "words"}));
    std::string bytes = read_file(path);
    std::string json = outline_xml(path);
    if (outlines) {
      EXPECT_TRUE(in_order(json, {"First (one)", "Second", ">classic</item>",
                                  ">classic</item>"}))
          << json;
      // Object 8 was the last item and gains a /Next. It has to go behind the nested action
      // dictionary, at the outer level, or the item would lose its link and the action would be
      // damaged.
      std::string last = object_text(bytes, 8);
      EXPECT_NE(last.find("/A << /S /GoTo /D [3 0 R /XYZ 0 792 0] >> /Next "), std::string::npos)
          << last;
    } else {
      EXPECT_TRUE(in_order(json, {">classic</item>", ">classic</item>"})) << json;
      std::string catalog = object_text(bytes, 1);
      // The catalog already has a /PageMode, so its value is replaced; a second key of that name
      // would make the dictionary ambiguous.
      EXPECT_EQ(occurrences(catalog, "/PageMode"), 1u) << catalog;
      EXPECT_NE(catalog.find("/ViewerPreferences << /FitWindow true >> /PageMode /UseOutlines"),
                std::string::npos)
          << catalog;
      EXPECT_NE(catalog.find("/PageMode /UseOutlines /Outlines "), std::string::npos) << catalog;
    }
  }

  // Twenty-byte entries from the same writer.
  ClassicOptions wide;
  wide.entry_width = 20;
  std::string path = dir + "/wide.pdf";
  write_file(path, classic_pdf(wide));
  ASSERT_EQ(write_words(path, "wide entries", 1), 1);
  expect_valid(path);
}

TEST(PdfAppend, UnreadableOldFilesAreRefusedUntouched) {
  std::string dir = test_folder("append-refused");
  std::string ours = dir + "/ours.pdf";
  ASSERT_EQ(write_words(ours, "made by us", 0), 1);
  std::string stream_file = dir + "/streams.pdf";
  int status = 0;
  // Object streams bring a cross-reference stream in place of the "xref" table, which makes this a
  // valid PDF of a kind the append refuses.
  run_command("qpdf --object-streams=generate '" + ours + "' '" + stream_file + "'", &status);
  ASSERT_EQ(status, 0);

  struct Case {
    const char *name;
    std::string bytes;
    int expected;
    // The outline cases ask for a bookmark, since that is what has to be linked into the old tree;
    // the others leave this at 0.
    uint32_t flags;
  };
  // Builds the classic file with one thing changed, so a refusal can only come from that change.
  auto with = [](auto change) {
    ClassicOptions o;
    change(o);
    return classic_pdf(o);
  };
  std::string good = classic_pdf(ClassicOptions());
  // The expected code tells how far reading got. With startxref off by 3 no table is found, so the
  // catalog is the error; with the catalog's offset off by 3 the entry is found but the text there
  // is not the object, so the error is about its pages.
  std::vector<Case> cases = {
      {"empty", "", PDF_ERR_OLD_CATALOG, 0},
      {"no trailer", with([](ClassicOptions &o) { o.no_trailer = true; }), PDF_ERR_OLD_CATALOG, 0},
      {"cut before the trailer", good.substr(0, good.find("trailer")), PDF_ERR_OLD_CATALOG, 0},
      {"cross-reference stream", read_file(stream_file), PDF_ERR_OLD_CATALOG, 0},
      {"encrypted", with([](ClassicOptions &o) { o.trailer_extra = " /Encrypt 9 0 R"; }),
       PDF_ERR_OLD_CATALOG, 0},
      {"startxref off the table", with([](ClassicOptions &o) { o.startxref_shift = 3; }),
       PDF_ERR_OLD_CATALOG, 0},
      {"startxref past the end", with([](ClassicOptions &o) { o.startxref_shift = 100000; }),
       PDF_ERR_OLD_CATALOG, 0},
      {"catalog entry free", with([](ClassicOptions &o) { o.catalog_free = true; }),
       PDF_ERR_OLD_CATALOG, 0},
      {"catalog offset wrong", with([](ClassicOptions &o) { o.catalog_offset_shift = 3; }),
       PDF_ERR_OLD_CATALOG_PAGES, 0},
      {"catalog without pages", with([](ClassicOptions &o) { o.catalog_pages = "/Pagez 2 0 R"; }),
       PDF_ERR_OLD_CATALOG_PAGES, 0},
      {"page tree missing", with([](ClassicOptions &o) { o.catalog_pages = "/Pages 9 0 R"; }),
       PDF_ERR_OLD_PAGES, 0},
      {"page tree without kids",
       with([](ClassicOptions &o) { o.pages_override = "<< /Type /Pages /Count 1 >>"; }),
       PDF_ERR_OLD_PAGES_READ, 0},
      {"outline root without last",
       with([](ClassicOptions &o) {
         // Without /Last there is no old item that the new bookmark could be linked behind.
         o.outlines_override = "<< /Type /Outlines /First 7 0 R /Count 2 >>";
       }),
       PDF_ERR_OLD_OUTLINES_KEYS, PDF_FLAG_BOOKMARKS},
      {"outline last item missing",
       with([](ClassicOptions &o) {
         // The file ends at object 8, so number 30 has no entry in the table. The code is the same
         // as for a missing key.
         o.outlines_override = "<< /Type /Outlines /First 7 0 R /Last 30 0 R /Count 2 >>";
       }),
       PDF_ERR_OLD_OUTLINES_KEYS, PDF_FLAG_BOOKMARKS},
      {"outline root missing",
       with([](ClassicOptions &o) { o.catalog_extra = "/Outlines 40 0 R"; o.outlines = false; }),
       PDF_ERR_OLD_OUTLINES, PDF_FLAG_BOOKMARKS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/old.pdf";
    write_file(path, c.bytes);
    EXPECT_EQ(write_words(path, "never written", 1, c.flags), c.expected);
    // Compares every byte, so a write that was later undone incompletely would be seen as well.
    EXPECT_EQ(read_file(path), c.bytes);
  }
  // Nothing but the files the test made is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
}

TEST(PdfAppend, APrevLoopEndsTheSearch) {
  std::string dir = test_folder("append-loop");
  std::string good = classic_pdf(ClassicOptions());
  // An update section whose /Prev names itself and which does not hold the catalog.
  int64_t at = static_cast<int64_t>(good.size());
  // The section starts right where the old file ends, so that file's size is the section's own
  // offset, and both /Prev and startxref name it. Only entry 0 is listed, so the search for object
  // 1 must follow /Prev and would go round for ever without a stop.
  std::string update = "xref\n0 1\n0000000000 65535 f\ntrailer\n<< /Size 9 /Root 1 0 R /Prev " +
                       std::to_string(at) + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF";
  std::string path = dir + "/loop.pdf";
  write_file(path, good + update);
  EXPECT_EQ(write_words(path, "x", 1), PDF_ERR_OLD_CATALOG);
  EXPECT_EQ(read_file(path), good + update);
}

// Stands in for two of the file services. The state is static because plain functions serve as the
// callbacks and have no object to keep it in; each test has to set it and put it back.
struct FailingWrites {
  static inline int64_t budget = 0;
  static inline bool fail_close = false;
  // Lets through what the budget still allows and returns that smaller number, as a full disk
  // would. With 200 left, a write of 150 passes whole and a following one of 100 passes 50; after
  // that each write passes 0 bytes.
  static size_t write(void *file, const void *data, size_t size) {
    size_t part = static_cast<int64_t>(size) > budget ? static_cast<size_t>(budget) : size;
    budget -= static_cast<int64_t>(part);
    return pdf_posix_services()->write(file, data, part);
  }
  // The real close runs first in every case, so no handle stays open. Only a close that commits is
  // then reported as failed; one without commit keeps its true result.
  static int close(void *file, int commit) {
    int r = pdf_posix_services()->close(file, commit);
    return fail_close && commit ? -1 : r;
  }
};

TEST(PdfAppend, FailedUpdatesAreCutBackAndForgotten) {
  std::string dir = test_folder("append-failures");
  std::string path = dir + "/doc.pdf";
  ASSERT_EQ(write_words(path, "first page", 0, PDF_FLAG_BOOKMARKS), 1);
  const std::string before = read_file(path);

  // A copy of the real table, so that everything except writing and closing still works on the
  // disk, including what is needed to cut the file back.
  PDFServices failing = *pdf_posix_services();
  failing.write = FailingWrites::write;
  failing.close = FailingWrites::close;
  pdf_set_services(&failing);
  // The update is about a thousand bytes: fail it at its start, inside the page, near its end,
  // and once fully written but not committed.
  for (int64_t budget : {0, 200, 600, 900, 100000}) {
    FailingWrites::budget = budget;
    // The largest budget is never used up, so in that round the writes succeed and the error comes
    // from the close alone.
    FailingWrites::fail_close = budget == 100000;
    TestPage page;
    page.line("bold words", 500, 300, 0, 14, PDF_STYLE_BOLD);  // a font new to the file
    EXPECT_LT(page.write(path, PDF_MODE_TEXT, PDF_FLAG_BOOKMARKS, 1), 0) << budget;
    EXPECT_EQ(read_file(path), before) << budget;
  }
  // Back to the default services before the run below, which has to succeed, and before the local
  // table goes out of scope.
  pdf_set_services(nullptr);
  FailingWrites::fail_close = false;

  // The fonts the failed runs numbered are not taken as written.
  TestPage page;
  page.line("bold words", 500, 300, 0, 14, PDF_STYLE_BOLD);
  ASSERT_EQ(page.write(path, PDF_MODE_TEXT, PDF_FLAG_BOOKMARKS, 1), 1);
  expect_valid(path);
  // Had a failed run left its font number behind, the page would name an object that is not in the
  // file, and this count would be 0.
  EXPECT_EQ(occurrences(read_file(path), "/BaseFont /Helvetica-Bold"), 1u);
  EXPECT_EQ(words(pdftotext(path)),
            (std::vector<std::string>{"first", "page", "bold", "words"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST(PdfAppend, FontsOfAnotherFileAreNotReused) {
  std::string dir = test_folder("append-other-file");
  std::string a = dir + "/a.pdf", b = dir + "/b.pdf";
  ASSERT_EQ(write_words(a, "alpha", 0), 1);
  ASSERT_EQ(write_words(b, "beta", 0), 1);
  ASSERT_EQ(write_words(b, "beta two", 1), 1);  // same file: the font is reused
  EXPECT_EQ(occurrences(read_file(b), "/BaseFont /Times-Roman"), 1u);
  ASSERT_EQ(write_words(a, "alpha two", 1), 1);  // another file: its own font object
  std::string bytes = read_file(a);
  // The fonts remembered last were those of b, and their numbers mean nothing in a. So the page
  // brings its own font object, which makes two with the one from the first write.
  EXPECT_EQ(occurrences(bytes, "/BaseFont /Times-Roman"), 2u);
  expect_valid(a);
  EXPECT_EQ(words(pdftotext(a)), (std::vector<std::string>{"alpha", "alpha", "two"}));
  // A file changed behind our back is not trusted either.
  run_command("qpdf --object-streams=disable '" + b + "' '" + b + ".tmp' && mv '" + b + ".tmp' '" +
              b + "'");
  // qpdf has rewritten the file and may have renumbered its objects, so a font number remembered
  // from the last write could now name anything.
  ASSERT_EQ(write_words(b, "beta three", 1), 1);
  expect_valid(b);
  EXPECT_EQ(words(pdftotext(b)),
            (std::vector<std::string>{"beta", "beta", "two", "beta", "three"}));
}

// Bookmarks wait until enough top-level entries have gathered, then join the tree; the last page
// places all of them. Driven through the writer, as the image-to-PDF path does.
TEST(PdfAppend, PendingBookmarksJoinTheTreeAtTheThresholdAndOnTheLastPage) {
  std::string dir = test_folder("append-pending");
  std::string path = dir + "/doc.pdf";
  // The threshold is shared by the whole program, so the old value is kept and set again at the
  // end.
  int32_t old_threshold = pdf_set_pending_threshold(2);
  ImageSource source = jpeg_source(400, 300);
  // Writes one image page with a fresh writer. What lasts from call to call is the global state:
  // the bookmarks added before the call, and those still pending from earlier runs.
  auto run_page = [&](int32_t append, int32_t last) {
    PDFWriter w;
    w.output_path = path;
    w.append = append;
    w.mode = PDF_MODE_IMAGE;
    w.thumbnails = 0;
    w.bookmarks = 1;
    w.group_images = w.group_tables = w.group_titles = 0;
    w.page_width = 400;
    w.page_height = 300;
    w.image_count = 1;
    w.colour = 1;
    w.page_image = source.full.data();
    w.page_image_size = static_cast<int32_t>(source.full.size());
    w.page_image_width = 400;
    w.page_image_height = 300;
    // At 100 dots per inch, 400 x 300 pixels are 4 x 3 inches, or 288 x 216 points, the page size
    // checked below.
    w.resolution_without_document = 100;
    w.last_page = last;
    PDFBookmark end;
    // A default bookmark closes the list behind the ones the test has added.
    pdf_plugin_state().bookmarks.InsertItem(end);
    w.bookmark_list = &pdf_plugin_state().bookmarks;
    int r = w.pdf_writer_run();
    // Empties the list, end mark included, so that the next run sees only what is added after this
    // one.
    pdf_plugin_state().bookmarks.KillLastItems(pdf_plugin_state().bookmarks.count());
    return r;
  };
  char title[] = "A";
  pdf_bookmark_add(title, 0, 0);
  title[0] = 'Z';  // the list keeps its own copy
  pdf_bookmark_add("A1", 1, 2);
  pdf_bookmark_add("B", 0, 0);
  pdf_bookmark_add("C", 0, 0);  // the third top-level entry: A, A1 and B join the tree
  ASSERT_EQ(run_page(0, 0), 1);
  expect_valid(path);
  std::string json = outline_xml(path);
  EXPECT_TRUE(in_order(json, {">A</item>", ">A1</item>", ">B</item>"})) << json;
  // C is the newest top-level entry and stays pending, although A and B are already in the tree.
  EXPECT_EQ(json.find(">C</item>"), std::string::npos);
  EXPECT_NE(read_file(path).find("/Dest [4 0 R /FitH 900]"), std::string::npos);  // A1, kind 2

  pdf_bookmark_add("D", 0, 0);
  pdf_bookmark_add("D1", 2, 0);
  ASSERT_EQ(run_page(1, 1), 1);  // the last page places C, D and D1
  expect_valid(path);
  json = outline_xml(path);
  // D1 was given level 2 with nothing at level 1 under D, and it still lands directly below D.
  EXPECT_TRUE(in_order(json, {">A</item>", "<outline>", ">A1</item>", "</outline>", ">B</item>",
                              ">C</item>", ">D</item>", "<outline>", ">D1</item>"}))
      << json;
  EXPECT_EQ(pdf_plugin_state().pending.count(), 0u);
  EXPECT_EQ(page_count(path), 2);
  EXPECT_NE(run_command("pdfinfo '" + path + "'").find("288 x 216 pts"), std::string::npos);

  // Pending bookmarks belong to their file: a run on another file starts without them.
  pdf_bookmark_add("E", 0, 0);
  ASSERT_EQ(run_page(1, 0), 1);
  // One top-level entry does not reach the threshold of 2, and this was not the last page, so E
  // waits.
  EXPECT_EQ(pdf_plugin_state().pending.count(), 1u);
  ASSERT_EQ(write_words(dir + "/other.pdf", "other", 0), 1);
  EXPECT_EQ(pdf_plugin_state().pending.count(), 0u);
  pdf_set_pending_threshold(old_threshold);
}

}  // namespace
