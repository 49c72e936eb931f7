/*
 * wordole.cpp: the Word client (see wordole.h).
 *
 *   word_open_document, word_convert_rtf_to_doc, word_conversion_done
 *
 * Notes
 *  1. The conversion runs the office program headless with a user profile in the process's
 *     private folder and writes into a folder there; the result is then copied onto the
 *     destination through a temporary file renamed over it, so that a failed conversion never
 *     leaves a cut destination. The waiting time is at most two minutes.
 *  2. The conversion's display name is always "Microsoft Word 97 / Word 2000 / Word 2002".
 */
#include "app/output/wordole/wordole.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/output/office_client.h"
#include "app/output/output_delivery.h"
#include "platform/office/office_run.h"
#include "platform/win32/folders.h"
#include "platform/win32/temp_files.h"

namespace {

constexpr unsigned kTextWordConversionName = 6593;
constexpr unsigned kTextGroupOffice = 6400;
constexpr unsigned kTextCannotLoad = 196;
constexpr unsigned kTextGroupFiles = 6912;
constexpr unsigned kTextNoRead = 242;
constexpr int kConversionSeconds = 120;

int g_conversion_done = 0;

}  // namespace

extern "C" int word_conversion_done(void) { return g_conversion_done; }

extern "C" int word_open_document(const char *file, unsigned name_text) {
  struct stat st;
  if (file == nullptr || stat(file, &st) != 0) {
    office_client_say(kTextGroupFiles, kTextNoRead, "Unable to open %s in read mode", file != nullptr ? file : "");
    return 0;
  }
  const std::string name = office_client_name(name_text);
  char program[4096];
  if (office_client_begin(name, program, sizeof program) < 0) return 0;
  const bool started = office_open_writer(program, file) == 0;
  office_client_end();
  if (!started) office_client_say(kTextGroupOffice, 199, "%s is not correctly installed", name);
  return started ? 1 : 0;
}

extern "C" int word_convert_rtf_to_doc(const char *rtf_file, const char *doc_file) {
  g_conversion_done = 0;
  const std::string name = office_client_name(kTextWordConversionName);  // note 2
  char program[4096];
  if (office_client_begin(name, program, sizeof program) < 0) return 0;
  // Note 1.
  const std::string folder = temp_folder() != nullptr ? temp_folder() : "";
  const std::string out_folder = folder + "doc/";
  const std::string profile = folder + "lo-profile";
  char converted[4096];
  const bool ok = rtf_file != nullptr && doc_file != nullptr && !folder.empty() &&
                  platform_private_folder(out_folder.c_str()) == 0 &&
                  office_convert(program, rtf_file, "doc:MS Word 97", "doc", out_folder.c_str(), profile.c_str(),
                                 kConversionSeconds, converted, sizeof converted) >= 0 &&
                  copy_output_file(converted, doc_file) == 0;
  if (ok) unlink(converted);
  office_client_end();
  if (!ok) office_client_say(kTextGroupOffice, kTextCannotLoad, "Cannot load %s. Try to reinstall it", name);
  g_conversion_done = ok ? 1 : 0;
  return 1;
}
