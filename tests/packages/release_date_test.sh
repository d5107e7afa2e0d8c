#!/usr/bin/env bash
# Where the release's date comes from: configures copies of the source tree
# (the program alone) and checks the man page's .TH line and the Debian
# changelog's date, or the configure's refusal when CHANGELOG.md's newest
# entry is not this version's with a date.
# Usage: release_date_test.sh SOURCE_DIR VERSION GENERATOR CXX_COMPILER
set -euo pipefail
source=$1
version=$2
generator=$3
compiler=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "release_date_test: $*" >&2; exit 1; }

day=$(sed -n "s/^## $version (\([0-9-]*\))\$/\1/p" "$source/CHANGELOG.md")
[ -n "$day" ] || fail "CHANGELOG.md has no entry '## $version (YYYY-MM-DD)'"
heading="## $version ($day)"
refusal="CHANGELOG.md's newest entry begins"

# name | sed script applied to CHANGELOG.md | SOURCE_DATE_EPOCH | .TH date, or the refusal
cases=(
  "the release's date|||$day"
  "SOURCE_DATE_EPOCH||86400|1970-01-02"
  "an entry for another version first|1i ## 9.9.9 (2030-01-01)||$refusal"
  "the entry without its date|s/^$heading\$/## $version/||$refusal"
)
n=0
for case in "${cases[@]}"; do
  IFS='|' read -r name edit epoch expected <<<"$case"
  tree=$scratch/$((++n))
  mkdir -p "$tree/source"
  cp -r "$source"/{CMakeLists.txt,CHANGELOG.md,LICENSE,cmake,doc,src} "$tree/source"
  [ -z "$edit" ] || sed -i "$edit" "$tree/source/CHANGELOG.md"
  environment=(env -u SOURCE_DATE_EPOCH)
  [ -z "$epoch" ] || environment=(env SOURCE_DATE_EPOCH="$epoch")
  if "${environment[@]}" cmake -S "$tree/source" -B "$tree/build" -G "$generator" \
    -DCMAKE_CXX_COMPILER="$compiler" -DBUILD_TESTING=OFF >"$tree/log" 2>&1; then
    [ "$expected" != "$refusal" ] || fail "$name: configured, where it must refuse"
    th=$(head -1 "$tree/build/dirpeek.1")
    [ "$th" = ".TH DIRPEEK 1 $expected \"dirpeek $version\" \"User Commands\"" ] ||
      fail "$name: the man page begins '$th', not with the date $expected"
    # The changelog's entry keeps the release's own date.
    grep -q "^ -- .*  $(date -u -R -d "$day")\$" "$tree/build/debian/changelog" ||
      fail "$name: the Debian changelog's entry is not dated $day"
  else
    [ "$expected" = "$refusal" ] || { cat "$tree/log"; fail "$name: the configure fails"; }
    grep -qF "$refusal" "$tree/log" || { cat "$tree/log"; fail "$name: refused without saying why"; }
  fi
done
echo "release_date_test: ${#cases[@]} cases"
