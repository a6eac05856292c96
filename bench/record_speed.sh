#!/usr/bin/env bash
# Recording speed, in one run: the whole presentation recorded to .mp4 as
# kvdemo encodes it, against the baseline of the encoder settings it had
# before (x264 -preset veryfast -crf 18, fed the same stream through a
# named pipe), in alternating rounds, with each encoding's PSNR against the
# .y4m of the same run; and the .y4m stream, thrown away (a link to
# /dev/null), against the plain turbo run. The wall times are medians of
# the rounds: on a shared machine a burst of load falls on both alike.
#
#   bench/record_speed.sh BUILD [ROUNDS] [SCRATCH]
# BUILD holds kvdemo and kvdemo.vol; SCRATCH (default /dev/shm, else the
# temporary directory) takes the 3.4 GB .y4m.
set -euo pipefail
build=$(cd "${1:?usage: record_speed.sh BUILD [ROUNDS] [SCRATCH]}" && pwd)
rounds=${2:-3}
scratch=${3:-/dev/shm}
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch/kvdemo-record-XXXXXX")
trap 'rm -rf "$work"' EXIT
kvdemo=("$build/kvdemo" --dir "$build")
baseline=(-c:v libx264 -preset veryfast -crf 18 -threads 4 -fflags +bitexact -flags:v +bitexact
          -color_range tv -colorspace smpte170m -color_primaries bt709 -color_trc iec61966-2-1 -pix_fmt yuv420p)

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
psnr() {
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -f yuv4mpegpipe -i "$work/run.y4m" -lavfi psnr -f null - 2>&1 |
    grep -o 'average:[0-9.]*' | cut -d: -f2
}

"${kvdemo[@]}" --record "$work/run.y4m" > /dev/null
mkfifo "$work/pipe.y4m"
ln -s /dev/null "$work/null.y4m"
for ((i = 0; i < rounds; ++i)); do
  start=$(now)
  "${kvdemo[@]}" --display none --turbo > /dev/null
  echo "turbo $(echo "$(now) - $start" | bc)" >> "$work/times"
  start=$(now)
  "${kvdemo[@]}" --display none --turbo --record "$work/null.y4m" > /dev/null
  echo "y4m $(echo "$(now) - $start" | bc)" >> "$work/times"
  rm -f "$work/kvdemo.mp4" "$work/baseline.mp4"
  start=$(now)
  "${kvdemo[@]}" --record "$work/kvdemo.mp4" > /dev/null
  echo "kvdemo $(echo "$(now) - $start" | bc)" >> "$work/times"
  start=$(now)
  ffmpeg -nostdin -hide_banner -loglevel error -f yuv4mpegpipe -i "$work/pipe.y4m" "${baseline[@]}" "$work/baseline.mp4" &
  "${kvdemo[@]}" --record "$work/pipe.y4m" > /dev/null
  wait
  echo "baseline $(echo "$(now) - $start" | bc)" >> "$work/times"
done
times_of() { awk -v who="$1" '$1 == who { print $2 }' "$work/times"; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'; }
# One contender's median (and the range of its rounds) against another's.
against() {
  local a b
  a=$(times_of "$1" | median) b=$(times_of "$2" | median)
  printf '%s %.2f s (%s), %s %.2f s (%s): %.2f x\n' "$1" "$a" "$(times_of "$1" | range)" \
    "$2" "$b" "$(times_of "$2" | range)" "$(echo "$a / $b" | bc -l)"
}
echo "whole presentation, medians of $rounds rounds (and their range):"
printf '.y4m thrown away against plain turbo: '
against y4m turbo
printf '.mp4 against the former encoder settings: '
against kvdemo baseline
printf 'PSNR against the .y4m: kvdemo %s dB (%d MB), baseline %s dB (%d MB)\n' \
  "$(psnr "$work/kvdemo.mp4")" $(($(stat -c %s "$work/kvdemo.mp4") / 1000000)) \
  "$(psnr "$work/baseline.mp4")" $(($(stat -c %s "$work/baseline.mp4") / 1000000))
