/*
 * settings_info_dialog.cpp: dialog 118 and fill_settings_info.
 *
 *   fill_settings_info, paper_size_text, scanner_device_name, settings_info
 *   SettingsInfoDialog: four groups of label and value pairs, OK
 */
#include "app/shell/dialogs/settings_info_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/scanner_binding.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/text_format_rule.h"
#include "app/foundation/texts.h"
#include "app/shell/dialogs/dialog_support.h"

using namespace dialogs;

namespace {

// Turns the live settings record into display strings and shows them as read-only label and value
// pairs. settings_info_dialog passes the current settings to settings_info, which formats the
// fields, binds the scanner module for its device name and takes the output part from
// fill_settings_info. The finished SettingsInfo then goes to the dialog's constructor, which reads
// it while building the widgets and keeps no reference. Building the summary is not a pure read:
// fill_settings_info normalises the record it is given.
enum {
  TEXT_PAPER_FIRST = 5456, PAPER_LAST_INDEX = 20, PAPER_LANDSCAPE = 0x8000,
  TEXT_DPI = 5968, TEXT_OFF = 5971, TEXT_ON = 5972, TEMPLATE_INFO = 118
};

/* The layout mode text a table gives the format, 0 when no entry offers it in mode 2 or 3. */
unsigned mode_text_in(const OutputTableEntry *table, int count, OutputFormatCode f) {
  for (int i = 0; i < count; ++i) {
    // The f != 0 test keeps a zero format from matching an entry whose own lookup gives 0. The
    // first matching entry decides, and within an entry the retain code wins over the recreate
    // code.
    if (allowed_format_or_zero(table[i].code_retain_formatting) == f && f != 0) return 6469;
    if (allowed_format_or_zero(table[i].code_recreate_source) == f && f != 0) return 6470;
  }
  return 0;
}

std::string decimal(int32_t value) { return std::to_string(value); }

}  // namespace

OutputSummary fill_settings_info(SettingsRecord *record) {
  OutputSummary summary;
  if (record == nullptr) return summary;
  // Must come before the format code is read, so that the summary describes the normalised record.
  normalise_text_format(record, nullptr);
  const OutputFormatCode f = record->output_format_code;
  // When the send and file formats are the same code, the send name is shown.
  summary.format_name = text_of(static_cast<unsigned>(
      f == record->sendto_code ? record->sendto_name_text : record->file_name_text));
  summary.layout_label = text_of(6467);
  // 6468 stands when neither table matches. The send table is asked last, so it overrides the file
  // table: 6469 from the first and 6470 from the second gives 6470.
  unsigned mode = 6468;
  if (unsigned m = mode_text_in(output_file_table, OUTPUT_FILE_TABLE_COUNT, f)) mode = m;
  if (unsigned m = mode_text_in(output_send_table, OUTPUT_SEND_TABLE_COUNT, f)) mode = m;
  summary.layout_mode = text_plain(mode);
  return summary;
}

// The value is a paper index with a landscape flag in bit 0x8000. For example, 0x8001 gives index
// 1, so text 5457 followed by " (L)".
std::string paper_size_text(int32_t paper_size) {
  const int32_t index = paper_size & ~PAPER_LANDSCAPE;
  // Clearing the flag leaves all other bits, so negative values and stray high bits fail this
  // range check and give an empty string instead of an unrelated text.
  if (index < 0 || index > PAPER_LAST_INDEX) return std::string();
  std::string name = text_of(TEXT_PAPER_FIRST + static_cast<unsigned>(index));
  if ((paper_size & PAPER_LANDSCAPE) != 0) name += " (L)";
  return name;
}

// On true the module is still loaded and the caller must unload it; on false there is nothing to
// unload and name is untouched.
bool scanner_device_name(const SettingsRecord &record, std::string *name) {
  void *module = scanner_module_load(record.scanner_module, record.scanner_device, nullptr);
  if (module == nullptr) return false;
  const char *device = scanner_query_name(module, record.scanner_device);
  *name = device != nullptr ? device : "";
  return true;
}

