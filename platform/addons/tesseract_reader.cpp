/*
 * tesseract_reader.cpp: one image through Tesseract (see tesseract_reader.h).
 *
 *   Monitor, cancel_hook   Tesseract's monitor asks the caller whether to stop, with the progress
 *   tesseract_read, utf8_to_code_page, code_page_byte_to_utf8
 *
 * Notes
 *  1. Tesseract is given the model's language alone and one uniform block of text (the
 *     program cuts each window out); its threads follow OMP_THREAD_LIMIT.
 *  2. Lines are read with the result iterator, so that the end of a paragraph is known; a
 *     line's trailing line feed and blanks are dropped.
 */
#include "platform/addons/tesseract_reader.h"

#include <iconv.h>
#include <tesseract/capi.h>

#include <cerrno>
#include <cstring>

namespace {

struct Monitor {
  const std::function<bool(int)> *stop = nullptr;
  ETEXT_DESC *desc = nullptr;
  bool stopped = false;
};

bool cancel_hook(void *self, int) {
  auto *m = static_cast<Monitor *>(self);
  if (m->stop != nullptr && *m->stop && (*m->stop)(TessMonitorGetProgress(m->desc))) m->stopped = true;
  return m->stopped;
}

std::string trimmed(const char *text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

int tesseract_read(const char *model, const uint8_t *rows, int width, int height, int bytes_per_row,
                   int resolution, const std::function<bool(int)> &stop, std::vector<TessLine> &lines) {
  lines.clear();
  if (model == nullptr || rows == nullptr || width <= 0 || height <= 0 || bytes_per_row * 8 < width) return -1;
  TessBaseAPI *api = TessBaseAPICreate();
  if (api == nullptr) return -1;
  // Note 1.
  if (TessBaseAPIInit2(api, nullptr, model, tesseract::OEM_LSTM_ONLY) != 0) {
    TessBaseAPIDelete(api);
    return -1;
  }
  TessBaseAPISetPageSegMode(api, tesseract::PSM_SINGLE_BLOCK);
  TessBaseAPISetImage(api, rows, width, height, 0, bytes_per_row);
  TessBaseAPISetSourceResolution(api, resolution > 0 ? resolution : 300);
  Monitor monitor;
  monitor.stop = &stop;
  monitor.desc = TessMonitorCreate();
  TessMonitorSetCancelFunc(monitor.desc, cancel_hook);
  TessMonitorSetCancelThis(monitor.desc, &monitor);
  const int r = TessBaseAPIRecognize(api, monitor.desc);
  int answer = monitor.stopped ? -2 : 0;
  if (r == 0 && !monitor.stopped) {
    // Note 2.
    TessResultIterator *it = TessBaseAPIGetIterator(api);
    TessPageIterator *page = it != nullptr ? TessResultIteratorGetPageIterator(it) : nullptr;
    if (page != nullptr) {
      do {
        char *text = TessResultIteratorGetUTF8Text(it, tesseract::RIL_TEXTLINE);
        TessLine line;
        line.text = trimmed(text);
        TessDeleteText(text);
        line.paragraph_end = TessPageIteratorIsAtFinalElement(page, tesseract::RIL_PARA, tesseract::RIL_TEXTLINE) != 0;
        if (!line.text.empty()) lines.push_back(line);
        else if (!lines.empty() && line.paragraph_end) lines.back().paragraph_end = true;
      } while (TessPageIteratorNext(page, tesseract::RIL_TEXTLINE));
    }
    if (it != nullptr) TessResultIteratorDelete(it);
  }
  TessMonitorDelete(monitor.desc);
  TessBaseAPIEnd(api);
  TessBaseAPIDelete(api);
  return answer;
}

std::string utf8_to_code_page(const std::string &utf8, const char *code_page, char reject) {
  std::string out;
  iconv_t cd = iconv_open(code_page, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  char *in = const_cast<char *>(utf8.data());
  size_t left = utf8.size();
  char buffer[256];
  while (left > 0) {
    char *o = buffer;
    size_t room = sizeof buffer;
    const size_t r = iconv(cd, &in, &left, &o, &room);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A character the code page lacks (or a broken sequence): one reject, then the next one.
      out.push_back(reject);
      do {
        ++in;
        --left;
      } while (left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

std::string code_page_byte_to_utf8(unsigned char byte, const char *code_page) {
  iconv_t cd = iconv_open("UTF-8", code_page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  char in_byte = static_cast<char>(byte);
  char *in = &in_byte;
  size_t left = 1;
  char buffer[8];
  char *o = buffer;
  size_t room = sizeof buffer;
  const size_t r = iconv(cd, &in, &left, &o, &room);
  iconv_close(cd);
  return r == static_cast<size_t>(-1) ? std::string() : std::string(buffer, static_cast<size_t>(o - buffer));
}
