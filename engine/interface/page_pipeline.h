/*
 * page_pipeline.h: recognition of a page zone by zone.
 *
 *   GreyPage, PipelineRun     the page and the stores of one run
 *   page_recognize            every zone in reading order, into new word and character stores
 *   page_recognize_asian, asian_build_words   the same on the outside Asian library's path
 *   page_run_begin, page_run_end              what both page runs share
 *   zone_recognize            one zone's lines: pieces cut out, recognised, characters placed
 *   zone_cut_line_images      one piece's image, handed to the line recogniser
 *   zone_split_shared_members members shared by two lines, kept whole or cut in two
 *   zone_postpass             words of every line from the character gaps
 *   zone_finish               line spacing of every line
 *   Steps shown for their own sake: line_group_pieces, piece_image_build, piece_image_to_words,
 *   line_cut_words, line_measure_characters, line_estimate_pitch, line_gap_threshold,
 *   zone_small_print, zone_growth, zone_growth_at, small_print_gap_threshold, line_letter_gap,
 *   char_gap_allowance, line_spacing_estimate
 *
 * page_pipeline.cpp holds the page and zone runs, line_images.cpp the line images, small_print.cpp
 * the zones read at twice their size and word_gaps.cpp the measures and words of a line.
 *
 * Errors are reported as (0x1AA0, 0xC0, code) and the functions answer -1; a negative answer of
 * the host's progress callback cancels the run (answer 1). Codes: 2 words of a zone, 20 line
 * spacing, 33 a store, 34 a record, 49 line recognition, 145 memory, 177 attached marks, 178 rule
 * pieces, 257 specks, 258 zone segmentation, 339 an outline, 341 reading order, 583 measuring.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_PAGE_PIPELINE_H
#define QUILLORA_ENGINE_INTERFACE_PAGE_PIPELINE_H

#include <stdint.h>

#include "engine/interface/char_results.h"
#include "engine/interface/recognition_params.h"
#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/row_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

enum PipelineError {
  PIPE_ERR_WORDS = 2,
  PIPE_ERR_SPACING = 20,
  PIPE_ERR_STORE = 33,
  PIPE_ERR_RECORD = 34,
  PIPE_ERR_LINE = 49,
  PIPE_ERR_MEMORY = 145,
  PIPE_ERR_MARKS = 177,
  PIPE_ERR_RULES = 178,
  PIPE_ERR_SPECKS = 257,
  PIPE_ERR_SEGMENT = 258,
  PIPE_ERR_OUTLINE = 339,
  PIPE_ERR_ORDER = 341,
  PIPE_ERR_MEASURE = 583
};

enum {
  PIECE_FULL_ROWS = 128,       /* taller pieces are halved */
  TWO_LINE_CONFIDENCE = 64,    /* a shared member recognised at least this well stays whole */
  SPECK_PIXELS = 3,            /* specks erased from the line images of noisy zones */
  LONE_PIXEL_ROWS = 24,        /* pieces this tall lose their lone pixels in speckled zones (note 17) */
  ZONE_SPECKS_LEAST = 16,      /* a speckled zone has at least this many lone pixels (note 17) */
  ZONE_SPECKS_SHARE = 200,     /* and at least one for this many pixels of ink */
  LEAN_BOX_MOST = 24,          /* the widest and tallest blob image_ink_leans looks at (note 24) */
  LEAN_ROWS_LEAST = 3,         /* and the fewest rows of its lowest piece of ink */
  LEAN_HALF_ROWS_LEAST = 4     /* the fewest rows of that piece leaning half a pixel */
};

/* A page that came as grey or colour rows through the host's reader: kind 1 grey (one byte a
 * pixel) or 3 colour (red, green, blue). */
typedef struct GreyPage {
  RowReader reader;
  void *source;
  int kind;
  int width, height;
} GreyPage;

