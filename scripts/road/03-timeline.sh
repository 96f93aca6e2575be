# Step 3 of the road from nothing (sourced by scripts/author-sample): the show timeline.

# 3. The show timeline: the Timeline tab; music.mp3 (the file list's last file: a click on
# IMG_12, found by its colour, and End) dragged below the slides' row lands on the
# soundtrack as a clip (its green shows under the slides).
click 1851 986
sleep 1.5
shot 03-timeline
at=$(tiles find "$shots/03-timeline.png" $list_area "${photo_colours[11]}") ||
    fail "IMG_12 does not show in the file list"
click_at $at
sleep 0.3
xdotool key End
sleep 0.8
shot 03-music-selected
set -- $((wx + 468)) $((wy + 613))
xdotool mousemove "$1" "$2" mousedown 1
for s in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $(($1 + (wx + 600 - $1) * s / 10)) $(($2 + (wy + 883 - $2) * s / 10))
    sleep 0.05
done
sleep 0.4
xdotool mouseup 1
sleep 3
shot 03-music-dropped
tiles find "$shots/03-music-dropped.png" $wx $((wy + 860)) 900 60 547865 >/dev/null ||
    fail "music.mp3 dropped below the slides made no soundtrack clip"
step "3. music.mp3 dragged below the slides' row in the timeline lands on the soundtrack"
