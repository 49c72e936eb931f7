/*
 * dde_server.cpp: the remote-control server on a local socket.
 *
 *   dde_socket_path
 *   DdeServer::listen, close, adopt_descriptor
 *   accept_pending, take        every new peer checked before it is read (note 1)
 *   on_ready_read               bytes to frames, frames to the connection's queue
 *   serve                       the queue to the callback, one frame at a time (note 2)
 *   handle                      one frame: its transaction and the reply frame
 *   send, write_pending         reply bytes to the socket as it takes them (note 3)
 *   drop                        close a connection
 *
 * Notes
 *  1. The runtime folder (0700) keeps other users away from the socket already; the peer check
 *     is the second barrier, for a folder whose mode was changed or a socket passed on.
 *  2. The callback may run a nested event loop (a command that waits for a recognition run), in
 *     which this connection's readyRead fires again: the busy flag makes that call only queue
 *     the new frames, which the outer serve loop then takes in order. The connection record is
 *     shared, so that a drop during the callback leaves the outer loop a record to look at.
 *  3. The sockets are the kernel's own (non-blocking, watched by socket notifiers of the event
 *     loop): a reply the socket cannot take at once waits in the connection's outgoing bytes
 *     until the socket is writable again, and a peer that has gone ends the connection. The
 *     program then needs no network library of the toolkit (with its Kerberos, proxy and
 *     resolver libraries), which every start, the unattended runs too, would load and link.
 */
#include "platform/dde/dde_server.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <deque>

#include <QSocketNotifier>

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

// A notifier that fires no more, deleted once the event loop is back (it may be the one whose
// signal is being handled).
void retire(QSocketNotifier *notifier) {
  if (notifier == nullptr) return;
  notifier->setEnabled(false);
  notifier->disconnect();
  notifier->deleteLater();
}

}  // namespace

std::string dde_socket_path(const std::string &service) {
  char folder[4096];
  if (service.empty() || platform_runtime_folder(folder, sizeof folder) <= 0) return "";
  return std::string(folder) + "dde-" + service + ".sock";
}

struct DdeServer::Connection {
  int fd = -1;
  QSocketNotifier *readable = nullptr;
  QSocketNotifier *writable = nullptr;  // enabled while outgoing bytes wait (note 3)
  DdeFrameReader reader{"CXPRW"};
  std::deque<DdeFrame> queue;
  std::string outgoing;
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
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  unlink(socket_path.c_str());  // a stale socket: no live server owns it (contract)
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  if (chmod(socket_path.c_str(), S_IRWXU) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    unlink(socket_path.c_str());
    return false;
  }
  listener_ = fd;
  path_ = socket_path;
  accept_notifier_ = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
  connect(accept_notifier_, &QSocketNotifier::activated, this, [this] { accept_pending(); });
  return true;
}

void DdeServer::close() {
  while (!connections_.empty()) drop(connections_.begin()->second);
  if (listener_ >= 0) {
    retire(accept_notifier_);
    accept_notifier_ = nullptr;
    ::close(listener_);
    listener_ = -1;
    unlink(path_.c_str());
  }
  path_.clear();
}

bool DdeServer::adopt_descriptor(int fd) {
  if (fd < 0) return false;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  take(fd);
  return true;
}

void DdeServer::accept_pending() {
  while (listener_ >= 0) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none waiting (or a peer that went before it was taken)
    }
    take(fd);
  }
}

/* Note 1 */
void DdeServer::take(int fd) {
  uid_t uid = 0;
  if (peer_uid_ == nullptr || peer_uid_(fd, &uid) != 0 || uid != geteuid()) {
    ::close(fd);
    return;
  }
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  connection->readable = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
  connection->writable = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Write, this);
  connection->writable->setEnabled(false);
  connections_[fd] = connection;
  std::weak_ptr<Connection> weak = connection;
  connect(connection->readable, &QSocketNotifier::activated, this, [this, weak] {
    if (std::shared_ptr<Connection> c = weak.lock()) on_ready_read(c);
  });
  connect(connection->writable, &QSocketNotifier::activated, this, [this, weak] {
    if (std::shared_ptr<Connection> c = weak.lock()) write_pending(c);
  });
}

void DdeServer::on_ready_read(const std::shared_ptr<Connection> &connection) {
  bool ended = false;
  while (!connection->closed) {
    char bytes[4096];
    const ssize_t n = ::read(connection->fd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    connection->reader.feed(bytes, static_cast<size_t>(n));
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
  }
  if (!connection->busy) serve(connection);
  if (ended) drop(connection);  // the peer has gone: what it sent before going was served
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
    if (connection->closed) return;
    send(connection, reply);
  }
  connection->busy = false;
}

/* Note 3 */
void DdeServer::send(const std::shared_ptr<Connection> &connection, const std::string &bytes) {
  connection->outgoing += bytes;
  write_pending(connection);
}

void DdeServer::write_pending(const std::shared_ptr<Connection> &connection) {
  while (!connection->closed && !connection->outgoing.empty()) {
    const ssize_t n = ::send(connection->fd, connection->outgoing.data(), connection->outgoing.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      connection->outgoing.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      connection->writable->setEnabled(true);
      return;
    } else {
      drop(connection);
      return;
    }
  }
  if (!connection->closed) connection->writable->setEnabled(false);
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

void DdeServer::drop(const std::shared_ptr<Connection> &given) {
  const std::shared_ptr<Connection> connection = given;  // `given` may be the record erased below
  if (connection->closed) return;
  connection->closed = true;
  connection->queue.clear();
  connection->outgoing.clear();
  connections_.erase(connection->fd);
  retire(connection->readable);
  retire(connection->writable);
  connection->readable = connection->writable = nullptr;
  ::close(connection->fd);
  connection->fd = -1;
}

}  // namespace quillora::dde
