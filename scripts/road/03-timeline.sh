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
shot_until 03-music-dropped 6 \
    tiles find "$shots/03-music-dropped.png" $wx $((wy + 860)) 900 60 547865 >/dev/null ||
    fail "music.mp3 dropped below the slides made no soundtrack clip"
step "3. music.mp3 dragged below the slides' row in the timeline lands on the soundtrack"

# The timeline's places: at its first zoom a slide of 5 s is 100 pixels wide, slide 1 starting
# at the window's left edge; the slides' number labels sit at the foot of the ruler, the
# slides' pictures below them.
tl_scale=20  # pixels per second
tl_label_y=$((wy + 756))
tl_item_y=$((wy + 838))
# The left edges of the number labels along the ruler, as found in a screenshot: a label's
# frame shows its colour at its left and right edges.
label_lefts() { # shot
    convert "$1" -crop "${WIDTH}x1+${wx}+$((tl_label_y - 2))" +repage -depth 8 txt:- |
        awk -F'[ ,:()]+' -v x0="$wx" 'NR > 1 && $3 == 140 && $4 == 170 && $5 == 210 {
            if (!on && n++ % 2 == 0) printf "%d ", x0 + $1; on = 1; next } { on = 0 }' |
        sed 's/ $//'
}
# The colour of the picture of the timeline's slide that starts at second $2 and lasts $3.
item_colour() { # shot start seconds
    mean "$1" "$(echo "$2 $3" | awk -v k="$tl_scale" -v x="$wx" '{ printf "%d", x + ($1 + $2 / 2) * k - 6 }')" \
        $((tl_item_y - 12)) 12 12
}
colour_of() { # IMG number: its colour as "r g b"
    local c=${photo_colours[$1 - 1]}
    printf '%d %d %d' "0x${c:1:2}" "0x${c:3:2}" "0x${c:5:2}"
}
twelve_labels() {
    before=$(label_lefts "$shots/03-before-drag.png")
    [ "$(echo "$before" | wc -w)" = 12 ]
}
shot_until 03-before-drag 10 twelve_labels || fail "the timeline shows labels at $before, not twelve"

# Slide 2 moved to another place: its number label (a hand cursor over it) dragged along the
# ruler into the middle of slide 9 (42.5 s). The slide leaves its place (slide 1 fills it) and
# takes the rest of slide 9's time from there on: IMG_02 now plays ninth.
set -- $(echo "$before" | cut -d' ' -f2)
x0=$(($1 + 6))
x1=$((wx + 425 * tl_scale / 10 + 6))
xdotool mousemove "$x0" "$tl_label_y"
sleep 0.3
xdotool mousedown 1
for s in $(seq 1 15); do
    xdotool mousemove $((x0 + (x1 - x0) * s / 15)) "$tl_label_y"
    sleep 0.05
done
sleep 0.4
shot 03-dragging-slide
xdotool mouseup 1
order=(0 1 3 4 5 6 7 8 9 2 10 11 12)
starts=(0 0 10 15 20 25 30 35 40 42.5 45 50 55)
lengths=(0 10 5 5 5 5 5 5 2.5 2.5 5 5 5)
dragged_order() { # the slides around the moved one show their pictures in the new order
    local i got
    for i in 2 8 9 10; do
        got=$(item_colour "$shots/03-slide-dragged.png" "${starts[i]}" "${lengths[i]}")
        [ "$(distance "$got" "$(colour_of "${order[i]}")")" -le 30 ] || {
            echo "slide $i of the timeline shows $got, not IMG_$(printf %02d "${order[i]}")"
            return 1
        }
    done
}
shot_until 03-slide-dragged 20 dragged_order >/dev/null ||
    fail "after the drag $(dragged_order)"
step "3. slide 2's number label dragged along the ruler into slide 9: IMG_02 plays ninth"

# Two durations typed: a slide clicked on the timeline, "Slide Options..." on the tool bar
# (also in the slide's context menu), its Main page's "Slide duration" field: slide 4 gets 8 s,
# slide 10 6.5 s.
type_duration() { # slide start seconds
    click $(($2 * tl_scale + 20)) $((tl_item_y - wy))
    sleep 0.5
    open_slide_options "$1"
    click_at $((OX + 43)) $((OY + 8))  # Main
    sleep 0.8
    click_at $((OX + 361)) $((OY + 36))  # Slide duration
    xdotool key ctrl+a
    xdotool type --delay 40 "$3"
    sleep 0.5
    shot "03-duration-$1"
    click_at $((OX + 552)) $((OY + 520))  # OK
    wait_for 100 bash -c "! xdotool search --onlyvisible --name '^Slide $1 of 12\$'" ||
        fail "OK left the options of slide $1 open"
    sleep 1
}
type_duration 4 20 8
type_duration 10 48 6.5
typed=("4:8" "10:6.5")
# On the timeline slide 4 is now 160 pixels long and slide 10 130: the labels after them
# moved by 60 and 90 pixels.
want=$(for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    s=$(echo "${starts[i]}" | awk -v i="$i" '{ print $1 + (i > 4) * 3 + (i > 10) * 1.5 }')
    echo -n "$(echo "$s" | awk -v k="$tl_scale" -v x="$wx" '{ printf "%d ", x + $1 * k }')"
done | sed 's/ $//')
labels_moved() {
    py - "$(label_lefts "$shots/03-durations-typed.png")" "$want" <<'PY'
import sys
got, want = ([int(v) for v in a.split()] for a in sys.argv[1:3])
sys.exit(0 if len(got) == len(want) and all(abs(g - w) <= 2 for g, w in zip(got, want)) else 1)
PY
}
shot_until 03-durations-typed 20 labels_moved ||
    fail "the labels are at $(label_lefts "$shots/03-durations-typed.png") after the typed" \
        "durations, not at $want"
