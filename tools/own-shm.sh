#!/usr/bin/env bash
# Runs a command with a /dev/shm of its own. The JACK servers the MIDI tests start keep their
# registry, sockets and semaphores there, and JACK holds only a few servers per machine: a
# server that is killed (one test does so on purpose) leaves its entry behind, and so does any
# run that is interrupted. With a fresh /dev/shm each run starts from nothing and touches no
# JACK server of the user's. Where no mount namespace can be made, the command runs as it is.
set -uo pipefail

if [ "$(id -u)" -eq 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --map-root-user --mount --propagation private)
fi

if "${namespace[@]}" true 2>/dev/null; then
  exec "${namespace[@]}" sh -c 'mount -t tmpfs -o mode=1777 keyvane-test-shm /dev/shm && exec "$@"' \
    own-shm "$@"
fi
echo "own-shm: no mount namespace here; the tests share /dev/shm with the machine" >&2
exec "$@"