typedef struct PipelineRun {
  AnalysisContext *context;     /* memory services, the run's parameters, analysis settings */
  const ImageRecord *page;      /* page bits at recognition resolution */
  const ImageRecord *cleaned;   /* the working copy: the page without isolated pixels */
  const GreyPage *grey;         /* NULL unless grey images of the lines are wanted */
  RecordPool *zones, *edges, *cells, *lines, *members, *words, *characters;
  int32_t done, total;          /* progress of phase 1 */
  unsigned char *grey_row;      /* the row of the grey page read last */
  int grey_have;                /* its number, -1 none */
  int small_print;              /* 1 while the current zone's lines are read at twice their size */
  int rough_edges;              /* how the current zone's lines are grown: a ZoneGrowth */
  int speckled;                 /* 1 while the current zone is strewn with specks (note 17) */
  int broken_print;             /* 1 while the current zone's print has lost its hairlines and is
                                   read at its own size with the small-print search */
  int light_print;              /* 1 while the current zone's print is light with clean edges,
                                   read grown at its own size and its unread words again as they
                                   stand (small_print.cpp note 12) */
} PipelineRun;

/* How a zone's line images are grown before they are read (zone_growth). */
enum ZoneGrowth {
  ZONE_GROW_NONE = 0,        /* read as they are */
  ZONE_GROW_EACH_WAY = 1,    /* by a pixel each way (small print: after doubling) */
  ZONE_GROW_RIGHT_DOWN = 2,  /* small print: by a pixel rightwards and downwards after doubling */
  ZONE_GROW_LIGHT_SMALL = 3, /* as 2, and characters that read weakly and are light are
                                classified again thickened (the smallest thin print, and small
                                print with rough edges whose letters stand apart) */
  ZONE_GROW_UP_DOWN = 4,     /* by a pixel up and down, one-pixel runs rightwards (line_grow_light) */
  ZONE_GROW_RIGHT_UP_DOWN = 5, /* by a pixel rightwards, upwards and downwards (small print:
                                  after doubling) */
  ZONE_GROW_LIGHT_SMALL_UP = 6, /* as 5 after doubling, weak light characters read again as in 3
                                   (small print with rough edges whose letters stand apart) */
  ZONE_GROW_SMOOTH_THIN = 7,    /* small print read as it is after doubling, its words the
                                   dictionary does not hold read again grown as 5 (smooth edges,
                                   hairlines lost: thresholded from grey) */
  ZONE_GROW_THRESHOLDED = 8     /* as 7, and the words neither image reads as dictionary words read
                                   again from smooth doublings (print thresholded at a low
                                   resolution: zone_thresholded_reading) */
};

/* A piece of a line: members cut out and recognised together. */
typedef struct LinePiece {
  int16_t left, right, top, bottom; /* the union of the members */
  const int16_t *members;
  int count;
  uint8_t two_line;                 /* opened by a member that may belong to two lines */
  uint8_t inverse;                  /* white on black */
} LinePiece;

/* The image of a piece: packed rows (leftmost pixel in the most significant bit) of `stride`
 * bytes, `height` rows and one spare row, in a handle block of the run's memory services. */
typedef struct PieceImage {
  unsigned char *rows;
  int stride, words, height;
  int factor;          /* 1, or 2 when the piece was halved */
  int x_base, top;     /* page position of the image's first column (a multiple of 32) and row */
  int x_offset, width; /* the piece's columns in the image */
} PieceImage;

/*
 * Recognises every zone of the page in reading order. Creates the word and character stores and
 * hands them back in *words and *characters (NULL on any answer but 0); *first_zone receives the
 * first zone in reading order (-1 without zones). The zone, edge, cell and line stores must be
 * given; members is the store of the lines that automatic zoning left (NULL when there are none).
 * Answers 0, 1 when cancelled, -1 after a report.
 */
int page_recognize(AnalysisContext *context, const GreyPage *grey, const ImageRecord *page,
                   const ImageRecord *cleaned, RecordPool *zones, RecordPool *edges, RecordPool *cells,
                   RecordPool *lines, RecordPool *members, RecordPool **words, RecordPool **characters,
                   int16_t *first_zone);

/* The start of a page run (run's context, page and stores set, words and characters NULL):
 * progress (1, 0, 0), new word and character stores, the zones' reading order (*first; -1
 * without zones) and the progress total, progress (1, 0, total). Answers 0, 1 when cancelled, -1
 * after a report (the stores are gone again). */
int page_run_begin(PipelineRun *run, int16_t *first);
/* The end of a page run: on answer 0 the stores go to *words and *characters, otherwise they are
 * destroyed. Answers `answer`. */
