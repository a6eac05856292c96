#!/usr/bin/env bash
# Serves the page's folder on this machine only and prints its address.
#   scripts/web-serve.sh DIR [PORT]
set -euo pipefail
dir=${1:?usage: web-serve.sh DIR [PORT]}
port=${2:-${KV_WEB_PORT:-8018}}
echo "kvdemo's page: http://localhost:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir"
