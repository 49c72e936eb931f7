/*
 * ref_tree.h: reference trees of the recognition data, clustered by solid pixels.
 *
 *   SolidSets, solid_sets      the pixels of a shape whose 3 x 3 block is all black / all white
 *   solid_distance             how far apart two shapes' solid sets are
 *   reference_tree             the reference tree of a group of shapes
 *
 * The classifier walks a group's tree with a cost vector of the image (white-side index r*W + c,
 * black-side index H*W + r*W + c) and a small budget: a node's program lists positions, and the
 * walk pays where the image is solidly of the other colour. A node here lists only positions that
 * are solid for every shape below it: the white-side index of a pixel whose 3 x 3 block is black in
 * every member (the image has to be black there), or the black-side index of a pixel whose block
 * is white in every member. So a shape's own image, or that image moved by one pixel in any
 * direction, reaches its leaf at no cost: the walk never loses a shape to its own likeness.
 *
 * With a solid radius of 2 the blocks are 5 x 5, which keeps more: an image is only charged where
 * its own 3 x 3 block is solid against a 5 x 5 block of every member. Leaf programs use radius 2 by
 * default, the other nodes radius 1.
 *
 * Nodes are split by k-medoids over the solid sets; optionally, large ones by pivot positions (each
 * cluster's members share a solid position, so that its program prunes from the top of the tree;
 * faster walks, but damaged print is pruned too: off by default, ref_tree.cpp note 5).
 *
 * Contract of reference_tree(shapes, H, W):
 *   - leaves 0 .. k - 1 are the shapes in the order given; internal nodes follow in post-order,
 *     so every parent has a larger number than its children, and the root is the last node;
 *   - first_child is the first child in child order; next is the next sibling, else the parent's
 *     next; the root's next is -1 (a pre-order walk that can skip a subtree);
 *   - a group of at most 16 shapes gets the one-level tree (all leaves under the root, one shared
 *     empty program);
 *   - the result is fully determined by the shapes and their order (no randomness).
 * Shapes must be H rows of one word each (W <= 32, H * W <= 4,064 so that every position fits the
 * program's 16 advances of 254).
 */
#ifndef QUILLORA_TOOLS_OCRPACK_REF_TREE_H
#define QUILLORA_TOOLS_OCRPACK_REF_TREE_H

#include <cstdint>
#include <vector>

#include "tools/ocrpack/ocrpack.h"

namespace ocrpack {

struct SolidSets {
  std::vector<uint64_t> black, white;  // bit p (= r * W + c): solid black / solid white
};

// The solid sets of an H x W shape (pixels outside the box count as white): the pixels whose
// block of (2 radius + 1) x (2 radius + 1) pixels is all black, or all white.
SolidSets solid_sets(const std::vector<uint32_t> &rows, int H, int W, int radius = 1, int white_radius = -1);

// The number of positions at which exactly one of the two shapes is solid black, plus the same
// for solid white.
int solid_distance(const SolidSets &a, const SolidSets &b);

// Tuning of the builder: how many children a node splits into and how long programs may be.
struct TreeOptions {
  int flat_up_to = 16;      // groups of this many shapes or fewer stay flat
  int leaf_children = 8;    // a node of this many members or fewer gets them as leaves
  int fan_out = 8;          // clusters per split
  int rounds = 5;           // k-medoids rounds
  int internal_program = 96;
  int leaf_program = 24;
  // Solid sets of radius 1 (3 x 3 blocks) keep every shape's own image and its one-pixel moves
  // on the shape's path; radius 2 (5 x 5) keeps images whose strokes lie up to two pixels off
  // the shape's, so that print of other faces is pruned less. Leaves, which assert one shape's
  // own pixels, use the wider blocks by default.
  int solid_radius = 1;
  int white_radius = -1;  // the radius of the white blocks; -1: solid_radius
  int leaf_radius = 2;    // the radius of the blocks of leaf programs; -1: as the other nodes
  // Nodes of more members than this are split by pivots (ref_tree.cpp note 5); -1: never.
  int pivot_over = -1;
  int pivot_candidates = 32;  // pivots judged per cut: those whose cut is nearest an even share
  int pivot_positions = 8;    // a cut is judged by this many of its best positions
};

// The reference tree of a group (see the contract above). An empty shape list gives a root alone
// (which lists nothing); shapes of the wrong size give an empty tree.
Tree reference_tree(const std::vector<Shape> &shapes, int H, int W, const TreeOptions &options = TreeOptions());

}  // namespace ocrpack

#endif
