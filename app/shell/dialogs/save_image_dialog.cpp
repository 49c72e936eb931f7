/*
 * save_image_dialog.cpp: the file dialog of the image saves (see save_image_dialog.h).
 *
 *   text_of, filters_for_mode, title_for_mode, save_image_dialog, save_image_dialog_install,
 *   save_image_dialog_set_fill
 */
#include "app/shell/dialogs/save_image_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QStringList>

#include <cstdio>
#include <string>

#include "app/foundation/texts.h"
#include "app/output/images/page_saving.h"
#include "platform/imaging/bitmap.h"
#include "platform/ui/prompter.h"
#include "platform/win32/documents_folder.h"

namespace {

// Asks for the file name and format of an image save, taking its mode, colour flag and JPEG
// quality from the shared page saving state. save_image_dialog adds its own controls to a
// QFileDialog, lets the optional g_fill function preset them, and runs the dialog through the
// prompter. The name, format and state are written only after a usable name was chosen.
void (*g_fill)(QFileDialog *) = nullptr;

// The loaded text may lie in the local buffer, so it is copied into a QString before returning. A
// missing text gives the fallback.
QString text_of(unsigned group, unsigned index, const char *fallback) {
  char buffer[256];
  const char *t = load_text(group, index, buffer, sizeof buffer);
  return QString::fromUtf8(t != nullptr ? t : fallback);
}

// These strings are also compared with the selected filter to find the format, so the list and the
// comparisons must share them.
const char *const kTiff = "TIFF (*.tif *.tiff)";
const char *const kPcx = "Zsoft Paintbrush (*.pcx)";
const char *const kJpeg = "JPEG (*.jpg *.jpeg)";

QStringList filters_for_mode(int mode) {
  if (mode == IMAGE_SAVE_ALL) return {kTiff};
  return {kTiff, kPcx, kJpeg};
}

QString title_for_mode(int mode) {
  char buffer[256];
  const unsigned id = mode == IMAGE_SAVE_CURRENT ? 6442 : mode == IMAGE_SAVE_ALL ? 5122 : 6438;
  const char *fallback = mode == IMAGE_SAVE_CURRENT ? "Save &Full Page as Image..."
                         : mode == IMAGE_SAVE_ALL   ? "Save All &Pages as Image..."
                                                    : "Save &Graphics...";
  const char *t = load_text(0, id, buffer, sizeof buffer);
  std::snprintf(buffer, sizeof buffer, "%s", t != nullptr ? t : fallback);
  strip_accelerator(buffer);
  return QString::fromUtf8(buffer);
}

}  // namespace

// The owner is not used. file carries the suggested name in and the chosen one out, and must hold
// IMAGE_SAVE_NAME_SIZE bytes. Each return of 0 comes before this function has written to file,
// format or state.
int save_image_dialog(PlatformWindow *, char *file, int32_t *format) {
  if (file == nullptr || format == nullptr) return 0;
  PageSavingState *state = page_saving_state();
  QFileDialog dialog;
  // A native dialog has no Qt layout to which the extra controls below could be added.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowTitle(title_for_mode(state->image_save_mode));
  dialog.setNameFilters(filters_for_mode(state->image_save_mode));
  dialog.selectNameFilter(kTiff);
  dialog.setDefaultSuffix("tif");
  char folder[1024];
  if (platform_documents_folder(folder, sizeof folder) >= 0) dialog.setDirectory(QString::fromUtf8(folder));
  if (file[0] != '\0') dialog.selectFile(QString::fromUtf8(file));

  // The added controls live on the stack but become children of the dialog. They must be declared
  // after it: they are then destroyed first and leave its child list, so the dialog does not
  // delete them a second time.
  QCheckBox colour(text_of(5888, 85, "&Greyscale") + " / " + text_of(5888, 86, "&Color"));
  colour.setObjectName("ctl_5569");
  colour.setChecked(state->save_keep_colour != 0);
  colour.setEnabled(state->save_keep_colour != 0);
  QLabel quality(text_of(5120, 21, "Quality")), least(text_of(5120, 23, "Least")), best(text_of(5120, 22, "Best"));
  quality.setObjectName("ctl_1345");
  least.setObjectName("ctl_1346");
  best.setObjectName("ctl_1347");
  QSlider slider(Qt::Horizontal);
  slider.setObjectName("ctl_5504");
  slider.setRange(1, 10);
  const int level = state->jpeg_quality_level;
  // A stored level outside 1 to 10 starts the slider at 8: 0 gives 8, while 10 stays 10.
  slider.setValue(level >= 1 && level <= 10 ? level : 8);
  if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
    // The new rows go below the existing ones. With 4 rows present, the check box takes row 4, the
    // labels row 5 and the slider row 6.
    const int row = grid->rowCount();
    grid->addWidget(&colour, row, 0, 1, -1);
    grid->addWidget(&quality, row + 1, 0);
    grid->addWidget(&least, row + 1, 1, Qt::AlignLeft);
    grid->addWidget(&slider, row + 2, 0, 1, -1);
    grid->addWidget(&best, row + 1, 2, Qt::AlignRight);
  }
  auto show_quality = [&](const QString &filter) {
    const bool jpeg = filter == kJpeg;
    for (QWidget *w : {static_cast<QWidget *>(&quality), static_cast<QWidget *>(&least),
                       static_cast<QWidget *>(&best), static_cast<QWidget *>(&slider)})
      w->setVisible(jpeg);
  };
  // filterSelected reports only later changes by the user, so the first state is set by hand.
  show_quality(dialog.selectedNameFilter());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, show_quality);
  if (g_fill != nullptr) g_fill(&dialog);

  if (quillora::ui::prompter().run_dialog(180, &dialog) != 1) return 0;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return 0;
  const QByteArray name = files.front().toUtf8();
  // A name that is too long is refused, not cut. The size counts UTF-8 bytes without the
  // terminating zero, so IMAGE_SAVE_NAME_SIZE - 1 bytes still fit.
  if (name.size() >= IMAGE_SAVE_NAME_SIZE) return 0;
  std::snprintf(file, IMAGE_SAVE_NAME_SIZE, "%s", name.constData());
  // This must come before the format is chosen, because the TIFF branch reads the flag. A disabled
  // box leaves it as it was.
  if (colour.isEnabled()) state->save_keep_colour = colour.isChecked() ? 1 : 0;
  const QString filter = dialog.selectedNameFilter();
  if (filter == kJpeg) {
    state->jpeg_quality_level = slider.value();
    *format = IMAGING_FORMAT_JPEG;
  } else if (filter == kPcx) {
    *format = IMAGING_FORMAT_PCX;
  } else {
    *format = state->save_keep_colour ? IMAGING_FORMAT_TIFF : IMAGING_FORMAT_TIFF_BILEVEL;
  }
  return 1;
}

void save_image_dialog_install() { page_saving_set_dialog(save_image_dialog); }

// The function stays in force for later dialogs until it is replaced. Null turns it off.
void save_image_dialog_set_fill(void (*fill)(QFileDialog *)) { g_fill = fill; }
