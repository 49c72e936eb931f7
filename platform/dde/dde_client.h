/*
 * dde_client.h: the client side of the remote-control socket: one conversation with a service
 * and topic, and synchronous transactions in it.
 *
 *   DdeClient::connect      open the service's socket and connect to the topic; while the socket
 *                           is not there yet (a first instance still starting) it is tried again
 *                           every 100 ms until timeout_ms has passed
 *   DdeClient::execute      send a command text (with its zero byte) and wait for the answer;
 *                           nullopt when no answer came within timeout_ms or the server closed
 *   DdeClient::which_topics the 'L' list a service answers for a topic (nullopt on failure)
 *   DdeClient::disconnect   close the conversation
 *
 * Blocking; needs no event loop.
 */
#ifndef QUILLORA_PLATFORM_DDE_DDE_CLIENT_H
#define QUILLORA_PLATFORM_DDE_DDE_CLIENT_H

#include <stdint.h>

#include <optional>
#include <string>

namespace quillora::dde {

class DdeClient {
 public:
  DdeClient();
  ~DdeClient();
  bool connect(const std::string &service, const std::string &topic, int timeout_ms);
  std::optional<uint32_t> execute(const std::string &text, int timeout_ms);
  std::optional<std::string> which_topics(const std::string &topic, int timeout_ms);
  void disconnect();
  bool connected() const;

 private:
  std::optional<std::string> transact(char type, const std::string &payload, char answer_type,
                                      int timeout_ms);
  int fd_ = -1;  // the connected socket, -1 without a conversation
};

}  // namespace quillora::dde

#endif
