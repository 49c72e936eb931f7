/*
 * entry_points.cpp: the exported entry points of libfermata.so and its job store.
 *
 *   g_jobs                  the open jobs by handle
 *   job_of, guarded         a job by handle; an entry's body with every exception caught
 *   job_report, job_code_table, job_stride, job_text_bytes
 *   Format_InitAPI, Format_API_SetParam, Format_API_Process, Format_API_Write,
 *   Format_CloseAPI, Format_FmtmsmCheck
 *
 * Notes
 *  1. No exception leaves an entry point: each catches everything, reports through the job's
 *     error callback (a lack of memory as (0x1500, 0xC0, 32)) and answers -1.
 *  2. The page path ignores every answer; the answers say what happened for callers and tests.
 */
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "platform/fermata/format_job.h"

// Keeps each page's state between separate C calls, which share nothing but an integer handle.
// Setting a parameter only stores it; Process turns the stored code stream into the job's page
// model, and Write hands that model to the writer of the target kind. A job whose path is not 0
// leaves this route in both calls for the Arabic functions, so the path has to be set before
// Process. Closing the handle destroys the job with its strings and model.
extern "C" const unsigned char fermata_cvt_lat[], fermata_cvt_eas[], fermata_cvt_cyr[], fermata_cvt_grk[],
    fermata_cvt_trk[], fermata_cvt_bal[];

namespace {

// Owns the jobs: a pointer from job_of is borrowed and dies when its handle is erased.
std::map<int, std::unique_ptr<FormatJob>> g_jobs;
// Starts at 1 because Format_InitAPI answers 0 for failure.
int g_next_handle = 1;

FormatJob *job_of(int handle) {
  const auto it = g_jobs.find(handle);
  return it == g_jobs.end() ? nullptr : it->second.get();
}

// Note 1.
template <typename F>
int guarded(int handle, F body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    // The job is looked up again because the body's own pointer is out of reach here. The callback
    // is called directly since job_report would send its fixed module and severity.
    if (FormatJob *job = job_of(handle); job != nullptr && job->report != nullptr) job->report(0x1500, 0xC0, 32);
  } catch (...) {
    // Any other exception, from whichever entry, is reported under the damaged stream code.
    if (FormatJob *job = job_of(handle)) job_report(*job, FORMAT_ERROR_STREAM);
  }
  return -1;
}

const char *string_of(intptr_t value) { return reinterpret_cast<const char *>(value); }

}  // namespace

void job_report(const FormatJob &job, int code) {
  if (job.report != nullptr) job.report(FORMAT_REPORT_MODULE, FORMAT_REPORT_SEVERITY, code);
}

// Never answers null: a set not listed, such as a new job's 0, gets fermata_cvt_lat.
const unsigned char *job_code_table(int32_t charset) {
  switch (charset) {
    case 238: return fermata_cvt_eas;
    case 204: return fermata_cvt_cyr;
    case 161: return fermata_cvt_grk;
    case 162: return fermata_cvt_trk;
    case 186: return fermata_cvt_bal;
    default: return fermata_cvt_lat;
  }
}

// Rounds up to whole bytes, then to a multiple of 4: width 33 gives 5 bytes and a stride of 8,
// width 32 gives 4 and 4.
int32_t job_stride(const FormatJob &job) { return ((job.width + 7) / 8 + 3) & ~3; }

std::string job_text_bytes(const PageWord &word, const unsigned char *table) {
  std::string text;
  for (const PageChar &c : word.chars) {
    unsigned char byte = 0;
    // Tested first because 8364 lies beyond the 1,280 entries of the table.
    if (c.code == 8364) byte = 0x80;
    else if (c.code != CODE_REJECT && c.code < 1280) byte = table[c.code];
    // A zero entry means no byte, so the text has exactly one byte per character and no embedded
    // NUL.
    text.push_back(byte != 0 ? static_cast<char>(byte) : '~');
  }
  return text;
}

