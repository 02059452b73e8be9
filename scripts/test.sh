#!/usr/bin/env bash
# Sets up, builds and runs every test: the host's GoogleTest suite, the interface's unit tests and the
# end-to-end tests that drive the real program. Starts its own virtual display, and a session bus with an unlocked throwaway keyring.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The runner prints how far into the whole run each level starts and ends.
export TESTS_STARTED_AT="${TESTS_STARTED_AT:-$(date +%s)}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  "$root/native/tests/with-keyring.sh" "$root/scripts/run-tests.sh" "$@"
