#!/usr/bin/env bash
# Builds the interface and the native host into build/ (the program is build/tavro).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" -- --no-print-directory --quiet "$@"
