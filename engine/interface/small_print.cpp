/*
 * small_print.cpp: small print: which zones are read at twice their size, how they are grown, and
 * the line images read so.
 *
 *   zone_core_height, zone_small_print, zone_run_counts, zone_speckled, image_ink_within,
 *   zone_growth, zone_growth_at, zone_broken_print, zone_broken_stems, zone_light_print,
 *   zone_thresholded_print, zone_thresholded_reading, zone_hairlines_lost, zone_pixels_doubled,
 *   small_print_smooth_cuts, small_print_bridged_gaps, small_print_broken_reading,
 *   recognise_line_scaled, thicken_words
 *
 * Notes (numbered across page_pipeline.cpp and the files beside it; page_pipeline_tools.h holds
 * the helpers they share)
 *  9. Small print: the recognition data is drawn from print of ordinary sizes, and where a line's
 *     core band (below) is under about 16 pixels strokes merge and the tree's pixel tests fall
 *     between them. A zone whose lines' core bands have a median of 14 pixels or less is read at
 *     twice its size, whatever resolution the page claims: each line image is doubled by Scale2x
 *     and its characters' boxes halved back. At 15 and 16 pixels the zone is doubled unless its
 *     letters stand well apart (fewer than 40 in 1,024 of its white runs between ink of one or two
 *     pixels: light print, widely set, which reads better at its own size), and at 17 and 18 pixels
 *     only where they stand close (103 in 1,024 or more: heavy print, whose touching letters are
 *     cut better at twice the size; office print at 150 dpi stays just under). A line's core band
 *     is not its x-height: line building centres it on the line's middle with the line's typical
 *     piece height (letters alone or joined, ascenders among them) rounded down to an even count of
 *     rows, a tenth to a third more than the x-height (10 points at 200 dpi in a wide face:
 *     x-height 13 or 14 pixels, band 16); so the steps fall at 14, 16 and 18, and a band of 15 or
 *     17 rows comes only where a line's box cuts it. A fixed pitch doubles with the zone (the
 *     resolution handed down is doubled). Grey line images and halved pieces are read as they are.
 *     Small print of thin strokes (at least 153 in 1,024 of the ink runs of one pixel on the zone's
 *     even rows or on its odd rows: light toner, or a face whose hairlines the scanner keeps at one
 *     pixel, which a page scanned below the resolution it was set for keeps on every other row
 *     only) is grown by one pixel each way after doubling, half a pixel of the page, which gives
 *     the strokes the weight of the data's print, unless its ink stands close (more than 170 in
 *     1,024 of the white runs between ink of one or two pixels, 300 for the smallest print below:
 *     dotted leaders, tight setting), which growing would join. A set of rows with fewer than 96
 *     ink runs (a short line) is not judged alone; the zone's rows are taken together. Other small
 *     print with rough edges (at least 48 in 1,024 of the ink runs of one pixel on either set of
 *     rows, as in note 12, and 66 on all its rows; 72 below 200 dpi) loses its counters when grown that much; it is
 *     grown on one side only, by one pixel rightwards and downwards after doubling, which makes its
 *     strokes half a pixel of the page heavier. Clean small print (a page printed at 150 dpi) is
 *     read as doubled, and so is small print thresholded from a clean grey page: its edges are
 *     smooth (30 to 65 in 1,024 of its ink runs of one pixel, where a scanner's noise leaves 66 or
 *     more: a light serif face at 200 dpi with one pixel in 500 flipped has 67 to 76, and read as
 *     smooth print its m came out "l11", German words 83 of 110 right, grown 108), its hairlines
 *     are already lost, and it reads worse grown any way (2 to 6 points of
 *     characters on such pages). Yet an o of it is two arcs and an n two stems, which one growth
 *     joins in one word and another in the next: a word of such print (24 in 1,024 of its ink runs
 *     or more of one pixel, below rough print) that the dictionary does not hold is read a second
 *     time from the doubling grown rightwards, up and down (1.5 points of characters and 3 of
 *     words on pages of thin serif print thresholded at 200 dpi). Clean small print, whose ink
 *     runs of one pixel are fewer (3 to 16 in 1,024), has none: read again so, its words came out
 *     worse. The
 *     smallest thin print (core band of 14 pixels or less: 6 points at 300 dpi, 7 and 8 points at
 *     200) has lost its hairlines, and a pixel each way after doubling closes what is left of its
 *     counters while joining few of its breaks: it is grown rightwards and downwards as rough print
 *     is, and a character that reads weakly (no single letter within the noise score) and is light
 *     (at most half ink) is classified again thickened by a pixel each way, both readings kept.
 *     Growing it more, or reading it at four times its size, reads worse. Small print with rough
 *     edges whose letters stand apart (at most 53 in 1,024 of the white runs between ink of one or
 *     two pixels, as in note 12: light toner) has its weak characters read again thickened the same
 *     way; where its letters stand close (heavy print) the thickened reading joins them. Small
 *     print with rough edges whose letters do not stand close (fewer than 81 in 1,024 of those
 *     white runs) is grown upwards as well after doubling, which closes the breaks of its hairlines
 *     as note 12 does at ordinary sizes; heavy print, and print set tight, lose letters when grown
 *     up. One growth for a whole zone still misreads words another growth reads right, so three
 *     kinds of zone are also grown a second way, and a word the dictionary does not hold is read
 *     again from that image (line_recognition.cpp note 5): print grown rightwards and downwards,
 *     with or without its thickened second reading, is grown each way too, and light rough print
 *     grown rightwards, up and down is also read as doubled. Each is the second growth that mended
 *     most words of such zones; it costs about half again the reading time of those pages. A word
 *     neither growth reads as a dictionary word is read a third time, from the line doubled smooth
 *     (line_scale2x_smooth: the page's ink blurred and cut again at twice the size, in place of
 *     Scale2x and growth), whose strokes keep their weight without the steps and pits that
 *     doubling pixel by pixel and growing them one way leave at the letters' edges. For rough
 *     print grown rightwards and downwards (strokes not thin, letters often touching: heavy toner)
 *     the blurred ink is cut a little lighter (0.45 against 0.4), which joins less: the white of
 *     one pixel between thin strokes stays open, and the fillets where touching letters meet come
 *     out narrower. Thin print keeps the darker cut, which joins its broken hairlines (at 0.45 it
 *     read "free" as "tree"); a word of thin print that none of its three images reads as a
 *     dictionary word is read a fourth time, from the smooth doubling cut at 0.45, on the third
 *     image's terms ("seven", "sun", "can" and "the" no other image read). The smallest thin print
 *     (grown rightwards and downwards with its weak characters thickened) has lost its hairlines
 *     to the scan: an o is two arcs, an n two stems. A word of it that none of its four images
 *     reads as a dictionary word is read a fifth time, on the same terms, from the smooth
 *     doubling cut darker (0.32), which keeps more of what is left: a stroke of one pixel keeps
 *     its ends (at 0.4 it loses a doubled row at each), and a break of one row across it narrows
 *     to one row of the doubled image (three at 0.4), while a lone pixel of noise still goes
 *     ("have", "sense", "very"; cuts of 0.25 or 0.28 mend fewer, 0.3 and 0.33 about as many).
 *     Rough print grown rightwards and downwards (heavy toner) reads a word that none of its
 *     three images reads as a dictionary word a fourth time, on the same terms, from the smooth
 *     doubling cut darker (0.35): its lighter cut keeps the white between touching letters but
 *     breaks the thin joins of heavy letters, which the darker cut keeps ("Harris," read
 *     "HIIL'tís,"). The cuts each growth reads are listed by small_print_smooth_cuts.
 *     Smooth small print whose hairlines are lost (a page thresholded from grey at 200 dpi) breaks
 *     an m into three stems and an n or h into two ("environment" read "envirmlIII€91t"), which
 *     neither growth joins. A word of it that neither image reads as a dictionary word is read a
 *     third time from its doubling (Scale2x, not grown) with every white run of up to 8 pixels
 *     between ink on a row closed, except right under a stroke (line_bridge_gaps, as note 12
 *     does at its own size): the arch of an n comes back, the top of a counter stays open. On
 *     thresholded pages at 200 dpi characters went from 84.47 to 84.90 %, words from 70.72 to
 *     71.78 %, words in any order from 75.72 to 76.76 %, for about a tenth more reading time of
 *     those pages; runs of up to 4, 6, 10 or 12 pixels mended fewer, and so did bridging the
 *     doubling grown rightwards, up and down, in place of the plain one.
 *     Such print loses a comma's tail as light print does (note 12), and the head left reads as a
 *     full stop ("translations, Auflage" read "translations. Auflage"): its characters are marked
 *     light as well (zone_hairlines_lost), so that a full stop before a small letter is read as a
 *     comma (line_end_marks.cpp note 10). On thresholded pages at 200 dpi words went from 65.20
 *     to 65.47 % (the pages of the development set among them), words in any order from 70.89
 *     to 71.16 %; commas read as full stops from 86 to 55, the rest before a capital or a figure.
 *     Broken to its stems as light print is (an m three bars, an n two), such print read at its
 *     own resolution (under 250 dpi: a page the program did not enlarge) has the stems of its
 *     small letters weighed as light print's are (word_segmentation.cpp note 21), so that the
 *     cell over a whole letter wins over its stems read as bars, and a word no image reads as a
 *     dictionary word has its pieces grouped again into letters as broken print's are (note 18,
 *     small_print_broken_reading). On thresholded pages at 200 dpi characters went from 85.24 to
 *     87.06 %, words from 72.87 to 73.59 %, words in any order from 77.67 to 78.46 % weighed, to
 *     87.40, 74.32 and 79.04 % regrouped too (regrouped alone, about as before); the other sets
 *     read the same texts but the development set's pages at 200 dpi (all its pages 89.26 to
 *     89.48 % of characters). A colour scan of a table at 200 dpi, which the program enlarges to
 *     300 and whose print measures the same, lost a fifth of a point of words weighed so, and is
 *     not.
 * 12. Rough-edged print: scanned print whose edges the scanner's noise has pitted (many ink runs of
 *     one pixel across a row: 48 to 150 in 1,024) reads better with its ink grown by one pixel each
 *     way, which fills the pits and joins the strokes broken on light toner. Where the letters
 *     already stand close (more than 53 in 1,024 of the white runs between ink of one or two
 *     pixels, 45 for body print of 23 to 32 pixels, which growth each way joins sooner than a
 *     heading: heavy toner, tight setting) growing would join them, so such a zone is read as it
 *     is; clean print has few one-pixel runs and salt-and-pepper noise too many. The zone is
 *     measured on all its rows, so that its box's first row, even or odd, does not change the
 *     choice; small print (note 9) is not grown here. Such print at a core band of 18 pixels or
 *     less (light print set wide, which note 9 leaves at its own size) is grown otherwise: its
 *     letters stand only two or three pixels apart, and growth each way joins them ("rn" read "m",
 *     "ra" "nfl") and fills the eyes of e and a. Its ink is grown by one pixel up and down only,
 *     which closes the breaks of one or two pixels across its hairlines (the shoulders of h, m, n;
 *     the tops of o and e), and a run of one pixel across a row (a thin stem) gains the pixel right
 *     of it. From 19 to 22 pixels (10 points at 300 dpi) it is grown by a pixel up, down and
 *     rightwards only: half the widening, which keeps more of its letters apart; larger print takes
 *     the whole. Light print with clean edges (thin toner on a flatbed, or a page thresholded from
 *     grey) has lost its hairlines without the pits: 24 to 47 in 1,024 of its ink runs are of one
 *     pixel, and its thin strokes leave its letters far apart (at most 24 in 1,024 of the white
 *     runs between ink of one or two pixels, where print of ordinary weight has 30 to 60). An n
 *     then reads as two stems, an a as a stem and a bowl ("Fl"), a b as an h. Such print is grown
 *     by a pixel rightwards, up and down at every size, which closes breaks of one or two pixels
 *     across its hairlines and gives its stems the weight of the data's print; growth each way
 *     joins the serifs of neighbours in the headings. On light scans of thin serif print (300 dpi)
 *     the hairlines are lost over longer stretches, up to seven pixels where the arch of an n or m
 *     leaves its stem ("documents" read "docllnlcYllts", "but" "Imf"), which no growth closes
 *     without joining every letter to the next. So a short word of such a line (up to three
 *     character heights wide) that the dictionary does not hold is read once more
 *     (line_recognition.cpp note 5) from the grown image with its white runs of up to seven
 *     pixels between ink closed, except right under a stroke (line_bridge_gaps): a lost arch
 *     closes, the top of a counter stays open. That image joins letters standing close too, so
 *     only a reading the dictionary holds is taken, and none that adds marks at its ends. On the
 *     300-dpi scan set it mends a third of a point of the words (93.16 to 93.49 %) for about a
 *     tenth more reading time; reading wider words too mends 0.05 more at half again the time of
 *     light pages; closing before growth, closing every short run, or only the top row of each
 *     gap mends fewer.
 *     The growth that closes an arch also closes what a light c keeps apart: the ball of a c
 *     meets its bowl and reads as an e ("conventions" read "eemventiolls", "cases" "eases"), and
 *     the head of a comma grown reads as a period. So the words of such a zone that neither the
 *     grown nor the bridged image reads as dictionary words are read a third time, from the line
 *     as it stands, on the later images' terms (zone_light_print). Rough print grown the same
 *     way is not: read ungrown, its pitted edges made "road" "toad". On the light scans of the
 *     300-dpi set words went from 80.83 to 81.99 % (505 word errors to 473: marks 71 to 59,
 *     letters 371 to 353), the whole set 93.61 to 93.88 %, for about a sixth more reading time
 *     of the light pages; the normal scans and the degraded and office sets read the same texts.
 *     Read as it stands first, the line lost 9 points of words; as the third image a copy grown
 *     up and down only read worse (78.4 %), one grown each way mended fewer (81.1 %), and a copy
 *     bridged as it stands, read fourth, mended none more. Read fourth, after the line as it
 *     stands, the copy grown a pixel each way does mend words: where the scan lost a hairline
 *     over three pixels or more, the arch of an n or the bowl of an a stands off its stem ("can"
 *     read "mm", "commands" "ccnnmands", "all" "nil"), and growth each way joins them where
 *     growth rightwards, up and down leaves one white column. Read first it joins too many
 *     letters (words 80.2 %); as the last image it reads only the words no other image made
 *     dictionary words (up to four character heights wide, line_recognition.cpp note 5). On the
 *     six light scans words went from 86.20 to 86.39 % (362 word errors to 357), characters
 *     from 94.17 to 94.23 %; read third, before the line as it stands, 86.02 %; the image grown
 *     each way after growth rightwards, up and down (two pixels) 85.98 %, the line as it stands
 *     bridged 85.79 %. The characters of such a zone are
 *     marked light (CHAR_FLAG_LIGHT) for the line passes, which read a full stop there before a
 *     small letter as a comma that lost its tail (line_end_marks.cpp note 10). Its lines are read
 *     in light mode (RECOGNISE_LIGHT_PRINT) from every image: the stems of an n, u or m whose
 *     arches are lost read as bars at the best score, and the lattice weighs a bar's reading down
 *     where the cell stays within the band of the word's small letters, so that the cell joining
 *     the stems reads the letter (word_segmentation.cpp note 21: on the light scans characters
 *     91.23 to 92.88 %, words as before).
 *     A light scan with a little of the scanner's noise pits such print just into rough print's
 *     range (48 to 63 in 1,024 of its ink runs of one pixel) while its letters stand as far apart
 *     as light print's (at most 24 in 1,024 of the white runs between ink of one or two pixels;
 *     rough print of ordinary weight has 30 to 60). Such a zone is light print all the same: it
 *     is grown rightwards, up and down at every size, read in light mode with its words read
 *     again as they stand, and its characters are marked light (up to the size of headings: a
 *     large heading of a clean page can count as such, and read in light mode its Greek small
 *     letters came out as capitals). On the 300-dpi scan set the
 *     body of a font guide went from 91.64 to 92.71 % of characters and 81.43 to 82.86 % of
 *     words, a class guide from 95.57 to 95.80 % and 88.83 to 89.10 % (a zone of 18 pixels
 *     that rough print's growth up and down read worse), the whole set from 97.80 to 97.84 % and
 *     94.39 to 94.46 %; no zone of the development, thresholded, table, degraded or office sets
 *     changes its reading. More pitted print (64 in 1,024 and more) stays rough print, which
 *     read as it stands made "road" "toad" (above).
 *     Thin print at its own size, neither rough nor light: a face of thin stems and hairlines
 *     (a modern serif at 11 points, 300 dpi) has stems of two pixels and hairlines of one that
 *     break where they leave a stem, so that the pieces of a letter read as letters of their own
 *     ("m" as "Tll", Cyrillic "м" as "кт"). At least 150 in 1,024 of its ink runs are of two
 *     pixels, where print of ordinary weight has 50 to 110, and at least 24 in 1,024 are of one
 *     pixel (its hairlines); such a zone is grown by a pixel each way, which joins the pieces
 *     again. A plain face at 200 dpi, or a light one at 300, has as many runs of two pixels in its
 *     stems but no hairlines of one (4 to 12 in 1,024): growing it each way joined its figures
 *     ("1,200" read "uoo", "12" "U"). On pages of such a face (one pixel in 500 flipped)
 *     characters rose from 81.4 to 97.8 % in Polish, 81.9 to 95.8 % in Russian, 96.3 to 99.9 % in
 *     French and 96.5 to 98.7 % in German; the same pages in a face of ordinary weight, and the
 *     scan and degraded sets, read as before.
 * 18. Broken print. Print thresholded hard at a low resolution (a 150-dpi page of thin serif print
 *     stored black and white, which the program enlarges to 300 dpi) has lost its hairlines
 *     outright: an e reads as a c and a comma, an h as an l and a quote mark, and the pieces of
 *     every such letter read as marks and strokes with scores near the whole letter's. That is the
 *     break of light small print (word_path.cpp note 5), but its core band of 17 to 21 pixels
 *     stays above note 9's doubling, and its smooth edges escape note 12's growth. Such a zone
 *     (its white runs between ink of one or two pixels under 64 in 1,024, since its strokes stand
 *     apart; its ink runs of one pixel 15 in 1,024 or more, the stubs of its hairlines; over at
 *     least 512 white runs) is read at its own size with the small-print search, which weighs a
 *     reading of rare marks down and lets whole letters win over their pieces. Ordinary print at
 *     these sizes stands closer (70 to 200 in 1,024) or has fewer one-pixel runs (5 to 13 in
 *     1,024). On 150-dpi pages thresholded so, characters went from 63.3 to 68.0 %, words in any
 *     order from 45.8 to 51.0 %; doubling such a zone as small print read 66.9 % with fewer words
 *     in order; the 300-dpi scans read the same. Reading a word of such a zone that the
 *     dictionary does not hold again from the line with its white runs of up to 4 pixels between
 *     ink closed (line_bridge_gaps), then from the line grown rightwards, up and down, took
 *     150-dpi thresholded pages from 68.08 to 69.49 % of characters and from 51.08 to 53.36 % of
 *     words in any order, but for half again the processor time of those pages (most of their
 *     words were read three times), beyond Tesseract's; it is not done.
 *     A 150-dpi page enlarged twice keeps stems of two page pixels or more, four or more of its
 *     own: its ink runs across the rows (those under 12 pixels) average 4.8 to 5.4 pixels, while
 *     the broken print of a light scan at 300 dpi has thin stems (3.7 to 4.3 pixels a run). Such
 *     broken print of broad stems (4.5 pixels a run or more, zone_broken_stems) has the stems of
 *     its small letters weighed as light print's are (word_segmentation.cpp note 21), which
 *     lets the cell over a whole n or m win over its stems read as bars. On thresholded pages at
 *     150 dpi characters went from 69.31 to 72.05 %, words from 46.51 to 48.26 %, words in any
 *     order from 52.70 to 54.73 %; the 120- and 200-dpi pages, the development set and the
 *     300-dpi scans read the same texts (the scans' broken zones, of thin stems, are not
 *     weighed: weighed, a light scan's a broke into "cl" and its page lost 4 points of words).
 *     Such broad-stemmed broken print then reads a word the dictionary does not hold, up to six
 *     character heights wide (kBrokenRereadWidest), again from the line with its white runs of up
 *     to 4 pixels between ink closed, then from the line blurred by 1.1 pixels and cut at 0.33
 *     (line_smooth_cut: its ink treated as grey and thresholded darker than the middle, as the
 *     page would have been before its hairlines were cut), the first dictionary word taken. On
 *     thresholded pages at 150 dpi characters went from 72.05 to 73.05 %, words from 48.26 to
 *     50.57 %, words in any order from 54.73 to 57.07 %, for a quarter more processor time of
 *     those pages (1.13 to 1.44 s a page, a busy machine; making the two images costs no time
 *     that shows, reading the words again does); the other sets read the same texts. Blurs of
 *     1.0 to 1.2 pixels cut at 0.32 to 0.40 read 72.89 to 73.03 % of characters, 1.2 cut at
 *     0.27 72.76 %, 1.4 cut at 0.25 72.30 %. Words of every width (blur 1.2, cut 0.27) read
 *     73.05, 50.67 and 57.22 % for two thirds more time; so, the bridged line alone read 72.89,
 *     50.01 and 56.51 %, the blurred line alone 72.36, 49.18 and 55.49 % (blurs of 0.7 to 2
 *     pixels cut at 0.22 to 0.42: 71.71 to 72.42 % of characters), and bridges of 3, 5, 6 and 8
 *     pixels did no better than 4; a third image (bridged over 8 pixels, or grown rightwards, up
 *     and down) read no better. Most lost hairlines are gone from the page itself, not broken by
 *     its enlargement (an n is two stems and a stub), and neither image rejoins them.
 *     Such print loses a comma's tail as light print does, and the head left reads as a full
 *     stop (64 of the commas of the 150-dpi thresholded pages). The characters of broken print of
 *     broad stems are marked light (zone_hairlines_lost), so that a full stop ending a word
 *     before a small letter is read as a comma (line_end_marks.cpp note 10), and, their pixels
 *     doubled, are not asked whether their ink leans as a comma's head does (zone_pixels_doubled,
 *     page_pipeline.cpp note 24: asked, 16 full stops before capitals became commas). On
 *     thresholded pages at 150 dpi characters went from 73.18 to 73.31 %, words from 50.62 to
 *     50.95 %, words in any order from 57.12 to 57.45 %, no page reading worse; the other
 *     sets and the scans read the same texts. Broken print of thin stems (a light scan; the
 *     non-small print of a 120-dpi page, which takes the small-print search as broken print)
 *     keeps its stops: marked light, a 120-dpi page read one full stop more as a comma.
 * 19. Thresholded print. A grey page cut to two levels at 120 to 200 dpi keeps its stems and loses
 *     its hairlines (an n two stems, a c two arcs, the bars of e and t gone). Such print is read
 *     with a set of shapes of its own (the resource LATINTHR: the Latin shapes with renders of the
 *     plain letters and digits blurred, cut at a fixed grey level and enlarged or doubled as the
 *     reader does, each kept only where it lies nearer its own letter than any other letter's
 *     clean shape), never with the shapes of ordinary print: mixed into those, they made worn
 *     scans read worse. The zones of a page whose resolution is that of a two-level page of 101
 *     to 124 dpi enlarged twice (202 to 248 dpi: the program doubles such pages; scanners seldom
 *     give these resolutions) take it. On thresholded pages at 120 dpi characters went from 39.35
 *     to 41.00 %, words from 11.37 to 12.56 %, words in any order from 23.04 to 24.16 %. Other
 *     zones keep the ordinary shapes: broken print at 300 dpi (note 18: a 150-dpi page enlarged
 *     twice) read worse with it (characters 68.0 to 67.5 %), and so did note 12's smooth thin
 *     print, which colour scans of tables at 200 dpi have as well as thresholded pages (words on
 *     those tables 82.5 to 82.3 %, where thresholded pages at 200 dpi gained 0.4 points).
 *     Most of such print's errors are letters read as their pieces, not letters read for others:
 *     of the misread words read with as many letters as they have, the letters' alternatives
 *     spell the right word for one in six, and a wider choice among them (word_path.cpp note 6)
 *     mended a tenth of a point. So a zone taking the set reads its lines as the pieces ask
 *     (zone_thresholded_reading): small print is read doubled with the small-print search, as
 *     other small print, and print at its own size that is not grown takes that search too, as
 *     broken print does; in that search a quote mark counts as a rare symbol (word_path.cpp note
 *     16). On thresholded pages at 120 dpi characters went from 41.01 to 44.15 %, words from
 *     12.56 to 13.37 %, words in any order from 24.16 to 26.82 % (the quote marks alone 43.05,
 *     12.89 and 26.19 %), in the same reading time. Small print of such a zone then reads a
 *     word no dictionary holds again (ZONE_GROW_THRESHOLDED) from the doubling grown rightwards,
 *     up and down, then from the smooth doublings cut at 0.32 and at 0.45 (note 9; growing the
 *     first image any way read 3 to 6 points of characters worse). Read so for every such word,
 *     characters rose 0.9 points and words in any order 1.4, but the reading time of those pages
 *     rose by three fifths, beyond Tesseract's. The words those images mend are short: of 2,763
 *     words read again on the 120-dpi pages, 112 came out right, 99 of them under four
 *     character heights wide, where the words under three and a half heights took a third of
 *     the time of all; neither the first reading's scores, nor its share of poor letters, nor
 *     how near its letters' alternatives lie told the wins apart. So only a word under three
 *     and a half character heights wide is read again, and the first dictionary word an image
 *     reads is taken (line_recognition.cpp note 5); and such print's broad cells are read only
 *     through the cuts the word has (broad_cells.cpp note 21), which costs nothing in the text
 *     and gives back some of the time. On thresholded pages at 120 dpi characters went from
 *     44.15 to 44.85 %, words from 13.37 to 14.51 %, words in any order from 26.82 to 27.99 %,
 *     for about a tenth more processor time of those pages, which stays under Tesseract's
 *     (1.32 to 1.50 s a page against its 1.49 to 1.57 in the same runs). Leaving out the
 *     smooth doubling cut at 0.45 mended a quarter fewer words (27.71 % in any order) for no
 *     time that could be told apart from the machine's noise; leaving out merges of four
 *     pieces read 0.13 points of characters fewer and saved no time either.
 *     Such print loses a comma's tail as note 9's smooth small print does, and the head left
 *     reads as a full stop: the characters of its small print (ZONE_GROW_THRESHOLDED) are marked
 *     light too (zone_hairlines_lost), so that a full stop before a small letter is read as a
 *     comma (line_end_marks.cpp note 10). On thresholded pages at 120 dpi characters went from
 *     47.64 to 47.78 %, words from 19.64 to 19.87 %, words in any order from 30.30 to 30.45 %
 *     (commas read as full stops 30 to 18); no page read worse.
 *     Its n is two stems and its h a stem and a hook, the arch lost to the threshold, and none of
 *     its grown or smooth images joins them. So a word of it that neither its grown doubling nor
 *     its smooth doubling cut at 0.32 reads as a dictionary word is read again, on the same terms,
 *     from its doubling (Scale2x, not grown) with every white run of up to 4 pixels between ink on
 *     a row closed, except right under a stroke (line_bridge_gaps, as note 9 does for smooth
 *     small print), then with those of up to 8 pixels closed (small_print_bridged_gaps): the
 *     arch comes back, the top of a counter stays open. These two take the place of the smooth
 *     doubling cut at 0.45. On thresholded pages at 120 dpi characters went from 49.67 to
 *     49.86 %, words from 21.14 to 21.54 %, words in any order from 31.97 to 32.71 %. Behind the
 *     0.45 cut, a bridged image of 8 pixels alone read 49.86, 21.49 and 32.43 % (4 pixels 32.45,
 *     6 32.38, 12 32.33, 16 32.10 % in any order; read second or third, 32.30 to 32.38 %); the
 *     4-pixel image in place of the 0.32 cut read 32.58 %, one of 3 pixels 32.20 %, the grown
 *     doubling bridged over 8 pixels 32.40 %. Reading the line first from a smooth doubling in
 *     place of its plain doubling read far worse (27.07 % at 0.32, 29.26 % at 0.45), a wider
 *     search of the reference trees (budgets 3 to 16) mended nothing that counts (32.05 % at
 *     most), and reading words up to four heights wide from the last image lost words.
 */
