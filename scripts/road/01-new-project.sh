# Step 1 of the road from nothing (sourced by scripts/author-sample --from-scratch --check):
# the program starts with empty settings, a welcome window closes, File > New Project.
# The program's home ($home) holds only the pictures' folder, so the file browser's home row
# leads to them.
mkdir -p "$home"
mv "$scratch/My Pictures" "$home/"
media="$home/My Pictures"
HOME="$home" "$studio" >"$scratch/studio.log" 2>&1 &
studio_pid=$!
# The main window: whichever project a first start opens, its title ends in the program's
# name.
main_window() { xdotool search --onlyvisible --name " - KOV Vantor Studio\$" | head -1; }
wait_for 300 main_window || fail "no main window"
win=$(main_window)
sleep 2
shot 01-started
step "1. the program starts: $(xdotool getwindowname "$win")"
# A welcome window, when one shows, closes with Escape.
if xdotool search --onlyvisible --name "^Welcome" >/dev/null 2>&1; then
    xdotool key Escape
    wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Welcome"' ||
        fail "Escape left the welcome window open"
    step "1. the welcome window closes"
fi
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key ctrl+n
wait_for 100 xdotool search --onlyvisible --name "^New Project\$" ||
    fail "Ctrl+N (File > New Project) opened no dialog"
sleep 0.5
shot 01-new-project
xdotool type --delay 20 "My First Show"
xdotool key Return
wait_for 100 xdotool search --onlyvisible --name "^My First Show - KOV Vantor Studio\$" ||
    fail "the new project did not open"
win=$(xdotool search --onlyvisible --name "^My First Show - KOV Vantor Studio\$" | head -1)
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X
wy=$Y
sleep 1
shot 01-empty-project
step "1. File > New Project made \"My First Show\" (16:9, the dialog's default)"
