/*
 * rtf_kind.cpp: RTF documents (target kinds 23 and 24) through the program's layout RTF writer.
 *
 *   g_job                  the job being written (the writer's readers are plain functions)
 *   read_one, read_box     the writer's readers over the job's parameters 20 and 21
 *   zeroed, release        the writer's memory
 *   foreign_document       a file to append to that is not an RTF document
 *   write_rtf_page
 *
 * Notes
 *  1. Layout flags: 0x1000 keeps line ends (else lines are joined into paragraphs), 0x0002 makes
 *     positioned frames, 0x0008 character formatting; the WordPerfect and Lotus hints change
 *     nothing.
 *  2. A page is appended only to a file that begins with "{\rtf" and ends with "}": a user's
 *     other file is never cut (report FORMAT_ERROR_APPEND, the file untouched).
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fermata/format_job.h"
#include "platform/fermata/rtf/rtf_layout.h"
#include "platform/fermata/text_file.h"

namespace {

const FormatJob *g_job = nullptr;

int read_one(int32_t, int index, uint16_t *codes) {
  return g_job != nullptr && g_job->readers.read_one != nullptr ? g_job->readers.read_one(index, codes) : -1;
}
int read_box(int32_t, int index, int16_t *box) {
  return g_job != nullptr && g_job->readers.read_box != nullptr ? g_job->readers.read_box(index, box) : -1;
}
void *zeroed(size_t size) { return std::calloc(1, size); }
void release(void *p) { std::free(p); }

// Note 2: true when the file holds something that is not an RTF document.
bool foreign_document(const char *path) {
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char head[5] = {};
  const size_t got = std::fread(head, 1, 5, f);
  bool foreign = false;
  if (got > 0) {
    int last = 0;
    foreign = got < 5 || std::memcmp(head, "{\\rtf", 5) != 0 || std::fseek(f, -1, SEEK_END) != 0 ||
              (last = std::fgetc(f)) != '}';
  }
  std::fclose(f);
  return foreign;
}

struct CurrentJob {
  explicit CurrentJob(const FormatJob &job) { g_job = &job; }
  ~CurrentJob() { g_job = nullptr; }
};

}  // namespace

int write_rtf_page(FormatJob &job) {
  if (job.output.empty()) {
    job_report(job, FORMAT_ERROR_OUTPUT);
    return -1;
  }
  if (job.append != 0 && foreign_document(job.output.c_str())) {
    job_report(job, FORMAT_ERROR_APPEND);
    return -1;
  }
  void *file = text_file_open(job.output.c_str(), job.append != 0 ? 0 : 1);
  if (file == nullptr) {
    job_report(job, FORMAT_ERROR_OUTPUT);
    return -1;
  }
  text_file_bind(file);
  CurrentJob current(job);
  const unsigned char *rows = job.raster != nullptr && job.height > 0 ? job.raster : nullptr;
  LayoutRtfWriter *w = rtf_open(text_file_take, text_file_close, text_file_read, text_file_write, text_file_seek,
                                text_file_tell, zeroed, release, read_one, read_box, job_code_table(job.charset), '~',
                                job.resolution, rows, job_stride(job), job.height);
  if (w == nullptr) {
    text_file_close(text_file_take(0, 0));
    job_report(job, FORMAT_ERROR_OUTPUT);
    return -1;
  }
  if (job.progress != nullptr) job.progress(1, 1);
  // Note 1.
  rtf_set_option(w, 1, (job.flags & 0x1000) != 0 ? 0 : 1);
  rtf_set_option(w, 8, (job.flags & 0x0002) != 0 ? 1 : 0);
  rtf_set_option(w, 9, (job.flags & 0x0008) != 0 ? 1 : 0);
  rtf_set_option(w, 10, 0);
  rtf_set_option(w, 11, job.lcid & 0xFFFF);
  rtf_set_option(w, 12, job.graphics != 0 ? 1 : 0);
  const int r = rtf_write_page(w, job.stream, job.handle);
  rtf_close(w);
  if (r < 0) {
    job_report(job, FORMAT_ERROR_OUTPUT);
    return -1;
  }
  return job.model.characters;
}