#include "engine/interface/page_pipeline.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/interface/char_text.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/language_select.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/zone_measure.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/pitch.h"
#include "engine/layout/run_params.h"
#include "engine/layout/zone_segment.h"
#include "engine/recognition/line_scale.h"
#include "engine/recognition/micr_line.h"
#include "engine/recognition/shape_base.h"
#include "imaging/components.h"
#include "imaging/shear.h"
#include "engine/interface/page_pipeline_tools.h"

using namespace page_pipeline_tools;

namespace {

// Note 9: the core band of a zone's lines (median over the zone, in pixels) decides whether the
// zone is read at twice its size, and near the edge so does how close its letters stand (of its
// white runs between ink, those of one or two pixels, in 1,024): a zone is doubled up to
// kSmallPrintSureCore; up to kSmallPrintCore unless its letters stand apart (fewer than
// kSmallPrintApart); up to kSmallPrintHeavyCore where they stand close (kSmallPrintClose or more).
constexpr int kSmallPrintSureCore = 14;

constexpr int kSmallPrintCore = 16;

constexpr int kSmallPrintHeavyCore = 18;

constexpr int kSmallPrintApart = 40;

constexpr int kSmallPrintClose = 103;

// Broken print (note 18): a zone whose core band is kBrokenPrintCore[0] to kBrokenPrintCore[1]
// pixels, with fewer than kBrokenNarrowGaps in 1,024 of its white runs between ink of one or two
// pixels and at least kBrokenOnes in 1,024 of its ink runs of one pixel, over at least
// kBrokenLeastGaps white runs.
constexpr int kBrokenPrintCore[2] = {17, 21};

constexpr int kBrokenNarrowGaps = 64;

constexpr int kBrokenOnes = 15;

constexpr int kBrokenLeastGaps = 512;

// Note 18: broken print whose ink runs across its rows average kBrokenStemsInk[0] /
// kBrokenStemsInk[1] pixels or more has broad stems (a page of half the resolution enlarged).
constexpr int kBrokenStemsInk[2] = {9, 2};

// Note 9: smooth small print whose hairlines are lost is read as broken print on pages below this
// resolution (pages the program did not enlarge).
constexpr int kWeighedSmoothBelow = 250;

// Note 19: the resolutions of a two-level page of 101 to 124 dpi enlarged twice.
constexpr int kThresholdedDoubled[2] = {202, 248};

constexpr int kLineMaxRows = 512;  // the recogniser takes no taller line image

// Rough-edged print (note 12): at most kRoughNarrowGaps in 1,024 of the zone's white runs between
// ink are of one or two pixels (kRoughNarrowGapsBody for print grown each way up to a core band of
// kHeadingCore), and its ink runs of one pixel are between kRoughOnes in 1,024.
constexpr int kRoughNarrowGaps = 53;

constexpr int kRoughNarrowGapsBody = 45;

constexpr int kHeadingCore = 32;

constexpr int kRoughOnes[2] = {48, 150};

// Light print set apart (note 12): its ink runs of one pixel are kLightOnes in 1,024 or more (below
// kRoughOnes[0]) and at most kLightNarrowGaps in 1,024 of its white runs between ink are of one or
// two pixels.
constexpr int kLightOnes = 24;

constexpr int kLightNarrowGaps = 24;

// Light print lightly pitted (note 12): its letters as far apart as light print's, its ink runs of
// one pixel from kRoughOnes[0] to below kLightPittedOnes in 1,024.
constexpr int kLightPittedOnes = 64;

// Thin print at its own size (note 12): at least kThinStems in 1,024 of its ink runs are of two
// pixels, over at least kThinStemRunsLeast runs.
constexpr int kThinStems = 150;

constexpr int kThinStemRunsLeast = 64;

// Small print has rough edges (note 9) from kSmallRoughOnes in 1,024 of its ink runs of one pixel,
// counted on all its rows.
constexpr int kSmallRoughOnes = 66;

// Below 200 dpi (print the program enlarges before it reads it; read at its own size, small print
// there is smoother) the floor of rough small print stays kSmallRoughOnesLow.
constexpr int kSmallRoughOnesLow = 72;

constexpr int kRoughFloorResolution = 200;

// Small print of thin strokes (note 9): at least kThinOnes in 1,024 of its ink runs on even or on
// odd rows are of one pixel, and at most kThinNarrowGaps in 1,024 of its white runs between ink
// are of one or two pixels (kThinNarrowGapsLarge above kSmallPrintSureCore).
constexpr int kThinOnes = 153;

constexpr int kThinNarrowGaps = 300;

constexpr int kThinNarrowGapsLarge = 170;

// A set of rows with fewer ink runs than kEitherRuns is not judged on its own.
constexpr int kEitherRuns = 96;

// Doubled print with rough edges is grown upwards too below kSmallRoughClose in 1,024 of its white
// runs between ink of one or two pixels (note 9).
constexpr int kSmallRoughClose = 81;

// Rough print read at its own size (note 12) is grown up and down only up to kSmallPrintHeavyCore,
// and rightwards, up and down up to kHalfGrowthCore; larger print each way.
constexpr int kHalfGrowthCore = 22;

// Light print grown rightwards, up and down at its own size (note 12): its short words the
// dictionary does not hold, up to kBridgedWidest character heights wide, are read again with
// their white runs of up to kBridgedGap pixels between ink closed.
constexpr int kBridgedGap = 7;

constexpr int kBridgedWidest = 3;

// Small print whose hairlines are lost (note 9) reads its words that no other image of it makes
// dictionary words from its plain doubling with white runs of up to kDoubledBridgedGap pixels
// (of the doubled line) between ink closed; small print thresholded at a low resolution (note 19)
// first from its doubling bridged over kDoubledShortBridgedGap pixels, then over
// kDoubledBridgedGap.
constexpr int kDoubledBridgedGap = 8;

constexpr int kDoubledShortBridgedGap = 4;

constexpr int kBridgedImagesMost = 2;  // bridged doublings a line is read from at most

// Note 18: broken print of broad stems reads its words again from the line with its white runs of
// up to kBrokenBridgedGap pixels between ink closed, then from the line blurred by
// kBrokenSmoothSigma pixels (about half a pixel of the page before it was enlarged) and cut at
// kBrokenSmoothCut; words over kBrokenRereadWidest character heights wide are not read again.
constexpr int kBrokenBridgedGap = 4;
constexpr float kBrokenSmoothSigma = 1.1f;
constexpr float kBrokenSmoothCut = 0.33f;
constexpr int kBrokenRereadWidest = 6;

constexpr int kOtherImagesMost = 4;  // other images recognise_line_two reads a line's words from

// The smooth doubling (note 9) is cut at kSmoothCutRough for rough print grown rightwards and
// downwards, whose fourth image is cut at kSmoothCutHeavy, and at kSmoothCutThin for thin print,
// whose fourth image is cut at kSmoothCutRough; the smallest thin print has a fifth image cut at
// kSmoothCutDark.
constexpr float kSmoothCutRough = 0.45f;

constexpr float kSmoothCutThin = 0.4f;

constexpr float kSmoothCutHeavy = 0.35f;

constexpr float kSmoothCutDark = 0.32f;

constexpr int kSmoothImagesMost = 3;  // smooth doublings a line is read from at most

// Characters of a line recognised at twice its size come back at the page's size.
int char_result_add_halved(void *characters, int left, int top, int right, int bottom, int shape, int gap,
                           int flag) {
  return char_result_add(characters, left / 2, top / 2, right / 2, bottom / 2, shape, gap / 2, flag);
}

// Note 12: the line image's ink grown by one pixel left, right, up and down (rows 0 .. rows - 1;
// word k of a row holds the columns from the right end, its top bit the leftmost).
void thicken_words(const uint32_t *in, int rows, int words, uint32_t *out) {
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = in + static_cast<size_t>(y) * words;
    const uint32_t *up = y > 0 ? row - words : nullptr, *down = y + 1 < rows ? row + words : nullptr;
    uint32_t *o = out + static_cast<size_t>(y) * words;
    for (int k = 0; k < words; ++k) {
      uint32_t v = row[k] | row[k] >> 1 | row[k] << 1;
      if (k + 1 < words) v |= row[k + 1] << 31;  // the column left of this word's leftmost
      if (k > 0) v |= row[k - 1] >> 31;          // the column right of its rightmost
      if (up != nullptr) v |= up[k];
      if (down != nullptr) v |= down[k];
      o[k] = v;
    }
  }
}

