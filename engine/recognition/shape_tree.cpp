/*
 * shape_tree.cpp: looking character images up in the shape base, and the shape tree of a page.
 *
 *   shape_find, shape_find_weighed, shape_add, shape_add_apart, page_search, shape_merge_similar
 *   match_settings_for_lookup, match_settings_for_split, shape_compare_shifts
 *   tree_search, tree_insert, tree_node_take, tree_node_free
 *   shape_ink_density
 *
 * Notes on entering an image (tree_insert):
 *  1. The walk starts at the root with a new walk stamp; a node stamped in this walk is passed
 *     over, so that a node reached through two parents is handled once. At a pixel node whose
 *     pixel is black the second branch is walked, and the first too unless the pixel's four
 *     neighbours are black (it lies inside a stroke); at a white pixel the first branch, and the
 *     second too when a neighbour is black (it lies on a stroke border). A height or width node
 *     whose threshold equals the image's size is walked on both sides.
 *  2. Every leaf reached is then told apart from the new image: by class value, by width or row
 *     count (a difference above 2, threshold in the middle), or by a distinguishing pixel. The
 *     leaf becomes the testing node, its shape moves to a new leaf node on the other side, and the
 *     new image's leaf is hung on its own side; leaves keep a count of the branches that point at
 *     them. When no pixel tells the two apart, the new image joins the leaf's shape: the parent
 *     points at the new leaf, which takes over the shape's record.
 *  3. All leaves are decided before the tree is changed, and the nodes they need are counted:
 *     when the tree cannot give them the entry is refused as "tree full" and the tree stays as
 *     it was, so that no branch is left pointing at a record that was never stored.
 */
#include "engine/recognition/shape_tree.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/split_pixel.h"

