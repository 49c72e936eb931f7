/*
 * lex_text_form.cpp: compiles the dictionary text form into dictionary sections.
 *
 *   lex_compile_text, textdict_parse_line
 *   (inside) first pass: classes and first codes; per first code: pattern tree, determinising,
 *   storing the section
 *
 * Notes
 *  1. First pass: every line is parsed into its position sets; every distinct set (the end mark,
 *     code 0, counting as a member) becomes a class; the codes of every first position are
 *     marked. Classes are sorted by their set bytes and numbered from 256.
 *  2. Per marked first code v: the lines whose first set holds v are inserted into a pattern
 *     tree (node code = class number; a node has at most 46 children); the node a line ends at
 *     gets end kind 1. The tree of one code is kept below the size a section may have: before
 *     each line the stored size is estimated (one word per node and per child link, one
 *     terminating word per node that needs one, plus 2 x line length + 6); a line that would
 *     pass 32,767 words is left out with the warning 0xA90B, like every later line.
 *  3. Determinising builds one automaton node per (code, set of pattern nodes) pair: the
 *     children of a node for code x are the pattern children, of any pattern node of the set,
 *     whose class holds x; the node is a word end when one of them ends a pattern. Equal pairs
 *     share one node, so the result is a deterministic DAG that accepts exactly the words of
 *     the patterns.
 *  4. Storing: depth first from the root, each node once; a node word, one word per child and
 *     a 0 word when the node has no child or more than 7; then the links are fixed (count bits
 *     for 1 to 7 children, end mark 2 for end kind 1).
 */
#include "engine/lexicon/lex_text_form.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/host_services.h"
#include "engine/lexicon/lex_dictionary.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/lex_memory.h"
#include "engine/lexicon/lex_spell.h"
#include "engine/postproc/pp_module.h"

namespace {

constexpr int kMaxPatternChildren = 46;
constexpr int kSectionLimit = 32768;
constexpr int kMaxPositions = TEXTDICT_LINE_MAX + 1;
constexpr int kMaxStates = 32766;

bool set_has(const TextDictSet &s, int x) { return (s.bits[x >> 3] >> (x & 7) & 1) != 0; }
void set_add(TextDictSet &s, int x) { s.bits[x >> 3] = static_cast<uint8_t>(s.bits[x >> 3] | 1 << (x & 7)); }
bool set_empty(const TextDictSet &s) {
  for (uint8_t b : s.bits)
    if (b != 0) return false;
  return true;
}
int set_compare(const TextDictSet &a, const TextDictSet &b) { return std::memcmp(a.bits, b.bits, 32); }

// Reads the pattern lines of a text form in blocks of 1,024 bytes from offset 5.
class LineReader {
 public:
  LineReader(PpModule *m, int file) : m_(m), file_(file) {}
  // Answers 1 with a line, 0 at the end, -1 when reading fails, -2 for a line that is too long.
  int next(const uint8_t **line, int *n) {
    for (;;) {
      while (at_ < got_) {
        const uint8_t b = block_[at_++];
        if (b == 10 || b == 13) {
          if (len_ > 0) return emit(line, n);
          continue;
        }
        if (len_ >= TEXTDICT_LINE_MAX) {
          too_long_ = true;
          continue;
        }
        buf_[len_++] = b;
      }
      if (ended_) {
        if (len_ > 0 || too_long_) return emit(line, n);
        return 0;
      }
      const long r = m_->table.file_read(block_, TEXTDICT_BLOCK, file_);
      if (r < 0) return -1;
      got_ = static_cast<int>(r);
      at_ = 0;
      last_block_ = r < TEXTDICT_BLOCK;
      if (r < TEXTDICT_BLOCK) ended_ = true;
    }
  }
  bool in_last_block() const { return last_block_; }