// Whether a small-print growth grows the doubled image it reads first.
bool grows_doubled(int growth) {
  return growth != ZONE_GROW_NONE && growth != ZONE_GROW_SMOOTH_THIN && growth != ZONE_GROW_THRESHOLDED;
}

// Small print's doubled line image (rows2 rows of words2 words) grown as a ZoneGrowth asks, into
// out (growth NONE, SMOOTH_THIN and THRESHOLDED copy it).
void grow_doubled(const uint32_t *in, int rows2, int words2, int growth, uint32_t *out) {
  if (growth == ZONE_GROW_EACH_WAY) thicken_words(in, rows2, words2, out);
  else if (growth == ZONE_GROW_RIGHT_UP_DOWN || growth == ZONE_GROW_LIGHT_SMALL_UP)
    line_grow_right_up_down(in, rows2, words2, out);
  else if (grows_doubled(growth)) line_grow_right_down(in, rows2, words2, out);
  else std::copy(in, in + static_cast<size_t>(rows2) * words2, out);
}

// Whether a small-print growth reads its weak light characters again thickened.
bool reads_again(int growth) { return growth == ZONE_GROW_LIGHT_SMALL || growth == ZONE_GROW_LIGHT_SMALL_UP; }

// The growth a small-print line is read at a second time for the words the dictionary does not
// hold (line_recognition.cpp note 5): -1 none. Each is the growth that mends most words of the
// zones grown so: rough print grown right and down (2) and the smallest thin print (3) grown each
// way, rough light print grown right, up and down (6) read as it is, smooth small print whose
// hairlines are lost (7) grown right, up and down. The others have no second.
int second_growth(int growth) {
  switch (growth) {
    case ZONE_GROW_RIGHT_DOWN:
    case ZONE_GROW_LIGHT_SMALL: return ZONE_GROW_EACH_WAY;
    case ZONE_GROW_LIGHT_SMALL_UP: return ZONE_GROW_NONE;
    case ZONE_GROW_SMOOTH_THIN:
    case ZONE_GROW_THRESHOLDED: return ZONE_GROW_RIGHT_UP_DOWN;
    default: return -1;
  }
}

