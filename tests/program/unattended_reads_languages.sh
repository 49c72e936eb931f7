#!/usr/bin/env bash
# An unattended run reads each script in its language (run under tests/run-isolated): a page of
# French (Latin letters with marks), one of Greek, one of Russian and one of Korean (the outside
# Asian library's road), drawn by draw_language_page,
# read by "quillora -auto" with the job's language, read as well as the engine alone reads the
# same page in the same language (its data, its allowed characters), and well enough that print
# read as Latin look-alikes of another script fails.
#   unattended_reads_languages.sh QUILLORA MAKE_JOB_SH DRAW_LANGUAGE_PAGE DATA_FOLDER
set -uo pipefail
q=$1 make_job=$2 draw=$3 data=$4
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
fail() { echo "FAIL: $*" >&2; exit 1; }
serif=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
cjk=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc

cat > "$work/3.txt" <<'TEXT'
Les élèves du collège étudient le français à l'école chaque matin. Le garçon a reçu une
lettre de sa sœur, qui habite près de la forêt. Où êtes-vous allés après le dîner?

Le maître a expliqué la leçon très clairement, et même les plus âgés ont été étonnés.
TEXT
cat > "$work/17.txt" <<'TEXT'
Η δημοτική βιβλιοθήκη της πόλης είναι ανοιχτή κάθε μέρα εκτός από την Κυριακή. Οι μαθητές
διαβάζουν βιβλία και εφημερίδες στη μεγάλη αίθουσα του πρώτου ορόφου.

Το καλοκαίρι πολλοί επισκέπτες έρχονται στο νησί για να κολυμπήσουν στη θάλασσα.
TEXT
cat > "$work/32.txt" <<'TEXT'
Городская библиотека открыта каждый день, кроме воскресенья. Студенты читают книги и газеты
в большом читальном зале на втором этаже старого здания.

Летом многие туристы приезжают в город, чтобы посмотреть на реку и новый мост.
TEXT
cat > "$work/55.txt" <<'TEXT'
오늘은 날씨가 좋습니다. 도서관에서 책을 읽었습니다.

회의는 오후 세 시에 시작합니다. 서울은 한국의 수도입니다.
TEXT

for language in 3 17 32 55; do
  face=$serif
  [ "$language" -ne 55 ] || face=$cjk
  "$draw" "$work/$language.tif" --text "$work/$language.txt" --font "$face" --points 12 \
    --truth "$work/$language.truth" --engine-text "$work/$language.engine" --data "$data" \
    --language "$language" || fail "draw_language_page $language"
  "$make_job" "$work/$language.vbt" --output "$work/$language.out" --format 52 --language "$language" \
    || fail "job $language"
  "$q" -auto "$work/$language.vbt" -input "$work/$language.tif"; status=$?
  [ "$status" -eq 0 ] || fail "language $language: the run ended with $status"
  program=$("$draw" --score "$work/$language.truth" "$work/$language.out") || fail "score $language"
  engine=$("$draw" --score "$work/$language.truth" "$work/$language.engine") || fail "score $language"
  echo "language $language: program $program; engine alone $engine"
  # characters R N: the program reads at least 95 % and no more than half a point below the engine.
  awk -v p="$program" -v e="$engine" 'BEGIN {
      split(p, a, " "); split(e, b, " ")
      pa = a[2] / a[3]; ea = b[2] / b[3]
      exit !(pa >= 0.95 && pa >= ea - 0.005) }' \
    || { echo "--- program read:"; iconv -f UTF-16LE -t UTF-8 "$work/$language.out"; fail "language $language reads worse through the program"; }
done
echo "unattended reads languages: ok"
