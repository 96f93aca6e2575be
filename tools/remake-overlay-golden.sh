#!/bin/sh
# Remakes the golden picture of the video-style bar (Tests/Data/Overlay/VideoBar640.png) from
# the shipped scheme, with the release build of the overlay tests. Look at the picture before
# committing it.
set -e
cd "$(dirname "$0")/.."
scripts/build release -j3 kov_tests_overlay
KOV_REMAKE_GOLDEN=1 build/release/Tests/kov_tests_overlay \
    --gtest_filter=Schemes.TheVideoStyleBarAt640MatchesItsGoldenPicture
echo "written: Tests/Data/Overlay/VideoBar640.png"