// Note 12: light print with clean edges, its letters far apart (its ink runs of one pixel fewer
// than rough print's).
bool light_apart(const ZoneRunCounts &m) {
  const int64_t runs = m.runs[0] + m.runs[1], ones = m.ones[0] + m.ones[1];
  const int64_t gaps = m.gaps[0] + m.gaps[1], narrow = m.narrow[0] + m.narrow[1];
  return gaps >= 64 && 1024 * narrow <= kLightNarrowGaps * gaps && 1024 * ones >= kLightOnes * runs &&
         1024 * ones < kRoughOnes[0] * runs;
}

// Note 12: light print a scanner pitted a little, its letters as far apart as light print's, at
// the sizes of body print up to headings (`core` up to kHeadingCore); the few letters of a large
// heading say too little about the print.
bool light_pitted(const ZoneRunCounts &m, int core) {
  if (core <= 0 || core > kHeadingCore) return false;
  const int64_t runs = m.runs[0] + m.runs[1], ones = m.ones[0] + m.ones[1];
  const int64_t gaps = m.gaps[0] + m.gaps[1], narrow = m.narrow[0] + m.narrow[1];
  return gaps >= 64 && 1024 * narrow <= kLightNarrowGaps * gaps && 1024 * ones >= kRoughOnes[0] * runs &&
         1024 * ones < kLightPittedOnes * runs;
}

