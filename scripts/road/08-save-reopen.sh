# Step 8 of the road from nothing (sourced by scripts/author-sample): Ctrl+S saves the new
# project where its Save As dialog proposes (the home folder, under the project's name); File >
# Exit closes the program; started again, the program opens the project by itself, and File >
# Recent Projects names it and opens it again. Sets project_file.

# Whether a process has ended (a zombie has).
gone() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }
# The slide list from its start with slide 1 selected, as a signature of its first tiles.
slide_strip() { # shot name
    xdotool mousemove $((wx + 960)) $((wy + 850))
    sleep 0.2
    xdotool click --repeat 12 --delay 30 4
    sleep 0.5
    click $((85 + 15)) $((833 + 15))
    sleep 0.8
    shot "$1"
    tiles sig "$shots/$1.png" $((wx + 10)) $((wy + 800)) $((WIDTH - 20)) 90
}
# Waits up to $2 seconds until the slide list shows the signature $1 (thumbnails come one by
# one); the distance in strip_distance.
wait_strip() { # signature seconds name
    local deadline=$((SECONDS + $2))
    while :; do
        strip_distance=$(tiles nearest "$(slide_strip "$3")" "$1" | cut -d' ' -f2)
        [ "${strip_distance%.*}" -lt 4 ] && return 0
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 1
    done
}

# 8. The Slides tab, slide 1 selected, the list at its start: what the reopened project must show.
click 1745 986
sleep 1
strip_before=$(slide_strip 08-before-save)
marker="$scratch/08-marker"
touch "$marker"
sleep 1.1
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key ctrl+s
# A project never saved asks for its name and place: the proposed ones are taken.
if wait_for 100 xdotool search --onlyvisible --name "^Save As\$"; then
    sleep 0.5
    shot 08-save-as
    xdotool key Return
    wait_for 100 bash -c '! xdotool search --onlyvisible --name "^Save As$"' ||
        fail "Return left the Save As dialog open"
fi
saved_now() { find "$home" -maxdepth 2 -name '*.kov' -newer "$marker" | grep . >/dev/null; }
wait_for 100 saved_now || fail "Ctrl+S wrote no project file under $home"
project_file=$(find "$home" -maxdepth 2 -name '*.kov' -newer "$marker" | head -1)
[ "$(grep -c '^\[Slide[0-9]*\]' "$project_file")" = 12 ] ||
    fail "the saved project holds $(grep -c '^\[Slide[0-9]*\]' "$project_file") slides, not 12"
# The title typed in step 5 (when it ran) is saved whole, every letter of it (xdotool types
# those the layout lacks through a key it maps for a moment).
[ -z "${title_text:-}" ] || tr -d '\r' <"$project_file" | sed 's/^ *//' | grep -xF "Text=$title_text" >/dev/null ||
    fail "the saved project holds the title as: $(tr -d '\r' <"$project_file" | grep -a '^ *Text=' | head -3)"
sleep 0.5
shot 08-saved
step "8. Ctrl+S saved the project as $project_file (12 slides)"

# File > Exit ("x"): the saved project closes without a question and the program ends.
open_menu File 16 20 08-menu
xdotool key x
wait_for 150 gone "$studio_pid" || fail "File > Exit left the program running"
wait "$studio_pid" 2>/dev/null || true
step "8. File > Exit closed the program"

# Started again: the last project opens by itself, its slides as they were.
show_name=$(basename "$project_file" .kov)
show_title="^$show_name - KOV Vantor Studio\$"
start_studio "$show_title" ||
    fail "started again, the program does not show \"$show_name\""
sleep 1
click 1745 986
wait_strip "$strip_before" 90 08-restarted ||
    fail "the restarted program's slide list differs from the saved one's (distance $strip_distance)"
step "8. started again, the program opens \"$show_name\" by itself: the slide list as saved"

# File > Recent Projects ("r") names the project first; Return opens it again.
open_menu File 16 20 08-menu
xdotool key r
sleep 0.8
shot 08-recent
xdotool key Return
sleep 2
wait_for 100 xdotool search --onlyvisible --name "$show_title" || fail "the recent list did not open \"$show_name\""
win=$(xdotool search --onlyvisible --name "$show_title" | head -1)
wait_strip "$strip_before" 60 08-reopened ||
    fail "the project opened from the recent list shows another slide list (distance $strip_distance)"
step "8. File > Recent Projects opens \"$show_name\" again: the slide list as saved"
