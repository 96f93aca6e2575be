#!/usr/bin/env bash
# Makes the sample project's folder: the two project files of Data/Examples/Sample Project and
# the media they name, made from the photographs of the Debian package lomiri-wallpapers-16.04
# (scripts/setup installs it; see Data/Examples/README for authors and licences):
#   Photos/*.jpg    scaled copies (the portrait one stored on its side with an EXIF orientation)
#   Photos/Fig.png  a photograph cut to a soft-edged oval over transparency
#   Clip.mp4        a 5 s H.264 clip made from two further photographs
#   Music.mp3       56 s of plucked chords made with sox
#   Chime.wav       the sound of one slide
#   tools/make-sample-project.sh OUT_FOLDER [CACHE_FOLDER]
# Needs ImageMagick's convert, ffmpeg and sox. Writes into OUT_FOLDER only; makes each file
# again only when it is missing (delete the folder to start over). With CACHE_FOLDER the media
# are made once there, under a name of this script's own hash, and copied into OUT_FOLDER: the
# build's flavours (release, sanitized) share them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: make-sample-project.sh OUT_FOLDER [CACHE_FOLDER]}
if [ -n "${2:-}" ]; then
    made="$2/sample-project-$(sha256sum "$0" | cut -c1-16)"
    if [ ! -d "$made" ]; then
        mkdir -p "$2"
        making=$(mktemp -d "$2/.making.XXXXXX")
        "$0" "$making"
        rm -f "$making"/*.kov
        # Another build may have made the same folder meanwhile: its copy stands.
        mv -T "$making" "$made" 2>/dev/null || rm -rf "$making"
    fi
    mkdir -p "$out"
    cp -R "$made/." "$out/"
    for f in "Sample Project.kov" "Sample Project FR.kov"; do
        cp "$root/Data/Examples/Sample Project/$f" "$out/$f"
    done
    exit 0
fi
src=${KOV_SAMPLE_PHOTOS:-/usr/share/backgrounds}
if [ ! -e "$src/aitzgorri_by_Aitzol_Berasategi.jpg" ]; then
    echo "make-sample-project: the photographs of lomiri-wallpapers-16.04 are not in $src" \
         "(scripts/setup installs the package)" >&2
    exit 1
fi
mkdir -p "$out/Photos"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A scaled copy: at most 2400 pixels on its long side, no metadata.
photo() {
    local from=$1 to=$2
    [ -e "$out/Photos/$to" ] && return
    convert "$src/$from" -auto-orient -resize '2400x2400>' -strip -quality 86 "$tmp/$to"
    mv "$tmp/$to" "$out/Photos/$to"
}
photo sunset_by_Aitzol_Berasategi.jpg Sunset.jpg
photo aitzgorri_by_Aitzol_Berasategi.jpg Aitzgorri.jpg
photo picosdeeuropa_by_Aitzol_Berasategi.jpg PicosDeEuropa.jpg
photo life_by_Aitzol_Berasategi.jpg Stream.jpg
photo seeding_by_Clements_Engelhardt.jpg Dandelions.jpg
photo Bridge_by_Sander_Klootwijk.jpg Bridge.jpg
photo Dragonfly_by_Bolly.jpg Dragonfly.jpg
photo Picture_1A_by_freespace.jpg Brushes.jpg

# The portrait photograph is stored lying on its side, with the EXIF orientation that stands it
# up again (6: turn a quarter clockwise to show).
if [ ! -e "$out/Photos/Friends.jpg" ]; then
    convert "$src/friends_by_Aitzol_Berasategi.jpg" -auto-orient -resize '2400x2400>' -strip \
        -rotate -90 -quality 86 "$tmp/Side.jpg"
    # An EXIF block of one entry (Orientation = 6) right after the JPEG's start marker.
    python3 - "$tmp/Side.jpg" "$tmp/Friends.jpg" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"\xff\xd8"
tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + \
       struct.pack("<HHII", 0x0112, 3, 1, 6) + struct.pack("<I", 0)
app1 = b"Exif\x00\x00" + tiff
open(sys.argv[2], "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + data[2:])
PY
    mv "$tmp/Friends.jpg" "$out/Photos/Friends.jpg"
fi

# A PNG with transparency: the fig in its bowl inside a soft-edged oval.
if [ ! -e "$out/Photos/Fig.png" ]; then
    convert "$src/Picture_0B_by_freespace.jpg" -resize 1400x948^ -gravity center \
        -extent 1400x948 \
        \( -size 1400x948 xc:black -fill white -draw 'ellipse 700,474 640,430 0,360' \
           -blur 0x14 \) \
        -alpha off -compose CopyOpacity -composite -strip "PNG32:$tmp/Fig.png"
    mv "$tmp/Fig.png" "$out/Photos/Fig.png"
fi

# The clip: two photographs, each slowly zoomed, the second sliding in over the first.
if [ ! -e "$out/Clip.mp4" ]; then
    zoom="scale=1600:900:force_original_aspect_ratio=increase,crop=1600:900,"
    zoom+="zoompan=z='1+0.0012*on':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=1280x720:fps=25"
    ffmpeg -nostdin -loglevel error -y \
        -loop 1 -framerate 25 -t 3 -i "$src/free_by_Peter_Nerlich.jpg" \
        -loop 1 -framerate 25 -t 3 -i "$src/greentock_by_Peter_Nerlich.jpg" \
        -filter_complex "[0:v]$zoom[a];[1:v]$zoom[b];[a][b]xfade=transition=slideleft:duration=1:offset=2,format=yuv420p" \
        -c:v libx264 -preset medium -crf 24 -t 5 -movflags +faststart "$tmp/Clip.mp4"
    mv "$tmp/Clip.mp4" "$out/Clip.mp4"
fi

# The music: plucked chords, two strums a bar, C - Am - F - G, 28 bars of 2 s, with reverb
# and the last 3 s fading out.
if [ ! -e "$out/Music.mp3" ]; then
    strum() {  # name, length in s, notes...
        local name=$1 len=$2
        shift 2
        local specs=() delays=() d=0
        for n in "$@"; do
            specs+=(pl "$n")
            delays+=("$d")
            d=$(awk -v d="$d" 'BEGIN { print d + 0.06 }')
        done
        sox -n -r 44100 "$tmp/$name.wav" synth "$len" "${specs[@]}" delay "${delays[@]}" \
            remix - fade 0 "$len" 0.2 norm -8
    }
    strum C1 1 C3 G3 C4 E4
    strum C2 1 E3 G3 C4 G4
    strum A1 1 A2 E3 A3 C4
    strum A2 1 C3 E3 A3 E4
    strum F1 1 F2 C3 F3 A3
    strum F2 1 A2 C3 F3 C4
    strum G1 1 G2 D3 G3 B3
    strum G2 1 B2 D3 G3 D4
    parts=()
    for _ in 1 2 3 4 5 6 7; do
        parts+=("$tmp/C1.wav" "$tmp/C2.wav" "$tmp/A1.wav" "$tmp/A2.wav" \
                "$tmp/F1.wav" "$tmp/F2.wav" "$tmp/G1.wav" "$tmp/G2.wav")
    done
    sox "${parts[@]}" "$tmp/chords.wav"
    sox "$tmp/chords.wav" -c 2 "$tmp/music.wav" reverb 40 fade t 0 56 3 norm -3
    ffmpeg -nostdin -loglevel error -y -i "$tmp/music.wav" -c:a libmp3lame -b:a 160k \
        "$tmp/Music.mp3"
    mv "$tmp/Music.mp3" "$out/Music.mp3"
fi

# The slide sound: a two-note chime.
if [ ! -e "$out/Chime.wav" ]; then
    sox -n -r 44100 -b 16 "$tmp/chime.wav" synth 1.5 pl E5 pl B5 delay 0 0.15 remix - \
        fade 0 1.5 1 norm -4 channels 2
    mv "$tmp/chime.wav" "$out/Chime.wav"
fi

# The project files (always copied: they are the part that changes).
for f in "Sample Project.kov" "Sample Project FR.kov"; do
    cp "$root/Data/Examples/Sample Project/$f" "$out/$f"
done
