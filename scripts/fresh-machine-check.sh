#!/usr/bin/env bash
# The README's commands on a new machine: makes a minimal Debian 12 (bookworm)
# with debootstrap in a temporary folder, clones this checkout's HEAD into
# root's home there (mode 700, as on a fresh install), and runs, held to two
# cores, the prerequisites' install, `make run` (with --display none),
# `make test` and `.ci/run`, timing each step and the apt, cmake and ctest
# commands within. The packages come from the mirror that this
# machine's apt configuration names. It mounts only what the steps need (its
# own /proc, a new devpts, a tmpfs on /dev/shm), never the host's /dev, in a
# mount and process namespace of its own; every exit ends what the steps left
# running, unmounts them and removes the folder. Root only.
#   scripts/fresh-machine-check.sh [--out DIR] [--cores N] [--without-ci]
# The report and the whole log go to DIR (build/fresh-machine-check).
# The braces make bash read the whole script before it runs: it may be
# edited or checked out anew while a check runs.
{
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/.." && pwd)
out=$checkout/build/fresh-machine-check cores=2 with_ci=true
usage() { sed -n '/^#   /s/^#   //p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --cores) cores=${2:?--cores needs a number}; shift 2 ;;
    --without-ci) with_ci=false; shift ;;
    --in-namespace) in_namespace=true; shift ;;
    *) usage ;;
  esac
done
fail() { echo "fresh-machine-check: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and mounts)"
command -v debootstrap > /dev/null || fail "debootstrap is not installed (scripts/deps.sh check installs it)"
[[ $cores =~ ^[1-9][0-9]*$ ]] || fail "--cores takes a whole number"

# A namespace of its own: its mounts are seen nowhere else and go with it,
# and every process the steps leave behind ends with it.
if [ "${in_namespace:-false}" != true ]; then
  args=(--out "$out" --cores "$cores")
  $with_ci || args+=(--without-ci)
  exec unshare --mount --propagation private --pid --fork --kill-child=SIGTERM -- "$0" --in-namespace "${args[@]}"
fi
[ $$ -eq 1 ] || fail "not the first process of its own process namespace"

# The machine's own apt sources for Debian 12: the release and its security updates.
sources=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' | sort -u)
mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<< "$sources")
security=$(awk '$2 == "bookworm-security" { print $1; exit }' <<< "$sources")
[ -n "$mirror" ] || fail "this machine's apt configuration has no source for bookworm"
[ -f /etc/ssl/certs/ca-certificates.crt ] || fail "this machine has no /etc/ssl/certs/ca-certificates.crt"

mkdir -p "$out"
out=$(cd "$out" && pwd)
log=$out/log.txt report=$out/report.txt
: > "$log"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kvdemo-fresh-machine.XXXXXX")
root=$work/root
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  # Whatever the steps left running (an X server, a tmux server) holds its mounts.
  kill -KILL -1 2> /dev/null || true
  for _ in $(seq 50); do
    local busy=false
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2> /dev/null)" != "$root" ] || busy=true
    done
    $busy || break
    sleep 0.2
  done
  local left=false
  for m in dev/shm dev/pts proc; do
    if mountpoint -q "$root/$m"; then umount "$root/$m" || left=true; fi
  done
  if $left || findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "fresh-machine-check: something is still mounted under $root; it is left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Steps' times: "seconds<TAB>depth<TAB>status<TAB>command", one a line.
times=$work/times.tsv
: > "$times"
timed() {
  local name=$1 start end status=0
  shift
  echo "== $name" | tee -a "$log"
  start=$(date +%s.%N)
  "$@" >> "$log" 2>&1 || status=$?
  end=$(date +%s.%N)
  printf '%s\t%s\t0\t%s\t%s\n' "$start" "$end" "$status" "$name" >> "$times"
  echo "   $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }') s, exit status $status" | tee -a "$log"
  return "$status"
}

cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done |
  head -n "$cores" | paste -sd,)
[ "$(tr ',' '\n' <<< "$cpus" | wc -l)" -eq "$cores" ] || fail "this machine has fewer than $cores cores to give"

