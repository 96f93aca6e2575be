# Step 5 of the road from nothing (sourced by scripts/author-sample): a title on slide 1 in the
# objects editor. Slide 1's tile is clicked and Slide > Objects and Animation... opens the
# editor in place of the window's content; the tool bar's "T" adds a text object, whose text
# "Herbst über Søby – Ελληνικά" is typed in the Properties tab's text box at xdotool's own pace
# (12 ms a letter; for each letter the keyboard's layout lacks xdotool maps a spare key and
# takes it back at once: each must arrive as itself); the colour box beside B I U
# opens the colour dialog, where the "#" field takes FFFF00 (yellow); the Animation tab's Zoom (the
# text's size) goes from 15 to 10; the text is dragged up and to the left; at 4.5 s on the slide
# timeline the "+" beside its play buttons adds a second keyframe, whose Opacity is ticked and
# set to 0 (the title fades out between the two keyframes); the tool bar's Undo takes the fade back and Redo
# gives it again; Close returns to the main window.
# Sets title_box ("x y w h", fractions of the show's frame where the title is), title_rgb and
# title_fade_at (the second keyframe's time in seconds from the start of slide 1: the title's
# opacity falls linearly from full at 0 to nothing there).
# The helpers of this step: title_find, a region's pixels near a colour; frame_rect, the
# slide's frame inside the editor's grey view.
cat >"$scratch/title.py" <<'PY'
"""The title in screenshots of the objects editor.
  near SHOT x y w h RRGGBB TOL  "x y w h": the bounding box (screen coordinates) of the pixels
                                within TOL levels of the colour; exit 1 when fewer than 200 are
  frame SHOT x y w h            "x y w h": the bounding box of what is not the grey of the
                                region's top left pixel (the slide's frame in the view)
  ink SHOT x y w h              the number of columns holding light pixels (a field's text)"""
import subprocess
import sys


def pixels(shot, x, y, w, h):
    ppm = subprocess.check_output(['convert', shot, '-crop', '%dx%d+%d+%d' % (w, h, x, y),
                                   '+repage', '-depth', '8', 'ppm:-'])
    _, dims, _, data = ppm.split(b'\n', 3)
    return tuple(map(int, dims.split())), data


