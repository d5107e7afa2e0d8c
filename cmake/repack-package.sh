#!/usr/bin/env bash
# Makes a package as cpack made it into the same bytes whoever builds it and
# on whatever file system: every member owned by root (0/0, by number), in
# name order, at SOURCE_DATE_EPOCH. CPack takes the owner of each member of
# the .tar.gz and the ZIP from the account that runs it, and the order of
# their members from the file system's listing of its staging directory.
# The modes stay as cpack gave them, which the install sets whatever the umask
# (and Packaging.cmake's script the directories').
#
#   repack-package.sh PACKAGE       (.deb, .tar.gz or .zip, rewritten in place)
#
# SOURCE_DATE_EPOCH must be set. The .deb is built again by dpkg-deb, whose
# ar headers then hold that time and no mode of the machine's, and its
# Installed-Size counts each file's KiB, rounded up, and one for each
# directory, as dpkg-gencontrol does, rather than the blocks the staging file
# system gave them. The ZIP is made by Info-ZIP's zip without the extra
# fields, which would hold the owner; its MS-DOS times are taken in UTC.
set -euo pipefail
package=$1
epoch=${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH is not set}
export LC_ALL=C TZ=UTC0
umask 022
scratch=$(mktemp -d "$(dirname "$package")/.repack.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "repack-package: $package: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || fail "cannot be made again without $1 (install $2)"; }

need gzip gzip
tar --version 2>/dev/null | grep -q 'GNU tar' || fail "cannot be made again without GNU tar (install tar)"
case $package in
  *.deb) need ar binutils && need dpkg-deb dpkg ;;
  *.zip) need zip zip ;;
esac

mkdir "$scratch/tree"
tree=$scratch/tree

case $package in
  *.tar.gz)
    tar -xzf "$package" -C "$tree" --no-same-owner
    mapfile -t top < <(ls -A "$tree")
    tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
      --mtime="@$epoch" -C "$tree" -- "${top[@]}" | gzip -9n >"$scratch/package"
    ;;
  *.deb)
    (cd "$scratch" && ar x "$package")
    mkdir "$tree/DEBIAN"
    tar -xf "$scratch"/data.tar.* -C "$tree" --no-same-owner
    tar -xf "$scratch"/control.tar.* -C "$tree/DEBIAN" --no-same-owner
    size=$(find "$tree" -mindepth 1 -path "$tree/DEBIAN" -prune -o -printf '%y %s\n' |
      awk '{ kib += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print kib + 0 }')
    sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tree/DEBIAN/control"
    grep -q "^Installed-Size: $size\$" "$tree/DEBIAN/control" || fail "its control has no Installed-Size"
    # What is made here takes the package's time too, where dpkg-deb would
    # only bring later times down to it.
    touch -d "@$epoch" "$tree" "$tree/DEBIAN" "$tree/DEBIAN/control"
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zgzip -z9 --build "$tree" \
      "$scratch/package" >"$scratch/dpkg-deb.log" 2>&1 || { cat "$scratch/dpkg-deb.log" >&2; fail "dpkg-deb fails"; }
    ;;
  *.zip)
    (cd "$tree" && cmake -E tar xf "$package")
    (cd "$tree" && find . -type f -printf '%P\n' | sort | zip -X -D -9 -q "$scratch/package.zip" -@) &&
      mv "$scratch/package.zip" "$scratch/package"
    ;;
  *)
    fail "is no .deb, .tar.gz or .zip"
    ;;
esac
mv -f "$scratch/package" "$package"
