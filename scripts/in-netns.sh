#!/bin/sh
# Runs one command in a private network namespace with only loopback up, so
# tests may open the fixed ports without colliding with each other.
exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