def box(shot, x, y, w, h, test, least):
    (W, H), px = pixels(shot, x, y, w, h)
    xs, ys = [], []
    for j in range(H):
        for i in range(W):
            k = (j * W + i) * 3
            if test(px[k], px[k + 1], px[k + 2]):
                xs.append(i)
                ys.append(j)
    if len(xs) < least:
        return 1
    print(x + min(xs), y + min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    return 0


if __name__ == '__main__':
    cmd, shot, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    x, y, w, h = map(int, args[:4])
    if cmd == 'near':
        want = [int(args[4][i:i + 2], 16) for i in (0, 2, 4)]
        tol = int(args[5])
        sys.exit(box(shot, x, y, w, h, lambda r, g, b: abs(r - want[0]) <= tol and
                     abs(g - want[1]) <= tol and abs(b - want[2]) <= tol, 200))
    if cmd == 'frame':
        (W, H), px = pixels(shot, x, y, 1, 1)
        grey = tuple(px[:3])
        sys.exit(box(shot, x, y, w, h, lambda r, g, b: abs(r - grey[0]) > 6 or
                     abs(g - grey[1]) > 6 or abs(b - grey[2]) > 6, 1000))
    if cmd == 'ink':
        (W, H), px = pixels(shot, x, y, w, h)
        print(sum(1 for i in range(W) if any(min(px[(j * W + i) * 3:(j * W + i) * 3 + 3]) > 150
                                             for j in range(H))))
        sys.exit(0)
    sys.exit(__doc__)
PY
title_find() { py "$scratch/title.py" near "$@"; }
field_ink() { py "$scratch/title.py" ink "$@"; }
frame_rect() { py "$scratch/title.py" frame "$@"; }
# The editor's slide view: left of the property column, above the slide timeline.
view_area="$((wx + 4)) $((wy + 40)) 1590 738"
editor_title="^My First Show - KOV Vantor Studio - Slide 1 of 12\$"

# 5. The Slides tab; the list scrolled to its start; slide 1's tile clicked.
slides_at_start
click 100 878
sleep 1
# Slide > Objects and Animation... (Ctrl+B, as the menu says).
click_at $((wx + 161)) $((wy - 9))
sleep 0.8
shot 05-slide-menu
click_at $((wx + 237)) $((wy + 230))
wait_for 150 xdotool search --onlyvisible --name "$editor_title" ||
    fail "Slide > Objects and Animation... did not open the objects editor on slide 1"
# The slide's picture shows in the view: the middle of the frame has slide 1's colour.
first=${order[1]:-1}
c=${photo_colours[first - 1]}
want=$(printf '%d %d %d' "0x${c:1:2}" "0x${c:3:2}" "0x${c:5:2}")
picture_shown() {
    shot 05-editor
    [ "$(distance "$(mean "$shots/05-editor.png" $((wx + 760)) $((wy + 300)) 40 40)" "$want")" -le 24 ]
}
wait_for 100 picture_shown ||
    fail "the objects editor's view does not show slide 1's picture ($want): $(mean "$shots/05-editor.png" $((wx + 760)) $((wy + 300)) 40 40)"
r=$(frame_rect "$shots/05-editor.png" $view_area) || fail "no slide frame in the editor's view"
read -r fx fy fw fh <<<"$r"
# Where the title is looked for: the frame above the pictures' white bands.
text_area="$fx $fy $fw $((fh * 8 / 10))"
step "5. Slide > Objects and Animation... opens the objects editor on slide 1, its picture in the view (frame ${fw}x${fh} at $fx,$fy)"

# The text: a click on the grey beside the frame leaves no object selected (a new object goes
# to the top of the slide, not into the picture); the tool bar's "T" adds "Text".
click 40 458
sleep 0.5
click 262 20
text_added() { shot 05-text-added && title_find "$shots/05-text-added.png" $text_area FFFFFF 30; }
wait_for 50 text_added || fail "the tool bar's T added no white text to the slide"
r=$(title_find "$shots/05-text-added.png" $text_area FFFFFF 30) || fail "no text"
read -r _ _ added_w _ <<<"$r"
# Its text typed in the text box of the Properties tab.
click 1697 50
sleep 0.5
click 1767 393
sleep 0.3
xdotool key ctrl+a
title_text="Herbst über Søby – Ελληνικά"
xdotool type --delay 12 "$title_text"
# The whole text is in when the text's box is wide and stays as it was on the last look.
last_box=""
typed() {
    local r w was=$last_box
    shot 05-text-typed
    r=$(title_find "$shots/05-text-typed.png" $text_area FFFFFF 30) || return 1
    last_box=$r
    read -r _ _ w _ <<<"$r"
    [ "$w" -gt $((added_w * 2)) ] && [ "$r" = "$was" ]
}
wait_for 100 typed || fail "\"$title_text\" typed in the text box did not show on the slide"
set -- $(title_find "$shots/05-text-typed.png" $text_area FFFFFF 30)
step "5. the tool bar's T adds a text; \"$title_text\" typed in its text box shows on the slide (${3}x${4})"

# Its colour: the box beside B I U opens the colour dialog; FFFF00 in its "#" field; Ok.
click 1818 312
wait_for 100 xdotool search --onlyvisible --name "^Color Dialog\$" || fail "the text's colour box opened no colour dialog"
sleep 0.5
read -r X Y < <(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name "^Color Dialog\$" | head -1)" |
    awk -F= '/^X=/ { x = $2 } /^Y=/ { y = $2 } END { print x, y }')
click_at $((X + 429)) $((Y + 293))
xdotool key ctrl+a
xdotool type --delay 50 "FFFF00"
xdotool key Tab
sleep 0.5
shot 05-colour
click_at $((X + 422)) $((Y + 338))
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Color Dialog\$"' || fail "Ok left the colour dialog open"
yellow() { shot 05-yellow && title_find "$shots/05-yellow.png" $text_area FFFF00 40; }
wait_for 50 yellow || fail "the text did not turn yellow"
step "5. the colour dialog's FFFF00 turns the text yellow"

# Its size: the Animation tab's Zoom (the scale lock keeps Y with X) from 15 to 10.
click 1840 50
sleep 0.8
click 1692 206
xdotool key ctrl+a
xdotool type --delay 60 "10"
xdotool key Return
sleep 1
shot 05-size
# Moved: the text dragged up and to the left by its middle; the drag draws it anew.
r=$(title_find "$shots/05-yellow.png" $text_area FFFF00 40) || fail "no yellow text"
set -- $r
big_w=$3
x0=$(($1 + $3 / 2)) y0=$(($2 + $4 / 2))
xdotool mousemove "$x0" "$y0"
sleep 0.3
xdotool mousedown 1
for s in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((x0 - fw / 5 * s / 10)) $((y0 - fh * 3 / 10 * s / 10))
    sleep 0.05
done
sleep 0.3
xdotool mouseup 1
moved() {
    local r y h
    shot 05-moved
    r=$(title_find "$shots/05-moved.png" $text_area FFFF00 40) || return 1
    read -r _ y _ h <<<"$r"
    [ $((y + h / 2)) -lt $((y0 - fh / 5)) ]
}
wait_for 50 moved || fail "the dragged text did not move up"
set -- $(title_find "$shots/05-moved.png" $text_area FFFF00 40)
step "5. the text dragged up and to the left, ${big_w} wide at Zoom 15, now ${3} at Zoom 10"
[ "$3" -lt $((big_w * 8 / 10)) ] || fail "Zoom 10 did not make the text smaller (${big_w} wide, then $3)"
moved_box="$*"

