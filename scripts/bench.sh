#!/usr/bin/env bash
# Runs every benchmark and prints one table of figures beside references measured in the same run
# (mutool, sqlite3, cp, a blank WebKit window). Builds first when needed; installs mupdf-tools (the
# mutool reference) when it is missing. Benchmarks print figures; they are not tests.
#   scripts/bench.sh [--cores N[,M…]] [part …]
#     parts: startup idle markup library pdf text bytes search large-library analysis print print-pdf memory
#     --cores 4,2: the whole table once pinned to the last 4 of the cores this shell may use, then to the last 2
set -euo pipefail
core_counts=()
if [ "${1:-}" = --cores ]; then
  IFS=, read -ra core_counts <<<"${2:?--cores needs a count, such as 4 or 4,2}"
  shift 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if ! command -v mutool >/dev/null; then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get install -y mupdf-tools >/dev/null || echo "mupdf-tools not installed: no mutool reference" >&2
fi
[ -d "$root/interface/node_modules" ] || (cd "$root/interface" && npm ci)
"$root/scripts/build.sh"

# A private home and XDG directories for the run (the reference window's profile among them).
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavro-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

cd "$root/interface"
# Not exec: the scratch folder above is removed when the run ends.
if [ ${#core_counts[@]} -eq 0 ]; then
  node bench/run-all.js "$@"
  exit
fi
# The cores this shell may use, one per line, so a count pins to the last of them (the benchmarks'
# own references run under the same pin, so each ratio compares like with like).
mapfile -t usable < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)), sep="\n")')
for count in "${core_counts[@]}"; do
  if [ "$count" -lt 1 ] || [ "$count" -gt ${#usable[@]} ]; then
    echo "cannot pin to $count cores: this shell may use ${#usable[@]}" >&2
    exit 2
  fi
  pinned=$(IFS=,; echo "${usable[*]: -$count}")
  echo "## pinned to $count cores (cpus $pinned)"
  taskset -c "$pinned" node bench/run-all.js "$@"
done
