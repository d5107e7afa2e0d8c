#!/usr/bin/env bash
# Makes the .deb and the .tar.gz from a native build, checks the package's
# fields and files, installs the .deb with dpkg into a scratch root (its own
# database, outside the system's) and runs the installed dirpeek on a fixture;
# runs lintian too, and with --hardened hardening-check, where they are
# installed. Usage: deb_test.sh BUILD_DIR VERSION LICENSE [--hardened]
set -euo pipefail
build=$1
version=$2
license=$3
hardened=${4:-}
checked=""
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

(cd "$build" && cpack -G "DEB;TGZ" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/packages/*.deb)
tgz=$(ls "$scratch"/packages/*.tar.gz)

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dirpeek ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
[ "$(field Section)" = utils ] || fail "section $(field Section)"
field Maintainer | grep -Eqx '[^<>]+ <[^<> ]+@[^<> ]+>' || fail "maintainer '$(field Maintainer)'"
field Depends | grep -q 'libc6' || fail "dependencies not worked out: '$(field Depends)'"
# A synopsis, then an extended description of lines that each begin with a
# blank and fit in 80 columns.
field Description >"$scratch/description"
[ "$(wc -l <"$scratch/description")" -ge 3 ] || fail "description not wrapped: $(cat "$scratch/description")"
tail -n +2 "$scratch/description" | grep -qv '^ [^ ]' && fail "extended description line without its blank"
awk 'length > 80 { exit 1 }' "$scratch/description" || fail "description line longer than 80 columns"

mkdir -p "$scratch/root" "$scratch/admin/updates" "$scratch/admin/info"
touch "$scratch/admin/status"
dpkg --instdir="$scratch/root" --admindir="$scratch/admin" --log=/dev/null \
  --force-not-root --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg could not install $(basename "$deb")"; }
[ "$(dpkg-query --admindir="$scratch/admin" -W -f='${Status}' dirpeek)" = "install ok installed" ] ||
  fail "dpkg does not have dirpeek installed"

root=$scratch/root/usr
installed=$root/bin/dirpeek
[ -x "$installed" ] || fail "no usr/bin/dirpeek"
readelf -S --wide "$installed" | grep -Eq ' \.(symtab|debug_[a-z]+) ' && fail "usr/bin/dirpeek is not stripped"

# The man page as gzip -9n makes it: no name or time stamp, maximum compression.
page=$root/share/man/man1/dirpeek.1.gz
[ -f "$page" ] || fail "no usr/share/man/man1/dirpeek.1.gz"
[ ! -e "$root/share/man/man1/dirpeek.1" ] || fail "an uncompressed man page besides the gzipped one"
read -r -a header < <(od -An -tu1 -N10 "$page")
[ "${header[*]:0:3}" = "31 139 8" ] || fail "man page is not gzipped"
[ "${header[*]:3:6}" = "0 0 0 0 0 2" ] || fail "man page gzip header ${header[*]}, not that of gzip -9n"
gzip -dc "$page" | grep -q "dirpeek $version" || fail "man page without version"

# The licence, in Debian's machine-readable copyright format.
copyright=$root/share/doc/dirpeek/copyright
[ -f "$copyright" ] || fail "no usr/share/doc/dirpeek/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright file not in the machine-readable format"
holders=$(sed -n 's/^Copyright ([cC]) //p' "$license")
grep -qx "Copyright: $holders" "$copyright" || fail "copyright file without 'Copyright: $holders'"
grep -qx 'License: Expat' "$copyright" || fail "copyright file without its licence"
sed -n '/^Permission/,$p' "$license" | sed 's/^$/./; s/^/ /' >"$scratch/license-text"
sed -n '/^ Permission/,$p' "$copyright" | cmp -s - "$scratch/license-text" ||
  fail "copyright file's licence text differs from $license"

tar -tzf "$tgz" >"$scratch/tgz-files"
for file in bin/dirpeek share/man/man1/dirpeek.1.gz share/doc/dirpeek/copyright; do
  grep -q "/$file\$" "$scratch/tgz-files" || fail "no $file in $(basename "$tgz")"
done

mkdir -p "$scratch/fixture/sub"
printf 'twelve bytes' >"$scratch/fixture/a.txt"
printf 'x' >"$scratch/fixture/sub/b.txt"
touch -d '2024-03-07 09:05:03.250 UTC' "$scratch/fixture/a.txt" "$scratch/fixture/sub/b.txt"
(cd "$scratch/fixture" && TZ=UTC "$installed" '**.txt') >"$scratch/out"
printf '%-32s %10d \t%s\n' a.txt 12 '2024-03-07  9:05:03.250' sub/b.txt 1 '2024-03-07  9:05:03.250' \
  >"$scratch/expected"
cmp "$scratch/out" "$scratch/expected" || { diff "$scratch/out" "$scratch/expected"; exit 1; }

# dirpeek keeps no changelog, so that one error of lintian's is expected.
if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags no-changelog "$deb" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log"; fail "lintian finds errors in $(basename "$deb")"; }
  checked+=", lintian finds no error"
fi
# Hardened as Debian's own programs are. Control-flow protection is not asked
# for: it needs start files of the C library marked for it, which Debian 12's
# are not, and it is x86's alone.
if [ "$hardened" = --hardened ]; then
  if command -v hardening-check >/dev/null; then
    hardening-check --nocfprotection "$installed" >"$scratch/hardening.log" 2>&1 ||
      { cat "$scratch/hardening.log"; fail "usr/bin/dirpeek is not hardened"; }
    checked+=", hardening-check passes"
  else
    checked+=", hardening-check (devscripts) not installed"
  fi
fi
echo "deb_test: $(basename "$deb") and $(basename "$tgz") install and run${checked:-}"
