#!/usr/bin/env bash
# Reads a page image through the recognition engine and prints the recognised text.
#
#   scripts/read-page.sh [--auto-zones] [IMAGE]
#
# Without IMAGE it draws a sample page of its own (Linux Libertine, 11 points, 300 dpi), reads it
# and prints its text and its character and word accuracy. IMAGE may be a TIFF or binary PBM page
# (other formats are turned into a bilevel PBM with ImageMagick first, taken as 300 dpi); when a
# text file of the same name with the extension .txt lies beside it, its accuracy is printed too.
# Every page of a multi-page file is read. A file that cannot be read is refused with its reason
# (size, compression, truncated data, resolution); what was assumed about a page (a resolution
# missing or below 100 dpi) is said on standard error.
# With --auto-zones the engine finds the page's zones itself (columns, pictures) instead of
# reading the whole page as one text zone.
#
# On a fresh Debian 12 machine it first installs what the build needs (scripts/install-deps.sh,
# which uses sudo when not run as root), then builds the engine and the page reader in Release
# mode in build/read-page.
#   QUILLORA_READ_BUILD_DIR  build folder (default: build/read-page)
#   QUILLORA_JOBS            parallel jobs (default: the number of processors)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLORA_READ_BUILD_DIR:-$root/build/read-page}
jobs=${QUILLORA_JOBS:-$(nproc)}

zones=()
image=""
for arg in "$@"; do
  case "$arg" in
    --auto-zones) zones=(--auto-zones) ;;
    -h|--help) sed -n '2,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "read-page: unknown option $arg" >&2; exit 2 ;;
    *)
      if [ -n "$image" ]; then echo "read-page: one image at a time" >&2; exit 2; fi
      image=$arg ;;
  esac
done
if [ -n "$image" ] && [ ! -f "$image" ]; then
  echo "read-page: no such file: $image" >&2
  exit 1
fi

"$root/scripts/install-deps.sh" >&2

# Release build of the engine and the page reader only; the tests are not built.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_TESTS=OFF >&2
cmake --build "$build" --parallel "$jobs" --target accuracy_bench >&2
reader="$build/bench/accuracy/accuracy_bench"

if [ -z "$image" ]; then
  exec "$reader" "${zones[@]}" --sample
fi

case "${image,,}" in
  *.tif|*.tiff|*.pbm) exec "$reader" "${zones[@]}" --read "$image" ;;
esac
# Any other image: made bilevel by ImageMagick into a PBM beside a copy of its truth, if any.
work=$(mktemp -d "${TMPDIR:-/tmp}/read-page-XXXXXX")
trap 'rm -rf "$work"' EXIT
base=$(basename "${image%.*}")
convert "$image" -colorspace Gray -threshold 50% "pbm:$work/$base.pbm"
if [ -f "${image%.*}.txt" ]; then cp "${image%.*}.txt" "$work/$base.txt"; fi
"$reader" "${zones[@]}" --read "$work/$base.pbm"