// Note 12: the ink runs of one pixel on the zone's even or odd rows, whichever holds more of
// them, in 1,024 of those rows' ink runs under 12 pixels.
int64_t ones_either(const ZoneRunCounts &m) {
  int64_t most = -1;
  for (int k = 0; k < 2; ++k)
    if (m.runs[k] >= kEitherRuns) most = std::max(most, 1024 * m.ones[k] / m.runs[k]);
  if (most >= 0) return most;
  const int64_t runs = m.runs[0] + m.runs[1];
  return runs > 0 ? 1024 * (m.ones[0] + m.ones[1]) / runs : 0;
}


// The ink of a bilevel page read 64 pixels at a time: word i of a row holds pixels 64 (w0 + i)
// onward, the first in its top bit. Pixels outside the page (left of 0, right of `columns`,
// above or below it) read as white, as image_ink_within treats them.
class InkWords {
 public:
  // Words w0 .. w0 + n - 1 of `rows` rows of the page; false when memory cannot be had.
  bool open(const ImageRecord *page, int w0, int n, int rows) {
    page_ = page;
    w0_ = w0;
    n_ = n;
    columns_ = std::min<int>(page->width, 8 * page->stride);
    words_.reset(new (std::nothrow) uint64_t[static_cast<size_t>(n) * static_cast<size_t>(rows)]);
    return words_ != nullptr;
  }
  uint64_t *row(int slot) { return words_.get() + static_cast<size_t>(slot) * static_cast<size_t>(n_); }
  // Page row y into slot `slot`.
  void load(int y, int slot) {
    uint64_t *out = row(slot);
    if (y < 0 || y >= page_->height) {
      std::fill(out, out + n_, uint64_t{0});
      return;
    }
    const unsigned char *bytes = page_->rows + static_cast<size_t>(y) * page_->stride;
    const int used = (columns_ + 7) / 8;  // bytes holding pixels of the page
    for (int i = 0; i < n_; ++i) {
      const int x = 64 * (w0_ + i);
      uint64_t v = 0;
      if (x >= 0 && x + 64 <= columns_) {
        for (int k = 0; k < 8; ++k) v = (v << 8) | bytes[x / 8 + k];
      } else {
        for (int k = 0; k < 8; ++k) {
          const int b = x / 8 + k;
          v = (v << 8) | (x + 8 * k >= 0 && b < used ? bytes[b] : 0u);
        }
        v &= span_mask(x, 0, columns_);
      }
      out[i] = v;
    }
  }
  // The bits of word i for the pixels in [from, to).
  uint64_t mask(int i, int from, int to) const { return span_mask(64 * (w0_ + i), from, to); }

  // Each pixel given the value of the pixel k to its left (k to its right for `right`), 1 <= k < 64.
  static uint64_t from_left(const uint64_t *w, int i, int k) { return (w[i] >> k) | (w[i - 1] << (64 - k)); }
  static uint64_t from_right(const uint64_t *w, int i, int k) { return (w[i] << k) | (w[i + 1] >> (64 - k)); }

 private:
  static uint64_t span_mask(int x, int from, int to) {
    const int a = std::clamp(from - x, 0, 64), b = std::clamp(to - x, 0, 64);
    if (a >= b) return 0;
    const uint64_t high = a == 0 ? ~uint64_t{0} : ~uint64_t{0} >> a;  // pixels from a on
    const uint64_t low = b == 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> b);  // pixels before b
    return high & low;
  }
  const ImageRecord *page_ = nullptr;
  int w0_ = 0, n_ = 0, columns_ = 0;
  std::unique_ptr<uint64_t[]> words_;
};

// The words of a zone's columns [left, right) with one word of margin each side: word 0 and the
// last hold only neighbours.
struct ZoneWords {
  int w0, n;
  ZoneWords(int left, int right) : w0(left / 64 - 1), n((right - 1) / 64 - left / 64 + 3) {}
};

// Any ink among the neighbours within `reach` (1 or 2) columns of each pixel of word i of row
// `here` (the pixel itself left out), given `others`, the rows above and below within reach
// together (their OR).
uint64_t ink_near(const uint64_t *here, const uint64_t *others, int i, int reach) {
  uint64_t near = others[i] | InkWords::from_left(others, i, 1) | InkWords::from_right(others, i, 1) |
                  InkWords::from_left(here, i, 1) | InkWords::from_right(here, i, 1);
  if (reach >= 2) {
    near |= InkWords::from_left(others, i, 2) | InkWords::from_right(others, i, 2) | InkWords::from_left(here, i, 2) |
            InkWords::from_right(here, i, 2);
  }
  return near;
}

