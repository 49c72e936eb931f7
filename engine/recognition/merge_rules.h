/*
 * merge_rules.h: rules for characters that fall apart into pieces.
 *
 *   Acceptance:  rule_merge_pair, rule_merge_triple (declared in segmentation_steps.h)
 *   Rewriting:   rule_rewrite_pair (segmentation_steps.h)
 *   Building:    rule_merge_pair_cyrillic_greek (segmentation_steps.h), rule_double_bowl
 *   Look-up:     candidate_find, candidate_find2, rule_group_has_fragment
 *   Strokes:     rule_bowl_from_arcs, rule_letter_from_strokes, rule_open_letter_from_stroke
 *
 * Some characters reach word segmentation as two or three pieces that the recogniser reads one by
 * one: "%" as "o" and "/o", "i" and "ï" as strokes and dots, ":" and ";" as two marks, the
 * Cyrillic "ы" as a soft sign and a stroke, Greek capitals with tonos as an apostrophe and a
 * capital, "ď", "ť", "ľ" as a letter and an apostrophe, the double marks '' << >> as two single
 * marks, and an f of light print as its stem and the hook that broke off it (read as a mark). The rules look at the pieces after a cut: for each piece the newest cell of its left cut
 * (A, B and C in order), their ink rows and candidates, and the group's measures:
 *   span    from the first piece's left cut (right_edge) to the last piece's right cut (left_edge);
 *   height  from the smallest top to the largest bottom of the cells involved.
 * A group whose image would pass 256 32-bit words ((span + 31) / 32 x (height + 4)) is refused,
 * and a rule applies only when its target is allowed, possibly as an allowed look-alike
 * (ustr_make_allowed).
 *
 * Acceptance rules answer 1 when the group may be recognised as one character; rewriting adds
 * readings to the recognised two-piece cell; building makes the two-piece cell itself. Every rule
 * answers 0 when it does not apply and -1 when the group runs out of cuts (or a cell record cannot
 * be had: (MOD_SHAPES, SEV_ERROR, LR_ERR_RECORD) reported).
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_MERGE_RULES_H
#define QUILLORA_ENGINE_RECOGNITION_MERGE_RULES_H

#include <stdint.h>

#include "engine/recognition/candidate_record.h"
#include "engine/recognition/segmentation_steps.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 and *index of the first candidate whose string is exactly `code`, else 0. */
int candidate_find(const CandidateRecord *candidates, int code, int *index);
/* The same for the two-code string code1 code2. */
int candidate_find2(const CandidateRecord *candidates, int code1, int code2, int *index);

/* 1 when a piece of the stretch from `cut` to `end` reads as a fragment of a broken letter: not at
 * all, poorly (best score above 55), as more than one character, or as a bracket, brace, slash,
 * backslash or bar, the shapes the strokes of a letter that lost its hairlines read as; else 0.
 * A piece is the stretch between two neighbouring cuts, read by the cell of the first cut that
 * ends at the second; a piece without such a cell is passed over. -1 for bad arguments. */
int rule_group_has_fragment(RecordPool *cuts, int cut, int end, RecordPool *cells);
/* Light print loses the hairlines at the top and bottom of an o, and its halves read as brackets.
 * When the stretch from `cut` to `end` (two pieces, or two with specks between them) holds a left
 * arc (reading "(", "[", "{" or "c" within 32 of its best) and a right arc (")", "]" or "}" within
 * 32 of its best; in small print either arc may read best as an apostrophe, backquote or comma
 * instead, at that reading's score) of one height (tops and bottoms within an eighth of the height), no wider
 * together than five fourths of their height, and the recognised cell over the stretch
 * (`merged_cell`) reads o, 0 or O at 128 or better, the cell gains the reading o (or its allowed
 * look-alike) at the worse of the two arcs' scores, so that the bowl costs a path no more than
 * its halves. A piece between the arcs must be noise or no taller than a fourth of the height.
 * 1 when the reading was added, 0 when the rule does not apply, -1 for bad arguments. */
int rule_bowl_from_arcs(RecordPool *cuts, int cut, int end, RecordPool *cells, int merged_cell);
/* The same loss breaks n, h, u and other letters into strokes that read as brackets, slashes and
 * bars ("on" read "o{\"). When every piece of the stretch from `cut` to `end` (two or three
 * pieces) but specks (noise, or no taller than a fourth of the stretch) reads best as one of
 * [ ] ( ) { } / \ |, or as an apostrophe, backquote or comma while standing at least three fourths
 * of the stretch's height tall, at least two do, their bottoms lie within an eighth of the stretch's height
 * and the stretch is no wider than five fourths of it, the first single letter (a-z, A-Z) among
 * the readings of `merged_cell` is read at the worst of the strokes' scores, when it scored 128 or
 * better and worse than that. 1 when the reading was raised, 0 when the rule does not apply, -1
 * for bad arguments. */
int rule_letter_from_strokes(RecordPool *cuts, int cut, int end, RecordPool *cells, int merged_cell);
/* Small print breaks an e or c into its bow and the ends of its arcs: the bow stands nearly the
 * letter's height and reads as a left bracket, backslash or bar (or as a tall mark), the ends are
 * specks at its right. When the first piece of the stretch from `cut` to `end` (two or three
 * pieces) is such a bow, at least three fourths of the stretch's height tall, every other piece
 * but noise is no taller than half of it (at least one such), the stretch is no wider than five
 * fourths of its height, and `merged_cell` reads c or e at 224 or better and worse than the worst
 * piece, the whole's c and e (those within 32 of the better of the two) are raised to the worst
 * piece's score, keeping the gap between them: which of the two it is is the dictionary's call.
 * 1 when readings were raised, 0 when the rule does not apply, -1 for bad arguments. */
int rule_open_letter_from_stroke(RecordPool *cuts, int cut, int end, RecordPool *cells, int merged_cell);
/* Two such o side by side ("school", "poor") fall into three pieces: the first o's left arc, the
 * two inner arcs touching in the middle (read as x), and the second o's right arc. When the three
 * pieces after `cut` read a left arc ("(", "[" or "{"), x or X, and a right arc (")", "]" or "}"),
 * each within 32 of its best reading, their tops and bottoms lie within an eighth of the group's
 * height of its own, and the group is 3/2 to 5/2 of its height wide, a cell over the three pieces
 * is made behind the head of cut's chain with the one reading "oo" (o or its allowed look-alike)
 * at the worst of the three scores. Wider than a merge of pieces may be, this cell is built here
 * rather than read. Nothing is made when a cell over the three pieces exists already. 1 when the
 * cell was made, 0 when the rule does not apply, -1 when the cuts run out or a cell record cannot
 * be had ((MOD_SHAPES, SEV_ERROR, LR_ERR_RECORD) reported). */
int rule_double_bowl(RecordPool *cuts, int cut, RecordPool *cells);

#ifdef __cplusplus
}
#endif

#endif
