/*
 * section_cipher.h: the cipher of the dictionary sections of a language data file.
 *
 *   SectionCipher               tables, key, expanded key and feedback register (no allocation)
 *   section_cipher_tables       exponent and logarithm tables (exp[i] = 45^i mod 257, 256 -> 0)
 *   section_cipher_restart      key and start block from the settings, round count 6
 *   section_cipher_schedule     the expanded key
 *   section_cipher_encrypt_block, section_cipher_decrypt_block   one 64-bit block
 *   section_cipher_decipher, section_cipher_encipher             64-bit cipher feedback in place
 *   lex_section_key_set, lex_section_key_get   the key and start block in force (a setting)
 *
 * Contracts:
 *   - The block function is SAFER K-64 with six rounds; the stream form is CFB-64: for every
 *     8 bytes K = E(feedback); plain = cipher XOR K; feedback := the 8 cipher bytes. A last
 *     partial step uses only the bytes that remain; nothing beyond the given length is touched.
 *   - Every enciphered run (one dictionary section, one word-value section) starts from a
 *     restart, so runs decipher independently.
 *   - The key and start block are a setting of the lexicon (process-wide), initialised from
 *     section_key.h; the generator of the data files must use the same values.
 */
#ifndef QUILLORA_ENGINE_LEXICON_SECTION_CIPHER_H
#define QUILLORA_ENGINE_LEXICON_SECTION_CIPHER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { SECTION_CIPHER_ROUNDS = 6, SECTION_CIPHER_KEY_ROOM = 217 };

typedef struct SectionCipher {
  uint8_t feedback[8];
  uint8_t key[8];
  uint8_t expanded[SECTION_CIPHER_KEY_ROOM]; /* byte 0 rounds, then the round keys in use order */
  uint32_t rounds;
  uint8_t exp_table[256];
  uint8_t log_table[256];
} SectionCipher;

void section_cipher_tables(SectionCipher *c);
void section_cipher_restart(SectionCipher *c);
void section_cipher_schedule(SectionCipher *c);
void section_cipher_encrypt_block(const SectionCipher *c, const uint8_t in[8], uint8_t out[8]);
void section_cipher_decrypt_block(const SectionCipher *c, const uint8_t in[8], uint8_t out[8]);
void section_cipher_decipher(SectionCipher *c, uint8_t *buffer, size_t length);
void section_cipher_encipher(SectionCipher *c, uint8_t *buffer, size_t length);

/* The key and start block used by every restart from now on. */
void lex_section_key_set(const uint8_t key[8], const uint8_t start[8]);
void lex_section_key_get(uint8_t key[8], uint8_t start[8]);

#ifdef __cplusplus
}
#endif

#endif
