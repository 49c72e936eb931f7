/*
 * line_images.cpp: the images of a zone's lines: pieces of members cut out of the page and read.
 *
 *   line_group_pieces, piece_image_build, piece_image_to_words, zone_cut_line_images
 *
 * Notes (numbered across page_pipeline.cpp and the files beside it; page_pipeline_tools.h holds
 * the helpers they share)
 *  3. Pieces: a shared member opens a piece of its own and takes in a neighbour that hangs into
 *     it; every other member opens a piece that runs on over the following members of its own
 *     colour. Each piece is cut out of the page (halved when taller than 128 rows), turned into
 *     the recogniser's row form and recognised; its characters come back in image coordinates
 *     and are placed on the page: x = first image column's page column + x x factor, y likewise.
 * 17. Pages strewn with specks (scanner noise of single pixels, a few in every thousand of
 *     ink): a piece's image takes every page pixel inside its members' boxes, so a speck beside
 *     or inside a letter (in the counter of a w, over an e) is read as part of it: "w" read "vv",
 *     "e" read "è", and the page's shape base then learns the spoilt shapes. A zone is strewn so
 *     when at least ZONE_SPECKS_LEAST of its pixels, and one in ZONE_SPECKS_SHARE of its ink
 *     pixels or more, have no ink within two pixels (zone_speckled); print alone leaves few such
 *     pixels (a light scan's broken hairlines about one in 3,000, most of them within two pixels
 *     of their strokes), salt noise one in 30. In such a zone a pixel with no ink among its eight
 *     neighbours is erased from the images of pieces at least LONE_PIXEL_ROWS page rows high: at
 *     that size the least mark of print (a full stop, the dot of an i) is two pixels or more
 *     across. Smaller print keeps every pixel (a full stop may be one pixel there), and so does
 *     every zone not strewn with specks: there a lone pixel is most often what is left of a
 *     hairline, and erasing it cost light scans words. The zone's run counts leave such pixels
 *     out as well (zone_run_counts), so that noise does not pass for rough edges.
 */
#include "engine/interface/page_pipeline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/interface/char_text.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/language_select.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/zone_measure.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/pitch.h"
#include "engine/layout/run_params.h"
#include "engine/layout/zone_segment.h"
#include "engine/recognition/line_scale.h"
#include "engine/recognition/micr_line.h"
#include "engine/recognition/shape_base.h"
#include "imaging/components.h"
#include "imaging/shear.h"
#include "engine/interface/page_pipeline_tools.h"

using namespace page_pipeline_tools;

