/*
 * dde_client.cpp: the client of the remote-control socket.
 *
 *   DdeClient::connect, execute, which_topics, disconnect, connected
 *   transact        send one frame and read the one answer frame (note 1)
 *
 * Notes
 *  1. Each transaction waits for exactly one answer; bytes that arrive before the whole frame are
 *     kept in a reader, and the wait is cut to what is left of the time-out after each part.
 */
#include "platform/dde/dde_client.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include "platform/dde/dde_frames.h"
#include "platform/dde/dde_server.h"

namespace quillora::dde {

namespace {
constexpr int RETRY_MS = 100;
}  // namespace

DdeClient::DdeClient() = default;
DdeClient::~DdeClient() { disconnect(); }

bool DdeClient::connected() const {
  return socket_ != nullptr && socket_->state() == QLocalSocket::ConnectedState;
}

bool DdeClient::connect(const std::string &service, const std::string &topic, int timeout_ms) {
  disconnect();
  std::string path = dde_socket_path(service);
  if (path.empty() || topic.empty()) return false;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    socket_ = std::make_unique<QLocalSocket>();
    socket_->connectToServer(QString::fromStdString(path));
    int left = timeout_ms - static_cast<int>(clock.elapsed());
    if (socket_->waitForConnected(left > 0 ? left : 0)) break;
    socket_.reset();
    left = timeout_ms - static_cast<int>(clock.elapsed());
    if (left <= 0) return false;
    QThread::msleep(static_cast<unsigned long>(left < RETRY_MS ? left : RETRY_MS));
  }
  int left = timeout_ms - static_cast<int>(clock.elapsed());
  std::optional<std::string> answer = transact('C', topic, 'A', left > 1000 ? left : 1000);
  if (!answer) {
    disconnect();
    return false;
  }
  return true;
}

std::optional<uint32_t> DdeClient::execute(const std::string &text, int timeout_ms) {
  std::string payload = text;
  payload.push_back('\0');
  std::optional<std::string> answer = transact('X', payload, 'A', timeout_ms);
  if (!answer) return std::nullopt;
  DdeFrame frame{'A', *answer};
  return dde_answer_value(frame);
}

std::optional<std::string> DdeClient::which_topics(const std::string &topic, int timeout_ms) {
  return transact('W', topic, 'L', timeout_ms);
}

void DdeClient::disconnect() {
  if (socket_ == nullptr) return;
  socket_->abort();
  socket_.reset();
}

/* Note 1 */
std::optional<std::string> DdeClient::transact(char type, const std::string &payload,
                                               char answer_type, int timeout_ms) {
  if (!connected() || payload.size() + 1 > DDE_FRAME_MAX) return std::nullopt;
  std::string bytes = dde_frame_bytes(type, payload);
  socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  QElapsedTimer clock;
  clock.start();
  while (socket_->bytesToWrite() > 0) {
    int left = timeout_ms - static_cast<int>(clock.elapsed());
    if (left <= 0 || !socket_->waitForBytesWritten(left)) return std::nullopt;
  }
  DdeFrameReader reader("AL");
  for (;;) {
    DdeFrame frame;
    DdeFrameReader::Result result = reader.next(&frame);
    if (result == DdeFrameReader::Result::bad) return std::nullopt;
    if (result == DdeFrameReader::Result::frame) {
      if (frame.type != answer_type) return std::nullopt;
      return frame.payload;
    }
    if (socket_->bytesAvailable() == 0) {
      int left = timeout_ms - static_cast<int>(clock.elapsed());
      if (left <= 0 || !socket_->waitForReadyRead(left)) return std::nullopt;
    }
    QByteArray chunk = socket_->readAll();
    reader.feed(chunk.constData(), static_cast<size_t>(chunk.size()));
  }
}

}  // namespace quillora::dde
