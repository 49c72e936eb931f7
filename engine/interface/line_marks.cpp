/*
 * line_marks.cpp: marks and figures of words of numbers that the recogniser read as something else.
 *
 *   word_marks_by_depth, word_plain_figures, word_item_codes, word_postcodes, zone_bracket_pairs,
 *   line_figure_slashes, word_figure_stops, line_word_end_marks, line_word_start_marks,
 *   line_joined_marks, word_figure_letters, word_figure_capitals
 *
 * Notes
 *  1. At 150 and 200 dpi a comma is a blot of 3 or 4 pixels by 6 to 8, and the recogniser often
 *     reads it as a full stop ("14,020" read "14.020"). A full stop sits on the baseline and is
 *     about as tall as it is wide; a comma is half as tall again as it is wide and hangs below
 *     the baseline. The baseline of a word is the median bottom of its characters that stand on
 *     it (digits, capitals and small letters without descenders, or several of them read as one
 *     character), two of them at least; a word with fewer ("group," holds g, p and "ou") takes the
 *     median baseline of the other words of its line that have one.
 *  2. A "." becomes "," when the shape offers "," among its first eight alternatives, its height
 *     is at least 3/2 of its width and 5 pixels, and it reaches below the baseline by a quarter
 *     of its height and 2 pixels at least. A mark twice as tall as it is wide that hangs so is a
 *     comma whatever its alternatives: the recogniser, which sees it alone, offers no comma for
 *     some faces (a blot 5 by 10 at 300 dpi, read ".", then "9", "!"). At 150 dpi a comma may be
 *     only 3 pixels by 4 and reach one pixel below the baseline, where a full stop of the same
 *     face is 3 by 2 and ends on it: a "." 4 pixels tall and narrower, that reaches below the
 *     baseline and offers "," among its first four alternatives, or the short stroke first (see
 *     below; "dwellings," read "dwellings."), is a comma too (a full stop of
 *     3 by 4 pixels in another face offers it seventh, if at all; taller marks keep the rule
 *     above, since a heavy full stop of 4 by 6 at 200 dpi offers "," third). A comma between
 *     figures may offer no comma at all and be only half as tall again as wide ("7,006" read
 *     "7.006", a blot of 4 by 7 hanging 3 pixels): such a "." that hangs is a comma when a full
 *     stop on the baseline of a word on its line (its baseline a pixel apart at most) ends
 *     kLineStopDrop pixels higher and is shorter, or when its first reading is the short stroke,
 *     the shape the recogniser gives commas of many faces (a full stop reads as a dot). So is a
 *     "." ending a word after a letter below such a stop of its line ("Friday," read "Friday." at
 *     150 dpi, a blot of 4 by 5 hanging 2 pixels where the line's stops are 2 by 3): when it hangs
 *     as above, or reaches below the baseline at all, 5 pixels tall and taller than wide.
 *     An apostrophe stands at the top of the letters. A "'" or "`" that lies wholly in the lower
 *     half of its word (its top below the middle between the baseline and the median top of the
 *     word's letters standing on it) was printed on the baseline: it becomes "," when it hangs
 *     like a comma as above, else "." when the shape offers "." ("320.00" read "320'00" at 150
 *     dpi). Nothing else is changed.
 *  3. Small figures touch and read as rare characters: "64" as "ó4", "08" as "ö8", "00" as the
 *     ligature "œ" ("320.00" read "320.œ"). In a word of figures (every other character digits or
 *     the marks numbers carry: . , % / - : + and brackets; a digit somewhere in it) a character
 *     holding a code outside ASCII takes its first alternative made of such codes with a digit,
 *     scoring within kNearScore of its first reading; "œ" or "Œ" without one becomes "00", or "0,"
 *     when it is a figure and the comma of a thousands group touching: figures before it, exactly
 *     three one-figure characters after it ending the word, and narrower than 3/2 of their median
 *     width ("20,000" read "2œ000").
 *  4. Item codes of a price list ("A-1042", "B-2210", "D-0015") and exhibit marks of a filing
 *     ("JEM-1"): one to three capitals, a hyphen and one digit or more. The post-processor reads
 *     such a word as one class, letters or digits, and turns the "B" into "8" or the "1" into
 *     "l". A word of three to eight characters (marks that end a sentence or clause left aside)
 *     with a hyphen after its first, second or third that is no such code now becomes one when
 *     every character that does not fit its part (a capital before the hyphen, a digit after it)
 *     has a first reading of the recogniser that does; those characters take it. An accented
 *     capital before the hyphen is its plain capital (a speck under a C reads "Ç"). Figures read
 *     together as one character ("00") fit after the hyphen as they stand, and nowhere else.
 *  5. Brackets. A round bracket is often read square or curly, above all beside figures
 *     ("(Monday ... 17.00)" read "{Monday ... 17.00]"), one side of a pair or both. Office text
 *     pairs a bracket with one of its own kind, so the brackets of each zone are paired in
 *     reading order (a closing bracket with the last open one, across lines); a pair of two
 *     kinds is made round, each side that is not round taking "(" or ")" when its shape offers
 *     it among its first eight alternatives. A square pair is made round when both its sides
 *     offer the round side at a score as good as their own reading's: the shapes of a round and a
 *     square bracket are often tied ("(:0 [:0 {:0"), and running text sets round ones far more
 *     often ("(or" read "[or" throughout a page). Curly pairs stay: light print ties a brace with
 *     a round bracket too, and braces come in runs where they are set at all (code). Other pairs
 *     of one kind and unpaired brackets stay.
 *     The stream is read as in line_case.h: characters below 0x8000, zone tags 0x96xx, tags
 *     0x9FFF to 0xAFFE with their payload words skipped.
 *  6. Postcodes of an address ("S1 4HG", "LS2 7HB"): an outward code of one or two capitals and
 *     one or two digits (or a digit and a capital), then an inward code of a digit and two
 *     capitals. The post-processor reads the outward code as one class and turns "S1" into "51".
 *     A word of two to four characters followed on its line by an inward code becomes an outward
 *     code when every character fits one of its forms either as it stands or by the recogniser's
 *     first reading (a small letter read taking its capital); of the forms that fit, the one the
 *     first readings agree with most is taken, and a character takes its first reading where
 *     that fits and it does not. The inward code is mended the same way.
 *  7. Slashes between figures ("2026/27", "3/4"). A slash leans over its neighbours' boxes; the
 *     recogniser may read it as a bracket or a bar and the word gap, measured between boxes,
 *     put a space before or after it ("2026 [27"). A bracket or bar with figures on both sides
 *     (a word of digits ending just before it, across at most one space, and digits after it up
 *     to the next space, with no bracket to close it) becomes "/" when its shape offers "/"
 *     among its first eight alternatives, and the spaces beside it leave the stream. A bracket
 *     that opens a group of figures ("2026 (27)") is closed later in its word and stays.
 *  8. A figure and the full stop after it touch and read as one letter: "1." as "t", so that
 *     "1.1" comes back "tI" (the second "1" read as a letter beside it). A "t" is shorter than a
 *     figure; a "1." is as tall as the figure after it and wider than it by the stop. A word of
 *     two characters, a "t" and a stroke ("1", "I", "l" or the recogniser's stroke) that the
 *     recogniser read first as "1", whose "t" has the stroke's top and bottom (within a tenth of
 *     its height, a pixel at least) and is at least 4/3 of its width, is read "1.1".
 *  9. Closing quotes. A quote after a full stop stands above it, and the gap measure, which grows
 *     both inks until they touch, puts the height of the small letters between them: the quote
 *     comes out as a word of its own ("poor. u"). Alone, a double quote reads as a letter ("u",
 *     "ff") and its two strokes, cut apart, as two ("tI"). A character lies where only a quote or
 *     an apostrophe does when it reaches the top of the small letters' band (the medians of the
 *     line's a, c, e, m, n, o, r, s, u, v, w, x, z; two of them at least) and ends in its upper
 *     half, no taller than the band. One or two such characters that end a word after a letter,
 *     figure or mark of the line (across one space at most), or come before the closing brackets
 *     and marks that end it ('"Contract").'), are the word's closing quote: '"'
 *     for two, or for one read as a double quote, or read as no quote and as wide as 3/4 of its
 *     height or offering '"' among its first four alternatives, else "'" (a quote keeps its own
 *     form); the space before them and the second character leave the stream. A quote over a
 *     full stop or comma is read with it as ":" or ";": such a mark ending a word after a letter
 *     or figure, reaching the baseline and a quarter of the band above its top (a colon stands
 *     within the band), is read '."', or ',"' when it hangs a tenth of the band below the baseline
 *     (2 pixels at least). A double quote's first stroke alone may be read so with the mark
 *     under it, its second stroke apart after it, standing high and ending the word ("money;'"),
 *     or the pair may read "/" ("poor/'"): the same mark, when its shape offers ":" or ";" among
 *     its first eight alternatives, followed by such a stroke, is read so and the stroke leaves
 *     the stream.
 * 10. Other marks ending a word, by the same band. The last stroke of a letter is sometimes cut
 *     off with the full stop after it and read "^" or "\" ("day^"): such a character ending a
 *     word after a letter, within the band (its top at most an eighth of the band above the
 *     band's top, its bottom within an eighth of it of the baseline, no taller than 9/8 of it),
 *     is a full stop. A semicolon in small print may reach only one pixel below the baseline and
 *     read ":"; a ":" ending a word within the band that reaches exactly one pixel below it is
 *     read ";" when its shape offers ";" first or second, within kSemicolonScore. A "." or ","
 *     ending a word after a letter that lies inside the band (below its top, ending a quarter of
 *     the band above the baseline), no more than a fifth of the band wide and tall, is a speck
 *     of dirt where no mark stands ("throughout." from a pixel): it leaves the stream. So does a
 *     speck on the baseline against a letter's foot ("didn't." from 3 by 4 pixels touching the t):
 *     a "." ending a word after a letter, reaching the baseline within an eighth of the band and
 *     lying in its lower half, that starts no more than a pixel right of the letter's box, no
 *     wider than half the page's full stops and no larger than a third of them (the medians of
 *     such marks, kPageStopSamples at least). So does such a speck starting a word, against the
 *     foot of the letter or figure after it, ending no more than a pixel left of its box (".5" for
 *     a 5 whose bowl broke at its foot; a decimal point is a full stop's size). A quote
 *     after a letter stands above the small letters, as the letters with ascenders do; one
 *     character standing high (note 9) joined to the letter before it (no space between) whose
 *     top lies no more than an eighth of the band above the band's top is a piece of that
 *     letter's ink, the arm of a "y" or "w" cut off ("every'"): it leaves the stream. So does a
 *     quote ending a word after a letter whose box it starts inside, its top no more than an
 *     eighth of the band above the band's top, ending a quarter of the band above the baseline or
 *     higher: the right end of the letter cut off ("advise'", the e's bowl ending in the band's
 *     middle). So does a "'", "`" or "," between two letters of a word that starts a quarter of
 *     the band below its top and ends an eighth of it above the baseline ("adult's" from 1 by 4
 *     pixels), or a "," so placed that reaches the baseline but not below it and is a fifth of the
 *     band tall at most ("t,hrough" from 2 by 3 pixels in a band of 10): an apostrophe starts
 *     above the band, and a comma hangs below the baseline. An apostrophe read as an upright
 *     stroke (l, I, 1 or "|") between a letter and a small letter, standing high (note 9) and no
 *     wider than half the band, after a letter that does not, is "'" ("Itls" for "It's"): no
 *     letter or figure ends in the band's upper half. A quote or comma ending a word after a
 *     letter that fills the band from its top (an eighth of the band apart at most) to the
 *     baseline, half as wide as the band at least, is a small letter: it takes its first reading
 *     of one small letter ("boat," for boats).
 *     A comma or full stop read alone as a letter, figure or sign ("salt7", "dawL\\+"): a
 *     character that is no mark, ending a word after a character that is none either, whose top
 *     lies in the lower third of the band and above the baseline, reaching the baseline within an
 *     eighth of the band, no taller than half the band and no wider than 2/3 of it, is "," when it
 *     hangs a tenth of the band below the baseline or its readings offer a comma before any full
 *     stop and no capital starts the next word on the line (a new sentence), else ".": no letter
 *     or figure lies so low. Letters and the comma or semicolon after them
 *     read as one character may come out as the letters alone ("t;" as "t"): a word's last
 *     character read as letters standing on the baseline, whose box hangs as a comma's does and
 *     whose first reading is those letters and "," or ";", takes that reading.
 * 11. Opening quotes have the same troubles as closing ones, and a page tells which quotes it
 *     uses: its quotes are double when it holds more characters read as a double quote ('"', the
 *     curly pair, or two single quotes read as one) than single quotes closing a word after a
 *     letter or a stop (where a page of single quotes has its closing ones).
 * 12. An opening quote's second stroke often touches the capital after it and goes into its
 *     shape, or the two strokes read as a letter ("IWe") or as two quotes ("''It's"). A stroke
 *     read as a quote, a stroke, an f, a comma or a full stop, standing high (note 9) and no wider
 *     than the band's height, that starts a word before a capital or a figure reaching the
 *     baseline, or that makes a word of its own before a word starting so (the space between
 *     leaves the stream: '"Some' read "fl Some"), is its opening quote: '"' for two such strokes
 *     (the second leaves the stream) or
 *     one read as a double quote (then any letter may follow), for one as wide as 3/4 of its
 *     height, offering '"' among its first four alternatives, or on a page of double quotes
 *     unless two figures follow (an apostrophe opens "'90s"); else "'" (a quote keeps its own
 *     form). The two strokes read together as a letter ("w", "u", "H", "ü") standing so, at least
 *     3/4 as wide as tall, are a double quote too: no letter stands above the band's middle.
 * 13. A capital T whose bar broke to the left of its stem reads as a mark and the stem, the rest
 *     of its bar making it read "t", "I", "l", "1" or "T" ("'Ibe", "'the", "'The" for "The").
 *     The bar's end is a mark (a quote, "¡", "!", a comma, a full stop) at the top of the stem:
 *     read with it as one character as tall as a capital (a quarter of the band above the band,
 *     down to the baseline; its own reading or one of its first kAlternatives read so), or
 *     apart, standing high and touching the stem (an eighth of the band at most between them,
 *     their tops a tenth of it apart at most, the stem reaching a quarter of the band above
 *     it; a stem read "T" has its bar, and the mark before it is a quote). The word becomes "T"
 *     and its small letters when the dictionary holds that word (trailing marks aside), with
 *     the word's other characters as read or one of them taking a reading of small letters
 *     among its first three within kNearFollowing ("'In" and "c" read "e" second). A b, n or ñ
 *     after the T is tried as the h its bar touched ("Tbe"), and a word of "Th" is taken before
 *     others, since the dictionary also holds abbreviations ("Tba" for TBA). Without a
 *     dictionary nothing changes: an opening quote before "the" or "It" looks the same. The
 *     pass runs after the dictionary's mending of touching print, which reads "'ffi" as "'th".
 * 14. Figures at a word's start. A narrow figure (a "1") stands in the middle of its figure's
 *     width, and the gap measure may open a word space beside it ("2 14", "t 958"): figures
 *     stand at one pitch, the distance between the centres of neighbours. A word of one
 *     character, a figure or offering one among its first three readings within kNearScore,
 *     followed across one space by a word of two figures or more whose bottom it shares and
 *     3/4 of whose height it has, whose centre lies no more than 9/8 of their pitch (and a
 *     pixel) before the first of them, is that figure, joined to them. An "l" or "I" starting a
 *     word whose next two codes are figures is a figure when it offers one among its first three
 *     readings within kFigureTie of its first ("l880s", where l and 1 score alike); other letters
 *     are left, since codes mix letters and figures ("S10", "B52"). A quote or comma starting a
 *     word before a figure, standing on its baseline and 3/4 of its height tall at least, is the
 *     figure its readings offer among their first three within kNearScore ("'2" for 12). A
 *     thousands comma, narrow, may
 *     open a word space before it ("7 ,151"): a word of a comma and three figures (closing marks
 *     aside) after a word of figures, the comma in the lower half of the figure before it and no
 *     further from that figure than from the figure after it, a pixel more at most, joins them.
 * 16. A piece of a broken letter read as a stop or comma before it. In light print the foot of an
 *     "s" or "e" breaks off and reads "." or "," before the word (".still"). A full stop never
 *     opens a word inside the box of the letter after it: such a mark, starting a word before a
 *     small letter whose box it reaches into, low on the line and no taller than half the band,
 *     leaves the stream. So does a speck read as a quote, stop or comma at the band's top (an
 *     eighth of the band from it at most) before a small letter (a pixel or an eighth of the band
 *     apart at most), no more than a fifth of the band tall and wide ("'with" from 3 by 2 pixels
 *     in a band of 13): an opening quote's stroke is a third of the band tall or more.
 * 15. Marks joined into the letter before them. In heavy or blurred print a full stop or comma
 *     touches the foot of the letter before it ("l.", "t.", "d,") and the two are cut and read
 *     as one character: the mark is lost, or the letter is read as another ("l." as "L"). Such a
 *     character is wider than the same reading elsewhere on the page. A character ending a word
 *     (its code a letter or figure standing on the baseline, the box reaching the baseline within
 *     a pixel and no lower than half the band below it) that is wider than the median of the page's other characters of
 *     the same single reading (kJoinedSamples of them at least) by a fifth of the band (note 9)
 *     and 2 pixels at least, holds a mark when the page's ink says so: the columns at its right
 *     whose ink all lies in the lower half of the band or below it span that excess at least,
 *     their ink is a fifth of the band tall at least and reaches the baseline, and the columns
 *     left of them reach the box's top (the box lies on the ink). The mark is "," when it hangs
 *     a tenth of the band below the baseline (2 pixels at least), else "."; it is appended to the
 *     character's reading. A letter read in place of the letter and its mark ("L") keeps its
 *     reading: the recogniser gives no other for the letter alone. Touching letters read as one
 *     character ("ll," read "ll") are measured by the sum of their codes' medians, each code a
 *     letter or figure with its samples, the last standing on the baseline. In light print a full
 *     stop wears to 4 by 3 pixels: the rightmost run of ink columns, parted from the rest by a
 *     white column, is the mark too when it is 3 pixels wide and tall at least, its larger side a
 *     fifth of the band, and reaches the baseline within a pixel; after a small letter, a run the
 *     size of the page's full stops (note 10; a pixel less or more at most) is the mark too when it
 *     stands where they may, within an eighth of the band of the baseline (a 3 by 4 stop of a 22
 *     pixel band, 2 pixels high). In small print a full stop touches a t's hook or a serif with no white
 *     between: after a small letter, the columns ending the low ink that each hold ink 2 rows tall at
 *     least (and the page's stops' height less one), the size of the page's full stops (a pixel less
 *     or more), standing as they may, are the mark too when the column left of them holds less ink
 *     tall than they do, a neck joining them to the letter (a foot serif is as tall throughout).
 *     Closing quotes may follow the character in its word ('night."'),
 *     read as quotes or, since the quote pass runs later, one or two characters standing high
 *     (note 9). A line with one small letter of the band ("night" alone, "Tel. 0113") takes
 *     that letter's top and the median bottom of its characters standing on the baseline (three
 *     at least) as its band, where the letter ends within a pixel of that baseline and starts a
 *     quarter of its height below their median top (a capital O read "o" does not). An "l" and
 *     the mark after it read as one "L" ("Tel." read "TeL"): an "L" ending a word after a small
 *     letter is "l" and the mark when its ink holds one as a cut sign's does (below), no wider
 *     than 4/3 of its height, the ink left of it no wider than a third of the band; an L's foot
 *     joins its stem, and the end of a broken foot is flat. A piece of a letter cut off with the mark after it reads
 *     as a sign no word of prose ends with after a letter ("}", ">", "<", "\\", "^", "~": "play}",
 *     "stage>"): such a sign ending a word after a letter is the mark alone when the page's ink at
 *     its right holds one, the rightmost run of ink columns parted from ink left of it by a white
 *     column, lying in the lower half of the band, reaching the baseline within an eighth of it (a
 *     pixel at least), 3 pixels wide and tall at least, no wider than half the band and no taller
 *     than 3/4 of it; "," when it hangs a tenth of the band below the baseline, else ".". A sign
 *     printed so is one run of columns, with no white column inside it.
 * 17. Letters inside a number. In worn or heavy print a figure loses part of its ink and reads as
 *     the letter it then looks like: a 1 as t or l, a 0 broken at the top as an accented u or o
 *     ("196t.", "188ûs"), and figures touching each other as letters together ("1ssOs" for
 *     1880s). A number is a digit, then digits and the marks numbers carry (. , % / - : +), then
 *     perhaps an ending after a digit ('s th st nd rd s S) and closing marks. A word that starts
 *     with a digit, holds two digits at least before its ending and is no number is read as one
 *     when every character holding letters before the ending can be read as figures, fewer of
 *     them than its digits: a character takes its first reading within kNearScore of its best
 *     that makes the word a number, else each of its letters the figure it looks like (O, o, Q
 *     and the accented o, u and ø 0; l, I, i, t and the accented i 1; inside the figures only,
 *     B 8, Z or z 2, and S, s, $ or § whichever of 5 and 8 a one-character text offers first).
 *     A letter that is no look-alike, or one left over, leaves the word as it is ("4HG", "10am",
 *     "12B"); so does a sign that is neither figure nor letter (the bars and brackets of cheque
 *     lines, "24244777594|"); words starting with a letter ("B52", "A4") are codes and are never
 *     read so. A 9 and a 6 touching read as "%": a "%" followed in its word by a figure, or by a
 *     stop or comma and a figure, where no percent sign stands, is "96" ("1%1." for 1961.,
 *     "%.00" for 96.00), unless that figure starts inside the "%"'s box (its ring, note 19).
 * 19. A percent sign cut in two. The lower ring of a "%" after a figure is sometimes cut off and
 *     read as a letter or figure of its own ("(20%0)."): a "0", "o" or "O" straight after such a
 *     "%" (no space between) that starts inside its box, right of its middle, whose top lies
 *     below the upper quarter of the "%", whose bottom is within 2 pixels of its bottom and that
 *     reaches no further right than half its width past it, is that ring: it leaves the stream.
 * 18. A capital read as a figure at a word's start. A T whose bar is faint keeps only its stem and
 *     the serif where the bar met it, a 1 ("1ickets"); an O reads 0 beside small letters. A word
 *     of a first "1" or "0" and two small letters or more (closing marks aside) becomes the word
 *     with "T" or "O" when the dictionary holds that and holds neither "l", "I" nor "o" there,
 *     which other passes settle. Without a dictionary nothing changes.
 * 20. Figures read as letters at a word's start, on a line that holds a figure. A "1" and the
 *     thousands comma after it touch and read as one letter that fits neither ("1,200" read
 *     "L200", "1,118" read "V118"): a letter starting a word of it and exactly three figures,
 *     whose first reading scores kPoorReading or worse, as tall as the figures (their median top a
 *     tenth of their height apart at most), wider than their median figure and hanging below their
 *     baseline as a comma does (note 1's measure with their height, no more than half of it), is
 *     "1,". A stroke read "I", "l" or "|" alone before a month's name, standing on that word's
 *     baseline and 3/4 as tall as its first letter at least, is the day's "1" ("on I March"): no
 *     pronoun stands before a month's name. The number of a figure's caption read as a stroke
 *     ("Figure I:") is "1" when the stroke's readings offer "1" among its first kAlternatives within
 *     kNearScore of its first (on any line); a ";" after it whose first reading is ":" is the
 *     caption's colon.
 * 21. An "l" broken above its foot reads as "!", its stem and the foot apart ("examp!e"). An
 *     exclamation mark never stands between small letters, nor ends a word before a word of small
 *     letters: a "!" after a small letter, reaching a quarter of the band above the band and down
 *     to the baseline (within an eighth of the band), is "l" when a small letter follows it in its
 *     word, or when it ends the word, the next word on the line starts with a small letter and the
 *     dictionary holds the word with "l" ("mode! divides" for model). The "!" may end the text of
 *     a character read with the letters before it ("mode!" read as one); that character is
 *     measured as the "!" is.
 * 22. Commas read as full stops by the word after them. In small print a comma loses its tail and
 *     comes out as large as the page's full stops, on the baseline ("play. a comedy", 3 by 3
 *     pixels at 6 points like every stop of the page): its size and place no longer tell it. The
 *     next word does: a sentence goes on after a comma, and starts with a capital after a full
 *     stop. A "." ending a word of three small letters or more (no capital, no other stop: no
 *     abbreviation such as "Inc." or "e.g.") before a word of small letters the dictionary holds
 *     (closing marks aside) on its line, whose first character the recogniser reads first as a
 *     small letter too (a capital T read "Î" and made "t" by the dictionary is no such word), is
 *     ",". A line's last word is left alone: the next line may start a list or a heading.
 */
