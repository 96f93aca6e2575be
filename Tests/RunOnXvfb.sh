#!/usr/bin/env bash
# RunOnXvfb.sh "SERVER ARGUMENTS" COMMAND [ARGUMENT...]
# Runs COMMAND on an Xvfb server of its own and ends with COMMAND's status. The server picks a
# free display number itself and reports it (-displayfd), so tests started at the same moment
# never share a server; xvfb-run -a guesses the number from lock files and two runs can both
# take one, the second then talking to the first's server until it goes away.
set -u
server_args=$1
shift
# Xvfb's own default is 100 dots per inch; the cases are written for the common 96 unless they
# ask for another resolution.
case " $server_args " in
    *" -dpi "*) ;;
    *) server_args="$server_args -dpi 96" ;;
esac
dir=$(mktemp -d) || exit 1
# shellcheck disable=SC2086  # the server's arguments are a list of words
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT
for _ in $(seq 600); do
    [[ -s $dir/display ]] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "RunOnXvfb: Xvfb did not start:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.05
done
number=$(tr -dc 0-9 <"$dir/display")
if [[ -z $number ]]; then
    echo "RunOnXvfb: Xvfb gave no display number in 30 s" >&2
    exit 1
fi
export DISPLAY=":$number"
"$@"
status=$?
# The server tries the numbers from 0 and says so of each one another server holds: only what
# it said of its own display helps.
if [[ $status -ne 0 && -s $dir/log ]]; then
    said=$(grep -v -e 'already active for display' -e 'server already running' \
        -e 'If this server is no longer running' -e 'and start again' -e '^[[:space:]]*$' \
        -e 'SocketUNIXCreateListener' -e 'MakeAllCOTSServerListeners' "$dir/log")
    if [[ -n $said ]]; then
        echo "RunOnXvfb: what Xvfb said on :$number:" >&2
        echo "$said" >&2
    fi
fi
exit $status