int page_run_end(PipelineRun *run, int answer, RecordPool **words, RecordPool **characters);

/* As page_recognize on the outside Asian library's path: a text zone is read whole by the
 * library, a table zone's lines piece by piece (one word a line); graphic zones are skipped.
 * Answers 0, 1 when cancelled, -1 after a report. */
int page_recognize_asian(AnalysisContext *context, const ImageRecord *page, const ImageRecord *cleaned,
                         RecordPool *zones, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                         RecordPool *members, RecordPool **words, RecordPool **characters, int16_t *first_zone);
/* The lines of a zone (of each cell of a table zone), each made one word of all its characters. */
int asian_build_words(PipelineRun *run, int zone);

/* The lines of zone `zone` (its members in run->members): 0, 1 cancelled, -1. */
int zone_recognize(PipelineRun *run, int zone);
/* Cuts the piece out of the page and recognises it; the characters are appended to
 * run->characters with boxes in the image's coordinates; *image receives the image's geometry
 * (its rows are freed). 0, 1 cancelled, -1. */
int zone_cut_line_images(PipelineRun *run, const LinePiece *piece, int grey_mode, PieceImage *image);
/* Members that may belong to two lines (their shared-count byte set) are recognised alone; those not
 * recognised as one good character are cut at the middle of their height, the lower half joining
 * the next line. 0, 1 cancelled, -1. */
int zone_split_shared_members(PipelineRun *run, int zone, int grey_mode);
int zone_postpass(PipelineRun *run, int zone);
int zone_finish(PipelineRun *run, int zone);

/* Groups a line's members (in their order) into pieces: piece_of[i] receives the piece number of
 * member i, pieces numbered from 0 in left-to-right order of their first member; *two_line[p] and
 * *inverse[p] (arrays of `count` bytes) the piece's flags. Answers the number of pieces. */
int line_group_pieces(RecordPool *members, const int16_t *line_members, int count, int16_t *piece_of,
                      uint8_t *two_line, uint8_t *inverse);
/* The image of a piece (with the white-on-black members inverted, attached marks redrawn and,
 * in grey mode 3, specks erased). 0 or -1. */
int piece_image_build(PipelineRun *run, const LinePiece *piece, int grey_mode, PieceImage *image);
/* The line recogniser's form of the image: `words` 32-bit words a row, in reverse order. */
void piece_image_to_words(const PieceImage *image, uint32_t *words);

/* Whether `current` (store index n) opens a new word after `previous`: 1 or 0. */
typedef int (*WordOpens)(void *context, const CharResult *previous, const CharResult *current, int n);
/* Cuts the character chain of a line (its first-member field holds its first character) into
 * words of run->words where `opens` says so; the field then holds the first word and the member
 * count the number of words. 0, or -1 (34 reported when no word record can be had). */
int line_cut_words(PipelineRun *run, int line, WordOpens opens, void *context);

/* Typical and largest character height and middle position of a line (from its characters);
 * skew in 1/512. Answers the number of characters. */
int line_measure_characters(RecordPool *lines, RecordPool *characters, int line, int skew);
/* 0 fixed pitch, 1 proportional, -1 failure; *pitch receives the pitch found. */
int line_estimate_pitch(PipelineRun *run, int line, int *pitch);
/* The word-gap threshold of a proportional line; -1 for a line without characters. */
int line_gap_threshold(RecordPool *lines, RecordPool *characters, int line);
/* Whether a zone is read at twice its size (1 or 0), from the median core band of its lines
 * (0: none) and its white runs between ink: `gaps` of them, `narrow` of one or two pixels. */
int zone_small_print(int core, int64_t gaps, int64_t narrow);
/* A zone's ink and white runs across its rows, counted apart on even ([0]) and odd ([1]) page
 * rows: `runs` ink runs under 12 pixels, `ones` of them of one pixel and `twos` of two, `gaps`
 * white runs between ink, `narrow` of them of one or two pixels. */
typedef struct ZoneRunCounts {
  int64_t runs[2], ones[2], gaps[2], narrow[2], twos[2];
  int64_t ink[2]; /* the pixels of the ink runs counted in runs */
} ZoneRunCounts;
/* Counts the runs of the zone's box on the page, with skip_specks non-zero leaving out pixels
 * without ink among their eight neighbours; 0, or -1 for a missing argument. */
