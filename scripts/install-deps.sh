#!/usr/bin/env bash
# Installs what building and testing both builds of dirpeek need on Debian 12,
# and generates the Big5 locale the double-byte tests use. Installs nothing
# that is already there.
set -euo pipefail

packages=(cmake g++ ninja-build libgtest-dev googletest locales tzdata file
          g++-mingw-w64-i686 wine wine32:i386
          clang libclang-rt-14-dev util-linux dpkg-dev groff-base)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qix 'zh_TW.big5'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i zh_TW -f BIG5 zh_TW.BIG5 || echo "install-deps: could not generate zh_TW.BIG5" >&2
  fi
fi