// zone_run_counts' tally of one row's runs: the maximal runs of ink in `ink` (words of the zone's
// columns only), the white runs between two of them as gaps.
void count_row_runs(const uint64_t *ink, int n, int first_pixel, ZoneRunCounts *m, int k) {
  int64_t run_start = -1, last_end = -1;  // the ink run open (its first pixel), the end of the last
  for (int i = 0; i < n; ++i) {
    uint64_t w = ink[i];
    const int64_t x = first_pixel + 64 * static_cast<int64_t>(i);
    int at = 0;  // bits of w looked at
    while (at < 64) {
      if (run_start < 0) {
        if (w == 0) break;
        const int skip = __builtin_clzll(w);
        at += skip;
        w <<= skip;
        run_start = x + at;
        if (last_end >= 0) {
          ++m->gaps[k];
          m->narrow[k] += run_start - last_end <= 2 ? 1 : 0;
        }
      }
      const int ones = ~w == 0 ? 64 - at : __builtin_clzll(~w);
      at += ones;
      if (at >= 64) break;  // the run goes on into the next word
      w <<= ones;
      const int64_t end = x + at, length = end - run_start;
      if (length < 12) {
        ++m->runs[k];
        m->ink[k] += length;
      }
      if (length == 1) ++m->ones[k];
      if (length == 2) ++m->twos[k];
      last_end = end;
      run_start = -1;
    }
  }
  if (run_start >= 0) {
    const int64_t length = first_pixel + 64 * static_cast<int64_t>(n) - run_start;
    if (length < 12) {
      ++m->runs[k];
      m->ink[k] += length;
    }
    if (length == 1) ++m->ones[k];
    if (length == 2) ++m->twos[k];
  }
}

}  // namespace

namespace page_pipeline_tools {

// Recognises the line image, at twice its size when it is small print (note 9; grown after
// doubling, by a pixel each way when its strokes are thin, rightwards and downwards when its
// edges are rough or it is the smallest thin print, whose weak characters are then classified
// again thickened), thickened when its print has rough edges, less so near the small-print sizes
// (note 12).
int recognise_line_scaled(PipelineRun *run, const PieceImage &im, unsigned char *grey, uint32_t *words) {
  const MemCallbacks *ops = ops_of(run);
  RecognitionParams *params = params_of(run);
  const bool own_size_growth = run->rough_edges == ZONE_GROW_EACH_WAY || run->rough_edges == ZONE_GROW_UP_DOWN ||
                               run->rough_edges == ZONE_GROW_RIGHT_UP_DOWN;
  if (own_size_growth && !run->small_print && grey == nullptr && im.factor == 1) {
    const size_t n = static_cast<size_t>(im.words) * (im.height + 1);
    auto *thick = static_cast<uint32_t *>(handle_alloc(ops, sizeof(uint32_t) * n));
    if (thick == nullptr) return -1;
    std::memset(thick, 0, sizeof(uint32_t) * n);
    if (run->rough_edges == ZONE_GROW_UP_DOWN) line_grow_light(words, im.height, im.words, thick);
    else if (run->rough_edges == ZONE_GROW_RIGHT_UP_DOWN) line_grow_right_up_down(words, im.height, im.words, thick);
    else thicken_words(words, im.height, im.words, thick);
    int r;
    if (run->rough_edges == ZONE_GROW_RIGHT_UP_DOWN) {
      // Its short words the dictionary does not hold are read again with their broken
      // hairlines bridged (note 12).
      auto *bridged = static_cast<uint32_t *>(handle_alloc(ops, sizeof(uint32_t) * n));
      if (bridged == nullptr) {
        handle_free(ops, thick);
        return -1;
      }
      std::memset(bridged, 0, sizeof(uint32_t) * n);
      // Light print reads the words that no image before makes dictionary words once more from
      // the line as it stands, whose c and comma keep their shapes, then from the line grown a
      // pixel each way, and the stems of its small letters are not read as bars (note 12).
      RecognitionParams light = *params;
      if (run->light_print != 0) light.small_print = RECOGNISE_LIGHT_PRINT;
      int kinds[OWN_IMAGES_MOST];
      const int others = own_size_other_images(run->rough_edges, run->light_print, kinds);
      std::vector<uint32_t> each_way;
      RecognitionParams *other_params[OWN_IMAGES_MOST] = {};
      const uint32_t *other_bits[OWN_IMAGES_MOST] = {};
      for (int k = 0; k < others; ++k) {
        other_params[k] = &light;
        if (kinds[k] == OWN_IMAGE_BRIDGED) {
          line_bridge_gaps(thick, im.height, im.words, kBridgedGap, bridged);
          other_bits[k] = bridged;
        } else if (kinds[k] == OWN_IMAGE_AS_IT_STANDS) {
          other_bits[k] = words;
        } else {
          each_way.assign(n, 0);
          thicken_words(words, im.height, im.words, each_way.data());
          other_bits[k] = each_way.data();
        }
      }
      r = recognise_line_two(ops, char_result_add, run->characters, &light, thick, other_params, other_bits, others,
                             kBridgedWidest, im.height, im.words, im.x_offset, im.width);
      handle_free(ops, bridged);
    } else {
      r = recognise_line(ops, char_result_add, run->characters, params, nullptr, thick, im.height, im.words,
                         im.x_offset, im.width);
    }
    handle_free(ops, thick);
    return r;
  }
  if (!run->small_print || grey != nullptr || im.factor != 1 || 2 * im.height > kLineMaxRows) {
    // Broken print is read at its own size with the small-print search (note 18), its words'
    // pieces grouped again into letters where the dictionary holds none of its readings.
    RecognitionParams broken = *params;
    if (run->broken_print != 0) {
      broken.small_print = 1;
      broken.broken_print = run->broken_print;
    }
    int kinds[OWN_IMAGES_MOST];
    const int others = grey == nullptr && im.factor == 1 ? broken_print_other_images(run->broken_print, kinds) : 0;
    if (others > 0) {
      // Broken print of broad stems reads its words that the dictionary does not hold again from
      // the line with its short breaks bridged, then from the line blurred and cut darker (note 18).
      const size_t n = static_cast<size_t>(im.words) * (im.height + 1);
      std::vector<uint32_t> images[OWN_IMAGES_MOST];
      RecognitionParams *other_params[OWN_IMAGES_MOST] = {};
      const uint32_t *other_bits[OWN_IMAGES_MOST] = {};
      for (int k = 0; k < others; ++k) {
        images[k].assign(n, 0u);
        uint32_t *image = images[k].data();
        if (kinds[k] == OWN_IMAGE_BRIDGED) line_bridge_gaps(words, im.height, im.words, kBrokenBridgedGap, image);
        else line_smooth_cut(words, im.height, im.words, kBrokenSmoothSigma, kBrokenSmoothCut, image);
        other_params[k] = &broken;
        other_bits[k] = images[k].data();
      }
      return recognise_line_two(ops, char_result_add, run->characters, &broken, words, other_params, other_bits, others,
                                kBrokenRereadWidest, im.height, im.words, im.x_offset, im.width);
    }
    return recognise_line(ops, char_result_add, run->characters, &broken, grey, words, im.height, im.words,
                          im.x_offset, im.width);
  }
  const int rows = im.height + 1;
  const size_t n = static_cast<size_t>(im.words) * 4 * rows;
  auto *large = static_cast<uint32_t *>(handle_alloc(ops, sizeof(uint32_t) * n));
  if (large == nullptr) return -1;
  line_scale2x(words, rows, im.words, large);
  const int second = second_growth(run->rough_edges);
  std::vector<uint32_t> doubled, other;
  if (grows_doubled(run->rough_edges) || second != -1) doubled.assign(large, large + n);
  if (second != -1) {
    other.assign(n, 0);
    grow_doubled(doubled.data(), 2 * rows, 2 * im.words, second, other.data());
  }
  if (grows_doubled(run->rough_edges)) grow_doubled(doubled.data(), 2 * rows, 2 * im.words, run->rough_edges, large);
  RecognitionParams twice = *params;
  twice.resolution = 2 * params->resolution;  // a fixed pitch keeps its characters per inch
  twice.small_print = reads_again(run->rough_edges) ? 2 : 1;
  // Smooth small print thresholded at its own resolution is read as broken print (note 9).
  twice.broken_print = small_print_broken_reading(run->rough_edges, run->page->resolution);
  int r;
  if (second != -1) {
    // The words no growth reads as dictionary words are read once more from the line doubled
    // smooth, and those that still read as no word from the smooth doublings cut otherwise, in
    // turn (note 9).
    float cuts[kSmoothImagesMost];
    const int smooth_images = small_print_smooth_cuts(run->rough_edges, cuts);
    std::vector<uint32_t> smooth[kSmoothImagesMost];
    RecognitionParams again = twice, plain = twice;
    again.small_print = reads_again(second) ? 2 : 1;
    plain.small_print = 1;
    RecognitionParams *other_params[2 + kSmoothImagesMost] = {&again};
    const uint32_t *other_bits[2 + kSmoothImagesMost] = {other.data()};
    uint32_t *smooth_bits[kSmoothImagesMost] = {};
    for (int k = 0; k < smooth_images; ++k) {
      smooth[k].assign(n, 0);
      smooth_bits[k] = smooth[k].data();
      other_params[k + 1] = &plain;
      other_bits[k + 1] = smooth[k].data();
    }
    // One blur for every cut.
    line_scale2x_smooth_cuts(words, rows, im.words, cuts, smooth_images, smooth_bits);
    // Last, small print whose hairlines are lost reads them from its doubling with the breaks
    // bridged, the shorter breaks first.
    int others = 1 + smooth_images;
    int gaps[kBridgedImagesMost];
    const int bridged_images = small_print_bridged_gaps(run->rough_edges, gaps);
    std::vector<uint32_t> bridged[kBridgedImagesMost];
    for (int k = 0; k < bridged_images && others < kOtherImagesMost; ++k) {
      bridged[k].assign(n, 0);
      line_bridge_gaps(doubled.data(), 2 * rows, 2 * im.words, gaps[k], bridged[k].data());
      other_params[others] = &plain;
      other_bits[others++] = bridged[k].data();
    }
    r = recognise_line_two(ops, char_result_add_halved, run->characters, &twice, large, other_params, other_bits,
                           others, 0, 2 * im.height, 2 * im.words, 2 * im.x_offset, 2 * im.width);
  } else {
    r = recognise_line(ops, char_result_add_halved, run->characters, &twice, nullptr, large, 2 * im.height,
                       2 * im.words, 2 * im.x_offset, 2 * im.width);
  }
  handle_free(ops, large);
  return r;
}

// Note 9: the median core band of the zone's lines (a little more than their x-height); 0 for a
// zone without one.
int zone_core_height(PipelineRun *run, int zone) {
  Work<int16_t> cores(ops_of(run));
  for_each_chain(run, zone, [&](const Chain &c) {
    Work<int16_t> lines(ops_of(run));
    if (!chain_lines(run, c, lines)) return 1;
    for (int i = 0; i < lines.size(); ++i) {
      const TextLine *l = rec<TextLine>(run->lines, lines[i]);
      if (l->core_bottom > l->core_top && !cores.push(static_cast<int16_t>(l->core_bottom - l->core_top))) return 1;
    }
    return 0;
  });
  if (cores.size() == 0) return 0;
  std::nth_element(cores.data(), cores.data() + cores.size() / 2, cores.data() + cores.size());
  return cores[cores.size() / 2];
}

}  // namespace page_pipeline_tools