#include "engine/interface/line_marks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"

namespace {

constexpr int kAlternatives = 8;
constexpr int kNearScore = 64;
constexpr int kSmallCommaAlternatives = 4;  // note 2: a small comma's shape offers "," among its first four


// Note 1: a character of one code or several (touching figures read together, "320") standing on
// the baseline.
bool stands_on_baseline(const CharResult *c) {
  int k = 0;
  while (k < CHAR_TEXT_SLOTS && c->text[k] != 0 && on_baseline(c->text[k])) ++k;
  return k > 0 && (k == CHAR_TEXT_SLOTS || c->text[k] == 0);
}

// The character stream entry i names; null for a control word or a character no longer live.
CharResult *stream_char(RecordPool *chars, const uint16_t *stream, size_t i) {
  if (stream[i] >= 0x8000 || !char_result_live(chars, stream[i])) return nullptr;
  return static_cast<CharResult *>(pool_record(chars, stream[i]));
}

// The stream without the entries marked gone; answers its new length.
size_t drop_gone(uint16_t *stream, size_t count, const std::vector<bool> &gone) {
  size_t out = 0;
  for (size_t i = 0; i < count; ++i)
    if (!gone[i]) stream[out++] = stream[i];
  return out;
}

// The rank of the first of a character's first kAlternatives readings that is `wanted` alone; -1
// when none is.
int offered_rank(CharAlternative alternative, void *context, int n, uint16_t wanted) {
  for (int k = 0; k < kAlternatives; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) return -1;
    if (codes[0] == wanted && codes[1] == 0) return k;
  }
  return -1;
}

bool offers_code(CharAlternative alternative, void *context, int n, uint16_t wanted, int among = kAlternatives) {
  const int k = offered_rank(alternative, context, n, wanted);
  return k >= 0 && k < among;
}

bool figure_code(uint16_t c) {
  return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '%' || c == '/' || c == '-' || c == ':' || c == '+' ||
         c == '(' || c == ')' || c == '[' || c == ']';
}

// What a text holds (note 3): codes outside ASCII, codes that are not figures, digits.
struct TextKinds {
  bool rare = false, other = false, digit = false;
};

TextKinds kinds_of(const uint16_t *t) {
  TextKinds k;
  for (int i = 0; i < CHAR_TEXT_SLOTS && t[i] != 0; ++i) {
    if (t[i] >= 0x80) k.rare = true;
    else if (!figure_code(t[i])) k.other = true;
    if (t[i] >= '0' && t[i] <= '9') k.digit = true;
  }
  return k;
}

// The characters of word w, by the chain of the word's characters.
void word_members(RecordPool *words, RecordPool *chars, int w, std::vector<int> &members) {
  members.clear();
  const int steps = pool_high_water(chars);
  int n = static_cast<const WordRecord *>(pool_record(words, w))->first_char;
  for (int k = 0; n >= 0 && k < steps && char_result_live(chars, n); ++k) {
    members.push_back(n);
    n = static_cast<const CharResult *>(pool_record(chars, n))->next_char;
  }
}

