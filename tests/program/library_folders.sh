#!/usr/bin/env bash
# The program loads its libraries from its own folder and the system's only (run under
# tests/run-isolated): a library planted in the working directory under the name of each library
# the program needs is never loaded, and the program starts as it would anywhere else.
#   library_folders.sh QUILLORA PLANTED_LIBRARY
set -uo pipefail
q=$1 planted=$2
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; exit 1; }

needed=$(objdump -p "$q" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "no library named by $q"
for name in $needed; do
  [ -e "$(dirname "$q")/$name" ] || cp "$planted" "$work/$name"
done
# An argument holding a double quote is refused once the program runs: its libraries are loaded.
(cd "$work" && "$q" 'a"b' > "$work/start.out" 2>&1); status=$?
[ ! -e "$work/planted-library-loaded" ] || fail "a library of the working directory was loaded"
[ $status -eq 1 ] && grep -q "double quote is refused" "$work/start.out" ||
  fail "the program did not start from a working directory holding libraries ($status): $(head -3 "$work/start.out")"
echo "library folders: ok"
