#!/bin/bash
# File list benchmark: 1,000 launcher starts (300 players, in Python) through
# a caching nginx edge (docs/nginx/arvenhal-edge.conf) in front of nginx
# serving a 20,000-file release (docs/nginx/arvenhal-updates.conf), over
# 90 s with the next release published at 45 s, twice:
#   before  the list not cacheable, every start fetching both list files in full
#   after   the list cacheable for 30 s at the edge, launchers keeping their
#           copy and asking If-None-Match, gzip for those that accept it
# Prints the origin's requests and bytes sent, the bytes the edge sent to
# clients, their ratios, and the least the origin could serve. Needs nginx
# (with gzip_static), openssl and python3; no Wine, no build. About 3.5
# minutes. Prints figures only; nothing passes or fails on them.
set -eu
cd "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e"
exec timeout 600 python3 bench_list_cache.py "$@"
