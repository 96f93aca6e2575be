# Step 11 of the road from nothing (sourced by scripts/author-sample): three mistakes, each
# answered with a clear message and nothing lost.
# - A damaged JPEG among the pictures, dragged onto the end of the slide list: its slide says
#   that its picture cannot be read; the slides before it stay as they were.
# - The project's folder made read-only, then Ctrl+S: a box names the folder; the project stays
#   open and changed; Save As into another folder saves it.
# - An unsaved edit (the damaged slide deleted), then SIGKILL: the next start opens the
#   recovered project, which holds the edit.
# Needs step 8 (project_file, and its helpers gone, slide_strip, wait_strip).
[ -n "${project_file:-}" ] || fail "11. no saved project (step 8 sets project_file)"
folder=$(dirname "$project_file")
show_name=$(basename "$project_file" .kov)
slides_in() { grep -c '^\[Slide[0-9]*\]' "$1"; }
# The tool bar's Save button (the third) is lit while the project has unsaved changes.
save_lit() { # shot
    local top
    top=$(client_top)
    mean "$1" $((wx + 89)) $((top + 37)) 10 10 | awk '{ print ($1 + $2 + $3 > 3 * 150) }'
}

# 11.1 The damaged picture: a JPEG's first bytes, then noise, beside the others.
py -c "
import random, sys
random.seed(13)
sys.stdout.buffer.write(b'\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00' +
                        bytes(random.randrange(256) for _ in range(40000)))" >"$media/IMG_13.jpg"
# The Slides tab; the file list's last files: a click on IMG_01 (found by its colour) and End
# take the list down to music.mp3; IMG_13 is the tile right of IMG_12.
click 1745 986
sleep 1
shot 11-start
list_area="$((wx + 200)) $((wy + 60)) 500 $((HEIGHT - 300))"
at=$(tiles find "$shots/11-start.png" $list_area "${photo_colours[0]}") ||
    fail "IMG_01 does not show in the file list"
click_at $at
sleep 0.5
xdotool key End
sleep 1.5
shot 11-list-end
set -- $(tiles find "$shots/11-list-end.png" $list_area "${photo_colours[11]}") ||
    fail "IMG_12 does not show at the end of the file list"
from_x=$(($1 + 175))
from_y=$2
# The slide list scrolled to its end; the drop goes right of the last tile.
xdotool mousemove $((wx + 960)) $((wy + 850))
sleep 0.3
xdotool click --repeat 15 --delay 30 5
sleep 1
shot 11-before-drop
to_x=$((wx + WIDTH - 12))
to_y=$((wy + 850))
xdotool mousemove "$from_x" "$from_y" mousedown 1
for s in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((from_x + (to_x - from_x) * s / 10)) $((from_y + (to_y - from_y) * s / 10))
    sleep 0.05
done
sleep 0.4
xdotool mouseup 1
# The new last tile shows the load-error plate: grey, with light text, where a picture was
# (read until the program has tried the picture).
strip="$wx $((wy + 800)) $WIDTH 90"
plate_shown() {
    plate=$(mean "$shots/11-damaged-slide.png" $((to_x - 150)) $((wy + 820)) 100 60)
    [ "$(distance "$plate" "88 88 88")" -le 30 ]
}
shot_until 11-damaged-slide 20 plate_shown ||
    fail "the last slide tile shows $plate, not the grey load-error plate"
# The preview shows the new slide: its plate says the picture cannot be read ("Image load
# error: IMG_13.jpg", light letters on grey).
step "11. a damaged IMG_13.jpg dragged to the end of the slide list: its slide shows the load-error plate"
# The slides before it are as they were: the list from its start, slide 1 selected.
wait_strip "$strip_before" 30 11-after-drop ||
    fail "the slides before the damaged one changed (distance $strip_distance)"
step "11. the twelve slides before it are unchanged"

# 11.2 The project's folder read-only (its mode bits: the program asks them, root or not),
# Ctrl+S: a box names the folder, the project stays open and changed.
chmod a-w "$folder"
xdotool windowactivate --sync "$win" 2>/dev/null || true
stamp=$(stat -c %Y "$project_file")
lit_in() { [ "$(save_lit "$shots/$1.png")" = "$2" ]; }  # shot 0|1
shot_until 11-changed 10 lit_in 11-changed 1 || fail "the changed project's Save button is not lit"
xdotool key ctrl+s
wait_for 100 xdotool search --onlyvisible --name "^KOV Vantor Studio\$" ||
    { chmod u+w "$folder"; fail "Ctrl+S into a read-only folder said nothing"; }
