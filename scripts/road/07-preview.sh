# Step 7 of the road from nothing (sourced by scripts/author-sample): the show plays in the
# preview pane from slide 1 for three seconds; F5 plays it whole in KovViewerX; Esc returns.

# Which of the twelve pictures covers a third of a region of a screenshot or more, by its colour
# (within 20 levels): its number, 0 for none (a fade, a mix of two slides, another picture).
picture_in() { # shot x y w h
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -sample 160x90\! -depth 8 rgb:- |
        py -c '
import sys
px = sys.stdin.buffer.read()
want = [[int(c[i:i + 2], 16) for i in (1, 3, 5)] for c in sys.argv[1:]]
count = [0] * len(want)
for k in range(0, len(px), 3):
    for n, w in enumerate(want):
        if all(abs(px[k + c] - w[c]) <= 20 for c in range(3)):
            count[n] += 1
            break
best = max(range(len(want)), key=count.__getitem__)
print(best + 1 if count[best] * 3 >= len(px) // 3 else 0)' "${photo_colours[@]}"
}
# The number of pixels that differ (by more than 5%) between the same region of two shots.
pixels_changed() { # shot shot x y w h
    convert "$1" -crop "${5}x${6}+${3}+${4}" +repage "$scratch/changed-a.png"
    convert "$2" -crop "${5}x${6}+${3}+${4}" +repage "$scratch/changed-b.png"
    compare -metric AE -fuzz 5% "$scratch/changed-a.png" "$scratch/changed-b.png" null: 2>&1 |
        cut -d' ' -f1 || true
}
# Slide 1's picture (IMG number): the timeline step's order when it set one.
first_img=${order[1]:-1}
# The preview pane: the show's picture, and below it the play button, the play time and the
# position slider.
pane_picture="$((wx + 700)) $((wy + 60)) 1200 640"
pane_controls="$((wx + 740)) $((wy + 763)) 1150 26"

# 7. The Slides tab, the slide list at its start, a click on slide 1 (its tile is the list's
# first): the preview pane shows slide 1's picture.
slides_at_start
click 95 877
at_slide_one() { shot 07-slide-one && [ "$(picture_in "$shots/07-slide-one.png" $pane_picture)" = "$first_img" ]; }
wait_for 100 at_slide_one ||
    fail "a click on slide 1 left the preview pane without its picture (IMG_$(printf %02d "$first_img"))"
# The play button: for three seconds the pane plays on (its play time and slider move with
# every screenshot), from slide 1's picture; the button again pauses it.
click 707 774
start=$SECONDS
k=0
moved=0
pictures=""
prev="$shots/07-slide-one.png"
while [ $((SECONDS - start)) -lt 3 ] || [ "$k" -lt 3 ]; do
    sleep 0.4
    k=$((k + 1))
    shot "07-playing-$k"
    [ "$(pixels_changed "$prev" "$shots/07-playing-$k.png" $pane_controls)" -gt 20 ] && moved=$((moved + 1))
    pictures+="$(picture_in "$shots/07-playing-$k.png" $pane_picture) "
    prev="$shots/07-playing-$k.png"
done
xdotool click 1
sleep 1
shot 07-paused-1
sleep 1
shot 07-paused-2
[ "$moved" -ge $((k - 1)) ] ||
    fail "the preview pane's time moved in $moved of $k screenshots while playing"
[ "${pictures%% *}" = "$first_img" ] ||
    fail "the playing preview starts with picture ${pictures%% *}, not slide 1's (IMG_$(printf %02d "$first_img"))"
[ "$(pixels_changed "$shots/07-paused-1.png" "$shots/07-paused-2.png" $pane_controls)" -le 20 ] ||
    fail "the play button again did not pause the preview"
changes=$(for f in "$shots"/07-playing-*.png; do pixels_changed "$shots/07-slide-one.png" "$f" $pane_picture; done |
    awk '$1 > 1000' | wc -l)
step "7. the play button plays the preview pane from slide 1 ($k screenshots over 3 s: the time" \
    "moves in $moved, the picture changes in $changes; pictures seen: ${pictures% }); again pauses"

# F5: KovViewerX plays the whole show (a preview file of twelve slides, slide 1 first) across
# the screen; a screenshot finished within 6 s of its window showing has slide 1's picture (it fades in
# from black: screenshots until one shows a picture).
xdotool windowactivate --sync "$win" 2>/dev/null || true
shot 07-before-f5
xdotool key F5
f5_at=$SECONDS
wait_for 150 pgrep -P "$studio_pid" -f PreviewKovProject.kov || fail "F5 started no player"
player=$(pgrep -P "$studio_pid" -f PreviewKovProject.kov | head -1)
# A failure while the player runs ends it too (it outlives the editor), after a screenshot.
player_fail() {
    shot failed-player
    kill "$player" 2>/dev/null || true
    fail "$@"
}
case "$(readlink "/proc/$player/exe")" in
*/KovViewerX) ;;
*) player_fail "F5 runs $(readlink "/proc/$player/exe")" ;;
esac
previewfile=$(tr '\0' '\n' <"/proc/$player/cmdline" | grep PreviewKovProject.kov)
slides=$(grep -c '^\[Slide[0-9]*\]' "$previewfile" || true)
[ "$slides" = 12 ] || player_fail "the player's show has $slides slides, not 12"
[ "$(basename "$(slide_picture "$previewfile" 1)")" = "IMG_$(printf %02d "$first_img").jpg" ] ||
    player_fail "the player's show starts with $(slide_picture "$previewfile" 1)"
# The player's window, once shown, covers the screen: the screen's left edge is black (the
# show's bars; the main window has its folder tree there).
wait_for 150 xdotool search --onlyvisible --pid "$player" || player_fail "the player shows no window"
# From its window on: a loaded machine may take long to start the player, and longer for each
# screenshot.
shown_at=$SECONDS
seen=0
shown_limit=$((15 * wait_scale))
while [ $((SECONDS - shown_at)) -lt "$shown_limit" ]; do
    shot 07-player
    after=$((SECONDS - shown_at))
    if [ "$(distance "$(mean "$shots/07-player.png" 0 100 200 800)" "0 0 0")" -le 6 ]; then
        seen=$(picture_in "$shots/07-player.png" 400 100 1120 800)
        [ "$seen" != 0 ] && break
    fi
    sleep 0.3
done
if [ "$seen" = "$first_img" ]; then
    step "7. F5: KovViewerX plays the show's 12 slides across the screen, slide 1's picture after ${after} s"
elif [ "$seen" = 0 ]; then
    player_fail "the player showed none of the pictures across the screen in $shown_limit s" \
        "after its window (F5 $((shown_at - f5_at)) s before it)"
elif [ "$after" -le 6 ]; then
    player_fail "the player starts with IMG_$(printf %02d "$seen"), not slide 1's picture"
else
    step "7. F5: KovViewerX plays the show's 12 slides (its first screenshot came late, after" \
        "${after} s, at IMG_$(printf %02d "$seen"))"
fi
# Esc ends the player; the main window comes back active, as it was.
xdotool key Escape
wait_for 100 bash -c "! kill -0 $player" || player_fail "Esc did not end the player"
wait_for 50 bash -c "[ \"\$(xdotool getactivewindow)\" = $win ]" ||
    fail "the main window is not active after the player ended"
returned() {
    shot 07-returned
    [ "$(pixels_changed "$shots/07-before-f5.png" "$shots/07-returned.png" $wx $((wy - 21)) $WIDTH 60)" -le 20 ]
}
wait_for 50 returned || fail "the main window's menu and tool bar do not show again after Esc"
step "7. Esc ends the player and returns to the main window"
