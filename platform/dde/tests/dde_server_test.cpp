// The remote-control server over a socket pair: the peer check, the frame rules, the order of
// one connection's frames while its callback waits in a nested event loop, replies held for a
// client that reads late, and the client against a listening server.
#include "platform/dde/dde_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/dde/dde_client.h"
#include "platform/dde/dde_frames.h"

namespace quillora::dde {
namespace {

std::vector<std::string> calls;
bool wait_in_loop = false;

DdeResult recording_callback(DdeTransaction type, const std::string &topic, const std::string &,
                             const std::string &data) {
  std::string text = data.substr(0, data.find('\0'));
  calls.push_back(std::to_string(static_cast<int>(type)) + " " + topic + " " + text);
  DdeResult result;
  if (type == DdeTransaction::connect) result.value = 1;
  if (type == DdeTransaction::execute) {
    if (text == "wait" && wait_in_loop) {
      QEventLoop loop;
      QTimer::singleShot(200, &loop, &QEventLoop::quit);
      loop.exec();
    }
    result.value = text == "bad" ? 0 : 0x8000;
  }
  if (type == DdeTransaction::which_topics) {
    result.is_list = true;
    result.list = std::string("VELA\0VOCR\0\0", 11);
  }
  return result;
}

int other_user(int, uid_t *uid) {
  *uid = geteuid() + 1;
  return 0;
}

QCoreApplication &app() {
  static int argc = 1;
  static char name[] = "dde_server_test";
  static char *argv[] = {name, nullptr};
  static QCoreApplication *instance = [] {
    signal(SIGPIPE, SIG_IGN);  // a write to a connection the server closed fails with EPIPE
    return new QCoreApplication(argc, argv);
  }();
  return *instance;
}

// Pumps events until fd has `want` bytes or is closed (answer "" and *closed) or time runs out.
std::string read_reply(int fd, size_t want, bool *closed, int timeout_ms = 3000) {
  std::string got;
  *closed = false;
  QElapsedTimer clock;
  clock.start();
  while (got.size() < want && clock.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5) <= 0) continue;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      *closed = true;
      break;
    }
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

struct Pair {
  int client = -1;
  DdeServer *server = nullptr;
  explicit Pair(bool foreign = false) {
    app();
    calls.clear();
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client = fds[0];
    server = new DdeServer("VELA", recording_callback);
    if (foreign) server->set_peer_uid_reader(other_user);
    EXPECT_TRUE(server->adopt_descriptor(fds[1]));
  }
  ~Pair() {
    close(client);
    delete server;
    QCoreApplication::processEvents();
  }
  // False when the server has closed the connection already.
  bool send(const std::string &bytes) const {
    return write(client, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
};

std::string text_frame(const std::string &text) { return dde_frame_bytes('X', text + '\0'); }

TEST(DdeServer, PeerOfAnotherUserIsClosedUnread) {
  Pair pair(true);
  (void)pair.send(dde_frame_bytes('C', "VOCR"));
  bool closed = false;
  EXPECT_EQ(read_reply(pair.client, 5, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(pair.server->connection_count(), 0);
}

TEST(DdeServer, ConnectExecuteAndTopicList) {
  Pair pair;
  ASSERT_TRUE(pair.send(dde_frame_bytes('C', "VOCR") + text_frame("[TEST]") + dde_frame_bytes('W', "")));
  bool closed = false;
  std::string reply = read_reply(pair.client, 10 + 16, &closed);
  EXPECT_EQ(reply, dde_answer_frame(1) + dde_answer_frame(0x8000) +
                       dde_frame_bytes('L', std::string("VELA\0VOCR\0\0", 11)));
  EXPECT_FALSE(closed);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "1 VOCR [TEST]");
}

TEST(DdeServer, BadFramesCloseTheConnection) {
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"execute before connect", text_frame("[TEST]")},
      {"oversized frame", dde_frame_bytes('C', "VOCR") + std::string("\x01\x00\x01\x00X", 5)},
      {"unknown type", dde_frame_bytes('C', "VOCR") + dde_frame_bytes('Q', "")},
  };
  for (const auto &c : cases) {
    Pair pair;
    ASSERT_TRUE(pair.send(c.bytes));
    bool closed = false;
    read_reply(pair.client, 1000, &closed);
    EXPECT_TRUE(closed) << c.what;
    for (const std::string &call : calls) EXPECT_EQ(call.rfind("1 ", 0), std::string::npos) << c.what;
  }
}

TEST(DdeServer, FramesOfABusyConnectionWaitTheirTurn) {
  Pair pair;
  wait_in_loop = true;
  ASSERT_TRUE(pair.send(dde_frame_bytes('C', "VOCR") + text_frame("wait")));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(pair.send(text_frame("bad") + text_frame("[TEST]")));
  bool closed = false;
  std::string reply = read_reply(pair.client, 4 * 9, &closed);
  wait_in_loop = false;
  EXPECT_EQ(reply, dde_answer_frame(1) + dde_answer_frame(0x8000) + dde_answer_frame(0) +
                       dde_answer_frame(0x8000));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1], "1 VOCR wait");
  EXPECT_EQ(calls[2], "1 VOCR bad");
}

TEST(DdeServer, RepliesWaitForAClientThatReadsLate) {
  // A client that sends a thousand requests before it reads: the replies fill the socket long
  // before the client reads them, and every one of them still arrives, whole and in order.
  Pair pair;
  ASSERT_TRUE(pair.send(dde_frame_bytes('C', "VOCR")));
  const std::string list = dde_frame_bytes('L', std::string("VELA\0VOCR\0\0", 11));
  for (int batch = 0; batch < 20; ++batch) {
    std::string frames;
    for (int i = 0; i < 50; ++i) frames += dde_frame_bytes('W', "");
    ASSERT_TRUE(pair.send(frames)) << "batch " << batch;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  std::string expected = dde_answer_frame(1);
  for (int i = 0; i < 1000; ++i) expected += list;
  bool closed = false;
  EXPECT_EQ(read_reply(pair.client, expected.size(), &closed, 10000), expected);
  EXPECT_FALSE(closed);
  EXPECT_EQ(calls.size(), 1001u);
}

TEST(DdeServer, ClientTalksToAListeningServer) {
  app();
  calls.clear();
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
  ASSERT_EQ(mkdir((runtime.path() + "/quillora").toUtf8().constData(), 0700), 0);
  std::string path = dde_socket_path("VELA");
  // A stale socket file of a dead server is replaced.
  ASSERT_EQ(close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  DdeServer server("VELA", recording_callback);
  ASSERT_TRUE(server.listen(path));
  // The client blocks; the server needs the event loop: run the client on a thread of its own.
  std::optional<uint32_t> answer;
  bool connected = false;
  std::thread client([&] {
    DdeClient c;
    connected = c.connect("VELA", "VOCR", 3000);
    if (connected) answer = c.execute("[TEST]", 3000);
  });
  QElapsedTimer clock;
  clock.start();
  while (!answer && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  client.join();
  EXPECT_TRUE(connected);
  EXPECT_EQ(answer, 0x8000u);
  DdeClient none;
  EXPECT_FALSE(none.connect("NOSERVICE", "VOCR", 250));
}

}  // namespace
}  // namespace quillora::dde
