/*
 * dde_frames.h: the frames that carry remote-control transactions over a local socket.
 *
 * A frame is a 32-bit little-endian length L (1 to 65,536), then a type byte, then L - 1 payload
 * bytes. Clients send 'C' (connect, payload the topic), 'X' (execute, the command text and its
 * zero byte), 'P' (poke: item, zero byte, data), 'R' (request: item) and 'W' (which topics: a
 * topic or nothing); the server answers 'A' (a 32-bit little-endian value) or 'L' (a list of
 * service and topic names, each ended by a zero byte, the list by one more).
 *
 *   DdeFrame          one frame: its type and payload
 *   DdeFrameReader    cuts a byte stream into frames of the types it accepts; a frame that is too
 *                     long, too short or of another type makes the stream bad for good
 *   dde_frame_bytes   the bytes of one frame
 *   dde_answer_value  the value of an 'A' frame (nullopt when the payload is not 4 bytes)
 *   DDE_FRAME_MAX     the longest L accepted
 *
 * Toolkit-free, so that the reader can be fed arbitrary bytes by a fuzz target.
 */
#ifndef QUILLORA_PLATFORM_DDE_DDE_FRAMES_H
#define QUILLORA_PLATFORM_DDE_DDE_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>

namespace quillora::dde {

constexpr uint32_t DDE_FRAME_MAX = 65536;

struct DdeFrame {
  char type = 0;
  std::string payload;
};

class DdeFrameReader {
 public:
  enum class Result { frame, need_more, bad };
  // accepted: the type bytes this side may receive ("CXPRW" on the server, "AL" on a client).
  explicit DdeFrameReader(std::string accepted) : accepted_(std::move(accepted)) {}
  void feed(const char *data, size_t size);
  // The next whole frame into *frame; need_more when none is complete yet.
  Result next(DdeFrame *frame);
  // Bytes received and not yet handed out as frames.
  size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string accepted_;
  std::string buffer_;
  size_t start_ = 0;
  bool bad_ = false;
};

std::string dde_frame_bytes(char type, const std::string &payload);
std::string dde_answer_frame(uint32_t value);
std::optional<uint32_t> dde_answer_value(const DdeFrame &frame);

}  // namespace quillora::dde

#endif
