/*
 * settings_info_dialog.h: the read-only summary of the settings (template 118) and its text
 * output part, shared with the wizard's output step.
 *
 *   OutputSummary         the format name (1287), the layout label (1355) and mode (1289)
 *   fill_settings_info    normalise the live settings' output fields and summarise them
 *   paper_size_text       "Letter", "A4 (L)" ... from a paper size value
 *   SettingsInfo          every value of dialog 118; an empty brightness or contrast removes
 *                         its label
 *   settings_info         the summary of the live settings, the document and the scanner
 *   SettingsInfoDialog, settings_info_dialog    the dialog, closed with OK
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_SETTINGS_INFO_DIALOG_H
#define QUILLORA_APP_SHELL_DIALOGS_SETTINGS_INFO_DIALOG_H

#include <QDialog>
#include <string>

#include "app/document/settings/settings_record.h"
#include "platform/win32/platform_window.h"

struct OutputSummary {
  std::string format_name, layout_label, layout_mode;
};
OutputSummary fill_settings_info(SettingsRecord *record);

std::string paper_size_text(int32_t paper_size);
// The scanner's device name, "" when it has none; false when the module cannot be bound.
bool scanner_device_name(const SettingsRecord &record, std::string *name);

struct SettingsInfo {
  std::string model = "?";
  std::string resolution, paper, brightness, contrast, mode, landscape;
  bool brightness_label = true, contrast_label = true;
  OutputSummary output;
  std::string merge, font_type, language, page_resolution;
};
SettingsInfo settings_info(SettingsRecord *record);

class SettingsInfoDialog : public QDialog {
 public:
  SettingsInfoDialog(const SettingsInfo &info, QWidget *parent = nullptr);
};

int settings_info_dialog(PlatformWindow *owner);

#endif