// Note 3: the figure reading of a rare character; false when it has none.
bool figure_reading(CharAlternative alternative, void *context, int n, uint16_t *out) {
  uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
  int first = 0, score = 0;
  if (alternative(context, n, 0, codes, &first) != 0) return false;
  for (int k = 1; k < kAlternatives; ++k) {
    std::fill(codes, codes + CHAR_TEXT_SLOTS + 1, 0);
    if (alternative(context, n, k, codes, &score) != 0) break;
    codes[CHAR_TEXT_SLOTS - 1] = 0;
    const TextKinds t = kinds_of(codes);
    if (codes[0] == 0 || t.rare || t.other || !t.digit || score > first + kNearScore) continue;
    std::copy(codes, codes + CHAR_TEXT_SLOTS, out);
    return true;
  }
  return false;
}

bool capital(uint16_t c) { return c >= 'A' && c <= 'Z'; }
bool digit(uint16_t c) { return c >= '0' && c <= '9'; }
bool ascii_letter(uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Note 4: one to three capitals, a hyphen, one digit or more.
bool item_code(const std::vector<uint16_t> &t) {
  size_t i = 0;
  while (i < t.size() && capital(t[i])) ++i;
  if (i < 1 || i > 3 || i >= t.size() || t[i] != '-') return false;
  const size_t digits = t.size() - i - 1;
  return digits >= 1 && std::all_of(t.begin() + static_cast<long>(i) + 1, t.end(), digit);
}

// Note 4: the plain capital of an accented one ("Ç" C), 0 for any other code.
uint16_t plain_capital(uint16_t c) {
  static constexpr char kPlain[] = "AAAAAA-CEEEEIIIIDNOOOOO-OUUUUY";  // 0xC0 to 0xDD; "-" none
  return c >= 0xC0 && c <= 0xDD && kPlain[c - 0xC0] != '-' ? static_cast<uint16_t>(kPlain[c - 0xC0]) : 0;
}

// Note 4: a mark that ends a sentence or clause after a word.
bool closing_mark(uint16_t c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == ')'; }

// Note 5: which side a bracket is on (0 none, 1 opening, 2 closing).
int bracket_side(uint16_t c) {
  if (c == '(' || c == '[' || c == '{') return 1;
  if (c == ')' || c == ']' || c == '}') return 2;
  return 0;
}

uint16_t bracket_kind(uint16_t c) { return c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : c; }

// Note 5: whether character n's alternatives offer `round` alone at a score no worse than the one
// they give its own reading.
bool round_ties(RecordPool *chars, CharAlternative alternative, void *context, int n, uint16_t round) {
  const uint16_t own = single_code(static_cast<const CharResult *>(pool_record(chars, n)));
  int own_score = -1, round_score = -1;
  for (int k = 0; k < kAlternatives; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) break;
    if (codes[1] != 0) continue;
    if (codes[0] == own && own_score < 0) own_score = score;
    if (codes[0] == round && round_score < 0) round_score = score;
  }
  return own_score >= 0 && round_score >= 0 && round_score <= own_score;
}

}  // namespace

extern "C" int zone_bracket_pairs(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                                  void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> open;  // the zone's open brackets, by character number
  auto make_round = [&](int n, uint16_t round) {
    CharResult *c = static_cast<CharResult *>(pool_record(chars, n));
    if (c->text[0] == round || !offers_code(alternative, context, n, round)) return;
    c->text[0] = round;
    ++changed;
  };
  for (size_t i = 0; i < count; ++i) {
    const uint16_t w = stream[i];
    if ((w & 0xFF00) == 0x9600) open.clear();
    if (w >= 0x9FFF && w <= 0xAFFE) i += w & 0xFF;
    if (w >= 0x8000 || !char_result_live(chars, w)) continue;
    const uint16_t code = single_code(static_cast<const CharResult *>(pool_record(chars, w)));
    const int side = bracket_side(code);
    if (side == 1) open.push_back(w);
    if (side != 2 || open.empty()) continue;
    const int opener = open.back();
    open.pop_back();
    if (bracket_kind(single_code(static_cast<const CharResult *>(pool_record(chars, opener)))) == bracket_kind(code)) {
      if (bracket_kind(code) == '[' && round_ties(chars, alternative, context, opener, '(') &&
          round_ties(chars, alternative, context, w, ')'))
        make_round(opener, '('), make_round(w, ')');
      continue;
    }
    make_round(opener, '(');
    make_round(w, ')');
  }
  return changed;
}

extern "C" int word_item_codes(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  std::vector<uint16_t> now, code;
  std::vector<bool> together;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    while (!members.empty() &&
           closing_mark(single_code(static_cast<const CharResult *>(pool_record(chars, members.back()))))) {
      members.pop_back();
    }
    if (members.size() < 3 || members.size() > 8) continue;
    now.clear();
    together.clear();
    for (int m : members) {
      // Figures read together ("0015" as "00", "1", "5") stand for one figure, kept as read.
      const CharResult *c = static_cast<const CharResult *>(pool_record(chars, m));
      bool figures = c->text[0] != 0;
      for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) figures = figures && digit(c->text[k]);
      together.push_back(single_code(c) == 0);
      now.push_back(single_code(c) != 0 ? single_code(c) : figures ? uint16_t{'0'} : uint16_t{0});
    }
    const size_t hyphen = std::find(now.begin(), now.end(), uint16_t{'-'}) - now.begin();
    if (hyphen < 1 || hyphen > 3 || hyphen + 1 >= now.size() || item_code(now)) continue;
    // Note 4: each character as it stands when it fits its part, else its first reading.
    code = now;
    bool fits = true;
    for (size_t i = 0; i < members.size() && fits; ++i) {
      if (i == hyphen) continue;
      auto wanted = [&](uint16_t c) { return i < hyphen ? capital(c) : digit(c); };
      if (wanted(now[i])) continue;
      if (together[i]) {
        fits = false;
        break;
      }
      if (i < hyphen && plain_capital(now[i]) != 0) {
        code[i] = plain_capital(now[i]);
        continue;
      }
      uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
      int score = 0;
      fits = alternative(context, members[i], 0, codes, &score) == 0 && codes[1] == 0 && wanted(codes[0]);
      if (fits) code[i] = codes[0];
    }
    if (!fits || !item_code(code)) continue;
    for (size_t i = 0; i < members.size(); ++i) {
      if (now[i] == code[i]) continue;
      static_cast<CharResult *>(pool_record(chars, members[i]))->text[0] = code[i];
      ++changed;
    }
  }
  return changed;
}

namespace {

// Note 6: a character's code for a class of a postcode form ('A' capital, '9' digit), from its
// text or its first reading (0 when neither fits); `first` tells which.
uint16_t postcode_fit(uint16_t now, uint16_t first_reading, char form, bool *first) {
  auto fit = [form](uint16_t c) -> uint16_t {
    if (form == '9') return digit(c) ? c : 0;
    if (capital(c)) return c;
    return c >= 'a' && c <= 'z' ? static_cast<uint16_t>(c - 32) : 0;
  };
  *first = false;
  const uint16_t a = fit(now), b = fit(first_reading);
  if (a != 0 && (now == a || b == 0)) return a;
  *first = b != 0;
  return b;
}

// Note 6: mends the characters `members` to the best-agreeing of `forms`; false when none fits.
bool mend_postcode_part(RecordPool *chars, const std::vector<int> &members, const std::vector<const char *> &forms,
                        CharAlternative alternative, void *context, int *changed) {
  std::vector<uint16_t> now, first;
  for (int m : members) {
    const CharResult *c = static_cast<const CharResult *>(pool_record(chars, m));
    if (single_code(c) == 0) return false;
    now.push_back(c->text[0]);
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    first.push_back(alternative(context, m, 0, codes, &score) == 0 && codes[1] == 0 ? codes[0] : 0);
  }
  const char *best = nullptr;
  int best_agree = -1;
  for (const char *form : forms) {
    if (std::char_traits<char>::length(form) != members.size()) continue;
    int agree = 0;
    bool fits = true;
    for (size_t i = 0; i < members.size() && fits; ++i) {
      bool by_first = false;
      fits = postcode_fit(now[i], first[i], form[i], &by_first) != 0;
      bool unused = false;
      agree += postcode_fit(first[i], 0, form[i], &unused) != 0 ? 1 : 0;
    }
    if (fits && agree > best_agree) best = form, best_agree = agree;
  }
  if (best == nullptr) return false;
  for (size_t i = 0; i < members.size(); ++i) {
    bool by_first = false;
    const uint16_t code = postcode_fit(now[i], first[i], best[i], &by_first);
    if (code == now[i]) continue;
    static_cast<CharResult *>(pool_record(chars, members[i]))->text[0] = code;
    ++*changed;
  }
  return true;
}

}  // namespace

extern "C" int word_postcodes(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  static const std::vector<const char *> kOutward = {"A9", "A99", "AA9", "AA99", "A9A", "AA9A"};
  static const std::vector<const char *> kInward = {"9AA"};
  int changed = 0;
  std::vector<int> outward, inward;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    const int next = static_cast<const WordRecord *>(pool_record(words, w))->next_word;
    if (next < 0 || !word_live(words, next)) continue;
    word_members(words, chars, w, outward);
    word_members(words, chars, next, inward);
    if (outward.size() < 2 || outward.size() > 4 || inward.size() != 3) continue;
    // Both parts must fit before either is changed: mend copies first.
    int trial = 0;
    std::vector<uint16_t> saved;
    for (int m : outward) saved.push_back(static_cast<const CharResult *>(pool_record(chars, m))->text[0]);
    for (int m : inward) saved.push_back(static_cast<const CharResult *>(pool_record(chars, m))->text[0]);
    if (mend_postcode_part(chars, inward, kInward, alternative, context, &trial) &&
        mend_postcode_part(chars, outward, kOutward, alternative, context, &trial)) {
      changed += trial;
      continue;
    }
    size_t k = 0;
    for (int m : outward) static_cast<CharResult *>(pool_record(chars, m))->text[0] = saved[k++];
    for (int m : inward) static_cast<CharResult *>(pool_record(chars, m))->text[0] = saved[k++];
  }
  return changed;
}

namespace {

// Note 3: whether the ligature at members[i] is a figure and the comma after it: figures stand
// before it, exactly three one-figure characters end the word after it, and it is narrower than
// 3/2 of their median width (two figures side by side are twice as wide).
bool group_comma(RecordPool *chars, const std::vector<int> &members, size_t i) {
  auto figure = [&](size_t k) {
    const uint16_t c = single_code(static_cast<const CharResult *>(pool_record(chars, members[k])));
    return c >= '0' && c <= '9';
  };
  if (i == 0 || members.size() != i + 4 || !figure(i - 1)) return false;
  std::vector<int> widths;
  for (size_t k = 0; k < members.size(); ++k) {
    const CharResult *c = static_cast<const CharResult *>(pool_record(chars, members[k]));
    if (k > i && !figure(k)) return false;
    if (k != i && figure(k)) widths.push_back(c->right - c->left);
  }
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  const CharResult *c = static_cast<const CharResult *>(pool_record(chars, members[i]));
  return 2 * (c->right - c->left) < 3 * widths[widths.size() / 2];
}

}  // namespace

extern "C" int word_plain_figures(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    bool rare = false, digit = false, other = false;
    for (int m : members) {
      const TextKinds k = kinds_of(static_cast<const CharResult *>(pool_record(chars, m))->text);
      rare = rare || k.rare, digit = digit || k.digit, other = other || k.other;
    }
    if (!rare || !digit || other) continue;
    for (size_t i = 0; i < members.size(); ++i) {
      CharResult *c = static_cast<CharResult *>(pool_record(chars, members[i]));
      if (!kinds_of(c->text).rare) continue;
      uint16_t codes[CHAR_TEXT_SLOTS] = {};
      if (!figure_reading(alternative, context, members[i], codes)) {
        if ((c->text[0] != 0x153 && c->text[0] != 0x152) || c->text[1] != 0) continue;
        codes[0] = '0';
        codes[1] = group_comma(chars, members, i) ? ',' : '0';
      }
      std::copy(codes, codes + CHAR_TEXT_SLOTS, c->text);
      ++changed;
    }
  }
  return changed;
}

namespace {

// Note 2: the baseline and the middle of the characters standing on it among a word's members;
// false with fewer than two of them.
bool word_baseline(RecordPool *chars, const std::vector<int> &members, int *baseline, int *middle) {
  std::vector<int> bottoms, tops;
  for (int m : members) {
    const CharResult *c = static_cast<const CharResult *>(pool_record(chars, m));
    if (stands_on_baseline(c)) bottoms.push_back(c->bottom), tops.push_back(c->top);
  }
  if (bottoms.size() < 2) return false;
  *baseline = median(bottoms);
  *middle = (*baseline + median(tops)) / 2;
  return true;
}

constexpr uint16_t kStroke = 1;   // note 2: the recogniser's code of a short stroke, a comma's shape among others
constexpr int kLineStopDrop = 2;  // note 2: how much lower than its line's full stops a comma ends

// Note 2: a full stop standing on its word's baseline.
struct BaselineStop {
  int baseline, bottom, height;
};

}  // namespace

