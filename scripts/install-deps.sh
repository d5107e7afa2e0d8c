#!/usr/bin/env bash
# Installs what building and testing both builds of dirpeek need on Debian 12
# (dosfstools makes the FAT32 image of a Wine drive in the end-to-end suite),
# and generates the Big5 locale the double-byte tests use. Installs nothing
# that is already there. The package test's lintian and hardening-check (in
# devscripts) come without the packages they only recommend (devscripts'
# would bring in Debian's keyring and much else the test never runs).
set -euo pipefail

packages=(cmake g++ ninja-build libgtest-dev googletest locales tzdata file
          g++-mingw-w64-i686 wine wine32:i386 wine64
          clang libclang-rt-14-dev util-linux dpkg-dev groff-base zip dosfstools)
without_recommends=(lintian devscripts)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=() missing_without_recommends=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
for p in "${without_recommends[@]}"; do
  installed "$p" || missing_without_recommends+=("$p")
done

all_missing=("${missing[@]}" "${missing_without_recommends[@]}")
if ((${#all_missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing ${all_missing[*]}; run as root to install them" >&2
    exit 1
  fi
  echo "install-deps: installing ${all_missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  if ((${#missing_without_recommends[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing_without_recommends[@]}" >/dev/null
  fi
fi

# The end-to-end suite mounts a failing file system of its own through
# /dev/fuse, speaking the kernel's protocol itself (no libfuse): where the
# device is missing, the module may only need loading.
if [ ! -e /dev/fuse ] && [ "$(id -u)" -eq 0 ] && command -v modprobe >/dev/null; then
  modprobe fuse 2>/dev/null || echo "install-deps: no /dev/fuse, and the fuse module did not load" >&2
fi

if ! locale -a 2>/dev/null | grep -qix 'zh_TW.big5'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i zh_TW -f BIG5 zh_TW.BIG5 || echo "install-deps: could not generate zh_TW.BIG5" >&2
  fi
fi
# A UTF-8 locale whose Windows code page under Wine is 1251, which holds
# Cyrillic names.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 || echo "install-deps: could not generate ru_RU.UTF-8" >&2
  fi
fi
