/*
 * ytr_writer.cpp: writing language data files.
 *
 *   build_section, decode_section, write_file, encipher_run, text_form
 *
 * Notes
 *  1. The automaton of a section is built from its words in code order by incremental
 *     minimisation: after each word, the nodes of the previous word below the point where the
 *     two part are replaced by an equal registered node (same code, end mark and children) or
 *     registered themselves. Each node is visited once, so building is linear in the words.
 *  2. Trigram records go into 1,024 buckets by ytr_trigram_hash and are ordered by bucket, then
 *     by key (ytr_key_compare); the bucket starts index the first record of each bucket.
 */
#include "tools/ytr/ytr_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "engine/lexicon/section_cipher.h"
#include "engine/lexicon/ytr_format.h"

namespace ytr {
namespace {

// kids holds positions in the builder's nodes_, not pointers, because that vector moves its
// elements as it grows. A mark of 0 means that no word ends at the node.
struct Node {
  uint16_t code = 0;
  uint8_t mark = 0;
  std::vector<int> kids;  // ascending code
};

// Words must be added in ascending code order, with finish called once after the last. Only the
// nodes on path_ may still change; every other node reachable from the root is already registered,
// so changing one could alter several words at once.
class Builder {
 public:
  explicit Builder(uint16_t root) { nodes_.push_back({root, 0, {}}); }

  void add(const SectionWord &w) {
    // Common prefix with the path of the previous word.
    size_t common = 0;
    // Counts the codes shared after the first, which the root stands for. With path a-b-c and new
    // word a-b-d, common becomes 1: path_[1] is the node of b, c is registered below it, and d
    // becomes a new child of b.
    while (common + 1 < w.codes.size() && common + 1 < path_.size() &&
           nodes_[path_[common + 1]].code == w.codes[common + 1])
      ++common;
    if (path_.empty()) path_.push_back(0);
    // When the new word merely extends the previous one, nothing is registered, since the old last
    // node is about to gain a child.
    if (path_.size() > common + 1) {
      register_below(path_[common]);
      path_.resize(common + 1);
    }
    int at = path_.back();
    for (size_t i = common + 1; i < w.codes.size(); ++i) {
      const int n = static_cast<int>(nodes_.size());
      nodes_.push_back({w.codes[i], 0, {}});
      nodes_[at].kids.push_back(n);
      path_.push_back(n);
      at = n;
    }
    // The mark is set only once, so a repeated word could not replace the first one's mark.
    if (nodes_[at].mark == 0) nodes_[at].mark = w.mark;
  }

  std::vector<uint16_t> finish() {
    // The last word's tail is still unregistered, as no later word pushed it out. The guard covers
    // a section whose only word is the single root code, because register_below needs a last
    // child.
    if (!nodes_[0].kids.empty()) register_below(0);
    std::vector<uint16_t> words;
    std::vector<int> placed(nodes_.size(), -1);
    // Numbers each node by its position in words on the first visit; later visits return at once,
    // which is how a shared node is written once. Nodes replaced during registration remain in
    // nodes_ but are unreachable from the root, so they are left out.
    std::function<void(int)> emit = [&](int n) {
      if (placed[n] >= 0) return;
      placed[n] = static_cast<int>(words.size());
      const Node &node = nodes_[n];
      const size_t k = node.kids.size();
      // The code must fit in 11 bits or it would run into the count. Code 97 with two children and
      // mark 2 gives 97 + 4096 + 32768 = 36961.
      words.push_back(static_cast<uint16_t>(node.code | (k >= 1 && k <= 7 ? k : 0) << 11 | node.mark << 14));
      // The child slots are reserved before the recursion, so the list stays contiguous while
      // descendants are appended behind it. They are reached by index because words may be
      // reallocated meanwhile.
      const size_t first = words.size();
      words.resize(words.size() + k, 0);
      // A 0 can end the list because position 0 is the root, which is no node's child. A leaf thus
      // takes two words, and a node with ten children takes twelve.
      if (k == 0 || k > 7) words.push_back(0);
      for (size_t c = 0; c < k; ++c) {
        emit(node.kids[c]);
        words[first + c] = static_cast<uint16_t>(placed[node.kids[c]]);
      }
    };
    emit(0);
    return words;
  }

 private:
  // Minimises the last-child chain below `state` (note 1).
  void register_below(int state) {
    const int child = nodes_[state].kids.back();
    // Deeper nodes go first: once the child's own children are the registered ones, comparing
    // their numbers is enough to compare whole subtrees.
    if (!nodes_[child].kids.empty()) register_below(child);
    std::string key;
    const Node &c = nodes_[child];
    key.reserve(4 + 4 * c.kids.size());
    key.append(reinterpret_cast<const char *>(&c.code), 2);
    key.push_back(static_cast<char>(c.mark));
    for (int k : c.kids) key.append(reinterpret_cast<const char *>(&k), 4);
    auto found = registry_.find(key);
    // The parent is redirected to the equal node. add then cuts path_ back to the shared part, so
    // no replaced node is extended later.
    if (found != registry_.end()) nodes_[state].kids.back() = found->second;
    else registry_.emplace(std::move(key), child);
  }

