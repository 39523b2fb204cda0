#!/usr/bin/env bash
# Installs the Debian packages the scripts need, when missing: always what
# building and testing need, and on request the group a script asks for.
# Safe to run again: it only calls apt-get for what is not there yet.
#
# Usage: tools/install-deps.sh [GROUP...]
#   fuzz         clang-14 and its libFuzzer runtime       (tools/fuzz.sh)
#   bench        the peers and timers of the benchmark    (bench/run.sh, bench/extract_race.sh, bench/pack.sh)
#   bench-win32  NSIS, the installer compared under Wine  (bench/win32.sh), makensis (bench/pack.sh)
#   profile      perf                                     (bench/win32/profile.sh)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libgtest-dev googletest
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386
  xvfb x11-utils xdotool imagemagick
  zip unzip python3
  python3-pefile osslsigncode openssl dpkg-dev
  groff-base lintian
)
declare -A groups=(
  [fuzz]="clang-14 libclang-rt-14-dev"
  [bench]="hyperfine libarchive-tools p7zip-full time"
  [bench-win32]="nsis"
  [profile]="linux-perf"
)
for group in "$@"; do
  if [ -z "${groups[$group]+set}" ]; then
    echo "install-deps: no group '$group' (there are: ${!groups[*]})" >&2
    exit 2
  fi
  read -ra more <<<"${groups[$group]}"
  packages+=("${more[@]}")
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run as root (or install them with apt-get) and try again" >&2
  exit 1
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
