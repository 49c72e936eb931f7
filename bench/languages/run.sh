#!/usr/bin/env bash
# The languages bench: how well the program reads every language it lists, beside the engine alone
# and Tesseract. Not a test: it prints a table and exits 0 when every page could be drawn and read.
#
#   bench/languages/run.sh [--languages "N N ..."] [--no-tesseract] [--keep DIR]
#
# For every language of the program's own list (tests/program/list_languages over the staged
# program, as scripts/ocr.sh --languages gives it), a page of the language's own text is made of
# words of its word list (bench/languages/page_text.py: the program's kept word list of the
# language, else the word list of Tesseract's model of it), drawn by draw_language_page in two
# faces that the recognition data is not made from (Latin, Greek, Cyrillic: Gentium Plus and CMU
# Serif; Japanese, Korean, Chinese: Noto Sans and Noto Serif CJK; Hebrew: Noto Sans and Noto Serif
# Hebrew) at 11 points, 300 and 200 dpi, with light noise (one pixel in 500 flipped) and turned
# 0.4 degrees. Each page is read:
#   program    "quillora -auto JOB -input PAGE", JOB made by scripts/make-job.sh with the language
#              and Unicode text output, in surroundings of its own (tests/run-isolated);
#   engine     the engine alone, in the same language with its allowed characters, zones found by
#              itself (draw_language_page --engine-text);
#   tesseract  "tesseract PAGE - -l MODEL" on one thread, where Debian has a model of the language.
# Characters and words are scored by edit distance against the printed text (draw_language_page
# --score). The table gives, per language and resolution, the character and word accuracy of each
# reader (two pages each); "-" where a reader does not read the language.
#
# Hebrew lines are set in the order they are seen and scored in reading order. Arabic pages are not
# drawn: its joined letters need shaping that the page drawer does not do. E-13B and CMC-7 are read
# as worn cheque lines of the accuracy bench's set (accuracy_bench --make-micr, from this build or
# build/test), the first 12 lines of each font at 300 and 200 dpi, each through the program.
#
# Release build in build/rel (QUILLORA_BENCH_BUILD_DIR), made here if needed. The packages the bench
# needs beyond the build's are in bench/languages/deps.list and are installed when missing.
set -uo pipefail
export OMP_THREAD_LIMIT=1  # Tesseract (the Asian library, the add-ons, the comparison) on one thread
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here="$root/bench/languages"
build=${QUILLORA_BENCH_BUILD_DIR:-$root/build/rel}
only="" tesseract=1 keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --languages) only=" $2 "; shift 2 ;;
    --no-tesseract) tesseract=0; shift ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "languages bench: unknown option $1" >&2; exit 2 ;;
  esac
done

mapfile -t wanted < <(sed -e 's/#.*//' "$here/deps.list" | tr ' ' '\n' | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2 || exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_TESTS=OFF >&2 || exit 1
fi
cmake --build "$build" --parallel "${QUILLORA_JOBS:-3}" \
  --target quillora quillora-remote list_languages draw_language_page >&2 || exit 1
stage="$build/stage" data="$build/data" draw="$build/tests/program/draw_language_page"
kept="$build/tools/ytr/kept"

work=${keep:-$(mktemp -d "${TMPDIR:-/tmp}/languages-bench-XXXXXX")}
mkdir -p "$work/words"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT

# Tesseract's model of a program language code ("" none).
model_of() {
  case "$1" in
    eng|brt) echo eng ;; grm) echo deu ;; frn) echo fra ;; spn) echo spa ;; itl) echo ita ;;
    swd) echo swe ;; dan) echo dan ;; nrw|nyn) echo nor ;; dut) echo nld ;; prt|brz) echo por ;;
    gal) echo glg ;; ice) echo isl ;; grk) echo ell ;; cze) echo ces ;; hun) echo hun ;;
    pol) echo pol ;; rom) echo ron ;; slk) echo slk ;; cro) echo hrv ;; ser) echo srp ;;
    sln) echo slv ;; lux) echo ltz ;; fin) echo fin ;; trk) echo tur ;; rus) echo rus ;;
    bye) echo bel ;; ukr) echo ukr ;; mac) echo mkd ;; bul) echo bul ;; jap) echo jpn ;;
    est) echo est ;; lit) echo lit ;; lav) echo lav ;; afr) echo afr ;; alb) echo sqi ;;
    cat) echo cat ;; iri) echo gle ;; sco) echo gla ;; bas) echo eus ;; bre) echo bre ;;
    cor) echo cos ;; fri) echo fry ;; ind) echo ind ;; mal) echo msa ;; swa) echo swa ;;
    tag) echo fil ;; kor) echo kor ;; sch) echo chi_sim ;; tch) echo chi_tra ;; ara) echo ara ;;
    que) echo que ;; far) echo fao ;; hai) echo hat ;; ceb) echo ceb ;; kur) echo kmr ;;
    ru2) echo rus+eng ;; uk2) echo ukr+eng ;; bu2) echo bul+eng ;; by2) echo bel+eng ;;
    ma2) echo mkd+eng ;; se2) echo srp+eng ;; gr2) echo ell+eng ;; heb) echo heb ;;
    mao) echo mri ;; sun) echo sun ;; ton) echo ton ;; *) echo "" ;;
  esac
}
tessdata=/usr/share/tesseract-ocr/5/tessdata
has_model() { local m; for m in ${1//+/ }; do [ -f "$tessdata/$m.traineddata" ] || return 1; done; }

# The word list of a language: the program's kept list, else the words of Tesseract's model (of
# the first language of a two-language model); prints its path, nothing when there is none.
word_list() {  # word_list CODE
  local code=$1 base=${1%2} model
  case "$code" in ru2) base=rus ;; uk2) base=ukr ;; bu2) base=bul ;; by2) base=bye ;; ma2) base=mac ;;
                  se2) base=ser ;; gr2) base=grk ;; esac
  if [ -s "$kept/$base.kept" ]; then echo "$kept/$base.kept"; return; fi
  model=$(model_of "$base"); model=${model%%+*}
  [ -n "$model" ] && [ -f "$tessdata/$model.traineddata" ] || return 0
  local out="$work/words/$model.txt"
  if [ ! -s "$out" ]; then
    (cd "$work/words" && combine_tessdata -u "$tessdata/$model.traineddata" "$model." >/dev/null 2>&1 &&
      dawg2wordlist "$model.lstm-unicharset" "$model.lstm-word-dawg" "$out" >/dev/null 2>&1)
  fi
  [ -s "$out" ] && echo "$out"
}

