/*
 * dde_service.cpp: the program's remote-control service "VELA" with its one topic "VOCR".
 *
 *   dde_server_start   listen on the service's socket; the program's operations for the commands
 *   dde_server_stop    end the waits (run_ended), close every connection, remove the socket
 *   dde_callback       one transaction (note 1)
 *
 * Notes
 *  1. Connect is always accepted (the socket's folder and the peer check keep other users out).
 *     Which-topics answers the one pair ("VELA", "VOCR") for no topic or "VOCR", else nothing.
 *     Poke and request are not processed (0). Execute on another topic answers 0; on "VOCR" the
 *     command text is at most 131 bytes, ending at its first zero byte (a longer text is read as
 *     its first 131), and the interpreter's answer goes back as it is.
 *  2. A server that cannot listen is simply absent; the program goes on (noted on stderr).
 */
#include <stdio.h>
#include <string.h>

#include <string>

#include "app/foundation/run_state.h"
#include "app/remote/command_interpreter.h"
#include "app/remote/dde_service.h"
#include "app/remote/remote_control.h"
#include "platform/dde/dde_server.h"

namespace {

using quillora::dde::DdeResult;
using quillora::dde::DdeServer;
using quillora::dde::DdeTransaction;

const char kService[] = "VELA";
const char kTopic[] = "VOCR";

DdeServer *server = nullptr;

}  // namespace

/* Note 1 */
DdeResult dde_callback(DdeTransaction type, const std::string &topic, const std::string &,
                       const std::string &data) {
  DdeResult result;
  switch (type) {
    case DdeTransaction::connect: result.value = 1; break;
    case DdeTransaction::which_topics:
      result.is_list = true;
      if (data.empty() || data == kTopic) result.list = std::string("VELA\0VOCR\0\0", 11);
      break;
    case DdeTransaction::execute: {
      if (topic != kTopic) break;
      char text[REMOTE_TEXT_MAX + 1] = {};
      const size_t most = REMOTE_TEXT_MAX;
      memcpy(text, data.data(), data.size() < most ? data.size() : most);
      result.value = command_interpreter(text);
      break;
    }
    case DdeTransaction::poke:
    case DdeTransaction::request: break;
  }
  return result;
}

/* Note 2 */
extern "C" int dde_server_start(PlatformWindow *) {
  if (server != nullptr) return 1;
  auto *candidate = new DdeServer(kService, dde_callback);
  std::string path = quillora::dde::dde_socket_path(kService);
  if (!candidate->listen(path)) {
    fprintf(stderr, "quillora: remote control is not available (cannot listen on %s)\n",
            path.empty() ? "the runtime folder" : path.c_str());
    delete candidate;
    return 1;
  }
  server = candidate;
  return 1;
}

extern "C" void dde_server_stop(void) {
  set_run_ended(1);
  if (server == nullptr) return;
  DdeServer *stopping = server;
  server = nullptr;
  stopping->close();
  stopping->deleteLater();
}
