#!/usr/bin/env bash
# Installs the Debian packages that are missing: those of scripts/packages.txt
# (building and playing), and of scripts/packages-SET.txt for each SET named
# (test, web, browser, check). With browser, also the browser test's node
# packages (tests/web, by its lock file); nothing else asks the npm registry.
# As root it runs apt-get itself; otherwise it prints the line to run and fails.
#   scripts/deps.sh [SET...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
for set in "$@"; do
  [ -f "$here/packages-$set.txt" ] || { echo "deps.sh: no package set \"$set\"" >&2; exit 2; }
  lists+=("$here/packages-$set.txt")
done
missing=()
while read -r pkg; do
  pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
  [ -n "$pkg" ] || continue
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < <(cat "${lists[@]}")
browser=false
for set in "$@"; do [ "$set" != browser ] || browser=true; done
# npm comes with some builds of node and is a package of its own in Debian's.
if $browser && ! command -v npm > /dev/null; then missing+=(npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages; run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install holding the package lock is waited for (at most
  # lock_wait seconds) instead of failing at once; apt shows its progress.
  lock_wait=600
  echo "(waiting up to ${lock_wait} s for the package lock if another install holds it)"
  apt-get -o DPkg::Lock::Timeout=$lock_wait update -q
  apt-get -o DPkg::Lock::Timeout=$lock_wait -o Dpkg::Progress-Fancy=0 install -y --no-install-recommends "${missing[@]}"
fi

$browser || exit 0
# playwright-core drives the installed chromium; it downloads no browser.
web_tests="$here/../tests/web"
if [ ! -f "$web_tests/node_modules/.package-lock.json" ] ||
   [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
  echo "installing the browser test's node packages"
  (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error > /dev/null)
fi