faces_of() {  # faces_of NUMBER: two faces, one a line
  case "$1" in
    37|55|56|57) printf '%s\n' /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc \
                   /usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc ;;
    79) printf '%s\n' /usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf \
          /usr/share/fonts/truetype/noto/NotoSerifHebrew-Regular.ttf ;;
    *) printf '%s\n' /usr/share/fonts/truetype/gentiumplus/GentiumPlus-Regular.ttf \
         /usr/share/fonts/truetype/cmu/cmunrm.ttf ;;
  esac
}

# Scores "R N" pairs: sum "characters R N words R N" lines into "chars% words%".
percent() { awk '{ cr += $2; cn += $3; wr += $5; wn += $6 }
  END { if (cn == 0) print "- -"; else printf "%.2f %.2f\n", 100 * cr / cn, 100 * wr / wn }'; }

# The cheque lines of the accuracy bench's set in a magnetic-ink font, the first 12 of each
# resolution, read through the program one line a run.
micr_lines() {  # micr_lines NUMBER NAME DIR
  local n=$1 name=$2 dir=$3 font dpi line
  font=$([ "$n" -eq 93 ] && echo e13b || echo cmc7)
  if [ -z "$micr" ]; then
    printf '%-4s %-24s %4s  %s\n' "$n" "$name" "-" "no cheque line set (accuracy_bench)" > "$dir/rows"
    return 0
  fi
  "$root/tests/run-isolated" env QUILLORA_PROGRAM_DIR="$stage" "$root/scripts/make-job.sh" "$dir/job.vbt" \
    --output "$dir/out.txt" --format 52 --language "$n" >>"$dir/log" 2>&1 || { echo "$n: no job" >&2; return 1; }
  : > "$dir/rows"
  for dpi in 300 200; do
    : > "$dir/program.$dpi"
    for line in "$micr/$font-$dpi-"0[01]?.tif; do
      [ -f "$line" ] && [ "$(basename "$line" .tif | cut -d- -f3)" -lt 12 ] || continue
      rm -f "$dir/out.txt"
      "$root/tests/run-isolated" "$stage/quillora" -auto "$dir/job.vbt" -input "$line" >>"$dir/log" 2>&1
      [ -f "$dir/out.txt" ] || : > "$dir/out.txt"
      "$draw" --score "${line%.tif}.txt" "$dir/out.txt" >> "$dir/program.$dpi"
    done
    printf '%-4s %-24s %4s  %-15s %-15s %-15s\n' "$n" "$name" "$dpi" "$(percent < "$dir/program.$dpi")" \
      "- -" "- -" >> "$dir/rows"
  done
}

one_language() {  # one_language NUMBER CODE NAME: writes the language's table rows to DIR/rows
  local n=$1 code=$2 name=$3 dir="$work/$1" words model flags="" face dpi f p
  mkdir -p "$dir"
  case "$n" in
    58) printf '%-4s %-24s %4s  %s\n' "$n" "$name" "-" "no page drawn (joined letters)" > "$dir/rows"; return 0 ;;
    93|104) micr_lines "$n" "$name" "$dir"; return ;;
  esac
  words=$(word_list "$code")
  if [ -z "$words" ]; then
    printf '%-4s %-24s %4s  %s\n' "$n" "$name" "-" "no word list" > "$dir/rows"
    return 0
  fi
  case "$n" in 37|56|57) flags="--no-spaces" ;; esac
  model=$(model_of "$code")
  has_model "$model" 2>/dev/null || model=""
  "$root/tests/run-isolated" env QUILLORA_PROGRAM_DIR="$stage" "$root/scripts/make-job.sh" "$dir/job.vbt" \
    --output "$dir/out.txt" --format 52 --language "$n" >>"$dir/log" 2>&1 || { echo "$n: no job" >&2; return 1; }
  : > "$dir/rows"
  for dpi in 300 200; do
    : > "$dir/program.$dpi"; : > "$dir/engine.$dpi"; : > "$dir/tesseract.$dpi"
    f=0
    while read -r face; do
      f=$((f + 1)); p="$dir/$dpi-$f"
      [ "$n" -ne 79 ] || flags="--right-to-left $p.logical"
      python3 "$here/page_text.py" "$words" $((n * 10 + f)) $flags > "$p.text" || return 1
      local engine_args=(--engine-text "$p.engine" --data "$data" --language "$n")
      [ "$n" -ne 79 ] || engine_args=()  # the engine does not read Hebrew: the add-on does
      "$draw" "$p.tif" --text "$p.text" --font "$face" --points 11 --dpi "$dpi" --noise 0.002 \
        --turn 0.4 --seed "$f" --truth "$p.truth" "${engine_args[@]}" 2>>"$dir/log" || { echo "$n: draw failed" >&2; return 1; }
      [ "$n" -ne 79 ] || cp "$p.logical" "$p.truth"  # scored in reading order
      rm -f "$dir/out.txt"
      "$root/tests/run-isolated" "$stage/quillora" -auto "$dir/job.vbt" -input "$p.tif" >>"$dir/log" 2>&1
      if [ -f "$dir/out.txt" ]; then mv "$dir/out.txt" "$p.program"; else : > "$p.program"; fi
      "$draw" --score "$p.truth" "$p.program" >> "$dir/program.$dpi"
      [ ${#engine_args[@]} -eq 0 ] || "$draw" --score "$p.truth" "$p.engine" >> "$dir/engine.$dpi"
      if [ "$tesseract" -eq 1 ] && [ -n "$model" ]; then
        tesseract "$p.tif" "$p.tess" -l "$model" >/dev/null 2>&1 || : > "$p.tess.txt"
        "$draw" --score "$p.truth" "$p.tess.txt" >> "$dir/tesseract.$dpi"
      fi
    done < <(faces_of "$n")
    printf '%-4s %-24s %4s  %-15s %-15s %-15s\n' "$n" "$name" "$dpi" "$(percent < "$dir/program.$dpi")" \
      "$(percent < "$dir/engine.$dpi")" "$(percent < "$dir/tesseract.$dpi")" >> "$dir/rows"
  done
}

# The cheque line set, drawn by the accuracy bench of this build or of the test build.
micr=""
for tool in "$build/bench/accuracy/accuracy_bench" "$root/build/test/bench/accuracy/accuracy_bench"; do
  if [ -x "$tool" ] && "$tool" --make-micr "$work/micr" >/dev/null 2>&1; then micr="$work/micr"; break; fi
done

echo "languages bench: $(date -u +%FT%TZ), build $build, pages in $work" >&2
mapfile -t listed < <("$build/tests/program/list_languages" "$stage")
export -f one_language micr_lines word_list model_of has_model faces_of percent
export root here stage data draw kept work tesseract tessdata micr
for line in "${listed[@]}"; do
  IFS=$'\t' read -r n code name <<< "$line"
  [ -z "$only" ] || [[ "$only" == *" $n "* ]] || continue
  printf '%s\t%s\t%s\n' "$n" "$code" "$name"
done | xargs -d '\n' -P "${QUILLORA_JOBS:-3}" -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r n code name <<< "{}"; one_language "$n" "$code" "$name"'
status=$?
printf '%-4s %-24s %4s  %-15s %-15s %-15s\n' "no." "language" "dpi" "program c% w%" "engine c% w%" "tesseract c% w%"
for line in "${listed[@]}"; do
  n=${line%%$'\t'*}
  [ -z "$only" ] || [[ "$only" == *" $n "* ]] || continue
  cat "$work/$n/rows" 2>/dev/null || printf '%-4s %s\n' "$n" "not read"
done
exit "$status"
