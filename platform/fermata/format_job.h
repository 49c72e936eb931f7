/*
 * format_job.h: one formatting job of libfermata.so: its parameters and its page.
 *
 *   FormatJob         the stored parameters (copied strings), the page model and the reports
 *   job_report        a report through the job's error callback (module 0x1400, severity 0xC0)
 *   job_code_table    the 1,280-byte code table of the job's character set ("cvt" bytes 0 to
 *                     1,279: the 8-bit byte of each code)
 *   job_stride        bytes per row of the working raster
 *   job_text_bytes    a word's characters as 8-bit bytes of the code table ("~" for codes
 *                     without a byte and rejects; the euro as 0x80)
 *   write_rtf_page, write_html_page, write_pdf_page
 *                     the writers of the target kinds: characters written, or below 0 after a
 *                     report
 *   arabic_set_param, arabic_process, arabic_write
 *                     the Arabic path: its parameters (true when the number is one of its
 *                     own), one entry copied, the page written
 */
#ifndef QUILLORA_PLATFORM_FERMATA_FORMAT_JOB_H
#define QUILLORA_PLATFORM_FERMATA_FORMAT_JOB_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fermata/format_api.h"
#include "platform/fermata/page_model.h"

typedef int (*FormatGateFn)(const char *text, int length, char *out, int capacity);

// One window of the Arabic path, as Process copies it.
struct ArabicEntry {
  std::string text;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t kind = 0, window = -1;
};

struct ArabicJob {
  FormatGateFn to_txt = nullptr, to_rtf = nullptr, to_htm = nullptr;
  FormatWindowByIndexFn window_by_index = nullptr;  // a graphic window's picture by its index
  const char *text = nullptr;
  ArabicEntry next;
  std::vector<ArabicEntry> entries;
};

struct FormatJob {
  int32_t handle = 0;
  int32_t path = 0;  // 0 page path
  const uint16_t *stream = nullptr;
  std::string output;
  std::string folder;
  int32_t kind = 0;
  int32_t flags = 0;
  int32_t width = 0, height = 0;
  int32_t resolution = 0;
  int32_t graphics_resolution = 0;
  const uint8_t *raster = nullptr;
  int32_t append = 0;
  int32_t lcid = 0;
  int32_t charset = 0;
  int32_t graphics = 0;
  FormatProgressFn progress = nullptr;
  FormatErrorFn report = nullptr;
  FormatWindowImageFn window_image = nullptr;
  FormatPageImageFn page_image = nullptr;
  PageReaders readers;
  PageModel model;
  bool processed = false;
  ArabicJob arabic;  // path 1
};

void job_report(const FormatJob &job, int code);
const unsigned char *job_code_table(int32_t charset);
int32_t job_stride(const FormatJob &job);
std::string job_text_bytes(const PageWord &word, const unsigned char *table);
int write_rtf_page(FormatJob &job);
int write_html_page(FormatJob &job);
// A picture as a data URI: JPEG as it comes (kind != 0), the uncoded bilevel block as PNG; ""
// when it cannot be made.
std::string picture_data_uri(int32_t kind, const void *data, int32_t size, int32_t width, int32_t height);
int write_pdf_page(FormatJob &job);
bool arabic_set_param(FormatJob &job, int number, intptr_t value);
int arabic_process(FormatJob &job);
int arabic_write(FormatJob &job);

#endif