namespace {

int grey_bytes(const GreyPage *g) { return g->kind == 1 ? 1 : 3; }

// Note 17: erases every black pixel of the image with no other black pixel among its eight
// neighbours. Erasing such a pixel changes no other pixel's neighbours, so one pass in place does it.
void erase_lone_pixels(const ImageRecord &image) {
  for (int y = 0; y < image.height; ++y) {
    unsigned char *row = image.rows + static_cast<size_t>(y) * image.stride;
    for (int x = 0; x < 8 * image.stride; ++x) {
      if ((x & 7) == 0 && row[x >> 3] == 0) {
        x += 7;
        continue;
      }
      if (((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 && image_ink_within(&image, x, y, 1) == 0)
        row[x >> 3] = static_cast<unsigned char>(row[x >> 3] & ~(0x80 >> (x & 7)));
    }
  }
}

// Row y of the grey page (the reader restarts when an earlier row is wanted); NULL beyond the page
// or without memory.
const unsigned char *grey_page_row(PipelineRun *run, int y) {
  const GreyPage *g = run->grey;
  if (y < 0 || y >= g->height) return nullptr;
  if (run->grey_row == nullptr) {
    run->grey_row = static_cast<unsigned char *>(
        handle_alloc(ops_of(run), static_cast<size_t>(g->width) * grey_bytes(g) + 1));
    if (run->grey_row == nullptr) return nullptr;
    run->grey_have = -1;
  }
  if (run->grey_have < 0 || run->grey_have > y) {
    g->reader(g->source, 0, run->grey_row);
    run->grey_have = 0;
  }
  while (run->grey_have < y) {
    g->reader(g->source, 1, run->grey_row);
    ++run->grey_have;
  }
  return run->grey_row;
}

// The grey image of a piece and its background mask; *grey is NULL when the piece does not lie
// on the page. 0, or -1 after reporting 145.
int grey_image(PipelineRun *run, const LinePiece *piece, const PieceImage *im, unsigned char **grey) {
  *grey = nullptr;
  const GreyPage *g = run->grey;
  const int h = piece->bottom - piece->top;
  const int src_cols = im->words * 32 * im->factor;
  if (piece->top < 0 || piece->bottom > g->height || piece->bottom > run->page->height ||
      piece->right > run->page->width || piece->right > g->width)
    return 0;
  const int bpp = grey_bytes(g);
  const MemCallbacks *ops = ops_of(run);
  auto *src = static_cast<unsigned char *>(handle_alloc(ops, static_cast<size_t>(h) * src_cols * bpp));
  const int out_len = im->words * 32;
  auto *out = static_cast<unsigned char *>(handle_alloc(ops, static_cast<size_t>(im->height + 1) * out_len));
  if (src == nullptr || out == nullptr) {
    if (src != nullptr) handle_free(ops, src);
    if (out != nullptr) handle_free(ops, out);
    return fail(PIPE_ERR_MEMORY);
  }
  std::memset(src, 255, static_cast<size_t>(h) * src_cols * bpp);
  std::memset(out, 255, static_cast<size_t>(im->height + 1) * out_len);
  for (int y = 0; y < h; ++y) {
    const unsigned char *row = grey_page_row(run, piece->top + y);
    if (row == nullptr) {
      handle_free(ops, src);
      handle_free(ops, out);
      return fail(PIPE_ERR_MEMORY);
    }
    const int cols = std::min(src_cols, g->width - im->x_base);
    std::memcpy(src + static_cast<size_t>(y) * src_cols * bpp, row + static_cast<size_t>(im->x_base) * bpp,
                static_cast<size_t>(cols) * bpp);
  }
  const int mode = im->factor == 2 ? 2 : 1;
  const int x0 = piece->left - im->x_base, x1 = piece->right - im->x_base;
  const ImageRecord *page = run->page;
  const int r = area_to_grey(src, src_cols, g->kind, piece->inverse, x0, x1, 0, h, out, out_len, mode);
  handle_free(ops, src);
  if (r != 0 ||
      area_background_mask(page->rows + static_cast<size_t>(piece->top) * page->stride + im->x_base / 8,
                           page->stride, piece->inverse, x0, x1, 0, h, im->rows, out, im->stride, mode) != 0) {
    handle_free(ops, out);
    return fail(PIPE_ERR_MEMORY);
  }
  *grey = out;
  return 0;
}

}  // namespace

int line_group_pieces(RecordPool *members, const int16_t *line_members, int count, int16_t *piece_of,
                      uint8_t *two_line, uint8_t *inverse) {
  if (members == nullptr || line_members == nullptr || piece_of == nullptr || two_line == nullptr ||
      inverse == nullptr || count <= 0)
    return 0;
  auto member = [&](int i) { return rec<AreaComponent>(members, line_members[i]); };
  int pieces = 0;
  for (int i = 0; i < count;) {
    const AreaComponent *m = member(i);
    const int p = pieces++;
    piece_of[i] = static_cast<int16_t>(p);
    inverse[p] = m->colour != 0 ? 1 : 0;
    if (m->shared_count != 0) {
      two_line[p] = 1;
      if (i > 0) {
        const AreaComponent *q = member(i - 1);
        if ((q->left + q->right) / 2 > m->left && (q->top + q->bottom) / 2 > m->top) piece_of[i - 1] = static_cast<int16_t>(p);
      }
      if (i + 1 < count) {
        const AreaComponent *q = member(i + 1);
        if ((q->left + q->right) / 2 < m->right && (q->top + q->bottom) / 2 > m->top) {
          piece_of[i + 1] = static_cast<int16_t>(p);
          i += 2;
          continue;
        }
      }
      ++i;
    } else {
      two_line[p] = 0;
      int j = i + 1;
      while (j < count && member(j)->shared_count == 0 && (member(j)->colour != 0 ? 1 : 0) == inverse[p])
        piece_of[j++] = static_cast<int16_t>(p);
      i = j;
    }
  }
  // A piece whose only member was taken in by a shared member's piece is gone: number the pieces
  // again in the order of their first member.
  int16_t map[256];
  int16_t *renumber = pieces <= 256 ? map : nullptr;
  Work<int16_t> big(&members->ops);
  if (renumber == nullptr) {
    if (!big.resize(pieces, -1)) return pieces;
    renumber = big.data();
  }
  for (int p = 0; p < pieces; ++p) renumber[p] = -1;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    const int p = piece_of[i];
    if (renumber[p] == -1) {
      renumber[p] = static_cast<int16_t>(used);
      two_line[used] = two_line[p];
      inverse[used] = inverse[p];
      ++used;
    }
    piece_of[i] = renumber[p];
  }
  return used;
}

int piece_image_build(PipelineRun *run, const LinePiece *piece, int grey_mode, PieceImage *image) {
  if (run == nullptr || piece == nullptr || image == nullptr || piece->count <= 0 || piece->left < 0 ||
      piece->right <= piece->left || piece->bottom <= piece->top)
    return -1;
  const MemCallbacks *ops = ops_of(run);
  const ImageRecord *page = run->page;
  PieceImage im{};
  const int h = piece->bottom - piece->top;
  im.factor = h <= PIECE_FULL_ROWS ? 1 : 2;
  const int f = im.factor;
  im.x_base = piece->left & ~31;
  im.top = piece->top;
  const int width = (piece->right - im.x_base + f - 1) / f;
  im.words = (width + 31) / 32;
  im.stride = im.words * 4;
  im.height = (h + f - 1) / f;
  im.x_offset = (piece->left - im.x_base) / f;
  im.width = (piece->right - piece->left + f - 1) / f;
  const size_t size = static_cast<size_t>(im.stride) * (im.height + 1);
  im.rows = static_cast<unsigned char *>(handle_alloc(ops, size));
  if (im.rows == nullptr) return fail(PIPE_ERR_MEMORY);
  std::memset(im.rows, 0, size);
  const int page_cols = std::min<int>(page->width, page->stride * 8);
  for (int k = 0; k < piece->count; ++k) {
    const AreaComponent *a = rec<AreaComponent>(run->members, piece->members[k]);
    const unsigned flip = a->colour != 0 ? 1 : 0;
    const int x0 = std::max<int>({a->left, piece->left, 0}), x1 = std::min<int>({a->right, piece->right, page_cols});
    const int y0 = std::max<int>({a->top, piece->top, 0}), y1 = std::min<int>({a->bottom, piece->bottom, page->height});
    for (int y = y0; y < y1; ++y) {
      const unsigned char *src = page->rows + static_cast<size_t>(y) * page->stride;
      unsigned char *dst = im.rows + static_cast<size_t>((y - im.top) / f) * im.stride;
      for (int x = x0; x < x1; ++x) {
        if ((((src[x >> 3] >> (7 - (x & 7))) & 1u) ^ flip) == 0) continue;
        const int dx = (x - im.x_base) / f;
        dst[dx >> 3] = static_cast<unsigned char>(dst[dx >> 3] | (0x80 >> (dx & 7)));
      }
    }
    if (a->component_class == COMPONENT_ATTACHED && x0 < x1 && y0 < y1 &&
        area_fill_column_gaps(ops, im.rows, im.stride, im.height, (x0 - im.x_base) / f,
                              (x1 - im.x_base + f - 1) / f, (y0 - im.top) / f, (y1 - im.top + f - 1) / f) != 0) {
      handle_free(ops, im.rows);
      return fail(PIPE_ERR_MARKS);
    }
  }
  const ImageRecord record{im.rows, static_cast<uint16_t>(im.height), static_cast<uint16_t>(im.words * 32),
                           static_cast<uint16_t>(im.stride), 0, 0};
  if (run->speckled != 0 && h >= LONE_PIXEL_ROWS) erase_lone_pixels(record);
  if (grey_mode == 3) {
    if (erase_small_components(ops, SPECK_PIXELS, 0, &record) != 0) {
      handle_free(ops, im.rows);
      return fail(PIPE_ERR_SPECKS);
    }
  }
  *image = im;
  return 0;
}

void piece_image_to_words(const PieceImage *image, uint32_t *words) {
  if (image == nullptr || words == nullptr || image->rows == nullptr) return;
  for (int r = 0; r <= image->height; ++r) {
    const unsigned char *row = image->rows + static_cast<size_t>(r) * image->stride;
    uint32_t *out = words + static_cast<size_t>(r) * image->words;
    for (int k = 0; k < image->words; ++k) {
      const unsigned char *b = row + 4 * k;
      out[image->words - 1 - k] = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                                  static_cast<uint32_t>(b[2]) << 8 | b[3];
    }
  }
}

int zone_cut_line_images(PipelineRun *run, const LinePiece *piece, int grey_mode, PieceImage *image) {
  if (run == nullptr || piece == nullptr || image == nullptr) return -1;
  const MemCallbacks *ops = ops_of(run);
  PieceImage im{};
  if (piece_image_build(run, piece, grey_mode, &im) != 0) return -1;
  int r = 0;
  if (alternative_path(run)) {
    r = asian_import_piece(ops, params_of(run), im.rows, im.stride, im.height, im.words * 32, run->characters);
    if (r < 0) r = fail(PIPE_ERR_LINE);
  } else {
    unsigned char *grey = nullptr;
    if (run->grey != nullptr && grey_image(run, piece, &im, &grey) != 0) {
      handle_free(ops, im.rows);
      return -1;
    }
    auto *words = static_cast<uint32_t *>(
        handle_alloc(ops, sizeof(uint32_t) * static_cast<size_t>(im.words) * (im.height + 1)));
    if (words == nullptr) {
      r = fail(PIPE_ERR_MEMORY);
    } else {
      piece_image_to_words(&im, words);
      if (recognise_line_scaled(run, im, grey, words) != 0) r = fail(PIPE_ERR_LINE);
      handle_free(ops, words);
    }
    if (grey != nullptr) handle_free(ops, grey);
  }
  handle_free(ops, im.rows);
  im.rows = nullptr;
  *image = im;
  return r;
}