extern "C" int word_marks_by_depth(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  // Note 2: the page's full stops on their words' baselines, each with its word's baseline; the
  // words with a baseline, measured once for both passes.
  std::vector<BaselineStop> stops;
  struct Measured {
    int word, baseline, middle;
  };
  std::vector<Measured> measured;
  std::vector<int> unmeasured;
  for (int w = 0; w < pool_high_water(words); ++w) {
    int baseline = 0, middle = 0;
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    if (!word_baseline(chars, members, &baseline, &middle)) {
      unmeasured.push_back(w);
      continue;
    }
    measured.push_back({w, baseline, middle});
    for (int m : members) {
      const CharResult *c = static_cast<const CharResult *>(pool_record(chars, m));
      if (single_code(c) == '.' && c->bottom <= baseline) stops.push_back({baseline, c->bottom, c->bottom - c->top});
    }
  }
  // A word with too few characters on its baseline ("group." holds g, p and "ou") takes the
  // medians of the other words of its line.
  const auto line_of = [&](int w) { return static_cast<const WordRecord *>(pool_record(words, w))->line; };
  const size_t own = measured.size();
  for (int w : unmeasured) {
    std::vector<int> baselines, middles;
    for (size_t i = 0; i < own; ++i)
      if (line_of(measured[i].word) == line_of(w))
        baselines.push_back(measured[i].baseline), middles.push_back(measured[i].middle);
    if (!baselines.empty()) measured.push_back({w, median(baselines), median(middles)});
  }
  for (const Measured &word : measured) {
    word_members(words, chars, word.word, members);
    const int baseline = word.baseline, middle = word.middle;
    for (size_t i = 0; i < members.size(); ++i) {
      const int m = members[i];
      CharResult *c = static_cast<CharResult *>(pool_record(chars, m));
      const uint16_t code = single_code(c);
      const bool stop = code == '.', raised = code == '\'' || code == '`';
      if (!stop && !(raised && c->top > middle)) continue;
      // Note 2: how the mark hangs below the baseline.
      const int width = c->right - c->left, height = c->bottom - c->top, depth = c->bottom - baseline;
      const bool hangs = height >= 5 && 2 * height >= 3 * width && depth >= std::max(2, height / 4);
      const bool small_hangs = height == 4 && width < height && depth >= 1;
      // Between two figures, below a full stop of its line that is shorter.
      auto figure_at = [&](size_t k) {
        const uint16_t f = single_code(static_cast<const CharResult *>(pool_record(chars, members[k])));
        return f >= '0' && f <= '9';
      };
      const bool in_number = i > 0 && i + 1 < members.size() && figure_at(i - 1) && figure_at(i + 1);
      const bool after_letter =
          i > 0 && i + 1 == members.size() &&
          ascii_letter(last_code(static_cast<const CharResult *>(pool_record(chars, members[i - 1]))));
      const bool below_stops =
          (in_number || after_letter) && std::any_of(stops.begin(), stops.end(), [&](const BaselineStop &s) {
            return std::abs(s.baseline - baseline) <= 1 && s.bottom + kLineStopDrop <= c->bottom && s.height < height;
          });
      uint16_t to = 0;
      if (hangs && 2 * width <= height) to = ',';
      else if (hangs && offers_code(alternative, context, m, ',')) to = ',';
      else if (small_hangs && (offers_code(alternative, context, m, ',', kSmallCommaAlternatives) ||
                               offers_code(alternative, context, m, kStroke, 1)))
        to = ',';
      else if (stop && hangs && (below_stops || (in_number && offers_code(alternative, context, m, kStroke, 1))))
        to = ',';
      else if (stop && after_letter && below_stops && height >= 5 && height > width && depth >= 1)
        to = ',';
      else if (raised && offers_code(alternative, context, m, '.')) to = '.';
      if (to == 0 || to == code) continue;
      c->text[0] = to;
      ++changed;
    }
  }
  return changed;
}

// Note 7.
extern "C" int line_figure_slashes(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                                   void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr) return -1;
  auto code_at = [&](size_t i) -> uint16_t {
    if (i >= *count || stream[i] >= 0x8000 || !char_result_live(chars, stream[i])) return 0;
    return single_code(static_cast<const CharResult *>(pool_record(chars, stream[i])));
  };
  auto slash_like = [](uint16_t c) { return bracket_side(c) != 0 || c == '|'; };
  std::vector<bool> gone(*count, false);
  int changed = 0;
  for (size_t i = 0; i < *count; ++i) {
    const uint16_t w = stream[i];
    if (w >= 0x9FFF && w <= 0xAFFE) i += w & 0xFF;
    if (w >= 0x8000 || !slash_like(code_at(i))) continue;
    // Figures before: digits ending at i - 1, or at i - 2 across one space.
    size_t before = i;
    if (before > 0 && stream_space(stream[before - 1])) --before;
    if (before == 0 || !digit(code_at(before - 1))) continue;
    bool figures = true;
    for (size_t k = before; k-- > 0 && stream[k] < 0x8000;) figures = figures && digit(code_at(k));
    // Figures after, up to the next space or line end, across at most one space.
    size_t after = i + 1;
    if (after < *count && stream_space(stream[after])) ++after;
    if (after >= *count || !digit(code_at(after))) continue;
    for (size_t k = after; k < *count && stream[k] < 0x8000; ++k) figures = figures && digit(code_at(k));
    if (!figures || !offers_code(alternative, context, w, '/')) continue;
    CharResult *c = static_cast<CharResult *>(pool_record(chars, w));
    c->text[0] = '/';
    c->text[1] = 0;
    if (before < i) gone[before] = true;
    if (after > i + 1) gone[i + 1] = true;
    ++changed;
  }
  *count = drop_gone(stream, *count, gone);
  return changed;
}

// Note 19.
extern "C" int line_percent_rings(RecordPool *chars, uint16_t *stream, size_t *count) {
  if (chars == nullptr || stream == nullptr || count == nullptr) return -1;
  auto char_at = [&](size_t i) -> const CharResult * {
    if (i >= *count || stream[i] >= 0x8000 || !char_result_live(chars, stream[i])) return nullptr;
    return static_cast<const CharResult *>(pool_record(chars, stream[i]));
  };
  std::vector<bool> gone(*count, false);
  int changed = 0;
  for (size_t i = 1; i + 1 < *count; ++i) {
    const uint16_t w = stream[i];
    if (w >= 0x9FFF && w <= 0xAFFE) {
      i += w & 0xFF;  // a tag's payload words
      continue;
    }
    const CharResult *p = char_at(i), *before = char_at(i - 1), *ring = char_at(i + 1);
    if (p == nullptr || before == nullptr || ring == nullptr || single_code(p) != '%' || !digit(single_code(before)))
      continue;
    const uint16_t r = single_code(ring);
    if (r != '0' && r != 'o' && r != 'O') continue;
    const int width = p->right - p->left, height = p->bottom - p->top;
    if (ring->left >= p->right || 2 * (ring->left - p->left) <= width || 4 * (ring->top - p->top) <= height ||
        ring->bottom > p->bottom + 2 || 2 * (ring->right - p->right) > width)
      continue;
    gone[i + 1] = true;
    ++changed;
  }
  *count = drop_gone(stream, *count, gone);
  return changed;
}

// Note 8.
extern "C" int word_figure_stops(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  constexpr uint16_t kStroke = 1;  // the recogniser's stroke, "l", "I" or "1"
  int changed = 0;
  std::vector<int> members;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    if (members.size() != 2) continue;
    CharResult *a = static_cast<CharResult *>(pool_record(chars, members[0]));
    CharResult *b = static_cast<CharResult *>(pool_record(chars, members[1]));
    const uint16_t second = single_code(b);
    if (single_code(a) != 't' || (second != '1' && second != 'I' && second != 'l' && second != kStroke)) continue;
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, members[1], 0, codes, &score) != 0 || codes[0] != '1' || codes[1] != 0) continue;
    const int height = b->bottom - b->top, slack = std::max(1, height / 10);
    if (std::abs(a->top - b->top) > slack || std::abs(a->bottom - b->bottom) > slack ||
        3 * (a->right - a->left) < 4 * (b->right - b->left))
      continue;
    std::fill(a->text, a->text + CHAR_TEXT_SLOTS, 0);
    a->text[0] = '1';
    a->text[1] = '.';
    b->text[0] = '1';
    b->text[1] = 0;
    ++changed;
  }
  return changed;
}

// Notes 9 and 10.
namespace {

constexpr int kQuoteAlternatives = 4;
constexpr size_t kPageStopSamples = 5;  // note 10: full stops a page needs to tell a speck

bool band_letter(uint16_t c) {
  return c == 'a' || c == 'c' || c == 'e' || c == 'm' || c == 'n' || c == 'o' || c == 'r' || c == 's' || c == 'u' ||
         c == 'v' || c == 'w' || c == 'x' || c == 'z';
}


// Whether the character's first `among` readings offer `wanted` alone, scoring within `margin` of
// its first.
bool offered_near(CharAlternative alternative, void *context, int n, uint16_t wanted, int margin,
                  int among = kAlternatives) {
  int first = 0;
  for (int k = 0; k < among; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) return false;
    if (k == 0) first = score;
    if (score > first + margin) return false;
    if (codes[0] == wanted && codes[1] == 0) return true;
  }
  return false;
}

// A ":" whose shape offers ";" first or second, within kSemicolonScore of its first reading (a
// small semicolon's tail is a pixel or two, and its shape may offer ";" 24 behind).
constexpr int kSemicolonScore = 32;
bool semicolon_near(CharAlternative alternative, void *context, int n) {
  return offered_near(alternative, context, n, ';', kSemicolonScore, 2);
}

// Note 10: a mark a word may end with.
bool mark_code(uint16_t c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '"' || c == '`' ||
         c == 0x2019 || c == 0x201D || c == ')' || c == ']';
}

// Note 10: a character read as letters standing on the baseline whose first reading is the same
// letters and a comma or semicolon takes that reading; false when it has none.
bool mark_after_letters(CharAlternative alternative, void *context, int n, CharResult *c) {
  int k = 0;
  while (k < CHAR_TEXT_SLOTS && c->text[k] != 0 && ascii_letter(c->text[k]) && on_baseline(c->text[k])) ++k;
  if (k == 0 || k + 1 >= CHAR_TEXT_SLOTS || c->text[k] != 0) return false;
  uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
  int score = 0;
  if (alternative(context, n, 0, codes, &score) != 0 || (codes[k] != ',' && codes[k] != ';') || codes[k + 1] != 0 ||
      !std::equal(c->text, c->text + k, codes))
    return false;
  c->text[k] = codes[k];
  c->text[k + 1] = 0;
  return true;
}

// Note 9: the small letters' band of a line, its top row, baseline and height; false with fewer
// than two such letters.
struct Band {
  int top = 0, base = 0, x = 0;
};
template <typename CharOf>
bool small_band(const std::vector<size_t> &line, CharOf char_of, Band *band) {
  std::vector<int> tops, bottoms;
  for (size_t i : line) {
    const CharResult *c = char_of(i);
    bool letters = c != nullptr && c->text[0] != 0;
    for (int k = 0; letters && k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) letters = band_letter(c->text[k]);
    if (letters) tops.push_back(c->top), bottoms.push_back(c->bottom);
  }
  if (tops.size() < 2) return false;
  band->top = median(tops), band->base = median(bottoms), band->x = band->base - band->top;
  return band->x > 0;
}

// Note 15: the band of a short line that holds one such letter ("night", "Tel."): its top, and the
// median bottom of the characters standing on the baseline, three of them at least, the letter's
// bottom within a pixel of it. The letter must stand a quarter of its height below their median
// top, as a small letter does beside capitals and ascenders (a capital O read "o" does not).
template <typename CharOf>
bool short_line_band(const std::vector<size_t> &line, CharOf char_of, Band *band) {
  if (small_band(line, char_of, band)) return true;
  std::vector<int> bottoms, tops;
  const CharResult *letter = nullptr;
  for (size_t i : line) {
    const CharResult *c = char_of(i);
    if (c == nullptr || c->text[0] == 0) continue;
    if (c->text[1] == 0 && band_letter(c->text[0])) {
      if (letter != nullptr) return false;
      letter = c;
    }
    if (stands_on_baseline(c)) bottoms.push_back(c->bottom), tops.push_back(c->top);
  }
  if (letter == nullptr || bottoms.size() < 3) return false;
  band->base = median(bottoms), band->top = letter->top, band->x = band->base - band->top;
  return std::abs(letter->bottom - band->base) <= 1 && band->x > 0 && 4 * (letter->top - median(tops)) >= band->x;
}

// Note 9: a character where only a quote or an apostrophe stands: it reaches the top of the band
// and ends in its upper half, no taller than the band.
bool stands_high(const CharResult *c, const Band &band) {
  return c != nullptr && c->text[0] != 0 && c->top <= band.top && 2 * (c->bottom - band.top) <= band.x &&
         c->bottom - c->top <= band.x;
}

// Note 10: a full stop ending a word after a letter, on the baseline and in the band's lower half:
// the line's entries `line`, k the mark's.
template <typename CharOf>
bool stop_at(const uint16_t *stream, const std::vector<size_t> &line, size_t k, const Band &band, CharOf char_of) {
  const CharResult *c = char_of(line[k]), *letter = k > 0 ? char_of(line[k - 1]) : nullptr;
  return c != nullptr && single_code(c) == '.' && letter != nullptr && ascii_letter(last_code(letter)) &&
         (k + 1 == line.size() || stream_space(stream[line[k + 1]])) &&
         std::abs(c->bottom - band.base) <= std::max(1, band.x / 8) && 2 * (c->top - band.top) >= band.x;
}

// The median size of the page's full stops (note 10).
struct StopSize {
  int width = 0, height = 0;
};

// Note 10: the median width and height of the page's full stops (stop_at); none with fewer than
// kPageStopSamples of them.
template <typename CharOf>
std::optional<StopSize> page_stop_size(const uint16_t *stream, size_t count, CharOf char_of) {
  std::vector<int> widths, heights;
  walk_stream_lines(stream, count, [&](const std::vector<size_t> &line) {
    Band band;
    if (!small_band(line, char_of, &band)) return;
    for (size_t k = 1; k < line.size(); ++k)
      if (stop_at(stream, line, k, band, char_of)) {
        const CharResult *c = char_of(line[k]);
        widths.push_back(c->right - c->left), heights.push_back(c->bottom - c->top);
      }
  });
  if (widths.size() < kPageStopSamples) return std::nullopt;
  return StopSize{median(widths), median(heights)};
}

// Note 10: a speck read "." at a word's start, against the foot of the letter or figure after it
// (".5" for a 5 whose bowl broke at its foot): on the baseline within an eighth of the band, ending
// no more than a pixel left of that character's box, no wider than half the page's full stops and
// no larger than a third of them. A decimal point is a full stop's size.
template <typename CharOf>
bool speck_before_word(const uint16_t *stream, const std::vector<size_t> &line, size_t k, const Band &band,
                       const StopSize &stops, CharOf char_of) {
  const CharResult *c = char_of(line[k]), *next = k + 1 < line.size() ? char_of(line[k + 1]) : nullptr;
  if (c == nullptr || next == nullptr || single_code(c) != '.' || (k > 0 && !stream_space(stream[line[k - 1]])))
    return false;
  const uint16_t first = next->text[0];
  if (!ascii_letter(first) && !digit(first)) return false;
  const int w = c->right - c->left, h = c->bottom - c->top;
  return next->left <= c->right + 1 && std::abs(c->bottom - band.base) <= std::max(1, band.x / 8) &&
         2 * w <= stops.width && 3 * w * h <= stops.width * stops.height;
}

}  // namespace