namespace {

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

// Rows and columns by which a shape may differ from an image and still be compared with it.
constexpr int kSizeReach = 4;

// The piece and its interior plane, and the comparators' work area.
uint32_t g_piece[2 * SHAPE_MAX_IMAGE_WORDS];
uint32_t g_work[2048];

bool pixel_at(const uint32_t *image, const MatchImage *d, int row, int col) {
  if (row < 0 || row >= d->rows || col < 0 || col >= d->width) return false;
  return (image[row * d->words + col / 32] >> (31 - col % 32)) & 1u;
}

ShapeTree *current_tree(ShapeTableSlot *pages, int page) {
  const ShapeTree *t = shape_tree_current();
  if (t == nullptr || t->pages != pages || t->page != page) {
    if (allblock(pages, page) != 0) return nullptr;
    t = shape_tree_current();
  }
  return const_cast<ShapeTree *>(t);
}

bool node_ok(const ShapeTree *t, int n) {
  return n > 0 && n < t->header->capacity && n < t->header->next_unused;
}

MatchImage descriptor_of(const ShapeGeometry &g) {
  MatchImage d;
  d.rows = static_cast<int16_t>(g.rows);
  d.width = static_cast<int16_t>(g.width);
  d.words = static_cast<int16_t>(match_words(g.width));
  d.size = static_cast<int16_t>(g.length);
  d.halvings = static_cast<int16_t>(g.halvings);
  d.density = static_cast<int16_t>(g.density);
  return d;
}

// The image of record r of the page, locked, with its descriptor; NULL when the record cannot
// be had or its image is not one the matcher can read (bits and plane of at most 256 words).
const uint32_t *record_image(ShapeTableSlot *pages, int page, int r, MatchImage *d) {
  ShapeGeometry g;
  const uint32_t *image = shape_image_get(pages, page, r, &g);
  if (image == nullptr) return nullptr;
  *d = descriptor_of(g);
  if (shape_image_readable(g.rows, g.width, g.length) == 0) {
    shape_image_release(pages, page, r);
    return nullptr;
  }
  return image;
}

bool same_first_string(const CandidateRecord &a, const CandidateRecord &b) {
  const uint16_t *x = candidates_string(&a, 0), *y = candidates_string(&b, 0);
  if (x == nullptr || y == nullptr) return x == y;
  for (int i = 0; i < CANDIDATE_USED_SLOTS; ++i) {
    if (x[i] != y[i]) return false;
    if (x[i] == 0) return true;
  }
  return true;
}

bool has_string(const CandidateRecord &c, const uint16_t *s) {
  for (int k = 0; k < c.count && k < CANDIDATES_MAX; ++k) {
    const uint16_t *t = candidates_string(&c, k);
    if (t == nullptr || s == nullptr) continue;
    int i = 0;
    while (i < CANDIDATE_USED_SLOTS && t[i] == s[i] && t[i] != 0) ++i;
    if (i < CANDIDATE_USED_SLOTS && t[i] == s[i]) return true;
  }
  return false;
}

/* target := target merged with incoming, at most 8 candidates and no repeated string: when the
 * union would pass 8, incoming candidates that target lacks are dropped, last first. */
void merge_into(CandidateRecord *target, const CandidateRecord &incoming) {
  CandidateRecord in = incoming;
  int lacking[CANDIDATES_MAX];
  int n_lacking = 0;
  for (int k = 0; k < in.count && k < CANDIDATES_MAX; ++k)
    if (!has_string(*target, candidates_string(&in, k))) lacking[n_lacking++] = k;
  int excess = target->count + n_lacking - CANDIDATES_MAX;
  for (int i = n_lacking - 1; i >= 0 && excess > 0; --i, --excess) in.score[lacking[i]] = CANDIDATE_NO_SCORE;
  candidates_merge(target, &in, target);
}

/* ---- tree entry ---- */

struct WalkItem {
  uint16_t node, parent;
  uint8_t side;  // 0 first, 1 second branch of the parent; 2 the root
};

enum Action { ACT_CLASS, ACT_WIDTH, ACT_HEIGHT, ACT_PIXEL, ACT_SAME };

struct LeafPlan {
  WalkItem at;
  Action action;
  uint8_t value, column;
  bool new_second;  // the new leaf goes on the second branch
};

int free_nodes(const ShapeTree *t) {
  const ShapeTreeHeader *h = t->header;
  int n = std::max(0, h->capacity - h->next_unused);
  int k = h->free_head, guard = 0;
  while (k > 0 && k < h->capacity && guard++ < h->capacity) {
    ++n;
    k = t->first[k];
  }
  return n;
}

void raise_stamp(ShapeTree *t) {
  ShapeTreeHeader *h = t->header;
  if (++h->stamp >= TREE_STAMP_LIMIT) {
    h->stamp = 1;
    std::memset(t->stamp, 0, static_cast<size_t>(h->capacity) * sizeof(uint16_t));
  }
}

// Decides how a reached leaf is told apart from the new image.
int plan_leaf(ShapeTableSlot *pages, int page, const uint32_t *image, const MatchImage *d, LeafPlan *p,
              const ShapeTree *t) {
  MatchImage ld;
  const int leaf_record = t->leaf[p->at.node];
  const uint32_t *leaf = record_image(pages, page, leaf_record, &ld);
  if (leaf == nullptr) return fail(157);
  int result = 0;
  if (ld.halvings != d->halvings) {
    p->action = ACT_CLASS;
    p->value = static_cast<uint8_t>(d->halvings);
    p->new_second = false;
  } else if (std::abs(ld.width - d->width) > 2 && (ld.width + d->width) / 2 < 256) {
    p->action = ACT_WIDTH;
    p->value = static_cast<uint8_t>((ld.width + d->width) / 2);
    p->new_second = d->width > p->value;
  } else if (std::abs(ld.rows - d->rows) > 2 && (ld.rows + d->rows) / 2 < 256) {
    p->action = ACT_HEIGHT;
    p->value = static_cast<uint8_t>((ld.rows + d->rows) / 2);
    p->new_second = d->rows > p->value;
  } else {
    uint8_t row = 0, column = 0;
    const int r = d->width > 32 || ld.width > 32 ? find_split_pixel_wide(image, d, leaf, &ld, &row, &column)
                                                 : find_split_pixel(image, d, leaf, &ld, &row, &column);
    if (r != 0) {
      result = fail(141);
    } else if (row != 0) {
      p->action = ACT_PIXEL;
      p->value = row;
      p->column = column;
      p->new_second = pixel_at(image, d, row, column);
    } else {
      p->action = ACT_SAME;
    }
  }
  shape_image_release(pages, page, leaf_record);
  return result;
}

void set_branch(ShapeTree *t, const WalkItem &at, int node) {
  if (at.side == 2) t->header->root = static_cast<uint16_t>(node);
  else if (at.side == 0) t->first[at.parent] = static_cast<uint16_t>(node);
  else t->second[at.parent] = static_cast<uint16_t>(node);
}

}  // namespace

