#!/usr/bin/env bash
# Runs the browser test of the page, or skips it (exit 77) with the reason
# when what it needs is not on this machine.
#   tests/web/run.sh NATIVE_BUILD PAGE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=${1:?usage: run.sh NATIVE_BUILD PAGE_DIR} page=${2:?usage: run.sh NATIVE_BUILD PAGE_DIR}
skip() { echo "skipped: $*"; exit 77; }
command -v node > /dev/null || skip "node is not installed"
[ -x "${KV_CHROMIUM:-/usr/bin/chromium}" ] || skip "chromium is not installed"
[ -f "$page/kvdemo.wasm" ] || skip "the page is not built (make web needs emscripten)"
[ -d "$here/node_modules/playwright-core" ] || skip "playwright-core is not installed (scripts/deps.sh installs it)"
cd "$here"
exec node page.test.mjs "$native" "$page"
