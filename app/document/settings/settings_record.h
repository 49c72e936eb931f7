/*
 * settings_record.h: the recognition settings as one record, byte for byte as a settings file
 * stores them.
 *
 *   SettingsRecord           1,012 bytes; every number 32-bit little-endian unless its field
 *                            says otherwise; text fields are zero-terminated inside their field
 *   SETTINGS_FILE_MAGIC      the 16-bit word before the record in a settings file (bytes BD 02)
 *   SETTINGS_FILE_SIZE       1,014: the magic and the record
 *   the values of the command-number fields (input source, output mode, dictionary mode, pitch)
 *
 * The record is written and read whole, so its layout is fixed here by static assertions on
 * every offset; the program runs on little-endian machines only (asserted as well).
 */
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_SETTINGS_RECORD_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_SETTINGS_RECORD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SETTINGS_FILE_MAGIC = 701,
  SETTINGS_RECORD_SIZE = 1012,
  SETTINGS_FILE_SIZE = 2 + SETTINGS_RECORD_SIZE,
  SETTINGS_MODULE_CHARS = 16,   /* scanner module name field */
  SETTINGS_PATH_CHARS = 144,    /* each file name field */
  SETTINGS_COLOUR_COUNT = 21,

  /* input_source, output_mode, dictionary_mode (and the layout-mode radio buttons) */
  SETTING_CHOICE_FIRST = 5569,  /* scanner / new file / new dictionary */
  SETTING_CHOICE_SECOND = 5570, /* image files / append / append */
  SETTING_CHOICE_THIRD = 5571,  /* read-only dictionary */

  PITCH_AUTOMATIC = 5535,
  PITCH_FIXED = 5536,
  PITCH_PROPORTIONAL = 5537,
  SCANNER_OWN_SETTING = 32767   /* brightness or contrast left to the scanner */
};

typedef struct SettingsRecord {
  char scanner_module[16];     /*   0 module file name without ".d32", 2 to 8 characters */
  int32_t scanner_device;      /*  16 device (model row) inside the module */
  int32_t scan_resolution;     /*  20 dots per inch */
  int32_t paper_size;          /*  24 index of the paper names (text 5456 + index) */
  int32_t brightness;          /*  28 signed; 32767 = the scanner's own */
  int32_t contrast;            /*  32 signed; 32767 = the scanner's own */
  int32_t colour_mode;         /*  36 0 black and white, 2 grey, 3 colour */
  int32_t auto_exposure;       /*  40 */
  int32_t landscape;           /*  44 */
  int32_t use_feeder;          /*  48 */
  int32_t reserved1;           /*  52 */
  int32_t output_format_code;  /*  56 OutputFormatCode in force */
  int32_t paragraph_mode;      /*  60 merge lines into paragraphs */
  int32_t keep_indentation;    /*  64 */
  int32_t reserved2;           /*  68 */
  int32_t sendto_code;         /*  72 code chosen in the send-to table, 0 none */
  int32_t file_code;           /*  76 code chosen in the output-file table, 0 none */
  int32_t sendto_name_text;    /*  80 TextId of the chosen send-to entry */
  int32_t file_name_text;      /*  84 TextId of the chosen output-file entry */
  int32_t include_graphics;    /*  88 */
  int32_t pdf_bookmarks;       /*  92 */
  int32_t pdf_thumbnails;      /*  96 */
  int32_t graphics_format;     /* 100 file format of saved graphics */
  int32_t jpeg_quality;        /* 104 1 to 10 */
  int32_t language;            /* 108 RecognitionLanguage */
  int32_t language_from_profile; /* 112 take "Language" from the profile when a file is read */
  int32_t pitch;               /* 116 PITCH_* */
  int32_t spare_command;       /* 120 carried along (5539) */
  int32_t digital_camera;      /* 124 */
  uint8_t force_300_dpi;       /* 128 */
  uint8_t reserved3[3];        /* 129 */
  int32_t font_type;           /* 132 0 automatic, 1 dot matrix */
  int32_t reserved4;           /* 136 */
  int32_t input_source;        /* 140 5569 scanner, 5570 image files */
  int32_t output_mode;         /* 144 5569 new file, 5570 append */
  int32_t reserved5;           /* 148 */
  int32_t dictionary_mode;     /* 152 5569 new, 5570 append, 5571 read only */
  uint8_t reserved6[8];        /* 156 */
  char input_file[144];        /* 164 */
  char output_file[144];       /* 308 */
  char layout_file[144];       /* 452 */
  char dictionary_file[144];   /* 596 learned shapes */
  uint8_t reserved7[144];      /* 740 */
  int32_t deskew;              /* 884 deskew pages on acquisition */
  int32_t page_analysis;       /* 888 find zones automatically */
  int32_t view_after_scan;     /* 892 */
  int32_t interactive_learning; /* 896 */
  int32_t auto_run_flag;       /* 900 cleared when an automatic run starts */
  int32_t colour_display_off;  /* 904 show colour pages as bilevel images */
  uint8_t reserved8[16];       /* 908 */
  int32_t auto_orientation;    /* 924 */
  uint32_t colours[21];        /* 928 COLORREF values 0x00BBGGRR */
} SettingsRecord;