  std::vector<Node> nodes_;
  std::vector<int> path_;
  std::unordered_map<std::string, int> registry_;
};

// High byte first; bits above the low 16 are dropped, so counts passed here must be below 65,536.
void put16(std::vector<uint8_t> &out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

}  // namespace

std::vector<uint16_t> build_section(std::vector<SectionWord> words) {
  if (words.empty()) return {};
  // Builder depends on this order for its prefix sharing and ascending children. Stability keeps
  // equal words in input order, so the first one's mark survives the duplicate test below.
  std::stable_sort(words.begin(), words.end(),
                   [](const SectionWord &a, const SectionWord &b) { return a.codes < b.codes; });
  Builder b(words.front().codes.front());
  const Codes *previous = nullptr;
  for (const SectionWord &w : words) {
    // A section has a single root, so words with another first code than the smallest word's are
    // skipped. No size limit is applied here; the caller measures the result.
    if (w.codes.empty() || w.codes.front() != words.front().codes.front()) continue;
    if (previous != nullptr && *previous == w.codes) continue;
    b.add(w);
    previous = &w.codes;
  }
  return b.finish();
}

bool decode_section(const std::vector<uint16_t> &words, std::vector<SectionWord> &out) {
  const int m = static_cast<int>(words.size());
  if (m == 0) return false;
  Codes path;
  bool sound = true;
  std::function<void(int, int)> walk = [&](int n, int depth) {
    if (!sound) return;
    // The depth limit is what stops a cycle. It admits words of up to 65 codes, the root being at
    // depth 0.
    if (n < 0 || n >= m || depth > 64) {
      sound = false;
      return;
    }
    const uint16_t w = words[n];
    path.push_back(static_cast<uint16_t>(w & 0x7FF));
    // Words are appended as they are met, so out may hold some of them even when the result is
    // false.
    if ((w >> 14) != 0) out.push_back({path, static_cast<uint8_t>(w >> 14)});
    const int k = (w >> 11) & 7;
    for (int i = n + 1;; ++i) {
      if (k > 0 && i > n + k) break;
      if (i >= m) {
        sound = false;
        break;
      }
      // A 0 is the regular end of an uncounted list, but inside a counted one it means damage.
      if (words[i] == 0) {
        if (k == 0) break;
        sound = false;
        break;
      }
      walk(words[i], depth + 1);
      if (!sound) break;
    }
    path.pop_back();
  };
  walk(0, 0);
  return sound;
}

void encipher_run(std::vector<uint8_t> &bytes, size_t from, size_t length, const uint8_t key[8],
                  const uint8_t start[8]) {
  uint8_t saved_key[8], saved_start[8];
  // The section key is shared state outside this function, so the caller's key and start block are
  // saved here and put back at the end. The new key must be set before the cipher is prepared. A
  // fresh cipher for each run lets check_file decipher every section on its own.
  lex_section_key_get(saved_key, saved_start);
  lex_section_key_set(key, start);
  SectionCipher c{};
  section_cipher_tables(&c);
  section_cipher_restart(&c);
  section_cipher_schedule(&c);
  section_cipher_encipher(&c, bytes.data() + from, length);
  lex_section_key_set(saved_key, saved_start);
}

std::vector<uint8_t> write_file(const FileSpec &spec, const uint8_t key[8], const uint8_t start[8]) {
  std::vector<uint8_t> out;
  std::vector<Pair> pairs = spec.pairs;
  std::sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) {
    const uint16_t ka[2] = {a.x, a.y}, kb[2] = {b.x, b.y};
    return ytr_key_compare(ka, kb, 2) < 0;
  });
  put16(out, spec.language);
  // Pads with zeros so that the option byte lands at offset 16 and the pair count at 22, where
  // check_file reads it.
  out.resize(16, 0);
  out.push_back(spec.options);
  out.push_back(spec.flag);
  put16(out, spec.type);
  out.push_back(spec.cyrillic);
  out.push_back(spec.greek);
  put16(out, static_cast<unsigned>(pairs.size()));
  for (const Pair &p : pairs) {
    put16(out, p.x);
    put16(out, p.y);
    out.push_back(p.v1);
    out.push_back(p.v2);
  }
  std::vector<uint8_t> table = spec.table;
  // A longer table is cut to this size as well, keeping the bitmap at a computable offset.
  table.resize(YTR_TABLE_BYTES, 0);
  out.insert(out.end(), table.begin(), table.end());
  // Code 97 sets bit 1 of byte 12. The test for setting a bit must match the skip test of the loop
  // below, as a reader finds the sections only by walking the set bits in ascending order, which
  // is also the map's order.
  uint8_t bitmap[YTR_BITMAP_BYTES] = {};
  for (const auto &[code, words] : spec.sections)
    if (code >= 0 && code < YTR_CODES && !words.empty()) bitmap[code / 8] |= static_cast<uint8_t>(1 << (code & 7));
  out.insert(out.end(), bitmap, bitmap + YTR_BITMAP_BYTES);
  for (const auto &[code, words] : spec.sections) {
    if (code < 0 || code >= YTR_CODES || words.empty()) continue;
    put16(out, static_cast<unsigned>(words.size()));
    // The two counts stay in clear; only the node words after them are enciphered.
    put16(out, static_cast<unsigned>(words.size() + 2));
    const size_t from = out.size();
    for (uint16_t w : words) put16(out, w);
    encipher_run(out, from, 2 * words.size(), key, start);
  }
  if (!spec.trailer) return out;
  out.push_back(static_cast<uint8_t>((spec.word_values ? 0x20 : 0) | (spec.word_list ? 0x02 : 0)));
  if (spec.word_values) {
    std::vector<std::vector<uint16_t>> records;
    // Only full records are sorted, by their first nine words. Of 25 values, two records are
    // ordered and the last five are copied unchanged after them, so the written count and the
    // enciphered length still agree.
    for (size_t i = 0; i + 10 <= spec.values.size(); i += 10)
      records.emplace_back(spec.values.begin() + static_cast<long>(i), spec.values.begin() + static_cast<long>(i + 10));
    std::sort(records.begin(), records.end(), [](const std::vector<uint16_t> &a, const std::vector<uint16_t> &b) {
      return ytr_key_compare(a.data(), b.data(), 9) < 0;
    });
    out.push_back('c');
    put16(out, static_cast<unsigned>(spec.values.size()));
    put16(out, 0);
    const size_t from = out.size();
    for (const auto &r : records)
      for (uint16_t w : r) put16(out, w);
    for (size_t i = records.size() * 10; i < spec.values.size(); ++i) put16(out, spec.values[i]);
    encipher_run(out, from, 2 * spec.values.size(), key, start);
  }
  if (spec.word_list) {
    std::vector<Trigram> t = spec.trigrams;
    std::sort(t.begin(), t.end(), [](const Trigram &a, const Trigram &b) {
      const int ha = ytr_trigram_hash(a.c[0], a.c[1], a.c[2]), hb = ytr_trigram_hash(b.c[0], b.c[1], b.c[2]);
      if (ha != hb) return ha < hb;
      return ytr_key_compare(a.c, b.c, 3) < 0;
    });
    uint16_t sizes[YTR_TRIGRAM_BUCKETS] = {}, starts[YTR_TRIGRAM_BUCKETS] = {};
    for (size_t i = 0; i < t.size(); ++i) {
      const int h = ytr_trigram_hash(t[i].c[0], t[i].c[1], t[i].c[2]);
      // Relies on the sort having made each bucket contiguous. Records hashing to 3, 3 and 7 give
      // sizes 2 and 1 with starts 0 and 2. An empty bucket also has start 0, so its size must be
      // consulted first.
      if (sizes[h]++ == 0) starts[h] = static_cast<uint16_t>(i);
    }
    out.push_back('p');
    put16(out, static_cast<unsigned>(t.size()));
    out.push_back(YTR_TRIGRAM_RECORD);
    put16(out, YTR_TRIGRAM_BUCKETS);
    for (const Trigram &r : t) {
      put16(out, r.c[0]);
      put16(out, r.c[1]);
      put16(out, r.c[2]);
      out.push_back(r.score);
      // The mask goes out high half first, making each record 11 bytes. Unlike the word values,
      // the trigram section is not enciphered.
      put16(out, r.mask >> 16);
      put16(out, r.mask & 0xFFFF);
    }
    for (uint16_t v : sizes) put16(out, v);
    for (uint16_t v : starts) put16(out, v);
    out.push_back('i');
  }
  return out;
}

std::string text_form(const std::vector<Codes> &words, uint8_t options) {
  std::string out = "%%";
  // Options 10 give the header "%%12": bit 3 becomes the first digit, the low three bits the
  // second.
  out.push_back((options & 0x08) != 0 ? '1' : '0');
  out.push_back(static_cast<char>('0' + (options & 7)));
  out.push_back('\n');
  for (const Codes &w : words) {
    if (w.empty() || w.size() > 100) continue;
    bool ok = true;
    // One unsuitable code drops the whole word. Codes are written as single bytes, not UTF-8,
    // hence the limit of 255.
    for (uint16_t c : w) ok = ok && c > 0 && c < 256 && c != '\\' && c != '[' && c != 10 && c != 13;
    if (!ok) continue;
    for (size_t i = 0; i < w.size(); ++i) {
      // Only a leading hyphen or closing bracket gets a backslash; further inside the word they
      // are written plainly.
      if (i == 0 && (w[0] == '-' || w[0] == ']')) out.push_back('\\');
      out.push_back(static_cast<char>(w[i]));
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace ytr