 private:
  int emit(const uint8_t **line, int *n) {
    if (too_long_) return -2;
    *line = buf_;
    *n = len_;
    len_ = 0;
    return 1;
  }
  PpModule *m_;
  int file_;
  uint8_t block_[TEXTDICT_BLOCK];
  uint8_t buf_[TEXTDICT_LINE_MAX + 1];
  int got_ = 0, at_ = 0, len_ = 0;
  bool ended_ = false, too_long_ = false, last_block_ = false;
};

struct PatternNode {
  uint16_t code;  // the first code for the root, else a class number (256 + index)
  uint8_t end;    // 1: a pattern ends here
  uint8_t child_count;
  int32_t first_child;  // index into the child list array of this node's children
};

// An automaton node while determinising: its code, end kind, and the pattern nodes it stands for.
struct StateNode {
  uint16_t code;
  uint8_t end;
  int32_t set_at;  // into the member array
  int32_t set_size;
  int32_t child_at;  // into the state child array, -1 until built
  int32_t child_count;
  int32_t word;      // word index when stored, -1 before
  int32_t same_code; // the previous state with the same code, -1 none
};

struct Compiler {
  PpSession *s;
  PpModule *m;
  LexState *st;
  WordDictionary *d;
  int file;
  LexArray<TextDictSet> classes;
  uint8_t first[32] = {};

  explicit Compiler(PpSession *session)
      : s(session), m(session->module), st(lex_state(session)), d(nullptr), file(0), classes(session->module) {}

  int class_number(const TextDictSet &set) const {
    int lo = 0, hi = static_cast<int>(classes.size()) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const int c = set_compare(classes[static_cast<size_t>(mid)], set);
      if (c == 0) return 256 + mid;
      if (c < 0) lo = mid + 1;
      else hi = mid - 1;
    }
    return -1;
  }
  const TextDictSet &class_set(int number) const { return classes[static_cast<size_t>(number - 256)]; }

  bool rewind() { return m->table.file_seek_to != nullptr && m->table.file_seek_to(5, file) >= 0; }

  // Note 1.
  int first_pass() {
    LineReader reader(m, file);
    const uint8_t *line = nullptr;
    int n = 0, lines = 0;
    TextDictSet sets[kMaxPositions];
    for (;;) {
      const int r = reader.next(&line, &n);
      if (r == 0) break;
      if (r == -1) {
        pp_error(0xA901);
        return -1;
      }
      if (r == -2) {
        pp_error(0xA907);
        return -1;
      }
      const int count = textdict_parse_line(line, n, sets, kMaxPositions);
      if (count == -1) {
        pp_error(0xA922);
        return -1;
      }
      if (count < 0) {
        pp_error(0xA920);
        return -1;
      }
      for (int x = 1; x < 256; ++x)
        if (set_has(sets[0], x)) first[x >> 3] = static_cast<uint8_t>(first[x >> 3] | 1 << (x & 7));
      for (int p = 0; p < count; ++p) {
        bool known = false;
        for (size_t c = 0; c < classes.size() && !known; ++c) known = set_compare(classes[c], sets[p]) == 0;
        if (!known && !classes.push(sets[p])) {
          pp_error(classes.size() == 0 ? 0xA92E : 0xA92F);
          return -1;
        }
      }
      ++lines;
    }
    std::sort(classes.data(), classes.data() + classes.size(),
              [](const TextDictSet &a, const TextDictSet &b) { return set_compare(a, b) < 0; });
    return lines;
  }

