# Step 6 of the road from nothing (sourced by scripts/author-sample): a slide style on slide 5,
# from the Styles page of the styles dialog.
styled_slide=5
style_name="Framed Picture"

# The picture (IMG number) that slide $1 shows: the timeline step's order when it set one.
slide_img() { echo "${order[$1]:-$1}"; }
# "x y w h" of slide tiles 1..9 of a screenshot into style_tile[1..9]; the wheel over the slide
# list first brings it to its start. Fails unless tile n shows slide n's picture (its colour
# in the thumbnail).
declare -a style_tile
style_tiles() { # shot name
    local n x y w h lines c
    shot "$1"
    lines=$(tiles thumbs "$shots/$1.png" "$wx" "$wy" "$WIDTH" "$HEIGHT" 9) || return 1
    while read -r n x y w h; do style_tile[n]="$x $y $w $h"; done <<<"$lines"
    for n in 1 2 3 4 5 6 7 8 9; do
        c=${photo_colours[$(slide_img "$n") - 1]}
        tiles find "$shots/$1.png" ${style_tile[n]} "$c" >/dev/null || return 1
    done
}

# 6. The Slides tab, the slide list at its start: tiles 1 to 9 show slides 1 to 9.
slides_at_start
wait_for 100 style_tiles 06-slides || fail "the slide list shows no tiles of slides 1 to 9"
before=$(for n in 1 2 3 4 5 6 7 8 9; do tiles sig "$shots/06-slides.png" ${style_tile[n]}; done)
# Slide 5 clicked, then the tool bar's "Slide Style" button: the styles dialog opens on its
# Styles page.
set -- ${style_tile[5]}
click_at $(($1 + $3 / 2)) $(($2 + $4 / 2))
sleep 0.5
click 434 20
wait_for 100 xdotool search --onlyvisible --name "^Slide Styles\$" ||
    fail "the Slide Style button opened no styles dialog"
styles=$(xdotool search --onlyvisible --name "^Slide Styles\$" | head -1)
# The dialog's place inside its frame (xdotool's position counts the frame twice).
SX=$(xwininfo -id "$styles" | sed -n 's/ *Absolute upper-left X: *//p')
SY=$(xwininfo -id "$styles" | sed -n 's/ *Absolute upper-left Y: *//p')
sleep 1
shot 06-styles-dialog
# "Framed" typed in the search box above the style list leaves that style first in the list;
# a click on it shows slide 5's picture in the style's preview.
click_at $((SX + 211)) $((SY + 14))
xdotool type --delay 30 Framed
sleep 1
click_at $((SX + 176)) $((SY + 46))
style_preview() {
    shot 06-style-chosen
    tiles find "$shots/06-style-chosen.png" $((SX + 240)) $((SY + 10)) 700 200 \
        "${photo_colours[$(slide_img 5) - 1]}" >/dev/null
}
wait_for 100 style_preview ||
    fail "the style's preview does not show slide 5's picture (IMG_$(printf %02d "$(slide_img 5)"))"
step "6. slide 5 selected, Slide Style: \"$style_name\" found by the search previews slide 5's picture"
# OK closes the dialog; slide 5's tile changes, the others stay as they were.
click_at $((SX + 803)) $((SY + 671))
wait_for 300 bash -c '! xdotool search --onlyvisible --name "^Slide Styles$"' ||
    fail "OK left the styles dialog open"
restyled() {
    style_tiles 06-styled || return 1
    local d
    d=$(tiles nearest "$(tiles sig "$shots/06-styled.png" ${style_tile[5]})" "$(sed -n 5p <<<"$before")" |
        cut -d' ' -f2)
    [ "${d%.*}" -ge 6 ]
}
slide_list_start
wait_for 150 restyled || fail "slide 5's tile did not change after the style (or the tiles moved)"
changed=""
for n in 1 2 3 4 5 6 7 8 9; do
    d=$(tiles nearest "$(tiles sig "$shots/06-styled.png" ${style_tile[n]})" "$(sed -n "${n}p" <<<"$before")" |
        cut -d' ' -f2)
    [ "${d%.*}" -ge 6 ] && changed+="$n "
done
[ "$changed" = "5 " ] || fail "after the style on slide 5 the changed tiles are: $changed"
# The slide list's end still shows slides 10 to 12: the style made one slide of slide 5.
xdotool mousemove $((wx + 960)) $((wy + 850))
sleep 0.3
xdotool click --repeat 8 --delay 50 5
# (read until it stands at the end: a loaded program scrolls late)
missing=""
list_end_shown() {
    local n
    missing="all"
    lines=$(tiles thumbs "$shots/06-list-end.png" "$wx" "$wy" "$WIDTH" "$HEIGHT" 3) || return 1
    last=$(tail -1 <<<"$lines" | cut -d' ' -f1)
    missing=""
    for n in 10 11 12; do
        set -- $(grep "^$((last - 12 + n)) " <<<"$lines")
        [ $# -ge 5 ] && tiles find "$shots/06-list-end.png" "$2" "$3" "$4" "$5" \
            "${photo_colours[$(slide_img "$n") - 1]}" >/dev/null || missing+="$n "
    done
    [ -z "$missing" ]
}
shot_until 06-list-end 10 list_end_shown ||
    fail "the slide list's end does not show the pictures of slides: $missing"
slide_list_start
shot 06-styled
step "6. OK: slide 5's tile shows the style, tiles 1-4 and 6-9 and the last three are as before"