extern "C" int line_word_end_marks(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                                   void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr) return -1;
  auto char_of = [&](size_t i) { return stream_char(chars, stream, i); };
  std::vector<bool> gone(*count, false);
  int changed = 0;
  // Note 10: the page's full stops ending a word after a letter, on the baseline.
  const std::optional<StopSize> stops = page_stop_size(stream, *count, char_of);
  walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) {
    Band band;
    if (!small_band(line, char_of, &band)) return;
    const int top = band.top, base = band.base, x = band.x;
    auto high = [&](size_t k) { return k < line.size() && stands_high(char_of(line[k]), band); };
    auto ends_word = [&](size_t j) { return j >= line.size() || stream_space(stream[line[j]]); };
    if (stops)
      for (size_t k = 0; k + 1 < line.size(); ++k)
        if (speck_before_word(stream, line, k, band, *stops, char_of)) {
          gone[line[k]] = true;
          ++changed;
        }
    for (size_t k = 1; k < line.size(); ++k) {
      CharResult *stop = char_of(line[k]);
      const uint16_t m = stop != nullptr ? single_code(stop) : 0;
      // The quote's second stroke apart, standing high and ending the word.
      const bool second = k + 1 < line.size() && high(k + 1) && ends_word(k + 2);
      const bool merged = m == ':' || m == ';' ||
                          (m == '/' && second &&
                           (offers_code(alternative, context, stream[line[k]], ':') ||
                            offers_code(alternative, context, stream[line[k]], ';')));
      if (merged && (ends_word(k + 1) || second) && char_of(line[k - 1]) != nullptr && 4 * (top - stop->top) >= x &&
          stop->bottom >= base - std::max(1, x / 8)) {
        // A full stop or comma under the quote, read as one mark.
        stop->text[0] = hangs_below(stop->bottom - base, x) ? ',' : '.';
        stop->text[1] = '"';
        stop->text[2] = 0;
        ++changed;
        if (!ends_word(k + 1)) gone[line[++k]] = true;
        continue;
      }
      const bool word_end = k + 1 == line.size() || stream_space(stream[line[k + 1]]);
      const CharResult *letter = char_of(line[k - 1]);
      const CharResult *next = word_end ? nullptr : char_of(line[k + 1]);
      if (letter != nullptr && next != nullptr && ascii_letter(last_code(letter)) && ascii_letter(next->text[0]) &&
          (m == '\'' || m == '`' || m == 0x2019 || m == ',') && 4 * (stop->top - top) >= x &&
          (8 * (base - stop->bottom) >= x ||
           (m == ',' && stop->bottom <= base && 5 * (stop->bottom - stop->top) <= x))) {
        // A speck inside the band between two letters, read as an apostrophe or a comma
        // ("adult's"): an apostrophe starts above the band, and a comma reaches the baseline
        // and below it; a speck on the baseline is no comma when a fifth of the band tall or less
        // ("t,hrough").
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      if (letter != nullptr && next != nullptr && ascii_letter(last_code(letter)) && next->text[0] >= 'a' &&
          next->text[0] <= 'z' && !stands_high(letter, band) && (m == 'l' || m == 'I' || m == '1' || m == '|') &&
          stands_high(stop, band) && 2 * (stop->right - stop->left) <= x) {
        // An upright stroke between two letters that stands where only an apostrophe does
        // ("Itls" for "It's"): no letter or figure ends in the band's upper half.
        stop->text[0] = '\'';
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && ascii_letter(last_code(letter)) &&
          (m == '^' || m == '\\') && 8 * (stop->top - top) >= -x && std::abs(stop->bottom - base) <= std::max(1, x / 8) &&
          8 * (stop->bottom - stop->top) <= 9 * x) {
        // The letter's last stroke cut off with the full stop after it.
        stop->text[0] = '.';
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && ascii_letter(last_code(letter)) && (m == '.' || m == ',') &&
          4 * (base - stop->bottom) >= x && stop->top >= top && 5 * (stop->right - stop->left) <= x &&
          5 * (stop->bottom - stop->top) <= x) {
        // A speck inside the band, where no mark stands.
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      const int stop_w = stop != nullptr ? stop->right - stop->left : 0;
      const int stop_h = stop != nullptr ? stop->bottom - stop->top : 0;
      if (stops && stop_at(stream, line, k, band, char_of) && stop->left <= letter->right + 1 &&
          2 * stop_w <= stops->width && 3 * stop_w * stop_h <= stops->width * stops->height) {
        // A speck against the letter's foot, half a full stop wide and a third of its size.
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && letter->text[0] != 0 && !mark_code(last_code(letter)) && m != 0 &&
          !mark_code(m) &&
          3 * (stop->top - top) >= 2 * x && stop->top < base && stop->bottom >= base - std::max(1, x / 8) &&
          2 * stop_h <= x && 3 * stop_w <= 2 * x) {
        // A mark read as a letter, figure or sign ("salt7"): nothing else lies wholly low in the band.
        // One that does not hang is a comma still when its readings offer a comma before a stop,
        // unless a capital starts the next word: a new sentence.
        const int comma = offered_rank(alternative, context, stream[line[k]], ',');
        const int full_stop = offered_rank(alternative, context, stream[line[k]], '.');
        const CharResult *after = k + 2 < line.size() ? char_of(line[k + 2]) : nullptr;
        const bool sentence = after != nullptr && capital(after->text[0]);
        stop->text[0] = hangs_below(stop->bottom - base, x) ||
                                (!sentence && comma >= 0 && (full_stop < 0 || comma < full_stop))
                            ? ','
                            : '.';
        ++changed;
        continue;
      }
      if (word_end && stop != nullptr && !mark_code(m) && hangs_below(stop->bottom - base, x) &&
          mark_after_letters(alternative, context, stream[line[k]], stop)) {
        // Letters and the comma or semicolon after them read as one character ("t;"): its first
        // reading held the mark, and the box hangs as the mark does.
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && m == ':' && stop->bottom - base == 1 && 4 * (stop->top - top) <= x &&
          semicolon_near(alternative, context, stream[line[k]])) {
        stop->text[0] = ';';
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && ascii_letter(last_code(letter)) &&
          (m == '\'' || m == '`' || m == 0x2019 || m == ',') && 8 * std::abs(stop->top - top) <= x &&
          std::abs(stop->bottom - base) <= std::max(1, x / 8) && 2 * stop_w >= x) {
        // A small letter read as a mark ("boat," for boats): no quote or comma fills the band
        // from its top to the baseline, half as wide as it is tall. Its first reading of one
        // small letter, if any, stands.
        for (int a = 0; a < kAlternatives; ++a) {
          std::u16string reading;
          int score = 0;
          if (!alternative_text(alternative, context, stream[line[k]], a, &reading, &score)) break;
          if (reading.size() == 1 && reading[0] >= 'a' && reading[0] <= 'z') {
            stop->text[0] = reading[0];
            ++changed;
            break;
          }
        }
        continue;
      }
      if (word_end && letter != nullptr && ascii_letter(last_code(letter)) &&
          (m == '\'' || m == '`' || m == 0x2019) && 8 * (top - stop->top) <= x && stop->left < letter->right &&
          4 * (base - stop->bottom) >= x) {
        // The right end of the letter's own ink cut off and read as a quote ("advise'"): it starts
        // at the band's top inside the letter's box, where a quote after a letter stands above
        // the band.
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      if (!high(k)) continue;
      const size_t n = high(k + 1) ? 2 : 1;
      // At a word's end, or before the closing bracket or marks that end it ('"Contract").').
      size_t end = k + n;
      while (end < line.size() && !stream_space(stream[line[end]]) && !high(end) && char_of(line[end]) != nullptr &&
             (closing_mark(single_code(char_of(line[end]))) || single_code(char_of(line[end])) == ']'))
        ++end;
      if (end < line.size() && !stream_space(stream[line[end]])) continue;
      const bool spaced = stream_space(stream[line[k - 1]]);
      const size_t b = spaced ? k - 2 : k - 1;
      const CharResult *before = k >= 2 || !spaced ? char_of(line[b]) : nullptr;
      if (before == nullptr || before->text[0] == 0 || high(b)) continue;
      CharResult *c = char_of(line[k]);
      if (n == 1 && !spaced && ascii_letter(last_code(before)) && 8 * (top - c->top) <= x) {
        // Note 10: a piece of the letter's own ink at the top of the band (the arm of a "y" or
        // "w"), where a quote after a letter would stand above it.
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      const uint16_t was = single_code(c);
      const bool twin = n == 2 || was == '"' || was == 0x201C || was == 0x201D ||
                        (was != '\'' && was != 0x2019 &&
                         (4 * (c->right - c->left) >= 3 * (c->bottom - c->top) ||
                          offers_code(alternative, context, stream[line[k]], '"', kQuoteAlternatives)));
      const uint16_t quote = twin ? (was == 0x201D || was == 0x201C ? was : '"') : was == 0x2019 ? was : '\'';
      if (was != quote || spaced || n == 2) ++changed;
      set_text(c, std::u16string(1, static_cast<char16_t>(quote)));
      if (spaced) gone[line[k - 1]] = true;
      if (n == 2) gone[line[k + 1]] = true;
      k += n;
    }
  });
  *count = drop_gone(stream, *count, gone);
  return changed;
}

// Notes 11 to 14.
namespace {

bool quote_code(uint16_t c) { return c == '\'' || c == '`' || c == 0x2018 || c == 0x2019; }

// Note 11: a double quote, read as one mark or as two.
bool double_quote(const CharResult *c) {
  const uint16_t one = single_code(c);
  if (one == '"' || one == 0x201C || one == 0x201D) return true;
  return quote_code(c->text[0]) && quote_code(c->text[1]) && c->text[2] == 0;
}

// Note 12: what an opening quote's stroke is read as.
bool stroke_read(const CharResult *c) {
  if (double_quote(c)) return true;
  const uint16_t m = single_code(c);
  return quote_code(m) || m == 0xB4 || m == ',' || m == '.' || m == 'I' || m == 'l' || m == '1' || m == '|' ||
         m == '!' || m == 'i' || m == 0xA1 || m == 'f';
}

// Note 12: the letters a double quote's two strokes read as together ("w", "u", "H", "ü").
bool pair_letter(uint16_t c) {
  return c == 'u' || c == 'v' || c == 'w' || c == 'n' || c == 'm' || c == 'H' || c == 'M' || c == 'N' || c == 'U' ||
         c == 'V' || c == 'W' || c == 0xFC || c == 0xAB;
}

// Note 13: the left end of a broken T's bar, and what its stem with the rest of the bar reads.
bool bar_code(uint16_t c) { return quote_code(c) || c == 0xA1 || c == '!' || c == ',' || c == '.'; }
bool stem_code(uint16_t c) {
  return c == 't' || c == 'T' || c == 'I' || c == 'l' || c == '1' || c == 'i' || c == '|' || (c >= 0xCC && c <= 0xCF) ||
         (c >= 0xEC && c <= 0xEF);
}

bool small_ascii(uint16_t c) { return c >= 'a' && c <= 'z'; }
bool is_capital(uint16_t c) { return capital(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool word_start_code(uint16_t c) { return ascii_letter(c) || digit(c) || (c >= 0xC0 && c <= 0x24F); }

// Note 13: a reading of the word's characters after the stem: their texts, and the character
// whose alternative it takes (-1 none) with that alternative's text.
struct Following {
  std::u16string text;
  size_t changed = SIZE_MAX;
  std::u16string reading;
};

// Note 13: the stem's new text ("T" and the letters read with the stem), when "T" before one of
// `owns` (readings of the rest of the stem's text, best first) and one of `followings` makes a
// dictionary word of small letters after it, trailing marks aside; a letter read for an h the
// bar touched ("Tbe") is tried as h too. Words of "Th" come first, since the dictionary holds
// abbreviations that a b or n after the T would make ("Tba"). *taken is the following reading
// used. Empty when no word comes out.
std::u16string broken_t(const std::vector<std::u16string> &owns, const std::vector<Following> &followings,
                        WordCheck check, void *context, size_t *taken) {
  for (int round = 0; round < 2; ++round) {
    for (const std::u16string &own : owns) {
      for (size_t r = 0; r < followings.size(); ++r) {
        const std::u16string word = own + followings[r].text;
        size_t end = word.size();
        while (end > 0 && !ascii_letter(word[end - 1]) && word[end - 1] != 0xF1) --end;
        if (end == 0) continue;
        std::u16string core = word.substr(0, end);
        std::vector<char16_t> firsts = {core[0]};
        if (!own.empty() && (core[0] == 'b' || core[0] == 'n' || core[0] == 0xF1)) firsts.push_back(u'h');
        for (char16_t f : firsts) {
          if ((f == u'h') != (round == 0)) continue;
          core[0] = f;
          if (!std::all_of(core.begin(), core.end(), [](char16_t c) { return small_ascii(c); })) continue;
          std::vector<uint16_t> codes = {'T'};
          codes.insert(codes.end(), core.begin(), core.end());
          codes.push_back(0);
          if (check(context, codes.data()) != 1) continue;
          std::u16string t(1, u'T');
          if (!own.empty()) t.append(1, f).append(own, 1);
          *taken = r;
          return t;
        }
      }
    }
  }
  return {};
}

// Note 14: the figure a character offers among its first readings, scoring within `margin` of its
// first; 0 when none.
int offered_figure(CharAlternative alternative, void *context, int n, int margin) {
  int first = 0;
  for (int k = 0; k < 3; ++k) {
    std::u16string reading;
    int score = 0;
    if (!alternative_text(alternative, context, n, k, &reading, &score)) return 0;
    if (k == 0) first = score;
    if (reading.size() == 1 && digit(reading[0]) && score <= first + margin) return reading[0];
  }
  return 0;
}

// Note 14: a figure's text: one code or more, all figures.
bool figures_only(const CharResult *c) {
  int n = 0;
  while (n < CHAR_TEXT_SLOTS && c->text[n] != 0 && digit(c->text[n])) ++n;
  return n > 0 && (n == CHAR_TEXT_SLOTS || c->text[n] == 0);
}

// Note 14: a thousands comma set apart from the figures before it ("7 ,151"): a word of figures,
// one space, then a word of a comma and three figures, the comma in the lower half of the figure
// before it and no further from it than from the figure after it (a pixel more at most). Marks
// the space gone; answers 1 when it does.
int thousands_comma_apart(RecordPool *chars, const uint16_t *stream, const std::vector<size_t> &line,
                          std::vector<bool> &gone) {
  auto at = [&](size_t k) { return k < line.size() ? stream_char(chars, stream, line[k]) : nullptr; };
  int changed = 0;
  for (size_t k = 2; k + 1 < line.size(); ++k) {
    const CharResult *comma = at(k), *before = at(k - 2);
    if (comma == nullptr || single_code(comma) != ',' || !stream_space(stream[line[k - 1]]) || gone[line[k - 1]] ||
        before == nullptr || !figures_only(before))
      continue;
    // Three figures after the comma, then the word's end or another mark.
    std::u16string group;
    size_t j = k + 1;
    for (; j < line.size() && at(j) != nullptr && figures_only(at(j)) && group.size() < 4; ++j) group += text_of(at(j));
    if (group.size() != 3 || (j < line.size() && !stream_space(stream[line[j]]) &&
                              (at(j) == nullptr || !closing_mark(single_code(at(j))))))
      continue;
    const CharResult *after = at(k + 1);
    if (2 * comma->top < before->top + before->bottom || comma->left - before->right > after->left - comma->right + 1)
      continue;
    gone[line[k - 1]] = true;
    ++changed;
  }
  return changed;
}

constexpr int kPoorReading = 128;  // note 20: a first reading this bad or worse is no reading of its own

// Note 20: a figure "1" and the thousands comma after it read together as one letter ("L200" for
// 1,200): a letter starting a word of it and exactly three figures, as tall as they are, wider than
// their median figure, hanging below their baseline as a comma does, whose first reading scores
// kPoorReading or worse. Answers 1 when it reads it so.
template <typename At>
int figure_comma_read_as_letter(CharResult *c, int first_score, At at, size_t k, size_t end) {
  if (single_code(c) == 0 || !ascii_letter(c->text[0]) || first_score < kPoorReading || end != k + 4) return 0;
  std::vector<int> tops, bottoms, widths;
  for (size_t j = k + 1; j < end; ++j) {
    const CharResult *d = at(j);
    if (d == nullptr || !digit(single_code(d))) return 0;
    tops.push_back(d->top), bottoms.push_back(d->bottom), widths.push_back(d->right - d->left);
  }
  const int top = median(tops), base = median(bottoms), h = base - top, slack = std::max(1, h / 10);
  if (h <= 0 || std::abs(c->top - top) > slack || !hangs_below(c->bottom - base, h) || c->bottom - base > h / 2 ||
      c->right - c->left <= median(widths))
    return 0;
  set_text(c, u"1,");
  return 1;
}

// Note 20: whether `w` (trailing marks aside) names a month.
bool month_name(std::u16string w) {
  while (!w.empty() && closing_mark(w.back())) w.pop_back();
  static const char16_t *const kMonths[] = {u"January", u"February", u"March",     u"April",
                                            u"May",     u"June",     u"July",      u"August",
                                            u"September", u"October", u"November", u"December"};
  return std::any_of(std::begin(kMonths), std::end(kMonths), [&](const char16_t *m) { return w == m; });
}

// Note 22: the words of a line, each as the stream positions of its characters, the entries
// marked gone left out.
std::vector<std::vector<size_t>> line_words(const uint16_t *stream, const std::vector<size_t> &line,
                                            const std::vector<bool> &gone) {
  std::vector<std::vector<size_t>> words;
  bool open = false;
  for (size_t i : line) {
    if (gone[i]) continue;
    if (stream_space(stream[i])) {
      open = false;
      continue;
    }
    if (!open) words.emplace_back();
    words.back().push_back(i);
    open = true;
  }
  return words;
}

// Note 22: a full stop read for the comma ending a word of three small letters or more, before a
// dictionary word of small letters (trailing marks aside) on its line whose first character the
// recogniser reads first as a small letter too: a sentence goes on after a comma and starts anew
// with a capital after a stop. Answers the marks read so.
int commas_before_small_words(RecordPool *chars, const uint16_t *stream, const std::vector<size_t> &line,
                              const std::vector<bool> &gone, CharAlternative alternative, WordCheck check,
                              void *context) {
  const std::vector<std::vector<size_t>> words = line_words(stream, line, gone);
  auto text = [&](const std::vector<size_t> &word) {
    std::u16string t;
    for (size_t i : word)
      if (const CharResult *c = stream_char(chars, stream, i)) t += text_of(c);
    return t;
  };
  int changed = 0;
  for (size_t w = 0; w + 1 < words.size(); ++w) {
    CharResult *mark = stream_char(chars, stream, words[w].back());
    if (mark == nullptr || single_code(mark) != '.') continue;
    const std::u16string before = text(words[w]);
    if (before.size() < 4 ||
        !std::all_of(before.begin(), before.end() - 1, [](char16_t c) { return small_ascii(c); }))
      continue;
    std::u16string next = text(words[w + 1]);
    while (!next.empty() && (closing_mark(next.back()) || next.back() == u'!' || next.back() == u'?' ||
                             next.back() == u'\'' || next.back() == u'"'))
      next.pop_back();
    if (next.empty() || !std::all_of(next.begin(), next.end(), [](char16_t c) { return small_ascii(c); })) continue;
    std::vector<uint16_t> codes(next.begin(), next.end());
    codes.push_back(0);
    std::u16string first;
    int score = 0;
    if (check(context, codes.data()) != 1 ||
        !alternative_text(alternative, context, stream[words[w + 1].front()], 0, &first, &score) || first.empty() ||
        !small_ascii(first[0]))
      continue;
    mark->text[0] = ',';
    ++changed;
  }
  return changed;
}

constexpr int kFigureTie = 8;       // note 14: a letter before figures reads a figure at most this much worse
constexpr int kNearFollowing = 32;  // note 13: a letter after the stem may take a reading this near

}  // namespace

extern "C" int line_word_start_marks(RecordPool *chars, uint16_t *stream, size_t *count,
                                     CharAlternative alternative, WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr) return -1;
  auto char_of = [&](size_t i) { return stream_char(chars, stream, i); };
  // Note 11: the page's quotes are double when it holds more double quotes than closing singles.
  int doubles = 0, singles = 0;
  walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) {
    for (size_t k = 0; k < line.size(); ++k) {
      const CharResult *c = char_of(line[k]);
      if (c == nullptr) continue;
      if (double_quote(c)) {
        ++doubles;
        continue;
      }
      const CharResult *before = k > 0 ? char_of(line[k - 1]) : nullptr;
      const bool word_end = k + 1 == line.size() || stream_space(stream[line[k + 1]]);
      if (quote_code(single_code(c)) && word_end && before != nullptr) {
        const uint16_t b = last_code(before);
        singles += ascii_letter(b) || b == '.' || b == ',' || b == '!' || b == '?';
      }
    }
  });
  const bool double_page = doubles > singles;
  std::vector<bool> gone(*count, false);
  int changed = 0;
  walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) {
    changed += thousands_comma_apart(chars, stream, line, gone);
    auto at = [&](size_t k) { return k < line.size() ? char_of(line[k]) : nullptr; };
    auto word_end = [&](size_t j) {
      while (j < line.size() && !stream_space(stream[line[j]])) ++j;
      return j;
    };
    // Note 20: figures read as letters at a word's start, by what follows them.
    const bool line_figures = std::any_of(line.begin(), line.end(), [&](size_t i) {
      const CharResult *c = char_of(i);
      return c != nullptr && std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, [](uint16_t t) { return digit(t); });
    });
    std::u16string last_word;
    for (size_t k = 0; k < line.size(); k = word_end(k) + 1) {
      CharResult *c = at(k);
      const size_t end = word_end(k);
      if (c == nullptr) continue;
      std::u16string word;
      for (size_t j = k; j < end; ++j)
        if (const CharResult *d = at(j)) word += text_of(d);
      const std::u16string before = last_word;
      last_word = word;
      std::u16string first;
      int first_score = 0;
      if (line_figures && alternative_text(alternative, context, stream[line[k]], 0, &first, &first_score) &&
          figure_comma_read_as_letter(c, first_score, at, k, end) > 0) {
        ++changed;
        continue;
      }
      const uint16_t s = single_code(c);
      if (s != 'I' && s != 'l' && s != '|') continue;
      // A stroke alone before a month's name is the day's figure ("on I March").
      if (line_figures && end == k + 1 && end + 1 < line.size()) {
        std::u16string month;
        for (size_t j = end + 1; j < word_end(end + 1); ++j)
          if (const CharResult *m = at(j)) month += text_of(m);
        const CharResult *m = at(end + 1);
        if (m != nullptr && month_name(month)) {
          const int h = m->bottom - m->top;
          if (std::abs(c->bottom - m->bottom) <= std::max(1, h / 10) && 4 * (c->bottom - c->top) >= 3 * h) {
            c->text[0] = '1';
            ++changed;
          }
        }
        continue;
      }
      // A figure's number read as a stroke ("Figure I:"), when its readings offer "1"; a colon
      // after it read ";" that reads ":" first is the label's colon.
      CharResult *mark = end == k + 2 ? at(k + 1) : nullptr;
      const bool label = end == k + 1 || (mark != nullptr && closing_mark(single_code(mark)));
      if ((before == u"Figure" || before == u"Fig.") && label &&
          offered_near(alternative, context, stream[line[k]], '1', kNearScore)) {
        c->text[0] = '1';
        ++changed;
        if (mark != nullptr && single_code(mark) == ';' &&
            alternative_text(alternative, context, stream[line[k + 1]], 0, &first, &first_score) && first == u":")
          mark->text[0] = ':';
      }
    }
    Band band;
    if (!small_band(line, char_of, &band)) return;
    const int x = band.x, slack = std::max(1, x / 8);
    auto word_start = [&](size_t k) { return k == 0 || stream_space(stream[line[k - 1]]); };
    auto text_of = [&](size_t j) {
      const CharResult *c = at(j);
      if (c == nullptr) return std::u16string();
      return std::u16string(c->text, std::find(c->text, c->text + CHAR_TEXT_SLOTS, 0));
    };
    // Note 13: the texts of the word's characters from `from` on, then with one character's
    // reading of small letters among its first three, scoring within kNearFollowing of its first.
    auto followings_from = [&](size_t from) {
      const size_t end = word_end(from);
      std::u16string read;
      for (size_t j = from; j < end; ++j) read += text_of(j);
      std::vector<Following> all = {{read, SIZE_MAX, {}}};
      for (size_t j = from; j < end && at(j) != nullptr; ++j) {
        int first = 0;
        for (int a = 0; a < 3; ++a) {
          std::u16string reading;
          int score = 0;
          if (!alternative_text(alternative, context, stream[line[j]], a, &reading, &score)) break;
          if (a == 0) first = score;
          if (reading == text_of(j) || score > first + kNearFollowing || reading.empty() ||
              !std::all_of(reading.begin(), reading.end(), [](char16_t c) { return small_ascii(c); }))
            continue;
          Following f{{}, j, reading};
          for (size_t i = from; i < end; ++i) f.text += i == j ? reading : text_of(i);
          all.push_back(f);
        }
      }
      return all;
    };
    auto take_following = [&](const Following &f) {
      if (f.changed != SIZE_MAX) set_text(at(f.changed), f.reading);
    };
    for (size_t k = 0; k < line.size(); ++k) {
      CharResult *c = at(k);
      if (c == nullptr || !word_start(k) || gone[line[k]]) continue;
      CharResult *next = at(k + 1);
      const bool tall = 4 * (band.top - c->top) >= x && c->bottom >= band.base - slack;
      // Note 13: the bar's end read with the stem as one character ("'Ib" for "Th").
      if (check != nullptr && tall && bar_code(c->text[0]) && stem_code(c->text[1])) {
        // Its own reading, then its alternatives read so.
        std::vector<std::u16string> owns;
        for (int a = -1; a < kAlternatives; ++a) {
          std::u16string reading = text_of(k);
          int score = 0;
          if (a >= 0 && !alternative_text(alternative, context, stream[line[k]], a, &reading, &score)) break;
          if (reading.size() >= 2 && bar_code(reading[0]) && stem_code(reading[1])) owns.push_back(reading.substr(2));
        }
        const std::vector<Following> followings = followings_from(k + 1);
        size_t taken = 0;
        const std::u16string t = broken_t(owns, followings, check, context, &taken);
        if (!t.empty()) {
          set_text(c, t);
          take_following(followings[taken]);
          ++changed;
          continue;
        }
      }
      // Note 13: the bar's end apart, touching the stem at its top.
      if (check != nullptr && next != nullptr && stands_high(c, band) && c->text[1] == 0 && bar_code(c->text[0]) &&
          stem_code(next->text[0]) && next->text[0] != 'T' && std::abs(next->top - c->top) <= std::max(1, x / 10) &&
          next->left - c->right <= slack && 4 * (band.top - next->top) >= x) {
        const std::u16string own(next->text + 1, std::find(next->text + 1, next->text + CHAR_TEXT_SLOTS, 0));
        const std::vector<Following> followings = followings_from(k + 2);
        size_t taken = 0;
        const std::u16string t = broken_t({own}, followings, check, context, &taken);
        if (!t.empty()) {
          set_text(next, t);
          take_following(followings[taken]);
          next->left = std::min(next->left, c->left);
          next->top = std::min(next->top, c->top);
          gone[line[k]] = true;
          ++changed;
          continue;
        }
      }
      // Note 16: a speck read as a stop or comma before a small letter that reaches into it is
      // a piece of that letter (".still" from the broken foot of an "s").
      if (next != nullptr && (single_code(c) == '.' || single_code(c) == ',') && small_ascii(next->text[0]) &&
          c->right > next->left && c->left < next->right && 2 * (c->bottom - c->top) <= x &&
          c->bottom >= band.base - slack) {
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      // Note 16: a speck at the band's top read as a mark before a small letter ("'with"): an
      // opening quote's stroke is a third of the band tall at least.
      if (next != nullptr && small_ascii(next->text[0]) && c->text[1] == 0 &&
          (quote_code(c->text[0]) || c->text[0] == '.' || c->text[0] == ',') && 8 * (c->top - band.top) <= x &&
          8 * (band.top - c->top) <= x && 5 * (c->bottom - c->top) <= x && 5 * (c->right - c->left) <= x &&
          next->left - c->right <= slack) {
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      // Note 12: an opening quote, one stroke or two, before a letter or figure of the word.
      // Both strokes read together as a letter are a double quote when the character is as
      // wide as a double quote: no letter stands so high.
      const bool pair = pair_letter(single_code(c)) && 4 * (c->right - c->left) >= 3 * (c->bottom - c->top);
      if (stands_high(c, band) && (stroke_read(c) || pair) && c->right - c->left <= x) {
        size_t n = 1;
        if (next != nullptr && stands_high(next, band) && stroke_read(next) && next->right - next->left <= x) n = 2;
        // The quote may stand apart, a word of its own, before a capital or a figure.
        const bool apart = k + n + 1 < line.size() && stream_space(stream[line[k + n]]);
        const CharResult *after = at(k + n + (apart ? 1 : 0));
        const bool strokes = n == 2 || double_quote(c) || pair;
        if (after != nullptr && !stands_high(after, band) && after->bottom >= band.base - slack &&
            (strokes && !apart ? word_start_code(after->text[0])
                               : is_capital(after->text[0]) || digit(after->text[0]))) {
          const uint16_t was = single_code(c);
          // An apostrophe opens a decade ("'90s"): two figures after the stroke.
          std::u16string rest;
          for (size_t j = k + n; j < word_end(k + n); ++j) rest += text_of(j);
          const bool decade = rest.size() >= 2 && digit(rest[0]) && digit(rest[1]);
          const bool twin = strokes || 4 * (c->right - c->left) >= 3 * (c->bottom - c->top) ||
                            (double_page && !decade) ||
                            offers_code(alternative, context, stream[line[k]], '"', kQuoteAlternatives);
          const uint16_t quote = twin ? (was == 0x201C ? was : '"') : quote_code(was) ? was : '\'';
          if (was != quote || n == 2 || apart) {
            set_text(c, std::u16string(1, static_cast<char16_t>(quote)));
            if (n == 2) {
              c->right = std::max(c->right, next->right);
              gone[line[k + 1]] = true;
            }
            if (apart) gone[line[k + n]] = true;
            ++changed;
          }
          k += n - 1 + (apart ? 1 : 0);
          continue;
        }
      }
      // Note 14: a figure set apart from the figures after it by the narrow figure's own space.
      if (c->text[1] == 0 && k + 2 < line.size() && stream_space(stream[line[k + 1]]) && at(k + 2) != nullptr) {
        std::vector<int> centres;
        const CharResult *first = at(k + 2);
        for (size_t j = k + 2; j < line.size() && at(j) != nullptr; ++j) {
          const CharResult *d = at(j);
          int n = 0;
          while (n < CHAR_TEXT_SLOTS && d->text[n] != 0 && digit(d->text[n])) ++n;
          if (n == 0 || n == CHAR_TEXT_SLOTS || d->text[n] != 0) break;
          for (int i = 0; i < n; ++i) centres.push_back(d->left + (2 * i + 1) * (d->right - d->left) / (2 * n));
        }
        const int figure =
            digit(c->text[0]) ? c->text[0] : offered_figure(alternative, context, stream[line[k]], kNearScore);
        if (centres.size() >= 2 && figure != 0) {
          const int pitch = (centres.back() - centres.front()) / static_cast<int>(centres.size() - 1);
          const int apart = centres.front() - (c->left + c->right) / 2;
          const int height = first->bottom - first->top;
          if (pitch > 0 && 8 * apart <= 9 * pitch + 8 && std::abs(c->bottom - first->bottom) <= slack &&
              4 * (c->bottom - c->top) >= 3 * height) {
            c->text[0] = static_cast<uint16_t>(figure);
            gone[line[k + 1]] = true;
            ++changed;
            continue;
          }
        }
      }
      // Note 14: a mark as tall as the figure after it, on its baseline, is a figure read as a
      // mark ("'2" for 12): no quote or comma reaches from a figure's top to its foot.
      if (next != nullptr && c->text[1] == 0 && digit(single_code(next)) &&
          (quote_code(c->text[0]) || c->text[0] == ',') && std::abs(c->bottom - next->bottom) <= slack &&
          4 * (c->bottom - c->top) >= 3 * (next->bottom - next->top)) {
        const int figure = offered_figure(alternative, context, stream[line[k]], kNearScore);
        if (figure != 0) {
          c->text[0] = static_cast<uint16_t>(figure);
          ++changed;
          continue;
        }
      }
      // Note 14: a letter read for the figure that starts a word of figures ("l880s").
      if (c->text[1] == 0 && (c->text[0] == 'l' || c->text[0] == 'I')) {
        std::u16string rest;
        for (size_t j = k + 1; j < word_end(k + 1); ++j) rest += text_of(j);
        if (rest.size() >= 2 && digit(rest[0]) && digit(rest[1])) {
          const int figure = offered_figure(alternative, context, stream[line[k]], kFigureTie);
          if (figure != 0) {
            c->text[0] = static_cast<uint16_t>(figure);
            ++changed;
          }
        }
      }
    }
    // Note 21: an "l" broken above its foot read as "!" after a small letter, alone or ending the
    // letters read with it.
    for (size_t k = 0; k < line.size(); ++k) {
      CharResult *c = at(k);
      const std::u16string t = text_of(k);
      const CharResult *before = k > 0 ? at(k - 1) : nullptr;
      if (c == nullptr || gone[line[k]] || t.empty() || t.back() != u'!' ||
          !small_ascii(t.size() > 1 ? t[t.size() - 2] : before != nullptr ? last_code(before) : 0) ||
          4 * (band.top - c->top) < x || c->bottom < band.base - slack)
        continue;
      const CharResult *next = at(k + 1);
      bool stroke = t.size() == 1 && next != nullptr && small_ascii(next->text[0]);
      if (!stroke && check != nullptr && k + 2 < line.size() && stream_space(stream[line[k + 1]]) &&
          at(k + 2) != nullptr && small_ascii(at(k + 2)->text[0])) {
        size_t from = k;
        while (from > 0 && !stream_space(stream[line[from - 1]])) --from;
        std::vector<uint16_t> codes;
        for (size_t j = from; j <= k; ++j)
          for (char16_t code : text_of(j)) codes.push_back(code);
        codes.back() = 'l';
        codes.push_back(0);
        stroke = std::all_of(codes.begin(), codes.end() - 1, [](uint16_t code) { return ascii_letter(code); }) &&
                 check(context, codes.data()) == 1;
      }
      if (stroke) {
        c->text[t.size() - 1] = 'l';
        ++changed;
      }
    }
  });
  if (check != nullptr)
    walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) {
      changed += commas_before_small_words(chars, stream, line, gone, alternative, check, context);
    });
  *count = drop_gone(stream, *count, gone);
  return changed;
}

