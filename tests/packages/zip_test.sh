#!/usr/bin/env bash
# Makes the ZIP from a Windows build, unpacks it and runs the dirpeek.exe in it
# under Wine on a fixture. Usage: zip_test.sh BUILD_DIR WINE_RUN VERSION
set -euo pipefail
build=$1
wine_run=$2
version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "zip_test: $*" >&2; exit 1; }

(cd "$build" && cpack -G ZIP -B "$scratch/packages" >"$scratch/cpack.log") ||
  { cat "$scratch/cpack.log"; exit 1; }
zip=$(ls "$scratch"/packages/*.zip)
case "$zip" in *"$version"*) ;; *) fail "$zip does not carry version $version" ;; esac
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
exe=$(find "$scratch/unpacked" -name dirpeek.exe)
readme=$(find "$scratch/unpacked" -name README.txt)
[ -n "$exe" ] || fail "no dirpeek.exe in the ZIP"
[ -n "$readme" ] || fail "no README.txt in the ZIP"
lines=$(wc -l <"$readme")
crlf=$(grep -c $'\r$' "$readme" || true)
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "README.txt lines do not all end in CR LF"

mkdir -p "$scratch/fixture"
printf 'twelve bytes' >"$scratch/fixture/a.txt"
touch -d '2024-03-07 09:05:03.250 UTC' "$scratch/fixture/a.txt"
(cd "$scratch/fixture" && TZ=UTC "$wine_run" "$exe" '*.txt' >"$scratch/out" 2>"$scratch/err")
printf '%-32s %10d \t%s\r\n' a.txt 12 '2024-03-07  9:05:03.250' >"$scratch/expected"
cmp "$scratch/out" "$scratch/expected" || { od -c "$scratch/out" | head; exit 1; }
echo "zip_test: $(basename "$zip") unpacks and runs"
