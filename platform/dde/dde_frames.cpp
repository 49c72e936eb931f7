/*
 * dde_frames.cpp: reading and writing the frames of the remote-control socket.
 *
 *   DdeFrameReader::feed, DdeFrameReader::next
 *   dde_frame_bytes, dde_answer_frame, dde_answer_value
 *
 * Notes
 *  1. The length is checked as soon as its four bytes are there, before the payload arrives, so
 *     that a peer announcing a huge frame never makes the reader keep more than one frame's worth
 *     of bytes.
 *  2. Handed-out bytes are dropped from the front of the buffer once they are more than half of
 *     it, which keeps feeding linear in the bytes received.
 */
#include "platform/dde/dde_frames.h"

namespace quillora::dde {

namespace {

uint32_t read_le32(const char *p) {
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
         static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}

void append_le32(std::string &out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

void DdeFrameReader::feed(const char *data, size_t size) {
  if (bad_ || data == nullptr || size == 0) return;
  if (start_ > 0 && start_ * 2 > buffer_.size()) {  // note 2
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(data, size);
}

DdeFrameReader::Result DdeFrameReader::next(DdeFrame *frame) {
  if (bad_) return Result::bad;
  if (frame == nullptr) return Result::need_more;
  size_t available = buffer_.size() - start_;
  if (available < 4) return Result::need_more;
  uint32_t length = read_le32(buffer_.data() + start_);
  if (length < 1 || length > DDE_FRAME_MAX) {  // note 1
    bad_ = true;
    return Result::bad;
  }
  if (available >= 5 && accepted_.find(buffer_[start_ + 4]) == std::string::npos) {
    bad_ = true;
    return Result::bad;
  }
  if (available < 4 + static_cast<size_t>(length)) return Result::need_more;
  frame->type = buffer_[start_ + 4];
  frame->payload.assign(buffer_, start_ + 5, length - 1);
  start_ += 4 + static_cast<size_t>(length);
  return Result::frame;
}

std::string dde_frame_bytes(char type, const std::string &payload) {
  std::string out;
  out.reserve(5 + payload.size());
  append_le32(out, static_cast<uint32_t>(payload.size() + 1));
  out.push_back(type);
  out += payload;
  return out;
}

std::string dde_answer_frame(uint32_t value) {
  std::string payload;
  append_le32(payload, value);
  return dde_frame_bytes('A', payload);
}

std::optional<uint32_t> dde_answer_value(const DdeFrame &frame) {
  if (frame.type != 'A' || frame.payload.size() != 4) return std::nullopt;
  return read_le32(frame.payload.data());
}

}  // namespace quillora::dde