int zone_run_counts(const ImageRecord *page, const ZoneRecord *zone, int skip_specks, ZoneRunCounts *counts);
/* Whether a zone's print, read at its own size, has lost its hairlines (1 or 0), from the median
 * core band of its lines and its run counts (small_print.cpp note 18). */
int zone_broken_print(int core, const ZoneRunCounts *counts);
/* Whether broken print has broad stems (1 or 0): its ink runs across the rows average four and a
 * half pixels or more, as a page of half the resolution enlarged twice has, where a light scan's
 * thin stems run 3.7 to 4.3 (small_print.cpp note 18). Its small letters' stems are weighed as
 * light print's are. */
int zone_broken_stems(const ZoneRunCounts *counts);
/* Whether a zone's print is light (1 or 0): read at its own size (small_print 0), its hairlines
 * lost and its letters far apart, its edges clean or only lightly pitted, from its run counts
 * (small_print.cpp note 12). Such a zone is grown rightwards, up and down. */
int zone_light_print(int small_print, int core, const ZoneRunCounts *counts);
/* Whether the characters of a zone come from print whose hairlines are lost (1 or 0), which loses
 * a comma's tail too: light print (zone_light_print), broken print of broad stems (a 150-dpi page
 * enlarged: RECOGNISE_BROKEN_STEMS among its broken_print bits `broken`), small print read as it
 * is after doubling (ZONE_GROW_SMOOTH_THIN, its growth) and the small print of a page thresholded
 * at a low resolution (ZONE_GROW_THRESHOLDED); they are marked CHAR_FLAG_LIGHT (small_print.cpp
 * notes 9, 18 and 19). */
int zone_hairlines_lost(int light_print, int growth, int broken);
/* 1 when a zone's ink comes from a page enlarged twice from a low resolution, its pixels doubled:
 * print thresholded at a low resolution (zone_thresholded_print of the page's resolution) and
 * broken print of broad stems (RECOGNISE_BROKEN_STEMS among its broken_print bits `broken`). A
 * full stop's ink leans there as often as a comma's head does (page_pipeline.cpp note 24). */
int zone_pixels_doubled(int resolution, int broken);
/* 1 when the zones of a page of this resolution hold print thresholded at a low resolution, which
 * lost its hairlines: they are read with the shapes of such print (small_print.cpp note 19). */
int zone_thresholded_print(int resolution);
/* How a zone of print thresholded at a low resolution is read (small_print.cpp note 19), from its
 * reading as other print (small_print, its ZoneGrowth, its broken-print flag): small print is read
 * doubled as ZONE_GROW_THRESHOLDED; print at its own size that is not grown takes the small-print
 * search as broken print does. NULL arguments change nothing. */
void zone_thresholded_reading(int small_print, int *growth, int *broken);
/* 1 when the image holds ink other than pixel (x, y) within `reach` pixels of it (rows and
 * columns), else 0; pixels outside the image are white. */
int image_ink_within(const ImageRecord *image, int x, int y, int reach);
/* 1 when the box [left, right) x [top, bottom) of the image is small (at most LEAN_BOX_MOST
 * pixels each way) and the lowest piece of its ink (the rows of ink below its last white row),
 * LEAN_ROWS_LEAST rows tall at least, leans: the piece's lowest row's ink lies right of its top
 * row's, by a pixel at least and a fifth of the piece's height at least, as a comma's head with
 * its tail lost does (a full stop is as round at the bottom as at the top); else 0
 * (page_pipeline.cpp note 24). */
int image_ink_leans(const ImageRecord *image, int left, int top, int right, int bottom);
/* As image_ink_leans, but 1 when the lowest piece is LEAN_HALF_ROWS_LEAST rows tall at least and
 * its lowest row's ink lies right of its top row's by half a pixel at least, whatever its height:
 * the lower dot of a semicolon whose tail the scan lost keeps that much of its root, where a
 * colon's round dot leans left as often as right (page_pipeline.cpp note 24). */
