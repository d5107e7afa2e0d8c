#!/usr/bin/env bash
# Whether the packages are reproducible. Builds the program twice at Release,
# from two copies of the source tree at paths of different lengths whose
# files have different times, and makes the packages of each without
# SOURCE_DATE_EPOCH, in different time zones: the first as this account under
# a umask of 022 on the disk, the second, where this account is root, as uid
# 65534 under a umask of 0002 on a tmpfs. They must be the same byte for byte,
# every member owned by 0/0 (a ZIP's has no owner), and every time they hold
# (archive members, the .deb's ar headers, gzip headers, the ZIP's MS-DOS
# times, dirpeek.exe's link time) midnight UTC of the release's date. Then
# the packages again with SOURCE_DATE_EPOCH set when cpack runs or at
# configure time, whose time they must hold instead, and under a umask of 077,
# which must leave their directories rwxr-xr-x.
# Usage: reproducible_test.sh SOURCE_DIR VERSION GENERATORS GENERATOR [CMAKE_OPTION...]
# where GENERATORS are CPack's, comma-separated (DEB,TGZ or ZIP), and
# GENERATOR is CMake's.
set -euo pipefail
source=$1
version=$2
generators=${3//,/;}
generator=$4
shift 4
options=("$@")
checking=""
fail() { echo "reproducible_test: ${checking:+$checking: }$*" >&2; exit 1; }
tmpfs() { [ "$(stat -f -c %T "$1")" = tmpfs ]; }
# The first build's copy is on a disk: the scratch directory, or where that is
# a tmpfs, the working directory (the build tree).
scratch=$(mktemp -d)
if tmpfs "$scratch"; then
  rm -rf "$scratch"
  scratch=$(mktemp -d -p "$PWD" .reproducible.XXXXXX)
fi
mounted=""
other=""
cleanup() {
  cd /
  [ -z "$mounted" ] || umount "$mounted"
  rm -rf "$scratch" ${other:+"$other"}
}
trap cleanup EXIT
chmod 755 "$scratch"
root=""
[ "$(id -u)" = 0 ] && root=yes
tmpfs "$scratch" && { [ -z "$root" ] || fail "no disk to build on: $scratch is a tmpfs too"; }

# The second build's copy is on a tmpfs: one mounted for the test, or
# /dev/shm. As root, it builds as uid 65534, which must be possible; another
# account builds both, and says so.
if [ -n "$root" ] && mkdir "$scratch/tmpfs" &&
  mount -t tmpfs -o mode=0755 dirpeek-reproducible "$scratch/tmpfs" 2>"$scratch/mount.log"; then
  mounted=$scratch/tmpfs
  other=$mounted/build
  mkdir "$other"
elif [ -d /dev/shm ] && tmpfs /dev/shm; then
  other=$(mktemp -d -p /dev/shm dirpeek-reproducible.XXXXXX)
  chmod 755 "$other"
elif [ -n "$root" ]; then
  fail "cannot mount a tmpfs ($(cat "$scratch/mount.log")), and /dev/shm is none"
else
  echo "reproducible_test: no tmpfs to build on; both builds are on $(stat -f -c %T "$scratch")" >&2
  other=$(mktemp -d)
fi
if [ -n "$root" ]; then
  setpriv --reuid=65534 --regid=65534 --clear-groups true ||
    fail "cannot run the second build as uid 65534 (setpriv --reuid=65534 fails)"
else
  echo "reproducible_test: not root, so both builds run as uid $(id -u); the second under umask 0002" >&2
fi
# Runs COMMAND as ACCOUNT (this one, or the other) under UMASK.
run() {
  local account=$1 mask=$2
  shift 2
  if [ "$account" = other ] && [ -n "$root" ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$other" \
      bash -c 'umask "$0" && exec "$@"' "$mask" "$@"
  else
    (umask "$mask" && exec "$@")
  fi
}

day=$(sed -n "s/^## $version (\([0-9-]*\))\$/\1/p" "$source/CHANGELOG.md")
[ -n "$day" ] || fail "CHANGELOG.md has no entry '## $version (YYYY-MM-DD)'"
release_time=$(date -u -d "$day" +%s)

# name | account | umask | where the copy goes | its files' time | TZ of the cpack run
second=$other/2/a/longer/path/to/its/source
builds=(
  "first|this|022|$scratch/1|2001-02-03 04:05:06|UTC0"
  "second|other|0002|$second|now|JST-9"
)
for build in "${builds[@]}"; do
  IFS='|' read -r name account mask tree time zone <<<"$build"
  log=$scratch/$name.log
  outputs=$(dirname "$tree")/packages
  (
    umask "$mask" && mkdir -p "$tree" "$outputs" &&
      cp -r "$source"/{CMakeLists.txt,CHANGELOG.md,LICENSE,cmake,doc,src} "$tree" &&
      find "$tree" -exec touch -d "$time" {} + &&
      { [ "$account" = this ] || [ -z "$root" ] || chown -R 65534:65534 "$other"; }
  ) || fail "the $name copy cannot be made"
  # The options name files of the source by their paths in the copy.
  (
    run "$account" "$mask" cmake -S "$tree" -B "$tree/build" -G "$generator" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${options[@]//"$source"/"$tree"}" &&
      run "$account" "$mask" cmake --build "$tree/build" --parallel 4 &&
      cd "$tree/build" &&
      run "$account" "$mask" env -u SOURCE_DATE_EPOCH TZ="$zone" \
        cpack -G "$generators" -B "$outputs"
  ) >"$log" 2>&1 || { cat "$log"; fail "the $name build or its packages fail"; }
  mkdir -p "$scratch/$name" && cp "$outputs"/*.* "$scratch/$name"
done

# The packages of the two builds: the same ones, and the same bytes.
made() {
  find "$1" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) \
    -printf '%f\n' | sort
}
packages=$(made "$scratch/first")
[ -n "$packages" ] || fail "no packages made"
[ "$packages" = "$(made "$scratch/second")" ] || fail "the two builds make other packages"
for package in $packages; do
  cmp "$scratch/first/$package" "$scratch/second/$package" ||
    fail "$package differs between the two builds"
done

# COUNT bytes at OFFSET in FILE.
bytes() { dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" bs=64K status=none; }
# An unsigned little-endian integer of COUNT bytes at OFFSET in FILE.
uint() {
  local value=0 byte bytes
  read -r -a bytes < <(od -An -tu1 -j "$2" -N "$3" "$1")
  for ((byte = $3 - 1; byte >= 0; byte--)); do value=$((value * 256 + bytes[byte])); done
  echo "$value"
}
# A gzip stream holds the time, or none at all.
expect_gzip_time() {
  local stamp
  stamp=$(uint "$1" 4 4)
  [ "$stamp" = 0 ] || [ "$stamp" = "$3" ] || fail "$2's gzip header holds the time $stamp"
}
# Every member of a tar archive (read from standard input) has the time, and
# every directory in it is rwxr-xr-x.
expect_tar_times() {
  local expected times
  expected=$(date -u -d "@$2" '+%Y-%m-%d %H:%M:%S')
  tar --list --verbose --utc --full-time --numeric-owner >"$scratch/listing"
  times=$(awk '{ print $4 " " $5 }' "$scratch/listing" | sort -u)
  [ "$times" = "$expected" ] || fail "$1's members have the times $times, not $expected"
  awk '$2 != "0/0" { exit 1 }' "$scratch/listing" ||
    fail "$1's members are not all owned by 0/0: $(awk '{ print $2 }' "$scratch/listing" | sort -u)"
  awk '/^d/ && $1 != "drwxr-xr-x" { exit 1 }' "$scratch/listing" ||
    fail "$1's directories are not all rwxr-xr-x: $(grep '^d' "$scratch/listing")"
}

# Each package in DIRECTORY holds TIME, and no other time.
expect_times() {
  local directory=$1 time=$2 package file
  for package in $packages; do
    file=$directory/$package
    case $package in
      *.deb)
        # The ar members: a 60-byte header each, its time at 16, its size at 48.
        local offset=8 size member stamp
        while [ "$offset" -lt "$(stat -c %s "$file")" ]; do
          member=$(bytes "$file" "$offset" 16 | tr -d ' ' | sed 's|/$||')
          stamp=$(bytes "$file" $((offset + 16)) 12 | tr -d ' ')
          size=$(bytes "$file" $((offset + 48)) 10 | tr -d ' ')
          [ "$stamp" = "$time" ] || fail "$package's $member has the time $stamp, not $time"
          case $member in
            *.gz)
              bytes "$file" $((offset + 60)) "$size" >"$scratch/member"
              expect_gzip_time "$scratch/member" "$package's $member" "$time"
              ;;
          esac
          offset=$((offset + 60 + size + size % 2))
        done
        dpkg-deb --ctrl-tarfile "$file" | expect_tar_times "$package's control" "$time"
        dpkg-deb --fsys-tarfile "$file" | expect_tar_times "$package's files" "$time"
        ;;
      *.tar.gz)
        expect_gzip_time "$file" "$package" "$time"
        gzip -dc "$file" | expect_tar_times "$package" "$time"
        ;;
      *.zip)
        # The MS-DOS time and date of each entry of the central directory,
        # which the end record, its last 22 bytes, finds.
        local end entries entry dos name_length year month mday hour minute second
        read -r year month mday hour minute second < <(date -u -d "@$time" '+%Y %-m %-d %-H %-M %-S')
        dos="$((hour << 11 | minute << 5 | second / 2)) $(((year - 1980) << 9 | month << 5 | mday))"
        end=$(($(stat -c %s "$file") - 22))
        [ "$(uint "$file" "$end" 4)" = $((0x06054b50)) ] || fail "$package ends in a comment"
        entries=$(uint "$file" $((end + 10)) 2)
        entry=$(uint "$file" $((end + 16)) 4)
        for ((; entries > 0; entries--)); do
          name_length=$(uint "$file" $((entry + 28)) 2)
          # No extra field, where the owner would be.
          [ "$(uint "$file" $((entry + 30)) 2)" = 0 ] ||
            fail "$package's $(bytes "$file" $((entry + 46)) "$name_length") has extra fields"
          [ "$(uint "$file" $((entry + 12)) 2) $(uint "$file" $((entry + 14)) 2)" = "$dos" ] ||
            fail "$package's $(bytes "$file" $((entry + 46)) "$name_length") has" \
              "another time than $(date -u -d "@$time")"
          entry=$((entry + 46 + name_length + $(uint "$file" $((entry + 30)) 2) +
            $(uint "$file" $((entry + 32)) 2)))
        done
        # The link time in dirpeek.exe's COFF header, which follows the PE
        # signature where the DOS header's word at 0x3c says.
        rm -rf "$scratch/unpacked" && mkdir "$scratch/unpacked"
        (cd "$scratch/unpacked" && cmake -E tar xf "$file")
        local exe
        exe=$(find "$scratch/unpacked" -name dirpeek.exe)
        [ "$(uint "$exe" $(($(uint "$exe" 60 4) + 8)) 4)" = "$time" ] ||
          fail "$package's dirpeek.exe has the link time $(uint "$exe" $(($(uint "$exe" 60 4) + 8)) 4)"
        ;;
    esac
  done
}
expect_times "$scratch/first" "$release_time"

# SOURCE_DATE_EPOCH, where it is set, holds over the release's date: set when
# cpack runs, or when the build is configured, and the former over the latter.
# Under a umask of 077, which leaves the directories in the packages as they
# are. Each case after the first reconfigures the second build.
# name | SOURCE_DATE_EPOCH at configure time | when cpack runs | the time
cases=(
  "set when cpack runs||1234567890|1234567890"
  "set at configure time|1111111110||1111111110"
  "set at both|1111111110|1234567890|1234567890"
)
n=0
for case in "${cases[@]}"; do
  IFS='|' read -r name configured packed expected <<<"$case"
  checking=$name
  tree=$scratch/1/build
  if [ -n "$configured" ]; then
    tree=$second/build
    SOURCE_DATE_EPOCH=$configured cmake "$tree" >"$scratch/epoch.log" 2>&1 ||
      { cat "$scratch/epoch.log"; fail "the configure fails"; }
  fi
  environment=(env -u SOURCE_DATE_EPOCH)
  [ -z "$packed" ] || environment=(env SOURCE_DATE_EPOCH="$packed")
  n=$((n + 1))
  (umask 077 && cd "$tree" &&
    "${environment[@]}" cpack -G "$generators" -B "$scratch/epoch$n" >"$scratch/epoch.log" 2>&1) ||
    { cat "$scratch/epoch.log"; fail "cpack fails"; }
  expect_times "$scratch/epoch$n" "$expected"
done

accounts="as root on $(stat -f -c %T "$scratch") and as uid 65534 on $(stat -f -c %T "$second")"
[ -n "$root" ] || accounts="as uid $(id -u), on $(stat -f -c %T "$scratch") and $(stat -f -c %T "$second")"
echo "reproducible_test: two builds, $accounts, make the same ${packages//$'\n'/ }," \
  "every member owned by 0/0 (the ZIP's by no one), every time in them $day 00:00:00 UTC," \
  "or SOURCE_DATE_EPOCH's where it is set"
