/*
 * text_format_rule.cpp: the format/language rule and the normalisation of the settings' output
 * fields.
 *
 *   format_allowed_for_language, allowed_format_or_zero
 *   normalise_text_format, update_text_format_controls
 *   set_output_extension
 *
 * Notes
 *  1. The rule looks at the raw code, send-to bits included: Word's 156 is allowed wherever
 *     every code but 26 is, and nowhere else.
 *  2. Normalisation, with F the format in force, S the send-to code and T the file code:
 *     a. when F differs from both S and T, or F is not allowed, S and T become 0;
 *     b. in the output-file table, in order, the first listed entry whose name is the stored
 *        file entry and one of whose allowed codes is T (T not 0) matches;
 *     c. without a match the file entry and T become the name and first-mode code of the first
 *        entry whose first-mode code is allowed; then every entry with an allowed code equal to
 *        F makes its name the file entry and F the file code (the last one wins);
 *     d. b and c again for the send-to table, the send-to entry and S;
 *     e. when F equals neither S nor T, F becomes T.
 *     So a stored format that the language forbids becomes the first allowed file format
 *     (ASCII text for most languages), and the chosen entries always name allowed codes.
 */
#include "app/document/settings/text_format_rule.h"

#include <cstring>

#include "app/document/settings/settings.h"

extern "C" int format_allowed_for_language(OutputFormatCode code, int language) {
  if (code == 0) return 0;
  switch (language) {
    case 17:  // Greek
    case 76:  // Greek-English
      return code != 53 && code != 54;  // no PDF
    case 37:  // Japanese
    case 55:  // Korean
    case 56:  // Chinese (Simplified)
    case 57:  // Chinese (Traditional)
    case 79:  // Hebrew
      return code == 26 || code == 27 || code == 52;
    case 58:  // Arabic
      return code == 14 || (code >= 28 && code <= 30) || (code >= 34 && code <= 36) ||
             (code >= 43 && code <= 45) || code == 52;
    default:
      return code != 26;
  }
}

extern "C" OutputFormatCode allowed_format_or_zero(OutputFormatCode code) {
  return format_allowed_for_language(code, current_settings()->language) ? code : 0;
}

namespace {

// The layout radio button of the mode whose code is code (note 2 b).
int mode_of(const OutputTableEntry &e, OutputFormatCode code) {
  if (code == e.code_recreate_source) return SETTING_CHOICE_THIRD;
  if (code == e.code_retain_formatting) return SETTING_CHOICE_SECOND;
  return SETTING_CHOICE_FIRST;
}

// Steps b and c of note 2 for one table; entry and code are the record's fields for it.
void normalise_table(const OutputTableEntry *table, int count, int language, int32_t format,
                     int32_t *entry, int32_t *code, TextFormatListView *view) {
  auto allowed = [language](OutputFormatCode c) { return format_allowed_for_language(c, language) != 0; };
  auto has_allowed = [&](const OutputTableEntry &e, OutputFormatCode c) {
    return c != 0 && allowed(c) &&
           (c == e.code_body_text || c == e.code_retain_formatting || c == e.code_recreate_source);
  };
  TextFormatListView shown = {0, -1, 0};
  bool matched = false;
  for (int i = 0; i < count; ++i) {
    const OutputTableEntry &e = table[i];
    const bool listed = allowed(e.code_body_text) || allowed(e.code_retain_formatting) ||
                        allowed(e.code_recreate_source);
    if (!listed) continue;
    if (!matched && static_cast<int32_t>(e.name_text) == *entry && has_allowed(e, *code)) {
      matched = true;
      shown.selected = shown.listed;
      if (*code == format) shown.mode = mode_of(e, *code);
    }
    ++shown.listed;
  }
  if (!matched) {
    for (int i = 0; i < count; ++i) {
      if (allowed(table[i].code_body_text)) {
        *entry = static_cast<int32_t>(table[i].name_text);
        *code = table[i].code_body_text;
        break;
      }
    }
    for (int i = 0; i < count; ++i) {
      if (has_allowed(table[i], format)) {
        *entry = static_cast<int32_t>(table[i].name_text);
        *code = format;
      }
    }
  }
  if (view != nullptr) *view = shown;
}

}  // namespace

extern "C" void normalise_text_format(SettingsRecord *record, TextFormatView *view) {
  if (record == nullptr) return;
  const int language = record->language;
  int32_t &f = record->output_format_code;
  if ((f != record->sendto_code && f != record->file_code) ||
      !format_allowed_for_language(f, language)) {
    record->sendto_code = 0;
    record->file_code = 0;
  }
  normalise_table(output_file_table, OUTPUT_FILE_TABLE_COUNT, language, f, &record->file_name_text,
                  &record->file_code, view != nullptr ? &view->file : nullptr);
  normalise_table(output_send_table, OUTPUT_SEND_TABLE_COUNT, language, f,
                  &record->sendto_name_text, &record->sendto_code,
                  view != nullptr ? &view->send : nullptr);
  if (f != record->sendto_code && f != record->file_code) f = record->file_code;
  if (view != nullptr) view->send_to_checked = record->sendto_code == f ? 1 : 0;
}

extern "C" void update_text_format_controls(TextFormatView *view) {
  normalise_text_format(current_settings(), view);
}

extern "C" int set_output_extension(char *path, size_t capacity, const char *extension) {
  if (path == nullptr || capacity == 0 || extension == nullptr) return -1;
  const size_t length = strnlen(path, capacity);
  if (length == capacity || length == 0) return length == 0 ? 0 : -1;
  const size_t ext_length = strcspn(extension, " ");
  const char *slash = strrchr(path, '/');
  const char *base = slash != nullptr ? slash + 1 : path;
  const char *dot = strrchr(base, '.');
  size_t stem = dot != nullptr ? static_cast<size_t>(dot - path) : length;
  // Trailing blanks go after the new extension is in place: a blank-only extension part
  // leaves the stem to be trimmed as well.
  size_t end = stem + ext_length;
  if (end >= capacity) return -1;
  memmove(path + stem, extension, ext_length);
  path[end] = '\0';
  while (end > 0 && path[end - 1] == ' ') path[--end] = '\0';
  return 0;
}