// Note 15.
namespace {

constexpr size_t kJoinedSamples = 3;

bool ink_at(const PageInk &page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  return (page.bits[static_cast<size_t>(y) * static_cast<size_t>(page.bytes_per_row) + static_cast<size_t>(x / 8)] &
          (0x80u >> (x % 8))) != 0;
}

bool letter_or_figure(uint16_t c) { return ascii_letter(c) || digit(c); }

// The first and last rows of ink in column col between rows top and bottom - 1; -1 for none.
void column_ink_rows(const PageInk &page, int col, int top, int bottom, int *first, int *last) {
  for (int y = top; y < bottom; ++y)
    if (ink_at(page, col, y)) {
      if (*first < 0) *first = y;
      *last = y;
    }
}

// The mark joined at the right of character c, '.' or ',', or 0.
uint16_t joined_mark(const PageInk &page, const CharResult *c, const Band &band, int excess, const StopSize &stop) {
  const int x = band.x, low = band.base - x / 2;
  if (c->left < 0 || c->top < 0 || c->right > page.width || c->bottom > page.height || c->right - c->left < 2)
    return 0;
  // From the box's right edge (white columns there aside) to the first column with ink high.
  int mark_top = c->bottom, mark_bottom = -1, left = c->right, right = -1;
  // The rightmost run of ink columns, and whether a white column parts it from the letter.
  int run_top = c->bottom, run_bottom = -1, run_left = c->right;
  bool apart = false;
  for (int col = c->right - 1; col >= c->left; --col) {
    int first = -1, last = -1;
    column_ink_rows(page, col, c->top, c->bottom, &first, &last);
    if (first >= 0 && first < low) break;  // the letter
    if (first >= 0) {
      mark_top = std::min(mark_top, first), mark_bottom = std::max(mark_bottom, last);
      if (right < 0) right = col + 1;
      if (!apart) run_top = std::min(run_top, first), run_bottom = std::max(run_bottom, last), run_left = col;
    } else if (right >= 0) {
      apart = true;
    }
    left = col;
  }
  if (mark_bottom < 0 || right - left < excess || left <= c->left) return 0;
  // The letter's columns reach the box's top: the box lies on the ink.
  bool reaches_top = false;
  for (int col = c->left; col < left && !reaches_top; ++col)
    reaches_top = ink_at(page, col, c->top) || ink_at(page, col, c->top + 1);
  if (!reaches_top) return 0;
  const int height = mark_bottom + 1 - mark_top, depth = mark_bottom + 1 - band.base;
  if (5 * height >= x && height >= 4 && depth >= -1) return hangs_below(depth, x) ? ',' : '.';
  // A mark set apart from the letter by white may be smaller: a worn full stop of 4 by 3 pixels.
  const int run_height = run_bottom + 1 - run_top, run_width = right - run_left, run_depth = run_bottom + 1 - band.base;
  if (apart && run_height >= 3 && run_width >= 3 && 5 * std::max(run_height, run_width) >= x && run_depth >= -1)
    return hangs_below(run_depth, x) ? ',' : '.';
  // Or, after a small letter, one the size of the page's full stops (a pixel less or more at most),
  // standing where they do; a capital's broken foot (an R's leg) may stand so.
  const uint16_t last = last_code(c);
  if (apart && stop.width > 0 && last >= 'a' && last <= 'z' && run_width >= std::max(2, stop.width - 1) &&
      run_width <= stop.width + 1 && run_height >= std::max(3, stop.height - 1) && run_height <= stop.height + 1 &&
      run_depth >= -std::max(1, x / 8))
    return hangs_below(run_depth, x) ? ',' : '.';
  // Or, after a small letter, a blot the size of the page's full stops ending the low ink, joined to
  // the letter's foot or hook by a thinner neck: in small print a full stop touching a t's hook or a
  // serif leaves no white column, and it is 2 or 3 pixels tall.
  if (stop.width > 0 && last >= 'a' && last <= 'z') {
    int blot_left = right, blot_top = c->bottom, blot_bottom = -1;
    for (int col = right - 1; col >= left; --col) {
      int first = -1, bottom = -1;
      column_ink_rows(page, col, c->top, c->bottom, &first, &bottom);
      if (first < 0 || bottom + 1 - first < std::max(2, stop.height - 1)) break;
      blot_left = col, blot_top = std::min(blot_top, first), blot_bottom = std::max(blot_bottom, bottom);
    }
    int neck_top = -1, neck_bottom = -1;
    if (blot_left > left) column_ink_rows(page, blot_left - 1, c->top, c->bottom, &neck_top, &neck_bottom);
    const int blot_width = right - blot_left, blot_height = blot_bottom + 1 - blot_top,
              blot_depth = blot_bottom + 1 - band.base;
    if (neck_top >= 0 && neck_bottom + 1 - neck_top < blot_height && blot_width >= std::max(2, stop.width - 1) &&
        blot_width <= stop.width + 1 && blot_height >= std::max(2, stop.height - 1) &&
        blot_height <= stop.height + 1 && blot_depth >= -std::max(1, x / 8))
      return hangs_below(blot_depth, x) ? ',' : '.';
  }
  return 0;
}

// A sign cut off together with the mark after a letter ("play}" for "play,", "stage>"): a
// piece of the letter's ink and, parted from it by white, the mark at the box's right. Answers
// '.' or ',' for a rightmost run of ink columns that a white column parts from ink to its left,
// lying in the lower half of the band, reaching the baseline within an eighth of it (a pixel at
// least), 3 pixels wide and tall at least and no larger than half the band wide and 3/4 of it
// tall; else 0.
struct PartedInk {
  int rest_width = 0;     // the columns the ink left of the mark spans
  int width = 0, height = 0;  // the mark's
};
uint16_t parted_mark(const PageInk &page, const CharResult *c, const Band &band, PartedInk *parted_ink = nullptr) {
  const int x = band.x, low = band.base - x / 2;
  if (c->left < 0 || c->top < 0 || c->right > page.width || c->bottom > page.height) return 0;
  int run_top = c->bottom, run_bottom = -1, run_left = c->right, run_right = -1;
  bool parted = false, ink_left = false;
  for (int col = c->right - 1; col >= c->left; --col) {
    int first = -1, last = -1;
    column_ink_rows(page, col, c->top, c->bottom, &first, &last);
    if (first < 0) {
      parted = parted || run_right >= 0;
      continue;
    }
    if (parted) {
      ink_left = true;
      if (parted_ink != nullptr) {
        int from = c->left;
        for (int f = -1, l = -1; from < col && f < 0; ++from) column_ink_rows(page, from, c->top, c->bottom, &f, &l);
        parted_ink->rest_width = col + 2 - from;
      }
      break;
    }
    if (run_right < 0) run_right = col + 1;
    run_left = col, run_top = std::min(run_top, first), run_bottom = std::max(run_bottom, last);
  }
  if (!ink_left) return 0;
  const int width = run_right - run_left, height = run_bottom + 1 - run_top, depth = run_bottom + 1 - band.base;
  if (run_top < low || depth < -std::max(1, x / 8) || width < 3 || height < 3 || 2 * width > x || 4 * height > 3 * x)
    return 0;
  if (parted_ink != nullptr) parted_ink->width = width, parted_ink->height = height;
  return hangs_below(depth, x) ? ',' : '.';
}

// Note 15: signs that end no word of prose after a letter; read there, they hold a cut-off piece.
bool cut_sign(uint16_t c) { return c == '}' || c == '>' || c == '<' || c == '\\' || c == '^' || c == '~'; }

// Closing quotes, which may follow a word's last mark.
bool closing_quote(uint16_t c) { return c == '"' || c == '\'' || c == 0x2019 || c == 0x201D; }

}  // namespace

