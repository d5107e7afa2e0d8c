#!/usr/bin/env bash
# Makes the .deb and the .tar.gz from a native build, checks the package's
# metadata, installs the .deb into a scratch root and runs the installed
# dirpeek on a fixture. Usage: deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G "DEB;TGZ" -B "$scratch/packages" >"$scratch/cpack.log") ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/packages/*.deb)
tgz=$(ls "$scratch"/packages/*.tar.gz)

fail() { echo "deb_test: $*" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dirpeek ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
[ "$(field Section)" = utils ] || fail "section $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
field Depends | grep -q 'libc6' || fail "dependencies not worked out: '$(field Depends)'"

dpkg -x "$deb" "$scratch/root"
installed="$scratch/root/usr/bin/dirpeek"
[ -x "$installed" ] || fail "no usr/bin/dirpeek"
[ -f "$scratch/root/usr/share/man/man1/dirpeek.1" ] || fail "no man page"
grep -q "dirpeek $version" "$scratch/root/usr/share/man/man1/dirpeek.1" || fail "man page without version"

tar -tzf "$tgz" | grep -q '/bin/dirpeek$' || fail "no bin/dirpeek in $tgz"
tar -tzf "$tgz" | grep -q '/share/man/man1/dirpeek.1$' || fail "no man page in $tgz"

mkdir -p "$scratch/fixture/sub"
printf 'twelve bytes' >"$scratch/fixture/a.txt"
printf 'x' >"$scratch/fixture/sub/b.txt"
touch -d '2024-03-07 09:05:03.250 UTC' "$scratch/fixture/a.txt" "$scratch/fixture/sub/b.txt"
(cd "$scratch/fixture" && TZ=UTC "$installed" '**.txt') >"$scratch/out"
printf '%-32s %10d \t%s\n' a.txt 12 '2024-03-07  9:05:03.250' sub/b.txt 1 '2024-03-07  9:05:03.250' \
  >"$scratch/expected"
cmp "$scratch/out" "$scratch/expected" || { diff "$scratch/out" "$scratch/expected"; exit 1; }
echo "deb_test: $(basename "$deb") and $(basename "$tgz") install and run"
