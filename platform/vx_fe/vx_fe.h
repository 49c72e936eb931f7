/*
 * vx_fe.h: the calling contract of the Asian recognition library (libvx_fe.so).
 *
 *   AsianResult            one recognised character, 52 bytes, little-endian
 *   VX_FE_* constants      answers, language types, flags, writing direction
 *   the eight entry points, in the order the engine calls them:
 *     vx_fe_ocr_initialize   open the language named by the dictionary paths
 *     vx_fe_ocr_linesegment  find the lines of an area of a bilevel image
 *     vx_fe_ocr_1line        recognise line i
 *     vx_fe_ocr_post         post-process the last line
 *     vx_fe_ocr_post_last    finish the area
 *     vx_fe_ocr_get_result   the area's characters as AsianResult records
 *     vx_fe_ocr_exit         close the language
 *     vx_fe_get_lang_type    the language opened
 *
 * The engine binds the entry points by name; any library with these eight and this record serves
 * it. Images are bilevel: 1 bit a pixel, black = 1, the leftmost pixel in the most significant
 * bit, width a multiple of 8 so that a row is width / 8 bytes. Boxes of results are relative to
 * the area handed to linesegment, right and bottom exclusive. Codes are those of the language's
 * double-byte code page (932 Japanese, 936 simplified Chinese, 949 Korean, 950 traditional
 * Chinese): a two-byte character is lead byte x 256 + trail byte, a one-byte character its byte.
 * Scores are 0 (sure) upwards; score / 4096 is the engine's confidence, 0 best to 255 none.
 */
#ifndef QUILLORA_PLATFORM_VX_FE_VX_FE_H
#define QUILLORA_PLATFORM_VX_FE_VX_FE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VX_FE_OK = 0,
  VX_FE_FAILED = 1,
  VX_FE_NO_MEMORY = 2,          /* initialize: memory */
  VX_FE_NO_DICTIONARY = 3,      /* initialize: the language's data cannot be read */
  VX_FE_NOTHING = 5,            /* linesegment: nothing to recognise */

  VX_FE_SIMPLIFIED_CHINESE = 1, /* language types */
  VX_FE_TRADITIONAL_CHINESE = 2,
  VX_FE_JAPANESE = 3,
  VX_FE_KOREAN = 4,

  VX_FE_HORIZONTAL = 1,         /* writing directions of linesegment */
  VX_FE_VERTICAL = 2,

  VX_FE_FLAG_MARKED = 0x01,     /* result flags */
  VX_FE_FLAG_LINE_END = 0x02,
  VX_FE_FLAG_WORD_END = 0x04,

  VX_FE_ALTERNATIVES = 5,       /* at most, in a record */
  VX_FE_RESULT_BYTES = 52
};

typedef struct AsianResult {
  int32_t left, top, right, bottom;
  uint8_t spare0;
  uint8_t flags;
  int8_t count;                 /* alternatives, 0 to 5 */
  uint8_t spare1;
  uint16_t codes[6];            /* the alternatives' codes; the sixth slot is not used */
  int32_t scores[VX_FE_ALTERNATIVES];
} AsianResult;

#ifdef __cplusplus
static_assert(sizeof(AsianResult) == VX_FE_RESULT_BYTES, "an Asian result record is 52 bytes");
#endif

typedef int (*VxFeInitialize)(const char *lang_dic, const char *clas_dic, const char *pp_dic, const char *extra);
typedef int (*VxFeLineSegment)(int *kind, const unsigned char *bits, int width, int rows, int x0, int y0, int x1,
                               int y1, int resolution, int *line_count);
typedef int (*VxFeOneLine)(int line);
typedef int (*VxFePost)(int mode);
typedef int (*VxFePostLast)(int mode);
typedef int (*VxFeGetResult)(int max, int *count, void *buffer);
typedef int (*VxFeExit)(void);
typedef int (*VxFeGetLangType)(void);

int vx_fe_ocr_initialize(const char *lang_dic, const char *clas_dic, const char *pp_dic, const char *extra);
int vx_fe_ocr_linesegment(int *kind, const unsigned char *bits, int width, int rows, int x0, int y0, int x1, int y1,
                          int resolution, int *line_count);
int vx_fe_ocr_1line(int line);
int vx_fe_ocr_post(int mode);
int vx_fe_ocr_post_last(int mode);
int vx_fe_ocr_get_result(int max, int *count, void *buffer);
int vx_fe_ocr_exit(void);
int vx_fe_get_lang_type(void);

#ifdef __cplusplus
}
#endif

#endif
