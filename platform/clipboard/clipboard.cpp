/*
 * clipboard.cpp: the system clipboard through Qt (see clipboard.h).
 *
 *   clipboard_put_text, clipboard_clear, clipboard_lcid, clipboard_text
 */
#include "platform/clipboard/clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Puts text and an optional locale identifier on the system clipboard and reads them back, with
// board as the gate that makes every function report failure or nothing when there is no GUI
// application.
constexpr const char *kTextType = "text/plain;charset=utf-8";
constexpr const char *kLcidType = "application/x-quillora-lcid";

QClipboard *board() {
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) return nullptr;
  return QGuiApplication::clipboard();
}

}  // namespace

extern "C" int clipboard_put_text(const char *utf8, size_t length, uint32_t lcid) {
  QClipboard *c = board();
  if (c == nullptr || (utf8 == nullptr && length > 0)) return 0;
  auto *data = new QMimeData();
  // The length counts bytes, so the text needs no closing zero; a null pointer is accepted only
  // with length 0.
  const QByteArray bytes(utf8 != nullptr ? utf8 : "", static_cast<qsizetype>(length));
  data->setData(kTextType, bytes);
  data->setText(QString::fromUtf8(bytes));
  if (lcid != 0) {
    // Low byte first on any machine: 1033 (0x0409) is stored as 09 04 00 00.
    const char le[4] = {static_cast<char>(lcid & 0xFF), static_cast<char>((lcid >> 8) & 0xFF),
                        static_cast<char>((lcid >> 16) & 0xFF), static_cast<char>(lcid >> 24)};
    data->setData(kLcidType, QByteArray(le, 4));
  }
  // The clipboard takes ownership of data, so it must not be deleted here.
  c->setMimeData(data);
  return 1;
}

extern "C" int clipboard_clear(void) {
  QClipboard *c = board();
  if (c == nullptr) return 0;
  c->clear();
  return 1;
}

extern "C" int64_t clipboard_lcid(void) {
  QClipboard *c = board();
  const QMimeData *data = c != nullptr ? c->mimeData() : nullptr;
  if (data == nullptr || !data->hasFormat(kLcidType)) return -1;
  const QByteArray b = data->data(kLcidType);
  if (b.size() != 4) return -1;
  // The unsigned casts stop bytes above 0x7F from being sign-extended, so a stored identifier
  // never reads as negative and -1 stays distinct.
  return static_cast<int64_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8) |
                              (static_cast<uint8_t>(b[2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24));
}

std::string clipboard_text() {
  QClipboard *c = board();
  const QMimeData *data = c != nullptr ? c->mimeData() : nullptr;
  if (data == nullptr) return {};
  // The exact UTF-8 bytes are preferred; other text formats go through Qt's conversion.
  if (data->hasFormat(kTextType)) return data->data(kTextType).toStdString();
  return data->text().toStdString();
}
