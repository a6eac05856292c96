#!/usr/bin/env bash
# Runs a browser test of the page, or skips it (exit 77) with the reason
# when what it needs is not on this machine. The page's own files (its
# copy of kvdemo.vol among them) are first brought up to date by the web
# build's rule, so that the page is tested with the native build's volume.
#   tests/web/run.sh chromium|firefox NATIVE_BUILD WEB_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run.sh chromium|firefox NATIVE_BUILD WEB_BUILD"
browser=${1:?$usage} native=${2:?$usage} web=${3:?$usage}
page=$web/page
skip() { echo "skipped: $*"; exit 77; }
command -v node > /dev/null || skip "node is not installed"
case $browser in
  chromium) [ -x "${KV_CHROMIUM:-/usr/bin/chromium}" ] || skip "chromium is not installed"
            [ -d "$here/node_modules/playwright-core" ] || skip "playwright-core is not installed (scripts/deps.sh installs it)"
            test=page.test.mjs ;;
  firefox) [ -x "${KV_FIREFOX:-/usr/bin/firefox-esr}" ] || skip "firefox-esr is not installed"
           test=firefox.test.mjs ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
[ -f "$page/kvdemo.wasm" ] || skip "the page is not built (make web needs emscripten)"
# One refresh at a time: both browsers' tests may start together.
NODE_PATH=/usr/share/nodejs flock "$web/page_files.lock" cmake --build "$web" --target page_files > /dev/null
cd "$here"
exec node "$test" "$native" "$page"
