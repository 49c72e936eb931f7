/*
 * line_case.h: the case of letters alike in both cases, decided from the line's heights.
 *
 *   line_marked_letter_case a capital with a mark above whose body stands at the x-height is small
 *   line_cyrillic_twin_case a Cyrillic capital shaped like its small letter, standing at the
 *                         x-height in a word holding a small letter, is small; so is one with a
 *                         tail or descender whose top stands there after a small letter
 *   line_greek_theta      a ΰ whose marks are not parted from its body, or in a word with
 *                         another stressed letter, is θ
 *   line_script_zeros     zeros between small Greek or Cyrillic letters of a word are ο or о
 *   line_case_by_height   rewrites c o s u v w x z and their capitals in a final code stream, alone
 *                         or read with other letters, zeros among small letters and a first p that
 *                         stands on the baseline, by their height (and a first C or O inside a
 *                         sentence narrower than its word's o or e is small)
 *   line_plain_letters    a rare letter inside a word of plain letters takes a plain alternative
 *   line_dictionary_words a non-word that one or two edits of touching print make a word becomes it
 *   line_broken_capitals  an M broken at its thin diagonal ("IAlittelbach") at a word's start is M
 *   line_low_quotes       a quote inside a word standing no higher than the small letters becomes
 *                         the letter that makes the word one the dictionary holds; so does an a
 *                         broken into two short strokes
 *   line_letter_readings  a short word of figures read as letters between words becomes those letters
 *   line_alternative_words a non-word that one or two characters' near alternatives make a word
 *                         becomes that word
 *   line_small_initials   a capital starting a word inside a sentence, whose small letter the
 *                         recogniser scores as well, or that is a stroke or stands at the x-height,
 *                         becomes small when that makes a word; so does a word of capitals that
 *                         stands wholly at the x-height; a wide first t starting a sentence is T
 *   line_page_words       a short word, or a capital inside a sentence, that the page's other
 *                         words and the near alternatives explain becomes the word the page holds
 *   line_end_hyphens      a mark ending a line's last word where a hyphen stands becomes "-"
 *   line_marks_by_position a mark ending a word becomes ".", ",", ":" or ";" by where it stands
 *                         on the line's baseline
 *
 * Where they live: line_case.cpp (line_case_by_height, line_plain_letters,
 * line_marked_letter_case, line_cyrillic_twin_case, line_greek_theta, line_script_zeros), line_dictionary_words.cpp,
 * line_low_quotes.cpp, line_word_readings.cpp
 * (line_letter_readings, line_alternative_words), line_small_initials.cpp, line_page_words.cpp,
 * line_mark_places.cpp (line_end_hyphens, line_marks_by_position).
 *
 * Contract: chars is the page's character store; stream holds count words of a final code
 * stream (character numbers below 0x8000, tags above). Answers the number of characters changed,
 * or -1 for a null store or stream.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LINE_CASE_H
#define QUILLORA_ENGINE_INTERFACE_LINE_CASE_H

#include <stddef.h>
#include <stdint.h>

#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

int line_case_by_height(RecordPool *chars, const uint16_t *stream, size_t count);
/* Rewrites a run of figures 0 between two small letters of one word, both Greek or both Cyrillic,
 * no taller than line_case_by_height lets a small twin stand, as that script's small o (ο, о);
 * Latin letters are left to line_case_by_height. */
int line_script_zeros(RecordPool *chars, const uint16_t *stream, size_t count);

/* Rewrites a capital with a mark above (diaeresis, acute, grave, circumflex, caron, breve, ring,
 * dot; Cyrillic Й Ё Ї Ў Ѓ Ќ; Greek capitals with tonos or dialytika) as its small letter when the
 * letter's body, the ink below the mark in the page's bits, stands no higher than the line's small
 * letters would (the page's heights stand in for a line without its own). allowed (may be NULL)
 * is the allowed-code table: a small letter it does not allow is not made. With plain_words_kept
 * nonzero (English), a capital in a word whose other characters are all plain letters (ASCII) and
 * marks is left as read unless its mark is a diaeresis of two dots: there it is more often touching
 * print ("io" read Ü), which the passes that know the language's confusions mend from the
 * capital's reading. */
struct PageInk;
int line_marked_letter_case(RecordPool *chars, const uint16_t *stream, size_t count, const struct PageInk *page,
                            const uint8_t *allowed, int plain_words_kept);
/* Rewrites a Cyrillic capital whose small letter has its shape (В И К Л Н О Т Х Ш Ы Я ...) as
 * that small letter when its ink (in page's bits; its box where page is NULL) stands no higher
 * than the line's small letters would (heights as line_marked_letter_case measures them) in a
 * word holding a small Cyrillic letter; and a capital with a tail or descender (Д Ц Щ У), alone or
 * read with such capitals and small Cyrillic letters in one character, after a small Cyrillic letter
 * of its word or starting a word whose next letter is small Cyrillic, as small when the top of its
 * ink stands no higher than the small letters' tops near it would (line_case_tools' band); and
 * such a small letter (д ц щ у) starting a word whose next letter is small Cyrillic, as its capital
 * when the top of its ink stands 7/10 of the way from those tops to the capitals' height. */
