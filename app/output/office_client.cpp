/*
 * office_client.cpp: the shared start of the office clients (see office_client.h).
 *
 *   text_or, office_client_name, office_client_begin, office_client_end, office_client_say
 */
#include "app/output/office_client.h"

#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/progress.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"
#include "platform/office/office_program.h"
#include "platform/win32/platform_window.h"

namespace {

constexpr unsigned kTextGroupOffice = 6400;
constexpr unsigned kTextLoading = 200;
constexpr unsigned kTextNotInstalled = 199;

// Copies the text into a string before returning, because the 512-byte buffer ends with the call.
// A null answer from load_text selects the fallback.
std::string text_or(unsigned group, unsigned index, const char *fallback) {
  char buffer[512];
  const char *t = load_text(group, index, buffer, sizeof buffer);
  return t != nullptr ? t : fallback;
}

// The value goes in as an argument and never as the format, so a percent sign in a name is not
// read as a conversion.
std::string filled(const std::string &format, const std::string &value) {
  char out[1024];
  format_text(out, sizeof out, format.c_str(), value.c_str());
  return out;
}

}  // namespace

// The group stays in the high byte unshifted: 0x1906 asks for group 0x1900 (6400), index 6. A
// missing text yields an empty name.
std::string office_client_name(unsigned name_text) {
  return text_or(name_text & 0xFF00u, name_text & 0xFFu, "");
}

void office_client_say(unsigned group, unsigned index, const char *fallback, const std::string &value) {
  message_box(platform_focus_window(), filled(text_or(group, index, fallback), value).c_str(), nullptr, MB_OK);
}

// Only a 0 leaves the progress window open for the caller to close with office_client_end; the
// failure path has closed it already.
int office_client_begin(const std::string &name, char *program, size_t capacity) {
  progress(PROGRESS_CREATE_STATUS, 0);
  progress(PROGRESS_HIDE_BAR, 0);
  const std::string waiting = filled(text_or(kTextGroupOffice, kTextLoading, "Please wait while loading %s"), name);
  // The string is a named local so that the pointer handed over stays valid through the pump that
  // follows.
  progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>(waiting.c_str()));
  progress(PROGRESS_PUMP, 0);
  if (office_program_path(program_caption(), program, capacity) < 0) {
    office_client_say(kTextGroupOffice, kTextNotInstalled, "%s is not correctly installed", name);
    office_client_end();
    return -1;
  }
  return 0;
}

void office_client_end() { progress(PROGRESS_CLOSE, 0); }
