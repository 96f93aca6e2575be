# Step 10 of the road from nothing (sourced by scripts/author-sample): the result checked from
# outside the editor. The saved project plays in KovViewerX --headless: 12 slides in the
# dragged order; the middle frames of slides 1, 2 and 11 are their source pictures (each cell of
# 16 x 9, downscaled, within 8 levels), the portrait one upright; slide 1 shows the title's
# pixels where it was moved and a later frame does not; the chosen transitions are in the project
# file and their mid-way frames mix both slides. The published player, moved to another folder
# (and with the pictures' folder hidden from it where a mount namespace can be had), plays
# slide 2's picture. ffprobe: the MP4 is as long as the show within one frame, H.264 with an
# audio stream whose last second is quieter than its middle. Checks whose values an earlier
# step has not set yet are named as PENDING.
cat >"$scratch/outside.py" <<'PY'
"""The outside checks of a saved show. Reads its values from the environment; prints one line
a check: "ok: ...", "pending: ..." or "fail: ..."."""
import array
import math
import os
import re
import shutil
import subprocess
import sys

env = os.environ
project, viewer, scratch = env['project_file'], env['viewer'], env['scratch']
W, H = 480, 270          # the frames' size
CW, CH = 16, 9           # cells of the comparisons
out = []


def say(kind, text):
    out.append(kind + ': ' + text)


def sections(path):
    """The project file's sections: name -> its lines."""
    result, name = {}, None
    with open(path, encoding='utf-8-sig', errors='replace') as f:
        for line in f:
            line = line.rstrip('\r\n')
            m = re.match(r'^\[(.*)\]$', line)
            if m:
                name = m.group(1)
                result[name] = []
            elif name is not None:
                result[name].append(line)
    return result


def effect(lines):
    """The transition block's "ref" and "time" of a section (None where absent)."""
    ref = time = None
    inside = False
    for l in lines:
        s = l.strip()
        if s == 'object TheEffect:AnEffect':
            inside = True
        elif inside and s.startswith('ref=') and ref is None:
            ref = s[4:]
        elif inside and s.startswith('time=') and time is None:
            time = int(s[5:])
        elif inside and l == 'end':
            inside = False
    return ref, time


sec = sections(project)
slides = sorted(int(k[5:]) for k in sec if re.fullmatch(r'Slide\d+', k))
n = len(slides)
times = {}
for l in sec.get('Times', []):
    m = re.match(r'opt_synchpos(\d+)=(\d+)', l)
    if m:
        times[int(m.group(1))] = int(m.group(2))
default_time = effect(sec['Main'])[1] or 2000


def picture(i):
    for l in sec['Slide%d' % i]:
        s = l.strip()
        if s.startswith('ImageName='):
            return s[10:]
    return ''


def begin(i):  # where slide i starts: the end of slide i - 1
    return times.get(i - 1, 0) if i > 1 else 0


def transition_ms(i):
    """As the show times it: its own time, else the default one's, none for "quick"."""
    ref, time = effect(sec['Slide%d' % i])
    kind = (ref or 'default').lower()
    if kind == 'default':
        return default_time
    if kind == 'quick':
        return 0
    if time is not None:
        return time
    return default_time if kind == 'defowntime' else 0


def middle(i):  # the middle of the part of slide i after its transition
    return (begin(i) + transition_ms(i) + times[i]) // 2


frames_made = 0
shown = []  # (label, frame file) for the montage


def frame(show, t, hide=None, label=None):
    """The frame at t ms as W x H RGB bytes (hide: a folder covered by an empty one)."""
    global frames_made
    frames_made += 1
    d = os.path.join(scratch, 'outside-%d' % frames_made)
    cmd = [show, '--headless', '-time', str(t), '--frames', '1', '--size', '%dx%d' % (W, H),
           '--out', d]
    if show == viewer:
        cmd.insert(1, project)
    if hide:
        cmd = ['unshare', '-m', 'sh', '-c', 'mount -t tmpfs none "$0" && exec "$@"', hide] + cmd
    r = subprocess.run(cmd, capture_output=True, text=True)
    path = os.path.join(d, 'frame_00000.bmp')
    if r.returncode != 0 or not os.path.exists(path):
        raise RuntimeError('%s did not play at %d ms: %s' % (os.path.basename(show), t,
                                                            (r.stdout + r.stderr)[-300:]))
    if label:
        shown.append((label, path))
    return rgb(path)


def rgb(path, fit=False):
    args = ['convert', path]
    if fit:  # a picture as the show places it: upright, inside the frame, black around
        args += ['-auto-orient', '-resize', '%dx%d' % (W, H), '-background', 'black',
                 '-gravity', 'center', '-extent', '%dx%d' % (W, H)]
    data = subprocess.check_output(args + ['-depth', '8', 'rgb:-'])
    return data


