/*
 * orientation.cpp: the orientation of a page's text by trial recognition.
 *
 *   layout_detect_orientation (engine/layout/analysis_passes.h)
 *   Internals: samples (clusters of character-sized components), sample images, the score of an
 *   image in one orientation, the sampling grid
 *
 * Notes
 *  1. Samples. The ordinary components smaller than max_char_size are clustered (boxes that
 *     overlap join; on the Asian path boxes less than 2 pixels apart); every cluster between 13
 *     pixels and max_char_size in both directions is a sample, in cluster order.
 *  2. Grid. With n samples and m = floor(sqrt(n)), sample i + j x (n / m) is visited for j across
 *     the m columns of the grid and i down its rows, at most 512 samples (128 on the Asian path):
 *     the samples are spread over the whole page instead of taken from its top.
 *  3. Each sample is recognised as one text line in the four orientations, each orientation with a
 *     trial shape base of its own that keeps the shapes of the earlier samples. Orientation k is
 *     the image turned k quarter turns (2: a half turn; 3: a half turn and a quarter turn; 1: the
 *     orientation-3 image turned by a further half turn). A score is the mean confidence of the
 *     characters read (0 best, 255 when nothing was read); the totals are compared after every
 *     sample and the first orientation to lead by more than 4,096 wins at once.
 *  4. Sample images. One bit per pixel in rows of whole 32-bit words from the 32-pixel boundary at
 *     or left of the sample; only the pixels of the sample's members are copied. Taller (for the
 *     turned images: wider) than 128 pixels, the image is halved, a pixel black when any of its
 *     four source pixels is. The recogniser reads each row's words from the last (leftmost pixels)
 *     to the first with the leftmost pixel in bit 31, which is what reversing the bytes of every
 *     row gives on this machine; the bytes are put back after each trial.
 *  5. Every path out closes the trial bases, unlocks the recognition data, frees the samples and
 *     resets the cluster links the grouping left in the components.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/interface/char_results.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/recognition_params.h"
#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/zoning_codes.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/shape_base.h"
#include "imaging/rotate.h"

using layout_internal::pool_free;
using layout_internal::rec;

namespace {

constexpr int kLead = 4096;
constexpr int kMaxSamples = 512;
constexpr int kMaxSamplesAsian = 128;
constexpr int kFullSize = 128;  // larger images are halved
constexpr int kNothingRead = 255;

struct Sample {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t first_member;
  int16_t spare;
};

struct Page {
  const unsigned char *rows;
  int stride;
};

// A sample image (note 4) in one handle block: the header, then the rows.
ImageRecord *sample_image(const MemCallbacks *ops, const Page &page, const RecordPool *components,
                          const Sample &s, int scale) {
  const int words1 = (s.right - 1) / 32 - s.left / 32 + 1;
  const int words = scale == 1 ? words1 : (words1 + 1) / 2;
  const int height = scale == 1 ? s.bottom - s.top : (s.bottom - s.top + 1) / 2;
  const int stride = words * 4;
  const size_t bytes = static_cast<size_t>((height + 31) / 32 * 32 + 1) * (stride + 1);
  auto *block = static_cast<unsigned char *>(handle_alloc(ops, sizeof(ImageRecord) + bytes));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(ImageRecord) + bytes);
  auto *img = reinterpret_cast<ImageRecord *>(block);
  img->rows = block + sizeof(ImageRecord);
  img->height = static_cast<uint16_t>(height);
  img->width = static_cast<uint16_t>(words * 32);
  img->stride = static_cast<uint16_t>(stride);
  img->resolution = 0;
  img->extra = 0;
  const int origin = s.left / 32 * 32;
  int guard = pool_high_water(components);
  for (int m = s.first_member; m >= 0 && m < pool_high_water(components) && guard-- > 0;
       m = rec<AreaComponent>(components, m)->next_member) {
    const AreaComponent *c = rec<AreaComponent>(components, m);
    for (int y = std::max<int>(c->top, s.top); y < std::min<int>(c->bottom, s.bottom); ++y) {
      const unsigned char *src = page.rows + static_cast<size_t>(y) * page.stride;
      unsigned char *dst = img->rows + static_cast<size_t>((y - s.top) / scale) * stride;
      for (int x = std::max<int>(c->left, s.left); x < std::min<int>(c->right, s.right); ++x) {
        if (((src[x >> 3] >> (7 - (x & 7))) & 1) == 0) continue;
        const int tx = (x - origin) / scale;
        if (tx < 8 * stride) dst[tx >> 3] |= static_cast<unsigned char>(0x80 >> (tx & 7));
      }
    }
  }
  return img;
}

class Detection {
 public:
  Detection(const AnalysisContext *context, const unsigned char *rows, int stride, RecordPool *components)
      : ops_(context->ops), settings_(context->settings), params_(context->params), page_{rows, stride},
        components_(components) {}
  ~Detection();

  int run();

 private:
  int build_samples();
  int open_trials();
  // Score of one image in orientation k; -1 after reporting.
  int score(ImageRecord *img, int k);
  int score_asian(ImageRecord *img);
  // Turns *img into a new image (freeing the old one); false after reporting `code`.
  bool turn(ImageRecord *&img, bool quarter);
  int try_sample(const Sample &s);
  void free_image(ImageRecord *&img) {
    if (img != nullptr) handle_free(ops_, img);
    img = nullptr;
  }

  const MemCallbacks *ops_;
  const AnalysisSettings *settings_;
  RecognitionParams *params_;
  Page page_;
  RecordPool *components_;
  RecordPool *samples_ = nullptr;
  ShapeBase *bases_[4] = {nullptr, nullptr, nullptr, nullptr};
  bool locked_ = false;
  int32_t totals_[4] = {0, 0, 0, 0};
};

Detection::~Detection() {
  for (ShapeBase *&b : bases_) {
    if (b != nullptr) shapebase_close_trial(ops_, b);
    b = nullptr;
  }
  if (locked_) ocrdata_unlock(params_->ocr_data);
  if (samples_ != nullptr) pool_free(samples_);
  for (int c = pool_first(components_); c >= 0; c = pool_next(components_, c)) {
    AreaComponent *a = rec<AreaComponent>(components_, c);
    a->owner = -1;
    a->next_member = -1;
  }
}

int Detection::build_samples() {
  const int g = settings_->asian_path == 1 ? 2 : 0;
  const int limit = settings_->max_char_size;
  RecordPool *clusters = components_group_samples(ops_, components_, g, g, limit, limit);
  if (clusters == nullptr) return layout_error(LAYOUT_ERR_GROUPING);
  samples_ = pool_create(ops_, 32, sizeof(Sample));
  if (samples_ == nullptr) {
    pool_free(clusters);
    return layout_error(LAYOUT_ERR_POOL);
  }
  for (int k = pool_first(clusters); k >= 0; k = pool_next(clusters, k)) {
    const LayoutComponent *c = rec<LayoutComponent>(clusters, k);
    const int h = c->bottom - c->top, w = c->right - c->left;
    if (h >= limit || w >= limit || h <= 12 || w <= 12) continue;
    const int n = pool_take(samples_, POOL_APPEND);
    if (n < 0) {
      pool_free(clusters);
      return layout_error(LAYOUT_ERR_RECORD);
    }
    Sample *s = rec<Sample>(samples_, n);
    s->left = c->left;
    s->right = c->right;
    s->top = c->top;
    s->bottom = c->bottom;
    s->first_member = c->first_member;
    s->spare = 0;
  }
  pool_free(clusters);
  return 0;
}

int Detection::open_trials() {
  for (ShapeBase *&b : bases_) {
    b = shapebase_open_trial(ops_);
    if (b == nullptr) return layout_error(ZONING_ERR_TRIAL_BASE);
  }
  if (params_->ocr_data == nullptr || ocrdata_lock(params_->ocr_data) != 0) return layout_error(ZONING_ERR_DATA_LOCK);
  locked_ = true;
  return 0;
}

int Detection::score(ImageRecord *img, int k) {
  if (settings_->asian_path == 1) return score_asian(img);
  RecordPool *chars = pool_create(ops_, 32, sizeof(CharResult));
  if (chars == nullptr) return layout_error(LAYOUT_ERR_POOL);
  RecognitionParams trial = *params_;
  trial.shape_base = bases_[k];
  rows_mirror_bytes(img->rows, img->height, img->stride);
  const int r = recognise_line(ops_, char_result_add, chars, &trial, nullptr, reinterpret_cast<uint32_t *>(img->rows),
                               img->height, img->stride / 4, 0, img->width);
  rows_mirror_bytes(img->rows, img->height, img->stride);
  if (r < 0) {
    pool_free(chars);
    return layout_error(ZONING_ERR_RECOGNITION);
  }
  long sum = 0, count = 0;
  for (int c = pool_first(chars); c >= 0; c = pool_next(chars, c)) {
    int32_t value = kNothingRead;
    if (shape_get_confidence(bases_[k], rec<CharResult>(chars, c)->shape, &value) != 0) value = kNothingRead;
    sum += std::clamp<int32_t>(value, 0, kNothingRead);
    ++count;
  }
  pool_free(chars);
  return count > 0 ? static_cast<int>(sum / count) : kNothingRead;
}

int Detection::score_asian(ImageRecord *img) {
  RecordPool *chars = pool_create(ops_, 32, sizeof(CharResult));
  if (chars == nullptr) return layout_error(LAYOUT_ERR_POOL);
  const int r = asian_import_piece(ops_, params_, img->rows, img->stride, img->height, img->width, chars);
  if (r < 0) {
    pool_free(chars);
    return layout_error(ZONING_ERR_TRIAL_BASE);
  }
  long sum = 0;
  int count = 0;
  for (int c = pool_first(chars); c >= 0; c = pool_next(chars, c)) {
    uint16_t code = 0;
    uint8_t confidence = kNothingRead;
    if (char_result_asian_alternative(chars, c, 0, &code, &confidence) != 0) confidence = kNothingRead;
    sum += confidence;
    ++count;
  }
  pool_free(chars);
  return count > 0 ? static_cast<int>(std::min<long>(sum, 1L << 30)) : kNothingRead;
}

bool Detection::turn(ImageRecord *&img, bool quarter) {
  ImageRecord *turned = quarter ? image_rotate_90(ops_, img) : image_rotate_180(ops_, img);
  free_image(img);
  if (turned == nullptr) {
    layout_error(quarter ? ZONING_ERR_QUARTER_TURN : ZONING_ERR_HALF_TURN);
    return false;
  }
  img = turned;
  return true;
}

int Detection::try_sample(const Sample &s) {
  const int h = s.bottom - s.top, w = s.right - s.left;
  const int limit = settings_->max_char_size;
  ImageRecord *half = nullptr;  // the half-turned upright image, kept for the sideways trials
  struct Holder {
    Detection *d;
    ImageRecord *&img;
    ~Holder() { d->free_image(img); }
  } hold_half{this, half};
  // Upright and upside down.
  if (h < limit) {
    half = sample_image(ops_, page_, components_, s, h <= kFullSize ? 1 : 2);
    if (half == nullptr) return layout_error(ZONING_ERR_SAMPLE_IMAGE);
    const int up = score(half, 0);
    if (up < 0) return layout_error(ZONING_ERR_TRIAL);
    totals_[0] += up;
    if (!turn(half, false)) return -1;
    const int down = score(half, 2);
    if (down < 0) return layout_error(ZONING_ERR_TRIAL);
    totals_[2] += down;
  } else {
    totals_[0] += kNothingRead;
    totals_[2] += kNothingRead;
  }
  // Sideways.
  if (w < limit) {
    ImageRecord *side = nullptr;
    Holder hold_side{this, side};
    if (h <= kFullSize && w <= kFullSize && half != nullptr) {
      side = half;
      half = nullptr;
    } else {
      side = sample_image(ops_, page_, components_, s, w <= kFullSize ? 1 : 2);
      if (side == nullptr) return layout_error(ZONING_ERR_SAMPLE_IMAGE);
      if (!turn(side, false)) return -1;
    }
    if (!turn(side, true)) return -1;
    const int three = score(side, 3);
    if (three < 0) return layout_error(ZONING_ERR_TRIAL);
    totals_[3] += three;
    if (!turn(side, false)) return -1;
    const int one = score(side, 1);
    if (one < 0) return layout_error(ZONING_ERR_TRIAL);
    totals_[1] += one;
  } else {
    totals_[3] += kNothingRead;
    totals_[1] += kNothingRead;
  }
  // The lead (note 3).
  int order[4] = {0, 1, 2, 3};
  std::sort(order, order + 4, [&](int a, int b) { return totals_[a] < totals_[b]; });
  if (static_cast<int64_t>(totals_[order[0]]) + kLead < totals_[order[1]]) return order[0];
  return 4;  // no decision yet
}

int Detection::run() {
  if (pool_count(components_) == 0) return 0;
  if (build_samples() != 0) return -1;
  if (settings_->asian_path != 1 && open_trials() != 0) return -1;
  const int n = pool_count(samples_);
  if (n == 0) return 0;
  // The grid (note 2).
  const int m = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
  const int s = n / m;
  const int limited = std::min(n, settings_->asian_path == 1 ? kMaxSamplesAsian : kMaxSamples);
  const int rows = limited / m;
  // Samples by their number in the pool's order.
  layout_internal::WorkArray<int16_t> index(ops_);
  for (int k = pool_first(samples_); k >= 0; k = pool_next(samples_, k)) {
    if (!index.push(static_cast<int16_t>(k))) return layout_error(ZONING_ERR_BLOCK_WORK);
  }
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < m; ++j) {
      const int number = i + j * s;
      if (number >= n) continue;
      const Sample sample = *rec<Sample>(samples_, index[static_cast<size_t>(number)]);
      const int r = try_sample(sample);
      if (r < 0) return -1;
      if (r < 4) return r;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int layout_detect_orientation(const AnalysisContext *context, const unsigned char *rows, int width, int stride,
                              RecordPool *components) {
  (void)width;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || components == nullptr) {
    return -1;
  }
  if (pool_count(components) == 0) return 0;
  if (rows == nullptr || stride <= 0 || context->params == nullptr) return -1;
  Detection detection(context, rows, stride, components);
  return detection.run();
}

}  // extern "C"