#ifdef __cplusplus
}

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little, "settings files are little-endian");
static_assert(sizeof(SettingsRecord) == SETTINGS_RECORD_SIZE);
static_assert(offsetof(SettingsRecord, scanner_module) == 0);
static_assert(offsetof(SettingsRecord, scanner_device) == 16);
static_assert(offsetof(SettingsRecord, scan_resolution) == 20);
static_assert(offsetof(SettingsRecord, paper_size) == 24);
static_assert(offsetof(SettingsRecord, brightness) == 28);
static_assert(offsetof(SettingsRecord, contrast) == 32);
static_assert(offsetof(SettingsRecord, colour_mode) == 36);
static_assert(offsetof(SettingsRecord, auto_exposure) == 40);
static_assert(offsetof(SettingsRecord, landscape) == 44);
static_assert(offsetof(SettingsRecord, use_feeder) == 48);
static_assert(offsetof(SettingsRecord, reserved1) == 52);
static_assert(offsetof(SettingsRecord, output_format_code) == 56);
static_assert(offsetof(SettingsRecord, paragraph_mode) == 60);
static_assert(offsetof(SettingsRecord, keep_indentation) == 64);
static_assert(offsetof(SettingsRecord, reserved2) == 68);
static_assert(offsetof(SettingsRecord, sendto_code) == 72);
static_assert(offsetof(SettingsRecord, file_code) == 76);
static_assert(offsetof(SettingsRecord, sendto_name_text) == 80);
static_assert(offsetof(SettingsRecord, file_name_text) == 84);
static_assert(offsetof(SettingsRecord, include_graphics) == 88);
static_assert(offsetof(SettingsRecord, pdf_bookmarks) == 92);
static_assert(offsetof(SettingsRecord, pdf_thumbnails) == 96);
static_assert(offsetof(SettingsRecord, graphics_format) == 100);
static_assert(offsetof(SettingsRecord, jpeg_quality) == 104);
static_assert(offsetof(SettingsRecord, language) == 108);
static_assert(offsetof(SettingsRecord, language_from_profile) == 112);
static_assert(offsetof(SettingsRecord, pitch) == 116);
static_assert(offsetof(SettingsRecord, spare_command) == 120);
static_assert(offsetof(SettingsRecord, digital_camera) == 124);
static_assert(offsetof(SettingsRecord, force_300_dpi) == 128);
static_assert(offsetof(SettingsRecord, reserved3) == 129);
static_assert(offsetof(SettingsRecord, font_type) == 132);
static_assert(offsetof(SettingsRecord, reserved4) == 136);
static_assert(offsetof(SettingsRecord, input_source) == 140);
static_assert(offsetof(SettingsRecord, output_mode) == 144);
static_assert(offsetof(SettingsRecord, reserved5) == 148);
static_assert(offsetof(SettingsRecord, dictionary_mode) == 152);
static_assert(offsetof(SettingsRecord, reserved6) == 156);
static_assert(offsetof(SettingsRecord, input_file) == 164);
static_assert(offsetof(SettingsRecord, output_file) == 308);
static_assert(offsetof(SettingsRecord, layout_file) == 452);
static_assert(offsetof(SettingsRecord, dictionary_file) == 596);
static_assert(offsetof(SettingsRecord, reserved7) == 740);
static_assert(offsetof(SettingsRecord, deskew) == 884);
static_assert(offsetof(SettingsRecord, page_analysis) == 888);
static_assert(offsetof(SettingsRecord, view_after_scan) == 892);
static_assert(offsetof(SettingsRecord, interactive_learning) == 896);
static_assert(offsetof(SettingsRecord, auto_run_flag) == 900);
static_assert(offsetof(SettingsRecord, colour_display_off) == 904);
static_assert(offsetof(SettingsRecord, reserved8) == 908);
static_assert(offsetof(SettingsRecord, auto_orientation) == 924);
static_assert(offsetof(SettingsRecord, colours) == 928);
#endif

#endif
