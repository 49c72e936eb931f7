/*
 * section_cipher.cpp: SAFER K-64 (six rounds) in 64-bit cipher feedback for dictionary sections.
 *
 *   section_cipher_tables, section_cipher_restart, section_cipher_schedule,
 *   section_cipher_encrypt_block, section_cipher_decrypt_block, section_cipher_decipher,
 *   section_cipher_encipher, lex_section_key_set, lex_section_key_get
 *
 * Notes
 *  1. Tables: exp[i] = 45^i mod 257 stored as a byte (the one value 256, at i = 128, becomes 0);
 *     log is its inverse, so log[1] = 0 and log[0] = 128.
 *  2. Key schedule with both 64-bit key halves equal to the key: K1 = key; registers A = key
 *     bytes rotated left by 5, B = key bytes; each round rotates every byte of A and of B left
 *     by 6 and appends A[j] + exp[exp[18i + j + 1]], then B[j] + exp[exp[18i + j + 10]].
 *  3. A round mixes in key k (xor, add, add, xor, xor, add, add, xor), applies exp/log with key
 *     k' (exp +, log ^, log ^, exp +, exp +, log ^, log ^, exp +), three levels of the
 *     pseudo-Hadamard transform PHT(u, v) = (2u + v, u + v) and the byte permutation
 *     0 4 1 5 2 6 3 7; the last round key is mixed in after the last round.
 *  4. Decryption undoes each step in reverse order: the inverse transform IPHT(x, y) =
 *     (x - y, 2y - x), log against exp (log[x - k'] for the exp bytes, exp[x ^ k'] for the log
 *     bytes), and subtraction against addition.
 *  5. A dictionary section is thousands of blocks deciphered at every start. A long run first
 *     folds each round's key bytes into a copy of the exp/log tables for each byte of the block
 *     (exp[x ^ k] + k' and log[x + k] ^ k'), so that a round is eight look-ups and the transform;
 *     the blocks are the same as section_cipher_encrypt_block's.
 *  6. Every section restarts from the same key, so the round tables of note 5 are kept for the
 *     last expanded key (and exp/log tables) a thread used, and made again only when those
 *     change: a start deciphers some fifty sections with one key.
 *  7. Deciphering needs no block of its own output: the stream of block i is E(cipher block
 *     i - 1), and all the cipher blocks are there before the run. So a long run deciphers 16
 *     blocks at once with byte j of each block side by side in one row: the round tables are
 *     still read a byte at a time, but the transform's additions go over 16 blocks in one vector
 *     step. The blocks are the same as section_cipher_encrypt_block's. Enciphering feeds back its
 *     own output and goes block by block.
 */
#include "engine/lexicon/section_cipher.h"

#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/lexicon/section_key.h"