int zone_small_print(int core, int64_t gaps, int64_t narrow) {
  if (core <= 0 || core > kSmallPrintHeavyCore) return 0;
  if (core <= kSmallPrintSureCore) return 1;
  if (core <= kSmallPrintCore) return 1024 * narrow >= kSmallPrintApart * gaps ? 1 : 0;
  return 1024 * narrow >= kSmallPrintClose * gaps && gaps > 0 ? 1 : 0;
}

int zone_thresholded_print(int resolution) {
  return resolution >= kThresholdedDoubled[0] && resolution <= kThresholdedDoubled[1] ? 1 : 0;
}

void zone_thresholded_reading(int small_print, int *growth, int *broken) {
  if (growth == nullptr || broken == nullptr) return;
  if (small_print != 0) *growth = ZONE_GROW_THRESHOLDED;
  else if (*growth == ZONE_GROW_NONE) *broken = 1;
}

int zone_broken_print(int core, const ZoneRunCounts *m) {
  if (m == nullptr || core < kBrokenPrintCore[0] || core > kBrokenPrintCore[1]) return 0;
  const int64_t runs = m->runs[0] + m->runs[1], ones = m->ones[0] + m->ones[1];
  const int64_t gaps = m->gaps[0] + m->gaps[1], narrow = m->narrow[0] + m->narrow[1];
  if (gaps < kBrokenLeastGaps) return 0;
  return 1024 * narrow < kBrokenNarrowGaps * gaps && 1024 * ones >= kBrokenOnes * runs ? 1 : 0;
}

int zone_broken_stems(const ZoneRunCounts *m) {
  if (m == nullptr) return 0;
  const int64_t runs = m->runs[0] + m->runs[1], ink = m->ink[0] + m->ink[1];
  return runs > 0 && kBrokenStemsInk[1] * ink >= kBrokenStemsInk[0] * runs ? 1 : 0;
}

int small_print_broken_reading(int growth, int resolution) {
  return growth == ZONE_GROW_SMOOTH_THIN && resolution > 0 && resolution < kWeighedSmoothBelow
             ? RECOGNISE_BROKEN_PIECES | RECOGNISE_BROKEN_STEMS
             : 0;
}

int zone_light_print(int small_print, int core, const ZoneRunCounts *m) {
  return small_print == 0 && m != nullptr && (light_apart(*m) || light_pitted(*m, core)) ? 1 : 0;
}

int zone_hairlines_lost(int light_print, int growth, int broken) {
  return light_print != 0 || (broken & RECOGNISE_BROKEN_STEMS) != 0 || growth == ZONE_GROW_SMOOTH_THIN ||
                 growth == ZONE_GROW_THRESHOLDED
             ? 1
             : 0;
}

int zone_pixels_doubled(int resolution, int broken) {
  return zone_thresholded_print(resolution) != 0 || (broken & RECOGNISE_BROKEN_STEMS) != 0 ? 1 : 0;
}

int image_ink_within(const ImageRecord *image, int x, int y, int reach) {
  const int columns = std::min<int>(image->width, 8 * image->stride);
  const auto ink_at = [&](int u, int v) {
    return u >= 0 && u < columns && v >= 0 && v < image->height &&
           ((image->rows[static_cast<size_t>(v) * image->stride + (u >> 3)] >> (7 - (u & 7))) & 1) != 0;
  };
  // The four nearest pixels first: inside a stroke one of them is ink.
  if (reach >= 1 && (ink_at(x - 1, y) || ink_at(x + 1, y) || ink_at(x, y - 1) || ink_at(x, y + 1))) return 1;
  for (int v = std::max(0, y - reach); v <= std::min<int>(image->height - 1, y + reach); ++v) {
    const unsigned char *row = image->rows + static_cast<size_t>(v) * image->stride;
    for (int u = std::max(0, x - reach); u <= std::min(columns - 1, x + reach); ++u)
      if ((u != x || v != y) && ((row[u >> 3] >> (7 - (u & 7))) & 1) != 0) return 1;
  }
  return 0;
}

namespace {

// zone_speckled pixel by pixel, where memory for the words cannot be had.
int zone_speckled_by_pixels(const ImageRecord *page, const ZoneRecord *z) {
  const int columns = std::min<int>(page->width, 8 * page->stride);
  const int left = std::max<int>(0, z->left), right = std::min<int>(columns, z->right + 1);
  const int top = std::max<int>(0, z->top), bottom = std::min<int>(page->height, z->bottom + 1);
  int64_t ink = 0, lone = 0;
  for (int y = top; y < bottom; ++y) {
    const unsigned char *row = page->rows + static_cast<size_t>(y) * page->stride;
    for (int x = left; x < right; ++x) {
      if ((x & 7) == 0 && row[x >> 3] == 0) {
        x += 7;
        continue;
      }
      if (((row[x >> 3] >> (7 - (x & 7))) & 1) == 0) continue;
      ++ink;
      if (image_ink_within(page, x, y, 2) == 0) ++lone;
    }
  }
  return lone >= ZONE_SPECKS_LEAST && lone * ZONE_SPECKS_SHARE >= ink ? 1 : 0;
}

// zone_run_counts pixel by pixel, where memory for the words cannot be had.
int zone_run_counts_by_pixels(const ImageRecord *page, const ZoneRecord *z, int skip_specks, ZoneRunCounts *m) {
  const int left = std::max<int>(0, z->left), right = std::min<int>(page->width, z->right + 1);
  const int top = std::max<int>(0, z->top), bottom = std::min<int>(page->height, z->bottom + 1);
  for (int y = top; y < bottom; ++y) {
    const unsigned char *row = page->rows + static_cast<size_t>(y) * page->stride;
    const int k = y & 1;
    int white = -1, black = 0;  // the white run since the last ink (-1 before the first), the ink run
    for (int x = left; x <= right; ++x) {
      // A white byte ends the ink run as its first pixel would, and adds eight to the white run.
      if ((x & 7) == 0 && x + 8 <= right && row[x >> 3] == 0) {
        if (black > 0 && black < 12) {
          ++m->runs[k];
          m->ink[k] += black;
        }
        if (black == 1) ++m->ones[k];
        if (black == 2) ++m->twos[k];
        black = 0;
        if (white >= 0) white += 8;
        x += 7;
        continue;
      }
      if (x < right && ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 &&
          !(skip_specks != 0 && black == 0 && image_ink_within(page, x, y, 1) == 0)) {
        if (white > 0) {
          ++m->gaps[k];
          m->narrow[k] += white <= 2 ? 1 : 0;
        }
        white = 0;
        ++black;
      } else {
        if (black > 0 && black < 12) {
          ++m->runs[k];
          m->ink[k] += black;
        }
        if (black == 1) ++m->ones[k];
        if (black == 2) ++m->twos[k];
        black = 0;
        if (white >= 0) ++white;
      }
    }
  }
  return 0;
}

}  // namespace

