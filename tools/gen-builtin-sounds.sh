#!/usr/bin/env bash
# Synthesizes the sounds of the built-in audio library and its index into
# Data/StylesAndTransitions/Sounds: a few short sounds in two groups, made with sox and encoded
# as MP3 with ffmpeg, and "audiolist.ini" listing them. Run again after changing the list:
#   tools/gen-builtin-sounds.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/Data/StylesAndTransitions/Sounds"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# name | group | caption | sox synthesis (after "-n")
sounds=(
  "chime|Effects|Chime|synth 1.2 pluck C5 pluck E5 pluck G5 fade q 0 1.2 0.9"
  "whoosh|Effects|Whoosh|synth 1.0 pinknoise band 800 600 fade h 0.3 1.0 0.6"
  "click|Effects|Click|synth 0.08 sine 1800 fade q 0 0.08 0.06"
  "calm-pad|Music|Calm Pad|synth 6 sine 220 sine 277 sine 330 tremolo 0.5 40 fade h 1 6 1.5"
  "pulse|Music|Pulse|synth 4 square 110 lowpass 600 tremolo 2 90 fade h 0.2 4 0.8"
)

ini="$out/audiolist.ini"
printf '[Main]\r\n' >"$ini"
for entry in "${sounds[@]}"; do
  IFS='|' read -r name group caption synth <<<"$entry"
  # shellcheck disable=SC2086
  sox -q -n -r 44100 -c 2 -b 16 "$tmp/$name.wav" $synth gain -n -3
  ffmpeg -loglevel error -y -i "$tmp/$name.wav" -codec:a libmp3lame -b:a 96k \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$out/$name.mp3"
  printf 'object %s:TAudioItem\r\nCaption=%s\r\nFileName=%s.mp3\r\ngroup=%s\r\nend\r\n' \
    "$name" "$caption" "$name" "$group" >>"$ini"
done
echo "wrote $(ls "$out" | wc -l) files into $out"