namespace {

uint8_t g_key[8] = LEX_SECTION_KEY_DEFAULT;
uint8_t g_start[8] = LEX_SECTION_START_DEFAULT;

uint8_t rotl(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

void pht(uint8_t &u, uint8_t &v) {
  v = static_cast<uint8_t>(v + u);
  u = static_cast<uint8_t>(u + v);
}

// The linear layer of a round: three levels of pseudo-Hadamard pairs, then the bytes moved to
// their places for the next round.
void mix_round(uint8_t &a, uint8_t &b, uint8_t &cc, uint8_t &d, uint8_t &e, uint8_t &f, uint8_t &g, uint8_t &h) {
  pht(a, b);
  pht(cc, d);
  pht(e, f);
  pht(g, h);
  pht(a, cc);
  pht(e, g);
  pht(b, d);
  pht(f, h);
  pht(a, e);
  pht(b, f);
  pht(cc, g);
  pht(d, h);
  uint8_t x = b;
  b = e;
  e = cc;
  cc = x;
  x = d;
  d = f;
  f = g;
  g = x;
}

void ipht(uint8_t &x, uint8_t &y) {
  x = static_cast<uint8_t>(x - y);
  y = static_cast<uint8_t>(y - x);
}

// Note 5: each round's key bytes folded into its own exp/log tables, t[round][byte][x].
constexpr size_t kTableRunBytes = 4096;  // shorter runs do not repay filling the tables
constexpr uint32_t kMaxRounds = 13;

struct RoundTables {
  uint8_t t[kMaxRounds][8][256];
};

uint32_t rounds_in_use(const SectionCipher *c) { return c->expanded[0] > kMaxRounds ? kMaxRounds : c->expanded[0]; }

void fill_round_tables(const SectionCipher *c, RoundTables &rt) {
  const uint32_t r = rounds_in_use(c);
  const uint8_t *k = c->expanded + 1;
  for (uint32_t round = 0; round < r; ++round, k += 16) {
    for (int j = 0; j < 8; ++j) {
      uint8_t *t = rt.t[round][j];
      if (j == 0 || j == 3 || j == 4 || j == 7) {  // xor, exp, add
        for (int x = 0; x < 256; ++x) t[x] = static_cast<uint8_t>(c->exp_table[(x ^ k[j]) & 0xFF] + k[j + 8]);
      } else {  // add, log, xor
        for (int x = 0; x < 256; ++x) t[x] = static_cast<uint8_t>(c->log_table[(x + k[j]) & 0xFF] ^ k[j + 8]);
      }
    }
  }
}

// section_cipher_encrypt_block through the round tables.
void encrypt_with_tables(const SectionCipher *c, const RoundTables &rt, const uint8_t in[8], uint8_t out[8]) {
  uint8_t a = in[0], b = in[1], cc = in[2], d = in[3], e = in[4], f = in[5], g = in[6], h = in[7];
  const uint32_t r = rounds_in_use(c);
  for (uint32_t round = 0; round < r; ++round) {
    const uint8_t(*t)[256] = rt.t[round];
    a = t[0][a];
    b = t[1][b];
    cc = t[2][cc];
    d = t[3][d];
    e = t[4][e];
    f = t[5][f];
    g = t[6][g];
    h = t[7][h];
    mix_round(a, b, cc, d, e, f, g, h);
  }
  const uint8_t *k = c->expanded + 1 + 16 * r;
  out[0] = a ^ k[0];
  out[1] = static_cast<uint8_t>(b + k[1]);
  out[2] = static_cast<uint8_t>(cc + k[2]);
  out[3] = d ^ k[3];
  out[4] = e ^ k[4];
  out[5] = static_cast<uint8_t>(f + k[5]);
  out[6] = static_cast<uint8_t>(g + k[6]);
  out[7] = h ^ k[7];
}

// Note 6: the round tables of the key a thread used last.
struct KeptTables {
  uint8_t expanded[SECTION_CIPHER_KEY_ROOM];
  uint8_t exp_table[256];
  uint8_t log_table[256];
  RoundTables tables;
};

thread_local std::unique_ptr<KeptTables> t_kept;

// The bytes of the expanded key the rounds and the last mixing read.
size_t key_bytes_in_use(const SectionCipher *c) { return 9 + 16 * static_cast<size_t>(rounds_in_use(c)); }

bool same_key(const KeptTables &k, const SectionCipher *c) {
  return std::memcmp(k.expanded, c->expanded, key_bytes_in_use(c)) == 0 &&
         std::memcmp(k.exp_table, c->exp_table, sizeof k.exp_table) == 0 &&
         std::memcmp(k.log_table, c->log_table, sizeof k.log_table) == 0;
}

// The round tables of `c`'s key: those kept when the key is the same, else made for a run of
// `length` bytes long enough to repay them. NULL: go block by block.
const RoundTables *tables_for(const SectionCipher *c, size_t length) {
  if (t_kept && same_key(*t_kept, c)) return &t_kept->tables;
  if (length < kTableRunBytes) return nullptr;
  if (!t_kept) t_kept.reset(new (std::nothrow) KeptTables());
  if (!t_kept) return nullptr;
  KeptTables &k = *t_kept;
  fill_round_tables(c, k.tables);
  std::memcpy(k.expanded, c->expanded, key_bytes_in_use(c));
  std::memcpy(k.exp_table, c->exp_table, sizeof k.exp_table);
  std::memcpy(k.log_table, c->log_table, sizeof k.log_table);
  return &k.tables;
}

// Note 7: kLanes blocks side by side, row j holding byte j of every block.
constexpr int kLanes = 16;
typedef uint8_t LaneRow __attribute__((vector_size(kLanes)));

void pht_rows(LaneRow &u, LaneRow &v) {
  v += u;
  u += v;
}

// encrypt_with_tables over the kLanes blocks of `rows` (row j holding byte j of each), in place.
// The look-ups stay a load and a store each: packed into vectors by the compiler they cost a shift
// and a merge more each.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
void encrypt_rows(const SectionCipher *c, const RoundTables &rt, uint8_t rows[8][kLanes]) {
  const uint32_t r = rounds_in_use(c);
  for (uint32_t round = 0; round < r; ++round) {
    for (int j = 0; j < 8; ++j) {
      const uint8_t *t = rt.t[round][j];
      uint8_t *row = rows[j];
#pragma GCC unroll 16
      for (int l = 0; l < kLanes; ++l) row[l] = t[row[l]];
    }
    LaneRow a, b, cc, d, e, f, g, h;
    std::memcpy(&a, rows[0], kLanes);
    std::memcpy(&b, rows[1], kLanes);
    std::memcpy(&cc, rows[2], kLanes);
    std::memcpy(&d, rows[3], kLanes);
    std::memcpy(&e, rows[4], kLanes);
    std::memcpy(&f, rows[5], kLanes);
    std::memcpy(&g, rows[6], kLanes);
    std::memcpy(&h, rows[7], kLanes);
    // mix_round, its byte moves made by where the rows are stored.
    pht_rows(a, b);
    pht_rows(cc, d);
    pht_rows(e, f);
    pht_rows(g, h);
    pht_rows(a, cc);
    pht_rows(e, g);
    pht_rows(b, d);
    pht_rows(f, h);
    pht_rows(a, e);
    pht_rows(b, f);
    pht_rows(cc, g);
    pht_rows(d, h);
    std::memcpy(rows[0], &a, kLanes);
    std::memcpy(rows[1], &e, kLanes);
    std::memcpy(rows[2], &b, kLanes);
    std::memcpy(rows[3], &f, kLanes);
    std::memcpy(rows[4], &cc, kLanes);
    std::memcpy(rows[5], &g, kLanes);
    std::memcpy(rows[6], &d, kLanes);
    std::memcpy(rows[7], &h, kLanes);
  }
}

#if defined(__SSE2__)
// Sixteen blocks into rows (row j: byte j of each), block 0 at `first`, block i at rest + 8 (i - 1):
// bytes, pairs and quads of them interleaved, as a transpose of 16 x 8 bytes goes.
void blocks_to_rows(const uint8_t *first, const uint8_t *rest, uint8_t rows[8][kLanes]) {
  __m128i v[16];
  v[0] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(first));
#pragma GCC unroll 16
  for (int i = 1; i < 16; ++i) v[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rest + 8 * (i - 1)));
  __m128i p[8], q[8], s[8];
#pragma GCC unroll 16
  for (int k = 0; k < 8; ++k) p[k] = _mm_unpacklo_epi8(v[2 * k], v[2 * k + 1]);  // blocks 2k, 2k + 1
#pragma GCC unroll 16
  for (int k = 0; k < 4; ++k) {  // blocks 4k .. 4k + 3: bytes 0-3, then 4-7
    q[2 * k] = _mm_unpacklo_epi16(p[2 * k], p[2 * k + 1]);
    q[2 * k + 1] = _mm_unpackhi_epi16(p[2 * k], p[2 * k + 1]);
  }
#pragma GCC unroll 16
  for (int h = 0; h < 2; ++h)
#pragma GCC unroll 16
    for (int m = 0; m < 2; ++m) {  // blocks 8m .. 8m + 7: bytes 4h, 4h + 1, then 4h + 2, 4h + 3
      s[4 * h + 2 * m] = _mm_unpacklo_epi32(q[4 * m + h], q[4 * m + 2 + h]);
      s[4 * h + 2 * m + 1] = _mm_unpackhi_epi32(q[4 * m + h], q[4 * m + 2 + h]);
    }
#pragma GCC unroll 16
  for (int j = 0; j < 8; ++j) {
    const int h = j / 4, e = (j % 4) / 2;
    const __m128i row = j % 2 == 0 ? _mm_unpacklo_epi64(s[4 * h + e], s[4 * h + 2 + e])
                                   : _mm_unpackhi_epi64(s[4 * h + e], s[4 * h + 2 + e]);
    _mm_store_si128(reinterpret_cast<__m128i *>(rows[j]), row);
  }
}

