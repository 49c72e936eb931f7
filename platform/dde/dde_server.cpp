/*
 * dde_server.cpp: the remote-control server on a local socket.
 *
 *   dde_socket_path
 *   DdeServer::listen, close, adopt_descriptor
 *   accept_pending, take        every new peer checked before it is read (note 1)
 *   on_ready_read               bytes to frames, frames to the connection's queue
 *   serve                       the queue to the callback, one frame at a time (note 2)
 *   handle                      one frame: its transaction and the reply frame
 *   drop                        close a connection
 *
 * Notes
 *  1. The runtime folder (0700) keeps other users away from the socket already; the peer check
 *     is the second barrier, for a folder whose mode was changed or a socket passed on.
 *  2. The callback may run a nested event loop (a command that waits for a recognition run), in
 *     which this connection's readyRead fires again: the busy flag makes that call only queue
 *     the new frames, which the outer serve loop then takes in order. The connection record is
 *     shared, so that a drop during the callback leaves the outer loop a record to look at.
 */
#include "platform/dde/dde_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "platform/win32/folders.h"

namespace quillora::dde {

namespace {

constexpr size_t QUEUE_MAX = 64;

int peer_uid_from_kernel(int fd, uid_t *uid) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  *uid = credentials.uid;
  return 0;
}

}  // namespace

std::string dde_socket_path(const std::string &service) {
  char folder[4096];
  if (service.empty() || platform_runtime_folder(folder, sizeof folder) <= 0) return "";
  return std::string(folder) + "dde-" + service + ".sock";
}

struct DdeServer::Connection {
  QPointer<QLocalSocket> socket;
  DdeFrameReader reader{"CXPRW"};
  std::deque<DdeFrame> queue;
  bool busy = false;
  bool connected = false;  // a 'C' has come
  bool closed = false;
  std::string topic;
};

DdeServer::DdeServer(std::string service, DdeCallback callback, QObject *parent)
    : QObject(parent), service_(std::move(service)), callback_(callback),
      peer_uid_(peer_uid_from_kernel) {}

DdeServer::~DdeServer() { close(); }

bool DdeServer::listen(const std::string &socket_path) {
  if (socket_path.empty() || callback_ == nullptr) return false;
  close();
  QString path = QString::fromStdString(socket_path);
  QLocalServer::removeServer(path);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    delete server_;
    server_ = nullptr;
    return false;
  }
  path_ = socket_path;
  connect(server_, &QLocalServer::newConnection, this, [this] { accept_pending(); });
  return true;
}

void DdeServer::close() {
  while (!connections_.empty()) drop(connections_.begin()->second);
  if (server_ != nullptr) {
    server_->close();
    delete server_;
    server_ = nullptr;
    QLocalServer::removeServer(QString::fromStdString(path_));
  }
  path_.clear();
}

bool DdeServer::adopt_descriptor(int fd) {
  if (fd < 0) return false;
  auto *socket = new QLocalSocket(this);
  if (!socket->setSocketDescriptor(fd)) {
    delete socket;
    return false;
  }
  take(socket);
  return true;
}

void DdeServer::accept_pending() {
  while (server_ != nullptr && server_->hasPendingConnections()) {
    QLocalSocket *socket = server_->nextPendingConnection();
    if (socket != nullptr) take(socket);
  }
}

/* Note 1 */
void DdeServer::take(QLocalSocket *socket) {
  uid_t uid = 0;
  int fd = static_cast<int>(socket->socketDescriptor());
  if (fd < 0 || peer_uid_ == nullptr || peer_uid_(fd, &uid) != 0 || uid != geteuid()) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  auto connection = std::make_shared<Connection>();
  connection->socket = socket;
  connections_[socket] = connection;
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
  connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
    auto it = connections_.find(socket);
    if (it != connections_.end()) drop(it->second);
  });
  if (socket->bytesAvailable() > 0) on_ready_read(socket);
}

void DdeServer::on_ready_read(QLocalSocket *socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  std::shared_ptr<Connection> connection = it->second;
  QByteArray bytes = socket->readAll();
  connection->reader.feed(bytes.constData(), static_cast<size_t>(bytes.size()));
  for (;;) {
    DdeFrame frame;
    DdeFrameReader::Result result = connection->reader.next(&frame);
    if (result == DdeFrameReader::Result::need_more) break;
    if (result == DdeFrameReader::Result::bad || connection->queue.size() >= QUEUE_MAX) {
      drop(connection);
      return;
    }
    connection->queue.push_back(std::move(frame));
  }
  if (!connection->busy) serve(connection);
}

/* Note 2 */
void DdeServer::serve(const std::shared_ptr<Connection> &connection) {
  connection->busy = true;
  while (!connection->closed && !connection->queue.empty()) {
    DdeFrame frame = std::move(connection->queue.front());
    connection->queue.pop_front();
    std::string reply;
    if (!handle(*connection, frame, &reply)) {
      drop(connection);
      return;
    }
    if (connection->closed || connection->socket.isNull()) return;
    connection->socket->write(reply.data(), static_cast<qint64>(reply.size()));
    connection->socket->flush();
  }
  connection->busy = false;
}

bool DdeServer::handle(Connection &connection, const DdeFrame &frame, std::string *reply) {
  if (frame.type != 'C' && !connection.connected) return false;
  DdeResult result;
  switch (frame.type) {
    case 'C':
      connection.connected = true;
      connection.topic = frame.payload.substr(0, frame.payload.find('\0'));
      result = callback_(DdeTransaction::connect, connection.topic, "", "");
      break;
    case 'X': result = callback_(DdeTransaction::execute, connection.topic, "", frame.payload); break;
    case 'P': {
      size_t zero = frame.payload.find('\0');
      std::string item = frame.payload.substr(0, zero);
      std::string data = zero == std::string::npos ? "" : frame.payload.substr(zero + 1);
      result = callback_(DdeTransaction::poke, connection.topic, item, data);
      break;
    }
    case 'R':
      result = callback_(DdeTransaction::request, connection.topic,
                         frame.payload.substr(0, frame.payload.find('\0')), "");
      break;
    case 'W':
      result = callback_(DdeTransaction::which_topics, "", "",
                         frame.payload.substr(0, frame.payload.find('\0')));
      *reply = dde_frame_bytes('L', result.is_list ? result.list : "");
      return true;
    default: return false;
  }
  *reply = dde_answer_frame(result.value);
  return true;
}

void DdeServer::drop(const std::shared_ptr<Connection> &connection) {
  if (connection->closed) return;
  connection->closed = true;
  connection->queue.clear();
  QLocalSocket *socket = connection->socket.data();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->second == connection) {
      connections_.erase(it);
      break;
    }
  }
  if (socket != nullptr) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
}

}  // namespace quillora::dde
