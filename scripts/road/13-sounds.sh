# Step 13 of the road from nothing (sourced by scripts/author-sample): the sound library.
# - Project Options (the tool bar), its Music page, "Sound library": a list opens below the
#   button, each row with a sound's name and its length inside the row: five rows under
#   "All sounds", three under "Effects", nothing below them.
# - A click below the rows leaves "Add" greyed; a click on Whoosh lights it. The list's Cancel
#   and the options' Cancel close both.
# Needs the helpers of step 5 (field_ink).
click 239 20
wait_for 100 xdotool search --onlyvisible --name "^Project Options\$" ||
    fail "13. the tool bar's Project Options opened no dialog"
dlg=$(xdotool search --onlyvisible --name "^Project Options\$" | head -1)
eval "$(xdotool getwindowgeometry --shell --prefix O "$dlg")"
sleep 1
click_at $((OX + 31)) $((OY + 37))
sleep 1
click_at $((OX + 541)) $((OY + 4))
sleep 1.5
# The list's place (below the button), its rows 23 pixels apart.
lx=$((OX + 495))
ly=$((OY + 19))
row_top() { echo $((ly + 3 + ($1 - 1) * 23)); }
# Rows 1 to $2 each show a name and a length, and the row below them is empty.
rows_shown() { # shot count
    local n
    for n in $(seq 1 "$2"); do
        [ "$(field_ink "$shots/$1.png" $((lx + 92)) "$(row_top "$n")" 180 16)" -ge 10 ] || return 1
        [ "$(field_ink "$shots/$1.png" $((lx + 370)) "$(row_top "$n")" 46 16)" -ge 10 ] || return 1
    done
    [ "$(field_ink "$shots/$1.png" $((lx + 92)) "$(row_top $(($2 + 1)))" 320 16)" = 0 ]
}
all_shown() { shot 13-all-sounds && rows_shown 13-all-sounds 5; }
wait_for 100 all_shown || fail "13. the sound library's All sounds does not show five rows with names and lengths"
click_at $((lx + 25)) $((ly + 34))
effects_shown() { shot 13-effects && rows_shown 13-effects 3; }
wait_for 50 effects_shown || fail "13. the sound library's Effects does not show three rows with names and lengths"
step "13. Project Options > Music > Sound library: five sounds under All sounds, three under Effects," \
    "each row with its name and length"
# The Add button's brightest text: white when it can be pressed, grey when not.
add_lit() { # shot
    convert "$shots/$1.png" -crop 80x22+$((lx + 242))+$((ly + 207)) +repage -colorspace gray \
        -format '%[fx:maxima*255 > 200]' info:
}
click_at $((lx + 200)) $((ly + 150))
sleep 0.8
shot 13-below-rows
[ "$(add_lit 13-below-rows)" = 0 ] || fail "13. a click below the rows made Add pressable"
click_at $((lx + 200)) $((ly + 34))
add_lit_now() { [ "$(add_lit 13-whoosh)" = 1 ]; }
shot_until 13-whoosh 10 add_lit_now || fail "13. a click on Whoosh left Add greyed"
click_at $((lx + 372)) $((ly + 219))
sleep 0.8
click_at $((OX + 615)) $((OY + 470))
wait_for 100 bash -c '! xdotool search --onlyvisible --name "^Project Options$"' ||
    fail "13. Cancel left Project Options open"
step "13. a click below the rows leaves Add greyed, one on Whoosh lights it; Cancel closes both"
