#!/usr/bin/env bash
# The window's pictures in docs/: kvdemo paused at one moment of the
# rotating picture (47.0 s) in a window on Xvfb, 640 x 480 for each scaling
# and 960 x 720 with the CRT look (three rows and more a line), read back
# with xwd and written as PNG.
#   scripts/window-pictures.sh BUILD OUT_DIR
set -euo pipefail
build=$(cd "${1:?usage: window-pictures.sh BUILD OUT_DIR}" && pwd)
out=$(mkdir -p "${2:?usage: window-pictures.sh BUILD OUT_DIR}" && cd "$2" && pwd)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null' EXIT
sleep 1
shoot() {
  local name=$1 size=$2; shift 2
  DISPLAY=$display SDL_VIDEODRIVER= WAYLAND_DISPLAY= "$build/kvdemo" --display window --window-size "$size" \
    --start-at 47.0 --paused --dir "$build" "$@" > /dev/null &
  local kvdemo=$!
  local id=""
  for _ in $(seq 100); do
    id=$(DISPLAY=$display xdotool search --name '^kvdemo' 2> /dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  sleep 2  # the turbo part up to 47 s, then the paused frame drawn
  DISPLAY=$display xwd -id "$id" -silent > "$out/$name.xwd"
  kill "$kvdemo"
  wait "$kvdemo" 2> /dev/null || true
  python3 - "$out/$name.xwd" "$out/$name.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
header = struct.unpack('>25I', data[:100])
size, width, height, bpl, colours = header[0], header[4], header[5], header[12], header[19]
pixels = data[size + 12 * colours:]
rows = b''.join(b'\0' + bytes(v for x in range(width) for v in
                              pixels[y * bpl + 4 * x: y * bpl + 4 * x + 3][::-1]) for y in range(height))
chunk = lambda kind, body: struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
open(sys.argv[2], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
PY
  rm "$out/$name.xwd"
}
shoot window-sharp 640x480
shoot window-integer 640x480 --scale integer
shoot window-smooth 640x480 --scale smooth
shoot window-crt 960x720 --crt
