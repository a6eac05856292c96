#!/usr/bin/env bash
# Makes the seeds of the volume and driver file targets with the built tools.
# Run from the source tree after a build: fuzz/seeds/make_volume_seeds.sh build
set -euo pipefail
build=${1:-build}
seeds=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'a small file that spans one chunk\n' > "$work/a"
head -c 300 /dev/zero | tr '\0' 'b' > "$work/b"
"$build/kvvol" create "$seeds/vol/two_files.vol"
"$build/kvvol" mkdir "$seeds/vol/two_files.vol" sub
"$build/kvvol" add "$seeds/vol/two_files.vol" "$work/a"
"$build/kvvol" add "$seeds/vol/two_files.vol" "$work/b" -C sub
"$build/kvvol" get "$build/kvdemo.vol" vga.drv -o "$seeds/drv/vga.drv"
