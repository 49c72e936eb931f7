// Fuzz target: the formatting library's page model over arbitrary code streams. The input's
// words become the stream (its count word included, so that counts past the data are tried
// against a block that holds exactly the input); the readers answer codes and boxes made from
// the character index, rejects for some. Table zones are placed in their grids, and the places
// are checked: every place taken lies inside its cell's span, every cell's lines are the zone's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fermata/page_model.h"

namespace {

int read_one(int index, uint16_t *codes) {
  if (index % 17 == 3) return -1;
  codes[0] = static_cast<uint16_t>('a' + index % 26);
  codes[1] = index % 29 == 0 ? static_cast<uint16_t>('e') : 0;
  codes[2] = 0;
  return index;
}

int read_box(int index, int16_t *box) {
  box[0] = static_cast<int16_t>(index * 3);
  box[1] = static_cast<int16_t>(index % 100);
  box[2] = static_cast<int16_t>(index * 3 + (index % 7));
  box[3] = static_cast<int16_t>(index % 100 + index % 40);
  return index % 11 == 5 ? -1 : index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  // The block holds exactly the input's words; the count word is clamped to them as the program
  // does before the library sees a stream.
  std::vector<uint16_t> stream(size / 2);
  std::memcpy(stream.data(), data, stream.size() * 2);
  const size_t room = stream.size() - 2;
  if (stream[0] > room) stream[0] = static_cast<uint16_t>(room);
  PageReaders readers{read_one, read_box};
  PageModel model;
  if (read_page_model(stream.data(), readers, &model) == 0) {
    for (const PageZone &z : model.zones)
      for (const PageLine &l : z.lines) {
        (void)line_font_points(l, static_cast<int32_t>(stream[1] % 700));
        (void)line_baseline(l);
      }
    for (const PageZone &z : model.zones) {
      for (const PageCell &c : z.cells)
        if (c.first_line < 0 || c.line_count < 0 || static_cast<size_t>(c.first_line + c.line_count) > z.lines.size())
          std::abort();
      std::vector<int32_t> places, left_out;
      if (!table_places(z, &places, &left_out)) continue;
      const size_t columns = z.columns.size() - 1;
      if (places.size() != columns * (z.rows.size() - 1)) std::abort();
      for (size_t k = 0; k < places.size(); ++k) {
        if (places[k] < 0) continue;
        const PageCell &c = z.cells[static_cast<size_t>(places[k])];
        const int32_t row = static_cast<int32_t>(k / columns), column = static_cast<int32_t>(k % columns);
        if (row < c.top_row || row >= c.bottom_row || column < c.left_column || column >= c.right_column) std::abort();
      }
    }
  }
  return 0;
}