extern "C" int line_joined_marks(RecordPool *chars, const uint16_t *stream, size_t count, const PageInk *page) {
  if (chars == nullptr || stream == nullptr || page == nullptr || page->bits == nullptr) return -1;
  if (page->width <= 0 || page->height <= 0 || page->bytes_per_row * 8 < page->width) return -1;
  auto char_of = [&](size_t i) { return stream_char(chars, stream, i); };
  // The widths of the page's characters of one code.
  std::vector<std::vector<int>> widths(0x80);
  for (size_t i = 0; i < count; ++i) {
    const CharResult *c = char_of(i);
    const uint16_t m = c != nullptr ? single_code(c) : 0;
    if (m != 0 && m < 0x80) widths[m].push_back(c->right - c->left);
  }
  std::vector<int> median_width(0x80, -1);
  for (size_t m = 0; m < widths.size(); ++m)
    if (widths[m].size() > kJoinedSamples) median_width[m] = median(widths[m]);
  // 0 by 0 when too few are known: joined_mark then finds no stop by its size.
  const StopSize stop = page_stop_size(stream, count, char_of).value_or(StopSize{});
  int changed = 0;
  walk_stream_lines(stream, count, [&](const std::vector<size_t> &line) {
    Band band;
    if (!short_line_band(line, char_of, &band)) return;
    for (size_t k = 0; k < line.size(); ++k) {
      // The word's end, closing quotes aside: read as quotes, or one or two characters standing
      // high, which the quote pass reads later ('night"' read "nightu").
      size_t j = k + 1;
      while (j < line.size() && char_of(line[j]) != nullptr && closing_quote(single_code(char_of(line[j])))) ++j;
      if (j == k + 1 && k > 0 && j < line.size() && stands_high(char_of(line[j]), band) &&
          !stands_high(char_of(line[k]), band)) {
        const size_t n = j + 1 < line.size() && stands_high(char_of(line[j + 1]), band) ? 2 : 1;
        j += n;
      }
      if (j < line.size() && !stream_space(stream[line[j]])) continue;
      CharResult *c = char_of(line[k]);
      if (c == nullptr || c->bottom < band.base - 1 || 2 * (c->bottom - band.base) > band.x) continue;
      const CharResult *before = k > 0 ? char_of(line[k - 1]) : nullptr;
      // An "l" and the full stop or comma after it read as one "L" ("Tel." read "TeL"): an L's foot
      // joins its stem, where white parts the mark, no wider than 4/3 of its height, from the stem,
      // no wider than a third of the band (the end of a broken foot is flat).
      if (single_code(c) == 'L' && before != nullptr && small_ascii(last_code(before))) {
        PartedInk ink;
        if (const uint16_t mark = parted_mark(*page, c, band, &ink);
            mark != 0 && 3 * ink.rest_width <= band.x && 3 * ink.width <= 4 * ink.height) {
          set_text(c, std::u16string({u'l', static_cast<char16_t>(mark)}));
          ++changed;
        }
        continue;
      }
      if (cut_sign(single_code(c)) && before != nullptr && ascii_letter(last_code(before))) {
        if (const uint16_t mark = parted_mark(*page, c, band)) {
          set_text(c, std::u16string(1, static_cast<char16_t>(mark)));
          ++changed;
        }
        continue;
      }
      // The width the character's letters take alone: the sum of their medians.
      int n = 0, expected = 0;
      for (; n < CHAR_TEXT_SLOTS && c->text[n] != 0 && expected >= 0; ++n) {
        const uint16_t m = c->text[n];
        expected = m < 0x80 && letter_or_figure(m) && median_width[m] >= 0 ? expected + median_width[m] : -1;
      }
      if (n == 0 || n + 1 >= CHAR_TEXT_SLOTS || expected < 0 || !on_baseline(c->text[n - 1])) continue;
      const int excess = std::max(3, band.x / 5);
      if (c->right - c->left < expected + excess) continue;
      const uint16_t mark = joined_mark(*page, c, band, excess, stop);
      if (mark == 0) continue;
      c->text[n] = mark;
      c->text[n + 1] = 0;
      ++changed;
    }
  });
  return changed;
}