sleep 0.5
shot 11-read-only
box=$(xdotool search --onlyvisible --name "^KOV Vantor Studio\$" | head -1)
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^KOV Vantor Studio$"' ||
    { chmod u+w "$folder"; fail "Return left the box open"; }
sleep 0.5
shot 11-still-open
[ "$(stat -c %Y "$project_file")" = "$stamp" ] || fail "the read-only folder's project was written"
xdotool search --onlyvisible --name "^$show_name - KOV Vantor Studio\$" >/dev/null ||
    fail "the project did not stay open"
shot_until 11-still-open 10 lit_in 11-still-open 1 || fail "the project no longer counts as changed"
step "11. Ctrl+S into the read-only folder: a box (11-read-only) names it; the project stays open, changed"

# Save As (Shift+Ctrl+S): the dialog opens in the project's folder; a double click on its first
# row, "My Pictures", and Return save there.
xdotool key shift+ctrl+s
wait_for 100 xdotool search --onlyvisible --name "^Save As\$" || fail "Shift+Ctrl+S opened no Save As dialog"
dialog=$(xdotool search --onlyvisible --name "^Save As\$" | head -1)
eval "$(xdotool getwindowgeometry --shell --prefix A "$dialog")"
sleep 0.8
shot 11-save-as
xdotool mousemove $((AX + 70)) $((AY + 38)) click --repeat 2 --delay 80 1
sleep 1
shot 11-save-as-pictures
xdotool key Return
wait_for 100 bash -c '! xdotool search --onlyvisible --name "^Save As$"' ||
    fail "Return left the Save As dialog open"
saved_as="$media/$show_name.kov"
wait_for 100 test -s "$saved_as" || fail "Save As wrote no $saved_as"
chmod u+w "$folder"
[ "$(slides_in "$saved_as")" = 13 ] || fail "the project saved elsewhere holds $(slides_in "$saved_as") slides"
grep -q 'IMG_13.jpg' "$saved_as" || fail "the project saved elsewhere lost the damaged slide"
shot_until 11-saved-elsewhere 10 lit_in 11-saved-elsewhere 0 || fail "saved, the project still counts as changed"
step "11. Save As into My Pictures saves all 13 slides there"

# 11.3 An unsaved edit, the damaged slide deleted (it is the selected one after the drop: a
# click on it first, at the end of the list), then SIGKILL once the recovery copy is written.
recovery="$XDG_CONFIG_HOME/KovVantorStudio/RecoveredProjects"
touch "$scratch/11-marker"
sleep 1.1
xdotool mousemove $((wx + 960)) $((wy + 850))
sleep 0.3
xdotool click --repeat 15 --delay 30 5
sleep 0.8
click_at $((to_x - 100)) $((wy + 850))
sleep 0.5
xdotool key Delete
sleep 1
shot 11-unsaved-edit
copied() { find "$recovery" -name '*.kov' -newer "$scratch/11-marker" 2>/dev/null | grep . >/dev/null; }
wait_for 200 copied || fail "no recovery copy was written after the edit"
copy=$(find "$recovery" -name '*.kov' -newer "$scratch/11-marker" | head -1)
[ "$(slides_in "$copy")" = 12 ] || fail "the recovery copy holds $(slides_in "$copy") slides"
kill -KILL "$studio_pid"
wait_for 50 gone "$studio_pid" || fail "SIGKILL left the program running"
wait "$studio_pid" 2>/dev/null || true
step "11. the damaged slide deleted, unsaved; the program killed with SIGKILL"

start_studio "^$show_name - KOV Vantor Studio .*Recovered" ||
    fail "started again, the program offers no recovered project"
sleep 1
click 1745 986
wait_strip "$strip_before" 90 11-recovered ||
    fail "the recovered project's slide list is not the edited one (distance $strip_distance)"
shot_until 11-recovered 10 lit_in 11-recovered 1 || fail "the recovered project does not count as changed"
step "11. started again: \"$(xdotool getwindowname "$win")\" holds the edit (12 slides, the" \
    "damaged one gone) and counts as changed"
