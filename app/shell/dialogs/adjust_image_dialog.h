/*
 * adjust_image_dialog.h: the image adjustment dialog (template 190): the current page's
 * conversion to black and white done again with other settings (colour smoothing, automatic or
 * manual threshold) and small specks removed, watched in the page view before OK keeps it.
 *
 *   AdjustImageModel     the dialog's state and rules for the current page: enable states,
 *                        despeckle texts, Apply, OK, Cancel
 *   AdjustImageDialog    the thin dialog: smoothing box, brightness group with its radios and
 *                        threshold slider, despeckle slider with its texts, Apply, Help
 *   adjust_image_dialog  run for the current page: 1 OK, 0 Cancel (or no page)
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_ADJUST_IMAGE_DIALOG_H
#define QUILLORA_APP_SHELL_DIALOGS_ADJUST_IMAGE_DIALOG_H

#include <stdint.h>

#include <QDialog>
#include <string>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "platform/win32/platform_window.h"

enum {
  ADJUST_TEMPLATE = 190, ADJUST_APPLY = 363, ADJUST_SMOOTHING = 364, ADJUST_AUTOMATIC = 365,
  ADJUST_MANUAL = 366, ADJUST_DESPECKLE = 367, ADJUST_THRESHOLD = 5504, ADJUST_BRIGHTNESS = 1344,
  ADJUST_DESPECKLE_TITLE = 1347, ADJUST_DESPECKLE_MIN = 1348, ADJUST_DESPECKLE_MAX = 1349,
  ADJUST_THRESHOLD_VALUE = 1350, ADJUST_WARNING = 1351, ADJUST_LIGHTEN = 1345, ADJUST_DARKEN = 1346,
  ADJUST_HELP = 5491, ADJUST_THRESHOLD_LOW = 10, ADJUST_THRESHOLD_HIGH = 245,
  ADJUST_THRESHOLD_DEFAULT = 127, ADJUST_MAX_DESPECKLE_DEFAULT = 20
};

class AdjustImageModel {
 public:
  explicit AdjustImageModel(int32_t page);
  bool valid() const { return page_ >= 0; }
  int max_despeckle() const { return max_despeckle_; }

  bool smoothing_enabled() const;
  bool brightness_enabled() const;
  bool threshold_enabled() const;
  std::string despeckle_title() const;
  std::string despeckle_warning() const;

  int32_t size() const { return size_; }
  bool smoothing() const { return smoothing_; }
  bool automatic() const { return automatic_; }
  int32_t threshold() const { return threshold_; }
  bool changed() const { return changed_; }
  void set_size(int32_t size);
  void set_smoothing(bool on);
  void set_automatic(bool automatic);
  void set_threshold(int32_t threshold);

  // Apply: binarise again and despeckle when something changed since the last Apply.
  void apply();
  void ok();
  void cancel();

 private:
  PageRecord &page() const { return document_state().page_list.pages[page_]; }
  int32_t page_ = -1;
  int max_despeckle_ = ADJUST_MAX_DESPECKLE_DEFAULT;
  int32_t size_ = 0;
  bool smoothing_ = false;
  bool automatic_ = true;
  int32_t threshold_ = ADJUST_THRESHOLD_DEFAULT;
  bool changed_ = true;
};

class AdjustImageDialog : public QDialog {
 public:
  AdjustImageDialog(AdjustImageModel *model, QWidget *parent = nullptr);
  void accept() override;
  void reject() override;

 private:
  void show_states();
  AdjustImageModel *model_;
};

extern "C" int adjust_image_dialog(PlatformWindow *owner);

#endif
