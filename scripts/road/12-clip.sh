# Step 12 of the road from nothing (sourced by scripts/author-sample): a video on a slide, seen
# in the objects editor.
# - A 4-s clip of one colour, 640 x 360, H.264 (as a phone or ffmpeg writes one), beside the
#   pictures as "zoo.mp4" (the file list's last file), is dragged from the end of the file list
#   onto the end of the slide list: a slide of its own.
# - Ctrl+B opens the objects editor on it: the view shows the clip's colour over a box of 16:9
#   (the clip's own picture and shape, not the grey 4:3 plate of a video not found).
# - Close; a click on the clip's tile and Delete take its slide out again.
# Needs step 11 (the recovered project open with its 12 slides) and the helpers of step 5
# (title_find, view_area).
clip_rgb=C83CA0
ffmpeg -v error -y -f lavfi -i "color=c=0x$clip_rgb:size=640x360:rate=25:duration=4" \
    -c:v libx264 -pix_fmt yuv420p "$media/zoo.mp4"
click 1745 986
sleep 1
shot 12-start
list_area="$((wx + 200)) $((wy + 60)) 500 $((HEIGHT - 300))"
at=$(tiles find "$shots/12-start.png" $list_area "${photo_colours[0]}") ||
    fail "IMG_01 does not show in the file list"
click_at $at
sleep 0.5
xdotool key End
# The clip's tile shows its first frame: its colour, once the list's worker has read it.
clip_tile() { shot 12-list-end && tiles find "$shots/12-list-end.png" $list_area "#$clip_rgb"; }
wait_for 100 clip_tile >/dev/null || fail "zoo.mp4 shows no picture of its own at the end of the file list"
set -- $(clip_tile)
from_x=$1
from_y=$2
xdotool mousemove $((wx + 960)) $((wy + 850))
sleep 0.3
xdotool click --repeat 15 --delay 30 5
sleep 1
to_x=$((wx + WIDTH - 12))
to_y=$((wy + 850))
xdotool mousemove "$from_x" "$from_y" mousedown 1
for s in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((from_x + (to_x - from_x) * s / 10)) $((from_y + (to_y - from_y) * s / 10))
    sleep 0.05
done
sleep 0.4
xdotool mouseup 1
sleep 2
shot 12-clip-slide
step "12. zoo.mp4 (a 640 x 360 H.264 clip) dragged from the file list to the end of the slide list"

# Ctrl+B: the objects editor on slide 13, the clip's colour over a 16:9 box in its view.
xdotool key ctrl+b
wait_for 150 xdotool search --onlyvisible --name " - Slide 13 of 13\$" ||
    fail "Ctrl+B opened no objects editor on the clip's slide (13 of 13)"
clip_shown() { shot 12-editor && title_find "$shots/12-editor.png" $view_area "$clip_rgb" 24 >/dev/null; }
wait_for 200 clip_shown || fail "the objects editor's view shows no picture of the clip (colour #$clip_rgb)"
read -r _ _ cw ch <<<"$(title_find "$shots/12-editor.png" $view_area "$clip_rgb" 24)"
py -c "import sys; w, h = map(int, sys.argv[1:]); sys.exit(abs(w / h - 16 / 9) > 0.05)" "$cw" "$ch" ||
    fail "the clip's picture in the objects editor is ${cw} x ${ch}, not 16:9"
step "12. Ctrl+B: the objects editor shows the clip's own picture, ${cw} x ${ch} (16:9)"

click 1872 20
wait_for 100 bash -c '! xdotool search --onlyvisible --name " - Slide 13 of 13$"' ||
    fail "Close left the objects editor open"
sleep 1
xdotool mousemove $((wx + 960)) $((wy + 850))
sleep 0.3
xdotool click --repeat 15 --delay 30 5
sleep 0.8
# The list's end shows the clip's tile (its colour); a click selects it, Delete takes it out.
strip_end="$wx $((wy + 800)) $WIDTH 90"
clip_in_strip() { shot "$1" && tiles find "$shots/$1.png" $strip_end "#$clip_rgb" >/dev/null; }
wait_for 100 clip_in_strip 12-strip-end || fail "the slide list's end shows no tile of the clip"
set -- $(tiles find "$shots/12-strip-end.png" $strip_end "#$clip_rgb")
click_at "$1" "$2"
sleep 0.5
xdotool key Delete
clip_gone() { ! clip_in_strip 12-deleted; }
wait_for 100 clip_gone ||
    fail "Delete left the clip's slide in the slide list"
step "12. Close, and Delete on the clip's tile: the slide list ends without it"