// Both measures read the zone 64 pixels at a time, five rows (three) in turn: a pixel's
// neighbours are the bits of its own word and the words beside it in the rows within reach.
int zone_speckled(const ImageRecord *page, const ZoneRecord *z) {
  if (page == nullptr || z == nullptr) return 0;
  const int columns = std::min<int>(page->width, 8 * page->stride);
  const int left = std::max<int>(0, z->left), right = std::min<int>(columns, z->right + 1);
  const int top = std::max<int>(0, z->top), bottom = std::min<int>(page->height, z->bottom + 1);
  if (left >= right || top >= bottom) return 0;
  const ZoneWords zw(left, right);
  InkWords words;
  if (!words.open(page, zw.w0, zw.n, 6)) return zone_speckled_by_pixels(page, z);
  // Slots 0 to 4: rows y - 2 to y + 2 by y mod 5; slot 5: the four rows beside y together.
  for (int y = top - 2; y < top + 2; ++y) words.load(y, (y + 5) % 5);
  uint64_t *others = words.row(5);
  int64_t ink = 0, lone = 0;
  for (int y = top; y < bottom; ++y) {
    words.load(y + 2, (y + 2) % 5);
    const uint64_t *here = words.row(y % 5);
    const uint64_t *a1 = words.row((y + 4) % 5), *a2 = words.row((y + 3) % 5);
    const uint64_t *b1 = words.row((y + 1) % 5), *b2 = words.row((y + 2) % 5);
    for (int i = 0; i < zw.n; ++i) others[i] = a1[i] | a2[i] | b1[i] | b2[i];
    for (int i = 1; i + 1 < zw.n; ++i) {
      const uint64_t own = here[i] & words.mask(i, left, right);
      if (own == 0) continue;
      ink += __builtin_popcountll(own);
      lone += __builtin_popcountll(own & ~ink_near(here, others, i, 2));
    }
  }
  return lone >= ZONE_SPECKS_LEAST && lone * ZONE_SPECKS_SHARE >= ink ? 1 : 0;
}

int zone_run_counts(const ImageRecord *page, const ZoneRecord *z, int skip_specks, ZoneRunCounts *m) {
  if (page == nullptr || z == nullptr || m == nullptr) return -1;
  *m = ZoneRunCounts{};
  const int left = std::max<int>(0, z->left), right = std::min<int>(page->width, z->right + 1);
  const int top = std::max<int>(0, z->top), bottom = std::min<int>(page->height, z->bottom + 1);
  if (left >= right || top >= bottom) return 0;
  const ZoneWords zw(left, right);
  InkWords words;
  if (!words.open(page, zw.w0, zw.n, 5)) return zone_run_counts_by_pixels(page, z, skip_specks, m);
  // Slots 0 to 2: rows y - 1 to y + 1 by y mod 3; slot 3: the rows above and below together;
  // slot 4: the row's ink as counted, its specks left out when asked.
  for (int y = top - 1; y < top + 1; ++y) words.load(y, (y + 3) % 3);
  uint64_t *others = words.row(3), *counted = words.row(4);
  for (int y = top; y < bottom; ++y) {
    if (skip_specks != 0) words.load(y + 1, (y + 1) % 3);
    else if (y != top) words.load(y, y % 3);
    const uint64_t *here = words.row(y % 3);
    if (skip_specks != 0) {
      const uint64_t *above = words.row((y + 2) % 3), *below = words.row((y + 1) % 3);
      for (int i = 0; i < zw.n; ++i) others[i] = above[i] | below[i];
    }
    // A speck starts no run of its own, and no run reaches it (its neighbours are white): it is
    // left out as a white pixel.
    for (int i = 1; i + 1 < zw.n; ++i) {
      uint64_t own = here[i] & words.mask(i, left, right);
      if (skip_specks != 0 && own != 0) own &= ink_near(here, others, i, 1);
      counted[i - 1] = own;
    }
    count_row_runs(counted, zw.n - 2, 64 * (zw.w0 + 1), m, y & 1);
  }
  return 0;
}

int zone_growth(int small_print, int core, const ZoneRunCounts *m) {
  return zone_growth_at(small_print, core, kRoughFloorResolution, m);
}

int zone_growth_at(int small_print, int core, int resolution, const ZoneRunCounts *m) {
  if (m == nullptr) return ZONE_GROW_NONE;
  const int64_t runs = m->runs[0] + m->runs[1], ones = m->ones[0] + m->ones[1];
  const int64_t gaps = m->gaps[0] + m->gaps[1], narrow = m->narrow[0] + m->narrow[1];
  const bool large = core <= 0 || core > kHalfGrowthCore;
  if (small_print == 0) {
    // Note 12: print with rough edges and letters apart.
    const int apart = core > kHalfGrowthCore && core <= kHeadingCore ? kRoughNarrowGapsBody : kRoughNarrowGaps;
    const bool rough = gaps >= 64 && 1024 * narrow <= apart * gaps && 1024 * ones >= kRoughOnes[0] * runs &&
                       1024 * ones <= kRoughOnes[1] * runs;
    if (!rough) {
      if (light_apart(*m)) return ZONE_GROW_RIGHT_UP_DOWN;
      // Thin print at its own size: stems of two pixels, hairlines of one, broken.
      const bool thin = runs >= kThinStemRunsLeast && 1024 * (m->twos[0] + m->twos[1]) >= kThinStems * runs &&
                        1024 * ones >= kLightOnes * runs;
      return thin ? ZONE_GROW_EACH_WAY : ZONE_GROW_NONE;
    }
    // Light print pitted a little is grown as clean light print is, up to the size of headings.
    if (light_pitted(*m, core)) return ZONE_GROW_RIGHT_UP_DOWN;
    if (large) return ZONE_GROW_EACH_WAY;
    return core <= kSmallPrintHeavyCore ? ZONE_GROW_UP_DOWN : ZONE_GROW_RIGHT_UP_DOWN;
  }
  // Note 9: small print of thin strokes. Scanning at a lower resolution than the print was set
  // for can leave a hairline one pixel thick on every other row only, so either set of rows
  // counts on its own.
  if (runs < 64) return ZONE_GROW_NONE;
  const int64_t either = ones_either(*m);
  const int joined = core <= kSmallPrintSureCore ? kThinNarrowGaps : kThinNarrowGapsLarge;
  if (either >= kThinOnes && 1024 * narrow <= joined * gaps)
    return core <= kSmallPrintSureCore ? ZONE_GROW_LIGHT_SMALL : ZONE_GROW_EACH_WAY;
  // Small print with rough edges, however close its letters stand; measured on all its rows, as
  // a scanner's noise pits both sets alike.
  const int rough_floor = resolution < kRoughFloorResolution ? kSmallRoughOnesLow : kSmallRoughOnes;
  if (either < kRoughOnes[0] || 1024 * ones < rough_floor * runs)
    return 1024 * ones >= kLightOnes * runs ? ZONE_GROW_SMOOTH_THIN : ZONE_GROW_NONE;
  // Light print, its letters apart as in note 12, is read again thickened where it reads weakly.
  if (1024 * narrow <= kRoughNarrowGaps * gaps) return ZONE_GROW_LIGHT_SMALL_UP;
  return 1024 * narrow < kSmallRoughClose * gaps ? ZONE_GROW_RIGHT_UP_DOWN : ZONE_GROW_RIGHT_DOWN;
}

int own_size_other_images(int growth, int light_print, int *images) {
  if (images == nullptr || growth != ZONE_GROW_RIGHT_UP_DOWN) return 0;
  int n = 0;
  images[n++] = OWN_IMAGE_BRIDGED;
  if (light_print != 0) {
    images[n++] = OWN_IMAGE_AS_IT_STANDS;
    images[n++] = OWN_IMAGE_EACH_WAY;
  }
  return n;
}

int broken_print_other_images(int broken, int *images) {
  if (images == nullptr || (broken & RECOGNISE_BROKEN_STEMS) == 0) return 0;
  images[0] = OWN_IMAGE_BRIDGED;
  images[1] = OWN_IMAGE_SMOOTHED;
  return 2;
}

int small_print_bridged_gaps(int growth, int *gaps) {
  if (gaps == nullptr) return 0;
  int n = 0;
  if (growth == ZONE_GROW_THRESHOLDED) gaps[n++] = kDoubledShortBridgedGap;
  if (growth == ZONE_GROW_SMOOTH_THIN || growth == ZONE_GROW_THRESHOLDED) gaps[n++] = kDoubledBridgedGap;
  return n;
}

int small_print_smooth_cuts(int growth, float *cuts) {
  if (cuts == nullptr) return 0;
  int n = 0;
  switch (growth) {
    case ZONE_GROW_RIGHT_DOWN:
      cuts[n++] = kSmoothCutRough;
      cuts[n++] = kSmoothCutHeavy;
      break;
    case ZONE_GROW_LIGHT_SMALL:
    case ZONE_GROW_LIGHT_SMALL_UP:
      cuts[n++] = kSmoothCutThin;
      cuts[n++] = kSmoothCutRough;
      if (growth == ZONE_GROW_LIGHT_SMALL) cuts[n++] = kSmoothCutDark;
      break;
    case ZONE_GROW_THRESHOLDED: cuts[n++] = kSmoothCutDark; break;
    default: break;
  }
  return n;
}
