// code_stream_text.h: the text of a page's code stream, as a reader of the page would see it.
//
//   code_stream_text   the words after the stream's two counts, turned into text: characters
//                      through the engine's read_one reader (the rejected code 31 as '~', the
//                      code 12 as the euro sign), line ends, spaces and runs of spaces, a rejected
//                      character '~', a new line at each new zone; tags with payload words are
//                      skipped whole. on_char, when given, sees each character index in order.
//
// The reader is passed in, so that tests linking the engine or its recording double share it.
#ifndef QUILLORA_TESTS_SUPPORT_CODE_STREAM_TEXT_H
#define QUILLORA_TESTS_SUPPORT_CODE_STREAM_TEXT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillora_test {

using ReadOne = int (*)(int index, unsigned short *codes);

std::u32string code_stream_text(const std::vector<uint16_t> &words, ReadOne read_one,
                                const std::function<void(uint16_t index)> &on_char = {});

}  // namespace quillora_test

#endif
