# Step 14 of the road from nothing (sourced by scripts/author-sample): the menu bar's underlined
# letters from the keyboard while the slide list has the keys.
# - A click on the first tile gives the slide list the keys; Alt+F, Alt+R and Alt+S open the File,
#   Project and Slide menus (each seen covering the tool bar below its title), Escape closes
#   each. None of them runs a command: no picture is turned (no folder info file appears beside
#   the pictures), no slide is inserted or shuffled: Ctrl+S saves the 12 slides there were, in
#   their order.
# Needs step 8 (project_file) and step 11 (the recovered project, 12 slides, open).
[ -n "${project_file:-}" ] || fail "14. no saved project (step 8 sets project_file)"
slides_in() { grep -c '^\[Slide[0-9]*\]' "$1"; }
slide_order() { grep -a '^ *ImageName=' "$1" | tr -d '\r'; }
info_file="$media/HarbelFolderInfo2.ini"
info_before=$(md5sum "$info_file" 2>/dev/null || echo none)

xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key ctrl+s
sleep 2
order_before=$(slide_order "$project_file")
slides_at_start
click 90 855
sleep 0.8
# Menu, title's x in the window, x where its first row covers the tool bar, key.
for entry in "File 16 20 alt+f" "Project 114 120 alt+r" "Slide 162 170 alt+s"; do
    set -- $entry
    open_menu "$1" "$2" "$3" "14-menu-$1" "$4"
    xdotool key Escape
    sleep 0.5
done
xdotool search --onlyvisible --name "^Slide [0-9]* of 12\$" >/dev/null 2>&1 &&
    fail "a menu letter opened a dialog"
info_after=$(md5sum "$info_file" 2>/dev/null || echo none)
[ "$info_after" = "$info_before" ] || fail "a menu letter turned a picture: $info_file changed"
xdotool key ctrl+s
sleep 2
[ "$(slides_in "$project_file")" = 12 ] ||
    fail "after the menu letters the project holds $(slides_in "$project_file") slides"
[ "$(slide_order "$project_file")" = "$order_before" ] ||
    fail "after the menu letters the slides are in another order"
step "14. Alt+F, Alt+R, Alt+S open File, Project and Slide with the slides focused; nothing" \
    "turned, inserted or shuffled"