echo "kvdemo fresh-machine check: $(git -C "$checkout" rev-parse --short HEAD) on Debian 12, cores $cpus" |
  tee "$report" | tee -a "$log"
git -C "$checkout" diff --quiet HEAD || echo "(the checkout has changes not committed: the check takes HEAD)" | tee -a "$report"

timed "debootstrap bookworm" debootstrap bookworm "$root" "$mirror"

# What a new install has and debootstrap leaves out: the sources, names, the resolver.
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  [ -z "$security" ] || echo "deb $security bookworm-security main"
} > "$root/etc/apt/sources.list"
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' > "$root/etc/hosts"
cat /etc/resolv.conf > "$root/etc/resolv.conf"
# This machine's certificate authorities, for node's requests: a network that
# inspects TLS is then trusted there as here.
mkdir -p "$root/usr/local/share/kvdemo-check"
cat /etc/ssl/certs/ca-certificates.crt > "$root/usr/local/share/kvdemo-check/host-ca.crt"
mount -t proc proc "$root/proc"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
ln -sf pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"

# Each run of apt-get, cmake and ctest in the steps is timed by a stand-in
# that runs the real one (not npm: scripts/deps.sh looks whether it is there).
shims=/usr/local/libexec/kvdemo-check
mkdir -p "$root$shims"
cat > "$root$shims/timed" << 'EOF'
#!/bin/bash
name=${0##*/} dir=${0%/*}
real=$(PATH=$(tr ':' '\n' <<< "$PATH" | grep -vxF "$dir" | paste -sd:) command -v "$name") ||
  { echo "$name: command not found" >&2; exit 127; }
depth=${KV_CHECK_DEPTH:-1} start=$(date +%s.%N) status=0
KV_CHECK_DEPTH=$((depth + 1)) "$real" "$@" || status=$?
printf '%s\t%s\t%s\t%s\t%s\n' "$start" "$(date +%s.%N)" "$depth" "$status" "$name $*" >> /root/check-times.tsv
exit $status
EOF
chmod 755 "$root$shims/timed"
for tool in apt-get cmake ctest; do ln -sf timed "$root$shims/$tool"; done

git clone --quiet --no-local "$checkout" "$root/root/kvdemo"
git -C "$root/root/kvdemo" checkout --quiet --detach "$(git -C "$checkout" rev-parse HEAD)"
chmod 700 "$root/root"

# A command in the new machine as root in the checkout, on the chosen cores.
in_machine() {
  taskset -c "$cpus" chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=dumb \
    NODE_EXTRA_CA_CERTS=/usr/local/share/kvdemo-check/host-ca.crt \
    PATH="$shims:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
    bash -c 'cd /root/kvdemo && eval "$1"' in_machine "$1" < /dev/null
}
# The installed packages: how many, and their installed size in MB.
installed() {
  chroot "$root" dpkg-query -W -f '${db:Status-Abbrev} ${Installed-Size}\n' |
    awk '$1 == "ii" { n++; kb += $2 } END { printf "%d packages, %d MB installed", n, kb / 1024 }'
}
echo "after debootstrap: $(installed)" | tee -a "$report"

failed=0
step() { timed "$@" || failed=1; echo "after $1: $(installed)" >> "$report"; }
step "the prerequisites (apt-get install make git)" in_machine "apt-get update -q && apt-get install -y -q make git"
step 'make run ARGS="--display none --timeline"' in_machine 'make run ARGS="--display none --timeline"'
step "make test" in_machine "make test"
$with_ci && step ".ci/run" in_machine "CI=true bash .ci/run"

# The steps with the commands within them, in the order they started.
cat "$times" "$root/root/check-times.tsv" 2> /dev/null | sort -n |
  awk -F '\t' '$3 <= 2 {
    cmd = $5; if (length(cmd) > 90) cmd = substr(cmd, 1, 87) "..."
    printf "%*s%6.0f s  %s%s\n", 2 * $3, "", $2 - $1, cmd, ($4 == 0 ? "" : "  (exit status " $4 ")")
  }' >> "$report"
echo "log: $log" >> "$report"
cat "$report"
exit "$failed"
}
