/*
 * lyn832.h: the exported interface of the recognition engine liblyn832.
 *
 * The host creates one engine session per process (lyn7_init), sets options, the page image and
 * the zones with set_param, selects a language (set_lyn_language), runs do_zones and do_ocr, reads
 * the per-character results between lyn7_prep_coords and lyn7_free_coords, and ends with
 * lyn7_upset. Every lyn6_ entry takes the arguments of its lyn7_ twin and forwards to it.
 *
 * Results: 0 (or a count) on success, a negative number on failure; every failure is also
 * reported to the host's error callback as (module, severity, code). The engine is not reentrant
 * and keeps process-wide state; every entry runs on the caller's thread.
 *
 * Page images are bilevel: 1 bit per pixel, black = 1, the most significant bit of a byte is the
 * leftmost pixel, rows padded to a multiple of 4 bytes. Boxes are (left, right, top, bottom).
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LYN832_H
#define QUILLORA_ENGINE_INTERFACE_LYN832_H

#include <stdint.h>

#include "platform/win32/global_mem.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EngineSession EngineSession;

/* Host callbacks. progress: phase 1 page recognition, 4 post-processing; a negative answer
 * cancels the run. text: the engine's dialog asks for its interface texts by number. error:
 * receives every (module, severity, code) report; its answer is ignored. */
typedef int (*ProgressCallback)(int phase, int done, int total);
typedef int (*TextCallback)(int text_id, char *buffer, int size);
typedef int (*ErrorCallback)(int module, int severity, int code);

/* Keys of set_param; each is followed by its arguments, the list ends with PARAM_END. */
enum SetParamKey {
  PARAM_END = 0,
  PARAM_IMAGE_BITS = 2,         /* bits, width, height, bytes per row */
  PARAM_IMAGE_GREY_ROWS = 3,    /* row reader, source, width, height */
  PARAM_IMAGE_COLOUR_ROWS = 4,  /* row reader, source, width, height */
  PARAM_LEARN_CALLBACK = 10,    /* callback */
  PARAM_PP_VALUES = 16,         /* a, b (0 to 255) */
  PARAM_RESULT_HOLDER = 33,     /* address of a pointer */
  PARAM_ALLOWED_CHARS = 35,     /* 0-terminated list of 16-bit codes */
  PARAM_ALLOWED_DEFAULT = 36,   /* - */
  PARAM_CONVERSION = 37,        /* mode; with mode 1 also a threshold */
  PARAM_RESOLUTION = 38,        /* dots per inch */
  PARAM_CONVERTER_OPTION = 39,  /* 0 or 1 */
  PARAM_PITCH = 40,             /* mode; with mode 0 also a pitch */
  PARAM_FONT_OPTION = 41,       /* value below 256 */
  PARAM_LEARNING = 42,          /* flag, value */
  PARAM_UPSCALE = 43,           /* 0 or 1 */
  PARAM_FONT_TYPE = 48,         /* value below 256 */
  PARAM_AUTO_ORIENT = 49,       /* 0 or 1 */
  PARAM_ORIENTATION = 50,       /* address of an int */
  PARAM_OCR_DATA = 53,          /* recognition data */
  PARAM_LANGUAGE_SESSION = 54,  /* post-processor language session */
  PARAM_RESULT_PATH = 56,       /* 0, 1 or 2 */
  PARAM_PROGRESS = 65,          /* ProgressCallback or NULL */
  PARAM_ZONE_COUNT = 96,        /* address of an int16_t */
  PARAM_ZONE_INFO = 97,         /* zone, left*, right*, top*, bottom*, attribute*, edges* (int16_t), kind* (int) */
  PARAM_ZONE_FIRST_EDGE = 98,   /* zone, y*, x-from*, x-to* (int16_t) */
  PARAM_ZONE_NEXT_EDGE = 99,    /* zone, y*, x-from*, x-to* (int16_t) */
  PARAM_ZONE_CREATE = 100,      /* kind, attribute, index* (int16_t) */
  PARAM_ZONE_SET_ATTRIBUTE = 101, /* zone, attribute */
  PARAM_ZONE_ADD_EDGE = 102,    /* zone, y, x-from, x-to */
  PARAM_ZONE_RELEASE = 103,     /* zone */
  PARAM_ZONES_RELEASE_ALL = 104 /* - */
};

/* Session */
EngineSession *lyn7_init(ProgressCallback progress, const char *data_folder, TextCallback text,
                         ErrorCallback error, PlatformWindow *owner);
EngineSession *lyn6_init(ProgressCallback progress, const char *data_folder, TextCallback text,
                         ErrorCallback error, PlatformWindow *owner);
int lyn7_upset(void);
int lyn6_upset(void);
int set_external_func(EngineSession *session, int selector, int value);
int get_lyn_version(void);
int VelaEditDico(void);

/* Options, page image and zones */
int set_param(EngineSession *session, int key, ...);
int lyn_get_image(EngineSession *session, void **bits, int *width, int *height, int *bytes_per_row);
int lyn_rotate_zones(EngineSession *session, int turns);
int set_lyn_language(EngineSession *session, int language);

/* Recognition */
int do_zones(EngineSession *session);
int do_ocr(EngineSession *session, GlobalMem block);
int my_do_ocr(EngineSession *session, GlobalMem block);

/* Per-character results, between prep and free */
int lyn7_prep_coords(void);
int lyn7_read_one(int n, unsigned short *codes);
int lyn7_read_coordinates(int n, short *box);
int lyn7_read_nbr_alternatives(int n);
int lyn7_read_alternative(int n, int k, short *codes, char *confidence);
int lyn7_free_coords(void);
int lyn6_prep_coords(void);
int lyn6_read_one(int n, unsigned short *codes);
int lyn6_read_coordinates(int n, short *box);
int lyn6_free_coords(void);

/* Learned shapes */
int lyn_new_shapes(EngineSession *session);
int lyn_load_shapes(EngineSession *session, const char *file);
int lyn_save_shapes(EngineSession *session, const char *file);

#ifdef __cplusplus
}
#endif

#endif
