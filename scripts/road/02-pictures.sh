# Step 2 of the road from nothing (sourced by scripts/author-sample): pictures from the file
# browser onto the slide list, by a drag and by the file list's context menu.

# 2. The folder tree's last row is the home folder: a click lists it in the file list, whose
# second tile (after "..") is "My Pictures"; a double click opens it.
set -- $(tiles lines "$shots/01-empty-project.png" $((wx + 10)) $((wy + 60)) 180 $((HEIGHT - 300)) | tail -1)
[ $# = 2 ] || fail "the folder tree shows no rows"
xdotool mousemove $((wx + 40)) $(($1 + $2 / 2)) click 1
sleep 1.5
shot 02-home
# The file list's tiles: "..", then the folders by name: "My Pictures" is the second tile (the
# program makes no folder of its own in the home folder); a double click opens it.
pic() { # n: the screen place of tile n (1 is "..") of the file list
    echo $((wx + 293 + (($1 - 1) % 2) * 175)) $((wy + 107 + (($1 - 1) / 2) * 140))
}
xdotool mousemove $(pic 2) click --repeat 2 --delay 80 1
sleep 2
shot 02-pictures
step "2. the file list shows the pictures' folder"
# Ten pictures: a click on IMG_01 (the second tile), Shift and the arrow keys to IMG_10 (the
# first tile of the sixth row, below the list's edge: the list scrolls to it), and the
# selection dragged onto the empty slide list.
xdotool mousemove $(pic 2) click 1
sleep 0.3
xdotool key shift+Down shift+Down shift+Down shift+Down shift+Right
sleep 0.5
shot 02-ten-selected
set -- $(pic 2)
xdotool mousemove "$1" "$2" mousedown 1
for s in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $(($1 + (960 - $1) * s / 10)) $(($2 + (wy + 880 - $2) * s / 10))
    sleep 0.05
done
sleep 0.3
# While the button is held, the dragged pictures float with the pointer (a translucent
# stack, the last picture in front): just below the pointer the empty slide list's grey
# gives way to them.
shot 02-dragging
below=$(mean "$shots/02-pictures.png" 955 $((wy + 900)) 16 16)
got=$(mean "$shots/02-dragging.png" 955 $((wy + 900)) 16 16)
[ "$(distance "$got" "$below")" -ge 40 ] ||
    fail "no dragged pictures under the pointer during the drag (colour $got, as before the drag: $below)"
step "2. the dragged pictures float under the pointer"
xdotool mouseup 1
# The slide list's tiles 1 to 9 (198 pixels apart; a square at the top middle of each
# picture) show IMG_01 to IMG_09 in their order; the top of IMG_07's tile is its orange
# half, so the portrait picture stands upright. Thumbnails are drawn on workers: on a busy
# machine they may take a while.
tile_off() { # n: empty when tile n shows IMG_n's colour, else what it shows
    local got want
    got=$(mean "$shots/02-ten-slides.png" $((wx + 85 + ($1 - 1) * 198)) $((wy + 833)) 30 30)
    want=$(printf '%d %d %d' "0x${photo_colours[$1 - 1]:1:2}" "0x${photo_colours[$1 - 1]:3:2}" \
        "0x${photo_colours[$1 - 1]:5:2}")
    [ "$(distance "$got" "$want")" -le 24 ] || echo "slide tile $1 shows $got, not IMG_0$1's colour $want"
}
tiles_off() { for n in 1 2 3 4 5 6 7 8 9; do tile_off "$n"; done; }
deadline=$((SECONDS + 75 * wait_scale))  # ten 12-megapixel photographs on a loaded machine
while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    shot 02-ten-slides
    off=$(tiles_off | sed -n 1p)  # reads every line: head would leave the rest a broken pipe
    [ -z "$off" ] && break
done
[ -z "$off" ] || fail "$off"
step "2. IMG_01 to IMG_10 dragged onto the slide list made ten slides in order, IMG_07 upright"
# Two more from the file list's context menu: IMG_11 (found by its colour in the list) is
# clicked, Shift+Right takes IMG_12 in, a right click on IMG_11 opens the menu and "Add
# Selected Files" adds both after the ten: their colours show in the slide list.
list_area="$((wx + 200)) $((wy + 60)) 500 $((HEIGHT - 300))"
at=$(tiles find "$shots/02-ten-slides.png" $list_area "${photo_colours[10]}") ||
    fail "IMG_11 does not show in the file list"
click_at $at
sleep 0.3
xdotool key shift+Right
sleep 0.8
shot 02-two-selected
at=$(tiles find "$shots/02-two-selected.png" $list_area "${photo_colours[10]}") ||
    fail "IMG_11 left the file list after Shift+Right"
set -- $at
xdotool mousemove "$1" "$2"
sleep 0.3
xdotool click 3
sleep 0.8
shot 02-context-menu
# The menu opens at the pointer; its seventh row is "Add Selected Files".
click_at $(($1 + 80)) $(($2 + 81))
# The list shows the first added slide once the program has made it; the wheel over it scrolls
# on to the last.
strip="$wx $((wy + 800)) $WIDTH 90"
shot_until 02-twelve-slides 15 tiles find "$shots/02-twelve-slides.png" $strip "${photo_colours[10]}" >/dev/null ||
    fail "no slide of IMG_11 shows in the slide list after \"Add Selected Files\""
xdotool mousemove $((wx + 960)) $((wy + 850))
sleep 0.3
xdotool click --repeat 5 --delay 50 5
shot_until 02-list-end 2 tiles find "$shots/02-list-end.png" $strip "${photo_colours[11]}" >/dev/null ||
    fail "no slide of IMG_12 shows at the end of the slide list"
step "2. IMG_11 and IMG_12 added from the file list's context menu (Add Selected Files)"
