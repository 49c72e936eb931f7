/*
 * error_report.cpp: report_error and its table of known reports.
 *
 *   report_error, report_level, report_level_reset, report_error_cb, engine_report_error,
 *   report_recorded_count, report_last_recorded
 *
 * Notes
 *  1. The table maps (module, code) to an action. A row may hold only for one severity
 *     (ignored at that severity, generic at any other).
 *  2. The level is compared with "errpath" before anything else, so a closed gate shows nothing,
 *     ignored and generic reports included. Rows marked "repeat" show their text and leave the
 *     level where it was; every other row with a text raises it by one.
 *  3. A text serves as a format with the severity as its only argument; it comes from the string
 *     table or from a message library of the installation, so it is formatted by format_text,
 *     which copies any conversion that does not take one integer literally.
 */
#include "app/foundation/error_report.h"

#include <cstdio>
#include <cstring>

#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"
#include "platform/win32/platform_window.h"

namespace {

enum class Action { Text, TextRepeat, Ignore, IgnoreAtSeverity, Record };

struct Row {
  uint32_t module;
  uint32_t code;
  Action action;
  unsigned text;       // TextId for Text and TextRepeat
  uint32_t severity;   // for IgnoreAtSeverity
};

constexpr unsigned kGenericText = 0x1D00;

const Row kRows[] = {
    {0x1000, 43267, Action::Text, 0x1D11, 0},
    {0x1300, 4148, Action::Ignore, 0, 0},
    {0x1300, 6178, Action::Text, 0x1BD0, 0},
    {0x1300, 6186, Action::Text, 0x1BD0, 0},
    {0x1300, 6187, Action::Text, 0x1BD0, 0},
    {0x1300, 6208, Action::Text, 0x1BD0, 0},
    {0x1300, 6209, Action::Text, 0x1BD0, 0},
    {0x1300, 6211, Action::Text, 0x1BD0, 0},
    {0x1300, 6214, Action::Text, 0x1BD0, 0},
    {0x1300, 6218, Action::Text, 0x1BD0, 0},
    {0x1300, 6219, Action::Text, 0x1BD0, 0},
    {0x1500, 32, Action::Text, 0x1D02, 0},
    {0x1500, 38, Action::Text, 0x1D02, 0},
    {0x1500, 39, Action::Text, 0x1D02, 0},
    {0x1500, 33, Action::Text, 0x1D01, 0},
    {0x1500, 35, Action::Text, 0x1D01, 0},
    {0x1500, 37, Action::Text, 0x1D01, 0},
    {0x1500, 40, Action::Text, 0x1D01, 0},
    {0x1500, 41, Action::Text, 0x1D01, 0},
    {0x1500, 47, Action::Text, 0x1D01, 0},
    {0x1500, 36, Action::TextRepeat, 0x1D03, 0},
    {0x1500, 49, Action::Text, 0x1441, 0},
    {0x1500, 50, Action::Text, 0x1442, 0},
    {0x1500, 51, Action::Text, 0x1443, 0},
    {0x1500, 52, Action::Text, 0x1444, 0},
    {0x1500, 53, Action::Text, 0x1445, 0},
    {0x1500, 81, Action::Text, 0x1D04, 0},
    {0x1500, 97, Action::Text, 0x1D0C, 0},
    {0x1500, 112, Action::Text, 0x1D0B, 0},
    {0x1500, 115, Action::Text, 0x1D09, 0},
    {0x1500, 116, Action::Text, 0x1D0A, 0},
    {0x1500, 119, Action::Text, 0x1D0F, 0},
    {0x1500, 120, Action::Text, 0x1D10, 0},
    {0x1500, 123, Action::Text, 0x1D11, 0},
    {0x1500, 124, Action::IgnoreAtSeverity, 0, 16},
    {0x1500, 131, Action::Text, 0x1D0D, 0},
    {0x1500, 137, Action::IgnoreAtSeverity, 0, 10},
    {0x1500, 165, Action::Ignore, 0, 0},
    {0x1500, ERROR_LAYOUT_RTF_PAGE, Action::Record, 0, 0},
    {0x1600, 1290, Action::Ignore, 0, 0},
    {0x1800, 13, Action::Ignore, 0, 0},
    {0x1800, 99, Action::Ignore, 0, 0},
    {0x1A00, 341, Action::TextRepeat, 0x1D13, 0},
    {0x1A00, 413, Action::Text, 0x1D14, 0},
    {0x1A00, 417, Action::Text, 0x1D14, 0},
    {0x1A00, 421, Action::Text, 0x1D14, 0},
    {0x1A00, 437, Action::Text, 0x1D14, 0},
    {0x1A00, 465, Action::Text, 0x1D14, 0},
    {0x1A00, 469, Action::Text, 0x1D14, 0},
    {0x1A00, 489, Action::Text, 0x1D14, 0},
    {0x1A00, 505, Action::Text, 0x1D14, 0},
    {0x1A00, 577, Action::TextRepeat, 0x1D14, 0},
    {0x1A00, 705, Action::TextRepeat, 0x1D14, 0},
};

uint32_t g_level = 0;
unsigned g_recorded = 0;
ErrorTriple g_last_recorded = {0, 0, 0};

const Row *find_row(uint32_t module, uint32_t code) {
  for (const Row &row : kRows)
    if (row.module == module && row.code == code) return &row;
  return nullptr;
}

}  // namespace