  // Builds, determinises and stores the section of first code v (notes 2 to 4). Answers 0, or -1
  // when the compilation must end.
  int build_section(int v) {
    LexArray<PatternNode> nodes(m);
    LexArray<int32_t> kids(m);  // per node: a fixed block of kMaxPatternChildren child indexes
    if (!nodes.reserve(8192) || !kids.reserve(8192)) {
      pp_error(0xA903);
      return -1;
    }
    auto add_node = [&](uint16_t code) -> int {
      if (!nodes.push({code, 0, 0, static_cast<int32_t>(kids.size())})) return -1;
      if (!kids.resize(kids.size() + kMaxPatternChildren)) return -1;
      return static_cast<int>(nodes.size()) - 1;
    };
    if (add_node(static_cast<uint16_t>(v)) < 0) {
      pp_error(0xA903);
      return -1;
    }
    if (!rewind()) {
      pp_error(0xA906);
      return -1;
    }
    LineReader reader(m, file);
    const uint8_t *line = nullptr;
    int n = 0;
    int estimate = 2;  // the root's word and its terminator
    bool full = false;
    TextDictSet sets[kMaxPositions];
    for (;;) {
      const int r = reader.next(&line, &n);
      if (r == 0) break;
      if (r < 0) {
        pp_error(0xA901);
        return -1;
      }
      const int count = textdict_parse_line(line, n, sets, kMaxPositions);
      if (count <= 0 || !set_has(sets[0], v) || full) continue;
      // Note 2: the size estimate before the line.
      if (estimate + 2 * n + 6 >= kSectionLimit) {
        pp_warning(0xA90B);
        full = true;
        continue;
      }
      int at = 0;
      for (int p = 1; p < count; ++p) {
        const int klass = class_number(sets[p]);
        if (klass < 0) {
          pp_error(p == 1 ? 0xA930 : p == 2 ? 0xA931 : 0xA932);
          return -1;
        }
        PatternNode &node = nodes[static_cast<size_t>(at)];
        int next = -1;
        for (int c = 0; c < node.child_count; ++c) {
          const int child = kids[static_cast<size_t>(node.first_child + c)];
          if (nodes[static_cast<size_t>(child)].code == klass) {
            next = child;
            break;
          }
        }
        if (next < 0) {
          if (node.child_count >= kMaxPatternChildren) {
            pp_error(reader.in_last_block() ? 0xA90A : 0xA909);
            pp_error(0xA904);
            pp_error(0xA905);
            return -1;
          }
          const int first_child = node.first_child;
          const int index = node.child_count;
          next = add_node(static_cast<uint16_t>(klass));
          if (next < 0) {
            pp_error(0xA90E);
            return -1;
          }
          PatternNode &parent = nodes[static_cast<size_t>(at)];  // the array may have moved
          kids[static_cast<size_t>(first_child + index)] = next;
          parent.child_count = static_cast<uint8_t>(index + 1);
          // A node word, a link and the new leaf's terminator; the parent loses its terminator
          // with its first child and needs one again with its eighth.
          estimate += 3;
          if (parent.child_count == 1) estimate -= 1;
          if (parent.child_count == 8) estimate += 1;
        }
        at = next;
      }
      nodes[static_cast<size_t>(at)].end = 1;
    }
    return determinise_and_store(v, nodes, kids);
  }

  int determinise_and_store(int v, LexArray<PatternNode> &nodes, LexArray<int32_t> &kids) {
    LexArray<StateNode> states(m);
    LexArray<int32_t> members(m);
    LexArray<int32_t> state_kids(m);
    // The root stands for the pattern root alone.
    if (!members.push(0) ||
        !states.push({static_cast<uint16_t>(v), nodes[0].end, 0, 1, -1, 0, -1, -1})) {
      pp_error(0xA913);
      return -1;
    }
    LexArray<int32_t> scratch(m);
    int32_t last_of_code[256];
    for (int32_t &h : last_of_code) h = -1;
    // Breadth over the states made so far; each is expanded once (note 3).
    for (size_t i = 0; i < states.size(); ++i) {
      const StateNode here = states[i];
      const int32_t kids_at = static_cast<int32_t>(state_kids.size());
      int32_t kid_count = 0;
      for (int x = 1; x < 256; ++x) {
        scratch.clear();
        uint8_t end = 0;
        for (int32_t k = 0; k < here.set_size; ++k) {
          const PatternNode &p = nodes[static_cast<size_t>(members[static_cast<size_t>(here.set_at + k)])];
          for (int c = 0; c < p.child_count; ++c) {
            const int child = kids[static_cast<size_t>(p.first_child + c)];
            const PatternNode &cn = nodes[static_cast<size_t>(child)];
            if (!set_has(class_set(cn.code), x)) continue;
            if (!scratch.push(child)) {
              pp_error(0xA938);
              return -1;
            }
            if (cn.end != 0) end = 1;
          }
        }
        if (scratch.size() == 0) continue;
        std::sort(scratch.data(), scratch.data() + scratch.size());
        // An equal (code, set) pair made before is shared.
        int32_t found = -1;
        for (int32_t j = last_of_code[x]; j >= 0 && found < 0; j = states[static_cast<size_t>(j)].same_code) {
          const StateNode &o = states[static_cast<size_t>(j)];
          if (o.set_size != static_cast<int32_t>(scratch.size())) continue;
          if (std::memcmp(&members[static_cast<size_t>(o.set_at)], scratch.data(), scratch.size() * sizeof(int32_t)) == 0)
            found = j;
        }
        if (found < 0) {
          if (states.size() >= static_cast<size_t>(kMaxStates)) {
            pp_error(0xA938);
            return -1;
          }
          const auto at = static_cast<int32_t>(members.size());
          for (size_t j = 0; j < scratch.size(); ++j)
            if (!members.push(scratch[j])) {
              pp_error(0xA938);
              return -1;
            }
          if (!states.push({static_cast<uint16_t>(x), end, at, static_cast<int32_t>(scratch.size()), -1, 0, -1,
                            last_of_code[x]})) {
            pp_error(0xA938);
            return -1;
          }
          found = static_cast<int32_t>(states.size()) - 1;
          last_of_code[x] = found;
        }
        if (!state_kids.push(found)) {
          pp_error(0xA938);
          return -1;
        }
        ++kid_count;
      }
      states[i].child_at = kids_at;
      states[i].child_count = kid_count;
    }
    return store(v, states, state_kids);
  }

