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
 */
#ifndef QUILLORA_PLATFORM_FERMATA_FORMAT_JOB_H
#define QUILLORA_PLATFORM_FERMATA_FORMAT_JOB_H

#include <cstdint>
#include <string>

#include "platform/fermata/format_api.h"
#include "platform/fermata/page_model.h"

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
};

void job_report(const FormatJob &job, int code);
const unsigned char *job_code_table(int32_t charset);
int32_t job_stride(const FormatJob &job);
std::string job_text_bytes(const PageWord &word, const unsigned char *table);
int write_rtf_page(FormatJob &job);
int write_html_page(FormatJob &job);
int write_pdf_page(FormatJob &job);

#endif
