/*
 * arabic_kind.cpp: the Arabic path (parameter 100 = 1): the Arabic add-on's windows as plain
 * text, RTF or HTML, each window's text through the add-on's own gate.
 *
 *   gated                  an entry's text through a gate (asked for its size first)
 *   slurp, foreign         an existing output file, and whether it is another kind of document
 *   graphic_paragraph      a graphic window's picture as an HTML paragraph
 *   arabic_set_param, arabic_process, arabic_write
 *
 * Notes
 *  1. Process copies the entry (its text too): the caller frees the add-on's text right after.
 *  2. Kind 14: the windows' texts, CR LF between windows. Kinds 23, 24: an RTF document in code
 *     page 1256 with one right-to-left paragraph group per text window. Kind 22: an HTML
 *     document with one right-to-left paragraph per text window, and with graphics on (parameter
 *     13) a graphic window's picture by its index (parameter 116) as a data URI; graphic windows
 *     write nothing else.
 *  3. Appending (parameter 10) adds the page to an existing document of the kind, before its
 *     closing; a file that is not such a document is left untouched (FORMAT_ERROR_APPEND).
 *  4. Write answers the sum of the text windows' lengths.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fermata/format_job.h"

namespace {

constexpr char kRtfHead[] =
    "{\\rtf1\\ansi\\ansicpg1256\\deff0{\\fonttbl{\\f0\\fnil\\fcharset178 Arial;}}\n";
constexpr char kHtmlHead[] = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n";
constexpr char kHtmlTail[] = "</body></html>\n";

std::string gated(FormatGateFn gate, const std::string &text) {
  if (gate == nullptr) return text;
  const int length = static_cast<int>(text.size());
  const int needed = gate(text.data(), length, nullptr, 0);
  if (needed <= 0) return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  const int again = gate(text.data(), length, out.data(), needed);
  out.resize(static_cast<size_t>(std::max(0, std::min(again, needed))));
  return out;
}

bool slurp(const std::string &path, std::string &out) {
  out.clear();
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return true;
}

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// A graphic window's picture (with graphics on), as an HTML paragraph; "" without one.
static std::string graphic_paragraph(const FormatJob &job, const ArabicEntry &e) {
  if (job.graphics != 1 || job.arabic.window_by_index == nullptr || e.window < 0) return std::string();
  int32_t kind = 0, size = 0, height = 0, width = 0;
  void *data = nullptr;
  if (job.arabic.window_by_index(0, e.window, &kind, &data, &size, &height, &width) < 0) return std::string();
  const std::string uri = picture_data_uri(kind, data, size, width, height);
  return uri.empty() ? std::string() : "<p><img src=\"" + uri + "\" alt=\"\"></p>\n";
}

bool arabic_set_param(FormatJob &job, int number, intptr_t value) {
  ArabicJob &a = job.arabic;
  const int32_t v = static_cast<int32_t>(value);
  switch (number) {
    case FORMAT_PARAM_GATE_TXT: a.to_txt = reinterpret_cast<FormatGateFn>(value); return true;
    case FORMAT_PARAM_GATE_RTF: a.to_rtf = reinterpret_cast<FormatGateFn>(value); return true;
    case FORMAT_PARAM_GATE_HTM: a.to_htm = reinterpret_cast<FormatGateFn>(value); return true;
    case FORMAT_PARAM_WINDOW_BY_INDEX: a.window_by_index = reinterpret_cast<FormatWindowByIndexFn>(value); return true;
    case FORMAT_PARAM_ENTRY_TEXT: a.text = reinterpret_cast<const char *>(value); return true;
    case FORMAT_PARAM_ENTRY_LENGTH:
      a.next.text = a.text != nullptr && v > 0 ? std::string(a.text, static_cast<size_t>(v)) : std::string();
      return true;
    case FORMAT_PARAM_ENTRY_LEFT: a.next.left = v; return true;
    case FORMAT_PARAM_ENTRY_RIGHT: a.next.right = v; return true;
    case FORMAT_PARAM_ENTRY_TOP: a.next.top = v; return true;
    case FORMAT_PARAM_ENTRY_BOTTOM: a.next.bottom = v; return true;
    case FORMAT_PARAM_ENTRY_KIND: a.next.kind = v; return true;
    case FORMAT_PARAM_ENTRY_WINDOW: a.next.window = v; return true;
    default: return false;
  }
}

// Note 1.
int arabic_process(FormatJob &job) {
  job.arabic.entries.push_back(job.arabic.next);
  job.arabic.next = ArabicEntry();
  job.arabic.text = nullptr;
  job.processed = true;
  return 0;
}

int arabic_write(FormatJob &job) {
  const ArabicJob &a = job.arabic;
  std::string old;
  const bool exists = job.append != 0 && slurp(job.output, old) && !old.empty();
  std::string page;
  int count = 0;
  // Note 2.
  switch (job.kind) {
    case FORMAT_KIND_TEXT:
      for (const ArabicEntry &e : a.entries) {
        if (e.kind != 0) continue;
        if (!page.empty() || exists) page += "\r\n";
        page += gated(a.to_txt, e.text);
        count += static_cast<int>(e.text.size());
      }
      break;
    case FORMAT_KIND_RTF:
    case FORMAT_KIND_RTF_OTHER:
      if (exists && (old.compare(0, 5, "{\\rtf") != 0 || !ends_with(old, "}\n"))) {  // note 3
        job_report(job, FORMAT_ERROR_APPEND);
        return -1;
      }
      if (exists) old.resize(old.size() - 2), page += "\\page\n";
      else page += kRtfHead;
      for (const ArabicEntry &e : a.entries) {
        if (e.kind != 0) continue;
        page += "{\\pard\\rtlpar\\qr\\f0\\fs24 " + gated(a.to_rtf, e.text) + "}\n";
        count += static_cast<int>(e.text.size());
      }
      page += "}\n";
      break;
    case FORMAT_KIND_HTML:
      if (exists && !ends_with(old, kHtmlTail)) {
        job_report(job, FORMAT_ERROR_APPEND);
        return -1;
      }
      if (exists) old.resize(old.size() - (sizeof kHtmlTail - 1));
      else page += kHtmlHead;
      for (const ArabicEntry &e : a.entries) {
        if (e.kind != 0) {
          page += graphic_paragraph(job, e);
          continue;
        }
        page += "<p dir=\"rtl\">" + gated(a.to_htm, e.text) + "</p>\n";
        count += static_cast<int>(e.text.size());
      }
      page += kHtmlTail;
      break;
    default:
      job_report(job, FORMAT_ERROR_KIND);
      return -1;
  }
  FILE *f = std::fopen(job.output.c_str(), "wb");
  bool ok = f != nullptr;
  if (ok && exists) ok = std::fwrite(old.data(), 1, old.size(), f) == old.size();
  if (ok && !page.empty()) ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    job_report(job, FORMAT_ERROR_OUTPUT);
    return -1;
  }
  return count;  // note 4
}
