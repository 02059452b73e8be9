#!/usr/bin/env bash
# Runs the three levels of tests inside the display and session bus that test.sh provides. Every
# level runs even when an earlier one fails; the exit status says whether all passed.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# A private home and XDG directories for this run, removed afterwards.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavro-tests.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export npm_config_cache="${npm_config_cache:-$HOME/.npm}"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

status=0
started_at="${TESTS_STARTED_AT:-$(date +%s)}"
into_run() { echo "$(($(date +%s) - started_at)) s into the run"; }
# Named end-to-end files (paths relative to interface/, e.g. e2e/pdf.test.js) run alone, without the
# host and unit suites: the quick way to try one file under the same display, bus and private home.
if [ $# -gt 0 ]; then
  e2e_files=("$@")
else
  e2e_files=($(cd "$root/interface" && printf "%s\n" e2e/*.test.js))
  echo "== host tests (ctest), $(into_run)"
  ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" || status=1

  echo "== interface unit tests (node --test), $(into_run)"
  # Node runs one file fewer than the cores at once, so on two cores it runs one at a time; the
  # files spend much of their time waiting on timers, child processes and files, so two at a time
  # is the least even a small machine runs well.
  cores=$(nproc)
  concurrency=$((cores > 2 ? cores - 1 : 2))
  (cd "$root/interface" && node --test --test-concurrency="$concurrency" test/) || status=1
fi

echo "== end-to-end tests (the real program under Xvfb), $(into_run)"
# One file at a time. A file that fails is run once more, and says so: a timing fault under a loaded
# machine passes then, a real fault fails twice.
# A file that hangs (a web process that stops answering the driver) is stopped after 15 minutes and
# counts as failed. Each file runs in a session and process group of its own, which the driver it
# starts and the program the driver starts belong to as well; what is left of that group when the
# file ends is ended with it, and nothing else on the machine is touched.
cd "$root/interface"
current_group=
end_group() {
  [ -n "$current_group" ] || return 0
  kill -TERM -- "-$current_group" 2>/dev/null || return 0
  local tries=0
  while kill -0 -- "-$current_group" 2>/dev/null && [ "$tries" -lt 40 ]; do
    sleep 0.25
    tries=$((tries + 1))
  done
  kill -KILL -- "-$current_group" 2>/dev/null || true
}
trap 'end_group; kill -KILL -- "-$current_group" 2>/dev/null; exit 130' INT TERM
run_file() {
  # Started in the background of this script, setsid is not a group leader, so it makes its own
  # session without forking: its pid names the group.
  local started=$SECONDS
  setsid timeout --kill-after=20 900 node --test "$1" &
  current_group=$!
  wait "$current_group"
  local code=$?
  echo "== $1: exit $code after $((SECONDS - started)) s"
  if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
    echo "!! $1 did not finish within 15 minutes"
  fi
  end_group
  current_group=
  return "$code"
}
for file in "${e2e_files[@]}"; do
  if ! run_file "$file"; then
    echo "!! $file failed; running it once more"
    run_file "$file" || status=1
  fi
done

echo "== all tests done, exit $status, $(into_run)"
exit $status
