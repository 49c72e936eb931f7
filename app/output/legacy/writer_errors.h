/*
 * writer_errors.h: the error triples the formatter and the legacy writers report (module,
 * severity, code), named for what failed. The values are the numbers the reporter's message
 * table knows; never renumber them.
 *
 *   kWriters, kHeaders          the modules: the writers, the header and template resources
 *   kFailed, kWarned            the severities: the page is refused, the page goes on
 *   kFmt...                     the paragraph formatter and the table reflow
 *   kPlain..., kWp42..., kWordStar..., kWs2000...   the line writers
 *   kHeader..., kTemplate...    the header writers (a template written into a new document)
 *   kFmt2...                    the Word for DOS header writer
 *   kDca..., kMm..., kDw..., kWordDos...   the body writers that append to a document of
 *                               their own format, and the checks of the document they append to
 */
#ifndef QUILLORA_APP_OUTPUT_LEGACY_WRITER_ERRORS_H
#define QUILLORA_APP_OUTPUT_LEGACY_WRITER_ERRORS_H

#include "app/foundation/error_report.h"

namespace legacy {

enum WriterError {
  kWriters = ERROR_MODULE_WRITERS,
  kHeaders = ERROR_MODULE_HEADERS,
  kFailed = 0xC0,
  kWarned = 0x40,

  // The formatter.
  kFmtOutputFull = 0x2020,       // the formatted page does not fit the output buffer
  kFmtLinesUnreadable = 0x2081,  // the page's lines could not be scanned (formatter, reflow)
  kFmtMarginShift = 0x2082,      // the left margin could not be shifted out
  kFmtLineNormalize = 0x2086,    // a line could not be normalised

  // Line writers.
  kPlainFileSize = 0x3011,      // the output file's length could not be read
  kPlainWrite = 0x3012,         // writing the page failed
  kWp42WorkFull = 0x3321,       // the page does not fit the work buffer
  kWp42Write = 0x3313,          // writing the page failed
  kWordStarRecords = 0x3140,    // the file is not whole 128-byte records
  kWordStarReadLast = 0x3111,   // the last record could not be read
  kWordStarWrite = 0x3112,      // writing the page failed
  kWordStarPad = 0x4210,        // the end-of-file fill could not be written
  kWs2000Write = 0x3212,        // writing the page failed

  // Header writers.
  kHeaderWrite = 0x5217,            // the template could not be written
  kTextTemplateMissing = 0x5206,    // the WordStar 2000 or Word for DOS template is missing
  kDocumentHeaderMissing = 0x550B,  // the MultiMate, DisplayWrite or DCA header is missing
  kFmt2Pages = 0x5440,              // the Word for DOS document is not whole 128-byte pages
  kFmt2HeadRead = 0x540A,           // its head could not be read
  kFmt2HasTables = 0x5441,          // it has a font table, section or page table already

  // DCA.
  kDcaWidthTooLarge = 0x3724,   // a width escape above 156
  kDcaWideLine = 0x3725,        // a width escape above 75 (a warning)
  kDcaRightTooLarge = 0x3726,   // a right margin above 151
  kDcaRead = 0x3709,            // the document could not be read
  kDcaWrite = 0x3708,           // writing the page failed
  kDcaTooShort = 0x3740,        // shorter than its introducer
  kDcaNoIntroducer = 0x3741,    // no begin-document introducer
  kDcaBadEnd = 0x3742,          // the end-of-document field is damaged
  kDcaNoEnd = 0x3743,           // the fields cannot be walked to an end-of-document field

  // MultiMate.
  kMmLength = 0x5542,           // the header writer: the document is not whole 512-byte blocks
  kMmBlocks = 0x3544,           // the check: the document is not whole 512-byte blocks
  kMmWidthTooLarge = 0x3520,    // a width escape above 156
  kMmRightTooLarge = 0x3521,    // a right margin above 156
  kMmIndentRightTooLarge = 0x3522,  // the right margin after an indent above 156
  kMmDamaged = 0x3505,          // unreadable, or its block or page table is damaged
  kMmBadMap = 0x3506,           // the block map names no block of the file
  kMmFull = 0x3517,             // no room for another block or page, or a block not written
  kMmWriteHead = 0x351a,        // the document's head could not be written
  kMmWriteMap = 0x351b,         // the block map could not be written

  // DisplayWrite.
  kDwLength = 0x5643,           // the document is not whole 512-byte blocks
  kDwTables = 0x3630,           // the EBCDIC tables could not be made
  kDwHeaders = 0x3603,          // the block headers are missing
  kDwUnreadable = 0x3606,       // unreadable, empty or too many blocks
  kDwDirectory = 0x3621,        // the directory is damaged or has no room
  kDwPageNumber = 0x3622,       // the last page number is not decimal
  kDwWriteBlock = 0x3618,       // a text block could not be written
  kDwWriteDirectory = 0x361c,   // the directory could not be written

  // Word for DOS.
  kWordDosScratch = 0x3400,     // the scratch files could not be made
  kWordDosDamaged = 0x3402,     // unreadable, foreign or damaged
  kWordDosCharPages = 0x3414,   // the property pages could not be copied aside
  kWordDosRestPages = 0x3416,   // the further pages could not be copied aside
  kWordDosCharRun = 0x3419,     // the character run could not be added
  kWordDosParaRun = 0x341a,     // a paragraph run could not be added
  kWordDosText = 0x341b,        // the text could not be written
  kWordDosLastPage = 0x341c,    // the last text page or a property page could not be written
  kWordDosRewind = 0x340d,      // a scratch file could not be rewound
  kWordDosCopyBack = 0x341d,    // a page could not be copied back
  kWordDosScratchRead = 0x340e, // a scratch file could not be read
  kWordDosHeadWrite = 0x341f    // the document's head could not be written
};

}  // namespace legacy

#endif
