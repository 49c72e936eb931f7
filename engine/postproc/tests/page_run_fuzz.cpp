// Fuzz target for the page run over a layout code stream handed in: the line table, the line
// walk and both encodings of the final stream (libFuzzer).
//
// Input: byte 0 the run's switches (bit 0 inline encoding, bit 1 line passes, bits 2 and 3 output
// options 16 and 17, bit 4 learning mode), byte 1 the number of shapes (0 to 15), then the
// stream's 16-bit words, little-endian: its count, its capacity word and its items. The block
// holds the capacity the stream names, as the engine's streams do. Characters 0 to 63 exist;
// their shapes, texts and attributes follow from their numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/pp_session.h"

namespace {

constexpr int kChars = 64;

// Backing store for the callbacks below, shared by them and refilled for each input. f_get hands
// out pointers into lists, so the vector must not grow or shrink during a run.
struct Page {
  std::vector<CandidateList> lists;
  uint16_t texts[kChars][16];
  uint16_t attrs[kChars];
};
Page g_page;

int ignore_error(int, int, int) { return 0; }

// Returns the number of bytes copied: a request reaching past the resource's end is cut to what
// remains, and an offset equal to the size is accepted and leaves nothing to copy.
long decision_read(void *buffer, long offset, long count, int flag) {
  const EngineResource *r = resource_find("CTL", "DECISION");
  if (r == nullptr || buffer == nullptr || flag != 0 || offset < 0 || static_cast<size_t>(offset) > r->size) return -1;
  const long got = std::min<long>(count, static_cast<long>(r->size) - offset);
  std::memcpy(buffer, r->data + offset, static_cast<size_t>(got));
  return got;
}

// Deals the shapes out in turn with a gap. With 3 shapes, characters 0, 1, 2, 3 get -1, 0, 1, 2
// and character 4 starts again at -1, so characters without a shape occur in every page.
int shape_of(int n) {
  const int shapes = static_cast<int>(g_page.lists.size());
  return shapes == 0 ? -1 : n % (shapes + 1) - 1;
}
int f_count(int *n) {
  *n = static_cast<int>(g_page.lists.size());
  return 0;
}
int f_index(int i, int *id) {
  *id = i;
  return 0;
}
CandidateList *f_get(int id) {
  return id >= 0 && static_cast<size_t>(id) < g_page.lists.size() ? &g_page.lists[static_cast<size_t>(id)] : nullptr;
}
int f_lock() { return 0; }
int f_shape(void *, int n) { return n >= 0 && n < kChars ? shape_of(n) : -1; }
// Boxes are 8 wide at a pitch of 10 on one line: character 3 spans 30 to 38. A character without a
// shape still gets its box filled in, although the result is -1 as for a number out of range.
int f_box(void *, int n, int16_t *box) {
  if (n < 0 || n >= kChars) return -1;
  const int16_t b[4] = {static_cast<int16_t>(10 * n), 5, static_cast<int16_t>(10 * n + 8), 25};
  std::memcpy(box, b, sizeof b);
  return shape_of(n);
}
int f_text(void *, int n, uint16_t *text, uint16_t *attr) {
  if (n < 0 || n >= kChars) return -1;
  std::memcpy(text, g_page.texts[n], sizeof g_page.texts[n]);
  *attr = g_page.attrs[n];
  return shape_of(n);
}
// The slot is cleared first and takes at most 15 codes, so its sixteenth word stays 0 and ends the
// text. An empty text is refused and leaves the old one in place.
int f_set_text(void *, int n, const uint16_t *text, uint16_t attr) {
  if (n < 0 || n >= kChars || text == nullptr || text[0] == 0) return -1;
  std::memset(g_page.texts[n], 0, sizeof g_page.texts[n]);
  for (int i = 0; i < 15 && text[i] != 0; ++i) g_page.texts[n][i] = text[i];
  g_page.attrs[n] = attr;
  return shape_of(n);
}
int progress(int, int, int) { return 0; }
int learning(void *, int, void *) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Two control bytes and two stream words, the count and the capacity, are the least a run needs.
  if (size < 6) return 0;
  engine_set_error_handler(ignore_error);
  const uint8_t switches = data[0];
  const int shapes = data[1] & 0x0F;
  // An odd last byte is dropped: 7 bytes of input give 2 words.
  std::vector<uint16_t> words((size - 2) / 2);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8);

  // g_page outlives the call, so without this the shapes of earlier inputs would pile up and a
  // result could not be repeated.
  g_page.lists.clear();
  static const char16_t *kReadings[] = {u"a", u"l", u"I", u"1", u"\u0003", u"", u"rn", u"O"};
  for (int k = 0; k < shapes; ++k) {
    CandidateList l{};
    // Spreads the classes over 0 to 139: shape 0 gets 5, shape 4 gets 129, and shape 5 wraps from
    // 160 to 20.
    l.klass = static_cast<uint8_t>((5 + 31 * k) % 140);
    int at = 0;
    // Readings lie end to end in codes, each closed by a 0. Shape 5 has three, the first of them
    // empty: 0, r, n, 0, O, 0.
    for (int a = 0; a < 1 + k % 3; ++a) {
      for (const char16_t *c = kReadings[(k + a) % 8]; *c != 0; ++c) l.codes[at++] = *c;
      l.codes[at++] = 0;
    }
    l.count = static_cast<uint8_t>(1 + k % 3);
    l.shortlist_len = static_cast<uint8_t>(k % 3);
    l.entry_id = 0xFFFF;
    g_page.lists.push_back(l);
  }
  for (int n = 0; n < kChars; ++n) {
    std::memset(g_page.texts[n], 0, sizeof g_page.texts[n]);
    // The length is n % 16, so character 16 has an empty text and character 17 a single code, 629.
    // Fifteen codes at most leave the closing 0.
    for (int i = 0; i < n % 16 && i < 15; ++i) g_page.texts[n][i] = static_cast<uint16_t>((n * 37 + i * 11) % 1300);
    g_page.attrs[n] = static_cast<uint16_t>(n * 0x35);
  }

  // Starts from the engine's own services and replaces the shape and character calls, so these
  // read g_page.
  PpServices svc = pp_engine_services();
  svc.shapebase_count = f_count;
  svc.shape_index_at = f_index;
  svc.shape_get = f_get;
  svc.shapebase_lock_all = f_lock;
  svc.shapebase_unlock_all = f_lock;
  svc.char_shape = f_shape;
  svc.char_box = f_box;
  svc.char_text_attr = f_text;
  svc.char_set_text_attr = f_set_text;
  pp_services_install(&svc);

  PpHostTable table{};
  table.alloc = mem_block_alloc;
  table.lock = mem_block_lock;
  table.unlock = mem_block_unlock;
  table.free = mem_block_free;
  table.realloc = mem_block_realloc;
  table.realloc_2 = mem_block_realloc;
  table.lock_2 = mem_block_lock;
  table.unlock_2 = mem_block_unlock;
  table.free_2 = mem_block_free;
  table.realloc_3 = mem_block_realloc;
  table.decision_read = decision_read;
  if (pp_open(&table) != nullptr) {
    // Bit 5 is a further switch, besides those listed at the top: it picks 24 instead of 1 as the
    // second argument.
    PpSession *s = pp_session_create(&table, (switches & 0x20) != 0 ? 24 : 1);
    if (s != nullptr) {
      // The block holds the capacity its header names (word 1), and at least the words given.
      const size_t capacity = words.size() >= 2 ? words[1] : 0;
      // Ten words naming a capacity of 3 still need 10 words of block, while a capacity of 20
      // needs 22; taking the larger keeps the copy below within the block.
      const size_t block_words = std::max(capacity, words.size() >= 2 ? words.size() - 2 : 0) + 2;
      MemBlock stream = nullptr, output = nullptr;
      if (mem_block_alloc(&stream, 2 * block_words) == 2 * block_words && mem_block_alloc(&output, 6) == 6) {
        auto *w = static_cast<uint16_t *>(mem_block_lock(&stream));
        // A capacity beyond the given words leaves a tail that the input does not fill; zeroing
        // gives it the same content each time.
        std::memset(w, 0, 2 * block_words);
        std::copy(words.begin(), words.end(), w);
        if (words.size() < 2) w[0] = w[1] = 0;
        auto *o = static_cast<uint16_t *>(mem_block_lock(&output));
        // An empty stream with room for one item, which matches the 6 bytes allocated: two header
        // words and one more.
        o[0] = 0;
        o[1] = 1;
        static uint8_t allowed[PP_CODES];
        std::memset(allowed, 1, sizeof allowed);
        pp_command(s, 1, 0, 0);
        pp_command(s, 7, reinterpret_cast<intptr_t>(allowed), 0);
        pp_command(s, 10, (switches >> 4) & 1, 0);
        pp_command(s, 14, reinterpret_cast<intptr_t>(&progress), 0);
        pp_command(s, 13, reinterpret_cast<intptr_t>(&learning), 0);
        pp_command(s, 15, switches & 1, 0);
        pp_command(s, 16, (switches >> 2) & 1, 0);
        pp_command(s, 17, (switches >> 3) & 1, 0);
        // Commands 4 and 5 take the address of the block handle, not the locked words, so both
        // handles must outlive the run.
        pp_command(s, 4, reinterpret_cast<intptr_t>(&stream), 0);
        pp_command(s, 5, reinterpret_cast<intptr_t>(&output), 0);
        // Must precede command 3, which starts the run: with the flag cleared the run walks the
        // lines, otherwise it only gives characters their shapes' texts.
        if ((switches & 0x02) != 0 && s->record != nullptr) s->record->flags &= ~PPF_NO_LEXICON;
        pp_command(s, 3, 0, 0);
        pp_command(s, 2, 0, 0);
      }
      mem_block_free(&stream);
      mem_block_free(&output);
    }
    pp_close(&table);
  }
  // Reached on every path past the size check, also when opening or creating the session fails, so
  // no input leaves its services or error handler to the next.
  pp_services_install(nullptr);
  engine_set_error_handler(nullptr);
  return 0;
}
