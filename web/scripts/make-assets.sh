#!/usr/bin/env bash
# Remakes the front end's own media: the icon, the placeholder picture and the
# four chimes. Needs ImageMagick (convert), sox and ffmpeg (with libmp3lame).
# The results are committed; run this only to change them.
set -euo pipefail

web="$(cd "$(dirname "$0")/.." && pwd)"
assets="$web/src/assets"
public="$web/public"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$assets" "$public"

# No time stamps or tool comments in the files, so a remake is byte-stable.
im_clean=(-strip -define png:exclude-chunks=date,time)

# ---- favicon.png: a wave under a rising sun on a rounded teal tile, 256x256
convert -size 256x256 gradient:'#1f9e8f'-'#1c4f8a' "$tmp/bg.png"
convert -size 256x256 xc:none -fill white -draw 'roundrectangle 8,8 247,247 56,56' "$tmp/mask.png"
convert "$tmp/bg.png" "$tmp/mask.png" -alpha off -compose CopyOpacity -composite "$tmp/tile.png"
# One period of a sine from x0 to x1 around y with amplitude a, as polyline points
# (ImageMagick 6 strokes open bezier paths badly).
wave() {
  awk -v x0="$1" -v x1="$2" -v y="$3" -v a="$4" 'BEGIN {
    for (i = 0; i <= 64; i++) {
      x = x0 + i * (x1 - x0) / 64
      printf "%.1f,%.1f ", x, y - a * sin(i / 64 * 6.2831853)
    }
  }'
}
line="fill none stroke-linecap round stroke-linejoin round"
convert "$tmp/tile.png" \
  -draw "fill #ffd27a circle 128,108 128,64" \
  -draw "$line stroke white stroke-width 16 polyline $(wave 48 208 164 20)" \
  -draw "$line stroke #ffffffa0 stroke-width 12 polyline $(wave 68 188 204 14)" \
  "${im_clean[@]}" "PNG32:$public/favicon.png"

# ---- placeholder-sunrise.jpg: dawn sky, low sun with a glow, dark hills, 1280x720
convert -size 1280x720 gradient:'#1b2a55'-'#f59e63' "$tmp/sky.png"
convert -size 1280x720 xc:none -fill '#ffe3a3' -draw 'circle 820,520 820,450' -blur 0x6 "$tmp/sun.png"
convert -size 1280x720 xc:none -fill '#ffb36b80' -draw 'circle 820,520 820,330' -blur 0x60 "$tmp/glow.png"
convert -size 1280x720 xc:none -fill '#2a2440' \
  -draw 'path "M 0,560 C 220,470 420,520 640,560 C 860,600 1060,500 1280,540 L 1280,720 L 0,720 Z"' \
  -fill '#17142a' \
  -draw 'path "M 0,640 C 260,590 520,650 760,630 C 1000,610 1160,660 1280,640 L 1280,720 L 0,720 Z"' \
  "$tmp/hills.png"
convert "$tmp/sky.png" "$tmp/glow.png" -composite "$tmp/sun.png" -composite "$tmp/hills.png" -composite \
  -strip -interlace Plane -quality 82 "$assets/placeholder-sunrise.jpg"

# ---- chimes: synthesised with sox, encoded to mp3 with ffmpeg
rate=44100
# Repeatable noise and no dither: same bytes on every run.
export SOX_OPTS="-R -D"
tone() { # out seconds args...: one synth voice, mono
  local out=$1 len=$2
  shift 2
  sox -n -r $rate -c 1 -b 16 "$out" synth "$len" "$@"
}

# notify: a bell, a few inharmonic partials with a long decay
tone "$tmp/b1.wav" 1.6 sine 880 fade q 0.005 1.6 1.5 vol 0.50
tone "$tmp/b2.wav" 1.6 sine 1760 fade q 0.005 1.1 1.0 vol 0.25
tone "$tmp/b3.wav" 1.6 sine 2376 fade q 0.005 0.7 0.6 vol 0.15
tone "$tmp/b4.wav" 1.6 sine 660 fade q 0.005 1.6 1.5 vol 0.20
sox -m "$tmp/b1.wav" "$tmp/b2.wav" "$tmp/b3.wav" "$tmp/b4.wav" "$tmp/notify.wav" \
  fade t 0 1.6 1.2 norm -3

# ping: one bright short tone
tone "$tmp/p1.wav" 0.7 sine 1568 fade q 0.003 0.7 0.65 vol 0.6
tone "$tmp/p2.wav" 0.7 sine 3136 fade q 0.003 0.3 0.28 vol 0.2
sox -m "$tmp/p1.wav" "$tmp/p2.wav" "$tmp/ping.wav" norm -3

# pop: a quick upward blip
sox -n -r $rate -c 1 -b 16 "$tmp/pop.wav" synth 0.14 sine 300-900 fade q 0.002 0.14 0.11 norm -3

# strum: a plucked major chord, string after string
i=0
parts=()
for note in C4 E4 G4 C5 E5; do
  tone "$tmp/s$i.wav" 1.6 pluck "$note" fade t 0 1.6 1.0 pad "$(awk "BEGIN { print $i * 0.045 }")"
  parts+=("$tmp/s$i.wav")
  i=$((i + 1))
done
sox -m "${parts[@]}" "$tmp/strum.wav" trim 0 1.75 norm -3

for name in notify ping pop strum; do
  ffmpeg -nostdin -loglevel error -y -i "$tmp/$name.wav" -map_metadata -1 \
    -codec:a libmp3lame -b:a 96k -write_xing 0 -id3v2_version 0 "$assets/$name.mp3"
done

ls -l "$public/favicon.png" "$assets"/*.jpg "$assets"/*.mp3
