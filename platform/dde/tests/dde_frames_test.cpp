// The frame reader of the remote-control socket: frames cut from a stream however it arrives,
// and the streams that make it refuse for good.
#include "platform/dde/dde_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora::dde {
namespace {

// Builds only the four length bytes and the type, with no payload, so a test can announce a length
// that dde_frame_bytes would never write (0) or whose payload never follows.
std::string header(uint32_t length, char type) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(length >> shift));
  out.push_back(type);
  return out;
}

TEST(DdeFrameReader, CutsFramesWhateverTheChunks) {
  // The explicit size 6 keeps the zero byte inside the payload; a plain C string would end before
  // it.
  std::string stream = dde_frame_bytes('C', "VOCR") + dde_frame_bytes('X', std::string("[OCR]\0", 6)) +
                       dde_frame_bytes('W', "");
  // The stream is 9 + 11 + 5 = 25 bytes. Chunks of 1 and 3 split even the length field, 7 leaves a
  // last piece of 4 bytes, and the full size brings all three frames in one feed.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, stream.size()}) {
    DdeFrameReader reader("CXPRW");
    std::vector<DdeFrame> frames;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      reader.feed(stream.data() + at, std::min(chunk, stream.size() - at));
      // One feed may complete several frames, so the reader is drained until it stops answering
      // frame.
      DdeFrame frame;
      while (reader.next(&frame) == DdeFrameReader::Result::frame) frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 3u) << "chunk " << chunk;
    EXPECT_EQ(frames[0].type, 'C');
    EXPECT_EQ(frames[0].payload, "VOCR");
    EXPECT_EQ(frames[1].payload, std::string("[OCR]\0", 6));
    EXPECT_EQ(frames[2].type, 'W');
    EXPECT_EQ(frames[2].payload, "");
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(DdeFrameReader, RefusesBadStreamsForGood) {
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"length 0", header(0, 'C')},
      {"length over 65,536 (refused before its payload comes)", header(65537, 'X')},
      {"type a client does not send", header(1, 'A')},
      {"unknown type after a good frame", dde_frame_bytes('C', "VOCR") + header(1, 'Z')},
  };
  for (const auto &c : cases) {
    DdeFrameReader reader("CXPRW");
    reader.feed(c.bytes.data(), c.bytes.size());
    DdeFrame frame;
    DdeFrameReader::Result result;
    // Steps over good frames first: the last case hands out its 'C' frame before the 'Z' header
    // turns the stream bad.
    while ((result = reader.next(&frame)) == DdeFrameReader::Result::frame) {}
    EXPECT_EQ(result, DdeFrameReader::Result::bad) << c.what;
    // Even a well-formed frame changes nothing now, since feed ignores bytes once the stream is
    // bad.
    std::string more = dde_frame_bytes('C', "VOCR");
    reader.feed(more.data(), more.size());
    EXPECT_EQ(reader.next(&frame), DdeFrameReader::Result::bad) << c.what;
  }
}

TEST(DdeFrameReader, LongestFrameIsAccepted) {
  // The length counts the type byte too, so 65,535 payload bytes give exactly 65,536.
  std::string payload(DDE_FRAME_MAX - 1, 'x');
  std::string bytes = dde_frame_bytes('X', payload);
  DdeFrameReader reader("CXPRW");
  reader.feed(bytes.data(), bytes.size() - 1);
  DdeFrame frame;
  EXPECT_EQ(reader.next(&frame), DdeFrameReader::Result::need_more);
  reader.feed(bytes.data() + bytes.size() - 1, 1);
  ASSERT_EQ(reader.next(&frame), DdeFrameReader::Result::frame);
  EXPECT_EQ(frame.payload.size(), DDE_FRAME_MAX - 1);
}

TEST(DdeFrameReader, AnswerValues) {
  DdeFrameReader reader("AL");
  // 0x8000 travels as 00 80 00 00, so a sign-extended 0x80 byte would show. "abc" makes a valid
  // frame of length 4, which only dde_answer_value turns down.
  std::string bytes = dde_answer_frame(0x8000) + dde_frame_bytes('A', "abc");
  reader.feed(bytes.data(), bytes.size());
  DdeFrame frame;
  ASSERT_EQ(reader.next(&frame), DdeFrameReader::Result::frame);
  EXPECT_EQ(dde_answer_value(frame), 0x8000u);
  ASSERT_EQ(reader.next(&frame), DdeFrameReader::Result::frame);
  EXPECT_FALSE(dde_answer_value(frame).has_value());  // not 4 bytes
}

}  // namespace
}  // namespace quillora::dde
