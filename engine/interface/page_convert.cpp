/*
 * page_convert.cpp: conversion of a grey or colour page into the session's page bits.
 *
 *   session_convert_page
 *
 * The page arrived as rows through the host's reader (set_param keys 3 and 4). The converter
 * makes the bilevel bits with the session's conversion mode, threshold, smoothing option and
 * up-scaling, through the host's raw memory; the engine then owns the bits. Height, width and
 * resolution stay in page pixels: the scale factor says how much larger the bits are.
 */
#include "engine/interface/set_param.h"
#include "imaging/binarize.h"

extern "C" int session_convert_page(EngineSession *s) {
  if (s == nullptr || s->row_reader == nullptr) return -1;
  unsigned char *bits = nullptr;
  unsigned char scale = 1;
  if (binarize_page(s->conversion_mode, s->threshold, s->converter_option, s->upscale, s->raw_alloc, s->raw_free,
                    s->row_reader, s->row_source, s->image_kind, s->height, s->width, &bits, &scale) != 0) {
    return -1;
  }
  s->page_bits = bits;
  s->owns_page = 1;
  s->scale = scale;
  s->bytes_per_row = static_cast<int16_t>((s->width * scale + 31) / 32 * 4);
  return 0;
}
