#!/usr/bin/env bash
# Makes the .deb and the .tar.gz from a native build and checks them: the
# .deb's fields and files (Debian's changelog and copyright formats among
# them), installed with dpkg into a scratch root (its own database, outside
# the system's), and the .tar.gz unpacked into a prefix, each running the
# installed dirpeek on a fixture; the .tar.gz holds what `cmake --install`
# installs. Runs lintian, and with --hardened hardening-check, where they are
# installed. Usage: deb_test.sh BUILD_DIR VERSION SOURCE_DIR [--hardened]
set -euo pipefail
build=$1
version=$2
source=$3
hardened=${4:-}
license=$source/LICENSE
changelog=$source/CHANGELOG.md
checked=""
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

(cd "$build" && cpack -G "DEB;TGZ" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/packages/*.deb)
tgz=$(ls "$scratch"/packages/*.tar.gz)
# The .tar.gz names the system and machine it is for.
[ "$(basename "$tgz")" = "dirpeek-$version-$(uname -s)-$(uname -m).tar.gz" ] ||
  fail "$(basename "$tgz") does not name version $version, $(uname -s) and $(uname -m)"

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

# Each package holds these files and no others: the .deb the changelog and
# the licence in Debian's formats, the .tar.gz (as `cmake --install`) the
# plain ones, all under one directory that --strip-components=1 takes off.
expect_files() {
  local name=$1 listing=$2
  shift 2
  printf '%s\n' "$@" | sort >"$scratch/expected-files"
  sort "$listing" | cmp -s - "$scratch/expected-files" ||
    { diff "$listing" "$scratch/expected-files" >&2; fail "$name holds other files than expected"; }
}
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||; /\/$/d; /^$/d' >"$scratch/deb-files"
expect_files "$(basename "$deb")" "$scratch/deb-files" usr/bin/dirpeek \
  usr/share/doc/dirpeek/changelog.gz usr/share/doc/dirpeek/copyright usr/share/man/man1/dirpeek.1.gz
plain_files=(bin/dirpeek share/doc/dirpeek/CHANGELOG.md share/doc/dirpeek/LICENSE
             share/man/man1/dirpeek.1.gz)
tar -tzf "$tgz" | sed '/\/$/d' >"$scratch/tgz-files"
top=$(basename "$tgz" .tar.gz)
expect_files "$(basename "$tgz")" "$scratch/tgz-files" "${plain_files[@]/#/$top/}"
DESTDIR="$scratch/plain" cmake --install "$build" --prefix /usr/local >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install fails"; }
(cd "$scratch/plain/usr/local" && find . -type f | sed 's|^\./||') >"$scratch/plain-files"
expect_files "cmake --install" "$scratch/plain-files" "${plain_files[@]}"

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
readelf -S --wide "$installed" | grep -Eq ' \.(symtab|debug_[a-z]+|comment) ' &&
  fail "usr/bin/dirpeek is not stripped of its symbols, debugging information and .comment"

# Compressed as gzip -9n compresses: no name or time stamp, maximum compression.
expect_gzip_9n() {
  local header
  read -r -a header < <(od -An -tu1 -N10 "$1")
  [ "${header[*]:0:3}" = "31 139 8" ] || fail "$2 is not gzipped"
  [ "${header[*]:3:6}" = "0 0 0 0 0 2" ] || fail "$2's gzip header ${header[*]}, not that of gzip -9n"
}

page=$root/share/man/man1/dirpeek.1.gz
[ -f "$page" ] || fail "no usr/share/man/man1/dirpeek.1.gz"
expect_gzip_9n "$page" "the man page"
gzip -dc "$page" | grep -q "dirpeek $version" || fail "man page without version"
gzip -dc "$page" | head -1 | grep -Eq '^\.TH DIRPEEK 1 [0-9]{4}-[0-9]{2}-[0-9]{2} ' ||
  fail "man page without a date: $(gzip -dc "$page" | head -1)"

# The changelog: CHANGELOG.md's text in Debian's changelog format, whose
# newest entry is this version's, of the day CHANGELOG.md gives it, each line
# of text fitting in 80 columns.
debian_changelog=$root/share/doc/dirpeek/changelog.gz
expect_gzip_9n "$debian_changelog" "the changelog"
gzip -dc "$debian_changelog" >"$scratch/changelog"
day=$(sed -n "s/^## $version (\([0-9-]*\))\$/\1/p" "$changelog")
[ -n "$day" ] || fail "CHANGELOG.md has no entry '## $version (YYYY-MM-DD)'"
parsed() { dpkg-parsechangelog -l "$scratch/changelog" -S "$1"; }
[ "$(parsed Version)" = "$version" ] || fail "changelog's newest entry is for $(parsed Version), not $version"
[ "$(parsed Date)" = "$(date -u -R -d "$day")" ] || fail "changelog's date $(parsed Date), not that of $day"
[ "$(parsed Maintainer)" = "$(field Maintainer)" ] || fail "changelog signed by $(parsed Maintainer)"
awk '/^  / && length > 80 { exit 1 }' "$scratch/changelog" || fail "changelog line longer than 80 columns"
sed -n "/^## $version /,/^## /{/^## /d; /^\$/d; s/^- /* /; s/^/  /; p}" "$changelog" >"$scratch/changes"
sed -n '2,/^ -- /{/^ -- /d; /^$/d; p}' "$scratch/changelog" | cmp -s - "$scratch/changes" ||
  { diff "$scratch/changes" <(sed -n '2,/^ -- /{/^ -- /d; /^$/d; p}' "$scratch/changelog");
    fail "changelog's newest entry is not CHANGELOG.md's"; }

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

# The .tar.gz unpacked into a prefix, as the README says: the changelog and
# the licence as they are.
mkdir "$scratch/prefix"
tar -xzf "$tgz" --strip-components=1 -C "$scratch/prefix"
cmp -s "$scratch/prefix/share/doc/dirpeek/LICENSE" "$license" || fail "the .tar.gz's LICENSE differs"
cmp -s "$scratch/prefix/share/doc/dirpeek/CHANGELOG.md" "$changelog" ||
  fail "the .tar.gz's CHANGELOG.md differs"

mkdir -p "$scratch/fixture/sub"
printf 'twelve bytes' >"$scratch/fixture/a.txt"
printf 'x' >"$scratch/fixture/sub/b.txt"
touch -d '2024-03-07 09:05:03.250 UTC' "$scratch/fixture/a.txt" "$scratch/fixture/sub/b.txt"
printf '%-32s %10d \t%s\n' a.txt 12 '2024-03-07  9:05:03.250' sub/b.txt 1 '2024-03-07  9:05:03.250' \
  >"$scratch/expected"
for program in "$installed" "$scratch/prefix/bin/dirpeek"; do
  (cd "$scratch/fixture" && TZ=UTC "$program" '**.txt') >"$scratch/out"
  cmp -s "$scratch/out" "$scratch/expected" ||
    { diff "$scratch/out" "$scratch/expected"; fail "${program#"$scratch"/} lists other rows"; }
done

# lintian, with no tag suppressed: no error or warning, and for a hardened
# build, as the packages are made, no tag at all, to the pedantic ones (a
# build with the compiler's own flags has info tags for its hardening).
if command -v lintian >/dev/null; then
  levels=error,warning
  [ "$hardened" != --hardened ] || levels+=,info,pedantic
  lintian --display-info --pedantic --fail-on "$levels" "$deb" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log"; fail "lintian finds fault with $(basename "$deb")"; }
  checked+=", lintian passes ($levels)"
else
  checked+=", lintian not installed"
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