int image_ink_leans_half(const ImageRecord *image, int left, int top, int right, int bottom);
/* 1 when the zone's box on the page is strewn with specks (note 17), else 0. */
int zone_speckled(const ImageRecord *page, const ZoneRecord *zone);
/* How a zone's lines are grown (a ZoneGrowth), from whether it is read at twice its size, its
 * median core band and its runs. The same counts with their even and odd rows exchanged give the
 * same growth, so a zone's choice does not hang on which row its box starts. */
int zone_growth(int small_print, int core, const ZoneRunCounts *counts);
/* zone_growth for a page of `resolution` dpi (zone_growth takes 200 dpi or more). */
int zone_growth_at(int small_print, int core, int resolution, const ZoneRunCounts *counts);
/* The other images of a line read at its own size: its grown image with the white runs of up to
 * a few pixels between ink closed (line_bridge_gaps; broken print bridges the line as it stands),
 * the line as it stands, the line grown by a pixel each way (thicken_words), and the line blurred
 * and cut darker than the middle (line_smooth_cut). */
enum OwnSizeImage {
  OWN_IMAGE_BRIDGED = 1,
  OWN_IMAGE_AS_IT_STANDS = 2,
  OWN_IMAGE_EACH_WAY = 3,
  OWN_IMAGE_SMOOTHED = 4
};
enum { OWN_IMAGES_MOST = 3 };
/* The images (OwnSizeImage) from which a line of a zone read at its own size and grown as
 * `growth` reads again, one after the other, the words that no earlier image of it reads as
 * dictionary words (note 12), into images[0 ..]; answers how many (0 to OWN_IMAGES_MOST): none
 * but for light print and rough print grown rightwards, up and down (light_print: the zone is
 * light print, zone_light_print). */
int own_size_other_images(int growth, int light_print, int *images);
/* The same for a line of broken print read at its own size (`broken`: the zone's broken_print
 * bits): broken print of broad stems (RECOGNISE_BROKEN_STEMS) reads its words bridged, then
 * smoothed; other broken print, and other print, reads no other image (small_print.cpp note 18). */
int broken_print_other_images(int broken, int *images);
/* The cuts (line_scale2x_smooth_cut) of the smooth doublings from which a small-print zone grown
 * as `growth` reads again, one after the other, the words that no earlier image of a line reads
 * as dictionary words, into cuts[0 ..]; answers how many (0 to 3: none for the growths without a
 * second growth). */
int small_print_smooth_cuts(int growth, float *cuts);
/* The longest white runs between ink (in pixels of the doubled image) that are closed in the
 * bridged images (line_bridge_gaps) from which a line of small print grown as `growth` reads
 * again, one after the other and after its smooth doublings, the words no earlier image of it
 * reads as dictionary words, into gaps[0 ..]; answers how many (0 to 2: none for most growths). */
int small_print_bridged_gaps(int growth, int *gaps);
/* The broken_print bits (RecognitionParams) of a line of a small-print zone grown as `growth` on a
 * page of `resolution` dpi: smooth small print whose hairlines are lost, on a page read at its own
 * resolution (under 250 dpi: a page thresholded from grey at 200 dpi), has the stems of its small
 * letters weighed and the pieces of its unknown words regrouped (RECOGNISE_BROKEN_STEMS |
 * RECOGNISE_BROKEN_PIECES); other print, and a colour scan the program enlarged to 300 dpi, 0
 * (small_print.cpp note 9). */
int small_print_broken_reading(int growth, int resolution);
/* The same for a line of a small-print zone, whose word spaces are only a few pixels. */
int small_print_gap_threshold(RecordPool *lines, RecordPool *characters, int line);
/* The gap (less the narrow allowance) at which a letter between letters opens a word although it
 * does not pass the threshold: the threshold itself when few of the line's gaps lie there against
 * the word gaps beyond it, 0 when the rule does not apply (small_print: as the zone is read). */
int line_letter_gap(RecordPool *lines, RecordPool *characters, int line, int small_print);
/* The allowance for narrow characters in the gap between two characters. */
int char_gap_allowance(const CharResult *previous, const CharResult *current);
/* Sets the spacing of the `count` lines of a group. */
void line_spacing_estimate(RecordPool *lines, const int16_t *group, int count);

#ifdef __cplusplus
}
#endif

#endif