// The rows back into sixteen blocks, each xored into the 8 bytes of `run` it belongs to.
void xor_rows_into(const uint8_t rows[8][kLanes], uint8_t *run) {
  __m128i r[8], a[8], c[8];
#pragma GCC unroll 16
  for (int j = 0; j < 8; ++j) r[j] = _mm_load_si128(reinterpret_cast<const __m128i *>(rows[j]));
#pragma GCC unroll 16
  for (int k = 0; k < 4; ++k) {  // rows 2k, 2k + 1: lanes 0-7, then 8-15
    a[k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
    a[4 + k] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
  }
#pragma GCC unroll 16
  for (int m = 0; m < 2; ++m)
#pragma GCC unroll 16
    for (int g = 0; g < 2; ++g) {  // rows 4g .. 4g + 3 of lanes 8m .. 8m + 3, then 8m + 4 .. 8m + 7
      c[4 * m + g] = _mm_unpacklo_epi16(a[4 * m + 2 * g], a[4 * m + 2 * g + 1]);
      c[4 * m + 2 + g] = _mm_unpackhi_epi16(a[4 * m + 2 * g], a[4 * m + 2 * g + 1]);
    }
#pragma GCC unroll 16
  for (int m = 0; m < 2; ++m)
#pragma GCC unroll 16
    for (int u = 0; u < 2; ++u) {  // lanes 8m + 4u .. 8m + 4u + 3, two blocks a vector
      const __m128i lo = _mm_unpacklo_epi32(c[4 * m + 2 * u], c[4 * m + 2 * u + 1]);
      const __m128i hi = _mm_unpackhi_epi32(c[4 * m + 2 * u], c[4 * m + 2 * u + 1]);
      auto *at = reinterpret_cast<__m128i *>(run + 8 * (8 * m + 4 * u));
      _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), lo));
      _mm_storeu_si128(at + 1, _mm_xor_si128(_mm_loadu_si128(at + 1), hi));
    }
}
#endif

