#!/usr/bin/env bash
# Makes the ZIP from a Windows build, checks what it holds (dirpeek.exe with
# its version resource and manifest; README.txt, CHANGELOG.txt and LICENSE.txt
# with CR LF line ends), and runs the dirpeek.exe in it under Wine on a
# fixture. Usage: zip_test.sh BUILD_DIR WINE_RUN VERSION SOURCE_DIR WINDRES
set -euo pipefail
build=$1
wine_run=$2
version=$3
license=$4/LICENSE
changelog=$4/CHANGELOG.md
windres=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "zip_test: $*" >&2; exit 1; }

(cd "$build" && cpack -G ZIP -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; exit 1; }
zip=$(ls "$scratch"/packages/*.zip)
case "$zip" in *"$version"*) ;; *) fail "$zip does not carry version $version" ;; esac
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
# These four files and no others, in one directory named as the ZIP is.
top=$scratch/unpacked/$(basename "$zip" .zip)
(cd "$scratch/unpacked" && find . -type f | sort) >"$scratch/files"
printf './%s\n' "${top##*/}"/{CHANGELOG.txt,LICENSE.txt,README.txt,dirpeek.exe} |
  cmp -s - "$scratch/files" || { cat "$scratch/files"; fail "the ZIP holds other files than expected"; }
exe=$top/dirpeek.exe
for name in README.txt CHANGELOG.txt LICENSE.txt; do
  lines=$(wc -l <"$top/$name")
  crlf=$(grep -c $'\r$' "$top/$name" || true)
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$name lines do not all end in CR LF"
done
tr -d '\r' <"$top/LICENSE.txt" | cmp -s - "$license" || fail "LICENSE.txt differs from $license"
tr -d '\r' <"$top/CHANGELOG.txt" | cmp -s - "$changelog" || fail "CHANGELOG.txt differs from $changelog"

# The version resource and the manifest, as windres reads them back from the
# program: the one version throughout, the licence's copyright line,
# asInvoker, Windows 7, 8, 8.1 and 10/11, and UTF-8 as its active code page.
"$windres" -i "$exe" -O rc >"$scratch/resources.rc" 2>&1 ||
  { cat "$scratch/resources.rc"; fail "windres cannot read dirpeek.exe's resources"; }
IFS=. read -r major minor patch <<<"$version"
copyright=$(grep -m1 '^Copyright ' "$license")
expected=(
  " FILEVERSION $major, $minor, $patch, 0"
  " PRODUCTVERSION $major, $minor, $patch, 0"
  "VALUE \"FileVersion\", \"$version\""
  "VALUE \"ProductVersion\", \"$version\""
  "VALUE \"ProductName\", \"dirpeek\""
  "VALUE \"FileDescription\", \"List"
  "VALUE \"LegalCopyright\", \"$copyright\""
  "1 24 /* RT_MANIFEST */"
  "name=\"\"dirpeek\"\" version=\"\"$major.$minor.$patch.0\"\""
  "level=\"\"asInvoker\"\""
  "<supportedOS Id=\"\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"\"/>"
  "<supportedOS Id=\"\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"\"/>"
  "<supportedOS Id=\"\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"\"/>"
  "<supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\"/>"
)
for line in "${expected[@]}"; do
  grep -qF -- "$line" "$scratch/resources.rc" || fail "dirpeek.exe's resources lack: $line"
done
grep -qF '>UTF-8</activeCodePage>' "$scratch/resources.rc" ||
  fail "dirpeek.exe's manifest does not make UTF-8 its active code page"

mkdir -p "$scratch/fixture"
printf 'twelve bytes' >"$scratch/fixture/a.txt"
touch -d '2024-03-07 09:05:03.250 UTC' "$scratch/fixture/a.txt"
(cd "$scratch/fixture" && TZ=UTC "$wine_run" "$exe" '*.txt' >"$scratch/out" 2>"$scratch/err")
printf '%-32s %10d \t%s\r\n' a.txt 12 '2024-03-07  9:05:03.250' >"$scratch/expected"
cmp "$scratch/out" "$scratch/expected" || { od -c "$scratch/out" | head; exit 1; }
echo "zip_test: $(basename "$zip") holds dirpeek.exe with its version and manifest, README.txt," \
  "CHANGELOG.txt and LICENSE.txt, and runs"
