#!/usr/bin/env bash
# Makes the settings file ("job") of unattended quillora runs by remote commands to a private
# quillora of its own:
#
#   scripts/make-job.sh JOB.vbt --output FILE [--append] [--format CODE] [--language N] [--graphics]
#   quillora -auto JOB.vbt -input page.tif
#
#   --output FILE     the output file the runs write (made absolute; at most 140 characters, the
#                     settings' field, of which the file's own name at most 117, 114 with
#                     --append: it travels in a remote command of at most 131 characters,
#                     "[OUTPUT](NAME,NEW)")
#   --append          the runs add their pages to the output file (default: each run replaces it)
#   --format CODE     output format code (default 52, Unicode text); old codes are mapped to
#                     their successors as the program maps them ("[FMTTEXT]")
#   --language N      recognition language number (default 1, English)
#   --graphics        include graphics in the output (left-to-right languages): the old format
#                     code 20 ("[FMTTEXT](20,off,off)"), which the program maps to RTF with
#                     graphics, is sent before the format
#
# The private quillora runs without a window, with its own runtime, state and settings folders,
# so that it never meets a running quillora; it takes "[LANGUAGE_OCR](N)",
# "[FMTTEXT](CODE,off,off)", "[OUTPUT](FILE,NEW)" (or APPEND) and "[SAVECONFIG](JOB)", then ends
# ("[ENDAPPLICATION]"). The private quillora works in the output's folder and is given the
# output's own name, which it makes absolute. The script fails (status 1) unless every command
# answers 32768, naming the command that did not.
#
#   QUILLORA_PROGRAM_DIR  the folder of quillora and quillora-remote (default: the folder of
#                         quillora on PATH, else build/ocr/stage)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
die() { echo "make-job: $*" >&2; exit 1; }

[ $# -ge 1 ] && [ "${1#-}" = "$1" ] || die "usage: make-job.sh JOB.vbt --output FILE [--append] [--format CODE] [--language N] [--graphics]"
job=$1; shift
output="" format=52 language=1 graphics="" mode=NEW
while [ $# -gt 0 ]; do
  case "$1" in
    --output) [ $# -ge 2 ] || die "--output needs a value"; output=$2; shift 2 ;;
    --append) mode=APPEND; shift ;;
    --format) [ $# -ge 2 ] || die "--format needs a value"; format=$2; shift 2 ;;
    --language) [ $# -ge 2 ] || die "--language needs a value"; language=$2; shift 2 ;;
    --graphics) graphics="[FMTTEXT](20,off,off)"; shift ;;
    *) die "unknown option $1" ;;
  esac
done
[ -n "$output" ] || die "--output is needed"
case "$format" in ''|*[!0-9]*) die "--format takes a number" ;; esac
case "$language" in ''|*[!0-9]*) die "--language takes a number" ;; esac
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac
case "$job" in /*) ;; *) job="$PWD/$job" ;; esac
# One limit for the output's name: the settings' field (140 characters).
[ ${#output} -le 140 ] || die "the output name is longer than 140 characters: $output"
output_dir=$(dirname "$output") output_name=$(basename "$output")
if [ ! -d "$output_dir" ]; then  # a folder made later: the whole name travels
  output_dir=/ output_name=$output
fi
command="[OUTPUT]($output_name,$mode)"
[ ${#command} -le 131 ] || die "the output's file name is longer than $((131 - ${#command} + ${#output_name})) characters: $output_name"
[ ${#job} -le 117 ] || die "the job name is longer than 117 characters: $job"
# The names travel inside "(...,...)": a name holding one of the delimiters cannot be carried.
for name in "$output" "$job"; do
  case "$name" in *[\(\),\[\]]*) die "a name holding ( ) , [ or ] cannot be given: $name" ;; esac
done

dir=${QUILLORA_PROGRAM_DIR:-}
if [ -z "$dir" ]; then
  if command -v quillora >/dev/null 2>&1; then
    dir=$(dirname "$(realpath "$(command -v quillora)")")
  else
    dir="$root/build/ocr/stage"
  fi
fi
dir=$(cd "$dir" 2>/dev/null && pwd) || die "no folder ${QUILLORA_PROGRAM_DIR:-}"
quillora="$dir/quillora" remote="$dir/quillora-remote"
[ -x "$quillora" ] && [ -x "$remote" ] || die "no quillora and quillora-remote in $dir"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-job-XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 0700 "$work/run" "$work/home" "$work/config" "$work/tmp"
export XDG_RUNTIME_DIR="$work/run" QUILLORA_HOME="$work/home" QUILLORA_PROFILE="$work/config/win.ini"
export TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen QUILLORA_UI=batch
unset DISPLAY WAYLAND_DISPLAY
(cd "$output_dir" && exec "$quillora" -nologo) >"$work/quillora.log" 2>&1 &
pid=$!
"$remote" wait --timeout 60000 >/dev/null || { cat "$work/quillora.log" >&2; die "the private quillora did not answer"; }

# One command at a time, so that a refusal names what was refused.
refusal=""
ask() {  # ask WHAT COMMAND: runs the command; a refusal is kept with its answer
  local answer
  answer=$("$remote" execute "$2" 2>&1) && return 0
  [ -n "$refusal" ] || refusal="$1 (\"$2\" answered ${answer:-nothing})"
  return 1
}
ask "the language $language" "[LANGUAGE_OCR]($language)" &&
  { [ -z "$graphics" ] || ask "graphics in the output" "$graphics"; } &&
  ask "the format $format with the language $language" "[FMTTEXT]($format,off,off)" &&
  ask "the output name $output" "$command" &&
  ask "the job file $job" "[SAVECONFIG]($job)" || true
"$remote" execute "[ENDAPPLICATION]" >/dev/null 2>&1 || true
wait "$pid" 2>/dev/null || true
pid=""
[ -z "$refusal" ] || die "the program refused $refusal"
[ -s "$job" ] || die "no job file was written"
