/*
 * dde_server.h: the remote-control server of one service on a local socket
 * (<runtime folder>/dde-<service>.sock).
 *
 *   DdeTransaction    what a client frame asks: connect, execute, poke, request, which topics
 *   DdeResult         the callback's answer: a value ('A'), or a name list ('L') for which-topics
 *   DdeCallback       the program's transaction handler
 *   DdeServer         listens, checks each peer, cuts frames, hands them to the callback in order
 *   dde_socket_path   the socket path of a service ("" when no runtime folder is known)
 *
 * Contract
 *  - listen removes a stale socket of the same path first (the caller holds the instance lock, so
 *    no live server owns it) and answers false when the server cannot listen.
 *  - A peer whose user id (SO_PEERCRED) is not the server's effective user id is closed before any
 *    of its bytes is read.
 *  - A frame longer than 65,536 bytes, of a type a client does not send, or any frame before the
 *    first 'C' closes the connection; so do more than 64 frames waiting on one connection.
 *  - Frames are handled on the thread of the event loop, one connection's in order: while the
 *    callback of one frame runs (it may run a nested event loop) that connection's later frames
 *    wait, and other connections are served. The answer of a frame whose connection has gone
 *    meanwhile is dropped.
 *  - set_peer_uid_reader replaces the SO_PEERCRED query (tests); adopt_descriptor takes a
 *    connected socket as if it had been accepted.
 */
#ifndef QUILLORA_PLATFORM_DDE_DDE_SERVER_H
#define QUILLORA_PLATFORM_DDE_DDE_SERVER_H

#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include <QObject>

#include "platform/dde/dde_frames.h"

class QSocketNotifier;

namespace quillora::dde {

enum class DdeTransaction { connect, execute, poke, request, which_topics };

struct DdeResult {
  uint32_t value = 0;
  bool is_list = false;
  std::string list;  // 'L' payload when is_list
};

// topic: the connection's topic ("" for which-topics' own argument, given in data); item: the
// poke or request item; data: the execute or poke data, or the topic asked by which-topics.
using DdeCallback = DdeResult (*)(DdeTransaction type, const std::string &topic,
                                  const std::string &item, const std::string &data);

std::string dde_socket_path(const std::string &service);

class DdeServer : public QObject {
 public:
  DdeServer(std::string service, DdeCallback callback, QObject *parent = nullptr);
  ~DdeServer() override;

  bool listen(const std::string &socket_path);
  // Closes every connection and removes the socket.
  void close();
  bool adopt_descriptor(int fd);
  void set_peer_uid_reader(int (*reader)(int fd, uid_t *uid)) { peer_uid_ = reader; }
  int connection_count() const { return static_cast<int>(connections_.size()); }

 private:
  struct Connection;
  void accept_pending();
  void take(int fd);
  void on_ready_read(const std::shared_ptr<Connection> &connection);
  void serve(const std::shared_ptr<Connection> &connection);
  void send(const std::shared_ptr<Connection> &connection, const std::string &bytes);
  void write_pending(const std::shared_ptr<Connection> &connection);
  void drop(const std::shared_ptr<Connection> &connection);
  bool handle(Connection &connection, const DdeFrame &frame, std::string *reply);

  std::string service_;
  DdeCallback callback_;
  int listener_ = -1;
  QSocketNotifier *accept_notifier_ = nullptr;
  std::string path_;
  int (*peer_uid_)(int fd, uid_t *uid);
  std::map<int, std::shared_ptr<Connection>> connections_;  // by descriptor
};

}  // namespace quillora::dde

#endif
