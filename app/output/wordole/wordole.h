/*
 * wordole.h: the Word client over the office program that stands in for Word.
 *
 *   word_open_document       shows a file in the word processor: 1 when started, 0 when the
 *                            file is missing ("Unable to open %s in read mode") or there is no
 *                            office program ("%s is not correctly installed")
 *   word_convert_rtf_to_doc  converts an RTF file into a Word 97 document at doc_file: 1 when
 *                            done or when the conversion failed ("Cannot load %s. Try to
 *                            reinstall it"), 0 without an office program
 *   word_conversion_done     1 when the last conversion wrote doc_file, else 0 (delivery keeps
 *                            the RTF file when it did not)
 */
#ifndef QUILLORA_APP_OUTPUT_WORDOLE_WORDOLE_H
#define QUILLORA_APP_OUTPUT_WORDOLE_WORDOLE_H

#ifdef __cplusplus
extern "C" {
#endif

int word_open_document(const char *file, unsigned name_text);
int word_convert_rtf_to_doc(const char *rtf_file, const char *doc_file);
int word_conversion_done(void);

#ifdef __cplusplus
}
#endif

#endif