step "3. durations typed in the slides' options: slide 4 8 s, slide 10 6.5 s (the timeline's labels moved)"

# The music ends with the show and fades out: a double click on its clip opens the project
# options at their Music page with the clip chosen (its right click's "Audio Clip Options..."
# does the same); "Duration" 1:04.5 (the show's length now) and "Fade out" 10 s, OK. The
# soundtrack's clip then ends where the last slide does. The fade is long: the transitions and
# the style of the steps to come shorten the show by a few seconds, and the music must still
# be fading when it ends.
xdotool mousemove $((wx + 600)) $((wy + 903))
sleep 0.3
xdotool click --repeat 2 --delay 80 1
wait_for 100 xdotool search --onlyvisible --name "^Project Options\$" ||
    fail "a double click on the music's clip opened no options"
dlg=$(xdotool search --onlyvisible --name "^Project Options\$" | head -1)
eval "$(xdotool getwindowgeometry --shell --prefix P "$dlg")"
# The clip's rows are found by their captions' lines in the right column (the page's last 243
# pixels, its captions in their left half): the item's nine rows (play controls, original
# duration, link, offset, start in file, duration, fade in, fade out, volume), then the four of
# the options under them (total duration, repeat, convert, bit rate).
music_rows() { # shot: the caption lines of the Music page's right column
    tiles lines "$1" $((PX + PWIDTH - 240)) $((PY + 20)) 110 $((PHEIGHT - 90))
}
music_panel_shown() {
    shot 03-music-options
    [ "$(music_rows "$shots/03-music-options.png" | wc -l)" -ge 12 ]
}
wait_for 40 music_panel_shown ||
    fail "the Music page shows no rows of the chosen clip:" \
        "$(music_rows "$shots/03-music-options.png" | tr '\n' ' ')"
mapfile -t music_lines < <(music_rows "$shots/03-music-options.png")
music_n=${#music_lines[@]}
music_row_middle() { set -- ${music_lines[$1]}; echo $(($1 + $2 / 2)); }
duration_y=$(music_row_middle $((music_n - 8)))
fadeout_y=$(music_row_middle $((music_n - 6)))
# Duration, Fade in, Fade out and Volume are rows of one panel: evenly spaced.
music_pitch=$(($(music_row_middle $((music_n - 7))) - duration_y))
for k in 6 5; do
    d=$(($(music_row_middle $((music_n - k))) - $(music_row_middle $((music_n - k - 1))) -
        music_pitch))
    [ "$d" -ge -3 ] && [ "$d" -le 3 ] ||
        fail "the Music page's rows are not where the clip's panel puts them:" \
            "$(tr '\n' ' ' <<<"${music_lines[*]}")"
done
click_at $((PX + PWIDTH - 85)) "$duration_y"  # Duration
xdotool key ctrl+a
xdotool type --delay 40 "1:04.5"
xdotool key Tab
sleep 0.3
click_at $((PX + PWIDTH - 85)) "$fadeout_y"  # Fade out
xdotool key ctrl+a
xdotool type --delay 40 10
xdotool key Tab
sleep 0.8
shot 03-music-fade
fade_seconds=10
click_at $((PX + 523)) $((PY + 470))  # OK
wait_for 100 bash -c '! xdotool search --onlyvisible --name "^Project Options\$"' ||
    fail "OK left the project options open"
clip_end() { # the right end of the soundtrack's clip in the last screenshot
    convert "$shots/03-music-faded.png" -crop "${WIDTH}x1+${wx}+$((wy + 900))" +repage -depth 8 \
        txt:- | awk -F'[ ,:()]+' -v x0="$wx" '
        NR > 1 && $3 < 110 && $4 > 100 && $4 < 150 && $5 < 130 { x = $1 }
        END { print x0 + x }'
}
clip_at_show_end() {
    local d=$(($(clip_end) - wx - 645 * tl_scale / 10))
    [ "$d" -ge -4 ] && [ "$d" -le 4 ]
}
shot_until 03-music-faded 20 clip_at_show_end ||
    fail "the soundtrack's clip ends at x = $(clip_end), not with the show at" \
        "$((wx + 645 * tl_scale / 10))"
step "3. the music's clip (double click: its options) lasts the show (1:04.5) and fades out" \
    "over $fade_seconds s"