// The last key mixing of encrypt_with_tables over all the rows.
void mix_last_key(const uint8_t *k, uint8_t rows[8][kLanes]) {
#pragma GCC unroll 16
  for (int j = 0; j < 8; ++j) {
    LaneRow row;
    std::memcpy(&row, rows[j], kLanes);
    if (j == 0 || j == 3 || j == 4 || j == 7) row ^= k[j];
    else row += k[j];
    std::memcpy(rows[j], &row, kLanes);
  }
}

// Note 7: the whole blocks of a deciphering run, kLanes at a time; answers the bytes done.
size_t decipher_lanes(SectionCipher *c, const RoundTables &rt, uint8_t *buffer, size_t length) {
  const size_t blocks = length / 8;
  const uint8_t *k = c->expanded + 1 + 16 * rounds_in_use(c);
  alignas(kLanes) uint8_t rows[8][kLanes] = {};
  size_t at = 0;
  while (at < blocks) {
    const size_t n = blocks - at < kLanes ? blocks - at : kLanes;
    uint8_t *run = buffer + 8 * at;
#if defined(__SSE2__)
    if (n == kLanes) {
      blocks_to_rows(c->feedback, run, rows);
      encrypt_rows(c, rt, rows);
      mix_last_key(k, rows);
      std::memcpy(c->feedback, run + 8 * (n - 1), 8);
      xor_rows_into(rows, run);
      at += n;
      continue;
    }
#endif
    for (int j = 0; j < 8; ++j) rows[j][0] = c->feedback[j];
    for (size_t i = 1; i < n; ++i)
      for (int j = 0; j < 8; ++j) rows[j][i] = run[8 * (i - 1) + j];
    encrypt_rows(c, rt, rows);
    std::memcpy(c->feedback, run + 8 * (n - 1), 8);
    for (size_t i = 0; i < n; ++i) {
      uint8_t *out = run + 8 * i;
      out[0] ^= rows[0][i] ^ k[0];
      out[1] ^= static_cast<uint8_t>(rows[1][i] + k[1]);
      out[2] ^= static_cast<uint8_t>(rows[2][i] + k[2]);
      out[3] ^= rows[3][i] ^ k[3];
      out[4] ^= rows[4][i] ^ k[4];
      out[5] ^= static_cast<uint8_t>(rows[5][i] + k[5]);
      out[6] ^= static_cast<uint8_t>(rows[6][i] + k[6]);
      out[7] ^= rows[7][i] ^ k[7];
    }
    at += n;
  }
  return 8 * blocks;
}

