/*
 * shape_tree.h: looking character images up in the shape base, and the shape tree of a page.
 *
 *   shape_find, shape_add                       look-up, and look-up with entry, of a character
 *   shape_add_apart                             a shape no later look-up or merge uses
 *   page_search                                 search (and entry) in one page
 *   shape_merge_similar                         candidates shared with similar shapes of a page
 *   match_settings_for_lookup, match_settings_for_split   the matching settings of a page
 *   shape_compare_shifts                        an image against a shape at the strategy's offsets
 *   tree_search, tree_insert, tree_node_take, tree_node_free   the current shape tree
 *   shape_ink_density                           share of ink pixels inside strokes
 *
 * Every page of the base keeps a decision tree over its shapes (the nine tree blocks of the page,
 * made current by allblock). Inner nodes test one pixel (kind 1: first branch when the pixel is
 * white or outside the image), the row count (2) or the width (3) against a threshold (first
 * branch when at most), or the class value (5: first branch when equal); leaves (4) name a shape
 * record of the page. A look-up walks one path and compares the image with the leaf's shape;
 * entering an image walks both branches where a pixel lies on a stroke border and adds a node at
 * every leaf it reaches, unless the images cannot be told apart, in which case the new image
 * joins the leaf's shape.
 *
 * Images are bit rows of (width + 31) / 32 words with two blank rows above and two below the
 * character; they are copied into a work area of 2,048 bytes that also takes their interior
 * plane, so an image of more than 256 words per plane gets no shape.
 *
 * Errors (module 0x1A00, severity 0xC0): 21 settings; 37 page search during look-up; 41 interior
 * plane; 49 comparison while searching; 53 comparison; 109 tree entry; 113 tree walk; 125 first
 * node; 141 distinguishing pixel; 153 store image; 157 shape image; 181 mark seen; 182 result of
 * a found shape; 183 similar shapes; 485 tree blocks; 681 directory; 1 page creation. A full tree
 * or a full base is not an error: the character gets no shape.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_TREE_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_TREE_H

#include <stdint.h>

#include "engine/recognition/candidate_record.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/shape_match.h"

#ifdef __cplusplus
extern "C" {
#endif

enum TreeNodeKind { NODE_FREE = 0, NODE_PIXEL = 1, NODE_HEIGHT = 2, NODE_WIDTH = 3, NODE_LEAF = 4, NODE_CLASS = 5 };

enum { TREE_FULL = 4, TREE_STAMP_LIMIT = 65000 };

/* shape := the shape number (directory entry) of the record the image matches in any page in
 * use, or -1. A cell that already has candidates is not given a shape whose first string differs
 * from its own; a cell without candidates receives the shape's. Answers 0 or -1. */
int shape_find(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
               CandidateRecord *candidates, int *shape);

/* shape_find that also tells a look-up (a cell without candidates) whether the shape it found is
 * still unproven: made by one delivered character of this page and read no better than
 * SHAPE_SURE_SCORE. Such a shape's readings are one character's, which may have been cut or
 * read wrongly, so the caller reads the image itself too. *unproven := 1 or 0. */
enum { SHAPE_SURE_SCORE = 30 };
int shape_find_weighed(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
                       CandidateRecord *candidates, int *shape, int *unproven);

/* Enters the image into the last page in use (opening the next page when that one is full):
 * 0 with the shape number; 1 with shape -1 when all 10 pages are full; -1 on failure. A new shape
 * takes the candidates (first merged with those of similar shapes of its page) and counts as
 * seen once; an image that joins a shape counts it seen once more (shape_seen). */
int shape_add(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
              CandidateRecord *candidates, int *shape);

/* Enters the image as a new shape of the last page in use (opening the next page when that one
 * is full) that keeps the candidates as they are: it gets no leaf in the page's tree, so no
 * look-up finds it, and it shares candidates with no similar shape, neither now nor later. For a
 * character whose reading was settled by something other than its image, which should not teach
 * the reading to others. Answers as shape_add. */
int shape_add_apart(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
                    CandidateRecord *candidates, int *shape);

/* Search of one page; with insert, a new record is entered when nothing matched. image holds
 * the bit rows with room for the plane behind them; the plane is made (and the descriptor's size
 * doubled) when the size is that of the bit rows. record := the record found or made, or -1.
 * Answers 1 when a new record was entered, 0 otherwise, -1 on failure. */
int page_search(ShapeTableSlot *pages, int page, int insert, uint32_t *image, MatchImage *descriptor, int run,
                int *record);

/* Shares candidates between a new image and every shape of the page within 4 counted pixels but
 * those kept apart. */
int shape_merge_similar(ShapeTableSlot *pages, int page, const uint32_t *image, const MatchImage *descriptor,
                        CandidateRecord *candidates);

int match_settings_for_lookup(ShapeTableSlot *pages, int page, const uint32_t *image, int rows, int width, int run);
int match_settings_for_split(ShapeTableSlot *pages, int page, const uint32_t *image, int rows, int width);

/* count <= threshold means a match. work: room for 2,048 words. */
int shape_compare_shifts(int threshold, const uint32_t *image, const MatchImage *descriptor,
                         const uint32_t *shape_image, const MatchImage *shape_descriptor, uint32_t *work,
                         int32_t *count);

/* The walk of the page's tree: record := the leaf reached (-1 for an empty tree); widest := the
 * largest column of a pixel test and width threshold that sent the image to its second branch. */
int tree_search(ShapeTableSlot *pages, int page, const uint32_t *image, const MatchImage *descriptor, int *record,
                int *widest);
/* *record on entry: the number the page's next record will take; on return the record of the new
 * leaf (that number, or the record of an equivalent shape). Answers 0, TREE_FULL or -1. */
int tree_insert(ShapeTableSlot *pages, int page, const uint32_t *image, const MatchImage *descriptor, int *record);
/* A node of the current tree (0 when none is free), and its return. */
int tree_node_take(void);
int tree_node_free(int node);

int shape_ink_density(const uint32_t *image, int rows, int width, int *density);

#ifdef __cplusplus
}
#endif

#endif
