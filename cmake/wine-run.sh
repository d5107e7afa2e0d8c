#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests.
#
#   wine-run.sh PROGRAM.exe [ARGS...]   run it; its output and status pass through
#   wine-run.sh --start                 start the Wine server (and the prefix, once)
#   wine-run.sh --stop                  stop the Wine server
#   wine-run.sh --win64 ...             any of those with the 64-bit prefix
#
# Wine's output goes to files, never to a pipe, because its helper processes
# keep inherited pipes open long after the program has ended. The prefix is
# WINEPREFIX, or build/.wine beside this script's checkout: a hidden directory,
# because the prefix's drive z: is a link to / and dirpeek, which follows
# links but never enters a hidden directory, would otherwise walk the whole
# file system from the top of a tested checkout. It is a 32-bit one, as
# 32-bit Windows is. With --win64 the prefix is WINEPREFIX64, or build/.wine64:
# a 64-bit one, where a 32-bit program runs as on 64-bit Windows (WOW64), its
# paths into System32 redirected to SysWOW64. Each prefix has a server of its
# own.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/.." && pwd)/build
if [ "${1:-}" = --win64 ]; then
  shift
  export WINEPREFIX="${WINEPREFIX64:-$build/.wine64}"
  export WINEARCH=win64
else
  export WINEPREFIX="${WINEPREFIX:-$build/.wine}"
  export WINEARCH=win32
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

case "${1:-}" in
  --start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    # The first start of a new prefix sets it up, which takes a while.
    wine wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1
    exit 0
    ;;
  --stop)
    # Wait until the server has gone, so that the next run starts a new one.
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    exit 0
    ;;
esac

# Files and devices are safe to hand to Wine as they are, and a test of what
# the program does with its standard output needs the real one. So is a pipe
# whose reader has gone, which nobody waits on: DIRPEEK_WINE_PIPE_AS_IS=1.
if { [ ! -p /dev/stdout ] || [ "${DIRPEEK_WINE_PIPE_AS_IS:-0}" = 1 ]; } && [ ! -p /dev/stderr ]; then
  exec wine "$@" </dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
wine "$@" </dev/null >"$scratch/out" 2>"$scratch/err"
status=$?
cat "$scratch/out"
cat "$scratch/err" >&2
exit "$status"
