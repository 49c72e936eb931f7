/*
 * bar_button.cpp: the bars' bevel, label font and plain menu texts.
 */
#include "app/shell/bars/bar_button.h"

#include <QPainter>

#include "app/foundation/texts.h"

namespace quillora::shell {

void draw_bevel(QPainter &painter, const QRect &r, bool up, bool double_line) {
  const int right = r.right(), bottom = r.bottom(), left = r.left(), top = r.top();
  painter.setPen(up ? Qt::white : kBarGrey);
  painter.drawLine(left, top, right, top);
  painter.drawLine(left, top, left, bottom);
  painter.setPen(up ? kBarGrey : Qt::white);
  painter.drawLine(left, bottom, right, bottom);
  painter.drawLine(right, top, right, bottom);
  if (!double_line) return;
  painter.setPen(kBarGrey);
  if (up) {
    painter.drawLine(left + 1, bottom - 1, right - 1, bottom - 1);
    painter.drawLine(right - 1, top + 1, right - 1, bottom - 1);
  } else {
    painter.drawLine(left + 1, top + 1, right - 1, top + 1);
    painter.drawLine(left + 1, top + 1, left + 1, bottom - 1);
  }
}

QFont bar_label_font(int pixel_height) {
  QFont font;
  if (interface_charset() == 0) font.setFamily("Arial");
  font.setPixelSize(pixel_height);
  font.setWeight(QFont::Light);
  return font;
}

std::string plain_text(int text_id) {
  char text[256];
  if (load_text(static_cast<unsigned>(text_id) & 0xFF00u, static_cast<unsigned>(text_id) & 0xFFu,
                text, sizeof text) == nullptr) {
    return "";
  }
  cut_at_tab(text);
  strip_accelerator(text);
  return text;
}

}  // namespace quillora::shell
