#!/usr/bin/env bash
# The link launcher of the fuzz targets' link checks: runs the link command given with its
# output sent to /dev/null, and on success leaves an empty file where the program would be, as
# the build's mark that the check passed. The check is that the link resolves; a program of
# every target would cost some 20 MB of disk each.
set -euo pipefail
args=()
out=
while [ $# -gt 0 ]; do
    if [ "$1" = -o ] && [ $# -gt 1 ]; then
        out=$2
        args+=(-o /dev/null)
        shift 2
    else
        args+=("$1")
        shift
    fi
done
"${args[@]}"
[ -z "$out" ] || : >"$out"
