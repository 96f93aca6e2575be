#!/bin/sh
# The two 640 x 427 sample pictures the editor's slide view shows for picture numbers 1 and 2:
# our own drawings (a sky over a sea with a sun; hills under an evening sky), written as
# baseline JPEG files without metadata. Run from the repository root with ImageMagick.
set -e
out=Src/Kov/ObjectEditor/Pictures
convert -size 640x250 gradient:'#2b6cb8-#a9d4f5' \
    \( -size 640x177 gradient:'#1d5f8a-#0b2c45' \) -append \
    -fill '#ffe27a' -draw 'circle 470,130 470,175' \
    -fill '#f3f7fa' -draw 'ellipse 150,90 80,22 0,360' -draw 'ellipse 210,80 60,26 0,360' \
    -fill '#d9e7ef' -draw 'polygon 300,300 340,300 330,320 305,320' \
    -strip -sampling-factor 4:2:0 -quality 82 "$out/sample1.jpg"
convert -size 640x260 gradient:'#5a2a6e-#f2a65a' \
    \( -size 640x167 gradient:'#3e6b2f-#1f3a17' \) -append \
    -fill '#2f5526' -draw 'ellipse 140,270 220,70 180,360' \
    -fill '#46803a' -draw 'ellipse 480,285 260,60 180,360' \
    -fill '#fff1c9' -draw 'circle 320,200 320,228' \
    -fill '#1b1b1b' -draw 'rectangle 90,300 98,360' -draw 'circle 94,290 94,272' \
    -strip -sampling-factor 4:2:0 -quality 82 "$out/sample2.jpg"
