/*
 * dde_client.cpp: the client of the remote-control socket.
 *
 *   DdeClient::connect, execute, which_topics, disconnect, connected
 *   transact        send one frame and read the one answer frame (note 1)
 *
 * Notes
 *  1. Each transaction waits for exactly one answer; bytes that arrive before the whole frame are
 *     kept in a reader, and the wait is cut to what is left of the time-out after each part.
 *  2. The socket is the kernel's own, waited on with poll: the client needs no event loop and no
 *     network library of the toolkit.
 */
#include "platform/dde/dde_client.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/dde/dde_frames.h"
#include "platform/dde/dde_server.h"

namespace quillora::dde {

namespace {

constexpr int RETRY_MS = 100;

// Milliseconds left of timeout_ms since start (0 once it has passed).
int left_of(std::chrono::steady_clock::time_point start, int timeout_ms) {
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const long long left = timeout_ms - static_cast<long long>(spent.count());
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits up to timeout_ms for fd to be ready for `events`; false on time-out or error.
bool wait_for(int fd, short events, int timeout_ms) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

DdeClient::DdeClient() = default;
DdeClient::~DdeClient() { disconnect(); }

bool DdeClient::connected() const { return fd_ >= 0; }

bool DdeClient::connect(const std::string &service, const std::string &topic, int timeout_ms) {
  disconnect();
  std::string path = dde_socket_path(service);
  if (path.empty() || topic.empty()) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) break;
    disconnect();
    const int left = left_of(start, timeout_ms);
    if (left <= 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(left < RETRY_MS ? left : RETRY_MS));
  }
  const int left = left_of(start, timeout_ms);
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
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

/* Note 1 */
std::optional<std::string> DdeClient::transact(char type, const std::string &payload,
                                               char answer_type, int timeout_ms) {
  if (!connected() || payload.size() + 1 > DDE_FRAME_MAX) return std::nullopt;
  const std::string bytes = dde_frame_bytes(type, payload);
  const auto start = std::chrono::steady_clock::now();
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return std::nullopt;
    const int left = left_of(start, timeout_ms);
    if (left <= 0 || !wait_for(fd_, POLLOUT, left)) return std::nullopt;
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
    char chunk[4096];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      reader.feed(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return std::nullopt;  // the server closed the conversation
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    const int left = left_of(start, timeout_ms);
    if (left <= 0 || !wait_for(fd_, POLLIN, left)) return std::nullopt;
  }
}

}  // namespace quillora::dde