  // Note 4.
  int store(int v, LexArray<StateNode> &states, LexArray<int32_t> &state_kids) {
    LexArray<uint16_t> words(m);
    LexArray<int32_t> order(m);  // depth-first stack
    struct Fix {
      int32_t word_at;  // the child word to patch
      int32_t state;
    };
    LexArray<Fix> fixes(m);
    auto place = [&](int32_t k) -> bool {
      StateNode &sn = states[static_cast<size_t>(k)];
      sn.word = static_cast<int32_t>(words.size());
      if (!words.push(sn.code)) return false;
      for (int32_t c = 0; c < sn.child_count; ++c) {
        if (!fixes.push({static_cast<int32_t>(words.size()), state_kids[static_cast<size_t>(sn.child_at + c)]}) ||
            !words.push(0))
          return false;
      }
      if (sn.child_count == 0 || sn.child_count > 7) return words.push(0);
      return true;
    };
    // Depth first from the root: a node's children are placed after it, in order.
    if (!order.push(0)) {
      pp_error(0xA905);
      return -1;
    }
    while (order.size() > 0) {
      const int32_t k = order.back();
      order.pop();
      if (states[static_cast<size_t>(k)].word >= 0) continue;
      if (!place(k)) {
        pp_error(0xA905);
        return -1;
      }
      const StateNode &sn = states[static_cast<size_t>(k)];
      for (int32_t c = sn.child_count - 1; c >= 0; --c)
        if (!order.push(state_kids[static_cast<size_t>(sn.child_at + c)])) {
          pp_error(0xA905);
          return -1;
        }
      if (words.size() > static_cast<size_t>(LEX_SECTION_MAX_WORDS)) {
        pp_warning(0xA90B);
        return 0;  // this code gets no section; the compilation goes on
      }
    }
    for (size_t i = 0; i < fixes.size(); ++i)
      words[static_cast<size_t>(fixes[i].word_at)] =
          static_cast<uint16_t>(states[static_cast<size_t>(fixes[i].state)].word);
    for (size_t k = 0; k < states.size(); ++k) {
      const StateNode &sn = states[k];
      if (sn.word < 0) continue;
      uint16_t w = sn.code;
      if (sn.child_count >= 1 && sn.child_count <= 7) w = static_cast<uint16_t>(w | sn.child_count << LEX_NODE_COUNT_SHIFT);
      if (sn.end == 1) w = static_cast<uint16_t>(w | 2u << LEX_NODE_MARK_SHIFT);
      words[static_cast<size_t>(sn.word)] = w;
    }
    const int count = static_cast<int>(words.size());
    auto *sec = static_cast<DictSection *>(pp_block_new(m, &d->section_handles[v], sizeof(DictSection)));
    uint16_t *out = sec != nullptr ? static_cast<uint16_t *>(pp_block_new(m, &sec->words_handle, 2 * static_cast<size_t>(count) + 4)) : nullptr;
    if (out == nullptr) {
      pp_block_release(m, &d->section_handles[v]);
      d->sections[v] = nullptr;
      pp_error(0xA905);
      return -1;
    }
    std::memcpy(out, words.data(), 2 * static_cast<size_t>(count));
    sec->type = d->type;
    sec->count = static_cast<uint16_t>(count);
    sec->bound = static_cast<uint16_t>(count);
    sec->second_header = static_cast<uint16_t>(count + 2);
    sec->words = out;
    d->sections[v] = sec;
    return 0;
  }
};

