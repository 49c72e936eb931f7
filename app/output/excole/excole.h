/*
 * excole.h: the Excel client over the office program that stands in for Excel.
 *
 *   excel_paste_clipboard   the clipboard's tab-delimited text into a new "ocrNNNNN.tsv" of the
 *                           hand-off folder (created exclusively), opened in the spreadsheet:
 *                           1 when started or when the file could not be written ("Cannot load
 *                           %s. Try to reinstall it"), 0 without an office program ("%s is not
 *                           correctly installed")
 */
#ifndef QUILLORA_APP_OUTPUT_EXCOLE_EXCOLE_H
#define QUILLORA_APP_OUTPUT_EXCOLE_EXCOLE_H

#ifdef __cplusplus
extern "C" {
#endif

int excel_paste_clipboard(unsigned name_text);

#ifdef __cplusplus
}
#endif

#endif