# The fade: the cursor to 4.5 s on the slide timeline's ruler (0 s at x 264; the ruler fits
# slide 1 with its transition out, 10 s and 2 s as steps 3 and 4 left them, into 1292 pixels);
# the "+" of the timeline's buttons adds a keyframe there (as its context menu's "Add Key
# Frame" and the Ins key do); its Opacity ticked, 0.
title_fade_at=4.5
fade_x=$((264 + 1292 * 45 / 120))
click $fade_x 813
sleep 0.8
mark_at="$((wx + fade_x - 8)) $((wy + 834)) 16 16"
shot 05-cursor
click 170 813
# The new keyframe's mark shows on the text's row under the cursor.
marked() {
    shot 05-keyframe
    [ "$(distance "$(mean "$shots/05-keyframe.png" $mark_at)" "$(mean "$shots/05-cursor.png" $mark_at)")" -ge 20 ]
}
wait_for 100 marked || fail "the timeline's + put no keyframe on the text's row at ${title_fade_at} s"
sleep 0.5
# The Animation tab from its top, nine wheel notches down: the Opacity group.
xdotool mousemove $((wx + 1700)) $((wy + 258))
sleep 0.3
xdotool click --repeat 20 --delay 30 4
sleep 0.5
xdotool click --repeat 9 --delay 80 5
sleep 1
click 1650 200
sleep 0.8
click 1690 228
xdotool key ctrl+a
xdotool type --delay 60 "0"
xdotool key Return
sleep 1
shot 05-faded
# Undo takes the opacity back: the field reads 100 again and the text shows at 4.5 s; Redo
# gives it again: 0, and the text is gone there.
opacity_field="$((wx + 1668)) $((wy + 222)) 50 12"
zero_ink=$(field_ink "$shots/05-faded.png" $opacity_field)
click 492 20
# What the last look saw, for the message when the step fails.
seen=""
undone() {
    local ink title
    shot 05-undo
    ink=$(field_ink "$shots/05-undo.png" $opacity_field)
    title=$(title_find "$shots/05-undo.png" $text_area FFFF00 60) || title="none"
    seen="the Opacity field's ink $ink (0 reads as $zero_ink), the yellow text: $title"
    [ "$ink" -gt $((zero_ink + 4)) ] && [ "$title" != none ]
}
wait_for 100 undone || fail "Undo did not give the text its opacity back at ${title_fade_at} s ($seen)"
step "5. a keyframe at ${title_fade_at} s from the timeline's +, Opacity 0; Undo: 100, the text shows"
click 541 20
redone() {
    local ink title
    shot 05-redo
    ink=$(field_ink "$shots/05-redo.png" $opacity_field)
    title=$(title_find "$shots/05-redo.png" $text_area FFFF00 60) || title="none"
    seen="the Opacity field's ink $ink (0 reads as $zero_ink), the yellow text: $title"
    [ "$ink" -le $((zero_ink + 2)) ] && [ "$title" = none ]
}
wait_for 100 redone || fail "Redo did not fade the text out at ${title_fade_at} s ($seen)"
step "5. Redo: Opacity 0 again, the text is faded out at ${title_fade_at} s"

# The title's place in the show's frame (with a margin of a hundredth), and its colour.
set -- $moved_box
title_box=$(py -c "import sys; x,y,w,h,fx,fy,fw,fh=map(int,sys.argv[1:]); m=0.01
print(' '.join('%.3f' % v for v in (max(0,(x-fx)/fw-m), max(0,(y-fy)/fh-m), w/fw+2*m, h/fh+2*m)))" \
    $moved_box $fx $fy $fw $fh)
title_rgb="255 255 0"

# Close: the main window comes back.
click 1872 20
wait_for 100 bash -c '! xdotool search --onlyvisible --name " - Slide 1 of 12\$"' ||
    fail "Close left the objects editor open"
wait_for 50 xdotool search --onlyvisible --name "^My First Show - KOV Vantor Studio\$" ||
    fail "no main window after Close"
# The window's keys work at once, with no click first: Ctrl+S of the never saved project asks
# where to save it; Escape leaves it unsaved.
xdotool key ctrl+s
wait_for 50 xdotool search --onlyvisible --name "^Save As\$" ||
    fail "Ctrl+S right after Close opened no Save As dialog (the main window takes no keys)"
xdotool key Escape
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Save As\$"' ||
    fail "Escape left the Save As dialog open"
sleep 1
shot 05-closed
step "5. Close returns to the main window, whose keys work at once (Ctrl+S asks where to save);" \
    "the title is at $title_box of the frame, $title_rgb, faded out at ${title_fade_at} s"