namespace {

// Note 17: the endings a number may carry ("1880s", "20th", "1st"), longest first.
constexpr const char16_t *kNumberEndings[] = {u"'s", u"th", u"st", u"nd", u"rd", u"s", u"S"};

// Note 17: a code a number holds between or beside its figures.
bool number_mark(uint16_t c) {
  return c == '.' || c == ',' || c == '%' || c == '/' || c == '-' || c == ':' || c == '+';
}

// Note 17: marks that close a word after a number.
bool number_closing(uint16_t c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == ')' || c == ']' || c == '!' || c == '?' || c == '\'' ||
         c == '"';
}

// Note 17: the figure whose shape a letter has (the letter at the end of a number only when it is
// round or a stroke); 5 for an S, $ or § that may be 5 or 8, which the character's readings
// decide; 0 none.
uint16_t look_alike_figure(uint16_t c, bool last) {
  switch (c) {
    case 'O': case 'o': case 'Q': case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD8:
    case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: case 0xF8: case 0xF9: case 0xFA: case 0xFB:
    case 0xFC:
      return '0';
    case 'l': case 'I': case 'i': case 't': case 0xEC: case 0xED: case 0xEE: case 0xEF:
    case 0xCC: case 0xCD: case 0xCE: case 0xCF:
      return '1';
    case 'B': return last ? 0 : '8';
    case 'S': case 's': case '$': case 0xA7: return last ? 0 : '5';
    case 'Z': case 'z': return last ? 0 : '2';
    default: return 0;
  }
}

// Note 17: where the figures of a word's text end: before the number's ending (after a digit;
// with `loose` also after a letter shaped like one, "188ûs") and its closing marks.
size_t figures_end(const std::u16string &w, bool loose = false) {
  size_t close = w.size();
  while (close > 0 && number_closing(w[close - 1])) --close;
  for (const char16_t *e : kNumberEndings) {
    const std::u16string_view v(e);
    if (close <= v.size() || w.compare(close - v.size(), v.size(), v) != 0) continue;
    const char16_t before = w[close - v.size() - 1];
    if (digit(before) || (loose && look_alike_figure(before, true) != 0)) return close - v.size();
  }
  return close;
}

// Note 17: a number as it stands: figures and their marks, an ending and closing marks.
bool plain_number(const std::u16string &w) {
  const size_t end = figures_end(w);
  if (end == 0 || !digit(w[0])) return false;
  return std::all_of(w.begin(), w.begin() + static_cast<long>(end),
                     [](char16_t c) { return digit(c) || number_mark(c); });
}

// Note 17: the word's text with character i's text replaced.
std::u16string word_with(const std::vector<std::u16string> &texts, size_t i, const std::u16string &t) {
  std::u16string w;
  for (size_t k = 0; k < texts.size(); ++k) w += k == i ? t : texts[k];
  return w;
}

// Note 17: the 5 or 8 a character read S offers first among its readings; 0 when it offers neither.
uint16_t five_or_eight(CharAlternative alternative, void *context, int n) {
  for (int k = 0; k < kAlternatives; ++k) {
    std::u16string reading;
    int score = 0;
    if (!alternative_text(alternative, context, n, k, &reading, &score)) return 0;
    if (reading == u"5" || reading == u"8") return reading[0];
  }
  return 0;
}

// Note 17: character i's text read as figures: a reading within kNearScore of its first that makes
// the word a number (*near set), else its letters (from `at` in the word) taken for the figures
// they look like; empty when neither.
std::u16string figure_text(const std::vector<std::u16string> &texts, size_t i, size_t at,
                           const std::vector<int> &members, CharAlternative alternative, void *context, bool *near) {
  int first = 0;
  *near = false;
  for (int k = 0; k < kAlternatives; ++k) {
    std::u16string reading;
    int score = 0;
    if (!alternative_text(alternative, context, members[i], k, &reading, &score)) break;
    if (k == 0) first = score;
    if (score > first + kNearScore) break;
    if (!reading.empty() && plain_number(word_with(texts, i, reading))) {
      *near = true;
      return reading;
    }
  }
  const size_t end = figures_end(word_with(texts, i, texts[i]), true);
  std::u16string t = texts[i];
  for (size_t k = 0; k < t.size(); ++k) {
    if (digit(t[k]) || number_mark(t[k]) || at + k >= end) continue;
    uint16_t f = look_alike_figure(t[k], at + k + 1 == end);
    if (f == '5') f = t.size() == 1 ? five_or_eight(alternative, context, members[i]) : 0;  // S, $ or §
    if (f == 0) return {};
    t[k] = char16_t(f);
  }
  return t;
}

// Note 17: a "%" with figures after it in its word, straight after it or after a stop or comma,
// is no percent sign but a 9 and a 6 touching; a character starting inside its box is its own
// lower ring read apart (note 19), not a figure after it.
bool touching_96(RecordPool *chars, const std::vector<int> &members, const std::vector<std::u16string> &texts,
                 size_t i) {
  if (texts[i] != u"%") return false;
  if (i + 1 < members.size()) {
    const CharResult *p = static_cast<const CharResult *>(pool_record(chars, members[i]));
    const CharResult *next = static_cast<const CharResult *>(pool_record(chars, members[i + 1]));
    if (next->left < p->right) return false;
  }
  std::u16string after;
  for (size_t k = i + 1; k < texts.size() && after.size() < 2; ++k) after += texts[k];
  if (after.empty()) return false;
  return digit(after[0]) || (after.size() > 1 && (after[0] == '.' || after[0] == ',') && digit(after[1]));
}

}  // namespace

// Note 17.
extern "C" int word_figure_letters(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  std::vector<std::u16string> read, texts, mended;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    read.clear();
    for (int m : members) read.push_back(text_of(static_cast<const CharResult *>(pool_record(chars, m))));
    texts = read;
    for (size_t i = 0; i < texts.size(); ++i)
      if (touching_96(chars, members, read, i)) texts[i] = u"96";
    std::u16string word;
    for (const std::u16string &t : texts) word += t;
    if (word.empty() || !digit(word[0])) continue;
    mended = texts;
    if (!plain_number(word)) {
      const size_t end = figures_end(word, true);
      const size_t digits =
          static_cast<size_t>(std::count_if(word.begin(), word.begin() + static_cast<long>(end), digit));
      // Signs that are neither figures nor letters (the bars and brackets of cheque lines) leave it.
      const auto letter_or_figure = [](char16_t c) {
        return digit(c) || number_mark(c) || look_alike_figure(c, false) != 0 || ascii_letter(c) ||
               (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
      };
      if (!std::all_of(word.begin(), word.begin() + static_cast<long>(end), letter_or_figure)) continue;
      // Every character holding a letter among the figures is read as figures, or none is.
      bool whole = true;
      size_t looks = 0, at = 0;
      for (size_t i = 0; i < texts.size() && whole; at += texts[i].size(), ++i) {
        bool letter = false;
        for (size_t k = 0; k < texts[i].size(); ++k)
          letter = letter || (at + k < end && !digit(texts[i][k]) && !number_mark(texts[i][k]));
        if (!letter) continue;
        bool near = false;
        mended[i] = figure_text(mended, i, at, members, alternative, context, &near);
        whole = !mended[i].empty();
        looks += near ? 0 : 1;
      }
      // Look-alikes need two digits and more digits than they are; near readings a number of four.
      if (!whole || (looks > 0 && (digits < 2 || looks >= digits)) || (digits < 2 && end < 4)) continue;
      std::u16string out;
      for (const std::u16string &t : mended) out += t;
      if (!plain_number(out)) continue;
    }
    for (size_t i = 0; i < read.size(); ++i) {
      if (mended[i] == read[i] || mended[i].size() >= CHAR_TEXT_SLOTS) continue;
      set_text(static_cast<CharResult *>(pool_record(chars, members[i])), mended[i]);
      ++changed;
    }
  }
  return changed;
}

// Note 18.
extern "C" int word_figure_capitals(RecordPool *words, RecordPool *chars, WordCheck check, void *context) {
  if (words == nullptr || chars == nullptr || check == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    if (members.empty()) continue;
    std::u16string word;
    for (int m : members) word += text_of(static_cast<const CharResult *>(pool_record(chars, m)));
    size_t end = word.size();
    while (end > 0 && number_closing(word[end - 1])) --end;
    if (end < 3 || end >= CHAR_TEXT_SLOTS || (word[0] != '1' && word[0] != '0')) continue;
    if (!std::all_of(word.begin() + 1, word.begin() + static_cast<long>(end), small_ascii)) continue;
    auto holds = [&](char16_t first) {
      uint16_t codes[CHAR_TEXT_SLOTS] = {};
      codes[0] = first;
      std::copy(word.begin() + 1, word.begin() + static_cast<long>(end), codes + 1);
      return check(context, codes) == 1;
    };
    // A stroke that is a small l or a capital I, or a ring that is a small o, is another pass's to settle.
    const char16_t capital = word[0] == '1' ? u'T' : u'O';
    if (!holds(capital) || holds(word[0] == '1' ? u'l' : u'o') || (word[0] == '1' && holds(u'I'))) continue;
    static_cast<CharResult *>(pool_record(chars, members[0]))->text[0] = capital;
    ++changed;
  }
  return changed;
}