extern "C" int report_error(uint32_t module, uint32_t severity, uint32_t code) {
  const Row *row = find_row(module, code);
  if (row != nullptr && row->action == Action::Record) {
    ++g_recorded;
    g_last_recorded = ErrorTriple{module, severity, code};
    return 0;
  }
  uint32_t errpath = static_cast<uint32_t>(app_profile_int("errpath", 0));
  if (g_level > errpath) return 0;

  char detail[48];
  std::snprintf(detail, sizeof detail, "\r\n    %x:%x:%x", module, severity, code);

  unsigned text_id = 0;
  bool repeat = false;
  if (row != nullptr) {
    switch (row->action) {
      case Action::Ignore:
        return 0;
      case Action::IgnoreAtSeverity:
        if (severity == row->severity) return 0;
        break;
      case Action::TextRepeat:
        repeat = true;
        text_id = row->text;
        break;
      case Action::Text:
        text_id = row->text;
        break;
      case Action::Record:
        break;
    }
  }

  char text[132] = "";
  char message[256];
  bool specific = text_id != 0 && load_text(text_id & 0xFF00u, text_id & 0xFFu, text, sizeof text) != nullptr &&
                  text[0] != '\0';
  if (specific) {
    format_text(message, sizeof message, text, severity);
    if (!repeat) ++g_level;
  } else {
    if (load_text(kGenericText & 0xFF00u, kGenericText & 0xFFu, message, sizeof message) == nullptr)
      message[0] = '\0';
  }
  size_t len = std::strlen(message);
  std::snprintf(message + len, sizeof message - len, "%s", detail);
  message_box(platform_focus_window(), message, nullptr, MB_ICONWARNING | MB_OK);
  return 0;
}

extern "C" uint32_t report_level(void) { return g_level; }

extern "C" void report_level_reset(void) { g_level = 0; }

extern "C" int report_error_cb(int module, int severity, int code) {
  return report_error(static_cast<uint32_t>(module), static_cast<uint32_t>(severity),
                      static_cast<uint32_t>(code));
}

extern "C" int engine_report_error(int module, int severity, int code) {
  return report_error_cb(module, severity, code);
}

extern "C" unsigned report_recorded_count(void) { return g_recorded; }

extern "C" int report_last_recorded(ErrorTriple *out) {
  if (out == nullptr || g_recorded == 0) return 0;
  *out = g_last_recorded;
  return 1;
}