// One step of cipher feedback over at most 8 bytes; `encipher` chooses which side feeds back.
void feedback_run(SectionCipher *c, uint8_t *buffer, size_t length, bool encipher) {
  uint8_t stream[8];
  const RoundTables *tables = tables_for(c, length);  // without memory the run goes block by block
  size_t at = 0;
  if (tables != nullptr && !encipher) at = decipher_lanes(c, *tables, buffer, length);
  for (; at < length; at += 8) {
    if (tables) encrypt_with_tables(c, *tables, c->feedback, stream);
    else section_cipher_encrypt_block(c, c->feedback, stream);
    const size_t n = length - at < 8 ? length - at : 8;
    for (size_t j = 0; j < n; ++j) {
      const uint8_t in = buffer[at + j];
      const uint8_t out = static_cast<uint8_t>(in ^ stream[j]);
      buffer[at + j] = out;
      c->feedback[j] = encipher ? out : in;
    }
  }
}

}  // namespace

extern "C" {

void section_cipher_tables(SectionCipher *c) {
  if (c == nullptr) return;
  unsigned e = 1;
  for (int i = 0; i < 256; ++i) {
    c->exp_table[i] = static_cast<uint8_t>(e & 0xFF);  // 256 at i = 128 becomes 0
    e = (e * 45) % 257;
  }
  for (int i = 1; i < 256; ++i) c->log_table[c->exp_table[i]] = static_cast<uint8_t>(i);
  c->log_table[1] = 0;
  c->log_table[0] = 128;
}

void section_cipher_restart(SectionCipher *c) {
  if (c == nullptr) return;
  std::memset(c->feedback, 0, sizeof c->feedback);
  std::memset(c->key, 0, sizeof c->key);
  std::memcpy(c->feedback, g_start, 8);
  std::memcpy(c->key, g_key, 8);
  c->rounds = SECTION_CIPHER_ROUNDS;
}

void section_cipher_schedule(SectionCipher *c) {
  if (c == nullptr) return;
  const uint32_t r = c->rounds > 13 ? 13 : c->rounds;
  uint8_t *k = c->expanded;
  *k++ = static_cast<uint8_t>(r);
  uint8_t a[8], b[8];
  for (int j = 0; j < 8; ++j) {
    a[j] = rotl(c->key[j], 5);
    b[j] = c->key[j];
    *k++ = c->key[j];
  }
  for (uint32_t i = 1; i <= r; ++i) {
    for (int j = 0; j < 8; ++j) {
      a[j] = rotl(a[j], 6);
      b[j] = rotl(b[j], 6);
    }
    for (int j = 0; j < 8; ++j)
      *k++ = static_cast<uint8_t>(a[j] + c->exp_table[c->exp_table[(18 * i + j + 1) & 0xFF]]);
    for (int j = 0; j < 8; ++j)
      *k++ = static_cast<uint8_t>(b[j] + c->exp_table[c->exp_table[(18 * i + j + 10) & 0xFF]]);
  }
}

void section_cipher_encrypt_block(const SectionCipher *c, const uint8_t in[8], uint8_t out[8]) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  const uint8_t *ex = c->exp_table, *lg = c->log_table;
  uint8_t a = in[0], b = in[1], cc = in[2], d = in[3], e = in[4], f = in[5], g = in[6], h = in[7];
  const uint32_t r = c->expanded[0] > 13 ? 13 : c->expanded[0];
  const uint8_t *k = c->expanded + 1;
  for (uint32_t round = 0; round < r; ++round, k += 16) {
    a ^= k[0];
    b = static_cast<uint8_t>(b + k[1]);
    cc = static_cast<uint8_t>(cc + k[2]);
    d ^= k[3];
    e ^= k[4];
    f = static_cast<uint8_t>(f + k[5]);
    g = static_cast<uint8_t>(g + k[6]);
    h ^= k[7];
    a = static_cast<uint8_t>(ex[a] + k[8]);
    b = static_cast<uint8_t>(lg[b] ^ k[9]);
    cc = static_cast<uint8_t>(lg[cc] ^ k[10]);
    d = static_cast<uint8_t>(ex[d] + k[11]);
    e = static_cast<uint8_t>(ex[e] + k[12]);
    f = static_cast<uint8_t>(lg[f] ^ k[13]);
    g = static_cast<uint8_t>(lg[g] ^ k[14]);
    h = static_cast<uint8_t>(ex[h] + k[15]);
    mix_round(a, b, cc, d, e, f, g, h);
  }
  out[0] = a ^ k[0];
  out[1] = static_cast<uint8_t>(b + k[1]);
  out[2] = static_cast<uint8_t>(cc + k[2]);
  out[3] = d ^ k[3];
  out[4] = e ^ k[4];
  out[5] = static_cast<uint8_t>(f + k[5]);
  out[6] = static_cast<uint8_t>(g + k[6]);
  out[7] = h ^ k[7];
}

