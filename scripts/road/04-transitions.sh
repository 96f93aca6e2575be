# Step 4 of the road from nothing (sourced by scripts/author-sample): three transitions chosen by
# search in the slides' options, one of them given a longer duration.

# The timeline's places (as step 3 found them): a second is 20 pixels, slide 1 starts at the
# window's left edge; the slides' pictures lie below the ruler, each slide's transition a bar
# in the band between the ruler and its picture, as long as the transition.
tl_scale=20
tl_item_y=$((wy + 838))
tl_bar_y=$((wy + 770))
# The slides' starts in seconds as steps 2 and 3 left them (12 slides of 5 s; step 3 moved slide
# 2 into slide 9 and typed 8 s for slide 4 and 6.5 s for slide 10).
tr_starts=(0 0 10 15 20 28 33 38 43 45.5 48 54.5 59.5)
[ -n "${order+set}" ] || tr_starts=(0 0 5 10 15 20 25 30 35 40 45 50 55)
# The Timeline tab (the walk may come here from the Slides tab).
click 1851 986
sleep 1.5
tr_x() { echo "$1" | awk -v k="$tl_scale" -v x="$wx" '{ printf "%d", x + $1 * k }'; }

# 4. Slide by slide: a click on the slide in the timeline, "Slide Options..." on the tool bar,
# its Transition page, the name typed in the list's search box ("Name?"), the one transition
# left in the list clicked; with a time, the transition's duration typed in its field under the
# preview; OK.
choose_transition() { # slide query [seconds]
    click_at $(($(tr_x "${tr_starts[$1]}") + 20)) "$tl_item_y"
    sleep 0.5
    open_slide_options "$1"
    click_at $((OX + 43)) $((OY + 36))  # Transition
    sleep 1
    [ "$1" = 3 ] && shot 04-transition-page
    click_at $((OX + 220)) $((OY - 3))  # the search box
    xdotool key ctrl+a
    xdotool type --delay 40 "$2"
    sleep 1
    shot "04-search-$2"
    # The first transition found (under its group), clicked until its row is highlighted: a
    # busy program may filter the list only after the first click. The name is the only one
    # the search left.
    local row deadline=$((SECONDS + 10 * wait_scale))
    while :; do
        click_at $((OX + 188)) $((OY + 46))
        sleep 1
        shot "04-chosen-$1"
        row=$(mean "$shots/04-chosen-$1.png" $((OX + 240)) $((OY + 40)) 40 10)
        [ "$(distance "$row" "0 120 215")" -le 60 ] && break
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "the search \"$2\" left no transition chosen for slide $1 (row colour $row)"
    done
    if [ -n "${3:-}" ]; then
        click_at $((OX + 439)) $((OY + 247))  # Transition effect duration
        xdotool key ctrl+a
        xdotool type --delay 40 "$3"
        xdotool key Tab
        sleep 0.5
    fi
    shot "04-transition-$1"
    click_at $((OX + 552)) $((OY + 520))  # OK
    wait_for 100 bash -c "! xdotool search --onlyvisible --name '^Slide $1 of 12\$'" ||
        fail "OK left the options of slide $1 open"
    sleep 1
}
shot 04-before
choose_transition 3 gates
choose_transition 6 curl 3
choose_transition 11 push
transitions=("3:gates" "6:curling" "11:push")
transition_seconds="6:3"
# On the timeline the bar of slide 6's transition (in the band above its picture) reaches 3 s
# past the slide's start now, where before it ended at 2 s.
x=$(($(tr_x "${tr_starts[6]}") + 5 * tl_scale / 2))
before=$(mean "$shots/04-before.png" $((x - 4)) $((tl_bar_y - 2)) 8 4)
bar_grown() {
    after=$(mean "$shots/04-transitions.png" $((x - 4)) $((tl_bar_y - 2)) 8 4)
    [ "$(distance "$after" "$before")" -ge 20 ]
}
deadline=$((SECONDS + 10 * wait_scale))
while [ "$SECONDS" -lt "$deadline" ]; do
    shot 04-transitions
    bar_grown && break
    sleep 0.5
done
bar_grown ||
    fail "slide 6's transition bar did not grow to 3 s (colour $before before, $after after)"
# Every slide keeps a transition: its bar, a second into it, is as it was (slide 6's only grew).
bar_at() { mean "$1" $(($(tr_x "${tr_starts[$2]}") + tl_scale - 4)) $((tl_bar_y - 2)) 8 4; }
lost=""
for n in 1 2 3 4 5 6 7 8 9 10 11 12; do
    [ "$(distance "$(bar_at "$shots/04-before.png" "$n")" "$(bar_at "$shots/04-transitions.png" "$n")")" -lt 20 ] ||
        lost+=" $n"
done
[ -z "$lost" ] || fail "after step 4 the transition bars of slides$lost changed: a slide's" \
    "transition changed the others'"
step "4. transitions chosen by search in the slides' options: slide 3 Gates, 6 Page curl" \
    "(its duration typed: 3 s, its bar on the timeline grew), 11 Push; the other slides' bars stay"

# A tile's transition button ("AB" and the duration, at the tile's top left) edits its own
# slide, whichever is selected, and opens on the Transition page: slide 6 selected, tile 4's
# button. Slide 4 plays the project's default, which the list shows chosen although the search
# box last held "push" (slide 11's): the row under it, the default with a duration of its own,
# clicked, 1.5 s typed in its duration field, OK: tile 4's duration changes, tile 6's stays.
slides_at_start
click $((95 + 5 * 198)) 877
sleep 0.8
shot 04-tiles-before
tile_label() { mean "$1" $((wx + 43 + ($2 - 1) * 198)) $((wy + 801)) 22 18; }
click $((25 + 3 * 198)) 811
wait_for 100 xdotool search --onlyvisible --name "^Slide 4 of 12\$" ||
    fail "tile 4's transition button opened no options of slide 4 (slide 6 selected)"
dlg=$(xdotool search --onlyvisible --name "^Slide 4 of 12\$" | head -1)
eval "$(xdotool getwindowgeometry --shell --prefix O "$dlg")"
sleep 1
shot 04-tile-button
click_at $((OX + 188)) $((OY + 93))  # Project default, own duration
sleep 1
shot 04-tile-own-duration
click_at $((OX + 439)) $((OY + 247))  # Transition effect duration
xdotool key ctrl+a
xdotool type --delay 40 1.5
xdotool key Tab
sleep 0.5
click_at $((OX + 552)) $((OY + 520))  # OK
wait_for 100 bash -c "! xdotool search --onlyvisible --name '^Slide 4 of 12\$'" ||
    fail "OK left the options of slide 4 open"
tile_4_changed() {
    [ "$(distance "$(tile_label "$shots/04-tiles-before.png" 4)" "$(tile_label "$shots/04-tiles-after.png" 4)")" -ge 8 ]
}
shot_until 04-tiles-after 10 tile_4_changed ||
    fail "tile 4's transition button and 1.5 s left tile 4's duration as it was (did the last" \
        "search hide slide 4's transition?)"
[ "$(distance "$(tile_label "$shots/04-tiles-before.png" 6)" "$(tile_label "$shots/04-tiles-after.png" 6)")" -lt 8 ] ||
    fail "tile 4's transition button changed slide 6's transition (the selected slide)"
transition_seconds="6:3 4:1.5"
step "4. tile 4's transition button (slide 6 selected) opens slide 4's Transition page with its" \
    "transition shown whatever the last search was: 1.5 s of its own changes tile 4 only"
