# Step 9 of the road from nothing (sourced by scripts/author-sample): Publish (opened with Alt+P,
# its underlined letter) > Executable File makes a self-running player where its save dialog
# proposes (beside the project), and a box names it; Publish > HD Video, the smallest size the
# dialog offers, OK, exports an MP4 beside the project in the encoder's own window, which names
# the video when it is whole: it stays over the main window and no second box comes. Each shows
# its progress; the encoder's window is closed with Escape. Sets player_file and mp4_file.

# Whether a screenshot shows the progress panel in the middle of the window: its bar's light
# track and the panel's grey below it.
progress_shown() { # shot
    local top cx cy
    top=$(client_top)
    cx=$((wx + WIDTH / 2))
    cy=$((top + HEIGHT / 2))
    [ "$(distance "$(mean "$1" $((cx + 80)) $((cy + 19)) 28 9)" "230 230 230")" -le 20 ] &&
        [ "$(distance "$(mean "$1" $((cx + 20)) $((cy + 38)) 60 6)" "111 111 111")" -le 12 ]
}
# Takes screenshots until a command succeeds; counts those that showed the progress panel, or
# the video encoder's window, in panel_shots.
box_title="^KOV Vantor Studio\$"
box_shown() { xdotool search --onlyvisible --name "$box_title" >/dev/null 2>&1; }
watch_until() { # seconds name command...
    local deadline=$((SECONDS + $1)) k=0 name=$2
    shift 2
    panel_shots=0
    while ! "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        xdotool search --onlyvisible --name "^Error\$" >/dev/null 2>&1 && fail "an error box came"
        k=$((k + 1))
        shot "$name-$k"
        if progress_shown "$shots/$name-$k.png" || [ -n "$(encoder_window)" ]; then
            panel_shots=$((panel_shots + 1))
            cp "$shots/$name-$k.png" "$shots/$name-progress.png"  # the last one: the furthest
        fi
        rm -f "$shots/$name-$k.png"
        sleep 0.2
    done
}
folder=$(dirname "$project_file")
marker="$scratch/09-marker"

# 9. Publish (Alt+P) > Executable File ("e"): the save dialog proposes the project's name in
# its folder.
touch "$marker"
sleep 1.1
open_menu Publish 59 45 09-menu alt+p
shot 09-publish-menu
xdotool key e
wait_for 100 xdotool search --onlyvisible --name "^Save As\$" ||
    fail "Publish > Executable File opened no save dialog"
sleep 0.5
shot 09-player-save
xdotool key Return
watch_until 300 09-player box_shown || fail "publishing the player ended without its box"
sleep 0.5
shot 09-player-created
player_file=$(find "$folder" -maxdepth 1 -type f -perm -u+x -newer "$marker" | head -1)
[ -n "$player_file" ] || fail "no player was written in $folder"
head -c 4 "$player_file" | grep ELF >/dev/null || fail "$player_file is no program"
xdotool key Return
wait_for 50 bash -c "! xdotool search --onlyvisible --name '$box_title'" ||
    fail "Return left the player's box open"
if [ "$panel_shots" -gt 0 ]; then
    step "9. Publish > Executable File: progress shown, then the box; $(basename "$player_file")" \
        "($(($(stat -c %s "$player_file") / 1000000)) MB)"
else
    step "9. Publish > Executable File: the box names $(basename "$player_file")" \
        "($(($(stat -c %s "$player_file") / 1000000)) MB; built before a screenshot caught its progress)"
fi

# Publish > HD Video ("h"): the video output dialog; its size list's last entry (the smallest,
# 854 x 480), the proposed file beside the project, OK.
touch "$marker"
sleep 1.1
open_menu Publish 59 45 09-menu
xdotool key h
wait_for 100 xdotool search --onlyvisible --name "^Video in HD\$" ||
    fail "Publish > HD Video opened no video output dialog"
dialog=$(xdotool search --onlyvisible --name "^Video in HD\$" | head -1)
eval "$(xdotool getwindowgeometry --shell --prefix V "$dialog")"
sleep 1
click_at $((VX + 399)) $((VY + 49))
sleep 0.8
shot 09-video-sizes
click_at $((VX + 249)) $((VY + 191))
sleep 0.8
shot 09-video-options
click_at $((VX + 452)) $((VY + 532))
wait_for 100 bash -c '! xdotool search --onlyvisible --name "^Video in HD$"' ||
    fail "OK left the video output dialog open"
new_video() { find "$folder" -maxdepth 1 -name '*.mp4' -newer "$marker" | sed -n 1p; }
video_done() { [ -n "$(new_video)" ] && video_whole "$(new_video)"; }
watch_until 600 09-video video_done || fail "the video export never finished an MP4 in $folder"
mp4_file=$(new_video)
check_video_told "$win"
shot 09-video-created
[ "$panel_shots" -gt 0 ] || fail "the video export showed no progress"
close_encoder_window
step "9. Publish > HD Video at 854 x 480: progress shown in $panel_shots screenshots, then the" \
    "encoder's window named $(basename "$mp4_file") over the main window, no second box; Escape closed it"