void section_cipher_decrypt_block(const SectionCipher *c, const uint8_t in[8], uint8_t out[8]) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  const uint8_t *ex = c->exp_table, *lg = c->log_table;
  const uint32_t r = c->expanded[0] > 13 ? 13 : c->expanded[0];
  const uint8_t *k = c->expanded + 1 + 16 * r;
  uint8_t a = in[0] ^ k[0], b = static_cast<uint8_t>(in[1] - k[1]), cc = static_cast<uint8_t>(in[2] - k[2]),
          d = in[3] ^ k[3], e = in[4] ^ k[4], f = static_cast<uint8_t>(in[5] - k[5]),
          g = static_cast<uint8_t>(in[6] - k[6]), h = in[7] ^ k[7];
  for (uint32_t round = 0; round < r; ++round) {
    k -= 16;
    // Undo the permutation: the block reads a e b f c g d h in the order before it.
    uint8_t t = e;
    e = b;
    b = cc;
    cc = t;
    t = f;
    f = d;
    d = g;
    g = t;
    ipht(a, e);
    ipht(b, f);
    ipht(cc, g);
    ipht(d, h);
    ipht(a, cc);
    ipht(e, g);
    ipht(b, d);
    ipht(f, h);
    ipht(a, b);
    ipht(cc, d);
    ipht(e, f);
    ipht(g, h);
    a = lg[static_cast<uint8_t>(a - k[8])];
    b = ex[b ^ k[9]];
    cc = ex[cc ^ k[10]];
    d = lg[static_cast<uint8_t>(d - k[11])];
    e = lg[static_cast<uint8_t>(e - k[12])];
    f = ex[f ^ k[13]];
    g = ex[g ^ k[14]];
    h = lg[static_cast<uint8_t>(h - k[15])];
    a ^= k[0];
    b = static_cast<uint8_t>(b - k[1]);
    cc = static_cast<uint8_t>(cc - k[2]);
    d ^= k[3];
    e ^= k[4];
    f = static_cast<uint8_t>(f - k[5]);
    g = static_cast<uint8_t>(g - k[6]);
    h ^= k[7];
  }
  out[0] = a;
  out[1] = b;
  out[2] = cc;
  out[3] = d;
  out[4] = e;
  out[5] = f;
  out[6] = g;
  out[7] = h;
}

void section_cipher_decipher(SectionCipher *c, uint8_t *buffer, size_t length) {
  if (c == nullptr || buffer == nullptr) return;
  feedback_run(c, buffer, length, false);
}

void section_cipher_encipher(SectionCipher *c, uint8_t *buffer, size_t length) {
  if (c == nullptr || buffer == nullptr) return;
  feedback_run(c, buffer, length, true);
}

void lex_section_key_set(const uint8_t key[8], const uint8_t start[8]) {
  if (key != nullptr) std::memcpy(g_key, key, 8);
  if (start != nullptr) std::memcpy(g_start, start, 8);
}

void lex_section_key_get(uint8_t key[8], uint8_t start[8]) {
  if (key != nullptr) std::memcpy(key, g_key, 8);
  if (start != nullptr) std::memcpy(start, g_start, 8);
}

}  // extern "C"