int line_cyrillic_twin_case(RecordPool *chars, const uint16_t *stream, size_t count, const struct PageInk *page);
/* Rewrites a character read as ΰ (upsilon with dialytika and tonos) whose ink in the page's bits
 * holds no row without a stroke between its foot and its top, marks joined to the body, as θ
 * (when allowed, which may be NULL, allows it); and every ΰ of a word that holds another letter
 * with a tonos, alone or read with other letters in one character, whatever its ink. */
int line_greek_theta(RecordPool *chars, const uint16_t *stream, size_t count, const struct PageInk *page,
                     const uint8_t *allowed);

/* Alternatives of a character by its number, as the result reader lyn7_read_alternative gives
 * them: codes (at least 16) and a score (lower is better); 0 when there is one, else -1. */
typedef int (*CharAlternative)(void *context, int n, int k, uint16_t *codes, int *score);
int line_plain_letters(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                       void *context);

/* Whether the language's dictionary holds a word (0-terminated codes): 1 it does, 0 it does not,
 * -1 it cannot tell; 2 it holds the word only capitalised, while it starts with a small letter
 * shaped unlike its capital ("barbour" for a listed "Barbour"). A word read so is left as read,
 * but no pass makes one. */
typedef int (*WordCheck)(void *context, const uint16_t *word);
/* How common a word is (0-terminated codes): higher is commoner, 0 when the language tells
 * nothing of it. */
typedef int (*WordValue)(void *context, const uint16_t *word);
/* Rewrites the characters of mended words and drops the ones merged into others from the stream,
 * updating *count. A word two edits would make, each putting a letter for another, is not made when
 * a character read surely holds no reading near its first with the letter put in it. Of several
 * words an edit makes at the same cost, the one clearly commoner than the others by `value` is
 * taken; with a null `value`, none is. */
int line_dictionary_words(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                          WordCheck check, WordValue value, void *context);
/* Rewrites a word read with a broken M at its start (NI, INI, INl, IAI or IAl followed by small
 * letters only, two at least) with the M, dropping the characters merged into it from the stream
 * and updating *count; answers the number of words rewritten, -1 for a null argument. */
int line_broken_capitals(RecordPool *chars, uint16_t *stream, size_t *count);
/* Rewrites a character read as a quote or apostrophe alone, inside a word or ending it beside a
 * letter, whose top stands no higher than the small letters near it (or that reaches below the
 * middle of their band), as the small letter that makes the word one the dictionary holds (of
 * several, the one among its readings, else the one `value` ranks clearly commonest; a null
 * `value` ranks none); and, in a word with other letters, a pair of short strokes read "ii", "it"
 * or "il" as the a that makes it a held word, dropping the pair's second character from the
 * stream and updating *count. */
int line_low_quotes(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                    WordCheck check, WordValue value, void *context);
/* Rewrites the characters of a word of two or three figures that the recogniser read as the
 * letters of a dictionary word, between two words of letters ("of" made "01"). */
int line_letter_readings(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                         WordCheck check, void *context);

/* Rewrites the characters of a word the dictionary does not hold with the alternatives, each
 * scoring near the character's reading, that make it the one dictionary word of least cost. */
int line_alternative_words(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                           WordCheck check, void *context);

/* Rewrites the first character of a word read with a capital after a word that ends in a small
 * letter or a comma (or in closing quotes or brackets after a letter or figure), when the
 * character's small reading scores as well and makes a word; for a stroke read I or L (alone, or
 * with the letters after it when its readings hold it as l or i), as l when that makes a word, or
 * i in a word of two letters inside a line; for a capital whose top lies at the x-height, or one
 * read with the letters after it in a character well short of the capitals' height, as its best
 * near small reading that makes a word; and the capitals of such a word that all stand at the
 * x-height likewise. A first t starting a sentence, wider than the line's x-height letters, becomes
 * T. */
int line_small_initials(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                        WordCheck check, void *context);

/* Rewrites the characters of a short word with the readings near theirs that make it a dictionary
 * word the page holds more often ("lo" among several "to"), or, for a word read with a code no
 * plain word holds there, one as near that the dictionary holds ("iI" made "it"); and the capital
 * starting a word inside a sentence that the page holds small and nowhere else with a capital. */
int line_page_words(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                    WordCheck check, void *context);

/* Rewrites the mark that ends a line's last word as "-" when it lies as a hyphen lies (halfway up
 * the small letters, no taller than wide) and the next line starts with a small letter. */
int line_end_hyphens(RecordPool *chars, const uint16_t *stream, size_t count);

/* Rewrites the small mark that ends a word after a letter or figure as "." when it sits on the
 * baseline and "," when it hangs below it, and ":" or ";" likewise, whatever it was read as; a
 * stop or comma read with the letters before it likewise, and the marks of one shape alike. */
int line_marks_by_position(RecordPool *chars, const uint16_t *stream, size_t count);

#ifdef __cplusplus
}
#endif

#endif
