#!/usr/bin/env bash
# Sets up, builds and starts the reader, optionally with a document: scripts/run.sh [document]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/tavro" "$@"
