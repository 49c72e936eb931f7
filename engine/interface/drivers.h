/*
 * drivers.h: the recognition drivers behind do_ocr and do_zones.
 *
 *   ocr_run             one recognition run of the page; the final code stream goes to the
 *                       session's result holder
 *   page_prepare        the page bits and the working copy of a run, with their geometry
 *   DriverError         the codes the drivers report with module 0x1800
 *
 * do_ocr, my_do_ocr and do_zones are exported (lyn832.h).
 */
#ifndef QUILLORA_ENGINE_INTERFACE_DRIVERS_H
#define QUILLORA_ENGINE_INTERFACE_DRIVERS_H

#include "engine/interface/session.h"
#include "imaging/bilevel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of ocr_run and do_ocr. */
enum OcrRunError {
  OCR_RUN_NO_SESSION = 0,
  OCR_RUN_NO_PAGE = 1,
  OCR_RUN_NO_DATA = 2,
  OCR_RUN_NO_LANGUAGE = 3,
  OCR_RUN_NO_HOLDER = 4,
  OCR_RUN_PREPARE = 5,       /* the recognition data */
  OCR_RUN_SHAPE_PAGE = 6,
  OCR_RUN_STORES = 7,
  OCR_RUN_PAGE = 8,          /* the post-processor's page, or the page pipeline */
  OCR_RUN_STREAM = 9,
  OCR_RUN_OUTPUT = 10,
  OCR_RUN_POSTPROCESS = 11,
  OCR_RUN_END_PAGE = 12,
  OCR_RUN_CONVERT = 13,
  OCR_RUN_CALLER_BLOCK = 14  /* do_ocr: the caller's block cannot take the result */
};

/* Codes of do_zones. */
enum ZoningError {
  ZONING_NO_SESSION = 0,
  ZONING_NO_PAGE = 1,
  ZONING_NO_DATA = 2,
  ZONING_NO_LANGUAGE = 3,
  ZONING_STORES = 3,
  ZONING_FAILED = 4,
  ZONING_CONVERT = 5,
  ZONING_PREPARE = 6,
  ZONING_PP_PAGE = 8,
  ZONING_END = 9
};

/* 0, or -1 after a report; a cancelled run answers 0 and leaves the result holder NULL. */
int ocr_run(EngineSession *session);

/* Converts the page when the session has none, makes the working copy when there is none, and
 * describes both at recognition resolution. 0, or -1 (nothing reported) when the page cannot be
 * converted, the working copy cannot be had or the page is too large for 16-bit coordinates. */
int page_prepare(EngineSession *session, ImageRecord *page, ImageRecord *cleaned);

#ifdef __cplusplus
}
#endif

#endif