extern "C" {

FERMATA_API int Format_InitAPI(void) {
  try {
    auto job = std::make_unique<FormatJob>();
    const int handle = g_next_handle++;
    if (g_next_handle <= 0) g_next_handle = 1;
    job->handle = handle;
    g_jobs[handle] = std::move(job);
    return handle;
  } catch (...) {
    return 0;
  }
}

FERMATA_API intptr_t Format_API_SetParam(int handle, int number, intptr_t value) {
  return guarded(handle, [&]() -> int {
    FormatJob *job = job_of(handle);
    if (job == nullptr) return -1;
    // Plain numbers are cut to 32 bits; pointers and callbacks must be taken from value, or a
    // 64-bit address would lose its upper half.
    const int32_t v = static_cast<int32_t>(value);
    switch (number) {
      case FORMAT_PARAM_PATH: job->path = v; break;
      case FORMAT_PARAM_STREAM: job->stream = reinterpret_cast<const uint16_t *>(value); break;
      // A null pointer clears the name, since a std::string must not be assigned from null.
      case FORMAT_PARAM_OUTPUT: job->output = value != 0 ? string_of(value) : ""; break;
      case FORMAT_PARAM_KIND: job->kind = v; break;
      case FORMAT_PARAM_FLAGS: job->flags = v; break;
      case FORMAT_PARAM_WIDTH: job->width = v; break;
      case FORMAT_PARAM_HEIGHT: job->height = v; break;
      case FORMAT_PARAM_RESOLUTION: job->resolution = v; break;
      case FORMAT_PARAM_GRAPHICS_RESOLUTION: job->graphics_resolution = v; break;
      case FORMAT_PARAM_FOLDER: job->folder = value != 0 ? string_of(value) : ""; break;
      case FORMAT_PARAM_RASTER: job->raster = reinterpret_cast<const uint8_t *>(value); break;
      case FORMAT_PARAM_APPEND: job->append = v; break;
      case FORMAT_PARAM_PROGRESS: job->progress = reinterpret_cast<FormatProgressFn>(value); break;
      case FORMAT_PARAM_LCID: job->lcid = v; break;
      case FORMAT_PARAM_CHARSET: job->charset = v; break;
      case FORMAT_PARAM_GRAPHICS: job->graphics = v; break;
      case FORMAT_PARAM_WINDOW_IMAGE: job->window_image = reinterpret_cast<FormatWindowImageFn>(value); break;
      case FORMAT_PARAM_PAGE_IMAGE: job->page_image = reinterpret_cast<FormatPageImageFn>(value); break;
      case FORMAT_PARAM_ERROR: job->report = reinterpret_cast<FormatErrorFn>(value); break;
      case FORMAT_PARAM_READ_ONE: job->readers.read_one = reinterpret_cast<FormatReadOneFn>(value); break;
      case FORMAT_PARAM_READ_BOX: job->readers.read_box = reinterpret_cast<FormatReadBoxFn>(value); break;
      // The answer is dropped, so an unknown number still gives 0.
      default: arabic_set_param(*job, number, value); break;  // others are not read by this library
    }
    return 0;
  });
}

FERMATA_API int Format_API_Process(int handle) {
  return guarded(handle, [&]() -> int {
    FormatJob *job = job_of(handle);
    if (job == nullptr) return -1;
    if (job->path != 0) return arabic_process(*job);
    // Cleared before reading, so that after a failed or interrupted second Process, Write refuses
    // the job instead of writing a partly read model.
    job->processed = false;
    const int r = read_page_model(job->stream, job->readers, &job->model);
    if (r != 0) {
      // The reader's nonzero result is itself the code reported.
      job_report(*job, r);
      return -1;
    }
    job->processed = true;
    return 0;
  });
}

FERMATA_API int Format_API_Write(int handle) {
  return guarded(handle, [&]() -> int {
    FormatJob *job = job_of(handle);
    // Comes before the processed test because the Arabic branch of Process does not set that flag
    // here.
    if (job != nullptr && job->path != 0) return arabic_write(*job);
    // Answers -1 without a report, unlike an unsupported kind below.
    if (job == nullptr || !job->processed) return -1;
    switch (job->kind) {
      case FORMAT_KIND_HTML:
        return write_html_page(*job);
      case FORMAT_KIND_RTF:
      case FORMAT_KIND_RTF_OTHER:
        return write_rtf_page(*job);
      case FORMAT_KIND_PDF_TEXT:
      case FORMAT_KIND_PDF_IMAGE_TEXT:
        return write_pdf_page(*job);
      // FORMAT_KIND_TEXT (14) also ends here on the page path.
      default:
        job_report(*job, FORMAT_ERROR_KIND);
        return -1;
    }
  });
}

FERMATA_API int Format_CloseAPI(int handle) {
  try {
    // An unknown or already closed handle erases nothing and still gets 0.
    g_jobs.erase(handle);
  } catch (...) {
  }
  return 0;
}

FERMATA_API int Format_FmtmsmCheck(void) { return 0; }

}  // extern "C"
