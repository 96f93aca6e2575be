#!/usr/bin/env python3
"""scripts/play-sample answers --help and refuses bad arguments before its set-up, build and
publish (minutes of work): a copy of the script runs beside stand-in set-up and build scripts
that leave a mark, and no case but the good one may leave it."""
import os
import shutil
import subprocess
import sys
import tempfile

source = sys.argv[1]  # the source tree
CASES = [
    # (arguments, exit code, text expected on stdout or stderr, whether the set-up may run)
    (["--help"], 0, "plays it headless", False),
    (["-h"], 0, "plays it headless", False),
    (["--headless", "/tmp/frames"], 2, 'not "/tmp/frames"', False),
    (["--headless", "0"], 2, 'not "0"', False),
    (["--headless", "-5"], 2, 'not "-5"', False),
    (["--headless", "99999999999999999999"], 2, "not", False),
    (["--headless", "5", "6"], 2, 'unexpected argument "6"', False),
    (["--frames", "5"], 2, 'unknown argument "--frames"', False),
    (["--headless", "5"], 1, "", True),  # control: the set-up runs (and the stand-in fails)
]
failures = 0
with tempfile.TemporaryDirectory() as root:
    os.mkdir(os.path.join(root, "scripts"))
    script = os.path.join(root, "scripts", "play-sample")
    shutil.copy(os.path.join(source, "scripts", "play-sample"), script)
    mark = os.path.join(root, "set-up ran")
    for stub in ("setup", "build"):
        path = os.path.join(root, "scripts", stub)
        with open(path, "w") as f:
            f.write('#!/bin/sh\ntouch "%s"\nexit 1\n' % mark)
        os.chmod(path, 0o755)
    for args, code, text, setup in CASES:
        if os.path.exists(mark):
            os.remove(mark)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        r = subprocess.run(["bash", script] + args, capture_output=True, text=True, env=env,
                           timeout=60)
        out = r.stdout + r.stderr
        problems = []
        if r.returncode != code:
            problems.append("exit %d, expected %d" % (r.returncode, code))
        if text not in out:
            problems.append("no %r in the output" % text)
        if os.path.exists(mark) != setup:
            problems.append("the set-up ran" if not setup else "the set-up did not run")
        if problems:
            failures += 1
            print("FAIL play-sample %s: %s\n%s" % (" ".join(args), "; ".join(problems), out))
        else:
            print("ok   play-sample %s" % " ".join(args))
sys.exit(1 if failures else 0)
