/*
 * pictures.cpp: placeholder pictures of the wizard and the text format dialog.
 */
#include "app/shell/dialogs/pictures.h"

#include <QPainter>
#include <QString>

namespace {

QImage draw_placeholder(int width, int height, int number, QColor tint, int lines) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(tint);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  // A one-pixel outline extends one pixel past the rectangle's size, so the full size would put
  // the right and bottom edges outside the image.
  painter.drawRect(0, 0, width - 1, height - 1);
  // The width sets the margin on all four sides: 180 x 260 gives 30, hence a 120 x 200 page.
  const int margin = width / 6;
  const QRect page(margin, margin, width - 2 * margin, height - 2 * margin);
  painter.fillRect(page, Qt::white);
  painter.drawRect(page);
  for (int i = 0; i < lines; ++i) {
    // Dividing by lines + 2 leaves room for the number below: 7 lines on a 200 high page end 155
    // under its top.
    const int y = page.top() + (i + 1) * page.height() / (lines + 2);
    painter.drawLine(page.left() + 4, y, page.right() - 4 - (i % 3) * 6, y);
  }
  painter.drawText(page, Qt::AlignBottom | Qt::AlignHCenter, QString::number(number));
  return image;
}

}  // namespace

QImage dialog_picture(const char *name) {
  if (name == nullptr) return QImage();
  const QString n = QString::fromLatin1(name).toLower();
  bool ok = false;
  if (n.startsWith(QLatin1String("wizard"))) {
    const int step = n.mid(6).toInt(&ok);
    // The length test turns away spellings toInt accepts, such as "wizard01".
    if (!ok || step < 1 || step > 6 || n.size() != 7) return QImage();
    return draw_placeholder(180, 260, step, QColor(0x40, 0x60, 0xA0), 6 + step);
  }
  if (n.startsWith(QLatin1String("fmtopt"))) {
    const int mode = n.mid(6).toInt(&ok);
    if (!ok || mode < 1 || mode > 3 || n.size() != 7) return QImage();
    // Modes 1 to 3 get 4, 6 and 8 lines.
    return draw_placeholder(72, 90, mode, QColor(0xC0, 0xC0, 0xC0), 2 + 2 * mode);
  }
  return QImage();
}
