/*
 * rtf_writer_internal.h: the layout RTF writer's context, its RTF pieces and its page passes
 * (private to app/output/rtf and its tests).
 *
 *   LayoutRtfWriter       the context made by rtf_open
 *   to_twips, to_300dpi   unit conversions (resolution 0 counts as 300 dpi)
 *   rtf_choose_paper      paper size and orientation of the page image
 *   rtf_put_*             the pieces of rtf_primitives.cpp, each written at once
 *   rtf_font_sizes, rtf_harmonise_sizes, rtf_snap_size, rtf_write_pictures, rtf_write_text,
 *   rtf_begin_paragraph   the composition of rtf_compose.cpp
 */
#ifndef QUILLORA_PLATFORM_FERMATA_RTF_RTF_WRITER_INTERNAL_H
#define QUILLORA_PLATFORM_FERMATA_RTF_RTF_WRITER_INTERNAL_H

#include <stdint.h>

#include "platform/fermata/rtf/rtf_layout.h"
#include "platform/fermata/rtf/rtf_records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  RTF_FLAG_NO_TABS = 0x006,
  RTF_FLAG_NO_BOLD = 0x008,
  RTF_FLAG_NO_ITALIC = 0x010,
  RTF_FLAG_NO_UNDERLINE = 0x020,
  RTF_FLAG_NO_FRAMES = 0x040,
  RTF_FLAG_PLAIN_FLOW = 0x080,
  RTF_FLAG_KEEP_LINES = 0x100,
  RTF_FLAG_LANDSCAPE = 0x200,
  RTF_FLAG_RAW_FRAMES = 0x400,
  RTF_FLAG_PICTURES = 0x800,
  RTF_TEXT_BUFFER = 4098,
  RTF_PAPER_LETTER_SHORT = 12240,
  RTF_PAPER_LETTER_LONG = 15840,
  RTF_PAPER_A4_SHORT = 11909,
  RTF_PAPER_A4_LONG = 16834,
  RTF_PAPER_A3_SHORT = 16834,
  RTF_PAPER_A3_LONG = 23818,
  RTF_MARGIN_TWIPS = 720,
  RTF_DEFAULT_LCID = 1033,
  /* Font classes (the number of the class's proportional font) */
  RTF_FONT_REGULAR = 4,
  RTF_FONT_GREEK = 21,
  RTF_FONT_CENTRAL = 22,
  RTF_FONT_CYRILLIC = 23
};

struct LayoutRtfWriter {
  WriterOpenFn open;
  WriterCloseFn close;
  WriterReadFn read;
  WriterWriteFn write;
  WriterSeekFn seek;
  WriterTellFn tell;
  RtfServices services;          /* alloc, free, read_one, read_coordinates, user_value */
  void *output;
  const unsigned char *code_table;
  char text_buffer[RTF_TEXT_BUFFER];
  char *row_buffer;
  int32_t row_buffer_size;
  char hex_table[256][2];
  int64_t bytes_written;
  int reject_byte;
  int32_t resolution;
  uint32_t flags;
  const unsigned char *page_rows;
  int32_t stride;
  int32_t page_width;
  int32_t page_height;
  int32_t paper_height, paper_width;
  int32_t zones_right, zones_bottom;
  int32_t zones_right_twips, zones_bottom_twips;
  int32_t lcid;
  int32_t char_scale;  /* \charscalex in force on the page, percent; 0 = none written (100) */
  struct RtfZone *zones;  /* the page's zones while it is written, or null */
};

/* Style state of the text pass. */
enum {
  RTF_STYLE_FIRST_ZONE = 0x01,
  RTF_STYLE_BOLD = 0x04,
  RTF_STYLE_ITALIC = 0x08,
  RTF_STYLE_UNDERLINE = 0x10
};

int32_t to_twips(const LayoutRtfWriter *w, int32_t pixels);
int32_t to_300dpi(const LayoutRtfWriter *w, int32_t value);
void rtf_choose_paper(LayoutRtfWriter *w);

void rtf_put(LayoutRtfWriter *w, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void rtf_put_header(LayoutRtfWriter *w);
void rtf_put_paper(LayoutRtfWriter *w);
void rtf_put_page_separator(LayoutRtfWriter *w);
void rtf_put_appended_page(LayoutRtfWriter *w);
void rtf_put_document_end(LayoutRtfWriter *w);
void rtf_put_font_size(LayoutRtfWriter *w, int size);
void rtf_put_font(LayoutRtfWriter *w, int font_class, int fixed_pitch);
void rtf_put_bold(LayoutRtfWriter *w, int on, int size);
void rtf_put_italic(LayoutRtfWriter *w, int on);
void rtf_put_underline(LayoutRtfWriter *w, int on);
void rtf_put_tab_stop(LayoutRtfWriter *w, int twips, int right, int leader);
void rtf_put_frame(LayoutRtfWriter *w, int x, int y, int width);
int rtf_font_class(int code);
void rtf_put_character(LayoutRtfWriter *w, RtfZone *zone, int index, int split_word);
void rtf_put_picture(LayoutRtfWriter *w, const RtfZone *zone);

int rtf_snap_size(int size);
void rtf_font_sizes(LayoutRtfWriter *w, RtfZone *zones);
void rtf_harmonise_sizes(RtfZone *zones);
void rtf_begin_paragraph(LayoutRtfWriter *w, uint32_t style, RtfZone *zone);
void rtf_write_pictures(LayoutRtfWriter *w, const uint16_t *words, int32_t count, RtfZone *zones);
void rtf_write_text(LayoutRtfWriter *w, const uint16_t *words, int32_t count, RtfZone *zones,
                    int32_t *items);

#ifdef __cplusplus
}
#endif

#endif