def cells(data):
    """Mean colours of CW x CH cells."""
    cw, ch = W // CW, H // CH
    res = []
    for cy in range(CH):
        for cx in range(CW):
            s = [0, 0, 0]
            for y in range(cy * ch, (cy + 1) * ch):
                row = (y * W + cx * cw) * 3
                for c in range(3):
                    s[c] += sum(data[row + c:row + cw * 3:3])
            res.append(tuple(v / (cw * ch) for v in s))
    return res


def region_mean(data, x0, y0, x1, y1):
    s, k = [0, 0, 0], 0
    for y in range(int(y0 * H), int(y1 * H)):
        for x in range(int(x0 * W), int(x1 * W)):
            p = (y * W + x) * 3
            for c in range(3):
                s[c] += data[p + c]
            k += 1
    return tuple(v / max(k, 1) for v in s)


def dist(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


def hexrgb(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))


title_box = [float(v) for v in env.get('title_box', '').split()]
title_cells = set()
if len(title_box) == 4:
    bx, by, bw, bh = title_box
    for cy in range(CH):
        for cx in range(CW):
            # a cell touching the box, one cell around it included
            if (cx + 2) / CW > bx and (cx - 1) / CW < bx + bw and \
               (cy + 2) / CH > by and (cy - 1) / CH < by + bh:
                title_cells.add(cy * CW + cx)


def matches(i, t):
    """Whether the frame at t of slide i is its source picture: the worst cell's difference."""
    got = cells(frame(viewer, t, label='slide %d, %.1f s' % (i, t / 1000)))
    want = cells(rgb(picture(i), fit=True))
    skip = title_cells if i == 1 else set()
    worst = max(max(abs(a - b) for a, b in zip(g, w))
                for k, (g, w) in enumerate(zip(got, want)) if k not in skip)
    return worst