// A class "[...]" starting at line[i] == '['. Answers the index after the closing ']' with the
// set filled, or -1 when the class is unterminated or has no member.
int parse_class(const uint8_t *line, int n, int i, TextDictSet &set) {
  int end = -1;
  for (int j = i + 1; j < n; ++j)
    if (line[j] == ']' && line[j - 1] != '\\') {
      end = j;
      break;
    }
  if (end < 0) return -1;
  int j = i + 1;
  if (j < end && line[j] == '^') ++j;
  bool any = false;
  while (j < end) {
    int a = line[j];
    if (a == '\\' && j + 1 < end) a = line[++j];
    ++j;
    if (j + 1 < end && line[j] == '-') {
      int k = j + 1;
      int b = line[k];
      if (b == '\\' && k + 1 < end) b = line[++k];
      for (int x = a; x <= b; ++x) {
        set_add(set, x);
        any = true;
      }
      break;  // members after a range are ignored
    }
    set_add(set, a);
    any = true;
  }
  if (!any || set_empty(set)) return -1;
  return end + 1;
}

}  // namespace

extern "C" {

int textdict_parse_line(const uint8_t *line, int n, TextDictSet *sets, int room) {
  if (line == nullptr || sets == nullptr || n <= 0 || room <= 0) return -1;
  int i = 0, count = 0;
  // The first position: an escaped '-', '[', '\' or ']', a class, or a character.
  TextDictSet first{};
  if (line[0] == '\\') {
    if (n < 2 || (line[1] != '-' && line[1] != '[' && line[1] != '\\' && line[1] != ']')) return -1;
    set_add(first, line[1]);
    i = 2;
  } else if (line[0] == '[') {
    i = parse_class(line, n, 0, first);
    if (i < 0) return -1;
  } else {
    set_add(first, line[0]);
    i = 1;
  }
  sets[count++] = first;
  while (i < n) {
    if (line[i] == '\\') {  // skipped; the next character is read as usual
      ++i;
      continue;
    }
    if (count >= room) return -3;
    TextDictSet set{};
    if (line[i] == '[') {
      i = parse_class(line, n, i, set);
      if (i < 0) return -2;
    } else {
      set_add(set, line[i++]);
    }
    sets[count++] = set;
  }
  set_add(sets[count - 1], 0);  // the end mark
  return count;
}

int lex_compile_text(PpSession *s, const char *name) {
  if (s == nullptr || s->module == nullptr || s->record == nullptr || name == nullptr) return -1;
  PpModule *m = s->module;
  LexState *st = lex_state_make(s);
  if (st == nullptr || m->table.file_open == nullptr) return -1;
  const int file = m->table.file_open(FILE_LANGUAGE_DATA, 0, name);
  if (file == 0) {
    pp_error(0xA900);
    return -1;
  }
  uint8_t head[5] = {0, 0, 0, 0, 0};
  const long got = m->table.file_read(head, 5, file);
  // The option bits apply whatever the header's state (a missing byte reads as 0).
  if (got >= 3 && (head[2] & 1) != 0) st->option_word |= 0x08;
  if (got >= 4) {
    const int digit = head[3] - '0';
    if (digit >= 0 && digit <= 7) st->option_word = static_cast<uint16_t>(st->option_word | (digit & 7));
  }
  if (got < 5) {
    pp_error(0xA920);
    m->table.file_close(file);
    return 0;
  }
  if (head[0] != '%' && head[1] != '%') {
    pp_error(0x0A21);
    m->table.file_close(file);
    return 0;
  }
  Compiler c(s);
  c.file = file;
  const int slot = s->record->dictionary_count;
  if (slot < 0 || slot >= LEX_SLOTS) {
    m->table.file_close(file);
    return 0;
  }
  c.d = &st->slots[slot];
  const int lines = c.first_pass();
  if (lines == 0) pp_warning(0xA90F);
  if (lines > 0) {
    // The slot as the text form sets it.
    c.d->type = s->record->language;
    c.d->cyrillic_option = 0;
    c.d->greek_option = 0;
    c.d->flag = 0;
    c.d->fold_primary = lex_fold_plain;
    c.d->fold_alternative = lex_fold_plain;
    c.d->fold_saved = nullptr;
    for (int v = 1; v < 256; ++v) {
      if ((c.first[v >> 3] >> (v & 7) & 1) == 0) continue;
      if (c.build_section(v) != 0) break;
    }
  }
  m->table.file_close(file);
  return 0;
}

}  // extern "C"