extern "C" {

/* ---- matching settings ---- */

int match_settings_for_lookup(ShapeTableSlot *pages, int page, const uint32_t *, int rows, int, int run) {
  ShapePageSettings s;
  if (page_settings_copy(pages, page, &s) != 0) return -1;
  MatchSettings &m = *match_settings();
  const auto key = [&](int k) { return shape_setting(&s, k); };
  m.plane_present = 1;
  m.class_value = static_cast<uint8_t>(key(2));
  m.family = MATCH_COUNTING;
  const bool small = rows < key(14) || run < key(14);
  switch (key(13)) {
    case 0:
      m.plane_rule = static_cast<uint8_t>(key(9));
      m.strict = static_cast<uint8_t>(key(11));
      m.compare_rule = static_cast<uint8_t>(key(12));
      m.strategy = static_cast<uint8_t>(key(15));
      return 0;
    case 1:
    case 3:
      m.compare_rule = static_cast<uint8_t>(key(12));
      m.strict = static_cast<uint8_t>(key(11));
      m.strategy = static_cast<uint8_t>(key(15));
      m.plane_rule = small ? 1 : 2;
      if (2 * run < key(14) || rows < 16) m.strategy = 3;
      return 0;
    case 2:
      m.plane_rule = static_cast<uint8_t>(key(9));
      m.strict = static_cast<uint8_t>(key(11));
      m.strategy = static_cast<uint8_t>(key(15));
      m.compare_rule = small ? 2 : 3;
      return 0;
    default:
      return -1;
  }
}

int match_settings_for_split(ShapeTableSlot *pages, int page, const uint32_t *, int rows, int width) {
  ShapePageSettings s;
  if (page_settings_copy(pages, page, &s) != 0) return -1;
  if (shape_setting(&s, 20) == 0) page_setting_change(pages, page, 20, 1);
  MatchSettings &m = *match_settings();
  const auto key = [&](int k) { return shape_setting(&s, k); };
  m.family = MATCH_FIRST_FAULT;
  m.plane_present = 1;
  switch (key(17)) {
    case 0:
      m.plane_rule = static_cast<uint8_t>(key(9));
      m.compare_rule = static_cast<uint8_t>(key(16));
      m.strategy = static_cast<uint8_t>(key(19));
      return 0;
    case 1:
    case 2:
    case 3:
      m.compare_rule = static_cast<uint8_t>(key(16));
      m.strategy = static_cast<uint8_t>(key(19));
      m.plane_rule = rows < key(18) || width < key(18) ? 1 : 2;
      if (2 * width < key(18) || rows < 16) m.strategy = 3;
      return 0;
    default:
      return -1;
  }
}

/* ---- comparison at the strategy's offsets ---- */

int shape_compare_shifts(int threshold, const uint32_t *image, const MatchImage *d, const uint32_t *shape_image,
                         const MatchImage *sd, uint32_t *work, int32_t *count) {
  if (image == nullptr || d == nullptr || shape_image == nullptr || sd == nullptr || work == nullptr ||
      count == nullptr)
    return -1;
  MatchSettings &m = *match_settings();
  // 1. Matching off: every shape reached matches.
  if (m.compare_rule == 0) {
    *count = 0;
    return 0;
  }
  // 2. Sizes or classes too far apart.
  if (std::abs(d->rows - sd->rows) > kSizeReach || std::abs(d->width - sd->width) > kSizeReach ||
      d->halvings != sd->halvings) {
    *count = threshold + 1;
    return 0;
  }
  // 3. The shape's plane.
  const long shape_words = static_cast<long>(sd->rows) * sd->words;
  const uint32_t *shape_plane = shape_image + shape_words;
  uint32_t *rows_work = work;
  if (!m.plane_present) {
    if (interior_plane(shape_image, work, sd) != 0) return fail(41);
    shape_plane = work;
    rows_work = work + SHAPE_MAX_IMAGE_WORDS;
  }
  // 4. A small thin shape is compared by its strokes at the aligned offset only.
  if (sd->rows <= 20 && sd->width <= 12 && sd->density <= 8) {
    m.compare_rule = 3;
    m.strategy = 1;
  } else if (m.strategy != 1 && m.strategy != 3 && m.strategy != 5 && m.strategy != 9) {
    *count = threshold + 1;
    return 0;
  }
  // 5. The offsets in order, each with the count so far as its limit.
  static const int8_t kOffsets[9][2] = {{1, 1}, {1, 0}, {1, 2}, {0, 1}, {2, 1}, {0, 0}, {0, 2}, {2, 0}, {2, 2}};
  const int n = m.strategy;
  const uint32_t *plane = image + static_cast<long>(d->rows) * d->words;
  int32_t c = threshold;
  for (int i = 0; i < n; ++i) {
    if (shape_compare(c, kOffsets[i][0], kOffsets[i][1], image, plane, d, shape_image, shape_plane, sd, rows_work,
                      &c) != 0)
      return fail(53);
    if (c <= threshold) break;
  }
  *count = c;
  return 0;
}

/* ---- the tree ---- */

int tree_node_take(void) {
  const ShapeTree *t = shape_tree_current();
  if (t == nullptr) return 0;
  ShapeTreeHeader *h = t->header;
  int n = 0;
  if (h->free_head != 0) {
    n = h->free_head;
    if (n >= h->capacity) return 0;
    h->free_head = t->first[n];
  } else if (h->next_unused < h->capacity) {
    n = h->next_unused++;
  } else {
    return 0;
  }
  t->kind[n] = NODE_FREE;
  t->row[n] = t->column[n] = 0;
  t->first[n] = t->second[n] = t->leaf[n] = t->stamp[n] = t->refs[n] = 0;
  ++h->nodes;
  return n;
}

int tree_node_free(int node) {
  const ShapeTree *t = shape_tree_current();
  if (t == nullptr || !node_ok(t, node)) return -1;
  ShapeTreeHeader *h = t->header;
  t->kind[node] = NODE_FREE;
  t->row[node] = t->column[node] = 0;
  t->second[node] = t->leaf[node] = t->refs[node] = 0;
  t->first[node] = h->free_head;
  h->free_head = static_cast<uint16_t>(node);
  if (h->nodes > 0) --h->nodes;
  return 0;
}

int tree_search(ShapeTableSlot *pages, int page, const uint32_t *image, const MatchImage *d, int *record,
                int *widest) {
  if (image == nullptr || d == nullptr || record == nullptr) return -1;
  *record = -1;
  int wide = 0;
  const ShapeTree *t = current_tree(pages, page);
  if (t == nullptr) return fail(485);
  const ShapeTreeHeader *h = t->header;
  int n = h->root;
  // A damaged tree (a branch outside the nodes in use, a loop) ends the walk as a failure.
  for (int steps = 0; n != 0 && steps <= h->capacity; ++steps) {
    if (!node_ok(t, n)) return fail(113);
    switch (t->kind[n]) {
      case NODE_PIXEL: {
        const int r = t->row[n], c = t->column[n];
        if (r + 1 >= d->rows || c >= d->width || !pixel_at(image, d, r, c)) {
          n = t->first[n];
        } else {
          wide = std::max(wide, c);
          n = t->second[n];
        }
        break;
      }
      case NODE_HEIGHT:
        n = t->row[n] < d->rows ? t->second[n] : t->first[n];
        break;
      case NODE_WIDTH:
        if (t->row[n] >= d->width) {
          n = t->first[n];
        } else {
          wide = std::max<int>(wide, t->row[n]);
          n = t->second[n];
        }
        break;
      case NODE_CLASS:
        n = t->row[n] == d->halvings ? t->first[n] : t->second[n];
        break;
      case NODE_LEAF:
        *record = t->leaf[n];
        if (widest != nullptr) *widest = wide;
        return 0;
      default:
        return fail(113);
    }
  }
  if (n != 0) return fail(113);
  if (widest != nullptr) *widest = wide;
  return 0;
}

int tree_insert(ShapeTableSlot *pages, int page, const uint32_t *image, const MatchImage *d, int *record) {
  if (image == nullptr || d == nullptr || record == nullptr || *record < 0) return -1;
  ShapeTree *t = current_tree(pages, page);
  if (t == nullptr) return fail(485);
  ShapeTreeHeader *h = t->header;
  const int new_record = *record;

  // 1. An empty tree: the new leaf is the root.
  if (h->root == 0) {
    const int n = tree_node_take();
    if (n == 0) return fail(125);
    t->kind[n] = NODE_LEAF;
    t->leaf[n] = static_cast<uint16_t>(new_record);
    t->refs[n] = 1;
    h->root = static_cast<uint16_t>(n);
    return 0;
  }
  // 2. Room for two nodes, then the new leaf.
  const int spare_a = tree_node_take(), spare_b = tree_node_take();
  if (spare_a == 0 || spare_b == 0) {
    if (spare_a != 0) tree_node_free(spare_a);
    if (spare_b != 0) tree_node_free(spare_b);
    return TREE_FULL;
  }
  tree_node_free(spare_b);
  const int fresh = spare_a;
  t->kind[fresh] = NODE_LEAF;
  t->leaf[fresh] = static_cast<uint16_t>(new_record);
  raise_stamp(t);
  const uint16_t stamp = h->stamp;
  t->stamp[fresh] = stamp;

  // 3. The walk: every leaf the new image may reach.
  const int cap = h->capacity;
  const size_t room = static_cast<size_t>(2 * cap + 2);
  auto *stack = static_cast<WalkItem *>(host_alloc(room * sizeof(WalkItem)));
  auto *plans = static_cast<LeafPlan *>(host_alloc(static_cast<size_t>(cap) * sizeof(LeafPlan)));
  auto undo = [&](int code) {
    host_free(stack);
    host_free(plans);
    tree_node_free(fresh);
    return code != 0 ? fail(code) : -1;
  };
  if (stack == nullptr || plans == nullptr) return undo(113);
  size_t top = 0;
  int leaves = 0;
  stack[top++] = WalkItem{h->root, 0, 2};
  while (top > 0) {
    const WalkItem it = stack[--top];
    const int n = it.node;
    if (!node_ok(t, n)) return undo(113);
    if (t->stamp[n] == stamp) continue;
    t->stamp[n] = stamp;
    const uint16_t first = t->first[n], second = t->second[n];
    // Pushed in reverse: the branch to walk first goes on top.
    auto walk = [&](bool a, bool b_then) {
      // a: walk first branch; b_then: walk second branch. Second-first order when both.
      if (a && top < room) stack[top++] = WalkItem{first, static_cast<uint16_t>(n), 0};
      if (b_then && top < room) stack[top++] = WalkItem{second, static_cast<uint16_t>(n), 1};
    };
    switch (t->kind[n]) {
      case NODE_PIXEL: {
        const int r = t->row[n], c = t->column[n];
        if (r + 1 >= d->rows || c >= d->width) {
          walk(true, false);
        } else if (pixel_at(image, d, r, c)) {
          const bool inside = pixel_at(image, d, r - 1, c) && pixel_at(image, d, r + 1, c) &&
                              pixel_at(image, d, r, c - 1) && pixel_at(image, d, r, c + 1);
          // Second branch first, then the first unless the pixel lies inside a stroke.
          if (!inside && top < room) stack[top++] = WalkItem{first, static_cast<uint16_t>(n), 0};
          if (top < room) stack[top++] = WalkItem{second, static_cast<uint16_t>(n), 1};
        } else {
          const bool border = pixel_at(image, d, r - 1, c) || pixel_at(image, d, r + 1, c) ||
                              pixel_at(image, d, r, c - 1) || pixel_at(image, d, r, c + 1);
          if (border && top < room) stack[top++] = WalkItem{second, static_cast<uint16_t>(n), 1};
          if (top < room) stack[top++] = WalkItem{first, static_cast<uint16_t>(n), 0};
        }
        break;
      }
      case NODE_HEIGHT:
      case NODE_WIDTH: {
        const int size = t->kind[n] == NODE_HEIGHT ? d->rows : d->width;
        const int threshold = t->row[n];
        if (size == threshold) walk(true, true);
        else if (size < threshold) walk(true, false);
        else walk(false, true);
        break;
      }
      case NODE_CLASS:
        if (t->row[n] == d->halvings) walk(true, false);
        else walk(false, true);
        break;
      case NODE_LEAF:
        if (leaves < cap) plans[leaves++].at = it;
        break;
      default:
        return undo(113);
    }
  }
  if (leaves == 0) return undo(113);

  // 4. Every leaf decided before anything changes; the nodes they need must be there.
  int needed = 0;
  for (int i = 0; i < leaves; ++i) {
    if (plan_leaf(pages, page, image, d, &plans[i], t) != 0) return undo(113);
    if (plans[i].action != ACT_SAME) ++needed;
  }
  if (needed > free_nodes(t)) {
    host_free(stack);
    host_free(plans);
    tree_node_free(fresh);
    return TREE_FULL;
  }
  for (int i = 0; i < leaves; ++i) {
    const LeafPlan &p = plans[i];
    const int leaf = p.at.node;
    if (p.action == ACT_SAME) {
      // The new image joins the leaf's shape.
      t->leaf[fresh] = t->leaf[leaf];
      set_branch(t, p.at, fresh);
      ++t->refs[fresh];
      // The old leaf goes when this was its last reference.
      if (t->refs[leaf] > 0 && --t->refs[leaf] == 0) tree_node_free(leaf);
      continue;
    }
    const int moved = tree_node_take();
    t->kind[moved] = NODE_LEAF;
    t->leaf[moved] = t->leaf[leaf];
    t->refs[moved] = 1;
    t->stamp[moved] = stamp;
    t->kind[leaf] = p.action == ACT_CLASS ? NODE_CLASS
                    : p.action == ACT_WIDTH ? NODE_WIDTH
                    : p.action == ACT_HEIGHT ? NODE_HEIGHT
                                             : NODE_PIXEL;
    t->row[leaf] = p.value;
    t->column[leaf] = p.action == ACT_PIXEL ? p.column : 0;
    t->leaf[leaf] = 0;
    t->refs[leaf] = 0;
    t->first[leaf] = static_cast<uint16_t>(p.new_second ? moved : fresh);
    t->second[leaf] = static_cast<uint16_t>(p.new_second ? fresh : moved);
    ++t->refs[fresh];
  }
  host_free(stack);
  host_free(plans);
  *record = t->leaf[fresh];
  return 0;
}

/* ---- look-up ---- */

namespace {

// Steps 1 and 2 of a page search: the page's settings, and the piece's plane behind its bits
// unless it is there already.
int prepare_piece(ShapeTableSlot *pages, int page, uint32_t *image, MatchImage *d, int run) {
  if (match_settings_for_lookup(pages, page, image, d->rows, d->width, run) != 0) return fail(21);
  const long bit_bytes = static_cast<long>(d->rows) * d->words * 4;
  if (d->size == bit_bytes) {
    if (interior_plane(image, image + bit_bytes / 4, d) != 0) return fail(41);
    d->size = static_cast<int16_t>(2 * bit_bytes);
  } else if (d->size != 2 * bit_bytes) {
    return -1;
  }
  return 0;
}

}  // namespace

int page_search(ShapeTableSlot *pages, int page, int insert, uint32_t *image, MatchImage *d, int run, int *record) {
  if (image == nullptr || d == nullptr || record == nullptr) return -1;
  *record = -1;
  // 1, 2. The page's settings and the piece's plane.
  if (prepare_piece(pages, page, image, d, run) != 0) return -1;
  // 3. The page's tree.
  if (current_tree(pages, page) == nullptr) return fail(485);
  int leaf = -1;
  if (tree_search(pages, page, image, d, &leaf, nullptr) != 0) return -1;
  // 4. The leaf's shape compared with the piece.
  if (leaf >= 0) {
    MatchImage sd;
    const uint32_t *shape = record_image(pages, page, leaf, &sd);
    if (shape == nullptr) return fail(157);
    int32_t count = 0;
    const int r = shape_compare_shifts(0, image, d, shape, &sd, g_work, &count);
    shape_image_release(pages, page, leaf);
    if (r != 0) return fail(49);
    if (count == 0) {
      *record = leaf;
      return 0;
    }
  }
  if (!insert) return 0;
  // 5. Entry.
  int next = page_next_record(pages, page);
  if (next < 0) return 0;
  const int r = tree_insert(pages, page, image, d, &next);
  if (r == TREE_FULL) return 0;
  if (r != 0) return fail(109);
  const bool made = next == page_next_record(pages, page);
  *record = next;
  return made ? 1 : 0;
}

int shape_merge_similar(ShapeTableSlot *pages, int page, const uint32_t *image, const MatchImage *d,
                        CandidateRecord *candidates) {
  if (image == nullptr || d == nullptr || candidates == nullptr) return -1;
  const int high = page_high_water(pages, page);
  if (high < 0) return fail(183);
  // Only shapes within the comparison's size reach can match, unless matching is off; the
  // others are passed over without locking them.
  const int within = match_settings()->compare_rule == 0 ? -1 : kSizeReach;
  std::vector<int> near(static_cast<size_t>(high));
  int listed = 0;
  if (high > 0 && shape_records_near(pages, page, d->rows, d->width, d->halvings, within, near.data(), &listed) != 0)
    return fail(183);
  for (int k = 0; k < listed; ++k) {
    const int r = near[k];
    MatchImage sd;
    const uint32_t *shape = record_image(pages, page, r, &sd);
    if (shape == nullptr) return fail(157);
    int32_t count = 0;
    const int cr = shape_compare_shifts(4, image, d, shape, &sd, g_work, &count);
    shape_image_release(pages, page, r);
    if (cr != 0) return fail(49);
    if (count > 4) continue;
    CandidateRecord stored;
    if (shape_result_get(pages, page, r, &stored) != 0) return fail(183);
    const CandidateRecord before = stored;
    if (candidates->count > 0) {
      merge_into(&stored, *candidates);
      if (shape_result_store(pages, page, r, &stored) != 0) return fail(183);
    }
    if (before.count > 0) merge_into(candidates, before);
  }
  return 0;
}

int shape_ink_density(const uint32_t *image, int rows, int width, int *density) {
  if (image == nullptr || density == nullptr || rows < 1 || width < 1) return -1;
  const int words = match_words(width);
  const auto at = [&](int y, int x) {
    if (y < 0 || y >= rows || x < 0 || x >= width) return 0u;
    return (image[y * words + x / 32] >> (31 - x % 32)) & 1u;
  };
  long black = 0, inner = 0;
  for (int y = 2; y <= rows - 3; ++y)
    for (int x = 0; x < width; ++x) {
      if (!at(y, x)) continue;
      ++black;
      if (at(y - 1, x - 1) && at(y - 1, x) && at(y - 1, x + 1) && at(y, x - 1) && at(y, x + 1) && at(y + 1, x - 1) &&
          at(y + 1, x) && at(y + 1, x + 1))
        ++inner;
    }
  *density = black == 0 ? 0 : static_cast<int>(std::min<long>(255, 256 * inner / black));
  return 0;
}

/* ---- shape_find, shape_add ---- */

namespace {

// Copies a character image into the piece area; false when it does not fit 256 words.
bool load_piece(const uint32_t *image, int rows, int width, int halvings, MatchImage *d) {
  const int words = match_words(width);
  if (rows < 1 || words < 1 || static_cast<long>(rows) * words > SHAPE_MAX_IMAGE_WORDS) return false;
  std::memcpy(g_piece, image, static_cast<size_t>(rows) * words * sizeof(uint32_t));
  d->rows = static_cast<int16_t>(rows);
  d->width = static_cast<int16_t>(width);
  d->words = static_cast<int16_t>(words);
  d->size = static_cast<int16_t>(rows * words * 4);
  d->halvings = static_cast<int16_t>(halvings);
  d->density = 0;
  return true;
}

// The piece (bits and plane) stored as record r of the page, with the candidates as its result.
int store_shape(ShapeTableSlot *pages, int page, const MatchImage &d, const CandidateRecord *candidates, int r) {
  int density = 0;
  shape_ink_density(g_piece, d.rows, d.width, &density);
  const ShapeGeometry g{d.rows, d.width, d.size, d.halvings, density};
  int stored = -1;
  if (shape_record_add(pages, page, g_piece, &g, &stored) != 0 || stored != r) return fail(153);
  if (shape_result_set(pages, page, r, candidates) != 0) return fail(153);
  return 0;
}

// Where an image is entered: the piece's descriptor, the pages in use and the last of them.
struct Entry {
  MatchImage d;
  int pages_in_use;
  ShapeTableSlot *pages;
  int page;
};

// The start of an entry: shape := -1, the image loaded into the piece area. Answers 1 to go on,
// 0 when the image is too large for a shape, -1 on failure.
int entry_start(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
                const CandidateRecord *candidates, int *shape, Entry *e) {
  if (shape == nullptr) return -1;
  *shape = -1;
  if (base == nullptr || image == nullptr || candidates == nullptr) return -1;
  directory_grow(base);
  if (!load_piece(image, rows, width, halvings, &e->d)) return 0;
  e->pages_in_use = 0;
  if (directory_pages(base, &e->pages_in_use) != 0 || e->pages_in_use < 1) return -1;
  e->pages = shapebase_pages(base);
  e->page = e->pages_in_use - 1;
  return 1;
}

// No room in the entry's last page: the next page, made and taken into use, becomes the last.
// 1 when it is made, 0 when every page is in use, -1 on failure.
int open_next_page(ShapeBase *base, Entry *e) {
  if (e->pages_in_use >= SHAPE_PAGES) return 0;
  e->page = e->pages_in_use;
  if (page_create(e->pages, e->page) != 0) return fail(1);
  directory_use_pages(base, e->page + 1);
  return 1;
}

// The record enters the directory and is marked seen; shape := its entry number.
int enter_shape(ShapeBase *base, int page, int r, int *shape) {
  int entry = -1;
  if (directory_find_or_add(base, page, r, &entry) != 0) return fail(681);
  if (shape_entry_set(shapebase_pages(base), page, r, entry) != 0) return fail(181);
  *shape = entry;
  return 0;
}

}  // namespace

int shape_find(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
               CandidateRecord *candidates, int *shape) {
  int unproven = 0;
  return shape_find_weighed(base, image, rows, width, halvings, candidates, shape, &unproven);
}

int shape_find_weighed(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
                       CandidateRecord *candidates, int *shape, int *unproven) {
  if (unproven != nullptr) *unproven = 0;
  if (shape == nullptr) return -1;
  *shape = -1;
  if (base == nullptr || image == nullptr || candidates == nullptr) return -1;
  directory_grow(base);
  MatchImage d;
  if (!load_piece(image, rows, width, halvings, &d)) return 0;
  int pages_in_use = 0;
  if (directory_pages(base, &pages_in_use) != 0) return -1;
  ShapeTableSlot *pages = shapebase_pages(base);
  for (int p = 0; p < pages_in_use; ++p) {
    int r = -1;
    if (page_search(pages, p, 0, g_piece, &d, candidates->run, &r) < 0) return fail(37);
    if (r < 0) continue;
    CandidateRecord stored;
    if (shape_result_get(pages, p, r, &stored) != 0) return fail(182);
    if (candidates->count > 0) {
      if (stored.count > 0 && !same_first_string(stored, *candidates)) return 0;
      shape_seen_again(pages, p, r);
    } else {
      *candidates = stored;
      if (unproven != nullptr)
        *unproven = shape_seen(pages, p, r) == 1 && (stored.count == 0 || stored.score[0] > SHAPE_SURE_SCORE) ? 1 : 0;
    }
    return enter_shape(base, p, r, shape);
  }
  return 0;
}

int shape_add(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
              CandidateRecord *candidates, int *shape) {
  Entry e;
  const int start = entry_start(base, image, rows, width, halvings, candidates, shape, &e);
  if (start <= 0) return start;
  MatchImage &d = e.d;
  ShapeTableSlot *pages = e.pages;
  int page = e.page;
  int r = -1;
  int made = page_search(pages, page, 1, g_piece, &d, candidates->run, &r);
  if (made < 0) return -1;
  // 2. An existing shape that reads otherwise: search again with the stroke rule.
  if (made == 0 && r >= 0 && candidates->count > 0) {
    CandidateRecord stored;
    if (shape_result_get(pages, page, r, &stored) != 0) return fail(182);
    if (stored.count > 0 && !same_first_string(stored, *candidates)) {
      ShapePageSettings s;
      if (page_settings_copy(pages, page, &s) != 0) return -1;
      const int saved_setting = shape_setting(&s, SHAPE_KEY_LOOKUP_RULE);
      const uint8_t saved_rule = match_settings()->compare_rule;
      page_setting_change(pages, page, SHAPE_KEY_LOOKUP_RULE, 3);
      made = page_search(pages, page, 1, g_piece, &d, candidates->run, &r);
      page_setting_change(pages, page, SHAPE_KEY_LOOKUP_RULE, saved_setting);
      match_settings()->compare_rule = saved_rule;
      if (made < 0) return -1;
    }
  }
  // 3. No room in the last page: the next page.
  if (r < 0) {
    const int opened = open_next_page(base, &e);
    if (opened <= 0) return opened < 0 ? -1 : 1;
    page = e.page;
    made = page_search(pages, page, 1, g_piece, &d, candidates->run, &r);
    if (made < 0) return -1;
    if (r < 0) return 1;
  }
  // 4. A new shape: candidates shared with similar shapes, then the image and the result.
  if (made == 1) {
    if (shape_merge_similar(pages, page, g_piece, &d, candidates) != 0) return fail(183);
    if (store_shape(pages, page, d, candidates, r) != 0) return -1;
    shape_seen_start(pages, page, r);
  } else {
    shape_seen_again(pages, page, r);
  }
  // 5. The shape number.
  return enter_shape(base, page, r, shape);
}

int shape_add_apart(ShapeBase *base, const uint32_t *image, int rows, int width, int halvings,
                    CandidateRecord *candidates, int *shape) {
  Entry e;
  const int start = entry_start(base, image, rows, width, halvings, candidates, shape, &e);
  if (start <= 0) return start;
  // No room in the last page: the next page.
  if (page_next_record(e.pages, e.page) < 0) {
    const int opened = open_next_page(base, &e);
    if (opened <= 0) return opened < 0 ? -1 : 1;
  }
  const int r = page_next_record(e.pages, e.page);
  if (r < 0) return 1;
  if (prepare_piece(e.pages, e.page, g_piece, &e.d, candidates->run) != 0) return -1;
  if (store_shape(e.pages, e.page, e.d, candidates, r) != 0) return -1;
  if (shape_record_set_apart(e.pages, e.page, r) != 0) return fail(153);
  return enter_shape(base, e.page, r, shape);
}

}  // extern "C"
