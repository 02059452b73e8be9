#!/bin/sh
# Runs a command inside a private D-Bus session bus that has an unlocked GNOME keyring as its Secret
# Service, so that tests of the desktop keyring work on a headless machine:
#   native/tests/with-keyring.sh build/native/tests/tavro_tests --gtest_filter='SecretStore*'
# The keyring's files go to a temporary folder, never into the user's own keyrings, and the bus with
# the keyring daemon ends when the command does.
set -eu

if [ "$#" -eq 0 ]; then
  echo "usage: $0 command [argument...]" >&2
  exit 2
fi

keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/tavro-keyring.XXXXXX")
trap 'rm -rf "$keyring_home"' EXIT

# The password on standard input creates and unlocks the "login" keyring, the default collection,
# without a prompt (an empty password would make the daemon ask for one on a display). The keyring is
# thrown away afterwards, so its password protects nothing.
dbus-run-session -- sh -c '
  keyring_home=$1
  shift
  printf "tavro-test" | XDG_DATA_HOME="$keyring_home" gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"
' with-keyring "$keyring_home" "$@"