try:
    # The project plays, 12 slides in the dragged order.
    if n != 12:
        say('fail', 'the project holds %d slides, not 12' % n)
    names = [os.path.basename(picture(i)) for i in slides]
    order = env.get('order', '').split()
    if len(order) == 13:  # step 3's array counts from 1: its first entry is a filler
        order = order[1:]
    if len(order) == 12:
        want = ['IMG_%02d.jpg' % int(o) for o in order]
        # The styled slide's first picture is the style's own (its frame); the rest must match.
        restyled = int(env.get('styled_slide') or 0)
        if restyled:
            names = [w if k == restyled else nm for k, (nm, w) in enumerate(zip(names, want), 1)]
        if names != want:
            say('fail', 'the slides show %s, not the dragged order %s' % (' '.join(names), ' '.join(want)))
        else:
            say('ok', 'the project holds 12 slides in the dragged order (%s)' % ' '.join(order))
    else:
        say('pending', 'the dragged order (step 3 sets order); the slides show %s' % ' '.join(names))
    styled = int(env.get('styled_slide') or 0)
    colours = {'IMG_%02d.jpg' % (k + 1): hexrgb(c) for k, c in enumerate(env['photo_colours'].split())}
    seen = []
    for i in slides:
        if i == styled or (i == 1 and title_cells):  # a style's look; the title (see below)
            seen.append('s' if i == styled else 't')
            continue
        got = region_mean(frame(viewer, middle(i)), 0.45, 0.1, 0.55, 0.4)
        near = min(colours, key=lambda k: dist(colours[k], got))
        if near != names[i - 1] or dist(colours[near], got) > 30:
            say('fail', 'the frame in the middle of slide %d (%d ms) shows %s, not %s' %
                (i, middle(i), near, names[i - 1]))
        seen.append(near[4:6])
    say('ok', 'KovViewerX --headless plays the saved project: slide by slide %s' % ' '.join(seen))

    # Slides 1, 2 and 11: their source pictures; the portrait one upright.
    for i in (1, 2, 11):
        worst = matches(i, middle(i))
        if worst > 8:
            say('fail', 'slide %d at %d ms differs from %s by %.0f levels in a cell' %
                (i, middle(i), names[i - 1], worst))
        else:
            say('ok', 'slide %d at %d ms is %s (cells within %.1f levels)' % (i, middle(i), names[i - 1], worst))
    if 'IMG_07.jpg' in names:
        p = names.index('IMG_07.jpg') + 1
        f = frame(viewer, middle(p))
        top, bottom = region_mean(f, 0.45, 0.1, 0.55, 0.4), region_mean(f, 0.45, 0.6, 0.55, 0.9)
        worst = matches(p, middle(p))
        if dist(top, hexrgb('#d35400')) > 24 or dist(bottom, (255, 255, 255)) > 24 or worst > 8:
            say('fail', 'the portrait picture (slide %d) is not upright: top %s, bottom %s, '
                'cells within %.0f' % (p, top, bottom, worst))
        else:
            say('ok', 'the portrait picture (slide %d) stands upright (cells within %.1f levels)' % (p, worst))

    # The title on slide 1, and gone later.
    fade_at = env.get('title_fade_at', '')
    if len(title_box) == 4 and env.get('title_rgb') and fade_at:
        colour = tuple(int(v) for v in env['title_rgb'].split())
        fade_ms = int(float(fade_at) * 1000)

        # The title fades out from its first keyframe on, so it shows over the picture as a
        # blend: a title pixel is one moved well away from the picture's colour, towards the
        # title's.
        photo = colours.get(names[0]) if names else None

        def dist(p, q):
            return sum((a - b) ** 2 for a, b in zip(p, q)) ** 0.5

        def title_pixels(t):
            f = frame(viewer, t, label='title, %.1f s' % (t / 1000))
            k = 0
            for y in range(int(by * H), int((by + bh) * H)):
                for x in range(int(bx * W), int((bx + bw) * W)):
                    p = (y * W + x) * 3
                    px = (f[p], f[p + 1], f[p + 2])
                    if photo is None:
                        k += all(abs(px[c] - colour[c]) <= 48 for c in range(3))
                    else:
                        k += dist(px, photo) > 40 and dist(px, colour) < dist(photo, colour) - 20
            return k
        # The title shows in full somewhere between the slide's fade-in and its own fade-out.
        first = transition_ms(1) if transition_ms(1) < fade_ms else fade_ms // 2
        last = min(fade_ms, times[1])
        a, early = max((title_pixels(t), t) for t in
                       (first + (last - first) * k // 4 for k in range(4)))
        late = (fade_ms + times[1]) // 2 if fade_ms < times[1] else fade_ms + 500
        b = title_pixels(late)
        area = max(int(bw * W) * int(bh * H), 1)
        if a < area * 0.02 or b > a / 5:
            say('fail', 'title pixels in the box: %d at %d ms, %d at %d ms' % (a, early, b, late))
        else:
            say('ok', 'slide 1 shows the title at the box (%d pixels at %d ms), none later (%d at %d ms)'
                % (a, early, b, late))
    else:
        say('pending', 'the title on slide 1 (step 5 sets title_box, title_rgb, title_fade_at)')

    # The chosen transitions: in the project file, and mid-way frames that mix both slides.
    chosen = env.get('transitions', '').split()
    if chosen:
        for item in chosen:
            i, name = item.split(':', 1)
            i = int(i)
            ref = effect(sec['Slide%d' % i])[0]
            if ref != name:
                say('fail', 'slide %d stores the transition %s, not %s' % (i, ref, name))
                continue
            t = begin(i) + transition_ms(i) // 2
            a = cells(frame(viewer, middle(i - 1))) if i > 1 else [(0, 0, 0)] * (CW * CH)
            b = cells(frame(viewer, middle(i)))
            m = cells(frame(viewer, t, label='%s, %.1f s' % (name, t / 1000)))
            informative = [k for k in range(CW * CH) if dist(a[k], b[k]) >= 30]
            like_a = like_b = blend = 0
            for k in informative:
                ab = [y - x for x, y in zip(a[k], b[k])]
                u = sum((mm - x) * d for mm, x, d in zip(m[k], a[k], ab)) / sum(d * d for d in ab)
                off = dist(m[k], [x + u * d for x, d in zip(a[k], ab)])
                if dist(m[k], a[k]) <= 25:
                    like_a += 1
                elif dist(m[k], b[k]) <= 25:
                    like_b += 1
                elif off <= 25 and 0 < u < 1:
                    blend += 1
            total = max(len(informative), 1)
            if (like_a + blend) < 0.1 * total or (like_b + blend) < 0.1 * total or blend + like_a + like_b < 0.5 * total:
                say('fail', 'the frame half-way through %s into slide %d (%d ms) is no mix of both '
                    'slides: %d cells like the one before, %d like slide %d, %d blends of %d'
                    % (name, i, t, like_a, like_b, i, blend, total))
            else:
                say('ok', '%s into slide %d is stored; half-way (%d ms) %d cells show the slide '
                    'before, %d slide %d, %d a blend' % (name, i, t, like_a, like_b, i, blend))
    else:
        say('pending', 'the chosen transitions (step 4 sets transitions)')

    # The published player, moved to another folder, plays on its own.
    player = env.get('player_file', '')
    if player:
        away = os.path.join(scratch, 'elsewhere')
        os.makedirs(away, exist_ok=True)
        moved = os.path.join(away, os.path.basename(player))
        shutil.move(player, moved)
        pictures = os.path.dirname(picture(2))
        hide = pictures if subprocess.run(['unshare', '-m', 'true'], capture_output=True).returncode == 0 else None
        got = cells(frame(moved, middle(2), hide, label='moved player'))
        want = cells(rgb(picture(2), fit=True))
        worst = max(max(abs(x - y) for x, y in zip(g, w)) for g, w in zip(got, want))
        if worst > 8:
            say('fail', 'the moved player shows slide 2 off by %.0f levels' % worst)
        else:
            say('ok', 'the player moved to %s plays slide 2\'s picture headless (%s)' %
                (away, 'its pictures\' folder hidden' if hide else 'no mount namespace to hide the pictures'))
    else:
        say('pending', 'the published player (step 9 sets player_file)')

    # The MP4: the show's length within a frame, H.264, audio faded at its end.
    mp4 = env.get('mp4_file', '')
    if mp4:
        probe = subprocess.check_output(['ffprobe', '-v', 'error', '-show_entries',
                                         'stream=codec_type,codec_name,duration,r_frame_rate',
                                         '-of', 'compact=p=0', mp4], text=True)
        streams = [dict(kv.split('=', 1) for kv in l.split('|')) for l in probe.split('\n') if l]
        video = [s for s in streams if s['codec_type'] == 'video']
        audio = [s for s in streams if s['codec_type'] == 'audio']
        show = times[n] / 1000
        if not video or video[0]['codec_name'] != 'h264' or not audio:
            say('fail', 'the MP4 holds %s' % probe.replace('\n', '; '))
        else:
            num, den = map(int, video[0]['r_frame_rate'].split('/'))
            length = float(video[0]['duration'])
            if abs(length - show) > den / num:
                say('fail', 'the MP4 lasts %.3f s, the show %.3f s' % (length, show))
            else:
                say('ok', 'the MP4: H.264 of %.3f s (the show %.3f s, a frame %.3f s), audio %s'
                    % (length, show, den / num, audio[0]['codec_name']))
            pcm = subprocess.check_output(['ffmpeg', '-v', 'error', '-i', mp4, '-map', '0:a:0',
                                           '-f', 's16le', '-ac', '1', '-ar', '8000', '-'])
            a = array.array('h', pcm)
            secs = len(a) // 8000

            def rms(s):
                w = a[s * 8000:(s + 1) * 8000]
                return math.sqrt(sum(x * x for x in w) / max(len(w), 1))
            mid, last = rms(secs // 2), rms(secs - 1)
            if not env.get('fade_seconds'):
                say('pending', 'the fade at the end (step 3 sets fade_seconds); sound level %.0f in '
                    'the middle, %.0f in the last second' % (mid, last))
            elif not last < mid * 0.7:
                say('fail', 'the last second is not quieter: %.0f against %.0f in the middle' % (last, mid))
            else:
                say('ok', 'the sound fades: level %.0f in the last second, %.0f in the middle' % (last, mid))
    else:
        say('pending', 'the exported MP4 (step 9 sets mp4_file)')
except Exception as e:  # a frame that did not come, a file that cannot be read
    say('fail', str(e))
if shown:
    args = ['montage']
    for label, path in shown:
        args += ['-label', label, path]
    subprocess.run(args + ['-tile', '4x', '-geometry', '+6+6', '-background', '#303030',
                           '-fill', 'white', env['montage']])
print('\n'.join(out))
PY
[ -n "${project_file:-}" ] || fail "10. no saved project to check (step 8 sets project_file)"
# The values of an array another step sets, in the order of its indices (none while unset).
values() { declare -p "$1" >/dev/null 2>&1 || return 0; local -n a=$1; echo "${a[*]}"; }
outside=$(project_file="$project_file" viewer="$viewer" scratch="$scratch" \
    montage="$shots/10-outside.png" photo_colours="${photo_colours[*]}" order="$(values order)" \
    transitions="$(values transitions)" \
    title_box="${title_box:-}" title_rgb="${title_rgb:-}" title_fade_at="${title_fade_at:-}" \
    styled_slide="${styled_slide:-}" fade_seconds="${fade_seconds:-}" \
    player_file="${player_file:-}" mp4_file="${mp4_file:-}" py "$scratch/outside.py")
failed=""
while IFS= read -r line; do
    case "$line" in
    ok:*) step "10. ${line#ok: }" ;;
    pending:*) step "10. PENDING ${line#pending: }" ;;
    fail:*) failed+="${line#fail: }; " ;;
    esac
done <<<"$outside"
[ -z "$failed" ] || fail "10. from outside: $failed"
if [ -n "${player_file:-}" ]; then
    player_file="$scratch/elsewhere/$(basename "$player_file")"
fi