SettingsInfo settings_info(SettingsRecord *record) {
  SettingsInfo info;
  if (record == nullptr) return info;
  std::string device;
  // Without a module name or a successful bind, the model keeps its default "?". A bound device
  // that reports no name shows an empty value instead.
  if (record->scanner_module[0] != '\0' && scanner_device_name(*record, &device)) {
    info.model = device;
    // Pairs with the load inside scanner_device_name. The device text was already copied into a
    // string, so it outlives the module.
    scanner_module_unload();
  }
  info.resolution = decimal(record->scan_resolution) + text_of(TEXT_DPI);
  info.paper = paper_size_text(record->paper_size);
  // A setting left to the scanner has no number to show, so the value stays empty and the flag
  // makes the dialog omit the label too.
  if (record->brightness != SCANNER_OWN_SETTING) {
    info.brightness = decimal(record->brightness);
  } else {
    info.brightness_label = false;
  }
  if (record->contrast != SCANNER_OWN_SETTING) {
    info.contrast = decimal(record->contrast);
  } else {
    info.contrast_label = false;
  }
  // Every colour mode other than 2 and 3 falls to text 5975.
  info.mode = text_plain(record->colour_mode == 2 ? 5973 : record->colour_mode == 3 ? 5974 : 5975);
  info.landscape = text_of(record->landscape != 0 ? TEXT_ON : TEXT_OFF);
  // The merge and font values below are read after this call, so they show the record as
  // normalised.
  info.output = fill_settings_info(record);
  info.merge = text_of(record->paragraph_mode != 0 ? TEXT_ON : TEXT_OFF);
  info.font_type = record->font_type == 0   ? text_plain(5164)
                   : record->font_type == 1 ? text_plain(6523)
                                            : std::string();
  char name[100];
  info.language = language_name(record->language, name, sizeof name) != nullptr ? name : "";
  // Needs both a raster and a current page; otherwise the value stays empty. A raster with no
  // positive resolution shows "?" before the unit.
  if (document_state().working_raster != nullptr && document_state().page_list.current_page >= 0) {
    const int32_t dpi = page_resolution(document_state().working_raster);
    info.page_resolution = (dpi > 0 ? decimal(dpi) : std::string("?")) + text_of(TEXT_DPI);
  }
  return info;
}

SettingsInfoDialog::SettingsInfoDialog(const SettingsInfo &info, QWidget *parent) : QDialog(parent) {
  setWindowTitle(qtext_of(7008));
  auto *layout = new QVBoxLayout(this);
  auto group = [&](int id, unsigned text) {
    auto *box = named(new QGroupBox(qtext_of(text)), id);
    layout->addWidget(box);
    return new QGridLayout(box);
  };
  auto row = [this](QGridLayout *grid, int label_id, unsigned label_text, int value_id,
                    const std::string &value, bool with_label = true) {
    // Read once, before the label is added: adding it grows the grid, and a second rowCount()
    // would put the value one row lower.
    const int r = grid->rowCount();
    // The value goes to column 1 even without a label, which keeps the values aligned.
    if (with_label) grid->addWidget(named(new QLabel(qtext_of(label_text)), label_id), r, 0);
    grid->addWidget(named(new QLabel(qtext(value)), value_id), r, 1);
  };
  QGridLayout *scanner = group(1345, 7009);
  row(scanner, 1348, 7012, 1280, info.model);
  row(scanner, 1350, 7014, 1281, info.resolution);
  row(scanner, 1351, 7015, 1282, info.paper);
  row(scanner, 1352, 7016, 1283, info.brightness, info.brightness_label);
  row(scanner, 1360, 7023, 1286, info.contrast, info.contrast_label);
  row(scanner, 5569, 7021, 1284, info.mode);
  row(scanner, 1356, 7022, 1285, info.landscape);
  QGridLayout *text = group(1346, 7010);
  row(text, 1353, 7017, 1287, info.output.format_name);
  row(text, 1354, 7018, 1288, info.merge);
  // Built by hand because row() takes a text number for its label, while this label arrives as
  // finished text in the summary.
  const int r = text->rowCount();
  text->addWidget(named(new QLabel(qtext(info.output.layout_label)), 1355), r, 0);
  text->addWidget(named(new QLabel(qtext(info.output.layout_mode)), 1289), r, 1);
  QGridLayout *document = group(1358, 6976);
  row(document, 1293, 6443, 1290, info.font_type);
  row(document, 1359, 7025, 1292, info.language);
  QGridLayout *page = group(1361, 5156);
  row(page, 1362, 7014, 1294, info.page_resolution);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  named(buttons->button(QDialogButtonBox::Ok), 1)->setText(qtext_of(7026));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

int settings_info_dialog(PlatformWindow *owner) {
  SettingsInfoDialog dialog(settings_info(current_settings()), dialog_parent(owner));
  return exec_dialog(TEMPLATE_INFO, &dialog);
}
