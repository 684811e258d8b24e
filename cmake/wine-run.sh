#!/usr/bin/env bash
# Runs a Windows test program under wine64 with a prefix kept in the build folder.
# Usage: wine-run.sh PREFIXDIR PROGRAM [ARGS...]
set -u
prefix=$1; shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
loader=/usr/lib/wine/wine64
command -v "$loader" >/dev/null 2>&1 || loader=wine64
if [ ! -f "$prefix/system.reg" ]; then
  # The first start creates the prefix; parallel tests must not race on it.
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "$loader" cmd /c exit 0 >/dev/null 2>&1
    /usr/lib/wine/wineserver -w 2>/dev/null || wineserver -w 2>/dev/null || true
  fi
  flock -u 9
  exec 9>&-
fi
exec "$loader" "$@"
