/*
 * status_file.cpp: the processing status file.
 *
 *   status_file_init, set_status_file, status_file_path
 *   status_set_document, status_set_zone_count, status_set_char_count, status_set_output,
 *   status_set_done
 *   status_record
 *
 * Notes
 *  1. The file is written through the profile layer's private-file functions: each write
 *     replaces the file atomically (mode 0600) under the layer's lock, and a null key deletes a
 *     whole section. The writes are not flushed to the disk: a page rewrites the file some ten
 *     times, each flush waited on the file system's journal, and the record is of a run that a
 *     system crash ends anyway.
 *  2. A name that does not fit is refused rather than cut: a cut name would send the status to a
 *     file nobody asked for.
 */
#include "app/remote/status_file.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/win32/folders.h"
#include "platform/win32/profile.h"

namespace {

char path[STATUS_PATH_CHARS] = "";
StatusRecord record{};

const char *const kDocument = "Document";

std::string page_section(int page_index) { return "Page" + std::to_string(page_index); }

/* Note 1 */
void write_value(const char *section, const char *key, const char *value) {
  if (path[0] == '\0') return;
  write_private_profile_string_unsynced(section, key, value, path);
}

void write_number(const char *section, const char *key, long long value) {
  write_value(section, key, std::to_string(value).c_str());
}

}  // namespace

extern "C" StatusRecord *status_record(void) { return &record; }

extern "C" void status_file_init(void) {
  record = StatusRecord{};
  path[0] = '\0';
  char folder[4096];
  if (platform_state_folder(folder, sizeof folder) <= 0) return;
  std::string name = std::string(folder) + "status.log";
  if (name.size() < sizeof path) snprintf(path, sizeof path, "%s", name.c_str());
}

/* Note 2 */
extern "C" int set_status_file(const char *name) {
  if (name == nullptr || name[0] == '\0' || strlen(name) >= sizeof path) return 0;
  snprintf(path, sizeof path, "%s", name);
  return 1;
}

extern "C" const char *status_file_path(void) { return path; }

extern "C" void status_set_document(const char *file_name, int page_count) {
  write_value(kDocument, nullptr, nullptr);
  write_value(kDocument, "TifFname", file_name != nullptr ? file_name : "");
  write_number(kDocument, "NbPages", page_count);
  for (int page = 0; page < page_count; ++page) {
    write_value(page_section(page).c_str(), nullptr, nullptr);
  }
}

extern "C" void status_set_zone_count(int zone_count, int page_index) {
  write_number(page_section(page_index).c_str(), "nb_wdw", zone_count);
}

extern "C" void status_set_char_count(int n, int page_index) {
  record.char_count += n;
  ++record.pages_counted;
  write_number(page_section(page_index).c_str(), "nb_char", n);
}

extern "C" void status_set_output(const char *text) {
  snprintf(record.output, sizeof record.output, "%s", text != nullptr ? text : "");
  write_value(kDocument, "Output", record.output);
}

extern "C" void status_set_done(int done) {
  record.done = done != 0 ? 1 : 0;
  write_value(kDocument, "Done", done != 0 ? "1" : "0");
}
